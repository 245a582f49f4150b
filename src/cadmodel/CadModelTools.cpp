// Entity tests, tables and properties, linetype patterns from drawn entities.
#include "CadModelTools.h"

#include "CadModelImplCast.h"
#include "CadModelImplDocument.h"
#include "KeyValueString.h"
#include "SysErrors.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {

// Classifies CAD entities, carries layer, linetype and colour settings between documents and
// entities, and turns drawn polylines and points into linetype pattern records. Whole-collection
// routines go through ForEachEntity, so a null collection or null entry is skipped, while the
// single-entity routines dereference their argument and need a non-null entity. The table routines
// recurse from an entity into its attributes, leader or members. Pattern building runs in a fixed
// order: select, move to the origin, emit elements, settle the length, then measure. The only
// state kept between calls is the installed input query; the constant below is the end-point
// tolerance in drawing units.
constexpr double cEndPointTolerance = 0.0001;

// The function-local static is constructed on first use, so a query can be installed from another
// unit's static initialisation. It starts empty, and callers must test it before calling it.
TCadModelInputQuery &InputQuery()
{
    static TCadModelInputQuery query;
    return query;
}

/// Calls aVisit with every entity of the collection in its enumeration order.
template<typename TVisit>
void ForEachEntity(const std::shared_ptr<ICadModelEntitiesCollection> &aEntities, TVisit &&aVisit)
{
    if (!aEntities)
        return;
    auto en = aEntities->GetEnumerator();
    // A missing enumerator is treated like an empty collection.
    while (en && en->MoveNext()) {
        auto e = en->GetCurrent();
        if (e)
            aVisit(e);
    }
}

