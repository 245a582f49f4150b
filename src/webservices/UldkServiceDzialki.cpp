// The blocking parcel service; see UldkServiceDzialki.h.
#include "UldkServiceDzialki.h"

#include "CadModelImpl.h"
#include "CadModelProjectionsTools.h"
#include "CoordinateTransformer.h"
#include "GmlAttributeHelpers.h"
#include "KeyValueString.h"
#include "KvoGeoportalDownloader.h"
#include "MessageBus.h"
#include "MessageBusCommon.h"
#include "RvxGeometry.h"
#include "RvxInetTools.h"
#include "SimpleCoordinateTransformer.h"
#include "SysErrors.h"
#include "WaitClock.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace {

// AddParcelEntity puts parcels on this layer and FindDrawnParcelAtPoint accepts only polylines
// lying on it, so both must keep using the same name.
const QString kUldkParcelLayer = QStringLiteral("Geoportal_dzialki-granice");
// Stands in for the parcel's id on copies of parcels the drawing already has; Clean finds the
// copies by it.
const QString kUldkMarkerId = QStringLiteral("{7821FF17-A903-48F3-BC52-20057E7DF053}");

// The ring of a polyline in plane order, without a repeated closing vertex.
std::vector<TCadPoint3D> UldkRing(const std::shared_ptr<ICadModelPolylineEntity> &aPolyline)
{
    std::vector<TCadPoint3D> ring;
    const int n = aPolyline->Get_VertexCount();
    ring.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        ring.push_back(aPolyline->Get_Vertex(i));
    // Only exactly equal X and Y count as a repeat, and one vertex is kept even if all coincide.
    while (ring.size() > 1 && ring.back().X == ring.front().X && ring.back().Y == ring.front().Y)
        ring.pop_back();
    return ring;
}

bool UldkRingContains(const std::vector<TCadPoint3D> &aRing, double aX, double aY)
{
    bool inside = false;
    const size_t n = aRing.size();
    // For an empty ring n - 1 wraps around, but the loop body does not run then. Rings of fewer
    // than three vertices are refused at the end.
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const TCadPoint3D &a = aRing[i], &b = aRing[j];
        if ((a.Y > aY) != (b.Y > aY) && aX < (b.X - a.X) * (aY - a.Y) / (b.Y - a.Y) + a.X)
            inside = !inside;
    }
    return n >= 3 && inside;
}

double UldkSignedArea(const std::vector<TCadPoint3D> &aRing)
{
    // Shoelace sum, positive for a counter-clockwise ring in plane order: (0,0), (2,0), (2,2),
    // (0,2) sums to 8 and returns 4.
    double s = 0;
    for (size_t i = 0, n = aRing.size(); i < n; ++i) {
        const TCadPoint3D &a = aRing[i], &b = aRing[(i + 1) % n];
        s += a.X * b.Y - b.X * a.Y;
    }
    return s / 2;
}

std::vector<std::shared_ptr<ICadModelPolylineEntity>> UldkPolylines(const std::shared_ptr<ICadModelEntities> &aModel)
{
    std::vector<std::shared_ptr<ICadModelPolylineEntity>> out;
    // A null model gives an empty list, and entities other than polylines are skipped.
    for (int i = 0; aModel && i < aModel->Get_Count(); ++i)
        if (auto p = std::dynamic_pointer_cast<ICadModelPolylineEntity>(aModel->Item(i)))
            out.push_back(std::move(p));
    return out;
}

