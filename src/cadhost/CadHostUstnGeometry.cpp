// The host's MicroStation face seen as elements: what MicroStation would hold for each drawing
// entity (type, vertices, placement, rotation, text settings, components and their symbology),
// the element members that read and change it, elements made outside the model (created shapes
// and texts) and their way into it, and the model's scan.
//
// One mapping serves the face's members and the host's dump writers: CadHostUstnGeometryOf.
#include "CadHostUstnElements_p.h"

#include "AutomationRuntime.h"
#include "CadModelImplCast.h"
#include "CadModelImplEntity.h"
#include "CadHostServer.h"
#include "CadModelIntf.h"
#include "CadPropertyCodes.h"
#include "DocumentCadHost.h"

#include <QSet>

#include <cmath>
#include <numbers>
#include <typeinfo>

namespace {

using TPoint = std::array<double, 3>;

// MicroStation's element types.
enum : int {
    // Scripts read these numbers from Type and pass them to IncludeType, so they are part of the
    // interface and not free to change. 0 must stay unused: ElementOf takes a Type still at 0 to
    // mean that the entity has no element form.
    utCellHeader = 2,
    utLine = 3,
    utLineString = 4,
    utShape = 6,
    utTextNode = 7,
    utCurve = 11,
    utComplexChain = 12,
    utComplexShape = 14,
    utEllipse = 15,
    utArc = 16,
    utText = 17,
    utPointString = 22,
    utSharedCell = 35,
    utMultiline = 36
};

// Blocks placed inside blocks: deeper than this a block that holds itself is cut off.
constexpr int MaxCellDepth = 16;
// A text node's lines lie this many text heights apart.
constexpr double TextNodeLineSpacing = 1.5;

// Drops the model's point type for a plain array, so that the geometry code below can index
// coordinates.
TPoint PointOf(const TCadPoint3D &aPoint)
{
    return {aPoint.X, aPoint.Y, aPoint.Z};
}

// The script side sees points as maps; this is the way out, and CadHostUstnPointValue is the way
// back in.
QVariantMap Point3d(const TPoint &aPoint)
{
    return CadHostUstnPoint3d(aPoint[0], aPoint[1], aPoint[2]);
}

// The rotation matrix of a turn by aAngle about Z, row by row as MicroStation keeps it.
std::array<double, 9> RotationAbout(double aAngle)
{
    // The angle is in radians. A quarter turn gives c = 0 and s = 1, hence the rows (0, -1, 0),
    // (1, 0, 0) and (0, 0, 1). CreateTextElement1 recovers the angle from elements 0 and 3, so
    // this layout and that reading must change together.
    const double c = std::cos(aAngle);
    const double s = std::sin(aAngle);
    return {c, -s, 0, s, c, 0, 0, 0, 1};
}

// Takes the nine numbers row by row, three to a map entry. MatrixValue reads the same form back,
// so the row names must agree in both.
QVariantMap Matrix3d(const std::array<double, 9> &aRows)
{
    return {{QStringLiteral("RowX"), CadHostUstnPoint3d(aRows[0], aRows[1], aRows[2])},
            {QStringLiteral("RowY"), CadHostUstnPoint3d(aRows[3], aRows[4], aRows[5])},
            {QStringLiteral("RowZ"), CadHostUstnPoint3d(aRows[6], aRows[7], aRows[8])}};
}

// A Matrix3d argument read back: its rows, any case of the row names.
std::array<double, 9> MatrixValue(const QVariant &aValue, const char *aMember)
{
    // Checked before the rows are looked for: toMap on another type would give an empty map, and
    // the caller would hear of a bad point instead of a bad matrix.
    if (aValue.typeId() != QMetaType::QVariantMap)
        throw EOleError(QStringLiteral("%1: no Matrix3d").arg(QLatin1String(aMember)));
    const QVariantMap map = aValue.toMap();
    std::array<double, 9> rows{};
    const char *names[] = {"RowX", "RowY", "RowZ"};
    for (int r = 0; r < 3; ++r) {
        // Stays an invalid QVariant when the map has no such row, and goes to
        // CadHostUstnPointValue in that state.
        QVariant row;
        // QVariantMap looks keys up by exact case, so the names are compared one by one. If two
        // keys differ only in case, the later one in key order wins.
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            if (it.key().compare(QLatin1String(names[r]), Qt::CaseInsensitive) == 0)
                row = it.value();
        const std::array<double, 3> point = CadHostUstnPointValue(row, aMember);
        // Row r and column c land at r * 3 + c, the order RotationAbout uses: the X of RowY is
        // element 3.
        for (int c = 0; c < 3; ++c)
            rows[size_t(r * 3 + c)] = point[size_t(c)];
    }
    return rows;
}

// aIndex counts from 0, while the message counts from 1 as a script's author does. The result
// refers into aArgs, so it must not be used after that list has gone.
const QVariant &Arg(const QVariantList &aArgs, int aIndex, const char *aMember)
{
    if (aIndex >= aArgs.size())
        throw EOleError(QStringLiteral("%1: argument %2 is missing").arg(QLatin1String(aMember)).arg(aIndex + 1));
    return aArgs.at(aIndex);
}

// ---------------------------------------------------------------------------------------------
// Symbology

// What a block reference passes on to its components drawn "by block".
struct TParentSymbology {
    // ResolvedSymbology also returns its answer in this type, so what is resolved for a reference
    // can be passed on unchanged as the parent of its components. The defaults describe an entity
    // with nothing to inherit from: colour 7, weight 0, a solid line.
    int Aci = 7;
    int Weight = 0;
    QString Linetype = QStringLiteral("Continuous");
    QString Layer;
};

// The entity's own link to its layer comes first, and the search by name is the fallback for an
// entity that has none. The result can be null, without a drawing or when no layer of that name is
// found, so callers must test it.
std::shared_ptr<ICadModelLayer> LayerOf(TDocumentCadHost &aHost, const std::shared_ptr<ICadModelEntity> &aEntity)
{
    if (std::shared_ptr<ICadModelLayer> layer = aEntity->GetLayer())
        return layer;
    if (!aHost.Drawing())
        return nullptr;
    return std::dynamic_pointer_cast<ICadModelLayer>(aHost.Drawing()->Get_Layers()->GetByName(aEntity->Get_LayerName()));
}

// The entity's colour index, line weight and line type with "by layer" and "by block" resolved.
TParentSymbology ResolvedSymbology(TDocumentCadHost &aHost, const std::shared_ptr<ICadModelEntity> &aEntity,
                                   const TParentSymbology *aParent)
{
    // Fetched once, because colour, weight and line type may each ask for it. It can be null, and
    // each use below has a fallback for that.
    const std::shared_ptr<ICadModelLayer> layer = LayerOf(aHost, aEntity);
    TParentSymbology resolved;
    int color = aEntity->Get_Color();
    // 256 stands for "by layer" and 0 for "by block". The sign of a layer's colour is dropped,
    // because DXF marks a layer that is switched off with a negative number: -3 resolves to 3.
    // Without a layer or a parent the colour is 7.
    if (color == 256)
        color = layer ? std::abs(layer->Get_Color()) : 7;
    else if (color == 0)
        color = aParent ? aParent->Aci : 7;
    // True colours have no index of their own: the pen's colour.
    resolved.Aci = color <= 0 || color > 255 ? 7 : color;
    // -1 stands for "by layer" and -2 for "by block". The layer's or parent's value can be
    // negative in its turn, so the clamp comes after the lookup: an entity "by layer" on a layer
    // of weight -3 ends with 0.
    int weight = aEntity->Get_Lineweight();
    if (weight == -1)
        weight = layer ? layer->Get_Lineweight() : 0;
    else if (weight == -2)
        weight = aParent ? aParent->Weight : 0;
    resolved.Weight = weight < 0 ? 0 : weight;
    // "By layer" without a layer and "by block" without a parent both give an empty name, which
    // SetSymbology turns into the solid style.
    QString linetype = aEntity->Get_Linetype();
    if (linetype.compare(QLatin1String("ByLayer"), Qt::CaseInsensitive) == 0)
        linetype = layer ? layer->Get_Linetype() : QString();
    else if (linetype.compare(QLatin1String("ByBlock"), Qt::CaseInsensitive) == 0)
        linetype = aParent ? aParent->Linetype : QString();
    resolved.Linetype = linetype;
    // What a block holds on layer "0" is drawn on the layer of the reference that places it.
    resolved.Layer = aEntity->Get_LayerName();
    // The parent's layer has been through this step already. In nested blocks that are all on
    // layer "0", the layer of the outermost reference therefore reaches the innermost part.
    if (aParent && resolved.Layer == QLatin1String("0"))
        resolved.Layer = aParent->Layer;
    return resolved;
}

// Turns the resolved drawing values into MicroStation's numbers. It expects aResolved to come from
// ResolvedSymbology for the same entity; the line type scale is the one value read from the entity
// itself.
void SetSymbology(TCadHostUstnGeometry &aGeometry, TDocumentCadHost &aHost, const std::shared_ptr<ICadModelEntity> &aEntity,
                  const TParentSymbology &aResolved)
{
    Q_UNUSED(aHost);
    aGeometry.Level = aResolved.Layer;
    aGeometry.Color = AciToUstnColor(aResolved.Aci);
    aGeometry.LineWeight = LineWeightToUstnWeight(aResolved.Weight);
    // A name may still read "ByLayer" or "ByBlock" here, when the layer or the parent holds such a
    // name itself. Nothing is left to resolve it against, so it counts as solid.
    const QString &name = aResolved.Linetype;
    // MicroStation's solid line style is style 0.
    const bool solid = name.isEmpty() || name.compare(QLatin1String("Continuous"), Qt::CaseInsensitive) == 0 ||
                       name.compare(QLatin1String("ByLayer"), Qt::CaseInsensitive) == 0 ||
                       name.compare(QLatin1String("ByBlock"), Qt::CaseInsensitive) == 0;
    // LineStyleParameters compares with this exact "0" to tell that a line is solid, so the two
    // places must keep the same text.
    aGeometry.LineStyle = solid ? QStringLiteral("0") : name;
    aGeometry.LineStyleScale = aEntity->Get_LinetypeScale();
}

// ---------------------------------------------------------------------------------------------
// Entities as elements

TCadHostUstnGeometry ElementOf(TDocumentCadHost &aHost, const std::shared_ptr<ICadModelEntity> &aEntity,
                               const TParentSymbology *aParent, bool aComponents, int aDepth);

// A straight segment as a line element.
TCadHostUstnGeometry LineSegment(const TPoint &aFrom, const TPoint &aTo)
{
    // The ends are stored twice because StartPoint and EndPoint read one pair of fields and
    // GetVertices reads the list.
    TCadHostUstnGeometry line;
    line.Type = utLine;
    line.StartPoint = aFrom;
    line.EndPoint = aTo;
    line.Vertices = {aFrom, aTo};
    return line;
}

// The arc a bulge draws from aFrom to aTo (the bulge is the tangent of a quarter of the sweep).
TCadHostUstnGeometry BulgeArc(const TPoint &aFrom, const TPoint &aTo, double aBulge)
{
    // With a bulge of 1 from (0,0) to (2,0) the sweep is 4 * atan(1) = pi, the radius 2 / (2 * 1)
    // = 1 and the centre (1,0). aBulge must not be 0, as the sine below would then be a zero
    // divisor; VertexListElement sends those segments to LineSegment.
    const double sweep = 4 * std::atan(aBulge);
    const double dx = aTo[0] - aFrom[0];
    const double dy = aTo[1] - aFrom[1];
    const double chord = std::hypot(dx, dy);
    const double radius = chord / (2 * std::abs(std::sin(sweep / 2)));
    // The centre lies on the chord's perpendicular bisector, left of the chord for a
    // counter-clockwise arc; past half a turn the cosine takes it across.
    const double side = sweep > 0 ? 1 : -1;
    // The signed distance from the chord's midpoint to the centre. For a quarter circle from (0,0)
    // to (2,0) the bulge is about 0.414 and the radius about 1.414, so the distance is 1 and the
    // centre (1,1), left of the chord. A negative bulge of the same size gives (1,-1).
    const double distance = side * radius * std::cos(sweep / 2);
    TCadHostUstnGeometry arc;
    arc.Type = utArc;
    arc.Centre = {(aFrom[0] + aTo[0]) / 2 - dy / chord * distance, (aFrom[1] + aTo[1]) / 2 + dx / chord * distance, aFrom[2]};
    arc.PrimaryRadius = arc.SecondaryRadius = radius;
    // Measured from the centre to aFrom, so the arc begins where the segment begins, whichever way
    // it turns.
    arc.StartAngle = std::atan2(aFrom[1] - arc.Centre[1], aFrom[0] - arc.Centre[0]);
    // The sign is kept: positive runs counter-clockwise, negative clockwise. Together with
    // StartAngle it fixes the far end, so no end angle is stored.
    arc.SweepAngle = sweep;
    return arc;
}

/// Whether a segment of the vertex list is an arc (the closing one counts only when the list is
/// closed); raises when the list has no vertices.
bool VertexListBulged(ICadModelEntity &aEntity, ICadModelPolyarcEntity *aArcs, int aCount, bool aClosed)
{
    // In an open list the bulge of the last vertex belongs to a segment that is not drawn. With
    // three open vertices and a bulge on index 2 alone the answer is false; closing the same list
    // makes it true. aArcs may be null for an entity without bulges, and the answer is then false.
    bool bulged = false;
    if (aArcs)
        for (int i = 0; i < aCount && !bulged; ++i)
            bulged = aArcs->GetBulge(i) != 0.0 && (aClosed || i + 1 < aCount);
    // An empty list is refused here for both callers, VertexListElement and
    // CadHostUstnElementTypeOf, so neither needs a case for a count of 0 further on.
    if (aCount < 1)
        throw EOleError(QStringLiteral("The entity %1 has no vertices").arg(aEntity.Get_Handle()));
    return bulged;
}

// Sets the type and vertices of a polyline, leaving the symbology already in aGeometry alone. The
// cases are tried in a fixed order: bulges, curve kinds, closed lists, then open ones.
// CadHostUstnElementTypeOf repeats that order without building vertices, so a change to one must
// be made in the other.
void VertexListElement(TCadHostUstnGeometry &aGeometry, const std::shared_ptr<ICadModelEntity> &aEntity, bool aComponents)
{
    const auto polyline = std::dynamic_pointer_cast<ICadModelPolylineEntity>(aEntity);
    const auto vertexList = std::dynamic_pointer_cast<ICadModelVertexListEntity>(aEntity);
    if (!vertexList)
        throw EOleError(QStringLiteral("The entity %1 has no element form").arg(aEntity->Get_Handle()));
    const int count = vertexList->Get_VertexCount();
    const bool closed = vertexList->Get_Closed();
    std::vector<TPoint> vertices;
    // One place more than the count, for the copy of the first vertex that closed lists and single
    // vertices get at the end.
    vertices.reserve(size_t(count) + 1);
    for (int i = 0; i < count; ++i)
        vertices.push_back(PointOf(vertexList->Get_Vertex(i)));
    const auto polyarc = std::dynamic_pointer_cast<ICadModelPolyarcEntity>(aEntity);
    const bool bulged = VertexListBulged(*aEntity, polyarc.get(), count, closed);
    // Bulges are looked at before the polyline's kind, so a list with an arc in it becomes a chain
    // or complex shape whatever its PolyType is. The vertices are stored once each here, without
    // repeating the first one for a closed list.
    if (bulged) {
        // Arcs among the segments: a complex chain (shape when closed) of lines and arcs.
        aGeometry.Type = closed ? utComplexShape : utComplexChain;
        aGeometry.Vertices = vertices;
        // The type and vertices are already complete at this point. Callers that want only those
        // skip the work of making one element per segment.
        if (aComponents) {
            // Four closed vertices make four segments, four open ones make three.
            const int segments = closed ? count : count - 1;
            for (int i = 0; i < segments; ++i) {
                const TPoint &from = vertices[size_t(i)];
                // The remainder matters for the closing segment alone: with four vertices, segment
                // 3 runs from vertex 3 to vertex (3 + 1) % 4 = 0.
                const TPoint &to = vertices[size_t((i + 1) % count)];
                const double bulge = polyarc->GetBulge(i);
                aGeometry.Components.push_back(bulge == 0.0 ? LineSegment(from, to) : BulgeArc(from, to, bulge));
            }
        }
        return;
    }
    // An entity without the polyline interface counts as kind 0 and goes on to the straight forms
    // below. Kinds 1 to 3 become a curve, open or closed, and a closed one does not get its first
    // vertex repeated.
    const quint8 polyType = polyline ? polyline->Get_PolyType() : 0;
    if (polyType >= 1 && polyType <= 3) {
        aGeometry.Type = utCurve;
        aGeometry.Vertices = vertices;
        return;
    }
    // Below three vertices there is no area to enclose, so the shorter closed lists are handled
    // separately. A closed triangle leaves here with four vertices, the last equal to the first.
    if (closed && count >= 3) {
        // A shape repeats its first vertex at its end.
        aGeometry.Type = utShape;
        vertices.push_back(vertices.front());
        aGeometry.Vertices = vertices;
        return;
    }
    if (closed && count == 2) {
        // Two vertices closed: a line string back to its start.
        vertices.push_back(vertices.front());
        aGeometry.Type = utLineString;
        aGeometry.Vertices = vertices;
        return;
    }
    // A lone vertex is doubled and then passes the test for two below, which makes it a line of no
    // length, the form a point entity gets as well.
    if (count == 1)
        vertices.push_back(vertices.front());
    // Tests the size after the doubling, so it holds for one vertex as well as for two open ones.
    // A closed pair does not get this far: it has left as a line string of three vertices.
    if (vertices.size() == 2) {
        aGeometry.Type = utLine;
        aGeometry.StartPoint = vertices[0];
        aGeometry.EndPoint = vertices[1];
    } else
        aGeometry.Type = utLineString;
    aGeometry.Vertices = vertices;
}

// Fills in the text settings first, because the lines of a text node are made as copies of the
// node. The components of a node are built whether or not the caller asked for them, since
// TextElement has no flag to say so.
void TextElement(TCadHostUstnGeometry &aGeometry, const std::shared_ptr<ICadModelTextEntity> &aText)
{
    const double rotation = aText->Get_Rotation();
    aGeometry.Origin = PointOf(aText->Get_InsertionPoint());
    aGeometry.Rotation = RotationAbout(rotation);
    aGeometry.TextHeight = aText->Get_Height();
    // The width is the height times the width factor: 2.5 high with a factor of 0.8 gives 2.
    aGeometry.TextWidth = aText->Get_Height() * aText->Get_ScaleFactor();
    aGeometry.Justification = TextJustificationToUstn(aText->Get_Alignment());
    aGeometry.FontNumber = 0;
    aGeometry.FontName = QStringLiteral("STANDARD");
    QString text = aText->Get_TextString();
    // A line break can be a real newline or the two characters \P. Both are brought to a newline
    // before splitting, and CadHostUstnElementTypeOf looks for the same two marks. An empty line
    // between two breaks is kept and becomes a text element of its own.
    text.replace(QLatin1String("\\P"), QLatin1String("\n"));
    const QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.size() == 1) {
        aGeometry.Type = utText;
        // With a single line nothing was replaced, so the string as the model holds it is the same
        // text.
        aGeometry.Text = aText->Get_TextString();
        return;
    }
    // Several lines: a text node holding one text element a line, each line lower than the last.
    aGeometry.Type = utTextNode;
    // At a height of 2 the step is 3, so the third line lies 6 below the first.
    const double step = aGeometry.TextHeight * TextNodeLineSpacing;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // The copy carries over symbology, rotation, sizes, font and justification, so a line
        // differs from its node only in what is set below.
        TCadHostUstnGeometry line = aGeometry;
        line.Type = utText;
        line.Text = lines.at(i);
        // The node already holds the lines made in earlier rounds and the copy took them along.
        // Without this the second line would contain the first, the third both, and so on.
        line.Components.clear();
        // "Down" follows the text's own rotation: the offset is (sin, -cos) times the distance.
        // Unturned text goes towards -Y, and text turned by a quarter goes towards +X.
        const double down = step * double(i);
        line.Origin = {aGeometry.Origin[0] + std::sin(rotation) * down, aGeometry.Origin[1] - std::cos(rotation) * down,
                       aGeometry.Origin[2]};
        aGeometry.Components.push_back(line);
    }
}

