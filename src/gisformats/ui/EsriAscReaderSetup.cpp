/*
 * Lets the user choose how an Esri grid is imported: as a mesh of squares, as contours, or both.
 * UpdateButtons ties the controls together, so that OK needs at least one of the two forms and the
 * contour settings are open only with contours. On every show the dialog publishes itself on the
 * message bus as IEsriAscReaderSetup, which gives subscribers a way to adjust it, for instance
 * through SetMatchCRS and SetGridSize.
 */
#include "EsriAscReaderSetup.h"

#include "Lang.h"
#include "MessageBus.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TfrmEsriAscReaderSetup::TfrmEsriAscReaderSetup(QWidget *aParent) : QDialog(aParent)
{
    setObjectName(QStringLiteral("frmEsriAscReaderSetup"));
    setWindowTitle(QStringLiteral("Ustawienia importu Esri Grid"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    CheckBoxImportAs3DFace = new QCheckBox(QStringLiteral("Importuj jako siatkę kwadratów"), this);
    CheckBoxImportAs3DFace->setObjectName(QStringLiteral("CheckBoxImportAs3DFace"));
    CheckBoxImportAs3DFace->setChecked(true);
    CheckBoxImportAsContours = new QCheckBox(QStringLiteral("Importuj jako warstwice"), this);
    CheckBoxImportAsContours->setObjectName(QStringLiteral("CheckBoxImportAsContours"));
    ComboBoxContourInterval = new QComboBox(this);
    ComboBoxContourInterval->setObjectName(QStringLiteral("ComboBoxContourInterval"));
    ComboBoxContourInterval->addItems({QStringLiteral("0.25"), QStringLiteral("0.5"), QStringLiteral("1"),
                                       QStringLiteral("5")});
    ComboBoxContourInterval->setCurrentIndex(0);
    CheckBoxColourCountours = new QCheckBox(QStringLiteral("Koloruj warstwice"), this);
    CheckBoxColourCountours->setObjectName(QStringLiteral("CheckBoxColourCountours"));
    CheckBoxColourCountours->setEnabled(false);
    CheckBoxMatchCRS = new QCheckBox(QStringLiteral("Dopasuj układ współrzędnych"), this);
    CheckBoxMatchCRS->setObjectName(QStringLiteral("CheckBoxMatchCRS"));
    CheckBoxMatchCRS->setChecked(true);
    ButtonOK = new QPushButton(QStringLiteral("OK"), this);
    ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
    ButtonOK->setDefault(true);
    ButtonCancel = new QPushButton(QStringLiteral("Anuluj"), this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    LabelGridSize = new QLabel(this);
    LabelGridSize->setObjectName(QStringLiteral("LabelGridSize"));
    LabelGridSize->setVisible(false);

    auto *contours = new QHBoxLayout;
    contours->addWidget(CheckBoxImportAsContours);
    contours->addStretch(1);
    contours->addWidget(ComboBoxContourInterval);
    auto *colouring = new QHBoxLayout;
    colouring->addSpacing(20);
    colouring->addWidget(CheckBoxColourCountours);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(CheckBoxImportAs3DFace);
    layout->addLayout(contours);
    layout->addLayout(colouring);
    layout->addWidget(CheckBoxMatchCRS);
    layout->addWidget(LabelGridSize);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    // Ties the dialog's size to its contents, so it grows and shrinks by itself when SetGridSize
    // shows or hides the label.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(CheckBoxImportAs3DFace, &QCheckBox::toggled, this, [this] { UpdateButtons(); });
    connect(CheckBoxImportAsContours, &QCheckBox::toggled, this, [this] { UpdateButtons(); });
    connect(CheckBoxColourCountours, &QCheckBox::toggled, this, [this] { UpdateButtons(); });
    connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The default ticks were set before the signals were connected, so the first state has to be
    // worked out by hand: squares on and contours off give an enabled OK with the interval and
    // colouring disabled.
    UpdateButtons();
}

// The two flags are independent: false with true gives a box that is ticked but that the user
// cannot change.
void TfrmEsriAscReaderSetup::SetMatchCRS(bool aEnabled, bool aChecked)
{
    CheckBoxMatchCRS->setEnabled(aEnabled);
    CheckBoxMatchCRS->setChecked(aChecked);
}

// A non-empty size replaces %1 in the message, so "8000x6000" reads "Siatka 8000x6000 jest duża";
// an empty one clears and hides the label. This is advice only: the import choices stay as they
// are.
void TfrmEsriAscReaderSetup::SetGridSize(const QString &aSize)
{
    LabelGridSize->setText(aSize.isEmpty()
                               ? QString()
                               : TranslateUserMsg(QStringLiteral("msgAscBigGrid"),
                                                  QStringLiteral("Siatka %1 jest duża: zalecany import jako warstwice."))
                                     .arg(aSize));
    LabelGridSize->setVisible(!aSize.isEmpty());
}

void TfrmEsriAscReaderSetup::UpdateButtons()
{
    const bool contours = CheckBoxImportAsContours->isChecked();
    ButtonOK->setEnabled(CheckBoxImportAs3DFace->isChecked() || contours);
    // Disabling keeps the values: the colouring tick and the chosen interval are still there when
    // contours are ticked again, so code that reads them must look at the contours box first.
    CheckBoxColourCountours->setEnabled(contours);
    ComboBoxContourInterval->setEnabled(contours);
}

void TfrmEsriAscReaderSetup::showEvent(QShowEvent *aEvent)
{
    FormShow();
    QDialog::showEvent(aEvent);
}

void TfrmEsriAscReaderSetup::FormShow()
{
    // Subscribers get a bare pointer to this dialog, valid only as long as the dialog lives. There
    // is no guard for the first show, so they are notified again each time it is shown.
    GetMessageBus().Publish<IEsriAscReaderSetup *>(EsriAscReaderSetupTopic, this);
    GlobalLanguage()->Translate(this, QStringLiteral("TfrmEsriAscReaderSetup"));
}
