// The maker's companion programs: CAD-link client registrations, installed programs and the
// point-base viewer's library.
#include "RvxWinUtils.h"

#include "AppIniFile.h"
#include "IniFiles.h"
#include "Lang.h"
#include "Registry.h"
#include "DebugLog.h"
#include "XdgFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <exception>
#include <mutex>
#include <utility>

namespace {

// LoadPointBase returns this text both when no library is found and when the library lacks one of
// its entry points.
const QString MirevuNotFound = QStringLiteral(
    "Nie znalazłem programu Mirevu. Program ten jest wymagany do korzystania z baz współrzędnych punktów");

// The maker's installers record their programs in the user's registry, not in our settings file.
class TRegistryProgramsStore : public IInstalledProgramsStore
{
public:
    // A missing key gives an empty string, which FindInstalledProgram takes as the sign to go on
    // to its folder search.
    QString InstallFolder(const QString &aProgramName) const override
    {
        TRegistry reg(HKEY_CURRENT_USER);
        if (!reg.OpenKeyReadOnly(QStringLiteral("SoftWare\\Velmora\\CurrentVersion\\") + aProgramName))
            return QString();
        return reg.ReadString(QStringLiteral("path"));
    }
};

// Guards gStore, which SetInstalledProgramsStore may swap while another thread is asking for it.
std::mutex gStoreLock;
std::shared_ptr<IInstalledProgramsStore> gStore;
TWarningHandler gWarningHandler;

// Builds the registry store on first use, and again after a null store was set. The caller gets
// its own shared reference, so the store it works with outlives a replacement and the lock is not
// held during the lookup.
std::shared_ptr<IInstalledProgramsStore> Store()
{
    std::lock_guard<std::mutex> guard(gStoreLock);
    if (!gStore)
        gStore = std::make_shared<TRegistryProgramsStore>();
    return gStore;
}

// A null pointer gives an empty string. The encoding that DecodeIniText reports is not needed
// here.
QString Decode8Bit(const char *aText)
{
    TIniEncoding encoding;
    return aText ? DecodeIniText(QByteArray(aText), encoding) : QString();
}

// The folders the program was installed with, as real paths.
QStringList OwnLibraryFolders()
{
    const QString programFolder = QFileInfo(GetAppProgramPath()).absolutePath();
    QStringList folders;
    for (const QString &folder : {programFolder, programFolder + QStringLiteral("/../lib")})
    {
        // canonicalFilePath is empty for a folder that does not exist, and it resolves ".." and
        // links. A program in /opt/app/bin yields /opt/app/bin and /opt/app/lib; one that sits in
        // /opt/app/lib yields that folder once, because both candidates resolve to it.
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        if (!canonical.isEmpty() && !folders.contains(canonical))
            folders << canonical;
    }
    return folders;
}

// The library's entry points, loaded around one use and freed afterwards.
class TPointBaseLibrary
{
public:
    using TGetFormats = void (*)(char *aBuffer, int aSize);
    using TImportTxtSetup = void (*)(int aFlag1, int aFlag2, const char *aSeparator, const char *aLayout);
    using TLoadRavelBase = void (*)(TRavelPointCallback aCallback, const char *aFileName);

    // A failed load is logged, not thrown. Resolve then returns null for every name, so callers
    // need to test just the pointers they get.
    explicit TPointBaseLibrary(const QString &aPath) : FLibrary(aPath)
    {
        if (!aPath.isEmpty() && !FLibrary.load())
            DebugLog(QStringLiteral("ravelin: ") + FLibrary.errorString());
    }
    ~TPointBaseLibrary()
    {
        // QLibrary does not unload by itself when destroyed. Pointers obtained from Resolve must
        // not be used after this.
        if (FLibrary.isLoaded())
            FLibrary.unload();
    }
    // The cast is unchecked: T has to match the exported function's real signature and calling
    // convention.
    template <typename T> T Resolve(const char *aName)
    {
        return FLibrary.isLoaded() ? reinterpret_cast<T>(FLibrary.resolve(aName)) : nullptr;
    }

private:
    QLibrary FLibrary;
};

// The library's callback carries no context argument, so the receiver travels through the two
// globals below. The lock is held for a whole load, which keeps two loads from mixing their
// points.
std::mutex gCallbackLock;
const TPointBaseCallback *gCallback = nullptr;
// An exception must not unwind through the library's frames: it waits here until the load returns.
std::exception_ptr gCallbackError;

} // namespace

extern "C" {
// Turns the library's C call into a call of the current receiver. After the first exception the
// remaining points are dropped: the function returns nothing, so it cannot ask the library to
// stop.
static void RavelPointTrampoline(const char *aNumber, const char *aCode, double aX, double aY, double aH)
{
    if (!gCallback || gCallbackError)
        return;
    try
    {
        (*gCallback)(Decode8Bit(aNumber), Decode8Bit(aCode), aX, aY, aH);
    }
    catch (...)
    {
        gCallbackError = std::current_exception();
    }
}
}

