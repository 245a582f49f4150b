// The host's MicroStation face asked for input and views by hand: the input queue with its fence
// state and the default command's selection, the view objects, the view key-ins, and the link's
// point, rectangle, shape, pick, zoom centre and pan macros written by hand, answered from a
// scripted queue of clicks, resets, typed commands and cancels.
#include "CadHostTestSupport.h"

#include "AutomationRuntime.h"
#include "TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace cadhosttest;
using testsupport::DataPath;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

namespace {

using TIn = TCadHostInput;
using TUse = TCadHostInputRequest::TUse;

// Points pass to and from the automation objects as maps keyed X, Y and Z, so one helper makes
// both arguments and expected values. Maps compare key by key, so leaving out aZ still demands a Z
// of 0.
QVariantMap P3(double aX, double aY, double aZ = 0)
{
    return {{QStringLiteral("X"), aX}, {QStringLiteral("Y"), aY}, {QStringLiteral("Z"), aZ}};
}

// A click on a part of a complex element: aHeader is the handle of the whole element and
// aComponent the number of the part in it. The pick tests expect the header to be found, whichever
// component is given.
TIn Component(double aX, double aY, const QString &aHeader, int aComponent)
{
    TIn input = TIn::Click(aX, aY, 0, aHeader);
    input.Component = aComponent;
    return input;
}

// Runs the host in its UstnCom column and talks to it through the automation objects as the link
// does. Each test feeds inputs with Queue, acts by key-in, call or macro, then compares the noted
// requests, the trace, the view and the files written.
class CadHostUstnInputTest : public CadHostTest
{
protected:
    // Until a test calls Queue, every request is noted and answered with an escape, so a waiting
    // command ends as cancelled instead of hanging the test.
    void SetUp() override
    {
        CadHostTest::SetUp();
        UseColumn(THostColumn::UstnCom);
        Host->SetTracePropertyReads(true);
        // The requests the waiting commands make, answered from the queue.
        Host->SetInputSource([this](const TCadHostInputRequest &aRequest) {
            Requests.push_back(aRequest);
            return TIn::EscapeInput();
        });
    }

    // The user's inputs, given by the input source so that every request they answer is noted.
    void Queue(const std::vector<TIn> &aInputs)
    {
        // The old source reads Pending too, so it is taken off before the list changes and the new
        // one is set afterwards. Inputs left from an earlier call are dropped, but Requests is
        // kept: a test that compares Uses after a second Queue must clear it itself.
        Host->SetInputSource({});
        Pending = aInputs;
        Host->SetInputSource([this](const TCadHostInputRequest &aRequest) {
            Requests.push_back(aRequest);
            // A request past the end of the list is still noted and then cancelled, so a loop that
            // asks once too often shows up in Requests rather than waiting.
            if (Pending.empty())
                return TIn::EscapeInput();
            // Copied, not bound by reference, because the erase that follows would leave a
            // reference to the front element dangling.
            const TIn input = Pending.front();
            Pending.erase(Pending.begin());
            return input;
        });
    }

    TAutomationRef App() const { return Host->Application(); }
    static TAutomationRef Obj(const TAutomationRef &aObject, const char *aMember)
    {
        // Reads a property whose value is itself an object and unwraps it, which lets calls be
        // nested to walk a path such as ActiveDesignFile, then Fence.
        return OleObject(aObject->GetProperty(QLatin1String(aMember)));
    }
    static QVariant Call(const TAutomationRef &aObject, const char *aMember, QVariantList aArgs = {})
    {
        return aObject->Invoke(QLatin1String(aMember), aArgs);
    }
    TAutomationRef InputQueue() const { return Obj(App(), "CadInputQueue"); }
    // Walks the automation objects anew at each call, so the answer is what a macro or the link
    // would read at that moment and not a copy kept by the test.
    bool FenceDefined() const
    {
        return Obj(Obj(App(), "ActiveDesignFile"), "Fence")->GetProperty(QStringLiteral("IsDefined")).toBool();
    }
    TAutomationRef LastView() const { return Obj(Obj(App(), "CommandState"), "LastView"); }
    // One text may hold several key-ins parted by semicolons, as in "xy=0,0;xy=5,5", which gives
    // two data points in order.
    void KeyIn(const QString &aKeyin) { Call(InputQueue(), "SendKeyin", {aKeyin}); }

