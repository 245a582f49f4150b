// Loading of raster files of any supported kind into an image for the editor's rasters: a fixed
// chain of readers chosen by the file's extension, each with its result code, and the filter of
// the dialog that opens raster files.
//
// The chain, in its order: the bitmap reader (Qt's BMP reader, the resolution read from the file
// header by us), the JPEG reader (Qt), the CIT converter (an outside library this system has not:
// 80), FreeImage, the system reader (Qt's image readers, then the registered picture formats),
// the PCX reader, and the scanner-automation reader, which has no counterpart here and is passed
// over as a step that does not apply.
#pragma once

#include <QImage>
#include <QString>

#include <functional>
#include <vector>

/// \brief What the chain learnt of a picture; every field unknown (-1) until a reader knows it.
struct TRasterImageInfo
{
    /// \brief Dots per inch.
    double ResolutionX = -1.0;
    double ResolutionY = -1.0;
    /// \brief TIFF compression: 1 none, 2 CCITT group 3, 4 run-length, 5 CCITT group 4, 6 JPEG,
    /// 9 LZW.
    int Compression = -1;
    /// \brief JPEG quality 1..100.
    int Quality = -1;
};

/// \brief Result codes of ConvertRasterImage and of its steps.
enum TRasterConvertCode : int {
    rcLoaded = 0,
    rcFileMissing = 2,
    rcBitmapFailed = 12,
    rcJpegFailed = 32,
    rcSystemReaderFailed = 46,
    rcPcxFailed = 52,
    rcCitLibraryMissing = 80,
    rcCitNoOutput = 81,
    rcCitOrFreeImageError = 82,
};

/// \brief One reader the chain ran and the code it gave.
struct TRasterConvertStep
{
    /// \brief "BMP", "JPEG", "CIT", "FreeImage", "System", "PCX".
    QString Reader;
    int Code = 0;
    bool operator==(const TRasterConvertStep &) const = default;
};

/// \brief Loads the file into Bitmap through the chain of readers and returns a result code
/// (0 loaded, else the code of the last reader that ran). On failure Bitmap is left as it was;
/// Info is reset first and filled as far as the readers got. aSteps, when given, receives the
/// readers run in their order.
int ConvertRasterImage(QImage &Bitmap, const QString &FileName, TRasterImageInfo &Info,
                       std::vector<TRasterConvertStep> *aSteps = nullptr);
/// \brief The same, without the information.
int ConvertRasterImage(QImage &Bitmap, const QString &FileName);

/// \brief The open dialog's filter ("description|patterns|..."): all formats first.
void BuildImageOpenFilter(QString &Filter);
QString BuildImageOpenFilter();

/// \brief Full path of the CIT converter library; empty when none is found.
void FindCitConverterDll(QString &Path);
/// \brief The folders searched for the CIT converter library, besides the program's own
/// (setting "image_converter" "CitConverterFolders", separated by ";").
QStringList CitConverterFolders();

/// \brief Dark one-bit pictures (at most one white corner) are inverted once this is on; the
/// editor window turns it on when it is created and it stays on.
void SetRasterInvertSwitch(bool aOn);
bool RasterInvertSwitch();

/// \brief Reads the "image_converter" keys at start-up: a first start on this machine ("WinXPmode"
/// 2 or missing) is marked 3.
void RasterImageConvertStartup();
/// \brief Stores the imaging flag at shut-down while the first start is under way.
void RasterImageConvertShutdown();

/// \brief Shows (true) and hides (false) the waiting window around long conversions; set by the
/// editor's windows. Called on the main thread only.
void SetRasterConvertWaitHook(std::function<void(bool aShow, const QString &aText)> aHook);

/// \brief The screen resolution used for a picture whose file gives none (dots per inch).
double RasterScreenResolution(bool aHorizontal);
