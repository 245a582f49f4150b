// The attribute windows off screen over small drawings on the editor stand-in: the table window
// (a caption reused, the record editor writing back escaped values and staying open on
// "Entity not found.", the filter box on the fake clock, selection inside a polygon, labels),
// the queries window and the layer chooser, the object search and the one-entity dialog.
#include "AppIniFile.h"
#include "AtrybutyF.h"
#include "CadLinkEditorTestSupport.h"
#include "CadLinkTestSupport.h"
#include "CadModelImpl.h"
#include "CadTableServices.h"
#include "CadTableView.h"
#include "DuplicateSearch.h"
#include "FileDialogs.h"
#include "FilterManager.h"
#include "FilterManagerForm.h"
#include "FilterManagerFormExp.h"
#include "RecordingCadDrawing.h"
#include "EntityQueriesView.h"
#include "FindObjectsForm.h"
#include "TableExport.h"
#include "UiTestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QActionGroup>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

std::shared_ptr<ICadModelEntity> AddViewPoint(const std::shared_ptr<ICadModelEntities> &aSpace, double aX, double aY,
                                              const QString &aHandle, const QString &aXdata, const QString &aLayer)
{
    const auto point = aSpace->AddPoint(TCadPoint3D{aX, aY, 0});
    point->Set_Handle(aHandle);
    point->Set_XDataString(aXdata);
    point->Set_LayerName(aLayer);
    return point;
}

class TViewRecordingEditor : public cadlinktest::TRecordingEditor
{
public:
    bool ChangeEditorEntities(const std::vector<std::shared_ptr<ICadModelEntity>> &,
                              const std::function<void()> &aChange) override
    {
        ++Steps;
        aChange();
        return true;
    }
    int Steps = 0;
};

