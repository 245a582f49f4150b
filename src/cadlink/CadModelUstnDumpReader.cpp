// The MicroStation element dump into CAD-model entities.
#include "CadModelUstnDumpReader.h"

#include "AutomationRuntime.h"

#include "CadModelImpl.h"
#include "CadModelTools.h"
#include "CadModelToolsEx.h"
#include "CadPropertyCodes.h"
#include "CadTypesTools.h"
#include "Corvane.h"
#include "CorvaneModelApplicationImpl.h"
#include "DebugLog.h"
#include "DumpLineReader.h"
#include "DxfTokenizer.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// MicroStation element types the reader turns into entities.
constexpr int utCellHeader = 2;
constexpr int utLine = 3;
constexpr int utLineString = 4;
constexpr int utShape = 6;
constexpr int utCurve = 11;
// Chain and shape both become a polyarc filled from their components; only the shape starts out
// closed.
constexpr int utComplexChain = 12;
constexpr int utComplexShape = 14;
constexpr int utEllipse = 15;
constexpr int utArc = 16;
constexpr int utText = 17;
// A definition is read like a cell, but with a document it ends as a block and gives no entity of
// its own.
constexpr int utSharedCellDefinition = 34;
constexpr int utSharedCell = 35;
constexpr int utMultiline = 36;

// MicroStation keeps the line-style definitions of a design in a cell of this name.
const QString LinestyleDefinitionCell = QStringLiteral("Linestyle Definition Cell");

// Two ends of a line this close are one point.
constexpr double SamePointTolerance = 0.0001;
// An arc sweeping more than this is a whole circle.
constexpr double FullSweep = 6.28318530717958;
// Components nest a few levels deep (cells in cells); a dump that nests deeper is broken, and
// reading it further would only deepen the recursion.
constexpr int MaxNesting = 64;

// A missing entity gives -1, so the comparisons with an entity kind in this reader fail for it
// without a separate null test.
int TypeOf(const std::shared_ptr<ICadModelEntity> &aEntity)
{
    return aEntity ? aEntity->Get_EntityType() : -1;
}

// The mirror test of a rotation matrix value, in either number form.
bool IsMinusOne(const QString &aLine)
{
    // The comparison is exact: -0.9999 does not count as mirrored, nor does a text that is no
    // number.
    double value = 0.0;
    return DumpTextToFloat(aLine, value) && value == -1.0;
}

// A replacement takes the handle, drawing properties and extended data of what it replaces.
void TakeIdentity(ICadModelEntity &aTarget, const std::shared_ptr<ICadModelEntity> &aSource)
{
    aTarget.CopyPropertiesFromEntity(aSource);
    aTarget.Set_Handle(aSource->Get_Handle());
    aTarget.Set_XDataString(aSource->Get_XDataString());
}

} // namespace

/// The element being read: its type, the entity of the moment and the parts of a cell.
struct TCadModelUstnDumpReader::TElementState
{
    // Stays -1 when the header cannot be read; R is then empty too and the records are merely read
    // past.
    int T = -1;
    // May change while the records are read: a circle becomes an ellipse, a nameless cell a group.
    // Empty for element types that give no entity.
    std::shared_ptr<ICadModelEntity> R;
    // Set for cells only. It collects the components, for the block of a named cell or as the
    // entity itself for a nameless one.
    std::shared_ptr<ICadModelComplexEntity> C;
    // The same object as R for a cell, until an empty CellName turns the cell into a group and
    // clears it.
    std::shared_ptr<ICadModelSymbolEntity> S;
    // The same object as R for the types read as a polyline.
    std::shared_ptr<ICadModelVertexListEntity> P;
    // Whether the first and the ninth value of the rotation matrix are -1. The Rotation record
    // uses them for arcs, so the matrix must come before it.
    bool M1 = false, M9 = false;
    // An ellipse whose primary axis is the longer one: its major axis runs along the primary.
    bool PrimaryMajor = false;
    // Why the element cannot be read, and where; empty while it can.
    QString Unreadable;
    qint64 UnreadableLine = 0;
};

// Without a document, level names are only listed and no blocks are built.
TCadModelUstnDumpReader::TCadModelUstnDumpReader(const std::shared_ptr<ICadModelEntities> &Entities)
    : FModelSpace(Entities)
{
    // Settled once for this reader; a later change of the colour setting does not reach it.
    ConvertColorIndexToAcad = !CadColorsAreUstn;
}

