// The transformer interfaces through which every part of the system moves coordinates between
// coordinate systems. Transformers take and return the easting first and the northing second;
// coordinates are metres, heights pass through unchanged.
#pragma once

#include <QString>

#include <memory>

/// \brief Transforms plane points.
class ICoordinateTransformer
{
public:
    virtual ~ICoordinateTransformer() = default;
    /// \brief One point, easting first; false when it could not be transformed.
    virtual bool Transform(double srcE, double srcN, double &dstE, double &dstN) = 0;
};

/// \brief Transforms points with a height; the height passes through.
class ICoordinate3DTransformer : public virtual ICoordinateTransformer
{
public:
    /// \brief Transform of (srcE, srcN); dstZ = srcZ; returns what Transform returned.
    virtual bool Transform3D(double srcE, double srcN, double srcZ, double &dstE, double &dstN, double &dstZ) = 0;
};

/// \brief A transformer that can give the transformer of the opposite direction.
class IInvertableCoordinateTransformer : public virtual ICoordinate3DTransformer
{
public:
    /// \brief From the target system to the source system; empty when none can be made.
    virtual std::shared_ptr<ICoordinate3DTransformer> Get_InvertedTransformer() = 0;
};

/// \brief A transformer whose two systems are set by name.
class IConfigurableCoordinateTransformer : public virtual IInvertableCoordinateTransformer
{
public:
    /// \brief Sets both systems; true when both names were understood.
    virtual bool SetProjections(const QString &aSourceProjectionMame, const QString &aTargetProjectionMame) = 0;
    virtual QString Get_SourceProjectionMame() const = 0;
    virtual QString Get_TargetProjectionMame() const = 0;
};
