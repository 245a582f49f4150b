#include "BatchCadLink.h"
#include "CadModelImpl.h"
#include "RecordingCadLink.h"
#include "SysErrors.h"

#include <gtest/gtest.h>

TEST(BatchCadLink, TransferredEntitiesLandInTheOutputDocument)
{
    const auto source = CmDocument::Create();
    const auto creator = std::dynamic_pointer_cast<ICadModelTextEntityCreator>(source->Get_ModelSpace());
    ASSERT_TRUE(creator);
    const auto text = creator->AddText("Kowalska 5", TCadPoint3D{10, 20, 0}, 2.5);
    text->Set_LayerName("OPIS");
    text->Set_XDataString("KOD=OPIS;nazwa=Kowalska");

    const auto output = CmDocument::Create();
    QString prompts;
    QTextStream err(&prompts);
    testsupport::TRecordingCadLinkScope outer;
    {
        TBatchCadLinkScope scope(output, &err);
        EXPECT_EQ(CadLinkServices().ActiveCadPlatform(), 12);
        std::shared_ptr<ICadModelApplication> app;
        ASSERT_TRUE(CadLinkServices().GetCadModelApplication(app, capEntitiesCreating));
        EXPECT_EQ(app->Get_ActiveDocument(), output);
        TCadPoint3D picked;
        EXPECT_FALSE(app->GetPoint("Wskaż punkt", picked));

        CadLinkServices().TransferEntitiesToCad(source->Get_ModelSpace(), true, true, false, "Import", 0);
        CadLinkServices().ShowCadPrompt("Import", "1 obiekt");
        app->Prompt("Siatka", "gotowe");
        CadLinkServices().AttachUstnCellLibrary();
        CadLinkServices().ImportUstnLineStyles("/cfg/", "a.rsc;b.rsc");
    }
    EXPECT_EQ(SetCadLinkServices(nullptr), outer.Link); // the link before the scope is back
    SetCadLinkServices(outer.Link);

    ASSERT_EQ(output->Get_ModelSpace()->Get_Count(), 1);
    const auto copy = std::dynamic_pointer_cast<ICadModelTextEntity>(output->Get_ModelSpace()->Item(0));
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.get(), text.get());
    EXPECT_EQ(copy->Get_TextString(), "Kowalska 5");
    EXPECT_EQ(copy->Get_LayerName(), "OPIS");
    EXPECT_EQ(copy->Get_XDataString(), "KOD=OPIS;nazwa=Kowalska");
    EXPECT_TRUE(output->Get_Layers()->GetByName("OPIS"));
    EXPECT_EQ(source->Get_ModelSpace()->Get_Count(), 1);
    // Prompts go to the error stream; MicroStation key-ins have no road into the drawing.
    EXPECT_EQ(prompts, "Import: 1 obiekt\nSiatka: gotowe\n");
}

TEST(BatchCadLink, TextsByHandleAndColoursForTheDxfPalette)
{
    const auto output = CmDocument::Create();
    const auto creator = std::dynamic_pointer_cast<ICadModelTextEntityCreator>(output->Get_ModelSpace());
    creator->AddText("Nowak", TCadPoint3D{0, 0, 0}, 1)->Set_Handle("1A");
    QString prompts;
    QTextStream err(&prompts);
    TBatchCadLink link(output, &err);
    EXPECT_EQ(link.GetCadEntityText(link.CadHandleToObject("1A")), "Nowak");
    EXPECT_THROW(link.CadHandleToObject("FF"), Exception);

    struct Case {
        QString spec;
        int color;
    };
    for (const Case &c : {Case{"acad 3", 3}, Case{"ustn 5; acad 6", 6}, Case{"acad5", 5}, Case{"rgb:255,0,0", 1},
                          Case{"4", 4}, Case{"", 256}}) {
        EXPECT_EQ(link.CadColorFromSpec(c.spec), c.color) << c.spec.toStdString();
    }
}

TEST(BatchCadLink, ReferencesBringTheirBlockDefinitions)
{
    const auto source = CmDocument::Create();
    const auto tree = std::dynamic_pointer_cast<ICadModelBlock>(source->Get_Blocks()->Add("DRZEWO"));
    ASSERT_TRUE(tree);
    tree->AddCircle(TCadPoint3D{0, 0, 0}, 1.5);
    tree->InsertBlock(TCadPoint3D{0, 0, 0}, "DRZEWO", 1, 1, 1, 0); // refers to itself
    source->Get_ModelSpace()->InsertBlock(TCadPoint3D{5, 5, 0}, "DRZEWO", 1, 1, 1, 0);
    source->Get_ModelSpace()->InsertBlock(TCadPoint3D{6, 6, 0}, "DRZEWO", 1, 1, 1, 0);

    const auto output = CmDocument::Create();
    QString prompts;
    QTextStream err(&prompts);
    TBatchCadLink link(output, &err);
    link.TransferEntitiesToCad(source->Get_ModelSpace(), false, true, true, "Import", 0);
    EXPECT_EQ(output->Get_ModelSpace()->Get_Count(), 2);
    const auto copied = std::dynamic_pointer_cast<ICadModelBlock>(output->Get_Blocks()->GetByName("DRZEWO"));
    ASSERT_TRUE(copied);
    ASSERT_EQ(copied->Get_Count(), 2);
    EXPECT_EQ(copied->Item(0)->Get_EntityType(), cmeCircle);
    const auto reference = std::dynamic_pointer_cast<ICadModelSymbolEntity>(output->Get_ModelSpace()->Item(0));
    ASSERT_TRUE(reference);
    EXPECT_EQ(reference->GetBlock(), copied);
}
