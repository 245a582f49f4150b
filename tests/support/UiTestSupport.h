// Helpers of the widget tests: pictures of the windows kept as test artifacts, the checks that
// no text is cut off, and answering modal windows that a test itself opens.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace uitest {

/// \brief Folder of the pictures: $CARTHIS_TEST_ARTIFACTS, else a folder in the temporary folder.
inline QString ArtifactFolder()
{
    const QString env = qEnvironmentVariable("CARTHIS_TEST_ARTIFACTS");
    const QString folder = env.isEmpty() ? QDir::tempPath() + QStringLiteral("/carthis-test-artifacts") : env;
    QDir().mkpath(folder);
    return folder;
}

/// \brief Saves a picture of aWidget as <name>.png; returns the path, or an empty text when it
/// could not be saved.
inline QString SaveScreenshot(QWidget *aWidget, const QString &aName)
{
    const QString path = QDir(ArtifactFolder()).filePath(aName + QStringLiteral(".png"));
    return aWidget->grab().save(path, "PNG") ? path : QString();
}

/// \brief Shows aWidget at its own size, grabs it and saves <Name>.png (a failure fails the test).
inline void SaveArtifact(QWidget *aWidget, const QString &aName)
{
    if (!aWidget->isVisible())
        aWidget->show();
    QApplication::processEvents();
    EXPECT_FALSE(SaveScreenshot(aWidget, aName).isEmpty()) << qPrintable(aName);
}

/// \brief The labels of aWindow that are shown but cut off (their size hint does not fit their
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

/// \brief Every visible label (not word-wrapped) and button with a text shows it whole.
inline void ExpectNoClippedTexts(QWidget *aWidget)
{
    QList<QWidget *> widgets = aWidget->findChildren<QWidget *>();
    widgets << aWidget;
    for (QWidget *w : widgets) {
        if (!w->isVisibleTo(aWidget->window()) && w != aWidget)
            continue;
        QString text;
        if (auto *label = qobject_cast<QLabel *>(w); label && !label->wordWrap())
            text = label->text();
        else if (auto *button = qobject_cast<QAbstractButton *>(w))
            text = button->text();
        if (text.isEmpty())
            continue;
        const QSize hint = w->sizeHint();
        EXPECT_LE(hint.width(), w->width()) << qPrintable(w->objectName()) << " '" << qPrintable(text) << "'";
        EXPECT_LE(w->fontMetrics().height(), w->height()) << qPrintable(w->objectName());
    }
}

/// \brief Calls aAction once with the next modal window (other than aExcept, and accepted by
/// aAccept when given) that appears within aTimeOutMs; polled from the event loop.
inline void OnNextModal(std::function<void(QWidget *)> aAction, QWidget *aExcept = nullptr,
                        std::function<bool(QWidget *)> aAccept = {}, int aTimeOutMs = 10000)
{
    auto *timer = new QTimer(qApp);
    auto remaining = std::make_shared<int>(aTimeOutMs / 20);
    QPointer<QWidget> except(aExcept);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, remaining, except, aAction, aAccept] {
        auto fits = [&](QWidget *w) { return w && w != except.data() && (!aAccept || aAccept(w)); };
        QWidget *modal = QApplication::activeModalWidget();
        if (!fits(modal)) {
            // activeModalWidget() can miss a window that runs modally; look at the windows too.
            modal = nullptr;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->isModal() && fits(w))
                    modal = w;
        }
        if (modal || --*remaining <= 0) {
            timer->stop();
            timer->deleteLater();
            if (modal)
                aAction(modal);
        }
    });
    timer->start(20);
}

} // namespace uitest
