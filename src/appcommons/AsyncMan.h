// The task manager: the list of the background work running at the moment, so that the task
// monitor can follow it and stop it. Background tasks of the kind TAsyncTaskProgressMan are
// listed from their start to either end; a TMainThreadAsync stands for work that the main thread
// drives step by step and is listed from its building to its destruction. One listener (the
// monitor) hears of every arrival, end and progress report. The list and the listener belong to
// the main thread; only ProgressUpdate may be called from other threads.
#pragma once

#include "BuilderIntf.h"
#include "ExtThreads.h"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <functional>
#include <memory>

/// \brief The registry of running work (class of class operations; no instances).
class TAsyncMan
{
public:
    /// \brief What the monitor shows of a work object.
    class IThreadDescription
    {
    public:
        virtual ~IThreadDescription() = default;
        virtual QString GetTitle() = 0;
        virtual QString GetDescription() = 0;
        virtual QString GetTag() = 0;
    };

    /// \brief A progress report.
    class IThreadProgress
    {
    public:
        virtual ~IThreadProgress() = default;
        virtual int GetProgress() = 0;
        virtual int GetProgressMax() = 0;
        virtual QString GetProgressTitle() = 0;
    };

    /// \brief The listener. aHandle is the key of a registry entry (never 0, never reused);
    /// a description of a TMainThreadAsync is valid until its AsyncDone.
    class ICallback
    {
    public:
        virtual ~ICallback() = default;
        virtual void AsyncArrive(quintptr aHandle, std::shared_ptr<IThreadDescription> aDescription) = 0;
        virtual void AsyncDone(quintptr aHandle) = 0;
        virtual void AsyncProgress(quintptr aHandle, std::shared_ptr<IThreadProgress> aProgress) = 0;
    };

    /// \brief One registry entry: the work object's identity and its cancel handle (held, so
    /// that a listed task stays alive).
    struct TThreadItem
    {
        quintptr fKey = 0;
        const void *fHandle = nullptr;
        std::shared_ptr<ICancelable> fCancelable;
    };

    TAsyncMan() = delete;

    /// \brief Lists aHandle (identity of the work object; its description is looked up on
    /// aCancelable). Listing one object twice fails with an assertion error, the list unchanged.
    static void RegisterAsync(const void *aHandle, std::shared_ptr<ICancelable> aCancelable);
    /// \brief Takes aHandle off the list and tells the listener; nothing when it is not listed.
    static void UnregisterAsync(const void *aHandle);
    /// \brief The entry of aHandle, or null; valid until the list changes.
    static const TThreadItem *FindItem(const void *aHandle);
    /// \brief Tells the listener of a report of a listed object (main thread).
    static void DoProgressUpdate(const void *aHandle, std::shared_ptr<IThreadProgress> aProgress);
    /// \brief Progress report from any thread; from another thread it is queued to the main
    /// thread and dropped there when the object has left the list meanwhile.
    static void ProgressUpdate(const void *aHandle, std::shared_ptr<IThreadProgress> aProgress);
    /// \brief Names the registered task whose work runs on the calling thread.
    static void SetThreadHandle(const void *aHandle);
    static const void *CurrentAsyncHandle();
    /// \brief Replaces the listener without notifications.
    static void SetCallback(std::shared_ptr<ICallback> aCallback);
    /// \brief Replaces the listener: the old one is told that every entry is done, the new one
    /// that every entry arrived, in list order.
    static void ReloadCallback(std::shared_ptr<ICallback> aCallback);
    /// \brief Takes the entry of the listener key aHandle off the list (without telling the
    /// listener, which took it off its display already) and requests the stop of its work.
    static void CancelAsync(quintptr aHandle);
    /// \brief Does nothing.
    static void CancelDisable(quintptr aHandle, bool aDisable);
    /// \brief Number of entries.
    static int Count();
    /// \brief Program end: requests the stop of every entry in list order, drops the listener
    /// and empties the list (also run when the QCoreApplication goes).
    static void Finalize();
};

