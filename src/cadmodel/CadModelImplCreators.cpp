// The entity creators of entity lists: each makes one entity, sets its geometry, adds it to the
// list (through the virtual AddObj, so a selection set lists it without owning it) and gives it
// the active properties of the list's document. Degenerate arguments (zero radius, no vertices)
// still make an entity: validation is the caller's.
#include "CadModelImpl.h"
#include "CadModelImplArena_p.h"

#include "RvxGeometry.h"

#include <numbers>

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

} // namespace

namespace {

void ApplyActiveProps(CmEntities &aList, const std::shared_ptr<ICadModelEntity> &aEntity)
{
    if (const std::shared_ptr<ICadModelDocument> document = aList.Get_Document())
        document->ApplyActivePropsToEntity(aEntity);
}

/// Adds a new entity with ownership and applies the document's active properties to it.
template<typename TEntity>
std::shared_ptr<TEntity> AddCreated(CmEntities &aList, const std::shared_ptr<TEntity> &aEntity)
{
    aList.AddObj(std::static_pointer_cast<ICadModelBaseObject>(aEntity), true);
    ApplyActiveProps(aList, aEntity);
    return aEntity;
}

} // namespace

std::shared_ptr<ICadModelTextEntity> CmEntities::AddText(const QString &TextString,
                                                         const TCadPoint3D &InsertionPoint, double Height)
{
    auto text = cmimpl::MakeArenaShared<CmTextEntity>();
    text->Set_InsertionPoint(InsertionPoint);
    text->Set_TextString(TextString);
    text->Set_Height(Height);
    return AddCreated<CmTextEntity>(*this, text);
}

std::shared_ptr<ICadModelPolylineEntity> CmEntities::Add3DPoly(const TCadPoint3DArray &VerticesList)
{
    auto polyline = cmimpl::MakeArenaShared<CmPolylineEntity>();
    polyline->CoordinatesPointList().AddPointList(VerticesList);
    return AddCreated<CmPolylineEntity>(*this, polyline);
}

std::shared_ptr<ICadModelPolylineEntity> CmEntities::Add3DPoly(const std::shared_ptr<IPoint3DList> &VerticesList)
{
    auto polyline = cmimpl::MakeArenaShared<CmPolylineEntity>();
    // An absent list makes an empty polyline, as an empty one does.
    if (VerticesList)
        polyline->CoordinatesPointList().AddPointList(VerticesList);
    return AddCreated<CmPolylineEntity>(*this, polyline);
}

std::shared_ptr<ICadModelPolyarcEntity> CmEntities::AddPolyline(const TCadPoint3DArray &VerticesList)
{
    auto polyline = cmimpl::MakeArenaShared<CmPolyarcEntity>();
    for (const TCadPoint3D &vertex : VerticesList)
        polyline->AppendVertex(vertex.X, vertex.Y, vertex.Z);
    return AddCreated<CmPolyarcEntity>(*this, polyline);
}

std::shared_ptr<ICadModelCircleEntity> CmEntities::AddCircle(const TCadPoint3D &Center, double Radius)
{
    auto circle = cmimpl::MakeArenaShared<CmCircleEntity>();
    circle->Set_InsertionPoint(Center);
    circle->Set_Radius(Radius);
    return AddCreated<CmCircleEntity>(*this, circle);
}

std::shared_ptr<ICadModelInsertionPointEntity> CmEntities::AddPoint(const TCadPoint3D &Origin)
{
    auto point = cmimpl::MakeArenaShared<CmInsertionPointEntity>();
    point->Set_InsertionPoint(Origin);
    return AddCreated<CmInsertionPointEntity>(*this, point);
}

std::shared_ptr<ICadModelArcEntity> CmEntities::AddArc(const TCadPoint3D &Center, double Radius,
                                                       double StartAngle, double EndAngle)
{
    auto arc = cmimpl::MakeArenaShared<CmArcEntity>();
    arc->Set_InsertionPoint(Center);
    arc->Set_Radius(Radius);
    arc->Set_StartAngle(StartAngle);
    // Counter-clockwise from start to end; equal angles give an empty sweep.
    arc->Set_SweepAngle(FloatMod(EndAngle - StartAngle, kTwoPi, true));
    return AddCreated<CmArcEntity>(*this, arc);
}

