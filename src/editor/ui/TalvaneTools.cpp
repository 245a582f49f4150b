// The smaller tools of the editor window: the layers window, applying the tool bar's properties
// to the selection, the alignment menu, selection by the active properties, the text search, the
// angle picker, the point base and the tool-bar menu.
#include "TalvaneMain.h"

#include "AngleSelForm.h"
#include "AppIniFile.h"
#include "CadModelTools.h"
#include "FileDialogs.h"
#include "Lang.h"
#include "RvxWinUtils.h"
#include "ScreenFit.h"
#include "StdDialogs.h"
#include "TalvaneDocument.h"
#include "TalvaneLayersForm.h"
#include "UserNumbers.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QFontComboBox>
#include <QHash>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QToolBar>
#include <QToolButton>

namespace {

// Holds the one input hook of the program. As a function-local static it is built on the first
// call, so it can be used from any other static initialisation.
TTalvaneInputHook &TalvaneInputHookSlot()
{
    static TTalvaneInputHook hook;
    return hook;
}

// Runs aOnEvent for events of one kind reaching the watched object; the event goes on as usual.
class TTalvaneEventTap : public QObject
{
public:
    // The watched object is also the parent, so the tap is deleted together with it and callers
    // need not keep the pointer.
    TTalvaneEventTap(QObject *aWatched, std::initializer_list<QEvent::Type> aTypes, std::function<void()> aOnEvent)
        : QObject(aWatched), fTypes(aTypes), fOnEvent(std::move(aOnEvent))
    {
        aWatched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The callback runs before the watched object has handled the event. Returning false
        // afterwards lets the event reach it, so a combo box still opens its list after the press
        // that was noticed here.
        if (std::find(fTypes.begin(), fTypes.end(), event->type()) != fTypes.end())
            fOnEvent();
        return false;
    }

private:
    std::vector<QEvent::Type> fTypes;
    std::function<void()> fOnEvent;
};

// The nine items of the alignment menu, codes 6 to 14 in their order.
const char *const TalvaneAlignItems[] = {"góra-lewy",  "góra-środek", "góra-prawy", "środek-lewy", "środek-środek",
                                         "środek-prawy", "dół-lewy",   "dół-środek", "dół-prawy"};

// The colours of the colour button's menu: by layer, by block and the first palette colours.
const std::pair<int, const char *> TalvaneColorItems[] = {
    {256, "JakWarstwa"}, {0, "JakBlok"},     {1, "1 czerwony"}, {2, "2 żółty"},  {3, "3 zielony"},
    {4, "4 cyjan"},      {5, "5 niebieski"}, {6, "6 magenta"},  {7, "7 biały"}, {8, "8 szary"}};

} // namespace

// Returns the hook that was set before, so that a caller can put it back when done. An empty
// function restores the real dialog.
TTalvaneInputHook SetTalvaneInputHook(TTalvaneInputHook aHook)
{
    return std::exchange(TalvaneInputHookSlot(), std::move(aHook));
}

// With a hook set no dialog appears, and both the result and the value come from the hook.
// Otherwise aValue is the text the dialog starts with, and it changes only on OK; after Cancel it
// keeps what the caller passed.
bool TalvaneInputQuery(QWidget *aParent, const QString &aTitle, const QString &aPrompt, QString &aValue)
{
    if (const TTalvaneInputHook &hook = TalvaneInputHookSlot())
        return hook(aTitle, aPrompt, aValue);
    bool ok = false;
    const QString answer = QInputDialog::getText(aParent, aTitle, aPrompt, QLineEdit::Normal, aValue, &ok);
    if (ok)
        aValue = answer;
    return ok;
}

// Menus are found by object name, not by title, so different parts of the window can add to the
// same menu in whatever order they run. The title is used only when the menu has to be created.
QMenu *TTalvaneFrm::EditorMenu(const QString &aObjectName, const QString &aTitle)
{
    for (QAction *action : menuBar()->actions())
        if (QMenu *menu = action->menu(); menu && menu->objectName() == aObjectName)
            return menu;
    QMenu *menu = menuBar()->addMenu(aTitle);
    menu->setObjectName(aObjectName);
    return menu;
}