void SetInstalledProgramsStore(std::shared_ptr<IInstalledProgramsStore> aStore)
{
    std::lock_guard<std::mutex> guard(gStoreLock);
    // Null is allowed and brings the registry store back at the next Store() call.
    gStore = std::move(aStore);
}

QString GetLinkAppsFolder()
{
    return GetSpecialFolder(CSIDL_COMMON_APPDATA) + QStringLiteral("/Velmora/Corvane/Apps/");
}

QStringList ListLinkAppIniFiles()
{
    QStringList files;
    const QString common = GetSpecialFolder(CSIDL_COMMON_APPDATA);
    // The order matters to FindLinkAppPath: on equal file times the file listed first wins.
    for (const QString &sub : {QStringLiteral("/Arvex/Corvane/Apps/"), QStringLiteral("/Velmora/Corvane/Apps/")})
    {
        const QDir folder(common + sub);
        // Without the test for an empty base folder, the search would start at the root of the
        // file system.
        if (common.isEmpty() || !folder.exists())
            continue;
        for (const QString &name : folder.entryList({QStringLiteral("*.ini")}, QDir::Files | QDir::Hidden, QDir::Name))
            files << folder.absoluteFilePath(name);
    }
    return files;
}

// Several registrations may share a short name; the one whose ini file was written last wins.
// Those whose program no longer exists are skipped first, so a newer but dead entry cannot hide an
// older working one.
QString FindLinkAppPath(const QString &aShortName)
{
    QString result;
    QDateTime newest;
    for (const QString &iniName : ListLinkAppIniFiles())
    {
        const TIniFile ini(iniName);
        const QString path = ini.ReadString(QStringLiteral("App"), QStringLiteral("path"), QString());
        if (path.isEmpty() || !QFileInfo::exists(path))
            continue;
        // Without a shortname entry the file name stands in: "Abc.v2.ini" is known as "Abc.v2".
        const QString shortName =
            ini.ReadString(QStringLiteral("App"), QStringLiteral("shortname"), QFileInfo(iniName).completeBaseName());
        if (shortName.compare(aShortName, Qt::CaseInsensitive) != 0)
            continue;
        QDateTime created, accessed, written;
        GetFileTimes(iniName, created, accessed, written);
        if (result.isEmpty() || written > newest)
        {
            result = path;
            newest = written;
        }
    }
    return result;
}

QString FindInstalledProgram(const QString &aExeFileName)
{
    if (aExeFileName.isEmpty())
        return QString();
    try
    {
        // The record is looked up by the name without its last extension: "Abc.exe" is asked for
        // as "Abc". A record whose folder no longer holds the file falls through to the search.
        const QString folder = Store()->InstallFolder(QFileInfo(aExeFileName).completeBaseName());
        if (!folder.isEmpty())
        {
            const QString candidate = folder + QLatin1Char('/') + aExeFileName;
            if (QFileInfo(candidate).isFile())
                return candidate;
        }
    }
    catch (...)
    {
        // An unreadable record: the search below still may find the program.
    }
    const QString programFiles = GetSpecialFolder(CSIDL_PROGRAM_FILES);
    if (programFiles.isEmpty())
        return QString();
    const QDir maker(programFiles + QStringLiteral("/Velmora"));
    QString result;
    QDateTime newest;
    // Looks exactly one level down, in each entry of the maker's folder. A plain file among the
    // entries drops out, since no path below it can be a file.
    for (const QFileInfo &entry : maker.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name))
    {
        const QFileInfo candidate(entry.absoluteFilePath() + QLatin1Char('/') + aExeFileName);
        if (!candidate.isFile())
            continue;
        // With ">=" the last name in sort order wins among equally old files, unlike the strict
        // comparison in FindLinkAppPath.
        if (result.isEmpty() || candidate.lastModified() >= newest)
        {
            result = candidate.absoluteFilePath();
            newest = candidate.lastModified();
        }
    }
    return result;
}

QString PointBaseLibFileName()
{
    return QStringLiteral("libravelin.so");
}

QString MirevuExeFileName()
{
    return QStringLiteral("Mirevu");
}

// A library may be a link, but its target must lie directly in one of our folders. A link in bin
// to ../lib/libravelin.so is accepted when that lib folder is in the list; one to /usr/lib is
// logged and the next folder is tried.
QString GetPointBaseLibPath()
{
    const QStringList own = OwnLibraryFolders();
    for (const QString &folder : own)
    {
        const QFileInfo file(folder + QLatin1Char('/') + PointBaseLibFileName());
        if (!file.exists())
            continue;
        const QFileInfo real(file.canonicalFilePath());
        // Plain string comparison works here because both sides are canonical paths.
        if (real.isFile() && own.contains(real.absolutePath()))
            return real.absoluteFilePath();
        DebugLog(QStringLiteral("ravelin: biblioteka spoza folderu programu pominięta: ") + file.canonicalFilePath());
    }
    // An installed viewer elsewhere may carry the library, but code is loaded only from our folders.
    const QString viewer = FindInstalledProgram(MirevuExeFileName());
    if (!viewer.isEmpty() && QFileInfo::exists(QFileInfo(viewer).absolutePath() + QLatin1Char('/') + PointBaseLibFileName()))
        DebugLog(QStringLiteral("ravelin: biblioteka przy programie Mirevu poza folderem programu pominięta: ")
                 + QFileInfo(viewer).absolutePath());
    return QString();
}

