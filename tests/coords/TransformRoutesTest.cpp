// The command "transform" on every route of the catalogue gives, text for text, what it gave
// before its line handling and start-up were made faster (tests/data/coords/transform_routes.txt,
// written by make_transform_routes.py beside it): points with and without heights, decimal
// commas and tabs, a point far outside its system and a broken line.
#include "TransformCommand.h"

#include "CatalogueTestSupport.h"
#include "ManagerTestSupport.h"
#include "TestSupport.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <vector>

namespace {

struct TStoredRoute
{
    QString From, To;
    QStringList Inputs, Outputs;
};

std::vector<TStoredRoute> StoredTransformRoutes()
{
    std::vector<TStoredRoute> routes;
    QFile file(testsupport::DataPath(QStringLiteral("coords/transform_routes.txt")));
    if (!file.open(QIODevice::ReadOnly))
        return routes;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("ROUTE|"))) {
            const QStringList f = line.split(QLatin1Char('|'));
            routes.push_back({f.value(1), f.value(2), {}, {}});
            continue;
        }
        const qsizetype cut = line.indexOf(QLatin1String("\t\t"));
        if (routes.empty() || cut < 0)
            continue;
        routes.back().Inputs << line.left(cut);
        routes.back().Outputs << line.mid(cut + 2);
    }
    return routes;
}

} // namespace

TEST(TransformCommand, EveryRouteGivesTheStoredText)
{
    cataloguetest::TScratchCatalogue catalogue;
    const std::vector<TStoredRoute> routes = StoredTransformRoutes();
    ASSERT_GE(routes.size(), 7u);
    for (const TStoredRoute &route : routes) {
        SCOPED_TRACE((route.From + QStringLiteral(" -> ") + route.To).toStdString());
        ASSERT_GT(route.Inputs.size(), 100);
        QString input = route.Inputs.join(QLatin1Char('\n')) + QLatin1Char('\n');
        QString out, err;
        QTextStream in(&input), outStream(&out), errStream(&err);
        RunTransformCommand({QStringLiteral("--from"), route.From, QStringLiteral("--to"), route.To}, in, outStream,
                            errStream);
        const QStringList got = out.split(QLatin1Char('\n'));
        ASSERT_EQ(got.size(), route.Outputs.size() + 1) << err.toStdString();
        int differences = 0;
        for (qsizetype i = 0; i < route.Outputs.size(); ++i)
            if (got.at(i) != route.Outputs.at(i) && ++differences <= 5)
                ADD_FAILURE() << "line " << i + 1 << ": " << route.Inputs.at(i).toStdString() << " gives "
                              << got.at(i).toStdString() << ", stored " << route.Outputs.at(i).toStdString();
        EXPECT_EQ(differences, 0);
    }
}

// A number beyond the range of a double is a line that cannot be read, not the end of the
// command; the lines after it are still transformed.
TEST(TransformCommand, NumberBeyondDoubleIsAnUnreadableLine)
{
    QString input = QStringLiteral("1e999 500000\n500000 500000\n"), out, err;
    QTextStream in(&input), outStream(&out), errStream(&err);
    const int code = RunTransformCommand({QStringLiteral("--from"), QStringLiteral("1992"), QStringLiteral("--to"),
                                          QStringLiteral("2000/7")},
                                         in, outStream, errStream);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(out, QStringLiteral("* *\n7363784.3150 5805499.0028\n"));
    EXPECT_TRUE(err.contains(QStringLiteral("Wiersz 1:"))) << err.toStdString();
}

// From a file: Windows line ends, a byte-order mark, a last line without its end, comments with
// Polish letters and more points than one batch, written the same as from a text in memory.
TEST(TransformCommand, FileInputGivesWhatTextInputGives)
{
    QString text = QStringLiteral("# punkty – Łódź\r\n");
    for (int i = 0; i < 40000; ++i)
        text += QStringLiteral("%1.%2 %3.5\r\n").arg(3400000 + i * 7).arg(i % 1000, 3, 10, QLatin1Char('0')).arg(5900000 + i * 3);
    text += QStringLiteral("3500000 6000000 12.5");
    const QStringList args = {QStringLiteral("--from"), QStringLiteral("1965/3"), QStringLiteral("--to"), QStringLiteral("1942/18")};
    QString memoryInput = text, memoryOut, memoryErr;
    {
        QTextStream in(&memoryInput), out(&memoryOut), err(&memoryErr);
        RunTransformCommand(args, in, out, err);
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString inPath = dir.filePath(QStringLiteral("in.txt")), outPath = dir.filePath(QStringLiteral("out.txt"));
    {
        QFile f(inPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("\xEF\xBB\xBF");
        f.write(text.toUtf8());
    }
    QString none, fileOut, fileErr;
    QTextStream in(&none), out(&fileOut), err(&fileErr);
    RunTransformCommand(QStringList(args) << inPath << outPath, in, out, err);
    QFile result(outPath);
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(result.readAll());
    EXPECT_EQ(written.count(QLatin1Char('\n')), 40002);
    EXPECT_TRUE(written == memoryOut) << "file and text in memory differ";
    EXPECT_EQ(fileErr, memoryErr);
}
