// The AutoCAD face answers the user's input and zooms: the link's LISP input commands
// (hand-written program fixtures in tests/data/cadhost/input) typed as the link types them, the
// Utility's GetPoint, GetCorner and GetEntity, and the view members and typed zooms, all answered
// from a scripted queue of clicks, resets, typed words and cancels.
#include "DocumentCadHost.h"

#include "AutomationRuntime.h"
#include "Corvane.h"
#include "DdeClient.h"
#include "InvariantNumbers.h"
#include "TestSupport.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Named, so that the helpers stay apart from the other tests' in a unity build.
namespace cadhostacadinputtest {

using testsupport::DataPath;
using testsupport::ReadFileBytes;
using TInput = TCadHostInput;

// What print writes for the string "nil": a line break, the quoted text and a trailing blank. The
// commands answer it when they are cancelled, reset or left without a usable pick.
const QByteArray Nil = "\n\"nil\" ";

// A LISP string literal of the text.
QString LispString(const QString &aText)
{
    // Builds the text as it must stand in LISP source, so that a prompt with quotes or a path with
    // backslashes reads back unchanged.
    QString text = aText;
    // Backslashes are doubled before the quotes get theirs. The other way round, the backslash put
    // before a quote would itself be doubled, and the quote would then end the literal early.
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    // After the doubling too: a line break becomes the two characters \n, whose backslash must
    // stay single to be read as an escape.
    text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// The ways the link types a command: the prefix of each platform, and nanoCAD's LISP mode.
struct TTypedForm {
    const char *Name;
    int Platform;
    QString Before; // what comes before the command's name
    // True sends the text through the host's first DDE service, false types it into the host.
    bool Dde = false;
};
// The command tables run once per form and expect the same answer from each. The name and a CR are
// put after the prefix, so the nanoCAD row types LSP, then E, then C:RVX_GET_POINT2 as an
// expression.
const TTypedForm TypedForms[] = {
    {"12", cadAcad, QStringLiteral("(command)\r")},
    {"21", cadIcad, QStringLiteral("^C^C")},
    {"21 nanoCAD", cadIcad, QStringLiteral("LSP\rE\rC:")},
    {"no prefix", cadAcad, QString()},
    {"11 over DDE", cadAcad, QStringLiteral("(command)\r"), true},
};

// Holds one host at a time and the means to drive it. A test makes a host, loads a program whose
// answer goes to a file in FTemp, supplies input through the host's queue or AnswerFrom, types the
// command, then reads Answer, Events and FRequests. Input has to be in place before the command is
// typed, because the command runs to its end inside that call.
class CadHostAcadInputTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(FTemp.isValid()); }
    // The host goes first, then the registrations and DDE servers, which are kept outside the
    // fixture and would otherwise still be there for the next test.
    void TearDown() override
    {
        FHost.reset();
        ClearAutomationRegistrations();
        ClearDdeServers();
    }

    // A registered host with the drawing of tests/data/cadhost/acad-entities.dxf: a line 1A, a text
    // 1E at (20, 30), a block reference 20 at (100, 100) ...
    TDocumentCadHost &MakeHost(int aPlatform = cadAcad)
    {
        // Table tests call this once per case, so requests recorded for the case before must not
        // be counted again.
        FRequests.clear();
        // Replaces the earlier host together with its queue, trace, loaded programs and view. The
        // new host is built before the old one is destroyed, but it is registered after that.
        FHost = std::make_unique<TDocumentCadHost>(aPlatform);
        FHost->OpenDrawing(DataPath(QStringLiteral("cadhost/acad-entities.dxf")));
        FHost->Register();
        // The three variants are fetched again for each host, since those from the earlier one
        // refer to its objects. Utility is reached through the document, as a client would reach
        // it.
        FApplication = OleVariant(FHost->Application());
        FDocument = OleGet(FApplication, QStringLiteral("ActiveDocument"));
        FUtility = OleGet(FDocument, QStringLiteral("Utility"));
        return *FHost;
    }

    // The name holds a blank, so the path has to travel as a quoted LISP string. The programs
    // create the file; it does not exist until a command answers or a test writes it.
    QString AnswerPath() const { return FTemp.filePath(QStringLiteral("rvx answer")); }

    // The link's program: its two setq lines, then the fixture's lines, joined by CR.
    QString Program(const QString &aFixture, const QString &aPrompt = QStringLiteral("Wskaż punkt"),
                    const std::function<QString(QString)> &aEdit = {}) const
    {
        QString body = QString::fromUtf8(ReadFileBytes(DataPath(QStringLiteral("cadhost/input/") + aFixture)));
        // The lines end in CR, like the two setq lines put before them. An edit given by the
        // caller therefore sees CR, not LF, between the lines.
        body.replace(QLatin1Char('\n'), QLatin1Char('\r'));
        // The edit gets the fixture's body alone; the prompt and the path stay as they were given.
        if (aEdit)
            body = aEdit(body);
        // The prompt is given with a line break before it, which LispString writes as \n. The
        // input requests report the prompt without that break.
        return QStringLiteral("(setq rvx_msg ") + LispString(QStringLiteral("\n") + aPrompt) + QStringLiteral(")\r") +
               QStringLiteral("(setq rvxfp ") + LispString(AnswerPath()) + QStringLiteral(")\r") + body;
    }

