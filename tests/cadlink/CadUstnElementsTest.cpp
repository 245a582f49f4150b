// The creation of CAD-model entities as MicroStation V8 elements against a recording MicroStation:
// the calls each kind makes, the text style's justification and background, the progress prompt
// on the test's clock, an error that ends the run, and the polyline with arcs MicroStation refuses.
#include "CadStateTestSupport.h"

#include "CadDrawLines.h"
#include "CadModelImpl.h"
#include "CadModelImplCurves.h"
#include "CadUstnElements.h"
#include "Corvane.h"
#include "KeyValueString.h"
#include "RvxGeometry.h"

#include <cmath>
#include <numbers>

namespace {

using namespace cadstatetest;

// Joins the trace into one std::string with a call per line, so that a failed EXPECT_EQ prints
// both sides as readable text, and an expected trace can be written as one literal with \n between
// the calls.
std::string UstnElemsText(const QStringList &aLines)
{
    return aLines.join(QLatin1Char('\n')).toStdString();
}

// Reads one coordinate out of a point kept as a QVariantMap. A missing key, or a variant that is
// no map, gives 0.0 without any error, so aKey has to match the "X", "Y", "Z" spelling exactly.
double UstnElemsCoordinate(const QVariant &aPoint, const char *aKey)
{
    return aPoint.toMap().value(QLatin1String(aKey)).toDouble();
}

// Fixture that plays MicroStation. AddMembers hangs scripted methods and properties on the
// recording application, and each of them writes a line to Trace when it is called. A test builds
// entities in Drawing, hands them to CreateUstnElement or CreateUstnElements, and then compares
// Trace, the handles the entities took and the kept Style. The handlers capture this fixture and
// the raw Cad pointer, so the objects made here must not be called once the fixture is torn down.
class CadUstnElementsTest : public CadStateTest
{
protected:
    // The order matters: AddMembers fills Cad->App, Cad->Model and Cad->DesignFile and captures
    // Cad itself, so the column has to be chosen before it runs. A test that calls UseColumn again
    // must repeat the dispatch and AddMembers steps as well.
    void SetUp() override
    {
        CadStateTest::SetUp();
        UseColumn(TStateColumn::Ustn);
        CadApplicationDispatch = Cad->App;
        Drawing = CmDocument::Create();
        AddMembers();
    }
    // The global dispatch is let go before the base class tears down, so it does not hold the fake
    // application, whose handlers point into this fixture, beyond the test.
    void TearDown() override
    {
        CadApplicationDispatch.reset();
        Style.clear();
        CadStateTest::TearDown();
    }

    QVariant App() const { return OleVariant(Cad->App); }

    // Gives the object a method that does nothing but leave a line such as "Line1.AddVertex(...)"
    // in the trace; the caller gets an empty variant back. aMember is captured as a bare pointer,
    // so it has to outlive the object; the string literals passed here do.
    void Traced(const std::shared_ptr<TAutomationObject> &aObject, const QString &aName, const char *aMember)
    {
        TStateRecordingCad *cad = Cad.get();
        aObject->Method(QLatin1String(aMember), [cad, aName, aMember](QVariantList &aArgs) {
            cad->Call(aName, aMember, aArgs);
            return QVariant();
        });
    }
    // The write counterpart of Traced: the '=' added to the name makes an assignment read
    // "Line1.Color=(3)" in the trace. The handler keeps its own copy of the byte array, so
    // constData stays valid at each call. The value is traced but not stored.
    void TracedSetter(const std::shared_ptr<TAutomationObject> &aObject, const QString &aName, const char *aProperty)
    {
        TStateRecordingCad *cad = Cad.get();
        const QByteArray member = QByteArray(aProperty) + '=';
        aObject->Setter(QLatin1String(aProperty), [cad, aName, member](const QVariant &aValue) {
            cad->Call(aName, member.constData(), {aValue});
        });
    }

    // A new element named after its kind and number, with id 100 + number.
    std::shared_ptr<TAutomationObject> NewElement(const QString &aKind)
    {
        // One counter serves all kinds, so a number tells the place in the whole sequence and not
        // within a kind. A closed polyline with an arc gives Line1, Arc2, Line3 and ComplexShape4,
        // and its handle is then 100 + 4 = "104".
        ++Created;
        const QString name = aKind + QString::number(Created);
        auto element = std::make_shared<TAutomationObject>();
        element->Value(QStringLiteral("Name"), name);
        element->Value(QStringLiteral("ID"), 100 + Created);
        // PointCells and TextOrigin are read here, when the element is made; a test that changes
        // them afterwards affects just the elements made later.
        element->Value(QStringLiteral("IsPointCell"), PointCells);
        element->Value(QStringLiteral("Origin"), TextOrigin);
        auto parameters = std::make_shared<TAutomationObject>();
        parameters->Value(QStringLiteral("Name"), QStringLiteral("Parameters"));
        TracedSetter(parameters, QStringLiteral("Parameters"), "ScaleFactor");
        // The parameters can be read as an object whose ScaleFactor writes are traced under the
        // name "Parameters"; writing the property back to the element is traced separately by the
        // setter added below.
        element->Value(QStringLiteral("LineStyleParameters"), OleVariant(parameters));
        for (const char *member : {"AddVertex", "AddTextLine", "ScaleUniform", "RotateAboutZ", "Move", "SetXData"})
            Traced(element, name, member);
        for (const char *property : {"Color", "LineStyle", "LineWeight", "Level", "LineStyleParameters"})
            TracedSetter(element, name, property);
        return element;
    }

    // Makes a factory method of the application that records the call first and then returns a
    // fresh element. With this order a call set to fail through Cad->Fails yields no element and
    // uses up no number, so the elements after it are still numbered without a gap.
    void Creates(const char *aMember, const QString &aKind)
    {
        TStateRecordingCad *cad = Cad.get();
        Cad->App->Method(QLatin1String(aMember), [this, cad, aMember, aKind](QVariantList &aArgs) {
            cad->Call(QStringLiteral("Application"), aMember, aArgs);
            return OleVariant(NewElement(aKind));
        });
    }

