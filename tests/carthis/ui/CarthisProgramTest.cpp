// The program block with its windows: the units start before the main window, the window goes
// before the units end (in reverse), the dark look, the ribbon freed once, and which command
// lines start the windows.
#include "AppIniFile.h"
#include "CadPlatformSettings.h"
#include "CarthisProgram.h"
#include "CarthisRibbon.h"
#include "FreeImageRegisterFormat.h"
#include "PictureFileFormats.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QMainWindow>
#include <QPalette>
#include <QPointer>
#include <QStyle>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Exercises the program runner end to end: start-up steps are collected in a TCarthisStartup,
// RunCarthisWindowProgram runs them, calls a factory for the main window, serves the event loop
// and then undoes the steps. The order is checked through a string list that the steps, the
// factory and the timers append to. The other tests cover a window that refuses its first close, a
// factory that returns null, and the command lines that count as a window start. This class is the
// minimal ribbon host for the first test; its weak pointer makes GetForm return null once the
// window is destroyed.
class TCarthisProgramForm : public TCarthisRibbon::IForm
{
public:
    explicit TCarthisProgramForm(QWidget *aWindow) : fWindow(aWindow) {}
    QWidget *GetForm() override { return fWindow; }
    void ExecuteHelp(TExecuteHelpType, int) override {}
    void OnCommand(const IRibbonResultPtr &) override {}
    TMainMenuStyle GetMainMenuStyle() override { return TMainMenuStyle::mmRibbon; }
    void SetMainMenuStyle(TMainMenuStyle) override {}

private:
    QPointer<QWidget> fWindow;
};

// Extension and graphic class must match in the same entry, so "pcx" registered for another class
// doesn't count. The extension is compared exactly, including case.
bool CarthisProgramHasFreeImageFormat(const QString &aExtension)
{
    for (const auto &f : RegisteredFileFormats())
        if (f.Extension == aExtension && f.GraphicClass == FreeImageGraphicClass())
            return true;
    return false;
}

} // namespace

