/*
 * Turns a county code into a set of WFS requests, downloads their answers to temporary files and
 * later moves these to a folder. Load runs on the main thread up to the start of the task;
 * RunInThread then works on a worker and leaves its results in the shared data object, which
 * OnResult reads after it. When the first file fails or is suspiciously small, OnResult calls Load
 * once more with a global flag set, and that second pass takes its address from the local sources.
 * The settings and the sources are shared state behind two separate mutexes.
 */
#include "EGiB.h"

#include "GeoportalUtils.h"

#include "AppIniFile.h"
#include "AsyncMan.h"
#include "CoordsData.h"
#include "DebugLog.h"
#include "RvxInetTools.h"
#include "RvxUtils.h"
#include "UrlBuilder.h"
#include "WFSService.h"
#include "XdgFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStringDecoder>
#include <QUrl>

#include <filesystem>
#include <map>
#include <system_error>

namespace {

QMutex gEgibSettingsLock;
// The caller must hold gEgibSettingsLock for as long as it uses the reference. GetEGiBSettings and
// SetEGiBSettings copy the whole structure under that lock, so a job never sees half-changed
// settings.
TEGiBSettings &EgibSettings()
{
    static TEGiBSettings settings = DefaultEGiBSettings();
    return settings;
}

// The local sources list, read at first use.
struct TEgibSourcesState
{
    // Guards Loaded and Addresses together. EnsureSourcesLoaded and ReadSourceLines do not take it
    // themselves, and it is not recursive, so their callers lock it first.
    QMutex Lock;
    bool Loaded = false;
    std::map<QString, QString> Addresses;
};
TEgibSourcesState &SourcesState()
{
    static TEgibSourcesState state;
    return state;
}

// Lines "code=address"; only http and https addresses with a host are taken.
void ReadSourceLines(const QStringList &aLines, std::map<QString, QString> &aAddresses, const QString &aOrigin)
{
    for (const QString &raw : aLines) {
        // Trimming also takes off the carriage return of files with Windows line ends, as the text
        // is split at line feeds only.
        const QString line = raw.trimmed();
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Position 0 means an empty code and -1 no separator; both are skipped, like comment lines
        // starting with a semicolon. Only the first equals sign separates, so an address may have
        // more of them in its query: "0201=ADDRESS?map=a" gives the code 0201 and the address
        // "ADDRESS?map=a".
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || eq <= 0)
            continue;
        const QString code = line.left(eq).trimmed();
        const QString address = line.mid(eq + 1).trimmed();
        const QUrl url(address, QUrl::StrictMode);
        if (!IsHttpUrl(url)) {
            DebugLog(QStringLiteral("EGiB.sources (%1): pominięto adres powiatu %2").arg(aOrigin, code));
            continue;
        }
        // Assignment, not insertion: a repeated code takes the later address, both within a file
        // and from one file to the next, because the files share this map.
        aAddresses[code] = address;
        DebugLog(QStringLiteral("EGiB.sources (%1): powiat %2 -> %3").arg(aOrigin, code, url.host()));
    }
}

void EnsureSourcesLoaded(TEgibSourcesState &aState)
{
    if (aState.Loaded)
        return;
    // Set before reading, so that missing files count as an empty list and are not looked for
    // again at every query. Reload clears it to force a new read.
    aState.Loaded = true;
    aState.Addresses.clear();
    for (const QString &file : TEGiBSources::Candidates()) {
        QFile input(file);
        if (!input.open(QIODevice::ReadOnly))
            continue;
        QStringDecoder decoder(QStringDecoder::Utf8);
        // At most 4 MiB of a file is taken, which bounds the memory a wrong file can use.
        ReadSourceLines(QString(decoder(input.read(4 * 1024 * 1024))).split(QLatin1Char('\n')), aState.Addresses, file);
    }
}

// Tells Load that it is called for a repeat. OnResult sets it right before the call and Load
// clears it on leaving. It has no lock, so the worker must not read it; the worker uses the copy
// in fOldSimpleMethod.
bool gOldSimpleMethod = false;
int gCompletedTasks = 0;

// One progress report as fixed values. The worker makes a new object for each report, so a report
// already handed over does not change while it is being read.
class TEgibProgress : public TAsyncMan::IThreadProgress
{
public:
    TEgibProgress(int aProgress, int aMax, QString aTitle) : fProgress(aProgress), fMax(aMax), fTitle(std::move(aTitle)) {}
    int GetProgress() override { return fProgress; }
    int GetProgressMax() override { return fMax; }
    QString GetProgressTitle() override { return fTitle; }

private:
    int fProgress;
    int fMax;
    QString fTitle;
};

