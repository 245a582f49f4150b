// Background tasks: a task takes a parameter value, computes a result on a worker thread of its
// own and hands the result back on the main thread. Around the work it offers a preparation step
// on the caller's thread, a completion step and a cancellation step on the main thread,
// cancellation through its cancel handle and the freeing of parameters and results when it goes.
// TAsyncTaskProgress adds progress reports that reach the main thread. The ends and the reports
// travel through the main-thread queue (TAsyncExec), so a QCoreApplication must exist.
#pragma once

#include "AsyncExec.h"
#include "SysErrors.h"

#include <QCoreApplication>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

class TThreadRunable;

/// \brief The work itself, called on the worker thread.
class IRunable
{
public:
    virtual ~IRunable() = default;
    virtual void Run() = 0;
};

/// \brief A worker's two ends, called on the main thread.
class IThreadRunable : public virtual IRunable
{
public:
    virtual void ThreadFinished(TThreadRunable &aThread) = 0;
    virtual void ThreadCanceled(TThreadRunable &aThread) = 0;
};

/// \brief Request a stop; ask whether a stop was requested.
class ICancelable
{
public:
    virtual ~ICancelable() = default;
    virtual void Cancel() = 0;
    virtual bool Canceled() = 0;
};

/// \brief Starts a task, once; hands out its cancel handle.
class IAsyncTaskRunner
{
public:
    virtual ~IAsyncTaskRunner() = default;
    virtual void Execute(std::shared_ptr<ICancelable> &aCancelable) = 0;
};

/// \brief Progress reports of the work, from the worker thread or the main thread.
template<class TProgress>
class IProgressable
{
public:
    virtual ~IProgressable() = default;
    virtual void SendProgress(const TProgress &aProgress) = 0;
};

/// \brief Wait limit meaning "no limit".
inline constexpr int InfiniteTimeOut = -1;

/// \brief Unnamed event with automatic reset, initially not signalled.
class TStartFlag
{
public:
    void SetEvent();
    /// \brief Waits until signalled (true, and resets the event) or until aTimeOutMs pass.
    bool WaitFor(int aTimeOutMs);

private:
    std::mutex fLock;
    std::condition_variable fSignal;
    bool fSignalled = false;
};

/// \brief A thin worker thread that runs an IThreadRunable and reports its end on the main
/// thread (ThreadCanceled when the run raised or a stop was requested, else ThreadFinished).
/// The thread object frees itself once its end has been handled.
class TThreadRunable
{
public:
    static std::shared_ptr<TThreadRunable> Create(std::shared_ptr<IThreadRunable> aThreadRunable);
    /// \brief Starts at once; the run waits for aStartFlag (when given) at most aStartTimeOut ms
    /// and is skipped when the wait ends unsignalled (the end is then a normal one).
    static std::shared_ptr<TThreadRunable> Create(std::shared_ptr<IThreadRunable> aThreadRunable,
                                                  int aStartTimeOut,
                                                  std::shared_ptr<TStartFlag> aStartFlag);
    ~TThreadRunable();
    TThreadRunable(const TThreadRunable &) = delete;
    TThreadRunable &operator=(const TThreadRunable &) = delete;

    /// \brief Asks the thread to terminate (only sets the flag); false when its end was decided
    /// already, so the request can no longer change it.
    bool Terminate();
    bool Terminated() const;
    /// \brief 0 after a normal run, -1 when the run raised.
    int ReturnValue() const;
    /// \brief The platform handle of the thread.
    quintptr Handle() const;

private:
    class TThreadEnd;
    TThreadRunable(std::shared_ptr<IThreadRunable> aThreadRunable, int aStartTimeOut,
                   std::shared_ptr<TStartFlag> aStartFlag);
    static void ThreadMain(std::shared_ptr<TThreadRunable> aSelf);
    void DoTerminate();
    void Release();

    std::shared_ptr<TStartFlag> fStartFlag;
    int fStartTimeOut;
    std::shared_ptr<IThreadRunable> fThreadRunable;
    mutable std::mutex fStateLock;
    bool fTerminated = false; // guarded by fStateLock
    bool fEnded = false;      // the end has been decided; guarded by fStateLock
    std::atomic<int> fReturnValue{0};
    std::atomic<quintptr> fHandle{0};
};

