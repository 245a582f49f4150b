/*
 * Keeps the list of running tasks and tells one listener when a task arrives, reports progress or
 * ends. A task is entered under the address of its object, while the listener gets a number for
 * it, the same number CancelAsync takes. The list has no lock and belongs to the main thread, so
 * progress from another thread travels there through TAsyncExec. TMainThreadAsync is a ready-made
 * task: its builder registers it, its destructor unregisters it, and the list never owns it.
 */
#include "AsyncMan.h"

#include "AsyncExec.h"
#include "SysErrors.h"

#include <QCoreApplication>

#include <algorithm>
#include <vector>

namespace {

// Main-thread state: no lock, the use from other threads is refused instead.
struct TRegistry
{
    std::vector<std::unique_ptr<TAsyncMan::TThreadItem>> fItems;
    std::shared_ptr<TAsyncMan::ICallback> fCallback;
    // Counts up from 1 and is not reset by Finalize, so a late key cannot match a newer task, as a
    // reused object address could.
    quintptr fNextKey = 1;
    bool fPostRoutineAdded = false;
};

TRegistry &Registry()
{
    static TRegistry registry;
    return registry;
}

// One value per thread, null until that thread calls SetThreadHandle, so it needs no lock.
thread_local const void *tCurrentAsyncHandle = nullptr;

void FinalizeTaskManagerAtAppEnd()
{
    TAsyncMan::Finalize();
}

// Also throws when there is no QCoreApplication, because IsMainThread is false then.
void CheckMainThread(const char *aOperation)
{
    if (!IsMainThread())
        throw EAssertionFailed(QStringLiteral("TAsyncMan.%1: called outside the main thread")
                                   .arg(QLatin1String(aOperation)));
}

// Null when the registered object does not implement IThreadDescription; listeners must expect
// that in AsyncArrive.
std::shared_ptr<TAsyncMan::IThreadDescription> DescriptionOf(const TAsyncMan::TThreadItem &aItem)
{
    return std::dynamic_pointer_cast<TAsyncMan::IThreadDescription>(aItem.fCancelable);
}

// Moves the entry out before erasing its slot, so the caller can still use it when the list no
// longer shows it. Gives null when nothing matches.
std::unique_ptr<TAsyncMan::TThreadItem> TakeItem(std::vector<std::unique_ptr<TAsyncMan::TThreadItem>> &aItems,
                                                 const std::function<bool(const TAsyncMan::TThreadItem &)> &aMatch)
{
    auto it = std::find_if(aItems.begin(), aItems.end(), [&](const auto &aItem) { return aMatch(*aItem); });
    if (it == aItems.end())
        return nullptr;
    std::unique_ptr<TAsyncMan::TThreadItem> item = std::move(*it);
    aItems.erase(it);
    return item;
}

// The queued form of a progress report from another thread; holds the report.
struct TQueuedProgress
{
    // Only compared with the registered handles, never dereferenced, so the object may be gone by
    // the time the report runs.
    const void *fHandle;
    std::shared_ptr<TAsyncMan::IThreadProgress> fProgress;
};

} // namespace

void TAsyncMan::RegisterAsync(const void *aHandle, std::shared_ptr<ICancelable> aCancelable)
{
    CheckMainThread("RegisterAsync");
    TRegistry &registry = Registry();
    if (FindItem(aHandle))
        throw EAssertionFailed(QStringLiteral("TAsyncMan.RegisterAsync: the object is registered already"));
    if (!registry.fPostRoutineAdded) {
        registry.fPostRoutineAdded = true;
        qAddPostRoutine(FinalizeTaskManagerAtAppEnd);
    }
    auto item = std::make_unique<TThreadItem>();
    item->fKey = registry.fNextKey++;
    item->fHandle = aHandle;
    item->fCancelable = std::move(aCancelable);
    // Key and description are taken before the entry moves into the list; the listener may change
    // the list, so the entry is not touched after the call.
    const quintptr key = item->fKey;
    auto description = DescriptionOf(*item);
    registry.fItems.push_back(std::move(item));
    // The local copy keeps the listener alive even if it replaces itself during the call.
    if (auto callback = registry.fCallback)
        callback->AsyncArrive(key, std::move(description));
}

