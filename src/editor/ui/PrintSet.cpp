/*
 * Edits the print area of the main form in place: the constructor copies its state into the
 * fields, and later edits go straight back to it. Margin changes pass through
 * UpdatePageDimensions, which hands all four margins to the main form, shows the resulting page
 * size and reports whether the page is valid. CloseClicked and PrintClicked use that answer to set
 * PrintAreaDefined. Every way of closing ends in done, which stores the margins and the display
 * switch, so there is no cancelling that restores earlier values.
 */
#include "PrintSet.h"

#include "Lang.h"
#include "StdDialogs.h"
#include "TalvaneMain.h"
#include "UserNumbers.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The corner fields show 2 decimals in the user's number format ("111,24").
QString PrintSetNumber(double aValue)
{
    return UserFloatToStrF(aValue, 2);
}

} // namespace

// Builds and connects the widgets first and fills them last, because the fields need the page size
// read from the printer. The closing calls of UpdateLabels and UpdatePageDimensions then bring the
// texts and the main form in line with the filled fields.
TPrintSet::TPrintSet(TTalvaneFrm *aMapa) : QDialog(aMapa), fMapa(aMapa)
{
    setObjectName(QStringLiteral("TPrintSet"));
    setWindowTitle(QStringLiteral("Ustawienia wydruku/wyplotu"));
    auto *layout = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    layout->addWidget(PageControl);

    // Page "Obszar".
    auto *area = new QWidget(PageControl);
    area->setObjectName(QStringLiteral("TabArea"));
    auto *areaLayout = new QVBoxLayout(area);
    const auto label = [&](QLabel *&aLabel, const char *aName) {
        aLabel = new QLabel(area);
        aLabel->setObjectName(QString::fromLatin1(aName));
    };
    const auto button = [&](QPushButton *&aButton, const char *aName, const char *aText, QWidget *aParent) {
        aButton = new QPushButton(QString::fromUtf8(aText), aParent);
        aButton->setObjectName(QString::fromLatin1(aName));
        // Buttons in a QDialog are auto-default, so Enter in a coordinate field would otherwise
        // press one of them, possibly starting a print.
        aButton->setAutoDefault(false);
    };
    label(Label1, "Label1");
    button(ButtonScale, "ButtonScale", "Zmień skalę...", area);
    auto *scaleRow = new QHBoxLayout;
    scaleRow->addWidget(Label1, 1);
    scaleRow->addWidget(ButtonScale);
    areaLayout->addLayout(scaleRow);
    label(Label4, "Label4");
    label(Label3, "Label3");
    button(ButtonPrinter, "ButtonPrinter", "Drukarka...", area);
    auto *printerRow = new QGridLayout;
    printerRow->addWidget(Label4, 0, 0);
    printerRow->addWidget(Label3, 1, 0);
    printerRow->addWidget(ButtonPrinter, 0, 1, 2, 1);
    printerRow->setColumnStretch(0, 1);
    areaLayout->addLayout(printerRow);

    auto *corner = new QFormLayout;
    areaLayout->addWidget(new QLabel(QStringLiteral("XY lewego górnego narożnika"), area));
    for (QLineEdit **edit : {&EditXorg, &EditYOrg}) {
        *edit = new QLineEdit(area);
        // The handler needs the field itself; edit is a loop variable that is gone by the time the
        // user types.
        QLineEdit *e = *edit;
        // textEdited is sent for typing only, not for setText, so neither the first filling nor
        // the rewriting inside CornerEdited calls the handler.
        connect(e, &QLineEdit::textEdited, this, [this, e] { CornerEdited(e); });
        connect(e, &QLineEdit::editingFinished, this, [this] { UpdatePageDimensions(); });
    }
    EditXorg->setObjectName(QStringLiteral("EditXorg"));
    EditYOrg->setObjectName(QStringLiteral("EditYOrg"));
    corner->addRow(QStringLiteral("X:"), EditXorg);
    corner->addRow(QStringLiteral("Y:"), EditYOrg);
    areaLayout->addLayout(corner);

    auto *margins = new QFormLayout;
    const struct
    {
        QSpinBox **Spin;
        const char *Name;
        const char *Text;
    } spins[] = {{&SpinEditTM, "SpinEditTM", "Margines górny (mm):"},
                 {&SpinEditBM, "SpinEditBM", "Margines dolny (mm):"},
                 {&SpinEditLM, "SpinEditLM", "Margines lewy (mm):"},
                 {&SpinEditRM, "SpinEditRM", "Margines prawy (mm):"}};
    for (const auto &s : spins) {
        *s.Spin = new QSpinBox(area);
        (*s.Spin)->setObjectName(QString::fromLatin1(s.Name));
        margins->addRow(QString::fromUtf8(s.Text), *s.Spin);
        // While the constructor fills the boxes one by one, a first top margin of 20 would
        // otherwise be sent to SetPrintMargins together with three boxes not yet filled.
        connect(*s.Spin, &QSpinBox::valueChanged, this, [this] {
            if (!fFilling)
                UpdatePageDimensions();
        });
    }
    areaLayout->addLayout(margins);
    label(Label10, "Label10");
    label(Label11, "Label11");
    areaLayout->addWidget(Label10);
    areaLayout->addWidget(Label11);
    // Scaling and rotation are shown for the user's notes only: printing uses neither.
    auto *extra = new QFormLayout;
    EditZoom = new QLineEdit(QStringLiteral("100,0"), area);
    EditZoom->setObjectName(QStringLiteral("EditZoom"));
    EditRotation = new QLineEdit(QStringLiteral("0"), area);
    EditRotation->setObjectName(QStringLiteral("EditRotation"));
    extra->addRow(QStringLiteral("Przeskalowanie ( % ) :"), EditZoom);
    extra->addRow(QStringLiteral("Obrót "), EditRotation);
    areaLayout->addLayout(extra);
    CheckShowArea = new QCheckBox(QStringLiteral("Wyświetlaj obszar wydruku"), area);
    CheckShowArea->setObjectName(QStringLiteral("CheckShowArea"));
    areaLayout->addWidget(CheckShowArea);
    areaLayout->addStretch();
    PageControl->addTab(area, QStringLiteral("Obszar"));

    // Page "Ustawienia".
    auto *settings = new QWidget(PageControl);
    settings->setObjectName(QStringLiteral("TabSettings"));
    auto *settingsLayout = new QVBoxLayout(settings);
    CheckRasterize = new QCheckBox(QStringLiteral("Drukuj jako obraz"), settings);
    CheckRasterize->setObjectName(QStringLiteral("CheckRasterize"));
    // Both switches on this page are set before they are connected and write to the main form as
    // soon as they are toggled, without waiting for the dialog to close.
    CheckRasterize->setChecked(aMapa->Rasterize);
    connect(CheckRasterize, &QCheckBox::toggled, this, [this](bool on) { fMapa->Rasterize = on; });
    CheckPrintToRaster = new QCheckBox(QStringLiteral("Zapisz obraz do pliku"), settings);
    CheckPrintToRaster->setObjectName(QStringLiteral("CheckPrintToRaster"));
    CheckPrintToRaster->setChecked(aMapa->PrintToRaster);
    connect(CheckPrintToRaster, &QCheckBox::toggled, this, [this](bool on) { fMapa->PrintToRaster = on; });
    settingsLayout->addWidget(CheckRasterize);
    settingsLayout->addWidget(CheckPrintToRaster);
    settingsLayout->addStretch();
    PageControl->addTab(settings, QStringLiteral("Ustawienia"));

    auto *buttons = new QHBoxLayout;
    button(ButtonClose, "ButtonClose", "Zamknij", this);
    button(ButtonPrint, "ButtonPrint", "Drukuj", this);
    buttons->addStretch();
    buttons->addWidget(ButtonPrint);
    buttons->addWidget(ButtonClose);
    layout->addLayout(buttons);

    connect(ButtonClose, &QPushButton::clicked, this, [this] { CloseClicked(); });
    connect(ButtonPrint, &QPushButton::clicked, this, [this] { PrintClicked(); });
    // The preferences may change the scale, so the view is set up again before the labels and the
    // page check read the main form's state.
    connect(ButtonScale, &QPushButton::clicked, this, [this] {
        fMapa->ShowPreferences();
        fMapa->Drawer->SetView();
        UpdateLabels();
        UpdatePageDimensions();
    });
    // The dialog works on the main form's own printer. Page size, labels and page are refreshed
    // however it was closed.
    connect(ButtonPrinter, &QPushButton::clicked, this, [this] {
        QPrintDialog dialog(&fMapa->Printer(), this);
        dialog.exec();
        fMapa->ReadPrinterPageSize();
        UpdateLabels();
        UpdatePageDimensions();
    });

    // The first set-up: the area starts at the view's top-left corner and takes the whole page.
    fMapa->ReadPrinterPageSize();
    // An area defined earlier is kept. This block relies on MaxWidithMM and MaxHeightMM, so the
    // page size must have been read before it.
    if (!fMapa->PrintAreaDefined) {
        fMapa->PrintOrgin = {fMapa->View().MinX(), fMapa->View().MaxY(), 0};
        fMapa->TopMarginMM = fMapa->LeftMarginMM = 0;
        fMapa->PageWidithMM = fMapa->MaxWidithMM;
        fMapa->PageHeightMM = fMapa->MaxHeightMM;
        fMapa->PrintAreaDefined = true;
    }
    // Ranges come before values: a QSpinBox starts with 0 to 99 and would cut a margin of 150 down
    // to 99.
    fFilling = true;
    for (QSpinBox *spin : {SpinEditTM, SpinEditBM})
        spin->setRange(0, std::max(0, fMapa->MaxHeightMM));
    for (QSpinBox *spin : {SpinEditLM, SpinEditRM})
        spin->setRange(0, std::max(0, fMapa->MaxWidithMM));
    SpinEditTM->setValue(fMapa->TopMarginMM);
    SpinEditLM->setValue(fMapa->LeftMarginMM);
    // The bottom and right margins are not stored but derived: a page 297 high with a top margin
    // of 10 and an area of 200 leaves 87. A negative remainder is raised to 0 by the box's range.
    SpinEditBM->setValue(fMapa->MaxHeightMM - fMapa->TopMarginMM - fMapa->PageHeightMM);
    SpinEditRM->setValue(fMapa->MaxWidithMM - fMapa->LeftMarginMM - fMapa->PageWidithMM);
    EditXorg->setText(PrintSetNumber(fMapa->PrintOrgin.X));
    EditYOrg->setText(PrintSetNumber(fMapa->PrintOrgin.Y));
    // This box has no handler of its own; done copies it to ShowPrintArea, so ticking it shows its
    // effect once the dialog closes.
    CheckShowArea->setChecked(fMapa->ShowPrintArea);
    fFilling = false;
    UpdateLabels();
    UpdatePageDimensions();
}

