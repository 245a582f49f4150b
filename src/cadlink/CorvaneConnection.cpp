// Connection to the CAD program: the running application object per platform (ProgIDs, the
// class registry, window classes and titles), the crash guard of object creations, the DDE
// conversations, the release of everything at the end and the activation of the CAD window.
#include "Corvane.h"

#include "CadClientMessages.h"
#include "CadLinkDetect.h"
#include "CadLinkEditor.h"
#include "CadLinkSettings.h"
#include "CadLinkStartup.h"
#include "CadLinkWait.h"
#include "CadPlatformSettings.h"
#include "CadProductVersion.h"
#include "DebugLog.h"
#include "Lang.h"
#include "RvxWinUtils.h"

#include <QCoreApplication>

#include <utility>

// One string value per ProgID lies under this key and records how the last creation went: "0"
// while CreateOleObject is running, "1" once it came back, with an object or an exception, and "2"
// after the user declined to try that ProgID again. A "0" found at the next attempt therefore
// means the program ended inside the call. CreateOleObjectGuarded reads and writes the values.
const QString CadCrashGuardKey = QStringLiteral("SOFTWARE\\Arvex\\Corvane\\coLog");

namespace {

// The hook lives inside the function, so it is constructed on first use and can be set from
// another file's static initialisation. The reference lets SetCadNotRunningHook replace it in
// place.
TCadNotRunningHook &CorvaneNotRunningHook()
{
    static TCadNotRunningHook hook;
    return hook;
}

int &CorvaneNotRunningShown()
{
    static int shown = 0;
    return shown;
}

// These three platforms share one object model here: ConnectCadOle fetches Utility and ModelSpace
// from their document, and DisconnectCad clears the same pair. A platform added to this test gets
// both steps.
bool CorvaneIsAcadLike(int aPlatform)
{
    return aPlatform == cadAcadR14 || aPlatform == cadAcad || aPlatform == cadIcad;
}

// The property of the application object that gives its active document, per platform; empty
// for a platform without automation.
QString CorvaneDocumentProperty(int aPlatform)
{
    // ConnectCadOle treats the empty default like a program that is not running, so a new
    // automation platform needs its case here before it can connect.
    switch (aPlatform) {
    case cadUstn7:
    case cadAcadR14:
    case cadAcad:
    case cadIcad:
    case cadDesignCad:
    case cadCorelDraw:
        return QStringLiteral("ActiveDocument");
    case cadUstn:
        return QStringLiteral("ActiveDesignFile");
    case cadTurboCad:
        return QStringLiteral("ActiveDrawing");
    default:
        return QString();
    }
}

// Gets an application object through aGet (the running object or a guarded creation); false
// when it gave none. Failures never leave this function.
bool CorvaneTryObject(const char *aWhat, const QString &aProgId, QVariant &aApplication,
                      void (*aGet)(const QString &, QVariant &))
{
    // The getter may throw or may return without having stored an object. The first case clears
    // the variant, the second is caught by the final VarIsOleObject, so true means there is an
    // object to call.
    try {
        aGet(aProgId, aApplication);
    } catch (const std::exception &e) {
        DebugLog(QStringLiteral("%1 %2: %3").arg(QLatin1String(aWhat), aProgId, QString::fromLocal8Bit(e.what())));
        aApplication.clear();
    } catch (...) {
        aApplication.clear();
    }
    return VarIsOleObject(aApplication);
}

bool CorvaneTryActive(const QString &aProgId, QVariant &aApplication)
{
    return CorvaneTryObject("GetActiveObject", aProgId, aApplication, GetActiveCadObject);
}

bool CorvaneTryCreateGuarded(const QString &aProgId, QVariant &aApplication)
{
    return CorvaneTryObject("CreateOleObject", aProgId, aApplication, CreateOleObjectGuarded);
}

// The running object of the first ProgID that answers; with aRegisteredOnly only ProgIDs the
// class registry knows are tried. The ProgID that answered, empty when none did.
QString CorvaneFirstActive(const QStringList &aProgIds, bool aRegisteredOnly, QVariant &aApplication)
{
    // List order is the order of preference, since the first ProgID that answers ends the search.
    // Callers also use the returned name to tell which product is running.
    for (const QString &progId : aProgIds) {
        if (aRegisteredOnly && !IsOleClassRegistered(progId))
            continue;
        if (CorvaneTryActive(progId, aApplication))
            return progId;
    }
    return QString();
}

// The CorelDRAW or Corel DESIGNER ProgID chosen by the title of a top-level window.
QString CorvaneCorelProgId(bool aAllVersions)
{
    struct TCorelTitle {
        const char *Title;
        const char *ProgId;
        bool Versioned;
    };
    // Order matters, because the titles are searched as contained text: "CorelDRAW" is part of
    // "CorelDRAW X4" and has to come after the versioned rows. For a window titled "CorelDRAW X4",
    // aAllVersions true gives CorelDRAW.Application.14; false skips the versioned rows and gives
    // CorelDRAW.Application.
    static const TCorelTitle titles[] = {
        {"Corel DESIGNER", "CorelDESIGNER.Application", false},
        {"CorelDRAW X5", "CorelDRAW.Application.15", true},
        {"CorelDRAW X4", "CorelDRAW.Application.14", true},
        {"CorelDRAW X3", "CorelDRAW.Application.13", true},
        {"CorelDRAW 12", "CorelDRAW.Application.12", true},
        {"CorelDRAW", "CorelDRAW.Application", false},
    };
    for (const TCorelTitle &t : titles) {
        if (t.Versioned && !aAllVersions)
            continue;
        if (FindWindowByTitle(QString::fromLatin1(t.Title), 0) != 0)
            return QString::fromLatin1(t.ProgId);
    }
    return QString();
}

// Reads a property of an automation object; aFound is false (and the result empty) when the
// call fails.
QVariant CorvaneTryGet(const QVariant &aObject, const QString &aName, bool &aFound)
{
    try {
        const QVariant value = OleGet(aObject, aName);
        aFound = true;
        return value;
    } catch (...) {
        aFound = false;
        return QVariant();
    }
}

// Replaces each "%s" of the text in turn by the next value.
QString CorvaneFormatText(const QString &aText, const QStringList &aValues)
{
    // The search position moves through the original text only, so a "%s" inside an inserted value
    // is not replaced again. With "%s a %s" and the values X and Y, the first match is at 0 and
    // the next at 5, giving "X a Y". Surplus values are ignored and surplus "%s" stay in the text.
    QString result;
    int from = 0;
    for (const QString &value : aValues) {
        const int at = aText.indexOf(QStringLiteral("%s"), from);
        if (at < 0)
            break;
        result += aText.mid(from, at - from) + value;
        from = at + 2;
    }
    return result + aText.mid(from);
}

// The first window whose title begins with (aMode 1) or contains (aMode 0) the text. The
// program's own main window carries the caption "..." meanwhile, so that it cannot match.
TWindowHandle CorvaneWindowByTitle(const QString &aText, int aMode)
{
    // The title has to be read before it is overwritten, as the copy is what gets restored after
    // the search. Without a main window both title changes are skipped and only the search runs.
    const TWindowHandle main = PlatformMainWindow();
    const QString mainTitle = PlatformWindowTitle(main);
    if (main)
        PlatformSetWindowTitle(main, QStringLiteral("..."));
    const TWindowHandle window = FindWindowByTitle(aText, aMode);
    if (main)
        PlatformSetWindowTitle(main, mainTitle);
    return window;
}

} // namespace

