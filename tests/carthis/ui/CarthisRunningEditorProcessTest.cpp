// Two real processes: the built program runs off screen with a drawing in its editor (imported by
// "gui-import --stay"), and this test program reaches that editor as Brenlow does, through
// GetActiveOleObject and the link's platform 50: a pick (answered by the program from the points
// the test hands it in CARTHIS_TEST_PICKS), a centred zoom, a "#" link followed to an entity by its
// handle (window zoom and selection), the selected texts, and the program gone.
#include "AutomationRuntime.h"
#include "CadCoordinateDump.h"
#include "CadLinkRunningEditor.h"
#include "CadLinkTestSupport.h"
#include "CadPointInput.h"
#include "CadViews.h"
#include "Corvane.h"
#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace cadlinktest;

namespace {

// One entity of a DXF file's ENTITIES section: its type, handle, layer and text.
struct TRunningEditorDxfEntity {
    QString Type, Handle, Layer, Text;
};

std::vector<TRunningEditorDxfEntity> RunningEditorDxfEntities(const QString &aPath)
{
    std::vector<TRunningEditorDxfEntity> entities;
    QFile file(aPath);
    if (!file.open(QIODevice::ReadOnly))
        return entities;
    // The program writes its drawings in the Polish ANSI code page.
    QStringDecoder cp1250("windows-1250");
    QStringList lines = QString(cp1250(file.readAll())).split(QLatin1Char('\n'));
    for (QString &line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    bool inEntities = false;
    for (qsizetype i = 0; i + 1 < lines.size(); i += 2) {
        const QString code = lines[i].trimmed();
        const QString &value = lines[i + 1];
        if (code == QLatin1String("2") && i >= 2 && lines[i - 1] == QLatin1String("SECTION"))
            inEntities = value == QLatin1String("ENTITIES");
        if (!inEntities)
            continue;
        if (code == QLatin1String("0")) {
            if (value == QLatin1String("ENDSEC"))
                break;
            entities.push_back({value, {}, {}, {}});
        } else if (!entities.empty() && code == QLatin1String("5")) {
            entities.back().Handle = value;
        } else if (!entities.empty() && code == QLatin1String("8")) {
            entities.back().Layer = value;
        } else if (!entities.empty() && code == QLatin1String("1")) {
            entities.back().Text = value;
        }
    }
    return entities;
}

class CarthisRunningEditorProcessTest : public CadLinkTest
{
protected:
    void SetUp() override
    {
        CadLinkTest::SetUp();
        ASSERT_TRUE(Dir.isValid());
        // The program and this test meet in a runtime folder of their own, not the user's.
        SavedRuntime = qgetenv("XDG_RUNTIME_DIR");
        Runtime = Dir.filePath(QStringLiteral("run"));
        ASSERT_TRUE(QDir().mkpath(Runtime));
        ASSERT_TRUE(QFile::setPermissions(Runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(Runtime));
    }
    void TearDown() override
    {
        SetCadLinkEditor(nullptr);
        EndProgram();
        if (SavedRuntime.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", SavedRuntime);
        CadLinkTest::TearDown();
    }

    // Starts the program off screen with aGml imported into its editor and saved as Drawing, and
    // waits (bounded) until it has said so: its editor is published by then.
    void StartProgram(const QString &aGml, const QString &aPicks)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), Dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), Dir.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), Dir.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Runtime);
        env.remove(QStringLiteral("LANGUAGE"));
        env.remove(QStringLiteral("LC_MESSAGES"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("pl_PL.UTF-8"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("CARTHIS_TEST_PICKS"), aPicks);
        Program.setProcessEnvironment(env);
        Drawing = Dir.filePath(QStringLiteral("rysunek.dxf"));
        Program.start(QStringLiteral(CARTHIS_PROGRAM), {QStringLiteral("gui-import"), QStringLiteral("--stay"),
                                                       QStringLiteral("--save-dxf"), Drawing, aGml});
        ASSERT_TRUE(Program.waitForStarted(30000));
        const QDeadlineTimer deadline(180000);
        while (!Output.contains("rysunek zapisano jako")) {
            ASSERT_EQ(Program.state(), QProcess::Running) << Output.constData() << Program.readAllStandardError().constData();
            ASSERT_FALSE(deadline.hasExpired()) << Output.constData();
            Program.waitForReadyRead(int(std::min<qint64>(deadline.remainingTime(), 5000)));
            Output += Program.readAllStandardOutput();
        }
    }
    void EndProgram()
    {
        if (Program.state() != QProcess::NotRunning) {
            Program.kill();
            Program.waitForFinished(30000);
        }
    }

    QTemporaryDir Dir;
    QString Runtime;
    QByteArray SavedRuntime;
    QProcess Program;
    QByteArray Output;
    QString Drawing;
};

} // namespace

