#include "BatchCadLink.h"
#include "CadModelImpl.h"
#include "CadModelImplCurves.h"
#include "ImportDumpGolden.h"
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

// Links between the entities of one transfer (a hole to its outline, a label to its object)
// still lead to them in the drawing: the entities keep their handles, and one whose handle the
// drawing already holds gets a new one that its links follow.
TEST(BatchCadLink, LinksBetweenTransferredEntitiesStayWhole)
{
    for (const bool letGo : {false, true})
        for (const bool taken : {false, true}) {
            SCOPED_TRACE(testing::Message() << "let go " << letGo << ", handle taken " << taken);
            const auto source = CmDocument::Create();
            const auto ms = source->Get_ModelSpace();
            const auto parcel = ms->Add3DPoly({{0, 0, 0}, {50, 0, 0}, {50, 50, 0}});
            parcel->Set_Handle("D1");
            parcel->Set_XDataString("KOD=EGBD");
            const auto hole = ms->Add3DPoly({{1, 1, 0}, {2, 1, 0}, {2, 2, 0}});
            hole->Set_Handle("cplx_0_1");
            hole->Set_XDataString("LINK=D1");
            const auto label = ms->AddText("12/3", TCadPoint3D{25, 25, 0}, 1);
            label->Set_XDataString("LINK=D1");

            const auto output = CmDocument::Create();
            const auto earlier = output->Get_ModelSpace()->AddPoint(TCadPoint3D{7, 7, 0});
            if (taken)
                earlier->Set_Handle("D1");
            TBatchCadLink link(output);
            const auto status = letGo ? link.TransferEntitiesToCadLettingGo(ms, true, true, false, "Import", 0)
                                      : link.TransferEntitiesToCad(ms, true, true, false, "Import", 0);
            ASSERT_EQ(status, ctsDone);
            const auto drawn = output->Get_ModelSpace();
            ASSERT_EQ(drawn->Get_Count(), 4);
            const auto outline = drawn->Item(1);
            EXPECT_EQ(outline->Get_XDataString(), "KOD=EGBD");
            EXPECT_EQ(outline->Get_Handle(), taken ? "D1_2" : "D1");
            for (const int i : {2, 3}) {
                const QString xdata = drawn->Item(i)->Get_XDataString();
                ASSERT_TRUE(xdata.startsWith("LINK=")) << xdata.toStdString();
                const auto linked = output->HandleToObject(xdata.mid(5));
                ASSERT_TRUE(linked) << xdata.toStdString();
                EXPECT_EQ(linked->GetObject(), outline->GetObject()) << xdata.toStdString();
            }
            EXPECT_EQ(drawn->Item(2)->Get_Handle(), "cplx_0_1");
            EXPECT_EQ(earlier->Get_Handle(), taken ? "D1" : "");
        }
}

TEST(BatchCadLink, HandlesRepeatedAmongTheTransferredEntitiesOfANewDrawing)
{
    // A new drawing holds nothing the entities could meet: only a handle repeated among them
    // moves, and links keep naming the first entity that had it.
    const auto source = CmDocument::Create();
    const auto ms = source->Get_ModelSpace();
    const auto first = ms->Add3DPoly({{0, 0, 0}, {5, 0, 0}});
    first->Set_Handle("D1");
    const auto second = ms->Add3DPoly({{0, 1, 0}, {5, 1, 0}});
    second->Set_Handle("D1");
    const auto third = ms->Add3DPoly({{0, 2, 0}, {5, 2, 0}});
    third->Set_Handle("D1_2");
    ms->AddText("12/3", TCadPoint3D{2, 2, 0}, 1)->Set_XDataString("LINK=D1");
    ms->AddText("12/4", TCadPoint3D{2, 3, 0}, 1)->Set_XDataString("LINK=D1_2");

    const auto output = CmDocument::Create();
    TBatchCadLink link(output);
    ASSERT_EQ(link.TransferEntitiesToCadLettingGo(ms, true, true, false, "Import", 0), ctsDone);
    const auto drawn = output->Get_ModelSpace();
    ASSERT_EQ(drawn->Get_Count(), 5);
    EXPECT_EQ(drawn->Item(0)->Get_Handle(), "D1");
    EXPECT_EQ(drawn->Item(1)->Get_Handle(), "D1_2");
    EXPECT_EQ(drawn->Item(2)->Get_Handle(), "D1_2_2");
    EXPECT_EQ(drawn->Item(3)->Get_XDataString(), "LINK=D1");
    // The third entity had "D1_2" itself: the link to it follows it.
    EXPECT_EQ(drawn->Item(4)->Get_XDataString(), "LINK=D1_2_2");
}

