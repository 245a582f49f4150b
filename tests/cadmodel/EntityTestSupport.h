// A small document for the entity tests: model space, layer, linetype, block and selection-set
// tables built on the model's own collections, with what the entities read of them.
#pragma once

#include "CadModelImpl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace entitytest {

inline constexpr double Pi = std::numbers::pi;

inline TCadPoint3D P(double x, double y, double z = 0.0)
{
    return TCadPoint3D{x, y, z};
}

/// A point list for polygons and fences.
inline std::shared_ptr<IPointList> Points(const std::vector<TCadPoint3D> &aPoints)
{
    auto list = std::make_shared<TInterfacedPointList>();
    list->AddPointList(aPoints);
    return list;
}

// Compares X and Y, each within tol on its own axis. Z is not looked at, so a test that cares
// about height must check it separately.
inline void ExpectPoint(const TCadPoint3D &actual, double x, double y, double tol = 1e-9,
                        const char *what = "")
{
    EXPECT_NEAR(actual.X, x, tol) << what;
    EXPECT_NEAR(actual.Y, y, tol) << what;
}

/// The handles of a list's items, in the list's order.
inline QStringList Handles(ICadModelCollection &aList)
{
    QStringList result;
    for (int i = 0; i < aList.Get_Count(); ++i)
        result << aList.ItemObj(i)->Get_Handle();
    return result;
}

// A layer whose one changeable property is On. The other setters drop their argument: after
// Set_Color(3) the colour is still 7. Code that resolves properties from the layer can thus be
// tested against known values.
class TestLayer : public CmNamedDescribedObject, public virtual ICadModelLayer
{
public:
    bool On = true;
    qint16 Get_Color() override { return 7; }
    void Set_Color(qint16) override {}
    bool Get_Freeze() override { return false; }
    void Set_Freeze(bool) override {}
    bool Get_LayerOn() override { return On; }
    void Set_LayerOn(bool value) override { On = value; }
    QString Get_Linetype() override { return QStringLiteral("CONTINUOUS"); }
    void Set_Linetype(const QString &) override {}
    int Get_Lineweight() override { return -3; }
    void Set_Lineweight(int) override {}
    int Get_DisplayColor() override { return 0; }
    void Set_DisplayColor(int) override {}
    // The layer names a linetype but gives no definition for it, so a test that needs a dash
    // pattern has to get it from a TestLinetype.
    PLDf GetLinetypeDefinition() override { return nullptr; }
};

// CreateItem fixes the concrete type of the table's items, and Item hands them back as that type's
// interface. The two must be changed together: Item gives null for an object that is not a layer.
class TestLayers : public CmNamedObjectCollection, public virtual ICadModelLayers
{
public:
    std::shared_ptr<ICadModelNamedObject> CreateItem() override { return std::make_shared<TestLayer>(); }
    std::shared_ptr<ICadModelLayer> Item(int Index) override
    {
        return std::dynamic_pointer_cast<ICadModelLayer>(ItemObj(Index));
    }
};

class TestLinetype : public CmNamedDescribedObject, public virtual ICadModelLinetype
{
public:
    // Tests fill this in directly. GetDefinition gives its address and no copy, so later changes
    // show through a pointer already handed out, and the pointer is valid just as long as the
    // linetype lives. The caller must not free it.
    TLDf Definition;
    PLDf GetDefinition() override { return &Definition; }
};

class TestLinetypes : public CmNamedObjectCollection, public virtual ICadModelLinetypes
{
public:
    std::shared_ptr<ICadModelNamedObject> CreateItem() override { return std::make_shared<TestLinetype>(); }
    std::shared_ptr<ICadModelLinetype> Item(int Index) override
    {
        return std::dynamic_pointer_cast<ICadModelLinetype>(ItemObj(Index));
    }
    // Loading adds nothing, so a test has to put the linetypes it needs into the table itself.
    void Load(const QString &, const QString &) override {}
};

class TestBlocks : public CmNamedObjectCollection, public virtual ICadModelBlocks
{
public:
    std::shared_ptr<ICadModelNamedObject> CreateItem() override { return std::make_shared<CmBlock>(); }
    std::shared_ptr<ICadModelBlock> Item(int Index) override
    {
        return std::dynamic_pointer_cast<ICadModelBlock>(ItemObj(Index));
    }
};

