// The task monitor: a modeless tool window, at most one, that shows the background work the
// task manager lists, one strip per task, and lets the user stop it. It listens to the task
// manager only while it is open; opening it replays the current list.
#pragma once

#include "AsyncMan.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>

class QLabel;
class QScrollArea;
class TfrmAsyncItem;

/// \brief The task monitor window.
class TfrmAsyncItemsList : public QWidget
{
    Q_OBJECT
public:
    /// \brief Creates the monitor when none exists (owned by the application, freed when closed)
    /// and shows it; returns it.
    static TfrmAsyncItemsList *ShowNow();
    /// \brief The open monitor, or null.
    static TfrmAsyncItemsList *OpenMonitor();

    /// \brief A second monitor cannot be made: raises Exception "Już jestem :-)".
    explicit TfrmAsyncItemsList(QWidget *aOwner = nullptr);
    ~TfrmAsyncItemsList() override;

    // The task manager's listener operations, reached through TAsyncCallback.
    void AsyncArrive(quintptr aHandle, const std::shared_ptr<TAsyncMan::IThreadDescription> &aDescription);
    void AsyncDone(quintptr aHandle);
    void AsyncProgress(quintptr aHandle, const std::shared_ptr<TAsyncMan::IThreadProgress> &aProgress);

    /// \brief The strip of a listed task, or null.
    TfrmAsyncItem *Frame(quintptr aHandle) const;
    int FrameCount() const { return int(fFrames.size()); }

    QLabel *LabelLazy = nullptr;

protected:
    void showEvent(QShowEvent *aEvent) override;
    void closeEvent(QCloseEvent *aEvent) override;

private:
    /// \brief Translates the window under its class name.
    void FormShow();
    /// \brief The window is freed after closing, and the task manager loses its listener.
    void FormClose();
    void StopTask(quintptr aHandle);
    void UpdateLazy();

    QScrollArea *fScroll = nullptr;
    QWidget *fStripHost = nullptr;
    std::map<quintptr, TfrmAsyncItem *> fFrames;
};

/// \brief The monitor's listener of the task manager; exists while the monitor is open.
class TAsyncCallback : public TAsyncMan::ICallback
{
public:
    /// \brief Makes the listener, remembers it and hands it to the task manager.
    static void Start();
    /// \brief Forgets the listener and takes it from the task manager (errors ignored).
    static void Stop();
    /// \brief The listener, or null.
    static std::shared_ptr<TAsyncCallback> Current();

    void AsyncArrive(quintptr aHandle, std::shared_ptr<TAsyncMan::IThreadDescription> aDescription) override;
    void AsyncDone(quintptr aHandle) override;
    void AsyncProgress(quintptr aHandle, std::shared_ptr<TAsyncMan::IThreadProgress> aProgress) override;

    QPointer<TfrmAsyncItemsList> fMyForm;
};
