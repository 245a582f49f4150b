// "Carthis cad-host": the CAD host of our own shown in a window. An editor window of its own
// shows the host's drawing; it carries the host's caption and window class, so that the CAD link
// finds the host by title and class as it finds a CAD program, and the host's window entry gives
// way to it. What a command of the host draws shows once the command has run.
//
// A command of the host that waits for the user is answered from the window: a left click gives
// the point with the entity under it, a right click a reset, Esc (another tool, the window
// closed) a cancel; the prompt shows as the window's pick prompt. The host's view is the window's:
// the user's zooms, pans and resizes go to the host, and a view the host sets shows in the window.
//
// The window is no built-in editor of the link (platform 50): it never registers through
// SetCadLinkEditor. The link reaches it only through the host's registrations.
#pragma once

#include "CarthisCommandLine.h"
#include "DocumentCadHost.h"

#include <QObject>
#include <QPointer>

#include <memory>

class ICadModelDocument;
class QEvent;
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
    /// link finds the window by the host's caption and class, the host's waiting commands take
    /// the user's input from the window, and the host's view is the window's.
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
    /// The user's answer to a waiting command of the host; Escape when the window is not shown.
    TCadHostInput AnswerInput(const TCadHostInputRequest &aRequest);
    /// The window's view as the host keeps it.
    TCadHostView WindowView() const;
    /// The host takes the window's view when it changed since the host last had it.
    void GiveViewToHost();
    /// The window shows the host's view (its centre and height).
    void ShowHostView();

    TDocumentCadHost &fHost;
    QPointer<TTalvaneFrm> fEditor;
    // The host's drawing the window was given last (the user may open another in the window).
    std::weak_ptr<ICadModelDocument> fShownDrawing;
    bool fRefreshPending = false;
    // The window's view the host has (taken from the window or shown in it): only a view that
    // differs goes to the host, so that a view the host set never comes back to it changed.
    TCadHostView fViewShared;
    bool fViewSharing = false;
};

/// \brief The host window of the running "cad-host"; null when none runs.
TCarthisCadHostWindow *RunningCarthisCadHostWindow();

/// \brief Runs "cad-host" in a running application: the program's main window and the host's
/// window, the host registered while its window is open and the main window's CAD program for the
/// run (as the switch "/cad:" names a platform; the built-in editor stays open beside); returns when both windows have closed
/// (0), or 69 when no window can be shown here.
int RunCarthisCadHost(TDocumentCadHost &aHost, TCarthisConsole &aConsole);
