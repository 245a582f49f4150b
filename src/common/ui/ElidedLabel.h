// A one-line label for status lines: a text longer than the room is shown shortened in the middle
// ("Błąd w otrzymanych danych: … wiersz 12"), so that its start and its end (a file, a line) both
// stay in view, and the whole text is the label's tooltip. The label never widens its window.
#pragma once

#include <QLabel>

class TElidedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit TElidedLabel(QWidget *aParent = nullptr);

    /// \brief The text as it is painted in the present width.
    QString ShownText() const;
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    bool event(QEvent *aEvent) override;
    void paintEvent(QPaintEvent *aEvent) override;
};
