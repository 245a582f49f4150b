// Helpers of the link's start-up shared by its files.
#pragma once

#include <QString>

/// \brief Chooses the VBA project (none for an empty name): its full path found by
/// FindCorvaneFile, VBA turned off when it is not there.
void CadLinkStartupChooseVbaProject(const QString &aName);

/// \brief The start of the IntelliCAD family (platform 21): connects, recognises product and
/// version, and chooses prefix, VBA project and raster road; true when it opened the connection.
/// A ZwCAD+ found this way moves the link to platform 12.
bool CadLinkStartupIcad();
