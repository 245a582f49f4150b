// "Carthis gui-import --cad-host": what the command line hands the window runner (the host of the
// platform asked for, or none for the built-in editor), and the wrong command lines it refuses
// before any window starts or host is made.
#include "CarthisRunSupport.h"
#include "CarthisCommandLine.h"

#include "Corvane.h"
#include "DocumentCadHost.h"
#include "ExitStatus.h"
#include "TestSupport.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

// What the window runner was given.
struct TGuiHostCall {
    // Paths in command-line order; a file named twice is kept twice.
    QStringList Files;
    QString Dxf;
    std::optional<int> Platform; ///< empty: no host
    // Read while the runner is being called, so it shows the host's state at hand-over, not after
    // the command has ended.
    bool Registered = false;
    bool Stay = false;
};

// Gives each test a fresh folder with one existing input file, and a recorder that takes the place
// of the window runner. A test calls Record() first, runs the command in-process, then compares
// Calls with what the command line should have passed on.
class CarthisGuiImportHostCommand : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works with paths
        // in a folder that was not made.
        ASSERT_TRUE(Dir.isValid());
        Input = Dir.filePath(QStringLiteral("działki.gml"));
        // The content hardly matters, as the recorder never opens the file; it only has to exist
        // under a name with a non-ASCII letter.
        testsupport::WriteFileBytes(Input, "<gml/>\n");
    }
    // The runner is set outside the fixture and its lambda holds this, so it must be removed
    // before the fixture is destroyed.
    void TearDown() override { SetCarthisGuiImport(nullptr); }

    void Record()
    {
        SetCarthisGuiImport([this](const QStringList &aFiles, const QString &aDxf, TDocumentCadHost *aHost, bool aStay,
                                   TCarthisConsole &) {
            // Platform starts empty, so a null host stays distinct from every platform number.
            TGuiHostCall call{aFiles, aDxf, std::nullopt, false, aStay};
            // The values are copied out during the call; the host pointer itself is not kept,
            // since the host need not outlive the command.
            if (aHost) {
                call.Platform = aHost->Platform();
                call.Registered = aHost->IsRegistered();
            }
            Calls.push_back(call);
            return int(cxOk);
        });
    }

    QTemporaryDir Dir;
    QString Input;
    // Grows by one entry for each start of the runner and is not emptied by Record().
    std::vector<TGuiHostCall> Calls;
};

} // namespace

TEST_F(CarthisGuiImportHostCommand, RunnerGetsTheHostOfThePlatformOrNone)
{
    Record();
    // The comma and the space check that the path arrives whole, as a single value.
    const QString out = Dir.filePath(QStringLiteral("wynik, rysunek.dxf"));
    // Covers both spellings of the option, with a separate value and with "=". The last row has no
    // option and so expects no host.
    const struct {
        QStringList Options;
        std::optional<int> Platform;
        bool Stay;
    } cases[] = {
        {{QStringLiteral("--cad-host"), QStringLiteral("12")}, cadAcad, false},
        {{QStringLiteral("--cad-host=21")}, cadIcad, false},
        {{QStringLiteral("--cad-host"), QStringLiteral("2"), QStringLiteral("--stay")}, cadUstn, true},
        {{}, std::nullopt, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Options.join(QLatin1Char(' ')).toStdString());
        // Without this the second case would find two calls and fail the size check.
        Calls.clear();
        const TCarthisRun run = RunCarthisInProcess(QStringList{QStringLiteral("gui-import")} + c.Options
                                                    + QStringList{QStringLiteral("--save-dxf"), out, Input, Input});
        EXPECT_EQ(run.Status, cxOk) << qPrintable(run.Err);
        // Fatal, because the lines below index Calls[0].
        ASSERT_EQ(Calls.size(), 1u);
        EXPECT_EQ(Calls[0].Platform, c.Platform);
        // Registering is the window's: the command line only makes the host.
        EXPECT_FALSE(Calls[0].Registered);
        EXPECT_EQ(Calls[0].Stay, c.Stay);
        EXPECT_EQ(Calls[0].Files, (QStringList{Input, Input}));
        EXPECT_EQ(Calls[0].Dxf, out);
    }
}

TEST_F(CarthisGuiImportHostCommand, WrongCommandLinesAreRefusedBeforeTheWindowsStart)
{
    Record();
    const QString out = Dir.filePath(QStringLiteral("out.dxf"));
    const QString missingFolder = Dir.filePath(QStringLiteral("nie ma/out.dxf"));
    const struct {
        QStringList Args;
        int Status;
        // A UTF-8 fragment of the expected message, not the whole text.
        const char *Said;
    } cases[] = {
        {{QStringLiteral("--cad-host"), QStringLiteral("13"), QStringLiteral("--save-dxf"), out, Input}, cxUsage,
         "nieznana platforma CAD \"13\""},
        {{QStringLiteral("--cad-host="), QStringLiteral("--save-dxf"), out, Input}, cxUsage, "nieznana platforma CAD \"\""},
        {{QStringLiteral("--cad-host"), QStringLiteral("acad"), QStringLiteral("--save-dxf"), out, Input}, cxUsage,
         "12 (AutoCAD), 21 (IntelliCAD) lub 2 (MicroStation)"},
        // The host's drawing lives only as long as the command: without --save-dxf nothing would be kept.
        {{QStringLiteral("--cad-host"), QStringLiteral("12"), Input}, cxUsage, "opcja --save-dxf WYJŚCIE jest wymagana"},
        {{QStringLiteral("--cad-host"), QStringLiteral("12"), QStringLiteral("--save-dxf")}, cxUsage,
         "opcja \"--save-dxf\" wymaga wartości"},
        {{QStringLiteral("--cad-host"), QStringLiteral("2"), QStringLiteral("--save-dxf"), Dir.path(), Input}, cxCantCreate,
         "jest folderem"},
        {{QStringLiteral("--cad-host"), QStringLiteral("12"), QStringLiteral("--save-dxf"), missingFolder, Input},
         cxCantCreate, "nie istnieje"},
        {{QStringLiteral("--save-dxf"), missingFolder, Input}, cxCantCreate, "Nie można zapisać pliku"},
        {{QStringLiteral("--save-dxf"), QStringLiteral("/dev/null"), Input}, cxCantCreate, "nie jest zwykłym plikiem"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Args.join(QLatin1Char(' ')).toStdString());
        const TCarthisRun run = RunCarthisInProcess(QStringList{QStringLiteral("gui-import")} + c.Args);
        EXPECT_EQ(run.Status, c.Status) << qPrintable(run.Err);
        EXPECT_TRUE(run.Err.contains(QString::fromUtf8(c.Said))) << qPrintable(run.Err);
        EXPECT_TRUE(run.Out.isEmpty()) << qPrintable(run.Out);
    }
    // Calls is not cleared in the loop, so one check here covers all the refused runs.
    EXPECT_TRUE(Calls.empty());
    // A refusal must not create the missing output folder either.
    EXPECT_FALSE(QFileInfo::exists(missingFolder));

    // Without the windows the command says so, after its arguments have passed.
    SetCarthisGuiImport(nullptr);
    // These arguments are valid, with a known platform, an existing folder and an existing input,
    // so only the absent runner can decide the status.
    const TCarthisRun run = RunCarthisInProcess(
        {QStringLiteral("gui-import"), QStringLiteral("--cad-host"), QStringLiteral("12"), QStringLiteral("--save-dxf"), out, Input});
    EXPECT_EQ(run.Status, cxUnavailable);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("okna programu nie są tu dostępne"))) << qPrintable(run.Err);
}
