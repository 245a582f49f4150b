// Entity labels: where the label of an entity goes, how it is turned, and the label text.
#include "CadModelToolsEx.h"

#include "CadTypesTools.h"
#include "KeyValueString.h"
#include "RvxGeometry.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace {

// Angles in these routines are in radians.
constexpr double kPi = std::numbers::pi;
// Default for symbols, points and circles too small for their text, whose label stands beside the
// anchor instead of on it.
constexpr int kJustLeft = 0;
constexpr int kJustMiddleCenter = 10;

/// Reduced to -pi .. pi and turned by pi when it would read upside down.
double UprightAngle(double aAngle)
{
    // The result is not reduced again after the turn: 3/4 pi comes back as 7/4 pi, which reads
    // like -1/4 pi. Exactly pi/2 is left unturned.
    double a = FloatMod(aAngle, 2.0 * kPi, false);
    if (std::fabs(a) > kPi / 2.0)
        a += kPi;
    return a;
}

// Together with IsRightJustification this decides which way AddEntityLabel shifts a label away
// from a symbol or point. Codes in neither list, such as 10, get no shift.
bool IsLeftJustification(int j)
{
    return j == 0 || j == 6 || j == 9 || j == 12;
}

bool IsRightJustification(int j)
{
    return j == 2 || j == 8 || j == 11 || j == 14;
}

// Skips null members and returns null when there is none. The cast result is used directly, so the
// argument has to be a complex entity.
std::shared_ptr<ICadModelEntity> FirstMember(const std::shared_ptr<ICadModelEntity> &aComplex)
{
    auto members = std::dynamic_pointer_cast<ICadModelComplexEntity>(aComplex)->Get_Members();
    if (!members)
        return nullptr;
    auto en = members->GetEnumerator();
    while (en && en->MoveNext())
        if (auto e = en->GetCurrent())
            return e;
    return nullptr;
}

// The text goes into the model space at once. AddEntityLabel relies on it being the last item
// there when it moves a label into a symbol's attributes.
std::shared_ptr<ICadModelTextEntity> NewLabel(const std::shared_ptr<ICadModelDocument> &aDocument,
                                              const QString &aText, const TCadPoint3D &aPoint,
                                              double aHeight, int aJustification)
{
    auto text = aDocument->Get_ModelSpace()->AddText(aText, aPoint, aHeight);
    text->Set_Alignment(aJustification);
    return text;
}

} // namespace

// Returns false when the entity offers no place for a label. Point and Angle are already
// overwritten by then, so callers must use them only after true. Angle stays 0 for closed lines
// and for entities with an insertion point.
bool GetEntityLabelPosition(const std::shared_ptr<ICadModelEntity> &Entity, TCadPoint3D &Point,
                            double &Angle)
{
    Point.Z = 0.0;
    Angle = 0.0;
    const int kind = Entity->Get_EntityType();
    switch (kind) {
    case cmePolyline:
    case cmePolyarc: {
        auto line = std::dynamic_pointer_cast<ICadModelVertexListEntity>(Entity);
        auto coordinates = line->Get_Coordinates();
        // A closed line is labelled at the centroid of its vertices and unrotated; the steps below
        // are for open lines.
        if (line->Get_Closed())
            return TPointListTools::Centroid(coordinates, Point.X, Point.Y);
        const double length = TPointListTools::LengthHorizontal(coordinates, false);
        // Halfway along the line as measured in plan: with a horizontal length of 10 it is the
        // point 5 from the start, whatever the number of vertices.
        Point = TPointListTools::GetHorizontalProjectedPoint(coordinates, length / 2.0, false);
        double fromBegin = 0, fromSegmentBegin = 0, fromRef = 0;
        int segment = 0;
        // Run only to learn which segment the midpoint lies on, since the label takes the
        // direction of that segment. The three distances are not used.
        TPointListTools::GetHorizontalClosestProjectedPoint(coordinates, Point, false, fromBegin,
                                                            fromSegmentBegin, fromRef, segment);
        // The segment number is the index of the segment's end vertex, so its lowest usable value
        // is 1 and its highest is the vertex count less one.
        if (segment < 1 || segment >= line->Get_VertexCount())
            return false;
        const TCadPoint3D a = line->Get_Vertex(segment - 1), b = line->Get_Vertex(segment);
        // Taken from end to start, which does no harm because UprightAngle settles the reading
        // direction: from (0,0) to (1,1) gives -3/4 pi, turned to pi/4.
        Angle = UprightAngle(Atan2(a.Y - b.Y, a.X - b.X));
        return true;
    }
    case cmeArc: {
        auto arc = std::dynamic_pointer_cast<ICadModelArcEntity>(Entity);
        Point = arc->GetMidPoint();
        // Start plus half the sweep points from the centre to the arc's midpoint, and a quarter
        // turn more gives the tangent there. Start 0 and sweep pi/2 give 3/4 pi, turned to 7/4 pi.
        Angle = UprightAngle(arc->Get_StartAngle() + arc->Get_SweepAngle() / 2.0 + kPi / 2.0);
        return true;
    }
    case cmeSymbol:
    case cmeCircle:
    case cmePoint:
    case cmeText:
        Point = std::dynamic_pointer_cast<ICadModelInsertionPointEntity>(Entity)->Get_InsertionPoint();
        return true;
    case cmeComplex: {
        // Only the first member that is not null counts. When it has no label position the whole
        // entity has none, even if later members would.
        auto first = FirstMember(Entity);
        return first && GetEntityLabelPosition(first, Point, Angle);
    }
    default:
        return false;
    }
}