// Describes a block reference as a cell. aResolved is the reference's own symbology and becomes
// the parent of its components, where "by block" values and layer "0" take from it.
void CellElement(TCadHostUstnGeometry &aGeometry, TDocumentCadHost &aHost, const std::shared_ptr<ICadModelSymbolEntity> &aSymbol,
                 const TParentSymbology &aResolved, bool aComponents, int aDepth)
{
    aGeometry.Type = utCellHeader;
    const QString name = aSymbol->Get_Name();
    // An anonymous block ("*U12", "*D3") is an unnamed cell: its components are its own.
    aGeometry.CellName = name.startsWith(QLatin1Char('*')) ? QString() : name;
    aGeometry.Origin = PointOf(aSymbol->Get_InsertionPoint());
    aGeometry.Rotation = RotationAbout(aSymbol->Get_Rotation());
    aGeometry.Scale = {aSymbol->Get_XScale(), aSymbol->Get_YScale(), aSymbol->Get_ZScale()};
    // At the depth limit the cell itself is still returned, with its name and placement but no
    // components, so the recursion ends without an error. The same exit spares callers that need
    // no components the cost of exploding the block.
    if (!aComponents || aDepth >= MaxCellDepth)
        return;
    // The parts are taken as Explode returns them; the cell's origin, rotation and scale are not
    // applied to them again here.
    const std::shared_ptr<ICadModelEntitiesCollection> placed = aSymbol->Explode(false);
    if (!placed)
        return;
    for (int i = 0; i < placed->Get_Count(); ++i) {
        const std::shared_ptr<ICadModelEntity> part = placed->Item(i);
        if (!part)
            continue;
        // The guard is around each part, so an entity that cannot be shown costs the cell that one
        // component and not the rest.
        try {
            aGeometry.Components.push_back(ElementOf(aHost, part, &aResolved, true, aDepth + 1));
        } catch (const EOleError &) {
            // a part with no element form is not drawn by MicroStation either
        }
    }
}

