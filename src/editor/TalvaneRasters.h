// The raster images attached to an editor drawing: each loaded from a file through the raster
// loading chain into a picture with a quarter-size copy for display at small scales, placed and
// sized in drawing units. Rasters are drawn beneath the entities; they are not written into the
// drawing's file.
//
// A raster's placement (x, y) is its lower left corner; it extends dimx to the right and dimy up.
#pragma once

#include "CadModelView2D.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QVariant>

#include <atomic>
#include <memory>
#include <vector>

class QPainter;

/// \brief One attached raster.
struct TRas
{
    /// \brief Drawing units per pixel of Image0 along X and Y, and of Image1.
    long double sc0x = 0, sc0y = 0;
    long double sc1x = 0, sc1y = 0;
    bool enabled = true;
    bool transparent = false;
    bool inverted = false;
    /// \brief Colour given to a one-bit picture (0 none), as 0x00BBGGRR.
    int color = 0;
    /// \brief -1 for a raster attached in the editor.
    int id = -1;
    long double x = 0, y = 0;
    long double dimx = 0, dimy = 0;
    long double Rotation = 0;
    QVariant Afinity;
    /// \brief The picture at full size, and at a quarter of its width and height (null: none).
    QImage Image0;
    QImage Image1;
    QVariant AcHandle, DcHandle;
    int Height = 0, Width = 0;
    QString FilePath;
    QString SavedFilePath;
    QString fileinfo, LogicalName;
    bool PresentInDrawing = false;
    QString uFile;
    long double ux = 0, uy = 0, udimx = 0, udimy = 0, uRotation = 0;
    QString ufileinfo;
};
using PRas = TRas *;
/// \brief The rasters of a drawing, in their order (drawn first to last).
using TRasList = std::vector<std::unique_ptr<TRas>>;

/// \brief Attaches the file as a new raster at (x, y) of size dimx x dimy; a size of 0 in one
/// direction follows from the other and the picture's proportions. 0, or 1 when the file could not
/// be loaded (the list as it was; the chain's result code in aCode when given).
int AttachRaster(TRasList &RasLst, const QString &FileName, double x, double y, double dimx, double dimy,
                 int *aCode = nullptr);
/// \brief The file's own georeferencing as GDAL's six numbers (upper left corner easting, pixel
/// width, row rotation, upper left corner northing, column rotation, pixel height): a world file
/// beside it (.tfw, .tifw, .pgw, .jgw, .bpw, .wld and the like) or the tags of a GeoTIFF. False
/// when it has none, or a turned or sheared one (such a raster is placed by the user).
bool RasterGeoTransform(const QString &aFileName, double aTransform[6]);
/// \brief Places the raster as the georeferencing says: its lower left corner and its size.
void PlaceRasterByGeoTransform(TRas &aRas, const double aTransform[6]);
/// \brief Image1 becomes Image0 reduced to a quarter of its width and height (null when that is
/// empty or cannot be made). One-bit pictures keep every dark pixel of the 4 x 4 it covers.
void RasterGenMipmap(TRas &Ras);
/// \brief The scales follow the size in drawing units and the pictures' sizes.
void RasterSetScale(TRas &Ras);
/// \brief Loads the raster's picture from a file again (the path is kept only on success); the
/// quarter image and the scales are rebuilt. The chain's result code.
int ReloadRaster(TRas &Ras, const QString &FileName);
/// \brief A one-bit Image0: its darker colour and Image1's become aColor. False for other pictures.
bool SetRasterColor(TRas &Ras, const QColor &aColor);
/// \brief Writes the raster as a BMP file (through a temporary file beside it); a one-bit picture
/// with a colour is written with the colours of its file. FilePath and SavedFilePath become the
/// file. False with aError when it could not be written (the raster as it was).
bool SaveRasterAsBmp(TRas &Ras, const QString &FileName, QString &aError);
/// \brief Draws the visible rasters of the list into the view's surface, the quarter image where
/// one screen pixel covers a whole pixel of it; stops between rasters once aStop is set.
void DrawRasters(QPainter &aPainter, const TCadModelView2D &aView, const TRasList &RasLst,
                 const std::atomic<bool> *aStop = nullptr);
/// \brief The raster's texts of the rasters' list, in its columns: file name, visible ("X" or
/// blank), transparent, id, rotation, placement (northing; easting), size, scales, full path;
/// numbers in the user's format, placement and size to the millimetre.
QStringList RasterListRow(const TRas &Ras);
