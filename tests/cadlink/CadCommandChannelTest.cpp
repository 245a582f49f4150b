// The command channel against a small recording CAD program, for what the CAD host does not
// play: MicroStation V7 over automation, TurboCAD, and an AutoCAD that does not keep a
// TRUSTEDPATHS value it was given (every other case runs against the host, in
// tests/cadhost/CadCommandChannelHostTest.cpp). Every automation call becomes one trace line
// ("Object.Member(args)"), the clock's sleeps "Sleep(ms)" lines; the golden traces are written
// by hand from what each platform expects to receive.
#include "CadCommandChannel.h"
#include "AnsiCodePage.h"
#include "CadLinkSettings.h"
#include "CadLinkTestSupport.h"
#include "RecordedCalls.h"
#include "Corvane.h"
#include "FakeWaitClock.h"
#include "UserTempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <map>
#include <set>

using namespace cadlinktest;

namespace {

// A trace argument: strings in double quotes with C-like escapes, integers as digits, booleans
// as True/False.
QString ChannelTraceArgument(const QVariant &aValue)
{
    return TracedValue(aValue, [](const QVariant &) { return QStringLiteral("<object>"); });
}

// The recording CAD program: objects of an AutoCAD-like or MicroStation face, and DDE servers.
// Commands it receives are "run" as far as the channel's tests need: a LISP load, a BASIC macro
// and a ";@" continuation file are read (Received), and a macro's completion marker is written.
class TChannelRecordingCad
{
public:
    QStringList &Trace;                ///< shared with the clock's sleeps
    QStringList Received;              ///< texts of the files the program was made to read
    TFailingCalls Fails; ///< the calls that fail
    QList<QVariant> CommandActive{0};  ///< successive CMDACTIVE reads (the last repeats); invalid: the read fails
    QHash<QString, QVariant> Variables;
    bool RunsMacros = true;
    bool IgnoresTrustedPaths = false;
    bool Vanished = false;             ///< every call raises, as with a program that ended
    bool BreakMarkerSeen = false;      ///< "rvxustnc.bab" existed when a macro ran
    QString TempFolder;

    std::shared_ptr<TScriptedCad> Scripted;
    std::shared_ptr<TAutomationObject> Utility = std::make_shared<TAutomationObject>();
    std::shared_ptr<TAutomationObject> InputQueue = std::make_shared<TAutomationObject>();

    TChannelRecordingCad(const QString &aDocumentProperty, QStringList &aTrace) : Trace(aTrace)
    {
        Scripted = MakeScriptedCad(aDocumentProperty, {QStringLiteral("ModelSpace")});
        Scripted->Document->Value(QStringLiteral("Utility"), OleVariant(Utility));
        Scripted->App->Getter(QStringLiteral("ActiveDocument"), [this] {
            if (Vanished)
                throw EOleError(QStringLiteral("The RPC server is unavailable"));
            return OleVariant(Scripted->Document);
        });
        Scripted->App->Value(QStringLiteral("CadInputQueue"), OleVariant(InputQueue));
        Scripted->App->Value(QStringLiteral("HasActiveDesignFile"), true);
        auto info = std::make_shared<TAutomationObject>();
        info->Value(QStringLiteral("dgnFileName"), QStringLiteral("C:/Projekty/mapa.dgn"));
        Scripted->App->Value(QStringLiteral("MbeDgnInfo"), OleVariant(info));

        for (const char *name : {"LoadDVB", "RunMacro", "UnloadDVB", "LoadZvb", "UnloadZvb", "LoadVBI",
                                 "UnloadVBI", "ShowCommand", "ShowPrompt"})
            Member(Scripted->App, "Application", name);
        Member(Scripted->App, "Application", "MbeSendCommand", true);
        Member(Scripted->App, "Application", "RunCommand", true);
        Member(Scripted->Document, "Document", "SendCommand", true);
        Member(Scripted->Document, "Document", "EvaluateLispExpression");
        Member(InputQueue, "InputQueue", "SendKeyin", true);
        Member(InputQueue, "InputQueue", "SendCommand", true);
        Member(Utility, "Utility", "Prompt");
        Scripted->Document->Method(QStringLiteral("GetVariable"), [this](QVariantList &aArgs) {
            const QString name = aArgs.value(0).toString();
            QVariant value;
            if (name == QLatin1String("CMDACTIVE")) {
                value = CommandActive.size() > 1 ? CommandActive.takeFirst() : CommandActive.value(0);
            } else {
                value = Variables.value(name);
            }
            Call("Document", "GetVariable", aArgs, !value.isValid());
            return value;
        });
        Scripted->Document->Method(QStringLiteral("SetVariable"), [this](QVariantList &aArgs) {
            Call("Document", "SetVariable", aArgs);
            if (!(IgnoresTrustedPaths && aArgs.value(0).toString() == QLatin1String("TRUSTEDPATHS")))
                Variables.insert(aArgs.value(0).toString(), aArgs.value(1));
            return QVariant();
        });
    }

