// The parcel shapefile of the OGR benchmark and the import tests: outlines on a 1000-wide grid at
// national coordinates, three text fields with Polish letters ("NUMER", "OBREB", "UZYTEK").
#pragma once

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <QByteArray>
#include <QString>

namespace testsupport {

/// Writes aCount parcels into a new shapefile at aPath; an empty text when it was written, else
/// what failed.
inline QString WriteParcelShapefile(const QString &aPath, long aCount)
{
    GDALAllRegister();
    GDALDriver *driver = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile");
    GDALDataset *source = driver ? driver->Create(aPath.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr) : nullptr;
    if (!source)
        return QStringLiteral("cannot create %1").arg(aPath);
    char **options = CSLSetNameValue(nullptr, "ENCODING", "UTF-8");
    OGRLayer *layer = source->CreateLayer("dzialki", nullptr, wkbPolygon, options);
    CSLDestroy(options);
    QString failure;
    for (const char *name : {"NUMER", "OBREB", "UZYTEK"}) {
        OGRFieldDefn field(name, OFTString);
        field.SetWidth(24);
        if (!layer || layer->CreateField(&field) != OGRERR_NONE)
            failure = QStringLiteral("field %1 not made").arg(QLatin1String(name));
    }
    const QByteArray obreb = QStringLiteral("Łódź-Śródmieście").toUtf8();
    const QByteArray uzytek = QStringLiteral("grunty orne Ł").toUtf8();
    for (long i = 0; failure.isEmpty() && i < aCount; ++i) {
        OGRFeature feature(layer->GetLayerDefn());
        feature.SetField(0, QByteArray::number(qlonglong(i)).append("/2").constData());
        feature.SetField(1, obreb.constData());
        feature.SetField(2, uzytek.constData());
        const double x = 5500000 + double(i % 1000) * 30, y = 6400000 + double(i / 1000) * 30;
        auto *ring = new OGRLinearRing();
        ring->addPoint(x, y);
        ring->addPoint(x + 20, y);
        ring->addPoint(x + 25, y + 12);
        ring->addPoint(x + 20, y + 20);
        ring->addPoint(x, y + 20);
        ring->closeRings();
        auto *polygon = new OGRPolygon();
        polygon->addRingDirectly(ring);
        feature.SetGeometryDirectly(polygon);
        if (layer->CreateFeature(&feature) != OGRERR_NONE)
            failure = QStringLiteral("feature %1 not written").arg(i);
    }
    GDALClose(source);
    return failure;
}

} // namespace testsupport
