// The height transformation: the two BASIC macros of MicroStation before version 10 as written
// by hand, the update file made from a dump, the automation way of AutoCAD-like programs and of
// MicroStation 10 on the CAD host, and the editor's way.
#include "CadHostTestSupport.h"
#include "CadLinkEditorTestSupport.h"
#include "Corvane.h"
#include "GeoTable.h"
#include "TransH.h"
#include "TrelvoService.h"

#include <gtest/gtest.h>

using namespace cadhosttest;

namespace {

// Gives the service a search radius of 1.0 and a point table. The table pointer is borrowed: the
// test that sets it keeps ownership, and it stays null in the tests that work from the height
// shift alone.
class TTransHTestCallback : public TTrelvoService::ITrelvoService
{
public:
    double GetMaxPointDistance() override { return 1.0; }
    TAbstractGeoTable *GetPointTable() override { return Table; }
    TAbstractGeoTable *Table = nullptr;
};

// TransHOptions() hands out one set of options shared by the whole process. The guard copies it on
// construction and writes it back on destruction, so a test that leaves early through a fatal
// assertion still restores it.
struct TransHOptionsGuard {
    TTransHOptions Saved = TransHOptions();
    ~TransHOptionsGuard() { TransHOptions() = Saved; }
};

} // namespace

TEST(TransHMacros, DumpMacroAsWritten)
{
    // The list is compared whole, so line order, spacing and letter case count. The path holds a
    // blank and must stay within its quotes. For a text element the macro prints three lines: file
    // position, origin, text. TransHUpdateLines reads its dump in the same triples.
    const QStringList expected{
        "Option Base 1",
        "Sub main",
        "Dim element as New MbeElement",
        "Dim elemSet as New MbeElementSet",
        "Dim setMember as MbeSetMember",
        "Dim elemText as String",
        "Dim filePos as Long",
        "dim point as MbePoint",
        "If elemSet.fromSelectionSet (1) <> MBE_Success Then",
        "If elemSet.fromFence () <> MBE_Success Then",
        "MbeWritePrompt \"Nie zaznaczono żadnych elementów i nie zdefiniowano ogrodzenia\"",
        "Else",
        "MbeWriteStatus \"Czytanie zawartości ogrodzenia...\"",
        "End If",
        "Else",
        "MbeWriteStatus \"Czytanie zaznaczonych elementów...\"",
        "End If",
        "Open \"/tmp/dump 1.txt\" For Output As #1",
        "status = elemSet.getFirst (setMember)",
        "Do While status = MBE_Success",
        "filePos = element.fromFile (setMember.filePos, setMember.fileNum)",
        "If (element.isFromActiveModel)and(element.type=MBE_Text) Then",
        "If element.getOrigin (point) = MBE_Success Then",
        "status=element.getString(elemText)",
        "print #1, Trim$(Str$(element.filePos))",
        "Print #1, Str$(point.x);\" \";Str$(point.y);\" \";Str$(point.z)",
        "Print #1, elemText",
        "End If",
        "End If",
        "status = elemSet.getNext (setMember)",
        "Loop",
        "Close #1",
        "MbeWriteStatus \"Analizowanie\"",
        "MbeWritePrompt \"Aktualizacja rzędnych\"",
        "End Sub",
    };
    EXPECT_EQ(TransHDumpMacro(QStringLiteral("/tmp/dump 1.txt"), TransHMacroTexts()), expected);
}

