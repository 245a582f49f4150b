// The configurable transformer over PROJ; see CoordinateTransformer.h.
#include "CoordinateTransformer.h"

#include "Corrections1965.h"
#include "InvariantNumbers.h"
#include "KeyValueString.h"
#include "Lang.h"
#include "ProjectionLookups.h"
#include "ProjectionsManager.h"
#include "RvxGridShift.h"
#include "RvxUtils.h"
#include "SimpleCoordinateTransformer.h"

#include <QFile>
#include <QFileInfo>

#include <proj.h>

#include <atomic>
#include <cmath>
#include <numbers>

namespace {

// Moves points between two named coordinate systems with PROJ, with the built-in formulas of
// TSimpleCoordinateTransformer, or with both joined through the 1992 system. SetProjections clears
// the former state and Configure picks one of four modes; mode 0 means unconfigured and refuses
// points. In mode 2 a point runs through SourceSteps, the PROJ operation and TargetSteps, while
// modes 3 and 4 put the built-in formulas in place of the source or target end. The PROJ steps
// pass geographic coordinates in radians, though callers of Transform use degrees. Definitions
// cache their operations and must be destroyed before their context.
constexpr double DegToRad = std::numbers::pi / 180.0;
constexpr double RadToDeg = 180.0 / std::numbers::pi;

// The meeting point of PROJ and the built-in formulas in modes 3 and 4. Coordinates cross over as
// 1992 values, so this text must describe the same system as the name "1992" given to
// SetTransform1 and SetTransform2 in Configure.
const QString Def1992 = QStringLiteral("+proj=tmerc +lat_0=0 +lon_0=19 +k=0.9993 +x_0=500000 +y_0=-5300000 "
                                       "+ellps=GRS80 +towgs84=0,0,0,0,0,0,0 +units=m +no_defs");
const QString DefWGS84 = QStringLiteral("+proj=longlat +ellps=WGS84 +datum=WGS84 +no_defs");

bool IsGeographicType(PJ_TYPE aType)
{
    return aType == PJ_TYPE_GEOGRAPHIC_2D_CRS || aType == PJ_TYPE_GEOGRAPHIC_3D_CRS || aType == PJ_TYPE_GEOGRAPHIC_CRS;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Local transformation
// ---------------------------------------------------------------------------------------------

bool TLocalTransformation::Parse(const QString &aValue, bool aForward)
{
    // Zero switches the polynomial off, and the real count is stored last, so a list that fails
    // halfway is never applied.
    n = 0;
    const QStringList values = aValue.split(QLatin1Char(','));
    const qsizetype m = values.size();
    if (m < 12)
        return false;
    const QString countText = values.at(1).trimmed();
    const int count = IsIntegerStr(countText) ? countText.toInt() : 0;
    // Two blocks of 2 * count + 5 numbers follow the first two values, which makes 4 * count + 12
    // in all. With count 2 that is 20 values; with count 0 it is 12, the least accepted above.
    if (count < 0 || count > MaxCoefficients || m != 4 * qsizetype(count) + 12)
        return false;
    // The source side reads the first block, the target side the second. With count 2 the first
    // block is values 2 to 10 and the second 11 to 19.
    const int first = aForward ? 2 : 2 * count + 7;
    std::vector<double> numbers;
    numbers.reserve(size_t(2 * count + 5));
    for (int i = first; i < first + 2 * count + 5; ++i) {
        const QString text = values.at(i).trimmed();
        // A value that is no number switches the polynomial off rather than reading as 0.
        if (!IsFloatStr(text))
            return false;
        numbers.push_back(InvariantStrToFloat(text));
    }
    s = numbers[0];
    x0p = numbers[1];
    y0p = numbers[2];
    x0w = numbers[3];
    y0w = numbers[4];
    // After the scale and the two pairs of offsets, the coefficients come as real and imaginary
    // parts in turn: numbers 5 and 6 make A[0], 7 and 8 make A[1].
    for (int k = 0; k < count; ++k)
        A[size_t(k)] = TComplex{numbers[size_t(5 + 2 * k)], numbers[size_t(6 + 2 * k)]};
    n = count;
    return true;
}

void TLocalTransformation::Apply(double &N, double &E) const
{
    // Northing is the real part and easting the imaginary part; swapping them would give a
    // different result. Callers test n > 0 first, since A[0] is read without a check.
    const TComplex z{s * (N - x0p), s * (E - y0p)};
    TComplex w = A[0];
    TComplex p = z;
    // Each coefficient multiplies the square of the previous power: z, z², z⁴, z⁸ …
    for (int k = 1; k < n; ++k) {
        w = w + A[size_t(k)] * p;
        // The power after the last coefficient is not needed, so it is not computed.
        if (k < n - 1)
            p = p * p;
    }
    N = w.Re + x0w;
    E = w.Im + y0w;
}

// ---------------------------------------------------------------------------------------------
// PROJ definitions
// ---------------------------------------------------------------------------------------------

TProjDefinition::~TProjDefinition()
{
    // A cached entry may hold a null operation, which records that none was found for that target.
    for (const TOperation &op : FOperations)
        if (op.Operation)
            proj_destroy(op.Operation);
    if (FCrs)
        proj_destroy(FCrs);
}

std::unique_ptr<TProjDefinition> TProjDefinition::Create(PJ_CONTEXT *aContext, const QString &aDefinition,
                                                         QString &aError)
{
    aError.clear();
    QByteArray text = aDefinition.trimmed().toLatin1();
    // Without this marker PROJ reads a +proj text as a coordinate operation, and the proj_is_crs
    // test below would refuse it.
    if (!text.contains("+type=crs"))
        text += " +type=crs";
    PJ *crs = proj_create(aContext, text.constData());
    if (!crs || !proj_is_crs(crs)) {
        // The context may carry no error code, for example when the text made a valid object that
        // is no coordinate system; a general code then still yields a message.
        const int err = proj_context_errno(aContext);
        aError = QString::fromUtf8(proj_context_errno_string(aContext, err ? err : PROJ_ERR_INVALID_OP));
        if (crs)
            proj_destroy(crs);
        return nullptr;
    }
    std::unique_ptr<TProjDefinition> def(new TProjDefinition);
    static std::atomic<quint64> serials{0};
    def->FContext = aContext;
    def->FCrs = crs;
    // Cached operations are keyed by this number and not by address, because a new definition may
    // be allocated where a destroyed one stood and would then match a stale operation.
    def->FSerial = ++serials;
    def->FDefinition = aDefinition;
    PJ_TYPE type = proj_get_type(crs);
    // Datum parameters such as +towgs84 wrap the system in a bound one, whose own type does not
    // tell degrees from metres. The type of the wrapped base system decides instead, and the base
    // is a separate object that must be destroyed here.
    if (type == PJ_TYPE_BOUND_CRS) {
        if (PJ *base = proj_get_source_crs(aContext, crs)) {
            type = proj_get_type(base);
            proj_destroy(base);
        }
    }
    def->FGeographic = IsGeographicType(type);
    return def;
}

const TProjDefinition::TOperation *TProjDefinition::FindOperation(const TProjDefinition &aTarget)
{
    // The search for operations is costly, so its answer is kept per target, including the answer
    // that there is none.
    for (const TOperation &op : FOperations)
        if (op.Target == aTarget.FSerial)
            return &op;
    TOperation op{aTarget.FSerial, nullptr, false};
    // The operations PROJ knows between the two; the first is its best. Definitions with datum
    // parameters (+towgs84, +nadgrids) give the operation through WGS 84 that they describe.
    PJ_OPERATION_FACTORY_CONTEXT *factory = proj_create_operation_factory_context(FContext, nullptr);
    if (factory) {
        // An operation whose grid file is absent is dropped from the list, so the next best one is
        // taken instead of one that would fail on its points.
        proj_operation_factory_context_set_grid_availability_use(
            FContext, factory, PROJ_GRID_AVAILABILITY_DISCARD_OPERATION_IF_MISSING_GRID);
        // Operations whose area of use merely overlaps that of the two systems are accepted too;
        // PROJ's default asks for full containment.
        proj_operation_factory_context_set_spatial_criterion(FContext, factory,
                                                             PROJ_SPATIAL_CRITERION_PARTIAL_INTERSECTION);
        if (PJ_OBJ_LIST *list = proj_create_operations(FContext, FCrs, aTarget.FCrs, factory)) {
            if (proj_list_get_count(list) > 0) {
                // proj_list_get returns an object of its own, so it outlives the list destroyed
                // below and belongs to the destructor.
                op.Operation = proj_list_get(FContext, list, 0);
                if (op.Operation)
                    op.Ballpark = proj_coordoperation_has_ballpark_transformation(FContext, op.Operation) != 0;
            }
            proj_list_destroy(list);
        }
        proj_operation_factory_context_destroy(factory);
    }
    FOperations.push_back(op);
    // The pointer leads into a vector that the next new target may reallocate, so callers read the
    // field at once and do not keep the pointer.
    return &FOperations.back();
}

PJ *TProjDefinition::OperationTo(const TProjDefinition &aTarget)
{
    return FindOperation(aTarget)->Operation;
}

bool TProjDefinition::IsBallparkTo(const TProjDefinition &aTarget)
{
    return FindOperation(aTarget)->Ballpark;
}

int ProjTransformPoint3D(TProjDefinition &aSrc, TProjDefinition &aDst, double &x, double &y, double &z)
{
    // The same object on both ends needs no operation, and the coordinates stay as they are.
    if (&aSrc == &aDst)
        return 0;
    PJ *op = aSrc.OperationTo(aDst);
    if (!op)
        return PROJ_ERR_OTHER_NO_INVERSE_OP;
    PJ_COORD c;
    // PROJ works in degrees for these definitions while this code passes radians, so geographic
    // values are converted here and converted back after the call. A longitude of 0.331613 goes in
    // as about 19.
    c.xyzt.x = aSrc.IsGeographic() ? x * RadToDeg : x;
    c.xyzt.y = aSrc.IsGeographic() ? y * RadToDeg : y;
    c.xyzt.z = z;
    // An infinite time tells PROJ that the coordinate has no epoch.
    c.xyzt.t = HUGE_VAL;
    // The error state stays with the operation, so without the reset one failed point would make
    // later good ones look failed.
    proj_errno_reset(op);
    const PJ_COORD out = proj_trans(op, PJ_FWD, c);
    const int err = proj_errno(op);
    // PROJ can signal failure through infinite coordinates without an error code; such a point
    // gets the general transformation error. x, y and z are overwritten only after this test.
    if (err != 0 || !std::isfinite(out.xyzt.x) || !std::isfinite(out.xyzt.y))
        return err != 0 ? err : PROJ_ERR_COORD_TRANSFM;
    x = aDst.IsGeographic() ? out.xyzt.x * DegToRad : out.xyzt.x;
    y = aDst.IsGeographic() ? out.xyzt.y * DegToRad : out.xyzt.y;
    z = out.xyzt.z;
    return 0;
}

int ProjTransformPoint(TProjDefinition &aSrc, TProjDefinition &aDst, double &x, double &y)
{
    // The height enters as 0 and the transformed height is dropped.
    double z = 0;
    return ProjTransformPoint3D(aSrc, aDst, x, y, z);
}

std::unique_ptr<TProjDefinition> ProjInitWGS84(PJ_CONTEXT *aContext)
{
    // The error text is dropped here; a null result makes Configure report that PROJ cannot be
    // started.
    QString error;
    return TProjDefinition::Create(aContext, DefWGS84, error);
}

void SetProjSearchPath(PJ_CONTEXT *aContext)
{
    SetProjSearchPath(aContext, GlobalProjectionsManager().GetGridShiftFilesPath());
}

void SetProjSearchPath(PJ_CONTEXT *aContext, const QString &aFirstFolder)
{
    // The order is the search order: the given folder first, then PROJ's own paths, then the
    // system folder, so a grid in the first folder wins over one of the same name elsewhere.
    QByteArrayList folders;
    if (!aFirstFolder.isEmpty())
        folders << QFile::encodeName(aFirstFolder);
    const PJ_INFO info = proj_info();
    for (const QByteArray &p : QByteArray(info.searchpath ? info.searchpath : "").split(':'))
        if (!p.isEmpty())
            folders << p;
    folders << QByteArrayLiteral("/usr/share/proj");
    std::vector<const char *> paths;
    // These pointers lead into the byte arrays of folders, which must stay alive and unchanged
    // until the call below.
    for (const QByteArray &f : folders)
        paths.push_back(f.constData());
    proj_context_set_search_paths(aContext, int(paths.size()), paths.data());
}

// ---------------------------------------------------------------------------------------------
// The transformer
// ---------------------------------------------------------------------------------------------

struct TCoordinateTransformer::TSide
{
    QString plus;          ///< PROJ definition from the catalogue
    QString loctransparam; ///< custom parameters from the catalogue
    std::unique_ptr<TProjDefinition> pj;
    TLocalTransformation lt;
    // 0 means no correction; a positive value is handed to ApplyKor65Correction.
    int kor65 = 0;
    std::unique_ptr<TGridShift> gridshift;
    // 1 shifts the system's own coordinates, 2 shifts WGS 84 coordinates. ParseCustomParams sets a
    // mode only together with a loaded grid, so the steps use gridshift without a null test.
    int gridshiftmode = 0;
};

TCoordinateTransformer::TCoordinateTransformer()
    : FContext(proj_context_create(), [](PJ_CONTEXT *c) { proj_context_destroy(c); }),
      FSide1(std::make_unique<TSide>()), FSide2(std::make_unique<TSide>())
{
    if (FContext) {
        proj_log_level(FContext.get(), PJ_LOG_NONE);
        // With the network off, PROJ uses only grid files found on the local search paths.
        proj_context_set_enable_network(FContext.get(), 0);
        pjWGS84 = ProjInitWGS84(FContext.get());
    }
}

TCoordinateTransformer::~TCoordinateTransformer()
{
    // The definitions belong to the context: they go first.
    FSide1.reset();
    FSide2.reset();
    pjWGS84.reset();
}

void TCoordinateTransformer::Fail(const QString &aError)
{
    // Mode 0 makes Transform, LocalToWGS and WGStoLocal refuse points, so a failure cannot leave a
    // half-made setup in use.
    TransformationMode = 0;
    FLastError = aError;
}

QString TCoordinateTransformer::ResolveSystemName(const QString &aName)
{
    if (!aName.startsWith(QLatin1String("EPSG:"), Qt::CaseInsensitive))
        return aName;
    // A catalogue entry stored under the EPSG name itself goes before the lookup by number.
    if (GlobalProjectionsManager().GetProjectionDataByName(aName).HasData())
        return aName;
    const QString code = aName.mid(5).trimmed();
    // For "EPSG:2180" the code is "2180"; a code that is no integer gives an empty name, which
    // Configure then treats as unknown.
    if (!IsIntegerStr(code))
        return QString();
    return GetProjectionNameByEPSG(code);
}

bool TCoordinateTransformer::SetProjections(const QString &Cs1Name, const QString &Cs2Name)
{
    // The cached inverse belongs to the former pair and must go with it. The names are stored
    // before Configure runs, so they show the requested pair even when it fails.
    fInvertedTransformer.reset();
    *FSide1 = TSide();
    *FSide2 = TSide();
    fSourceProjectionIsLatLon = fTargetProjectionIsLatLon = false;
    Cs1 = Cs1Name;
    Cs2 = Cs2Name;
    TransformationMode = 0;
    FLastError.clear();
    FWarning.clear();
    SimpleTransformer.reset();
    // A fresh WGS 84 definition: the old one holds operations to the sides just dropped.
    if (FContext)
        pjWGS84 = ProjInitWGS84(FContext.get());
    const bool ok = Configure(Cs1Name, Cs2Name);
    if (!ok)
        TransformationMode = 0;
    return ok;
}

bool TCoordinateTransformer::Configure(const QString &Cs1Name, const QString &Cs2Name)
{
    if (Cs1Name.isEmpty() || Cs2Name.isEmpty()) {
        Fail(TranslateUserMsg(QStringLiteral("msgXformNoSystem"), QStringLiteral("Nie podano układu współrzędnych.")));
        return false;
    }
    if (!FContext || !pjWGS84) {
        Fail(TranslateUserMsg(QStringLiteral("msgXformNoProj"),
                              QStringLiteral("Nie można uruchomić biblioteki PROJ.")));
        return false;
    }
    // Two built-in systems need neither the catalogue nor PROJ.
    auto builtIn = std::make_shared<TSimpleCoordinateTransformer>();
    // The degree flags are still false in mode 1, so Transform hands coordinates to the built-in
    // formulas without unit conversion. When either setup call fails, the catalogue is tried
    // instead.
    if (TSimpleCoordinateTransformer::IsPrjSupported(Cs1Name) && TSimpleCoordinateTransformer::IsPrjSupported(Cs2Name)
        && builtIn->SetTransform1(Cs1Name, GlobCor) && builtIn->SetTransform2(Cs2Name, GlobCor)) {
        SimpleTransformer = builtIn;
        FWarning = builtIn->Get_CorrectionsMessage();
        TransformationMode = 1;
        return true;
    }
    TProjectionsManager &manager = GlobalProjectionsManager();
    if (!manager.CheckProjectionFiles(true)) {
        Fail(TranslateUserMsg(QStringLiteral("msgXformNoCatalogue"),
                              QStringLiteral("Nie znaleziono katalogu układów współrzędnych.")));
        return false;
    }
    const QString name1 = ResolveSystemName(Cs1Name), name2 = ResolveSystemName(Cs2Name);
    if (name1 != Cs1Name || name2 != Cs2Name) {
        // "EPSG:nnnn" may name a built-in system.
        if (!name1.isEmpty() && !name2.isEmpty() && TSimpleCoordinateTransformer::IsPrjSupported(name1)
            && TSimpleCoordinateTransformer::IsPrjSupported(name2) && builtIn->SetTransform1(name1, GlobCor)
            && builtIn->SetTransform2(name2, GlobCor)) {
            SimpleTransformer = builtIn;
            FWarning = builtIn->Get_CorrectionsMessage();
            TransformationMode = 1;
            return true;
        }
    }
    const TProjectionData data1 = manager.GetProjectionDataByName(name1);
    const TProjectionData data2 = manager.GetProjectionDataByName(name2);
    fSourceProjectionIsLatLon = data1.IsLatLon();
    fTargetProjectionIsLatLon = data2.IsLatLon();
    // The message uses the name the caller gave, not the resolved one, which may be empty.
    for (const auto &[data, name] : {std::pair{&data1, &Cs1Name}, std::pair{&data2, &Cs2Name}})
        if (!data->HasData()) {
            Fail(TranslateUserMsg(QStringLiteral("msgXformUnknownSystem"),
                                  QStringLiteral("Układu współrzędnych \"%1\" nie ma w katalogu."))
                     .arg(*name));
            return false;
        }
    FSide1->plus = data1.Proj4definition;
    FSide2->plus = data2.Proj4definition;
    FSide1->loctransparam = data1.CustomParams;
    FSide2->loctransparam = data2.CustomParams;
    // Grid files are requested before the definitions are created, since PROJ and
    // ParseCustomParams look for them on disk.
    if (!manager.DownloadGridFromServerIfNeeded(data1) || !manager.DownloadGridFromServerIfNeeded(data2)) {
        Fail(TranslateUserMsg(QStringLiteral("msgXformNoGrid"),
                              QStringLiteral("Brak pliku siatki potrzebnego do przeliczenia.")));
        return false;
    }
    SetProjSearchPath(FContext.get());
    // The flag selects the polynomial block: the source side reads the first, the target side the
    // second. A side without a PROJ text keeps an empty pj, which the mode choice below tests.
    for (auto [side, forward] : {std::pair{FSide1.get(), true}, std::pair{FSide2.get(), false}}) {
        if (side->plus.isEmpty())
            continue;
        if (!InitSide(*side, side->plus))
            return false;
        if (!side->loctransparam.isEmpty())
            ParseCustomParams(side->loctransparam, *side, forward);
    }

    const bool builtIn1 = TSimpleCoordinateTransformer::IsPrjSupported(name1);
    const bool builtIn2 = TSimpleCoordinateTransformer::IsPrjSupported(name2);
    // Keeps a more exact message when there is one, such as the refusal stored by InitSide.
    const auto NotPossible = [&] {
        if (FLastError.isEmpty())
            Fail(TranslateUserMsg(QStringLiteral("msgXformNotPossible"),
                                  QStringLiteral("Nie można przeliczać z układu \"%1\" do układu \"%2\"."))
                     .arg(Cs1Name, Cs2Name));
        return false;
    };
    // Holds the half of the path between the built-in system and 1992; PROJ does the other half.
    // It becomes SimpleTransformer below in modes 3 and 4.
    auto toOrFrom1992 = std::make_shared<TSimpleCoordinateTransformer>();
    if (builtIn1) {
        // InitSide replaces the source definition with 1992, so the PROJ step starts where the
        // built-in formulas end. The target must already have its own definition.
        if (!FSide2->pj || !toOrFrom1992->SetTransform1(name1, GlobCor)
            || !toOrFrom1992->SetTransform2(QStringLiteral("1992"), GlobCor) || !InitSide(*FSide1, Def1992)) {
            return NotPossible();
        }
        TransformationMode = 3;
    } else if (builtIn2) {
        // The mirror case: PROJ ends in 1992 and the built-in formulas go on from there to the
        // target.
        if (!FSide1->pj || !toOrFrom1992->SetTransform1(QStringLiteral("1992"), GlobCor)
            || !toOrFrom1992->SetTransform2(name2, GlobCor) || !InitSide(*FSide2, Def1992)) {
            return NotPossible();
        }
        TransformationMode = 4;
    } else if (FSide1->pj && FSide2->pj) {
        TransformationMode = 2;
    } else {
        return NotPossible();
    }
    if (TransformationMode != 2) {
        SimpleTransformer = toOrFrom1992;
        FWarning = toOrFrom1992->Get_CorrectionsMessage();
    }
    // Finding the operation now turns an impossible pair into a failed setup with a message, and
    // fills the cache that the point calls use.
    if (!FSide1->pj->OperationTo(*FSide2->pj)) {
        Fail(TranslateUserMsg(QStringLiteral("msgXformNoOperation"),
                              QStringLiteral("PROJ nie zna przejścia z układu \"%1\" do układu \"%2\"."))
                 .arg(Cs1Name, Cs2Name));
        return false;
    }
    // An approximate operation is still usable, so it adds a warning on a new line after one about
    // corrections and does not fail the setup.
    if (FSide1->pj->IsBallparkTo(*FSide2->pj)) {
        const QString ballpark =
            TranslateUserMsg(QStringLiteral("msgXformBallpark"),
                             QStringLiteral("Uwaga: przeliczenie z układu \"%1\" do układu \"%2\" jest tylko przybliżone: "
                                            "PROJ nie zna zmiany układu odniesienia między nimi (brak parametrów "
                                            "+towgs84 lub siatki), błąd może sięgać setek metrów."))
                .arg(Cs1Name, Cs2Name);
        FWarning = FWarning.isEmpty() ? ballpark : FWarning + QLatin1Char('\n') + ballpark;
    }
    return true;
}

bool TCoordinateTransformer::InitSide(TSide &aSide, const QString &aDefinition)
{
    aSide.pj.reset();
    QString error;
    aSide.pj = TProjDefinition::Create(FContext.get(), aDefinition, error);
    if (aSide.pj)
        return true;
    // Stored first, because the optional message hook below shows FLastError.
    Fail(TranslateUserMsg(QStringLiteral("msgXformProjRefused"), QStringLiteral("PROJ odrzucił definicję \"%1\": %2"))
             .arg(aDefinition, error));
    if (const auto hooks = ProjectionsUserHooks(); hooks.ShowMessage)
        hooks.ShowMessage(FLastError);
    return false;
}

void TCoordinateTransformer::ParseCustomParams(const QString &aParams, TSide &aSide, bool aForward)
{
    // A copy: the side's own text is emptied below when its polynomial is malformed.
    const QString aCustomParams = aParams;
    QString value;
    if (KvTryGetValue(aCustomParams, QStringLiteral("localtrans"), value)) {
        // Parse has already left the polynomial off in this case; the other parameters are still
        // read.
        if (!aSide.lt.Parse(value, aForward))
            aSide.loctransparam.clear();
    }
    const QString kor = KvGetValue(aCustomParams, QStringLiteral("kor65")).trimmed();
    aSide.kor65 = IsIntegerStr(kor) ? kor.toInt() : 0;
    if (KvTryGetValue(aCustomParams, QStringLiteral("gridshift"), value)) {
        aSide.gridshift.reset();
        aSide.gridshiftmode = 0;
        // The value is "mode,file": "2,a.grd" gives mode 2 and file a.grd. The search starts at
        // index 1, so a value with an empty mode before its first comma finds no separator there.
        const qsizetype comma = value.indexOf(QLatin1Char(','), 1);
        if (comma > 0) {
            const QString modeText = value.left(comma).trimmed();
            const int mode = IsIntegerStr(modeText) ? modeText.toInt() : 0;
            const QString folder = GlobalProjectionsManager().GetGridShiftFilesPath();
            const QString file = value.mid(comma + 1).trimmed();
            // Only a file of the grid folder: a name never climbs out of it.
            const QString path = folder + QLatin1Char('/') + file;
            if (!folder.isEmpty() && !file.contains(QLatin1Char('/')) && !file.contains(QLatin1Char('\\'))
                && file != QLatin1String("..") && QFileInfo(path).isFile()) {
                try {
                    auto grid = std::make_unique<TGridShift>(path);
                    // A grid of type 0 is not kept, and the mode then stays 0 as well.
                    if (grid->GridType() != 0) {
                        aSide.gridshift = std::move(grid);
                        aSide.gridshiftmode = mode;
                    }
                } catch (const EGridShiftError &) {
                    // A broken grid file switches the side's grid off, as a missing one does.
                }
            }
        }
    }
}

bool TCoordinateTransformer::Proj(TProjDefinition *aSrc, TProjDefinition *aDst, double &x, double &y)
{
    // Takes easting before northing, unlike SourceSteps and TargetSteps, which take N first. A
    // null definition counts as a failed step.
    return aSrc && aDst && ProjTransformPoint(*aSrc, *aDst, x, y) == 0;
}

bool TCoordinateTransformer::SourceSteps(double &N, double &E, bool toWGS)
{
    // The order is fixed: own-system grid, polynomial, kor65 correction, then the WGS 84 grid.
    // TargetSteps runs the matching stages in the opposite order. N and E are changed in place, so
    // after a failure they may be half converted.
    TSide &s = *FSide1;
    if (s.gridshiftmode == 1 && !s.gridshift->SubstractShift(E, N))
        return false;
    if (s.lt.n > 0)
        s.lt.Apply(N, E);
    if (s.kor65 > 0 && !ApplyKor65Correction(N, E, s.kor65, true))
        return false;
    if (s.gridshiftmode == 2) {
        // This grid works on WGS 84 values, so the point goes there to be shifted and returns to
        // its own system unless the caller wants WGS 84.
        if (!Proj(s.pj.get(), pjWGS84.get(), E, N) || !s.gridshift->SubstractShift(E, N))
            return false;
        if (!toWGS && !Proj(pjWGS84.get(), s.pj.get(), E, N))
            return false;
    } else if (toWGS && !Proj(s.pj.get(), pjWGS84.get(), E, N)) {
        return false;
    }
    // Both branches above have ended in WGS 84 radians by now; callers of the WGS path expect
    // degrees. Without toWGS the values stay in the source system's internal units.
    if (toWGS) {
        N *= RadToDeg;
        E *= RadToDeg;
    }
    return true;
}

bool TCoordinateTransformer::TargetSteps(double &N, double &E, bool fromWGS)
{
    TSide &s = *FSide2;
    // WGS 84 input arrives in degrees, while the grid and Proj steps work in radians.
    if (fromWGS) {
        N *= DegToRad;
        E *= DegToRad;
    }
    if (s.gridshiftmode == 2) {
        // A point already in the target system must first go back to WGS 84 to meet the grid; the
        // step after the shift returns it.
        if (!fromWGS && !Proj(s.pj.get(), pjWGS84.get(), E, N))
            return false;
        if (!s.gridshift->AddShift(E, N) || !Proj(pjWGS84.get(), s.pj.get(), E, N))
            return false;
    } else if (fromWGS && !Proj(pjWGS84.get(), s.pj.get(), E, N)) {
        return false;
    }
    if (s.kor65 > 0 && !ApplyKor65Correction(N, E, s.kor65, false))
        return false;
    if (s.lt.n > 0)
        s.lt.Apply(N, E);
    if (s.gridshiftmode == 1 && !s.gridshift->AddShift(E, N))
        return false;
    return true;
}

bool TCoordinateTransformer::Transform(double srcE, double srcN, double &dstE, double &dstN)
{
    if (!std::isfinite(srcE) || !std::isfinite(srcN))
        return false;
    // Degrees become radians for the PROJ steps: 19 turns into about 0.331613. The parameters are
    // copies, so the caller's values do not change.
    if (fSourceProjectionIsLatLon) {
        srcE *= DegToRad;
        srcN *= DegToRad;
    }
    double e = 0, n = 0;
    bool ok = false;
    switch (TransformationMode) {
    case 1:
        ok = SimpleTransformer->Transform(srcE, srcN, e, n);
        break;
    case 2:
        n = srcN;
        e = srcE;
        // The steps short-circuit: after a failure no later step sees the half-converted values.
        ok = SourceSteps(n, e, false) && Proj(FSide1->pj.get(), FSide2->pj.get(), e, n) && TargetSteps(n, e, false);
        break;
    case 3:
        ok = SimpleTransformer->Transform(srcE, srcN, e, n) && Proj(FSide1->pj.get(), FSide2->pj.get(), e, n)
             && TargetSteps(n, e, false);
        break;
    case 4:
        // The by-value parameters serve as workspace until the built-in formulas write the result
        // to e and n.
        ok = SourceSteps(srcN, srcE, false) && Proj(FSide1->pj.get(), FSide2->pj.get(), srcE, srcN)
             && SimpleTransformer->Transform(srcE, srcN, e, n);
        break;
    default:
        // An unconfigured transformer has nothing to give.
        return false;
    }
    // The outputs are written after this test, so they keep their values when the point is
    // refused.
    if (!ok || !std::isfinite(e) || !std::isfinite(n))
        return false;
    if (fTargetProjectionIsLatLon) {
        n *= RadToDeg;
        e *= RadToDeg;
    }
    dstE = e;
    dstN = n;
    return true;
}

bool TCoordinateTransformer::Transform3D(double srcE, double srcN, double srcZ, double &dstE, double &dstN,
                                         double &dstZ)
{
    if (!Transform(srcE, srcN, dstE, dstN))
        return false;
    dstZ = srcZ;
    return true;
}

std::shared_ptr<ICoordinate3DTransformer> TCoordinateTransformer::Get_InvertedTransformer()
{
    // Built on first use and then shared by later callers until SetProjections drops it. A failed
    // attempt stays empty and is tried again at the next call.
    if (!fInvertedTransformer)
        TryCreate(Cs2, Cs1, fInvertedTransformer);
    return fInvertedTransformer;
}

bool TCoordinateTransformer::LocalToWGS(double srcN, double srcE, double &B, double &L)
{
    // The source end decides the path: in modes 1 and 3 it is a built-in system, in 2 and 4 a PROJ
    // definition. The arguments are northing first, then easting, the reverse of Transform.
    switch (TransformationMode) {
    case 1:
    case 3:
        return SimpleTransformer->LocalToWGS84(srcN, srcE, B, L);
    case 2:
    case 4: {
        double b = srcN, l = srcE;
        // A geographic source takes degrees, as Transform does.
        if (fSourceProjectionIsLatLon) {
            b *= DegToRad;
            l *= DegToRad;
        }
        if (!SourceSteps(b, l, true))
            return false;
        B = b;
        L = l;
        return true;
    }
    default:
        return false;
    }
}

bool TCoordinateTransformer::WGStoLocal(double B, double L, double &dstN, double &dstE)
{
    // Here the target end decides, so modes 1 and 4 use the built-in formulas and 2 and 3 run
    // TargetSteps from WGS 84.
    switch (TransformationMode) {
    case 1:
    case 4:
        return SimpleTransformer->WGS84toLocal(B, L, dstN, dstE);
    case 2:
    case 3: {
        double n = B, e = L;
        if (!TargetSteps(n, e, true))
            return false;
        // TargetSteps leaves a geographic target in radians; the caller gets degrees, as from
        // Transform.
        if (fTargetProjectionIsLatLon) {
            n *= RadToDeg;
            e *= RadToDeg;
        }
        dstN = n;
        dstE = e;
        return true;
    }
    default:
        return false;
    }
}

bool TCoordinateTransformer::TryCreate(const QString &SrcProjectionName, const QString &DstProjectionName,
                                       std::shared_ptr<ICoordinate3DTransformer> &CoordinateTransformer)
{
    // Emptied first, so a failure never leaves the caller with an earlier transformer.
    CoordinateTransformer.reset();
    auto transformer = std::make_shared<TCoordinateTransformer>();
    if (!transformer->SetProjections(SrcProjectionName, DstProjectionName))
        return false;
    CoordinateTransformer = transformer;
    return true;
}

bool TCoordinateTransformer::TryAdjustCoordinates(double eUnknownCS, double nUnknownCS, const QString &DesiredCSname,
                                                  double &eAdjusted, double &nAdjusted)
{
    // Guesses the system from the position of the point alone, northing first; an empty name means
    // that no system was found.
    const QString name = GlobalProjectionsManager().GetProjectionNameByProjectedNE(nUnknownCS, eUnknownCS);
    if (name.isEmpty())
        return false;
    std::shared_ptr<ICoordinate3DTransformer> transformer;
    if (!TryCreate(name, DesiredCSname, transformer))
        return false;
    return transformer->Transform(eUnknownCS, nUnknownCS, eAdjusted, nAdjusted);
}

bool TCoordinateTransformer::TryAdjustCoordinates(double &eUnknownCS, double &nUnknownCS, const QString &DesiredCSname)
{
    // Separate results keep the caller's coordinates intact when the system is not found or the
    // transformation fails.
    double e = 0, n = 0;
    if (!TryAdjustCoordinates(eUnknownCS, nUnknownCS, DesiredCSname, e, n))
        return false;
    eUnknownCS = e;
    nUnknownCS = n;
    return true;
}
