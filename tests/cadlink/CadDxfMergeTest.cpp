// Merging a prepared DXF against the recording CAD program: per platform and version what the
// CAD program is asked (Import, the block insert and its clean-up, the library call with its
// parameter file written by hand), the handles that come back on the fast and the slow road, and
// the temporary files, which never outlive the call.
#include "CadActiveProps.h"
#include "CadDxfMerge.h"

#include "CadStateTestSupport.h"
#include "CorvaneInprocCalls.h"
#include "TestSupport.h"

#include <QFileInfo>

using namespace cadstatetest;

namespace {

// Lines as one printable text, so that a failure shows them.
std::string DxfMergeLines(const QStringList &aLines)
{
    return aLines.join(QLatin1Char('\n')).toStdString();
}
std::string DxfMergeLines(const std::optional<QStringList> &aLines)
{
    return aLines ? DxfMergeLines(*aLines) : std::string("nil");
}

// The column of a road table: a platform and, on MicroStation, its version.
struct TDxfMergeColumn {
    const char *Name;
    int Platform;
    float Version;
};

// One POINT of the read-back dump, as the dump program writes it.
QStringList DxfMergeLispPoint(const QString &aHandle, double aX)
{
    return {QStringLiteral("-1"), QStringLiteral("<Entity name: 7ef0%1>").arg(aHandle),
            QStringLiteral("0"),  QStringLiteral("POINT"),
            QStringLiteral("5"),  aHandle,
            QStringLiteral("8"),  QStringLiteral("0"),
            QStringLiteral("10"), QStringLiteral("(%1 2.00000000 0.00000000)").arg(aX, 0, 'f', 8)};
}

class CadDxfMergeTest : public CadStateTest
{
protected:
    void TearDown() override
    {
        SetCorvaneProgramFolder(QString());
        CadStateTest::TearDown();
    }

    // A fresh link on the platform with a drawing of aBefore model-space objects; an import
    // appends Imported. The prepared file exists.
    void Use(int aPlatform, float aVersion = 8.11f)
    {
        switch (aPlatform) {
        case cadAcad: UseColumn(TStateColumn::Acad); break;
        case cadIcad: UseColumn(TStateColumn::Icad); break;
        case cadUstn: UseColumn(TStateColumn::Ustn); break;
        case cadUstn7: UseColumn(TStateColumn::Ustn7); break;
        default:
            UseColumn(TStateColumn::Editor);
            SetCadLinkEditor(nullptr);
            CadPlatform = aPlatform;
            CadUseOle = true;
            RegisterActiveObject(aPlatform == cadTurboCad    ? QStringLiteral("TurboCAD.Application")
                                 : aPlatform == cadDesignCad ? QStringLiteral("DesignCAD.Application")
                                                             : QStringLiteral("CorelDRAW.Application"),
                                 Cad->App);
            break;
        }
        CadProductVersion = aVersion;
        CadVersion = 0;
        Drawing.clear();
        Blocks = {QStringLiteral("*Model_Space"), QStringLiteral("*Paper_Space")};
        Imported.clear();
        ExplodedParts.clear();
        LispAnswer.clear();
        Programs.clear();
        Parameters.clear();
        ServerAnswers = true;
        LibraryResult = QStringLiteral("_");
        LibraryHandles.clear();
        Dxf = TempFolder + QStringLiteral("przygotowany.dxf");
        QFile file(Dxf);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("0\r\nEOF\r\n");
        file.close();
        Cad->Variables.insert(QStringLiteral("CMDACTIVE"), 0);
        Cad->Variables.insert(QStringLiteral("SECURELOAD"), 0);
        AddDrawing();
        AddLibrary();
    }

