// A DXF opened as a design file for a program and scanned element by element, beside the element
// forms the host gives the same file's entities one by one: the same elements in the same order
// with the same types, names, levels and line styles; the scan's end, its reset and a closed
// file. And the trace of calls made over and over: every line as it was written, a failure
// marked on its own line only.
#include "CadHostTestSupport.h"
#include "CadHostUstnElements_p.h"

#include "AutomationRuntime.h"
#include "CadModelDxfReader.h"
#include "CadModelImplDocument.h"
#include "TestSupport.h"

#include <QFile>
#include <QSet>
#include <QStringList>

#include <set>

#include <gtest/gtest.h>

using namespace cadhosttest;

namespace {

QString DesignFileScanDxf()
{
    return testsupport::DataPath(QStringLiteral("cadlink/ustnmerge/merge.dxf"));
}

// What one element answers: "type level style name" (name only for cells).
QString DesignFileScanRow(int aType, const QString &aLevel, const QString &aStyle, const QString &aName)
{
    return QStringLiteral("%1 %2 %3 %4").arg(aType).arg(aLevel, aStyle, aName);
}

// A DXF of lines on the layer "ZIELEN" (colour 3 in its table), one per entry of aCount.
QString DesignFileScanLinesDxf(const QString &aFolder, int aCount)
{
    QByteArray text = "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n70\n1\n0\nLAYER\n2\nZIELEN\n70\n0\n62\n3\n6\nCONTINUOUS\n"
                      "0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n";
    for (int i = 0; i < aCount; ++i)
        text += QStringLiteral("0\nLINE\n5\n%1\n8\nZIELEN\n10\n%2\n20\n0\n30\n0\n11\n%2\n21\n1\n31\n0\n").arg(0x100 + i, 0, 16).arg(i).toLatin1();
    text += "0\nENDSEC\n0\nEOF\n";
    const QString path = aFolder + QStringLiteral("lines.dxf");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    return path;
}

class CadHostUstnDesignFileScanTest : public CadHostTest
{
protected:
    // A design file of aLines lines open for copying into the active model: its scan, the
    // active model and a copy context.
    struct TCopyRun {
        QVariant App, File, Scan, Active, Context;
    };
    TCopyRun OpenForCopies(int aLines)
    {
        UseColumn(THostColumn::UstnCom);
        TCopyRun run;
        run.App = OleVariant(Host->Application());
        run.File = OleCall(run.App, QStringLiteral("OpenDesignFileForProgram"), {DesignFileScanLinesDxf(TempFolder, aLines), true});
        run.Scan = OleCall(OleGet(run.File, QStringLiteral("DefaultModel")), QStringLiteral("Scan"),
                           {OleCall(run.App, QStringLiteral("CreateObjectInMicroStation"), {QStringLiteral("MicroStationDGN.ElementScanCriteria")})});
        run.Active = OleGet(run.App, QStringLiteral("ActiveModelReference"));
        run.Context = OleCall(run.App, QStringLiteral("CreateObjectInMicroStation"), {QStringLiteral("MicroStationDGN.CopyContext")});
        return run;
    }
};

} // namespace