// The one place where an entity becomes an element. It calls itself for the parts of blocks and
// groups, each time one level deeper and with its own resolved symbology as the parent. aParent is
// null for an entity that stands by itself. It returns a complete form or raises, so callers need
// not check the type for 0.
TCadHostUstnGeometry ElementOf(TDocumentCadHost &aHost, const std::shared_ptr<ICadModelEntity> &aEntity,
                               const TParentSymbology *aParent, bool aComponents, int aDepth)
{
    if (!aEntity)
        throw EOleError(QStringLiteral("No entity"));
    TCadHostUstnGeometry geometry;
    // Resolved before the type is looked at, because blocks and groups hand this value on to their
    // parts.
    const TParentSymbology resolved = ResolvedSymbology(aHost, aEntity, aParent);
    SetSymbology(geometry, aHost, aEntity, resolved);
    // A case whose interface cast fails leaves the type at 0, just as an unlisted entity type
    // does, and both end in the error after the switch.
    switch (aEntity->Get_EntityType()) {
    case cmePolyline:
    case cmePolyarc:
        VertexListElement(geometry, aEntity, aComponents);
        break;
    case cmePoint:
        if (const auto point = std::dynamic_pointer_cast<ICadModelInsertionPointEntity>(aEntity)) {
            // MicroStation draws a point as a line of no length.
            const TPoint at = PointOf(point->Get_InsertionPoint());
            geometry.Type = utLine;
            geometry.StartPoint = geometry.EndPoint = at;
            geometry.Vertices = {at, at};
        }
        break;
    case cmeCircle:
        if (const auto circle = std::dynamic_pointer_cast<ICadModelCircleEntity>(aEntity)) {
            geometry.Type = utEllipse;
            geometry.Centre = PointOf(circle->Get_InsertionPoint());
            geometry.PrimaryRadius = geometry.SecondaryRadius = circle->Get_Radius();
            // The whole turn is kept in the geometry, but the SweepAngle member answers for arcs
            // alone, so scripts do not read it from a circle.
            geometry.SweepAngle = 2 * std::numbers::pi;
        }
        break;
    case cmeArc:
        if (const auto arc = std::dynamic_pointer_cast<ICadModelArcEntity>(aEntity)) {
            geometry.Type = utArc;
            geometry.Centre = PointOf(arc->Get_InsertionPoint());
            geometry.PrimaryRadius = geometry.SecondaryRadius = arc->Get_Radius();
            geometry.StartAngle = arc->Get_StartAngle();
            geometry.SweepAngle = arc->Get_SweepAngle();
        }
        break;
    case cmeEllipse:
        if (const auto ellipse = std::dynamic_pointer_cast<ICadModelEllipseEntity>(aEntity)) {
            // The model keeps a whole ellipse with a sweep of 0 as well as of a whole turn; the
            // element of a whole ellipse is the ellipse, which always sweeps a whole turn.
            const bool whole = !ellipse->IsPartial();
            // The type goes by IsPartial and not by the sweep, which would take a whole ellipse
            // stored with a sweep of 0 for an empty arc. For a whole ellipse both angles are then
            // set to fixed values and the stored ones ignored.
            geometry.Type = whole ? utEllipse : utArc;
            geometry.Centre = PointOf(ellipse->Get_InsertionPoint());
            // The primary radius lies along the major axis, which the matrix set below gives its
            // direction. A model rotation of 0, pointing to +Y, becomes a turn of pi / 2; a model
            // rotation of pi / 2, pointing to +X, becomes no turn.
            geometry.PrimaryRadius = ellipse->Get_MajorRadius();
            geometry.SecondaryRadius = ellipse->Get_MinorRadius();
            geometry.StartAngle = whole ? 0.0 : ellipse->Get_StartAngle();
            geometry.SweepAngle = whole ? 2 * std::numbers::pi : ellipse->Get_SweepAngle();
            // The model measures the major axis clockwise from +Y; the matrix turns from +X.
            geometry.Rotation = RotationAbout(std::numbers::pi / 2 - ellipse->Get_Rotation());
        }
        break;
    case cmeText:
        if (const auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(aEntity))
            TextElement(geometry, text);
        break;
    case cmeSymbol:
        if (const auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(aEntity))
            CellElement(geometry, aHost, symbol, resolved, aComponents, aDepth);
        break;
    case cmeComplex:
        if (const auto complex = std::dynamic_pointer_cast<ICadModelComplexEntity>(aEntity)) {
            // A group of entities: an unnamed cell of its members.
            geometry.Type = utCellHeader;
            // Groups count towards the same depth limit as blocks, so a mixture of both nested in
            // each other comes to an end too.
            if (aComponents && aDepth < MaxCellDepth) {
                const std::shared_ptr<ICadModelEntities> members = complex->Get_Members();
                // A group without a member list gives a cell with no components. A null member
                // needs no test here: ElementOf raises for it and the handler below skips it.
                for (int i = 0; members && i < members->Get_Count(); ++i) {
                    try {
                        geometry.Components.push_back(ElementOf(aHost, members->Item(i), &resolved, true, aDepth + 1));
                    } catch (const EOleError &) {
                        // a member with no element form is left out
                    }
                }
            }
        }
        break;
    default:
        break;
    }
    // Relies on Type being 0 in a new geometry. Lists of entities catch this error and pass the
    // entity over, while a member asked of a single element lets it reach the script.
    if (geometry.Type == 0)
        throw EOleError(QStringLiteral("The entity %1 has no element form").arg(aEntity->Get_Handle()));
    return geometry;
}