TCadModelUstnDumpReader::TCadModelUstnDumpReader(const std::shared_ptr<ICadModelDocument> &Document)
    : FDocument(Document), FModelSpace(Document ? Document->Get_ModelSpace() : nullptr)
{
    // As in the other constructor. A null document leaves the model space empty, and ReadDump then
    // reads the elements without keeping them.
    ConvertColorIndexToAcad = !CadColorsAreUstn;
}

void TCadModelUstnDumpReader::ReadDumpFile(const QString &dumpfilepath)
{
    if (!QFileInfo(dumpfilepath).isFile())
        return;
    TDumpLineReader F(dumpfilepath);
    ReadDump(F);
}

void TCadModelUstnDumpReader::ReadDump(TDumpLineReader &F)
{
    // Only the reader's own notes start afresh. The model space is not emptied, so a second dump
    // adds its entities to those of the first.
    FLayerNames.clear();
    FLayerNameSet.clear();
    FSkipped = 0;
    FDepth = 0;
    while (!F.Eof()) {
        // The "StartElement" line; a blank last line is no element.
        const QString start = F.ReadLine();
        if (start.isEmpty() && F.Eof())
            break;
        std::shared_ptr<ICadModelEntity> entity;
        // ReadElement expects the "StartElement" line to be consumed already, here as in
        // ReadRecord.
        ReadElement(F, entity);
        if (entity && FModelSpace)
            FModelSpace->AddObj(entity, true);
    }
}

void TCadModelUstnDumpReader::Unreadable(TDumpLineReader &F, TElementState &E, const QString &aWhat)
{
    // The first reason is kept with its line number; later ones are often only its consequences.
    // Marking the element does not stop the reading.
    if (!E.Unreadable.isEmpty())
        return;
    E.Unreadable = aWhat;
    E.UnreadableLine = F.LineNumber();
}

// Reads one element from the line after "StartElement" through its "EndElement" and the level
// behind it. It calls ReadRecord for the records, which calls back here for components, so cells
// in cells come out of the recursion finished.
void TCadModelUstnDumpReader::ReadElement(TDumpLineReader &F, std::shared_ptr<ICadModelEntity> &Entity)
{
    Entity.reset();
    TElementState E;
    // Header: level, "Type", type, "TypeName", name, "Props", properties.
    int level = 0, props = 0, type = 0;
    // A bad value is only noted. All seven header lines are still consumed, otherwise the records
    // after them would be read out of step.
    if (!DumpTextToInt(F.ReadLine(), level))
        Unreadable(F, E, QStringLiteral("the nesting level is no whole number"));
    F.SkipLine();
    if (!DumpTextToInt(F.ReadLine(), type))
        Unreadable(F, E, QStringLiteral("the element type is no whole number"));
    F.SkipLine();
    F.SkipLine();
    F.SkipLine();
    if (!DumpTextToInt(F.ReadLine(), props))
        Unreadable(F, E, QStringLiteral("the property value is no whole number"));

    // An element whose header cannot be read is still read to its end, as one of no kind.
    if (E.Unreadable.isEmpty()) {
        // Assigned only for a readable header, so the record handlers never act on a type that is
        // in doubt.
        E.T = type;
        switch (type) {
        case utCellHeader:
        case utSharedCell:
        case utSharedCellDefinition: {
            // Created for named cells as well, since BuildBlock needs the components and the name
            // is not known yet.
            E.C = std::make_shared<CmComplexEntity>();
            auto symbol = std::make_shared<CmSymbolEntity>();
            E.S = symbol;
            E.R = symbol;
            if (type == utSharedCellDefinition)
                symbol->Set_Selected(true); // marks the definition
            break;
        }
        case utLine:
        case utLineString:
        case utShape:
        case utMultiline:
        case utCurve: {
            auto line = std::make_shared<CmPolylineEntity>();
            if (type == utCurve)
                line->Set_PolyType(1);
            E.P = line;
            E.R = line;
            break;
        }
        case utComplexChain:
        case utComplexShape: {
            auto chain = std::make_shared<CmPolyarcEntity>();
            // Set before any component arrives. FinishElement relies on it to tell a closed shape
            // from an open chain.
            if (type == utComplexShape)
                chain->Set_Closed(true);
            E.R = chain;
            break;
        }
        case utEllipse: E.R = std::make_shared<CmCircleEntity>(); break;
        case utArc: E.R = std::make_shared<CmArcEntity>(); break;
        case utText: E.R = std::make_shared<CmTextEntity>(); break;
        default: break; // text nodes, point strings, tags and the rest give no entity
        }
    }

    // A dump that breaks off ends the element here, and what was read up to then is still
    // finished.
    while (!F.Eof()) {
        const QString key = F.ReadLine();
        if (key == QLatin1String("EndElement")) {
            F.SkipLine(); // its level
            break;
        }
        ReadRecord(F, key, E);
    }

    // The element is dropped only now, with its lines consumed, so the next one starts at the
    // right place. Its components go with it. An unreadable component counts by itself and does
    // not spoil its parent.
    if (!E.Unreadable.isEmpty()) {
        ++FSkipped;
        DebugLog(QStringLiteral("Element dump \"%1\", line %2: element skipped (%3)")
                     .arg(F.FileName())
                     .arg(E.UnreadableLine)
                     .arg(E.Unreadable));
        return;
    }
    Entity = FinishElement(E);
}

