// Reading back what the DXF writer wrote: the file as lines and as (code line, value line)
// groups, with small searches over them, and what ezdxf (python3-ezdxf) finds in a file.
#pragma once

#include "TestSupport.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace dxftest {

struct TGroup
{
    QByteArray Code;  // the code line as written ("  0", "9", " 62")
    QByteArray Value; // the value line, bytes as written

    int CodeInt() const { return Code.trimmed().toInt(); }
};

inline QByteArray ReadAll(const QString &aPath)
{
    QFile f(aPath);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << aPath.toStdString();
    return f.readAll();
}

/// The lines of a CR LF file; a bare LF anywhere fails the test.
inline QList<QByteArray> Lines(const QByteArray &aBytes)
{
    QList<QByteArray> lines = aBytes.split('\n');
    EXPECT_TRUE(lines.last().isEmpty()) << "the last line has no line end";
    lines.removeLast();
    for (QByteArray &l : lines) {
        EXPECT_TRUE(l.endsWith('\r')) << "a line without CR: " << l.toStdString();
        l.chop(1);
    }
    return lines;
}

inline std::vector<TGroup> Groups(const QByteArray &aBytes)
{
    const QList<QByteArray> lines = Lines(aBytes);
    EXPECT_EQ(lines.size() % 2, 0);
    std::vector<TGroup> groups;
    for (qsizetype i = 0; i + 1 < lines.size(); i += 2)
        groups.push_back({lines[i], lines[i + 1]});
    return groups;
}

/// The groups of every entity (from its "0" group to the next) of the given type.
inline std::vector<std::vector<TGroup>> Objects(const std::vector<TGroup> &aGroups, const char *aType)
{
    std::vector<std::vector<TGroup>> result;
    for (size_t i = 0; i < aGroups.size(); ++i) {
        if (aGroups[i].CodeInt() != 0 || aGroups[i].Value != aType)
            continue;
        std::vector<TGroup> obj{aGroups[i]};
        for (size_t k = i + 1; k < aGroups.size() && aGroups[k].CodeInt() != 0; ++k)
            obj.push_back(aGroups[k]);
        result.push_back(std::move(obj));
    }
    return result;
}

/// The value of the first group with this exact code line; empty and a failure when absent.
inline QByteArray Value(const std::vector<TGroup> &aObject, const char *aCodeLine)
{
    for (const TGroup &g : aObject) {
        if (g.Code == aCodeLine)
            return g.Value;
    }
    ADD_FAILURE() << "no group \"" << aCodeLine << "\"";
    return {};
}

inline bool Has(const std::vector<TGroup> &aObject, const char *aCodeLine)
{
    for (const TGroup &g : aObject) {
        if (g.Code == aCodeLine)
            return true;
    }
    return false;
}

/// "code|value" lines of an object, for comparing whole entities.
inline QByteArray Flat(const std::vector<TGroup> &aObject)
{
    QByteArray out;
    for (const TGroup &g : aObject)
        out += g.Code + '|' + g.Value + '\n';
    return out;
}

/// A python3 that has ezdxf (the Debian package installs it for the system interpreter); empty
/// when there is none.
inline QString PythonWithEzdxf()
{
    static const QString found = [] {
        for (const char *exe : {"/usr/bin/python3", "python3"}) {
            QProcess p;
            p.start(QString::fromLatin1(exe), {QStringLiteral("-c"), QStringLiteral("import ezdxf")});
            if (p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
                return QString::fromLatin1(exe);
        }
        return QString();
    }();
    return found;
}

/// What ezdxf's recovering reader finds in a file (dump_ezdxf.py): "header", "layers", "blocks"
/// (name to the kinds it holds) and "entities" of model space. A failure of the script, and any
/// error its reader or audit finds, fails the test.
inline QJsonObject EzdxfDump(const QString &aPath)
{
    QProcess p;
    p.start(PythonWithEzdxf(), {testsupport::DataPath(QStringLiteral("cadmodel/dxf/dump_ezdxf.py")), aPath});
    if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << "dump_ezdxf.py failed on " << aPath.toStdString() << ": "
                      << p.readAllStandardError().toStdString();
        return {};
    }
    const QJsonObject dump = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    const QJsonDocument errors(dump.value(QStringLiteral("errors")).toArray());
    EXPECT_TRUE(errors.array().isEmpty()) << aPath.toStdString() << ": " << errors.toJson().toStdString();
    return dump;
}

/// What a python3 script that uses ezdxf prints as JSON on its standard output, run as
/// "python3 -c aScript aArgs..."; a failure of the script fails the test and gives an empty object.
inline QJsonObject EzdxfScript(const QString &aScript, const QStringList &aArgs)
{
    QProcess p;
    p.start(PythonWithEzdxf(), QStringList{QStringLiteral("-c"), aScript} + aArgs);
    if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << "the ezdxf script failed on " << aArgs.join(u' ').toStdString() << ": "
                      << p.readAllStandardError().toStdString();
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

inline QString EzdxfHeader(const QJsonObject &aDump, const QString &aName)
{
    return aDump.value(QStringLiteral("header")).toObject().value(aName).toString();
}

} // namespace dxftest
