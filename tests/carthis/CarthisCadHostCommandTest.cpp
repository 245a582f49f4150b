// "Carthis cad-host" on the command line: its help, the platforms it plays, the drawing it is
// given, and what it says where its windows cannot start. Nothing is registered by the command
// line itself: only the window runner registers the host.
#include "CarthisRunSupport.h"
#include "CarthisCommandLine.h"

#include "AutomationRuntime.h"
#include "CadModelIntf.h"
#include "Corvane.h"
#include "DocumentCadHost.h"
#include "ExitStatus.h"
#include "TestSupport.h"
#include "TopLevelWindows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <tuple>

namespace {

using TCadHostEnglish = TCarthisEnglishScope;

// The drawing shared by the tests below. It holds four entities in its model space, which the
// runner's test relies on.
QString CadHostSquare()
{
    return testsupport::DataPath(QStringLiteral("carthis/cadhost_square.dxf"));
}

// Whatever the host played: no application object, DDE service or window is left behind.
void CadHostCommandExpectNone()
{
    // Asking for a running application object throws when none is registered under that name, so
    // the exception is the wanted outcome here.
    for (const char *progId : {"AutoCAD.Application", "ICAD.Application", "MicroStationDGN.Application"}) {
        SCOPED_TRACE(progId);
        EXPECT_ANY_THROW(GetActiveOleObject(QString::fromLatin1(progId)));
    }
    // These are the main window classes of the three programs the host can play. All three are
    // looked for after any platform, so a window opened under the wrong name is noticed too.
    for (const char *windowClass : {"AcadApplicationWindow", "IntelliCADApplicationWindow", "MstnTop"})
        EXPECT_EQ(PlatformFindWindow(QString::fromLatin1(windowClass), QString()), TWindowHandle(0)) << windowClass;
}

} // namespace

TEST(CarthisCadHostCommand, HelpShowsTheSynopsisThePlatformsAndTheDrawing)
{
    {
        // The help in English, then in Polish, the program's own language.
        const TCadHostEnglish english;
        ASSERT_TRUE(english.Loaded);
        const TCarthisRun usage = RunCarthisInProcess({QStringLiteral("--help")});
        // The spaces around the name match its entry in the list of commands, not a mention of it
        // elsewhere in the text.
        EXPECT_TRUE(usage.Out.contains(QStringLiteral("  cad-host  ")) &&
                    usage.Out.contains(QStringLiteral("start the program's windows with a CAD host that the CAD link drives")))
            << qPrintable(usage.Out);
        // Three ways to the same help. In the last one a valid platform is given as well, and the
        // help must still win over starting the host.
        for (const QStringList &args : {QStringList{"cad-host", "--help"}, QStringList{"help", "cad-host"},
                                        QStringList{"cad-host", "12", "-h"}}) {
            SCOPED_TRACE(qPrintable(args.join(QLatin1Char(' '))));
            const TCarthisRun run = RunCarthisInProcess(args);
            EXPECT_EQ(run.Status, cxOk);
            EXPECT_TRUE(run.Err.isEmpty()) << qPrintable(run.Err);
            EXPECT_TRUE(run.Out.startsWith(QStringLiteral("Usage: Carthis cad-host 12|21|2 [--drawing FILE.dxf]\n")))
                << qPrintable(run.Out);
            EXPECT_TRUE(run.Out.contains(QStringLiteral("AutoCAD (12)"))) << qPrintable(run.Out);
            EXPECT_TRUE(run.Out.contains(QStringLiteral("--drawing FILE.dxf  the DXF drawing the host opens")))
                << qPrintable(run.Out);
            EXPECT_TRUE(run.Out.contains(QStringLiteral("69  the program's windows cannot start (gui-import or cad-host")))
                << qPrintable(run.Out);
        }
    }
    // The English scope ended with the block above, so this run in the same process answers in
    // Polish again. That also shows the scope puts the language back.
    const TCarthisRun polish = RunCarthisInProcess({QStringLiteral("help"), QStringLiteral("cad-host")});
    EXPECT_TRUE(polish.Out.startsWith(QStringLiteral("Użycie: Carthis cad-host 12|21|2 [--drawing PLIK.dxf]\n")))
        << qPrintable(polish.Out);
}

