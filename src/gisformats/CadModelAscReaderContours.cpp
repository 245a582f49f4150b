// Contour lines of a grid: GDAL's contour generation, called in this process, writes into an
// in-memory vector layer whose lines become 3D polylines of the CAD model.
#include "CadModelAscReader.h"

#include "CadModelAscReader_p.h"
#include "KeyValueString.h"
#include "Lang.h"

#include <QDir>

#include <cpl_error.h>
#include <cpl_string.h>
#include <gdal.h>
#include <gdal_alg.h>
#include <ogr_api.h>

#include <cmath>
#include <memory>
#include <mutex>

namespace {

// An interval that would make more levels than this over the grid's height range is refused
// before GDAL is asked to trace them.
constexpr double kAscContourMaxLevels = 100000;

// GDAL's dataset handle is a plain void pointer, so this deleter is what ties it to GDALClose.
// unique_ptr never calls it for null, so a failed open or create can be stored first and tested
// afterwards.
struct TAscContourDatasetCloser {
    void operator()(void *aDataset) const { GDALClose(aDataset); }
};
using TAscContourDataset = std::unique_ptr<void, TAscContourDatasetCloser>;

struct TAscContourOptionsFree {
    void operator()(char **aList) const { CSLDestroy(aList); }
};
using TAscContourOptions = std::unique_ptr<char *, TAscContourOptionsFree>;

// A feature read from a layer belongs to the caller. The geometry and field texts taken from it
// are borrowed and end with it.
struct TAscContourFeatureFree {
    void operator()(void *aFeature) const { OGR_F_Destroy(aFeature); }
};
using TAscContourFeature = std::unique_ptr<void, TAscContourFeatureFree>;

/// GDAL's messages go to its error state only, never to the standard error, while this lives.
class TAscContourQuietErrors
{
public:
    TAscContourQuietErrors()
    {
        // Handlers form a stack, so every push needs its pop, in nesting order. The reset clears
        // any earlier message, so that AscContourGdalError cannot report an old one.
        CPLPushErrorHandler(CPLQuietErrorHandler);
        CPLErrorReset();
    }
    ~TAscContourQuietErrors() { CPLPopErrorHandler(); }
    TAscContourQuietErrors(const TAscContourQuietErrors &) = delete;
    TAscContourQuietErrors &operator=(const TAscContourQuietErrors &) = delete;
};

void AscContourRegisterDrivers()
{
    // Imports may start on several threads at once; the first registers the drivers and the others
    // wait until it is done.
    static std::once_flag once;
    std::call_once(once, [] { GDALAllRegister(); });
}

// Call it right after the failed call, before another GDAL call can replace the message. Both
// texts go in with one arg call, so a "%2" inside the file name is not taken for the placeholder.
QString AscContourGdalError(const QString &aFile)
{
    const QString reason = QString::fromUtf8(CPLGetLastErrorMsg());
    return TranslateUserMsg(QStringLiteral("msgAscContourFailed"),
                            QStringLiteral("Nie można wyznaczyć warstwic siatki \"%1\": %2"))
        .arg(QDir::toNativeSeparators(aFile), reason);
}

// FALSE makes GDAL stop tracing. The pointer leads to a shared_ptr that may be empty, and an empty
// one never cancels.
int CPL_STDCALL AscContourProgress(double, const char *, void *aCancelable)
{
    const auto *cancelable = static_cast<const std::shared_ptr<ICancelable> *>(aCancelable);
    return *cancelable && (*cancelable)->Canceled() ? FALSE : TRUE;
}

} // namespace

