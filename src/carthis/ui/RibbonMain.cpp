/*
 * Turns a flat list of command descriptions into a ribbon panel at the top of a form. A builder
 * collects pages, groups, items and menu entries in one list; Build consumes that list, grows two
 * command trees from it (ribbon pages and main menu) and hands them to a new ribbon. The ribbon
 * then asks the factory for a control per item and links it to its command, so that later changes
 * to the command reach the control. Results flow back through one dispatcher, first to a handler
 * registered for the command id, else to the general result handler. Owners must be described
 * before what they own.
 */
#include "RibbonMain.h"

#include "RibbonVcl.h"

#include <QEvent>
#include <QImage>
#include <QVBoxLayout>
#include <QWidget>

#include <atomic>

namespace {

// Unnamed commands get ids from here down, far from the real ids, the dividers (-100 .. -200)
// and the help entries (-1, -2).
std::atomic<int> gNextUniqueId{-1000000};

// The ribbon constructed last. As a QPointer it turns null by itself when that object is
// destroyed; an older ribbon does not become active again.
QPointer<TRibbon> gActiveRibbon;

// Used both for the panel's fixed height and for the geometry set by hand, so the two cannot drift
// apart.
constexpr int kRibbonHeight = 126;

constexpr int kFirstDivider = -100;
// The last id a divider may take; AddMainMenuDivider throws once its counter has passed it.
constexpr int kLastDivider = -200;

} // namespace

// ---------------------------------------------------------------------------------------------

TCommand::TCommand(TCommand *aOwner, TCommandType aCmdType, int aCmdId)
    : fCmdType(aCmdType), fCmdId(aCmdId), fUniqueId(gNextUniqueId--)
{
    // The owner takes ownership here: the raw pointer goes into its list of owning pointers. A
    // command with an owner must therefore be made with new and never deleted by its maker; one
    // without an owner belongs to whoever created it.
    if (aOwner)
        aOwner->fChilds.emplace_back(this);
}

TCommand::~TCommand() = default;

// Id 0 means unnamed and yields the unique id instead. The counter moves for named commands too:
// if the third command created in the process is the first unnamed one, its id is -1000002.
int TCommand::CmdId() const
{
    return fCmdId != 0 ? fCmdId : fUniqueId;
}

// The value is stored before it is passed on, so a command without a control keeps it until
// AssignControl copies it to one. The other setters below work the same way.
void TCommand::SetCaption(const QString &aValue)
{
    fCaption = aValue;
    if (fControl)
        fControl->SetCaption(aValue);
}

void TCommand::SetDescription(const QString &aValue)
{
    fDescription = aValue;
    if (fControl)
        fControl->SetDescription(aValue);
}

void TCommand::SetEnabled(bool aValue)
{
    fEnabled = aValue;
    if (fControl)
        fControl->SetEnabled(aValue);
}

void TCommand::SetVisible(bool aValue)
{
    fVisible = aValue;
    if (fControl)
        fControl->SetVisible(aValue);
}

void TCommand::PictureAssign(TPictureCreate aCreator, TSizeType aSizeType, TPictureType aPictureType)
{
    fPictures.push_back(std::make_unique<TPictureItem>(aSizeType, aPictureType, std::move(aCreator)));
}

// Visits direct children only, in the order they were added. The callback ends the walk by putting
// a command in its second argument, and that command is returned; null means that nobody stopped
// it.
TCommand *TCommand::ForEachSubCommand(const TExecute &aProc)
{
    for (const auto &child : fChilds) {
        TCommand *found = nullptr;
        aProc(child.get(), found);
        if (found)
            return found;
    }
    return nullptr;
}

void TCommand::ForEachPictureItem(const TPictureItemCreate &aProc)
{
    for (const auto &item : fPictures)
        aProc(item->fSizeType, item->fPictureType, item->fCreator);
}

// Searches below this command, not the command itself. Asking a root for its own id gives null,
// which is why Build compares with the main menu's id before searching under it.
TCommand *TCommand::FindCommand(int aCmdId)
{
    return FindCommandRecs(this, aCmdId);
}

