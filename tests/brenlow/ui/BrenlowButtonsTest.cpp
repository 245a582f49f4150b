// Brenlow's tool window over a sheet in memory and a scripted editor as the link's platform 50:
// the three or five buttons, the options dialog (defaults, Cancel, OK), a point written into the
// row and sent as a click, zooms to a row and to a "#" link, the nearest row to a pick, the
// fill commands writing into the column active when they started, the selected texts, and the
// start without a spreadsheet.
#include "AppIniFile.h"
#include "BrenlowButtonsMain.h"
#include "BrenlowButtonsOptions.h"
#include "BrenlowSheetTestSupport.h"
#include "CadLinkTestSupport.h"
#include "Corvane.h"
#include "IniFiles.h"
#include "RunningEditorTestSupport.h"
#include "StdDialogs.h"
#include "UiTestSupport.h"

#include "../../coords/ManagerTestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QMenu>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

using brenlowtest::TMemoryBrenlowSheet;
using namespace cadlinktest;

namespace {

// Drives the window's commands with both of its partners replaced by recorders, so no office or
// CAD program is needed. A test puts its input into the sheet in memory and into the scripted
// editor's queue of points, calls a click handler or triggers a menu item, and compares what the
// recorders logged: cells written or selected, focus changes, and calls to the editor. Messages go
// to a hook that logs the text and returns a preset answer, so no dialog waits for a user. The
// window, sheet and logs are new for each test.
class BrenlowButtonsTest : public CadLinkTest
{
protected:
    void SetUp() override
    {
        CadLinkTest::SetUp();
        // The settings file beside the program is the one used when it exists: each test its own.
        ASSERT_TRUE(brenlowtest::UseEmptyBrenlowIni(Folder.path()));
        Editor = std::make_shared<TRecordingEditor>();
        App = TPickingEditorApplication::CreatePicking();
        Editor->Application = App;
        SetCadLinkEditor(Editor);
        CadPlatform = cadRvxCad;
        CadInteractive = false;
        Sheet = std::make_shared<TMemoryBrenlowSheet>();
        // The hook captures the fixture, not a copy of the answer, so a test can change Answer
        // between two commands and the next question gets the new one.
        SetMessageDialogHook([this](const QString &aMsg, TMsgDlgType, TMsgDlgButtons, qint64) {
            Messages << aMsg;
            return Answer;
        });
        Form = new TBrenlowButtonsFrm;
        Form->SetSheet(Sheet);
        // The first showing connects to the sheet in memory, never to an office.
        Form->SetSheetConnector([] { return true; });
    }
    void TearDown() override
    {
        // The window is deleted while the hook is still set, so a message during its destruction
        // would be logged, not shown. The hook must then go, because it points to this fixture.
        delete Form;
        SetMessageDialogHook({});
        DoneAppIniFile();
        CadLinkTest::TearDown();
    }
    int VisibleButtons() const
    {
        int visible = 0;
        // isVisibleTo asks whether a button would show if the window did, so the count does not
        // depend on the window being on screen.
        for (QToolButton *b : {Form->BtnZoom, Form->BtnFindPointByClicking, Form->BtnPointToCell, Form->BtnCellToPoint,
                               Form->BtnMooreOptions})
            visible += b->isVisibleTo(Form) ? 1 : 0;
        return visible;
    }

    std::shared_ptr<TRecordingEditor> Editor;
    // Its Points are handed out as the user's picks, and its Calls log what the window asked of
    // the drawing.
    std::shared_ptr<TPickingEditorApplication> App;
    std::shared_ptr<TMemoryBrenlowSheet> Sheet;
    TBrenlowButtonsFrm *Form = nullptr;
    QStringList Messages;
    // Yes by default, so commands that ask for confirmation go ahead unless a test says otherwise.
    int Answer = mrYes;
};

} // namespace

