// The ribbon's widgets and their factory: the page control with the "Plik" tab that drops the
// main menu down, a group per group of commands (controls in columns of a grid, 18 pixels a
// grid unit at 96 dpi), buttons, check boxes, drop-down buttons (which repeat their last entry)
// and menu buttons. Every control turns a click into a click result for its handler.
#pragma once

#include "RibbonMain.h"

#include <QCheckBox>
#include <QMouseEvent>
#include <QFrame>
#include <QPointer>
#include <QTabWidget>
#include <QToolButton>

#include <map>

class QGridLayout;
class QHBoxLayout;
class QLabel;

/// \brief Pixels of aUnits grid units on the screen (18 a unit at 96 dpi).
int RibbonGridPixels(int aUnits);
/// \brief Pixels on the screen of a length of aPixels at 96 dpi.
int RibbonScaledPixels(int aPixels);

class TVclFactory : public TRibbon::IVclFactory
{
public:
    using TCreator = std::function<IVclControl *(QObject *aOwner, TCommand *aCommand)>;

    IPageControl *CreatePageControl(QObject *aOwner) override;
    IGroupView *CreateGroupView(QObject *aOwner) override;
    IVclControl *CreateControl(QObject *aOwner, TCommand *aCommand) override;
    void SetMainMenu(IPageControl *aPageControl, TCommand *aMainMenu, IVclControl *&aControl,
                     const TRibbon::TControlCallback &aOnCreateControl, const TRibbonResultEvent &aOnResult) override;

    /// \brief The creators by command kind.
    static const std::map<TCommandType, TCreator> &Registry();
};

/// \brief What every ribbon widget answers alike: itself, visibility, state, hint, parent.
template<class TWidget>
class TRibbonWidgetControl : public TWidget, public virtual IVclControl
{
public:
    using TWidget::TWidget;
    QObject *GetMyObj() override { return this; }
    void SetVisible(bool aValue) override { this->setVisible(aValue); }
    bool GetVisible() override { return !this->isHidden(); }
    void SetEnabled(bool aValue) override { this->setEnabled(aValue); }
    bool GetEnabled() override { return this->isEnabled(); }
    void SetDescription(const QString &aValue) override { this->setToolTip(aValue); }
    QString GetDescription() override { return this->toolTip(); }
    void Invalidate() override { this->update(); }
    void SetParent(QWidget *aParent) override { this->setParent(aParent); }
    QWidget *GetParent() override { return this->parentWidget(); }
};

/// \brief A control whose click (or change, aSignal) reports a click result with its id and tag 0,
/// and whose right-button release opens its right-click popup.
template<class TWidget, auto aSignal>
class TRibbonClickControl : public TRibbonWidgetControl<TWidget>
{
public:
    TRibbonClickControl(QWidget *aOwner, TCommand *aCommand) : TRibbonWidgetControl<TWidget>(aOwner)
    {
        if (aCommand)
            fCmdId = aCommand->CmdId();
    }
    int CmdId() const { return fCmdId; }
    void SetCmdId(int aCmdId) { fCmdId = aCmdId; }
    TRibbonPopupMenu *RightClickMenu() const { return fPopupMenu; }

    void SetPopupMenu(TRibbonPopupMenu *aMenu) override { fPopupMenu = aMenu; }
    void SetSize(TSizeType, int aWidth, int) override { fWidth = aWidth; }
    void SetOnResult(TRibbonResultEvent aEvent) override
    {
        QObject::disconnect(fClick);
        fResultEvent = std::move(aEvent);
        if (fResultEvent)
            fClick = QObject::connect(this, aSignal, this, [this] {
                const TRibbonResultEvent handler = fResultEvent; // the handler may free the control
                handler(TRibbonResultFactory::CreateOnClickResult(fCmdId, 0));
            });
    }

protected:
    void mouseReleaseEvent(QMouseEvent *aEvent) override
    {
        if (aEvent->button() == Qt::RightButton && fPopupMenu) {
            const QPoint at = aEvent->globalPosition().toPoint();
            fPopupMenu->Popup(at.x(), at.y());
            return;
        }
        TWidget::mouseReleaseEvent(aEvent);
    }

    TRibbonResultEvent fResultEvent;
    int fCmdId = 0;
    int fWidth = 5;
    QPointer<TRibbonPopupMenu> fPopupMenu;
    QMetaObject::Connection fClick;
};

class TRibbonPage;

class TRibbonPageControl : public QTabWidget, public IPageControl
{
    Q_OBJECT
public:
    explicit TRibbonPageControl(QWidget *aParent = nullptr);

    QObject *GetMyObj() override { return this; }
    int GetPageCount() override { return count(); }
    IPage *GetPage(int aIndex) override;
    IPage *AddPage(const QString &aCaption, int aCmdId) override;
    void DeletePage(IPage *aPage) override;