// Depth first: a child's whole subtree is searched before its next sibling. Comparing through
// CmdId() lets unnamed commands be found by their unique ids as well.
TCommand *TCommand::FindCommandRecs(TCommand *aCommand, int aCmdId)
{
    for (const auto &child : aCommand->fChilds) {
        if (child->CmdId() == aCmdId)
            return child.get();
        if (TCommand *found = FindCommandRecs(child.get(), aCmdId))
            return found;
    }
    return nullptr;
}

// The picture creators stored by PictureAssign run here, when a control exists, and not when they
// are registered. An empty creator or a null pixmap leaves the control's picture as it was.
void AssignCommandPictures(TCommand *aCommand, IVclControl *aControl)
{
    aCommand->ForEachPictureItem([&](TSizeType, TPictureType, const TCommand::TPictureCreate &aCreator) {
        if (!aCreator)
            return;
        const QPixmap picture = aCreator(aCommand);
        if (!picture.isNull())
            aControl->SetPicture(picture, TPictureType::ptNormal);
    });
}

// ---------------------------------------------------------------------------------------------

TRibbon::TRibbon(QWidget *aForm, IVclFactoryPtr aFactory) : QObject(aForm), fForm(aForm)
{
    // The ribbon and its panel are both children of the form, so the form's destruction takes them
    // along if nobody deletes the ribbon earlier.
    fMainPanel = new QWidget(aForm);
    fMainPanel->setObjectName(QStringLiteral("RibbonPanel"));
    fMainPanel->setFixedHeight(kRibbonHeight);
    fMainPanel->setAttribute(Qt::WA_AlwaysShowToolTips);
    auto *layout = new QVBoxLayout(fMainPanel);
    layout->setContentsMargins(0, 0, 0, 0);
    fMainPages = aFactory->CreatePageControl(fMainPanel);
    // The factory returns an interface, so the widget behind it has to be asked for. If the object
    // is not a QWidget, nothing is put into the layout.
    if (auto *pages = qobject_cast<QWidget *>(fMainPages->GetMyObj())) {
        pages->setParent(fMainPanel);
        layout->addWidget(pages);
    }
    PlacePanel();
    fMainPanel->show();
    gActiveRibbon = this;
}

TRibbon::~TRibbon()
{
    // Commands and handlers are released before the widgets are deleted below. The dispatcher
    // given to the controls captures this ribbon, so the controls must not outlive it.
    fCommands.reset();
    fMainMenu.reset();
    fOnClickEventList.reset();
    // The filter is installed only on a form without a box layout; Qt ignores the removal of a
    // filter that was never installed.
    if (fForm)
        fForm->removeEventFilter(this);
    delete fMainPanel; // the page control, its pages and the views' windows go with it
    if (gActiveRibbon == this)
        gActiveRibbon = nullptr;
}

TRibbon *TRibbon::ActiveRibbon()
{
    return gActiveRibbon.data();
}

void TRibbon::PlacePanel()
{
    // At the top of the form: first in the form's box layout, else across its top edge.
    if (auto *box = qobject_cast<QBoxLayout *>(fForm->layout())) {
        // A box layout follows the form's width by itself, so this path needs no event filter. The
        // choice is made once, in the constructor: a layout given to the form later does not move
        // the panel into it.
        box->insertWidget(0, fMainPanel);
        return;
    }
    fMainPanel->setGeometry(0, 0, fForm->width(), kRibbonHeight);
    fForm->installEventFilter(this);
}

bool TRibbon::eventFilter(QObject *aObject, QEvent *aEvent)
{
    if (aObject == fForm && aEvent->type() == QEvent::Resize)
        fMainPanel->setGeometry(0, 0, fForm->width(), kRibbonHeight);
    // The resize is watched, not consumed: the base class returns false, so the form still handles
    // the event itself.
    return QObject::eventFilter(aObject, aEvent);
}

// Keeps one handler per command id; a second call for the same id replaces the first. The map is
// created on first use, so DispatchResult has to allow for its absence.
void TRibbon::AddClickEvent(int aCmdId, TNotifyEvent aEvent, QObject *aObject)
{
    if (!fOnClickEventList)
        fOnClickEventList = std::make_unique<std::unordered_map<int, TNotifyEv>>();
    (*fOnClickEventList)[aCmdId] = TNotifyEv{std::move(aEvent), aObject};
}

