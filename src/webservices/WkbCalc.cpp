#include "WkbCalc.h"

#include <array>
#include <climits>
#include <cstdint>
#include <bit>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)
// Sixteen hex characters to their nibble values (as bytes); sets aBad's bytes where a character
// is not a digit. The characters are ASCII here: a byte of 0x80 or more is never a digit.
inline __m128i HexNibbles(__m128i v, __m128i &aBad)
{
    const __m128i lower = _mm_or_si128(v, _mm_set1_epi8(0x20));
    const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1)));
    const __m128i letter =
        _mm_and_si128(_mm_cmpgt_epi8(lower, _mm_set1_epi8('a' - 1)), _mm_cmplt_epi8(lower, _mm_set1_epi8('f' + 1)));
    aBad = _mm_or_si128(aBad, _mm_andnot_si128(_mm_or_si128(digit, letter), _mm_set1_epi8(-1)));
    const __m128i fromDigit = _mm_and_si128(digit, _mm_sub_epi8(v, _mm_set1_epi8('0')));
    const __m128i fromLetter = _mm_and_si128(letter, _mm_sub_epi8(lower, _mm_set1_epi8('a' - 10)));
    return _mm_or_si128(fromDigit, fromLetter);
}

// Sixteen characters of the text as bytes: UTF-16 units above 0xFF become 0 or 0xFF, never a digit.
template<class TChar>
inline __m128i LoadHex16(const TChar *p)
{
    if constexpr (sizeof(TChar) == 1) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    } else {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 8));
        return _mm_packus_epi16(a, b);
    }
}

// Eight bytes from sixteen nibbles (high nibble first), in the low half of the result.
inline __m128i NibblePairs(__m128i aNibbles)
{
    const __m128i high = _mm_slli_epi16(_mm_and_si128(aNibbles, _mm_set1_epi16(0x00FF)), 4);
    const __m128i low = _mm_srli_epi16(aNibbles, 8);
    return _mm_or_si128(high, low);
}
#endif

template<bool Little, class TChar>
unsigned ReadVertexArray(const TChar *p, TWkbVertex *aOut, quint32 aCount)
{
    quint32 k = 0;
#if defined(__SSE2__) && (defined(__x86_64__) || defined(_M_X64))
    // Sixteen bytes of a vertex (X then Y) from its 32 characters at once.
    __m128i badLanes = _mm_setzero_si128();
    for (; k < aCount; ++k, p += 32) {
        const __m128i x = NibblePairs(HexNibbles(LoadHex16(p), badLanes));
        const __m128i y = NibblePairs(HexNibbles(LoadHex16(p + 16), badLanes));
        const __m128i bytes = _mm_packus_epi16(x, y);
        if constexpr (Little == (std::endian::native == std::endian::little)) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(&aOut[k]), bytes);
        } else {
            const quint64 bx = __builtin_bswap64(quint64(_mm_cvtsi128_si64(bytes)));
            const quint64 by = __builtin_bswap64(quint64(_mm_cvtsi128_si64(_mm_unpackhi_epi64(bytes, bytes))));
            std::memcpy(&aOut[k].X, &bx, 8);
            std::memcpy(&aOut[k].Y, &by, 8);
        }
    }
    return _mm_movemask_epi8(badLanes) != 0 ? 0x100u : 0u;
#endif
    const quint16 *pairs = PairTable().data();
    unsigned bad = 0;
    for (; k < aCount; ++k, p += 32) {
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
