// The exit statuses of every batch command of the programs, one table for all of them (the
// values of BSD's sysexits.h, and 1 for a job that finished but could not place everything).
#pragma once

#include <QString>

/// \brief Exit statuses of the batch commands.
enum TCarthisExitStatus : int {
    cxOk = 0,
    cxPartial = 1,      ///< done, but some points or entities could not be transformed (the output is written)
    cxUsage = 64,       ///< EX_USAGE: unknown command, option or coordinate system, wrong number of arguments
    cxDataError = 65,   ///< EX_DATAERR: the input is not a readable file of its format
    cxNoInput = 66,     ///< EX_NOINPUT: the input does not exist or cannot be read
    cxUnavailable = 69, ///< EX_UNAVAILABLE: the program's windows cannot start (no display)
    cxCantCreate = 73,  ///< EX_CANTCREAT: the output cannot be written
};

/// \brief The table above as the help texts show it, in the user's language, ending in a line end.
QString ExitStatusHelp();
