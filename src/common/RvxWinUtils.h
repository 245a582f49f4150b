// Desktop helpers that several parts of the programs share (paths, running a program and waiting
// for it, the file manager, top-level windows and their processes, file times, enabling menu
// items and controls), and the lookup of the maker's companion programs: the CAD-link client
// programs registered by ini files in the shared application-data folders, and the point-base
// viewer Mirevu with its library ravelin, through which point-base files are read.
#pragma once

#include "TopLevelWindows.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// ---------------------------------------------------------------------------------------------
// Desktop helpers

/// \brief The path in its shortest usable form. Linux has no short (8.3) names, so an existing
/// path is returned as its absolute path; empty when nothing of that name exists.
QString GetShortPath(const QString &aPath);

/// \brief True when the process runs as a 32-bit process on a 64-bit system; aMessage says
/// "Process is running on Wow64" or "Process is NOT running on Wow64".
bool IsWow64(QString &aMessage);

/// \brief Runs the program with the arguments as given, in aWorkFolder (the current folder when
/// empty), and waits until it has ended or the application is closing down (checked every 200 ms).
/// No command interpreter is involved, so names holding blanks, quotes, ";" or "$(...)" reach the
/// program verbatim. aShowCommand has no effect on Linux. Returns the shell-execution code:
/// above 32 when the program ran, SHELL_ERROR_FILE_NOT_FOUND (2) when it does not exist and
/// SHELL_ERROR_NO_ASSOCIATION (31) when it cannot be started; no waiting then.
int RunBatchAndWait(const QString &aProgram, const QStringList &aArguments, const QString &aWorkFolder,
                    int aShowCommand);
/// \brief As above with a parameter line, split into arguments as a command line is (blanks
/// separate, double quotes group, three quotes stand for one); nothing in it is interpreted.
int RunBatchAndWait(const QString &aProgram, const QString &aParameters, const QString &aWorkFolder,
                    int aShowCommand);

/// \brief Opens an existing folder in the desktop's file manager; true when that was started.
bool OpenFolderInExplorer(const QString &aFolder);
/// \brief Shows an existing file selected in the desktop's file manager (the freedesktop
/// FileManager1 service); where no file manager offers that, opens the file's folder.
/// True when either was started.
bool SelectFileInExplorer(const QString &aFile);

/// \brief The first visible top-level window whose title (its first 255 characters) contains the
/// text (mode 0) or begins with it (mode 1), case-sensitive; 0 when none. Only this program's
/// own windows can be seen on Linux: other programs' windows are never found.
TWindowHandle FindWindowByTitle(const QString &aText, int aMode);
/// \brief The executable's file name of the process that owns the window; empty when none.
QString GetWindowExeName(TWindowHandle aWindow);
/// \brief Moves the window into or out of the stay-on-top band without moving, sizing or
/// activating it (windows of this program only).
void SetWindowTopMost(TWindowHandle aWindow, bool aTopMost);

/// \brief The file's creation, last access and last write times, each shown in the time zone's
/// standard time (no daylight saving, as the programs have always compared them). A creation time
/// the file system does not keep is given as the earliest time it does keep. False when the file
/// cannot be opened for reading.
bool GetFileTimes(const QString &aFileName, QDateTime &aCreated, QDateTime &aAccessed, QDateTime &aWritten);

/// \brief Sets "enabled" of each object that has such a property (menu actions, widgets);
/// other and empty entries are passed over.
void EnableMenuItems(const QList<QObject *> &aItems, bool aEnabled);
/// \brief The same for the forms' lists of controls and menu items (errors are passed over).
inline void SetControlsEnabled(const QList<QObject *> &aControls, bool aEnabled)
{
    EnableMenuItems(aControls, aEnabled);
}

// ---------------------------------------------------------------------------------------------
// Companion programs

/// \brief Where the maker's installed programs are recorded (the registry key
/// "SoftWare\Velmora\CurrentVersion\<program>" of the current user, value "path").
class IInstalledProgramsStore
{
public:
    virtual ~IInstalledProgramsStore() = default;
    /// \brief The folder a program (its name without extension) is installed in; empty when not recorded.
    virtual QString InstallFolder(const QString &aProgramName) const = 0;
};
/// \brief Replaces the store (empty: back to the default, which reads the value "path" of the
/// current user's registry key "SoftWare\Velmora\CurrentVersion\<program>").
void SetInstalledProgramsStore(std::shared_ptr<IInstalledProgramsStore> aStore);

/// \brief The common application-data folder followed by "/Velmora/Corvane/Apps/".
QString GetLinkAppsFolder();
/// \brief Full paths of the "*.ini" files in "/Arvex/Corvane/Apps/" and then in
/// "/Velmora/Corvane/Apps/" of the common application-data folder (absent folders skipped).
QStringList ListLinkAppIniFiles();
/// \brief The [App] path of the registration whose [App] shortname (default: the ini file's name)
/// equals the short name ignoring case and whose program exists; of several, the ini file written
/// last wins (the first found of equal times). Empty when none.
QString FindLinkAppPath(const QString &aShortName);
/// \brief Full path of an installed program of the maker: the recorded install folder when the
/// file is there, else the newest file of that name in "<program files>/Velmora/<any>/". Empty
/// when not found.
QString FindInstalledProgram(const QString &aExeFileName);

/// \brief File names of the point-base viewer and its library on this platform.
QString PointBaseLibFileName(); ///< "libravelin.so"
QString MirevuExeFileName();    ///< "Mirevu"

/// \brief The point-base library, taken only from the program's own library folders: the
/// program's folder, then its "../lib" folder. A file there that resolves to somewhere else (a
/// link pointing out) is refused, and so is a library beside an installed viewer elsewhere: the
/// program never loads code from a folder it was not installed with. Empty when not found.
QString GetPointBaseLibPath();
/// \brief The viewer program beside the program ("<program folder>/Mirevu"); empty when the
/// point-base library is not found.
QString GetMirevuExePath();

/// \brief The per-point call of the library (C calling convention): number and code as
/// zero-terminated 8-bit texts, X, Y and height.
extern "C" {
typedef void (*TRavelPointCallback)(const char *aNumber, const char *aCode, double aX, double aY, double aH);
}
using TPointBaseCallback =
    std::function<void(const QString &aNumber, const QString &aCode, double aX, double aY, double aH)>;

/// \brief The file-dialog filter of the formats the library reads, its captions translated
/// ("msgSupportedFormats", "msgTextFiles", "msgAllFiles"); empty without the library.
QString GetPointBaseFormats();
/// \brief Reads a point-base file through the library, one callback per point. Empty text on
/// success, else the error: "Nie znalazłem bazy punktów <file>" for a missing file (the library
/// is then not loaded), "Nie znalazłem programu Mirevu. ..." without a usable library.
QString LoadPointBase(TRavelPointCallback aCallback, const QString &aFileName);
/// \brief As above; number and code arrive decoded (UTF-8, else Windows-1250). An exception of
/// the callback skips the remaining points and is raised again once the library has returned.
QString LoadPointBase(const TPointBaseCallback &aCallback, const QString &aFileName);

/// \brief Shows a warning with OK and Help buttons (help context); the user interface installs
/// one. Without it the warning goes to the debug log.
using TWarningHandler = std::function<void(const QString &aText, int aHelpContext)>;
void SetCompanionWarningHandler(TWarningHandler aHandler);
/// \brief False, after the warning "msgMirevuNotInstalled" (help context 1001), when the
/// point-base library cannot be found or gives no formats; else true.
bool CheckMirevuInstalled();
