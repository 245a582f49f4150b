/*
 * Runs the parcel download commands and links each job to its progress display. A command goes
 * through RunCommand, which calls ShowParcelProgressWindow once per pass; that starts a job inside
 * the window set by SetProgressWindow, or inside RunWithoutWindow when none is set. The job
 * reports to its callback, which turns progress into messages on the bus and, after a failed run,
 * keeps the points for a repeat. RunCommand reads those points once the window has returned, and
 * starts the next pass with them.
 */
#include "KvoGeoportal2Appl.h"

#include "CadClientApplicationIntf.h"
#include "MessageBus.h"
#include "MessageBusCommon.h"
#include "StdDialogs.h"

#include <QEventLoop>

namespace {

TKvoGeoportal2Callback::TProgressWindow &Window()
{
    static TKvoGeoportal2Callback::TProgressWindow window;
    return window;
}

// Without a window: the work runs, and when a job has said it closes the window itself, the
// events are served until it does.
int RunWithoutWindow(const std::function<void()> &aWork)
{
    // Set by a message that claims a window of its own. Without such a message nothing will
    // announce an end, so the function returns as soon as the work does.
    bool own = false;
    int result = 0;
    QEventLoop loop;
    // Subscribed before the work starts, because a job may already publish from inside aWork. The
    // handler holds references to the locals here, so both ways out must unsubscribe.
    const quintptr handle = GetMessageBus().Subscribe<TMSB_ProgressBar *>(
        MSB_PROGRESS_BAR_CHANNEL, [&](TMSB_ProgressBar *const &aMessage) {
            if (aMessage->OwnWindow())
                own = true;
            // The first close code wins; later ones are ignored.
            if (aMessage->CloseWindow() != 0 && result == 0) {
                result = int(aMessage->CloseWindow());
                loop.quit();
            }
        });
    try {
        aWork();
        // A quit sent before exec has no effect on a QEventLoop, so a job that closed during aWork
        // must be caught by the result check or the loop would never end.
        if (own && result == 0)
            loop.exec();
    } catch (...) {
        GetMessageBus().Unsubscribe(handle);
        throw;
    }
    GetMessageBus().Unsubscribe(handle);
    return result != 0 ? result : 1;
}

} // namespace

TKvoGeoportal2Callback::TProgressWindow TKvoGeoportal2Callback::SetProgressWindow(TProgressWindow aWindow)
{
    TProgressWindow previous = std::move(Window());
    Window() = std::move(aWindow);
    return previous;
}

bool TKvoGeoportal2Callback::HasProgressWindow()
{
    return bool(Window());
}

TKvoGeoportal2Callback::TProgressWindow TKvoGeoportal2Callback::ProgressWindow()
{
    return Window();
}

QString TKvoGeoportal2Callback::RepeatQuestion()
{
    return QStringLiteral("Podczas pobierania działek wystąpiły błędy.\rCzy chcesz powtórzyć pobieranie działek w tym samym miejscu ?");
}

TKvoGeoportal2Callback::TKvoGeoportal2Callback(TKind aKind, QString aProgressBarTitle)
    : fKind(aKind), fProgressBarTitle(std::move(aProgressBarTitle))
{
}

void TKvoGeoportal2Callback::JobStarted(TKvoGeoportal2 &) {}

// Only run results -1 and -2 lead to the question; with any other result, or without a CAD client,
// the modal result stays as the job set it.
void TKvoGeoportal2Callback::JobEnded(TKvoGeoportal2 &aJob, int &aModalResult)
{
    if (aJob.RunResult() != -1 && aJob.RunResult() != -2)
        return;
    const auto client = GetCadClientApplication();
    if (!client)
        return;
    if (client->MessageDlg(RepeatQuestion(), TMsgDlgType::mtConfirmation, mbYes | mbNo, 0) != mrYes)
        return;
    aModalResult = 2;
    // The repeat starts once this window has closed, in a window of its own.
    fRepeatPoints = std::make_shared<TPointList>();
    fRepeatPoints->Assign(aJob.OriginalPoints());
}