TEST_F(CadHostUstnDesignFileScanTest, ScanGivesTheElementFormsOfTheFileInOrder)
{
    UseColumn(THostColumn::UstnCom);

    // The element forms of the file's entities, each built whole, those without one left out.
    const std::shared_ptr<CmDocument> drawing = CmDocument::Create();
    TCadModelDxfReader::Create(drawing)->ReadDXF(DesignFileScanDxf());
    const std::shared_ptr<ICadModelEntities> entities = drawing->Get_ModelSpace();
    QStringList expected;
    for (int i = 0; i < entities->Get_Count(); ++i) {
        const std::shared_ptr<ICadModelEntity> entity = entities->Item(i);
        TCadHostUstnGeometry form;
        try {
            form = CadHostUstnGeometryOf(*Host, entity);
        } catch (const EOleError &) {
            continue;
        }
        const bool shared = form.Type == 2 && std::dynamic_pointer_cast<ICadModelSymbolEntity>(entity);
        QString style = entity->Get_Linetype();
        if (style.compare(QLatin1String("ByLayer"), Qt::CaseInsensitive) == 0)
            style = drawing->Get_Layers()->GetByName(entity->Get_LayerName())
                        ? std::dynamic_pointer_cast<ICadModelLayer>(drawing->Get_Layers()->GetByName(entity->Get_LayerName()))->Get_Linetype()
                        : QString();
        if (style.isEmpty() || style.compare(QLatin1String("ByLayer"), Qt::CaseInsensitive) == 0 ||
            style.compare(QLatin1String("ByBlock"), Qt::CaseInsensitive) == 0)
            style = QStringLiteral("0");
        expected << DesignFileScanRow(shared ? 35 : form.Type, entity->Get_LayerName(), style, shared || form.Type == 2 ? form.CellName : QString());
    }
    ASSERT_GE(expected.size(), 5);
    ASSERT_TRUE(expected.join(u'\n').contains(QStringLiteral("35 ")));

    const QVariant app = OleVariant(Host->Application());
    const QVariant file = OleCall(app, QStringLiteral("OpenDesignFileForProgram"), {DesignFileScanDxf(), true});
    const QVariant model = OleGet(file, QStringLiteral("DefaultModel"));
    const QVariant criteria = OleCall(app, QStringLiteral("CreateObjectInMicroStation"), {QStringLiteral("MicroStationDGN.ElementScanCriteria")});
    const QVariant scan = OleCall(model, QStringLiteral("Scan"), {criteria});
    auto walk = [&] {
        QStringList rows;
        while (OleCall(scan, QStringLiteral("MoveNext")).toBool()) {
            const QVariant element = OleGet(scan, QStringLiteral("Current"));
            const int type = OleGet(element, QStringLiteral("Type")).toInt();
            // The same object while the scan stays on the element.
            EXPECT_EQ(OleObject(OleGet(scan, QStringLiteral("Current"))), OleObject(element));
            const QString name = type == 2 || type == 35 ? OleGet(element, QStringLiteral("Name")).toString() : QString();
            rows << DesignFileScanRow(type, OleGet(OleGet(element, QStringLiteral("Level")), QStringLiteral("Name")).toString(),
                                      OleGet(OleGet(element, QStringLiteral("LineStyle")), QStringLiteral("Name")).toString(), name);
        }
        return rows;
    };
    EXPECT_EQ(walk(), expected);
    // At the end the scan stays there; Reset walks the file again.
    EXPECT_FALSE(OleCall(scan, QStringLiteral("MoveNext")).toBool());
    EXPECT_THROW(OleGet(scan, QStringLiteral("Current")), EOleError);
    OleCall(scan, QStringLiteral("Reset"));
    EXPECT_THROW(OleGet(scan, QStringLiteral("Current")), EOleError);
    EXPECT_EQ(walk(), expected);

    // A second scan of its own; once the file is closed its elements answer no more.
    const QVariant again = OleCall(model, QStringLiteral("Scan"), {criteria});
    ASSERT_TRUE(OleCall(again, QStringLiteral("MoveNext")).toBool());
    const QVariant first = OleGet(again, QStringLiteral("Current"));
    EXPECT_EQ(OleGet(first, QStringLiteral("Type")).toInt(), expected.first().section(u' ', 0, 0).toInt());
    OleCall(file, QStringLiteral("Close"));
    EXPECT_THROW(OleGet(first, QStringLiteral("Type")), EOleError);
    EXPECT_THROW(OleGet(first, QStringLiteral("Color")), EOleError);
}

// A scan after the first reads the file again; a file changed since it was opened is not read
// in its new form.
TEST_F(CadHostUstnDesignFileScanTest, LaterScanOfAChangedFileRaises)
{
    UseColumn(THostColumn::UstnCom);
    const QString path = TempFolder + QStringLiteral("scan.dxf");
    ASSERT_TRUE(QFile::copy(DesignFileScanDxf(), path));
    const QVariant app = OleVariant(Host->Application());
    const QVariant file = OleCall(app, QStringLiteral("OpenDesignFileForProgram"), {path, true});
    const QVariant model = OleGet(file, QStringLiteral("DefaultModel"));
    const QVariant criteria = OleCall(app, QStringLiteral("CreateObjectInMicroStation"), {QStringLiteral("MicroStationDGN.ElementScanCriteria")});
    auto count = [&](const QVariant &aScan) {
        int n = 0;
        while (OleCall(aScan, QStringLiteral("MoveNext")).toBool())
            ++n;
        return n;
    };
    const QVariant first = OleCall(model, QStringLiteral("Scan"), {criteria});
    const int elements = count(first);
    ASSERT_GT(elements, 0);
    EXPECT_EQ(count(OleCall(model, QStringLiteral("Scan"), {criteria})), elements);

    QFile changed(path);
    ASSERT_TRUE(changed.open(QIODevice::Append));
    changed.write("\n");
    changed.close();
    EXPECT_THROW(OleCall(model, QStringLiteral("Scan"), {criteria}), EOleError);
    EXPECT_THROW(OleCall(first, QStringLiteral("Reset")), EOleError);
}

