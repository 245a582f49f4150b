// The editor's smaller tools: the text search, the angle picker, the layers window, properties of
// the tool bar applied to the selection (undone like any change), the alignment menu, selection by
// the active properties and the point base read through the viewer's library.
#include "TalvaneTestSupport.h"

#include "AngleSelForm.h"
#include "AppIniFile.h"
#include "FileDialogs.h"
#include "RvxWinUtils.h"
#include "StdDialogs.h"
#include "TalvaneLayersForm.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

using talvanetest::TalvaneFixture;
using talvanetest::TTalvaneMessages;

/// Answers the input boxes with a text (or Cancel) and keeps their titles and prompts.
struct TTalvaneToolsInput
{
    // Put into the box's value even when Ok is false, so a cancelled question still hands the text
    // over and only the returned flag tells the caller to drop it.
    QString Answer;
    bool Ok = true;
    QStringList Asked;
    // The hook in force before this object, put back by the destructor, so helpers of this kind
    // can nest as long as they end in reverse order.
    TTalvaneInputHook Previous;

    TTalvaneToolsInput()
    {
        // The hook holds a pointer to this object, so the object must stay where it is until the
        // destructor has taken the hook off.
        Previous = SetTalvaneInputHook([this](const QString &aTitle, const QString &aPrompt, QString &aValue) {
            // Noted before the value is overwritten, so the third part is what the box proposed:
            // empty for a first search, the present name for a renaming.
            Asked << aTitle + QLatin1Char('|') + aPrompt + QLatin1Char('|') + aValue;
            aValue = Answer;
            return Ok;
        });
    }
    ~TTalvaneToolsInput() { SetTalvaneInputHook(Previous); }
};

// Adds short ways to put texts and layers into the fixture's drawing, and a temporary folder for
// the tests that need files.
class TalvaneToolsTest : public TalvaneFixture
{
protected:
    std::shared_ptr<ICadModelTextEntity> AddText(const QString &aText, double x, double y)
    {
        return Space()->AddText(aText, {x, y, 0}, 2.5);
    }
    std::shared_ptr<ICadModelLayer> AddLayer(const QString &aName)
    {
        return std::dynamic_pointer_cast<ICadModelLayer>(Frm->CadDoc->Get_Layers()->Add(aName));
    }
    QStringList LayerNames() const
    {
        // The names come in the order of the layer collection; the tests use a name's index here
        // as its row in the layers window.
        QStringList names;
        const auto layers = Frm->CadDoc->Get_Layers();
        for (int i = 0; i < layers->Get_Count(); ++i)
            names << layers->Item(i)->Get_Name();
        return names;
    }
    /// The drawing saved and opened again: nothing unsaved, an empty history.
    void SaveAndReopen()
    {
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(Dir.isValid());
        const QString path = Dir.filePath(QStringLiteral("plan.dxf"));
        ASSERT_TRUE(Frm->SaveDrawingAs(path));
        // Tests look their entities up again by index after this rather than use pointers taken
        // from the drawing before it was opened again.
        ASSERT_TRUE(Frm->OpenDrawing(path));
        ASSERT_FALSE(Frm->HasUnsavedChanges());
    }
    // Index 0 is the entity added first; the tests count on this order, also after saving and
    // reopening.
    std::shared_ptr<ICadModelEntity> Entity(int i) const { return Space()->Item(i); }

    // Removed with its contents when the fixture object is destroyed, which comes after TearDown
    // has closed the window.
    QTemporaryDir Dir;
};

} // namespace

