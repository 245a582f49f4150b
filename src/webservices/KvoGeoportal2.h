// The parcel download job: takes a point, a polyline, a polygon or a rectangle from the user in
// the CAD program, finds every cadastral parcel it touches with the stepper, downloads the
// parcels not yet in the drawing and draws each new one as a closed polyline with its attributes
// and two labels. The search runs in the 1992 system: the drawing's system is taken from the
// first picked point, picks and the drawing's polylines are transformed into 1992 and the new
// parcels back. Everything runs on the main thread; only the downloads run in the background.
#pragma once

#include "CrossingLinesProcesing.h"

#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class ICadModelApplication;
class ICadModelEntities;
class ICadModelPolylineEntity;
class ICadModelCoordinateTransformer;
class IWaitTimer;

/// \brief A polygon for the stepper: rings copied from a polyline or a point list, each closed
/// (its first point repeated at the end) so that its closing edge counts as a crossing.
class TCoordPolygon : public TCrossingLinesProcesing::IPolygon
{
public:
    explicit TCoordPolygon(const std::shared_ptr<ICadModelPolylineEntity> &aPolyLine);
    /// \brief From a point list and, when given, holes.
    explicit TCoordPolygon(const TSimplePointList &aCoordinates, const TPointLists *aHoles = nullptr);

    const TPointList &GetPointList() override { return fCoord; }
    const TPointLists *GetHoles() override { return fHoles.empty() ? nullptr : &fHoles; }
    bool Contains(double X, double Y) const { return fRings.Contains(X, Y); }
    /// \brief Whether the point lies on an edge of the outline (within 1e-5).
    bool OnOutline(double X, double Y) const;
    double AbsArea() const;

private:
    void Finish();
    TPointList fCoord;
    TPointLists fHoles;
    TParcelRings fRings;
};

/// \brief The job (abstract: one subclass per kind).
class TKvoGeoportal2 : public TCrossingLinesProcesing::ICallback
{
public:
    /// \brief What the job's owner implements.
    class ICallback
    {
    public:
        virtual ~ICallback() = default;
        virtual void JobStarted(TKvoGeoportal2 &aJob) = 0;
        /// \brief Once, when the job ends; aModalResult comes in as the end code (1 or 2).
        virtual void JobEnded(TKvoGeoportal2 &aJob, int &aModalResult) = 0;
        /// \brief Progress and cancel; position -1 with max 1 keeps the window open, with a
        /// negative max closes it with result -max, with max 0 ends a run.
        virtual void JobProgress(int aPosition, int aMax, bool &aContinue) = 0;
    };
    using ICallbackPtr = std::shared_ptr<ICallback>;

    /// \brief The picker of a kind.
    class IKvoGeoportalCad
    {
    public:
        virtual ~IKvoGeoportalCad() = default;
        virtual void GetLastError(QString &aText) = 0;
        /// \brief 0 when points were appended to aPointList.
        virtual int GetPoints(TPointList &aPointList) = 0;
    };

    using TOnEntityCreated = std::function<void(TKvoGeoportal2 &aJob, const std::shared_ptr<ICadModelPolylineEntity> &)>;

    ~TKvoGeoportal2() override;

    /// \brief Each creates and starts one job of its kind; the job owns itself and goes when it
    /// ends. aDefaultPoints (may be null) are copied and serve the first pick only.
    static std::weak_ptr<TKvoGeoportal2> DzialkaWpunkcie(ICallbackPtr aCallback, const TSimplePointList *aDefaultPoints);
    static std::weak_ptr<TKvoGeoportal2> DzialkaNaLinii(ICallbackPtr aCallback, const TSimplePointList *aDefaultPoints);
    static std::weak_ptr<TKvoGeoportal2> DzialkaNaPoligonie(ICallbackPtr aCallback, const TSimplePointList *aDefaultPoints);
    static std::weak_ptr<TKvoGeoportal2> DzialkaProstokat(ICallbackPtr aCallback, const TSimplePointList *aDefaultPoints);

    /// \brief 0 after a successful run, else -1, -2, -3 or -9999.
    int RunResult() const { return fRunResult; }
    QString RunResultDescription() const { return fRunResultDescription; }
    /// \brief The first picked points, in the drawing's system.
    const TPointList &OriginalPoints() const { return fOriginalPoints; }
    /// \brief Jobs alive (started and not yet freed).
    static int LiveJobs();

    // The stepper's callback.
    void FindPolygon(TCrossingLinesProcesing &Sender, double X, double Y) override;
    void DownloadPolygon(TCrossingLinesProcesing &Sender, double X, double Y) override;
    void Sleep(TCrossingLinesProcesing &Sender, int aMs) override;
    void Progress(int aPosition, int aMax, bool &aContinue) override;
    void Finished(TCrossingLinesProcesing &Sender) override;

