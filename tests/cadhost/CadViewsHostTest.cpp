// The link's view routines against the CAD host, end to end on every road: centre zooms, zoom
// windows, MicroStation's pans, the view read back and the zoom to a linked entity. Each row names
// the platform and road, what the routine answers, and where the host's view stands afterwards
// (its centre and height; the width follows the window's 2:1 shape). Where the link can read the
// view back it must read what the host shows.
#include "CadHostTestSupport.h"
#include "CadViews.h"
#include "Corvane.h"

#include <QFile>

#include <optional>

using namespace cadhosttest;

namespace {

// The roads through which the link reaches the host's view.
enum class TViewRoad {
    Acad,      ///< 12 over automation
    AcadTyped, ///< 12 typed (DDE)
    Acad11,    ///< 11 (DDE): no zoom window
    Icad,      ///< 21 over automation with point objects
    IcadTyped, ///< 21 (version 260) whose automation zoom fails: the centre zoom is typed
    NanoTyped, ///< 21 nanoCAD (version 250) whose automation zooms fail: its typed forms
    GStarCad,  ///< 21 GStarCAD: its typed zoom window
    UstnCom,   ///< 2 over automation
    UstnDde,   ///< 2 key-ins and macros
    Ustn7Dde   ///< 1 key-ins and macros
};

const char *ViewRoadName(TViewRoad aRoad)
{
    switch (aRoad) {
    case TViewRoad::Acad:
        return "12 automation";
    case TViewRoad::AcadTyped:
        return "12 typed";
    case TViewRoad::Acad11:
        return "11";
    case TViewRoad::Icad:
        return "21 automation, point objects";
    case TViewRoad::IcadTyped:
        return "21 typed";
    case TViewRoad::NanoTyped:
        return "21 nanoCAD typed";
    case TViewRoad::GStarCad:
        return "21 GStarCAD";
    case TViewRoad::UstnCom:
        return "2 automation";
    case TViewRoad::UstnDde:
        return "2 key-ins";
    case TViewRoad::Ustn7Dde:
        return "1 key-ins";
    }
    return "";
}

// Where the host's view stands: centre and height (the width is twice the height).
struct TViewAfter {
    double X, Y, Height;
};

// The host's view before each row: centre (100, 200), 40 high on a 1000 x 500 window.
const TCadHostView StartView{100, 200, 40, 80, 1000, 500, 1};

// The point the centre zooms and pans go to, at national-grid size.
const double PX = 7500000.25, PY = 5600000.5, PZ = 12;

// A line 2A from (10, 20) to (30, 60) and a point 2C at (50, 70).
const char *const LineAndPoint = "0\nSECTION\n2\nENTITIES\n"
                                 "0\nLINE\n5\n2A\n8\n0\n10\n10\n20\n20\n30\n0\n11\n30\n21\n60\n31\n0\n"
                                 "0\nPOINT\n5\n2C\n8\n0\n10\n50\n20\n70\n30\n0\n"
                                 "0\nENDSEC\n0\nEOF\n";

class CadViewsHostTest : public CadHostTest
{
protected:
    /// \brief A fresh link and host on the road, the host's view at StartView (its number aView).
    void UseRoad(TViewRoad aRoad, bool aPanForZoomCenter = true, int aView = 1)
    {
        switch (aRoad) {
        case TViewRoad::Acad:
            UseColumn(THostColumn::Acad);
            break;
        case TViewRoad::AcadTyped:
            UseColumn(THostColumn::AcadDde);
            break;
        case TViewRoad::Acad11:
            UseColumn(THostColumn::Acad11);
            break;
        case TViewRoad::Icad:
            UseColumn(THostColumn::Icad);
            Host->SetPointObjects(true);
            CadIcadPointObjects = true;
            break;
        case TViewRoad::IcadTyped:
            UseColumn(THostColumn::Icad);
            CadVersion = 260;
            Host->FailCall(QStringLiteral("Application.ZoomCenter"), 0);
            break;
        case TViewRoad::NanoTyped:
            UseColumn(THostColumn::Nano);
            Host->FailCall(QStringLiteral("Application.ZoomCenter"), 0);
            Host->FailCall(QStringLiteral("Application.ZoomWindow"), 0);
            break;
        case TViewRoad::GStarCad:
            UseColumn(THostColumn::Icad, QStringLiteral("GStarCAD"));
            break;
        case TViewRoad::UstnCom:
            UseColumn(THostColumn::UstnCom);
            break;
        case TViewRoad::UstnDde:
            UseColumn(THostColumn::UstnDde);
            break;
        case TViewRoad::Ustn7Dde:
            UseColumn(THostColumn::Ustn7Dde);
            break;
        }
        CadUstnUsePanForZoomCenter = aPanForZoomCenter;
        TCadHostView view = StartView;
        view.Number = aView;
        Host->TakeWindowView(view);
    }

