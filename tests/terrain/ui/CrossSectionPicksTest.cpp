// Picks, zooms and heights of the section window against scripted drawings: plan picks into the
// table, rows found by a pick, the section drawing's transform inverted by vertical picks (normal
// and real scale, a reference elevation changed on the way), heights from the point table, rows
// inserted by picks, the chained search, interpolation, the height service on the local server,
// the plan location of chosen files, and each command's item in the window.
#include "CrossSectionEditors.h"
#include "CrossSectionFrm.h"
#include "CrossSectionMultiple.h"
#include "CrossSectionPicks.h"

#include "AppShellServices.h"
#include "CadLinkTestSupport.h"
#include "LocalWebServer.h"
#include "../../coords/ManagerTestSupport.h"
#include "RecordingCadDrawing.h"

#include "CadModelImpl.h"
#include "CadModelImplDocument.h"
#include "GeoTable.h"
#include "GeoportalUtils.h"
#include "InvariantNumbers.h"
#include "ReportNumbers.h"
#include "TestSupport.h"
#include "common/StdDialogs.h"
#include "common/ui/SimpleGrid.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QUrl>

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <optional>

namespace {

// A drawing whose picks come from a script (an empty entry or an empty script is a cancel) and
// whose clicks and zooms are recorded.
class TPicksScriptedApp : public testsupport::TRecordingDrawingApplication
{
public:
    // The prompt is recorded before the script is looked at, so a cancelled pick counts in
    // PickPrompts too. On a cancel the result is false and aPoint keeps what the caller had in it.
    bool GetPoint(const QString &aPrompt, TCadPoint3D &aPoint) override
    {
        PickPrompts << aPrompt;
        // An exhausted script answers like a cancel, so a command that keeps asking for points
        // comes to an end instead of waiting.
        if (Picks.empty())
            return false;
        const std::optional<TCadPoint3D> next = Picks.front();
        Picks.pop_front();
        if (!next)
            return false;
        aPoint = *next;
        return true;
    }
    // Forwards to the other overload, so both forms take from the same script and record one
    // prompt per pick. After a cancel x, y and z are left unassigned, and a caller must check the
    // result before reading them.
    bool GetPoint(const QString &aPrompt, double &x, double &y, double &z) override
    {
        TCadPoint3D p{};
        if (!GetPoint(aPrompt, p))
            return false;
        x = p.X;
        y = p.Y;
        z = p.Z;
        return true;
    }
    void SendDataPoint(double x, double y, double z) override { Clicks.push_back({x, y, z}); }

    // Consumed from the front. Tests assign a whole new deque before a command, which also drops
    // entries an earlier command left behind.
    std::deque<std::optional<TCadPoint3D>> Picks;
    // Grows over the whole test and is not reset by a new script, so expectations on its size add
    // up the prompts of earlier commands.
    QStringList PickPrompts;
    std::vector<TCadPoint3D> Clicks;
};

// An editor window without a user interface: it hands out a recording application and a plain
// document. SetDocument and NewDrawing replace Doc, so a test has to read Doc after the drawing
// command; a pointer taken before may belong to the previous drawing.
class TPicksWindow : public ICrossSectionEditorWindow
{
public:
    bool IsAlive() override { return true; }
    std::shared_ptr<ICadModelApplication> Application() override { return App; }
    std::shared_ptr<ICadModelDocument> Document() override { return Doc; }
    void SetDocument(const std::shared_ptr<ICadModelDocument> &aDocument) override { Doc = aDocument; }
    void NewDrawing() override { Doc = CmDocument::Create(); }
    bool IsShown() override { return Shown; }
    // Shown stays true after the first call, so the counter is what reveals a repeated request to
    // show the window.
    void Show() override
    {
        Shown = true;
        ++Shows;
    }
    void RefreshLists() override {}

