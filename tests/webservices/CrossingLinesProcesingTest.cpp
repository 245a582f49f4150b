// The stepper as pure logic: a scripted owner answers every request later (the test drains the
// answers), from a map of polygons.
#include "CrossingLinesProcesing.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace {

using TResult = TCrossingLinesProcesing::TResult;

// A parcel as the stepper sees it, an outline with optional holes. Rings are passed in closed,
// with the first point repeated at the end.
class TStepperTestPolygon : public TCrossingLinesProcesing::IPolygon
{
public:
    TStepperTestPolygon(std::vector<std::pair<double, double>> aOutline,
                        std::vector<std::vector<std::pair<double, double>>> aHoles = {})
    {
        for (auto [x, y] : aOutline)
            fOutline.AddPoint(x, y, 0);
        for (const auto &h : aHoles) {
            auto ring = std::make_unique<TPointList>();
            for (auto [x, y] : h)
                ring->AddPoint(x, y, 0);
            fHoles.push_back(std::move(ring));
        }
    }
    const TPointList &GetPointList() override { return fOutline; }
    // A polygon without holes returns null, not an empty list. The pointer otherwise refers to a
    // member and stays valid only while the polygon lives.
    const TPointLists *GetHoles() override { return fHoles.empty() ? nullptr : &fHoles; }

private:
    TPointList fOutline;
    TPointLists fHoles;
};

std::shared_ptr<TStepperTestPolygon> StepperSquare(double x0, double y0, double x1, double y1)
{
    return std::make_shared<TStepperTestPolygon>(
        std::vector<std::pair<double, double>>{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}});
}

// The owner: polygons to "download", every answer queued, every request recorded.
class TStepperTestOwner : public TCrossingLinesProcesing::ICallback
{
public:
    std::vector<std::shared_ptr<TStepperTestPolygon>> World;
    // Left empty, no download fails. When set, it is asked with the coordinates of every request,
    // so single places can be made to fail.
    std::function<TResult(double, double)> DownloadFails; // a result other than prOK fails the download
    std::vector<std::pair<double, double>> Finds, Downloads;
    std::vector<int> Sleeps;
    int ProgressCalls = 0;
    // -1 never cancels. Otherwise it is the number of progress calls that pass before the run is
    // told to stop: 0 stops at the first call, 3 at the fourth.
    int CancelAtProgress = -1;
    int FinishedCalls = 0;
    TResult Last = TResult::prOK;
    // Each answer waits here until Drain, so the stepper is never called back from inside its own
    // request. The entries refer to the stepper, which must therefore live until the queue has
    // been drained.
    std::deque<std::function<void()>> Queue;

    void FindPolygon(TCrossingLinesProcesing &Sender, double X, double Y) override
    {
        // The answer is success without a polygon, meaning not found, so the stepper has to go on
        // to a download for every point it does not know.
        Finds.push_back({X, Y});
        Queue.push_back([&Sender] { Sender.ReturnPolygon(TResult::prOK, nullptr); });
    }
    void DownloadPolygon(TCrossingLinesProcesing &Sender, double X, double Y) override
    {
        // Recorded before the failure is decided, so failed attempts count in Downloads too.
        Downloads.push_back({X, Y});
        const TResult fail = DownloadFails ? DownloadFails(X, Y) : TResult::prOK;
        if (fail != TResult::prOK) {
            Queue.push_back([&Sender, fail] { Sender.ReturnPolygon(fail, nullptr); });
            return;
        }
        std::shared_ptr<TStepperTestPolygon> found;
        for (const auto &p : World) {
            // A point inside a hole is not contained, so an enclave is found as the parcel of its
            // own that it is.
            TParcelRings rings(p->GetPointList(), p->GetHoles());
            if (rings.Contains(X, Y)) {
                found = p;
                break;
            }
        }
        // If no polygon holds the point, this is success with a null polygon, the case the stepper
        // must turn into an error.
        Queue.push_back([&Sender, found] { Sender.ReturnPolygon(TResult::prOK, found); });
    }
    void Sleep(TCrossingLinesProcesing &Sender, int aMs) override
    {
        // No time really passes: the delay is only noted, and the wake-up is queued at once.
        Sleeps.push_back(aMs);
        Queue.push_back([&Sender] { Sender.Wakeup(); });
    }
    void Progress(int, int, bool &aContinue) override
    {
        // Compared before the count goes up. The test is "at least", so every later call is
        // refused as well.
        if (CancelAtProgress >= 0 && ProgressCalls >= CancelAtProgress)
            aContinue = false;
        ++ProgressCalls;
    }
    void Finished(TCrossingLinesProcesing &Sender) override
    {
        ++FinishedCalls;
        Last = Sender.Result();
    }
    void Drain()
    {
        // The limit ends a run that keeps queueing work forever. The test then fails on its count
        // of finished calls and does not hang.
        for (int guard = 0; !Queue.empty() && guard < 1000000; ++guard) {
            // Taken off the queue before it runs, because the call may add new entries.
            auto next = std::move(Queue.front());
            Queue.pop_front();
            next();
        }
    }
};