QString GetMirevuExePath()
{
    if (GetPointBaseLibPath().isEmpty())
        return QString();
    // The library's presence decides the result; the program file itself is not looked for.
    return QFileInfo(GetAppProgramPath()).absolutePath() + QLatin1Char('/') + MirevuExeFileName();
}

QString GetPointBaseFormats()
{
    const QString path = GetPointBaseLibPath();
    if (path.isEmpty())
        return QString();
    QByteArray buffer(1001, '\0');
    {
        // The inner block unloads the library as soon as the text is in our own buffer.
        TPointBaseLibrary library(path);
        const auto getFormats = library.Resolve<TPointBaseLibrary::TGetFormats>("GetFormats");
        if (!getFormats)
            return QString();
        getFormats(buffer.data(), 1000);
    }
    buffer[1000] = '\0'; // whatever the library wrote, the text ends inside the buffer
    QString text = Decode8Bit(buffer.constData());
    // The part before the first bar is the caption, which gets translated; the rest is kept.
    // "Obs|*.txt" becomes "Obsługiwane typy|*.txt" when the message has no other translation.
    if (text.startsWith(QLatin1String("Obs")))
    {
        const int bar = text.indexOf(QLatin1Char('|'));
        if (bar >= 0)
            text = TranslateUserMsg(QStringLiteral("msgSupportedFormats"), QStringLiteral("Obsługiwane typy"))
                   + QLatin1Char('|') + text.mid(bar + 1);
    }
    const auto replaceFirst = [&text](const QString &aWhat, const QString &aBy) {
        const int at = text.indexOf(aWhat);
        if (at >= 0)
            text.replace(at, aWhat.size(), aBy);
    };
    replaceFirst(QStringLiteral("pliki tekstowe"),
                 TranslateUserMsg(QStringLiteral("msgTextFiles"), QStringLiteral("pliki tekstowe")));
    replaceFirst(QStringLiteral("wszystkie pliki"),
                 TranslateUserMsg(QStringLiteral("msgAllFiles"), QStringLiteral("wszystkie pliki")));
    return text;
}

QString LoadPointBase(TRavelPointCallback aCallback, const QString &aFileName)
{
    // Checked before the library, so a wrong file name is reported even where no library is
    // present. An empty result means success.
    if (aFileName.isEmpty() || !QFileInfo(aFileName).isFile())
        return QStringLiteral("Nie znalazłem bazy punktów ") + aFileName;
    const QString path = GetPointBaseLibPath();
    if (path.isEmpty())
        return MirevuNotFound;
    // Must stay alive until load returns, because setup and load point into its code.
    TPointBaseLibrary library(path);
    const auto setup = library.Resolve<TPointBaseLibrary::TImportTxtSetup>("ImportTxtSetup");
    const auto load = library.Resolve<TPointBaseLibrary::TLoadRavelBase>("LoadRavelBase");
    if (!setup || !load)
        return MirevuNotFound;
    // Fixed settings of the program: both flags on, a blank between fields, number X Y height code.
    setup(1, 1, " ", "NXYHK");
    load(aCallback, QFile::encodeName(aFileName).constData());
    return QString();
}

QString LoadPointBase(const TPointBaseCallback &aCallback, const QString &aFileName)
{
    // The lock is not recursive, so aCallback must not start another load through this overload.
    std::lock_guard<std::mutex> guard(gCallbackLock);
    gCallback = &aCallback;
    gCallbackError = nullptr;
    const QString result = LoadPointBase(&RavelPointTrampoline, aFileName);
    // Cleared before a possible rethrow, so that no pointer to the caller's object stays behind.
    gCallback = nullptr;
    // The exchange empties the global while throwing, so the next load starts without an old
    // error. The load's own result text is dropped in this case.
    if (gCallbackError)
        std::rethrow_exception(std::exchange(gCallbackError, nullptr));
    return result;
}

void SetCompanionWarningHandler(TWarningHandler aHandler)
{
    gWarningHandler = std::move(aHandler);
}

// Presence is judged by use: the library must load, export GetFormats and return some text. Each
// call repeats this whole sequence.
bool CheckMirevuInstalled()
{
    if (!GetPointBaseFormats().isEmpty())
        return true;
    const QString text = TranslateUserMsg(
        QStringLiteral("msgMirevuNotInstalled"),
        QStringLiteral("Nie znalazłem programu Mirevu. Program ten jest wymagany do korzystania z baz współrzędnych "
                       "punktów (wystarczy wersja FREE)."));
    if (gWarningHandler)
        gWarningHandler(text, 1001);
    else
        DebugLog(text);
    return false;
}