/// \brief A background task. Hold it by std::shared_ptr (Create or New); configure it on the main
/// thread with the chaining setters, then Build and Execute it once. The worker holds the task
/// until its end has been handled, so callers may drop every reference after Execute. A pointer
/// parameter or result is owned by the task and deleted when it goes (see DoFreeResult).
template<class TIn, class TOut>
class TAsyncTask : public virtual IAsyncTaskRunner,
                   public virtual ICancelable,
                   public virtual IThreadRunable,
                   public std::enable_shared_from_this<TAsyncTask<TIn, TOut>>
{
public:
    using TProc = std::function<void()>;
    using TDoInBackgroundFunc =
        std::function<void(const TIn &aParams, const std::shared_ptr<ICancelable> &aCancelable,
                           TOut &aResult)>;
    using TOnPostExecuteProc = std::function<void(const TOut &aResult)>;
    using TOnCanceled = std::function<void(const TOut &aResult, int aReturnValue)>;
    using TFreeResultProc = std::function<void(TOut &aResult)>;
    using TFreeParamsProc = std::function<void(TIn &aParams)>;

    /// \brief Every handler bound to its virtual hook (DoPreExecute, DoInBackground, ...).
    TAsyncTask() { BindHooks(); }
    /// \brief Work and completion bound to the hooks.
    explicit TAsyncTask(TIn aParams) : TAsyncTask() { fParams = std::move(aParams); }
    /// \brief Completion bound to the hook.
    TAsyncTask(TIn aParams, TDoInBackgroundFunc aDoInBackground) : TAsyncTask()
    {
        fParams = std::move(aParams);
        fDoInBackground = std::move(aDoInBackground);
    }
    TAsyncTask(TIn aParams, TDoInBackgroundFunc aDoInBackground, TOnPostExecuteProc aOnPostExecute)
        : TAsyncTask()
    {
        fParams = std::move(aParams);
        fDoInBackground = std::move(aDoInBackground);
        fOnPostExecute = std::move(aOnPostExecute);
    }
    ~TAsyncTask() override { FreeValues(); }
    TAsyncTask(const TAsyncTask &) = delete;
    TAsyncTask &operator=(const TAsyncTask &) = delete;

    /// \brief Makes a task of class TTask (this class or one derived from it), held so that the
    /// free handlers run while the whole object still exists (overridden hooks included).
    template<class TTask = TAsyncTask, class... TArgs>
    static std::shared_ptr<TTask> New(TArgs &&...aArgs)
    {
        return std::shared_ptr<TTask>(new TTask(std::forward<TArgs>(aArgs)...), [](TTask *aTask) {
            static_cast<TAsyncTask *>(aTask)->FreeValues();
            delete aTask;
        });
    }
    static std::shared_ptr<TAsyncTask> Create() { return New(); }
    static std::shared_ptr<TAsyncTask> Create(TIn aParams) { return New(std::move(aParams)); }
    static std::shared_ptr<TAsyncTask> Create(TIn aParams, TDoInBackgroundFunc aDoInBackground)
    {
        return New(std::move(aParams), std::move(aDoInBackground));
    }
    static std::shared_ptr<TAsyncTask> Create(TIn aParams, TDoInBackgroundFunc aDoInBackground,
                                              TOnPostExecuteProc aOnPostExecute)
    {
        return New(std::move(aParams), std::move(aDoInBackground), std::move(aOnPostExecute));
    }

    // Setters: allowed only before Execute (an assertion error afterwards, the handler kept);
    // an empty handler switches its step off. They return the task so that calls chain.
    std::shared_ptr<TAsyncTask> SetOnPreExecute(TProc aValue)
    {
        CheckNotStarted("SetOnPreExecute");
        fOnPreExecute = std::move(aValue);
        return Self();
    }
    std::shared_ptr<TAsyncTask> SetDoInBackground(TDoInBackgroundFunc aValue)
    {
        CheckNotStarted("SetDoInBackground");
        fDoInBackground = std::move(aValue);
        return Self();
    }
    std::shared_ptr<TAsyncTask> SetOnPostExecute(TOnPostExecuteProc aValue)
    {
        CheckNotStarted("SetOnPostExecute");
        fOnPostExecute = std::move(aValue);
        return Self();
    }
    std::shared_ptr<TAsyncTask> SetOnCanceled(TOnCanceled aValue)
    {
        CheckNotStarted("SetOnCanceled");
        fOnCanceled = std::move(aValue);
        return Self();
    }
    std::shared_ptr<TAsyncTask> SetFreeResult(TFreeResultProc aValue)
    {
        CheckNotStarted("SetFreeResult");
        fFreeResult = std::move(aValue);
        return Self();
    }
    std::shared_ptr<TAsyncTask> SetFreeParams(TFreeParamsProc aValue)
    {
        CheckNotStarted("SetFreeParams");
        fFreeParams = std::move(aValue);
        return Self();
    }

    /// \brief The task as its runner.
    std::shared_ptr<IAsyncTaskRunner> Build() { return Self(); }

    /// \brief The platform handle of the worker while one exists, else 0.
    quintptr ThreadHandle() const
    {
        std::lock_guard guard(fLocker);
        return fThread ? fThread->Handle() : 0;
    }

    /// \brief Starts the task: the pre-execute handler runs here, on the caller's thread, then the
    /// worker starts. A second call fails with an assertion error.
    void Execute(std::shared_ptr<ICancelable> &aCancelable) override
    {
        const auto self = Self();
        aCancelable = self;
        if (!QCoreApplication::instance())
            throw EAssertionFailed(QStringLiteral("TAsyncTask.Execute: no QCoreApplication"));
        std::shared_ptr<TStartFlag> startFlag;
        {
            std::lock_guard guard(fLocker);
            if (fStartFlag)
                throw EAssertionFailed(QStringLiteral("TAsyncTask.Execute: the task was started already"));
            fStartFlag = std::make_shared<TStartFlag>();
            startFlag = fStartFlag;
        }
        CallPreExecute();
        // The worker waits for the flag, so it cannot reach the work before fThread is stored.
        std::shared_ptr<TThreadRunable> thread;
        try {
            thread = TThreadRunable::Create(self, InfiniteTimeOut, startFlag);
        } catch (...) {
            AbandonStart(); // no thread could be made: the task will never end
            throw;
        }
        {
            std::lock_guard guard(fLocker);
            fThread = std::move(thread);
        }
        startFlag->SetEvent();
    }

    /// \brief Requests a stop (any thread). A task whose stop was accepted ends through its cancel
    /// end even when its work ran to the end. Before Execute: an assertion error; after either end
    /// or once the normal end has begun: nothing.
    void Cancel() override
    {
        std::lock_guard guard(fLocker);
        if (!fStartFlag)
            throw EAssertionFailed(QStringLiteral("TAsyncTask.Cancel: the task was not started"));
        if (!fThread || fThreadDone)
            return;
        if (fThread->Terminate())
            fCanceled = true;
    }

    bool Canceled() override
    {
        std::lock_guard guard(fLocker);
        return fStartFlag && fCanceled;
    }

    /// \brief The work (worker thread). The result is stored only when the work returns.
    void Run() override
    {
        if (!fDoInBackground)
            return;
        TOut result{};
        fDoInBackground(fParams, CancelHandle(), result);
        fResult = std::move(result);
    }

    void ThreadFinished(TThreadRunable &) override
    {
        {
            std::lock_guard guard(fLocker);
            fThreadDone = true;
        }
        TWorkerReleaser releaser{this};
        CallPostExecute();
    }

    void ThreadCanceled(TThreadRunable &aThread) override
    {
        TWorkerReleaser releaser{this};
        CallCanceled(aThread.ReturnValue());
    }

protected:
    virtual void DoPreExecute() {}
    virtual void DoInBackground(const TIn &, const std::shared_ptr<ICancelable> &, TOut &)
    {
        throw EAssertionFailed(QStringLiteral("TAsyncTask.DoInBackground: no work given"));
    }
    virtual void DoPostExecute(const TOut &) {}
    virtual void DoCanceled(const TOut &, int) {}
    /// \brief Deletes a pointer result, then resets the result (which releases what it holds).
    virtual void DoFreeResult(TOut &aResult) { FreeValue(aResult); }
    virtual void DoFreeParams(TIn &aParams) { FreeValue(aParams); }

    // The steps as the framework calls them; the registered tasks wrap them.
    virtual void CallPreExecute()
    {
        if (fOnPreExecute)
            fOnPreExecute();
    }
    virtual void CallPostExecute()
    {
        if (fOnPostExecute)
            fOnPostExecute(fResult);
    }
    virtual void CallCanceled(int aReturnValue)
    {
        if (fOnCanceled)
            fOnCanceled(fResult, aReturnValue);
    }
    /// \brief Undoes what the pre-execute step set up when no worker could be started.
    virtual void AbandonStart() {}

    std::shared_ptr<TAsyncTask> Self() { return this->shared_from_this(); }
    std::shared_ptr<ICancelable> CancelHandle() { return Self(); }

    void CheckNotStarted(const char *aSetter) const
    {
        std::lock_guard guard(fLocker);
        if (fStartFlag)
            throw EAssertionFailed(QStringLiteral("TAsyncTask.%1: the task was started already")
                                       .arg(QLatin1String(aSetter)));
    }

    template<class T>
    static void FreeValue(T &aValue)
    {
        if constexpr (std::is_pointer_v<T>) {
            static_assert(sizeof(std::remove_pointer_t<T>) > 0, "the freed type must be complete");
            delete aValue;
        }
        aValue = T{};
    }

    TIn fParams{};
    TOut fResult{}; // written by the worker, read on the main thread after the end was queued

    TProc fOnPreExecute;
    TDoInBackgroundFunc fDoInBackground;
    TOnPostExecuteProc fOnPostExecute;
    TOnCanceled fOnCanceled;
    TFreeResultProc fFreeResult;
    TFreeParamsProc fFreeParams;

private:
    // Clears fThread when an end step leaves, also when a handler raised, so that a later Cancel
    // never reaches a freed worker.
    struct TWorkerReleaser
    {
        TAsyncTask *fTask;
        ~TWorkerReleaser()
        {
            std::lock_guard guard(fTask->fLocker);
            fTask->fThread.reset();
        }
    };

    void BindHooks()
    {
        fOnPreExecute = [this]() { DoPreExecute(); };
        fDoInBackground = [this](const TIn &aParams, const std::shared_ptr<ICancelable> &aCancelable,
                                 TOut &aResult) { DoInBackground(aParams, aCancelable, aResult); };
        fOnPostExecute = [this](const TOut &aResult) { DoPostExecute(aResult); };
        fOnCanceled = [this](const TOut &aResult, int aReturnValue) { DoCanceled(aResult, aReturnValue); };
        fFreeResult = [this](TOut &aResult) { DoFreeResult(aResult); };
        fFreeParams = [this](TIn &aParams) { DoFreeParams(aParams); };
    }

    // Runs the free handlers once: from the deleter of New (whole object alive) or else from the
    // destructor. A destructor must not raise, so a failing handler is reported.
    void FreeValues() noexcept
    {
        if (fValuesFreed)
            return;
        fValuesFreed = true;
        const auto guarded = [](auto &&aStep) {
            try {
                aStep();
            } catch (const Exception &e) {
                qWarning("TAsyncTask: freeing failed: %s", qUtf8Printable(e.Message()));
            } catch (const std::exception &e) {
                qWarning("TAsyncTask: freeing failed: %s", e.what());
            } catch (...) {
                qWarning("TAsyncTask: freeing failed");
            }
        };
        if (fFreeResult)
            guarded([this]() { fFreeResult(fResult); });
        if (fFreeParams)
            guarded([this]() { fFreeParams(fParams); });
    }

    bool fValuesFreed = false;

    // Shared with other threads (Cancel, Canceled, ThreadHandle): guarded by fLocker.
    mutable std::mutex fLocker;
    std::shared_ptr<TStartFlag> fStartFlag; // set once started
    std::shared_ptr<TThreadRunable> fThread;
    bool fThreadDone = false;
    bool fCanceled = false;
};

