// The program's per-user settings file: where it is, and reading and writing single values.
// A settings file beside the program (a portable installation) wins; otherwise it lives in the
// local application-data folder under "Velmora", migrated once from the older "Arvex" folders.
#pragma once

#include "IniFiles.h"

#include <QString>

/// \brief Failure while locating the settings file (a legacy file that cannot be copied).
class EAppIniFileError : public Exception
{
public:
    using Exception::Exception;
};

/// \brief Sets the program's full path that names the settings file. Called once at start-up;
/// an empty path takes QCoreApplication::applicationFilePath(). Tests set a path of their own.
void InitAppIniFile(const QString &aProgramPath = QString());
/// \brief Closes the shared settings object and forgets the program path (program end).
void DoneAppIniFile();
/// \brief The program's full path (taken from the application when not set).
QString GetAppProgramPath();

/// \brief "/Velmora/" followed by the program file name without its extension ("/Velmora/Carthis").
QString GetAppSubFolder();
/// \brief The common application-data folder followed by GetAppSubFolder().
QString GetAppCommonDataFolder();
/// \brief The settings file: the program's path with ".ini" when that file exists; else
/// "<local application data>/Velmora/<program>.ini" (the folder is created, a legacy file from
/// "Arvex/Velmora/" or "Arvex/" copied in when the file is missing); else the first candidate.
/// Raises EAppIniFileError when a legacy file cannot be copied.
QString GetAppIniFileName();

/// \brief Opens the shared settings object when none is open; true when this call opened it.
bool OpenAppIniFile();
/// \brief Frees the shared settings object (nothing when none is open).
void CloseAppIniFile();
/// \brief The shared settings object while open, else null.
TIniFile *AppIniFileObject();

// Each call below opens the settings file around itself unless the caller holds it open.
// An empty section means "Other".
QString AppIniReadString(const QString &Section, const QString &Key, const QString &Default);
void AppIniWriteString(const QString &Section, const QString &Key, const QString &Value);
bool AppIniReadBool(const QString &Section, const QString &Key, bool Default);
void AppIniWriteBool(const QString &Section, const QString &Key, bool Value);
int AppIniReadInteger(const QString &Section, const QString &Key, int Default);
void AppIniWriteInteger(const QString &Section, const QString &Key, int Value);
/// \brief Reads "2,75" and "2.75" alike (the first "," is read as "."); Default when the value
/// is missing or is not a number.
double AppIniReadFloat(const QString &Section, const QString &Key, double Default);
/// \brief Writes the number in the user's format (system locale's decimal separator).
void AppIniWriteFloat(const QString &Section, const QString &Key, double Value);
