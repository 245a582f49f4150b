/*
 * Shows an angle as a needle on a dial and turns presses and drags into a new angle. The dial
 * widget keeps no state: it paints from the form's Angle and FullAngle and hands mouse positions
 * to PointAt, which stores the angle, refreshes the display and then tells the owner through
 * PAngle and OnChange. Code that sets Angle directly must call UpdateCaption and repaint Dial
 * itself.
 */
#include "AngleSelForm.h"

#include "UserNumbers.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Presses this close to a centre line are taken onto it.
constexpr int AngleSelSnapPixels = 2;

class TAngleDial : public QWidget
{
public:
    // The form's Dial pointer is still null while this runs, so DialCentre and DialRadius must not
    // be called from here.
    explicit TAngleDial(TAngleSelForm *aForm) : QWidget(aForm), fForm(aForm)
    {
        setObjectName(QStringLiteral("Dial"));
        setFixedSize(120, 120);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPoint c = fForm->DialCentre();
        const int r = fForm->DialRadius();
        p.setPen(QPen(Qt::black, 1));
        p.drawEllipse(c, r, r);
        // The cross reaches 2 pixels beyond the circle.
        p.setPen(QPen(Qt::blue, 1, Qt::DotLine));
        p.drawLine(c.x() - r - 2, c.y(), c.x() + r + 2, c.y());
        p.drawLine(c.x(), c.y() - r - 2, c.x(), c.y() + r + 2);
        // The needle: from the centre to the top of the circle, turned clockwise by the angle.
        const double a = fForm->FullAngle != 0 ? fForm->Angle * 2 * M_PI / fForm->FullAngle : 0;
        p.setPen(QPen(Qt::black, 3));
        p.drawLine(QPointF(c), QPointF(c.x() + r * std::sin(a), c.y() - r * std::cos(a)));
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            fForm->PointAt(event->position().toPoint().x(), event->position().toPoint().y());
    }
    // Qt keeps sending moves to the pressed widget outside its bounds, so a drag may leave the
    // dial; only the direction from the centre counts.
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (event->buttons() & Qt::LeftButton)
            fForm->PointAt(event->position().toPoint().x(), event->position().toPoint().y());
    }

private:
    TAngleSelForm *fForm;
};

} // namespace

TAngleSelForm::TAngleSelForm(QWidget *aOwner) : QWidget(aOwner, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("TAngleSelForm"));
    setWindowTitle(QStringLiteral("Ustawienie kąta"));
    auto *layout = new QVBoxLayout(this);
    Dial = new TAngleDial(this);
    layout->addWidget(Dial);
    Button = new QPushButton(this);
    Button->setObjectName(QStringLiteral("Button"));
    layout->addWidget(Button);
    connect(Button, &QPushButton::clicked, this, &QWidget::close);
    UpdateCaption();
}

QPoint TAngleSelForm::DialCentre() const
{
    return {Dial->width() / 2, Dial->height() / 2};
}

int TAngleSelForm::DialRadius() const
{
    // The 4 pixels leave room for the cross: a 120-pixel dial has radius 56, and the cross ends at
    // 58 of 60.
    return std::min(Dial->width(), Dial->height()) / 2 - 4;
}

void TAngleSelForm::PointAt(int x, int y)
{
    const QPoint c = DialCentre();
    if (std::abs(x - c.x()) <= AngleSelSnapPixels)
        x = c.x();
    if (std::abs(y - c.y()) <= AngleSelSnapPixels)
        y = c.y();
    // The centre itself gives no direction, so the old angle stays and nobody is told.
    if (x == c.x() && y == c.y())
        return;
    // Screen directions grow clockwise (Y points down); up is 0.
    double a = (std::atan2(double(y - c.y()), double(x - c.x())) + M_PI / 2) * FullAngle / (2 * M_PI);
    if (FullAngle > 0) {
        // Up-left comes out as -45 of 360 and wraps to 315; a point straight right gives 90.
        // Adding FullAngle to a tiny negative value can round to FullAngle itself, which the last
        // test turns into 0.
        a = std::fmod(a, FullAngle);
        if (a < 0)
            a += FullAngle;
        if (a >= FullAngle)
            a = 0;
    }
    Angle = a;
    Dial->update();
    UpdateCaption();
    // Written before OnChange, so the handler already finds the new value there.
    if (PAngle)
        *PAngle = Angle;
    if (OnChange)
        OnChange();
}

void TAngleSelForm::UpdateCaption()
{
    // Only the caption is rounded, to 4 decimals; Angle keeps its full precision.
    Button->setText(UserFloatToStr(std::round(Angle * 10000) / 10000));
}
