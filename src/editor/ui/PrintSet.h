// The editor's print set-up dialog: the print scale, the printer and its page, the corner of the
// print area in the drawing and the margins on paper, and whether the area prints as an image or
// is saved as one. The values live in the editor window; the dialog shows and changes them.
#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class TTalvaneFrm;

/// \brief "Ustawienia wydruku/wyplotu": pages "Obszar" and "Ustawienia".
class TPrintSet : public QDialog
{
public:
    explicit TPrintSet(TTalvaneFrm *aMapa);

    QTabWidget *PageControl = nullptr;
    QLabel *Label1 = nullptr;  ///< the project scale
    QLabel *Label3 = nullptr;  ///< the page format of the printer
    QLabel *Label4 = nullptr;  ///< the printer's name
    QLabel *Label10 = nullptr; ///< the print area's height on paper
    QLabel *Label11 = nullptr; ///< the print area's width on paper
    QPushButton *ButtonScale = nullptr;
    QPushButton *ButtonPrinter = nullptr;
    QLineEdit *EditXorg = nullptr;
    QLineEdit *EditYOrg = nullptr;
    QSpinBox *SpinEditTM = nullptr;
    QSpinBox *SpinEditBM = nullptr;
    QSpinBox *SpinEditLM = nullptr;
    QSpinBox *SpinEditRM = nullptr;
    QCheckBox *CheckShowArea = nullptr;
    QCheckBox *CheckRasterize = nullptr;
    QCheckBox *CheckPrintToRaster = nullptr;
    QLineEdit *EditZoom = nullptr;     ///< "Przeskalowanie ( % ) :", shown only
    QLineEdit *EditRotation = nullptr; ///< "Obrót ", shown only
    QPushButton *ButtonClose = nullptr;
    QPushButton *ButtonPrint = nullptr;

    /// \brief The page less the margins becomes the area's size; true when the page is valid.
    bool UpdatePageDimensions();
    /// \brief The margins leave at least 3 mm of the page in each direction.
    bool PageValid() const;
    /// \brief "Zamknij": closes with a valid page, else asks; false when the dialog stays open.
    bool CloseClicked();
    /// \brief "Drukuj".
    void PrintClicked();
    /// \brief The scale, page and printer labels anew.
    void UpdateLabels();
    /// \brief A corner field's text changed (typed).
    void CornerEdited(QLineEdit *aEdit);

protected:
    void done(int r) override;

private:
    TTalvaneFrm *fMapa;
    bool fFilling = false;
};