using TEgibDataPtr = std::shared_ptr<TAsyncEwidencjaGruntowBudynkowData>;
using TEgibTask = TAsyncTaskProgressMan<TEgibDataPtr, int>;

// A fresh temporary file name for one download; no file of that name exists.
QString NewEgibTempName()
{
    const QString name = UniqueTempName();
    QFile::remove(name);
    return name + QStringLiteral(".gml");
}

// True only for a path directly in the folder, not in a subfolder. Canonical paths resolve links
// and dots, and are empty for folders that do not exist; hence the folder must be created first,
// and the empty check keeps two missing folders from comparing equal. The file itself need not
// exist, since only its parent is resolved.
bool IsInsideFolder(const QString &aFolder, const QString &aPath)
{
    const QString folder = QDir(aFolder).canonicalPath();
    const QString parent = QFileInfo(aPath).absoluteDir().canonicalPath();
    return !folder.isEmpty() && folder == parent;
}

} // namespace

TEGiBSettings DefaultEGiBSettings()
{
    TEGiBSettings settings;
    settings.IndexHost = QStringLiteral("integracja.gugik.gov.pl");
    settings.IndexScheme = QStringLiteral("https");
    settings.CadastralNamespace = QStringLiteral("http://www.gugik.gov.pl/ewns");
    settings.MapServerNamespace = QStringLiteral("http://mapserver.gis.umn.edu/mapserver");
    return settings;
}

TEGiBSettings GetEGiBSettings()
{
    QMutexLocker lock(&gEgibSettingsLock);
    return EgibSettings();
}

void SetEGiBSettings(const TEGiBSettings &aSettings)
{
    QMutexLocker lock(&gEgibSettingsLock);
    EgibSettings() = aSettings;
}

// Also serves as a marker: RunInThread stores it in FileName in place of a path, and the clean-up
// loops compare with it to know that there is no file to remove. It must therefore give the same
// text at each call.
QString DownloadErrorText()
{
    return QStringLiteral("Błąd pobierania.");
}

// ---- local sources ------------------------------------------------------------------------------

QStringList TEGiBSources::Candidates()
{
    QStringList files;
    for (const QString &folder : ShippedDataFolders(QStringLiteral("webservices"), "CARTHIS_WEBSERVICES_DATA")) {
        const QString file = folder + QStringLiteral("/EGiB.sources");
        if (QFileInfo(file).isFile()) {
            files << file;
            // Only the first shipped folder that has the list counts. The user's file is appended
            // after it, and this order is what lets the user's entries replace shipped ones.
            break;
        }
    }
    const QString user = GetSpecialFolder(CSIDL_APPDATA) + GetAppSubFolder() + QStringLiteral("/EGiB.sources");
    if (QFileInfo(user).isFile())
        files << user;
    return files;
}

// The first query reads the files while holding the lock, so a second thread waits for the
// complete list. The result is copied before the lock is released.
QString TEGiBSources::Address(const QString &aTeryt)
{
    TEgibSourcesState &state = SourcesState();
    QMutexLocker lock(&state.Lock);
    EnsureSourcesLoaded(state);
    const auto found = state.Addresses.find(aTeryt);
    return found == state.Addresses.end() ? QString() : found->second;
}

void TEGiBSources::Reload()
{
    TEgibSourcesState &state = SourcesState();
    QMutexLocker lock(&state.Lock);
    state.Loaded = false;
    EnsureSourcesLoaded(state);
}

void TEGiBSources::SetLinesForTests(const QStringList &aLines)
{
    TEgibSourcesState &state = SourcesState();
    QMutexLocker lock(&state.Lock);
    state.Addresses.clear();
    // Marking the list as loaded keeps the files from being read over the given lines.
    state.Loaded = !aLines.isEmpty();
    ReadSourceLines(aLines, state.Addresses, QStringLiteral("test"));
}

// ---- discovery ----------------------------------------------------------------------------------

QString TEwidencjaGruntowBudynkow::IndexUrl(const QString &aTeryt)
{
    const TEGiBSettings settings = GetEGiBSettings();
    return settings.IndexScheme + QStringLiteral("://") + settings.IndexHost +
           QStringLiteral("/eziudp/index.php?teryt=%1&rodzaj=&nazwa=&zbior=&temat=1.6&usluga=&adres=")
               .arg(QString::fromLatin1(QUrl::toPercentEncoding(aTeryt)));
}