/// \brief A background task whose work reports progress; reports reach the progress handler on
/// the main thread, in the order sent and before the task's end.
template<class TIn, class TOut, class TProgress>
class TAsyncTaskProgress : public TAsyncTask<TIn, TOut>, public virtual IProgressable<TProgress>
{
    using TBase = TAsyncTask<TIn, TOut>;

public:
    using TDoInBackgroundFunc =
        std::function<void(const TIn &aParams, const std::shared_ptr<ICancelable> &aCancelable,
                           TOut &aResult,
                           const std::shared_ptr<IProgressable<TProgress>> &aProgress)>;
    using TOnProgressUpdate = std::function<void(const TProgress &aProgress)>;

    TAsyncTaskProgress(TIn aParams, TDoInBackgroundFunc aDoInBackground) : TBase()
    {
        this->fParams = std::move(aParams);
        TBase::fDoInBackground = nullptr; // this class's own work procedure replaces it
        fDoInBackground = std::move(aDoInBackground);
    }
    TAsyncTaskProgress(TIn aParams, TDoInBackgroundFunc aDoInBackground,
                       typename TBase::TOnPostExecuteProc aOnPostExecute)
        : TAsyncTaskProgress(std::move(aParams), std::move(aDoInBackground))
    {
        this->fOnPostExecute = std::move(aOnPostExecute);
    }

