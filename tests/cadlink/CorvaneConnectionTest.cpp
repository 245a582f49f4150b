/*
 * Drives connecting to and disconnecting from CAD programs against scripted automation objects,
 * DDE servers and Qt windows. A test sets CadPlatform and the channel switches, registers what is
 * to be found running, calls a connect function and reads the result back from globals such as
 * CadLinkActive, CadConnected and CadDocument. ConnectCad's return value says whether this call
 * opened the connection, not whether a usable link came of it; that is in CadLinkActive. As this
 * state is global and one test runs through several situations, the order of steps matters: a
 * later step may build on what an earlier one left registered, remembered or connected.
 */
#include "CadLinkTestSupport.h"
#include "Corvane.h"
#include "TopLevelWindows.h"

#include <QGuiApplication>
#include <QTest>
#include <QWindow>

using namespace cadlinktest;

namespace {

// A top-level window of the program standing in for the CAD program's main window.
std::unique_ptr<QWindow> ConnectionTestWindow(const QString &aTitle, const QString &aClass = QString(),
                                              bool aShown = true)
{
    // The caller has to hold the returned pointer for as long as the window is to be found,
    // because dropping it destroys the window.
    auto window = std::make_unique<QWindow>();
    window->setTitle(aTitle);
    window->resize(200, 100);
    // create() makes the native window without showing it, which gives a window that exists but is
    // hidden.
    if (aShown)
        window->show();
    else
        window->create();
    // The class name is set only once the native window exists. The QWindow pointer itself serves
    // as the handle; an empty class leaves the window's own class alone.
    if (!aClass.isEmpty())
        PlatformSetWindowClassName(reinterpret_cast<TWindowHandle>(window.get()), aClass);
    return window;
}

// One platform with the results expected of ConnectCadOle. The cases with child objects expect 3
// on a new connection, those without expect 2, and 1 says that neither program nor drawing has
// changed.
struct TConnectionCase {
    int Platform;
    const char *ProgId;
    const char *DocumentProperty;
    QStringList Children;
    const char *WindowTitle; // a window the platform's lookup needs, or nullptr
    int First;               // first ConnectCadOle
    int Again;               // again within the connection
    int AfterDisconnect;     // after DisconnectCad released the objects
};

} // namespace

// ConnectCad returns just a bool, so the loop checks the repeated calls first and then starts over
// to see the first number itself. For AutoCAD the sequence is ConnectCad, 1, DisconnectCad, 3, 1,
// another drawing, 3, reset, 3.
TEST_F(CadLinkTest, ConnectCadOleTellsWhetherTheProgramOrItsDrawingChanged)
{
    const QStringList acadChildren{QStringLiteral("Utility"), QStringLiteral("ModelSpace")};
    const TConnectionCase cases[] = {
        {cadAcad, "AutoCad.Application", "ActiveDocument", acadChildren, nullptr, 3, 1, 3},
        {cadIcad, "ICAD.Application", "ActiveDocument", acadChildren, nullptr, 3, 1, 3},
        {cadTurboCad, "TurboCAD.Application", "ActiveDrawing", {QStringLiteral("ActiveView")}, nullptr, 3, 1, 3},
        {cadDesignCad, "DesignCAD.Application", "ActiveDocument", {QStringLiteral("Entities")}, nullptr, 3, 1, 3},
        {cadUstn, "MicroStationDGN.Application", "ActiveDesignFile", {}, nullptr, 2, 1, 2},
        {cadUstn7, "MicroStation.Application", "ActiveDocument", {}, nullptr, 2, 1, 2},
        {cadCorelDraw, "CorelDRAW.Application.15", "ActiveDocument", {}, "CorelDRAW X5 - rysunek", 2, 1, 2},
    };
    for (const TConnectionCase &c : cases) {
        SCOPED_TRACE(c.ProgId);
        // The registrations are cleared separately, since InitCorvaneUnit leaves them in place;
        // the end of the loop body counts on that when it resets and still finds the program.
        InitCorvaneUnit();
        ClearAutomationRegistrations();
        auto cad = MakeScriptedCad(QString::fromLatin1(c.DocumentProperty), c.Children);
        // The design-file values are put on every scripted program, so the loop needs no branch
        // for MicroStation.
        cad->App->Value(QStringLiteral("HasActiveDesignFile"), true);
        auto info = std::make_shared<TAutomationObject>();
        info->Value(QStringLiteral("dgnFileName"), QStringLiteral("C:/Projekty/mapa.dgn"));
        cad->App->Value(QStringLiteral("MbeDgnInfo"), OleVariant(info));
        RegisterActiveObject(QString::fromLatin1(c.ProgId), cad->App);
        // Declared outside the if so that the window lives through all calls of this pass.
        std::unique_ptr<QWindow> window;
        if (c.WindowTitle)
            window = ConnectionTestWindow(QString::fromUtf8(c.WindowTitle));
        CadPlatform = c.Platform;

        EXPECT_TRUE(ConnectCad());
        EXPECT_TRUE(CadLinkActive);
        EXPECT_TRUE(VarIsOleObject(CadDocument));
        EXPECT_EQ(ConnectCadOle(), c.Again);
        DisconnectCad();
        EXPECT_EQ(ConnectCadOle(), c.AfterDisconnect);
        // The ConnectCadOle above has connected again with no DisconnectCad after it, hence 1
        // first. Changing the drawing's name is then enough for 3, although the same application
        // stays registered.
        if (c.Platform == cadAcad || c.Platform == cadIcad) {
            EXPECT_EQ(ConnectCadOle(), 1);
            cad->DrawingName = QStringLiteral("C:/Projekty/inny.dwg");
            EXPECT_EQ(ConnectCadOle(), 3) << "the user switched to another drawing";
            EXPECT_EQ(CadDrawingFullName, cad->DrawingName);
            EXPECT_TRUE(VarIsOleObject(CadUtility));
            EXPECT_TRUE(VarIsOleObject(CadModelSpace));
        }
        // The first result, seen again from a fresh state.
        InitCorvaneUnit();
        CadPlatform = c.Platform;
        EXPECT_EQ(ConnectCadOle(), c.First);
        // The program was registered during the whole pass, so no call had reason to report it as
        // not running.
        EXPECT_TRUE(NotRunningTexts.isEmpty());
    }
}

