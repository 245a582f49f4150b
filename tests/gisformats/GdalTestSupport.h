// Helpers of the GDAL reader, writer and buffer tests: sources made with GDAL itself, and
// GDAL's own reading of what the program wrote.
#pragma once

#include "../common/QStringPrint_p.h"
#include "TestSupport.h"

#include <gdal_priv.h>
#include <ogr_geometry.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <QByteArray>
#include <QDir>
#include <QString>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace gdaltest {

struct TDatasetCloser
{
    void operator()(GDALDataset *aDataset) const { GDALClose(aDataset); }
};
using TDataset = std::unique_ptr<GDALDataset, TDatasetCloser>;

inline TDataset OpenVector(const QString &aPath)
{
    GDALAllRegister();
    return TDataset(GDALDataset::Open(aPath.toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
}

/// A new data source of the driver (files are written when it is released).
inline TDataset CreateVector(const char *aDriver, const QString &aPath)
{
    GDALAllRegister();
    GDALDriver *driver = GetGDALDriverManager()->GetDriverByName(aDriver);
    EXPECT_NE(driver, nullptr) << aDriver;
    if (!driver)
        return nullptr;
    return TDataset(driver->Create(aPath.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr));
}

inline std::unique_ptr<OGRGeometry> Wkt(const char *aWkt)
{
    OGRGeometry *geometry = nullptr;
    EXPECT_EQ(OGRGeometryFactory::createFromWkt(aWkt, nullptr, &geometry), OGRERR_NONE) << aWkt;
    return std::unique_ptr<OGRGeometry>(geometry);
}

/// Adds a feature with string fields (name, value in UTF-8) and a geometry in WKT (or none).
inline void AddFeature(OGRLayer *aLayer, const char *aWkt, const std::vector<std::pair<const char *, QByteArray>> &aFields = {})
{
    OGRFeature feature(aLayer->GetLayerDefn());
    for (const auto &[name, value] : aFields)
        feature.SetField(name, value.constData());
    if (aWkt)
        feature.SetGeometryDirectly(Wkt(aWkt).release());
    ASSERT_EQ(aLayer->CreateFeature(&feature), OGRERR_NONE) << (aWkt ? aWkt : "");
}

inline void AddStringField(OGRLayer *aLayer, const char *aName, int aWidth = 50)
{
    OGRFieldDefn field(aName, OFTString);
    field.SetWidth(aWidth);
    ASSERT_EQ(aLayer->CreateField(&field), OGRERR_NONE) << aName;
}

inline OGRSpatialReference Srs(int aEpsg)
{
    OGRSpatialReference srs;
    EXPECT_EQ(srs.importFromEPSG(aEpsg), OGRERR_NONE);
    srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    return srs;
}

/// The names of a layer's fields, in order.
inline QStringList FieldNames(OGRLayer *aLayer)
{
    QStringList names;
    for (int i = 0; i < aLayer->GetLayerDefn()->GetFieldCount(); ++i)
        names << QString::fromUtf8(aLayer->GetLayerDefn()->GetFieldDefn(i)->GetNameRef());
    return names;
}

/// The files of a folder by name, each file's bytes with a DBF's date of the last update left
/// out (two runs on one file's content may fall on different days).
inline std::map<QString, QByteArray> FolderFiles(const QString &aFolder)
{
    std::map<QString, QByteArray> files;
    for (const QString &name : QDir(aFolder).entryList(QDir::Files, QDir::Name)) {
        QByteArray bytes = testsupport::ReadFileBytes(QDir(aFolder).filePath(name));
        if (name.endsWith(QLatin1String(".dbf")) && bytes.size() > 4)
            bytes.replace(1, 3, "\0\0\0", 3);
        files[name] = bytes;
    }
    return files;
}

} // namespace gdaltest