class CadTableViewTest : public cadlinktest::CadLinkTest
{
protected:
    void SetUp() override
    {
        CadLinkTest::SetUp();
        // The windows read and write their export settings in an ini file of the test's own: one
        // beside the program is the one used.
        QFile ini(Folder.filePath(QStringLiteral("Carthis.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.close();
        InitAppIniFile(Folder.filePath(QStringLiteral("Carthis")));
        ASSERT_EQ(GetAppIniFileName(), ini.fileName());
        Clock = std::make_shared<TFakeWaitClock>();
        SetWaitClock(Clock);
        Editor = std::make_shared<TViewRecordingEditor>();
        Editor->App = cadlinktest::TTestEditorApplication::Create();
        SetCadLinkEditor(Editor);
        CadPlatform = cadRvxCad;
        Space = Editor->App->Document->Get_ModelSpace();
        // A few parcels and a building as a GML import leaves them.
        AddViewPoint(Space, 10, 20, QStringLiteral("1A"), QStringLiteral("KOD=EGBD03;NUMER=12/3;OPIS=łąka"),
                     QStringLiteral("Dzialka ewidencyjna"));
        AddViewPoint(Space, 30, 40, QStringLiteral("1B"), QStringLiteral("KOD=EGBD03;NUMER=12/4"),
                     QStringLiteral("Dzialka ewidencyjna"));
        AddViewPoint(Space, 50, 60, QStringLiteral("1C"), QStringLiteral("KOD=BUBD01;KONDYGNACJE=2"),
                     QStringLiteral("Budynek"));
        Editor->App->Document->Get_Layers()->Add(QStringLiteral("Dzialka ewidencyjna"));
        Editor->App->Document->Get_Layers()->Add(QStringLiteral("Budynek"));
    }
    void TearDown() override
    {
        for (TfrmCadTableView *form : TfrmCadTableView::OpenForms())
            delete form;
        TAtrybutyFrm::CloseAll();
        QApplication::processEvents();
        ResetLayerTableDrawing();
        DoneAppIniFile();
        CadLinkTest::TearDown();
    }
    /// \brief Makes the editor's view the rectangle from (aX1, aY1) to (aX2, aY2).
    void SetView(double aX1, double aY1, double aX2, double aY2)
    {
        auto view = std::make_shared<CmViewport>();
        view->Set_Center(TCadPoint3D{(aX1 + aX2) / 2, (aY1 + aY2) / 2, 0});
        view->Set_Width(aX2 - aX1);
        view->Set_Height(aY2 - aY1);
        Editor->App->Document->Set_ActiveViewport(view);
    }
    std::shared_ptr<ICadModelEntities> Copies() const
    {
        auto copies = std::make_shared<CmEntities>();
        for (int i = 0; i < Space->Get_Count(); ++i) {
            const auto copy = Space->Item(i)->Copy();
            copy->Set_Handle(Space->Item(i)->Get_Handle());
            copies->AddObj(copy, true);
        }
        return copies;
    }

    std::shared_ptr<TFakeWaitClock> Clock;
    std::shared_ptr<TViewRecordingEditor> Editor;
    std::shared_ptr<ICadModelEntities> Space;
};

} // namespace

TEST_F(CadTableViewTest, CaptionReusedAndColumnsShown)
{
    TfrmCadTableView *form = TfrmCadTableView::ShowCadTableViewForEntities(Copies(), QStringLiteral("Działki"), true);
    ASSERT_TRUE(form);
    QApplication::processEvents();
    EXPECT_EQ(form->Model().RowCount(), 3);
    // Two layers: the layer column is there; the key is hidden, the handle shown.
    EXPECT_EQ(form->Model().ShowLayers(), TCadTableModel::slShow);
    EXPECT_TRUE(form->Grid()->isColumnHidden(form->Model().ColumnOf(QStringLiteral("PrimaryKey"))));
    EXPECT_FALSE(form->Grid()->isColumnHidden(form->Model().ColumnOf(QStringLiteral("Handle"))));
    uitest::SaveArtifact(form, QStringLiteral("CadTableView"));

    // The same caption: the open window, its rows kept.
    auto other = std::make_shared<CmEntities>();
    EXPECT_EQ(TfrmCadTableView::ShowCadTableViewForEntities(other, QStringLiteral("Działki"), true), form);
    EXPECT_EQ(form->Model().RowCount(), 3);
    EXPECT_EQ(TfrmCadTableView::FindAndShowForm(QStringLiteral("działki")), nullptr);
    TfrmCadTableView *second = TfrmCadTableView::ShowCadTableViewForEntities(other, QStringLiteral("Puste"), true);
    EXPECT_NE(second, form);
    EXPECT_EQ(form->OtherTableCaptions(), QStringList{QStringLiteral("Puste")});
}

TEST_F(CadTableViewTest, RecordEditorWritesBackAndStaysOpenOnFailure)
{
    const auto copies = Copies();
    TfrmCadTableView *form = TfrmCadTableView::ShowCadTableViewForEntities(copies, QStringLiteral("Edycja"), true);
    QApplication::processEvents();
    form->SetCurrentRow(0);
    const int opis = form->Model().ColumnOf(QStringLiteral("OPIS"));
    form->EditCurrentRecord([&](TfrmCadTableViewEdit &aEditor) {
        // Only editable columns: the attributes, not the handle, type, X, Y or layer.
        EXPECT_EQ(aEditor.Editors.size(), 4);
        EXPECT_FALSE(aEditor.ButtonOK->isEnabled());
        QLineEdit *edit = aEditor.Editors.value(opis);
        ASSERT_TRUE(edit);
        EXPECT_EQ(edit->text(), QStringLiteral("łąka"));
        edit->end(false);
        QTest::keyClicks(edit, QStringLiteral("; (sad)"));
        EXPECT_TRUE(aEditor.ButtonOK->isEnabled());
        aEditor.ButtonOK->click();
        EXPECT_EQ(aEditor.result(), QDialog::Accepted);
    });
    EXPECT_EQ(Space->Item(0)->Get_XDataString(),
              QStringLiteral("KOD=EGBD03;NUMER=12/3;OPIS=łąka#$3B #$28sad#$29;KONDYGNACJE="));
    EXPECT_EQ(form->Model().CellText(0, opis), QStringLiteral("łąka; (sad)"));
    EXPECT_EQ(Editor->Steps, 1);

    // The row's entity is gone from the table: the error is told, the editor stays open.
    copies->Item(1)->Set_Handle(QStringLiteral("ZZ"));
    form->SetCurrentRow(1);
    form->EditCurrentRecord([&](TfrmCadTableViewEdit &aEditor) {
        QTest::keyClicks(aEditor.Editors.value(opis), QStringLiteral("x"));
        aEditor.ButtonOK->click();
        EXPECT_EQ(aEditor.LastError, QStringLiteral("Entity not found."));
        EXPECT_TRUE(aEditor.isVisible());
        aEditor.ButtonCancel->click();
    });
    ASSERT_FALSE(Client->Messages.empty());
    EXPECT_EQ(Client->Messages.back().Msg, QStringLiteral("Entity not found."));
    EXPECT_EQ(Space->Item(1)->Get_XDataString(), QStringLiteral("KOD=EGBD03;NUMER=12/4"));
}

TEST_F(CadTableViewTest, FilterBoxAppliesAfterThePauseOrOnEnter)
{
    TfrmCadTableView *form = TfrmCadTableView::ShowCadTableViewForEntities(Copies(), QStringLiteral("Filtr"), true);
    QApplication::processEvents();
    const auto visibleRows = [form] { return form->Grid()->model()->rowCount(); };
    QTest::keyClicks(form->EditFilter, QStringLiteral("egbd"));
    EXPECT_EQ(visibleRows(), 3);
    Clock->Advance(1499);
    EXPECT_EQ(visibleRows(), 3);
    Clock->Advance(1);
    EXPECT_EQ(visibleRows(), 2);
    // The layer name counts too; Enter applies at once.
    form->EditFilter->setText(QStringLiteral("budynek"));
    QTest::keyClick(form->EditFilter, Qt::Key_Return);
    EXPECT_EQ(visibleRows(), 1);
    // Emptying the box shows every row.
    form->EditFilter->clear();
    EXPECT_EQ(visibleRows(), 3);

    // "Tylko zaznaczone" exports the selected rows; the plain export goes to the clipboard.
    form->Grid()->selectRow(2);
    form->actSelectedOnly->setChecked(true);
    form->ExportRows();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
              QStringLiteral("EntityType\tUchwyt\tX\tY\tKOD\tNUMER\tOPIS\tKONDYGNACJE\tWarstwa\r\n"
                             "Point\t1C\t60.00\t50.00\tBUBD01\t\t\t2\tBudynek\r\n")
                  .toStdString());
}

TEST_F(CadTableViewTest, ViewSwitchKeepsWhatTheCadViewShowsTestedEveryTwoSeconds)
{
    TfrmCadTableView *form = TfrmCadTableView::ShowCadTableViewForEntities(Copies(), QStringLiteral("Widok"), true);
    QApplication::processEvents();
    const auto visibleHandles = [form] {
        QStringList handles;
        for (int r = 0; r < form->Grid()->model()->rowCount(); ++r)
            handles << form->Grid()->model()->index(r, form->Model().ColumnOf(QStringLiteral("Handle"))).data().toString();
        return handles.join(QLatin1Char(','));
    };
    EXPECT_EQ(form->SwitchViewPortFilter->toolTip(), QStringLiteral("Pokazuj tylko widoczne w oknie CAD"));

    // Down: only the points inside the view; the view is tested again every two seconds.
    SetView(0, 10, 40, 50);
    form->SwitchViewPortFilter->trigger();
    EXPECT_TRUE(form->SwitchViewPortFilter->isChecked());
    EXPECT_TRUE(form->ViewPortTimerActive());
    EXPECT_EQ(form->SwitchViewPortFilter->toolTip(), QStringLiteral("Pokazuj wszystkie"));
    EXPECT_EQ(visibleHandles(), QStringLiteral("1A,1B"));
    // A pan shows within two seconds, the text unchanged.
    SetView(35, 45, 55, 65);
    Clock->Advance(1999);
    EXPECT_EQ(visibleHandles(), QStringLiteral("1A,1B"));
    Clock->Advance(1);
    EXPECT_EQ(visibleHandles(), QStringLiteral("1C"));
    // Only the lower-left corner moved: a change too.
    SetView(5, 15, 55, 65);
    Clock->Advance(2000);
    EXPECT_EQ(visibleHandles(), QStringLiteral("1A,1B,1C"));
    // Nothing moved and the same text: no new filtering.
    EXPECT_EQ(form->ApplyFilter(), 0);

    // The box and the view both hold.
    SetView(0, 10, 40, 50);
    form->EditFilter->setText(QStringLiteral("egbd03"));
    QTest::keyClick(form->EditFilter, Qt::Key_Return);
    EXPECT_EQ(visibleHandles(), QStringLiteral("1A,1B"));
    SetView(25, 35, 55, 65);
    Clock->Advance(2000);
    EXPECT_EQ(visibleHandles(), QStringLiteral("1B"));

    // Up: the view no longer counts, the text still does; the periodic test stops.
    form->SwitchViewPortFilter->trigger();
    EXPECT_FALSE(form->ViewPortTimerActive());
    EXPECT_EQ(form->SwitchViewPortFilter->toolTip(), QStringLiteral("Pokazuj tylko widoczne w oknie CAD"));
    EXPECT_EQ(visibleHandles(), QStringLiteral("1A,1B"));
    SetView(100, 100, 110, 110);
    Clock->Advance(10000);
    EXPECT_EQ(visibleHandles(), QStringLiteral("1A,1B"));
    form->EditFilter->clear();
    EXPECT_EQ(visibleHandles(), QStringLiteral("1A,1B,1C"));

    // Down with an empty box and no view from the CAD program: the rows stay.
    Editor->App->Document->Set_ActiveViewport(nullptr);
    form->SwitchViewPortFilter->trigger();
    EXPECT_EQ(visibleHandles(), QStringLiteral("1A,1B,1C"));
    EXPECT_TRUE(form->ViewPortTimerActive());
    // Closing the window stops the test.
    form->close();
    EXPECT_FALSE(form->ViewPortTimerActive());
}

TEST_F(CadTableViewTest, SelectionInsidePolygonAddsRows)
{
    TfrmCadTableView *form = TfrmCadTableView::ShowCadTableViewForEntities(Copies(), QStringLiteral("Poligon"), true);
    QApplication::processEvents();
    form->Grid()->selectRow(2);
    ASSERT_EQ(form->SelectedRows(), std::vector<int>{2});
    const auto square = Space->AddPolyline({TCadPoint3D{0, 0, 0}, TCadPoint3D{35, 0, 0}, TCadPoint3D{35, 45, 0},
                                             TCadPoint3D{0, 45, 0}});
    std::dynamic_pointer_cast<ICadModelVertexListEntity>(square)->Set_Closed(true);
    Editor->App->Picks.push_back(square);
    form->SelectInsidePolygon();
    // 1A and 1B lie inside; 1C stays selected.
    EXPECT_EQ(form->SelectedRows(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(Editor->App->PickPrompts, QStringList{QStringLiteral("Wskaż poligon:")});
}

// A title click sorts ignoring case in the order of the user's alphabet: "Ł" between "L" and
// "M", "Ż" after "Z".
TEST_F(CadTableViewTest, TitleClickSortsInTheUsersAlphabet)
{
    const char *const names[] = {"Żwir", "mak", "Łąka", "zorza", "Lipa", "Ćma", "car"};
    const auto entities = std::make_shared<CmEntities>();
    int n = 0;
    for (const char *name : names) {
        const auto point = entities->AddPoint(TCadPoint3D{double(n), 0, 0});
        point->Set_Handle(QString::number(++n));
        point->Set_XDataString(QStringLiteral("NAZWA=") + QString::fromUtf8(name));
    }
    TfrmCadTableView *form = TfrmCadTableView::ShowCadTableViewForEntities(entities, QStringLiteral("Sortowanie"), true);
    QApplication::processEvents();
    const int column = form->Model().ColumnOf(QStringLiteral("NAZWA"));
    form->Grid()->sortByColumn(column, Qt::AscendingOrder);
    QStringList shown;
    for (int r = 0; r < form->Grid()->model()->rowCount(); ++r)
        shown << form->Grid()->model()->index(r, column).data().toString();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("car"), QStringLiteral("Ćma"), QStringLiteral("Lipa"), QStringLiteral("Łąka"),
                                  QStringLiteral("mak"), QStringLiteral("zorza"), QStringLiteral("Żwir")}));
}

