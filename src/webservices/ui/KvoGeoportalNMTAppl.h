// The user's side of the terrain-model sheet download: the entry the main window calls, the
// callback that answers the downloader, the window in which the user chooses the sheets at the
// first corner, and the frame that turns the background-task notice into a door to the task
// monitor.
#pragma once

#include "KvoGeoportalNMT.h"

#include <QDialog>
#include <QFrame>

#include <functional>
#include <memory>

class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;
class TMessageBusSubscribers;

/// \brief A procedure per arrived sheet (sheet null: none) and one for the end.
using TNMTDownloadProc = std::function<void(TNumerycznyModelTerenuKaruzela &, TNumerycznyModelTerenu *)>;
using TNMTFinishProc = std::function<void(TNumerycznyModelTerenuKaruzela &)>;

/// \brief The entry of the command.
class TKvoGeoportalNMTAppl
{
public:
    TKvoGeoportalNMTAppl() = delete;
    /// \brief Starts a download; an error of the start is shown at once (the end procedure is
    /// then not called). An empty title becomes "Pobieranie NMT z Geoportalu". Returns the
    /// downloader's start code.
    static int Start(const QString &aCadPrompt, TNMTDownloadProc aOnDownloadProc, TNMTFinishProc aOnFinishProc);
    /// \brief The main window's command "Monitor działań w tle" (its caption and its action);
    /// the notice's button runs it.
    static void SetMonitorCommand(const QString &aCaption, std::function<void()> aExecute);
    static QString MonitorCaption();
    static void ExecuteMonitor();
};

/// \brief The callback over the downloader.
class TNumerycznyModelTerenuCallback : public TNumerycznyModelTerenuKaruzela::ICallback
{
public:
    TNumerycznyModelTerenuCallback(const QString &aCadPrompt, TNMTDownloadProc aOnDownloadProc,
                                   TNMTFinishProc aOnFinishProc);

    void ChooseSheets(TNumerycznyModelTerenuKaruzela &Sender, std::unique_ptr<TNumeryczneModeleTerenu> aList) override;
    void SheetDownloaded(TNumerycznyModelTerenuKaruzela &Sender, TNumerycznyModelTerenu &aSheet) override;
    void Finished(TNumerycznyModelTerenuKaruzela &Sender) override;
    QString GetCadPrompt() override { return fCadPrompt; }

private:
    QString fCadPrompt;
    TNMTDownloadProc fOnDownloadProc;
    TNMTFinishProc fOnFinishProc;
};

/// \brief "Numeryczny Model Terenu": the choice of sheets at the first corner.
class TfrmNumerycznyModelTerenuDownload2 : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmNumerycznyModelTerenuDownload2(QWidget *aParent = nullptr);

    /// \brief Binds the window to a list it does not own; returns the window.
    TfrmNumerycznyModelTerenuDownload2 *SetModelInfos(TNumerycznyModelTerenuKaruzela *Sender,
                                                      TNumeryczneModeleTerenu *aList);

    QLabel *lblSaveTo = nullptr;
    QLineEdit *edtDirectory = nullptr;
    QToolButton *btnDirectory = nullptr;
    QPushButton *btnOK = nullptr;
    QListWidget *chklstFiles = nullptr;
    QWidget *pnlItem = nullptr;
    QLabel *lblGodlo = nullptr;
    QLabel *lblFormat = nullptr;
    QLabel *lblCharPrzerstrz = nullptr;
    QLabel *lblBladWys = nullptr;
    QLabel *lblWspPoz = nullptr;
    QLabel *lblWspPion = nullptr;
    QCheckBox *chkCalyArkusz = nullptr;
    QLabel *lblArchiw = nullptr;
    QLabel *lblNrPracy = nullptr;
    QLabel *lblZrodlo = nullptr;
    QLabel *lblFileName = nullptr;
    QPushButton *btnDownloadAgain = nullptr;

    void chklstFilesClick();
    void edtDirectoryAfterDialog();
    void btnDownloadAgainClick();
    /// \brief The details of the first selected sheet and the state of "Pobierz ponownie".
    void ShowDetails();

protected:
    void showEvent(QShowEvent *aEvent) override;
    void done(int aResult) override;

private:
    TNumerycznyModelTerenu *SelectedSheet() const;
    QString FolderFile(const TNumerycznyModelTerenu &aSheet) const;

    TNumeryczneModeleTerenu *fList = nullptr;
    TNumerycznyModelTerenuKaruzela *fNMTMain = nullptr;
    bool fFreeList = false;
};

/// \brief The frame in place of the notice's OK button: a button that opens the task monitor;
/// the notice hides itself when the grid-reading set-up window is shown.
class TFrameKvoGeoportalNMTApplButton : public QFrame
{
    Q_OBJECT
public:
    /// \brief aOwner must be a window (the notice).
    explicit TFrameKvoGeoportalNMTApplButton(QWidget *aOwner);

    QPushButton *Button1 = nullptr;
    QPushButton *ButtonOK = nullptr;

    void Button1Click();

private:
    QWidget *fMainForm = nullptr;
    TMessageBusSubscribers *fSubscribers = nullptr;
};
