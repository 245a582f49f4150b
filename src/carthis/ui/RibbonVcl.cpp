/*
 * Builds the ribbon's Qt widgets from the model's commands and reports their clicks as result
 * objects. The factory picks a widget class by command type; a page puts groups side by side, and
 * a group sorts its controls into columns, asking each through ApplySize how many grid units it
 * needs. The main menu is a tab with command id -1 that gives way to the page before it and then
 * opens a popup. Drop-down buttons wrap an ordinary button and build a popup tree from the
 * subcommands, whose handlers the two derived classes supply.
 */
#include "RibbonVcl.h"

#include <QApplication>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSignalBlocker>
#include <QTabBar>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int kUnitPixels = 18;  // one grid unit at 96 dpi
constexpr int kArrowHeight = 14; // the strip under a drop-down button's face that shows "▼"
constexpr int kSlack = 6;        // the group's frame and the grid's spacing take from a column

// Falls back to 96 dpi, where scaling changes nothing, when there is no screen.
double LogicalDpi()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInch() : 96.0;
}

// a * b / c rounded half away from zero.
int MulDiv(int a, double b, double c)
{
    return int(std::lround(a * b / c));
}

// Gives null both for a null control and for one whose object is not a widget, so callers need a
// single check.
QWidget *AsWidget(IVclControl *aControl)
{
    return aControl ? qobject_cast<QWidget *>(aControl->GetMyObj()) : nullptr;
}

