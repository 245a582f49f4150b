// Reading the drawing back into the CAD model: the entities the user selects, picks or names by
// handle, the whole drawing, or a document with its tables. AutoCAD-family platforms dump through
// an AutoLISP program, MicroStation through the Corvane library or a BASIC element-dump macro;
// the dump files are read by the link's dump readers.
#pragma once

#include "CadModelIntf.h"

#include <QString>

#include <memory>

/// \brief Reads entities from the CAD program into Entities, in the given document (null: a
/// fresh one). aMode: 0 the whole drawing, 1 the user's selection, 2 one pick (with its point in
/// Northing, Easting, Z), 3 one entity by handle, 4 the entities of the last selection.
void ReadCadEntitiesCore(int aMode, const QString &aPromptOrHandle, double &Northing, double &Easting, double &Z,
                         const QString &aRefFileId, const std::shared_ptr<ICadModelDocument> &aDocument,
                         std::shared_ptr<ICadModelEntities> &Entities);
/// \brief ReadCadEntitiesCore into a fresh document.
void ReadCadEntities(int aMode, const QString &aPromptOrHandle, double &Northing, double &Easting, double &Z,
                     const QString &aRefFileId, std::shared_ptr<ICadModelEntities> &Entities);
/// \brief Every entity of the drawing.
void ReadAllCadEntities(std::shared_ptr<ICadModelEntities> &Entities);
/// \brief The entities the user selects.
void ReadSelectedCadEntities(std::shared_ptr<ICadModelEntities> &Entities);
/// \brief One entity the user picks, with the clicked point (x, y, z); Entity null when nothing
/// was picked.
void PickCadModelEntityEx(const QString &aPrompt, double &x, double &y, double &z, std::shared_ptr<ICadModelEntity> &Entity);
/// \brief PickCadModelEntityEx without the point.
void PickCadModelEntity(const QString &aPrompt, std::shared_ptr<ICadModelEntity> &Entity);
/// \brief The entity with the given handle (in the given reference file on MicroStation); null
/// when there is none.
void ReadCadEntityByHandle(const QString &aHandle, const QString &aRefFileId, std::shared_ptr<ICadModelEntity> &Entity);
/// \brief ReadCadEntityByHandle in the active model.
void GetCadModelEntityByHandle(const QString &aHandle, std::shared_ptr<ICadModelEntity> &Entity);
/// \brief The drawing as a document with its tables; SelectedOnly keeps only the selected
/// entities (the tables stay whole).
void ReadCadDrawingDocument(bool SelectedOnly, std::shared_ptr<ICadModelDocument> &Document);
/// \brief Selects the entities of Selection in the CAD program.
void SelectCadModelEntities(const std::shared_ptr<ICadModelSelectionSet> &Selection);
/// \brief Writes the entities' new identifiers (and, WithXData, their extended data) back to
/// their MicroStation elements.
void UpdateUstnEntityIds(const std::shared_ptr<ICadModelEntities> &Entities, bool WithXData);

/// \brief Documents are read through the CAD program's DXF export again (a new start of the
/// program, tests): the road goes off for the run once an export has produced no file.
void ResetCadDrawingExportRoad();