    std::shared_ptr<TPicksScriptedApp> App = std::make_shared<TPicksScriptedApp>();
    std::shared_ptr<ICadModelDocument> Doc = CmDocument::Create();
    bool Shown = false;
    int Shows = 0;
};

// Hands out the same two windows on every request, chosen by aHorizontal. They exist before the
// form first asks for one, which lets a test load picks beforehand and read clicks and drawings
// afterwards through the same pointers.
class TPicksEditors : public ICrossSectionEditors
{
public:
    std::shared_ptr<ICrossSectionEditorWindow> CreateEditorWindow(bool aHorizontal) override
    {
        return aHorizontal ? Plan : Section;
    }
    std::shared_ptr<TPicksWindow> Plan = std::make_shared<TPicksWindow>();
    std::shared_ptr<TPicksWindow> Section = std::make_shared<TPicksWindow>();
};

// Records, besides the messages, the order in which the client is told to go back or come to the
// front. An empty Order after a pick means the command left the windows as they were.
class TPicksClient : public cadlinktest::TRecordingClientApplication
{
public:
    // The window's own save question is answered No (the document is thrown away).
    int MessageDlg(const QString &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx) override
    {
        // The question is recognised by its Polish wording. A changed text would fall through to
        // the recording base class and disturb the message counts that tests compare.
        if (Msg.contains(QStringLiteral("zapisać zmiany")))
            return mrNo;
        return TRecordingClientApplication::MessageDlg(Msg, DlgType, Buttons, HelpCtx);
    }
    void AppSendToBack(bool) override { Order << QStringLiteral("back"); }
    void AppBringToFront(bool) override { Order << QStringLiteral("front"); }
    QStringList Order;
};

// Holds one form wired to the scripted windows, the recording client and an in-memory point table.
// The form gets a raw pointer to Table, so Table must outlive it: Frm is declared last, and
// TearDown resets it before the services are taken away.
class CrossSectionPicksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        SetCadClientApplication(Client);
        SetCrossSectionEditors(Editors);
        Frm = std::make_unique<TCrossSectionFrm>(nullptr, false);
        // The unique_ptr owns the form. If closing it deleted it as well, the object would be
        // destroyed twice.
        Frm->setAttribute(Qt::WA_DeleteOnClose, false);
        Frm->ProjDir = Dir.path() + QStringLiteral("/");
        // Columns are found by their header text, which is row 0 of the grid. Columns 5 and 4
        // become elevation and distance, matching the order in which Rows fills its five fields.
        Frm->EditColH0->setText(Frm->StG2->Cells(5, 0));
        Frm->EditColDist->setText(Frm->StG2->Cells(4, 0));
        // The last column carries the tags.
        Frm->StG2->SetCells(10, 0, QStringLiteral("specjalne"));
        Frm->CheckBoxUseTalvaneForHorizontalDrawings->setChecked(true);
        Frm->CheckBoxUseTalvaneForVerticalDrawings->setChecked(true);
        Table.SetGeoTableType(gttMemory);
        Table.SetActive(true);
        // The table is activated before the form sees it, and the form reads points that tests add
        // later through this pointer.
        Frm->GeoTable = &Table;
        // Has to follow the header and column name settings above, because it turns those names
        // into the ColNr, ColX, ColH0 and similar indexes that the tests use.
        Frm->ResolveColumns();
    }
    void TearDown() override
    {
        // The form goes first, while the client is still installed, so a question it raises on its
        // way out still gets an answer.
        Frm.reset();
        SetCrossSectionEditors(nullptr);
        SetCadClientApplication(nullptr);
        // The handlers that tests install often capture their local variables by reference. Left
        // in place, they would refer to dead variables in the next test.
        SetSectionInputQuery({});
        SetSectionFilesChooser({});
    }
    // Rows of number, X, Y, distance and elevation from row 1 on.
    void Rows(const std::vector<std::array<const char *, 5>> &aRows)
    {
        // Two rows more than the data: the header row 0 and one empty row at the end. Three data
        // rows give a count of 5, with row 4 empty for commands that append there.
        Frm->StG2->SetRowCount(int(aRows.size()) + 2);
        // Field k goes to column k + 1, so columns 1 to 5 are written and column 0 and the columns
        // after 5 keep their content. Tests that call this repeatedly clear the grid first when
        // leftovers would matter.
        for (size_t i = 0; i < aRows.size(); ++i)
            for (int k = 0; k < 5; ++k)
                Frm->StG2->SetCells(k + 1, int(i) + 1, QString::fromUtf8(aRows[i][size_t(k)]));
        Frm->ResolveColumns();
    }
    QString Cell(int aCol, int aRow) const { return Frm->StG2->Cells(aCol, aRow); }
    // Both ends are included. Comparing a stretch of a column at once also catches a row that was
    // inserted in the wrong place, which checks of single cells could miss.
    QStringList Column(int aCol, int aFrom, int aTo) const
    {
        QStringList out;
        for (int r = aFrom; r <= aTo; ++r)
            out << Cell(aCol, r);
        return out;
    }
    TPicksScriptedApp &PlanApp() { return *Editors->Plan->App; }
    TPicksScriptedApp &SectionApp() { return *Editors->Section->App; }

    QTemporaryDir Dir;
    TGeoTable Table;
    std::shared_ptr<TPicksClient> Client = std::make_shared<TPicksClient>();
    std::shared_ptr<TPicksEditors> Editors = std::make_shared<TPicksEditors>();
    std::unique_ptr<TCrossSectionFrm> Frm;
};

// The polylines of a layer in the section drawing, as their vertices.
std::vector<std::vector<TCadPoint3D>> PicksLayerLines(const std::shared_ptr<ICadModelDocument> &aDoc,
                                                      const QString &aLayer)
{
    std::vector<std::vector<TCadPoint3D>> out;
    const auto space = aDoc->Get_ModelSpace();
    for (int i = 0; i < space->Get_Count(); ++i) {
        const auto line = std::dynamic_pointer_cast<ICadModelVertexListEntity>(space->Item(i));
        // Entities without a vertex list, such as texts, are passed over, and so are lines of
        // other layers. The drawing order is kept, and the caller relies on it to tell the first
        // part of a split profile from the second.
        if (!line || space->Item(i)->Get_LayerName() != aLayer)
            continue;
        std::vector<TCadPoint3D> pts;
        for (int k = 0; k < line->Get_VertexCount(); ++k)
            pts.push_back(line->Get_Vertex(k));
        out.push_back(pts);
    }
    return out;
}

} // namespace