// The crossings of the segment P->Q (geodetic order) with the rings (plane order), each moved
// 1 m beyond its crossing, kept when between P and Q, nearest first.
std::vector<TCadPoint3D> UldkStepPoints(const TCadPoint3D &aP, const TCadPoint3D &aQ,
                                        const std::vector<std::vector<TCadPoint3D>> &aRings)
{
    // Work in plane order: x easting, y northing.
    const double px = aP.Y, py = aP.X, qx = aQ.Y, qy = aQ.X;
    struct TStep {
        long double Distance;
        double X, Y;
    };
    std::vector<TStep> steps;
    for (const auto &ring : aRings) {
        const size_t n = ring.size();
        for (size_t i = 0; n >= 2 && i < n; ++i) {
            const TCadPoint3D &a = ring[i], &b = ring[(i + 1) % n];
            long double cx = 0, cy = 0;
            int status = 0;
            LinesIntersectionExt(px, py, qx, qy, a.X, a.Y, b.X, b.Y, cx, cy, status);
            if (status != RvxLinesMeet)
                continue;
            long double s = 0, offset = 0;
            LineStationOffsetExt(px, py, qx, qy, cx, cy, s, offset);
            // The shift leads away from P on either side: a crossing at station 12 moves to 13,
            // one at -3 to -4. A crossing at P itself goes to -1, so the walk does not get a step
            // for the boundary it stands on.
            const long double shifted = s > 0 ? s + 1.0L : s - 1.0L;
            long double nx = 0, ny = 0;
            PointAlongSegmentExt(px, py, qx, qy, shifted, nx, ny);
            // A crossing less than a metre before Q is dropped: with Q at station 20, one at 19.5
            // would land at 20.5, past the end.
            if (IsPointBetween(px, py, qx, qy, double(nx), double(ny)))
                steps.push_back({std::hypot(nx - px, ny - py), double(nx), double(ny)});
        }
    }
    std::stable_sort(steps.begin(), steps.end(), [](const TStep &l, const TStep &r) { return l.Distance < r.Distance; });
    std::vector<TCadPoint3D> out;
    for (const TStep &s : steps)
        out.push_back({s.Y, s.X, 0}); // back to geodetic order
    return out;
}

} // namespace

TUldkServiceDzialki::TUldkServiceDzialki() = default;

QString TUldkServiceDzialki::MarkerId()
{
    return kUldkMarkerId;
}

void TUldkServiceDzialki::SetOriginalCoordSys(const QString &aOryginalUklWsp, const QString &aOryginalEpsg)
{
    // Set these before the first lookup: FindDrawnParcelAtPoint reads them once, when it collects
    // the drawing's polylines.
    fOryginalUklWsp = aOryginalUklWsp;
    fOryginalEpsg = aOryginalEpsg;
}

bool TUldkServiceDzialki::Progress(const QString &aText, double aPercent)
{
    // Without a handler the work goes on; a handler stops it by clearing the flag.
    bool goOn = true;
    if (FOnProgressUpdate)
        FOnProgressUpdate(aText, goOn, aPercent);
    return goOn;
}

std::shared_ptr<ICadModelPolylineEntity> TUldkServiceDzialki::AddParcelEntity(
    const std::shared_ptr<ICadModelEntities> &aCadModel, const QStringList &aAttributes, const TPointList &aOutline)
{
    // Finds the last vertex that differs from the first. Five points with the closing one repeated
    // give last = 3, so four vertices are drawn and Set_Closed supplies the closing edge.
    int last = aOutline.Count() - 1;
    while (last > 0 && aOutline.GetX(last) == aOutline.GetX(0) && aOutline.GetY(last) == aOutline.GetY(0))
        --last;
    // Three distinct vertices are a parcel too (a triangle).
    if (last < 2)
        return nullptr;
    TCadPoint3DArray vertices;
    vertices.reserve(size_t(last + 1));
    for (int i = 0; i <= last; ++i)
        vertices.push_back({aOutline.GetX(i), aOutline.GetY(i), 0});
    auto creator = std::dynamic_pointer_cast<ICadModelPlanarEntityCreator>(aCadModel);
    if (!creator)
        return nullptr;
    const auto outline = creator->Add3DPoly(vertices);
    outline->Set_LayerName(kUldkParcelLayer);
    outline->Set_XDataString(TKvoGeoportalDownloader::ParcelXDataString(aAttributes));
    outline->Set_Closed(true);
    return outline;
}