void TTalvaneFrm::CreateToolsMenu()
{
    // Adds one action and connects it. The action is returned so that the caller can give it a
    // shortcut or switch it on and off later.
    const auto item = [this](QMenu *aMenu, const char *aName, const char *aText, const std::function<void()> &aRun) {
        QAction *action = aMenu->addAction(QString::fromUtf8(aText));
        action->setObjectName(QString::fromLatin1(aName));
        connect(action, &QAction::triggered, this, aRun);
        return action;
    };

    QMenu *project = EditorMenu(QStringLiteral("MenuProject"), QStringLiteral("Projekt"));
    item(project, "MenuLayers", "&Warstwy...", [this] { ShowLayersWindow(); });

    // Selection by the active properties belongs with the other selection commands.
    QMenu *edit = EditorMenu(QStringLiteral("MenuEdit"), QStringLiteral("Edycja"));
    QMenu *byProps = edit->addMenu(QStringLiteral("Zaznacz według cech"));
    byProps->setObjectName(QStringLiteral("MenuSelectByProps"));
    const char *const byPropsItems[][2] = {{"MenuSelectByLayer", "Aktywna warstwa"},
                                           {"MenuSelectByColor", "Aktywny kolor"},
                                           {"MenuSelectByLineweight", "Aktywna grubość linii"},
                                           {"MenuSelectByLinetype", "Aktywny styl linii"}};
    // The position in the table is also the aKind code that SelectByActiveProperty switches on: 0
    // layer, 1 colour, 2 lineweight, 3 linetype. Reordering the rows means reordering those cases.
    for (int kind = 0; kind < 4; ++kind)
        item(byProps, byPropsItems[kind][0], byPropsItems[kind][1], [this, kind] { SelectByActiveProperty(kind); });

    ToolsMenu = EditorMenu(QStringLiteral("MenuTools"), QStringLiteral("Narzędzia"));
    QMenu *base = ToolsMenu->addMenu(QStringLiteral("Baza współrzędnych"));
    base->setObjectName(QStringLiteral("MenuPointBase"));
    QAction *attach = item(base, "MenuPointBaseAttach", "Podłącz...", [this] { AttachPointBase(); });
    std::vector<QAction *> withBase;
    withBase.push_back(item(base, "MenuPointBaseDetach", "Odłącz", [this] { DetachPointBase(); }));
    withBase.push_back(item(base, "MenuPointBaseView", "Podgląd współrzędnych...", [this] { ViewPointBase(); }));
    withBase.push_back(item(base, "MenuPointBaseSync", "Synchronizuj", [this] { SyncPointBase(); }));
    withBase.push_back(item(base, "MenuPointBaseReload", "Wczytaj ponownie", [this] { ReloadPointBase(); }));
    // Settings and import belong to the viewer program: here they only make this window current.
    withBase.push_back(item(base, "MenuPointBaseSettings", "Ustawienia...", [this] { activateWindow(); }));
    withBase.push_back(item(base, "MenuPointBaseImport", "Import do rysunku...", [this] { activateWindow(); }));
    // The state is worked out at each opening, with a non-empty RavelFileName meaning that a base
    // is attached. The list of actions is captured by copy, because the local vector is gone by
    // the time the menu opens.
    connect(base, &QMenu::aboutToShow, this, [this, attach, withBase] {
        attach->setEnabled(RavelFileName.isEmpty());
        for (QAction *a : withBase)
            a->setEnabled(!RavelFileName.isEmpty());
    });
    item(ToolsMenu, "MenuActiveAngle", "Aktywny kąt...", [this] { ShowAngleSel(); });
    item(ToolsMenu, "MenuFindText", "Znajdź tekst...", [this] { FindTextCommand(); })->setShortcut(QKeySequence::Find);
    item(ToolsMenu, "MenuFindNext", "Znajdź następny", [this] { FindNextText(); })->setShortcut(QKeySequence::FindNext);
    QMenu *bars = ToolsMenu->addMenu(QStringLiteral("Paski narzędzi"));
    bars->setObjectName(QStringLiteral("MenuToolBars"));
    // The list is rebuilt at each opening, so tool bars added later appear too. Clearing the menu
    // does not destroy the toggle actions, since they belong to their tool bars.
    connect(bars, &QMenu::aboutToShow, this, [this, bars] {
        bars->clear();
        for (QToolBar *bar : findChildren<QToolBar *>())
            bars->addAction(bar->toggleViewAction());
    });
    item(ToolsMenu, "MenuTest", "test", [this] { TestGetPoint(); });

    // The alignment button: its menu gives the active alignment and applies it.
    QToolBar *props = findChild<QToolBar *>(QStringLiteral("ToolBarProperties"));
    auto *alignButton = new QToolButton(props);
    alignButton->setObjectName(QStringLiteral("AlignButton"));
    alignButton->setText(QStringLiteral("⌖"));
    alignButton->setToolTip(QStringLiteral("Wyrównanie tekstu"));
    // The button has two parts: the arrow opens the menu to choose an alignment, while a click on
    // the button itself applies the current one again.
    alignButton->setPopupMode(QToolButton::MenuButtonPopup);
    auto *alignMenu = new QMenu(alignButton);
    alignMenu->setObjectName(QStringLiteral("MenuAlign"));
    for (int i = 0; i < 9; ++i)
        item(alignMenu, "MenuAlignItem", TalvaneAlignItems[i], [this, i] { SetTextAlignmentItem(i); });
    alignButton->setMenu(alignMenu);
    connect(alignButton, &QToolButton::clicked, this, [this] { ApplyTextAlignment(); });
    if (props) {
        // Beside the alignment list.
        const QList<QAction *> actions = props->actions();
        // Inserting before a null action appends at the end. That happens when AlignBox is not on
        // the bar or is its last item, because value(i + 1) gives null past the end of the list.
        QAction *after = nullptr;
        for (int i = 0; i < actions.size(); ++i)
            if (props->widgetForAction(actions[i]) == AlignBox)
                after = actions.value(i + 1);
        props->insertWidget(after, alignButton);
    }

    // The colour button: a menu of colours for new entities and the selection.
    auto *colorMenu = new QMenu(ColorButton);
    colorMenu->setObjectName(QStringLiteral("MenuColor"));
    for (const auto &[color, text] : TalvaneColorItems) {
        // A plain copy is captured, because a structured binding cannot be captured by a lambda
        // before C++20. The property in the loop further down is copied for the same reason.
        const int c = color;
        item(colorMenu, "MenuColorItem", text, [this, c] { SetActiveColor(c); });
    }
    ColorButton->setMenu(colorMenu);
    ColorButton->setPopupMode(QToolButton::InstantPopup);

    // Opening a list or typing into it arms the change that follows.
    for (QComboBox *box : {LayerBox, LinetypeBox, LineweightBox, static_cast<QComboBox *>(FontBox), FontHeightBox})
        ArmEditAtr(box);
    // These four boxes share one handler shape: it acts only when EditAtr was armed by a press or
    // key, and disarms it first, so one user action leads to one change.
    const std::pair<QComboBox *, TEditedProperty> applied[] = {{LayerBox, TEditedProperty::Layer},
                                                               {LinetypeBox, TEditedProperty::Linetype},
                                                               {LineweightBox, TEditedProperty::Lineweight},
                                                               {FontHeightBox, TEditedProperty::FontHeight}};
    for (const auto &[box, property] : applied) {
        const TEditedProperty p = property;
        connect(box, &QComboBox::activated, this, [this, p] {
            if (!EditAtr)
                return;
            EditAtr = false;
            ApplyActiveProperty(p);
        });
    }
    // Unlike activated, this signal also comes when code sets the font. The EditAtr test keeps
    // such a change from being applied to the drawing.
    connect(FontBox, &QFontComboBox::currentFontChanged, this, [this] {
        if (!EditAtr)
            return;
        EditAtr = false;
        ApplyActiveProperty(TEditedProperty::FontName);
    });
    // No arming is needed here: activated is sent only for a choice by the user, even when the
    // same item is picked again, so the current symbol can be applied repeatedly.
    connect(SymbolBox, &QComboBox::activated, this, [this] { ApplyActiveProperty(TEditedProperty::Symbol); });
    // A double-click on the layer list opens the layers window, on the angle field the picker.
    new TTalvaneEventTap(LayerBox, {QEvent::MouseButtonDblClick}, [this] { ShowLayersWindow(); });
    new TTalvaneEventTap(AngleEdit, {QEvent::MouseButtonDblClick}, [this] { ShowAngleSel(); });
}