    // The AutoCAD face's drawing: the model space, Import, the block insert, Blocks, Regen, the
    // command line's prompt and the dump program of the read-back.
    void AddDrawing()
    {
        auto &modelSpace = *Cad->ModelSpace;
        modelSpace.Getter(QStringLiteral("Count"), [this] { return QVariant(int(Drawing.size())); });
        modelSpace.Method(QStringLiteral("Item"), [this](QVariantList &aArgs) {
            const int index = aArgs.value(0).toInt() - Cad->ItemBase;
            if (index < 0 || index >= Drawing.size())
                throw EOleError(QStringLiteral("Index out of range"));
            return Entity(Drawing.at(index));
        });
        modelSpace.Method(QStringLiteral("InsertBlock"), [this](QVariantList &aArgs) {
            // A name that is neither a block of the drawing nor a file raises, as in AutoCAD.
            const QString what = aArgs.value(1).toString();
            Cad->Call(QStringLiteral("ModelSpace"), "InsertBlock", Normalised(aArgs),
                      !Blocks.contains(what, Qt::CaseInsensitive) && !QFileInfo(what).isFile());
            const QString name = QFileInfo(what).completeBaseName();
            if (!Blocks.contains(name))
                Blocks << name;
            Drawing << QStringLiteral("BREF");
            return Entity(QStringLiteral("BREF"));
        });
        Cad->Document->Method(QStringLiteral("Import"), [this](QVariantList &aArgs) {
            Cad->Call(QStringLiteral("Document"), "Import", Normalised(aArgs));
            Drawing << Imported;
            return QVariant();
        });
        Cad->Document->Method(QStringLiteral("Regen"), [this](QVariantList &aArgs) {
            Cad->Call(QStringLiteral("Document"), "Regen", aArgs);
            return QVariant();
        });
        auto blocks = std::make_shared<TAutomationObject>();
        blocks->Getter(QStringLiteral("Count"), [this] { return QVariant(int(Blocks.size())); });
        blocks->Method(QStringLiteral("Item"), [this](QVariantList &aArgs) {
            const int index = aArgs.value(0).toInt() - Cad->ItemBase;
            if (index < 0 || index >= Blocks.size())
                throw EOleError(QStringLiteral("Index out of range"));
            const QString name = Blocks.at(index);
            auto block = std::make_shared<TAutomationObject>();
            block->Value(QStringLiteral("Name"), name);
            block->Method(QStringLiteral("Delete"), [this, name](QVariantList &aArgs) {
                Cad->Call(QStringLiteral("Block[") + name + QLatin1Char(']'), "Delete", aArgs);
                Blocks.removeAll(name);
                return QVariant();
            });
            return OleVariant(block);
        });
        Cad->Document->Value(QStringLiteral("Blocks"), OleVariant(blocks));
        auto utility = std::make_shared<TAutomationObject>();
        utility->Method(QStringLiteral("Prompt"), [this](QVariantList &aArgs) {
            Cad->Call(QStringLiteral("Utility"), "Prompt", aArgs);
            return QVariant();
        });
        Cad->Document->Value(QStringLiteral("Utility"), OleVariant(utility));
        Cad->Document->Method(QStringLiteral("EvaluateLispExpression"), [this](QVariantList &aArgs) {
            Cad->Call(QStringLiteral("Document"), "EvaluateLispExpression", {QStringLiteral("<program>")});
            RunProgram(aArgs.value(0).toString());
            return QVariant();
        });
        Cad->OnCommand = [this](const QString &aCommand) {
            static const QRegularExpression load(QStringLiteral("\\(load \"([^\"]*)\"\\)"));
            if (const auto match = load.match(aCommand); match.hasMatch())
                RunProgram(ReadCadFileText(match.captured(1) + QStringLiteral(".lsp")));
        };
    }

    // An entity of the drawing by its handle; a block reference explodes into ExplodedParts.
    QVariant Entity(const QString &aHandle)
    {
        auto entity = std::make_shared<TAutomationObject>();
        entity->Value(QStringLiteral("Handle"), aHandle);
        entity->Value(QStringLiteral("Name"), QStringLiteral("Entity[") + aHandle + QLatin1Char(']'));
        for (const char *member : {"Update", "Explode", "Delete"})
            entity->Method(QLatin1String(member), [this, aHandle, member](QVariantList &aArgs) {
                Cad->Call(QStringLiteral("Entity[") + aHandle + QLatin1Char(']'), member, aArgs);
                if (QLatin1String(member) == QLatin1String("Explode"))
                    Drawing << ExplodedParts;
                else if (QLatin1String(member) == QLatin1String("Delete"))
                    Drawing.removeOne(aHandle);
                return QVariant();
            });
        return OleVariant(entity);
    }

    // The outside server inside MicroStation and the library beside the program: the merge job
    // records its parameter file and answers LibraryResult with LibraryHandles.
    void AddLibrary()
    {
        const QString folder = Folder.filePath(QStringLiteral("program"));
        QDir().mkpath(folder);
        QFile library(folder + QStringLiteral("/") + CorvaneInprocLibFileName);
        ASSERT_TRUE(library.open(QIODevice::WriteOnly));
        SetCorvaneProgramFolder(folder);
        CadServerTested = -1;
        auto server = std::make_shared<TAutomationObject>();
        server->Value(QStringLiteral("Name"), QStringLiteral("Server"));
        server->Method(QStringLiteral("Test"), [this](QVariantList &aArgs) {
            Cad->Call(QStringLiteral("Server"), "Test", {});
            StateWriteCadFile(aArgs.value(3).toString(), {});
            return QVariant();
        });
        server->Method(QStringLiteral("RunCvnDllFunc"), [this](QVariantList &aArgs) {
            Cad->Call(QStringLiteral("Server"), "RunCvnDllFunc", {aArgs.value(4), aArgs.value(5)});
            const QString parameters = TempFolder + aArgs.value(5).toString();
            Parameters = Normalised(ReadCadFileText(parameters).split(QStringLiteral("\r\n")));
            LeftDuringCall = Normalised(LeftFiles());
            const QStringList lines = ReadCadFileText(parameters).split(QStringLiteral("\r\n"));
            if (!LibraryResult.isNull())
                StateWriteCadFile(TempFolder + DxfMergeResultFileName, {LibraryResult});
            if (lines.value(3) == QLatin1String("1") && LibraryResult == QLatin1String("_"))
                StateWriteCadFile(lines.value(4), LibraryHandles);
            return QVariant();
        });
        Cad->App->Method(QStringLiteral("CreateObjectInMicroStation"), [this, server](QVariantList &aArgs) {
            Cad->Call(QStringLiteral("Application"), "CreateObjectInMicroStation", aArgs);
            if (!ServerAnswers)
                throw EOleError(QStringLiteral("Invalid class string"));
            return OleVariant(server);
        });
        Cad->App->Method(QStringLiteral("SetCExpressionValue"), [this](QVariantList &aArgs) {
            Cad->Call(QStringLiteral("Application"), "SetCExpressionValue", aArgs);
            return QVariant();
        });
    }

