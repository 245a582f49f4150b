/*
 * Paints a label's text on one line, cut in the middle to the present width, while text() keeps
 * the whole string. paintEvent asks ShownText for the shortened form at each repaint, so a resize
 * needs no stored state. The event override answers tooltip requests with the full text.
 */
#include "ElidedLabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QToolTip>

TElidedLabel::TElidedLabel(QWidget *aParent) : QLabel(aParent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    // With Ignored the layout disregards the width hint, so a long text cannot push the window
    // wider.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QString TElidedLabel::ShownText() const
{
    // One line: a text of several lines is read as one.
    QString line = text();
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return fontMetrics().elidedText(line, Qt::ElideMiddle, contentsRect().width());
}

QSize TElidedLabel::minimumSizeHint() const
{
    // Zero width lets the label shrink completely; only the height comes from QLabel.
    return QSize(0, QLabel::minimumSizeHint().height());
}

QSize TElidedLabel::sizeHint() const
{
    return QSize(fontMetrics().averageCharWidth() * 20, QLabel::sizeHint().height());
}

bool TElidedLabel::event(QEvent *aEvent)
{
    // The whole text, also when the label's own tooltip was never set.
    if (aEvent->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        // Qt delivers ToolTip events as QHelpEvent, which carries the global position needed
        // below.
        auto *help = static_cast<QHelpEvent *>(aEvent);
        if (text().isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text(), this);
        return true;
    }
    return QLabel::event(aEvent);
}

void TElidedLabel::paintEvent(QPaintEvent *aEvent)
{
    Q_UNUSED(aEvent);
    QPainter painter(this);
    drawFrame(&painter);
    QStyleOption option;
    option.initFrom(this);
    style()->drawItemText(&painter, contentsRect(), int(alignment()) | Qt::TextSingleLine, option.palette, isEnabled(),
                          ShownText(), foregroundRole());
}
