// The ribbon's command model and its builder. A program describes its commands once by numeric
// ids (pages, groups, buttons, check boxes, drop-down and menu buttons, the main menu); Build
// turns them into two trees of TCommand and has a factory create one control per command.
// Every click comes back with its command id: to the click event the form registered for that
// id (one handler serves the menu item and the ribbon command alike), else to the ribbon's
// result handler. Each command may carry a right-click popup with two help entries.
#pragma once

#include "BuilderIntf.h"
#include "RibbonTypes.h"
#include "SysErrors.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class QWidget;
class TRibbon;

class TCommand
{
public:
    class TPictureItem;
    using TExecute = std::function<void(TCommand *aCommand, TCommand *&aFound)>;
    /// \brief Makes the command's picture; a null pixmap means none.
    using TPictureCreate = std::function<QPixmap(TCommand *aCommand)>;
    using TPictureItemCreate = std::function<void(TSizeType aSize, TPictureType aType, const TPictureCreate &aCreator)>;

    /// \brief A new command, appended to aOwner's sub-commands when an owner is given (the
    /// owner then owns it); without an owner the caller owns it.
    TCommand(TCommand *aOwner, TCommandType aCmdType, int aCmdId);
    ~TCommand();
    TCommand(const TCommand &) = delete;
    TCommand &operator=(const TCommand &) = delete;

    /// \brief The id; an unnamed command (id 0) gives a value of its own that no real id matches.
    int CmdId() const;
    TCommandType CmdType() const { return fCmdType; }
    QString Caption() const { return fCaption; }
    void SetCaption(const QString &aValue);
    QString Description() const { return fDescription; }
    void SetDescription(const QString &aValue);
    bool Enabled() const { return fEnabled; }
    void SetEnabled(bool aValue);
    bool Visible() const { return fVisible; }
    void SetVisible(bool aValue);
    TSizeType SizeType() const { return fSizeType; }
    void SetSizeType(TSizeType aValue) { fSizeType = aValue; }
    bool IsSubCommands() const { return !fChilds.empty(); }
    int Width() const { return fWidth; }
    void SetWidth(int aValue) { fWidth = aValue; }
    IVclControl *Control() const { return fControl; }
    void SetControl(IVclControl *aControl) { fControl = aControl; }
    TExecuteHelpTypes CreateHelpPopup() const { return fCreateHelpPopup; }
    void SetCreateHelpPopup(TExecuteHelpTypes aValue) { fCreateHelpPopup = aValue; }

    /// \brief The sub-commands in order.
    const std::vector<std::unique_ptr<TCommand>> &Childs() const { return fChilds; }
    /// \brief The extra entries of the right-click popup.
    std::vector<std::unique_ptr<TCommand>> &PopupMenu() { return fPopupMenu; }

    void PictureAssign(TPictureCreate aCreator, TSizeType aSizeType, TPictureType aPictureType);
    /// \brief Calls aProc for each sub-command until one hands back a command; returns it or null.
    TCommand *ForEachSubCommand(const TExecute &aProc);
    void ForEachPictureItem(const TPictureItemCreate &aProc);
    /// \brief Searches the subtree below this command (not the command itself), depth first.
    TCommand *FindCommand(int aCmdId);

private:
    TCommand *FindCommandRecs(TCommand *aCommand, int aCmdId);

    TCommandType fCmdType;
    int fCmdId;
    int fUniqueId;
    QString fCaption;
    QString fDescription;
    bool fVisible = true;
    bool fEnabled = true;
    TSizeType fSizeType = TSizeType::stSmall;
    std::vector<std::unique_ptr<TCommand>> fChilds;
    std::vector<std::unique_ptr<TPictureItem>> fPictures;
    TExecuteHelpTypes fCreateHelpPopup = TExecuteHelpTypes::All();
    std::vector<std::unique_ptr<TCommand>> fPopupMenu;
    int fWidth = 0;
    IVclControl *fControl = nullptr; // not owned: the views own their controls
};

class TCommand::TPictureItem
{
public:
    TPictureItem(TSizeType aSize, TPictureType aType, TPictureCreate aCreator)
        : fSizeType(aSize), fPictureType(aType), fCreator(std::move(aCreator))
    {
    }
    TSizeType fSizeType;
    TPictureType fPictureType;
    TPictureCreate fCreator;
};

