/*
 * Builds the object search dialog in code, turns its choices into a filter over attribute strings
 * and applies that filter to the model space of the active document. The input controls are wired
 * to UpdateControls, which keeps the search button disabled until the chosen kind of search has
 * its text. RunFindObjects makes a new dialog for each call, reads it through GetFilterProc once a
 * search is confirmed, and hands the entities found to a table window.
 */
#include "FindObjectsForm.h"

#include "CadClientMessages.h"
#include "CadTableView.h"
#include "CorvaneModelApplicationImpl.h"
#include "Lang.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TfrmFindObjects::TfrmFindObjects(QWidget *aParent) : QDialog(aParent)
{
    setObjectName(QStringLiteral("frmFindObjects"));
    setWindowTitle(QStringLiteral("Wyszukiwanie obiektów"));
    auto *layout = new QVBoxLayout(this);
    rbAttribute = new QRadioButton(QStringLiteral("nazwa pola (atrybut)"), this);
    rbAttribute->setObjectName(QStringLiteral("rbAttribute"));
    rbAttribute->setChecked(true);
    layout->addWidget(rbAttribute);
    auto *form = new QFormLayout;
    cbbAttributeName = new QComboBox(this);
    cbbAttributeName->setObjectName(QStringLiteral("cbbAttributeName"));
    cbbAttributeName->setEditable(true);
    QStringList names = KnownAttributeNames();
    names.sort(Qt::CaseInsensitive);
    cbbAttributeName->addItems(names);
    // Filling an empty combo box makes its first entry current. Index and text are cleared so that
    // the user starts without an attribute and the first name is not searched for by accident.
    cbbAttributeName->setCurrentIndex(-1);
    cbbAttributeName->setEditText(QString());
    form->addRow(QStringLiteral("Atrybut"), cbbAttributeName);
    rgRange = new QComboBox(this);
    rgRange->setObjectName(QStringLiteral("rgRange"));
    // The order of these entries is a contract with TFilterProc::TFunkcja: GetFilterProc casts the
    // index straight to that enum. An entry moved or inserted on one side only would select a
    // different comparison from the one shown.
    rgRange->addItems({QStringLiteral("="), QStringLiteral("<>"), QStringLiteral(">"), QStringLiteral("<"),
                       QStringLiteral("...?"), QStringLiteral("?..."), QStringLiteral("...?...")});
    rgRange->setCurrentIndex(0);
    form->addRow(QStringLiteral("Funkcja"), rgRange);
    edtAttributeValue = new QLineEdit(this);
    edtAttributeValue->setObjectName(QStringLiteral("edtAttributeValue"));
    form->addRow(QStringLiteral("Wartość atrybutu"), edtAttributeValue);
    layout->addLayout(form);
    rbExpression = new QRadioButton(QStringLiteral("wyrażenie"), this);
    rbExpression->setObjectName(QStringLiteral("rbExpression"));
    layout->addWidget(rbExpression);
    auto *form2 = new QFormLayout;
    edtTextValue = new QLineEdit(this);
    edtTextValue->setObjectName(QStringLiteral("edtTextValue"));
    form2->addRow(QStringLiteral("Wartość"), edtTextValue);
    layout->addLayout(form2);
    auto *buttons = new QHBoxLayout;
    btnSearch = new QPushButton(QStringLiteral("Szukaj"), this);
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    btnSearch->setDefault(true);
    btnCancel = new QPushButton(TranslateUserMsg(QStringLiteral("msgCancel"), QStringLiteral("Anuluj")), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addStretch();
    buttons->addWidget(btnSearch);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    connect(btnSearch, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The two radio buttons exclude each other, so one click toggles both and runs UpdateControls
    // twice. It derives everything from the current widget states, so the second run gives the
    // same result.
    connect(rbAttribute, &QRadioButton::toggled, this, [this] { UpdateControls(); });
    connect(rbExpression, &QRadioButton::toggled, this, [this] { UpdateControls(); });
    connect(cbbAttributeName, &QComboBox::editTextChanged, this, [this] { UpdateControls(); });
    connect(edtAttributeValue, &QLineEdit::textChanged, this, [this] { UpdateControls(); });
    connect(edtTextValue, &QLineEdit::textChanged, this, [this] { UpdateControls(); });
    UpdateControls();
    GlobalLanguage()->Translate(this, QStringLiteral("TfrmFindObjects"));
}

void TfrmFindObjects::UpdateControls()
{
    const bool byAttribute = rbAttribute->isChecked();
    cbbAttributeName->setEnabled(byAttribute);
    edtAttributeValue->setEnabled(byAttribute);
    rgRange->setEnabled(byAttribute);
    edtTextValue->setEnabled(!byAttribute);
    // The text is not trimmed, so a single space counts as a value. In the attribute search both
    // the name and the value are required.
    btnSearch->setEnabled(byAttribute ? !cbbAttributeName->currentText().isEmpty() && !edtAttributeValue->text().isEmpty()
                                      : !edtTextValue->text().isEmpty());
}

std::shared_ptr<IFilter<QString>> TfrmFindObjects::GetFilterProc() const
{
    if (rbExpression->isChecked())
        return std::make_shared<TFilterProcSimple>(edtTextValue->text());
    const int index = rgRange->currentIndex();
    // The index is -1 when no entry is current. Whatever lies outside 0..tfBetween falls back to
    // tfEquel instead of being cast.
    const auto function = index >= 0 && index <= int(TFilterProc::tfBetween) ? TFilterProc::TFunkcja(index)
                                                                             : TFilterProc::tfEquel;
    return std::make_shared<TFilterProc>(cbbAttributeName->currentText(), edtAttributeValue->text(), function);
}

int RunFindObjects(const std::function<bool(TfrmFindObjects &)> &aRun)
{
    TfrmFindObjects dialog;
    // With aRun given, its answer alone decides and the dialog is not executed here. The filter is
    // then made from whatever aRun left in the controls.
    const bool search = aRun ? aRun(dialog) : dialog.exec() == QDialog::Accepted;
    if (!search)
        return -1;
    const std::shared_ptr<IFilter<QString>> filter = dialog.GetFilterProc();
    std::shared_ptr<ICadModelApplication> app;
    // No application or no active document gives -1 without a message, the same answer as a
    // cancelled dialog; 0 is kept for a search that ran and found nothing.
    if (!GetCadModelApplication(app, capAutomatic) || !app || !app->Get_ActiveDocument())
        return -1;
    const auto found = FindEntitiesByFilter(app->Get_ActiveDocument()->Get_ModelSpace(), *filter);
    if (found->Get_Count() == 0) {
        CadClientMessageDlg(TranslateUserMsg(QStringLiteral("msgNoElementsMeetCriteria"),
                                             QStringLiteral("Brak elementów spełniających kryteria.")),
                            TMsgDlgType::mtInformation, mbOK, 0);
        return 0;
    }
    QString description;
    filter->GetDescription(description);
    TfrmCadTableView::ShowCadTableViewForEntities(found, description, true);
    return found->Get_Count();
}
