// The start of the link on the IntelliCAD family: one platform code for many products (GstarCAD,
// ZWCAD, progeCAD, Ares, nanoCAD, INTERsoft, Carlson), told apart by the program's file name and
// version text, each with its own command prefix, VBA project and automation quirks.
#include "CadLinkStartup_p.h"

#include "CadProductVersion.h"
#include "Corvane.h"
#include "DebugLog.h"
#include "RvxWinUtils.h"

#include <QDateTime>
#include <QFileInfo>

namespace {

// Escape as the command prefix; it replaces the "^C^C" that CadLinkStartupIcad sets first once a
// newer ZwCAD or GstarCAD is recognised.
const QChar IcadEsc(27);

// A property of the application object; aFallback when it cannot be read.
QString IcadTryText(const QString &aMember, const QString &aFallback)
{
    // A failed automation call arrives as an exception. Catching it here lets the recognition go
    // on with a program that lacks the property.
    try {
        return OleGet(CadApplication, aMember).toString();
    } catch (...) {
        return aFallback;
    }
}

// The version text as a whole number (ZwCAD's "2020"); 0 when it is none.
int IcadWholeNumber(const QString &aText)
{
    // The whole text must be a number: "2020" gives 2020, while "ZwCAD 2017" gives 0 and is left
    // to the substring tests of the caller.
    bool ok = false;
    const int value = aText.trimmed().toInt(&ok);
    return ok ? value : 0;
}

// True when at least one part occurs anywhere in the text. The comparison is case-sensitive, so
// program names are upper-cased before they come here.
bool IcadContainsAny(const QString &aText, std::initializer_list<const char *> aParts)
{
    for (const char *part : aParts)
        if (aText.contains(QLatin1String(part)))
            return true;
    return false;
}

// Clears both switches together, so that no preference for VBA outlives its use.
void IcadVbaOff()
{
    CadUseVba = false;
    CadPreferVba = false;
}

// Sets the version code, prefix and drawing road of a ZwCAD from its version text. When no test
// matches, CadVersion and the prefix keep the values they had.
void IcadRecogniseZwcad(const QString &aVersion)
{
    CadProgramName = QStringLiteral("ZwCAD");
    CadIcadOldCommandLine = false;
    // Tested in this order: a later match wins.
    if (aVersion.contains(QLatin1String("2007.")))
        CadVersion = 212;
    if (aVersion.contains(QLatin1String("2008.")))
        CadVersion = 213;
    if (aVersion.contains(QLatin1String("2009."))) {
        CadVersion = 214;
        CadIcadItemBase = 0; // its collections count from 0
    }
    if (IcadContainsAny(aVersion, {"2010.", "2011.", "2012.", "2015."}))
        CadVersion = 215;
    // Only the start of the text counts here, so "2018." is not taken for "18.". The return skips
    // the year tests and leaves CadVersion as it was.
    if (aVersion.startsWith(QLatin1String("18.")) || aVersion.startsWith(QLatin1String("19."))) {
        // ZwCAD+ answers to the AutoCAD object model.
        CadProgramName = QStringLiteral("ZwCAD+");
        CadPlatform = cadAcad;
        CadCommandPrefix = IcadEsc;
        IcadVbaOff();
        return;
    }
    // Each branch accepts the year inside a longer text or as the whole text. "2020" contains none
    // of the three years but parses to 2020, which falls into 2019 to 2021 and gives 217.
    const int year = IcadWholeNumber(aVersion);
    if (aVersion.contains(QLatin1String("2017")) || (year >= 2017 && year <= 2018))
        CadVersion = 216;
    else if (aVersion.contains(QLatin1String("2019")) || (year >= 2019 && year <= 2021))
        CadVersion = 217;
    else if (aVersion.contains(QLatin1String("2022")) || year >= 2022)
        CadVersion = 218;
    else
        return;
    CadCommandPrefix = IcadEsc;
    IcadVbaOff();
    CadIcadUseDxf = true;
}

// Tells the releases apart by the year in the program's path or name, and by the version text
// where the year alone does not settle it.
void IcadRecogniseGstar(const QString &aName, const QString &aVersion)
{
    CadIcadOldCommandLine = false;
    CadProgramName = QStringLiteral("GstarCAD");
    // Versions 7 and 12 mark the classic programs. Years 2010 to 2012 get a code only with them,
    // 2021 and 2022 only without them.
    const bool classic = aVersion.startsWith(QLatin1String("7.")) || aVersion.startsWith(QLatin1String("12."));
    if (classic && IcadContainsAny(aName, {"2010", "2011"}))
        CadVersion = 222;
    else if (classic && aName.contains(QLatin1String("2012")))
        CadVersion = 223;
    else if (!classic && IcadContainsAny(aName, {"2021", "2022"}))
        CadVersion = 224;
    else if (IcadContainsAny(aName, {"2023", "2024"}))
        CadVersion = 225;
    // The prefix is chosen apart from the version code. A path with "GSTARCAD2020" and version
    // "3.1" matches no year above, so CadVersion stays, yet it gets the Escape prefix here.
    if (IcadContainsAny(aName, {"2023", "2024", "GSTARCAD8"}) ||
        (IcadContainsAny(aName, {"201", "202"}) && aVersion.startsWith(QLatin1String("3.")))) {
        CadCommandPrefix = IcadEsc;
        CadProgramName = QStringLiteral("GStarCAD");
    }
}

// Recognises the product of the open connection (the version codes of the family).
void IcadRecognise()
{
    // The whole path is upper-cased and searched, so a year or product name in a folder counts as
    // much as one in the file name.
    const QString fullName = IcadTryText(QStringLiteral("FullName"), QString());
    QString name = fullName.toUpper();
    const QFileInfo program(fullName);
    if (!fullName.isEmpty() && program.isFile()) {
        CadIcadOldCommandLine = program.lastModified() > QDateTime(QDate(2016, 3, 1), QTime(0, 0));
    } else {
        // Without a program file to look at, the application's own name is the only clue.
        name = IcadTryText(QStringLiteral("Name"), QString()).toUpper();
        if (name.startsWith(QLatin1String("ARES")))
            CadProgramName = QStringLiteral("Ares");
    }
    // The fallback matters for a ZwCAD that does not tell its version: "ZwCAD 2017" leads to code
    // 216.
    const QString version = IcadTryText(QStringLiteral("Version"), QStringLiteral("ZwCAD 2017"));
    DebugLog(QStringLiteral("IntelliCAD: ") + name + QStringLiteral(" ") + version);

    // Ares is tested by CadProgramName and not by the path, so it must come before the tests of
    // name. Its product version is fetched only while still 0.
    if (CadProgramName == QLatin1String("Ares")) {
        CadCommandPrefix.clear();
        if (CadProductVersion == 0)
            GetCadProductVersion();
        CadIcadOldCommandLine = CadProductVersion < 17;
    } else if (name.contains(QLatin1String("ZWCAD"))) {
        IcadRecogniseZwcad(version);
    } else if (name.contains(QLatin1String("GSTAR"))) {
        IcadRecogniseGstar(name, version);
    } else if (name.contains(QLatin1String("PROGECAD"))) {
        CadProgramName = QStringLiteral("progeCAD");
        if (IcadContainsAny(name, {"2010", "2011"}))
            CadVersion = 210;
        else if (name.contains(QLatin1String("2013")))
            CadVersion = 233;
        else if (IcadContainsAny(name, {"2017", "2018"})) {
            CadVersion = 237;
            CadIcadOldCommandLine = false;
        }
    } else if (name.contains(QLatin1String("INTERSOFT"))) {
        CadVersion = 260;
        if (version.contains(QLatin1String("10.")))
            CadIcadOldCommandLine = true;
    } else if (name.contains(QLatin1String("CARLSON_ICAD2019"))) {
        CadVersion = 261;
    } else if (name.contains(QLatin1String("CARLSON_ICAD2021"))) {
        CadVersion = 262;
    } else if (name.contains(QLatin1String("CAD")) && name.contains(QLatin1String("NANO"))) {
        CadIcadOldCommandLine = false;
        CadVersion = 250;
    }

    // Points built as the family's own point objects where its automation offers them.
    try {
        // A trial call decides. The created point must also be accepted as an argument by
        // PolarPoint; if either step fails, point objects are not used.
        const QVariant point = OleCall(OleGet(CadApplication, QStringLiteral("Library")), QStringLiteral("CreatePoint"),
                                       {0.0, 0.0, 0.0});
        OleCall(CadUtility, QStringLiteral("PolarPoint"), {point, 1.0, 1.0});
        CadIcadPointObjects = true;
    } catch (...) {
        CadIcadPointObjects = false;
    }
}

// ZwCAD 2010 to 2015 loads its VBA project once at the start, so that its macros are known.
void IcadLoadZvbProject()
{
    const QString path = FindCorvaneFile(QStringLiteral("Corvane_1_5.zvb"));
    bool loaded = false;
    if (!path.isEmpty() && CadConnected) {
        try {
            OleCall(CadApplication, QStringLiteral("LoadZvb"), {path});
            if (const TWindowHandle main = PlatformMainWindow())
                PlatformSetForegroundWindow(main);
            OleCall(CadApplication, QStringLiteral("UnloadZvb"), {path});
            // Reached only when loading and unloading both went through; a failure in either turns
            // VBA off below.
            loaded = true;
        } catch (...) {
            DebugLog(QStringLiteral("IntelliCAD: the VBA project was not loaded: ") + path);
        }
    }
    if (loaded) {
        CadUseVba = true;
        CadPreferVba = true;
        CadVbaProjectFile = path;
    } else {
        IcadVbaOff();
        CadVbaProjectFile.clear();
    }
}

} // namespace

