// Replays the seed corpus of the DXF reader's fuzz target: every file is read or refused with
// the reader's own error, and the truncated seed is refused.
#include "CadModelDxfReader.h"
#include "CadModelImplDocument.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

TEST(DxfReaderCorpus, EverySeedIsReadOrRefusedWithAReadError)
{
    const QDir dir(testsupport::DataPath(QStringLiteral("cadmodel/dxf/corpus")));
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    ASSERT_GE(files.size(), 4);
    for (const QString &name : files) {
        SCOPED_TRACE(name.toStdString());
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray data = file.readAll();
        auto doc = CmDocument::Create();
        TCadModelDxfReader reader(doc);
        bool refused = false;
        try {
            reader.ReadDXFData(std::string_view(data.constData(), size_t(data.size())), name);
        } catch (const EDxfReadError &) {
            refused = true;
        }
        EXPECT_EQ(refused, name.startsWith(QStringLiteral("truncated")));
        if (!refused) {
            EXPECT_GT(doc->Get_ModelSpace()->Get_Count(), 0);
        }
    }
}