// The steps share one state. The scripted program exists from the start but is registered only
// after the first two calls, so those find nothing running.
TEST_F(CadLinkTest, ConnectCadOleWithoutUsableProgramOrChannel)
{
    CadPlatform = cadAcad;
    auto cad = MakeScriptedCad(QStringLiteral("ActiveDocument"), {QStringLiteral("Utility"), QStringLiteral("ModelSpace")});

    // Nothing runs: 0, with the not-running window once.
    EXPECT_EQ(ConnectCadOle(), 0);
    EXPECT_EQ(NotRunningTexts.size(), 1);
    // The texts add up over the calls, so a count that stays at 1 shows that the second attempt
    // added none.
    CadInteractive = false;
    EXPECT_EQ(ConnectCadOle(), 0);
    EXPECT_EQ(NotRunningTexts.size(), 1) << "no window while the link may not show its own";
    CadInteractive = true;

    // Runs without a usable document: -4, and no link.
    RegisterActiveObject(QStringLiteral("AutoCad.Application"), cad->App);
    cad->DocumentFails = true;
    // ConnectCad returns true although no link came about. CadConnected is false too, so nothing
    // has to be disconnected before the next attempt; a failed DDE link differs in this.
    EXPECT_TRUE(ConnectCad());
    EXPECT_FALSE(CadLinkActive);
    EXPECT_FALSE(CadConnected);
    EXPECT_EQ(ConnectCadOle(), -4);
    EXPECT_FALSE(VarIsOleObject(CadDocument));
    cad->DocumentFails = false;
    // Reading the document works again, but for AutoCAD a document that lacks Utility counts as
    // unusable just like one that cannot be read.
    cad->Document = std::make_shared<TAutomationObject>(); // a document without Utility

    EXPECT_EQ(ConnectCadOle(), -4);

    // The program vanished between two connections.
    cad = MakeScriptedCad(QStringLiteral("ActiveDocument"), {QStringLiteral("Utility"), QStringLiteral("ModelSpace")});
    RegisterActiveObject(QStringLiteral("AutoCad.Application"), cad->App);
    EXPECT_EQ(ConnectCadOle(), 3);
    // Registering nullptr takes the program away. There is no DisconnectCad since the 3 above, so
    // the 0 shows that the running program is looked up anew instead of being taken from the
    // objects already held.
    RegisterActiveObject(QStringLiteral("AutoCad.Application"), nullptr);
    EXPECT_EQ(ConnectCadOle(), 0);

    // COM off.
    CadUseOle = false;
    // Nothing is registered at this point either, so -1 instead of 0 shows that the switched-off
    // channel decides before the search for a program does.
    EXPECT_EQ(ConnectCadOle(), -1);
    // No platform chosen: nothing to connect to.
    CadUseOle = true;
    CadPlatform = cadNone;
    EXPECT_EQ(ConnectCadOle(), 0);
    // Without a platform ConnectCad returns false, while an attempt that merely fails, as above,
    // returns true.
    EXPECT_FALSE(ConnectCad());
}

