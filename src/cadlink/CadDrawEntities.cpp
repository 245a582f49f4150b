/*
 * Draws model entities one by one through a replaceable table of CAD commands and ties each entity
 * to the object it produced by handle and extended data. The public functions all end in
 * DrawEntity, which notes the drawing's last object, sets the active properties, sends the command
 * for the entity's kind and looks at the last object again to judge whether something new was
 * created. Complex entities and block attributes go through DrawEntity again for their parts.
 * Extended data are either written at once or gathered in two parallel lists, which
 * DrawEntitiesByCommands writes in a single pass at its end.
 */
#include "CadDrawEntities.h"
#include "CadDrawEntities_p.h"

#include "CadActiveProps.h"
#include "CadActiveSettings.h"
#include "CadBlocks.h"
#include "CadDrawLines.h"
#include "CadDrawShapes.h"
#include "CadDrawTexts.h"
#include "CadEntityGeometry.h"
#include "CadEntityObjects.h"
#include "CadEntityXdata.h"
#include "CadModelIntf.h"
#include "CadPropertyCodes.h"
#include "CadTextTools.h"
#include "Corvane.h"
#include "DebugLog.h"
#include "KeyValueString.h"
#include "RvxGeometry.h"
#include "RvxUtils.h"

#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace cad_draw_entities_detail {

// Fills the table with plain forwards to the real drawing routines. The drawing code below reaches
// the CAD program's commands through this table, so a replaced entry takes effect for single
// entities, complex members and block attributes alike.
TCadEntityDrawCommands CadEntityDrawCommandsDefault()
{
    TCadEntityDrawCommands c;
    c.Connect = [] { return ConnectCad(); };
    c.Disconnect = [] { DisconnectCad(); };
    c.SetBatchMode = [](bool aOn) { SetCadBatchMode(aOn); };
    c.SetActiveLayer = [](const QString &aName) { return SetCadActiveLayer(aName); };
    c.SetActiveColor = [](int aColor) { return SetCadActiveColor(aColor); };
    c.SetLineType = [](const QString &aName) { return SetCadLineType(aName); };
    c.SetLineWeight = [](int aWeight) { return SetCadLineWeight(aWeight); };
    c.SetActiveAngle = [](double aAngle) { return SetCadActiveAngle(aAngle); };
    c.SetTextSize = [](double aHeight, double aWidth, double aSlant) { return SetCadTextSize(aHeight, aWidth, aSlant); };
    c.SetTextJustification = [](int aCode) { return SetCadTextJustification(aCode); };
    c.DrawPoint = [](double X, double Y, double Z) { return DrawCadPoint(X, Y, Z); };
    c.DrawMultiline = [](const double *Xs, const double *Ys, int Count) { return DrawCadMultiline(Xs, Ys, Count); };
    c.DrawPolyline = [](const double *Xs, const double *Ys, const double *Zs, const double *Bulges, int Count,
                        bool Closed) { return DrawCadPolyline(Xs, Ys, Zs, Bulges, Count, Closed); };
    c.InsertBlock = [](const QString &aName, double X, double Y, double Z, double aScale) {
        return InsertCadBlock(aName, X, Y, Z, aScale);
    };
    c.DrawText = [](const QString &aText, double X, double Y, double Z) { return DrawCadText(aText, X, Y, Z); };
    c.DrawCircle = [](double X, double Y, double Z, double R) { return DrawCadCircle(X, Y, Z, R); };
    c.DrawEllipse = [](double X, double Y, double Z, double P, double S, double Rotation, double Start, double Sweep) {
        return DrawCadEllipse(X, Y, Z, P, S, Rotation, Start, Sweep);
    };
    c.GetLastObject = [](QVariant &aObj) { GetLastCadEntityObject(aObj); };
    c.GetHandle = [](const QVariant &aObj, QString &aHandle) { GetCadEntityHandle(aObj, aHandle); };
    c.HandleToObject = [](const QVariant &aHandle, QVariant &aObj) { CadHandleToObject(aHandle, aObj); };
    c.CloseEntity = [](const QVariant &aObj) { return CloseCadEntity(aObj); };
    c.WriteXdata = [](const QVariant &aObj, const QString &aAppId, const QString &aXdata) {
        return WriteCadEntityXdata(aObj, aAppId, aXdata);
    };
    c.SetXdataStrings = [](const QString &aAppId, const QStringList &aHandles, const QStringList &aXdatas) {
        return SetCadXdataStrings(aAppId, aHandles, aXdatas);
    };
    c.AttachTextToAttribute = [](const QString &aTag, bool aLink, const QVariant &aBlock, QVariant &aText) {
        return AttachTextToBlockAttribute(aTag, aLink, aBlock, aText);
    };
    return c;
}