// A position of -1 is a signal, not progress: a positive aMax claims the window, a negative one
// closes it with the code -aMax. With -1 and -2 the message carries close code 2, which
// RunWithoutWindow returns.
void TKvoGeoportal2Callback::JobProgress(int aPosition, int aMax, bool &aContinue)
{
    TMSB_ProgressBar message(fProgressBarTitle, 0, aMax, aPosition, QString());
    if (aPosition == -1 && aMax > 0)
        message.SetOwnWindow();
    else if (aPosition == -1 && aMax < 0)
        message.SetCloseWindow(quint32(-aMax));
    // The message lives on the stack and is asked for a cancel right after, so subscribers have to
    // answer before Publish returns.
    GetMessageBus().Publish<TMSB_ProgressBar *>(MSB_PROGRESS_BAR_CHANNEL, &message);
    aContinue = !message.IsCancel();
}

void TKvoGeoportal2Callback::StartSameJob(const TSimplePointList *aDefaultPoints)
{
    auto callback = std::make_shared<TKvoGeoportal2Callback>(fKind, fProgressBarTitle);
    switch (fKind) {
    case TKind::Point: TKvoGeoportal2::DzialkaWpunkcie(callback, aDefaultPoints); break;
    case TKind::Rectangle: TKvoGeoportal2::DzialkaProstokat(callback, aDefaultPoints); break;
    case TKind::Line: TKvoGeoportal2::DzialkaNaLinii(callback, aDefaultPoints); break;
    case TKind::Polygon: TKvoGeoportal2::DzialkaNaPoligonie(callback, aDefaultPoints); break;
    }
}

int TKvoGeoportal2Callback::ShowParcelProgressWindow(TKind aKind, const QString &aTitle,
                                                     const TSimplePointList *aDefaultPoints,
                                                     std::shared_ptr<TPointList> &aRepeatPoints)
{
    // Shared by the job and this function, so fRepeatPoints can still be read after the window has
    // closed.
    auto callback = std::make_shared<TKvoGeoportal2Callback>(aKind, aTitle);
    auto work = [callback, aDefaultPoints] {
        // The job gets the callback that this window reads the repeat request from.
        switch (callback->fKind) {
        case TKind::Point: TKvoGeoportal2::DzialkaWpunkcie(callback, aDefaultPoints); break;
        case TKind::Rectangle: TKvoGeoportal2::DzialkaProstokat(callback, aDefaultPoints); break;
        case TKind::Line: TKvoGeoportal2::DzialkaNaLinii(callback, aDefaultPoints); break;
        case TKind::Polygon: TKvoGeoportal2::DzialkaNaPoligonie(callback, aDefaultPoints); break;
        }
    };
    const QString caption = QStringLiteral("Proszę czekać...");
    const QString message = QStringLiteral("Pobieranie działek z GUGiK ULDK");
    const int result = Window() ? Window()(caption, message, work) : RunWithoutWindow(work);
    aRepeatPoints = callback->fRepeatPoints;
    return result;
}

int TKvoGeoportal2Callback::RunCommand(TKind aKind, const QString &aTitle, bool aLoop)
{
    std::shared_ptr<TPointList> repeat;
    bool repeated = false;
    for (;;) {
        // Fresh on each pass, so that an old request cannot trigger another repeat. The points in
        // use stay owned by repeat until their window has returned, as the job only gets a raw
        // pointer to them.
        std::shared_ptr<TPointList> asked;
        const int result = ShowParcelProgressWindow(aKind, aTitle, repeat.get(), asked);
        if (asked) {
            repeat = std::move(asked);
            repeated = true;
            continue;
        }
        // A repeat after errors ends the command, as does a cancelled pick.
        if (repeated || !aLoop || result != 1)
            return result;
    }
}

int TKvoGeoportal2Callback::DzialkaWpunkcie(const QString &aProgressBarTitle)
{
    return RunCommand(TKind::Point, aProgressBarTitle, true);
}

int TKvoGeoportal2Callback::DzialkaProstokat(const QString &aProgressBarTitle)
{
    return RunCommand(TKind::Rectangle, aProgressBarTitle, true);
}

int TKvoGeoportal2Callback::DzialkaNaLinii(const QString &aProgressBarTitle)
{
    return RunCommand(TKind::Line, aProgressBarTitle, false);
}

int TKvoGeoportal2Callback::DzialkaNaPoligonie(const QString &aProgressBarTitle)
{
    return RunCommand(TKind::Polygon, aProgressBarTitle, false);
}