TEST_F(CadTableViewTest, LabelsOfTheChosenAttribute)
{
    // A value stored with escapes is drawn as the table shows it.
    Space->Item(1)->Set_XDataString(QStringLiteral("KOD=EGBD03;NUMER=12/4 #$28cz.#$29#$3B b"));
    TfrmCadTableView *form = TfrmCadTableView::ShowCadTableViewForEntities(Copies(), QStringLiteral("Etykiety"), true);
    QApplication::processEvents();
    // The CAD program's drawing, keeping what is imported into it.
    const auto drawing = std::make_shared<testsupport::TRecordingDrawingDocument>();
    drawing->Inner->Set_ActiveFontHeight(2.5);
    Editor->App->ActiveDocument = drawing;
    form->DrawLabels([](TfrmCadTableViewSelectProperty &aChooser) {
        QStringList offered;
        for (int i = 0; i < aChooser.lstProperties->count(); ++i)
            offered << aChooser.lstProperties->item(i)->text();
        EXPECT_FALSE(offered.contains(QStringLiteral("Handle")));
        EXPECT_FALSE(offered.contains(QStringLiteral("PrimaryKey")));
        EXPECT_FALSE(aChooser.CheckBoxEntitiesSelectedOnly->isEnabled());
        aChooser.lstProperties->setCurrentRow(int(offered.indexOf(QStringLiteral("NUMER"))));
        EXPECT_TRUE(aChooser.ButtonOK->isEnabled());
        return true;
    });
    // Two entities have a number: two texts, imported at once.
    ASSERT_EQ(drawing->Imports.size(), 1u);
    ASSERT_EQ(drawing->Imports[0].Count, 2);
    const auto label = std::dynamic_pointer_cast<ICadModelTextEntity>(drawing->Imports[0].Entities->Item(0));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->Get_TextString(), QStringLiteral("12/3"));
    EXPECT_DOUBLE_EQ(label->Get_Height(), 2.5);
    const auto second = std::dynamic_pointer_cast<ICadModelTextEntity>(drawing->Imports[0].Entities->Item(1));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->Get_TextString(), QStringLiteral("12/4 (cz.); b"));
}

TEST_F(CadTableViewTest, QueriesViewOpensLayerTablesAndChoosesLayers)
{
    int shown = 0;
    TfrmEntityQueriesView::ShowObjectAttributeTables(Editor->App->Document, 16, [&](TfrmEntityQueriesView &aView) {
        ++shown;
        EXPECT_EQ(aView.windowTitle(), QStringLiteral("Wybierz warstwę"));
        EXPECT_FALSE(aView.btnShowTables->isEnabled());
        // The filter raises national letters too.
        aView.EditFilter->setText(QStringLiteral("działka"));
        aView.ApplyFilter();
        EXPECT_EQ(aView.lstQueries->count(), 0);
        aView.EditFilter->setText(QStringLiteral("dzialka"));
        aView.ApplyFilter();
        ASSERT_EQ(aView.lstQueries->count(), 1);
        aView.lstQueries->item(0)->setSelected(true);
        EXPECT_TRUE(aView.btnShowTables->isEnabled());
        aView.btnShowTables->click();
        aView.btnShowTables->click(); // the open table is shown again
    });
    EXPECT_EQ(shown, 1);
    ASSERT_EQ(TfrmCadTableView::OpenForms().size(), 1);
    TfrmCadTableView *table = TfrmCadTableView::OpenForms().first();
    EXPECT_EQ(table->windowTitle(), QStringLiteral("Lista obiektów [Dzialka ewidencyjna]"));
    EXPECT_EQ(table->Model().RowCount(), 2);

    // A drawing with layers and no entities: told, nothing shown.
    const auto empty = CmDocument::Create();
    empty->Get_Layers()->Add(QStringLiteral("A"));
    TfrmEntityQueriesView::ShowObjectAttributeTables(empty, 16, [&](TfrmEntityQueriesView &) { ++shown; });
    EXPECT_EQ(shown, 1);
    ASSERT_FALSE(Client->Messages.empty());
    EXPECT_EQ(Client->Messages.back().Msg, QStringLiteral("Rysunek jest pusty!"));

    // The layer chooser: the default preselected and answered; a pick on the map gives its layer.
    EXPECT_EQ(TfrmEntityQueriesView::ShowCadTableViewLayersSelector(QStringLiteral("Wybierz warstwę działek"),
                                                                    QStringLiteral("Budynek"),
                                                                    [](TfrmEntityQueriesView &aView) {
                                                                        EXPECT_TRUE(aView.IsLayerSelector());
                                                                        EXPECT_EQ(aView.btnClose->text(), QStringLiteral("Anuluj"));
                                                                        return int(QDialog::Accepted);
                                                                    }),
              QStringLiteral("Budynek"));
    Editor->App->Picks.push_back(Space->Item(0));
    EXPECT_EQ(TfrmEntityQueriesView::ShowCadTableViewLayersSelector(QStringLiteral("Warstwa"), QString(),
                                                                    [](TfrmEntityQueriesView &aView) {
                                                                        aView.btnSelectOnMap->click();
                                                                        return aView.result();
                                                                    }),
              QStringLiteral("Dzialka ewidencyjna"));
    EXPECT_EQ(Editor->App->PickPrompts.last(), QStringLiteral("Warstwa:"));
    EXPECT_EQ(TfrmEntityQueriesView::ShowCadTableViewLayersSelector(QStringLiteral("Warstwa"), QString(),
                                                                    [](TfrmEntityQueriesView &) { return int(QDialog::Rejected); }),
              QString());
}

