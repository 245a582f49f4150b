// The hex EWKB reader on texts written by hand, and the shared result texts.
#include "GeoportalCommon.h"
#include "WkbCalc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

// Codes -9999 and -3 to -1 have a text; 0 and -4, just outside the short range, must give false
// and an empty text.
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
        // Starting from a non-empty text shows that an unknown code clears the result instead of
        // leaving what was there.
        QString text = QStringLiteral("stale");
        EXPECT_EQ(TGeoportalCommon::StrValueOfError(c.Code, text), c.Known) << c.Code;
        EXPECT_EQ(text, QString::fromUtf8(c.Text)) << c.Code;
    }
}

TEST(WkbCalc, SwapHexByteOrder)
{
    // Pairs of digits are reversed, not single digits: 0A stays 0A and moves to the end.
    EXPECT_EQ(SwapHexByteOrder(u"0A0B0C0D"), QStringLiteral("0D0C0B0A"));
    EXPECT_EQ(SwapHexByteOrder(u""), QString());
}

// The header takes 34 digits: byte order (2), type with the SRID flag (8), SRID (8), ring count
// (8) and point count (8). After it each coordinate takes 16 digits. SRID 2180 is 0x884, hence
// 84080000 in little-endian and 00000884 in big-endian.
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
        // The closing point is counted too, so a triangle has four vertices.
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
    // Positions refer to the little-endian text: 18 is the ring count and 40 lies within the first
    // X. Cutting at 20 leaves two digits of the ring count. The count FFFFFF7F means 2147483647
    // rings, so a count has to be checked against the remaining text before it is used to reserve
    // memory.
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
        // A refused text must leave no partly read rings behind, even when the fault lies in the
        // last point.
        EXPECT_TRUE(rec.verices.empty()) << c.Name;
    }
}

namespace {

// The hex of one double in the given byte order, upper- or lower-case digits.
QString WkbCalcTestHexOf(double aValue, bool aLittle, bool aLower)
{
    // Taking the bytes from memory in ascending order gives little-endian hex only on a
    // little-endian machine, which this helper assumes. For 1.0 it gives 000000000000F03F, or
    // 3FF0000000000000 in big-endian.
    unsigned char bytes[8];
    std::memcpy(bytes, &aValue, 8);
    QString out;
    for (int i = 0; i < 8; ++i) {
        const unsigned char b = bytes[aLittle ? i : 7 - i];
        // Padding to two digits keeps each byte at a fixed width; without it a zero byte would add
        // a single "0" and shift everything after it.
        out += QStringLiteral("%1").arg(unsigned(b), 2, 16, QLatin1Char('0'));
    }
    return aLower ? out.toLower() : out.toUpper();
}

} // namespace

TEST(WkbCalc, DecodesEveryVertexAndRefusesAnyBadCharacterInIt)
{
    // Values of every kind of bit pattern, both byte orders, both cases, both text kinds.
    std::mt19937_64 random(20261216);
    std::vector<double> values = {0.0, -0.0, 1.0, -1.5, 1e-300, -1e300, 500000.123456789, 5.0e-324};
    for (int i = 0; i < 40; ++i) {
        const quint64 bits = random();
        double v;
        std::memcpy(&v, &bits, 8);
        // Random bits can also form infinities or NaN; these are left out.
        if (std::isfinite(v))
            values.push_back(v);
    }
    // Two values make one vertex, so the eight fixed values and up to forty random ones give at
    // most 24 vertices.
    const quint32 count = quint32(values.size() / 2);
    for (bool little : {true, false})
        for (bool lower : {false, true}) {
            QString hex = little ? QStringLiteral("01030000208408000001000000") : QStringLiteral("00200000030000088400000001");
            unsigned char countBytes[4];
            std::memcpy(countBytes, &count, 4);
            for (int i = 0; i < 4; ++i)
                hex += QStringLiteral("%1").arg(unsigned(countBytes[little ? i : 3 - i]), 2, 16, QLatin1Char('0')).toUpper();
            // Always 34, the length of the header with the point count, so the spoiled positions
            // below start at the first X.
            const qsizetype vertexStart = hex.size();
            for (double v : values)
                hex += WkbCalcTestHexOf(v, little, lower);
            const QByteArray bytes = hex.toLatin1();
            // The reader takes both wide and byte text, and both forms must give the same vertices
            // from the same digits.
            TParcelRec fromText, fromBytes;
            ASSERT_TRUE(ParseWkbHex(QStringView(hex), fromText)) << little << lower;
            ASSERT_TRUE(ParseWkbHex(QByteArrayView(bytes), fromBytes)) << little << lower;
            for (const TParcelRec *rec : {&fromText, &fromBytes}) {
                ASSERT_EQ(rec->verices.size(), 1u);
                ASSERT_EQ(rec->verices[0].size(), size_t(count));
                for (quint32 k = 0; k < count; ++k) {
                    // Bit for bit: the sign of zero and the smallest subnormal survive.
                    EXPECT_EQ(std::memcmp(&rec->verices[0][k].X, &values[2 * k], 8), 0) << k;
                    EXPECT_EQ(std::memcmp(&rec->verices[0][k].Y, &values[2 * k + 1], 8), 0) << k;
                }
            }
            // One bad character anywhere in a vertex refuses the text; the neighbours of the
            // digits' ranges, bytes above ASCII and wide characters whose low byte is a digit.
            const char16_t badWide[] = {u'/', u':', u'@', u'G', u'`', u'g', u' ', 0x7F, 0xB0, 0x0141, 0x0130, 0xFF10, 0x8030};
            // Where char is signed, the values from 0x80 up are negative, so using them directly
            // as a table index would read before its start. Without their top bit 0xB0, 0xC6 and
            // 0xE1 are "0", "F" and "a".
            const char badNarrow[] = {'/', ':', '@', 'G', '`', 'g', ' ', '\x7F', '\xB0', '\xC6', '\x00', '\xE1'};
            // 64 digits are four numbers, so each position in the first two vertices is spoiled
            // once with each bad character.
            for (qsizetype at = vertexStart; at < vertexStart + 64; ++at) {
                for (char16_t c : badWide) {
                    QString spoiled = hex;
                    spoiled[at] = QChar(c);
                    TParcelRec rec;
                    EXPECT_FALSE(ParseWkbHex(QStringView(spoiled), rec)) << at << ' ' << unsigned(c);
                    EXPECT_TRUE(rec.verices.empty());
                }
                for (char c : badNarrow) {
                    QByteArray spoiled = bytes;
                    spoiled[at] = c;
                    TParcelRec rec;
                    EXPECT_FALSE(ParseWkbHex(QByteArrayView(spoiled), rec)) << at << ' ' << int(c);
                }
            }
        }
}