TEST(CarthisProgram, UnitsAroundTheMainWindow)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The settings file beside the program path: the units' steps write into it, not the user's.
    {
        QFile ini(dir.filePath(QStringLiteral("Carthis.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    }
    // The empty file is created and closed in the block above before the path, given without its
    // extension, is passed on.
    InitAppIniFile(dir.filePath(QStringLiteral("Carthis")));
    const QPalette before = QApplication::palette();
    QStyle *styleBefore = QApplication::style();
    // The name is copied because setStyle may delete the application's current style object, which
    // would leave styleBefore dangling. With no style the name stays empty and the restore at the
    // end is skipped.
    const QString styleName = styleBefore ? styleBefore->name() : QString();

    QStringList trace;
    // QPointer turns null when the window is destroyed, so the done steps below can tell whether
    // it still exists.
    QPointer<QMainWindow> window;
    int ribbonsDestroyed = 0;
    bool freeImagePcxWhileRunning = false;
    {
        // The inner scope destroys the startup object before the trace is compared.
        TCarthisStartup startup;
        // The program's own steps around two stand-ins of units that report what they see.
        startup.Add({15, QStringLiteral("First"), [&] { trace << QStringLiteral("init First"); },
                     [&] { trace << (window ? "done First, window alive" : "done First"); }});
        AddCarthisWindowStartupSteps(startup);
        startup.Add({999, QStringLiteral("Last"), [&] { trace << QStringLiteral("init Last"); },
                     [&] { trace << (window ? "done Last, window alive" : "done Last"); }});
        // First and Last append their own entries, so they are filtered out here to keep them from
        // being listed twice.
        startup.SetTrace([&](const QString &aPhase, const QString &aUnit) {
            if (!aUnit.startsWith(QLatin1String("First")) && !aUnit.startsWith(QLatin1String("Last")))
                trace << aPhase + QLatin1Char(' ') + aUnit;
        });
        const int result = RunCarthisWindowProgram(*qApp, startup, [&]() -> QWidget * {
            trace << QStringLiteral("main window");
            freeImagePcxWhileRunning = CarthisProgramHasFreeImageFormat(QStringLiteral("pcx"));
            // The link's windows are in place while the program runs.
            const TCadPlatformSettingsHook settings = SetCadPlatformSettingsHook({});
            EXPECT_TRUE(bool(settings));
            SetCadPlatformSettingsHook(settings);
            window = new QMainWindow;
            window->resize(513, 103);
            EXPECT_TRUE(TCarthisRibbon::InitRibbon(std::make_shared<TCarthisProgramForm>(window)));
            // Counts destructions rather than just testing for null, so a ribbon that was never
            // freed would show as 0. The counter lives outside the block because the signal comes
            // during shutdown.
            QObject::connect(TRibbon::ActiveRibbon(), &QObject::destroyed, [&] { ++ribbonsDestroyed; });
            // The dark look is in place before the window is made.
            EXPECT_EQ(QApplication::palette().color(QPalette::Window), CarthisDarkPalette().color(QPalette::Window));
            // A zero timer fires only once events are served, so "loop" in the trace proves that
            // the event loop ran after the factory returned.
            QTimer::singleShot(0, window, [&] {
                trace << QStringLiteral("loop");
                window->close();
            });
            return window;
        });
        EXPECT_EQ(result, 0);
    }
    // "done Last" without "window alive" shows that the window was gone before the first done
    // step. Some units appear in one phase only, such as Ribbon.Vcl with init and CarthisRibbon
    // with done.
    EXPECT_EQ(trace, QStringList({"init First", "init CadLinkForms", "init Ribbon.Vcl", "init FreeImageRegisterFormat",
                                  "init Last", "main window", "loop", "done Last", "done CarthisRibbon",
                                  "done FreeImageRegisterFormat", "done Ribbon.MenuItem", "done CadLinkForms",
                                  "done First"}));
    // FreeImage's formats were the rasters' while the program ran, and are no longer.
    EXPECT_TRUE(freeImagePcxWhileRunning);
    EXPECT_FALSE(CarthisProgramHasFreeImageFormat(QStringLiteral("pcx")));
    // The factory handed over a raw pointer and nothing here deletes it, so a null pointer means
    // the run destroyed the window.
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(ribbonsDestroyed, 1);
    EXPECT_EQ(TRibbon::ActiveRibbon(), nullptr);

    QApplication::setPalette(before);
    if (!styleName.isEmpty())
        QApplication::setStyle(styleName);
    DoneAppIniFile();
}

TEST(CarthisProgram, ARefusedCloseKeepsTheProgramRunning)
{
    // A main window whose first close is refused (another form's close query said no).
    class TRefusingWindow : public QMainWindow
    {
    public:
        int Closes = 0;

    protected:
        void closeEvent(QCloseEvent *aEvent) override
        {
            // Close 1 is ignored and leaves the window visible; close 2 goes to the base class,
            // which accepts it.
            if (++Closes == 1)
                aEvent->ignore();
            else
                QMainWindow::closeEvent(aEvent);
        }
    };
    QStringList trace;
    TCarthisStartup startup;
    startup.Add({10, QStringLiteral("Unit"), [] {}, [&] { trace << "done"; }});
    // Set to a known value so that the last check can tell that the run leaves it on.
    QApplication::setQuitOnLastWindowClosed(true);
    const int result = RunCarthisWindowProgram(*qApp, startup, [&]() -> QWidget * {
        auto *window = new TRefusingWindow;
        QTimer::singleShot(0, window, [&trace, window] {
            window->close();
            // The 50 ms give the loop time to end if the refused close were taken as final. The
            // timer is bound to the window, so "still running" would then be missing from the
            // trace.
            QTimer::singleShot(50, window, [&trace, window] {
                trace << (window->isVisible() ? "still running" : "closed");
                window->close();
            });
        });
        return window;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(trace, QStringList({"still running", "done"}));
    EXPECT_TRUE(QApplication::quitOnLastWindowClosed());
}

TEST(CarthisProgram, NoMainWindowEndsTheRun)
{
    QStringList trace;
    TCarthisStartup startup;
    startup.Add({10, QStringLiteral("Unit"), [&] { trace << "init"; }, [&] { trace << "done"; }});
    // A null window gives result 1, yet the unit's done step still runs after its init.
    EXPECT_EQ(RunCarthisWindowProgram(*qApp, startup, [] { return static_cast<QWidget *>(nullptr); }), 1);
    EXPECT_EQ(trace, QStringList({"init", "done"}));
}

TEST(CarthisProgram, WindowCommandLines)
{
    struct Case {
        QStringList Arguments;
        bool Windows;
    };
    // One argument that is not a known switch is enough to refuse the windows: "/R" alone passes,
    // "/R" with "transform" does not. A leading slash doesn't make a switch, as the bare "/" and
    // the file path show, while "-r" passes like "/R".
    const Case cases[] = {
        {{}, true},
        {{"/R"}, true},
        {{"-r", "/cad:12", "/cvnsvr:1"}, true},
        {{"/RecentCvnApp"}, true},
        {{"convert", "a.gml", "b.dxf"}, false},
        {{"--help"}, false},
        {{"/R", "transform"}, false},
        {{"/"}, false},
        {{"/home/user/DZIALKI.gml"}, false},
        {{"/CADDDDE", "/cadnousevba", "/cadnoprefervba"}, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsCarthisWindowCommandLine(c.Arguments), c.Windows) << c.Arguments.join(' ').toStdString();
}
