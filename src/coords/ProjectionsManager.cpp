/*
 * Finds the coordinate-system catalogue on disk, loads it and answers lookups by name, EPSG code
 * and projected point. The editable ProjectionsList is guarded by the recursive FLock, while point
 * lookups read an immutable snapshot, so edits to the list reach them only once WriteDatabase has
 * stored it. Snapshot() also renews that snapshot when the file in use changes.
 * PersonalizeProjections moves the program from the shared catalogue to a copy in the user's
 * folder, and DownloadGridFromServerIfNeeded puts missing grids below the folder of the catalogue
 * in use. Messages and questions go through hooks that the program sets.
 */
#include "ProjectionsManager.h"

#include "AppShellServices.h"
#include "DebugLog.h"
#include "Lang.h"
#include "RvxInetTools.h"
#include "XdgFolders.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>

#include <proj.h>

#include <algorithm>
#include <chrono>
#include <mutex>

namespace {

const QString CatalogueV2 = QStringLiteral("Projections.csv");
const QString CatalogueV1 = QStringLiteral("proj.txt");
const QString GoogleProjectionName = QStringLiteral("Google Projection");
constexpr qint64 SnapshotCheckIntervalMs = 1000;

// Guards the object behind Hooks(). That function hands out a bare reference, so take this lock
// before calling it; code outside the two accessors works on the copy from ProjectionsUserHooks().
std::mutex HooksLock;
TProjectionsUserHooks &Hooks()
{
    static TProjectionsUserHooks hooks;
    return hooks;
}

std::mutex ServerLock;
QString &ServerAddress()
{
    static QString address = QStringLiteral("https://www.velmora.pl/");
    return address;
}

// Guards the snapshot pointer only, and is held just long enough to copy or replace it. It may be
// taken while FLock is held; keep that order and do not take FLock under it.
std::mutex SnapshotPointerLock;

qint64 NowMs()
{
    // The steady clock does not jump when the system time is set, so the check interval stays
    // right. The value is only good for differences, not as a date.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QString NotFoundMessage()
{
    return TranslateUserMsg(QStringLiteral("ProjectionsMsg2"),
                            QStringLiteral("Nie znaleziono definicji układów współrzędnych. Prawdopodobnie aplikacja "
                                           "nie została prawidłowo zainstalowana."));
}

void Ask(bool &aAnswer, const QString &aText)
{
    // Works on a copy, so HooksLock is already released when the hook runs and the hook may itself
    // read or set the hooks.
    TProjectionsUserHooks hooks = ProjectionsUserHooks();
    // Without a hook nobody can agree, so the answer is no and the question only goes to the debug
    // log.
    aAnswer = hooks.AskYesNo ? hooks.AskYesNo(aText) : false;
    if (!hooks.AskYesNo)
        DebugLog(aText);
}

void ShowPlain(const QString &aText)
{
    TProjectionsUserHooks hooks = ProjectionsUserHooks();
    if (hooks.ShowMessage)
        hooks.ShowMessage(aText);
    else
        DebugLog(aText);
}

// A grid named by the catalogue must be a plain file name inside the grid folder.
bool IsPlainFileName(const QString &aName)
{
    // The name is joined to the grid folder and to the server path, so separators of both kinds, a
    // colon, a null character and the two dot folders are refused. "a.gsb" passes, "../a.gsb" does
    // not.
    return !aName.isEmpty() && aName != QStringLiteral(".") && aName != QStringLiteral("..")
           && !aName.contains(QLatin1Char('/')) && !aName.contains(QLatin1Char('\\'))
           && !aName.contains(QLatin1Char(':')) && !aName.contains(QChar(0));
}

// The folders in which PROJ itself looks for grids (Debian's proj-data among them).
QStringList ProjGridFolders()
{
    const PJ_INFO info = proj_info();
    // PROJ gives its search path as one text with the folders divided by ";" or ":" depending on
    // the platform. A null path is turned into an empty text, which leaves only the fixed folder
    // below.
    QStringList folders = QString::fromUtf8(info.searchpath ? info.searchpath : "")
                              .split(QRegularExpression(QStringLiteral("[;:]")), Qt::SkipEmptyParts);
    folders << QStringLiteral("/usr/share/proj");
    return folders;
}

} // namespace

void SetProjectionsUserHooks(TProjectionsUserHooks aHooks)
{
    std::lock_guard<std::mutex> lock(HooksLock);
    Hooks() = std::move(aHooks);
}

TProjectionsUserHooks ProjectionsUserHooks()
{
    std::lock_guard<std::mutex> lock(HooksLock);
    return Hooks();
}

void SetGridServerAddress(const QString &aAddress)
{
    std::lock_guard<std::mutex> lock(ServerLock);
    // The address is kept with a closing slash because the download appends a relative path to it
    // directly.
    ServerAddress() = aAddress.endsWith(QLatin1Char('/')) ? aAddress : aAddress + QLatin1Char('/');
}

QString GridServerAddress()
{
    std::lock_guard<std::mutex> lock(ServerLock);
    return ServerAddress();
}

TProjectionsManager::TProjectionsManager() = default;
TProjectionsManager::~TProjectionsManager() = default;

QString TProjectionsManager::UserFolder()
{
    return GetSpecialFolder(CSIDL_APPDATA) + QStringLiteral("/Velmora/Projections");
}

QString TProjectionsManager::OlderUserFolder()
{
    return GetSpecialFolder(CSIDL_APPDATA) + QStringLiteral("/Arvex/Common/Transf");
}

namespace {
QString &ShippedCatalogueFolderValue()
{
    static QString folder;
    return folder;
}
} // namespace

// Stores the folder without a lock, so call it at program start, before other threads use the
// manager.
void TProjectionsManager::SetShippedCatalogueFolder(const QString &aFolder)
{
    ShippedCatalogueFolderValue() = aFolder;
}

QString TProjectionsManager::SharedFolder()
{
    // The all-users copy; where the installation put none there, the folder the program ships
    // its catalogue in (when the program named one at start).
    const QString folder = GetSpecialFolder(CSIDL_COMMON_APPDATA) + QStringLiteral("/Velmora/Projections");
    // The shipped folder is used only if it really holds a catalogue and the all-users folder
    // holds none. Otherwise the all-users path is returned even when nothing exists there, so
    // callers must still test for the file.
    const QString shipped = ShippedCatalogueFolderValue();
    if (!shipped.isEmpty() && !QFileInfo(folder + QLatin1Char('/') + CatalogueV2).isFile()
        && QFileInfo(shipped + QLatin1Char('/') + CatalogueV2).isFile())
        return shipped;
    return folder;
}

void TProjectionsManager::ForgetFileInUse()
{
    ProjectionsFilesPathValue.clear();
    ProjfileValue.clear();
}

// Settles which catalogue is in use and remembers its folder and file name. The order is the
// user's own copy, then the older user folder with its different file name, then the shared
// folder; the first existing file wins.
bool TProjectionsManager::CheckProjectionFiles()
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    // A file already in use is kept as long as it exists, without searching again. A catalogue
    // that appears later in a preferred folder is therefore not picked up here;
    // PersonalizeProjections sets the new place itself.
    if (!ProjectionsFilesPathValue.isEmpty()) {
        if (QFileInfo(CurrentFileName()).isFile())
            return true;
        ForgetFileInUse();
    }
    const std::pair<QString, QString> places[] = {
        {UserFolder(), CatalogueV2}, {OlderUserFolder(), CatalogueV1}, {SharedFolder(), CatalogueV2}};
    for (const auto &[folder, file] : places) {
        if (QFileInfo(folder + QLatin1Char('/') + file).isFile()) {
            ProjectionsFilesPathValue = folder;
            ProjfileValue = file;
            return true;
        }
    }
    return false;
}