TEST(CarthisCadHostCommand, WrongPlatformsAndDrawingsFailBeforeAnyWindow)
{
    // The messages compared below are the English ones.
    const TCadHostEnglish english;
    ASSERT_TRUE(english.Loaded);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // This file is not created. The space in its name checks that the path reaches the message
    // whole and in quotes.
    const QString missing = dir.filePath(QStringLiteral("brak rysunku.dxf"));
    const QString broken = dir.filePath(QStringLiteral("broken.dxf"));
    testsupport::WriteFileBytes(broken, "0\nSECTION\n2\nENTITIES\n0\nLINE\n10\nnot a number\n");

    struct Case {
        QStringList Args;
        int Status;
        QString Message;
    };
    // No window runner is registered in this test, so a command that got as far as the windows
    // would end with cxUnavailable. The usage and file errors thus show that arguments and drawing
    // are checked earlier. "012" is refused although its number is 12: the platform has to be
    // spelled exactly.
    const Case cases[] = {
        // 11 and 1 are roads of the link to hosts of 12 and 2, not programs the host plays.
        {{"cad-host", "13"}, cxUsage, "unknown CAD platform \"13\": the host plays 12 (AutoCAD), 21 (IntelliCAD) or 2 (MicroStation)"},
        {{"cad-host", "11"}, cxUsage, "unknown CAD platform \"11\""},
        {{"cad-host", "1"}, cxUsage, "unknown CAD platform \"1\""},
        {{"cad-host", "50"}, cxUsage, "unknown CAD platform \"50\""},
        {{"cad-host", "012"}, cxUsage, "unknown CAD platform \"012\""},
        {{"cad-host", "AutoCAD"}, cxUsage, "unknown CAD platform \"AutoCAD\""},
        {{"cad-host"}, cxUsage, "too few arguments for \"cad-host\""},
        {{"cad-host", "12", "21"}, cxUsage, "too many arguments for \"cad-host\""},
        {{"cad-host", "12", "--drawing"}, cxUsage, "option \"--drawing\" needs a value"},
        {{"cad-host", "12", "--platform", "21"}, cxUsage, "unknown option \"--platform\""},
        {{"cad-host", "12", "--drawing", missing}, cxNoInput, "Cannot read the file \"" + missing + "\""},
        {{"cad-host", "2", "--drawing=" + dir.path()}, cxNoInput, "Cannot read the file \"" + dir.path() + "\""},
        {{"cad-host", "21", "--drawing", broken}, cxDataError, "broken.dxf\", line 8"},
        // Everything in order, but no windows can be shown here (no runner is registered).
        {{"cad-host", "12"}, cxUnavailable, "Carthis: cad-host: the program's windows are not available here"},
        {{"cad-host", "2", "--drawing", CadHostSquare()}, cxUnavailable, "the program's windows are not available here"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(c.Args.join(QLatin1Char(' '))));
        const TCarthisRun run = RunCarthisInProcess(c.Args);
        EXPECT_EQ(run.Status, c.Status) << qPrintable(run.Err);
        EXPECT_TRUE(run.Out.isEmpty()) << qPrintable(run.Out);
        EXPECT_TRUE(run.Err.contains(c.Message)) << qPrintable(run.Err);
        // Compares two truth values, so it works both ways: a usage error must show the synopsis,
        // and a bad file or missing windows must not.
        EXPECT_EQ(run.Err.contains(QStringLiteral("Usage: Carthis cad-host")), c.Status == cxUsage) << qPrintable(run.Err);
        CadHostCommandExpectNone();
    }
}