    // A named object the design file finds.
    static QVariant Named(const QString &aName)
    {
        // The trace prints an object by its Name and without quotes, which is why a level given
        // here shows as Level[A] while a plain string argument shows in quotes.
        auto object = std::make_shared<TAutomationObject>();
        object->Value(QStringLiteral("Name"), aName);
        return OleVariant(object);
    }

    // Installs everything the element code may call, and sets Style back to its starting values.
    // It does not touch Created or Levels, so a test that calls it a second time resets Created
    // itself and keeps any level added before.
    void AddMembers()
    {
        TStateRecordingCad *cad = Cad.get();
        Creates("CreateLineElement2", QStringLiteral("Line"));
        Creates("CreateArcElement3", QStringLiteral("Arc"));
        Creates("CreateArcElement2", QStringLiteral("Arc"));
        Creates("CreateEllipseElement2", QStringLiteral("Ellipse"));
        Creates("CreateShapeElement1", QStringLiteral("Shape"));
        Creates("CreateComplexShapeElement1", QStringLiteral("ComplexShape"));
        Creates("CreateComplexStringElement1", QStringLiteral("ComplexString"));
        Creates("CreateTextElement1", QStringLiteral("Text"));
        Creates("CreateTextNodeElement1", QStringLiteral("TextNode"));
        Creates("CreateCellElement3", QStringLiteral("Cell"));
        // The matrix is a plain string here, so later calls that receive it show "Matrix" in
        // quotes. The trace of this call itself is what proves the axis and the angle.
        Cad->App->Method(QStringLiteral("Matrix3dFromAxisAndRotationAngle"), [cad](QVariantList &aArgs) {
            cad->Call(QStringLiteral("Application"), "Matrix3dFromAxisAndRotationAngle", aArgs);
            return QVariant(QStringLiteral("Matrix"));
        });
        // Turns an element's ID into the text the entity takes as its handle: ID 101 becomes
        // "101".
        Cad->App->Method(QStringLiteral("DLongToString"), [](QVariantList &aArgs) { return QVariant(aArgs.value(0).toString()); });
        for (const char *member : {"ShowCommand", "ShowPrompt", "ShowStatus"})
            Traced(Cad->App, QStringLiteral("Application"), member);
        // Each element added moves the test's clock on by AddElementMs, after the call is
        // recorded. This is the sole source of elapsed time in these tests; with the default of 0
        // no progress percentage is due.
        Cad->Model->Method(QStringLiteral("AddElement"), [this, cad](QVariantList &aArgs) {
            cad->Call(QStringLiteral("Model"), "AddElement", aArgs);
            if (Clock)
                Clock->Advance(AddElementMs);
            return QVariant();
        });

        // The design file's levels and line styles: every name is found but "Brak".
        auto levels = std::make_shared<TAutomationObject>();
        // Find answers names that Levels does not hold, so a successful Find says nothing about
        // which levels the design has. That list is told by Count and Item, and it is what decides
        // whether AddNewLevel is called for a layer.
        levels->Method(QStringLiteral("Find"), [](QVariantList &aArgs) {
            const QString name = aArgs.value(0).toString();
            return name == QLatin1String("Brak") ? QVariant() : Named(QStringLiteral("Level[%1]").arg(name));
        });
        // A getter rather than a fixed value, so that levels appended by AddNewLevel during a run
        // are counted at once.
        levels->Getter(QStringLiteral("Count"), [this] { return QVariant(int(Levels.size())); });
        // Item counts from 1 as MicroStation's collections do, hence the - 1. An index out of
        // range does not fail: QStringList::value gives an empty string and the caller gets an
        // object with an empty name.
        levels->Method(QStringLiteral("Item"), [this](QVariantList &aArgs) {
            return Named(Levels.value(aArgs.value(0).toInt() - 1));
        });
        Traced(levels, QStringLiteral("Levels"), "Rewrite");
        Cad->DesignFile->Value(QStringLiteral("Levels"), OleVariant(levels));
        auto styles = std::make_shared<TAutomationObject>();
        styles->Method(QStringLiteral("Find"), [](QVariantList &aArgs) {
            return Named(QStringLiteral("Style[%1]").arg(aArgs.value(0).toString()));
        });
        Cad->DesignFile->Value(QStringLiteral("LineStyles"), OleVariant(styles));
        // The new name goes into Levels, so Count and Item show it from then on. Duplicates are
        // not refused; adding the same level twice would leave two entries, and two lines in the
        // trace.
        Cad->DesignFile->Method(QStringLiteral("AddNewLevel"), [this, cad](QVariantList &aArgs) {
            cad->Call(QStringLiteral("Document"), "AddNewLevel", aArgs);
            Levels << aArgs.value(0).toString();
            return Named(QStringLiteral("Level[%1]").arg(aArgs.value(0).toString()));
        });

        // The active settings: a text style whose attributes are kept and traced when written.
        auto settings = std::make_shared<TAutomationObject>();
        for (const char *property : {"Level", "LineStyle", "Color", "LineWeight"})
            TracedSetter(settings, QStringLiteral("ActiveSettings"), property);
        auto style = std::make_shared<TAutomationObject>();
        for (const char *name : {"HasBackground", "BackgroundFillColor", "BackgroundBorderColor", "BackgroundBorderLineWeight",
                                 "BackgroundBorderPaddingX", "BackgroundBorderPaddingY", "Slant", "Justification", "Width",
                                 "Height"}) {
            const QString key = QLatin1String(name);
            // Reads what was last written. Slant, Width and Height have no starting value, so
            // until they are written they read as an invalid variant.
            style->Getter(key, [this, key] { return Style.value(key); });
            // The write is recorded before it is kept, so a write set to fail leaves the old value
            // in Style. The tests can therefore check both the order of the writes, in the trace,
            // and the final state, in Style.
            style->Setter(key, [this, cad, key, name](const QVariant &aValue) {
                cad->Call(QStringLiteral("TextStyle"), QByteArray(name).append('=').constData(), {aValue});
                Style.insert(key, aValue);
            });
        }
        settings->Value(QStringLiteral("TextStyle"), OleVariant(style));
        Cad->App->Value(QStringLiteral("ActiveSettings"), OleVariant(settings));
        // The starting values differ from what a masked text writes, so that putting them back can
        // be seen: colours 3 and 4 against 255, weight 2 against 0, vertical padding 0.75 against
        // 0.5. The horizontal padding is 0.5 in both cases and proves nothing by itself.
        // Justification 99 is a value that the alignment table does not give.
        Style = {{QStringLiteral("HasBackground"), true},
                 {QStringLiteral("BackgroundFillColor"), 3},
                 {QStringLiteral("BackgroundBorderColor"), 4},
                 {QStringLiteral("BackgroundBorderLineWeight"), 2},
                 {QStringLiteral("BackgroundBorderPaddingX"), 0.5},
                 {QStringLiteral("BackgroundBorderPaddingY"), 0.75},
                 {QStringLiteral("Justification"), 99}};
    }