void TAsyncMan::UnregisterAsync(const void *aHandle)
{
    CheckMainThread("UnregisterAsync");
    TRegistry &registry = Registry();
    std::unique_ptr<TThreadItem> item =
        TakeItem(registry.fItems, [aHandle](const TThreadItem &aItem) { return aItem.fHandle == aHandle; });
    // An unknown handle is normal: CancelAsync and Finalize take the entry out first, and the
    // task's destructor still comes here afterwards.
    if (!item)
        return;
    if (auto callback = registry.fCallback)
        callback->AsyncDone(item->fKey);
    // the entry (and the reference to the work it holds) goes here
}

// The pointer is good only until the entry is removed; growth of the list does not move the entry
// itself.
const TAsyncMan::TThreadItem *TAsyncMan::FindItem(const void *aHandle)
{
    CheckMainThread("FindItem");
    for (const auto &item : Registry().fItems)
        if (item->fHandle == aHandle)
            return item.get();
    return nullptr;
}

void TAsyncMan::DoProgressUpdate(const void *aHandle, std::shared_ptr<IThreadProgress> aProgress)
{
    CheckMainThread("DoProgressUpdate");
    auto callback = Registry().fCallback;
    if (!callback)
        return;
    // A report that was queued before its task left the list finds no entry here and is dropped.
    if (const TThreadItem *item = FindItem(aHandle))
        callback->AsyncProgress(item->fKey, std::move(aProgress));
}

void TAsyncMan::ProgressUpdate(const void *aHandle, std::shared_ptr<IThreadProgress> aProgress)
{
    if (IsMainThread()) {
        DoProgressUpdate(aHandle, std::move(aProgress));
        return;
    }
    TAsyncExec::AsyncExec(std::make_shared<TAsyncData<TQueuedProgress>>(
        TQueuedProgress{aHandle, std::move(aProgress)}, true,
        [](const TQueuedProgress &aReport) { DoProgressUpdate(aReport.fHandle, aReport.fProgress); }));
}

void TAsyncMan::SetThreadHandle(const void *aHandle)
{
    tCurrentAsyncHandle = aHandle;
}

const void *TAsyncMan::CurrentAsyncHandle()
{
    return tCurrentAsyncHandle;
}

void TAsyncMan::SetCallback(std::shared_ptr<ICallback> aCallback)
{
    CheckMainThread("SetCallback");
    Registry().fCallback = std::move(aCallback);
}

// The old listener sees every listed task end and the new one sees those still listed arrive,
// under unchanged keys. With tasks 3 and 5 listed, the old one gets AsyncDone(3) and AsyncDone(5),
// then the new one AsyncArrive for 3 and 5. The tasks themselves are not disturbed.
void TAsyncMan::ReloadCallback(std::shared_ptr<ICallback> aCallback)
{
    CheckMainThread("ReloadCallback");
    TRegistry &registry = Registry();
    // Keys first: a listener may change the list while it is told.
    const auto keys = [&registry] {
        std::vector<quintptr> result;
        for (const auto &item : registry.fItems)
            result.push_back(item->fKey);
        return result;
    };
    if (auto old = registry.fCallback)
        for (quintptr key : keys())
            old->AsyncDone(key);
    registry.fCallback = aCallback;
    if (!aCallback)
        return;
    for (quintptr key : keys()) {
        // looked up again: an earlier call may have changed the list
        const auto it = std::find_if(registry.fItems.begin(), registry.fItems.end(),
                                     [key](const auto &aItem) { return aItem->fKey == key; });
        if (it != registry.fItems.end())
            aCallback->AsyncArrive(key, DescriptionOf(**it));
    }
}

void TAsyncMan::CancelAsync(quintptr aHandle)
{
    CheckMainThread("CancelAsync");
    // Taken out before Cancel runs, so cancel code may unregister or free the task without
    // upsetting the list. The listener gets no AsyncDone for it, neither here nor from the later
    // UnregisterAsync.
    std::unique_ptr<TThreadItem> item =
        TakeItem(Registry().fItems, [aHandle](const TThreadItem &aItem) { return aItem.fKey == aHandle; });
    if (item && item->fCancelable)
        item->fCancelable->Cancel();
}

void TAsyncMan::CancelDisable(quintptr, bool)
{
}

int TAsyncMan::Count()
{
    CheckMainThread("Count");
    return static_cast<int>(Registry().fItems.size());
}