TEST_F(TalvaneToolsTest, TextSearchMatchesWholeCaseSensitiveTextsAndWrapsAround)
{
    // The two near misses come before the real matches, so a search that ignored case or accepted
    // part of a text would stop at one of them first.
    AddText(QStringLiteral("abc"), 100, 100);
    AddText(QStringLiteral("ABCD"), 200, 100);
    const auto first = AddText(QStringLiteral("ABC"), 300, 120);
    // An entity that is not a text lies between the two matches, and the search has to step over
    // it.
    AddLine({{0, 0, 0}, {10, 10, 0}});
    const auto second = AddText(QStringLiteral("ABC"), 400, 140);
    TTalvaneToolsInput input;
    input.Answer = QStringLiteral("ABC");
    Frm->FindTextCommand();
    ASSERT_EQ(input.Asked.size(), 1);
    EXPECT_EQ(input.Asked[0], QStringLiteral("Szukanie tekstu|wprowadź szukany tekst|"));
    EXPECT_EQ(Frm->DrwFind->GetObject(), first->GetObject());
    EXPECT_TRUE(first->Get_Selected());
    // The view moves to the found text's insertion point, here (300, 120); the fixture had centred
    // it on the middle of the window.
    EXPECT_DOUBLE_EQ(Frm->View().Center().X, 300);
    EXPECT_DOUBLE_EQ(Frm->View().Center().Y, 120);

    EXPECT_TRUE(Frm->FindNextText());
    EXPECT_EQ(Frm->DrwFind->GetObject(), second->GetObject());
    EXPECT_TRUE(second->Get_Selected());
    EXPECT_FALSE(first->Get_Selected());
    // Nothing after the last one: the status bar says so and the next search starts over.
    EXPECT_FALSE(Frm->FindNextText());
    // A null DrwFind marks that no match is current, and from that state the next search begins at
    // the first entity again.
    EXPECT_FALSE(Frm->DrwFind);
    EXPECT_EQ(Frm->StatusPrompt->text(), QStringLiteral("Osiągnięto koniec pliku. Powrót do początku."));
    EXPECT_TRUE(Frm->FindNextText());
    EXPECT_EQ(Frm->DrwFind->GetObject(), first->GetObject());
    // "abc" and "ABCD" were never found; a cancelled question starts no search.
    EXPECT_FALSE(Entity(0)->Get_Selected());
    EXPECT_FALSE(Entity(1)->Get_Selected());
    input.Ok = false;
    Frm->FindTextCommand();
    // The hook still wrote "ABC" into the value, so the empty search text shows that the refusal
    // was obeyed and the earlier text was dropped too.
    EXPECT_TRUE(Frm->SearchStr.isEmpty());
    EXPECT_FALSE(Frm->FindNextText());
}

TEST_F(TalvaneToolsTest, AnglePickerGivesTheDirectionClockwiseFromUp)
{
    // Set before the picker is shown, which takes the full circle from it: with 400 units a
    // quarter turn is 100.
    Frm->actFullAngle = 400;
    Frm->ShowAngleSel();
    TAngleSelForm *form = Frm->AngleSel();
    ASSERT_TRUE(form->isVisible());
    EXPECT_DOUBLE_EQ(form->FullAngle, 400);
    int changes = 0;
    // The editor's own handler is wrapped, not replaced: it is what carries the angle into
    // actAngle, which is checked after each press.
    const auto editorChange = form->OnChange;
    form->OnChange = [&] {
        ++changes;
        editorChange();
    };
    const QPoint c = form->DialCentre();
    struct Case
    {
        // Offsets from the dial's centre in pixels, with Dy growing downwards, so (0, -40) is
        // straight up and gives 0, while (30, -30) is an eighth of a turn clockwise and gives 50.
        int Dx, Dy;
        double Angle;
    };
    // Presses within 2 pixels of a centre line are taken onto it.
    const Case cases[] = {{40, 0, 100}, {40, 2, 100}, {0, -40, 0}, {-2, -40, 0}, {0, 40, 200},
                          {-40, 0, 300}, {30, -30, 50}, {-30, -30, 350}};
    // The press at (40, 2) would give about 103.18 if it were not taken onto the centre line; it
    // has to give exactly 100.
    for (const Case &k : cases) {
        form->PointAt(c.x() + k.Dx, c.y() + k.Dy);
        EXPECT_NEAR(form->Angle, k.Angle, 1e-9) << k.Dx << ' ' << k.Dy;
        EXPECT_NEAR(Frm->actAngle, k.Angle, 1e-9);
    }
    // Each press reports a change, even one that gives the same angle again, as (40, 2) does after
    // (40, 0).
    EXPECT_EQ(changes, int(std::size(cases)));
    // The editor shows and takes the last angle; the button shows it too and closes the window.
    EXPECT_EQ(Frm->AngleEdit->text(), QStringLiteral("350"));
    EXPECT_EQ(form->Button->text(), QStringLiteral("350"));
    // 13 pixels off the centre line is too far to be taken onto it: 100 plus atan(13/40), about
    // 20.0046 of 400 units, gives 120.0046, shown with a decimal comma.
    form->PointAt(c.x() + 40, c.y() + 13);
    EXPECT_EQ(form->Button->text(), QStringLiteral("120,0046"));
    uitest::SaveArtifact(form, QStringLiteral("TAngleSelForm"));
    form->Button->click();
    EXPECT_FALSE(form->isVisible());
}

