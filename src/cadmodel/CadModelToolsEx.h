// Model tools over the CAD-model interfaces, beside those of CadModelTools.h:
// - joining the members of a complex entity into one polyline, exploding complex entities and
//   polygons with holes into separate entities, and editing along polylines (reversing, the
//   point at a distance, inserting a vertex, collecting segments);
// - searches in entity lists, geometric comparison, duplicates, selection marks, layer filters
//   and the handle lists through which the CAD link hands the CAD program's handles back;
// - entity labels: where the label of an entity goes, and the label text itself.
//
// Conventions that callers and the CAD program see:
// - Exploding a complex entity gives its first member the complex entity's handle and xdata
//   string; every further member k gets the handle "cplx_" + index + "_" + k and the xdata
//   string "LINK=" + the complex entity's handle.
// - A label attached to a block reference carries the xdata string "AT=" + the attribute name,
//   or "AT=LABEL" without one.
#pragma once

#include "CadModelIntf.h"

#include <QString>
#include <QStringList>

#include <memory>

class TVectorList;

// ---------------------------------------------------------------------------------------------
// Joining, exploding and editing along polylines
// ---------------------------------------------------------------------------------------------

/// \brief Joins the members of a complex entity into one polyline (open lines only), one
/// polyline through the points of nameless block references (with ConvertMultiPointToPolyline),
/// or one polyarc (lines and arcs); a polyarc without bulges becomes a polyline. Vertices join
/// when they agree within Tolerance in X, Y and Z. Result is absent when nothing joins; a
/// complex entity of one member hands that member over and is left empty.
void ConvertComplexToPolyline(const std::shared_ptr<ICadModelEntity> &Entity,
                              bool ConvertMultiPointToPolyline,
                              std::shared_ptr<ICadModelEntity> &Result, double Tolerance);

/// \brief Replaces, in place, every polygon with holes and every complex entity of the list by
/// its parts, standing where the entity stood, in member order (see the top of this file for
/// the handles and xdata strings the parts get). Parts of an entity the list owned are owned by
/// the list.
void ExplodeComplexEntities(const std::shared_ptr<ICadModelEntities> &Entities);

/// \brief Reverses a polyline or polyarc of at least 2 vertices (bulges negated and moved with
/// their segments); false for anything else.
bool ReversePolyline(const std::shared_ptr<ICadModelEntity> &Entity);

/// \brief The point at DistanceFromBegin along the entity in the plane, the zero-based index of
/// the segment that holds it (-1 and (0, 0, 0) beyond the end) and, on an arc segment, the
/// bulges of the two parts the point splits it into.
void GetPointAtDistanceEx(const std::shared_ptr<ICadModelPolylineEntity> &Entity, int &SegmentIndex,
                          double &BulgeBefore, TCadPoint3D &Point, double &BulgeAfter,
                          double DistanceFromBegin);
/// \brief GetPointAtDistanceEx without the bulges.
void GetPointAtDistance(const std::shared_ptr<ICadModelPolylineEntity> &Entity, int &SegmentIndex,
                        TCadPoint3D &Point, double DistanceFromBegin);

/// \brief The index of the vertex at DistanceFromBegin: an existing vertex within MinGap, else a
/// new one inserted there (an arc segment is split exactly); -1 beyond the end.
int InsertVertexAtDistance(const std::shared_ptr<ICadModelPolylineEntity> &Entity, double MinGap,
                           double DistanceFromBegin);

/// \brief Adds the segments of every polyline of kind 2 of the list (closing segment included)
/// to List, skipping those it holds already in either direction.
void AddPolylineSegmentsToVectors(TVectorList &List, const std::shared_ptr<ICadModelEntities> &Entities);

// ---------------------------------------------------------------------------------------------
// Searches, comparisons, selections and handle lists
// ---------------------------------------------------------------------------------------------

/// \brief The first entity (by index) whose handle contains SubStr; the attribute texts of a
/// block reference are searched before the next entity. An empty SubStr matches nothing. False
/// and an absent Entity when none.
bool FindEntityByHandle(const std::shared_ptr<ICadModelEntitiesCollection> &Entities,
                        const QString &SubStr, std::shared_ptr<ICadModelEntity> &Entity);
/// \brief (X, Y) lies in a circle (its line included), in the vertex polygon of a polyline or
/// polyarc and in none of its holes, or in a member of a complex entity.
bool IsPointInsideEntity(const std::shared_ptr<ICadModelEntity> &Entity, double X, double Y);
/// \brief (X, Y) lies in a text's box, or strictly inside the box of any other entity.
bool IsPointInsideTextBox(const std::shared_ptr<ICadModelEntity> &Entity, double X, double Y);
/// \brief The first triangle (a closed 3-vertex polyline of kind 2 with a height) that holds
/// (X, Y), with the height at (X, Y) on its plane. False (Triangle cleared, Z untouched) when none.
bool FindTriangleAtPointEx(const std::shared_ptr<ICadModelEntitiesCollection> &Entities, double &Z,
                           std::shared_ptr<ICadModelPolylineEntity> &Triangle, double X, double Y);