bool TProjectionsManager::CheckProjectionFiles(bool aShowWarnings)
{
    const bool found = CheckProjectionFiles();
    if (!found && aShowWarnings)
        ReportError(NotFoundMessage());
    return found;
}

// Looks at the disk and not at the file in use, so it can be asked before any catalogue was
// chosen.
bool TProjectionsManager::HasPersonalizedProjections() const
{
    return QFileInfo::exists(UserFolder() + QLatin1Char('/') + CatalogueV2)
           || QFileInfo::exists(OlderUserFolder() + QLatin1Char('/') + CatalogueV1);
}

QString TProjectionsManager::ProjectionsFilesPath() const
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    return ProjectionsFilesPathValue;
}

QString TProjectionsManager::Projfile() const
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    return ProjfileValue;
}

QString TProjectionsManager::CurrentFileName() const
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    // Empty when no catalogue was found, so that the result is never a lone "/" plus file name.
    return ProjectionsFilesPathValue.isEmpty() ? QString() : ProjectionsFilesPathValue + QLatin1Char('/') + ProjfileValue;
}

// Depends on the folder remembered by CheckProjectionFiles, so it is empty until a catalogue has
// been found, and it changes when PersonalizeProjections switches folders.
QString TProjectionsManager::GetGridShiftFilesPath()
{
    const QString folder = ProjectionsFilesPath();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/Grids"); // never "/Grids" at the root
}