    // The trace from the line that begins with aFrom on.
    QStringList TraceFrom(const QString &aFrom) const
    {
        // QStringList::indexOf with a regular expression wants the whole string to match, so the
        // escaped prefix needs the ".*" after it. If nothing begins with aFrom the result is
        // empty, not the full trace.
        const qsizetype at = Trace.indexOf(QRegularExpression(QRegularExpression::escape(aFrom) + QStringLiteral(".*")));
        return at < 0 ? QStringList() : Trace.mid(at);
    }
    QStringList TraceMatching(const QString &aPattern) const
    {
        // Unlike the search in TraceFrom, filter accepts a match anywhere in the line; a pattern
        // meant for the start of a call has to carry its own "^".
        return Trace.filter(QRegularExpression(aPattern));
    }

    std::shared_ptr<ICadModelEntities> ModelSpace() const { return Drawing->Get_ModelSpace(); }

    // Without arcs a plain polyline (kind 2); Bulged a polyline with bulges (kind 23).
    std::shared_ptr<ICadModelPolylineEntity> Polyline(const TCadPoint3DArray &aPoints, bool aClosed)
    {
        return Symbolised(ModelSpace()->Add3DPoly(aPoints), aClosed);
    }
    std::shared_ptr<ICadModelPolyarcEntity> Bulged(const TCadPoint3DArray &aPoints, bool aClosed)
    {
        return Symbolised(ModelSpace()->AddPolyline(aPoints), aClosed);
    }
    // Gives both polyline kinds the same symbology, so that one expected text serves them all. It
    // returns the pointer in its own type, which lets a caller of Bulged go on to SetBulge.
    template <class T>
    std::shared_ptr<T> Symbolised(std::shared_ptr<T> polyline, bool aClosed)
    {
        polyline->Set_Closed(aClosed);
        polyline->Set_LayerName(QStringLiteral("A"));
        polyline->Set_Color(3);
        polyline->Set_Linetype(QStringLiteral("0"));
        polyline->Set_Lineweight(50);
        return polyline;
    }

    // A text at (10, 20) of height 2.5 in colour 5, on the level "T", which is not among the
    // starting Levels, so a whole run has to make it. Line type and weight keep the model's
    // defaults.
    std::shared_ptr<ICadModelTextEntity> Text(const QString &aString, int aAlignment, bool aMask)
    {
        auto text = ModelSpace()->AddText(aString, TCadPoint3D{10, 20, 0}, 2.5);
        text->Set_Alignment(aAlignment);
        text->Set_Mask(aMask);
        text->Set_Color(5);
        text->Set_LayerName(QStringLiteral("T"));
        return text;
    }