TEST(TransHMacros, UpdateMacroAsWrittenWithAndWithoutHeights)
{
    // The loop ends at the end of the file or at the position -1, the mark TransHUpdateLines puts
    // last. Per record the macro reads a position and then a text, so the update lines must keep
    // that order.
    const QStringList flat{
        "Option Base 1",
        "Sub main",
        "Dim element as New MbeElement",
        "Dim filePos as Long",
        "Dim fp as Long",
        "Dim elemText as String",
        "on error resume next",
        "MbeSendCommand \"mark\"",
        "MbeWriteStatus \" Aktualizacja rzędnych...\"",
        "Open \"/tmp/upd.txt\" For Input As #1",
        "Do While Not Eof(1)",
        "Input #1,filepos",
        "If filepos=-1 Then",
        "Exit Do",
        "End If",
        "fp=element.fromFile(filepos)",
        "Input #1,elemText",
        "status=element.SetString(elemText)",
        "status=element.rewrite()",
        "Loop",
        "Close #1",
        "MbeWriteStatus \"Zakończono\"",
        "MbeWritePrompt \"\"",
        "MbeStartDefaultCommand",
        "End Sub",
    };
    EXPECT_EQ(TransHUpdateMacro(QStringLiteral("/tmp/upd.txt"), false, TransHMacroTexts()), flat);

    // The variant with heights is derived from the flat macro, so the two lists can differ only in
    // the lines inserted here.
    QStringList withHeights = flat;
    withHeights.insert(6, QStringLiteral("pt.y=0"));
    // Inserting repeatedly at index 6 reverses the order of the calls: the result reads Dim pt,
    // Dim z, pt.x=0, pt.y=0, just ahead of "on error resume next".
    withHeights.insert(6, QStringLiteral("pt.x=0"));
    withHeights.insert(6, QStringLiteral("Dim z as Double"));
    withHeights.insert(6, QStringLiteral("Dim pt as MbePoint"));
    // The index has to be looked up after the four insertions above, which moved the rewrite line
    // from 18 to 22. The next three insertions also land in reverse: read z, set pt.z, move, and
    // then rewrite. The height is therefore read after the text of its record.
    const qsizetype rewrite = withHeights.indexOf(QStringLiteral("status=element.rewrite()"));
    withHeights.insert(rewrite, QStringLiteral("status=element.Move(pt)"));
    withHeights.insert(rewrite, QStringLiteral("pt.z=z"));
    withHeights.insert(rewrite, QStringLiteral("Input #1,z"));
    EXPECT_EQ(TransHUpdateMacro(QStringLiteral("/tmp/upd.txt"), true, TransHMacroTexts()), withHeights);
}

TEST(TransHMacros, TextsThatCannotBeBasicLiteralsStopTheMacro)
{
    TTransHMacroTexts texts = TransHMacroTexts();
    // A Basic string literal cannot run over a line end. Both builders answer such a text with an
    // empty list instead of a partial macro, so callers have to check for emptiness.
    texts.Title = QStringLiteral("two\nlines");
    EXPECT_TRUE(TransHDumpMacro(QStringLiteral("/tmp/d.txt"), texts).isEmpty());
    EXPECT_TRUE(TransHUpdateMacro(QStringLiteral("/tmp/u.txt"), false, texts).isEmpty());
    // A quote in a text is doubled, so the literal stays one.
    texts = TransHMacroTexts();
    texts.Analyzing = QStringLiteral("say \"hi\"");
    EXPECT_TRUE(TransHDumpMacro(QStringLiteral("/tmp/d.txt"), texts).contains(QStringLiteral("MbeWriteStatus \"say \"\"hi\"\"\"")));
}

TEST(TransHMacros, UpdateLinesFromADump)
{
    const TransHOptionsGuard guard;
    TTrelvoService service(std::make_shared<TTransHTestCallback>());
    // Starts from default options, because the shared object may still hold what an earlier test
    // set. With DH at 0.25, "101,50" becomes "101,75" and "99.99" becomes "100.24".
    TransHOptions() = TTransHOptions();
    TransHOptions().DH = 0.25;
    // Position, origin as Str$ writes it (x = easting, y = northing), text.
    const QStringList dump{
        "1200",  " 7000.5  5000.25  101.5", "101,50", // a comma label keeps its comma
        "1400",  " 7001  5001  0",          "ABC",    // no number
        "1600",  " 7002  5002  0",          "17",     // no decimals
        "bad",   " 1  2  3",                "1.5",    // no file position
        "1800",  " 7003  5003  99.99",      "99.99",
    };
    // Texts come out in quotes because Basic's Input # splits unquoted fields at commas, which
    // would cut "101,75" in two. Records without a usable height or position are left out
    // entirely, and -1 closes the list.
    EXPECT_EQ(TransHUpdateLines(service, dump, false),
              (QStringList{"1200", "\"101,75\"", "1800", "\"100.24\"", "-1"}));
    // With heights a third line follows the text: the displacement with four decimals, not the new
    // height. The update macro passes it to Move as pt.z with x and y at zero, so an absolute
    // height here would lift the element far too much.
    EXPECT_EQ(TransHUpdateLines(service, dump, true),
              (QStringList{"1200", "\"101,75\"", "0.2500", "1800", "\"100.24\"", "0.2500", "-1"}));
    // A dump cut short drops its incomplete last triple.
    EXPECT_EQ(TransHUpdateLines(service, dump.mid(0, 5), false), (QStringList{"1200", "\"101,75\"", "-1"}));
}

// ---------------------------------------------------------------------------------------------
// The automation ways on the CAD host

