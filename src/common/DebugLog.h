// The optional debug log beside the settings file ("Carthis.log" beside "Carthis.ini"),
// switched on by the key log=1 in the section [DEBUG] of the settings file.
#pragma once

#include <QString>

/// \brief Reads the switch and fixes the log file for the run; when logging is on, creates
/// the file with the line "<application title>  logfile" if it is missing, then logs a separator
/// and "Running App <program path>". Called at start-up after InitAppIniFile; never raises.
/// An empty title takes the application's name (else the program file name).
void InitDebugLog(const QString &aAppTitle = QString());
/// \brief Switches the log off and forgets the file name (program end).
void DoneDebugLog();
/// \brief Whether logging is on for this run.
bool DebugLogEnabled();
/// \brief The log file of this run (empty before InitDebugLog).
QString DebugLogFileName();

/// \brief When logging is on, appends "<date and time in the user's format> <aText>" as one line;
/// any error is swallowed.
void DebugLog(const QString &aText);
