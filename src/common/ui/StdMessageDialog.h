// The standard message dialog of every form: a title and buttons from the process-wide dialog
// texts (in the user's language), an icon per kind, and a Help button that asks the
// application's help for the dialog's help context while the dialog stays open.
#pragma once

#include "StdDialogs.h"

#include <QDialog>

#include <map>

class QLabel;
class QPushButton;

class TVmMessageDialog : public QDialog
{
    Q_OBJECT
public:
    /// \brief aDefault is the button that Enter presses (by default OK, else Yes, else the first).
    TVmMessageDialog(const QString &aMsg, TMsgDlgType aType, TMsgDlgButtons aButtons, qint64 aHelpContext,
                     QWidget *aParent = nullptr, TMsgDlgBtn aDefault = TMsgDlgBtn(0));

    /// \brief The button shown for one of the dialog's buttons, or null.
    QPushButton *Button(TMsgDlgBtn aButton) const;
    QLabel *Message() const { return fMessage; }
    qint64 HelpContext() const { return fHelpContext; }

private:
    void HelpClicked();

    QLabel *fMessage = nullptr;
    qint64 fHelpContext = 0;
    std::map<TMsgDlgBtn, QPushButton *> fButtons;
};

/// \brief Shows the dialog modally over aParent (the active window when null) and returns the
/// answer; mrCancel when it is closed without a button.
int ShowVmMessageDialog(const QString &aMsg, TMsgDlgType aType, TMsgDlgButtons aButtons, qint64 aHelpContext,
                        QWidget *aParent = nullptr, TMsgDlgBtn aDefault = TMsgDlgBtn(0));

/// \brief Makes this dialog the one that VmMessageDlg shows (program start).
void InstallStdMessageDialog();
