// A throw-away home for one test: TMPDIR, HOME and the XDG folders point into a fresh folder and
// the program lives at <scratch>/bin/Carthis, so nothing of the real user's files is touched.
#pragma once

#include "AppIniFile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

class TScratchEnvironment
{
public:
    TScratchEnvironment()
    {
        EXPECT_TRUE(FDir.isValid());
        for (const char *name : {"TMPDIR", "HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_DIRS"})
            FSaved.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name))
                                                                      : std::nullopt);
        Set("TMPDIR", QStringLiteral("/tmp"));
        Set("HOME", QStringLiteral("/home"));
        Set("XDG_DATA_HOME", QStringLiteral("/home/.local/share"));
        Set("XDG_CONFIG_HOME", QStringLiteral("/home/.config"));
        Set("XDG_CACHE_HOME", QStringLiteral("/home/.cache"));
        Set("XDG_DATA_DIRS", QStringLiteral("/usr/share"));
        QDir().mkpath(Path(QStringLiteral("/bin")));
        InitAppIniFile(Program());
    }
    ~TScratchEnvironment()
    {
        DoneAppIniFile();
        for (const auto &[name, value] : FSaved)
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
    }
    TScratchEnvironment(const TScratchEnvironment &) = delete;
    TScratchEnvironment &operator=(const TScratchEnvironment &) = delete;

    /// A path inside the scratch folder ("/bin" gives "<scratch>/bin").
    QString Path(const QString &aRelative = QString()) const { return FDir.path() + aRelative; }
    QString Program() const { return Path(QStringLiteral("/bin/Carthis")); }

private:
    void Set(const char *aName, const QString &aRelative)
    {
        QDir().mkpath(Path(aRelative));
        qputenv(aName, QFile::encodeName(Path(aRelative)));
    }

    QTemporaryDir FDir;
    std::vector<std::pair<const char *, std::optional<QByteArray>>> FSaved;
};
