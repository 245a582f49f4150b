// The logic of the commands of "Analizy" (parcels in a polygon, objects in a polygon, parcels
// under an object, utility networks, land-register information), the drawing's coordinate
// system (105, and the system name 104 hands on) and the queue that reads downloaded
// terrain-model sheets one after the other.
//
// The analysis never changes the drawing: every routine works on copies of the drawing's
// entities in a new in-memory document (on the built-in editor the model space is the user's
// drawing itself), and a picked polygon is never given holes. The windows the commands end in
// (attribute tables, the text report, the queries window, the layer selector, the geoportal's
// parcel download) belong to other parts of the program and are reached through TAnalysisViews,
// so that the logic runs and is tested without them; a view that is not set shows nothing.
#pragma once

#include "CadModelIntf.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TCadModelAscReaderListFiles;
class IAscReaderParams;

/// \brief A query of the queries window: the entities of aSource that answer aText.
using TEntitiesQueryProc = std::function<void(const QString &aText, const std::shared_ptr<ICadModelEntities> &aSource,
                                              std::shared_ptr<ICadModelEntities> &aResult)>;

/// \brief The windows the analysis ends in.
struct TAnalysisViews {
    /// \brief The attribute table window over the entities (attributes split into columns),
    /// shown without waiting.
    std::function<void(const std::shared_ptr<ICadModelEntities> &aEntities, const QString &aTitle)> ShowTable;
    /// \brief The layer selector over the entities' layers with aLayer as default; false when
    /// the user cancels, else the chosen layer in aLayer.
    std::function<bool(const std::shared_ptr<ICadModelEntities> &aEntities, const QString &aTitle, QString &aLayer)>
        SelectLayer;
    /// \brief The queries window, modal.
    std::function<void(const QString &aTitle, const QStringList &aQueries, const TEntitiesQueryProc &aQuery,
                       const std::shared_ptr<ICadModelEntities> &aSource)>
        ShowQueries;
    /// \brief The modal text report.
    std::function<void(const QString &aText)> ShowReport;
    /// \brief The parcels the geoportal has inside the area (absent or empty: none the drawing
    /// lacks); raises when the download failed (EParcelDownloadError with the chain's words).
    std::function<std::shared_ptr<ICadModelEntities>(const std::shared_ptr<ICadModelEntity> &aArea)> DownloadParcels;
};

/// \brief What one analysis command works with.
struct TAnalysisContext {
    std::shared_ptr<ICadModelApplication> App; ///< the CAD program's application
    QString Language;                          ///< the interface language ("Polski", ...)
    TAnalysisViews Views;
};

/// \brief A new document of the application holding copies of every entity of the drawing (the
/// active document's model space), handles kept; the drawing itself is not touched.
std::shared_ptr<ICadModelDocument> CopyOfDrawing(const std::shared_ptr<ICadModelApplication> &aApp);

/// \brief The layer of the parcels among aEntities: the layer of the first entity whose "KOD"
/// ends with "EGBD03", "EGDE" or "GPDZI"; else the first layer named with "Dzialka ewidencyjna"
/// (or, failing that, "działki"); else, in Polish, the offer to download parcels (aArea then
/// holds the picked area, the parcels are imported into the drawing and, when all reached it
/// with the drawing's handles, added to aEntities; otherwise false); a download that failed is
/// told and gives false, with nothing drawn; else the user's choice in the layer selector. True
/// with a layer name.
bool ChooseParcelLayer(const TAnalysisContext &aCtx, const std::shared_ptr<ICadModelEntities> &aEntities,
                       std::shared_ptr<ICadModelVertexListEntity> &aArea, QString &aLayerName);
/// \brief ChooseParcelLayer without the area.
bool ChooseParcelLayerName(const TAnalysisContext &aCtx, const std::shared_ptr<ICadModelEntities> &aEntities,
                           QString &aLayerName);

/// \brief Leaves out of aSet every entity inside a hole of aPolygon (a polyline): its own holes,
/// or, when it has none, the vertex-list entities of aEntities on its layer that lie inside it.
/// The polygon is left as it is.
void ExcludePolygonHoles(const std::shared_ptr<ICadModelEntities> &aEntities,
                         const std::shared_ptr<ICadModelEntity> &aPolygon,
                         const std::shared_ptr<ICadModelSelectionSet> &aSet);

/// \brief The entities inside or crossing a closed polygon the user picks, shrunk by one
/// millimetre so that neighbours sharing its edge stay out, without those in its holes and
/// without the polygon: the set "TMP1" of a new document holding copies of aEntities (of the
/// drawing when absent). The count goes to the prompt. Absent when nothing was picked.
std::shared_ptr<ICadModelSelectionSet> ObjectsInsidePickedPolygon(const TAnalysisContext &aCtx,
                                                                  const std::shared_ptr<ICadModelEntities> &aEntities);

/// \brief The entities of aSource whose attribute string contains aText, in order.
void CollectEntitiesByText(const QString &aText, const std::shared_ptr<ICadModelEntities> &aSource,
                           std::shared_ptr<ICadModelEntities> &aResult);