    TRibbonPage *LastPage() const { return fLastPage; }
    TRibbonPopupMenu *MainMenu() const { return fMainMenu; }
    void SetMainMenuPopup(TRibbonPopupMenu *aMenu) { fMainMenu = aMenu; }
    /// \brief Where the main menu drops down: just under the first tab, in screen coordinates.
    QPoint MainMenuPoint() const;

private:
    void PageChanged(int aIndex);
    void MainMenuMessage(int aParam);

    QPointer<TRibbonPage> fLastPage;
    QPointer<TRibbonPage> fCurrent;
    QPointer<TRibbonPopupMenu> fMainMenu;
};

class TRibbonPage : public TRibbonWidgetControl<QWidget>, public IPage
{
    Q_OBJECT
public:
    TRibbonPage(QWidget *aParent, int aCmdId);

    int CmdId() const { return fCmdId; }
    TRibbonResultEvent ResultEvent() const { return fResultEvent; }
    /// \brief Adds a group at the left, after the groups before it.
    void AddGroup(QWidget *aGroup);

    void SetCaption(const QString &aValue) override;
    QString GetCaption() override;
    void SetPopupMenu(TRibbonPopupMenu *) override {}
    void ApplySize(TSizeType, int &aWidth, int &aHeight) override { aWidth = aHeight = -1; }
    void SetSize(TSizeType, int, int) override {}
    void SetPicture(const QPixmap &, TPictureType) override {}
    void SetOnResult(TRibbonResultEvent aEvent) override { fResultEvent = std::move(aEvent); }

private:
    TRibbonResultEvent fResultEvent;
    int fCmdId;
    QHBoxLayout *fLayout;
};

/// \brief The control of the main-menu root: the "Plik" tab and its popup.
class TFejkMainMenuControl : public QObject, public IVclControl
{
    Q_OBJECT
public:
    TFejkMainMenuControl(TRibbonPopupMenu *aMainMenu, TRibbonPageControl *aPages, TRibbonPage *aTab);

    QObject *GetMyObj() override { return fMainMenu; }
    void SetVisible(bool) override {}
    bool GetVisible() override { return true; }
    void SetEnabled(bool) override {}
    bool GetEnabled() override { return true; }
    void SetCaption(const QString &aValue) override;
    QString GetCaption() override;
    void SetDescription(const QString &) override {}
    QString GetDescription() override { return QString(); }
    void SetPopupMenu(TRibbonPopupMenu *) override {}
    void Invalidate() override {}
    void SetParent(QWidget *) override {}
    QWidget *GetParent() override;
    void ApplySize(TSizeType, int &, int &) override {}
    void SetSize(TSizeType, int, int) override {}
    void SetPicture(const QPixmap &, TPictureType) override {}
    void SetOnResult(TRibbonResultEvent) override {}

private:
    QPointer<TRibbonPopupMenu> fMainMenu;
    QPointer<TRibbonPageControl> fPages;
    QPointer<TRibbonPage> fTab;
};

class TRibbonGroup : public TRibbonWidgetControl<QFrame>, public IGroupView
{
    Q_OBJECT
public:
    explicit TRibbonGroup(QWidget *aParent = nullptr);

    QLabel *CaptionLabel() const { return fLabel; }
    QWidget *Grid() const { return fGrid; }
    QGridLayout *GridLayout() const { return fGridLayout; }
    /// \brief The columns of the last Arrange: width in grid units and count of controls.
    struct TColumn {
        TSizeType SizeType;
        int Count;
        int Width;
    };
    const std::vector<TColumn> &Columns() const { return fColumns; }
    int TotalUnits() const { return fTotal; }

    void SetCaption(const QString &aValue) override;
    QString GetCaption() override;
    void SetPopupMenu(TRibbonPopupMenu *) override {}
    void SetParent(QWidget *aParent) override;
    void ApplySize(TSizeType, int &aWidth, int &aHeight) override { aWidth = aHeight = -1; }
    void SetSize(TSizeType, int, int) override {}
    void SetPicture(const QPixmap &, TPictureType) override {}
    void SetOnResult(TRibbonResultEvent) override {}
    void Arrange(TVclViewDataList &aList) override;

private:
    void UpdateWidth();

    QLabel *fLabel;
    QWidget *fGrid;
    QGridLayout *fGridLayout;
    std::vector<TColumn> fColumns;
    int fTotal = 1;
};

/// \brief A button with its picture left of the text (small) or above it (big).
class TRibbonButton : public TRibbonClickControl<QToolButton, &QToolButton::clicked>
{
    Q_OBJECT
public:
    TRibbonButton(QWidget *aOwner, TCommand *aCommand);

    int GridWidth() const { return fWidth; }
    TSizeType Size() const { return fSize; }

