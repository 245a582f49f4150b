// The link's views against the recording CAD program, one table per routine with the platform as
// a column: centre zooms on every road and in their fall-through order, zoom windows with their
// key-ins and typed forms, MicroStation's pan (key-in, automation, BASIC macro), the zoom to a
// linked entity, and the view's centre and size read back. Golden texts and call tables are
// written by hand from what each CAD program expects to receive.
#include "CadViews.h"

#include "CadStateTestSupport.h"
#include "RecordingCadDrawing.h"

using namespace cadstatetest;

namespace cadviewstest {

// MicroStation points travel as maps with X, Y and Z, unlike the AutoCAD face of the fixture,
// which uses plain lists of numbers.
QVariantMap UstnPoint(double aX, double aY, double aZ)
{
    return QVariantMap{{QStringLiteral("X"), aX}, {QStringLiteral("Y"), aY}, {QStringLiteral("Z"), aZ}};
}

// Fetches an object that the recording program already hangs under its parent, so that more
// members can be added to it. The result is null when the property holds no TAutomationObject.
std::shared_ptr<TAutomationObject> ChildObject(const std::shared_ptr<TAutomationObject> &aParent, const QString &aName)
{
    return std::dynamic_pointer_cast<TAutomationObject>(OleObject(aParent->GetProperty(aName)));
}

// The four outputs of GetCadViewCenterSize.
struct TViewRead {
    // -99 is found in no expected reading, so an output that the routine did not write shows up.
    // The fields stand in the order of the routine's arguments, Y before X, and the brace lists in
    // the tables follow it.
    double Y = -99, X = -99, Width = -99, Height = -99;
    // Exact comparison works because the expected coordinates and sizes are values that a double
    // holds exactly.
    bool operator==(const TViewRead &aOther) const
    {
        return Y == aOther.Y && X == aOther.X && Width == aOther.Width && Height == aOther.Height;
    }
};

// Lets a failed EXPECT_EQ print the four numbers. It stands in the namespace of TViewRead, where
// the test library's printer looks for it.
std::ostream &operator<<(std::ostream &aOut, const TViewRead &aView)
{
    return aOut << "Y " << aView.Y << " X " << aView.X << " Width " << aView.Width << " Height " << aView.Height;
}

// One value for each program setup that a table row can ask for. Some are variants of another:
// GStarCad is the Icad setup with another program name, and Corel is built upon the TurboCad one.
enum class TViewColumn { Ustn7, Ustn, UstnDde, Acad, AcadDde, AcadR14, Icad, GStarCad, TurboCad, DesignCad, Corel, Editor };

} // namespace cadviewstest

using namespace cadviewstest;

/// \brief The recording program with the view members of each face added, and the TurboCAD and
/// CorelDRAW objects.
class CadViewsTest : public CadStateTest
{
protected:
    // The window goes before the base class tears down the state it set up.
    void TearDown() override
    {
        CorelWindow.reset();
        CadStateTest::TearDown();
    }

    // Sets up one platform afresh, which lets a test call it for each table row and compare the
    // full trace of that row. Settings that differ per row, such as Fails, CadVersion or
    // Viewport's centre, are made by the tests after this call.
    void UseViewColumn(TViewColumn aColumn)
    {
        // A CorelDRAW window from an earlier row must not stay open while another platform is
        // tested.
        CorelWindow.reset();
        switch (aColumn) {
        case TViewColumn::Ustn7:
            UseColumn(TStateColumn::Ustn7);
            break;
        case TViewColumn::Ustn:
            UseColumn(TStateColumn::Ustn);
            break;
        case TViewColumn::UstnDde:
            UseColumn(TStateColumn::UstnDde);
            break;
        case TViewColumn::Acad:
            UseColumn(TStateColumn::Acad);
            break;
        case TViewColumn::AcadDde:
            UseColumn(TStateColumn::AcadDde);
            break;
        case TViewColumn::AcadR14:
            UseColumn(TStateColumn::AcadR14);
            break;
        case TViewColumn::Icad:
        case TViewColumn::GStarCad:
            UseColumn(TStateColumn::Icad);
            // Only the program name separates the two here, yet the tables expect other calls for
            // GStarCAD: typed LISP where IntelliCAD uses ZoomWindow.
            if (aColumn == TViewColumn::GStarCad)
                CadProgramName = QStringLiteral("GStarCAD");
            break;
        case TViewColumn::TurboCad:
            UseColumn(TStateColumn::TurboCad);
            // Registers the recording application under TurboCAD's name as a running program, so a
            // lookup of the active object by that name finds it.
            RegisterActiveObject(QStringLiteral("TurboCAD.Application"), Cad->App);
            break;
        case TViewColumn::DesignCad:
            UseColumn(TStateColumn::DesignCad);
            break;
        case TViewColumn::Corel:
            // There is no CorelDRAW column among the state columns, so the TurboCAD one is used
            // and the platform is changed afterwards; in the other order UseColumn could put its
            // own platform back.
            UseColumn(TStateColumn::TurboCad);
            CadPlatform = cadCorelDraw;
            CorelWindow = std::make_unique<QWindow>();
            CorelWindow->setTitle(QStringLiteral("CorelDRAW X5 - rysunek"));
            CorelWindow->resize(200, 100);
            CorelWindow->show();
            RegisterActiveObject(QStringLiteral("CorelDRAW.Application.15"), Cad->App);
            break;
        case TViewColumn::Editor:
            UseColumn(TStateColumn::Editor);
            // Drawing belongs to the fixture and is not emptied here. The checks for exactly one
            // recorded zoom hold because each test uses the editor column once.
            Editor->Application = Drawing;
            break;
        }
        // Comes last because it adds members to the objects of the column that was just set up.
        AddViewMembers();
    }

