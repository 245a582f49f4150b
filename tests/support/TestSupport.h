// Shared helpers of the test programs.
#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace testsupport {

/// Checks that the process runs under a locale whose decimal separator is ",";
/// returns an explanation when it does not, an empty text when all is well.
QString CheckDecimalCommaLocale();

/// Installs the environment's locale as the C and C++ global locale.
void InstallEnvironmentLocale();

/// Full path of a fixture file under tests/data.
QString DataPath(const QString &relative);

/// One seed file of a fuzz target's corpus.
struct TCorpusSeed {
    QString Name; ///< file name
    QString Path; ///< full path
    QByteArray Data;
};

/// The seed files of a corpus folder under tests/data, by name; a file that cannot be read
/// fails the running test.
std::vector<TCorpusSeed> ReadCorpus(const QString &relativeDir);

/// The whole content of a file; empty when it cannot be read.
QByteArray ReadFileBytes(const QString &path);

/// Writes a file whole, making its folder first; a failure fails the running test.
void WriteFileBytes(const QString &path, const QByteArray &bytes);

/// CPU time the calling thread has used, in microseconds: bounds on the cost of work measured
/// with it hold on a loaded machine, where the wall clock also counts other programs' turns.
qint64 ThreadCpuMicroseconds();

} // namespace testsupport