    void SetCaption(const QString &aValue) override;
    QString GetCaption() override { return fCaption; }
    void ApplySize(TSizeType aSize, int &aWidth, int &aHeight) override;
    void SetPicture(const QPixmap &aPicture, TPictureType aType) override;

private:
    void UpdateText();
    int Padding() const;
    int NeededUnits() const;

    QString fCaption;
    TSizeType fSize = TSizeType::stSmall;
};

/// \brief A check box; a change reports a click result.
class TRibbonCheckBox : public TRibbonClickControl<QCheckBox, &QCheckBox::toggled>
{
    Q_OBJECT
public:
    TRibbonCheckBox(QWidget *aOwner, TCommand *aCommand);

    void SetCaption(const QString &aValue) override { setText(aValue); }
    QString GetCaption() override { return text(); }
    void ApplySize(TSizeType aSize, int &aWidth, int &aHeight) override;
    void SetPicture(const QPixmap &, TPictureType) override {}
};

/// \brief A panel with an inner button and the arrow "▼" under it; its sub-commands drop down.
class TRibbonBaseDropdownButton : public QFrame, public ISubControls, public IVclControl
{
    Q_OBJECT
public:
    TRibbonBaseDropdownButton(QWidget *aOwner, TCommand *aCommand);
    /// \brief Fills the drop-down menu; the kinds call it once they are made.
    void Init(TCommand *aCommand);

    TRibbonButton *Button() const { return fButton; }
    TRibbonPopupMenu *DropDownMenu() const { return fDropDownMenu; }
    /// \brief Opens the drop-down menu under the button.
    void OpenDropDown();

    void ForEachSubControl(const TSubControlProc &aProc, bool aRecursive) override;

    QObject *GetMyObj() override { return this; }
    void SetVisible(bool aValue) override { setVisible(aValue); }
    bool GetVisible() override { return !isHidden(); }
    void SetEnabled(bool aValue) override;
    bool GetEnabled() override { return isEnabled(); }
    void SetCaption(const QString &aValue) override { fButton->SetCaption(aValue); }
    QString GetCaption() override { return fButton->GetCaption(); }
    void SetDescription(const QString &aValue) override;
    QString GetDescription() override { return toolTip(); }
    void SetPopupMenu(TRibbonPopupMenu *aMenu) override { fPopupMenu = aMenu; }
    void Invalidate() override { update(); }
    void SetParent(QWidget *aParent) override { setParent(aParent); }
    QWidget *GetParent() override { return parentWidget(); }
    void ApplySize(TSizeType aSize, int &aWidth, int &aHeight) override;
    void SetSize(TSizeType, int aWidth, int) override;
    void SetPicture(const QPixmap &aPicture, TPictureType aType) override { fButton->SetPicture(aPicture, aType); }
    void SetOnResult(TRibbonResultEvent aEvent) override { TakeOnResult(std::move(aEvent)); }

protected:
    virtual void TakeOnResult(TRibbonResultEvent aEvent) = 0;
    virtual void OnCreateSubCommand(TCommand *aSubCommand, TRibbonMenuItem *aItem) = 0;
    virtual void MouseReleased(QMouseEvent *aEvent);
    void mousePressEvent(QMouseEvent *aEvent) override;
    void mouseReleaseEvent(QMouseEvent *aEvent) override;
    bool eventFilter(QObject *aObject, QEvent *aEvent) override;
    void paintEvent(QPaintEvent *aEvent) override;

    TRibbonButton *fButton;
    TRibbonPopupMenu *fDropDownMenu = nullptr;
    int fWidth = 5;
    QPointer<TRibbonPopupMenu> fPopupMenu;

private:
    void CreateSubCommands(TCommand *aCommand, TRibbonPopupMenu *aMenu);
};

/// \brief Runs the entry chosen from its menu and keeps it: a click on the face repeats it.
class TRibbonDropdownButton : public TRibbonBaseDropdownButton
{
    Q_OBJECT
public:
    TRibbonDropdownButton(QWidget *aOwner, TCommand *aCommand);

protected:
    void TakeOnResult(TRibbonResultEvent aEvent) override { fButton->SetOnResult(std::move(aEvent)); }
    void OnCreateSubCommand(TCommand *aSubCommand, TRibbonMenuItem *aItem) override;
};

/// \brief Its face only opens its menu; the menu's entries report their own ids.
class TRibbonMenuButton : public TRibbonBaseDropdownButton
{
    Q_OBJECT
public:
    TRibbonMenuButton(QWidget *aOwner, TCommand *aCommand);

protected:
    void TakeOnResult(TRibbonResultEvent aEvent) override;
    void OnCreateSubCommand(TCommand *aSubCommand, TRibbonMenuItem *aItem) override;

private:
    TRibbonResultEvent fResultEvent;
};
