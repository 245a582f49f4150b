// The program-wide catalogue lookups that readers and commands use: the system of a point, the
// system of an EPSG code and the code of a system, all through the process-wide projections
// manager.
#pragma once

#include <QString>

/// \brief The first enabled system whose rectangle strictly contains the point; empty when none.
QString GetProjectionNameByNE(double N, double E);
/// \brief "Google Projection" for "900913"; otherwise the name of the system with that code
/// (empty when the text is no integer or no system has it).
QString GetProjectionNameByEPSG(const QString &aEPSG);
/// \brief Empty for an empty name, "900913" for "Google Projection", else the system's EPSG code
/// as text ("0" when the name is unknown or has no code).
QString GetEPSGByProjectionName(const QString &aName);