int TCadModelAscReader::GenerateContours(const QString &aFilePath, double aInterval,
                                         const std::shared_ptr<ICadModelEntities> &aTarget,
                                         const std::shared_ptr<ICancelable> &aCancelable)
{
    AscContourRegisterDrivers();
    // Declared before the datasets and so destroyed after them: closing them is still quiet.
    TAscContourQuietErrors quiet;

    const QByteArray path = aFilePath.toUtf8();
    // Only this driver may try the file, so a raster of another format fails to open even if GDAL
    // could read it.
    const char *const drivers[] = {"AAIGrid", nullptr};
    // Values as doubles: the driver's default, single precision, would move the lines.
    const char *const openOptions[] = {"DATATYPE=Float64", nullptr};
    TAscContourDataset grid(GDALOpenEx(path.constData(), GDAL_OF_RASTER | GDAL_OF_READONLY, drivers, openOptions, nullptr));
    if (!grid)
        throw EAscReaderError(AscContourGdalError(aFilePath));
    GDALRasterBandH band = GDALGetRasterBand(grid.get(), 1);
    if (!band)
        throw EAscReaderError(AscContourGdalError(aFilePath));
    int hasNoData = FALSE;
    const double noData = GDALGetRasterNoDataValue(band, &hasNoData);

    double range[2] = {0, 0};
    if (GDALComputeRasterMinMax(band, TRUE, range) != CE_None)
        return 0; // no value at all: nothing to trace
    // Heights from 100 to 300 give 400 levels at an interval of 0.5 and pass; at 0.001 they give
    // 200000 and are refused.
    if ((range[1] - range[0]) / aInterval > kAscContourMaxLevels)
        throw EAscReaderError(TranslateUserMsg(QStringLiteral("msgAscTooManyLevels"),
                                               QStringLiteral("Odstęp warstwic %1 daje ponad %2 poziomów dla wysokości "
                                                              "od %3 do %4"))
                                  .arg(AscDoubleText(aInterval), QString::number(qint64(kAscContourMaxLevels)),
                                       AscDoubleText(range[0]), AscDoubleText(range[1])));

    // No raster size and no bands: the dataset only holds the vector layer. A missing driver ends
    // as a null dataset too, so one check covers both failures.
    GDALDriverH memory = GDALGetDriverByName("Memory");
    TAscContourDataset lines(memory ? GDALCreate(memory, "", 0, 0, 0, GDT_Unknown, nullptr) : nullptr);
    if (!lines)
        throw EAscReaderError(AscContourGdalError(aFilePath));
    // The 3D line type makes GDAL write the level into each point's Z, which is read back below.
    // The layer belongs to the dataset and must not be used after it closes.
    OGRLayerH layer = GDALDatasetCreateLayer(lines.get(), "contour", nullptr, wkbLineString25D, nullptr);
    if (!layer)
        throw EAscReaderError(AscContourGdalError(aFilePath));
    // The order of creation counts: ID becomes field 0 and ELEV field 1, the indexes handed to
    // GDAL in the options below.
    OGRFieldDefnH id = OGR_Fld_Create("ID", OFTInteger);
    OGR_Fld_SetWidth(id, 8);
    OGR_L_CreateField(layer, id, FALSE);
    OGR_Fld_Destroy(id);
    OGRFieldDefnH elev = OGR_Fld_Create("ELEV", OFTReal);
    OGR_Fld_SetWidth(elev, 12);
    // Rounds only the attribute text: a level of 12.3456 reads 12.346 there, while the points keep
    // the unrounded Z.
    OGR_Fld_SetPrecision(elev, 3);
    OGR_L_CreateField(layer, elev, FALSE);
    OGR_Fld_Destroy(elev);

    TAscContourOptions options(CSLSetNameValue(nullptr, "LEVEL_INTERVAL", AscDoubleText(aInterval).toLatin1().constData()));
    // CSLSetNameValue takes the list over and may return a different pointer, so ownership is
    // released before the call and the result stored again. Keeping the old pointer could free the
    // list twice.
    options.reset(CSLSetNameValue(options.release(), "ID_FIELD", "0"));
    options.reset(CSLSetNameValue(options.release(), "ELEV_FIELD", "1"));
    // Without a no-data value in the grid, the number read above means nothing and must not mask
    // real heights.
    if (hasNoData)
        options.reset(CSLSetNameValue(options.release(), "NODATA", AscDoubleText(noData).toLatin1().constData()));
    std::shared_ptr<ICancelable> cancelable = aCancelable;
    if (GDALContourGenerateEx(band, layer, options.get(), AscContourProgress, &cancelable) != CE_None) {
        // A cancelled run also comes back as a failure, so it is told apart here before an error
        // is raised. The target has received nothing yet.
        if (cancelable && cancelable->Canceled())
            return 0;
        throw EAscReaderError(AscContourGdalError(aFilePath));
    }

    int added = 0;
    OGR_L_ResetReading(layer);
    const int fieldCount = OGR_FD_GetFieldCount(OGR_L_GetLayerDefn(layer));
    for (;;) {
        const TAscContourFeature feature(OGR_L_GetNextFeature(layer));
        if (!feature)
            break;
        OGRGeometryH line = OGR_F_GetGeometryRef(feature.get());
        // The flattening drops the Z flag; without it a 3D line would not equal wkbLineString and
        // every contour would be skipped.
        if (!line || wkbFlatten(OGR_G_GetGeometryType(line)) != wkbLineString)
            continue;
        const int count = OGR_G_GetPointCount(line);
        if (count < 2)
            continue;
        TCadPoint3DArray points(size_t(count), TCadPoint3D{});
        for (int i = 0; i < count; ++i)
            OGR_G_GetPoint(line, i, &points[size_t(i)].X, &points[size_t(i)].Y, &points[size_t(i)].Z);
        // Builds name=value pairs in field order, ID before ELEV, joined by semicolons into the
        // polyline's extended data.
        QStringList attributes;
        for (int f = 0; f < fieldCount; ++f)
            attributes << QString::fromUtf8(OGR_Fld_GetNameRef(OGR_F_GetFieldDefnRef(feature.get(), f))) +
                              QLatin1Char('=') + KvEscape(QString::fromUtf8(OGR_F_GetFieldAsString(feature.get(), f)));
        aTarget->Add3DPoly(points)->Set_XDataString(attributes.join(QLatin1Char(';')));
        ++added;
    }
    return added;
}