TEST_F(BrenlowButtonsTest, ThreeOrFiveButtonsAndTheWindowFollows)
{
    Form->show();
    EXPECT_TRUE(Form->MenuItemButtonsStandard->isChecked());
    EXPECT_EQ(VisibleButtons(), 3);
    // Measured after show(), when the layout has given the window its real width; the last width
    // check needs exactly this value back.
    const int narrow = Form->width();
    Form->MenuItemButtonsAll->trigger();
    EXPECT_EQ(VisibleButtons(), 5);
    EXPECT_GE(Form->width(), narrow + 50);
    // The choice is stored as soon as the item is triggered. The default of -1 tells a missing
    // entry from a stored 0.
    EXPECT_EQ(AppIniReadInteger(QStringLiteral("Buttons"), QStringLiteral("All"), -1), 1);
    Form->MenuItemButtonsStandard->trigger();
    EXPECT_EQ(VisibleButtons(), 3);
    EXPECT_EQ(Form->width(), narrow);
    EXPECT_EQ(AppIniReadInteger(QStringLiteral("Buttons"), QStringLiteral("All"), -1), 0);
    uitest::SaveArtifact(Form, QStringLiteral("BrenlowButtons"));
}

TEST_F(BrenlowButtonsTest, OptionsDefaultsCancelAndOk)
{
    TBrenlowButtonsOptionsFrm *options = Form->Options();
    // The settings file is empty here, so the values that follow are the built-in defaults.
    options->LoadConfig();
    EXPECT_EQ(options->EditDefColNr->value(), 2);
    EXPECT_EQ(options->EditMaxRows->value(), 10000);
    EXPECT_EQ(options->EditMaxEmptyCells->value(), 100);
    EXPECT_FALSE(options->CheckBoxActivateCADafterZOOM->isChecked());
    EXPECT_TRUE(Form->MenuItemButtonsStandard->isChecked());
    EXPECT_EQ(Form->ColumnX, 2);

    options->EditDefColNr->setValue(4);
    options->EditMaxEmptyCells->setValue(0);
    // OK does two things: it passes the new column on to the window and saves the controls to the
    // settings file.
    options->ButtonOKClick();
    EXPECT_EQ(Form->ColumnX, 4);
    {
        // Reads the entries back by name from the settings file. The section is the control's
        // class and the key its name, with a check box stored as 0 when it is off.
        TIniFile ini(GetAppIniFileName());
        EXPECT_EQ(ini.ReadString(QStringLiteral("TSpinEdit"), QStringLiteral("EditDefColNr"), QString()), QStringLiteral("4"));
        EXPECT_EQ(ini.ReadString(QStringLiteral("TSpinEdit"), QStringLiteral("EditMaxEmptyCells"), QString()), QStringLiteral("0"));
        EXPECT_EQ(ini.ReadString(QStringLiteral("TCheckBox"), QStringLiteral("CheckBoxActivateCADafterZOOM"), QString()),
                  QStringLiteral("0"));
        EXPECT_EQ(ini.ReadString(QStringLiteral("Buttons"), QStringLiteral("All"), QString()), QStringLiteral("0"));
    }
    // The 7 is never confirmed: Cancel puts the saved 4 back into the control, and the window
    // keeps its 4 as well.
    options->EditDefColNr->setValue(7);
    options->ButtonCancelClick();
    EXPECT_EQ(options->EditDefColNr->value(), 4);
    EXPECT_EQ(Form->ColumnX, 4);
    // Zero is a limit in its own right and must not turn back into the default of 100.
    EXPECT_EQ(Form->ScanLimits().MaxEmptyCells, 0);
    uitest::SaveArtifact(options, QStringLiteral("BrenlowOptions"));
}

