// Helpers of the widget tests: pictures of forms kept as test artifacts, a check that no text
// is cut off, and answering a modal window from a timer.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>

namespace uitest {

/// \brief Folder of the pictures: $CARTHIS_TEST_ARTIFACTS, else the temporary folder.
inline QString ArtifactFolder()
{
    const QString env = qEnvironmentVariable("CARTHIS_TEST_ARTIFACTS");
    const QString folder = env.isEmpty() ? QDir::tempPath() + QStringLiteral("/carthis-test-artifacts") : env;
    QDir().mkpath(folder);
    return folder;
}

/// \brief Shows aWidget at its own size, grabs it and saves <Name>.png.
inline void SaveArtifact(QWidget *aWidget, const QString &aName)
{
    if (!aWidget->isVisible())
        aWidget->show();
    QApplication::processEvents();
    const QString path = ArtifactFolder() + QLatin1Char('/') + aName + QStringLiteral(".png");
    EXPECT_TRUE(aWidget->grab().save(path)) << qPrintable(path);
}

/// \brief Every visible label and button with a text shows it whole.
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

/// \brief Runs aAction on the next modal window that appears (within a few seconds).
inline void OnNextModal(std::function<void(QWidget *)> aAction)
{
    auto *timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, aAction] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->isModal())
                    modal = w;
        if (modal || ++*tries > 200) {
            timer->stop();
            timer->deleteLater();
            if (modal)
                aAction(modal);
        }
    });
    timer->start(20);
}

} // namespace uitest