TEST_F(CadHostUstnDesignFileScanTest, RepeatedCallsTraceEveryLineAsWritten)
{
    UseColumn(THostColumn::UstnCom);
    Host->ClearTrace();
    const QVariant app = OleVariant(Host->Application());
    // The second prompt of each text fails: its own line is marked, not the lines of the same text.
    Host->FailCall(QStringLiteral("Application.ShowPrompt"), 2);
    Host->FailCall(QStringLiteral("Application.ShowPrompt"), 5);
    const QStringList prompts{QStringLiteral("Tworzę obiekty..."), QStringLiteral("Tworzę obiekty..."), QStringLiteral("ABC"),
                              QStringLiteral("ABC"),               QStringLiteral("ABC"),               QStringLiteral("Tworzę obiekty..."),
                              QStringLiteral("ABC")};
    QStringList expected;
    for (qsizetype i = 0; i < prompts.size(); ++i) {
        const bool fails = i == 1 || i == 4;
        if (fails)
            EXPECT_THROW(OleCall(app, QStringLiteral("ShowPrompt"), {prompts.at(i)}), EOleError);
        else
            OleCall(app, QStringLiteral("ShowPrompt"), {prompts.at(i)});
        expected << QStringLiteral("Application.ShowPrompt(\"%1\")%2").arg(prompts.at(i), fails ? QStringLiteral(" !failed") : QString());
    }
    Host->TraceEvent(QStringLiteral("ABC"));
    Host->TraceEvent(QStringLiteral("ABC"));
    expected << QStringLiteral("Host: ABC") << QStringLiteral("Host: ABC");
    EXPECT_EQ(Host->Trace(), expected);

    // Cleared, a line written before is written anew.
    Host->ClearTrace();
    OleCall(app, QStringLiteral("ShowPrompt"), {QStringLiteral("ABC")});
    Host->TraceEvent(QStringLiteral("ABC"));
    EXPECT_EQ(Host->Trace(), (QStringList{QStringLiteral("Application.ShowPrompt(\"ABC\")"), QStringLiteral("Host: ABC")}));
}

namespace {

// A polyarc of a class of its own: the scan knows it by its interfaces, not by its class.
class TDesignFileScanOwnPolyarc : public CmPolyarcEntity
{
};

// The element type the scan tells, or -1 when it finds no element form; the same of the element
// built whole.
int DesignFileScanQuickType(TDocumentCadHost &aHost, const std::shared_ptr<ICadModelEntity> &aEntity)
{
    try {
        return CadHostUstnElementTypeOf(aHost, aEntity);
    } catch (const EOleError &) {
        return -1;
    }
}

int DesignFileScanBuiltType(TDocumentCadHost &aHost, const std::shared_ptr<ICadModelEntity> &aEntity)
{
    try {
        return CadHostUstnGeometryOf(aHost, aEntity).Type;
    } catch (const EOleError &) {
        return -1;
    }
}

} // namespace