std::shared_ptr<ICadModelPolylineEntity> TUldkServiceDzialki::FindDrawnParcelAtPoint(double aNorthing, double aEasting)
{
    // The drawing is asked on the first lookup only and its polylines are kept, so parcels drawn
    // later are not noticed by this object.
    if (!fEntitiesFetched) {
        fEntitiesFetched = true;
        TMSB_ICadModelEntitiesWraper request;
        GetMessageBus().Publish<TMSB_ICadModelEntitiesWraper *>(MSB_CAD_MODEL_ENTITIES_CHANNEL, &request);
        if (!request.CadModelEntities())
            throw EAssertionFailed(QStringLiteral("Brak źródła Entities!!"));
        // Lookups are in 1992, so a drawing in EPSG 2180 needs no transformer and its own
        // polylines are used.
        std::shared_ptr<ICoordinate3DTransformer> transformer;
        if (fOryginalEpsg != QLatin1String("2180"))
            TSimpleCoordinateTransformer::TryCreate(fOryginalUklWsp, QStringLiteral("1992"), transformer, true);
        for (const auto &polyline : UldkPolylines(request.CadModelEntities())) {
            if (!transformer) {
                fEntities.push_back(polyline);
                continue;
            }
            // The transformation changes the entity, so it is applied to a copy and the user's
            // drawing stays as it is. A copy that cannot be transformed is left out of the search.
            auto copy = std::dynamic_pointer_cast<ICadModelPolylineEntity>(polyline->Copy());
            if (copy && TransformCadEntity(copy, *transformer))
                fEntities.push_back(copy);
        }
    }
    for (const auto &polyline : fEntities) {
        if (polyline->Get_XDataString().isEmpty() || polyline->Get_LayerName() != kUldkParcelLayer)
            continue;
        // Rings are in plane order, hence easting goes first here although this method takes
        // northing first.
        if (UldkRingContains(UldkRing(polyline), aEasting, aNorthing))
            return polyline;
    }
    return nullptr;
}

int TUldkServiceDzialki::RunInPointAt(const std::shared_ptr<ICadModelEntities> &aCadModel, double aNorthing,
                                      double aEasting, QString *aId)
{
    // Cleared first so that, after a failure, RunOnLine cannot step out of the previous parcel.
    fLastParcel.reset();
    if (const auto drawn = FindDrawnParcelAtPoint(aNorthing, aEasting)) {
        // A parcel already in the drawing needs no download. Its copy still enters the model,
        // because RunOnLine needs its ring for the next steps and RunInPolygon needs it to see the
        // spot as covered. The marker replaces the id on the copy, so the real id is read from the
        // drawn entity.
        auto copy = std::dynamic_pointer_cast<ICadModelPolylineEntity>(drawn->Copy());
        copy->Set_XDataString(QStringLiteral("id_localid=") + kUldkMarkerId);
        aCadModel->AddObj(copy, true);
        fLastParcel = copy;
        if (aId)
            *aId = KvUnescape(KvGetValue(drawn->Get_XDataString(), QStringLiteral("id_localid")));
        return ResultOK;
    }
    // A lookup that succeeds and leaves the number of cached parcels unchanged is not counted as a
    // request; a failed one is counted.
    const int cachedBefore = TKvoGeoportalDownloader::CachedParcelCount();
    QStringList attributes;
    TPointList outline;
    // Attributes and outline are copied out for use after the call. The holes are not taken over,
    // so the entity shows the outer ring only.
    const int code = TKvoGeoportalDownloader::GetParcelAtPoint(
        aEasting, aNorthing, QString(),
        [&](const QStringList &aAttributes, const TPointList &aOutline, const TPointLists *) {
            attributes = aAttributes;
            outline.AddPointList(&aOutline);
        });
    if (code != ResultOK || TKvoGeoportalDownloader::CachedParcelCount() != cachedBefore)
        ++fRequests;
    if (code != ResultOK)
        return code;
    QString id;
    for (const QString &line : attributes)
        if (line.startsWith(QLatin1String("id=")))
            id = line.mid(3);
    if (aId)
        *aId = id;
    // A parcel drawn already in this run is not drawn twice.
    if (!id.isEmpty())
        for (const auto &polyline : UldkPolylines(aCadModel))
            if (KvUnescape(KvGetValue(polyline->Get_XDataString(), QStringLiteral("id_localid"))) == id) {
                // The walk still needs the ring of the parcel it stands in, even when nothing new
                // is added.
                fLastParcel = polyline;
                return ResultOK;
            }
    // Null for an outline with fewer than three distinct vertices; the result is still ResultOK,
    // and RunOnLine then inserts no steps.
    fLastParcel = AddParcelEntity(aCadModel, attributes, outline);
    return ResultOK;
}