// Watches the box for presses and keys, which arrive before the box sends its change signal, so
// EditAtr is already set when the handler tests it. In an editable box the inner line edit
// receives the typing and clicks, so it needs a tap of its own.
void TTalvaneFrm::ArmEditAtr(QComboBox *aBox)
{
    const auto arm = [this] { EditAtr = true; };
    new TTalvaneEventTap(aBox, {QEvent::MouseButtonPress, QEvent::KeyPress}, arm);
    if (aBox->lineEdit())
        new TTalvaneEventTap(aBox->lineEdit(), {QEvent::MouseButtonPress, QEvent::KeyPress}, arm);
}

// ---------------------------------------------------------------------------------------------
// Layers

void TTalvaneFrm::ShowLayersWindow()
{
    // The window is created at the first call and reused after that. Refresh therefore runs at
    // every showing, to bring an older window's list up to date.
    if (!LayersForm)
        LayersForm = new TTalvaneLayersForm(this);
    LayersForm->show();
    LayersForm->raise();
    LayersForm->Refresh();
}

// To be called after the layer table was edited. Such an edit makes no undo step here, so the flag
// records that the document changed in a way the history does not show.
void TTalvaneFrm::LayerTableChanged()
{
    StopRedraw();
    fChangedOutsideUndo = true;
    UpdateCBs();
    DocumentChanged();
}