TEST_F(CadTableViewTest, ObjectSearchOpensTheFoundEntities)
{
    EXPECT_EQ(RunFindObjects([](TfrmFindObjects &aDialog) {
                  EXPECT_FALSE(aDialog.btnSearch->isEnabled());
                  aDialog.cbbAttributeName->setEditText(QStringLiteral("KOD"));
                  EXPECT_FALSE(aDialog.btnSearch->isEnabled());
                  aDialog.edtAttributeValue->setText(QStringLiteral("egbd03"));
                  EXPECT_TRUE(aDialog.btnSearch->isEnabled());
                  return true;
              }),
              2);
    ASSERT_EQ(TfrmCadTableView::OpenForms().size(), 1);
    EXPECT_EQ(TfrmCadTableView::OpenForms().first()->windowTitle(), QStringLiteral("KOD = EGBD03"));

    // A text search that matches nothing is told.
    EXPECT_EQ(RunFindObjects([](TfrmFindObjects &aDialog) {
                  aDialog.rbExpression->setChecked(true);
                  EXPECT_FALSE(aDialog.cbbAttributeName->isEnabled());
                  aDialog.edtTextValue->setText(QStringLiteral("12/"));
                  return true;
              }),
              0);
    ASSERT_FALSE(Client->Messages.empty());
    EXPECT_EQ(Client->Messages.back().Msg, QStringLiteral("Brak elementów spełniających kryteria."));
}

TEST_F(CadTableViewTest, AttributeDialogOfOnePickedEntity)
{
    Editor->App->Picks.push_back(Space->Item(0));
    TAtrybutyFrm *window = TAtrybutyFrm::EntityInfo();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Obiekt 1A"));
    EXPECT_EQ(window->PropGrid->rowCount(), 3);
    EXPECT_EQ(Editor->App->PickPrompts, QStringList{QStringLiteral("Wskaż element:")});
    uitest::SaveArtifact(window, QStringLiteral("AtrybutyFrm"));
    // The same entity again: the same window.
    Editor->App->Picks.push_back(Space->Item(0));
    EXPECT_EQ(TAtrybutyFrm::EntityInfo(), window);

    // Edit, add a row with separators, delete a row after a Yes; the string written is escaped.
    window->PropGrid->item(2, 1)->setText(QString());
    window->AddRow();
    ASSERT_EQ(window->PropGrid->rowCount(), 4);
    window->PropGrid->setItem(3, 0, new QTableWidgetItem(QStringLiteral("UWAGI")));
    window->PropGrid->setItem(3, 1, new QTableWidgetItem(QStringLiteral("a;b|c")));
    window->PropGrid->setCurrentCell(0, 0);
    Client->Answer = mrYes;
    window->DeleteRow();
    EXPECT_EQ(Client->Messages.back().Msg, QStringLiteral("Czy na pewno skasować atrybut KOD?"));
    ASSERT_EQ(window->PropGrid->rowCount(), 3);
    window->PageControl->setCurrentIndex(1);
    EXPECT_EQ(window->MemoRaw->toPlainText(), QStringLiteral("NUMER=12/3\nUWAGI=a;b|c"));
    EXPECT_TRUE(window->UpdateAttributes());
    EXPECT_EQ(Space->Item(0)->Get_XDataString(), QStringLiteral("NUMER=12/3;UWAGI=a#$3Bb#$7Cc;"));

    // A cancelled pick shows nothing.
    EXPECT_EQ(TAtrybutyFrm::EntityInfo(), nullptr);
    EXPECT_TRUE(Editor->App->Prompts.isEmpty());
}

// The window joined to the tables' filter and export: the service registered as the program does.
class CadTableServicesJoinTest : public CadTableViewTest
{
protected:
    void SetUp() override
    {
        CadTableViewTest::SetUp();
        PreviousDuplicatesHook = SetShowDuplicatesHook({});
        RegisterCadTableServices();
    }
    void TearDown() override
    {
        SetCadTableRowServices(nullptr);
        SetShowDuplicatesHook(PreviousDuplicatesHook);
        SetFileDialogHook({});
        CadTableViewTest::TearDown();
    }
    TShowDuplicatesHook PreviousDuplicatesHook;
};

TEST_F(CadTableServicesJoinTest, ExpressionTypedInTheBoxHidesRowsOnEnterOnly)
{
    TfrmCadTableView *form = TfrmCadTableView::ShowCadTableViewForEntities(Copies(), QStringLiteral("Wyrażenie"), true);
    QApplication::processEvents();
    const auto visibleRows = [form] { return form->Grid()->model()->rowCount(); };
    QTest::keyClicks(form->EditFilter, QStringLiteral("@KOD LIKE 'egbd%' AND NOT NUMER = '12/4'"));
    // The typing pause never applies an expression.
    Clock->Advance(5000);
    EXPECT_EQ(visibleRows(), 3);
    EXPECT_TRUE(form->LastFilterError.isEmpty());
    QTest::keyClick(form->EditFilter, Qt::Key_Return);
    ASSERT_EQ(visibleRows(), 1);
    EXPECT_EQ(form->Model().RowHandle(form->CurrentRow()), QStringLiteral("1A"));

    // Columns keep the attributes' names; the computed layer column and X take part too.
    form->EditFilter->setText(QStringLiteral("@X > 30 AND Layer <> 'Budynek'"));
    QTest::keyClick(form->EditFilter, Qt::Key_Return);
    ASSERT_EQ(visibleRows(), 1);
    EXPECT_EQ(form->Model().RowHandle(form->CurrentRow()), QStringLiteral("1B"));

    // An expression that does not compile is told with its place in the box; the rows stay.
    form->EditFilter->setText(QStringLiteral("@NIEMA = 1"));
    QTest::keyClick(form->EditFilter, Qt::Key_Return);
    EXPECT_TRUE(form->LastFilterError.startsWith(QStringLiteral("Błędne wyrażenie filtru (pozycja 2)")))
        << form->LastFilterError.toStdString();
    ASSERT_FALSE(Client->Messages.empty());
    EXPECT_EQ(Client->Messages.back().Msg, form->LastFilterError);
    EXPECT_EQ(visibleRows(), 1);

    // Plain text still filters after the pause, over the shown cells and the layer name.
    form->EditFilter->clear();
    EXPECT_EQ(visibleRows(), 3);
    QTest::keyClicks(form->EditFilter, QStringLiteral("budynek"));
    Clock->Advance(1500);
    EXPECT_EQ(visibleRows(), 1);
}