QStringList AcadFamilyProgIds()
{
    // CorvaneFirstActive tries the names in this order, so the newest releases come first within
    // the numbered part.
    QStringList ids{QStringLiteral("BricscadApp.AcadApplication.13.0"), QStringLiteral("BricscadApp.AcadApplication.12.0"),
                    QStringLiteral("BricscadApp.AcadApplication.2.6"), QStringLiteral("BricscadApp.AcadApplication.2"),
                    QStringLiteral("ZwCAD+.Application")};
    // Each major number gives three names, the highest minor first: 29 gives
    // "AutoCAD.Application.29.2", then ".29.1", then ".29". Majors 29 to 15 add 45 names to the
    // five above.
    for (int major = 29; major >= 15; --major) {
        const QString base = QStringLiteral("AutoCAD.Application.%1").arg(major);
        ids << base + QStringLiteral(".2") << base + QStringLiteral(".1") << base;
    }
    return ids;
}

QStringList IcadFamilyProgIds()
{
    // Names without a version come first, the numbered ones follow as a fallback.
    // "ZwCAD+.Application" is also in AcadFamilyProgIds; when it answers from this list,
    // GetRunningCadObject moves the platform over to cadAcad.
    QStringList ids{QStringLiteral("Gcad.Application"), QStringLiteral("ZWCAD.Application"),
                    QStringLiteral("ZwCAD+.Application"), QStringLiteral("PCAD_AC_X.AcadApplication"),
                    QStringLiteral("GStarCAD.Application")};
    for (int version : {24, 23, 22, 21, 15, 14, 13})
        ids << QStringLiteral("Gcad.Application.%1").arg(version);
    for (int year = 2024; year >= 2017; --year)
        ids << QStringLiteral("ZWCAD.Application.%1").arg(year);
    ids << QStringLiteral("ZWCAD.Application.1");
    return ids;
}

QStringList AcadDdeServices()
{
    // Position 10 and later (release 20 on) need no prefix ahead of typed commands.
    QStringList services{QStringLiteral("AutoCAD LT.DDE"), QStringLiteral("AutoCAD.DDE")};
    // The loop ends at 16 entries, so R13 stands at position 3 and R26 at position 16. Positions
    // count from 1 and are what CadDdeServiceIndex remembers; inserting a name in the middle would
    // shift both the remembered index and the prefix boundary.
    for (int release = 13; services.size() < 16; ++release)
        services << QStringLiteral("AutoCAD.R%1.DDE").arg(release);
    return services;
}

TCadNotRunningHook SetCadNotRunningHook(TCadNotRunningHook aHook)
{
    // The former hook is returned so that a caller can put it back later. An empty hook is allowed
    // and makes ShowCadNotRunning write its text to the log instead.
    return std::exchange(CorvaneNotRunningHook(), std::move(aHook));
}

int CadNotRunningShownCount()
{
    return CorvaneNotRunningShown();
}

void ShowCadNotRunning()
{
    // Counted before the hook is looked at, so the count also rises when the message only goes to
    // the log.
    ++CorvaneNotRunningShown();
    const QString appTitle = QCoreApplication::applicationName();
    // The values fill the text by position: CAD program, CAD program, this application. A
    // translation has to keep its "%s" in that order.
    const QString text = CorvaneFormatText(
        TranslateUserMsg(QStringLiteral("CorvanedetectFrmMsg3"),
                         QStringLiteral("Program %s w tej chwili nie jest uruchomiony#13lub nie jest otwarty żaden "
                                        "plik rysunkowy (projekt).#13Uruchom %s, otwórz plik rysunkowy#13i ponownie "
                                        "uruchom program %s.#13#13Problem może być również spowodowany zbyt niskimi "
                                        "uprawnieniami. Spróbuj uruchomić programy jako administrator.")),
        {CadProgramName, CadProgramName, appTitle});
    // A copy is called rather than the stored hook, so a handler that installs another hook while
    // it runs does not destroy itself.
    const TCadNotRunningHook hook = CorvaneNotRunningHook();
    if (!hook) {
        DebugLog(text);
        return;
    }
    // The settings button closes the window with OK: the CAD platform settings open, with every
    // platform's sheet while no platform is chosen.
    if (hook(text, appTitle) == mrOk)
        OpenCadPlatformSettings(CadPlatform == cadNone);
}