bool FindTriangleAtPoint(const std::shared_ptr<ICadModelEntitiesCollection> &Entities, double &Z,
                         double X, double Y);
/// \brief The first vertex, insertion point or centre of the entity (of the first member of a
/// complex entity); X and Y are not written for other kinds.
void GetEntityReferencePoint(const std::shared_ptr<ICadModelEntity> &Entity, double &X, double &Y);
/// \brief A reference point of the list: the middle entity's, else the last one not at exactly
/// (0, 0); false when there is none.
bool GetEntitiesReferencePoint(const std::shared_ptr<ICadModelEntitiesCollection> &Entities,
                               double &X, double &Y);
/// \brief The two entities have the same geometry in the plane within 0.0001 (polylines also in
/// reverse order or closed against open with the first vertex repeated; bulges and rotations
/// are not compared).
bool SameEntityGeometry(const std::shared_ptr<ICadModelEntity> &A,
                        const std::shared_ptr<ICadModelEntity> &B);
/// \brief A new list (not owning) of every entity that equals an earlier one: same kind, the
/// chosen properties, text or block data, and SameEntityGeometry. The first entity of each group
/// stays out; the list is ordered by the earliest entity each duplicate equals, then by position.
/// Candidates are found through a grid of their reference points, so large lists are searched
/// in about linear time.
void FindDuplicateEntities(const std::shared_ptr<ICadModelEntitiesCollection> &Entities,
                           bool MatchLayer, bool MatchColor, std::shared_ptr<ICadModelEntities> &Result,
                           bool MatchScale, bool MatchLineStyle, bool MatchLineWeight);
/// \brief The same search by comparing every pair; the reference the fast search must agree with.
void FindDuplicateEntitiesPairwise(const std::shared_ptr<ICadModelEntitiesCollection> &Entities,
                                   bool MatchLayer, bool MatchColor,
                                   std::shared_ptr<ICadModelEntities> &Result, bool MatchScale,
                                   bool MatchLineStyle, bool MatchLineWeight);

bool HasSelectedEntities(const std::shared_ptr<ICadModelEntitiesCollection> &Entities);
int GetSelectedCount(const std::shared_ptr<ICadModelEntitiesCollection> &Entities);
void InvertSelection(const std::shared_ptr<ICadModelEntitiesCollection> &Entities);
/// \brief Removes every selected entity from the list, from the last to the first.
void DeleteSelectedEntities(const std::shared_ptr<ICadModelEntitiesCollection> &Entities);
/// \brief A new list (not owning) of the entities whose layer name is LayerName exactly.
void GetEntitiesOnLayer(const QString &LayerName,
                        const std::shared_ptr<ICadModelEntitiesCollection> &Entities,
                        std::shared_ptr<ICadModelEntities> &Result);

/// \brief The handles in the order the drawing routines create objects: each entity, then the
/// attribute texts (non-empty) and the leaders of the attributes of a block reference, the
/// leader of a text, the members of a complex entity from the second on.
QStringList GetEntityHandles(const std::shared_ptr<ICadModelEntitiesCollection> &Entities);
/// \brief Gives the objects of the list, in the order of GetEntityHandles, the handles of
/// Handles; the first member of a complex entity gets the complex entity's new handle. When the
/// number of handles differs from the number of objects nothing is assigned and the result is
/// false: the pairing would be shifted.
bool AssignEntityHandles(const std::shared_ptr<ICadModelEntitiesCollection> &Entities,
                         const QStringList &Handles);

// ---------------------------------------------------------------------------------------------
// Entity labels
// ---------------------------------------------------------------------------------------------

/// \brief The label point and an upright-reading rotation of the entity: the centroid of a
/// closed polyline, the middle of an open polyline or arc (along it), the insertion point (the
/// centre of a circle), that of the first member of a complex entity. False for other kinds.
bool GetEntityLabelPosition(const std::shared_ptr<ICadModelEntity> &Entity, TCadPoint3D &Point,
                            double &Angle);
bool GetEntityLabelPoint(const std::shared_ptr<ICadModelEntity> &Entity, TCadPoint3D &Point);
/// \brief Writes Text as a label of the entity into the document's model space (justification
/// -1 for the default of the kind); with AttachToBlock a label of a block reference becomes one
/// of its attribute texts. False when nothing was added.
bool AddEntityLabel(const std::shared_ptr<ICadModelDocument> &Document,
                    const std::shared_ptr<ICadModelEntity> &Entity, const QString &Text,
                    bool AttachToBlock, int Justification, double Height, const QString &AttributeName);
/// \brief Labels every entity with the value of its attribute AttributeName (entities without
/// it get none), in the height of the document's "TEXTSIZE".
void AddEntityLabels(const std::shared_ptr<ICadModelDocument> &Document,
                     const std::shared_ptr<ICadModelEntities> &Entities, const QString &AttributeName,
                     bool AttachToBlock);