// The same form goes through writing a pick into a row, finding a row by a pick, and the click and
// zoom at a row, so the later blocks set the rows again before they start.
TEST_F(CrossSectionPicksTest, PlanPicksWriteSurveyingCoordinatesAndFindRows)
{
    // Row 2 is left wholly empty between two known points. The pick then has to supply its
    // coordinates and the number sign, and the distances of the entire section follow from it.
    Rows({{"1", "100.00", "200.00", "", "101.00"}, {"", "", "", "", ""}, {"3", "100.00", "220.00", "", "102.00"}});
    // The drawing's x is the easting: X (northing) takes the pick's y.
    Frm->StG2->setCurrentCell(2, 5);
    PlanApp().Picks = {TCadPoint3D{210.0, 100.0, 0}};
    Button9Click(*Frm);
    EXPECT_EQ(Cell(Frm->ColX, 2), QStringLiteral("100.00"));
    EXPECT_EQ(Cell(Frm->ColY, 2), QStringLiteral("210.00"));
    EXPECT_EQ(Cell(Frm->ColNr, 2), QStringLiteral("="));
    // The northing is 100 in all three rows, so the distances are plain differences of easting:
    // 210 - 200 = 10 and 220 - 200 = 20.
    EXPECT_EQ(Column(Frm->ColDist, 1, 3), (QStringList{"0.00", "10.00", "20.00"}));
    EXPECT_EQ(PlanApp().PickPrompts, QStringList{QStringLiteral("Wskaż punkt:")});
    // The editor needs no change of window order.
    EXPECT_TRUE(Client->Order.isEmpty());
    // A cancelled pick changes nothing; a number the row has stays.
    Frm->StG2->setCurrentCell(1, 5);
    PlanApp().Picks = {std::nullopt};
    Button9Click(*Frm);
    EXPECT_EQ(Cell(Frm->ColY, 1), QStringLiteral("200.00"));
    PlanApp().Picks = {TCadPoint3D{600.2, 400.1, 0}};
    Button9Click(*Frm);
    EXPECT_EQ(Cell(Frm->ColX, 1), QStringLiteral("400.10"));
    EXPECT_EQ(Cell(Frm->ColY, 1), QStringLiteral("600.20"));
    EXPECT_EQ(Cell(Frm->ColNr, 1), QStringLiteral("1"));

    // Finding rows: on the section line within 10, else the row nearest in plan.
    Rows({{"1", "100.00", "200.00", "", ""}, {"2", "100.00", "210.00", "", ""}, {"3", "100.00", "220.00", "", ""}});
    // Rows has just written empty distance cells, so the distances are computed here, before the
    // search by position along the line.
    Frm->CalculateDistances();
    struct Case
    {
        TCadPoint3D Pick;
        int Row;
    };
    // In the first case easting 207 is 3 from row 2 and 7 from row 1. In the third the pick is
    // about 403.1 from row 1, 404.5 from row 2 and 406.1 from row 3, so row 1 wins narrowly. In
    // the last, row 3 is about 200.2 away and row 2 about 201.
    const Case cases[] = {
        {{207.0, 104.0, 0}, 2},  // on the line (offset 4) between rows 1 and 2
        {{219.0, 95.0, 0}, 3},   // on the line near the end
        {{150.0, 500.0, 0}, 1},  // far off the line: the nearest row in plan
        {{230.0, 300.0, 0}, 3},
    };
    for (const Case &c : cases) {
        // The current row is put back to 1 before each pick, so an expected row 2 or 3 has to come
        // from the search and not from the case before.
        Frm->StG2->setCurrentCell(1, 5);
        PlanApp().Picks = {c.Pick};
        Button10Click(*Frm);
        EXPECT_EQ(Frm->StG2->Row(), c.Row) << c.Pick.X << " " << c.Pick.Y;
    }

    // A click and a zoom at the current row's point, easting first.
    Frm->StG2->setCurrentCell(2, 5);
    Button11Click(*Frm);
    Button8Click(*Frm);
    ASSERT_EQ(PlanApp().Clicks.size(), 1u);
    EXPECT_DOUBLE_EQ(PlanApp().Clicks[0].X, 210.0);
    EXPECT_DOUBLE_EQ(PlanApp().Clicks[0].Y, 100.0);
    ASSERT_EQ(PlanApp().ZoomCentres.size(), 1u);
    EXPECT_DOUBLE_EQ(PlanApp().ZoomCentres[0].Centre.X, 210.0);
    // The plan zooms with factor 2, while the matching command of the section drawing uses 1.
    EXPECT_DOUBLE_EQ(PlanApp().ZoomCentres[0].Factor, 2.0);
    // A row without coordinates: neither.
    Frm->StG2->SetCells(Frm->ColX, 2, QString());
    // Clearing the X cell alone is enough: the row still has its Y, yet neither command may act on
    // half a coordinate pair. The counts below therefore stay at 1.
    Button11Click(*Frm);
    Button8Click(*Frm);
    EXPECT_EQ(PlanApp().Clicks.size(), 1u);
    EXPECT_EQ(PlanApp().ZoomCentres.size(), 1u);
}

// The sketch is drawn first and its vertices are read back from the document. SectionDrawingX,
// SectionDrawingY and the pick commands are then compared with those vertices, so the expected
// positions come from the drawing itself and not from a formula repeated in the test.
TEST_F(CrossSectionPicksTest, VerticalPicksInvertTheDrawingsOwnTransform)
{
    // Three rows; the reference elevation changes to 95 from row 2 on.
    Rows({{"1", "", "", "0", "101.20"}, {"2", "", "", "10", "102.50"}, {"3", "", "", "20", "101.70"}});
    // Row 1 keeps the form's reference of 100 and the tag gives rows 2 and 3 a reference of 95. A
    // transform that used one reference for the whole section would misplace the later rows in the
    // normal scale.
    Frm->StG2->SetCells(Frm->ColSpecial, 2, QStringLiteral("$pp=95"));
    Frm->VEpp->setText(QStringLiteral("100,00"));
    Frm->Edit2->setText(QStringLiteral("200"));
    Frm->Edit3->setText(QStringLiteral("50"));
    struct Case
    {
        const char *Name;
        bool RealScale;
    };
    for (const Case &c : {Case{"normal scale", false}, Case{"real scale", true}}) {
        SCOPED_TRACE(c.Name);
        Frm->ChBRealScale->setChecked(c.RealScale);
        Frm->Szkic1Click();
        // The section tools are usable once a section has been drawn; the end of this test checks
        // that opening a file takes that away again.
        ASSERT_TRUE(Frm->ToolBarSectionCad->actions().first()->isEnabled());
        // The oracle: the profile as drawn. Each vertex lies where the transform puts the row.
        const auto lines = PicksLayerLines(Editors->Section->Doc, Frm->StG2->Cells(Frm->ColH0, 0));
        // The polylines of the profile lie on a layer named like the header of the elevation
        // column. Checking the count first keeps the indexing below within bounds.
        ASSERT_EQ(lines.size(), 2u) << "the change of reference elevation splits the profile";
        ASSERT_EQ(lines[1].size(), 2u);
        // Row 2 ends the first line at the old reference and starts the second at its own.
        const std::vector<TCadPoint3D> drawn{lines[0][0], lines[1][0], lines[1][1]};
        const double h[] = {101.20, 102.50, 101.70};
        // Grid rows count from 1 and the vertices from 0, hence r - 1. The old-reference end of
        // the first line, lines[0][1], is left out of drawn because it does not fit row 2's own
        // transform.
        for (int r = 1; r <= 3; ++r) {
            EXPECT_NEAR(SectionDrawingX(*Frm, r), drawn[size_t(r - 1)].X, 1e-9) << r;
            EXPECT_NEAR(SectionDrawingY(*Frm, r, h[r - 1]), drawn[size_t(r - 1)].Y, 1e-9) << r;
        }
        if (c.RealScale) {
            EXPECT_NEAR(drawn[0].Y, 101.20, 1e-9) << "real scale draws elevations at their height";
        }

        // A pick at a drawn vertex gives back that row's elevation; the row's own reference counts.
        for (int r : {2, 3}) {
            Frm->StG2->setCurrentCell(r, Frm->ColH0);
            SectionApp().Picks = {drawn[size_t(r - 1)]};
            // The cell is emptied before the command runs, so the elevation compared below can
            // only have been computed back from the pick.
            Frm->StG2->SetCells(Frm->ColH0, r, QString());
            ButtonGetPointVerticalClick(*Frm);
            EXPECT_EQ(Cell(Frm->ColH0, r), QString::fromLatin1(r == 2 ? "102.50" : "101.70")) << r;
        }
        // A pick between the rows near row 2's vertex finds that cell.
        Frm->StG2->setCurrentCell(1, 1);
        // The current cell is set to (1, 1) beforehand, so both the row and the column have to
        // move. The pick is slightly off the vertex in both directions, which asks for the nearest
        // cell and not an exact hit.
        SectionApp().Picks = {TCadPoint3D{drawn[1].X + 0.3, drawn[1].Y - 0.2, 0}};
        ButtonFindPointByClickingVerticalClick(*Frm);
        EXPECT_EQ(Frm->StG2->Row(), 2);
        EXPECT_EQ(Frm->StG2->Col(), Frm->ColH0);
        // A click and a zoom at row 3's drawn point.
        Frm->StG2->setCurrentCell(3, Frm->ColH0);
        // The recorders still hold the entries of the first scale when the loop runs a second
        // time. Without clearing, the counts of 1 below would fail there.
        SectionApp().Clicks.clear();
        SectionApp().ZoomCentres.clear();
        ButtonSendClickVerticalClick(*Frm);
        ButtonZoomToPointVerticalClick(*Frm);
        ASSERT_EQ(SectionApp().Clicks.size(), 1u);
        EXPECT_NEAR(SectionApp().Clicks[0].X, drawn[2].X, 1e-9);
        EXPECT_NEAR(SectionApp().Clicks[0].Y, drawn[2].Y, 1e-9);
        ASSERT_EQ(SectionApp().ZoomCentres.size(), 1u);
        EXPECT_NEAR(SectionApp().ZoomCentres[0].Centre.Y, drawn[2].Y, 1e-9);
        EXPECT_DOUBLE_EQ(SectionApp().ZoomCentres[0].Factor, 1.0);
    }
    // Opening a file disables the section tools again, all but the switch to the drawing.
    const QString path = Dir.filePath(QStringLiteral("a.prt"));
    ASSERT_TRUE(Frm->WriteProjectFile(path));
    ASSERT_TRUE(Frm->OpenFile(path, false));
    const QList<QAction *> tools = Frm->ToolBarSectionCad->actions();
    // The first four tools work on the drawn section and lose their use when another file is
    // opened. The fifth merely shows the drawing window, so it stays enabled.
    ASSERT_EQ(tools.size(), 5);
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(tools[i]->isEnabled()) << i;
    EXPECT_EQ(tools.last()->objectName(), QStringLiteral("ButtonSwitchToDrawing"));
    EXPECT_TRUE(tools.last()->isEnabled());
    // Sketching may already have shown the window, so the test compares with the count taken here
    // instead of a fixed number.
    const int shows = Editors->Section->Shows;
    tools.last()->trigger();
    EXPECT_EQ(Editors->Section->Shows, shows + 1);
}

