/*
 * Shows the running background tasks in a single monitor window, one strip per task handle.
 * Constructing the window registers a callback with TAsyncMan, and the callback passes arrivals,
 * progress and endings on to the window, which keeps its strips in a map by handle. Closing or
 * destroying the window unregisters the callback. The open window and the callback are held in two
 * file-level variables, which the constructor, Start, Stop and the destructor must keep in step.
 */
#include "AsyncItemsList.h"

#include "AsyncExec.h"
#include "AsyncItemFrame.h"
#include "LangUi.h"
#include "SysErrors.h"

#include <QCloseEvent>
#include <QLabel>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// Set by the constructor and cleared by the destructor; not owning, since the window frees itself
// on closing.
TfrmAsyncItemsList *gOpenMonitor = nullptr;
std::shared_ptr<TAsyncCallback> gCallback;

// Takes the strip of aHandle off the list; null when there is none.
TfrmAsyncItem *TakeFrame(std::map<quintptr, TfrmAsyncItem *> &aFrames, quintptr aHandle)
{
    const auto found = aFrames.find(aHandle);
    if (found == aFrames.end())
        return nullptr;
    // Read before the erase, which invalidates the iterator.
    TfrmAsyncItem *frame = found->second;
    aFrames.erase(found);
    return frame;
}

} // namespace

// --- TAsyncCallback -------------------------------------------------------------------------

void TAsyncCallback::Start()
{
    // A new callback has no window yet; the monitor's constructor attaches itself afterwards.
    gCallback = std::make_shared<TAsyncCallback>();
    TAsyncMan::SetCallback(gCallback);
}

void TAsyncCallback::Stop()
{
    // Cleared first, so Current() already returns null while TAsyncMan lets go of its reference.
    gCallback.reset();
    try {
        TAsyncMan::SetCallback(nullptr);
    } catch (...) {
        // Closing goes on whatever the last reference's release raises.
    }
}

std::shared_ptr<TAsyncCallback> TAsyncCallback::Current()
{
    return gCallback;
}

void TAsyncCallback::AsyncArrive(quintptr aHandle, std::shared_ptr<TAsyncMan::IThreadDescription> aDescription)
{
    // Without a window the event is dropped.
    if (fMyForm)
        fMyForm->AsyncArrive(aHandle, aDescription);
}

void TAsyncCallback::AsyncDone(quintptr aHandle)
{
    if (fMyForm)
        fMyForm->AsyncDone(aHandle);
}

void TAsyncCallback::AsyncProgress(quintptr aHandle, std::shared_ptr<TAsyncMan::IThreadProgress> aProgress)
{
    if (fMyForm)
        fMyForm->AsyncProgress(aHandle, aProgress);
}

// --- TfrmAsyncItemsList -----------------------------------------------------------------------

TfrmAsyncItemsList *TfrmAsyncItemsList::ShowNow()
{
    if (!gOpenMonitor)
        new TfrmAsyncItemsList(nullptr); // frees itself when closed
    // The constructor has set gOpenMonitor by now; had it thrown, this line would not be reached.
    gOpenMonitor->show();
    gOpenMonitor->raise();
    gOpenMonitor->activateWindow();
    return gOpenMonitor;
}

TfrmAsyncItemsList *TfrmAsyncItemsList::OpenMonitor()
{
    return gOpenMonitor;
}

TfrmAsyncItemsList::TfrmAsyncItemsList(QWidget *aOwner) : QWidget(aOwner, Qt::Tool)
{
    // Thrown before any shared state is touched, so the monitor already open keeps working.
    if (gOpenMonitor)
        throw Exception(QStringLiteral("Już jestem :-)"));
    setObjectName(QStringLiteral("frmAsyncItemsList"));
    setWindowTitle(QStringLiteral("Zadania w tle"));
    setMinimumSize(290, 90);
    setAttribute(Qt::WA_DeleteOnClose); // closing frees the window and its strips

    fStripHost = new QWidget;
    fStripHost->setObjectName(QStringLiteral("pnlStrips"));
    // Each TfrmAsyncItem looks up this layout through its parent and appends itself to it.
    auto *strips = new QVBoxLayout(fStripHost);
    strips->setContentsMargins(0, 0, 0, 0);
    strips->setSpacing(0);

    LabelLazy = new QLabel(QStringLiteral("Brak zadań do wykonania."));
    LabelLazy->setObjectName(QStringLiteral("LabelLazy"));
    LabelLazy->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    LabelLazy->setAlignment(Qt::AlignCenter);

    // Strips stack at the top; the "no task" panel fills what is left.
    auto *content = new QWidget;
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    contentLayout->addWidget(fStripHost);
    contentLayout->addWidget(LabelLazy, 1);

    fScroll = new QScrollArea(this);
    fScroll->setObjectName(QStringLiteral("sbxItems"));
    fScroll->setFrameShape(QFrame::NoFrame);
    fScroll->setWidgetResizable(true);
    fScroll->setWidget(content);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(fScroll);

    resize(543, 164);

    if (!gCallback)
        TAsyncCallback::Start();
    // Window and callback are linked before the reload, so that tasks reported during that call
    // already get their strips.
    gCallback->fMyForm = this;
    gOpenMonitor = this;
    try {
        TAsyncMan::ReloadCallback(gCallback);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the registration
        // has to be undone here.
        gOpenMonitor = nullptr;
        TAsyncCallback::Stop();
        throw;
    }
    UpdateLazy();
    TranslateForm(this, QStringLiteral("TfrmAsyncItemsList"));
}

