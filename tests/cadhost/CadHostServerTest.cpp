// The outside CAD-link server offered for the hosts, driven by the link as it drives the maker's
// server: the test whether the server works (once per start of the link), library calls run in
// the host, hosts registered by the connector's LISP program and taken from the command line, a
// program started with the host's entry. Bad indexes and hosts that have gone give the link's
// failure values.
#include "CadHostServer.h"
#include "DocumentCadHost.h"

#include "CadLinkSettings.h"
#include "CadLinkStartup.h"
#include "CadLinkTestSupport.h"
#include "CorvaneInprocCalls.h"
#include "CvnServer.h"
#include "RvxUtils.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

using namespace cadlinktest;

namespace {

// Drives the link against a server object offered by the test and reads back what the server
// recorded. A host enters the server's table when the connector's LISP program is typed into it,
// or when the link starts a program and adds the host; command line switches then pick an entry by
// index. Library calls travel through the host to the server, which notes the file chosen and runs
// the job set for the export. Link state, the offered server and the registrations outlive a
// single round, so tests that loop over platforms set them up and clear them each time.
const QString ConnectorProgram = QStringLiteral(
    "(vl-load-com) (setq cvnapp (vlax-get-or-create-object \"CorvaneSvrConnector.CvnConApplication\")) "
    "(vlax-invoke-method cvnapp 'AddCadApp (vlax-get-Acad-Object) 0 12) (vlax-release-object cvnapp)");

// googletest builds a new fixture object for each test, so each also gets a clock of its own and
// inherits none from the test before.
class CadHostServerTest : public CadLinkTest
{
protected:
    void SetUp() override
    {
        CadLinkTest::SetUp();
        SetWaitClock(Clock);
        CadInteractive = false;
    }
    void TearDown() override
    {
        // Taken back before the base class tears down. TearDown also runs when an ASSERT has ended
        // the test early, so a failed test does not leave its server to the next one.
        WithdrawCadHostServer();
        SetCorvaneProgramFolder(QString());
        CadLinkTest::TearDown();
    }

    // The link started for the host's platform, its connection closed again.
    static void StartLink(int aPlatform)
    {
        // InitCadLink has no parameter for the platform; it is handed over in this global, which
        // must be set first. Closing the connection leaves the link active, as the CadLinkActive
        // check after a start shows.
        CadPlatform = aPlatform;
        if (InitCadLink())
            DisconnectCad();
    }

    // How many times the host was asked to make a server object (LISP or MicroStation's call).
    static int ServerObjectsAsked(const TDocumentCadHost &aHost)
    {
        // Counts over the host's whole trace, which goes on growing from one start of the link to
        // the next, so callers compare with an earlier count.
        int count = 0;
        for (const QString &line : aHost.Trace())
            if (line.startsWith(QLatin1String("Host: LISP server object \"CorvaneSvr.CvnApplication\"")) ||
                line.startsWith(QLatin1String("Application.CreateObjectInMicroStation(")))
                ++count;
        return count;
    }

    std::shared_ptr<TFakeWaitClock> Clock = std::make_shared<TFakeWaitClock>();
};


} // namespace