// Works by plain text search, so a county's row has to stand on one line of the page with exactly
// the expected cell markup.
QString TEwidencjaGruntowBudynkow::FindCountyWfsAddress(const QString &aPage, const QString &aTeryt)
{
    if (aTeryt.isEmpty())
        return {};
    // Both place markers get the code, and the closing tag is part of the key, so the code must
    // fill the whole cell: 02 does not match the row of 0201.
    const QString key = QStringLiteral("</td><td sorttable_customkey=\"%1\">%1</td><td>").arg(aTeryt);
    const QStringList lines = aPage.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (!line.contains(key))
            continue;
        // The first link of the row (the county's page), then the one in the next cell.
        const QString firstHref = QStringLiteral("href=\"http");
        const qsizetype first = line.indexOf(firstHref);
        qsizetype after = 0;
        if (first >= 0) {
            // Skips the six characters of the href attribute up to and including its opening
            // quote. The search for a quote then finds the closing one, and the search for the
            // second link starts behind it.
            const qsizetype start = first + 6;
            const qsizetype end = line.indexOf(QLatin1Char('"'), start);
            after = end < 0 ? line.size() : end + 1;
        }
        const QString next = QStringLiteral("</a></td><td><a href=\"");
        const qsizetype second = line.indexOf(next, after);
        if (second < 0)
            return line.mid(after).trimmed(); // no usable address: loading it fails
        const qsizetype start = second + next.size();
        const qsizetype end = line.indexOf(QLatin1Char('"'), start);
        return (end < 0 ? line.mid(start) : line.mid(start, end - start)).trimmed();
    }
    return {};
}

QString TEwidencjaGruntowBudynkow::BuildTypeRequest(const QString &aGetFeatureUrl, const QString &aTypeName,
                                                   const QString &aVersion, const QString &aCrs)
{
    const TEGiBSettings settings = GetEGiBSettings();
    const IURLBuilderPtr builder = NewURLBuilder(aGetFeatureUrl, QLatin1Char(','));
    builder->AddParam(QStringLiteral("service"), QStringLiteral("WFS"));
    builder->AddParam(QStringLiteral("request"), QStringLiteral("GetFeature"));
    builder->AddParam(QStringLiteral("version"), aVersion);
    builder->AddParam(QStringLiteral("srsName"), aCrs);
    builder->AddParam(QStringLiteral("typeNames"), aTypeName);
    // A prefix in a type name has to be bound to its namespace in the request. Only these two
    // prefixes are known here; a name with another prefix, or none, is sent without a binding.
    if (aTypeName.startsWith(QLatin1String("ewns:")))
        builder->AddParam(QStringLiteral("namespaces"), QStringLiteral("xmlns(ewns,%1)").arg(settings.CadastralNamespace));
    else if (aTypeName.startsWith(QLatin1String("ms:")))
        builder->AddParam(QStringLiteral("namespaces"), QStringLiteral("xmlns(ms,%1)").arg(settings.MapServerNamespace));
    return builder->Build();
}

// The query is appended as text, starting with its own question mark, so aSourceAddress must be an
// address without a query. No capabilities are consulted: the version is fixed by the prefix,
// 1.0.0 for "ms:" and 2.0.0 otherwise.
QString TEwidencjaGruntowBudynkow::BuildSimpleRequest(const QString &aSourceAddress, const QString &aTypeName)
{
    const TEGiBSettings settings = GetEGiBSettings();
    // The colon stays unencoded so that the prefix remains readable, while "ewns:a b" becomes
    // "ewns:a%20b". Where a namespace is inserted too, both values go into a single arg call,
    // which replaces in one pass and so does not take percent codes in the name for place markers.
    const QString name = QString::fromLatin1(QUrl::toPercentEncoding(aTypeName, ":"));
    if (aTypeName.startsWith(QLatin1String("ewns:")))
        return aSourceAddress +
               QStringLiteral("?service=WFS&request=GetFeature&version=2.0.0&srsName=urn:ogc:def:crs:EPSG::2180"
                              "&typeNames=%1&namespaces=xmlns(ewns,%2)")
                   .arg(name, settings.CadastralNamespace);
    if (aTypeName.startsWith(QLatin1String("ms:")))
        return aSourceAddress +
               QStringLiteral("?service=WFS&request=GetFeature&version=1.0.0&srsName=urn:ogc:def:crs:EPSG::2180"
                              "&typeNames=%1&namespaces=xmlns(ms,%2)")
                   .arg(name, settings.MapServerNamespace);
    return aSourceAddress +
           QStringLiteral("?service=WFS&request=getFeature&version=2.0.0&srsName=urn:ogc:def:crs:EPSG::2180&typename=%1")
               .arg(name);
}