// Tries the refusals one by one, each on a layer that only that rule protects, and then deletes a
// layer that none of them covers.
TEST_F(TalvaneToolsTest, LayersAreDeletedOnlyWhenNeitherTheOnlyNorActiveNorUsed)
{
    TTalvaneMessages messages;
    Frm->ShowLayersWindow();
    TTalvaneLayersForm *form = Frm->LayersForm;
    ASSERT_TRUE(form);
    const QStringList start = LayerNames();
    // The refusal for the only layer can be tested just while the new drawing holds a single one,
    // so this part runs before others are added.
    ASSERT_EQ(start.size(), 1);
    form->Grid->setCurrentCell(0, TTalvaneLayersForm::colName);
    EXPECT_FALSE(form->DeleteLayer());
    EXPECT_EQ(messages.Texts.value(0), QStringLiteral("Nie można skasować jedynej warstwy"));

    AddLayer(QStringLiteral("DROGI"));
    AddLayer(QStringLiteral("PUSTA"));
    Frm->CadDoc->SetActiveLayer(QStringLiteral("DROGI"));
    const auto line = AddLine({{0, 0, 0}, {10, 0, 0}});
    line->Set_LayerName(QStringLiteral("DROGI"));
    const auto second = AddLine({{0, 5, 0}, {10, 5, 0}});
    // Written in lower case on purpose: the message below counts 2 elements, so layer names are
    // matched without regard to case.
    second->Set_LayerName(QStringLiteral("drogi"));
    // The starting layer is made active again, so that DROGI is refused for its two lines and not
    // for being active.
    Frm->CadDoc->SetActiveLayer(start[0]);
    // The layers were added straight to the document, behind the window's back, so its rows are
    // rebuilt before they are used.
    form->Refresh();
    ASSERT_EQ(form->Grid->rowCount(), 3);

    struct Case
    {
        QString Layer;
        QString Message;
        bool Deleted;
    };
    const Case cases[] = {
        {start[0], QStringLiteral("Nie można skasować aktywnej warstwy"), false},
        {QStringLiteral("DROGI"), QStringLiteral("Nie można skasować warstwy, na której są elementy. Liczba elementów: 2"), false},
        {QStringLiteral("PUSTA"), QString(), true},
    };
    for (const Case &c : cases) {
        messages.Texts.clear();
        // The row is found by name in each pass, because a deletion moves the rows after it;
        // DeleteLayer works on the grid's current row.
        const int row = int(LayerNames().indexOf(c.Layer));
        ASSERT_GE(row, 0);
        form->Grid->setCurrentCell(row, TTalvaneLayersForm::colName);
        EXPECT_EQ(form->DeleteLayer(), c.Deleted) << c.Layer.toStdString();
        // value(0) is an empty string when no message came, which is how the case of the empty
        // layer expects silence.
        EXPECT_EQ(messages.Texts.value(0), c.Message);
        EXPECT_EQ(LayerNames().contains(c.Layer), !c.Deleted);
    }
    EXPECT_EQ(form->Grid->rowCount(), 2);
    EXPECT_EQ(Frm->LayerBox->count(), 2);
}

