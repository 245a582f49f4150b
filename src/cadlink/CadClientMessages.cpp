/*
 * Builds the link's common messages and picks who shows them. Each report looks up its translated
 * text and hands it to CadClientMessageDlg, which asks for the registered application anew on
 * every call, so a later registration takes effect at once.
 */
#include "CadClientMessages.h"

#include "Lang.h"

namespace {

// Help is offered only where there is a context to open: 0 gives [OK], 12 gives [OK] and [Help].
TMsgDlgButtons CadClientMessageButtons(int aHelpCtx)
{
    return aHelpCtx == 0 ? TMsgDlgButtons(mbOK) : TMsgDlgButtons(mbOK | mbHelp);
}

} // namespace

// The shared pointer is held until the dialog returns, so the application object outlives its own
// message.
int CadClientMessageDlg(const QString &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx)
{
    // Every program registers its object before the link is used; a program that did not still
    // gets its message, in the standard dialog.
    if (const std::shared_ptr<ICadClientApplication> app = GetCadClientApplication())
        return app->MessageDlg(Msg, DlgType, Buttons, HelpCtx);
    return VmMessageDlg(Msg, DlgType, Buttons, HelpCtx);
}

void ReportCrsNotRecognized(int HelpCtx)
{
    CadClientMessageDlg(TranslateUserMsg(QStringLiteral("msgCRSnotRecognized"),
                                         QStringLiteral("Nie rozpoznano układu współrzędnych.")),
                        TMsgDlgType::mtWarning, CadClientMessageButtons(HelpCtx), HelpCtx);
}

void ReportDrawingIsEmpty(int HelpCtx)
{
    CadClientMessageDlg(TranslateUserMsg(QStringLiteral("msgDrawingIsEmpty"), QStringLiteral("Rysunek jest pusty!")),
                        TMsgDlgType::mtWarning, CadClientMessageButtons(HelpCtx), HelpCtx);
}

void ReportNoElementsSelected(int HelpCtx)
{
    // Two separately translated sentences, joined by one blank.
    const QString text =
        TranslateUserMsg(QStringLiteral("msgNoElementsSelected"), QStringLiteral("Brak zaznaczonych elementów.")) +
        QLatin1Char(' ') +
        TranslateUserMsg(QStringLiteral("msgSelectElementsAndTryAgain"),
                         QStringLiteral("Zaznacz elementy i spróbuj ponownie."));
    CadClientMessageDlg(text, TMsgDlgType::mtInformation, CadClientMessageButtons(HelpCtx), HelpCtx);
}