// The returned bool tells who owns the connection. The outer call gets true and has to disconnect;
// the nested one gets false and must not, or it would release the objects the outer caller still
// uses. The if on inner is the pattern a caller follows.
TEST_F(CadLinkTest, NestedConnectCadKeepsTheOuterConnection)
{
    auto cad = MakeScriptedCad(QStringLiteral("ActiveDocument"), {QStringLiteral("Utility"), QStringLiteral("ModelSpace")});
    RegisterActiveObject(QStringLiteral("AutoCad.Application"), cad->App);
    CadPlatform = cadAcad;
    const bool outer = ConnectCad();
    ASSERT_TRUE(outer);
    const bool inner = ConnectCad();
    EXPECT_FALSE(inner);
    if (inner)
        DisconnectCad();
    EXPECT_TRUE(CadConnected);
    EXPECT_TRUE(VarIsOleObject(CadApplication));
    EXPECT_TRUE(VarIsOleObject(CadDocument));
    DisconnectCad();
    EXPECT_FALSE(CadConnected);
    EXPECT_FALSE(VarIsOleObject(CadApplication));
    EXPECT_FALSE(VarIsOleObject(CadDocument));
    EXPECT_TRUE(CadLinkActive) << "DisconnectCad keeps the result of the last attempt";
    // ReconnectCad can open the connection again because platform and registration are unchanged.
    // CloseCadLink then ends it with no DisconnectCad before it and also drops
    // CadApplicationDispatch.
    EXPECT_TRUE(ReconnectCad());
    EXPECT_TRUE(CadConnected);
    CloseCadLink();
    EXPECT_FALSE(CadConnected);
    EXPECT_FALSE(VarIsOleObject(CadApplication));
    EXPECT_EQ(CadApplicationDispatch, nullptr);
}

