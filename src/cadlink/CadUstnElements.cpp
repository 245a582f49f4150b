#include "CadUstnElements.h"

#include "AutomationRuntime.h"
#include "CadActiveProps.h"
#include "CadDrawLines.h"
#include "CadDrawShapes.h"
#include "CadEntityProperties.h"
#include "CadEntityXdata.h"
#include "CadModelIntf.h"
#include "CadModelTools.h"
#include "CadPropertyCodes.h"
#include "Corvane.h"
#include "DebugLog.h"
#include "KeyValueString.h"
#include "Lang.h"
#include "RvxGeometry.h"
#include "RvxUtils.h"
#include "WaitClock.h"

#include <QSet>

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

// The prompt is refreshed at most this often while the elements are made.
constexpr qint64 UstnProgressIntervalMs = 2000;
// A masked text's background reaches this part of its height beyond the text.
constexpr double UstnMaskMarginFactor = 0.2;
// From this version on MicroStation may refuse a polyline with arcs at one attempt and take it at
// the next, so the attempt is repeated, a bounded number of times.
constexpr float UstnRetryVersion = 10.0f;
constexpr int UstnBulgedAttempts = 3;
// A polyline whose arcs MicroStation refuses is made of points on its arcs, each chord at most
// this far (drawing units) from its arc.
constexpr double UstnArcDeviation = 0.001;

// MicroStation's command field while the elements are made.
constexpr const char *UstnElementsCommandText = "Import GML";

enum class TUstnOutcome { Drawn, NotDrawn, Failed };

void UstnLog(const QString &aText)
{
    DebugLog(QStringLiteral("CreateUstnElements: ") + aText);
}

void UstnSet(const QVariant &aObject, const QString &aName, const QVariant &aValue)
{
    const TAutomationRef object = OleObject(aObject);
    if (!object)
        throw EOleError(aName + QStringLiteral(": no object"));
    object->SetProperty(aName, aValue);
}

QVariant UstnPoint3d(double aX, double aY, double aZ)
{
    return QVariantMap{{QStringLiteral("X"), aX}, {QStringLiteral("Y"), aY}, {QStringLiteral("Z"), aZ}};
}

QVariant UstnPoint3d(const TCadPoint3D &aPoint)
{
    return UstnPoint3d(aPoint.X, aPoint.Y, aPoint.Z);
}

// A Point3d's coordinate, whatever the case of its key.
double UstnPointCoordinate(const QVariant &aPoint, const QString &aKey)
{
    const QVariantMap map = aPoint.toMap();
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        if (it.key().compare(aKey, Qt::CaseInsensitive) == 0)
            return it.value().toDouble();
    throw EOleError(QStringLiteral("Point3d without ") + aKey);
}

QVariant UstnDesignFile(const QVariant &aApp)
{
    return OleGet(aApp, QStringLiteral("ActiveDesignFile"));
}

// The design file's level or line style of that name; an empty variant when it has none.
QVariant UstnFind(const QVariant &aApp, const char *aTable, const QString &aName)
{
    return OleCall(OleGet(UstnDesignFile(aApp), QLatin1String(aTable)), QStringLiteral("Find"), {aName});
}

void UstnSetLineStyle(const QVariant &aApp, const QVariant &aElement, const QString &aName)
{
    if (aName.isEmpty())
        return;
    const QVariant style = UstnFind(aApp, "LineStyles", aName);
    if (VarIsOleObject(style))
        UstnSet(aElement, QStringLiteral("LineStyle"), style);
}

void UstnSetWeight(const QVariant &aElement, ICadModelEntity &aEntity)
{
    UstnSet(aElement, QStringLiteral("LineWeight"), LineWeightToUstnWeight(aEntity.Get_Lineweight()));
}

void UstnSetLevel(const QVariant &aApp, const QVariant &aElement, const QString &aLayer)
{
    const QVariant level = UstnFind(aApp, "Levels", aLayer);
    if (VarIsOleObject(level))
        UstnSet(aElement, QStringLiteral("Level"), level);
}

