/*
 * Checks four things the link rests on: the names given to platform codes, the list of supported
 * platforms, the search for Corvane program files, and the batch mode switch. The names are
 * compared row by row in a plain table test. The other tests run on the CadLinkTest fixture
 * because they change state shared across the process, such as the supported list, the program
 * folder, the cached settings and CadPlatform. Two tests cover the batch switch: one follows the
 * cached settings through on and off, the other records which SetBatchMode calls reach a scripted
 * MicroStation.
 */
#include "CadActiveSettings.h"
#include "CadLinkTestSupport.h"
#include "Corvane.h"

#include <QDir>
#include <QFile>

using namespace cadlinktest;

namespace {

struct TPlatformNamesCase {
    int Platform;
    int Version;
    const char *Code;
    const char *Product;
    const char *Display;
    const char *Short;
};

// In these rows the version changes only the code, and only for platform 2: version 0 gives USTN,
// 201 gives USTNXM, while -1 with 201 still gives none. Unknown numbers have an empty code and the
// plain name CAD; 50 has a code of its own yet keeps the plain names.
const TPlatformNamesCase PlatformNamesCases[] = {
    {0, 0, "", "CAD", "CAD", "CAD"},
    {1, 0, "USTN7", "MicroStation", "MicroStation 95/V7/SE/J", "Ustn7"},
    {2, 0, "USTN", "MicroStation", "MicroStation V8/XM", "Ustn"},
    {2, 201, "USTNXM", "MicroStation", "MicroStation V8/XM", "Ustn"},
    {11, 0, "ACAD", "AutoCAD", "AutoCAD R14", "Acad"},
    {12, 122, "ACAD", "AutoCAD", "AutoCAD/BricsCAD", "Acad"},
    {21, 0, "ICAD", "IntelliCAD", "IntelliCAD (GstarCAD/ZWCAD/progeCAD...)", "Icad"},
    {31, 0, "TCAD", "TurboCAD", "TurboCAD", "Tcad"},
    {41, 411, "DCAD", "DesignCAD", "DesignCAD", "Dcad"},
    {50, 0, "RVXCAD", "CAD", "CAD", "CAD"},
    {60, 0, "CORD", "Corel DRAW", "Corel DRAW", "CorelD"},
    {99, 0, "", "CAD", "CAD", "CAD"},
    {-1, 201, "", "CAD", "CAD", "CAD"},
};

} // namespace

TEST(CorvanePlatforms, FourNamesOfEveryCode)
{
    for (const TPlatformNamesCase &c : PlatformNamesCases) {
        SCOPED_TRACE(c.Platform);
        EXPECT_EQ(CadPlatformCode(c.Platform, c.Version), QString::fromUtf8(c.Code));
        EXPECT_EQ(CadProductName(c.Platform), QString::fromUtf8(c.Product));
        EXPECT_EQ(CadPlatformDisplayName(c.Platform), QString::fromUtf8(c.Display));
        EXPECT_EQ(CadPlatformShortName(c.Platform), QString::fromUtf8(c.Short));
    }
}

TEST_F(CadLinkTest, SupportedPlatformsMatchWholeCodes)
{
    struct Case {
        std::initializer_list<int> Supported;
        int Code;
        bool Expected;
    };
    // The text "12,21" contains the digits 1 and 2, so a bare text search would accept platforms 1
    // and 2; in the same way 112 would pass for 12. An empty list supports nothing, not even 0.
    const Case cases[] = {
        {{12, 21}, 2, false}, {{12, 21}, 1, false}, {{12, 21}, 12, true}, {{12, 21, 2}, 1, false},
        {{12, 21, 2}, 2, true}, {{12, 21, 2}, 21, true}, {{}, 0, false}, {{112}, 12, false},
    };
    // The unit's start supports every platform that connects.
    for (int code : {1, 2, 12, 11, 21, 31, 41, 60})
        EXPECT_TRUE(IsCadPlatformSupported(code)) << code;
    // 50 has a code in the name table, but that alone does not make it supported.
    EXPECT_FALSE(IsCadPlatformSupported(50));
    for (const Case &c : cases) {
        SetSupportedCadPlatforms(c.Supported);
        EXPECT_EQ(IsCadPlatformSupported(c.Code), c.Expected) << CadSupportedPlatforms.toStdString() << " / " << c.Code;
    }
}

