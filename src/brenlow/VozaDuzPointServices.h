// Values worked out for each point of a point sequence and handed to a result callback: heights
// from an elevation grid, the height of the nearest point of another point file, the map-sheet
// number, parcel data and heights from the national geoportal, and the coordinate-system name.
// The spreadsheet tool runs them over the rows of its sheet: its enumerator sets the row before
// each point and its callbacks write into that row, so a service writes one result for each
// point it answers and nothing for a point it passes over. Points carry the easting in X and the
// northing in Y; a point whose X and Y are both 0 is empty.
#pragma once

#include "CadTypes.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

using TGetDoubleProc = std::function<void(double)>;
using TGetStrProc = std::function<void(const QString &)>;

/// \brief The raster library's five functions as the point services call them: a file name in
/// UTF-8 and an access mode give a dataset handle (0: not supported); pixel answers 0 or 1 value
/// set, 2 no data there, 3 outside the grid; the geotransform answers 0 for a georeferenced grid.
/// The first coordinate of a pixel is the northing, the second the easting.
class IBrenlowGridConnector
{
public:
    virtual ~IBrenlowGridConnector() = default;
    virtual qintptr MvGDALOpen(const QByteArray &aFileNameUtf8, int aAccess) = 0;
    virtual void MvGDALClose(qintptr aHandle) = 0;
    virtual int MvGdalGetPixelValue(qintptr aHandle, double aFirst, double aSecond, double &aValue) = 0;
    /// \brief Of the dataset opened last.
    virtual void MvGdalGetImageSize(int &aWidth, int &aHeight) = 0;
    virtual int MvGdalGetGeoTransform(double aTransform[6]) = 0;
};

/// \brief Makes a connector; null when the raster library cannot be had.
using TBrenlowGridConnectorFactory = std::function<std::unique_ptr<IBrenlowGridConnector>()>;
/// \brief Registers the maker of connectors (the program does at start-up); returns the one it
/// replaces.
TBrenlowGridConnectorFactory SetBrenlowGridConnectorFactory(TBrenlowGridConnectorFactory aFactory);

/// \brief Asks the user for a text (caption, prompt, in-out value); false when cancelled.
using TBrenlowInputQuery = std::function<bool(const QString &aCaption, const QString &aPrompt, QString &aValue)>;
/// \brief Installs the input box (the window library does); without one every question is
/// cancelled. Returns the one it replaces.
TBrenlowInputQuery SetBrenlowInputQuery(TBrenlowInputQuery aQuery);

class TVozaDuzPointServices
{
public:
    TVozaDuzPointServices() = delete;

    /// \brief True when a grid connector can be made.
    static bool ElevationsFromGridEnabled();
    /// \brief The height of each point read from the grid; a summary through a message (or
    /// through ShowStatusProc when every point was read).
    static void ElevationsFromGrid(const std::shared_ptr<ICadPoint3DEnumerable> &Point3DEnum,
                                   const QString &ElevationGridFileName, const TGetDoubleProc &WriteElevationResultProc,
                                   const TGetStrProc &ShowStatusProc);
    /// \brief The height of the nearest point of the point file, within the distance the user
    /// types (an empty answer: any distance).
    static void NearestElevationFromFile(const std::shared_ptr<ICadPoint3DEnumerable> &Point3DEnum,
                                         const QString &PointsFileName, const TGetDoubleProc &WriteElevationResultProc);
    /// \brief The 1:500 map-sheet number of each non-empty point.
    static void MapID(const std::shared_ptr<ICadPoint3DEnumerable> &Point3DEnum, const TGetStrProc &WriteMapIDResultProc);
    /// \brief Kind 0 the parcel identifier, 1 the terrain height, 2 the land-register data of
    /// each point, asked of the geoportal in the 1992 system. A service that cannot be reached
    /// (or a height it cannot give) ends the run with an error status; a parcel reply that
    /// cannot be read leaves its row as it was.
    static void GeoportalPlInfo(const std::shared_ptr<ICadPoint3DEnumerable> &Point3DEnum, int KindOfInfo,
                                const TGetStrProc &WriteStringResultProc, const TGetDoubleProc &WriteElevationResultProc,
                                const TGetStrProc &ShowStatusProc);
    /// \brief The catalogue system containing each point (empty when none), empty points included.
    static void CoordinateSystemName(const std::shared_ptr<ICadPoint3DEnumerable> &Point3DEnum,
                                     const TGetStrProc &WriteStringResultProc);

    /// \brief Whether a geoportal run over aCount points goes ahead: above 50 points the user is
    /// warned that it may take long and answers.
    static bool ConfirmGeoportalRun(int aCount, int KindOfInfo);
    /// \brief The point in the 1992 system: unchanged in "1992", else transformed from the
    /// catalogue system that contains it. False when no system contains the point or no
    /// transformer to "1992" can be made for it (such a point is passed over, never sent as 0, 0).
    static bool PointIn1992(const TCadPoint3D &aPoint, double &aNorthing, double &aEasting);
};