// Colour, line style (when named), weight and level of the entity.
void UstnSymbology(const QVariant &aApp, const QVariant &aElement, ICadModelEntity &aEntity)
{
    UstnSet(aElement, QStringLiteral("Color"), int(aEntity.Get_Color()));
    UstnSetLineStyle(aApp, aElement, aEntity.Get_Linetype());
    UstnSetWeight(aElement, aEntity);
    UstnSetLevel(aApp, aElement, aEntity.Get_LayerName());
}

// Adds the element to the active model; its element id becomes the entity's handle.
void UstnAddElement(const QVariant &aApp, const QVariant &aElement, ICadModelEntity &aEntity)
{
    OleCall(OleGet(aApp, QStringLiteral("ActiveModelReference")), QStringLiteral("AddElement"), {aElement});
    aEntity.Set_Handle(OleCall(aApp, QStringLiteral("DLongToString"), {OleGet(aElement, QStringLiteral("ID"))}).toString());
}

void UstnWriteXdata(const QVariant &aElement, ICadModelEntity &aEntity)
{
    const QString xdata = aEntity.Get_XDataString();
    if (!xdata.isEmpty())
        WriteCadEntityXdata(aElement, CadXdataAppId, xdata);
}

void UstnAddWithData(const QVariant &aApp, const QVariant &aElement, ICadModelEntity &aEntity)
{
    UstnAddElement(aApp, aElement, aEntity);
    UstnWriteXdata(aElement, aEntity);
}

// A line or line string through the points at elevation 0; closed: a shape of three or more
// points, a line string back to its start of two. It takes the entity's symbology, handle and
// extended data.
void UstnLineFromPoints(const QVariant &aApp, ICadModelEntity &aEntity, const std::vector<TCadPoint3D> &aPoints, bool aClosed)
{
    const size_t n = aPoints.size();
    const auto at = [&aPoints](size_t k) { return UstnPoint3d(aPoints[k].X, aPoints[k].Y, 0); };
    const QVariant element = OleCall(aApp, QStringLiteral("CreateLineElement2"), {QVariant(), at(0), at(n > 1 ? 1 : 0)});
    for (size_t k = 2; k < n; ++k)
        OleCall(element, QStringLiteral("AddVertex"), {at(k), int(k)});
    if (aClosed && n == 2)
        OleCall(element, QStringLiteral("AddVertex"), {at(0), 2});
    UstnSet(element, QStringLiteral("Color"), int(aEntity.Get_Color()));
    const QString lineType = aEntity.Get_Linetype();
    UstnSetLineStyle(aApp, element, lineType);
    if (UstnLineStyleScale != 1 && lineType != QLatin1String("0")) {
        // A style that takes no scale keeps its own.
        try {
            const QVariant parameters = OleGet(element, QStringLiteral("LineStyleParameters"));
            UstnSet(parameters, QStringLiteral("ScaleFactor"), UstnLineStyleScale);
            UstnSet(element, QStringLiteral("LineStyleParameters"), parameters);
        } catch (const EOleError &aError) {
            UstnLog(QStringLiteral("line style scale not set: ") + aError.Message());
        }
    }
    UstnSetWeight(element, aEntity);
    UstnSetLevel(aApp, element, aEntity.Get_LayerName());
    if (aClosed && n > 2) {
        QVariantList vertices;
        for (size_t k = 0; k < n; ++k)
            vertices << at(k);
        const QVariant shape = OleCall(aApp, QStringLiteral("CreateShapeElement1"), {element, vertices, 0});
        UstnAddWithData(aApp, shape, aEntity);
    } else {
        UstnAddWithData(aApp, element, aEntity);
    }
}

std::vector<TCadPoint3D> UstnVertices(ICadModelVertexListEntity &aEntity)
{
    std::vector<TCadPoint3D> points;
    const int n = aEntity.Get_VertexCount();
    points.reserve(size_t(std::max(n, 0)));
    for (int k = 0; k < n; ++k)
        points.push_back(aEntity.Get_Vertex(k));
    return points;
}

// The segments of a polyline with bulges: from vertex k to k + 1, and back to vertex 0 when closed.
struct TUstnSegment {
    TCadPoint3D Start, End;
    double Bulge = 0;
};

