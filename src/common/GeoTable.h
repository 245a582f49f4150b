// The concrete point table: its points are either the rows of an editable grid (kind
// gttRvxGrid) or records held in memory (kind gttMemory). It reads point files and the
// clipboard, finds points by name and by position, and writes its points out as text, in a
// fixed layout or by a field template.
#pragma once

#include "GeoTableIndexedAbstract.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <vector>

/// \brief One point of a memory table.
struct TGeoPointGNSS
{
    int id = 0;            ///< sequence number (AddPoint: the count before adding plus 1)
    QString longName;      ///< long description
    QString name;          ///< number or name, the key of look-ups
    QString code;          ///< point code
    double x = 0.0;        ///< northing
    double y = 0.0;        ///< easting
    double h = 0.0;        ///< height
    double lat = 0.0;      ///< latitude, degrees
    double lon = 0.0;      ///< longitude, degrees
    double eh = 0.0;       ///< ellipsoidal height
    QDateTime time;        ///< time of the observation (invalid: none)
    quint8 sourceType = 0; ///< kind of source (255 in a query means any)
    bool selected = false; ///< mark for the selected-only export
    QString mdata;         ///< measurement data
    QString xdata;         ///< extended data
};

/// \brief Where a table's points come from. Only gttRvxGrid and gttMemory hold points.
enum TGeoTableType
{
    gttFile,
    gttRvxGrid,
    gttDB,
    gttBinFile,
    gttBinFileGNSS,
    gttMemory
};

/// \brief What a grid-backed table needs of its grid: text cells, row 0 the header, columns
/// found by their titles. The editable grid of the user interface library supplies one.
class IGeoTableGrid
{
public:
    virtual ~IGeoTableGrid() = default;
    /// \brief Rows including the header row.
    virtual int RowCount() const = 0;
    /// \brief The first column whose title (format prefix cut) equals aTitle ignoring case; -1 when none.
    virtual int ColIndexByTitle(const QString &aTitle) const = 0;
    virtual QString Cell(int aCol, int aRow) const = 0;
    virtual void SetCell(int aCol, int aRow, const QString &aText) = 0;
    /// \brief Makes the row after the last filled one current (appending a row when the last one
    /// is filled and aAllowExpand is set); false when there is none.
    virtual bool GoTo1stEmptyRow(bool aAllowExpand) = 0;
    /// \brief The current row.
    virtual int Row() const = 0;
};

/// \brief A point table kept in an editable grid or in memory.
///
/// Index runs from 1 to Count: grid row Index (row 0 is the header) or memory record Index-1.
/// A table is created inactive and of kind gttFile; its owner sets the kind, the grid where there
/// is one, and then Active. Adding, deleting or clearing does not move Index; the stored count of
/// a memory table is refreshed by First alone.
class TGeoTable : public TAbstractIndexedGeoTable
{
public:
    TGeoTable();
    ~TGeoTable() override;

    bool Active() const { return FActive; }
    void SetActive(bool aValue);
    TGeoTableType GeoTableType() const { return FGeoTableType; }
    void SetGeoTableType(TGeoTableType aValue);
    QString FilePath() const { return FFilePath; }
    void SetFilePath(const QString &aValue) { FFilePath = aValue; }
    /// \brief The grid of a grid-backed table; the table does not own the grid itself.
    std::shared_ptr<IGeoTableGrid> Grid() const { return FGrid; }
    void SetGrid(std::shared_ptr<IGeoTableGrid> aGrid) { FGrid = std::move(aGrid); }
    /// \brief The grid row last found by number or last written.
    int ActiveRow() const { return FActiveRow; }

    /// \brief The records of a memory table, in table order.
    const std::vector<TGeoPointGNSS> &PointList() const { return FPointList; }
    /// \brief The records for editing in place; keep the reference only for the edit (the
    /// table's search index is rebuilt after it).
    std::vector<TGeoPointGNSS> &EditPointList();

    /// \brief Called by the exports after each point when set.
    TProgressCallbackProc ProgressCallbackProc;

    /// \brief The reason the last ImportFile or ImportFromClipboard failed; empty after success.
    QString LastError() const { return FLastError; }
    /// \brief Line numbers (from 1) of the last import's lines that held no point and were passed over.
    const std::vector<int> &SkippedLines() const { return FSkippedLines; }