    /// \brief The host's view stands at aAfter, 2:1; where the link reads the view (automation),
    /// it reads the same.
    void ExpectView(const TViewAfter &aAfter, double aTolerance = 1e-6)
    {
        const TCadHostView &view = Host->View();
        EXPECT_NEAR(view.CentreX, aAfter.X, aTolerance);
        EXPECT_NEAR(view.CentreY, aAfter.Y, aTolerance);
        EXPECT_NEAR(view.Height, aAfter.Height, aTolerance);
        EXPECT_NEAR(view.Width, 2 * aAfter.Height, 2 * aTolerance);
        double y = -1, x = -1, width = -1, height = -1;
        if (GetCadViewCenterSize(y, x, width, height) == 1) {
            EXPECT_DOUBLE_EQ(x, view.CentreX);
            EXPECT_DOUBLE_EQ(y, view.CentreY);
            EXPECT_DOUBLE_EQ(width, view.Width);
            EXPECT_DOUBLE_EQ(height, view.Height);
        }
    }

    std::string EventText() const { return Events().join(QLatin1Char('\n')).toStdString(); }
};

} // namespace

TEST_F(CadViewsHostTest, ZoomCadCenterPerRoad)
{
    const QString panClick = QStringLiteral("Kliknij aby przesunąć widok do wybranego punktu");
    struct TCase {
        TViewRoad Road;
        double Ratio;
        int Result;
        double Height;         ///< the view's height afterwards (centred on the point)
        bool Pan = true;       ///< CadUstnUsePanForZoomCenter
        QString Fail = {};     ///< a host member that fails
        QString Prompt = {};   ///< MicroStation's prompt field afterwards
        QString Line = {};     ///< a call or event of the host's trace that shows the road taken
    };
    const TCase cases[] = {
        // ZoomCenter with VIEWSIZE times the ratio.
        {TViewRoad::Acad, 1, 1, 40},
        {TViewRoad::Acad, 2, 1, 80},
        {TViewRoad::Icad, 1, 1, 40},
        {TViewRoad::Icad, 2, 1, 80},
        {TViewRoad::GStarCad, 2, 1, 80},
        // ZoomCenter refused: the viewport's centre moves (ratio 1), or IntelliCAD zooms to a
        // window of the screen's shape, VIEWSIZE times the ratio high.
        {TViewRoad::Icad, 1, 1, 40, true, QStringLiteral("Application.ZoomCenter"), {},
         QStringLiteral("Viewport.Center = Object")},
        {TViewRoad::Icad, 2, 1, 80, true, QStringLiteral("Application.ZoomCenter"), {},
         QStringLiteral("Application.ZoomWindow(Object, Object)")},
        {TViewRoad::Acad, 1, 1, 40, true, QStringLiteral("Application.ZoomCenter"), {}, QStringLiteral("Document.Regen(0)")},
        // Typed centre zooms keep the height whatever the ratio.
        {TViewRoad::AcadTyped, 1, 1, 40},
        {TViewRoad::AcadTyped, 2, 1, 40, true, {}, {}, QStringLiteral("Host: zoom centre 7500000.25,5600000.5,12 height 40")},
        {TViewRoad::IcadTyped, 2, 1, 40, true, {}, {},
         QStringLiteral("Host: zoom centre 7500000.25,5600000.5,12 height 40")},
        // nanoCAD's window on the point alone, when neither VIEWSIZE nor SCREENSIZE can be read.
        {TViewRoad::NanoTyped, 2, 1, 40, true, QStringLiteral("Document.GetVariable"), {},
         QStringLiteral("Host: zoom window 7500000.25,5600000.5,12 7500000.25,5600000.5,12")},
        // MicroStation V8: a pan the user ends with a click, or a zoom about the point.
        {TViewRoad::UstnCom, 2, 1, 40, true, {}, panClick, QStringLiteral("Host: pan view 1")},
        {TViewRoad::UstnCom, 2, 1, 80, false},
        {TViewRoad::UstnCom, 1, 1, 40, false},
        // The zoom refused: the plain pan key-in, which reports nothing done.
        {TViewRoad::UstnCom, 2, 0, 40, false, QStringLiteral("View.ZoomAboutPoint"), {}, QStringLiteral("Host: pan view 1")},
        {TViewRoad::UstnDde, 2, 1, 40, true, {}, panClick, QStringLiteral("Host: BASIC pan view")},
        {TViewRoad::UstnDde, 2, 0, 40, false, {}, {}, QStringLiteral("Host: pan view 1")},
        // V7's macro zooms in at ratio 1 about the point and sets the ratio back to 2.
        {TViewRoad::Ustn7Dde, 2, 1, 40, true, {}, {}, QStringLiteral("Host: BASIC zoom centre")},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 ratio %2 pan %3 fail %4")
                         .arg(QLatin1String(ViewRoadName(c.Road)))
                         .arg(c.Ratio)
                         .arg(c.Pan)
                         .arg(c.Fail)
                         .toStdString());
        UseRoad(c.Road, c.Pan);
        if (!c.Fail.isEmpty())
            Host->FailCall(c.Fail, 0);
        EXPECT_EQ(ZoomCadCenter(PY, PX, PZ, c.Ratio), c.Result) << EventText();
        ExpectView({PX, PY, c.Height});
        if (!c.Prompt.isEmpty()) {
            EXPECT_EQ(Host->PromptMessage(), c.Prompt);
        }
        if (!c.Line.isEmpty()) {
            EXPECT_TRUE(Host->Trace().contains(c.Line)) << Host->Trace().join(QLatin1Char('\n')).toStdString();
        }
        if (c.Road == TViewRoad::Ustn7Dde) {
            EXPECT_EQ(Host->UstnState().ZoomRatio, 2);
        }
    }
}