// ---------------------------------------------------------------------------------------------
// Connection

bool ConnectCad()
{
    // The result tells whether this call took the connection, and with it the duty to call
    // DisconnectCad; it does not tell whether the CAD program answered. That is in CadLinkActive:
    // a failed attempt below still returns true. Only the start-up path returns what InitCadLink
    // reports.
    if (CadPlatform == cadNone)
        return InitCadLink(); // the start-up chooses the platform and connects
    // Nested callers get false and work on the connection that is already open. They must not
    // close it, which is why ActivateCadWindow keeps this result and disconnects only on true.
    if (CadConnected)
        return false; // an outer caller holds the connection
    CadConnected = true;
    if (CadPlatform == cadRvxCad) {
        // The built-in editor needs no automation objects: it answers while its window exists.
        CadLinkActive = CadLinkEditorApplication() != nullptr;
        if (!CadLinkActive) {
            if (CadInteractive)
                ShowCadNotRunning();
            DebugLog(QStringLiteral("Podłączenie do edytora nie powiodło się"));
            CadConnected = false;
        }
        return true;
    }
    if (CadUseServer) {
        // GetActiveCadObject hands out this same object in server mode, so the comparison with the
        // previous connection in ConnectCadOle is made against the server application itself.
        CadApplication = CadServerApplication;
        // Has to be set before the call below, because ConnectCadOle returns -1 while CadUseOle is
        // false.
        CadUseOle = true;
        // Only an application that gives its document objects is a usable link.
        CadLinkActive = ConnectCadOle() > 0;
        if (!CadLinkActive) {
            DebugLog(QStringLiteral("Podłączenie do OLE nie powiodło się"));
            CadConnected = false;
        }
        return true;
    }
    DebugLog(QStringLiteral("Podłączanie do ") + CadProgramName + QLatin1Char(' ') +
             CadPlatformCode(CadPlatform, CadVersion));
    if (CadUseOle || CadPlatform == cadIcad || CadPlatform == cadTurboCad || CadPlatform == cadDesignCad ||
        CadPlatform == cadCorelDraw) {
        DebugLog(QStringLiteral("OLE włączone"));
        // Only the positive results 1 to 3 stand for a usable link; 0, -1 and -4 all count as
        // failure here.
        CadLinkActive = ConnectCadOle() > 0;
        if (!CadLinkActive) {
            DebugLog(QStringLiteral("Podłączenie do OLE nie powiodło się"));
            CadConnected = false;
        }
        return true;
    }

    DebugLog(QStringLiteral("DDE włączone"));
    // DisconnectCad destroys the conversation object, so each DDE connection after it starts with
    // a new one.
    if (!CadDdeConversation)
        CadDdeConversation = std::make_unique<TDdeClientConv>();
    if (CadPlatform == cadUstn7 || CadPlatform == cadUstn) {
        CadLinkActive = CadDdeConversation->SetLink(QStringLiteral("Ustn"), QStringLiteral("keyin"));
    } else if (CadPlatform == cadAcad || CadPlatform == cadAcadR14) {
        // AutoCAD R14 over DDE answers to the same services as the later releases.
        CadLinkActive = false;
        // The titles are checked before any DDE service is asked. If no window begins with
        // "AutoCAD " and none contains "Civil" or ".dwg", the link stays inactive without trying
        // the service names.
        if (FindWindowByTitle(QStringLiteral("AutoCAD "), 1) != 0 || FindWindowByTitle(QStringLiteral("Civil"), 0) != 0 ||
            FindWindowByTitle(QStringLiteral(".dwg"), 0) != 0) {
            const QStringList services = AcadDdeServices();
            // An index below 1 means no service has answered yet, so all names are tried in turn
            // and the position of the first that accepts is remembered for later connections.
            if (CadDdeServiceIndex < 1) {
                for (int position = 1; position <= services.size(); ++position) {
                    if (!CadDdeConversation->SetLink(services.at(position - 1), QStringLiteral("SYSTEM")))
                        continue;
                    CadLinkActive = true;
                    CadDdeServiceIndex = position;
                    // Position 1 is the "AutoCAD LT.DDE" service. The same 122 is stored by
                    // GetRunningCadObject when the application's name contains "autocad lt".
                    if (position == 1)
                        CadVersion = 122;
                    // Position 9 is R19 and keeps the prefix; position 10, R20, is the first that
                    // clears it.
                    if (position > 9)
                        CadCommandPrefix.clear();
                    break;
                }
            } else if (CadDdeServiceIndex <= services.size()) {
                // The remembered position counts from 1 and the list from 0: index 10 asks
                // services.at(9), "AutoCAD.R20.DDE".
                CadLinkActive = CadDdeConversation->SetLink(services.at(CadDdeServiceIndex - 1), QStringLiteral("SYSTEM"));
            }
        }
    } else {
        CadLinkActive = false;
    }
    // Unlike the branches above, a failed DDE attempt leaves CadConnected true. The caller still
    // has to call DisconnectCad, or the next ConnectCad returns false at its first check.
    if (!CadLinkActive) {
        if (CadInteractive)
            ShowCadNotRunning();
        DebugLog(QStringLiteral("Podłączenie do DDE nie powiodło się"));
    }
    return true;
}

void DisconnectCad()
{
    // What is released depends on CadUseOle and CadPlatform as they stand now, so both should
    // still describe the connection being closed. CadServerApplication and CadApplicationDispatch
    // are kept for CloseCadLink. CadLinkActive is not touched either, so after this call it still
    // shows the outcome of the last attempt.
    DebugLog(QStringLiteral("Zakończono połączenie z CAD"));
    CadConnected = false;
    if (CadUseOle) {
        CadApplication.clear();
        if (CorvaneIsAcadLike(CadPlatform)) {
            CadDocument.clear();
            CadUtility.clear();
            CadModelSpace.clear();
        } else if (CadPlatform == cadTurboCad) {
            CadDocument.clear();
            CadActiveView.clear();
        } else if (CadPlatform == cadDesignCad) {
            CadDocument.clear();
            CadModelSpace.clear();
        }
    }
    if (CadDdeConversation)
        CadDdeConversation->CloseLink();
    CadDdeConversation.reset();
}

