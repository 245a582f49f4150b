// The county cadastral GML download: the county's land-and-building registry WFS is found on the
// national spatial-data integration index page (or, as a fallback, in the local sources list
// "EGiB.sources"), its capabilities are read, the user chooses feature types, and the files are
// downloaded one by one on a background task listed in the task monitor. The window, the notices
// and the drawing belong to the owner behind IEwidencjaGruntowBudynkow.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <vector>

class ICancelable;

/// \brief The handle of a notice window (TfrmDontWaitForTask::Handle()).
class TFormData
{
public:
    explicit TFormData(quintptr aFormHandle) : fFormHandle(aFormHandle) {}
    quintptr FormHandle() const { return fFormHandle; }

private:
    quintptr fFormHandle = 0;
};

/// \brief Where the county download finds its services; the defaults are the public ones.
struct TEGiBSettings
{
    QString IndexHost;          ///< host (and port) of the integration index page
    QString IndexScheme;        ///< "https"
    QString CadastralNamespace; ///< sent with "ewns:" type names
    QString MapServerNamespace; ///< sent with "ms:" type names
};
TEGiBSettings DefaultEGiBSettings();
TEGiBSettings GetEGiBSettings();
void SetEGiBSettings(const TEGiBSettings &aSettings);

/// \brief The local sources list "EGiB.sources" (TERYT code=WFS address), read from the program's
/// data folder and then from the user's configuration folder (a later file's entry wins), never
/// from the working folder. Only http and https addresses are taken; the hosts are logged.
class TEGiBSources
{
public:
    TEGiBSources() = delete;
    /// \brief The address of the code, empty when the list has none.
    static QString Address(const QString &aTeryt);
    /// \brief Reads the list again from its files.
    static void Reload();
    /// \brief The files read, in order (those that exist among the candidates).
    static QStringList Candidates();
    /// \brief Puts the lines "code=address" in place of the files' (tests); an empty list reads the
    /// files again at the next use.
    static void SetLinesForTests(const QStringList &aLines);
};

/// \brief The owner of a county download: the window, the result and the notices.
class IEwidencjaGruntowBudynkow
{
public:
    virtual ~IEwidencjaGruntowBudynkow() = default;
    virtual void SetPowiat(const QString &aTeryt, const QString &aWojewodztwo, const QString &aPowiat) = 0;
    /// \brief Offers the titles; on return the list holds the chosen ones (empty: none).
    virtual void ChooseTypes(QStringList &aTypes) = 0;
    /// \brief The results as title=file lines; a value that is not an existing file is an error text.
    virtual void FilesArrived(const QStringList &aFiles) = 0;
    virtual QString GetTeryt() = 0;
    virtual TFormData *GetDontWaitForTask() = 0;
    virtual void SetDontWaitForTask(std::unique_ptr<TFormData> aData) = 0;
    virtual int GetCountFilesToDownload() = 0;
    virtual void SetCountFilesToDownload(int aCount) = 0;
    virtual QString GetTaskName() = 0;
};

/// \brief The parameter and result of the background download.
class TAsyncEwidencjaGruntowBudynkowData
{
public:
    struct TItem
    {
        QString TypeName;
        QString FileName; ///< the temporary file, or DownloadErrorText() after a failure
        bool TerytCodeIsEmpty = false;
        QString Url;
    };

    TAsyncEwidencjaGruntowBudynkowData(std::shared_ptr<IEwidencjaGruntowBudynkow> aData, bool aOldSimpleMethod)
        : fData(std::move(aData)), fOldSimpleMethod(aOldSimpleMethod)
    {
    }
    void AddFile(const QString &aTypeName, const QString &aUrl, const QString &aFileName, bool aTerytCodeIsEmpty)
    {
        fResultFiles.push_back({aTypeName, aFileName, aTerytCodeIsEmpty, aUrl});
    }

    /// \brief The worker body: downloads the files in order (worker thread). aProgress is told
    /// (position, maximum) after every file that does not stop the run.
    void RunInThread(const std::shared_ptr<ICancelable> &aCancelable,
                     const std::function<void(int aPosition, int aMax)> &aProgress);
    /// \brief The main-thread completion: the repeat with the local sources list, or the files
    /// handed to the owner.
    void OnResult();

    std::shared_ptr<IEwidencjaGruntowBudynkow> fData;
    bool fOldSimpleMethod = false;
    std::vector<TItem> fResultFiles;
    bool fReloadOldSimpleMethod = false;
};

/// \brief Discovery and start of the background download (class operations only).
class TEwidencjaGruntowBudynkow
{
public:
    TEwidencjaGruntowBudynkow() = delete;

    /// \brief Finds the county's service, lets the owner choose, queues the files and starts the
    /// background task. Raises the WFS client's error when the capabilities cannot be read.
    static void Load(const std::shared_ptr<IEwidencjaGruntowBudynkow> &aData);

    /// \brief The index page's address for the code.
    static QString IndexUrl(const QString &aTeryt);
    /// \brief The county's WFS address in the index page (UTF-8 lines); empty when the county
    /// has no row.
    static QString FindCountyWfsAddress(const QString &aPage, const QString &aTeryt);
    /// \brief The GetFeature address of one type (see Load); aGetFeatureUrl is the GET address
    /// of the service's GetFeature operation.
    static QString BuildTypeRequest(const QString &aGetFeatureUrl, const QString &aTypeName, const QString &aVersion,
                                    const QString &aCrs);
    /// \brief The request on the local sources list's address.
    static QString BuildSimpleRequest(const QString &aSourceAddress, const QString &aTypeName);

    /// \brief True while a job repeated with the local sources list runs (main thread).
    static bool OldSimpleMethod();
    /// \brief The background task's completion was handled (tests wait for it).
    static int CompletedTasks();
};

/// \brief "Błąd pobierania."
QString DownloadErrorText();

/// \brief What became of the arrived files.
struct TCountyFilesOutcome
{
    QStringList Errors;   ///< "title - text" lines
    bool Arrived = false; ///< at least one file was moved into the folder
};

/// \brief Moves every arrived file (title=file lines, taken last to first) to aDirectory under
/// "Powiat <county> <title>.gml". The name passes ReplacePathChars and must stay inside
/// aDirectory; an existing target is replaced only once the new file is complete beside it. A
/// title on aDrawCad becomes title=target, or leaves the list when its file failed.
TCountyFilesOutcome MoveCountyFiles(const QStringList &aFiles, const QString &aDirectory, const QString &aPowiat,
                                    QStringList &aDrawCad);
