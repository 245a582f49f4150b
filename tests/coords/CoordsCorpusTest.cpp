// Replays the seed corpus of the coordinate library's fuzz target: tables load or are refused
// with a located error, point lines give one output line each.
#include "Corrections1965.h"
#include "TransformCommand.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

TEST(CoordsCorpus, EverySeedIsHandled)
{
    const auto seeds = testsupport::ReadCorpus(QStringLiteral("coords/corpus"));
    // Guards against a missing or moved corpus folder, with which the loop would check nothing.
    ASSERT_GE(seeds.size(), 4u);
    for (const auto &seed : seeds) {
        const QString &name = seed.Name;
        SCOPED_TRACE(name.toStdString());
        const QByteArray &data = seed.Data;
        ASSERT_FALSE(data.isEmpty());
        // The first byte only selects the branch and is not part of the text: even goes to the
        // table loader, odd to the point command.
        QString text = QString::fromUtf8(data.mid(1));
        if (data[0] % 2 == 0) {
            TPoly1965Tables tables;
            QString error;
            const bool loaded = tables.LoadFromText(text, QStringLiteral("fuzz"), error);
            // The expected outcome is taken from the seed's name, so a new seed that must be
            // refused needs "truncated" in it.
            EXPECT_EQ(loaded, !name.contains(QStringLiteral("truncated")));
            EXPECT_EQ(error.isEmpty(), loaded);
            if (!loaded) {
                EXPECT_TRUE(error.startsWith(QStringLiteral("fuzz:"))) << error.toStdString();
            }
        } else {
            QString out, err;
            QTextStream in(&text), outStream(&out), errStream(&err);
            RunTransformCommand({QStringLiteral("--from=1992"), QStringLiteral("--to=1965/3")}, in, outStream, errStream);
            // Counting line ends on both sides shows that a line which cannot be transformed still
            // gets its output line, keeping input and output aligned.
            EXPECT_EQ(out.count(QLatin1Char('\n')), text.count(QLatin1Char('\n')));
            EXPECT_TRUE(err.contains(QStringLiteral("Punktów odczytanych")));
        }
    }
}
