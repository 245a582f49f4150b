// The geometry of single drawing entities through the CAD program's automation interface: an
// entity's points (without reading the whole drawing), closing an open polyline, multiline or
// MicroStation element, and moving one vertex. A point that surely lies inside the drawing is
// GetDrawingSamplePoint (CadDrawingQueries.h).
//
// AutoCAD family (12, 21): the entity object's own properties first; what they cannot give is
// read from the drawing dump of the one entity. MicroStation V8 (2): the dump for points, the
// element's vertex list for closing and vertex moves.
#pragma once

#include "CadTypes.h"

#include <QVariant>

#include <memory>
#include <span>

/// \brief The points of an entity object into a new list (an empty one when nothing was read).
/// Kind 0 is found first (CadObjectTypeFromName); when the points come from the drawing dump,
/// Kind becomes the CAD model's kind of the entity read (cmePolyline, cmePolyarc, cmeArc,
/// cmeSymbol, cmeCircle, cmeText). A closed entity ends with its first point once more. 1 when
/// at least one point was read, else -1; nothing is read without automation.
int ReadCadEntityPoints(const QVariant &Obj, std::shared_ptr<IPointList> &Points, int &Kind);
/// \brief ReadCadEntityPoints into coordinate arrays: as many leading points as the arrays hold
/// (TPointListTools::ToArrays); Count is the number of points read. The arrays change only when
/// Count is above 0. The result is that of ReadCadEntityPoints.
int GetCadEntityPointArrays(const QVariant &Obj, std::span<double> X, std::span<double> Y, std::span<double> Z,
                            int &Kind, int &Count);
/// \brief Closes the entity. AutoCAD family: a multiline through LISP (then redrawn), any other
/// kind by its "Closed" property; MicroStation V8: an open element with a vertex list is replaced
/// by a shape of the same vertices that carries its extended data. True when it was closed.
bool CloseCadEntity(const QVariant &Obj);
/// \brief Moves vertex Vertex (counted from 1) of the entity to (X, Y, Z). AutoCAD family: its
/// "Coordinate", its "Coordinates", a line's start or end point, else a LISP program that
/// rebuilds the vertex group (Z as it was). 1 moved, 0 not moved, -100 on other platforms.
int SetCadEntityVertex(const QVariant &Obj, int Vertex, double X, double Y, double Z);