// The items are the model's own selection sets. There is no typed Item here; AddSelectionSet of
// the document does the cast when it adds one.
class TestSelectionSets : public CmNamedObjectCollection, public virtual ICadModelSelectionSets
{
public:
    std::shared_ptr<ICadModelNamedObject> CreateItem() override { return std::make_shared<CmSelectionSet>(); }
};

/// A document of a model space and a selection-set table, with an xdata handler; the other
/// tables are absent and the active properties fixed.
class StubDocument : public virtual ICadModelDocument
{
public:
    /// Makes a document of type TDoc with its model space and selection sets owned by it.
    template<typename TDoc = StubDocument>
    static std::shared_ptr<TDoc> CreateAs()
    {
        // The collections need a shared pointer to their owner, which does not exist while the
        // constructor runs, so the document is made first and filled afterwards. A document made
        // by make_shared alone has a null ModelSpace, and HandleToObject would dereference it.
        auto doc = std::make_shared<TDoc>();
        doc->ModelSpace = std::make_shared<CmEntities>();
        doc->ModelSpace->Set_Owner(doc);
        doc->SelectionSets = std::make_shared<TestSelectionSets>();
        doc->SelectionSets->Set_Owner(doc);
        return doc;
    }
    /// A selection set of this document's table.
    std::shared_ptr<ICadModelSelectionSet> AddSelectionSet(const QString &aName)
    {
        return std::dynamic_pointer_cast<ICadModelSelectionSet>(SelectionSets->Add(aName));
    }

    // Held and public as concrete types, so tests can call members that the interfaces lack.
    // Get_ModelSpace and Get_SelectionSets give the same objects as interfaces.
    std::shared_ptr<CmEntities> ModelSpace;
    std::shared_ptr<TestSelectionSets> SelectionSets;
    // The document stores this handler and returns it but does not call it; raising the event is
    // left to the code that reads it through Get_OnModifyObjectXData.
    TCadModelObjEvent OnModify;

    std::shared_ptr<ICadModelApplication> Get_Application() override { return nullptr; }
    std::shared_ptr<ICadModelEntities> Get_ModelSpace() override { return ModelSpace; }
    std::shared_ptr<ICadModelBlocks> Get_Blocks() override { return nullptr; }
    std::shared_ptr<ICadModelLayers> Get_Layers() override { return nullptr; }
    std::shared_ptr<ICadModelLinetypes> Get_Linetypes() override { return nullptr; }
    std::shared_ptr<ICadModelTextStyles> Get_TextStyles() override { return nullptr; }
    std::shared_ptr<ICadModelSelectionSets> Get_SelectionSets() override { return SelectionSets; }
    std::shared_ptr<ICadModelBaseObject> HandleToObject(const QString &Handle) override
    {
        // Just the model space is asked. The document does not turn to its layer, linetype, block
        // or selection-set tables for a handle.
        return ModelSpace->HandleToObject(Handle);
    }
    // The active properties cannot be changed: the setters from here on ignore their argument and
    // the getters go on giving null, 0 or, for the font height, 2.5. Code under test has to cope
    // with a document without an active layer or linetype.
    std::shared_ptr<ICadModelLayer> Get_ActiveLayer() override { return nullptr; }
    void Set_ActiveLayer(const std::shared_ptr<ICadModelLayer> &) override {}
    std::shared_ptr<ICadModelLinetype> Get_ActiveLinetype() override { return nullptr; }
    void Set_ActiveLinetype(const std::shared_ptr<ICadModelLinetype> &) override {}
    std::shared_ptr<ICadModelTextStyle> Get_ActiveTextStyle() override { return nullptr; }
    void Set_ActiveTextStyle(const std::shared_ptr<ICadModelTextStyle> &) override {}
    std::shared_ptr<ICadModelViewport> Get_ActiveViewport() override { return nullptr; }
    void Set_ActiveViewport(const std::shared_ptr<ICadModelViewport> &) override {}
    QString Get_FullName() override { return QString(); }
    QString Get_Name() override { return QString(); }
    QString Get_Path() override { return QString(); }
    std::shared_ptr<ICadModelSelectionSet> Get_ActiveSelectionSet() override { return nullptr; }
    std::shared_ptr<ICadModelBaseObject> Import(const QString &, const TCadPoint3D &, double) override { return nullptr; }
    // Gives an invalid QVariant for each name, also for one just passed to SetVariable.
    QVariant GetVariable(const QString &) override { return QVariant(); }
    void SetVariable(const QString &, const QVariant &) override {}
    int Get_ActiveColor() override { return 0; }
    void Set_ActiveColor(int) override {}
    int Get_ActiveDisplayColor() override { return 0; }
    void Set_ActiveDisplayColor(int) override {}
    int Get_ActiveLineweight() override { return 0; }
    void Set_ActiveLineweight(int) override {}
    double Get_ActiveFontHeight() override { return 2.5; }
    void Set_ActiveFontHeight(double) override {}
    void SetActiveLayer(const QString &) override {}
    void SetActiveLinetype(const QString &) override {}
    // Leaves the entity as it is, so entities in these tests keep the properties they were built
    // with or given by the test.
    void ApplyActivePropsToEntity(const std::shared_ptr<ICadModelEntity> &) override {}
    void ImportDocument(const std::shared_ptr<ICadModelDocument> &) override {}
    void ImportEntities(const std::shared_ptr<ICadModelEntities> &, bool, qint64) override {}
    TCadModelObjEvent Get_OnModifyObjectXData() override { return OnModify; }
    void Set_OnModifyObjectXData(const TCadModelObjEvent &value) override { OnModify = value; }
};

