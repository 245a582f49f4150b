// The 1965 correction tables: the shipped data file, the loader's errors, evaluation of complete
// sets, and the kor65 kinds.
#include "Corrections1965.h"

#include <QFile>
#include <QMap>
#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A complete set in the file format: every coefficient zero except those given.
QString CompleteSet(int aZone, int aDirection, int aDegree, const QString &aNorm, const QMap<QString, QString> &aKnown,
                    const QString &aStatus = QStringLiteral("complete"))
{
    // Writes the header, the normalisation lines and two triangular tables. Row i has aDegree - i
    // + 1 values, so i + j never exceeds the degree: degree 2 gives rows of 3, 2 and 1 for A and
    // again for B. Keys in aKnown look like "A1,0"; those not found become 0.
    QString text = QStringLiteral("set zone %1 direction %2 degree %3 status %4\n%5\n").arg(aZone).arg(aDirection).arg(aDegree).arg(aStatus, aNorm);
    for (const QChar table : {QLatin1Char('A'), QLatin1Char('B')}) {
        for (int i = 0; i <= aDegree; ++i) {
            QStringList values;
            for (int j = 0; j <= aDegree - i; ++j)
                values << aKnown.value(QStringLiteral("%1%2,%3").arg(table).arg(i).arg(j), QStringLiteral("0"));
            text += QStringLiteral("%1 %2: %3\n").arg(table).arg(i).arg(values.join(QLatin1Char(' ')));
        }
    }
    return text + QStringLiteral("end\n");
}

const QString Zone1Norm = QStringLiteral("scale 3.16701285208058e-06\ncentre 5517488.50603 4598889.1111\n"
                                         "output 5517488.53158 4598889.14168");

} // namespace

// The shipped file loads, holds every set with the values given for them, and marks all of them
// incomplete, so that none is ever evaluated.
TEST(Corrections1965, ShippedTablesAreIncomplete)
{
    const QString file = Poly1965DataFile();
    ASSERT_FALSE(file.isEmpty());
    TPoly1965Tables tables;
    QString error;
    ASSERT_TRUE(tables.LoadFromFile(file, error)) << error.toStdString();
    for (int zone = 1; zone <= 5; ++zone)
        for (bool direction : {false, true}) {
            const TPoly1965Set *set = tables.Find(zone, direction);
            ASSERT_NE(set, nullptr);
            // Zone 5 has a lower degree than the others, so code walking the coefficients must
            // take the bound from the set.
            EXPECT_EQ(set->Degree, zone == 5 ? 12 : 16);
            EXPECT_FALSE(set->Complete);
            EXPECT_EQ(tables.Status(zone, direction), TPoly1965Status::Incomplete);
        }
    const TPoly1965Set *z1 = tables.Find(1, false);
    EXPECT_EQ(z1->A[0][0], 0.0193539931273024L);
    EXPECT_EQ(z1->B[0][16], -4266.07358481396L);
    EXPECT_EQ(tables.Find(5, false)->B[0][12], 1582.9555474654L);

    long double n, e;
    EXPECT_FALSE(Evaluate1965Polynomial(5517488.5, 4598889.1, 1, false, n, e));
    // A refused evaluation still fills the outputs, with the input unchanged. A caller that
    // ignores the return value would take that for a corrected point. The casts keep the rounding
    // of the double argument, since 4598889.1 has no exact binary form.
    EXPECT_EQ(n, static_cast<long double>(5517488.5));
    EXPECT_EQ(e, static_cast<long double>(4598889.1));
    double N = 5517488.5, E = 4598889.1;
    // Kind 1 reports failure too and leaves the coordinates as they were.
    EXPECT_FALSE(ApplyKor65Correction(N, E, 1, false));
    EXPECT_EQ(N, 5517488.5);
}

// At the input centre a complete set gives (N0' + A[0][0], E0' + B[0][0]).
TEST(Corrections1965, CompleteSetAtItsCentre)
{
    const QString text = QStringLiteral("format carthis-poly1965 1\n")
                         + CompleteSet(1, 0, 16, Zone1Norm,
                                       {{QStringLiteral("A0,0"), QStringLiteral("0.0193539931273024")},
                                        {QStringLiteral("B0,0"), QStringLiteral("0.358936079010725")},
                                        {QStringLiteral("A1,0"), QStringLiteral("315754.537279187")},
                                        {QStringLiteral("B0,1"), QStringLiteral("315754.558771577")}});
    TPoly1965Tables tables;
    QString error;
    ASSERT_TRUE(tables.LoadFromText(text, QStringLiteral("test"), error)) << error.toStdString();
    ASSERT_EQ(tables.Status(1, false), TPoly1965Status::Available);
    // A direction that the file does not hold is Missing, which is distinct from Incomplete and
    // from a file that failed to load.
    EXPECT_EQ(tables.Status(1, true), TPoly1965Status::Missing);
    long double n, e;
    ASSERT_TRUE(EvaluatePoly1965Set(*tables.Find(1, false), 5517488.50603L, 4598889.1111L, n, e));
    // At the centre both reduced coordinates are 0 and only the constant terms remain:
    // 5517488.53158 + 0.0193539931 = 5517488.5509339931, and 4598889.14168 + 0.3589360790 =
    // 4598889.5006160790.
    EXPECT_NEAR(static_cast<double>(n), 5517488.5509339931, 1e-9);
    EXPECT_NEAR(static_cast<double>(e), 4598889.5006160790, 1e-9);
    // 1 km north: the linear term moves the point by about 1 km.
    ASSERT_TRUE(EvaluatePoly1965Set(*tables.Find(1, false), 5518488.50603L, 4598889.1111L, n, e));
    EXPECT_NEAR(static_cast<double>(n), 5517488.5509339931 + 1000.0, 0.01);
}

