// The about box: the program's name and version, the copyright line, the maker's web address,
// and the credits of the libraries the program is built with, in Polish or in English.
#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class TRUrllabel;

class TAboutBox : public QDialog
{
    Q_OBJECT
public:
    explicit TAboutBox(QWidget *aParent = nullptr);

    /// \brief Shows or hides the credits box; the box is 100 pixels lower without it.
    bool InfoBoxVisible() const { return fInfoBoxVisible; }
    void SetInfoBoxVisible(bool aVisible);

    QFrame *Panel1;
    QLabel *ProductName;
    QLabel *Copyright;
    TRUrllabel *RUrllabel1;
    QPlainTextEdit *InfoBox;
    QPushButton *OKButton;

protected:
    void showEvent(QShowEvent *aEvent) override;

private:
    void FormShow();
    void OKButtonClick();
    bool fInfoBoxVisible = true;
};

/// \brief "© <year of the release> Velmora".
QString AboutCopyrightLine();
/// \brief The maker's web address, without scheme.
QString MakerWebAddress();
/// \brief The libraries' notices: Polish when aLanguageName is empty or "Polski", else English.
QString AboutCreditsText(const QString &aLanguageName);

/// \brief The program's about box with its copyright line and credits, shown modally.
void ShowAboutBox(QWidget *aParent = nullptr);
