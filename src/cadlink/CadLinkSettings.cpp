/*
 * Keeps the CAD link's global settings in step with the registry and passes a link from one
 * program to another, through command-line switches or a running automation server. One table ties
 * each per-platform registry value to its global variable, so loading and saving walk the same
 * rows. The current platform and version choose the registry key, so both have to be set before a
 * load or a save. The switch parser and the server entry point set the platform first and then
 * call InitCadLink, which loads the settings for it.
 */
#include "CadLinkSettings.h"

#include "AnsiCodePage.h"
#include "CadLinkEditor.h"
#include "CadLinkStartup.h"
#include "CadLinkWait.h"
#include "Corvane.h"
#include "CvnServer.h"
#include "DebugLog.h"
#include "RvxWinUtils.h"
#include "ShellExecute.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <iterator>

const QString CadLinkSettingsBaseName = QStringLiteral("Corvane");
int CadLinkCodePage = DefaultAnsiCodePage;
const QString CadOldAttributeAppIdDefault = QStringLiteral("RVXAT");
// Copies the constant defined just above. Initialisation within one source file follows the order
// of definition, so this line has to stay below it.
QString CadOldAttributeAppId = CadOldAttributeAppIdDefault;

namespace {

// The kinds of the platform keys a per-platform value is written under.
enum : unsigned {
    // One bit per kind, so that a table row can combine several with | and saving can test them
    // with a single &.
    cslUstn = 1u << 0,
    cslUstn7 = 1u << 1,
    cslUstnXm = 1u << 2,
    cslAcad = 1u << 3,
    cslIcad = 1u << 4,
    cslDcad = 1u << 5,
    // Saving compares a row's mask with this value as a whole, so such a row is written even under
    // a platform code whose kind is 0.
    cslAll = 0xFFFFu
};

// Maps the platform code to its bit by an exact, case-sensitive comparison. Any other code gives
// 0, which matches no mask bit, so saving then writes just the rows marked cslAll.
unsigned CadLinkSettingsKeyKind(const QString &aPlatformCode)
{
    if (aPlatformCode == QLatin1String("USTN"))
        return cslUstn;
    if (aPlatformCode == QLatin1String("USTN7"))
        return cslUstn7;
    if (aPlatformCode == QLatin1String("USTNXM"))
        return cslUstnXm;
    if (aPlatformCode == QLatin1String("ACAD"))
        return cslAcad;
    if (aPlatformCode == QLatin1String("ICAD"))
        return cslIcad;
    if (aPlatformCode == QLatin1String("DCAD"))
        return cslDcad;
    return 0;
}

// Selects the cast applied to a row's untyped pointer, both when reading and when writing.
enum class TCadLinkValueKind { Boolean, Integer, Text };

// One per-platform value: its name, the variable it fills and the keys it is written under.
struct TCadLinkPlatformValue {
    const char *Name;
    TCadLinkValueKind Kind;
    // Has to point to a bool, an int or a QString, as Kind says. The static_cast checks nothing,
    // so a row whose Kind and variable disagree would read and write memory as the wrong type.
    void *Variable;
    // Limits saving only: loading tries every row under whatever platform key is current.
    unsigned WrittenUnder;
};

// Hands out the table with its row count, taken from the array itself, so a new row needs no
// change in the loops that load and save.
const TCadLinkPlatformValue *CadLinkPlatformValues(int &aCount)
{
    // The rows hold addresses, not values, so the table can be static and still show the
    // variables' present contents at each save.
    static const TCadLinkPlatformValue values[] = {
        {"useaxauto", TCadLinkValueKind::Boolean, &CadUseOle, cslUstn | cslUstn7 | cslAcad},
        {"cvnGetComObjMode", TCadLinkValueKind::Integer, &CadGetComObjMode, cslUstn | cslUstn7 | cslUstnXm},
        {"cvnUseVbaMacro", TCadLinkValueKind::Boolean, &CadUseVba, cslUstn | cslAcad | cslUstnXm},
        {"cvnPreferVbaMacro", TCadLinkValueKind::Boolean, &CadPreferVba, cslUstn | cslAcad | cslUstnXm},
        {"cvnlock", TCadLinkValueKind::Boolean, &CadKeepConnection, cslAll},
        {"icadUseDXF", TCadLinkValueKind::Boolean, &CadIcadUseDxf, cslIcad},
        {"icadTestRasterObjBug", TCadLinkValueKind::Boolean, &CadIcadTestRasterObjBug, cslIcad},
        {"icadOnlyTFW", TCadLinkValueKind::Boolean, &CadIcadOnlyTfw, cslIcad},
        {"cvnIcadClassString", TCadLinkValueKind::Text, &CadIcadClassString, cslIcad},
        {"cvnUstnUsePanForZoomCenter", TCadLinkValueKind::Boolean, &CadUstnUsePanForZoomCenter,
         cslUstn | cslUstn7 | cslUstnXm},
        {"cvnDcadEx17DisableMacros", TCadLinkValueKind::Boolean, &CadDcadEx17DisableMacros, cslDcad},
    };
    aCount = int(std::size(values));
    return values;
}

// The place in the array is the order of preference, first place first. The eight entries match
// the loops over cvnPlatform1 to cvnPlatform8.
const std::array<int, 8> CadLinkDefaultPreferredPlatforms = {2, 1, 21, 12, 11, 41, 31, 60};

// An empty name gives SOFTWARE\Arvex\Corvane. Callers append a backslash and the platform code for
// the per-platform key, for example SOFTWARE\Arvex\Corvane\ACAD.
QString CadLinkCommonKey(const QString &aBaseName)
{
    return QStringLiteral("SOFTWARE\\Arvex\\") + (aBaseName.isEmpty() ? CadLinkSettingsBaseName : aBaseName);
}

// A decimal integer as the registry keeps it; false for any other text.
bool CadLinkReadInteger(const QString &aText, int &aValue)
{
    bool ok = false;
    // The conversion also fails for empty text and for numbers outside the range of int.
    const int value = aText.trimmed().toInt(&ok);
    // The output is written only on success, so callers can put the default in first and ignore
    // the result.
    if (ok)
        aValue = value;
    return ok;
}

// Reads one value into its variable when the key holds it; a Boolean other than "1" is False,
// an Integer that is no number keeps the current value.
void CadLinkReadValue(TRegRootKey aRoot, const QString &aKey, const TCadLinkPlatformValue &aValue)
{
    // Empty text counts as no value, so the variable keeps what the defaults or the earlier
    // registry pass gave it.
    const QString text = RegReadString(aRoot, aKey, QString::fromLatin1(aValue.Name));
    if (text.isEmpty())
        return;
    switch (aValue.Kind) {
    case TCadLinkValueKind::Boolean:
        *static_cast<bool *>(aValue.Variable) = text == QLatin1String("1");
        break;
    case TCadLinkValueKind::Integer:
        CadLinkReadInteger(text, *static_cast<int *>(aValue.Variable));
        break;
    case TCadLinkValueKind::Text:
        *static_cast<QString *>(aValue.Variable) = text;
        break;
    }
}

// The inverse of CadLinkReadValue: what it returns has to read back as the same value, hence 1 and
// 0 for a Boolean.
QString CadLinkValueText(const TCadLinkPlatformValue &aValue)
{
    switch (aValue.Kind) {
    case TCadLinkValueKind::Boolean:
        return *static_cast<const bool *>(aValue.Variable) ? QStringLiteral("1") : QStringLiteral("0");
    case TCadLinkValueKind::Integer:
        return QString::number(*static_cast<const int *>(aValue.Variable));
    case TCadLinkValueKind::Text:
        return *static_cast<const QString *>(aValue.Variable);
    }
    return QString();
}

QString CadLinkBoolText(bool aValue)
{
    return aValue ? QStringLiteral("1") : QStringLiteral("0");
}

// The number after a switch's prefix; aDefault when the rest is no whole number.
int CadLinkSwitchNumber(const QString &aParameter, int aPrefixLength, int aDefault)
{
    // For /cad:12 with a prefix length of 5 the rest is 12 and the result 12; for /cad:x the
    // result is aDefault.
    int value = aDefault;
    return CadLinkReadInteger(aParameter.mid(aPrefixLength), value) ? value : aDefault;
}

// Takes the CAD program at aIndex (from 0) of the running outside server as the link's program
// and starts the link for it; raises when the server does not run or the entry cannot be read.
bool CadLinkTakeServerCadApp(int aIndex)
{
    // Every answer is fetched, and the object checked, before the first global changes, so a
    // failed server call leaves the present link settings as they were.
    const QVariant server = OleVariant(GetRunningCvnServer());
    const int platform = OleCall(server, QStringLiteral("CadAppItemType"), {aIndex}).toInt();
    const double version = OleCall(server, QStringLiteral("CadAppItemVer"), {aIndex}).toDouble();
    const QVariant application = OleCall(server, QStringLiteral("CadAppItemIUnk"), {aIndex});
    if (!VarIsOleObject(application))
        throw EOleError(QStringLiteral("The server gave no application object (%1)").arg(aIndex));
    CadPlatform = platform;
    // Rounds to the nearest whole number: 200.9999 becomes 201, where plain truncation would give
    // 200.
    CadVersion = int(std::lround(version));
    CadApplicationDispatch = OleObject(application);
    CadServerApplication = application;
    CadUseServer = true;
    CadUseOle = true;
    // With a platform already set, InitCadLink skips detection and the selection window and goes
    // straight to connecting.
    const bool result = InitCadLink();
    DisconnectCad();
    return result;
}

// A program with the built-in editor registered has the editor among the preferred platforms:
// an order without it (stored before, or the default) gets it in front, the default target, in
// the place of the last platform this program cannot choose (else of the last place). An order
// that holds it keeps it where the user put it.
void CadLinkPlaceEditorInOrder()
{
    auto &order = CadPreferredPlatforms;
    if (!GetCadLinkEditor() || std::find(order.begin(), order.end(), int(cadRvxCad)) != order.end())
        return;
    // Stands when every platform in the order can be chosen: the last place is then given up.
    size_t dropped = order.size() - 1;
    // The condition tests i before lowering it, so the body sees the last index down to 0 and the
    // unsigned counter does not wrap inside the loop.
    for (size_t i = order.size(); i-- > 0;) {
        if (!IsCadPlatformChoosable(order[i])) {
            dropped = i;
            break;
        }
    }
    // Moves from the back so that no entry is overwritten before it is copied. If 31 at index 6 is
    // dropped from 2, 1, 21, 12, 11, 41, 31, 60, the result is 50, 2, 1, 21, 12, 11, 41, 60;
    // entries behind the dropped place stay.
    for (size_t i = dropped; i > 0; --i)
        order[i] = order[i - 1];
    order[0] = cadRvxCad;
}

} // namespace

