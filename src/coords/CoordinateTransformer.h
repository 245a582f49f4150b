// The configurable transformer: points between any two systems of the projection catalogue,
// named by their catalogue names (or "EPSG:nnnn" for the catalogue system with that code).
//
// Two built-in national systems go through the built-in transformer alone (mode 1). Otherwise
// PROJ carries the point with each side's PROJ definition from the catalogue, a definition with
// +towgs84 or +nadgrids going through WGS 84; each side may add its own steps from the custom
// parameters: a conformal polynomial ("localtrans"), the 1965 zone correction ("kor65") and a
// horizontal grid shift ("gridshift"). When exactly one side is built-in, the built-in
// transformer carries the point to or from "1992" and PROJ does the rest (modes 3 and 4).
//
// Transformers take easting (longitude) first; geographic systems take degrees. Each
// transformer owns its own PROJ context, so transformers may run on different threads; one
// transformer is used by one thread at a time.
#pragma once

#include "CoordinateTransformerIntf.h"

#include <QString>

#include <array>
#include <memory>
#include <vector>

class ICadModelEntity;
class ICadModelEntities;
class TGridShift;
class TSimpleCoordinateTransformer;
struct pj_ctx;
struct PJconsts;

/// \brief A complex number of the conformal polynomial.
struct TComplex
{
    double Re = 0;
    double Im = 0;
    TComplex operator+(const TComplex &b) const { return {Re + b.Re, Im + b.Im}; }
    TComplex operator*(const TComplex &b) const { return {Re * b.Re - Im * b.Im, Re * b.Im + Im * b.Re}; }
};

/// \brief One side's conformal polynomial ("localtrans").
///
/// With x the northing and y the easting: z = s·(x − x0p, y − y0p); w = A0 + A1·z + A2·z² +
/// A3·z⁴ + A4·z⁸ …, each coefficient multiplying the square of the power before (stored
/// catalogues are computed under this rule); x = Re w + x0w, y = Im w + y0w.
struct TLocalTransformation
{
    static constexpr int MaxCoefficients = 100;
    double s = 1, x0p = 0, y0p = 0, x0w = 0, y0w = 0;
    int n = 0; ///< 0: none
    std::array<TComplex, MaxCoefficients> A{};

    /// \brief Reads the forward (aForward) or inverse block of a "localtrans" value; false, with
    /// n = 0, when the value is malformed (too few or too many numbers, a count outside 0 .. 100,
    /// a value that is no number).
    bool Parse(const QString &aValue, bool aForward);
    /// \brief Applies the polynomial to (N, E) in place.
    void Apply(double &N, double &E) const;
};

/// \brief The PROJ definition of one system, initialised in a transformer's context, with the
/// operations to the other definitions it was used with. Geographic definitions take and give
/// radians, longitude first.
class TProjDefinition
{
public:
    ~TProjDefinition();
    TProjDefinition(const TProjDefinition &) = delete;
    TProjDefinition &operator=(const TProjDefinition &) = delete;

    /// \brief Initialises a PROJ.4 definition ("+proj=… +towgs84=…"); empty with aError (PROJ's
    /// own words) when PROJ refuses it.
    static std::unique_ptr<TProjDefinition> Create(pj_ctx *aContext, const QString &aDefinition, QString &aError);
    bool IsGeographic() const { return FGeographic; }
    QString Definition() const { return FDefinition; }

    /// \brief The operation to aTarget, made at first use; null when PROJ has none.
    PJconsts *OperationTo(const TProjDefinition &aTarget);
    /// \brief True when the operation to aTarget could not shift the datum (PROJ offered only a
    /// ballpark operation, with no datum parameters to go through).
    bool IsBallparkTo(const TProjDefinition &aTarget);

private:
    TProjDefinition() = default;
    struct TOperation
    {
        quint64 Target; ///< the target's serial number: an address may be reused by a later definition
        PJconsts *Operation;
        bool Ballpark;
    };
    const TOperation *FindOperation(const TProjDefinition &aTarget);

    pj_ctx *FContext = nullptr;
    PJconsts *FCrs = nullptr;
    quint64 FSerial = 0;
    bool FGeographic = false;
    QString FDefinition;
    std::vector<TOperation> FOperations;
};

/// \brief One point from aSrc to aDst (x easting or longitude, y northing or latitude, radians
/// for geographic definitions). 0 when done, else PROJ's error number (the point is then left
/// unchanged).
int ProjTransformPoint3D(TProjDefinition &aSrc, TProjDefinition &aDst, double &x, double &y, double &z);
/// \brief The same with a zero height that is discarded.
int ProjTransformPoint(TProjDefinition &aSrc, TProjDefinition &aDst, double &x, double &y);
/// \brief The WGS 84 geographic definition.
std::unique_ptr<TProjDefinition> ProjInitWGS84(pj_ctx *aContext);
/// \brief Points aContext at the grid folder of the catalogue in use first (grids named by file
/// name alone are found there), then at PROJ's own folders (its database and grids).
void SetProjSearchPath(pj_ctx *aContext);
/// \brief The same with aFirstFolder (when not empty) in place of the grid folder.
void SetProjSearchPath(pj_ctx *aContext, const QString &aFirstFolder);

