// The window that tells the user that no CAD program answers: which program to start and with a
// drawing open, a link to the support pages, and the way to the CAD settings.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class TRUrllabel;

class TCorvaneRunErrFrm : public QDialog
{
    Q_OBJECT
public:
    explicit TCorvaneRunErrFrm(QWidget *aParent = nullptr);

    QLabel *Label1 = nullptr;
    TRUrllabel *UrllabelSupport = nullptr; ///< "Pomoc techniczna..."
    QPushButton *BitBtn1 = nullptr;        ///< "Zakończ" (cancel)
    QPushButton *BitBtn2 = nullptr;        ///< "Ustawienia CAD..." (modal result OK)

    /// \brief The support page for the user interface language ("Polski" or another).
    static QString SupportPage(const QString &aLanguageName);
};

/// \brief Shows the window modally with the text (lines separated by CR LF or LF) under the
/// caption; its modal result.
int ShowCorvaneRunErrFrm(const QString &aText, const QString &aCaption);