bool TCadModelUstnDumpReader::ReadPoint(TDumpLineReader &F, double &X, double &Y, double &Z)
{
    X = Y = Z = 0.0;
    if (!DumpTextToFloat(F.ReadLine(), X)) {
        X = 0.0;
        return false;
    }
    // Both lines are read before either result is judged, so a bad Y does not leave Z behind to be
    // taken for a key.
    const bool yRead = DumpTextToFloat(F.ReadLine(), Y);
    const bool zRead = DumpTextToFloat(F.ReadLine(), Z);
    if (!yRead)
        Y = 0.0;
    if (!zRead)
        Z = 0.0;
    return yRead && zRead;
}

void TCadModelUstnDumpReader::SkipPoint(TDumpLineReader &F)
{
    F.SkipLine();
    F.SkipLine();
    F.SkipLine();
}

void TCadModelUstnDumpReader::NoteLevel(const QString &aName)
{
    // The set answers the lookup, the list keeps the order of first appearance. A level already
    // noted returns here and asks for no layer again.
    if (FLayerNameSet.contains(aName))
        return;
    FLayerNameSet.insert(aName);
    FLayerNames << aName;
    if (FDocument)
        if (auto layers = FDocument->Get_Layers())
            layers->GetOrCreate(aName);
}

// Applies one key with its values to the element. The value lines are read before testing whether
// the record concerns this entity, because an unread value would be taken for the next key.
void TCadModelUstnDumpReader::ReadRecord(TDumpLineReader &F, const QString &Key, TElementState &E)
{
    // A reference, not a copy: once E.R is replaced, R names the new entity, while kind keeps the
    // old type until the next record.
    const std::shared_ptr<ICadModelEntity> &R = E.R;
    const int kind = TypeOf(R);
    // A number the record's effect needs; an unreadable one makes the element unreadable.
    auto number = [&](const QString &aLine, double &aValue) {
        if (DumpTextToFloat(aLine, aValue))
            return true;
        Unreadable(F, E, QStringLiteral("\"%1\" is no number").arg(Key));
        return false;
    };
    // The point is needed only when the record applies to the entity; otherwise an unreadable one
    // has no effect on the element.
    auto point = [&](TCadPoint3D &aPoint, bool aNeeded) {
        double x, y, z;
        const bool read = ReadPoint(F, x, y, z);
        if (!read && aNeeded)
            Unreadable(F, E, QStringLiteral("\"%1\" is no point").arg(Key));
        aPoint = TCadPoint3D{x, y, z};
        return read;
    };

    if (Key == QLatin1String("StartElement")) {
        if (FDepth >= MaxNesting) {
            Unreadable(F, E, QStringLiteral("a component nested too deep"));
            F.SkipLine();
            return;
        }
        std::shared_ptr<ICadModelEntity> K;
        // Raised just around the recursion: a top-level element is read at depth 0, its components
        // at 1, theirs at 2.
        ++FDepth;
        ReadElement(F, K);
        --FDepth;
        // K is empty for a component that was skipped or gives no entity; the parent goes on
        // without it.
        if (K && R)
            AddComponent(E, K);
    } else if (Key == QLatin1String("FilePos")) {
        // The element's position in the design file serves as its handle.
        const QString value = F.ReadLine().trimmed();
        if (R)
            R->Set_Handle(value);
    } else if (Key == QLatin1String("XData")) {
        const QString value = F.ReadLine().trimmed();
        if (R)
            R->Set_XDataString(value);
    } else if (Key == QLatin1String("LevelName")) {
        const QString value = F.ReadLine();
        // An empty name leaves the layer unset, which lets AddComponent give a cell the level of a
        // component.
        if (R && !value.isEmpty()) {
            NoteLevel(value);
            R->Set_LayerName(value);
        }
    } else if (Key == QLatin1String("Color")) {
        const QString value = F.ReadLine();
        int n = 0;
        if (!R) {
        } else if (!DumpTextToInt(value, n)) {
            // An unreadable colour rejects the element, whereas an unreadable weight below just
            // counts as 0.
            Unreadable(F, E, QStringLiteral("\"Color\" is no whole number"));
        } else {
            R->Set_Color(qint16(ConvertColorIndexToAcad ? UstnColorToAci(n) : n));
        }
    } else if (Key == QLatin1String("Wt")) {
        int n = 0;
        if (!DumpTextToInt(F.ReadLine(), n))
            n = 0;
        if (R)
            R->Set_Lineweight(UstnWeightToLineWeight(n));
    } else if (Key == QLatin1String("Style")) {
        const QString value = F.ReadLine();
        if (value.isEmpty()) {
        } else if (value.at(0) == QChar(0x18)) {
            F.SkipLine(); // the style's parameters follow on one more line
        } else if (R) {
            R->Set_Linetype(value);
        }
    } else if (Key == QLatin1String("StyleScale")) {
        const QString value = F.ReadLine();
        double scale = 0.0;
        // A scale of zero or less is ignored and the entity keeps the one it has.
        if (R && number(value, scale) && scale > 0)
            R->Set_LinetypeScale(scale);
    } else if (Key == QLatin1String("ChWidth")) {
        const QString width = F.ReadLine();
        F.SkipLine(); // "ChHeight"
        const QString height = F.ReadLine();
        double w = 0.0, h = 0.0;
        if (kind == cmeText && number(width, w) && number(height, h)) {
            auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(R);
            // Height and factor are set only when both numbers could be read. Width 2 and height 4
            // give the height 4 and the factor 0.5.
            text->Set_Height(h);
            // A text of no height keeps its width factor: w / 0 is none.
            if (h != 0.0)
                text->Set_ScaleFactor(w / h);
        }
    } else if (Key == QLatin1String("Justification")) {
        int n = 0;
        if (!DumpTextToInt(F.ReadLine(), n))
            n = 0;
        if (kind == cmeText)
            std::dynamic_pointer_cast<ICadModelTextEntity>(R)->Set_Alignment(UstnToTextJustification(n));
    } else if (Key == QLatin1String("String")) {
        // The library's dump writes a line break or a character the code page lacks as "\U+XXXX".
        const QString value = TDxfTextDecoder::UnescapeUnicode(F.ReadLine());
        if (kind == cmeText)
            std::dynamic_pointer_cast<ICadModelTextEntity>(R)->Set_TextString(value);
    } else if (Key == QLatin1String("CellName")) {
        const QString value = F.ReadLine();
        // Applies only while the cell is still a symbol.
        if (E.S && R == E.S) {
            if (!value.isEmpty()) {
                E.S->Set_Name(value);
            } else {
                // A nameless cell is a group of its components: the complex entity stands for
                // it and keeps what the header gave the cell (handle, level, colour, line
                // style and weight, extended data).
                auto group = std::dynamic_pointer_cast<ICadModelEntity>(E.C);
                // Must come before E.R changes, since the symbol is the source. From the next
                // record on, the entity is handled as a complex one.
                TakeIdentity(*group, E.S);
                E.R = group;
                // Without a symbol no block is built. E.C stays, so components that follow still
                // join the group.
                E.S.reset();
            }
        }
    } else if (Key == QLatin1String("RotationMatrix")) {
        // Nine values, one a line: the first and the ninth are kept, the seven between are
        // skipped.
        const QString first = F.ReadLine();
        for (int i = 0; i < 7; ++i)
            F.SkipLine();
        const QString ninth = F.ReadLine();
        E.M1 = IsMinusOne(first);
        E.M9 = IsMinusOne(ninth);
    } else if (Key == QLatin1String("Rotation")) {
        const QString value = F.ReadLine();
        double a = 0.0;
        if ((kind == cmeSymbol || kind == cmeText || kind == cmeArc || kind == cmeEllipse) && number(value, a)) {
            if (kind == cmeSymbol || kind == cmeText) {
                // The dump counts the angle the other way round: 0.5 becomes a rotation of -0.5.
                std::dynamic_pointer_cast<ICadModelRotatedEntity>(R)->Set_Rotation(-a);
            } else if (kind == cmeArc) {
                auto arc = std::dynamic_pointer_cast<ICadModelArcEntity>(R);
                // Adjusts the angles read so far, so StartAngle and SweepAngle have to come
                // earlier; later ones would overwrite the result. With start 1, sweep 0.5 and
                // angle 0.25 a plain arc starts at 0.75. Mirrored by M9 alone it starts at -0.75
                // and sweeps -0.5. With M1 as well the start is -1 - pi, and the angle plays no
                // part.
                const double start = arc->Get_StartAngle();
                if (E.M9) {
                    arc->Set_SweepAngle(-arc->Get_SweepAngle());
                    arc->Set_StartAngle(E.M1 ? -start - std::numbers::pi : a - start);
                } else {
                    arc->Set_StartAngle(start - a);
                }
            } else {
                // The angle turns the secondary axis to the model's rotation; the primary lies a
                // quarter turn on. The element is a whole ellipse: it starts at parameter 0.
                auto ellipse = std::dynamic_pointer_cast<ICadModelEllipseEntity>(R);
                // With the angle 0 this gives the same rotation that the SecondaryAxis record has
                // already set.
                ellipse->Set_Rotation(E.PrimaryMajor ? a + std::numbers::pi / 2.0 : a);
            }
        }
    } else if (Key == QLatin1String("Origin")) {
        // For other kinds the point is read and dropped. An ellipse is not among them, because it
        // takes its centre from the circle it replaces.
        const bool placed = kind == cmeSymbol || kind == cmeText || kind == cmeCircle || kind == cmeArc;
        TCadPoint3D p;
        if (point(p, placed) && placed)
            std::dynamic_pointer_cast<ICadModelInsertionPointEntity>(R)->Set_InsertionPoint(p);
    } else if (Key == QLatin1String("StartPoint") || Key == QLatin1String("EndPoint")) {
        // Only a plain line is built from its two ends; other polylines get their points from
        // Vertex records.
        const bool used = E.T == utLine && E.P && R;
        TCadPoint3D p;
        if (point(p, used) && used)
            E.P->AppendVertex(p);
    } else if (Key == QLatin1String("Vertex")) {
        // Leaving the line out keeps it from collecting further vertices besides its two ends.
        const bool used = kind == cmePolyline && E.T != utLine;
        TCadPoint3D p;
        if (point(p, used) && used)
            std::dynamic_pointer_cast<ICadModelVertexListEntity>(R)->AppendVertex(p);
    } else if (Key == QLatin1String("PrimaryAxis")) {
        const QString value = F.ReadLine();
        double v = 0.0;
        if ((kind == cmeCircle || kind == cmeArc || kind == cmeSymbol) && number(value, v)) {
            if (kind == cmeSymbol) {
                auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(R);
                // The primary axis sets all three scales, and a secondary axis after it replaces
                // only Y: 2 and then 3 give X 2, Y 3, Z 2. In the reverse order the Y scale would
                // be lost.
                symbol->Set_XScale(v);
                symbol->Set_YScale(v);
                symbol->Set_ZScale(v);
            } else {
                std::dynamic_pointer_cast<ICadModelCircleEntity>(R)->Set_Radius(v);
            }
        }
    } else if (Key == QLatin1String("SecondaryAxis")) {
        const QString value = F.ReadLine();
        double v = 0.0;
        if ((kind == cmeSymbol || kind == cmeCircle) && number(value, v)) {
            if (kind == cmeSymbol) {
                std::dynamic_pointer_cast<ICadModelSymbolEntity>(R)->Set_YScale(v);
            } else {
                auto circle = std::dynamic_pointer_cast<ICadModelCircleEntity>(R);
                // The radius set by PrimaryAxis, which must therefore have been read before.
                const double primary = circle->Get_Radius();
                // Equal axes leave a circle. Axes 5 and 3 give major 5, minor 3 and a rotation of
                // pi/2; axes 3 and 5 give the same radii with rotation 0.
                if (primary != v) {
                    auto ellipse = std::make_shared<CmEllipseEntity>();
                    // The centre is taken over at this moment, so the Origin record must come
                    // before the secondary axis.
                    ellipse->Set_InsertionPoint(circle->Get_InsertionPoint());
                    TakeIdentity(*ellipse, R);
                    // The major radius is the longer one, whichever axis holds it: a major
                    // shorter than the minor makes no valid ellipse elsewhere (DXF).
                    E.PrimaryMajor = primary > v;
                    ellipse->Set_MajorRadius(std::max(primary, v));
                    ellipse->Set_MinorRadius(std::min(primary, v));
                    ellipse->Set_Rotation(E.PrimaryMajor ? std::numbers::pi / 2.0 : 0.0);
                    E.R = ellipse;
                }
            }
        }
    } else if (Key == QLatin1String("StartAngle") || Key == QLatin1String("SweepAngle")) {
        const QString value = F.ReadLine();
        double v = 0.0;
        const bool start = Key == QLatin1String("StartAngle");
        // A circle takes no angles. An ellipse gets them only when they follow the SecondaryAxis
        // record that made it one.
        if ((kind == cmeArc || kind == cmeEllipse) && number(value, v)) {
            if (kind == cmeArc) {
                auto arc = std::dynamic_pointer_cast<ICadModelArcEntity>(R);
                start ? arc->Set_StartAngle(v) : arc->Set_SweepAngle(v);
            } else {
                auto ellipse = std::dynamic_pointer_cast<ICadModelEllipseEntity>(R);
                start ? ellipse->Set_StartAngle(v) : ellipse->Set_SweepAngle(v);
            }
        }
    } else if (Key == QLatin1String("RangeLow") || Key == QLatin1String("RangeHigh") ||
               Key == QLatin1String("Centroid") || Key == QLatin1String("TopOrigin") ||
               Key == QLatin1String("BottomOrigin") || Key.startsWith(QLatin1String("CellBox"))) {
        // These keys carry three value lines. The branch below skips one and would leave the other
        // two to be taken for keys.
        SkipPoint(F);
    } else {
        // "Size", "Class", "Cplx", "Font", "PtCount", "Area" ... and any key not known: one line.
        F.SkipLine();
    }
}