// ---------------------------------------------------------------------------------------------
// Members

using TGeometryOf = std::function<TCadHostUstnGeometry(TDocumentCadHost &, bool aComponents)>;

// A small object whose one member is Name, used for levels and line styles. The name is copied
// into it, so it does not follow a later change to the element.
std::shared_ptr<TUstnObject> NamedObject(const TCadHostUstnCell &aCell, const QString &aObject, const QString &aName)
{
    auto object = std::make_shared<TUstnObject>(aCell, aObject);
    object->Property(QStringLiteral("Name"), [aName](TDocumentCadHost &) { return QVariant(aName); });
    return object;
}

// Declared ahead because the two call each other: AddGeometryMembers makes component objects in
// GetSubElements, and a component gets its members from AddGeometryMembers.
std::shared_ptr<TUstnObject> ComponentObject(const TCadHostUstnCell &aCell, const TCadHostUstnGeometry &aGeometry);

// An enumerator over element objects made on demand, in order.
std::shared_ptr<TUstnObject> Enumerator(const TCadHostUstnCell &aCell, qsizetype aCount,
                                        std::function<QVariant(TDocumentCadHost &, qsizetype)> aItem)
{
    // The position is shared by both members below and starts before the first element, so a
    // script must call MoveNext before it reads Current. For two elements MoveNext answers true,
    // true, false, and false from then on.
    auto at = std::make_shared<qsizetype>(-1);
    auto enumerator = std::make_shared<TUstnObject>(aCell, QStringLiteral("ElementEnumerator"));
    enumerator
        ->Method(QStringLiteral("MoveNext"),
                 [at, aCount](TDocumentCadHost &, QVariantList &) {
                     // Stops the position at aCount, so calling MoveNext again after the end
                     // neither runs on nor starts over.
                     if (*at < aCount)
                         ++*at;
                     return QVariant(*at < aCount);
                 })
        .Property(QStringLiteral("Current"), [at, aCount, aItem](TDocumentCadHost &aHost) {
            if (*at < 0 || *at >= aCount)
                throw EOleError(QStringLiteral("ElementEnumerator: no current element"));
            // The element object is made each time Current is read, and two reads give two objects
            // for the same position.
            return aItem(aHost, *at);
        });
    return enumerator;
}