    // Adds the members of every face whatever the column is. A routine that takes the road of the
    // wrong platform therefore leaves its calls in the trace, where the comparison with the golden
    // list catches them.
    void AddViewMembers()
    {
        // The handlers keep this plain pointer, so they may be called only while the recording
        // program they were made for is alive.
        TStateRecordingCad *cad = Cad.get();
        // Adds a method that does nothing but record its call; a failure scripted in Fails is
        // raised inside Call. The names are kept as pointers and not copied, so they have to be
        // string literals.
        const auto traced = [cad](const std::shared_ptr<TAutomationObject> &aObject, const char *aName,
                                  const char *aMember) {
            aObject->Method(QLatin1String(aMember), [cad, aName, aMember](QVariantList &aArgs) {
                cad->Call(QLatin1String(aName), aMember, aArgs);
                return QVariant();
            });
        };

        // The AutoCAD face.
        traced(Cad->App, "Application", "ZoomCenter");
        traced(Cad->Document, "Document", "Regen");
        traced(ChildObject(Cad->Document, QStringLiteral("Utility")), "Utility", "Prompt");
        Viewport = std::make_shared<TAutomationObject>();
        Viewport->Value(QStringLiteral("Center"), QVariantList{10.0, 20.0, 0.0});
        // Records first and stores second, so a refused write would leave the old centre to be
        // read back.
        Viewport->Setter(QStringLiteral("Center"), [cad, this](const QVariant &aNew) {
            cad->Call(QStringLiteral("Viewport"), "Center=", {aNew});
            Viewport->Value(QStringLiteral("Center"), aNew);
        });
        // Width and height that the read-back test expects for AutoCAD and IntelliCAD.
        Viewport->Value(QStringLiteral("Width"), 160.0).Value(QStringLiteral("Height"), 80.0);
        Cad->Document->Value(QStringLiteral("ActiveViewport"), OleVariant(Viewport));
        // The last argument of Call makes it fail for a handle that is not in Entities. The trace
        // then shows the line with "!failed", and the return below is not reached.
        Cad->Document->Method(QStringLiteral("HandleToObject"), [cad, this](QVariantList &aArgs) {
            const QString handle = aArgs.value(0).toString();
            cad->Call(QStringLiteral("Document"), "HandleToObject", aArgs, !Entities.contains(handle));
            return OleVariant(Entities.value(handle));
        });

        // The MicroStation face.
        traced(Cad->App, "Application", "ShowCommand");
        traced(Cad->App, "Application", "ShowPrompt");
        UstnView = std::make_shared<TAutomationObject>();
        // 3 and not 1, because 1 is the view used when no number can be read. "PAN VIEW 3" in a
        // trace thus proves that the number came from this view.
        UstnView->Value(QStringLiteral("Index"), 3);
        UstnView->Value(QStringLiteral("Center"), UstnPoint(7500050, 5600100, 0));
        UstnView->Setter(QStringLiteral("Center"), [cad, this](const QVariant &aNew) {
            cad->Call(QStringLiteral("View"), "Center=", {aNew});
            UstnView->Value(QStringLiteral("Center"), aNew);
        });
        // The extents come as a point: X is read as the width, 300, and Y as the height, 150.
        UstnView->Value(QStringLiteral("Extents"), UstnPoint(300, 150, 0));
        traced(UstnView, "View", "ZoomAboutPoint");
        traced(UstnView, "View", "Redraw");
        Cad->CommandState->Value(QStringLiteral("LastView"), OleVariant(UstnView));
        // Hands the text back unchanged, so GetElementByID receives the link as it was written and
        // can look it up in Entities.
        Cad->App->Method(QStringLiteral("DLongFromString"), [](QVariantList &aArgs) { return aArgs.value(0); });
        Cad->Model->Method(QStringLiteral("GetElementByID"), [cad, this](QVariantList &aArgs) {
            const QString handle = aArgs.value(0).toString();
            cad->Call(QStringLiteral("Model"), "GetElementByID", aArgs, !Entities.contains(handle));
            return OleVariant(Entities.value(handle));
        });
        traced(Cad->Model, "Model", "UnselectAllElements");
        traced(Cad->Model, "Model", "SelectElement");

        // TurboCAD: the drawing's active view converts world points 1000 units left and down.
        TurboView = std::make_shared<TAutomationObject>();
        // The method has three inputs and three outputs, and the outputs come back through the
        // argument list, which is replaced as a whole. The point 7500000.25, 5600000.5 gives
        // 7499000.25, 5599000.5. The call is recorded before that, so its trace line still shows
        // the zeros passed for the outputs.
        TurboView->Method(QStringLiteral("WorldToView"), [cad](QVariantList &aArgs) {
            cad->Call(QStringLiteral("TurboView"), "WorldToView", aArgs);
            aArgs = QVariantList{aArgs.value(0), aArgs.value(1), aArgs.value(2), aArgs.value(0).toDouble() - 1000,
                                 aArgs.value(1).toDouble() - 1000, aArgs.value(2)};
            return QVariant();
        });
        // The expected corner follows from these: 7499000.25 - 40 = 7498960.25 for ViewLeft and
        // 5599000.5 + 30 = 5599030.5 for ViewTop, at ratio 2.
        TurboView->Value(QStringLiteral("ViewWidth"), 40.0).Value(QStringLiteral("ViewHeight"), 30.0);
        // The loop variable points to a literal, so the setters may keep it after the loop ends.
        // They only record the new value; nothing is stored for reading back.
        for (const char *property : {"ViewLeft", "ViewTop"})
            TurboView->Setter(QLatin1String(property), [cad, property](const QVariant &aNew) {
                cad->Call(QStringLiteral("TurboView"), property == QByteArray("ViewLeft") ? "ViewLeft=" : "ViewTop=",
                          {aNew});
            });
        auto drawing = std::make_shared<TAutomationObject>();
        drawing->Value(QStringLiteral("ActiveView"), OleVariant(TurboView));
        Cad->App->Value(QStringLiteral("ActiveDrawing"), OleVariant(drawing));

        // DesignCAD: the document's silent mode, command points and view.
        Cad->Document->Setter(QStringLiteral("SilentMode"), [cad](const QVariant &aNew) {
            cad->Call(QStringLiteral("Document"), "SilentMode=", {aNew});
        });
        auto dcadView = std::make_shared<TAutomationObject>();
        traced(dcadView, "DcadView", "zoom");
        auto points = std::make_shared<TAutomationObject>();
        traced(points, "CmdPoints", "SetCommandPoint");
        Cad->Document->Value(QStringLiteral("ActiveView"), OleVariant(dcadView));
        Cad->Document->Value(QStringLiteral("CmdPoints"), OleVariant(points));

        // CorelDRAW: the active window's view.
        auto window = std::make_shared<TAutomationObject>();
        auto corelView = std::make_shared<TAutomationObject>();
        traced(corelView, "CorelView", "SetViewPoint");
        window->Value(QStringLiteral("ActiveView"), OleVariant(corelView));
        Cad->App->Value(QStringLiteral("ActiveWindow"), OleVariant(window));
    }