TEST_F(CarthisRunningEditorProcessTest, PicksZoomsFollowsALinkAndReadsSelectedTexts)
{
    ASSERT_NO_FATAL_FAILURE(StartProgram(testsupport::DataPath(QStringLiteral("carthis/wfs_dzialki.gml")),
                                         QStringLiteral("5600000.5,7500000.25,0")));
    // A text of the drawing, found by its handle in the drawing the program saved.
    TRunningEditorDxfEntity text;
    for (const TRunningEditorDxfEntity &entity : RunningEditorDxfEntities(Drawing))
        if (entity.Type == QLatin1String("TEXT") && !entity.Handle.isEmpty() && !entity.Text.isEmpty()) {
            text = entity;
            break;
        }
    ASSERT_FALSE(text.Handle.isEmpty()) << "no text in " << Drawing.toStdString();
    EXPECT_EQ(text.Text, QStringLiteral("123/4"));

    SetCadLinkEditor(CreateRemoteCadLinkEditor());
    CadPlatform = cadRvxCad;
    CadInteractive = false;
    ASSERT_NE(CadLinkEditorApplication(), nullptr) << "the program's editor is not reached";

    double y = 0, x = 0, z = 0;
    EXPECT_EQ(GetCadPoint(QStringLiteral("Wskaż punkt:"), y, x, z), 1);
    EXPECT_DOUBLE_EQ(x, 5600000.5);
    EXPECT_DOUBLE_EQ(y, 7500000.25);
    EXPECT_EQ(ZoomCadCenter(7500000.25, 5600000.5, 0, 1), 1);

    // "#<handle>" in a cell: zoom to the entity, highlight and select it; then its text is the
    // selected text the program hands over.
    ZoomToLinkedObject(text.Handle, true, true, true);
    QString texts;
    ASSERT_EQ(DumpUstnElementCoordinates(texts, 2, 1), 1);
    ASSERT_FALSE(texts.isEmpty());
    QFile file(texts);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringDecoder cp1250("windows-1250");
    const QString dumped = cp1250(file.readAll());
    file.close();
    QFile::remove(texts);
    const QStringList lines = dumped.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << qPrintable(dumped);
    EXPECT_TRUE(lines[0].endsWith(QLatin1Char(' ') + text.Layer + QLatin1Char(' ') + text.Handle)) << qPrintable(lines[0]);
    EXPECT_EQ(lines[1], text.Text);

    // Calls outside the marshalled set are refused.
    const TAutomationRef object = GetActiveOleObject(RunningEditorProgId);
    QVariantList none;
    EXPECT_THROW(object->Invoke(QStringLiteral("Quit"), none), EOleError);
    EXPECT_THROW(object->GetProperty(QStringLiteral("ActiveDocument")), EOleError);

    // The program gone: its editor is not running.
    EndProgram();
    EXPECT_EQ(CadLinkEditorApplication(), nullptr);
    EXPECT_EQ(GetCadPoint(QStringLiteral("Wskaż punkt:"), y, x, z), 0);
    EXPECT_THROW(GetActiveOleObject(RunningEditorProgId), EOleError);
}