std::vector<TUstnSegment> UstnSegments(ICadModelPolyarcEntity &aEntity)
{
    std::vector<TUstnSegment> segments;
    const int n = aEntity.Get_VertexCount();
    for (int k = 0; k + 1 < n; ++k)
        segments.push_back({aEntity.Get_Vertex(k), aEntity.Get_Vertex(k + 1), aEntity.GetBulge(k)});
    if (aEntity.Get_Closed() && n > 1)
        segments.push_back({aEntity.Get_Vertex(n - 1), aEntity.Get_Vertex(0), aEntity.GetBulge(n - 1)});
    return segments;
}

// One attempt at the complex element of a polyline with bulges: line and arc elements in order,
// a complex shape when closed, else a complex string. Raises when MicroStation refuses any of it;
// nothing is in the model then.
QVariant UstnTryComplex(const QVariant &aApp, ICadModelPolyarcEntity &aEntity)
{
    QVariantList parts;
    for (const TUstnSegment &s : UstnSegments(aEntity)) {
        const QVariant start = UstnPoint3d(s.Start.X, s.Start.Y, 0);
        const QVariant end = UstnPoint3d(s.End.X, s.End.Y, 0);
        if (s.Bulge == 0) {
            parts << OleCall(aApp, QStringLiteral("CreateLineElement2"), {QVariant(), start, end});
        } else {
            double xm = 0, ym = 0;
            BulgeArcMidPoint(s.Start.X, s.Start.Y, s.End.X, s.End.Y, s.Bulge, xm, ym);
            parts << OleCall(aApp, QStringLiteral("CreateArcElement3"), {QVariant(), start, UstnPoint3d(xm, ym, 0), end});
        }
    }
    const QVariant complex = aEntity.Get_Closed()
                                 ? OleCall(aApp, QStringLiteral("CreateComplexShapeElement1"), {parts, 0})
                                 : OleCall(aApp, QStringLiteral("CreateComplexStringElement1"), {parts});
    UstnSymbology(aApp, complex, aEntity);
    OleCall(OleGet(aApp, QStringLiteral("ActiveModelReference")), QStringLiteral("AddElement"), {complex});
    return complex;
}

// The vertices of a polyline with bulges with points along each arc (never its chord); the
// closing vertex of a closed polyline is not repeated.
std::vector<TCadPoint3D> UstnPointsAlongArcs(ICadModelPolyarcEntity &aEntity)
{
    std::vector<TCadPoint3D> points;
    const std::vector<TUstnSegment> segments = UstnSegments(aEntity);
    if (segments.empty()) {
        if (aEntity.Get_VertexCount() > 0)
            points.push_back(aEntity.Get_Vertex(0));
        return points;
    }
    points.push_back(segments.front().Start);
    for (const TUstnSegment &s : segments) {
        if (s.Bulge != 0 && (s.Start.X != s.End.X || s.Start.Y != s.End.Y)) {
            TDynDoubleArray xs, ys;
            const int count = BulgeToPoints(s.Start.X, s.Start.Y, s.End.X, s.End.Y, s.Bulge, UstnArcDeviation, xs, ys);
            // The first point is the segment's start, the last its end: both exactly as given.
            for (int k = 1; k + 1 < count; ++k)
                points.push_back(TCadPoint3D{xs[size_t(k)], ys[size_t(k)], 0});
        }
        points.push_back(s.End);
    }
    if (aEntity.Get_Closed() && points.size() > 1)
        points.pop_back();
    return points;
}

TUstnOutcome UstnCreateBulged(const QVariant &aApp, ICadModelPolyarcEntity &aEntity)
{
    const int attempts = CadProductVersion >= UstnRetryVersion ? UstnBulgedAttempts : 1;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        QVariant complex;
        try {
            complex = UstnTryComplex(aApp, aEntity);
        } catch (const EOleError &aError) {
            UstnLog(QStringLiteral("polyline with arcs refused (attempt %1 of %2): %3").arg(attempt).arg(attempts).arg(aError.Message()));
            continue;
        }
        // In the model now: an error from here on is no reason to add it again.
        aEntity.Set_Handle(OleCall(aApp, QStringLiteral("DLongToString"), {OleGet(complex, QStringLiteral("ID"))}).toString());
        UstnWriteXdata(complex, aEntity);
        return TUstnOutcome::Drawn;
    }
    UstnLineFromPoints(aApp, aEntity, UstnPointsAlongArcs(aEntity), aEntity.Get_Closed());
    return TUstnOutcome::Drawn;
}

