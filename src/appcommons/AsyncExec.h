// Work carried to the main thread. Any thread queues a unit of work; the main thread runs it at
// its next pass through Qt's event loop (a queued call to an object that lives in the main
// thread), never inside the queuing call. Used for answers that must arrive "later" the same way
// as downloaded ones, for freeing windows and frames after their own handlers have returned, and
// for the ends and progress reports of background tasks.
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

/// \brief True on the thread of the QCoreApplication (the main thread); false without one.
bool IsMainThread();

/// \brief The main-thread queue (class of class operations; no instances).
class TAsyncExec
{
public:
    /// \brief One unit of queued work; Execute runs on the main thread.
    class IAsyncData
    {
    public:
        virtual ~IAsyncData() = default;
        virtual void Execute() = 0;
    };

    /// \brief Receives the text of an error that queued work raised (the event loop cannot).
    using TErrorHandler = std::function<void(const QString &aMessage)>;

    TAsyncExec() = delete;

    /// \brief Queues aAsyncData; callable from any thread; returns at once. Queuing one object
    /// twice runs it twice. Without a QCoreApplication the work cannot run and is released.
    static void AsyncExec(std::shared_ptr<IAsyncData> aAsyncData);

    /// \brief Frees aData later on the main thread, after the current handler has returned.
    template<class T>
    static void AsyncDestroy(T *aData);

    /// \brief Replaces the reporter of errors raised by queued work (default: the debug log and qCritical).
    static void SetErrorHandler(TErrorHandler aHandler);

    /// \brief Number of queued units not yet run.
    static int PendingCount();

    /// \brief Releases every queued unit without running it and drops the queue's receiver
    /// (program end; also run when the QCoreApplication goes). The queue can be used again.
    static void Finalize();
};

/// \brief Ready-made unit of work: a value, a procedure to call with it on the main thread, and
/// whether the value is freed with the unit (a pointer is deleted; any value is reset, which
/// releases what it holds).
template<class T>
class TAsyncData : public TAsyncExec::IAsyncData
{
public:
    using TDataEvent = std::function<void(const T &aData)>;

    TAsyncData(T aData, bool aFinishData, TDataEvent aExecute = nullptr)
        : fData(std::move(aData)), fExecute(std::move(aExecute)), fFinishData(aFinishData)
    {
    }
    ~TAsyncData() override
    {
        if (!fFinishData)
            return;
        if constexpr (std::is_pointer_v<T>) {
            static_assert(sizeof(std::remove_pointer_t<T>) > 0, "the freed type must be complete");
            delete fData;
        }
        fData = T{};
    }
    TAsyncData(const TAsyncData &) = delete;
    TAsyncData &operator=(const TAsyncData &) = delete;

    void Execute() override { DoExecute(fData); }

protected:
    virtual void DoExecute(const T &aData)
    {
        if (fExecute)
            fExecute(aData);
    }

private:
    T fData;
    TDataEvent fExecute;
    bool fFinishData;
};

template<class T>
void TAsyncExec::AsyncDestroy(T *aData)
{
    AsyncExec(std::make_shared<TAsyncData<T *>>(aData, true));
}
