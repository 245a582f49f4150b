// Shapes and entity picks against the recording CAD program: the programs and macros the link
// hands over (written by hand), one table of inputs per routine with the platform as a column
// (MicroStation's input queue and fence, its macros' answer files, the AutoLISP answer files,
// AutoCAD's GetEntity), the last-pick state after each road, and TurboCAD's calls.
#include "CadShapeInput.h"
#include "CadStateTestSupport.h"

#include <QFileInfo>

#include <deque>

using namespace cadstatetest;

namespace {

// One input of MicroStation's queue: a data point (3) or a reset (2).
struct TShapeUstnInput {
    // The defaults make a reset at the origin in view 1, so an input built without arguments is a
    // reset. ShapeReset and the reset cases in the tables rest on this.
    int Type = 2;
    double X = 0, Y = 0, Z = 0;
    int View = 1;
};

// Builds a data point at height 0. The view matters only where a test follows it back into
// SendDataPoint, as the fence test does with view 2.
TShapeUstnInput ShapeClick(double aX, double aY, int aView = 1)
{
    return TShapeUstnInput{3, aX, aY, 0, aView};
}

const TShapeUstnInput ShapeReset{};

// A text written into a file as the CAD program writes it (no line ends added).
void ShapeWriteRaw(const QString &aPath, const QString &aText)
{
    // Opened without the text flag, so "\n" stays one byte on Windows too and the reader meets the
    // same line ends on any platform. If the file cannot be opened nothing is written, which the
    // code under test sees as a missing answer.
    QFile file(aPath);
    if (file.open(QIODevice::WriteOnly))
        file.write(aText.toLatin1());
}

// What AutoLISP's print writes for a string: a newline, the string in double quotes, a blank.
QString ShapeLispPrint(const QString &aText)
{
    // For 1A3 this gives a newline, "1A3" in quotes and a blank. Several prints in a row therefore
    // begin with an empty line, and each value stands on a line of its own with a trailing blank.
    return QStringLiteral("\n\"") + aText + QStringLiteral("\" ");
}

// The shape program's answer: x, y and height of each point on lines of their own, then "nil".
QString ShapeLispAnswer(const std::vector<std::array<const char *, 2>> &aPoints)
{
    QString text;
    for (const auto &point : aPoints)
        text += QLatin1String(point[0]) + QStringLiteral("\n") + QLatin1String(point[1]) +
                QStringLiteral("\n0.00000000\n");
    // The closing nil marks a complete answer. Without it even three whole points do not count as
    // a shape, which a case of the shape table checks.
    return text + ShapeLispPrint(QStringLiteral("nil"));
}

// Plays the CAD program for the routines under test. Use installs handlers that share the members
// below: clicks move from Inputs to UserPoints, which decide the fence and the selection, while
// commands go through Command, which writes the answer files. Call Use first and fill the members
// afterwards, because it resets nearly all of them; EntityHandle and EntityPoint are the ones it
// leaves as they were.
class CadShapeInputTest : public CadStateTest
{
protected:
    void TearDown() override
    {
        // The map shares ownership of the automation objects made by AddElement. Its references
        // are let go before the base class takes down its own state.
        Elements.clear();
        CadStateTest::TearDown();
    }

    // The column's platform with the scripted input: MicroStation's queue, fence and selection,
    // the answers of the macros and LISP programs, AutoCAD's GetEntity.
    void Use(TStateColumn aColumn)
    {
        // The platform is chosen before the handlers are installed and the variables set, so that
        // what follows is laid over the chosen column.
        UseColumn(aColumn);
        Inputs.clear();
        UserPoints.clear();
        Programs.clear();
        // Null, not merely empty: Command tests isNull, so null means no answer file at all, while
        // an empty string that is not null would still create a file.
        LispAnswer = QString();
        MacroResult.clear();
        MacroMarker = true;
        Elements.clear();
        Selected = QVariant();
        // CMDACTIVE 0 tells the link that AutoCAD has no command running, so a pick may start at
        // once. The last test sets it to 1 to block the pick.
        Cad->Variables.insert(QStringLiteral("CMDACTIVE"), 0);
        Cad->Variables.insert(QStringLiteral("SECURELOAD"), 0);
        // Typed commands and key-ins end up in Command, which reads the program or macro they name
        // and answers as the CAD program would.
        Cad->OnCommand = [this](const QString &aCommand) { Command(aCommand); };
        WaitLimits.clear();
        // Takes the place of the wait window. Both texts are kept in one entry with a bar between
        // them, so a test can compare prompt and hint together. The option check runs inside the
        // hook, so a window shown with other options fails whichever test is running.
        SetWaitWindowHook([this](const TWaitWindowRequest &aRequest) {
            WaitWindows << aRequest.Info + QLatin1Char('|') + aRequest.Info2;
            WaitLimits << aRequest.Limit;
            EXPECT_EQ(aRequest.Options, wfoPollThenWindow);
            return 0; // the user gives up
        });
        // The program's text goes into Programs, because Command later looks there for the path of
        // the answer file. The trace gets the short word <program> instead, so that expected
        // traces stay readable.
        Cad->Document->Method(QStringLiteral("EvaluateLispExpression"), [this](QVariantList &aArgs) {
            Cad->Call(QStringLiteral("Document"), "EvaluateLispExpression", {QStringLiteral("<program>")});
            Programs << aArgs.value(0).toString();
            return QVariant();
        });

        // MicroStation's automation.
        for (const char *name : {"ShowCommand", "ShowPrompt", "SetCExpressionValue"})
            Cad->App->Method(QLatin1String(name), [this, name](QVariantList &aArgs) {
                // Cad->Call comes before the handler's own work: it puts the call into Trace, and
                // a call listed in Cad->Fails ends here, before it has any effect.
                Cad->Call(QStringLiteral("Application"), name, aArgs);
                return QVariant();
            });
        // Turns ids and model references into text unchanged. The attachment value 123456789012
        // comes back as the same digits, which a road through 32 bits would not manage.
        Cad->App->Method(QStringLiteral("DLongToString"),
                         [](QVariantList &aArgs) { return QVariant(aArgs.value(0).toString()); });
        // Hands out the scripted inputs one at a time. A click enters UserPoints as soon as it is
        // read, not when the link sends it on, so the fence and the selection already know it when
        // the link asks.
        Cad->InputQueue->Method(QStringLiteral("GetInput"), [this](QVariantList &aArgs) {
            Cad->Call(QStringLiteral("InputQueue"), "GetInput", aArgs);
            // A queue run dry answers with a reset, as a user would end at last.
            const TShapeUstnInput input = Inputs.empty() ? ShapeReset : Inputs.front();
            // An empty queue is not an error. The reset it answers with can be repeated without
            // end, so a loop reading input is not left waiting when a script is too short.
            if (!Inputs.empty())
                Inputs.pop_front();
            // Resets are kept out of UserPoints, since the fence compares its first and last
            // entries and the selection looks at the last one.
            if (input.Type == 3)
                UserPoints.push_back(input);
            auto message = std::make_shared<TAutomationObject>();
            auto view = std::make_shared<TAutomationObject>();
            view->Value(QStringLiteral("Index"), input.View);
            // Shaped like MicroStation's input message: the point is a record with X, Y and Z, and
            // the view an object of its own whose Index gives the number.
            message->Value(QStringLiteral("InputType"), input.Type)
                .Value(QStringLiteral("Point"), QVariantMap{{QStringLiteral("X"), input.X},
                                                            {QStringLiteral("Y"), input.Y},
                                                            {QStringLiteral("Z"), input.Z}})
                .Value(QStringLiteral("View"), OleVariant(view));
            return OleVariant(message);
        });
        // Both calls are traced, but only SendLastInput changes anything. A reset leaves points
        // and selection as they are.
        for (const char *name : {"SendReset", "SendLastInput"})
            Cad->InputQueue->Method(QLatin1String(name), [this, name](QVariantList &aArgs) {
                Cad->Call(QStringLiteral("InputQueue"), name, aArgs);
                // The default command selects the element under the last data point.
                if (QLatin1String(name) == QLatin1String("SendLastInput") && !UserPoints.empty()) {
                    // The lookup uses x alone and needs an exact match. With an element at 10, a
                    // click at (10, 20) selects it and a click at (1, 1) finds nothing.
                    const auto found = Elements.find(UserPoints.back().X);
                    // A miss also clears an earlier selection, so the next GetSelectedElements
                    // comes back empty and the link has to ask for another click.
                    Selected = found == Elements.end() ? QVariant() : found->second;
                }
                return QVariant();
            });
        auto fence = std::make_shared<TAutomationObject>();
        // The shape fence closes on a data point equal to its first one.
        fence->Getter(QStringLiteral("IsDefined"), [this] {
            // At least two points are needed, or the first click would equal itself and close the
            // fence at once. The clicks (10, 20), (30.5, 20), (10, 20) close it on the third. The
            // comparison is exact, which is enough because the script repeats the same literals.
            return QVariant(UserPoints.size() > 1 && UserPoints.back().X == UserPoints.front().X &&
                            UserPoints.back().Y == UserPoints.front().Y);
        });
        Cad->DesignFile->Value(QStringLiteral("Fence"), OleVariant(fence));
        // There is at most one selected element here, so taking one element out and clearing the
        // selection come to the same thing.
        for (const char *name : {"UnselectAllElements", "UnselectElement"})
            Cad->Model->Method(QLatin1String(name), [this, name](QVariantList &aArgs) {
                Cad->Call(QStringLiteral("Model"), name, aArgs);
                Selected = QVariant();
                return QVariant();
            });
        Cad->Model->Method(QStringLiteral("GetSelectedElements"), [this](QVariantList &aArgs) {
            Cad->Call(QStringLiteral("Model"), "GetSelectedElements", aArgs);
            auto enumerator = std::make_shared<TAutomationObject>();
            // The selection is copied when the enumerator is made, so unselecting the element
            // later does not disturb an enumeration under way. Shared pointers let MoveNext and
            // Current work on the same state after this handler has returned.
            auto left = std::make_shared<QVariant>(Selected);
            auto current = std::make_shared<QVariant>();
            // Moves the single element from left to current. The first call answers true if
            // something was selected; the next finds left empty, clears current and answers false.
            enumerator->Method(QStringLiteral("MoveNext"), [left, current](QVariantList &) {
                *current = *left;
                *left = QVariant();
                return QVariant(current->isValid());
            });
            enumerator->Getter(QStringLiteral("Current"), [current] { return *current; });
            return OleVariant(enumerator);
        });

        // AutoCAD's GetEntity: the picked entity and point, or the user cancelled.
        auto utility = std::make_shared<TAutomationObject>();
        // GetEntity answers through its first two arguments, the entity and the point, and returns
        // nothing itself.
        utility->Method(QStringLiteral("GetEntity"), [this](QVariantList &aArgs) {
            // Traced before the outputs are filled in, so the trace shows the first two arguments
            // as Empty. The last test searches for exactly that text.
            Cad->Call(QStringLiteral("Utility"), "GetEntity", aArgs);
            // A cancelled pick reaches the caller as an automation error, not as an empty result,
            // so the link has to catch it.
            if (EntityHandle.isEmpty())
                throw EOleError(QStringLiteral("User cancelled"));
            auto entity = std::make_shared<TAutomationObject>();
            entity->Value(QStringLiteral("handle"), EntityHandle);
            aArgs[0] = OleVariant(entity);
            // The order is x, y, z, while the routines under test give back y before x.
            // EntityPoint {10.25, 20.5, 1.5} must therefore arrive as y 20.5 and x 10.25.
            aArgs[1] = QVariantList{EntityPoint[0], EntityPoint[1], EntityPoint[2]};
            return QVariant();
        });
        Cad->Document->Value(QStringLiteral("Utility"), OleVariant(utility));
    }