/// \brief Each picture the command's creators make goes to the control as its normal picture.
void AssignCommandPictures(TCommand *aCommand, IVclControl *aControl);

/// \brief The ribbon on a form: a top panel 126 pixels high holding the page control.
class TRibbon : public QObject
{
    Q_OBJECT
public:
    class TBuilder;

    /// \brief The framework's error.
    class ERibbonException : public Exception
    {
    public:
        using Exception::Exception;
    };

    using TExecuteHelpEvent = std::function<void(TExecuteHelpType aType, int aCmdId)>;
    using TNotifyEvent = std::function<void(QObject *Sender)>;
    struct TNotifyEv {
        TNotifyEvent Event;
        QObject *Data = nullptr;
    };
    using TControlCallback = std::function<void(TRibbon *aRibbon, TCommand *aCommand, IVclControl *aControl)>;

    class IVclFactory
    {
    public:
        virtual ~IVclFactory() = default;
        virtual IPageControl *CreatePageControl(QObject *aOwner) = 0;
        virtual IGroupView *CreateGroupView(QObject *aOwner) = 0;
        /// \brief Null when no control is registered for the command's kind.
        virtual IVclControl *CreateControl(QObject *aOwner, TCommand *aCommand) = 0;
        virtual void SetMainMenu(IPageControl *aPageControl, TCommand *aMainMenu, IVclControl *&aControl,
                                 const TControlCallback &aOnCreateControl, const TRibbonResultEvent &aOnResult) = 0;
    };
    using IVclFactoryPtr = std::shared_ptr<IVclFactory>;

    TRibbon(QWidget *aForm, IVclFactoryPtr aFactory);
    ~TRibbon() override;

    /// \brief Registers the click event of a command id, with the sender it receives; a second
    /// registration replaces the first.
    void AddClickEvent(int aCmdId, TNotifyEvent aEvent, QObject *aObject);
    /// \brief The command of that id, from the pages first, then the main menu; never a root.
    TCommand *GetCommand(int aCmdId);
    /// \brief The PNG picture "R<id>_<S|B><N|H>" of the program's resources; raises
    /// ERibbonException when there is none.
    static QPixmap ReadPngFromResources(int aCmdId, TSizeType aSizeType, TPictureType aPictureType);
    /// \brief "R102_BN" and the like.
    static QString PictureResourceName(int aCmdId, TSizeType aSizeType, TPictureType aPictureType);

    /// \brief Builds (or rebuilds) the controls of the page tree; takes the root.
    void SetCommands(std::unique_ptr<TCommand> aCommands, const IVclFactoryPtr &aFactory,
                     const TControlCallback &aOnCreateControl);
    /// \brief Builds the main-menu tab; takes the root.
    void SetMainMenu(std::unique_ptr<TCommand> aMainMenu, const IVclFactoryPtr &aFactory,
                     const TControlCallback &aOnCreateControl);

    int Height() const { return 126; }
    QWidget *Form() const { return fForm; }
    TRibbonResultEvent OnResult() const { return fOnResult; }
    QWidget *MainPanel() const { return fMainPanel; }
    IPageControl *MainPages() const { return fMainPages; }
    TCommand *Commands() const { return fCommands.get(); }
    TCommand *MainMenu() const { return fMainMenu.get(); }
    QString HelpLine1() const { return fHelpLine1; }
    QString HelpLine2() const { return fHelpLine2; }
    /// \brief Runs a result: the registered click event of its id, else the result handler.
    void DispatchResult(const IRibbonResultPtr &aResult);

    /// \brief The ribbon made last and still alive, or null.
    static TRibbon *ActiveRibbon();

protected:
    bool eventFilter(QObject *aObject, QEvent *aEvent) override;

private:
    friend class TBuilder;
    TRibbonPopupMenu *CreateHelpMenu(TCommand *aCommand);
    void HelpItemClick(TRibbonMenuItem *aItem);
    void AssignControl(TCommand *aCommand, IVclControl *aControl);
    void PlacePanel();

    QWidget *fForm;
    QWidget *fMainPanel;
    IPageControl *fMainPages = nullptr;
    std::unique_ptr<TCommand> fCommands;
    QPointer<QObject> fViews;
    TExecuteHelpEvent fOnExecuteHelp;
    TRibbonResultEvent fOnResult;
    std::unique_ptr<TCommand> fMainMenu;
    QString fHelpLine1;
    QString fHelpLine2;
    std::unique_ptr<std::unordered_map<int, TNotifyEv>> fOnClickEventList;
};

