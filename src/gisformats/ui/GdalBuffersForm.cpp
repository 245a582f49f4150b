/*
 * Builds the buffer dialog in code and hands out one shared instance of it. Edits to either number
 * field lead to ValEditBufferChange, which decides whether Start can be pressed; the spin halves
 * rewrite the distance field and rely on the same signal. Start and Cancel do no work of their own
 * beyond closing the dialog as accepted or rejected, leaving Distance, Arrow and NewMode for the
 * caller to read. The instance is made by the first GdalBuforyForm call and deleted while the
 * application object is being torn down.
 */
#include "GdalBuffersForm.h"

#include "Lang.h"
#include "ValueEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cassert>

namespace {

// QPointer turns null by itself when the dialog is destroyed, so the cell holds either a living
// dialog or null. It is returned by reference so that GdalBuforyForm can fill it.
QPointer<TfrmGdalBufory> &GdalBuforyInstance()
{
    static QPointer<TfrmGdalBufory> form;
    return form;
}

// The dialog must not outlive the application object.
void FreeGdalBuforyForm()
{
    // Deleting null does nothing, so this also holds when the dialog is already gone.
    delete GdalBuforyInstance().data();
}

} // namespace

TfrmGdalBufory::TfrmGdalBufory(QWidget *aOwner) : QDialog(aOwner)
{
    // GdalBuforyForm assigns the pointer after this constructor has returned, so the cell is still
    // null here for a proper first construction.
    assert(!GdalBuforyInstance() && "design pattern: Singleton");
    setObjectName(QStringLiteral("frmGdalBufory"));
    setWindowTitle(QStringLiteral("Kreślenie buforów"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    LabelBuffer = new QLabel(QStringLiteral("Odległość:"), this);
    LabelBuffer->setObjectName(QStringLiteral("LabelBuffer"));
    ValEditBuffer = new TValEdit(this);
    ValEditBuffer->setObjectName(QStringLiteral("ValEditBuffer"));
    ValEditBuffer->SetPrecision(-1);
    ValEditBuffer->setText(QStringLiteral("1"));
    LabelBuffer->setBuddy(ValEditBuffer);
    SpinButton1 = new QWidget(this);
    SpinButton1->setObjectName(QStringLiteral("SpinButton1"));
    SpinButton1Up = new QToolButton(SpinButton1);
    SpinButton1Up->setObjectName(QStringLiteral("SpinButton1Up"));
    SpinButton1Up->setArrowType(Qt::UpArrow);
    SpinButton1Down = new QToolButton(SpinButton1);
    SpinButton1Down->setObjectName(QStringLiteral("SpinButton1Down"));
    SpinButton1Down->setArrowType(Qt::DownArrow);
    auto *spin = new QVBoxLayout(SpinButton1);
    spin->setContentsMargins(0, 0, 0, 0);
    spin->setSpacing(0);
    // Two halves of 11 pixels with no margins or spacing make a column 22 pixels high.
    for (QToolButton *half : {SpinButton1Up, SpinButton1Down}) {
        half->setFixedSize(16, 11);
        spin->addWidget(half);
    }

    // The sagitta is bounded here but not offered: curves become chords at a fixed tolerance.
    Label1 = new QLabel(QStringLiteral("Maksymalna strzałka:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setVisible(false);
    ValEditArrow = new TValEdit(this);
    ValEditArrow->setObjectName(QStringLiteral("ValEditArrow"));
    ValEditArrow->SetPrecision(-1);
    // The field is hidden, so this preset has to stay above 0.01 by itself, or Start would remain
    // disabled with nothing on screen to correct.
    ValEditArrow->setText(QStringLiteral("0,1"));
    ValEditArrow->setVisible(false);

    LabelNewMode = new QLabel(QStringLiteral("Brzegi zaokrąglone"), this);
    LabelNewMode->setObjectName(QStringLiteral("LabelNewMode"));
    CheckBoxNewMode = new QCheckBox(this);
    CheckBoxNewMode->setObjectName(QStringLiteral("CheckBoxNewMode"));
    CheckBoxNewMode->setChecked(true);
    LabelNewMode->setBuddy(CheckBoxNewMode);

    ButtonStart = new QPushButton(QStringLiteral("Start"), this);
    ButtonStart->setObjectName(QStringLiteral("ButtonStart"));
    ButtonStart->setDefault(true);
    ButtonCancel = new QPushButton(QStringLiteral("Anuluj"), this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));

    auto *grid = new QGridLayout;
    grid->addWidget(LabelBuffer, 0, 0);
    auto *distance = new QHBoxLayout;
    distance->setSpacing(0);
    distance->addWidget(ValEditBuffer);
    distance->addWidget(SpinButton1);
    grid->addLayout(distance, 0, 1);
    // Both widgets of row 1 are hidden, and the layout gives hidden widgets no room, so the row
    // does not show as a gap.
    grid->addWidget(Label1, 1, 0);
    grid->addWidget(ValEditArrow, 1, 1);
    grid->addWidget(LabelNewMode, 2, 0);
    grid->addWidget(CheckBoxNewMode, 2, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButtonStart);
    buttons->addWidget(ButtonCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    // Ties the window to the layout's size hint: it cannot be resized by hand, but it refits when
    // translated texts change the width of the labels.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Connected after the preset texts are set, so the presets do not trigger the check; the
    // explicit call at the end of the constructor sets the first state of Start.
    connect(ValEditBuffer, &QLineEdit::textChanged, this, [this] { ValEditBufferChange(); });
    connect(ValEditArrow, &QLineEdit::textChanged, this, [this] { ValEditBufferChange(); });
    connect(SpinButton1Up, &QToolButton::clicked, this, [this] { SpinButton1UpClick(); });
    connect(SpinButton1Down, &QToolButton::clicked, this, [this] { SpinButton1DownClick(); });
    connect(ButtonStart, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    ValEditBufferChange();
}

TfrmGdalBufory::~TfrmGdalBufory() = default;

void TfrmGdalBufory::ValEditBufferChange()
{
    // Both limits are strict: a distance of exactly 0.001 keeps Start disabled, as do zero and
    // negative distances, while 1 with a sagitta of 0.1 enables it.
    ButtonStart->setEnabled(Distance() > 0.001 && Arrow() > 0.01);
}

void TfrmGdalBufory::SpinButton1UpClick()
{
    ValEditBuffer->SetValue(ValEditBuffer->Value() + 1);
}

void TfrmGdalBufory::SpinButton1DownClick()
{
    // No lower limit is applied here: stepping down from 1 asks for 0, and it is the check on the
    // changed text that then disables Start.
    ValEditBuffer->SetValue(ValEditBuffer->Value() - 1);
}

double TfrmGdalBufory::Distance() const
{
    return static_cast<double>(ValEditBuffer->Value());
}

double TfrmGdalBufory::Arrow() const
{
    return static_cast<double>(ValEditArrow->Value());
}

bool TfrmGdalBufory::NewMode() const
{
    return CheckBoxNewMode->isChecked();
}

void TfrmGdalBufory::showEvent(QShowEvent *aEvent)
{
    // Done before the base handler on each show, so a dialog reused after a change of language is
    // translated again.
    FormShow();
    QDialog::showEvent(aEvent);
}

void TfrmGdalBufory::FormShow()
{
    ValEditBufferChange();
    GlobalLanguage()->Translate(this, QStringLiteral("TfrmGdalBufory"));
}

TfrmGdalBufory *GdalBuforyForm()
{
    QPointer<TfrmGdalBufory> &form = GdalBuforyInstance();
    if (!form) {
        // Kept apart from the dialog pointer, so that a dialog destroyed and made anew does not
        // register the cleanup a second time.
        static bool cleanupRegistered = false;
        if (!cleanupRegistered) {
            qAddPostRoutine(FreeGdalBuforyForm);
            cleanupRegistered = true;
        }
        // Without a parent no other window deletes it along with itself; callers borrow the
        // pointer and do not own it.
        form = new TfrmGdalBufory(nullptr);
    }
    return form.data();
}