TEST_F(CadHostUstnDesignFileScanTest, ScanTellsEveryPolylinesTypeAsItsElementBuiltWhole)
{
    UseColumn(THostColumn::UstnCom);
    // Plain polylines of every kind, polyarcs with bulges nowhere, on the closing segment alone,
    // on the first segment, on a middle one, each of the model's class and of a class of its own;
    // from no vertex to five, open and closed.
    enum class TBulges { None, Last, First, Middle };
    std::set<int> seen;
    for (int kind = 0; kind < 3; ++kind)
        for (int count = 0; count <= 5; ++count)
            for (const bool closed : {false, true})
                for (const int polyType : {0, 1, 3, 4})
                    for (const TBulges bulges : {TBulges::None, TBulges::Last, TBulges::First, TBulges::Middle}) {
                        if (kind == 0 && bulges != TBulges::None)
                            continue;
                        std::shared_ptr<CmPolylineEntity> line;
                        if (kind == 0)
                            line = std::make_shared<CmPolylineEntity>();
                        else if (kind == 1)
                            line = std::make_shared<CmPolyarcEntity>();
                        else
                            line = std::make_shared<TDesignFileScanOwnPolyarc>();
                        auto *arc = dynamic_cast<CmPolyarcEntity *>(line.get());
                        for (int i = 0; i < count; ++i) {
                            const double bulge = (bulges == TBulges::Last && i == count - 1) || (bulges == TBulges::First && i == 0) ||
                                                         (bulges == TBulges::Middle && i == count / 2)
                                                     ? 0.5
                                                     : 0.0;
                            if (arc)
                                arc->AddVertexB(i * 10.0, (i % 2) * 5.0, 0, bulge);
                            else
                                line->AppendVertex(i * 10.0, (i % 2) * 5.0, 0);
                        }
                        line->Set_Closed(closed);
                        line->Set_PolyType(quint8(polyType));
                        const std::shared_ptr<ICadModelEntity> entity = line;
                        const int built = DesignFileScanBuiltType(*Host, entity);
                        EXPECT_EQ(DesignFileScanQuickType(*Host, entity), built)
                            << "kind " << kind << ", " << count << " vertices, closed " << closed << ", poly type " << polyType
                            << ", bulges " << int(bulges);
                        seen.insert(built);
                    }
    // Every outcome came up: no element, line, line string, shape, curve, complex chain and shape.
    EXPECT_EQ(seen, (std::set<int>{-1, 3, 4, 6, 11, 12, 14}));
}

// Member names made afresh for every call, in any case, whose characters land where other names'
// were a moment before: each call reaches the member of its own name.
TEST_F(CadHostUstnDesignFileScanTest, NamesMadeAfreshReachTheirOwnMembers)
{
    UseColumn(THostColumn::UstnCom);
    const QVariant app = OleVariant(Host->Application());
    const QStringList names{QStringLiteral("Caption"), QStringLiteral("Name"), QStringLiteral("Path"), QStringLiteral("Version")};
    QStringList expected;
    for (const QString &name : names)
        expected << OleGet(app, name).toString();
    ASSERT_EQ(QSet<QString>(expected.begin(), expected.end()).size(), names.size());
    for (int i = 0; i < 400; ++i) {
        const qsizetype which = (i * 7 + i / 3) % names.size();
        QString name = names.at(which);
        // Upper, lower or mixed case, in a string of its own freed after the call.
        name = i % 3 == 0 ? name.toUpper() : i % 3 == 1 ? name.toLower() : QString(name.constData(), name.size());
        EXPECT_EQ(OleGet(app, name).toString(), expected.at(which)) << name.toStdString();
    }
}


// The scan hands the object of an element nobody holds any more on to the next element; an
// element the caller still holds keeps answering for its own entity.
TEST_F(CadHostUstnDesignFileScanTest, HeldElementsKeepTheirEntityWhileTheScanMovesOn)
{
    UseColumn(THostColumn::UstnCom);
    const QVariant app = OleVariant(Host->Application());
    const QVariant file = OleCall(app, QStringLiteral("OpenDesignFileForProgram"), {DesignFileScanDxf(), true});
    const QVariant model = OleGet(file, QStringLiteral("DefaultModel"));
    const QVariant criteria = OleCall(app, QStringLiteral("CreateObjectInMicroStation"), {QStringLiteral("MicroStationDGN.ElementScanCriteria")});
    auto row = [](const QVariant &aElement) {
        return QStringLiteral("%1 %2 %3")
            .arg(OleGet(aElement, QStringLiteral("Type")).toInt())
            .arg(OleGet(aElement, QStringLiteral("ID")).toLongLong())
            .arg(OleGet(OleGet(aElement, QStringLiteral("Level")), QStringLiteral("Name")).toString());
    };
    // Each element let go before the scan moves on, then every other one kept.
    auto walk = [&](bool aKeepEveryOther) {
        const QVariant scan = OleCall(model, QStringLiteral("Scan"), {criteria});
        QStringList rows;
        QVariantList kept;
        QStringList keptRows;
        while (OleCall(scan, QStringLiteral("MoveNext")).toBool()) {
            const QVariant element = OleGet(scan, QStringLiteral("Current"));
            rows << row(element);
            if (aKeepEveryOther && rows.size() % 2 == 1) {
                kept << element;
                keptRows << rows.constLast();
            }
        }
        QSet<IAutomationObject *> objects;
        for (qsizetype i = 0; i < kept.size(); ++i) {
            EXPECT_EQ(row(kept.at(i)), keptRows.at(i)) << i;
            objects.insert(OleObject(kept.at(i)).get());
        }
        EXPECT_EQ(objects.size(), kept.size());
        return rows;
    };
    const QStringList loose = walk(false);
    ASSERT_GE(loose.size(), 5);
    EXPECT_EQ(QSet<QString>(loose.begin(), loose.end()).size(), loose.size()) << loose.join(u'\n').toStdString();
    EXPECT_EQ(walk(true), loose);
    OleCall(file, QStringLiteral("Close"));
}