// The callers pass the result as a temporary that is destroyed before Drain starts. The stepper
// therefore cannot rely on the original points while it walks.
std::unique_ptr<TPointList> StepperLine(std::vector<std::pair<double, double>> aPoints)
{
    auto line = std::make_unique<TPointList>();
    for (auto [x, y] : aPoints)
        line->AddPoint(x, y, 0);
    return line;
}

} // namespace

TEST(CrossingLinesProcesing, PointInKnownPolygonSendsNothing)
{
    TStepperTestOwner owner;
    TCrossingLinesProcesing stepper(&owner);
    stepper.AddKnownPolygon(StepperSquare(0, 0, 10, 10));
    stepper.RunInPoint(5, 5);
    owner.Drain();
    EXPECT_EQ(owner.FinishedCalls, 1);
    EXPECT_EQ(owner.Last, TResult::prOK);
    // A known polygon must spare even the lookup, not just the download.
    EXPECT_TRUE(owner.Finds.empty());
    EXPECT_TRUE(owner.Downloads.empty());
}

TEST(CrossingLinesProcesing, LineCases)
{
    // A U-shaped parcel around a notch parcel, and a row of squares.
    const auto u = std::make_shared<TStepperTestPolygon>(std::vector<std::pair<double, double>>{
        {0, 0}, {20, 0}, {20, 10}, {14, 10}, {14, 5}, {6, 5}, {6, 10}, {0, 10}, {0, 0}});
    // Fills the gap in the U exactly, so every point of the line at y = 8 lies in one of the two
    // parcels.
    const auto notch = StepperSquare(6, 5, 14, 10);
    struct Case
    {
        const char *Name;
        std::vector<std::shared_ptr<TStepperTestPolygon>> World;
        std::vector<std::pair<double, double>> Line;
        size_t Downloads;
        // -1 means that the number of points is not checked for this case.
        int FinalPoints; // points of the walked line
    };
    // A point in a parcel already fetched costs no request, so the second column of numbers counts
    // distinct parcels. In the first case all three vertices lie in one square: one download and
    // no added point. In the second the U is fetched at (1, 8) and the notch just past x = 6.
    Case cases[] = {
        {"inside one parcel", {StepperSquare(0, 0, 10, 10)}, {{1, 1}, {5, 5}, {9, 2}}, 1, 3},
        // Leaves at x = 6 and re-enters at x = 14: both exits get a point; the second is served
        // by the known U.
        {"leave and re-enter", {u, notch}, {{1, 8}, {19, 8}}, 2, 5},
        // Through the shared corner of four squares: two equal crossings, no harm.
        {"through a vertex",
         {StepperSquare(0, 0, 10, 10), StepperSquare(10, 0, 20, 10), StepperSquare(0, 10, 10, 20), StepperSquare(10, 10, 20, 20)},
         {{5, 5}, {15, 15}},
         2,
         -1},
        // The boundary is 0.5 m before the end: no point beyond it, the end is the next step.
        {"boundary under 1 m before the end", {StepperSquare(0, 0, 10, 10), StepperSquare(10, 0, 20, 10)},
         {{5, 5}, {10.5, 5}}, 2, 2},
    };
    for (Case &c : cases) {
        // Owner and stepper are new for each case, since polygons known from an earlier case would
        // lower the number of downloads.
        TStepperTestOwner owner;
        owner.World = c.World;
        TCrossingLinesProcesing stepper(&owner);
        stepper.RunOnLine(*StepperLine(c.Line));
        owner.Drain();
        EXPECT_EQ(owner.FinishedCalls, 1) << c.Name;
        EXPECT_EQ(owner.Last, TResult::prOK) << c.Name;
        EXPECT_EQ(owner.Downloads.size(), c.Downloads) << c.Name;
        if (c.FinalPoints >= 0) {
            EXPECT_EQ(stepper.Line()->Count(), c.FinalPoints) << c.Name;
        }
    }
}

