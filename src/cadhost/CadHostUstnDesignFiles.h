// MicroStation's design files on the host: a DXF opened as a design file for a program (read
// only, its default model scanned element by element), the copy of its elements into the host's
// drawing, the active design's levels and line styles, shared cells, units and the global origin;
// and the in-process library's job that merges a prepared DXF (CadHostUstnMergeJob.cpp).
#pragma once

#include "CadHostUstnElements_p.h"

#include <QString>

#include <array>
#include <vector>

class TDocumentCadHost;

/// \brief Adds the design-file members to the members gathered for the host's object aObject
/// ("Application": OpenDesignFileForProgram, CreateSharedCellElement3, CreatePointCellElement1,
/// and the copy context of CreateObjectInMicroStation; "Document": Levels, LineStyles,
/// FindLineStyle). A member of the same name gathered before is wrapped or replaced.
void AddCadHostUstnDesignFilesMembers(TDocumentCadHost &aHost, const QString &aObject,
                                      std::vector<TCadHostUstnMember> &aMembers);
/// \brief Adds UORsPerMasterUnit, GlobalOrigin and CopyElement to the active model.
void CadHostUstnDesignFilesModelMembers(TUstnObject &aModel);
/// \brief Adds the writable symbology (Color, LineWeight, LineStyle), ScaleAll and
/// OverrideDefinitionSymbology to an element of the drawing.
void CadHostUstnDesignFilesElementMembers(TUstnObject &aElement);

/// \brief The active model's units per master unit (default 10000) and its global origin in
/// units (default 0, 0, 0).
void SetCadHostUstnUnits(TDocumentCadHost &aHost, double aUorsPerMasterUnit, const std::array<double, 3> &aGlobalOrigin);
/// \brief The units per master unit a design file opened for a program has; 0 (the default)
/// takes them from the DXF's $INSUNITS, a unitless file having the active model's.
void SetCadHostUstnDesignFileUnits(TDocumentCadHost &aHost, double aUorsPerMasterUnit);

/// \brief The job of the library export "cvnMergePreparedDxfProc": reads the parameter file,
/// merges the DXF into the drawing, writes the handle file when asked and the end file
/// "Corvane_ustn_MergePreparedDxf_end.tmp" beside the parameter file.
void CadHostMergePreparedDxfJob(TDocumentCadHost &aHost, const QString &aParameterPath);
