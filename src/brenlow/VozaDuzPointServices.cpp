/*
 * Works out a value for the points of a sequence and hands it to the caller's callback. A service
 * calls the callback before it moves to the next point, because the caller's enumerator may tie
 * its current row to the point returned last. The maker of grid connectors and the input box sit
 * in two process-wide slots that are read at the moment of use. Points carry the northing in Y,
 * and the lookups by position take it first, while the coordinate transformer takes the easting
 * first.
 */
#include "VozaDuzPointServices.h"

#include "GeoTable.h"
#include "GeoportalUtils.h"
#include "Lang.h"
#include "MapSheets.h"
#include "ProjectionLookups.h"
#include "ReportNumbers.h"
#include "SimpleCoordinateTransformer.h"
#include "StdDialogs.h"

#include <QFileInfo>

#include <cmath>

namespace {

// A static inside a function is built on first use, so a registration made from another unit's
// static initialiser still finds a constructed slot. It starts empty, which the grid functions
// take as no raster support.
TBrenlowGridConnectorFactory &GridConnectorFactorySlot()
{
    static TBrenlowGridConnectorFactory factory;
    return factory;
}

TBrenlowInputQuery &InputQuerySlot()
{
    static TBrenlowInputQuery query;
    return query;
}

// The last maximum distance typed, for the rest of the run.
QString &LastMaximumDistance()
{
    // Held in memory only and offered as the starting text of the next question.
    static QString text;
    return text;
}

bool PointIsEmpty(const TCadPoint3D &aPoint)
{
    return aPoint.X == 0 && aPoint.Y == 0;
}

QString Msg(const char *aKey, const QString &aDefault)
{
    return TranslateUserMsg(QString::fromLatin1(aKey), aDefault);
}

} // namespace

// The former maker is returned so that a caller can put it back later; an empty function turns the
// grid support off.
TBrenlowGridConnectorFactory SetBrenlowGridConnectorFactory(TBrenlowGridConnectorFactory aFactory)
{
    return std::exchange(GridConnectorFactorySlot(), std::move(aFactory));
}

TBrenlowInputQuery SetBrenlowInputQuery(TBrenlowInputQuery aQuery)
{
    return std::exchange(InputQuerySlot(), std::move(aQuery));
}

bool TVozaDuzPointServices::ElevationsFromGridEnabled()
{
    const TBrenlowGridConnectorFactory &factory = GridConnectorFactorySlot();
    // Makes a connector and drops it at once: a registered maker is not enough, since it may still
    // return null.
    return factory && factory() != nullptr;
}