// Programs are added without removing the earlier ones, so each new find shows which ProgID takes
// precedence over those already available.
TEST_F(CadLinkTest, ProgIdOrderWithRegistrationFilterAndServerBypass)
{
    // Size and last entry pin both lists, so an entry added, dropped or moved to the end shows up
    // here.
    EXPECT_EQ(AcadFamilyProgIds().size(), 50);
    EXPECT_EQ(AcadFamilyProgIds().last(), QStringLiteral("AutoCAD.Application.15"));
    EXPECT_EQ(IcadFamilyProgIds().size(), 21);
    EXPECT_EQ(IcadFamilyProgIds().last(), QStringLiteral("ZWCAD.Application.1"));

    CadPlatform = cadAcad;
    auto autocad = MakeScriptedCad(QStringLiteral("ActiveDocument"));
    autocad->App->Value(QStringLiteral("Name"), QStringLiteral("AutoCAD"));
    auto brics = MakeScriptedCad(QStringLiteral("ActiveDocument"));
    brics->App->Value(QStringLiteral("Name"), QStringLiteral("BricsCAD"));
    RegisterActiveObject(QStringLiteral("AutoCAD.Application.24"), autocad->App);
    RegisterActiveObject(QStringLiteral("BricscadApp.AcadApplication.2"), brics->App);
    QVariant app;

    // Running objects of ProgIDs the class registry does not know are passed over.
    GetRunningCadObject(QString(), app);
    EXPECT_FALSE(VarIsOleObject(app));
    // Registering the class makes the ProgID known. Its factory would return a new object, so
    // getting autocad->App shows that the running object was taken and none was created.
    RegisterOleClass(QStringLiteral("AutoCAD.Application.24"), [] { return std::make_shared<TAutomationObject>(); });
    GetRunningCadObject(QString(), app);
    EXPECT_EQ(OleObject(app), autocad->App);
    EXPECT_EQ(CadApplicationDispatch, autocad->App);
    RegisterOleClass(QStringLiteral("BricscadApp.AcadApplication.2"), [] { return std::make_shared<TAutomationObject>(); });
    GetRunningCadObject(QString(), app);
    EXPECT_EQ(OleObject(app), brics->App) << "earlier in the list";
    // The program name is not copied from the application's Name, which is spelled BricsCAD here.
    EXPECT_EQ(CadProgramName, QStringLiteral("Bricscad"));

    // The two standard ProgIDs need no registration.
    auto lt = MakeScriptedCad(QStringLiteral("ActiveDocument"));
    lt->App->Value(QStringLiteral("Name"), QStringLiteral("AutoCAD LT 2020"));
    RegisterActiveObject(QStringLiteral("AutoCad.Application"), lt->App);
    GetRunningCadObject(QString(), app);
    EXPECT_EQ(OleObject(app), lt->App);
    // The DDE test expects the same 122 when the AutoCAD LT service answers.
    EXPECT_EQ(CadVersion, 122);

    // The outside server's application answers for any ProgID.
    ClearAutomationRegistrations();
    auto server = MakeScriptedCad(QStringLiteral("ActiveDocument"));
    CadUseServer = true;
    // With the registrations cleared, the server's application is the only object that can come
    // back.
    CadServerApplication = OleVariant(server->App);
    GetRunningCadObject(QString(), app);
    EXPECT_EQ(OleObject(app), server->App);

    // The IntelliCAD family: the configured class first, then the family list; ZwCAD+ moves to 12.
    InitCorvaneUnit();
    ClearAutomationRegistrations();
    CadPlatform = cadIcad;
    CadIcadClassString = QStringLiteral("Gcad.Custom");
    auto custom = MakeScriptedCad(QStringLiteral("ActiveDocument"));
    // No class is registered for the configured ProgID, so it is exempt from the registry filter.
    // Finding custom->App also shows that InitCorvaneUnit ended the server bypass set above.
    RegisterActiveObject(QStringLiteral("Gcad.Custom"), custom->App);
    GetRunningCadObject(QString(), app);
    EXPECT_EQ(OleObject(app), custom->App);
    RegisterActiveObject(QStringLiteral("Gcad.Custom"), nullptr);
    auto zw = MakeScriptedCad(QStringLiteral("ActiveDocument"));
    RegisterActiveObject(QStringLiteral("ZwCAD+.Application"), zw->App);
    RegisterOleClass(QStringLiteral("ZwCAD+.Application"), [] { return std::make_shared<TAutomationObject>(); });
    GetRunningCadObject(QString(), app);
    EXPECT_EQ(OleObject(app), zw->App);
    EXPECT_EQ(CadProgramName, QStringLiteral("ZwCAD+"));
    // The search itself changes the platform from cadIcad to cadAcad, so code that runs after
    // GetRunningCadObject must read CadPlatform again and not rely on an earlier copy.
    EXPECT_EQ(CadPlatform, cadAcad);
}

// With nothing registered, TurboCAD makes GetRunningCadObject raise, where the AutoCAD search just
// leaves the variant without an object. ConnectCadOle turns the error into 0, but a direct caller
// has to catch EOleError.
TEST_F(CadLinkTest, TurboCadFailureReachesOnlyGetRunningCadObjectsCaller)
{
    CadPlatform = cadTurboCad;
    QVariant app;
    EXPECT_THROW(GetRunningCadObject(QString(), app), EOleError);
    EXPECT_EQ(ConnectCadOle(), 0);
    EXPECT_NO_THROW(ConnectCad());
    EXPECT_FALSE(CadLinkActive);
}