bool ReconnectCad()
{
    // Disconnecting comes first because ConnectCad does nothing while CadConnected is set.
    DisconnectCad();
    return ConnectCad();
}

void CloseCadLink()
{
    // Inside the host process nothing is released here, neither the connection nor the stored
    // objects.
    if (CadInHostProcess)
        return;
    if (CadConnected) {
        if (CadDdeConversation)
            CadDdeConversation->CloseLink();
        DisconnectCad();
    }
    // These releases do not depend on CadConnected or on the platform, so they also reach objects
    // that DisconnectCad leaves alone, such as the document of a MicroStation or CorelDRAW link.
    // Objects taken from the document are released ahead of the application.
    CadDdeConversation.reset();
    CadDocument.clear();
    CadUtility.clear();
    CadModelSpace.clear();
    CadApplication.clear();
    CadServerApplication.clear();
    CadApplicationDispatch.reset();
}

int ConnectCadOle()
{
    // The result is a code. 1 means the previous objects still answer, 2 that the previous
    // application no longer gives its document, 3 that the document changed or its child object no
    // longer answers. 0 means no platform or no application object, -1 that automation is not in
    // use, and -4 that the program has no usable document.
    EnsureCadPlatform();
    if (CadPlatform == cadNone)
        return 0;
    // The built-in editor has no automation road.
    if (!CadUseOle || CadPlatform == cadRvxCad)
        return -1;
    QVariant application;
    // An empty ProgID lets GetRunningCadObject choose the names for the platform. The catch is
    // needed because its TurboCAD and DesignCAD cases pass exceptions on.
    try {
        GetRunningCadObject(QString(), application);
    } catch (...) {
        application.clear();
    }
    // Read only after the search, since GetRunningCadObject can change CadPlatform from cadIcad to
    // cadAcad.
    const QString documentProperty = CorvaneDocumentProperty(CadPlatform);
    if (!VarIsOleObject(application) || documentProperty.isEmpty()) {
        if (CadInteractive)
            ShowCadNotRunning();
        return 0;
    }

    // Whether the objects of the previous connection still answer tells a caller that the CAD
    // program or its drawing changed in between.
    bool found = false;
    // Both probes have to run before CadApplication and CadDocument are assigned below, as the old
    // objects are gone after that. The values read are dropped; only whether the calls worked
    // counts.
    CorvaneTryGet(CadApplication, documentProperty, found);
    int result = found ? 1 : 2;
    QString previousChild;
    if (CorvaneIsAcadLike(CadPlatform))
        previousChild = QStringLiteral("Utility");
    else if (CadPlatform == cadTurboCad)
        previousChild = QStringLiteral("ActiveView");
    else if (CadPlatform == cadDesignCad)
        previousChild = QStringLiteral("Entities");
    // MicroStation and CorelDRAW have no child object to probe, so for them the result stays 1 or
    // 2.
    if (!previousChild.isEmpty()) {
        CorvaneTryGet(CadDocument, previousChild, found);
        if (!found)
            result = 3;
    }

    CadApplication = application;
    try {
        CadDocument = OleGet(CadApplication, documentProperty);
        // The exception only leads to the catch below, so a missing document and a failed property
        // read end the same way, with -4.
        if (!VarIsOleObject(CadDocument))
            throw EOleError(QStringLiteral("No active document"));
        if (CorvaneIsAcadLike(CadPlatform)) {
            CadUtility = OleGet(CadDocument, QStringLiteral("Utility"));
            CadModelSpace = OleGet(CadDocument, QStringLiteral("ModelSpace"));
        } else if (CadPlatform == cadTurboCad) {
            CadActiveView = OleGet(CadDocument, QStringLiteral("ActiveView"));
        } else if (CadPlatform == cadDesignCad) {
            CadModelSpace = OleGet(CadDocument, QStringLiteral("Entities"));
        }
    } catch (...) {
        // The program runs but has no usable document: no objects of it are kept.
        CadDocument.clear();
        CadUtility.clear();
        CadModelSpace.clear();
        CadActiveView.clear();
        return -4;
    }

    if (CorvaneIsAcadLike(CadPlatform)) {
        const QString fullName = CorvaneTryGet(CadDocument, QStringLiteral("FullName"), found).toString();
        // A different drawing overrides the result so far. If A.dwg was remembered and B.dwg is
        // now active, a result of 1 becomes 3 and B.dwg is stored, so the next call with B.dwg
        // does not report this change again. A name that cannot be read counts as empty text.
        if (fullName != CadDrawingFullName) {
            CadDrawingFullName = fullName;
            result = 3;
        }
    }
    return result;
}

void GetActiveCadObject(const QString &aProgId, QVariant &aApplication)
{
    // In server mode the object comes from CadServerApplication whatever the ProgID is; the ProgID
    // appears only in the error text. The function throws when there is no such object, and
    // CorvaneTryActive turns that into false.
    if (CadUseServer) {
        if (!VarIsOleObject(CadServerApplication))
            throw EOleError(QStringLiteral("Operation unavailable (%1)").arg(aProgId));
        aApplication = CadServerApplication;
        return;
    }
    const TAutomationRef object = GetActiveOleObject(aProgId);
    // This reference is kept apart from the variant given to the caller. It stays until another
    // object is fetched or created, or until CloseCadLink resets it.
    CadApplicationDispatch = object;
    aApplication = OleVariant(object);
}

