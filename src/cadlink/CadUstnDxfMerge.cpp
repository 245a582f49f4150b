// Merge of a prepared DXF file into MicroStation's active model over automation.
#include "CadUstnDxfMerge.h"

#include "AutomationRuntime.h"
#include "CadDrawingQueries.h"
#include "CadEntityProperties.h"
#include "Corvane.h"
#include "RvxStrUtils.h"

#include <QSet>

#include <array>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace {

const QString UstnMaskPrefix = QStringLiteral("#MASK#");
const QString UstnPointCellName = QStringLiteral("POINT_DISPLAY");
const QLatin1String UstnContinuousStyle("CONTINUOUS");
// The system's extended data that a placed shared cell takes over from its source.
const QString UstnMergeAppId = QStringLiteral("ARVEX");
// The text background reaches this share of the text height beyond the text.
constexpr double UstnMergeMaskMarginFactor = 0.2;
// Shared cells keep their given symbology from this version on; texts are rewritten at once
// after a colour change above the other.
constexpr double UstnCellOptionVersion = 8.0902;
constexpr double UstnTextRewriteVersion = 10;

constexpr int UstnTypeText = 17;
constexpr int UstnTypeSharedCellDefinition = 34;
constexpr int UstnTypeSharedCell = 35;

void UstnMergeSet(const QVariant &aObject, const QString &aName, const QVariant &aValue)
{
    const TAutomationRef object = OleObject(aObject);
    if (!object)
        throw EOleError(QStringLiteral("%1: no object").arg(aName));
    object->SetProperty(aName, aValue);
}

// Whether a line style name is "CONTINUOUS" in any case; the spelling the DXF writer gives it is
// told by a plain comparison first.
bool UstnMergeIsContinuous(const QString &aName)
{
    return aName == UstnContinuousStyle || SameAsciiNameNoCase(aName, UstnContinuousStyle);
}

QVariant UstnMergePoint(double aX, double aY, double aZ)
{
    return QVariantMap{{QStringLiteral("X"), aX}, {QStringLiteral("Y"), aY}, {QStringLiteral("Z"), aZ}};
}

// A Point3d value of an automation call: a map of X, Y and Z (any case).
std::array<double, 3> UstnMergePointValue(const QVariant &aValue)
{
    const QVariantMap map = aValue.toMap();
    std::array<double, 3> xyz{};
    int found = 0;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        const QString key = it.key().toUpper();
        const int axis = key == QLatin1String("X") ? 0 : key == QLatin1String("Y") ? 1 : key == QLatin1String("Z") ? 2 : -1;
        if (axis < 0)
            continue;
        bool ok = false;
        xyz[size_t(axis)] = it.value().toDouble(&ok);
        if (!ok)
            throw EOleError(QStringLiteral("A point coordinate is no number"));
        ++found;
    }
    if (found != 3)
        throw EOleError(QStringLiteral("No point"));
    return xyz;
}

double UstnMergeNumber(const QVariant &aValue, const char *aWhat)
{
    bool ok = false;
    const double value = aValue.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        throw EOleError(QStringLiteral("%1 is no number").arg(QLatin1String(aWhat)));
    return value;
}

QString UstnMergeName(const QVariant &aObject)
{
    return VarIsOleObject(aObject) ? OleGet(aObject, QStringLiteral("Name")).toString() : QString();
}

// The colour a created element takes from its source: "by cell" (-2) has no number of its own.
int UstnMergeColor(const QVariant &aSource)
{
    const int color = OleGet(aSource, QStringLiteral("Color")).toInt();
    return color == -2 ? 0 : color;
}

QStringList UstnMergeLevelNames(const TUstnDxfMergeTarget &aTarget)
{
    if (aTarget.LevelNames)
        return aTarget.LevelNames();
    QStringList names;
    const QVariant levels = OleGet(OleGet(aTarget.Application, QStringLiteral("ActiveDesignFile")), QStringLiteral("Levels"));
    const int count = OleGet(levels, QStringLiteral("Count")).toInt();
    for (int i = 1; i <= count; ++i)
        names << OleGet(OleCall(levels, QStringLiteral("Item"), {i}), QStringLiteral("Name")).toString();
    return names;
}

// The working state of one merge.
struct TUstnMerge {
    TUstnMerge(const TUstnDxfMergeTarget &aTarget, bool aCollectHandles, bool aKeepColors, bool aMapContinuous,
               bool aCellsAsElements, QStringList &aHandles)
        : Target(aTarget), CollectHandles(aCollectHandles), KeepColors(aKeepColors), MapContinuous(aMapContinuous),
          CellsAsElements(aCellsAsElements), Handles(aHandles), App(aTarget.Application)
    {
    }