    // Gives the host's verdict on the program. Loading defines the commands without asking for
    // input; that starts when the command is typed or called.
    bool Load(const QString &aFixture, const QString &aPrompt = QStringLiteral("Wskaż punkt"))
    {
        return FHost->RunLispProgram(Program(aFixture, aPrompt));
    }

    // The whole file as bytes, so that line breaks and trailing blanks count in a comparison. A
    // file that is missing gives a marker instead of an empty array, which tells it apart from an
    // empty file.
    QByteArray Answer() const
    {
        QFile file(AnswerPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no file>");
    }

    // The trace also holds the automation calls, such as "Document.Regen(0)". This keeps the lines
    // the host writes about its own doings, in their order.
    QStringList Events() const
    {
        QStringList events = FHost->Trace();
        events.removeIf([](const QString &aLine) { return !aLine.startsWith(QLatin1String("Host: ")); });
        return events;
    }

    // Answers the waiting commands from the list and records what they asked.
    void AnswerFrom(std::vector<TInput> aInputs)
    {
        // The source outlives this call and std::function may copy it, so the list is shared: each
        // copy takes from the same remaining inputs.
        auto inputs = std::make_shared<std::vector<TInput>>(std::move(aInputs));
        FHost->SetInputSource([this, inputs](const TCadHostInputRequest &aRequest) {
            // Recorded before the list is looked at, so a request that finds no answer left is
            // counted too.
            FRequests.push_back(aRequest);
            // A command that asks more often than the list foresees is cancelled rather than fed
            // the last input again.
            if (inputs->empty())
                return TInput::EscapeInput();
            // A copy, because erasing the front element would leave a reference to it dangling.
            const TInput input = inputs->front();
            inputs->erase(inputs->begin());
            return input;
        });
    }

    QVariant Point(double aX, double aY, double aZ = 0) const { return QVariantList{aX, aY, aZ}; }

    // The command typed as the form types it.
    void Type(const TTypedForm &aForm, const QString &aCommand)
    {
        // The closing CR is the Enter that runs the command; the form "21" gives
        // "^C^CRVX_GET_POINT2\r".
        const QString text = aForm.Before + aCommand + QStringLiteral("\r");
        // A failed ASSERT leaves this helper alone. The calling test goes on and then fails on the
        // answer as well.
        if (aForm.Dde)
            ASSERT_TRUE(FHost->DdeExecute(FHost->DdeServices().front(), text));
        else
            FHost->TypeInput(text);
    }

    // Declared before the host, so the folder is removed after the host is gone.
    QTemporaryDir FTemp;
    std::unique_ptr<TDocumentCadHost> FHost;
    QVariant FApplication, FDocument, FUtility;
    std::vector<TCadHostInputRequest> FRequests;
};

// A click that hit a part of the entity with this handle, such as a line drawn inside a block
// reference. The tests expect the pick to answer with the entity itself, whatever the part.
TInput Component(double aX, double aY, const QString &aHandle, int aComponent)
{
    TInput input = TInput::Click(aX, aY, 0, aHandle);
    input.Component = aComponent;
    return input;
}

void SetOleProperty(const QVariant &aObject, const QString &aName, const QVariant &aValue)
{
    OleObject(aObject)->SetProperty(aName, aValue);
}

// Takes both shapes in which the automation side gives a point: an object with x, y and z
// properties, or an array of three numbers.
void ExpectXyz(const QVariant &aPoint, double aX, double aY, double aZ)
{
    double x = 0, y = 0, z = 0;
    if (VarIsOleObject(aPoint)) {
        x = OleGet(aPoint, QStringLiteral("x")).toDouble();
        y = OleGet(aPoint, QStringLiteral("y")).toDouble();
        z = OleGet(aPoint, QStringLiteral("z")).toDouble();
    } else {
        const QVariantList list = aPoint.toList();
        // Leaves the helper before at() would reach past a shorter list, for instance the empty
        // one that a null variant gives.
        ASSERT_EQ(list.size(), 3);
        x = list.at(0).toDouble();
        y = list.at(1).toDouble();
        z = list.at(2).toDouble();
    }
    EXPECT_DOUBLE_EQ(x, aX);
    EXPECT_DOUBLE_EQ(y, aY);
    EXPECT_DOUBLE_EQ(z, aZ);
}


// ---------------------------------------------------------------------------------------------
// The LISP commands

TEST_F(CadHostAcadInputTest, LispPointAndRectangleAppendWhatPrintWrites)
{
    struct Case {
        const char *Name;
        QString Command;
        std::vector<TInput> Inputs;
        QByteArray Answer;
    };
    // Coordinates come with eight decimals in one string. A rectangle keeps the order of the
    // clicks, so (5, 6) then (1.5, 2) is not sorted into lower and upper corners. One corner
    // without the other answers like no corner at all.
    const Case cases[] = {
        {"point", QStringLiteral("RVX_GET_POINT2"), {TInput::Click(1, 2)}, "\n\"1.00000000 2.00000000 0.00000000\" "},
        {"negative point",
         QStringLiteral("RVX_GET_POINT2"),
         {TInput::Click(-12.345, 0.5, 3.25)},
         "\n\"-12.34500000 0.50000000 3.25000000\" "},
        {"point reset", QStringLiteral("RVX_GET_POINT2"), {TInput::ResetInput()}, Nil},
        {"point escape: the error handler", QStringLiteral("RVX_GET_POINT2"), {TInput::EscapeInput()}, Nil},
        {"point, no one answers", QStringLiteral("RVX_GET_POINT2"), {}, Nil},
        {"typed words are no point: asked again",
         QStringLiteral("RVX_GET_POINT2"),
         {TInput::Typed(QStringLiteral("_LINE")), TInput::Click(7, 8, 9)},
         "\n\"7.00000000 8.00000000 9.00000000\" "},
        {"rectangle, as clicked",
         QStringLiteral("RVX_GET_RECT"),
         {TInput::Click(5, 6), TInput::Click(1.5, 2)},
         "\n\"5.00000000 6.00000000 1.50000000 2.00000000\" "},
        {"rectangle, one corner then reset", QStringLiteral("RVX_GET_RECT"), {TInput::Click(5, 6), TInput::ResetInput()}, Nil},
        {"rectangle, one corner then escape", QStringLiteral("RVX_GET_RECT"), {TInput::Click(5, 6), TInput::EscapeInput()}, Nil},
        {"rectangle reset", QStringLiteral("RVX_GET_RECT"), {TInput::ResetInput()}, Nil},
    };
    for (const TTypedForm &form : TypedForms)
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(form.Name) + ": " + c.Name);
            MakeHost(form.Platform);
            // These programs append to the file, so an answer left from the case before would
            // stand in front of this one.
            QFile::remove(AnswerPath());
            const QString fixture = c.Command == QLatin1String("RVX_GET_RECT") ? QStringLiteral("rvx_get_rect.lsp")
                                                                                : QStringLiteral("rvx_get_point2.lsp");
            ASSERT_TRUE(Load(fixture));
            FHost->QueueInputs(c.Inputs);
            Type(form, c.Command);
            EXPECT_EQ(Answer(), c.Answer);
            // Shows that the command asked as often as the case foresees: the refused word and the
            // click after it were both taken, and nothing was left for a later command.
            EXPECT_EQ(FHost->QueuedInputCount(), 0u);
        }
}