    // A DDE service of this program under the name and topic.
    void RegisterDde(const QString &aService, const QString &aTopic)
    {
        const QString object = QStringLiteral("Dde[%1|%2]").arg(aService, aTopic);
        TDdeServer server;
        server.Execute = [this, object](const QString &aCommand) {
            QVariantList args{aCommand};
            try {
                Call(object, "Execute", args);
            } catch (const EOleError &) {
                return false;
            }
            Run(aCommand);
            return true;
        };
        RegisterDdeServer(aService, aTopic, server);
    }

    // One traced call; raises when the test made it fail.
    void Call(const QString &aObject, const char *aMember, const QVariantList &aArgs, bool aFails = false)
    {
        FCalls.Call(Trace, Fails, aObject, aMember, aArgs, aFails || Vanished);
    }

private:
    TRecordedCalls FCalls{[](const QVariant &aArg) { return ChannelTraceArgument(aArg); }};

    void Member(const std::shared_ptr<TAutomationObject> &aObject, const char *aObjectName, const char *aName,
                bool aRuns = false)
    {
        aObject->Method(QLatin1String(aName), [this, aObjectName, aName, aRuns](QVariantList &aArgs) {
            Call(QLatin1String(aObjectName), aName, aArgs);
            if (aRuns)
                Run(aArgs.value(0).toString());
            return QVariant();
        });
    }

    // What a CAD program does with the command as far as files go.
    void Run(const QString &aCommand)
    {
        static const QRegularExpression load(QStringLiteral("\\(load \"([^\"]*)\"\\)"));
        if (const auto match = load.match(aCommand); match.hasMatch())
            Received << ReadCadFileText(match.captured(1) + QStringLiteral(".lsp"));
        if (const qsizetype at = aCommand.indexOf(QStringLiteral(";@")); at >= 0)
            Received << ReadCadFileText(aCommand.mid(at + 2));
        if (!aCommand.startsWith(QLatin1String("MACRO ")))
            return;
        const QString macro = ReadCadFileText(aCommand.mid(6));
        Received << macro;
        BreakMarkerSeen = QFileInfo::exists(TempFolder + QStringLiteral("rvxustnc.bab"));
        static const QRegularExpression marker(QStringLiteral("Open \"([^\"]*)\" For Output As #(\\d)"));
        const auto match = marker.match(macro);
        if (RunsMacros && match.hasMatch()) {
            QFile file(match.captured(1));
            if (file.open(QIODevice::WriteOnly))
                file.write("123\r\n");
        }
    }
};

// The fake clock whose sleeps go into the trace; a run of equal sleeps with nothing between them
// is one line "Sleep(ms)*count".
class TChannelTracingClock : public TFakeWaitClock
{
public:
    explicit TChannelTracingClock(QStringList &aTrace) : FTrace(aTrace) {}
    void Sleep(int aMs) override
    {
        const QString line = QStringLiteral("Sleep(%1)").arg(aMs);
        if (!FTrace.isEmpty() && (FTrace.last() == line || FTrace.last().startsWith(line + QLatin1Char('*')))) {
            const qsizetype star = FTrace.last().indexOf(QLatin1Char('*'));
            const int count = star < 0 ? 1 : FTrace.last().mid(star + 1).toInt();
            FTrace.last() = line + QLatin1Char('*') + QString::number(count + 1);
        } else {
            FTrace << line;
        }
        TFakeWaitClock::Sleep(aMs);
    }

private:
    QStringList &FTrace;
};

// The platforms the tables have as columns.
enum class TChannelColumn { Acad, Ustn7, TurboCad };

class CadCommandChannelTest : public CadLinkTempTest
{
protected:
    void SetUp() override
    {
        CadLinkTempTest::SetUp();
        SetWaitClock(Clock);
        // The waiting window: the user aborts.
        SetWaitWindowHook([](const TWaitWindowRequest &) { return 0; });
    }
    void TearDown() override
    {
        SetWaitWindowHook({});
        Cad.reset();
        CadLinkTempTest::TearDown();
    }

