// "Carthis gui-import --cad-host" end to end: the built program runs off screen and imports the
// WFS answer of parcels and points through its GML import command once into the built-in editor
// and once each into a CAD host playing AutoCAD (12) and MicroStation (2), reached through the
// CAD link as a CAD program is, with an R2010 drawing of ezdxf's beside it; the three saved
// drawings, read with python3-ezdxf, hold the same entities, layers, coordinates and attributes,
// handles aside.
#include "GuiImportEzdxf.h"
#include "../../cadmodel/DxfTestSupport.h"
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

    // What ezdxf finds in a saved drawing: its sorted entity lines and layer names. A MicroStation
    // host's links name element ids.
    QJsonObject Seen(const QString &aDxf, bool aElementIds) { return carthistest::GuiImportSeen(aDxf, aElementIds); }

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

// The entity lines with block attributes and the texts linked to a block written alike: the
// block's line without its attributes, and "attribute TEXT of BLOCK-AT" per attribute text.
QStringList GuiHostAttributesAsLinkedTexts(const QStringList &aEntities)
{
    QStringList lines;
    for (const QString &entity : aEntities) {
        const QStringList fields = entity.split(QStringLiteral(" | "));
        if (fields.value(0) == QLatin1String("block") && fields.size() > 8) {
            const QString at = fields.value(3).section(QLatin1Char(' '), 0, 1);
            for (qsizetype k = 8; k < fields.size(); ++k)
                lines << QStringLiteral("attribute %1 of block-at %2").arg(fields.at(k).section(QLatin1Char('='), 1).section(QStringLiteral(" ["), 0, 0), at);
            lines << fields.mid(0, 8).join(QStringLiteral(" | "));
        } else if (fields.value(0) == QLatin1String("text") && fields.value(5) == QLatin1String("LINK=")
                   && fields.value(6).startsWith(QLatin1String("links to block "))) {
            lines << QStringLiteral("attribute %1 of block-at %2").arg(fields.value(4), fields.value(6).section(QLatin1Char(' '), 4, 5));
        } else {
            lines << entity;
        }
    }
    lines.sort();
    return lines;
}

} // namespace

TEST_F(CarthisGuiImportHostTest, HostsOn12And2AndTheEditorSaveTheSameDrawing)
{
    const QString gml = testsupport::DataPath(QStringLiteral("gisformats/gml/wfs20_members.gml"));
    // An R2010 drawing of ezdxf's, UTF-8 names, blocks with attributes, closed polylines, hatch.
    QFile generator(testsupport::DataPath(QStringLiteral("carthis/import_census_files.py")));
    ASSERT_TRUE(generator.open(QIODevice::ReadOnly));
    dxftest::EzdxfScript(QString::fromUtf8(generator.readAll()), {Dir.path()});
    const QString drawing = Dir.filePath(QStringLiteral("r2010.dxf"));
    ASSERT_TRUE(QFileInfo(drawing).isFile());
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
                                    + QStringList{QStringLiteral("--save-dxf"), dxf, gml, drawing});
        ASSERT_EQ(run.Exit, 0) << qPrintable(run.Out) << qPrintable(run.Err);
        EXPECT_TRUE(run.Out.contains(QStringLiteral("rysunek zapisano jako ") + dxf)) << qPrintable(run.Out);
        if (!c.Host.isEmpty()) {
            EXPECT_TRUE(run.Out.contains(QStringLiteral("gospodarz CAD platformy %1 zarejestrowany").arg(QLatin1String(c.Name))))
                << qPrintable(run.Out);
        }
        ASSERT_TRUE(QFileInfo(dxf).isFile());
        const QJsonObject seen = Seen(dxf, c.Host.contains(QStringLiteral("2")));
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
    // The drawing's texts, block attributes and closed outlines came as they are in the file.
    for (const QString &expected : {QStringLiteral("Źdźbło łąki"), QStringLiteral("OPIS=Słupek ściany 2"),
                                    QStringLiteral("| Działki | closed |")})
        EXPECT_TRUE(entities[0].join(QLatin1Char('\n')).contains(expected)) << qPrintable(expected);
    // MicroStation has no block attributes: each one is a text linked to its cell.
    entities[2] = GuiHostAttributesAsLinkedTexts(entities[2]);
    for (size_t i = 1; i < entities.size(); ++i) {
        SCOPED_TRACE(cases[i].Name);
        const QStringList &expected = i == 2 ? GuiHostAttributesAsLinkedTexts(entities[0]) : entities[0];
        EXPECT_EQ(entities[i], expected) << "host:\n"
                                            << qPrintable(entities[i].join(QLatin1Char('\n'))) << "\neditor:\n"
                                            << qPrintable(entities[0].join(QLatin1Char('\n')));
    }
}