// Grows the running box by both corners of another one. The caller keeps aHave across calls: while
// it is false the first corner seeds min and max, so their earlier contents do not matter.
// Starting from nothing, a box (1,1,0)-(3,2,0) followed by (0,1,0)-(2,5,0) gives (0,1,0)-(3,5,0).
void ExtendBox(bool &aHave, TCadPoint3D &aMin, TCadPoint3D &aMax, const TCadPoint3D &aBoxMin,
               const TCadPoint3D &aBoxMax)
{
    // Each corner is tested against both min and max, so the result is right even if a box arrives
    // with its corners swapped.
    for (const TCadPoint3D *p : {&aBoxMin, &aBoxMax}) {
        if (!aHave) {
            aMin = *p;
            aMax = *p;
            aHave = true;
            continue;
        }
        aMin.X = std::min(aMin.X, p->X);
        aMin.Y = std::min(aMin.Y, p->Y);
        aMin.Z = std::min(aMin.Z, p->Z);
        aMax.X = std::max(aMax.X, p->X);
        aMax.Y = std::max(aMax.Y, p->Y);
        aMax.Z = std::max(aMax.Z, p->Z);
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Kind and shape tests

bool IsEntityClosedEx(const std::shared_ptr<ICadModelEntity> &Entity, bool CheckEndPoints)
{
    const int kind = Entity->Get_EntityType();
    if (kind == cmeCircle)
        return true;
    if (kind != cmePolyline && kind != cmePolyarc)
        return false;
    auto poly = std::dynamic_pointer_cast<ICadModelVertexListEntity>(Entity);
    if (!poly)
        return false;
    // The closed flag wins before any geometry is looked at, so a flagged polyline passes whatever
    // its vertex count.
    if (poly->Get_Closed())
        return true;
    // With two vertices or fewer, coinciding ends do not enclose anything, so a line drawn back
    // onto its own start point stays open.
    if (!CheckEndPoints || poly->Get_VertexCount() <= 2)
        return false;
    return poly->Get_Coordinates()->IsClosed(cEndPointTolerance);
}

bool IsEntityClosed(const std::shared_ptr<ICadModelEntity> &Entity)
{
    return IsEntityClosedEx(Entity, true);
}

namespace {

/// A complex entity whose every member passes the test (a complex without members passes).
template <typename Test>
bool IsComplexOfMembers(const std::shared_ptr<ICadModelEntity> &Entity, Test aTest)
{
    if (Entity->Get_EntityType() != cmeComplex)
        return false;
    auto complex = std::dynamic_pointer_cast<ICadModelComplexEntity>(Entity);
    if (!complex)
        return false;
    auto members = complex->Get_Members();
    const int n = members ? members->Get_Count() : 0;
    for (int i = 0; i < n; ++i) {
        auto m = members->Item(i);
        if (!m || !aTest(m))
            return false;
    }
    return true;
}

} // namespace

// A complex nested inside the complex fails, because IsEntityClosedEx answers false for that kind;
// the test does not descend.
bool IsClosedComplex(const std::shared_ptr<ICadModelEntity> &Entity, bool CheckEndPoints)
{
    return IsComplexOfMembers(Entity, [CheckEndPoints](const std::shared_ptr<ICadModelEntity> &m) {
        return IsEntityClosedEx(m, CheckEndPoints);
    });
}

bool IsPolylineComplex(const std::shared_ptr<ICadModelEntity> &Entity)
{
    return IsComplexOfMembers(Entity, [](const std::shared_ptr<ICadModelEntity> &m) {
        return m->Get_EntityType() == cmePolyline;
    });
}

bool IsStraightPolyline(const std::shared_ptr<ICadModelEntity> &Entity)
{
    const int kind = Entity->Get_EntityType();
    if (kind == cmePolyline)
        return true;
    if (kind != cmePolyarc)
        return false;
    auto arc = std::dynamic_pointer_cast<ICadModelPolyarcEntity>(Entity);
    if (!arc)
        return false;
    const int n = arc->Get_VertexCount();
    // Any non-zero bulge, however small, makes the polyarc curved, as there is no tolerance here.
    // A polyarc without vertices counts as straight.
    for (int i = 0; i < n; ++i) {
        // A NaN bulge fails the comparison and so counts as not straight.
        if (!(arc->GetBulge(i) == 0.0))
            return false;
    }
    return true;
}

bool IsTriangleEntity(const std::shared_ptr<ICadModelEntity> &Entity)
{
    if (Entity->Get_EntityType() != cmePolyline)
        return false;
    auto poly = std::dynamic_pointer_cast<ICadModelPolylineEntity>(Entity);
    if (!poly || !poly->Get_Closed() || poly->Get_VertexCount() != 3)
        return false;
    // One vertex off the Z = 0 plane is enough. A closed flat triangle lying at Z = 0 is reported
    // as an ordinary shape, not as a triangle.
    for (int i = 0; i < 3; ++i) {
        if (poly->Get_Vertex(i).Z != 0.0)
            return true;
    }
    return false;
}

bool IsEntityVisible(const std::shared_ptr<ICadModelEntity> &Entity)
{
    if (!Entity->Get_Visible())
        return false;
    auto layer = Entity->GetLayer();
    // An entity whose layer cannot be found is treated as if its layer were on.
    return !layer || layer->Get_LayerOn();
}

void GetEntityTypeName(const std::shared_ptr<ICadModelEntity> &Entity, QString &TypeName)
{
    switch (Entity->Get_EntityType()) {
    case cmePolyline:
    case cmePolyarc: {
        ICadModelPolylineEntity *const poly = CmEntityAs<ICadModelPolylineEntity>(Entity.get());
        // The polyline type decides before the closed flag: type 2 gives "Spline" even when the
        // polyline is closed, type 4 gives "Shape" even when it is open. Type 0, also used when
        // the cast fails, falls through to the closed test.
        const qint8 code = poly ? static_cast<qint8>(poly->Get_PolyType()) : 0;
        if (code >= 1 && code <= 3)
            TypeName = QStringLiteral("Spline");
        else if (code == 4 || code == 5)
            TypeName = QStringLiteral("Shape");
        else if (poly && poly->Get_Closed())
            TypeName = QStringLiteral("Shape");
        else
            TypeName = QStringLiteral("Line");
        break;
    }
    case cmeArc: TypeName = QStringLiteral("Arc"); break;
    case cmeSymbol: TypeName = QStringLiteral("Symbol"); break;
    case cmeCircle: TypeName = QStringLiteral("Circle"); break;
    case cmePoint: TypeName = QStringLiteral("Point"); break;
    case cmeText: TypeName = QStringLiteral("Text"); break;
    case cmeComplex: TypeName = QStringLiteral("Complex"); break;
    default: TypeName = QStringLiteral("Unknown"); break;
    }
}

// Matches the whole string exactly, so a real linetype name, or a code with spaces around it, is
// left as it was.
void NormalizeLinetypeName(QString &LinetypeName)
{
    if (LinetypeName == QLatin1String("0"))
        LinetypeName = QStringLiteral("CONTINUOUS");
    else if (LinetypeName == QLatin1String("-1"))
        LinetypeName = QStringLiteral("BYLAYER");
    else if (LinetypeName == QLatin1String("-2"))
        LinetypeName = QStringLiteral("BYBLOCK");
}

// ---------------------------------------------------------------------------------------------
// Tables and properties

void EnsureEntityTables(const std::shared_ptr<ICadModelDocument> &Document,
                        const std::shared_ptr<ICadModelEntities> &Entities, bool AddPlaceholder)
{
    ForEachEntity(Entities, [&](const std::shared_ptr<ICadModelEntity> &e) {
        EnsureEntityTablesFor(Document, e, AddPlaceholder);
    });
}

void EnsureEntityTablesFor(const std::shared_ptr<ICadModelDocument> &Document,
                           const std::shared_ptr<ICadModelEntity> &Entity, bool AddPlaceholder)
{
    // The layer is made active as a way of getting it into the document, so callers that care
    // about the active layer must set it again afterwards. An entity with an empty layer name
    // leaves the current one in place.
    const QString layer = Entity->Get_LayerName();
    if (!layer.isEmpty())
        Document->SetActiveLayer(layer);
    // Works on a local copy: an entity with linetype "-1" makes BYLAYER active in the document but
    // still holds "-1" itself.
    QString linetype = Entity->Get_Linetype();
    if (!linetype.isEmpty()) {
        NormalizeLinetypeName(linetype);
        Document->SetActiveLinetype(linetype);
    }
    switch (Entity->Get_EntityType()) {
    case cmeSymbol: {
        auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(Entity);
        if (!symbol || symbol->Get_Name().isEmpty())
            break;
        auto block = std::dynamic_pointer_cast<ICadModelBlock>(
            Document->Get_Blocks()->GetOrCreate(symbol->Get_Name()));
        // The count test keeps the circle out of blocks that already have content, and also stops
        // a second symbol of the same name from adding another one.
        if (AddPlaceholder && block && block->Get_Count() == 0)
            block->AddCircle(TCadPoint3D{0.0, 0.0, 0.0}, 0.1);
        if (symbol->HasAttributes()) {
            auto attrs = symbol->GetAttributes();
            for (int i = 0; i < attrs->Get_Count(); ++i) {
                if (auto a = attrs->Item(i))
                    EnsureEntityTablesFor(Document, a, false);
            }
        }
        break;
    }
    case cmeText: {
        auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(Entity);
        // The leader is an entity with its own layer and linetype. It is handled after the text,
        // so its settings are the ones left active.
        if (text && text->Get_Leader())
            EnsureEntityTablesFor(Document, text->Get_Leader(), false);
        break;
    }
    case cmeComplex: {
        auto complex = std::dynamic_pointer_cast<ICadModelComplexEntity>(Entity);
        auto members = complex ? complex->Get_Members() : nullptr;
        if (members) {
            for (int i = 0; i < members->Get_Count(); ++i) {
                if (auto m = members->Item(i))
                    EnsureEntityTablesFor(Document, m, false);
            }
        }
        break;
    }
    default: break;
    }
}

void GetUniqueLayerName(const std::shared_ptr<ICadModelDocument> &Document, const QString &BaseName,
                        QString &Name)
{
    const QString base = BaseName.isEmpty() ? QStringLiteral("NewLayer") : BaseName;
    auto layers = Document->Get_Layers();
    Name = base;
    // The plain base name is tried first and numbering starts at 2. With "Wall" and "Wall2"
    // present the result is "Wall3". The name is only found, not added, so a second call before
    // the layer is created returns the same name.
    for (int n = 2; layers->GetByName(Name); ++n)
        Name = base + QString::number(n);
}

QStringList GetUsedLayerNames(const std::shared_ptr<ICadModelEntitiesCollection> &Entities)
{
    QStringList result;
    auto add = [&result](const std::shared_ptr<ICadModelEntity> &e) {
        const QString name = e->Get_LayerName();
        // The first spelling met is the one kept: "Walls" followed by "WALLS" gives just "Walls".
        // An empty layer name is listed like any other.
        if (!result.contains(name, Qt::CaseInsensitive))
            result.append(name);
    };
    auto addLeader = [&add](const std::shared_ptr<ICadModelEntity> &e) {
        auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(e);
        if (text && text->Get_Leader())
            add(text->Get_Leader());
    };
    ForEachEntity(Entities, [&](const std::shared_ptr<ICadModelEntity> &e) {
        add(e);
        const int kind = e->Get_EntityType();
        if (kind == cmeSymbol) {
            auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(e);
            if (symbol && symbol->HasAttributes()) {
                auto attrs = symbol->GetAttributes();
                for (int i = 0; i < attrs->Get_Count(); ++i) {
                    if (auto a = attrs->Item(i)) {
                        add(a);
                        // An attribute can be a text with a leader of its own, so it gets the same
                        // leader check as a top-level text.
                        addLeader(a);
                    }
                }
            }
        } else if (kind == cmeText) {
            addLeader(e);
        }
    });
    return result;
}

void GetNamedItemsText(const std::shared_ptr<ICadModelNamedObjectCollection> &Collection, QString &Text)
{
    Text.clear();
    const int n = Collection->Get_Count();
    for (int i = 0; i < n; ++i) {
        if (auto item = std::dynamic_pointer_cast<ICadModelNamedObject>(Collection->ItemObj(i)))
            Text += item->Get_Name();
        // The line break is added even for an item that is not a named object, which leaves an
        // empty line in the middle of the text; the final trim removes such lines only at the
        // ends.
        Text += QLatin1String("\r\n");
    }
    Text = Text.trimmed();
}

void ApplyDocumentPropsToEntity(const std::shared_ptr<ICadModelDocument> &Document,
                                const std::shared_ptr<ICadModelEntity> &Entity)
{
    auto layer = Document->Get_ActiveLayer();
    // Without an active layer the entity's layer name is cleared, so it does not keep its old one.
    // The linetype below is treated the same way.
    Entity->Set_LayerName(layer ? layer->Get_Name() : QString());
    Entity->Set_Color(static_cast<qint16>(Document->Get_ActiveColor()));
    // Must stay after Set_Color, since setting the colour index makes the display colour a derived
    // one and would discard the explicit value.
    Entity->Set_DisplayColor(Document->Get_ActiveDisplayColor());
    auto linetype = Document->Get_ActiveLinetype();
    Entity->Set_Linetype(linetype ? linetype->Get_Name() : QString());
    Entity->Set_Lineweight(Document->Get_ActiveLineweight());
    if (Entity->Get_EntityType() == cmeText) {
        if (auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(Entity))
            text->Set_Height(Document->Get_ActiveFontHeight());
    }
}

void CopyDocumentActiveProps(const std::shared_ptr<ICadModelDocument> &Source,
                             const std::shared_ptr<ICadModelDocument> &Target)
{
    auto layer = Source->Get_ActiveLayer();
    // When the source has no active layer, an empty name is passed on to the target; the linetype
    // below follows the same rule.
    Target->SetActiveLayer(layer ? layer->Get_Name() : QString());
    Target->Set_ActiveDisplayColor(Source->Get_ActiveDisplayColor());
    Target->Set_ActiveColor(Source->Get_ActiveColor());
    auto linetype = Source->Get_ActiveLinetype();
    Target->SetActiveLinetype(linetype ? linetype->Get_Name() : QString());
    Target->Set_ActiveLineweight(Source->Get_ActiveLineweight());
    Target->Set_ActiveFontHeight(Source->Get_ActiveFontHeight());
}

std::shared_ptr<ICadModelDocument> CreateDocumentForEntities(const std::shared_ptr<ICadModelEntities> &Entities)
{
    auto doc = CmDocument::Create();
    // The collection is shared, so whatever is added or removed through the document's model space
    // also changes the caller's list.
    doc->fModelSpace = Entities;
    return doc;
}

void SetEntitiesOwner(const std::shared_ptr<ICadModelEntities> &Entities,
                      const std::shared_ptr<ICadModelInterface> &Owner)
{
    ForEachEntity(Entities, [&](const std::shared_ptr<ICadModelEntity> &e) { e->Set_Owner(Owner); });
}

void SetEntitiesColor(const std::shared_ptr<ICadModelEntities> &Entities, qint16 Color)
{
    ForEachEntity(Entities, [&](const std::shared_ptr<ICadModelEntity> &e) { e->Set_Color(Color); });
}

void RemoveXDataKey(const std::shared_ptr<ICadModelEntities> &Entities, const QString &Key)
{
    ForEachEntity(Entities, [&](const std::shared_ptr<ICadModelEntity> &e) {
        QString xdata = e->Get_XDataString();
        // KvDeleteKey edits the local copy, and the entity is written to only when the key was
        // really there.
        if (KvDeleteKey(xdata, Key))
            e->Set_XDataString(xdata);
    });
}

bool GetEntitiesBoundingBox(const std::shared_ptr<ICadModelEntitiesCollection> &Entities,
                            TCadPoint3D &MinPoint, TCadPoint3D &MaxPoint)
{
    bool have = false;
    // The box is gathered in locals so that the caller's points are assigned only once a box
    // exists. Entities without a box are left out and do not pull the result towards the origin.
    TCadPoint3D mn, mx;
    ForEachEntity(Entities, [&](const std::shared_ptr<ICadModelEntity> &e) {
        TCadPoint3D a, b;
        if (e->GetBoundingBox(a, b))
            ExtendBox(have, mn, mx, a, b);
    });
    if (have) {
        MinPoint = mn;
        MaxPoint = mx;
    }
    return have;
}

std::shared_ptr<ICadModelNamedObject> FindNamedObject(const std::shared_ptr<ICadModelCollection> &Collection,
                                                      const QString &Name)
{
    const int n = Collection->Get_Count();
    for (int i = 0; i < n; ++i) {
        auto item = std::dynamic_pointer_cast<ICadModelNamedObject>(Collection->ItemObj(i));
        // The comparison is case-sensitive, and items that are not named objects are passed over.
        if (item && item->Get_Name() == Name)
            return item;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Linetype patterns drawn as entities

void SetCadModelInputQuery(TCadModelInputQuery aQuery)
{
    InputQuery() = std::move(aQuery);
}

// Emits code 255 for a polyline's first vertex, 254 for the others and 253 for a point. X is
// negated and scaled by 100, and Y is stored as the step from the previous element. Vertices
// (0,0), (0,0.5), (0.25,0.75) give Y steps 0, 50, 25 and X values 0, 0, -25. LastPoint is not
// touched when nothing is emitted, so the caller must initialise it.
void BuildLineDefinitionElements(const std::vector<std::shared_ptr<ICadModelEntity>> &Entities,
                                 std::vector<TLDfElement> &Elements, TCadPoint3D &LastPoint)
{
    // Y parts are increments along the line: R is always the last element's Y * 100.
    double running = 0.0;
    auto append = [&](quint8 aCode, double aX, double aY) {
        TLDfElement el;
        el.Code = aCode;
        el.X = -aX * 100.0;
        // The running total is not reset between entities, so the first vertex of the next
        // polyline is measured from where the last entity ended. The order of Entities therefore
        // changes the stored steps.
        el.Y = aY * 100.0 - running;
        running += el.Y;
        Elements.push_back(el);
    };
    for (const auto &e : Entities) {
        const int kind = e->Get_EntityType();
        if (kind == cmePolyline) {
            auto poly = std::dynamic_pointer_cast<ICadModelVertexListEntity>(e);
            if (!poly)
                continue;
            const int n = poly->Get_VertexCount();
            for (int i = 0; i < n; ++i) {
                const TCadPoint3D v = poly->Get_Vertex(i);
                append(i == 0 ? 255 : 254, v.X, v.Y);
                LastPoint = TCadPoint3D{v.X, v.Y, 0.0};
            }
        } else if (kind == cmePoint) {
            auto point = std::dynamic_pointer_cast<ICadModelInsertionPointEntity>(e);
            if (!point)
                continue;
            const TCadPoint3D p = point->Get_InsertionPoint();
            append(253, p.X, p.Y);
            LastPoint = p;
        }
    }
}

// Note the parameter order, Y before X. The record is held by a unique_ptr until it is returned,
// so an exception from the length prompt does not leak it.
PLDf CreateLineDefinition(const std::shared_ptr<ICadModelEntities> &Entities, const QString &Name,
                          double SegmentLength, double Y, double X)
{
    std::unique_ptr<TLDf> def(new TLDf);
    def->name = Name.left(20);
    def->size = 0.0;
    // An empty list returns a record with a name, size 0 and no elements, and the user is not
    // asked for a length.
    if (!Entities || Entities->Get_Count() == 0)
        return def.release();

    std::vector<std::shared_ptr<ICadModelEntity>> work;
    ForEachEntity(Entities, [&](const std::shared_ptr<ICadModelEntity> &e) {
        const int kind = e->Get_EntityType();
        // Only selected entities take part. If none is selected the work list is empty, yet the
        // length step below still runs with a last point of (0,0,0).
        if (e->Get_Selected() && (kind == cmePolyline || kind == cmePoint))
            work.push_back(e);
    });
    if (X != 0.0 || Y != 0.0) {
        const TCadPoint3D shift{-X, -Y, 0.0};
        // This moves the drawn entities themselves, not copies, and they are not moved back
        // afterwards. It has to come before the elements are built, because those are taken from
        // the moved coordinates.
        for (const auto &e : work)
            e->Move(shift);
    }
    TCadPoint3D last{0.0, 0.0, 0.0};
    BuildLineDefinitionElements(work, def->ElLLst, last);

    // Exactly -1 is the request to ask. Zero and other negative values skip both the prompt and
    // the closing move.
    if (SegmentLength == -1.0) {
        // Shown to the user, so the user's own number format.
        const QLocale locale;
        QString answer = locale.toString(last.Y, 'g', 15);
        QString value = answer;
        // The query edits a separate copy, so a cancelled dialog leaves the prefilled Y of the
        // last point as the answer even if the text was changed.
        if (InputQuery() && InputQuery()(QStringLiteral("Potwierdź długość segmentu linii"),
                                         QStringLiteral("dy="), value))
            answer = value;
        bool ok = false;
        // Parsed with the same locale that formatted the prefilled value, so an accepted default
        // reads back properly where the decimal sign is a comma.
        SegmentLength = locale.toDouble(answer.trimmed(), &ok);
        if (!ok)
            throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(answer));
    }
    if (SegmentLength > 0.0) {
        TLDfElement closing;
        closing.Code = 255;
        closing.X = 0.0;
        // Brings the sum of the Y steps to the full segment length. With the last point at Y =
        // 0.75 and a length of 1.0 the closing step is 25, making 100 in total. If the drawing
        // runs past the length the step is negative.
        closing.Y = (SegmentLength - last.Y) * 100.0;
        def->ElLLst.push_back(closing);
    }
    bool have = false;
    TCadPoint3D mn, mx;
    for (const auto &e : work) {
        TCadPoint3D a, b;
        if (e->GetBoundingBox(a, b))
            ExtendBox(have, mn, mx, a, b);
    }
    // The size is the larger of the box's width and height, with Z ignored: a box 0.25 wide and
    // 0.75 high gives 0.75. The segment length stands in only when no entity supplied a box.
    def->size = have ? std::max(mx.X - mn.X, mx.Y - mn.Y) : SegmentLength;
    return def.release();
}
