// MicroStation's element creation on the host: arcs through three points, whole ellipses,
// complex strings and shapes made of line and arc elements, line strings grown at an index, the
// symbology written on an element, a cell's point-cell flag, and the active text style's size,
// justification and slant. Elements made here stay outside the model until Model.AddElement.
#include "CadHostObjects_p.h"
#include "CadHostUstnElements_p.h"
#include "DocumentCadHost.h"

#include "CadModelImplCurves.h"
#include "CadModelImplEntity.h"
#include "CadModelIntf.h"
#include "CadPropertyCodes.h"
#include "InvariantNumbers.h"
#include "RvxGeometry.h"

#include <array>
#include <cmath>
#include <numbers>
#include <optional>

namespace {

// Fetches a required argument by its index from 0, while the error text counts from 1: a missing
// index 3 is reported as argument 4. The result refers into aArgs, so it stays valid only while
// that list is left unchanged.
const QVariant &UstnCreateArg(const QVariantList &aArgs, int aIndex, const char *aMember)
{
    if (aIndex >= aArgs.size())
        throw EOleError(QStringLiteral("%1: argument %2 is missing").arg(QLatin1String(aMember)).arg(aIndex + 1));
    return aArgs.at(aIndex);
}

// Takes real numbers only. A string is refused even when it reads as one ("12" raises), because ok
// stays false for it, and so are empty values, infinities and NaN. Callers can therefore compare
// and cast the result without testing for NaN again.
double UstnCreateNumber(const QVariant &aValue, const char *aMember)
{
    bool ok = false;
    const double value = aValue.typeId() == QMetaType::QString ? 0 : aValue.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        throw EOleError(QStringLiteral("%1: no number: %2").arg(QLatin1String(aMember), aValue.toString()));
    return value;
}

TCadPoint3D UstnCreatePoint(const QVariant &aValue, const char *aMember)
{
    const std::array<double, 3> p = CadHostUstnPointValue(aValue, aMember);
    return {p[0], p[1], p[2]};
}

// An element created without template takes the drawing's active layer.
void UstnCreateTakeLayer(TDocumentCadHost &aHost, ICadModelEntity &aEntity)
{
    // Without a drawing or an active layer the entity simply keeps the layer it was constructed
    // with; this is no error.
    if (const std::shared_ptr<ICadModelDocument> drawing = aHost.Drawing())
        if (drawing->Get_ActiveLayer())
            aEntity.Set_LayerName(drawing->Get_ActiveLayer()->Get_Name());
}

// The entity behind an element argument (in the model or not).
std::shared_ptr<ICadModelEntity> UstnCreateElementEntity(TDocumentCadHost &aHost, const QVariant &aValue, const char *aMember)
{
    // The element must carry a handle and belong to this very host. Handles are looked up in
    // aHost, so one from another host's element could name nothing here, or an unrelated entity.
    const auto element = std::dynamic_pointer_cast<TUstnObject>(OleObject(aValue));
    if (!element || element->Handle().isEmpty() || element->HostCell() != aHost.SelfCell())
        throw EOleError(QStringLiteral("%1: an element array holds no element").arg(QLatin1String(aMember)));
    return CadHostUstnEntity(aHost, element->Handle());
}

// Compares axis by axis with an absolute tolerance, not by distance. From about 8.4 million units
// upwards neighbouring doubles lie further apart than 1e-9, so out there only equal coordinates
// count as the same point.
bool UstnCreateSamePoint(const TCadPoint3D &aA, const TCadPoint3D &aB)
{
    constexpr double tolerance = 1e-9;
    return std::fabs(aA.X - aB.X) <= tolerance && std::fabs(aA.Y - aB.Y) <= tolerance && std::fabs(aA.Z - aB.Z) <= tolerance;
}

// The chain of line and arc elements as one polyline with bulges, components in order; a
// component that does not start where the one before ended is joined to it by a straight segment.
std::shared_ptr<CmPolyarcEntity> UstnCreateChain(TDocumentCadHost &aHost, const QVariant &aElements, bool aClosed, const char *aMember)
{
    // A value that is no list converts to an empty one and so raises just below, like an array
    // without elements.
    const QVariantList elements = aElements.toList();
    if (elements.isEmpty())
        throw EOleError(QStringLiteral("%1: no elements").arg(QLatin1String(aMember)));
    auto chain = std::make_shared<CmPolyarcEntity>();
    // Stays true until the first vertex is in the chain, so only the first component lends the
    // chain its properties; those of later components are dropped.
    bool first = true;
    // Adds the start point of a component unless the chain already ends there, in which case the
    // two components share the vertex already stored. If there is a gap, the previous vertex still
    // has the bulge 0 it was added with, and that makes the joining segment straight.
    const auto append = [&chain, &first](const TCadPoint3D &aPoint) {
        const int n = chain->Get_VertexCount();
        if (n > 0 && UstnCreateSamePoint(chain->Get_Vertex(n - 1), aPoint))
            return;
        chain->AddVertexB(aPoint.X, aPoint.Y, aPoint.Z, 0);
        first = false;
    };
    for (const QVariant &item : elements) {
        const std::shared_ptr<ICadModelEntity> part = UstnCreateElementEntity(aHost, item, aMember);
        if (first)
            chain->CopyPropertiesFromEntity(part);
        if (const auto arc = std::dynamic_pointer_cast<ICadModelArcEntity>(part)) {
            append(arc->GetStartPoint());
            // A bulge belongs to the vertex its segment starts from and is the tangent of a
            // quarter of the sweep: a half circle (pi) gives tan(pi/4) = 1, a quarter circle
            // tan(pi/8), about 0.414, and a negative sweep a negative bulge. It is set after
            // append, so it lands on the arc's start whether that vertex is new or shared.
            chain->SetBulge(chain->Get_VertexCount() - 1, std::tan(arc->Get_SweepAngle() / 4));
            const TCadPoint3D end = arc->GetEndPoint();
            // The end goes in directly and not through append, so the segment that carries the
            // bulge has an end vertex of its own. Its bulge of 0 holds until the next component
            // sets one.
            chain->AddVertexB(end.X, end.Y, end.Z, 0);
        } else if (const auto line = std::dynamic_pointer_cast<ICadModelPolyarcEntity>(part);
                   line && !line->Get_Closed() && line->Get_VertexCount() >= 2) {
            for (int k = 0; k < line->Get_VertexCount(); ++k) {
                // At this moment the chain's last vertex is the line's vertex k - 1, so the bulge
                // must be moved over before vertex k is added. Zero needs no call, since vertices
                // are added with bulge 0. The bulge on the line's last vertex is not taken: in an
                // open line no segment starts there.
                if (k > 0 && line->GetBulge(k - 1) != 0)
                    chain->SetBulge(chain->Get_VertexCount() - 1, line->GetBulge(k - 1));
                if (k == 0) {
                    append(line->Get_Vertex(0));
                } else {
                    // Later vertices skip the duplicate test on purpose of the step above: if a
                    // repeated point were dropped here, the chain's last vertex would no longer
                    // match k - 1 and the following bulge would land on the wrong segment.
                    const TCadPoint3D p = line->Get_Vertex(k);
                    chain->AddVertexB(p.X, p.Y, p.Z, 0);
                }
            }
        } else {
            throw EOleError(QStringLiteral("%1: only line and arc elements make a chain").arg(QLatin1String(aMember)));
        }
    }
    if (aClosed) {
        // The last vertex back on the first one closes the shape; its bulge stays on the one before.
        const int n = chain->Get_VertexCount();
        // Four lines around a square arrive as A, B, C, D, A; dropping the last A leaves four
        // vertices, and the closed flag supplies the segment from D to A. When the ends do not
        // meet nothing is dropped, and the shape is closed by a straight segment, as the last
        // vertex has bulge 0.
        if (n > 1 && UstnCreateSamePoint(chain->Get_Vertex(n - 1), chain->Get_Vertex(0)))
            chain->DeleteVertex(n - 1);
        // Two vertices are enough because arcs can enclose an area between them: two half circles
        // give A, B, A and end up as A and B, each with its bulge.
        if (chain->Get_VertexCount() < 2)
            throw EOleError(QStringLiteral("%1: a shape needs two vertices").arg(QLatin1String(aMember)));
        chain->Set_Closed(true);
    }
    return chain;
}

// An element's symbology as MicroStation reports it: by layer resolved.
TCadHostUstnGeometry UstnCreateForm(TDocumentCadHost &aHost, const QString &aKey)
{
    return CadHostUstnGeometryOf(aHost, CadHostUstnEntity(aHost, aKey));
}

// MicroStation's standard line styles 0, 1 and 2 are the drawing's CONTINUOUS, DOT and DASHED.
QString UstnCreateStyleLinetype(const QString &aStyle)
{
    // Only these three exact texts are translated. Everything else passes unchanged as a line type
    // name, so "3" asks for a line type called 3; whether the drawing has it is not checked here.
    return aStyle == QLatin1String("0")   ? QStringLiteral("Continuous")
           : aStyle == QLatin1String("1") ? QStringLiteral("DOT")
           : aStyle == QLatin1String("2") ? QStringLiteral("DASHED")
                                          : aStyle;
}

// The line-style parameters: a scale of the style, kept on the object until written back.
std::shared_ptr<TUstnObject> UstnCreateStyleParameters(const TCadHostUstnCell &aCell, double aScale)
{
    auto parameters = std::make_shared<TUstnObject>(aCell, QStringLiteral("LineStyleParameters"));
    // The getter and the setter share this one number through the pointer. Captured by value, each
    // closure would have its own copy and a written scale would never be read back.
    auto scale = std::make_shared<double>(aScale);
    parameters->Property(
        QStringLiteral("ScaleFactor"), [scale](TDocumentCadHost &) { return QVariant(*scale); },
        [scale](TDocumentCadHost &, const QVariant &aValue) {
            const double value = UstnCreateNumber(aValue, "ScaleFactor");
            // Checked before the assignment, so a refused value leaves the earlier scale in place.
            if (value <= 0)
                throw EOleError(QStringLiteral("ScaleFactor: not above 0"));
            *scale = value;
        });
    return parameters;
}

} // namespace

