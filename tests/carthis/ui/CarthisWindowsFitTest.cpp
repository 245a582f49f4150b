// Every window of the program on a 1280 x 800 screen: the window's frame inside the screen's
// available area, each shown control inside its window, each tool bar command reachable (shown,
// or behind the tool bar's overflow arrow) and each grid column as wide as its title and the texts
// of its first rows.
//
// The screen of the test programs is the offscreen platform's default; the windows are checked
// on a screen of the size in question by running this program's own cases again on an offscreen
// screen configured to 1280 x 800.
#include "AboutBox.h"
#include "AngleSelForm.h"
#include "ArcsToPolylinesForm.h"
#include "AsyncItemsList.h"
#include "AtrybutyF.h"
#include "CadModelGdalWriterConfig.h"
#include "CadModelGdalWriterConfig2.h"
#include "CadTableView.h"
#include "CarthisWindowsTestSupport.h"
#include "ColorPicker.h"
#include "CorvaneCplFrm.h"
#include "CorvaneDetectFrm.h"
#include "CorvaneRunErrFrm.h"
#include "CorvaneSelectFrm.h"
#include "CountriesList.h"
#include "CrossSectionFrm.h"
#include "CrossSectionsCreatorView.h"
#include "DontWaitForTask.h"
#include "EGiBWojewodztwoPowiat.h"
#include "EntityQueriesView.h"
#include "EsriAscReaderSetup.h"
#include "FileListDialog.h"
#include "FilterManagerForm.h"
#include "FilterManagerFormExp.h"
#include "FindDuplicatesSetup.h"
#include "FindObjectsForm.h"
#include "GdalBuffersForm.h"
#include "GeoTableCollection.h"
#include "GeoTableCollectionView.h"
#include "Intro1.h"
#include "Intro2.h"
#include "KvoGeoportalNMTAppl.h"
#include "MeshVolumeFrm.h"
#include "NMTcreatorView.h"
#include "PointInfo.h"
#include "PrintSet.h"
#include "ProgressBarF.h"
#include "Projections.h"
#include "RoadFrm.h"
#include "RvxDialogs.h"
#include "StdMessageDialog.h"
#include "SurvDataFileSelectorView.h"
#include "TalvaneLayersForm.h"
#include "TalvanePreferences.h"
#include "TalvaneRasterForm.h"
#include "TerrainBalanceFrm.h"
#include "TextAutoMoveSetup.h"
#include "TransHForm.h"
#include "TxtReport.h"
#include "UiTestSupport.h"
#include "WaitFrm.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The window of class T that the program opened last, if any.
template <class T> T *OpenWindow()
{
    // Matches by dynamic_cast, so a window of a class derived from T counts too, and hidden
    // windows are passed over. The loop does not stop at the first match: with several visible
    // windows of T, the last one in Qt's list is returned. Without a match the result is null,
    // which the loop over the forms reports as a failed case.
    T *found = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *window = dynamic_cast<T *>(w); window && window->isVisible())
            found = window;
    return found;
}

// The main window, its editor and every form they open, on a screen of 1280 x 800 (the cases
// run only there: see CarthisWindowsFit below).
class CarthisWindowsFitOnScreen : public carthistest::TCarthisWindowsTest
{
protected:
    // GTEST_SKIP returns from SetUp before the base SetUp has run, so on any other screen neither
    // the windows nor the test settings are set up here. GoogleTest still calls TearDown after a
    // skip.
    void SetUp() override
    {
        if (!uitest::OnFitScreen())
            GTEST_SKIP() << "runs on a 1280 x 800 screen, started by CarthisWindowsFit";
        carthistest::TCarthisWindowsTest::SetUp();
    }
    void TearDown() override
    {
        // After a skipped SetUp there is no main window, and the base TearDown must not run for a
        // set-up that never happened.
        if (!Form)
            return;
        // Sweeps up what a case left open, for instance when a failed ASSERT ended it before its
        // own close. The main window and the editor are left to the base TearDown, and windows
        // with a parent widget are left to that parent.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w != Form.data() && w != Editor.data() && w->isVisible() && !w->parentWidget())
                w->close();
        // Tables still listed after the sweep are deleted outright, so that none is left when the
        // base TearDown runs.
        for (TfrmCadTableView *table : TfrmCadTableView::OpenForms())
            delete table;
        QApplication::processEvents();
        carthistest::TCarthisWindowsTest::TearDown();
    }

