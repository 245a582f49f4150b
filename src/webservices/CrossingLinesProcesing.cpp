/*
 * Walks a line over parcels, gets the polygon under each point and inserts a further point just
 * past each edge crossed, so that the next parcel is asked for in turn. ProcessCurrentPoint uses a
 * known polygon or sends a request through ICallback and returns; ReturnPolygon later resumes the
 * walk through the stored handler, and one request at most is pending. TCrosingBufferProcesing
 * runs the same machine on the grid points of an area, each as a line of one point, and its
 * FinishCurStep schedules the next point instead of reporting. Known polygons outlast a run and
 * spare later requests.
 */
#include "CrossingLinesProcesing.h"

#include "RvxGeometry.h"
#include "SysErrors.h"

#include <algorithm>
#include <cmath>

namespace {

// How bad a failed grid point is: the walk reports the worst.
int Severity(TCrossingLinesProcesing::TResult r)
{
    using R = TCrossingLinesProcesing::TResult;
    switch (r) {
    case R::prOK: return 0;
    case R::prDownloadError: return 1;
    case R::prDataError: return 2;
    case R::prError: return 3;
    case R::prUserBreak: return 4;
    }
    return 3;
}

} // namespace

TCrossingLinesProcesing::TCrossingLinesProcesing(ICallback *aCallback) : fCallback(aCallback) {}

TCrossingLinesProcesing::~TCrossingLinesProcesing() = default;

// The known polygons are kept for the next run. Dropping the handler makes ReturnPolygon ignore an
// answer that arrives while no new request is pending.
void TCrossingLinesProcesing::Reset()
{
    fResult = TResult::prOK;
    fLine.reset();
    fLineCurPointPos = 0;
    fDownloadErrorCounter = 0;
    fReturnPolygonProc = nullptr;
}

void TCrossingLinesProcesing::Finish(TResult r)
{
    // Must be set first: FinishCurStep and the Finished callback read the result from the object.
    fResult = r;
    FinishCurStep();
}

void TCrossingLinesProcesing::FinishCurStep()
{
    fCallback->Finished(*this);
}

void TCrossingLinesProcesing::DoProgress(int aPosition, int aMax, bool &aContinue)
{
    fCallback->Progress(aPosition, aMax, aContinue);
}

void TCrossingLinesProcesing::AddKnownPolygon(const IPolygonPtr &aPolygon)
{
    // The rings, holes included, are prepared once here, as FindKnown tests them for many points.
    if (aPolygon)
        fPolygons.push_back({aPolygon, TParcelRings(aPolygon->GetPointList(), aPolygon->GetHoles())});
}

// Returns an index into fPolygons or -1. Apart from the last hit, the polygon added first wins
// where two contain the point.
int TCrossingLinesProcesing::FindKnown(double X, double Y)
{
    // Neighbouring points mostly fall in the polygon found last.
    if (fLastHit >= 0 && fLastHit < int(fPolygons.size()) && fPolygons[size_t(fLastHit)].Rings.Contains(X, Y))
        return fLastHit;
    for (size_t i = 0; i < fPolygons.size(); ++i)
        if (fPolygons[i].Rings.Contains(X, Y))
            return fLastHit = int(i);
    return -1;
}

// A line of one point has no segment to cross, so the run finishes with prOK as soon as a polygon
// for the point is there.
void TCrossingLinesProcesing::RunInPoint(double X, double Y)
{
    Reset();
    fLine = std::make_unique<TPointList>();
    fLine->AddPoint(X, Y, 0);
    ProcessCurrentPoint();
}

void TCrossingLinesProcesing::RunOnLine(const TSimplePointList &aSourceLine)
{
    Reset();
    fLine = std::make_unique<TPointList>();
    fLine->Assign(aSourceLine);
    if (fLine->Count() == 0)
        return;
    ProcessCurrentPoint();
}