// Gives the creation methods for the Application object and an empty list for every other object
// name. The methods work alike: check the arguments, build an entity, and wrap it as a detached
// element; any bad argument raises before an element exists.
std::vector<TCadHostUstnMember> CadHostUstnCreateMembers(TDocumentCadHost &aHost, const QString &aObject)
{
    std::vector<TCadHostUstnMember> members;
    if (aObject != QLatin1String("Application"))
        return members;
    // The closures keep the cell and not aHost; each call asks CadHostUstnHost for the host anew.
    const TCadHostUstnCell cell = aHost.SelfCell();
    // The arc from the start through the point on it to the end; points on one line raise.
    members.push_back({QStringLiteral("CreateArcElement3"), {}, [cell](QVariantList &aArgs) {
                           TDocumentCadHost &host = CadHostUstnHost(cell);
                           const char *member = "CreateArcElement3";
                           std::shared_ptr<ICadModelEntity> pattern;
                           // The template argument must be present, but only an object counts as a
                           // template; any other value means none, and the arc then goes on the
                           // active layer. An object that is no element of this host raises.
                           if (VarIsOleObject(UstnCreateArg(aArgs, 0, member)))
                               pattern = UstnCreateElementEntity(host, aArgs.at(0), member);
                           const TCadPoint3D a = UstnCreatePoint(UstnCreateArg(aArgs, 1, member), member);
                           const TCadPoint3D m = UstnCreatePoint(UstnCreateArg(aArgs, 2, member), member);
                           const TCadPoint3D b = UstnCreatePoint(UstnCreateArg(aArgs, 3, member), member);
                           double xc = 0, yc = 0, start = 0, sweep = 0;
                           // Equal ends are refused first, since a start and end that coincide do
                           // not fix one circle. The arc is worked out from X and Y alone; the
                           // heights of the middle and end points play no part in it.
                           if (UstnCreateSamePoint(a, b) || !ArcFromThreePoints(a.X, a.Y, m.X, m.Y, b.X, b.Y, xc, yc, start, sweep))
                               throw EOleError(QStringLiteral("CreateArcElement3: the points make no arc"));
                           auto arc = std::make_shared<CmArcEntity>();
                           if (pattern)
                               arc->CopyPropertiesFromEntity(pattern);
                           else
                               UstnCreateTakeLayer(host, *arc);
                           // The whole arc lies at the height of its start point: (1,0,5), (0,1,9)
                           // and (-1,0,2) give centre (0,0), radius 1 and height 5.
                           arc->Set_InsertionPoint(TCadPoint3D{xc, yc, a.Z});
                           arc->Set_Radius(std::hypot(a.X - xc, a.Y - yc));
                           arc->Set_StartAngle(start);
                           arc->Set_SweepAngle(sweep);
                           return OleVariant(CadHostUstnDetachedElement(host, arc));
                       }});
    // The whole ellipse: centre, primary and secondary radius, the primary axis turned as the
    // matrix's x axis.
    members.push_back({QStringLiteral("CreateEllipseElement2"), {}, [cell](QVariantList &aArgs) {
                           TDocumentCadHost &host = CadHostUstnHost(cell);
                           const char *member = "CreateEllipseElement2";
                           std::shared_ptr<ICadModelEntity> pattern;
                           if (VarIsOleObject(UstnCreateArg(aArgs, 0, member)))
                               pattern = UstnCreateElementEntity(host, aArgs.at(0), member);
                           const TCadPoint3D centre = UstnCreatePoint(UstnCreateArg(aArgs, 1, member), member);
                           double primary = UstnCreateNumber(UstnCreateArg(aArgs, 2, member), member);
                           double secondary = UstnCreateNumber(UstnCreateArg(aArgs, 3, member), member);
                           double direction = CadHostUstnMatrixDirection(UstnCreateArg(aArgs, 4, member), member);
                           if (primary <= 0 || secondary <= 0)
                               throw EOleError(QStringLiteral("CreateEllipseElement2: a radius not above 0"));
                           // The model's major axis is the longer one.
                           if (secondary > primary) {
                               // Swapping the radii must go with a quarter turn, or the ellipse
                               // would lie across its intended direction. With primary 2,
                               // secondary 5 and direction 0 the major radius becomes 5 and the
                               // direction pi/2.
                               std::swap(primary, secondary);
                               direction += std::numbers::pi / 2;
                           }
                           auto ellipse = std::make_shared<CmEllipseEntity>();
                           if (pattern)
                               ellipse->CopyPropertiesFromEntity(pattern);
                           else
                               UstnCreateTakeLayer(host, *ellipse);
                           ellipse->Set_InsertionPoint(centre);
                           ellipse->Set_MajorRadius(primary);
                           ellipse->Set_MinorRadius(secondary);
                           // The model keeps the major axis clockwise from north.
                           ellipse->Set_Rotation(std::numbers::pi / 2 - direction);
                           ellipse->Set_StartAngle(0);
                           ellipse->Set_SweepAngle(-2 * std::numbers::pi);
                           return OleVariant(CadHostUstnDetachedElement(host, ellipse));
                       }});
    members.push_back({QStringLiteral("CreateComplexStringElement1"), {}, [cell](QVariantList &aArgs) {
                           TDocumentCadHost &host = CadHostUstnHost(cell);
                           const char *member = "CreateComplexStringElement1";
                           // With false the chain stays open even when its last point falls on its
                           // first; both vertices are then kept.
                           return OleVariant(CadHostUstnDetachedElement(host, UstnCreateChain(host, UstnCreateArg(aArgs, 0, member), false, member)));
                       }});
    // The fill mode is taken and not kept: the drawing has no filled shapes.
    members.push_back({QStringLiteral("CreateComplexShapeElement1"), {}, [cell](QVariantList &aArgs) {
                           TDocumentCadHost &host = CadHostUstnHost(cell);
                           const char *member = "CreateComplexShapeElement1";
                           return OleVariant(CadHostUstnDetachedElement(host, UstnCreateChain(host, UstnCreateArg(aArgs, 0, member), true, member)));
                       }});
    return members;
}

