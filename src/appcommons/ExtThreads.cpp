#include "ExtThreads.h"

#include <chrono>
#include <thread>

void TStartFlag::SetEvent()
{
    {
        std::lock_guard guard(fLock);
        fSignalled = true;
    }
    fSignal.notify_one();
}

bool TStartFlag::WaitFor(int aTimeOutMs)
{
    std::unique_lock lock(fLock);
    const auto signalled = [this]() { return fSignalled; };
    if (aTimeOutMs < 0)
        fSignal.wait(lock, signalled);
    else if (!fSignal.wait_for(lock, std::chrono::milliseconds(aTimeOutMs), signalled))
        return false;
    fSignalled = false; // automatic reset
    return true;
}

// The end of a worker, queued to the main thread. Released without running (queue shut down),
// it only lets go of the runnable.
class TThreadRunable::TThreadEnd : public TAsyncExec::IAsyncData
{
public:
    explicit TThreadEnd(std::shared_ptr<TThreadRunable> aThread) : fThread(std::move(aThread)) {}
    ~TThreadEnd() override
    {
        if (!fRan)
            fThread->Release();
    }
    void Execute() override
    {
        fRan = true;
        fThread->DoTerminate();
    }

private:
    std::shared_ptr<TThreadRunable> fThread;
    bool fRan = false;
};

TThreadRunable::TThreadRunable(std::shared_ptr<IThreadRunable> aThreadRunable, int aStartTimeOut,
                               std::shared_ptr<TStartFlag> aStartFlag)
    : fStartFlag(std::move(aStartFlag)), fStartTimeOut(aStartTimeOut),
      fThreadRunable(std::move(aThreadRunable))
{
}

TThreadRunable::~TThreadRunable() = default;

std::shared_ptr<TThreadRunable> TThreadRunable::Create(std::shared_ptr<IThreadRunable> aThreadRunable)
{
    return Create(std::move(aThreadRunable), InfiniteTimeOut, nullptr);
}

std::shared_ptr<TThreadRunable> TThreadRunable::Create(std::shared_ptr<IThreadRunable> aThreadRunable,
                                                       int aStartTimeOut,
                                                       std::shared_ptr<TStartFlag> aStartFlag)
{
    std::shared_ptr<TThreadRunable> thread(
        new TThreadRunable(std::move(aThreadRunable), aStartTimeOut, std::move(aStartFlag)));
    // The worker owns the thread object until it hands it over to its queued end; the thread
    // is detached because the object is freed on the main thread, not joined there.
    std::thread worker(&TThreadRunable::ThreadMain, thread);
    thread->fHandle.store(static_cast<quintptr>(worker.native_handle()));
    worker.detach();
    return thread;
}

void TThreadRunable::ThreadMain(std::shared_ptr<TThreadRunable> aSelf)
{
    TThreadRunable &self = *aSelf;
    const bool start = !self.fStartFlag || self.fStartFlag->WaitFor(self.fStartTimeOut);
    if (start) {
        try {
            self.fThreadRunable->Run();
        } catch (...) {
            self.fReturnValue.store(-1);
        }
    }
    // Nothing of the thread object is touched after this: the main thread may free it.
    TAsyncExec::AsyncExec(std::make_shared<TThreadEnd>(std::move(aSelf)));
}

bool TThreadRunable::Terminate()
{
    std::lock_guard guard(fStateLock);
    if (fEnded)
        return false;
    fTerminated = true;
    return true;
}

bool TThreadRunable::Terminated() const
{
    std::lock_guard guard(fStateLock);
    return fTerminated;
}

int TThreadRunable::ReturnValue() const
{
    return fReturnValue.load();
}

quintptr TThreadRunable::Handle() const
{
    return fHandle.load();
}

void TThreadRunable::DoTerminate()
{
    bool canceled;
    {
        std::lock_guard guard(fStateLock);
        fEnded = true;
        canceled = fTerminated || fReturnValue.load() != 0;
    }
    // Released when this returns, also when an end handler raised; this may free the task.
    const std::shared_ptr<IThreadRunable> runable = std::move(fThreadRunable);
    if (!runable)
        return;
    if (canceled)
        runable->ThreadCanceled(*this);
    else
        runable->ThreadFinished(*this);
}

void TThreadRunable::Release()
{
    {
        std::lock_guard guard(fStateLock);
        fEnded = true;
    }
    fThreadRunable.reset();
}