// The text style's justification for a text's alignment code; -1 leaves it as it is.
int UstnJustification(int aAlignment)
{
    static const int table[] = {2, 8, 14, -1, -1, -1, 0, 6, 12, 1, 7, 13, 16, 20, 24};
    return aAlignment >= 0 && aAlignment < int(std::size(table)) ? table[aAlignment] : -1;
}

QStringList UstnTextLines(const QString &aText)
{
    QString text = aText;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text.split(QLatin1Char('\n'));
}

QVariant UstnActiveSettings(const QVariant &aApp)
{
    return OleGet(aApp, QStringLiteral("ActiveSettings"));
}

QVariant UstnTextStyle(const QVariant &aApp)
{
    return OleGet(UstnActiveSettings(aApp), QStringLiteral("TextStyle"));
}

TUstnOutcome UstnCreateText(const QVariant &aApp, ICadModelTextEntity &aText, bool &aMaskOn)
{
    const QVariant style = UstnTextStyle(aApp);
    const double height = aText.Get_Height();
    if (aText.Get_Mask()) {
        if (!aMaskOn) {
            UstnSet(style, QStringLiteral("HasBackground"), true);
            aMaskOn = true;
        }
        UstnSet(style, QStringLiteral("BackgroundBorderPaddingX"), UstnMaskMarginFactor * height);
        UstnSet(style, QStringLiteral("BackgroundBorderPaddingY"), UstnMaskMarginFactor * height);
        UstnSet(UstnActiveSettings(aApp), QStringLiteral("Color"), int(aText.Get_Color()));
    } else if (aMaskOn) {
        UstnSet(style, QStringLiteral("HasBackground"), false);
        aMaskOn = false;
    }
    const TCadPoint3D insertion = aText.Get_InsertionPoint();
    const QVariant origin = UstnPoint3d(insertion);
    const QVariant matrix = OleCall(aApp, QStringLiteral("Matrix3dFromAxisAndRotationAngle"), {2, aText.Get_Rotation()});
    if (const int justification = UstnJustification(aText.Get_Alignment()); justification >= 0)
        UstnSet(style, QStringLiteral("Justification"), justification);
    UstnSet(style, QStringLiteral("Width"), height * aText.Get_ScaleFactor());
    UstnSet(style, QStringLiteral("Height"), height);

    const QString string = aText.Get_TextString();
    QVariant element;
    if (string.contains(QLatin1Char('\r')) || string.contains(QLatin1Char('\n'))) {
        element = OleCall(aApp, QStringLiteral("CreateTextNodeElement1"), {QVariant(), origin, matrix});
        for (const QString &line : UstnTextLines(string))
            OleCall(element, QStringLiteral("AddTextLine"), {line});
    } else {
        element = OleCall(aApp, QStringLiteral("CreateTextElement1"), {QVariant(), string, origin, matrix});
        if (CadProductVersion >= UstnRetryVersion) {
            // Newer versions place the text by its justification: its origin goes back onto the
            // insertion point.
            const QVariant placed = OleGet(element, QStringLiteral("Origin"));
            OleCall(element, QStringLiteral("Move"),
                    {UstnPoint3d(insertion.X - UstnPointCoordinate(placed, QStringLiteral("X")),
                                 insertion.Y - UstnPointCoordinate(placed, QStringLiteral("Y")),
                                 insertion.Z - UstnPointCoordinate(placed, QStringLiteral("Z")))});
        }
    }
    UstnSetWeight(element, aText);
    UstnSetLevel(aApp, element, aText.Get_LayerName());
    if (!aMaskOn)
        UstnSet(element, QStringLiteral("Color"), int(aText.Get_Color()));
    UstnAddWithData(aApp, element, aText);
    if (const std::shared_ptr<ICadModelPolylineEntity> leader = aText.Get_Leader())
        CreateUstnElement(leader, aApp, aMaskOn);
    return TUstnOutcome::Drawn;
}

// Does the attribute text answer the reference's link value: the same positive number, or the
// same text.
bool UstnAttributeMatches(const QString &aValue, const QString &aText)
{
    const double number = LooseStrToFloat(aValue);
    return (number > 0 && number == LooseStrToFloat(aText)) || aValue == aText;
}