void CadHostUstnCreateElementMembers(TUstnObject &aElement)
{
    // The key is made without reference to aElement. Each member looks the entity up through it
    // when it runs, so none of them holds on to an entity between calls.
    const TUstnElementKey key;
    aElement
        // A vertex at an index (from 0; -1 or none: at the end) of a line or line string.
        .Method(QStringLiteral("AddVertex"),
                [key](TDocumentCadHost &aHost, QVariantList &aArgs) {
                    const auto line = std::dynamic_pointer_cast<ICadModelPolyarcEntity>(CadHostUstnEntity(aHost, key));
                    // A closed polyline is refused too, although it has the same entity class:
                    // only open ones count as a line or line string here.
                    if (!line || line->Get_Closed())
                        throw EOleError(QStringLiteral("AddVertex: the element is no line or line string"));
                    const TCadPoint3D p = UstnCreatePoint(UstnCreateArg(aArgs, 0, "AddVertex"), "AddVertex");
                    const int count = line->Get_VertexCount();
                    int index = count;
                    if (aArgs.size() > 1 && aArgs.at(1).isValid()) {
                        const double value = UstnCreateNumber(aArgs.at(1), "AddVertex");
                        // With three vertices, 0 inserts before the first, 3 and -1 both append,
                        // and 4, -2 or 1.5 raise. The test comes before the line is touched, so a
                        // refused index leaves it unchanged.
                        if (value != -1 && (value < 0 || value > count || value != std::floor(value)))
                            throw EOleError(QStringLiteral("AddVertex: no index %1").arg(value));
                        if (value != -1)
                            index = int(value);
                    }
                    if (index == count)
                        line->AddVertexB(p.X, p.Y, p.Z, 0);
                    else
                        line->InsertVertex(index, p);
                    return QVariant();
                })
        .Property(
            QStringLiteral("Color"), [key](TDocumentCadHost &aHost) { return QVariant(UstnCreateForm(aHost, key).Color); },
            [key](TDocumentCadHost &aHost, const QVariant &aValue) {
                // A number out of range does not raise, unlike in LineWeight: -1 and 300 both
                // become 256, the "by layer" colour index of AutoCAD. Fractions are cut, so 3.7 is
                // converted as colour 3.
                const double color = UstnCreateNumber(aValue, "Color");
                // Outside MicroStation's 256 colours the element takes its level's.
                CadHostUstnEntity(aHost, key)->Set_Color(qint16(color >= 0 && color <= 255 ? UstnColorToAci(int(color)) : 256));
            })
        .Property(
            QStringLiteral("LineWeight"), [key](TDocumentCadHost &aHost) { return QVariant(UstnCreateForm(aHost, key).LineWeight); },
            [key](TDocumentCadHost &aHost, const QVariant &aValue) {
                const double weight = UstnCreateNumber(aValue, "LineWeight");
                // -1 is MicroStation's "by level": the entity takes its layer's weight.
                if (weight == -1) {
                    CadHostUstnEntity(aHost, key)->Set_Lineweight(-1);
                    return;
                }
                // -1 has been dealt with above, so what remains must lie from 0 to 31. Fractions
                // are cut when converted: 2.7 is written as weight 2.
                if (weight < 0 || weight > 31)
                    throw EOleError(QStringLiteral("LineWeight: no weight %1").arg(weight));
                CadHostUstnEntity(aHost, key)->Set_Lineweight(UstnWeightToLineWeight(int(weight)));
            })
        .Property(
            QStringLiteral("LineStyle"),
            [key](TDocumentCadHost &aHost) {
                auto style = std::make_shared<TUstnObject>(TUstnObject::CallingCell(), QStringLiteral("LineStyle"));
                // The name is read once, when LineStyle is asked for. The returned object goes on
                // showing it even if the element is given another style later.
                style->Property(QStringLiteral("Name"), [name = UstnCreateForm(aHost, key).LineStyle](TDocumentCadHost &) { return QVariant(name); });
                return OleVariant(style);
            },
            [key](TDocumentCadHost &aHost, const QVariant &aValue) {
                // The name is sought in three steps: the host's own named object, then the Name
                // property of some other object, then the value as text. So the number 1 and the
                // text "1" both arrive as "1" and are written as DOT.
                std::optional<QString> own = CadHostUstnOwnNamedName(aHost, aValue);
                const QString name = own                     ? std::move(*own)
                                     : VarIsOleObject(aValue) ? OleGet(aValue, QStringLiteral("Name")).toString()
                                                              : aValue.toString();
                if (name.isEmpty())
                    throw EOleError(QStringLiteral("LineStyle: no line style"));
                CadHostUstnEntity(aHost, key)->Set_Linetype(UstnCreateStyleLinetype(name));
            })
        .Property(
            QStringLiteral("LineStyleParameters"),
            [key](TDocumentCadHost &aHost) -> QVariant {
                const TCadHostUstnGeometry form = UstnCreateForm(aHost, key);
                // A solid line has no style parameters.
                if (form.LineStyle == QLatin1String("0"))
                    return QVariant();
                return OleVariant(UstnCreateStyleParameters(TUstnObject::CallingCell(), form.LineStyleScale));
            },
            [key](TDocumentCadHost &aHost, const QVariant &aValue) {
                // Any object with a numeric ScaleFactor will do, not just one the getter handed
                // out. The empty value the getter gives for a solid line is no object, so passing
                // it on to another element raises.
                if (!VarIsOleObject(aValue))
                    throw EOleError(QStringLiteral("LineStyleParameters: no parameters"));
                CadHostUstnEntity(aHost, key)->Set_LinetypeScale(UstnCreateNumber(OleGet(aValue, QStringLiteral("ScaleFactor")), "ScaleFactor"));
            })
        // The host's cells all show the symbology written on them, as point cells do.
        .Property(QStringLiteral("IsPointCell"), [key](TDocumentCadHost &aHost) {
            // Asking an element that is no cell raises instead of answering false, so a caller has
            // to know the element's type first.
            if (!std::dynamic_pointer_cast<ICadModelSymbolEntity>(CadHostUstnEntity(aHost, key)))
                throw EOleError(QStringLiteral("IsPointCell: the element is no cell"));
            return QVariant(true);
        });
}