// Breaks a caption into lines that fit aWidth pixels, at blanks; a word longer than the line
// stays whole. A carriage return in the caption always breaks the line (a caption that ends in
// one keeps an empty second line).
QString WrapCaption(const QFontMetrics &aMetrics, const QString &aText, int aWidth)
{
    // The parts hold no carriage return any more, so the recursion is one level deep and each part
    // is wrapped on its own.
    if (aText.contains(QLatin1Char('\r'))) {
        QStringList parts = aText.split(QLatin1Char('\r'));
        for (QString &part : parts)
            part = WrapCaption(aMetrics, part, aWidth);
        return parts.join(QLatin1Char('\n'));
    }
    // Runs of blanks count as one, and blanks at either end vanish.
    const QStringList words = aText.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QStringList lines;
    QString line;
    for (const QString &word : words) {
        const QString candidate = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        // The test for an empty line lets a first word through however long it is. If "Save all"
        // fits and "Save all files" does not, the result is "Save all" above "files". A zero or
        // negative width puts each word on its own line.
        if (!line.isEmpty() && aMetrics.horizontalAdvance(candidate) > aWidth) {
            lines << line;
            line = word;
        } else {
            line = candidate;
        }
    }
    if (!line.isEmpty())
        lines << line;
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// Units become pixels in one rounding, so the error does not grow with the count: 3 units are 54
// pixels at 96 dpi and 81 at 144 dpi.
int RibbonGridPixels(int aUnits)
{
    return MulDiv(aUnits * kUnitPixels, LogicalDpi(), 96.0);
}

int RibbonScaledPixels(int aPixels)
{
    return MulDiv(aPixels, LogicalDpi(), 96.0);
}

// ---------------------------------------------------------------------------------------------

const std::map<TCommandType, TVclFactory::TCreator> &TVclFactory::Registry()
{
    // Built once, on the first call. The main menu, pages and groups have no entry, as other
    // methods create them. An owner that is not a widget yields a control without a parent.
    static const std::map<TCommandType, TCreator> registry = {
        {TCommandType::ctButton,
         [](QObject *aOwner, TCommand *aCommand) -> IVclControl * {
             return new TRibbonButton(qobject_cast<QWidget *>(aOwner), aCommand);
         }},
        {TCommandType::ctCheckBox,
         [](QObject *aOwner, TCommand *aCommand) -> IVclControl * {
             return new TRibbonCheckBox(qobject_cast<QWidget *>(aOwner), aCommand);
         }},
        {TCommandType::ctDropdownButton,
         [](QObject *aOwner, TCommand *aCommand) -> IVclControl * {
             return new TRibbonDropdownButton(qobject_cast<QWidget *>(aOwner), aCommand);
         }},
        {TCommandType::ctMenuButton,
         [](QObject *aOwner, TCommand *aCommand) -> IVclControl * {
             return new TRibbonMenuButton(qobject_cast<QWidget *>(aOwner), aCommand);
         }},
    };
    return registry;
}

IPageControl *TVclFactory::CreatePageControl(QObject *aOwner)
{
    return new TRibbonPageControl(qobject_cast<QWidget *>(aOwner));
}

IGroupView *TVclFactory::CreateGroupView(QObject *aOwner)
{
    return new TRibbonGroup(qobject_cast<QWidget *>(aOwner));
}

// Returns null for a command type without a registry entry, so the caller must check the result.
// The command itself must not be null, since its type is read first.
IVclControl *TVclFactory::CreateControl(QObject *aOwner, TCommand *aCommand)
{
    const auto it = Registry().find(aCommand->CmdType());
    return it == Registry().end() ? nullptr : it->second(aOwner, aCommand);
}

namespace {

// Fills the popup depth first, one entry for each child command. Each entry is owned by its menu
// and each submenu by its entry, so deleting the top menu frees the whole tree.
void CreateMainMenuItems(TRibbonPopupMenu *aMenu, TCommand *aCommand, const TRibbon::TControlCallback &aOnCreateControl,
                         const TRibbonResultEvent &aOnResult)
{
    for (const auto &sub : aCommand->Childs()) {
        // A child with the caption "-" gets no entry and no callback.
        if (sub->Caption() == QLatin1String("-"))
            continue;
        auto *item = new TRibbonMenuItem(aMenu, sub->CmdId());
        item->SetCaption(sub->Caption());
        item->SetDescription(sub->Description());
        aMenu->AddMenu(item);
        if (aOnCreateControl)
            aOnCreateControl(nullptr, sub.get(), item);
        if (sub->IsSubCommands()) {
            auto *subMenu = new TRibbonPopupMenu(item);
            item->AddSubmenu(subMenu);
            CreateMainMenuItems(subMenu, sub.get(), aOnCreateControl, aOnResult);
            // This comes after the callback, so it replaces a click handler the callback may have
            // set on an entry with a submenu. Entries without one keep whatever the callback gave
            // them.
            item->SetOnClickProc(aOnResult);
        }
    }
}

} // namespace

// Puts the main-menu tab in front of the pages and hands back its control through aControl, which
// stays null when the page control is of another class.
void TVclFactory::SetMainMenu(IPageControl *aPageControl, TCommand *aMainMenu, IVclControl *&aControl,
                              const TRibbon::TControlCallback &aOnCreateControl, const TRibbonResultEvent &aOnResult)
{
    aControl = nullptr;
    auto *pages = dynamic_cast<TRibbonPageControl *>(aPageControl);
    if (!pages)
        return;
    QIcon icon;
    try {
        aMainMenu->ForEachPictureItem([&](TSizeType aSize, TPictureType aType, const TCommand::TPictureCreate &aCreator) {
            // The first small, normal picture that is not null wins; the test of icon skips the
            // rest without calling their creators.
            if (!icon.isNull() || aSize != TSizeType::stSmall || aType != TPictureType::ptNormal || !aCreator)
                return;
            const QPixmap picture = aCreator(aMainMenu);
            if (picture.isNull())
                return;
            icon = QIcon(picture);
            pages->setIconSize(picture.size());
            // Runs before the new tab is inserted, so it clears only the icons of tabs that are
            // already there.
            for (int i = 0; i < pages->count(); ++i)
                pages->setTabIcon(i, QIcon());
        });
    } catch (...) {
        // A picture that cannot be had leaves the tab without one.
    }

    // The id -1 is the mark by which PageChanged tells this tab from an ordinary page.
    auto *tab = new TRibbonPage(pages, -1);
    {
        // Adding the tab is no choice of the user's: it opens nothing.
        const QSignalBlocker blocker(pages);
        pages->insertTab(0, tab, icon, QStringLiteral("Plik"));
    }
    // The popup and the control below are children of the tab and go when it is deleted.
    auto *menu = new TRibbonPopupMenu(tab);
    menu->setObjectName(QStringLiteral("MainMenu"));
    pages->SetMainMenuPopup(menu);
    CreateMainMenuItems(menu, aMainMenu, aOnCreateControl, aOnResult);
    aControl = new TFejkMainMenuControl(menu, pages, tab);
}

// ---------------------------------------------------------------------------------------------

TRibbonPageControl::TRibbonPageControl(QWidget *aParent) : QTabWidget(aParent)
{
    setObjectName(QStringLiteral("RibbonPages"));
    QFont font = tabBar()->font();
    // Shrinks the point size as the dpi grows, so the captions keep their pixel height: 9 points
    // at 96 dpi and 6 points at 144 dpi are both 12 pixels. The lower bound keeps the size valid
    // for Qt, which rejects zero.
    font.setPointSize(std::max(1, MulDiv(9, 96.0, LogicalDpi())));
    font.setBold(true);
    tabBar()->setFont(font);
    // White captions need a dark strip under them.
    tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab { color: white; background: #2f4f6f; padding: 4px 14px; "
                                           "border: none; } QTabBar::tab:selected { background: #4a78a6; } "
                                           "QTabBar::tab:hover { background: #3d6690; }"));
    setDocumentMode(true);
    connect(this, &QTabWidget::currentChanged, this, &TRibbonPageControl::PageChanged);
}

