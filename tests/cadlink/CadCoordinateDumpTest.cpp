// The coordinate dump of selected line elements against scripted programs: the MicroStation
// macro as the program reads it, and the files the TurboCAD, DesignCAD and CorelDRAW roads write
// from their automation objects; golden texts written by hand from the line forms of each road.
#include "CadCoordinateDump.h"
#include "CadStateTestSupport.h"

#include <QRegularExpression>

using namespace cadstatetest;

namespace {

using TCoordObject = std::shared_ptr<TAutomationObject>;

// Makes an empty scripted automation object. The tests build each program, document, collection,
// entity and point from these, nesting one in another through OleVariant. A dump is then judged by
// the text of the file it leaves and by how often a scripted method was called.
TCoordObject CoordObject()
{
    return std::make_shared<TAutomationObject>();
}

// A collection of Count and Item(i), the first item at aBase.
TCoordObject CoordCollection(const QVariantList &aItems, int aBase)
{
    // The lambda holds its own copy of the items, so the collection stays usable after the
    // caller's list is gone.
    auto collection = CoordObject();
    collection->Value(QStringLiteral("Count"), int(aItems.size()));
    collection->Method(QStringLiteral("Item"), [aItems, aBase](QVariantList &aArgs) {
        // Turns the program's own numbering into a list index. With aBase 1, Item(1) gives index
        // 0, while Item(0) gives -1 and throws. A call without an argument counts as Item(0),
        // which is the first item only where aBase is 0.
        const int index = aArgs.value(0).toInt() - aBase;
        if (index < 0 || index >= aItems.size())
            throw EOleError(QStringLiteral("Index out of range"));
        return aItems.at(index);
    });
    return collection;
}

// A point object with the members a road reads.
QVariant CoordPoint(const char *aX, double aXValue, const char *aY, double aYValue)
{
    // The member names are parameters because they differ between object models; the Corel test
    // passes PositionX and PositionY.
    auto point = CoordObject();
    point->Value(QLatin1String(aX), aXValue).Value(QLatin1String(aY), aYValue);
    return OleVariant(point);
}

// Reads the file in binary, without QIODevice::Text, so the \r\n line ends stay visible to the
// comparisons. A file that cannot be opened yields a marker text instead of an empty string, which
// tells it apart from a file with nothing in it.
QString CoordFileText(const QString &aPath)
{
    QFile file(aPath);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<no file>");
    return QString::fromLatin1(file.readAll());
}

// Fixture for all the roads. An automation test calls Run to put a bare program and document in
// place, hangs its selection on Document, and then calls DumpUstnElementCoordinates. The macro and
// editor tests go without Run and set up their column themselves.
class CadCoordinateDumpTest : public CadStateTest
{
protected:
    // A program of the platform running with its document, whose members the test adds.
    TCoordObject Run(int aPlatform, const QString &aProgId, const QString &aDocumentProperty)
    {
        // The column is chosen first and the platform assigned after it, so the same column serves
        // TurboCAD, DesignCAD and CorelDRAW alike.
        UseColumn(TStateColumn::TurboCad);
        CadPlatform = aPlatform;
        CadUseOle = true;
        App = CoordObject();
        Document = CoordObject();
        // The property that leads to the document is named by the caller: ActiveDrawing for
        // TurboCAD, ActiveDocument for DesignCAD and CorelDRAW.
        App->Value(aDocumentProperty, OleVariant(Document));
        Document->Value(QStringLiteral("ActiveView"), OleVariant(CoordObject()));
        Document->Value(QStringLiteral("Entities"), OleVariant(CoordObject()));
        // Registering the object under its ProgID is what makes the program count as running. The
        // test that expects no program leaves this step out.
        RegisterActiveObject(aProgId, App);
        return Document;
    }

    // Each Run replaces both objects, so a test that calls it in a loop must attach its selection
    // again on every pass.
    TCoordObject App, Document;
    // Owned by the fixture so that the window shown by the Corel test lives until the test object
    // is destroyed.
    std::unique_ptr<QWindow> CorelWindow;
};

} // namespace