// Looks through the ribbon's tree first and the main menu second, so the ribbon's command wins if
// both hold the id. Null when neither tree has it or none is set yet.
TCommand *TRibbon::GetCommand(int aCmdId)
{
    TCommand *found = fCommands ? fCommands->FindCommand(aCmdId) : nullptr;
    if (!found && fMainMenu)
        found = fMainMenu->FindCommand(aCmdId);
    return found;
}

// Builds the name from id, size letter and type letter: command 205, small and normal, gives
// R205_SN; the same command with another size and another type gives R205_BH.
QString TRibbon::PictureResourceName(int aCmdId, TSizeType aSizeType, TPictureType aPictureType)
{
    return QStringLiteral("R%1_%2%3")
        .arg(aCmdId)
        .arg(aSizeType == TSizeType::stSmall ? QLatin1Char('S') : QLatin1Char('B'))
        .arg(aPictureType == TPictureType::ptNormal ? QLatin1Char('N') : QLatin1Char('H'));
}

// The resource name carries no suffix, so the format is passed explicitly. A missing or unreadable
// picture throws; when this is called from a picture creator while Build runs, the whole build
// fails.
QPixmap TRibbon::ReadPngFromResources(int aCmdId, TSizeType aSizeType, TPictureType aPictureType)
{
    const QString name = PictureResourceName(aCmdId, aSizeType, aPictureType);
    QImage image;
    if (!image.load(QStringLiteral(":/") + name, "PNG"))
        throw ERibbonException(QStringLiteral("Resource %1 not found").arg(name));
    return QPixmap::fromImage(image);
}

void TRibbon::DispatchResult(const IRibbonResultPtr &aResult)
{
    if (!aResult)
        return;
    // A registered id takes the result completely: even with an empty handler the general one is
    // not called. An id that is not in the map falls through to fOnResult.
    if (fOnClickEventList) {
        const auto it = fOnClickEventList->find(aResult->GetCmdId());
        if (it != fOnClickEventList->end()) {
            const TNotifyEv ev = it->second; // the event may register another one
            if (ev.Event)
                ev.Event(ev.Data);
            return;
        }
    }
    if (fOnResult)
        fOnResult(aResult);
}

void TRibbon::AssignControl(TCommand *aCommand, IVclControl *aControl)
{
    // Copies the state the command gathered while it had no control. A null control is allowed: it
    // is merely recorded, and the command's setters then just store their values.
    if (aControl) {
        aControl->SetVisible(aCommand->Visible());
        aControl->SetEnabled(aCommand->Enabled());
        aControl->SetCaption(aCommand->Caption());
        aControl->SetDescription(aCommand->Description());
        AssignCommandPictures(aCommand, aControl);
        // Width 0 or less means that none was asked for, and the control keeps its own size.
        if (aCommand->Width() > 0)
            aControl->SetSize(TSizeType::stSmall, aCommand->Width(), -1);
    }
    aCommand->SetControl(aControl);
}

TRibbonPopupMenu *TRibbon::CreateHelpMenu(TCommand *aCommand)
{
    // The help kinds chosen for the command decide the entries. With none chosen there is no menu
    // at all, and callers must cope with null.
    const TExecuteHelpTypes help = aCommand->CreateHelpPopup();
    if (help.IsEmpty())
        return nullptr;
    // The menu is parented to the current views widget, so fViews must be set before this is
    // called and the menu goes when the views are replaced.
    auto *menu = new TRibbonPopupMenu(qobject_cast<QWidget *>(fViews.data()));
    auto add = [&](int aId, const QString &aCaption) {
        auto *item = new TRibbonMenuItem(menu, aId);
        item->SetCaption(aCaption);
        // The entry's own id only tells topic (-1) from movie (-2); the command the help is about
        // travels in Tag, where HelpItemClick reads it.
        item->Tag = aCommand->CmdId();
        item->OnClick = [this](TRbnMenuItem *aItem) { HelpItemClick(static_cast<TRibbonMenuItem *>(aItem)); };
        menu->AddMenu(item);
    };
    if (help.Contains(TExecuteHelpType::ehTopic))
        add(-1, fHelpLine1);
    if (help.Contains(TExecuteHelpType::ehMovie))
        add(-2, fHelpLine2);
    return menu;
}