// Drives the window through double clicks on its columns and through the input boxes, checking the
// document, the grid and the tool bar's list after the changes.
TEST_F(TalvaneToolsTest, LayersWindowSetsTheActiveLayerFlagsAndNames)
{
    TTalvaneToolsInput input;
    Frm->ShowLayersWindow();
    TTalvaneLayersForm *form = Frm->LayersForm;
    input.Answer = QStringLiteral("Rowy");
    ASSERT_TRUE(form->AddLayer());
    // The proposed name is one the drawing does not hold.
    EXPECT_EQ(input.Asked.value(0), QStringLiteral("Dodawanie warstwy|Podaj nazwę dla warstwy|Warstwa"));
    const auto layer = std::dynamic_pointer_cast<ICadModelLayer>(Frm->CadDoc->Get_Layers()->GetByName(QStringLiteral("Rowy")));
    ASSERT_TRUE(layer);
    const int row = int(LayerNames().indexOf(QStringLiteral("Rowy")));
    EXPECT_EQ(form->Grid->rowCount(), LayerNames().size());
    EXPECT_NE(Frm->LayerBox->findText(QStringLiteral("Rowy")), -1);

    // The column decides what a double click does: the name makes the layer active, the other two
    // columns used here flip its flags.
    form->CellDoubleClicked(row, TTalvaneLayersForm::colName);
    EXPECT_EQ(Frm->CadDoc->Get_ActiveLayer()->Get_Name(), QStringLiteral("Rowy"));
    EXPECT_EQ(Frm->LayerBox->currentText(), QStringLiteral("Rowy"));
    EXPECT_TRUE(form->Grid->item(row, TTalvaneLayersForm::colName)->font().bold());

    // The icon stands for a layer that can be selected, the opposite of Get_Freeze: freezing the
    // layer takes the icon away.
    EXPECT_FALSE(form->Grid->item(row, TTalvaneLayersForm::colSelectable)->icon().isNull());
    form->CellDoubleClicked(row, TTalvaneLayersForm::colSelectable);
    EXPECT_TRUE(layer->Get_Freeze());
    EXPECT_TRUE(form->Grid->item(row, TTalvaneLayersForm::colSelectable)->icon().isNull());
    form->CellDoubleClicked(row, TTalvaneLayersForm::colVisible);
    EXPECT_FALSE(layer->Get_LayerOn());
    // Off the rows (the column's header): every selected row.
    form->Grid->selectAll();
    // Rowy was off and comes on, while the first layer ends off, so the selected rows do not all
    // get one common state.
    form->CellDoubleClicked(-1, TTalvaneLayersForm::colVisible);
    EXPECT_TRUE(layer->Get_LayerOn());
    EXPECT_FALSE(std::dynamic_pointer_cast<ICadModelLayer>(Frm->CadDoc->Get_Layers()->ItemObj(0))->Get_LayerOn());

    // A renamed layer keeps its entities: an attribute text on it, and a line deleted from it
    // that undo brings back.
    const auto line = AddLine({{0, 0, 0}, {10, 0, 0}});
    line->Set_LayerName(QStringLiteral("Rowy"));
    AddCrossBlock();
    const auto sign = std::dynamic_pointer_cast<ICadModelSymbolEntity>(Space()->InsertBlock({50, 50, 0}, QStringLiteral("KRZYZ"), 1, 1, 1, 0));
    ASSERT_TRUE(sign);
    // The text belongs to the symbol's attributes and is not added to the model space itself, so
    // both counting and renaming have to look inside symbols.
    const auto value = sign->GetAttributes()->AddText(QStringLiteral("R-7"), {55, 50, 0}, 2);
    // Kept on layer "0" while the first count is taken, so that moving it to Rowy must raise the
    // count by exactly one.
    value->Set_LayerName(QStringLiteral("0"));
    const auto deleted = AddLine({{0, 20, 0}, {10, 20, 0}});
    deleted->Set_LayerName(QStringLiteral("Rowy"));
    // The attribute text counts among the layer's entities (a layer it is on is not deleted).
    const int used = Frm->CountLayerEntities(QStringLiteral("Rowy"));
    value->Set_LayerName(QStringLiteral("Rowy"));
    EXPECT_EQ(Frm->CountLayerEntities(QStringLiteral("Rowy")), used + 1);
    // Clears the selection first, so that the deletion takes this one line and nothing else.
    Frm->DeselectAll();
    Frm->SelectDrw(deleted);
    // Deleted before the renaming, so the line is then held only for undo; it must still come back
    // under the new layer name, or it would refer to a layer that no longer exists.
    Frm->DeleteSelectedEntities();
    input.Asked.clear();
    input.Answer = QStringLiteral("Rowy melioracyjne");
    form->Grid->setCurrentCell(row, TTalvaneLayersForm::colName);
    ASSERT_TRUE(form->RenameLayer());
    EXPECT_EQ(input.Asked.value(0), QStringLiteral("Edycja opisu warstwy|Podaj nowy opis:|Rowy"));
    EXPECT_EQ(layer->Get_Name(), QStringLiteral("Rowy melioracyjne"));
    EXPECT_EQ(line->Get_LayerName(), QStringLiteral("Rowy melioracyjne"));
    EXPECT_EQ(value->Get_LayerName(), QStringLiteral("Rowy melioracyjne"));
    Frm->DoUndo();
    EXPECT_EQ(deleted->Get_LayerName(), QStringLiteral("Rowy melioracyjne"));
    // A name another layer has is refused.
    TTalvaneMessages messages;
    input.Answer = LayerNames().value(0);
    EXPECT_FALSE(form->RenameLayer());
    EXPECT_EQ(messages.Texts.size(), 1);
    EXPECT_EQ(layer->Get_Name(), QStringLiteral("Rowy melioracyjne"));

    uitest::SaveArtifact(form, QStringLiteral("TTalvaneLayersForm"));
}