/// \brief The configurable transformer.
class TCoordinateTransformer : public IConfigurableCoordinateTransformer
{
public:
    TCoordinateTransformer();
    ~TCoordinateTransformer() override;
    TCoordinateTransformer(const TCoordinateTransformer &) = delete;
    TCoordinateTransformer &operator=(const TCoordinateTransformer &) = delete;

    /// \brief Configures the pair; true when a mode was set. Every failure leaves mode 0, and a
    /// transformer in mode 0 fails every point.
    bool SetProjections(const QString &Cs1Name, const QString &Cs2Name) override;
    bool Transform(double srcE, double srcN, double &dstE, double &dstN) override;
    /// \brief Transform with dstZ = srcZ.
    bool Transform3D(double srcE, double srcN, double srcZ, double &dstE, double &dstN, double &dstZ) override;
    /// \brief The target-to-source transformer, made at first call and kept; empty when it
    /// cannot be made (tried again at the next call).
    std::shared_ptr<ICoordinate3DTransformer> Get_InvertedTransformer() override;
    QString Get_SourceProjectionMame() const override { return Cs1; }
    QString Get_TargetProjectionMame() const override { return Cs2; }

    /// \brief Source system (northing first) to latitude B and longitude L in degrees of WGS 84.
    bool LocalToWGS(double srcN, double srcE, double &B, double &L);
    /// \brief Latitude and longitude in degrees of WGS 84 to the target system (northing first).
    bool WGStoLocal(double B, double L, double &dstN, double &dstE);

    /// \brief A configured transformer, or false with an empty result.
    static bool TryCreate(const QString &SrcProjectionName, const QString &DstProjectionName,
                          std::shared_ptr<ICoordinate3DTransformer> &CoordinateTransformer);
    /// \brief Finds the system of a point by its coordinates among the enabled catalogue systems
    /// and transforms the point into DesiredCSname; false when no system holds it or the
    /// transformation fails.
    static bool TryAdjustCoordinates(double eUnknownCS, double nUnknownCS, const QString &DesiredCSname,
                                     double &eAdjusted, double &nAdjusted);
    /// \brief As above, replacing the arguments when it succeeds.
    static bool TryAdjustCoordinates(double &eUnknownCS, double &nUnknownCS, const QString &DesiredCSname);

    /// \brief The catalogue name a system name stands for: the name itself, or for "EPSG:nnnn"
    /// (any case) that is not itself a catalogue name the system with that code; empty when
    /// the code is unknown.
    static QString ResolveSystemName(const QString &aName);

    /// \brief 0 none, 1 built-in only, 2 PROJ on both sides, 3 built-in to "1992" then PROJ,
    /// 4 PROJ to "1992" then built-in.
    int Get_TransformationMode() const { return TransformationMode; }
    /// \brief Why the last SetProjections failed (empty after success).
    QString Get_LastError() const { return FLastError; }
    /// \brief A warning about the configured pair for the user: PROJ can only offer an
    /// approximate operation without a datum shift, or the built-in 1965 corrections are
    /// unavailable. Empty when there is nothing to say.
    QString Get_Warning() const { return FWarning; }
    bool Get_SourceIsLatLon() const { return fSourceProjectionIsLatLon; }
    bool Get_TargetIsLatLon() const { return fTargetProjectionIsLatLon; }

    bool GlobCor = true; ///< the built-in transformer applies the 1965 corrections

private:
    struct TSide;
    bool Configure(const QString &Cs1Name, const QString &Cs2Name);
    bool InitSide(TSide &aSide, const QString &aDefinition);
    void ParseCustomParams(const QString &aCustomParams, TSide &aSide, bool aForward);
    bool SourceSteps(double &N, double &E, bool toWGS);
    bool TargetSteps(double &N, double &E, bool fromWGS);
    bool Proj(TProjDefinition *aSrc, TProjDefinition *aDst, double &x, double &y);
    void Fail(const QString &aError);

    QString Cs1, Cs2;
    std::unique_ptr<pj_ctx, void (*)(pj_ctx *)> FContext;
    std::unique_ptr<TProjDefinition> pjWGS84;
    std::unique_ptr<TSide> FSide1, FSide2;
    std::shared_ptr<TSimpleCoordinateTransformer> SimpleTransformer;
    std::shared_ptr<ICoordinate3DTransformer> fInvertedTransformer;
    bool fSourceProjectionIsLatLon = false;
    bool fTargetProjectionIsLatLon = false;
    int TransformationMode = 0;
    QString FLastError;
    QString FWarning;
};

/// \brief Transforms one entity in place: the defining points of its kind (vertices and interior
/// rings of polylines, centres and points on arcs, circles and ellipses, insertion points with
/// rotation, height and scales of texts and block references and their attributes, leaders,
/// members of complex entities). Radii, angles and bulges are taken from the transformed
/// defining points. False, with the entity unchanged, when any of its points fails.
bool TransformCadEntity(const std::shared_ptr<ICadModelEntity> &entity, ICoordinate3DTransformer &transformer);
/// \brief TransformCadEntity for each entity in index order; the number of entities that failed
/// (and were left unchanged).
int TransformCadEntities(const std::shared_ptr<ICadModelEntities> &entities, ICoordinate3DTransformer &transformer);
