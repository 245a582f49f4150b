/*
 * Keeps at most one wait window alive through a guarded pointer shared by the routines below.
 * Showing destroys the previous window, then builds, fills and paints a new one; hiding destroys
 * it, and is also registered to run when the application object goes down.
 */
#include "SmallMessage.h"

#include "LangUi.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

namespace {
QPointer<TSmallMessageFrm> gShown;
bool gCleanupRegistered = false;
} // namespace

TSmallMessageFrm::TSmallMessageFrm(QWidget *aParent)
    : QWidget(aParent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("SmallMessageFrm"));
    setWindowTitle(QStringLiteral("Proszę czekać"));
    setFixedSize(255, 42);
    Panel1 = new QLabel(QStringLiteral("Proszę czekać..."), this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setAlignment(Qt::AlignCenter);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Panel1);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    TranslateForm(this);
}

void HideSmallMessage()
{
    if (!gShown)
        return;
    TSmallMessageFrm *window = gShown.data();
    // Emptied before close() and delete, so a query made while the window goes down gets null
    // instead of a dying window.
    gShown.clear();
    window->close();
    delete window;
}

void ShowSmallMessage(const QString &aText)
{
    try {
        HideSmallMessage();
        // qAddPostRoutine adds an entry per call, so the flag keeps repeated shows from piling up
        // registrations.
        if (!gCleanupRegistered) {
            qAddPostRoutine(HideSmallMessage); // the window must not outlive the application
            gCleanupRegistered = true;
        }
        gShown = new TSmallMessageFrm();
        gShown->Panel1->setText(aText);
        gShown->show();
        // Paints immediately, because the caller's work may keep the event loop from delivering
        // the normal paint.
        gShown->repaint();
    } catch (...) {
        // A wait window that cannot be shown must not stop the work it announces.
    }
}

TSmallMessageFrm *SmallMessageWindow()
{
    return gShown.data();
}