// Copies find the host's layer as it stands at each copy: one taken away is brought again with
// the file's colour, one put in its place under the same name is the one the copy goes to.
TEST_F(CadHostUstnDesignFileScanTest, CopiesFindTheHostsLayerAsItStandsAtEachCopy)
{
    const TCopyRun run = OpenForCopies(3);
    const QVariant &file = run.File, &scan = run.Scan, &active = run.Active, &context = run.Context;
    const std::shared_ptr<ICadModelLayers> layers = Host->Drawing()->Get_Layers();
    auto copyNext = [&] {
        ASSERT_TRUE(OleCall(scan, QStringLiteral("MoveNext")).toBool());
        OleCall(active, QStringLiteral("CopyElement"), {OleGet(scan, QStringLiteral("Current")), context});
    };
    auto named = [&](const QString &aName) {
        int count = 0;
        std::shared_ptr<ICadModelLayer> found;
        for (int i = 0; i < layers->Get_Count(); ++i)
            if (layers->Item(i)->Get_Name() == aName) {
                ++count;
                found = layers->Item(i);
            }
        EXPECT_LE(count, 1) << aName.toStdString();
        return found;
    };

    copyNext();
    std::shared_ptr<ICadModelLayer> layer = named(QStringLiteral("ZIELEN"));
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->Get_Color(), 3);

    layers->DeleteObj(layer);
    ASSERT_FALSE(named(QStringLiteral("ZIELEN")));
    copyNext();
    layer = named(QStringLiteral("ZIELEN"));
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->Get_Color(), 3);

    layers->DeleteObj(layer);
    const auto replacement = std::dynamic_pointer_cast<ICadModelLayer>(layers->Add(QStringLiteral("ZIELEN")));
    ASSERT_TRUE(replacement);
    replacement->Set_Color(5);
    copyNext();
    EXPECT_EQ(named(QStringLiteral("ZIELEN")), replacement);
    EXPECT_EQ(replacement->Get_Color(), 5);
    const std::shared_ptr<ICadModelEntities> modelSpace = Host->Drawing()->Get_ModelSpace();
    ASSERT_GE(modelSpace->Get_Count(), 3);
    EXPECT_EQ(modelSpace->Item(modelSpace->Get_Count() - 1)->Get_LayerName(), QStringLiteral("ZIELEN"));
    OleCall(file, QStringLiteral("Close"));
}

// A copy's members reach its entity as the drawing stands at each call, also right after the
// copy was made and found once: an entity that took another handle, left the model space's
// ownership, was deleted or went with the drawing is no longer the element's.
TEST_F(CadHostUstnDesignFileScanTest, CopiesAnswerForTheirEntityOnlyWhileTheModelHoldsItUnderTheirHandle)
{
    const TCopyRun run = OpenForCopies(5);
    const QVariant &file = run.File, &scan = run.Scan, &active = run.Active, &context = run.Context;
    auto set = [](const QVariant &aElement, const QString &aName, const QVariant &aValue) {
        OleObject(aElement)->SetProperty(aName, aValue);
    };
    // A copy, its entity (the last of the model space) and its handle; the copy's members found it.
    struct TCopy {
        QVariant Element;
        std::shared_ptr<ICadModelEntity> Entity;
        QString Handle;
    };
    auto copyNext = [&] {
        TCopy copy;
        EXPECT_TRUE(OleCall(scan, QStringLiteral("MoveNext")).toBool());
        copy.Element = OleCall(active, QStringLiteral("CopyElement"), {OleGet(scan, QStringLiteral("Current")), context});
        const std::shared_ptr<ICadModelEntities> modelSpace = Host->Drawing()->Get_ModelSpace();
        copy.Entity = modelSpace->Item(modelSpace->Get_Count() - 1);
        copy.Handle = copy.Entity->Get_Handle();
        set(copy.Element, QStringLiteral("Color"), 3);
        EXPECT_EQ(OleGet(copy.Element, QStringLiteral("ID")).toLongLong(), copy.Handle.toLongLong(nullptr, 16));
        EXPECT_EQ(Host->EntityByHandle(copy.Handle), copy.Entity);
        return copy;
    };
    const std::vector<std::pair<const char *, std::function<void(const TCopy &)>>> changes = {
        {"another handle", [](const TCopy &aCopy) { aCopy.Entity->Set_Handle(QStringLiteral("FFFF0")); }},
        {"no owner", [](const TCopy &aCopy) { aCopy.Entity->Set_Owner(nullptr); }},
        {"deleted", [](const TCopy &aCopy) { aCopy.Entity->Delete(); }},
        {"a new drawing", [this](const TCopy &) { Host->NewDrawing(); }},
    };
    for (const auto &[what, change] : changes) {
        SCOPED_TRACE(what);
        const TCopy copy = copyNext();
        EXPECT_NE(copy.Entity->Get_Color(), 256);
        change(copy);
        EXPECT_FALSE(Host->EntityByHandle(copy.Handle));
        EXPECT_THROW(OleGet(copy.Element, QStringLiteral("ID")), EOleError);
        EXPECT_THROW(set(copy.Element, QStringLiteral("Color"), 5), EOleError);
    }
    // The entity under its new handle is found by that one.
    const TCopy copy = copyNext();
    copy.Entity->Set_Handle(QStringLiteral("FFFF1"));
    EXPECT_EQ(Host->EntityByHandle(QStringLiteral("ffff1")), copy.Entity);
    OleCall(file, QStringLiteral("Close"));
}