void TVozaDuzPointServices::ElevationsFromGrid(const std::shared_ptr<ICadPoint3DEnumerable> &Point3DEnum,
                                               const QString &ElevationGridFileName,
                                               const TGetDoubleProc &WriteElevationResultProc,
                                               const TGetStrProc &ShowStatusProc)
{
    if (!Point3DEnum)
        return;
    const TBrenlowGridConnectorFactory &factory = GridConnectorFactorySlot();
    std::unique_ptr<IBrenlowGridConnector> connector = factory ? factory() : nullptr;
    // No maker, a null connector and a file that does not open all end as handle 0, and so in the
    // same message.
    const qintptr handle = connector ? connector->MvGDALOpen(ElevationGridFileName.toUtf8(), 0) : 0;
    if (handle == 0) {
        VmMessageDlg(Msg("msgUnsupportedFile", QStringLiteral("Nieobsługiwany plik")) + QLatin1Char(':') +
                         QFileInfo(ElevationGridFileName).fileName(),
                     TMsgDlgType::mtError, mbOK);
        return;
    }
    int width = 0, height = 0;
    connector->MvGdalGetImageSize(width, height);
    double transform[6] = {0, 0, 0, 0, 0, 0};
    const bool georeferenced = connector->MvGdalGetGeoTransform(transform) == 0;
    // The user may go on without georeferencing. A refusal has to close the dataset here, because
    // the close at the end of the function is not reached.
    if (!georeferenced &&
        VmMessageDlg(Msg("msgNoGeoreferencingInformationInFile", QStringLiteral("Plik nie zawiera informacji o położeniu.")) +
                         QLatin1Char('\n') + Msg("continueconfirm", QStringLiteral("Czy chcesz kontynuować?")),
                     TMsgDlgType::mtWarning, mbYes | mbNo) != mrYes) {
        connector->MvGDALClose(handle);
        return;
    }

    // These counters choose the closing message and fill it in.
    int read = 0, noData = 0, outside = 0;
    const std::shared_ptr<ICadPoint3DEnumerator> points = Point3DEnum->GetEnumerator();
    while (points && points->MoveNext()) {
        const TCadPoint3D point = points->GetCurrent();
        // A point at (0, 0) is never looked up; it is counted with those outside the grid so that
        // the summary accounts for it.
        if (PointIsEmpty(point)) {
            ++outside;
            continue;
        }
        double value = 0;
        const int answer = connector->MvGdalGetPixelValue(handle, point.Y, point.X, value);
        if (answer == 0 || answer == 1) {
            if (WriteElevationResultProc)
                WriteElevationResultProc(value);
            ++read;
        } else if (answer == 2) {
            ++noData;
        } else if (answer == 3) {
            ++outside;
        } else {
            // An answer other than 0 to 3 ends the walk but not the report: values already written
            // stay, and the summary below still counts them.
            break;
        }
    }

    QString size = Msg("msgGridSizePixels", QStringLiteral("Rozmiar siatki w pikselach")) + QStringLiteral(": ") +
                   QString::number(width) + QLatin1Char('x') + QString::number(height);
    // The geotransform holds the pixel width in [1] and the row height in [5], which is negative
    // for a north-up grid, hence fabs. A grid of 1000 x 2000 pixels with [1] = 5 and [5] = -5
    // measures 5000 by 10000. The origin is shown with the northing, [3], before the easting, [0].
    if (georeferenced)
        size += QLatin1Char('\n') + Msg("msgRealSize", QStringLiteral("Rozmiar rzeczywisty")) + QStringLiteral(": ") +
                FormatDistance(width * transform[1]) + QLatin1Char('x') + FormatDistance(std::fabs(height * transform[5])) +
                QLatin1Char('\n') + Msg("msgOrigin", QStringLiteral("Początek")) + QStringLiteral(": ") +
                FormatCoordinate(transform[3]) + QLatin1Char(' ') + FormatCoordinate(transform[0]);
    // Needs at least one skipped point: an empty sequence leaves the three counters at 0 and takes
    // the other branch, which reports 0 points read.
    if (read == 0 && noData == 0 && outside > 0) {
        VmMessageDlg(Msg("msgAllPointsSkippedOutsideGrid",
                         QStringLiteral("Pominięto wszystkie punkty, ponieważ znalazły się poza obszarem siatki.")) +
                         QLatin1Char('\n') + size,
                     TMsgDlgType::mtWarning, mbOK);
    } else {
        QString summary = Msg("msgSPointsRead", QStringLiteral("Odczytano %s punktów.")).replace(QStringLiteral("%s"), QString::number(read));
        // Skipped points call for a message box. With 12 read, 3 without data and none outside, it
        // shows the line for the 12, the line for the 3 and the grid's size. Without skipped
        // points the first line alone goes to the status callback.
        if (noData > 0 || outside > 0) {
            if (noData > 0)
                summary += QLatin1Char('\n') + Msg("msgSPointsSkippedNoElevation",
                                                   QStringLiteral("Pominięto %s punktów z powodu braku danych wysokościowych."))
                                                   .replace(QStringLiteral("%s"), QString::number(noData));
            if (outside > 0)
                summary += QLatin1Char('\n') + Msg("msgSPointsSkippedOutsideGrid",
                                                   QStringLiteral("Pominięto %s punktów poza obszarem siatki."))
                                                   .replace(QStringLiteral("%s"), QString::number(outside));
            VmMessageDlg(summary + QLatin1Char('\n') + size, TMsgDlgType::mtInformation, mbOK);
        } else if (ShowStatusProc) {
            ShowStatusProc(summary);
        }
    }
    connector->MvGDALClose(handle);
}