TEST_F(CadHostAcadInputTest, LispInputAsksWithThePromptAndTheRubberBand)
{
    MakeHost();
    // The quotes in the prompt have to survive LispString and the host's reading of the program,
    // to arrive in the request as they were.
    ASSERT_TRUE(Load(QStringLiteral("rvx_get_rect.lsp"), QStringLiteral("Narożnik \"A\"")));
    AnswerFrom({TInput::Click(5, 6, 1), TInput::Click(1, 2)});
    FHost->TypeInput(QStringLiteral("(command)\rRVX_GET_RECT\r"));
    ASSERT_EQ(FRequests.size(), 2u);
    EXPECT_EQ(FRequests[0].Use, TCadHostInputRequest::TUse::Point);
    EXPECT_EQ(FRequests[0].Prompt, QStringLiteral("Narożnik \"A\""));
    EXPECT_TRUE(FRequests[0].Taken.empty());
    EXPECT_EQ(FRequests[1].Use, TCadHostInputRequest::TUse::Corner);
    // The second corner is asked for without a prompt. The first one goes along in Taken, height
    // included, as the fixed end of the rubber band.
    EXPECT_EQ(FRequests[1].Prompt, QString());
    EXPECT_EQ(FRequests[1].Taken, (std::vector<std::array<double, 3>>{{5, 6, 1}}));

    // Appended: what the file held stays before the answer.
    testsupport::WriteFileBytes(AnswerPath(), "before");
    // The same host goes on here, so the two requests of the rectangle are dropped by hand.
    FRequests.clear();
    ASSERT_TRUE(Load(QStringLiteral("rvx_get_point2.lsp")));
    AnswerFrom({TInput::Typed(QStringLiteral("_LINE")), TInput::Click(1, 1)});
    FHost->TypeInput(QStringLiteral("(command)\rRVX_GET_POINT2\r"));
    EXPECT_EQ(Answer(), QByteArray("before\n\"1.00000000 1.00000000 0.00000000\" "));
    EXPECT_TRUE(Events().contains(QStringLiteral("Host: LISP input refused \"_LINE\"")));
}