/// \brief A background task with progress of the kind TAsyncMan::IThreadProgress that is listed
/// in the task manager from its start to either end, reports its progress there and carries a
/// title, a description and a tag for the monitor.
template<class TIn, class TOut>
class TAsyncTaskProgressMan
    : public TAsyncTaskProgress<TIn, TOut, std::shared_ptr<TAsyncMan::IThreadProgress>>,
      public virtual TAsyncMan::IThreadDescription
{
    using TBase = TAsyncTaskProgress<TIn, TOut, std::shared_ptr<TAsyncMan::IThreadProgress>>;
    using TTask = TAsyncTask<TIn, TOut>;

public:
    using TDoInBackgroundFunc = typename TBase::TDoInBackgroundFunc;
    using TOnProgressUpdate = typename TBase::TOnProgressUpdate;

    TAsyncTaskProgressMan(TIn aParams, TDoInBackgroundFunc aDoInBackground)
        : TBase(std::move(aParams), std::move(aDoInBackground))
    {
    }
    TAsyncTaskProgressMan(TIn aParams, TDoInBackgroundFunc aDoInBackground,
                          typename TTask::TOnPostExecuteProc aOnPostExecute)
        : TBase(std::move(aParams), std::move(aDoInBackground), std::move(aOnPostExecute))
    {
    }

    static std::shared_ptr<TAsyncTaskProgressMan> Create(TIn aParams, TDoInBackgroundFunc aDoInBackground)
    {
        return TTask::template New<TAsyncTaskProgressMan>(std::move(aParams), std::move(aDoInBackground));
    }
    static std::shared_ptr<TAsyncTaskProgressMan> Create(TIn aParams, TDoInBackgroundFunc aDoInBackground,
                                                         typename TTask::TOnPostExecuteProc aOnPostExecute)
    {
        return TTask::template New<TAsyncTaskProgressMan>(std::move(aParams), std::move(aDoInBackground),
                                                          std::move(aOnPostExecute));
    }

    // The manager's steps stay in place around whatever handler the setters install.
    std::shared_ptr<TAsyncTaskProgressMan> SetOnPreExecute(typename TTask::TProc aValue)
    {
        TBase::SetOnPreExecute(std::move(aValue));
        return SelfMan();
    }
    std::shared_ptr<TAsyncTaskProgressMan> SetDoInBackground(TDoInBackgroundFunc aValue)
    {
        TBase::SetDoInBackground(std::move(aValue));
        return SelfMan();
    }
    std::shared_ptr<TAsyncTaskProgressMan> SetOnPostExecute(typename TTask::TOnPostExecuteProc aValue)
    {
        TBase::SetOnPostExecute(std::move(aValue));
        return SelfMan();
    }
    std::shared_ptr<TAsyncTaskProgressMan> SetOnCanceled(typename TTask::TOnCanceled aValue)
    {
        TBase::SetOnCanceled(std::move(aValue));
        return SelfMan();
    }
    std::shared_ptr<TAsyncTaskProgressMan> SetFreeResult(typename TTask::TFreeResultProc aValue)
    {
        TBase::SetFreeResult(std::move(aValue));
        return SelfMan();
    }
    std::shared_ptr<TAsyncTaskProgressMan> SetFreeParams(typename TTask::TFreeParamsProc aValue)
    {
        TBase::SetFreeParams(std::move(aValue));
        return SelfMan();
    }
    std::shared_ptr<TAsyncTaskProgressMan> SetOnProgressUpdate(TOnProgressUpdate aValue)
    {
        TBase::SetOnProgressUpdate(std::move(aValue));
        return SelfMan();
    }
    std::shared_ptr<TAsyncTaskProgressMan> SetSpecification(const QString &aTitle, const QString &aDescription)
    {
        fTitle = aTitle;
        fDescription = aDescription;
        return SelfMan();
    }
    std::shared_ptr<TAsyncTaskProgressMan> SetTag(const QString &aTag)
    {
        fTag = aTag;
        return SelfMan();
    }

    QString GetTitle() override { return fTitle; }
    QString GetDescription() override { return fDescription; }
    QString GetTag() override { return fTag; }

    /// \brief The work names its task for TAsyncMan::CurrentAsyncHandle while it runs.
    void Run() override
    {
        struct TReset
        {
            ~TReset() { TAsyncMan::SetThreadHandle(nullptr); }
        } reset;
        TAsyncMan::SetThreadHandle(Identity());
        TBase::Run();
    }

    /// \brief The identity under which the task is listed.
    const void *Identity() const { return dynamic_cast<const void *>(this); }

protected:
    void CallPreExecute() override
    {
        TBase::CallPreExecute();
        TAsyncMan::RegisterAsync(Identity(), this->CancelHandle());
    }
    void AbandonStart() override { TAsyncMan::UnregisterAsync(Identity()); }
    void CallPostExecute() override
    {
        TAsyncMan::UnregisterAsync(Identity());
        TBase::CallPostExecute();
    }
    void CallCanceled(int aReturnValue) override
    {
        TAsyncMan::UnregisterAsync(Identity());
        TBase::CallCanceled(aReturnValue);
    }
    void CallProgressUpdate(const std::shared_ptr<TAsyncMan::IThreadProgress> &aProgress) override
    {
        TAsyncMan::DoProgressUpdate(Identity(), aProgress);
        TBase::CallProgressUpdate(aProgress);
    }

private:
    std::shared_ptr<TAsyncTaskProgressMan> SelfMan()
    {
        return std::static_pointer_cast<TAsyncTaskProgressMan>(this->Self());
    }

    QString fTitle;
    QString fDescription;
    QString fTag;
};

