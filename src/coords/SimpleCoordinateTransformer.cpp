// The built-in national-systems transformer; see SimpleCoordinateTransformer.h.
#include "SimpleCoordinateTransformer.h"

#include "DatumSteps.h"

#include <cmath>

namespace {

// A name listed here must also be known to GetSystemParameters: IsPrjSupported asks this table,
// SetSide asks that function, and TryCreate needs both to agree.
const char *const BuiltInSystemNames[] = {"1965/1",  "1965/2",  "1965/3",  "1965/4",     "1965/5",    "GUGiK-80",
                                          "2000/5",  "2000/6",  "2000/7",  "2000/8",     "1992",      "1942/15",
                                          "1942/18", "1942/21", "1942/24", "1942/15(6)", "1942/21(6)"};

// The zone digit of a 1965 name ("1965/3" gives 3); 0 when there is none.
int Zone1965(const QString &aName)
{
    if (aName.size() < 6)
        return 0;
    // Index 5 is the character after "1965/", so "1965/3 ETRF89" also gives 3. digitValue is -1
    // for a character that is no digit, which ends as 0.
    const int digit = aName.at(5).digitValue();
    return digit >= 1 && digit <= 5 ? digit : 0;
}

template <typename T>
T DatumStepAt(const TSystemParameters &aFrom, const TSystemParameters &aTo, T aHeight, T &B, T &L)
{
    T X, Y, Z, X1, Y1, Z1, H;
    // The point goes from the source ellipsoid to geocentric XYZ, through WGS 84 to the target
    // datum's XYZ and back to an ellipsoid. B and L are overwritten with the result, and the
    // height is returned so that DatumStep can balance it.
    BLHtoXYZT<T>(aFrom.EllipsoidData, B, L, aHeight, X, Y, Z);
    DatumToWGS84XYZ<T>(aFrom.Ellipsoid, X, Y, Z, X1, Y1, Z1);
    WGS84ToDatumXYZ<T>(aTo.Ellipsoid, X1, Y1, Z1, X, Y, Z);
    XYZtoBLHT<T>(aTo.EllipsoidData, X, Y, Z, B, L, H);
    return H;
}

// Moves a point between two datums. Plane coordinates carry no height, and the seven-parameter
// steps rotate by some 1e-6 rad, so the point is taken at the height where its heights above the
// two ellipsoids are opposite: the transformer and its inverse then move the same geocentric
// point, and a round trip returns the input (a height of 0 on the source side would leave
// up to a millimetre). The resulting height is dropped.
template <typename T>
void DatumStep(const TSystemParameters &aFrom, const TSystemParameters &aTo, T &B, T &L)
{
    T b = B, l = L;
    // The first pass works on copies and only measures the height h that a source height of 0 gets
    // on the target. With h = 40 the second pass starts at -20 and arrives near +20; the inverse
    // measures about -40, starts near +20 and so meets the same point.
    const T h = DatumStepAt<T>(aFrom, aTo, T(0), b, l);
    DatumStepAt<T>(aFrom, aTo, -h / 2, B, L);
}

} // namespace

bool TSimpleCoordinateTransformer::IsPrjSupported(const QString &cs)
{
    QString name = cs;
    const QString suffix = QStringLiteral(" ETRF89");
    const qsizetype at = name.indexOf(suffix);
    // "1992 ETRF89" is looked up as "1992". What remains must match a table entry exactly,
    // including case.
    if (at >= 0)
        name.remove(at, suffix.size());
    for (const char *known : BuiltInSystemNames)
        if (name == QLatin1String(known))
            return true;
    return false;
}

QStringList TSimpleCoordinateTransformer::BuiltInNames()
{
    QStringList names;
    for (const char *known : BuiltInSystemNames)
        names << QLatin1String(known);
    return names;
}

bool TSimpleCoordinateTransformer::TryCreate(const QString &SrcProjectionName, const QString &DstProjectionName,
                                             std::shared_ptr<IInvertableCoordinateTransformer> &CoordinateTransformer,
                                             bool GlobalCorrections)
{
    // Cleared first so that a failed call leaves null rather than the caller's former transformer.
    CoordinateTransformer.reset();
    auto transformer = std::make_shared<TSimpleCoordinateTransformer>();
    if (IsPrjSupported(SrcProjectionName) && IsPrjSupported(DstProjectionName)
        && transformer->SetTransform1(SrcProjectionName, GlobalCorrections)
        && transformer->SetTransform2(DstProjectionName, GlobalCorrections)) {
        CoordinateTransformer = transformer;
        return true;
    }
    return false;
}