TEST_F(CadHostAcadInputTest, LispShapeWritesNewestFirstThreeLinesAPoint)
{
    struct Case {
        const char *Name;
        std::vector<TInput> Inputs;
        QByteArray Answer;
    };
    // The file lists the newest point first: clicks at (1, 2), (3, 4) and (-5, 6, 1) give the
    // lines -5, 6, 1, then 3, 4, 0, then 1, 2, 0, and print's "nil" ends them. Escape leaves that
    // "nil" alone, without the points clicked before it, while Enter or a typed key ends the
    // polygon and keeps them.
    const Case cases[] = {
        {"three points, Enter",
         {TInput::Click(1, 2), TInput::Click(3, 4), TInput::Click(-5, 6, 1), TInput::ResetInput()},
         "-5.00000000\n6.00000000\n1.00000000\n3.00000000\n4.00000000\n0.00000000\n1.00000000\n2.00000000\n0.00000000\n" + Nil},
        {"closed on its first point: the click is kept",
         {TInput::Click(0, 0), TInput::Click(1, 0), TInput::Click(1, 1), TInput::Click(0, 0), TInput::ResetInput()},
         "0.00000000\n0.00000000\n0.00000000\n1.00000000\n1.00000000\n0.00000000\n1.00000000\n0.00000000\n0.00000000\n"
         "0.00000000\n0.00000000\n0.00000000\n" +
             Nil},
        {"a key typed ends the polygon",
         {TInput::Click(1, 2), TInput::Click(3, 4), TInput::Typed(QStringLiteral("x"))},
         "3.00000000\n4.00000000\n0.00000000\n1.00000000\n2.00000000\n0.00000000\n" + Nil},
        {"two points", {TInput::Click(1, 2), TInput::Click(3, 4), TInput::ResetInput()},
         "3.00000000\n4.00000000\n0.00000000\n1.00000000\n2.00000000\n0.00000000\n" + Nil},
        {"Enter at once", {TInput::ResetInput()}, Nil},
        {"escape: the error handler", {TInput::Click(1, 2), TInput::EscapeInput()}, Nil},
    };
    for (const TTypedForm &form : TypedForms)
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(form.Name) + ": " + c.Name);
            MakeHost(form.Platform);
            // The program opens its file for writing: an earlier answer goes.
            testsupport::WriteFileBytes(AnswerPath(), "earlier");
            ASSERT_TRUE(Load(QStringLiteral("rvx_get_shape.lsp")));
            FHost->QueueInputs(c.Inputs);
            Type(form, QStringLiteral("RVX_GET_SHAPE"));
            EXPECT_EQ(Answer(), c.Answer);
            EXPECT_EQ(FHost->QueuedInputCount(), 0u);
        }
    // The polygon's points so far go with each request, for the rubber band.
    MakeHost();
    ASSERT_TRUE(Load(QStringLiteral("rvx_get_shape.lsp")));
    AnswerFrom({TInput::Click(1, 2), TInput::Click(3, 4), TInput::ResetInput()});
    FHost->TypeInput(QStringLiteral("(command)\rRVX_GET_SHAPE\r"));
    // Two clicks and the Enter that ends the polygon make three requests.
    ASSERT_EQ(FRequests.size(), 3u);
    for (const TCadHostInputRequest &request : FRequests)
        EXPECT_EQ(request.Use, TCadHostInputRequest::TUse::Shape);
    EXPECT_TRUE(FRequests[0].Taken.empty());
    // The request lists the points in the order clicked, the reverse of the order in the file.
    EXPECT_EQ(FRequests[2].Taken, (std::vector<std::array<double, 3>>{{1, 2, 0}, {3, 4, 0}}));
}

TEST_F(CadHostAcadInputTest, LispShapeKeepsNationalGridPointsToTheMicrometre)
{
    MakeHost();
    ASSERT_TRUE(Load(QStringLiteral("rvx_get_shape.lsp")));
    std::vector<std::array<double, 3>> points;
    for (int i = 0; i < 5; ++i) {
        // Large coordinates with digits down to the sixth decimal, stepped so that the points
        // differ on each axis. The fifth is (5500040.123461, 7499987.454309, 105.25).
        points.push_back({5500000.123457 + i * 10.000001, 7500000.654321 - i * 3.300003, 101.25 + i});
        FHost->QueueInput(TInput::Click(points.back()[0], points.back()[1], points.back()[2]));
    }
    FHost->QueueInput(TInput::ResetInput());
    FHost->TypeInput(QStringLiteral("(command)\rRVX_GET_SHAPE\r"));
    const QStringList lines = QString::fromLatin1(Answer()).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 17); // 15 coordinates, the empty line print begins with, "nil"
    for (int i = 0; i < 5; ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(InvariantStrToFloat(lines.at(i * 3 + k)), points.at(4 - i)[size_t(k)], 1e-6) << i << " " << k;
    EXPECT_EQ(lines.at(16), QStringLiteral("\"nil\" "));

    // A shape program that writes the bare numbers with princ gets them as princ writes reals:
    // six digits, metres off at these coordinates.
    ASSERT_TRUE(Load(QStringLiteral("rvx_get_shape_princ.lsp")));
    FHost->QueueInputs({TInput::Click(5500000.123457, 7500000.654321), TInput::ResetInput()});
    FHost->TypeInput(QStringLiteral("(command)\rRVX_GET_SHAPE\r"));
    EXPECT_EQ(Answer(), "5.5e+06\n7.5e+06\n0.0\n" + Nil);
}