void TRibbon::HelpItemClick(TRibbonMenuItem *aItem)
{
    // The handler is read at click time, so it may be set after the menus were built, as Build
    // does.
    if (!fOnExecuteHelp || !aItem)
        return;
    if (aItem->CmdId() == -1)
        fOnExecuteHelp(TExecuteHelpType::ehTopic, aItem->Tag);
    else if (aItem->CmdId() == -2)
        fOnExecuteHelp(TExecuteHelpType::ehMovie, aItem->Tag);
}

void TRibbon::SetCommands(std::unique_ptr<TCommand> aCommands, const IVclFactoryPtr &aFactory,
                          const TControlCallback &aOnCreateControl)
{
    // Clears the previous ribbon content before building: views, then commands, then pages. On the
    // first call there are no views, and deleting a null pointer does nothing.
    delete fViews.data();
    fCommands.reset();
    auto *views = new QWidget(fMainPanel);
    views->setObjectName(QStringLiteral("RibbonViews"));
    views->hide();
    fViews = views;
    // Page 0 is deleted each time because the remaining pages move up; counting an index upwards
    // would skip pages.
    while (fMainPages->GetPageCount() > 0)
        fMainPages->DeletePage(fMainPages->GetPage(0));
    // Stored before any control is created, because the sub-control lookup below uses fCommands
    // and creation callbacks may call GetCommand.
    fCommands = std::move(aCommands);

    const TRibbonResultEvent dispatcher = [this](const IRibbonResultPtr &aResult) { DispatchResult(aResult); };
    for (const auto &pageCommand : fCommands->Childs()) {
        // Pages carry id 0: choosing a page raises no command.
        IPage *page = fMainPages->AddPage(pageCommand->Caption(), 0);
        auto *pageWidget = qobject_cast<QWidget *>(page->GetMyObj());
        for (const auto &groupCommand : pageCommand->Childs()) {
            IGroupView *group = aFactory->CreateGroupView(views);
            group->SetParent(pageWidget);
            group->SetCaption(groupCommand->Caption());
            // A group without items still appears with its caption, but has nothing to arrange.
            if (!groupCommand->IsSubCommands())
                continue;
            TVclViewDataList list;
            for (const auto &itemPtr : groupCommand->Childs()) {
                TCommand *item = itemPtr.get();
                IVclControl *control = aFactory->CreateControl(views, item);
                if (control)
                    list.push_back(std::make_unique<TVclViewData>(item->SizeType(), control));
                // Called even for a null control, so the command's link is set either way. It also
                // runs before the dispatcher is attached, so copying the initial state cannot
                // raise a result through it.
                AssignControl(item, control);
                if (!control)
                    continue;
                control->SetOnResult(dispatcher);

                TRibbonPopupMenu *popup = CreateHelpMenu(item);
                if (!item->PopupMenu().empty()) {
                    if (!popup)
                        popup = new TRibbonPopupMenu(views);
                    auto *divider = new TRibbonMenuItem(popup, 0);
                    divider->SetCaption(QStringLiteral("-"));
                    popup->AddMenu(divider);
                    for (const auto &extra : item->PopupMenu()) {
                        auto *entry = new TRibbonMenuItem(popup, extra->CmdId());
                        entry->SetCaption(extra->Caption());
                        popup->AddMenu(entry);
                    }
                    // The menu entries have copied id and caption, so the commands behind them are
                    // released here. After this the item's popup list is empty.
                    item->PopupMenu().clear();
                }
                control->SetPopupMenu(popup);
                if (aOnCreateControl)
                    aOnCreateControl(this, item, control);

                // A control may hold controls of its own, known only by command id. Each id must
                // be in the command tree; an unknown one throws and makes Build fail. The command
                // found is linked to the inner control, so its setters reach it from then on.
                if (auto *sub = dynamic_cast<ISubControls *>(control)) {
                    sub->ForEachSubControl(
                        [&](int aCmdId, IVclControl *aSubControl) {
                            TCommand *command = fCommands->FindCommand(aCmdId);
                            if (!command)
                                throw ERibbonException(
                                    QStringLiteral("Command %1 not exists !").arg(aCmdId));
                            command->SetControl(aSubControl);
                            aSubControl->SetPopupMenu(CreateHelpMenu(command));
                            if (aOnCreateControl)
                                aOnCreateControl(this, command, aSubControl);
                        },
                        true);
                }
            }
            // Runs after all items were handled, as the layout needs the complete list; items for
            // which the factory made no control are not in it.
            group->Arrange(list);
        }
    }
}

