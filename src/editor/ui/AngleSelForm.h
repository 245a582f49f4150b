// The angle picker of the editor: a small stay-on-top window with a dial. Pointing on the dial
// with the left button held sets the angle (up is 0, growing clockwise, in units of a full turn
// of FullAngle); the button below shows the angle and closes the window.
#pragma once

#include <QWidget>

#include <functional>

class QPushButton;

/// \brief "Ustawienie kąta".
class TAngleSelForm : public QWidget
{
public:
    explicit TAngleSelForm(QWidget *aOwner);

    /// \brief The angle, in units of FullAngle.
    double Angle = 0;
    /// \brief Units of a full turn.
    double FullAngle = 360;
    /// \brief The editor's angle, given each new value.
    double *PAngle = nullptr;
    /// \brief Called after each change.
    std::function<void()> OnChange;
    bool autoClose = false;

    QWidget *Dial = nullptr;
    QPushButton *Button = nullptr;

    /// \brief The dial's centre and radius, in the dial's pixels.
    QPoint DialCentre() const;
    int DialRadius() const;
    /// \brief A press or move with the left button at the dial's pixel (x, y).
    void PointAt(int x, int y);
    /// \brief The button's caption follows the angle.
    void UpdateCaption();
};