    // The dump program writes the whole drawing (as POINTs) into the file it opens.
    void RunProgram(const QString &aProgram)
    {
        Programs << aProgram;
        static const QRegularExpression open(QStringLiteral("\\(open \"([^\"]*)\" \"w\"\\)"));
        if (const auto match = open.match(aProgram); match.hasMatch() && !LispAnswer.isEmpty())
            StateWriteCadFile(match.captured(1), LispAnswer);
    }
    // The read-back answers with the drawing as it is.
    void DumpAnswersDrawing()
    {
        LispAnswer.clear();
        double x = 0;
        for (const QString &handle : std::as_const(Drawing))
            LispAnswer << DxfMergeLispPoint(handle, x += 1);
    }

    QVariantList Normalised(const QVariantList &aArgs)
    {
        QVariantList out;
        for (const QVariant &arg : aArgs)
            out << (arg.typeId() == QMetaType::QString ? QVariant(CadStateTest::Normalised(arg.toString())) : arg);
        return out;
    }
    using CadStateTest::Normalised;

    QStringList Drawing;       // model-space handles in drawing order
    QStringList Blocks;        // the block table's names
    QStringList Imported;      // what an Import appends
    QStringList ExplodedParts; // what exploding the block reference appends
    QStringList LispAnswer;
    QStringList Programs;
    QStringList Parameters;    // the library's parameter file as it was read, normalised
    QStringList LeftDuringCall;
    bool ServerAnswers = true;
    QString LibraryResult;     // null: no result file
    QStringList LibraryHandles;
    QString Dxf;
};

const QStringList DxfMergeFiveNew{QStringLiteral("1A0"), QStringLiteral("1A1"), QStringLiteral("1A2"),
                                  QStringLiteral("1A3"), QStringLiteral("1A4")};
const QStringList DxfMergeSevenOld{QStringLiteral("10"), QStringLiteral("11"), QStringLiteral("12"), QStringLiteral("13"),
                                   QStringLiteral("14"), QStringLiteral("15"), QStringLiteral("16")};

} // namespace

// ---------------------------------------------------------------------------------------------
// The road of each platform

