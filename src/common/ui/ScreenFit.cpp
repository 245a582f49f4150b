#include "ScreenFit.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTableView>
#include <QWidget>
#include <QWindow>

#include <algorithm>

QRect AvailableScreenArea(const QWidget *aWidget)
{
    QScreen *screen = nullptr;
    if (aWidget) {
        // A window not yet shown has no screen of its own: it opens on its parent's.
        const QWidget *window = aWidget->window();
        if (window->windowHandle() && window->isVisible())
            screen = window->screen();
        else if (const QWidget *parent = window->parentWidget())
            screen = parent->window()->screen();
        else
            screen = window->screen();
    }
    if (!screen)
        screen = QApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void KeepWindowOnScreen(QWidget *aWindow)
{
    if (!aWindow)
        return;
    const QRect area = AvailableScreenArea(aWindow);
    if (area.isEmpty())
        return;
    // The frame around the client area: known once the window is shown; until then the frame
    // of the window system is not known and only the client area is kept inside.
    QRect frame = aWindow->frameGeometry();
    const QRect client = aWindow->geometry();
    const int extraW = frame.width() - client.width();
    const int extraH = frame.height() - client.height();
    const QSize minimum = aWindow->minimumSize().expandedTo(aWindow->minimumSizeHint().boundedTo(area.size()));
    const int w = std::max(std::min(client.width(), area.width() - extraW), minimum.width());
    const int h = std::max(std::min(client.height(), area.height() - extraH), minimum.height());
    if (w != client.width() || h != client.height()) {
        aWindow->resize(w, h);
        frame = QRect(frame.topLeft(), QSize(w + extraW, h + extraH));
    }
    QPoint to = frame.topLeft();
    to.setX(std::max(area.left(), std::min(to.x(), area.right() + 1 - frame.width())));
    to.setY(std::max(area.top(), std::min(to.y(), area.bottom() + 1 - frame.height())));
    if (to != frame.topLeft())
        aWindow->move(to);
}

void FitColumnsToTexts(QTableView *aView, int aRows)
{
    if (!aView || !aView->model())
        return;
    const QAbstractItemModel *model = aView->model();
    QHeaderView *header = aView->horizontalHeader();
    const int rows = std::min(model->rowCount(), std::max(0, aRows));
    for (int c = 0; c < model->columnCount(); ++c) {
        if (aView->isColumnHidden(c))
            continue;
        int need = 0;
        if (header && !header->isHidden()) {
            // The header's own size for its title (sort indicator and margins included).
            need = header->sectionSizeHint(c);
        }
        for (int r = 0; r < rows; ++r) {
            const QModelIndex index = model->index(r, c);
            need = std::max(need, aView->sizeHintForIndex(index).width());
        }
        if (need > aView->columnWidth(c))
            aView->setColumnWidth(c, need);
    }
}
