// The CAD link's services that read the drawing back, started where the user starts them, with
// the built-in editor as the drawing: the road form taking over the look of a picked text or line,
// the section window taking the selected lines ("Pobierz z mapy...") and drawing a section through
// the link, the CAD-model application over the link called as its clients call it, and the
// editor's own CAD import, which has no other drawing to read while it is the link's drawing.
#include "CarthisWindowsTestSupport.h"

#include "CadReadBack.h"
#include "CorvaneModelApplicationImpl.h"
#include "CrossSectionFrm.h"
#include "CrossSectionModelTab.h"
#include "RoadFrm.h"
#include "SimpleGrid.h"
#include "StdMessageDialog.h"
#include "UiTestSupport.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>

#include <set>

using carthistest::TCarthisWindowsTest;

namespace {

class CarthisLinkServicesCommandsTest : public TCarthisWindowsTest
{
protected:
    std::shared_ptr<ICadModelPolylineEntity> AddLine(const QString &aHandle, const TCadPoint3DArray &aPoints,
                                                     const QString &aLayer, qint16 aColor)
    {
        const auto line = ModelSpace()->Add3DPoly(aPoints);
        line->Set_Handle(aHandle);
        line->Set_LayerName(aLayer);
        line->Set_Color(aColor);
        return line;
    }
    std::shared_ptr<ICadModelTextEntity> AddText(const QString &aHandle, const QString &aText, const TCadPoint3D &aAt,
                                                 double aHeight, const QString &aLayer, qint16 aColor)
    {
        const auto text = ModelSpace()->AddText(aText, aAt, aHeight);
        text->Set_Handle(aHandle);
        text->Set_LayerName(aLayer);
        text->Set_Color(aColor);
        return text;
    }
    QStringList Handles(const std::shared_ptr<ICadModelEntities> &aEntities)
    {
        QStringList handles;
        for (int i = 0, n = aEntities ? aEntities->Get_Count() : 0; i < n; ++i)
            handles << aEntities->Item(i)->Get_Handle();
        return handles;
    }
    QStringList SelectedInEditor()
    {
        QStringList handles;
        for (const auto &entity : Editor->SelectedEntities())
            handles << entity->Get_Handle();
        return handles;
    }
    // The section window the menu item opened; it frees itself when closed, so the test deletes it.
    TCrossSectionFrm *OpenSectionWindow()
    {
        std::set<QWidget *> before;
        for (QWidget *w : QApplication::topLevelWidgets())
            before.insert(w);
        Trigger("MenuItemCrossSectionEditor");
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *window = dynamic_cast<TCrossSectionFrm *>(w); window && !before.count(w))
                return window;
        return nullptr;
    }
};

QAction *MenuAction(QMainWindow *aWindow, const QString &aMenu, const QString &aItem)
{
    for (QAction *top : aWindow->menuBar()->actions())
        if (top->menu() && top->text() == aMenu)
            for (QAction *item : top->menu()->actions())
                if (item->text() == aItem)
                    return item;
    return nullptr;
}

} // namespace

