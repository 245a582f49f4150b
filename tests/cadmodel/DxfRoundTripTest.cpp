// Our writer's output read back by our reader: the same entities with the same geometry,
// handles and extended data.
#include "CadModelDxfReader.h"
#include "CadModelDxfWriter.h"
#include "CadModelImplDocument.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

TCadPoint3D P(double x, double y, double z = 0)
{
    return TCadPoint3D{x, y, z};
}

std::shared_ptr<CmDocument> SampleDocument()
{
    auto doc = CmDocument::Create();
    doc->SetActiveLayer(QStringLiteral("Drogi"));
    doc->Set_ActiveColor(1);
    auto ms = doc->Get_ModelSpace();
    auto line = ms->Add3DPoly(TCadPoint3DArray{P(0, 0, 1), P(10, 5, 2), P(20, 0, 3)});
    line->Set_XDataString(QStringLiteral("KOD=Droga gminna;NR=12"));
    auto arcs = ms->AddPolyline(TCadPoint3DArray{P(0, 0), P(10, 0), P(10, 10)});
    arcs->SetBulge(2, 1.0);
    arcs->Set_Closed(true);
    ms->AddCircle(P(5, 5), 2.5);
    ms->AddArc(P(1, 2), 3, std::numbers::pi / 4, std::numbers::pi);
    auto text = ms->AddText(QStringLiteral("Zażółć gęślą jaźń"), P(7, 8), 2.0);
    text->Set_XDataString(QStringLiteral("OPIS=(A=1;B=2)"));
    ms->AddPoint(P(3, 4, 5));
    auto block = std::dynamic_pointer_cast<ICadModelBlock>(doc->Get_Blocks()->GetOrCreate(QStringLiteral("ZNAK")));
    block->Add3DPoly(TCadPoint3DArray{P(0, 0), P(1, 1)});
    ms->InsertBlock(P(100, 200), QStringLiteral("ZNAK"), 2, 3, 1, 0.5);
    ms->AddEllipse(P(50, 50), P(10, 5, 0.3), P(0, 2 * std::numbers::pi, 1), 0, 0);
    return doc;
}

} // namespace

TEST(DxfRoundTrip, WriterOutputReadsBackWithHandlesAndXData)
{
    auto source = SampleDocument();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("roundtrip.dxf"));
    TCadModelDxfWriter writer(source);
    ASSERT_TRUE(writer.WriteFile(path));

    auto target = CmDocument::Create();
    TCadModelDxfReader reader(target);
    reader.ReadDXF(path);

    auto a = source->Get_ModelSpace();
    auto b = target->Get_ModelSpace();
    ASSERT_EQ(b->Get_Count(), a->Get_Count());
    for (int i = 0; i < a->Get_Count(); ++i) {
        auto ea = a->Item(i);
        auto eb = b->Item(i);
        SCOPED_TRACE(i);
        EXPECT_EQ(eb->Get_EntityType(), ea->Get_EntityType());
        EXPECT_FALSE(ea->Get_Handle().isEmpty());
        EXPECT_EQ(eb->Get_Handle(), ea->Get_Handle());
        EXPECT_EQ(eb->Get_XDataString(), ea->Get_XDataString());
        EXPECT_EQ(eb->Get_LayerName(), ea->Get_LayerName());
        TCadPoint3D minA, maxA, minB, maxB;
        ASSERT_EQ(ea->GetBoundingBox(minA, maxA), eb->GetBoundingBox(minB, maxB));
        EXPECT_NEAR(minA.X, minB.X, 1e-6);
        EXPECT_NEAR(minA.Y, minB.Y, 1e-6);
        EXPECT_NEAR(maxA.X, maxB.X, 1e-6);
        EXPECT_NEAR(maxA.Y, maxB.Y, 1e-6);
        if (auto ta = std::dynamic_pointer_cast<ICadModelTextEntity>(ea)) {
            auto tb = std::dynamic_pointer_cast<ICadModelTextEntity>(eb);
            EXPECT_EQ(tb->Get_TextString(), ta->Get_TextString());
            EXPECT_DOUBLE_EQ(tb->Get_Height(), ta->Get_Height());
        }
        if (auto va = std::dynamic_pointer_cast<ICadModelVertexListEntity>(ea)) {
            auto vb = std::dynamic_pointer_cast<ICadModelVertexListEntity>(eb);
            ASSERT_EQ(vb->Get_VertexCount(), va->Get_VertexCount());
            EXPECT_EQ(vb->Get_Closed(), va->Get_Closed());
            for (int k = 0; k < va->Get_VertexCount(); ++k)
                EXPECT_NEAR(vb->Get_Vertex(k).Z, va->Get_Vertex(k).Z, 1e-9);
        }
        if (auto pa = std::dynamic_pointer_cast<ICadModelPolyarcEntity>(ea)) {
            auto pb = std::dynamic_pointer_cast<ICadModelPolyarcEntity>(eb);
            for (int k = 0; k < pa->Get_VertexCount(); ++k)
                EXPECT_NEAR(pb->GetBulge(k), pa->GetBulge(k), 1e-9);
        }
        if (auto sa = std::dynamic_pointer_cast<ICadModelSymbolEntity>(ea)) {
            auto sb = std::dynamic_pointer_cast<ICadModelSymbolEntity>(eb);
            EXPECT_EQ(sb->Get_Name(), sa->Get_Name());
            EXPECT_DOUBLE_EQ(sb->Get_YScale(), sa->Get_YScale());
            EXPECT_NEAR(sb->Get_Rotation(), sa->Get_Rotation(), 1e-9);
        }
        if (auto la = std::dynamic_pointer_cast<ICadModelEllipseEntity>(ea)) {
            auto lb = std::dynamic_pointer_cast<ICadModelEllipseEntity>(eb);
            EXPECT_NEAR(lb->Get_Rotation(), la->Get_Rotation(), 1e-9);
            EXPECT_NEAR(lb->Get_MinorRadius(), la->Get_MinorRadius(), 1e-9);
        }
    }
    auto layer = std::dynamic_pointer_cast<ICadModelLayer>(target->Get_Layers()->GetByName(QStringLiteral("Drogi")));
    ASSERT_TRUE(layer);
    auto block = std::dynamic_pointer_cast<ICadModelBlock>(target->Get_Blocks()->GetByName(QStringLiteral("ZNAK")));
    ASSERT_TRUE(block);
    EXPECT_EQ(block->Get_Count(), 1);
}
