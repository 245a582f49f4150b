#include "CadActiveSettings.h"

QString CachedCadLayer;
int CachedCadColor = -3;
int CachedCadWeight = -3;
QString CachedCadLineType;
double CachedTextHeight = 0;
double CachedTextWidth = 0;
qint16 CachedTextJustification = 0;
bool TextBackgroundMask = false;

void ResetCadActiveSettingsCache()
{
    CachedCadColor = -3;
    CachedCadWeight = -3;
    CachedCadLineType.clear();
    CachedCadLayer.clear();
    CachedTextHeight = 0;
    CachedTextWidth = 0;
    CachedTextJustification = 0;
    TextBackgroundMask = false;
}