    QString fTitle;
    TOnEntityCreated fOnEntityCreated;
    bool fDrawLabel = true;

protected:
    TKvoGeoportal2();
    virtual std::shared_ptr<IKvoGeoportalCad> CreateKvoGeoportalCad(const std::shared_ptr<ICadModelApplication> &aCadAppl,
                                                                     const TSimplePointList *aDefaultPoints) = 0;
    virtual void RunOnce() = 0;

    void RunNewStepper(std::unique_ptr<TCrossingLinesProcesing> aStepper);
    TCrosingBufferProcesing *NewAreaStepper();

    TPointList fPointList;
    bool fToJestDziadostwo2 = true; ///< repeat mode: ask for the next points after a successful run

private:
    template<class TJob>
    static std::weak_ptr<TKvoGeoportal2> StartJob(ICallbackPtr aCallback, const TSimplePointList *aDefaultPoints);
    void Start(ICallbackPtr aCallback, const TSimplePointList *aDefaultPoints);
    int AcquirePoints();
    void StartRun();
    void RunDone();
    void EndJob(int aCode);
    void Post(TCrossingLinesProcesing &Sender, TCrossingLinesProcesing::TResult aResult,
              TCrossingLinesProcesing::IPolygonPtr aPolygon);
    std::shared_ptr<TCoordPolygon> FindDrawnParcel(double X, double Y);
    std::shared_ptr<TCoordPolygon> AddParcelEntities(const QStringList &aAttributes, const TPointList &aOutline,
                                                     const TPointLists *aHoles);
    void DoProgress(int aPosition, int aMax, bool &aContinue);

    std::shared_ptr<TKvoGeoportal2> fSelf; // the job owns itself until it ends
    std::shared_ptr<ICadModelApplication> fCadAppl;
    TPointList fOriginalPoints;
    std::shared_ptr<IKvoGeoportalCad> fKvoGeoportalCad;
    std::shared_ptr<ICadModelCoordinateTransformer> fTransformer;
    int fRunResult = 0;
    QString fRunResultDescription;
    ICallbackPtr fCallback;
    // The drawing's parcel outlines, in 1992 (copies: the drawing itself is never moved).
    std::vector<std::shared_ptr<TCoordPolygon>> fCadParcels;
    std::shared_ptr<ICadModelEntities> fNewEntities;
    std::unique_ptr<TCrossingLinesProcesing> fCrossingLinesProcesing;
    std::vector<std::unique_ptr<TCrossingLinesProcesing>> fRetired; // steppers freed after their call returns
    QSet<QString> fToJestDziadostwo; // identifiers of the parcels present in the drawing
    // Parcels drawn by this job, in 1992 with their holes: found before the drawing's polylines.
    std::vector<std::shared_ptr<TCoordPolygon>> fJobPolygons;
    std::unique_ptr<IWaitTimer> fSleepTimer;
    int fParcelsDrawn = 0;
};

/// \brief Parcel at a point.
class TGeoportal2OnPoint : public TKvoGeoportal2
{
protected:
    std::shared_ptr<IKvoGeoportalCad> CreateKvoGeoportalCad(const std::shared_ptr<ICadModelApplication> &aCadAppl,
                                                             const TSimplePointList *aDefaultPoints) override;
    void RunOnce() override;
};

/// \brief Parcels along a polyline.
class TGeoportal2OnLine : public TKvoGeoportal2
{
protected:
    std::shared_ptr<IKvoGeoportalCad> CreateKvoGeoportalCad(const std::shared_ptr<ICadModelApplication> &aCadAppl,
                                                             const TSimplePointList *aDefaultPoints) override;
    void RunOnce() override;
};

/// \brief Parcels inside a polygon.
class TGeoportal2OnPolyLine : public TKvoGeoportal2
{
protected:
    std::shared_ptr<IKvoGeoportalCad> CreateKvoGeoportalCad(const std::shared_ptr<ICadModelApplication> &aCadAppl,
                                                             const TSimplePointList *aDefaultPoints) override;
    void RunOnce() override;
};

/// \brief Parcels inside a rectangle.
class TGeoportal2ByArea : public TGeoportal2OnPolyLine
{
protected:
    std::shared_ptr<IKvoGeoportalCad> CreateKvoGeoportalCad(const std::shared_ptr<ICadModelApplication> &aCadAppl,
                                                             const TSimplePointList *aDefaultPoints) override;
    void RunOnce() override;
};
