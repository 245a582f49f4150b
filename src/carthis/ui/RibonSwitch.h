// The frame of the main-menu style dialog: three choices (the classic menu, the ribbon, both),
// a picture of the window in the chosen style, and OK and "Anuluj" that close the dialog the
// frame stands in.
#pragma once

#include "RibbonTypes.h"

#include <QFrame>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QPushButton;

class TfrmRibbonSwitch : public QFrame
{
    Q_OBJECT
public:
    /// \brief The frame with the menu style chosen.
    explicit TfrmRibbonSwitch(QWidget *aOwner = nullptr);
    TfrmRibbonSwitch(QWidget *aOwner, TMainMenuStyle aState);

    TMainMenuStyle State() const { return fState; }
    /// \brief Shows the picture of the style, hides the other two and selects its choice.
    void SetState(TMainMenuStyle aState);

    QGroupBox *RadioGroup1 = nullptr;
    QLabel *Image1 = nullptr;
    QLabel *Image2 = nullptr;
    QLabel *Image3 = nullptr;
    QFrame *Panel1 = nullptr;
    QPushButton *BitBtn1 = nullptr; ///< OK
    QPushButton *BitBtn2 = nullptr; ///< "Anuluj"

    /// \brief The picture of a style: a sketch of the program's window with its menu bar, its
    /// ribbon, or both.
    static QPixmap StylePicture(TMainMenuStyle aStyle, const QSize &aSize);

private:
    QButtonGroup *fChoices = nullptr;
    TMainMenuStyle fState = TMainMenuStyle::mmMenu;
};