// The points are placed around the limit: P7 is 2.9 from its pick and is taken, P8 is 3.5 away and
// is not. P9 lies exactly at its pick, so nothing but its missing height can rule it out.
TEST_F(CrossSectionPicksTest, HeightPicksTakeTablePointsWithinThree)
{
    Rows({{"1", "100.00", "200.00", "0", ""}});
    Table.AddPoint(QStringLiteral("P7"), QString(), 100.0, 202.9, 105.432);
    Table.AddPoint(QStringLiteral("P8"), QString(), 120.0, 203.5, 106.0);
    Table.AddPoint(QStringLiteral("P9"), QString(), 130.0, 200.0, 0, true, true, false);
    struct Case
    {
        TCadPoint3D Pick;
        bool Link;
        const char *Cell;
        const char *Status;
    };
    const Case cases[] = {
        {{200.0, 100.0, 0}, false, "105.43", "Znaleziono punkt P7  H=105.43"},
        {{200.0, 100.0, 0}, true, "#P7", "Znaleziono punkt P7  H=105.43"},
        // 3.5 from the pick: out of range.
        {{200.0, 120.0, 0}, false, "", ""},
        // A point without height is not taken.
        {{200.0, 130.0, 0}, false, "", ""},
    };
    for (const Case &c : cases) {
        // The cell and the status bar are emptied for each case, so an expected empty text shows
        // that the command wrote nothing and that no result of the previous case is left.
        Frm->StG2->SetCells(Frm->ColH0, 1, QString());
        Frm->statusBar()->clearMessage();
        Frm->StG2->setCurrentCell(1, Frm->ColH0);
        PlanApp().Picks = {c.Pick};
        // The two commands share the search and differ in what they store: one writes the height
        // as text, the other a link with the point's number.
        c.Link ? MenuItemGetElevationFromMap2Click(*Frm) : Button12Click(*Frm);
        EXPECT_EQ(Cell(Frm->ColH0, 1), QString::fromUtf8(c.Cell)) << c.Pick.Y;
        EXPECT_EQ(Frm->statusBar()->currentMessage(), QString::fromUtf8(c.Status)) << c.Pick.Y;
    }
    // The link resolves to the point's height.
    Frm->StG2->SetCells(Frm->ColH0, 1, QStringLiteral("#P7"));
    // The table holds 105.432, yet the link yields 105.43, the same two decimals that the plain
    // command writes into the cell.
    EXPECT_DOUBLE_EQ(Frm->RowElevation(1), 105.43);
}

