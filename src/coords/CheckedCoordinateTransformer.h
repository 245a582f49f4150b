// Points a transformer cannot place are refused rather than answered. Map projections give
// numbers far outside the area they are made for (a latitude of 91°, an easting of 50,000 km,
// the far side of the earth from a stereographic origin comes back near the origin), so a
// result counts only when the input lies in the geographic domain, the result is finite and
// transforming the result back lands on the input: within 1 mm, or 1e-8° for degrees.
#pragma once

#include "CoordinateTransformerIntf.h"

#include <memory>

class TCoordinateTransformer;

/// \brief What became of one point.
enum class TPlacement {
    Placed,        ///< transformed, and back onto the input
    OutsideDomain, ///< geographic input beyond ±180° longitude or ±90° latitude, or not finite
    Failed,        ///< the transformer refused the point or gave no finite result
    NotInvertible  ///< the result does not transform back onto the input
};

/// \brief Longitude within ±180° and latitude within ±90°, both finite.
bool GeographicInRange(double aLongitude, double aLatitude);

/// \brief True when (aBackE, aBackN) is the input (aSrcE, aSrcN) within 1 mm, or within 1e-8°
/// in both coordinates for geographic input (longitudes compared modulo 360°).
bool SameInputPoint(double aSrcE, double aSrcN, double aBackE, double aBackN, bool aGeographic);

/// \brief Transforms one point with aForward and checks it by the rules above with aInverse (the
/// target-to-source transformer). aSourceGeographic: the input is longitude and latitude in
/// degrees. The outputs hold the result only when Placed.
TPlacement PlacePoint(ICoordinateTransformer &aForward, ICoordinateTransformer &aInverse, bool aSourceGeographic,
                      double aSrcE, double aSrcN, double &aDstE, double &aDstN);

/// \brief A configurable transformer over the catalogue (TCoordinateTransformer) whose Transform
/// fails for every point that PlacePoint does not place, so that callers never write a point
/// the systems cannot hold.
class TCheckedCoordinateTransformer : public IConfigurableCoordinateTransformer
{
public:
    TCheckedCoordinateTransformer();
    ~TCheckedCoordinateTransformer() override;

    /// \brief Configures the pair and its reverse; false when either cannot be configured.
    bool SetProjections(const QString &aSourceProjectionMame, const QString &aTargetProjectionMame) override;
    bool Transform(double srcE, double srcN, double &dstE, double &dstN) override;
    /// \brief Transform with dstZ = srcZ.
    bool Transform3D(double srcE, double srcN, double srcZ, double &dstE, double &dstN, double &dstZ) override;
    /// \brief A new checked transformer of the reverse pair; empty when it cannot be made.
    std::shared_ptr<ICoordinate3DTransformer> Get_InvertedTransformer() override;
    QString Get_SourceProjectionMame() const override;
    QString Get_TargetProjectionMame() const override;

    /// \brief What became of the last point given to Transform.
    TPlacement LastPlacement() const { return FLastPlacement; }
    /// \brief Why the last SetProjections failed, and the warning about the pair (see
    /// TCoordinateTransformer).
    QString Get_LastError() const;
    QString Get_Warning() const;
    bool Get_SourceIsLatLon() const;
    bool Get_TargetIsLatLon() const;

private:
    std::shared_ptr<TCoordinateTransformer> FForward, FInverse;
    bool FConfigured = false;
    TPlacement FLastPlacement = TPlacement::Placed;
};