TEST(CrossingLinesProcesing, LeaveAndReEnterStepsOneMetrePastEachExit)
{
    const auto u = std::make_shared<TStepperTestPolygon>(std::vector<std::pair<double, double>>{
        {0, 0}, {20, 0}, {20, 10}, {14, 10}, {14, 5}, {6, 5}, {6, 10}, {0, 10}, {0, 0}});
    TStepperTestOwner owner;
    owner.World = {u, StepperSquare(6, 5, 14, 10)};
    TCrossingLinesProcesing stepper(&owner);
    stepper.RunOnLine(*StepperLine({{1, 8}, {19, 8}}));
    owner.Drain();
    ASSERT_EQ(owner.Downloads.size(), 2u);
    // The start is a vertex of the given line and is passed on unchanged, so it is compared
    // exactly. The later points are calculated and need a tolerance.
    EXPECT_DOUBLE_EQ(owner.Downloads[0].first, 1);
    EXPECT_NEAR(owner.Downloads[1].first, 7, 1e-9); // 1 m past x = 6
    EXPECT_NEAR(stepper.Line()->GetX(2), 15, 1e-9); // 1 m past x = 14, served by the U
}

TEST(CrossingLinesProcesing, EnclaveIsFetchedAndItsEdgesAreCrossings)
{
    // A parcel with a hole; the hole is a parcel of its own.
    const auto outer = std::make_shared<TStepperTestPolygon>(
        std::vector<std::pair<double, double>>{{0, 0}, {30, 0}, {30, 30}, {0, 30}, {0, 0}},
        std::vector<std::vector<std::pair<double, double>>>{{{10, 10}, {20, 10}, {20, 20}, {10, 20}, {10, 10}}});
    const auto enclave = StepperSquare(10, 10, 20, 20);
    TStepperTestOwner owner;
    owner.World = {outer, enclave};
    TCrossingLinesProcesing stepper(&owner);
    // The outer parcel is known beforehand, so the enclave is the only thing left to fetch.
    stepper.AddKnownPolygon(outer);
    EXPECT_FALSE(stepper.IsKnown(15, 15)); // in the hole, not in the parcel
    // The line crosses the hole from x = 10 to x = 20. After the hole it is back in the known
    // parcel, which needs no second request.
    stepper.RunOnLine(*StepperLine({{5, 15}, {25, 15}}));
    owner.Drain();
    EXPECT_EQ(owner.Last, TResult::prOK);
    ASSERT_EQ(owner.Downloads.size(), 1u);
    EXPECT_NEAR(owner.Downloads[0].first, 11, 1e-9); // 1 m past the hole's edge
}

TEST(CrossingLinesProcesing, DownloadErrorsAreRetriedTwentyTimesWithGrowingDelays)
{
    TStepperTestOwner owner;
    owner.DownloadFails = [](double, double) { return TResult::prDownloadError; };
    TCrossingLinesProcesing stepper(&owner);
    stepper.RunInPoint(1, 1);
    owner.Drain();
    EXPECT_EQ(owner.Last, TResult::prDownloadError);
    // The first attempt and twenty retries, with one sleep before each retry.
    EXPECT_EQ(owner.Downloads.size(), 21u);
    ASSERT_EQ(owner.Sleeps.size(), 20u);
    // The delays grow by 300 ms: retry n waits 1000 + 300 n, so 1300, 1600 and so on up to 7000
    // for the twentieth.
    EXPECT_EQ(owner.Sleeps.front(), 1300);
    EXPECT_EQ(owner.Sleeps[1], 1600);
    EXPECT_EQ(owner.Sleeps.back(), 7000);
}

TEST(CrossingLinesProcesing, AnswersThatEndARun)
{
    struct Case
    {
        TResult Answer;
        TResult Expected;
    };
    // Unlike a download error, these two answers are not tried again: one request, and the answer
    // becomes the result.
    for (const Case c : {Case{TResult::prDataError, TResult::prDataError}, Case{TResult::prError, TResult::prError}}) {
        TStepperTestOwner owner;
        owner.DownloadFails = [&](double, double) { return c.Answer; };
        TCrossingLinesProcesing stepper(&owner);
        stepper.RunInPoint(1, 1);
        owner.Drain();
        EXPECT_EQ(owner.Last, c.Expected);
        EXPECT_EQ(owner.Downloads.size(), 1u);
    }
    // No polygon and no error is an error.
    TStepperTestOwner owner;
    // This owner has no polygons at all, so both the lookup and the download come back empty.
    TCrossingLinesProcesing stepper(&owner);
    stepper.RunInPoint(1, 1);
    owner.Drain();
    EXPECT_EQ(owner.Last, TResult::prError);
    // An empty line starts nothing.
    TStepperTestOwner idle;
    TCrossingLinesProcesing quiet(&idle);
    TPointList empty;
    quiet.RunOnLine(empty);
    idle.Drain();
    // Not even the end is reported, so a caller must not wait for Finished after passing an empty
    // line.
    EXPECT_EQ(idle.FinishedCalls, 0);
    EXPECT_EQ(idle.ProgressCalls, 0);
}