// Counts the uses of a layer, ignoring case, in model space and in every block definition. The
// content of a block counts once per definition, not once per reference. A reference on layer A
// with two attribute texts on A adds 3; if only the texts are on A, it adds 2.
int TTalvaneFrm::CountLayerEntities(const QString &aLayerName)
{
    int count = 0;
    const auto countIn = [&](const std::shared_ptr<ICadModelEntitiesCollection> &aList) {
        const int n = aList ? aList->Get_Count() : 0;
        for (int i = 0; i < n; ++i) {
            const auto e = aList->Item(i);
            if (!e)
                continue;
            if (e->Get_LayerName().compare(aLayerName, Qt::CaseInsensitive) == 0)
                ++count;
            // The attribute texts of a block reference are on layers of their own.
            const auto attributes = TTalvaneDocument::AttributesOf(e);
            for (int k = 0; attributes && k < attributes->Get_Count(); ++k)
                if (const auto attribute = attributes->Item(k);
                    attribute && attribute->Get_LayerName().compare(aLayerName, Qt::CaseInsensitive) == 0)
                    ++count;
        }
    };
    if (!CadDoc)
        return 0;
    countIn(CadDoc->Get_ModelSpace());
    if (const auto blocks = CadDoc->Get_Blocks())
        for (int i = 0; i < blocks->Get_Count(); ++i)
            countIn(blocks->Item(i));
    return count;
}

// ---------------------------------------------------------------------------------------------
// Properties of the selection

