// The window of a download the main thread waits for: it appears when the download lasts, its
// "Przerwij" (and Escape in any window of the program) stops the download, and while it runs the
// user's clicks and keys reach no other window, so that no command starts inside the wait.
#pragma once

#include "RvxInetTools.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QDialog;

/// \brief The download wait window (IDownloadWaitWindow of RvxInetTools).
class TDownloadWaitWindow : public QObject, public IDownloadWaitWindow
{
    Q_OBJECT
public:
    /// The window shows when the download has lasted this long on the program's clock.
    static constexpr qint64 ShowAfterMs = 500;

    TDownloadWaitWindow();
    ~TDownloadWaitWindow() override;

    void Tick(qint64 aElapsedMs) override;
    /// \brief The window, once shown (object name "frmDownloadWait", its button "btnCancel").
    QDialog *Window() const { return fWindow; }

protected:
    bool eventFilter(QObject *aWatched, QEvent *aEvent) override;

private:
    QPointer<QDialog> fWindow;
};

/// \brief Makes every download of the main thread show TDownloadWaitWindow (program start-up).
void InstallDownloadWaitWindow();
void UninstallDownloadWaitWindow();