// Each pick is inserted above the current row, which moves down with the insertion. Row 9
// therefore starts as row 2, ends as row 5 after three picks, and is still the current one.
TEST_F(CrossSectionPicksTest, RowsInsertedByPicksKeepThePickOrder)
{
    Rows({{"1", "100.00", "200.00", "", "101.00"}, {"9", "100.00", "240.00", "", "103.00"}});
    Frm->StG2->setCurrentCell(2, Frm->ColH0);
    // The closing empty entry ends the run. The heights 102.5 and 102.75 are copied from the
    // picks, while the middle pick has height 0, which counts as no height.
    PlanApp().Picks = {TCadPoint3D{210, 100, 102.5}, TCadPoint3D{220, 100, 0}, TCadPoint3D{230, 100, 102.75},
                       std::nullopt};
    MenuItemAddPoints1Click(*Frm);
    EXPECT_EQ(Column(Frm->ColNr, 1, 5), (QStringList{"1", "=", "=", "=", "9"}));
    EXPECT_EQ(Column(Frm->ColY, 1, 5), (QStringList{"200.00", "210.00", "220.00", "230.00", "240.00"}));
    // A pick without height leaves the elevation empty.
    EXPECT_EQ(Column(Frm->ColH0, 2, 4), (QStringList{"102.50", "", "102.75"}));
    EXPECT_EQ(Column(Frm->ColDist, 1, 5), (QStringList{"0.00", "10.00", "20.00", "30.00", "40.00"}));
    EXPECT_EQ(Frm->StG2->Row(), 5);

    // From the point table: each pick takes the nearest point within 3, with or without height.
    Table.AddPoint(QStringLiteral("A"), QString(), 100.0, 241.0, 104.0);
    Table.AddPoint(QStringLiteral("B"), QString(), 100.0, 250.0, 0, true, true, false);
    // Row 6 is the empty row at the end: Rows made rows 0 to 3 and the three insertions pushed the
    // empty one from 3 to 6.
    Frm->StG2->setCurrentCell(6, Frm->ColH0);
    QStringList statuses;
    // The first pick is about 1.4 from A and the third is 1 from B. The second is 50 from B, the
    // nearest point, so it adds no row, but the run goes on and asks for the next pick.
    PlanApp().Picks = {TCadPoint3D{242, 101, 0}, TCadPoint3D{300, 100, 0}, TCadPoint3D{251, 100, 0}, std::nullopt};
    MenuItemAddPoints2Click(*Frm);
    EXPECT_EQ(Column(Frm->ColNr, 6, 7), (QStringList{"A", "B"}));
    EXPECT_EQ(Column(Frm->ColY, 6, 7), (QStringList{"241.00", "250.00"}));
    EXPECT_EQ(Column(Frm->ColH0, 6, 7), (QStringList{"104.00", ""}));
    EXPECT_EQ(Frm->statusBar()->currentMessage(), QStringLiteral("Znaleziono punkt B"));
    // Four prompts for each of the two runs: the pick that found nothing and the cancelling one
    // were asked for as well.
    EXPECT_EQ(PlanApp().PickPrompts.size(), 4 + 4);
}

TEST_F(CrossSectionPicksTest, ChainedSearchAddsPointsWithinTheDistanceFromTheLastOne)
{
    Rows({{"S", "0.00", "0.00", "", ""}});
    // A chain along X: 4 and 8 from the start; 13.5 is 5.5 past the second (beyond 5); Q lies
    // near the start but is already listed.
    Table.AddPoint(QStringLiteral("B"), QString(), 8.0, 0.0, 0, true, true, false);
    // A is added after B although it comes first in the chain, so the row order expected below has
    // to come from the distances and not from the order in the table.
    Table.AddPoint(QStringLiteral("A"), QString(), 4.0, 0.0, 101.0);
    Table.AddPoint(QStringLiteral("C"), QString(), 13.5, 0.0, 103.0);
    Table.AddPoint(QStringLiteral("S"), QString(), 0.5, 0.5, 100.0);
    // Returns the number of rows added. From S the search reaches A at 4, goes on from A to B at
    // another 4, and stops because C is 5.5 from B.
    EXPECT_EQ(FindAndAddMorePoints(*Frm, 5.0), 2);
    EXPECT_EQ(Column(Frm->ColNr, 1, 4), (QStringList{"S", "A", "B", ""}));
    EXPECT_EQ(Column(Frm->ColX, 2, 3), (QStringList{"4.00", "8.00"}));
    EXPECT_EQ(Column(Frm->ColH0, 2, 3), (QStringList{"101.00", ""}));
    EXPECT_EQ(Column(Frm->ColDist, 1, 3), (QStringList{"0.00", "4.00", "8.00"}));
    // Again: nothing new within 5 of B.
    EXPECT_EQ(FindAndAddMorePoints(*Frm, 5.0), 0);

    // The menu item: its box starts at "10,00", refuses a non-number and keeps the last answer.
    QStringList asked;
    QStringList answers{QStringLiteral("dużo"), QStringLiteral("6")};
    // The handler receives the box's present text in aValue and returns the answer through it, so
    // it records the text before overwriting it. The two answers must suffice, since takeFirst
    // needs a non-empty list.
    SetSectionInputQuery([&](const QString &aTitle, const QString &aPrompt, QString &aValue) {
        asked << aTitle + QLatin1Char('|') + aPrompt + QLatin1Char('|') + aValue;
        aValue = answers.takeFirst();
        return true;
    });
    // One click asks twice. The word is refused with a message and offered again for correction;
    // then 6 is accepted, which is enough to bridge the 5.5 from B to C.
    MenuItemFindAndAddMorePointsClick(*Frm);
    EXPECT_EQ(asked, (QStringList{"Maksymalna odległość:||10,00", "Maksymalna odległość:||dużo"}))
        << qPrintable(asked.join(QLatin1Char('\n')));
    ASSERT_EQ(Client->Messages.size(), 1u);
    EXPECT_TRUE(Client->Messages[0].Msg.contains(QStringLiteral("dużo")));
    EXPECT_EQ(Cell(Frm->ColNr, 4), QStringLiteral("C"));
    EXPECT_EQ(Frm->maxds, QStringLiteral("6"));
    // Cancel: nothing is searched.
    SetSectionInputQuery([](const QString &, const QString &, QString &) { return false; });
    // D is 0.5 from C and would be added by a search with the remembered distance. The empty row 5
    // below therefore shows that the cancel stopped the command.
    Table.AddPoint(QStringLiteral("D"), QString(), 14.0, 0.0, 103.0);
    MenuItemFindAndAddMorePointsClick(*Frm);
    EXPECT_EQ(Cell(Frm->ColNr, 5), QString());
}