void AddCadHostUstnCreateStyleMembers(TDocumentCadHost &aHost, TCadHostObject &aStyle)
{
    // The style's closures keep this plain pointer, so the host must outlive the style object. The
    // drawing is fetched again at each call, not remembered.
    TDocumentCadHost *host = &aHost;
    // Shared by Height and Width, which call it before they store anything: a value of 0 or below
    // raises and the old size stays.
    const auto positive = [](const QVariant &aValue, const char *aName) {
        const double value = UstnCreateNumber(aValue, aName);
        if (value <= 0)
            throw EOleError(QStringLiteral("%1: not above 0").arg(QLatin1String(aName)));
        return value;
    };
    aStyle
        .Property(
            QStringLiteral("Height"), [host] { return QVariant(host->Drawing()->Get_ActiveFontHeight()); },
            [host, positive](const QVariant &aValue) {
                const double height = positive(aValue, "Height");
                host->Drawing()->Set_ActiveFontHeight(height);
                host->TraceEvent(QStringLiteral("text height ") + InvariantFloatToStr(height));
            })
        .Property(
            QStringLiteral("Width"),
            [host] {
                // Height lives in the drawing, Width in a host variable. Until a width is written
                // it follows the height: at height 2.5 it reads 2.5. Once set to 3 it stays 3
                // whatever the height becomes.
                const QVariant width = host->Variable(QStringLiteral("MS_TEXTWIDTH"));
                return width.isValid() ? width : QVariant(host->Drawing()->Get_ActiveFontHeight());
            },
            [host, positive](const QVariant &aValue) {
                const double width = positive(aValue, "Width");
                host->SetVariable(QStringLiteral("MS_TEXTWIDTH"), width);
                host->TraceEvent(QStringLiteral("text width ") + InvariantFloatToStr(width));
            });
    // Both properties share one body and differ only in their variable. The closures may keep the
    // bare name pointer after the loop, because string literals last as long as the program.
    for (const char *name : {"Justification", "NodeJustification"}) {
        const QString variable = QLatin1String(name) == QLatin1String("Justification") ? QStringLiteral("MS_TEXTJUST")
                                                                                        : QStringLiteral("MS_TEXTNODEJUST");
        aStyle.Property(
            QLatin1String(name), [host, variable] { return QVariant(host->Variable(variable).toInt()); },
            [host, variable, name](const QVariant &aValue) {
                const double code = UstnCreateNumber(aValue, name);
                // Whole codes from 0 to 24 are accepted; 25 or 1.5 raises and the stored code
                // stays. A variable never written reads as 0.
                if (code < 0 || code > 24 || code != std::floor(code))
                    throw EOleError(QStringLiteral("%1: no justification %2").arg(QLatin1String(name)).arg(code));
                host->SetVariable(variable, int(code));
            });
    }
    // Any finite number is stored, negative ones included, with no range test. It reads as 0 until
    // one is written.
    aStyle.Property(
        QStringLiteral("Slant"), [host] { return QVariant(host->Variable(QStringLiteral("MS_TEXTSLANT")).toDouble()); },
        [host](const QVariant &aValue) { host->SetVariable(QStringLiteral("MS_TEXTSLANT"), UstnCreateNumber(aValue, "Slant")); });
}