QStringList TProjectionsManager::GetUndulationFileList()
{
    QStringList files;
    // The shared folder comes first, so GetUndulationFilePath prefers a shared geoid over one of
    // the same name in the user's folder.
    for (const QString &folder : {SharedFolder(), ProjectionsFilesPath()}) {
        if (folder.isEmpty())
            continue;
        const QDir dir(folder + QStringLiteral("/Geoids"));
        for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name))
            files << dir.filePath(name);
    }
    return files;
}

QString TProjectionsManager::GetUndulationFilePath(const QString &aUndulationFileNameWithoutExt)
{
    for (const QString &file : GetUndulationFileList())
        if (QFileInfo(file).completeBaseName() == aUndulationFileNameWithoutExt) // all but the last extension
            return file;
    return {};
}

void TProjectionsManager::ReportError(const QString &aText)
{
    DebugLog(aText);
    const TProjectionsUserHooks hooks = ProjectionsUserHooks();
    if (hooks.ShowError)
        hooks.ShowError(aText);
}

// Prepares ReaderWriter for the file in use and returns false when no catalogue exists. Reading
// and writing both start here.
bool TProjectionsManager::EnsureReaderWriter()
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    if (!ReaderWriter) {
        if (!CheckProjectionFiles())
            return false;
        ReaderWriter = std::make_unique<TProjectionsReaderWriter>();
    }
    if (ProjectionsFilesPathValue.isEmpty() && !CheckProjectionFiles())
        return false;
    // Set on each call because the file in use may have changed since the last one, for instance
    // from the shared catalogue to the user's copy.
    ReaderWriter->SetProjectionsDatabasePath(CurrentFileName());
    return true;
}

bool TProjectionsManager::CopySharedCatalogue()
{
    const QString source = SharedFolder() + QLatin1Char('/') + CatalogueV2;
    const QString target = UserFolder() + QLatin1Char('/') + CatalogueV2;
    // Creating the grid subfolder also creates the user folder above it, which the copy needs.
    QDir().mkpath(UserFolder() + QStringLiteral("/Grids"));
    QFile in(source);
    bool copied = false;
    if (in.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = in.readAll();
        QSaveFile out(target);
        // readAll reports no failure by itself, so the file's error state is checked before
        // anything is written. QSaveFile writes to a temporary file and replaces the target only
        // in commit(), so a failed copy leaves an existing catalogue as it was. A folder that
        // bears the target's name counts as failure.
        copied = in.error() == QFileDevice::NoError && !(QFileInfo::exists(target) && !QFileInfo(target).isFile())
                 && out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit();
    }
    if (!copied)
        ReportError(TranslateUserMsg(QStringLiteral("msgProjectionsCopyFailed"),
                                     QStringLiteral("Nie udało się utworzyć własnej kopii definicji układów "
                                                    "współrzędnych w %1. Używane są definicje wspólne."))
                        .arg(target));
    return copied;
}

