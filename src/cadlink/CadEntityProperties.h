// What kind of entity an automation object is, what symbology it carries, the drawing's layer and
// block names, and how a point is handed to and read from the CAD program's automation interface.
#pragma once

#include <QVariant>

/// \brief An automation point: on the IntelliCAD family with point objects (CadIcadPointObjects) a
/// point made by the application's Library.CreatePoint; everywhere else an array of x, y and z.
QVariant MakeCadPointVariant(double X, double Y, double Z);
/// \brief Reads an automation point: an array (a missing third element gives Z 0), a point object
/// (x, y, z) or a MicroStation point (X, Y, Z); a point that cannot be read gives 0, 0, 0.
void ReadCadPointVariant(const QVariant &aPoint, double &X, double &Y, double &Z);