TEST_F(CadCoordinateDumpTest, MacroAsMicroStationReadsIt)
{
    // One entry per macro line, with tabs and trailing blanks significant. $TMP and $U1 are the
    // placeholders that Normalised puts in for the temporary folder and the unique file name,
    // which change from run to run.
    const QStringList golden{
        "Option Base 1", "Sub main", "Dim element as New MbeElement", "Dim elemSet   as New MbeElementSet",
        "Dim setMember as MbeSetMember", "Dim elemText as String", "Dim filePos as Long", "dim point\tas MbePoint",
        "dim points() \tas MbePoint", "dim iPoint \t\tas Integer", "dim VtxAlert        as Integer ",
        "dim level\t\tas Integer", "Open \"$TMP/$U1.tmp\" For Output As #1",
        "If elemSet.fromSelectionSet (1) <> MBE_Success Then", "If elemSet.fromFence () <> MBE_Success Then",
        QStringLiteral("MbeWritePrompt \"Nie zaznaczono żadnych elementów i nie zdefiniowano ogrodzenia\"   "), "Else",
        QStringLiteral("MbeWriteStatus \"Czytanie zawartości ogrodzenia...\""), "End If", "Else",
        QStringLiteral("MbeWriteStatus \"Czytanie zaznaczonych elementów...\""), "End If",
        "status = elemSet.getFirst (setMember)", "Do While status = MBE_Success",
        "filePos = element.fromFile (setMember.filePos, setMember.fileNum)",
        "If (element.type=MBE_Line)or(element.type=MBE_LineString)or(element.type=MBE_MultiLine) Then",
        "If element.getPoints (points) = MBE_Success Then", "For iPoint = LBound(points) To Ubound(points)",
        "print #1, iPoint;\" \";points(iPoint).x;\" \";points(iPoint).y;\" \";points(iPoint).z;\" \";element.level;\" \";Str$(element.filePos)",
        "Next iPoint", "End If", "End If", "status = elemSet.getNext (setMember)", "Loop", "Close #1",
        "MbeWriteStatus \"\"", "End Sub"};
    struct TCase {
        TStateColumn Column;
        float Version;
    };
    // MicroStation V7, and V8 below version 10 (or with no version read), run the macro.
    for (const TCase &c : {TCase{TStateColumn::Ustn7, 7.0f}, TCase{TStateColumn::Ustn, 8.11f},
                           TCase{TStateColumn::UstnDde, std::numeric_limits<float>::quiet_NaN()}}) {
        SCOPED_TRACE(StateColumnName(c.Column));
        UseColumn(c.Column);
        // NaN stands for a version that was not read. It compares false with every number, so this
        // row checks that an unknown version still leads to the macro.
        CadProductVersion = c.Version;
        // The macro prints two points of a line.
        Cad->MacroAnswer = {QStringLiteral(" 1  100.5  200.25  0  3  1024"), QStringLiteral(" 2  101  201  0  3  1024")};
        QString fileName = QStringLiteral("kept");
        EXPECT_EQ(DumpUstnElementCoordinates(fileName, 4, 1), 1);
        // Stops the test here when nothing was sent, because last() on an empty list is not
        // allowed.
        ASSERT_FALSE(Cad->Received.isEmpty());
        QStringList macro = Normalised(Cad->Received.last()).split(QRegularExpression(QStringLiteral("\r?\n")));
        // The channel's own completion lines follow the macro's "End Sub"-less body.
        const QStringList body = macro.mid(0, golden.size() - 1);
        // Both sides are cut one line short of the golden list, so its final "End Sub" is not
        // compared.
        EXPECT_EQ(body, golden.mid(0, golden.size() - 1));
        // The returned name normalises to the same text as the name in the macro's Open line: the
        // caller gets the very file the macro writes to.
        EXPECT_EQ(Normalised(fileName), QStringLiteral("$TMP/$U1.tmp"));
        EXPECT_EQ(CoordFileText(fileName), QStringLiteral(" 1  100.5  200.25  0  3  1024\r\n 2  101  201  0  3  1024\r\n"));
        // The caller owns the returned file. It has to go before the check below, which would
        // otherwise find it among the .tmp files left behind.
        QFile::remove(fileName);
        EXPECT_TRUE(LeftFiles().filter(QStringLiteral(".tmp")).isEmpty());
    }
}

