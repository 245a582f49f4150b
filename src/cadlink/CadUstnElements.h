// CAD-model entities created as elements of the design open in MicroStation V8, entity by entity,
// over its automation: each element is built as an object, takes the entity's colour, line style,
// weight and level, is added to the active model and gives its element id back as the entity's
// handle. Circles and arcs go through the drawing commands.
//
// Element points take the model point's x (easting), y (northing) and z as they are.
#pragma once

#include "CadCreatedEntities.h"

#include <QVariant>

#include <memory>

class ICadModelEntities;
class ICadModelEntity;

/// \brief Creates every entity of the collection in collection order (levels the design lacks are
/// made first). Returns what was created: entities drawn, entities of kinds that make no element
/// (they keep their handle and extended data), entities whose drawing command failed (they get
/// no handle and no extended data). The first error of MicroStation ends the run: "ERROR i" in
/// the status field, the text style's background put back, and the error passes to the caller.
/// SoFar, when given, is kept up to date as the run goes: after an error it holds what was
/// created before it.
TCadDrawCounts CreateUstnElements(const std::shared_ptr<ICadModelEntities> &Entities, TCadDrawCounts *SoFar = nullptr);

/// \brief Creates one entity as an element (a complex's members, a block's attribute texts and a
/// text's leader with it). MaskOn tells whether the active text style's background is on, so that
/// it is switched only when a text's mask differs from the one before. Counts, when given, gets
/// the entity counted once as drawn, not drawn or failed.
void CreateUstnElement(const std::shared_ptr<ICadModelEntity> &Entity, const QVariant &App, bool &MaskOn,
                       TCadDrawCounts *Counts = nullptr);

/// \brief A polyline (bulges ignored) as a line or line string; a closed one of three or more
/// vertices as a shape, a closed one of two vertices as a line string back to its start.
void CreateUstnLineElement(const QVariant &App, const std::shared_ptr<ICadModelEntity> &Entity);