void TTalvaneFrm::ApplyActiveProperty(TEditedProperty aProperty)
{
    // Works on one of two targets. An entity that is being placed takes the properties directly,
    // without an undo step, and the selection is left alone. Only when nothing is being placed are
    // the selected entities changed.
    if (!CadDoc)
        return;
    if (aProperty == TEditedProperty::FontName)
        FontBox->setToolTip(TranslateUserMsg(QStringLiteral("msgFont"), QStringLiteral("Czcionka")) + QStringLiteral(": ")
                            + actFontName);
    // A symbol or text being placed takes the properties at once.
    std::shared_ptr<ICadModelEntity> follower;
    // A symbol being placed goes before a text being placed.
    if (CelEd)
        follower = CelEd;
    else if (TxtEd)
        follower = TxtEd;
    if (follower) {
        StopRedraw();
        if (aProperty == TEditedProperty::Symbol) {
            if (CelEd && !actCDf.isEmpty())
                CelEd->Set_Name(actCDf);
        } else {
            // The call is not told which property changed: the entity is given the document's
            // active properties as a whole.
            ApplyDocumentPropsToEntity(CadDoc, follower);
        }
        Img->update();
        return;
    }
    // The font of a text is the window's own setting: the selection keeps what it has.
    if (aProperty == TEditedProperty::FontName)
        return;
    // The entities concerned are gathered first, so no undo step is opened when none fits. With a
    // line and a text selected, a new font height keeps only the text, while a new layer keeps
    // both.
    std::vector<std::shared_ptr<ICadModelEntity>> changed;
    for (const auto &e : SelectedEntities()) {
        const int kind = e->Get_EntityType();
        if (aProperty == TEditedProperty::FontHeight && kind != cmeText)
            continue;
        if (aProperty == TEditedProperty::Symbol && kind != cmeSymbol)
            continue;
        changed.push_back(e);
    }
    if (changed.empty())
        return;
    // Either can be null when the document has no active one; the loop then leaves that property
    // of the entity as it is.
    const auto layer = CadDoc->Get_ActiveLayer();
    const auto linetype = CadDoc->Get_ActiveLinetype();
    StopRedraw();
    {
        // One step covers the whole loop, so a single undo takes back the change on all the
        // entities. The inner braces end the step before DocumentChanged runs.
        const TUndoHistory::TStep step(Undo);
        for (const auto &e : changed) {
            // The order matters: the image is erased and the old state noted for undo while the
            // entity is still unchanged. Saving and drawing follow the switch, so that they work
            // with the new values.
            EraseImage(e);
            Undo.BeforeEntityChange(e);
            switch (aProperty) {
            case TEditedProperty::Layer:
                if (layer)
                    e->Set_LayerName(layer->Get_Name());
                break;
            case TEditedProperty::Linetype:
                if (linetype)
                    e->Set_Linetype(linetype->Get_Name());
                break;
            case TEditedProperty::Lineweight:
                e->Set_Lineweight(CadDoc->Get_ActiveLineweight());
                break;
            case TEditedProperty::FontHeight:
                // A height of zero or less is not passed on; the text then keeps its own.
                if (const auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(e); text && CadDoc->Get_ActiveFontHeight() > 0)
                    text->Set_Height(CadDoc->Get_ActiveFontHeight());
                break;
            case TEditedProperty::Symbol:
                if (const auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(e); symbol && !actCDf.isEmpty())
                    symbol->Set_Name(actCDf);
                break;
            case TEditedProperty::Color:
                // An active colour of 0 or more is a colour number, as in the colour menu with its
                // 0 to 256. A negative one means that the active display colour applies instead.
                if (CadDoc->Get_ActiveColor() >= 0)
                    e->Set_Color(qint16(CadDoc->Get_ActiveColor()));
                else
                    e->Set_DisplayColor(CadDoc->Get_ActiveDisplayColor());
                break;
            case TEditedProperty::FontName:
                break;
            }
            SaveEntity(e, false);
            DrawImage(e);
            if (e->Get_Selected())
                fGrips.push_back(e);
        }
    }
    DocumentChanged();
}

// Stores the colour in the document in any case, so it is there for new entities. Existing ones
// are recoloured only when something is selected or being placed.
void TTalvaneFrm::SetActiveColor(int aColor)
{
    if (!CadDoc)
        return;
    CadDoc->Set_ActiveColor(aColor);
    ColorButton->setToolTip(TranslateUserMsg(QStringLiteral("msgColor"), QStringLiteral("Kolor")) + QLatin1Char(' ')
                            + QString::number(aColor));
    if (SelectedCount(1) > 0 || CelEd || TxtEd)
        ApplyActiveProperty(TEditedProperty::Color);
}

