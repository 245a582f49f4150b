// The dialog of the buffer tool: the buffer distance (with a spin button of one unit), the
// largest sagitta of curves (kept hidden), and whether the edges are rounded. One dialog serves
// the whole run and keeps its values between uses.
#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class QToolButton;
class TValEdit;

class TfrmGdalBufory : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmGdalBufory(QWidget *aOwner = nullptr);
    ~TfrmGdalBufory() override;

    QLabel *LabelBuffer = nullptr;
    TValEdit *ValEditBuffer = nullptr;
    /// \brief The spin button beside the distance: its up and down halves.
    QWidget *SpinButton1 = nullptr;
    QToolButton *SpinButton1Up = nullptr;
    QToolButton *SpinButton1Down = nullptr;
    QLabel *Label1 = nullptr;
    TValEdit *ValEditArrow = nullptr;
    QLabel *LabelNewMode = nullptr;
    QCheckBox *CheckBoxNewMode = nullptr;
    QPushButton *ButtonStart = nullptr;
    QPushButton *ButtonCancel = nullptr;

    /// \brief "Start" only for a distance above 0.001 and a sagitta above 0.01.
    void ValEditBufferChange();
    /// \brief Distance + 1 and - 1.
    void SpinButton1UpClick();
    void SpinButton1DownClick();

    double Distance() const;
    double Arrow() const;
    bool NewMode() const;

protected:
    void showEvent(QShowEvent *aEvent) override;

private:
    void FormShow();
};

/// \brief The single buffer dialog, made at first use with the application as owner.
TfrmGdalBufory *GdalBuforyForm();
