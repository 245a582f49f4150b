// GetCadPoint and GetCadRectangle against the recording CAD program: the LISP programs and BASIC
// macros as the CAD program receives them (goldens written by hand), and one table per routine
// with the platform as a column, whose answers come from the scripted automation objects and from
// answer files the program writes when the typed command or the MACRO key-in arrives.
#include "CadPointInput.h"
#include "CadStateTestSupport.h"

#include <functional>
#include <optional>

using namespace cadstatetest;

namespace {

// A value stands for one road through GetCadPoint and GetCadRectangle, not for one CAD program:
// MicroStation has three roads here and AutoCAD two. UseInputColumn turns the value into a
// TStateColumn, so a new value needs a branch there and a name in PointInputColumnName.
enum class TPointInputColumn {
    UstnMacro, ///< 1: the BASIC macro
    UstnOle,   ///< 2 over automation: the input queue
    UstnDde,   ///< 2 over DDE: the BASIC macro
    AcadLisp,  ///< 12 over DDE: the LISP program loaded from a file
    Icad,      ///< 21: the LISP program evaluated
    AcadOle,   ///< 12 over automation: Utility
    TurboCad,
    DesignCad,
    CorelDraw,
    Editor     ///< 50: no such input
};

// Gives the text that SCOPED_TRACE adds to a failed check. The switch has no default branch, so a
// compiler that warns about unhandled enumerators can point to a column added without a name; the
// "?" after it covers a value outside the enumeration.
const char *PointInputColumnName(TPointInputColumn aColumn)
{
    switch (aColumn) {
    case TPointInputColumn::UstnMacro:
        return "UstnMacro";
    case TPointInputColumn::UstnOle:
        return "UstnOle";
    case TPointInputColumn::UstnDde:
        return "UstnDde";
    case TPointInputColumn::AcadLisp:
        return "AcadLisp";
    case TPointInputColumn::Icad:
        return "Icad";
    case TPointInputColumn::AcadOle:
        return "AcadOle";
    case TPointInputColumn::TurboCad:
        return "TurboCad";
    case TPointInputColumn::DesignCad:
        return "DesignCad";
    case TPointInputColumn::CorelDraw:
        return "CorelDraw";
    case TPointInputColumn::Editor:
        return "Editor";
    }
    return "?";
}

// LISP's print: a newline, the value in double quotes, a space.
QByteArray PointInputLispPrinted(const char *aValue)
{
    // "nil" becomes a line break, "nil" in quotes and a space. The first line of the answer file
    // is therefore empty and the answer stands on the second, which the reading side has to cope
    // with. The value goes in unescaped, so it must not hold a double quote.
    return QByteArray("\n\"") + aValue + "\" ";
}

} // namespace

// Order matters for users of this fixture: UseInputColumn first, then the answers, then the
// routine under test. UseInputColumn empties most of the answers, so one set before it is lost.
// The scripted methods read these fields when they are called, not when they are installed, which
// is why answers set afterwards still count.
class CadPointInputTest : public CadStateTest
{
public:
    // What the CAD program answers.
    std::optional<QByteArray> LispAnswer;  ///< appended to the LISP answer file when the command is typed
    // Separate from the marker because the macro writes two files, and the tests need each of the
    // combinations: both, the marker alone, or neither. An absent value means no file, which
    // differs from a file with too few lines.
    std::optional<QStringList> MacroPoints; ///< the macro's point file; none: not written
    std::optional<QString> MacroMarker;    ///< the macro's marker line; none: not written
    // Consumed from the front, one per GetInput call. A rectangle needs two entries; a reset as
    // the second one ends the input after the first corner.
    std::vector<QVariant> UstnInputs;      ///< MicroStation's inputs in turn; none left: GetInput raises
    std::vector<QVariant> AcadPoints;      ///< GetPoint's and GetCorner's answers; an empty value raises
    // UseInputColumn leaves this list and the Corel fields below as they are, so a test case that
    // depends on them sets them itself. An empty list makes PickInteractive fail, which is how
    // "nothing picked" is played.
    QVariantList PickedVertices;           ///< TurboCAD: the picked graphic's vertices (x, y, z lists)
    std::vector<std::pair<bool, QVariantList>> DcadPoints; ///< DesignCAD: GetUserPoint's answers
    // 0 means that the user clicked or dragged, and the outputs count. With 1 the routines must
    // ignore the outputs: the Esc case runs with CorelOut still filled from the case before it and
    // expects zeros.
    int CorelAnswer = 0;                   ///< GetUserClick's and GetUserArea's answer
    QVariantList CorelOut;                 ///< their outputs
    bool CorelClickFails = false;
    bool CorelScriptAnswer = true;
    QVariantList CorelScriptOut{0, 0};

    // What the CAD program received.
    QString LispProgram; ///< the last LISP program, as the CAD program read it
    // Kept apart from LispProgram because the program is handed over first and started by a typed
    // command afterwards. An empty list shows that nothing was started.
    QStringList Typed;   ///< the typed commands that start an input program

    // Puts the fixture into the state of one column. Old answers go first, then UseColumn sets up
    // the CAD program, and Script comes last because it hangs its methods on Cad and looks at
    // CadPlatform, both of which must already belong to the new column.
    void UseInputColumn(TPointInputColumn aColumn)
    {
        LispAnswer.reset();
        MacroPoints.reset();
        MacroMarker.reset();
        UstnInputs.clear();
        AcadPoints.clear();
        DcadPoints.clear();
        LispProgram.clear();
        Typed.clear();
        switch (aColumn) {
        case TPointInputColumn::UstnMacro:
            UseColumn(TStateColumn::Ustn7);
            break;
        case TPointInputColumn::UstnOle:
            UseColumn(TStateColumn::Ustn);
            break;
        case TPointInputColumn::UstnDde:
            UseColumn(TStateColumn::UstnDde);
            break;
        case TPointInputColumn::AcadLisp:
            UseColumn(TStateColumn::AcadDde);
            break;
        case TPointInputColumn::Icad:
            UseColumn(TStateColumn::Icad);
            break;
        case TPointInputColumn::AcadOle:
            UseColumn(TStateColumn::Acad);
            break;
        case TPointInputColumn::TurboCad:
            UseColumn(TStateColumn::TurboCad);
            break;
        case TPointInputColumn::DesignCad:
            UseColumn(TStateColumn::DesignCad);
            break;
        case TPointInputColumn::CorelDraw:
            // CorelDRAW has no state column of its own here, so it borrows DesignCAD's and then
            // overrides what tells the two apart: platform, program name, window title and
            // registered automation object. The registrations are cleared before the new one is
            // made, so that the new one stays.
            UseColumn(TStateColumn::DesignCad);
            CadPlatform = cadCorelDraw;
            CadProgramName = QStringLiteral("CorelDRAW");
            ClearAutomationRegistrations();
            Window = std::make_unique<QWindow>();
            Window->setTitle(QStringLiteral("CorelDRAW - rysunek.cdr"));
            // The title begins with the text given to CadProgramName; keep the two in step when
            // either changes.
            Window->resize(200, 100);
            Window->show();
            RegisterActiveObject(QStringLiteral("CorelDRAW.Application"), Cad->App);
            break;
        case TPointInputColumn::Editor:
            UseColumn(TStateColumn::Editor);
            break;
        }
        // Runs for every column, so methods of other platforms are installed too. They do no harm
        // to a trace, since a call is recorded when it happens and not when the method is
        // installed.
        Script();
    }

    /// \brief The trace without the command channel's own reads and waits.
    QStringList InputTrace() const
    {
        // The dropped lines depend on how the link sends commands and waits, not on the input
        // routine, so the expected traces stay free of them. A test that is about a pause has to
        // look in Trace itself, because a "Sleep(100)" line does not survive this filter.
        QStringList lines;
        for (const QString &line : Trace)
            if (!line.contains(QLatin1String("CMDACTIVE")) && !line.startsWith(QLatin1String("Sleep(")))
                lines << line;
        return lines;
    }

