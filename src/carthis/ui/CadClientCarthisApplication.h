// The program's side of the CAD link: every message box of the link and of the commands, and
// every hand-over of the screen between the program and the CAD program, follows the main
// window's stay-on-top option, so that a top-most program window never hides a dialog of its
// own or the CAD window the user must click in.
#pragma once

#include "CadClientApplicationIntf.h"

#include <QPointer>
#include <QWidget>

#include <functional>

/// \brief ICadClientApplication over the main window. The window is not owned; the object is
/// registered with SetCadClientApplication when the window is created and unregistered when it
/// is destroyed.
class TCadClientCarthisApplication : public ICadClientApplication
{
public:
    /// \brief aStayOnTop answers the main window's option "Zawsze na wierzchu";
    /// aActivateCadWindow brings the CAD program's window to the foreground (the link's
    /// ActivateCadWindow when not given).
    TCadClientCarthisApplication(QWidget *aForm, std::function<bool()> aStayOnTop,
                                 std::function<void()> aActivateCadWindow = {});

    int MessageDlg(const QString &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx) override;
    void AppBringToFront(bool AppSetFocus) override;
    void AppSendToBack(bool CadSetFocus) override;
    void DisableStayOnTop() override;
    void RestoreStayOnTop() override;
    bool Get_StayOnTop() override;

private:
    QPointer<QWidget> fForm;
    std::function<bool()> fStayOnTop;
    std::function<void()> fActivateCadWindow;
};

/// \brief Puts a top-level widget into or out of the top-most band without moving, resizing or
/// activating it; nothing for a widget whose window does not exist yet.
void SetWidgetTopMost(QWidget *aWidget, bool aTopMost);
