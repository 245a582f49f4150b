// The ribbon of Carthis: the table of all its commands (ids, owners, captions, pictures, help
// topics and tutorial videos), the ribbon built from it, the binding of each command to the
// handler of its main-window menu item, and the dialog that chooses the main-menu style (menu,
// ribbon or both).
//
// The main window builds its classic menu and, when the style asks for a ribbon, calls
// InitRibbon with itself as TCarthisRibbon::IForm, then binds the commands to its menu items
// (BindMenuItems), so that a ribbon click runs exactly the handler of the menu item, with the
// menu item as sender: menu and ribbon share one handler per command.
#pragma once

#include "RibbonMain.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QWidget;

/// \brief The kinds of rows of the command table.
enum class TCarthisCmdKind : quint8 {
    ckMainMenuEntry, ///< an entry of the "Plik" main menu
    ckDivider,       ///< a divider "-" of the main menu (not shown in the ribbon's popup)
    ckPage,
    ckGroup,
    ckBigButton,
    ckMenuButton,    ///< always big; its entries open from it
    ckMenuEntry,     ///< an entry of a menu button; always small
};

/// \brief One row of the command table.
struct TCarthisRibbonCommand {
    int CmdId;
    TCarthisCmdKind Kind;
    int Owner;            ///< the owning id; 0 for pages
    QString Caption;      ///< the Polish default; "\r" breaks a caption into two lines
    QString Description;  ///< the Polish default
    int HelpId;           ///< the help topic; 0 for none
    bool Movie;           ///< has a tutorial video
    bool OnlyPolish;      ///< exists only when the language is "Polski"
    QString BoundItem;    ///< the main-window menu item whose handler the command runs; empty for none
    bool Clicked;         ///< the ribbon entry clicks the menu item itself (check items)
};

class TCarthisRibbon
{
public:
    /// \brief What the ribbon needs of the main window, which implements it.
    class IForm
    {
    public:
        virtual ~IForm() = default;
        /// \brief The main form: it owns the ribbon; its minimum height is adjusted.
        virtual QWidget *GetForm() = 0;
        /// \brief Opens the help topic (ehTopic, GetHelpId) or the video (ehMovie, GetMovieURL).
        virtual void ExecuteHelp(TExecuteHelpType aHelpType, int aCmdId) = 0;
        /// \brief Every result that no click event took, except the style command -3.
        virtual void OnCommand(const IRibbonResultPtr &aResult) = 0;
        virtual TMainMenuStyle GetMainMenuStyle() = 0;
        /// \brief Stores a newly chosen style (the form keeps it in its settings).
        virtual void SetMainMenuStyle(TMainMenuStyle aStyle) = 0;
    };
    using IFormPtr = std::shared_ptr<IForm>;

    /// \brief A main-window menu item and its click handler (which receives the item as sender).
    struct TMenuItemHandler {
        QAction *Item = nullptr;
        TRibbon::TNotifyEvent OnClick;
    };
    /// \brief The menu item of a name of the command table's "bound item" column; an empty
    /// result when the window has no such item.
    using TMenuItemLookup = std::function<TMenuItemHandler(const QString &aItemName)>;

    TCarthisRibbon() = delete;

    /// \brief Keeps the form and builds the ribbon. Raises EAssertionFailed when a ribbon exists.
    /// Returns false when the ribbon cannot be built; why is logged (debug log and warning),
    /// and the form's minimum height is still set. aFactory: the controls' factory (null: the
    /// default one).
    static bool InitRibbon(const IFormPtr &aMainForm, TRibbon::IVclFactoryPtr aFactory = nullptr);
    /// \brief Frees the active ribbon and drops the kept form; nothing when there is none.
    static void FinishRibbon();
    /// \brief Shows the dialog of the main-menu style; OK passes the choice to SetMainMenuStyle.
    static void SwitchMenu(const IFormPtr &aMainForm);
    /// \brief Closes every open ribbon popup.
    static void CloseRibbonPopupMenus();
    /// \brief Makes the ribbon's main-menu entry aRibonCmdMenuItem click aFormMenuItem itself
    /// (QAction::trigger) instead of going through the click events.
    static void MenuItemSynchroCheck(QAction *aFormMenuItem, int aRibonCmdMenuItem);
    /// \brief Registers the click event of every bound command of the active ribbon with its menu
    /// item's handler (the menu item as sender), and MenuItemSynchroCheck for the check items.
    /// Returns the number of click events registered.
    static int BindMenuItems(const TMenuItemLookup &aLookup);

    /// \brief The help topic number of the command; 0 for none.
    static int GetHelpId(int aCmdId);
    /// \brief The address of the command's tutorial video; empty for none. Each address is the
    /// value of [Movies] "<id>" in the settings file, else the program's own default.
    static QString GetMovieURL(int aCmdId);
    /// \brief ehTopic when the command has a help topic, ehMovie when it has a video.
    static TExecuteHelpTypes RibbonHelpTypes(int aCmdId);
    /// \brief The caption: the message "CarthisRibbon<id>"; a text "@key" is looked up again as
    /// key in section "Translations"; aDefault when there is none.
    static QString RibbonCaption(int aCmdId, const QString &aDefault);
    /// \brief The description: the message "CarthisRibbon<id>A", with "@" as for captions.
    static QString RibbonDescription(int aCmdId, const QString &aDefault);

    /// \brief The whole command table: the main menu, then the pages, in order.
    static const std::vector<TCarthisRibbonCommand> &Commands();
    /// \brief The row of an id; null for none.
    static const TCarthisRibbonCommand *FindCommand(int aCmdId);
    /// \brief Whether the ribbon picture of the command of that size exists (the resource
    /// "R<id>_<S|B>N", or the program's own picture of a command of the ribbon pages).
    static bool PictureExists(int aCmdId, TSizeType aSize);
    /// \brief The picture of the command of that size; a null picture when there is none.
    static QPixmap Picture(int aCmdId, TSizeType aSize);

    /// \brief The kept form; null before InitRibbon and after FinishRibbon.
    static IFormPtr MainForm();
    /// \brief Why the last InitRibbon built no ribbon; empty after a ribbon was built.
    static QString LastBuildError();

private:
    static void CreateRibbon(TRibbon::IVclFactoryPtr aFactory);
};

/// \brief The main-menu style of this start: the switch "R" ("/R" or "-R", any case) among
/// aArguments selects the ribbon; otherwise the integer [Main] "Ribbon" of the settings file
/// (0 menu, 1 ribbon, 2 both; default 1, and 1 for a value that is none of these).
TMainMenuStyle CarthisMainMenuStyle(const QStringList &aArguments);
/// \brief Stores the style as [Main] "Ribbon" for the next start.
void StoreCarthisMainMenuStyle(TMainMenuStyle aStyle);
/// \brief Whether the window keeps its classic menu bar: always except in ribbon style with a
/// ribbon built. A ribbon that could not be built never leaves a window without commands.
bool CarthisKeepsMenuBar(TMainMenuStyle aStyle, bool aRibbonBuilt);