// The road form's buttons that take over the look of a drawn text or line: the pick in the editor
// gives the layer, the text height and the colour; Escape leaves the fields as they were.
TEST_F(CarthisLinkServicesCommandsTest, RoadFormTakesTheLookOfAPickedTextOrLine)
{
    AddText(QStringLiteral("A1"), QStringLiteral("km 0+100"), {300, 200, 0}, 2.5, QStringLiteral("KILOMETRAŻ"), 3);
    AddLine(QStringLiteral("A2"), {{500, 150, 0}, {600, 150, 0}}, QStringLiteral("POPRZECZNIKI"), 5);
    Editor->Redraw(false);
    Trigger("MenuItemRoad");
    auto *road = Form->findChild<TRoadFrm *>();
    ASSERT_TRUE(road);
    const QString textPrompt = QStringLiteral("Wskaż tekst, aby pobrać cechy:");
    const QString linePrompt = QStringLiteral("Wskaż element, aby pobrać cechy:");

    struct Case
    {
        const char *Name;
        const char *Button;
        std::function<void()> Input;
        QString Prompt;
        QLineEdit *Layer, *Height, *Color;
        QString ExpectedLayer, ExpectedHeight, ExpectedColor;
    };
    const Case cases[] = {
        {"a text for the mileage", "ButtonMileageMatchTextProperties", [&] { Input->Click(302, 201); }, textPrompt,
         road->KmLayer, road->KmTh, road->KmCo, QStringLiteral("KILOMETRAŻ"), QStringLiteral("2,5"), QStringLiteral("3")},
        {"a line for the crossbars", "ButtonCrossbarsMatchProperties", [&] { Input->Click(550, 150); }, linePrompt,
         nullptr, nullptr, road->PoLCo, QString(), QString(), QStringLiteral("5")},
        {"Escape", "ButtonMileageMatchTextProperties", [&] { Input->Key(Qt::Key_Escape); }, textPrompt, road->KmLayer,
         road->KmTh, road->KmCo, QStringLiteral("stara"), QStringLiteral("9"), QStringLiteral("7")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        for (QLineEdit *edit : {c.Layer, c.Height, c.Color})
            if (edit)
                edit->setText(edit == c.Layer ? QStringLiteral("stara") : edit == c.Height ? QStringLiteral("9")
                                                                                         : QStringLiteral("7"));
        Input->Prompts.clear();
        c.Input();
        auto *button = road->findChild<QAbstractButton *>(QLatin1String(c.Button));
        ASSERT_TRUE(button);
        button->click();
        EXPECT_TRUE(Input->Done());
        EXPECT_EQ(Input->Stuck, 0);
        EXPECT_EQ(Input->Prompts, QStringList{c.Prompt});
        if (c.Layer)
            EXPECT_EQ(c.Layer->text(), c.ExpectedLayer);
        if (c.Height)
            EXPECT_EQ(c.Height->text(), c.ExpectedHeight);
        EXPECT_EQ(c.Color->text(), c.ExpectedColor);
        EXPECT_EQ(ModelSpace()->Get_Count(), 2) << "the pick changes nothing in the drawing";
        EXPECT_EQ(Editor->CadWorkingMode, 0);
    }
}

// "Pobierz z mapy..." of the section window's model tab: the selected lines of the drawing become
// segments of the grid, one a row, northing before easting; nothing selected changes nothing.
TEST_F(CarthisLinkServicesCommandsTest, SectionWindowTakesTheSelectedLinesOfTheDrawing)
{
    const auto line = AddLine(QStringLiteral("B1"), {{100, 200, 5}, {150, 220, 6}, {200, 200, 7}}, QStringLiteral("0"), 1);
    AddLine(QStringLiteral("B2"), {{300, 300, 0}, {310, 300, 0}}, QStringLiteral("0"), 1);
    AddText(QStringLiteral("B3"), QStringLiteral("opis"), {120, 210, 0}, 2, QStringLiteral("0"), 1);
    TCrossSectionFrm *window = OpenSectionWindow();
    ASSERT_TRUE(window);
    const std::unique_ptr<TCrossSectionFrm> owned(window);
    ASSERT_TRUE(window->ModelTab);
    TCGrid *grid = window->ModelTab->StG3;
    const auto rowTexts = [grid](int aRow) {
        QStringList cells;
        for (int c = 1; c <= 8; ++c)
            cells << grid->Cells(c, aRow);
        return cells.join(QLatin1Char('|'));
    };
    const QString emptyRow = QStringLiteral("|||||||");

    // Nothing selected: no file, the grid as it was.
    window->ModelTab->Button2->click();
    EXPECT_EQ(rowTexts(1), emptyRow);

    ASSERT_TRUE(Editor->SelectDrw(line));
    window->ModelTab->Button2->click();
    EXPECT_EQ(rowTexts(1), QStringLiteral("|200.00|100.00|5.00||220.00|150.00|6.00"));
    EXPECT_EQ(rowTexts(2), QStringLiteral("|220.00|150.00|6.00||200.00|200.00|7.00"));
    EXPECT_EQ(rowTexts(3), emptyRow) << "the last vertex begins no segment";
    EXPECT_EQ(ModelSpace()->Get_Count(), 3);
}

// "Kreśl > Bieżący" of the section window with the editor as the link's drawing and the window's
// own editor switched off: the section goes through the CAD-model application over the link into
// the drawing, as into a CAD program.
TEST_F(CarthisLinkServicesCommandsTest, SectionIsDrawnThroughTheLinkIntoTheDrawing)
{
    TCrossSectionFrm *window = OpenSectionWindow();
    ASSERT_TRUE(window);
    const std::unique_ptr<TCrossSectionFrm> owned(window);
    const char *rows[][3] = {{"1", "0", "101.2"}, {"2", "10", "102.5"}, {"3", "20", "101.7"}};
    for (int r = 0; r < 3; ++r) {
        window->StG2->SetCells(1, r + 1, QLatin1String(rows[r][0]));
        window->StG2->SetCells(4, r + 1, QLatin1String(rows[r][1]));
        window->StG2->SetCells(5, r + 1, QLatin1String(rows[r][2]));
    }
    window->VEpp->setText(QStringLiteral("100,00"));
    window->Edit2->setText(QStringLiteral("200"));
    window->MemoOpisPrzekr->setPlainText(QStringLiteral("Przekrój testowy"));
    window->CheckBoxUseTalvaneForVerticalDrawings->setChecked(false);
    QAction *draw = MenuAction(window, QStringLiteral("Kreśl"), QStringLiteral("Bieżący"));
    ASSERT_TRUE(draw);
    draw->trigger();
    EXPECT_FALSE(window->TalvaneV) << "no editor window of the section window's own";
    const int drawn = ModelSpace()->Get_Count();
    EXPECT_GT(drawn, 10);
    bool hasTitle = false;
    for (int i = 0; i < drawn; ++i)
        if (const auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(ModelSpace()->Item(i)))
            hasTitle = hasTitle || text->Get_TextString() == QStringLiteral("Przekrój testowy");
    EXPECT_TRUE(hasTitle);
    // One import: one undo takes the whole section out again.
    Editor->DoUndo();
    EXPECT_EQ(ModelSpace()->Get_Count(), 0);
}

// The CAD-model application over the link, called as the features and clients call it, on the
// editor's drawing: the whole drawing, one entity by handle, the selection (as a set and as a
// document), a pick clicked into the editor (and Escape), the selection made from a set, an
// attribute string changed in what was read, and the drawing read as a document.
TEST_F(CarthisLinkServicesCommandsTest, ModelApplicationOverTheLinkWorksOnTheEditorsDrawing)
{
    const auto road = AddLine(QStringLiteral("C1"), {{100, 100, 0}, {200, 100, 0}}, QStringLiteral("DROGI"), 2);
    road->Set_XDataString(QStringLiteral("stary"));
    const auto label = AddText(QStringLiteral("C2"), QStringLiteral("Działka 12/3"), {150, 150, 0}, 2, QStringLiteral("OPISY"), 4);
    // As an opened drawing: its entities' states are where undo goes back to.
    Editor->Undo.RecordInitialEntities(ModelSpace());
    ASSERT_TRUE(Editor->SelectDrw(label));
    Editor->Redraw(false);

    const std::shared_ptr<TCorvaneModelApplication> application = TCorvaneModelApplication::Create(capAutomatic, false);
    const std::shared_ptr<ICadModelDocument> document = application->Get_ActiveDocument();
    ASSERT_TRUE(document);

    // Read all: copies of the drawing's entities, with their handles and strings.
    const std::shared_ptr<ICadModelEntities> space = document->Get_ModelSpace();
    ASSERT_TRUE(space);
    EXPECT_EQ(Handles(space), (QStringList{QStringLiteral("C1"), QStringLiteral("C2")}));
    EXPECT_NE(space->Item(0).get(), static_cast<ICadModelEntity *>(road.get())) << "a copy, not the drawing's entity";
    EXPECT_EQ(space->Item(0)->Get_XDataString(), QStringLiteral("stary"));

    // By handle: from what was read, and from the drawing for one added since.
    const auto byHandle = std::dynamic_pointer_cast<ICadModelTextEntity>(document->HandleToObject(QStringLiteral("C2")));
    ASSERT_TRUE(byHandle);
    EXPECT_EQ(byHandle->Get_TextString(), QStringLiteral("Działka 12/3"));
    AddLine(QStringLiteral("C3"), {{300, 100, 0}, {400, 100, 0}}, QStringLiteral("DROGI"), 2);
    const auto later = std::dynamic_pointer_cast<ICadModelEntity>(document->HandleToObject(QStringLiteral("C3")));
    ASSERT_TRUE(later);
    EXPECT_EQ(later->Get_Handle(), QStringLiteral("C3"));
    EXPECT_FALSE(document->HandleToObject(QStringLiteral("FFFF")));

    // The selection, as a set and as a document with its tables.
    const std::shared_ptr<ICadModelSelectionSet> selection = document->Get_ActiveSelectionSet();
    EXPECT_EQ(Handles(selection), QStringList{QStringLiteral("C2")});
    const std::shared_ptr<ICadModelDocument> selected = application->GetSelectedEntitiesDocument();
    ASSERT_TRUE(selected);
    EXPECT_EQ(Handles(selected->Get_ModelSpace()), QStringList{QStringLiteral("C2")});
    EXPECT_TRUE(selected->Get_Layers()->GetByName(QStringLiteral("OPISY")));

    // A pick clicked into the editor, then one ended with Escape.
    std::shared_ptr<ICadModelEntity> picked;
    TCadPoint3D at{};
    Input->Click(150, 100);
    EXPECT_TRUE(application->GetEntity(QStringLiteral("Wskaż drogę"), picked, at));
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->Get_Handle(), QStringLiteral("C1"));
    // Within the pixel clicked, one drawing unit.
    EXPECT_NEAR(at.X, 150, 1.0);
    EXPECT_NEAR(at.Y, 100, 1.0);
    Input->Key(Qt::Key_Escape);
    EXPECT_FALSE(application->GetEntity(QStringLiteral("Wskaż drogę"), picked, at));
    EXPECT_FALSE(picked);
    EXPECT_EQ(Input->Prompts, (QStringList{QStringLiteral("Wskaż drogę"), QStringLiteral("Wskaż drogę")}));
    EXPECT_EQ(Input->Stuck, 0);

    // A set made the editor's selection.
    const auto set = std::make_shared<CmSelectionSet>();
    set->AddObj(space->Item(0), false);
    SelectCadModelEntities(set);
    EXPECT_EQ(SelectedInEditor(), QStringList{QStringLiteral("C1")});

    // A string changed in what was read reaches the drawing's entity, as one undo step.
    space->Item(0)->Set_XDataString(QStringLiteral("nowy"));
    EXPECT_EQ(road->Get_XDataString(), QStringLiteral("nowy"));
    Editor->DoUndo();
    EXPECT_EQ(road->Get_XDataString(), QStringLiteral("stary"));

    // Read as a document: every layer of the drawing, every entity.
    const std::shared_ptr<TCorvaneModelApplication> reading = TCorvaneModelApplication::Create(capDocumentReading, false);
    const std::shared_ptr<ICadModelDocument> whole = reading->Get_ActiveDocument();
    EXPECT_EQ(Handles(whole->Get_ModelSpace()), (QStringList{QStringLiteral("C1"), QStringLiteral("C2"), QStringLiteral("C3")}));
    EXPECT_TRUE(whole->Get_Layers()->GetByName(QStringLiteral("DROGI")));
    EXPECT_TRUE(whole->Get_Layers()->GetByName(QStringLiteral("OPISY")));
    EXPECT_EQ(ModelSpace()->Get_Count(), 3) << "reading changes nothing in the drawing";
}

