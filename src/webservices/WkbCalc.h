// Reader of the parcel service's polygon geometry: hexadecimal extended WKB (byte order,
// geometry type, SRID, rings of X Y doubles). Every count is checked against the text that is
// left before anything is allocated, so a hostile or truncated text is refused, never read past.
#pragma once

#include <QString>
#include <QStringView>

#include <vector>

/// \brief One vertex of a decoded ring.
struct TWkbVertex
{
    double X = 0;
    double Y = 0;
};

using yarray = std::vector<TWkbVertex>;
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
