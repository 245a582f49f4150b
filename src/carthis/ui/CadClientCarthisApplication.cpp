/*
 * Keeps the top-most state of the program's windows in step with a stay-on-top answer that is
 * asked for again at each use. DisableStayOnTop and RestoreStayOnTop are the pair the rest is
 * built on: MessageDlg runs its box between them, and AppBringToFront restores. AppSendToBack only
 * disables, so the windows stay out of the top-most band until a later restore.
 */
#include "CadClientCarthisApplication.h"

#include "Corvane.h"
#include "RvxWinUtils.h"

#include <QApplication>
#include <QWindow>

void SetWidgetTopMost(QWidget *aWidget, bool aTopMost)
{
    if (!aWidget)
        return;
    // A child widget is taken to its top-level window first. The handle passed on is the QWindow
    // pointer itself, not a native window id.
    if (QWindow *window = aWidget->window()->windowHandle())
        SetWindowTopMost(reinterpret_cast<TWindowHandle>(window), aTopMost);
}

TCadClientCarthisApplication::TCadClientCarthisApplication(QWidget *aForm, std::function<bool()> aStayOnTop,
                                                           std::function<void()> aActivateCadWindow)
    : fForm(aForm), fStayOnTop(std::move(aStayOnTop)), fActivateCadWindow(std::move(aActivateCadWindow))
{
    // An empty function is replaced here, so the default for the omitted argument still reaches
    // the CAD window.
    if (!fActivateCadWindow)
        fActivateCadWindow = [] { ActivateCadWindow(); };
}

int TCadClientCarthisApplication::MessageDlg(const QString &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                                             int HelpCtx)
{
    DisableStayOnTop();
    // A window hidden to the tray stays hidden: the dialog shows on its own.
    if (fForm && fForm->isVisible())
        fForm->activateWindow();
    const int result = VmMessageDlg(Msg, DlgType, Buttons, HelpCtx);
    RestoreStayOnTop();
    return result;
}

void TCadClientCarthisApplication::AppBringToFront(bool AppSetFocus)
{
    const bool stayOnTop = Get_StayOnTop();
    // With the option off, the window is raised and activated whatever AppSetFocus says.
    if (!stayOnTop && fForm && fForm->isVisible()) {
        fForm->raise();
        fForm->activateWindow();
    }
    RestoreStayOnTop();
    // A top-most program that was not asked for the focus leaves it with the CAD program.
    if ((stayOnTop && !AppSetFocus) || !fForm || !fForm->isVisible())
        return;
    if (QWidget *active = QApplication::activeWindow())
        active->activateWindow();
}

void TCadClientCarthisApplication::AppSendToBack(bool CadSetFocus)
{
    DisableStayOnTop();
    if (fForm)
        fForm->lower();
    if (CadSetFocus && fActivateCadWindow)
        fActivateCadWindow();
}

void TCadClientCarthisApplication::DisableStayOnTop()
{
    QWidget *active = QApplication::activeWindow();
    // The active window may be a dialog over the main window, so it needs its own call; the main
    // window is handled below.
    if (active && active != fForm)
        SetWidgetTopMost(active, false);
    SetWidgetTopMost(fForm, false);
}

void TCadClientCarthisApplication::RestoreStayOnTop()
{
    const bool stayOnTop = Get_StayOnTop();
    SetWidgetTopMost(fForm, stayOnTop);
    QWidget *active = QApplication::activeWindow();
    if (active && active != fForm)
        SetWidgetTopMost(active, stayOnTop);
}

bool TCadClientCarthisApplication::Get_StayOnTop()
{
    // A missing fStayOnTop counts as the option being off.
    return fStayOnTop && fStayOnTop();
}
