/*
 * Asks for two options, both ticked at first, and passes them to MoveTextsApart when the start
 * button is pressed. The dialog starts the work itself, so whoever shows it has no further step to
 * take after acceptance.
 */
#include "TextAutoMoveSetup.h"

#include "Lang.h"
#include "TextAutoMove.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TTextAutoMoveSetupFrm::TTextAutoMoveSetupFrm(QWidget *aOwner) : QDialog(aOwner)
{
    setObjectName(QStringLiteral("TextAutoMoveSetupFrm"));
    setWindowTitle(QStringLiteral("Rozsuwanie tekstów"));
    auto *layout = new QVBoxLayout(this);
    CheckBoxOnlySelected = new QCheckBox(QStringLiteral("Tylko zaznaczone teksty"), this);
    CheckBoxOnlySelected->setObjectName(QStringLiteral("CheckBoxOnlySelected"));
    CheckBoxOnlySelected->setChecked(true);
    CheckBoxLeaders = new QCheckBox(QStringLiteral("Kreśl odnośniki w razie potrzeby"), this);
    CheckBoxLeaders->setObjectName(QStringLiteral("CheckBoxLeaders"));
    CheckBoxLeaders->setChecked(true);
    layout->addWidget(CheckBoxOnlySelected);
    layout->addWidget(CheckBoxLeaders);
    auto *buttons = new QHBoxLayout;
    ButtonStart = new QPushButton(QStringLiteral("Start"), this);
    ButtonStart->setObjectName(QStringLiteral("ButtonStart"));
    ButtonStart->setDefault(true);
    ButtonCancel = new QPushButton(QStringLiteral("Anuluj"), this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    buttons->addStretch();
    buttons->addWidget(ButtonStart);
    buttons->addWidget(ButtonCancel);
    layout->addLayout(buttons);
    connect(ButtonStart, &QPushButton::clicked, this, [this] { ButtonStartClick(); });
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

int TTextAutoMoveSetupFrm::ButtonStartClick()
{
    // Accepting first takes the dialog off the screen before the texts are moved; its check boxes
    // still exist and can be read. Under exec(), the caller gets control back only after this
    // handler has ended.
    accept();
    return MoveTextsApart(CheckBoxOnlySelected->isChecked(), CheckBoxLeaders->isChecked());
}

void TTextAutoMoveSetupFrm::showEvent(QShowEvent *aEvent)
{
    // Translated at each show and before the base handler, so the texts are replaced before the
    // dialog appears.
    GlobalLanguage()->Translate(this, QStringLiteral("TextAutoMoveSetupFrm"));
    QDialog::showEvent(aEvent);
}