bool TSimpleCoordinateTransformer::TryCreate(const QString &SrcProjectionName, const QString &DstProjectionName,
                                             std::shared_ptr<ICoordinate3DTransformer> &CoordinateTransformer,
                                             bool GlobalCorrections)
{
    // The type of this variable selects the overload above; passing CoordinateTransformer on would
    // call this function again.
    std::shared_ptr<IInvertableCoordinateTransformer> transformer;
    const bool ok = TryCreate(SrcProjectionName, DstProjectionName, transformer, GlobalCorrections);
    CoordinateTransformer = transformer;
    return ok;
}

bool TSimpleCoordinateTransformer::SetSide(const QString &cs, bool korekta, bool aSource)
{
    TSystemParameters &params = aSource ? Source : Target;
    TSide &side = aSource ? FSource : FTarget;
    const bool ok = GetSystemParameters(cs, params);
    // The cached inverse was built from the previous systems and would otherwise be handed out for
    // the new ones.
    fInvertedTransformer.reset();
    (aSource ? SourceName : TargetName) = cs;
    // Recorded even when no table is found below; a true flag with a null Set is what
    // Get_CorrectionsUnavailable looks for.
    const bool corrected = korekta && cs.contains(QLatin1String("1965"));
    (aSource ? SourceCorrected : TargetCorrected) = corrected;

    // A fresh side drops the zone, status and Set of the former system, so a system without
    // corrections cannot keep an old polynomial.
    side = TSide();
    side.Valid = ok;
    if (ok)
        side.Kernel = TProjectionKernel(params);
    if (corrected) {
        // Only a complete table is ever applied; the status tells callers when it is not.
        side.Zone = Zone1965(cs);
        side.Tables = Poly1965Tables();
        if (side.Zone != 0) {
            side.Status = side.Tables->Status(side.Zone, aSource);
            if (side.Status == TPoly1965Status::Available)
                side.Set = side.Tables->Find(side.Zone, aSource);
        }
    }
    // The result tells only whether the system is known. A missing correction table does not make
    // it false; the transform then runs uncorrected.
    return ok;
}

bool TSimpleCoordinateTransformer::SetTransform1(const QString &cs, bool korekta)
{
    return SetSide(cs, korekta, true);
}

bool TSimpleCoordinateTransformer::SetTransform2(const QString &cs, bool korekta)
{
    return SetSide(cs, korekta, false);
}

bool TSimpleCoordinateTransformer::SetProjections(const QString &aSourceProjectionMame, const QString &aTargetProjectionMame)
{
    // An unknown source ends the call here and leaves the target side as it was before.
    return SetTransform1(aSourceProjectionMame, true) && SetTransform2(aTargetProjectionMame, true);
}

void TSimpleCoordinateTransformer::SourceXYtoBL(long double N, long double E, long double &B, long double &L) const
{
    // B and L are set only inside the cases, so a new projection type needs one here and another
    // in TargetBLtoXY.
    switch (Source.ProjectionType) {
    case ptTMerc:
    case ptSterea:
        GKXYtoBL(Source, N, E, B, L);
        break;
    case ptKrovak:
        KrovakXYtoBL(N, E, B, L);
        break;
    }
}

void TSimpleCoordinateTransformer::TargetBLtoXY(long double B, long double L, long double &N, long double &E) const
{
    switch (Target.ProjectionType) {
    case ptTMerc:
    case ptSterea:
        GKBLtoXY(Target, B, L, N, E);
        break;
    case ptKrovak:
        KrovakBLtoXY(B, L, N, E);
        break;
    }
}

namespace {

// The 1965 zone correction (when one applies) of a point carried in double.
void Evaluate1965InDouble(const TPoly1965Set *aSet, double &n, double &e)
{
    if (!aSet)
        return;
    long double n1, e1;
    EvaluatePoly1965Set(*aSet, n, e, n1, e1);
    n = static_cast<double>(n1);
    e = static_cast<double>(e1);
}

} // namespace