    // Closed shapes on layers with names of several lengths, as a drawing of a survey has.
    void DrawParcelsOnLayers()
    {
        // Draws four rectangles of 40 x 30 side by side, one for each layer: x starts at 100 and
        // grows by 60, so they begin at 100, 160, 220 and 280 with gaps of 20. Each call adds the
        // same four shapes at the same places again. Nothing here removes earlier ones, so cases
        // that share an editor also share a growing drawing.
        const auto space = ModelSpace();
        const QStringList layers{QStringLiteral("budynki"), QStringLiteral("Zieleń urządzona miejska"),
                                 QStringLiteral("drogi"), QStringLiteral("Wody powierzchniowe stojące")};
        double x = 100;
        for (const QString &layer : layers) {
            // The layer is added before the polyline is given its name. On a repeated call the
            // name has been added before.
            Editor->CadDoc->Get_Layers()->Add(layer);
            const auto poly = space->Add3DPoly(TCadPoint3DArray{{x, 100, 0}, {x + 40, 100, 0}, {x + 40, 130, 0}, {x, 130, 0}});
            poly->Set_Closed(true);
            poly->Set_LayerName(layer);
            x += 60;
        }
        Editor->Redraw(false);
    }
    // Looks the action up by its object name, at any depth below the editor. The callers trigger
    // the result without a check, so the name has to be that of an existing action.
    QAction *EditorItem(const char *aName) const
    {
        return Editor->findChild<QAction *>(QLatin1String(aName));
    }
};

// Open is a function, not a ready window, so that each window comes into being only when its turn
// comes and the earlier ones have been closed. Name appears in the failure messages, and its
// beginning goes into the name of the screenshot.
struct TFormCase {
    const char *Name;
    // Opens the window as the program does and gives it; the test closes it.
    std::function<QWidget *()> Open;
};

} // namespace