// Applies three properties through the tool bar's lists and undoes them in reverse, then does the
// same with the colour and alignment, which need no list to be opened.
TEST_F(TalvaneToolsTest, PropertiesAppliedToTheSelectionAreUndoneAndAskToBeSaved)
{
    AddLayer(QStringLiteral("DROGI"));
    AddLine({{0, 0, 0}, {100, 0, 0}});
    AddText(QStringLiteral("opis"), 50, 50);
    // A line of its own keeps the layer in the file.
    AddLine({{0, 20, 0}, {100, 20, 0}})->Set_LayerName(QStringLiteral("DROGI"));
    SaveAndReopen();
    Frm->UpdateCBs();
    // Fetched from the reopened drawing: the line was added first and the text second.
    const auto line = Entity(0);
    const auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(Entity(1));
    ASSERT_TRUE(line && text);
    const QString layerBefore = line->Get_LayerName();
    const int weightBefore = line->Get_Lineweight();
    const double heightBefore = text->Get_Height();
    Frm->SelectDrw(line);
    Frm->SelectDrw(text);

    // A list changed without opening it or typing into it changes only the active property.
    const int drogi = Frm->LayerBox->findText(QStringLiteral("DROGI"));
    ASSERT_GE(drogi, 0);
    Frm->LayerBox->setCurrentIndex(drogi);
    // Qt sends activated only when a user picks an item, not for setCurrentIndex, so the test
    // sends it itself.
    emit Frm->LayerBox->activated(drogi);
    EXPECT_EQ(line->Get_LayerName(), layerBefore);
    EXPECT_FALSE(Frm->HasUnsavedChanges());

    struct Case
    {
        QComboBox *Box;
        int Item;
        std::function<bool()> Changed;
    };
    const Case cases[] = {
        {Frm->LayerBox, drogi, [&] { return line->Get_LayerName() == QStringLiteral("DROGI")
                                            && text->Get_LayerName() == QStringLiteral("DROGI"); }},
        // The fourth item is 0,00 mm; 0,50 mm is eleven further.
        {Frm->LineweightBox, 3 + 11, [&] { return line->Get_Lineweight() == 50 && text->Get_Lineweight() == 50; }},
        {Frm->FontHeightBox, Frm->FontHeightBox->findText(QStringLiteral("5,0")), [&] { return text->Get_Height() == 5.0; }},
    };
    for (const Case &c : cases) {
        ASSERT_GE(c.Item, 0);
        // Opening the list arms the change that follows.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        // The press sets EditAtr, and the next activated signal uses it up; without it the choice
        // would change only the active property, as above.
        QApplication::sendEvent(c.Box, &press);
        QApplication::processEvents();
        // The press opened the list, so it is closed before the item is chosen from code.
        c.Box->hidePopup();
        EXPECT_TRUE(Frm->EditAtr);
        c.Box->setCurrentIndex(c.Item);
        emit c.Box->activated(c.Item);
        EXPECT_FALSE(Frm->EditAtr);
        EXPECT_TRUE(c.Changed()) << c.Box->objectName().toStdString();
        EXPECT_TRUE(Frm->HasUnsavedChanges());
    }
    // Each change is one step back.
    Frm->DoUndo();
    // The steps come back last first: height, lineweight, layer. Reading by index keeps the check
    // valid even if undo put other objects in the drawing.
    EXPECT_EQ(std::dynamic_pointer_cast<ICadModelTextEntity>(Entity(1))->Get_Height(), heightBefore);
    Frm->DoUndo();
    EXPECT_EQ(Entity(0)->Get_Lineweight(), weightBefore);
    Frm->DoUndo();
    EXPECT_EQ(Entity(0)->Get_LayerName(), layerBefore);
    // With all three changes undone the drawing counts as unchanged again; this relies on the
    // reopening, which left the history empty.
    EXPECT_FALSE(Frm->HasUnsavedChanges());

    // The colour and the alignment menus apply at once.
    Frm->SelectDrw(Entity(0));
    Frm->SelectDrw(Entity(1));
    Frm->SetActiveColor(3);
    EXPECT_EQ(Entity(0)->Get_Color(), 3);
    EXPECT_EQ(Entity(1)->Get_Color(), 3);
    // The argument is the item's place in the menu, not the alignment's value: item 4 stands for
    // alignment 10, which the list keeps as its item data.
    Frm->SetTextAlignmentItem(4);
    EXPECT_EQ(Frm->actTextAlign, 10);
    EXPECT_EQ(std::dynamic_pointer_cast<ICadModelTextEntity>(Entity(1))->Get_Alignment(), 10);
    EXPECT_EQ(Frm->AlignBox->currentData().toInt(), 10);
    Frm->DoUndo();
    EXPECT_NE(std::dynamic_pointer_cast<ICadModelTextEntity>(Entity(1))->Get_Alignment(), 10);
    Frm->DoUndo();
    EXPECT_NE(Entity(0)->Get_Color(), 3);
}