TEST_F(CadHostAcadInputTest, LispPickPrintsTheHandleAndThePoint)
{
    struct Case {
        const char *Name;
        std::vector<TInput> Inputs;
        QByteArray Answer;
    };
    // The handle is written as the drawing has it, so a click carrying "1e" answers "1E". A click
    // without a handle stands for empty space, and a handle that is not in the drawing counts the
    // same. The coordinates are those of the click, each printed as a string of its own.
    const Case cases[] = {
        {"a text, handle in any case",
         {TInput::Click(20, 30.5, 0, QStringLiteral("1e"))},
         "\n\"1E\" \n\"20.00000000\" \n\"30.50000000\" \n\"0.00000000\" "},
        {"a block reference's entity: the block reference",
         {Component(101, -102.25, QStringLiteral("20"), 1)},
         "\n\"20\" \n\"101.00000000\" \n\"-102.25000000\" \n\"0.00000000\" "},
        {"nothing under the click", {TInput::Click(500, 500)}, Nil},
        {"a handle the drawing lacks", {TInput::Click(1, 1, 0, QStringLiteral("FFF"))}, Nil},
        {"reset", {TInput::ResetInput()}, Nil},
        {"escape: the error handler", {TInput::EscapeInput()}, Nil},
        {"a typed command, then a pick",
         {TInput::Typed(QStringLiteral("_ZOOM")), TInput::Click(0, 0, 0, QStringLiteral("1A"))},
         "\n\"1A\" \n\"0.00000000\" \n\"0.00000000\" \n\"0.00000000\" "},
    };
    for (const TTypedForm &form : TypedForms)
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(form.Name) + ": " + c.Name);
            MakeHost(form.Platform);
            QFile::remove(AnswerPath());
            ASSERT_TRUE(Load(QStringLiteral("rvx_get_elem.lsp"), QStringLiteral("Wskaż element")));
            // Answered through a source rather than the host's queue, because the requests are
            // checked as well.
            AnswerFrom(c.Inputs);
            Type(form, QStringLiteral("RVX_GET_ELEM"));
            EXPECT_EQ(Answer(), c.Answer);
            // The case with a typed command asks twice, so the first request is looked at and
            // their number is left open. The ASSERT keeps front() off an empty vector.
            ASSERT_FALSE(FRequests.empty());
            EXPECT_EQ(FRequests.front().Use, TCadHostInputRequest::TUse::Entity);
            EXPECT_EQ(FRequests.front().Prompt, QStringLiteral("Wskaż element"));
        }
    // FHost is still the host of the last case, the one where "_ZOOM" was typed; moving that case
    // up the table would break this check.
    EXPECT_TRUE(Events().contains(QStringLiteral("Host: LISP input refused \"_ZOOM\"")));
}

TEST_F(CadHostAcadInputTest, LispCommandsAreKnownByTheNamesTheyDefine)
{
    MakeHost();
    // Blanks and case aside.
    ASSERT_TRUE(FHost->RunLispProgram(Program(QStringLiteral("rvx_get_point2.lsp"), QStringLiteral("P"), [](QString aBody) {
        return aBody.toLower().replace(QLatin1Char('('), QStringLiteral("(  "));
    })));
    EXPECT_TRUE(FHost->DefinedLispFunctions().contains(QStringLiteral("C:RVX_GET_POINT2")));
    FHost->QueueInput(TInput::Click(1, 2));
    FHost->TypeInput(QStringLiteral("(command)\rrvx_get_point2\r"));
    EXPECT_EQ(Answer(), QByteArray("\n\"1.00000000 2.00000000 0.00000000\" "));

    // Loaded from a file, as well as given whole.
    testsupport::WriteFileBytes(FTemp.filePath(QStringLiteral("rect.lsp")),
                                TDocumentCadHost::EncodeFileText(Program(QStringLiteral("rvx_get_rect.lsp"), QStringLiteral("Prostokąt"))));
    // The path is given without its extension: load has to find rect.lsp by the name rect.
    ASSERT_TRUE(FHost->RunLispProgram(QStringLiteral("(load ") + LispString(FTemp.filePath(QStringLiteral("rect"))) +
                                      QStringLiteral(")")));
    QFile::remove(AnswerPath());
    FHost->QueueInputs({TInput::Click(1, 2), TInput::Click(3, 4)});
    FHost->TypeInput(QStringLiteral("(command)\rRVX_GET_RECT\r"));
    EXPECT_EQ(Answer(), QByteArray("\n\"1.00000000 2.00000000 3.00000000 4.00000000\" "));

    // Called as a function, as well as typed.
    QFile::remove(AnswerPath());
    // The queued reset answers the getpoint inside the function, so the call runs its course and
    // writes "nil".
    FHost->QueueInput(TInput::ResetInput());
    EXPECT_TRUE(FHost->RunLispProgram(QStringLiteral("(C:RVX_GET_POINT2)")));
    EXPECT_EQ(Answer(), Nil);

    // The name alone is not enough: the command must ask for what it is named after.
    FHost->ClearTrace();
    EXPECT_FALSE(FHost->RunLispProgram(Program(QStringLiteral("rvx_get_point2.lsp"), QStringLiteral("P"), [](QString aBody) {
        return aBody.replace(QStringLiteral("(getpoint rvx_msg)"), QStringLiteral("(getint rvx_msg)"));
    })));
    ASSERT_FALSE(Events().isEmpty());
    EXPECT_TRUE(Events().last().startsWith(QLatin1String("Host: unrecognised LISP program: (DEFUN C:RVX_GET_POINT2")))
        << Events().last().toStdString();

    // Without the answer file's variable the command fails and takes no input.
    FHost->SetLispVariable(QStringLiteral("RVXFP"), QVariant());
    FHost->ClearTrace();
    FHost->QueueInput(TInput::Click(1, 2));
    FHost->TypeInput(QStringLiteral("(command)\rRVX_GET_POINT2\r"));
    // The click is still queued: the missing path is found before the user is asked for a point.
    EXPECT_EQ(FHost->QueuedInputCount(), 1u);
    EXPECT_TRUE(Events().contains(QStringLiteral("Host: LISP error: bad argument type: stringp nil in C:RVX_GET_POINT2")));
}