    const TUstnDxfMergeTarget &Target;
    bool CollectHandles;
    bool KeepColors;
    bool MapContinuous;
    bool CellsAsElements;
    QStringList &Handles;
    // The ids of the created elements, in DXF order: kept as numbers while the copying runs and
    // appended to Handles as texts at its end (FlushIds), or removed again when it fails (Undo).
    std::vector<qlonglong> Ids;

    QVariant App;
    QSet<QString> CellDefinitions;   // shared-cell definitions of the active model
    QSet<QString> FailedCells;       // shared cells placed plainly from their first failure on
    QStringList LevelSources;        // the level map: source level names ...
    QVariantList LevelTargets;       // ... and the target levels beside them
    QStringList ActiveLevels;
    QVariant DxfFile;
    QVariant DxfModel;
    QVariant ActiveModel;
    QVariant ActiveFile;
    double Scale = 1;
    std::array<double, 3> OriginShift{};
    QVariant Context;
    QVariant SolidStyle;
    // The arguments of CopyElement (the element, the context), filled for each call and emptied
    // after it: an element held here would keep the scan from handing out its object again.
    QVariantList CopyArgs{QVariant(), QVariant()};

    void Prepare(const QString &aDxfPath);
    void CopyElements();
    void CopyElement(const QVariant &aSource);
    bool PlaceSharedCell(const QVariant &aSource, const QString &aName);
    void CopyPlainly(const QVariant &aSource, int aType);
    QVariant TargetLevel(const QVariant &aSource);
    QVariant StyleFor(const QVariant &aSource);
    void Collect(const QVariant &aCreated);
    void FlushIds();
    void Undo();
    QVariant CopyElementOf(const QVariant &aSource);
};

QVariant TUstnMerge::CopyElementOf(const QVariant &aSource)
{
    struct TEmptied {
        QVariantList &Args;
        ~TEmptied()
        {
            for (QVariant &arg : Args)
                arg = QVariant();
        }
    } emptied{CopyArgs};
    if (CopyArgs.size() != 2)
        CopyArgs = {QVariant(), QVariant()};
    CopyArgs[0] = aSource;
    CopyArgs[1] = Context;
    return OleCallOut(ActiveModel, QStringLiteral("CopyElement"), CopyArgs);
}

void TUstnMerge::Prepare(const QString &aDxfPath)
{
    if (!CellsAsElements) {
        QVariant criteria;
        CreateUstnScanCriteria(App, criteria);
        if (!VarIsOleObject(criteria))
            throw EOleError(QStringLiteral("No scan criteria"));
        OleCall(criteria, QStringLiteral("ExcludeAllTypes"));
        OleCall(criteria, QStringLiteral("IncludeType"), {UstnTypeSharedCellDefinition});
        const QVariant definitions = OleCall(OleGet(App, QStringLiteral("ActiveModelReference")), QStringLiteral("Scan"), {criteria});
        while (OleCall(definitions, QStringLiteral("MoveNext")).toBool())
            CellDefinitions.insert(OleGet(OleGet(definitions, QStringLiteral("Current")), QStringLiteral("Name")).toString());
    }
    DxfFile = OleCall(App, QStringLiteral("OpenDesignFileForProgram"), {aDxfPath, true});
    if (!VarIsOleObject(DxfFile))
        throw EOleError(QStringLiteral("The DXF file was not opened"));
    OleCall(App, QStringLiteral("ShowPrompt"), {QStringLiteral("Tworzę obiekty...")});
    OleCall(App, QStringLiteral("ShowCommand"), {QString()});
    ActiveLevels = UstnMergeLevelNames(Target);
    DxfModel = OleGet(DxfFile, QStringLiteral("DefaultModel"));
    ActiveModel = OleGet(App, QStringLiteral("ActiveModelReference"));
    ActiveFile = OleGet(App, QStringLiteral("ActiveDesignFile"));

    // Master units of different sizes: the DXF's coordinates are brought to the active model's.
    try {
        const double active = UstnMergeNumber(OleGet(ActiveModel, QStringLiteral("UORsPerMasterUnit")), "UORsPerMasterUnit");
        const double dxf = UstnMergeNumber(OleGet(DxfModel, QStringLiteral("UORsPerMasterUnit")), "UORsPerMasterUnit");
        if (active <= 0 || dxf <= 0)
            throw EOleError(QStringLiteral("No units"));
        Scale = active / dxf;
    } catch (const EOleError &) {
        Scale = 1;
    }
    const double uors = UstnMergeNumber(OleGet(ActiveModel, QStringLiteral("UORsPerMasterUnit")), "UORsPerMasterUnit");
    if (uors <= 0)
        throw EOleError(QStringLiteral("The active model has no units"));
    const std::array<double, 3> origin = UstnMergePointValue(OleGet(ActiveModel, QStringLiteral("GlobalOrigin")));
    for (size_t i = 0; i < 3; ++i)
        OriginShift[i] = origin[i] / uors;

    try {
        Context = OleCall(App, QStringLiteral("CreateObjectInMicroStation"), {QStringLiteral("MicroStationDGN.CopyContext")});
    } catch (const EOleError &) {
        Context.clear();
    }
    if (!VarIsOleObject(Context))
        Context = OleVariant(CreateOleObject(QStringLiteral("MicroStationDGN.CopyContext")));
    UstnMergeSet(Context, QStringLiteral("LevelHandling"), -1);
    UstnMergeSet(Context, QStringLiteral("ModelHandling"), 1);

    if (MapContinuous)
        SolidStyle = OleCall(ActiveFile, QStringLiteral("FindLineStyle"), {QStringLiteral("0")});
}