// Opens the windows one at a time on the same main window and editor, measures each and closes it
// before the next. A window that does not fit is only an EXPECT failure, so the rest are still
// checked; a window that does not open ends the whole case.
TEST_F(CarthisWindowsFitOnScreen, EveryFormLiesInsideTheScreen)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    // A form built on its own, shown at the size it gives itself.
    const auto build = [](QWidget *aWindow) {
        // With this attribute the close() at the end of the loop also disposes of the window, so
        // the cases need no clean-up of their own.
        aWindow->setAttribute(Qt::WA_DeleteOnClose);
        // Uses show() and not exec(), even for dialogs: exec() would block in its own event loop
        // and the window could not be measured from here.
        aWindow->show();
        return aWindow;
    };
    // The two forms that use the collection get only a raw pointer to it, so it is kept here while
    // they are open.
    auto geoTables = std::make_shared<TGeoTableCollection>();
    const TFormCase forms[] = {
        {"main window", [this]() -> QWidget * { return Form; }},
        {"editor", [this]() -> QWidget * { return Editor; }},
        {"angle picker (double click on the angle field of an editor at the top of the screen)",
         [this]() -> QWidget * {
             // Puts the editor in the corner of the available area, so that the picker opens from
             // a field close to the screen's edge. The move is processed before the double click,
             // which goes to the middle of the field.
             Editor->move(QApplication::primaryScreen()->availableGeometry().topLeft());
             QApplication::processEvents();
             QTest::mouseDClick(Editor->AngleEdit, Qt::LeftButton);
             return OpenWindow<TAngleSelForm>();
         }},
        {"editor: Aktywny kąt...",
         [this]() -> QWidget * {
             // This works only because the command returns with its window still open. If the
             // window ran modally, trigger() would come back after it was closed and OpenWindow
             // would find nothing. The other cases that trigger a command rely on the same.
             EditorItem("MenuActiveAngle")->trigger();
             return OpenWindow<TAngleSelForm>();
         }},
        {"editor: Warstwy...",
         [this]() -> QWidget * {
             EditorItem("MenuLayers")->trigger();
             return OpenWindow<TTalvaneLayersForm>();
         }},
        {"editor: preferences", [&, this]() { return build(new TPreferF(Editor)); }},
        {"editor: print set-up", [&, this]() { return build(new TPrintSet(Editor)); }},
        {"editor: rasters", [&, this]() { return build(new TTalvaneRasterForm(Editor)); }},
        {"section editor (Przekroje i profile > Edytor...)",
         [this]() -> QWidget * {
             Trigger("MenuItemCrossSectionEditor");
             return OpenWindow<TCrossSectionFrm>();
         }},
        {"terrain balance (Bilans terenu > całkowity)",
         [this]() -> QWidget * {
             // Drawn before the command is triggered, so that it finds closed shapes on several
             // layers.
             DrawParcelsOnLayers();
             Trigger("MenuItemTerrainBalanceAll");
             return OpenWindow<TFrmTerrainBalance>();
         }},
        {"attribute table (Lista obiektów)",
         [this]() -> QWidget * {
             DrawParcelsOnLayers();
             return TfrmCadTableView::ShowCadTableViewForEntities(ModelSpace(), QStringLiteral("Lista obiektów"), true);
         }},
        {"attribute table: edit record",
         [&, this]() -> QWidget * {
             DrawParcelsOnLayers();
             // The table stays open behind the window under test, which works on the table's
             // model. Only the edit window is returned and measured; the table is deleted at the
             // end of the loop's pass. Record 0 exists because the shapes were drawn first.
             auto *table = TfrmCadTableView::ShowCadTableViewForEntities(ModelSpace(), QStringLiteral("Lista obiektów"), true);
             return build(new TfrmCadTableViewEdit(table, table->Model(), 0));
         }},
        {"attribute table: choose an attribute",
         [&, this]() -> QWidget * {
             DrawParcelsOnLayers();
             auto *table = TfrmCadTableView::ShowCadTableViewForEntities(ModelSpace(), QStringLiteral("Lista obiektów"), true);
             return build(new TfrmCadTableViewSelectProperty(table, table->Model(), false));
         }},
        {"duplicates found",
         [&, this]() -> QWidget * {
             DrawParcelsOnLayers();
             // By now the earlier cases have drawn the same four rectangles several times over, so
             // the model space holds shapes that coincide.
             return build(new TDuplicatesListFrm(QStringLiteral("Duplikaty"), ModelSpace(), ModelSpace()));
         }},
        {"message", [&, this]() {
             return build(new TVmMessageDialog(QStringLiteral("Rysunek został zmieniony. Czy chcesz zapisać zmiany?"),
                                               TMsgDlgType::mtConfirmation, mbYes | mbNo | mbCancel, 0, Form));
         }},
        {"progress", [&, this]() { return build(new TfrmProgressBar([] {}, Form)); }},
        {"object attributes", [&, this]() { return build(new TAtrybutyFrm(Form)); }},
        {"layer selector / queries", [&, this]() { return build(new TfrmEntityQueriesView(Form)); }},
        {"find objects", [&, this]() { return build(new TfrmFindObjects(Form)); }},
        {"filter manager", [&, this]() { return build(new TfrmFilterManager(Form)); }},
        {"expression editor", [&, this]() { return build(new TfrmFilterManagerFormExp(Form)); }},
        {"duplicates set-up", [&, this]() { return build(new TFindDuplicatesSetupFrm(Form)); }},
        {"arcs to polylines", [&, this]() { return build(new TArcsToPolylinesFrm(Form)); }},
        {"text auto-move set-up", [&, this]() { return build(new TTextAutoMoveSetupFrm(Form)); }},
        {"height transformation", [&, this]() { return build(new TTransHfrm(Form)); }},
        {"text report", [&, this]() { return build(new TtxtreportF(Form)); }},
        {"sections creator", [&, this]() { return build(new TfrmCrossSectionsCreatorView(Form)); }},
        {"survey data files", [&, this]() { return build(new TfrmSurvDataFileSelectorView(Form)); }},
        {"geo tables", [&, this]() { return build(new TfrmGeoTableCollectionView(Form, geoTables.get())); }},
        {"terrain model creator", [&, this]() { return build(new TfrmNMTcreatorView(Form, geoTables.get())); }},
        {"mesh volume", [&, this]() { return build(new TfrmMeshVolume(Form, ModelSpace())); }},
        {"road", [&, this]() { return build(new TRoadFrm(Form)); }},
        {"GDAL export set-up",
         [&, this]() {
             return build(new TFrmCadModelGdalWriterConfig(Form, ModelSpace(), TFrmCadModelGdalWriterConfig::efSHP));
         }},
        {"GDAL export options", [&, this]() { return build(new TfrmCadModelGdalWriterConfig2(Form)); }},
        {"ESRI grid set-up", [&, this]() { return build(new TfrmEsriAscReaderSetup(Form)); }},
        {"GDAL buffers", [&, this]() { return build(new TfrmGdalBufory(Form)); }},
        {"projections", [&, this]() { return build(new TProjectionsFrm(Form)); }},
        {"countries", [&, this]() { return build(new TCountriesListFrm(Form)); }},
        {"EGiB voivodeship and county", [&, this]() { return build(new TfrmEGiBWojewodztwoPowiat(true, Form)); }},
        {"terrain model download", [&, this]() { return build(new TfrmNumerycznyModelTerenuDownload2(Form)); }},
        {"point information", [&, this]() { return build(new TPointInfoFrm(Form)); }},
        {"CAD selection", [&, this]() { return build(new TCorvaneSelectFrm(Form)); }},
        {"CAD detection", [&, this]() { return build(new TCorvaneDetectFrm(Form)); }},
        {"CAD link settings", [&, this]() { return build(new TCorvaneCplFrm(Form)); }},
        {"CAD start error", [&, this]() { return build(new TCorvaneRunErrFrm(Form)); }},
        {"input query", [&, this]() { return build(new TRvxInputQueryFrm(Form)); }},
        {"wait window", [&, this]() { return build(new TWaitFrm(Form)); }},
        {"background tasks", [&, this]() { return build(new TfrmAsyncItemsList(Form)); }},
        {"don't wait for the task", [&, this]() { return build(new TfrmDontWaitForTask(Form)); }},
        {"about", [&, this]() { return build(new TAboutBox(Form)); }},
        {"colour picker", [&, this]() { return build(new TColPickDlg(Form)); }},
        {"file list", [&, this]() { return build(new TFileListDlg(Form)); }},
        {"intro, first page", [&, this]() { return build(new TfrmIntro1(Form)); }},
        {"intro, second page", [&, this]() { return build(new TfrmIntro2(Form)); }},
    };
    const QRect screen = QApplication::primaryScreen()->availableGeometry();
    for (const TFormCase &form : forms) {
        // Adds the form's name to failures raised inside the functions called below, which do not
        // know which form is being checked.
        SCOPED_TRACE(form.Name);
        QPointer<QWidget> window = form.Open();
        ASSERT_TRUE(window) << form.Name;
        // Changes nothing for a window that is already visible. The pending events are then
        // processed so that the layout has settled before the picture is taken and the sizes are
        // read.
        window->show();
        QApplication::processEvents();
        // Taken before the check, so a window that does not fit has its picture too. Only the
        // first 20 characters of the name are used, with dashes for blanks: "attribute table: edit
        // record" gives "fit-attribute-table:-edi". Names of new cases should therefore differ
        // within those 20 characters.
        uitest::SaveScreenshot(window, QStringLiteral("fit-") + QString::fromLatin1(form.Name).left(20).replace(QLatin1Char(' '), QLatin1Char('-')));
        const QStringList problems = uitest::FitProblems(window, screen);
        EXPECT_TRUE(problems.isEmpty()) << form.Name << ":\n  " << qPrintable(problems.join(QStringLiteral("\n  ")));
        // The main window and the editor are cases themselves, but later cases open their windows
        // from them, so these two stay open.
        if (window != Form.data() && window != Editor.data())
            window->close();
        // Removes the tables that the attribute table cases opened, including those left behind an
        // edit or selection window, before the next form is opened.
        for (TfrmCadTableView *table : TfrmCadTableView::OpenForms())
            delete table;
        QApplication::processEvents();
    }
}