TEST_F(CadCoordinateDumpTest, TurboCadSelection)
{
    Run(cadTurboCad, QStringLiteral("TurboCAD.Application"), QStringLiteral("ActiveDrawing"));
    // Vertices(j) of a graphic; aFailY: the vertex whose y cannot be read.
    const auto graphic = [](const char *aType, std::vector<std::array<double, 3>> aVertices, int aFailY = -1) {
        auto item = CoordObject();
        item->Value(QStringLiteral("Type"), QLatin1String(aType));
        // Vertices counts from 0, and the graphic offers no vertex count: the error past the last
        // vertex is the only sign of the end. A graphic of two vertices answers 0 and 1 and throws
        // at 2.
        item->Method(QStringLiteral("Vertices"), [aVertices, aFailY](QVariantList &aArgs) {
            const int j = aArgs.value(0).toInt();
            if (j < 0 || j >= int(aVertices.size()))
                throw EOleError(QStringLiteral("Invalid index"));
            auto vertex = CoordObject();
            vertex->Value(QStringLiteral("x"), aVertices[size_t(j)][0]).Value(QStringLiteral("z"), aVertices[size_t(j)][2]);
            // The y member exists but throws when read, while x and z of the same vertex can still
            // be read. This shows whether a half-read vertex leaves a partial line.
            if (j == aFailY)
                vertex->Getter(QStringLiteral("y"), []() -> QVariant { throw EOleError(QStringLiteral("No y")); });
            else
                vertex->Value(QStringLiteral("y"), aVertices[size_t(j)][1]);
            return OleVariant(vertex);
        });
        return OleVariant(item);
    };
    Document->Value(QStringLiteral("Graphics"), OleVariant(CoordObject()));
    // TurboCAD's selection counts from 0. The TEXT item sits between two graphics, so the dump
    // must pass over it and carry on, not stop there.
    Document->Value(QStringLiteral("Selection"),
                    OleVariant(CoordCollection({graphic("GRAPHIC", {{1.5, 2.25, 0}, {10, -20.125, 3}}),
                                                graphic("TEXT", {{5, 5, 5}}),
                                                graphic("GRAPHIC", {{7, 8, 0}, {9, 10, 0}, {11, 12, 0}}, 1)},
                                               0)));
    QString fileName = QStringLiteral("kept");
    EXPECT_EQ(DumpUstnElementCoordinates(fileName, 4, 1), 1);
    // Vertex numbers start again at 0 for each graphic. The last graphic gives only its vertex 0:
    // y of vertex 1 fails, so neither that vertex nor the readable vertex 2 after it is written.
    EXPECT_EQ(CoordFileText(fileName), QStringLiteral("0 1.500000 2.250000 0.000000 0\r\n"
                                                      "1 10.000000 -20.125000 3.000000 0\r\n"
                                                      "0 7.000000 8.000000 0.000000 0\r\n"));
    QFile::remove(fileName);
    EXPECT_TRUE(LeftFiles().isEmpty()) << LeftFiles().join(QLatin1Char(' ')).toStdString();
}

TEST_F(CadCoordinateDumpTest, DesignCadLinesOfTwoPointsAndMore)
{
    for (const bool noBox : {false, true}) {
        SCOPED_TRACE(noBox);
        Run(cadDesignCad, QStringLiteral("DesignCAD.Application"), QStringLiteral("ActiveDocument"));
        CadDcadNoBoundingBox = noBox;
        // Declared inside the loop so that each pass counts from nothing. The entities refer to
        // this list by reference, so GetPoint must not be called once the pass is over.
        QList<int> argumentCounts;
        const auto entity = [&argumentCounts](int aType, std::vector<std::array<double, 3>> aPoints) {
            auto item = CoordObject();
            item->Value(QStringLiteral("EntityType"), aType).Value(QStringLiteral("PointsCount"), int(aPoints.size()));
            // GetPoint hands its answer back through the arguments: index in the first, then x, y
            // and, if there is room, z. Points count from 1, so index 1 reads aPoints[0]; a call
            // needs at least three arguments.
            item->Method(QStringLiteral("GetPoint"), [aPoints, &argumentCounts](QVariantList &aArgs) {
                argumentCounts << int(aArgs.size());
                const auto &p = aPoints.at(size_t(aArgs.value(0).toInt() - 1));
                aArgs[1] = p[0];
                aArgs[2] = p[1];
                // With three arguments there is no place for z, and the caller never learns the
                // height stored in the point.
                if (aArgs.size() > 3)
                    aArgs[3] = p[2];
                return QVariant();
            });
            return OleVariant(item);
        };
        // Only the middle entity should be dumped. The first has the same type 10 but a single
        // point, and the last has two points but type 3.
        Document->Value(QStringLiteral("Selection"),
                        OleVariant(CoordCollection({entity(10, {{1, 2, 3}}), entity(10, {{100.5, 200.25, 1}, {101, 201, 2}}),
                                                    entity(3, {{5, 5, 5}, {6, 6, 6}})},
                                                   1)));
        QString fileName = QStringLiteral("kept");
        EXPECT_EQ(DumpUstnElementCoordinates(fileName, 4, 1), 1);
        // Without the z argument the height is written as zero: the first point gives 0.000000
        // where the four-argument call gives 1.000000.
        EXPECT_EQ(CoordFileText(fileName), noBox ? QStringLiteral("0 100.500000 200.250000 0.000000 0\r\n"
                                                                  "1 101.000000 201.000000 0.000000 0\r\n")
                                                 : QStringLiteral("0 100.500000 200.250000 1.000000 0\r\n"
                                                                  "1 101.000000 201.000000 2.000000 0\r\n"));
        // Two calls in all, one for each point of the dumped line, so GetPoint is not called on
        // the two entities passed over.
        EXPECT_EQ(argumentCounts, (QList<int>{noBox ? 3 : 4, noBox ? 3 : 4}));
        QFile::remove(fileName);
    }
    // The flag is global and the last pass leaves it true, so it is put back for the tests that
    // run later.
    CadDcadNoBoundingBox = false;
}