    /// \brief Files left in the temporary folder but the macro file MicroStation reads after the
    /// link has moved on.
    QStringList AnswerFilesLeft() const
    {
        // Used after a call to prove that the routine removed its program and answer files,
        // whether the user answered, cancelled or never replied. The exception goes by the name up
        // to the dot, so the extension of that macro file does not matter.
        QStringList files = LeftFiles();
        files.removeIf([](const QString &aName) { return aName.startsWith(QLatin1String("rvxustnc.")); });
        return files;
    }

    // Builds what GetInput returns. The tests use type 3 for a data point and type 2 for a reset.
    // X comes before Y here, while GetCadPoint takes y first: UstnMessage(3, 7500000.5,
    // 5600000.25) must come back as y = 5600000.25 and x = 7500000.5.
    QVariant UstnMessage(int aType, double aX, double aY, int aView = 1)
    {
        auto view = std::make_shared<TAutomationObject>();
        view->Value(QStringLiteral("Index"), aView).Value(QStringLiteral("Name"), QStringLiteral("View%1").arg(aView));
        auto message = std::make_shared<TAutomationObject>();
        message->Value(QStringLiteral("InputType"), aType);
        message->Value(QStringLiteral("Point"), QVariantMap{{QStringLiteral("X"), aX},
                                                            {QStringLiteral("Y"), aY},
                                                            {QStringLiteral("Z"), 0.0}});
        // The view matters for rectangles: the routine reads its index and passes the first corner
        // on in the same view. With aView 4 the trace shows SendDataPoint with 4 as its second
        // argument.
        message->Value(QStringLiteral("View"), OleVariant(view));
        message->Value(QStringLiteral("Name"), QStringLiteral("Input"));
        return OleVariant(message);
    }

private:
    // For methods whose answer does not matter: the call is recorded with its arguments and
    // returns an empty value. The lambda keeps the two name pointers, not copies of the text, so
    // pass string literals or other text that outlives the object.
    void Traced(const std::shared_ptr<TAutomationObject> &aObject, const char *aObjectName, const char *aName)
    {
        aObject->Method(QLatin1String(aName), [this, aObjectName, aName](QVariantList &aArgs) {
            Cad->Call(QLatin1String(aObjectName), aName, aArgs);
            return QVariant();
        });
    }

    void WriteAnswer(const QString &aPath, const QByteArray &aBytes, bool aAppend)
    {
        // Appending follows the LISP programs, which open their answer file with mode "a". If the
        // file cannot be opened nothing is written and nothing is reported; the routine under test
        // then simply finds no answer.
        QFile file(aPath);
        if (file.open(aAppend ? QIODevice::Append : QIODevice::WriteOnly))
            file.write(aBytes);
    }

