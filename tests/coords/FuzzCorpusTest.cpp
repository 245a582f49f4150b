// Replays the seed corpora of the catalogue and grid fuzz targets: every catalogue line is read
// or refused with a reason, every grid is read or refused with the grid reader's error.
#include "ProjectionsReaderWriter.h"
#include "RvxGridShift.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(CatalogueFuzzCorpus, EveryLineIsAnEntryOrRefusedWithAReason)
{
    const QDir dir(testsupport::DataPath(QStringLiteral("coords/catalogue-corpus")));
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    ASSERT_GE(files.size(), 3);
    int entries = 0, refused = 0;
    for (const QString &name : files) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        for (QString line : QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)) {
            line.remove('\r');
            for (int version : {1, 2}) {
                TProjectionData entry;
                QString problem;
                if (TProjectionsReaderWriter::ParseLine(line, version, entry, problem)) {
                    ++entries;
                    TProjectionData again;
                    EXPECT_TRUE(TProjectionsReaderWriter::ParseLine(TProjectionsReaderWriter::FormatLine(entry, version),
                                                                    version, again, problem))
                        << qPrintable(line);
                    EXPECT_EQ(again.Name, entry.Name) << qPrintable(line);
                } else {
                    ++refused;
                    EXPECT_FALSE(problem.isEmpty()) << qPrintable(line);
                }
            }
        }
    }
    EXPECT_GT(entries, 0);
    EXPECT_GT(refused, 0);
}

TEST(GridFuzzCorpus, EveryGridIsReadOrRefusedWithTheReadersError)
{
    const QDir dir(testsupport::DataPath(QStringLiteral("coords/grid-corpus")));
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    ASSERT_GE(files.size(), 4);
    QTemporaryDir scratch;
    for (const QString &name : files) {
        SCOPED_TRACE(name.toStdString());
        const QString dx = scratch.filePath("case_dx.grd"), dy = scratch.filePath("case_dy.grd");
        QFile::remove(dx);
        QFile::remove(dy);
        ASSERT_TRUE(QFile::copy(dir.filePath(name), dx));
        ASSERT_TRUE(QFile::copy(dir.filePath(name), dy));
        bool read = false;
        try {
            TGridShift grid(dx);
            read = grid.GridType() == 1;
        } catch (const EGridShiftError &e) {
            EXPECT_TRUE(e.Message().contains("case_dx.grd")) << qPrintable(e.Message());
        }
        EXPECT_EQ(read, name == QStringLiteral("small.grd"));
    }
}