void CreateOleObjectGuarded(const QString &aProgId, QVariant &aApplication)
{
    // The stored guard is consulted only while CadUseAutoSettings is on. With it off the creation
    // is always tried, and a stored "2" ends up as "1" once the call returns.
    if (CadUseAutoSettings) {
        QString guard = RegReadString(HKEY_CURRENT_USER, CadCrashGuardKey, aProgId);
        if (guard == QLatin1String("0")) {
            // Lives to the end of this block, so it spans the dialog and the handling of its
            // answer.
            const TCadDetectWindowSuspension detectWindowAside;
            const int answer = CadClientMessageDlg(
                TranslateUserMsg(QStringLiteral("CorvanecoErrorDetected"),
                                 QStringLiteral("Wykryto problem podczas ostatniego uruchomienia.#13Kliknij Tak aby "
                                                "spróbować ponownie z zachowaniem tych samych ustawień.#13Kliknij Nie, "
                                                "jeśli chcesz zmienić ustawienia na bardziej kompatybilne - może to "
                                                "spowodować zmniejszenie wydajności.")),
                TMsgDlgType::mtError, mbYes | mbNo, 0);
            // Only No is a refusal. It is stored as "2", so later attempts fail at once without
            // asking again; any other answer goes on to a new creation.
            if (answer == mrNo) {
                RegWriteString(HKEY_CURRENT_USER, CadCrashGuardKey, aProgId, QStringLiteral("2"));
                guard = QStringLiteral("2");
            }
        }
        // Reported as an OLE error, so that callers handle a refused class like one that cannot be
        // created. CorvaneTryObject logs it and returns false.
        if (guard == QLatin1String("2"))
            throw EOleError(QStringLiteral("Invalid class string (%1)").arg(aProgId));
    }
    // Must be stored before the call: if the process dies inside CreateOleObject, this "0" is what
    // the next run finds and asks about. Written afterwards, it could not record a crash.
    RegWriteString(HKEY_CURRENT_USER, CadCrashGuardKey, aProgId, QStringLiteral("0"));
    TAutomationRef object;
    try {
        object = CreateOleObject(aProgId);
    } catch (...) {
        // An exception is an ordinary failure that the program survived, so the guard is set to
        // "1" and the next attempt does not ask.
        RegWriteString(HKEY_CURRENT_USER, CadCrashGuardKey, aProgId, QStringLiteral("1"));
        throw;
    }
    CadApplicationDispatch = object;
    aApplication = OleVariant(object);
    RegWriteString(HKEY_CURRENT_USER, CadCrashGuardKey, aProgId, QStringLiteral("1"));
}

