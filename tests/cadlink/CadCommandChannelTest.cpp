// The command channel against a small recording CAD program: every automation call and DDE
// execute becomes one trace line ("Object.Member(args)"), the clock's sleeps "Sleep(ms)" lines.
// The golden traces are written by hand from what each platform expects to receive.
#include "CadCommandChannel.h"
#include "CadLinkServices.h"
#include "CadLinkServicesImpl.h"
#include "CadLinkTestSupport.h"
#include "Corvane.h"
#include "FakeWaitClock.h"
#include "TopLevelWindows.h"
#include "UserTempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QWindow>

#include <map>
#include <set>

using namespace cadlinktest;

namespace {

// A trace argument: strings in double quotes with C-like escapes, integers as digits, booleans
// as True/False.
QString ChannelTraceArgument(const QVariant &aValue)
{
    if (aValue.typeId() == QMetaType::Bool)
        return aValue.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    if (aValue.typeId() == QMetaType::Int || aValue.typeId() == QMetaType::LongLong)
        return QString::number(aValue.toLongLong());
    QString out = QStringLiteral("\"");
    for (const QChar c : aValue.toString()) {
        switch (c.unicode()) {
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '"':
            out += QStringLiteral("\\\"");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        case 0x1B:
            out += QStringLiteral("\\e");
            break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
            else
                out += c;
        }
    }
    return out + QLatin1Char('"');
}

// A file the CAD program reads, in the link's code page (1250).
QString ChannelReadCadFile(const QString &aPath)
{
    QFile file(aPath);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing %1>").arg(aPath);
    QStringDecoder decoder("windows-1250");
    return decoder.decode(file.readAll());
}

// The recording CAD program: objects of an AutoCAD-like or MicroStation face, and DDE servers.
// Commands it receives are "run" as far as the channel's tests need: a LISP load, a BASIC macro
// and a ";@" continuation file are read (Received), and a macro's completion marker is written.
class TChannelRecordingCad
{
public:
    QStringList &Trace;                ///< shared with the clock's sleeps
    QStringList Received;              ///< texts of the files the program was made to read
    std::map<QString, std::set<int>> Fails; ///< "Object.Member" -> failing call numbers (0: every call)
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
        const QString key = aObject + QLatin1Char('.') + QLatin1String(aMember);
        const int number = ++FCalls[key];
        QStringList args;
        for (const QVariant &arg : aArgs)
            args << ChannelTraceArgument(arg);
        const auto fails = Fails.find(key);
        const bool failing = aFails || Vanished ||
                             (fails != Fails.end() && (fails->second.count(0) || fails->second.count(number)));
        Trace << key + QLatin1Char('(') + args.join(QStringLiteral(", ")) + QLatin1Char(')') +
                     (failing ? QStringLiteral(" !failed") : QString());
        if (failing)
            throw EOleError(key + QStringLiteral(" failed"));
    }

private:
    std::map<QString, int> FCalls;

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
            Received << ChannelReadCadFile(match.captured(1) + QStringLiteral(".lsp"));
        if (const qsizetype at = aCommand.indexOf(QStringLiteral(";@")); at >= 0)
            Received << ChannelReadCadFile(aCommand.mid(at + 2));
        if (!aCommand.startsWith(QLatin1String("MACRO ")))
            return;
        const QString macro = ChannelReadCadFile(aCommand.mid(6));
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

// The platforms and products the tables have as columns.
enum class TChannelColumn { Acad, Icad, Nano, AcadDde, Acad11, UstnCom, UstnDde, Ustn7, TurboCad };

const char *ChannelColumnName(TChannelColumn aColumn)
{
    switch (aColumn) {
    case TChannelColumn::Acad:
        return "12";
    case TChannelColumn::Icad:
        return "21";
    case TChannelColumn::Nano:
        return "21 nanoCAD";
    case TChannelColumn::AcadDde:
        return "12 DDE";
    case TChannelColumn::Acad11:
        return "11";
    case TChannelColumn::UstnCom:
        return "2 COM";
    case TChannelColumn::UstnDde:
        return "2 DDE";
    case TChannelColumn::Ustn7:
        return "1";
    case TChannelColumn::TurboCad:
        return "31";
    }
    return "";
}

class CadCommandChannelTest : public CadLinkTest
{
protected:
    void SetUp() override
    {
        CadLinkTest::SetUp();
        ASSERT_TRUE(FTmp.isValid());
        FOldTmpDir = qgetenv("TMPDIR");
        FHadTmpDir = qEnvironmentVariableIsSet("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(FTmp.path()));
        TempFolder = PlatformUserTempFolder();
        ASSERT_TRUE(TempFolder.startsWith(FTmp.path()));
        SetWaitClock(Clock);
        // The waiting window: the user aborts.
        SetWaitWindowHook([this](const TWaitWindowRequest &aRequest) {
            WaitWindows.push_back(aRequest);
            return 0;
        });
    }
    void TearDown() override
    {
        SetWaitWindowHook({});
        Cad.reset();
        FWindow.reset();
        if (FHadTmpDir)
            qputenv("TMPDIR", FOldTmpDir);
        else
            qunsetenv("TMPDIR");
        CadLinkTest::TearDown();
    }

    // A fresh link on the column's platform with the recording program running.
    void UseColumn(TChannelColumn aColumn)
    {
        InitCorvaneUnit();
        ClearAutomationRegistrations();
        ClearDdeServers();
        FWindow.reset();
        Trace.clear();
        CadInteractive = false;
        const bool ustn = aColumn == TChannelColumn::UstnCom || aColumn == TChannelColumn::UstnDde || aColumn == TChannelColumn::Ustn7;
        Cad = std::make_unique<TChannelRecordingCad>(aColumn == TChannelColumn::UstnCom || aColumn == TChannelColumn::UstnDde
                                                  ? QStringLiteral("ActiveDesignFile")
                                                  : QStringLiteral("ActiveDocument"),
                                              Trace);
        Cad->TempFolder = TempFolder;
        switch (aColumn) {
        case TChannelColumn::Acad:
        case TChannelColumn::AcadDde:
        case TChannelColumn::Acad11:
            CadPlatform = aColumn == TChannelColumn::Acad11 ? cadAcadR14 : cadAcad;
            CadProgramName = QStringLiteral("AutoCAD");
            CadCommandPrefix = QStringLiteral("(command)\r");
            RegisterActiveObject(QStringLiteral("AutoCad.Application"), Cad->Scripted->App);
            if (aColumn != TChannelColumn::Acad) {
                CadUseOle = false;
                Cad->RegisterDde(QStringLiteral("AutoCAD.R19.DDE"), QStringLiteral("SYSTEM"));
                // The link looks for AutoCAD's window before it opens a DDE conversation.
                FWindow = std::make_unique<QWindow>();
                FWindow->setTitle(QStringLiteral("AutoCAD 2014 - [plan.dwg]"));
                FWindow->show();
            }
            break;
        case TChannelColumn::Icad:
        case TChannelColumn::Nano:
            CadPlatform = cadIcad;
            CadProgramName = QStringLiteral("IntelliCAD");
            CadCommandPrefix = QStringLiteral("^C^C");
            if (aColumn == TChannelColumn::Nano)
                CadVersion = 250;
            RegisterActiveObject(QStringLiteral("ICAD.Application"), Cad->Scripted->App);
            break;
        case TChannelColumn::UstnCom:
        case TChannelColumn::UstnDde:
            CadPlatform = cadUstn;
            RegisterActiveObject(QStringLiteral("MicroStationDGN.Application"), Cad->Scripted->App);
            break;
        case TChannelColumn::Ustn7:
            CadPlatform = cadUstn7;
            RegisterActiveObject(QStringLiteral("MicroStation.Application"), Cad->Scripted->App);
            break;
        case TChannelColumn::TurboCad:
            CadPlatform = cadTurboCad;
            break;
        }
        if (ustn) {
            CadProgramName = QStringLiteral("MicroStation");
            CadProductVersion = 8.11f;
            CadCommandPrefix.clear();
            if (aColumn == TChannelColumn::UstnDde) {
                CadUseOle = false;
                Cad->RegisterDde(QStringLiteral("Ustn"), QStringLiteral("keyin"));
            }
        }
        Clock->Now = 1000000;
        FStart = Clock->Now;
    }

    qint64 Elapsed() const { return Clock->Now - FStart; }

    // The text with the test's temporary folder as "$TMP/" and the unique names the channel made
    // as $U1, $U2 ... in the order they first appear.
    QString Normalised(const QString &aText)
    {
        QString text = aText;
        text.replace(TempFolder, QStringLiteral("$TMP/"));
        static const QRegularExpression unique(QStringLiteral("\\d{15,}"));
        QString out;
        qsizetype from = 0;
        for (auto it = unique.globalMatch(text); it.hasNext();) {
            const auto match = it.next();
            if (!FUnique.contains(match.captured()))
                FUnique.insert(match.captured(), QStringLiteral("$U%1").arg(FUnique.size() + 1));
            out += text.mid(from, match.capturedStart() - from) + FUnique.value(match.captured());
            from = match.capturedEnd();
        }
        return out + text.mid(from);
    }
    QStringList Normalised(const QStringList &aLines)
    {
        QStringList out;
        for (const QString &line : aLines)
            out << Normalised(line);
        return out;
    }
    QStringList NormalisedTrace() { return Normalised(Trace); }
    void ForgetUniqueNames() { FUnique.clear(); }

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
    QString TempFolder;
    std::vector<TWaitWindowRequest> WaitWindows;

private:
    QTemporaryDir FTmp;
    QByteArray FOldTmpDir;
    bool FHadTmpDir = false;
    std::unique_ptr<QWindow> FWindow;
    qint64 FStart = 0;
    QHash<QString, QString> FUnique;
};

} // namespace

// ---------------------------------------------------------------------------------------------

TEST_F(CadCommandChannelTest, SendCadCommandExPerPlatform)
{
    const QVariant failing; // a CMDACTIVE read that fails
    struct TCase {
        TChannelColumn Column;
        QString Text;
        bool Wait;
        QList<QVariant> CommandActive;
        std::map<QString, std::set<int>> Fails;
        int Result;
        QStringList Trace;
        qint64 Elapsed;
    };
    const TCase cases[] = {
        // A running command (bit 0) seen twice, 500 ms apart, is ended by the prefix first; the
        // wait then sleeps 700 ms a turn until CMDACTIVE is clear.
        {TChannelColumn::Acad, QStringLiteral("_REGEN\r"), true, {1, 1, 1, 0}, {}, 1,
         {QStringLiteral("Document.GetVariable(\"CMDACTIVE\")"), QStringLiteral("Sleep(500)"),
          QStringLiteral("Document.GetVariable(\"CMDACTIVE\")"), QStringLiteral("Document.SendCommand(\"(command)\\r\")"),
          QStringLiteral("Document.SendCommand(\"_REGEN\\r\")"), QStringLiteral("Document.GetVariable(\"CMDACTIVE\")"),
          QStringLiteral("Sleep(700)"), QStringLiteral("Document.GetVariable(\"CMDACTIVE\")")},
         1200},
        // A dialog, then a transparent command: rechecked, but no prefix without bit 0.
        {TChannelColumn::Acad, QStringLiteral("_ZOOM\r_E\r"), true, {8, 2, 0}, {}, 1,
         {QStringLiteral("Document.GetVariable(\"CMDACTIVE\")"), QStringLiteral("Sleep(500)"),
          QStringLiteral("Document.GetVariable(\"CMDACTIVE\")"), QStringLiteral("Document.SendCommand(\"_ZOOM\\r_E\\r\")"),
          QStringLiteral("Document.GetVariable(\"CMDACTIVE\")")},
         500},
        // A command that ended by the recheck is not cancelled.
        {TChannelColumn::Acad, QStringLiteral("_REGEN\r"), true, {1, 0, 0}, {}, 1,
         {QStringLiteral("Document.GetVariable(\"CMDACTIVE\")"), QStringLiteral("Sleep(500)"),
          QStringLiteral("Document.GetVariable(\"CMDACTIVE\")"), QStringLiteral("Document.SendCommand(\"_REGEN\\r\")"),
          QStringLiteral("Document.GetVariable(\"CMDACTIVE\")")},
         500},
        // Without wait CMDACTIVE is not asked and nothing is cancelled.
        {TChannelColumn::Acad, QStringLiteral("_REGEN\r"), false, {1}, {}, 1,
         {QStringLiteral("Document.SendCommand(\"_REGEN\\r\")")}, 0},
        // Reads that fail before any answered count as idle.
        {TChannelColumn::Acad, QStringLiteral("_REGEN\r"), true, {failing}, {}, 1,
         {QStringLiteral("Document.GetVariable(\"CMDACTIVE\") !failed"), QStringLiteral("Document.SendCommand(\"_REGEN\\r\")"),
          QStringLiteral("Document.GetVariable(\"CMDACTIVE\") !failed")},
         0},
        {TChannelColumn::Acad, QStringLiteral("_REGEN\r"), false, {0}, {{QStringLiteral("Document.SendCommand"), {1}}}, 0,
         {QStringLiteral("Document.SendCommand(\"_REGEN\\r\") !failed")}, 0},
        {TChannelColumn::Acad, QString(), true, {1}, {}, 1, {}, 0},
        // IntelliCAD: RunCommand, SendCommand when that fails; 600 ms before the wait.
        {TChannelColumn::Icad, QStringLiteral("_REGEN\r"), true, {1, 1, 1, 0}, {}, 1,
         {QStringLiteral("Document.GetVariable(\"CMDACTIVE\")"), QStringLiteral("Sleep(500)"),
          QStringLiteral("Document.GetVariable(\"CMDACTIVE\")"), QStringLiteral("Application.RunCommand(\"^C^C\")"),
          QStringLiteral("Application.RunCommand(\"_REGEN\\r\")"), QStringLiteral("Sleep(600)"),
          QStringLiteral("Document.GetVariable(\"CMDACTIVE\")"), QStringLiteral("Sleep(700)"),
          QStringLiteral("Document.GetVariable(\"CMDACTIVE\")")},
         1800},
        {TChannelColumn::Icad, QStringLiteral("_REGEN\r"), true, {0}, {}, 1,
         {QStringLiteral("Document.GetVariable(\"CMDACTIVE\")"), QStringLiteral("Application.RunCommand(\"_REGEN\\r\")"),
          QStringLiteral("Sleep(600)"), QStringLiteral("Document.GetVariable(\"CMDACTIVE\")")},
         600},
        {TChannelColumn::Icad, QStringLiteral("_REGEN\r"), false, {0}, {{QStringLiteral("Application.RunCommand"), {0}}}, 1,
         {QStringLiteral("Application.RunCommand(\"_REGEN\\r\") !failed"), QStringLiteral("Document.SendCommand(\"_REGEN\\r\")")},
         0},
        {TChannelColumn::Icad, QStringLiteral("_REGEN\r"), false, {0},
         {{QStringLiteral("Application.RunCommand"), {0}}, {QStringLiteral("Document.SendCommand"), {0}}}, 0,
         {QStringLiteral("Application.RunCommand(\"_REGEN\\r\") !failed"),
          QStringLiteral("Document.SendCommand(\"_REGEN\\r\") !failed")},
         0},
        // nanoCAD takes LISP in its LISP mode, behind the prefix when there is one.
        {TChannelColumn::Nano, QStringLiteral("(setq a 1)"), false, {0}, {}, 1,
         {QStringLiteral("Application.RunCommand(\"LSP\\rE\\r(setq a 1)\")")}, 0},
        {TChannelColumn::Nano, QStringLiteral("^C^C(setq a 1)"), false, {0}, {}, 1,
         {QStringLiteral("Application.RunCommand(\"^C^CLSP\\rE\\r(setq a 1)\")")}, 0},
        {TChannelColumn::Nano, QStringLiteral("_REGEN\r"), false, {0}, {}, 1,
         {QStringLiteral("Application.RunCommand(\"_REGEN\\r\")")}, 0},
        // Over DDE the text goes as it is; the server's acceptance is the result.
        {TChannelColumn::AcadDde, QStringLiteral("_REGEN\r"), true, {1}, {}, 1,
         {QStringLiteral("Dde[AutoCAD.R19.DDE|SYSTEM].Execute(\"_REGEN\\r\")")}, 0},
        {TChannelColumn::Acad11, QStringLiteral("_REGEN\r"), false, {1}, {}, 1,
         {QStringLiteral("Dde[AutoCAD.R19.DDE|SYSTEM].Execute(\"_REGEN\\r\")")}, 0},
        {TChannelColumn::Acad11, QStringLiteral("_REGEN\r"), false, {1},
         {{QStringLiteral("Dde[AutoCAD.R19.DDE|SYSTEM].Execute"), {0}}}, 0,
         {QStringLiteral("Dde[AutoCAD.R19.DDE|SYSTEM].Execute(\"_REGEN\\r\") !failed")}, 0},
        // MicroStation: a waited key-in through the input queue, else queued as a command.
        {TChannelColumn::UstnCom, QStringLiteral("FIT VIEW 1"), true, {0}, {}, 1,
         {QStringLiteral("InputQueue.SendKeyin(\"FIT VIEW 1\")")}, 0},
        {TChannelColumn::UstnCom, QStringLiteral("FIT VIEW 1"), false, {0}, {}, 1,
         {QStringLiteral("InputQueue.SendCommand(\"FIT VIEW 1\", False)")}, 0},
        {TChannelColumn::UstnCom, QStringLiteral("FIT VIEW 1"), true, {0}, {{QStringLiteral("InputQueue.SendKeyin"), {0}}}, 0,
         {QStringLiteral("InputQueue.SendKeyin(\"FIT VIEW 1\") !failed")}, 0},
        {TChannelColumn::UstnDde, QStringLiteral("FIT VIEW 1"), true, {0}, {}, 1,
         {QStringLiteral("Dde[Ustn|keyin].Execute(\"FIT VIEW 1\")")}, 0},
        {TChannelColumn::Ustn7, QStringLiteral("FIT VIEW 1"), true, {0}, {}, 1,
         {QStringLiteral("Application.MbeSendCommand(\"FIT VIEW 1\")")}, 0},
        // A character code page 1250 lacks refuses the whole text.
        {TChannelColumn::Acad, QStringLiteral("_TEXT 0,0 2.5 0 Łąka 東京\r"), false, {0}, {}, 0, {}, 0},
        {TChannelColumn::UstnCom, QStringLiteral("PLACE TEXT 東京"), true, {0}, {}, 0, {}, 0},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1: %2").arg(QLatin1String(ChannelColumnName(c.Column)), c.Text).toStdString());
        UseColumn(c.Column);
        Cad->CommandActive = c.CommandActive;
        Cad->Fails = c.Fails;
        EXPECT_EQ(SendCadCommandEx(c.Text, c.Wait), c.Result);
        EXPECT_EQ(Trace, c.Trace);
        EXPECT_EQ(Elapsed(), c.Elapsed);
    }

    // Platforms without a command line, and AutoCAD R14 over automation.
    UseColumn(TChannelColumn::Acad11);
    CadUseOle = true;
    EXPECT_EQ(SendCadCommandEx(QStringLiteral("_REGEN\r"), true), -100);
    UseColumn(TChannelColumn::TurboCad);
    EXPECT_EQ(SendCadCommand(QStringLiteral("_REGEN\r")), -100);
    EXPECT_TRUE(Trace.isEmpty()) << Trace.join(QLatin1Char('\n')).toStdString();

    // A DDE execute needs the link's conversation: none over automation.
    UseColumn(TChannelColumn::UstnDde);
    EXPECT_EQ(DdeExecuteCadCommand(QStringLiteral("UPDATE ALL"), false), 1);
    EXPECT_EQ(Trace, QStringList{QStringLiteral("Dde[Ustn|keyin].Execute(\"UPDATE ALL\")")});
    UseColumn(TChannelColumn::UstnCom);
    EXPECT_EQ(DdeExecuteCadCommand(QStringLiteral("UPDATE ALL"), false), 0);
    EXPECT_TRUE(Trace.isEmpty());
}

TEST_F(CadCommandChannelTest, WaitedCommandEndsWhenTheProgramStopsAnswering)
{
    const QVariant failing;
    // The program answered once, then every read fails: it is gone after 30 s on the clock.
    UseColumn(TChannelColumn::Acad);
    Cad->CommandActive = {0, failing};
    EXPECT_EQ(SendCadCommandEx(QStringLiteral("_REGEN\r"), true), 0);
    EXPECT_GE(Elapsed(), CadCommandActiveFailLimitMs);
    EXPECT_LT(Elapsed(), CadCommandActiveFailLimitMs + 700);
    EXPECT_EQ(Trace.mid(0, 4), (QStringList{QStringLiteral("Document.GetVariable(\"CMDACTIVE\")"),
                                            QStringLiteral("Document.SendCommand(\"_REGEN\\r\")"),
                                            QStringLiteral("Document.GetVariable(\"CMDACTIVE\") !failed"),
                                            QStringLiteral("Sleep(700)")}));

    // The program vanishes while it runs the command.
    UseColumn(TChannelColumn::Icad);
    Cad->CommandActive = {1, 1};
    Cad->Scripted->App->Method(QStringLiteral("RunCommand"), [this](QVariantList &aArgs) {
        Cad->Call(QStringLiteral("Application"), "RunCommand", aArgs);
        if (aArgs.value(0).toString() == QLatin1String("_PLINE\r"))
            Cad->Vanished = true;
        return QVariant();
    });
    EXPECT_EQ(SendCadCommandEx(QStringLiteral("_PLINE\r"), true), 0);
    EXPECT_GE(Elapsed(), 500 + 600 + CadCommandActiveFailLimitMs);
    EXPECT_LT(Elapsed(), 500 + 600 + CadCommandActiveFailLimitMs + 700);

    // Reads that fail for a while (a busy program) and then answer do not end the wait.
    UseColumn(TChannelColumn::Acad);
    QList<QVariant> busy{0};
    for (int i = 0; i < 30; ++i) // 21 s of failures
        busy << failing;
    busy << 0;
    Cad->CommandActive = busy;
    EXPECT_EQ(SendCadCommandEx(QStringLiteral("_REGEN\r"), true), 1);
    EXPECT_EQ(Elapsed(), 30 * 700);

    // While CMDACTIVE shows a command the user may still be picking points: no limit.
    UseColumn(TChannelColumn::Acad);
    QList<QVariant> picking{0};
    for (int i = 0; i < 1000; ++i) // 700 s
        picking << 1;
    picking << 0;
    Cad->CommandActive = picking;
    EXPECT_EQ(SendCadCommandEx(QStringLiteral("_PLINE\r"), true), 1);
    EXPECT_EQ(Elapsed(), 1000 * 700);
}

TEST_F(CadCommandChannelTest, LongKeyinContinuesFromAFile)
{
    // 300 characters with ";" at positions 50, 120 and 280: the last one that leaves room for
    // ";@" and the file's path is the one at 120.
    QString keyin;
    for (int position = 1; position <= 300; ++position)
        keyin += position == 50 || position == 120 || position == 280 ? QLatin1Char(';')
                                                                        : QLatin1Char(char('A' + position % 26));
    // A unique name is the folder and 15 to 18 digits.
    ASSERT_GE(254 - (TempFolder.size() + 18), 120) << "the test's temporary folder leaves room for the cut";
    ASSERT_LT(254 - (TempFolder.size() + 15), 280);
    const QString head = keyin.left(119) + QStringLiteral(";@$TMP/$U1");
    const QString rest = keyin.mid(120);
    struct TCase {
        TChannelColumn Column;
        bool Wait;
        QString Trace;
    };
    const TCase cases[] = {
        {TChannelColumn::UstnCom, true, QStringLiteral("InputQueue.SendKeyin(\"%1\")").arg(head)},
        {TChannelColumn::UstnCom, false, QStringLiteral("InputQueue.SendCommand(\"%1\", False)").arg(head)},
        {TChannelColumn::UstnDde, true, QStringLiteral("Dde[Ustn|keyin].Execute(\"%1\")").arg(head)},
        {TChannelColumn::Ustn7, false, QStringLiteral("Application.MbeSendCommand(\"%1\")").arg(head)},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(ChannelColumnName(c.Column));
        UseColumn(c.Column);
        ForgetUniqueNames();
        EXPECT_EQ(SendCadCommandEx(keyin, c.Wait), 1);
        EXPECT_EQ(NormalisedTrace(), QStringList{c.Trace});
        EXPECT_EQ(Cad->Received, QStringList{rest}) << "the file holds what follows the \";\" at 120";
        // Waited: the file goes at once; else it stays for MicroStation and is recorded.
        EXPECT_EQ(Normalised(LeftFiles()), c.Wait ? QStringList{} : QStringList{QStringLiteral("$U1")});
        for (const QString &file : LeftFiles())
            QFile::remove(TempFolder + file);
    }

    // No ";" to cut at: not sent at all, and no file left.
    for (const QString &text : {QString(300, QLatin1Char('X')), QString(280, QLatin1Char('X')) + QStringLiteral(";END")}) {
        UseColumn(TChannelColumn::UstnCom);
        EXPECT_EQ(SendCadCommandEx(text, true), 0);
        EXPECT_TRUE(Trace.isEmpty());
        EXPECT_TRUE(LeftFiles().isEmpty()) << LeftFiles().join(QLatin1Char(' ')).toStdString();
    }
    // 255 characters go whole.
    UseColumn(TChannelColumn::UstnCom);
    EXPECT_EQ(SendCadCommandEx(QString(255, QLatin1Char('X')), true), 1);
    EXPECT_EQ(Trace, QStringList{QStringLiteral("InputQueue.SendKeyin(\"%1\")").arg(QString(255, QLatin1Char('X')))});
}

TEST_F(CadCommandChannelTest, RunLispProgramPerPlatform)
{
    const QString shortProgram = QStringLiteral("(setvar \"OSMODE\" 0)(setvar \"CMDECHO\" 0)(princ)"); // 44
    QString longProgram = QStringLiteral("(defun C:RVX_TEST (/ f)");
    while (longProgram.size() < 120)
        longProgram += QStringLiteral(" (princ \"Łąka\")");
    longProgram += QLatin1Char(')');
    const QString load = QStringLiteral("(load \\\"$TMP/lisp/$U1\\\")\\r");
    struct TCase {
        TChannelColumn Column;
        bool OldCommandLine;
        QString Program;
        std::map<QString, std::set<int>> Fails;
        int Result;
        QStringList Trace;
        bool FromFile;
        qint64 Elapsed;
    };
    const TCase cases[] = {
        // No automation: a short program is typed behind the prefix, a long one loaded.
        {TChannelColumn::Acad11, false, shortProgram, {}, 1,
         {QStringLiteral("Dde[AutoCAD.R19.DDE|SYSTEM].Execute(\"(command)\\r%1\")")
              .arg(QString(shortProgram).replace(QLatin1Char('"'), QStringLiteral("\\\"")))},
         false, 0},
        {TChannelColumn::Acad11, false, longProgram, {}, 1,
         {QStringLiteral("Dde[AutoCAD.R19.DDE|SYSTEM].Execute(\"(command)\\r%1\")").arg(load), QStringLiteral("Sleep(500)")},
         true, 500},
        {TChannelColumn::AcadDde, false, longProgram, {}, 1,
         {QStringLiteral("Dde[AutoCAD.R19.DDE|SYSTEM].Execute(\"(command)\\r%1\")").arg(load), QStringLiteral("Sleep(500)")},
         true, 500},
        // AutoCAD over automation always loads from a file, with a waited command.
        {TChannelColumn::Acad, false, shortProgram, {}, 1,
         {QStringLiteral("Document.GetVariable(\"SECURELOAD\")"), QStringLiteral("Document.GetVariable(\"CMDACTIVE\")"),
          QStringLiteral("Document.SendCommand(\"(command)\\r%1\")").arg(load),
          QStringLiteral("Document.GetVariable(\"CMDACTIVE\")")},
         true, 0},
        // IntelliCAD evaluates the program; a file when that fails.
        {TChannelColumn::Icad, false, longProgram, {}, 1,
         {QStringLiteral("Document.EvaluateLispExpression(%1)").arg(ChannelTraceArgument(longProgram))}, false, 0},
        {TChannelColumn::Icad, false, shortProgram, {{QStringLiteral("Document.EvaluateLispExpression"), {0}}}, 1,
         {QStringLiteral("Document.EvaluateLispExpression(%1) !failed").arg(ChannelTraceArgument(shortProgram)),
          QStringLiteral("Document.GetVariable(\"SECURELOAD\")"), QStringLiteral("Document.GetVariable(\"CMDACTIVE\")"),
          QStringLiteral("Application.RunCommand(\"^C^C%1\")").arg(load), QStringLiteral("Sleep(600)"),
          QStringLiteral("Document.GetVariable(\"CMDACTIVE\")")},
         true, 600},
        // The old command line: typed load; nanoCAD in its LISP mode.
        {TChannelColumn::Icad, true, shortProgram, {}, 1,
         {QStringLiteral("Document.GetVariable(\"CMDACTIVE\")"),
          QStringLiteral("Document.SendCommand(\"^C^C%1\")").arg(load), QStringLiteral("Sleep(600)"),
          QStringLiteral("Document.GetVariable(\"CMDACTIVE\")")},
         true, 600},
        {TChannelColumn::Nano, true, longProgram, {}, 1,
         {QStringLiteral("Document.GetVariable(\"CMDACTIVE\")"),
          QStringLiteral("Document.SendCommand(\"^C^CLSP\\rE\\r%1\")").arg(load), QStringLiteral("Sleep(600)"),
          QStringLiteral("Document.GetVariable(\"CMDACTIVE\")")},
         true, 600},
        // A failed load is the result; the file goes all the same.
        {TChannelColumn::Acad, false, shortProgram, {{QStringLiteral("Document.SendCommand"), {0}}}, 0,
         {QStringLiteral("Document.GetVariable(\"SECURELOAD\")"), QStringLiteral("Document.GetVariable(\"CMDACTIVE\")"),
          QStringLiteral("Document.SendCommand(\"(command)\\r%1\") !failed").arg(load)},
         true, 0},
        // A character code page 1250 lacks: nothing written, nothing sent.
        {TChannelColumn::Acad, false, QStringLiteral("(princ \"東京\")"), {}, 0, {}, false, 0},
        {TChannelColumn::Acad11, false, QStringLiteral("(princ \"東京\")"), {}, 0, {}, false, 0},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1: %2").arg(QLatin1String(ChannelColumnName(c.Column)), c.Program.left(20)).toStdString());
        UseColumn(c.Column);
        ForgetUniqueNames();
        CadIcadOldCommandLine = c.OldCommandLine;
        Cad->Fails = c.Fails;
        Cad->Variables.insert(QStringLiteral("SECURELOAD"), 0);
        EXPECT_EQ(RunLispProgram(c.Program), c.Result);
        EXPECT_EQ(NormalisedTrace(), c.Trace);
        EXPECT_EQ(Cad->Received, c.FromFile && c.Result == 1 ? QStringList{c.Program} : QStringList{});
        EXPECT_EQ(Elapsed(), c.Elapsed);
        EXPECT_TRUE(LeftFiles().isEmpty()) << LeftFiles().join(QLatin1Char(' ')).toStdString();
    }

    // Inside the CAD program's process the file stays for it, recorded for a later run.
    UseColumn(TChannelColumn::Acad);
    ForgetUniqueNames();
    CadInHostProcess = true;
    EXPECT_EQ(RunLispProgram(shortProgram), 1);
    EXPECT_EQ(Normalised(LeftFiles()), QStringList{QStringLiteral("lisp/$U1.lsp")});

    // The LISP folder is the user's alone.
    QFile::Permissions permissions = QFileInfo(TempFolder + QStringLiteral("lisp")).permissions();
    EXPECT_EQ(permissions & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                             QFile::WriteOther | QFile::ExeOther),
              QFile::Permissions());