IPage *TRibbonPageControl::GetPage(int aIndex)
{
    return qobject_cast<TRibbonPage *>(widget(aIndex));
}

IPage *TRibbonPageControl::AddPage(const QString &aCaption, int aCmdId)
{
    auto *page = new TRibbonPage(this, aCmdId);
    addTab(page, aCaption);
    return page;
}

// Removes the page and deletes it, so aPage must not be used afterwards. A null page or one that
// is not in the tabs is ignored.
void TRibbonPageControl::DeletePage(IPage *aPage)
{
    if (!aPage)
        return;
    // Compares the QObject behind the interface, since pointers to different bases of one object
    // need not be equal.
    QObject *target = aPage->GetMyObj();
    for (int i = 0; i < count(); ++i) {
        auto *page = qobject_cast<TRibbonPage *>(widget(i));
        if (page && page->GetMyObj() == target) {
            // removeTab only takes the page out of the tabs and does not free it, hence the
            // delete. It may also switch to another page, which runs PageChanged while the old
            // page still exists.
            removeTab(i);
            delete page;
            return;
        }
    }
}

// Gives the screen point just under the first tab, where SetMainMenu inserts the main-menu tab.
QPoint TRibbonPageControl::MainMenuPoint() const
{
    const QRect tab = tabBar()->tabRect(0);
    return tabBar()->mapToGlobal(QPoint(tab.left() + 1, tab.bottom() + 2));
}

void TRibbonPageControl::PageChanged(int aIndex)
{
    auto *page = qobject_cast<TRibbonPage *>(widget(aIndex));
    // Ignores a change of index that leaves the same page showing, such as a tab inserted before
    // it.
    if (page == fCurrent)
        return;
    // Remembers where to return to. With page A showing, choosing the main-menu tab makes A the
    // last page and the tab the current one; MainMenuMessage then selects A, and the two swap
    // again.
    fLastPage = fCurrent;
    fCurrent = page;
    if (!page)
        return;
    if (page->CmdId() == -1) {
        // Queued, because the tab widget is still in the middle of its own switch here. Qt drops
        // the call if this object is destroyed first.
        QMetaObject::invokeMethod(this, [this] { MainMenuMessage(0); }, Qt::QueuedConnection);
        return;
    }
    // The local copy of the handler stays valid even if the call frees the page.
    if (const TRibbonResultEvent handler = page->ResultEvent())
        handler(TRibbonResultFactory::CreateOnClickResult(page->CmdId(), 0));
}

