/*
 * Drives a parcel job as a chain of short steps on the event queue. A static entry creates the
 * job, which keeps itself alive; Start gets points from the kind's picker, indexes the parcels
 * already drawn and launches a stepper through RunOnce. The stepper asks for polygons and pauses
 * through the callback methods, and the answers return as queued calls that first check that job
 * and stepper are still current. Finished queues RunDone, which moves the collected entities into
 * the drawing, then picks again or calls EndJob. Picked points are converted in StartRun, and new
 * entities stay in 1992 until RunDone.
 */
#include "KvoGeoportal2.h"

#include "AsyncExec.h"
#include "CadClientApplicationIntf.h"
#include "CadLinkServices.h"
#include "CadModelProjectionsTools.h"
#include "CoordinateTransformer.h"
#include "GmlAttributeHelpers.h"
#include "KeyValueString.h"
#include "KvoGeoportalDownloader.h"
#include "RvxGeometry.h"
#include "SimpleCoordinateTransformer.h"
#include "WaitClock.h"

#include <cmath>

namespace {

const QString kParcelLayer = QStringLiteral("Geoportal_dzialki-granice");
// Raised by the constructor and lowered by the destructor. It is a plain int without locking, so
// jobs have to be created and freed on one thread.
int gLiveJobs = 0;

using TResult = TCrossingLinesProcesing::TResult;

// Appends aSource to aTarget and repeats the first point at the end unless it is there already.
void CopyClosed(const TSimplePointList &aSource, TPointList &aTarget)
{
    aTarget.Assign(aSource);
    // The comparison is exact and looks at X and Y only. (0,0), (4,0), (4,3) gets a fourth point
    // (0,0); a list that already ends in (0,0) stays as it is, and so does one with fewer than two
    // points.
    if (aTarget.Count() > 1) {
        const TCadPoint3D first = aTarget.FirstPoint(), last = aTarget.LastPoint();
        if (first.X != last.X || first.Y != last.Y)
            aTarget.AddPoint(first);
    }
}

// The texts end in a blank because Finished may append further sentences. prError leaves the
// switch and shares the last text with any value not listed.
QString TextOfResult(TResult aResult)
{
    switch (aResult) {
    case TResult::prOK: return {};
    case TResult::prDownloadError: return QStringLiteral("Problem z połączeniem internetowym. ");
    case TResult::prDataError: return QStringLiteral("Usługa GUGiK zwróciła błąd danych.  ");
    case TResult::prUserBreak: return QStringLiteral("Przerwano pobieranie działek. ");
    case TResult::prError: break;
    }
    return QStringLiteral("Usługa GUGiK zwróciła nieznany błąd. ");
}

// These codes become fRunResult. RunDone depends on two of them: -3 suppresses drawing, and 0 is
// required before the next pick is offered.
int CodeOfResult(TResult aResult)
{
    switch (aResult) {
    case TResult::prOK: return 0;
    case TResult::prDownloadError: return -1;
    case TResult::prDataError: return -2;
    case TResult::prUserBreak: return -3;
    case TResult::prError: break;
    }
    return -9999;
}

// ---------------------------------------------------------------------------------------------
// Pickers

class TJobKvoGeoportalCad : public TKvoGeoportal2::IKvoGeoportalCad
{
public:
    TJobKvoGeoportalCad(std::shared_ptr<ICadModelApplication> aCadAppl, const TSimplePointList *aDefaultPoints)
        : fCadAppl(std::move(aCadAppl))
    {
        // The caller's list is valid only now: it is copied, and serves the first pick only.
        if (aDefaultPoints)
            fDefaultPoints.Assign(*aDefaultPoints);
    }
    void GetLastError(QString &aText) override { aText = fLastErrorStr; }
    // Default points are handed over once, without asking the user, and then cleared, so a
    // repeated run reaches Ask. They are passed on as given: the filtering done in a subclass's
    // Ask does not apply to them.
    int GetPoints(TPointList &aPointList) override
    {
        fLastErrorStr.clear();
        if (fDefaultPoints.Count() > 0) {
            aPointList.AddPointList(&fDefaultPoints);
            fDefaultPoints.Clear();
            return 0;
        }
        return Ask(aPointList);
    }

protected:
    virtual int Ask(TPointList &aPointList) = 0;
    // Stores the text for GetLastError and returns the code, so that a failing Ask can do both in
    // one return statement. Codes must be non-zero, since AcquirePoints' callers take 0 as
    // success.
    int Fail(int aCode, const QString &aText)
    {
        fLastErrorStr = aText;
        return aCode;
    }
    std::shared_ptr<ICadModelApplication> fCadAppl;
    QString fLastErrorStr;
    TPointList fDefaultPoints;
};

class TStdKvoGeoportalCadOnPoint : public TJobKvoGeoportalCad
{
public:
    using TJobKvoGeoportalCad::TJobKvoGeoportalCad;

protected:
    int Ask(TPointList &aPointList) override
    {
        TCadPoint3D p;
        if (!fCadAppl->GetPoint(QStringLiteral("Wskaż punkt pobrania działki:"), p))
            return Fail(-1, QStringLiteral("Nie wskazano punktu"));
        aPointList.AddPoint(p);
        return 0;
    }
};

class TStdKvoGeoportalCadOnPolyline : public TJobKvoGeoportalCad
{
public:
    using TJobKvoGeoportalCad::TJobKvoGeoportalCad;

protected:
    int Ask(TPointList &aPointList) override
    {
        std::shared_ptr<ICadModelEntity> entity;
        if (!fCadAppl->GetEntity(QStringLiteral("Wskaż polilinię:"), entity) || !entity)
            return Fail(-1, QStringLiteral("Nie wskazano linii"));
        const auto poly = std::dynamic_pointer_cast<ICadModelPolylineEntity>(entity);
        if (!poly)
            return Fail(-2, QStringLiteral("Ten obiekt nie jest linią"));
        const int n = poly->Get_VertexCount();
        if (n <= 0)
            return Fail(-3, QStringLiteral("Ten obiekt nie jest linią"));
        // Vertices with the same X and Y as the first are left out wherever they stand, so (0,0),
        // (10,0), (10,10), (0,0) yields three points. The height is dropped.
        const TCadPoint3D first = poly->Get_Vertex(0);
        aPointList.AddPoint(first.X, first.Y, 0);
        for (int i = 1; i < n; ++i) {
            const TCadPoint3D v = poly->Get_Vertex(i);
            if (v.X != first.X || v.Y != first.Y)
                aPointList.AddPoint(v.X, v.Y, 0);
        }
        return 0;
    }
};

class TStdKvoGeoportalCadByArea : public TJobKvoGeoportalCad
{
public:
    using TJobKvoGeoportalCad::TJobKvoGeoportalCad;

protected:
    int Ask(TPointList &aPointList) override
    {
        TCadPoint3D a, b;
        if (!fCadAppl->GetRect(QStringLiteral("Wskaż obszar:"), a, b))
            return Fail(-1, QStringLiteral("Nie wskazano obszaru"));
        // The corners go round the rectangle, so the outline does not cross itself: a = (0,0) and
        // b = (4,3) give (0,0), (0,3), (4,3), (4,0). Four separate points are needed because
        // StartRun transforms them into 1992, where the sides need not stay parallel to the axes.
        aPointList.AddPoint(a.X, a.Y, 0);
        aPointList.AddPoint(a.X, b.Y, 0);
        aPointList.AddPoint(b.X, b.Y, 0);
        aPointList.AddPoint(b.X, a.Y, 0);
        return 0;
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------
// TCoordPolygon

TCoordPolygon::TCoordPolygon(const std::shared_ptr<ICadModelPolylineEntity> &aPolyLine)
{
    TPointList vertices;
    // A null polyline counts as one without vertices and gives an empty polygon.
    const int n = aPolyLine ? aPolyLine->Get_VertexCount() : 0;
    for (int i = 0; i < n; ++i)
        vertices.AddPoint(aPolyLine->Get_Vertex(i));
    CopyClosed(vertices, fCoord);
    Finish();
}

TCoordPolygon::TCoordPolygon(const TSimplePointList &aCoordinates, const TPointLists *aHoles)
{
    CopyClosed(aCoordinates, fCoord);
    if (aHoles)
        for (const auto &hole : *aHoles) {
            // Null entries are dropped here, so the stored hole list has none and GetHoles returns
            // null when nothing usable was given.
            if (!hole)
                continue;
            auto ring = std::make_unique<TPointList>();
            CopyClosed(*hole, *ring);
            fHoles.push_back(std::move(ring));
        }
    Finish();
}

// Both constructors call this last, once the outline and the holes are complete, because Contains
// asks fRings and nothing else.
void TCoordPolygon::Finish()
{
    fRings = TParcelRings(fCoord, fHoles.empty() ? nullptr : &fHoles);
}

bool TCoordPolygon::OnOutline(double X, double Y) const
{
    // Each pair of neighbouring points is one edge. The ring is closed, so the edge back to the
    // start is included: a triangle is stored as four points and gives three edges. Edges of holes
    // are not tested.
    for (int i = 0; i + 1 < fCoord.Count(); ++i)
        if (IsPointBetween(fCoord.GetX(i), fCoord.GetY(i), fCoord.GetX(i + 1), fCoord.GetY(i + 1), X, Y))
            return true;
    return false;
}

double TCoordPolygon::AbsArea() const
{
    // Sums the cross products of neighbouring vertices, which gives twice the signed area. For
    // (0,0), (4,0), (4,3), (0,0) the terms are 0, 12 and 0, so the area is 6. The absolute value
    // makes the drawing direction irrelevant; holes are not subtracted.
    double a = 0;
    for (int i = 0; i + 1 < fCoord.Count(); ++i)
        a += fCoord.GetX(i) * fCoord.GetY(i + 1) - fCoord.GetX(i + 1) * fCoord.GetY(i);
    return std::fabs(a) / 2;
}

// ---------------------------------------------------------------------------------------------
// The job

TKvoGeoportal2::TKvoGeoportal2()
{
    ++gLiveJobs;
}

TKvoGeoportal2::~TKvoGeoportal2()
{
    --gLiveJobs;
}

int TKvoGeoportal2::LiveJobs()
{
    return gLiveJobs;
}

// fSelf must be set before Start, because the queued calls take their weak pointers from it and
// EndJob passes it on. The local pointer keeps the job alive until Start returns, even when Start
// ends it. The caller gets a weak pointer, so it must lock it and expect it to be empty once the
// job has gone.
template<class TJob>
std::weak_ptr<TKvoGeoportal2> TKvoGeoportal2::StartJob(ICallbackPtr aCallback, const TSimplePointList *aDefaultPoints)
{
    std::shared_ptr<TKvoGeoportal2> job(new TJob());
    job->fSelf = job;
    std::weak_ptr<TKvoGeoportal2> result = job;
    job->Start(std::move(aCallback), aDefaultPoints);
    return result;
}

std::weak_ptr<TKvoGeoportal2> TKvoGeoportal2::DzialkaWpunkcie(ICallbackPtr aCallback, const TSimplePointList *aDefaultPoints)
{
    return StartJob<TGeoportal2OnPoint>(std::move(aCallback), aDefaultPoints);
}

std::weak_ptr<TKvoGeoportal2> TKvoGeoportal2::DzialkaNaLinii(ICallbackPtr aCallback, const TSimplePointList *aDefaultPoints)
{
    return StartJob<TGeoportal2OnLine>(std::move(aCallback), aDefaultPoints);
}

std::weak_ptr<TKvoGeoportal2> TKvoGeoportal2::DzialkaNaPoligonie(ICallbackPtr aCallback,
                                                               const TSimplePointList *aDefaultPoints)
{
    return StartJob<TGeoportal2OnPolyLine>(std::move(aCallback), aDefaultPoints);
}

std::weak_ptr<TKvoGeoportal2> TKvoGeoportal2::DzialkaProstokat(ICallbackPtr aCallback, const TSimplePointList *aDefaultPoints)
{
    return StartJob<TGeoportal2ByArea>(std::move(aCallback), aDefaultPoints);
}

// JobStarted comes before the first prompt, so the owner can set fTitle, fDrawLabel and
// fOnEntityCreated there in time. The first pick happens inside this call; the entry function
// returns only after it.
void TKvoGeoportal2::Start(ICallbackPtr aCallback, const TSimplePointList *aDefaultPoints)
{
    fCallback = std::move(aCallback);
    if (fCallback)
        fCallback->JobStarted(*this);
    if (!CadLinkServices().GetCadModelApplication(fCadAppl, capAutomatic) || !fCadAppl) {
        // Without a CAD program the job ends as after a cancelled first pick.
        fCadAppl.reset();
        EndJob(2);
        return;
    }
    fKvoGeoportalCad = CreateKvoGeoportalCad(fCadAppl, aDefaultPoints);
    fPointList.Clear();
    if (const auto client = GetCadClientApplication())
        client->AppSendToBack(true);
    fCadAppl->Prompt(fTitle, QStringLiteral("..."));
    if (AcquirePoints() != 0) {
        EndJob(2);
        return;
    }
    // Copied before StartRun, which transforms fPointList in place. The copy stays readable
    // through JobEnded and is cleared after that.
    fOriginalPoints.Assign(fPointList);
    fNewEntities = fCadAppl->GetEmptyEntities();

    // The drawing's system, from the first picked point; none needed for a drawing in 1992.
    TCadPoint3D first = fPointList.FirstPoint();
    const QString system = GetProjectionNameByPoint(first);
    // Stays null when no transformer is set up. Points, outlines and new entities are then used
    // with their coordinates unchanged, which is why each use of fTransformer is guarded.
    std::shared_ptr<ICadModelCoordinateTransformer> transformer;
    if (!system.isEmpty() &&
        TCadModelCoordinateTransformer::TryCreate(std::make_shared<TSimpleCoordinateTransformer>(), system,
                                                  QStringLiteral("1992"), transformer))
        fTransformer = transformer;

    // The parcels in the drawing (in 1992) and every identifier present.
    const auto document = fCadAppl->Get_ActiveDocument();
    const auto modelSpace = document ? document->Get_ModelSpace() : nullptr;
    const int count = modelSpace ? modelSpace->Get_Count() : 0;
    // This scan is made once per job. Later runs learn about new parcels from fJobPolygons and
    // from the identifiers that AddParcelEntities inserts.
    for (int i = 0; i < count; ++i) {
        const auto entity = modelSpace->Item(i);
        if (!entity)
            continue;
        const QString xdata = entity->Get_XDataString();
        if (xdata.isEmpty())
            continue;
        const QString id = KvUnescape(KvGetValueRef(xdata, QStringLiteral("id_localid")));
        // Identifiers are collected from entities of every type and layer, before the layer test,
        // so a parcel moved to another layer is still recognised and not drawn twice. Its outline,
        // however, does not enter fCadParcels.
        if (!id.isEmpty())
            fToJestDziadostwo.insert(id);
        const auto poly = std::dynamic_pointer_cast<ICadModelPolylineEntity>(entity);
        if (!poly || entity->Get_LayerName() != kParcelLayer)
            continue;
        TPointList vertices;
        for (int v = 0; v < poly->Get_VertexCount(); ++v) {
            TCadPoint3D p = poly->Get_Vertex(v);
            // Skips only this vertex, not the whole polyline. The outline is kept if more than two
            // vertices remain.
            if (fTransformer && !fTransformer->TransformPoint(p))
                continue;
            vertices.AddPoint(p);
        }
        if (vertices.Count() > 2)
            fCadParcels.push_back(std::make_shared<TCoordPolygon>(vertices));
    }
    StartRun();
}

// Returns the picker's code, 0 for success. The picker's text is fetched in both cases; GetPoints
// clears it first, so a successful pick also empties the description left by the previous run. The
// client window comes back to the front whatever the outcome.
int TKvoGeoportal2::AcquirePoints()
{
    fPointList.Clear();
    const auto client = GetCadClientApplication();
    if (client)
        client->AppSendToBack(true);
    const int r = fKvoGeoportalCad->GetPoints(fPointList);
    fKvoGeoportalCad->GetLastError(fRunResultDescription);
    if (client)
        client->AppBringToFront(true);
    return r;
}

void TKvoGeoportal2::DoProgress(int aPosition, int aMax, bool &aContinue)
{
    // Preset so that a job without an owner's callback keeps running.
    aContinue = true;
    if (fCallback)
        fCallback->JobProgress(aPosition, aMax, aContinue);
}

void TKvoGeoportal2::StartRun()
{
    bool cont = true;
    DoProgress(-1, 1, cont);
    // Changes the points in place, so it may run only once for each pick. Both callers get here
    // straight after a successful AcquirePoints, which starts from an empty list.
    if (fTransformer)
        fTransformer->TransformPointList(fPointList.AsIPointList());
    fParcelsDrawn = 0;
    RunOnce();
}

// The previous stepper is kept in fRetired until a later RunDone or the end of the job. The new
// one is built while the old one still exists, so their addresses differ and an answer queued for
// the old one fails the pointer comparison in Post.
void TKvoGeoportal2::RunNewStepper(std::unique_ptr<TCrossingLinesProcesing> aStepper)
{
    if (fCrossingLinesProcesing)
        fRetired.push_back(std::move(fCrossingLinesProcesing));
    fCrossingLinesProcesing = std::move(aStepper);
}

// Creates a stepper for area searches and hands it the function that starts its work items through
// TAsyncExec. The job owns the stepper; the returned pointer is there because the member has the
// base type, which would not give the caller RunInBufer without a cast.
TCrosingBufferProcesing *TKvoGeoportal2::NewAreaStepper()
{
    auto stepper = std::make_unique<TCrosingBufferProcesing>(
        [](const std::shared_ptr<TCrosingBufferProcesing::IAsyncExecPolygon> &aWork) {
            TAsyncExec::AsyncExec(std::make_shared<TAsyncData<std::shared_ptr<TCrosingBufferProcesing::IAsyncExecPolygon>>>(
                aWork, true, [](const std::shared_ptr<TCrosingBufferProcesing::IAsyncExecPolygon> &aItem) {
                    aItem->Execute();
                }));
        },
        1.0, this);
    TCrosingBufferProcesing *result = stepper.get();
    RunNewStepper(std::move(stepper));
    return result;
}

void TKvoGeoportal2::Post(TCrossingLinesProcesing &Sender, TResult aResult, TCrossingLinesProcesing::IPolygonPtr aPolygon)
{
    // The answer reaches the stepper later, on the main thread, and only while the job and that
    // stepper are still there.
    std::weak_ptr<TKvoGeoportal2> job = fSelf;
    // The raw pointer may outlive its stepper, so the queued call compares it with the current one
    // before using it. The lock on the job then keeps both alive while ReturnPolygon runs. Since
    // the answer is queued, the stepper is not re-entered from within its own request.
    TCrossingLinesProcesing *sender = &Sender;
    TAsyncExec::AsyncExec(std::make_shared<TAsyncData<int>>(0, false, [job, sender, aResult, aPolygon](const int &) {
        const auto self = job.lock();
        if (!self || self->fCrossingLinesProcesing.get() != sender)
            return;
        try {
            sender->ReturnPolygon(aResult, aPolygon);
        } catch (...) {
            // An error inside the stepper's continuation must not reach the event loop.
        }
    }));
}

std::shared_ptr<TCoordPolygon> TKvoGeoportal2::FindDrawnParcel(double X, double Y)
{
    // These polygons know their holes, so a point in an enclave does not match the parcel around
    // it and the first hit can be returned.
    for (const auto &polygon : fJobPolygons)
        if (polygon->Contains(X, Y))
            return polygon;
    // The drawing's outlines carry no holes: of several that contain the point (a parcel and its
    // enclave) the smallest is the one the point lies in.
    std::shared_ptr<TCoordPolygon> best;
    // With a parcel of area 100 around an enclave of area 6, a point in the enclave matches both
    // outlines and the enclave wins. Points on an edge count as well. For equal areas the first
    // one found is kept; null means that no drawn parcel is there.
    for (const auto &polygon : fCadParcels)
        if ((polygon->Contains(X, Y) || polygon->OnOutline(X, Y)) && (!best || polygon->AbsArea() < best->AbsArea()))
            best = polygon;
    return best;
}

void TKvoGeoportal2::FindPolygon(TCrossingLinesProcesing &Sender, double X, double Y)
{
    // prOK with a null polygon means that the lookup worked and found nothing, as opposed to an
    // error.
    Post(Sender, TResult::prOK, FindDrawnParcel(X, Y));
}

// Starts the request and returns; the answer arrives in the callback below. X and Y are in 1992,
// as is the outline that comes back and is stored by AddParcelEntities.
void TKvoGeoportal2::DownloadPolygon(TCrossingLinesProcesing &Sender, double X, double Y)
{
    std::weak_ptr<TKvoGeoportal2> job = fSelf;
    TCrossingLinesProcesing *sender = &Sender;
    TKvoGeoportalDownloader::GetParcelAtPointAsync(
        X, Y, QString(),
        [job, sender](int aCode, const QStringList *aAttributes, const TPointList *aOutline, const TPointLists *aHoles) {
            const auto self = job.lock();
            if (!self || self->fCrossingLinesProcesing.get() != sender)
                return;
            TResult result = TResult::prError;
            TCrossingLinesProcesing::IPolygonPtr polygon;
            switch (aCode) {
            case 0:
                result = TResult::prOK;
                // Code 0 without attributes or outline is still prOK, but with a null polygon.
                if (aAttributes && aOutline)
                    polygon = self->AddParcelEntities(*aAttributes, *aOutline, aHoles);
                break;
            case -1: result = TResult::prDownloadError; break;
            case -2: result = TResult::prDataError; break;
            default: break;
            }
            // Goes through Post although the checks were just made, so that the stepper continues
            // from its own queued call and not inside the downloader's callback.
            self->Post(*sender, result, polygon);
        });
}

// The timer callback touches neither job nor stepper; it only queues a call, which makes the
// checks and wakes the stepper. The job holds one timer at a time: a new pause replaces the
// previous timer, and EndJob releases it.
void TKvoGeoportal2::Sleep(TCrossingLinesProcesing &Sender, int aMs)
{
    std::weak_ptr<TKvoGeoportal2> job = fSelf;
    TCrossingLinesProcesing *sender = &Sender;
    fSleepTimer = WaitClock().CreateTimer(TWaitTimerKind::SingleShot, aMs, [job, sender] {
        TAsyncExec::AsyncExec(std::make_shared<TAsyncData<int>>(0, false, [job, sender](const int &) {
            const auto self = job.lock();
            if (self && self->fCrossingLinesProcesing.get() == sender)
                sender->Wakeup();
        }));
    });
    fSleepTimer->Start();
}

void TKvoGeoportal2::Progress(int aPosition, int aMax, bool &aContinue)
{
    DoProgress(aPosition, aMax, aContinue);
}

void TKvoGeoportal2::Finished(TCrossingLinesProcesing &Sender)
{
    const TResult result = Sender.Result();
    fRunResult = CodeOfResult(result);
    if (result == TResult::prOK) {
        fRunResultDescription = QStringLiteral("Zakończono. Wczytano %1 działek. ").arg(fParcelsDrawn);
    } else {
        // For a data error after 7 parcels with 2 failed points in an area search, the text names
        // the error, then 7 parcels read, then 2 points without parcels. A user break keeps its
        // own sentence alone, because RunDone will draw nothing.
        fRunResultDescription = TextOfResult(result);
        if (result != TResult::prUserBreak) {
            // What arrived before the error is drawn all the same; say how much and what failed.
            fRunResultDescription += QStringLiteral("Wczytano %1 działek. ").arg(fParcelsDrawn);
            // The cast gives null for point and line searches, which use the base stepper and have
            // no count of failed points.
            if (const auto *area = dynamic_cast<TCrosingBufferProcesing *>(&Sender); area && area->FailedPoints() > 0)
                fRunResultDescription += QStringLiteral("Nie pobrano działek w %1 punktach obszaru. ").arg(area->FailedPoints());
        }
    }
    // The rest runs after the stepper's call has returned.
    std::weak_ptr<TKvoGeoportal2> job = fSelf;
    TAsyncExec::AsyncExec(std::make_shared<TAsyncData<int>>(0, false, [job](const int &) {
        if (const auto self = job.lock())
            self->RunDone();
    }));
}

// The polygon is returned on every path, also when nothing is drawn, so that the stepper gets the
// outline it asked for. The entities go into fNewEntities, not yet into the drawing.
std::shared_ptr<TCoordPolygon> TKvoGeoportal2::AddParcelEntities(const QStringList &aAttributes, const TPointList &aOutline,
                                                                 const TPointLists *aHoles)
{
    auto polygon = std::make_shared<TCoordPolygon>(aOutline, aHoles);
    // Index of the last vertex to draw. A square given as five points starts with 4 and drops to
    // 3, so four vertices are written and Set_Closed supplies the last edge. An empty outline
    // gives -1 and leaves at the test below.
    int last = aOutline.Count() - 1;
    if (last > 0 && aOutline.GetX(last) == aOutline.GetX(0) && aOutline.GetY(last) == aOutline.GetY(0))
        --last;
    // Three distinct vertices make a parcel too (a triangle).
    if (last < 2)
        return polygon;
    const QString id = TKvoGeoportalDownloader::ParcelAttribute(aAttributes, QStringLiteral("id"));
    // A parcel without an identifier cannot be checked for duplicates and is drawn each time it
    // gets here.
    if (!id.isEmpty()) {
        if (fToJestDziadostwo.contains(id))
            return polygon;
        fToJestDziadostwo.insert(id);
    }
    TCadPoint3DArray vertices;
    vertices.reserve(size_t(last + 1));
    for (int i = 0; i <= last; ++i)
        vertices.push_back({aOutline.GetX(i), aOutline.GetY(i), 0});
    const auto outline = fNewEntities->Add3DPoly(vertices);
    outline->Set_LayerName(kParcelLayer);
    const QString xdata = TKvoGeoportalDownloader::ParcelXDataString(aAttributes);
    outline->Set_XDataString(xdata);
    outline->Set_Closed(true);
    ++fParcelsDrawn;
    // Lets FindDrawnParcel find this parcel for the following points, so it need not be downloaded
    // again.
    fJobPolygons.push_back(polygon);

    if (fDrawLabel) {
        std::vector<double> xs, ys;
        for (int i = 0; i <= last; ++i) {
            xs.push_back(aOutline.GetX(i));
            ys.push_back(aOutline.GetY(i));
        }
        double cx = 0, cy = 0;
        // Uses a point inside the outline because the centre of a concave parcel can lie outside
        // it. If none is found, the parcel stays without labels.
        if (PolygonInteriorPoint(xs, ys, cx, cy)) {
            const TCadPoint3D at{cx, cy, 0};
            // Read back from the attribute string under the same key that Start scans, and
            // unescaped in the same way.
            const auto idText = fNewEntities->AddText(KvUnescape(KvGetValueRef(xdata, QStringLiteral("id_localid"))), at, 0.5);
            idText->Set_Alignment(7);
            idText->Set_LayerName(QStringLiteral("Geoportal_dzialki-ID"));
            const auto number = fNewEntities->AddText(KvUnescape(KvGetValueRef(xdata, QStringLiteral("label"))), at, 2.5);
            number->Set_Alignment(13);
            number->Set_LayerName(QStringLiteral("Geoportal_dzialki-numery"));
        }
    }
    // At this moment the outline is still in 1992 and only in fNewEntities. It may never reach the
    // drawing, for example when the run is cancelled later.
    if (fOnEntityCreated)
        fOnEntityCreated(*this, outline);
    return polygon;
}

void TKvoGeoportal2::RunDone()
{
    // Runs from the event queue, after the stepper's call to Finished has returned, so no retired
    // stepper is still executing.
    fRetired.clear();
    const bool draws = fRunResult != -3; // a cancelled run draws nothing
    bool transferred = true;
    QString error;
    if (draws && fNewEntities && fNewEntities->Get_Count() > 0) {
        // The conversion back changes the new entities in place and has to come before the import,
        // otherwise they would land in the drawing with 1992 coordinates.
        if (fTransformer) {
            if (const auto back = fTransformer->Get_InvertedTransformer())
                TransformCadEntities(fNewEntities, *back);
        }
        if (const auto document = fCadAppl->Get_ActiveDocument()) {
            // A transfer that raises ends the job all the same, its error said.
            try {
                document->ImportEntities(fNewEntities, false, 0);
                transferred = LastImportStatus(document) != ctsFailed;
            } catch (const std::exception &e) {
                transferred = false;
                error = QString::fromUtf8(e.what());
            }
        }
    }
    // Parcels that did not reach the drawing are not reported read, and the run is not repeated.
    if (!transferred)
        fRunResultDescription = QStringLiteral("Nie narysowano pobranych działek. ") + error;
    fCadAppl->Prompt(fTitle, fRunResultDescription);
    bool cont = true;
    DoProgress(-1, 0, cont);
    fPointList.Clear();
    // A fresh collection for the next run; with the old one, the parcels already transferred would
    // be imported again.
    fNewEntities = fCadAppl->GetEmptyEntities();
    // Repeats only in repeat mode, after a run with code 0 whose transfer did not fail. StartRun
    // is followed by a return because that run will queue its own RunDone. A cancelled pick falls
    // through to EndJob(1), whereas 2 is used when the job ends before its first run.
    if (fToJestDziadostwo2 && fRunResult == 0 && transferred) {
        if (AcquirePoints() == 0) {
            StartRun();
            return;
        }
    }
    EndJob(1);
}

void TKvoGeoportal2::EndJob(int aCode)
{
    fPointList.Clear();
    if (const auto client = GetCadClientApplication())
        client->AppBringToFront(false);
    if (fCadAppl)
        fCadAppl->Prompt(fTitle, QStringLiteral("zakończone"));
    fCadAppl.reset();
    int code = aCode;
    // The local pointer keeps the owner's object alive across both calls. JobEnded may change the
    // code by reference, and the result is sent negated: code 1 gives JobProgress(-1, -1), code 2
    // gives JobProgress(-1, -2).
    if (const ICallbackPtr callback = fCallback) {
        callback->JobEnded(*this, code);
        bool cont = true;
        callback->JobProgress(-1, -code, cont);
    }
    fCallback.reset();
    fTransformer.reset();
    fSleepTimer.reset();
    fToJestDziadostwo.clear();
    fOriginalPoints.Clear();
    // The job goes later, on the main thread, after the call that ended it has returned.
    if (fSelf) {
        // The queued holder takes over the job's reference to itself. Once it is released and
        // nobody else has the job locked, the job is freed and the weak pointers in calls still
        // queued no longer lock. The test on fSelf keeps this from being queued twice.
        auto holder = std::make_shared<TAsyncData<std::shared_ptr<TKvoGeoportal2>>>(std::move(fSelf), true);
        fSelf.reset();
        TAsyncExec::AsyncExec(holder);
    }
}

// ---------------------------------------------------------------------------------------------
// Kinds

std::shared_ptr<TKvoGeoportal2::IKvoGeoportalCad>
TGeoportal2OnPoint::CreateKvoGeoportalCad(const std::shared_ptr<ICadModelApplication> &aCadAppl,
                                          const TSimplePointList *aDefaultPoints)
{
    return std::make_shared<TStdKvoGeoportalCadOnPoint>(aCadAppl, aDefaultPoints);
}

void TGeoportal2OnPoint::RunOnce()
{
    // One parcel per job: RunDone reads this flag and ends the job instead of asking for another
    // point.
    fToJestDziadostwo2 = false;
    auto stepper = std::make_unique<TCrossingLinesProcesing>(this);
    TCrossingLinesProcesing *s = stepper.get();
    RunNewStepper(std::move(stepper));
    const TCadPoint3D p = fPointList.FirstPoint();
    s->RunInPoint(p.X, p.Y);
}

std::shared_ptr<TKvoGeoportal2::IKvoGeoportalCad>
TGeoportal2OnLine::CreateKvoGeoportalCad(const std::shared_ptr<ICadModelApplication> &aCadAppl,
                                         const TSimplePointList *aDefaultPoints)
{
    return std::make_shared<TStdKvoGeoportalCadOnPolyline>(aCadAppl, aDefaultPoints);
}

// Leaves repeat mode on, so after a successful run the user is asked for the next polyline until a
// pick is cancelled.
void TGeoportal2OnLine::RunOnce()
{
    auto stepper = std::make_unique<TCrossingLinesProcesing>(this);
    TCrossingLinesProcesing *s = stepper.get();
    RunNewStepper(std::move(stepper));
    s->RunOnLine(fPointList);
}

std::shared_ptr<TKvoGeoportal2::IKvoGeoportalCad>
TGeoportal2OnPolyLine::CreateKvoGeoportalCad(const std::shared_ptr<ICadModelApplication> &aCadAppl,
                                             const TSimplePointList *aDefaultPoints)
{
    return std::make_shared<TStdKvoGeoportalCadOnPolyline>(aCadAppl, aDefaultPoints);
}

void TGeoportal2OnPolyLine::RunOnce()
{
    // The picked vertices serve as the outline of the search area. Repeat mode stays on here too,
    // unless the derived rectangle kind has switched it off.
    NewAreaStepper()->RunInBufer(fPointList);
}

std::shared_ptr<TKvoGeoportal2::IKvoGeoportalCad>
TGeoportal2ByArea::CreateKvoGeoportalCad(const std::shared_ptr<ICadModelApplication> &aCadAppl,
                                         const TSimplePointList *aDefaultPoints)
{
    return std::make_shared<TStdKvoGeoportalCadByArea>(aCadAppl, aDefaultPoints);
}

void TGeoportal2ByArea::RunOnce()
{
    // Switched off before the shared area search starts, so a rectangle is processed once. The
    // four corners from the picker are treated like any other polygon.
    fToJestDziadostwo2 = false;
    TGeoportal2OnPolyLine::RunOnce();
}
