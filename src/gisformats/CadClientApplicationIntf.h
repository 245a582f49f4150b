// The program that hosts the CAD link: it shows the link's messages and hands the screen back
// and forth between itself and the CAD program. The program implements ICadClientApplication
// and registers it once; the link and the features reach it through GetCadClientApplication.
#pragma once

#include "StdDialogs.h"

#include <QString>

#include <memory>

/// \brief What the CAD link asks of the program that hosts it.
class ICadClientApplication
{
public:
    virtual ~ICadClientApplication() = default;
    /// \brief Shows a modal message box in front of the program's windows, top-most ones too;
    /// the modal result of the pressed button (mrYes, mrNo, mrOK ...).
    virtual int MessageDlg(const QString &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx) = 0;
    /// \brief Puts the program's windows back in front after an interaction with the CAD program;
    /// with AppSetFocus its active window takes the keyboard focus.
    virtual void AppBringToFront(bool AppSetFocus) = 0;
    /// \brief Puts the program's main window behind the others; with CadSetFocus the CAD
    /// program's main window comes to the foreground.
    virtual void AppSendToBack(bool CadSetFocus) = 0;
    /// \brief Takes the program's windows out of the top-most band for a modal interaction.
    virtual void DisableStayOnTop() = 0;
    /// \brief Puts them back when the program's stay-on-top option is on.
    virtual void RestoreStayOnTop() = 0;
    virtual bool Get_StayOnTop() = 0;
};

/// \brief Registers the program's object, releasing the one registered before; null unregisters.
void SetCadClientApplication(std::shared_ptr<ICadClientApplication> app);
/// \brief The registered object; null when none is registered.
std::shared_ptr<ICadClientApplication> GetCadClientApplication();