    // A hand-written macro fixture with its placeholders filled, run as the link runs macros.
    void RunMacro(const QString &aFixture, const QHash<QByteArray, QString> &aValues)
    {
        QByteArray bytes = ReadFileBytes(DataPath(QStringLiteral("cadhost/") + aFixture));
        // QHash gives its entries in no fixed order, so no value may contain another placeholder:
        // whether it got replaced as well would vary. The values are encoded as the host encodes
        // file text, since the fixture is handled as bytes.
        for (auto it = aValues.constBegin(); it != aValues.constEnd(); ++it)
            bytes.replace(it.key(), TDocumentCadHost::EncodeFileText(it.value()));
        // Joined without a separator, as are Result and Marker, so TempFolder has to end in one.
        const QString path = TempFolder + aFixture;
        WriteFileBytes(path, bytes);
        KeyIn(QStringLiteral("MACRO ") + path);
    }
    // A BASIC string literal: quotes inside are doubled, so Wskaż "x" becomes "Wskaż ""x""". The
    // replace works on a copy because QString::replace changes the string it is called on.
    static QString Literal(const QString &aText)
    {
        return QLatin1Char('"') + QString(aText).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    }
    QString Result() const { return TempFolder + QStringLiteral("answer.tmp"); }
    QString Marker() const { return TempFolder + QStringLiteral("answer_.tmp"); }
    // The three placeholders shared by the input macros. The default prompt has a letter outside
    // ASCII, so the text encoding is exercised even where a test does not care about the prompt.
    QHash<QByteArray, QString> Files(const QString &aPrompt = QStringLiteral("Wskaż")) const
    {
        return {{"@PROMPT@", Literal(aPrompt)}, {"@RESULT@", Literal(Result())}, {"@MARKER@", Literal(Marker())}};
    }
    // A file that cannot be opened gives "<missing>" and an empty one gives "". The tests need the
    // difference: on a typed command the rectangle macro leaves an empty result, while the point
    // macro leaves none.
    static QByteArray Bytes(const QString &aPath)
    {
        QFile file(aPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // Shortens each request to its use and the number of points already taken, so "corner 1" is a
    // request for the opposite corner with one point given. A use other than point, corner or
    // shape reads as "entity".
    QStringList Uses() const
    {
        QStringList uses;
        for (const TCadHostInputRequest &request : Requests) {
            QString use = request.Use == TUse::Point    ? QStringLiteral("point")
                          : request.Use == TUse::Corner ? QStringLiteral("corner")
                          : request.Use == TUse::Shape  ? QStringLiteral("shape")
                                                        : QStringLiteral("entity");
            use += QStringLiteral(" %1").arg(request.Taken.size());
            uses << use;
        }
        return uses;
    }
    // Centre x, centre y and height, compared exactly. The width is left out, so a test that cares
    // about the window's proportions has to check it separately.
    std::array<double, 3> ViewNow() const { return {Host->View().CentreX, Host->View().CentreY, Host->View().Height}; }

    // Every request in the order made, including those answered by the escape that stands in for
    // an empty list.
    std::vector<TCadHostInputRequest> Requests;
    // Inputs not yet given, next one first. What remains after a run shows which inputs were never
    // asked for.
    std::vector<TIn> Pending;
};

// ---------------------------------------------------------------------------------------------
// The input queue

TEST_F(CadHostUstnInputTest, GetInputGivesTheUsersInputAsMicroStationsInputTypes)
{
    struct TCase {
        const char *Name;
        std::vector<TIn> Inputs;
        int Type;
        QVariantMap Point;
        QString Keyin;
        QStringList Events; // of the key-ins the input ran
    };
    const std::vector<TCase> cases = {
        {"click", {TIn::Click(10.5, -20.25, 3)}, 3, P3(10.5, -20.25, 3), {}, {}},
        {"reset", {TIn::ResetInput()}, 2, P3(0, 0), {}, {}},
        {"escape comes as a reset", {TIn::EscapeInput()}, 2, P3(0, 0), {}, {}},
        {"nothing queued: cancelled", {}, 2, P3(0, 0), {}, {}},
        // A key-in the link did not ask for goes to MicroStation; the next input answers.
        {"typed, not asked for", {TIn::Typed(QStringLiteral("PLACE FENCE ICON")), TIn::Click(1, 2)}, 3, P3(1, 2), {},
         {QStringLiteral("Host: fence placement")}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        Requests.clear();
        Host->ClearTrace();
        // Puts each case in the same starting state, since the typed case before may have left
        // fence placement running.
        KeyIn(QStringLiteral("nocommand"));
        Queue(c.Inputs);
        // The arguments list the wanted input types by the same numbers InputType returns: 3 for a
        // data point, 2 for a reset, 1 for a key-in. Without a 1 in the list, a typed command is
        // run by the host and the wait goes on.
        const TAutomationRef message = OleObject(Call(InputQueue(), "GetInput", {3, 2, 2, 2}));
        EXPECT_EQ(message->GetProperty(QStringLiteral("InputType")).toInt(), c.Type);
        EXPECT_EQ(message->GetProperty(QStringLiteral("Point")).toMap(), c.Point);
        for (const QString &event : c.Events)
            EXPECT_TRUE(Host->Trace().contains(event)) << event.toStdString();
        // Stops the test here if nothing was asked, because front() on an empty vector is
        // undefined. Only the first request is checked, as a typed key-in may change the command
        // and with it what the next request is for.
        ASSERT_FALSE(Requests.empty());
        EXPECT_EQ(Requests.front().Use, TUse::Point); // "nocommand": a point is asked for
    }
    // Asked for key-ins, a typed command comes back as one.
    Queue({TIn::Typed(QStringLiteral("fit view"))});
    const TAutomationRef message = OleObject(Call(InputQueue(), "GetInput", {3, 2, 1}));
    EXPECT_EQ(message->GetProperty(QStringLiteral("InputType")).toInt(), 1);
    EXPECT_EQ(message->GetProperty(QStringLiteral("Keyin")).toString(), QStringLiteral("fit view"));
    // The view the click was given in.
    Queue({TIn::Click(1, 1, 0, {}, 3)});
    const TAutomationRef inView = OleObject(Call(InputQueue(), "GetInput", {3, 2}));
    EXPECT_EQ(Obj(inView, "View")->GetProperty(QStringLiteral("Index")).toInt(), 3);
}

TEST_F(CadHostUstnInputTest, FencePlacedByBlockOrShapeAndAbandonedByAReset)
{
    const TAutomationRef queue = InputQueue();
    // Sets the mode through both spellings of the expression, with and without the tcb-> prefix,
    // so that both must be accepted. Mode 0 is the block and 1 the shape.
    auto setMode = [this](int aMode) {
        Call(App(), "SetCExpressionValue", {QStringLiteral("tcb->msToolSettings.fence.placeMode"), aMode, QString()});
        Call(App(), "SetCExpressionValue", {QStringLiteral("msToolSettings.fence.placeMode"), aMode, QString()});
    };
    // Block: two data points define it; a reset abandons it; the key-in starts anew.
    KeyIn(QStringLiteral("PLACE FENCE ICON "));
    setMode(0);
    Call(queue, "SendDataPoint", {P3(0, 0)});
    EXPECT_FALSE(FenceDefined());
    Call(queue, "SendDataPoint", {P3(1, 1), 1});
    EXPECT_TRUE(FenceDefined());
    Call(queue, "SendReset");
    EXPECT_FALSE(FenceDefined());
    // No new PLACE FENCE is sent: the reset dropped the fence but left the command running, so two
    // more points define another one.
    KeyIn(QStringLiteral("xy=0,0;xy=5,5"));
    EXPECT_TRUE(FenceDefined());
    KeyIn(QStringLiteral("PLACE FENCE ICON "));
    EXPECT_FALSE(FenceDefined());

    // Shape: the points collect until one equal in x and y to the first closes it.
    setMode(1);
    std::vector<bool> defined;
    // The last point has a Z of 4 and still closes the shape, as only x and y are compared. It is
    // not counted as a corner, hence the trace below speaks of 3 points out of 4 sent.
    for (const QVariantMap &point : {P3(0, 0), P3(10, 0), P3(10, 10), P3(0, 0, 4)}) {
        Call(queue, "SendDataPoint", {point});
        defined.push_back(FenceDefined());
    }
    EXPECT_EQ(defined, (std::vector<bool>{false, false, false, true}));
    EXPECT_TRUE(Host->Trace().contains(QStringLiteral("Host: fence defined: shape of 3 points")));
    // Not a fence expression, not a mode: refused, the mode kept.
    EXPECT_THROW(Call(App(), "SetCExpressionValue", {QStringLiteral("tcb->other"), 1, QString()}), EOleError);
    EXPECT_THROW(Call(App(), "SetCExpressionValue", {QStringLiteral("msToolSettings.fence.placeMode"), 2, QString()}), EOleError);
    EXPECT_EQ(Host->UstnState().FencePlaceMode, 1);
}

TEST_F(CadHostUstnInputTest, AutomationRoadsAskForCornersAndShapePointsWithWhatWasTaken)
{
    const TAutomationRef queue = InputQueue();
    // The rectangle's steps: the fence in block mode, the user's corners passed on.
    KeyIn(QStringLiteral("PLACE FENCE ICON "));
    Call(App(), "SetCExpressionValue", {QStringLiteral("tcb->msToolSettings.fence.placeMode"), 0, QString()});
    KeyIn(QStringLiteral("NOECHO"));
    Queue({TIn::Click(5, 6, 0, {}, 2), TIn::Click(1, 2)});
    const TAutomationRef first = OleObject(Call(queue, "GetInput", {3, 2}));
    // Taken off the queue, a corner reaches the fence only when it is sent on: once.
    EXPECT_TRUE(Host->UstnState().CommandPoints.empty());
    // The view goes along as the object the message returned, where the fence test passes a plain
    // number; the trace line shows that it resolves to view 2.
    Call(queue, "SendDataPoint", {first->GetProperty(QStringLiteral("Point")), first->GetProperty(QStringLiteral("View"))});
    EXPECT_TRUE(Host->Trace().contains(QStringLiteral("Host: data point 5,6,0 view 2")));
    const TAutomationRef second = OleObject(Call(queue, "GetInput", {3, 2}));
    EXPECT_EQ(second->GetProperty(QStringLiteral("Point")).toMap(), P3(1, 2));
    // The second corner was read but never sent on, so the block still has a single point.
    EXPECT_FALSE(FenceDefined());
    ASSERT_EQ(Requests.size(), 2u);
    EXPECT_EQ(Requests[1].Taken, (std::vector<std::array<double, 3>>{{5, 6, 0}}));

    // The shape's: every point taken so far goes with the request.
    Requests.clear();
    KeyIn(QStringLiteral("PLACE FENCE ICON "));
    Call(App(), "SetCExpressionValue", {QStringLiteral("msToolSettings.fence.placeMode"), 1, QString()});
    Queue({TIn::Click(0, 0), TIn::Click(4, 0), TIn::Click(4, 4), TIn::Click(0, 0)});
    int count = 0;
    // Ends when the fence closes. The bound of 10 keeps a fence that never closes from looping for
    // ever, and an exhausted queue answers with a reset, which leaves through the break.
    while (!FenceDefined() && count < 10) {
        const TAutomationRef message = OleObject(Call(queue, "GetInput", {3, 2}));
        if (message->GetProperty(QStringLiteral("InputType")).toInt() != 3)
            break;
        Call(queue, "SendDataPoint", {message->GetProperty(QStringLiteral("Point"))});
        ++count;
    }
    EXPECT_EQ(count, 4);
    // Each click is sent on before the next is asked for, so the number taken grows by one per
    // request. The closing click is the fourth request, made with three points taken.
    EXPECT_EQ(Uses(), (QStringList{"shape 0", "shape 1", "shape 2", "shape 3"}));
}

TEST_F(CadHostUstnInputTest, PickOnAutomationSelectsTheClickedElementsComplexHeader)
{
    Host->OpenDrawing(DataPath(QStringLiteral("cadhost/acad-entities.dxf")));
    const TAutomationRef queue = InputQueue();
    const TAutomationRef model = Obj(App(), "ActiveModelReference");
    // Starts with nothing selected, so whatever pick finds was put there by its own click.
    Call(model, "UnselectAllElements");
    Call(Obj(App(), "CommandState"), "StartDefaultCommand");
    // A click on nothing selects nothing; the link asks again.
    Queue({TIn::Click(500, 500), Component(100, 100.5, QStringLiteral("20"), 0)});
    // GetInput only takes the click; SendLastInput hands it back to the running default command,
    // which does the selecting. MoveNext has to come before Current, and its false on an empty
    // selection becomes a null reference.
    auto pick = [&] {
        Call(queue, "GetInput", {3, 2});
        Call(queue, "SendLastInput");
        const TAutomationRef selected = OleObject(Call(model, "GetSelectedElements"));
        return Call(selected, "MoveNext").toBool() ? Obj(selected, "Current") : TAutomationRef();
    };
    EXPECT_EQ(pick(), nullptr);
    const TAutomationRef element = pick();
    ASSERT_NE(element, nullptr);
    // Handles are hexadecimal text, so the header "20" is the number 32 in the ID property.
    EXPECT_EQ(element->GetProperty(QStringLiteral("ID")).toLongLong(), 0x20);
    EXPECT_FALSE(Obj(element, "ModelReference")->GetProperty(QStringLiteral("IsAttachment")).toBool());
    EXPECT_EQ(Uses(), (QStringList{"entity 0", "entity 0"}));
    Call(model, "UnselectElement", {OleVariant(element)});
    EXPECT_TRUE(Host->PickFirstSelection().isEmpty());
    // In another command the last input is a data point again.
    KeyIn(QStringLiteral("PAN VIEW 1"));
    // No new input is fetched: the click of the second pick is still the last one, and the pan
    // command takes it as its new centre.
    Call(queue, "SendLastInput");
    EXPECT_EQ(ViewNow(), (std::array<double, 3>{100, 100.5, 10}));
}

// ---------------------------------------------------------------------------------------------
// The view

TEST_F(CadHostUstnInputTest, ViewObjectsReadAndMoveTheHostsView)
{
    Host->SetView(10, 20, 50);
    Host->SetViewNumber(2);
    TAutomationRef view = LastView();
    EXPECT_EQ(view->GetProperty(QStringLiteral("Index")).toInt(), 2);
    EXPECT_EQ(view->GetProperty(QStringLiteral("Center")).toMap(), P3(10, 20));
    // The window is square at this point, so a height of 50 gives extents of 50 both ways.
    EXPECT_EQ(view->GetProperty(QStringLiteral("Extents")).toMap(), P3(50, 50));
    // The point becomes the centre and the factor multiplies the height: 50 times 2 is 100. A
    // factor above 1 therefore shows more of the drawing.
    Call(view, "ZoomAboutPoint", {P3(100, 200), 2});
    EXPECT_EQ(ViewNow(), (std::array<double, 3>{100, 200, 100}));
    Call(view, "Redraw");
    view->SetProperty(QStringLiteral("Center"), P3(-5, 7));
    EXPECT_EQ(ViewNow(), (std::array<double, 3>{-5, 7, 100}));
    // The window is twice as wide as high: extents 40 x 40 need a height of 40.
    Host->TakeWindowView({-5, 7, 100, 200, 2000, 1000, 2});
    view->SetProperty(QStringLiteral("Extents"), P3(40, 40));
    EXPECT_EQ(ViewNow(), (std::array<double, 3>{-5, 7, 40}));
    // The width follows the window's 2 to 1 shape, 2 times 40. A width of 40 alone would need a
    // height of only 20, so the larger need decides and the view may show more than was asked.
    EXPECT_EQ(Host->View().Width, 80);
    // A factor or an extent of zero would leave a view without size. Both are refused, and the
    // check after them shows that a refused call changes nothing.
    EXPECT_THROW(Call(view, "ZoomAboutPoint", {P3(0, 0), 0}), EOleError);
    EXPECT_THROW(view->SetProperty(QStringLiteral("Extents"), P3(0, 0)), EOleError);
    EXPECT_EQ(ViewNow(), (std::array<double, 3>{-5, 7, 40}));
}

TEST_F(CadHostUstnInputTest, ViewKeyinsActOnTheirDataPoints)
{
    struct TCase {
        const char *Keyins;
        std::array<double, 3> View; // centre x, y and height after them (from 0,0 height 10)
    };
    // In the first window case the corners span 40 by 20 around 20,0. The window is square, so the
    // height has to grow to 40 for the full width to fit. The zoom halves the height of 10 to 5
    // and centres on its point.
    const std::vector<TCase> cases = {
        {"PAN VIEW 1;xy=123.456789,-20.5,0", {123.456789, -20.5, 10}},
        {"WINDOW AREA EXTENDED;xy=40.0000,10.0000;xy=0.0000,-10.0000;reset", {20, 0, 40}},
        {"WINDOW AREA EXTENDED;xy=3,3;xy=3,3;reset", {0, 0, 10}}, // no size: the view stays
        {"ZOOM IN EXTENDED 1;xy=5,6", {5, 6, 5}},                 // MicroStation's zoom ratio 2
        {"nocommand;xy=5,6", {0, 0, 10}},
        {"PAN VIEW 1;reset", {0, 0, 10}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Keyins);
        // The host is shared by the cases, so the view is put back before each one; otherwise the
        // cases expecting no change would see the view of the case before.
        Host->SetView(0, 0, 10);
        KeyIn(QString::fromLatin1(c.Keyins));
        EXPECT_EQ(ViewNow(), c.View);
    }
    Host->ClearTrace();
    KeyIn(QStringLiteral("NOECHO;ECHO;CLOSE"));
    EXPECT_EQ(Events(), (QStringList{"Host: echo off", "Host: echo on", "Host: close: nothing to close"}));
}

// ---------------------------------------------------------------------------------------------
// The link's macros

TEST_F(CadHostUstnInputTest, PointMacroWritesThePointYFirstOrBreak)
{
    struct TCase {
        const char *Name;
        std::vector<TIn> Inputs;
        QByteArray Result;
        QByteArray Marker;
    };
    // BASIC prints a number with a leading space where a minus sign would stand, which is why
    // 5500000.125 has one and -7.5 has none. The marker tells a given point from an abandoned one,
    // and only the former has a result file.
    const std::vector<TCase> cases = {
        {"click", {TIn::Click(5500000.125, -7.5, 0)}, "-7.5\r\n 5500000.125\r\n 0\r\n" /* y, x, z */, "ok\r\n"},
        {"reset", {TIn::ResetInput()}, "<missing>", "break\r\n"},
        {"escape", {}, "<missing>", "break\r\n"},
        {"typed command", {TIn::Typed(QStringLiteral("fit view"))}, "<missing>", "break\r\n"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // Files of the case before would otherwise be read as this case's answer, and "<missing>"
        // could not be told from a stale result.
        QFile::remove(Result());
        QFile::remove(Marker());
        // Fills the host's own queue instead of the fixture's list, so that QueuedInputCount can
        // show below that the macro used up all it was given.
        Host->QueueInputs(c.Inputs);
        RunMacro(QStringLiteral("ustn-input-point.bas"), Files(QStringLiteral("Kliknij punkt")));
        EXPECT_EQ(Bytes(Result()), c.Result);
        EXPECT_EQ(Bytes(Marker()), c.Marker);
        EXPECT_EQ(Host->PromptMessage(), QStringLiteral("Kliknij punkt"));
        EXPECT_EQ(Host->QueuedInputCount(), 0u);
        EXPECT_EQ(Host->UstnState().Command, TCadHostUstnState::TCommand::Default);
    }
}

TEST_F(CadHostUstnInputTest, RectangleMacroWritesBothCornersXFirstOrTheOneTaken)
{
    struct TCase {
        const char *Name;
        std::vector<TIn> Inputs;
        QByteArray Result;
        QStringList Uses;
    };
    // Here x comes before y and z is not written, unlike the point macro. A typed command ends the
    // input with no corner taken, which still leaves a result file, only empty.
    const std::vector<TCase> cases = {
        {"two corners", {TIn::Click(40, 30), TIn::Click(-1.5, 2)}, " 40\r\n 30\r\n-1.5\r\n 2\r\n", {"point 0", "corner 1"}},
        {"one corner, then a reset", {TIn::Click(40, 30), TIn::ResetInput()}, " 40\r\n 30\r\n", {"point 0", "corner 1"}},
        {"a typed command", {TIn::Typed(QStringLiteral("fit view"))}, "", {"point 0"}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        Requests.clear();
        Host->ClearTrace();
        Queue(c.Inputs);
        RunMacro(QStringLiteral("ustn-input-rectangle.bas"), Files(QStringLiteral("Prostokąt \"A\"")));
        EXPECT_EQ(Bytes(Result()), c.Result);
        EXPECT_EQ(Bytes(Marker()), QByteArray("123\r\n"));
        EXPECT_EQ(Uses(), c.Uses);
        EXPECT_EQ(Host->PromptMessage(), QStringLiteral("Prostokąt \"A\""));
        // The marker comes last; the corners passed on made a block fence, which the macro leaves
        // undefined with the default command running.
        EXPECT_EQ(Host->Trace().last(), QStringLiteral("Host: file written \"%1\"").arg(Marker()));
        EXPECT_TRUE(Host->Trace().contains(QStringLiteral("Host: BASIC rectangle input")));
        // One block fence is traced in every case, even with no corner taken; a second one appears
        // only when both corners were clicked. The size is tested first, so Inputs[1] is not read
        // in the case with a single input.
        EXPECT_EQ(Host->Trace().filter(QStringLiteral("Host: fence defined: block")).size(),
                  c.Inputs.size() == 2 && c.Inputs[1].Kind == TIn::TKind::Point ? 2 : 1);
        EXPECT_EQ(Host->UstnState().Command, TCadHostUstnState::TCommand::Default);
        EXPECT_FALSE(FenceDefined());
    }
}

TEST_F(CadHostUstnInputTest, ShapeMacroKeepsTheClosingClick)
{
    Queue({TIn::Click(0, 0), TIn::Click(10, 0), TIn::Click(10, 10), TIn::Click(0, 0, 9), TIn::Click(7, 7)});
    RunMacro(QStringLiteral("ustn-input-shape.bas"), Files());
    // Four x and y pairs for a shape of three corners: the closing click is written too, without
    // its Z of 9.
    EXPECT_EQ(Bytes(Result()), QByteArray(" 0\r\n 0\r\n 10\r\n 0\r\n 10\r\n 10\r\n 0\r\n 0\r\n"));
    EXPECT_EQ(Bytes(Marker()), QByteArray("123\r\n"));
    EXPECT_EQ(Uses(), (QStringList{"shape 0", "shape 1", "shape 2", "shape 3"}));
    EXPECT_EQ(Pending.size(), 1u); // the click after the closing one stays unasked
    EXPECT_TRUE(Host->Trace().contains(QStringLiteral("Host: fence defined: shape of 3 points")));
    EXPECT_FALSE(FenceDefined());

    // Ended by a reset, the points taken are written; fewer than three close no fence.
    Requests.clear();
    Host->ClearTrace();
    Queue({TIn::Click(1, 1), TIn::Click(-2, 3), TIn::ResetInput()});
    RunMacro(QStringLiteral("ustn-input-shape.bas"), Files());
    // A reset does not discard what was taken: both points reach the file, though two are too few
    // for a fence.
    EXPECT_EQ(Bytes(Result()), QByteArray(" 1\r\n 1\r\n-2\r\n 3\r\n"));
    EXPECT_TRUE(Host->Trace().contains(QStringLiteral("Host: close: nothing to close")));
}

TEST_F(CadHostUstnInputTest, PickMacroWritesTheHeadersFilePositionOrPassesATypedCommandOn)
{
    Host->OpenDrawing(DataPath(QStringLiteral("cadhost/acad-entities.dxf")));
    struct TCase {
        const char *Name;
        TIn Input;
        QByteArray Result;
        QString Event;
    };
    // The result holds the file position, the click's x, y and z and a last 0. The line is the
    // first element, so its position is 1 x 256. The coordinates are those of the click, not of
    // the element, and the handle given as "1a" is traced in capitals.
    const std::vector<TCase> cases = {
        // The block reference (handle 20) is the seventh element: file position 7 x 256.
        {"component of a block reference", Component(100, 101.25, QStringLiteral("20"), 1),
         " 1792\r\n 100\r\n 101.25\r\n 0\r\n 0\r\n", "Host: element located 20"},
        {"line", TIn::Click(-3, 2.5, 0, QStringLiteral("1a")), " 256\r\n-3\r\n 2.5\r\n 0\r\n 0\r\n",
         "Host: element located 1A"},
        {"nothing under the click", TIn::Click(500, 500), "<missing>", "Host: no element located"},
        {"reset", TIn::ResetInput(), "<missing>", "Host: default command"},
        {"typed command", TIn::Typed(QStringLiteral("PAN VIEW 1")), "<missing>", "Host: pan view 1"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        QFile::remove(Result());
        Requests.clear();
        Host->ClearTrace();
        // An element is selected beforehand so that the empty selection checked at the end is the
        // macro's doing and not simply the starting state.
        Host->SetPickFirstSelection({QStringLiteral("1B")});
        Queue({c.Input});
        RunMacro(QStringLiteral("ustn-input-pick.bas"), Files(QStringLiteral("Wskaż \"działkę\"")));
        EXPECT_EQ(Bytes(Result()), c.Result);
        EXPECT_EQ(Bytes(Marker()), QByteArray("123\r\n"));
        EXPECT_TRUE(Host->Trace().contains(c.Event)) << Host->Trace().join(QLatin1Char('\n')).toStdString();
        // Exactly one request per run: a click on nothing ends the macro as well, without asking
        // again. The assertion also guards the indexing after it.
        ASSERT_EQ(Requests.size(), 1u);
        EXPECT_EQ(Requests[0].Use, TUse::Entity);
        EXPECT_EQ(Requests[0].Prompt, QStringLiteral("Wskaż \"działkę\""));
        // The selection was emptied, the message fields are empty again.
        EXPECT_TRUE(Host->PickFirstSelection().isEmpty());
        EXPECT_TRUE(Host->PromptMessage().isEmpty());
    }
    // Holds because the typed PAN VIEW 1 is the last case and the macro leaves that command
    // running. A case added after it would change the command seen here.
    EXPECT_EQ(Host->UstnState().Command, TCadHostUstnState::TCommand::PanView);
}

TEST_F(CadHostUstnInputTest, ZoomCentreAndPanMacrosCentreTheView)
{
    Host->SetView(0, 0, 30);
    // The coordinates go in as bare numbers, not as string literals. These values are exact in
    // binary, so the view can be compared without a tolerance.
    RunMacro(QStringLiteral("ustn-zoom-centre.bas"), {{"@X@", "5500000.5"}, {"@Y@", "-7.25"}, {"@Z@", "0"}});
    EXPECT_EQ(ViewNow(), (std::array<double, 3>{5500000.5, -7.25, 30}));
    // The macro leaves the ratio at 2 and the height at 30, so it moves the centre without
    // changing the scale.
    EXPECT_EQ(Host->UstnState().ZoomRatio, 2);
    EXPECT_EQ(Host->UstnState().Command, TCadHostUstnState::TCommand::Default);

    RunMacro(QStringLiteral("ustn-pan.bas"),
             {{"@PROMPT@", Literal(QStringLiteral("Kliknij \"tu\""))}, {"@VIEW@", "1"}, {"@X@", "1.5"}, {"@Y@", "2"}, {"@Z@", "0"}});
    // The height is still the 30 set at the start, since neither macro may change it.
    EXPECT_EQ(ViewNow(), (std::array<double, 3>{1.5, 2, 30}));
    EXPECT_EQ(Host->PromptMessage(), QStringLiteral("Kliknij \"tu\""));
    EXPECT_TRUE(Host->Trace().contains(QStringLiteral("Host: BASIC pan view")));
}

TEST_F(CadHostUstnInputTest, MacroDifferingInOneLineIsTakenLineByLine)
{
    QByteArray bytes = ReadFileBytes(DataPath(QStringLiteral("cadhost/ustn-input-point.bas")));
    // This text must match the fixture exactly. If the fixture's line changes, the replace does
    // nothing, the macro is recognised as a whole again and the checks below fail.
    bytes.replace("print #1, point.x", "print #1, point.x + 1");
    bytes.replace("@PROMPT@", "\"p\"");
    bytes.replace("@RESULT@", Literal(Result()).toUtf8());
    bytes.replace("@MARKER@", Literal(Marker()).toUtf8());
    const QString path = TempFolder + QStringLiteral("altered.bas");
    WriteFileBytes(path, bytes);
    Queue({TIn::Click(1, 2)});
    KeyIn(QStringLiteral("MACRO ") + path);
    // Taken line by line, the macro never gets as far as asking, so the queued click stays unused.
    // The trace must name an unrecognised line, so that the macro does not fail silently.
    EXPECT_TRUE(Requests.empty());
    EXPECT_FALSE(Host->Trace().contains(QStringLiteral("Host: BASIC point input")));
    EXPECT_FALSE(Host->Trace().filter(QStringLiteral("unrecognised BASIC line")).isEmpty());
}

} // namespace
