/*
 * Builds a modal message that ends in one of two ways: mrOk for the CAD settings or mrCancel for
 * quitting. The constructor prepares the widgets and the support link for the current language,
 * and ShowCorvaneRunErrFrm then puts in the caller's caption and text, runs the dialog and returns
 * its result. Acting on the result is left to the caller.
 */
#include "CorvaneRunErrFrm.h"

#include "Lang.h"
#include "LangUi.h"
#include "StdDialogs.h"
#include "UrlLabel.h"
#include "VelmoraApplication.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TCorvaneRunErrFrm::TCorvaneRunErrFrm(QWidget *aParent)
    : QDialog(aParent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("CorvanerunerrFrm"));
    setWindowTitle(QStringLiteral("Nie wykryto uruchomionego programu CAD"));

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    UrllabelSupport = new TRUrllabel(this);
    UrllabelSupport->setObjectName(QStringLiteral("UrllabelSupport"));
    UrllabelSupport->setText(QStringLiteral("Pomoc techniczna..."));
    UrllabelSupport->SetURL(SupportPage(LanguageName()));
    BitBtn1 = new QPushButton(TranslateUserMsg(QStringLiteral("Quit"), QStringLiteral("Zakończ")), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    // This is the default button, so Enter normally quits; the settings need a deliberate choice
    // of the other one.
    connect(BitBtn1, &QPushButton::clicked, this, [this] { done(mrCancel); });
    BitBtn2 = new QPushButton(TranslateUserMsg(QStringLiteral("Corvanecadsetup"), QStringLiteral("Ustawienia CAD...")),
                              this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    connect(BitBtn2, &QPushButton::clicked, this, [this] { done(mrOk); });

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(UrllabelSupport);
    bottom->addStretch(1);
    bottom->addWidget(BitBtn2);
    bottom->addWidget(BitBtn1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 12);
    layout->setSpacing(16);
    layout->addWidget(Label1);
    layout->addLayout(bottom);
    // The window follows its contents' size hint, so it fits the message although the text is set
    // after construction.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    TranslateForm(this, QStringLiteral("CorvanerunerrFrm"));
}

QString TCorvaneRunErrFrm::SupportPage(const QString &aLanguageName)
{
    // The comparison is exact and case-sensitive: "Polski" gets the Polish page, any other name,
    // an empty one included, the English one.
    return aLanguageName == QLatin1String("Polski") ? QStringLiteral("https://www.velmora.pl/pomoc/corvane")
                                                    : QStringLiteral("https://www.velmora.pl/en/support/corvane");
}

int ShowCorvaneRunErrFrm(const QString &aText, const QString &aCaption)
{
    TCorvaneRunErrFrm form(QApplication::activeWindow());
    // An empty caption keeps the title the constructor has set.
    if (!aCaption.isEmpty())
        form.setWindowTitle(aCaption);
    QString text = aText;
    // Pairs go first, then single CRs. "a\r\nb" becomes "a\nb"; in the reverse order the CR would
    // become a second line feed and leave a blank line between them.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    form.Label1->setText(text);
    return form.exec();
}
