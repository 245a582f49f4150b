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
    const QDir dir(testsupport::DataPath(QStringLiteral("coords/corpus")));
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    ASSERT_GE(files.size(), 4);
    for (const QString &name : files) {
        SCOPED_TRACE(name.toStdString());
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray data = file.readAll();
        ASSERT_FALSE(data.isEmpty());
        QString text = QString::fromUtf8(data.mid(1));
        if (data[0] % 2 == 0) {
            TPoly1965Tables tables;
            QString error;
            const bool loaded = tables.LoadFromText(text, QStringLiteral("fuzz"), error);
            EXPECT_EQ(loaded, !name.contains(QStringLiteral("truncated")));
            EXPECT_EQ(error.isEmpty(), loaded);
            if (!loaded) {
                EXPECT_TRUE(error.startsWith(QStringLiteral("fuzz:"))) << error.toStdString();
            }
        } else {
            QString out, err;
            QTextStream in(&text), outStream(&out), errStream(&err);
            RunTransformCommand({QStringLiteral("--from=1992"), QStringLiteral("--to=1965/3")}, in, outStream, errStream);
            EXPECT_EQ(out.count(QLatin1Char('\n')), text.count(QLatin1Char('\n')));
            EXPECT_TRUE(err.contains(QStringLiteral("Punktów odczytanych")));
        }
    }
}