// Called for each finished component of an element that has an entity. Cells collect it, chains
// and shapes append its geometry; for other kinds it has no effect.
void TCadModelUstnDumpReader::AddComponent(TElementState &E, const std::shared_ptr<ICadModelEntity> &K)
{
    if (E.C)
        E.C->Get_Members()->AddObj(K, true);
    const std::shared_ptr<ICadModelEntity> &R = E.R;
    const int kind = TypeOf(R);
    // The first component with a level name settles the cell's level, colour, line style and
    // weight. As long as the layer stays empty, the next component gets its turn.
    if (kind == cmeSymbol && R->Get_LayerName().isEmpty()) {
        R->Set_LayerName(K->Get_LayerName());
        R->Set_Color(K->Get_Color());
        R->Set_Linetype(K->Get_Linetype());
        R->Set_Lineweight(K->Get_Lineweight());
        return;
    }
    if (kind != cmePolyarc)
        return;
    // A complex chain or shape: its components' geometry, end to end.
    auto Q = std::dynamic_pointer_cast<ICadModelPolyarcEntity>(R);
    const int partKind = TypeOf(K);
    if (partKind == cmePolyline || partKind == cmePolyarc) {
        auto part = std::dynamic_pointer_cast<ICadModelVertexListEntity>(K);
        auto partArcs = std::dynamic_pointer_cast<ICadModelPolyarcEntity>(K);
        const int count = part->Get_VertexCount();
        // A part after the first begins where the chain ends, so its first vertex is left out: a
        // chain A, B and a part B, C give A, B, C. The parts must come in drawing order, as the
        // ends are not compared.
        const int first = Q->Get_VertexCount() > 0 ? 1 : 0;
        // The bulge of the vertex left out belongs to the segment that starts there, so it moves
        // to the chain's last vertex.
        if (first == 1 && partArcs && count > 0)
            Q->SetBulge(Q->Get_VertexCount() - 1, partArcs->GetBulge(0));
        for (int i = first; i < count; ++i) {
            const TCadPoint3D p = part->Get_Vertex(i);
            Q->AddVertexB(p.X, p.Y, p.Z, partArcs ? partArcs->GetBulge(i) : 0.0);
        }
    } else if (partKind == cmeArc) {
        auto arc = std::dynamic_pointer_cast<ICadModelArcEntity>(K);
        const TCadPoint3D c = arc->Get_InsertionPoint();
        const double r = arc->Get_Radius();
        const double a = arc->Get_StartAngle();
        const double s = arc->Get_SweepAngle();
        // A bulge is the tangent of a quarter of the sweep: a quarter circle gives tan(pi/8),
        // about 0.414, a half circle 1. A negative sweep gives a negative bulge.
        const double b = std::tan(s / 4.0);
        // Only the first part adds its start point. Later the chain's last vertex stands for it
        // and just receives the bulge of this arc.
        if (Q->Get_VertexCount() == 0)
            Q->AddVertexB(c.X + r * std::cos(a), c.Y + r * std::sin(a), c.Z, b);
        else
            Q->SetBulge(Q->Get_VertexCount() - 1, b);
        // The end point gets bulge 0 for now; if the next part is curved, it puts its own bulge
        // there.
        Q->AddVertexB(c.X + r * std::cos(a + s), c.Y + r * std::sin(a + s), c.Z, 0.0);
    }
}

