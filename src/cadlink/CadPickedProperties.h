// The symbology of one entity the user picks in the CAD program (or names by handle), and for
// texts and cells their text properties and cell name, all in MicroStation terms (colour numbers
// and line weights): the road design form takes over a drawn text's or line's look with it.
//
// Three roads: MicroStation V8 and later read the entity into the CAD model through the element
// dump and refine the weight over automation; older MicroStation runs a BASIC macro that writes
// the properties into a file; the AutoCAD family and IntelliCAD read the entity object. The
// built-in editor gives the picked entity of its drawing as read back, its colour the drawing's.
#pragma once

#include <QString>
#include <QStringList>

/// \brief The kind name of a MicroStation element type: "Symbol", "Line", "Shape", "Text",
/// "Spline", "Circle", "Arc"; empty for any other type.
QString UstnElementKindName(int aType);

/// \brief The BASIC macro that locates one element and writes its 18 property lines into
/// aResultFile, then "123" into aMarkerFile. The three texts are BASIC literals already (with their
/// double quotes); aV8 adds the level code and level name of MicroStation V8.
QStringList PickedPropertiesUstnMacro(const QString &aPromptLiteral, const QString &aResultLiteral,
                                      const QString &aMarkerLiteral, bool aV8);

/// \brief Asks the user to pick an entity (or, for a prompt "#HANDLE", takes that entity) and
/// reads its properties into the outputs; outputs a road does not read keep their values.
/// Greater than 0 when properties were read, 0 when nothing was picked or read (also for a "#"
/// prompt whose handle is none of the platform's, a prompt that cannot go into the macro, and a
/// result file with too few lines), -100 on a platform without the service, an AutoCAD-family
/// platform without automation, or a handle given on MicroStation before V8. Leaves the last
/// pick's handle, model reference and CadLastPickColor set. CadColorsAreUstn is switched on for
/// the V8 road's read only and put back afterwards.
int GetPickedEntityProperties(const QString &Prompt, double &Weight, double &Height, double &Width,
                              QString &KindName, int &Color, int &Justification, QString &LevelName,
                              QString &LineStyle, QString &Font, QString &CellName, QString &TextString);