namespace {

// Runs the transformation against the scripted CAD host. The service lives as long as one test,
// since a second instance cannot be made while one exists.
class TransHHostTest : public CadHostTest
{
protected:
    void SetUp() override
    {
        CadHostTest::SetUp();
        Service = std::make_unique<TTrelvoService>(std::make_shared<TTransHTestCallback>());
        TransHOptions() = TTransHOptions();
    }
    void TearDown() override
    {
        // The service goes before the base class takes the host down, the reverse of the order in
        // SetUp.
        Service.reset();
        CadHostTest::TearDown();
    }
    // The handle is needed because the tests describe the selection as a list of handles; a label
    // without one could not be picked.
    std::shared_ptr<ICadModelTextEntity> AddLabel(const QString &aText, double aX, double aY, double aZ)
    {
        const auto text = Host->Drawing()->Get_ModelSpace()->AddText(aText, TCadPoint3D{aX, aY, aZ}, 2.0);
        text->Set_Handle(Host->NewEntityHandle());
        return text;
    }
    // Being a member, the guard saves the options before SetUp resets them and restores them after
    // TearDown has run.
    const TransHOptionsGuard Guard;
    std::unique_ptr<TTrelvoService> Service;
};

} // namespace

TEST_F(TransHHostTest, AutoCadFamilyChangesTheSelectedNumericTextsAndTheirHeights)
{
    for (THostColumn column : {THostColumn::Acad, THostColumn::Icad}) {
        SCOPED_TRACE(HostColumnName(column));
        UseColumn(column);
        // The label's number and its Z agree, so after a shift of 0.5 both must read 101.75. The
        // next label, "7,5", has to become "8,0": the comma and the single decimal are kept even
        // when the decimal is zero.
        const auto label = AddLabel(QStringLiteral("101.25"), 10, 20, 101.25);
        const auto comma = AddLabel(QStringLiteral("7,5"), 30, 20, 0);
        const auto word = AddLabel(QStringLiteral("ulica"), 40, 20, 0);
        const auto untouched = AddLabel(QStringLiteral("55.55"), 50, 20, 55.55); // not selected
        Host->SetPickFirstSelection({label->Get_Handle(), comma->Get_Handle(), word->Get_Handle()});
        TransHOptions().DH = 0.5;
        TransHOptions().Update3D = true;
        EXPECT_EQ(RunHeightTransformation(*Service), -1); // this way counts nothing
        EXPECT_EQ(label->Get_TextString(), QStringLiteral("101.75"));
        EXPECT_NEAR(label->Get_InsertionPoint().Z, 101.75, 1e-9);
        EXPECT_EQ(comma->Get_TextString(), QStringLiteral("8,0"));
        EXPECT_EQ(word->Get_TextString(), QStringLiteral("ulica"));
        EXPECT_EQ(untouched->Get_TextString(), QStringLiteral("55.55"));
        EXPECT_EQ(label->Get_InsertionPoint().X, 10);
    }
}

TEST_F(TransHHostTest, MicroStationAutomationCountsAndClears3DOnA2DModel)
{
    UseColumn(THostColumn::UstnCom);
    // The version decides between the ways for MicroStation: before 10 the Basic macros are used,
    // from 10 on the automation interface tested here.
    CadProductVersion = 10.0f;
    Host->UstnState().Is3D = false;
    const auto label = AddLabel(QStringLiteral("12.30"), 10, 20, 0);
    const auto other = AddLabel(QStringLiteral("12.30"), 40, 20, 0);
    Host->SetPickFirstSelection({label->Get_Handle()});
    TransHOptions().DH = -0.3;
    // Asking for 3D on a 2D model is deliberate. The run must switch the option off in the shared
    // options and leave Z at 0, while the text still changes from 12.30 to 12.00.
    TransHOptions().Update3D = true;
    RunHeightTransformation(*Service);
    EXPECT_EQ(label->Get_TextString(), QStringLiteral("12.00"));
    EXPECT_EQ(other->Get_TextString(), QStringLiteral("12.30"));
    EXPECT_FALSE(TransHOptions().Update3D);
    EXPECT_EQ(label->Get_InsertionPoint().Z, 0);
    // The count is read from the message in the host's trace. It must be 1 although two labels
    // carry the same text, because just one of them is selected.
    EXPECT_TRUE(Host->Trace().join(QLatin1Char('\n')).contains(QStringLiteral("Przetworzono 1 elementów.")))
        << qPrintable(Host->Trace().join(QLatin1Char('\n')));
}

// ---------------------------------------------------------------------------------------------
// The editor

namespace {

// Stands in for the editor and notes how many entities arrive with a change request. The callback
// has to be run here, since it carries out the edits; without it the labels would keep their old
// texts.
class TTransHRecordingEditor : public cadlinktest::TRecordingEditor
{
public:
    bool ChangeEditorEntities(const std::vector<std::shared_ptr<ICadModelEntity>> &aEntities,
                              const std::function<void()> &aChange) override
    {
        Steps.push_back(aEntities.size());
        aChange();
        return true;
    }
    std::vector<size_t> Steps;
};

} // namespace

