/*
 * One form serves two purposes: a question with a text field, and a plain message. The constructor
 * builds the question with its OK and cancel buttons, plus a hidden third button; ShowInfoDialog
 * turns it into a message by hiding the question's widgets and showing that button. Either OK
 * button records the confirmation in rslt, which is cleared at each showing.
 */
#include "RvxDialogs.h"

#include "Lang.h"
#include "LangUi.h"
#include "StdDialogs.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TRvxInputQueryFrm::TRvxInputQueryFrm(QWidget *aParent)
    : QDialog(aParent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                           Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("RvxInputQueryFrm"));
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    Label1->setMinimumWidth(300);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("Anuluj"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn3 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    BitBtn3->hide();
    // Both OK buttons share one handler, so rslt and the modal result are the same in either
    // layout. Cancel leaves rslt as showEvent set it, false.
    for (QPushButton *ok : {BitBtn1, BitBtn3})
        connect(ok, &QPushButton::clicked, this, [this] {
            rslt = true;
            done(mrOk);
        });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { done(mrCancel); });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn3);
    buttons->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->setSpacing(10);
    layout->addWidget(Label1);
    layout->addWidget(Edit1);
    layout->addLayout(buttons);
    // The window keeps to its contents' size, so it shrinks when ShowInfoDialog hides the field
    // and the two buttons.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    TranslateForm(this, QStringLiteral("RvxInputQueryFrm"));
}

void TRvxInputQueryFrm::showEvent(QShowEvent *aEvent)
{
    // Cleared before the dialog is on screen, so a confirmation from an earlier run of the same
    // form cannot pass for a new one.
    rslt = false;
    QDialog::showEvent(aEvent);
}

void ShowInfoDialog(const QString &aCaption, const QString &aText)
{
    TRvxInputQueryFrm form(QApplication::activeWindow());
    // These texts are set after the constructor has run TranslateForm, so they replace whatever it
    // gave the buttons.
    form.BitBtn1->setText(TranslateUserMsg(QStringLiteral("msgOK"), QStringLiteral("OK")));
    form.BitBtn3->setText(form.BitBtn1->text());
    form.BitBtn2->setText(TranslateUserMsg(QStringLiteral("msgCancel"), QStringLiteral("Anuluj")));
    form.setWindowTitle(aCaption);
    form.Label1->setText(aText);
    form.Edit1->hide();
    form.BitBtn1->hide();
    form.BitBtn2->hide();
    form.BitBtn3->show();
    // Enter must work on the visible button; the constructor made BitBtn1, now hidden, the
    // default.
    form.BitBtn3->setDefault(true);
    form.exec();
}