namespace {

TCadEntityDrawCommands &Commands()
{
    // Built on first use, so the table does not depend on the order in which static objects are
    // initialised. Callers hold a reference to this one object, and an exchange changes its
    // content in place.
    static TCadEntityDrawCommands commands = CadEntityDrawCommandsDefault();
    return commands;
}

} // namespace

TCadEntityDrawCommands SetCadEntityDrawCommands(TCadEntityDrawCommands aCommands)
{
    // Hands back the table used until now, which lets a caller put it back afterwards.
    return std::exchange(Commands(), std::move(aCommands));
}

} // namespace cad_draw_entities_detail

using namespace cad_draw_entities_detail;

namespace {

constexpr double TwoPi = 2.0 * std::numbers::pi;
constexpr double RadToDeg = 180.0 / std::numbers::pi;

// Drawn means the command succeeded and, where handles can tell, a new last object appeared.
// NotDrawn means there was no command for the entity or nothing to send, and Failed that a command
// was tried without success.
enum class TDrawOutcome { Drawn, NotDrawn, Failed };

void CountOutcome(TCadDrawCounts *aCounts, TDrawOutcome aOutcome)
{
    if (!aCounts)
        return;
    switch (aOutcome) {
    case TDrawOutcome::Drawn:
        ++aCounts->Drawn;
        break;
    case TDrawOutcome::NotDrawn:
        ++aCounts->NotDrawn;
        break;
    case TDrawOutcome::Failed:
        ++aCounts->Failed;
        break;
    }
}

// The connection of one drawing step, closed on every way out when the step opened it.
class TDrawEntitiesConnection
{
public:
    // Relies on Connect answering true only when this call opened the connection. These objects
    // nest, since DrawEntity makes one inside that of DrawEntitiesByCommands and again for each
    // member or attribute; an inner one that disconnected regardless would cut off the outer
    // drawing.
    TDrawEntitiesConnection() : FOpened(Commands().Connect()) {}
    ~TDrawEntitiesConnection()
    {
        if (FOpened)
            Commands().Disconnect();
    }
    TDrawEntitiesConnection(const TDrawEntitiesConnection &) = delete;
    TDrawEntitiesConnection &operator=(const TDrawEntitiesConnection &) = delete;

private:
    bool FOpened;
};

// The background mask is on only while the text it belongs to is drawn, also when the drawing
// raises.
class TTextMaskScope
{
public:
    // Remembers the value found rather than assuming false, so a mask already switched on by the
    // caller is on again afterwards.
    explicit TTextMaskScope(bool aOn) : FBefore(TextBackgroundMask) { TextBackgroundMask = aOn; }
    ~TTextMaskScope() { TextBackgroundMask = FBefore; }
    TTextMaskScope(const TTextMaskScope &) = delete;
    TTextMaskScope &operator=(const TTextMaskScope &) = delete;

private:
    bool FBefore;
};

// The last entity of the drawing and its handle; both empty where the platform cannot say.
void LastObject(QVariant &aObj, QString &aHandle)
{
    // Both are emptied before asking, so a command that leaves its argument alone cannot pass off
    // an earlier object as the current one.
    aObj = QVariant();
    aHandle.clear();
    Commands().GetLastObject(aObj);
    if (aObj.isValid())
        Commands().GetHandle(aObj, aHandle);
}

void ApplySymbology(ICadModelEntity &aEntity)
{
    // These are the CAD program's active settings, which the next drawing command picks up, so
    // this has to run before the command is sent. The results are not looked at: a setting that
    // fails does not stop the entity from being drawn.
    const TCadEntityDrawCommands &c = Commands();
    c.SetActiveLayer(aEntity.Get_LayerName());
    c.SetActiveColor(aEntity.Get_Color());
    c.SetLineType(aEntity.Get_Linetype());
    c.SetLineWeight(LineWeightToUstnWeight(aEntity.Get_Lineweight()));
}

// Degrees clockwise, as the active angle takes them, of a model rotation (radians,
// counter-clockwise).
double ActiveAngleOf(double aRotation)
{
    // A rotation of pi/2 counter-clockwise becomes -90.
    return -aRotation * RadToDeg;
}

// The vertices in the drawing commands' order (northings first) with one spare element each;
// the spare stays 0.
struct TVertexArrays {
    std::vector<double> Xs, Ys, Zs, Bulges;
    int Count = 0;
};

TVertexArrays VertexArrays(ICadModelVertexListEntity &aEntity, ICadModelPolyarcEntity *aArcs)
{
    TVertexArrays a;
    // A negative count is treated as 0. With the spare element the arrays are never empty, so
    // data() gives a real address even for an entity without vertices.
    a.Count = std::max(0, aEntity.Get_VertexCount());
    const std::size_t size = std::size_t(a.Count) + 1;
    a.Xs.assign(size, 0.0);
    a.Ys.assign(size, 0.0);
    a.Zs.assign(size, 0.0);
    a.Bulges.assign(size, 0.0);
    for (int i = 0; i < a.Count; ++i) {
        const TCadPoint3D p = aEntity.Get_Vertex(i);
        // The model's X is the easting and its Y the northing, while the commands take the
        // northing first, hence the swap. A model vertex (100, 200, 5) is stored as Xs 200, Ys
        // 100, Zs 5. The same swap appears wherever an insertion point is passed on below.
        a.Xs[std::size_t(i)] = p.Y;
        a.Ys[std::size_t(i)] = p.X;
        a.Zs[std::size_t(i)] = p.Z;
        // Without arcs the bulges stay 0, which describes straight segments.
        if (aArcs)
            a.Bulges[std::size_t(i)] = aArcs->GetBulge(i);
    }
    return a;
}

// The ellipse in the drawing command's terms: the major axis's direction counter-clockwise from
// the easting axis, and the arc's ends as angles from that axis (the model keeps the axis
// clockwise from north and the arc as parameters running from the start backwards by the sweep).
void EllipseCommandAngles(ICadModelEllipseEntity &aEllipse, double &aRotation, double &aStart, double &aSweep)
{
    // Turns a clockwise angle from north into a counter-clockwise one from east: an axis at pi/6,
    // 30 degrees from north, becomes 90 - 30 = 60.
    aRotation = FloatMod(90.0 - aEllipse.Get_Rotation() * RadToDeg, 360.0, true);
    aStart = 0;
    aSweep = 0;
    if (!aEllipse.IsPartial())
        return;
    const double a = aEllipse.Get_MajorRadius(), b = aEllipse.Get_MinorRadius();
    const double s = aEllipse.Get_StartAngle();
    // The sign is turned because the model's sweep runs backwards: a sweep of -pi/4 is a span of
    // pi/4 forwards from the start. A span of 0 leaves start and sweep at 0, the same values a
    // whole ellipse gets.
    const double span = FloatMod(-aEllipse.Get_SweepAngle(), TwoPi, true);
    if (span == 0.0)
        return;
    // An ellipse parameter is not the angle seen from the centre unless both radii are equal. With
    // radii 2 and 1 the parameter pi/4 lies at atan2(0.707, 1.414), about 26.57 degrees, so a
    // start of 0 and a span of pi/4 give a sweep of 26.57 and not 45.
    const auto angleOf = [a, b](double t) { return std::atan2(b * std::sin(t), a * std::cos(t)); };
    const double from = angleOf(s);
    // Both ends are converted first and then subtracted, as the conversion is not linear and the
    // span itself cannot be scaled. The difference is brought back into one turn because atan2
    // jumps at pi. If the two ends fall on the same angle although the span is not 0, the arc
    // counts as a full turn.
    double sweep = FloatMod(angleOf(s + span) - from, TwoPi, true);
    if (sweep == 0.0)
        sweep = TwoPi;
    aStart = FloatMod(from, TwoPi, true) * RadToDeg;
    aSweep = sweep * RadToDeg;
}

TDrawOutcome DrawEntity(const std::shared_ptr<ICadModelEntity> &aEntity, bool AssignHandle, bool WriteXdataNow,
                        bool CollectXdata, QStringList *Handles, QStringList *Xdatas);

// The members of a complex entity, each as a single entity writing its own data; the complex
// itself then stands for the last object drawn.
TDrawOutcome DrawComplexMembers(ICadModelComplexEntity &aComplex)
{
    const auto members = aComplex.Get_Members();
    bool drawn = false, failed = false;
    const int count = members ? members->Get_Count() : 0;
    for (int i = 0; i < count; ++i) {
        // Members get their handle and write their data at once, whatever flags the complex itself
        // was drawn with, and add nothing to the caller's lists.
        const TDrawOutcome outcome = DrawEntity(members->Item(i), true, true, false, nullptr, nullptr);
        drawn = drawn || outcome == TDrawOutcome::Drawn;
        failed = failed || outcome == TDrawOutcome::Failed;
    }
    // One failed member makes the whole complex failed, but the remaining members are still drawn
    // first. One drawn and one not drawn member give Drawn; a complex without members gives
    // NotDrawn.
    if (failed)
        return TDrawOutcome::Failed;
    return drawn ? TDrawOutcome::Drawn : TDrawOutcome::NotDrawn;
}

// The attribute texts of a block reference just drawn (Obj, Handle): each is drawn as a text and
// attached to the block's attribute of its tag, and a block key named by the attribute's "AL"
// key is pointed at the text that shows its value.
void DrawBlockAttributes(ICadModelSymbolEntity &aBlock, const QVariant &aObj, const QString &aHandle,
                         bool AssignHandle, bool WriteXdataNow, bool CollectXdata, QStringList *Handles,
                         QStringList *Xdatas)
{
    const TCadEntityDrawCommands &c = Commands();
    const auto attributes = aBlock.GetAttributes();
    const int count = attributes ? attributes->Get_Count() : 0;
    for (int i = 0; i < count; ++i) {
        const auto attribute = std::dynamic_pointer_cast<ICadModelTextEntity>(attributes->Item(i));
        if (!attribute || attribute->Get_TextString().isEmpty())
            continue;
        bool found = false;
        QString tag, linkKey;
        // The tag and link key are read before the text is drawn, because the attribute's data are
        // overwritten further down, either emptied or replaced by the link to the block.
        const QString attributeXdata = attribute->Get_XDataString();
        KvFind(attributeXdata, QStringLiteral("AT"), found, tag);
        // Without data on the block there is no key to redirect, so the link key stays empty and
        // the last part of the loop is skipped.
        if (!aBlock.Get_XDataString().isEmpty())
            KvFind(attributeXdata, QStringLiteral("AL"), found, linkKey);
        // A text that was not drawn has no object to attach and keeps what it had.
        if (DrawEntity(attribute, true, false, false, nullptr, nullptr) != TDrawOutcome::Drawn)
            continue;
        // Where the drawing names no objects the text stays a text of its own, as it was.
        if (!aObj.isValid())
            continue;
        QVariant attributeObj;
        // The text was drawn with handle assignment on, even when this call's AssignHandle is
        // false, because the object is looked up here by the handle the attribute carries.
        c.HandleToObject(attribute->Get_Handle(), attributeObj);
        // A text that became part of the block needs no data of its own. One that stayed separate
        // gets a link instead, such as LINK=2F for a block with handle 2F.
        if (c.AttachTextToAttribute(tag, WriteXdataNow, aObj, attributeObj))
            attribute->Set_XDataString(QString());
        else
            attribute->Set_XDataString(QStringLiteral("LINK=") + aHandle);
        QString attributeHandle;
        // Read again from the object: the attach step takes it by non-const reference and may
        // leave another one in its place than the text first drawn.
        c.GetHandle(attributeObj, attributeHandle);
        if (AssignHandle && !attributeHandle.isEmpty())
            attribute->Set_Handle(attributeHandle);
        const QString linkXdata = attribute->Get_XDataString();
        // After a successful attach the data are empty, so only the link of a separate text is
        // gathered. Handle and data are appended together, since the two lists are matched by
        // position.
        if (CollectXdata && !linkXdata.isEmpty() && !attributeHandle.isEmpty() && Handles && Xdatas) {
            Handles->append(attributeHandle);
            Xdatas->append(linkXdata);
        }
        // Fetched anew for each attribute, because an earlier one may already have redirected
        // another key in the same string.
        QString blockXdata = aBlock.Get_XDataString();
        QString value;
        if (blockXdata.isEmpty() || linkKey.isEmpty() || attributeHandle.isEmpty())
            continue;
        KvFind(blockXdata, linkKey, found, value);
        if (!found)
            continue;
        const QString text = attribute->Get_TextString();
        const double number = LooseStrToFloat(value);
        // The key is redirected only when the text really shows its value, as an equal positive
        // number or as the same characters. A value of 12.50 matches the text 12.5; a value of 0
        // does not match 0.00, but does match 0.
        if ((number > 0 && number == LooseStrToFloat(text)) || text == value) {
            // With value 12.50 and text handle 30 the key becomes $texthandle[30,"12.50"], so the
            // old value is kept beside the handle.
            KvSetValue(blockXdata, linkKey,
                       QStringLiteral("$texthandle[") + attributeHandle + QStringLiteral(",\"") + value +
                           QStringLiteral("\"]"));
            aBlock.Set_XDataString(blockXdata);
        }
    }
}

TDrawOutcome DrawEntity(const std::shared_ptr<ICadModelEntity> &aEntity, bool AssignHandle, bool WriteXdataNow,
                        bool CollectXdata, QStringList *Handles, QStringList *Xdatas)
{
    // Data left waiting by an earlier entity must not end up on this one, so they are dropped even
    // before the null check.
    PendingEntityXdata.clear();
    if (!aEntity)
        return TDrawOutcome::NotDrawn;
    const TCadEntityDrawCommands &c = Commands();
    const TDrawEntitiesConnection connection;
    ICadModelEntity &entity = *aEntity;
    const int kind = entity.Get_EntityType();

    // What the drawing ended with before this entity: a command after which the same last
    // entity stands created nothing.
    QVariant obj;
    // A complex needs no such note: its members are each compared on their own in their nested
    // call.
    QString before;
    if (kind != cmeComplex)
        LastObject(obj, before);

    // Stays as it is for a kind without a case and for an entity that lacks the interface its kind
    // calls for; both then end as NotDrawn.
    int result = CadDrawUnsupported;
    bool fewVertices = false; // a polyline of fewer than two vertices: nothing is sent
    bool closeAfter = false;
    switch (kind) {
    case cmePoint:
        if (auto point = std::dynamic_pointer_cast<ICadModelInsertionPointEntity>(aEntity)) {
            ApplySymbology(entity);
            const TCadPoint3D p = point->Get_InsertionPoint();
            result = c.DrawPoint(p.Y, p.X, p.Z);
        }
        break;
    case cmeNone:
        c.SetActiveLayer(entity.Get_LayerName());
        c.SetActiveColor(255);
        result = c.DrawPoint(0, 0, 0);
        break;
    case cmePolyline:
    case cmePolyarc:
        if (auto line = std::dynamic_pointer_cast<ICadModelVertexListEntity>(aEntity)) {
            ApplySymbology(entity);
            auto arcs = kind == cmePolyarc ? std::dynamic_pointer_cast<ICadModelPolyarcEntity>(aEntity) : nullptr;
            const TVertexArrays a = VertexArrays(*line, arcs.get());
            // Kept for the judgement after the switch, where a result of 2 means nothing was sent
            // if there were fewer than two vertices, and is an ordinary success otherwise.
            fewVertices = a.Count < 2;
            closeAfter = line->Get_Closed();
            // The multiline command takes neither elevations, bulges nor a closed flag, so a
            // closed cmePolyline relies on CloseEntity further down. The polyline command is given
            // all of them.
            if (kind == cmePolyline)
                result = c.DrawMultiline(a.Xs.data(), a.Ys.data(), a.Count);
            else
                result = c.DrawPolyline(a.Xs.data(), a.Ys.data(), a.Zs.data(), a.Bulges.data(), a.Count,
                                        closeAfter);
        }
        break;
    case cmeSymbol:
        if (auto block = std::dynamic_pointer_cast<ICadModelSymbolEntity>(aEntity)) {
            ApplySymbology(entity);
            c.SetActiveAngle(ActiveAngleOf(block->Get_Rotation()));
            const TCadPoint3D p = block->Get_InsertionPoint();
            // A symbol without a name has no block to insert and is marked by a point at its place
            // instead. For a named one the X scale is passed as the single scale.
            if (block->Get_Name().isEmpty())
                result = c.DrawPoint(p.Y, p.X, p.Z);
            else
                result = c.InsertBlock(block->Get_Name(), p.Y, p.X, p.Z, block->Get_XScale());
        }
        break;
    case cmeText:
        if (auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(aEntity)) {
            c.SetActiveLayer(entity.Get_LayerName());
            c.SetActiveColor(entity.Get_Color());
            // Texts do not use ApplySymbology: their line type is fixed to "0" instead of being
            // taken from the entity.
            c.SetLineType(QStringLiteral("0"));
            c.SetLineWeight(LineWeightToUstnWeight(entity.Get_Lineweight()));
            const double height = text->Get_Height();
            // The width is given as a length, not as a factor: height 2.5 with scale factor 0.8
            // gives width 2.0.
            c.SetTextSize(height, height * text->Get_ScaleFactor(), 0);
            c.SetActiveAngle(ActiveAngleOf(text->Get_Rotation()));
            c.SetTextJustification(text->Get_Alignment());
            const TCadPoint3D p = text->Get_InsertionPoint();
            // Lives until the end of this block, so the mask covers just the DrawText call and not
            // the leader drawn later.
            const TTextMaskScope mask(text->Get_Mask());
            result = c.DrawText(text->Get_TextString(), p.Y, p.X, p.Z);
        }
        break;
    case cmeCircle:
        if (auto circle = std::dynamic_pointer_cast<ICadModelCircleEntity>(aEntity)) {
            ApplySymbology(entity);
            const TCadPoint3D p = circle->Get_InsertionPoint();
            result = c.DrawCircle(p.Y, p.X, p.Z, circle->Get_Radius());
        }
        break;
    case cmeArc:
        if (auto arc = std::dynamic_pointer_cast<ICadModelArcEntity>(aEntity)) {
            ApplySymbology(entity);
            const TCadPoint3D p = arc->Get_InsertionPoint();
            // The ellipse command takes whole axes, not half ones, so radius 5 is passed as 10 for
            // both. Start and sweep are only turned into degrees, without the change of direction
            // the ellipse needs.
            const double diameter = 2 * arc->Get_Radius();
            result = c.DrawEllipse(p.Y, p.X, p.Z, diameter, diameter, 0, arc->Get_StartAngle() * RadToDeg,
                                   arc->Get_SweepAngle() * RadToDeg);
        }
        break;
    case cmeEllipse:
        if (auto ellipse = std::dynamic_pointer_cast<ICadModelEllipseEntity>(aEntity)) {
            ApplySymbology(entity);
            double rotation = 0, start = 0, sweep = 0;
            EllipseCommandAngles(*ellipse, rotation, start, sweep);
            const TCadPoint3D p = ellipse->Get_InsertionPoint();
            result = c.DrawEllipse(p.Y, p.X, p.Z, 2 * ellipse->Get_MajorRadius(), 2 * ellipse->Get_MinorRadius(),
                                   rotation, start, sweep);
        }
        break;
    case cmeComplex:
        if (auto complex = std::dynamic_pointer_cast<ICadModelComplexEntity>(aEntity)) {
            const TDrawOutcome members = DrawComplexMembers(*complex);
            // A complex sends no command of its own. When its members did not all do well enough
            // to count as Drawn, their outcome is passed on and the complex gets neither handle
            // nor data.
            if (members != TDrawOutcome::Drawn)
                return members;
            result = 1;
        }
        break;
    default:
        break;
    }

    // The outcome: the platform's road does not draw this, the command failed, or a new object
    // stands last in the drawing (where the platform can tell).
    if (result == CadDrawUnsupported || ((kind == cmePolyline || kind == cmePolyarc) && fewVertices && result == 2))
        return TDrawOutcome::NotDrawn;
    // Reached only by results that are not the unsupported code; zero and below mean the command
    // itself reported failure.
    if (result <= 0)
        return TDrawOutcome::Failed;
    QString handle;
    LastObject(obj, handle);
    // A positive result is not enough. If the last handle was 2F and still is 2F, nothing new was
    // created; 30 instead of 2F proves a new object. Where no handle can be read before or after,
    // both are empty and the command's own result stands.
    if (kind != cmeComplex && (handle.isEmpty() ? !before.isEmpty() : handle == before))
        return TDrawOutcome::Failed;

    // A closed polyline keeps the handle read before it is closed.
    if (closeAfter && obj.isValid())
        c.CloseEntity(obj);

    // Comes before the block's data are read below, because drawing the attributes may redirect
    // keys in them. The object and handle of the block were taken earlier, since every attribute
    // text becomes the last object in turn.
    if (kind == cmeSymbol) {
        auto block = std::dynamic_pointer_cast<ICadModelSymbolEntity>(aEntity);
        if (block && block->HasAttributes())
            DrawBlockAttributes(*block, obj, handle, AssignHandle, WriteXdataNow, CollectXdata, Handles, Xdatas);
    }

    if (kind == cmeText) {
        auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(aEntity);
        // The leader is drawn after the text's object and handle were read, so these still name
        // the text. A leader that fails is only logged and the text remains Drawn.
        if (auto leader = text ? text->Get_Leader() : nullptr) {
            c.SetActiveLayer(leader->Get_LayerName());
            c.SetActiveColor(leader->Get_Color());
            const TVertexArrays a = VertexArrays(*leader, nullptr);
            if (c.DrawMultiline(a.Xs.data(), a.Ys.data(), a.Count) <= 0)
                DebugLog(QStringLiteral("DrawEntityByCommands: the leader of text %1 was not drawn").arg(handle));
        }
    }

    // Handle and data go only where an object of this entity stands; a platform that cannot
    // name the object leaves the entity's own handle and writes nothing.
    if (AssignHandle && !handle.isEmpty())
        aEntity->Set_Handle(handle);
    const QString xdata = aEntity->Get_XDataString();
    if (!xdata.isEmpty()) {
        // Writing at once needs the object, gathering needs just the handle, so each has its own
        // condition. With both flags set the data would go both ways.
        if (WriteXdataNow && obj.isValid())
            c.WriteXdata(obj, CadXdataAppId, xdata);
        if (CollectXdata && !handle.isEmpty() && Handles && Xdatas) {
            Handles->append(handle);
            Xdatas->append(xdata);
        }
    }
    return TDrawOutcome::Drawn;
}

} // namespace

