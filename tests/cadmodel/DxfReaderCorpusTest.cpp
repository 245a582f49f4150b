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
    const auto seeds = testsupport::ReadCorpus(QStringLiteral("cadmodel/dxf/corpus"));
    ASSERT_GE(seeds.size(), 4u);
    for (const auto &seed : seeds) {
        const QString &name = seed.Name;
        SCOPED_TRACE(name.toStdString());
        const QByteArray &data = seed.Data;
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