void TCrossingLinesProcesing::ProcessCurrentPoint()
{
    // Points served by known polygons are walked here in a loop; a request ends the call.
    for (;;) {
        // Download failures are counted per point, so each new point starts with its full number
        // of retries.
        fDownloadErrorCounter = 0;
        bool cont = true;
        DoProgress(fLineCurPointPos, fLine->Count(), cont);
        if (!cont) {
            Finish(TResult::prUserBreak);
            return;
        }
        const TCadPoint3D p = fLine->Get_Item(fLineCurPointPos);
        const int known = FindKnown(p.X, p.Y);
        if (known < 0) {
            // The handler is stored before the call because the callback may answer at once, from
            // inside FindPolygon.
            fReturnPolygonProc = [this](TResult e, const IPolygonPtr &poly) { OnFindPolygonReturn(e, poly); };
            fCallback->FindPolygon(*this, p.X, p.Y);
            return;
        }
        // A pointer of its own, since a Finished callback reached from the next call could add to
        // fPolygons and move its elements.
        const IPolygonPtr polygon = fPolygons[size_t(known)].Polygon;
        if (!ProcessCurrentPolygon(*polygon))
            return;
    }
}

void TCrossingLinesProcesing::ReturnPolygon(TResult aError, const IPolygonPtr &aPolygon)
{
    // The handler is taken out and cleared before it runs, because it may itself store the handler
    // of the next request. A second answer to the same request finds none and is ignored.
    TReturnPolygonProc proc = std::move(fReturnPolygonProc);
    fReturnPolygonProc = nullptr;
    if (proc)
        proc(aError, aPolygon);
}

void TCrossingLinesProcesing::OnFindPolygonReturn(TResult aError, const IPolygonPtr &aPolygon)
{
    if (aError != TResult::prOK) {
        Finish(aError);
        return;
    }
    // prOK without a polygon means that the search found nothing, which leads to a download. A
    // polygon that was found is used at once but not added to fPolygons here.
    if (aPolygon) {
        if (ProcessCurrentPolygon(*aPolygon))
            ProcessCurrentPoint();
        return;
    }
    RequestDownload();
}

void TCrossingLinesProcesing::RequestDownload()
{
    const TCadPoint3D p = fLine->Get_Item(fLineCurPointPos);
    fReturnPolygonProc = [this](TResult e, const IPolygonPtr &poly) { OnDownloadPolygonReturn(e, poly); };
    fCallback->DownloadPolygon(*this, p.X, p.Y);
}

// Continues after the pause asked for with Sleep by repeating the download for the same point.
// ReturnPolygon has cleared the handler by then, so one still stored means a call at the wrong
// time.
void TCrossingLinesProcesing::Wakeup()
{
    if (fReturnPolygonProc)
        throw EAssertionFailed(QStringLiteral("TCrossingLinesProcesing.Wakeup: a request is pending"));
    RequestDownload();
}

void TCrossingLinesProcesing::OnDownloadPolygonReturn(TResult aError, const IPolygonPtr &aPolygon)
{
    // A downloaded polygon is stored as known before the walk goes on, so later points inside it
    // need no request.
    if (aError == TResult::prOK && aPolygon) {
        AddKnownPolygon(aPolygon);
        if (ProcessCurrentPolygon(*aPolygon))
            ProcessCurrentPoint();
    } else if (aError == TResult::prDownloadError && fDownloadErrorCounter < fDownloadErrorMax) {
        ++fDownloadErrorCounter;
        // The pause grows with each failure: 1300 after the first, 1600 after the second. Once
        // fDownloadErrorMax retries are used up, the download error becomes the result.
        fCallback->Sleep(*this, 1000 + 300 * fDownloadErrorCounter);
    } else if (aError == TResult::prOK) {
        // A download that succeeds without delivering a polygon ends the run, since asking again
        // would have no new ground.
        Finish(TResult::prError);
    } else {
        Finish(aError);
    }
}