// The direction of a Matrix3d's x axis in the plane: its first column.
double CadHostUstnMatrixDirection(const QVariant &aValue, const char *aMember)
{
    // Optionals tell a missing row from a component that is 0, which is a proper value: a quarter
    // turn has 0 in RowX.
    std::optional<double> x, y;
    const QVariantMap map = aValue.toMap();
    // The map is walked rather than asked by key because its keys may come in any case. Other
    // keys, RowZ among them, are ignored, and a value that is no map gives no rows and raises
    // below.
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        if (it.key().compare(QLatin1String("RowX"), Qt::CaseInsensitive) == 0)
            x = CadHostUstnPointValue(it.value(), aMember)[0];
        else if (it.key().compare(QLatin1String("RowY"), Qt::CaseInsensitive) == 0)
            y = CadHostUstnPointValue(it.value(), aMember)[0];
    }
    if (!x || !y)
        throw EOleError(QStringLiteral("%1: no Matrix3d").arg(QLatin1String(aMember)));
    // A turn by 30 degrees has RowX (0.866, -0.5, 0) and RowY (0.5, 0.866, 0), so this is
    // atan2(0.5, 0.866) = pi/6. The result is in radians from -pi to pi, and a uniform positive
    // scale in the matrix does not change it.
    return std::atan2(*y, *x);
}