    // Scripts the program's automation objects and what it does with typed commands and macros.
    void Script()
    {
        // Acts as the CAD program's side of the conversation, synchronously: the answer files
        // exist before the routine begins to wait for them. A load command delivers the LISP
        // program, a command with RVX_GET_ starts it, and MACRO runs a BASIC macro.
        Cad->OnCommand = [this](const QString &aCommand) {
            static const QRegularExpression load(QStringLiteral("\\(load \"([^\"]*)\"\\)"));
            // The answer path is read out of the program that was sent, not worked out by the
            // test. An answer therefore lands where the program itself would write it, and a
            // program with a broken path gets no answer.
            static const QRegularExpression answerFile(QStringLiteral("\\(setq rvxfp \"([^\"]*)\"\\)"));
            static const QRegularExpression macroFile(QStringLiteral("Open \"([^\"]*)\" For Output As #\\d"));
            if (const auto match = load.match(aCommand); match.hasMatch()) {
                // LISP's load is given the path without its extension, so ".lsp" is added to find
                // the file. It is read at once, while it is sure to exist; the routine has to
                // delete it before it returns.
                LispProgram = ReadCadFileText(match.captured(1) + QStringLiteral(".lsp"));
            } else if (aCommand.contains(QLatin1String("RVX_GET_"))) {
                // Recorded before the answer is looked at, so that a start command shows up even
                // when the CAD program stays silent. An answer that is set but empty still opens
                // the file and leaves it with no bytes, while an unset one leaves the file alone.
                Typed << aCommand;
                const auto file = answerFile.match(LispProgram);
                if (LispAnswer && file.hasMatch())
                    WriteAnswer(file.captured(1), *LispAnswer, true);
            }
            if (aCommand.startsWith(QLatin1String("MACRO "))) {
                // The 6 is the length of "MACRO " with its blank; what follows is the path of the
                // macro file. The text is read now because a later macro may use the same file.
                const QString macro = ReadCadFileText(aCommand.mid(6));
                QString point, marker;
                for (auto it = macroFile.globalMatch(macro); it.hasNext();) {
                    // Sorts the macro's output files by the end of their names. A point macro uses
                    // "$U1" for the numbers and "$U1_" for the marker, a rectangle macro "$U1.tmp"
                    // and "$U1_.tmp". The same marker path can turn up several times, once for
                    // each branch of the macro, and is simply assigned again.
                    const QString path = it.next().captured(1);
                    (path.endsWith(QLatin1Char('_')) || path.endsWith(QLatin1String("_.tmp")) ? marker : point) = path;
                }
                // The numbers are written before the marker, as in the macros themselves. The
                // marker says that the point file is closed, so the other order would play a
                // situation the macros do not produce.
                if (MacroPoints)
                    StateWriteCadFile(point, *MacroPoints);
                if (MacroMarker)
                    StateWriteCadFile(marker, {*MacroMarker});
            }
        };
        // The evaluated road has no load command, so the program text is taken from the argument.
        // The trace gets "..." in its place, which keeps the long text out of the trace; the tests
        // compare it through LispProgram instead.
        Cad->Document->Method(QStringLiteral("EvaluateLispExpression"), [this](QVariantList &aArgs) {
            Cad->Call(QStringLiteral("Document"), "EvaluateLispExpression", QVariantList{QStringLiteral("...")});
            LispProgram = aArgs.value(0).toString();
            return QVariant();
        });

        // MicroStation's input queue and message fields.
        Cad->InputQueue->Method(QStringLiteral("GetInput"), [this](QVariantList &aArgs) {
            // The last argument makes the call fail when no input is left. It raises before
            // front() is reached, and that is what keeps front() from being used on an empty
            // vector. Keep this order.
            Cad->Call(QStringLiteral("InputQueue"), "GetInput", aArgs, UstnInputs.empty());
            const QVariant next = UstnInputs.front();
            UstnInputs.erase(UstnInputs.begin());
            return next;
        });
        // These calls have no answer to give; what counts is their place in the trace, where the
        // tests check that prompts and tool settings are put back after the input.
        Traced(Cad->InputQueue, "InputQueue", "SendReset");
        Traced(Cad->App, "Application", "ShowCommand");
        Traced(Cad->App, "Application", "ShowPrompt");
        Traced(Cad->App, "Application", "SetCExpressionValue");

        // AutoCAD's Utility.
        auto utility = std::make_shared<TAutomationObject>();
        Traced(utility, "Utility", "Prompt");
        for (const char *name : {"GetPoint", "GetCorner"}) {
            utility->Method(QLatin1String(name), [this, name](QVariantList &aArgs) {
                // Two ways to cancel: no answer left, or an empty QVariant in front. The list
                // {point, QVariant()} therefore lets GetPoint succeed and makes GetCorner raise.
                // The failing Call leaves the lambda before front() is read.
                const bool cancelled = AcadPoints.empty() || !AcadPoints.front().isValid();
                Cad->Call(QStringLiteral("Utility"), name, aArgs, cancelled);
                const QVariant point = AcadPoints.front();
                AcadPoints.erase(AcadPoints.begin());
                return point;
            });
        }
        Cad->Document->Value(QStringLiteral("Utility"), OleVariant(utility));

        // TurboCAD's drawing: its view turns view coordinates into world ones by adding
        // (1000, 2000, 0).
        if (CadPlatform == cadTurboCad) {
            // TurboCAD gets an application object of its own with its drawing and view, registered
            // in place of the shared Cad->App. This works only because CadPlatform is set before
            // Script runs.
            auto drawing = std::make_shared<TAutomationObject>();
            auto view = std::make_shared<TAutomationObject>();
            view->Method(QStringLiteral("ViewToWorld"), [this](QVariantList &aArgs) {
                // Arguments 0 to 2 are the inputs and 3 to 5 the outputs, so only the first three
                // go into the trace. The offsets differ for x and y so that swapped axes show:
                // (1.5, 2.5, 3) becomes (1001.5, 2002.5, 3).
                Cad->Call(QStringLiteral("View"), "ViewToWorld", aArgs.mid(0, 3));
                aArgs[3] = aArgs.value(0).toDouble() + 1000;
                aArgs[4] = aArgs.value(1).toDouble() + 2000;
                aArgs[5] = aArgs.value(2).toDouble();
                return QVariant();
            });
            drawing->Value(QStringLiteral("ActiveView"), OleVariant(view));
            drawing->Method(QStringLiteral("PickInteractive"), [this](QVariantList &aArgs) {
                // With no vertices the call fails instead of returning an empty graphic, so the
                // routine has to treat an exception as "nothing picked".
                Cad->Call(QStringLiteral("Drawing"), "PickInteractive", aArgs, PickedVertices.isEmpty());
                auto vertices = std::make_shared<TAutomationObject>();
                // The vertex method outlives this call, so it works on its own copy of the list
                // and does not reach back into the fixture.
                const QVariantList picked = PickedVertices;
                vertices->Method(QStringLiteral("Item"), [picked](QVariantList &aIndex) {
                    // value() gives an empty QVariant for an index outside the list, and its
                    // toList() is empty too. A vertex that was not scripted thus has empty
                    // coordinates and does not stop the test.
                    const QVariantList xyz = picked.value(aIndex.value(0).toInt()).toList();
                    auto vertex = std::make_shared<TAutomationObject>();
                    vertex->Value(QStringLiteral("x"), xyz.value(0)).Value(QStringLiteral("y"), xyz.value(1));
                    vertex->Value(QStringLiteral("z"), xyz.value(2));
                    return OleVariant(vertex);
                });
                auto graphic = std::make_shared<TAutomationObject>();
                graphic->Value(QStringLiteral("Vertices"), OleVariant(vertices));
                return OleVariant(graphic);
            });
            auto app = std::make_shared<TAutomationObject>();
            app->Value(QStringLiteral("ActiveDrawing"), OleVariant(drawing));
            RegisterActiveObject(QStringLiteral("TurboCAD.Application"), app);
        }

        // DesignCAD's CmdPoints.
        auto points = std::make_shared<TAutomationObject>();
        Traced(points, "CmdPoints", "prompt");
        points->Method(QStringLiteral("GetUserPoint"), [this](QVariantList &aArgs) {
            // The arguments are outputs with no useful content yet, so their number is recorded
            // instead. That is what the tests need: GetUserPoint(3) normally and GetUserPoint(2)
            // when CadDcadNoBoundingBox is set.
            Cad->Call(QStringLiteral("CmdPoints"), "GetUserPoint", QVariantList{int(aArgs.size())});
            // Cancelling is a false return here, not an exception as with AutoCAD's Utility. A
            // case that scripts no points is therefore a cancelled one.
            if (DcadPoints.empty())
                return QVariant(false);
            const auto answer = DcadPoints.front();
            DcadPoints.erase(DcadPoints.begin());
            // Copies as many values as both sides have, so a two-output call works with a
            // two-number answer and z stays whatever the routine gave it.
            for (int i = 0; i < aArgs.size() && i < answer.second.size(); ++i)
                aArgs[i] = answer.second.at(i);
            return QVariant(answer.first);
        });
        Cad->Document->Value(QStringLiteral("CmdPoints"), OleVariant(points));

        // CorelDRAW's document and its older scripting object.
        for (const char *name : {"GetUserClick", "GetUserArea"}) {
            Cad->Document->Method(QLatin1String(name), [this, name](QVariantList &aArgs) {
                // The outputs come first in both methods: three for a click and five for an area.
                // Everything behind them is input, and only that part is traced, for example
                // GetUserClick(10, False, 2).
                const int outputs = QLatin1String(name) == QLatin1String("GetUserClick") ? 3 : 5;
                // CorelClickFails touches the click alone. GetUserArea still answers, in line with
                // the rectangle road, which has no CorelScript fallback.
                Cad->Call(QStringLiteral("Document"), name, aArgs.mid(outputs),
                          CorelClickFails && QLatin1String(name) == QLatin1String("GetUserClick"));
                for (int i = 0; i < CorelOut.size() && i < outputs; ++i)
                    aArgs[i] = CorelOut.at(i);
                return QVariant(CorelAnswer);
            });
        }
        auto page = std::make_shared<TAutomationObject>();
        // The page size sets the centre the CorelScript road starts from: 8.5 / 2 = 4.25 and 11 /
        // 2 = 5.5. The expected values in the point table are built on these two numbers.
        page->Value(QStringLiteral("SizeWidth"), 8.5).Value(QStringLiteral("SizeHeight"), 11.0);
        Cad->Document->Value(QStringLiteral("ActivePage"), OleVariant(page));
        auto script = std::make_shared<TAutomationObject>();
        // Two outputs first, then the inputs, which are traced from index 2 on. A false return
        // means cancelled, unlike the document's method, where 0 is success.
        script->Method(QStringLiteral("GetUserClick"), [this](QVariantList &aArgs) {
            Cad->Call(QStringLiteral("CorelScript"), "GetUserClick", aArgs.mid(2));
            aArgs[0] = CorelScriptOut.value(0);
            aArgs[1] = CorelScriptOut.value(1);
            return QVariant(CorelScriptAnswer);
        });
        Cad->App->Value(QStringLiteral("CorelScript"), OleVariant(script));
    }
};