void TAsyncMan::Finalize()
{
    TRegistry &registry = Registry();
    std::vector<std::unique_ptr<TThreadItem>> items;
    // The list is emptied first: a Cancel that unregisters its task then finds nothing, and the
    // loop below walks a vector nobody else can change.
    items.swap(registry.fItems);
    for (const auto &item : items) {
        if (!item->fCancelable)
            continue;
        // Caught per task, so that one failing Cancel does not keep the others from being stopped.
        try {
            item->fCancelable->Cancel();
        } catch (const Exception &e) {
            qWarning("TAsyncMan: stopping a task failed: %s", qUtf8Printable(e.Message()));
        } catch (const std::exception &e) {
            qWarning("TAsyncMan: stopping a task failed: %s", e.what());
        }
    }
    registry.fCallback.reset();
    items.clear();
}

// ---- TMainThreadAsync

TMainThreadAsync::TMainThreadAsync(TOnCancel aOnCancel, QString aTaskTitle, QString aTaskDescription,
                                   QString aTaskTag)
    : fOnCancel(std::move(aOnCancel)), fTaskTitle(std::move(aTaskTitle)),
      fTaskDescription(std::move(aTaskDescription)), fTaskTag(std::move(aTaskTag))
{
}

TMainThreadAsync::~TMainThreadAsync()
{
    // UnregisterAsync throws outside the main thread, and an exception leaving a destructor would
    // end the program.
    try {
        TAsyncMan::UnregisterAsync(dynamic_cast<const void *>(this));
    } catch (const Exception &e) {
        qWarning("TMainThreadAsync: %s", qUtf8Printable(e.Message()));
    }
}

void TMainThreadAsync::SetProgress(int aCurrentPosition, int aProgressMax, const QString &aProgressTitle)
{
    // A negative position keeps the stored values and just reports again. A maximum of zero or
    // less, or an empty title, keeps the former one: after (1, 10, "Read"), a call with (5, 0, "")
    // gives 5 of 10, still titled "Read".
    if (aCurrentPosition >= 0) {
        fProgress = aCurrentPosition;
        if (aProgressMax > 0)
            fProgressMax = aProgressMax;
        if (!aProgressTitle.isEmpty())
            fProgressTitle = aProgressTitle;
    }
    // Not owned by the list: an alias without ownership of this object.
    TAsyncMan::DoProgressUpdate(dynamic_cast<const void *>(this),
                                std::shared_ptr<TAsyncMan::IThreadProgress>(std::shared_ptr<void>(), this));
}

void TMainThreadAsync::Cancel()
{
    // Set before the handler is called, so Canceled already answers true inside it.
    fCanceled.store(true);
    if (fOnCancel)
        fOnCancel(*this);
}

bool TMainThreadAsync::Canceled()
{
    return fCanceled.load();
}

// ---- TMainThreadAsync::TBuilder

TMainThreadAsync::TBuilder::TBuilder(TOnCancel aOnCancel) : fOnCancel(std::move(aOnCancel)) {}

std::shared_ptr<TMainThreadAsync::TBuilder> TMainThreadAsync::TBuilder::Create(TOnCancel aOnCancel)
{
    if (!aOnCancel)
        throw EAssertionFailed(QStringLiteral("TMainThreadAsync.TBuilder.Create: a cancel procedure is required"));
    return std::shared_ptr<TBuilder>(new TBuilder(std::move(aOnCancel)));
}

std::shared_ptr<TMainThreadAsync::TBuilder>
TMainThreadAsync::TBuilder::WithTitleAndDescription(const QString &aTaskTitle, const QString &aTaskDescription)
{
    fTaskTitle = aTaskTitle;
    fTaskDescription = aTaskDescription;
    // Needs the builder to be held by a shared_ptr, which Create ensures.
    return shared_from_this();
}

std::shared_ptr<TMainThreadAsync::TBuilder> TMainThreadAsync::TBuilder::WithTaskTag(const QString &aTaskTag)
{
    fTaskTag = aTaskTag;
    return shared_from_this();
}

std::shared_ptr<IBuilderIntf<std::unique_ptr<TMainThreadAsync>>> TMainThreadAsync::TBuilder::GetBuilder()
{
    return shared_from_this();
}

std::unique_ptr<TMainThreadAsync> TMainThreadAsync::TBuilder::Build()
{
    // The fields are copied, so one builder can build several tasks. If registering throws, the
    // new object is freed here.
    std::unique_ptr<TMainThreadAsync> work(new TMainThreadAsync(fOnCancel, fTaskTitle, fTaskDescription, fTaskTag));
    // Listed without ownership: the owner frees it, and its destructor takes it off the list.
    TAsyncMan::RegisterAsync(dynamic_cast<const void *>(work.get()),
                             std::shared_ptr<ICancelable>(std::shared_ptr<void>(), work.get()));
    return work;
}