// Works in two steps: 0 brings the former page back and queues 1, which opens the popup. Without a
// menu both do nothing.
void TRibbonPageControl::MainMenuMessage(int aParam)
{
    if (!fMainMenu)
        return;
    if (aParam != 0) {
        const QPoint at = MainMenuPoint();
        fMainMenu->Popup(at.x(), at.y());
        return;
    }
    // The main-menu tab never stays chosen: the page before it shows again, the menu drops down.
    if (fLastPage && currentWidget() != fLastPage)
        setCurrentWidget(fLastPage);
    // A second trip through the event loop lets the page switch finish before the popup opens over
    // it.
    QMetaObject::invokeMethod(this, [this] { MainMenuMessage(1); }, Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------------------------

TRibbonPage::TRibbonPage(QWidget *aParent, int aCmdId) : TRibbonWidgetControl<QWidget>(aParent), fCmdId(aCmdId)
{
    // A font and colours of its own, not the tabs' bold white ones.
    setFont(QApplication::font());
    setPalette(QApplication::palette());
    setAutoFillBackground(true);
    fLayout = new QHBoxLayout(this);
    fLayout->setContentsMargins(2, 2, 2, 2);
    fLayout->setSpacing(2);
    // The stretch stays the last item and takes up the free width, so the groups gather at the
    // left.
    fLayout->addStretch(1);
}

void TRibbonPage::AddGroup(QWidget *aGroup)
{
    // Inserts before the closing stretch, which keeps the groups in the order they were added.
    fLayout->insertWidget(fLayout->count() - 1, aGroup);
}

namespace {

// Climbs the parents, because QTabWidget keeps its pages in an inner stacked widget and is not
// their direct parent.
QTabWidget *TabsOf(QWidget *aPage)
{
    for (QWidget *w = aPage->parentWidget(); w; w = w->parentWidget())
        if (auto *tabs = qobject_cast<QTabWidget *>(w))
            return tabs;
    return nullptr;
}

} // namespace

// The caption lives in the tab, not in the page, so it is dropped when the page is not yet in a
// tab widget.
void TRibbonPage::SetCaption(const QString &aValue)
{
    if (QTabWidget *tabs = TabsOf(this); tabs && tabs->indexOf(this) >= 0)
        tabs->setTabText(tabs->indexOf(this), aValue);
}

QString TRibbonPage::GetCaption()
{
    QTabWidget *tabs = TabsOf(this);
    return tabs && tabs->indexOf(this) >= 0 ? tabs->tabText(tabs->indexOf(this)) : QString();
}

// ---------------------------------------------------------------------------------------------

TFejkMainMenuControl::TFejkMainMenuControl(TRibbonPopupMenu *aMainMenu, TRibbonPageControl *aPages, TRibbonPage *aTab)
    : QObject(aTab), fMainMenu(aMainMenu), fPages(aPages), fTab(aTab)
{
}

// The index is looked up at each call, because inserting or removing pages shifts it.
void TFejkMainMenuControl::SetCaption(const QString &aValue)
{
    if (fPages && fTab && fPages->indexOf(fTab) >= 0)
        fPages->setTabText(fPages->indexOf(fTab), aValue);
}

QString TFejkMainMenuControl::GetCaption()
{
    return fPages && fTab && fPages->indexOf(fTab) >= 0 ? fPages->tabText(fPages->indexOf(fTab)) : QString();
}

QWidget *TFejkMainMenuControl::GetParent()
{
    return fTab;
}

// ---------------------------------------------------------------------------------------------

TRibbonGroup::TRibbonGroup(QWidget *aParent) : TRibbonWidgetControl<QFrame>(aParent)
{
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Plain);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 0);
    layout->setSpacing(0);
    fGrid = new QWidget(this);
    fGrid->setObjectName(QStringLiteral("Grid"));
    fGridLayout = new QGridLayout(fGrid);
    fGridLayout->setContentsMargins(0, 0, 0, 0);
    fGridLayout->setSpacing(1);
    layout->addWidget(fGrid, 1);
    fLabel = new QLabel(this);
    fLabel->setObjectName(QStringLiteral("GroupCaption"));
    fLabel->setAlignment(Qt::AlignCenter);
    fLabel->setContentsMargins(0, 3, 0, 3);
    fLabel->hide();
    layout->addWidget(fLabel);
    // UpdateWidth reads the total, so it needs a value before the first Arrange.
    fTotal = 1;
    UpdateWidth();
}