/// The stub document with layer, linetype and block tables.
class TestDocument : public StubDocument
{
public:
    static std::shared_ptr<TestDocument> Create()
    {
        // CreateAs already sets up the model space and the selection sets; this adds the other
        // three tables. Calling CreateAs<TestDocument>() directly would leave those null. No
        // layer, linetype or block is put into the tables, and text styles stay null as in the
        // base class.
        auto doc = CreateAs<TestDocument>();
        doc->Layers = std::make_shared<TestLayers>();
        doc->Layers->Set_Owner(doc);
        doc->Linetypes = std::make_shared<TestLinetypes>();
        doc->Linetypes->Set_Owner(doc);
        doc->Blocks = std::make_shared<TestBlocks>();
        doc->Blocks->Set_Owner(doc);
        return doc;
    }
    // Adds through the table, so the result is a CmBlock made by TestBlocks and not a loose
    // object.
    std::shared_ptr<ICadModelBlock> AddBlock(const QString &aName)
    {
        return std::dynamic_pointer_cast<ICadModelBlock>(Blocks->Add(aName));
    }

    std::shared_ptr<TestLayers> Layers;
    std::shared_ptr<TestLinetypes> Linetypes;
    std::shared_ptr<TestBlocks> Blocks;

    std::shared_ptr<ICadModelBlocks> Get_Blocks() override { return Blocks; }
    std::shared_ptr<ICadModelLayers> Get_Layers() override { return Layers; }
    std::shared_ptr<ICadModelLinetypes> Get_Linetypes() override { return Linetypes; }
};

// ----- builders -----

inline std::shared_ptr<CmPolylineEntity> Polyline(const std::vector<TCadPoint3D> &aPoints, bool aClosed)
{
    auto e = std::make_shared<CmPolylineEntity>();
    for (const TCadPoint3D &p : aPoints)
        e->AppendVertex(p);
    e->Set_Closed(aClosed);
    return e;
}

inline std::shared_ptr<CmCircleEntity> Circle(TCadPoint3D aCentre, double aRadius)
{
    auto e = std::make_shared<CmCircleEntity>();
    e->Set_InsertionPoint(aCentre);
    e->Set_Radius(aRadius);
    return e;
}

// The last argument is the sweep from the start angle, not the end angle: an arc from pi/2 to pi
// has aStart pi/2 and aSweep pi/2.
inline std::shared_ptr<CmArcEntity> Arc(TCadPoint3D aCentre, double aRadius, double aStart, double aSweep)
{
    auto e = std::make_shared<CmArcEntity>();
    e->Set_InsertionPoint(aCentre);
    e->Set_Radius(aRadius);
    e->Set_StartAngle(aStart);
    e->Set_SweepAngle(aSweep);
    return e;
}