// Compares the complete text of the programs, since a misplaced bracket or quote only shows inside
// the CAD program. No answer is scripted, so each call returns 0; what was sent is checked all the
// same. Normalised puts $TMP and $U1 where the temporary folder and the generated name stood.
TEST_F(CadPointInputTest, LispProgramsAsTheCadProgramReadsThem)
{
    // A quote and a line break in the prompt stay inside the LISP string.
    const QString prompt = QStringLiteral("Wskaż \"punkt\"\nosnowy");
    // Shared start of both programs. In the prompt the quote becomes \" and the line break \n, and
    // lines end in \r alone. The error routine matters when the user presses Esc inside getpoint:
    // it writes "nil" to the answer file, so that the waiting side gets an answer, and then
    // restores the former *error*.
    const QString head = QStringLiteral("(setq rvx_msg \"\\nWskaż \\\"punkt\\\"\\nosnowy\")\r"
                                        "(setq rvxfp \"$TMP/$U1\")\r"
                                        "(defun RVX_ERR:error (s)\r"
                                        "(setq f (open rvxfp \"a\"))\r"
                                        "(print \"nil\" f)\r"
                                        "(close f)\r"
                                        "(setq *error* rvxolderr))\r");
    double y = 0, x = 0, z = 0, y2 = 0, x2 = 0;

    UseInputColumn(TPointInputColumn::Icad);
    EXPECT_EQ(GetCadPoint(prompt, y, x, z), 0);
    // car is x and cadr is y, so the file holds x, y, z although GetCadPoint returns y first. rtos
    // with 2 and 8 prints plain decimals with eight places: 7500000.5 becomes 7500000.50000000,
    // the form used by the scripted answers further down.
    EXPECT_EQ(Normalised(LispProgram),
              head + QStringLiteral("(defun C:RVX_GET_POINT2 ()\r"
                                    "(print)\r"
                                    "(setq rvxolderr *error* *error*  RVX_ERR:error)\r"
                                    "(setq p nil)\r"
                                    "(setq p (getpoint rvx_msg))\r"
                                    "(setq f (open rvxfp \"a\"))\r"
                                    "(if p\r"
                                    "(print (strcat (rtos (car p) 2 8) \" \" (rtos (cadr p) 2 8) \" \" (rtos (caddr p) 2 8)) f)\r"
                                    "(print \"nil\" f))\r"
                                    "(close f))\r"));
    // The two Esc characters end a command that may still be running, and \r enters the new one.
    // In C++ a \x escape takes in all hexadecimal digits that follow; R is not one, so the name is
    // safe from being swallowed.
    EXPECT_EQ(Typed, QStringList{QStringLiteral("\x1B\x1BRVX_GET_POINT2\r")});

    UseInputColumn(TPointInputColumn::AcadLisp);
    EXPECT_EQ(GetCadRectangle(prompt, y, x, y2, x2), 0);
    // getcorner is asked only after getpoint gave a point, and q stays nil if either is refused,
    // which leads to the "nil" answer. A full answer is four numbers in one string, x and y of the
    // first corner and then of the second.
    EXPECT_EQ(Normalised(LispProgram),
              head + QStringLiteral("(defun C:RVX_GET_RECT ()\r"
                                    "(setq rvxolderr *error* *error*  RVX_ERR:error)\r"
                                    "(print)\r"
                                    "(setq q nil)\r"
                                    "(if (setq p (getpoint rvx_msg)) (setq q (getcorner p \"\")))\r"
                                    "(setq f (open rvxfp \"a\"))\r"
                                    "(if q\r"
                                    "(print (strcat (rtos (car p) 2 8) \" \" (rtos (cadr p) 2 8) \" \" (rtos (car q) 2 8) \" \" (rtos (cadr q) 2 8) ) f)\r"
                                    "(print \"nil\" f))\r"
                                    "(close f))\r"));
    EXPECT_EQ(Typed, QStringList{QStringLiteral("\x1B\x1BRVX_GET_RECT\r")});

    // nanoCAD types the commands in its LISP form.
    for (bool rectangle : {false, true}) {
        UseInputColumn(TPointInputColumn::Icad);
        // Set after UseInputColumn so that the column's setup cannot replace it. The return values
        // below are of no interest; with this version the start command has to come without Esc
        // and with the C: prefix.
        CadVersion = 250;
        rectangle ? GetCadRectangle(prompt, y, x, y2, x2) : GetCadPoint(prompt, y, x, z);
        EXPECT_EQ(Typed, QStringList{rectangle ? QStringLiteral("LSP\rE\rC:RVX_GET_RECT\r")
                                               : QStringLiteral("LSP\rE\rC:RVX_GET_POINT2\r")});
    }

    // A prompt LISP cannot hold is not sent at all.
    UseInputColumn(TPointInputColumn::Icad);
    // A NUL character in the middle of the prompt has no escape in the program text. The routine
    // gives up before sending: no program, no start command, and no file left behind although it
    // returns early.
    EXPECT_EQ(GetCadPoint(QStringLiteral("a") + QChar(0) + QStringLiteral("b"), y, x, z), 0);
    EXPECT_TRUE(LispProgram.isEmpty());
    EXPECT_TRUE(Typed.isEmpty());
    EXPECT_TRUE(AnswerFilesLeft().isEmpty()) << AnswerFilesLeft().join(QLatin1Char(' ')).toStdString();
}

// The BASIC counterpart of the LISP test, again without scripted answers. The two routines' macros
// differ in ways a reader of the answer files must know: file names, order of coordinates and
// meaning of the marker.
TEST_F(CadPointInputTest, MacrosAsMicroStationReadsThem)
{
    // A carriage return and a double quote become blanks.
    const QString prompt = QStringLiteral("Wskaż \"róg\"\rdziałki");
    double y = 0, x = 0, z = 0, y2 = 0, x2 = 0;

    UseInputColumn(TPointInputColumn::UstnMacro);
    // With no marker file the wait ends without an answer and the result is 0. The link then sends
    // one more macro, so that MicroStation does not stay in the input tool.
    EXPECT_EQ(GetCadPoint(prompt, y, x, z), 0);
    // The second macro starts the default command.
    ASSERT_EQ(Cad->Received.size(), 2);
    EXPECT_TRUE(Cad->Received.at(1).contains(QLatin1String("MbeStartDefaultCommand")));
    // The macro prints y, x and z on a line each, y first. The point file is closed before the
    // marker file is opened, so a marker of "ok" means complete numbers. A reset or any other
    // input writes "break". Each replaced character leaves one blank of its own, hence the double
    // blanks around the quoted word.
    EXPECT_EQ(Normalised(Cad->Received.front()),
              QStringLiteral("Sub main\r\n"
                             "Dim Point as MbePoint\r\n"
                             "Dim stat as Integer\r\n"
                             "MbeWritePrompt \"Wskaż  róg  działki\"\r\n"
                             "MbeGetInput MBE_DataPointInput, MBE_ResetInput, MBE_CommandInput\r\n"
                             "MbeWriteStatus \"\"\r\n"
                             "if MbeState.InputType = MBE_ResetInput Then\r\n"
                             "Open \"$TMP/$U1_\" For Output As #1\r\n"
                             "print #1, \"break\"\r\n"
                             "Close #1\r\n"
                             "MbeStartDefaultCommand\r\n"
                             "goto lab1\r\n"
                             "Else\r\n"
                             "If MbeState.InputType = MBE_DataPointInput Then\r\n"
                             "stat = MbeState.getInputDataPoint(Point)\r\n"
                             "Open \"$TMP/$U1\" For Output As #1\r\n"
                             "        print #1, point.y\r\n"
                             "        print #1, point.x\r\n"
                             "        print #1, point.z\r\n"
                             "Close #1\r\n"
                             "Open \"$TMP/$U1_\" For Output As #1\r\n"
                             "        print #1, \"ok\"\r\n"
                             "Close #1\r\n"
                             "Else\r\n"
                             "Open \"$TMP/$U1_\" For Output As #1\r\n"
                             "        print #1, \"break\"\r\n"
                             "Close #1\r\n"
                             "End If\r\n"
                             "End If\r\n"
                             "MbeStartDefaultCommand\r\n"
                             "lab1:\r\n"
                             "End Sub\r\n"));

    // Selecting the column again also starts Received afresh, which is why the count below is 2
    // and not 4.
    UseInputColumn(TPointInputColumn::UstnMacro);
    EXPECT_EQ(GetCadRectangle(prompt, y, x, y2, x2), 0);
    ASSERT_EQ(Cad->Received.size(), 2);
    // Here x is printed before y, the reverse of the point macro. The marker "123" is written on
    // every way through, even after a reset, so it says only that the macro has finished; whether
    // there is a rectangle follows from the number of lines in the point file. The picked corners
    // are also sent on to the fence tool.
    EXPECT_EQ(Normalised(Cad->Received.front()),
              QStringLiteral("Sub main\r\n"
                             "Dim Point as MbePoint\r\n"
                             "Dim view%\r\n"
                             "Dim x0,y0 as Double\r\n"
                             "MbeSendCommand \"PLACE FENCE ICON \"\r\n"
                             "MbeSetAppVariable \"\", \"tcb->msToolSettings.fence.placeMode\", 0& \r\n"
                             "MbeSetAppVariable \"\", \"msToolSettings.fence.placeMode\", 0& \r\n"
                             " point.x=0\r\n"
                             " point.y=0\r\n"
                             "     MbeSendDataPoint point, 1%\r\n"
                             " point.x=1\r\n"
                             " point.y=1\r\n"
                             "     MbeSendDataPoint point, 1%\r\n"
                             " MbeSendReset\r\n"
                             "MbeSendCommand \"PLACE FENCE ICON \"\r\n"
                             "MbeSetAppVariable \"\", \"tcb->msToolSettings.fence.placeMode\", 0& \r\n"
                             "MbeSetAppVariable \"\", \"msToolSettings.fence.placeMode\", 0& \r\n"
                             "Open \"$TMP/$U1.tmp\" For Output As #1\r\n"
                             "MbeWritePrompt  \"Wskaż  róg  działki\"\r\n"
                             " MbeGetInput MBE_DataPointInput , MBE_CommandInput , MBE_ResetInput\r\n"
                             " If MbeState.inputType = MBE_DataPointInput Then\r\n"
                             "  If MbeState.getInputDataPoint(Point, view) = MBE_Success Then\r\n"
                             "   MbeSendDataPoint point, 1%\r\n"
                             "   print #1, point.x\r\n"
                             "   print #1, point.y\r\n"
                             "   MbeGetInput MBE_DataPointInput , MBE_CommandInput , MBE_ResetInput\r\n"
                             "   If MbeState.inputType = MBE_DataPointInput Then\r\n"
                             "    If MbeState.getInputDataPoint(Point, view) = MBE_Success Then\r\n"
                             "     MbeSendDataPoint point, 1%\r\n"
                             "     print #1, point.x\r\n"
                             "     print #1, point.y\r\n"
                             "    End If\r\n"
                             "   End If\r\n"
                             "  End If\r\n"
                             " End If\r\n"
                             " Close #1\r\n"
                             " MbeSendCommand \"PLACE FENCE ICON \"\r\n"
                             " MbeSendReset\r\n"
                             " MbeStartDefaultCommand\r\n"
                             " Open \"$TMP/$U1_.tmp\" For Output As #2\r\n"
                             " print #2, \"123\"\r\n"
                             " Close #2\r\n"
                             "End Sub\r\n"));
    // The waiting window shows the prompt in its cleaned form, the same text the macro writes,
    // followed by the sentence about the two corners.
    EXPECT_EQ(WaitWindows, QStringList{QStringLiteral("Wskaż  róg  działki|Czekam na kliknięcie dwóch narożników "
                                                      "prostokąta.")});

    // A line feed cannot stand in a BASIC literal: it becomes a blank, as a carriage return does,
    // so that the macro still runs and the user is asked.
    UseInputColumn(TPointInputColumn::UstnMacro);
    // LISP can carry a line break as \n and keeps it; BASIC has no such escape, so "a\nb" is
    // expected as "a b". The result is 0 only because no answer is scripted.
    EXPECT_EQ(GetCadPoint(QStringLiteral("a\nb"), y, x, z), 0);
    EXPECT_TRUE(Cad->Received.join(QLatin1Char('\n')).contains(QLatin1String("MbeWritePrompt \"a b\"\r\n")))
        << Cad->Received.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(AnswerFilesLeft().isEmpty()) << AnswerFilesLeft().join(QLatin1Char(' ')).toStdString();
}