TfrmAsyncItemsList::~TfrmAsyncItemsList()
{
    // A monitor freed without being closed must not leave a listener behind either.
    if (gCallback && (gCallback->fMyForm == this || !gCallback->fMyForm))
        TAsyncCallback::Stop();
    // Only the pointers go; the strips are child widgets and are deleted with the window.
    fFrames.clear();
    if (gOpenMonitor == this)
        gOpenMonitor = nullptr;
}

void TfrmAsyncItemsList::showEvent(QShowEvent *aEvent)
{
    QWidget::showEvent(aEvent);
    // Spontaneous show events come from the window system, for instance on restoring a minimised
    // window, and need no new translation.
    if (!aEvent->spontaneous())
        FormShow();
}

void TfrmAsyncItemsList::closeEvent(QCloseEvent *aEvent)
{
    QWidget::closeEvent(aEvent);
    // Listening ends at the close itself and does not wait for the window to be freed.
    FormClose();
}

void TfrmAsyncItemsList::FormShow()
{
    TranslateForm(this, QStringLiteral("TfrmAsyncItemsList"));
}

void TfrmAsyncItemsList::FormClose()
{
    // Freeing after closing is WA_DeleteOnClose, set at creation.
    TAsyncCallback::Stop();
}

TfrmAsyncItem *TfrmAsyncItemsList::Frame(quintptr aHandle) const
{
    const auto found = fFrames.find(aHandle);
    return found == fFrames.end() ? nullptr : found->second;
}

void TfrmAsyncItemsList::AsyncArrive(quintptr aHandle,
                                     const std::shared_ptr<TAsyncMan::IThreadDescription> &aDescription)
{
    // A handle that already has a strip is left alone, so a repeated arrival makes no second one.
    // A missing description gives a low strip with an empty title.
    if (fFrames.find(aHandle) == fFrames.end()) {
        const QString title = aDescription ? aDescription->GetTitle() : QString();
        const QString description = aDescription ? aDescription->GetDescription() : QString();
        auto *frame = new TfrmAsyncItem(fStripHost, title, description);
        frame->SetCancelProc(aHandle, [this](quintptr aTask) { StopTask(aTask); });
        frame->show();
        fFrames.emplace(aHandle, frame);
    }
    UpdateLazy();
}

void TfrmAsyncItemsList::AsyncProgress(quintptr aHandle,
                                       const std::shared_ptr<TAsyncMan::IThreadProgress> &aProgress)
{
    // Progress for a task that is finished, stopped or unknown finds no strip and is ignored.
    TfrmAsyncItem *frame = Frame(aHandle);
    if (frame && aProgress)
        frame->SetProgress(aProgress->GetProgress(), aProgress->GetProgressMax());
}

void TfrmAsyncItemsList::AsyncDone(quintptr aHandle)
{
    // The strip leaves the map at once but stays visible until its timer ends. After the last task
    // the "no task" panel therefore appears together with the strip saying "Done".
    if (TfrmAsyncItem *frame = TakeFrame(fFrames, aHandle))
        frame->Done();
    UpdateLazy();
}

void TfrmAsyncItemsList::StopTask(quintptr aHandle)
{
    // Taking the strip off the map first means that an AsyncDone arriving for this handle later
    // finds nothing to touch. A handle no longer listed is not cancelled again.
    if (TfrmAsyncItem *frame = TakeFrame(fFrames, aHandle)) {
        // The strip's own click is still being handled: it goes off the window now and is
        // freed afterwards.
        frame->hide();
        // Without a parent the strip is no longer deleted along with the window, which leaves its
        // release to AsyncDestroy alone.
        frame->setParent(nullptr);
        TAsyncExec::AsyncDestroy(frame);
        TAsyncMan::CancelAsync(aHandle);
    }
    UpdateLazy();
}

void TfrmAsyncItemsList::UpdateLazy()
{
    LabelLazy->setVisible(fFrames.empty());
}