TEST_F(CadLinkTest, FindCorvaneFileTakesTheProgramFolderThenCorvaneBesideItThenTheSharedFolder)
{
    const QString root = Folder.path();
    const QString program = root + QStringLiteral("/bin");
    const QString beside = root + QStringLiteral("/Corvane");
    const QString shared = root + QStringLiteral("/share/Velmora Shared/Corvane");
    for (const QString &folder : {program, beside, shared})
        ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray oldDataDirs = qgetenv("XDG_DATA_DIRS");
    // The shared folder is looked up below the data folders of the environment, so the test points
    // them at its own share folder.
    qputenv("XDG_DATA_DIRS", (root + QStringLiteral("/share")).toUtf8());
    SetCorvaneProgramFolder(program);

    struct Case {
        const char *Name;
        std::vector<QString> Folders; // where copies exist
        QString Expected;
    };
    // Each row has its own file name, so copies made for one row cannot answer for a later one.
    // The second row creates the shared copy first and still expects the one beside the program:
    // the search order decides, not the age of the file.
    const Case cases[] = {
        {"Corvane_1_2.dvb", {program, beside, shared}, program},
        {"Corvane_1_2.mvba", {shared, beside}, beside},
        {"CorvaneInprocLib1.1.dll", {shared}, shared},
        {"Corvane_1_5.zvb", {}, QString()},
    };
    for (const Case &c : cases) {
        const QString name = QString::fromUtf8(c.Name);
        for (const QString &folder : c.Folders) {
            QFile file(folder + QLatin1Char('/') + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        EXPECT_EQ(FindCorvaneFile(name), c.Expected.isEmpty() ? QString() : c.Expected + QLatin1Char('/') + name)
            << c.Name;
    }
    // A folder of the name is no file.
    ASSERT_TRUE(QDir().mkpath(program + QStringLiteral("/Corvane_Loader_1.zvb")));
    EXPECT_EQ(FindCorvaneFile(QStringLiteral("Corvane_Loader_1.zvb")), QString());

    SetCorvaneProgramFolder(QString());
    qputenv("XDG_DATA_DIRS", oldDataDirs);
}

TEST_F(CadLinkTest, BatchModeForgetsTheCachedSettingsOncePerSwitchOn)
{
    // Each value differs from its forgotten state, so a single setting left uncleared makes
    // forgotten() false.
    auto remember = [] {
        CachedCadLayer = QStringLiteral("DZIAŁKI");
        CachedCadColor = 5;
        CachedCadWeight = 2;
        CachedCadLineType = QStringLiteral("#1DOUBLE");
        CachedTextHeight = 2.5;
        CachedTextWidth = 2.0;
        CachedTextJustification = 7;
        TextBackgroundMask = true;
    };
    auto forgotten = [] {
        return CachedCadLayer.isEmpty() && CachedCadColor == -3 && CachedCadWeight == -3 &&
               CachedCadLineType.isEmpty() && CachedTextHeight == 0 && CachedTextWidth == 0 &&
               CachedTextJustification == 0 && !TextBackgroundMask;
    };
    remember();
    SetCadBatchMode(true);
    EXPECT_TRUE(CadBatchMode);
    EXPECT_TRUE(forgotten());
    remember();
    SetCadBatchMode(true); // already on: the commands keep what they sent
    EXPECT_FALSE(forgotten());
    SetCadBatchMode(false);
    EXPECT_FALSE(forgotten());
    // Switching off kept the values; this new step from off to on is what drops them.
    SetCadBatchMode(true);
    EXPECT_TRUE(forgotten());
}

TEST_F(CadLinkTest, BatchModeEndsMicroStationsBatchProcessingInItsOwnConnection)
{
    auto cad = MakeScriptedCad(QStringLiteral("ActiveDesignFile"));
    cad->App->Value(QStringLiteral("HasActiveDesignFile"), true);
    QVariantList batchCalls;
    // Streaming a list into a list appends its items, so one call with the argument 0 leaves
    // exactly {0}.
    cad->App->Method(QStringLiteral("SetBatchMode"), [&](QVariantList &aArgs) {
        batchCalls << aArgs;
        return QVariant();
    });
    RegisterActiveObject(QStringLiteral("MicroStationDGN.Application"), cad->App);
    CadPlatform = cadUstn;
    SetCadBatchMode(true);
    // Switching on sends nothing to MicroStation; only switching off does.
    EXPECT_TRUE(batchCalls.isEmpty());
    SetCadBatchMode(false);
    EXPECT_EQ(batchCalls, QVariantList{0});
    EXPECT_FALSE(CadConnected) << "the connection it opened is closed again";
    EXPECT_FALSE(CadBatchMode);

    // A CAD program that fails the call leaves the link working.
    cad->App->Method(QStringLiteral("SetBatchMode"), [](QVariantList &) -> QVariant { throw EOleError(QStringLiteral("busy")); });
    SetCadBatchMode(true);
    EXPECT_NO_THROW(SetCadBatchMode(false));
    EXPECT_FALSE(CadBatchMode);
}