int TUldkServiceDzialki::RunInPointWithRetries(const std::shared_ptr<ICadModelEntities> &aCadModel, double aNorthing,
                                               double aEasting, int aStep, QString *aId)
{
    // A connection failure is tried again after a growing pause; an answer without a parcel is final.
    for (int counter = 0;; ++counter) {
        const int code = RunInPointAt(aCadModel, aNorthing, aEasting, aId);
        // The first attempt is counter 0, so a lasting connection failure is returned after
        // MaxRetries further attempts. The pause argument grows from 1300 to 1600, 1900 and so on.
        if (code != ResultConnection || counter >= MaxRetries)
            return code;
        if (!Progress(QStringLiteral("Pobieram działki (krok nr %1, próba %2)").arg(aStep).arg(counter + 2), -1))
            return ResultCanceled;
        // The pause keeps the windows painting, and the download wait window can stop it.
        if (!DownloadPause(1000 + 300 * (counter + 1)))
            return ResultCanceled;
    }
}

int TUldkServiceDzialki::RunInPoint(const std::shared_ptr<ICadModelEntities> &aCadModel, const TPointList &aPointList)
{
    // An empty list is an error here, whereas RunOnLine and RunInPolygon return ResultOK for it.
    if (aPointList.Count() == 0)
        return ResultBadAnswer;
    const TCadPoint3D p = aPointList.FirstPoint();
    return RunInPointAt(aCadModel, p.X, p.Y, nullptr);
}

int TUldkServiceDzialki::RunOnLine(const std::shared_ptr<ICadModelEntities> &aCadModel, const TPointList &aPointList,
                                   QStringList *aParcels)
{
    // Step points are inserted during the walk, so it runs on a copy and the caller's list keeps
    // its vertices.
    TPointList line;
    line.AddPointList(&aPointList);
    if (!Progress(QStringLiteral("Rozpoczęcie pobierania..."), 0))
        return ResultCanceled;
    if (line.Count() == 0)
        return ResultOK;
    const TCadPoint3D first = line.FirstPoint();
    int result = ResultOK;
    for (int c = 0;; ++c) {
        // Read anew each turn because the line grows. For A-B with one crossing, the lookup at A
        // turns the line into A, s, B; s is looked up next, and the walk ends before B, whose
        // parcel was reached through s.
        const int count = line.Count();
        // A single point is looked up too; a line ends at its last but one vertex.
        if (c > 0 && c > count - 2)
            break;
        const TCadPoint3D p = line.Get_Item(c);
        // Coming back to the starting point ends the walk, since its parcel was the first one
        // fetched.
        if (c > 0 && p.X == first.X && p.Y == first.Y)
            break;
        const double percent = count > 1 ? double(c) * 100.0 / double(count - 1) : 0;
        if (!Progress(QStringLiteral("Pobieram działki (krok nr %1)").arg(c + 1), percent))
            return ResultCanceled;
        QString id;
        result = RunInPointWithRetries(aCadModel, p.X, p.Y, c + 1, &id);
        // A point without a parcel ends the walk too, and its code is returned; parcels added so
        // far stay in the model.
        if (result != ResultOK)
            return result;
        if (aParcels && !id.isEmpty() && !aParcels->contains(id))
            aParcels->append(id);
        if (fLastParcel && c + 1 < line.Count()) {
            // Only the parcel just found is crossed with the rest of the current segment. The
            // steps come nearest first and are inserted in that order, so the next turn enters the
            // neighbouring parcel.
            const std::vector<TCadPoint3D> steps = UldkStepPoints(p, line.Get_Item(c + 1), {UldkRing(fLastParcel)});
            int at = c + 1;
            for (const TCadPoint3D &s : steps)
                line.InsertPoint(at++, s.X, s.Y, 0);
        }
        if (count < 2)
            break;
    }
    return result;
}