void LoadCadLinkSettings(const QString &aBaseName)
{
    // The defaults go back in first; otherwise values loaded for one platform would linger after a
    // switch to another. CadAutoDetectPlatform is not among them: it keeps its value unless a key
    // holds one.
    CadUseAutoSettings = true;
    // MicroStation V7 starts without automation; a stored useaxauto value can still change that
    // below.
    CadUseOle = CadPlatform != cadUstn7;
    CadGetComObjMode = 1;
    CadUseVba = true;
    CadPreferVba = true;
    CadKeepConnection = false;
    CadIcadUseDxf = true;
    CadIcadTestRasterObjBug = false;
    CadIcadOnlyTfw = false;
    CadIcadClassString = QStringLiteral("ICAD.Application");
    CadUstnUsePanForZoomCenter = true;
    CadLinkCodePage = DefaultAnsiCodePage;
    CadOldAttributeAppId = CadOldAttributeAppIdDefault;

    const QString commonKey = CadLinkCommonKey(aBaseName);
    const QString platformCode = CadPlatformCode(CadPlatform, CadVersion);
    int count = 0;
    const TCadLinkPlatformValue *values = CadLinkPlatformValues(count);
    // A platform without a code of its own has no per-platform values.
    if (!platformCode.isEmpty()) {
        const QString platformKey = commonKey + QLatin1Char('\\') + platformCode;
        for (TRegRootKey root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
            // Each root has its own try, so a failure under one is logged and the other is still
            // read. Values read before the failure stay.
            try {
                for (int i = 0; i < count; ++i)
                    CadLinkReadValue(root, platformKey, values[i]);
            } catch (...) {
                DebugLog(QStringLiteral("LoadCadLinkSettings: ") + platformKey);
            }
        }
    }

    for (TRegRootKey root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        try {
            const QString autoSettings = RegReadString(root, commonKey, QStringLiteral("cvnUseAutoSettings"));
            if (!autoSettings.isEmpty())
                CadUseAutoSettings = autoSettings == QLatin1String("1");
            int codePage = 0;
            // A number counts only if AnsiCodePageName has a name for it. Otherwise the text is
            // logged and the earlier value stays, so a bad user value leaves a good machine value
            // in force.
            const QString codePageText = RegReadString(root, commonKey, QStringLiteral("cvnCodePage"));
            if (CadLinkReadInteger(codePageText, codePage) && !AnsiCodePageName(codePage).isEmpty())
                CadLinkCodePage = codePage;
            else if (!codePageText.isEmpty())
                DebugLog(QStringLiteral("LoadCadLinkSettings: no code page ") + codePageText);
            // RVXAT has the accepted form; rvxat fails because of its lower case and RVXA because
            // it is too short. A rejected text is logged and the earlier value stays.
            const QString oldAppId = RegReadString(root, commonKey, QStringLiteral("cvnOldAttributeAppId"));
            static const QRegularExpression appIdForm(QStringLiteral("^[A-Z0-9]{5}$"));
            if (appIdForm.match(oldAppId).hasMatch())
                CadOldAttributeAppId = oldAppId;
            else if (!oldAppId.isEmpty())
                DebugLog(QStringLiteral("LoadCadLinkSettings: no application id ") + oldAppId);
            const QString autoDetect = RegReadString(root, commonKey, QStringLiteral("cvnAutoDetectPlatform"));
            if (!autoDetect.isEmpty())
                CadAutoDetectPlatform = autoDetect == QLatin1String("1");
            // Each pass sets all eight places: a place the pass does not find takes its default,
            // so the order comes from the user's key or from the defaults.
            for (int i = 0; i < 8; ++i) {
                int platform = CadLinkDefaultPreferredPlatforms[size_t(i)];
                CadLinkReadInteger(RegReadString(root, commonKey, QStringLiteral("cvnPlatform%1").arg(i + 1)),
                                   platform);
                CadPreferredPlatforms[size_t(i)] = platform;
            }
        } catch (...) {
            DebugLog(QStringLiteral("LoadCadLinkSettings: ") + commonKey);
        }
    }

    // Has to follow both passes, because each pass rewrites all eight places and would remove the
    // editor again.
    CadLinkPlaceEditorInOrder();

    // MicroStation XM answers only over automation.
    if (CadPlatform == cadUstn && CadVersion == 201)
        CadUseOle = true;
}