void TVozaDuzPointServices::NearestElevationFromFile(const std::shared_ptr<ICadPoint3DEnumerable> &Point3DEnum,
                                                     const QString &PointsFileName,
                                                     const TGetDoubleProc &WriteElevationResultProc)
{
    if (!Point3DEnum)
        return;
    TGeoTable table;
    table.SetGeoTableType(gttMemory);
    table.SetActive(true);
    table.ImportFile(PointsFileName);
    // Checked before the question, so that nobody types a distance for a file that gave no points.
    if (table.Count() <= 0) {
        VmMessageDlg(Msg("msgNoPoints", QStringLiteral("Brak punktów")), TMsgDlgType::mtWarning, mbOK);
        return;
    }
    QString typed = LastMaximumDistance();
    const TBrenlowInputQuery &query = InputQuerySlot();
    if (!query || !query(QStringLiteral("Brenlow"), Msg("msgMaximumDistance", QStringLiteral("Maksymalna odległość")) + QLatin1Char(':'),
                         typed))
        return;
    // Stored only after the question was confirmed; a cancelled one keeps the earlier text.
    LastMaximumDistance() = typed;
    // A blank answer gives an infinite limit, so the distance excludes no point. Otherwise the
    // limit is inclusive: with 10, a point at exactly 10 is used and one at 10.01 gets no
    // callback, which leaves its row untouched.
    const double limit = typed.trimmed().isEmpty() ? INFINITY : LengthFromText(typed);
    const std::shared_ptr<ICadPoint3DEnumerator> points = Point3DEnum->GetEnumerator();
    while (points && points->MoveNext()) {
        const TCadPoint3D point = points->GetCurrent();
        TGeoPointGNSS nearest;
        const double distance = table.GetPointGNSSnearestToXY(point.Y, point.X, 255, nearest);
        if (distance <= limit && WriteElevationResultProc)
            WriteElevationResultProc(nearest.h);
    }
}

void TVozaDuzPointServices::MapID(const std::shared_ptr<ICadPoint3DEnumerable> &Point3DEnum,
                                  const TGetStrProc &WriteMapIDResultProc)
{
    if (!Point3DEnum)
        return;
    const std::shared_ptr<ICadPoint3DEnumerator> points = Point3DEnum->GetEnumerator();
    while (points && points->MoveNext()) {
        const TCadPoint3D point = points->GetCurrent();
        // No callback is made for a skipped point, so its row keeps what it held.
        if (PointIsEmpty(point))
            continue;
        QString sheet;
        GetMapSheetID(500, sheet, point.Y, point.X);
        if (WriteMapIDResultProc)
            WriteMapIDResultProc(sheet);
    }
}

void TVozaDuzPointServices::CoordinateSystemName(const std::shared_ptr<ICadPoint3DEnumerable> &Point3DEnum,
                                                 const TGetStrProc &WriteStringResultProc)
{
    if (!Point3DEnum)
        return;
    const std::shared_ptr<ICadPoint3DEnumerator> points = Point3DEnum->GetEnumerator();
    while (points && points->MoveNext()) {
        const TCadPoint3D point = points->GetCurrent();
        // An empty name is handed over as well, so a row whose point lies in no known system has
        // its former text replaced by an empty one.
        if (WriteStringResultProc)
            WriteStringResultProc(GetProjectionNameByNE(point.Y, point.X));
    }
}

bool TVozaDuzPointServices::ConfirmGeoportalRun(int aCount, int KindOfInfo)
{
    // The bound is inclusive: 50 points start without a question, 51 ask first.
    if (aCount <= 50)
        return true;
    const QString items = KindOfInfo == 1   ? QStringLiteral("rzędnych")
                          : KindOfInfo == 2 ? QStringLiteral("informacji ewidencyjnych")
                                            : QStringLiteral("identyfikatorów działek");
    return VmMessageDlg(QStringLiteral("Pobranie ") + items + QStringLiteral(" dla ") + QString::number(aCount) +
                            QStringLiteral(" punktów może trwać długo i progam może przestać reagować.") +
                            QLatin1Char('\n') + QStringLiteral("Czy chcesz kontynuować?"),
                        TMsgDlgType::mtWarning, mbYes | mbCancel) == mrYes;
}