bool TEwidencjaGruntowBudynkow::OldSimpleMethod()
{
    return gOldSimpleMethod;
}

// Counts finished and cancelled tasks alike. A job that is repeated counts twice, once for each of
// its tasks.
int TEwidencjaGruntowBudynkow::CompletedTasks()
{
    return gCompletedTasks;
}

void TEwidencjaGruntowBudynkow::Load(const std::shared_ptr<IEwidencjaGruntowBudynkow> &aData)
{
    // Clears the flag on every way out, including the early return and exceptions. Otherwise a
    // failed repeat would make the next county's job start as a repeat.
    struct TResetFlag
    {
        ~TResetFlag() { gOldSimpleMethod = false; }
    } resetFlag;
    const QString teryt = aData->GetTeryt();
    const QString source = TEGiBSources::Address(teryt);

    // The index page is read also for a repeated job, whose address is then replaced.
    QString capabilitiesUrl;
    {
        const QString page = NewEgibTempName();
        // Removes the page file at the end of the block, whether or not the download or the
        // opening succeeded.
        struct TRemove
        {
            QString Path;
            ~TRemove() { QFile::remove(Path); }
        } remove{page};
        if (DownloadFile(IndexUrl(teryt), page)) {
            QFile file(page);
            if (file.open(QIODevice::ReadOnly)) {
                QStringDecoder decoder(QStringDecoder::Utf8);
                capabilitiesUrl = FindCountyWfsAddress(QString(decoder(file.readAll())), teryt);
            }
        }
    }
    // A repeat relies on the local address alone; without one the address becomes empty and the
    // job stops at the next check.
    if (gOldSimpleMethod)
        capabilitiesUrl = source.isEmpty() ? QString() : source + QStringLiteral("?service=WFS&request=GetCapabilities");
    // The job ends here without calling ChooseTypes or FilesArrived, and no task is started.
    if (capabilitiesUrl.isEmpty())
        return;
    DebugLog(QStringLiteral("EGiB: usługa powiatu %1: %2").arg(teryt, QUrl(capabilitiesUrl).host()));

    TWFSService service;
    service.LoadFrom(capabilitiesUrl);
    QStringList chosen;
    for (const auto &type : service.FeatureTypeList())
        chosen << type->Title();
    // The owner edits the list in place, and types are matched by title afterwards, so types
    // sharing a title are chosen together. A repeated job asks the owner again.
    aData->ChooseTypes(chosen);

    // Copies the flag into the job, because the global one is already cleared when the worker
    // runs.
    auto data = std::make_shared<TAsyncEwidencjaGruntowBudynkowData>(aData, gOldSimpleMethod);
    QStringList versions;
    const QString version = service.GetVersions(versions) ? versions.first() : QStringLiteral("1.0.0");
    const TWFSService::TOperation *getFeature = service.Operation(QStringLiteral("GetFeature"));
    for (const auto &type : service.FeatureTypeList()) {
        if (!chosen.contains(type->Title()))
            continue;
        QString url;
        if (gOldSimpleMethod) {
            url = BuildSimpleRequest(source, type->Name());
        } else {
            // A metadata address describes the data; requests go to the GetFeature operation.
            if (!getFeature || getFeature->URLHttpGET().isEmpty())
                throw TWFSService::EWFSServiceBuilder(QStringLiteral("GetFeature URL is empty."));
            // The service's own default coordinate system is preferred; EPSG 2180, the Polish
            // national grid, is the fallback.
            QString crs = type->DefaultCRS();
            if (crs.isEmpty())
                crs = QStringLiteral("urn:ogc:def:crs:EPSG::2180");
            url = BuildTypeRequest(getFeature->URLHttpGET(), type->Name(), version, crs);
        }
        // The last argument records that the local sources have no address for this county, which
        // rules out a repeat in RunInThread.
        data->AddFile(type->Title(), url, NewEgibTempName(), source.isEmpty());
    }
    // With nothing chosen the count is 0 and the task still starts; its completion then hands the
    // owner an empty list.
    aData->SetCountFilesToDownload(int(data->fResultFiles.size()));

    auto task = TEgibTask::Create(
        data,
        [](const TEgibDataPtr &aParams, const std::shared_ptr<ICancelable> &aCancelable, int &,
           const std::shared_ptr<IProgressable<std::shared_ptr<TAsyncMan::IThreadProgress>>> &aProgress) {
            // Runs within this call, so capturing aProgress by reference is enough. aParams is the
            // same object the completion holds as data.
            aParams->RunInThread(aCancelable, [&aProgress](int aPosition, int aMax) {
                aProgress->SendProgress(std::make_shared<TEgibProgress>(aPosition, aMax, QString()));
            });
        },
        [data](const int &) {
            ++gCompletedTasks;
            data->OnResult();
        });
    task->SetOnCanceled([data](const int &, int) {
        ++gCompletedTasks;
        for (const auto &item : data->fResultFiles)
            if (item.FileName != DownloadErrorText())
                QFile::remove(item.FileName);
    });
    // The task must not free the data object: the completion still uses it.
    task->SetFreeParams([](TEgibDataPtr &) {});
    task->SetSpecification(aData->GetTaskName(), QString());
    std::shared_ptr<ICancelable> cancelable;
    task->Execute(cancelable);
}

