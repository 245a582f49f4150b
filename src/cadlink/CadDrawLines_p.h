// Helpers the drawing commands' units share (CadDrawLines.cpp, CadDrawShapes.cpp).
#pragma once

#include <QString>
#include <QVariant>

#include <array>
#include <vector>

namespace cad_draw_detail {

/// \brief Logs the exception being handled under the routine's name.
void DrawLogError(const char *aWhere);
/// \brief Writes a property of the object a variant holds; raises EOleError when it holds none.
void DrawSet(const QVariant &aObject, const QString &aName, const QVariant &aValue);
/// \brief DesignCAD: draws with its command aCommand ("Line", "PointMark") through the command
/// points (X northing, Y easting, Z), the program silent while it runs and never left silent after
/// a failure; raises EOleError when the command fails.
void DrawDesignCadCommand(const QString &aCommand, const std::vector<std::array<double, 3>> &aPoints);
/// \brief MicroStation V8's application object (CadApplicationDispatch, else CadApplication).
QVariant UstnApplication();
/// \brief A MicroStation Point3d in the CAD program's own order (x easting, y northing).
QVariant UstnPoint(double aEasting, double aNorthing, double aZ);
/// \brief Adds an element to MicroStation's active model.
void AddUstnElementToModel(const QVariant &aElement);
/// \brief The ModelSpace of CadDocument.
QVariant AcadModelSpace();
/// \brief LastCreatedHandle := the handle of an object just created, unless batch mode is on.
void NoteCreatedObject(const QVariant &aObj);
/// \brief GstarCAD's versions whose automation takes no array of vertices.
bool IsGstarNoArray();

} // namespace cad_draw_detail