    static std::shared_ptr<TAsyncTaskProgress> Create(TIn aParams, TDoInBackgroundFunc aDoInBackground)
    {
        return TBase::template New<TAsyncTaskProgress>(std::move(aParams), std::move(aDoInBackground));
    }
    static std::shared_ptr<TAsyncTaskProgress> Create(TIn aParams, TDoInBackgroundFunc aDoInBackground,
                                                      typename TBase::TOnPostExecuteProc aOnPostExecute)
    {
        return TBase::template New<TAsyncTaskProgress>(std::move(aParams), std::move(aDoInBackground),
                                                       std::move(aOnPostExecute));
    }

    std::shared_ptr<TAsyncTaskProgress> SetOnPreExecute(typename TBase::TProc aValue)
    {
        TBase::SetOnPreExecute(std::move(aValue));
        return SelfProgress();
    }
    std::shared_ptr<TAsyncTaskProgress> SetDoInBackground(TDoInBackgroundFunc aValue)
    {
        this->CheckNotStarted("SetDoInBackground");
        fDoInBackground = std::move(aValue);
        return SelfProgress();
    }
    std::shared_ptr<TAsyncTaskProgress> SetOnPostExecute(typename TBase::TOnPostExecuteProc aValue)
    {
        TBase::SetOnPostExecute(std::move(aValue));
        return SelfProgress();
    }
    std::shared_ptr<TAsyncTaskProgress> SetOnCanceled(typename TBase::TOnCanceled aValue)
    {
        TBase::SetOnCanceled(std::move(aValue));
        return SelfProgress();
    }
    std::shared_ptr<TAsyncTaskProgress> SetFreeResult(typename TBase::TFreeResultProc aValue)
    {
        TBase::SetFreeResult(std::move(aValue));
        return SelfProgress();
    }
    std::shared_ptr<TAsyncTaskProgress> SetFreeParams(typename TBase::TFreeParamsProc aValue)
    {
        TBase::SetFreeParams(std::move(aValue));
        return SelfProgress();
    }
    std::shared_ptr<TAsyncTaskProgress> SetOnProgressUpdate(TOnProgressUpdate aValue)
    {
        this->CheckNotStarted("SetOnProgressUpdate");
        fOnProgressUpdate = std::move(aValue);
        return SelfProgress();
    }