// Takes the position in the alignment menu, 0 to 8, and turns it into the codes 6 to 14: item 4,
// "środek-środek", becomes 10. Positions outside the range are ignored.
void TTalvaneFrm::SetTextAlignmentItem(int aItem)
{
    if (aItem < 0 || aItem > 8)
        return;
    actTextAlign = aItem + 6;
    // The alignment list follows, so that the active properties read back the same code.
    int index = AlignBox->findData(actTextAlign);
    // A code missing from the list is inserted before the first one that is not smaller, which
    // keeps an ascending list in order. With 0, 1, 2 and 12 in the list, code 10 goes to index 3.
    // The number serves as both text and data, so findData finds it next time.
    if (index < 0) {
        index = 0;
        while (index < AlignBox->count() && AlignBox->itemData(index).toInt() < actTextAlign)
            ++index;
        AlignBox->insertItem(index, QString::number(actTextAlign), actTextAlign);
    }
    AlignBox->setCurrentIndex(index);
    if (auto *button = findChild<QToolButton *>(QStringLiteral("AlignButton")))
        button->setToolTip(QStringLiteral("Wyrównanie tekstu: ") + QString::fromUtf8(TalvaneAlignItems[aItem]));
    ApplyTextAlignment();
}

// Gives actTextAlign to the selected texts as one undo step; other selected entities are passed
// over. It is reached both from a menu choice and from a click on the button, and without selected
// texts it does nothing.
void TTalvaneFrm::ApplyTextAlignment()
{
    std::vector<std::shared_ptr<ICadModelTextEntity>> texts;
    for (const auto &e : SelectedEntities())
        if (const auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(e); text && e->Get_EntityType() == cmeText)
            texts.push_back(text);
    if (texts.empty())
        return;
    StopRedraw();
    {
        const TUndoHistory::TStep step(Undo);
        for (const auto &text : texts) {
            const std::shared_ptr<ICadModelEntity> e = text;
            EraseImage(e);
            Undo.BeforeEntityChange(e);
            text->Set_Alignment(actTextAlign);
            SaveEntity(e, false);
            DrawImage(e);
            if (e->Get_Selected())
                fGrips.push_back(e);
        }
    }
    DocumentChanged();
}

// Adds the matching entities of model space to the selection; nothing is deselected first, so
// picking a layer and then a colour selects entities that match either one. Names are compared
// without regard to case, colour and lineweight by equal value. An unknown aKind matches nothing.
void TTalvaneFrm::SelectByActiveProperty(int aKind)
{
    const std::shared_ptr<ICadModelEntities> space = ModelSpace();
    if (!space || !CadDoc)
        return;
    const auto layer = CadDoc->Get_ActiveLayer();
    const auto linetype = CadDoc->Get_ActiveLinetype();
    const QString layerName = layer ? layer->Get_Name() : QString();
    const QString linetypeName = linetype ? linetype->Get_Name() : QString();
    const int color = CadDoc->Get_ActiveColor();
    const int weight = CadDoc->Get_ActiveLineweight();
    for (int i = space->Get_Count() - 1; i >= 0; --i) {
        const auto e = space->Item(i);
        if (!e)
            continue;
        bool match = false;
        switch (aKind) {
        case 0:
            match = e->Get_LayerName().compare(layerName, Qt::CaseInsensitive) == 0;
            break;
        case 1:
            match = e->Get_Color() == color;
            break;
        case 2:
            match = e->Get_Lineweight() == weight;
            break;
        case 3:
            match = e->Get_Linetype().compare(linetypeName, Qt::CaseInsensitive) == 0;
            break;
        default:
            break;
        }
        if (match)
            SelectDrw(e);
    }
}

// ---------------------------------------------------------------------------------------------
// Text search

void TTalvaneFrm::FindTextCommand()
{
    // The old text is dropped before the question is asked. After Cancel or an empty answer there
    // is nothing to search for, and FindNextText returns false at once.
    SearchStr.clear();
    QString text;
    if (!TalvaneInputQuery(this, TalvaneMsg("ccmTextSearch", "Szukanie tekstu"),
                           TalvaneMsg("ccmEnterSearchText", "wprowadź szukany tekst"), text)
        || text.isEmpty())
        return;
    SearchStr = text;
    // Forgetting the last hit makes the new search begin at the first entity.
    DrwFind.reset();
    FindNextText();
}