TEST_F(CadTableServicesJoinTest, ExportWritesTheVisibleRowsAsTheSettingsSay)
{
    TTableExportSettings settings;
    settings.Separ = 1;
    settings.Quote = false;
    settings.Write();
    // The value with ";" is quoted although quoting is off.
    Space->Item(0)->Set_XDataString(QStringLiteral("KOD=EGBD03;NUMER=12/3;OPIS=łąka#$3B sad"));
    TfrmCadTableView *form = TfrmCadTableView::ShowCadTableViewForEntities(Copies(), QStringLiteral("Eksport"), true);
    QApplication::processEvents();
    form->EditFilter->setText(QStringLiteral("egbd"));
    QTest::keyClick(form->EditFilter, Qt::Key_Return);
    ASSERT_EQ(form->Grid()->model()->rowCount(), 2);

    const QString target = Folder.filePath(QStringLiteral("działki.csv"));
    QString dialogTitle;
    SetFileDialogHook([&](TFileDialogEx &aDialog, QString &aChosen) {
        dialogTitle = aDialog.windowTitle();
        aChosen = target;
        return true;
    });
    form->ExportRows();
    EXPECT_EQ(dialogTitle, QStringLiteral("Zapisz do pliku CSV"));
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString expected = QStringLiteral("EntityType;Uchwyt;X;Y;KOD;NUMER;OPIS;KONDYGNACJE;Warstwa\r\n"
                                            "Point;1A;20.00;10.00;EGBD03;12/3;\"łąka; sad\";;Dzialka ewidencyjna\r\n"
                                            "Point;1B;40.00;30.00;EGBD03;12/4;;;Dzialka ewidencyjna\r\n");
    EXPECT_EQ(QString::fromUtf8(file.readAll()).remove(QChar(0xFEFF)).toStdString(), expected.toStdString());
    file.close();

    // A cancelled dialog writes nothing and tells nothing.
    QFile::remove(target);
    const size_t messages = Client->Messages.size();
    SetFileDialogHook([](TFileDialogEx &, QString &) { return false; });
    form->ExportRows();
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_EQ(Client->Messages.size(), messages);

    // To the clipboard, chosen in the export menu: the same CSV, then the user is told.
    form->actSaveToClipboard->trigger();
    form->ExportRows();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), expected.toStdString());
    ASSERT_FALSE(Client->Messages.empty());
    EXPECT_EQ(Client->Messages.back().Msg, QStringLiteral("Tabelka została zapisana do schowka."));
}

TEST_F(CadTableServicesJoinTest, ExportMenuShowsTheSettingsReadAtOpeningAndWritesThemAtClose)
{
    // Before any saved settings: to a file, tab, quotes and titles on, all rows.
    TfrmCadTableView *first = TfrmCadTableView::ShowCadTableViewForEntities(Copies(), QStringLiteral("Pierwsza"), true);
    EXPECT_TRUE(first->actSaveToFile->isChecked());
    EXPECT_TRUE(first->actSeparTab->isChecked());
    EXPECT_TRUE(first->actQuote->isChecked());
    EXPECT_TRUE(first->actColumnTitles->isChecked());
    EXPECT_FALSE(first->actSelectedOnly->isChecked());
    delete first;

    TTableExportSettings saved;
    saved.SaveTo = 2;
    saved.Separ = 1;
    saved.Quote = false;
    saved.ColNa = false;
    saved.Enc = QStringLiteral("Windows");
    saved.SelExp = true;
    saved.Write();
    TfrmCadTableView *form = TfrmCadTableView::ShowCadTableViewForEntities(Copies(), QStringLiteral("Menu"), true);
    QApplication::processEvents();
    EXPECT_TRUE(form->actSaveToSheet->isChecked());
    EXPECT_TRUE(form->actSeparSemicolon->isChecked());
    EXPECT_FALSE(form->actQuote->isChecked());
    EXPECT_FALSE(form->actColumnTitles->isChecked());
    EXPECT_TRUE(form->actSelectedOnly->isChecked());
    // The menu items are the ones the export menu offers, in its order.
    QStringList items;
    for (QAction *a : form->mnuExport->actions())
        items << (a->menu() ? a->menu()->title() + QLatin1Char(':') : a->text());
    EXPECT_EQ(items.join(QLatin1Char('|')), QStringLiteral("Zapisz do:|Separator:|Użyj cudzysłowów|Tytuły kolumn|Tylko zaznaczone"));
    QStringList separators;
    for (QAction *a : form->actSeparTab->actionGroup()->actions())
        separators << a->text();
    EXPECT_EQ(separators.join(QLatin1Char('|')), QStringLiteral("Tabulacja|Przecinek|Średnik|Spacja|Pipe"));

    // "Tylko zaznaczone" is offered only while rows are selected.
    emit form->mnuExport->aboutToShow();
    EXPECT_FALSE(form->actSelectedOnly->isEnabled());
    form->Grid()->selectRow(1);
    emit form->mnuExport->aboutToShow();
    EXPECT_TRUE(form->actSelectedOnly->isEnabled());

    // The choices in the menu drive the export: the clipboard, pipes, quotes, titles, the one
    // selected row; the ini file is not asked again.
    form->actSaveToClipboard->trigger();
    form->actSeparPipe->trigger();
    form->actQuote->trigger();
    form->actColumnTitles->trigger();
    EXPECT_TRUE(form->actSaveToClipboard->isChecked());
    EXPECT_FALSE(form->actSaveToSheet->isChecked());
    EXPECT_TRUE(form->actSeparPipe->isChecked());
    EXPECT_FALSE(form->actSeparSemicolon->isChecked());
    form->ExportRows();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
              QStringLiteral("\"EntityType\"|\"Uchwyt\"|\"X\"|\"Y\"|\"KOD\"|\"NUMER\"|\"OPIS\"|\"KONDYGNACJE\"|\"Warstwa\"\r\n"
                             "\"Point\"|\"1B\"|\"40.00\"|\"30.00\"|\"EGBD03\"|\"12/4\"|\"\"|\"\"|\"Dzialka ewidencyjna\"\r\n")
                  .toStdString());
    // Selected rows of a sorted grid go out in the order the grid shows them.
    form->Grid()->sortByColumn(form->Model().ColumnOf(QStringLiteral("Handle")), Qt::DescendingOrder);
    form->Grid()->selectAll();
    form->actColumnTitles->trigger();
    form->actQuote->trigger();
    form->ExportRows();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
              std::string("Point|1C|60.00|50.00|BUBD01|||2|Budynek\r\n"
                          "Point|1B|40.00|30.00|EGBD03|12/4|||Dzialka ewidencyjna\r\n"
                          "Point|1A|20.00|10.00|EGBD03|12/3|łąka||Dzialka ewidencyjna\r\n"));
    form->Grid()->sortByColumn(-1, Qt::AscendingOrder);
    form->actColumnTitles->trigger();
    form->actQuote->trigger();

    // Without a selection "Tylko zaznaczone" exports every row that passes the filter; no titles.
    form->Grid()->clearSelection();
    form->actColumnTitles->trigger();
    form->actQuote->trigger();
    form->actSeparComma->trigger();
    form->EditFilter->setText(QStringLiteral("budynek"));
    QTest::keyClick(form->EditFilter, Qt::Key_Return);
    form->ExportRows();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), std::string("Point,1C,60.00,50.00,BUBD01,,,2,Budynek\r\n"));

    // Closing writes what the menu shows; the encoding read is kept.
    form->actSeparSpace->trigger();
    form->actSelectedOnly->trigger();
    form->close();
    QApplication::processEvents();
    TTableExportSettings written;
    written.Read();
    EXPECT_EQ(written.SaveTo, 1);
    EXPECT_EQ(written.Separ, 3);
    EXPECT_FALSE(written.Quote);
    EXPECT_FALSE(written.ColNa);
    EXPECT_EQ(written.Enc, QStringLiteral("Windows"));
    EXPECT_FALSE(written.SelExp);
}