TEST_F(BrenlowButtonsTest, PointToCellAndCellToPoint)
{
    Sheet->Row = 3;
    // The pick has the easting in X and the northing in Y, while the sheet takes the northing in
    // column 2 and the easting in column 3. The two values therefore change places on the way, and
    // are written with two decimals and a point.
    App->Points.push_back(TCadPoint3D{7500000.25, 5600000.5, 0});
    Form->BtnPointToCellClick();
    EXPECT_EQ(Sheet->Written, (QStringList{QStringLiteral("3,2=5600000.50"), QStringLiteral("3,3=7500000.25")}));
    EXPECT_EQ(Sheet->Focused, 1);
    // A cancelled pick changes nothing.
    Form->BtnPointToCellClick();
    // The first click used up the one queued point, so this second pick finds none and counts as
    // cancelled; the two cells written before remain the whole log.
    EXPECT_EQ(Sheet->Written.size(), 2);

    // Numbers as people type them: "5 600 010,5" with spaces and a decimal comma has to read as
    // 5600010.50, next to an easting with a decimal point. The click is then sent with the easting
    // first.
    Sheet->SetRow(4, QStringLiteral("5 600 010,5"), QStringLiteral("7500020.75"));
    Sheet->Row = 4;
    App->Calls.clear();
    Form->ToolbarButton976Click();
    EXPECT_EQ(App->Calls, QStringList{QStringLiteral("SendDataPoint 7500020.75 5600010.50 0.00")});
}

TEST_F(BrenlowButtonsTest, ZoomToTheRowOrToALinkedObject)
{
    const auto line = App->Document->Get_ModelSpace()->Add3DPoly(TCadPoint3DArray{TCadPoint3D{10, 20, 0}, TCadPoint3D{14, 26, 0}});
    // The text after "#" in a cell is matched against this handle, so "#2B" finds the line.
    line->Set_Handle(QStringLiteral("2B"));
    struct Case
    {
        QString Northing, Easting;
        // Two logs are compared: Calls holds what reached the application object, EditorCalls what
        // reached the editor around it, such as the selection.
        QStringList Calls;
        QStringList EditorCalls;
    };
    const Case cases[] = {
        {QStringLiteral("5600010"), QStringLiteral("7500020"),
         {QStringLiteral("ZoomCenter 7500020.00 5600010.00 0.00 1.00")}, {}},
        {QStringLiteral("#2B"), QString(),
         {QStringLiteral("ZoomWindow 10.00 20.00 14.00 26.00"), QStringLiteral("Prompt |Wykonany zoom do obiektu.")},
         {QStringLiteral("select 2B")}},
        {QStringLiteral("#działka"), QString(), {}, {}},
        {QString(), QString(), {}, {}},
    };
    // Coordinates centre the view with the easting first. "#2B" zooms to the line's extent, 10,20
    // to 14,26, and selects it. A "#" text that names no object, and an empty row, must leave both
    // logs empty.
    for (const Case &c : cases) {
        Sheet->Cells.clear();
        Sheet->Row = 5;
        Sheet->SetRow(5, c.Northing, c.Easting);
        App->Calls.clear();
        Editor->Calls.clear();
        // Sheet and logs were emptied just before, so nothing from the previous case can satisfy
        // or spoil this one.
        Form->BtnZoomClick();
        EXPECT_EQ(App->Calls, c.Calls) << qPrintable(c.Northing);
        EXPECT_EQ(Editor->Calls, c.EditorCalls) << qPrintable(c.Northing);
    }
}

TEST_F(BrenlowButtonsTest, NearestRowToAPickIsSelected)
{
    // The active column is not one of the coordinate columns, which shows that the selection moves
    // to the found row but stays in the user's column.
    Sheet->Col = 6;
    Sheet->SetRow(1, QStringLiteral("X"), QStringLiteral("Y"));
    Sheet->SetRow(2, QStringLiteral("100"), QStringLiteral("110"));
    Sheet->SetRow(3, QStringLiteral("100"), QStringLiteral("90"));
    App->Points.push_back(TCadPoint3D{100, 100, 0}); // easting 100, northing 100: rows 2 and 3 tie
    Form->BtnFindPointByClickingClick();
    // Rows 2 and 3 are both 10 away, with eastings 110 and 90, and the earlier row wins. The
    // heading in row 1 has no numbers and is passed over.
    EXPECT_EQ(Sheet->Selected, QStringList{QStringLiteral("2,6")});
    EXPECT_EQ(Sheet->Focused, 1);
    ASSERT_FALSE(App->Calls.isEmpty());
    EXPECT_EQ(App->Calls.first(), QStringLiteral("GetPoint Wskaż punkt:"));
}