void GetRunningCadObject(const QString &aProgId, QVariant &aApplication)
{
    // Cleared first, so that a return without an object is seen as "nothing running". Besides the
    // object, the search may correct CadProgramName, CadVersion and even CadPlatform, so callers
    // should read those afterwards. The TurboCAD and DesignCAD cases let exceptions through; the
    // others catch them.
    aApplication.clear();
    EnsureCadPlatform();
    switch (CadPlatform) {
    case cadUstn7:
    case cadUstn: {
        const QString progId = !aProgId.isEmpty()           ? aProgId
                               : CadPlatform == cadUstn7 ? QStringLiteral("MicroStation.Application")
                                                         : QStringLiteral("MicroStationDGN.Application");
        // Creation is a second choice, tried only when CadGetComObjMode is 1, which
        // UstnProbeSettle sets after a successful creation, and while a MicroStation window
        // exists.
        if (!CorvaneTryActive(progId, aApplication) && CadGetComObjMode == 1 &&
            PlatformFindWindow(QStringLiteral("MstnTop"), QString()) != 0)
            CorvaneTryCreateGuarded(progId, aApplication);
        if (!VarIsOleObject(aApplication))
            return;
        // MicroStation answers without a design file open; such an object is of no use.
        bool usable = false;
        // Each ProgID has its own test for an open file: the V8 object has a flag, the V7 object
        // gives a file name that must not be empty. A ProgID other than these two leaves usable
        // false, and its object is dropped.
        try {
            if (progId.compare(QLatin1String("MicroStationDGN.Application"), Qt::CaseInsensitive) == 0)
                usable = OleGet(aApplication, QStringLiteral("HasActiveDesignFile")).toBool();
            else if (progId.compare(QLatin1String("MicroStation.Application"), Qt::CaseInsensitive) == 0)
                usable = !OleGet(OleGet(aApplication, QStringLiteral("MbeDgnInfo")), QStringLiteral("dgnFileName"))
                              .toString()
                              .isEmpty();
        } catch (...) {
            usable = false;
        }
        if (!usable)
            aApplication.clear();
        return;
    }
    case cadAcad: {
        QString answered;
        // A ProgID given by the caller is the only one tried. Otherwise the names without a
        // version go first, and the long family list follows only when neither answers.
        if (!aProgId.isEmpty()) {
            if (CorvaneTryActive(aProgId, aApplication))
                answered = aProgId;
        } else if (CorvaneTryActive(QStringLiteral("AutoCad.Application"), aApplication)) {
            answered = QStringLiteral("AutoCad.Application");
        } else if (CorvaneTryActive(QStringLiteral("BricscadApp.AcadApplication"), aApplication)) {
            CadProgramName = QStringLiteral("Bricscad");
            answered = QStringLiteral("BricscadApp.AcadApplication");
        } else {
            // The registry test is left out in server mode, where the object does not come from
            // looking up the ProgID.
            answered = CorvaneFirstActive(AcadFamilyProgIds(), !CadUseServer, aApplication);
            if (answered.startsWith(QLatin1String("BricscadApp"), Qt::CaseInsensitive))
                CadProgramName = QStringLiteral("Bricscad");
            else if (answered.startsWith(QLatin1String("ZwCAD+"), Qt::CaseInsensitive))
                CadProgramName = QStringLiteral("ZwCAD+");
        }
        if (answered.isEmpty())
            return;
        bool found = false;
        const QString name = CorvaneTryGet(aApplication, QStringLiteral("Name"), found).toString().toLower();
        // The name reported by the application has the last word over what the ProgID suggested.
        // "zwcad+" has to be tested before "zwcad", which it contains. When the name cannot be
        // read it is empty and nothing changes.
        if (name.contains(QLatin1String("bricscad")))
            CadProgramName = QStringLiteral("Bricscad");
        else if (name.contains(QLatin1String("autocad lt")))
            CadVersion = 122;
        else if (name.contains(QLatin1String("zwcad+")))
            CadProgramName = QStringLiteral("ZwCAD+");
        else if (name.contains(QLatin1String("zwcad")))
            CadProgramName = QStringLiteral("ZwCAD");
        return;
    }
    case cadIcad: {
        if (!aProgId.isEmpty()) {
            CorvaneTryActive(aProgId, aApplication);
            return;
        }
        // The configured class goes first and "ICAD.Application" second, unless they are the same
        // name. Both are tried without the registry test, which applies only to the family list
        // below.
        QStringList first{CadIcadClassString};
        if (CadIcadClassString.compare(QLatin1String("ICAD.Application"), Qt::CaseInsensitive) != 0)
            first << QStringLiteral("ICAD.Application");
        if (!CorvaneFirstActive(first, false, aApplication).isEmpty())
            return;
        const QString answered = CorvaneFirstActive(IcadFamilyProgIds(), true, aApplication);
        // The comparison ignores case, so "ZwCAD+.Application" also begins with "ZWCAD" and has to
        // be caught first. This product continues as cadAcad, and the rest of the connection then
        // follows that platform.
        if (answered.startsWith(QLatin1String("ZwCAD+"), Qt::CaseInsensitive)) {
            CadProgramName = QStringLiteral("ZwCAD+");
            CadPlatform = cadAcad;
        } else if (answered.startsWith(QLatin1String("ZWCAD"), Qt::CaseInsensitive)) {
            CadProgramName = QStringLiteral("ZwCAD");
        } else if (answered.startsWith(QLatin1String("PCAD_AC_X"), Qt::CaseInsensitive)) {
            CadProgramName = QStringLiteral("Ares");
        }
        return;
    }
    case cadTurboCad:
        GetActiveCadObject(aProgId.isEmpty() ? QStringLiteral("TurboCAD.Application") : aProgId, aApplication);
        return;
    case cadDesignCad: {
        // Version 411 selects the Express edition; ActivateCadWindow uses the same number to
        // choose the window class.
        const QString progId = !aProgId.isEmpty()   ? aProgId
                               : CadVersion == 411 ? QStringLiteral("DesignCADExpress.Application")
                                                   : QStringLiteral("DesignCAD.Application");
        GetActiveCadObject(progId, aApplication);
        return;
    }
    case cadCorelDraw: {
        QString progId = aProgId.isEmpty() ? CorvaneCorelProgId(true) : aProgId;
        // Two attempts at most. With a "CorelDRAW X4" window and no ProgID given, the first uses
        // CorelDRAW.Application.14 and, if that can be neither found nor created, the second uses
        // CorelDRAW.Application. Without a Corel window the ProgID is empty and nothing is
        // created.
        for (int attempt = 0; attempt < 2 && !progId.isEmpty(); ++attempt) {
            if (CorvaneTryActive(progId, aApplication) || CorvaneTryCreateGuarded(progId, aApplication))
                return;
            progId = CorvaneCorelProgId(false);
        }
        aApplication.clear();
        return;
    }
    default:
        return;
    }
}

void ActivateCadWindow()
{
    EnsureCadPlatform();
    if (CadPlatform == cadNone)
        return;
    if (CadPlatform == cadRvxCad) {
        // The shared pointer keeps the editor alive during the call. A window that cannot be
        // raised is only logged, so no exception reaches the caller.
        if (const std::shared_ptr<ICadLinkEditor> editor = GetCadLinkEditor()) {
            try {
                editor->RaiseEditorWindow();
            } catch (...) {
                DebugLog(QStringLiteral("ActivateCadWindow: the editor's window did not come up"));
            }
        }
        return;
    }
    // The platforms found through their application object ask it in one connection.
    const bool asksApplication = CadPlatform == cadUstn || CadPlatform == cadAcad || CadPlatform == cadIcad;
    // For the other platforms the && skips ConnectCad altogether. False also covers a connection
    // held by an outer caller: its objects are used below and left open.
    const bool opened = asksApplication && ConnectCad();
    bool found = false;
    TWindowHandle window = 0;
    // CadPlatform is read again after connecting, so a program found as ZwCAD+ under cadIcad is
    // handled by the cadAcad case.
    switch (CadPlatform) {
    case cadUstn7:
        window = PlatformFindWindow(QStringLiteral("MstnTop"), QString());
        break;
    case cadUstn: {
        const QString caption = CorvaneTryGet(CadApplication, QStringLiteral("Caption"), found).toString();
        window = caption.isEmpty() ? PlatformFindWindow(QStringLiteral("MstnTop"), QString())
                                   : CorvaneWindowByTitle(caption, 1);
        break;
    }
    case cadAcad: {
        // The window handle is asked for under two property names. If neither exists or the value
        // is 0, the title is searched instead, by the application's caption or, without one, by
        // "AutoCAD".
        QVariant handle = CorvaneTryGet(CadApplication, QStringLiteral("HWND"), found);
        if (!found)
            handle = CorvaneTryGet(CadApplication, QStringLiteral("Hwnd32"), found);
        if (found && handle.toULongLong() != 0) {
            window = static_cast<TWindowHandle>(handle.toULongLong());
        } else {
            const QString caption = CorvaneTryGet(CadApplication, QStringLiteral("Caption"), found).toString();
            window = CorvaneWindowByTitle(caption.isEmpty() ? QStringLiteral("AutoCAD") : caption, 1);
        }
        break;
    }
    case cadIcad: {
        const QString caption = CorvaneTryGet(CadApplication, QStringLiteral("Caption"), found).toString();
        // The caption is preferred; the window classes are a fallback for a program that does not
        // give one. ZwCAD has its own class, the others are tried under two IntelliCAD names.
        if (found && !caption.isEmpty()) {
            window = CorvaneWindowByTitle(caption, 1);
        } else if (CadProgramName == QLatin1String("ZwCAD")) {
            window = PlatformFindWindow(QStringLiteral("ZwCADApplicationWindow"), QString());
        } else {
            window = PlatformFindWindow(QStringLiteral("IntelliCADApplicationWindow"), QString());
            if (!window)
                window = PlatformFindWindow(QStringLiteral("ICADApplicationWindow"), QString());
        }
        break;
    }
    case cadTurboCad:
        window = CorvaneWindowByTitle(QStringLiteral("TurboCAD"), 0);
        break;
    case cadDesignCad:
        window = PlatformFindWindow(CadVersion == 411 ? QStringLiteral("DesignCADExpress16")
                                                      : QStringLiteral("DesignCAD3DMAX16"),
                                    QString());
        break;
    case cadCorelDraw:
        window = CorvaneWindowByTitle(QStringLiteral("Corel"), 0);
        break;
    default:
        break;
    }
    // Closed before the window is raised, which is possible because the handle is a plain value
    // and needs none of the released objects.
    if (opened)
        DisconnectCad();
    if (!window)
        return;
    if (!PlatformIsWindowVisible(window))
        PlatformShowWindowNormal(window);
    PlatformSetForegroundWindow(window);
}