TEST_F(CadLinkTest, OutsideServerApplicationIsAnActiveLinkOnlyWithADocument)
{
    auto server = MakeScriptedCad(QStringLiteral("ActiveDocument"), {QStringLiteral("Utility"), QStringLiteral("ModelSpace")});
    server->DocumentFails = true;
    CadPlatform = cadAcad;
    CadUseServer = true;
    // Switched off on purpose: ConnectCad has to turn OLE on by itself when an outside server is
    // in use.
    CadUseOle = false;
    CadServerApplication = OleVariant(server->App);
    EXPECT_TRUE(ConnectCad());
    EXPECT_TRUE(CadUseOle);
    EXPECT_FALSE(CadLinkActive) << "a server application without a usable document";
    EXPECT_FALSE(CadConnected);

    // The failed attempt left CadConnected false, so the next ConnectCad makes a real attempt
    // instead of counting as nested.
    server->DocumentFails = false;
    EXPECT_TRUE(ConnectCad());
    EXPECT_TRUE(CadLinkActive);
    EXPECT_EQ(OleObject(CadDocument), server->Document);
    DisconnectCad();

    // A server that handed over nothing.
    CadServerApplication.clear();
    EXPECT_TRUE(ConnectCad());
    EXPECT_FALSE(CadLinkActive);
}

TEST_F(CadLinkTest, MicroStationDdeLinksToUstnKeyin)
{
    CadPlatform = cadUstn;
    CadUseOle = false;
    EXPECT_TRUE(ConnectCad());
    EXPECT_FALSE(CadLinkActive);
    EXPECT_TRUE(CadConnected) << "a failed DDE link leaves the connection to be closed by the caller";
    EXPECT_EQ(NotRunningTexts.size(), 1);
    // Needed before the next attempt: CadConnected is still true after the failed link, and
    // ConnectCad would return false as a nested call.
    DisconnectCad();

    QStringList commands;
    // The handler writes to commands by reference, so the list has to outlive the conversation.
    RegisterDdeServer(QStringLiteral("Ustn"), QStringLiteral("keyin"),
                      {[&](const QString &aCommand) {
                           commands << aCommand;
                           return true;
                       },
                       {}});
    EXPECT_TRUE(ConnectCad());
    EXPECT_TRUE(CadLinkActive);
    // An assertion that ends the test, as the next line dereferences the conversation.
    ASSERT_NE(CadDdeConversation, nullptr);
    EXPECT_TRUE(CadDdeConversation->ExecuteMacro(QStringLiteral("update all"), false));
    // The command must arrive once and unaltered, with nothing sent by the connecting itself.
    EXPECT_EQ(commands, QStringList{QStringLiteral("update all")});
    DisconnectCad();
    EXPECT_EQ(CadDdeConversation, nullptr);
}

// CadDdeServiceIndex counts from 1, and 0 means that no service is remembered. AutoCAD.R20.DDE is
// at(9) in the list and so has index 10; AutoCAD.R19.DDE just before it has 9.
TEST_F(CadLinkTest, AutoCadDdeServicesInOrderAndTheOneThatAnsweredIsRemembered)
{
    const QStringList services = AcadDdeServices();
    ASSERT_EQ(services.size(), 16);
    EXPECT_EQ(services.at(0), QStringLiteral("AutoCAD LT.DDE"));
    EXPECT_EQ(services.at(9), QStringLiteral("AutoCAD.R20.DDE"));

    const TDdeServer answering{[](const QString &) { return true; }, {}};
    CadPlatform = cadAcad;
    CadUseOle = false;
    // Without an AutoCAD window no service is asked.
    RegisterDdeServer(QStringLiteral("AutoCAD.R19.DDE"), QStringLiteral("SYSTEM"), answering);
    EXPECT_TRUE(ConnectCad());
    EXPECT_FALSE(CadLinkActive);
    EXPECT_EQ(NotRunningTexts.size(), 1);
    DisconnectCad();

    // Stays open to the end of the test, because the later links need an AutoCAD window too.
    auto window = ConnectionTestWindow(QStringLiteral("AutoCAD 2013 - [działka.dwg]"));
    RegisterDdeServer(QStringLiteral("AutoCAD.R22.DDE"), QStringLiteral("SYSTEM"), answering);
    EXPECT_TRUE(ConnectCad());
    EXPECT_TRUE(CadLinkActive);
    // R19 and R22 would both answer now; 9 shows that the earlier one in the list wins.
    EXPECT_EQ(CadDdeServiceIndex, 9);
    EXPECT_EQ(CadDdeConversation->DdeService(), QStringLiteral("AutoCAD.R19.DDE"));
    EXPECT_EQ(CadCommandPrefix, QStringLiteral("(command)\r"));
    DisconnectCad();

    // Only the remembered service is asked again.
    RegisterDdeServer(QStringLiteral("AutoCAD.R19.DDE"), QStringLiteral("SYSTEM"), {});
    EXPECT_TRUE(ConnectCad());
    EXPECT_FALSE(CadLinkActive);
    DisconnectCad();

    // From release 20 on no prefix; the first service is AutoCAD LT.
    struct Case {
        const char *Service;
        int Index;
        int Version;
        bool Prefix;
    };
    for (const Case &c : {Case{"AutoCAD.R22.DDE", 12, 0, false}, Case{"AutoCAD LT.DDE", 1, 122, true}}) {
        SCOPED_TRACE(c.Service);
        // Leaves exactly one service that answers in each pass.
        ClearDdeServers();
        RegisterDdeServer(QString::fromLatin1(c.Service), QStringLiteral("SYSTEM"), answering);
        // Index 0 opens the whole list again. Version and prefix get known starting values, so the
        // checks show what this link did to them: R22 empties the prefix and leaves the version at
        // 0, AutoCAD LT keeps the prefix and sets 122.
        CadDdeServiceIndex = 0;
        CadVersion = 0;
        CadCommandPrefix = QStringLiteral("(command)\r");
        EXPECT_TRUE(ConnectCad());
        EXPECT_TRUE(CadLinkActive);
        EXPECT_EQ(CadDdeServiceIndex, c.Index);
        EXPECT_EQ(CadVersion, c.Version);
        EXPECT_EQ(CadCommandPrefix.isEmpty(), !c.Prefix);
        DisconnectCad();
    }

    // AutoCAD R14 over DDE answers to the same services; a platform without DDE never links.
    CadPlatform = cadAcadR14;
    // The AutoCAD LT.DDE server of the last loop pass is still registered and answers here.
    CadDdeServiceIndex = 0;
    EXPECT_TRUE(ConnectCad());
    EXPECT_TRUE(CadLinkActive);
    DisconnectCad();
    CadPlatform = cadRvxCad;
    EXPECT_TRUE(ConnectCad());
    EXPECT_FALSE(CadLinkActive);
    DisconnectCad();
}