TEST_F(CadDxfMergeTest, EachPlatformTakesItsRoad)
{
    // The library's parameter file, by hand: ten lines, CR LF after each.
    const QStringList parameterFile{QStringLiteral("MergePreparedDxf"),
                                    QStringLiteral("$TMP/przygotowany.dxf"),
                                    QStringLiteral("ARVEX"),
                                    QStringLiteral("1"),
                                    QStringLiteral("$TMP/$U1.tmp"),
                                    QStringLiteral("0"),
                                    QStringLiteral("1"),
                                    QStringLiteral("1"),
                                    QString(),
                                    QStringLiteral("1"),
                                    QString()};
    QStringList ustnTrace;
    for (int i = 0; i < 7; ++i)
        ustnTrace << QStringLiteral("Application.SetCExpressionValue(\"dwgOpenGlobals.dgnToDWGLineWeights[%1]\", %2, "
                                    "\"DWGSETTINGS\")")
                         .arg(i)
                         .arg(QList<int>{15, 18, 25, 35, 50, 70, 100}.at(i));
    // The server is asked whether it works, then made again for the call.
    ustnTrace << QStringLiteral("Application.CreateObjectInMicroStation(\"CorvaneSvr.CvnApplication\")")
              << QStringLiteral("Server.Test()")
              << QStringLiteral("Application.CreateObjectInMicroStation(\"CorvaneSvr.CvnApplication\")")
              << QStringLiteral("Server.RunCvnDllFunc(\"cvnMergePreparedDxfProc\", "
                                "\"Corvane_ustn_MergePreparedDxf_in.tmp\")");
    const QStringList acadTrace{QStringLiteral("Document.Import(\"$TMP/przygotowany.dxf\", [0, 0, 0], 1)"),
                                QStringLiteral("Document.Regen(0)")};
    // The IntelliCAD product of the column takes point objects of its Library.
    const QStringList icadTrace{QStringLiteral("Library.CreatePoint(0, 0, 0)"),
                                QStringLiteral("Document.Import(\"$TMP/przygotowany.dxf\", Point(0 0 0), 1)"),
                                QStringLiteral("Document.Regen(0)")};
    const QStringList ids{QStringLiteral("1001"), QStringLiteral("1002"), QStringLiteral("1003")};
    const std::optional<QStringList> untouched = QStringList{QStringLiteral("untouched")};
    struct TCase {
        TDxfMergeColumn Column;
        int Result;
        std::optional<QStringList> Handles;
        QStringList Trace;
        bool Library;
    };
    const TCase cases[] = {
        {{"12", cadAcad, 0}, 1, DxfMergeFiveNew, acadTrace, false},
        {{"21", cadIcad, 0}, 1, DxfMergeFiveNew, icadTrace, false},
        {{"2 8.0", cadUstn, 8.0f}, 1, ids, ustnTrace, true},
        {{"2 8.05", cadUstn, 8.05f}, 1, ids, ustnTrace, true},
        {{"2 10.10", cadUstn, 10.10f}, 1, ids, ustnTrace, true},
        {{"2 10.14", cadUstn, 10.14f}, 1, ids, ustnTrace, true},
        {{"1", cadUstn7, 7.1f}, 0, untouched, {}, false},
        {{"31", cadTurboCad, 0}, 0, untouched, {}, false},
        {{"41", cadDesignCad, 0}, 0, untouched, {}, false},
        {{"60", cadCorelDraw, 0}, 0, untouched, {}, false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Column.Name);
        Use(c.Column.Platform, c.Column.Version);
        Drawing = DxfMergeSevenOld;
        Imported = DxfMergeFiveNew;
        LibraryHandles = ids;
        std::optional<QStringList> handles = untouched;
        EXPECT_EQ(MergePreparedDxf(Dxf, true, handles, QStringLiteral("Import GML")), c.Result);
        EXPECT_EQ(DxfMergeLines(handles), DxfMergeLines(c.Handles));
        EXPECT_EQ(DxfMergeLines(Trace), DxfMergeLines(c.Trace));
        EXPECT_TRUE(Programs.isEmpty()); // no read-back
        if (c.Library) {
            EXPECT_EQ(DxfMergeLines(Parameters), DxfMergeLines(parameterFile));
            // The unique name the handle file is named after exists while the library runs.
            EXPECT_EQ(DxfMergeLines(LeftDuringCall), DxfMergeLines(QStringList{QStringLiteral("$U1"),
                                                   QStringLiteral("Corvane_ustn_MergePreparedDxf_in.tmp"),
                                                   QStringLiteral("przygotowany.dxf")}));
        }
        // Only the prepared file is left: it is the caller's.
        EXPECT_EQ(LeftFiles(), QStringList{QStringLiteral("przygotowany.dxf")});
    }
}

TEST_F(CadDxfMergeTest, ParameterFileFollowsTheSettingsAndTheCodePage)
{
    Use(cadUstn);
    CadColorsAreUstn = true;
    CadMergePlainCells = false;
    CadXdataAppId = QStringLiteral("ŁĄKA");
    const QString dxf = TempFolder + QStringLiteral("działka ósma.dxf");
    QFile::copy(Dxf, dxf);
    std::optional<QStringList> handles;
    EXPECT_EQ(MergePreparedDxf(dxf, false, handles, QString()), 1);
    EXPECT_FALSE(handles); // not collected: not touched
    EXPECT_EQ(DxfMergeLines(Parameters), DxfMergeLines(QStringList{QStringLiteral("MergePreparedDxf"), QStringLiteral("$TMP/działka ósma.dxf"),
                                       QStringLiteral("ŁĄKA"), QStringLiteral("0"), QStringLiteral("$TMP/$U1.tmp"),
                                       QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("0"), QString(),
                                       QStringLiteral("1"), QString()}));
    CadColorsAreUstn = false;
    CadMergePlainCells = true;
    CadXdataAppId = QStringLiteral("ARVEX");
}

// ---------------------------------------------------------------------------------------------
// Handles on the AutoCAD family

