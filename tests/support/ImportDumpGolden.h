// Dumps of imported drawings compared with stored dumps: an import made faster must still give
// the same entities, attributes and order. The stored dumps were made by the import as it was
// before; CARTHIS_UPDATE_GOLDENS=1 rewrites them (only when the change of result is intended).
#pragma once

#include "CadModelDxfWriter.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace testsupport {

/// \brief The drawing as the DXF writer writes it, handles as they are (not renumbered).
inline QByteArray DxfDumpOf(const std::shared_ptr<ICadModelDocument> &aDocument)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dump.dxf"));
    TCadModelDxfWriter writer(aDocument);
    writer.AssignNewHandlesNeeded = false;
    EXPECT_TRUE(writer.WriteFile(path));
    return ReadFileBytes(path);
}

/// \brief The dump equals the stored one under tests/data (line by line; the first difference
/// is named, and the whole dump is left in the artifacts folder to look at).
inline void ExpectSameAsStoredDump(const QByteArray &aDump, const QString &aRelativePath)
{
    const QString stored = DataPath(aRelativePath);
    if (qEnvironmentVariableIntValue("CARTHIS_UPDATE_GOLDENS") == 1) {
        WriteFileBytes(stored, aDump);
        return;
    }
    ASSERT_TRUE(QFileInfo::exists(stored)) << stored.toStdString();
    const QByteArray expected = ReadFileBytes(stored);
    if (expected == aDump)
        return;
    const QString artifacts = qEnvironmentVariable("CARTHIS_TEST_ARTIFACTS", QDir::tempPath());
    const QString actualPath = artifacts + QStringLiteral("/importdumps/") + QFileInfo(stored).fileName();
    WriteFileBytes(actualPath, aDump);
    const QList<QByteArray> a = aDump.split('\n'), e = expected.split('\n');
    qsizetype line = 0;
    while (line < a.size() && line < e.size() && a[line] == e[line])
        ++line;
    ADD_FAILURE() << aRelativePath.toStdString() << ": differs from line " << line + 1 << ": expected \""
                  << (line < e.size() ? e[line].toStdString() : std::string("<end>")) << "\", got \""
                  << (line < a.size() ? a[line].toStdString() : std::string("<end>")) << "\" (whole dump in "
                  << actualPath.toStdString() << ")";
}

} // namespace testsupport