TEST_F(CadCoordinateDumpTest, CorelCurvesAndConnectors)
{
    Run(cadCorelDraw, QStringLiteral("CorelDRAW.Application.15"), QStringLiteral("ActiveDocument"));
    CorelWindow = std::make_unique<QWindow>();
    CorelWindow->setTitle(QStringLiteral("CorelDRAW X5 - rysunek"));
    CorelWindow->resize(200, 100);
    CorelWindow->show();
    enum class TSel { Yes, No, Unknown };
    // Builds a shape with just its type and selection state; the caller adds the geometry, Curve
    // for type 3 or StartPoint and EndPoint for type 19.
    const auto shape = [](int aType, TSel aSelected) {
        auto s = CoordObject();
        s->Value(QStringLiteral("Type"), aType);
        if (aSelected == TSel::Unknown) {
            // Neither asked nor selectable: taken as selected.
            s->Getter(QStringLiteral("Selected"), []() -> QVariant { throw EOleError(QStringLiteral("No")); });
            s->Method(QStringLiteral("Select"), [](QVariantList &) -> QVariant { throw EOleError(QStringLiteral("No")); });
        } else {
            s->Value(QStringLiteral("Selected"), aSelected == TSel::Yes);
        }
        return s;
    };
    auto curve = shape(3, TSel::Yes);
    auto curveObject = CoordObject();
    // The second node's -4.0000000001 needs all ten decimals of this road; with six it would read
    // -4.000000.
    curveObject->Value(QStringLiteral("Nodes"),
                       OleVariant(CoordCollection({CoordPoint("PositionX", 1.25, "PositionY", 2.5),
                                                   CoordPoint("PositionX", 3, "PositionY", -4.0000000001)},
                                                  1)));
    curve->Value(QStringLiteral("Curve"), OleVariant(curveObject));
    auto connector = shape(19, TSel::Unknown);
    connector->Value(QStringLiteral("StartPoint"), CoordPoint("PositionX", 5, "PositionY", 6));
    connector->Value(QStringLiteral("EndPoint"), CoordPoint("PositionX", 7, "PositionY", 8));
    // Has complete end points of its own, so if the selection were ignored, 50, 60, 70 and 80
    // would turn up in the file.
    auto unselected = shape(19, TSel::No);
    unselected->Value(QStringLiteral("StartPoint"), CoordPoint("PositionX", 50, "PositionY", 60));
    unselected->Value(QStringLiteral("EndPoint"), CoordPoint("PositionX", 70, "PositionY", 80));
    // A curve whose nodes cannot be counted ends the dump: the connector after it is not read.
    auto broken = shape(3, TSel::Yes);
    broken->Getter(QStringLiteral("Curve"), []() -> QVariant { throw EOleError(QStringLiteral("No curve")); });
    auto after = shape(19, TSel::Yes);
    after->Value(QStringLiteral("StartPoint"), CoordPoint("PositionX", 90, "PositionY", 91));
    after->Value(QStringLiteral("EndPoint"), CoordPoint("PositionX", 92, "PositionY", 93));
    const auto layer = [](const QVariantList &aShapes) {
        auto l = CoordObject();
        l->Value(QStringLiteral("Shapes"), OleVariant(CoordCollection(aShapes, 1)));
        return OleVariant(l);
    };
    auto page = CoordObject();
    // The failing curve stands in the second layer, after everything that should be written, so
    // the test also shows that lines already gathered survive the early end.
    page->Value(QStringLiteral("Layers"),
                OleVariant(CoordCollection({layer({OleVariant(curve), OleVariant(unselected), OleVariant(connector)}),
                                            layer({OleVariant(broken), OleVariant(after)})},
                                           1)));
    Document->Value(QStringLiteral("ActivePage"), OleVariant(page));
    QString fileName = QStringLiteral("kept");
    EXPECT_EQ(DumpUstnElementCoordinates(fileName, 4, 1), 1);
    // Numbering restarts at 0 for the connector, whose start and end points are written as
    // vertices 0 and 1. The height is a plain 0 here, without decimals.
    EXPECT_EQ(CoordFileText(fileName), QStringLiteral("0 1.2500000000 2.5000000000 0 0\r\n"
                                                      "1 3.0000000000 -4.0000000001 0 0\r\n"
                                                      "0 5.0000000000 6.0000000000 0 0\r\n"
                                                      "1 7.0000000000 8.0000000000 0 0\r\n"));
    QFile::remove(fileName);
}