TEST_F(CadViewsHostTest, ZoomCadWindowPerRoad)
{
    struct TCase {
        TViewRoad Road;
        double Y1, X1, Y2, X2;
        int Result;
        std::optional<TViewAfter> After; ///< empty: the view stays
        double Tolerance = 1e-6;
    };
    // 100 wide and 20 high: a 2:1 window shows it 50 high.
    const TViewAfter wide{7500050, 5600010, 50};
    // 20 wide and 10 high, written with 4 decimals: y -0.00001 goes as 0.0000.
    const TViewAfter negative{-2.34, 5, 10};
    const TCase cases[] = {
        {TViewRoad::Acad, 5600000, 7500000, 5600020, 7500100, 1, wide},
        {TViewRoad::Acad, 5600020, 7500100, 5600000, 7500000, 1, wide},
        {TViewRoad::AcadTyped, 5600000, 7500000, 5600020, 7500100, 1, wide},
        {TViewRoad::AcadTyped, -0.00001, -12.34, 9.99999, 7.66, 1, negative, 1e-4},
        {TViewRoad::Icad, 5600000, 7500000, 5600020, 7500100, 1, wide},
        {TViewRoad::NanoTyped, 5600000, 7500000, 5600020, 7500100, 1, wide},
        {TViewRoad::GStarCad, 5600000, 7500000, 5600020, 7500100, 1, wide},
        {TViewRoad::GStarCad, -0.00001, -12.34, 9.99999, 7.66, 1, negative, 1e-4},
        {TViewRoad::UstnCom, 5600000, 7500000, 5600020, 7500100, 1, wide},
        {TViewRoad::UstnDde, 5600000, 7500000, 5600020, 7500100, 1, wide},
        {TViewRoad::UstnDde, -0.00001, -12.34, 9.99999, 7.66, 1, negative, 1e-4},
        {TViewRoad::Ustn7Dde, 5600020, 7500100, 5600000, 7500000, 1, wide},
        {TViewRoad::Acad11, 5600000, 7500000, 5600020, 7500100, -100, std::nullopt},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2,%3 %4,%5")
                         .arg(QLatin1String(ViewRoadName(c.Road)))
                         .arg(c.X1)
                         .arg(c.Y1)
                         .arg(c.X2)
                         .arg(c.Y2)
                         .toStdString());
        UseRoad(c.Road);
        EXPECT_EQ(ZoomCadWindow(c.Y1, c.X1, c.Y2, c.X2), c.Result) << EventText();
        if (!c.After) {
            EXPECT_TRUE(Host->Trace().isEmpty()) << Host->Trace().join(QLatin1Char('\n')).toStdString();
        }
        ExpectView(c.After.value_or(TViewAfter{StartView.CentreX, StartView.CentreY, StartView.Height}), c.Tolerance);
    }
}

