/*
 * Lays out, paints and runs the entries of popup menus, and keeps the open popups in one stack
 * shared by the process. ShowAt sizes a popup from its entries, pushes it on the stack and makes
 * sure an application-wide event filter is installed; CloseMenu and Unlink take it off again, and
 * the filter goes when the stack empties. Mouse events on an entry lead to AllOnClick, which
 * toggles a submenu or closes all popups and then calls the entry's handler. Closing runs from the
 * top of the stack down, so a popup must still be on the stack while those above it are closed.
 */
#include "RibbonMenuItem.h"

#include <QApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>

namespace {

constexpr int kBorder = 2;      // the entry's border, orange while highlighted
constexpr int kMargin = 3;      // around the picture and each label
constexpr int kArrowWidth = 12; // the submenu arrow and check mark
constexpr int kCaptionPointSize = 11;
const QColor kHighlight(254, 150, 53);

// The open popups, the bottom first. Main thread only.
std::vector<QPointer<TRbnPopupMenu>> &Stack()
{
    static std::vector<QPointer<TRbnPopupMenu>> stack;
    return stack;
}

// Compares addresses only, so aPopup may be asked about at any time, including while it is being
// destroyed.
bool OnStack(const TRbnPopupMenu *aPopup)
{
    for (const auto &p : Stack())
        if (p.data() == aPopup)
            return true;
    return false;
}

TRbnPopupMenu *Top()
{
    return Stack().empty() ? nullptr : Stack().back().data();
}

// Closes the popups above aPopup, from the top down.
void CloseAbove(const TRbnPopupMenu *aPopup)
{
    // The test is repeated on each pass because closing one popup can take others off the stack.
    // With A, B, C open, CloseAbove(A) closes C, then B, and stops at A. If aPopup is not on the
    // stack, nothing is closed.
    while (!Stack().empty() && Stack().back().data() != aPopup && OnStack(aPopup)) {
        TRbnPopupMenu *top = Stack().back().data();
        if (top)
            top->CloseMenu();
        else
            Stack().pop_back();
    }
}

int WrappedHeight(const QFont &aFont, const QString &aText, int aWidth)
{
    // The rectangle is far taller than a menu text, so only the width limits the wrapping. A width
    // of zero or less, as a very narrow entry can give, is raised to 1.
    return QFontMetrics(aFont)
        .boundingRect(QRect(0, 0, std::max(aWidth, 1), 100000), Qt::TextWordWrap, aText)
        .height();
}

int TextWidth(const QFont &aFont, const QString &aText)
{
    // The widest line counts, because a caption may hold explicit line breaks.
    int width = 0;
    for (const QString &line : aText.split(QLatin1Char('\n')))
        width = std::max(width, QFontMetrics(aFont).horizontalAdvance(line));
    return width;
}

// While popups are open: a click outside all of them, or the program losing the user's
// attention, closes them all; Escape closes the top one.
class TPopupWatcher : public QObject
{
public:
    bool eventFilter(QObject *aObject, QEvent *aEvent) override
    {
        switch (aEvent->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::NonClientAreaMouseButtonPress:
            // An application filter also sees events sent to objects that are not widgets, such as
            // native window objects; the cast below is valid only for widgets.
            if (aObject->isWidgetType()) {
                auto *popup = qobject_cast<TRbnPopupMenu *>(static_cast<QWidget *>(aObject)->window());
                // A press inside any open popup keeps them all, so a click in a parent menu is
                // left to its entry. The event is not swallowed, so an outside click still reaches
                // its target.
                if (!popup || !OnStack(popup))
                    TRbnPopupMenu::CloseAll();
            }
            break;
        case QEvent::ApplicationDeactivate:
            TRbnPopupMenu::CloseAll();
            break;
        case QEvent::KeyPress:
            // The popups are shown without being activated, so the key normally goes to another
            // window; the application filter is what catches it. Returning true keeps that window
            // from acting on Escape too.
            if (static_cast<QKeyEvent *>(aEvent)->key() == Qt::Key_Escape && Top()) {
                // Closing the last popup deletes this watcher, so no member may be used after this
                // call or after CloseAll above.
                Top()->CloseMenu();
                return true;
            }
            break;
        default:
            break;
        }
        return false;
    }
};

TPopupWatcher *gWatcher = nullptr;

void InstallWatcher()
{
    // ShowAt calls this for each popup, but one watcher serves the whole stack.
    if (gWatcher || !qApp)
        return;
    gWatcher = new TPopupWatcher;
    qApp->installEventFilter(gWatcher);
}

void RemoveWatcher()
{
    if (!gWatcher)
        return;
    if (qApp)
        qApp->removeEventFilter(gWatcher);
    delete gWatcher;
    gWatcher = nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------------

TRbnMenuItem::TRbnMenuItem(QWidget *aOwner) : QFrame(aOwner)
{
    setAutoFillBackground(true);
    setAttribute(Qt::WA_Hover);

    fPicture = new QLabel(this);
    fPicture->setObjectName(QStringLiteral("Picture"));
    fPicture->setAlignment(Qt::AlignCenter);
    fPicture->setScaledContents(true);
    fPicture->hide();

    fTextPanel = new QWidget(this);
    fTextPanel->setObjectName(QStringLiteral("TextPanel"));
    fCaption = new QLabel(fTextPanel);
    fCaption->setObjectName(QStringLiteral("Caption"));
    fCaption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    fCaption->setWordWrap(true);
    QFont captionFont = fCaption->font();
    captionFont.setPointSize(kCaptionPointSize);
    fCaption->setFont(captionFont);
    fDescription = new QLabel(fTextPanel);
    fDescription->setObjectName(QStringLiteral("Description"));
    fDescription->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    fDescription->setWordWrap(true);
    QFont descriptionFont = fDescription->font();
    // Three quarters of the caption's size, rounded: 11 * 0.75 = 8.25 gives 8 points.
    descriptionFont.setPointSize(int(std::lround(kCaptionPointSize * 0.75)));
    fDescription->setFont(descriptionFont);
    fDescription->hide();

    fRightArrow = new QWidget(this);
    fRightArrow->setObjectName(QStringLiteral("RightArrow"));
    fArrowSign = new QLabel(QStringLiteral("▶"), fRightArrow);
    fArrowSign->setAlignment(Qt::AlignCenter);
    fArrowSign->hide();
    fCheckSign = new QLabel(QStringLiteral("☑"), fRightArrow);
    fCheckSign->setObjectName(QStringLiteral("CheckSign"));
    fCheckSign->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QFont checkFont = fCheckSign->font();
    checkFont.setPointSize(10);
    fCheckSign->setFont(checkFont);
    QPalette red = fCheckSign->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    fCheckSign->setPalette(red);
    fCheckSign->hide();
    fRightArrow->hide();

    fHoverTimer.setSingleShot(true);
    fHoverTimer.setInterval(HoverDelayMs);
    // The null sender marks a hover: it may toggle the submenu but can't choose the entry.
    connect(&fHoverTimer, &QTimer::timeout, this, [this] { AllOnClick(nullptr); });
    // Needs all the child widgets above, since it reads and places them.
    AdjustHeight();
}

TRbnMenuItem::~TRbnMenuItem()
{
    fHoverTimer.stop();
}

void TRbnMenuItem::SetChecked(bool aValue)
{
    fChecked = aValue;
    fCheckSign->setVisible(aValue);
    UpdateArrow();
}

void TRbnMenuItem::SetHighlighted(bool aValue)
{
    if (fHighlighted == aValue)
        return;
    fHighlighted = aValue;
    update();
}

// The arrow and the check mark share one column, shown when either is needed. The column takes
// width from the texts, so the entry is laid out again.
void TRbnMenuItem::UpdateArrow()
{
    fArrowSign->setVisible(fSubMenu != nullptr);
    fRightArrow->setVisible(fSubMenu != nullptr || fChecked);
    AdjustHeight();
}

void TRbnMenuItem::AddSubmenu(TRbnPopupMenu *aSubMenu)
{
    // Passing the current submenu again must not delete it; passing null deletes it and leaves the
    // entry without one.
    if (fSubMenu && fSubMenu != aSubMenu)
        delete fSubMenu;
    fSubMenu = aSubMenu;
    // The window flags are passed on because the plain setParent would clear them and turn the
    // popup into a child embedded in the entry.
    if (fSubMenu && fSubMenu->parent() != this)
        fSubMenu->setParent(this, fSubMenu->windowFlags());
    UpdateArrow();
}

void TRbnMenuItem::SetPicture(const QPixmap &aPicture)
{
    if (aPicture.isNull()) {
        fPicture->clear();
        fPicture->setFixedSize(0, 0);
        fPicture->hide();
    } else {
        fPicture->setPixmap(aPicture);
        fPicture->setFixedSize(aPicture.size());
        fPicture->show();
    }
    AdjustHeight();
}

int TRbnMenuItem::MinWidth() const
{
    const int text = std::max(TextWidth(fCaption->font(), fCaption->text()),
                               fDescription->text().isEmpty() ? 0 : TextWidth(fDescription->font(), fDescription->text()));
    // isHidden tells whether the picture itself was hidden; isVisible would be false here until
    // the popup is on screen, and Layout measures before that.
    const bool picture = !fPicture->isHidden();
    const int usual = text + (picture ? fPicture->width() + 24 : 24);
    // Never less than the entry's own margins need, so that no text is cut.
    const int needed = text + 2 * kMargin + 2 * kBorder + (picture ? fPicture->width() + 2 * kMargin : 0)
                       + (fRightArrow->isHidden() ? 0 : kArrowWidth) + 2;
    // With a text 100 wide, a picture 32 wide and no arrow, usual is 156 and needed is 150, so 156
    // wins; with the arrow column needed becomes 162 and wins.
    return std::max(usual, needed);
}

int TRbnMenuItem::HeightForWidth(int aWidth) const
{
    // A positive lock fixes the inner height whatever the texts and picture need; only the borders
    // are added.
    if (fHeightLockOn > 0)
        return fHeightLockOn + 2 * kBorder;
    const bool picture = !fPicture->isHidden();
    const int textLeft = kBorder + (picture ? fPicture->width() + 2 * kMargin : 0);
    // Must agree with the text width AdjustHeight works out, or the measured height won't fit the
    // placed labels. For width 200, a picture 32 wide and no arrow, both give 152: here 200 - 40 -
    // 2 - 6, there a panel of 158 less 6.
    const int textWidth = aWidth - textLeft - kBorder - (fRightArrow->isHidden() ? 0 : kArrowWidth) - 2 * kMargin;
    int text = WrappedHeight(fCaption->font(), fCaption->text(), textWidth) + 2 + 2 * kMargin;
    if (!fDescription->text().isEmpty())
        text += WrappedHeight(fDescription->font(), fDescription->text(), textWidth) + 2 * kMargin;
    int pictureHeight = 0;
    if (picture && fPicture->width() > 1)
        pictureHeight = fPicture->height() + 2 * kMargin;
    return std::max(text, pictureHeight) + 2 * kBorder;
}

void TRbnMenuItem::AdjustHeight()
{
    const int w = width() > 0 ? width() : MinWidth();
    const int h = HeightForWidth(w);
    const bool picture = !fPicture->isHidden();
    const bool arrow = !fRightArrow->isHidden();
    fDescription->setVisible(!fDescription->text().isEmpty());
    resize(w, h);

    int x = kBorder;
    if (picture) {
        fPicture->move(x + kMargin, (h - fPicture->height()) / 2);
        x += fPicture->width() + 2 * kMargin;
    }
    const int right = w - kBorder - (arrow ? kArrowWidth : 0);
    if (arrow) {
        fRightArrow->setGeometry(right, kBorder, kArrowWidth, h - 2 * kBorder);
        fArrowSign->setGeometry(0, 0, kArrowWidth, fRightArrow->height());
        fCheckSign->setGeometry(0, 0, kArrowWidth, QFontMetrics(fCheckSign->font()).height());
    }
    // The text panel takes what is left between the picture and the arrow column, at least one
    // pixel.
    fTextPanel->setGeometry(x, kBorder, std::max(right - x, 1), h - 2 * kBorder);
    const int textWidth = std::max(fTextPanel->width() - 2 * kMargin, 1);
    int descriptionHeight = 0;
    if (!fDescription->text().isEmpty()) {
        descriptionHeight = WrappedHeight(fDescription->font(), fDescription->text(), textWidth);
        // The description sits at the bottom of the panel and the caption gets the rest above it,
        // so extra height from a tall picture or a height lock goes to the caption.
        fDescription->setGeometry(kMargin, fTextPanel->height() - kMargin - descriptionHeight, textWidth,
                                  descriptionHeight);
        descriptionHeight += 2 * kMargin;
    }
    fCaption->setGeometry(kMargin, kMargin, textWidth, fTextPanel->height() - descriptionHeight - 2 * kMargin);
}

// A click or an elapsed hover ends here. Popups above this entry's own are closed first, which
// also closes its submenu; the state saved beforehand is what lets a second click close the
// submenu instead of reopening it.
void TRbnMenuItem::AllOnClick(QObject *Sender)
{
    fHoverTimer.stop();
    QPointer<TRbnMenuItem> self(this);
    // Whether the submenu was open before the popups above this entry's popup close.
    const bool subMenuOpen = fSubMenu && fSubMenu->isVisible();
    if (fPopupMenu)
        CloseAbove(fPopupMenu);
    if (fSubMenu) {
        if (subMenuOpen) {
            fSubMenu->CloseMenu();
        } else if (fPopupMenu) {
            const QPoint origin = fPopupMenu->pos();
            // Opens beside the entry, overlapping it by 3 pixels: for a popup at (100, 200) and an
            // entry 180 wide at y 40, the submenu goes to (277, 240).
            fSubMenu->ShowAt(origin.x() + x() + width() - 3, origin.y() + y());
        } else {
            const QPoint origin = mapToGlobal(QPoint(width() - 3, 0));
            fSubMenu->ShowAt(origin.x(), origin.y());
        }
        return;
    }
    // All popups are closed before the handler runs, so it starts with no menu on screen. The
    // guarded pointer covers an entry destroyed during the closing.
    if (Sender && OnClick && fPopupMenu && fPopupMenu->isVisible()) {
        TRbnPopupMenu::CloseAll();
        if (self)
            OnClick(this);
    }
}

void TRbnMenuItem::enterEvent(QEnterEvent *aEvent)
{
    fHoverTimer.stop();
    SetHighlighted(true);
    if (fPopupMenu)
        fPopupMenu->ItemHighlighted(this);
    // Started for entries without a submenu too: on timeout they still close the popups above
    // their own.
    fHoverTimer.start();
    QFrame::enterEvent(aEvent);
}

void TRbnMenuItem::leaveEvent(QEvent *aEvent)
{
    fHoverTimer.stop();
    // The entry stays highlighted while its submenu is open, so the path to the submenu remains
    // marked; entering a sibling or closing the popup clears it.
    if (!(fSubMenu && fSubMenu->isVisible()))
        SetHighlighted(false);
    QFrame::leaveEvent(aEvent);
}

void TRbnMenuItem::mouseReleaseEvent(QMouseEvent *aEvent)
{
    if (aEvent->button() == Qt::LeftButton && rect().contains(aEvent->position().toPoint())) {
        AllOnClick(this);
        return;
    }
    if (aEvent->button() == Qt::RightButton && fMyPopupMenu) {
        const QPoint at = aEvent->globalPosition().toPoint();
        // ShowAt rather than Popup, so the menu holding this entry stays open beneath the
        // right-click popup.
        fMyPopupMenu->ShowAt(at.x(), at.y());
        return;
    }
    QFrame::mouseReleaseEvent(aEvent);
}

void TRbnMenuItem::paintEvent(QPaintEvent *aEvent)
{
    QFrame::paintEvent(aEvent);
    if (!fHighlighted)
        return;
    QPainter painter(this);
    QPen pen(kHighlight, kBorder);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    // The pen is centred on the line, so the rectangle is inset by half its width, 1 pixel, to
    // keep the whole border inside the entry.
    painter.drawRect(QRectF(rect()).adjusted(kBorder / 2.0, kBorder / 2.0, -kBorder / 2.0, -kBorder / 2.0));
}

// ---------------------------------------------------------------------------------------------

TRbnPopupMenu::TRbnPopupMenu(QWidget *aOwner)
    : QWidget(aOwner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    // Keeps the active window active, so opening a menu doesn't take the keyboard from the form.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAutoFillBackground(true);
    hide();
}

TRbnPopupMenu::~TRbnPopupMenu()
{
    // Must run here: once this destructor ends, the base class no longer calls this class's
    // hideEvent, and the stack would keep a dead entry.
    Unlink();
}

TRbnMenuItem *TRbnPopupMenu::AddMenu(TRbnMenuItem *aMenuItem)
{
    aMenuItem->fPopupMenu = this;
    aMenuItem->setParent(this);
    // Changing a widget's parent hides it, so the entry has to be shown again.
    aMenuItem->show();
    return aMenuItem;
}

TRbnMenuItem *TRbnPopupMenu::GetItems(int aIndex) const
{
    // Direct children only: a submenu belongs to its entry, so a recursive search would mix its
    // entries with this popup's.
    const auto items = findChildren<TRbnMenuItem *>(Qt::FindDirectChildrenOnly);
    return aIndex >= 0 && aIndex < items.size() ? items[aIndex] : nullptr;
}

int TRbnPopupMenu::Count() const
{
    return int(findChildren<TRbnMenuItem *>(Qt::FindDirectChildrenOnly).size());
}

void TRbnPopupMenu::Popup(int X, int Y)
{
    CloseAll();
    ShowAt(X, Y);
}

void TRbnPopupMenu::Layout()
{
    const auto items = findChildren<TRbnMenuItem *>(Qt::FindDirectChildrenOnly);
    int width = 0;
    for (TRbnMenuItem *item : items)
        width = std::max(width, item->MinWidth());
    // At least 24 and at most MaxWidth wide; longer texts wrap.
    width = std::min(std::max(width, 24), MaxWidth);
    // Heights follow the final width, so that a long caption wraps instead of being cut.
    int y = 0;
    for (TRbnMenuItem *item : items) {
        item->setGeometry(0, y, width, item->HeightForWidth(width));
        // Reads the width just set and places the labels inside the entry.
        item->AdjustHeight();
        y += item->height();
    }
    resize(width, std::max(y, 4));
}

void TRbnPopupMenu::ShowAt(int X, int Y)
{
    // A popup already open is taken off first, so it stands on the stack at most once and returns
    // at the top.
    if (OnStack(this))
        CloseMenu();
    move(X, Y);
    Layout();
    // Read before the push, or the popup would become its own owner. Null when no other popup is
    // open.
    fPopupMenuOwner = Top();
    Stack().emplace_back(this);
    InstallWatcher();
    show();
}

void TRbnPopupMenu::CloseMenu()
{
    CloseAbove(this);
    hide();
    // Hiding a visible popup already unlinks it through hideEvent; this call covers one that
    // wasn't visible. CloseAll and CloseAbove loop until the entry is gone, so CloseMenu must
    // always remove it.
    Unlink();
}

void TRbnPopupMenu::hideEvent(QHideEvent *aEvent)
{
    Unlink();
    QWidget::hideEvent(aEvent);
}

void TRbnPopupMenu::Unlink()
{
    // Reached from CloseMenu, hideEvent and the destructor, often more than once per closing; only
    // the first call finds the popup on the stack.
    if (!OnStack(this))
        return;
    // The popups opened from this one go with it.
    CloseAbove(this);
    auto &stack = Stack();
    stack.erase(std::remove_if(stack.begin(), stack.end(),
                               [this](const QPointer<TRbnPopupMenu> &p) { return p.isNull() || p.data() == this; }),
                stack.end());
    for (TRbnMenuItem *item : findChildren<TRbnMenuItem *>(Qt::FindDirectChildrenOnly)) {
        item->fHoverTimer.stop();
        item->SetHighlighted(false);
    }
    if (stack.empty())
        RemoveWatcher();
}

void TRbnPopupMenu::ItemHighlighted(TRbnMenuItem *aItem)
{
    for (TRbnMenuItem *item : findChildren<TRbnMenuItem *>(Qt::FindDirectChildrenOnly)) {
        if (item == aItem)
            continue;
        // Only one branch of submenus stays open: entering an entry closes those of its siblings.
        // The entry's own submenu is left alone.
        if (item->SubMenu() && item->SubMenu()->isVisible())
            item->SubMenu()->CloseMenu();
        item->SetHighlighted(false);
    }
    if (OnChange)
        OnChange(this, aItem);
}

void TRbnPopupMenu::CloseAll()
{
    while (!Stack().empty()) {
        TRbnPopupMenu *top = Stack().back().data();
        if (top)
            top->CloseMenu();
        else
            Stack().pop_back();
    }
    // Dropping a destroyed popup's entry in the loop doesn't remove the watcher, so this makes
    // sure it goes.
    RemoveWatcher();
}

std::vector<TRbnPopupMenu *> TRbnPopupMenu::OpenPopups()
{
    std::vector<TRbnPopupMenu *> open;
    // Popups already destroyed are left out.
    for (const auto &p : Stack())
        if (p)
            open.push_back(p.data());
    return open;
}

bool TRbnPopupMenu::WatcherInstalled()
{
    return gWatcher != nullptr;
}

void TRbnPopupMenu::paintEvent(QPaintEvent *aEvent)
{
    QWidget::paintEvent(aEvent);
    QPainter painter(this);
    painter.setPen(QPen(palette().color(QPalette::Dark), 1));
    painter.drawLine(0, 0, width(), 0);
    painter.drawLine(0, 0, 0, height());
    painter.setPen(QPen(palette().color(QPalette::Light), 1));
    painter.drawLine(0, 1, width(), 1);
    painter.drawLine(1, 0, 1, height());
}