// The members an element answers from its element form: the model's elements and components.
void AddGeometryMembers(TUstnObject &aElement, const TGeometryOf &aGeometryOf)
{
    // Most members need nothing of the components. Asking without them means that reading the type
    // or origin of a cell does not explode its block. Nothing is cached here: each read asks
    // aGeometryOf again.
    auto plain = [aGeometryOf](TDocumentCadHost &aHost) { return aGeometryOf(aHost, false); };
    // Members are registered on every element, whatever its type, because the type can change with
    // the entity. Whether a member applies is therefore decided at each call, and a wrong one
    // raises an error naming the member and the type.
    auto need = [](bool aHas, const TCadHostUstnGeometry &aGeometry, const char *aMember) {
        if (!aHas)
            throw EOleError(QStringLiteral("%1: not a member of an element of type %2").arg(QLatin1String(aMember)).arg(aGeometry.Type));
    };
    // The types that have an origin. Together with the conics they are also the ones that answer
    // RotationMatrix.
    auto placed = [](int aType) { return aType == utCellHeader || aType == utSharedCell || aType == 37 || aType == utTextNode || aType == utText; };
    auto conic = [](int aType) { return aType == utArc || aType == utEllipse; };
    aElement
        .Property(QStringLiteral("Type"), [plain](TDocumentCadHost &aHost) { return QVariant(plain(aHost).Type); })
        .Method(QStringLiteral("IsComplexElement"),
                [aGeometryOf](TDocumentCadHost &aHost, QVariantList &) {
                    const TCadHostUstnGeometry geometry = aGeometryOf(aHost, true);
                    const int type = geometry.Type;
                    // Cells, chains, complex shapes and text nodes are complex by their type, even
                    // when they hold no components. For a multiline its geometry decides.
                    return QVariant(type == utCellHeader || type == utSharedCell || type == utComplexChain ||
                                    type == utComplexShape || type == utTextNode || (type == utMultiline && geometry.IsComplex()));
                })
        .Method(QStringLiteral("GetSubElements"),
                [aGeometryOf](TDocumentCadHost &aHost, QVariantList &) {
                    // The components are taken once and shared with the enumerator, which keeps
                    // them alive. A change to the model during the loop does not show in them.
                    auto components = std::make_shared<std::vector<TCadHostUstnGeometry>>(aGeometryOf(aHost, true).Components);
                    return OleVariant(Enumerator(aHost.SelfCell(), qsizetype(components->size()),
                                                 [components](TDocumentCadHost &aCaller, qsizetype aIndex) {
                                                     return OleVariant(ComponentObject(aCaller.SelfCell(), components->at(size_t(aIndex))));
                                                 }));
                })
        .Method(QStringLiteral("IsVertexList"), [plain](TDocumentCadHost &aHost, QVariantList &) { return QVariant(plain(aHost).IsVertexList()); })
        .Method(QStringLiteral("IsClosedElement"), [plain](TDocumentCadHost &aHost, QVariantList &) { return QVariant(plain(aHost).IsClosed()); })
        .Method(QStringLiteral("GetVertices"),
                [plain, need](TDocumentCadHost &aHost, QVariantList &) {
                    const TCadHostUstnGeometry geometry = plain(aHost);
                    const int type = geometry.Type;
                    // Curves and point strings are accepted besides what IsVertexList covers. A
                    // shape gives its first vertex again at the end, so a triangle answers four
                    // points.
                    need(geometry.IsVertexList() || type == utCurve || type == utPointString, geometry, "GetVertices");
                    QVariantList vertices;
                    for (const TPoint &vertex : geometry.Vertices)
                        vertices << QVariant(Point3d(vertex));
                    return QVariant(vertices);
                })
        .Property(QStringLiteral("StartPoint"),
                  [plain, need](TDocumentCadHost &aHost) {
                      const TCadHostUstnGeometry geometry = plain(aHost);
                      // Point entities count as lines here and answer the same point for both
                      // ends.
                      need(geometry.Type == utLine, geometry, "StartPoint");
                      return QVariant(Point3d(geometry.StartPoint));
                  })
        .Property(QStringLiteral("EndPoint"),
                  [plain, need](TDocumentCadHost &aHost) {
                      const TCadHostUstnGeometry geometry = plain(aHost);
                      need(geometry.Type == utLine, geometry, "EndPoint");
                      return QVariant(Point3d(geometry.EndPoint));
                  })
        .Property(QStringLiteral("Origin"),
                  [plain, need, placed](TDocumentCadHost &aHost) {
                      const TCadHostUstnGeometry geometry = plain(aHost);
                      need(placed(geometry.Type), geometry, "Origin");
                      return QVariant(Point3d(geometry.Origin));
                  })
        .Property(QStringLiteral("CenterPoint"),
                  [plain, need, conic](TDocumentCadHost &aHost) {
                      const TCadHostUstnGeometry geometry = plain(aHost);
                      need(conic(geometry.Type), geometry, "CenterPoint");
                      return QVariant(Point3d(geometry.Centre));
                  })
        .Property(QStringLiteral("PrimaryRadius"),
                  [plain, need, conic](TDocumentCadHost &aHost) {
                      const TCadHostUstnGeometry geometry = plain(aHost);
                      need(conic(geometry.Type), geometry, "PrimaryRadius");
                      return QVariant(geometry.PrimaryRadius);
                  })
        .Property(QStringLiteral("SecondaryRadius"),
                  [plain, need, conic](TDocumentCadHost &aHost) {
                      const TCadHostUstnGeometry geometry = plain(aHost);
                      need(conic(geometry.Type), geometry, "SecondaryRadius");
                      return QVariant(geometry.SecondaryRadius);
                  })
        .Property(QStringLiteral("StartAngle"),
                  [plain, need](TDocumentCadHost &aHost) {
                      const TCadHostUstnGeometry geometry = plain(aHost);
                      // A whole ellipse or circle is refused, although its geometry has angles,
                      // because only an arc has a start.
                      need(geometry.Type == utArc, geometry, "StartAngle");
                      return QVariant(geometry.StartAngle);
                  })
        .Property(QStringLiteral("SweepAngle"),
                  [plain, need](TDocumentCadHost &aHost) {
                      const TCadHostUstnGeometry geometry = plain(aHost);
                      need(geometry.Type == utArc, geometry, "SweepAngle");
                      return QVariant(geometry.SweepAngle);
                  })
        .Property(QStringLiteral("RotationMatrix"),
                  [plain, need, placed, conic](TDocumentCadHost &aHost) {
                      const TCadHostUstnGeometry geometry = plain(aHost);
                      need(placed(geometry.Type) || conic(geometry.Type), geometry, "RotationMatrix");
                      return QVariant(Matrix3d(geometry.Rotation));
                  })
        .Property(QStringLiteral("Name"),
                  [plain, need](TDocumentCadHost &aHost) {
                      const TCadHostUstnGeometry geometry = plain(aHost);
                      need(geometry.Type == utCellHeader || geometry.Type == utSharedCell, geometry, "Name");
                      // Empty for the cell of an anonymous block and for that of a group.
                      return QVariant(geometry.CellName);
                  })
        .Property(QStringLiteral("Scale"),
                  [plain, need](TDocumentCadHost &aHost) {
                      const TCadHostUstnGeometry geometry = plain(aHost);
                      need(geometry.Type == utCellHeader || geometry.Type == utSharedCell, geometry, "Scale");
                      return QVariant(Point3d(geometry.Scale));
                  })
        .Property(QStringLiteral("Width"),
                  [plain, need](TDocumentCadHost &aHost) {
                      const TCadHostUstnGeometry geometry = plain(aHost);
                      need(geometry.Type == utText || geometry.Type == utTextNode, geometry, "Width");
                      return QVariant(geometry.TextWidth);
                  })
        .Property(QStringLiteral("Height"),
                  [plain, need](TDocumentCadHost &aHost) {
                      const TCadHostUstnGeometry geometry = plain(aHost);
                      need(geometry.Type == utText || geometry.Type == utTextNode, geometry, "Height");
                      return QVariant(geometry.TextHeight);
                  })
        .Property(QStringLiteral("TextStyle"),
                  [plain](TDocumentCadHost &aHost) {
                      const TCadHostUstnGeometry geometry = plain(aHost);
                      // Answers nothing instead of raising, unlike Width and Height, so a script
                      // can ask any element for its text style and test the result.
                      if (geometry.Type != utText && geometry.Type != utTextNode)
                          return QVariant();
                      // The font and style objects hold copies of the values at this moment.
                      // Reading TextStyle again is the way to see a change.
                      const TCadHostUstnCell cell = aHost.SelfCell();
                      auto font = std::make_shared<TUstnObject>(cell, QStringLiteral("Font"));
                      font->Property(QStringLiteral("Number"), [number = geometry.FontNumber](TDocumentCadHost &) { return QVariant(number); })
                          .Property(QStringLiteral("Name"), [name = geometry.FontName](TDocumentCadHost &) { return QVariant(name); });
                      auto style = std::make_shared<TUstnObject>(cell, QStringLiteral("TextStyle"));
                      style->Property(QStringLiteral("Font"), [font](TDocumentCadHost &) { return OleVariant(font); })
                          .Property(QStringLiteral("Justification"),
                                    [justification = geometry.Justification](TDocumentCadHost &) { return QVariant(justification); });
                      return OleVariant(style);
                  })
        .Property(QStringLiteral("LineStyleParameters"), [plain](TDocumentCadHost &aHost) {
            const TCadHostUstnGeometry geometry = plain(aHost);
            // A solid line has no style parameters.
            if (geometry.LineStyle == QLatin1String("0"))
                return QVariant();
            auto parameters = std::make_shared<TUstnObject>(aHost.SelfCell(), QStringLiteral("LineStyleParameters"));
            parameters->Property(QStringLiteral("ScaleFactor"), [scale = geometry.LineStyleScale](TDocumentCadHost &) { return QVariant(scale); });
            return OleVariant(parameters);
        });
}

// A component of a complex element: what its element form holds, fixed when it was enumerated.
std::shared_ptr<TUstnObject> ComponentObject(const TCadHostUstnCell &aCell, const TCadHostUstnGeometry &aGeometry)
{
    // The geometry was built with its components and is copied into the members, so the flag
    // asking for components can be ignored. Nested cells are walked by calling GetSubElements on
    // the component in turn. The members added here are those AddGeometryMembers does not supply.
    auto component = std::make_shared<TUstnObject>(aCell, QStringLiteral("Element"));
    AddGeometryMembers(*component, [aGeometry](TDocumentCadHost &, bool) { return aGeometry; });
    component->Property(QStringLiteral("Level"),
                        [level = aGeometry.Level](TDocumentCadHost &aHost) {
                            // Without a layer name the answer is nothing, not a level with an
                            // empty name.
                            return level.isEmpty() ? QVariant() : OleVariant(NamedObject(aHost.SelfCell(), QStringLiteral("Level"), level));
                        })
        .Property(QStringLiteral("Color"), [color = aGeometry.Color](TDocumentCadHost &) { return QVariant(color); })
        .Property(QStringLiteral("LineWeight"), [weight = aGeometry.LineWeight](TDocumentCadHost &) { return QVariant(weight); })
        .Property(QStringLiteral("LineStyle"),
                  [style = aGeometry.LineStyle](TDocumentCadHost &aHost) {
                      return OleVariant(NamedObject(aHost.SelfCell(), QStringLiteral("LineStyle"), style));
                  })
        .Property(QStringLiteral("Text"),
                  [geometry = aGeometry](TDocumentCadHost &) {
                      // A text node is refused as well: its text is in the text elements below it,
                      // one for each line.
                      if (geometry.Type != utText)
                          throw EOleError(QStringLiteral("Text: the component is no text element"));
                      return QVariant(geometry.Text);
                  })
        .Property(QStringLiteral("ID"), [](TDocumentCadHost &) -> QVariant {
            // A component is a description made for the enumeration and not an entity with a
            // handle, so there is no id to give back.
            throw EOleError(QStringLiteral("ID: a component has no id of its own"));
        })
        .Method(QStringLiteral("GetXData"), [](TDocumentCadHost &, QVariantList &) { return QVariant(QVariantList()); });
    return component;
}

