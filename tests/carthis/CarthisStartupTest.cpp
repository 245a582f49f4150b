// Start-up and shut-down of the units: the order of the list, the reverse order at the end, a
// step that fails, and what the units leave behind (the debug log, the translation engine, the
// CAD link's services).
#include "AppIniFile.h"
#include "CadLinkServices.h"
#include "CarthisStartup.h"
#include "DebugLog.h"
#include "FilterManager.h"
#include "Lang.h"
#include "SysErrors.h"

#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class CarthisStartupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        InitAppIniFile(Dir.filePath(QStringLiteral("Carthis")));
        TFilterManager::SetFileName(Dir.filePath(QStringLiteral("Carthis.fd")));
    }
    void TearDown() override
    {
        DoneDebugLog();
        DoneAppIniFile();
        TFilterManager::SetFileName(QString());
    }
    void WriteIni(const QString &aText)
    {
        CloseAppIniFile();
        testsupport::WriteFileBytes(Dir.filePath(QStringLiteral("Carthis.ini")), aText.toUtf8());
    }
    QString LogFile() const { return Dir.filePath(QStringLiteral("Carthis.log")); }

    QTemporaryDir Dir;
};

QStringList CarthisStartupLogLines(const QByteArray &aBytes)
{
    QStringList lines = QString::fromUtf8(aBytes).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

TEST_F(CarthisStartupTest, UnitsStartInOrderAndEndInReverse)
{
    WriteIni(QString());
    struct Case {
        TCarthisRunMode Mode;
        QStringList Init;
        QStringList Done;
    };
    const Case cases[] = {
        {TCarthisRunMode::rmWindows,
         {"AppIniFile", "rvxDebug", "Lang", "XDataStringTools", "TempEx", "GeoportalHosts", "Corvane",
          "CadLinkServices", "ProjectionsManager", "FilterManager", "VelmoraHtmlHelpHook"},
         {"VelmoraHtmlHelpHook", "AsyncExec", "AsyncMan", "FilterManager", "ProjectionsManager", "CadLinkServices",
          "Corvane", "TempEx",
          "Lang"}},
        // Batch jobs never talk to a CAD program: the link's services stay unregistered.
        {TCarthisRunMode::rmBatch,
         {"AppIniFile", "rvxDebug", "Lang", "XDataStringTools", "TempEx", "GeoportalHosts", "Corvane",
          "ProjectionsManager", "VelmoraHtmlHelpHook"},
         {"VelmoraHtmlHelpHook", "AsyncExec", "AsyncMan", "ProjectionsManager", "Corvane", "TempEx", "Lang"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.Mode));
        QStringList init, done;
        bool servicesDuringRun = false;
        {
            TCarthisStartup startup;
            AddCarthisCoreStartupSteps(startup, c.Mode);
            startup.SetTrace([&](const QString &aPhase, const QString &aUnit) {
                (aPhase == QLatin1String("init") ? init : done) << aUnit;
            });
            startup.Initialise();
            startup.Initialise(); // a second start does nothing
            // The GIS formats see the link's services only while the windows' units run.
            const std::shared_ptr<ICadLinkServices> registered = SetCadLinkServices(nullptr);
            servicesDuringRun = registered != nullptr;
            SetCadLinkServices(registered);
            startup.Finalise();
            startup.Finalise(); // nor does a second end
        }
        EXPECT_EQ(init, c.Init);
        EXPECT_EQ(done, c.Done);
        EXPECT_EQ(servicesDuringRun, c.Mode == TCarthisRunMode::rmWindows);
        EXPECT_EQ(SetCadLinkServices(nullptr), nullptr); // and none after the end
        // The translation engine is the last unit to go and comes back fresh at its next use.
        EXPECT_EQ(GlobalLanguage()->LanguageFile(), QString());
    }
}

TEST_F(CarthisStartupTest, StepsByOrderAndAFailingStep)
{
    QStringList trace;
    TCarthisStartup startup;
    startup.SetTrace([&](const QString &aPhase, const QString &aUnit) { trace << aPhase + QLatin1Char(' ') + aUnit; });
    auto step = [&](int aOrder, const char *aName, bool aFails = false) {
        const QString name = QString::fromLatin1(aName);
        startup.Add({aOrder, name,
                     [aFails, name] {
                         if (aFails)
                             throw Exception(name + QStringLiteral(" failed"));
                     },
                     [] {}});
    };
    step(30, "C");
    step(10, "A");
    step(30, "D"); // after C: same order, added later
    step(20, "B");
    step(40, "E", true);
    step(50, "F");
    QStringList order;
    for (const TCarthisStartupStep &s : startup.Steps())
        order << s.Unit;
    EXPECT_EQ(order, QStringList({"A", "B", "C", "D", "E", "F"}));

    EXPECT_THROW(startup.Initialise(), Exception);
    EXPECT_EQ(trace, QStringList({"init A", "init B", "init C", "init D", "init E", "done D", "done C", "done B",
                                  "done A"}));
    EXPECT_FALSE(startup.Initialised());
    trace.clear();
    startup.Finalise();
    EXPECT_TRUE(trace.isEmpty());
}

TEST_F(CarthisStartupTest, DebugLogLinesWithAndWithoutALogFile)
{
    const QString program = Dir.filePath(QStringLiteral("Carthis"));
    struct Case {
        QString Ini;
        bool FileBefore;
        QStringList Expected; // line ends; empty: no log file at all
    };
    const Case cases[] = {
        {QString(), false, {}},
        {QStringLiteral("[DEBUG]\nlog=0\n"), false, {}},
        {QStringLiteral("[DEBUG]\nlog=1\n"), false,
         {QStringLiteral("Carthis  logfile"), QStringLiteral(" *******************"),
          QStringLiteral(" Running App ") + program}},
        {QStringLiteral("[DEBUG]\nlog=1\n"), true,
         {QStringLiteral("earlier run"), QStringLiteral(" *******************"),
          QStringLiteral(" Running App ") + program}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Ini.toStdString() + (c.FileBefore ? " with a log file" : ""));
        QFile::remove(LogFile());
        if (c.FileBefore)
            testsupport::WriteFileBytes(LogFile(), "earlier run\n");
        WriteIni(c.Ini);
        {
            TCarthisStartup startup;
            AddCarthisCoreStartupSteps(startup, TCarthisRunMode::rmBatch);
            startup.Initialise();
            startup.Finalise();
        }
        if (c.Expected.isEmpty()) {
            EXPECT_FALSE(QFile::exists(LogFile()));
            continue;
        }
        const QStringList lines = CarthisStartupLogLines(testsupport::ReadFileBytes(LogFile()));
        ASSERT_EQ(lines.size(), c.Expected.size()) << lines.join('\n').toStdString();
        // The first line is the title or what was there before; the start lines carry a time stamp.
        EXPECT_EQ(lines[0], c.Expected[0]);
        for (int i = 1; i < lines.size(); ++i) {
            EXPECT_TRUE(lines[i].endsWith(c.Expected[i])) << lines[i].toStdString();
            EXPECT_FALSE(lines[i].startsWith(c.Expected[i].trimmed())) << "no time stamp: " << lines[i].toStdString();
        }
        DoneDebugLog();
    }
}