/// \brief Work that the main thread drives step by step, listed in the task manager from its
/// building to its destruction. Owned by whoever built it; Cancel calls the owner's procedure.
class TMainThreadAsync : public virtual TAsyncMan::IThreadProgress,
                         public virtual TAsyncMan::IThreadDescription,
                         public virtual ICancelable
{
public:
    using TOnCancel = std::function<void(TMainThreadAsync &aSender)>;

    class TBuilder;

    ~TMainThreadAsync() override;
    TMainThreadAsync(const TMainThreadAsync &) = delete;
    TMainThreadAsync &operator=(const TMainThreadAsync &) = delete;

    /// \brief A negative position keeps the values; a maximum <= 0 or an empty text keeps theirs.
    /// Every call reports the (possibly unchanged) values to the task manager.
    void SetProgress(int aCurrentPosition, int aProgressMax, const QString &aProgressTitle);

    void Cancel() override;
    bool Canceled() override;

    int GetProgress() override { return fProgress; }
    int GetProgressMax() override { return fProgressMax; }
    QString GetProgressTitle() override { return fProgressTitle; }
    QString GetTitle() override { return fTaskTitle; }
    QString GetDescription() override { return fTaskDescription; }
    QString GetTag() override { return fTaskTag; }

private:
    TMainThreadAsync(TOnCancel aOnCancel, QString aTaskTitle, QString aTaskDescription, QString aTaskTag);

    TOnCancel fOnCancel;
    std::atomic<bool> fCanceled{false};
    QString fTaskTitle;
    QString fTaskDescription;
    QString fTaskTag;
    QString fProgressTitle;
    int fProgress = 0;
    int fProgressMax = 0;
};

/// \brief Builds and lists a TMainThreadAsync; the cancel procedure is required.
class TMainThreadAsync::TBuilder : public IBuilderIntf<std::unique_ptr<TMainThreadAsync>>,
                                   public std::enable_shared_from_this<TMainThreadAsync::TBuilder>
{
public:
    static std::shared_ptr<TBuilder> Create(TOnCancel aOnCancel);

    std::shared_ptr<TBuilder> WithTitleAndDescription(const QString &aTaskTitle, const QString &aTaskDescription);
    std::shared_ptr<TBuilder> WithTaskTag(const QString &aTaskTag);

    std::shared_ptr<IBuilderIntf<std::unique_ptr<TMainThreadAsync>>> GetBuilder() override;
    /// \brief A new TMainThreadAsync (progress 0 of 0, not cancelled), listed.
    std::unique_ptr<TMainThreadAsync> Build() override;

private:
    explicit TBuilder(TOnCancel aOnCancel);

    TOnCancel fOnCancel;
    QString fTaskTitle;
    QString fTaskDescription;
    QString fTaskTag;
};
