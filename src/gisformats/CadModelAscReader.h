// Elevation grids in the ESRI ASCII grid format. TAscReader parses the header (keywords in any
// order and case, corner or centre registration, optional no-data value, "nan" as GDAL writes
// it) and streams the values row by row from the top, handing out every cell whose four corners
// have values ("nan" is never one). On it build
// TCadModelAscReader, which imports a grid as one 3D face per cell and/or as contour lines made
// by GDAL's contour generation in this process, and TAscFileCutter, which cuts a grid down to
// the cells that touch a rectangle and writes them as a smaller grid.
#pragma once

#include "AsyncMan.h"
#include "CadModelIntf.h"
#include "CadTypes.h"
#include "ExtThreads.h"
#include "SysErrors.h"

#include <QImage>
#include <QString>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

class TAscTokenizer;

/// \brief A grid file that cannot be opened or read, a header that cannot be understood or a
/// value that is not a number; the message names the file and the line.
class EAscReaderError : public Exception
{
public:
    using Exception::Exception;
};

/// \brief Progress of one reading: the current row of nrows.
class TCadModelAscReaderProgress : public TAsyncMan::IThreadProgress
{
public:
    int GetProgress() override { return fProgress.load(std::memory_order_relaxed); }
    int GetProgressMax() override { return fMax.load(std::memory_order_relaxed); }
    QString GetProgressTitle() override { return fTitle; }

    std::atomic<int> fProgress{0};
    std::atomic<int> fMax{0};
    QString fTitle;
};

/// \brief The header and the streamed values of an ESRI ASCII grid.
class TAscReader
{
public:
    /// \brief One complete cell: bottom-left, bottom-right, top-left, top-right.
    using TTailPoints = std::array<TCadPoint3D, 4>;
    enum : int { tpBottomLeft = 0, tpBottomRight = 1, tpTopLeft = 2, tpTopRight = 3 };
    using TOnReadTail = std::function<void(TAscReader &Sender, const TTailPoints &aPoints)>;

    explicit TAscReader(const QString &aFilePath, std::shared_ptr<ICancelable> aCancelable = nullptr);
    virtual ~TAscReader();
    TAscReader(const TAscReader &) = delete;
    TAscReader &operator=(const TAscReader &) = delete;

    /// \brief Opens the file, reads the header only and closes it. False when the header cannot
    /// be understood (LastError says why and where); a file that cannot be opened raises
    /// EAscReaderError.
    bool ReadFileProperties();
    /// \brief Reads the whole grid, handing every complete cell to DoReadTail; the file is closed
    /// in every case. Raises EAscReaderError for a value that is not a number or a grid that ends
    /// early. True.
    virtual bool ReadFile();
    /// \brief The area the grid covers: the outer edges of its outer cells (the georeferenced
    /// extent), Z 0.
    void GetBoundingBox(TCadPoint3D &BottomLeft, TCadPoint3D &TopRight) const;

    std::shared_ptr<TAsyncMan::IThreadProgress> Progress() const { return fProgress; }
    /// \brief A cancelable is set and reports cancellation.
    bool Canceled() const { return fCancelable && fCancelable->Canceled(); }
    int ncols() const { return fncols; }
    int nrows() const { return fnrows; }
    const QString &FilePath() const { return fFilePath; }
    /// \brief More than 1000000 values.
    bool IsBigData() const { return qint64(fncols) * qint64(fnrows) > 1000000; }
    qint64 ListPosition() const { return fListPosition; }
    const TOnReadTail &OnReadTail() const { return fOnReadTail; }
    void SetOnReadTail(TOnReadTail aValue) { fOnReadTail = std::move(aValue); }

