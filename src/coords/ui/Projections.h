// The coordinate-system manager dialog (which systems of the catalogue are switched on, and in
// which order they are tried by coordinates) and the program-wide entry procedures around it:
// showing the manager, choosing systems by country, and the set-up on the first run.
#pragma once

#include "IntegerList.h"

#include <QDialog>
#include <QString>

#include <functional>

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;
class QToolButton;

class TProjectionsFrm : public QDialog
{
    Q_OBJECT
public:
    explicit TProjectionsFrm(QWidget *aParent = nullptr);

    /// \brief True once OK has written the catalogue.
    bool Changed() const { return FChanged; }
    /// \brief A choice made before the dialog opens (the first run's countries) waits for
    /// confirmation: OK is enabled from the start.
    bool ConfirmChoice = false;

    QWidget *PanelTop = nullptr;
    QToolButton *BtnUp = nullptr;
    QToolButton *BtnDown = nullptr;
    QToolButton *OptionsBtn = nullptr;
    QLabel *LabelFilterText = nullptr;
    QLineEdit *EditFilterText = nullptr;
    QListWidget *CheckListBoxProjections = nullptr;
    QWidget *PanelBottom = nullptr;
    QPushButton *ButtonOK = nullptr;
    QPushButton *ButtonCancel = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *MenuItemSelectProjectionsByCountry = nullptr;
    QAction *MenuItemAllOn = nullptr;
    QAction *MenuItemAllOff = nullptr;
    QAction *MenuItemShowEnabledOnly = nullptr;
    QAction *MenuItemEditCfgFile = nullptr;
    QAction *MenuItemOpenCfgLocation = nullptr;
    QAction *MenuItemRestoreDefaults = nullptr;

    /// \brief Fills the list from the manager's list and the filter; with aReload the list is
    /// read from the file first (as also when it is empty).
    void FillList(bool aReload);
    /// \brief For each line, the index of its entry in the manager's list.
    const TIntegerList &ProjIdList() const { return FProjIdList; }

    /// \brief How the dialog opens the catalogue file in a text editor and its folder in the
    /// file manager (tests replace them).
    static std::function<void(const QString &aFile)> OpenInTextEditor;
    static std::function<void(const QString &aFolder)> OpenFolder;

protected:
    void showEvent(QShowEvent *aEvent) override;
    /// \brief Cancel, Escape and closing the window discard the edits made in the dialog.
    void reject() override;

private:
    void FormShow();
    void CheckListBoxProjectionsClickCheck(QListWidgetItem *aItem);
    void CheckListBoxProjectionsClick();
    void MoveSelected(int aStep);
    void SetAllShown(bool aEnabled);
    void MenuItemShowEnabledOnlyClick();
    void MenuItemSelectProjectionsByCountryClick();
    void MenuItemEditCfgFileClick();
    void MenuItemOpenCfgLocationClick();
    void MenuItemRestoreDefaultsClick();
    void ButtonOKClick();

    TIntegerList FProjIdList;
    bool FChanged = false;
    bool FFilling = false;
    bool FShown = false;
};

/// \brief ShowProjectionsManagerEx(false).
bool ShowProjectionsManager();
/// \brief Shows the manager over the user's own catalogue (made first when only the shared one
/// exists), with only the enabled systems when aShowEnabledOnly; true when confirmed with OK.
bool ShowProjectionsManagerEx(bool aShowEnabledOnly);
/// \brief Lets the user choose countries and switches their systems on (earlier choices kept
/// when the user says so); true when countries were chosen. The catalogue is not written here.
bool SelectProjectionsByCountry();
/// \brief The set-up of the first run: the user's own catalogue with the systems of the
/// language's country; without such a country the user is told aMsg and chooses countries.
void PersonalizeProjectionsOnFirstRun(const QString &aMsg, int aHelpContext);

/// \brief Message boxes for the projections manager's messages and questions.
void InstallProjectionsUserHooks();
/// \brief Opens a help context (set by the program; none by default).
void SetProjectionsHelpHandler(std::function<void(int aHelpContext)> aHandler);
/// \brief Frees the countries dialog kept between showings (program end, tests).
void DoneProjectionsDialogs();
