/*
 * Builds the about box by hand and runs it modally. The constructor creates the widgets and leaves
 * their placing to SetInfoBoxVisible, so one method holds the whole layout for both heights of the
 * box. The texts that depend on the language and the build are set by FormShow whenever the box is
 * shown, while ShowAboutBox fills in the credits before it runs the box.
 */
#include "AboutBox.h"

#include "LangUi.h"
#include "Lang.h"
#include "UrlLabel.h"
#include "VelmoraApplication.h"

#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// The layout: client width, and the heights with and without the credits box.
constexpr int kClientWidth = 480;
constexpr int kHeightWithInfo = 323;
constexpr int kPanelWithInfo = 263;
// Taken off both heights above: without the credits the panel is 163 pixels high and the client
// area 223.
constexpr int kLessWithoutInfo = 100;

} // namespace

TAboutBox::TAboutBox(QWidget *aParent) : QDialog(aParent)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("O programie..."));

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::StyledPanel);
    Panel1->setFrameShadow(QFrame::Sunken);

    ProductName = new QLabel(Panel1);
    ProductName->setObjectName(QStringLiteral("ProductName"));
    QFont big = ProductName->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    ProductName->setFont(big);

    Copyright = new QLabel(QStringLiteral("Copyright"), Panel1);
    Copyright->setObjectName(QStringLiteral("Copyright"));

    RUrllabel1 = new TRUrllabel(Panel1);
    RUrllabel1->setObjectName(QStringLiteral("RUrllabel1"));
    RUrllabel1->SetUrlType(TUrlType::Http);

    InfoBox = new QPlainTextEdit(Panel1);
    InfoBox->setObjectName(QStringLiteral("InfoBox"));
    InfoBox->setReadOnly(true);
    InfoBox->setLineWrapMode(QPlainTextEdit::WidgetWidth);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &TAboutBox::OKButtonClick);

    // Has to come last, because it sets the geometry of the widgets created above.
    SetInfoBoxVisible(true);
}

// Computes the positions from the font heights, so it has to run again if a font changes after
// construction.
void TAboutBox::SetInfoBoxVisible(bool aVisible)
{
    fInfoBoxVisible = aVisible;
    InfoBox->setVisible(aVisible);
    const int panel = aVisible ? kPanelWithInfo : kPanelWithInfo - kLessWithoutInfo;
    const int client = aVisible ? kHeightWithInfo : kHeightWithInfo - kLessWithoutInfo;
    const int line = fontMetrics().height();
    const int bigLine = QFontMetrics(ProductName->font()).height();
    const int inner = kClientWidth - 16 - 16;

    Panel1->setGeometry(8, 8, kClientWidth - 16, panel);
    ProductName->setGeometry(8, 8, inner, bigLine + 4);
    Copyright->setGeometry(8, 8 + bigLine + 8, inner, line + 4);
    RUrllabel1->setGeometry(8, 8 + bigLine + 8 + line + 8, inner, line + 4);
    // Below the three text lines. With a line of 16 and a title line of 26 pixels this gives 8 +
    // 26 + 8 + 48 + 4 = 94, which leaves the credits 263 - 94 - 8 = 161 pixels.
    const int infoTop = 8 + bigLine + 8 + 2 * (line + 8) + 4;
    InfoBox->setGeometry(8, infoTop, inner, panel - infoTop - 8);
    // The button always stands 19 pixels below the panel's height.
    const int buttonWidth = qMax(75, OKButton->sizeHint().width());
    OKButton->setGeometry((kClientWidth - buttonWidth) / 2, panel + 19, buttonWidth,
                          qMax(25, OKButton->sizeHint().height()));
    setFixedSize(kClientWidth, client);
}

void TAboutBox::showEvent(QShowEvent *aEvent)
{
    // Before the base class handles the event, so the box appears with its final texts.
    FormShow();
    QDialog::showEvent(aEvent);
}

void TAboutBox::FormShow()
{
    TranslateForm(this, QStringLiteral("AboutBox"));
    // Set after TranslateForm, so that these texts stand whatever the form's translation has put
    // there.
    setWindowTitle(TranslateUserMsg(QStringLiteral("About..."), QStringLiteral("O programie...")));
    ProductName->setText(AppNameVer());
    Copyright->setText(AboutCopyrightLine());
    RUrllabel1->setText(MakerWebAddress());
    RUrllabel1->SetURL(MakerWebAddress());
}

void TAboutBox::OKButtonClick()
{
    accept();
}

QString AboutCopyrightLine()
{
    return QStringLiteral("© %1 Velmora").arg(AppReleaseDate().year(), 4, 10, QLatin1Char('0'));
}

QString MakerWebAddress()
{
    return QStringLiteral("www.velmora.pl");
}

void ShowAboutBox(QWidget *aParent)
{
    TAboutBox box(aParent);
    box.SetInfoBoxVisible(true);
    box.InfoBox->appendPlainText(AboutCopyrightLine());
    box.InfoBox->appendPlainText(AboutCreditsText(LanguageName()));
    box.InfoBox->moveCursor(QTextCursor::Start);
    box.exec();
}
