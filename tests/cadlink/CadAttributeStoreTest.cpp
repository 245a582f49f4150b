// Attribute texts from the side-car store of a design file: empty texts take the record of the
// element ID, set texts and entities without a record stay as they are; the drawing's record;
// no store, no change and no file made.
#include "CadAttributeStore.h"

#include "AttributeStore.h"
#include "CadModelImplDocument.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(CadAttributeStore, EmptyTextsTakeTheRecordOfTheirElementId)
{
    QTemporaryDir dir;
    const QString design = dir.filePath(QStringLiteral("plan.dgn"));
    const QString storeFile = CadAttributeStoreFileName(design);
    EXPECT_EQ(storeFile, design + QStringLiteral(".rvxb"));

    const auto document = CmDocument::Create();
    const std::shared_ptr<ICadModelEntities> entities = document->Get_ModelSpace();
    const struct {
        const char *Handle;
        const char *Text;
    } items[] = {{"5", ""}, {"7", "WLASNY=1"}, {"9", ""}, {"", ""}};
    for (const auto &item : items) {
        const auto entity = entities->AddPoint(TCadPoint3D{1, 2, 0});
        entity->Set_Handle(QString::fromLatin1(item.Handle));
        entity->Set_XDataString(QString::fromLatin1(item.Text));
    }
    // No store: nothing changes and none is made.
    FillAttributesFromStore(entities, storeFile);
    EXPECT_EQ(entities->Item(0)->Get_XDataString(), QString());
    EXPECT_FALSE(QFileInfo::exists(storeFile));

    // The older form, converted when opened; the data in the link's code page (cp1250).
    WriteIntegerAttributeStore(storeFile, {{-1, QByteArray("RYSUNEK=\xA3\xF3\x64\x9F")}, {5, QByteArray("NR=5 \xA3\xB9ka")},
                                           {7, QByteArray("ZE_STORE")}});
    FillAttributesFromStore(entities, storeFile);
    EXPECT_EQ(entities->Item(0)->Get_XDataString(), QStringLiteral("NR=5 Łąka"));
    EXPECT_EQ(entities->Item(1)->Get_XDataString(), QStringLiteral("WLASNY=1"));
    EXPECT_EQ(entities->Item(2)->Get_XDataString(), QString());
    EXPECT_EQ(entities->Item(3)->Get_XDataString(), QString());
    EXPECT_EQ(AttributeStoreFileForm(storeFile), TAttributeStoreForm::StringKeys);
    EXPECT_EQ(ReadCadAttributeStoreText(design, AttributeStoreDrawingKey), QStringLiteral("RYSUNEK=Łódź"));
    EXPECT_EQ(ReadCadAttributeStoreText(design, QStringLiteral("123")), QString());
    EXPECT_EQ(ReadCadAttributeStoreText(dir.filePath(QStringLiteral("brak.dgn")), QStringLiteral("5")), QString());
}
