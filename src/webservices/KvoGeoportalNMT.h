// The national terrain-model (NMT) sheets: the sheet index that a WMS answers point by point, the
// sheets it lists, and the downloader that walks a picked rectangle in steps of one sheet and
// fetches every sheet of the kinds the user chose. Sheets go through the download cache (valid
// 12 months) into a target folder; each arrival is reported to a callback, and at the end the
// callback gets the list of local files.
//
// All coordinates are in the 1992 system, X = easting, Y = northing. Everything but the index
// queries and the sheet downloads runs on the main thread.
#pragma once

#include "CadModelIntf.h"
#include "common/CadTypes.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TMainThreadAsync;

/// \brief One sheet of the index.
class TNumerycznyModelTerenu
{
public:
    QDate Aktualnosc() const { return fAktualnosc; }
    bool CalyArkuszWypelnionyTrescia() const { return fCalyArkuszWypelnionyTrescia; }
    const QString &FileURL() const { return fFileURL; }
    const QString &Godlo() const { return fGodlo; }
    const QString &Format() const { return fFormat; }
    const QString &CharakterystykaPrzestrzenna() const { return fCharakterystykaPrzestrzenna; }
    const QString &BladSredniWysokosci() const { return fBladSredniWysokosci; }
    const QString &UkladWspolrzednychPoziomych() const { return fUkladWspolrzednychPoziomych; }
    const QString &UkladWspolrzednychPionowych() const { return fUkladWspolrzednychPionowych; }
    const QString &ModulArchiwizacji() const { return fModulArchiwizacji; }
    const QString &NumerZgloszeniaPracy() const { return fNumerZgloszeniaPracy; }
    const QString &ZrDanych() const { return fZrDanych; }
    /// \brief The local file once the sheet has arrived.
    const QString &FileName() const { return fFileName; }
    void SetFileName(const QString &aValue) { fFileName = aValue; }
    bool IsCheckedForDownload() const { return fCheckForDownload; }
    bool IsTemplate() const { return fTemplate; }
    /// \brief The sheet's extent from its grid header (zero until read).
    const TCadRect3D &Tail() const { return fTail; }

    /// \brief The part of the address after its last "/".
    QString URLFileName() const;
    /// \brief The key of the sheet in the download cache and in the downloader's queue: the
    /// whole address, so that two sheets of one file name on different paths stay apart.
    QString CacheKey() const { return fFileURL; }
    /// \brief The download cache holds a valid file of the sheet.
    bool IsInCache() const;
    /// \brief Same format, resolution, height error and horizontal and vertical systems.
    bool IsLikeTemplate(const TNumerycznyModelTerenu &aTemplate) const;

    /// \brief Fills the sheet from "name:value" pairs. Raises EConvertError ("Niepoprawny format
    /// danych") when "aktualnosc" is not a date yyyy-mm-dd; absent keys give empty texts.
    void ReadFromStrings(const QStringList &aStrings);
    /// \brief The extent from the header of the grid file FileName; false (nothing changed) when
    /// the header cannot be read.
    bool ReadFromASCFile();
    /// \brief Drops the sheet's cache entry.
    void ResetCache();
    /// \brief Marks the sheet for download.
    void CheckForDownload() { fCheckForDownload = true; }

private:
    friend class TNumerycznyModelTerenuKaruzela;

    QDate fAktualnosc;
    bool fCalyArkuszWypelnionyTrescia = false;
    QString fFileURL;
    QString fGodlo;
    QString fFormat;
    QString fCharakterystykaPrzestrzenna;
    QString fBladSredniWysokosci;
    QString fUkladWspolrzednychPoziomych;
    QString fUkladWspolrzednychPionowych;
    QString fModulArchiwizacji;
    QString fNumerZgloszeniaPracy;
    QString fZrDanych;
    QString fFileName;
    bool fCheckForDownload = false;
    bool fTemplate = false;
    TCadRect3D fTail;
    int fTemplateCol = 0;
    int fTemplateRow = 0;
};

/// \brief An owning list of sheets.
class TNumeryczneModeleTerenu : public std::vector<std::unique_ptr<TNumerycznyModelTerenu>>
{
public:
    /// \brief Fills the list from an index answer file (records of the configured sheet host
    /// only), newest first; a record with a bad date ends the reading, keeping earlier ones.
    TNumeryczneModeleTerenu &ReadFromFile(const QString &aFileName);
    /// \brief The same from the answer's text.
    TNumeryczneModeleTerenu &ReadFromText(const QString &aText);
};

/// \brief The hosts of the sheet index (WMS, over http) and of the sheet files (https): a name
/// with an optional port and base path, as the other geoportal hosts.
struct TNMTHosts
{
    QString IndexHost;
    QString SheetHost;
};
/// \brief "mapy.geoportal.gov.pl" and "opendata.geoportal.gov.pl".
TNMTHosts DefaultNMTHosts();
/// \brief The hosts in force: the settings' section "Geoportal", keys "NMTSkorowidze" and
/// "NMTArkusze" (an invalid value gives the default), unless set by SetNMTHosts.
TNMTHosts GetNMTHosts();
/// \brief Sets the hosts for this run (tests); an empty member reads the setting again.
void SetNMTHosts(const TNMTHosts &aHosts);