// The guard is a registry value named after the ProgID: "0" stays behind when a creation never
// came back, "1" when it returned or raised, "2" when the user said No. The counter shows whether
// the factory really ran: 1 after the first call, 2 after Yes, still 2 after No, 3 with the guard
// off.
TEST_F(CadLinkTest, CrashGuardAsksOnceAndRemembersNo)
{
    const QString progId = QStringLiteral("MicroStation.Application");
    int created = 0;
    RegisterOleClass(progId, [&] {
        ++created;
        return std::make_shared<TAutomationObject>();
    });
    QVariant app;

    // A creation that came back leaves "1".
    CreateOleObjectGuarded(progId, app);
    EXPECT_TRUE(VarIsOleObject(app));
    EXPECT_EQ(CadApplicationDispatch, OleObject(app));
    EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, CadCrashGuardKey, progId), QStringLiteral("1"));
    EXPECT_TRUE(Client->Messages.empty());

    // One that never came back left "0": the user is asked; Yes creates again.
    RegWriteString(HKEY_CURRENT_USER, CadCrashGuardKey, progId, QStringLiteral("0"));
    Client->Answer = 6; // mrYes
    CreateOleObjectGuarded(progId, app);
    EXPECT_EQ(created, 2);
    ASSERT_EQ(Client->Messages.size(), 1u);
    EXPECT_EQ(Client->Messages[0].DlgType, TMsgDlgType::mtError);
    EXPECT_EQ(Client->Messages[0].Buttons, TMsgDlgButtons(mbYes | mbNo));
    EXPECT_TRUE(Client->Messages[0].Msg.startsWith(QStringLiteral("Wykryto problem podczas ostatniego uruchomienia.\r\n")));

    // No stores "2": from then on every creation fails at once, without a question.
    RegWriteString(HKEY_CURRENT_USER, CadCrashGuardKey, progId, QStringLiteral("0"));
    Client->Answer = 7; // mrNo
    EXPECT_THROW(CreateOleObjectGuarded(progId, app), EOleError);
    EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, CadCrashGuardKey, progId), QStringLiteral("2"));
    EXPECT_THROW(CreateOleObjectGuarded(progId, app), EOleError);
    EXPECT_EQ(created, 2);
    // One question came from the Yes step and one from the No step; the last call added none.
    EXPECT_EQ(Client->Messages.size(), 2u);

    // Without automatic settings the guard is not read.
    CadUseAutoSettings = false;
    CreateOleObjectGuarded(progId, app);
    EXPECT_EQ(created, 3);

    // A creation that raises leaves "1" and passes the error on.
    const QString failing = QStringLiteral("MicroStationDGN.Application");
    // The return type has to be spelled out, because a lambda that only throws would otherwise
    // return void.
    RegisterOleClass(failing, []() -> TAutomationRef { throw EOleError(QStringLiteral("Server execution failed")); });
    EXPECT_THROW(CreateOleObjectGuarded(failing, app), EOleError);
    // CadUseAutoSettings is still false here, so the value is written even while it is not read.
    EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, CadCrashGuardKey, failing), QStringLiteral("1"));
}

