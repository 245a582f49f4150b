// Short labels of base-map objects computed from their attribute strings and GML element names
// (a conduit's count, course, network letter, type and diameter; a building's class and storeys;
// a parcel's number; a road's surface), and the one-letter network code that labels use and that
// pairs utility-network rules with the rules of their height points.
//
// The results depend on the base-map model version and the code dictionaries of
// GmlAttributeHelpers.h. Substring tests are case-sensitive; a label that would show an
// unresolved reference ("$") is empty.
#pragma once

#include "CadModelIntf.h"

#include <QString>

#include <memory>

/// \brief GetObjectLabelEx without a collection and building.
void GetObjectLabel(const QString &attr, const QString &elName, QString &label);
/// \brief The label of any base-map object. The collection and the building (either may be
/// null) only serve to tell whether a building block carries the storeys instead.
void GetObjectLabelEx(const QString &attr, const QString &elName,
                      const std::shared_ptr<ICadModelEntities> &entities, QString &label,
                      const std::shared_ptr<ICadModelEntity> &building);
/// \brief The label of a utility-network conduit or housing device.
void GetGesLabel(const QString &attr, const QString &elName, QString &label);
/// \brief The network letter from the attributes, else the element name, else an object code
/// (layer or KOD value); any input may be empty, and so may the result.
void GetNetworkLetter(const QString &attr, const QString &elName, const QString &code, QString &letter);
/// \brief Conduit: the name holds "GES_Przewod"; housing: "GES_Obudowa" or
/// "GES_UrzadzeniaTowarzyszczaceLiniowe". True for either.
bool IsGesLinearElement(const QString &elName, bool &conduit, bool &housing);
/// \brief Some entity inside the building's box (widened by 0.1) refers to the building's handle
/// by "budynekZBlokiemBud="; false when the box cannot be computed.
bool HasBuildingBlock(const std::shared_ptr<ICadModelEntities> &entities,
                      const std::shared_ptr<ICadModelEntity> &building);