TEST_F(BrenlowButtonsTest, FillCommandsWriteIntoTheColumnActiveAtTheirStart)
{
    cataloguetest::TScratchCatalogue catalogue;
    Sheet->Col = 5;
    Sheet->SetRow(1, QStringLiteral("5800000"), QStringLiteral("6500000"));
    Sheet->SetRow(2, QStringLiteral("500000"), QStringLiteral("500000"));
    // The user clicks into column 8 while the command runs.
    Sheet->OnRead = [this](int aRow, int) {
        if (aRow == 2)
            Sheet->Col = 8;
    };
    // The column switches to 8 when row 2 is read, before that row's result is written. Both
    // results must still land in column 5, so the command has to remember the column from its
    // start.
    Form->MenuItemCSname->trigger();
    // The easting 6500000 begins with 6, the zone number of the 2000 system, hence 2000/6; the
    // pair 500000, 500000 belongs to 1992.
    EXPECT_EQ(Sheet->Written, (QStringList{QStringLiteral("1,5=2000/6"), QStringLiteral("2,5=1992")}));
    // After the fill the window's row is back at 0, so no row of the finished walk lingers.
    EXPECT_EQ(Form->CurrentRow(), 0);
}

TEST_F(BrenlowButtonsTest, SelectedTextsGoIntoTheSheet)
{
    const auto space = App->Document->Get_ModelSpace();
    const auto first = space->AddText(QStringLiteral("Działka 12/3"), TCadPoint3D{7500100, 5600200, 0}, 1);
    first->Set_Handle(QStringLiteral("A1"));
    const auto second = space->AddText(QStringLiteral("Budynek"), TCadPoint3D{7500300, 5600400, 0}, 1);
    second->Set_Handle(QStringLiteral("A2"));
    // The active cell sets the start: the first text goes to row 2 and the next to row 3, with the
    // text itself in the active column 7.
    Sheet->Row = 2;
    Sheet->Col = 7;
    Form->MenuItemGetTextsClick();
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_TRUE(Messages[0].endsWith(QStringLiteral("Czy chcesz kontynuować?")));
    // A row is written as northing, easting, text. The insertion point's Y, 5600200, therefore
    // goes to column 2 and its X, 7500100, to column 3.
    EXPECT_EQ(Sheet->Written, (QStringList{QStringLiteral("2,2=5600200.00"), QStringLiteral("2,3=7500100.00"),
                                           QStringLiteral("2,7=Działka 12/3"), QStringLiteral("3,2=5600400.00"),
                                           QStringLiteral("3,3=7500300.00"), QStringLiteral("3,7=Budynek")}));
    // Declined: nothing written, and the file is gone either way.
    Sheet->Written.clear();
    Answer = mrNo;
    Form->MenuItemGetTextsClick();
    EXPECT_TRUE(Sheet->Written.isEmpty());
}

TEST_F(BrenlowButtonsTest, NoSpreadsheetClosesTheWindow)
{
    // Replaces the connector from SetUp before the first showing, which is when the connection is
    // tried.
    Form->SetSheetConnector([] { return false; });
    EXPECT_FALSE(Form->FirstShow());
    // FirstShow reports the failure by returning false and leaves a request to close; the window
    // object itself stays alive, so its menus can still be read below and TearDown can delete it.
    EXPECT_TRUE(Form->CloseRequested());
    EXPECT_EQ(Messages, QStringList{QStringLiteral("Nie wykryto arkusza kalkulacyjnego.\nUruchom Excel lub Calc i spróbuj ponownie.")});
    // The colour-style submenu comes first in "Opcje".
    ASSERT_FALSE(Form->MenuItemOptions->actions().isEmpty());
    EXPECT_EQ(Form->MenuItemOptions->actions().first()->text(), QStringLiteral("Styl kolorów"));
}