    // A fresh link on the column's platform with the recording program running.
    void UseColumn(TChannelColumn aColumn)
    {
        InitCorvaneUnit();
        ClearAutomationRegistrations();
        ClearDdeServers();
        Trace.clear();
        CadInteractive = false;
        Cad = std::make_unique<TChannelRecordingCad>(QStringLiteral("ActiveDocument"), Trace);
        Cad->TempFolder = TempFolder;
        switch (aColumn) {
        case TChannelColumn::Acad:
            CadPlatform = cadAcad;
            CadProgramName = QStringLiteral("AutoCAD");
            CadCommandPrefix = QStringLiteral("(command)\r");
            RegisterActiveObject(QStringLiteral("AutoCad.Application"), Cad->Scripted->App);
            break;
        case TChannelColumn::Ustn7:
            CadPlatform = cadUstn7;
            CadProgramName = QStringLiteral("MicroStation");
            CadProductVersion = 8.11f;
            CadCommandPrefix.clear();
            RegisterActiveObject(QStringLiteral("MicroStation.Application"), Cad->Scripted->App);
            break;
        case TChannelColumn::TurboCad:
            CadPlatform = cadTurboCad;
            break;
        }
        Clock->Now = 1000000;
        FStart = Clock->Now;
    }

    qint64 Elapsed() const { return Clock->Now - FStart; }

    QStringList NormalisedTrace() { return Normalised(Trace); }

    // Everything the channel left in the temporary folder (and its LISP folder).
    QStringList LeftFiles() const
    {
        QStringList files = QDir(TempFolder).entryList(QDir::Files | QDir::System | QDir::Hidden);
        for (const QString &file : QDir(TempFolder + QStringLiteral("lisp")).entryList(QDir::Files))
            files << QStringLiteral("lisp/") + file;
        return files;
    }

    QStringList Trace;
    std::shared_ptr<TChannelTracingClock> Clock = std::make_shared<TChannelTracingClock>(Trace);
    std::unique_ptr<TChannelRecordingCad> Cad;

private:
    qint64 FStart = 0;
};

} // namespace

// ---------------------------------------------------------------------------------------------

TEST_F(CadCommandChannelTest, SendCadCommandExOnMicroStationV7AndTurboCad)
{
    UseColumn(TChannelColumn::Ustn7);
    EXPECT_EQ(SendCadCommandEx(QStringLiteral("FIT VIEW 1"), true), 1);
    EXPECT_EQ(Trace, QStringList{QStringLiteral("Application.MbeSendCommand(\"FIT VIEW 1\")")});
    UseColumn(TChannelColumn::Ustn7);
    Cad->Fails = {{QStringLiteral("Application.MbeSendCommand"), {0}}};
    EXPECT_EQ(SendCadCommandEx(QStringLiteral("FIT VIEW 1"), false), 0);
    EXPECT_EQ(Trace, QStringList{QStringLiteral("Application.MbeSendCommand(\"FIT VIEW 1\") !failed")});

    // A platform without a command line.
    UseColumn(TChannelColumn::TurboCad);
    EXPECT_EQ(SendCadCommand(QStringLiteral("_REGEN\r")), -100);
    EXPECT_TRUE(Trace.isEmpty()) << Trace.join(QLatin1Char('\n')).toStdString();

    // 300 characters with ";" at positions 50, 120 and 280: cut at 120, the rest from a file that
    // stays for MicroStation after an unwaited key-in.
    QString keyin;
    for (int position = 1; position <= 300; ++position)
        keyin += position == 50 || position == 120 || position == 280 ? QLatin1Char(';')
                                                                        : QLatin1Char(char('A' + position % 26));
    ASSERT_GE(254 - (TempFolder.size() + 18), 120) << "the test's temporary folder leaves room for the cut";
    ASSERT_LT(254 - (TempFolder.size() + 15), 280);
    UseColumn(TChannelColumn::Ustn7);
    EXPECT_EQ(SendCadCommandEx(keyin, false), 1);
    EXPECT_EQ(NormalisedTrace(),
              QStringList{QStringLiteral("Application.MbeSendCommand(\"%1;@$TMP/$U1\")").arg(keyin.left(119))});
    EXPECT_EQ(Cad->Received, QStringList{keyin.mid(120)}) << "the file holds what follows the \";\" at 120";
    EXPECT_EQ(Normalised(LeftFiles()), QStringList{QStringLiteral("$U1")});
}