// The table window's commands that do not fit beside each other are reached through the tool
// bar's overflow arrow: its menu holds the export, with the export's own menu of destinations.
TEST_F(CarthisWindowsFitOnScreen, TableExportIsReachedThroughTheOverflowArrow)
{
    DrawParcelsOnLayers();
    QPointer<TfrmCadTableView> table =
        TfrmCadTableView::ShowCadTableViewForEntities(ModelSpace(), QStringLiteral("Lista obiektów"), true);
    ASSERT_TRUE(table);
    // As narrow as the window lets itself be made: the commands can't all stand in one row.
    table->resize(table->minimumSizeHint().width(), table->height());
    // The tool bar moves buttons behind its arrow when it is laid out again, so the resize has to
    // be processed before any visibility is read.
    QApplication::processEvents();
    auto *bar = table->findChild<QToolBar *>();
    ASSERT_TRUE(bar);
    QWidget *exportButton = bar->widgetForAction(table->actExport);
    ASSERT_TRUE(exportButton);
    // A precondition of the case: if the export still had room in the row, the rest would prove
    // nothing about the overflow arrow.
    ASSERT_FALSE(exportButton->isVisible()) << "the export fits beside the others at " << table->width() << " px";
    // This is the object name Qt itself gives the extension button of a QToolBar; the program does
    // not set it.
    auto *more = bar->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"));
    ASSERT_TRUE(more && more->isVisible()) << "no overflow arrow";
    // The arrow's place is converted to the table's own coordinates, as rect() starts at 0,0. In a
    // table 600 wide, an arrow 20 wide at x = 580 ends at pixel 599 and is inside; at x = 590 it
    // would end at 609 and fail.
    const QRect at(more->mapTo(table, QPoint(0, 0)), more->size());
    EXPECT_TRUE(table->rect().contains(at)) << qPrintable(uitest::RectText(at)) << " in " << qPrintable(uitest::RectText(table->rect()));
    // The arrow's menu, looked at on each pass of its event loop, then closed.
    QList<QAction *> offered;
    // The click below opens the menu in a nested event loop and does not return until the menu is
    // closed, so the menu has to be read and closed from a timer that runs inside that loop.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, &closer, [&offered, &closer] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            // The actions are copied before the menu is closed, since closing it ends the nested
            // loop and lets the click return.
            offered = menu->actions();
            menu->close();
            closer.stop();
        }
    });
    // Started before the click, because nothing after the click runs while the menu is up. Ticks
    // that come before the menu is shown find no popup and do nothing.
    closer.start(0);
    QTest::mouseClick(more, Qt::LeftButton);
    // Needed when no menu came up: the timer would otherwise keep running and close some later
    // popup. The list is then empty and the check below fails with 0 commands.
    closer.stop();
    QApplication::processEvents();
    EXPECT_TRUE(offered.contains(table->actExport)) << offered.size() << " commands behind the arrow";
    // The export keeps its own menu when it is reached through the arrow, so its destinations can
    // be chosen from there as well.
    EXPECT_EQ(table->actExport->menu(), table->mnuExport);
}

// The cases above, run by this program itself on an offscreen screen of 1280 x 800.
TEST(CarthisWindowsFit, EveryFormFitsA1280x800Screen)
{
    // The filter takes every case of the fixture, so a new one is included without a change here,
    // while a renamed fixture needs the new name. It does not match this test, whose suite is
    // "CarthisWindowsFit" without "OnScreen", so the second run does not start itself again.
    uitest::ExpectCasesPassOnFitScreen(QStringLiteral("CarthisWindowsFitOnScreen.*"));
}
