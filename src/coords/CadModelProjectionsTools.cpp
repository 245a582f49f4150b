// The CAD-model coordinate transformer; see CadModelProjectionsTools.h.
#include "CadModelProjectionsTools.h"

#include "CoordinateTransformer.h"
#include "ProjectionsManager.h"

// Carries CAD-model content from one coordinate system to another by lending a single shared
// transformer to entities, collections, points and point lists. Plain coordinates and projection
// names are forwarded, entities go to TransformCadEntity and TransformCadEntities, and a point
// list runs through TransformPoint one item at a time. TryCreate checks and configures the
// transformer before wrapping it; the constructor takes the pointer unchecked and the methods
// dereference it, so it must not be null.
TCadModelCoordinateTransformer::TCadModelCoordinateTransformer(
    std::shared_ptr<IConfigurableCoordinateTransformer> aTransformer)
    : fTransformer(std::move(aTransformer))
{
}

bool TCadModelCoordinateTransformer::Transform(double srcE, double srcN, double &dstE, double &dstN)
{
    return fTransformer->Transform(srcE, srcN, dstE, dstN);
}

bool TCadModelCoordinateTransformer::Transform3D(double srcE, double srcN, double srcZ, double &dstE, double &dstN,
                                                 double &dstZ)
{
    return fTransformer->Transform3D(srcE, srcN, srcZ, dstE, dstN, dstZ);
}

std::shared_ptr<ICoordinate3DTransformer> TCadModelCoordinateTransformer::Get_InvertedTransformer()
{
    // The cast gives null for a missing inverse as well as for one of another type, so one test
    // covers both.
    const auto inverse = std::dynamic_pointer_cast<IConfigurableCoordinateTransformer>(
        fTransformer->Get_InvertedTransformer());
    if (!inverse)
        return nullptr;
    return std::make_shared<TCadModelCoordinateTransformer>(inverse);
}

bool TCadModelCoordinateTransformer::SetProjections(const QString &aSourceProjectionMame,
                                                    const QString &aTargetProjectionMame)
{
    // Reconfigures the shared transformer itself, so other holders of it see the new pair too.
    return fTransformer->SetProjections(aSourceProjectionMame, aTargetProjectionMame);
}

QString TCadModelCoordinateTransformer::Get_SourceProjectionMame() const
{
    return fTransformer->Get_SourceProjectionMame();
}

QString TCadModelCoordinateTransformer::Get_TargetProjectionMame() const
{
    return fTransformer->Get_TargetProjectionMame();
}

bool TCadModelCoordinateTransformer::TransformEntity(const std::shared_ptr<ICadModelEntity> &entity)
{
    return TransformCadEntity(entity, *fTransformer);
}

int TCadModelCoordinateTransformer::TransformEntities(const std::shared_ptr<ICadModelEntities> &entities)
{
    return TransformCadEntities(entities, *fTransformer);
}

bool TCadModelCoordinateTransformer::TransformPoint(TCadPoint3D &aPoint)
{
    // The result goes to locals first, so a refused point keeps its old coordinates.
    double x = 0, y = 0, z = 0;
    if (!fTransformer->Transform3D(aPoint.X, aPoint.Y, aPoint.Z, x, y, z))
        return false;
    aPoint = TCadPoint3D{x, y, z};
    return true;
}

int TCadModelCoordinateTransformer::TransformPointList(const std::shared_ptr<IPointList> &aPointList)
{
    if (!aPointList)
        return 0;
    int failed = 0;
    const int count = aPointList->Count();
    for (int i = 0; i < count; ++i) {
        // Works on a copy that is written back on success. With five points of which the third
        // fails, the other four are replaced and 1 is returned.
        TCadPoint3D p = aPointList->Get_Item(i);
        if (TransformPoint(p))
            aPointList->Set_Item(i, p);
        else
            ++failed;
    }
    return failed;
}

bool TCadModelCoordinateTransformer::TryCreate(const std::shared_ptr<IConfigurableCoordinateTransformer> &aTransformer,
                                               const QString &aSourceProjectionMame,
                                               const QString &aTargetProjectionMame,
                                               std::shared_ptr<ICadModelCoordinateTransformer> &nTransformer)
{
    nTransformer.reset();
    if (!aTransformer || aSourceProjectionMame == aTargetProjectionMame)
        return false;
    // From here on aTransformer may have lost its former pair, even when this returns false.
    if (!aTransformer->SetProjections(aSourceProjectionMame, aTargetProjectionMame))
        return false;
    nTransformer = std::make_shared<TCadModelCoordinateTransformer>(aTransformer);
    return true;
}

QString GetProjectionNameByPoint(const TCadPoint3D &aPoint)
{
    // The lookup takes the northing first, hence Y before X.
    return GlobalProjectionsManager().GetProjectionNameByProjectedNE(aPoint.Y, aPoint.X);
}