// Reads everything anew from the main form and its printer, so it has to run after each step that
// may change the scale or the printer.
void TPrintSet::UpdateLabels()
{
    Label1->setText(TranslateUserMsg(QStringLiteral("msgProjectScale"), QStringLiteral("Skala projektu"))
                    + QStringLiteral(":  1 : ") + UserFloatToStr(fMapa->actPrintScale));
    QPrinter &printer = fMapa->Printer();
    Label3->setText(TranslateUserMsg(QStringLiteral("msgPageFormat"), QStringLiteral("Format strony"))
                    + QStringLiteral(" : ") + QString::number(printer.widthMM()) + QStringLiteral("mm x ")
                    + QString::number(printer.heightMM()) + QStringLiteral("mm"));
    QString name = printer.printerName();
    // A QPrinter writing PDF has no printer name, so the label would otherwise end after the
    // colon.
    if (name.isEmpty() && printer.outputFormat() == QPrinter::PdfFormat)
        name = QStringLiteral("PDF");
    Label4->setText(TranslateUserMsg(QStringLiteral("msgPrinter"), QStringLiteral("Drukarka")) + QStringLiteral(": ")
                    + name);
}

// Asks about the margins in the boxes, not those stored in the main form.
bool TPrintSet::PageValid() const
{
    return fMapa->PrintPageValid(SpinEditTM->value(), SpinEditBM->value(), SpinEditLM->value(),
                                 SpinEditRM->value());
}

