/*
 * Checks the building of a terrain model from point tables and a drawing. The points are
 * collected, triangulated and bent to the break lines, then the mesh is imported into a recording
 * drawing that keeps imports and zooms for inspection. The outcome returned by the builder is
 * checked against those records, and the user's message is made from that outcome. Smaller tests
 * cover the table enumerator, too few points and a refused import.
 */
#include "CadModelMeshTools.h"
#include "GeoTableCadPoint3DEnumeratorImpl.h"
#include "NMTcreator.h"

#include "RecordingCadDrawing.h"

#include "common/GeoTableCollection.h"

#include <gtest/gtest.h>

namespace {

TGeoTable &CreatorTable(TGeoTableCollection &tables)
{
    // The reference is taken before the entry is handed over. Moving the unique_ptr does not move
    // the table, so the reference holds as long as the collection keeps the entry.
    auto entry = std::make_unique<TGeoTableEntry>();
    TGeoTable &table = *entry->Table;
    tables.Add(std::move(entry));
    return table;
}

} // namespace

TEST(NMTcreator, EnumeratorGivesEastingNorthingHeightAndStartsOver)
{
    TGeoTableCollection tables;
    TGeoTable &t = CreatorTable(tables);
    // Tables take northing before easting, while the enumerator returns easting as X and northing
    // as Y.
    t.AddPoint(QStringLiteral("1"), QString(), 5500000.5, 7500000.25, 101.0);
    t.AddPoint(QStringLiteral("2"), QString(), 5500001.5, 7500002.25, 0.0, true, true, false);
    TGeoTableCadPoint3DEnumerable enumerable(&t, false);
    const auto walk = enumerable.GetEnumerator();
    // Asking again returns the same enumerator, so two walks over one enumerable would share their
    // position.
    EXPECT_EQ(walk, enumerable.GetEnumerator());
    ASSERT_TRUE(walk->MoveNext());
    TCadPoint3D p = walk->GetCurrent();
    EXPECT_EQ(p.X, 7500000.25);
    EXPECT_EQ(p.Y, 5500000.5);
    EXPECT_EQ(p.Z, 101.0);
    ASSERT_TRUE(walk->MoveNext());
    // A point without a height comes out with Z = 1e20, not with the 0.0 stored in the table, so
    // it can be told from a point at height zero.
    EXPECT_EQ(walk->GetCurrent().Z, 1e20);
    EXPECT_FALSE(walk->MoveNext());
    // The call that reports the end also rewinds, so the next one starts again at the first point.
    ASSERT_TRUE(walk->MoveNext());
    EXPECT_EQ(walk->GetCurrent().X, 7500000.25);
}

TEST(NMTcreator, BuildsFromTablesAndDrawingWithBreakLines)
{
    TGeoTableCollection tables;
    TGeoTable &t = CreatorTable(tables);
    // A 4 x 4 grid of table points (northing, easting, height), one without a height.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            t.AddPoint(QString::number(i * 4 + j), QString(), 5500000.0 + j * 10.0, 7500000.0 + i * 10.0, 100.0 + i + j);
    t.AddPoint(QStringLiteral("bez H"), QString(), 5500015.0, 7500015.0, 0.0, true, true, false);

    testsupport::TRecordingDrawingApplication app;
    // The application lives on the stack, so the shared pointer gets a deleter that does nothing;
    // app must outlive appPtr.
    auto appPtr = std::shared_ptr<ICadModelApplication>(&app, [](ICadModelApplication *) {});
    const auto space = app.Drawing->Get_ModelSpace();
    // The same place as a table point: the table's height wins (tables come first).
    space->AddPoint({7500000.0, 5500000.0, 555.0});
    // A 3D point of the drawing and a flat one.
    space->AddPoint({7500035.0, 5500035.0, 99.0});
    space->AddPoint({7500005.0, 5500005.0, 0.0});
    // A 2D break line across the grid's diagonals, between mesh points.
    space->Add3DPoly(TCadPoint3DArray{{7500000.0, 5500010.0, 0.0}, {7500010.0, 5500000.0, 0.0}});

    TNMTcreatorChoice choice;
    choice.UseGeoTables = true;
    choice.UseDrawing = true;
    const TNMTcreatorOutcome outcome = CreateTerrainModel(&tables, appPtr, choice);
    EXPECT_FALSE(outcome.Failed);
    // The 16 grid points and the drawing's 3D point. The table point without a height, the
    // repeated position and the flat drawing point add nothing.
    EXPECT_EQ(outcome.PointCount, 17);
    EXPECT_EQ(outcome.UnforcedSegments, 0);
    ASSERT_TRUE(outcome.Imported);
    ASSERT_EQ(app.Drawing->Imports.size(), 1u);
    const auto &imported = app.Drawing->Imports[0];
    EXPECT_FALSE(imported.UpdateXdataRelations);
    EXPECT_EQ(imported.StartDxfHandle, 0);
    // The count follows from 2n - h - 2 = 34 - 8 - 2 = 24. The point at (35, 35) is the far corner
    // of the hull, and the grid's own corner at (30, 30) falls inside.
    EXPECT_EQ(imported.Count, outcome.TriangleCount);
    // 17 points, 8 of them on the hull (four corners and the grid points between them).
    EXPECT_EQ(outcome.TriangleCount, 2 * 17 - 8 - 2);
    ASSERT_EQ(app.Zooms.size(), 1u);
    EXPECT_EQ(app.Zooms[0].LowerLeft.X, 7500000.0);
    // The zoom reaches 35 and not 30, so the drawing's point is part of the extent.
    EXPECT_EQ(app.Zooms[0].UpperRight.Y, 5500035.0);
    EXPECT_TRUE(TMeshTools::IsVectorInMesh(7500000.0, 5500010.0, 7500010.0, 5500000.0, imported.Entities));
    for (int i = 0; i < imported.Entities->Get_Count(); ++i) {
        const auto poly = std::dynamic_pointer_cast<ICadModelPolylineEntity>(imported.Entities->Item(i));
        ASSERT_TRUE(poly);
        EXPECT_TRUE(poly->Get_Closed());
        EXPECT_EQ(poly->Get_PolyType(), 6);
        for (int k = 0; k < 3; ++k) {
            const TCadPoint3D p = poly->Get_Vertex(k);
            // 555 would mean that the drawing's point replaced the table's; 0 would mean that the
            // flat point or the break line's own height got into the mesh.
            EXPECT_NE(p.Z, 555.0);
            EXPECT_NE(p.Z, 0.0);
        }
    }
    // Complete success gives an empty message, so there is nothing to tell the user.
    EXPECT_EQ(TerrainModelOutcomeMessage(outcome), QString());
}