// Makes the user's own copy of the shared catalogue the one in use. With aOverwrite an existing
// copy is replaced, which discards the user's changes; without it the copy is made only while the
// shared catalogue is in use. Returns false when there is no catalogue or the copy fails.
bool TProjectionsManager::PersonalizeProjections(bool aOverwrite)
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    // Checked first, so that a missing source is reported before anything of the user's is
    // touched.
    if (aOverwrite && !QFileInfo(SharedFolder() + QLatin1Char('/') + CatalogueV2).isFile()) {
        ReportError(NotFoundMessage());
        return false;
    }
    if (!CheckProjectionFiles())
        return false;
    if (ProjectionsFilesPathValue != SharedFolder() && !aOverwrite)
        return true;
    if (!CopySharedCatalogue())
        return false;
    ProjectionsFilesPathValue = UserFolder();
    ProjfileValue = CatalogueV2;
    // The list, the cache and the snapshot all describe the former file. Emptying them makes the
    // next access read the new one.
    ProjectionsList.clear();
    ProjectionsDataCache.clear();
    StoreSnapshot(nullptr);
    const QString language = CurrentLanguageName();
    if (!language.isEmpty()) {
        const QString country = GetCountryByLanguage(language);
        if (!country.isEmpty()) {
            // Loads the just emptied list from the new copy, then leaves enabled only the systems
            // of the country of the program's language. WriteDatabase must follow, or the choice
            // would stay in memory.
            EnableProjectionsByCountry(country, false);
            WriteDatabase();
        }
    }
    return true;
}

// Replaces the list with the content of the file, dropping unsaved edits. If no catalogue is
// found, the list stays as it was.
void TProjectionsManager::ReadDatabase()
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    if (!EnsureReaderWriter())
        return;
    ProjectionsDataCache.clear();
    ProjectionsList.clear();
    try {
        ReaderWriter->ReadDatabaase(ProjectionsList);
        FReadWarnings = ReaderWriter->Warnings();
    } catch (const EProjectionsFileError &e) {
        // A file error becomes the only warning, and the snapshot is then built from whatever the
        // list holds at that point.
        FReadWarnings = QStringList{e.Message()};
    }
    StoreListAsSnapshot();
    // The same set of warnings is shown once; reading an unchanged faulty file again stays quiet,
    // while ReadWarnings() still returns them.
    if (!FReadWarnings.isEmpty() && FReadWarnings != FReportedWarnings) {
        FReportedWarnings = FReadWarnings;
        ReportError(TranslateUserMsg(QStringLiteral("msgProjectionsBadLines"),
                                     QStringLiteral("Pominięto błędne wiersze definicji układów współrzędnych:"))
                    + QLatin1Char('\n') + FReadWarnings.join(QLatin1Char('\n')));
    }
}

// Writes the list as it stands and does not load it first, so the list must have been loaded
// before. On a file error the old snapshot stays in place and false is returned.
bool TProjectionsManager::WriteDatabase()
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    if (!EnsureReaderWriter())
        return false;
    // Cached records may differ from the edited list, so lookups by name must start afresh.
    ProjectionsDataCache.clear();
    try {
        ReaderWriter->WriteDatabase(ProjectionsList);
    } catch (const EProjectionsFileError &e) {
        ReportError(e.Message());
        return false;
    }
    StoreListAsSnapshot();
    return true;
}

void TProjectionsManager::StoreListAsSnapshot()
{
    std::vector<TProjectionData> entries;
    entries.reserve(ProjectionsList.size());
    for (const auto &item : ProjectionsList)
        entries.push_back(item->Data);
    StoreSnapshot(BuildSnapshot(std::move(entries), CurrentFileName()));
}

void TProjectionsManager::CheckIndex(int aIndex) const
{
    // The negative test must come first, since the cast would turn -1 into a huge unsigned number.
    if (aIndex < 0 || size_t(aIndex) >= ProjectionsList.size())
        throw EListError(aIndex);
}

QStringList TProjectionsManager::ReadWarnings() const
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    return FReadWarnings;
}

void TProjectionsManager::LoadListIfEmpty()
{
    // An empty list is taken as not loaded yet, so an empty or missing catalogue is looked for
    // again on each call.
    if (ProjectionsList.empty())
        ReadDatabase();
}