TEST_F(CadCommandChannelTest, ProgramThatDoesNotKeepTrustedPathsGetsTheHintOnce)
{
    // The program takes the new TRUSTEDPATHS without keeping it: the link cannot rely on it.
    const QString oldPaths = QStringLiteral("C:/Zaufane");
    UseColumn(TChannelColumn::Acad);
    CadLispTrustedPathsMode = 0;
    Cad->Variables.insert(QStringLiteral("SECURELOAD"), 1);
    Cad->Variables.insert(QStringLiteral("TRUSTEDPATHS"), oldPaths);
    Cad->IgnoresTrustedPaths = true;
    EXPECT_EQ(RunLispProgram(QStringLiteral("(princ)")), 1);
    EXPECT_EQ(NormalisedTrace(),
              (QStringList{QStringLiteral("Document.GetVariable(\"SECURELOAD\")"),
                           QStringLiteral("Document.GetVariable(\"TRUSTEDPATHS\")"),
                           QStringLiteral("Document.SetVariable(\"TRUSTEDPATHS\", \"C:/Zaufane;$TMP/lisp/;\")"),
                           QStringLiteral("Document.GetVariable(\"TRUSTEDPATHS\")"),
                           QStringLiteral("Document.GetVariable(\"CMDACTIVE\")"),
                           QStringLiteral("Document.SendCommand(\"(command)\\r(load \\\"$TMP/lisp/$U1\\\")\\r\")"),
                           QStringLiteral("Document.GetVariable(\"CMDACTIVE\")"),
                           QStringLiteral("Document.SetVariable(\"TRUSTEDPATHS\", \"C:/Zaufane\")")}));
    EXPECT_EQ(CadLispTrustedPathsMode, -1);
    ASSERT_EQ(Client->Messages.size(), 1u);
    EXPECT_TRUE(Client->Messages.front().Msg.contains(TempFolder + QStringLiteral("lisp/")));
    Trace.clear();
    EXPECT_EQ(RunLispProgram(QStringLiteral("(princ)")), 1);
    EXPECT_EQ(Client->Messages.size(), 1u);
    EXPECT_EQ(Trace.filter(QStringLiteral("TRUSTEDPATHS")), QStringList{});
}