bool TTalvaneFrm::FindNextText()
{
    const std::shared_ptr<ICadModelEntities> space = ModelSpace();
    if (!space || SearchStr.isEmpty())
        return false;
    const int count = space->Get_Count();
    // The search goes on after the last hit: if that is at index 4, it starts at 5. The index is
    // looked up anew each time, so entities added or removed before the hit do not shift the
    // starting point.
    const int start = DrwFind ? space->IndexOf(DrwFind) + 1 : 0;
    for (int i = start; i < count; ++i) {
        const auto e = space->Item(i);
        const auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(e);
        // The whole text must be equal, including case: searching for "Dom" finds neither "dom"
        // nor "Dom 2".
        if (!text || e->Get_EntityType() != cmeText || text->Get_TextString() != SearchStr)
            continue;
        DeselectAll();
        SelectDrw(e);
        DrwFind = e;
        ZoomCenter(text->Get_InsertionPoint());
        return true;
    }
    // Reaching the end forgets the hit, so the next call starts again from the first entity. The
    // search does not wrap round within the same call.
    DrwFind.reset();
    Mess(TalvaneMsg("ccmEndOfFile", "Osiągnięto koniec pliku. Powrót do początku."));
    return false;
}

// ---------------------------------------------------------------------------------------------
// Angle picker

TAngleSelForm *TTalvaneFrm::AngleSel()
{
    // Created on first use with this window as parent, which deletes it at the end.
    if (!fAngleSel)
        fAngleSel = new TAngleSelForm(this);
    return fAngleSel;
}

void TTalvaneFrm::ShowAngleSel()
{
    TAngleSelForm *form = AngleSel();
    form->FullAngle = actFullAngle;
    form->Angle = actAngle;
    // The picker gets the address of actAngle itself, and the handler below reads the angle from
    // there. The handler then updates the field, the active properties and an entity being placed,
    // in that order.
    form->PAngle = &actAngle;
    form->OnChange = [this] {
        AngleEdit->setText(UserFloatToStr(actAngle));
        OnUsrPropChange();
        RotateEdited(ActiveRotation());
    };
    form->UpdateCaption();
    // The size has to be settled first, because the position above the field is computed from the
    // height.
    form->adjustSize();
    // Beside the angle field: the same left edge, the bottom 2 pixels above it; below it when
    // the field is too near the top of the screen, and inside the screen in any case.
    const QPoint field = AngleEdit->mapToGlobal(QPoint(0, 0));
    // With the field at y 300 and a form 200 high, y is 98. With the field at 100 it would be
    // -102, above a screen that starts at 0, so the form goes below: for a field 24 high, to 126.
    int y = field.y() - 2 - form->frameGeometry().height();
    if (y < AvailableScreenArea(this).top())
        y = field.y() + AngleEdit->height() + 2;
    form->move(field.x(), y);
    form->show();
    KeepWindowOnScreen(form);
    form->raise();
    form->Dial->update();
}

// ---------------------------------------------------------------------------------------------
// Point base

int TTalvaneFrm::LoadRavelBase(const QString &fname)
{
    if (!QFileInfo(fname).isFile()) {
        // The message has to be built before the name is cleared: synchronising and reloading pass
        // RavelFileName itself as fname, so clearing it empties the argument too.
        Mess(TalvaneMsg("ccmDatabaseNotFound", "Nie znalazłem dołączonej bazy punktów") + QLatin1Char(' ') + fname);
        RavelFileName.clear();
        return 0;
    }
    // The file is read into a local list. If reading fails halfway, neither RavelLst nor
    // RavelFileName has been touched by this method.
    std::vector<TRavelPoint> points;
    const QString error = LoadPointBase(
        [&points](const QString &aNumber, const QString &aCode, double aX, double aY, double aH) {
            points.push_back({aNumber, aCode, aX, aY, aH});
        },
        fname);
    if (!error.isEmpty()) {
        Mess(error);
        VmMessageDlg(error, TMsgDlgType::mtWarning, mbOK);
        return 0;
    }
    if (RavelLoadMode == 1) {
        // Synchronising: points of a number already held take the file's values.
        QHash<QString, size_t> byNumber;
        // Inserting a number again replaces its index, so when held points share a number, the
        // last of them is the one that gets updated.
        for (size_t i = 0; i < RavelLst.size(); ++i)
            byNumber.insert(RavelLst[i].Number, i);
        // Held points that the file does not contain stay. With 1, 2 and 3 held and 2 and 4 in the
        // file, the result is 1, the new 2, 3 and 4, in that order.
        for (TRavelPoint &p : points) {
            if (const auto it = byNumber.constFind(p.Number); it != byNumber.constEnd())
                RavelLst[*it] = std::move(p);
            else
                RavelLst.push_back(std::move(p));
        }
    } else {
        RavelLst = std::move(points);
    }
    // Set only after a successful load. A non-empty name is what the menu takes as the sign of an
    // attached base.
    RavelFileName = fname;
    return 1;
}