    // No AutoLISP on other platforms.
    UseColumn(TChannelColumn::UstnCom);
    EXPECT_EQ(RunLispProgram(shortProgram), -100);
    EXPECT_TRUE(Trace.isEmpty());
}

TEST_F(CadCommandChannelTest, TrustedPathsHoldTheLispFolderOnlyForTheLoad)
{
    const QString oldPaths = QStringLiteral("C:/Zaufane");
    const QString get = QStringLiteral("Document.GetVariable(\"%1\")");
    const QString setNew = QStringLiteral("Document.SetVariable(\"TRUSTEDPATHS\", \"C:/Zaufane;$TMP/lisp/;\")");
    const QString setOld = QStringLiteral("Document.SetVariable(\"TRUSTEDPATHS\", \"C:/Zaufane\")");
    const QStringList loadLines{get.arg(QStringLiteral("CMDACTIVE")),
                                QStringLiteral("Document.SendCommand(\"(command)\\r(load \\\"$TMP/lisp/$U1\\\")\\r\")"),
                                get.arg(QStringLiteral("CMDACTIVE"))};
    struct TCase {
        const char *Name;
        int Mode;
        int SecureLoad;
        std::map<QString, std::set<int>> Fails;
        bool Ignores; // the program takes the new value without keeping it
        QStringList Before; ///< calls ahead of the load
        QStringList After;  ///< calls after it
        int ModeAfter;
        bool Hint;
    };
    const TCase cases[] = {
        {"first load, the variant way works", 0, 1, {}, false,
         {get.arg(QStringLiteral("SECURELOAD")), get.arg(QStringLiteral("TRUSTEDPATHS")), setNew,
          get.arg(QStringLiteral("TRUSTEDPATHS"))},
         {setOld}, 1, false},
        {"first load, the wide-string way works", 0, 2, {{QStringLiteral("Document.SetVariable"), {1}}}, false,
         {get.arg(QStringLiteral("SECURELOAD")), get.arg(QStringLiteral("TRUSTEDPATHS")), setNew + QStringLiteral(" !failed"),
          setNew, get.arg(QStringLiteral("TRUSTEDPATHS"))},
         {setOld}, 2, false},
        {"the variant way known", 1, 1, {}, false, {get.arg(QStringLiteral("TRUSTEDPATHS")), setNew}, {setOld}, 1, false},
        {"the wide-string way known", 2, 1, {}, false, {get.arg(QStringLiteral("TRUSTEDPATHS")), setNew}, {setOld}, 2,
         false},
        {"no protection", 0, 0, {}, false, {get.arg(QStringLiteral("SECURELOAD"))}, {}, -1, false},
        {"given up", -1, 1, {}, false, {}, {}, -1, false},
        {"neither way works", 0, 1, {{QStringLiteral("Document.SetVariable"), {0}}}, false,
         {get.arg(QStringLiteral("SECURELOAD")), get.arg(QStringLiteral("TRUSTEDPATHS")), setNew + QStringLiteral(" !failed"),
          setNew + QStringLiteral(" !failed")},
         {}, -1, true},
        {"the program does not keep the folder", 0, 1, {}, true,
         {get.arg(QStringLiteral("SECURELOAD")), get.arg(QStringLiteral("TRUSTEDPATHS")), setNew,
          get.arg(QStringLiteral("TRUSTEDPATHS"))},
         {setOld}, -1, true},
        {"TRUSTEDPATHS unreadable", 1, 1, {{QStringLiteral("Document.GetVariable"), {1}}}, false,
         {get.arg(QStringLiteral("TRUSTEDPATHS")) + QStringLiteral(" !failed")}, {}, -1, true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        UseColumn(TChannelColumn::Acad);
        ForgetUniqueNames();
        Client->Messages.clear();
        CadLispTrustedPathsMode = c.Mode;
        Cad->Variables.insert(QStringLiteral("SECURELOAD"), c.SecureLoad);
        Cad->Variables.insert(QStringLiteral("TRUSTEDPATHS"), oldPaths);
        Cad->Fails = c.Fails;
        Cad->IgnoresTrustedPaths = c.Ignores;
        EXPECT_EQ(RunLispProgram(QStringLiteral("(princ)")), 1);
        EXPECT_EQ(NormalisedTrace(), c.Before + loadLines + c.After);
        EXPECT_EQ(CadLispTrustedPathsMode, c.ModeAfter);
        EXPECT_EQ(Cad->Variables.value(QStringLiteral("TRUSTEDPATHS")).toString(), oldPaths) << "the old value is back";
        ASSERT_EQ(Client->Messages.size(), c.Hint ? 1u : 0u);
        if (c.Hint) {
            const QString hint = Client->Messages.front().Msg;
            EXPECT_TRUE(hint.contains(TempFolder + QStringLiteral("lisp/"))) << hint.toStdString();
            EXPECT_TRUE(hint.contains(QLatin1String("TRUSTEDPATHS"))) << hint.toStdString();
            EXPECT_FALSE(hint.contains(QLatin1String("SECURELOAD"))) << hint.toStdString();
            EXPECT_FALSE(hint.contains(QLatin1String("dministrator"))) << hint.toStdString();
            EXPECT_EQ(Client->Messages.front().DlgType, TMsgDlgType::mtWarning);

            // Once: the next load leaves TRUSTEDPATHS and the user alone.
            Trace.clear();
            EXPECT_EQ(RunLispProgram(QStringLiteral("(princ)")), 1);
            EXPECT_EQ(Client->Messages.size(), 1u);
            EXPECT_EQ(Trace.filter(QStringLiteral("TRUSTEDPATHS")), QStringList{});
        }
    }

    // The old value cannot be put back: logged and told on the CAD program's command line.
    UseColumn(TChannelColumn::Acad);
    ForgetUniqueNames();
    CadLispTrustedPathsMode = 1;
    Cad->Variables.insert(QStringLiteral("TRUSTEDPATHS"), oldPaths);
    Cad->Fails = {{QStringLiteral("Document.SetVariable"), {2}}};
    EXPECT_EQ(RunLispProgram(QStringLiteral("(princ)")), 1);
    ASSERT_EQ(Trace.size(), 7);
    EXPECT_EQ(Normalised(Trace.at(5)), setOld + QStringLiteral(" !failed"));
    EXPECT_TRUE(Trace.at(6).startsWith(QLatin1String("Utility.Prompt(\"\\r"))) << Trace.at(6).toStdString();
    EXPECT_TRUE(Trace.at(6).contains(QLatin1String("TRUSTEDPATHS"))) << Trace.at(6).toStdString();
    EXPECT_TRUE(Trace.at(6).contains(oldPaths)) << Trace.at(6).toStdString();

    // No automation: TRUSTEDPATHS is not touched.
    UseColumn(TChannelColumn::AcadDde);
    EXPECT_EQ(RunLispProgram(QString(120, QLatin1Char(' ')) + QStringLiteral("(princ)")), 1);
    EXPECT_EQ(CadLispTrustedPathsMode, 0);
}

TEST_F(CadCommandChannelTest, ShowCadPromptPerPlatform)
{
    struct TCase {
        TChannelColumn Column;
        const char *Program;
        QString Command;
        QString Prompt;
        int Result;
        QStringList Trace;
    };
    const TCase cases[] = {
        {TChannelColumn::Acad, "AutoCAD", QStringLiteral("Import GML"), QStringLiteral("zapis działek"), 1,
         {QStringLiteral("Utility.Prompt(\"\\rImport GML: zapis działek\")")}},
        {TChannelColumn::Acad, "AutoCAD", QString(), QStringLiteral("zapis"), 1, {QStringLiteral("Utility.Prompt(\"\\rzapis\")")}},
        {TChannelColumn::Icad, "IntelliCAD", QStringLiteral("Import GML"), QString(), 1,
         {QStringLiteral("Utility.Prompt(\"\\rImport GML\")")}},
        {TChannelColumn::Acad, "ZwCAD+", QString(), QStringLiteral("zapis"), 1,
         {QStringLiteral("Utility.Prompt(\"\\rzapis%1\\r\")").arg(QString(59, QLatin1Char(' ')))}},
        {TChannelColumn::Acad, "Bricscad", QString(), QString(), 1, {QStringLiteral("Utility.Prompt(\"\\r \")")}},
        {TChannelColumn::Acad, "AutoCAD", QString(), QString(), 1, {QStringLiteral("Utility.Prompt(\"\\r\")")}},
        {TChannelColumn::Acad, "AutoCAD", QString(), QStringLiteral("東京"), 0, {}},
        {TChannelColumn::AcadDde, "AutoCAD", QString(), QStringLiteral("zapis"), 0, {}},
        {TChannelColumn::Acad11, "AutoCAD", QString(), QStringLiteral("zapis"), -100, {}},
        {TChannelColumn::UstnCom, "MicroStation", QStringLiteral("Import GML"), QStringLiteral("zapis"), 1,
         {QStringLiteral("Application.ShowCommand(\"Import GML\")"), QStringLiteral("Application.ShowPrompt(\"zapis\")")}},
        {TChannelColumn::UstnCom, "MicroStation", QStringLiteral("@"), QStringLiteral("zapis"), 1,
         {QStringLiteral("Application.ShowPrompt(\"zapis\")")}},
        {TChannelColumn::UstnCom, "MicroStation", QStringLiteral("Import GML"), QStringLiteral("@"), 1,
         {QStringLiteral("Application.ShowCommand(\"Import GML\")")}},
        {TChannelColumn::UstnDde, "MicroStation", QStringLiteral("Import GML"), QStringLiteral("zapis"), 0, {}},
        {TChannelColumn::Ustn7, "MicroStation", QStringLiteral("Import GML"), QStringLiteral("zapis"), 0, {}},
        {TChannelColumn::TurboCad, "TurboCAD", QStringLiteral("Import GML"), QStringLiteral("zapis"), -100, {}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2: %3").arg(QLatin1String(ChannelColumnName(c.Column)), QLatin1String(c.Program), c.Prompt)
                         .toStdString());
        UseColumn(c.Column);
        CadProgramName = QLatin1String(c.Program);
        EXPECT_EQ(ShowCadPrompt(c.Command, c.Prompt), c.Result);
        EXPECT_EQ(Trace, c.Trace);
    }
    UseColumn(TChannelColumn::Acad);
    Cad->Fails = {{QStringLiteral("Utility.Prompt"), {0}}};
    EXPECT_EQ(ShowCadPrompt(QString(), QStringLiteral("zapis")), 0);
}

TEST_F(CadCommandChannelTest, RunUstnBasicMacroPerPlatform)
{
    const QStringList lines{QStringLiteral("Sub main"), QStringLiteral("    MbeSendCommand \"FIT VIEW 1\""),
                            QStringLiteral("  end sub  ")};
    const QString asGiven = lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    // Waited: the last line emptied and four lines that write the marker.
    const QString withMarker = QStringLiteral("Sub main\r\n    MbeSendCommand \"FIT VIEW 1\"\r\n\r\n"
                                              "Open \"$TMP/$U1\" For Output As #9\r\nPrint #9,123\r\nClose #9\r\nEnd Sub\r\n");
    const QString macro = QStringLiteral("MACRO $TMP/rvxustnc.bas");
    struct TCase {
        TChannelColumn Column;
        bool Wait;
        QStringList Trace;
        QString Macro;
        QStringList Left;
    };
    const TCase cases[] = {
        {TChannelColumn::UstnCom, true, {QStringLiteral("InputQueue.SendKeyin(\"%1\")").arg(macro)}, withMarker, {}},
        {TChannelColumn::UstnCom, false, {QStringLiteral("InputQueue.SendCommand(\"%1\", False)").arg(macro)}, asGiven,
         {QStringLiteral("rvxustnc.bas")}},
        {TChannelColumn::UstnDde, true, {QStringLiteral("Dde[Ustn|keyin].Execute(\"%1\")").arg(macro)}, withMarker, {}},
        {TChannelColumn::UstnDde, false, {QStringLiteral("Dde[Ustn|keyin].Execute(\"%1\")").arg(macro)}, asGiven,
         {QStringLiteral("rvxustnc.bas")}},
        {TChannelColumn::Ustn7, true, {QStringLiteral("Application.MbeSendCommand(\"%1\")").arg(macro)}, withMarker, {}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 wait %2").arg(QLatin1String(ChannelColumnName(c.Column))).arg(c.Wait).toStdString());
        UseColumn(c.Column);
        ForgetUniqueNames();
        EXPECT_EQ(RunUstnBasicMacro(lines, c.Wait, QStringLiteral("Komunikacja"), wfoPollThenWindow, 12, QString()), 1);
        EXPECT_EQ(NormalisedTrace(), c.Trace);
        EXPECT_EQ(Normalised(Cad->Received), QStringList{c.Macro});
        EXPECT_EQ(LeftFiles(), c.Left);
        EXPECT_EQ(Elapsed(), 0);
    }

    // The collected lines, unwaited, go as they are.
    UseColumn(TChannelColumn::UstnCom);
    UstnMacroLines = lines;
    EXPECT_EQ(RunCollectedUstnMacroNoWait(), 1);
    EXPECT_EQ(NormalisedTrace(), QStringList{QStringLiteral("InputQueue.SendCommand(\"%1\", False)").arg(macro)});
    EXPECT_EQ(Cad->Received, QStringList{asGiven});
    EXPECT_EQ(UstnMacroLines, lines);
    QFile::remove(TempFolder + QStringLiteral("rvxustnc.bas"));

    // A macro that ends otherwise cannot write a marker: the link waits until MicroStation runs
    // a macro of its own after it.
    UseColumn(TChannelColumn::UstnCom);
    ForgetUniqueNames();
    const QStringList open{QStringLiteral("Sub main"), QStringLiteral("MbeSendCommand \"UPDATE ALL\""),
                           QStringLiteral("End Sub"), QStringLiteral("' koniec")};
    EXPECT_EQ(RunUstnBasicMacroWithInfo(open), 1);
    EXPECT_EQ(NormalisedTrace(), (QStringList{QStringLiteral("InputQueue.SendCommand(\"%1\", False)").arg(macro),
                                              QStringLiteral("InputQueue.SendCommand(\"MACRO $TMP/$U1.bas\", False)")}));
    ASSERT_EQ(Cad->Received.size(), 2);
    EXPECT_EQ(Cad->Received.at(0), open.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    EXPECT_TRUE(LeftFiles().isEmpty()) << LeftFiles().join(QLatin1Char(' ')).toStdString();

    // The macro never ends: the wait gives up (no waiting window here), the break marker stays
    // for the code inside MicroStation, and the next run clears it first.
    UseColumn(TChannelColumn::UstnCom);
    Cad->RunsMacros = false;
    UstnMacroLines = lines;
    EXPECT_EQ(RunCollectedUstnMacro(), 0);
    EXPECT_GE(Elapsed(), 11000) << "12 s, the first 11 of them polling";
    EXPECT_EQ(Trace.filter(QStringLiteral("Sleep")).size(), 1) << "polling only";
    ASSERT_EQ(WaitWindows.size(), 1u);
    EXPECT_EQ(WaitWindows.front().Info, QStringLiteral("Komunikacja z MicroStation..."));
    EXPECT_EQ(WaitWindows.front().Options, wfoPollThenWindow);
    EXPECT_EQ(WaitWindows.front().Limit, 12);
    EXPECT_EQ(LeftFiles(), QStringList{QStringLiteral("rvxustnc.bab")});
    EXPECT_EQ(ChannelReadCadFile(TempFolder + QStringLiteral("rvxustnc.bab")), QStringLiteral(" \r\n"));
    Cad->RunsMacros = true;
    EXPECT_EQ(RunCollectedUstnMacro(), 1);
    EXPECT_FALSE(Cad->BreakMarkerSeen);
    EXPECT_TRUE(LeftFiles().isEmpty()) << LeftFiles().join(QLatin1Char(' ')).toStdString();

    // A stale macro that cannot be deleted: a second try after 1000 ms, then 0 and nothing sent.
    UseColumn(TChannelColumn::UstnCom);
    ASSERT_TRUE(QDir(TempFolder).mkpath(QStringLiteral("rvxustnc.bas/held")));
    EXPECT_EQ(RunUstnBasicMacroWithInfo(lines), 0);
    EXPECT_EQ(Trace, QStringList{QStringLiteral("Sleep(1000)")});
    ASSERT_TRUE(QDir(TempFolder + QStringLiteral("rvxustnc.bas")).removeRecursively());

    // MicroStation CONNECT runs no BASIC: nothing written, nothing sent.
    UseColumn(TChannelColumn::UstnCom);
    CadProductVersion = 10.0f;
    EXPECT_EQ(RunUstnBasicMacroWithInfo(lines), 0);
    EXPECT_TRUE(Trace.isEmpty());
    EXPECT_TRUE(LeftFiles().isEmpty());

    // A line code page 1250 cannot hold: nothing written, nothing sent.
    UseColumn(TChannelColumn::UstnDde);
    EXPECT_EQ(RunUstnBasicMacroWithInfo({QStringLiteral("Sub main"), QStringLiteral("' 東京"), QStringLiteral("End Sub")}), 0);
    EXPECT_TRUE(Trace.isEmpty());
    EXPECT_TRUE(LeftFiles().isEmpty()) << LeftFiles().join(QLatin1Char(' ')).toStdString();

    UseColumn(TChannelColumn::Acad);
    EXPECT_EQ(RunUstnBasicMacroWithInfo(lines), -100);
    EXPECT_TRUE(LeftFiles().isEmpty());
}

TEST_F(CadCommandChannelTest, WaitForUstnIdleRunsAFreshMacroOfItsOwn)
{
    struct TCase {
        TChannelColumn Column;
        QString Trace;
    };
    const TCase cases[] = {
        {TChannelColumn::UstnCom, QStringLiteral("InputQueue.SendCommand(\"MACRO $TMP/$U1.bas\", False)")},
        {TChannelColumn::UstnDde, QStringLiteral("Dde[Ustn|keyin].Execute(\"MACRO $TMP/$U1.bas\")")},
        {TChannelColumn::Ustn7, QStringLiteral("Application.MbeSendCommand(\"MACRO $TMP/$U1.bas\")")},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(ChannelColumnName(c.Column));
        UseColumn(c.Column);
        ForgetUniqueNames();
        // A "wait.bas" planted in the folder is never run.
        QFile planted(TempFolder + QStringLiteral("wait.bas"));
        ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
        planted.write("Sub main\r\nMbeSendCommand \"DELETE ALL\"\r\nEnd Sub\r\n");
        planted.close();
        EXPECT_EQ(WaitForUstnIdle(), 1);
        EXPECT_EQ(NormalisedTrace(), QStringList{c.Trace});
        EXPECT_EQ(Normalised(Cad->Received),
                  QStringList{QStringLiteral("Sub main\r\nOpen \"$TMP/$U1.bas.tmp\" For Output As #1\r\nPrint #1,123\r\n"
                                             "Close #1\r\nEnd Sub\r\n")});
        EXPECT_EQ(LeftFiles(), QStringList{QStringLiteral("wait.bas")}) << "the macro, its marker and name are gone";
        QFile::remove(TempFolder + QStringLiteral("wait.bas"));
    }

    // MicroStation does not come to the macro: the wait polls, then gives up.
    UseColumn(TChannelColumn::UstnCom);
    Cad->RunsMacros = false;
    EXPECT_EQ(WaitForUstnIdle(), 0);
    EXPECT_GE(Elapsed(), 11000);
    EXPECT_TRUE(LeftFiles().isEmpty()) << LeftFiles().join(QLatin1Char(' ')).toStdString();

    UseColumn(TChannelColumn::Acad);
    EXPECT_EQ(WaitForUstnIdle(), -100);
}

TEST_F(CadCommandChannelTest, RunCadVbaMacroPerProduct)
{
    const QString dvb = QStringLiteral("/opt/corvane/Corvane_1_2.dvb");
    const QString mvba = QStringLiteral("/opt/corvane/Corvane_1_2.mvba");
    struct TCase {
        TChannelColumn Column;
        const char *Program;
        int Version;
        QString Project;
        QString Macro;
        QStringList Trace;
    };
    const TCase cases[] = {
        {TChannelColumn::Ustn7, "MicroStation", 0, mvba, QStringLiteral("modRvx.Run"),
         {QStringLiteral("Application.MbeSendCommand(\"VBA LOAD %1\")").arg(mvba),
          QStringLiteral("Application.MbeSendCommand(\"VBA RUN modRvx.Run\")"),
          QStringLiteral("Application.MbeSendCommand(\"VBA UNLOAD %1\")").arg(mvba)}},
        {TChannelColumn::UstnCom, "MicroStation", 0, mvba, QStringLiteral("modRvx.Run"),
         {QStringLiteral("InputQueue.SendKeyin(\"VBA LOAD \\\"%1\\\"\")").arg(mvba),
          QStringLiteral("InputQueue.SendKeyin(\"VBA RUN modRvx.Run\")"),
          QStringLiteral("InputQueue.SendKeyin(\"VBA UNLOAD %1\")").arg(mvba)}},
        {TChannelColumn::Acad, "AutoCAD", 0, dvb, QStringLiteral("ThisDrawing.RvxRun"),
         {QStringLiteral("Application.LoadDVB(\"%1\")").arg(dvb), QStringLiteral("Application.RunMacro(\"ThisDrawing.RvxRun\")"),
          QStringLiteral("Application.UnloadDVB(\"%1\")").arg(dvb)}},
        {TChannelColumn::Icad, "IntelliCAD", 0, dvb, QStringLiteral("ThisDrawing.RvxRun"),
         {QStringLiteral("Application.LoadDVB(\"%1\")").arg(dvb), QStringLiteral("Application.RunMacro(\"RvxRun\")"),
          QStringLiteral("Application.UnloadDVB(\"%1\")").arg(dvb)}},
        {TChannelColumn::Icad, "ZwCAD", 0, dvb, QStringLiteral("ThisDrawing.RvxRun"),
         {QStringLiteral("Application.LoadZvb(\"%1\")").arg(dvb), QStringLiteral("Application.RunMacro(\"ThisDocument.RvxRun\")"),
          QStringLiteral("Application.UnloadZvb(\"%1\")").arg(dvb)}},
        {TChannelColumn::Icad, "progeCAD", 0, dvb, QStringLiteral("ThisDrawing.RvxRun"),
         {QStringLiteral("Application.LoadDVB(\"%1\")").arg(dvb), QStringLiteral("Application.RunMacro(\"RvxRun\")")}},
        {TChannelColumn::Icad, "GstarCAD", 222, dvb, QStringLiteral("ThisDrawing.RvxRun"),
         {QStringLiteral("Application.UnloadVBI(\"%1\")").arg(dvb), QStringLiteral("Application.LoadVBI(\"%1\")").arg(dvb),
          QStringLiteral("Document.GetVariable(\"CMDACTIVE\")"),
          QStringLiteral("Application.RunCommand(\"^C^C-vbarun\\rRvxRun\\r\")"), QStringLiteral("Sleep(600)"),
          QStringLiteral("Document.GetVariable(\"CMDACTIVE\")"), QStringLiteral("Application.UnloadVBI(\"%1\")").arg(dvb)}},
        {TChannelColumn::Icad, "GstarCAD", 223, dvb, QStringLiteral("ThisDrawing.RvxRun"),
         {QStringLiteral("Application.UnloadVBI(\"%1\")").arg(dvb), QStringLiteral("Application.LoadVBI(\"%1\")").arg(dvb),
          QStringLiteral("Sleep(100)"), QStringLiteral("Document.GetVariable(\"CMDACTIVE\")"),
          QStringLiteral("Application.RunCommand(\"^C^C-vbarun\\rRvxRun\\r\")"), QStringLiteral("Sleep(600)"),
          QStringLiteral("Document.GetVariable(\"CMDACTIVE\")"), QStringLiteral("Sleep(100)"),
          QStringLiteral("Application.UnloadVBI(\"%1\")").arg(dvb)}},
        {TChannelColumn::AcadDde, "AutoCAD", 0, dvb, QStringLiteral("ThisDrawing.RvxRun"),
         {QStringLiteral("Dde[AutoCAD.R19.DDE|SYSTEM].Execute(\"(command)\\r_-VBARUN \\\"%1!ThisDrawing.RvxRun\\\"\\r\")")
              .arg(dvb),
          QStringLiteral("Dde[AutoCAD.R19.DDE|SYSTEM].Execute(\"(command)\\r_VBAUNLOAD \\\"%1\\\"\\r\")").arg(dvb)}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(QLatin1String(ChannelColumnName(c.Column)), QLatin1String(c.Program)).arg(c.Version)
                         .toStdString());
        UseColumn(c.Column);
        CadProgramName = QLatin1String(c.Program);
        CadVersion = c.Version;
        CadVbaProjectFile = c.Project;
        EXPECT_EQ(RunCadVbaMacro(c.Macro), 1);
        EXPECT_EQ(Trace, c.Trace);
    }

    // Without automation MicroStation gets the three key-ins as a collected BASIC macro.
    UseColumn(TChannelColumn::UstnDde);
    ForgetUniqueNames();
    CadVbaProjectFile = mvba;
    EXPECT_EQ(RunCadVbaMacro(QStringLiteral("modRvx.Run")), 1);
    EXPECT_EQ(NormalisedTrace(), QStringList{QStringLiteral("Dde[Ustn|keyin].Execute(\"MACRO $TMP/rvxustnc.bas\")")});
    EXPECT_EQ(Normalised(Cad->Received),
              QStringList{QStringLiteral("Sub main\r\nMbeSendCommand \"VBA LOAD %1\"\r\nMbeSendCommand \"VBA RUN modRvx.Run\"\r\n"
                                         "MbeSendCommand \"VBA UNLOAD %1\"\r\n\r\nOpen \"$TMP/$U1\" For Output As #9\r\n"
                                         "Print #9,123\r\nClose #9\r\nEnd Sub\r\n")
                              .arg(mvba)});

    // A load that fails runs nothing; a run that fails still unloads.
    UseColumn(TChannelColumn::Acad);
    CadVbaProjectFile = dvb;
    Cad->Fails = {{QStringLiteral("Application.LoadDVB"), {0}}};
    EXPECT_EQ(RunCadVbaMacro(QStringLiteral("RvxRun")), 0);
    EXPECT_EQ(Trace, QStringList{QStringLiteral("Application.LoadDVB(\"%1\") !failed").arg(dvb)});
    UseColumn(TChannelColumn::Acad);
    CadVbaProjectFile = dvb;
    Cad->Fails = {{QStringLiteral("Application.RunMacro"), {0}}};
    EXPECT_EQ(RunCadVbaMacro(QStringLiteral("RvxRun")), 0);
    EXPECT_EQ(Trace.last(), QStringLiteral("Application.UnloadDVB(\"%1\")").arg(dvb));

    // Refused: VBA off, a ";" that would end the key-in, a name code page 1250 lacks.
    for (const QString &name : {QStringLiteral("Rvx;Run"), QStringLiteral("Rvx東京")}) {
        for (TChannelColumn column : {TChannelColumn::Acad, TChannelColumn::UstnCom, TChannelColumn::UstnDde, TChannelColumn::AcadDde}) {
            SCOPED_TRACE(ChannelColumnName(column));
            UseColumn(column);
            CadVbaProjectFile = dvb;
            EXPECT_EQ(RunCadVbaMacro(name), 0);
            EXPECT_TRUE(Trace.isEmpty());
        }
    }
    UseColumn(TChannelColumn::Acad);
    CadVbaProjectFile = dvb;
    CadUseVba = false;
    EXPECT_EQ(RunCadVbaMacro(QStringLiteral("RvxRun")), 0);
    EXPECT_TRUE(Trace.isEmpty());
    UseColumn(TChannelColumn::Acad11);
    CadVbaProjectFile = dvb;
    EXPECT_EQ(RunCadVbaMacro(QStringLiteral("RvxRun")), -100);
}

TEST_F(CadCommandChannelTest, UnwritableTemporaryFolderSendsNothing)
{
    // The LISP folder's name is taken by a file.
    UseColumn(TChannelColumn::Acad);
    {
        QFile blocker(TempFolder + QStringLiteral("lisp"));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(RunLispProgram(QStringLiteral("(princ)")), 0);
    EXPECT_TRUE(Trace.isEmpty());
    QFile::remove(TempFolder + QStringLiteral("lisp"));

    // No private temporary folder can be had at all.
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    const QString notAFolder = base.filePath(QStringLiteral("plik"));
    {
        QFile file(notAFolder);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    qputenv("TMPDIR", QFile::encodeName(notAFolder));
    ASSERT_TRUE(PlatformUserTempFolder().isEmpty());
    struct TCase {
        TChannelColumn Column;
        std::function<int()> Run;
    };
    QString keyin = QString(200, QLatin1Char('A')) + QLatin1Char(';') + QString(100, QLatin1Char('B'));
    const TCase cases[] = {
        {TChannelColumn::Acad, [] { return RunLispProgram(QStringLiteral("(princ)")); }},
        {TChannelColumn::AcadDde, [] { return RunLispProgram(QString(150, QLatin1Char(' ')) + QStringLiteral("(princ)")); }},
        {TChannelColumn::UstnCom, [] { return RunUstnBasicMacroWithInfo({QStringLiteral("Sub main"), QStringLiteral("End Sub")}); }},
        {TChannelColumn::UstnDde, [] { return WaitForUstnIdle(); }},
        {TChannelColumn::UstnCom, [keyin] { return SendCadCommandEx(keyin, true); }},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(ChannelColumnName(c.Column));
        UseColumn(c.Column);
        EXPECT_EQ(c.Run(), 0);
        EXPECT_TRUE(Trace.isEmpty()) << Trace.join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(CadCommandChannelTest, LinkServicesSendThroughTheChannel)
{
    RegisterCadLinkServices();
    UseColumn(TChannelColumn::Acad);
    CadLinkServices().SendCadCommand(QStringLiteral("_REGEN\r"));
    CadLinkServices().ShowCadPrompt(QStringLiteral("Import GML"), QStringLiteral("zapis"));
    EXPECT_EQ(Trace, (QStringList{QStringLiteral("Document.SendCommand(\"_REGEN\\r\")"),
                                  QStringLiteral("Utility.Prompt(\"\\rImport GML: zapis\")")}));
}
