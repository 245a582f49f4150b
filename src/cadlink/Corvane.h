// The CAD link's state and connection: which CAD platform the user works with, which product and
// version answered, over which channel (COM automation or DDE) the link talks to it, and the
// automation objects the open connection holds.
//
// The state is process-wide and lives on the main thread. Every routine that talks to the CAD
// program brackets its work in one connection: opened := ConnectCad(); ...; if (opened)
// DisconnectCad(); nested routines so share the connection of their caller. Automation and DDE
// failures never reach a caller as exceptions: they become the routines' result values.
#pragma once

#include "AutomationRuntime.h"
#include "DdeClient.h"
#include "TopLevelWindows.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <functional>
#include <initializer_list>
#include <memory>

// ---------------------------------------------------------------------------------------------
// Platform codes and their names

enum : int {
    cadNone = 0,
    cadUstn7 = 1,   ///< MicroStation 95/V7/SE/J
    cadUstn = 2,    ///< MicroStation V8/XM
    cadAcadR14 = 11, ///< the AutoCAD family over DDE only
    cadAcad = 12,   ///< the AutoCAD family over COM automation (AutoCAD, BricsCAD, ZwCAD+ ...)
    cadIcad = 21,   ///< the IntelliCAD family (GstarCAD, ZWCAD, progeCAD, Ares, nanoCAD ...)
    cadTurboCad = 31,
    cadDesignCad = 41,
    cadRvxCad = 50, ///< the built-in drawing editor (CadLinkEditor.h)
    cadCorelDraw = 60
};

/// \brief The code of the registry and the command line ("USTN", "USTNXM" for version 201,
/// "ACAD" ...); empty for 0 and unknown codes.
QString CadPlatformCode(int aPlatform, int aVersion);
/// \brief "MicroStation", "AutoCAD", "IntelliCAD" ...; "CAD" for unknown codes.
QString CadProductName(int aPlatform);
/// \brief The name shown in lists ("AutoCAD/BricsCAD" ...); "CAD" for unknown codes.
QString CadPlatformDisplayName(int aPlatform);
/// \brief The short tag ("Ustn7", "Ustn", "Acad", "Icad", "Tcad", "Dcad", "CorelD"); "CAD" else.
QString CadPlatformShortName(int aPlatform);

/// \brief Replaces the list of platforms the program supports.
void SetSupportedCadPlatforms(std::initializer_list<int> aCodes);
/// \brief True when the code is in the supported list (whole codes: 2 is not found in 12).
bool IsCadPlatformSupported(int aCode);

/// \brief The first existing copy of a support file of the link: the program's folder, then the
/// folder "Corvane" beside it, then "Velmora Shared/Corvane" in the shared program-files folder
/// (the common application-data folder where the system has no such folder); empty when none.
QString FindCorvaneFile(const QString &aName);
/// \brief The folder FindCorvaneFile takes as the program's own; empty: the program's folder.
void SetCorvaneProgramFolder(const QString &aFolder);
/// \brief The folder taken as the program's own: the one set, else the program's folder.
QString CorvaneProgramFolder();

/// \brief Switches batch drawing mode. Switching it on makes the next drawing command send every
/// active setting again; switching it off on MicroStation V8 over automation ends the CAD
/// program's batch processing.
void SetCadBatchMode(bool aOn);

// ---------------------------------------------------------------------------------------------
// Link state

extern int CadPlatform;                        ///< current platform code; 0 = none chosen yet
extern int CadVersion;                         ///< product version code; 0 = no particular version
extern std::array<int, 8> CadPreferredPlatforms; ///< order of detection and of the lists
extern bool CadAutoDetectPlatform;
extern bool CadUseAutoSettings;                ///< the link may change its channel by itself
extern bool CadConnected;                      ///< ConnectCad opened the connection, not closed yet
extern bool CadInteractive;                    ///< the link may show its own windows
extern QString CadVbaProjectFile;
extern bool CadPreferVba;
extern bool CadUseVba;
extern bool CadUseOle;                         ///< COM automation; else DDE and typed commands
extern int CadGetComObjMode;                   ///< 1: MicroStation's object may be created
extern QString CadIcadClassString;             ///< first ProgID tried for the IntelliCAD family
extern bool CadDcadEx17DisableMacros;
extern bool CadDcadNoBoundingBox;
extern float CadProductVersion;
extern bool CadDetecting;
extern bool CadUstnUsePanForZoomCenter;
extern bool CadKeepConnection;
extern bool CadIcadUseDxf;
extern bool CadIcadOldCommandLine;
extern bool CadIcadTestRasterObjBug;
extern bool CadIcadOnlyTfw;
extern int CadIcadItemBase;
extern bool CadIcadPointObjects;
extern QString CadCommandPrefix;               ///< sent ahead of typed commands
extern int CadDdeServiceIndex;                 ///< AutoCAD DDE service that answered last (1..16)
extern bool CadBatchMode;
extern bool CadInHostProcess;                  ///< the link runs inside the CAD program's process
extern bool CadUseServer;                      ///< the application object came from the outside server
extern QString CadDrawingFullName;             ///< drawing seen at the last COM connection
extern QString CadXdataAppId;
// One store with the import settings the GIS formats set and restore (CadLinkServices.h).
extern bool &CadColorsAreUstn;                 ///< the model's colours are MicroStation colour numbers
extern bool &CadMergePlainCells;               ///< cells of a prepared DXF merge as plain elements
extern double &UstnLineStyleScale;             ///< line-style scale of elements created one by one
extern bool &TransferAllowBlockAttributes;     ///< block references may carry attribute texts
extern std::unique_ptr<TDdeClientConv> CadDdeConversation;
extern bool CadLinkActive;                     ///< the last connection attempt succeeded
extern QVariant CadApplication;
extern QVariant CadDocument;
extern QVariant CadUtility;
extern QVariant CadModelSpace;
extern QVariant CadActiveView;
extern TAutomationRef CadApplicationDispatch;
extern QVariant CadServerApplication;
extern QString CadProgramName;
extern QString CadNotRespondingText;
extern int CadServerTested;
extern int CadLispTrustedPathsMode;
extern QString CadSupportedPlatforms;          ///< supported codes, each between CR characters
extern QStringList UstnMacroLines;
extern QStringList UstnQueryMacroLines;