// No running object is registered at any point, so an object that comes back must have been made
// by the class factory. The conditions are added one by one: the window, then an open design file,
// and finally the mode is switched off with both still in place.
TEST_F(CadLinkTest, MicroStationIsCreatedWhenItsWindowRunsWithoutARunningObject)
{
    auto cad = MakeScriptedCad(QStringLiteral("ActiveDesignFile"));
    bool hasDesignFile = false;
    // The getter reads the local flag at each access, so the test can open the design file later
    // without a new object.
    cad->App->Getter(QStringLiteral("HasActiveDesignFile"), [&] { return QVariant(hasDesignFile); });
    RegisterOleClass(QStringLiteral("MicroStationDGN.Application"), [&] { return TAutomationRef(cad->App); });
    CadPlatform = cadUstn;
    QVariant app;
    GetRunningCadObject(QString(), app);
    EXPECT_FALSE(VarIsOleObject(app)) << "no MicroStation window";

    auto window = ConnectionTestWindow(QStringLiteral("MicroStation V8i"), QStringLiteral("MstnTop"));
    GetRunningCadObject(QString(), app);
    EXPECT_FALSE(VarIsOleObject(app)) << "created, but without a design file of no use";
    hasDesignFile = true;
    GetRunningCadObject(QString(), app);
    EXPECT_EQ(OleObject(app), cad->App);
    // The variant still holds the application from the call before, so this also checks that a
    // search without a result clears it.
    CadGetComObjMode = 0;
    GetRunningCadObject(QString(), app);
    EXPECT_FALSE(VarIsOleObject(app));
}

TEST_F(CadLinkTest, ActivateCadWindowShowsAHiddenWindowAndBringsItToTheFront)
{
    CadPlatform = cadUstn7;
    auto window = ConnectionTestWindow(QStringLiteral("MicroStation SE"), QStringLiteral("MstnTop"), false);
    // Makes sure the window starts out hidden; otherwise the check after ActivateCadWindow would
    // prove nothing.
    ASSERT_FALSE(window->isVisible());
    ActivateCadWindow();
    EXPECT_TRUE(window->isVisible());

    // By the application's caption, while the program's own main window cannot match.
    auto mainWindow = ConnectionTestWindow(QStringLiteral("IntelliCAD - Carthis"));
    // This title begins with the same caption as the CAD window's, so the text alone could not
    // tell them apart. Registering it as the program's main window is what keeps it out of the
    // search.
    PlatformSetMainWindow(reinterpret_cast<TWindowHandle>(mainWindow.get()));
    auto icadWindow = ConnectionTestWindow(QStringLiteral("IntelliCAD - [mapa.dwg]"));
    auto cad = MakeScriptedCad(QStringLiteral("ActiveDocument"), {QStringLiteral("Utility"), QStringLiteral("ModelSpace")});
    cad->App->Value(QStringLiteral("Caption"), QStringLiteral("IntelliCAD"));
    RegisterActiveObject(QStringLiteral("ICAD.Application"), cad->App);
    CadPlatform = cadIcad;
    ActivateCadWindow();
    // The focus change arrives through the event loop, so the test waits up to two seconds instead
    // of checking at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == icadWindow.get(); }, 2000));
    EXPECT_EQ(mainWindow->title(), QStringLiteral("IntelliCAD - Carthis"));
    EXPECT_FALSE(CadConnected) << "the connection opened for the caption is closed again";
    // mainWindow is destroyed at the end of this test, and its handle must not stay registered for
    // the tests that follow.
    PlatformSetMainWindow(0);
}