std::shared_ptr<ICadModelSymbolEntity> CmEntities::InsertBlock(const TCadPoint3D &InsertionPoint,
                                                               const QString &Name, double Xscale,
                                                               double Yscale, double Zscale,
                                                               double Rotation)
{
    // The only creator that adds first: the block name is set while the reference already
    // belongs to the list, so its block is looked up in the list's document.
    auto symbol = cmimpl::MakeArenaShared<CmSymbolEntity>();
    AddObj(std::static_pointer_cast<ICadModelBaseObject>(symbol), true);
    symbol->Set_InsertionPoint(InsertionPoint);
    symbol->Set_XScale(Xscale);
    symbol->Set_YScale(Yscale);
    symbol->Set_ZScale(Zscale);
    symbol->Set_Rotation(Rotation);
    symbol->Set_Name(Name);
    ApplyActiveProps(*this, symbol);
    return symbol;
}

std::shared_ptr<ICadModelEllipseEntity> CmEntities::AddEllipse(const TCadPoint3D &Center,
                                                               const TCadPoint3D &SizeXYAndRotation,
                                                               const TCadPoint3D &aArcSection,
                                                               double aXDeltaCenter, double aYDeltaCenter)
{
    // aArcSection: start parameter, end parameter and the sign of the extrusion direction.
    auto ellipse = cmimpl::MakeArenaShared<CmEllipseEntity>();
    SetEllipseGeometry(*ellipse, Center, SizeXYAndRotation, aArcSection, aXDeltaCenter, aYDeltaCenter);
    return AddCreated<CmEllipseEntity>(*this, ellipse);
}

void SetEllipseGeometry(ICadModelEllipseEntity &aEllipse, const TCadPoint3D &Center, const TCadPoint3D &SizeXYAndRotation,
                        const TCadPoint3D &aArcSection, double aXDeltaCenter, double aYDeltaCenter)
{
    const double direction = aArcSection.Z < 0 ? -1.0 : 1.0;
    aEllipse.Set_InsertionPoint(Center);
    aEllipse.Set_MajorRadius(SizeXYAndRotation.X);
    aEllipse.Set_MinorRadius(SizeXYAndRotation.Y);
    aEllipse.Set_Rotation(SizeXYAndRotation.Z);
    aEllipse.Set_XDeltaCenter(aXDeltaCenter);
    aEllipse.Set_YDeltaCenter(aYDeltaCenter);
    aEllipse.Set_StartAngle(aArcSection.X);
    // Start less end into (-pi, pi]: the ellipse's sweep runs from the start backwards, so the
    // whole ellipse (start 0, end 2 pi) gets sweep 0.
    aEllipse.Set_SweepAngle(FloatMod(aArcSection.X - aArcSection.Y, kTwoPi, false) * direction);
}

void SetEllipseFromDxf(ICadModelEllipseEntity &aEllipse, const TCadPoint3D &aCenter, double aAxisX, double aAxisY,
                       double aRatio, double aStartParam, double aEndParam, double aExtrusionZ)
{
    // The axis end is relative to the centre; the model's rotation is the axis direction measured
    // clockwise from +Y. Seen from below, the parameters run clockwise: parameter t lies where the
    // model's -t does, so the arc from s to e is the model's arc from -e to -s.
    const double major = std::hypot(aAxisX, aAxisY);
    double start = aStartParam, end = aEndParam;
    if (aExtrusionZ < 0) {
        start = -aEndParam;
        end = -aStartParam;
    }
    SetEllipseGeometry(aEllipse, TCadPoint3D{aCenter.X, aCenter.Y, 0.0},
                       TCadPoint3D{major, major * aRatio, std::atan2(aAxisX, aAxisY)}, TCadPoint3D{start, end, 1.0}, 0.0, 0.0);
}