TEST(CarthisCadHostCommand, RunnerGetsTheHostOfThePlatformHoldingTheDrawingUnregistered)
{
    // The start values are ones no case expects: platform 0, -1 entities, registered. If the
    // runner were not called, the checks would fail, even in the case that expects an empty
    // drawing with 0 entities.
    struct Seen {
        int Platform = 0;
        int Entities = -1;
        QString Drawing;
        bool Registered = true;
    };
    // The middle case gives no drawing, so the host has to come with an empty one of its own; the
    // other two open the square.
    for (const auto &[platform, drawing, entities] :
         {std::tuple{cadAcad, CadHostSquare(), 4}, std::tuple{cadIcad, QString(), 0}, std::tuple{cadUstn, CadHostSquare(), 4}}) {
        SCOPED_TRACE(platform);
        Seen seen;
        // Stands in for the runner that would show the windows. It copies what it needs from the
        // host during the call, since it is handed a reference and the checks are made after the
        // command has returned.
        SetCarthisCadHost([&seen](TDocumentCadHost &aHost, TCarthisConsole &) {
            seen = {aHost.Platform(), aHost.Drawing()->Get_ModelSpace()->Get_Count(), aHost.DrawingFileName(),
                    aHost.IsRegistered()};
            return 7; // the runner's status is the command's
        });
        QStringList args{QStringLiteral("cad-host"), QString::number(platform)};
        if (!drawing.isEmpty())
            args << QStringLiteral("--drawing") << drawing;
        const TCarthisRun run = RunCarthisInProcess(args);
        // The runner holds a reference to seen, which ends with this pass of the loop. Left in
        // place, it would also make later tests find windows available where they expect none.
        SetCarthisCadHost(nullptr);
        EXPECT_EQ(run.Status, 7) << qPrintable(run.Err);
        EXPECT_EQ(seen.Platform, platform);
        EXPECT_EQ(seen.Entities, entities);
        // Without a drawing the host uses the name "Drawing1.dwg"; a given file is reported by its
        // absolute path.
        EXPECT_EQ(seen.Drawing, drawing.isEmpty() ? QStringLiteral("Drawing1.dwg") : QFileInfo(drawing).absoluteFilePath());
        EXPECT_FALSE(seen.Registered);
        CadHostCommandExpectNone();
    }
}

#ifdef CARTHIS_PROGRAM
// The built program without a display: it checks its arguments, then says that its windows
// cannot start, and registers nothing.
TEST(CarthisCadHostCommand, ProgramWithoutDisplaySaysSoAndEndsWith69)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The first three could give the program a display or a window platform to run on. The last
    // two could change the language of its messages.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LANGUAGE", "LC_MESSAGES"})
        env.remove(QString::fromLatin1(name));
    // LC_ALL overrides the other locale categories, so the messages come out in English whatever
    // the tester's own settings.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    struct Case {
        QStringList Args;
        int Status;
        const char *Message;
    };
    // The unknown platform 7 must end as a usage error although there is no display either: the
    // arguments are checked before the display.
    const Case cases[] = {
        {{"cad-host", "12", "--drawing", CadHostSquare()}, cxUnavailable,
         "Carthis: cad-host: no display is available ($DISPLAY and $WAYLAND_DISPLAY are empty; "
         "QT_QPA_PLATFORM=offscreen runs the windows off screen); no CAD host was registered"},
        {{"cad-host", "2"}, cxUnavailable, "no display is available"},
        {{"cad-host", "7"}, cxUsage, "unknown CAD platform \"7\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(c.Args.join(QLatin1Char(' '))));
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(CARTHIS_PROGRAM), c.Args);
        // Fails if the program does not start or has not ended within a minute, as it would not if
        // it opened its windows and waited in them.
        ASSERT_TRUE(program.waitForFinished(60000));
        // The exit code below has a meaning only after a normal end; a crash is told apart here.
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), c.Status);
        EXPECT_TRUE(program.readAllStandardOutput().isEmpty());
        const QString err = QString::fromUtf8(program.readAllStandardError());
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.Message))) << qPrintable(err);
    }
}
#endif