// The value comes from the nearest filled rows above and below, weighted by distance, for example
// 100 + (15 - 10) / (20 - 10) * (101 - 100) = 100.50. With one side missing the result is false
// and nothing is extrapolated. Two neighbours at the same distance leave a span of 0 to divide by,
// so that is refused too.
TEST_F(CrossSectionPicksTest, InterpolationFromNeighboursByDistance)
{
    struct Case
    {
        const char *Name;
        std::vector<std::array<const char *, 5>> Rows;
        int Row;
        bool Found;
        double Value;
    };
    const Case cases[] = {
        {"between", {{"1", "", "", "10", "100.00"}, {"2", "", "", "15", ""}, {"3", "", "", "20", "101.00"}}, 2, true,
         100.50},
        {"empty rows passed over",
         {{"1", "", "", "10", "100.00"}, {"2", "", "", "12", ""}, {"3", "", "", "15", ""}, {"4", "", "", "20", "101.00"}},
         3, true, 100.50},
        {"beyond the two", {{"1", "", "", "10", "100.00"}, {"2", "", "", "20", "101.00"}, {"3", "", "", "25", ""}, {"4", "", "", "30", "103.00"}},
         3, true, 102.00},
        {"nothing below", {{"1", "", "", "10", "100.00"}, {"2", "", "", "20", "101.00"}, {"3", "", "", "25", ""}}, 3,
         false, 0},
        {"distance 0", {{"1", "", "", "0", ""}, {"2", "", "", "10", "101.00"}}, 1, false, 0},
        {"neighbours at one distance", {{"1", "", "", "10", "100.00"}, {"2", "", "", "12", ""}, {"3", "", "", "10", "101.00"}},
         2, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // The cases differ in their number of rows and in which cells are empty, so the grid is
        // cleared to keep values of the previous case from acting as neighbours.
        Frm->StG2->ClearGrid();
        Rows(c.Rows);
        // The value is compared only when the function reports success; on a false result the test
        // makes no demand on it.
        double v = -1;
        EXPECT_EQ(InterpolateFromNeighbours(*Frm, Frm->ColH0, c.Row, v), c.Found);
        if (c.Found) {
            EXPECT_NEAR(v, c.Value, 1e-9);
        }
        // The command is run on the same cell as the direct call. When no value can be found, the
        // cell must keep the text it had.
        Frm->StG2->setCurrentCell(c.Row, Frm->ColH0);
        const QString before = Cell(Frm->ColH0, c.Row);
        Interpolujrzdn1Click(*Frm);
        EXPECT_EQ(Cell(Frm->ColH0, c.Row), c.Found ? FormatHeight(c.Value) : before);
    }
    // A "#" link counts as its point's height.
    Table.AddPoint(QStringLiteral("R"), QString(), 0, 0, 102.0);
    Frm->StG2->ClearGrid();
    Rows({{"1", "", "", "10", "#R"}, {"2", "", "", "15", ""}, {"3", "", "", "20", "101.00"}});
    double v = 0;
    // The link stands for 102.0, so halfway to 101.00 the result is 101.5.
    ASSERT_TRUE(InterpolateFromNeighbours(*Frm, Frm->ColH0, 2, v));
    EXPECT_NEAR(v, 101.5, 1e-9);
}

TEST_F(CrossSectionPicksTest, HeightOfTheNationalServiceFromTheLocalServer)
{
    // The row's system is recognised by its extent in the catalogue.
    cataloguetest::TScratchCatalogue catalogue;
    testsupport::LocalWebServer &server = testsupport::LocalWebServer::Instance();
    ASSERT_TRUE(server.Error().isEmpty()) << qPrintable(server.Error());
    server.UseForDownloads();
    const QString site = server.Dir() + QStringLiteral("/site/picks");
    ASSERT_TRUE(QDir().mkpath(site));
    // The reply uses a decimal comma, and the cell is expected to show it as 215.50.
    testsupport::WriteFileBytes(site + QStringLiteral("/nmt"), "215,5");
    const QUrl url(server.HttpUrl(QStringLiteral("/site/picks")));
    // The host is put together without the scheme, as address, port and path. The same one is
    // given for all three entries, so whichever of them is used leads to the prepared folder.
    const QString host = url.host() + QLatin1Char(':') + QString::number(url.port()) + url.path();
    SetGeoportalHosts({host, host, host});
    // A point of the 1992 system.
    Rows({{"1", "500000.00", "600000.00", "0", ""}, {"2", "", "", "10", ""}});
    Frm->StG2->setCurrentCell(1, Frm->ColH0);
    MenuItemWstawRzednaZGeoportaluClick(*Frm);
    EXPECT_EQ(Cell(Frm->ColH0, 1), QStringLiteral("215.50"));
    // The log is searched by the beginning of the path, so requests for other things and anything
    // following the name do not matter.
    bool asked = false;
    for (const QJsonObject &request : server.Requests())
        asked = asked || request.value(QStringLiteral("path")).toString().startsWith(QStringLiteral("/site/picks/nmt"));
    EXPECT_TRUE(asked);
    // No height at the service: the cell stays; a row without coordinates asks nothing.
    testsupport::WriteFileBytes(site + QStringLiteral("/nmt"), "brak");
    MenuItemWstawRzednaZGeoportaluClick(*Frm);
    EXPECT_EQ(Cell(Frm->ColH0, 1), QStringLiteral("215.50"));
    // The log still holds the requests of row 1. After clearing it, an empty log speaks for row 2
    // alone.
    server.ClearLog();
    Frm->StG2->setCurrentCell(2, Frm->ColH0);
    MenuItemWstawRzednaZGeoportaluClick(*Frm);
    EXPECT_TRUE(server.Requests().empty());
    // The hosts are a global setting that TearDown does not touch, so they are put back here for
    // the tests that follow.
    SetGeoportalHosts(DefaultGeoportalHosts());
}

// Writes two section files, then draws both into a fresh plan, first with the end points and then
// with every point of the section.
TEST_F(CrossSectionPicksTest, LocationOfChosenSectionsGoesToThePlan)
{
    for (const char *name : {"1", "2"}) {
        // The sections lie 50 apart. The middle point of each is shifted by 1, so it is a real
        // bend in the line and shows up as a third vertex when all points are drawn.
        const double y = name[0] == '1' ? 0 : 50;
        Frm->StG2->ClearGrid();
        // The character pointers from qPrintable refer to temporaries that last until this
        // statement ends. Rows copies the texts into the grid within the call, so the list must
        // not be moved into a variable first.
        Rows({{"a", "100.00", qPrintable(InvariantFloatToStrF(y, 2)), "", ""},
              {"b", "110.00", qPrintable(InvariantFloatToStrF(y + 1, 2)), "", ""},
              {"c", "120.00", qPrintable(InvariantFloatToStrF(y, 2)), "", ""}});
        Frm->Edit6->setText(QStringLiteral("P") + QLatin1String(name));
        ASSERT_TRUE(Frm->WriteProjectFile(Frm->ProjDir + QLatin1String(name) + QStringLiteral(".prt")));
    }
    SetSectionFilesChooser([](const QStringList &aAvailable, QStringList &aChosen) {
        aChosen = aAvailable;
        return true;
    });
    // Messages from writing the files are dropped here, so the loop at the end reports those of
    // the drawing runs.
    Client->Messages.clear();
    struct Case
    {
        bool AllPoints;
        int Vertices;
    };
    for (const Case &c : {Case{false, 2}, Case{true, 3}}) {
        // A new document for each case keeps the lines and texts of the first run out of the
        // counts of the second.
        Editors->Plan->Doc = CmDocument::Create();
        DrawCrossSectionLocation(*Frm, c.AllPoints);
        const auto space = Editors->Plan->Doc->Get_ModelSpace();
        QStringList names, texts;
        int lines = 0;
        for (int i = 0; i < space->Get_Count(); ++i) {
            const auto entity = space->Item(i);
            if (const auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(entity)) {
                texts << entity->Get_LayerName() + QLatin1Char('|') + text->Get_TextString();
            } else if (const auto line = std::dynamic_pointer_cast<ICadModelVertexListEntity>(entity)) {
                ++lines;
                EXPECT_EQ(line->Get_VertexCount(), c.Vertices);
                EXPECT_EQ(entity->Get_LayerName(), QStringLiteral("Przekroje - Lokalizacja"));
                // Easting first.
                EXPECT_DOUBLE_EQ(line->Get_Vertex(0).Y, 100.0);
            }
        }
        EXPECT_EQ(lines, 2);
        EXPECT_TRUE(texts.contains(QStringLiteral("Przekroje - Nazwa|P1"))) << qPrintable(texts.join(QLatin1Char('\n')));
        EXPECT_TRUE(texts.contains(QStringLiteral("Przekroje - Nazwa|P2")));
        // The label of the last point carries its position among the drawn points, so it is P2_2
        // with the ends alone and P2_3 with all points.
        EXPECT_TRUE(texts.contains(QStringLiteral("Przekroje - Lokalizacja|P2_") + QString::number(c.Vertices)));
        // Each of the two files gives one name and one label per vertex: 2 * (1 + 2) = 6 texts
        // with the ends alone and 2 * (1 + 3) = 8 with all points.
        EXPECT_EQ(texts.size(), 2 * (1 + c.Vertices));
    }
    // No message is expected, and one that did appear is reported with its text, which tells more
    // than a failed count.
    for (const auto &m : Client->Messages)
        ADD_FAILURE() << qPrintable(m.Msg);
}

// Each command is found by its object name, triggered as a user would, and judged by one visible
// effect. The cases share the form, the table and the current cell, so their order matters: moving
// or removing one can break those after it.
TEST_F(CrossSectionPicksTest, EachCommandIsInTheWindowAndReachesItsFeature)
{
    Rows({{"1", "100.00", "200.00", "0", "101.00"}, {"2", "100.00", "210.00", "10", ""}, {"3", "100.00", "220.00", "20", "103.00"}});
    Frm->Edit3->setText(QStringLiteral("100"));
    Frm->VEpp->setText(QStringLiteral("100"));
    // Without a drawn section the vertical tools would be disabled, and the check before each
    // trigger would fail.
    Frm->Szkic1Click();
    cataloguetest::TScratchCatalogue catalogue;
    testsupport::LocalWebServer &server = testsupport::LocalWebServer::Instance();
    ASSERT_TRUE(server.Error().isEmpty()) << qPrintable(server.Error());
    server.UseForDownloads();
    const QString site = server.Dir() + QStringLiteral("/site/bindings");
    ASSERT_TRUE(QDir().mkpath(site));
    testsupport::WriteFileBytes(site + QStringLiteral("/nmt"), "88,5");
    const QUrl url(server.HttpUrl(QStringLiteral("/site/bindings")));
    const QString host = url.host() + QLatin1Char(':') + QString::number(url.port()) + url.path();
    SetGeoportalHosts({host, host, host});
    int chooserCalls = 0;
    int tCount = 0;
    // Counts the rows numbered T, so the command that inserts all points can be checked by the
    // difference and not by a row position.
    auto countT = [this] { return int(Column(1, 1, Frm->StG2->RowCount() - 1).count(QStringLiteral("T"))); };
    // Looks among the grid's own actions first and then in the toolbars. The return type is
    // spelled out because the lambda returns both a QAction pointer and nullptr, which could not
    // be deduced to one type.
    auto item = [this](const char *aName) -> QAction * {
        for (QAction *a : Frm->StG2->actions())
            if (a->objectName() == QLatin1String(aName))
                return a;
        for (QToolBar *bar : Frm->findChildren<QToolBar *>())
            for (QAction *a : bar->actions())
                if (a->objectName() == QLatin1String(aName))
                    return a;
        return nullptr;
    };
    // Prepare runs just before the trigger and Reached just after it. An empty Prepare means that
    // the case builds on the state left by the one before.
    struct Case
    {
        const char *Name;
        std::function<void()> Prepare;
        std::function<bool()> Reached;
    };
    // The vertical picks follow from scale 100 and reference 100: drawing height 30 reads as
    // 103.00, and 10 as 101.00, which is row 1. Point T, added for Button12, serves the later
    // cases that need a table point. The interpolation puts 101.00 back into row 1 first, so that
    // row 2, halfway to 103.00, gets 102.00.
    const Case cases[] = {
        {"ButtonGetPointHorizontal",
         [&] {
             // The Y cell is emptied first, so the 210.00 expected afterwards has to come from the
             // pick.
             Frm->StG2->SetCells(3, 2, QString());
             PlanApp().Picks = {TCadPoint3D{210, 100, 0}};
             Frm->StG2->setCurrentCell(2, 5);
         },
         [&] { return Cell(Frm->ColY, 2) == QLatin1String("210.00"); }},
        {"ButtonSendClickHorizontal", [&] { PlanApp().Clicks.clear(); }, [&] { return PlanApp().Clicks.size() == 1; }},
        {"ButtonFindPointByClickingHorizontal", [&] { PlanApp().Picks = {TCadPoint3D{219, 100, 0}}; },
         [&] { return Frm->StG2->Row() == 3; }},
        {"ButtonZoomToPointHorizontal", [&] { PlanApp().ZoomCentres.clear(); },
         [&] { return PlanApp().ZoomCentres.size() == 1; }},
        {"ButtonGetPointVertical", [&] { SectionApp().Picks = {TCadPoint3D{0, 30, 0}}; Frm->StG2->setCurrentCell(2, 5); },
         [&] { return Cell(5, 2) == QLatin1String("103.00"); }},
        {"ButtonSendClickVertical", [&] { SectionApp().Clicks.clear(); }, [&] { return SectionApp().Clicks.size() == 1; }},
        {"ButtonFindPointByClickingVertical", [&] { SectionApp().Picks = {TCadPoint3D{0, 10, 0}}; },
         [&] { return Frm->StG2->Row() == 1 && Frm->StG2->Col() == 5; }},
        {"ButtonZoomToPointVertical", [&] { SectionApp().ZoomCentres.clear(); },
         [&] { return SectionApp().ZoomCentres.size() == 1; }},
        {"ButtonSwitchToDrawing", [] {}, [&] { return Editors->Section->Shown; }},
        {"Button12", [&] { Table.AddPoint(QStringLiteral("T"), QString(), 100, 201, 111); PlanApp().Picks = {TCadPoint3D{200, 100, 0}}; Frm->StG2->setCurrentCell(1, 5); },
         [&] { return Cell(5, 1) == QLatin1String("111.00"); }},
        {"MenuItemGetElevationFromMap2", [&] { PlanApp().Picks = {TCadPoint3D{200, 100, 0}}; },
         [&] { return Cell(5, 1) == QLatin1String("#T"); }},
        {"Interpolujrzdn1", [&] { Frm->StG2->SetCells(5, 1, QStringLiteral("101.00")); Frm->StG2->setCurrentCell(2, 5); },
         [&] { return Cell(5, 2) == QLatin1String("102.00"); }},
        {"MenuItemAddPoints1", [&] { PlanApp().Picks = {TCadPoint3D{230, 100, 0}, std::nullopt}; Frm->StG2->setCurrentCell(4, 5); },
         [&] { return Cell(3, 4) == QLatin1String("230.00"); }},
        {"MenuItemAddPoints2", [&] { PlanApp().Picks = {TCadPoint3D{201, 100, 0}, std::nullopt}; Frm->StG2->setCurrentCell(5, 5); },
         [&] { return Cell(1, 5) == QLatin1String("T"); }},
        {"MenuItemFindAndAddMorePoints",
         [&] { SetSectionInputQuery([](const QString &, const QString &, QString &) { return false; }); },
         [&] { return Frm->maxds == QLatin1String("10,00"); }},
        {"MenuItemFindAndInsertAllPoints",
         [&] {
             // The count is taken before the trigger because an earlier case has already put a row
             // numbered T into the grid. The handler accepts only the box with the expected title
             // and the default 5, so another box would be cancelled and the count would not
             // change.
             tCount = countT();
             SetSectionInputQuery([](const QString &aTitle, const QString &, QString &aValue) {
                 return aTitle.startsWith(QStringLiteral("Wyszukaj")) && aValue == QLatin1String("5");
             });
         },
         [&] { return countT() == tCount + 1; }},
        {"MenuItemWstawRzednaZGeoportalu",
         [&] {
             // Row 1 gets coordinates that the catalogue can assign to a system; the small ones
             // used so far serve the picks alone.
             Frm->StG2->SetCells(2, 1, QStringLiteral("500000.00"));
             Frm->StG2->SetCells(3, 1, QStringLiteral("600000.00"));
             Frm->StG2->setCurrentCell(1, 5);
         },
         [&] { return Cell(5, 1) == QLatin1String("88.50"); }},
        {"MenuItemDrawLocation",
         [&] {
             // The chooser counts its calls and cancels, so reaching it is proof enough and
             // nothing is drawn. It stays installed for the next case, which is why that one
             // expects a count of 2.
             SetSectionFilesChooser([&](const QStringList &, QStringList &) {
                 ++chooserCalls;
                 return false;
             });
         },
         [&] { return chooserCalls == 1; }},
        {"MenuItemDrawLinesAllPoints", [] {}, [&] { return chooserCalls == 2; }},
        {"MenuItemInterpolateElevation2",
         [&] {
             // Row 2 is moved to easting 202, one unit from T at 201, whose height of 111 replaces
             // the interpolated value.
             Frm->StG2->SetCells(2, 2, QStringLiteral("100.00"));
             Frm->StG2->SetCells(3, 2, QStringLiteral("202.00"));
             Frm->StG2->setCurrentCell(2, 5);
         },
         // The only table point with height, 1 from the row's point, gives its height.
         [&] { return Cell(5, 2) == QLatin1String("111.00"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        QAction *a = item(c.Name);
        // A missing action ends the test here, because the lines below use the pointer.
        ASSERT_TRUE(a);
        EXPECT_TRUE(a->isEnabled());
        c.Prepare();
        a->trigger();
        EXPECT_TRUE(c.Reached());
    }
    // The "Kreśl" menu holds the drawing items too.
    QStringList draw;
    // The menu is found by its Polish caption, and the object names of its entries are collected.
    for (QAction *top : Frm->menuBar()->actions())
        if (top->text() == QStringLiteral("Kreśl"))
            for (QAction *a : top->menu()->actions())
                draw << a->objectName();
    EXPECT_TRUE(draw.contains(QStringLiteral("MenuItemDrawLocation")));
    EXPECT_TRUE(draw.contains(QStringLiteral("MenuItemAddPoints1")));
    // The national service's item shows with the Polish language only.
    SetGeoportalHosts(DefaultGeoportalHosts());
    // The language name alone does not change the window; SetLanguageTexts applies it, so it has
    // to be called after each switch. The test ends in Polish, as the later tests expect Polish
    // captions.
    SetCurrentLanguageName(QStringLiteral("English"));
    Frm->SetLanguageTexts();
    EXPECT_FALSE(item("MenuItemWstawRzednaZGeoportalu")->isVisible());
    SetCurrentLanguageName(QStringLiteral("Polski"));
    Frm->SetLanguageTexts();
    EXPECT_TRUE(item("MenuItemWstawRzednaZGeoportalu")->isVisible());
}
