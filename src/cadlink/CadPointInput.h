// A point, or the two corners of a rectangle, asked of the user in the running CAD program: through
// the program's automation interface, an AutoLISP program or a MicroStation BASIC macro that writes
// its answer into a temporary file, or the automation objects of TurboCAD, DesignCAD and CorelDRAW.
//
// The outputs come northing (CAD y) first. Results: 1 the input was taken, 0 none (reset, cancel,
// an abandoned wait, a failed call, an answer file that is missing, empty or holds no numbers),
// -100 the platform has no such input. On the MicroStation macro road a macro runner's result of 0
// or less is passed on. Nothing raises; every answer file is deleted after reading.
#pragma once

#include <QString>

/// \brief Asks for one point; Y, X and Z receive the CAD y, x and z (all 0 first).
int GetCadPoint(const QString &aPrompt, double &Y, double &X, double &Z);

/// \brief Asks for two opposite corners; on success the corners are normalised so that
/// X1 <= X2 and Y1 <= Y2 (lower left first). All four outputs are 0 first.
int GetCadRectangle(const QString &aPrompt, double &Y1, double &X1, double &Y2, double &X2);