void TRibbonGroup::SetCaption(const QString &aValue)
{
    fLabel->setText(aValue);
    fLabel->setVisible(!aValue.isEmpty());
    UpdateWidth();
}

QString TRibbonGroup::GetCaption()
{
    return fLabel->text();
}

void TRibbonGroup::SetParent(QWidget *aParent)
{
    setParent(aParent);
    if (auto *page = qobject_cast<TRibbonPage *>(aParent))
        page->AddGroup(this);
    // Qt hides a widget when its parent changes, so it has to be shown again. A parent that is not
    // a page gets the group as a plain child, outside any page layout.
    show();
}

void TRibbonGroup::UpdateWidth()
{
    // The grid's width; never narrower than the caption, which would be cut.
    const int frame = 2 * frameWidth() + 2;
    int width = RibbonGridPixels(fTotal);
    if (!fLabel->text().isEmpty())
        width = std::max(width, fLabel->sizeHint().width() + frame + 6);
    setFixedWidth(width);
}

// Sorts the controls into columns in list order: a big one has a column to itself, small ones
// stack up to three. Small, small, big, small gives three columns, with the two small ones at rows
// 0 and 1 of column 0, the big one in column 1 and the last in column 2.
void TRibbonGroup::Arrange(TVclViewDataList &aList)
{
    // Deletes only the layout items; the widgets stay and are added again below.
    while (QLayoutItem *item = fGridLayout->takeAt(0))
        delete item;
    // QGridLayout never lowers its column count, so a stretch left from a wider arrangement would
    // still claim space.
    for (int c = 0; c < fGridLayout->columnCount(); ++c)
        fGridLayout->setColumnStretch(c, 0);
    fColumns.clear();

    int col = 0, row = -1, count = 0, largest = 0, total = 0;
    TSizeType first = TSizeType::stSmall;
    bool newColumn = false;
    auto closeColumn = [&] {
        fColumns.push_back({first, count, largest});
        total += largest;
    };
    for (size_t i = 0; i < aList.size(); ++i) {
        TVclViewData &data = *aList[i];
        // The test of i keeps a big control at the head of the list from closing an empty column.
        if (newColumn || (i > 0 && data.SizeType() == TSizeType::stBig)) {
            closeColumn();
            ++col;
            row = -1;
            count = 0;
            largest = 0;
            newColumn = false;
        }
        ++row;
        ++count;
        if (count == 1)
            first = data.SizeType();
        data.SetRow(row);
        data.SetCol(col);
        int width = -1, height = -1;
        // ApplySize also switches the control's look to the size. A null control still takes up a
        // row but adds no width.
        if (data.VclControl())
            data.VclControl()->ApplySize(data.SizeType(), width, height);
        // Starts from 0, so a width of -1, meaning no claim, leaves the column as it is.
        largest = std::max(largest, width);
        // A column is full after its third row or after a big control.
        newColumn = row > 1 || data.SizeType() == TSizeType::stBig;
    }
    // The loop closes a column only when the next one starts, so the last is closed here; an empty
    // list has none.
    if (count > 0)
        closeColumn();

    fTotal = std::max(total, 1);
    // Shares the width in whole percent: columns of 4 and 2 units get 66 and 33. When no control
    // claims a width, all columns get the same stretch, which also avoids a division by zero.
    for (size_t c = 0; c < fColumns.size(); ++c)
        fGridLayout->setColumnStretch(int(c), total > 0 ? fColumns[c].Width * 100 / total : 1);
    for (int r = 0; r < 3; ++r)
        fGridLayout->setRowStretch(r, 1);
    for (const auto &data : aList) {
        QWidget *w = AsWidget(data->VclControl());
        if (!w)
            continue;
        const bool big = data->SizeType() == TSizeType::stBig;
        // A big control spans the three rows that small ones would fill.
        fGridLayout->addWidget(w, data->Row(), data->Col(), big ? 3 : 1, 1);
        w->show();
    }
    UpdateWidth();
}

