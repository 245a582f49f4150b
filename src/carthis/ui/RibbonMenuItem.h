// The ribbon's popup menus, drawn without the system's menus: a popup is a frameless top-level
// window and each entry a panel with a picture, a caption, an optional second line, a submenu
// arrow and a check mark. Open popups form one stack for the process, so that submenus close
// with their parents; while any popup is open a watcher of the application's input closes
// them all when the user clicks or switches elsewhere.
#pragma once

#include <QFrame>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QPixmap;
class TRbnPopupMenu;

class TRbnMenuItem : public QFrame
{
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(TRbnMenuItem *Sender)>;

    explicit TRbnMenuItem(QWidget *aOwner = nullptr);
    ~TRbnMenuItem() override;

    /// \brief The popup that holds the entry.
    TRbnPopupMenu *PopupMenu() const { return fPopupMenu; }
    QLabel *CaptionLabel() const { return fCaption; }
    QLabel *DescriptionLabel() const { return fDescription; }
    QLabel *PictureImage() const { return fPicture; }
    QWidget *RightArrow() const { return fRightArrow; }
    QLabel *CheckSign() const { return fCheckSign; }
    TRbnPopupMenu *SubMenu() const { return fSubMenu; }
    bool Checked() const { return fChecked; }
    void SetChecked(bool aValue);
    int HeightLockOn() const { return fHeightLockOn; }
    void SetHeightLockOn(int aValue) { fHeightLockOn = aValue; }
    /// \brief The entry's own right-click popup (not owned), or null.
    TRbnPopupMenu *MyPopupMenu() const { return fMyPopupMenu; }
    void SetMyPopupMenu(TRbnPopupMenu *aMenu) { fMyPopupMenu = aMenu; }
    bool Highlighted() const { return fHighlighted; }
    void SetHighlighted(bool aValue);

    /// \brief Frees a previous submenu and takes aSubMenu (the entry owns it).
    void AddSubmenu(TRbnPopupMenu *aSubMenu);
    /// \brief Copies the picture and sizes the image to it; a null picture hides the image.
    void SetPicture(const QPixmap &aPicture);
    /// \brief The width the entry needs for its texts and picture.
    int MinWidth() const;
    /// \brief Sets the entry's height for its current width (wrapped texts, picture).
    void AdjustHeight();
    /// \brief The entry's height for a given width.
    int HeightForWidth(int aWidth) const;

    /// \brief A click: opens or closes the submenu, else closes the popups and runs OnClick.
    /// Without a sender (the hover timer) it never runs OnClick.
    void AllOnClick(QObject *Sender);

    /// Runs when the entry is chosen.
    TNotifyEvent OnClick;
    int Tag = 0;

    /// \brief How long the mouse rests on an entry before its submenu toggles.
    static constexpr int HoverDelayMs = 500;
    bool HoverTimerActive() const { return fHoverTimer.isActive(); }

protected:
    void enterEvent(QEnterEvent *aEvent) override;
    void leaveEvent(QEvent *aEvent) override;
    void mouseReleaseEvent(QMouseEvent *aEvent) override;
    void paintEvent(QPaintEvent *aEvent) override;

private:
    friend class TRbnPopupMenu;
    void UpdateArrow();

    QWidget *fTextPanel;
    QLabel *fCaption;
    QLabel *fDescription;
    QLabel *fPicture;
    QWidget *fRightArrow;
    QLabel *fArrowSign;
    QLabel *fCheckSign;
    TRbnPopupMenu *fSubMenu = nullptr;
    TRbnPopupMenu *fPopupMenu = nullptr;
    bool fChecked = false;
    int fHeightLockOn = 0;
    TRbnPopupMenu *fMyPopupMenu = nullptr;
    bool fHighlighted = false;
    QTimer fHoverTimer;
};

class TRbnPopupMenu : public QWidget
{
    Q_OBJECT
public:
    using TChangeEvent = std::function<void(TRbnPopupMenu *aPopup, TRbnMenuItem *aItem)>;

    /// \brief A hidden popup; aOwner frees it (it is a window of its own all the same).
    explicit TRbnPopupMenu(QWidget *aOwner = nullptr);
    ~TRbnPopupMenu() override;

    /// \brief Appends the entry (the popup becomes its parent and holder) and returns it.
    TRbnMenuItem *AddMenu(TRbnMenuItem *aMenuItem);
    /// \brief Closes every open popup, then shows this one at the screen point.
    void Popup(int X, int Y);
    /// \brief Shows this one at the screen point, leaving the others open.
    void ShowAt(int X, int Y);
    /// \brief Closes this popup and the popups opened from it.
    void CloseMenu();

    TRbnMenuItem *GetItems(int aIndex) const;
    int Count() const;
    TRbnPopupMenu *PopupMenuOwner() const { return fPopupMenuOwner; }
    TChangeEvent OnChange;

    /// \brief The entry reports that the mouse entered it.
    void ItemHighlighted(TRbnMenuItem *aItem);

    /// \brief Closes every open popup.
    static void CloseAll();
    /// \brief The open popups, the bottom first.
    static std::vector<TRbnPopupMenu *> OpenPopups();
    /// \brief Whether the watcher of the application's input is installed (while any is open).
    static bool WatcherInstalled();
    /// \brief The widest a popup becomes.
    static constexpr int MaxWidth = 500;

protected:
    void paintEvent(QPaintEvent *aEvent) override;
    void hideEvent(QHideEvent *aEvent) override;

private:
    void Layout();
    void Unlink();

    TRbnPopupMenu *fPopupMenuOwner = nullptr;
};