TEST_F(CadTableServicesJoinTest, DuplicatesOpenInTheTableWindowThatKeepsTheirDrawing)
{
    auto source = std::make_shared<CmEntities>();
    auto duplicates = std::make_shared<CmEntities>();
    for (const char *handle : {"D1", "D2", "D3"}) {
        const auto circle = source->AddCircle(TCadPoint3D{3, 4, 0}, 1.5);
        circle->Set_Handle(QString::fromLatin1(handle));
        circle->Set_LayerName(QStringLiteral("Studnie"));
        if (source->Get_Count() > 1)
            duplicates->AddObj(circle, false);
    }
    const std::weak_ptr<ICadModelEntities> sourceLeft = source;
    ASSERT_TRUE(HasShowDuplicatesHook());
    TShowDuplicatesHook show = SetShowDuplicatesHook({});
    SetShowDuplicatesHook(show);
    show(QStringLiteral("Wyszukiwanie duplikatów"), duplicates, source);
    source.reset();
    duplicates.reset();

    TfrmCadTableView *form = TfrmCadTableView::FindAndShowForm(QStringLiteral("Wyszukiwanie duplikatów"));
    ASSERT_TRUE(form);
    QApplication::processEvents();
    ASSERT_EQ(form->Model().RowCount(), 2);
    EXPECT_EQ(form->Model().RowHandle(0), QStringLiteral("D2"));
    EXPECT_EQ(form->Model().RowLayer(1), QStringLiteral("Studnie"));
    EXPECT_TRUE(form->Model().EntityOfRow(1));
    EXPECT_FALSE(sourceLeft.expired());
    delete form;
    EXPECT_TRUE(sourceLeft.expired());
}

// The saved filters of the window's group in its filter menu, the expression editor and the
// manager, and the grid's cells feeding the box or the editor; the filters kept in a file of the
// test's own.
class CadTableFilterMenuTest : public CadTableServicesJoinTest
{
protected:
    void SetUp() override
    {
        CadTableServicesJoinTest::SetUp();
        TFilterManager::SetFileName(Folder.filePath(QStringLiteral("Carthis.fd")));
        TFilterManager::Load();
    }
    void TearDown() override
    {
        CadTableServicesJoinTest::TearDown();
        TFilterManager::SetFileName(QString());
    }
    /// \brief The filter menu's texts before the divider (aSaved false) or after it.
    static QStringList MenuTexts(const TfrmCadTableView *aForm, bool aSaved)
    {
        QStringList texts;
        bool saved = false;
        for (QAction *a : aForm->mnuFilter->actions()) {
            if (a->isSeparator())
                saved = true;
            else if (saved == aSaved)
                texts << a->text();
        }
        return texts;
    }
    static QAction *SavedFilterItem(const TfrmCadTableView *aForm, const QString &aText)
    {
        const QList<QAction *> items = aForm->mnuFilter->actions();
        const auto divider = std::find_if(items.begin(), items.end(), [](QAction *a) { return a->isSeparator(); });
        const auto item = std::find_if(divider, items.end(), [&](QAction *a) { return a->text() == aText; });
        return item == items.end() ? nullptr : *item;
    }
    static QStringList VisibleHandles(const TfrmCadTableView *aForm)
    {
        QStringList handles;
        const QAbstractItemModel *shown = aForm->Grid()->model();
        for (int r = 0; r < shown->rowCount(); ++r)
            handles << shown->index(r, const_cast<TfrmCadTableView *>(aForm)->Model().ColumnOf(QStringLiteral("Handle"))).data().toString();
        return handles;
    }
    static void MakeCurrent(TfrmCadTableView *aForm, int aRow, const QString &aColumn)
    {
        QAbstractItemModel *shown = aForm->Grid()->model();
        aForm->Grid()->setCurrentIndex(shown->index(aRow, aForm->Model().ColumnOf(aColumn)));
    }
};

TEST_F(CadTableFilterMenuTest, MenuListsTheGroupsFiltersByNameAndFollowsTheGroup)
{
    TFilterManager::AddFilter(QStringLiteral("Działki"), QStringLiteral("zabudowa"), QStringLiteral("KOD = 'BUBD01'"));
    TFilterManager::AddFilter(QStringLiteral("Działki"), QStringLiteral("Łąki"), QStringLiteral("OPIS = 'łąka'"));
    TFilterManager::AddFilter(QStringLiteral("Działki"), QStringLiteral("lasy"), QStringLiteral("OPIS = 'las'"));
    TFilterManager::AddFilter(QStringLiteral("Działki"), QStringLiteral("a&b"), QStringLiteral("KOD = 'A'"));
    TFilterManager::AddFilter(QStringLiteral("Inne"), QStringLiteral("x"), QStringLiteral("X > 1"));
    TfrmCadTableView *form = TfrmCadTableView::ShowCadTableViewForEntities(Copies(), QStringLiteral("Działki"), true);
    QApplication::processEvents();
    EXPECT_EQ(form->JvArrowButtonFilter->menu(), form->mnuFilter);
    EXPECT_TRUE(form->JvArrowButtonFilter->isVisibleTo(form));
    EXPECT_EQ(MenuTexts(form, false), (QStringList{QStringLiteral("Wyczyść pole filtrowania"), QStringLiteral("Edytor wyrażeń"),
                                                  QStringLiteral("Edytuj zanim zastosujesz"), QStringLiteral("Zarządzaj filtrami")}));
    EXPECT_TRUE(form->actEditBeforeApply->isCheckable());
    // The caption is the group; by name ignoring case, "Ł" after "l"; "&" shown as it is.
    EXPECT_EQ(form->FilterGroupName(), QStringLiteral("Działki"));
    EXPECT_EQ(MenuTexts(form, true),
              (QStringList{QStringLiteral("a&&b"), QStringLiteral("lasy"), QStringLiteral("Łąki"), QStringLiteral("zabudowa")}));

    form->SetFilterGroupName(QStringLiteral("Inne"));
    EXPECT_EQ(MenuTexts(form, true), QStringList{QStringLiteral("x")});
    form->SetFilterGroupName(QStringLiteral("Brak"));
    EXPECT_EQ(MenuTexts(form, true), QStringList());
    EXPECT_EQ(MenuTexts(form, false).size(), 4);

    // A list of whole attribute strings offers no saved filters.
    TfrmCadTableView *list = TfrmCadTableView::ShowCadTableViewForEntities(Copies(), QStringLiteral("Lista"), false);
    QApplication::processEvents();
    EXPECT_FALSE(list->JvArrowButtonFilter->isVisibleTo(list));
}

