// "Carthis gui-import --cad-host" end to end: the built program runs off screen and imports the
// WFS answer of parcels and points through its GML import command once into the built-in editor
// and once each into a CAD host playing AutoCAD (12) and MicroStation (2), reached through the
// CAD link as a CAD program is; the three saved drawings, read with python3-ezdxf, hold the same
// entities, layers, coordinates and attributes, handles aside.
#include "GuiImportEzdxf.h"
#include "TestSupport.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct TGuiHostRun {
    int Exit = -1;
    QString Out, Err;
};

class CarthisGuiImportHostTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(Dir.isValid()); }

    // Runs the built program off screen, in Polish, with settings of the test's own.
    TGuiHostRun Run(const QStringList &aArguments)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), Dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), Dir.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), Dir.filePath(QStringLiteral("cache")));
        env.remove(QStringLiteral("LANGUAGE"));
        env.remove(QStringLiteral("LC_MESSAGES"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("pl_PL.UTF-8"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(CARTHIS_PROGRAM), aArguments);
        TGuiHostRun run;
        if (!process.waitForFinished(180000)) {
            process.kill();
            process.waitForFinished();
            run.Err = QStringLiteral("timed out");
            return run;
        }
        run.Exit = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.Out = QString::fromUtf8(process.readAllStandardOutput());
        run.Err = QString::fromUtf8(process.readAllStandardError());
        return run;
    }

    // What ezdxf finds in a saved drawing: its sorted entity lines and layer names.
    QJsonObject Seen(const QString &aDxf) { return carthistest::GuiImportSeen(aDxf); }

    QTemporaryDir Dir;
};

QStringList GuiHostLines(const QJsonObject &aSeen, const char *aKey)
{
    QStringList lines;
    for (const QJsonValue &value : aSeen.value(QLatin1String(aKey)).toArray())
        lines << value.toString();
    return lines;
}

// The layers the entities are drawn on (the second field of an entity line).
QStringList GuiHostUsedLayers(const QStringList &aEntities)
{
    QStringList layers;
    for (const QString &entity : aEntities) {
        const QString layer = entity.section(QStringLiteral(" | "), 1, 1);
        if (!layers.contains(layer))
            layers << layer;
    }
    layers.sort();
    return layers;
}

} // namespace

TEST_F(CarthisGuiImportHostTest, HostsOn12And2AndTheEditorSaveTheSameDrawing)
{
    const QString gml = testsupport::DataPath(QStringLiteral("gisformats/gml/wfs20_members.gml"));
    const struct {
        const char *Name;
        QStringList Host;
    } cases[] = {
        {"editor", {}},
        {"12", {QStringLiteral("--cad-host"), QStringLiteral("12")}},
        {"2", {QStringLiteral("--cad-host"), QStringLiteral("2")}},
    };
    std::vector<QStringList> entities;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString dxf = Dir.filePath(QStringLiteral("rysunek %1.dxf").arg(QLatin1String(c.Name)));
        const TGuiHostRun run = Run(QStringList{QStringLiteral("gui-import")} + c.Host
                                    + QStringList{QStringLiteral("--save-dxf"), dxf, gml});
        ASSERT_EQ(run.Exit, 0) << qPrintable(run.Out) << qPrintable(run.Err);
        EXPECT_TRUE(run.Out.contains(QStringLiteral("rysunek zapisano jako ") + dxf)) << qPrintable(run.Out);
        if (!c.Host.isEmpty()) {
            EXPECT_TRUE(run.Out.contains(QStringLiteral("gospodarz CAD platformy %1 zarejestrowany").arg(QLatin1String(c.Name))))
                << qPrintable(run.Out);
        }
        ASSERT_TRUE(QFileInfo(dxf).isFile());
        const QJsonObject seen = Seen(dxf);
        const QStringList drawn = GuiHostLines(seen, "entities");
        ASSERT_FALSE(drawn.isEmpty());
        // Every layer an entity is on is a layer of the drawing.
        const QStringList table = GuiHostLines(seen, "layers");
        for (const QString &layer : GuiHostUsedLayers(drawn))
            EXPECT_TRUE(table.contains(layer)) << qPrintable(layer);
        entities.push_back(drawn);
    }
    // The parcels with their Polish attributes and the point reached each drawing whole.
    ASSERT_EQ(entities.size(), 3u);
    EXPECT_TRUE(entities[0].join(QLatin1Char('\n')).contains(QStringLiteral("Żółkiewka Święta")))
        << qPrintable(entities[0].join(QLatin1Char('\n')));
    for (size_t i = 1; i < entities.size(); ++i) {
        SCOPED_TRACE(cases[i].Name);
        EXPECT_EQ(entities[i], entities[0]) << "host:\n"
                                            << qPrintable(entities[i].join(QLatin1Char('\n'))) << "\neditor:\n"
                                            << qPrintable(entities[0].join(QLatin1Char('\n')));
    }
}
