/*
 * Dialog that collects the settings for turning arcs into polylines and starts the conversion. The
 * constructor builds the widgets and registers the form in a file-level pointer, which Instance()
 * hands out and the destructor clears, so one form at most exists at a time. Start closes the
 * dialog and passes the current widget states to RunArcsToPolylines; Cancel only rejects. Texts
 * are translated each time the form is shown, not when it is built.
 */
#include "ArcsToPolylinesForm.h"

#include "ArcsToPolylines.h"
#include "Lang.h"
#include "SysErrors.h"
#include "ValueEdit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

TArcsToPolylinesFrm *gArcsToPolylinesFrm = nullptr;

// The position in this array is also the button id, the number Mode() gives and the suffix of the
// translation key: the third text has id 2 and key RadioGroupModeItem2. Reordering the texts would
// change which mode is run.
const char *const kArcsModeItems[3] = {
    "Zastąp (konwersja elementu z zachowaniem relacji do innych elementów)",
    "Usuń (usunięcie elementu i utworzenie nowego bez zachowania relacji)",
    "Pozostaw (tworzony jest nowy element, oryginalny zostaje)",
};

} // namespace

TArcsToPolylinesFrm::TArcsToPolylinesFrm(QWidget *aOwner) : QDialog(aOwner)
{
    // Checked before the pointer is set: when this throws, the destructor of the new form does not
    // run and the first form stays registered.
    if (gArcsToPolylinesFrm)
        throw EAssertionFailed(QStringLiteral("Assertion failure"));
    gArcsToPolylinesFrm = this;
    setObjectName(QStringLiteral("ArcsToPolylinesFrm"));
    setWindowTitle(QStringLiteral("Zamiana łuków na polilinie"));
    auto *layout = new QVBoxLayout(this);
    auto *arrow = new QHBoxLayout;
    LabelMaximumArrow = new QLabel(QStringLiteral("Maksymalna strzałka:"), this);
    LabelMaximumArrow->setObjectName(QStringLiteral("LabelMaximumArrow"));
    ValEditArrow = new TValEdit(this);
    ValEditArrow->setObjectName(QStringLiteral("ValEditArrow"));
    ValEditArrow->SetPrecision(-1);
    ValEditArrow->SetValue(0.1L);
    arrow->addWidget(LabelMaximumArrow);
    arrow->addWidget(ValEditArrow);
    layout->addLayout(arrow);

    RadioGroupMode = new QGroupBox(QStringLiteral("Oryginalny element"), this);
    RadioGroupMode->setObjectName(QStringLiteral("RadioGroupMode"));
    RadioGroupModeButtons = new QButtonGroup(this);
    auto *modes = new QVBoxLayout(RadioGroupMode);
    for (int i = 0; i < 3; ++i) {
        RadioGroupModeItems[i] = new QRadioButton(QString::fromUtf8(kArcsModeItems[i]), RadioGroupMode);
        RadioGroupModeButtons->addButton(RadioGroupModeItems[i], i);
        modes->addWidget(RadioGroupModeItems[i]);
    }
    RadioGroupModeItems[0]->setChecked(true);
    layout->addWidget(RadioGroupMode);

    CheckBoxOnlySelected = new QCheckBox(QStringLiteral("Tylko zaznaczone elementy"), this);
    CheckBoxOnlySelected->setObjectName(QStringLiteral("CheckBoxOnlySelected"));
    CheckBoxConfirm = new QCheckBox(QStringLiteral("Po wykonaniu wyświetl pytanie o potwierdzenie zmian"), this);
    CheckBoxConfirm->setObjectName(QStringLiteral("CheckBoxConfirm"));
    CheckBoxConfirm->setChecked(true);
    layout->addWidget(CheckBoxOnlySelected);
    layout->addWidget(CheckBoxConfirm);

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

// Clearing the pointer lets the next form be constructed and keeps Instance() from returning a
// destroyed one.
TArcsToPolylinesFrm::~TArcsToPolylinesFrm()
{
    if (gArcsToPolylinesFrm == this)
        gArcsToPolylinesFrm = nullptr;
}

TArcsToPolylinesFrm *TArcsToPolylinesFrm::Instance()
{
    return gArcsToPolylinesFrm;
}

int TArcsToPolylinesFrm::Mode() const
{
    // checkedId() is -1 when no button is checked, which becomes mode 0 here.
    return std::max(0, RadioGroupModeButtons->checkedId());
}

int TArcsToPolylinesFrm::ButtonStartClick()
{
    // The dialog is hidden before the conversion runs, but its widgets are still read afterwards,
    // so the form must outlive this call.
    accept();
    return RunArcsToPolylines(CheckBoxOnlySelected->isChecked(), CheckBoxConfirm->isChecked(), Mode(),
                              double(ValEditArrow->Value()));
}

void TArcsToPolylinesFrm::showEvent(QShowEvent *aEvent)
{
    GlobalLanguage()->Translate(this, QStringLiteral("ArcsToPolylinesFrm"));
    // The radio buttons have no object names, so their texts are looked up by index. Each show
    // starts again from the Polish originals, not from an earlier translation.
    for (int i = 0; i < 3; ++i)
        RadioGroupModeItems[i]->setText(
            TranslateUserMsg(QStringLiteral("RadioGroupModeItem%1").arg(i), QString::fromUtf8(kArcsModeItems[i])));
    QDialog::showEvent(aEvent);
}