TUstnOutcome UstnCreateBlock(const QVariant &aApp, ICadModelSymbolEntity &aReference, bool &aMaskOn)
{
    const TCadPoint3D insertion = aReference.Get_InsertionPoint();
    const QVariant origin = UstnPoint3d(insertion);
    const QString name = aReference.Get_Name();
    QVariant element;
    if (name.isEmpty()) {
        // A reference without a block is kept as a line of no length.
        element = OleCall(aApp, QStringLiteral("CreateLineElement2"), {QVariant(), origin, origin});
        UstnSet(element, QStringLiteral("Color"), int(aReference.Get_Color()));
        UstnSetLineStyle(aApp, element, QStringLiteral("0"));
        UstnSetWeight(element, aReference);
        UstnSetLevel(aApp, element, aReference.Get_LayerName());
    } else {
        element = OleCall(aApp, QStringLiteral("CreateCellElement3"), {name, origin, true});
        const double scale = aReference.Get_XScale();
        if (scale != 1)
            OleCall(element, QStringLiteral("ScaleUniform"), {origin, scale});
        OleCall(element, QStringLiteral("RotateAboutZ"), {origin, aReference.Get_Rotation()});
        // A point cell shows the symbology it is given; the others keep their components' own.
        if (OleGet(element, QStringLiteral("IsPointCell")).toBool()) {
            UstnSet(element, QStringLiteral("Color"), int(aReference.Get_Color()));
            UstnSetLineStyle(aApp, element, aReference.Get_Linetype());
            UstnSetWeight(element, aReference);
        }
        UstnSetLevel(aApp, element, aReference.Get_LayerName());
    }
    UstnAddElement(aApp, element, aReference);

    if (aReference.HasAttributes()) {
        const std::shared_ptr<ICadModelTextEntities> attributes = aReference.GetAttributes();
        for (int i = 0; attributes && i < attributes->Get_Count(); ++i) {
            const auto attribute = std::dynamic_pointer_cast<ICadModelTextEntity>(attributes->Item(i));
            if (!attribute || attribute->Get_TextString().isEmpty())
                continue;
            bool found = false;
            QString linkKey;
            KvFind(attribute->Get_XDataString(), QStringLiteral("AL"), found, linkKey);
            attribute->Set_XDataString(QStringLiteral("LINK=") + aReference.Get_Handle());
            CreateUstnElement(attribute, aApp, aMaskOn);
            if (!found || linkKey.isEmpty())
                continue;
            QString referenceData = aReference.Get_XDataString();
            QString value;
            bool hasKey = false;
            KvFind(referenceData, linkKey, hasKey, value);
            if (hasKey && UstnAttributeMatches(value, attribute->Get_TextString())) {
                KvSetValue(referenceData, linkKey,
                           QStringLiteral("$texthandle[") + attribute->Get_Handle() + QStringLiteral(",\"") + value +
                               QStringLiteral("\"]"));
                aReference.Set_XDataString(referenceData);
            }
        }
    }
    // Written last, so that the links to the attribute texts go with it.
    UstnWriteXdata(element, aReference);
    return TUstnOutcome::Drawn;
}

TUstnOutcome UstnCreateComplex(const QVariant &aApp, ICadModelComplexEntity &aComplex, bool &aMaskOn)
{
    const std::shared_ptr<ICadModelEntities> members = aComplex.Get_Members();
    const QString xdata = aComplex.Get_XDataString();
    TCadDrawCounts counts;
    bool handled = false;
    for (int i = 0; members && i < members->Get_Count(); ++i) {
        const std::shared_ptr<ICadModelEntity> member = members->Item(i);
        if (!member)
            continue;
        member->Set_XDataString(xdata);
        const int drawn = counts.Drawn;
        CreateUstnElement(member, aApp, aMaskOn, &counts);
        // The complex is found by its first member that became an element.
        if (!handled && counts.Drawn > drawn) {
            aComplex.Set_Handle(member->Get_Handle());
            handled = true;
        }
    }
    if (counts.Failed > 0)
        return TUstnOutcome::Failed;
    return handled ? TUstnOutcome::Drawn : TUstnOutcome::NotDrawn;
}

