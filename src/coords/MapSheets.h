// Map-sheet designations of the sheet systems in use in Poland: the local Gromnik system of
// Kraków, the 2000 zones and the 1965 zones. The sheet system is recognised from the
// coordinates, or named by a caller that knows the point's coordinate system.
#pragma once

#include <QString>

/// \brief The sheet at scale 1:Scale (100000, 50000, 25000, 10000, 5000, 2000, 1000 or 500) that
/// holds the point (northing N, easting E, metres), its system recognised from the coordinates:
/// Gromnik, then a 2000 zone, then the 1965 zones 3, 4, 2, 1, 5, each only inside its own
/// window. SheetID is emptied first and stays empty when no sheet system applies or the scale is
/// not one of the system's.
void GetMapSheetID(int Scale, QString &SheetID, double N, double E);

/// \brief As above for a point of the named coordinate system: "1965/1" .. "1965/5" take that
/// zone's sheets, "2000/5" .. "2000/8" (also with " ETRF89") that zone's sheets, a name with
/// "Gromnik" the Kraków sheets; an empty name recognises the system from the coordinates, and
/// any other system (such as "1992" or "GUGiK-80") has no sheets here.
void GetMapSheetID(int Scale, QString &SheetID, double N, double E, const QString &aSystemName);
