// Starting a file "through the shell": a program is started with its parameters, any other file
// or a URL is opened with the desktop's default application (xdg-open). No command interpreter is
// ever involved: parameters are split into an argument list and handed to the program as they are,
// so that names and texts inside them cannot turn into commands.
#pragma once

#include <QString>
#include <QStringList>

/// \brief Result codes in the manner of the Windows shell: above 32 is success.
enum : int
{
    SHELL_ERROR_FILE_NOT_FOUND = 2,
    SHELL_ERROR_NO_ASSOCIATION = 31,
    SHELL_SUCCESS = 42
};

/// \brief Starts aFile detached, in aWorkFolder (or the current folder when empty). An executable
/// file gets aParameters split like a command line (blanks separate, double quotes group) as its
/// arguments; a URL or another file is opened with xdg-open. aShowCommand is accepted for the
/// callers' sake and has no effect here. Returns SHELL_SUCCESS, SHELL_ERROR_FILE_NOT_FOUND or
/// SHELL_ERROR_NO_ASSOCIATION.
int PlatformShellExecute(const QString &aFile, const QString &aParameters, const QString &aWorkFolder,
                         int aShowCommand);

/// \brief Starts the program detached in aWorkFolder with exactly these arguments (no splitting,
/// no command interpreter). The program must be an existing, executable regular file; false when
/// it is not or when it could not be started. aProcessId, when given, receives the started
/// process's id.
bool PlatformStartProgram(const QString &aProgram, const QStringList &aArguments, const QString &aWorkFolder,
                          qint64 *aProcessId = nullptr);
