#include "WkbCalc.h"

#include <array>
#include <climits>
#include <cstdint>
#include <bit>
#include <cstring>

namespace {

// Value of a hex digit, 0xFF for any other character.
constexpr std::array<quint8, 128> MakeHexTable()
{
    std::array<quint8, 128> t{};
    for (auto &v : t)
        v = 0xFF;
    for (int c = '0'; c <= '9'; ++c)
        t[size_t(c)] = quint8(c - '0');
    for (int c = 'a'; c <= 'f'; ++c)
        t[size_t(c)] = quint8(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c)
        t[size_t(c)] = quint8(c - 'A' + 10);
    return t;
}
constexpr std::array<quint8, 128> kHex = MakeHexTable();

class THexCursor
{
public:
    THexCursor(QStringView aText, bool aLittleEndian) : fText(aText), fLittle(aLittleEndian) {}

    qsizetype Left() const { return fText.size() - fPos; }

    // Reads aBytes bytes as an unsigned number in the text's byte order; false on a bad digit
    // or the end of the text.
    bool Read(int aBytes, quint64 &aValue)
    {
        if (Left() < 2 * qsizetype(aBytes))
            return false;
        const QChar *p = fText.data() + fPos;
        quint64 v = 0;
        for (int i = 0; i < aBytes; ++i) {
            const char16_t hi = p[2 * i].unicode(), lo = p[2 * i + 1].unicode();
            if (hi >= 128 || lo >= 128)
                return false;
            const quint8 h = kHex[hi], l = kHex[lo];
            if ((h | l) & 0xF0)
                return false;
            const quint64 b = quint64(h << 4 | l);
            if (fLittle)
                v |= b << (8 * i);
            else
                v = v << 8 | b;
        }
        fPos += 2 * aBytes;
        aValue = v;
        return true;
    }
    bool ReadU32(quint32 &aValue)
    {
        quint64 v = 0;
        if (!Read(4, v))
            return false;
        aValue = quint32(v);
        return true;
    }
    bool ReadDouble(double &aValue)
    {
        quint64 v = 0;
        if (!Read(8, v))
            return false;
        aValue = std::bit_cast<double>(v);
        return true;
    }
    void Skip(int aBytes) { fPos += 2 * aBytes; }

private:
    QStringView fText;
    qsizetype fPos = 0;
    bool fLittle;
};

} // namespace

QString SwapHexByteOrder(QStringView aHex)
{
    QString out;
    out.reserve(aHex.size());
    for (qsizetype i = aHex.size() - 2; i >= 0; i -= 2)
        out.append(aHex.mid(i, 2));
    if (aHex.size() % 2)
        out.append(aHex.left(1)); // an odd character left over stays in front
    return out;
}

bool ParseWkbHex(QStringView aHex, TParcelRec &aRec)
{
    aRec = TParcelRec();
    if (aHex.size() < 26)
        return false;
    aRec.endian = aHex.left(2) == QLatin1String("01");
    aRec.geom_type = aHex.mid(6, 4).toString();
    THexCursor c(aHex, aRec.endian);
    c.Skip(1); // byte order
    quint32 type = 0, srid = 0, rings = 0;
    if (!c.ReadU32(type) || !c.ReadU32(srid) || !c.ReadU32(rings))
        return false;
    aRec.srid = srid;
    // Each ring needs at least its 8-character count: a larger number cannot be true.
    if (rings > quint32(INT32_MAX) || qsizetype(rings) > c.Left() / 8)
        return false;
    aRec.verices.reserve(rings);
    aRec.numer_of_verices.reserve(rings);
    for (quint32 r = 0; r < rings; ++r) {
        quint32 count = 0;
        if (!c.ReadU32(count) || count > quint32(INT32_MAX) || qsizetype(count) > c.Left() / 32) {
            aRec = TParcelRec();
            return false;
        }
        yarray ring(count);
        for (TWkbVertex &v : ring) {
            if (!c.ReadDouble(v.X) || !c.ReadDouble(v.Y)) {
                aRec = TParcelRec();
                return false;
            }
        }
        aRec.numer_of_verices.push_back(qint32(count));
        aRec.verices.push_back(std::move(ring));
    }
    aRec.encl = qint32(rings);
    if (!aRec.verices.empty()) {
        const yarray &last = aRec.verices.back();
        aRec.is_correct = !last.empty() && last.front().X == last.back().X && last.front().Y == last.back().Y;
    }
    return true;
}