// Left at their defaults, the last two arguments give a full ellipse, from 0 through 2 pi.
inline std::shared_ptr<CmEllipseEntity> Ellipse(TCadPoint3D aCentre, double aMajor, double aMinor,
                                                double aRotation, double aStart = 0.0,
                                                double aSweep = 2 * std::numbers::pi)
{
    auto e = std::make_shared<CmEllipseEntity>();
    e->Set_InsertionPoint(aCentre);
    e->Set_MajorRadius(aMajor);
    e->Set_MinorRadius(aMinor);
    e->Set_Rotation(aRotation);
    e->Set_StartAngle(aStart);
    e->Set_SweepAngle(aSweep);
    return e;
}

// Stores the block's name without checking that such a block exists, so a test that needs the
// block's contents must add it to the document as well.
inline std::shared_ptr<CmSymbolEntity> Symbol(const QString &aName, TCadPoint3D aAt)
{
    auto e = std::make_shared<CmSymbolEntity>();
    e->Set_Name(aName);
    e->Set_InsertionPoint(aAt);
    return e;
}

/// A complex entity owning the given members, in their order.
inline std::shared_ptr<CmComplexEntity> Complex(const std::vector<std::shared_ptr<ICadModelEntity>> &aMembers)
{
    auto e = std::make_shared<CmComplexEntity>();
    for (const auto &m : aMembers)
        e->Get_Members()->AddObj(m, true);
    return e;
}

// The bulge belongs to the segment from this vertex to the next and is the tangent of a quarter of
// its included angle: 0 is a straight line, 1 a half circle. A positive value turns
// counter-clockwise from this vertex to the next, a negative one clockwise.
struct TBulgedVertex
{
    double X, Y, Bulge;
};

// Takes the same vertices and closed flag as DenseOutline, so a test can build the entity and its
// independent outline from one list and compare them.
inline std::shared_ptr<CmPolyarcEntity> Polyarc(const std::vector<TBulgedVertex> &aVertices, bool aClosed)
{
    auto e = std::make_shared<CmPolyarcEntity>();
    for (const TBulgedVertex &v : aVertices)
        e->AddVertexB(v.X, v.Y, 0.0, v.Bulge);
    e->Set_Closed(aClosed);
    return e;
}

// The alignment is passed on unchanged as the model's own code, 12 when the caller gives none.
inline std::shared_ptr<CmTextEntity> Text(const QString &aText, TCadPoint3D aAt, double aHeight,
                                          int aAlignment = 12, double aRotation = 0.0)
{
    auto t = std::make_shared<CmTextEntity>();
    t->Set_TextString(aText);
    t->Set_InsertionPoint(aAt);
    t->Set_Height(aHeight);
    t->Set_Alignment(aAlignment);
    t->Set_Rotation(aRotation);
    return t;
}

inline std::shared_ptr<CmInsertionPointEntity> Point(TCadPoint3D aAt)
{
    auto e = std::make_shared<CmInsertionPointEntity>();
    e->Set_InsertionPoint(aAt);
    return e;
}

// ----- independent geometry -----