TEST_F(TalvaneToolsTest, SelectionByTheActivePropertiesAddsToTheSelection)
{
    AddLayer(QStringLiteral("DROGI"));
    const auto a = AddLine({{0, 0, 0}, {10, 0, 0}});
    const auto b = AddLine({{0, 5, 0}, {10, 5, 0}});
    const auto c = AddLine({{0, 9, 0}, {10, 9, 0}});
    // Each line differs from the others in one property only, so each selection below can add just
    // one of them.
    a->Set_LayerName(QStringLiteral("DROGI"));
    b->Set_Color(5);
    c->Set_Lineweight(70);
    Frm->CadDoc->SetActiveLayer(QStringLiteral("DROGI"));
    // The argument chooses the property compared with the active one: 0 the layer, 1 the colour, 2
    // the lineweight.
    Frm->SelectByActiveProperty(0);
    EXPECT_TRUE(a->Get_Selected());
    EXPECT_FALSE(b->Get_Selected());
    Frm->CadDoc->Set_ActiveColor(5);
    Frm->SelectByActiveProperty(1);
    EXPECT_TRUE(a->Get_Selected()); // kept
    // This line is not on the active layer and is still selected, so only the chosen property is
    // compared.
    EXPECT_TRUE(b->Get_Selected());
    EXPECT_FALSE(c->Get_Selected());
    Frm->CadDoc->Set_ActiveLineweight(70);
    Frm->SelectByActiveProperty(2);
    EXPECT_TRUE(c->Get_Selected());
    EXPECT_EQ(Frm->SelectedEntities().size(), 3u);
}