// The element argument's key (a handle or a "~" key) and entity; raises for anything else.
std::pair<QString, std::shared_ptr<ICadModelEntity>> ElementArg(TDocumentCadHost &aHost, const QVariantList &aArgs, int aIndex,
                                                                 const char *aMember)
{
    // An element of another host session is refused as well. Its handle could exist in this
    // drawing too and would then name an unrelated entity.
    const auto object = std::dynamic_pointer_cast<TUstnObject>(OleObject(Arg(aArgs, aIndex, aMember)));
    if (!object || object->Handle().isEmpty() || object->HostCell() != aHost.SelfCell())
        throw EOleError(QStringLiteral("%1: argument %2 is no element").arg(QLatin1String(aMember)).arg(aIndex + 1));
    // CadHostUstnEntity raises for an element that is no longer there, so the entity returned is
    // not null.
    return {object->Handle(), CadHostUstnEntity(aHost, object->Handle())};
}

// Used on two things that must be kept apart. The key a script's element object holds stays "~1"
// for good, while the entity's own handle starts as that key and turns into a real handle when the
// element enters the model. The key tells where to look; the handle tells whether the entity is
// still outside.
bool IsDetachedKey(const QString &aKey)
{
    return aKey.startsWith(QLatin1Char('~'));
}

// A handle the drawing does not use yet: one past the highest.
QString NextHandle(TDocumentCadHost &aHost)
{
    return aHost.NewEntityHandle();
}

// The elements not in the model whose key is aKey: the entity, which must still be outside.
std::shared_ptr<ICadModelEntity> DetachedEntity(TDocumentCadHost &aHost, const QString &aKey, const char *aMember)
{
    // An unknown key gives null. An element that was added keeps its "~" key but now has a real
    // handle, and the last of the three tests catches it. Without that test the same entity could
    // be put into the model twice.
    const std::shared_ptr<ICadModelEntity> entity = aHost.UstnState().Detached.value(aKey);
    if (!IsDetachedKey(aKey) || !entity || !IsDetachedKey(entity->Get_Handle()))
        throw EOleError(QStringLiteral("%1: the element is in a model already").arg(QLatin1String(aMember)));
    return entity;
}

// Carries the chosen types from the script's calls to Scan, which recognises its argument by this
// class.
class TScanCriteria : public TUstnObject
{
public:
    using TUstnObject::TUstnObject;
    // Starts empty, and Scan takes only the types it contains, so criteria without any IncludeType
    // call find no elements.
    QSet<int> Types;
};

std::shared_ptr<TScanCriteria> ScanCriteria(const TCadHostUstnCell &aCell)
{
    auto criteria = std::make_shared<TScanCriteria>(aCell, QStringLiteral("ElementScanCriteria"));
    // A plain pointer, because the lambdas are stored in the object they point to. A shared
    // pointer would make the object own itself and it would not be released.
    TScanCriteria *self = criteria.get();
    criteria
        ->Method(QStringLiteral("ExcludeAllTypes"),
                 [self](TDocumentCadHost &, QVariantList &) {
                     self->Types.clear();
                     return QVariant();
                 })
        .Method(QStringLiteral("IncludeType"), [self](TDocumentCadHost &, QVariantList &aArgs) {
            // toInt gives 0 for a value that is no number, so the flag and the range are both
            // tested before the set is changed.
            bool ok = false;
            const int type = Arg(aArgs, 0, "IncludeType").toInt(&ok);
            if (!ok || type < 1 || type > 127)
                throw EOleError(QStringLiteral("IncludeType: no element type"));
            self->Types.insert(type);
            return QVariant();
        });
    return criteria;
}

} // namespace

// ---------------------------------------------------------------------------------------------

TCadHostUstnGeometry CadHostUstnGeometryOf(TDocumentCadHost &aHost, const std::shared_ptr<ICadModelEntity> &aEntity)
{
    // The full form: components included, nothing to inherit "by block" values from, and the depth
    // count at its start.
    return ElementOf(aHost, aEntity, nullptr, true, 0);
}

std::shared_ptr<ICadModelTextEntity> CadHostUstnTextOf(const std::shared_ptr<ICadModelEntity> &aEntity)
{
    return CmClassOrCast<CmTextEntity, ICadModelTextEntity>(aEntity);
}

std::shared_ptr<ICadModelSymbolEntity> CadHostUstnSymbolOf(const std::shared_ptr<ICadModelEntity> &aEntity)
{
    return CmClassOrCast<CmSymbolEntity, ICadModelSymbolEntity>(aEntity);
}

// Must give the same number, and fail for the same entities, as building the element would. The
// shortcuts repeat the rules of VertexListElement, TextElement and CellElement, so a change to
// those belongs here too.
int CadHostUstnElementTypeOf(TDocumentCadHost &aHost, const std::shared_ptr<ICadModelEntity> &aEntity)
{
    // Neither the type nor whether there is an element at all depends on the components. A
    // polyline's type follows from its vertex count, closure, bulges and kind: the scan of a
    // large file asks it of every entity, so it is read without building the element.
    if (aEntity && (aEntity->Get_EntityType() == cmePolyline || aEntity->Get_EntityType() == cmePolyarc)) {
        ICadModelVertexListEntity *vertexList = nullptr;
        ICadModelPolylineEntity *polyline = nullptr;
        ICadModelPolyarcEntity *polyarc = nullptr;
        // The model's own polylines are known by their class; any other by its interfaces.
        CmEntity *const own = aEntity->QueryCmEntity();
        // The comparison is for the exact class, which is what makes the static_cast below valid.
        // An entity of a derived class takes the slower path through the interfaces and gets the
        // same answer.
        if (own && typeid(*own) == typeid(CmPolylineEntity)) {
            CmPolylineEntity *const line = static_cast<CmPolylineEntity *>(own);
            vertexList = line;
            polyline = line;
        } else if (own && typeid(*own) == typeid(CmPolyarcEntity)) {
            CmPolyarcEntity *const arc = static_cast<CmPolyarcEntity *>(own);
            vertexList = arc;
            polyline = arc;
            polyarc = arc;
        } else {
            vertexList = dynamic_cast<ICadModelVertexListEntity *>(aEntity.get());
            polyline = dynamic_cast<ICadModelPolylineEntity *>(aEntity.get());
            polyarc = dynamic_cast<ICadModelPolyarcEntity *>(aEntity.get());
        }
        // Reached when the interfaces were asked and none was found; VertexListElement raises the
        // same error for such an entity.
        if (!vertexList)
            throw EOleError(QStringLiteral("The entity %1 has no element form").arg(aEntity->Get_Handle()));
        const int count = vertexList->Get_VertexCount();
        const bool closed = vertexList->Get_Closed();
        const bool bulged = VertexListBulged(*aEntity, polyarc, count, closed);
        if (bulged)
            return closed ? utComplexShape : utComplexChain;
        const quint8 polyType = polyline ? polyline->Get_PolyType() : 0;
        if (polyType >= 1 && polyType <= 3)
            return utCurve;
        if (closed && count >= 3)
            return utShape;
        if (closed && count == 2)
            return utLineString;
        // One vertex counts as a line because VertexListElement doubles it, closed or not. Three
        // or more reach this point only when the list is open.
        return count <= 2 ? utLine : utLineString;
    }
    // Texts and cells, as common in a merged file: their type follows from their kind (and a
    // text's line breaks) alone.
    if (aEntity && aEntity->Get_EntityType() == cmeText)
        if (const auto text = CadHostUstnTextOf(aEntity)) {
            const QString string = text->Get_TextString();
            // The same two line breaks TextElement splits at. One break anywhere, even at the end,
            // makes the text a node.
            return string.contains(QLatin1Char('\n')) || string.contains(QLatin1String("\\P")) ? utTextNode : utText;
        }
    if (aEntity && aEntity->Get_EntityType() == cmeSymbol && CadHostUstnSymbolOf(aEntity))
        return utCellHeader;
    // All other kinds, and texts or symbols the casts above did not recognise, are built in full
    // but without components. A null entity ends here as well and raises.
    return ElementOf(aHost, aEntity, nullptr, false, 0).Type;
}