class TRibbon::TBuilder : public IBuilderIntf<TRibbon *>, public std::enable_shared_from_this<TBuilder>
{
public:
    struct TCommandData {
        int CmdOwner = 0;
        TCommandType CmdType = TCommandType::ctButton;
        int CmdId = 0;
        QString Caption;
        TSizeType Size = TSizeType::stSmall;
        QString Description;
        TExecuteHelpTypes CreateHelpPopup = TExecuteHelpTypes::All();
        std::vector<TCommandData> PopupMenu;
        int Width = 0;
    };
    using TOnCreateCommand = std::function<void(TRibbon *aRibbon, TCommand *aCommand)>;
    using Ptr = std::shared_ptr<TBuilder>;

    /// \brief A form and a result handler are required; a null factory takes TVclFactory.
    static Ptr Create(QWidget *aForm, TRibbonResultEvent aOnResult, IVclFactoryPtr aVclFactory = nullptr);

    TBuilder &WithOnCreateProcs(TOnCreateCommand aOnCreateCommand, TControlCallback aOnCreateControl);
    /// \brief Each help line is replaced only by a text that is not empty.
    TBuilder &WithHelp(TExecuteHelpEvent aOnExecuteHelp, const QString &aHelpLine1, const QString &aHelpLine2);
    TBuilder &WithMainMenu(int aCmdId);
    TBuilder &AddMainMenu(int aCmdId, const QString &aCaption, const QString &aDescription, int aOwner);
    /// \brief A divider "-" with the next id: -100, -101, ... down to -200.
    TBuilder &AddMainMenuDivider(int aOwner);
    TBuilder &AddPage(int aCmdId, const QString &aCaption);
    TBuilder &AddGroup(int aOwner, int aCmdId, const QString &aCaption);
    TBuilder &AddButton(int aOwner, int aCmdId, TSizeType aSize, const QString &aCaption, const QString &aDescription);
    TBuilder &AddCheckBox(int aOwner, int aCmdId, const QString &aCaption, const QString &aDescription);
    TBuilder &AddDropdownButton(int aOwner, int aCmdId, const QString &aCaption, const QString &aDescription);
    TBuilder &AddMenuButton(int aOwner, int aCmdId, const QString &aCaption, const QString &aDescription);
    TBuilder &SetSize(int aCmdId, int aWidth);
    TBuilder &CreateHelpPopup(int aCmdId, TExecuteHelpTypes aHelpType);
    TBuilder &AddPopup(int aCmdId, int aPopupCmdId, const QString &aPopupCaption);

    std::shared_ptr<IBuilderIntf<TRibbon *>> GetBuilder() override { return shared_from_this(); }
    /// \brief The ribbon; null when the description cannot be built (nothing is left behind).
    TRibbon *Build() override;

    /// \brief The entries not yet built, in order.
    const std::vector<TCommandData> &Entries() const { return fList; }
    /// \brief Why the last Build returned no ribbon; empty after a ribbon was built.
    QString BuildError() const { return fBuildError; }

private:
    TBuilder(QWidget *aForm, TRibbonResultEvent aOnResult, IVclFactoryPtr aVclFactory);
    TBuilder &Add(int aOwner, TCommandType aType, int aCmdId, const QString &aCaption, TSizeType aSize,
                  const QString &aDescription, bool aHasOwner);
    // Index of the entry with that id, looked up from the end; -1 when none.
    int IndexOf(int aCmdId) const;
    TCommandData &Existing(int aCmdId);
    void CollectSubCommands(TCommand *aItem);

    QWidget *fForm;
    std::vector<TCommandData> fList;
    TOnCreateCommand fOnCreateCommand;
    TControlCallback fOnCreateControl;
    IVclFactoryPtr fVclFactory;
    TExecuteHelpEvent fOnExecuteHelp;
    TRibbonResultEvent fOnResult;
    int fMainMenuCmdId = 0;
    QString fHelpLine1 = QStringLiteral("Przejdź do instrukcji");
    QString fHelpLine2 = QStringLiteral("Obejrzyj film");
    int fMenuDividerCmd = -100;
    QString fBuildError;
};