// Circles and arcs go through the drawing commands, which take the northing first.
TUstnOutcome UstnCreateByCommand(ICadModelCircleEntity &aCircle)
{
    SetCadActiveLayer(aCircle.Get_LayerName());
    SetCadActiveColor(aCircle.Get_Color());
    SetCadLineType(aCircle.Get_Linetype());
    SetCadLineWeight(LineWeightToUstnWeight(aCircle.Get_Lineweight()));
    const TCadPoint3D centre = aCircle.Get_InsertionPoint();
    const double radius = aCircle.Get_Radius();
    int result = 0;
    // Only this command's element may give the handle.
    LastCreatedHandle.clear();
    if (auto *arc = dynamic_cast<ICadModelArcEntity *>(&aCircle))
        result = DrawCadEllipse(centre.Y, centre.X, centre.Z, 2 * radius, 2 * radius, 0,
                                arc->Get_StartAngle() * 180 / std::numbers::pi, arc->Get_SweepAngle() * 180 / std::numbers::pi);
    else
        result = DrawCadCircle(centre.Y, centre.X, centre.Z, radius);
    // A command that drew nothing leaves the last element another entity's: neither its handle
    // nor the extended data go there.
    if (result <= 0)
        return TUstnOutcome::Failed;
    PendingEntityXdata = aCircle.Get_XDataString();
    AttachPendingXdataToLastEntity(QString());
    PendingEntityXdata.clear();
    // Drawn, but the element could not be named: the entity keeps the handle it had.
    if (LastCreatedHandle.isEmpty())
        return TUstnOutcome::Failed;
    aCircle.Set_Handle(LastCreatedHandle);
    return TUstnOutcome::Drawn;
}

// A point is a line element of no length, as MicroStation shows points.
TUstnOutcome UstnCreatePoint(const QVariant &aApp, ICadModelInsertionPointEntity &aPoint)
{
    const QVariant at = UstnPoint3d(aPoint.Get_InsertionPoint());
    const QVariant element = OleCall(aApp, QStringLiteral("CreateLineElement2"), {QVariant(), at, at});
    UstnSymbology(aApp, element, aPoint);
    UstnAddWithData(aApp, element, aPoint);
    return TUstnOutcome::Drawn;
}

// An ellipse element, or an arc element for a part of one. The model keeps the major axis's
// direction clockwise from north and its arc from the start parameter back by the sweep.
TUstnOutcome UstnCreateEllipse(const QVariant &aApp, ICadModelEllipseEntity &aEllipse)
{
    const QVariant centre = UstnPoint3d(aEllipse.Get_InsertionPoint());
    const double major = aEllipse.Get_MajorRadius();
    const double minor = aEllipse.Get_MinorRadius();
    const double direction = std::numbers::pi / 2 - aEllipse.Get_Rotation();
    const QVariant matrix = OleCall(aApp, QStringLiteral("Matrix3dFromAxisAndRotationAngle"), {2, direction});
    const double start = aEllipse.Get_StartAngle();
    const double sweep = aEllipse.Get_SweepAngle();
    const double twoPi = 2 * std::numbers::pi;
    const bool whole = sweep == 0 || std::fabs(sweep) >= twoPi;
    QVariant element;
    if (whole) {
        element = OleCall(aApp, QStringLiteral("CreateEllipseElement2"), {QVariant(), centre, major, minor, matrix});
    } else {
        const double counterClockwise = FloatMod(-sweep, twoPi, true);
        element = OleCall(aApp, QStringLiteral("CreateArcElement2"), {QVariant(), centre, major, minor, matrix, start, counterClockwise});
    }
    UstnSymbology(aApp, element, aEllipse);
    UstnAddWithData(aApp, element, aEllipse);
    return TUstnOutcome::Drawn;
}