void SaveCadLinkSettings(const QString &aBaseName)
{
    const QString commonKey = CadLinkCommonKey(aBaseName);
    const QString platformCode = CadPlatformCode(CadPlatform, CadVersion);
    // For ACAD the kind is 8: useaxauto has mask 1+2+8=11 and is written, while cvnGetComObjMode
    // has mask 1+2+4=7 and is skipped.
    const unsigned kind = CadLinkSettingsKeyKind(platformCode);
    int count = 0;
    const TCadLinkPlatformValue *values = CadLinkPlatformValues(count);
    // Both roots get the same values. Loading reads the user's key last, so the saved values come
    // back even where the machine key could not be written.
    for (TRegRootKey root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        // Without a platform code only the common values below are saved.
        if (!platformCode.isEmpty()) {
            const QString platformKey = commonKey + QLatin1Char('\\') + platformCode;
            for (int i = 0; i < count; ++i) {
                // "cvnlock" goes under every platform key, the others only under their own.
                if (values[i].WrittenUnder == cslAll || (values[i].WrittenUnder & kind) != 0)
                    RegWriteString(root, platformKey, QString::fromLatin1(values[i].Name), CadLinkValueText(values[i]));
            }
        }
        RegWriteString(root, commonKey, QStringLiteral("cvnUseAutoSettings"), CadLinkBoolText(CadUseAutoSettings));
        RegWriteString(root, commonKey, QStringLiteral("cvnAutoDetectPlatform"), CadLinkBoolText(CadAutoDetectPlatform));
        RegWriteString(root, commonKey, QStringLiteral("cvnCodePage"), QString::number(CadLinkCodePage));
        for (int i = 0; i < 8; ++i)
            RegWriteString(root, commonKey, QStringLiteral("cvnPlatform%1").arg(i + 1),
                           QString::number(CadPreferredPlatforms[size_t(i)]));
    }
}

