// Small questions about the open drawing: its file name, whether it is 3D, and a point that
// surely lies inside it. On the built-in editor (50) they are answered by the editor's drawing.
#pragma once

#include <QString>

/// \brief Full file name of the open drawing; empty when it cannot be read (or the drawing was
/// never saved).
QString GetCadDrawingFileName();
/// \brief Whether the drawing is 3D: True except on MicroStation V8 over automation with a 2D
/// model.
bool IsCadDrawing3D();
/// \brief A point of the drawing, northing (CAD y) first: the centre of the drawing's extents
/// (their lower corner when the upper one is at the origin). False when the point is (0, 0),
/// as for an empty drawing.
bool GetDrawingSamplePoint(double &Northing, double &Easting);
