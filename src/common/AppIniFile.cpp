/*
 * Finds the program's settings file and offers typed reads and writes on it through one shared
 * TIniFile. The program path gives the file its name and the first place to look. Each read or
 * write opens the file if it is closed and leaves it open if it was open already, so a caller with
 * many keys can open it first and close it afterwards. A program path set by hand must come before
 * the opening, because an open object keeps the file it was made with.
 */
#include "AppIniFile.h"

#include "XdgFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

namespace {

const QString DefaultSection = QStringLiteral("Other");
const QString MakerFolder = QStringLiteral("Velmora");
const QString LegacyMakerFolder = QStringLiteral("Arvex");

QString &ProgramPath()
{
    static QString path;
    return path;
}

std::unique_ptr<TIniFile> &SharedIni()
{
    static std::unique_ptr<TIniFile> ini;
    return ini;
}

QString ProgramName()
{
    return QFileInfo(GetAppProgramPath()).completeBaseName();
}

QString SectionOrDefault(const QString &aSection)
{
    // Reads and writes map an empty section alike, so a key written without a section is found
    // again.
    return aSection.isEmpty() ? DefaultSection : aSection;
}

// Opens the shared object for one operation unless the caller holds it open already.
class TIniUse
{
public:
    // Only the call that creates the object gets true, so a nested use never closes its caller's
    // file. If opening throws, the destructor does not run.
    TIniUse() : FOpened(OpenAppIniFile()) {}
    ~TIniUse()
    {
        if (FOpened)
            CloseAppIniFile();
    }
    // A copy would close the file while the first holder still needs it.
    TIniUse(const TIniUse &) = delete;
    TIniUse &operator=(const TIniUse &) = delete;
    TIniFile &Ini() const { return *AppIniFileObject(); }

private:
    bool FOpened;
};

} // namespace

void InitAppIniFile(const QString &aProgramPath)
{
    ProgramPath() = aProgramPath;
}

void DoneAppIniFile()
{
    CloseAppIniFile();
    ProgramPath().clear();
}

QString GetAppProgramPath()
{
    // The path found is kept. Before the application object exists it stays empty, and the next
    // call tries again.
    if (ProgramPath().isEmpty() && QCoreApplication::instance())
        ProgramPath() = QCoreApplication::applicationFilePath();
    return ProgramPath();
}

QString GetAppSubFolder()
{
    // Begins with a slash and ends without one, so it can be appended directly to a folder.
    return QLatin1Char('/') + MakerFolder + QLatin1Char('/') + ProgramName();
}

QString GetAppCommonDataFolder()
{
    return GetSpecialFolder(CSIDL_COMMON_APPDATA) + GetAppSubFolder();
}

QString GetAppIniFileName()
{
    const QFileInfo program(GetAppProgramPath());
    // Only the last suffix is dropped: tool.x64.exe gives tool.x64.ini.
    const QString iniName = program.completeBaseName() + QStringLiteral(".ini");
    const QString besideProgram = program.absolutePath() + QLatin1Char('/') + iniName;
    // A file beside the program wins, and then no folder is made and nothing is copied.
    if (QFileInfo::exists(besideProgram))
        return besideProgram;

    QString local = GetSpecialFolder(CSIDL_LOCAL_APPDATA);
    if (!local.isEmpty()) {
        const QString folder = local + QLatin1Char('/') + MakerFolder;
        QDir().mkpath(folder);
        // This test also catches a failed mkpath; the name beside the program is then used
        // instead.
        if (!QFileInfo(folder).isDir())
            local.clear();
    }
    if (local.isEmpty())
        return besideProgram; // created by the first write

    const QString fileName = local + QLatin1Char('/') + MakerFolder + QLatin1Char('/') + iniName;
    // Old settings are taken over only while the new file is missing. The first old file found is
    // copied, the nested folder being tried first, and the original stays in place.
    if (!QFileInfo::exists(fileName)) {
        const QStringList legacy = {
            local + QLatin1Char('/') + LegacyMakerFolder + QLatin1Char('/') + MakerFolder + QLatin1Char('/') + iniName,
            local + QLatin1Char('/') + LegacyMakerFolder + QLatin1Char('/') + iniName,
        };
        for (const QString &old : legacy) {
            if (!QFileInfo::exists(old))
                continue;
            QFile source(old);
            if (!source.copy(fileName))
                throw EAppIniFileError(QStringLiteral("Cannot copy \"%1\" to \"%2\": %3")
                                           .arg(old, fileName, source.errorString()));
            break;
        }
    }
    return fileName;
}

bool OpenAppIniFile()
{
    if (SharedIni())
        return false;
    // If finding the name throws, the shared pointer stays empty and a later call can try again.
    SharedIni() = std::make_unique<TIniFile>(GetAppIniFileName());
    return true;
}

void CloseAppIniFile()
{
    // Users are not counted: this closes the object for all of them, and pointers from
    // AppIniFileObject become invalid. With nothing open it has no effect.
    SharedIni().reset();
}

TIniFile *AppIniFileObject()
{
    // Null while the file is closed; the shared pointer keeps ownership.
    return SharedIni().get();
}

QString AppIniReadString(const QString &Section, const QString &Key, const QString &Default)
{
    TIniUse use;
    return use.Ini().ReadString(SectionOrDefault(Section), Key, Default);
}

void AppIniWriteString(const QString &Section, const QString &Key, const QString &Value)
{
    TIniUse use;
    use.Ini().WriteString(SectionOrDefault(Section), Key, Value);
}

bool AppIniReadBool(const QString &Section, const QString &Key, bool Default)
{
    TIniUse use;
    return use.Ini().ReadBool(SectionOrDefault(Section), Key, Default);
}

void AppIniWriteBool(const QString &Section, const QString &Key, bool Value)
{
    TIniUse use;
    use.Ini().WriteBool(SectionOrDefault(Section), Key, Value);
}

int AppIniReadInteger(const QString &Section, const QString &Key, int Default)
{
    TIniUse use;
    return use.Ini().ReadInteger(SectionOrDefault(Section), Key, Default);
}

void AppIniWriteInteger(const QString &Section, const QString &Key, int Value)
{
    TIniUse use;
    use.Ini().WriteInteger(SectionOrDefault(Section), Key, Value);
}

double AppIniReadFloat(const QString &Section, const QString &Key, double Default)
{
    TIniUse use;
    return use.Ini().ReadFloat(SectionOrDefault(Section), Key, Default);
}

void AppIniWriteFloat(const QString &Section, const QString &Key, double Value)
{
    // With no file held open, every such call works out the file name and builds the object
    // afresh.
    TIniUse use;
    use.Ini().WriteFloat(SectionOrDefault(Section), Key, Value);
}
