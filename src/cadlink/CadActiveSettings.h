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
