// The built program on an X server of the test's own (Xvfb) with a window manager (openbox) and
// the parcel probe loaded into it (tests/carthis/ui/probe/CarthisParcelProbe.cpp: it lists the
// windows, menus and the editor's state; it gives no input). The program starts with the user's
// settings file the test gives, its main window at the top left and its editor beside it; the
// test then clicks its menus and the editor through the X server.
#pragma once

#include "TestSupport.h"
#include "XvfbTestSupport.h"

#include <QDir>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

namespace xvfbtest {

class TCarthisXvfbProgramTest : public TProbedProgramTest
{
protected:
    void TearDown() override
    {
        StopProcess(fProgram);
        StopProcess(fWindowManager);
        TProbedProgramTest::TearDown();
    }

    /// \brief Starts the X server, the window manager and the program (aProgram, aProbePlugins:
    /// the parcel probe's folder) with aSettings as its settings file, and waits for the main
    /// window with its menu and the editor, placed side by side. The test ends (skipped or
    /// failed) when any of it does not come.
    void StartProgramBesideEditor(const QString &aProgram, const QString &aProbePlugins, const QByteArray &aSettings)
    {
        fServer.Start(QStringLiteral("1600x1000x24"));
        if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure())
            return;
        const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        ASSERT_FALSE(openbox.isEmpty()) << "openbox is needed (scripts/setup-debian.sh installs it)";
        fWindowManager.setProcessEnvironment(fServer.Environment());
        fWindowManager.start(openbox, {QStringLiteral("--sm-disable")});
        ASSERT_TRUE(fWindowManager.waitForStarted(10000));

        ASSERT_TRUE(fDir.isValid());
        fProbeDir = fDir.filePath(QStringLiteral("probe"));
        ASSERT_TRUE(QDir().mkpath(fProbeDir));
        fServer.PrepareProbedProgram(fProgram, fDir.path(), aProbePlugins, QStringLiteral("carthisparcelprobe"),
                                     QStringLiteral("CARTHIS_PARCEL_PROBE_DIR"), fProbeDir);
        if (::testing::Test::HasFatalFailure())
            return;
        const QString settings = fDir.filePath(QStringLiteral("XDG_DATA_HOME/Velmora"));
        ASSERT_TRUE(QDir().mkpath(settings));
        testsupport::WriteFileBytes(settings + QStringLiteral("/Carthis.ini"), aSettings);
        fProgram.start(aProgram, {});
        ASSERT_TRUE(fProgram.waitForStarted(10000));

        ASSERT_TRUE(WaitFor([&] { return !MenuPoint("menu", QStringLiteral("Wektor")).isNull(); }))
            << "no main window with its menu: " << qPrintable(Output());
        ASSERT_TRUE(WaitFor([&] { return !WindowOf(QStringLiteral("TTalvaneFrm")).Canvas.isEmpty(); }))
            << "no editor: " << qPrintable(Output());
        const TXWindow main = WindowOf(QStringLiteral("TCarthisFrm"));
        const TXWindow editor = WindowOf(QStringLiteral("TTalvaneFrm"));
        fServer.XdoTool({QStringLiteral("windowmove"), QStringLiteral("--sync"), main.Id, QStringLiteral("10"), QStringLiteral("30")});
        fServer.XdoTool({QStringLiteral("windowsize"), QStringLiteral("--sync"), editor.Id, QStringLiteral("900"), QStringLiteral("650")});
        fServer.XdoTool({QStringLiteral("windowmove"), QStringLiteral("--sync"), editor.Id, QStringLiteral("600"), QStringLiteral("60")});
        ASSERT_TRUE(WaitFor([&] {
            const TXWindow w = WindowOf(QStringLiteral("TTalvaneFrm"));
            const TXWindow m = WindowOf(QStringLiteral("TCarthisFrm"));
            return w.Rect.left() >= 600 && w.Canvas.width() > 500 && w.Canvas.height() > 300 && m.Rect.left() < 100
                   && m.Rect.top() < 150;
        })) << "the windows did not move";
    }

    /// \brief The centre of a menu title ("menu") or an open menu's item ("item") shown as aText.
    QPoint MenuPoint(const char *aKind, const QString &aText) const
    {
        const QStringList lines = ProbeLines(QStringLiteral("windows.txt"))[QLatin1String(aKind)];
        for (const QString &line : lines) {
            const QStringList parts = line.split(QLatin1Char(' '));
            if (parts.size() >= 5 && parts[0] == aText)
                return QRect(parts[1].toInt(), parts[2].toInt(), parts[3].toInt(), parts[4].toInt()).center();
        }
        return {};
    }

    std::vector<TXWindow> Windows() const { return XWindows(fProbeDir); }
    TXWindow WindowOf(const QString &aClass) const
    {
        for (const TXWindow &w : Windows())
            if (w.Class == aClass)
                return w;
        return {};
    }

    void ClickAt(const QPoint &aAt)
    {
        fServer.XdoTool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(aAt.x()),
                         QString::number(aAt.y())});
        fServer.XdoTool({QStringLiteral("click"), QStringLiteral("1")});
    }

    /// \brief Clicks the menu title or item aText once the probe shows it; false when it does not show.
    bool ClickMenu(const char *aKind, const QString &aText)
    {
        QPoint at;
        if (!WaitFor([&] { return !(at = MenuPoint(aKind, aText)).isNull(); }, 20000)) {
            QFile shown(QDir(fProbeDir).filePath(QStringLiteral("windows.txt")));
            shown.open(QIODevice::ReadOnly);
            ADD_FAILURE() << "not shown: " << qPrintable(aText) << "\n" << shown.readAll().constData();
            return false;
        }
        ClickAt(at);
        return true;
    }

    QProcess fWindowManager;
};

} // namespace xvfbtest