#ifdef CARTHIS_FAKE_RAVELIN
TEST_F(TalvaneToolsTest, PointBaseLoadsThroughTheViewersLibraryReloadsAndDetaches)
{
    ASSERT_TRUE(Dir.isValid());
    // A program folder of the test's own with the stand-in library beside the program.
    CloseAppIniFile();
    QDir().mkpath(Dir.filePath(QStringLiteral("bin")));
    InitAppIniFile(Dir.filePath(QStringLiteral("bin/Carthis")));
    const QString base = Dir.filePath(QStringLiteral("baza.rvb"));
    QFile file(base);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("punkty");
    file.close();
    TTalvaneMessages messages;

    // Without the library a load gives the library's error and keeps no file.
    EXPECT_EQ(Frm->LoadRavelBase(base), 0);
    EXPECT_TRUE(Frm->RavelFileName.isEmpty());
    ASSERT_EQ(messages.Texts.size(), 1);
    EXPECT_TRUE(messages.Texts[0].startsWith(QStringLiteral("Nie znalazłem programu Mirevu"))) << messages.Texts[0].toStdString();

    // Copied in only after the failed load, so the load that follows also shows that the earlier
    // failure is not remembered.
    ASSERT_TRUE(QFile::copy(QStringLiteral(CARTHIS_FAKE_RAVELIN), Dir.filePath(QStringLiteral("bin/libravelin.so"))));
    QStringList titles;
    // The hook refers to local variables, so the previous one is put back right after the call
    // that opens the dialog.
    const TFileDialogHook previous = SetFileDialogHook([&](TFileDialogEx &aDialog, QString &aChosen) {
        titles << aDialog.windowTitle();
        aChosen = base;
        return true;
    });
    Frm->AttachPointBase();
    SetFileDialogHook(previous);
    EXPECT_EQ(titles, QStringList{QStringLiteral("Podłączanie bazy współrzędnych")});
    EXPECT_EQ(Frm->RavelFileName, base);
    ASSERT_EQ(Frm->RavelLst.size(), 2u);
    EXPECT_EQ(Frm->RavelLst[0].Number, QStringLiteral("P1"));
    EXPECT_DOUBLE_EQ(Frm->RavelLst[0].X, 5000000.25);
    EXPECT_EQ(Frm->RavelLst[1].Code, QStringLiteral("łąka"));

    // Synchronising replaces points of the same number; reloading starts afresh.
    Frm->SyncPointBase();
    // The two points are loaded a second time here; if they were added instead of replacing those
    // of the same number, there would be four.
    EXPECT_EQ(Frm->RavelLst.size(), 2u);
    EXPECT_EQ(Frm->RavelLoadMode, 1);
    Frm->ReloadPointBase();
    EXPECT_EQ(Frm->RavelLst.size(), 2u);
    EXPECT_EQ(Frm->RavelLoadMode, 0);

    // A file gone since gives the status-bar message and forgets the file.
    QFile::remove(base);
    Frm->ReloadPointBase();
    EXPECT_TRUE(Frm->RavelFileName.isEmpty());
    EXPECT_EQ(Frm->StatusPrompt->text(), QStringLiteral("Nie znalazłem dołączonej bazy punktów ") + base);

    // The menu offers attaching only without a base, the rest only with one.
    QMenu *menu = Frm->findChild<QMenu *>(QStringLiteral("MenuPointBase"));
    ASSERT_TRUE(menu);
    // The items are enabled or disabled when the menu is about to open, so the signal is sent by
    // hand before each check.
    emit menu->aboutToShow();
    EXPECT_TRUE(Frm->findChild<QAction *>(QStringLiteral("MenuPointBaseAttach"))->isEnabled());
    EXPECT_FALSE(Frm->findChild<QAction *>(QStringLiteral("MenuPointBaseDetach"))->isEnabled());
    // The file has already been removed, so the menu goes by the name held here and not by what is
    // on the disk.
    Frm->RavelFileName = base;
    emit menu->aboutToShow();
    EXPECT_FALSE(Frm->findChild<QAction *>(QStringLiteral("MenuPointBaseAttach"))->isEnabled());
    Frm->DetachPointBase();
    EXPECT_TRUE(Frm->RavelFileName.isEmpty());
    EXPECT_TRUE(Frm->RavelLst.empty());
    DoneAppIniFile();
}
#endif

