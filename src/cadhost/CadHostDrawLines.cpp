// The host draws what the link's drawing commands of lines, polylines, multilines, points,
// rectangles, circles and ellipses create: the AutoCAD face's model-space members and the typed
// commands, MicroStation's key-ins and BASIC macros as the link sends them. Typed texts, key-ins
// and macros are recognised whole: the host plays no CAD language, only the link's forms. A text
// that is not one of them is left to the host's other recognisers, and a number that is no number
// draws nothing (a point never lands at 0 for a misread coordinate).
#include "CadHostDrawLines_p.h"

#include "CadHostLisp.h"
#include "DocumentCadHost.h"

#include "CadHostObjects_p.h"
#include "CadHostUstnElements_p.h"
#include "CadModelDxfWriter.h"
#include "CadModelImplEntity.h"
#include "CadModelIntf.h"
#include "InvariantNumbers.h"
#include "RvxGeometry.h"

#include <QRegularExpression>

#include <cmath>
#include <numbers>

namespace {

using TObject = std::shared_ptr<TCadHostObject>;
// A full turn in radians; whole ellipses take it as their sweep and arc ends are wrapped by it.
constexpr double TwoPi = 2 * std::numbers::pi;

// Fetches a positional argument of an automation call. The index counts from 0 but the message
// counts from 1, so a missing first argument is reported as "argument 1". Only the upper bound is
// tested, so callers must pass an index of 0 or more.
QVariant DrawArg(const QVariantList &aArgs, int aIndex, const char *aMember)
{
    if (aIndex >= aArgs.size())
        throw EOleError(QStringLiteral("%1: argument %2 is missing").arg(QLatin1String(aMember)).arg(aIndex + 1));
    return aArgs.at(aIndex);
}

// Turns an automation value into a finite double or throws, naming the member that asked. Callers
// read their values through it before they add anything to the drawing, so a bad argument leaves
// no half-made entity behind.
double DrawNumber(const QVariant &aValue, const char *aWhat)
{
    bool ok = false;
    const double value = aValue.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        throw EOleError(QStringLiteral("%1: not a number").arg(QLatin1String(aWhat)));
    return value;
}

// A point of the automation calls: an array of two or three numbers or a point object (x, y, z).
TCadPoint3D DrawPoint(const QVariant &aValue, const char *aWhat)
{
    if (VarIsOleObject(aValue))
        return {DrawNumber(OleGet(aValue, QStringLiteral("x")), aWhat), DrawNumber(OleGet(aValue, QStringLiteral("y")), aWhat),
                DrawNumber(OleGet(aValue, QStringLiteral("z")), aWhat)};
    // A value that is no list becomes an empty one here and fails the size test, so a lone number
    // is reported as no point.
    const QVariantList list = aValue.toList();
    if (list.size() < 2 || list.size() > 3)
        throw EOleError(QStringLiteral("%1: not a point").arg(QLatin1String(aWhat)));
    // Two numbers are a point in the plane: {3, 4} gives (3, 4, 0).
    return {DrawNumber(list.at(0), aWhat), DrawNumber(list.at(1), aWhat), list.size() > 2 ? DrawNumber(list.at(2), aWhat) : 0.0};
}

// The vertices of a point list: an array of 3 * n numbers, or a points object (Count, Item(i)
// counted from the host's item base) of point objects.
TCadPoint3DArray DrawVertices(TDocumentCadHost &aHost, const QVariant &aValue, const char *aWhat)
{
    TCadPoint3DArray vertices;
    if (VarIsOleObject(aValue)) {
        // The fraction of the count is dropped. A count of 0 or less skips the loop and ends in
        // the error for fewer than two vertices.
        const int count = DrawNumber(OleGet(aValue, QStringLiteral("Count")), aWhat);
        // The loop counts from 0 and ItemBase() shifts it to the host's own numbering: with a base
        // of 1, three points are read as Item(1) to Item(3).
        for (int i = 0; i < count; ++i)
            vertices.push_back(DrawPoint(OleCall(aValue, QStringLiteral("Item"), {i + aHost.ItemBase()}), aWhat));
    } else {
        const QVariantList list = aValue.toList();
        // Points given as pairs are refused unless their count happens to divide by three: four
        // numbers throw, while six are read as two vertices with z. An empty array passes here and
        // is caught by the vertex count below.
        if (list.size() % 3 != 0)
            throw EOleError(QStringLiteral("%1: the vertices are no triples").arg(QLatin1String(aWhat)));
        for (qsizetype i = 0; i < list.size(); i += 3)
            vertices.push_back({DrawNumber(list.at(i), aWhat), DrawNumber(list.at(i + 1), aWhat),
                                DrawNumber(list.at(i + 2), aWhat)});
    }
    // Both forms of the list meet here, so callers can rely on at least one segment.
    if (vertices.size() < 2)
        throw EOleError(QStringLiteral("%1: fewer than two vertices").arg(QLatin1String(aWhat)));
    return vertices;
}

// The drawing's next free handle: one above the highest in model space, skipping any the drawing
// already uses elsewhere.
QString NextDrawHandle(TDocumentCadHost &aHost)
{
    return aHost.NewEntityHandle();
}

// Finishes an entity that is already in model space: gives it a handle and writes the trace event.
// It is a template so that the caller gets its own entity type back and can go on shaping it. The
// handle must be set here, because the callers read it from the returned entity to build the
// automation object, which finds the entity again by that handle.
template <typename TEntity>
std::shared_ptr<TEntity> Placed(TDocumentCadHost &aHost, const std::shared_ptr<TEntity> &aEntity, const QString &aWhat)
{
    const QString handle = NextDrawHandle(aHost);
    aEntity->Set_Handle(handle);
    aHost.TraceEvent(QStringLiteral("%1 drawn %2").arg(aWhat, handle));
    return aEntity;
}

// Draws lines, polylines, rectangles, blocks, line strings and the base of multilines alike; a
// line is just a polyline of two vertices. aWhat goes into the trace event and does not change the
// entity. The outline is open until the caller closes it.
std::shared_ptr<ICadModelPolyarcEntity> DrawPolyline(TDocumentCadHost &aHost, const TCadPoint3DArray &aVertices,
                                                     const QString &aWhat)
{
    return Placed(aHost, aHost.Drawing()->Get_ModelSpace()->AddPolyline(aVertices), aWhat);
}

// The multiline style the drawing model keeps as the line type "#"{J}{style}.
QString MultilineType(int aJustification, const QString &aStyle)
{
    // The clamp keeps the justification to one digit. The Justification property relies on that:
    // it reads the character at position 1 as the justification and takes the text from position 2
    // on as the style, so 2 with STANDARD is "#2STANDARD".
    return QLatin1Char('#') + QString::number(std::clamp(aJustification, 0, 2)) + aStyle;
}

// Takes justification and style from the drawing's variables, not from parameters. A command that
// brings its own values must therefore store them with SetMultilineVariables before it calls this.
std::shared_ptr<ICadModelPolyarcEntity> DrawMultiline(TDocumentCadHost &aHost, const TCadPoint3DArray &aVertices)
{
    const int justification = aHost.Variable(QStringLiteral("CMLJUST")).toInt();
    QString style = aHost.Variable(QStringLiteral("CMLSTYLE")).toString();
    // Without a name the line type would be just "#" and a digit, so an empty variable falls back
    // to the style that the variables start with.
    if (style.isEmpty())
        style = QStringLiteral("STANDARD");
    const auto multiline = DrawPolyline(aHost, aVertices, QStringLiteral("multiline"));
    multiline->Set_Linetype(MultilineType(justification, style));
    return multiline;
}

// An ellipse of the AutoCAD face: centre, major axis (a vector in the plane), ratio and the
// arc's start and end parameters; the drawing model keeps the direction of the major axis
// clockwise from north and runs its sweep from the start backwards.
void ShapeEllipse(ICadModelEllipseEntity &aEllipse, double aMajorX, double aMajorY, double aRatio, double aStart,
                  double aEnd)
{
    // The length of the vector is the major radius, so the vector carries both size and direction.
    const double major = std::hypot(aMajorX, aMajorY);
    aEllipse.Set_MajorRadius(major);
    aEllipse.Set_MinorRadius(major * aRatio);
    // The arguments are in x, y order on purpose, which measures the angle clockwise from north: a
    // vector to the east (1, 0) gives pi/2 and one to the north (0, 1) gives 0. The usual atan2(y,
    // x) would mirror the axis.
    aEllipse.Set_Rotation(std::atan2(aMajorX, aMajorY));
    aEllipse.Set_StartAngle(aStart);
    // Start minus end makes a counterclockwise arc negative: 0 to 2 pi is stored as a sweep of -2
    // pi, and pi/2 to pi as -pi/2. The end must be above the start, which callers see to by adding
    // a turn.
    aEllipse.Set_SweepAngle(aStart - aEnd);
}

// Draws a whole ellipse. The major axis is a vector from the centre, not a point, and aRatio is
// the minor radius divided by the major one; callers check that the vector has a length and bring
// the ratio to 1 or less.
std::shared_ptr<ICadModelEllipseEntity> DrawEllipse(TDocumentCadHost &aHost, const TCadPoint3D &aCentre, double aMajorX,
                                                    double aMajorY, double aRatio)
{
    // The radii and angles passed here are provisional: ShapeEllipse overwrites them right after,
    // so that the conversion to the model's directions stays in one place.
    const auto ellipse = Placed(aHost,
                                aHost.Drawing()->Get_ModelSpace()->AddEllipse(aCentre, {1, 1, 0}, {0, TwoPi, 1}, 0, 0),
                                QStringLiteral("ellipse"));
    ShapeEllipse(*ellipse, aMajorX, aMajorY, aRatio, 0, TwoPi);
    return ellipse;
}

// The parameter of the point of an ellipse that lies at an angle from its major axis.
double EllipseParameter(double aAngle, double aRatio)
{
    // A point of the ellipse is (cos t, ratio * sin t) in units of the major radius, so the
    // tangent of its angle is ratio * tan t, and this solves for t. With ratio 0.5 an angle of 45
    // degrees gives atan2(1, 0.5), about 63.4 degrees. With ratio 1 angle and parameter agree. The
    // result lies between -pi and pi, so callers must put the end after the start themselves.
    return std::atan2(std::sin(aAngle), aRatio * std::cos(aAngle));
}

// ---------------------------------------------------------------------------------------------
// Texts the link sends

// A number of a command text: digits with an optional sign and point, nothing else.
bool CommandNumber(const QString &aText, double &aValue)
{
    // The anchors make the whole text count: "5.", ".5" and "1.5E+3" pass, while "", "5mm" and
    // "1,5" do not. An exponent is taken too, with up to three digits.
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d{1,3})?$"));
    if (!number.match(aText).hasMatch())
        return false;
    aValue = InvariantStrToFloat(aText);
    // Three exponent digits can go past the range of a double, so the syntax alone is not enough.
    // aValue has been written by then, so callers must not use it when the answer is false.
    return std::isfinite(aValue);
}