TEST_F(CadHostServerTest, ServerTestIsAskedOncePerStartOfTheLink)
{
    struct Case {
        int Platform;
        bool Offered;
    };
    const Case cases[] = {{cadAcad, true}, {cadAcad, false}, {cadIcad, true}, {cadIcad, false},
                          {cadUstn, true}, {cadUstn, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "platform " << c.Platform << (c.Offered ? " offered" : " not offered"));
        InitCorvaneUnit();
        // Set after InitCorvaneUnit, so that the round does not depend on what that call leaves in
        // it.
        CadInteractive = false;
        const std::shared_ptr<TCadHostServer> server = c.Offered ? OfferCadHostServer() : nullptr;
        TDocumentCadHost host(c.Platform);
        host.Register();
        StartLink(c.Platform);
        ASSERT_TRUE(CadLinkActive);

        // Without the server the answer is no, although the reserved temporary name exists.
        EXPECT_EQ(TestCvnServer(), c.Offered) << host.Trace().join(QLatin1Char('\n')).toStdString();
        // How many requests one test makes is left open, so this first count serves as the unit
        // below: no more after a repeated question, twice as many after a new start.
        const int asked = ServerObjectsAsked(host);
        EXPECT_GE(asked, 1);
        EXPECT_EQ(TestCvnServer(), c.Offered);
        EXPECT_EQ(ServerObjectsAsked(host), asked) << "asked once per start";
        if (server) {
            // One test on the server's side, although the link has been asked twice.
            EXPECT_EQ(server->TestCount(), 1);
        }
        // 1 after a yes, 0 after a no. The second question above made no new request in either
        // case, so a no is remembered just as a yes is.
        EXPECT_EQ(CadServerTested, c.Offered ? 1 : 0);

        StartLink(c.Platform);
        EXPECT_EQ(TestCvnServer(), c.Offered);
        EXPECT_EQ(ServerObjectsAsked(host), 2 * asked) << "a new start asks again";
        if (server) {
            EXPECT_EQ(server->TestCount(), 2);
        }

        // A host gone before the test: no, and no exception.
        StartLink(c.Platform);
        // The link was started anew just before, so a remembered yes cannot answer for the host
        // that has gone.
        host.Vanish();
        EXPECT_FALSE(TestCvnServer());
        DoneCorvaneUnit();
        // Without this the next round, which may be a "not offered" one, could still find the
        // server of this round.
        WithdrawCadHostServer();
        ClearAutomationRegistrations();
    }
}

TEST_F(CadHostServerTest, LibraryCallsFindTheNamedFileTheServerTakesTheTwinAndTheJobRunsInTheHost)
{
    QTemporaryDir programFolder;
    ASSERT_TRUE(programFolder.isValid());
    // A path without its extension: the files created below are this name with .so and with 64.so
    // added.
    const QString base = programFolder.filePath(QStringLiteral("CorvaneInprocLib1.1"));
    SetCorvaneProgramFolder(programFolder.path());

    for (const int platform : {cadAcad, cadUstn}) {
        SCOPED_TRACE(platform);
        InitCorvaneUnit();
        CadInteractive = false;
        SetCorvaneProgramFolder(programFolder.path());
        // The round for the first platform leaves the named file in the shared folder. With it
        // still there, the checks made with the twin alone would fail for the second platform.
        QFile::remove(base + QStringLiteral(".so"));
        ASSERT_TRUE(QFile(base + QStringLiteral("64.so")).open(QIODevice::WriteOnly));
        const std::shared_ptr<TCadHostServer> server = OfferCadHostServer();
        server->SetLibraryJob(QStringLiteral("cvnDumpProc"), {}); // the call's road, not the dump job
        TDocumentCadHost host(platform);
        host.Register();
        StartLink(platform);

        // Only the "64" twin: the lookup needs the named file, the server takes the twin.
        EXPECT_FALSE(RunInprocLibFunc(QStringLiteral("cvnDumpProc"), QStringLiteral("p1")));
        EXPECT_TRUE(server->LibraryCalls().empty());
        // The files are the same as for the call above. That one stops at its own lookup and does
        // not reach the server; this one passes the base path on, and the server settles on the
        // twin.
        EXPECT_TRUE(RunServerDllFunc(base, QStringLiteral("cvnDumpProc"), QStringLiteral("p1")));
        ASSERT_EQ(server->LibraryCalls().size(), 1u);
        const TCadHostLibraryCall &twin = server->LibraryCalls().back();
        EXPECT_EQ(twin.LoadedFile, base + QStringLiteral("64.so"));
        // Library keeps the path as it was asked for; LoadedFile is the file picked for it.
        EXPECT_EQ(twin.Library, base);
        EXPECT_EQ(twin.Export, QStringLiteral("cvnDumpProc"));
        EXPECT_EQ(twin.ParameterFile, QStringLiteral("p1"));
        EXPECT_EQ(twin.Platform, platform);

        // The named file beside the program: found, and the one the server loads; the export's
        // job runs on this host with the parameter file of the temporary folder.
        ASSERT_TRUE(QFile(base + QStringLiteral(".so")).open(QIODevice::WriteOnly));
        TDocumentCadHost *jobHost = nullptr;
        QString jobParameters;
        // The job writes to locals of this round by reference, so it must not run once the round
        // is over. The calls below name another export.
        server->SetLibraryJob(QStringLiteral("cvnSetXdataStringsProc"), [&](TDocumentCadHost &aHost, const QString &aPath) {
            jobHost = &aHost;
            jobParameters = aPath;
        });
        EXPECT_TRUE(RunInprocLibFunc(QStringLiteral("cvnSetXdataStringsProc"), QStringLiteral("p2")));
        ASSERT_EQ(server->LibraryCalls().size(), 2u);
        EXPECT_EQ(server->LibraryCalls().back().LoadedFile, base + QStringLiteral(".so"));
        EXPECT_EQ(jobHost, &host);
        // The caller gave the bare name p2; the temporary folder is put before it on the way to
        // the job.
        EXPECT_EQ(jobParameters, GetTempDir() + QStringLiteral("p2"));

        // A bare name is taken from the program's folder; a library that is not there is not
        // asked for; TurboCAD has no such road.
        EXPECT_TRUE(RunServerDllFunc(QStringLiteral("CorvaneInprocLib1.1"), QStringLiteral("cvnDumpProc"),
                                     QStringLiteral("p3")));
        ASSERT_EQ(server->LibraryCalls().size(), 3u);
        EXPECT_EQ(server->LibraryCalls().back().Library, base);
        EXPECT_FALSE(RunServerDllFunc(programFolder.filePath(QStringLiteral("Missing")), QStringLiteral("cvnDumpProc"),
                                      QStringLiteral("p4")));
        EXPECT_EQ(server->LibraryCalls().size(), 3u);
        CadPlatform = cadTurboCad;
        EXPECT_FALSE(RunServerDllFunc(base, QStringLiteral("cvnDumpProc"), QStringLiteral("p5")));
        EXPECT_EQ(server->LibraryCalls().size(), 3u);
        // Put back so that the next refusal is owed to the lost host and not to TurboCAD.
        CadPlatform = platform;

        // The host gone during the call: false, no exception, nothing run.
        host.Vanish();
        EXPECT_FALSE(RunServerDllFunc(base, QStringLiteral("cvnDumpProc"), QStringLiteral("p6")));
        EXPECT_EQ(server->LibraryCalls().size(), 3u);
        DoneCorvaneUnit();
        WithdrawCadHostServer();
        ClearAutomationRegistrations();
    }
}