// Entities of their own handles keep them in a new drawing; a leader without a handle takes one
// after its text's, and an entity that had that one moves on, its links following it.
TEST(BatchCadLink, OwnHandlesStayAndNestedObjectsTakeTheNextFree)
{
    for (const bool withLeader : {false, true}) {
        SCOPED_TRACE(withLeader);
        const auto source = CmDocument::Create();
        const auto ms = source->Get_ModelSpace();
        const auto text = ms->AddText("12.50", TCadPoint3D{1, 2, 0}, 1.0);
        text->Set_Handle("1B");
        if (withLeader)
            text->Set_Leader(std::make_shared<CmEntities>()->Add3DPoly({{0, 0, 0}, {1, 2, 0}}));
        ms->Add3DPoly({{0, 0, 0}, {5, 0, 0}})->Set_Handle("1B_2");
        ms->AddText("12/4", TCadPoint3D{2, 3, 0}, 1)->Set_XDataString("LINK=1B_2");
        ms->Item(2)->Set_Handle("1C");

        const auto output = CmDocument::Create();
        TBatchCadLink link(output);
        ASSERT_EQ(link.TransferEntitiesToCadLettingGo(ms, true, true, false, "Import", 0), ctsDone);
        const auto drawn = output->Get_ModelSpace();
        ASSERT_EQ(drawn->Get_Count(), 3);
        const auto drawnText = std::dynamic_pointer_cast<ICadModelTextEntity>(drawn->Item(0));
        ASSERT_TRUE(drawnText);
        EXPECT_EQ(drawnText->Get_Handle(), "1B");
        EXPECT_EQ(drawn->Item(2)->Get_Handle(), "1C");
        if (!withLeader) {
            EXPECT_EQ(drawn->Item(1)->Get_Handle(), "1B_2");
            EXPECT_EQ(drawn->Item(2)->Get_XDataString(), "LINK=1B_2");
            continue;
        }
        ASSERT_TRUE(drawnText->Get_Leader());
        EXPECT_EQ(drawnText->Get_Leader()->Get_Handle(), "1B_2");
        EXPECT_EQ(drawn->Item(1)->Get_Handle(), "1B_2_2");
        EXPECT_EQ(drawn->Item(2)->Get_XDataString(), "LINK=1B_2_2");
    }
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

namespace {

// A drawing of every kind of entity the model copies, with what a copy leaves behind (handles,
// a hidden entity, layer and linetype links of the drawing, a cached block) and with nested
// objects (a text's leader, holes, attribute texts, members), plus one entity the list only
// lends and one listed twice.
std::shared_ptr<ICadModelDocument> BatchLetGoSource(std::shared_ptr<ICadModelEntity> &aLent)
{
    const auto source = CmDocument::Create();
    source->Get_Layers()->Add("OPIS");
    const auto tree = std::dynamic_pointer_cast<ICadModelBlock>(source->Get_Blocks()->Add("DRZEWO"));
    tree->AddCircle(TCadPoint3D{0, 0, 0}, 1.5);
    const auto ms = source->Get_ModelSpace();
    const auto text = ms->AddText("Kowalska 5", TCadPoint3D{10, 20, 0}, 2.5);
    text->Set_LayerName("OPIS");
    text->Set_Linetype("KRESKI");
    text->Set_XDataString("KOD=OPIS;nazwa=Kowalska");
    text->Set_Handle("1A");
    const auto withLeader = ms->AddText("12.50", TCadPoint3D{1, 2, 0}, 1.0);
    withLeader->Set_Leader(std::make_shared<CmEntities>()->Add3DPoly({{0, 0, 0}, {1, 2, 0}}));
    withLeader->Set_Handle("1B");
    const auto line = ms->Add3DPoly({{0, 0, 0}, {5, 0, 0}, {5, 5, 0}});
    line->Set_Closed(true);
    line->Set_Visible(false);
    line->Set_Handle("1C");
    line->Set_Color(3);
    const auto parcel = ms->Add3DPoly({{0, 0, 0}, {50, 0, 0}, {50, 50, 0}});
    parcel->Interiors()->Add3DPoly({{1, 1, 0}, {2, 1, 0}, {2, 2, 0}})->Set_Handle("H1");
    parcel->Set_Handle("1D");
    ms->AddPolyline({{0, 0, 0}, {3, 0, 0}, {3, 3, 0}})->Set_Handle("1E");
    ms->AddCircle(TCadPoint3D{7, 7, 0}, 2)->Set_Selected(true);
    ms->AddArc(TCadPoint3D{8, 8, 0}, 2, 0.5, 2.0)->Set_LinetypeScale(2.5);
    ms->AddEllipse(TCadPoint3D{9, 9, 0}, TCadPoint3D{4, 2, 0.3}, TCadPoint3D{0, 6.283185307179586, 0}, 0, 0);
    ms->AddPoint(TCadPoint3D{1, 1, 1})->Set_Lineweight(35);
    const auto reference = ms->InsertBlock(TCadPoint3D{5, 5, 0}, "DRZEWO", 2, 2, 2, 0.25);
    reference->GetBlock(); // cached: the block of the source drawing
    reference->Set_Handle("1F");
    const auto withAttributes = ms->InsertBlock(TCadPoint3D{6, 6, 0}, "DRZEWO", 1, 1, 1, 0);
    withAttributes->GetAttributes()->AddText("3", TCadPoint3D{6, 7, 0}, 1)->Set_XDataString("KONDYGNACJE");
    auto complex = std::make_shared<CmComplexEntity>();
    ms->AddObj(complex, true);
    complex->Get_Members()->AddCircle(TCadPoint3D{2, 2, 0}, 1);
    complex->Set_LayerName("OPIS");
    auto bare = std::make_shared<CmEntity>();
    ms->AddObj(bare, true);
    bare->Set_XDataString("GOn=Osoba");
    // Owned by another list, listed here too; and the text once more.
    aLent = std::make_shared<CmEntities>()->AddCircle(TCadPoint3D{3, 3, 0}, 0.5);
    aLent->Set_Handle("2A");
    ms->AddObj(aLent, false);
    ms->AddObj(text, false);
    return source;
}

} // namespace

// Letting the link take the entities over gives the drawing the copies would have given, entity
// for entity, and leaves what the list did not own as it was.
TEST(BatchCadLink, EntitiesLetGoGiveTheDrawingTheirCopiesGive)
{
    const TCadLinkImportSettings kept = CadLinkImportSettings();
    QString prompts;
    QTextStream err(&prompts);
    std::shared_ptr<ICadModelEntity> lentCopied, lentTaken;
    const auto copiedSource = BatchLetGoSource(lentCopied);
    const auto takenSource = BatchLetGoSource(lentTaken);
    const int count = copiedSource->Get_ModelSpace()->Get_Count();
    for (const bool attributes : {true, false}) {
        CadLinkImportSettings().DxfAllowBlockAttributes = attributes;
        const auto copied = CmDocument::Create();
        const auto taken = CmDocument::Create();
        {
            TBatchCadLink link(copied, &err);
            EXPECT_EQ(link.TransferEntitiesToCad(copiedSource->Get_ModelSpace(), true, true, true, "Import", 0), ctsDone);
        }
        // The same entities again: one run gives them over, the other copies them.
        const auto source = attributes ? takenSource : BatchLetGoSource(lentTaken);
        std::vector<ICadModelEntity *> before;
        for (int i = 0; i < source->Get_ModelSpace()->Get_Count(); ++i)
            before.push_back(source->Get_ModelSpace()->Item(i).get());
        {
            TBatchCadLink link(taken, &err);
            EXPECT_EQ(link.TransferEntitiesToCadLettingGo(source->Get_ModelSpace(), true, true, true, "Import", 0),
                      ctsDone);
        }
        EXPECT_EQ(source->Get_ModelSpace()->Get_Count(), 0);
        ASSERT_EQ(taken->Get_ModelSpace()->Get_Count(), count);
        ASSERT_EQ(copied->Get_ModelSpace()->Get_Count(), count);
        EXPECT_EQ(testsupport::DxfDumpOf(taken), testsupport::DxfDumpOf(copied));
        int takenOver = 0;
        for (int i = 0; i < count; ++i) {
            const auto a = copied->Get_ModelSpace()->Item(i);
            const auto b = taken->Get_ModelSpace()->Item(i);
            SCOPED_TRACE(i);
            EXPECT_EQ(b->Get_Handle(), a->Get_Handle());
            EXPECT_EQ(b->Get_Visible(), a->Get_Visible());
            EXPECT_EQ(b->Get_Selected(), a->Get_Selected());
            EXPECT_EQ(b->GetLayer() != nullptr, a->GetLayer() != nullptr);
            EXPECT_EQ(b->GetLinetypeDefinition() != nullptr, a->GetLinetypeDefinition() != nullptr);
            EXPECT_EQ(b->Get_Document(), taken);
            if (const auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(b)) {
                EXPECT_EQ(symbol->GetBlock(), std::dynamic_pointer_cast<ICadModelBlock>(taken->Get_Blocks()->GetByName("DRZEWO")));
                EXPECT_EQ(symbol->HasAttributes(), std::dynamic_pointer_cast<ICadModelSymbolEntity>(a)->HasAttributes());
            }
            takenOver += before[size_t(i)] == b.get();
        }
        // All but the text with a leader, the outline with a hole, the reference with an
        // attribute list, the complex entity, the lent circle and the text listed again.
        EXPECT_EQ(takenOver, count - 6);
        // The lent entity was copied: it stays with its own list and keeps its handle.
        EXPECT_EQ(lentTaken->Get_Handle(), "2A");
        EXPECT_NE(taken->Get_ModelSpace()->Item(count - 2), lentTaken);
        // The text listed twice came once itself and once as a copy.
        EXPECT_NE(taken->Get_ModelSpace()->Item(count - 1), taken->Get_ModelSpace()->Item(0));
    }
    // Asked to copy, the link leaves the list as it was.
    const auto copiedAgain = CmDocument::Create();
    {
        TBatchCadLink link(copiedAgain, &err);
        link.CopyEntitiesLetGo = true;
        link.TransferEntitiesToCadLettingGo(copiedSource->Get_ModelSpace(), true, true, true, "Import", 0);
    }
    EXPECT_EQ(copiedSource->Get_ModelSpace()->Get_Count(), count);
    EXPECT_EQ(copiedAgain->Get_ModelSpace()->Get_Count(), count);
    CadLinkImportSettings() = kept;
}

// A text's leader reaches the drawing with its text, on its own layer and with its data, as the
// drawing roads draw it beside the text; the DXF written from the drawing holds it.
TEST(BatchCadLink, TextLeaderGoesWithItsText)
{
    const auto source = CmDocument::Create();
    const auto text = source->Get_ModelSpace()->AddText("12.50", TCadPoint3D{10, 20, 0}, 1.0);
    const auto leader = std::make_shared<CmEntities>()->Add3DPoly({{0, 0, 0}, {5, 10, 0}, {10, 20, 0}});
    leader->Set_LayerName("ODNOSNIK");
    leader->Set_XDataString("KOD=odnosnik");
    text->Set_Leader(leader);
    QString prompts;
    QTextStream err(&prompts);
    for (const bool letGo : {false, true}) {
        SCOPED_TRACE(letGo);
        const auto output = CmDocument::Create();
        {
            TBatchCadLink link(output, &err);
            const auto status = letGo
                                    ? link.TransferEntitiesToCadLettingGo(source->Get_ModelSpace(), true, true, false, "Import", 0)
                                    : link.TransferEntitiesToCad(source->Get_ModelSpace(), true, true, false, "Import", 0);
            EXPECT_EQ(status, ctsDone);
        }
        ASSERT_EQ(output->Get_ModelSpace()->Get_Count(), 1);
        const auto copy = std::dynamic_pointer_cast<ICadModelTextEntity>(output->Get_ModelSpace()->Item(0));
        ASSERT_TRUE(copy);
        const auto copiedLeader = copy->Get_Leader();
        ASSERT_TRUE(copiedLeader);
        EXPECT_NE(copiedLeader, leader);
        EXPECT_EQ(copiedLeader->Get_VertexCount(), 3);
        EXPECT_EQ(copiedLeader->Get_Vertex(1).Y, 10);
        EXPECT_EQ(copiedLeader->Get_LayerName(), "ODNOSNIK");
        EXPECT_EQ(copiedLeader->Get_XDataString(), "KOD=odnosnik");
        EXPECT_TRUE(output->Get_Layers()->GetByName("ODNOSNIK"));
        // Written as a line of its own on its layer, besides the layer's table entry.
        EXPECT_GE(testsupport::DxfDumpOf(output).count("ODNOSNIK"), 2);
        // The source keeps its own leader.
        EXPECT_EQ(text->Get_Leader(), leader);
    }
}