void TRibbon::SetMainMenu(std::unique_ptr<TCommand> aMainMenu, const IVclFactoryPtr &aFactory,
                          const TControlCallback &aOnCreateControl)
{
    fMainMenu = std::move(aMainMenu);
    const TRibbonResultEvent dispatcher = [this](const IRibbonResultPtr &aResult) { DispatchResult(aResult); };
    // Given to the factory to be called with a command and its control, since the menu's controls
    // are created there and not here. It does for menu entries what SetCommands does for ribbon
    // items: link, help menu, dispatcher, pictures, then the caller's callback.
    const TControlCallback wrapper = [this, dispatcher, aOnCreateControl](TRibbon *, TCommand *aCommand,
                                                                          IVclControl *aControl) {
        aCommand->SetControl(aControl);
        if (!aControl)
            return;
        if (TRibbonPopupMenu *popup = CreateHelpMenu(aCommand))
            aControl->SetPopupMenu(popup);
        aControl->SetOnResult(dispatcher);
        AssignCommandPictures(aCommand, aControl);
        if (aOnCreateControl)
            aOnCreateControl(this, aCommand, aControl);
    };
    IVclControl *control = nullptr;
    aFactory->SetMainMenu(fMainPages, fMainMenu.get(), control, wrapper, dispatcher);
    // The menu's root control comes back through the reference argument and is linked here. It may
    // be null, and the caller's callback is told in that case too.
    fMainMenu->SetControl(control);
    if (aOnCreateControl)
        aOnCreateControl(this, fMainMenu.get(), control);
}

// ---------------------------------------------------------------------------------------------

TRibbon::TBuilder::TBuilder(QWidget *aForm, TRibbonResultEvent aOnResult, IVclFactoryPtr aVclFactory)
    : fForm(aForm), fVclFactory(std::move(aVclFactory)), fOnResult(std::move(aOnResult))
{
    // Without a factory from the caller the standard one is used, so the rest of the builder can
    // rely on fVclFactory being set.
    if (!fVclFactory)
        fVclFactory = std::make_shared<TVclFactory>();
}

TRibbon::TBuilder::Ptr TRibbon::TBuilder::Create(QWidget *aForm, TRibbonResultEvent aOnResult,
                                                 IVclFactoryPtr aVclFactory)
{
    // Both are required up front, so that a wrong call fails here and not in Build.
    if (!aForm || !aOnResult)
        throw ERibbonException(QStringLiteral("The ribbon needs a form and a result handler"));
    return Ptr(new TBuilder(aForm, std::move(aOnResult), std::move(aVclFactory)));
}

// Gives the position in fList or -1. Add refuses duplicate ids, so searching from the end finds
// the same entry as searching from the front, and sooner when the owner was added recently.
int TRibbon::TBuilder::IndexOf(int aCmdId) const
{
    for (int i = int(fList.size()) - 1; i >= 0; --i)
        if (fList[size_t(i)].CmdId == aCmdId)
            return i;
    return -1;
}

// Returns a reference into fList, to be used at once, before the list changes. An unknown id
// throws.
TRibbon::TBuilder::TCommandData &TRibbon::TBuilder::Existing(int aCmdId)
{
    const int i = IndexOf(aCmdId);
    if (i < 0)
        throw ERibbonException(QStringLiteral("Command %1 not exists !").arg(aCmdId));
    return fList[size_t(i)];
}

TRibbon::TBuilder &TRibbon::TBuilder::Add(int aOwner, TCommandType aType, int aCmdId, const QString &aCaption,
                                          TSizeType aSize, const QString &aDescription, bool aHasOwner)
{
    // An owner must already be in the list, so a group comes after its page and an item after its
    // group. Nothing is added when either check throws.
    if (aHasOwner && IndexOf(aOwner) < 0)
        throw ERibbonException(QStringLiteral("Command %1 not exists !").arg(aOwner));
    if (IndexOf(aCmdId) >= 0)
        throw ERibbonException(QStringLiteral("Command %1 exists !").arg(aCmdId));
    TCommandData data;
    data.CmdOwner = aOwner;
    data.CmdType = aType;
    data.CmdId = aCmdId;
    data.Caption = aCaption;
    data.Size = aSize;
    data.Description = aDescription;
    fList.push_back(std::move(data));
    return *this;
}