void TTalvaneFrm::AttachPointBase()
{
    QString filter = GetPointBaseFormats();
    if (filter.isEmpty())
        filter = QStringLiteral("Obsługiwane typy (*.cgo;*.p89;*.db;*.mdb;*.txt)|*.cgo;*.p89;*.db;*.mdb;*.txt|"
                                "wszystkie pliki (*.*)|*.*");
    TOpenDialogEx dialog(this);
    dialog.setWindowTitle(TalvaneMsg("ccmCoordinateDatabaseConnection", "Podłączanie bazy współrzędnych"));
    dialog.SetFilter(TranslateUserMsg(QStringLiteral("ccmAvailableFileTypes"), filter));
    if (!dialog.Execute())
        return;
    // A synchronisation leaves the mode at 1, so it has to be set back here; otherwise the new
    // base would be merged into the points of the previous one.
    RavelLoadMode = 0;
    if (LoadRavelBase(dialog.FileName()) == 1)
        ScheduleRedraw();
}

void TTalvaneFrm::DetachPointBase()
{
    RavelLst.clear();
    RavelFileName.clear();
    ScheduleRedraw();
}

bool TTalvaneFrm::ViewPointBase()
{
    if (!CheckMirevuInstalled())
        return false;
    const QString program = GetMirevuExePath();
    // The viewer runs as a separate process and goes on when the editor closes. The file name is
    // passed as an argument of its own, so spaces in the path do not split it.
    if (program.isEmpty() || !QProcess::startDetached(program, {RavelFileName}, QCoreApplication::applicationDirPath())) {
        VmMessageDlg(TranslateUserMsg(QStringLiteral("msgMirevuNotInstalled"), QStringLiteral("Nie znalazłem programu Mirevu."))
                         + QLatin1Char('\n') + program,
                     TMsgDlgType::mtWarning, mbOK);
        return false;
    }
    return true;
}

// Reads the attached file again in merging mode: values of known numbers are renewed and new
// points added.
void TTalvaneFrm::SyncPointBase()
{
    RavelLoadMode = 1;
    LoadRavelBase(RavelFileName);
    ScheduleRedraw();
}

// Unlike synchronising, this drops the held points before reading, so points that are no longer in
// the file disappear. If the file cannot be read, the list stays empty, but the name is kept and
// reloading can be tried again.
void TTalvaneFrm::ReloadPointBase()
{
    RavelLst.clear();
    RavelLoadMode = 0;
    LoadRavelBase(RavelFileName);
    ScheduleRedraw();
}

// ---------------------------------------------------------------------------------------------
// The Tools menu's test of a point pick

void TTalvaneFrm::TestGetPoint()
{
    TCadPoint3D p;
    // The "Fail" message covers both a missing application object and a pick that gave no point.
    // Only X and Y are shown, with three decimals.
    if (CadApplication && CadApplication->GetPoint(TalvaneMsg("ccmPickPoint", "Wskaż punkt"), p))
        // "; " between the two: with a decimal comma ", " would read as one more separator.
        Mess(UserFloatToStrF(p.X, 3) + QStringLiteral("; ") + UserFloatToStrF(p.Y, 3));
    else
        Mess(QStringLiteral("Fail"));
}