void TSimpleCoordinateTransformer::TransformExtended(double srcE, double srcN, double &dstE, double &dstN) const
{
    long double n = srcN, e = srcE, B, L;
    // The source correction acts on plane coordinates before they are unprojected, and the target
    // correction after projecting, so the two enclose the geographic steps. TransformFast keeps
    // the same order, and a change to one belongs in both.
    if (FSource.Set)
        EvaluatePoly1965Set(*FSource.Set, n, e, n, e);
    SourceXYtoBL(n, e, B, L);
    if (Source.Ellipsoid != Target.Ellipsoid)
        DatumStep<long double>(Source, Target, B, L);
    TargetBLtoXY(B, L, n, e);
    if (FTarget.Set)
        EvaluatePoly1965Set(*FTarget.Set, n, e, n, e);
    dstE = static_cast<double>(e);
    dstN = static_cast<double>(n);
}

void TSimpleCoordinateTransformer::TransformFast(double srcE, double srcN, double &dstE, double &dstN) const
{
    double n = srcN, e = srcE, B, L;
    Evaluate1965InDouble(FSource.Set, n, e);
    // SetSide builds a kernel from the parameters only for a known system, so this method relies
    // on the Valid checks in Transform.
    FSource.Kernel.XYtoBL(n, e, B, L);
    if (Source.Ellipsoid != Target.Ellipsoid)
        DatumStep<double>(Source, Target, B, L);
    FTarget.Kernel.BLtoXY(B, L, n, e);
    Evaluate1965InDouble(FTarget.Set, n, e);
    dstE = e;
    dstN = n;
}

bool TSimpleCoordinateTransformer::Transform(double srcE, double srcN, double &dstE, double &dstN)
{
    // A transformer whose systems were never set has zero parameters: refuse rather than divide by zero.
    if (!FSource.Valid || !FTarget.Valid) {
        // The outputs are zeroed here, while a point outside the formulas' domain keeps its
        // non-finite outputs; the result, not the values, tells success.
        dstE = dstN = 0;
        return false;
    }
    if (FExtended)
        TransformExtended(srcE, srcN, dstE, dstN);
    else
        TransformFast(srcE, srcN, dstE, dstN);
    // Far outside a system the formulas leave their domain; such a point is not transformed.
    return std::isfinite(dstE) && std::isfinite(dstN);
}

bool TSimpleCoordinateTransformer::Transform3D(double srcE, double srcN, double srcZ, double &dstE, double &dstN,
                                               double &dstZ)
{
    dstZ = srcZ;
    return Transform(srcE, srcN, dstE, dstN);
}

std::shared_ptr<ICoordinate3DTransformer> TSimpleCoordinateTransformer::Get_InvertedTransformer()
{
    // Built on the first call and kept until SetSide drops it. Names that are not in the built-in
    // table, even if SetSide accepted them, give null.
    if (!fInvertedTransformer && IsPrjSupported(SourceName) && IsPrjSupported(TargetName)) {
        // The inverse switches the 1965 corrections as this transformer does, side by side.
        auto inverse = std::make_shared<TSimpleCoordinateTransformer>();
        inverse->Set_ExtendedPrecision(FExtended);
        // Each name is swapped together with its own correction flag. Only an inverse with both
        // sides set is cached; after a failure the pointer stays null and the next call tries
        // again.
        if (inverse->SetTransform1(TargetName, TargetCorrected) && inverse->SetTransform2(SourceName, SourceCorrected))
            fInvertedTransformer = inverse;
    }
    return fInvertedTransformer;
}

namespace {

// The WGS 84 end of the geographic conversions, set up once.
const TSystemParameters &Wgs84Parameters()
{
    static const TSystemParameters parameters = [] {
        TSystemParameters wgs84;
        // Only the ellipsoid fields are filled, which is what DatumStep reads. The projection
        // fields are not set up, so this record does not suit the plane conversions.
        wgs84.Ellipsoid = elpWGS84;
        InitEllipsoidData(wgs84.EllipsoidData, elpWGS84);
        return wgs84;
    }();
    return parameters;
}

} // namespace

bool TSimpleCoordinateTransformer::LocalToWGS84(double x1, double y1, double &B, double &L)
{
    // Only the source side is used, so the target need not be set.
    if (!FSource.Valid) {
        B = L = 0;
        return false;
    }
    // x1 is the northing and y1 the easting, the reverse of the argument order in Transform. The
    // work is done in long double whatever FExtended says.
    long double n = x1, e = y1, b, l;
    if (FSource.Set)
        EvaluatePoly1965Set(*FSource.Set, n, e, n, e);
    SourceXYtoBL(n, e, b, l);
    if (Source.Ellipsoid != elpWGS84)
        DatumStep<long double>(Source, Wgs84Parameters(), b, l);
    B = static_cast<double>(b);
    L = static_cast<double>(l);
    return std::isfinite(B) && std::isfinite(L);
}