// "x,y" or "x,y,z"; false for anything else.
bool CommandPoint(const QString &aText, TCadPoint3D &aPoint, bool aAllowZ = true)
{
    // Empty parts are kept by the split, so "1,,2" has three parts and fails on the middle one
    // instead of being read as the point (1, 2).
    const QStringList parts = aText.trimmed().split(QLatin1Char(','));
    if (parts.size() != 2 && !(aAllowZ && parts.size() == 3))
        return false;
    // A point without z keeps 0 from here.
    double values[3] = {0, 0, 0};
    for (qsizetype i = 0; i < parts.size(); ++i)
        if (!CommandNumber(parts.at(i).trimmed(), values[i]))
            return false;
    // The caller's point is written only once all parts have been read, so a failed text leaves it
    // as it was.
    aPoint = {values[0], values[1], values[2]};
    return true;
}

// Points separated by blanks; false when any is no point or there are fewer than aMinimum.
bool CommandPoints(const QString &aText, TCadPoint3DArray &aPoints, int aMinimum)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // The list is rebuilt from the start, but after a false answer it still holds the points read
    // before the bad word; callers give up then.
    aPoints.clear();
    for (const QString &word : aText.split(blanks, Qt::SkipEmptyParts)) {
        TCadPoint3D point;
        if (!CommandPoint(word, point))
            return false;
        aPoints.push_back(point);
    }
    return int(aPoints.size()) >= aMinimum;
}

// The multiline variables a multiline command sets before it draws.
void SetMultilineVariables(TDocumentCadHost &aHost, int aJustification, double aScale, const QString &aStyle)
{
    // The three values are stored in the drawing's variables, so they also hold for later
    // multilines that name none of their own. DrawMultiline reads the justification and the style
    // back from here.
    aHost.SetVariable(QStringLiteral("CMLJUST"), aJustification);
    aHost.SetVariable(QStringLiteral("CMLSCALE"), aScale);
    aHost.SetVariable(QStringLiteral("CMLSTYLE"), aStyle);
}

// Whether a variable of the drawing takes the value by name: a text variable takes any text, a
// number one only a number.
bool DrawVariableTakes(TDocumentCadHost &aHost, const QString &aName, const QString &aValue)
{
    // The current value decides. A name that the drawing doesn't know is refused, and that is how
    // DrawAnswersRun finds the end of the leading variables: the command word after them is no
    // variable. CMDACTIVE is refused although it may exist.
    const QVariant old = aHost.Variable(aName);
    if (!old.isValid() || aName == QLatin1String("CMDACTIVE"))
        return false;
    double number = 0;
    return old.typeId() == QMetaType::QString || CommandNumber(aValue.trimmed(), number);
}

