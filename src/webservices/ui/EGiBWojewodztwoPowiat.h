// The window of the county cadastral GML download ("Ewidencja Gruntów i Budynków") in its two
// modes, the county choice and the choice of maps to download and draw, and the result object
// that receives the files: moves them into the chosen folder, reports failures, shows the notices
// and hands the files to draw to the main window.
#pragma once

#include "EGiB.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class TfrmPickWojewodztwoPowiat;

/// \brief What the main window does with each arrived file chosen for drawing (title, path).
using TOnCountyFileArrive = std::function<void(const QString &aTitle, const QString &aPath)>;

/// \brief The result object of one county download.
class TEwidencjaGruntowBudynkowResult : public IEwidencjaGruntowBudynkow
{
public:
    TEwidencjaGruntowBudynkowResult(TOnCountyFileArrive aOnFileArrive, const QString &aTaskName);
    ~TEwidencjaGruntowBudynkowResult() override;

    void SetPowiat(const QString &aTeryt, const QString &aWojewodztwo, const QString &aPowiat) override;
    void ChooseTypes(QStringList &aTypes) override;
    void FilesArrived(const QStringList &aFiles) override;
    QString GetTeryt() override { return fTeryt; }
    TFormData *GetDontWaitForTask() override { return fDontWaitForTask.get(); }
    void SetDontWaitForTask(std::unique_ptr<TFormData> aData) override { fDontWaitForTask = std::move(aData); }
    int GetCountFilesToDownload() override { return fCountFilesToDawnload; }
    void SetCountFilesToDownload(int aCount) override { fCountFilesToDawnload = aCount; }
    QString GetTaskName() override { return fTaskName; }

    const QString &Powiat() const { return fPowiat; }
    const QString &Directory() const { return fDirectory; }
    const QStringList &DrawCad() const { return fDrawCad; }

private:
    QString fTeryt;
    QString fPowiat;
    QString fDirectory;
    QStringList fDrawCad;
    TOnCountyFileArrive fOnFileArrive;
    int fCountFilesToDawnload = 0;
    QString fTaskName;
    std::unique_ptr<TFormData> fDontWaitForTask;
};

/// \brief The window "Ewidencja Gruntów i Budynków".
class TfrmEGiBWojewodztwoPowiat : public QDialog
{
    Q_OBJECT
public:
    /// \brief One offered map.
    struct TMapItem
    {
        QString MapName;
        bool Download = true;
        bool Show = false;
        QCheckBox *DownloadBox = nullptr;
        QCheckBox *DrawBox = nullptr;
    };

    /// \brief Runs a window modally: the window and the form's mode are ready; returns the
    /// modal result. The default runs exec(); tests drive the window instead.
    using TDialogRunner = std::function<int(TfrmEGiBWojewodztwoPowiat &aForm)>;
    /// \brief The notices: the start notice (task name, close time-out) gives the notice's
    /// handle; the finished notice (task name, ask whether to draw) gives false for "Nie".
    struct TNoticeHooks
    {
        std::function<quintptr(const QString &aTaskName, int aTimeout)> ShowStart;
        std::function<bool(quintptr aHandle)> IsStartVisible;
        std::function<bool(const QString &aTaskName, bool aAskToDraw)> ShowFinished;
        std::function<void(const QString &aFolder)> OpenFolder;
    };

    /// \brief aCountyMode: the county choice (the frame loads the code tree); else the map choice.
    TfrmEGiBWojewodztwoPowiat(bool aCountyMode, QWidget *aParent = nullptr);
    ~TfrmEGiBWojewodztwoPowiat() override;

    /// \brief The command: the county, the discovery and the background download.
    static void MainFormEntry(const TOnCountyFileArrive &aOnFileArrive, const QString &aMenuCaption);
    static int ShowPowiatTeryt(IEwidencjaGruntowBudynkow &aData);
    static int ShowTypes(QStringList &aTypes, QString &aDirectory, QStringList &aDrawCad);
    /// \brief The communes of the chosen county (name, code).
    void ListaGminWithTeryt(std::vector<std::pair<QString, QString>> &aLista);

    static void SetDialogRunner(TDialogRunner aRunner);
    static void SetNoticeHooks(const TNoticeHooks &aHooks);
    static const TNoticeHooks &NoticeHooks();
    /// \brief The folder remembered from the last map choice (empty at start).
    static QString &LastFolder();

    /// \brief Adds the rows of the maps (type mode).
    void SetMaps(const QStringList &aTitles);
    const std::vector<TMapItem> &Maps() const { return fMaps; }
    void UpdateOkButton();

    TfrmPickWojewodztwoPowiat *frmPickWojewodztwoPowiat = nullptr;
    QWidget *PanelBottom = nullptr;
    QPushButton *ButtonCancel = nullptr;
    QPushButton *ButtonOK = nullptr;
    QWidget *pnlSecond = nullptr;
    QLabel *LabelSaveToFolder = nullptr;
    QLabel *LabelPowiatServe = nullptr;
    QLabel *LabelMap = nullptr;
    QLabel *LabelDownload = nullptr;
    QLabel *LabelDraw = nullptr;
    QLineEdit *edtDirectory = nullptr;
    QToolButton *ButtonBrowse = nullptr;
    QScrollArea *scrlbxMaps = nullptr;

protected:
    void showEvent(QShowEvent *aEvent) override;
    void done(int aResult) override;

private:
    int Run();

    bool fCountyMode = true;
    std::vector<TMapItem> fMaps;
    QWidget *fMapsPanel = nullptr;
};
