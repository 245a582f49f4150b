// The built-in transformer between the national systems ("1965/1" .. "1965/5", "GUGiK-80",
// "2000/5" .. "2000/8", "1992", the 1942 zones, each "2000/" and "1992" system also with the
// suffix " ETRF89"; when set directly also UTM zones on WGS 84 and "S-JTSK/05"). It needs no
// outside library and no catalogue file.
//
// The pipeline: the 1965 zone correction of the source (when switched on), the inverse
// projection of the source, a datum step through geocentric coordinates when the two systems lie
// on different datums, the forward projection of the target, and the 1965 zone correction of the
// target. By default it runs in double with the series summed by recurrences; with
// Set_ExtendedPrecision(true) every step is evaluated term by term in long double (the two agree
// within 0.1 mm).
#pragma once

#include "CoordinateTransformerIntf.h"
#include "Corrections1965.h"
#include "NationalSystems.h"

#include <QStringList>

#include <memory>

/// \brief The built-in national-systems transformer.
class TSimpleCoordinateTransformer : public IConfigurableCoordinateTransformer
{
public:
    TSimpleCoordinateTransformer() = default;

    /// \brief True when cs, less its first " ETRF89", is exactly one of the seventeen built-in names.
    static bool IsPrjSupported(const QString &cs);
    /// \brief The seventeen built-in names, in the order of the system table.
    static QStringList BuiltInNames();

    /// \brief A transformer between two built-in systems, with the 1965 corrections switched on
    /// or off on both sides. False, with aTransformer emptied, when either name is refused.
    static bool TryCreate(const QString &SrcProjectionName, const QString &DstProjectionName,
                          std::shared_ptr<IInvertableCoordinateTransformer> &CoordinateTransformer, bool GlobalCorrections);
    static bool TryCreate(const QString &SrcProjectionName, const QString &DstProjectionName,
                          std::shared_ptr<ICoordinate3DTransformer> &CoordinateTransformer, bool GlobalCorrections);

    /// \brief Sets the source system; the correction is applied when korekta is set and cs names
    /// a 1965 zone. The name and flag are kept even when the name is not understood.
    bool SetTransform1(const QString &cs, bool korekta);
    /// \brief The same for the target system.
    bool SetTransform2(const QString &cs, bool korekta);

    // ICoordinateTransformer .. IConfigurableCoordinateTransformer
    bool Transform(double srcE, double srcN, double &dstE, double &dstN) override;
    bool Transform3D(double srcE, double srcN, double srcZ, double &dstE, double &dstN, double &dstZ) override;
    /// \brief The target-to-source transformer, with the same 1965-correction switches; cached.
    std::shared_ptr<ICoordinate3DTransformer> Get_InvertedTransformer() override;
    /// \brief Both systems with the 1965 corrections on.
    bool SetProjections(const QString &aSourceProjectionMame, const QString &aTargetProjectionMame) override;
    QString Get_SourceProjectionMame() const override { return SourceName; }
    QString Get_TargetProjectionMame() const override { return TargetName; }

    /// \brief Source plane point (northing x1 first, easting y1) to latitude B and longitude L in
    /// degrees in the WGS 84 frame.
    bool LocalToWGS84(double x1, double y1, double &B, double &L);
    /// \brief Latitude and longitude in the WGS 84 frame to the target plane: northing x2, easting y2.
    bool WGS84toLocal(double B, double L, double &x2, double &y2);
    /// \brief LocalToWGS84 and WGS84toLocal evaluated in double with the series summed by
    /// recurrences: within 0.1 mm of them at a fraction of the cost (for checks, not results).
    bool LocalToWGS84Fast(double x1, double y1, double &B, double &L) const;
    bool WGS84toLocalFast(double B, double L, double &x2, double &y2) const;

    /// \brief Geographic (degrees, metres) to geocentric coordinates on an ellipsoid.
    static void BLHtoXYZ(const TEllipsoidData &aElpData, long double B, long double L, long double H, long double &X,
                         long double &Y, long double &Z);
    /// \brief Geocentric to geographic coordinates on an ellipsoid.
    static void XYZtoBLH(const TEllipsoidData &aElpData, long double X, long double Y, long double Z, long double &B,
                         long double &L, long double &H);
    /// \brief BLHtoXYZ on the source ellipsoid.
    void BLHtoXYZ(long double B, long double L, long double H, long double &X, long double &Y, long double &Z) const;
    /// \brief XYZtoBLH on the target ellipsoid.
    void XYZtoBLH(long double X, long double Y, long double Z, long double &B, long double &L, long double &H) const;

    /// \brief Term-by-term long double evaluation instead of the fast double one.
    void Set_ExtendedPrecision(bool aValue) { FExtended = aValue; }
    bool Get_ExtendedPrecision() const { return FExtended; }

    /// \brief True when the 1965 correction was asked for on a side whose table is unavailable;
    /// that side is then transformed without it.
    bool Get_CorrectionsUnavailable() const;
    /// \brief The user's message about unavailable corrections; empty when there is nothing to say.
    QString Get_CorrectionsMessage() const;

    TSystemParameters Source;
    TSystemParameters Target;
    QString SourceName;
    QString TargetName;
    bool SourceCorrected = false;
    bool TargetCorrected = false;

private:
    struct TSide
    {
        bool Valid = false;
        TProjectionKernel Kernel;
        int Zone = 0;
        std::shared_ptr<const TPoly1965Tables> Tables; ///< keeps Set alive
        const TPoly1965Set *Set = nullptr; ///< the correction applied; null when off or unavailable
        TPoly1965Status Status = TPoly1965Status::Missing;
    };

    bool SetSide(const QString &cs, bool korekta, bool aSource);
    void SourceXYtoBL(long double N, long double E, long double &B, long double &L) const;
    void TargetBLtoXY(long double B, long double L, long double &N, long double &E) const;
    void TransformExtended(double srcE, double srcN, double &dstE, double &dstN) const;
    void TransformFast(double srcE, double srcN, double &dstE, double &dstN) const;

    std::shared_ptr<ICoordinate3DTransformer> fInvertedTransformer;
    TSide FSource, FTarget;
    bool FExtended = false;
};
