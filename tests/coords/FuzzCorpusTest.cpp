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
    const auto seeds = testsupport::ReadCorpus(QStringLiteral("coords/catalogue-corpus"));
    // An empty or misplaced corpus folder would let the loop below pass without testing anything,
    // so a minimum count is demanded first.
    ASSERT_GE(seeds.size(), 3u);
    int entries = 0, refused = 0;
    for (const auto &seed : seeds) {
        for (QString line : QString::fromUtf8(seed.Data).split('\n', Qt::SkipEmptyParts)) {
            line.remove('\r');
            // Each line is tried under both catalogue versions and counts once for each, so a line
            // valid in version 1 but not in version 2 raises both counters.
            for (int version : {1, 2}) {
                TProjectionData entry;
                QString problem;
                if (TProjectionsReaderWriter::ParseLine(line, version, entry, problem)) {
                    ++entries;
                    TProjectionData again;
                    // An accepted entry must survive being formatted and parsed again in the same
                    // version; of its fields, the name is compared.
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
    // Both outcomes must occur, otherwise one branch of the loop went unchecked.
    EXPECT_GT(entries, 0);
    EXPECT_GT(refused, 0);
}

TEST(GridFuzzCorpus, EveryGridIsReadOrRefusedWithTheReadersError)
{
    const auto seeds = testsupport::ReadCorpus(QStringLiteral("coords/grid-corpus"));
    ASSERT_GE(seeds.size(), 4u);
    QTemporaryDir scratch;
    for (const auto &seed : seeds) {
        const QString &name = seed.Name;
        SCOPED_TRACE(name.toStdString());
        const QString dx = scratch.filePath("case_dx.grd"), dy = scratch.filePath("case_dy.grd");
        // QFile::copy does not overwrite, so the previous seed's pair has to go first.
        QFile::remove(dx);
        QFile::remove(dy);
        ASSERT_TRUE(QFile::copy(seed.Path, dx));
        ASSERT_TRUE(QFile::copy(seed.Path, dy));
        bool read = false;
        try {
            TGridShift grid(dx);
            // Stays false both when the constructor throws and when it yields another grid type;
            // small.grd is the one seed expected to set it.
            read = grid.GridType() == 1;
        } catch (const EGridShiftError &e) {
            EXPECT_TRUE(e.Message().contains("case_dx.grd")) << qPrintable(e.Message());
        }
        EXPECT_EQ(read, name == QStringLiteral("small.grd"));
    }
}