    std::shared_ptr<ICadModelDocument> Drawing;
    // Backing store of the active text style: its getters read from here and its setters write
    // here, so after a run it holds the state in which the user's style was left.
    QHash<QString, QVariant> Style;
    // The level names of the design file in the order Item gives them; AddNewLevel appends to it.
    QStringList Levels{QStringLiteral("0"), QStringLiteral("A")};
    // Number of the element made last. Tests that compare names or handles over several cases set
    // it back to 0, so that each case starts again at 1.
    int Created = 0;
    // What a new element answers to IsPointCell. With false a cell is expected to receive its
    // level and no other symbology.
    bool PointCells = false;
    // The origin that each new element reports. It lies off the insertion point used by Text on
    // purpose: 10 - 9.5 = 0.5 and 20 - 19 = 1, which is the move expected on newer versions.
    QVariant TextOrigin = QVariantMap{{QStringLiteral("X"), 9.5}, {QStringLiteral("Y"), 19.0}, {QStringLiteral("Z"), 0.0}};
    // Milliseconds by which the clock advances for each element added to the model.
    qint64 AddElementMs = 0;
};

// The calls each kind makes, written from what MicroStation is to receive. Points as Point3d
// maps; the entity's symbology: colour 3, style "0", weight 50 (MicroStation's 4), level "A".
TEST_F(CadUstnElementsTest, EachKindMakesItsElementInOrder)
{
    const QString p00 = QStringLiteral("{X: 0, Y: 0, Z: 0}");
    const QString p10 = QStringLiteral("{X: 10, Y: 0, Z: 0}");
    const QString p11 = QStringLiteral("{X: 10, Y: 10, Z: 0}");
    // The %1 is the name of the element that receives the symbology. For a closed polyline of
    // three vertices that is the template line and not the shape, for a complex element it is the
    // whole and not its segments. The order of the four writes is part of the expectation.
    const QString symbology = QStringLiteral("%1.Color=(3)\n%1.LineStyle=(Style[0])\n%1.LineWeight=(4)\n%1.Level=(Level[A])");
    // An ellipse about (1, 2), radii 4 and 2, its major axis turned to north, on "A" in colour 3;
    // as an arc, from parameter 1 counter-clockwise by 0.5 (the model keeps that sweep negative).
    const auto ellipseOnA = [this](bool aArc) {
        // The model's rotation and MicroStation's angle differ by a quarter turn: pi / 2 set here
        // is expected as angle 0 in the matrix call. For the arc, the sweep of -0.5 is expected as
        // 0.5 while the start parameter 1 passes unchanged.
        auto ellipse = std::make_shared<CmEllipseEntity>();
        ModelSpace()->AddObj(ellipse, true);
        ellipse->Set_InsertionPoint(TCadPoint3D{1, 2, 0});
        ellipse->Set_MajorRadius(4);
        ellipse->Set_MinorRadius(2);
        ellipse->Set_Rotation(std::numbers::pi / 2);
        if (aArc) {
            ellipse->Set_StartAngle(1);
            ellipse->Set_SweepAngle(-0.5);
        }
        ellipse->Set_LayerName(QStringLiteral("A"));
        ellipse->Set_Color(3);
        ellipse->Set_Linetype(QStringLiteral("0"));
        ellipse->Set_Lineweight(50);
        return ellipse;
    };
    // Make is a function and not a ready entity, so that each entity is built inside the loop,
    // after the trace and the counter are reset. Handle is 100 plus the number of the element that
    // ends in the model, not of the first one made: a shape built on Line1 is element 2 and gives
    // "102".
    struct Case {
        const char *Name;
        std::function<std::shared_ptr<ICadModelEntity>()> Make;
        QString Trace;
        QString Handle;
    };
    const std::vector<Case> cases{
        {"an open polyline: a line string through its vertices at elevation 0",
         [this] { return Polyline({{0, 0, 5}, {10, 0, 5}, {10, 10, 5}}, false); },
         QStringLiteral("Application.CreateLineElement2(Empty, %1, %2)\nLine1.AddVertex(%3, 2)\n").arg(p00, p10, p11) +
             symbology.arg(QStringLiteral("Line1")) + QStringLiteral("\nModel.AddElement(Line1)"),
         QStringLiteral("101")},
        {"a closed polyline of three vertices: a shape on the line as template",
         [this] { return Polyline({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, true); },
         QStringLiteral("Application.CreateLineElement2(Empty, %1, %2)\nLine1.AddVertex(%3, 2)\n").arg(p00, p10, p11) +
             symbology.arg(QStringLiteral("Line1")) +
             QStringLiteral("\nApplication.CreateShapeElement1(Line1, [%1, %2, %3], 0)\nModel.AddElement(Shape2)").arg(p00, p10, p11),
         QStringLiteral("102")},
        {"a closed polyline of two vertices: a line string back to its start",
         [this] { return Polyline({{0, 0, 0}, {10, 0, 0}}, true); },
         QStringLiteral("Application.CreateLineElement2(Empty, %1, %2)\nLine1.AddVertex(%1, 2)\n").arg(p00, p10) +
             symbology.arg(QStringLiteral("Line1")) + QStringLiteral("\nModel.AddElement(Line1)"),
         QStringLiteral("101")},
        {"a closed polyline with an arc: a complex shape of its segments",
         [this] {
             // Bulge 1 belongs to the segment from vertex 1 to vertex 2, (10, 0) to (10, 10). The
             // other two segments stay straight, and the closing one from (10, 10) to (0, 0) has
             // to be made as Line3 although no vertex is repeated for it.
             auto polyline = Bulged({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, true);
             polyline->SetBulge(1, 1); // a half circle bulging to the right, through (15, 5)
             return polyline;
         },
         QStringLiteral("Application.CreateLineElement2(Empty, %1, %2)\n"
                        "Application.CreateArcElement3(Empty, %2, {X: 15, Y: 5, Z: 0}, %3)\n"
                        "Application.CreateLineElement2(Empty, %3, %1)\n"
                        "Application.CreateComplexShapeElement1([Line1, Arc2, Line3], 0)\n")
                 .arg(p00, p10, p11) +
             symbology.arg(QStringLiteral("ComplexShape4")) + QStringLiteral("\nModel.AddElement(ComplexShape4)"),
         QStringLiteral("104")},
        {"an open polyline with an arc: a complex string",
         [this] {
             // The arc's height is bulge times half the chord: 1 * 10 / 2 = 5. The negative sign
             // puts it on the left of the direction of travel, so the middle point is (5, 5). With
             // a single segment the string holds Arc1 alone and is itself element 2.
             auto polyline = Bulged({{0, 0, 0}, {10, 0, 0}}, false);
             polyline->SetBulge(0, -1);
             return polyline;
         },
         QStringLiteral("Application.CreateArcElement3(Empty, %1, {X: 5, Y: 5, Z: 0}, %2)\n"
                        "Application.CreateComplexStringElement1([Arc1])\n")
                 .arg(p00, p10) +
             symbology.arg(QStringLiteral("ComplexString2")) + QStringLiteral("\nModel.AddElement(ComplexString2)"),
         QStringLiteral("102")},
        {"a point: a line of no length at its own height",
         [this] {
             // The height 3 is kept here, whereas the vertices of a polyline at height 5 are
             // expected at 0. Both ends of the line are the same point.
             auto point = ModelSpace()->AddPoint(TCadPoint3D{1, 2, 3});
             point->Set_LayerName(QStringLiteral("A"));
             point->Set_Color(3);
             point->Set_Linetype(QStringLiteral("0"));
             point->Set_Lineweight(50);
             return point;
         },
         QStringLiteral("Application.CreateLineElement2(Empty, {X: 1, Y: 2, Z: 3}, {X: 1, Y: 2, Z: 3})\n") +
             symbology.arg(QStringLiteral("Line1")) + QStringLiteral("\nModel.AddElement(Line1)"),
         QStringLiteral("101")},
        {"a whole ellipse: an ellipse element, its major axis turned from north to east",
         [&] { return ellipseOnA(false); },
         QStringLiteral("Application.Matrix3dFromAxisAndRotationAngle(2, 0)\n"
                        "Application.CreateEllipseElement2(Empty, {X: 1, Y: 2, Z: 0}, 4, 2, \"Matrix\")\n") +
             symbology.arg(QStringLiteral("Ellipse1")) + QStringLiteral("\nModel.AddElement(Ellipse1)"),
         QStringLiteral("101")},
        {"an elliptic arc: an arc element from the start parameter counter-clockwise by the sweep turned round",
         [&] { return ellipseOnA(true); },
         QStringLiteral("Application.Matrix3dFromAxisAndRotationAngle(2, 0)\n"
                        "Application.CreateArcElement2(Empty, {X: 1, Y: 2, Z: 0}, 4, 2, \"Matrix\", 1, 0.5)\n") +
             symbology.arg(QStringLiteral("Arc1")) + QStringLiteral("\nModel.AddElement(Arc1)"),
         QStringLiteral("101")},
        {"a block reference without a name: a line of no length in style 0",
         [this] {
             // The line type "DASHED" is set so that the expected Style[0] can only come from the
             // element code's own choice for a nameless reference, not from the entity.
             auto reference = ModelSpace()->InsertBlock(TCadPoint3D{7, 8, 0}, QString(), 1, 1, 1, 0);
             reference->Set_LayerName(QStringLiteral("A"));
             reference->Set_Color(3);
             reference->Set_Linetype(QStringLiteral("DASHED"));
             reference->Set_Lineweight(50);
             return reference;
         },
         QStringLiteral("Application.CreateLineElement2(Empty, {X: 7, Y: 8, Z: 0}, {X: 7, Y: 8, Z: 0})\n") +
             symbology.arg(QStringLiteral("Line1")) + QStringLiteral("\nModel.AddElement(Line1)"),
         QStringLiteral("101")},
        {"a block reference: a cell scaled and turned about its origin; not a point cell: its level only",
         [this] {
             // Scaling and turning are both made about the insertion point, so the cell stays
             // where it was put. Colour 3 is set to show that it is not passed on: the expected
             // trace has no Color line.
             auto reference = ModelSpace()->InsertBlock(TCadPoint3D{7, 8, 0}, QStringLiteral("DRZEWO"), 2.5, 2.5, 2.5, 0.5);
             reference->Set_LayerName(QStringLiteral("A"));
             reference->Set_Color(3);
             return reference;
         },
         QStringLiteral("Application.CreateCellElement3(\"DRZEWO\", {X: 7, Y: 8, Z: 0}, True)\n"
                        "Cell1.ScaleUniform({X: 7, Y: 8, Z: 0}, 2.5)\n"
                        "Cell1.RotateAboutZ({X: 7, Y: 8, Z: 0}, 0.5)\n"
                        "Cell1.Level=(Level[A])\n"
                        "Model.AddElement(Cell1)"),
         QStringLiteral("101")},
        {"a text of two lines: a text node with one line each",
         [this] { return Text(QStringLiteral("pierwsza\r\ndruga"), 0, false); },
         QStringLiteral("Application.Matrix3dFromAxisAndRotationAngle(2, 0)\n"
                        "TextStyle.Justification=(2)\nTextStyle.Width=(2.5)\nTextStyle.Height=(2.5)\n"
                        "Application.CreateTextNodeElement1(Empty, {X: 10, Y: 20, Z: 0}, \"Matrix\")\n"
                        "TextNode1.AddTextLine(\"pierwsza\")\nTextNode1.AddTextLine(\"druga\")\n"
                        "TextNode1.LineWeight=(0)\nTextNode1.Level=(Level[T])\nTextNode1.Color=(5)\n"
                        "Model.AddElement(TextNode1)"),
         QStringLiteral("101")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        Trace.clear();
        Created = 0;
        const std::shared_ptr<ICadModelEntity> entity = c.Make();
        // A handle the entity has beforehand, so that the comparison below shows it was replaced
        // by the new element's ID and not merely filled in.
        entity->Set_Handle(QStringLiteral("2F"));
        // Passed by reference: it carries the state of the text background from one entity to the
        // next. It starts as false and the text case has no mask, so no HasBackground write is
        // expected in that trace.
        bool maskOn = false;
        TCadDrawCounts counts;
        CreateUstnElement(entity, App(), maskOn, &counts);
        EXPECT_EQ(UstnElemsText(Trace), c.Trace.toStdString());
        EXPECT_EQ(entity->Get_Handle(), c.Handle);
        // One entity counts once, however many elements were made for it; the closed polyline with
        // an arc makes four.
        EXPECT_EQ(counts.Drawn, 1);
    }
}

// The justification of the text style follows the alignment code; 3, 4, 5 and codes above 14
// leave the one the text before set.
TEST_F(CadUstnElementsTest, JustificationFollowsTheAlignmentTable)
{
    // Indexed by the alignment code, 0 to 15. The 14 at codes 3, 4 and 5 is left over from code 2,
    // and the last 24 from code 14. The values hold only when the codes are run in rising order on
    // the same Style; running one of those codes alone would leave the starting 99.
    const int expected[] = {2, 8, 14, 14, 14, 14, 0, 6, 12, 1, 7, 13, 16, 20, 24, 24};
    bool maskOn = false;
    for (int alignment = 0; alignment < int(std::size(expected)); ++alignment) {
        SCOPED_TRACE(alignment);
        CreateUstnElement(Text(QStringLiteral("a"), alignment, false), App(), maskOn);
        EXPECT_EQ(Style.value(QStringLiteral("Justification")).toInt(), expected[alignment]);
    }
}

// On version 10 and later a single-line text is moved back onto its insertion point by what its
// origin lies off it; before version 10, and for text nodes, it stays as made.
TEST_F(CadUstnElementsTest, NewerVersionsMoveSingleLineTextsOntoTheInsertionPoint)
{
    // The third case uses a lone \r as its line break, which is enough to make a text node, and a
    // node is not moved even on the newer version.
    struct Case {
        float Version;
        const char *String;
        bool Moved;
    } const cases[] = {{10.1402f, "jedna", true}, {8.11f, "jedna", false}, {10.1402f, "dwie\rlinie", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.String);
        SCOPED_TRACE(c.Version);
        Trace.clear();
        CadProductVersion = c.Version;
        bool maskOn = false;
        CreateUstnElement(Text(QString::fromUtf8(c.String), 0, false), App(), maskOn);
        const QStringList moves = TraceMatching(QStringLiteral("\\.Move\\("));
        if (c.Moved)
            EXPECT_EQ(UstnElemsText(moves), "Text1.Move({X: 0.5, Y: 1, Z: 0})");
        else
            EXPECT_TRUE(moves.isEmpty()) << UstnElemsText(moves);
        // Numbers the next case's element from 1 again, so that the name in the expected move does
        // not depend on the order of the cases.
        Created = 0;
    }
}

// A whole run: levels the design lacks are made; two masked texts switch the background on once,
// the text after them off; the style's background attributes come back at the end; the counts
// tell points and ellipses drawn and a plain vertex list not drawn.
TEST_F(CadUstnElementsTest, RunSwitchesTheMaskOnlyWhenItChangesAndPutsTheStyleBack)
{
    // The two masked texts stand next to each other to show that the second causes no further
    // switch, and the unmasked one follows to force the switch back. All three lie on "T", which
    // must still be made just once.
    Text(QStringLiteral("a"), 0, true);
    Text(QStringLiteral("b"), 0, true);
    Text(QStringLiteral("c"), 0, false);
    ModelSpace()->AddPoint(TCadPoint3D{1, 2, 0})->Set_LayerName(QStringLiteral("Nowa"));
    // A bare vertex list is no drawable kind. It has a handle and data of its own so that the
    // checks below can show that both are left alone when nothing is drawn.
    auto plain = std::make_shared<CmVertexListEntity>();
    plain->AppendVertex(1, 1, 0);
    plain->Set_Handle(QStringLiteral("3A"));
    plain->Set_XDataString(QStringLiteral("ID=7"));
    ModelSpace()->AddObj(plain, true);

    const TCadDrawCounts counts = CreateUstnElements(ModelSpace());

    // The three texts and the point; the vertex list is the one not drawn and is not counted as
    // failed.
    EXPECT_EQ(counts.Drawn, 4);
    EXPECT_EQ(counts.NotDrawn, 1);
    EXPECT_EQ(counts.Failed, 0);
    EXPECT_EQ(plain->Get_Handle(), QStringLiteral("3A"));
    EXPECT_EQ(plain->Get_XDataString(), QStringLiteral("ID=7"));
    // The levels the design lacks ("0" and "A" it has) are made active one by one.
    EXPECT_EQ(UstnElemsText(TraceMatching(QStringLiteral("^ActiveSettings\\.Level="))),
              "ActiveSettings.Level=(Level[T])\nActiveSettings.Level=(Level[Nowa])");
    EXPECT_EQ(UstnElemsText(TraceMatching(QStringLiteral("^TextStyle\\.HasBackground="))),
              "TextStyle.HasBackground=(False)\n"  // the run starts with the background off
              "TextStyle.HasBackground=(True)\n"   // the first masked text
              "TextStyle.HasBackground=(False)\n"  // the text without a mask
              "TextStyle.HasBackground=(True)");   // put back
    // Colours and border weight are written at the switch, before the first masked text, and not
    // again for the second. The padding appears twice, once for each of the two masked texts. The
    // last five writes are the starting values coming back; the 0.75 is what tells the restored
    // padding from the written one.
    EXPECT_EQ(UstnElemsText(TraceMatching(QStringLiteral("^TextStyle\\.Background"))),
              "TextStyle.BackgroundFillColor=(255)\nTextStyle.BackgroundBorderColor=(255)\n"
              "TextStyle.BackgroundBorderLineWeight=(0)\n"
              "TextStyle.BackgroundBorderPaddingX=(0.5)\nTextStyle.BackgroundBorderPaddingY=(0.5)\n"
              "TextStyle.BackgroundBorderPaddingX=(0.5)\nTextStyle.BackgroundBorderPaddingY=(0.5)\n"
              "TextStyle.BackgroundFillColor=(3)\nTextStyle.BackgroundBorderColor=(4)\n"
              "TextStyle.BackgroundBorderLineWeight=(2)\n"
              "TextStyle.BackgroundBorderPaddingX=(0.5)\nTextStyle.BackgroundBorderPaddingY=(0.75)");
    // A masked text takes its colour from the active settings, not on the element.
    EXPECT_EQ(UstnElemsText(TraceMatching(QStringLiteral("^(ActiveSettings|Text\\d|Line\\d)\\.Color="))),
              "ActiveSettings.Color=(0)\nActiveSettings.Color=(5)\nActiveSettings.Color=(5)\nText3.Color=(5)\nLine4.Color=(0)");
    // The two empty status texts come before the default command is started, so the levels are
    // made ahead of the drawing. No percentage appears among the prompts because the clock stands
    // still with AddElementMs at 0.
    EXPECT_EQ(UstnElemsText(TraceMatching(QStringLiteral("^(Application\\.Show|CommandState)"))),
              "Application.ShowStatus(\"\")\nApplication.ShowStatus(\"\")\n"  // after each level made
              "CommandState.StartDefaultCommand()\n"
              "Application.ShowCommand(\"Import GML\")\nApplication.ShowPrompt(\"Tworzę obiekty...\")\n"
              "Application.ShowStatus(\"\")");
}

// The prompt shows the share done when more than two seconds of the test's clock have passed.
TEST_F(CadUstnElementsTest, ProgressPromptFollowsTheClock)
{
    // Eight points at 700 ms each: after the third the clock shows 2100 ms, more than 2000, and
    // its index 2 gives 2 * 100 / 8 = 25. Counting starts anew, the sixth is again 2100 ms on, and
    // 5 * 100 / 8 = 62.5 is cut to 62. The last two add just 1400 ms and bring no prompt.
    for (int i = 0; i < 8; ++i)
        ModelSpace()->AddPoint(TCadPoint3D{double(i), 0, 0});
    AddElementMs = 700;
    CreateUstnElements(ModelSpace());
    EXPECT_EQ(UstnElemsText(TraceMatching(QStringLiteral("^Application\\.ShowPrompt"))),
              "Application.ShowPrompt(\"Tworzę obiekty...\")\n"
              "Application.ShowPrompt(\"Tworzę obiekty  [wykonano 25%]\")\n"  // 2100 ms after entity 2
              "Application.ShowPrompt(\"Tworzę obiekty  [wykonano 62%]\")"); // 2100 ms after entity 5
}

// An error of MicroStation ends the run: "ERROR i" in the status field, the error passes on, the
// text style's background comes back, and the entity gets neither handle nor data.
TEST_F(CadUstnElementsTest, ErrorEndsTheRunAndPutsTheStyleBack)
{
    // The failing text stands between two points. The one before makes its index 1, the number in
    // "ERROR 1", as entities count from 0; the one after would show in the trace if the run went
    // on.
    ModelSpace()->AddPoint(TCadPoint3D{1, 2, 0});
    auto failing = Text(QStringLiteral("x"), 0, true);
    failing->Set_Handle(QStringLiteral("2B"));
    failing->Set_XDataString(QStringLiteral("ID=9"));
    ModelSpace()->AddPoint(TCadPoint3D{3, 4, 0});
    // The number is that of the call to fail, counted from 1: here the first creation of a text.
    Cad->Fails[QStringLiteral("Application.CreateTextElement1")] = {1};

    EXPECT_THROW(CreateUstnElements(ModelSpace()), EOleError);

    EXPECT_EQ(failing->Get_Handle(), QStringLiteral("2B"));
    EXPECT_TRUE(TraceMatching(QStringLiteral("SetXData")).isEmpty());
    // From the failed call on, the filter keeps creations, model calls and status texts. That
    // nothing but the error status follows proves that neither the text nor the second point was
    // added.
    EXPECT_EQ(UstnElemsText(TraceFrom(QStringLiteral("Application.CreateTextElement1")).filter(QRegularExpression(QStringLiteral("^(Application.ShowStatus|Application.Create|Model)")))),
              "Application.CreateTextElement1(Empty, \"x\", {X: 10, Y: 20, Z: 0}, \"Matrix\") !failed\n"
              "Application.ShowStatus(\"ERROR 1\")");
    // HasBackground alone would not prove the restoring, as a masked text switches it to true
    // itself. The fill colour and the vertical padding do, since a masked text writes other values
    // there.
    EXPECT_EQ(Style.value(QStringLiteral("HasBackground")).toBool(), true);
    EXPECT_EQ(Style.value(QStringLiteral("BackgroundFillColor")).toInt(), 3);
    EXPECT_EQ(Style.value(QStringLiteral("BackgroundBorderPaddingY")).toDouble(), 0.75);
}

// A polyline with arcs MicroStation refuses: on version 10 and later tried three times, before it
// once; then a line string with points along the arc, each chord within 0.001 of it.
TEST_F(CadUstnElementsTest, RefusedPolylineWithArcsBecomesALineStringAlongItsArcs)
{
    struct Case {
        float Version;
        std::set<int> Failing;
        int Attempts;
        bool Complex;
    };
    // Failing holds the numbers of the calls that fail, counted from 1, and 0 stands for every
    // call. In the last case calls 1 and 2 fail and the third succeeds, so the complex string is
    // still made and the line string is not needed.
    const Case cases[] = {{10.1002f, {0}, 3, false}, {8.11f, {0}, 1, false}, {10.1002f, {1, 2}, 3, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Version);
        SCOPED_TRACE(c.Attempts);
        // Each case repeats the steps of SetUp in the same order. The counts below are per case,
        // so they rely on the column starting with an empty trace and with its own count of calls.
        UseColumn(TStateColumn::Ustn);
        CadApplicationDispatch = Cad->App;
        AddMembers();
        Created = 0;
        CadProductVersion = c.Version;
        Cad->Fails[QStringLiteral("Application.CreateArcElement3")] = c.Failing;
        auto polyline = Bulged({{0, 0, 0}, {10, 0, 0}}, false);
        // A bulge of 0.5 over a chord of 10 gives a height of 0.5 * 10 / 2 = 2.5 and a radius of
        // 10 * (1 + 0.25) / (4 * 0.5) = 6.25. Being positive it lies to the right of the
        // direction, so the arc runs below the x axis with its centre at (5, 3.75).
        polyline->SetBulge(0, 0.5);
        bool maskOn = false;
        CreateUstnElement(polyline, App(), maskOn);
        EXPECT_EQ(TraceMatching(QStringLiteral("CreateArcElement3")).size(), c.Attempts);
        EXPECT_EQ(TraceMatching(QStringLiteral("CreateComplexStringElement1")).size(), c.Complex ? 1 : 0);
        const QStringList added = TraceMatching(QStringLiteral("^Model\\.AddElement"));
        // Whatever the attempts, a single element may reach the model. ASSERT stops the test here
        // because the reading of the points below makes sense for just one line string.
        ASSERT_EQ(added.size(), 1);
        if (c.Complex)
            continue;
        // The line string: its first two points made the line, the others were added in order.
        std::vector<QVariant> points;
        // Rebuilds the vertices from the trace. The creation call carries the first two points and
        // each AddVertex one more. The polyline has a single segment, an arc, so the first
        // CreateLineElement2 can only belong to the line string.
        for (const QString &line : TraceFrom(QStringLiteral("Application.CreateLineElement2"))) {
            // Takes whole numbers, decimals and exponents such as 1e-15. Z has to be matched for
            // the point to be recognised but is not kept.
            static const QRegularExpression point(QStringLiteral("\\{X: ([-0-9.e]+), Y: ([-0-9.e]+), Z: ([-0-9.e]+)\\}"));
            for (auto it = point.globalMatch(line); it.hasNext();) {
                const auto m = it.next();
                points.push_back(QVariantMap{{QStringLiteral("X"), m.captured(1).toDouble()}, {QStringLiteral("Y"), m.captured(2).toDouble()}});
            }
            // The first call on the line other than AddVertex, its symbology, marks the end of the
            // vertices.
            if (line.startsWith(QLatin1String("Line")) && !line.contains(QLatin1String("AddVertex")))
                break;
        }
        // Guards the front and back reads below, and rules out an arc that was replaced by little
        // more than its chord.
        ASSERT_GT(points.size(), 4u);
        double xc = 0, yc = 0, radius = 0, sweep = 0, start = 0;
        // Centre and radius come from the bulge itself and not from the trace, so the points are
        // measured against the intended arc.
        BulgeToArc(0, 0, 10, 0, 0.5, xc, yc, radius, sweep, start);
        EXPECT_NEAR(UstnElemsCoordinate(points.front(), "X"), 0, 1e-12);
        EXPECT_NEAR(UstnElemsCoordinate(points.back(), "X"), 10, 1e-12);
        for (size_t k = 0; k < points.size(); ++k) {
            const double x = UstnElemsCoordinate(points[k], "X"), y = UstnElemsCoordinate(points[k], "Y");
            // Every point on the arc (on its side of the chord), every chord's middle within 0.001.
            EXPECT_NEAR(std::hypot(x - xc, y - yc), radius, 1e-9);
            // Distance from the centre alone would also accept the rest of the circle, above the
            // chord; this holds the points to the side the bulge asks for.
            EXPECT_LE(y, 1e-12);
            if (k > 0) {
                const double mx = (x + UstnElemsCoordinate(points[k - 1], "X")) / 2;
                const double my = (y + UstnElemsCoordinate(points[k - 1], "Y")) / 2;
                // Radius minus the distance of the chord's middle from the centre is the largest
                // gap between chord and arc. With radius 6.25 a gap of 0.001 allows chords of
                // about 0.22. The 1e-12 is room for rounding.
                EXPECT_LE(radius - std::hypot(mx - xc, my - yc), 0.001 + 1e-12);
            }
        }
    }
}

// A circle whose drawing command fails takes no handle and puts no extended data on the element
// drawn last; it is counted failed and the run goes on.
TEST_F(CadUstnElementsTest, FailedCircleTakesNoHandleAndWritesNoData)
{
    auto circle = ModelSpace()->AddCircle(TCadPoint3D{1, 2, 0}, 3);
    circle->Set_Handle(QStringLiteral("4C"));
    circle->Set_XDataString(QStringLiteral("ID=1"));
    ModelSpace()->AddPoint(TCadPoint3D{3, 4, 0});
    // Stands for the element drawn before the run. Were the circle to take the last handle in
    // spite of its failure, it would end with "99" and not keep "4C".
    LastCreatedHandle = QStringLiteral("99");
    // The circle is drawn through CreateArcElement2. Unlike the failing text above, this failure
    // does not leave the run as an exception: it is counted, and the point after it is still
    // drawn.
    Cad->Fails[QStringLiteral("Application.CreateArcElement2")] = {1};

    const TCadDrawCounts counts = CreateUstnElements(ModelSpace());

    EXPECT_EQ(counts.Failed, 1);
    EXPECT_EQ(counts.Drawn, 1);
    EXPECT_EQ(circle->Get_Handle(), QStringLiteral("4C"));
    EXPECT_TRUE(TraceMatching(QStringLiteral("SetXData")).isEmpty()) << UstnElemsText(Trace);
}

// A block's attribute texts carry "LINK=" and the reference's handle; the reference's link named
// by an attribute's "AL" key is rewritten to the attribute text's handle; a complex entity's
// members all carry its data and it takes its first member's handle.
TEST_F(CadUstnElementsTest, AttributeLinksAndComplexMembersTakeTheirHandles)
{
    auto reference = ModelSpace()->InsertBlock(TCadPoint3D{7, 8, 0}, QStringLiteral("SŁUP"), 1, 1, 1, 0);
    reference->Set_XDataString(QStringLiteral("NR=12;OPIS=x"));
    // The attribute's "AL" names the key NR, whose value "12" in the reference's data equals this
    // text; that match is what lets the link be rewritten.
    auto number = reference->GetAttributes()->AddText(QStringLiteral("12"), TCadPoint3D{7, 9, 0}, 1);
    number->Set_XDataString(QStringLiteral("AL=NR"));
    auto other = reference->GetAttributes()->AddText(QStringLiteral("y"), TCadPoint3D{7, 10, 0}, 1);
    // The counterpart: OPIS exists in the reference's data but its value is "x" while this text is
    // "y", so the key alone must not be enough.
    other->Set_XDataString(QStringLiteral("AL=OPIS"));

    auto complex = std::make_shared<CmComplexEntity>();
    complex->Set_XDataString(QStringLiteral("ID=5"));
    // The members get no data of their own, so what they hold afterwards can only have come from
    // the complex entity.
    auto first = complex->Get_Members()->AddPoint(TCadPoint3D{1, 1, 0});
    auto second = complex->Get_Members()->AddPoint(TCadPoint3D{2, 2, 0});
    ModelSpace()->AddObj(complex, true);

    bool maskOn = false;
    // The order fixes the numbers: the cell is 101 and its two attribute texts 102 and 103, so the
    // first member of the complex entity, drawn next, is 104.
    CreateUstnElement(reference, App(), maskOn);
    CreateUstnElement(complex, App(), maskOn);

    EXPECT_EQ(reference->Get_Handle(), QStringLiteral("101"));
    EXPECT_EQ(number->Get_Handle(), QStringLiteral("102"));
    // The link replaces the attribute's own data; "AL=NR" is gone once it has been used.
    EXPECT_EQ(number->Get_XDataString(), QStringLiteral("LINK=101"));
    // "y" answers neither the number nor the text "x": that link stays.
    EXPECT_EQ(reference->Get_XDataString(), QStringLiteral("NR=$texthandle[102,\"12\"];OPIS=x"));
    EXPECT_EQ(first->Get_XDataString(), QStringLiteral("ID=5"));
    EXPECT_EQ(second->Get_XDataString(), QStringLiteral("ID=5"));
    EXPECT_EQ(complex->Get_Handle(), first->Get_Handle());
    EXPECT_EQ(first->Get_Handle(), QStringLiteral("104"));
}

} // namespace