TUstnOutcome UstnCreate(const std::shared_ptr<ICadModelEntity> &aEntity, const QVariant &aApp, bool &aMaskOn)
{
    switch (aEntity->Get_EntityType()) {
    case cmePolyarc:
        if (const auto polyarc = std::dynamic_pointer_cast<ICadModelPolyarcEntity>(aEntity); polyarc && polyarc->Get_VertexCount() > 0)
            return UstnCreateBulged(aApp, *polyarc);
        return TUstnOutcome::NotDrawn;
    case cmePolyline:
        if (const auto polyline = std::dynamic_pointer_cast<ICadModelVertexListEntity>(aEntity);
            polyline && polyline->Get_VertexCount() > 0) {
            CreateUstnLineElement(aApp, aEntity);
            return TUstnOutcome::Drawn;
        }
        return TUstnOutcome::NotDrawn;
    case cmeSymbol:
        if (const auto reference = std::dynamic_pointer_cast<ICadModelSymbolEntity>(aEntity))
            return UstnCreateBlock(aApp, *reference, aMaskOn);
        return TUstnOutcome::NotDrawn;
    case cmeText:
        if (const auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(aEntity))
            return UstnCreateText(aApp, *text, aMaskOn);
        return TUstnOutcome::NotDrawn;
    case cmeComplex:
        if (const auto complex = std::dynamic_pointer_cast<ICadModelComplexEntity>(aEntity))
            return UstnCreateComplex(aApp, *complex, aMaskOn);
        return TUstnOutcome::NotDrawn;
    case cmeCircle:
    case cmeArc:
        if (const auto circle = std::dynamic_pointer_cast<ICadModelCircleEntity>(aEntity))
            return UstnCreateByCommand(*circle);
        return TUstnOutcome::NotDrawn;
    case cmePoint:
        if (const auto point = std::dynamic_pointer_cast<ICadModelInsertionPointEntity>(aEntity))
            return UstnCreatePoint(aApp, *point);
        return TUstnOutcome::NotDrawn;
    case cmeEllipse:
        if (const auto ellipse = std::dynamic_pointer_cast<ICadModelEllipseEntity>(aEntity))
            return UstnCreateEllipse(aApp, *ellipse);
        return TUstnOutcome::NotDrawn;
    default:
        // A kind with no element form keeps its handle and extended data.
        return TUstnOutcome::NotDrawn;
    }
}

// The background attributes of the active text style, remembered at the start of a run and put
// back at its end, also when an entity raised: the user's style never stays masked by the run.
class TUstnTextStyleGuard
{
public:
    explicit TUstnTextStyleGuard(const QVariant &aApp) : FApp(aApp)
    {
        // Versions without a text background lack these attributes: nothing to switch then.
        try {
            FStyle = UstnTextStyle(FApp);
        } catch (const EOleError &aError) {
            UstnLog(QStringLiteral("no active text style: ") + aError.Message());
            return;
        }
        for (const char *name : Names) {
            QVariant value;
            try {
                value = OleGet(FStyle, QLatin1String(name));
            } catch (const EOleError &) {
            }
            FValues << value;
        }
        Quietly(QStringLiteral("HasBackground"), false);
        Quietly(QStringLiteral("BackgroundFillColor"), 255);
        Quietly(QStringLiteral("BackgroundBorderColor"), 255);
        Quietly(QStringLiteral("BackgroundBorderLineWeight"), 0);
        Quietly(QStringLiteral("Slant"), 0.0);
    }
    ~TUstnTextStyleGuard()
    {
        for (qsizetype i = 0; i < FValues.size(); ++i)
            if (FValues.at(i).isValid())
                Quietly(QLatin1String(Names[i]), FValues.at(i));
    }
    TUstnTextStyleGuard(const TUstnTextStyleGuard &) = delete;
    TUstnTextStyleGuard &operator=(const TUstnTextStyleGuard &) = delete;

private:
    static constexpr const char *Names[] = {"HasBackground",         "BackgroundFillColor",      "BackgroundBorderColor",
                                            "BackgroundBorderLineWeight", "BackgroundBorderPaddingX", "BackgroundBorderPaddingY"};
    void Quietly(const QString &aName, const QVariant &aValue)
    {
        try {
            UstnSet(FStyle, aName, aValue);
        } catch (const EOleError &aError) {
            UstnLog(aName + QStringLiteral(" of the text style not set: ") + aError.Message());
        }
    }

    QVariant FApp;
    QVariant FStyle;
    QVariantList FValues;
};