TEST_F(CadHostServerTest, ServerCallsRefuseWhatTheyCannotServe)
{
    const std::shared_ptr<TCadHostServer> server = OfferCadHostServer();
    TDocumentCadHost host(cadAcad);
    QTemporaryDir programFolder;
    const QString base = programFolder.filePath(QStringLiteral("Lib"));
    // The library file exists, so the refusals below cannot come from a missing library.
    ASSERT_TRUE(QFile(base + QStringLiteral(".so")).open(QIODevice::WriteOnly));
    // Made through the host, unlike RunningObject(), on which Test is refused for being outside
    // one.
    const TAutomationRef inHost = CreateObjectInCadHost(host, CvnServerProgId);
    const QVariant app = OleVariant(host.Application());
    struct Case {
        const char *Name;
        TAutomationRef Object;
        QString Member;
        QVariantList Args;
    };
    // The table is still empty, so index 0 is already past the end. The RunCvnDllFunc cases share
    // application, version, platform and library, and differ in the export or the parameter file
    // alone: names that lead out of the temporary folder (.., ../p, ..\p), the folder itself, or
    // no name.
    const Case cases[] = {
        {"index past the end", server->RunningObject(), QStringLiteral("CadAppItemType"), {0}},
        {"negative index", server->RunningObject(), QStringLiteral("CadAppItemIUnk"), {-1}},
        {"index no number", server->RunningObject(), QStringLiteral("CadAppItemVer"), {QStringLiteral("x")}},
        {"no application object", server->RunningObject(), QStringLiteral("AddCadApp"), {0, 0, 12}},
        {"connector without arguments", server->Connector(), QStringLiteral("AddCadApp"), {}},
        {"test outside a host", server->RunningObject(), QStringLiteral("Test"),
         {app, 0, 12, programFolder.filePath(QStringLiteral("t"))}},
        {"export the library lacks", inHost, QStringLiteral("RunCvnDllFunc"), {app, 0, 12, base, QStringLiteral("cvnNoProc"), QStringLiteral("p")}},
        {"parameter file outside the temporary folder", inHost, QStringLiteral("RunCvnDllFunc"),
         {app, 0, 12, base, QStringLiteral("cvnDumpProc"), QStringLiteral("../p")}},
        {"parameter file named the parent folder", inHost, QStringLiteral("RunCvnDllFunc"),
         {app, 0, 12, base, QStringLiteral("cvnDumpProc"), QStringLiteral("..")}},
        {"parameter file named the temporary folder", inHost, QStringLiteral("RunCvnDllFunc"),
         {app, 0, 12, base, QStringLiteral("cvnMergePreparedDxfProc"), QStringLiteral(".")}},
        {"parameter file with a backslash", inHost, QStringLiteral("RunCvnDllFunc"),
         {app, 0, 12, base, QStringLiteral("cvnSetXdataStringsProc"), QStringLiteral("..\\p")}},
        {"no parameter file", inHost, QStringLiteral("RunCvnDllFunc"),
         {app, 0, 12, base, QStringLiteral("cvnDumpProc"), QString()}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        QVariantList args = c.Args;
        EXPECT_THROW(c.Object->Invoke(c.Member, args), EOleError);
    }
    // A refusal has to come before any effect: no entry added, no library call noted, no file t
    // written.
    EXPECT_TRUE(server->Entries().empty());
    EXPECT_TRUE(server->LibraryCalls().empty());
    EXPECT_FALSE(QFileInfo::exists(programFolder.filePath(QStringLiteral("t"))));

    // A withdrawn server: its objects fail, and nothing runs under its names.
    WithdrawCadHostServer();
    // The shared pointer still holds the server here, so it is the withdrawal, not destruction,
    // that makes its objects refuse.
    EXPECT_THROW(server->RunningObject()->GetProperty(QStringLiteral("CadAppCount")), EOleError);
    EXPECT_THROW(GetRunningCvnServer(), EOleError);
    EXPECT_THROW(CreateCvnServerObject(), EOleError);
    // -1 stands for no server and cannot be mistaken for the count of an empty table.
    EXPECT_EQ(ServerCadAppCount(), -1);
}

TEST_F(CadHostServerTest, ConnectorProgramTypedIntoAHostRegistersIt)
{
    struct Case {
        const char *Name;
        QString Text;
        bool KeyByKey;
    };
    const Case cases[] = {
        {"as the loader types it", ConnectorProgram + QLatin1Char('\r'), false},
        {"key by key", ConnectorProgram + QLatin1Char('\r'), true},
        {"case and blanks aside",
         QStringLiteral("( VL-LOAD-COM )\r(SETQ CvnApp\n (Vlax-Get-Or-Create-Object \"corvanesvrconnector.cvnconapplication\"))"
                        "  (VLAX-INVOKE-METHOD cvnapp 'addcadapp ( vlax-get-acad-object )  0  12 )(vlax-release-object CVNAPP)\r"),
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // Nothing is withdrawn between rounds; the single entry expected in each one shows that a
        // new offer starts with an empty table.
        const std::shared_ptr<TCadHostServer> server = OfferCadHostServer();
        TDocumentCadHost host(cadAcad);
        host.Register();
        if (c.KeyByKey) {
            // A single key is hardly ever a whole form, so the host has to gather the text over
            // many calls until an expression closes.
            for (const QChar key : c.Text)
                host.TypeInput(QString(key));
        } else {
            host.TypeInput(c.Text);
        }
        ASSERT_EQ(server->Entries().size(), 1u) << host.Trace().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(server->Entries()[0].Platform, cadAcad);
        // In the arguments after the application, 0 is the version and 12 gives the platform.
        EXPECT_EQ(server->Entries()[0].Version, 0.0);
        EXPECT_EQ(OleObject(server->Entries()[0].Application), host.Application());
        EXPECT_EQ(ServerCadAppCount(), 1);
        // The variable went with the release: a later call on it fails.
        host.TypeInput(QStringLiteral("(vlax-invoke-method cvnapp 'AddCadApp (vlax-get-Acad-Object) 0 12)\r"));
        EXPECT_EQ(server->Entries().size(), 1u);
        // The failure ends as the last line of the trace; nothing is thrown to whoever types.
        EXPECT_TRUE(host.Trace().last().startsWith(QLatin1String("Host: LISP server call failed")));
    }

    // Without the server the program runs to its failed call and registers nothing.
    WithdrawCadHostServer();
    TDocumentCadHost host(cadAcad);
    host.TypeInput(ConnectorProgram + QLatin1Char('\r'));
    // Two lines are expected, this one for the object and the next for the method call on it: the
    // first failure does not stop the program.
    EXPECT_TRUE(host.Trace().join(QLatin1Char('\n')).contains(QLatin1String("Host: LISP server object not made")));
    EXPECT_TRUE(host.Trace().last().startsWith(QLatin1String("Host: LISP server call failed")));
    EXPECT_EQ(ServerCadAppCount(), -1);
}

TEST_F(CadHostServerTest, CommandLineTakesTheHostRegisteredInTheServer)
{
    const std::shared_ptr<TCadHostServer> server = OfferCadHostServer();
    TDocumentCadHost autocad(cadAcad);
    TDocumentCadHost progecad(cadIcad);
    // Registered in the server only: the link can reach them through it alone.
    autocad.TypeInput(ConnectorProgram + QLatin1Char('\r'));
    // 21 in place of 12 registers this host as cadIcad. The copy is needed because replace changes
    // the string it is called on, and the program text is const.
    progecad.TypeInput(QString(ConnectorProgram).replace(QStringLiteral(" 0 12)"), QStringLiteral(" 0 21)")) +
                       QLatin1Char('\r'));
    // The order of typing gives the indexes the switches use: autocad is 0, progecad is 1.
    ASSERT_EQ(server->Entries().size(), 2u);

    struct Case {
        QString Switch;
        int Platform; // 0: the link takes nothing
        TDocumentCadHost *Host;
    };
    // /RecentCvnApp takes the newest entry, here index 1. With two entries, 2 is the first index
    // past the end.
    const Case cases[] = {
        {QStringLiteral("/cvnsvr:0"), cadAcad, &autocad},
        {QStringLiteral("/cvnsvr:1"), cadIcad, &progecad},
        {QStringLiteral("/RecentCvnApp"), cadIcad, &progecad},
        {QStringLiteral("/cvnsvr:2"), 0, nullptr},
        {QStringLiteral("/cvnsvr:-1"), 0, nullptr},
        {QStringLiteral("/cvnsvr:x"), 0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Switch.toStdString());
        InitCorvaneUnit();
        CadInteractive = false;
        EXPECT_NO_THROW(ParseCadLinkCommandLine(QStringList{QStringLiteral("plik.txt"), c.Switch}));
        // The refused switches come after one that set cadIcad, so a platform left over from the
        // round before would show here.
        EXPECT_EQ(CadPlatform, c.Platform);
        if (!c.Host)
            continue;
        EXPECT_TRUE(CadUseServer);
        ASSERT_TRUE(ConnectCad());
        EXPECT_TRUE(CadLinkActive);
        // Compares the application object itself: a connection to another host of the same
        // platform would not pass.
        EXPECT_EQ(OleObject(CadApplication), c.Host->Application());
        DisconnectCad();
    }

    // An entry whose host has gone: the link takes nothing and raises nothing.
    InitCorvaneUnit();
    CadInteractive = false;
    {
        TDocumentCadHost gone(cadAcad);
        // The host is destroyed at the end of this block while its entry stays in the table. That
        // makes it the newest, index 2, and so the one /RecentCvnApp picks.
        gone.TypeInput(ConnectorProgram + QLatin1Char('\r'));
    }
    ASSERT_EQ(server->Entries().size(), 3u);
    EXPECT_NO_THROW(ParseCadLinkCommandLine(QStringList{QStringLiteral("/RecentCvnApp")}));
    EXPECT_FALSE(CadLinkActive);
    EXPECT_FALSE(CadConnected);
}

TEST_F(CadHostServerTest, ProgramStartedWithTheLinkGetsTheHostsServerEntry)
{
    const QString recorder = WriteArgumentRecorder(Folder.path());
    ASSERT_FALSE(recorder.isEmpty());
    // The recorder lists this folder ahead of the arguments, so each expectation below begins with
    // it.
    const QString folder = QFileInfo(recorder).absolutePath();
    const std::shared_ptr<TCadHostServer> server = OfferCadHostServer();
    TDocumentCadHost host(cadAcad);
    host.Register();
    StartLink(cadAcad);
    // Written after the start of the link, so that the start cannot replace it; it has to turn up
    // in the server's entry as 122.0.
    CadVersion = 122;

    ASSERT_TRUE(StartProgramWithCadLink(recorder, {QStringLiteral("punkty.txt")}));
    // The table was empty before: starting the program adds the host, and the index of that new
    // entry goes to the child as /cvnsvr:0.
    EXPECT_EQ(RecordedArguments(recorder), (QStringList{folder, "punkty.txt", "/cvnsvr:0"}));
    ASSERT_EQ(server->Entries().size(), 1u);
    EXPECT_EQ(OleObject(server->Entries()[0].Application), host.Application());
    EXPECT_EQ(server->Entries()[0].Platform, cadAcad);
    EXPECT_EQ(server->Entries()[0].Version, 122.0);

    // Each start adds its entry; the child is told the newest.
    ASSERT_TRUE(StartProgramWithCadLink(recorder, {}));
    // The same host gets a second entry; its earlier one is not looked up and used again.
    EXPECT_EQ(RecordedArguments(recorder), (QStringList{folder, "/cvnsvr:1"}));

    // The server withdrawn: the switches hand the link over instead.
    WithdrawCadHostServer();
    ASSERT_TRUE(StartProgramWithCadLink(recorder, {}));
    // Split at blanks to match the separate arguments the child receives, which works only while
    // no switch contains a blank itself.
    EXPECT_EQ(RecordedArguments(recorder),
              QStringList{folder} + CadLinkCommandLine().split(QLatin1Char(' '), Qt::SkipEmptyParts));
    // 12 is also the number that the connector's program gives for AutoCAD.
    EXPECT_TRUE(CadLinkCommandLine().startsWith(QLatin1String("/cad:12")));
}

TEST_F(CadHostServerTest, LibraryPathReachesTheServerAsWrittenThroughTheLispString)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // Quotes and backslashes would end or bend a LISP string written as it is.
    const QString folder = root.filePath(QStringLiteral("bib \"ł\\ą\" (1)"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString base = folder + QStringLiteral("/Lib");
    ASSERT_TRUE(QFile(base + QStringLiteral(".so")).open(QIODevice::WriteOnly));
    // MicroStation is left out because it makes the server object through a call of its own and
    // not through LISP text.
    for (const int platform : {cadAcad, cadIcad}) {
        SCOPED_TRACE(platform);
        InitCorvaneUnit();
        CadInteractive = false;
        const std::shared_ptr<TCadHostServer> server = OfferCadHostServer();
        server->SetLibraryJob(QStringLiteral("cvnDumpProc"), {}); // the call's road, not the dump job
        TDocumentCadHost host(platform);
        host.Register();
        StartLink(platform);
        // Quotes are accepted in the name of a parameter file, while the server refuses a
        // backslash there, so only the library path carries one.
        EXPECT_TRUE(RunServerDllFunc(base, QStringLiteral("cvnDumpProc"), QStringLiteral("p \"1\"")));
        ASSERT_EQ(server->LibraryCalls().size(), 1u) << host.Trace().join(QLatin1Char('\n')).toStdString();
        // Equality with the path as created means that escaping on the link's side and reading on
        // the host's cancel out: the backslash and both quotes arrive once each, neither lost nor
        // doubled.
        EXPECT_EQ(server->LibraryCalls()[0].Library, base);
        EXPECT_EQ(server->LibraryCalls()[0].ParameterFile, QStringLiteral("p \"1\""));
        EXPECT_EQ(server->LibraryCalls()[0].Platform, platform);
        DoneCorvaneUnit();
        WithdrawCadHostServer();
        ClearAutomationRegistrations();
    }
}
