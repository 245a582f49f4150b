/*
 * Puts the process under the environment's locale, checks its decimal separator, and handles
 * fixture files and CPU timing for tests. InstallEnvironmentLocale has to run before
 * CheckDecimalCommaLocale, which only inspects what the process has installed. ReadCorpus and
 * WriteFileBytes report failures to the running test, while ReadFileBytes just returns empty
 * bytes.
 */
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <clocale>
#include <ctime>
#include <locale>

namespace testsupport {

void InstallEnvironmentLocale()
{
    std::setlocale(LC_ALL, "");
    try {
        // Throws when the environment names an unknown locale, whereas setlocale just returns
        // null.
        std::locale::global(std::locale(""));
    } catch (const std::exception &) {
        // Leave the global C++ locale as it is; CheckDecimalCommaLocale reports the problem.
    }
}

QString CheckDecimalCommaLocale()
{
    const std::lconv *lc = std::localeconv();
    if (!lc || !lc->decimal_point || QString::fromLatin1(lc->decimal_point) != QStringLiteral(","))
        return QStringLiteral("the C locale's decimal point is not \",\" (is pl_PL.UTF-8 installed and LC_ALL set?)");
    try {
        // The reference outlives the temporary locale because the global locale holds the same
        // facet.
        const auto &np = std::use_facet<std::numpunct<char>>(std::locale());
        if (np.decimal_point() != ',')
            return QStringLiteral("the global C++ locale's decimal point is not \",\"");
    } catch (const std::exception &e) {
        return QString::fromLatin1(e.what());
    }
    return {};
}

QString DataPath(const QString &relative)
{
    return QStringLiteral(CARTHIS_TEST_DATA "/") + relative;
}

std::vector<TCorpusSeed> ReadCorpus(const QString &relativeDir)
{
    const QDir dir(DataPath(relativeDir));
    std::vector<TCorpusSeed> seeds;
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        // EXPECT does not stop the loop, so an unreadable file still yields a seed, with empty
        // Data.
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        seeds.push_back({name, file.fileName(), file.readAll()});
    }
    return seeds;
}

QByteArray ReadFileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteFileBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A short write counts as a failure too.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
}

qint64 ThreadCpuMicroseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    // For example, 2 s and 3456789 ns give 2003456; the division drops the rest.
    return qint64(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

} // namespace testsupport