// ---------------------------------------------------------------------------------------------

TRibbonButton::TRibbonButton(QWidget *aOwner, TCommand *aCommand) : TRibbonClickControl(aOwner, aCommand)
{
    setAutoRaise(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // An explicit minimum overrides the one Qt derives from the content, so the layout may squeeze
    // the button into its cell.
    setMinimumSize(1, 1);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}

void TRibbonButton::SetCaption(const QString &aValue)
{
    fCaption = aValue;
    UpdateText();
}

// What the button adds around its text (frame, padding, picture beside the text).
int TRibbonButton::Padding() const
{
    // Measures the widest line, as a wrapped caption is only as wide as that; the rest of the size
    // hint is padding.
    const QString sample = text().isEmpty() ? QStringLiteral("X") : text();
    int widest = 0;
    for (const QString &line : sample.split(QLatin1Char('\n')))
        widest = std::max(widest, fontMetrics().horizontalAdvance(line));
    return std::max(0, sizeHint().width() - widest) + kSlack;
}

void TRibbonButton::UpdateText()
{
    // Word wrap: a big button's caption takes as many lines as its width needs.
    if (fSize == TSizeType::stBig) {
        // A short sample replaces the old caption first, so that Padding measures the button's own
        // extras and not a text from an earlier size.
        setText(QStringLiteral("X"));
        setText(WrapCaption(fontMetrics(), fCaption, RibbonGridPixels(fWidth) - Padding()));
    } else {
        setText(fCaption);
    }
}

int TRibbonButton::NeededUnits() const
{
    const int unit = std::max(1, RibbonGridPixels(1));
    // Rounds up to whole units. At 96 dpi a hint of 50 pixels plus 6 of slack gives (56 + 17) / 18
    // = 4 units, or 72 pixels.
    return (sizeHint().width() + kSlack + unit - 1) / unit;
}

void TRibbonButton::ApplySize(TSizeType aSize, int &aWidth, int &aHeight)
{
    fSize = aSize;
    // The style has to be set before the text, because the padding used for wrapping depends on
    // whether the picture stands beside or above the caption.
    setToolButtonStyle(aSize == TSizeType::stBig ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonTextBesideIcon);
    UpdateText();
    // Never narrower than the caption (a single word of a big one) needs: no text is cut.
    aWidth = std::max(fWidth, NeededUnits());
    aHeight = -1;
}

void TRibbonButton::SetPicture(const QPixmap &aPicture, TPictureType)
{
    setIcon(QIcon(aPicture));
    setIconSize(aPicture.size());
}


// ---------------------------------------------------------------------------------------------

TRibbonCheckBox::TRibbonCheckBox(QWidget *aOwner, TCommand *aCommand) : TRibbonClickControl(aOwner, aCommand)
{
    // The least width in units until another is set; a longer caption still widens the box in
    // ApplySize.
    fWidth = 2;
}

void TRibbonCheckBox::ApplySize(TSizeType, int &aWidth, int &aHeight)
{
    const int unit = std::max(1, RibbonGridPixels(1));
    aWidth = std::max(fWidth, (sizeHint().width() + kSlack + unit - 1) / unit);
    aHeight = -1;
}


// ---------------------------------------------------------------------------------------------

TRibbonBaseDropdownButton::TRibbonBaseDropdownButton(QWidget *aOwner, TCommand *aCommand) : QFrame(aOwner)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *layout = new QVBoxLayout(this);
    // The bottom margin keeps the inner button off the arrow strip, so presses there reach this
    // frame and open the menu.
    layout->setContentsMargins(1, 0, 1, kArrowHeight);
    fButton = new TRibbonButton(this, nullptr);
    if (aCommand)
        fButton->SetCmdId(aCommand->CmdId());
    layout->addWidget(fButton);
    // Mouse events over the face go to the inner button, so the filter is how this frame sees a
    // right click there.
    fButton->installEventFilter(this);
}