TEST_F(CadViewsHostTest, PanCadViewPerRoad)
{
    // A quote and a line break the macro's literal must carry.
    const QString prompt = QStringLiteral("Kliknij \"tutaj\",\r\nżeby przesunąć");
    const QString shown = QStringLiteral("Kliknij \"tutaj\",żeby przesunąć");
    struct TCase {
        TViewRoad Road;
        bool Prompted;
        int Result;
        int View;          ///< MicroStation's current view number
        QString Prompt = {}; ///< MicroStation's prompt field afterwards (empty: not checked)
        QString Event = {};
    };
    const TCase cases[] = {
        // Elsewhere a centre zoom at ratio 1.
        {TViewRoad::Acad, false, 1, 1},
        {TViewRoad::Acad, true, 1, 1},
        {TViewRoad::AcadTyped, true, 1, 1, {}, QStringLiteral("Host: zoom centre 7500000.25,5600000.5,12 height 40")},
        {TViewRoad::Icad, true, 1, 1},
        // The plain key-in in the current view: nothing to report as done.
        {TViewRoad::UstnCom, false, 0, 3, {}, QStringLiteral("Host: pan view 3")},
        {TViewRoad::UstnDde, false, 0, 1, {}, QStringLiteral("Host: pan view 1")},
        {TViewRoad::Ustn7Dde, false, 0, 1, {}, QStringLiteral("Host: pan view 1")},
        // The pan started with the point as its first data point, the prompt shown.
        {TViewRoad::UstnCom, true, 1, 3, prompt, QStringLiteral("Host: pan view 3")},
        {TViewRoad::UstnDde, true, 1, 1, shown, QStringLiteral("Host: BASIC pan view")},
        {TViewRoad::Ustn7Dde, true, 1, 1, shown, QStringLiteral("Host: BASIC pan view")},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 prompted %2").arg(QLatin1String(ViewRoadName(c.Road))).arg(c.Prompted).toStdString());
        UseRoad(c.Road, true, c.View);
        EXPECT_EQ(PanCadView(c.Prompted ? prompt : QString(), PY, PX, PZ), c.Result) << EventText();
        ExpectView({PX, PY, 40});
        EXPECT_EQ(Host->View().Number, c.View);
        if (!c.Prompt.isEmpty()) {
            EXPECT_EQ(Host->PromptMessage(), c.Prompt);
        }
        if (!c.Event.isEmpty()) {
            EXPECT_TRUE(Events().contains(c.Event)) << EventText();
        }
    }
}

TEST_F(CadViewsHostTest, GetCadViewCenterSizePerRoad)
{
    struct TCase {
        TViewRoad Road;
        int Result;
    };
    const TCase cases[] = {
        {TViewRoad::Acad, 1},     {TViewRoad::Icad, 1},      {TViewRoad::GStarCad, 1},
        {TViewRoad::UstnCom, 1},
        // Without automation there is nothing to ask.
        {TViewRoad::AcadTyped, 0}, {TViewRoad::Acad11, 0},
        {TViewRoad::UstnDde, 0},  {TViewRoad::Ustn7Dde, 0},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(ViewRoadName(c.Road));
        UseRoad(c.Road);
        Host->TakeWindowView(TCadHostView{7500050, 5600100, 150, 300, 1000, 500, 1});
        double y = -1, x = -1, width = -1, height = -1;
        EXPECT_EQ(GetCadViewCenterSize(y, x, width, height), c.Result);
        if (c.Result == 1) {
            EXPECT_DOUBLE_EQ(y, 5600100);
            EXPECT_DOUBLE_EQ(x, 7500050);
            EXPECT_DOUBLE_EQ(width, 300);
            EXPECT_DOUBLE_EQ(height, 150);
        } else {
            EXPECT_EQ(y, -1);
            EXPECT_EQ(x, -1);
            EXPECT_EQ(width, -1);
            EXPECT_EQ(height, -1);
        }
    }

    // A view the host cannot give is no view: 0.
    UseRoad(TViewRoad::Acad);
    Host->FailCall(QStringLiteral("Viewport.Width"), 0);
    double y = -1, x = -1, width = -1, height = -1;
    EXPECT_EQ(GetCadViewCenterSize(y, x, width, height), 0);
    UseRoad(TViewRoad::UstnCom);
    Host->FailCall(QStringLiteral("View.Extents"), 0);
    EXPECT_EQ(GetCadViewCenterSize(y, x, width, height), 0);
}