TCadDrawCounts DrawEntitiesByCommands(const std::shared_ptr<ICadModelEntities> &Entities, TCadDrawCounts *SoFar)
{
    TCadDrawCounts local;
    TCadDrawCounts &counts = SoFar ? *SoFar : local;
    // The caller's counts are cleared first and then updated entity by entity, so after an
    // exception they still tell how far the drawing came.
    counts = TCadDrawCounts();
    const TCadEntityDrawCommands &c = Commands();
    const TDrawEntitiesConnection connection;
    // Without a connection the counts stay 0 and batch mode is left alone.
    if (!CadConnected)
        return counts;
    QStringList handles, xdatas;
    // Batch mode is switched on only if it was off, and only then switched off again, so a caller
    // already working in a batch keeps it.
    const bool batchBefore = CadBatchMode;
    if (!batchBefore)
        c.SetBatchMode(true);
    // Batch mode as it was, and the data of what was drawn written in one pass, also when a
    // drawing routine raises.
    const auto finish = [&] {
        if (!batchBefore)
            c.SetBatchMode(false);
        CadBatchMode = batchBefore;
        if (!handles.isEmpty())
            c.SetXdataStrings(CadXdataAppId, handles, xdatas);
    };
    try {
        const int count = Entities ? Entities->Get_Count() : 0;
        // Handles are assigned at once, but data are only gathered here, for the single write in
        // finish.
        for (int i = 0; i < count; ++i)
            CountOutcome(&counts, DrawEntity(Entities->Item(i), true, false, true, &handles, &xdatas));
    } catch (...) {
        // The entities drawn before the exception still get their data. A second exception from
        // that clean-up is swallowed so that the rethrow below passes on the first one.
        try {
            finish();
        } catch (...) {
            // the drawing's own exception is the one that matters to the caller
        }
        throw;
    }
    finish();
    return counts;
}

void DrawSingleEntity(const std::shared_ptr<ICadModelEntity> &Entity, TCadDrawCounts *Counts)
{
    // Nobody gathers data on this road, so they are written onto the object right away.
    CountOutcome(Counts, DrawEntity(Entity, true, true, false, nullptr, nullptr));
}

void DrawEntityByCommands(const std::shared_ptr<ICadModelEntity> &Entity, bool AssignHandle, bool WriteXdataNow,
                          bool CollectXdata, QStringList *Handles, QStringList *Xdatas, TCadDrawCounts *Counts)
{
    // The lists are passed on only when data are to be collected; otherwise the drawing sees null
    // and leaves the caller's lists untouched.
    CountOutcome(Counts, DrawEntity(Entity, AssignHandle, WriteXdataNow, CollectXdata, CollectXdata ? Handles : nullptr,
                                    CollectXdata ? Xdatas : nullptr));
}
