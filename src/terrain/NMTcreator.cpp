/*
 * Triangulates the chosen points in a working document and imports the result into the active one
 * only if everything before succeeded. CreateTerrainModel feeds table points and drawing points to
 * one TDelaunay, meshes them, forces the drawing's lines and then imports and zooms. The order
 * matters: the import comes after the last step inside the try block, so an exception there leaves
 * the drawing as it was. TerrainModelOutcomeMessage turns the returned outcome into text for the
 * user.
 */
#include "NMTcreator.h"

#include "CadLinkServices.h"
#include "CadModelMeshTools.h"
#include "Delaunay.h"
#include "GeoTableCadPoint3DEnumeratorImpl.h"

#include "cadmodel/CadModelTools.h"
#include "common/GeoTableCollection.h"
#include "common/Lang.h"

#include <QStringList>

#include <exception>

TNMTcreatorOutcome CreateTerrainModel(TGeoTableCollection *GeoTables, const std::shared_ptr<ICadModelApplication> &App,
                                      const TNMTcreatorChoice &Choice)
{
    TNMTcreatorOutcome outcome;
    // Without an application the outcome stays at its defaults: zero counts and Failed not set.
    if (!App)
        return outcome;
    TDelaunay delaunay;
    if (Choice.UseGeoTables && GeoTables) {
        TGeoTableCadPoint3DEnumerable points(&GeoTables->Table(), false);
        const auto walk = points.GetEnumerator();
        while (walk->MoveNext()) {
            const TCadPoint3D p = walk->GetCurrent();
            // A point with one of its coordinates marked as absent is dropped before TDelaunay
            // sees it, so it appears in neither PointCount nor SkippedPoints.
            if (p.X == TDelaunay::NoHeight || p.Y == TDelaunay::NoHeight || p.Z == TDelaunay::NoHeight)
                continue;
            delaunay.AddPoint(p.X, p.Y, p.Z);
        }
    }
    const std::shared_ptr<ICadModelDocument> active = App->Get_ActiveDocument();
    std::shared_ptr<ICadModelEntitiesCollection> drawing;
    if (Choice.UseDrawing && active) {
        if (Choice.UseSelectedEntities)
            drawing = active->Get_ActiveSelectionSet();
        else
            drawing = active->Get_ModelSpace();
        AddEntityPointsToDelaunay(drawing, delaunay);
    }
    // Read before meshing, so that the counts are in the outcome even when Mesh throws.
    outcome.PointCount = delaunay.PointCount();
    outcome.SkippedPoints = delaunay.SkippedPointCount();

    std::shared_ptr<ICadModelDocument> document;
    try {
        delaunay.Mesh();
        document = App->GetEmptyDocument();
        if (document && active)
            CopyDocumentActiveProps(active, document);
        if (document) {
            delaunay.AddTrianglesToEntities(document->Get_ModelSpace(), nullptr);
            if (Choice.UseDrawing && drawing)
                outcome.UnforcedSegments = TMeshTools::ApplyConstraintToMesh(drawing, document->Get_ModelSpace());
        }
    } catch (const std::exception &e) {
        // A model half made is not a model: nothing goes into the drawing.
        outcome.Failed = true;
        outcome.Error = QString::fromLocal8Bit(e.what());
        return outcome;
    }
    // Table points are meshed without an active document too, but then there is nowhere to import
    // them, and this is not reported as a failure.
    if (!document || !active)
        return outcome;
    const std::shared_ptr<ICadModelEntities> space = document->Get_ModelSpace();
    outcome.TriangleCount = space ? space->Get_Count() : 0;
    if (outcome.TriangleCount == 0)
        return outcome;
    TCadPoint3D mn, mx;
    // The box is taken from the working document, so the zoom covers the new triangles and not the
    // rest of the drawing.
    const bool hasBox = space->GetBoundingBox(mn, mx);
    active->ImportEntities(space, false, 0);
    // A transfer that failed has told the user itself: nothing is zoomed to what did not arrive.
    outcome.Imported = LastImportStatus(active) != ctsFailed;
    if (outcome.Imported && hasBox)
        App->ZoomWindow(mn, mx);
    return outcome;
}

QString TerrainModelOutcomeMessage(const TNMTcreatorOutcome &Outcome)
{
    // A failure is told alone: the counts below would describe a model that was not imported.
    if (Outcome.Failed)
        return TranslateUserMsg(QStringLiteral("msgTerrainModelFailed"),
                                QStringLiteral("Nie udało się utworzyć modelu terenu:")) +
               QLatin1Char(' ') + Outcome.Error;
    QStringList lines;
    if (Outcome.SkippedPoints > 0)
        lines << TranslateUserMsg(QStringLiteral("msgTerrainPointsSkipped"),
                                  QStringLiteral("Punkty pominięte w modelu (współrzędne nie są liczbami lub są poza zakresem): %d"))
                     .replace(QStringLiteral("%d"), QString::number(Outcome.SkippedPoints));
    if (Outcome.UnforcedSegments > 0)
        lines << TranslateUserMsg(QStringLiteral("msgBreakLinesNotForced"),
                                  QStringLiteral("Odcinki linii nieciągłości, których nie udało się wprowadzić do modelu: %d"))
                     .replace(QStringLiteral("%d"), QString::number(Outcome.UnforcedSegments));
    return lines.join(QLatin1Char('\n'));
}
