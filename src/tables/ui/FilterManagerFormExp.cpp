/*
 * Builds one filter expression in a line edit from typed text, double-clicked operators and
 * attributes, and dropped table cells. Changes to the expression or the name pass through
 * UpdateApply(), which decides whether the filter may be applied. Closing by any button runs
 * through done(), which remembers the expression for the next editor and reports the close once
 * per showing. Applying reports the close first and the save second, so handlers must leave the
 * editor alive until both have run.
 */
#include "FilterManagerFormExp.h"

#include "Lang.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The expression of the last editor closed in this run of the program.
QString &LastExpression()
{
    static QString last;
    return last;
}

} // namespace

// Carries the text in two formats: the private one is what eventFilter() recognises and quotes,
// the plain one serves other drop targets. The UTF-8 encoding must match the decoding done on
// drop. The caller receives a new object and has to pass on or delete it.
QMimeData *MakeCellTextMimeData(const QString &aText)
{
    auto *data = new QMimeData;
    data->setData(QString::fromLatin1(CellTextMimeType), aText.toUtf8());
    data->setText(aText);
    return data;
}

// Doubling inner quotes keeps them from ending the literal early: O'Neil becomes 'O''Neil', and an
// empty text becomes ''.
QString QuoteFilterValue(const QString &aText)
{
    QString inner = aText;
    inner.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

TfrmFilterManagerFormExp::TfrmFilterManagerFormExp(QWidget *aOwner) : QDialog(aOwner)
{
    setObjectName(QStringLiteral("frmFilterManagerFormExp"));
    setWindowTitle(QStringLiteral("Warunek filtrowania"));
    setWindowFlag(Qt::Tool);
    setSizeGripEnabled(true);
    auto *layout = new QVBoxLayout(this);

    auto *kind = new QGroupBox(QStringLiteral("Filtrowanie według"), this);
    kind->setObjectName(QStringLiteral("RadioButtonFilterType"));
    auto *kindLayout = new QVBoxLayout(kind);
    RadioValue = new QRadioButton(QStringLiteral("wartości (wpisz ciąg znaków)"), kind);
    RadioValue->setObjectName(QStringLiteral("RadioValue"));
    RadioExpression = new QRadioButton(QStringLiteral("zapytania SQL (zbuduj warunek Where)"), kind);
    RadioExpression->setObjectName(QStringLiteral("RadioExpression"));
    // Both radio buttons share the group box as parent, which makes them mutually exclusive;
    // SetSimple() relies on this and only ever checks one of them.
    RadioExpression->setChecked(true);
    kindLayout->addWidget(RadioValue);
    kindLayout->addWidget(RadioExpression);
    layout->addWidget(kind);

    EditFilter = new QLineEdit(this);
    EditFilter->setObjectName(QStringLiteral("EditFilter"));
    EditFilter->setAcceptDrops(true);
    // The filter sees drag and drop events before the line edit does, so a dropped cell can be
    // quoted instead of being inserted as plain text.
    EditFilter->installEventFilter(this);
    EditFilter->setText(LastExpression());
    layout->addWidget(EditFilter);

    auto *lists = new QGridLayout;
    lists->addWidget(new QLabel(QStringLiteral("Operator"), this), 0, 0);
    lists->addWidget(new QLabel(QStringLiteral("Atrybuty"), this), 0, 1);
    ListOperators = new QListWidget(this);
    ListOperators->setObjectName(QStringLiteral("ListOperators"));
    // The word operators carry their own spaces because items are inserted exactly as listed:
    // double-clicking A and then " LIKE " gives "A LIKE ", ready for a value.
    for (const char *op : {"=", "<>", ">", "<", " LIKE ", " AND ", " OR ", " NOT "})
        ListOperators->addItem(QString::fromLatin1(op));
    ListOperators->setToolTip(QStringLiteral("LIKE przyjmuje symbole wieloznaczne \"_\" (jeden znak) i \"%\" (dowolny ciąg znaków)"));
    ListAttributes = new QListWidget(this);
    ListAttributes->setObjectName(QStringLiteral("ListAttributes"));
    lists->addWidget(ListOperators, 1, 0);
    lists->addWidget(ListAttributes, 1, 1);
    layout->addLayout(lists);
    const auto insertItem = [this](QListWidgetItem *aItem) {
        if (aItem) {
            EditFilter->insert(aItem->text()); // replaces the selection, caret after the text
            EditFilter->setFocus();
        }
    };
    connect(ListOperators, &QListWidget::itemDoubleClicked, this, insertItem);
    connect(ListAttributes, &QListWidget::itemDoubleClicked, this, insertItem);

    auto *nameRow = new QHBoxLayout;
    LabelName = new QLabel(QStringLiteral("Zapisz jako"), this);
    EditName = new QLineEdit(this);
    EditName->setObjectName(QStringLiteral("EditName"));
    const QString hint = QStringLiteral("Zapamiętaj ten filtr pod tą nazwą");
    LabelName->setToolTip(hint);
    EditName->setToolTip(hint);
    nameRow->addWidget(LabelName);
    nameRow->addWidget(EditName);
    layout->addLayout(nameRow);

    auto *buttons = new QHBoxLayout;
    ButtonApply = new QPushButton(QStringLiteral("Zastosuj"), this);
    ButtonApply->setObjectName(QStringLiteral("ButtonApply"));
    ButtonApply->setToolTip(hint);
    ButtonApply->setDefault(true);
    auto *cancel = new QPushButton(TranslateUserMsg(QStringLiteral("msgCancel"), QStringLiteral("Anuluj")), this);
    cancel->setObjectName(QStringLiteral("ButtonCancel"));
    buttons->addStretch();
    buttons->addWidget(ButtonApply);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ButtonApply, &QPushButton::clicked, this, [this] { ButtonApplyClick(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(EditFilter, &QLineEdit::textChanged, this, [this] { UpdateApply(); });
    connect(EditName, &QLineEdit::textChanged, this, [this] { UpdateApply(); });
    // The remembered expression was set before textChanged was connected, so the button state has
    // to be worked out once by hand.
    UpdateApply();
}

TfrmFilterManagerFormExp::~TfrmFilterManagerFormExp() = default;

QString TfrmFilterManagerFormExp::Value() const
{
    return EditFilter->text();
}

void TfrmFilterManagerFormExp::SetValue(const QString &aValue)
{
    EditFilter->setText(aValue);
}

bool TfrmFilterManagerFormExp::Simple() const
{
    return RadioValue->isChecked();
}

void TfrmFilterManagerFormExp::SetSimple(bool aSimple)
{
    (aSimple ? RadioValue : RadioExpression)->setChecked(true);
}

QString TfrmFilterManagerFormExp::FilterName() const
{
    return EditName->text();
}

void TfrmFilterManagerFormExp::SetFilterName(const QString &aName)
{
    EditName->setText(aName);
}

// The name can be preset and locked. A locked name still counts for UpdateApply(), which looks at
// the text and not at whether the box is enabled.
void TfrmFilterManagerFormExp::SetFilterName(const QString &aName, bool aEnabled)
{
    EditName->setText(aName);
    EditName->setEnabled(aEnabled);
}

void TfrmFilterManagerFormExp::SetFilterNameRequired(bool aRequired)
{
    fFilterNameRequired = aRequired;
    UpdateApply();
}

void TfrmFilterManagerFormExp::AddAttribute(const QString &aValue)
{
    ListAttributes->addItem(aValue);
}

// Appends at the end wherever the caret stands, and adds no separator: "Name=" with the cell
// O'Neil becomes "Name='O''Neil'". The caret ends up after the value, so typing can go on from
// there.
void TfrmFilterManagerFormExp::AppendQuotedValue(const QString &aText)
{
    EditFilter->setText(EditFilter->text() + QuoteFilterValue(aText));
    EditFilter->setCursorPosition(int(EditFilter->text().size()));
}

// The expression must be non-empty in either mode, and the name too when it is required. Just the
// length is tested, so a single space is enough and the syntax is not checked.
void TfrmFilterManagerFormExp::UpdateApply()
{
    const bool hasValue = !EditFilter->text().isEmpty();
    ButtonApply->setEnabled(fFilterNameRequired ? hasValue && !EditName->text().isEmpty() : hasValue);
}

void TfrmFilterManagerFormExp::ButtonApplyClick()
{
    // The method is public and can be called without a click, so the button's state is checked
    // here as well.
    if (!ButtonApply->isEnabled())
        return;
    // accept() runs done() and with it OnCloseWindow before OnSave is called. OnSave still reads
    // the fields of the hidden editor, so OnCloseWindow must not delete it.
    accept();
    if (OnSave)
        OnSave(this);
}

void TfrmFilterManagerFormExp::showEvent(QShowEvent *aEvent)
{
    // Rearms the close report, so that an editor shown again announces its next closing too.
    fClosed = false;
    GlobalLanguage()->Translate(this, QStringLiteral("frmFilterManagerFormExp"));
    QDialog::showEvent(aEvent);
    EditFilter->setFocus();
}

// Both accept() and reject() end here, so a cancelled editor also leaves its text for the next
// one. fClosed lets a repeated call for the same showing pass without a second report. An editor
// closed before it was ever shown still reports, which TfrmFilterManager::ButtonAddClick() depends
// on.
void TfrmFilterManagerFormExp::done(int aResult)
{
    QDialog::done(aResult);
    if (fClosed)
        return;
    fClosed = true;
    LastExpression() = EditFilter->text();
    if (OnCloseWindow)
        OnCloseWindow(this);
}

bool TfrmFilterManagerFormExp::eventFilter(QObject *aWatched, QEvent *aEvent)
{
    if (aWatched == EditFilter) {
        const QString mime = QString::fromLatin1(CellTextMimeType);
        if (aEvent->type() == QEvent::DragEnter || aEvent->type() == QEvent::DragMove) {
            // QDragEnterEvent derives from QDragMoveEvent, so the one cast serves both event
            // types.
            auto *e = static_cast<QDragMoveEvent *>(aEvent);
            if (e->mimeData() && e->mimeData()->hasFormat(mime)) {
                e->acceptProposedAction();
                // Returning true keeps the event from the line edit; drags without the private
                // format fall through to its normal handling.
                return true;
            }
        } else if (aEvent->type() == QEvent::Drop) {
            auto *e = static_cast<QDropEvent *>(aEvent);
            if (e->mimeData() && e->mimeData()->hasFormat(mime)) {
                // The cell also carries plain text, which the line edit would insert unquoted if
                // this branch did not consume the drop.
                AppendQuotedValue(QString::fromUtf8(e->mimeData()->data(mime)));
                e->acceptProposedAction();
                return true;
            }
        }
    }
    return QDialog::eventFilter(aWatched, aEvent);
}
