/*
 * Swallows the user's input across the program while a download is waited for, and puts up a
 * cancel dialog once the wait grows long. The event filter works from construction to destruction,
 * so input is already held back before Tick has created the dialog. The button, Escape and closing
 * the dialog lead to the same CancelDownload call.
 */
#include "DownloadWaitWindow.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

namespace {

bool IsUserInput(QEvent::Type aType)
{
    switch (aType) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
        return true;
    default:
        return false;
    }
}

} // namespace

TDownloadWaitWindow::TDownloadWaitWindow()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

TDownloadWaitWindow::~TDownloadWaitWindow()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    // The dialog may have a parent that deletes it first; the QPointer is then null and the delete
    // does nothing.
    delete fWindow.data();
}

void TDownloadWaitWindow::Tick(qint64 aElapsedMs)
{
    // At 499 ms nothing happens, at 500 the dialog is built, and later ticks stop at fWindow.
    // Without a QApplication no widget can be created.
    if (fWindow || aElapsedMs < ShowAfterMs || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    auto *window = new QDialog(QApplication::activeWindow());
    window->setObjectName(QStringLiteral("frmDownloadWait"));
    window->setWindowTitle(QStringLiteral("Proszę czekać..."));
    // Closing only hides the dialog, so fWindow stays set and the next Tick does not open a second
    // one.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    auto *layout = new QVBoxLayout(window);
    auto *label = new QLabel(QStringLiteral("Pobieram dane..."), window);
    label->setObjectName(QStringLiteral("lblMessage"));
    layout->addWidget(label);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton(QStringLiteral("Przerwij"), window);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, window, [cancel] {
        cancel->setEnabled(false);
        CancelDownload();
    });
    // Closing the window stops the download as well.
    connect(window, &QDialog::rejected, window, [] { CancelDownload(); });
    window->setMinimumWidth(320); // the title "Proszę czekać..." whole
    // Modality takes effect only if set before show(), which, unlike exec(), returns at once to
    // the download.
    window->setWindowModality(Qt::ApplicationModal);
    fWindow = window;
    window->show();
}

bool TDownloadWaitWindow::eventFilter(QObject *aWatched, QEvent *aEvent)
{
    if (!IsUserInput(aEvent->type()))
        return false;
    if (aEvent->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(aEvent)->key() == Qt::Key_Escape) {
        CancelDownload();
        return true;
    }
    // Only the wait window takes the user's input while the download runs.
    const auto *widget = qobject_cast<QWidget *>(aWatched);
    if (widget && fWindow && widget->window() == fWindow.data())
        return false;
    // Objects that are not widgets must pass: Qt hands input to the native window object first,
    // which forwards it to the widgets, the cancel button included.
    return widget != nullptr;
}

void InstallDownloadWaitWindow()
{
    SetDownloadWaitWindowHook([]() -> std::unique_ptr<IDownloadWaitWindow> {
        return std::make_unique<TDownloadWaitWindow>();
    });
}

void UninstallDownloadWaitWindow()
{
    SetDownloadWaitWindowHook({});
}