// ---- the background download ---------------------------------------------------------------------

void TAsyncEwidencjaGruntowBudynkowData::RunInThread(const std::shared_ptr<ICancelable> &aCancelable,
                                                     const std::function<void(int, int)> &aProgress)
{
    const int count = int(fResultFiles.size());
    // Cancelling is noticed between files only; a download under way is not interrupted from here.
    for (int i = 0; i < count && !(aCancelable && aCancelable->Canceled()); ++i) {
        TItem &item = fResultFiles[size_t(i)];
        bool ok = false;
        // An exception counts as an ordinary failure of this file, so it neither leaves the worker
        // nor stops the remaining files. A reported success without a file on disk is a failure as
        // well.
        try {
            ok = DownloadFile(item.Url, item.FileName) && QFileInfo(item.FileName).isFile();
        } catch (...) {
            ok = false;
        }
        // Only the first file of a first attempt can trigger the repeat, and only when a local
        // address exists. With three files, a 400-byte first answer stops the run at once, while a
        // 400-byte second answer is kept as a result.
        const bool mayRepeat = !fOldSimpleMethod && i == 0 && !item.TerytCodeIsEmpty;
        if (ok) {
            // A first file this small is a service's error answer: the job is repeated with the
            // local sources list.
            if (mayRepeat && QFileInfo(item.FileName).size() < 1000) {
                // The worker only records the wish to repeat. Load talks to the owner, so OnResult
                // calls it on the main thread.
                fReloadOldSimpleMethod = true;
                break;
            }
        } else {
            QFile::remove(item.FileName);
            // Replaced before the repeat is decided, so that OnResult finds the marker and not the
            // path of a removed file.
            item.FileName = DownloadErrorText();
            if (mayRepeat) {
                fReloadOldSimpleMethod = true;
                break;
            }
        }
        if (aProgress)
            aProgress(i + 1, count);
    }
    if (aCancelable && aCancelable->Canceled())
        fResultFiles.clear();
}

void TAsyncEwidencjaGruntowBudynkowData::OnResult()
{
    // A cancelled run has emptied the list, so it is not repeated even if the flag was set before.
    if (!fResultFiles.empty() && fReloadOldSimpleMethod) {
        for (const auto &item : fResultFiles)
            if (item.FileName != DownloadErrorText())
                QFile::remove(item.FileName);
        // The new job copies this flag into fOldSimpleMethod, which makes mayRepeat false there; a
        // job is thus repeated at most once.
        gOldSimpleMethod = true;
        try {
            TEwidencjaGruntowBudynkow::Load(fData);
        } catch (...) {
            // Load can throw, for example when the capabilities cannot be read. The owner still
            // gets its answer: each title of the first attempt with the error text.
            QStringList lines;
            for (const auto &item : fResultFiles)
                lines << item.TypeName + QLatin1Char('=') + DownloadErrorText();
            fData->FilesArrived(lines);
        }
        // The results are reported by the completion of the repeated task, not by this one.
        return;
    }
    QStringList lines;
    for (const auto &item : fResultFiles)
        lines << item.TypeName + QLatin1Char('=') + item.FileName;
    fData->FilesArrived(lines);
}

