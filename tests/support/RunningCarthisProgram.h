// The built program running off screen beside a test program, its editor published as a running
// object: started by "gui-import --stay" with a drawing imported and saved, in a runtime folder of
// the test's own (XDG_RUNTIME_DIR, also set in the test program while it runs, so that the link
// finds the program there), its picks answered from CARTHIS_TEST_PICKS ("x,y,z;x,y,z"), ended by
// its process id. Needs CARTHIS_PROGRAM, the built program's path.
#pragma once

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace carthisprocess {

/// \brief One entity of the ENTITIES section of a DXF file: its type, handle, layer, text and
/// the X and Y of each of its points (groups 10 and 20, in their order).
struct TDxfEntity {
    QString Type, Handle, Layer, Text;
    std::vector<double> X, Y;
};

/// \brief The entities of the DXF file the program saved (the program writes the Polish ANSI
/// code page).
inline std::vector<TDxfEntity> DxfEntities(const QString &aPath)
{
    std::vector<TDxfEntity> entities;
    QFile file(aPath);
    if (!file.open(QIODevice::ReadOnly))
        return entities;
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
            entities.push_back({value, {}, {}, {}, {}, {}});
            continue;
        }
        if (entities.empty())
            continue;
        TDxfEntity &entity = entities.back();
        if (code == QLatin1String("5"))
            entity.Handle = value;
        else if (code == QLatin1String("8"))
            entity.Layer = value;
        else if (code == QLatin1String("1"))
            entity.Text = value;
        else if (code == QLatin1String("10"))
            entity.X.push_back(value.trimmed().toDouble()); // QString::toDouble is the C locale's
        else if (code == QLatin1String("20"))
            entity.Y.push_back(value.trimmed().toDouble());
    }
    return entities;
}

class TRunningCarthisProgram
{
public:
    TRunningCarthisProgram() = default;
    TRunningCarthisProgram(const TRunningCarthisProgram &) = delete;
    TRunningCarthisProgram &operator=(const TRunningCarthisProgram &) = delete;
    ~TRunningCarthisProgram()
    {
        End();
        RestoreRuntime();
    }

    /// \brief Starts the program with aGml imported and saved as Drawing, and waits (bounded) for
    /// its word that the drawing is saved: its editor is published by then.
    void Start(const QString &aGml, const QString &aPicks)
    {
        ASSERT_TRUE(FDir.isValid());
        FRuntime = FDir.filePath(QStringLiteral("run"));
        ASSERT_TRUE(QDir().mkpath(FRuntime));
        ASSERT_TRUE(QFile::setPermissions(FRuntime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        if (!FRuntimeSet) {
            FSavedRuntime = qgetenv("XDG_RUNTIME_DIR");
            FRuntimeSet = true;
        }
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(FRuntime));

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), FDir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), FDir.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), FDir.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), FRuntime);
        env.remove(QStringLiteral("LANGUAGE"));
        env.remove(QStringLiteral("LC_MESSAGES"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("pl_PL.UTF-8"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("CARTHIS_TEST_PICKS"), aPicks);
        FProgram.setProcessEnvironment(env);
        Drawing = FDir.filePath(QStringLiteral("rysunek.dxf"));
        FProgram.start(QStringLiteral(CARTHIS_PROGRAM), {QStringLiteral("gui-import"), QStringLiteral("--stay"),
                                                        QStringLiteral("--save-dxf"), Drawing, aGml});
        ASSERT_TRUE(FProgram.waitForStarted(30000));
        // Waits on the program's output, not on time: the deadline only bounds a program that hangs.
        const QDeadlineTimer deadline(180000);
        while (!Output.contains("rysunek zapisano jako")) {
            ASSERT_EQ(FProgram.state(), QProcess::Running) << Output.constData() << FProgram.readAllStandardError().constData();
            ASSERT_FALSE(deadline.hasExpired()) << Output.constData();
            FProgram.waitForReadyRead(int(std::min<qint64>(deadline.remainingTime(), 5000)));
            Output += FProgram.readAllStandardOutput();
        }
    }

    void End()
    {
        if (FProgram.state() != QProcess::NotRunning) {
            FProgram.kill();
            FProgram.waitForFinished(30000);
        }
    }

    QString Drawing;
    QByteArray Output;

private:
    void RestoreRuntime()
    {
        if (!FRuntimeSet)
            return;
        if (FSavedRuntime.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", FSavedRuntime);
        FRuntimeSet = false;
    }

    QTemporaryDir FDir;
    QString FRuntime;
    QByteArray FSavedRuntime;
    bool FRuntimeSet = false;
    QProcess FProgram;
};

} // namespace carthisprocess