    /// \brief An AutoCAD entity of that handle with its bounding box.
    void AddAcadEntity(const QString &aHandle, const QVariantList &aLow, const QVariantList &aHigh)
    {
        // The entity keeps the program that is current now, so entities are added after
        // UseViewColumn and not before it.
        TStateRecordingCad *cad = Cad.get();
        auto entity = std::make_shared<TAutomationObject>();
        entity->Value(QStringLiteral("Name"), QStringLiteral("Entity ") + aHandle);
        entity->Value(QStringLiteral("Handle"), aHandle);
        // The two corners are outputs: the call is recorded without arguments, and then the
        // argument list is replaced by the corners given to AddAcadEntity.
        entity->Method(QStringLiteral("GetBoundingBox"), [cad, aLow, aHigh](QVariantList &aArgs) {
            cad->Call(QStringLiteral("Entity"), "GetBoundingBox", {});
            aArgs = QVariantList{aLow, aHigh};
            return QVariant();
        });
        entity->Method(QStringLiteral("Highlight"), [cad](QVariantList &aArgs) {
            cad->Call(QStringLiteral("Entity"), "Highlight", aArgs);
            return QVariant();
        });
        // A handle added again replaces the older entity, which lets each table row bring its own.
        // UseViewColumn does not empty this table.
        Entities.insert(aHandle, entity);
    }

    std::shared_ptr<testsupport::TRecordingDrawingApplication> Drawing =
        std::make_shared<testsupport::TRecordingDrawingApplication>();
    std::shared_ptr<TAutomationObject> Viewport;
    std::shared_ptr<TAutomationObject> UstnView;
    std::shared_ptr<TAutomationObject> TurboView;
    QHash<QString, std::shared_ptr<TAutomationObject>> Entities;
    std::unique_ptr<QWindow> CorelWindow;
};