// Turns the components of a cell into the block of its name. The caller has made sure that
// document, symbol and component list exist.
void TCadModelUstnDumpReader::BuildBlock(TElementState &E)
{
    auto blocks = FDocument->Get_Blocks();
    if (!blocks)
        return;
    auto block = std::dynamic_pointer_cast<ICadModelBlock>(blocks->GetOrCreate(E.S->Get_Name()));
    if (!block)
        return;
    // The first instance's components, placed back where the block's own axes put them.
    auto members = E.C->Get_Members();
    const TCadPoint3D origin{0.0, 0.0, 0.0};
    const TCadPoint3D insertion = E.S->Get_InsertionPoint();
    // Undoes the placing in reverse: move, rotate, then scale, the last two about the origin. With
    // insertion (10, 0), no rotation and scale 2, a point at (14, 0) goes to (4, 0) and then to
    // (2, 0). Another order would turn or scale the insertion offset too. The members are changed
    // in place; the caller returns the symbol, not the list.
    members->Move(TCadPoint3D{-insertion.X, -insertion.Y, -insertion.Z});
    members->Rotate(origin, -E.S->Get_Rotation());
    const double scale = E.S->Get_XScale();
    // A cell without a scale keeps its size, as the division has no result for 0.
    if (scale != 0.0)
        members->Scale(origin, 1.0 / scale);
    SetEntitiesColor(members, 0);
    for (int i = 0; i < members->Get_Count(); ++i)
        block->AddObj(members->ItemObj(i), true);
}