// One table for all roads: whatever order a platform delivers its coordinates in, GetCadPoint must
// return y, x, z, with 1 for a point and 0 otherwise. A case that fails has to leave all three
// outputs at 0.
TEST_F(CadPointInputTest, GetCadPointPerPlatform)
{
    struct TCase {
        const char *Name;
        TPointInputColumn Column;
        // Called after UseInputColumn, since that would wipe what is set here. It may also change
        // global settings such as CadDcadNoBoundingBox; the loop puts that one back before the
        // next case.
        std::function<void(CadPointInputTest &)> Answer;
        int Result;
        // In the order of GetCadPoint's parameters, y first. Answers given as x, y therefore
        // appear swapped in the rows below.
        double Y, X, Z;
        // No value means the calls are not compared, as on the file roads. An empty list is
        // stricter: it demands that no call was made at all, as for the editor.
        std::optional<QStringList> Trace; // the calls of the automation roads
    };
    const QString prompt = QStringLiteral("Wskaż punkt");
    // One line each for y, x and z. BASIC's print puts a blank before a number that is not
    // negative, so the first two lines have one and "-3" has not; the reader must accept both.
    const QStringList macroAnswer{QStringLiteral(" 5600000.25"), QStringLiteral(" 7500000.5"), QStringLiteral("-3")};
    // Used for the data point and for the reset alike: clearing the prompt and starting the
    // default command must happen however the input ends.
    const QStringList ustnOle{QStringLiteral("InputQueue.SendCommand(\"nocommand\", False)"),
                              QStringLiteral("Application.ShowCommand(\"\")"),
                              QStringLiteral("Application.ShowPrompt(\"Wskaż punkt\")"),
                              QStringLiteral("InputQueue.GetInput(3, 2, 2, 2)"),
                              QStringLiteral("Application.ShowPrompt(\"\")"),
                              QStringLiteral("CommandState.StartDefaultCommand()")};
    // The LISP rows show what counts as an answer. A line without its closing quote is refused
    // although its first number is complete, since the second may be cut short. An oversized file
    // is refused even though it starts with a valid answer. A missing or empty file is a plain 0.
    const TCase cases[] = {
        {"macro: a data point (y, x, z)", TPointInputColumn::UstnMacro,
         [&](CadPointInputTest &t) {
             t.MacroPoints = macroAnswer;
             t.MacroMarker = QStringLiteral("ok");
         },
         1, 5600000.25, 7500000.5, -3, std::nullopt},
        {"macro: break", TPointInputColumn::UstnMacro, [](CadPointInputTest &t) { t.MacroMarker = QStringLiteral("break"); },
         0, 0, 0, 0, std::nullopt},
        {"macro: a half-written point file", TPointInputColumn::UstnMacro,
         [](CadPointInputTest &t) {
             // " 75" is a readable number, yet it is only the beginning of one. The missing third
             // line gives the cut away, and y is reset to 0 as well, even though its own line was
             // complete.
             t.MacroPoints = QStringList{QStringLiteral(" 5600000.25"), QStringLiteral(" 75")};
             t.MacroMarker = QStringLiteral("ok");
         },
         0, 0, 0, 0, std::nullopt},
        {"macro: no point file", TPointInputColumn::UstnMacro, [](CadPointInputTest &t) { t.MacroMarker = QStringLiteral("ok"); },
         0, 0, 0, 0, std::nullopt},
        {"macro: the wait is abandoned", TPointInputColumn::UstnMacro, [](CadPointInputTest &) {}, 0, 0, 0, 0, std::nullopt},
        {"input queue: a data point", TPointInputColumn::UstnOle,
         [](CadPointInputTest &t) { t.UstnInputs = {t.UstnMessage(3, 7500000.5, 5600000.25)}; }, 1, 5600000.25,
         7500000.5, 0, ustnOle},
        {"input queue: a reset", TPointInputColumn::UstnOle,
         [](CadPointInputTest &t) { t.UstnInputs = {t.UstnMessage(2, 0, 0)}; }, 0, 0, 0, 0, ustnOle},
        {"input queue fails: the macro asks", TPointInputColumn::UstnOle,
         [&](CadPointInputTest &t) {
             // UstnInputs stays empty, so GetInput raises and the routine goes on to the macro.
             // The result must match that of the macro column for the same files, z = -3 included.
             t.MacroPoints = macroAnswer;
             t.MacroMarker = QStringLiteral("ok");
         },
         1, 5600000.25, 7500000.5, -3, std::nullopt},
        {"LISP: the answer on the line after print's newline", TPointInputColumn::Icad,
         [](CadPointInputTest &t) { t.LispAnswer = PointInputLispPrinted("7500000.50000000 5600000.25000000 -1.00000000"); }, 1,
         5600000.25, 7500000.5, -1, std::nullopt},
        {"LISP: nil", TPointInputColumn::Icad, [](CadPointInputTest &t) { t.LispAnswer = PointInputLispPrinted("nil"); }, 0, 0, 0, 0,
         std::nullopt},
        {"LISP: a half-written line", TPointInputColumn::Icad,
         [](CadPointInputTest &t) { t.LispAnswer = QByteArray("\n\"7500000.50000000 56"); }, 0, 0, 0, 0,
         std::nullopt},
        {"LISP: an empty file", TPointInputColumn::Icad, [](CadPointInputTest &t) { t.LispAnswer = QByteArray(); }, 0, 0, 0,
         0, std::nullopt},
        {"LISP: an answer far beyond any answer's size", TPointInputColumn::Icad,
         [](CadPointInputTest &t) { t.LispAnswer = PointInputLispPrinted("1.0 2.0 3.0") + QByteArray(100000, '7'); }, 0, 0, 0, 0,
         std::nullopt},
        {"LISP: no file", TPointInputColumn::Icad, [](CadPointInputTest &) {}, 0, 0, 0, 0, std::nullopt},
        {"LISP over DDE: the first line holds the answer", TPointInputColumn::AcadLisp,
         [](CadPointInputTest &t) { t.LispAnswer = QByteArray("\"-12.50000000 3.00000000 0.00000000\" \n"); }, 1, 3,
         -12.5, 0, std::nullopt},
        {"automation: GetPoint", TPointInputColumn::AcadOle,
         [](CadPointInputTest &t) { t.AcadPoints = {QVariantList{7500000.5, 5600000.25, 2.0}}; }, 1, 5600000.25,
         7500000.5, 2,
         QStringList{QStringLiteral("Utility.Prompt(\"Wskaż punkt \\r\")"), QStringLiteral("Utility.GetPoint()")}},
        {"automation: cancelled", TPointInputColumn::AcadOle, [](CadPointInputTest &) {}, 0, 0, 0, 0,
         QStringList{QStringLiteral("Utility.Prompt(\"Wskaż punkt \\r\")"), QStringLiteral("Utility.GetPoint() !failed")}},
        {"TurboCAD: vertex 0 in world coordinates", TPointInputColumn::TurboCad,
         [](CadPointInputTest &t) { t.PickedVertices = {QVariantList{1.5, 2.5, 3.0}}; }, 1, 2002.5, 1001.5, 3,
         QStringList{QStringLiteral("Drawing.PickInteractive(0, False, False, False, False, False, False)"),
                     QStringLiteral("View.ViewToWorld(1.5, 2.5, 3)")}},
        {"TurboCAD: nothing picked", TPointInputColumn::TurboCad, [](CadPointInputTest &t) { t.PickedVertices.clear(); }, 0, 0,
         0, 0, QStringList{QStringLiteral("Drawing.PickInteractive(0, False, False, False, False, False, False) !failed")}},
        {"DesignCAD: three outputs", TPointInputColumn::DesignCad,
         [](CadPointInputTest &t) { t.DcadPoints = {{true, QVariantList{10.0, 20.0, 30.0}}}; }, 1, 20, 10, 30,
         QStringList{QStringLiteral("CmdPoints.prompt(\"Wskaż punkt\")"), QStringLiteral("CmdPoints.GetUserPoint(3)")}},
        {"DesignCAD without a bounding box: two outputs", TPointInputColumn::DesignCad,
         [](CadPointInputTest &t) {
             // Two outputs are requested in this mode and two numbers given, so z has no source
             // and is expected as 0, not as the -99 it held before the call.
             CadDcadNoBoundingBox = true;
             t.DcadPoints = {{true, QVariantList{10.0, 20.0}}};
         },
         1, 20, 10, 0,
         QStringList{QStringLiteral("CmdPoints.prompt(\"Wskaż punkt\")"), QStringLiteral("CmdPoints.GetUserPoint(2)")}},
        {"DesignCAD: cancelled", TPointInputColumn::DesignCad, [](CadPointInputTest &) {}, 0, 0, 0, 0,
         QStringList{QStringLiteral("CmdPoints.prompt(\"Wskaż punkt\")"), QStringLiteral("CmdPoints.GetUserPoint(3)")}},
        {"CorelDRAW: a click", TPointInputColumn::CorelDraw,
         [](CadPointInputTest &t) {
             // x comes first in CorelOut, so 4.25 is expected as x and 5.5 as y.
             t.CorelAnswer = 0;
             t.CorelOut = {4.25, 5.5, 0};
         },
         1, 5.5, 4.25, 0, QStringList{QStringLiteral("Document.GetUserClick(10, False, 2)")}},
        {"CorelDRAW: Esc", TPointInputColumn::CorelDraw, [](CadPointInputTest &t) { t.CorelAnswer = 1; }, 0, 0, 0, 0,
         QStringList{QStringLiteral("Document.GetUserClick(10, False, 2)")}},
        {"CorelDRAW: CorelScript around the page centre", TPointInputColumn::CorelDraw,
         [](CadPointInputTest &t) {
             // CorelScript counts from the page centre, with 250000 units to one unit of the page
             // size: x = 4.25 + 500000 / 250000 = 6.25 and y = 5.5 - 250000 / 250000 = 4.5. The
             // trace shows that the document's method is tried first.
             t.CorelClickFails = true;
             t.CorelScriptOut = {500000, -250000};
         },
         1, 5.5 - 1, 4.25 + 2, 0,
         QStringList{QStringLiteral("Document.GetUserClick(10, False, 2) !failed"),
                     QStringLiteral("CorelScript.GetUserClick(10000, False)")}},
        {"CorelDRAW: CorelScript cancelled", TPointInputColumn::CorelDraw,
         [](CadPointInputTest &t) {
             // A cancelled script click must give plain zeros. Adding the page centre before
             // looking at the return value would give 5.5 and 4.25.
             t.CorelClickFails = true;
             t.CorelScriptAnswer = false;
         },
         0, 0, 0, 0,
         QStringList{QStringLiteral("Document.GetUserClick(10, False, 2) !failed"),
                     QStringLiteral("CorelScript.GetUserClick(10000, False)")}},
        // The editor is asked for the point; the test editor has none to give.
        {"the editor", TPointInputColumn::Editor, [](CadPointInputTest &) {}, 0, 0, 0, 0, QStringList{}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        SCOPED_TRACE(PointInputColumnName(c.Column));
        UseInputColumn(c.Column);
        // UseInputColumn does not reset these three, so a case that changed them would spill over
        // into the next. They are set between the column and Answer, which may then change them
        // again.
        CadDcadNoBoundingBox = false;
        CorelClickFails = false;
        CorelScriptAnswer = true;
        c.Answer(*this);
        // -99 is no expected value, so an output the routine forgets to set is noticed, also where
        // 0 is expected.
        double y = -99, x = -99, z = -99;
        EXPECT_EQ(GetCadPoint(prompt, y, x, z), c.Result);
        EXPECT_DOUBLE_EQ(y, c.Y);
        EXPECT_DOUBLE_EQ(x, c.X);
        EXPECT_DOUBLE_EQ(z, c.Z);
        if (c.Trace) {
            EXPECT_EQ(InputTrace(), *c.Trace);
        }
        EXPECT_TRUE(AnswerFilesLeft().isEmpty()) << AnswerFilesLeft().join(QLatin1Char(' ')).toStdString();
    }
}

// Checks the window shown while an answer file is awaited, on the macro and the LISP roads. The
// automation roads wait inside the CAD program's own call and are not part of the table.
TEST_F(CadPointInputTest, FileWaitsShowTheirTextsAfterTheirLimits)
{
    struct TCase {
        TPointInputColumn Column;
        bool Rectangle;
        QString Window; // "info|info2|limit|options"
        const char *Pause;  // before the macro; none on the LISP roads
    };
    const QString point = QStringLiteral("Punkt|Czekam na kliknięcie punktu.|15|1");
    const QString rectLisp = QStringLiteral("Punkt|Czekam na kliknięcie dwóch narożników prostokąta.|15|1");
    // Same text as on the LISP road but a limit of 20 instead of 15; the limit of the point macro
    // is 15 as well.
    const QString rectMacro = QStringLiteral("Punkt|Czekam na kliknięcie dwóch narożników prostokąta.|20|1");
    const TCase cases[] = {
        {TPointInputColumn::UstnMacro, false, point, "Sleep(100)"},
        {TPointInputColumn::UstnMacro, true, rectMacro, "Sleep(100)"},
        // Without automation MicroStation takes longer to come to the macro.
        {TPointInputColumn::UstnDde, false, point, "Sleep(300)"},
        {TPointInputColumn::UstnDde, true, rectMacro, "Sleep(300)"},
        {TPointInputColumn::Icad, false, point, nullptr},
        {TPointInputColumn::AcadLisp, true, rectLisp, nullptr},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(PointInputColumnName(c.Column));
        SCOPED_TRACE(c.Rectangle ? "rectangle" : "point");
        UseInputColumn(c.Column);
        QStringList windows;
        // Takes the place of the real window: it notes the request and returns at once, so the
        // test does not wait. No answer file exists at that moment, hence the 0 expected from both
        // routines.
        SetWaitWindowHook([&windows](const TWaitWindowRequest &aRequest) {
            windows << QStringList{aRequest.Info, aRequest.Info2, QString::number(aRequest.Limit),
                                   QString::number(aRequest.Options)}
                           .join(QLatin1Char('|'));
            return 0;
        });
        double y = 0, x = 0, z = 0, y2 = 0, x2 = 0;
        EXPECT_EQ(c.Rectangle ? GetCadRectangle(QStringLiteral("Punkt"), y, x, y2, x2)
                              : GetCadPoint(QStringLiteral("Punkt"), y, x, z),
                  0);
        // Comparing the whole list also proves that one call opens one window, not a second one
        // after the first was given up.
        EXPECT_EQ(windows, QStringList{c.Window});
        // Looked up in Trace because InputTrace drops the Sleep lines. The LISP rows have no pause
        // and skip the check.
        if (c.Pause) {
            EXPECT_TRUE(Trace.contains(QLatin1String(c.Pause))) << Trace.join(QLatin1Char('\n')).toStdString();
        }
    }
}

// The corners come back ordered, the smaller y and x first, whatever order the user picked them
// in. Some failures keep the first corner while the second is 0, others clear all four values; the
// table fixes which road does what.
TEST_F(CadPointInputTest, GetCadRectanglePerPlatform)
{
    struct TCase {
        const char *Name;
        TPointInputColumn Column;
        std::function<void(CadPointInputTest &)> Answer;
        int Result;
        double Y1, X1, Y2, X2;
        std::optional<QStringList> Trace;
    };
    const QString prompt = QStringLiteral("Wskaż obszar");
    // Before asking, the routine draws a small fence from (0, 0) to (1, 1) and resets it, then
    // starts the tool again for the user. NOECHO comes after this preparation, and the list ends
    // with the request for the first corner. The macro golden has the same fence steps.
    const QStringList ustnStart{QStringLiteral("InputQueue.SendCommand(\"PLACE FENCE ICON \", False)"),
                                QStringLiteral("Application.SetCExpressionValue(\"tcb->msToolSettings.fence.placeMode\", 0, \"\")"),
                                QStringLiteral("Application.SetCExpressionValue(\"msToolSettings.fence.placeMode\", 0, \"\")"),
                                QStringLiteral("InputQueue.SendDataPoint({X: 0, Y: 0, Z: 0})"),
                                QStringLiteral("InputQueue.SendDataPoint({X: 1, Y: 1, Z: 0})"),
                                QStringLiteral("InputQueue.SendReset()"),
                                QStringLiteral("InputQueue.SendCommand(\"NOECHO\", False)"),
                                QStringLiteral("InputQueue.SendCommand(\"PLACE FENCE ICON \", False)"),
                                QStringLiteral("Application.ShowPrompt(\"Wskaż obszar\")"),
                                QStringLiteral("InputQueue.GetInput(3, 2, 2, 2)")};
    // Expected after success and after a reset at either corner. ECHO undoes the NOECHO of the
    // start, so a way out that skipped this part would leave MicroStation's messages switched off.
    const QStringList ustnEnd{QStringLiteral("InputQueue.SendCommand(\"PLACE FENCE ICON \", False)"),
                              QStringLiteral("InputQueue.SendReset()"),
                              QStringLiteral("CommandState.StartDefaultCommand()"),
                              QStringLiteral("InputQueue.SendCommand(\"ECHO\", False)"),
                              QStringLiteral("Application.ShowCommand(\"\")"),
                              QStringLiteral("Application.ShowPrompt(\"\")"),
                              QStringLiteral("Application.ShowStatus(\"\")")};
    const TCase cases[] = {
        {"macro: two corners (x, y) normalised", TPointInputColumn::UstnMacro,
         [](CadPointInputTest &t) {
             // The first corner has the larger x and the larger y, so both pairs must be swapped:
             // x 7500100 and 7500000.5 become X1 = 7500000.5 and X2 = 7500100, and y likewise.
             t.MacroPoints = QStringList{QStringLiteral(" 7500100"), QStringLiteral(" 5600200.75"),
                                         QStringLiteral(" 7500000.5"), QStringLiteral(" 5600000.25")};
             t.MacroMarker = QStringLiteral("123");
         },
         1, 5600000.25, 7500000.5, 5600200.75, 7500100, std::nullopt},
        {"macro: one corner only", TPointInputColumn::UstnMacro,
         [](CadPointInputTest &t) {
             // Two lines make one corner: the result is 0, yet y1 and x1 keep that corner and only
             // the second is 0. The marker is "123" as for a full rectangle, so it cannot tell the
             // two apart.
             t.MacroPoints = QStringList{QStringLiteral(" 7500100"), QStringLiteral(" 5600200.75")};
             t.MacroMarker = QStringLiteral("123");
         },
         0, 5600200.75, 7500100, 0, 0, std::nullopt},
        {"macro: a half-written second corner", TPointInputColumn::UstnMacro,
         [](CadPointInputTest &t) {
             // The third line has no y to go with it, so it is dropped and the outcome equals that
             // of one corner only.
             t.MacroPoints = QStringList{QStringLiteral(" 7500100"), QStringLiteral(" 5600200.75"),
                                         QStringLiteral(" 75")};
             t.MacroMarker = QStringLiteral("123");
         },
         0, 5600200.75, 7500100, 0, 0, std::nullopt},
        {"macro: the wait is abandoned", TPointInputColumn::UstnMacro, [](CadPointInputTest &) {}, 0, 0, 0, 0, 0,
         std::nullopt},
        {"input queue: two corners, the first passed on in its view", TPointInputColumn::UstnOle,
         [](CadPointInputTest &t) {
             // Version 10 opens the input queue road for rectangles. The corners (20, 10) and (5,
             // 30) are ordered axis by axis, giving y 10 to 30 and x 5 to 20, so the result
             // combines both picks. The trace keeps the first corner as picked.
             CadProductVersion = 10.0f;
             t.UstnInputs = {t.UstnMessage(3, 20, 10, 4), t.UstnMessage(3, 5, 30, 4)};
         },
         1, 10, 5, 30, 20,
         ustnStart + QStringList{QStringLiteral("InputQueue.SendDataPoint({X: 20, Y: 10, Z: 0}, 4)"),
                                 QStringLiteral("InputQueue.GetInput(3, 2, 2, 2)")} +
             ustnEnd},
        {"input queue: a reset after the first corner", TPointInputColumn::UstnOle,
         [](CadPointInputTest &t) {
             // The first corner has already gone to the fence tool when the reset arrives, so the
             // closing calls are still needed. The corner stays in y1 and x1.
             CadProductVersion = 10.0f;
             t.UstnInputs = {t.UstnMessage(3, 20, 10), t.UstnMessage(2, 0, 0)};
         },
         0, 10, 20, 0, 0,
         ustnStart + QStringList{QStringLiteral("InputQueue.SendDataPoint({X: 20, Y: 10, Z: 0}, 1)"),
                                 QStringLiteral("InputQueue.GetInput(3, 2, 2, 2)")} +
             ustnEnd},
        {"input queue: a reset", TPointInputColumn::UstnOle,
         [](CadPointInputTest &t) {
             CadProductVersion = 10.0f;
             t.UstnInputs = {t.UstnMessage(2, 0, 0)};
         },
         0, 0, 0, 0, 0, ustnStart + ustnEnd},
        {"V8 before CONNECT: the macro road", TPointInputColumn::UstnOle,
         [](CadPointInputTest &t) {
             t.MacroPoints = QStringList{QStringLiteral(" 1"), QStringLiteral(" 2"), QStringLiteral(" 3"),
                                         QStringLiteral(" 4")};
             t.MacroMarker = QStringLiteral("123");
         },
         1, 2, 1, 4, 3, std::nullopt},
        {"LISP: corners normalised", TPointInputColumn::Icad,
         [](CadPointInputTest &t) {
             // The same corners as in the first macro row, now on a single line, and the same
             // expected result: the ordering does not depend on the road.
             t.LispAnswer = PointInputLispPrinted("7500100.00000000 5600200.75000000 7500000.50000000 5600000.25000000");
         },
         1, 5600000.25, 7500000.5, 5600200.75, 7500100, std::nullopt},
        {"LISP: nil", TPointInputColumn::Icad, [](CadPointInputTest &t) { t.LispAnswer = PointInputLispPrinted("nil"); }, 0, 0, 0, 0,
         0, std::nullopt},
        {"LISP: three numbers only", TPointInputColumn::Icad,
         [](CadPointInputTest &t) { t.LispAnswer = PointInputLispPrinted("1.00000000 2.00000000 3.00000000"); }, 0, 0, 0, 0, 0,
         std::nullopt},
        {"LISP over DDE", TPointInputColumn::AcadLisp,
         [](CadPointInputTest &t) { t.LispAnswer = PointInputLispPrinted("-1.00000000 -2.00000000 3.00000000 4.00000000"); },
         1, -2, -1, 4, 3, std::nullopt},
        {"automation: GetPoint and GetCorner", TPointInputColumn::AcadOle,
         [](CadPointInputTest &t) { t.AcadPoints = {QVariantList{30.0, 40.0, 0.0}, QVariantList{10.0, 20.0, 0.0}}; },
         1, 20, 10, 40, 30,
         QStringList{QStringLiteral("Utility.Prompt(\"Wskaż obszar \")"), QStringLiteral("Utility.GetPoint()"),
                     QStringLiteral("Utility.GetCorner([30, 40, 0], \"Określ przeciwległy narożnik: \")")}},
        {"automation: the corner cancelled", TPointInputColumn::AcadOle,
         [](CadPointInputTest &t) { t.AcadPoints = {QVariantList{30.0, 40.0, 0.0}, QVariant()}; }, 0, 0, 0, 0, 0,
         QStringList{QStringLiteral("Utility.Prompt(\"Wskaż obszar \")"), QStringLiteral("Utility.GetPoint()"),
                     QStringLiteral("Utility.GetCorner([30, 40, 0], \"Określ przeciwległy narożnik: \") !failed")}},
        {"TurboCAD: vertices 0 and 2", TPointInputColumn::TurboCad,
         [](CadPointInputTest &t) {
             // Vertex 1 is set to values that would show in the result if it were used. Vertices 0
             // and 2 are opposite corners: (5, 6) becomes (1005, 2006) and (1, 2) becomes (1001,
             // 2002). Their z of 7 is not passed on; the trace has 0.
             t.PickedVertices = {QVariantList{5.0, 6.0, 7.0}, QVariantList{9.0, 9.0, 9.0}, QVariantList{1.0, 2.0, 7.0}};
         },
         1, 2002, 1001, 2006, 1005,
         QStringList{QStringLiteral("Drawing.PickInteractive(1, False, False, False, False, False, False)"),
                     QStringLiteral("View.ViewToWorld(5, 6, 0)"), QStringLiteral("View.ViewToWorld(1, 2, 0)")}},
        {"DesignCAD: both corners", TPointInputColumn::DesignCad,
         [](CadPointInputTest &t) {
             // The two entries are used up one per GetUserPoint call. The second prompt differs
             // from the first, so the trace also shows which corner was being asked for.
             t.DcadPoints = {{true, QVariantList{1.0, 2.0, 0.0}}, {true, QVariantList{3.0, 4.0, 0.0}}};
         },
         1, 2, 1, 4, 3,
         QStringList{QStringLiteral("CmdPoints.prompt(\"Wskaż obszar Określ narożnik prostokąta:\")"),
                     QStringLiteral("CmdPoints.GetUserPoint(3)"),
                     QStringLiteral("CmdPoints.prompt(\"Wskaż obszar Określ przeciwległy narożnik:\")"),
                     QStringLiteral("CmdPoints.GetUserPoint(3)")}},
        {"DesignCAD: the first corner cancelled", TPointInputColumn::DesignCad, [](CadPointInputTest &) {}, 0, 0, 0, 0, 0,
         QStringList{QStringLiteral("CmdPoints.prompt(\"Wskaż obszar Określ narożnik prostokąta:\")"),
                     QStringLiteral("CmdPoints.GetUserPoint(3)")}},
        {"CorelDRAW: an area", TPointInputColumn::CorelDraw,
         [](CadPointInputTest &t) {
             // Read as x, y of one corner and x, y of the other: (4, 3) and (1, 2). Ordering gives
             // y 2 to 3 and x 1 to 4. The next row keeps these outputs but answers 1, so they must
             // not be used.
             t.CorelAnswer = 0;
             t.CorelOut = {4.0, 3.0, 1.0, 2.0, 0};
         },
         1, 2, 1, 3, 4, QStringList{QStringLiteral("Document.GetUserArea(10, True, 2)")}},
        {"CorelDRAW: no fallback", TPointInputColumn::CorelDraw, [](CadPointInputTest &t) { t.CorelAnswer = 1; }, 0, 0, 0, 0,
         0, QStringList{QStringLiteral("Document.GetUserArea(10, True, 2)")}},
        {"the editor without its window", TPointInputColumn::Editor, [](CadPointInputTest &) {}, 0, 0, 0, 0, 0, QStringList{}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        SCOPED_TRACE(PointInputColumnName(c.Column));
        // Comes before Answer for the reason given at the point table, and also brings
        // CadProductVersion back to the column's own value, which the row for V8 before CONNECT
        // relies on.
        UseInputColumn(c.Column);
        c.Answer(*this);
        double y1 = -99, x1 = -99, y2 = -99, x2 = -99;
        EXPECT_EQ(GetCadRectangle(prompt, y1, x1, y2, x2), c.Result);
        EXPECT_DOUBLE_EQ(y1, c.Y1);
        EXPECT_DOUBLE_EQ(x1, c.X1);
        EXPECT_DOUBLE_EQ(y2, c.Y2);
        EXPECT_DOUBLE_EQ(x2, c.X2);
        if (c.Trace) {
            EXPECT_EQ(InputTrace(), *c.Trace);
        }
        EXPECT_TRUE(AnswerFilesLeft().isEmpty()) << AnswerFilesLeft().join(QLatin1Char(' ')).toStdString();
    }
}