/// \brief Start of the link's unit: every variable of the state takes its initial value, the
/// supported list becomes 1, 2, 12, 11, 21, 31, 41, 60 and the OLE message filter is registered.
void InitCorvaneUnit();
/// \brief End of the link's unit: closes the link, revokes the message filter and clears the state.
void DoneCorvaneUnit();

// ---------------------------------------------------------------------------------------------
// Connection

/// \brief Opens the connection when none is open; true when this call opened it (the caller
/// then closes it with DisconnectCad). Without a chosen platform the link starts first
/// (InitCadLink). On the built-in editor (50) the connection holds no automation objects and the
/// link is active while the editor's window exists.
bool ConnectCad();
/// \brief Closes the connection and releases the automation objects it took.
void DisconnectCad();
/// \brief DisconnectCad, then ConnectCad.
bool ReconnectCad();
/// \brief Releases everything the link holds (program end); nothing when the link runs inside
/// the CAD program's process.
void CloseCadLink();

/// \brief Takes the running application object and its document objects:
/// 1 or 2 connected (2: the application is new to the link), 3 connected and another drawing is
/// active, -4 the program runs without a usable document, 0 no running program, -1 COM is off.
int ConnectCadOle();
/// \brief The running application object of the current platform (aProgId, when not empty,
/// replaces the platform's list of ProgIDs); unassigned when none answers. On TurboCAD and
/// DesignCAD a failure raises EOleError.
void GetRunningCadObject(const QString &aProgId, QVariant &aApplication);
/// \brief The running object registered under the ProgID (the outside server's object when the
/// link uses it); raises EOleError when there is none.
void GetActiveCadObject(const QString &aProgId, QVariant &aApplication);
/// \brief Creates an object for the ProgID under the crash guard: a creation that never came
/// back leaves "0" under the ProgID, so the next start asks before creating again; after the
/// answer No ("2") every creation of it fails at once. Raises EOleError on failure.
void CreateOleObjectGuarded(const QString &aProgId, QVariant &aApplication);
/// \brief The registry key (under HKEY_CURRENT_USER) of the crash guard.
extern const QString CadCrashGuardKey;

/// \brief Probes which MicroStation runs and over which channel, V8 first: its running object,
/// else a DDE conversation and the version it reports (below 8.01 it is V7, taken when
/// aAllowV7), else the V8 object created directly (XM). True when a MicroStation was found;
/// CadPlatform, CadUseOle and CadVersion then say which and how. False at once when no window of
/// class "MstnTop" exists; false also leaves the platform as it was.
bool ConnectUstnV8(bool aAllowV7);
/// \brief The same probe with V7 first (V8 taken when aAllowV8).
bool ConnectUstnV7(bool aAllowV8);

/// \brief The ProgIDs GetRunningCadObject tries on the AutoCAD family after "AutoCad.Application"
/// and "BricscadApp.AcadApplication" (50), and on the IntelliCAD family after the configured and
/// the standard one (21).
QStringList AcadFamilyProgIds();
QStringList IcadFamilyProgIds();
/// \brief The AutoCAD DDE services, in the order they are tried (16).
QStringList AcadDdeServices();

/// \brief Brings the CAD program's main window (the built-in editor's window on 50) to the
/// foreground, shown first when hidden.
void ActivateCadWindow();

/// \brief The window that tells the user that no CAD program answers (when the link may show its
/// windows). The widget library installs it; without it nothing is shown.
void ShowCadNotRunning();
/// \brief Shows the not-running window with its text (the CAD program's name and the
/// application's title filled in) under the application's title; returns its modal result.
using TCadNotRunningHook = std::function<int(const QString &aText, const QString &aAppTitle)>;
/// \brief How many times the not-running window was asked for since the program started (a start
/// of the link shows it at most once).
int CadNotRunningShownCount();
/// \brief Installs the window (empty: none); returns the one it replaces.
TCadNotRunningHook SetCadNotRunningHook(TCadNotRunningHook aHook);