TEST_F(TransHHostTest, EditorUpdatesItsSelectedLabelsFromThePointTableInOneStep)
{
    InitCorvaneUnit();
    auto editor = std::make_shared<TTransHRecordingEditor>();
    SetCadLinkEditor(editor);
    CadPlatform = cadRvxCad;
    TGeoTable table;
    table.SetGeoTableType(gttMemory);
    table.SetActive(true);
    // The table stores northing first, the drawing easting first, so this point lies at X 100, Y
    // 200 in model space. Mixing up the two orders would leave the labels below without a point in
    // reach.
    table.AddPoint(QStringLiteral("7"), QString(), 200.0, 100.0, 88.456); // northing, easting
    auto callback = std::make_shared<TTransHTestCallback>();
    callback->Table = &table;
    // The old service must be released before the new one is built. Assigning directly would run
    // the new constructor while the old instance still exists, and that raises an assertion
    // failure.
    Service.reset();
    Service = std::make_unique<TTrelvoService>(callback);

    const auto space = editor->App->Document->Get_ModelSpace();
    // Offsets of 0.3 and 0.2 give a distance of about 0.36, inside the radius of 1.0. The second
    // label is 3 away, and the third sits exactly on the point but is not selected, so each of
    // those two is ruled out for a single reason.
    const auto near = space->AddText(QStringLiteral("88.00"), TCadPoint3D{100.3, 200.2, 88}, 1.0);
    const auto far = space->AddText(QStringLiteral("88.00"), TCadPoint3D{103, 200, 88}, 1.0);
    const auto unselected = space->AddText(QStringLiteral("88.00"), TCadPoint3D{100, 200, 88}, 1.0);
    near->Set_Selected(true);
    far->Set_Selected(true);
    TransHOptions().UpdateFromTable = true;
    TransHOptions().Update3D = true;
    EXPECT_EQ(RunHeightTransformation(*Service), 1);
    // The text is rounded to the label's own two decimals, 88.456 to "88.46", while Z takes the
    // unrounded height from the table.
    EXPECT_EQ(near->Get_TextString(), QStringLiteral("88.46"));
    EXPECT_NEAR(near->Get_InsertionPoint().Z, 88.456, 1e-9);
    EXPECT_EQ(far->Get_TextString(), QStringLiteral("88.00"));
    EXPECT_EQ(unselected->Get_TextString(), QStringLiteral("88.00"));
    // The step is opened with both selected labels, before it is known which of them has a point
    // nearby. Hence 2 here, although the run reports 1 changed label.
    EXPECT_EQ(editor->Steps, (std::vector<size_t>{2}));
    SetCadLinkEditor(nullptr);
}

TEST_F(TransHHostTest, BlockReferenceIsHandledThroughItsNumericAttributesOnly)
{
    for (THostColumn column : {THostColumn::Acad, THostColumn::Icad}) {
        SCOPED_TRACE(HostColumnName(column));
        UseColumn(column);
        const std::shared_ptr<ICadModelDocument> drawing = Host->Drawing();
        const auto block = std::dynamic_pointer_cast<ICadModelBlock>(drawing->Get_Blocks()->Add(QStringLiteral("PKT")));
        block->AddCircle(TCadPoint3D{0, 0, 0}, 0.5);
        const auto symbol = drawing->Get_ModelSpace()->InsertBlock(TCadPoint3D{5, 5, 0}, QStringLiteral("PKT"), 1, 1, 1, 0);
        symbol->Set_Handle(Host->NewEntityHandle());
        // The attributes are what the transformation has to reach through the selected reference;
        // their own handles are not in the selection. "45.10" becomes "46.10", while "P12"
        // contains digits but is no height and stays.
        const auto height = symbol->GetAttributes()->AddText(QStringLiteral("45.10"), TCadPoint3D{6, 5, 0}, 1.0);
        height->Set_Handle(Host->NewEntityHandle());
        const auto number = symbol->GetAttributes()->AddText(QStringLiteral("P12"), TCadPoint3D{6, 3.5, 0}, 1.0);
        number->Set_Handle(Host->NewEntityHandle());
        Host->SetPickFirstSelection({symbol->Get_Handle()});
        TransHOptions().DH = 1;
        RunHeightTransformation(*Service);
        EXPECT_EQ(height->Get_TextString(), QStringLiteral("46.10"));
        EXPECT_EQ(number->Get_TextString(), QStringLiteral("P12"));
        EXPECT_EQ(symbol->Get_InsertionPoint().X, 5);
    }
}