/// \name The commands; each returns the number of entities it listed (-1: stopped before)
///@{
/// \brief 610: the parcels inside a picked polygon, islands left out.
int ParcelsInPickedPolygon(const TAnalysisContext &aCtx, const QString &aCaption);
/// \brief 611: the objects inside a picked polygon.
int ObjectsInPickedPolygon(const TAnalysisContext &aCtx);
/// \brief 612: the parcels on which a picked object lies (inside, around or crossing).
int ParcelsUnderPickedObject(const TAnalysisContext &aCtx, const QString &aCaption);
/// \brief 620: the owners of the utility networks in the queries window.
int ListNetworkOwners(const TAnalysisContext &aCtx);
/// \brief 621: the network objects without an owner.
int ListNetworksWithoutOwners(const TAnalysisContext &aCtx);
/// \brief 622: the network sections.
int ListNetworkSections(const TAnalysisContext &aCtx);
/// \brief 631: the parcels and their subjects.
int ListParcelsAndSubjects(const TAnalysisContext &aCtx, const QString &aCaption);
///@}

/// \brief 630 (without a parcel): asks for points inside parcels and reports each parcel's
/// information until the user cancels; a point outside every parcel is told on the prompt and,
/// after a pause of 1000 ms on the wait clock, asked again. With a parcel: its report once.
void ShowParcelInfo(const TAnalysisContext &aCtx, const std::shared_ptr<ICadModelEntity> &aParcel);

/// \brief The name as shown to the user: in Polish a name ending with a zone of the 1965 or 2000
/// systems ("2000/6") gets " strefa " in place of its first "/".
QString RecognizedCrsDisplayName(const QString &aName, const QString &aLanguage);
/// \brief The first enabled catalogue system whose extent holds a point of the drawing; false
/// (and an empty name) when the drawing gives no point or no system holds it.
bool GetDrawingCrsName(QString &aName);
/// \brief 105 for a point of the drawing (northing first): "Rozpoznany układ współrzędnych:"
/// and the system's name in the report, or the not-recognized warning (help context 13).
void ReportRecognizedCrs(const TAnalysisContext &aCtx, double aNorthing, double aEasting);
/// \brief 105: ReportRecognizedCrs for a point of the drawing; nothing without one.
void CheckCoordinateDrawingSystem(const TAnalysisContext &aCtx);

/// \brief The queue that reads the cut sheets into the drawing (TCadModelAscReaderListFiles).
class INmtSheetReader
{
public:
    virtual ~INmtSheetReader() = default;
    virtual void IncFiles() = 0;
    virtual void ProcessFile(const QString &aFileName) = 0;
    virtual void RemoveFile(const QString &aFileName) = 0;
    virtual int PendingFilesCount() const = 0;
    /// \brief Set once the user declined the reading.
    virtual bool UserBreak() const = 0;
    virtual void SetCheckBoxMatchCRSChecked(bool aValue) = 0;
};

/// \brief The reader over TCadModelAscReaderListFiles with these parameters, deleting each
/// file after use.
std::unique_ptr<INmtSheetReader> NewNmtSheetReader(std::shared_ptr<IAscReaderParams> aParams);

/// \brief The reading of downloaded terrain-model sheets (503): every sheet is cut to the
/// requested area in a background task and read into the drawing, in the order the tasks
/// finish, through one queue made at the first sheet and freed after the last. A reading the
/// user declined drops every later sheet of the same download.
class TNmtSheetQueue : public std::enable_shared_from_this<TNmtSheetQueue>
{
public:
    /// \brief The reading queue of the download; aSystemName: the drawing's system.
    using TCreateQueue = std::function<std::unique_ptr<INmtSheetReader>(const QString &aSystemName)>;
    /// \brief Starts the background cut of a sheet; aDone(result file) or aCancelled(result
    /// file) is called on the main thread when it ends.
    using TStartCut = std::function<void(const QString &aSheetFile, const std::function<void(const QString &)> &aDone,
                                         const std::function<void(const QString &)> &aCancelled)>;

    static std::shared_ptr<TNmtSheetQueue> Create(TCreateQueue aCreateQueue, TStartCut aStartCut);

    /// \brief A sheet arrived (empty: none). aSystemName: the system of the picked area;
    /// aTransformed: the area sent to the service differs from the picked one.
    void OnSheet(const QString &aSheetFile, const QString &aSystemName, bool aTransformed);
    /// \brief The download has ended.
    void OnEnd();

    /// \brief The reading queue while it lives.
    INmtSheetReader *Queue() const { return fAscFiles.get(); }
    bool UserBreak() const { return fUserBreak; }

private:
    TNmtSheetQueue(TCreateQueue aCreateQueue, TStartCut aStartCut);
    void CutDone(const QString &aResult);
    void CutCancelled(const QString &aResult);

    TCreateQueue fCreateQueue;
    TStartCut fStartCut;
    bool fDownloadedAllFiles = false;
    std::unique_ptr<INmtSheetReader> fAscFiles;
    bool fUserBreak = false;
};
