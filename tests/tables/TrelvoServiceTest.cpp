// The drawing services: one instance at a time, the per-label height computation under the
// transformation's options, flattening on the CAD host's platforms and on the editor, and the
// map-cutting LISP program with its translated texts (read back by an independent LISP reader).
#include "CadCommandText.h"
#include "CadHostLisp.h"
#include "CadHostTestSupport.h"
#include "CadLinkEditorTestSupport.h"
#include "Corvane.h"
#include "GeoTable.h"
#include "SysErrors.h"
#include "TransH.h"
#include "TrelvoService.h"

#include <gtest/gtest.h>

using namespace cadhosttest;

namespace {

// Same radius as the height tests use, 1.0. The null table it starts with is a case of its own:
// CoordFilesEnabled has to answer false for it.
class TTrelvoTestCallback : public TTrelvoService::ITrelvoService
{
public:
    double GetMaxPointDistance() override { return 1.0; }
    TAbstractGeoTable *GetPointTable() override { return Table; }
    TAbstractGeoTable *Table = nullptr;
};

// Points in the surveying order: x = northing, y = easting.
std::unique_ptr<TGeoTable> TrelvoPointTable()
{
    // The table is kept in memory and made active before points are added. Point 2, at height 410,
    // serves the cases around the largest accepted difference.
    auto table = std::make_unique<TGeoTable>();
    table->SetGeoTableType(gttMemory);
    table->SetActive(true);
    table->AddPoint(QStringLiteral("1"), QString(), 5000.0, 7000.0, 250.123);
    table->AddPoint(QStringLiteral("2"), QString(), 5100.0, 7100.0, 410.0);
    table->AddPoint(QStringLiteral("3"), QString(), 5200.0, 7200.0, 1e20); // no height
    return table;
}

// Puts the shared options back when the test ends, whichever way it ends, since TranslateSingleH
// reads them from there and not from its arguments.
struct TrelvoOptionsGuard {
    TTransHOptions Saved = TransHOptions();
    ~TrelvoOptionsGuard() { TransHOptions() = Saved; }
};

} // namespace

TEST(TrelvoService, OneInstanceAtATimeAndAFreshOneAfterIt)
{
    auto callback = std::make_shared<TTrelvoTestCallback>();
    {
        // The inner scope ends the first service's life, so the check after it shows that the
        // destructor clears Instance().
        TTrelvoService first(callback);
        EXPECT_EQ(TTrelvoService::Instance(), &first);
        try {
            TTrelvoService second(callback);
            FAIL() << "a second instance was made";
        } catch (const EAssertionFailed &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Assertion failure"));
        }
        // The failed construction must not disturb the registration: Instance() still has to point
        // to the first service, not to null or to the object that was abandoned.
        EXPECT_EQ(TTrelvoService::Instance(), &first);
    }
    EXPECT_EQ(TTrelvoService::Instance(), nullptr);
    // The pointer is dropped on purpose. The object registers itself in its constructor, and
    // FreeInstance below is what deletes it and clears the registration.
    new TTrelvoService(callback);
    EXPECT_NE(TTrelvoService::Instance(), nullptr);
    TTrelvoService::FreeInstance();
    EXPECT_EQ(TTrelvoService::Instance(), nullptr);
}

TEST(TrelvoService, CoordFilesEnabledOnlyWithAPointInTheTable)
{
    auto callback = std::make_shared<TTrelvoTestCallback>();
    TTrelvoService service(callback);
    EXPECT_FALSE(service.CoordFilesEnabled());
    // An active table without points counts the same as no table. The callback is asked again at
    // each call, so swapping its table changes the answer without a new service.
    TGeoTable empty;
    empty.SetGeoTableType(gttMemory);
    empty.SetActive(true);
    callback->Table = &empty;
    EXPECT_FALSE(service.CoordFilesEnabled());
    const auto table = TrelvoPointTable();
    callback->Table = table.get();
    EXPECT_TRUE(service.CoordFilesEnabled());
}