TEST_F(CadViewsHostTest, ZoomToLinkedObjectPerRoad)
{
    const QString zoomed = QStringLiteral("Wykonany zoom do obiektu.");
    const QString missing =
        QStringLiteral("Obiekt nie istnieje. Link do obiektu nie będzie uwzglęniony podczas eksportu.");
    struct TCase {
        TViewRoad Road;
        QString Link;
        bool Zoom, Highlight, Select;
        QString Prompt;                  ///< the last prompt shown
        std::optional<TViewAfter> After; ///< empty: the view stays
        QString Handle;                  ///< the entity highlighted / selected as asked
    };
    // The line's box is 20 x 40: a 2:1 window shows it 40 high. The point's box is widened to
    // 4 x 4 about it.
    const TViewAfter line{20, 40, 40};
    const TViewAfter point{50, 70, 4};
    const QString lineHandle = QStringLiteral("2A");
    const QString pointHandle = QStringLiteral("2C");
    const TCase cases[] = {
        {TViewRoad::Acad, QStringLiteral("2A"), true, true, true, zoomed, line, lineHandle},
        {TViewRoad::Acad, QStringLiteral("2c"), true, false, false, zoomed, point, pointHandle},
        {TViewRoad::Acad, QStringLiteral("2C"), false, true, true, QString(), std::nullopt, pointHandle},
        {TViewRoad::Acad, QStringLiteral("FFFF"), true, true, true, missing, std::nullopt, QString()},
        {TViewRoad::Icad, QStringLiteral("2C"), true, true, true, zoomed, point, pointHandle},
        {TViewRoad::Icad, QStringLiteral("FFFF"), true, true, true, missing, std::nullopt, QString()},
        // MicroStation's element ids: 2A is 42, 2C is 44.
        {TViewRoad::UstnCom, QStringLiteral("42"), true, true, true, zoomed, line, lineHandle},
        {TViewRoad::UstnCom, QStringLiteral("44"), true, true, true, zoomed, point, pointHandle},
        {TViewRoad::UstnCom, QStringLiteral("4711"), true, true, true, missing, std::nullopt, QString()},
        // Nothing reaches the CAD program for a link that is no handle.
        {TViewRoad::Acad, QString(), true, true, true, QStringLiteral("Pusty link. Nie można określić zlinkowanego obiektu."),
         std::nullopt, QString()},
        {TViewRoad::Acad, QStringLiteral("2A\")"), true, true, true,
         QStringLiteral("Nieobsługiwany link. Nie można określić zlinkowanego obiektu."), std::nullopt, QString()},
        {TViewRoad::UstnCom, QStringLiteral("4 2"), true, true, true,
         QStringLiteral("Nieobsługiwany link. Nie można określić zlinkowanego obiektu."), std::nullopt, QString()},
    };
    const QString drawing = TempFolder + QStringLiteral("linki.dxf");
    {
        QFile file(drawing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(LineAndPoint);
    }
    for (const TCase &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 \"%2\" %3%4%5")
                         .arg(QLatin1String(ViewRoadName(c.Road)), c.Link)
                         .arg(c.Zoom)
                         .arg(c.Highlight)
                         .arg(c.Select)
                         .toStdString());
        UseRoad(c.Road);
        Host->OpenDrawing(drawing);
        Host->TakeWindowView(StartView);
        // Something selected before, which a selection of the linked entity replaces.
        Host->SetPickFirstSelection({lineHandle});
        ZoomToLinkedObject(c.Link, c.Zoom, c.Highlight, c.Select);

        // The prompt line: the AutoCAD face's starts on a fresh line.
        const QString prompt = c.Road == TViewRoad::UstnCom || c.Prompt.isEmpty() ? c.Prompt : QLatin1Char('\r') + c.Prompt;
        EXPECT_EQ(Host->PromptMessage(), prompt) << EventText();
        ExpectView(c.After.value_or(TViewAfter{StartView.CentreX, StartView.CentreY, StartView.Height}));
        EXPECT_EQ(Host->HighlightedHandles(), c.Highlight && !c.Handle.isEmpty() ? QStringList{c.Handle} : QStringList());
        EXPECT_EQ(Host->PickFirstSelection(),
                  c.Select && !c.Handle.isEmpty() ? QStringList{c.Handle} : QStringList{lineHandle});
        // The zoom's pause runs on the clock.
        EXPECT_EQ(Clock->Sleeps.size() == 1 && Clock->Sleeps.front().second == 500, c.After.has_value());
        if (c.Link.isEmpty() || c.Prompt.startsWith(QLatin1String("Nieobsługiwany"))) {
            EXPECT_TRUE(Host->Trace().filter(QStringLiteral("HandleToObject")).isEmpty());
            EXPECT_TRUE(Host->Trace().filter(QStringLiteral("GetElementByID")).isEmpty());
        }
    }
}