// Makes the final entity once all records are in, because vertex counts, names and sweeps are
// complete only then. An empty result means the element adds nothing to its parent or the model.
std::shared_ptr<ICadModelEntity> TCadModelUstnDumpReader::FinishElement(TElementState &E)
{
    std::shared_ptr<ICadModelEntity> R = E.R;
    if (!R)
        return nullptr;

    // A shape repeats its first vertex at its end.
    if (E.T == utShape && E.P && E.P->Get_VertexCount() > 3) {
        // The closing vertex becomes the closed flag: a square given by 5 vertices keeps 4, a
        // triangle given by 4 keeps 3.
        E.P->DeleteVertex(E.P->Get_VertexCount() - 1);
        E.P->Set_Closed(true);
        const int count = E.P->Get_VertexCount();
        // Catches a closing point written twice: 6 vertices became 5 above and become 4 here. At
        // least three remain.
        const TCadPoint3D last = E.P->Get_Vertex(count - 1), first = E.P->Get_Vertex(0);
        if (count > 3 && last.X == first.X && last.Y == first.Y && last.Z == first.Z)
            E.P->DeleteVertex(count - 1);
    }

    int kind = TypeOf(R);
    if (kind == cmePolyline) {
        auto line = std::dynamic_pointer_cast<ICadModelVertexListEntity>(R);
        const int count = line->Get_VertexCount();
        // A single vertex makes no line, so the element is dropped.
        if (count < 2)
            return nullptr;
        if (count == 2) {
            const TCadPoint3D a = line->Get_Vertex(0), b = line->Get_Vertex(1);
            if (std::fabs(a.X - b.X) < SamePointTolerance && std::fabs(a.Y - b.Y) < SamePointTolerance &&
                std::fabs(a.Z - b.Z) < SamePointTolerance) {
                // A line of no length: a point, or at the origin only what it carries.
                std::shared_ptr<CmEntity> single;
                if (a.X == 0.0 && a.Y == 0.0 && a.Z == 0.0) {
                    single = std::make_shared<CmEntity>();
                } else {
                    auto point = std::make_shared<CmInsertionPointEntity>();
                    point->Set_InsertionPoint(a);
                    single = point;
                }
                // Handle, properties and extended data pass to the replacement, so data attached
                // to a line of no length is kept.
                TakeIdentity(*single, R);
                R = single;
            }
        }
    } else if (kind == cmePolyarc) {
        auto chain = std::dynamic_pointer_cast<ICadModelVertexListEntity>(R);
        const int count = chain->Get_VertexCount();
        // Three vertices with equal ends are two segments that close. Two half circles give A, B,
        // A with bulges of 1, which becomes a closed A, B: a full circle.
        if (count == 3 && !chain->Get_Closed() && SameCadPoint3D(chain->Get_Vertex(0), chain->Get_Vertex(2))) {
            chain->DeleteVertex(2);
            chain->Set_Closed(true);
        } else if (count > 2 && chain->Get_Closed()) {
            // A complex shape ends on its starting point, and the closed flag already draws the
            // way back to the first vertex.
            chain->DeleteVertex(count - 1);
        }
    } else if (kind == cmeComplex) {
        auto members = E.C->Get_Members();
        if (members->Get_Count() == 0)
            return nullptr;
        // Taken before the conversion: a joined line gets its drawing properties from the first
        // member, but handle and extended data from the group.
        const std::shared_ptr<ICadModelEntity> first = members->Item(0);
        std::shared_ptr<ICadModelEntity> joined;
        ConvertComplexToPolyline(R, false, joined, SamePointTolerance);
        // When the conversion yields nothing, the group itself stays the result.
        if (joined) {
            joined->CopyPropertiesFromEntity(first);
            joined->Set_Handle(R->Get_Handle());
            joined->Set_XDataString(R->Get_XDataString());
            R = joined;
        }
    } else if (kind == cmeSymbol && FDocument) {
        // A symbol here still has E.S, because a nameless cell has become a complex entity by now.
        const QString name = E.S->Get_Name();
        if (E.C && !name.isEmpty() && name != LinestyleDefinitionCell) {
            auto blocks = FDocument->Get_Blocks();
            // Only the first cell or definition of a name builds the block; later ones leave the
            // existing block as it is.
            if (blocks && !blocks->GetByName(name))
                BuildBlock(E);
        }
        // The mark set in ReadElement: a shared cell definition has done its work with the block
        // and is not placed in the model.
        if (R->Get_Selected())
            return nullptr;
    }

    // Asked again, because the branches above may have exchanged R.
    kind = TypeOf(R);
    if (kind == cmeArc) {
        auto arc = std::dynamic_pointer_cast<ICadModelArcEntity>(R);
        // The limit lies just below 2 pi, so a sweep of exactly one turn passes the test despite
        // its rounding.
        if (arc->Get_SweepAngle() > FullSweep) {
            auto circle = std::make_shared<CmCircleEntity>();
            circle->Set_InsertionPoint(arc->Get_InsertionPoint());
            circle->Set_Radius(arc->Get_Radius());
            TakeIdentity(*circle, R);
            R = circle;
        }
    }
    return R;
}