// The margins go to the main form first, because the labels show the PageHeightMM and PageWidithMM
// it holds afterwards. It does not look at fFilling, so callers must make sure that all four boxes
// are filled.
bool TPrintSet::UpdatePageDimensions()
{
    fMapa->SetPrintMargins(SpinEditTM->value(), SpinEditBM->value(), SpinEditLM->value(), SpinEditRM->value());
    Label10->setText(TranslateUserMsg(QStringLiteral("prfPrintAreaHigh"), QStringLiteral("Wysokość obszaru drukowania"))
                     + QStringLiteral(": ") + QString::number(fMapa->PageHeightMM));
    Label11->setText(TranslateUserMsg(QStringLiteral("prfPrintAreaWidth"), QStringLiteral("Szerokość obszaru drukowania"))
                     + QStringLiteral(": ") + QString::number(fMapa->PageWidithMM));
    fMapa->Img->update();
    return PageValid();
}

// Runs after every keystroke, so half-typed text has to be left alone. The page check waits for
// editingFinished, which calls UpdatePageDimensions.
void TPrintSet::CornerEdited(QLineEdit *aEdit)
{
    QString text = aEdit->text().trimmed();
    // A decimal separator just typed stays until the next digit.
    if (text.isEmpty() || text.endsWith(QLatin1Char(',')) || text.endsWith(QLatin1Char('.'))
        || text == QLatin1String("-"))
        return;
    // A text that is no number (a letter typed by mistake) leaves the corner where it was.
    double value = 0;
    if (!UserStrToFloat(text, value))
        return;
    // Typing 12,346 gives 12.35. The text is replaced only when rounding changed the value, since
    // setText moves the cursor to the end and would disturb typing in the middle.
    const double rounded = std::round(value * 100) / 100;
    // More than two decimals typed: the field shows the rounded value.
    if (rounded != value)
        aEdit->setText(PrintSetNumber(rounded));
    // Both corner fields share this handler; a field other than EditXorg is taken as Y.
    double &coordinate = aEdit == EditXorg ? fMapa->PrintOrgin.X : fMapa->PrintOrgin.Y;
    coordinate = std::round(rounded);
    fMapa->Img->update();
}

