// The entity creators of entity lists. They make the entity kinds (points, texts, block
// references, polylines, circles, arcs, ellipses), which are not part of the model yet: until
// they are, every creator reports the missing operation instead of handing out an empty result.
#include "CadModelImpl.h"

std::shared_ptr<ICadModelTextEntity> CmEntities::AddText(const QString &, const TCadPoint3D &, double)
{
    throw EAbstractError();
}

std::shared_ptr<ICadModelPolylineEntity> CmEntities::Add3DPoly(const TCadPoint3DArray &)
{
    throw EAbstractError();
}

std::shared_ptr<ICadModelPolylineEntity> CmEntities::Add3DPoly(const std::shared_ptr<IPoint3DList> &)
{
    throw EAbstractError();
}

std::shared_ptr<ICadModelPolyarcEntity> CmEntities::AddPolyline(const TCadPoint3DArray &)
{
    throw EAbstractError();
}

std::shared_ptr<ICadModelCircleEntity> CmEntities::AddCircle(const TCadPoint3D &, double)
{
    throw EAbstractError();
}

std::shared_ptr<ICadModelInsertionPointEntity> CmEntities::AddPoint(const TCadPoint3D &)
{
    throw EAbstractError();
}

std::shared_ptr<ICadModelArcEntity> CmEntities::AddArc(const TCadPoint3D &, double, double, double)
{
    throw EAbstractError();
}

std::shared_ptr<ICadModelSymbolEntity> CmEntities::InsertBlock(const TCadPoint3D &, const QString &,
                                                               double, double, double, double)
{
    throw EAbstractError();
}

std::shared_ptr<ICadModelEllipseEntity> CmEntities::AddEllipse(const TCadPoint3D &, const TCadPoint3D &,
                                                               const TCadPoint3D &, double, double)
{
    throw EAbstractError();
}