    // A MicroStation element under the data point of x aX, with an id, maybe in an attachment.
    void AddElement(double aX, const QString &aId, qint64 aAttachment = 0)
    {
        // The attachment value serves both as the flag and as the model reference: 0 means the
        // active model, for which the last pick's model reference must stay empty.
        auto element = std::make_shared<TAutomationObject>();
        auto model = std::make_shared<TAutomationObject>();
        model->Value(QStringLiteral("IsAttachment"), aAttachment != 0);
        model->Method(QStringLiteral("MdlModelRefP"), [aAttachment](QVariantList &) { return QVariant(aAttachment); });
        // The name is what the trace prints for the object, as in Model.UnselectElement(Element
        // 4711).
        element->Value(QStringLiteral("ID"), aId)
            .Value(QStringLiteral("ModelReference"), OleVariant(model))
            .Value(QStringLiteral("Name"), QStringLiteral("Element ") + aId);
        // A second element at the same x replaces the first.
        Elements[aX] = OleVariant(element);
    }

    // What the program does with a typed command or key-in.
    void Command(const QString &aCommand)
    {
        // A new fence key-in forgets the clicks so far. The link sends it before the first click
        // and again after the closing one; without the clearing, IsDefined would still compare
        // points of the old fence.
        if (aCommand.startsWith(QLatin1String("PLACE FENCE ICON")))
            UserPoints.clear();
        // The load expression names the file without its extension, so .lsp is added before
        // reading. This block stands before the answer below, so one command that both loads and
        // runs the program also works.
        static const QRegularExpression load(QStringLiteral("\\(load \"([^\"]*)\"\\)"));
        if (const auto match = load.match(aCommand); match.hasMatch())
            Programs << ReadCadFileText(match.captured(1) + QStringLiteral(".lsp"));
        // The answer is written only when the program's command is typed, an answer was scripted
        // and a program has been handed over before. A command sent ahead of its program gets no
        // file, as it would fail in the CAD program.
        if ((aCommand.contains(QLatin1String("RVX_GET_SHAPE")) || aCommand.contains(QLatin1String("RVX_GET_ELEM"))) &&
            !LispAnswer.isNull() && !Programs.isEmpty()) {
            // The path comes from the newest program's own text, so the answer lands in the file
            // the link is waiting for, whatever temporary name it chose.
            static const QRegularExpression path(QStringLiteral("\\(setq rvxfp \"([^\"]*)\"\\)"));
            if (const auto file = path.match(Programs.last()); file.hasMatch())
                ShapeWriteRaw(file.captured(1), LispAnswer);
        }
        // The six characters cut off are the word MACRO and its blank; the rest is the path of the
        // macro file.
        if (aCommand.startsWith(QLatin1String("MACRO "))) {
            const QString macro = ReadCadFileText(aCommand.mid(6));
            static const QRegularExpression open(QStringLiteral("Open \"([^\"]*)\" For Output As #1"));
            QStringList files;
            for (auto it = open.globalMatch(macro); it.hasNext();)
                files << it.next().captured(1);
            // The shape and pick macros open two files for output, first the answer and then the
            // marker. A macro with any other number of them gets no reply.
            if (files.size() == 2) {
                // With no scripted lines the answer file is left out while the marker may still
                // appear. That is a pick with nothing under the click, where the macro skips the
                // answer but still reports its end.
                if (!MacroResult.isEmpty())
                    StateWriteCadFile(files.at(0), MacroResult);
                // Written after the answer, as the macro does it, because the marker tells the
                // link that the answer is complete. Without it the wait runs out even though the
                // answer is there.
                if (MacroMarker)
                    StateWriteCadFile(files.at(1), {QStringLiteral("123")});
            }
        }
    }