// A valid page closes without a question. With an invalid one, any answer but Yes keeps the dialog
// open and returns false, with PrintAreaDefined left as it was.
bool TPrintSet::CloseClicked()
{
    if (UpdatePageDimensions()) {
        fMapa->PrintAreaDefined = true;
    } else {
        const int answer = VmMessageDlg(
            TranslateUserMsg(QStringLiteral("ccmSheetNotSetClose"),
                             QStringLiteral("Arkusz nie jest ustawiony poprawnie. Czy mimo to chcesz zamknąć to okno?")),
            TMsgDlgType::mtConfirmation, mbYes | mbNo);
        if (answer != mrYes)
            return false;
        // Must be cleared before accept, which leads to done, where the box is copied to
        // ShowPrintArea; otherwise the invalid area would stay on display. With PrintAreaDefined
        // false, the next dialog built starts again from the view's corner and the whole page.
        CheckShowArea->setChecked(false);
        fMapa->PrintAreaDefined = false;
    }
    accept();
    return true;
}

// Prints whether or not the page is valid; the main form can tell the two apart by
// PrintAreaDefined, which is why it is set first. The dialog is not closed here.
void TPrintSet::PrintClicked()
{
    fMapa->PrintAreaDefined = UpdatePageDimensions();
    fMapa->PrintDrawing();
}

// Escape and the window's close button arrive here too, through reject, so their margins are
// stored as well; they skip CloseClicked and its question and leave PrintAreaDefined alone. The
// values are stored before QDialog::done, which sends the finished signals, so their handlers see
// the new state.
void TPrintSet::done(int r)
{
    fMapa->LeftMarginMM = SpinEditLM->value();
    fMapa->TopMarginMM = SpinEditTM->value();
    fMapa->ShowPrintArea = CheckShowArea->isChecked();
    fMapa->Img->update();
    QDialog::done(r);
}
