// The editor's import of the benchmark's survey drawing, at a small size, against the dump the
// import gave before it was made faster: same entities, handles, links, tables and order.
#include "TalvaneDocument.h"

#include "../../bench/BenchDrawing.h"
#include "../../bench/BenchUndoOwner.h"
#include "CadModelImplDocument.h"
#include "EditorUndo.h"
#include "ImportDumpGolden.h"

#include <gtest/gtest.h>

namespace {

/// The benchmark's source (survey mix, hexadecimal handles, every tenth text linked to the
/// polyline before it) at aCount entities.
std::shared_ptr<ICadModelDocument> TalvaneDumpSource(int aCount)
{
    std::shared_ptr<ICadModelDocument> doc = CmDocument::Create();
    benchsupport::FillSurveyDrawing(*doc, aCount);
    benchsupport::LinkSurveyTexts(*doc);
    const auto space = doc->Get_ModelSpace();
    // A reference with attributes, a polyline with a hole and a text with a leader: the nested
    // objects that take handles of their own.
    const auto withAttributes = space->InsertBlock({7450010, 5570010, 0}, QStringLiteral("PUNKT"), 1, 1, 1, 0);
    withAttributes->Set_Handle(QStringLiteral("F001"));
    withAttributes->GetAttributes()->AddText(QStringLiteral("Łąka 7"), {7450011, 5570011, 0}, 1.5)->Set_XDataString(
        QStringLiteral("NR"));
    const auto outline = space->Add3DPoly(TCadPoint3DArray{{7450000, 5570000, 0}, {7450020, 5570000, 0}, {7450020, 5570020, 0}});
    outline->Set_Handle(QStringLiteral("F002"));
    outline->Set_Closed(true);
    outline->Interiors()->Add3DPoly(TCadPoint3DArray{{7450005, 5570005, 0}, {7450008, 5570005, 0}, {7450008, 5570008, 0}});
    const auto label = space->AddText(QStringLiteral("F002"), {7450030, 5570030, 0}, 2.0);
    label->Set_XDataString(QStringLiteral("LINK=F002;"));
    const auto leader = std::make_shared<CmPolylineEntity>();
    leader->AppendVertex(7450030, 5570030, 0);
    leader->AppendVertex(7450010, 5570010, 0);
    label->Set_Leader(leader);
    return doc;
}


} // namespace

// Imported twice, with links updated and, the second time, without and from a start handle, into
// a drawing with the undo history the window keeps.
TEST(TalvaneImportDump, SurveyImportGivesTheStoredDrawing)
{
    const auto source = TalvaneDumpSource(60);
    const std::shared_ptr<TTalvaneDocument> doc = TTalvaneDocument::Create();
    benchsupport::TNullUndoOwner owner;
    owner.Space = doc->Get_ModelSpace();
    TUndoHistory history(owner);
    int groups = 0;
    doc->OnEntitiesImported = [&](std::vector<std::shared_ptr<ICadModelEntity>> e) {
        ++groups;
        history.SaveUndoGroup(std::move(e));
    };
    doc->ImportEntities(source->Get_ModelSpace(), true, 0);
    doc->ImportEntities(source->Get_ModelSpace(), false, 0x4000);
    EXPECT_EQ(groups, 2);
    EXPECT_EQ(doc->Get_ModelSpace()->Get_Count(), 2 * source->Get_ModelSpace()->Get_Count());
    testsupport::ExpectSameAsStoredDump(testsupport::DxfDumpOf(doc), QStringLiteral("editor/importdumps/survey_import.dxf"));
}