TEST_F(CadTableFilterMenuTest, SavedFilterAppliesAtOnceOrAfterTheEditor)
{
    TFilterManager::AddFilter(QStringLiteral("Działki"), QStringLiteral("nr 12/3"), QStringLiteral("NUMER = '12/3'"));
    TFilterManager::AddFilter(QStringLiteral("Działki"), QStringLiteral("budynki"), QStringLiteral("KOD = 'BUBD01'"));
    const QStringList stored = TFilterManager::Lines();
    TfrmCadTableView *form = TfrmCadTableView::ShowCadTableViewForEntities(Copies(), QStringLiteral("Działki"), true);
    QApplication::processEvents();

    // Chosen: the value after "@" in the box, the rows filtered at once.
    ASSERT_TRUE(SavedFilterItem(form, QStringLiteral("nr 12/3")));
    SavedFilterItem(form, QStringLiteral("nr 12/3"))->trigger();
    EXPECT_EQ(form->EditFilter->text(), QStringLiteral("@NUMER = '12/3'"));
    EXPECT_EQ(VisibleHandles(form), QStringList{QStringLiteral("1A")});
    EXPECT_EQ(form->ExpressionEditor(), nullptr);

    // "Edytuj zanim zastosujesz": the editor shows the filter, its name fixed; the box waits.
    form->actEditBeforeApply->trigger();
    SavedFilterItem(form, QStringLiteral("budynki"))->trigger();
    TfrmFilterManagerFormExp *editor = form->ExpressionEditor();
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_FALSE(editor->Simple());
    EXPECT_EQ(editor->Value(), QStringLiteral("KOD = 'BUBD01'"));
    EXPECT_EQ(editor->FilterName(), QStringLiteral("budynki"));
    EXPECT_FALSE(editor->EditName->isEnabled());
    EXPECT_EQ(form->EditFilter->text(), QStringLiteral("@NUMER = '12/3'"));
    // Changed in the editor and applied: the box takes it, the stored filter stays as it was.
    editor->SetValue(QStringLiteral("KOD = 'BUBD01' OR NUMER = '12/4'"));
    editor->ButtonApplyClick();
    EXPECT_EQ(form->EditFilter->text(), QStringLiteral("@KOD = 'BUBD01' OR NUMER = '12/4'"));
    EXPECT_EQ(VisibleHandles(form), (QStringList{QStringLiteral("1B"), QStringLiteral("1C")}));
    EXPECT_EQ(form->ExpressionEditor(), nullptr);
    EXPECT_EQ(TFilterManager::Lines(), stored);

    // Switched to a plain value in the editor: the box takes the bare value.
    SavedFilterItem(form, QStringLiteral("nr 12/3"))->trigger();
    editor = form->ExpressionEditor();
    ASSERT_TRUE(editor);
    editor->SetSimple(true);
    editor->SetValue(QStringLiteral("budynek"));
    editor->ButtonApplyClick();
    EXPECT_EQ(form->EditFilter->text(), QStringLiteral("budynek"));
    EXPECT_EQ(VisibleHandles(form), QStringList{QStringLiteral("1C")});
    EXPECT_EQ(TFilterManager::Lines(), stored);
}

TEST_F(CadTableFilterMenuTest, ExpressionEditorStoresANamedExpression)
{
    TfrmCadTableView *form = TfrmCadTableView::ShowCadTableViewForEntities(Copies(), QStringLiteral("Działki"), true);
    QApplication::processEvents();
    form->actExpressionEditor->trigger();
    TfrmFilterManagerFormExp *editor = form->ExpressionEditor();
    ASSERT_TRUE(editor);
    // One editor per window, given the table's field names once.
    form->actExpressionEditor->trigger();
    EXPECT_EQ(form->ExpressionEditor(), editor);
    QStringList attributes;
    for (int i = 0; i < editor->ListAttributes->count(); ++i)
        attributes << editor->ListAttributes->item(i)->text();
    EXPECT_EQ(attributes, (QStringList{QStringLiteral("PrimaryKey"), QStringLiteral("EntityType"), QStringLiteral("Handle"),
                                       QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("KOD"), QStringLiteral("NUMER"),
                                       QStringLiteral("OPIS"), QStringLiteral("KONDYGNACJE"), QStringLiteral("Layer")}));

    // Expression mode with a name: stored in the group, listed in the menu, applied.
    editor->SetValue(QStringLiteral("KOD = 'EGBD03'"));
    editor->SetFilterName(QStringLiteral("ewidencyjne"));
    editor->ButtonApplyClick();
    EXPECT_EQ(TFilterManager::GetValue(QStringLiteral("Działki"), QStringLiteral("ewidencyjne")), QStringLiteral("KOD = 'EGBD03'"));
    EXPECT_EQ(MenuTexts(form, true), QStringList{QStringLiteral("ewidencyjne")});
    EXPECT_EQ(form->EditFilter->text(), QStringLiteral("@KOD = 'EGBD03'"));
    EXPECT_EQ(VisibleHandles(form), (QStringList{QStringLiteral("1A"), QStringLiteral("1B")}));
    EXPECT_EQ(form->ExpressionEditor(), nullptr);

    // A plain value with a name, and an expression without one: applied, nothing stored.
    const struct {
        bool Simple;
        const char *Name;
        const char *Value;
        const char *Box;
        const char *Rows;
    } cases[] = {
        {true, "tekst", "budynek", "budynek", "1C"},
        {false, "", "NUMER = '12/4'", "@NUMER = '12/4'", "1B"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Value);
        const QStringList stored = TFilterManager::Lines();
        editor = form->OpenExpressionEditor();
        editor->SetSimple(c.Simple);
        editor->SetValue(QString::fromUtf8(c.Value));
        editor->SetFilterName(QString::fromUtf8(c.Name));
        editor->ButtonApplyClick();
        EXPECT_EQ(TFilterManager::Lines(), stored);
        EXPECT_EQ(form->EditFilter->text(), QString::fromUtf8(c.Box));
        EXPECT_EQ(VisibleHandles(form).join(QLatin1Char(',')), QString::fromLatin1(c.Rows));
    }

    // Closed without applying: forgotten, the box as it was; the next one is a new editor.
    editor = form->OpenExpressionEditor();
    editor->reject();
    EXPECT_EQ(form->ExpressionEditor(), nullptr);
    EXPECT_EQ(form->EditFilter->text(), QStringLiteral("@NUMER = '12/4'"));
}