    /// \brief Position of the lower-left value (centre of the lower-left cell), whatever the
    /// registration the header declares.
    double xllcenter() const { return fxllcenter; }
    double yllcenter() const { return fyllcenter; }
    double cellsize() const { return fcellsize; }
    /// \brief The no-data value; meaningful only when HasNoData.
    double nodata_value() const { return fnodata_value; }
    bool HasNoData() const { return fHasNoData; }
    /// \brief The header gave xllcorner (yllcorner) rather than xllcenter (yllcenter).
    bool XCornerRegistered() const { return fXCorner; }
    bool YCornerRegistered() const { return fYCorner; }
    /// \brief The lower-left X and Y as the header gives them (corner or centre).
    double xllHeaderValue() const { return fxllHeader; }
    double yllHeaderValue() const { return fyllHeader; }
    /// \brief Why the header could not be read: file, line and reason.
    const QString &LastError() const { return fLastError; }

protected:
    /// \brief One complete cell: the OnReadTail event.
    virtual void DoReadTail(const TTailPoints &aPoints);
    /// \brief Reads one value and moves the current point on; false at the end of the grid or
    /// when cancelled.
    virtual bool ReadNextValue();

    void OpenGrid();
    void CloseGrid();
    /// \brief The text of the value read last, as the file holds it.
    std::string_view CurrentValueText() const { return fValueText; }

    std::shared_ptr<TCadModelAscReaderProgress> fProgress;
    std::shared_ptr<ICancelable> fCancelable;
    QString fFilePath;
    int fncols = 0;
    int fnrows = 0;
    bool fFileOpened = false;
    std::vector<double> RowData;
    double X = 0, Y = 0, Z = 0;
    double x0 = 0, y0 = 0;
    double BottomLeftZ = 0, TopLeftZ = 0, TopRightZ = 0;
    int icol = 0;
    int irow = 0;
    qint64 fListPosition = -1;
    TOnReadTail fOnReadTail;
    double fxllcenter = 0, fyllcenter = 0, fcellsize = 0, fnodata_value = 0;
    bool fHasNoData = false;
    bool fXCorner = false;
    bool fYCorner = false;
    double fxllHeader = 0, fyllHeader = 0;

private:
    /// Reads the header from the open tokenizer; false (and fLastError) when it cannot.
    bool ReadHeader();
    void OpenTokenizer();
    [[noreturn]] void ThrowValueError(const QString &aReason) const;

    std::unique_ptr<TAscTokenizer> fTokenizer;
    std::string_view fValueText;
    QString fLastError;
};

/// \brief What an import of a grid asks of its caller: whether and how to import it, and where
/// the faces and contours go. The main window implements it with the set-up dialog; tests and
/// the batch command use TAscReaderDefaultParams.
class IAscReaderParams
{
public:
    virtual ~IAscReaderParams() = default;
    /// \brief Sees the header (size, IsBigData, position), may ask the user; whether the grid is
    /// to be imported.
    virtual bool Setup(TAscReader &aReader, const std::shared_ptr<ICadModelApplication> &aCadApp,
                       const std::shared_ptr<ICadModelDocument> &aDocument) = 0;
    virtual bool GetImportAs3DFace() = 0;
    virtual bool GetImportAsContours() = 0;
    /// \brief The contour interval as the user chose it ("0.25").
    virtual void GetContourInterval(QString &aInterval) = 0;
    /// \brief The contour lines have been read into aDocument's model space (layer "CONTOURS",
    /// one open 3D polyline per line, attribute string "ID=..;ELEV=.."); aContours holds them.
    /// Colours and transforms them as the options say.
    virtual void ImportContours(const std::shared_ptr<ICadModelDocument> &aDocument,
                                const std::shared_ptr<ICadModelEntities> &aContours) = 0;
    /// \brief The grid's extent, after the import.
    virtual void SetExtent(const TCadPoint3D &BottomLeft, const TCadPoint3D &TopRight) = 0;
    /// \brief One complete cell to be drawn.
    virtual void AddTail(const TAscReader::TTailPoints &aPoints) = 0;
};

/// \brief Imports a grid into the CAD program as faces and/or contours.
class TCadModelAscReader : public TAscReader
{
public:
    using IAscReaderParams = ::IAscReaderParams;

    /// \brief The parameters of the background tasks that cut and read downloaded grids.
    struct THelperTypeForExtTreads {
        QString SourceFileName;
        TCadRect3D Area;
    };

    TCadModelAscReader(const QString &aFilePath, std::shared_ptr<IAscReaderParams> aParams,
                       std::shared_ptr<ICancelable> aCancelable = nullptr);