    // Still to be read; GetInput takes from the front.
    std::deque<TShapeUstnInput> Inputs;
    // The clicks since the last fence key-in, oldest first: the front opens the fence and the back
    // is the newest click.
    std::vector<TShapeUstnInput> UserPoints;
    // Keyed by the x of the click that hits the element.
    std::map<double, QVariant> Elements;
    // Invalid when nothing is selected.
    QVariant Selected;
    QList<int> WaitLimits; // the limits of the waits whose window was shown
    // Texts of the LISP programs handed over, newest last, whether evaluated directly or read from
    // a loaded file.
    QStringList Programs;
    QString LispAnswer; // null: the program writes nothing
    // Lines of the macro's answer file; empty means the macro writes none.
    QStringList MacroResult;
    // False plays a macro that never finishes, which sends the link into the wait window.
    bool MacroMarker = true;
    QString EntityHandle; // empty: GetEntity is cancelled
    // In the order x, y, z.
    std::array<double, 3> EntityPoint{0, 0, 0};
};

} // namespace

// ---------------------------------------------------------------------------------------------
// What the CAD program is given

TEST_F(CadShapeInputTest, LispProgramsAsTheCadProgramReadsThem)
{
    // No answer is scripted, so the wait is given up through the hook. The test is about the
    // program's text, and the result of the call is not looked at.
    Use(TStateColumn::Icad);
    std::vector<double> ys, xs;
    int count = 0;
    // The quotes in the prompt show the escaping: inside the LISP string each gets a backslash,
    // and a newline escape goes in front of the text.
    GetCadShape(QStringLiteral("Wskaż \"działkę\""), ys, xs, count);
    ASSERT_EQ(Programs.size(), 1);
    // Grread reports cursor moves as code 5, and the inner loop then redraws the outline from the
    // cursor through the points and back to it. A click gives a point list and goes on; a key
    // gives a number, fails listp and ends the loop. Each point is put at the front of Lst, so the
    // file lists the newest first. The replaced *error* handler still writes nil on a cancel, so
    // the link gets an answer then too.
    const QString shape = QStringLiteral(
        "(setq rvx_msg \"\\nWskaż \\\"działkę\\\"\")\r"
        "(setq rvxfp \"$TMP/$U1\")\r"
        "(defun RVX_ERR:error (s)\r"
        "(setq f (open rvxfp \"w\"))\r"
        "(print \"nil\" f)\r"
        "(close f)\r"
        "(setq *error* rvxolderr))\r"
        "(defun C:RVX_GET_SHAPE (/ pt Lst gr f)\r"
        "(print)\r"
        "(setq rvxolderr *error* *error*  RVX_ERR:error)\r"
        "(if (setq pt (getpoint rvx_msg))\r"
        "(progn\r"
        "(setq Lst (list pt))\r"
        "(while\r"
        "(setq pt\r"
        "(progn\r"
        "(while (eq 5 (car (setq gr (grread 't 5 0))))\r"
        "(redraw)\r"
        "(mapcar\r"
        "(function\r"
        "(lambda (from to)\r"
        "(grdraw from to 3 1)))\r"
        "(cons (cadr gr) Lst)\r"
        "(append Lst (cdr gr))))\r"
        "(if (listp (cadr gr)) (cadr gr))))\r"
        "(setq Lst (cons pt Lst)))\r"
        "(redraw)\r"
        "(reverse Lst))\r"
        ")\r"
        "(setq gr (grread 't 5 0))\r"
        "(setq f (open rvxfp \"w\"))\r"
        "(foreach & Lst (princ (rtos (car &) 2 8) f) (princ \"\\n\" f) (princ (rtos (cadr &) 2 8) f) "
        "(princ \"\\n\" f) (princ (rtos (caddr &) 2 8) f) (princ \"\\n\" f))\r"
        "(print \"nil\" f)\r"
        "(close f)\r"
        "(princ))\r");
    EXPECT_EQ(Normalised(Programs.at(0)), shape);

    // A pick without automation: the program, then the command typed alone.
    Use(TStateColumn::AcadDde);
    QString handle;
    // The line break in the prompt must reach the program as the escapes \r\n within the string. A
    // raw break would split the line of the setq.
    PickCadEntity(QStringLiteral("Wskaż słup\r\n"), handle);
    ASSERT_EQ(Programs.size(), 1);
    // The setq saves the old *error* before replacing it, as its pairs are evaluated in order, and
    // both ways out put it back. DXF group 5 is the entity's handle. A hit prints four strings,
    // handle, x, y and height; a miss or a cancel prints nil alone.
    const QString pick = QStringLiteral("(setq rvx_msg \"\\nWskaż słup\\r\\n\")\r"
                                        "(setq rvxfp \"$TMP/$U1\")\r"
                                        "(defun RVX_ERR:error (s / f)\r"
                                        "(setq f (open rvxfp \"a\"))\r"
                                        "(print \"nil\" f)\r"
                                        "(close f)\r"
                                        "(setq *error* rvxolderr))\r"
                                        "(defun C:RVX_GET_ELEM (/ f e)\r"
                                        "(setq rvxolderr *error* *error*  RVX_ERR:error)\r"
                                        "(setq e (entsel rvx_msg))\r"
                                        "(setq f (open rvxfp \"a\"))\r"
                                        "(if e\r"
                                        "(progn\r"
                                        "(print (cdr (assoc 5 (entget (car e)))) f)\r"
                                        "(print (rtos (car (cadr e)) 2 8) f)\r"
                                        "(print (rtos (cadr (cadr e)) 2 8) f)\r"
                                        "(print (rtos (caddr (cadr e)) 2 8) f)\r"
                                        ")\r"
                                        "(print \"nil\" f)\r"
                                        ")\r"
                                        "(close f)\r"
                                        "(princ)\r"
                                        "(setq *error* rvxolderr))\r");
    // Normalised replaces the temporary folder and the unique file name by $TMP and $U1, so the
    // text can be compared whole.
    EXPECT_EQ(Normalised(Programs.at(0)), pick);
    // The command without the prefix, after the program.
    EXPECT_TRUE(Trace.contains(QStringLiteral("Dde[AutoCAD.R19.DDE].Execute(\"RVX_GET_ELEM\\r\")")))
        << Trace.join(QLatin1Char('\n')).toStdString();
}