// Elements handed out one after the other, held or let go in between: each answers for its own.
TEST_F(CadHostUstnDesignFileScanTest, HeldCopiesKeepAnsweringForTheirOwnEntity)
{
    const TCopyRun run = OpenForCopies(4);
    const QVariant &file = run.File, &scan = run.Scan, &active = run.Active, &context = run.Context;
    auto copyNext = [&] {
        EXPECT_TRUE(OleCall(scan, QStringLiteral("MoveNext")).toBool());
        return OleCall(active, QStringLiteral("CopyElement"), {OleGet(scan, QStringLiteral("Current")), context});
    };
    auto id = [](const QVariant &aElement) { return OleGet(aElement, QStringLiteral("ID")).toLongLong(); };
    const qint64 firstId = id(copyNext()); // let go at once
    const QVariant second = copyNext();
    const QVariant third = copyNext();
    const QVariant fourth = copyNext();
    const std::vector<qint64> ids{firstId, id(second), id(third), id(fourth)};
    EXPECT_EQ(std::set<qint64>(ids.begin(), ids.end()).size(), ids.size());
    const std::shared_ptr<ICadModelEntities> modelSpace = Host->Drawing()->Get_ModelSpace();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ids[size_t(3 - i)], modelSpace->Item(modelSpace->Get_Count() - 1 - i)->Get_Handle().toLongLong(nullptr, 16));
    OleCall(file, QStringLiteral("Close"));
}

// Line styles handed out one after the other, held or let go in between: each keeps its name.
TEST_F(CadHostUstnDesignFileScanTest, HeldLineStylesKeepTheirName)
{
    UseColumn(THostColumn::UstnCom);
    Host->Drawing()->Get_Linetypes()->Add(QStringLiteral("DASHED"));
    const QVariant design = OleGet(OleVariant(Host->Application()), QStringLiteral("ActiveDesignFile"));
    auto find = [&](const QString &aName) { return OleCall(design, QStringLiteral("FindLineStyle"), {aName}); };
    auto name = [](const QVariant &aStyle) { return OleGet(aStyle, QStringLiteral("Name")).toString(); };
    const QVariant solid = find(QStringLiteral("0"));
    EXPECT_EQ(name(find(QStringLiteral("DASHED"))), QStringLiteral("DASHED")); // let go at once
    const QVariant dashed = find(QStringLiteral("DASHED"));
    EXPECT_EQ(name(solid), QStringLiteral("0"));
    EXPECT_EQ(name(dashed), QStringLiteral("DASHED"));
}