// The outputs are assigned only on the paths that return true; after false the caller's variables
// hold what they held before.
bool TVozaDuzPointServices::PointIn1992(const TCadPoint3D &aPoint, double &aNorthing, double &aEasting)
{
    const QString system = GetProjectionNameByNE(aPoint.Y, aPoint.X);
    if (system.isEmpty())
        return false;
    if (system == QLatin1String("1992")) {
        aNorthing = aPoint.Y;
        aEasting = aPoint.X;
        return true;
    }
    std::shared_ptr<ICoordinate3DTransformer> transformer;
    if (!TSimpleCoordinateTransformer::TryCreate(system, QStringLiteral("1992"), transformer, true) || !transformer)
        return false;
    double e = 0, n = 0;
    // A result that is infinite or not a number counts as a failure, so it is never sent to the
    // service as a position.
    if (!transformer->Transform(aPoint.X, aPoint.Y, e, n) || !std::isfinite(e) || !std::isfinite(n))
        return false;
    aNorthing = n;
    aEasting = e;
    return true;
}

// Walks the sequence twice: once to count the points for the question and the progress text, once
// to do the work. The sequence must therefore allow a second walk even if GetEnumerator returns
// the same object again. The sheet's enumerator does, because its row goes back to 0 when a walk
// ends.
void TVozaDuzPointServices::GeoportalPlInfo(const std::shared_ptr<ICadPoint3DEnumerable> &Point3DEnum, int KindOfInfo,
                                            const TGetStrProc &WriteStringResultProc,
                                            const TGetDoubleProc &WriteElevationResultProc,
                                            const TGetStrProc &ShowStatusProc)
{
    if (!Point3DEnum)
        return;
    int count = 0;
    {
        const std::shared_ptr<ICadPoint3DEnumerator> points = Point3DEnum->GetEnumerator();
        while (points && points->MoveNext())
            ++count;
    }
    if (!ConfirmGeoportalRun(count, KindOfInfo))
        return;
    const auto status = [&](const QString &aText) {
        if (ShowStatusProc)
            ShowStatusProc(aText);
    };
    const std::shared_ptr<ICadPoint3DEnumerator> points = Point3DEnum->GetEnumerator();
    int n = 0;
    while (points && points->MoveNext()) {
        // Counted before the point is checked, so that the progress reaches the full count even
        // when points are passed over.
        ++n;
        status(QStringLiteral("Pobieranie informacji ") + QString::number(n) + QStringLiteral(" z ") + QString::number(count));
        const TCadPoint3D point = points->GetCurrent();
        if (PointIsEmpty(point))
            continue;
        double n92 = 0, e92 = 0;
        if (!PointIn1992(point, n92, e92))
            continue;
        if (KindOfInfo == 1) {
            const double height = TGeoportalUtils::PobierzRzednaNMT(n92, e92);
            // 1e20 is the answer taken as a failure. It is caught before the callback, or it would
            // be written into the sheet as a height.
            if (height == 1e20) {
                status(QStringLiteral("Wystąpił błąd podaczas pobierania informacji."));
                return;
            }
            if (WriteElevationResultProc)
                WriteElevationResultProc(height);
            continue;
        }
        QString idd, woj, powiat, gmina, obreb, numer, kw, powha, info;
        const int found = TGeoportalUtils::PobierzDzialkaInfo(n92, e92, idd, woj, powiat, gmina, obreb, numer, kw, powha, info);
        if (found == 0) {
            // The service could not be reached: the rest would fail alike, and an empty answer
            // written into the row would pass for "no parcel here".
            status(QStringLiteral("Wystąpił błąd podaczas pobierania informacji."));
            return;
        }
        // A reply that could not be read leaves the row as it was.
        if (found != 1 || !WriteStringResultProc)
            continue;
        // The eight values go into one text, and an empty value still keeps its comma, so the
        // positions stay fixed.
        if (KindOfInfo == 2)
            WriteStringResultProc(QStringList{idd, woj, powiat, gmina, obreb, numer, kw, powha}.join(QLatin1Char(',')));
        else
            WriteStringResultProc(idd);
    }
    // Reached only when the walk ran to its end; after a failure the error text remains the last
    // status.
    status(QStringLiteral("Zakończono pobieranie."));
}
