// The active settings the link's drawing commands last sent to the CAD program (layer, colour,
// line type and weight, text size and justification). In batch mode a drawing command skips a
// setting equal to the one remembered here; the cache is forgotten when batch mode is switched on.
#pragma once

#include <QString>

extern QString CachedCadLayer;      ///< empty: not sent yet
extern int CachedCadColor;          ///< -3: not sent yet
extern int CachedCadWeight;         ///< -3: not sent yet
extern QString CachedCadLineType;   ///< empty: not sent yet; "#"{J}{style} for a multiline
extern double CachedTextHeight;     ///< 0: not sent yet
extern double CachedTextWidth;      ///< 0: not sent yet
extern qint16 CachedTextJustification;
extern bool TextBackgroundMask;     ///< the next text is drawn over a background mask

/// \brief Forgets the settings sent, so that the next drawing command sends each of them again.
void ResetCadActiveSettingsCache();

/// \brief Reads the CAD program's active settings in MicroStation's numbers: Weight (-1 none),
/// TextHeight, TextWidth, Color (-1 by layer or none, -2 by block), Justification (the CAD
/// model's value; not written on the AutoCAD family), Level, LineStyle, Font. MicroStation (1, 2)
/// over automation or by a query macro (V7 gives the level by number), AutoCAD (12) and
/// IntelliCAD (21) over automation. 1 read; 0 not read (the outputs keep what they held); -100 on
/// other platforms.
int GetCadActiveSettings(double &Weight, double &TextHeight, double &TextWidth, int &Color, int &Justification,
                         QString &Level, QString &LineStyle, QString &Font);