void TUstnMerge::CopyElements()
{
    QVariant criteria;
    CreateUstnScanCriteria(App, criteria);
    if (!VarIsOleObject(criteria))
        throw EOleError(QStringLiteral("No scan criteria"));
    const QVariant elements = OleCall(DxfModel, QStringLiteral("Scan"), {criteria});
    while (OleCall(elements, QStringLiteral("MoveNext")).toBool())
        CopyElement(OleGet(elements, QStringLiteral("Current")));
}

void TUstnMerge::CopyElement(const QVariant &aSource)
{
    const int type = OleGet(aSource, QStringLiteral("Type")).toInt();
    if (type == UstnTypeSharedCell && !CellsAsElements) {
        const QString name = OleGet(aSource, QStringLiteral("Name")).toString();
        // A shared cell without a name has nothing to place.
        if (name.isEmpty())
            return;
        if (!FailedCells.contains(name) && PlaceSharedCell(aSource, name))
            return;
    }
    CopyPlainly(aSource, type);
}

QVariant TUstnMerge::TargetLevel(const QVariant &aSource)
{
    const QVariant sourceLevel = OleGet(aSource, QStringLiteral("Level"));
    const QString name = UstnMergeName(sourceLevel);
    const qsizetype known = LevelSources.indexOf(name);
    if (known >= 0)
        return LevelTargets.at(known);
    QVariant target;
    if (ActiveLevels.contains(name)) {
        target = OleCall(OleGet(ActiveFile, QStringLiteral("Levels")), QStringLiteral("Find"), {name});
    } else {
        // The copy context brings a missing level along with an element: one copy made and
        // taken away again leaves the level in the active design.
        const QVariant copy = OleCall(ActiveModel, QStringLiteral("CopyElement"), {aSource, Context});
        target = OleGet(copy, QStringLiteral("Level"));
        OleCall(ActiveModel, QStringLiteral("RemoveElement"), {copy});
        ActiveLevels << name;
    }
    LevelSources << name;
    LevelTargets << target;
    return target;
}

QVariant TUstnMerge::StyleFor(const QVariant &aSource)
{
    const QString name = UstnMergeName(OleGet(aSource, QStringLiteral("LineStyle")));
    if (MapContinuous && UstnMergeIsContinuous(name))
        return SolidStyle;
    return OleCall(ActiveFile, QStringLiteral("FindLineStyle"), {name});
}

