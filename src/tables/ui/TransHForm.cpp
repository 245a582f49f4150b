/*
 * Collects the options of the height transformation in one window and runs the transformation with
 * them. Execute makes the window on first use, adjusts it to the service, shows it modally, stores
 * its choices in the shared TransHOptions() and then starts RunHeightTransformation.
 * RegisterTrelvoForms has to run first wherever the command is reached through the hooks, since it
 * connects Execute and the wait message to them.
 */
#include "TransHForm.h"

#include "FormOwner.h"
#include "Lang.h"
#include "SmallMessage.h"
#include "TrelvoService.h"
#include "ValueEdit.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// A guarded pointer: it turns null by itself if the window is destroyed, so Instance never returns
// a dangling address and Execute makes a new window.
QPointer<TTransHfrm> gTransHfrm;

// Sets the object name and returns the same pointer with its own type, so that a widget can be
// created, named and assigned in one expression.
template <typename T> T *TransHNamed(T *aWidget, const char *aName)
{
    aWidget->setObjectName(QLatin1String(aName));
    return aWidget;
}

} // namespace

TTransHfrm::TTransHfrm(QWidget *aOwner) : QDialog(aOwner)
{
    setObjectName(QStringLiteral("TransHfrm"));
    setWindowTitle(QStringLiteral("Translacja, zaokrąglanie, aktualizacja rzędnych"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    auto *layout = new QVBoxLayout(this);

    RadioGroupOperation = TransHNamed(new QGroupBox(QStringLiteral("Rodzaj operacji"), this), "RadioGroupOperation");
    auto *operation = new QGridLayout(RadioGroupOperation);
    RadioButtonDH = TransHNamed(new QRadioButton(QStringLiteral("Translacja rzędnych o stałą wartość: "), RadioGroupOperation),
                                "RadioButtonDH");
    ValEditDH = TransHNamed(new TValEdit(RadioGroupOperation), "ValEditDH");
    ValEditDH->SetPrecision(-1);
    ValEditDH->SetValue(0);
    RadioButtonUpd = TransHNamed(new QRadioButton(QStringLiteral("Aktualizacja rzędnych na podstawie tabeli"), RadioGroupOperation),
                                 "RadioButtonUpd");
    RadioButtonDH->setChecked(true);
    operation->addWidget(RadioButtonDH, 0, 0);
    operation->addWidget(ValEditDH, 0, 1);
    operation->addWidget(RadioButtonUpd, 1, 0, 1, 2);
    layout->addWidget(RadioGroupOperation);

    auto *range = new QHBoxLayout;
    CheckBoxHRange = TransHNamed(new QCheckBox(QStringLiteral("Ograniczony zakres rzędnych"), this), "CheckBoxHRange");
    Label1 = TransHNamed(new QLabel(QStringLiteral("H min:"), this), "Label1");
    ValEditHmin = TransHNamed(new TValEdit(this), "ValEditHmin");
    ValEditHmin->SetPrecision(2);
    ValEditHmin->SetValue(0);
    Label2 = TransHNamed(new QLabel(QStringLiteral("H max:"), this), "Label2");
    ValEditHmax = TransHNamed(new TValEdit(this), "ValEditHmax");
    ValEditHmax->SetPrecision(2);
    ValEditHmax->SetValue(1000);
    range->addWidget(CheckBoxHRange);
    range->addWidget(Label1);
    range->addWidget(ValEditHmin);
    range->addWidget(Label2);
    range->addWidget(ValEditHmax);
    layout->addLayout(range);

    GroupBoxPrecision = TransHNamed(new QGroupBox(QStringLiteral("Precyzja rzędnej"), this), "GroupBoxPrecision");
    auto *precision = new QHBoxLayout(GroupBoxPrecision);
    // Radio buttons exclude one another among those with the same parent. The group box as parent
    // keeps this pair apart from the operation pair; with the window as parent of all four, only
    // one of them could be checked.
    RadioButtonOrg = TransHNamed(new QRadioButton(QStringLiteral("Taka jak oryginalny tekst"), GroupBoxPrecision), "RadioButtonOrg");
    RadioButtonPrecFixed = TransHNamed(new QRadioButton(QStringLiteral("Ustalona"), GroupBoxPrecision), "RadioButtonPrecFixed");
    SpinEditPrec = TransHNamed(new QSpinBox(GroupBoxPrecision), "SpinEditPrec");
    SpinEditPrec->setRange(1, 3);
    SpinEditPrec->setValue(2);
    RadioButtonOrg->setChecked(true);
    precision->addWidget(RadioButtonOrg);
    precision->addWidget(RadioButtonPrecFixed);
    precision->addWidget(SpinEditPrec);
    layout->addWidget(GroupBoxPrecision);

    CheckBox3D = TransHNamed(new QCheckBox(QStringLiteral("Zaktualizuj H elementu (dla map 3D)"), this), "CheckBox3D");
    layout->addWidget(CheckBox3D);

    auto *buttons = new QHBoxLayout;
    ButtonStart = TransHNamed(new QPushButton(QStringLiteral("Start"), this), "ButtonStart");
    ButtonCancel = TransHNamed(new QPushButton(QStringLiteral("Anuluj"), this), "ButtonCancel");
    ButtonStart->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(ButtonStart);
    buttons->addWidget(ButtonCancel);
    layout->addLayout(buttons);

    connect(ButtonStart, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(CheckBoxHRange, &QCheckBox::toggled, this, [this] { UpdateEnabled(); });
    connect(RadioButtonPrecFixed, &QRadioButton::toggled, this, [this] { UpdateEnabled(); });
    connect(RadioButtonDH, &QRadioButton::clicked, this, [this] { RadioButtonDHClick(); });
    UpdateEnabled();
}

TTransHfrm *TTransHfrm::Instance()
{
    return gTransHfrm.data();
}

void TTransHfrm::UpdateEnabled()
{
    const bool range = CheckBoxHRange->isChecked();
    // The casts give the braced list one common element type; pointers to different widget classes
    // would not let it be deduced.
    for (QWidget *w : {static_cast<QWidget *>(Label1), static_cast<QWidget *>(ValEditHmin), static_cast<QWidget *>(Label2),
                       static_cast<QWidget *>(ValEditHmax)})
        w->setEnabled(range);
    SpinEditPrec->setEnabled(RadioButtonPrecFixed->isChecked());
}

void TTransHfrm::RadioButtonDHClick()
{
    RadioButtonDH->setChecked(true);
    ValEditDH->setEnabled(true);
}

TTransHOptions TTransHfrm::Options() const
{
    TTransHOptions options;
    options.UpdateFromTable = RadioButtonUpd->isChecked();
    // The shift, the range limits and the precision are copied even when their choice is off.
    // UpdateFromTable, HRange and FixedPrecision tell whether they apply.
    options.DH = double(ValEditDH->Value());
    options.HRange = CheckBoxHRange->isChecked();
    options.HMin = double(ValEditHmin->Value());
    options.HMax = double(ValEditHmax->Value());
    options.FixedPrecision = RadioButtonPrecFixed->isChecked();
    options.Precision = SpinEditPrec->value();
    options.Update3D = CheckBox3D->isChecked();
    return options;
}

void TTransHfrm::SetOptions(const TTransHOptions &aOptions)
{
    (aOptions.UpdateFromTable ? RadioButtonUpd : RadioButtonDH)->setChecked(true);
    ValEditDH->SetValue(aOptions.DH);
    CheckBoxHRange->setChecked(aOptions.HRange);
    ValEditHmin->SetValue(aOptions.HMin);
    ValEditHmax->SetValue(aOptions.HMax);
    (aOptions.FixedPrecision ? RadioButtonPrecFixed : RadioButtonOrg)->setChecked(true);
    // The spin box limits the value to 1..3, so options do not always come back unchanged: a
    // Precision of 0 is read back by Options() as 1, and 5 as 3.
    SpinEditPrec->setValue(aOptions.Precision);
    CheckBox3D->setChecked(aOptions.Update3D);
    UpdateEnabled();
}

void TTransHfrm::showEvent(QShowEvent *aEvent)
{
    GlobalLanguage()->Translate(this, QStringLiteral("TransHfrm"));
    QDialog::showEvent(aEvent);
}

void TTransHfrm::Execute(const std::shared_ptr<IFormOwner> &aOwner, TTrelvoService &aService)
{
    (void)aOwner;
    if (!gTransHfrm)
        gTransHfrm = new TTransHfrm(nullptr);
    TTransHfrm *form = gTransHfrm.data();
    // The window outlives the call, so the button has to be set in both directions each time.
    // Without coordinate files the choice moves to the constant shift before the table button is
    // disabled; otherwise a greyed button could stay checked and Options() would still ask for the
    // table.
    if (aService.CoordFilesEnabled()) {
        form->RadioButtonUpd->setEnabled(true);
    } else {
        form->RadioButtonDH->setChecked(true);
        // setChecked does not emit clicked, so the click handler is called directly.
        form->RadioButtonDHClick();
        form->RadioButtonUpd->setEnabled(false);
    }
    // Cancelling leaves TransHOptions() as it was, but the controls are not reset: what was typed
    // is still there at the next run.
    if (form->exec() != QDialog::Accepted)
        return;
    // The options have to be stored before the run, because RunHeightTransformation gets only the
    // service as its argument. The run may change them, which is why the 3D box is read back
    // afterwards.
    TransHOptions() = form->Options();
    RunHeightTransformation(aService);
    // A 2D MicroStation model clears the box, and it stays cleared for the next run.
    form->CheckBox3D->setChecked(TransHOptions().Update3D);
}

void RegisterTrelvoForms()
{
    SetTransHExecuteHook(&TTransHfrm::Execute);
    // One hook serves both ends of the wait: a non-empty text shows the message, an empty one
    // hides it.
    SetTransHWaitTextHook([](const QString &aText) {
        if (aText.isEmpty())
            HideSmallMessage();
        else
            ShowSmallMessage(aText);
    });
}
