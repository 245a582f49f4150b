// Colour texts of the templates and rules: parts "ustn N", "acad N" and "rgb:R,G,B" separated
// by ";" or blanks, turned into the colour number of the current platform. The built-in editor
// (50) keeps AutoCAD colour indexes, like the AutoCAD family.
#pragma once

#include <QString>

/// \brief Reads the colour text: aColor gets the colour number of the current platform
/// (MicroStation colour on 1 and 2, AutoCAD colour index on 11, 12, 21 and 50; untouched on the
/// others); an "rgb:" part also sets aR, aG, aB. Numbers that cannot be read count as 0.
void ParseCadColorSpec(const QString &aSpec, int &aColor, int &aR, int &aG, int &aB);
/// \brief The colour number of ParseCadColorSpec; 0 on a platform without colour numbers.
int CadColorFromSpec(const QString &aSpec);