// The value set as the variable's kind keeps it (DrawVariableTakes said yes).
void SetDrawVariable(TDocumentCadHost &aHost, const QString &aName, const QString &aValue)
{
    // The kind is looked up again at the time of setting, because DrawAnswersRun checks a variable
    // first and sets it later, when its closure runs. A whole-number variable drops the fraction,
    // so "2.7" is stored as 2; other numbers are kept as doubles.
    const QVariant old = aHost.Variable(aName);
    double number = 0;
    if (old.typeId() == QMetaType::QString)
        aHost.SetVariable(aName, aValue);
    else if (CommandNumber(aValue.trimmed(), number))
        aHost.SetVariable(aName, old.typeId() == QMetaType::Int ? QVariant(int(number)) : QVariant(number));
    aHost.TraceEvent(QStringLiteral("variable %1 set").arg(aName));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The AutoCAD face's model space

void AddCadHostDrawLinesMembers(TDocumentCadHost &aHost, const std::shared_ptr<TCadHostObject> &aModelSpace,
                                std::function<std::shared_ptr<TCadHostObject>(const QString &)> aEntityObject)
{
    // The callbacks below keep this plain pointer, so the host must outlive the model space object
    // and the entity objects made through it.
    TDocumentCadHost *host = &aHost;
    // The multiline variables the typed and automated multilines read.
    const std::pair<const char *, QVariant> variables[] = {
        {"CMLJUST", 0}, {"CMLSCALE", 1.0}, {"CMLSTYLE", QStringLiteral("STANDARD")}};
    // Values that the drawing already has are kept; only missing variables get a start value.
    // DrawMultiline and DrawVariableTakes need them to exist, the latter because it takes no
    // unknown name.
    for (const auto &[name, value] : variables)
        if (!aHost.Variable(QLatin1String(name)).isValid())
            aHost.SetVariable(QLatin1String(name), value);

    // Live entities of the drawing, as the handle names them at each call.
    auto live = [host](const QString &aHandle) {
        std::shared_ptr<ICadModelEntity> entity = host->EntityByHandle(aHandle);
        if (!entity)
            throw EOleError(QStringLiteral("Object was erased (handle %1)").arg(aHandle));
        return entity;
    };
    // Builds the automation object for AddLine and AddPolyLine by adding the polyline members to
    // the general entity object. It holds just the handle and not the entity, so an object kept by
    // the caller after an erase throws instead of changing an entity that has left the drawing.
    auto polylineObject = [live, aEntityObject](const QString &aHandle) {
        const TObject object = aEntityObject(aHandle);
        // Finds and casts the entity anew for each access, which covers both an erased entity and
        // a handle that now names something else.
        auto polyline = [live, aHandle] {
            auto p = std::dynamic_pointer_cast<ICadModelPolyarcEntity>(live(aHandle));
            if (!p)
                throw EOleError(QStringLiteral("The entity is no polyline"));
            return p;
        };
        object
            ->Method(QStringLiteral("SetBulge"),
                     [polyline](QVariantList &aArgs) {
                         const auto p = polyline();
                         const int index = int(DrawNumber(DrawArg(aArgs, 0, "SetBulge"), "SetBulge"));
                         const double bulge = DrawNumber(DrawArg(aArgs, 1, "SetBulge"), "SetBulge");
                         // The index counts vertices from 0, whatever item base the host uses.
                         // Both arguments are read before this test, so a bad bulge is reported
                         // ahead of a bad index.
                         if (index < 0 || index >= p->Get_VertexCount())
                             throw EOleError(QStringLiteral("SetBulge: index %1 out of range").arg(index));
                         p->SetBulge(index, bulge);
                         return QVariant();
                     })
            .Property(
                QStringLiteral("closed"), [polyline] { return QVariant(polyline()->Get_Closed()); },
                [polyline](const QVariant &aValue) { polyline()->Set_Closed(aValue.toBool()); });
        return object;
    };

    // The drawing methods share one order: read and check the arguments, draw, then wrap the new
    // entity's handle in an automation object. Keeping that order means a call that throws over
    // its arguments has drawn nothing.
    aModelSpace
        ->Method(QStringLiteral("AddLine"),
                 [host, polylineObject](QVariantList &aArgs) {
                     const TCadPoint3DArray ends{DrawPoint(DrawArg(aArgs, 0, "AddLine"), "AddLine"),
                                                 DrawPoint(DrawArg(aArgs, 1, "AddLine"), "AddLine")};
                     // The object is built from the handle, so it exists only after Placed has set
                     // one.
                     return OleVariant(polylineObject(DrawPolyline(*host, ends, QStringLiteral("line"))->Get_Handle()));
                 })
        .Method(QStringLiteral("AddPolyLine"),
                [host, polylineObject](QVariantList &aArgs) {
                    const TCadPoint3DArray vertices = DrawVertices(*host, DrawArg(aArgs, 0, "AddPolyLine"), "AddPolyLine");
                    return OleVariant(
                        polylineObject(DrawPolyline(*host, vertices, QStringLiteral("polyline"))->Get_Handle()));
                })
        .Method(QStringLiteral("AddMLine"),
                [host, live, aEntityObject](QVariantList &aArgs) {
                    const TCadPoint3DArray vertices = DrawVertices(*host, DrawArg(aArgs, 0, "AddMLine"), "AddMLine");
                    // Justification and style come from CMLJUST and CMLSTYLE as they stand at this
                    // call; changing those variables later does not alter this multiline.
                    const QString handle = DrawMultiline(*host, vertices)->Get_Handle();
                    const TObject object = aEntityObject(handle);
                    // The property has no storage of its own: it reads and rewrites the digit in
                    // the line type. Setting 2 on "#0STANDARD" gives "#2STANDARD", and CMLJUST
                    // stays as it is.
                    object->Property(
                        QStringLiteral("Justification"),
                        [live, handle] { return QVariant(live(handle)->Get_Linetype().mid(1, 1).toInt()); },
                        [live, handle](const QVariant &aValue) {
                            // Values outside 0 to 2 are refused here, because MultilineType would
                            // quietly clamp them and a 5 would end up as 2.
                            const int justification = int(DrawNumber(aValue, "Justification"));
                            if (justification < 0 || justification > 2)
                                throw EOleError(QStringLiteral("Justification: %1 is none").arg(justification));
                            const auto entity = live(handle);
                            // Everything after the digit is the style, which is carried over
                            // unchanged.
                            entity->Set_Linetype(MultilineType(justification, entity->Get_Linetype().mid(2)));
                        });
                    return OleVariant(object);
                })
        .Method(QStringLiteral("AddPoint"),
                [host, aEntityObject](QVariantList &aArgs) {
                    const TCadPoint3D at = DrawPoint(DrawArg(aArgs, 0, "AddPoint"), "AddPoint");
                    return OleVariant(aEntityObject(
                        Placed(*host, host->Drawing()->Get_ModelSpace()->AddPoint(at), QStringLiteral("point"))->Get_Handle()));
                })
        .Method(QStringLiteral("AddCircle"),
                [host, aEntityObject](QVariantList &aArgs) {
                    const TCadPoint3D centre = DrawPoint(DrawArg(aArgs, 0, "AddCircle"), "AddCircle");
                    const double radius = DrawNumber(DrawArg(aArgs, 1, "AddCircle"), "AddCircle");
                    // Zero is refused together with negative values, since a circle without a
                    // radius has no shape.
                    if (radius <= 0)
                        throw EOleError(QStringLiteral("AddCircle: the radius must be above 0"));
                    return OleVariant(aEntityObject(
                        Placed(*host, host->Drawing()->Get_ModelSpace()->AddCircle(centre, radius), QStringLiteral("circle"))
                            ->Get_Handle()));
                })
        .Method(QStringLiteral("AddArc"),
                [host, aEntityObject](QVariantList &aArgs) {
                    const TCadPoint3D centre = DrawPoint(DrawArg(aArgs, 0, "AddArc"), "AddArc");
                    const double radius = DrawNumber(DrawArg(aArgs, 1, "AddArc"), "AddArc");
                    // Start and end go to the model as given, without the wrapping and the change
                    // of direction that the ellipse code does for itself.
                    const double start = DrawNumber(DrawArg(aArgs, 2, "AddArc"), "AddArc");
                    const double end = DrawNumber(DrawArg(aArgs, 3, "AddArc"), "AddArc");
                    if (radius <= 0)
                        throw EOleError(QStringLiteral("AddArc: the radius must be above 0"));
                    return OleVariant(aEntityObject(
                        Placed(*host, host->Drawing()->Get_ModelSpace()->AddArc(centre, radius, start, end),
                               QStringLiteral("arc"))
                            ->Get_Handle()));
                })
        .Method(QStringLiteral("AddEllipse"), [host, live, aEntityObject](QVariantList &aArgs) {
            const TCadPoint3D centre = DrawPoint(DrawArg(aArgs, 0, "AddEllipse"), "AddEllipse");
            const TCadPoint3D major = DrawPoint(DrawArg(aArgs, 1, "AddEllipse"), "AddEllipse");
            const double ratio = DrawNumber(DrawArg(aArgs, 2, "AddEllipse"), "AddEllipse");
            // The major axis is measured in the plane, so a vector along z counts as having no
            // length. Dividing nothing by it, the ratio must lie above 0 and up to 1, which keeps
            // the given axis the longer one.
            if (std::hypot(major.X, major.Y) == 0 || ratio <= 0 || ratio > 1)
                throw EOleError(QStringLiteral("AddEllipse: invalid axes"));
            // The entity starts as a whole ellipse; StartAngle and EndAngle cut it down to an arc
            // afterwards.
            const QString handle = DrawEllipse(*host, centre, major.X, major.Y, ratio)->Get_Handle();
            // The arc's ends as angles from the major axis; the model keeps parameters.
            auto ends = std::make_shared<std::pair<double, double>>(0.0, TwoPi);
            // Writes the whole shape again from the axis and ratio given to AddEllipse. Setting an
            // angle therefore also puts radii and rotation back to those values, whatever changed
            // them in between; the centre is not touched.
            auto apply = [live, handle, ends, major, ratio] {
                auto e = std::dynamic_pointer_cast<ICadModelEllipseEntity>(live(handle));
                if (!e)
                    throw EOleError(QStringLiteral("The entity is no ellipse"));
                double start = EllipseParameter(ends->first, ratio);
                double end = EllipseParameter(ends->second, ratio);
                // Parameters come back between -pi and pi, so an end at or before the start gets
                // one turn more. For the first pair, 0 and 2 pi, the end comes back as about 0 and
                // is raised to 2 pi, a whole ellipse. With the start at pi/2 the end is again
                // raised to 2 pi, and the sweep is pi/2 - 2 pi, three quarters of a turn. Equal
                // ends also give a whole ellipse.
                if (end <= start)
                    end += TwoPi;
                ShapeEllipse(*e, major.X, major.Y, ratio, start, end);
            };
            const TObject object = aEntityObject(handle);
            object
                ->Property(
                    QStringLiteral("StartAngle"), [ends] { return QVariant(ends->first); },
                    [ends, apply](const QVariant &aValue) {
                        // The angle is stored before the entity is updated, so a caller that sets
                        // start and end one after the other passes through an intermediate arc,
                        // and the second setting completes it.
                        ends->first = DrawNumber(aValue, "StartAngle");
                        apply();
                    })
                .Property(
                    QStringLiteral("EndAngle"), [ends] { return QVariant(ends->second); },
                    [ends, apply](const QVariant &aValue) {
                        ends->second = DrawNumber(aValue, "EndAngle");
                        apply();
                    });
            return OleVariant(object);
        });
    // The IntelliCAD family's second name for a point.
    if (aHost.Platform() == 21)
        aModelSpace->Method(QStringLiteral("AddPointEntity"), [host, aEntityObject](QVariantList &aArgs) {
            // Does the same as AddPoint; only the name in the error messages differs.
            const TCadPoint3D at = DrawPoint(DrawArg(aArgs, 0, "AddPointEntity"), "AddPointEntity");
            return OleVariant(aEntityObject(
                Placed(*host, host->Drawing()->Get_ModelSpace()->AddPoint(at), QStringLiteral("point"))->Get_Handle()));
        });
}

// ---------------------------------------------------------------------------------------------
// Typed commands of the AutoCAD face

bool RunCadHostDrawLinesTyped(TDocumentCadHost &aHost, const QString &aText, const std::function<void()> &aCancel)
{
    using QRE = QRegularExpression;
    // The patterns below are written in the case the link uses, but commands and variable names
    // are accepted in any case.
    const auto options = QRE::CaseInsensitiveOption;
    // The command prefix the link types ahead cancels whatever ran: nothing of ours runs then.
    QString text = aText;
    // Strips any run of cancels in any order, since several may be typed ahead; the loop ends
    // after a pass that found none. The form with the carriage return must be tried before the
    // bare "(command)": otherwise its "\r" would stay at the front and none of the anchored
    // patterns would match.
    for (bool more = true; more;) {
        more = false;
        for (const QString &cancel : {QStringLiteral("\x1B"), QStringLiteral("^C"), QStringLiteral("(command)\r"),
                                      QStringLiteral("(command)")})
            if (text.startsWith(cancel, Qt::CaseInsensitive)) {
                text.remove(0, cancel.size());
                more = true;
            }
    }
    // The "\r" in these patterns is the Enter key. The line needs two, one to take the second
    // point and one to end the command, so "_LINE 0,0 10,5\r\r" matches while a line with a third
    // point does not.
    static const QRE line(QStringLiteral("^_LINE (\\S+) (\\S+)\r\r$"), options);
    // The group takes all the points with the blanks ahead of them; CommandPoints splits them and
    // skips the empty pieces.
    static const QRE pline(QStringLiteral("^_PLINE((?: \\S+)+)\r\r$"), options);
    static const QRE point(QStringLiteral("^_POINT (\\S+)\r$"), options);
    static const QRE circle(QStringLiteral("^_CIRCLE (\\S+) (\\S+)\r$"), options);
    static const QRE rectangle(QStringLiteral("^_Rectangle (\\S+)\r(\\S+)\r$"), options);
    // The captures are scale, justification, style and points. The style runs up to the carriage
    // return and may hold blanks, which is why it comes last among the options.
    static const QRE mline(QStringLiteral("^_mline _s (\\S+) _j (_t|_z|_b) _st ([^\r]+)\r([^\r]*)\r$"), options);
    // Here the captures are justification, scale, style and points: the first two are swapped
    // against the pattern above, while style and points keep the places 3 and 4.
    static const QRE bricscadMline(
        QStringLiteral("^CMLJUST (\\S+) CMLSCALE (\\S+) CMLSTYLE ([^\r]+)\r_mline\r([^\r]*)\r$"), options);
    // The value may hold no blank, so a text that sets several variables in a row is not taken for
    // a single one.
    static const QRE variable(QStringLiteral("^([A-Z][A-Z0-9_]*) ([^\r ]+)\r$"), options);
    // What the text draws, once it is known to be one of ours: the cancel ahead of it first.
    const bool cancelled = text.size() != aText.size();
    // Each branch checks all its values before it calls this. A false answer has therefore neither
    // cancelled the running command nor drawn anything, and the caller can offer the text to
    // another recogniser.
    const auto begin = [&] {
        if (cancelled && aCancel)
            aCancel();
    };

    TCadPoint3DArray points;
    TCadPoint3D a, b;
    if (const auto m = line.match(text); m.hasMatch()) {
        if (!CommandPoint(m.captured(1), a) || !CommandPoint(m.captured(2), b))
            return false;
        begin();
        DrawPolyline(aHost, {a, b}, QStringLiteral("line"));
        return true;
    }
    if (const auto m = pline.match(text); m.hasMatch()) {
        if (!CommandPoints(m.captured(1), points, 2))
            return false;
        begin();
        DrawPolyline(aHost, points, QStringLiteral("polyline"));
        return true;
    }
    if (const auto m = point.match(text); m.hasMatch()) {
        if (!CommandPoint(m.captured(1), a))
            return false;
        begin();
        Placed(aHost, aHost.Drawing()->Get_ModelSpace()->AddPoint(a), QStringLiteral("point"));
        return true;
    }
    if (const auto m = circle.match(text); m.hasMatch()) {
        double radius = 0;
        // The radius is tested for its sign as well as its syntax: "_CIRCLE 0,0 -5\r" reads as
        // numbers but is left alone.
        if (!CommandPoint(m.captured(1), a) || !CommandNumber(m.captured(2), radius) || radius <= 0)
            return false;
        begin();
        Placed(aHost, aHost.Drawing()->Get_ModelSpace()->AddCircle(a, radius), QStringLiteral("circle"));
        return true;
    }
    if (const auto m = rectangle.match(text); m.hasMatch()) {
        // Corners are taken as x,y only; one with a z is refused, not flattened.
        if (!CommandPoint(m.captured(1), a, false) || !CommandPoint(m.captured(2), b, false))
            return false;
        begin();
        // Goes round from the first corner by way of the second corner's x: 0,0 and 10,5 give
        // (0,0), (10,0), (10,5), (0,5). Closing the outline supplies the fourth side, so the first
        // corner is not repeated. The corners may come in any order; only the direction of travel
        // changes.
        const auto outline = DrawPolyline(aHost, {{a.X, a.Y, 0}, {b.X, a.Y, 0}, {b.X, b.Y, 0}, {a.X, b.Y, 0}},
                                          QStringLiteral("rectangle"));
        outline->Set_Closed(true);
        return true;
    }
    // Both forms of the multiline share the code below. The flag records which pattern matched,
    // because it decides which captures hold the scale and the justification.
    QRegularExpressionMatch m = mline.match(text);
    const bool bricscad = !m.hasMatch();
    if (bricscad)
        m = bricscadMline.match(text);
    if (m.hasMatch()) {
        double scale = 0;
        if (!CommandNumber(m.captured(bricscad ? 2 : 1), scale) || !CommandPoints(m.captured(4), points, 2))
            return false;
        // The middle value, 1, stands for "_z"; the other form overwrites it with its own number.
        int justification = 1;
        if (bricscad) {
            double value = 0;
            if (!CommandNumber(m.captured(1), value) || value < 0 || value > 2)
                return false;
            // Checked to lie between 0 and 2 above; a fraction is dropped, so 1.5 counts as 1.
            justification = int(value);
        } else {
            const QString option = m.captured(2).toLower();
            justification = option == QLatin1String("_t") ? 0 : option == QLatin1String("_b") ? 2 : 1;
        }
        begin();
        // The variables must be set before DrawMultiline, which reads justification and style from
        // them. Swapping the two calls would draw with the values of the previous multiline.
        SetMultilineVariables(aHost, justification, scale, m.captured(3).trimmed());
        DrawMultiline(aHost, points);
        return true;
    }
    // A variable's name and its new value.
    if (const auto v = variable.match(text); v.hasMatch()) {
        const QString name = v.captured(1).toUpper();
        // An unknown name or a value of the wrong kind is refused before the cancel is sent, so
        // "CMLJUST abc\r" leaves the drawing as it was.
        if (!DrawVariableTakes(aHost, name, v.captured(2)))
            return false;
        begin();
        SetDrawVariable(aHost, name, v.captured(2));
        return true;
    }
    return false;
}

namespace {

// A command word without its "_" (English name), "." (built-in) and "-" (no dialog) marks.
QString DrawCommandWord(const QString &aWord)
{
    // Only marks at the front are dropped, in any mix: "_.pline" and "-PLINE" both become "PLINE".
    // Upper case lets callers compare with plain constants.
    qsizetype i = 0;
    const QString word = aWord.trimmed();
    while (i < word.size() && (word.at(i) == QLatin1Char('_') || word.at(i) == QLatin1Char('.') ||
                               word.at(i) == QLatin1Char('-')))
        ++i;
    return word.mid(i).toUpper();
}

// The answers of a (command ...) call of the drawing commands, each a whole value: a style name or
// a variable's text is taken as it stands, so nothing in it is ever run. What it draws, or nothing
// (false) when any answer is not what its place takes.
std::function<void()> DrawAnswersRun(TDocumentCadHost &aHost, QStringList aAnswers)
{
    // Nothing is drawn or set while the answers are checked: the result is a closure that does the
    // work when it is called. An empty closure means that the answers are not ours. The closures
    // keep this pointer, so the host must still exist when they run.
    TDocumentCadHost *host = &aHost;
    // Variables set ahead of the command (the multiline's variables on BricsCAD), each name then its value.
    std::vector<std::pair<QString, QString>> variables;
    // Takes name and value pairs until the front answer is no variable that accepts the answer
    // after it. With "CMLJUST", "1", "_MLINE", ... the pair is removed and the command word moves
    // to the front.
    while (aAnswers.size() >= 2 && DrawVariableTakes(aHost, aAnswers.front().trimmed().toUpper(), aAnswers.at(1))) {
        variables.emplace_back(aAnswers.front().trimmed().toUpper(), aAnswers.at(1));
        aAnswers.remove(0, 2);
    }
    // Wraps a drawing step so that the leading variables are set first, in the order given. The
    // pairs are copied into the closure, because the local list is gone by the time it runs.
    const auto withVariables = [host, variables](std::function<void()> aDraw) -> std::function<void()> {
        return [host, variables, aDraw] {
            for (const auto &[name, value] : variables)
                SetDrawVariable(*host, name, value);
            if (aDraw)
                aDraw();
        };
    };
    // Variables without a command are a valid call that just sets them; no answers at all give the
    // empty closure.
    if (aAnswers.isEmpty())
        return variables.empty() ? std::function<void()>() : withVariables({});
    // The points from aFrom up to the closing empty answer (or the end); false for anything else.
    const auto pointsFrom = [&aAnswers](qsizetype aFrom, TCadPoint3DArray &aPoints, bool aAllowZ = true) {
        aPoints.clear();
        qsizetype i = aFrom;
        // An empty answer stands for Enter and ends the points.
        for (; i < aAnswers.size() && !aAnswers.at(i).isEmpty(); ++i) {
            TCadPoint3D point;
            if (!CommandPoint(aAnswers.at(i), point, aAllowZ))
                return false;
            aPoints.push_back(point);
        }
        // After the first empty answer only empty ones may follow: "1,1", "", "2,2" is refused,
        // because the last point would belong to something else.
        for (; i < aAnswers.size(); ++i)
            if (!aAnswers.at(i).isEmpty())
                return false;
        // True may also come with no points at all, so each caller checks the count it needs.
        return true;
    };
    const QString word = DrawCommandWord(aAnswers.front());
    TCadPoint3DArray points;
    if (word == QLatin1String("LINE") || word == QLatin1String("PLINE")) {
        const bool line = word == QLatin1String("LINE");
        // A line takes exactly two points here, although a polyline takes any number from two up;
        // a longer LINE call is left to other recognisers.
        if (!pointsFrom(1, points) || points.size() < 2 || (line && points.size() != 2))
            return {};
        return withVariables([host, points, line] {
            DrawPolyline(*host, points, line ? QStringLiteral("line") : QStringLiteral("polyline"));
        });
    }
    if (word == QLatin1String("POINT")) {
        if (!pointsFrom(1, points) || points.size() != 1)
            return {};
        return withVariables([host, at = points.front()] {
            Placed(*host, host->Drawing()->Get_ModelSpace()->AddPoint(at), QStringLiteral("point"));
        });
    }
    if (word == QLatin1String("CIRCLE")) {
        TCadPoint3D centre;
        double radius = 0;
        // The count is exact, so unlike the point lists a circle may not be followed by a closing
        // empty answer.
        if (aAnswers.size() != 3 || !CommandPoint(aAnswers.at(1), centre) ||
            !CommandNumber(aAnswers.at(2).trimmed(), radius) || radius <= 0)
            return {};
        return withVariables([host, centre, radius] {
            Placed(*host, host->Drawing()->Get_ModelSpace()->AddCircle(centre, radius), QStringLiteral("circle"));
        });
    }
    if (word == QLatin1String("RECTANG") || word == QLatin1String("RECTANGLE")) {
        // The false refuses corners with a z, as the typed rectangle does.
        if (!pointsFrom(1, points, false) || points.size() != 2)
            return {};
        return withVariables([host, a = points.front(), b = points.back()] {
            DrawPolyline(*host, {{a.X, a.Y, 0}, {b.X, a.Y, 0}, {b.X, b.Y, 0}, {a.X, b.Y, 0}}, QStringLiteral("rectangle"))
                ->Set_Closed(true);
        });
    }
    if (word == QLatin1String("ELLIPSE")) {
        // "_C", the centre, the end of one axis and the other half axis.
        TCadPoint3D centre, end;
        double other = 0;
        // Exactly five answers: the command, the centre option, two points and a number. An
        // ellipse given by its two axis ends lacks the "C" and is not taken.
        if (aAnswers.size() != 5 || DrawCommandWord(aAnswers.at(1)) != QLatin1String("C") ||
            !CommandPoint(aAnswers.at(2), centre) || !CommandPoint(aAnswers.at(3), end) ||
            !CommandNumber(aAnswers.at(4).trimmed(), other) || other <= 0)
            return {};
        // The axis is needed as a vector from the centre, while the answer names a point.
        double majorX = end.X - centre.X, majorY = end.Y - centre.Y;
        const double axis = std::hypot(majorX, majorY);
        // Centre and axis end on the same spot give no direction, and the ratio below would divide
        // by zero.
        if (axis == 0)
            return {};
        // The longer axis is the ellipse's major one.
        double ratio = other / axis;
        // When the other half axis is longer, the vector is turned by 90 degrees and stretched to
        // that length. Centre 0,0, end 3,4 and other 10 give axis 5 and ratio 2; the vector
        // becomes (-8, 6) with length 10 and the ratio 0.5.
        if (ratio > 1) {
            majorX = -majorY * ratio;
            // Uses the points again, because majorX has already been overwritten in the line
            // before.
            majorY = (end.X - centre.X) * ratio;
            ratio = 1 / ratio;
        }
        return withVariables([host, centre, majorX, majorY, ratio] { DrawEllipse(*host, centre, majorX, majorY, ratio); });
    }
    if (word == QLatin1String("MLINE")) {
        // The options ("_s" scale, "_j" justification, "_st" style), then the vertices. Without
        // options the multiline variables stand.
        int justification = aHost.Variable(QStringLiteral("CMLJUST")).toInt();
        double scale = aHost.Variable(QStringLiteral("CMLSCALE")).toDouble();
        QString style = aHost.Variable(QStringLiteral("CMLSTYLE")).toString();
        // The variables given ahead of the command are not stored in the drawing yet, which
        // happens only when the closure runs. Their values are taken from the list here; otherwise
        // SetMultilineVariables would later write the old ones back over them.
        for (const auto &[name, value] : variables) {
            if (name == QLatin1String("CMLJUST"))
                justification = int(InvariantStrToFloat(value));
            else if (name == QLatin1String("CMLSCALE"))
                scale = InvariantStrToFloat(value);
            else if (name == QLatin1String("CMLSTYLE"))
                style = value;
        }
        qsizetype i = 1;
        // Options come as pairs in any order, and a repeated one replaces the earlier value. The
        // first answer that is no option word ends the loop and leaves i on the first vertex.
        for (; i + 1 < aAnswers.size(); i += 2) {
            const QString option = DrawCommandWord(aAnswers.at(i));
            const QString value = aAnswers.at(i + 1);
            if (option == QLatin1String("S")) {
                if (!CommandNumber(value.trimmed(), scale))
                    return {};
            } else if (option == QLatin1String("J")) {
                const QString j = DrawCommandWord(value);
                if (j != QLatin1String("T") && j != QLatin1String("Z") && j != QLatin1String("B"))
                    return {};
                // The same numbers as in the typed command: T is 0, Z is 1 and B is 2.
                justification = j == QLatin1String("T") ? 0 : j == QLatin1String("B") ? 2 : 1;
            } else if (option == QLatin1String("ST")) {
                // The style is the one value not checked, since any text may be a name.
                style = value;
            } else {
                break;
            }
        }
        // A single vertex is refused, as there would be nothing to draw between.
        if (!pointsFrom(i, points) || points.size() < 2)
            return {};
        return withVariables([host, justification, scale, style, points] {
            // Runs after the leading variables were set, so an option in the command has the last
            // word over a variable ahead of it.
            SetMultilineVariables(*host, justification, scale, style);
            DrawMultiline(*host, points);
        });
    }
    return {};
}

} // namespace

void RegisterCadHostDrawLinesLisp(TDocumentCadHost &aHost)
{
    // Keeps the recogniser that is registered for COMMAND so far and hands it the calls that are
    // not ours. The order of registration matters: the one registered last is asked first, so
    // whatever should serve as the fallback must be registered before this call.
    const TDocumentCadHost::TLispCallRecogniser before = aHost.LispCallRecogniser(QStringLiteral("COMMAND"));
    aHost.RegisterLispCall(QStringLiteral("COMMAND"), [before](TDocumentCadHost &aHost,
                                                               const std::vector<TLispValue> &aForms, size_t aAt) {
        const auto &items = aForms.at(aAt).Items;
        QStringList answers;
        // Starts at 1 because the first item is the function's name. The answers must all be plain
        // strings; a single expression or number among them sends the whole call to the earlier
        // recogniser, as its value is not known here.
        for (size_t i = 1; i < items.size(); ++i) {
            if (!items.at(i).IsString())
                return before ? before(aHost, aForms, aAt) : TDocumentCadHost::TLispMatch{};
            answers << items.at(i).Text;
        }
        // The answers are checked now, while the match is being looked for, and drawn later when
        // the host calls the returned function.
        std::function<void()> run = answers.isEmpty() ? std::function<void()>() : DrawAnswersRun(aHost, answers);
        if (!run)
            return before ? before(aHost, aForms, aAt) : TDocumentCadHost::TLispMatch{};
        return TDocumentCadHost::TLispMatch{1, [run] {
                                                run();
                                                return true;
                                            }};
    });
}

// ---------------------------------------------------------------------------------------------
// Key-ins and macros of the MicroStation face

bool RunCadHostDrawLinesKeyins(TDocumentCadHost &aHost, const QString &aText)
{
    using QRE = QRegularExpression;
    // Key-ins are matched in any case. Each pattern covers the whole text including its closing
    // word, so a longer key-in with further steps is not taken in part.
    const auto options = QRE::CaseInsensitiveOption;
    static const QRE line(QStringLiteral("^place line;xy=([^;]+);xy=([^;]+);nocommand$"), options);
    static const QRE point(QStringLiteral("^place point;xy=([^;]+);nocommand$"), options);
    static const QRE block(QStringLiteral("^active fill off;place block orthogonal;xy=([^;]+);xy=([^;]+);null$"), options);
    // Blanks and line ends around the key-in don't matter, unlike in the typed commands, where the
    // carriage returns are part of the pattern.
    const QString text = aText.trimmed();
    TCadPoint3D a, b;
    if (const auto m = line.match(text); m.hasMatch()) {
        if (!CommandPoint(m.captured(1), a) || !CommandPoint(m.captured(2), b))
            return false;
        DrawPolyline(aHost, {a, b}, QStringLiteral("line"));
        return true;
    }
    if (const auto m = point.match(text); m.hasMatch()) {
        if (!CommandPoint(m.captured(1), a))
            return false;
        Placed(aHost, aHost.Drawing()->Get_ModelSpace()->AddPoint(a), QStringLiteral("point"));
        return true;
    }
    if (const auto m = block.match(text); m.hasMatch()) {
        if (!CommandPoint(m.captured(1), a, false) || !CommandPoint(m.captured(2), b, false))
            return false;
        // The same walk round the corners as for the typed rectangle, with the last side supplied
        // by closing.
        const auto outline = DrawPolyline(aHost, {{a.X, a.Y, 0}, {b.X, a.Y, 0}, {b.X, b.Y, 0}, {a.X, b.Y, 0}},
                                          QStringLiteral("block"));
        outline->Set_Closed(true);
        return true;
    }
    return false;
}

// Recognises the macro statement that begins at line aAt and draws it. The answer is the number of
// lines used up, by which the caller can move on, or 0 when the lines are not ours. A group that
// breaks off halfway also gives 0 and draws nothing, because drawing comes after the last line has
// been checked.
int RunCadHostDrawLinesBasicLines(TDocumentCadHost &aHost, const QStringList &aLines, qsizetype aAt)
{
    using QRE = QRegularExpression;
    const auto options = QRE::CaseInsensitiveOption;
    // Declarations draw nothing but have to count as one recognised line, since the statements
    // after them use the variable.
    static const QRE declaration(QStringLiteral("^Dim (startPoint|Point) As MbePoint(, point2 As MbePoint)?$"), options);
    static const QRE smartline(QStringLiteral("^MbeSendCommand \"place smartline\"$"), options);
    static const QRE ellipseMode(
        QStringLiteral("^MbeSetAppVariable \"IGEN\", \"tcb->msToolSettings.igen.placeEllipseMode\", 0&$"), options);
    static const QRE ellipseTool(QStringLiteral("^MbeSendCommand \"PLACE ELLIPSE ICON \"$"), options);
    static const QRE setting(QStringLiteral("^MbeSendCommand \"IGEN CONSTRAIN (PRIMARY|SECONDARY|ROTATION) (\\S+)\"$"),
                             options);
    // The value is matched as short as possible so that BASIC's type mark "#" stays outside it:
    // "point.x = 12.5#" gives "12.5", which CommandNumber accepts.
    static const QRE coordinate(QStringLiteral("^point\\.(x|y|z) = (\\S+?)#?$"), options);
    static const QRE dataPoint(QStringLiteral("^MbeSendDataPoint point, 1%$"), options);
    // Past the end of the macro this gives an empty text, which matches none of the patterns. The
    // readers below can look ahead without testing the length.
    const auto at = [&aLines](qsizetype i) { return i < aLines.size() ? aLines.at(i).trimmed() : QString(); };
    // x, y and z lines and the data point sent; false for anything else.
    const auto readPoint = [&](qsizetype aFrom, TCadPoint3D &aPoint) {
        // Pointers in the order of the axes let one loop fill the point. A false answer may leave
        // it partly filled, so callers use it only after true.
        double *values[] = {&aPoint.X, &aPoint.Y, &aPoint.Z};
        static const QString axes = QStringLiteral("xyz");
        for (int k = 0; k < 3; ++k) {
            const auto m = coordinate.match(at(aFrom + k));
            // The axis letter must be the expected one: x, y and z in this order. A macro that
            // leaves one out or swaps them is not taken.
            if (!m.hasMatch() || m.captured(1).toLower() != axes.mid(k, 1) || !CommandNumber(m.captured(2), *values[k]))
                return false;
        }
        // Four lines make a point: three coordinates and the statement that sends them.
        return dataPoint.match(at(aFrom + 3)).hasMatch();
    };
    const QString line = at(aAt);
    if (declaration.match(line).hasMatch())
        return 1;

    // The line string: "place smartline", then its vertices as data points.
    if (smartline.match(line).hasMatch()) {
        TCadPoint3DArray points;
        qsizetype i = aAt + 1;
        // Reads groups of four lines until one doesn't fit; that group is not counted. Two
        // vertices end with i at aAt + 9, so the answer is 9 lines.
        for (TCadPoint3D point; readPoint(i, point); i += 4)
            points.push_back(point);
        if (points.size() < 2)
            return 0;
        DrawPolyline(aHost, points, QStringLiteral("line string"));
        return int(i - aAt);
    }

    // The ellipse placed through its tool settings: full axes, rotation, centre.
    if (ellipseMode.match(line).hasMatch() && ellipseTool.match(at(aAt + 1)).hasMatch()) {
        double values[3] = {0, 0, 0};
        static const char *const names[] = {"PRIMARY", "SECONDARY", "ROTATION"};
        // The three settings must follow each other in this order. Their lines are aAt + 2 to aAt
        // + 4, and the centre's four lines begin at aAt + 5.
        for (int k = 0; k < 3; ++k) {
            const auto m = setting.match(at(aAt + 2 + k));
            if (!m.hasMatch() || m.captured(1).toUpper() != QLatin1String(names[k]) ||
                !CommandNumber(m.captured(2), values[k]))
                return 0;
        }
        TCadPoint3D centre;
        if (!readPoint(aAt + 5, centre))
            return 0;
        // The settings hold full axes, while the drawing model takes radii.
        const double primary = values[0] / 2, secondary = values[1] / 2;
        if (primary <= 0 || secondary <= 0)
            return 0;
        // The setting is in degrees; the code below works in radians.
        const double rotation = values[2] * std::numbers::pi / 180;
        // The longer axis is the ellipse's major one.
        const bool swap = secondary > primary;
        // Exchanging the axes turns the direction by a quarter turn. Axes 4 and 10 with rotation 0
        // give radii 2 and 5; they are swapped, the angle is pi/2, the major vector (0, 5) and the
        // ratio 0.4.
        const double angle = swap ? rotation + std::numbers::pi / 2 : rotation;
        const double major = swap ? secondary : primary;
        DrawEllipse(aHost, centre, major * std::cos(angle), major * std::sin(angle), (swap ? primary : secondary) / major);
        // Mode, tool, three settings and four lines for the centre.
        return 9;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// MicroStation V8's elements made outside the model

namespace {

// The rotation about one axis, rows first, as MicroStation's Matrix3d holds it.
QVariantMap AxisRotation(int aAxis, double aAngle)
{
    // The axes are 0 for x, 1 for y and 2 for z. The switch would treat other numbers as z, so the
    // caller checks the range first. The matrix turns counterclockwise for a positive angle; its
    // columns are the images of the three axes.
    const double c = std::cos(aAngle), s = std::sin(aAngle);
    std::array<double, 9> m{};
    switch (aAxis) {
    case 0:
        m = {1, 0, 0, 0, c, -s, 0, s, c};
        break;
    case 1:
        m = {c, 0, s, 0, 1, 0, -s, 0, c};
        break;
    default:
        m = {c, -s, 0, s, c, 0, 0, 0, 1};
        break;
    }
    return {{QStringLiteral("RowX"), CadHostUstnPoint3d(m[0], m[1], m[2])},
            {QStringLiteral("RowY"), CadHostUstnPoint3d(m[3], m[4], m[5])},
            {QStringLiteral("RowZ"), CadHostUstnPoint3d(m[6], m[7], m[8])}};
}

// The plane direction a Matrix3d turns the x axis to: its first column.
double MatrixDirection(const QVariant &aValue, const char *aMember)
{
    // The inverse of AxisRotation for a turn about z: the first column is then (cos, sin), so a
    // matrix made with pi/6 gives pi/6 back. Only the x and y rows are read, so a tilt out of the
    // plane is not kept.
    if (aValue.typeId() != QMetaType::QVariantMap)
        throw EOleError(QStringLiteral("%1: no Matrix3d").arg(QLatin1String(aMember)));
    const QVariantMap map = aValue.toMap();
    QVariant rowX, rowY;
    // The keys are compared without regard to case, because a caller may have built the map
    // itself; a direct lookup would miss "rowx".
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        if (it.key().compare(QLatin1String("RowX"), Qt::CaseInsensitive) == 0)
            rowX = it.value();
        else if (it.key().compare(QLatin1String("RowY"), Qt::CaseInsensitive) == 0)
            rowY = it.value();
    }
    const std::array<double, 3> x = CadHostUstnPointValue(rowX, aMember);
    const std::array<double, 3> y = CadHostUstnPointValue(rowY, aMember);
    return std::atan2(y[0], x[0]);
}

// The element given as a template, or none for Nothing.
std::shared_ptr<ICadModelEntity> TemplateOf(TDocumentCadHost &aHost, const QVariant &aValue, const char *aMember)
{
    // A value that is no object counts as Nothing and gives null, which sends TakeSettings to the
    // active layer. An object that is no element, or an element with an empty handle, is an error
    // instead, so a wrong template doesn't pass unnoticed.
    if (!VarIsOleObject(aValue))
        return nullptr;
    const auto element = std::dynamic_pointer_cast<TUstnObject>(OleObject(aValue));
    if (!element || element->Handle().isEmpty())
        throw EOleError(QStringLiteral("%1: the template is no element").arg(QLatin1String(aMember)));
    return CadHostUstnEntity(aHost, element->Handle());
}

// An element without template takes the drawing's active layer.
void TakeSettings(TDocumentCadHost &aHost, ICadModelEntity &aEntity, const std::shared_ptr<ICadModelEntity> &aTemplate)
{
    // A template gives its properties as a whole. Without one just the layer is set, and when the
    // drawing has no active layer either, the entity keeps what it was created with.
    if (aTemplate)
        aEntity.CopyPropertiesFromEntity(aTemplate);
    else if (const std::shared_ptr<ICadModelDocument> drawing = aHost.Drawing())
        if (drawing->Get_ActiveLayer())
            aEntity.Set_LayerName(drawing->Get_ActiveLayer()->Get_Name());
}

} // namespace

std::vector<TCadHostUstnMember> CadHostDrawLinesUstnMembers(TDocumentCadHost &aHost, const QString &aObject)
{
    // The members belong to the Application object; other names get an empty list.
    std::vector<TCadHostUstnMember> members;
    if (aObject != QLatin1String("Application"))
        return members;
    // The callbacks keep this cell instead of a reference to the host and ask it for the host at
    // each call.
    const TCadHostUstnCell cell = aHost.SelfCell();
    members.push_back({QStringLiteral("CreateLineElement2"), {}, [cell](QVariantList &aArgs) {
                           TDocumentCadHost &host = CadHostUstnHost(cell);
                           const auto pattern = TemplateOf(host, DrawArg(aArgs, 0, "CreateLineElement2"), "CreateLineElement2");
                           const std::array<double, 3> a = CadHostUstnPointValue(DrawArg(aArgs, 1, "CreateLineElement2"), "CreateLineElement2");
                           const std::array<double, 3> b = CadHostUstnPointValue(DrawArg(aArgs, 2, "CreateLineElement2"), "CreateLineElement2");
                           // The entity is made on its own and not added to model space, unlike in
                           // the drawing functions above, so it passes no Placed and gets no
                           // handle there. CadHostUstnDetachedElement wraps it for the caller.
                           auto line = std::make_shared<CmPolyarcEntity>();
                           TakeSettings(host, *line, pattern);
                           line->AppendVertex(a[0], a[1], a[2]);
                           line->AppendVertex(b[0], b[1], b[2]);
                           return OleVariant(CadHostUstnDetachedElement(host, line));
                       }});
    // Builds an elliptical arc from two radii, a rotation matrix, a start angle and a signed
    // sweep. The work lies in bringing these to the form that the drawing model keeps: the longer
    // axis as major, the direction clockwise from north and a negative sweep.
    members.push_back({QStringLiteral("CreateArcElement2"), {}, [cell](QVariantList &aArgs) {
                           TDocumentCadHost &host = CadHostUstnHost(cell);
                           const char *member = "CreateArcElement2";
                           const auto pattern = TemplateOf(host, DrawArg(aArgs, 0, member), member);
                           const std::array<double, 3> centre = CadHostUstnPointValue(DrawArg(aArgs, 1, member), member);
                           double primary = DrawNumber(DrawArg(aArgs, 2, member), member);
                           double secondary = DrawNumber(DrawArg(aArgs, 3, member), member);
                           double direction = MatrixDirection(DrawArg(aArgs, 4, member), member);
                           double start = DrawNumber(DrawArg(aArgs, 5, member), member);
                           const double sweep = DrawNumber(DrawArg(aArgs, 6, member), member);
                           // A sweep of 0 would be an arc without length; a negative one is valid
                           // and is turned round below.
                           if (primary <= 0 || secondary <= 0 || sweep == 0)
                               throw EOleError(QStringLiteral("CreateArcElement2: invalid radii or sweep"));
                           // The model's major axis is the longer one.
                           if (secondary > primary) {
                               // The start is measured from the primary axis, so when that axis
                               // moves a quarter turn on, the start moves a quarter turn back and
                               // the same point is meant. Radii 2 and 5, direction 0 and start
                               // pi/2 become radii 5 and 2, direction pi/2 and start 0: in both
                               // cases the arc begins at (0, 5) from the centre.
                               std::swap(primary, secondary);
                               direction += std::numbers::pi / 2;
                               start -= std::numbers::pi / 2;
                           }
                           auto ellipse = std::make_shared<CmEllipseEntity>();
                           TakeSettings(host, *ellipse, pattern);
                           ellipse->Set_InsertionPoint(TCadPoint3D{centre[0], centre[1], centre[2]});
                           ellipse->Set_MajorRadius(primary);
                           ellipse->Set_MinorRadius(secondary);
                           // The model keeps the axis clockwise from north and its sweep backwards.
                           ellipse->Set_Rotation(std::numbers::pi / 2 - direction);
                           // The small tolerance lets a full turn that came out slightly short by
                           // rounding still count as whole.
                           const bool whole = std::fabs(sweep) >= TwoPi - 1e-12;
                           // A negative sweep runs back from the start, so the arc's lower end is
                           // start + sweep: start pi/2 with sweep -pi/2 covers 0 to pi/2 and is
                           // stored from 0 on.
                           const double from = sweep >= 0 ? start : start + sweep;
                           // The start can lie outside one turn, for example at -pi/2 after the
                           // axes were swapped, so it is reduced by full turns. A whole ellipse
                           // has no real start and takes 0.
                           ellipse->Set_StartAngle(whole ? 0.0 : FloatMod(from, TwoPi, true));
                           // The sign of the given sweep is spent in choosing the start, so the
                           // stored sweep is negative either way. More than one turn is cut to
                           // one.
                           ellipse->Set_SweepAngle(whole ? -TwoPi : -std::fabs(sweep));
                           return OleVariant(CadHostUstnDetachedElement(host, ellipse));
                       }});
    // Needs no host, since it just computes a value. The map it returns is what CreateArcElement2
    // takes as its rotation argument.
    members.push_back({QStringLiteral("Matrix3dFromAxisAndRotationAngle"), {}, [](QVariantList &aArgs) {
                           const int axis = int(DrawNumber(DrawArg(aArgs, 0, "Matrix3dFromAxisAndRotationAngle"),
                                                          "Matrix3dFromAxisAndRotationAngle"));
                           // This test guards AxisRotation, whose last case would turn about z for
                           // any number it doesn't know.
                           if (axis < 0 || axis > 2)
                               throw EOleError(QStringLiteral("Matrix3dFromAxisAndRotationAngle: no axis %1").arg(axis));
                           return QVariant(AxisRotation(axis, DrawNumber(DrawArg(aArgs, 1, "Matrix3dFromAxisAndRotationAngle"),
                                                                          "Matrix3dFromAxisAndRotationAngle")));
                       }});
    return members;
}

// Adds AddVertex to an element object. It works on the entity that the element's key leads to at
// the time of the call, so the entity is looked up anew each time.
void CadHostDrawLinesElementMembers(TUstnObject &aElement)
{
    const TUstnElementKey key;
    aElement.Method(QStringLiteral("AddVertex"),
                [key](TDocumentCadHost &aHost, QVariantList &aArgs) {
                    const auto line = std::dynamic_pointer_cast<ICadModelPolyarcEntity>(CadHostUstnEntity(aHost, key));
                    // A closed outline is refused too: its last side runs back to the first
                    // vertex, so a vertex at the end would change the shape instead of extending a
                    // line.
                    if (!line || line->Get_Closed())
                        throw EOleError(QStringLiteral("AddVertex: the element is no line or line string"));
                    const std::array<double, 3> p = CadHostUstnPointValue(DrawArg(aArgs, 0, "AddVertex"), "AddVertex");
                    line->AddVertexB(p[0], p[1], p[2], 0);
                    return QVariant();
                });
}
