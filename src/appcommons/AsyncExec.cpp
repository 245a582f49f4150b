#include "AsyncExec.h"

#include "SysErrors.h"
#include "DebugLog.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QtGlobal>

#include <algorithm>
#include <deque>
#include <exception>
#include <mutex>

namespace {

struct TQueue
{
    std::mutex fLock;
    QObject *fReceiver = nullptr; // lives in the main thread; owned here
    std::deque<std::shared_ptr<TAsyncExec::IAsyncData>> fPending;
    TAsyncExec::TErrorHandler fErrorHandler;
    bool fPostRoutineAdded = false;
};

TQueue &Queue()
{
    static TQueue queue;
    return queue;
}

void ReportError(const QString &aMessage)
{
    TAsyncExec::TErrorHandler handler;
    {
        std::lock_guard guard(Queue().fLock);
        handler = Queue().fErrorHandler;
    }
    if (handler) {
        handler(aMessage);
        return;
    }
    DebugLog(QStringLiteral("TAsyncExec: ") + aMessage);
    qCritical("%s", qUtf8Printable(aMessage));
}

void FinalizeExecQueueAtAppEnd()
{
    TAsyncExec::Finalize();
}

// Called with the queue's lock held. The receiver is pushed to the application's thread when it
// is made on another one, so that queued calls always run on the main thread.
bool EnsureReceiver(TQueue &aQueue)
{
    if (aQueue.fReceiver)
        return true;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return false;
    aQueue.fReceiver = new QObject;
    if (aQueue.fReceiver->thread() != app->thread())
        aQueue.fReceiver->moveToThread(app->thread());
    if (!aQueue.fPostRoutineAdded) {
        aQueue.fPostRoutineAdded = true;
        qAddPostRoutine(FinalizeExecQueueAtAppEnd);
    }
    return true;
}

// Main thread: take the first entry with this identity out of the list, then run it with the
// lock released, so that the work may queue more work.
void RunQueued(const TAsyncExec::IAsyncData *aKey)
{
    std::shared_ptr<TAsyncExec::IAsyncData> entry;
    {
        TQueue &queue = Queue();
        std::lock_guard guard(queue.fLock);
        auto it = std::find_if(queue.fPending.begin(), queue.fPending.end(),
                               [aKey](const auto &item) { return item.get() == aKey; });
        if (it == queue.fPending.end())
            return;
        entry = std::move(*it);
        queue.fPending.erase(it);
    }
    // Qt's event loop must not see an exception: report it as the message loop would.
    try {
        entry->Execute();
    } catch (const Exception &e) {
        ReportError(e.Message());
    } catch (const std::exception &e) {
        ReportError(QString::fromUtf8(e.what()));
    } catch (...) {
        ReportError(QStringLiteral("Unknown exception"));
    }
}

} // namespace

bool IsMainThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void TAsyncExec::AsyncExec(std::shared_ptr<IAsyncData> aAsyncData)
{
    if (!aAsyncData)
        return;
    std::shared_ptr<IAsyncData> notQueued;
    {
        TQueue &queue = Queue();
        std::lock_guard guard(queue.fLock);
        if (!EnsureReceiver(queue)) {
            notQueued = std::move(aAsyncData);
        } else {
            const IAsyncData *key = aAsyncData.get();
            queue.fPending.push_back(std::move(aAsyncData));
            // Posted under the lock so that Finalize cannot delete the receiver in between;
            // posting only appends to Qt's event queue and never calls back into ours.
            QMetaObject::invokeMethod(queue.fReceiver, [key]() { RunQueued(key); },
                                      Qt::QueuedConnection);
        }
    }
    if (notQueued)
        qWarning("TAsyncExec: no QCoreApplication, queued work released without running");
    // notQueued is released here, outside the lock
}

void TAsyncExec::SetErrorHandler(TErrorHandler aHandler)
{
    std::lock_guard guard(Queue().fLock);
    Queue().fErrorHandler = std::move(aHandler);
}

int TAsyncExec::PendingCount()
{
    std::lock_guard guard(Queue().fLock);
    return static_cast<int>(Queue().fPending.size());
}

void TAsyncExec::Finalize()
{
    std::deque<std::shared_ptr<IAsyncData>> pending;
    QObject *receiver = nullptr;
    {
        TQueue &queue = Queue();
        std::lock_guard guard(queue.fLock);
        pending.swap(queue.fPending);
        receiver = queue.fReceiver;
        queue.fReceiver = nullptr;
    }
    // Deleting the receiver discards the queued calls still addressed to it.
    if (receiver) {
        if (receiver->thread() == QThread::currentThread())
            delete receiver;
        else
            receiver->deleteLater();
    }
    pending.clear(); // releases the entries that never ran, outside the lock
}