TRibbon::TBuilder &TRibbon::TBuilder::WithOnCreateProcs(TOnCreateCommand aOnCreateCommand,
                                                        TControlCallback aOnCreateControl)
{
    fOnCreateCommand = std::move(aOnCreateCommand);
    fOnCreateControl = std::move(aOnCreateControl);
    return *this;
}

TRibbon::TBuilder &TRibbon::TBuilder::WithHelp(TExecuteHelpEvent aOnExecuteHelp, const QString &aHelpLine1,
                                               const QString &aHelpLine2)
{
    fOnExecuteHelp = std::move(aOnExecuteHelp);
    if (!aHelpLine1.isEmpty())
        fHelpLine1 = aHelpLine1;
    if (!aHelpLine2.isEmpty())
        fHelpLine2 = aHelpLine2;
    return *this;
}

TRibbon::TBuilder &TRibbon::TBuilder::WithMainMenu(int aCmdId)
{
    // Remembered as the default owner for AddMainMenu. The entry itself gets owner 0, by which
    // Build recognises the menu's root.
    fMainMenuCmdId = aCmdId;
    return Add(0, TCommandType::ctMainMenu, aCmdId, QString(), TSizeType::stBig, QString(), false);
}

TRibbon::TBuilder &TRibbon::TBuilder::AddMainMenu(int aCmdId, const QString &aCaption, const QString &aDescription,
                                                  int aOwner)
{
    if (fMainMenuCmdId == 0)
        throw ERibbonException(QStringLiteral("Main menu entry %1 before the main menu").arg(aCmdId));
    // Owner 0 stands for the menu itself: after WithMainMenu(500), an entry 501 with owner 0 is
    // stored under 500, while one with owner 501 goes below that entry.
    const int owner = aOwner == 0 ? fMainMenuCmdId : aOwner;
    return Add(owner, TCommandType::ctMainMenu, aCmdId, aCaption, TSizeType::stBig, aDescription, true);
}

TRibbon::TBuilder &TRibbon::TBuilder::AddMainMenuDivider(int aOwner)
{
    if (fMenuDividerCmd < kLastDivider)
        throw ERibbonException(QStringLiteral("Too many main menu dividers"));
    // Each divider needs an id of its own because Add rejects duplicates. Id -200 is still handed
    // out; the counter is then -201 and the next call throws.
    const int id = fMenuDividerCmd--;
    return AddMainMenu(id, QStringLiteral("-"), QString(), aOwner);
}

TRibbon::TBuilder &TRibbon::TBuilder::AddPage(int aCmdId, const QString &aCaption)
{
    return Add(0, TCommandType::ctPage, aCmdId, aCaption, TSizeType::stSmall, QString(), false);
}

TRibbon::TBuilder &TRibbon::TBuilder::AddGroup(int aOwner, int aCmdId, const QString &aCaption)
{
    return Add(aOwner, TCommandType::ctGroup, aCmdId, aCaption, TSizeType::stSmall, QString(), true);
}

TRibbon::TBuilder &TRibbon::TBuilder::AddButton(int aOwner, int aCmdId, TSizeType aSize, const QString &aCaption,
                                                const QString &aDescription)
{
    return Add(aOwner, TCommandType::ctButton, aCmdId, aCaption, aSize, aDescription, true);
}

TRibbon::TBuilder &TRibbon::TBuilder::AddCheckBox(int aOwner, int aCmdId, const QString &aCaption,
                                                  const QString &aDescription)
{
    return Add(aOwner, TCommandType::ctCheckBox, aCmdId, aCaption, TSizeType::stSmall, aDescription, true);
}

TRibbon::TBuilder &TRibbon::TBuilder::AddDropdownButton(int aOwner, int aCmdId, const QString &aCaption,
                                                        const QString &aDescription)
{
    return Add(aOwner, TCommandType::ctDropdownButton, aCmdId, aCaption, TSizeType::stBig, aDescription, true);
}

