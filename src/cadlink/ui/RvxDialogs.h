// Small dialogs of the CAD link: a question with one text field, and the same window used as an
// information box (ShowInfoDialog).
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TRvxInputQueryFrm : public QDialog
{
    Q_OBJECT
public:
    explicit TRvxInputQueryFrm(QWidget *aParent = nullptr);

    QLabel *Label1 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QPushButton *BitBtn1 = nullptr; ///< "OK", beside BitBtn2
    QPushButton *BitBtn2 = nullptr; ///< "Anuluj"
    QPushButton *BitBtn3 = nullptr; ///< "OK" in the middle, hidden unless the window is a message
    bool rslt = false;              ///< set by either OK button

protected:
    void showEvent(QShowEvent *aEvent) override;
};

/// \brief Shows the text under the caption in the window with only its middle OK button; modal.
void ShowInfoDialog(const QString &aCaption, const QString &aText);
