// The main window's parcel download commands: each hands its caption (without "&") to the
// command, which shows the common progress window around the job.
#include "CarthisMain.h"

#include "KvoGeoportal2Appl.h"
#include "ProgressBarF.h"

#include <QAction>
#include <QLabel>

namespace {

QString CaptionOf(QObject *aSender)
{
    // The cast gives null for a missing sender or one that is not a QAction, and the caption is
    // then empty.
    const auto *action = qobject_cast<QAction *>(aSender);
    return action ? action->text().remove(QLatin1Char('&')) : QString();
}

} // namespace

void TCarthisFrm::EnsureParcelProgressWindow()
{
    // The window is installed once; one that is already set is kept, so calling this before each
    // command costs nothing.
    if (TKvoGeoportal2Callback::HasProgressWindow())
        return;
    TKvoGeoportal2Callback::SetProgressWindow([](const QString &aCaption, const QString &aMessage, std::function<void()> aWork) {
        // The window takes over the work and lives only for this call; the result of its modal run
        // goes back to the command.
        TfrmProgressBar window(std::move(aWork));
        window.setWindowTitle(aCaption);
        window.lblMessage->setText(aMessage);
        return window.exec();
    });
}

void TCarthisFrm::MenuItemGUGiKToolsDownloadingPlotClick(QObject *Sender)
{
    // Comes first so that the command finds a progress window when it starts its job.
    EnsureParcelProgressWindow();
    TKvoGeoportal2Callback::DzialkaWpunkcie(CaptionOf(Sender));
}

void TCarthisFrm::mnuZaznaczenieClick(QObject *Sender)
{
    EnsureParcelProgressWindow();
    TKvoGeoportal2Callback::DzialkaProstokat(CaptionOf(Sender));
}

void TCarthisFrm::mnuPobierzDzialkiNaLiniiClick(QObject *Sender)
{
    EnsureParcelProgressWindow();
    TKvoGeoportal2Callback::DzialkaNaLinii(CaptionOf(Sender));
}

void TCarthisFrm::mnuPobierzDzialkiPoligonClick(QObject *Sender)
{
    EnsureParcelProgressWindow();
    TKvoGeoportal2Callback::DzialkaNaPoligonie(CaptionOf(Sender));
}