/// \brief The year whose layers the index query names last; the current year unless set (tests;
/// 0 restores the calendar).
int NMTIndexYear();
void SetNMTIndexYear(int aYear);
/// \brief "SkorowidzeNMT2021iStarsze" and "SkorowidzeNMT<year>" for 2022 .. aYear, joined by ",".
QString NMTIndexLayers(int aYear);
/// \brief The index query's address at a point.
QString NMTIndexQueryURL(const TCadPoint3D &aPoint);
/// \brief Asks the index at a point: 0 with at least one sheet; -1 download failed; -2 no sheet;
/// -9999 the answer could not be read. aList is empty but for 0.
int QueryNMTSheetIndex(const TCadPoint3D &aPoint, std::unique_ptr<TNumeryczneModeleTerenu> &aList);

/// \brief The process-wide target folder of the sheets (no trailing separator; empty at start).
QString NMTTargetFolder();
void SetNMTTargetFolder(const QString &aFolder);

/// \brief The downloader: started once, it lives through a chain of completions and posted
/// steps on the main thread until it finishes and releases itself.
class TNumerycznyModelTerenuKaruzela : public std::enable_shared_from_this<TNumerycznyModelTerenuKaruzela>
{
public:
    class ICallback
    {
    public:
        virtual ~ICallback() = default;
        /// \brief The index answer at the first corner; must end with Sender.SetUserNMTItems(aList)
        /// after marking the chosen sheets.
        virtual void ChooseSheets(TNumerycznyModelTerenuKaruzela &Sender,
                                  std::unique_ptr<TNumeryczneModeleTerenu> aList) = 0;
        /// \brief A sheet's file has arrived in the target folder.
        virtual void SheetDownloaded(TNumerycznyModelTerenuKaruzela &Sender, TNumerycznyModelTerenu &aSheet) = 0;
        /// \brief The end of the whole operation (error, cancel or completion).
        virtual void Finished(TNumerycznyModelTerenuKaruzela &Sender) = 0;
        /// \brief The title of the prompts and of the task monitor.
        virtual QString GetCadPrompt() = 0;
    };

    static std::shared_ptr<TNumerycznyModelTerenuKaruzela> Create(std::shared_ptr<ICallback> aCallback);
    ~TNumerycznyModelTerenuKaruzela();

    /// \brief 0: running; else the error code (nothing started; the caller drops the object).
    int Start();
    /// \brief The user's choice at the first corner: the marked sheets become templates.
    void SetUserNMTItems(std::unique_ptr<TNumeryczneModeleTerenu> aLista);

    int Error() const { return fError; }
    const QString &ErrorStr() const { return fErrorStr; }
    bool Canceled() const { return fCanceled; }
    /// \brief Stops the operation at its next step (the monitor's stop button does this).
    void Cancel() { fCanceled = true; }
    const TCadRect3D &Area() const { return fProstokat; }
    const TCadRect3D &OriginalArea() const { return fOriginalArea; }
    /// \brief Local files of the arrived sheets, in order of arrival.
    const QStringList &FileList() const { return fFileList; }
    /// \brief Arrived sheets whose grid header could not be read.
    const QStringList &UnreadableSheets() const { return fUnreadableSheets; }
    /// \brief The walk's starting point and directions (after Start).
    double StartX() const { return fStartX; }
    double StartY() const { return fStartY; }
    int DirectionX() const { return fDirectionX; }
    int DirectionY() const { return fDirectionY; }
    std::shared_ptr<ICadModelApplication> CadAppl() const { return fCadAppl; }

private:
    explicit TNumerycznyModelTerenuKaruzela(std::shared_ptr<ICallback> aCallback);

    void Prompt(const QString &aText);
    void SetError(int aCode, const QString &aText);
    void PrepareWalk();
    void DownloadCurrentInfo();
    void InfoArrived(int aCode, std::unique_ptr<TNumeryczneModeleTerenu> aList);
    void SetNMTItems(std::unique_ptr<TNumeryczneModeleTerenu> aList, bool aAsTemplates);
    void StartNextDownload();
    void CurrentDownloadFrom();
    void CopyToTarget();
    void CurrentFileAvailable();
    void NextCell(bool aFirstTry);
    void UpdateMonitor();
    void Finish();
    void Post(std::function<void(TNumerycznyModelTerenuKaruzela &)> aStep);
    QString TargetFile() const;

    std::shared_ptr<ICallback> fCallback;
    std::shared_ptr<TNumerycznyModelTerenuKaruzela> fSelf; // alive while running
    int fError = 0;
    QString fErrorStr;
    std::shared_ptr<ICadModelApplication> fCadAppl;
    TCadRect3D fProstokat;
    TCadRect3D fOriginalArea;
    std::unique_ptr<TMainThreadAsync> fAsyncMan;
    bool fCanceled = false;
    bool fStarted = false;
    bool fFinished = false;
    QStringList fFileList;
    QStringList fUnreadableSheets;
    double fStartX = 0;
    double fStartY = 0;
    int fDirectionX = 1;
    int fDirectionY = 1;
    TNumeryczneModeleTerenu fDownloadList;
    TNumeryczneModeleTerenu fTemplates;
    int fProgressCurrent = 0;
    int fProgressMax = 0;
    std::unique_ptr<TNumerycznyModelTerenu> fCurrentDownload;
    QString fCurrentCacheFile;
    QStringList fUrlFileList;
};