TEST(CrossingLinesProcesing, WakeupWhileARequestIsPendingIsRefused)
{
    TStepperTestOwner owner;
    TCrossingLinesProcesing stepper(&owner);
    // The queue is not drained on purpose, so the stepper is still waiting for an answer.
    stepper.RunInPoint(1, 1); // FindPolygon pending
    // Wakeup is only accepted as the reply to a Sleep request; at this point it has to throw.
    EXPECT_ANY_THROW(stepper.Wakeup());
}

namespace {

// An area walk whose scheduled steps go to the owner's queue.
struct TAreaWalkFixture
{
    // Declared before the stepper, because members are built in this order and the stepper is
    // given the owner's address.
    TStepperTestOwner Owner;
    // The queued step holds a share of the work, which keeps it alive until Drain runs it. The
    // lambda also captures this fixture, so a copy of it would still queue into the original.
    TCrosingBufferProcesing Stepper{[this](const std::shared_ptr<TCrosingBufferProcesing::IAsyncExecPolygon> &aWork) {
                                        Owner.Queue.push_back([aWork] { aWork->Execute(); });
                                    },
                                    1.0, &Owner};
};

} // namespace

TEST(CrosingBufferProcesing, CoversTheAreaAndReportsFailedGridPoints)
{
    TAreaWalkFixture f;
    // Sixteen cells of 5 x 5 that together cover the square from 0 to 20.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            f.Owner.World.push_back(StepperSquare(i * 5.0, j * 5.0, i * 5.0 + 5, j * 5.0 + 5));
    // Two cells answer with errors of different weight.
    f.Owner.DownloadFails = [](double x, double y) {
        // The cell from 10 to 15 in both directions; the next condition takes the upper left cell,
        // from y = 15.
        if (x > 10 && x < 15 && y > 10 && y < 15)
            return TResult::prDataError;
        if (x > 0 && x < 5 && y > 15)
            return TResult::prError;
        return TResult::prOK;
    };
    // The area is given by its four corners, without repeating the first one.
    f.Stepper.RunInBufer(*StepperLine({{0.5, 0.5}, {0.5, 19.5}, {19.5, 19.5}, {19.5, 0.5}}));
    f.Owner.Drain();
    EXPECT_EQ(f.Owner.FinishedCalls, 1);
    // The worst failure is reported, not the last point's result.
    EXPECT_EQ(f.Owner.Last, TResult::prError);
    EXPECT_EQ(f.Stepper.FailedPoints(), 25 + 20); // every grid point of the two failing cells
    // The sixteen cells less the two that fail.
    EXPECT_EQ(f.Stepper.KnownPolygonCount(), 14);
    // A good cell is fetched once and then known. A failing cell never becomes known, so each of
    // its grid points asks again: 14 + 25 + 20 requests.
    EXPECT_EQ(f.Owner.Downloads.size(), 14u + 45u);
}

TEST(CrosingBufferProcesing, CancelEndsTheWalkAndSmallAreasReportNoProgress)
{
    TAreaWalkFixture f;
    for (int i = 0; i < 4; ++i)
        f.Owner.World.push_back(StepperSquare(i * 5.0, 0, i * 5.0 + 5, 20));
    // Three progress calls pass and the fourth cancels.
    f.Owner.CancelAtProgress = 3;
    f.Stepper.RunInBufer(*StepperLine({{0.5, 0.5}, {0.5, 19.5}, {19.5, 19.5}, {19.5, 0.5}}));
    f.Owner.Drain();
    EXPECT_EQ(f.Owner.FinishedCalls, 1);
    EXPECT_EQ(f.Owner.Last, TResult::prUserBreak);
    // The area spans four strips, so fewer than four downloads show that the walk really stopped
    // early.
    EXPECT_LT(f.Owner.Downloads.size(), 4u);

    TAreaWalkFixture small;
    small.Owner.World.push_back(StepperSquare(0, 0, 5, 5));
    // The first progress call would cancel this run, so the good result below also confirms that
    // there was none.
    small.Owner.CancelAtProgress = 0;
    small.Stepper.RunInBufer(*StepperLine({{1, 1}, {1, 1.5}, {4, 1.5}, {4, 1}}));
    small.Owner.Drain();
    EXPECT_EQ(small.Owner.ProgressCalls, 0);
    EXPECT_EQ(small.Owner.Last, TResult::prOK);
}

TEST(CrosingBufferProcesing, AreaWithoutGridPointsEndsAtOnce)
{
    TAreaWalkFixture f;
    // A triangle with legs of 0.1, too small to hold a point of a grid with a step of 1.
    f.Stepper.RunInBufer(*StepperLine({{0.5, 0.6}, {0.6, 0.5}, {0.6, 0.6}}));
    f.Owner.Drain();
    // Unlike an empty line, an area without points still reports its end, so the caller is not
    // left waiting.
    EXPECT_EQ(f.Owner.FinishedCalls, 1);
    EXPECT_TRUE(f.Owner.Downloads.empty());
}
