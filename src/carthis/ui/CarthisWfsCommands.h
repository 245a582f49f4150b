// The drawing of county cadastral GML files that arrive from the county download: one
// registration point, so that the geoportal GML reader can take over the drawing; without one
// the file goes through the program's import of a geoportal WFS answer.
#pragma once

#include <QString>

#include <functional>

/// \brief Draws one arrived county GML file.
using TCountyGmlDrawer = std::function<void(const QString &aPath)>;
/// \brief Replaces the drawer; an empty one restores the import of a geoportal WFS answer.
void SetCountyGmlDrawer(TCountyGmlDrawer aDrawer);
/// \brief Draws the file through the drawer in force; an error is shown, never passed on.
void DrawCountyGmlFile(const QString &aPath);