TRibbon::TBuilder &TRibbon::TBuilder::AddMenuButton(int aOwner, int aCmdId, const QString &aCaption,
                                                    const QString &aDescription)
{
    return Add(aOwner, TCommandType::ctMenuButton, aCmdId, aCaption, TSizeType::stBig, aDescription, true);
}

TRibbon::TBuilder &TRibbon::TBuilder::SetSize(int aCmdId, int aWidth)
{
    // Build copies the width to items placed directly in a group, and AssignControl applies it
    // only when it is above 0.
    Existing(aCmdId).Width = aWidth;
    return *this;
}

TRibbon::TBuilder &TRibbon::TBuilder::CreateHelpPopup(int aCmdId, TExecuteHelpTypes aHelpType)
{
    Existing(aCmdId).CreateHelpPopup = aHelpType;
    return *this;
}

TRibbon::TBuilder &TRibbon::TBuilder::AddPopup(int aCmdId, int aPopupCmdId, const QString &aPopupCaption)
{
    // Popup entries live inside their item and not in fList, so their ids are not checked for
    // duplicates and they cannot own other entries.
    TCommandData popup;
    popup.CmdId = aPopupCmdId;
    popup.Caption = aPopupCaption;
    Existing(aCmdId).PopupMenu.push_back(std::move(popup));
    return *this;
}

void TRibbon::TBuilder::CollectSubCommands(TCommand *aItem)
{
    // Moves everything owned by the item, at any depth, from fList into the tree. With 101 owned
    // by 100 and 102 owned by 101, a call for 100 takes 101, recurses to take 102, then finds no
    // more. The search restarts each time because erasing, here and in the recursion, invalidates
    // iterators.
    for (;;) {
        const auto it = std::find_if(fList.begin(), fList.end(),
                                     [&](const TCommandData &e) { return e.CmdOwner == aItem->CmdId(); });
        if (it == fList.end())
            return;
        // Sub-commands become buttons of the item's menu: caption and help set only.
        auto *sub = new TCommand(aItem, TCommandType::ctButton, it->CmdId);
        // Whatever is needed from the entry must be read before the erase below.
        sub->SetCaption(it->Caption);
        sub->SetCreateHelpPopup(it->CreateHelpPopup);
        fList.erase(it);
        CollectSubCommands(sub);
    }
}