// Inserts the crossings of the segment from the current point to the next one and moves on by one
// point. Returns false when the current point is the last; the run has then been finished and the
// caller must stop.
bool TCrossingLinesProcesing::ProcessCurrentPolygon(IPolygon &aPolygon)
{
    if (fLineCurPointPos >= fLine->Count() - 1) {
        Finish(TResult::prOK);
        return false;
    }
    const TCadPoint3D p = fLine->Get_Item(fLineCurPointPos);
    const TCadPoint3D q = fLine->Get_Item(fLineCurPointPos + 1);
    struct TStep
    {
        long double Distance;
        double X, Y;
    };
    std::vector<TStep> steps;
    auto crossRing = [&](const TSimplePointList &ring) {
        for (int i = 0; i + 1 < ring.Count(); ++i) {
            const TCadPoint3D a = ring.Get_Item(i), b = ring.Get_Item(i + 1);
            long double cx = 0, cy = 0;
            int status = 0;
            LinesIntersectionExt(p.X, p.Y, q.X, q.Y, a.X, a.Y, b.X, b.Y, cx, cy, status);
            if (status != RvxLinesMeet)
                continue;
            long double s = 0, offset = 0;
            LineStationOffsetExt(p.X, p.Y, q.X, q.Y, cx, cy, s, offset);
            // The point is pushed past the edge so that it falls inside the neighbour and not on
            // the shared border. With a gap of 0.1 a crossing at 5 gives 5.1, while one at 0 gives
            // -0.1, behind the start.
            const long double shifted = s > 0 ? s + fNextItemGap : s - fNextItemGap;
            long double nx = 0, ny = 0;
            PointAlongSegmentExt(p.X, p.Y, q.X, q.Y, shifted, nx, ny);
            // Keeps only points within the segment: on a length of 10, a crossing at 9.95 shifted
            // by 0.1 lands at 10.05 and is dropped, and the segment's own end follows next.
            if (IsPointBetween(p.X, p.Y, q.X, q.Y, double(nx), double(ny)))
                steps.push_back({std::hypot(nx - p.X, ny - p.Y), double(nx), double(ny)});
        }
    };
    crossRing(aPolygon.GetPointList());
    // Hole edges are crossings too: a path entering an enclave leaves the parcel there.
    if (const TPointLists *holes = aPolygon.GetHoles())
        for (const auto &hole : *holes)
            if (hole)
                crossRing(*hole);
    // Crossings are found in ring order, outer ring first, but the walk needs them in order from
    // p.
    std::stable_sort(steps.begin(), steps.end(),
                     [](const TStep &l, const TStep &r) { return l.Distance < r.Distance; });
    int at = fLineCurPointPos + 1;
    // Steps at 7.1 and 3.1 from p turn p, q into p, 3.1, 7.1, q; the increment below then makes
    // 3.1 the current point. The line, and with it the progress maximum, grows as the walk goes
    // on.
    for (const TStep &s : steps)
        fLine->InsertPoint(at++, s.X, s.Y, 0);
    ++fLineCurPointPos;
    return true;
}

// ---------------------------------------------------------------------------------------------

TCrosingBufferProcesing::TCrosingBufferProcesing(TAsyncExecPolygonProc aAsyncExecPolygonProc, double aDistance,
                                                 ICallback *aCallback)
    : TCrossingLinesProcesing(aCallback), fAsyncExecPolygonProc(std::move(aAsyncExecPolygonProc))
{
    if (!fAsyncExecPolygonProc || !aCallback)
        throw EAssertionFailed(QStringLiteral("TCrosingBufferProcesing: no schedule procedure or callback"));
    fStepDistance = {aDistance, aDistance, std::nan("")};
}

// Sets the bounding box of the area, puts the grid at its lowest X and Y and clears the failure
// record; known polygons stay.
void TCrosingBufferProcesing::PrepareBuffer(const TSimplePointList &aBuffer)
{
    fBuffer = std::make_unique<TParcelRing>(aBuffer);
    fBoxMin = {0, 0, 0};
    fBoxMax = {0, 0, 0};
    if (aBuffer.Count() > 0) {
        fBoxMin = {*std::min_element(fBuffer->X().begin(), fBuffer->X().end()),
                   *std::min_element(fBuffer->Y().begin(), fBuffer->Y().end()), 0};
        fBoxMax = {*std::max_element(fBuffer->X().begin(), fBuffer->X().end()),
                   *std::max_element(fBuffer->Y().begin(), fBuffer->Y().end()), 0};
    }
    fCurBoxPoint = fBoxMin;
    fFailedPoints = 0;
    fWorst = TResult::prOK;
}

