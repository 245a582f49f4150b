// Building a terrain model from the heights the user already has: the points of the attached
// point tables, the 3D content of the CAD drawing, or both; the drawing's polylines are forced
// into it as break lines and the triangles are added to the drawing as 3D faces.
#pragma once

#include "cadmodel/CadModelIntf.h"

#include <QString>

#include <memory>

class TGeoTableCollection;

/// \brief The sources chosen in the creator's dialog.
struct TNMTcreatorChoice
{
    bool UseGeoTables = false;
    bool UseDrawing = false;
    bool UseSelectedEntities = false;
};

/// \brief What one run made.
struct TNMTcreatorOutcome
{
    int PointCount = 0;        ///< points triangulated
    int TriangleCount = 0;     ///< triangles written
    int UnforcedSegments = 0;  ///< break-line segments that did not become edges
    int SkippedPoints = 0;     ///< points left out for coordinates that are no number or out of range
    bool Failed = false;       ///< meshing or forcing failed; nothing was imported
    QString Error;             ///< why it failed
    bool Imported = false;     ///< triangles went into the drawing (its transfer did not fail)
};

/// \brief Triangulates the chosen sources and imports the triangles into the application's
/// active document (with its active layer, colours, linetype and lineweight), then zooms to them.
/// A failure while meshing or forcing break lines imports nothing and is told in the outcome.
TNMTcreatorOutcome CreateTerrainModel(TGeoTableCollection *GeoTables, const std::shared_ptr<ICadModelApplication> &App,
                                      const TNMTcreatorChoice &Choice);

/// \brief The message to show after a run: the failure, or the counts of points left out and of
/// break-line segments that could not be forced (a line each); empty when there is nothing to say.
QString TerrainModelOutcomeMessage(const TNMTcreatorOutcome &Outcome);
