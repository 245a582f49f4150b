// A mosaic of parcels for the parcel tests, answered by the local web server like the parcel
// service: a grid of 14 x 14 cells of 20 m with shared, jittered vertices (a fixed seed), in which
// one cell holds an enclave (a hole that is a parcel of its own) and one cell is split into two
// triangles: 198 parcels in the 1992 system.
#pragma once

#include "LocalWebServer.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <bit>
#include <cstring>
#include <utility>
#include <vector>

namespace parcelmosaic {

struct TMosaicPoint
{
    double X, Y;
};
using TMosaicRing = std::vector<TMosaicPoint>;

struct TMosaicParcel
{
    QString Id;     ///< "146518_8.0101.<n>"
    QString Number; ///< "<n>"
    std::vector<TMosaicRing> Rings; ///< outline first, each ring closed
};

inline constexpr double kOriginX = 500000.3;
inline constexpr double kOriginY = 600000.7;
inline constexpr double kCell = 20.0;
inline constexpr int kCells = 14;
inline constexpr int kEnclaveCell = 3;  // cell (3, 3) holds the enclave
inline constexpr int kTriangleCell = 5; // cell (5, 5) is two triangles

/// \brief Little-endian hex of a value's bytes.
template<class T>
QString MosaicHexLE(T aValue)
{
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &aValue, sizeof(T));
    QString out;
    for (unsigned char b : bytes)
        out += QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
    return out;
}

/// \brief The hex EWKB (little-endian, SRID 2180) of a polygon.
inline QString MosaicEwkbHex(const std::vector<TMosaicRing> &aRings)
{
    QString hex = QStringLiteral("01") + MosaicHexLE<quint32>(0x20000003u) + MosaicHexLE<quint32>(2180) +
                  MosaicHexLE<quint32>(quint32(aRings.size()));
    for (const TMosaicRing &ring : aRings) {
        hex += MosaicHexLE<quint32>(quint32(ring.size()));
        for (const TMosaicPoint &p : ring)
            hex += MosaicHexLE<double>(p.X) + MosaicHexLE<double>(p.Y);
    }
    return hex;
}

/// \brief The grid vertex (i, j), jittered inside, fixed on the mosaic's border.
inline TMosaicPoint MosaicVertex(int i, int j)
{
    double x = kOriginX + i * kCell, y = kOriginY + j * kCell;
    if (i > 0 && i < kCells && j > 0 && j < kCells) {
        quint32 s = quint32(i * 7919 + j * 104729 + 2180);
        s = s * 1664525u + 1013904223u;
        x += double(s % 5000) / 1000.0 - 2.5;
        s = s * 1664525u + 1013904223u;
        y += double(s % 5000) / 1000.0 - 2.5;
    }
    return {x, y};
}

/// \brief The centre of cell (i, j) (inside it, outside the enclave and off the triangles' diagonal).
inline TMosaicPoint MosaicCellPoint(int i, int j)
{
    const TMosaicPoint a = MosaicVertex(i, j), c = MosaicVertex(i + 1, j + 1);
    TMosaicPoint p{(a.X + c.X) / 2, (a.Y + c.Y) / 2};
    if (i == kEnclaveCell && j == kEnclaveCell)
        p.X += 6; // beside the enclave
    if (i == kTriangleCell && j == kTriangleCell)
        p.Y -= 4; // in the lower-right triangle
    return p;
}

/// \brief The enclave's square (inside cell (3, 3)).
inline TMosaicRing MosaicEnclaveRing()
{
    const TMosaicPoint c = MosaicCellPoint(kEnclaveCell, kEnclaveCell);
    const double cx = c.X - 6, cy = c.Y;
    return {{cx - 3, cy - 3}, {cx + 3, cy - 3}, {cx + 3, cy + 3}, {cx - 3, cy + 3}, {cx - 3, cy - 3}};
}