TEST(TrelvoService, TranslateSingleHTable)
{
    const TrelvoOptionsGuard guard;
    auto callback = std::make_shared<TTrelvoTestCallback>();
    const auto table = TrelvoPointTable();
    callback->Table = table.get();
    TTrelvoService service(callback);

    // One row per rule. X and Y follow the table's order, northing first. Z is compared only in
    // rows where Ok is true; the zero in the other rows is a filler.
    struct Case {
        const char *Name;
        TTransHOptions Options;
        double X, Y;
        const char *Label;
        bool Ok;
        const char *NewLabel;
        double Z;
    };
    TTransHOptions shift;
    shift.DH = 0.1;
    TTransHOptions shiftFixed = shift;
    shiftFixed.FixedPrecision = true;
    shiftFixed.Precision = 2;
    // The range is tested against the old height, not the shifted one: 99.99 is refused although
    // 99.99 + 0.1 = 100.09 would lie between 100 and 200.
    TTransHOptions ranged = shift;
    ranged.HRange = true;
    ranged.HMin = 100;
    ranged.HMax = 200;
    TTransHOptions update;
    update.UpdateFromTable = true;
    TTransHOptions updateFixed = update;
    updateFixed.FixedPrecision = true;
    updateFixed.Precision = 1;
    // Offsets 0.6 and 0.5 give a distance of 0.78, in reach; 1.0 and 1.0 give 1.41, out of reach,
    // so the radius is a true distance and not a limit per axis. The table's height is taken only
    // if it differs from the label by less than 100: 410 - 310.00 is refused, 410 - 310.01 = 99.99
    // passes. With a fixed precision of 2, 123.4567 + 0.1 prints as "123.56" while Z stays
    // 123.5567.
    const Case cases[] = {
        {"shift keeps the comma", shift, 0, 0, "123,45", true, "123,55", 123.55},
        {"shift keeps the decimals", shift, 0, 0, "99.5", true, "99.6", 99.6},
        {"no decimals is no height", shift, 0, 0, "123", false, "123", 0},
        {"four decimals need a fixed precision", shift, 0, 0, "123.4567", false, "123.4567", 0},
        {"four decimals with a fixed precision", shiftFixed, 0, 0, "123.4567", true, "123.56", 123.5567},
        {"a negative shift below zero", shift, 0, 0, "-0.25", true, "-0.15", -0.15},
        {"inside the range", ranged, 0, 0, "150.00", true, "150.10", 150.1},
        {"below the range", ranged, 0, 0, "99.99", false, "99.99", 0},
        {"above the range", ranged, 0, 0, "200.01", false, "200.01", 0},
        {"the nearest point within 1 m", update, 5000.6, 7000.5, "249.50", true, "250.12", 250.123},
        {"the point's height at a fixed precision", updateFixed, 5000.2, 7000.2, "249,500", true, "250,1", 250.123},
        {"no point within 1 m", update, 5001.0, 7001.0, "249.50", false, "249.50", 0},
        {"a difference of 100 or more", update, 5100.0, 7100.0, "310.00", false, "310.00", 0},
        {"just below 100 apart", update, 5100.0, 7100.0, "310.01", true, "410.00", 410.0},
        {"a point without height is passed over", update, 5200.0, 7200.0, "12.5", false, "12.5", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TransHOptions() = c.Options;
        QString label = QString::fromUtf8(c.Label);
        double z = 0;
        EXPECT_EQ(service.TranslateSingleH(c.X, c.Y, 0, label, z), c.Ok);
        // Checked for refused rows too: a label that is not a height, or that is out of range,
        // must come back exactly as it went in.
        EXPECT_EQ(label, QString::fromUtf8(c.NewLabel));
        if (c.Ok) {
            EXPECT_NEAR(z, c.Z, 1e-9);
        }
    }
}

TEST(TrelvoService, FlattenCommandsAreExact)
{
    EXPECT_EQ(TrelvoUstnFlattenKeyin(),
              QStringLiteral("view on 1;vi=top;selv 1;az=0;selv 1;xs=1;ys=1;zs=0.0000001;choose all;scale;xy=0,0,0;choose "
                             "none;as=1;null"));
    // The moves rely on floating point: a double keeps about 16 digits, so 5 + 1E99 is just 1E99,
    // and moving back by 1E99 leaves 0. The second pair does the same starting downwards. X and Y
    // get a displacement of 0 and are kept.
    EXPECT_EQ(TrelvoAcadFlattenCommand(),
              QStringLiteral("(command \"_.MOVE\" \"_ALL\" \"\" \"_D\" '(0 0 1E99) \"_.MOVE\" \"_ALL\" \"\" \"_D\" '(0 0 -1E99) "
                             "\"_.MOVE\" \"_ALL\" \"\" \"_D\" '(0 0 -1E99) \"_.MOVE\" \"_ALL\" \"\" \"_D\" '(0 0 1E99) )\r"));
    // The LISP expression reads as one call of command with four moves.
    const TLispReadResult read = ReadLispForms(TrelvoAcadFlattenCommand());
    // Fatal checks, because the lines after them index the first form.
    ASSERT_TRUE(read.Ok()) << qPrintable(read.Error);
    ASSERT_EQ(read.Forms.size(), 1u);
    EXPECT_EQ(read.Forms[0].Head(), QStringLiteral("COMMAND"));
    // One item for the function name, then five for each of the four moves: the command, the
    // selection, the empty string that ends it, the option and the quoted displacement. That makes
    // 21.
    EXPECT_EQ(read.Forms[0].Items.size(), 1u + 4 * 5);
}

// ---------------------------------------------------------------------------------------------
// The map-cutting program

TEST(TrelvoCookieCutter, ProgramReadsAndCarriesEveryTextAsAString)
{
    QStringList messages = CookieCutterMessages();
    // The messages are addressed by position, here and in the template's numbered tokens, so the
    // count is settled before an index is used.
    ASSERT_EQ(messages.size(), 13);
    EXPECT_EQ(messages[5], QStringLiteral("Nieprawidłowe wskazanie."));
    // A translation with a quote, a backslash, a closing parenthesis and a token of the template
    // stays one string: it can change nothing of the program.
    messages[4] = QStringLiteral("Pick \"the\" edge) (princ \\ @5@");
    // The default answer is cut from this message, so the program must also contain the string "N"
    // by itself, which is looked for further down.
    messages[3] = QStringLiteral("Nein");
    const QString program = CookieCutterLispProgram(messages);
    ASSERT_FALSE(program.isEmpty());
    const TLispReadResult read = ReadLispForms(program);
    ASSERT_TRUE(read.Ok()) << qPrintable(read.Error) << " at " << read.ErrorAt;
    const TLispValue *command = nullptr;
    // Finds the definition by its parsed shape, not by searching the text, so a message that
    // happened to contain the name could not match. The C: prefix is what makes AutoLISP offer a
    // function as a command.
    for (const TLispValue &form : read.Forms)
        if (form.Head() == QLatin1String("DEFUN") && form.Items.size() > 1 && form.Items[1].IsSymbol("C:COOKIECUTTER2"))
            command = &form;
    ASSERT_NE(command, nullptr);
    EXPECT_TRUE(command->Calls(QStringLiteral("VLA-STARTUNDOMARK")));
    EXPECT_TRUE(command->Calls(QStringLiteral("CC2:RESTORE")));

    // Every string of the program, as the reader un-escaped it.
    QStringList strings;
    // Walks nested lists depth first. It is a std::function and not a plain lambda because it has
    // to call itself by name.
    const std::function<void(const TLispValue &)> collect = [&](const TLispValue &v) {
        if (v.IsString())
            strings << v.Text;
        for (const TLispValue &item : v.Items)
            collect(item);
    };
    for (const TLispValue &form : read.Forms)
        collect(form);
    for (int i = 0; i < messages.size(); ++i)
        EXPECT_TRUE(strings.contains(messages[i])) << i << ": " << qPrintable(messages[i]);
    EXPECT_TRUE(strings.contains(QStringLiteral("N"))); // the default answer: msgNo's first letter
    EXPECT_FALSE(program.contains(QStringLiteral("@NOKEY@")));
    // Counting one proves two things: the template's own @5@ was replaced, and the text of message
    // 4 was not scanned again after insertion. A chain of simple replacements would have put
    // message 5 inside message 4.
    EXPECT_EQ(program.count(QStringLiteral("@5@")), 1); // only inside the translated string
}

TEST(TrelvoCookieCutter, TextThatCannotBeALispStringStopsTheProgram)
{
    QStringList messages = CookieCutterMessages();
    // A NUL character has no place in a LISP string. The builder gives back an empty program and
    // not one with a shortened text.
    messages[7] = QStringLiteral("bad") + QChar(0) + QStringLiteral("text");
    EXPECT_TRUE(CookieCutterLispProgram(messages).isEmpty());
    EXPECT_TRUE(CookieCutterLispProgram(messages.mid(1)).isEmpty());
}

// ---------------------------------------------------------------------------------------------
// On the CAD host

namespace {

class TrelvoHostTest : public CadHostTest
{
protected:
    void SetUp() override
    {
        CadHostTest::SetUp();
        // The callback keeps its null table: flattening and cutting the map are run here without a
        // point table.
        Service = std::make_unique<TTrelvoService>(std::make_shared<TTrelvoTestCallback>());
    }
    void TearDown() override
    {
        Service.reset();
        CadHostTest::TearDown();
    }
    // Looks for a part of a line, since the host's trace wraps what was sent in its own wording.
    bool TraceHas(const QString &aPart) const
    {
        for (const QString &line : Host->Trace())
            if (line.contains(aPart))
                return true;
        return false;
    }
    std::unique_ptr<TTrelvoService> Service;
};

} // namespace

TEST_F(TrelvoHostTest, FlattenSendsTheMovesOnTheAutoCadFamilyAndTheKeyinOnMicroStation)
{
    for (THostColumn column : {THostColumn::Acad, THostColumn::Icad}) {
        SCOPED_TRACE(HostColumnName(column));
        UseColumn(column);
        Service->SplaszczRysunek();
        EXPECT_TRUE(TraceHas(QStringLiteral("_.MOVE"))) << qPrintable(Host->Trace().join(QLatin1Char('\n')));
        EXPECT_TRUE(TraceHas(QStringLiteral("Zakończono")));
    }
    UseColumn(THostColumn::UstnCom);
    // The scaling key-in goes out only for a 3D design, so the flag has to be set before the call.
    Host->UstnState().Is3D = true;
    Service->SplaszczRysunek();
    EXPECT_TRUE(TraceHas(QStringLiteral("zs=0.0000001"))) << qPrintable(Host->Trace().join(QLatin1Char('\n')));

    // A 2D design is refused with the message, and nothing is scaled.
    UseColumn(THostColumn::UstnCom);
    Host->UstnState().Is3D = false;
    Service->SplaszczRysunek();
    // The 3D run above did send this key-in, so the check depends on UseColumn having started a
    // fresh trace for the second MicroStation run.
    EXPECT_FALSE(TraceHas(QStringLiteral("zs=0.0000001")));
    EXPECT_TRUE(TraceHas(QStringLiteral("Narzędzie to nie ma zastosowania dla pliku 2D")))
        << qPrintable(Host->Trace().join(QLatin1Char('\n')));
}

TEST_F(TrelvoHostTest, CropMapLoadsTheProgramAndStartsIt)
{
    UseColumn(THostColumn::Acad);
    Service->CropMap();
    const QString trace = Host->Trace().join(QLatin1Char('\n'));
    // The command's name in the trace shows that the program reached the host. The check for
    // MicroStation below looks for the same name and must not find it.
    EXPECT_TRUE(trace.contains(QStringLiteral("CookieCutter2"))) << qPrintable(trace);
    // MicroStation has no LISP: nothing goes out.
    UseColumn(THostColumn::UstnCom);
    Service->CropMap();
    EXPECT_FALSE(Host->Trace().join(QLatin1Char('\n')).contains(QStringLiteral("CookieCutter2")));
}

// ---------------------------------------------------------------------------------------------
// On the editor

namespace {

// The editor provider recording the changes asked for as undo steps.
class TTrelvoRecordingEditor : public cadlinktest::TRecordingEditor
{
public:
    // The size is noted before the change runs, and the change is run in place, so one call stands
    // for one undo step whatever it alters.
    bool ChangeEditorEntities(const std::vector<std::shared_ptr<ICadModelEntity>> &aEntities,
                              const std::function<void()> &aChange) override
    {
        ChangeSteps.push_back(aEntities.size());
        aChange();
        return true;
    }
    // Removes the entities from the test document's model space itself, so that afterwards the
    // drawing really lacks them, and notes how many went in one call.
    bool DeleteEditorEntities(const std::vector<std::shared_ptr<ICadModelEntity>> &aEntities) override
    {
        const auto space = App->Document->Get_ModelSpace();
        for (const auto &entity : aEntities)
            space->DeleteObj(entity);
        Deleted.push_back(aEntities.size());
        return true;
    }
    std::vector<size_t> ChangeSteps;
    std::vector<size_t> Deleted;
};

} // namespace

TEST_F(TrelvoHostTest, FlattenOnTheEditorSetsEveryZToZeroInOneStep)
{
    InitCorvaneUnit();
    auto editor = std::make_shared<TTrelvoRecordingEditor>();
    // The editor needs an application with a document before it is registered, because the service
    // and the test both work on that document's model space.
    editor->App = cadlinktest::TTestEditorApplication::Create();
    SetCadLinkEditor(editor);
    CadPlatform = cadRvxCad;
    const auto space = editor->App->Document->Get_ModelSpace();
    // The two vertices have different heights, 5 and 7. Shifting the line as a whole could bring
    // only one of them to 0, so this shows that vertices are set one by one.
    const auto line = space->AddPolyline({TCadPoint3D{0, 0, 5}, TCadPoint3D{10, 0, 7}});
    const auto text = space->AddText(QStringLiteral("12.5"), TCadPoint3D{1, 2, 12.5}, 1.0);
    const auto circle = space->AddCircle(TCadPoint3D{3, 3, 4}, 2.0);
    Service->SplaszczRysunek();
    EXPECT_EQ(line->Get_Vertex(0).Z, 0);
    EXPECT_EQ(line->Get_Vertex(1).Z, 0);
    EXPECT_EQ(line->Get_Vertex(1).X, 10);
    EXPECT_EQ(text->Get_InsertionPoint().Z, 0);
    EXPECT_EQ(text->Get_InsertionPoint().Y, 2);
    EXPECT_EQ(circle->Get_InsertionPoint().Z, 0);
    // One step for three entities is the point of the test: a single undo must bring the whole
    // drawing back. The size check is fatal because the next line indexes the list.
    ASSERT_EQ(editor->ChangeSteps.size(), 1u);
    EXPECT_EQ(editor->ChangeSteps[0], 3u);
    // The editor is registered globally, so it is taken out again before the next test.
    SetCadLinkEditor(nullptr);
}
