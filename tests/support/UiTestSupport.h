// Helpers of the widget tests: pictures of the windows kept as test artifacts, the checks that
// no text is cut off and that windows fit a small screen, and answering modal windows that a
// test itself opens.
#pragma once

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QScreen>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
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

// ---------------------------------------------------------------------------------------------
// Windows that fit the screen

inline QString Describe(const QWidget *aWidget)
{
    return QStringLiteral("%1 '%2'").arg(QString::fromLatin1(aWidget->metaObject()->className()), aWidget->objectName());
}

inline QString RectText(const QRect &aRect)
{
    return QStringLiteral("%1x%2 at %3,%4").arg(aRect.width()).arg(aRect.height()).arg(aRect.x()).arg(aRect.y());
}

/// \brief Whether aWidget lies in the scrolled content of an area of aWindow.
// A control inside a scrolled area may lie beyond the area's edge: the user scrolls to it.
inline bool InsideScrolledContent(const QWidget *aWidget, const QWidget *aWindow)
{
    for (const QWidget *w = aWidget->parentWidget(); w && w != aWindow; w = w->parentWidget())
        if (const auto *area = qobject_cast<const QAbstractScrollArea *>(w->parentWidget()); area && area->viewport() == w)
            return true;
    return false;
}

/// \brief What of aWindow does not lie inside aScreen, one line each: the window's frame outside
/// the screen, a shown control outside the window (controls of a scrolled area excepted), a tool
/// bar command neither shown nor behind the tool bar's overflow arrow, a grid column narrower
/// than its title or the texts of its first rows, a tree column narrower than its title.
inline QStringList FitProblems(QWidget *aWindow, const QRect &aScreen)
{
    QStringList problems;
    const QRect frame = aWindow->frameGeometry();
    if (!aScreen.contains(frame))
        problems << QStringLiteral("window frame %1 outside the screen %2").arg(RectText(frame), RectText(aScreen));
    const QRect inside = aWindow->rect();
    for (QWidget *w : aWindow->findChildren<QWidget *>()) {
        if (w->isWindow() || !w->isVisibleTo(aWindow) || w->size().isEmpty() || InsideScrolledContent(w, aWindow))
            continue;
        const QRect r(w->mapTo(aWindow, QPoint(0, 0)), w->size());
        if (!inside.contains(r))
            problems << QStringLiteral("%1 at %2 outside the window's %3").arg(Describe(w), RectText(r), RectText(inside));
    }
    for (QToolBar *bar : aWindow->findChildren<QToolBar *>()) {
        if (!bar->isVisibleTo(aWindow) || bar->window() != aWindow)
            continue;
        const auto *more = bar->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"));
        const bool overflow = more && more->isVisibleTo(aWindow);
        for (QAction *a : bar->actions()) {
            if (!a->isVisible() || a->isSeparator())
                continue;
            QWidget *button = bar->widgetForAction(a);
            const bool shown = button && button->isVisibleTo(aWindow)
                               && inside.contains(QRect(button->mapTo(aWindow, QPoint(0, 0)), button->size()));
            if (!shown && !overflow)
                problems << QStringLiteral("tool bar command '%1' can't be reached").arg(a->text());
        }
    }
    for (QTreeView *tree : aWindow->findChildren<QTreeView *>()) {
        const QHeaderView *header = tree->header();
        if (!tree->isVisibleTo(aWindow) || !header->isVisibleTo(aWindow) || tree->window() != aWindow || !tree->model())
            continue;
        for (int c = 0; c < header->count(); ++c)
            if (!header->isSectionHidden(c) && header->sectionSize(c) < header->sectionSizeHint(c))
                problems << QStringLiteral("%1 column %2 ('%3') is %4 px wide, its title needs %5")
                                .arg(Describe(tree))
                                .arg(c)
                                .arg(tree->model()->headerData(c, Qt::Horizontal).toString())
                                .arg(header->sectionSize(c))
                                .arg(header->sectionSizeHint(c));
    }
    for (QTableView *grid : aWindow->findChildren<QTableView *>()) {
        if (!grid->isVisibleTo(aWindow) || !grid->model() || grid->window() != aWindow)
            continue;
        const QHeaderView *header = grid->horizontalHeader();
        const int rows = std::min(grid->model()->rowCount(), 10);
        for (int c = 0; c < grid->model()->columnCount(); ++c) {
            if (grid->isColumnHidden(c))
                continue;
            int need = header->isVisibleTo(aWindow) ? header->sectionSizeHint(c) : 0;
            for (int r = 0; r < rows; ++r)
                need = std::max(need, grid->sizeHintForIndex(grid->model()->index(r, c)).width());
            if (grid->columnWidth(c) < need)
                problems << QStringLiteral("%1 column %2 ('%3') is %4 px wide, its texts need %5")
                                .arg(Describe(grid))
                                .arg(c)
                                .arg(header->isVisibleTo(aWindow) ? grid->model()->headerData(c, Qt::Horizontal).toString()
                                                                  : grid->model()->index(0, c).data().toString())
                                .arg(grid->columnWidth(c))
                                .arg(need);
        }
    }
    return problems;
}

/// \brief The screen on which the windows are checked to fit: the size of a small laptop's.
inline QSize FitScreenSize() { return {1280, 800}; }

/// \brief Whether this test program runs on the screen of FitScreenSize, started by
/// ExpectCasesPassOnFitScreen.
inline bool OnFitScreen()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return !qEnvironmentVariableIsEmpty("CARTHIS_FIT_SCREEN") && screen && screen->geometry().size() == FitScreenSize();
}

/// \brief Runs this test program's cases aFilter again on an offscreen screen of FitScreenSize
/// (the offscreen platform's screen is set by a configuration file) and expects them all run and
/// passed.
inline void ExpectCasesPassOnFitScreen(const QString &aFilter)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString config = dir.filePath(QStringLiteral("screen.json"));
    {
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("{\"screens\": [{\"name\": \"fit\", \"x\": 0, \"y\": 0, \"width\": %1, \"height\": %2, "
                                  "\"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}")
                       .arg(FitScreenSize().width())
                       .arg(FitScreenSize().height())
                       .toUtf8());
    }
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
    env.insert(QStringLiteral("CARTHIS_FIT_SCREEN"), QStringLiteral("1"));
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + aFilter});
    ASSERT_TRUE(run.waitForStarted());
    ASSERT_TRUE(run.waitForFinished(600000));
    const QString output = QString::fromUtf8(run.readAll());
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit) << qPrintable(output);
    EXPECT_EQ(run.exitCode(), 0) << qPrintable(output);
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ]"))) << qPrintable(output);
    EXPECT_FALSE(output.contains(QStringLiteral("FAILED"))) << qPrintable(output);
    EXPECT_FALSE(output.contains(QStringLiteral("SKIPPED"))) << qPrintable(output);
}

} // namespace uitest