int TUldkServiceDzialki::RunInPolygon(const std::shared_ptr<ICadModelEntities> &aCadModel, const TPointList &aPolygon)
{
    TPointList polygon;
    polygon.AddPointList(&aPolygon);
    if (polygon.Count() == 0)
        return ResultOK;
    const TCadPoint3D first = polygon.FirstPoint(), last = polygon.LastPoint();
    // Closing the polygon makes the walk follow its last edge as well.
    if (first.X != last.X || first.Y != last.Y)
        polygon.AddPoint(first.X, first.Y, first.Z);
    // The boundary walk supplies the first parcels; the probes below then spread from their edges
    // into the interior. RunOnLine works on its own copy, so the polygon gains no step points
    // here.
    int result = RunOnLine(aCadModel, polygon, nullptr);

    // The polygon in plane order, for the probes.
    std::vector<TCadPoint3D> area;
    for (int i = 0; i + 1 < polygon.Count(); ++i)
        area.push_back({polygon.GetY(i), polygon.GetX(i), 0});
    // Probes that found nothing new are not tried again: each round either adds a parcel or
    // retires a probe, so the walk ends.
    QSet<QPair<qint64, qint64>> tried;
    // Coordinates are rounded to a thousandth, so 12.3456 becomes 12346 and a probe computed again
    // with tiny rounding differences usually matches its earlier key.
    auto key = [](double x, double y) { return qMakePair(qint64(std::llround(x * 1000)), qint64(std::llround(y * 1000))); };
    while (result == ResultOK) {
        // Rings are collected again each round so that the parcel added last both covers spots and
        // offers new edges.
        const auto polylines = UldkPolylines(aCadModel);
        std::vector<std::vector<TCadPoint3D>> rings;
        for (const auto &p : polylines)
            rings.push_back(UldkRing(p));
        bool found = false;
        double probeX = 0, probeY = 0;
        for (size_t k = 0; k < rings.size() && !found; ++k) {
            const auto &ring = rings[k];
            const size_t n = ring.size();
            if (n < 2)
                continue;
            // The sign follows the ring's direction, so the probe falls on the same side of the
            // boundary whichever way the vertices run.
            const double offset = UldkSignedArea(ring) <= 0 ? 0.05 : -0.05;
            for (size_t i = 0; i < n && !found; ++i) {
                const TCadPoint3D &a = ring[i], &b = ring[(i + 1) % n];
                const double length = std::hypot(b.X - a.X, b.Y - a.Y);
                if (length == 0)
                    continue;
                double x = 0, y = 0;
                // The probe sits beside the middle of the edge: for a 40 m edge, at station 20 and
                // 5 cm off the line.
                StationOffsetToPoint(a.X, a.Y, b.X, b.Y, length / 2, offset, x, y);
                if (tried.contains(key(x, y)) || !UldkRingContains(area, x, y))
                    continue;
                bool covered = false;
                // The test includes the ring the probe came from and the marked copies, so parcels
                // already drawn are not fetched again.
                for (const auto &other : rings)
                    if (UldkRingContains(other, x, y)) {
                        covered = true;
                        break;
                    }
                if (covered)
                    continue;
                // One probe is taken per round, because the parcel it brings may cover the other
                // candidates.
                found = true;
                probeX = x;
                probeY = y;
            }
        }
        if (!found)
            break;
        tried.insert(key(probeX, probeY));
        const int before = aCadModel->Get_Count();
        // The probe is in plane order, so Y is passed as the northing and X as the easting.
        const int code = RunInPointWithRetries(aCadModel, probeY, probeX, 0, nullptr);
        if (code == ResultConnection || code == ResultCanceled)
            result = code;
        // Any other outcome (a parcel, one known already, a spot without parcel) leaves the probe retired.
        Q_UNUSED(before);
    }
    return result;
}

void TUldkServiceDzialki::Clean(const std::shared_ptr<ICadModelEntities> &aCadModel)
{
    if (!aCadModel)
        return;
    // Marked copies serve as coverage while RunInPolygon runs, so they may be removed only after
    // the walk.
    const QString marker = QStringLiteral("id_localid=") + kUldkMarkerId;
    // Runs backwards so that a deletion does not shift the indices still to be visited.
    for (int i = aCadModel->Get_Count() - 1; i >= 0; --i)
        if (const auto e = aCadModel->Item(i); e && e->Get_XDataString().contains(marker))
            aCadModel->DeleteItem(i);
}
