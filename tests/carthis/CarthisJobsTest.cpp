#include "CarthisJobs.h"

#include "CadModelDxfReader.h"
#include "CadModelImpl.h"
#include "TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(CarthisJobs, DxfRoundTripKeepsEveryEntity)
{
    QTemporaryDir dir;
    const QString input = testsupport::DataPath(QStringLiteral("cadmodel/dxf/sample_block.dxf"));
    const QString output = dir.filePath(QStringLiteral("out.dxf"));
    QString outText, errText;
    QTextStream out(&outText), err(&errText);
    ASSERT_EQ(RunDxfRoundTrip(input, output, out, err), 0) << qPrintable(errText);

    auto count = [](const QString &path) {
        const auto doc = CmDocument::Create();
        TCadModelDxfReader::Create(doc)->ReadDXF(path);
        return std::make_pair(doc->Get_ModelSpace()->Get_Count(), doc->Get_Blocks()->Get_Count());
    };
    const auto before = count(input);
    EXPECT_GT(before.first, 0);
    EXPECT_EQ(count(output), before);
    EXPECT_TRUE(outText.contains(QStringLiteral("written"))) << qPrintable(outText);
}

TEST(CarthisJobs, DxfRoundTripReportsUnreadableInput)
{
    QTemporaryDir dir;
    QString outText, errText;
    QTextStream out(&outText), err(&errText);
    EXPECT_EQ(RunDxfRoundTrip(dir.filePath(QStringLiteral("missing.dxf")), dir.filePath(QStringLiteral("o.dxf")), out, err), 1);
    EXPECT_FALSE(errText.isEmpty());
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("o.dxf"))));
}
