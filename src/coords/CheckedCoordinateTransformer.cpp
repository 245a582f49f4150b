// Refusing points a transformer cannot place; see CheckedCoordinateTransformer.h.
#include "CheckedCoordinateTransformer.h"

#include "CoordinateTransformer.h"

#include <cmath>

namespace {

// Accepts a transformed point after a round trip: PlacePoint checks the input, runs the forward
// transformer, runs the reverse one on the result and compares with the start.
// TCheckedCoordinateTransformer keeps one transformer for each direction, configures both together
// and records the outcome of the last point in FLastPlacement. These limits decide how far the
// returned point may lie from the input.
constexpr double ToleranceMetres = 0.001;
// Along a meridian this is about 1.1 mm, close to the limit in metres.
constexpr double ToleranceDegrees = 1e-8;

} // namespace

bool GeographicInRange(double aLongitude, double aLatitude)
{
    return std::isfinite(aLongitude) && std::isfinite(aLatitude) && std::abs(aLongitude) <= 180.0
           && std::abs(aLatitude) <= 90.0;
}

bool SameInputPoint(double aSrcE, double aSrcN, double aBackE, double aBackN, bool aGeographic)
{
    if (!std::isfinite(aBackE) || !std::isfinite(aBackN))
        return false;
    // The remainder folds a full turn away: 179.999999999 coming back as -180 differs by
    // -359.999999999, which becomes 0.000000001 and passes.
    if (aGeographic)
        return std::abs(std::remainder(aBackE - aSrcE, 360.0)) <= ToleranceDegrees
               && std::abs(aBackN - aSrcN) <= ToleranceDegrees;
    // The distance counts, not each axis: 0.0008 m off in both directions makes about 0.00113 m
    // and is refused.
    return std::hypot(aBackE - aSrcE, aBackN - aSrcN) <= ToleranceMetres;
}

TPlacement PlacePoint(ICoordinateTransformer &aForward, ICoordinateTransformer &aInverse, bool aSourceGeographic,
                      double aSrcE, double aSrcN, double &aDstE, double &aDstN)
{
    if (aSourceGeographic ? !GeographicInRange(aSrcE, aSrcN) : !std::isfinite(aSrcE) || !std::isfinite(aSrcN))
        return TPlacement::OutsideDomain;
    // Kept in locals until the reverse check has passed, so a refused point leaves the outputs as
    // they were.
    double e = 0, n = 0;
    if (!aForward.Transform(aSrcE, aSrcN, e, n) || !std::isfinite(e) || !std::isfinite(n))
        return TPlacement::Failed;
    double backE = 0, backN = 0;
    if (!aInverse.Transform(e, n, backE, backN) || !SameInputPoint(aSrcE, aSrcN, backE, backN, aSourceGeographic))
        return TPlacement::NotInvertible;
    aDstE = e;
    aDstN = n;
    return TPlacement::Placed;
}

TCheckedCoordinateTransformer::TCheckedCoordinateTransformer()
    : FForward(std::make_shared<TCoordinateTransformer>()), FInverse(std::make_shared<TCoordinateTransformer>())
{
}

TCheckedCoordinateTransformer::~TCheckedCoordinateTransformer() = default;

bool TCheckedCoordinateTransformer::SetProjections(const QString &aSourceProjectionMame,
                                                   const QString &aTargetProjectionMame)
{
    // When the forward pair fails, the reverse is not configured and may still hold an earlier
    // pair; FConfigured keeps Transform from using such a mixture.
    FConfigured = FForward->SetProjections(aSourceProjectionMame, aTargetProjectionMame)
                  && FInverse->SetProjections(aTargetProjectionMame, aSourceProjectionMame);
    return FConfigured;
}

bool TCheckedCoordinateTransformer::Transform(double srcE, double srcN, double &dstE, double &dstN)
{
    FLastPlacement = FConfigured ? PlacePoint(*FForward, *FInverse, FForward->Get_SourceIsLatLon(), srcE, srcN, dstE, dstN)
                                 : TPlacement::Failed;
    return FLastPlacement == TPlacement::Placed;
}

bool TCheckedCoordinateTransformer::Transform3D(double srcE, double srcN, double srcZ, double &dstE, double &dstN,
                                                double &dstZ)
{
    const bool done = Transform(srcE, srcN, dstE, dstN);
    // The height is written even when the point was refused, so callers must go by the returned
    // value.
    dstZ = srcZ;
    return done;
}

std::shared_ptr<ICoordinate3DTransformer> TCheckedCoordinateTransformer::Get_InvertedTransformer()
{
    auto inverse = std::make_shared<TCheckedCoordinateTransformer>();
    if (!FConfigured || !inverse->SetProjections(Get_TargetProjectionMame(), Get_SourceProjectionMame()))
        return nullptr;
    return inverse;
}

QString TCheckedCoordinateTransformer::Get_SourceProjectionMame() const
{
    return FForward->Get_SourceProjectionMame();
}

QString TCheckedCoordinateTransformer::Get_TargetProjectionMame() const
{
    return FForward->Get_TargetProjectionMame();
}

QString TCheckedCoordinateTransformer::Get_LastError() const
{
    // The forward error comes first, because a forward failure leaves the reverse transformer's
    // text from an earlier call.
    return !FForward->Get_LastError().isEmpty() ? FForward->Get_LastError() : FInverse->Get_LastError();
}

QString TCheckedCoordinateTransformer::Get_Warning() const
{
    return FForward->Get_Warning();
}

bool TCheckedCoordinateTransformer::Get_SourceIsLatLon() const
{
    return FForward->Get_SourceIsLatLon();
}

bool TCheckedCoordinateTransformer::Get_TargetIsLatLon() const
{
    return FForward->Get_TargetIsLatLon();
}