TRibbon *TRibbon::TBuilder::Build()
{
    // Constructed before the try block, so an exception from the constructor reaches the caller
    // instead of ending up in fBuildError.
    auto *ribbon = new TRibbon(fForm, fVclFactory);
    try {
        // An unseen root whose children are the pages; it gets no creation callback.
        auto pageRoot = std::make_unique<TCommand>(nullptr, TCommandType::ctPage, 0);
        std::unique_ptr<TCommand> mainRoot;
        TCommand *page = nullptr;
        TCommand *group = nullptr;
        auto created = [&](TCommand *aCommand) {
            if (fOnCreateCommand)
                fOnCreateCommand(ribbon, aCommand);
        };

        // Each pass removes an entry or steps back from a finished group or page. For page 1,
        // group 10, button 100, page 2: the first pass takes the first three, the second drops the
        // group, the third drops the page, the fourth takes page 2. An entry that fits nowhere
        // stays until no page is left, and then the search for a page throws.
        while (!fList.empty()) {
            // Menu entries are handled as they reach the front of the list; the current page and
            // group stay as they are meanwhile.
            if (fList.front().CmdType == TCommandType::ctMainMenu) {
                const TCommandData entry = fList.front();
                if (!mainRoot) {
                    mainRoot = std::make_unique<TCommand>(nullptr, TCommandType::ctMainMenu, fMainMenuCmdId);
                    created(mainRoot.get());
                }
                if (entry.CmdOwner != 0) {
                    TCommand *parent =
                        entry.CmdOwner == fMainMenuCmdId ? mainRoot.get() : mainRoot->FindCommand(entry.CmdOwner);
                    if (!parent)
                        throw ERibbonException(QStringLiteral("Command %1 not exists !").arg(entry.CmdOwner));
                    // Owned by its parent as soon as it is constructed, so an exception further on
                    // frees it with the tree.
                    auto *command = new TCommand(parent, TCommandType::ctMainMenu, entry.CmdId);
                    command->SetCaption(entry.Caption);
                    command->SetDescription(entry.Description);
                    command->SetCreateHelpPopup(entry.CreateHelpPopup);
                    created(command);
                }
                fList.erase(fList.begin());
                continue;
            }

            if (!page) {
                const auto it = std::find_if(fList.begin(), fList.end(),
                                             [](const TCommandData &e) { return e.CmdType == TCommandType::ctPage; });
                if (it == fList.end())
                    throw ERibbonException(QString());
                page = new TCommand(pageRoot.get(), TCommandType::ctPage, it->CmdId);
                page->SetCaption(it->Caption);
                page->SetCreateHelpPopup(it->CreateHelpPopup);
                fList.erase(it);
                created(page);
                group = nullptr;
            }
            if (page && !group) {
                const auto it = std::find_if(fList.begin(), fList.end(), [&](const TCommandData &e) {
                    return e.CmdType == TCommandType::ctGroup && e.CmdOwner == page->CmdId();
                });
                if (it != fList.end()) {
                    group = new TCommand(page, TCommandType::ctGroup, it->CmdId);
                    group->SetCaption(it->Caption);
                    group->SetCreateHelpPopup(it->CreateHelpPopup);
                    fList.erase(it);
                    created(group);
                } else {
                    // No group is left for this page, so the next pass looks for another one. A
                    // page without groups ends here too and stays in the tree.
                    page = nullptr;
                }
            }
            if (page && group) {
                const auto it = std::find_if(fList.begin(), fList.end(), [&](const TCommandData &e) {
                    return e.CmdType != TCommandType::ctPage && e.CmdType != TCommandType::ctGroup
                           && e.CmdOwner == group->CmdId();
                });
                if (it == fList.end()) {
                    group = nullptr;
                } else {
                    // Copied because the entry is still needed after it is erased from fList.
                    const TCommandData entry = *it;
                    auto *item = new TCommand(group, entry.CmdType, entry.CmdId);
                    item->SetCaption(entry.Caption);
                    item->SetSizeType(entry.Size);
                    item->SetDescription(entry.Description);
                    item->SetCreateHelpPopup(entry.CreateHelpPopup);
                    item->SetWidth(entry.Width);
                    for (const TCommandData &extra : entry.PopupMenu) {
                        // Held by the item's popup list, not among its children, so FindCommand
                        // does not see it. Its help kinds are those of the item, since AddPopup
                        // records none.
                        auto popup = std::make_unique<TCommand>(nullptr, TCommandType::ctButton, extra.CmdId);
                        popup->SetCaption(extra.Caption);
                        popup->SetCreateHelpPopup(entry.CreateHelpPopup);
                        item->PopupMenu().push_back(std::move(popup));
                    }
                    fList.erase(it);
                    // Done before the callback, so that fOnCreateCommand sees the item with its
                    // sub-commands in place. The callback is not called for the sub-commands
                    // themselves.
                    CollectSubCommands(item);
                    created(item);
                }
            }
        }

        // The help captions must be set before SetCommands, which copies them into the menus it
        // creates.
        ribbon->fHelpLine1 = fHelpLine1;
        ribbon->fHelpLine2 = fHelpLine2;
        ribbon->SetCommands(std::move(pageRoot), fVclFactory, fOnCreateControl);
        // Must follow SetCommands, because the menu's help popups are parented to the views widget
        // created there.
        if (mainRoot)
            ribbon->SetMainMenu(std::move(mainRoot), fVclFactory, fOnCreateControl);
        ribbon->fOnExecuteHelp = fOnExecuteHelp;
        // Set last, so results raised while the controls are being created do not reach the
        // caller's general handler.
        ribbon->fOnResult = fOnResult;
        fBuildError.clear();
        return ribbon;
    } catch (const Exception &e) {
        fBuildError = e.Message();
    } catch (const std::exception &e) {
        fBuildError = QString::fromUtf8(e.what());
    } catch (...) {
        fBuildError = QStringLiteral("unknown error");
    }
    // A description that cannot be built leaves nothing behind; the caller learns why.
    if (fBuildError.isEmpty())
        fBuildError = QStringLiteral("an entry is not under a page and group");
    // Takes the panel and any controls already made with it; trees not yet handed over were freed
    // when the exception left the try block.
    delete ribbon;
    return nullptr;
}
