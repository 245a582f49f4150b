/*
 * Holds the process-wide state of the CAD link and the services that need little more than that
 * state: platform names, the supported list, the support-file search and the batch-mode switch.
 * One reset routine gives the state its initial values, first during static initialization and
 * again in InitCorvaneUnit. The connection routines called here fill and release the automation
 * objects kept in these variables. InitCorvaneUnit comes before the link is used and
 * DoneCorvaneUnit ends it; after that the command prefix and class string stay empty until the
 * next InitCorvaneUnit.
 */
#include "Corvane.h"

#include "CadActiveSettings.h"
#include "CadDxfMerge.h"
#include "CadProductVersion.h"
#include "CadShapeInput.h"
#include "CadLinkServices.h"
#include "DebugLog.h"
#include "OleMessageFilter.h"
#include "XdgFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

// ---------------------------------------------------------------------------------------------
// The state; CorvaneResetState gives every variable its initial value.

int CadPlatform;
int CadVersion;
std::array<int, 8> CadPreferredPlatforms;
bool CadAutoDetectPlatform;
bool CadUseAutoSettings;
bool CadConnected;
bool CadInteractive;
QString CadVbaProjectFile;
bool CadPreferVba;
bool CadUseVba;
bool CadUseOle;
int CadGetComObjMode;
QString CadIcadClassString;
bool CadDcadEx17DisableMacros;
bool CadDcadNoBoundingBox;
float CadProductVersion;
bool CadDetecting;
bool CadUstnUsePanForZoomCenter;
bool CadKeepConnection;
bool CadIcadUseDxf;
bool CadIcadOldCommandLine;
bool CadIcadTestRasterObjBug;
bool CadIcadOnlyTfw;
int CadIcadItemBase;
bool CadIcadPointObjects;
QString CadCommandPrefix;
int CadDdeServiceIndex;
bool CadBatchMode;
bool CadInHostProcess;
bool CadUseServer;
QString CadDrawingFullName;
QString CadXdataAppId;
// These four are references into the shared import settings, not variables of their own. Assigning
// to them, as the reset does, changes what every other user of that store reads.
bool &CadColorsAreUstn = CadLinkImportSettings().UstnKeepColorIndexes;
bool &CadMergePlainCells = CadLinkImportSettings().UstnMergeSwitch;
double &UstnLineStyleScale = CadLinkImportSettings().CadElementScale;
bool &TransferAllowBlockAttributes = CadLinkImportSettings().DxfAllowBlockAttributes;
std::unique_ptr<TDdeClientConv> CadDdeConversation;
bool CadLinkActive;
QVariant CadApplication;
QVariant CadDocument;
QVariant CadUtility;
QVariant CadModelSpace;
QVariant CadActiveView;
TAutomationRef CadApplicationDispatch;
QVariant CadServerApplication;
QString CadProgramName;
QString CadNotRespondingText;
int CadServerTested;
int CadLispTrustedPathsMode;
QString CadSupportedPlatforms;
QStringList UstnMacroLines;
QStringList UstnQueryMacroLines;

