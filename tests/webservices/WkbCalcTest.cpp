// The hex EWKB reader on texts written by hand, and the shared result texts.
#include "GeoportalCommon.h"
#include "WkbCalc.h"

#include <gtest/gtest.h>

TEST(GeoportalCommon, StrValueOfErrorKnowsTheSharedCodes)
{
    struct Case
    {
        int Code;
        bool Known;
        const char *Text;
    };
    const Case cases[] = {
        {-9999, true, "Nierozpoznany błąd."},
        {-3, true, "Proces przerwany przez uzytkownika."},
        {-2, true, "Dla przyjętych kryteriów serwis nie zwrócił poprawnej odpowiedzi."},
        {-1, true, "Problem z dostępem do internetu."},
        {0, false, ""},
        {-4, false, ""},
    };
    for (const Case &c : cases) {
        QString text = QStringLiteral("stale");
        EXPECT_EQ(TGeoportalCommon::StrValueOfError(c.Code, text), c.Known) << c.Code;
        EXPECT_EQ(text, QString::fromUtf8(c.Text)) << c.Code;
    }
}

TEST(WkbCalc, SwapHexByteOrder)
{
    EXPECT_EQ(SwapHexByteOrder(u"0A0B0C0D"), QStringLiteral("0D0C0B0A"));
    EXPECT_EQ(SwapHexByteOrder(u""), QString());
}

TEST(WkbCalc, ReadsBothByteOrdersAndRefusesBadTexts)
{
    // A triangle (1, 2) (3, 4) (5, 6) (1, 2) with SRID 2180, little-endian and big-endian.
    const QString le = QStringLiteral("01") + "03000020" + "84080000" + "01000000" + "04000000" +
                       "000000000000F03F" "0000000000000040" "0000000000000840" "0000000000001040" +
                       "0000000000001440" "0000000000001840" "000000000000F03F" "0000000000000040";
    const QString be = QStringLiteral("00") + "20000003" + "00000884" + "00000001" + "00000004" +
                       "3FF0000000000000" "4000000000000000" "4008000000000000" "4010000000000000" +
                       "4014000000000000" "4018000000000000" "3FF0000000000000" "4000000000000000";
    for (const QString &hex : {le, be}) {
        TParcelRec rec;
        ASSERT_TRUE(ParseWkbHex(hex, rec)) << qPrintable(hex);
        EXPECT_EQ(rec.endian, hex.startsWith(QStringLiteral("01")));
        EXPECT_EQ(rec.srid, 2180u);
        EXPECT_EQ(rec.encl, 1);
        ASSERT_EQ(rec.numer_of_verices, arr_int{4});
        EXPECT_DOUBLE_EQ(rec.verices[0][1].X, 3);
        EXPECT_DOUBLE_EQ(rec.verices[0][2].Y, 6);
        EXPECT_TRUE(rec.is_correct);
    }
    struct Case
    {
        const char *Name;
        QString Hex;
    };
    const Case bad[] = {
        {"empty", QString()},
        {"header only", le.left(20)},
        {"truncated in a point", le.left(le.size() - 4)},
        {"not hex", QString(le).replace(40, 2, QStringLiteral("G1"))},
        {"non-Latin character", QString(le).replace(40, 1, QChar(0x0104))},
        {"ring count beyond the text", QStringLiteral("010300002084080000") + "FFFFFF7F" + "00000000"},
        {"point count beyond the text", QStringLiteral("010300002084080000") + "01000000" + "FFFFFFFF" + "00"},
        {"second ring missing", QString(le).replace(18, 8, QStringLiteral("02000000"))},
    };
    for (const Case &c : bad) {
        TParcelRec rec;
        EXPECT_FALSE(ParseWkbHex(c.Hex, rec)) << c.Name;
        EXPECT_TRUE(rec.verices.empty()) << c.Name;
    }
}