// Each row names the two corners and the exact calls that follow. The results are 1 for a zoom
// that was made, 0 for one that could not be, and -100 for a platform without this routine.
TEST_F(CadViewsTest, ZoomCadWindowPerPlatform)
{
    struct TCase {
        const char *Name;
        TViewColumn Column;
        // Y stands before X, as in the arguments of the routine, while the CAD calls take X first.
        // A swapped pair would show in the trace, as the numbers in a row differ.
        double Y1, X1, Y2, X2;
        TFailingCalls Fails;
        int Result;
        QStringList Trace;
    };
    const TFailingCalls zoomFails{{QStringLiteral("Application.ZoomWindow"), {0}}};
    // CMDACTIVE has no scripted value, so reading it fails. The typed road goes on regardless and
    // sends its closing escapes.
    const QString cmdActive = QStringLiteral("Document.GetVariable(\"CMDACTIVE\") !failed");
    // Typed text carries four decimals: 5600000.123456 becomes 5600000.1235, and -0.00001 becomes
    // 0.0000 without a minus sign. Automation passes the full number, which is why the same corner
    // reads -1.0000000000000001e-05 in the refused ZoomWindow call and 0.0000 in the typed zoom
    // after it. Over DDE the closing escapes follow without a look at CMDACTIVE.
    const TCase cases[] = {
        {"MicroStation V8: the key-in, 4 decimals, -12.34 signed, a tiny negative unsigned", TViewColumn::Ustn, 5, -12.34,
         7.5, -0.00001, {}, 1,
         {QStringLiteral("InputQueue.SendCommand(\"WINDOW AREA EXTENDED;xy=-12.3400,5.0000;xy=0.0000,7.5000;reset\", "
                         "False)")}},
        {"MicroStation V7", TViewColumn::Ustn7, 5600000.123456, 7500000.5, 5600010.00004, 7500020.25, {}, 1,
         {QStringLiteral("Application.MbeSendCommand(\"WINDOW AREA "
                         "EXTENDED;xy=7500000.5000,5600000.1235;xy=7500020.2500,5600010.0000;reset\")")}},
        {"MicroStation over DDE", TViewColumn::UstnDde, -0.00004, 1, 2, 3, {}, 1,
         {QStringLiteral("Dde[Ustn].Execute(\"WINDOW AREA EXTENDED;xy=1.0000,0.0000;xy=3.0000,2.0000;reset\")")}},
        {"AutoCAD: the application's ZoomWindow", TViewColumn::Acad, 5, -12.34, 7.5, 2, {}, 1,
         {QStringLiteral("Application.ZoomWindow([-12.34, 5, 0], [2, 7.5, 0])")}},
        {"AutoCAD: ZoomWindow refused, the zoom typed", TViewColumn::Acad, 5, -12.34, 7.5, -0.00001, zoomFails, 1,
         {QStringLiteral("Application.ZoomWindow([-12.34, 5, 0], [-1.0000000000000001e-05, 7.5, 0]) !failed"),
          QStringLiteral("Document.SendCommand(\"\\e\\e_Zoom _w -12.3400,5.0000,0 0.0000,7.5000,0 \\r\\r\")"), cmdActive,
          QStringLiteral("Document.SendCommand(\"\\e\\e\")")}},
        {"AutoCAD over DDE", TViewColumn::AcadDde, 1, 2, 3, 4, {}, 1,
         {QStringLiteral("Dde[AutoCAD.R19.DDE].Execute(\"\\e\\e_Zoom _w 2.0000,1.0000,0 4.0000,3.0000,0 \\r\\r\")"),
          QStringLiteral("Dde[AutoCAD.R19.DDE].Execute(\"\\e\\e\")")}},
        {"IntelliCAD: ZoomWindow with the Library's point objects", TViewColumn::Icad, 1, 2, 3, 4, {}, 1,
         {QStringLiteral("Library.CreatePoint(2, 1, 0)"), QStringLiteral("Library.CreatePoint(4, 3, 0)"),
          QStringLiteral("Application.ZoomWindow(Point(2 1 0), Point(4 3 0))")}},
        {"GStarCAD: always the typed LISP zoom", TViewColumn::GStarCad, 1, -12.34, 3, 4, {}, 1,
         {QStringLiteral("Application.RunCommand(\"\\e\\e(command \\\"_Zoom\\\" \\\"_w\\\" \\\"-12.3400,1.0000,0\\\" "
                         "\\\"4.0000,3.0000,0\\\")\\r\")"),
          cmdActive, QStringLiteral("Application.RunCommand(\"\\e\\e\")")}},
        {"AutoCAD R14: no zoom window", TViewColumn::AcadR14, 1, 2, 3, 4, {}, -100, {}},
        {"TurboCAD", TViewColumn::TurboCad, 1, 2, 3, 4, {}, -100, {}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        UseViewColumn(c.Column);
        // Set after the column, so that the scripted failures apply to the routine under test and
        // not to the setup.
        Cad->Fails = c.Fails;
        EXPECT_EQ(ZoomCadWindow(c.Y1, c.X1, c.Y2, c.X2), c.Result);
        // The whole trace is compared, so one call too many fails the row as surely as a missing
        // one.
        EXPECT_EQ(Trace, c.Trace);
    }

    // The editor zooms to the rectangle, lower-left corner first.
    UseViewColumn(TViewColumn::Editor);
    // The corners are given in the other order, the upper right one first: Y 7.5, X 20, then Y 5,
    // X -12.34. The editor must still get the smaller values as LowerLeft.
    EXPECT_EQ(ZoomCadWindow(7.5, 20, 5, -12.34), 1);
    // An assertion that ends the test, since the lines below read the first element.
    ASSERT_EQ(Drawing->Zooms.size(), 1u);
    EXPECT_EQ(Drawing->Zooms[0].LowerLeft.X, -12.34);
    EXPECT_EQ(Drawing->Zooms[0].LowerLeft.Y, 5);
    EXPECT_EQ(Drawing->Zooms[0].UpperRight.X, 20);
    EXPECT_EQ(Drawing->Zooms[0].UpperRight.Y, 7.5);
    Editor->WindowExists = false;
    EXPECT_EQ(ZoomCadWindow(1, 2, 3, 4), 0);
}

// Follows one point through the roads of each platform. The Fails column closes the first road,
// ZoomCenter, so that the next one is seen, and Version chooses between the typed forms.
TEST_F(CadViewsTest, ZoomCadCenterPerPlatform)
{
    struct TCase {
        const char *Name;
        TViewColumn Column;
        double Ratio;
        int Version;
        TFailingCalls Fails;
        int Result;
        QStringList Trace;
    };
    const TFailingCalls zoomFails{{QStringLiteral("Application.ZoomCenter"), {0}}};
    // The first step on the automation roads is to read the current view height, which the ratio
    // then multiplies.
    const QString viewSize = QStringLiteral("Document.GetVariable(\"VIEWSIZE\")");
    // The last argument is the new height: VIEWSIZE 40 times ratio 2 is 80. The row with ratio 1
    // expects 40.
    const QString zoom = QStringLiteral("Application.ZoomCenter([7500000.25, 5600000.5, 12], 80)");
    // The typed zoom ends with an empty answer to the height question, so the height stays as it
    // was and the ratio has no effect. Coordinates are written here with six decimals, where the
    // window zoom writes four.
    const QString typed =
        QStringLiteral("(command \\\"'_Zoom\\\" \\\"_c\\\" \\\"7500000.250000,5600000.500000,12.000000\\\" \\\"\\\")\\r");
    // After a refused ZoomCenter AutoCAD moves the viewport's centre at ratio 1 but types the zoom
    // at ratio 2. IntelliCAD computes a window: the height is 40 * 2 = 80, the screen of 1000 by
    // 500 makes the width 160, so the corners lie 80 to the left and right of the point and 40
    // below and above it. DesignCAD has to end silent mode even when its zoom fails. The
    // MicroStation row shows the prompt before the pan command, and the data point goes to the
    // same view 3.
    const TCase cases[] = {
        {"AutoCAD: VIEWSIZE times 2, zoomed twice", TViewColumn::Acad, 2, 0, {}, 1, {viewSize, zoom, zoom}},
        {"AutoCAD: ZoomCenter refused at ratio 1, the viewport's centre moved", TViewColumn::Acad, 1, 0, zoomFails, 1,
         {viewSize, QStringLiteral("Application.ZoomCenter([7500000.25, 5600000.5, 12], 40) !failed"),
          QStringLiteral("Viewport.Center=([7500000.25, 5600000.5, 0])"), QStringLiteral("Document.Regen(0)")}},
        {"AutoCAD: ZoomCenter refused at ratio 2, the typed centre zoom", TViewColumn::Acad, 2, 0, zoomFails, 1,
         {viewSize, zoom + QStringLiteral(" !failed"), QStringLiteral("Document.SendCommand(\"%1\")").arg(typed)}},
        {"AutoCAD: version 250 zooms to a window on the point", TViewColumn::Acad, 2, 250, zoomFails, 1,
         {viewSize, zoom + QStringLiteral(" !failed"),
          QStringLiteral("Document.SendCommand(\"\\e\\e_Zoom _w 7500000.250000,5600000.500000,12.000000\\r"
                         "7500000.250000,5600000.500000,12.000000\\r\\r\\e\\e\")")}},
        {"AutoCAD over DDE: typed, the height kept whatever the ratio", TViewColumn::AcadDde, 3, 0, {}, 1,
         {QStringLiteral("Dde[AutoCAD.R19.DDE].Execute(\"%1\")").arg(typed)}},
        {"AutoCAD R14: typed", TViewColumn::AcadR14, 1, 0, {}, 1,
         {QStringLiteral("Dde[AutoCAD.R19.DDE].Execute(\"%1\")").arg(typed)}},
        {"IntelliCAD: a window of the screen's shape", TViewColumn::Icad, 2, 0, zoomFails, 1,
         {viewSize, zoom + QStringLiteral(" !failed"), viewSize, QStringLiteral("Document.GetVariable(\"SCREENSIZE\")"),
          QStringLiteral("Application.ZoomWindow([7499920.25, 5599960.5, 0], [7500080.25, 5600040.5, 0])")}},
        {"IntelliCAD version 260: typed", TViewColumn::Icad, 2, 260, zoomFails, 1,
         {viewSize, zoom + QStringLiteral(" !failed"), QStringLiteral("Application.RunCommand(\"%1\")").arg(typed)}},
        {"GStarCAD: typed", TViewColumn::GStarCad, 2, 0, zoomFails, 1,
         {viewSize, zoom + QStringLiteral(" !failed"), QStringLiteral("Application.RunCommand(\"%1\")").arg(typed)}},
        {"TurboCAD: the view's corner moved", TViewColumn::TurboCad, 2, 0, {}, 1,
         {QStringLiteral("TurboView.WorldToView(7500000.25, 5600000.5, 12, 0, 0, 0)"),
          QStringLiteral("TurboView.ViewLeft=(7498960.25)"), QStringLiteral("TurboView.ViewTop=(5599030.5)")}},
        {"TurboCAD: WorldToView refused", TViewColumn::TurboCad, 2, 0,
         {{QStringLiteral("TurboView.WorldToView"), {0}}}, 0,
         {QStringLiteral("TurboView.WorldToView(7500000.25, 5600000.5, 12, 0, 0, 0) !failed")}},
        {"DesignCAD", TViewColumn::DesignCad, 2, 0, {}, 1,
         {QStringLiteral("Document.SilentMode=(True)"),
          QStringLiteral("CmdPoints.SetCommandPoint(7500000.25, 5600000.5, 12)"), QStringLiteral("DcadView.zoom(1)"),
          QStringLiteral("Document.SilentMode=(False)")}},
        {"DesignCAD: zoom refused, silent mode ended", TViewColumn::DesignCad, 2, 0,
         {{QStringLiteral("DcadView.zoom"), {0}}}, 0,
         {QStringLiteral("Document.SilentMode=(True)"),
          QStringLiteral("CmdPoints.SetCommandPoint(7500000.25, 5600000.5, 12)"),
          QStringLiteral("DcadView.zoom(1) !failed"), QStringLiteral("Document.SilentMode=(False)")}},
        {"CorelDRAW", TViewColumn::Corel, 2, 0, {}, 1,
         {QStringLiteral("CorelView.SetViewPoint(7500000.25, 5600000.5)")}},
        {"MicroStation V8 panning: the user clicks after the prompt", TViewColumn::Ustn, 2, 0, {}, 1,
         {QStringLiteral("Application.ShowPrompt(\"Kliknij aby przesunąć widok do wybranego punktu\")"),
          QStringLiteral("InputQueue.SendCommand(\"PAN VIEW 3\", False)"),
          QStringLiteral("Application.Point3dFromXYZ(7500000.25, 5600000.5, 12)"),
          QStringLiteral("InputQueue.SendDataPoint({X: 7500000.25, Y: 5600000.5, Z: 12}, 3)")}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        UseViewColumn(c.Column);
        // A global switch, so it is set for every row; only the MicroStation row depends on it,
        // and the part after the table turns it off.
        CadUstnUsePanForZoomCenter = true;
        CadVersion = c.Version;
        Cad->Fails = c.Fails;
        // UseViewColumn comes first in each row, so the two variables are put in again every time.
        Cad->Variables.insert(QStringLiteral("VIEWSIZE"), 40.0);
        Cad->Variables.insert(QStringLiteral("SCREENSIZE"), QVariantList{1000.0, 500.0});
        // Array points, so that the traces show every digit of the coordinates.
        CadIcadPointObjects = false;
        // Y comes first here too: 5600000.5 is Y and 7500000.25 is X.
        EXPECT_EQ(ZoomCadCenter(5600000.5, 7500000.25, 12, c.Ratio), c.Result);
        EXPECT_EQ(Trace, c.Trace);
    }

    // MicroStation V8 without panning zooms its current view about the point, centred on it.
    const QString point = QStringLiteral("{X: 7500000.25, Y: 5600000.5, Z: 12}");
    UseViewColumn(TViewColumn::Ustn);
    CadUstnUsePanForZoomCenter = false;
    // The view's centre is set before the zoom, and the ratio goes to ZoomAboutPoint as it is, not
    // multiplied by a view size.
    EXPECT_EQ(ZoomCadCenter(5600000.5, 7500000.25, 12, 2), 1);
    EXPECT_EQ(Trace, (QStringList{QStringLiteral("Application.Point3dFromXYZ(7500000.25, 5600000.5, 12)"),
                                  QStringLiteral("View.Center=(%1)").arg(point),
                                  QStringLiteral("View.ZoomAboutPoint(%1, 2)").arg(point), QStringLiteral("View.Redraw()")}));
    // When the zoom fails, the plain pan key-in in the current view (not done: 0).
    Trace.clear();
    // The failure comes after the centre was already set, so that line stays in the trace and the
    // key-in follows it.
    Cad->Fails = {{QStringLiteral("View.ZoomAboutPoint"), {0}}};
    EXPECT_EQ(ZoomCadCenter(5600000.5, 7500000.25, 12, 2), 0);
    EXPECT_EQ(Trace, (QStringList{QStringLiteral("Application.Point3dFromXYZ(7500000.25, 5600000.5, 12)"),
                                  QStringLiteral("View.Center=(%1)").arg(point),
                                  QStringLiteral("View.ZoomAboutPoint(%1, 2) !failed").arg(point),
                                  QStringLiteral("InputQueue.SendCommand(\"PAN VIEW "
                                                 "3;xy=7500000.250000,5600000.500000,12.000000\", False)")}));
    // Over DDE the key-in names view 1.
    UseViewColumn(TViewColumn::UstnDde);
    CadUstnUsePanForZoomCenter = false;
    // The negative Y keeps its sign in the key-in, and X is written first although it is the
    // second argument.
    EXPECT_EQ(ZoomCadCenter(-0.5, 1.25, 0, 2), 0);
    EXPECT_EQ(Trace, QStringList{QStringLiteral("Dde[Ustn].Execute(\"PAN VIEW 1;xy=1.250000,-0.500000,0.000000\")")});

    // The editor centres its view with the ratio as its zoom factor.
    UseViewColumn(TViewColumn::Editor);
    EXPECT_EQ(ZoomCadCenter(5600000.5, 7500000.25, 12, 2), 1);
    ASSERT_EQ(Drawing->ZoomCentres.size(), 1u);
    EXPECT_EQ(Drawing->ZoomCentres[0].Centre.X, 7500000.25);
    EXPECT_EQ(Drawing->ZoomCentres[0].Centre.Y, 5600000.5);
    EXPECT_EQ(Drawing->ZoomCentres[0].Centre.Z, 12);
    // The editor receives the ratio itself as its factor, 2, and not a height.
    EXPECT_EQ(Drawing->ZoomCentres[0].Factor, 2);
    Editor->WindowExists = false;
    EXPECT_EQ(ZoomCadCenter(1, 2, 3, 1), 0);
}

// MicroStation V7 gets a BASIC macro as one text. The ratio 3 given here appears nowhere in it:
// the macro sets zoomRatio to 1 for its data point and to 2 afterwards, whatever the caller asks
// for. Numbers end in # and %, the BASIC marks for a double and an integer.
TEST_F(CadViewsTest, ZoomCadCenterOnMicroStationV7RunsItsMacro)
{
    UseViewColumn(TViewColumn::Ustn7);
    EXPECT_EQ(ZoomCadCenter(5600000.5, -7500000.25, 0.125, 3), 1);
    // The test must stop if nothing was received, because front() on an empty list is not allowed.
    ASSERT_EQ(Cad->Received.size(), 1);
    EXPECT_EQ(Cad->Received.front(), QStringLiteral("Sub main\r\n"
                                                    "Dim Point As MbePoint\r\n"
                                                    "MbeSendCommand \"ZOOM IN EXTENDED 1\"\r\n"
                                                    "MbeSetAppVariable \"VIEWCTRL\", \"dialogInfo.p.zoomRatio\", 1#\r\n"
                                                    "Point.x = -7500000.250000#\r\n"
                                                    "Point.y = 5600000.500000#\r\n"
                                                    "Point.z = 0.125000#\r\n"
                                                    "MbeSendDataPoint Point, 1%\r\n"
                                                    "MbeSetAppVariable \"VIEWCTRL\", \"dialogInfo.p.zoomRatio\", 2#\r\n"
                                                    "MbeStartDefaultCommand\r\n"
                                                    "End Sub\r\n"));
}

TEST_F(CadViewsTest, PanCadViewPerPlatform)
{
    // The macro road: the prompt as a BASIC literal, its line breaks gone and its quotes doubled.
    const QString prompt = QStringLiteral("Wskaż \"cel\"\r\nprzesunięcia");
    // Both columns have to give the very same macro, so one golden text serves the two.
    for (TViewColumn column : {TViewColumn::Ustn7, TViewColumn::UstnDde}) {
        SCOPED_TRACE(column == TViewColumn::Ustn7 ? "V7" : "V8 over DDE");
        UseViewColumn(column);
        EXPECT_EQ(PanCadView(prompt, 5600000.5, 7500000.25, -1), 1);
        ASSERT_EQ(Cad->Received.size(), 1);
        // The line break inside the prompt vanishes without a space in its place, so "cel" and the
        // next word touch. Each quote is doubled, as a BASIC literal needs; a single one would end
        // the text early. Unlike the centre zoom's macro, this one leaves zoomRatio alone.
        EXPECT_EQ(Cad->Received.front(), QStringLiteral("Sub main\r\n"
                                                        "Dim Point As MbePoint\r\n"
                                                        "MbeWritePrompt  \"Wskaż \"\"cel\"\"przesunięcia\"\r\n"
                                                        "MbeSendCommand \"PAN VIEW 1\"\r\n"
                                                        "Point.x = 7500000.250000#\r\n"
                                                        "Point.y = 5600000.500000#\r\n"
                                                        "Point.z = -1.000000#\r\n"
                                                        "MbeSendDataPoint Point, 1%\r\n"
                                                        "End Sub\r\n"));
    }
    // A prompt that no literal can hold is not sent.
    UseViewColumn(TViewColumn::Ustn7);
    // The tab is a control character that is not dropped as the line breaks are: the whole pan is
    // given up and the program receives nothing.
    EXPECT_EQ(PanCadView(QStringLiteral("a\tb"), 1, 2, 3), 0);
    EXPECT_TRUE(Cad->Received.isEmpty());

    // Without a prompt: the key-in in the current view; MicroStation pans, the result is 0.
    UseViewColumn(TViewColumn::Ustn);
    // An empty prompt chooses the single key-in with the point inside it, so no data point is sent
    // and nobody has to click.
    EXPECT_EQ(PanCadView(QString(), 5600000.5, 7500000.25, 0), 0);
    EXPECT_EQ(Trace, QStringList{QStringLiteral(
                         "InputQueue.SendCommand(\"PAN VIEW 3;xy=7500000.250000,5600000.500000,0.000000\", False)")});
    // A view number that cannot be read is view 1.
    UseViewColumn(TViewColumn::Ustn);
    // Replaces the fixed number 3 by a read that throws; the pan still goes out, to view 1.
    UstnView->Getter(QStringLiteral("Index"), []() -> QVariant { throw EOleError(QStringLiteral("no view")); });
    EXPECT_EQ(PanCadView(QString(), 1, 2, 3), 0);
    EXPECT_EQ(Trace, QStringList{QStringLiteral(
                         "InputQueue.SendCommand(\"PAN VIEW 1;xy=2.000000,1.000000,3.000000\", False)")});
    // Over automation with a prompt: a failing call gives 0.
    UseViewColumn(TViewColumn::Ustn);
    // The data point is the last step of the pan, so the result is 0 even though the prompt and
    // the command went out before it.
    Cad->Fails = {{QStringLiteral("InputQueue.SendDataPoint"), {0}}};
    EXPECT_EQ(PanCadView(QStringLiteral("Kliknij"), 1, 2, 3), 0);

    // Elsewhere the centre zoom with ratio 1.
    UseViewColumn(TViewColumn::Acad);
    Cad->Variables.insert(QStringLiteral("VIEWSIZE"), 40.0);
    // The prompt is not shown on this road. The height is VIEWSIZE 40 times ratio 1, so the view
    // is only moved, and ZoomCenter is called twice as in the centre zoom test.
    EXPECT_EQ(PanCadView(QStringLiteral("Kliknij"), 1, 2, 3), 1);
    EXPECT_EQ(Trace, (QStringList{QStringLiteral("Document.GetVariable(\"VIEWSIZE\")"),
                                  QStringLiteral("Application.ZoomCenter([2, 1, 3], 40)"),
                                  QStringLiteral("Application.ZoomCenter([2, 1, 3], 40)")}));
}

// Follows a link from its text to the entity: the text is checked, the handle looked up, the box
// read, and then the view is zoomed and the entity highlighted as the two flags ask.
TEST_F(CadViewsTest, ZoomToLinkedObject)
{
    const QString missing =
        QStringLiteral("Utility.Prompt(\"\\rObiekt nie istnieje. Link do obiektu nie będzie uwzglęniony podczas "
                       "eksportu.\")");
    const QString zoomed = QStringLiteral("Utility.Prompt(\"\\rWykonany zoom do obiektu.\")");
    struct TCase {
        const char *Name;
        QString Link;
        bool DoZoom, DoHighlight;
        QStringList Trace;
    };
    // A link that is no number ends at the prompt, before any lookup; the one used here carries a
    // quote and a command that must not reach the program. A box without size, 100,50 to 100,50,
    // is widened by 2 on each side to 98,48 and 102,52. A real box is used as it stands, with its
    // Z values set to 0. The box is read even when no zoom is asked for, while the wait of 500
    // follows only a zoom.
    const TCase cases[] = {
        {"an empty link", QString(), true, true,
         {QStringLiteral("Utility.Prompt(\"\\rPusty link. Nie można określić zlinkowanego obiektu.\")")}},
        {"a link that is no number", QStringLiteral("1A\")(command \"_erase"), true, true,
         {QStringLiteral("Utility.Prompt(\"\\rNieobsługiwany link. Nie można określić zlinkowanego obiektu.\")")}},
        {"a point entity: a 4 x 4 window around it", QStringLiteral("1A2F"), true, true,
         {QStringLiteral("Document.HandleToObject(\"1A2F\")"), QStringLiteral("Entity.GetBoundingBox()"),
          QStringLiteral("Application.ZoomWindow([98, 48, 0], [102, 52, 0])"), zoomed, QStringLiteral("Sleep(500)"),
          QStringLiteral("Entity.Highlight(True)")}},
        {"a box: zoomed to it, not highlighted", QStringLiteral("2B"), true, false,
         {QStringLiteral("Document.HandleToObject(\"2B\")"), QStringLiteral("Entity.GetBoundingBox()"),
          QStringLiteral("Application.ZoomWindow([10, 20, 0], [30, 25, 0])"), zoomed, QStringLiteral("Sleep(500)")}},
        {"a decimal link, highlighted only", QStringLiteral("43"), false, true,
         {QStringLiteral("Document.HandleToObject(\"43\")"), QStringLiteral("Entity.GetBoundingBox()"),
          QStringLiteral("Entity.Highlight(True)")}},
        {"a handle of no entity", QStringLiteral("FFFF"), true, true,
         {QStringLiteral("Document.HandleToObject(\"FFFF\") !failed"), missing}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        UseViewColumn(TViewColumn::Acad);
        AddAcadEntity(QStringLiteral("1A2F"), {100.0, 50.0, 0.0}, {100.0, 50.0, 0.0});
        AddAcadEntity(QStringLiteral("2B"), {10.0, 20.0, 0.0}, {30.0, 25.0, 1.0});
        // 43 is the decimal value of hexadecimal 2B. With both entities present, a lookup that
        // converted the link would land on the wrong one and the trace would show it.
        AddAcadEntity(QStringLiteral("43"), {1.0, 2.0, 0.0}, {3.0, 4.0, 0.0});
        // The last flag asks for the element to be selected; it is off for the AutoCAD rows and
        // used in the MicroStation part below.
        ZoomToLinkedObject(c.Link, c.DoZoom, c.DoHighlight, false);
        EXPECT_EQ(Trace, c.Trace);
    }

    // On MicroStation the element becomes the only one selected.
    UseViewColumn(TViewColumn::Ustn);
    auto element = std::make_shared<TAutomationObject>();
    element->Value(QStringLiteral("Name"), QStringLiteral("Element 77"));
    element->Value(QStringLiteral("Range"),
                   QVariantMap{{QStringLiteral("Low"), UstnPoint(1, 2, 0)}, {QStringLiteral("High"), UstnPoint(3, 4, 0)}});
    Entities.insert(QStringLiteral("77"), element);
    // Zoom and highlight are both off, so the trace holds the selection alone. Reading Range
    // leaves no line, as it is a plain value.
    ZoomToLinkedObject(QStringLiteral("77"), false, false, true);
    // The old selection has to be cleared before the element is selected, or the element would not
    // be the only one.
    EXPECT_EQ(Trace, (QStringList{QStringLiteral("Model.GetElementByID(\"77\")"),
                                  QStringLiteral("Model.UnselectAllElements()"),
                                  QStringLiteral("Model.SelectElement(Element 77, True)")}));
}

// Reads the view back through four output arguments. Besides the numbers it checks that a call
// which cannot answer leaves the caller's variables as they were.
TEST_F(CadViewsTest, GetCadViewCenterSizePerPlatform)
{
    struct TCase {
        const char *Name;
        TViewColumn Column;
        QVariant Centre; // the AutoCAD viewport's Center; unassigned: the column's own
        bool PointObjects;
        TFailingCalls Fails;
        int Result;
        TViewRead View;
    };
    const TViewRead untouched{};
    // The centres are written as X, Y and the expected readings start with Y, so 7500000.5,
    // 5600000.25 comes back as 5600000.25, 7500000.5. An array is accepted even where point
    // objects are announced, and two numbers are enough. The centre that is no point leaves width
    // and height untouched as well, although the viewport has them. AutoCAD over DDE gives 0,
    // while platforms without the routine give -100.
    const TCase cases[] = {
        {"MicroStation V8: the last view's centre and extents", TViewColumn::Ustn, {}, false, {}, 1,
         {5600100, 7500050, 300, 150}},
        {"AutoCAD: the active viewport", TViewColumn::Acad, QVariantList{7500000.5, 5600000.25, 0.0}, false, {}, 1,
         {5600000.25, 7500000.5, 160, 80}},
        {"IntelliCAD: a point object", TViewColumn::Icad, StatePointObject(11, 22, 0), true, {}, 1, {22, 11, 160, 80}},
        {"IntelliCAD: point objects announced, an array given", TViewColumn::Icad, QVariantList{11.0, 22.0}, true, {}, 1,
         {22, 11, 160, 80}},
        {"AutoCAD: a centre that is no point", TViewColumn::Acad, QStringLiteral("nic"), false, {}, 0, untouched},
        {"AutoCAD over DDE", TViewColumn::AcadDde, {}, false, {}, 0, untouched},
        {"MicroStation V7", TViewColumn::Ustn7, {}, false, {}, -100, untouched},
        {"TurboCAD", TViewColumn::TurboCad, {}, false, {}, -100, untouched},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        UseViewColumn(c.Column);
        CadIcadPointObjects = c.PointObjects;
        Cad->Fails = c.Fails;
        // A row without a centre keeps the one that AddViewMembers has set. The viewport is made
        // anew for each row, so a centre from the row before cannot remain.
        if (c.Centre.isValid())
            Viewport->Value(QStringLiteral("Center"), c.Centre);
        TViewRead view;
        EXPECT_EQ(GetCadViewCenterSize(view.Y, view.X, view.Width, view.Height), c.Result);
        EXPECT_EQ(view, c.View);
    }

    UseViewColumn(TViewColumn::Ustn);
    // The centre is still readable here, yet the result is 0 and none of the outputs changes: a
    // half-filled answer is not allowed.
    UstnView->Value(QStringLiteral("Extents"), QStringLiteral("no point"));
    TViewRead view;
    EXPECT_EQ(GetCadViewCenterSize(view.Y, view.X, view.Width, view.Height), 0);
    EXPECT_EQ(view, untouched);

    // The editor's view.
    UseViewColumn(TViewColumn::Editor);
    // The editor's point takes X first, so the expected reading below has the two numbers the
    // other way round.
    Editor->View = TCadPoint3D{7500000.5, 5600000.25, 0};
    Editor->ViewWidth = 640;
    Editor->ViewHeight = 480;
    EXPECT_EQ(GetCadViewCenterSize(view.Y, view.X, view.Width, view.Height), 1);
    EXPECT_EQ(view, (TViewRead{5600000.25, 7500000.5, 640, 480}));
    Editor->WindowExists = false;
    // The variable still holds the successful reading from above, so it is set back to -99 before
    // the check that nothing was written.
    view = TViewRead{};
    EXPECT_EQ(GetCadViewCenterSize(view.Y, view.X, view.Width, view.Height), 0);
    EXPECT_EQ(view, untouched);
}