// Called from the derived constructors and not from the base one: CreateSubCommands calls the
// virtual OnCreateSubCommand, which would not reach the derived class while the base is being
// built. Without subcommands no menu is made.
void TRibbonBaseDropdownButton::Init(TCommand *aCommand)
{
    if (!aCommand || !aCommand->IsSubCommands())
        return;
    fDropDownMenu = new TRibbonPopupMenu(this);
    fDropDownMenu->setObjectName(QStringLiteral("DropDownMenu"));
    CreateSubCommands(aCommand, fDropDownMenu);
}

void TRibbonBaseDropdownButton::CreateSubCommands(TCommand *aCommand, TRibbonPopupMenu *aMenu)
{
    for (const auto &subPtr : aCommand->Childs()) {
        TCommand *sub = subPtr.get();
        auto *item = new TRibbonMenuItem(aMenu, sub->CmdId());
        item->SetCaption(sub->Caption());
        item->SetDescription(sub->Description());
        item->Tag = sub->CmdId();
        AssignCommandPictures(sub, item);
        aMenu->AddMenu(item);
        // The derived class attaches its click handler here, once the entry has its texts, tag and
        // pictures and before its submenu is built.
        OnCreateSubCommand(sub, item);
        if (sub->IsSubCommands()) {
            auto *subMenu = new TRibbonPopupMenu(item);
            item->AddSubmenu(subMenu);
            CreateSubCommands(sub, subMenu);
        }
    }
}

void TRibbonBaseDropdownButton::OpenDropDown()
{
    if (!fDropDownMenu)
        return;
    const QPoint at = mapToGlobal(QPoint(0, height() - kArrowHeight));
    fDropDownMenu->Popup(at.x(), at.y());
}

// Visits the entries in menu order, a parent before its children; submenus are entered only when
// aRecursive is set.
void TRibbonBaseDropdownButton::ForEachSubControl(const TSubControlProc &aProc, bool aRecursive)
{
    std::function<void(TRbnPopupMenu *)> walk = [&](TRbnPopupMenu *aMenu) {
        for (int i = 0; i < aMenu->Count(); ++i) {
            auto *item = qobject_cast<TRibbonMenuItem *>(aMenu->GetItems(i));
            if (!item)
                continue;
            aProc(item->CmdId(), item);
            if (aRecursive && item->SubMenu())
                walk(item->SubMenu());
        }
    };
    if (fDropDownMenu)
        walk(fDropDownMenu);
}

void TRibbonBaseDropdownButton::SetEnabled(bool aValue)
{
    setEnabled(aValue);
    // Qt does not enable a child that was disabled by itself when its parent is enabled, so both
    // are switched together.
    fButton->setEnabled(aValue);
}

void TRibbonBaseDropdownButton::SetDescription(const QString &aValue)
{
    setToolTip(aValue);
    fButton->setToolTip(aValue);
}

void TRibbonBaseDropdownButton::ApplySize(TSizeType aSize, int &aWidth, int &aHeight)
{
    int needed = 0;
    // The inner button gets this control's width first, because a big caption is wrapped to it
    // before the needed width is measured.
    fButton->SetSize(aSize, fWidth, -1);
    fButton->ApplySize(aSize, needed, aHeight);
    aWidth = std::max(fWidth, needed);
    aHeight = -1;
}

void TRibbonBaseDropdownButton::SetSize(TSizeType aSize, int aWidth, int aHeight)
{
    fWidth = aWidth;
    fButton->SetSize(aSize, aWidth, aHeight);
}

