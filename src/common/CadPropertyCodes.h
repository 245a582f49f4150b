// Colour, lineweight and text-justification codes between the CAD worlds: AutoCAD colour
// indexes (ACI), DXF lineweight codes and alignment values on one side, MicroStation colour
// indexes, weights 0..15 and justification codes on the other.
//
// Colour values are 24-bit RGB with red in the lowest byte (the layout the DXF true-colour group
// and the CAD programs use), so 0x0000FF is red.
#pragma once

#include <QString>

#include <array>
#include <cstdint>

class QImage;

using TColorValue = std::uint32_t;
using TColorPalette = std::array<TColorValue, 256>;

/// \brief The system's own AutoCAD palette (index 7 is black), by ACI 0..255.
extern const TColorPalette AciPalette;
/// \brief MicroStation's default colour table, by colour index 0..255.
extern const TColorPalette UstnPalette;

/// \brief Exchanges the first and third bytes (RGB to BGR and back).
TColorValue SwapRedBlue(TColorValue aColor);

/// \brief The palette entry nearest to aColor by squared RGB distance (lowest index among
/// equals); its index goes to aIndex.
TColorValue NearestPaletteColor(TColorValue aColor, const TColorPalette &aPalette, int &aIndex);

/// \brief Gives every entry of an indexed image's colour table the colour aColor; false when the
/// image has more than 8 bits per pixel or no colour table.
bool SetBitmapColorTable(QImage &aBitmap, TColorValue aColor);

int UstnColorToAci(int aUstnColor);
int AciToUstnColor(int aAci);
int UstnWeightToLineWeight(int aUstnWeight);
int LineWeightToUstnWeight(int aLineWeight);
int UstnToTextJustification(int aUstnJustification);
int TextJustificationToUstn(int aJustification);

/// \brief Alignment value of a justification code ("LD", "CB", "16", ...); 255 for any other text.
int JustificationCodeToTextJustification(const QString &aCode);
/// \brief Code text of an alignment value ("L", "CT", ...; "LB" for the others).
QString TextJustificationToCode(int aJustification);