TEST_F(CadCoordinateDumpTest, NoFileLeavesTheNameAsItWas)
{
    struct TCase {
        const char *Name;
        int Platform;
    };
    // No program runs on the automation roads; the built-in editor and no platform have no road.
    for (const TCase &c : {TCase{"TurboCAD", cadTurboCad}, TCase{"DesignCAD", cadDesignCad},
                           TCase{"CorelDRAW", cadCorelDraw}, TCase{"editor", cadRvxCad}}) {
        SCOPED_TRACE(c.Name);
        // The editor has a column of its own; the three automation programs share one, and
        // CadPlatform tells them apart.
        UseColumn(c.Platform == cadRvxCad ? TStateColumn::Editor : TStateColumn::TurboCad);
        CadPlatform = c.Platform;
        QString fileName = QStringLiteral("kept");
        EXPECT_EQ(DumpUstnElementCoordinates(fileName, 4, 1), 1);
        // The result is 1 with or without a file, so a caller can tell the two apart only by
        // whether the name changed.
        EXPECT_EQ(fileName, QStringLiteral("kept"));
        EXPECT_FALSE(CadConnected);
        EXPECT_TRUE(LeftFiles().isEmpty()) << LeftFiles().join(QLatin1Char(' ')).toStdString();
    }
}

namespace {

// The editor's application whose selection is a document of its own.
class TCoordSelectingEditorApp : public TDocumentCadModelApplication
{
public:
    // Returns null when nothing is selected, which the end of the test below brings about by
    // resetting Selection.
    std::shared_ptr<ICadModelDocument> GetSelectedEntitiesDocument() override { return Selection; }
    std::shared_ptr<ICadModelDocument> Selection;
};

} // namespace

TEST_F(CadCoordinateDumpTest, EditorGivesTheVerticesOfItsSelectedLines)
{
    UseColumn(TStateColumn::Editor);
    CadPlatform = cadRvxCad;
    auto app = std::make_shared<TCoordSelectingEditorApp>();
    Editor->Application = app;
    app->Selection = CmDocument::Create();
    const auto space = app->Selection->Get_ModelSpace();
    const auto line = space->Add3DPoly(TCadPoint3DArray{{200, 100, 101.25}, {210.5, 100, 0}, {220, 105, 102}});
    // The text lies among the lines in the selection and must leave no trace in the file.
    space->AddText(QStringLiteral("opis"), TCadPoint3D{1, 2, 0}, 2.0);
    const auto second = space->Add3DPoly(TCadPoint3DArray{{0, 0, 0}, {10, 0, 0}});
    // Starts empty, so the check after the call proves that a name was filled in.
    QString fileName;
    EXPECT_EQ(DumpUstnElementCoordinates(fileName, 4, 1), 1);
    ASSERT_FALSE(fileName.isEmpty());
    // Each line ends with the handle of its polyline. The two-argument arg() fills %1 and %2 in
    // one step, so text inside the first handle cannot be taken for the second marker.
    const QString expected = QStringLiteral("0 200.000000 100.000000 101.250000 0 %1\r\n"
                                            "1 210.500000 100.000000 0.000000 0 %1\r\n"
                                            "2 220.000000 105.000000 102.000000 0 %1\r\n"
                                            "0 0.000000 0.000000 0.000000 0 %2\r\n"
                                            "1 10.000000 0.000000 0.000000 0 %2\r\n")
                                 .arg(line->Get_Handle(), second->Get_Handle());
    EXPECT_EQ(CoordFileText(fileName), expected);
    QFile::remove(fileName);
    // Nothing selected: no file.
    app->Selection.reset();
    QString none = QStringLiteral("kept");
    EXPECT_EQ(DumpUstnElementCoordinates(none, 4, 1), 1);
    EXPECT_EQ(none, QStringLiteral("kept"));
}
