// CAD-model entities drawn into the running CAD program one at a time with the link's drawing
// commands: for each entity the active layer, colour, line type and weight are set, the command
// that creates its object is called, the new object's handle is read back into the entity, and
// the entity's extended-data string is written onto that object at once or collected to be
// written for many objects in one pass.
//
// An entity takes a handle only from an object that was created for it: a drawing command whose
// result reports a failure, or after which no new last entity appears in the drawing, leaves the
// entity's handle and extended data as they were and writes nothing for it. Kinds the road
// cannot draw, and commands the platform does not serve, leave the entity as it was too; every
// entity is counted as drawn, not drawn or failed.
#pragma once

#include "CadCreatedEntities.h"

#include <QStringList>

#include <memory>

class ICadModelEntities;
class ICadModelEntity;

/// \brief Draws every entity of the collection in its order, in batch mode, and writes all the
/// collected extended data with one SetCadXdataStrings call. Nothing is drawn when the link does
/// not connect. Batch mode comes back as it was, and the data of what was drawn is written, also
/// when a drawing routine raises (the exception then passes on). SoFar, when given, is kept up to
/// date as the run goes: after an exception it holds what was drawn before it.
TCadDrawCounts DrawEntitiesByCommands(const std::shared_ptr<ICadModelEntities> &Entities, TCadDrawCounts *SoFar = nullptr);

/// \brief DrawEntityByCommands(Entity, true, true, false) without lists.
void DrawSingleEntity(const std::shared_ptr<ICadModelEntity> &Entity, TCadDrawCounts *Counts = nullptr);

/// \brief Draws one entity. AssignHandle: the entity takes the handle of the object created for
/// it. WriteXdataNow: its extended data is written onto that object at once, and a block
/// attribute text that finds no attribute is linked to its block. CollectXdata: the handle and
/// the extended data are appended to Handles and Xdatas (used only with CollectXdata). Counts,
/// when given, counts the entity.
void DrawEntityByCommands(const std::shared_ptr<ICadModelEntity> &Entity, bool AssignHandle, bool WriteXdataNow,
                          bool CollectXdata, QStringList *Handles, QStringList *Xdatas,
                          TCadDrawCounts *Counts = nullptr);