bool TSimpleCoordinateTransformer::WGS84toLocal(double B, double L, double &x2, double &y2)
{
    // Only the target side is used, so on one object this undoes LocalToWGS84 only when both sides
    // name the same system.
    if (!FTarget.Valid) {
        x2 = y2 = 0;
        return false;
    }
    long double b = B, l = L, n, e;
    if (Target.Ellipsoid != elpWGS84)
        DatumStep<long double>(Wgs84Parameters(), Target, b, l);
    TargetBLtoXY(b, l, n, e);
    if (FTarget.Set)
        EvaluatePoly1965Set(*FTarget.Set, n, e, n, e);
    x2 = static_cast<double>(n);
    y2 = static_cast<double>(e);
    return std::isfinite(x2) && std::isfinite(y2);
}

bool TSimpleCoordinateTransformer::LocalToWGS84Fast(double x1, double y1, double &B, double &L) const
{
    if (!FSource.Valid) {
        B = L = 0;
        return false;
    }
    double n = x1, e = y1;
    // Same steps as LocalToWGS84, but in double and through the prepared kernel; only the
    // polynomial is still evaluated in long double.
    Evaluate1965InDouble(FSource.Set, n, e);
    FSource.Kernel.XYtoBL(n, e, B, L);
    if (Source.Ellipsoid != elpWGS84)
        DatumStep<double>(Source, Wgs84Parameters(), B, L);
    return std::isfinite(B) && std::isfinite(L);
}

bool TSimpleCoordinateTransformer::WGS84toLocalFast(double B, double L, double &x2, double &y2) const
{
    if (!FTarget.Valid) {
        x2 = y2 = 0;
        return false;
    }
    double b = B, l = L, n, e;
    if (Target.Ellipsoid != elpWGS84)
        DatumStep<double>(Wgs84Parameters(), Target, b, l);
    FTarget.Kernel.BLtoXY(b, l, n, e);
    // The correction comes last because it applies to the target's plane coordinates, which exist
    // only after the projection.
    Evaluate1965InDouble(FTarget.Set, n, e);
    x2 = n;
    y2 = e;
    return std::isfinite(x2) && std::isfinite(y2);
}

void TSimpleCoordinateTransformer::BLHtoXYZ(const TEllipsoidData &aElpData, long double B, long double L, long double H,
                                            long double &X, long double &Y, long double &Z)
{
    BLHtoXYZT<long double>(aElpData, B, L, H, X, Y, Z);
}

void TSimpleCoordinateTransformer::XYZtoBLH(const TEllipsoidData &aElpData, long double X, long double Y, long double Z,
                                            long double &B, long double &L, long double &H)
{
    XYZtoBLHT<long double>(aElpData, X, Y, Z, B, L, H);
}

void TSimpleCoordinateTransformer::BLHtoXYZ(long double B, long double L, long double H, long double &X, long double &Y,
                                            long double &Z) const
{
    // Works on the source ellipsoid, while XYZtoBLH below uses the target's. The two are inverse
    // only when both sides share an ellipsoid; neither changes the datum or checks that a system
    // was set.
    BLHtoXYZT<long double>(Source.EllipsoidData, B, L, H, X, Y, Z);
}

void TSimpleCoordinateTransformer::XYZtoBLH(long double X, long double Y, long double Z, long double &B, long double &L,
                                            long double &H) const
{
    XYZtoBLHT<long double>(Target.EllipsoidData, X, Y, Z, B, L, H);
}

bool TSimpleCoordinateTransformer::Get_CorrectionsUnavailable() const
{
    // A Set stays null when the name gives no zone digit, when its table is not Available or when
    // Find returns null.
    return (SourceCorrected && !FSource.Set) || (TargetCorrected && !FTarget.Set);
}

QString TSimpleCoordinateTransformer::Get_CorrectionsMessage() const
{
    QStringList messages;
    if (SourceCorrected && !FSource.Set)
        messages << Poly1965UnavailableMessage(FSource.Zone, FSource.Status);
    if (TargetCorrected && !FTarget.Set)
        messages << Poly1965UnavailableMessage(FTarget.Zone, FTarget.Status);
    // Two sides with the same zone and status give the same text, which is then shown once.
    messages.removeDuplicates();
    return messages.join(QLatin1Char('\n'));
}