    /// \brief The whole import of one grid file. Nothing happens without a CAD program to draw in
    /// (CadLinkServices), when Setup declines or when cancelled. Raises EAscReaderError for a
    /// header that cannot be read, a bad value, an unusable contour interval or a grid GDAL cannot
    /// contour; what was drawn before stays.
    static void Process(const QString &aFilePath, const std::shared_ptr<IAscReaderParams> &aParams,
                        const std::shared_ptr<ICancelable> &aCancelable);
    static THelperTypeForExtTreads HelperTypeForExtTreads(const QString &aFileName, const TCadRect3D &aArea);

    /// \brief The contour interval as a number: a decimal point or comma, finite and above 0;
    /// raises EAscReaderError otherwise.
    static double ParseContourInterval(const QString &aText);
    /// \brief Contours of the grid file at every multiple of aInterval, made by GDAL in this
    /// process, added to aTarget as open 3D polylines with "ID=..;ELEV=.." attribute strings;
    /// the number added. Raises EAscReaderError when GDAL cannot open or contour the grid or the
    /// interval gives more than 100000 levels.
    static int GenerateContours(const QString &aFilePath, double aInterval,
                                const std::shared_ptr<ICadModelEntities> &aTarget,
                                const std::shared_ptr<ICancelable> &aCancelable);

protected:
    void DoReadTail(const TTailPoints &aPoints) override;

private:
    std::shared_ptr<IAscReaderParams> fParams;
};

/// \brief IAscReaderParams with the set-up dialog's defaults, for tests and the batch command:
/// faces ticked (unticked for a big grid, as the dialog does), contours unticked, interval
/// "0.25", no colouring, no transformation. Faces and contours go into the target document.
class TAscReaderDefaultParams : public IAscReaderParams
{
public:
    explicit TAscReaderDefaultParams(std::shared_ptr<ICadModelDocument> aTarget) : fTarget(std::move(aTarget)) {}

    bool ImportAs3DFace = true;
    bool ImportAsContours = false;
    QString ContourInterval = QStringLiteral("0.25");
    /// Colours the contours from this strip when it is not null.
    QImage ColourStrip;

    /// \brief Faces handed to AddTail so far (read from any thread).
    qint64 FaceCount() const { return fFaceCount.load(std::memory_order_relaxed); }
    bool SetupCalled() const { return fSetupCalled; }
    TCadPoint3D ExtentBottomLeft, ExtentTopRight;

    bool Setup(TAscReader &aReader, const std::shared_ptr<ICadModelApplication> &aCadApp,
               const std::shared_ptr<ICadModelDocument> &aDocument) override;
    bool GetImportAs3DFace() override { return ImportAs3DFace; }
    bool GetImportAsContours() override { return ImportAsContours; }
    void GetContourInterval(QString &aInterval) override { aInterval = ContourInterval; }
    void ImportContours(const std::shared_ptr<ICadModelDocument> &aDocument,
                        const std::shared_ptr<ICadModelEntities> &aContours) override;
    void SetExtent(const TCadPoint3D &BottomLeft, const TCadPoint3D &TopRight) override;
    void AddTail(const TAscReader::TTailPoints &aPoints) override;

private:
    std::shared_ptr<ICadModelDocument> fTarget;
    std::atomic<qint64> fFaceCount{0};
    bool fSetupCalled = false;
};

/// \brief Cuts a grid down to the cells that touch a rectangle and writes them as a new grid.
class TAscFileCutter
{
public:
    /// \brief The area in the named system (empty name: as the caller holds it).
    using TGetAreaProc = std::function<TCadRect3D(const QString &aSystemName)>;

    /// \brief Writes to aDestFilePath the rectangular grid of the points of every cell that
    /// touches the area (border contacts included), with the no-data value where the source has
    /// it, the source's registration, and values as the source writes them. The area comes from
    /// aAreaProc in the catalogue system of the grid's lower-left point. No cell in the area:
    /// no file, and an older file of that name is deleted. Cancelled: nothing is written. Errors
    /// of reading and writing raise EAscReaderError; the target is then left as it was.
    static void Cutout(const QString &aSourceFilePath, const QString &aDestFilePath, const TGetAreaProc &aAreaProc,
                       const std::shared_ptr<ICancelable> &aCancelable);
};