int TProjectionsManager::Count()
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    LoadListIfEmpty();
    return int(ProjectionsList.size());
}

// Returns a copy; changes to it take effect only through SetItem.
TProjectionData TProjectionsManager::GetItem(int aIndex)
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    LoadListIfEmpty();
    CheckIndex(aIndex);
    return ProjectionsList[size_t(aIndex)]->Data;
}

// Unlike GetItem, this does not load the list, so on an unloaded list each index throws
// EListError. SetItemEnabled and ExchangeItems follow the same rule.
void TProjectionsManager::SetItem(int aIndex, const TProjectionData &aData)
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    CheckIndex(aIndex);
    ProjectionsList[size_t(aIndex)]->Data = aData;
}

void TProjectionsManager::SetItemEnabled(int aIndex, bool aEnabled)
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    CheckIndex(aIndex);
    ProjectionsList[size_t(aIndex)]->Data.Enabled = aEnabled;
}

void TProjectionsManager::ExchangeItems(int aIndex1, int aIndex2)
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    // Both indexes are checked before the swap, so a bad one leaves the order untouched. Only the
    // owning pointers change places.
    CheckIndex(aIndex1);
    CheckIndex(aIndex2);
    std::swap(ProjectionsList[size_t(aIndex1)], ProjectionsList[size_t(aIndex2)]);
}

void TProjectionsManager::AddProjection(const TProjectionData &aProjectionData)
{
    AddProjection(std::make_unique<TProjection>(aProjectionData));
}

// Takes ownership of the item and does not load the list. Once an item is in, LoadListIfEmpty no
// longer reads the file, so call Count() or a similar method first when the catalogue's own
// entries are wanted too.
void TProjectionsManager::AddProjection(std::unique_ptr<TProjection> aProj)
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    ProjectionsList.push_back(std::move(aProj));
}

void TProjectionsManager::DisableAll()
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    LoadListIfEmpty();
    for (auto &item : ProjectionsList)
        item->Data.Enabled = false;
}

bool TProjectionsManager::HasEnabledProjections()
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    LoadListIfEmpty();
    return std::any_of(ProjectionsList.begin(), ProjectionsList.end(),
                       [](const auto &item) { return item->Data.Enabled; });
}

// With aSaveOtherEnabledProjections the systems of the country are added to those already enabled;
// without it the others are switched off. Only the list changes until WriteDatabase is called.
void TProjectionsManager::EnableProjectionsByCountry(const QString &aCountry, bool aSaveOtherEnabledProjections)
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    LoadListIfEmpty();
    for (auto &item : ProjectionsList) {
        if (item->Data.Countries.contains(aCountry))
            item->Data.Enabled = true;
        else if (!aSaveOtherEnabledProjections)
            item->Data.Enabled = false;
    }
}

bool TProjectionsManager::HasEnabledProjectionsOutsideCountiesList(const QStringList &)
{
    return true;
}

QStringList TProjectionsManager::CreateNamesList(bool aEnabledOnly)
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    LoadListIfEmpty();
    QStringList names;
    for (const auto &item : ProjectionsList)
        if (!aEnabledOnly || item->Data.Enabled)
            names << item->Data.Name;
    return names;
}

QStringList TProjectionsManager::CreateEPSGList()
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    LoadListIfEmpty();
    QStringList codes;
    for (const auto &item : ProjectionsList)
        if (item->Data.EPSGcode > 0)
            codes << QString::number(item->Data.EPSGcode);
    return codes;
}

QStringList TProjectionsManager::CreateCountriesList()
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    LoadListIfEmpty();
    QStringList countries;
    for (const auto &item : ProjectionsList)
        for (const QString &piece : item->Data.Countries.split(QLatin1Char(','))) {
            const QString country = piece.trimmed();
            // Spellings that differ only in case count as one country, and the first one met is
            // kept: "Polska, polska" gives "Polska".
            if (!country.isEmpty() && !countries.contains(country, Qt::CaseInsensitive))
                countries << country;
        }
    countries.sort(Qt::CaseInsensitive);
    return countries;
}