TEST_F(CadHostAcadInputTest, TheLastErrorHandlerDefinedWritesTheCancel)
{
    // The shape program's handler replaces the file; the point command installs whichever
    // RVX_ERR:error was defined last, as AutoCAD's *error* is one variable.
    MakeHost();
    // The order of the two loads is what is tested. Both define the handler, and the shape program
    // comes second, so its version is the one in force when the point command is cancelled.
    ASSERT_TRUE(Load(QStringLiteral("rvx_get_point2.lsp")));
    ASSERT_TRUE(Load(QStringLiteral("rvx_get_shape.lsp")));
    testsupport::WriteFileBytes(AnswerPath(), "earlier");
    FHost->QueueInput(TInput::EscapeInput());
    FHost->TypeInput(QStringLiteral("(command)\rRVX_GET_POINT2\r"));
    // The word "earlier" is gone, which shows that the file was replaced and not appended to.
    EXPECT_EQ(Answer(), Nil);
    const QStringList events = Events();
    const qsizetype cancel = events.indexOf(QStringLiteral("Host: LISP cancel C:RVX_GET_POINT2"));
    // indexOf gives -1 for a line that is not there, and cancel + 1 would then read the first
    // event instead of failing plainly.
    ASSERT_GE(cancel, 0);
    EXPECT_EQ(events.value(cancel + 1), QStringLiteral("Host: LISP call RVX_ERR:ERROR"));
}

// ---------------------------------------------------------------------------------------------
// The Utility

TEST_F(CadHostAcadInputTest, UtilityGetPointAndGetCornerGiveTheClick)
{
    MakeHost();
    FHost->QueueInput(TInput::Click(1, 2, 3));
    ExpectXyz(OleCall(FUtility, QStringLiteral("GetPoint")), 1, 2, 3);

    AnswerFrom({TInput::Click(4, 5), TInput::Click(-6, 7.5, 1)});
    // The base point goes into the request as the start of the rubber band and leaves the result
    // alone: the click's height 0 is returned, not the base's 2.
    ExpectXyz(OleCall(FUtility, QStringLiteral("GetPoint"), {Point(0, 0, 2), QStringLiteral("Pierwszy")}), 4, 5, 0);
    ExpectXyz(OleCall(FUtility, QStringLiteral("GetCorner"), {Point(4, 5), QStringLiteral("Drugi ")}), -6, 7.5, 1);
    ASSERT_EQ(FRequests.size(), 2u);
    EXPECT_EQ(FRequests[0].Use, TCadHostInputRequest::TUse::Point);
    EXPECT_EQ(FRequests[0].Prompt, QStringLiteral("Pierwszy"));
    EXPECT_EQ(FRequests[0].Taken, (std::vector<std::array<double, 3>>{{0, 0, 2}}));
    EXPECT_EQ(FRequests[1].Use, TCadHostInputRequest::TUse::Corner);
    // The blank at the end of the prompt is kept.
    EXPECT_EQ(FRequests[1].Prompt, QStringLiteral("Drugi "));
    EXPECT_EQ(FRequests[1].Taken, (std::vector<std::array<double, 3>>{{4, 5, 0}}));

    // The IntelliCAD products with point objects give them back.
    MakeHost(cadIcad);
    FHost->SetPointObjects(true);
    FHost->QueueInputs({TInput::Click(1, 2, 3), TInput::Click(4, 5, 6)});
    const QVariant point = OleCall(FUtility, QStringLiteral("GetPoint"));
    EXPECT_TRUE(VarIsOleObject(point));
    ExpectXyz(point, 1, 2, 3);
    // The base may be a point object as well as an array of numbers.
    const QVariant base = OleCall(OleGet(FApplication, QStringLiteral("Library")), QStringLiteral("CreatePoint"), {1, 2, 3});
    ExpectXyz(OleCall(FUtility, QStringLiteral("GetCorner"), {base, QString()}), 4, 5, 6);
}

TEST_F(CadHostAcadInputTest, UtilityInputRaisesForAResetAnEscapeOrTypedWords)
{
    struct Case {
        const char *Name;
        // Without a value nothing is queued, and the call meets an empty queue with no source set.
        // It raises the same error as a cancel.
        std::optional<TInput> Input;
        QString Error;
    };
    const Case cases[] = {
        {"reset", TInput::ResetInput(), QStringLiteral("User cancelled")},
        {"escape", TInput::EscapeInput(), QStringLiteral("User cancelled")},
        {"no one answers", std::nullopt, QStringLiteral("User cancelled")},
        {"typed", TInput::Typed(QStringLiteral("_LINE")), QStringLiteral("Input is a keyword")},
    };
    // The first two arguments of GetEntity are places for the results and go in empty; the prompt
    // is the third.
    const std::pair<QString, QVariantList> calls[] = {
        {QStringLiteral("GetPoint"), {}},
        {QStringLiteral("GetCorner"), {QVariantList{1.0, 1.0, 0.0}, QStringLiteral("Drugi")}},
        {QStringLiteral("GetEntity"), {QVariant(), QVariant(), QStringLiteral("Wskaż")}},
    };
    for (const auto &[member, args] : calls)
        for (const Case &c : cases) {
            SCOPED_TRACE(member.toStdString() + ": " + c.Name);
            MakeHost();
            if (c.Input)
                FHost->QueueInput(*c.Input);
            // A copy, since the call writes its results into the list and the table's own
            // arguments are const and used again for the next case.
            QVariantList callArgs = args;
            try {
                OleCallOut(FUtility, member, callArgs);
                // Reached when the call returns without raising, which would otherwise pass
                // unnoticed.
                ADD_FAILURE() << "no error";
            } catch (const EOleError &e) {
                EXPECT_TRUE(e.Message().contains(c.Error)) << e.Message().toStdString();
            }
            // A failed call leaves exactly one line in the trace, beginning with the member's name
            // and ending in "!failed".
            const QRegularExpression failed(QStringLiteral("^Utility\\.") + member + QStringLiteral("\\(.* !failed$"));
            EXPECT_EQ(FHost->Trace().filter(failed).size(), 1);
        }
}

