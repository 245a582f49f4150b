// GDAL's GML driver reading a file as a user's first open does: no .gfs beside it and none
// written, srsNames never fetched from the network; features counted, geometries and first
// fields touched. The peer of the GML readers' benchmarks.
#pragma once

#include <benchmark/benchmark.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <QFile>
#include <QString>

#include <memory>
#include <string>

inline long BenchReadGmlWithGdal(const std::string &aPath)
{
    GDALAllRegister();
    const QString path = QString::fromStdString(aPath);
    QFile::remove(path.left(path.lastIndexOf(u'.')) + QStringLiteral(".gfs"));
    CPLSetConfigOption("GDAL_HTTP_PROXY", "127.0.0.1:9");
    const char *drivers[] = {"GML", nullptr};
    const char *options[] = {"WRITE_GFS=NO", nullptr};
    struct TCloser {
        void operator()(GDALDataset *p) const { GDALClose(p); }
    };
    CPLPushErrorHandler(CPLQuietErrorHandler);
    std::unique_ptr<GDALDataset, TCloser> ds(
        static_cast<GDALDataset *>(GDALOpenEx(aPath.c_str(), GDAL_OF_VECTOR, drivers, options, nullptr)));
    CPLPopErrorHandler();
    if (!ds)
        return -1;
    long features = 0;
    for (OGRLayer *layer : ds->GetLayers()) {
        layer->ResetReading();
        while (OGRFeature *feature = layer->GetNextFeature()) {
            ++features;
            benchmark::DoNotOptimize(feature->GetGeometryRef());
            if (feature->GetFieldCount() > 0)
                benchmark::DoNotOptimize(feature->GetFieldAsString(0));
            OGRFeature::DestroyFeature(feature);
        }
    }
    return features;
}