std::shared_ptr<ICadModelEntity> CadHostUstnEntity(const TDocumentCadHost &aHost, const QString &aKey)
{
    if (IsDetachedKey(aKey)) {
        const std::shared_ptr<ICadModelEntity> entity = aHost.UstnState().Detached.value(aKey);
        if (!entity)
            throw EOleError(QStringLiteral("The element %1 is no element of this session").arg(aKey));
        // After AddElement the entity's handle is a real one, although the key still starts with
        // "~". The lookup must then return this very object: ReplaceElement can put another entity
        // under the same handle, and the old element object must not answer for it.
        const QString handle = entity->Get_Handle();
        // Added to the model, it is found there as long as it stays.
        if (!IsDetachedKey(handle) && aHost.EntityByHandle(handle) != entity)
            throw EOleError(QStringLiteral("Element %1 is not in the model (removed)").arg(handle));
        return entity;
    }
    // A plain handle is looked up at every call. Once an element has been replaced, an object
    // holding its handle answers for the new entity, which took the handle over.
    std::shared_ptr<ICadModelEntity> entity = aHost.EntityByHandle(aKey);
    if (!entity)
        throw EOleError(QStringLiteral("Element %1 is not in the model (removed)").arg(aKey));
    return entity;
}

QString CadHostUstnLiveHandle(const TDocumentCadHost &aHost, const QString &aKey)
{
    // Turns the key of an element object into the handle its entity has now: "~2" stays "~2" until
    // the element is added and gives the real handle afterwards. Unlike CadHostUstnEntity it does
    // not raise, and an unknown key comes back as it was given.
    if (!IsDetachedKey(aKey))
        return aKey;
    const std::shared_ptr<ICadModelEntity> entity = aHost.UstnState().Detached.value(aKey);
    return entity ? entity->Get_Handle() : aKey;
}

std::shared_ptr<IAutomationObject> CadHostUstnDetachedElement(TDocumentCadHost &aHost, std::shared_ptr<ICadModelEntity> aEntity)
{
    if (!aEntity)
        throw EOleError(QStringLiteral("No element to make"));
    TCadHostUstnState &state = aHost.UstnState();
    // Counted up before use, so the first key is "~1". The count does not go back, so a key is not
    // given to a second entity.
    const QString key = QStringLiteral("~%1").arg(++state.DetachedCount);
    // The handle is what marks the entity as outside the model for DetachedEntity and
    // CadHostUstnEntity, so it must be set before the element object is handed out.
    aEntity->Set_Handle(key);
    // The table keeps the entity while no model owns it. AddElement and ReplaceElement leave the
    // entry in place themselves, because the script's object goes on finding its entity by the "~"
    // key.
    state.Detached.insert(key, aEntity);
    return CadHostUstnElementObject(aHost.SelfCell(), key);
}

void CadHostUstnAddElementMembers(TUstnObject &aElement)
{
    const TUstnElementKey key;
    // Unlike a component, an element of the model is read afresh for each member, so the result of
    // ModifyVertex shows at the next read.
    AddGeometryMembers(aElement, [key](TDocumentCadHost &aHost, bool aComponents) {
        return ElementOf(aHost, CadHostUstnEntity(aHost, key), nullptr, aComponents, 0);
    });
    aElement.Method(QStringLiteral("ModifyVertex"), [key](TDocumentCadHost &aHost, QVariantList &aArgs) {
        const std::shared_ptr<ICadModelEntity> entity = CadHostUstnEntity(aHost, key);
        const TCadHostUstnGeometry geometry = ElementOf(aHost, entity, nullptr, false, 0);
        const auto vertices = std::dynamic_pointer_cast<ICadModelVertexListEntity>(entity);
        // Two conditions: the element must count as a vertex list in MicroStation's terms, and the
        // entity must offer a way to set a vertex.
        if (!geometry.IsVertexList() || !vertices)
            throw EOleError(QStringLiteral("ModifyVertex: the element has no vertex list"));
        bool ok = false;
        const QVariant &indexArg = Arg(aArgs, 0, "ModifyVertex");
        // A string is refused even when it holds digits, because toLongLong would accept "1". The
        // flag then stays false and the check below raises.
        const qint64 index = indexArg.typeId() == QMetaType::QString ? -1 : indexArg.toLongLong(&ok);
        const std::array<double, 3> point = CadHostUstnPointValue(Arg(aArgs, 1, "ModifyVertex"), "ModifyVertex");
        // The limit is the number of vertices in the model, not in the element. A closed square
        // shows five vertices in GetVertices, but index 4 is refused: the fifth is the repeated
        // first one, and changing index 0 moves both.
        if (!ok || index < 0 || index >= vertices->Get_VertexCount())
            throw EOleError(QStringLiteral("ModifyVertex: no vertex %1").arg(indexArg.toString()));
        vertices->Set_Vertex(int(index), TCadPoint3D{point[0], point[1], point[2]});
        return QVariant();
    });
}

void CadHostUstnAddModelMembers(TUstnObject &aModel)
{
    aModel
        .Method(QStringLiteral("Scan"),
                [](TDocumentCadHost &aHost, QVariantList &aArgs) {
                    // Criteria from another session are refused, as are objects of any other
                    // class.
                    const auto criteria = std::dynamic_pointer_cast<TScanCriteria>(OleObject(Arg(aArgs, 0, "Scan")));
                    if (!criteria || criteria->HostCell() != aHost.SelfCell())
                        throw EOleError(QStringLiteral("Scan: argument 1 is no ElementScanCriteria of this session"));
                    // The elements in drawing order when the scan starts; those of no included type are passed over.
                    auto handles = std::make_shared<QStringList>();
                    // The handles are gathered before the enumerator is returned. Elements a
                    // script adds while it loops are therefore not visited, and the loop cannot be
                    // kept going by its own additions.
                    for (const QString &handle : aHost.EntityHandles()) {
                        const std::shared_ptr<ICadModelEntity> entity = aHost.EntityByHandle(handle);
                        if (!entity)
                            continue;
                        try {
                            // Components are left out, as the type does not depend on them and
                            // blocks would otherwise be exploded only to be compared.
                            if (criteria->Types.contains(ElementOf(aHost, entity, nullptr, false, 0).Type))
                                *handles << handle;
                        } catch (const EOleError &) {
                            // an entity with no element form is no element
                        }
                    }
                    // Only handles are stored; the element objects are made as the script reaches
                    // them.
                    return OleVariant(Enumerator(aHost.SelfCell(), handles->size(), [handles](TDocumentCadHost &aCaller, qsizetype aIndex) {
                        return OleVariant(CadHostUstnElementObject(aCaller.SelfCell(), handles->at(aIndex)));
                    }));
                })
        // The host has no reference attachments.
        .Property(QStringLiteral("Attachments"),
                  [](TDocumentCadHost &aHost) {
                      // An empty collection is returned instead of nothing, so a script that loops
                      // up to Count runs zero times without a special case.
                      auto attachments = std::make_shared<TUstnObject>(aHost.SelfCell(), QStringLiteral("Attachments"));
                      attachments->Property(QStringLiteral("Count"), [](TDocumentCadHost &) { return QVariant(0); })
                          .Method(QStringLiteral("Item"), [](TDocumentCadHost &, QVariantList &aArgs) -> QVariant {
                              throw EOleError(QStringLiteral("Attachments.Item: no attachment %1").arg(Arg(aArgs, 0, "Item").toString()));
                          });
                      return OleVariant(attachments);
                  })
        .Property(QStringLiteral("AnnotationScaleFactor"),
                  [](TDocumentCadHost &aHost) { return QVariant(aHost.UstnState().AnnotationScale); })
        .Method(QStringLiteral("AddElement"),
                [](TDocumentCadHost &aHost, QVariantList &aArgs) {
                    const auto [key, unused] = ElementArg(aHost, aArgs, 0, "AddElement");
                    Q_UNUSED(unused);
                    // Checked before a handle is taken, so a refused call leaves the drawing as it
                    // was.
                    const std::shared_ptr<ICadModelEntity> entity = DetachedEntity(aHost, key, "AddElement");
                    const QString handle = NextHandle(aHost);
                    entity->Set_Owner(nullptr);
                    // From here on the entity no longer counts as detached, and a second
                    // AddElement with the same object is refused. The handle is set before the
                    // entity joins model space, so it enters under its final one.
                    entity->Set_Handle(handle);
                    aHost.Drawing()->Get_ModelSpace()->AddObj(entity, true);
                    // Extended data set while the element was outside is filed under its "~" key
                    // and must follow it to the new handle.
                    aHost.MoveEntityXData(key, handle);
                    aHost.TraceEvent(QStringLiteral("element added %1").arg(handle));
                    return QVariant();
                })
        .Method(QStringLiteral("ReplaceElement"), [](TDocumentCadHost &aHost, QVariantList &aArgs) {
            const auto [oldKey, oldEntity] = ElementArg(aHost, aArgs, 0, "ReplaceElement");
            const auto [newKey, unused] = ElementArg(aHost, aArgs, 1, "ReplaceElement");
            Q_UNUSED(unused);
            // The entity's present handle is used and not oldKey, because an element added earlier
            // in the session still has its "~" key.
            const QString handle = oldEntity->Get_Handle();
            const std::shared_ptr<ICadModelEntities> modelSpace = aHost.Drawing()->Get_ModelSpace();
            const int index = IsDetachedKey(handle) ? -1 : modelSpace->IndexOf(oldEntity);
            if (index < 0)
                throw EOleError(QStringLiteral("ReplaceElement: the element to replace is not in the model"));
            // Both elements are checked before anything is changed, so an error leaves the model
            // untouched. An element cannot replace itself either: what is in the model fails this
            // test.
            const std::shared_ptr<ICadModelEntity> entity = DetachedEntity(aHost, newKey, "ReplaceElement");
            // The new element takes the old one's place and handle: links to the handle stay valid.
            oldEntity->Set_Owner(nullptr);
            // The new entity gets its final handle and owner first and goes into the list
            // afterwards, so the model does not hold it under a "~" key.
            entity->Set_Owner(nullptr);
            entity->Set_Handle(handle);
            entity->Set_Owner(modelSpace);
            modelSpace->Replace(index, entity);
            aHost.MoveEntityXData(newKey, handle);
            aHost.TraceEvent(QStringLiteral("element replaced %1").arg(handle));
            return QVariant();
        });
}