// The levels of scanned elements, held side by side, each answer for their own layer: its
// name, its display read and written, a layer gone.
TEST_F(CadHostUstnDesignFileScanTest, HeldLevelsAnswerForTheirOwnLayer)
{
    UseColumn(THostColumn::UstnCom);
    QByteArray text = "0\nSECTION\n2\nENTITIES\n";
    for (const char *layer : {"NORTH", "SOUTH"})
        text += QByteArray("0\nLINE\n8\n") + layer + "\n10\n0\n20\n0\n30\n0\n11\n1\n21\n1\n31\n0\n";
    text += "0\nENDSEC\n0\nEOF\n";
    const QString path = TempFolder + QStringLiteral("levels.dxf");
    QFile dxf(path);
    ASSERT_TRUE(dxf.open(QIODevice::WriteOnly | QIODevice::Truncate));
    dxf.write(text);
    dxf.close();
    for (const QString &name : {QStringLiteral("NORTH"), QStringLiteral("SOUTH")})
        Host->Drawing()->Get_Layers()->Add(name);
    const auto layer = [&](const QString &aName) {
        return std::dynamic_pointer_cast<ICadModelLayer>(Host->Drawing()->Get_Layers()->GetByName(aName));
    };
    layer(QStringLiteral("NORTH"))->Set_LayerOn(false);

    const QVariant app = OleVariant(Host->Application());
    const QVariant file = OleCall(app, QStringLiteral("OpenDesignFileForProgram"), {path, true});
    const QVariant criteria = OleCall(app, QStringLiteral("CreateObjectInMicroStation"), {QStringLiteral("MicroStationDGN.ElementScanCriteria")});
    const QVariant scan = OleCall(OleGet(file, QStringLiteral("DefaultModel")), QStringLiteral("Scan"), {criteria});
    QVariantList levels;
    while (OleCall(scan, QStringLiteral("MoveNext")).toBool())
        levels << OleGet(OleGet(scan, QStringLiteral("Current")), QStringLiteral("Level"));
    ASSERT_EQ(levels.size(), 2);
    const QVariant north = levels.at(0), south = levels.at(1);
    EXPECT_EQ(OleGet(north, QStringLiteral("Name")).toString(), QStringLiteral("NORTH"));
    EXPECT_EQ(OleGet(south, QStringLiteral("Name")).toString(), QStringLiteral("SOUTH"));
    EXPECT_FALSE(OleGet(north, QStringLiteral("IsDisplayed")).toBool());
    EXPECT_TRUE(OleGet(south, QStringLiteral("IsDisplayed")).toBool());
    OleObject(south)->SetProperty(QStringLiteral("IsDisplayed"), false);
    OleObject(north)->SetProperty(QStringLiteral("IsDisplayed"), true);
    EXPECT_TRUE(layer(QStringLiteral("NORTH"))->Get_LayerOn());
    EXPECT_FALSE(layer(QStringLiteral("SOUTH"))->Get_LayerOn());
    EXPECT_TRUE(Host->Trace().contains(QStringLiteral("Host: level \"SOUTH\" display off")));
    Host->Drawing()->Get_Layers()->DeleteObj(layer(QStringLiteral("SOUTH")));
    EXPECT_THROW(OleGet(south, QStringLiteral("IsDisplayed")), EOleError);
    EXPECT_TRUE(OleGet(north, QStringLiteral("IsDisplayed")).toBool());
    OleCall(file, QStringLiteral("Close"));
}