inline std::vector<TMosaicParcel> MosaicParcels()
{
    std::vector<TMosaicParcel> parcels;
    int n = 0;
    auto add = [&](std::vector<TMosaicRing> aRings) {
        ++n;
        parcels.push_back({QStringLiteral("146518_8.0101.%1").arg(n), QString::number(n), std::move(aRings)});
    };
    for (int j = 0; j < kCells; ++j)
        for (int i = 0; i < kCells; ++i) {
            const TMosaicPoint a = MosaicVertex(i, j), b = MosaicVertex(i + 1, j), c = MosaicVertex(i + 1, j + 1),
                               d = MosaicVertex(i, j + 1);
            if (i == kTriangleCell && j == kTriangleCell) {
                add({{a, b, c, a}});
                add({{a, c, d, a}});
            } else if (i == kEnclaveCell && j == kEnclaveCell) {
                TMosaicRing hole = MosaicEnclaveRing();
                add({{a, b, c, d, a}, TMosaicRing(hole.rbegin(), hole.rend())});
                add({hole});
            } else {
                add({{a, b, c, d, a}});
            }
        }
    return parcels;
}

/// \brief Writes the parcels for the server under aName and gives the base address at which it
/// answers like the parcel service from them; empty when the file cannot be written.
inline QString ServeParcels(const QString &aName, const std::vector<TMosaicParcel> &aParcels)
{
    auto &server = testsupport::LocalWebServer::Instance();
    QDir().mkpath(server.Dir() + QStringLiteral("/site"));
    QFile file(server.Dir() + QStringLiteral("/site/uldk-") + aName + QStringLiteral(".txt"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    for (const TMosaicParcel &p : aParcels) {
        const QString line = MosaicEwkbHex(p.Rings) + QLatin1Char('|') + p.Id +
                             QStringLiteral("|mazowieckie|warszawski zachodni|Łomianki|Łomianki|") + p.Number +
                             QLatin1Char('\n');
        file.write(line.toUtf8());
    }
    return server.HttpUrl(QStringLiteral("/uldk/") + aName + QLatin1Char('/'));
}

/// \brief Writes the mosaic for the server under aName and gives the service's base address.
inline QString ServeMosaic(const QString &aName = QStringLiteral("mosaic"))
{
    return ServeParcels(aName, MosaicParcels());
}

/// \brief A parcel of a small hand-made set: its number and its outline as (east, north) offsets
/// from the set's origin, not closed.
struct TSmallParcel
{
    const char *Number;
    std::vector<std::pair<double, double>> Ring;
};

/// \brief Seven parcels over a 100 m square: five ("A1", "A2", "B", "C", "D") form a ring, two
/// ("E", "F") fill its middle.
inline std::vector<TSmallParcel> RingOfParcels()
{
    return {
        {"A1", {{0, 0}, {50, 0}, {50, 30}, {0, 30}}},
        {"A2", {{50, 0}, {100, 0}, {100, 30}, {50, 30}}},
        {"B", {{70, 30}, {100, 30}, {100, 100}, {70, 100}}},
        {"C", {{0, 70}, {70, 70}, {70, 100}, {0, 100}}},
        {"D", {{0, 30}, {30, 30}, {30, 70}, {0, 70}}},
        {"E", {{30, 30}, {50, 30}, {50, 70}, {30, 70}}},
        {"F", {{50, 30}, {70, 30}, {70, 70}, {50, 70}}},
    };
}

/// \brief ServeParcels for a small set with its origin at (aEast, aNorth) of the 1992 system;
/// the identifiers are "146518_8.0101.<number>".
inline QString ServeSmallParcels(const QString &aName, const std::vector<TSmallParcel> &aParcels, double aEast,
                                 double aNorth)
{
    std::vector<TMosaicParcel> parcels;
    for (const TSmallParcel &p : aParcels) {
        TMosaicRing ring;
        for (const auto &[u, v] : p.Ring)
            ring.push_back({aEast + u, aNorth + v});
        ring.push_back(ring.front());
        parcels.push_back({QStringLiteral("146518_8.0101.") + QLatin1String(p.Number), QLatin1String(p.Number), {ring}});
    }
    return ServeParcels(aName, parcels);
}

} // namespace parcelmosaic
