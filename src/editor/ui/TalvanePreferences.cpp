/*
 * Shows the editor window's print scale, its drawer's three other scales and the black background
 * in a dialog, and writes them back on OK. The constructor fills the fields from the window; the
 * OK signal runs Apply(), which parses all four numbers before it stores any, and the dialog
 * closes only when that succeeds. Cancel leaves the window untouched, since nothing is written
 * while the user types.
 */
#include "TalvanePreferences.h"

#include "Lang.h"
#include "StdDialogs.h"
#include "TalvaneMain.h"
#include "UserNumbers.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

/// The number typed (a point or a comma); false when it is no number above 0.
bool TalvanePrefPositive(const QString &aText, double &aValue)
{
    return UserStrToFloat(aText, aValue) && aValue > 0;
}

} // namespace

TPreferF::TPreferF(TTalvaneFrm *aMapa) : QDialog(aMapa), fMapa(aMapa)
{
    setObjectName(QStringLiteral("TPreferF"));
    // Closing deletes the dialog, so it has to be created with new, and its pointer must not be
    // used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Opcje"));
    auto *form = new QFormLayout;
    // The edit is taken by reference to the pointer, so each call fills the member that Apply()
    // reads later.
    const auto field = [&](QLineEdit *&aEdit, const char *aName, const char *aLabel, double aValue) {
        aEdit = new QLineEdit(UserFloatToStr(aValue), this);
        aEdit->setObjectName(QString::fromLatin1(aName));
        form->addRow(QString::fromUtf8(aLabel), aEdit);
    };
    const TCadModelCanvasDrawer &drawer = *aMapa->Drawer;
    field(scEdit, "scEdit", "Skala wydruku 1:", aMapa->actPrintScale);
    field(sclEdit, "sclEdit", "Skala linii:", drawer.GlobalLinetypeScale);
    field(sccEdit, "sccEdit", "Skala symboli:", drawer.GlobalSymbolScale);
    field(sctEdit, "sctEdit", "Skala tekstów:", drawer.GlobalTextScale);
    BlackBackground = new QCheckBox(QStringLiteral("Czarne tło"), this);
    BlackBackground->setObjectName(QStringLiteral("BlackBackground"));
    BlackBackground->setChecked(aMapa->BlackBackground());
    form->addRow(BlackBackground);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("ButtonOK"));
    ok->setDefault(true);
    QPushButton *cancel = buttons->addButton(QStringLiteral("Anuluj"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("ButtonCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (Apply())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    GlobalLanguage()->Translate(this, QStringLiteral("TPreferF"));
}

// Works in two passes: the first loop only parses, so a bad fourth field cannot leave the first
// three already changed.
bool TPreferF::Apply()
{
    struct TField
    {
        QLineEdit *Edit;
        double Value;
    };
    // The order matters twice: the first bad field in it is the one reported, and the indices 0 to
    // 3 below rely on it.
    TField fields[] = {{scEdit, 0}, {sclEdit, 0}, {sccEdit, 0}, {sctEdit, 0}};
    for (TField &f : fields) {
        if (!TalvanePrefPositive(f.Edit->text(), f.Value)) {
            VmMessageDlg(TranslateUserMsg(QStringLiteral("msgTalvaneScaleNotPositive"),
                                          QStringLiteral("Skala musi być liczbą większą od zera, a wpisano \"%1\"."))
                             .arg(f.Edit->text()),
                         TMsgDlgType::mtError, mbOK);
            f.Edit->setFocus();
            f.Edit->selectAll();
            return false;
        }
    }
    fMapa->StopRedraw();
    fMapa->actPrintScale = fields[0].Value;
    fMapa->Drawer->GlobalLinetypeScale = fields[1].Value;
    fMapa->Drawer->GlobalSymbolScale = fields[2].Value;
    fMapa->Drawer->GlobalTextScale = fields[3].Value;
    fMapa->SetBlackBackground(BlackBackground->isChecked());
    fMapa->Drawer->SetView();
    fMapa->Redraw();
    return true;
}
