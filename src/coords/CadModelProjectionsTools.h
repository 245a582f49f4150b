// Whole CAD-model content moved between coordinate systems through one wrapper around any
// configurable transformer: entities, entity collections, single points and point lists; and
// the catalogue system of a drawing point.
#pragma once

#include "CoordinateTransformerIntf.h"

#include "CadTypes.h"

#include <QString>

#include <memory>

class ICadModelEntity;
class ICadModelEntities;

/// \brief A configurable transformer that also transforms CAD-model content in place. CAD X is
/// the easting, CAD Y the northing; heights pass through.
class ICadModelCoordinateTransformer : public virtual IConfigurableCoordinateTransformer
{
public:
    /// \brief Transforms the entity through its defining points (see TransformCadEntity); false,
    /// with the entity unchanged, when any of its points could not be transformed.
    virtual bool TransformEntity(const std::shared_ptr<ICadModelEntity> &entity) = 0;
    /// \brief Every entity in index order; the number of entities left unchanged because they
    /// could not be transformed.
    virtual int TransformEntities(const std::shared_ptr<ICadModelEntities> &entities) = 0;
    /// \brief One point in place; false, with the point unchanged, when it fails.
    virtual bool TransformPoint(TCadPoint3D &aPoint) = 0;
    /// \brief Every point of the list in place, in order; the number of points left unchanged.
    virtual int TransformPointList(const std::shared_ptr<IPointList> &aPointList) = 0;
};

/// \brief The wrapper; the wrapped transformer is shared with whoever else holds it.
class TCadModelCoordinateTransformer : public ICadModelCoordinateTransformer
{
public:
    explicit TCadModelCoordinateTransformer(std::shared_ptr<IConfigurableCoordinateTransformer> aTransformer);

    bool Transform(double srcE, double srcN, double &dstE, double &dstN) override;
    bool Transform3D(double srcE, double srcN, double srcZ, double &dstE, double &dstN, double &dstZ) override;
    /// \brief A new wrapper around the wrapped transformer's inverse at every call; empty when
    /// that inverse is missing or not configurable.
    std::shared_ptr<ICoordinate3DTransformer> Get_InvertedTransformer() override;
    bool SetProjections(const QString &aSourceProjectionMame, const QString &aTargetProjectionMame) override;
    QString Get_SourceProjectionMame() const override;
    QString Get_TargetProjectionMame() const override;

    bool TransformEntity(const std::shared_ptr<ICadModelEntity> &entity) override;
    int TransformEntities(const std::shared_ptr<ICadModelEntities> &entities) override;
    bool TransformPoint(TCadPoint3D &aPoint) override;
    int TransformPointList(const std::shared_ptr<IPointList> &aPointList) override;

    /// \brief Configures aTransformer for the pair and wraps it; false, with an empty result and
    /// aTransformer untouched, when the names are equal (exactly); false when the configuration
    /// fails.
    static bool TryCreate(const std::shared_ptr<IConfigurableCoordinateTransformer> &aTransformer,
                          const QString &aSourceProjectionMame, const QString &aTargetProjectionMame,
                          std::shared_ptr<ICadModelCoordinateTransformer> &nTransformer);

    const std::shared_ptr<IConfigurableCoordinateTransformer> &Transformer() const { return fTransformer; }

private:
    std::shared_ptr<IConfigurableCoordinateTransformer> fTransformer;
};

/// \brief The first enabled catalogue system whose rectangle strictly contains the point (X the
/// easting, Y the northing); empty when none.
QString GetProjectionNameByPoint(const TCadPoint3D &aPoint);