// The line styles of scanned elements, each held while the scan reads the next: every one keeps
// the name it had when it was read.
TEST_F(CadHostUstnDesignFileScanTest, HeldLineStylesOfElementsKeepTheirName)
{
    UseColumn(THostColumn::UstnCom);
    // Lines of their own styles, and one that takes its layer's.
    QByteArray text = "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLTYPE\n70\n3\n";
    for (const char *style : {"DASHED", "HIDDEN", "DOT"})
        text += QByteArray("0\nLTYPE\n2\n") + style + "\n70\n0\n3\n\n72\n65\n73\n0\n40\n0.0\n";
    text += "0\nENDTAB\n0\nTABLE\n2\nLAYER\n70\n1\n0\nLAYER\n2\nZIELEN\n70\n0\n62\n3\n6\nCONTINUOUS\n"
            "0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n";
    for (const char *style : {"DASHED", "HIDDEN", "BYLAYER", "DASHED", "DOT"})
        text += QByteArray("0\nLINE\n8\nZIELEN\n6\n") + style + "\n10\n0\n20\n0\n30\n0\n11\n1\n21\n1\n31\n0\n";
    text += "0\nENDSEC\n0\nEOF\n";
    const QString path = TempFolder + QStringLiteral("styles.dxf");
    QFile dxf(path);
    ASSERT_TRUE(dxf.open(QIODevice::WriteOnly | QIODevice::Truncate));
    dxf.write(text);
    dxf.close();
    const QVariant app = OleVariant(Host->Application());
    const QVariant file = OleCall(app, QStringLiteral("OpenDesignFileForProgram"), {path, true});
    const QVariant criteria = OleCall(app, QStringLiteral("CreateObjectInMicroStation"), {QStringLiteral("MicroStationDGN.ElementScanCriteria")});
    const QVariant scan = OleCall(OleGet(file, QStringLiteral("DefaultModel")), QStringLiteral("Scan"), {criteria});
    auto name = [](const QVariant &aStyle) { return OleGet(aStyle, QStringLiteral("Name")).toString(); };
    QVariantList held;
    QStringList names;
    while (OleCall(scan, QStringLiteral("MoveNext")).toBool()) {
        const QVariant element = OleGet(scan, QStringLiteral("Current"));
        EXPECT_EQ(name(OleGet(element, QStringLiteral("LineStyle"))), name(OleGet(element, QStringLiteral("LineStyle")))); // let go at once
        held << OleGet(element, QStringLiteral("LineStyle"));
        names << name(held.constLast());
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("DASHED"), QStringLiteral("HIDDEN"), QStringLiteral("CONTINUOUS"),
                                  QStringLiteral("DASHED"), QStringLiteral("DOT")}));
    for (qsizetype i = 0; i < held.size(); ++i)
        EXPECT_EQ(name(held.at(i)), names.at(i)) << i;
    OleCall(file, QStringLiteral("Close"));
}

// An object answers with the members it has at each call: a member replaced under its name, and
// objects made one after another in the place of one that went, with or without that member.
TEST_F(CadHostUstnDesignFileScanTest, ObjectsAnswerWithTheMembersTheyHaveAtEachCall)
{
    UseColumn(THostColumn::UstnCom);
    const QString member = QStringLiteral("Value");
    QVariantList none;
    auto object = std::make_shared<TCadHostObject>(Host->SelfCell(), QStringLiteral("Probe"));
    object->Method(member, [](QVariantList &) { return QVariant(1); });
    EXPECT_EQ(object->Invoke(member, none).toInt(), 1);
    object->Method(QStringLiteral("VALUE"), [](QVariantList &) { return QVariant(2); });
    // Enough members to move the list and index it.
    for (int i = 0; i < 40; ++i)
        object->Method(QStringLiteral("Other%1").arg(i), [](QVariantList &) { return QVariant(); });
    EXPECT_EQ(object->Invoke(member, none).toInt(), 2);
    object.reset();
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        auto next = std::make_shared<TCadHostObject>(Host->SelfCell(), QStringLiteral("Probe"));
        if (i % 2 == 0) {
            next->Method(member, [i](QVariantList &) { return QVariant(i + 10); });
            EXPECT_EQ(next->Invoke(member, none).toInt(), i + 10);
        } else {
            EXPECT_THROW(next->Invoke(member, none), EOleError);
        }
    }
}

namespace {
// A text of a class of its own, beside the model's.
class TDesignFileScanOwnText : public CmTextEntity
{
};
} // namespace

// Texts and block references are told apart from every other entity as a cast through the
// interfaces tells them, the model's own classes as well as classes derived from them.
TEST_F(CadHostUstnDesignFileScanTest, TextsAndBlockReferencesAreToldAsACastTellsThem)
{
    const std::vector<std::pair<const char *, std::shared_ptr<ICadModelEntity>>> entities = {
        {"text", std::make_shared<CmTextEntity>()},
        {"own text", std::make_shared<TDesignFileScanOwnText>()},
        {"block reference", std::make_shared<CmSymbolEntity>()},
        {"polyline", std::make_shared<CmPolylineEntity>()},
        {"polyarc", std::make_shared<TDesignFileScanOwnPolyarc>()},
        {"none", nullptr},
    };
    for (const auto &[what, entity] : entities) {
        SCOPED_TRACE(what);
        EXPECT_EQ(CadHostUstnTextOf(entity), std::dynamic_pointer_cast<ICadModelTextEntity>(entity));
        EXPECT_EQ(CadHostUstnSymbolOf(entity), std::dynamic_pointer_cast<ICadModelSymbolEntity>(entity));
    }
    EXPECT_TRUE(CadHostUstnTextOf(entities[1].second));
    EXPECT_TRUE(CadHostUstnSymbolOf(entities[2].second));
}