TEST(NMTcreator, FewerThanThreePointsImportNothing)
{
    TGeoTableCollection tables;
    TGeoTable &t = CreatorTable(tables);
    t.AddPoint(QStringLiteral("1"), QString(), 1.0, 2.0, 3.0);
    t.AddPoint(QStringLiteral("2"), QString(), 5.0, 2.0, 3.0);
    testsupport::TRecordingDrawingApplication app;
    auto appPtr = std::shared_ptr<ICadModelApplication>(&app, [](ICadModelApplication *) {});
    TNMTcreatorChoice choice;
    choice.UseGeoTables = true;
    const TNMTcreatorOutcome outcome = CreateTerrainModel(&tables, appPtr, choice);
    // Two points make no triangle, so the drawing must be neither changed nor zoomed.
    EXPECT_FALSE(outcome.Imported);
    EXPECT_TRUE(app.Drawing->Imports.empty());
    EXPECT_TRUE(app.Zooms.empty());
}

// A drawing whose transfer failed holds no model: it is not reported imported, nor zoomed to.
TEST(NMTcreator, ModelTheDrawingDidNotTakeIsNotImported)
{
    TGeoTableCollection tables;
    TGeoTable &t = CreatorTable(tables);
    // Northing 0, 10, 20 with easting 0, 10, 0: three points off a common line, hence exactly one
    // triangle.
    for (int i = 0; i < 3; ++i)
        t.AddPoint(QString::number(i), QString(), 10.0 * i, 10.0 * (i % 2), 100.0 + i);
    testsupport::TRecordingDrawingApplication app;
    app.Drawing->ImportStatus = ctsFailed;
    auto appPtr = std::shared_ptr<ICadModelApplication>(&app, [](ICadModelApplication *) {});
    TNMTcreatorChoice choice;
    choice.UseGeoTables = true;
    const TNMTcreatorOutcome outcome = CreateTerrainModel(&tables, appPtr, choice);
    // A refused transfer is kept apart from Failed: the model was built and one import was tried,
    // but Imported stays false.
    EXPECT_FALSE(outcome.Failed);
    EXPECT_EQ(outcome.TriangleCount, 1);
    EXPECT_EQ(app.Drawing->Imports.size(), 1u);
    EXPECT_FALSE(outcome.Imported);
    EXPECT_TRUE(app.Zooms.empty());
}

TEST(NMTcreator, OutcomeMessages)
{
    TNMTcreatorOutcome failed;
    failed.Failed = true;
    failed.Error = QStringLiteral("brak pamięci");
    EXPECT_EQ(TerrainModelOutcomeMessage(failed), QStringLiteral("Nie udało się utworzyć modelu terenu: brak pamięci"));
    TNMTcreatorOutcome partly;
    partly.UnforcedSegments = 3;
    // The number of break line segments that could not be forced closes the message.
    EXPECT_TRUE(TerrainModelOutcomeMessage(partly).endsWith(QStringLiteral(": 3")));
}