bool TProjectionsManager::HasCountries()
{
    return !CreateCountriesList().isEmpty();
}

// Searches the cache, then the list, then the snapshot, and returns an empty record when none has
// the name. The list is not loaded for this. FLock is held throughout, and Snapshot() may take it
// again, which needs the recursive mutex.
TProjectionData TProjectionsManager::GetProjectionDataByName(const QString &aProjName)
{
    if (aProjName.isEmpty())
        return {};
    std::lock_guard<std::recursive_mutex> lock(FLock);
    for (const TProjectionData &data : ProjectionsDataCache)
        if (data.Name == aProjName)
            return data;
    for (const auto &item : ProjectionsList)
        if (item->Data.Name == aProjName)
            return item->Data;
    TProjectionData found;
    const auto snapshot = Snapshot();
    if (const auto it = snapshot->ByName.constFind(aProjName); it != snapshot->ByName.cend())
        found = snapshot->Entries[size_t(*it)];
    else if (aProjName == GoogleProjectionName) {
        // The built-in definition is used only if the catalogue has no entry of this name, so a
        // catalogue entry takes precedence.
        found.Name = GoogleProjectionName;
        found.Proj4definition = QStringLiteral("+proj=merc +a=6378137 +b=6378137 +lat_ts=0.0 +lon_0=0.0 +x_0=0.0 "
                                               "+y_0=0.0 +k=1.0 +units=m +nadgrids=@null +wktext +no_defs");
    }
    // Only hits are cached; an unknown name is looked up anew each time and is found once the
    // catalogue gains it.
    if (found.HasData())
        ProjectionsDataCache.push_back(found);
    return found;
}

TProjectionData TProjectionsManager::GetProjectionDataByEPSG(int aEPSG)
{
    // 0 marks an entry without a code, so searching for it would return some unrelated system.
    if (aEPSG == 0)
        return {};
    std::lock_guard<std::recursive_mutex> lock(FLock);
    for (const TProjectionData &data : ProjectionsDataCache)
        if (data.EPSGcode == aEPSG)
            return data;
    for (const auto &item : ProjectionsList)
        if (item->Data.EPSGcode == aEPSG)
            return item->Data;
    const auto snapshot = Snapshot();
    if (const auto it = snapshot->ByEpsg.constFind(aEPSG); it != snapshot->ByEpsg.cend())
        return snapshot->Entries[size_t(*it)];
    return {};
}

TProjectionData TProjectionsManager::GetProjectionDataByProjectedNE(double N, double E)
{
    // The local pointer keeps this snapshot alive even if another thread replaces it before the
    // entry is copied out.
    const auto snapshot = Snapshot();
    const int index = snapshot->FindProjectedNE(N, E);
    return index < 0 ? TProjectionData() : snapshot->Entries[size_t(index)];
}

QString TProjectionsManager::GetProjectionNameByProjectedNE(double N, double E)
{
    const auto snapshot = Snapshot();
    const int index = snapshot->FindProjectedNE(N, E);
    return index < 0 ? QString() : snapshot->Entries[size_t(index)].Name;
}

// Builds the lookup tables over aEntries and notes the file's size and time, by which Snapshot()
// later recognises a change. The tables hold positions in Entries, so the entries must not be
// reordered afterwards.
std::shared_ptr<const TCatalogueSnapshot> TProjectionsManager::BuildSnapshot(std::vector<TProjectionData> aEntries,
                                                                            const QString &aFileName)
{
    auto snapshot = std::make_shared<TCatalogueSnapshot>();
    snapshot->Entries = std::move(aEntries);
    snapshot->FileName = aFileName;
    const QFileInfo info(aFileName);
    if (!aFileName.isEmpty() && info.isFile()) {
        snapshot->FileSize = info.size();
        snapshot->FileTime = info.lastModified().toMSecsSinceEpoch();
    }
    for (int i = 0; i < int(snapshot->Entries.size()); ++i) {
        const TProjectionData &d = snapshot->Entries[size_t(i)];
        if (d.Enabled)
            snapshot->Enabled.push_back({d.MinProjectedN, d.MinProjectedE, d.MaxProjectedN, d.MaxProjectedE, i});
        // The first entry wins when a name or code occurs twice, which matches the front-to-back
        // search of the list.
        if (!d.Name.isEmpty() && !snapshot->ByName.contains(d.Name))
            snapshot->ByName.insert(d.Name, i);
        if (d.EPSGcode > 0 && !snapshot->ByEpsg.contains(d.EPSGcode))
            snapshot->ByEpsg.insert(d.EPSGcode, i);
    }
    return snapshot;
}