// ---------------------------------------------------------------------------------------------
// MicroStation probes

namespace {

const QString UstnV7ProgId = QStringLiteral("MicroStation.Application");
const QString UstnV8ProgId = QStringLiteral("MicroStationDGN.Application");

// V8 answers "8.01" and later; compared as the stored single-precision value, so that a reported
// 8.01 itself counts as V8.
constexpr float UstnV8FirstVersion = 8.01f;

bool UstnProbeWindowExists()
{
    // Both MicroStation probes start with this check and leave every setting untouched when the
    // window is missing.
    return PlatformFindWindow(QStringLiteral("MstnTop"), QString()) != 0;
}

// The DDE conversation with MicroStation on the platform, opened silently; true when it answered.
// A conversation that did not answer is closed, so that no half-open connection outlives the probe.
bool UstnProbeDde(int aPlatform)
{
    // With CadUseOle off, ConnectCad takes its DDE branch for both MicroStation platforms. It
    // expects no open connection, since ConnectCad would otherwise return without trying.
    // CadUseOle and CadPlatform stay changed, so a caller that gives up has to restore the
    // platform. After success the conversation remains open for UstnProbeVersion, and the caller
    // closes it.
    CadUseOle = false;
    CadPlatform = aPlatform;
    const bool saveInteractive = CadInteractive;
    // Switched off so that a failed probe does not bring up the "not running" message. It is
    // restored after the catch, so an exception from ConnectCad cannot leave it off.
    CadInteractive = false;
    try {
        ConnectCad();
    } catch (...) {
        CadLinkActive = false;
    }
    CadInteractive = saveInteractive;
    if (!CadLinkActive)
        DisconnectCad();
    return CadLinkActive;
}

// The version MicroStation reports over the open DDE conversation; 0 when it cannot be read.
float UstnProbeVersion()
{
    try {
        // A version that cannot be read becomes 0, which is below 8.01, so the callers go on as
        // for V7.
        return GetCadProductVersion();
    } catch (...) {
        return 0;
    }
}

// Settles on the platform after a guarded or direct creation: the settings are loaded afresh for
// it and automation is used only when the object could be created.
bool UstnProbeSettle(int aPlatform, bool aCreated)
{
    // The platform has to be set before the load, which is done for it. CadGetComObjMode and
    // CadUseOle are set after the load, so that nothing loaded replaces them. When creation
    // failed, the result is still true: the platform is settled and is used without automation.
    CadPlatform = aPlatform;
    LoadCadLinkSettings();
    if (aCreated)
        CadGetComObjMode = 1;
    CadUseOle = aCreated;
    return true;
}

bool UstnProbeCreateGuarded(const QString &aProgId, const char *aFailedLog)
{
    QVariant application;
    // Only the success counts here; the variant is dropped at the end. The reference that
    // CreateOleObjectGuarded stored in CadApplicationDispatch remains.
    const bool created = CorvaneTryCreateGuarded(aProgId, application);
    if (!created)
        DebugLog(QString::fromUtf8(aFailedLog));
    return created;
}

// MicroStation XM: no DDE, but the V8 object can be created.
bool UstnProbeXm(bool aGuarded, int aPrevious)
{
    QVariant application;
    bool created = false;
    // The guarded road goes through the registry values and may ask the user; the direct one does
    // neither and drops the object at once. ConnectUstnV7 uses the first, ConnectUstnV8 the
    // second.
    if (aGuarded) {
        created = CorvaneTryCreateGuarded(UstnV8ProgId, application);
    } else {
        try {
            created = CreateOleObject(UstnV8ProgId) != nullptr;
        } catch (...) {
            created = false;
        }
    }
    if (!created) {
        DebugLog(QStringLiteral("ole z użyciem CreateOleObject dla ustn v8 (XM) nie powiodło się"));
        // UstnProbeDde has already changed the platform by now, so the one from before the probe
        // is put back.
        CadPlatform = aPrevious;
        return false;
    }
    // Set before UstnProbeSettle, so the version is already in place when the settings are loaded.
    CadVersion = 201;
    return UstnProbeSettle(cadUstn, true);
}

} // namespace