void TRibbonBaseDropdownButton::mousePressEvent(QMouseEvent *aEvent)
{
    if (aEvent->button() == Qt::LeftButton && fDropDownMenu) {
        OpenDropDown();
        return;
    }
    QFrame::mousePressEvent(aEvent);
}

// Shared by the frame's own release event and the filter on the inner button, so the popup opens
// the same way over the strip and over the face.
void TRibbonBaseDropdownButton::MouseReleased(QMouseEvent *aEvent)
{
    // A plain right click, no key or other button held.
    if (aEvent->button() == Qt::RightButton && aEvent->buttons() == Qt::NoButton
        && aEvent->modifiers() == Qt::NoModifier && fPopupMenu) {
        const QPoint at = aEvent->globalPosition().toPoint();
        fPopupMenu->Popup(at.x(), at.y());
    }
}

void TRibbonBaseDropdownButton::mouseReleaseEvent(QMouseEvent *aEvent)
{
    MouseReleased(aEvent);
    QFrame::mouseReleaseEvent(aEvent);
}

bool TRibbonBaseDropdownButton::eventFilter(QObject *aObject, QEvent *aEvent)
{
    if (aObject == fButton && aEvent->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(aEvent);
        if (mouse->button() == Qt::RightButton) {
            MouseReleased(mouse);
            // Only the right button is swallowed; a left release must go on to the inner button,
            // or its click would never complete.
            return true;
        }
    }
    return QFrame::eventFilter(aObject, aEvent);
}

void TRibbonBaseDropdownButton::paintEvent(QPaintEvent *aEvent)
{
    QFrame::paintEvent(aEvent);
    QPainter painter(this);
    painter.setPen(palette().color(isEnabled() ? QPalette::WindowText : QPalette::PlaceholderText));
    painter.drawText(QRect(0, height() - kArrowHeight, width(), kArrowHeight), Qt::AlignCenter, QStringLiteral("▼"));
}

// ---------------------------------------------------------------------------------------------

TRibbonDropdownButton::TRibbonDropdownButton(QWidget *aOwner, TCommand *aCommand)
    : TRibbonBaseDropdownButton(aOwner, aCommand)
{
    Init(aCommand);
}

void TRibbonDropdownButton::OnCreateSubCommand(TCommand *aSubCommand, TRibbonMenuItem *aItem)
{
    if (aSubCommand->IsSubCommands())
        return;
    // Sets OnClick directly, so the entry sends no result of its own; the click passes through the
    // button, whose id has to be changed before click() is called.
    aItem->OnClick = [this, aItem](TRbnMenuItem *) {
        // The chosen entry becomes the button's command; the click reports its id.
        fButton->SetCmdId(aItem->CmdId());
        fButton->SetCaption(aItem->GetCaption());
        fButton->setToolTip(aItem->GetDescription());
        fButton->click();
    };
}

TRibbonMenuButton::TRibbonMenuButton(QWidget *aOwner, TCommand *aCommand) : TRibbonBaseDropdownButton(aOwner, aCommand)
{
    // The face opens the menu just as the arrow strip does; results come only from the entries.
    connect(fButton, &QToolButton::clicked, this, [this] { OpenDropDown(); });
    Init(aCommand);
}

void TRibbonMenuButton::TakeOnResult(TRibbonResultEvent aEvent)
{
    fResultEvent = std::move(aEvent);
}

void TRibbonMenuButton::OnCreateSubCommand(TCommand *aSubCommand, TRibbonMenuItem *aItem)
{
    if (aSubCommand->IsSubCommands())
        return;
    // The entries are built in the constructor, before a handler can be given. The lambda
    // therefore reads fResultEvent at the time of the click, and a later TakeOnResult reaches
    // entries that already exist.
    aItem->SetOnClickProc([this](const IRibbonResultPtr &aResult) {
        if (fResultEvent)
            fResultEvent(aResult);
    });
}