std::vector<TCadHostUstnMember> CadHostUstnGeometryMembers(TDocumentCadHost &aHost, const QString &aObject)
{
    // Only the Application object gains members here; for any other name the list comes back
    // empty.
    std::vector<TCadHostUstnMember> members;
    if (aObject != QLatin1String("Application"))
        return members;
    // The members keep the cell and not aHost, and look the host up through it at each call.
    const TCadHostUstnCell cell = aHost.SelfCell();
    members.push_back({QStringLiteral("CreateObjectInMicroStation"), {}, [cell](QVariantList &aArgs) {
                           const QString progId = Arg(aArgs, 0, "CreateObjectInMicroStation").toString();
                           // Any other class is made inside the host as the outside server's is.
                           if (progId.compare(QLatin1String("MicroStationDGN.ElementScanCriteria"), Qt::CaseInsensitive) != 0)
                               return OleVariant(CreateObjectInCadHost(CadHostUstnHost(cell), progId));
                           return OleVariant(ScanCriteria(cell));
                       }});
    members.push_back({QStringLiteral("CreateShapeElement1"), {}, [cell](QVariantList &aArgs) {
                           TDocumentCadHost &host = CadHostUstnHost(cell);
                           // The template is required here, unlike in CreateTextElement1, and
                           // ElementArg raises when it is missing or no element.
                           const auto [key, pattern] = ElementArg(host, aArgs, 0, "CreateShapeElement1");
                           Q_UNUSED(key);
                           std::vector<TCadPoint3D> points;
                           for (const QVariant &vertex : Arg(aArgs, 1, "CreateShapeElement1").toList()) {
                               const std::array<double, 3> p = CadHostUstnPointValue(vertex, "CreateShapeElement1");
                               points.push_back(TCadPoint3D{p[0], p[1], p[2]});
                           }
                           // A closing vertex given again closes nothing more.
                           if (points.size() > 1 && points.front().X == points.back().X && points.front().Y == points.back().Y &&
                               points.front().Z == points.back().Z)
                               points.pop_back();
                           // Tested after the repeated end vertex was dropped: A, B, C, A leaves
                           // three and is accepted, while A, B, A leaves two and is refused. An
                           // empty list ends here as well.
                           if (points.size() < 3)
                               throw EOleError(QStringLiteral("CreateShapeElement1: a shape needs 3 vertices, %1 given").arg(points.size()));
                           auto shape = std::make_shared<CmPolylineEntity>();
                           shape->CopyPropertiesFromEntity(pattern);
                           for (const TCadPoint3D &point : points)
                               shape->AppendVertex(point);
                           // The closing edge comes from this flag and VertexListElement repeats
                           // the first vertex by itself. That is why a repeated vertex in the
                           // argument had to go: it would otherwise be there twice.
                           shape->Set_Closed(true);
                           return OleVariant(CadHostUstnDetachedElement(host, shape));
                       }});
    members.push_back({QStringLiteral("CreateTextElement1"), {}, [cell](QVariantList &aArgs) {
                           TDocumentCadHost &host = CadHostUstnHost(cell);
                           // The template is optional: Nothing takes the drawing's active settings.
                           std::shared_ptr<ICadModelEntity> pattern;
                           // Only an argument that holds no object counts as "no template". An
                           // object that is not an element of this session still raises.
                           if (VarIsOleObject(Arg(aArgs, 0, "CreateTextElement1")))
                               pattern = ElementArg(host, aArgs, 0, "CreateTextElement1").second;
                           const QString string = Arg(aArgs, 1, "CreateTextElement1").toString();
                           const std::array<double, 3> origin = CadHostUstnPointValue(Arg(aArgs, 2, "CreateTextElement1"), "CreateTextElement1");
                           // Only the first numbers of RowX and RowY are used below, the cosine
                           // and sine in RotationAbout's layout. The rows (0, -1, 0) and (1, 0, 0)
                           // give atan2(1, 0), a quarter turn.
                           const std::array<double, 9> rows = MatrixValue(Arg(aArgs, 3, "CreateTextElement1"), "CreateTextElement1");
                           auto text = std::make_shared<CmTextEntity>();
                           // General properties come from the template whatever its type. Without
                           // one, the text goes to the drawing's active layer, or gets an empty
                           // layer name when there is none.
                           if (pattern)
                               text->CopyPropertiesFromEntity(pattern);
                           else if (const std::shared_ptr<ICadModelDocument> drawing = host.Drawing())
                               text->Set_LayerName(drawing->Get_ActiveLayer() ? drawing->Get_ActiveLayer()->Get_Name() : QString());
                           // The template's text settings: height, width factor, justification.
                           const auto patternText = std::dynamic_pointer_cast<ICadModelTextEntity>(pattern);
                           // Null both without a template and with one that is not a text. With a
                           // line as template, the text takes the line's general properties but
                           // the drawing's active height, and the active style is applied further
                           // down.
                           if (patternText) {
                               text->Set_Height(patternText->Get_Height());
                               text->Set_ScaleFactor(patternText->Get_ScaleFactor());
                               text->Set_Alignment(patternText->Get_Alignment());
                           } else if (host.Drawing())
                               text->Set_Height(host.Drawing()->Get_ActiveFontHeight());
                           text->Set_TextString(string);
                           text->Set_InsertionPoint(TCadPoint3D{origin[0], origin[1], origin[2]});
                           // RowX is the text's direction.
                           text->Set_Rotation(std::atan2(rows[3], rows[0]));
                           // Without a template the active text style places and widens the text.
                           if (patternText)
                               CadHostDrawTextsApplyStyleMask(host, *text);
                           else
                               CadHostDrawTextsApplyActiveStyle(host, *text, false);
                           return OleVariant(CadHostUstnDetachedElement(host, text));
                       }});
    return members;
}