/// Dense outline of a polyline with bulges, worked out from the chord and the included angle
/// alone (centre at (c/2) / tan(theta/2) left of the chord's midpoint), segment by segment.
inline std::vector<TCadPoint3D> DenseOutline(const std::vector<TBulgedVertex> &aVertices, bool aClosed,
                                             int aStepsPerArc = 4000)
{
    std::vector<TCadPoint3D> out;
    const size_t n = aVertices.size();
    // A closed line has one more segment, from the last vertex back to the first. An open line
    // needs at least one vertex: n is unsigned, so n - 1 would wrap round for an empty list.
    const size_t segments = aClosed ? n : n - 1;
    for (size_t i = 0; i < segments; ++i) {
        const TBulgedVertex &a = aVertices[i];
        const TBulgedVertex &b = aVertices[(i + 1) % n];
        // A segment adds its start but not its end, which the next segment adds as its own start.
        // No vertex appears twice, and a closed outline does not repeat its first point.
        out.push_back(P(a.X, a.Y));
        if (a.Bulge == 0.0)
            continue;
        // The sign of the angle carries the direction, and the steps below follow it without a
        // separate case. A bulge of 1 gives 4 * pi/4 = pi, a bulge of -1 gives -pi.
        const double theta = 4.0 * std::atan(a.Bulge);
        const double cx0 = (b.X - a.X), cy0 = (b.Y - a.Y);
        const double c = std::hypot(cx0, cy0);
        // The unit vector along the chord. Both ends of an arc must differ, as a chord of length
        // zero would divide by zero here.
        const double ux = cx0 / c, uy = cy0 / c;
        // Example: from (0, 0) to (2, 0) with bulge tan(pi/8), theta is pi/2 and h is 1, so the
        // centre is (1, 1) and the arc runs below the chord from -3pi/4 to -pi/4. Beyond a half
        // circle the tangent turns negative and moves the centre to the other side of the chord.
        const double h = (c / 2.0) / std::tan(theta / 2.0);
        const double xc = (a.X + b.X) / 2.0 - h * uy, yc = (a.Y + b.Y) / 2.0 + h * ux;
        const double r = std::hypot(a.X - xc, a.Y - yc);
        const double a0 = std::atan2(a.Y - yc, a.X - xc);
        // Starts at 1 and stops before the last step because both ends of the arc are vertices,
        // which are added exactly as given and not recomputed through cos and sin.
        for (int k = 1; k < aStepsPerArc; ++k) {
            const double t = a0 + theta * k / aStepsPerArc;
            out.push_back(P(xc + r * std::cos(t), yc + r * std::sin(t)));
        }
    }
    // The loop added just the starts of segments, so the end of an open line is still missing.
    if (!aClosed)
        out.push_back(P(aVertices.back().X, aVertices.back().Y));
    return out;
}

/// Shoelace area, positive counter-clockwise.
inline double CcwArea(const std::vector<TCadPoint3D> &aRing)
{
    double sum = 0.0;
    for (size_t i = 0; i < aRing.size(); ++i) {
        // The modulo joins the last point to the first, so the ring need not repeat it. The unit
        // square taken counter-clockwise sums to 2 and gives 1; taken clockwise it gives -1. On a
        // DenseOutline the chords cut slightly inside the arcs: a half circle of radius 1 in 4000
        // steps loses about 1.6e-7, which a tolerance must allow for.
        const TCadPoint3D &p = aRing[i], &q = aRing[(i + 1) % aRing.size()];
        sum += p.X * q.Y - q.X * p.Y;
    }
    return sum / 2.0;
}

/// Distance from point (x, y) to the dense outline (as segments).
inline double DistanceToOutline(const std::vector<TCadPoint3D> &aLine, bool aClosed, double x, double y)
{
    // Larger than real distances, and returned unchanged when there is no segment, as for a single
    // point taken as open.
    double best = 1e300;
    const size_t n = aLine.size();
    // The flag must match the one the outline was made with. True for an open outline adds a
    // segment from its end to its start, false for a closed one leaves out the last segment.
    const size_t segments = aClosed ? n : n - 1;
    for (size_t i = 0; i < segments; ++i) {
        const TCadPoint3D &a = aLine[i], &b = aLine[(i + 1) % n];
        const double dx = b.X - a.X, dy = b.Y - a.Y;
        const double len2 = dx * dx + dy * dy;
        // The place of the point's foot along the segment, 0 at a and 1 at b; a segment of length
        // zero counts as the point a. From (0, 0) to (2, 0), the point (5, 4) gives 10/4 = 2.5,
        // which is clamped to 1, so the distance is taken to the end (2, 0) and is 5.
        double t = len2 > 0 ? ((x - a.X) * dx + (y - a.Y) * dy) / len2 : 0.0;
        t = std::clamp(t, 0.0, 1.0);
        best = std::min(best, std::hypot(a.X + t * dx - x, a.Y + t * dy - y));
    }
    return best;
}

} // namespace entitytest