// ---- moving the arrived files --------------------------------------------------------------------

TCountyFilesOutcome MoveCountyFiles(const QStringList &aFiles, const QString &aDirectory, const QString &aPowiat,
                                    QStringList &aDrawCad)
{
    TCountyFilesOutcome outcome;
    QStringList errors;
    // Removes both forms of an entry, the bare title and "title=file", but not longer titles that
    // merely begin the same. Going backwards keeps removeAt from shifting entries still to be
    // visited.
    auto dropFromDrawing = [&aDrawCad](const QString &aTitle) {
        for (qsizetype i = aDrawCad.size() - 1; i >= 0; --i)
            if (aDrawCad[i] == aTitle || aDrawCad[i].startsWith(aTitle + QLatin1Char('=')))
                aDrawCad.removeAt(i);
    };
    // Errors are prepended while the lines are taken last to first, so they end up in the order of
    // aFiles.
    for (qsizetype i = aFiles.size() - 1; i >= 0; --i) {
        const QString &line = aFiles[i];
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString title = eq < 0 ? line : line.left(eq);
        const QString value = eq < 0 ? QString() : line.mid(eq + 1);
        auto fail = [&](const QString &aText) {
            dropFromDrawing(title);
            errors.prepend(title + QStringLiteral(" - ") + aText);
        };
        // After a failed download the value is the error text itself and becomes the message, as
        // in "title - Błąd pobierania."
        if (value.isEmpty() || !QFileInfo(value).isFile()) {
            fail(value);
            continue;
        }
        // The name comes from the county's and the service's texts: no separator survives, and
        // the target must lie in the chosen folder.
        const QString name = ReplacePathChars(QStringLiteral("Powiat ") + aPowiat + QLatin1Char(' ') + title + QStringLiteral(".gml"));
        if (name.contains(QLatin1String("..")) || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
            name.contains(QChar(0))) {
            QFile::remove(value);
            fail(QStringLiteral("Niedozwolona nazwa pliku: %1").arg(name));
            continue;
        }
        // Must come before IsInsideFolder, which rejects everything for a folder that does not
        // exist.
        if (!QDir().mkpath(aDirectory)) {
            fail(QStringLiteral("Nie można utworzyć folderu %1").arg(aDirectory));
            continue;
        }
        const QString target = QDir(aDirectory).absoluteFilePath(name);
        if (!IsInsideFolder(aDirectory, target)) {
            QFile::remove(value);
            fail(QStringLiteral("Niedozwolona nazwa pliku: %1").arg(name));
            continue;
        }
        const QFileInfo targetInfo(target);
        // Only an ordinary file may be replaced; an existing folder or a link to something
        // existing is left alone.
        if (targetInfo.exists() && (!targetInfo.isFile() || targetInfo.isSymLink())) {
            fail(QStringLiteral("%1 nie jest zwykłym plikiem").arg(target));
            continue;
        }
        // The new file is made complete beside the target first; the target is replaced by one
        // rename only then, so a failed move leaves the earlier file as it was.
        const QString part = target + QStringLiteral(".part");
        // QFile's rename and copy both refuse to overwrite, so a part file left by an interrupted
        // move would block this one.
        QFile::remove(part);
        bool placed = QFile::rename(value, part);
        // A rename can fail between file systems. The source is removed only after the copy has
        // succeeded.
        if (!placed && QFile::copy(value, part)) {
            placed = true;
            QFile::remove(value);
        }
        // The standard rename is used for the last step because it replaces an existing file,
        // which QFile::rename does not. Failures arrive in this variable instead of as an
        // exception.
        std::error_code error;
        if (placed)
            std::filesystem::rename(std::filesystem::path(QFile::encodeName(part).constData()),
                                    std::filesystem::path(QFile::encodeName(target).constData()), error);
        if (!placed || error) {
            QFile::remove(part);
            fail(QStringLiteral("Nie można przenieść pliku do %1").arg(target));
            continue;
        }
        // Only entries that are still bare titles get the path; one that already has a file keeps
        // it.
        for (QString &entry : aDrawCad)
            if (entry == title)
                entry = title + QLatin1Char('=') + target;
        outcome.Arrived = true;
    }
    outcome.Errors = errors;
    return outcome;
}