TEST(Corrections1965, BrokenFilesAreRefusedWithLineNumbers)
{
    const QString head = QStringLiteral("format carthis-poly1965 1\n");
    const QString good = CompleteSet(5, 1, 2, Zone1Norm, {});
    QString gap = good;
    gap.replace(QStringLiteral("A 0: 0 0 0"), QStringLiteral("A 0: 0 - 0"));
    QString shortRow = good;
    shortRow.replace(QStringLiteral("B 1: 0 0"), QStringLiteral("B 1: 0"));
    QString badNumber = good;
    // A decimal comma must be refused, not read as 1 or as two values.
    badNumber.replace(QStringLiteral("A 2: 0"), QStringLiteral("A 2: 1,5"));
    QString noEnd = good;
    noEnd.remove(QStringLiteral("end\n"));
    struct Case
    {
        const char *What;
        QString Text;
        const char *Expect;
    } cases[] = {
        {"no format line", good, "test:1:"},
        {"complete set with a gap", head + gap, "test:12:"},
        {"short row", head + shortRow, "test:10:"},
        {"bad number", head + badNumber, "test:8:"},
        {"set given twice", head + good + good, "test:13:"},
        {"missing end", head + noEnd, "end"},
        {"zone out of range", head + QStringLiteral("set zone 6 direction 0 degree 2 status complete\n"), "test:2:"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        TPoly1965Tables tables;
        QString error;
        EXPECT_FALSE(tables.LoadFromText(c.Text, QStringLiteral("test"), error));
        EXPECT_TRUE(error.contains(QLatin1String(c.Expect))) << error.toStdString();
        // A refused file leaves no set behind, even in the duplicate case, where the first copy
        // was read without error. The status tells this apart from a set that is merely missing.
        EXPECT_EQ(tables.Find(5, true), nullptr);
        EXPECT_EQ(tables.Status(5, true), TPoly1965Status::FileError);
    }
    // The good text itself loads.
    TPoly1965Tables tables;
    QString error;
    EXPECT_TRUE(tables.LoadFromText(head + good, QStringLiteral("test"), error)) << error.toStdString();
}

TEST(Corrections1965, Kor65Kinds)
{
    struct Case
    {
        int Kind;
        double N, E;
    } cases[] = {{6, 6089000.0, 5654000.0}, {6, 6200000.0, 5450000.0}, {7, -6089000.0, -5654000.0}, {7, -5900000.0, -5800000.0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Kind);
        double n = c.N, e = c.E;
        // The flag true applies the correction and false takes it off again, both in place. The
        // bounds between the two calls show that the point really moved, so the return to the
        // start is not trivial.
        ASSERT_TRUE(ApplyKor65Correction(n, e, c.Kind, true));
        const double moved = std::hypot(n - c.N, e - c.E);
        EXPECT_GT(moved, 0.01);
        EXPECT_LT(moved, 2.0);
        ASSERT_TRUE(ApplyKor65Correction(n, e, c.Kind, false));
        // Evaluated at two points decimetres apart: micrometres near the centre, 10 um at 150 km.
        EXPECT_NEAR(n, c.N, 1e-5);
        EXPECT_NEAR(e, c.E, 1e-5);
    }
    // Kind 6 at the centre of the correction adds its constant terms.
    double n = 6089000.0, e = 5654000.0;
    ApplyKor65Correction(n, e, 6, true);
    EXPECT_NEAR(n - 6089000.0, 0.02946529277, 1e-9);
    EXPECT_NEAR(e - 5654000.0, 0.02515965696, 1e-9);
    // Kinds without a correction count as success and leave the point alone, whereas kind 1
    // without usable tables returns false.
    for (int kind : {0, 8, -1}) {
        double n2 = 123.0, e2 = 456.0;
        EXPECT_TRUE(ApplyKor65Correction(n2, e2, kind, true));
        EXPECT_EQ(n2, 123.0);
        EXPECT_EQ(e2, 456.0);
    }
}