bool ConnectUstnV8(bool aAllowV7)
{
    // The search goes from the cheapest proof to the heaviest: a running V8 object, then the
    // version over DDE, then a creation. True means CadPlatform and CadUseOle are chosen, not that
    // a connection is open. False leaves CadPlatform as it was on entry.
    if (!UstnProbeWindowExists())
        return false;
    const int previous = CadPlatform;
    QVariant application;
    DebugLog(QStringLiteral("Próbuję ole dla Ustn v8"));
    if (CorvaneTryActive(UstnV8ProgId, application)) {
        CadPlatform = cadUstn;
        CadUseOle = true;
        return true;
    }
    DebugLog(QStringLiteral("getobj dla Ustn v8 nie powiodło się"));

    DebugLog(QStringLiteral("Próbuję dde dla ustn"));
    if (UstnProbeDde(cadUstn)) {
        DebugLog(QStringLiteral("dde powiodło się, sprawdzam wersję ustn"));
        const float version = UstnProbeVersion();
        // The conversation served only to read the version and is closed before the platform may
        // change.
        DisconnectCad();
        // A reported 8.01 is not below the limit and counts as V8, while 7.1 or an unreadable 0
        // takes the V7 road.
        if (version < UstnV8FirstVersion) {
            if (!aAllowV7) {
                CadPlatform = previous;
                return false;
            }
            DebugLog(QStringLiteral("Próbuję ole dla Ustn v7"));
            if (CorvaneTryActive(UstnV7ProgId, application)) {
                CadPlatform = cadUstn7;
                CadUseOle = true;
                return true;
            }
            DebugLog(QStringLiteral("getobj dla Ustn v7 nie powiodło się"));
            DebugLog(QStringLiteral("Próbuję jeszcze raz ole z użyciem CreateOleObject dla ustn v7"));
            const bool created =
                UstnProbeCreateGuarded(UstnV7ProgId, "ole z użyciem CreateOleObject dla ustn v7 nie powiodło się");
            // Settles on V7 either way: with automation when the object could be created,
            // otherwise over DDE, which has just answered.
            return UstnProbeSettle(cadUstn7, created);
        }
        DebugLog(QStringLiteral("Próbuję jeszcze raz ole z użyciem CreateOleObject dla ustn v8"));
        const bool created =
            UstnProbeCreateGuarded(UstnV8ProgId, "ole z użyciem CreateOleObject dla ustn v8 nie powiodło się");
        return UstnProbeSettle(cadUstn, created);
    }

    DebugLog(QStringLiteral("dde dla ustn nie powiodło się"));
    DebugLog(QStringLiteral("Próbuję jeszcze raz ole z użyciem CreateOleObject dla ustn v8 (XM)"));
    return UstnProbeXm(false, previous);
}

bool ConnectUstnV7(bool aAllowV8)
{
    // Mirrors ConnectUstnV8 with V7 asked first. A true result again means that platform and link
    // type are chosen.
    if (!UstnProbeWindowExists())
        return false;
    const int previous = CadPlatform;
    QVariant application;
    DebugLog(QStringLiteral("Próbuję OLE dla Ustn v7"));
    if (CorvaneTryActive(UstnV7ProgId, application)) {
        CadPlatform = cadUstn7;
        CadUseOle = true;
        // With aAllowV8 false, an answer under the V7 name does not settle the matter: control
        // goes on to the DDE probe, which reads the version and gives up at 8.01 or later.
        if (aAllowV8) {
            // MicroStation V8 answers under the V7 name too; its version tells them apart.
            if (UstnProbeVersion() < UstnV8FirstVersion)
                return true;
            CadPlatform = cadUstn;
            // Passing false stops the V8 probe from falling back to V7, so the two functions
            // cannot keep calling for each other's version.
            return ConnectUstnV8(false);
        }
    } else {
        DebugLog(QStringLiteral("GetObj dla Ustn v7 nie powiodło się"));
    }

    DebugLog(QStringLiteral("Próbuję DDE dla ustn"));
    if (UstnProbeDde(cadUstn7)) {
        DebugLog(QStringLiteral("DDE powiodło się, sprawdzam wersję ustn"));
        const float version = UstnProbeVersion();
        DisconnectCad();
        if (version < UstnV8FirstVersion) {
            DebugLog(QStringLiteral("Próbuję jeszcze raz ole z użyciem CreateOleObject dla ustn v7"));
            const bool created =
                UstnProbeCreateGuarded(UstnV7ProgId, "ole z użyciem CreateOleObject dla ustn v7 nie powiodło się");
            return UstnProbeSettle(cadUstn7, created);
        }
        // MicroStation answered but is V8, which this caller does not accept, so the platform
        // changed by the probe is put back.
        if (!aAllowV8) {
            CadPlatform = previous;
            return false;
        }
        DebugLog(QStringLiteral("Próbuję ole dla Ustn v8"));
        if (CorvaneTryActive(UstnV8ProgId, application)) {
            CadPlatform = cadUstn;
            CadUseOle = true;
            return true;
        }
        DebugLog(QStringLiteral("Próbuję jeszcze raz ole z użyciem CreateOleObject dla ustn v8"));
        const bool created =
            UstnProbeCreateGuarded(UstnV8ProgId, "ole z użyciem CreateOleObject dla ustn v8 nie powiodło się");
        return UstnProbeSettle(cadUstn, created);
    }

    DebugLog(QStringLiteral("DDE dla ustn nie powiodło się"));
    // Without DDE only the XM case is left, and that is a V8 product, so it is tried only when V8
    // is allowed.
    if (!aAllowV8) {
        CadPlatform = previous;
        return false;
    }
    DebugLog(QStringLiteral("Próbuję jeszcze raz ole z użyciem CreateOleObject dla ustn v8 (XM)"));
    return UstnProbeXm(true, previous);
}