bool TUstnMerge::PlaceSharedCell(const QVariant &aSource, const QString &aName)
{
    QVariant placed;
    try {
        const QVariant level = TargetLevel(aSource);
        const std::array<double, 3> origin = UstnMergePointValue(OleGet(aSource, QStringLiteral("Origin")));
        const QVariant at = UstnMergePoint((origin[0] + OriginShift[0]) * Scale, (origin[1] + OriginShift[1]) * Scale,
                                           (origin[2] + OriginShift[2]) * Scale);
        QVariant cell;
        if (aName.compare(UstnPointCellName, Qt::CaseInsensitive) == 0) {
            cell = OleCall(App, QStringLiteral("CreatePointCellElement1"), {at});
        } else {
            cell = OleCall(App, QStringLiteral("CreateSharedCellElement3"), {aName, at, true});
            const std::array<double, 3> scale = UstnMergePointValue(OleGet(aSource, QStringLiteral("Scale")));
            OleCall(cell, QStringLiteral("ScaleAll"), {at, scale[0] / Scale, scale[1] / Scale, scale[2] / Scale});
            const QVariantMap matrix = OleGet(aSource, QStringLiteral("RotationMatrix")).toMap();
            QVariant rowX;
            for (auto it = matrix.constBegin(); it != matrix.constEnd(); ++it)
                if (it.key().compare(QLatin1String("RowX"), Qt::CaseInsensitive) == 0)
                    rowX = it.value();
            const std::array<double, 3> axis = UstnMergePointValue(rowX);
            OleCall(cell, QStringLiteral("RotateAboutZ"), {at, -std::atan2(axis[1], axis[0])});
        }
        if (VarIsOleObject(level))
            UstnMergeSet(cell, QStringLiteral("Level"), level);
        UstnMergeSet(cell, QStringLiteral("LineWeight"), OleGet(aSource, QStringLiteral("LineWeight")));
        if (KeepColors)
            UstnMergeSet(cell, QStringLiteral("Color"), UstnMergeColor(aSource));
        const QVariant style = StyleFor(aSource);
        if (VarIsOleObject(style))
            UstnMergeSet(cell, QStringLiteral("LineStyle"), style);
        if (Target.CellOption && Target.ProductVersion >= UstnCellOptionVersion)
            UstnMergeSet(cell, QStringLiteral("OverrideDefinitionSymbology"), true);
        const QString appId = UstnMergeAppId;
        if (OleCall(aSource, QStringLiteral("HasXData"), {appId}).toBool())
            OleCall(cell, QStringLiteral("SetXData"), {appId, OleCall(aSource, QStringLiteral("GetXData"), {appId})});
        OleCall(ActiveModel, QStringLiteral("AddElement"), {cell});
        placed = cell;
    } catch (const EOleError &) {
        FailedCells.insert(aName);
        return false;
    }
    // The cell is in the model: reading its id is no longer part of placing it.
    Collect(placed);
    return true;
}

void TUstnMerge::CopyPlainly(const QVariant &aSource, int aType)
{
    const QVariant created = CopyElementOf(aSource);
    // Noted at once: the copy is in the model, and a step below that fails leaves it to the
    // failed merge to take away.
    Collect(created);
    const int color = KeepColors ? UstnMergeColor(aSource) : 0;
    if (aType == UstnTypeText) {
        if (KeepColors) {
            UstnMergeSet(created, QStringLiteral("Color"), color);
            if (Target.ProductVersion > UstnTextRewriteVersion)
                OleCall(created, QStringLiteral("Rewrite"));
        }
        const QString text = OleGet(created, QStringLiteral("Text")).toString();
        if (text.startsWith(UstnMaskPrefix)) {
            UstnMergeSet(created, QStringLiteral("Text"), text.mid(UstnMaskPrefix.size()));
            const double margin = UstnMergeMaskMarginFactor * UstnMergeNumber(OleGet(created, QStringLiteral("Height")), "Height");
            const QVariant style = OleGet(created, QStringLiteral("TextStyle"));
            UstnMergeSet(style, QStringLiteral("HasBackground"), true);
            UstnMergeSet(style, QStringLiteral("BackgroundFillColor"), 255);
            UstnMergeSet(style, QStringLiteral("BackgroundBorderColor"), 255);
            UstnMergeSet(style, QStringLiteral("BackgroundBorderLineWeight"), 0);
            UstnMergeSet(style, QStringLiteral("BackgroundBorderPaddingX"), margin);
            UstnMergeSet(style, QStringLiteral("BackgroundBorderPaddingY"), margin);
            // The changed style is the text's own: it takes effect once given back to the text.
            UstnMergeSet(created, QStringLiteral("TextStyle"), style);
        }
        // About the model's origin, as every other copy: scaled about its own origin a text would
        // keep its unscaled place beside the scaled lines it labels.
        if (Scale != 1)
            OleCall(created, QStringLiteral("ScaleAll"), {UstnMergePoint(0, 0, 0), Scale, Scale, Scale});
        OleCall(created, QStringLiteral("Rewrite"));
    } else {
        if (KeepColors)
            UstnMergeSet(created, QStringLiteral("Color"), color);
        if (Scale != 1)
            OleCall(created, QStringLiteral("ScaleAll"), {UstnMergePoint(0, 0, 0), Scale, Scale, Scale});
        if (MapContinuous &&
            UstnMergeIsContinuous(UstnMergeName(OleGet(aSource, QStringLiteral("LineStyle")))))
            UstnMergeSet(created, QStringLiteral("LineStyle"), SolidStyle);
        OleCall(created, QStringLiteral("Rewrite"));
    }
}

