// The raster binding of the spreadsheet tool: five functions that answer a grid's size,
// geotransform and pixel values, reached through function pointers as the point services call
// them. GDAL is linked into the program and answers them itself: no raster library is looked up
// or loaded by name.
#pragma once

#include <QtGlobal>

/// \brief The raster library's five functions, answered by the linked GDAL.
class TGdalConnector
{
public:
    /// \brief (file name, zero-terminated UTF-8; access) → dataset handle, 0 when the file is
    /// not a supported raster.
    using TMvGDALOpen = quintptr (*)(const char *FileName, int Access);
    /// \brief Closes a dataset (0 is ignored).
    using TMvGDALClose = void (*)(quintptr Handle);
    /// \brief (handle; first coordinate = northing, second = easting; out value) → 0 or 1 the value
    /// is set, 2 no data at that place, 3 outside the grid (or no such dataset).
    using TMvGdalGetPixelValue = int (*)(quintptr Handle, double First, double Second, double &Value);
    /// \brief (out width, out height) of the dataset opened last; 0, 0 when none is open.
    using TMvGdalGetImageSize = void (*)(int &Width, int &Height);
    /// \brief (out six doubles in GDAL's order: origin easting, pixel width, row rotation, origin
    /// northing, column rotation, pixel height) of the dataset opened last → 0 when it is
    /// georeferenced.
    using TMvGdalGetGeoTransform = int (*)(double *Transform);

    TGdalConnector();
    ~TGdalConnector();
    TGdalConnector(const TGdalConnector &) = delete;
    TGdalConnector &operator=(const TGdalConnector &) = delete;

    /// \brief True when the linked GDAL reads rasters (it has raster drivers).
    static bool IsUsable();

    quintptr HandleLib = 0; ///< not 0 when the functions are bound
    TMvGDALOpen MvGDALOpen = nullptr;
    TMvGDALClose MvGDALClose = nullptr;
    TMvGdalGetPixelValue MvGdalGetPixelValue = nullptr;
    TMvGdalGetImageSize MvGdalGetImageSize = nullptr;
    TMvGdalGetGeoTransform MvGdalGetGeoTransform = nullptr;
};