// Closes the connection the run opened, also when an entity raised.
class TUstnConnection
{
public:
    TUstnConnection() : FOpened(ConnectCad()) {}
    ~TUstnConnection()
    {
        if (FOpened)
            DisconnectCad();
    }
    TUstnConnection(const TUstnConnection &) = delete;
    TUstnConnection &operator=(const TUstnConnection &) = delete;

private:
    bool FOpened;
};

void UstnShow(const QVariant &aApp, const char *aField, const QString &aText)
{
    OleCall(aApp, QLatin1String(aField), {aText});
}

} // namespace

void CreateUstnLineElement(const QVariant &App, const std::shared_ptr<ICadModelEntity> &Entity)
{
    const auto polyline = std::dynamic_pointer_cast<ICadModelVertexListEntity>(Entity);
    if (!polyline || polyline->Get_VertexCount() < 1)
        throw EOleError(QStringLiteral("CreateUstnLineElement: the entity has no vertices"));
    UstnLineFromPoints(App, *polyline, UstnVertices(*polyline), polyline->Get_Closed());
}

void CreateUstnElement(const std::shared_ptr<ICadModelEntity> &Entity, const QVariant &App, bool &MaskOn, TCadDrawCounts *Counts)
{
    if (!Entity)
        return;
    const TUstnOutcome outcome = UstnCreate(Entity, App, MaskOn);
    if (!Counts)
        return;
    switch (outcome) {
    case TUstnOutcome::Drawn:
        ++Counts->Drawn;
        break;
    case TUstnOutcome::NotDrawn:
        ++Counts->NotDrawn;
        break;
    case TUstnOutcome::Failed:
        ++Counts->Failed;
        break;
    }
}

TCadDrawCounts CreateUstnElements(const std::shared_ptr<ICadModelEntities> &Entities, TCadDrawCounts *SoFar)
{
    TCadDrawCounts local;
    TCadDrawCounts &counts = SoFar ? *SoFar : local;
    counts = TCadDrawCounts();
    TUstnConnection connection;
    const QVariant app = CadApplicationDispatch ? OleVariant(CadApplicationDispatch) : CadApplication;
    const int count = Entities ? Entities->Get_Count() : 0;

    // Levels the entities use that the design lacks.
    if (Entities) {
        QString names;
        GetCadLayerNames(false, names);
        QSet<QString> known;
        for (const QString &name : names.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
            known.insert(name);
        for (const QString &layer : GetUsedLayerNames(Entities)) {
            if (layer.isEmpty() || known.contains(layer))
                continue;
            SetCadActiveLayer(layer);
            UstnShow(app, "ShowStatus", QString());
            known.insert(layer);
        }
    }
    SetCadActiveLayer(QStringLiteral("0"));
    SetCadLineType(QStringLiteral("0"));
    SetCadActiveUstnColor(0);
    OleCall(OleGet(app, QStringLiteral("CommandState")), QStringLiteral("StartDefaultCommand"));

    const QString command = QLatin1String(UstnElementsCommandText);
    UstnShow(app, "ShowCommand", command);
    UstnShow(app, "ShowPrompt", TranslateUserMsg(QStringLiteral("msgUstnCreatingObjects"), QStringLiteral("Tworzę obiekty...")));
    UstnShow(app, "ShowStatus", QString());

    bool maskOn = false;
    TUstnTextStyleGuard style(app);
    qint64 start = WaitClock().NowMs();
    for (int i = 0; i < count; ++i) {
        try {
            CreateUstnElement(Entities->Item(i), app, maskOn, &counts);
        } catch (...) {
            try {
                UstnShow(app, "ShowStatus", QStringLiteral("ERROR %1").arg(i));
            } catch (const EOleError &aError) {
                UstnLog(QStringLiteral("no status shown: ") + aError.Message());
            }
            throw;
        }
        if (WaitClock().NowMs() - start > UstnProgressIntervalMs) {
            UstnShow(app, "ShowCommand", command);
            const int percent = int(qint64(i) * 100 / count);
            UstnShow(app, "ShowPrompt",
                     TranslateUserMsg(QStringLiteral("msgUstnCreatingObjectsDone"), QStringLiteral("Tworzę obiekty  [wykonano %1%]"))
                         .arg(percent));
            start = WaitClock().NowMs();
        }
    }
    return counts;
}