namespace {

// One row of platform texts. They are read with fromLatin1, so a text outside Latin-1 would come
// out garbled.
struct TCorvanePlatformNames {
    int Code;
    const char *PlatformCode;
    const char *ProductName;
    const char *DisplayName;
    const char *ShortName;
};

// Codes 11 and 12 share the platform code "ACAD", so a number can't be recovered from that text
// alone.
const TCorvanePlatformNames CorvanePlatformNames[] = {
    {0, "", "CAD", "CAD", "CAD"},
    {1, "USTN7", "MicroStation", "MicroStation 95/V7/SE/J", "Ustn7"},
    {2, "USTN", "MicroStation", "MicroStation V8/XM", "Ustn"},
    {11, "ACAD", "AutoCAD", "AutoCAD R14", "Acad"},
    {12, "ACAD", "AutoCAD", "AutoCAD/BricsCAD", "Acad"},
    {21, "ICAD", "IntelliCAD", "IntelliCAD (GstarCAD/ZWCAD/progeCAD...)", "Icad"},
    {31, "TCAD", "TurboCAD", "TurboCAD", "Tcad"},
    {41, "DCAD", "DesignCAD", "DesignCAD", "Dcad"},
    {50, "RVXCAD", "CAD", "CAD", "CAD"},
    {60, "CORD", "Corel DRAW", "Corel DRAW", "CorelD"},
};
// Returned for codes without a row; its texts equal those of row 0, so callers get usable names
// and need no error check.
const TCorvanePlatformNames CorvaneUnknownPlatform = {-1, "", "CAD", "CAD", "CAD"};

// The result refers to static data and stays valid for the whole run.
const TCorvanePlatformNames &CorvaneNamesOf(int aPlatform)
{
    for (const TCorvanePlatformNames &names : CorvanePlatformNames)
        if (names.Code == aPlatform)
            return names;
    return CorvaneUnknownPlatform;
}

// A function-local static exists from its first use, whatever the order of static initialization.
// CorvaneResetState leaves it alone, so a folder set before InitCorvaneUnit survives it.
QString &CorvaneProgramFolderOverride()
{
    static QString folder;
    return folder;
}

// The method of MicroStation's application interface that ends its batch processing.
const QString CorvaneUstnBatchEndMethod = QStringLiteral("SetBatchMode");

// Drops the conversation and the automation objects directly, without going through DisconnectCad,
// so it belongs where no connection is open. A new state variable needs its initial value here,
// otherwise a second InitCorvaneUnit would keep the old one.
void CorvaneResetState()
{
    CadPlatform = 0;
    CadVersion = 0;
    // The same eight codes as the supported list below, but in order of preference: 2 comes before
    // 1, and 12 (automation) before 11 (DDE only). The built-in editor, 50, is in neither list.
    CadPreferredPlatforms = {2, 1, 12, 11, 21, 41, 31, 60};
    CadAutoDetectPlatform = true;
    CadUseAutoSettings = true;
    CadConnected = false;
    CadInteractive = true;
    CadVbaProjectFile.clear();
    CadPreferVba = true;
    CadUseVba = true;
    CadUseOle = true;
    CadGetComObjMode = 1;
    CadIcadClassString = QStringLiteral("ICAD.Application");
    CadDcadEx17DisableMacros = true;
    CadDcadNoBoundingBox = false;
    CadProductVersion = 0;
    CadUstnRedline = false;
    CadUstnV8OrLater = false;
    CadDetecting = false;
    CadUstnUsePanForZoomCenter = true;
    CadKeepConnection = false;
    CadIcadUseDxf = false;
    CadIcadOldCommandLine = false;
    CadIcadTestRasterObjBug = true;
    CadIcadOnlyTfw = false;
    CadIcadItemBase = 1;
    CadIcadPointObjects = true;
    // In AutoLISP, command without arguments cancels whatever command is running, so the typed
    // command that follows starts at a clear prompt.
    CadCommandPrefix = QStringLiteral("(command)\r");
    CadDdeServiceIndex = 0;
    CadBatchMode = false;
    CadInHostProcess = false;
    CadUseServer = false;
    CadDrawingFullName.clear();
    CadXdataAppId = QStringLiteral("ARVEX");
    CadColorsAreUstn = false;
    CadMergePlainCells = true;
    UstnLineStyleScale = 1.0;
    TransferAllowBlockAttributes = true;
    CadDdeConversation.reset();
    CadLinkActive = false;
    CadApplication.clear();
    CadDocument.clear();
    CadUtility.clear();
    CadModelSpace.clear();
    CadActiveView.clear();
    CadApplicationDispatch.reset();
    CadServerApplication.clear();
    CadProgramName.clear();
    CadNotRespondingText.clear();
    CadServerTested = 0;
    CadLispTrustedPathsMode = 0;
    UstnMacroLines.clear();
    UstnQueryMacroLines.clear();
    CadSupportedPlatforms = QStringLiteral("\r1\r2\r12\r11\r21\r31\r41\r60\r");
}

// The state starts with its initial values before anything of the link runs.
[[maybe_unused]] const bool CorvaneStateReady = (CorvaneResetState(), true);

} // namespace

QString CadPlatformCode(int aPlatform, int aVersion)
{
    // Version 201 matters on platform 2 only; any other version of it gives "USTN".
    if (aPlatform == cadUstn && aVersion == 201)
        return QStringLiteral("USTNXM");
    return QString::fromLatin1(CorvaneNamesOf(aPlatform).PlatformCode);
}

QString CadProductName(int aPlatform)
{
    return QString::fromLatin1(CorvaneNamesOf(aPlatform).ProductName);
}

QString CadPlatformDisplayName(int aPlatform)
{
    return QString::fromLatin1(CorvaneNamesOf(aPlatform).DisplayName);
}

QString CadPlatformShortName(int aPlatform)
{
    return QString::fromLatin1(CorvaneNamesOf(aPlatform).ShortName);
}

void SetSupportedCadPlatforms(std::initializer_list<int> aCodes)
{
    // The leading CR gives the first code a delimiter on both sides: {2, 12} becomes CR 2 CR 12
    // CR. An empty list leaves a single CR, which matches no code.
    QString list = QStringLiteral("\r");
    for (int code : aCodes)
        list += QString::number(code) + QLatin1Char('\r');
    CadSupportedPlatforms = list;
}

