// Point lists filled from text.
#include "PointListImpl.h"

#include "CadTypesTools.h"

TPointList &TPointList::WithXYZSpaceSeparatedText(const QString &cstext)
{
    TPointListTools::AddXYZSpaceSeparatedText(AsIPointList(), cstext, true, true);
    return *this;
}