TEST_F(CadTableFilterMenuTest, CellsFeedTheBoxOrTheEditorQuoted)
{
    Space->Item(0)->Set_XDataString(QStringLiteral("KOD=EGBD03;NUMER=12/3;OPIS=d'Arc"));
    TfrmCadTableView *form = TfrmCadTableView::ShowCadTableViewForEntities(Copies(), QStringLiteral("Komórki"), true);
    QApplication::processEvents();
    // The box's own clear button.
    QToolButton *clearButton = nullptr;
    for (QToolButton *button : form->EditFilter->findChildren<QToolButton *>())
        if (button->defaultAction() && button->defaultAction()->objectName() == QStringLiteral("_q_qlineeditclearaction"))
            clearButton = button;
    ASSERT_TRUE(clearButton);
    EXPECT_FALSE(clearButton->isEnabled());

    // A cell for the quick filter: its text in the box, filtered at once; the clear button empties it.
    MakeCurrent(form, 0, QStringLiteral("OPIS"));
    form->actCellQuickFilter->trigger();
    EXPECT_EQ(form->EditFilter->text(), QStringLiteral("d'Arc"));
    EXPECT_EQ(VisibleHandles(form), QStringList{QStringLiteral("1A")});
    EXPECT_TRUE(clearButton->isEnabled());
    clearButton->click();
    EXPECT_EQ(form->EditFilter->text(), QString());
    EXPECT_EQ(VisibleHandles(form).size(), 3);
    EXPECT_FALSE(clearButton->isEnabled());

    // A cell as a value: appended quoted to the editor's expression; applied without storing,
    // though a name was given.
    form->OpenExpressionEditor()->SetValue(QStringLiteral("OPIS = "));
    MakeCurrent(form, 0, QStringLiteral("OPIS"));
    form->actCellFilterValue->trigger();
    TfrmFilterManagerFormExp *editor = form->ExpressionEditor();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->Value(), QStringLiteral("OPIS = 'd''Arc'"));
    editor->SetFilterName(QStringLiteral("nie"));
    editor->ButtonApplyClick();
    EXPECT_TRUE(TFilterManager::Lines().isEmpty());
    EXPECT_EQ(form->EditFilter->text(), QStringLiteral("@OPIS = 'd''Arc'"));
    EXPECT_EQ(VisibleHandles(form), QStringList{QStringLiteral("1A")});

    // "Wyczyść pole filtrowania" empties the box and shows every row.
    form->actClearFilter->trigger();
    EXPECT_EQ(form->EditFilter->text(), QString());
    EXPECT_EQ(VisibleHandles(form).size(), 3);
}

TEST_F(CadTableFilterMenuTest, CellTextDragsIntoTheOpenEditorAfterFivePixels)
{
    TfrmCadTableView *form = TfrmCadTableView::ShowCadTableViewForEntities(Copies(), QStringLiteral("Przeciąganie"), true);
    QApplication::processEvents();
    QStringList dragged;
    std::unique_ptr<QMimeData> carried;
    form->OnStartCellDrag = [&](QDrag &aDrag) {
        dragged << aDrag.mimeData()->text();
        carried.reset(MakeCellTextMimeData(QString::fromUtf8(aDrag.mimeData()->data(QString::fromLatin1(CellTextMimeType)))));
    };
    QWidget *viewport = form->Grid()->viewport();
    const auto cellCentre = [form](int aRow, const QString &aColumn) {
        return form->Grid()->visualRect(form->Grid()->model()->index(aRow, form->Model().ColumnOf(aColumn))).center();
    };
    const auto pressAndMove = [viewport](QPoint aAt, QPoint aBy) {
        QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, aAt);
        QMouseEvent move(QEvent::MouseMove, QPointF(aAt + aBy), viewport->mapToGlobal(QPointF(aAt + aBy)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
    };
    const auto release = [viewport](QPoint aAt) { QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, aAt); };

    // No editor open: a drag selects as usual.
    const QPoint numer = cellCentre(0, QStringLiteral("NUMER"));
    pressAndMove(numer, QPoint(0, 8));
    release(numer + QPoint(0, 8));
    EXPECT_TRUE(dragged.isEmpty());

    TfrmFilterManagerFormExp *editor = form->OpenExpressionEditor();
    editor->SetValue(QStringLiteral("NUMER = "));
    // Four pixels are not yet a drag, nor is a move from an empty cell.
    pressAndMove(numer, QPoint(4, -4));
    release(numer);
    pressAndMove(cellCentre(1, QStringLiteral("OPIS")), QPoint(10, 0));
    release(cellCentre(1, QStringLiteral("OPIS")));
    EXPECT_TRUE(dragged.isEmpty());
    pressAndMove(numer, QPoint(-5, 0));
    EXPECT_EQ(dragged, QStringList{QStringLiteral("12/3")});
    release(numer);

    // Dropped on the editor's expression: appended quoted.
    ASSERT_TRUE(carried);
    const QPoint at(5, 5);
    QDragEnterEvent enter(at, Qt::CopyAction, carried.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(editor->EditFilter, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, carried.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(editor->EditFilter, &drop);
    EXPECT_EQ(editor->Value(), QStringLiteral("NUMER = '12/3'"));
}

TEST_F(CadTableFilterMenuTest, ManagerOverTheGroupRebuildsTheMenuOnOk)
{
    TFilterManager::AddFilter(QStringLiteral("Działki"), QStringLiteral("stary"), QStringLiteral("KOD = 'A'"));
    TfrmCadTableView *form = TfrmCadTableView::ShowCadTableViewForEntities(Copies(), QStringLiteral("Działki"), true);
    QApplication::processEvents();
    const auto run = [form](bool aOk) {
        form->ManageFilters([aOk](TfrmFilterManager &aManager) {
            EXPECT_EQ(aManager.windowTitle(), QStringLiteral("Menadżer filtrów: Działki"));
            EXPECT_FALSE(aManager.ComboGroups->isVisibleTo(&aManager));
            // The table's field names in the grid's context menu.
            EXPECT_EQ(aManager.FieldsMenu ? aManager.FieldsMenu->actions().size() : 0, 10);
            EXPECT_EQ(aManager.Grid->item(0, 0)->text(), QStringLiteral("stary"));
            aManager.AddRow(QStringLiteral("nowy"), QStringLiteral("X > 1"));
            (aOk ? aManager.ButtonOk : aManager.ButtonCancel)->click();
            return aManager.result();
        });
    };
    run(false);
    EXPECT_EQ(MenuTexts(form, true), QStringList{QStringLiteral("stary")});
    EXPECT_EQ(TFilterManager::GetValue(QStringLiteral("Działki"), QStringLiteral("nowy")), QString());
    run(true);
    EXPECT_EQ(MenuTexts(form, true), (QStringList{QStringLiteral("nowy"), QStringLiteral("stary")}));
    EXPECT_EQ(TFilterManager::GetValue(QStringLiteral("Działki"), QStringLiteral("nowy")), QStringLiteral("X > 1"));
}
