// The editor's options dialog: the print scale, the linetype, symbol and text scales of the
// drawing and the black background. The values live only while the program runs.
#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class TTalvaneFrm;

/// \brief "Opcje": shows the editor window's values; OK writes them back when every scale is a
/// positive number (else a message names the field and nothing changes); it frees itself when closed.
class TPreferF : public QDialog
{
public:
    explicit TPreferF(TTalvaneFrm *aMapa);

    QLineEdit *scEdit = nullptr;  ///< print scale denominator
    QLineEdit *sclEdit = nullptr; ///< linetype scale
    QLineEdit *sccEdit = nullptr; ///< symbol scale
    QLineEdit *sctEdit = nullptr; ///< text scale
    QCheckBox *BlackBackground = nullptr;

    /// \brief What OK does: false (with the message shown) when a scale is not a positive number.
    bool Apply();

private:
    TTalvaneFrm *fMapa;
};
