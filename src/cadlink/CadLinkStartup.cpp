#include "CadLinkStartup.h"
#include "CadLinkStartup_p.h"

#include "CadActiveSettings.h"
#include "CadLinkDetect.h"
#include "CadLinkEditor.h"
#include "CadLinkSettings.h"
#include "CadProductVersion.h"
#include "CadShapeInput.h"
#include "Corvane.h"
#include "DebugLog.h"
#include "Lang.h"
#include "RvxUtils.h"

#include <algorithm>

void CadLinkStartupChooseVbaProject(const QString &aName)
{
    const QString path = aName.isEmpty() ? QString() : FindCorvaneFile(aName);
    if (path.isEmpty()) {
        CadUseVba = false;
        CadPreferVba = false;
    }
    CadVbaProjectFile = path;
}

namespace {

// Starts of the link under way: a start inside another (from a window it shows) chooses nothing anew.
int &CadLinkStartDepth()
{
    static int depth = 0;
    return depth;
}

struct TCadLinkStartScope {
    TCadLinkStartScope() { ++CadLinkStartDepth(); }
    ~TCadLinkStartScope() { --CadLinkStartDepth(); }
    TCadLinkStartScope(const TCadLinkStartScope &) = delete;
    TCadLinkStartScope &operator=(const TCadLinkStartScope &) = delete;
};

// The first platform of the preferred order that can be chosen here; none when no place can.
int CadFirstChoosablePlatform()
{
    const auto first = std::find_if(CadPreferredPlatforms.begin(), CadPreferredPlatforms.end(),
                                    [](int aPlatform) { return IsCadPlatformChoosable(aPlatform); });
    return first == CadPreferredPlatforms.end() ? cadNone : *first;
}

// ConnectCad with the link's windows shown only when no window was shown since aShownBefore:
// one start shows the not-running window at most once.
bool CadLinkStartupConnectOnce(int aShownBefore)
{
    const bool saveInteractive = CadInteractive;
    if (CadNotRunningShownCount() != aShownBefore)
        CadInteractive = false;
    const bool result = ConnectCad();
    CadInteractive = saveInteractive;
    return result;
}

bool CadLinkStartupAcad()
{
    const int shownBefore = CadNotRunningShownCount();
    CadCommandPrefix = QStringLiteral("(command)\r");
    CadIcadPointObjects = false;
    bool result = false;
    if (CadConnected) {
        // The link came from the command line or the server: the objects are taken afresh.
        ConnectCadOle();
        CadLinkActive = true;
        result = true;
    } else {
        result = ConnectCad();
    }
    QString path;
    if (CadConnected && CadUseOle) {
        try {
            path = OleGet(CadApplication, QStringLiteral("Path")).toString();
        } catch (...) {
            path.clear();
        }
        // Release 20 on needs no prefix ahead of typed commands.
        try {
            if (LooseStrToFloat(OleGet(CadApplication, QStringLiteral("Version")).toString()) >= 20)
                CadCommandPrefix.clear();
        } catch (...) {
        }
    }
    // The flag of a 32-bit program seeing a 64-bit CAD program is never set: Linux runs no 32-bit emulation.
    if (CadProgramName == QLatin1String("Bricscad")) {
        if (path.contains(QLatin1String("V11")))
            CadLinkStartupChooseVbaProject(QStringLiteral("Corvane_1_Brics11_2.dvb"));
        else if (path.contains(QLatin1String("V12")))
            CadLinkStartupChooseVbaProject(QStringLiteral("Corvane_1_Brics12_2.dvb"));
        else
            CadLinkStartupChooseVbaProject(QString());
    } else if (CadProgramName == QLatin1String("ZwCAD+")) {
        CadLinkStartupChooseVbaProject(QString());
    } else {
        CadLinkStartupChooseVbaProject(QStringLiteral("Corvane_1_2.dvb"));
    }

    if (!CadLinkActive && CadUseAutoSettings && CadProgramName != QLatin1String("Bricscad") &&
        CadProgramName != QLatin1String("ZwCAD+")) {
        CadUseOle = !CadUseOle;
        CadConnected = false;
        result = CadLinkStartupConnectOnce(shownBefore);
    }

    if (CadConnected && CadUseOle && CadProgramName == QLatin1String("Bricscad")) {
        try {
            const QString version = OleGet(CadApplication, QStringLiteral("Version")).toString();
            bool ok = false;
            const double number = version.left(4).trimmed().toDouble(&ok);
            if (ok && number >= 17)
                CadVersion = 126;
        } catch (...) {
        }
    }
    return result;
}

bool CadLinkStartupDesignCad()
{
    CadServerTested = 0;
    // DesignCAD Express is tried first, silently.
    CadVersion = 411;
    const bool saveInteractive = CadInteractive;
    CadInteractive = false;
    bool result = ConnectCad();
    CadInteractive = saveInteractive;
    if (!CadLinkActive) {
        CadConnected = false;
        CadVersion = 0;
        result = ConnectCad();
    }
    if (CadConnected && CadUseOle) {
        CadDcadNoBoundingBox = false;
        try {
            QVariantList box{0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
            OleCallOut(CadDocument, QStringLiteral("DrawingBoundingBox"), box);
        } catch (...) {
            CadDcadNoBoundingBox = true;
        }
    }
    return result;
}

} // namespace

bool InitCadLink()
{
    DebugLog(QStringLiteral("Inicjalizacja Corvane"));
    const TCadLinkStartScope starting;
    LoadCadLinkSettings();
    CadServerTested = -1;

    if (CadPlatform == cadNone) {
        if (CadAutoDetectPlatform && CadFirstChoosablePlatform() == cadRvxCad) {
            // The editor first in the order answers the detection's first try: no detection runs.
            CadPlatform = cadRvxCad;
            LoadCadLinkSettings();
        } else if (CadAutoDetectPlatform) {
            DebugLog(QStringLiteral("Rozpoczynam wykrywanie CADa"));
            CadDetecting = true;
            if (!DetectCadPlatform()) {
                CadDetecting = false;
                CadLinkActive = false;
                DebugLog(QStringLiteral("Nie rozpoznano CADa"));
                CadProgramName = QStringLiteral("CAD");
                if (CadInteractive)
                    ShowCadNotRunning();
                CadProgramName = CadProductName(CadPlatform);
                return false;
            }
            // The detection has found the channel too: it is not changed again in this run.
            CadDetecting = false;
            CadUseAutoSettings = false;
            if (CadConnected)
                return false; // the connection the detection left open stays open
        } else {
            DebugLog(QStringLiteral("Okno wyboru CADa"));
            ShowCadSelectDialog();
        }
        if (CadPlatform == cadNone)
            return false;
    }

    CadProgramName = CadProductName(CadPlatform);
    CadNotRespondingText = TranslateUserMsg(QStringLiteral("CorvaneNotResponding"),
                                            QStringLiteral("Program %s nie odpowiedział."))
                               .replace(QStringLiteral("%s"), CadProgramName);
    DebugLog(QStringLiteral("Początkowe podłączanie do ") + CadProgramName + QLatin1Char(' ') +
             CadPlatformCode(CadPlatform, CadVersion));
    if (CadUseAutoSettings)
        DebugLog(QStringLiteral("Włączony tryb Auto"));

    bool result = false;
    switch (CadPlatform) {
    case cadUstn7:
        CadServerTested = 0;
        // Which MicroStation answers, and how, is probed unless the server handed it over.
        if (CadUseAutoSettings && !CadUseServer &&
            !ConnectUstnV7(CadDetecting && IsCadPlatformSupported(cadUstn)))
            LoadCadLinkSettings();
        result = ConnectCad();
        break;
    case cadUstn:
        // MicroStation V8 reaches the outside server (through CreateObjectInMicroStation), so
        // whether it runs is asked, unlike V7.
        if (CadUseAutoSettings && !CadUseServer &&
            !ConnectUstnV8(CadDetecting && IsCadPlatformSupported(cadUstn7)))
            LoadCadLinkSettings();
        result = ConnectCad();
        if (CadLinkActive)
            GetCadProductVersion();
        // The project is for V8 before CONNECT; a probe that found V7 (no VBA) chooses none.
        CadLinkStartupChooseVbaProject(CadPlatform == cadUstn && CadProductVersion < 10
                                           ? QStringLiteral("Corvane_1_2.mvba")
                                           : QString());
        break;
    case cadAcadR14:
        CadServerTested = 0;
        CadCommandPrefix = QStringLiteral("(command)\r");
        result = ConnectCad();
        break;
    case cadAcad:
        result = CadLinkStartupAcad();
        break;
    case cadIcad:
        result = CadLinkStartupIcad();
        break;
    case cadTurboCad:
    case cadRvxCad:
        CadServerTested = 0;
        result = ConnectCad();
        break;
    case cadDesignCad:
        result = CadLinkStartupDesignCad();
        break;
    default:
        result = ConnectCad();
        break;
    }
    DebugLog(result ? QStringLiteral("Początkowe podłączanie CAD zakończono sukcesem")
                    : QStringLiteral("Początkowe podłączanie CAD zakończono niepowodzeniem"));
    return result;
}

void EnsureCadPlatform()
{
    EnsureCadPlatformEx(false);
}

void EnsureCadPlatformEx(bool aQuiet)
{
    if (CadPlatform != cadNone)
        return;
    const bool saveInteractive = CadInteractive;
    if (aQuiet)
        CadInteractive = false;
    if (InitCadLink())
        DisconnectCad();
    CadInteractive = saveInteractive;
}

bool IsCadPlatformChoosable(int aPlatform)
{
    if (aPlatform == cadRvxCad)
        return GetCadLinkEditor() != nullptr;
    return aPlatform != cadNone && IsCadPlatformSupported(aPlatform);
}

void ChooseCadPlatformAgain()
{
    if (CadLinkStartDepth() > 0 || CadDetecting)
        return;
    DebugLog(QStringLiteral("Ponowny wybór platformy CAD"));
    // Nothing of the program chosen before is kept: its connection, its objects, the caches and
    // the last pick belong to it.
    CloseCadLink();
    ResetCadActiveSettingsCache();
    ResetCadLastPick();
    CadPlatform = cadNone;
    CadVersion = 0;
    CadProductVersion = 0;
    CadUseServer = false;
    CadConnected = false;
    CadLinkActive = false;
    EnsureCadPlatform();
}