void ReadUstnDumpFile(const QString &FileName, const std::shared_ptr<ICadModelDocument> &Document,
                      std::shared_ptr<ICadModelEntities> &Entities, int *aSkipped)
{
    // Both results are cleared first, so a missing file leaves no entities and a count of 0.
    Entities.reset();
    if (aSkipped)
        *aSkipped = 0;
    if (!QFileInfo(FileName).isFile())
        return;
    std::unique_ptr<TCadModelUstnDumpReader> reader;
    // With a document its layers and blocks are filled as well; without one the entities go into a
    // list of their own.
    if (Document)
        reader = std::make_unique<TCadModelUstnDumpReader>(Document);
    else
        reader = std::make_unique<TCadModelUstnDumpReader>(
            std::static_pointer_cast<ICadModelEntities>(std::make_shared<CmEntities>()));
    reader->ReadDumpFile(FileName);
    if (aSkipped)
        *aSkipped = reader->SkippedElements();
    // Entities stays null when there is nothing to hand over, so callers must test it before use.
    const auto modelSpace = reader->ModelSpace();
    if (modelSpace && modelSpace->Get_Count() > 0)
        Entities = modelSpace;
}

// Gives the layers of the document the colours of the levels with the same names. Without a
// document or layers it does nothing.
void TakeUstnLevelColors(const std::shared_ptr<ICadModelDocument> &Document)
{
    const std::shared_ptr<ICadModelLayers> layers = Document ? Document->Get_Layers() : nullptr;
    if (!layers || layers->Get_Count() == 0)
        return;
    // The levels are read into a list of their own, so a reading that fails half-way leaves the
    // document's colours untouched.
    const auto levels = std::make_shared<CmLayers>();
    try {
        ReadUstnLevels(*levels, CadColorsAreUstn);
    } catch (const std::exception &e) {
        DebugLog(QStringLiteral("Level colours not read: ") + QString::fromLocal8Bit(e.what()));
        return;
    }
    for (int i = 0; i < levels->Get_Count(); ++i) {
        const auto level = std::dynamic_pointer_cast<ICadModelLayer>(levels->Item(i));
        // A level the document does not have is passed over; no layer is created for it.
        const auto layer = level ? std::dynamic_pointer_cast<ICadModelLayer>(layers->GetByName(level->Get_Name())) : nullptr;
        if (layer)
            layer->Set_Color(level->Get_Color());
    }
}
