// Helpers of the widget tests: pictures of the windows kept as test artifacts, the check that no
// label is cut off, and answering modal windows that a test itself opens.
#pragma once

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace uitest {

/// Folder of the test artifacts: $CARTHIS_TEST_ARTIFACTS, else the temporary folder.
inline QString ArtifactFolder()
{
    const QString folder = qEnvironmentVariable("CARTHIS_TEST_ARTIFACTS");
    if (folder.isEmpty())
        return QDir::tempPath();
    QDir().mkpath(folder);
    return folder;
}

/// Saves a picture of aWidget as <name>.png in the artifact folder; returns the path or an empty
/// text when it could not be saved.
inline QString SaveScreenshot(QWidget *aWidget, const QString &aName)
{
    const QString path = QDir(ArtifactFolder()).filePath(aName + QStringLiteral(".png"));
    return aWidget->grab().save(path, "PNG") ? path : QString();
}

/// The labels of aWindow that are shown but cut off (their size hint does not fit their
/// geometry), each as "name: text".
inline QStringList ClippedLabels(QWidget *aWindow)
{
    QStringList clipped;
    for (QLabel *label : aWindow->findChildren<QLabel *>()) {
        if (!label->isVisibleTo(aWindow) || label->text().isEmpty())
            continue;
        const QSize hint = label->sizeHint();
        if (hint.width() > label->width() || hint.height() > label->height())
            clipped << QStringLiteral("%1: %2 (%3x%4 in %5x%6)")
                           .arg(label->objectName(), label->text())
                           .arg(hint.width())
                           .arg(hint.height())
                           .arg(label->width())
                           .arg(label->height());
    }
    return clipped;
}

/// Waits (from the event loop) for a modal window other than aExcept to become active, and calls
/// aAction with it once. Keeps polling for aTimeOutMs at most.
inline void WhenModalOpens(std::function<void(QWidget *aModal)> aAction, QWidget *aExcept = nullptr,
                           int aTimeOutMs = 10000)
{
    auto *timer = new QTimer(qApp);
    auto remaining = std::make_shared<int>(aTimeOutMs / 10);
    QPointer<QWidget> except(aExcept);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, remaining, except, aAction]() {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal != except.data()) {
            timer->stop();
            timer->deleteLater();
            aAction(modal);
        } else if (--*remaining <= 0) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(10);
}

} // namespace uitest
