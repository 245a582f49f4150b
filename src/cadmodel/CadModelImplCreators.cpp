// The entity creators of entity lists: each makes one entity, sets its geometry, adds it to the
// list (through the virtual AddObj, so a selection set lists it without owning it) and gives it
// the active properties of the list's document. Degenerate arguments (zero radius, no vertices)
// still make an entity: validation is the caller's.
#include "CadModelImpl.h"

#include "RvxGeometry.h"

#include <numbers>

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
    auto text = std::make_shared<CmTextEntity>();
    text->Set_InsertionPoint(InsertionPoint);
    text->Set_TextString(TextString);
    text->Set_Height(Height);
    return AddCreated<CmTextEntity>(*this, text);
}

std::shared_ptr<ICadModelPolylineEntity> CmEntities::Add3DPoly(const TCadPoint3DArray &VerticesList)
{
    auto polyline = std::make_shared<CmPolylineEntity>();
    polyline->CoordinatesPointList().AddPointList(VerticesList);
    return AddCreated<CmPolylineEntity>(*this, polyline);
}

std::shared_ptr<ICadModelPolylineEntity> CmEntities::Add3DPoly(const std::shared_ptr<IPoint3DList> &VerticesList)
{
    auto polyline = std::make_shared<CmPolylineEntity>();
    // An absent list makes an empty polyline, as an empty one does.
    if (VerticesList)
        polyline->CoordinatesPointList().AddPointList(VerticesList);
    return AddCreated<CmPolylineEntity>(*this, polyline);
}

std::shared_ptr<ICadModelPolyarcEntity> CmEntities::AddPolyline(const TCadPoint3DArray &VerticesList)
{
    auto polyline = std::make_shared<CmPolyarcEntity>();
    for (const TCadPoint3D &vertex : VerticesList)
        polyline->AppendVertex(vertex.X, vertex.Y, vertex.Z);
    return AddCreated<CmPolyarcEntity>(*this, polyline);
}

std::shared_ptr<ICadModelCircleEntity> CmEntities::AddCircle(const TCadPoint3D &, double)
{
    throw EAbstractError();
}

std::shared_ptr<ICadModelInsertionPointEntity> CmEntities::AddPoint(const TCadPoint3D &Origin)
{
    auto point = std::make_shared<CmInsertionPointEntity>();
    point->Set_InsertionPoint(Origin);
    return AddCreated<CmInsertionPointEntity>(*this, point);
}

std::shared_ptr<ICadModelArcEntity> CmEntities::AddArc(const TCadPoint3D &, double, double, double)
{
    throw EAbstractError();
}

std::shared_ptr<ICadModelSymbolEntity> CmEntities::InsertBlock(const TCadPoint3D &InsertionPoint,
                                                               const QString &Name, double Xscale,
                                                               double Yscale, double Zscale,
                                                               double Rotation)
{
    // The only creator that adds first: the block name is set while the reference already
    // belongs to the list, so its block is looked up in the list's document.
    auto symbol = std::make_shared<CmSymbolEntity>();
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

std::shared_ptr<ICadModelEllipseEntity> CmEntities::AddEllipse(const TCadPoint3D &, const TCadPoint3D &,
                                                               const TCadPoint3D &, double, double)
{
    throw EAbstractError();
}
