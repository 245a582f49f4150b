// Reader of the parcel service's polygon geometry: hexadecimal extended WKB (byte order,
// geometry type, SRID, rings of X Y doubles). Every count is checked against the text that is
// left before anything is allocated, so a hostile or truncated text is refused, never read past.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

/// \brief One vertex of a decoded ring.
struct TWkbVertex
{
    double X;
    double Y;
};

/// \brief An allocator that leaves new vertices uninitialised: the reader writes every one.
template<class T>
struct TWkbDefaultInitAllocator : std::allocator<T>
{
    template<class U>
    struct rebind
    {
        using other = TWkbDefaultInitAllocator<U>;
    };
    using std::allocator<T>::allocator;
    template<class U>
    void construct(U *p) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void *>(p)) U;
    }
    template<class U, class... TArgs>
    void construct(U *p, TArgs &&...aArgs)
    {
        ::new (static_cast<void *>(p)) U(std::forward<TArgs>(aArgs)...);
    }
};

using yarray = std::vector<TWkbVertex, TWkbDefaultInitAllocator<TWkbVertex>>;
using ar_vert = std::vector<yarray>;
using arr_int = std::vector<qint32>;

/// \brief A decoded polygon.
struct TParcelRec
{
    bool endian = false;     ///< the byte-order mark is "01" (little-endian)
    bool is_correct = false; ///< the last ring read ends on its first point
    QString geom_type;       ///< characters 7 to 10 of the text
    quint32 srid = 0;
    qint32 encl = 0;         ///< number of rings
    arr_int numer_of_verices; ///< point count of each ring
    ar_vert verices;          ///< the rings
};

/// \brief The text with its byte pairs in reverse order ("0A0B0C0D" -> "0D0C0B0A").
QString SwapHexByteOrder(QStringView aHex);

/// \brief Decodes a hexadecimal EWKB polygon into aRec. False, with aRec holding no rings, when
/// the text is not hexadecimal, is too short for what it announces, or holds a negative count.
/// Characters after the last ring are ignored.
bool ParseWkbHex(QStringView aHex, TParcelRec &aRec);
/// \brief The same on the reply's bytes (the hex text is ASCII).
bool ParseWkbHex(QByteArrayView aHex, TParcelRec &aRec);