// Every created element is noted, also when no handles are asked for: a merge that fails takes
// them away again.
void TUstnMerge::Collect(const QVariant &aCreated)
{
    Ids.push_back(qlonglong(OleGet(aCreated, QStringLiteral("ID")).toLongLong()));
}

// A merge that stopped part-way leaves nothing in the model: what it copied would stand beside
// the copies of a repeated merge, its links naming the file's handles.
void TUstnMerge::Undo()
{
    for (const qlonglong id : Ids) {
        try {
            OleCall(ActiveModel, QStringLiteral("RemoveElement"), {OleCall(ActiveModel, QStringLiteral("GetElementByID"), {id})});
        } catch (const std::exception &) {
            // an element MicroStation cannot take away again stays; the merge says it failed
        }
    }
    Ids.clear();
}

void TUstnMerge::FlushIds()
{
    if (!CollectHandles)
        Ids.clear();
    if (Ids.empty())
        return;
    Handles.reserve(Handles.size() + qsizetype(Ids.size()));
    for (const qlonglong id : Ids) {
        // Decimal digits as the general formatter writes them, without its locale machinery.
        char digits[24];
        const auto written = std::to_chars(digits, digits + sizeof digits, id);
        Handles << QString::fromLatin1(digits, qsizetype(written.ptr - digits));
    }
    Ids.clear();
}

void UstnMergeShowError(const QVariant &aApp)
{
    try {
        OleCall(aApp, QStringLiteral("ShowStatus"), {QStringLiteral("ERROR 813")});
    } catch (const EOleError &) {
        // MicroStation that cannot show its status has nothing more to be told
    }
}

} // namespace

bool MergePreparedDxfIntoUstnTarget(const TUstnDxfMergeTarget &aTarget, bool CollectHandles, bool KeepColors,
                                    bool MapContinuous, bool CellsAsElements, const QString &DxfPath,
                                    QStringList &Handles)
{
    TUstnMerge merge(aTarget, CollectHandles, KeepColors, MapContinuous, CellsAsElements, Handles);
    // True once the copying ran to its end: an error closing the file afterwards takes nothing
    // away from the elements already in the model.
    bool merged = false;
    try {
        if (!VarIsOleObject(merge.App))
            throw EOleError(QStringLiteral("No MicroStation"));
        merge.Prepare(DxfPath);
        // The copying has a guard of its own: an error ends it and the file is still closed.
        try {
            merge.CopyElements();
            merged = true;
        } catch (const std::exception &) {
            merged = false;
            merge.Undo();
        }
        const QVariant file = merge.DxfFile;
        merge.DxfFile.clear();
        OleCall(file, QStringLiteral("Close"));
        OleCall(merge.App, QStringLiteral("ShowCommand"), {QString()});
        OleCall(merge.App, QStringLiteral("ShowPrompt"), {QString()});
        OleCall(merge.App, QStringLiteral("ShowStatus"), {QString()});
    } catch (const std::exception &) {
        if (VarIsOleObject(merge.DxfFile)) {
            try {
                OleCall(merge.DxfFile, QStringLiteral("Close"));
            } catch (const std::exception &) {
                // the file goes with MicroStation's session at the latest
            }
        }
        UstnMergeShowError(merge.App);
    }
    merge.FlushIds();
    return merged;
}

bool UstnMergeCellOption = true;

bool MergePreparedDxfIntoUstn(bool CollectHandles, bool KeepColors, bool MapContinuous, bool CellsAsElements,
                              const QString &Reserved, const QString &DxfPath, QStringList &Handles)
{
    Q_UNUSED(Reserved);
    TUstnDxfMergeTarget target;
    target.Application = CadApplication;
    target.ProductVersion = CadProductVersion;
    target.CellOption = UstnMergeCellOption;
    target.LevelNames = [] {
        QString names;
        GetCadLayerNames(false, names);
        return names.isEmpty() ? QStringList() : names.split(QStringLiteral("\r\n"));
    };
    return MergePreparedDxfIntoUstnTarget(target, CollectHandles, KeepColors, MapContinuous, CellsAsElements, DxfPath,
                                          Handles);
}
