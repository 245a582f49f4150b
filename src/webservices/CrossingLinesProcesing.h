// The stepper that finds every parcel a point, a line or an area touches, one parcel at a time.
// It knows no services or drawings: at each step point it asks its callback for the polygon
// there, and from that polygon's rings computes where the path leaves it, so that the next
// request is made 1 m beyond the boundary. An area is walked on a regular grid, starting a point
// run at every grid point that no known polygon covers. Main thread only: the callback answers
// later through ReturnPolygon, and Sleep's Wakeup and the area's next steps are scheduled, so the
// call stack stays flat however long a run is.
#pragma once

#include "ParcelRings.h"

#include <functional>
#include <memory>
#include <vector>

/// \brief Steps along a point or a line.
class TCrossingLinesProcesing
{
public:
    enum class TResult { prOK, prError, prDownloadError, prDataError, prUserBreak };

    /// \brief A polygon: its outline and, where it has them, its holes (each ring's edges are
    /// its consecutive points; a ring that repeats its first point is closed).
    class IPolygon
    {
    public:
        virtual ~IPolygon() = default;
        virtual const TPointList &GetPointList() = 0;
        virtual const TPointLists *GetHoles() { return nullptr; }
    };
    using IPolygonPtr = std::shared_ptr<IPolygon>;

    /// \brief The pending continuation of a request.
    using TReturnPolygonProc = std::function<void(TResult aError, const IPolygonPtr &aPolygon)>;

    /// \brief What the owner of a stepper provides.
    class ICallback
    {
    public:
        virtual ~ICallback() = default;
        /// \brief A polygon at the point among those the owner has; answer later through ReturnPolygon.
        virtual void FindPolygon(TCrossingLinesProcesing &Sender, double X, double Y) = 0;
        /// \brief The polygon at the point from outside; answer later through ReturnPolygon.
        virtual void DownloadPolygon(TCrossingLinesProcesing &Sender, double X, double Y) = 0;
        /// \brief Call Sender.Wakeup after aMs milliseconds (later, on the main thread).
        virtual void Sleep(TCrossingLinesProcesing &Sender, int aMs) = 0;
        virtual void Progress(int aPosition, int aMax, bool &aContinue) = 0;
        /// \brief The run has ended; Sender.Result() tells how.
        virtual void Finished(TCrossingLinesProcesing &Sender) = 0;
    };

    /// \brief aCallback must outlive the stepper.
    explicit TCrossingLinesProcesing(ICallback *aCallback);
    virtual ~TCrossingLinesProcesing();
    TCrossingLinesProcesing(const TCrossingLinesProcesing &) = delete;
    TCrossingLinesProcesing &operator=(const TCrossingLinesProcesing &) = delete;

    void RunInPoint(double X, double Y);
    /// \brief An empty line does nothing at all (no callback).
    void RunOnLine(const TSimplePointList &aSourceLine);
    /// \brief The one way back for the answers of FindPolygon and DownloadPolygon.
    void ReturnPolygon(TResult aError, const IPolygonPtr &aPolygon);
    /// \brief Repeats the download at the current step point (after Sleep).
    void Wakeup();

    TResult Result() const { return fResult; }
    /// \brief The working path with the step points inserted so far.
    const TPointList *Line() const { return fLine.get(); }
    /// \brief Makes a polygon known, as a downloaded one is.
    void AddKnownPolygon(const IPolygonPtr &aPolygon);
    int KnownPolygonCount() const { return int(fPolygons.size()); }
    /// \brief Whether a known polygon contains the point (outline less holes).
    bool IsKnown(double X, double Y) { return FindKnown(X, Y) >= 0; }

    double fNextItemGap = 1.0;
    int fDownloadErrorMax = 20;

protected:
    virtual void Reset();
    virtual void FinishCurStep();
    virtual void DoProgress(int aPosition, int aMax, bool &aContinue);
    void Finish(TResult r);

    TResult fResult = TResult::prOK;
    ICallback *fCallback;

private:
    struct TKnown
    {
        IPolygonPtr Polygon;
        TParcelRings Rings;
    };

    int FindKnown(double X, double Y);
    void ProcessCurrentPoint();
    void OnFindPolygonReturn(TResult aError, const IPolygonPtr &aPolygon);
    void OnDownloadPolygonReturn(TResult aError, const IPolygonPtr &aPolygon);
    void RequestDownload();
    // True when the run goes on at the next point.
    bool ProcessCurrentPolygon(IPolygon &aPolygon);

    std::vector<TKnown> fPolygons;
    int fLastHit = -1;
    std::unique_ptr<TPointList> fLine;
    int fLineCurPointPos = 0;
    int fDownloadErrorCounter = 0;
    TReturnPolygonProc fReturnPolygonProc;
};

/// \brief Walks an area on a grid. Unlike a point run, the walk's result names the worst
/// failure among its grid points (FailedPoints tells how many failed), not only the last.
class TCrosingBufferProcesing : public TCrossingLinesProcesing
{
public:
    class IAsyncExecPolygon
    {
    public:
        virtual ~IAsyncExecPolygon() = default;
        virtual void Execute() = 0;
    };
    /// \brief Schedules the next grid point's run (later, on the main thread).
    using TAsyncExecPolygonProc = std::function<void(const std::shared_ptr<IAsyncExecPolygon> &)>;

    TCrosingBufferProcesing(TAsyncExecPolygonProc aAsyncExecPolygonProc, double aDistance, ICallback *aCallback);

    void RunInBufer(const TSimplePointList &aBuffer);

    /// \brief Sets the area without running (the walk's first grid point becomes current).
    void PrepareBuffer(const TSimplePointList &aBuffer);
    /// \brief Moves to the next grid point inside the area that no known polygon covers.
    bool NextBoxPoint();
    bool IsPointInBuffer(double X, double Y) const;
    TCadPoint3D CurBoxPoint() const { return fCurBoxPoint; }
    /// \brief Grid points whose run failed in the last walk.
    int FailedPoints() const { return fFailedPoints; }

protected:
    void FinishCurStep() override;
    void DoProgress(int aPosition, int aMax, bool &aContinue) override;

private:
    std::unique_ptr<TParcelRing> fBuffer;
    TCadPoint3D fBoxMin, fBoxMax, fCurBoxPoint, fStepDistance;
    TAsyncExecPolygonProc fAsyncExecPolygonProc;
    int fFailedPoints = 0;
    TResult fWorst = TResult::prOK;
};