// Only flags that are off produce a switch, since no switch turns one on; platform 12 without
// automation gives /cad:12 /cadddde. No part may contain a space, because StartProgramWithCadLink
// splits the line at spaces.
QString CadLinkCommandLine()
{
    QString line = QStringLiteral("/cad:") + QString::number(CadPlatform);
    if (!CadUseOle)
        line += QStringLiteral(" /cadddde");
    if (!CadPreferVba)
        line += QStringLiteral(" /cadnoprefervba");
    if (!CadUseVba)
        line += QStringLiteral(" /cadnousevba");
    return line;
}

void ParseCadLinkCommandLine(const QStringList &aParameters)
{
    try {
        for (const QString &parameter : aParameters) {
            // Compared with exact case, unlike the other switches. The result is ignored, so
            // reading goes on with the next parameter.
            if (parameter == QLatin1String("/RecentCvnApp")) {
                UseRecentServerCadApp();
                continue;
            }
            // The length test asks for at least one character after the five of the prefix; a bare
            // /cad: is passed over.
            if (parameter.size() >= 6 && parameter.startsWith(QLatin1String("/cad:"), Qt::CaseInsensitive)) {
                CadPlatform = CadLinkSwitchNumber(parameter, 5, 0);
                // Text that is no number, zero and negative numbers all end here: the platform is
                // cleared and the remaining parameters are not read.
                if (CadPlatform < 1) {
                    CadPlatform = 0;
                    return;
                }
                // InitCadLink loads the registry settings, which sets the channel flags anew. The
                // switches are therefore applied after it; set earlier, they would be overwritten.
                InitCadLink();
                if (CadConnected)
                    DisconnectCad();
                // The channel switches hold from the start of the link on.
                for (const QString &other : aParameters) {
                    if (other.compare(QLatin1String("/cadddde"), Qt::CaseInsensitive) == 0)
                        CadUseOle = false;
                    else if (other.compare(QLatin1String("/cadnoprefervba"), Qt::CaseInsensitive) == 0)
                        CadPreferVba = false;
                    else if (other.compare(QLatin1String("/cadnousevba"), Qt::CaseInsensitive) == 0)
                        CadUseVba = false;
                }
                // The first platform switch settles the link, so later parameters matter only as
                // channel switches, which the inner loop has found wherever they stand.
                return;
            }
            if (parameter.startsWith(QLatin1String("/cvnsvr:"), Qt::CaseInsensitive)) {
                // The index counts from 0, so /cvnsvr:2 names the third entry. A missing or
                // malformed number gives -1 and ends the parsing.
                const int index = CadLinkSwitchNumber(parameter, 8, -1);
                if (index < 0)
                    return;
                // Raises when the entry cannot be taken; the handlers below log it, and the
                // remaining parameters are not read.
                CadLinkTakeServerCadApp(index);
            }
        }
    } catch (const std::exception &e) {
        DebugLog(QStringLiteral("ParseCadLinkCommandLine: ") + QString::fromLocal8Bit(e.what()));
    } catch (...) {
        DebugLog(QStringLiteral("ParseCadLinkCommandLine failed"));
    }
}