TEST_F(CadHostAcadInputTest, UtilityGetEntityWritesTheEntityAndThePoint)
{
    struct Case {
        const char *Name;
        int Platform;
        bool PassPointObject;
        TInput Input;
        QString Handle; // empty: raises
    };
    const Case cases[] = {
        {"a text", cadAcad, false, TInput::Click(20, 30, 0, QStringLiteral("1e")), QStringLiteral("1E")},
        {"a block reference's entity", cadAcad, false, Component(101, 99, QStringLiteral("20"), 0), QStringLiteral("20")},
        {"point object passed on 21", cadIcad, true, TInput::Click(20, 30, 0, QStringLiteral("1E")), QStringLiteral("1E")},
        {"nothing under the click", cadAcad, false, TInput::Click(500, 500), QString()},
        {"a handle the drawing lacks", cadAcad, false, TInput::Click(1, 1, 0, QStringLiteral("FFF")), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        MakeHost(c.Platform);
        FHost->QueueInput(c.Input);
        // Stays null unless the case passes a point object, which must then hold the click's point
        // after the call.
        QVariant pointIn;
        if (c.PassPointObject)
            pointIn = OleCall(OleGet(FApplication, QStringLiteral("Library")), QStringLiteral("CreatePoint"), {0, 0, 0});
        QVariantList args{QVariant(), pointIn, QStringLiteral("Wskaż obiekt")};
        if (c.Handle.isEmpty()) {
            EXPECT_THROW(OleCallOut(FUtility, QStringLiteral("GetEntity"), args), EOleError);
            continue;
        }
        OleCallOut(FUtility, QStringLiteral("GetEntity"), args);
        ASSERT_EQ(args.size(), 3);
        ASSERT_TRUE(VarIsOleObject(args[0]));
        EXPECT_EQ(OleGet(args[0], QStringLiteral("Handle")).toString(), c.Handle);
        // The point comes back in the form it went in: an object for an object, an array for an
        // empty variant.
        EXPECT_EQ(VarIsOleObject(args[1]), c.PassPointObject);
        ExpectXyz(args[1], c.Input.X, c.Input.Y, c.Input.Z);
    }
}

// ---------------------------------------------------------------------------------------------
// The view

struct TExpectedView {
    double X, Y, Height;
};

// Compares centre and height; the width follows from the height and the window's shape.
void ExpectView(const TDocumentCadHost &aHost, const TExpectedView &aView)
{
    EXPECT_NEAR(aHost.View().CentreX, aView.X, 1e-9);
    EXPECT_NEAR(aHost.View().CentreY, aView.Y, 1e-9);
    EXPECT_NEAR(aHost.View().Height, aView.Height, 1e-9);
}

TEST_F(CadHostAcadInputTest, AutomationZoomsMoveTheView)
{
    MakeHost();
    TCadHostView window = FHost->View();
    // A window twice as wide as it is high, so a view of height 25 is 50 wide. The widths and the
    // ZoomWindow results below rest on this ratio.
    window.ScreenWidth = 2000;
    window.ScreenHeight = 1000;
    FHost->TakeWindowView(window);
    int changes = 0;
    FHost->SetOnViewChanged([&changes] { ++changes; });

    OleCall(FApplication, QStringLiteral("ZoomCenter"), {Point(12.5, -3.25), 25.0});
    ExpectView(*FHost, {12.5, -3.25, 25});
    EXPECT_EQ(changes, 1);
    EXPECT_DOUBLE_EQ(OleCall(FDocument, QStringLiteral("GetVariable"), {QStringLiteral("VIEWSIZE")}).toDouble(), 25);
    // A height of zero raises an error, and the view must stay as it was.
    EXPECT_THROW(OleCall(FApplication, QStringLiteral("ZoomCenter"), {Point(0, 0), 0.0}), EOleError);
    ExpectView(*FHost, {12.5, -3.25, 25});

    const QVariant viewport = OleGet(FDocument, QStringLiteral("ActiveViewport"));
    ExpectXyz(OleGet(viewport, QStringLiteral("Center")), 12.5, -3.25, 0);
    EXPECT_DOUBLE_EQ(OleGet(viewport, QStringLiteral("Height")).toDouble(), 25);
    EXPECT_DOUBLE_EQ(OleGet(viewport, QStringLiteral("Width")).toDouble(), 50);
    // The link's centring: the centre written back keeps the height, then a regeneration.
    SetOleProperty(viewport, QStringLiteral("Center"), Point(1, 2, 7));
    OleCall(FDocument, QStringLiteral("Regen"), {0});
    ExpectView(*FHost, {1, 2, 25});
    EXPECT_EQ(FHost->Trace().last(), QStringLiteral("Document.Regen(0)"));
    // The viewport set back as the active one; nothing else is a viewport.
    SetOleProperty(FDocument, QStringLiteral("ActiveViewport"), viewport);
    EXPECT_THROW(SetOleProperty(FDocument, QStringLiteral("ActiveViewport"), FUtility), EOleError);
    ExpectView(*FHost, {1, 2, 25});

    // The smallest view of the window's shape that shows the rectangle.
    OleCall(FApplication, QStringLiteral("ZoomWindow"), {Point(0, 0), Point(40, 10)});
    ExpectView(*FHost, {20, 5, 20});
    // Here 4 by 10 needs a height of 10, which is 20 wide and ample for 4, so the height decides.
    OleCall(FApplication, QStringLiteral("ZoomWindow"), {Point(0, 0), Point(4, 10)});
    ExpectView(*FHost, {2, 5, 10});

    // Point objects on the IntelliCAD products that have them, read and written.
    MakeHost(cadIcad);
    FHost->SetPointObjects(true);
    FHost->SetView(3, 4, 12);
    const QVariant icadViewport = OleGet(FDocument, QStringLiteral("ActiveViewport"));
    const QVariant centre = OleGet(icadViewport, QStringLiteral("Center"));
    ASSERT_TRUE(VarIsOleObject(centre));
    ExpectXyz(centre, 3, 4, 0);
    SetOleProperty(centre, QStringLiteral("x"), 30.0);
    ExpectView(*FHost, {3, 4, 12}); // a copy: the view moves when it is written back
    SetOleProperty(icadViewport, QStringLiteral("Center"), centre);
    ExpectView(*FHost, {30, 4, 12});
}

TEST_F(CadHostAcadInputTest, TypedZoomsMoveTheView)
{
    struct Case {
        const char *Name;
        QString Typed;
        TExpectedView View;
        QString Event;
    };
    // The view starts at (0, 0) with height 40, so "2x" gives 40 / 2 = 20. The expected windows
    // are as high as their longer side: from -12.34 to 20 is 32.34, with its centre at 3.83. A
    // window of one point has no size and moves the centre alone. A word that is no point, or a
    // negative height, leaves the view where it was.
    const Case cases[] = {
        {"centre, Enter keeps the height",
         QStringLiteral("(command)\r(command \"'_Zoom\" \"_c\" \"12.500000,-3.250000,0.000000\" \"\")\r"),
         {12.5, -3.25, 40},
         QStringLiteral("zoom centre 12.5,-3.25,0 height 40")},
        {"centre typed with a height", QStringLiteral("'_Zoom _c 1,2,0 25\r"), {1, 2, 25},
         QStringLiteral("zoom centre 1,2,0 height 25")},
        {"centre with a magnification", QStringLiteral("(command \"_.zoom\" \"_center\" \"1,2\" \"2x\")\r"), {1, 2, 20},
         QStringLiteral("zoom centre 1,2,0 height 20")},
        {"nanoCAD's centring: a window of one point",
         QStringLiteral("^C^C_Zoom _w 5.000000,6.000000,0.000000\r5.000000,6.000000,0.000000\r\r^C^C"),
         {5, 6, 40},
         QStringLiteral("zoom window 5,6,0 5,6,0")},
        {"window", QStringLiteral("(command)\r_Zoom _w -12.3400,0.0000,0 20.0000,10.0000,0 \r\r"), {3.83, 5, 32.34},
         QStringLiteral("zoom window -12.34,0,0 20,10,0")},
        {"window, GStarCAD's form",
         QStringLiteral("^C^C(command \"_Zoom\" \"_w\" \"0.0000,0.0000,0\" \"4.0000,2.0000,0\")\r"),
         {2, 1, 4},
         QStringLiteral("zoom window 0,0,0 4,2,0")},
        {"window, transparent", QStringLiteral("'_Zoom _w 0,0 4,2\r"), {2, 1, 4}, QStringLiteral("zoom window 0,0,0 4,2,0")},
        {"centre without a point", QStringLiteral("_Zoom _c here\r"), {0, 0, 40},
         QStringLiteral("zoom centre: no point in \"here\"")},
        {"centre with no height", QStringLiteral("_Zoom _c 1,2 -5\r"), {0, 0, 40},
         QStringLiteral("zoom centre: no height in \"-5\"")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        MakeHost();
        FHost->SetView(0, 0, 40);
        // SetView and the opening of the drawing come before this, so the event looked for below
        // can come from the typed text alone.
        FHost->ClearTrace();
        FHost->TypeInput(c.Typed);
        ExpectView(*FHost, c.View);
        EXPECT_TRUE(Events().contains(QStringLiteral("Host: ") + c.Event)) << Events().join(QLatin1Char('\n')).toStdString();
    }
}

} // namespace cadhostacadinputtest