// The order matters: default prefix, connection, recognition, then the VBA choice by the version
// code the recognition left.
bool CadLinkStartupIcad()
{
    CadCommandPrefix = QStringLiteral("^C^C");
    const bool result = ConnectCad();
    // The family is always reached over automation.
    if (CadConnected && CadLinkActive)
        IcadRecognise();

    // VBA starts switched off whatever was set before; only the versions with a project below turn
    // it on again.
    IcadVbaOff();
    if (CadVersion == 212 || CadVersion == 213 || FindWindowByTitle(QStringLiteral("INTERsoft IntelliCAD 5.0"), 1))
        CadIcadUseDxf = false;
    QString project;
    switch (CadVersion) {
    // IcadLoadZvbProject sets the VBA switches and the project file itself, so this case returns
    // at once.
    case 215:
        CadIcadUseDxf = false;
        IcadLoadZvbProject();
        return result;
    case 222:
        project = QStringLiteral("Corvane_1_3.vbi");
        break;
    case 223:
        project = QStringLiteral("Corvane_1_gstar2012_3.vbi");
        break;
    case 210:
        project = QStringLiteral("Corvane_1_proge.vbi");
        break;
    case 233:
        project = QStringLiteral("Corvane_1_proge2013_2.vbi");
        break;
    default:
        CadVbaProjectFile.clear();
        return result;
    }
    // Set before the project is chosen, because that call turns VBA off again when the file is not
    // found.
    CadUseVba = true;
    CadPreferVba = true;
    CadLinkStartupChooseVbaProject(project);
    return result;
}