void ParseCadLinkCommandLine()
{
    // The QCoreApplication object has to exist before this is called, since it supplies the
    // arguments.
    ParseCadLinkCommandLine(QCoreApplication::arguments().mid(1));
}

int ServerCadAppCount()
{
    try {
        // A running server without entries gives 0, which callers can tell from the -1 of a failed
        // call.
        return OleGet(OleVariant(GetRunningCvnServer()), QStringLiteral("CadAppCount")).toInt();
    } catch (...) {
        return -1;
    }
}

void UseServerCadApp(int aPosition)
{
    try {
        // Positions count from 1 and server entries from 0, so position 1 asks for entry 0.
        CadLinkTakeServerCadApp(aPosition - 1);
    } catch (...) {
        DebugLog(QStringLiteral("UseServerCadApp failed"));
    }
}

bool UseRecentServerCadApp()
{
    try {
        const int count = OleGet(OleVariant(GetRunningCvnServer()), QStringLiteral("CadAppCount")).toInt();
        if (count < 1)
            return false;
        // With three entries the last one has index 2.
        return CadLinkTakeServerCadApp(count - 1);
    } catch (...) {
        return false;
    }
}

bool StartProgramWithCadLink(const QString &aProgramFile, const QStringList &aParameters)
{
    // Chooses a platform only if none is set yet. The link handed over below is described by the
    // globals this leaves.
    EnsureCadPlatformEx(true);
    QString program = aProgramFile;
    // The registrations are searched by the file name without folder and last extension:
    // Tool.v2.exe is looked up as Tool.v2.
    if (!QFileInfo::exists(program))
        program = FindLinkAppPath(QFileInfo(aProgramFile).completeBaseName());
    // Only a program file is started: a registration pointing at a folder, a document or a file
    // that may not be run starts nothing.
    const QFileInfo info(program);
    if (program.isEmpty() || !info.isFile() || !info.isExecutable()) {
        DebugLog(QStringLiteral("StartProgramWithCadLink: no program ") + aProgramFile);
        return false;
    }

    QStringList arguments = aParameters;
    if (CadPlatform != cadNone) {
        // Set only after the last server call has succeeded, so the new program gets either the
        // server entry or the switches, not both.
        bool handedOver = false;
        if (CadUseOle) {
            try {
                QVariant application;
                // A link that itself came from the server already has its application object, so
                // no connection is opened for it.
                if (CadUseServer) {
                    application = CadServerApplication;
                } else {
                    const bool opened = ConnectCad();
                    // Taken while the connection is open, before the disconnect that follows a
                    // successful ConnectCad.
                    application = CadApplication;
                    if (opened)
                        DisconnectCad();
                }
                if (VarIsOleObject(application)) {
                    const QVariant server = OleVariant(GetRunningCvnServer());
                    OleCall(server, QStringLiteral("AddCadApp"), {application, CadVersion, CadPlatform});
                    const int count = OleGet(server, QStringLiteral("CadAppCount")).toInt();
                    if (count > 0) {
                        // The receiving parser counts entries from 0, so with three entries after
                        // AddCadApp the switch is /cvnsvr:2. This relies on the new entry being
                        // the last.
                        arguments << QStringLiteral("/cvnsvr:") + QString::number(count - 1);
                        handedOver = true;
                    }
                }
            } catch (...) {
                handedOver = false; // no server: the switches hand the link over instead
            }
        }
        // Also reached when automation is off, when no application object was found and when the
        // server reports no entries.
        if (!handedOver)
            arguments << CadLinkCommandLine().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }
    return PlatformStartProgram(info.absoluteFilePath(), arguments, info.absolutePath());
}