bool GetEntityLabelPoint(const std::shared_ptr<ICadModelEntity> &Entity, TCadPoint3D &Point)
{
    double angle = 0;
    return GetEntityLabelPosition(Entity, Point, angle);
}

// Returns true when at least one label was made. A Justification of -1 asks for the default of the
// entity's kind, which the cases below choose.
bool AddEntityLabel(const std::shared_ptr<ICadModelDocument> &Document,
                    const std::shared_ptr<ICadModelEntity> &Entity, const QString &Text,
                    bool AttachToBlock, int Justification, double Height, const QString &AttributeName)
{
    if (Text.isEmpty())
        return false;
    int j = Justification == -1 ? kJustMiddleCenter : Justification;
    const int kind = Entity->Get_EntityType();
    switch (kind) {
    case cmePolyline:
    case cmePolyarc:
    case cmeArc: {
        TCadPoint3D point;
        double angle = 0;
        // The kind is tested first because an arc has no vertex list to cast to.
        const bool closed = kind != cmeArc
                            && std::dynamic_pointer_cast<ICadModelVertexListEntity>(Entity)->Get_Closed();
        // Done before the text is created, so a failure leaves nothing behind in the model space.
        if (!GetEntityLabelPosition(Entity, point, angle))
            return false;
        auto text = NewLabel(Document, Text, point, Height, j);
        if (!closed)
            text->Set_Rotation(angle);
        return true;
    }
    case cmeSymbol:
    case cmePoint: {
        // The default here is left instead of middle centre, so that the label does not cover the
        // symbol or point.
        j = Justification == -1 ? kJustLeft : Justification;
        TCadPoint3D point = std::dynamic_pointer_cast<ICadModelInsertionPointEntity>(Entity)->Get_InsertionPoint();
        // A gap of one text height: at X = 100 and height 2.5, left-justified text starts at 102.5
        // and right-justified text ends at 97.5.
        if (IsLeftJustification(j))
            point.X += Height;
        else if (IsRightJustification(j))
            point.X -= Height;
        point.Z = 0.0;
        auto text = NewLabel(Document, Text, point, Height, j);
        if (AttachToBlock && kind == cmeSymbol) {
            auto modelSpace = Document->Get_ModelSpace();
            // Takes the new text out of the model space again, so that it belongs to the symbol
            // alone. Nothing may be added between NewLabel and this line, or the wrong item would
            // go.
            modelSpace->DeleteItem(modelSpace->Get_Count() - 1);
            std::dynamic_pointer_cast<ICadModelSymbolEntity>(Entity)->GetAttributes()->AddObj(text, true);
            // Records the attribute name on the text, for example "AT=LABEL" when no name was
            // given.
            text->Set_XDataString(QStringLiteral("AT=")
                                  + (AttributeName.isEmpty() ? QStringLiteral("LABEL") : AttributeName));
        }
        return true;
    }
    case cmeCircle: {
        auto circle = std::dynamic_pointer_cast<ICadModelCircleEntity>(Entity);
        TCadPoint3D point = circle->Get_InsertionPoint();
        point.Z = 0.0;
        if (Justification == -1) {
            // The width is estimated at one text height per character. With radius 2, height 1 and
            // five characters, 4 < 5 moves the label by 1.6 in X and Y, just outside the circle.
            const double r = circle->Get_Radius();
            // A label wider than the circle stands beside it, above right.
            if (2.0 * r < Height * Text.length()) {
                point.X += 0.8 * r;
                point.Y += 0.8 * r;
                j = kJustLeft;
            }
        }
        NewLabel(Document, Text, point, Height, j);
        return true;
    }
    case cmeComplex: {
        auto members = std::dynamic_pointer_cast<ICadModelComplexEntity>(Entity)->Get_Members();
        // Gathered before any label is made, so that adding labels cannot disturb the enumeration.
        std::vector<std::shared_ptr<ICadModelEntity>> items;
        auto en = members ? members->GetEnumerator() : nullptr;
        while (en && en->MoveNext())
            if (auto e = en->GetCurrent())
                items.push_back(e);
        bool any = false;
        // Each member gets its own label with the same text. Symbols in here take it as an
        // attribute whatever AttachToBlock says.
        for (const auto &m : items)
            if (AddEntityLabel(Document, m, Text, true, Justification, Height, AttributeName))
                any = true;
        return any;
    }
    default:
        return false;
    }
}

void AddEntityLabels(const std::shared_ptr<ICadModelDocument> &Document,
                     const std::shared_ptr<ICadModelEntities> &Entities, const QString &AttributeName,
                     bool AttachToBlock)
{
    if (!Entities)
        return;
    // Read once, so all labels of one call share the same height.
    const double height = Document->GetVariable(QStringLiteral("TEXTSIZE")).toDouble();
    // The labels may land in the list being walked (the model space itself): walk a snapshot.
    std::vector<std::shared_ptr<ICadModelEntity>> items;
    auto en = Entities->GetEnumerator();
    while (en && en->MoveNext())
        if (auto e = en->GetCurrent())
            items.push_back(e);
    for (const auto &e : items) {
        // The value as a text, not as stored: "(", ")", ";" and "|" are kept escaped in attributes.
        const QString text = KvUnescape(KvGetValue(e->Get_XDataString(), AttributeName));
        // An entity whose value is empty gets no label, because AddEntityLabel refuses empty text.
        AddEntityLabel(Document, e, text, AttachToBlock, -1, height, AttributeName);
    }
}
