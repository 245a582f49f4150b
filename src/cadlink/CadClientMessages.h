// The messages of the CAD link and of the features that use it, shown through the client
// application the program registered (GetCadClientApplication), and the three common ones.
#pragma once

#include "CadClientApplicationIntf.h"

/// \brief Shows a message through the registered client application; where none is registered,
/// through the standard message dialog. The modal result of the pressed button.
int CadClientMessageDlg(const QString &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx);

/// \brief Warning "Nie rozpoznano układu współrzędnych." ([OK], with Help for a help context).
void ReportCrsNotRecognized(int HelpCtx);
/// \brief Warning "Rysunek jest pusty!".
void ReportDrawingIsEmpty(int HelpCtx);
/// \brief Information "Brak zaznaczonych elementów. Zaznacz elementy i spróbuj ponownie.".
void ReportNoElementsSelected(int HelpCtx);