TEST_F(CadDxfMergeTest, HandlesComeFromTheModelSpaceOrTheReadBack)
{
    const QStringList gapped{QStringLiteral("1A0"), QStringLiteral("1A2"), QStringLiteral("1A3"), QStringLiteral("1A5"),
                             QStringLiteral("1A6")};
    struct TCase {
        const char *Name;
        int Platform;
        int ItemBase;
        QStringList Before;
        QStringList Imported;
        std::optional<QStringList> Handles;
        bool ReadBack;
    };
    const TCase cases[] = {
        {"12: 1A0 to 1A4 after 7 objects", cadAcad, 0, DxfMergeSevenOld, DxfMergeFiveNew, DxfMergeFiveNew, false},
        {"21 counting from 1", cadIcad, 1, DxfMergeSevenOld, DxfMergeFiveNew, DxfMergeFiveNew, false},
        // 1A0 .. 1A6 for five objects: read back, what follows the 7th object's handle.
        {"12: a gap", cadAcad, 0, DxfMergeSevenOld, gapped, gapped, true},
        {"21: a gap", cadIcad, 1, DxfMergeSevenOld, gapped, gapped, true},
        {"12: empty drawing", cadAcad, 0, {}, gapped, gapped, true},
        {"12: a handle that is no number", cadAcad, 0, DxfMergeSevenOld,
         {QStringLiteral("1A0"), QStringLiteral("1A1"), QStringLiteral("1A2"), QStringLiteral("1A3"), QStringLiteral("X")},
         QStringList{QStringLiteral("1A0"), QStringLiteral("1A1"), QStringLiteral("1A2"), QStringLiteral("1A3"), QStringLiteral("X")},
         true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        Use(c.Platform);
        if (c.ItemBase == 1) {
            // An IntelliCAD product whose first item is 1: item 0 has no handle.
            Cad->ItemBase = 1;
            Cad->ModelSpace->Method(QStringLiteral("Item"), [this](QVariantList &aArgs) {
                const int index = aArgs.value(0).toInt() - 1;
                return index < 0 || index >= Drawing.size() ? Entity(QString()) : Entity(Drawing.at(index));
            });
        }
        Drawing = c.Before;
        Imported = c.Imported;
        // The read-back dumps the drawing as it is after the import.
        LispAnswer.clear();
        double x = 0;
        for (const QString &handle : c.Before + c.Imported)
            LispAnswer << DxfMergeLispPoint(handle, x += 1);
        std::optional<QStringList> handles;
        EXPECT_EQ(MergePreparedDxf(Dxf, true, handles, QStringLiteral("Import GML")), 1);
        EXPECT_EQ(DxfMergeLines(handles), DxfMergeLines(c.Handles));
        EXPECT_EQ(Programs.size(), c.ReadBack ? 1 : 0);
        const QStringList prompts = Trace.filter(QStringLiteral("Utility.Prompt"));
        EXPECT_EQ(DxfMergeLines(prompts),
                  DxfMergeLines(c.ReadBack ? QStringList(2, QStringLiteral("Utility.Prompt(\"\\rImport GML: Aktualizuję uchwyty...\")"))
                                           : QStringList()));
    }
}

// The fast road reads the first and the last object the merge added and nothing before them
// (a drawing may look an old object up in its file); the object before them is read only for the
// slow road, whose answer starts after it.
TEST_F(CadDxfMergeTest, FastRoadLeavesTheObjectsBeforeTheMergeUnread)
{
    const QStringList gapped{QStringLiteral("1A0"), QStringLiteral("1A2"), QStringLiteral("1A3"), QStringLiteral("1A5"),
                             QStringLiteral("1A6")};
    struct TCase {
        const char *Name;
        QStringList Imported;
        QList<int> Asked;
    };
    const TCase cases[] = {
        {"a run", DxfMergeFiveNew, {7, 11}},
        {"a gap: the slow road", gapped, {7, 11, 6}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        Use(cadAcad);
        QList<int> asked;
        Cad->ModelSpace->Method(QStringLiteral("Item"), [this, &asked](QVariantList &aArgs) {
            const int index = aArgs.value(0).toInt();
            asked << index;
            if (index < 0 || index >= Drawing.size())
                throw EOleError(QStringLiteral("Index out of range"));
            return Entity(Drawing.at(index));
        });
        Drawing = DxfMergeSevenOld;
        Imported = c.Imported;
        LispAnswer.clear();
        double x = 0;
        for (const QString &handle : DxfMergeSevenOld + c.Imported)
            LispAnswer << DxfMergeLispPoint(handle, x += 1);
        std::optional<QStringList> handles;
        EXPECT_EQ(MergePreparedDxf(Dxf, true, handles, QString()), 1);
        EXPECT_EQ(DxfMergeLines(handles), DxfMergeLines(c.Imported));
        EXPECT_EQ(asked, c.Asked);
    }
}

// A block reference with two attributes, a line and a circle: the file's objects are INSERT,
// ATTRIB, ATTRIB, SEQEND, LINE, CIRCLE, and the model space gains three. The handles are computed
// where the first and the last object the drawing gained sit where the file puts them.
TEST_F(CadDxfMergeTest, AttributesAndTheirEndKeepTheFastRoadWhereTheLayoutHolds)
{
    TDxfMergeLayout layout;
    layout.Offsets = {0, 1, 2, 4, 5}; // the reference, its attributes, the line, the circle
    layout.TopLevel = {0, 4, 5};
    const QStringList computed{QStringLiteral("1A0"), QStringLiteral("1A1"), QStringLiteral("1A2"), QStringLiteral("1A4"),
                               QStringLiteral("1A5")};
    TDxfMergeLayout unplaced = layout;
    unplaced.Offsets[3] = -1; // an object the file does not hold
    TDxfMergeLayout fourTopLevel = layout;
    fourTopLevel.TopLevel = {0, 3, 4, 5};
    struct TCase {
        const char *Name;
        int Platform;
        QStringList Imported; // what the model space gained
        const TDxfMergeLayout *Layout;
        bool ReadBack;
    };
    const TCase cases[] = {
        {"12: the SEQEND's handle between", cadAcad, {QStringLiteral("1A0"), QStringLiteral("1A4"), QStringLiteral("1A5")},
         &layout, false},
        {"21: the SEQEND's handle between", cadIcad, {QStringLiteral("1A0"), QStringLiteral("1A4"), QStringLiteral("1A5")},
         &layout, false},
        // The same objects numbered without the SEQEND: the last one is not where the file puts it.
        {"12: one handle short", cadAcad, {QStringLiteral("1A0"), QStringLiteral("1A3"), QStringLiteral("1A4")}, &layout,
         true},
        {"12: one handle more", cadAcad, {QStringLiteral("1A0"), QStringLiteral("1A4"), QStringLiteral("1A6")}, &layout,
         true},
        {"12: another count of top-level objects", cadAcad,
         {QStringLiteral("1A0"), QStringLiteral("1A4"), QStringLiteral("1A5")}, &fourTopLevel, true},
        {"12: an object without an offset", cadAcad,
         {QStringLiteral("1A0"), QStringLiteral("1A4"), QStringLiteral("1A5")}, &unplaced, true},
        // Without a layout three objects spanning six handles are no run.
        {"12: no layout", cadAcad, {QStringLiteral("1A0"), QStringLiteral("1A4"), QStringLiteral("1A5")}, nullptr, true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        Use(c.Platform);
        Drawing = DxfMergeSevenOld;
        Imported = c.Imported;
        Programs.clear();
        LispAnswer.clear();
        double x = 0;
        for (const QString &handle : DxfMergeSevenOld + c.Imported)
            LispAnswer << DxfMergeLispPoint(handle, x += 1);
        std::optional<QStringList> handles;
        EXPECT_EQ(MergePreparedDxf(Dxf, true, handles, QStringLiteral("Import GML"), c.Layout), 1);
        EXPECT_EQ(DxfMergeLines(handles), DxfMergeLines(c.ReadBack ? std::optional<QStringList>(c.Imported) : computed));
        EXPECT_EQ(Programs.size(), c.ReadBack ? 1 : 0);
    }
}

// The last object before the merge is a block reference: its attribute's handle follows its own
// in the read-back and is none of the merged objects.
TEST_F(CadDxfMergeTest, ReadBackLeavesOutWhatBelongsToTheLastObjectBeforeTheMerge)
{
    Use(cadAcad);
    Drawing = DxfMergeSevenOld;
    const QStringList gapped{QStringLiteral("1A0"), QStringLiteral("1A2"), QStringLiteral("1A3")};
    Imported = gapped;
    LispAnswer.clear();
    double x = 0;
    for (qsizetype i = 0; i + 1 < Drawing.size(); ++i)
        LispAnswer << DxfMergeLispPoint(Drawing.at(i), x += 1);
    LispAnswer << QStringList{QStringLiteral("-1"), QStringLiteral("<Entity name: 7ef0%1>").arg(Drawing.last()),
                              QStringLiteral("0"),  QStringLiteral("INSERT"),
                              QStringLiteral("5"),  Drawing.last(),
                              QStringLiteral("2"),  QStringLiteral("PKT"),
                              QStringLiteral("10"), QStringLiteral("(5.00000000 2.00000000 0.00000000)"),
                              QStringLiteral("-1"), QStringLiteral("<Entity name: 7ef0FFF>"),
                              QStringLiteral("0"),  QStringLiteral("ATTRIB"),
                              QStringLiteral("5"),  QStringLiteral("FFF"),
                              QStringLiteral("1"),  QStringLiteral("12"),
                              QStringLiteral("2"),  QStringLiteral("NR"),
                              QStringLiteral("10"), QStringLiteral("(6.00000000 2.00000000 0.00000000)")};
    for (const QString &handle : gapped)
        LispAnswer << DxfMergeLispPoint(handle, x += 1);
    std::optional<QStringList> handles;
    EXPECT_EQ(MergePreparedDxf(Dxf, true, handles, QString()), 1);
    EXPECT_EQ(Programs.size(), 1);
    EXPECT_EQ(DxfMergeLines(handles), DxfMergeLines(gapped));
}

TEST_F(CadDxfMergeTest, ReadBackThatFailsLeavesNoHandlesButTheMergeStands)
{
    Use(cadAcad);
    Drawing = DxfMergeSevenOld;
    Imported = {QStringLiteral("1A0"), QStringLiteral("1A9")};
    std::optional<QStringList> handles = QStringList{QStringLiteral("old")};
    // The dump program writes nothing.
    EXPECT_EQ(MergePreparedDxf(Dxf, true, handles, QString()), 1);
    EXPECT_FALSE(handles);
    EXPECT_EQ(Programs.size(), 1);

    // Without handles asked for, none are read.
    Use(cadAcad);
    Drawing = DxfMergeSevenOld;
    Imported = {QStringLiteral("1A0"), QStringLiteral("1A9")};
    handles = QStringList{QStringLiteral("old")};
    EXPECT_EQ(MergePreparedDxf(Dxf, false, handles, QString()), 1);
    EXPECT_EQ(handles, QStringList{QStringLiteral("old")});
    EXPECT_TRUE(Programs.isEmpty());
}

TEST_F(CadDxfMergeTest, NothingImportedLeavesHandlesUntouched)
{
    Use(cadAcad);
    Drawing = DxfMergeSevenOld;
    std::optional<QStringList> handles = QStringList{QStringLiteral("old")};
    EXPECT_EQ(MergePreparedDxf(Dxf, true, handles, QString()), 0);
    EXPECT_EQ(handles, QStringList{QStringLiteral("old")});
    EXPECT_EQ(Trace, QStringList{QStringLiteral("Document.Import(\"$TMP/przygotowany.dxf\", [0, 0, 0], 1)")});
}

// ---------------------------------------------------------------------------------------------
// The import and its block-insert road

TEST_F(CadDxfMergeTest, BlockInsertStandsInForImport)
{
    // The block is asked for by the file's name first, then by its path; the angle is 0 (360°).
    const QStringList insertAndExplode{
        QStringLiteral("Library.CreatePoint(0, 0, 0)"),
        QStringLiteral("ModelSpace.InsertBlock(Point(0 0 0), \"przygotowany.dxf\", 1, 1, 1, 6.2831853071795862) !failed"),
        QStringLiteral("ModelSpace.InsertBlock(Point(0 0 0), \"$TMP/przygotowany.dxf\", 1, 1, 1, 6.2831853071795862)"),
        QStringLiteral("Entity[BREF].Update()"), QStringLiteral("Entity[BREF].Explode()"),
        QStringLiteral("Entity[BREF].Delete()"), QStringLiteral("Document.Regen(0)")};
    struct TCase {
        const char *Name;
        int Version;
        bool ImportFails;
        bool BlockDefined; // the block table already had the file's block: it does not grow
        QStringList Trace;
    };
    const TCase cases[] = {
        {"progeCAD 2013 has no Import", 233, false, false,
         insertAndExplode + QStringList{QStringLiteral("Block[przygotowany].Delete()")}},
        {"Import fails", 0, true, false,
         QStringList{QStringLiteral("Library.CreatePoint(0, 0, 0)"),
                     QStringLiteral("Document.Import(\"$TMP/przygotowany.dxf\", Point(0 0 0), 1) !failed")} +
             insertAndExplode + QStringList{QStringLiteral("Block[przygotowany].Delete()")}},
        // The block table did not grow: the definition goes by a purge typed on the command line.
        {"block table did not grow", 233, false, true,
         insertAndExplode + QStringList{QStringLiteral("Application.RunCommand(\"\\e\\e_-purge\\r_B\\rprzygotowany\\r_N\\r\")")}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        Use(cadIcad);
        CadVersion = c.Version;
        CadActiveAngle = 30;
        Drawing = DxfMergeSevenOld;
        ExplodedParts = DxfMergeFiveNew;
        if (c.BlockDefined)
            Blocks << QStringLiteral("przygotowany");
        if (c.ImportFails)
            Cad->Fails[QStringLiteral("Document.Import")] = {1};
        EXPECT_EQ(ImportDxfIntoDrawing(Dxf, true), 5);
        EXPECT_EQ(DxfMergeLines(Trace), DxfMergeLines(c.Trace));
        EXPECT_EQ(Drawing, DxfMergeSevenOld + DxfMergeFiveNew);
        EXPECT_EQ(CadActiveAngle, 0);
    }
}

TEST_F(CadDxfMergeTest, FailedImportIsRememberedForTheRun)
{
    Use(cadAcad);
    Cad->Fails[QStringLiteral("Document.Import")] = {1};
    ExplodedParts = DxfMergeFiveNew;
    EXPECT_EQ(ImportDxfIntoDrawing(Dxf, false), 5);
    EXPECT_EQ(Trace.filter(QStringLiteral("Import")).size(), 1);
    Trace.clear();
    Drawing.clear();
    EXPECT_EQ(ImportDxfIntoDrawing(Dxf, false), 5);
    EXPECT_TRUE(Trace.filter(QStringLiteral("Import")).isEmpty()); // not tried again
    EXPECT_TRUE(Trace.filter(QStringLiteral("Regen")).isEmpty());  // not asked for

    // A new start of the link forgets it.
    Use(cadAcad);
    Imported = DxfMergeFiveNew;
    EXPECT_EQ(ImportDxfIntoDrawing(Dxf, false), 5);
    EXPECT_EQ(Trace, QStringList{QStringLiteral("Document.Import(\"$TMP/przygotowany.dxf\", [0, 0, 0], 1)")});
}

TEST_F(CadDxfMergeTest, WithoutAutomationTheFileIsTypedInExplodedAndPurged)
{
    UseColumn(TStateColumn::AcadDde);
    Dxf = TempFolder + QStringLiteral("przygotowany.dxf");
    QFile file(Dxf);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(ImportDxfIntoDrawing(Dxf, true), 1);
    const QString dde = QStringLiteral("Dde[AutoCAD.R19.DDE].Execute(");
    EXPECT_EQ(DxfMergeLines(Normalised(Trace.filter(dde))),
              DxfMergeLines(QStringList{dde + QStringLiteral("\"\\e\\e_-INSERT\\r$TMP/przygotowany.dxf\\r_X\\r1.000000\\r_Y\\r"
                                                "1.000000\\r_ROTATE\\r0.000000d\\r0.000000,0.000000,0.000000\\r\\e\")"),
                           dde + QStringLiteral("\"\\e\\e(command \\\"_.EXPLODE\\\" \\\"_L\\\")\")"),
                           dde + QStringLiteral("\"\\e\\e_-purge\\r_B\\rprzygotowany\\r_N\\r\")")}));
}

// ---------------------------------------------------------------------------------------------
// MicroStation's library road

TEST_F(CadDxfMergeTest, LibraryRoadFailsQuietlyAndLeavesNoFiles)
{
    struct TCase {
        const char *Name;
        bool ServerAnswers;
        QString Result; // null: no result file
        bool RunFails;
    };
    const TCase cases[] = {
        {"library answers 0", true, QStringLiteral("0"), false},
        {"no result file", true, QString(), false},
        {"the call fails", true, QStringLiteral("_"), true},
        {"no server", false, QStringLiteral("_"), false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        Use(cadUstn);
        ServerAnswers = c.ServerAnswers;
        LibraryResult = c.Result;
        LibraryHandles = {QStringLiteral("1001")};
        if (c.RunFails)
            Cad->Fails[QStringLiteral("Server.RunCvnDllFunc")] = {1};
        std::optional<QStringList> handles;
        EXPECT_EQ(MergePreparedDxf(Dxf, true, handles, QString()), 0);
        EXPECT_EQ(handles, QStringList());
        EXPECT_EQ(LeftFiles(), QStringList{QStringLiteral("przygotowany.dxf")});
    }
}

TEST_F(CadDxfMergeTest, ParameterFileThatCannotBeWrittenIsAnError)
{
    Use(cadUstn);
    // A folder stands where the parameter file goes.
    ASSERT_TRUE(QDir(TempFolder).mkdir(DxfMergeParameterFileName));
    std::optional<QStringList> handles;
    try {
        MergePreparedDxf(Dxf, true, handles, QString());
        ADD_FAILURE() << "no error";
    } catch (const EDxfMergeError &e) {
        EXPECT_TRUE(e.Message().contains(DxfMergeParameterFileName)) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Nie można zapisać pliku"))) << e.Message().toStdString();
    }
    EXPECT_TRUE(Trace.filter(QStringLiteral("RunCvnDllFunc")).isEmpty());
    QDir(TempFolder).rmdir(DxfMergeParameterFileName);
    EXPECT_EQ(LeftFiles(), QStringList{QStringLiteral("przygotowany.dxf")});
    EXPECT_FALSE(CadConnected); // the connection the call opened is closed
}

TEST_F(CadDxfMergeTest, LibraryAnsweringNoIsFollowedByTheAutomationMergeWhoseOutcomeCounts)
{
    Use(cadUstn);
    LibraryResult = QStringLiteral("0");
    std::optional<QStringList> handles;
    // The scripted MicroStation cannot open the file as a design file: the automation merge fails.
    EXPECT_EQ(MergePreparedDxf(Dxf, true, handles, QString()), 0);
    const qsizetype library = Trace.indexOf(QStringLiteral(
        "Server.RunCvnDllFunc(\"cvnMergePreparedDxfProc\", \"Corvane_ustn_MergePreparedDxf_in.tmp\")"));
    ASSERT_GE(library, 0);
    EXPECT_EQ(Trace.mid(library + 1).filter(QStringLiteral("ShowStatus")),
              QStringList{QStringLiteral("Application.ShowStatus(\"ERROR 813\")")});
    EXPECT_EQ(handles, QStringList());

    // Without automation nothing follows the library's answer.
    Use(cadUstn);
    LibraryResult = QStringLiteral("0");
    CadUseOle = false;
    EXPECT_EQ(MergePreparedDxf(Dxf, true, handles, QString()), 0);
    EXPECT_TRUE(Trace.filter(QStringLiteral("ShowStatus")).isEmpty());
}