TEST_F(CadCommandChannelTest, MicroStationV7MacrosAndPrompts)
{
    // A waited BASIC macro writes its marker; MbeSendCommand takes it.
    UseColumn(TChannelColumn::Ustn7);
    const QStringList lines{QStringLiteral("Sub main"), QStringLiteral("    MbeSendCommand \"FIT VIEW 1\""),
                            QStringLiteral("  end sub  ")};
    EXPECT_EQ(RunUstnBasicMacro(lines, true, QStringLiteral("Komunikacja"), wfoPollThenWindow, 12, QString()), 1);
    EXPECT_EQ(NormalisedTrace(), QStringList{QStringLiteral("Application.MbeSendCommand(\"MACRO $TMP/rvxustnc.bas\")")});
    EXPECT_EQ(Normalised(Cad->Received),
              QStringList{QStringLiteral("Sub main\r\n    MbeSendCommand \"FIT VIEW 1\"\r\n\r\nOpen \"$TMP/$U1\" For Output "
                                         "As #9\r\nPrint #9,123\r\nClose #9\r\nEnd Sub\r\n")});
    EXPECT_TRUE(LeftFiles().isEmpty()) << LeftFiles().join(QLatin1Char(' ')).toStdString();

    // The idle macro is fresh each time.
    UseColumn(TChannelColumn::Ustn7);
    EXPECT_EQ(WaitForUstnIdle(), 1);
    EXPECT_EQ(NormalisedTrace(), QStringList{QStringLiteral("Application.MbeSendCommand(\"MACRO $TMP/$U2.bas\")")});
    EXPECT_TRUE(LeftFiles().isEmpty()) << LeftFiles().join(QLatin1Char(' ')).toStdString();

    // VBA: three key-ins, the project path as it is.
    const QString mvba = QStringLiteral("/opt/corvane/Corvane_1_2.mvba");
    UseColumn(TChannelColumn::Ustn7);
    CadVbaProjectFile = mvba;
    EXPECT_EQ(RunCadVbaMacro(QStringLiteral("modRvx.Run")), 1);
    EXPECT_EQ(Trace, (QStringList{QStringLiteral("Application.MbeSendCommand(\"VBA LOAD %1\")").arg(mvba),
                                  QStringLiteral("Application.MbeSendCommand(\"VBA RUN modRvx.Run\")"),
                                  QStringLiteral("Application.MbeSendCommand(\"VBA UNLOAD %1\")").arg(mvba)}));

    // No prompt fields on MicroStation V7 nor on TurboCAD.
    UseColumn(TChannelColumn::Ustn7);
    EXPECT_EQ(ShowCadPrompt(QStringLiteral("Import GML"), QStringLiteral("zapis")), 0);
    EXPECT_TRUE(Trace.isEmpty());
    UseColumn(TChannelColumn::TurboCad);
    EXPECT_EQ(ShowCadPrompt(QStringLiteral("Import GML"), QStringLiteral("zapis")), -100);
    EXPECT_TRUE(Trace.isEmpty());
}

// An answer file's lines break at CR LF, a lone CR or a lone LF, as the general split at those
// breaks gives them: empty lines kept, the part after a final break too.
TEST(CadAnswerLines, SplitAtEveryKindOfBreak)
{
    static const QRegularExpression lineBreaks(QStringLiteral("\r\n|\r|\n"));
    const QString cases[] = {
        QString(),
        QStringLiteral("_"),
        QStringLiteral("_\r\n"),
        QStringLiteral("1A\r\n1B\r\n"),
        QStringLiteral("a\n\rb"),
        QStringLiteral("a\r\r\nb\n\n"),
        QStringLiteral("\r\n\r\n"),
        QStringLiteral("\r"),
        QStringLiteral("Łąka\rżółw\r\nEND"),
    };
    for (const QString &text : cases)
        EXPECT_EQ(SplitCadAnswerLines(text), text.split(lineBreaks)) << text.toStdString();
    EXPECT_EQ(SplitCadAnswerLines(QStringLiteral("a\r\nb\rc\nd")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}));
}

// An answer file reads as the link's code page gives it, whether its bytes are ASCII alone (the
// handle lists of a transfer) or not: control bytes, a NUL, letters beyond ASCII, in one-byte,
// multi-byte and UTF-8 code pages.
TEST(CadAnswerLines, ReadAsTheCodePageDecodesThem)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("answer.tmp"));
    const int saved = CadLinkCodePage;
    const QByteArray cases[] = {
        QByteArray(),
        QByteArray("_\r\n"),
        QByteArray("123\r\n45\r\n\r\n"),
        QByteArray("a\x1a" "b\x7f\tc~\\d\r\n"),
        QByteArray("a\0b\r\n", 5),
        QByteArray("\xa3\xb9ka\r\n1\r\n"),
    };
    for (const int codePage : {1250, 1251, 1252, 932, 65001}) {
        CadLinkCodePage = codePage;
        const QString name = AnsiCodePageName(codePage);
        ASSERT_TRUE(QStringDecoder(name.toLatin1().constData()).isValid()) << codePage;
        for (const QByteArray &bytes : cases) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(bytes);
            file.close();
            QStringDecoder fresh(name.toLatin1().constData());
            EXPECT_EQ(ReadCadAnswerLines(path), SplitCadAnswerLines(fresh.decode(bytes)))
                << codePage << ": " << bytes.toHex().toStdString();
        }
    }
    CadLinkCodePage = saved;
}
