// "Carthis cad-host": the CAD host of our own shown in a window. An editor window of its own
// shows the host's drawing; it carries the host's caption and window class, so that the CAD link
// finds the host by title and class as it finds a CAD program, and the host's window entry gives
// way to it. What a command of the host draws shows once the command has run.
//
// The window is no built-in editor of the link (platform 50): it never registers through
// SetCadLinkEditor. The link reaches it only through the host's registrations.
#pragma once

#include "CarthisCommandLine.h"

#include <QObject>
#include <QPointer>

#include <memory>

class ICadModelDocument;
class QEvent;
class TDocumentCadHost;
class TTalvaneFrm;

class TCarthisCadHostWindow : public QObject
{
public:
    /// \brief Makes the editor window on aHost's drawing (not shown); the host is not registered yet.
    explicit TCarthisCadHostWindow(TDocumentCadHost &aHost);
    /// \brief Unregisters the host and deletes the window.
    ~TCarthisCadHostWindow() override;
    TCarthisCadHostWindow(const TCarthisCadHostWindow &) = delete;
    TCarthisCadHostWindow &operator=(const TCarthisCadHostWindow &) = delete;

    TDocumentCadHost &Host() const { return fHost; }
    /// \brief The editor window showing the host's drawing (null once it is gone).
    TTalvaneFrm *Editor() const;

    /// \brief Shows the window, attaches it to the host and registers the host: from now on the
    /// link finds the window by the host's caption and class.
    void ShowAndRegister();
    /// \brief The window follows the host at once: its drawing (put in anew when the host holds
    /// another; a drawing the user opened in the window stays), its caption and a new image of
    /// the drawing. The host's commands ask for it themselves; it comes once the event loop runs
    /// again.
    void Refresh();

protected:
    bool eventFilter(QObject *aObject, QEvent *aEvent) override;

private:
    void ScheduleRefresh();
    void TakeCaption();

    TDocumentCadHost &fHost;
    QPointer<TTalvaneFrm> fEditor;
    // The host's drawing the window was given last (the user may open another in the window).
    std::weak_ptr<ICadModelDocument> fShownDrawing;
    bool fRefreshPending = false;
};

/// \brief The host window of the running "cad-host"; null when none runs.
TCarthisCadHostWindow *RunningCarthisCadHostWindow();

/// \brief Runs "cad-host" in a running application: the program's main window and the host's
/// window, the host registered while its window is open; returns when both windows have closed
/// (0), or 69 when no window can be shown here.
int RunCarthisCadHost(TDocumentCadHost &aHost, TCarthisConsole &aConsole);
