// The axis order a coordinate reference system prescribes, as PROJ's database records it. A
// GML srsName in URN or opengis.net/def/crs form means that order, whatever the catalogue holds.
#pragma once

#include <QString>

/// \brief Which coordinate a system lists first.
enum class TCrsAxisOrder {
    Unknown,      ///< PROJ does not know the system, or its first axis is neither
    EastingFirst, ///< east or west first (longitude first for a geographic system)
    NorthingFirst ///< north or south first (latitude first for a geographic system)
};

/// \brief The axis order of the system "AUTHORITY:code" ("EPSG:2180", "OGC:CRS84"), from the
/// directions of its coordinate system's axes in PROJ's database. A compound system answers for
/// its horizontal part. Answers are cached per system; safe to call from several threads.
TCrsAxisOrder CrsAxisOrderOf(const QString &aAuthorityCode);