// Compares both macros in full and, by letting each wait run out, also checks the window's texts
// and limits. The LISP wait in the middle is there for contrast: its limit is 15 against 20, and
// it shows the prompt unchanged.
TEST_F(CadShapeInputTest, MacrosAsMicroStationReadsThem)
{
    Use(TStateColumn::UstnDde);
    // Has to come after Use, which turns the marker on again. Without the marker the wait window
    // is shown and its texts and limit can be checked.
    MacroMarker = false;
    std::vector<double> ys, xs;
    int count = 0;
    EXPECT_EQ(GetCadShape(QStringLiteral("Wskaż \"działkę\"\r"), ys, xs, count), 0);
    // The shape's macro, then, the wait abandoned, the default command.
    ASSERT_EQ(Cad->Received.size(), 2);
    // An abandoned shape leaves the CAD program inside the fence command, so a second macro
    // follows to bring back the default command.
    EXPECT_TRUE(Cad->Received.at(1).contains(QLatin1String("MbeStartDefaultCommand")));
    // The macro prints a click before testing the loop's end, so the closing click is in the
    // answer as well. For clicks A, B, A the counter is 3 on the last one and p2 equals the point,
    // which ends the loop; i>1 keeps the first click from matching itself. File number 1 is closed
    // before it is opened again for the marker, and the marker is written last, when the answer is
    // complete.
    const QString shape = QStringLiteral(
        "Sub main\r\n"
        "Dim Point as MbePoint\r\n"
        "Dim p2 as MbePoint\r\n"
        "Dim view%\r\n"
        "Dim x0,y0 as Double\r\n"
        "Dim stop1 as Integer\r\n"
        "stop1 = 0\r\n"
        "MbeSendCommand \"PLACE FENCE ICON \"\r\n"
        "MbeSetAppVariable \"\", \"tcb->msToolSettings.fence.placeMode\", 1& \r\n"
        "MbeSetAppVariable \"\", \"msToolSettings.fence.placeMode\", 1& \r\n"
        " point.x=0\r\n"
        " point.y=0\r\n"
        "     MbeSendDataPoint point, 1%\r\n"
        " point.x=1\r\n"
        " point.y=1\r\n"
        "     MbeSendDataPoint point, 1%\r\n"
        " MbeSendReset\r\n"
        "MbeSendCommand \"PLACE FENCE ICON \"\r\n"
        "MbeSetAppVariable \"\", \"tcb->msToolSettings.fence.placeMode\", 1& \r\n"
        "MbeSetAppVariable \"\", \"msToolSettings.fence.placeMode\", 1& \r\n"
        "i=0\r\n"
        "Open \"$TMP/$U1.tmp\" For Output As #1\r\n"
        "do\r\n"
        " MbeGetInput MBE_DataPointInput , MBE_CommandInput , MBE_ResetInput\r\n"
        " If MbeState.inputType = MBE_DataPointInput Then\r\n"
        "   If MbeState.getInputDataPoint(Point, view) = MBE_Success Then\r\n"
        "     MbeSendDataPoint point, 1%\r\n"
        "     print #1, point.x\r\n"
        "     print #1, point.y\r\n"
        "     If i=0 Then\r\n"
        "       p2.x=point.x\r\n"
        "       p2.y=point.y\r\n"
        "     End If\r\n"
        "     i=i+1\r\n"
        "   Else\r\n"
        "     stop1=1\r\n"
        "   End If\r\n"
        " End If\r\n"
        "Loop until (stop1=1) or (MbeState.inputType <> MBE_DataPointInput)or((p2.y=point.y)and(p2.x=point.x)and(i>1))\r\n"
        " Close #1\r\n"
        " MbeSendCommand \"CLOSE\"\r\n"
        " MbeSendCommand \"PLACE FENCE ICON \"\r\n"
        " MbeSendReset\r\n"
        " MbeStartDefaultCommand\r\n"
        " Open \"$TMP/$U1_.tmp\" For Output As #1\r\n"
        " print #1, \"123\"\r\n"
        " Close #1\r\n"
        "End Sub\r\n");
    EXPECT_EQ(Normalised(Cad->Received.at(0)), shape);
    // The prompt is the wait's text, a carriage return and quotes made blanks.
    EXPECT_EQ(WaitWindows, QStringList{QStringLiteral("Wskaż  działkę  |Przekroczony limit czasu.")});
    EXPECT_EQ(WaitLimits, QList<int>{20});

    // The LISP program that never answers.
    Use(TStateColumn::Icad);
    // The same prompt as for the macro, but here quotes and carriage return must reach the window
    // unchanged.
    EXPECT_EQ(GetCadShape(QStringLiteral("Wskaż \"działkę\"\r"), ys, xs, count), 0);
    EXPECT_EQ(WaitWindows, QStringList{QStringLiteral("Wskaż \"działkę\"\r|Czekam na kliknięcie punktu.")});
    EXPECT_EQ(WaitLimits, QList<int>{15});

    Use(TStateColumn::UstnDde);
    MacroMarker = false;
    QString handle;
    // In the macro the quotes are doubled, as BASIC strings need, and the line break is dropped so
    // that the prompt stays on one line. The window still shows the text as given.
    PickCadEntity(QStringLiteral("Wskaż \"słup\"\r\nna mapie"), handle);
    // One macro only: unlike the shape, an abandoned pick is not followed by a second one.
    ASSERT_EQ(Cad->Received.size(), 1);
    // The answer file is written only if an element was located, but the marker follows on every
    // path, the jump to Lab1 after a reset included. For a component the position of its header
    // element is taken. The fifth line is 0 for the active model and otherwise the number of the
    // reference file, which becomes the model reference of the last pick.
    const QString pick = QStringLiteral(
        "Sub Main\r\n"
        "Dim saveMsgs as Integer\r\n"
        "Dim elemSet as New MbeElementSet\r\n"
        "Dim elem as New MbeElement\r\n"
        "Dim filePos as Long\r\n"
        "Dim point as MbePoint\r\n"
        "Dim firstScreenPt as MbePoint\r\n"
        "Dim view as Integer\r\n"
        "Dim haveAcceptPoint as Integer\r\n"
        "Dim continueLocate as Integer\r\n"
        "Dim cmdString as String\r\n"
        "On Error resume next\r\n"
        "SaveMsgs=MbeState.messages\r\n"
        "MbeSendCommand \"NULL\"\r\n"
        "If elemSet.fromSelectionSet (1) = MBE_Success Then\r\n"
        "elemSet.clear\r\n"
        "End If\r\n"
        "MbeState.messages=0\r\n"
        "MbeWritePrompt  \"Wskaż \"\"słup\"\"na mapie\"\r\n"
        "MbeStartLocate 0,0,0,FALSE\r\n"
        "MbeGetInput MBE_DataPointInput, MBE_ResetInput, MBE_CommandInput\r\n"
        "If MbeState.inputType = MBE_DataPointInput Then\r\n"
        "stat = MbeState.getInputDataPoint (point, view, firstScreenPt)\r\n"
        "MbeSendLastInput\r\n"
        "Else\r\n"
        "GoTo Lab1\r\n"
        "End If\r\n"
        "filePos = elem.fromLocate ()\r\n"
        "If filepos>=0 Then\r\n"
        "if MbeState.locateHeaderFilePos<>MbeState.locateComponentFilePos Then\r\n"
        "filePos = elem.fromFile (MbeState.locateHeaderFilePos, MbeState.locateFileNum)\r\n"
        "End If\r\n"
        "Open \"$TMP/$U1.tmp\" For Output As #1\r\n"
        "print #1,Str$(filePos)\r\n"
        "print #1,Str$(point.x)\r\n"
        "print #1,Str$(point.y)\r\n"
        "print #1,Str$(point.z)\r\n"
        "If elem.isFromActiveModel Then\r\n"
        "print #1,0\r\n"
        "Else\r\n"
        "print #1,Str$(elem.fileNum)\r\n"
        "End If\r\n"
        "Close #1\r\n"
        "elem.display MBE_NormalDraw\r\n"
        "End If\r\n"
        "Lab1:\r\n"
        "MbeState.messages   = saveMsgs\r\n"
        "MbeWriteStatus\r\n"
        "MbeWritePrompt\r\n"
        "MbeWriteCommand\r\n"
        "If MbeState.inputType = MBE_CommandInput Then\r\n"
        "If MbeState.getInputCommand (cmdString) = MBE_Success Then\r\n"
        "MbeSendCommand cmdString\r\n"
        "End If\r\n"
        "Else\r\n"
        "MbeStartDefaultCommand\r\n"
        "End If\r\n"
        "Open \"$TMP/$U1_.tmp\" For Output As #1\r\n"
        "print #1, \"123\"\r\n"
        "Close #1\r\n"
        "End Sub\r\n");
    EXPECT_EQ(Normalised(Cad->Received.at(0)), pick);
    EXPECT_EQ(WaitWindows,
              QStringList{QStringLiteral("Wskaż \"słup\"\r\nna mapie|Wskaż element, lub kliknij przerwij aby zakończyć.")});
    EXPECT_TRUE(handle.isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Shapes

TEST_F(CadShapeInputTest, ShapePerPlatform)
{
    // One row per input and platform. Fields that a platform does not use are left empty, and the
    // default null LispAnswer means that no file is written.
    struct TCase {
        const char *Name;
        TStateColumn Column;
        std::vector<TShapeUstnInput> Inputs; // MicroStation's queue
        QStringList MacroResult;        // the macro's answer file; empty: none
        // False leaves the answer unfinished in the link's eyes, so even a full set of lines must
        // be ignored.
        bool MacroMarker;
        QString LispAnswer;             // the LISP answer file; null: none
        // 1 for a shape, 0 for none or too few points, -100 where the platform has no way to enter
        // a shape.
        int Result;
        // Can be filled although the result is 0: points read before the answer broke off, or
        // fewer than three, are still handed back.
        std::vector<std::array<double, 2>> Points; // y, x
    };
    // Three corners and the first one again, x and y on lines of their own, with the leading blank
    // BASIC prints before a positive number. The first four lines make two points and the first
    // six make three, which the short cases cut out with mid.
    const QStringList abca{QStringLiteral(" 10"), QStringLiteral(" 20"), QStringLiteral(" 30.5"),
                           QStringLiteral(" 20"), QStringLiteral(" 30.5"), QStringLiteral(" 40"),
                           QStringLiteral(" 10"), QStringLiteral(" 20")};
    // A shape needs three points. Automation leaves the closing click out, so the clicks A, B, C,
    // A give three points, while the macro's answer keeps it and gives four. A reset during
    // automation empties the result even after three clicks, whereas a broken answer file keeps
    // the whole points read so far.
    const TCase cases[] = {
        {"automation: the click closing the fence is left out", TStateColumn::Ustn,
         {ShapeClick(10, 20), ShapeClick(30.5, 20), ShapeClick(30.5, 40), ShapeClick(10, 20)}, {}, true, {}, 1,
         {{20, 10}, {20, 30.5}, {40, 30.5}}},
        {"automation: two points and the closing click", TStateColumn::Ustn,
         {ShapeClick(10, 20), ShapeClick(30.5, 20), ShapeClick(10, 20)}, {}, true, {}, 0, {{20, 10}, {20, 30.5}}},
        {"automation: a reset before the fence closes", TStateColumn::Ustn,
         {ShapeClick(10, 20), ShapeClick(30.5, 20), ShapeClick(30.5, 40), ShapeReset}, {}, true, {}, 0, {}},
        {"macro: the closing click is kept", TStateColumn::Ustn7, {}, abca, true, {}, 1,
         {{20, 10}, {20, 30.5}, {40, 30.5}, {20, 10}}},
        {"macro over DDE", TStateColumn::UstnDde, {}, abca, true, {}, 1,
         {{20, 10}, {20, 30.5}, {40, 30.5}, {20, 10}}},
        {"macro: two points", TStateColumn::UstnDde, {}, abca.mid(0, 4), true, {}, 0, {{20, 10}, {20, 30.5}}},
        {"macro: a half-written pair", TStateColumn::UstnDde, {},
         abca.mid(0, 6) << QStringLiteral(" 10") << QString(), true, {}, 0, {{20, 10}, {20, 30.5}, {40, 30.5}}},
        {"macro: the wait abandoned", TStateColumn::UstnDde, {}, abca, false, {}, 0, {}},
        {"LISP: newest first", TStateColumn::Icad, {}, {}, true,
         ShapeLispAnswer({{"30.50000000", "40.00000000"}, {"30.50000000", "20.00000000"},
                          {"10.00000000", "20.00000000"}}),
         1, {{40, 30.5}, {20, 30.5}, {20, 10}}},
        {"LISP on AutoCAD", TStateColumn::Acad, {}, {}, true,
         ShapeLispAnswer({{"-30.50000000", "40.00000000"}, {"30.50000000", "-20.00000000"},
                          {"10.00000000", "20.00000000"}}),
         1, {{40, -30.5}, {-20, 30.5}, {20, 10}}},
        {"LISP: two points", TStateColumn::Icad, {}, {}, true,
         ShapeLispAnswer({{"30.50000000", "20.00000000"}, {"10.00000000", "20.00000000"}}), 0,
         {{20, 30.5}, {20, 10}}},
        {"LISP: cancelled, the error handler's nil", TStateColumn::Icad, {}, {}, true, ShapeLispPrint(QStringLiteral("nil")),
         0, {}},
        {"LISP: a point without its y", TStateColumn::Icad, {}, {}, true,
         QStringLiteral("30.50000000\n20.00000000\n0.00000000\n10.00000000\n"), 0, {{20, 30.5}}},
        {"LISP: three points without the closing nil", TStateColumn::Icad, {}, {}, true,
         QStringLiteral("1.0\n2.0\n0.0\n3.0\n4.0\n0.0\n5.0\n6.0\n0.0\n"), 0, {{2, 1}, {4, 3}, {6, 5}}},
        {"LISP: no answer", TStateColumn::Icad, {}, {}, true, QString(), 0, {}},
        {"AutoCAD R14", TStateColumn::AcadR14, {}, {}, true, {}, -100, {}},
        {"DesignCAD", TStateColumn::DesignCad, {}, {}, true, {}, -100, {}},
        {"the editor without its window", TStateColumn::Editor, {}, {}, true, {}, 0, {}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        Use(c.Column);
        // The column alone does not settle the version, so it is set by hand after Use and before
        // the call.
        if (c.Column == TStateColumn::Ustn7)
            CadProductVersion = 7.0f;
        // Filled after Use, which empties the queue and resets the answers.
        Inputs.assign(c.Inputs.begin(), c.Inputs.end());
        MacroResult = c.MacroResult;
        MacroMarker = c.MacroMarker;
        LispAnswer = c.LispAnswer;
        // Old values and a count of -1 show that the routine resets its outputs on every road, the
        // ones ending in -100 included.
        std::vector<double> ys{1, 2, 3}, xs{4, 5, 6};
        int count = -1;
        EXPECT_EQ(GetCadShape(QStringLiteral("Wskaż działkę"), ys, xs, count), c.Result);
        // Paired only up to the shorter list, so that lists of different length show up in the
        // size check below and not as a read past the end.
        std::vector<std::array<double, 2>> points;
        for (size_t i = 0; i < ys.size() && i < xs.size(); ++i)
            points.push_back({ys[i], xs[i]});
        EXPECT_EQ(points, c.Points);
        EXPECT_EQ(count, int(c.Points.size()));
        EXPECT_EQ(ys.size(), xs.size());
        // The link's temporary files start with a digit. None may be left behind, whether the
        // answer was complete, broken or never came.
        const QStringList left = LeftFiles().filter(QRegularExpression(QStringLiteral("^\\d")));
        EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(' ')).toStdString();
    }
}

TEST_F(CadShapeInputTest, ShapeOverMicroStationAutomationPlacesAndDropsTheFence)
{
    Use(TStateColumn::Ustn);
    // View 2 instead of the default shows that each click goes back to the view it came from. The
    // two points sent before the first GetInput carry no view.
    Inputs = {ShapeClick(10, 20, 2), ShapeClick(30.5, 20, 2), ShapeClick(30.5, 40, 2), ShapeClick(10, 20, 2)};
    std::vector<double> ys, xs;
    int count = 0;
    ASSERT_EQ(GetCadShape(QStringLiteral("Wskaż \"działkę\""), ys, xs, count), 1);
    // Asks for data points (3) and resets (2), the same numbers as in TShapeUstnInput.
    const QString get = QStringLiteral("InputQueue.GetInput(3, 2, 2, 2)");
    const QString fenceKeyin = QStringLiteral("InputQueue.SendCommand(\"PLACE FENCE ICON \", False)");
    const auto point = [](const char *aXyz) { return QStringLiteral("Application.Point3dFromXYZ(%1)").arg(QLatin1String(aXyz)); };
    const auto send = [](const char *aPoint) { return QStringLiteral("InputQueue.SendDataPoint(%1)").arg(QLatin1String(aPoint)); };
    // Two dummy points and a reset come first, then the fence command is started afresh for the
    // user. Each click read is sent on, since otherwise MicroStation's fence would not grow and
    // could not close. After the closing click the fence command and a reset drop the fence, echo
    // is switched back on and the texts are cleared.
    const QStringList expected{
        QStringLiteral("Application.ShowCommand(\"\")"),
        QStringLiteral("Application.ShowStatus(\"\")"),
        QStringLiteral("Application.ShowPrompt(\"\")"),
        fenceKeyin,
        QStringLiteral("Application.SetCExpressionValue(\"tcb->msToolSettings.fence.placeMode\", 1, \"\")"),
        QStringLiteral("Application.SetCExpressionValue(\"msToolSettings.fence.placeMode\", 1, \"\")"),
        point("0, 0, 0"),
        send("{X: 0, Y: 0, Z: 0}"),
        point("1, 1, 0"),
        send("{X: 1, Y: 1, Z: 0}"),
        QStringLiteral("InputQueue.SendReset()"),
        fenceKeyin,
        QStringLiteral("InputQueue.SendCommand(\"NOECHO\", False)"),
        QStringLiteral("Application.ShowPrompt(\"Wskaż  działkę \")"),
        get,
        send("{X: 10, Y: 20, Z: 0}, 2"),
        get,
        send("{X: 30.5, Y: 20, Z: 0}, 2"),
        get,
        send("{X: 30.5, Y: 40, Z: 0}, 2"),
        get,
        send("{X: 10, Y: 20, Z: 0}, 2"),
        fenceKeyin,
        QStringLiteral("InputQueue.SendReset()"),
        QStringLiteral("InputQueue.SendCommand(\"ECHO\", False)"),
        QStringLiteral("Application.ShowCommand(\"\")"),
        QStringLiteral("Application.ShowStatus(\"\")"),
        QStringLiteral("Application.ShowPrompt(\"\")"),
        QStringLiteral("CommandState.StartDefaultCommand()"),
    };
    // The whole trace is compared, so an added, missing or reordered call fails the test.
    EXPECT_EQ(Trace, expected);
    EXPECT_EQ(count, 3);

    // A place mode that cannot be set does not stop the shape.
    Use(TStateColumn::Ustn);
    // Only the first of the two place mode calls fails; the second must still be made, and the
    // shape must still succeed.
    Cad->Fails = {{QStringLiteral("Application.SetCExpressionValue"), {1}}};
    Inputs = {ShapeClick(0, 0), ShapeClick(5, 0), ShapeClick(5, 5), ShapeClick(0, 0)};
    EXPECT_EQ(GetCadShape(QStringLiteral("Wskaż"), ys, xs, count), 1);
    EXPECT_EQ(count, 3);
    EXPECT_TRUE(Trace.contains(QStringLiteral(
        "Application.SetCExpressionValue(\"msToolSettings.fence.placeMode\", 1, \"\")")));

    // A failing call ends the road with 0; the fence is still dropped.
    Use(TStateColumn::Ustn);
    // The third GetInput fails, so two points have been read by then. They stay in the outputs
    // although the result is 0.
    Cad->Fails = {{QStringLiteral("InputQueue.GetInput"), {3}}};
    Inputs = {ShapeClick(0, 0), ShapeClick(5, 0), ShapeClick(5, 5), ShapeClick(0, 0)};
    EXPECT_EQ(GetCadShape(QStringLiteral("Wskaż"), ys, xs, count), 0);
    EXPECT_EQ(count, 2);
    // The clean-up has run to its end despite the error; otherwise the user would be left in the
    // fence command.
    EXPECT_EQ(Trace.last(), QStringLiteral("CommandState.StartDefaultCommand()"));
}

TEST_F(CadShapeInputTest, ShapeOfFifteenHundredPointsAtNationalGridCoordinates)
{
    Use(TStateColumn::Icad);
    QString answer;
    std::vector<std::array<double, 2>> expected; // y, x, newest first as the program writes them
    for (int i = 0; i < 1500; ++i) {
        // The index is padded to five digits: for i = 7 the text is 7500007.12345678. The y runs
        // the other way, from 5501499.87654321 down to 5500000.87654321, so swapped or reordered
        // values cannot match by chance.
        const QString x = QStringLiteral("75%1.12345678").arg(i, 5, 10, QLatin1Char('0'));
        const QString y = QStringLiteral("55%1.87654321").arg(1499 - i, 5, 10, QLatin1Char('0'));
        // The height is not 0 here, so a reader that took the third line for a coordinate would be
        // noticed.
        answer += x + QLatin1Char('\n') + y + QStringLiteral("\n120.50000000\n");
        // Built by adding numbers instead of parsing the text, so the expected values do not
        // depend on the conversion being tested.
        expected.push_back({5500000.87654321 + (1499 - i), 7500000.12345678 + i});
    }
    LispAnswer = answer + ShapeLispPrint(QStringLiteral("nil"));
    std::vector<double> ys, xs;
    int count = 0;
    ASSERT_EQ(GetCadShape(QStringLiteral("Wskaż"), ys, xs, count), 1);
    ASSERT_EQ(count, 1500);
    // Stops the test before the loop below would index past the end.
    ASSERT_EQ(ys.size(), 1500u);
    for (size_t i = 0; i < expected.size(); ++i) {
        // Doubles near 7.5 million are about 1e-9 apart, so 1e-6 leaves room for rounding in the
        // sums. A detour through float, with steps of 0.5 at this size, would fail.
        ASSERT_NEAR(ys[i], expected[i][0], 1e-6) << i;
        ASSERT_NEAR(xs[i], expected[i][1], 1e-6) << i;
    }
}

TEST_F(CadShapeInputTest, ShapeOnTurboCadIsThePickedPolylinesVertices)
{
    // TurboCAD is driven through objects of its own, so the test builds them here and does not use
    // the ones Use has prepared.
    Use(TStateColumn::TurboCad);
    auto app = std::make_shared<TAutomationObject>();
    auto drawing = std::make_shared<TAutomationObject>();
    auto view = std::make_shared<TAutomationObject>();
    auto vertices = std::make_shared<TAutomationObject>();
    auto picked = std::make_shared<TAutomationObject>();
    app->Value(QStringLiteral("ActiveDrawing"), OleVariant(drawing));
    drawing->Value(QStringLiteral("ActiveView"), OleVariant(view));
    picked->Value(QStringLiteral("Vertices"), OleVariant(vertices));
    // View coordinates, which the link has to convert vertex by vertex.
    const std::vector<std::array<double, 2>> raw{{1, 2}, {3, 4}, {5, 6}, {7, 8}};
    vertices->Value(QStringLiteral("count"), int(raw.size()));
    // Indices start at 0. An index outside 0 to 3 makes at() throw, so counting from 1 could not
    // pass unnoticed.
    vertices->Method(QStringLiteral("Item"), [this, raw](QVariantList &aArgs) {
        Cad->Call(QStringLiteral("Vertices"), "Item", aArgs);
        auto vertex = std::make_shared<TAutomationObject>();
        vertex->Value(QStringLiteral("x"), raw.at(size_t(aArgs.value(0).toInt()))[0]);
        vertex->Value(QStringLiteral("y"), raw.at(size_t(aArgs.value(0).toInt()))[1]);
        return OleVariant(vertex);
    });
    drawing->Method(QStringLiteral("PickInteractive"), [this, picked](QVariantList &aArgs) {
        Cad->Call(QStringLiteral("Drawing"), "PickInteractive", aArgs);
        return OleVariant(picked);
    });
    // The view's scale and offset: world = 2 view + 100.
    view->Method(QStringLiteral("ViewToWorld"), [this](QVariantList &aArgs) {
        // Only the three inputs are traced. The other three arguments are outputs, filled in
        // below.
        Cad->Call(QStringLiteral("View"), "ViewToWorld", aArgs.mid(0, 3));
        aArgs[3] = aArgs.value(0).toDouble() * 2 + 100;
        aArgs[4] = aArgs.value(1).toDouble() * 2 + 100;
        aArgs[5] = 0.0;
        return QVariant();
    });
    // The link finds the running program under this name, so the object must be registered before
    // the first call.
    RegisterActiveObject(QStringLiteral("TurboCAD.Application"), app);

    std::vector<double> ys, xs;
    int count = 0;
    ASSERT_EQ(GetCadShape(QStringLiteral("Narysuj"), ys, xs, count), 1);
    EXPECT_EQ(count, 4);
    // The y values come first: the vertex (1, 2) gives y = 2 * 2 + 100 = 104 and x = 1 * 2 + 100 =
    // 102.
    EXPECT_EQ(ys, (std::vector<double>{104, 108, 112, 116}));
    EXPECT_EQ(xs, (std::vector<double>{102, 106, 110, 114}));
    const QStringList expected{
        QStringLiteral("Drawing.PickInteractive(2, False, False, False, False, False, False)"),
        QStringLiteral("Vertices.Item(0)"), QStringLiteral("View.ViewToWorld(1, 2, 0)"),
        QStringLiteral("Vertices.Item(1)"), QStringLiteral("View.ViewToWorld(3, 4, 0)"),
        QStringLiteral("Vertices.Item(2)"), QStringLiteral("View.ViewToWorld(5, 6, 0)"),
        QStringLiteral("Vertices.Item(3)"), QStringLiteral("View.ViewToWorld(7, 8, 0)"),
    };
    EXPECT_EQ(Trace, expected);

    // Nothing picked: the pick raises.
    Trace.clear();
    // Replaces the earlier handler. The lists still hold the four points of the first shape, so a
    // count of 0 shows that they are not reported again.
    drawing->Method(QStringLiteral("PickInteractive"), [](QVariantList &) -> QVariant {
        throw EOleError(QStringLiteral("cancelled"));
    });
    EXPECT_EQ(GetCadShape(QStringLiteral("Narysuj"), ys, xs, count), 0);
    EXPECT_EQ(count, 0);
}

// ---------------------------------------------------------------------------------------------
// Picks

TEST_F(CadShapeInputTest, PickPerPlatform)
{
    // Inputs and scripted answers first, then what must come out: the handle, the position and the
    // last-pick state.
    struct TCase {
        const char *Name;
        TStateColumn Column;
        std::vector<TShapeUstnInput> Inputs; // MicroStation's queue
        QStringList MacroResult;
        bool MacroMarker;
        QString LispAnswer; // null: none
        QString EntityHandle; // GetEntity's answer; empty: cancelled
        QString Handle;
        // y before x, the order of PickCadEntityEx's parameters.
        double Y, X;        // the outputs
        double LastZ;
        QString LastModelRef;
    };
    // Values no case produces, so an unsuccessful pick that touched the caller's position would
    // show.
    const double keptY = -1, keptX = -2; // the outputs as the caller gave them
    // The file gives handle, x, y and height in that order, while the outputs are y and then x, so
    // y must be 5500020.87654321.
    const QString answer = ShapeLispPrint(QStringLiteral("1A3")) + ShapeLispPrint(QStringLiteral("7500010.12345678")) +
                           ShapeLispPrint(QStringLiteral("5500020.87654321")) + ShapeLispPrint(QStringLiteral("-3.50000000"));
    // A pick counts only if the answer is complete and the handle well formed. The handle holding
    // a quote and brackets is refused although its coordinates are whole, and a handle or position
    // without the rest is refused too. In those cases the handle comes back empty and the position
    // stays as the caller had it.
    const TCase cases[] = {
        {"LISP: the handle in quotes after a newline", TStateColumn::AcadDde, {}, {}, true, answer, {},
         QStringLiteral("1A3"), 5500020.87654321, 7500010.12345678, -3.5, {}},
        {"LISP: nothing picked", TStateColumn::AcadDde, {}, {}, true, ShapeLispPrint(QStringLiteral("nil")), {}, {}, keptY,
         keptX, 0, {}},
        {"LISP: a handle of no platform", TStateColumn::AcadDde, {}, {}, true,
         ShapeLispPrint(QStringLiteral("1A3\")(command \"_erase")) + ShapeLispPrint(QStringLiteral("1.0")) +
             ShapeLispPrint(QStringLiteral("2.0")) + ShapeLispPrint(QStringLiteral("0.0")),
         {}, {}, keptY, keptX, 0, {}},
        {"LISP: half written, the handle alone", TStateColumn::AcadDde, {}, {}, true,
         ShapeLispPrint(QStringLiteral("1A3")) + QStringLiteral("\n\""), {}, {}, keptY, keptX, 0, {}},
        {"LISP: an empty answer file", TStateColumn::AcadDde, {}, {}, true, QStringLiteral("\n\n"), {}, {}, keptY,
         keptX, 0, {}},
        {"automation: GetEntity", TStateColumn::Acad, {}, {}, true, {}, QStringLiteral("2F"), QStringLiteral("2F"),
         20.5, 10.25, 1.5, {}},
        {"automation: cancelled", TStateColumn::Acad, {}, {}, true, {}, {}, {}, keptY, keptX, 0, {}},
        {"MicroStation automation: a miss, then an element", TStateColumn::Ustn, {ShapeClick(1, 1), ShapeClick(10, 20)}, {},
         true, {}, {}, QStringLiteral("4711"), 20, 10, 0, {}},
        {"MicroStation automation: an element of an attachment", TStateColumn::Ustn, {ShapeClick(30, 40)}, {}, true, {},
         {}, QStringLiteral("815"), 40, 30, 0, QStringLiteral("123456789012")},
        {"MicroStation automation: a reset", TStateColumn::Ustn, {ShapeReset}, {}, true, {}, {}, {}, keptY, keptX, 0, {}},
        {"macro: a component gives its header's file position", TStateColumn::UstnDde, {},
         {QStringLiteral(" 1234"), QStringLiteral(" 10.5"), QStringLiteral(" 20.25"), QStringLiteral("-1.5"),
          QStringLiteral("0")},
         true, {}, {}, QStringLiteral("1234"), 20.25, 10.5, -1.5, {}},
        {"macro: an element of a reference file", TStateColumn::Ustn7, {},
         {QStringLiteral(" 88"), QStringLiteral(" 1"), QStringLiteral(" 2"), QStringLiteral(" 0"), QStringLiteral(" 3")},
         true, {}, {}, QStringLiteral("88"), 2, 1, 0, QStringLiteral("3")},
        {"macro: half written", TStateColumn::UstnDde, {}, {QStringLiteral(" 1234"), QStringLiteral(" 10.5")}, true,
         {}, {}, {}, keptY, keptX, 0, {}},
        {"macro: nothing under the click", TStateColumn::UstnDde, {}, {}, true, {}, {}, {}, keptY, keptX, 0, {}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        Use(c.Column);
        if (c.Column == TStateColumn::Ustn7)
            CadProductVersion = 7.0f;
        Inputs.assign(c.Inputs.begin(), c.Inputs.end());
        // Both elements are present in every case. The click at x = 1 hits neither, so the link
        // must ask again and take the click at x = 10.
        AddElement(10, QStringLiteral("4711"));
        // The attachment's value needs more than 32 bits, so a shortened model reference would be
        // noticed.
        AddElement(30, QStringLiteral("815"), 123456789012);
        MacroResult = c.MacroResult;
        MacroMarker = c.MacroMarker;
        LispAnswer = c.LispAnswer;
        EntityHandle = c.EntityHandle;
        EntityPoint = {10.25, 20.5, 1.5};
        double y = keptY, x = keptX;
        // Old values in the output and in the last-pick state must be replaced or emptied, even
        // when nothing is picked.
        QString handle = QStringLiteral("stale");
        CadLastPickHandle = QStringLiteral("stale");
        CadLastPickModelRef = QStringLiteral("stale");
        PickCadEntityEx(QStringLiteral("Wskaż słup"), y, x, handle);
        EXPECT_EQ(handle, c.Handle);
        EXPECT_DOUBLE_EQ(y, c.Y);
        EXPECT_DOUBLE_EQ(x, c.X);
        EXPECT_EQ(CadLastPickHandle, c.Handle);
        EXPECT_EQ(CadLastPickModelRef, c.LastModelRef);
        // Without a pick the last position is not compared here; the abandoned waits in a later
        // test check that it goes back to 0.
        if (!c.Handle.isEmpty()) {
            EXPECT_DOUBLE_EQ(CadLastPickY, c.Y);
            EXPECT_DOUBLE_EQ(CadLastPickX, c.X);
            EXPECT_DOUBLE_EQ(CadLastPickZ, c.LastZ);
        }
        const QStringList left = LeftFiles().filter(QRegularExpression(QStringLiteral("^\\d")));
        EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(' ')).toStdString();
    }
}

TEST_F(CadShapeInputTest, PickOverMicroStationAutomationLeavesNothingSelected)
{
    Use(TStateColumn::Ustn);
    AddElement(10, QStringLiteral("4711"));
    // The first click misses, so the trace must hold two full rounds.
    Inputs = {ShapeClick(1, 1), ShapeClick(10, 20)};
    double y = 0, x = 0;
    QString handle;
    PickCadEntityEx(QStringLiteral("Wskaż"), y, x, handle);
    // One round asks for one click. The default command has to be running, because it is what
    // selects the element when the last input is sent on; the link then reads the selection to
    // learn what was hit.
    const QStringList round{QStringLiteral("CommandState.StartDefaultCommand()"), QStringLiteral("Sleep(100)"),
                            QStringLiteral("Application.ShowCommand(\"\")"), QStringLiteral("Application.ShowStatus(\"\")"),
                            QStringLiteral("Application.ShowPrompt(\"Wskaż\")"), QStringLiteral("InputQueue.GetInput(3, 2)"),
                            QStringLiteral("InputQueue.SendLastInput()"), QStringLiteral("Model.GetSelectedElements()")};
    // Done once at the start, so that an element the user had selected before is not taken for the
    // pick.
    QStringList expected{QStringLiteral("Model.UnselectAllElements()")};
    // After the hit the element is taken out of the selection again, the texts are cleared and the
    // default command is started once more.
    expected << round << round
             << QStringLiteral("Model.UnselectElement(Element 4711)") << QStringLiteral("Application.ShowCommand(\"\")")
             << QStringLiteral("Application.ShowStatus(\"\")") << QStringLiteral("Application.ShowPrompt(\"\")")
             << QStringLiteral("CommandState.StartDefaultCommand()");
    EXPECT_EQ(Trace, expected);
    EXPECT_EQ(handle, QStringLiteral("4711"));
    EXPECT_FALSE(Selected.isValid());
}

// Giving up a wait must leave no trace of an earlier pick that later code could take for the new
// one, while the caller's own position stays untouched.
TEST_F(CadShapeInputTest, AbandonedPickWaitLeavesTheLastPickEmpty)
{
    struct TCase {
        const char *Name;
        TStateColumn Column;
        QString Window; // the wait's texts
        int Limit;
    };
    // Both roads end in the window, but with their own hint and limit: 15 for LISP, 20 for the
    // macro.
    for (const TCase &c : {TCase{"LISP", TStateColumn::AcadDde, QStringLiteral("Wskaż|Czekam na kliknięcie elementu."), 15},
                           TCase{"macro", TStateColumn::UstnDde,
                                 QStringLiteral("Wskaż|Wskaż element, lub kliknij przerwij aby zakończyć."), 20}}) {
        SCOPED_TRACE(c.Name);
        Use(c.Column);
        MacroMarker = false; // the macro never ends, the LISP program never writes
        CadLastPickHandle = QStringLiteral("1A3");
        // Set to something other than 0, so the checks below show a real reset.
        CadLastPickX = CadLastPickY = CadLastPickZ = 5;
        CadLastPickModelRef = QStringLiteral("2");
        // Different values for y and x, so that a swap would show as well as a write.
        double y = 7, x = 8;
        QString handle = QStringLiteral("1A3");
        PickCadElement(QStringLiteral("Wskaż"), y, x, handle);
        EXPECT_TRUE(handle.isEmpty());
        EXPECT_EQ(WaitWindows, QStringList{c.Window}) << "the wait ran out and its window was abandoned";
        EXPECT_EQ(WaitLimits, QList<int>{c.Limit});
        EXPECT_TRUE(CadLastPickHandle.isEmpty());
        EXPECT_TRUE(CadLastPickModelRef.isEmpty());
        EXPECT_EQ(CadLastPickX, 0);
        EXPECT_EQ(CadLastPickY, 0);
        EXPECT_EQ(CadLastPickZ, 0);
        EXPECT_EQ(y, 7);
        EXPECT_EQ(x, 8);
    }

    // No road on DesignCAD: the handle is not written, the last pick is emptied.
    Use(TStateColumn::DesignCad);
    CadLastPickHandle = QStringLiteral("1A3");
    // The one road that leaves the caller's handle alone, in contrast to the abandoned waits
    // above, which empty it.
    QString handle = QStringLiteral("kept");
    PickCadEntity(QStringLiteral("Wskaż"), handle);
    EXPECT_EQ(handle, QStringLiteral("kept"));
    EXPECT_TRUE(CadLastPickHandle.isEmpty());

    // The link's start empties the last pick.
    CadLastPickHandle = QStringLiteral("1A3");
    // Taking the unit down before starting it again makes this a full restart of the link, with a
    // handle still set from before.
    DoneCorvaneUnit();
    InitCorvaneUnit();
    EXPECT_TRUE(CadLastPickHandle.isEmpty());
}

TEST_F(CadShapeInputTest, PickWithoutTheDefaultCommandTakesNothing)
{
    Use(TStateColumn::Acad);
    // A command is running in AutoCAD, and the next line makes SendCommand fail, so the link
    // cannot bring back the command prompt.
    Cad->Variables.insert(QStringLiteral("CMDACTIVE"), 1);
    Cad->Fails = {{QStringLiteral("Document.SendCommand"), {0}}};
    // GetEntity would succeed if it were called. The empty handle therefore comes from the pick
    // not being started, not from a cancelled one.
    EntityHandle = QStringLiteral("2F");
    double y = 1, x = 2;
    QString handle = QStringLiteral("2F");
    PickCadEntityEx(QStringLiteral("Wskaż"), y, x, handle);
    EXPECT_TRUE(handle.isEmpty());
    // The text matches the trace of a pick exactly, with both outputs still Empty, so a call that
    // did get through would be found.
    EXPECT_FALSE(Trace.contains(QStringLiteral("Utility.GetEntity(Empty, Empty, \"Wskaż\")")));
}