bool IsCadPlatformSupported(int aCode)
{
    // Searching with both delimiters compares whole codes: for 2 the text CR 2 CR does not occur
    // in CR 12 CR.
    return CadSupportedPlatforms.contains(QLatin1Char('\r') + QString::number(aCode) + QLatin1Char('\r'));
}

void SetCorvaneProgramFolder(const QString &aFolder)
{
    CorvaneProgramFolderOverride() = aFolder;
}

QString CorvaneProgramFolder()
{
    const QString folder = CorvaneProgramFolderOverride();
    return folder.isEmpty() ? QCoreApplication::applicationDirPath() : folder;
}

QString FindCorvaneFile(const QString &aName)
{
    if (aName.isEmpty())
        return QString();
    QString programFolder = CorvaneProgramFolderOverride();
    if (programFolder.isEmpty())
        programFolder = QCoreApplication::applicationDirPath();
    // An empty result means the system has no such folder. If the fallback is empty too, the
    // shared location is left out of the search.
    QString sharedFolder = GetSpecialFolder(CSIDL_PROGRAM_FILES_COMMON);
    if (sharedFolder.isEmpty())
        sharedFolder = GetSpecialFolder(CSIDL_COMMON_APPDATA);

    QStringList folders;
    if (!programFolder.isEmpty()) {
        folders << programFolder;
        // cleanPath removes a trailing slash first; otherwise path() would return the program
        // folder itself instead of its parent. For "C:/Apps/Prog/" the folder added is
        // "C:/Apps/Corvane".
        const QString parent = QFileInfo(QDir::cleanPath(programFolder)).path();
        folders << parent + QStringLiteral("/Corvane");
    }
    if (!sharedFolder.isEmpty())
        folders << sharedFolder + QStringLiteral("/Velmora Shared/Corvane");
    for (const QString &folder : folders) {
        // QDir::filePath returns an absolute name unchanged, so such a name is tested as it
        // stands, whatever the folder.
        const QString path = QDir(folder).filePath(aName);
        if (QFileInfo(path).isFile())
            return QDir::cleanPath(path);
    }
    return QString();
}

void SetCadBatchMode(bool aOn)
{
    // Only a real change from on to off reaches the CAD program; repeating the current mode sends
    // nothing and keeps the settings cache.
    if (CadBatchMode && !aOn && CadPlatform == cadUstn && CadUseOle) {
        // False when a caller already holds the connection, which then must stay open after this
        // routine.
        const bool opened = ConnectCad();
        try {
            QVariantList args{0};
            // Empty when the connection gave no application object; the call is then skipped.
            if (CadApplicationDispatch)
                CadApplicationDispatch->Invoke(CorvaneUstnBatchEndMethod, args);
        } catch (const std::exception &e) {
            DebugLog(QStringLiteral("SetCadBatchMode: ") + QString::fromLocal8Bit(e.what()));
        } catch (...) {
            // the CAD program did not take the call; batch mode ends on the link's side all the same
        }
        // Placed after the handlers so that a failed call still closes the connection opened
        // above.
        if (opened)
            DisconnectCad();
    } else if (!CadBatchMode && aOn) {
        ResetCadActiveSettingsCache();
    }
    // Set last and regardless of the outcome, so the flag still reads as on while the connection
    // opens and the call runs.
    CadBatchMode = aOn;
}

void InitCorvaneUnit()
{
    CorvaneResetState();
    // These three values are kept outside the variables above, so the state reset does not cover
    // them.
    ResetCadActiveSettingsCache();
    ResetCadLastPick();
    ResetDxfImportFailure();
    try {
        IOleMessageFilter::RegisterFilter();
    } catch (...) {
        // the link works without the filter, only less patiently with a busy CAD program
    }
}

void DoneCorvaneUnit()
{
    UstnMacroLines.clear();
    UstnQueryMacroLines.clear();
    // Runs while the message filter is still registered, so closing calls to a busy CAD program
    // keep its help.
    CloseCadLink();
    try {
        IOleMessageFilter::RevokeFilter();
    } catch (...) {
    }
    CadVbaProjectFile.clear();
    CadProgramName.clear();
    CadNotRespondingText.clear();
    CadDrawingFullName.clear();
    CadCommandPrefix.clear();
    CadIcadClassString.clear();
    // CloseCadLink does nothing inside the CAD program's process, so these lines are what releases
    // the references there.
    CadApplication.clear();
    CadDocument.clear();
    CadUtility.clear();
    CadModelSpace.clear();
    CadActiveView.clear();
    CadServerApplication.clear();
    CadApplicationDispatch.reset();
    CadDdeConversation.reset();
}