TEST_F(TalvaneToolsTest, ViewerIsSaidToBeMissingWithoutItsLibrary)
{
    ASSERT_TRUE(Dir.isValid());
    CloseAppIniFile();
    QDir().mkpath(Dir.filePath(QStringLiteral("bin")));
    InitAppIniFile(Dir.filePath(QStringLiteral("bin/Carthis")));
    QStringList warnings;
    // The handler writes to a local list, so it must be taken off again before the test ends.
    SetCompanionWarningHandler([&](const QString &aText, int) { warnings << aText; });
    Frm->RavelFileName = Dir.filePath(QStringLiteral("baza.rvb"));
    EXPECT_FALSE(Frm->ViewPointBase());
    SetCompanionWarningHandler(nullptr);
    EXPECT_EQ(warnings.size(), 1);
    DoneAppIniFile();
}

TEST_F(TalvaneToolsTest, MenusOfferTheTools)
{
    // The actions are found by object name, so renaming one in the window breaks this test even if
    // the menu looks the same.
    for (const char *name : {"MenuLayers", "MenuActiveAngle", "MenuFindText", "MenuFindNext", "MenuTest",
                             "MenuSelectByLayer", "MenuSelectByColor", "MenuSelectByLineweight", "MenuSelectByLinetype",
                             "MenuPointBaseAttach"}) {
        QAction *action = Frm->findChild<QAction *>(QString::fromLatin1(name));
        ASSERT_TRUE(action) << name;
        EXPECT_TRUE(action->isEnabled()) << name;
    }
    QMenu *project = Frm->findChild<QMenu *>(QStringLiteral("MenuProject"));
    ASSERT_TRUE(project);
    EXPECT_EQ(project->title(), QStringLiteral("Projekt"));
    // The tool-bar menu lists the tool bars, checked while shown; choosing one hides it.
    QMenu *bars = Frm->findChild<QMenu *>(QStringLiteral("MenuToolBars"));
    ASSERT_TRUE(bars);
    // Sent by hand, so that the menu brings its list of tool bars up to date without being opened.
    emit bars->aboutToShow();
    ASSERT_GE(bars->actions().size(), 3);
    QAction *first = bars->actions().first();
    EXPECT_TRUE(first->isChecked());
    first->trigger();
    EXPECT_FALSE(first->isChecked());
    // The layers window opens from the menu.
    Frm->findChild<QAction *>(QStringLiteral("MenuLayers"))->trigger();
    ASSERT_TRUE(Frm->LayersForm);
    EXPECT_TRUE(Frm->LayersForm->isVisible());
}

// Runs a whole pick from the menu, with the user's steps planned on the fixture's clock
// beforehand.
TEST_F(TalvaneToolsTest, TestItemShowsThePickedPointOrFail)
{
    struct Case
    {
        Qt::MouseButton Button;
        QString Shown;
    };
    // The coordinates are shown with three decimals and a decimal comma, so 400.25 becomes
    // "400,250"; the right button gives up the pick.
    const Case cases[] = {{Qt::LeftButton, QStringLiteral("400,250; 300,500")}, {Qt::RightButton, QStringLiteral("Fail")}};
    for (const Case &c : cases) {
        // The user clicks while the pick waits; Escape ends a pick that waits on.
        const Qt::MouseButton button = c.Button;
        // Planned before the menu item is triggered, because the trigger returns only once the
        // pick is over. Click passes world coordinates straight to the window's handlers, so the
        // fractions are not rounded to pixels.
        Clock->After(30, [this, button] { Click(400.25, 300.5, button); });
        Clock->After(3000, [this] { QTest::keyClick(Frm->Img, Qt::Key_Escape); });
        Frm->findChild<QAction *>(QStringLiteral("MenuTest"))->trigger();
        // One step left means that the click was done and Escape was not needed; none left would
        // mean that Escape had ended the pick, two that it was over before the click.
        EXPECT_EQ(Clock->Planned.size(), 1u) << "the pick ended before the click";
        // Drops the unused Escape, which could otherwise end the pick of the next round.
        Clock->Planned.clear();
        EXPECT_EQ(Frm->StatusPrompt->text(), c.Shown);
    }
}