void TProjectionsManager::StoreSnapshot(std::shared_ptr<const TCatalogueSnapshot> aSnapshot)
{
    std::lock_guard<std::mutex> lock(SnapshotPointerLock);
    FSnapshot = std::move(aSnapshot);
    FSnapshotCheckedAt = NowMs();
}

// Reads the file into a new snapshot without touching ProjectionsList, so unsaved edits survive.
// Even with no file or a read error a snapshot is stored, with the entries read so far, so callers
// of Snapshot() need no null test.
std::shared_ptr<const TCatalogueSnapshot> TProjectionsManager::ReloadSnapshotFromFile()
{
    std::lock_guard<std::recursive_mutex> lock(FLock);
    std::vector<TProjectionData> entries;
    QString fileName;
    if (EnsureReaderWriter()) {
        fileName = CurrentFileName();
        TProjectionsReaderWriter reader; // the manager's own keeps the warnings of ReadDatabase
        reader.SetProjectionsDatabasePath(fileName);
        try {
            const QStringList warnings = reader.ForEachEntry([&](const TProjectionData &aData) {
                entries.push_back(aData);
                return true;
            });
            for (const QString &warning : warnings)
                DebugLog(warning);
        } catch (const EProjectionsFileError &e) {
            DebugLog(e.Message());
        }
    }
    auto snapshot = BuildSnapshot(std::move(entries), fileName);
    StoreSnapshot(snapshot);
    return snapshot;
}

std::shared_ptr<const TCatalogueSnapshot> TProjectionsManager::Snapshot()
{
    std::shared_ptr<const TCatalogueSnapshot> snapshot;
    {
        std::lock_guard<std::mutex> lock(SnapshotPointerLock);
        snapshot = FSnapshot;
    }
    const qint64 now = NowMs();
    // The usual path takes no FLock, so lookups do not wait for a longer operation on the list.
    // With a check at 5000 ms, a call at 5999 returns the stored snapshot and one at 6000 looks at
    // the file.
    if (snapshot && now - FSnapshotCheckedAt.load(std::memory_order_relaxed) < SnapshotCheckIntervalMs)
        return snapshot;
    // Once a second at most: has the file in use, or its content, changed since?
    std::lock_guard<std::recursive_mutex> lock(FLock);
    CheckProjectionFiles();
    const QString fileName = CurrentFileName();
    if (snapshot && snapshot->FileName == fileName) {
        const QFileInfo info(fileName);
        const qint64 size = fileName.isEmpty() ? -1 : info.size();
        const qint64 time = fileName.isEmpty() ? 0 : info.lastModified().toMSecsSinceEpoch();
        // Same file, size and time: only the check time is renewed. Any difference, or a snapshot
        // cleared by PersonalizeProjections, leads to the reload below.
        if (size == snapshot->FileSize && time == snapshot->FileTime) {
            FSnapshotCheckedAt = now;
            return snapshot;
        }
    }
    return ReloadSnapshotFromFile();
}

