#include "WkbCalc.h"

#include <array>
#include <climits>
#include <cstdint>
#include <bit>
#include <cstring>
#include <type_traits>

namespace {

// Value of a hex digit for every byte value; 0xF0 for any other character.
constexpr std::array<quint8, 256> MakeHexTable()
{
    std::array<quint8, 256> t{};
    for (auto &v : t)
        v = 0xF0;
    for (int c = '0'; c <= '9'; ++c)
        t[size_t(c)] = quint8(c - '0');
    for (int c = 'a'; c <= 'f'; ++c)
        t[size_t(c)] = quint8(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c)
        t[size_t(c)] = quint8(c - 'A' + 10);
    return t;
}
constexpr std::array<quint8, 256> kHex = MakeHexTable();

static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big);

// Byte value of two hex digits for every pair of bytes (first * 256 + second); 0x100 for a pair
// that is not hexadecimal. One look-up a byte for the reply's bytes.
const std::array<quint16, 65536> &PairTable()
{
    static const std::array<quint16, 65536> table = [] {
        std::array<quint16, 65536> t{};
        for (unsigned hi = 0; hi < 256; ++hi)
            for (unsigned lo = 0; lo < 256; ++lo)
                t[hi << 8 | lo] = quint16(kHex[hi] > 15 || kHex[lo] > 15 ? 0x100 : kHex[hi] << 4 | kHex[lo]);
        return t;
    }();
    return table;
}

// Decodes N bytes at p into aOut in the machine's byte order, the text being in the given one.
// The result has a bit above 0xFF set when a character is not a hex digit. (The caller keeps
// it in a local: a reference would alias the bytes written.)
template<int N, bool Little, class TChar>
inline unsigned DecodeBytes(const TChar *p, unsigned char *aOut, const quint16 *aPairs)
{
    constexpr bool same = Little == (std::endian::native == std::endian::little);
    unsigned bad = 0;
    for (int i = 0; i < N; ++i) {
        const unsigned hi = unsigned(std::make_unsigned_t<TChar>(p[2 * i]));
        const unsigned lo = unsigned(std::make_unsigned_t<TChar>(p[2 * i + 1]));
        unsigned v;
        if constexpr (sizeof(TChar) == 1) {
            v = aPairs[hi << 8 | lo];
            bad |= v;
        } else {
            const unsigned h = kHex[hi & 0xFFu], l = kHex[lo & 0xFFu];
            v = h << 4 | l;
            bad |= ((h | l) & 0xF0u) << 4;
            bad |= (hi | lo) & 0xFF00u; // beyond one byte: never a digit
        }
        aOut[same ? i : N - 1 - i] = static_cast<unsigned char>(v);
    }
    return bad & ~0xFFu;
}

template<bool Little, class TChar>
unsigned ReadVertexArray(const TChar *p, TWkbVertex *aOut, quint32 aCount)
{
    const quint16 *pairs = PairTable().data();
    unsigned bad = 0;
    for (quint32 k = 0; k < aCount; ++k, p += 32) {
        unsigned char bytes[16];
        bad |= DecodeBytes<8, Little>(p, bytes, pairs);
        bad |= DecodeBytes<8, Little>(p + 16, bytes + 8, pairs);
        std::memcpy(&aOut[k].X, bytes, 8);
        std::memcpy(&aOut[k].Y, bytes + 8, 8);
    }
    return bad;
}

template<class TChar>
class THexCursor
{
public:
    THexCursor(const TChar *aText, qsizetype aSize, bool aLittleEndian) : fText(aText), fSize(aSize), fLittle(aLittleEndian) {}

    qsizetype Left() const { return fSize - fPos; }

    bool ReadU32(quint32 &aValue)
    {
        if (Left() < 8)
            return false;
        unsigned char bytes[4];
        const unsigned bad =
            fLittle ? DecodeBytes<4, true>(fText + fPos, bytes, PairTable().data())
                    : DecodeBytes<4, false>(fText + fPos, bytes, PairTable().data());
        std::memcpy(&aValue, bytes, 4);
        fPos += 8;
        return bad == 0;
    }
    // aCount points, checked against the text left by the caller.
    bool ReadVertices(TWkbVertex *aOut, quint32 aCount)
    {
        const unsigned bad =
            fLittle ? ReadVertexArray<true>(fText + fPos, aOut, aCount) : ReadVertexArray<false>(fText + fPos, aOut, aCount);
        fPos += 32 * qsizetype(aCount);
        return bad == 0;
    }
    void Skip(int aBytes) { fPos += 2 * aBytes; }

private:
    const TChar *fText;
    qsizetype fSize;
    qsizetype fPos = 0;
    bool fLittle;
};

template<class TChar>
bool ParseWkbHexT(const TChar *aText, qsizetype aSize, TParcelRec &aRec)
{
    aRec = TParcelRec();
    if (aSize < 26)
        return false;
    aRec.endian = aText[0] == TChar('0') && aText[1] == TChar('1');
    for (int i = 6; i < 10; ++i)
        aRec.geom_type += QChar(char16_t(aText[i]));
    THexCursor<TChar> c(aText, aSize, aRec.endian);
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
        if (!c.ReadVertices(ring.data(), count)) {
            aRec = TParcelRec();
            return false;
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
    return ParseWkbHexT(aHex.utf16(), aHex.size(), aRec);
}

bool ParseWkbHex(QByteArrayView aHex, TParcelRec &aRec)
{
    return ParseWkbHexT(aHex.data(), aHex.size(), aRec);
}
