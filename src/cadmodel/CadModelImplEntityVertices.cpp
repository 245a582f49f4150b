// Vertex-list entities: vertex lists, polylines with holes and polylines with bulges (lengths,
// areas, boxes, nearest points, rectangle crossing and offsets).
#include "CadModelImplEntity.h"

#include "CadTypesTools.h"
#include "RvxGeometry.h"
#include "OffsetPolyline.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {


// Below this bulge an arc is drawn as its chord when the box is computed.
constexpr double BoxBulgeTolerance = 1e-5;

// Zero counts as positive, so a product with this sign keeps its magnitude and cannot turn to
// nothing.
double Sign(double v)
{
    return v < 0.0 ? -1.0 : 1.0;
}

void Widen(TCadPoint3D &aMin, TCadPoint3D &aMax, double x, double y)
{
    aMin.X = std::min(aMin.X, x);
    aMin.Y = std::min(aMin.Y, y);
    aMax.X = std::max(aMax.X, x);
    aMax.Y = std::max(aMax.Y, y);
}

void WidenZ(TCadPoint3D &aMin, TCadPoint3D &aMax, double z)
{
    aMin.Z = std::min(aMin.Z, z);
    aMax.Z = std::max(aMax.Z, z);
}

// Valid indexes run from 0 to Count - 1. Count itself is refused, so a caller that allows
// insertion at the end has to let that case through first, as CmPolyarcEntity::InsertVertex does.
void CheckIndex(int Index, int Count)
{
    if (Index < 0 || Index >= Count)
        throw EListError(Index);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// CmVertexListEntity
// ---------------------------------------------------------------------------------------------

std::shared_ptr<ICadModelBaseObject> CmVertexListEntity::CreateEmpty()
{
    return std::make_shared<CmVertexListEntity>();
}

TCadPoint3D CmVertexListEntity::Get_Vertex(int Index)
{
    return fCoordinates.Get_Item(Index);
}

void CmVertexListEntity::Set_Vertex(int Index, const TCadPoint3D &value)
{
    fCoordinates.Set_Item(Index, value);
    GeometryChanged();
}

bool CmVertexListEntity::Get_Closed()
{
    return fClosed;
}

// No GeometryChanged here: the box of a plain vertex list spans its vertices and does not depend
// on the flag. CmPolyarcEntity overrides this because its closing segment may bulge outwards.
void CmVertexListEntity::Set_Closed(bool value)
{
    fClosed = value;
}

void CmVertexListEntity::AppendVertex(double x, double y, double z)
{
    fCoordinates.AddPoint(x, y, z);
    GeometryChanged();
}

void CmVertexListEntity::AppendVertex(const TCadPoint3D &vertex)
{
    fCoordinates.AddPoint(vertex);
    GeometryChanged();
}

void CmVertexListEntity::InsertVertex(int Index, double x, double y, double z)
{
    fCoordinates.InsertPoint(Index, x, y, z);
    GeometryChanged();
}

// Forwards to the overload with coordinates, so a derived class that overrides both must not have
// its own coordinate overload lead back here.
void CmVertexListEntity::InsertVertex(int Index, const TCadPoint3D &vertex)
{
    InsertVertex(Index, vertex.X, vertex.Y, vertex.Z);
}

void CmVertexListEntity::DeleteVertex(int Index)
{
    fCoordinates.DeletePoint(Index);
    GeometryChanged();
}

std::shared_ptr<IPointList> CmVertexListEntity::Get_Coordinates()
{
    // Shares the entity's count: the view cannot outlive the list it shows.
    const std::shared_ptr<IPointList> view = fCoordinates.AsIPointList();
    return std::shared_ptr<IPointList>(shared_from_this(), view.get());
}

int CmVertexListEntity::Get_VertexCount()
{
    return fCoordinates.Count();
}

// Returns false for an empty list and leaves the output arguments as they were. The closed flag is
// passed on, so the closing segment takes part in the search when it is set.
bool CmVertexListEntity::GetClosestPointEx(const TCadPoint3D &RefPoint, TCadPoint3D &ResultPoint,
                                           double &DistanceFromBegin, double &DistanceFromSegmentBegin,
                                           double &DistanceFromRef, int &SegmentIndex)
{
    if (fCoordinates.Count() == 0)
        return false;
    ResultPoint = TPointListTools::GetHorizontalClosestProjectedPoint(
        fCoordinates.AsIPointList(), RefPoint, fClosed, DistanceFromBegin, DistanceFromSegmentBegin,
        DistanceFromRef, SegmentIndex);
    return true;
}

void CmVertexListEntity::Reverse()
{
    fCoordinates.Reverse();
}

// The closing segment is left out even when fClosed is set, because the flag passed on is a fixed
// false.
double CmVertexListEntity::Length()
{
    return TPointListTools::LengthHorizontal(fCoordinates.AsIPointList(), false);
}

// Shared cache for the box of this class and of the polyarc; aWorkOut does the real computation
// and returns false when there is nothing to measure. The caller's points are written only when a
// box was found, so an empty entity leaves them unchanged.
template<class F>
bool CmVertexListEntity::KeptBox(TCadPoint3D &aMin, TCadPoint3D &aMax, F &&aWorkOut)
{
    // Both conditions are needed: a short list has no fBox, and a long one may hold an fBox that
    // is out of date. The kept answer can also be "no box", in which case Min and Max mean nothing
    // and are not handed out.
    if (fBoundingBoxUpdated && fBox) {
        if (fBoundingBoxResult) {
            aMin = fBox->Min;
            aMax = fBox->Max;
        }
        return fBoundingBoxResult;
    }
    TCadPoint3D lo, hi;
    const bool found = aWorkOut(lo, hi);
    if (found) {
        aMin = lo;
        aMax = hi;
    }
    // Only lists longer than KeptBoxVertices pay for a stored box. Shorter ones are measured on
    // every call, and a box left from a time when the list was longer is released here.
    if (fCoordinates.Count() > KeptBoxVertices) {
        if (!fBox)
            fBox = std::make_unique<TKeptBox>();
        fBox->Min = lo;
        fBox->Max = hi;
        fBoundingBoxResult = found;
        fBoundingBoxUpdated = true;
    } else {
        fBox.reset();
    }
    return found;
}

bool CmVertexListEntity::GetBoundingBox(TCadPoint3D &MinPoint, TCadPoint3D &MaxPoint)
{
    return KeptBox(MinPoint, MaxPoint, [this](TCadPoint3D &aMin, TCadPoint3D &aMax) {
        if (fCoordinates.Count() == 0)
            return false;
        fCoordinates.GetBoundingBox(aMin, aMax);
        return true;
    });
}

void CmVertexListEntity::Move(const TCadPoint3D &Vector)
{
    TPointListTools::Translate(fCoordinates, Vector);
    GeometryChanged();
}

void CmVertexListEntity::Rotate(const TCadPoint3D &BasePoint, double RotationAngle)
{
    TPointListTools::Rotate(fCoordinates, BasePoint, RotationAngle);
    GeometryChanged();
}

void CmVertexListEntity::ScaleEntity(const TCadPoint3D &BasePoint, double ScaleFactor)
{
    TPointListTools::Scale(fCoordinates, BasePoint, ScaleFactor);
    GeometryChanged();
}

bool CmVertexListEntity::GetClosestKeyPoint(const TCadPoint3D &RefPoint, PCadPoint3D &ResultPoint)
{
    const PCadPoint3D nearest = fCoordinates.GetHorizontalClosestPoint(RefPoint);
    if (!nearest)
        return false;
    ResultPoint = nearest;
    return true;
}

bool CmVertexListEntity::GetClosestPoint(const TCadPoint3D &RefPoint, TCadPoint3D &ResultPoint)
{
    double fromBegin = 0.0, fromSegmentBegin = 0.0, fromRef = 0.0;
    int segment = 0;
    return GetClosestPointEx(RefPoint, ResultPoint, fromBegin, fromSegmentBegin, fromRef, segment);
}

// The box test comes first to turn away distant entities cheaply; the walk over the segments runs
// only for those that pass it. It relies on the box enclosing the whole entity.
bool CmVertexListEntity::IsCrossingRect(const TCadPoint3D &MinPoint, const TCadPoint3D &MaxPoint)
{
    if (!IsBBCrossingRect(MinPoint, MaxPoint))
        return false;
    return fCoordinates.IsIntersectRect(MinPoint.X, MinPoint.Y, MaxPoint.X, MaxPoint.Y, fClosed);
}

// Vertices inside the polygon are not enough: with a concave polygon, an edge between two inside
// vertices can leave through a notch and come back. So the edges must not cross the outline
// either, which is taken as closed by the final true.
bool CmVertexListEntity::IsInsidePolygon(const std::shared_ptr<IPointList> &Polygon)
{
    if (!Polygon)
        return false;
    const std::shared_ptr<IPointList> vertices = fCoordinates.AsIPointList();
    if (!TPointListTools::IsPointsInPolygon(Polygon, vertices))
        return false;
    return !Polygon->IsIntersectPolyline(vertices, fClosed, true);
}

bool CmVertexListEntity::IsIntersectPolyline(const std::shared_ptr<IPointList> &Polyline,
                                             bool isPolylineClosed)
{
    if (!Polyline)
        return false;
    return Polyline->IsIntersectPolyline(fCoordinates.AsIPointList(), fClosed, isPolylineClosed);
}

// Copying from itself stops after the base class step, so the list is not assigned to itself.
void CmVertexListEntity::CopyGeometryFromEntity(const std::shared_ptr<ICadModelEntity> &aFrom)
{
    CmVertexListEntity &source = SourceAs<CmVertexListEntity>(aFrom);
    CmEntity::CopyGeometryFromEntity(aFrom);
    if (&source == this)
        return;
    fClosed = source.fClosed;
    fCoordinates.Assign(source.fCoordinates);
}

// Z receives one height for each resulting vertex. The bulge argument is not used here, so a
// caller that passes a vector finds it as it was and must take that as "bulges not changed".
bool CmVertexListEntity::OffsetVertices(double Distance, std::vector<double> &X,
                                        std::vector<double> &Y, std::vector<double> &Z,
                                        std::vector<double> * /*Bulges*/)
{
    std::vector<double> xs, ys, zs;
    TPointListTools::ToDynArrays(fCoordinates.AsIPointList(), xs, ys, zs);
    if (!OffsetPolyline(fClosed, xs, ys, zs, Distance, X, Y, Z))
        return false;
    // Only a plain polyline may lose vertices on the way: the others carry one item per vertex.
    return Get_EntityType() == cmePolyline || int(X.size()) == fCoordinates.Count();
}

// Builds the result on a copy of this entity and replaces its vertices, so this entity is not
// altered. Which kind of offset is made depends on the OffsetVertices of the actual class. A null
// result means that the offset failed or that the copy is not a vertex list.
std::shared_ptr<ICadModelEntity> CmVertexListEntity::Offset(double Distance)
{
    std::vector<double> x, y, z, bulges;
    if (!OffsetVertices(Distance, x, y, z, &bulges))
        return nullptr;
    const std::shared_ptr<ICadModelEntity> copy = Copy();
    auto *target = dynamic_cast<CmVertexListEntity *>(copy.get());
    if (!target)
        return nullptr;
    // The list is filled directly and not through AppendVertex, which in a polyarc would also add
    // a zero bulge for each point and leave more bulges than vertices.
    target->fCoordinates.Clear();
    target->fCoordinates.AddPointList(x, y, z, int(x.size()));
    if (auto *polyarc = dynamic_cast<CmPolyarcEntity *>(target)) {
        // The sizes agree when the arc offset delivered its own bulges. After the straight offset
        // the vector is still empty and the copied bulges stay; they fit, since that route refuses
        // a changed vertex count for a polyarc.
        if (bulges.size() == x.size())
            polyarc->Bulges = std::move(bulges);
    }
    target->GeometryChanged();
    return copy;
}

// ---------------------------------------------------------------------------------------------
// CmPolylineEntity
// ---------------------------------------------------------------------------------------------

CmPolylineEntity::~CmPolylineEntity()
{
    // Interiors() hands out shared pointers, so a caller may still hold the collection when the
    // polyline goes. Emptying it keeps the holes from living on in a collection whose owner is
    // gone.
    if (fInteriors)
        fInteriors->Clear();
}

std::shared_ptr<ICadModelBaseObject> CmPolylineEntity::CreateEmpty()
{
    return std::make_shared<CmPolylineEntity>();
}

std::shared_ptr<CmEntity> CmPolylineEntity::NewCopyTarget()
{
    return NewIfExactly<CmPolylineEntity>();
}

int CmPolylineEntity::Get_EntityType()
{
    return cmePolyline;
}

quint8 CmPolylineEntity::Get_PolyType()
{
    return fPolyType;
}

void CmPolylineEntity::Set_PolyType(quint8 value)
{
    fPolyType = value;
}

// The collection is made at the first request and gets this polyline as its owner. Asking for it
// therefore allocates even when there are no holes; use HasInteriors or ExistingInteriors for a
// mere look.
std::shared_ptr<ICadModelPlanarEntities> CmPolylineEntity::Interiors()
{
    if (!fInteriors) {
        fInteriors = std::make_shared<CmEntities>();
        fInteriors->Set_Owner(SelfAsInterface());
    }
    return fInteriors;
}

bool CmPolylineEntity::HasInteriors()
{
    return fInteriors && fInteriors->Get_Count() > 0;
}

// Gives the holes without creating an empty collection: null for a model polyline that has none.
// For another implementation of the interface nothing is known beforehand, so its Interiors() is
// called and may return an empty collection.
std::shared_ptr<ICadModelPlanarEntities> ExistingInteriors(ICadModelPolylineEntity &aPolyline)
{
    // The model's own polylines are told by their class, without a cast through the hierarchy.
    CmEntity *const cm = aPolyline.QueryCmEntity();
    CmPolylineEntity *model = nullptr;
    // An exact type match makes the static_cast valid and saves the dynamic_cast. Classes derived
    // further do not match and take the slower branch, with the same outcome.
    if (cm && (typeid(*cm) == typeid(CmPolylineEntity) || typeid(*cm) == typeid(CmPolyarcEntity)))
        model = static_cast<CmPolylineEntity *>(cm);
    else
        model = dynamic_cast<CmPolylineEntity *>(&aPolyline);
    if (model && !model->HasInteriors())
        return nullptr;
    return aPolyline.Interiors();
}

// Measures the outline alone; holes are not subtracted. The result keeps the sign that the point
// list gives it for the direction of the vertices.
double CmPolylineEntity::Area()
{
    if (fCoordinates.Count() == 0)
        return 0.0;
    return fCoordinates.Area();
}

void CmPolylineEntity::CopySpecificPropertiesFromEntity(const std::shared_ptr<ICadModelEntity> &aFrom)
{
    fPolyType = SourceAs<CmPolylineEntity>(aFrom).fPolyType;
}

// Holes are deep copies made with Copy(), so the two polylines do not share them. Holes already
// present are dropped first, also when the source has none.
void CmPolylineEntity::CopyGeometryFromEntity(const std::shared_ptr<ICadModelEntity> &aFrom)
{
    CmPolylineEntity &source = SourceAs<CmPolylineEntity>(aFrom);
    CmVertexListEntity::CopyGeometryFromEntity(aFrom);
    // Without this return, copying from itself would clear the holes below before they could be
    // read as the source.
    if (&source == this)
        return;
    if (fInteriors)
        fInteriors->Clear();
    if (!source.fInteriors || source.fInteriors->Get_Count() == 0)
        return;
    const std::shared_ptr<ICadModelPlanarEntities> own = Interiors();
    const int count = source.fInteriors->Get_Count();
    for (int i = 0; i < count; ++i) {
        if (const std::shared_ptr<ICadModelEntity> hole = source.fInteriors->Item(i)) {
            if (std::shared_ptr<ICadModelEntity> copy = hole->Copy())
                own->AddObj(copy, true);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// CmPolyarcEntity
// ---------------------------------------------------------------------------------------------

std::shared_ptr<ICadModelBaseObject> CmPolyarcEntity::CreateEmpty()
{
    return std::make_shared<CmPolyarcEntity>();
}

std::shared_ptr<CmEntity> CmPolyarcEntity::NewCopyTarget()
{
    return NewIfExactly<CmPolyarcEntity>();
}

int CmPolyarcEntity::Get_EntityType()
{
    return cmePolyarc;
}

// AppendVertex adds the vertex together with a zero bulge, which is then overwritten. That is why
// Bulges.back() exists here even for the first vertex.
void CmPolyarcEntity::AddVertexB(double x, double y, double z, double bulge)
{
    AppendVertex(x, y, z);
    Bulges.back() = bulge;
}

double CmPolyarcEntity::GetBulge(int Index)
{
    CheckIndex(Index, int(Bulges.size()));
    return Bulges[size_t(Index)];
}

// Bulges[i] shapes the segment from vertex i to the next one, and the last entry belongs to the
// closing segment. The bulge is the tangent of a quarter of the sweep: 0 is straight, 1 a half
// circle counter-clockwise, -1 a half circle clockwise.
void CmPolyarcEntity::SetBulge(int Index, double bulge)
{
    CheckIndex(Index, int(Bulges.size()));
    Bulges[size_t(Index)] = bulge;
    // The arc's extent is part of the box.
    GeometryChanged();
}

void CmPolyarcEntity::Set_Closed(bool value)
{
    CmPolylineEntity::Set_Closed(value);
    // The closing arc is part of the box.
    GeometryChanged();
}

// Both AppendVertex overloads add a zero bulge, which keeps one bulge per vertex. The bulge goes
// in first, so the two lists already match when the base class reports the change.
void CmPolyarcEntity::AppendVertex(double x, double y, double z)
{
    Bulges.push_back(0.0);
    CmPolylineEntity::AppendVertex(x, y, z);
}

void CmPolyarcEntity::AppendVertex(const TCadPoint3D &vertex)
{
    Bulges.push_back(0.0);
    CmPolylineEntity::AppendVertex(vertex);
}

void CmPolyarcEntity::InsertVertex(int Index, double x, double y, double z)
{
    InsertVertex(Index, TCadPoint3D{x, y, z});
}

// An Index equal to the count appends. The new vertex starts a straight segment, while the segment
// before it keeps its bulge and now ends at the new vertex: bulges 0.5, 0 become 0.5, 0, 0 after
// an insertion at 1.
void CmPolyarcEntity::InsertVertex(int Index, const TCadPoint3D &vertex)
{
    if (Index != fCoordinates.Count())
        CheckIndex(Index, fCoordinates.Count());
    Bulges.insert(Bulges.begin() + Index, 0.0);
    // Writes to the list directly: the base overload for a point forwards to the one with
    // coordinates, which this class sends back to this method.
    fCoordinates.InsertPoint(Index, vertex);
    GeometryChanged();
}

// The index is checked before anything is erased, so a bad one leaves both lists intact. The bulge
// of the segment that left the vertex goes with it; the segment before keeps its bulge and now
// runs to the following vertex.
void CmPolyarcEntity::DeleteVertex(int Index)
{
    CheckIndex(Index, fCoordinates.Count());
    Bulges.erase(Bulges.begin() + Index);
    CmPolylineEntity::DeleteVertex(Index);
}

void CmPolyarcEntity::Reverse()
{
    CmPolylineEntity::Reverse();
    // Segment k of the reversed line is old segment n - 2 - k run backwards; the closing
    // segment stays the closing one.
    if (Bulges.empty())
        return;
    // With bulges 0.1, 0.2, 0.3, 0.4 the reversal gives 0.4, 0.3, 0.2, 0.1 and the rotation 0.3,
    // 0.2, 0.1, 0.4, so the closing bulge is last again. The signs then flip, since an arc run
    // backwards turns the other way.
    std::reverse(Bulges.begin(), Bulges.end());
    std::rotate(Bulges.begin(), Bulges.begin() + 1, Bulges.end());
    for (double &b : Bulges)
        b = -b;
}

// Runs over the segments between successive vertices; the closing one is not counted, whatever the
// flag, as in the base class.
double CmPolyarcEntity::Length()
{
    const int n = fCoordinates.Count();
    double length = 0.0;
    for (int i = 0; i + 1 < n; ++i) {
        const TCadPoint3D p = fCoordinates.Get_Item(i);
        const TCadPoint3D q = fCoordinates.Get_Item(i + 1);
        const double chord = p.Distance2D(q);
        const double b = BulgeOf(i);
        if (b == 0.0 || chord == 0.0) {
            length += chord;
            continue;
        }
        // The sweep is four times the arc tangent of the bulge, and the radius is chord / (2
        // sin(theta / 2)). A bulge of 1 over a chord of 2 gives a sweep of pi, a radius of 1 and a
        // length of pi. Straight and zero-length segments were handled above because the sine
        // would be zero or the arc undefined.
        const double theta = 4.0 * std::fabs(std::atan(b));
        length += theta * chord / (2.0 * std::sin(theta / 2.0));
    }
    return length;
}

// Two vertices 2 apart with bulges 1 and 1 form a counter-clockwise circle of radius 1. The vertex
// polygon contributes 0 and each arc takes away 4 * pi / 8, which gives -pi. A negative bulge
// makes theta - sin theta negative and so adds area.
double CmPolyarcEntity::Area()
{
    const int n = fCoordinates.Count();
    if (n == 0)
        return 0.0;
    // The vertex polygon (positive clockwise) less, for every arc, the circular segment between
    // chord and arc, signed by the arc's turn: a counter-clockwise arc lies right of its chord.
    // The closing segment counts whatever the closed flag, as for the vertex polygon.
    double area = fCoordinates.Area();
    for (int i = 0; i < n; ++i) {
        const double b = BulgeOf(i);
        if (b == 0.0)
            continue;
        const TCadPoint3D p = fCoordinates.Get_Item(i);
        const TCadPoint3D q = fCoordinates.Get_Item((i + 1) % n);
        const double chord = p.Distance2D(q);
        if (chord == 0.0)
            continue;
        const double theta = 4.0 * std::atan(b);
        const double halfSin = std::sin(theta / 2.0);
        // r^2 / 2 * (theta - sin theta) with r = chord / (2 |sin(theta / 2)|).
        area -= chord * chord * (theta - std::sin(theta)) / (8.0 * halfSin * halfSin);
    }
    return area;
}

bool CmPolyarcEntity::GetBoundingBox(TCadPoint3D &MinPoint, TCadPoint3D &MaxPoint)
{
    return KeptBox(MinPoint, MaxPoint, [this](TCadPoint3D &aMin, TCadPoint3D &aMax) {
        const int n = fCoordinates.Count();
        if (n == 0)
            return false;
        aMin = aMax = fCoordinates.Get_Item(0);
        // A straight closing segment lies within the box of its two end vertices, so the extra
        // step is taken only when the closing segment bulges.
        const int segments = (fClosed && BulgeOf(n - 1) != 0.0) ? n : n - 1;
        for (int i = 0; i < segments; ++i) {
            const TCadPoint3D p = fCoordinates.Get_Item(i);
            const TCadPoint3D q = fCoordinates.Get_Item((i + 1) % n);
            const double b = BulgeOf(i);
            // An arc rises above its chord by half the chord times the bulge, so at the tolerance
            // a chord of 100 is missed by about 0.0005. Coincident ends define no arc and are
            // widened as a point.
            if (std::fabs(b) >= BoxBulgeTolerance && !(p.X == q.X && p.Y == q.Y)) {
                double xc, yc, r, sweep, start, minX, minY, maxX, maxY;
                BulgeToArc(p.X, p.Y, q.X, q.Y, b, xc, yc, r, sweep, start);
                ArcBoundingBox(xc, yc, r, start, sweep, minX, minY, maxX, maxY);
                Widen(aMin, aMax, minX, minY);
                Widen(aMin, aMax, maxX, maxY);
            } else {
                Widen(aMin, aMax, q.X, q.Y);
            }
            WidenZ(aMin, aMax, q.Z);
        }
        return true;
    });
}

// Tests the true arcs and not their chords, and stops at the first segment that touches the
// rectangle. Arcs with coincident ends go through the straight test, since no circle can be
// derived from them.
bool CmPolyarcEntity::IsCrossingRect(const TCadPoint3D &MinPoint, const TCadPoint3D &MaxPoint)
{
    if (!IsBBCrossingRect(MinPoint, MaxPoint))
        return false;
    const int n = fCoordinates.Count();
    const int segments = fClosed ? n : n - 1;
    for (int i = 0; i < segments; ++i) {
        const TCadPoint3D p = fCoordinates.Get_Item(i);
        const TCadPoint3D q = fCoordinates.Get_Item((i + 1) % n);
        const double b = BulgeOf(i);
        if (b != 0.0 && !(p.X == q.X && p.Y == q.Y)) {
            double xc, yc, r, sweep, start;
            BulgeToArc(p.X, p.Y, q.X, q.Y, b, xc, yc, r, sweep, start);
            if (ArcIntersectsRect(xc, yc, r, start, sweep, MinPoint.X, MinPoint.Y, MaxPoint.X, MaxPoint.Y))
                return true;
        } else if (SegmentIntersectsRect(p.X, p.Y, q.X, q.Y, MinPoint.X, MinPoint.Y, MaxPoint.X, MaxPoint.Y)) {
            return true;
        }
    }
    return false;
}

// Keeps the best candidate so far while walking the segments. DistanceFromRef is signed for points
// found inside a segment and unsigned at a vertex, so comparisons use absolute values. The
// comparison is strict, so of equally near candidates the first one stays.
bool CmPolyarcEntity::GetClosestPointEx(const TCadPoint3D &RefPoint, TCadPoint3D &ResultPoint,
                                        double &DistanceFromBegin, double &DistanceFromSegmentBegin,
                                        double &DistanceFromRef, int &SegmentIndex)
{
    const int n = fCoordinates.Count();
    if (n == 0)
        return false;
    // Vertex 0 is the first candidate because the loop offers only end vertices. For an open line
    // its start would otherwise be missed. If nothing nearer turns up, SegmentIndex stays 0.
    ResultPoint = fCoordinates.Get_Item(0);
    DistanceFromRef = ResultPoint.Distance2D(RefPoint);
    SegmentIndex = 0;
    DistanceFromSegmentBegin = 0.0;
    DistanceFromBegin = 0.0;
    double running = 0.0;
    // Where the reference point lies beyond the segment, its end vertex is the candidate.
    auto takeSegmentEnd = [&](int i, const TCadPoint3D &q, double dQ, double chord) {
        if (dQ < std::fabs(DistanceFromRef)) {
            DistanceFromRef = dQ;
            SegmentIndex = i + 2;
            DistanceFromSegmentBegin = chord;
            DistanceFromBegin = running + chord;
            ResultPoint = q;
        }
    };
    const int segments = fClosed ? n : n - 1;
    for (int i = 0; i < segments; ++i) {
        const TCadPoint3D p = fCoordinates.Get_Item(i);
        const TCadPoint3D q = fCoordinates.Get_Item((i + 1) % n);
        const double b = BulgeOf(i);
        const double chord = p.Distance2D(q);
        const double dP = p.Distance2D(RefPoint);
        const double dQ = q.Distance2D(RefPoint);
        double segmentLength = chord;
        if (chord != 0.0 && b != 0.0) {
            double xc, yc, r, theta, alpha;
            BulgeToArc(p.X, p.Y, q.X, q.Y, b, xc, yc, r, theta, alpha);
            segmentLength = std::fabs(theta * r);
            const double direction = Atan2(RefPoint.Y - yc, RefPoint.X - xc);
            // The nearest point of an arc lies on the ray from the centre through the reference
            // point, provided that ray falls within the sweep. Outside the sweep an end of the arc
            // is nearest.
            if (AngleInSweep(direction, alpha, theta)) {
                const double fromCentre = Distance2D(xc, yc, RefPoint.X, RefPoint.Y);
                const double signedDistance = Sign(theta) * (r - fromCentre);
                if (std::fabs(signedDistance) < std::fabs(DistanceFromRef)) {
                    // The angle travelled from the arc's start, counted in its own direction of
                    // turn. For a clockwise arc starting at 90 degrees and a direction of 60
                    // degrees it is 30 degrees. Times the radius it is the distance along the arc,
                    // and its share of the sweep interpolates Z.
                    const double beta = FloatMod(Sign(theta) * (direction - alpha), RvxTwoPi, true);
                    DistanceFromRef = signedDistance;
                    SegmentIndex = i + 1;
                    DistanceFromSegmentBegin = beta * r;
                    DistanceFromBegin = running + DistanceFromSegmentBegin;
                    ResultPoint.X = xc + r * std::cos(direction);
                    ResultPoint.Y = yc + r * std::sin(direction);
                    ResultPoint.Z = p.Z + beta * (q.Z - p.Z) / std::fabs(theta);
                }
            } else {
                takeSegmentEnd(i, q, dQ, chord);
            }
        } else {
            // The foot of the perpendicular falls inside the segment when the angle at the nearer
            // end is acute, tested with squared sides. For (0,0)-(10,0) and the point (3,4), 65 <
            // 100 + 25 holds; for (-3,4), 185 < 125 does not, and the start was already offered as
            // an earlier candidate.
            const bool projected = chord != 0.0
                                   && (dQ > dP ? dQ * dQ < chord * chord + dP * dP
                                               : dP * dP < dQ * dQ + chord * chord);
            if (projected) {
                double station, offset;
                LineStationOffset(p.X, p.Y, q.X, q.Y, RefPoint.X, RefPoint.Y, station, offset);
                if (std::fabs(offset) < std::fabs(DistanceFromRef)) {
                    DistanceFromRef = offset;
                    SegmentIndex = i + 1;
                    DistanceFromSegmentBegin = station;
                    DistanceFromBegin = running + station;
                    PointAlongSegment(p.X, p.Y, q.X, q.Y, station, ResultPoint.X, ResultPoint.Y);
                    ResultPoint.Z = p.Z + (q.Z - p.Z) * station / chord;
                }
            } else {
                takeSegmentEnd(i, q, dQ, chord);
            }
        }
        // Arcs add their arc length here and not their chord, so the distances reported for later
        // segments are measured along the curve.
        running += segmentLength;
    }
    return true;
}

// The self check spares a needless assignment. The bulges are copied after the vertices, and the
// two must be copied together to keep one bulge per vertex.
void CmPolyarcEntity::CopyGeometryFromEntity(const std::shared_ptr<ICadModelEntity> &aFrom)
{
    CmPolyarcEntity &source = SourceAs<CmPolyarcEntity>(aFrom);
    CmPolylineEntity::CopyGeometryFromEntity(aFrom);
    if (&source != this)
        Bulges = source.Bulges;
}

// Unlike the straight offset, this one may return more vertices than it was given, because a round
// join adds one. The bulges are rebuilt to match, so X, Y, Z and NewBulges have equal sizes on
// success.
bool CmPolyarcEntity::OffsetVertices(double Distance, std::vector<double> &X, std::vector<double> &Y,
                                     std::vector<double> &Z, std::vector<double> *NewBulges)
{
    const int n = fCoordinates.Count();
    const int segments = fClosed ? n : n - 1;
    bool hasArc = false;
    for (int i = 0; i < segments && !hasArc; ++i)
        hasArc = BulgeOf(i) != 0.0;
    // Straight segments only: the mitred offset of the plain polyline.
    if (!hasArc)
        return CmPolylineEntity::OffsetVertices(Distance, X, Y, Z, NewBulges);

    std::vector<TCadPoint3D> vertices(static_cast<size_t>(n)), offsetVertices;
    for (int i = 0; i < n; ++i)
        vertices[size_t(i)] = fCoordinates.Get_Item(i);
    std::vector<double> bulges(static_cast<size_t>(n)), offsetBulges;
    for (int i = 0; i < n; ++i)
        bulges[size_t(i)] = BulgeOf(i);
    if (!OffsetPolyarc(fClosed, vertices, bulges, Distance, offsetVertices, offsetBulges))
        return false;
    const int m = int(offsetVertices.size());
    X.resize(size_t(m));
    Y.resize(size_t(m));
    Z.resize(size_t(m));
    for (int i = 0; i < m; ++i) {
        X[size_t(i)] = offsetVertices[size_t(i)].X;
        Y[size_t(i)] = offsetVertices[size_t(i)].Y;
        Z[size_t(i)] = offsetVertices[size_t(i)].Z;
    }
    if (NewBulges)
        *NewBulges = std::move(offsetBulges);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Offset of a polyline with bulges
// ---------------------------------------------------------------------------------------------

namespace {

// Two offset positions closer than this are one point (the segments meet tangentially).
constexpr double JoinTolerance = 1e-7;

// One segment of the polyline and its offset curve: a line through (X1, Y1)-(X2, Y2), or the
// circle about (Cx, Cy) with radius R.
struct TOffsetSegment
{
    // When this stays false the remaining fields keep their defaults and must not be used for
    // geometry.
    bool Real = false; // a chord of non-zero length
    bool Arc = false;
    double Theta = 0.0; // signed sweep of an arc
    // R is the radius after the offset, not that of the original arc; the centre is common to
    // both.
    double Cx = 0.0, Cy = 0.0, R = 0.0;
    double Ux = 0.0, Uy = 0.0; // unit direction of a line
    // The offset curve's end points at the segment's start and end vertex.
    double Sx = 0.0, Sy = 0.0, Ex = 0.0, Ey = 0.0;
};

// Points where the two offset curves meet (0, 1 or 2).
int CurvesMeet(const TOffsetSegment &a, const TOffsetSegment &b, double px[2], double py[2])
{
    // The segments are taken as unbounded lines and full circles, so a meeting point may lie
    // beyond their ends. The caller picks the suitable one. Only as many entries of px and py as
    // the returned count are meaningful.
    if (!a.Arc && !b.Arc) {
        double x, y;
        int status;
        LinesIntersection(a.Sx, a.Sy, a.Ex, a.Ey, b.Sx, b.Sy, b.Ex, b.Ey, x, y, status);
        if (status == RvxLinesParallel)
            return 0;
        px[0] = x;
        py[0] = y;
        return 1;
    }
    if (a.Arc != b.Arc) {
        const TOffsetSegment &line = a.Arc ? b : a;
        const TOffsetSegment &arc = a.Arc ? a : b;
        return CircleLineIntersections(line.Sx, line.Sy, line.Ex, line.Ey, arc.Cx, arc.Cy, arc.R,
                                       px[0], py[0], px[1], py[1]);
    }
    // Two circles.
    const double dx = b.Cx - a.Cx, dy = b.Cy - a.Cy;
    const double d = std::hypot(dx, dy);
    // Circles with a common centre have no distinct crossing points, and the formulas below divide
    // by d.
    if (d == 0.0)
        return 0;
    // The distance from a's centre, along the line of centres, to the chord that joins the
    // crossings; h is half that chord. Two circles of radius 5 with centres 6 apart give along = 3
    // and h = 4, so for centres (0,0) and (6,0) the points are (3,4) and (3,-4).
    const double along = (a.R * a.R - b.R * b.R + d * d) / (2.0 * d);
    double h2 = a.R * a.R - along * along;
    if (h2 < 0.0) {
        // Circles that only just touch lose their contact to rounding.
        if (h2 < -1e-9 * a.R * a.R)
            return 0;
        h2 = 0.0;
    }
    const double h = std::sqrt(h2);
    const double mx = a.Cx + along * dx / d, my = a.Cy + along * dy / d;
    px[0] = mx - h * dy / d;
    py[0] = my + h * dx / d;
    px[1] = mx + h * dy / d;
    py[1] = my - h * dx / d;
    return h == 0.0 ? 1 : 2;
}

} // namespace

// Works in three passes: each segment is offset by itself, neighbours are joined at the vertices,
// and the bulges are then computed from the joined points. A positive distance goes to the right
// of the running direction. On false the output vectors may hold partial results and must be
// ignored.
bool OffsetPolyarc(bool Closed, const std::vector<TCadPoint3D> &Vertices,
                   const std::vector<double> &Bulges, double Distance,
                   std::vector<TCadPoint3D> &NewVertices, std::vector<double> &NewBulges)
{
    NewVertices.clear();
    NewBulges.clear();
    const int n = int(Vertices.size());
    if (n < 2 || int(Bulges.size()) != n)
        return false;
    const int segmentCount = Closed ? n : n - 1;
    const double d = Distance;

    std::vector<TOffsetSegment> segments(static_cast<size_t>(segmentCount));
    bool anyReal = false;
    for (int k = 0; k < segmentCount; ++k) {
        const TCadPoint3D &p = Vertices[size_t(k)];
        const TCadPoint3D &q = Vertices[size_t((k + 1) % n)];
        TOffsetSegment &s = segments[size_t(k)];
        const double chord = p.Distance2D(q);
        s.Real = chord > 0.0;
        if (!s.Real)
            continue;
        anyReal = true;
        const double b = Bulges[size_t(k)];
        if (b != 0.0) {
            double start;
            s.Arc = true;
            BulgeToArc(p.X, p.Y, q.X, q.Y, b, s.Cx, s.Cy, s.R, s.Theta, start);
            // Right of a counter-clockwise arc is away from its centre.
            s.R += Sign(s.Theta) * d;
            // A radius of 10 with a distance of 2 becomes 12 on a counter-clockwise arc and 8 on a
            // clockwise one. When the distance uses up the radius no arc is left and the whole
            // offset fails. The negated form also turns away a radius that is not a number.
            if (!(s.R > JoinTolerance))
                return false;
            // The ends move along the rays from the centre, so before any trimming the offset arc
            // keeps the sweep of the original.
            const double a1 = Atan2(p.Y - s.Cy, p.X - s.Cx);
            const double a2 = Atan2(q.Y - s.Cy, q.X - s.Cx);
            s.Sx = s.Cx + s.R * std::cos(a1);
            s.Sy = s.Cy + s.R * std::sin(a1);
            s.Ex = s.Cx + s.R * std::cos(a2);
            s.Ey = s.Cy + s.R * std::sin(a2);
        } else {
            // For (0,0)-(10,0) and a distance of 2 the direction is (1,0), and the offset line
            // runs from (0,-2) to (10,-2), to the right of the segment.
            s.Ux = (q.X - p.X) / chord;
            s.Uy = (q.Y - p.Y) / chord;
            // The right-hand normal of the direction (Ux, Uy) is (Uy, -Ux).
            s.Sx = p.X + d * s.Uy;
            s.Sy = p.Y - d * s.Ux;
            s.Ex = q.X + d * s.Uy;
            s.Ey = q.Y - d * s.Ux;
        }
    }
    if (!anyReal)
        return false;

    // The real segments that arrive at and leave vertex i (zero-length ones are passed over).
    auto incoming = [&](int i) -> int {
        for (int step = 1; step <= segmentCount; ++step) {
            const int k = i - step;
            if (!Closed && k < 0)
                return -1;
            // The double remainder maps negative numbers into range when a closed line wraps: with
            // 4 segments, -1 becomes 3. An open line has returned -1 by then, so its first vertex
            // has no incoming segment.
            const int kk = (k % segmentCount + segmentCount) % segmentCount;
            if (segments[size_t(kk)].Real)
                return kk;
        }
        return -1;
    };
    auto outgoing = [&](int i) -> int {
        for (int step = 0; step < segmentCount; ++step) {
            const int k = i + step;
            if (!Closed && k >= segmentCount)
                return -1;
            const int kk = k % segmentCount;
            if (segments[size_t(kk)].Real)
                return kk;
        }
        return -1;
    };

    // Each input vertex gives one output vertex, and a second one where the offset curves
    // leave a gap at an outer corner without meeting: the gap is closed by an arc about the
    // vertex (a round join). Segment[j] is the input segment that leaves output vertex j
    // (-1 for a join arc, whose bulge JoinBulge[j] holds).
    std::vector<int> segmentOf;
    std::vector<double> joinBulge;
    NewVertices.reserve(size_t(n));
    auto put = [&](double x, double y, double z, int segment, double bulge) {
        NewVertices.push_back(TCadPoint3D{x, y, z});
        segmentOf.push_back(segment);
        joinBulge.push_back(bulge);
    };
    for (int i = 0; i < n; ++i) {
        // The two ends of a zero-length segment see the same pair of real segments, since the
        // search passes over it in both directions.
        const int in = incoming(i), out = outgoing(i);
        const TCadPoint3D &vertex = Vertices[size_t(i)];
        // The segment that leaves this vertex (a zero-length one keeps its own bulge).
        const int leaving = i < segmentCount ? i : -2;
        if (in < 0 && out < 0)
            return false;
        if (in < 0) {
            put(segments[size_t(out)].Sx, segments[size_t(out)].Sy, vertex.Z, leaving, 0.0);
            continue;
        }
        const TOffsetSegment &a = segments[size_t(in)];
        if (out < 0) {
            put(a.Ex, a.Ey, vertex.Z, leaving, 0.0);
            continue;
        }
        const TOffsetSegment &b = segments[size_t(out)];
        // Curves that continue tangentially already share their end here. Computing a meeting
        // point for them would be unstable, since nearly parallel curves cross at a poorly defined
        // place.
        if (Distance2D(a.Ex, a.Ey, b.Sx, b.Sy) < JoinTolerance) {
            put(a.Ex, a.Ey, vertex.Z, leaving, 0.0);
            continue;
        }
        // A corner: the offset curves are extended or trimmed to where they meet, the meeting
        // point nearest to the two offset ends.
        double px[2], py[2];
        // For the corner (0,0)-(10,0)-(10,10) and a distance of 2 the offset ends are (10,-2) and
        // (12,0), and the lines y = -2 and x = 12 meet at (12,-2). With two crossings, the one
        // nearer the midpoint of the offset ends belongs to this corner.
        const int found = CurvesMeet(a, b, px, py);
        if (found > 0) {
            const double mx = (a.Ex + b.Sx) / 2.0, my = (a.Ey + b.Sy) / 2.0;
            int best = 0;
            if (found == 2 && Distance2D(px[1], py[1], mx, my) < Distance2D(px[0], py[0], mx, my))
                best = 1;
            put(px[best], py[best], vertex.Z, leaving, 0.0);
            continue;
        }
        // No meeting point. On the outer side of the turn the curves part: join them round.
        // On the inner side a segment has been passed through: the offset fails.
        const double a1 = Atan2(a.Ey - vertex.Y, a.Ex - vertex.X);
        const double a2 = Atan2(b.Sy - vertex.Y, b.Sx - vertex.X);
        const double sweep = FloatMod(a2 - a1, RvxTwoPi, false);
        // A turn to the left leaves a gap on the right, where a positive distance goes.
        const double ax = a.Ex - vertex.X, ay = a.Ey - vertex.Y;
        const double bx = b.Sx - vertex.X, by = b.Sy - vertex.Y;
        // The cross product of the two directions from the vertex is positive for a left turn. Its
        // sign must agree with that of the distance: a positive distance opens a gap at left turns
        // and a negative one at right turns.
        const bool outer = (d > 0.0) == (ax * by - ay * bx > 0.0);
        if (!outer)
            return false;
        // The join arc runs from the first point to the second, so its bulge sits on the first and
        // the input segment leaves from the second. A gap of 90 degrees gives a bulge of tan(22.5
        // degrees), about 0.414.
        put(a.Ex, a.Ey, vertex.Z, -1, std::tan(sweep / 4.0));
        put(b.Sx, b.Sy, vertex.Z, leaving, 0.0);
    }

    // New bulges: the sweep of each trimmed arc, turning as before; a segment that vanishes or
    // turns back means the offset has passed through it.
    const int m = int(NewVertices.size());
    NewBulges.assign(size_t(m), 0.0);
    for (int j = 0; j < m; ++j) {
        const int k = segmentOf[size_t(j)];
        if (k == -1) {
            NewBulges[size_t(j)] = joinBulge[size_t(j)];
            continue;
        }
        if (k < 0)
            continue; // the last vertex of an open line: no segment
        const TOffsetSegment &s = segments[size_t(k)];
        if (!s.Real) {
            NewBulges[size_t(j)] = Bulges[size_t(k)];
            continue;
        }
        const TCadPoint3D &p = NewVertices[size_t(j)];
        // The wrap to the first vertex serves closed lines; the last vertex of an open line has
        // been skipped above.
        const TCadPoint3D &q = NewVertices[size_t((j + 1) % m)];
        if (!s.Arc) {
            // The new segment must still run in the old direction. In a counter-clockwise square
            // of side 10 with a distance of -6, the bottom side would go from x = 6 to x = 4, a
            // projection of -2, so the offset fails.
            if ((q.X - p.X) * s.Ux + (q.Y - p.Y) * s.Uy <= JoinTolerance)
                return false;
            continue;
        }
        const double a1 = Atan2(p.Y - s.Cy, p.X - s.Cx);
        const double a2 = Atan2(q.Y - s.Cy, q.X - s.Cx);
        // The difference a2 - a1 alone is ambiguous by a full turn, so the change is measured
        // against the old sweep and added to it. An arc of 90 degrees trimmed to end at 80 gives
        // 90 + (80 - 90) = 80.
        const double theta = s.Theta + FloatMod(a2 - a1 - s.Theta, RvxTwoPi, false);
        if (theta * s.Theta <= 0.0 || std::fabs(theta) >= RvxTwoPi || p.Distance2D(q) < JoinTolerance)
            return false;
        NewBulges[size_t(j)] = std::tan(theta / 4.0);
    }
    // The last bulge of an open line shapes no drawn segment, but it is carried over so that it is
    // still there if the line is closed later.
    if (!Closed)
        NewBulges.back() = Bulges.back();
    return true;
}