    // Navigation
    bool First() final;
    bool Last() final;
    bool Next() final;
    bool Prior() final;
    void SetIndex(int Value) override;
    int GetCount() const override;
    /// \brief True when the table holds no point it could report.
    bool IsEmpty() const override;

    // Reading
    bool GetNrCXYHbyIndex(int Idx, QString &Nr, QString &code, double &x, double &y, double &h) const;
    bool GetPoint(QString &Nr, QString &code, double &x, double &y, double &h) final;
    using TAbstractGeoTable::GetPoint;
    bool GetPointGNSSbyIndex(int Idx, TGeoPointGNSS &pnt);
    /// \brief Positions on the first point of that number (exact); true when found.
    bool NrExists(const QString &Nr);
    bool GetPointByName(const QString &name, QString &code, double &N, double &E, double &Z) override;

    // Writing
    bool AddPoint(const QString &Nr, const QString &code, double x, double y, double h) override;
    bool AddPoint(const QString &Nr, const QString &code, double x, double y, double h, bool HasN, bool HasE,
                  bool HasZ) override;
    bool AddPointGNSS(const TGeoPointGNSS &pnt);
    /// \brief Replaces the record at Index; true when replaced.
    bool UpdatePointGNSS(const TGeoPointGNSS &updpt);
    void Delete() override;
    void Clear() override;

    // Selection (memory tables)
    int FirstSelectedIndex();
    int LastSelectedIndex();
    bool HasSelectedPoints();

    // Search
    /// \brief The point nearest to (Xp, Yp) into the outputs, Index on it; returns its distance,
    /// 1e20 when there is none.
    double GetNrCXYHnearestToXY(double Xp, double Yp, QString &Nr, QString &code, double &x, double &y, double &h);
    /// \brief The nearest record of that source type (255: any) into pnt; returns its distance, 1e20 when none.
    double GetPointGNSSnearestToXY(double Xp, double Yp, quint8 sourceType, TGeoPointGNSS &pnt);
    std::optional<bool> FindNearestGeoPointFast(bool SkipWithoutHeight, QString &Name, double X, double Y,
                                                double MaxDistance, double &FoundX, double &FoundY,
                                                double &FoundH) override;

    // Import and export
    /// \brief Adds the points of a point file to the table. False, with LastError, when the file
    /// is missing or cannot be read or holds no point.
    bool ImportFile(const QString &FilePath);
    /// \brief Adds the points of the clipboard's text (read as a point file).
    bool ImportFromClipboard();
    /// \brief Writes every point: ".csv" (any case) quoted and ";"-separated, other extensions
    /// TAB-separated; fields number, X, Y, H, code. In every layout a field that would not read
    /// back as it stands (a quote, a separator, surrounding blanks) is quoted, inner quotes doubled.
    bool ExportFile(const QString &FilePath);
    bool ExportFile2(const QString &FilePath, bool OnlySelected);
    bool ExportFile3(const QString &TxtOutFrmt, const QString &TxtOutSep, bool AddHeader, const QString &outfp,
                     bool OnlySelected);
    /// \brief Writes the records by a template of ";"-separated tokens (N X Y H CODE LAT LON EH
    /// TYPE DATA XDATA DESC). Fields are quoted as in ExportFile; with blanks as the separator an
    /// empty field after the first is written as "", since a reader takes a run of blanks as one.
    bool ExportFile4(const QString &TxtOutFrmt, const QString &TxtOutSep, bool AddHeader, const QString &outfp,
                     bool OnlySelected, double x_multiplier, double y_multiplier, bool reverseXY, int precXY,
                     int precH, int precBL);

private:
    struct TNearestIndex;
    struct TGridColumns;

    bool HoldsPoints() const { return FGeoTableType == gttMemory || (FGeoTableType == gttRvxGrid && FGrid); }
    int GridNrRow(const QString &Nr) const;
    bool ReportProgress();
    void PointsChanged();

    bool FActive = false;
    TGeoTableType FGeoTableType = gttFile;
    QString FFilePath;
    int FStoredCount = -1;
    int FActiveRow = 0;
    std::shared_ptr<IGeoTableGrid> FGrid;
    std::vector<TGeoPointGNSS> FPointList;
    QString FLastError;
    std::vector<int> FSkippedLines;
    // Built on the second search after an edit, dropped by every edit.
    std::unique_ptr<TNearestIndex> FNearestIndex;
    bool FSearchedSinceEdit = false;
};