    /// \brief On the main thread the progress handler runs at once; from any other thread the
    /// report is queued to the main thread and this returns without waiting.
    void SendProgress(const TProgress &aProgress) override
    {
        if (IsMainThread()) {
            CallProgressUpdate(aProgress);
            return;
        }
        auto self = SelfProgress(); // the queued report keeps the task alive
        TAsyncExec::AsyncExec(std::make_shared<TAsyncData<TProgress>>(
            aProgress, false, [self](const TProgress &aValue) { self->CallProgressUpdate(aValue); }));
    }

    void Run() override
    {
        if (!fDoInBackground)
            return;
        TOut result{};
        const std::shared_ptr<IProgressable<TProgress>> progress = SelfProgress();
        fDoInBackground(this->fParams, this->CancelHandle(), result, progress);
        this->fResult = std::move(result);
    }

protected:
    virtual void CallProgressUpdate(const TProgress &aProgress)
    {
        if (fOnProgressUpdate)
            fOnProgressUpdate(aProgress);
    }

    std::shared_ptr<TAsyncTaskProgress> SelfProgress()
    {
        return std::static_pointer_cast<TAsyncTaskProgress>(this->Self());
    }

private:
    TDoInBackgroundFunc fDoInBackground;
    TOnProgressUpdate fOnProgressUpdate;
};