void TCrosingBufferProcesing::RunInBufer(const TSimplePointList &aBuffer)
{
    PrepareBuffer(aBuffer);
    // The starting corner is tested by itself because NextBoxPoint moves before it tests.
    if (IsPointInBuffer(fCurBoxPoint.X, fCurBoxPoint.Y) || NextBoxPoint()) {
        RunInPoint(fCurBoxPoint.X, fCurBoxPoint.Y);
    } else {
        // No grid point lies in the area: the walk ends at once, and says so.
        fBuffer.reset();
        // With fBuffer gone, Finish goes straight to the final report and schedules nothing.
        Reset();
        Finish(TResult::prOK);
    }
}

bool TCrosingBufferProcesing::IsPointInBuffer(double X, double Y) const
{
    return fBuffer && fBuffer->Contains(X, Y);
}

// Moves row by row from fCurBoxPoint, so each call goes on where the last stopped. With a step of
// 10 and X from 0 to 25 it visits 0, 10 and 20; 30 wraps to 0 and raises Y by 10. Points in known
// polygons are skipped, so a parcel already fetched is not asked for again. The loop relies on a
// positive step.
bool TCrosingBufferProcesing::NextBoxPoint()
{
    if (!fBuffer)
        return false;
    for (;;) {
        fCurBoxPoint.X += fStepDistance.X;
        if (fCurBoxPoint.X > fBoxMax.X) {
            fCurBoxPoint.X = fBoxMin.X;
            fCurBoxPoint.Y += fStepDistance.Y;
            if (fCurBoxPoint.Y > fBoxMax.Y)
                return false;
        }
        if (IsPointInBuffer(fCurBoxPoint.X, fCurBoxPoint.Y) && !IsKnown(fCurBoxPoint.X, fCurBoxPoint.Y))
            return true;
    }
}

namespace {

// Wraps one step of the walk as an object that the schedule procedure can run when it chooses.
class TAsyncExecPolygon : public TCrosingBufferProcesing::IAsyncExecPolygon
{
public:
    explicit TAsyncExecPolygon(std::function<void()> aProc) : fProc(std::move(aProc)) {}
    void Execute() override
    {
        if (fProc)
            fProc();
    }

private:
    std::function<void()> fProc;
};

} // namespace

// Ends one grid point, not the walk: a failure is counted and the next point is still tried. The
// final report comes when the grid is used up or DoProgress has dropped the buffer.
void TCrosingBufferProcesing::FinishCurStep()
{
    if (fResult != TResult::prOK && fResult != TResult::prUserBreak) {
        ++fFailedPoints;
        if (Severity(fResult) > Severity(fWorst))
            fWorst = fResult;
    }
    if (fBuffer && NextBoxPoint()) {
        const TCadPoint3D point = fCurBoxPoint;
        // The point is copied into the step, but this is captured as a pointer, so the object must
        // live until the step has run.
        fAsyncExecPolygonProc(std::make_shared<TAsyncExecPolygon>([this, point] { RunInPoint(point.X, point.Y); }));
        return;
    }
    if (fResult != TResult::prUserBreak)
        fResult = fWorst;
    TCrossingLinesProcesing::FinishCurStep();
}

// Replaces the position on the line by that in the grid: a box of 100 by 50 with a step of 10 has
// 10 columns and 5 rows, and column 3 of row 2 is 23 of 50. A grid of one column or row, or less,
// reports nothing.
void TCrosingBufferProcesing::DoProgress(int, int, bool &aContinue)
{
    const int columns = int(std::lround((fBoxMax.X - fBoxMin.X) / fStepDistance.X));
    const int rows = int(std::lround((fBoxMax.Y - fBoxMin.Y) / fStepDistance.Y));
    if (columns <= 1 || rows <= 1)
        return;
    const int column = int(std::lround((fCurBoxPoint.X - fBoxMin.X) / fStepDistance.X));
    const int row = int(std::lround((fCurBoxPoint.Y - fBoxMin.Y) / fStepDistance.Y));
    TCrossingLinesProcesing::DoProgress(row * columns + column, columns * rows, aContinue);
    // Without the buffer FinishCurStep finds no next point, so a break stops the whole walk and
    // not just this point.
    if (!aContinue)
        fBuffer.reset();
}