// Makes sure that the grids a system needs are present, asking the user before downloading. True
// means nothing is missing any more; false covers a refused name, no catalogue, a "no", no
// connection or a failed download.
bool TProjectionsManager::DownloadGridFromServerIfNeeded(const TProjectionData &aProjData)
{
    if (!aProjData.UsesGridShiftFile())
        return true;
    QStringList names;
    // The text may be a PROJ list in which "@" marks a grid that may be absent:
    // "@a.gsb,b.gsb,null" requires only b.gsb. Optional names are still checked for their form
    // before being left out.
    for (QString name : aProjData.GridShiftFileName().split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const bool optional = name.startsWith(QLatin1Char('@'));
        if (optional)
            name.remove(0, 1);
        if (name == QStringLiteral("null"))
            continue;
        if (!IsPlainFileName(name)) {
            ReportError(TranslateUserMsg(QStringLiteral("msgGridNameRefused"),
                                         QStringLiteral("Nazwa gridu \"%1\" układu %2 nie jest nazwą pliku."))
                            .arg(name, aProjData.Name));
            return false;
        }
        if (!optional)
            names << name;
    }
    // Moves to the user's catalogue first, so that grids are stored below the user's folder. The
    // result is not needed: if the copy fails, the folder in use before still gives the grid path.
    PersonalizeProjections(false);
    const QString gridFolder = GetGridShiftFilesPath();
    if (gridFolder.isEmpty() && !CheckProjectionFiles(true))
        return false; // no catalogue installed, so no grid folder either
    QStringList missing;
    const QStringList projFolders = ProjGridFolders();
    for (const QString &name : names) {
        const bool present = QFileInfo(gridFolder + QLatin1Char('/') + name).isFile()
                             || std::any_of(projFolders.begin(), projFolders.end(), [&](const QString &folder) {
                                    return QFileInfo(folder + QLatin1Char('/') + name).isFile();
                                });
        if (!present)
            missing << name;
    }
    if (missing.isEmpty())
        return true;
    QDir().mkpath(gridFolder);
    bool yes = false;
    Ask(yes, TranslateUserMsg(QStringLiteral("msgDoYouWantGrid"),
                              QStringLiteral("Układ %s wymaga gridu. Czy chcesz go pobrać z serwera Velmora?"))
                 .replace(QStringLiteral("%s"), aProjData.Name));
    if (!yes)
        return false;
    if (!IsInternetConnected()) {
        ShowPlain(TranslateUserMsg(QStringLiteral("msgNoInternet"), QStringLiteral("Brak połączenia z Internetem!")));
        return false;
    }
    for (const QString &name : missing) {
        const QString target = gridFolder + QLatin1Char('/') + name;
        // The download goes to a side file in the same folder, so an interrupted transfer never
        // passes for a grid. A leftover from an earlier attempt is removed first.
        const QString part = target + QStringLiteral(".part");
        QFile::remove(part);
        const QString url = GridServerAddress() + QStringLiteral("support_/projections/grids/")
                            + QString::fromLatin1(QUrl::toPercentEncoding(name));
        bool ok = false;
        try {
            // An empty file counts as a failure, as does an exception.
            ok = DownloadFile(url, part) && QFileInfo(part).size() > 0;
        } catch (const std::exception &) {
            ok = false;
        }
        // QFile::rename does not overwrite, so an existing target has to be removed first, and
        // only after the download has succeeded.
        ok = ok && (!QFileInfo::exists(target) || QFile::remove(target)) && QFile::rename(part, target);
        if (!ok) {
            QFile::remove(part);
            ShowPlain(TranslateUserMsg(QStringLiteral("msg17"), QStringLiteral("Wystąpił błąd podczas pobierania danych")));
            // Stops at the first failure; grids already fetched stay and are not missing at the
            // next attempt.
            return false;
        }
    }
    return true;
}

namespace {

std::mutex GlobalLock;
std::unique_ptr<TProjectionsManager> &GlobalInstance()
{
    static std::unique_ptr<TProjectionsManager> instance;
    return instance;
}

} // namespace

// Creates the manager on first use; the lock keeps two threads from creating one each. The
// reference is valid until DoneGlobalProjectionsManager, so do not keep it beyond that.
TProjectionsManager &GlobalProjectionsManager()
{
    std::lock_guard<std::mutex> lock(GlobalLock);
    auto &instance = GlobalInstance();
    if (!instance)
        instance = std::make_unique<TProjectionsManager>();
    return *instance;
}

// Destroys the manager; no other thread may still be using it. A later call to
// GlobalProjectionsManager would create a new, unloaded one.
void DoneGlobalProjectionsManager()
{
    std::lock_guard<std::mutex> lock(GlobalLock);
    GlobalInstance().reset();
}