// A client that creates entities through the link (the importers do): what it adds reaches the
// drawing in one batch once no entity came for 300 ms, as one undo step.
TEST_F(CarthisLinkServicesCommandsTest, EntitiesCreatedThroughTheLinkReachTheDrawingInOneBatch)
{
    const std::shared_ptr<TCorvaneModelApplication> creating = TCorvaneModelApplication::Create(capEntitiesCreating, false);
    const std::shared_ptr<ICadModelEntities> space = creating->Get_ActiveDocument()->Get_ModelSpace();
    ASSERT_TRUE(space);
    space->Add3DPoly(TCadPoint3DArray{{0, 0, 0}, {10, 0, 0}})->Set_LayerName(QStringLiteral("GRANICE"));
    Input->Clock().Advance(200);
    space->AddText(QStringLiteral("Łąka"), {5, 5, 0}, 2);
    Input->Clock().Advance(200);
    EXPECT_EQ(ModelSpace()->Get_Count(), 0) << "still within 300 ms of the last entity";
    Input->Clock().Advance(400);
    ASSERT_EQ(ModelSpace()->Get_Count(), 2);
    EXPECT_EQ(ModelSpace()->Item(0)->Get_LayerName(), QStringLiteral("GRANICE"));
    const auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(ModelSpace()->Item(1));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->Get_TextString(), QStringLiteral("Łąka"));
    EXPECT_EQ(space->Get_Count(), 0) << "the batch is written once";
    Editor->DoUndo();
    EXPECT_EQ(ModelSpace()->Get_Count(), 0);
}

// The editor's "Import z aktywnej platformy CAD" while the editor is itself the link's drawing:
// there is no other drawing to read, so the item stays disabled and the command changes nothing.
TEST_F(CarthisLinkServicesCommandsTest, EditorsCadImportStaysDisabledWhileItIsTheDrawing)
{
    AddLine(QStringLiteral("D1"), {{0, 0, 0}, {10, 10, 0}}, QStringLiteral("0"), 1);
    ASSERT_TRUE(Editor->FileMenu);
    emit Editor->FileMenu->aboutToShow();
    for (const char *name : {"MenuCadImport", "MenuCadExport"}) {
        QAction *item = Editor->FileMenu->findChild<QAction *>(QLatin1String(name));
        ASSERT_TRUE(item) << name;
        EXPECT_FALSE(item->isEnabled()) << name;
    }
    const auto document = Editor->CadDoc;
    EXPECT_FALSE(Editor->ImportCadDrawing());
    EXPECT_EQ(Editor->CadDoc, document);
    EXPECT_EQ(Handles(ModelSpace()), QStringList{QStringLiteral("D1")});
}
