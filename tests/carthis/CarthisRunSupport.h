// Batch commands run inside a test, with what they wrote kept for the test to read.
#pragma once

#include "CarthisCommandLine.h"
#include "CarthisJobs.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

/// \brief The exit status and the text a command wrote to its two streams.
struct TCarthisRun {
    int Status = -1;
    QString Out;
    QString Err;
};

/// \brief Runs a whole command line ("convert", IN, OUT, options ...).
inline TCarthisRun RunCarthisInProcess(const QStringList &aArgs)
{
    TCarthisRun run;
    QTextStream out(&run.Out), err(&run.Err);
    run.Status = RunCarthisCommandLine(aArgs, out, err);
    out.flush();
    err.flush();
    return run;
}

/// \brief Runs the convert job directly, past the command line's checks of its options.
inline TCarthisRun RunConvertJob(const QString &aIn, const QString &aOut, const QString &aFrom = QString(),
                                 const QString &aTo = QString())
{
    TCarthisRun run;
    QTextStream out(&run.Out), err(&run.Err);
    run.Status = RunConvert(aIn, aOut, out, err, nullptr, aFrom, aTo);
    out.flush();
    err.flush();
    return run;
}

/// \brief The batch commands speaking English for the scope's length, as under an English
/// environment (LANG=C.UTF-8); Polish again afterwards. Loaded: the English texts were found.
class TCarthisEnglishScope
{
public:
    TCarthisEnglishScope() { Loaded = SetCarthisLanguage(TCarthisLanguage::English); }
    ~TCarthisEnglishScope() { SetCarthisLanguage(TCarthisLanguage::Polish); }
    TCarthisEnglishScope(const TCarthisEnglishScope &) = delete;
    TCarthisEnglishScope &operator=(const TCarthisEnglishScope &) = delete;
    bool Loaded = false;
};
