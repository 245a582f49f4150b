/*
 * Asks which sources a terrain model is built from, the coordinate tables, the drawing or both,
 * and starts its creation. RunNMTcreator fetches the one kept dialog from NMTcreatorView, runs it
 * modally and turns its check boxes into a TNMTcreatorChoice for CreateTerrainModel.
 * UpdateControls holds the rule that OK needs at least one source. As the dialog is reused, its
 * ticks carry over from one run to the next.
 */
#include "NMTcreatorView.h"

#include "NMTcreator.h"
#include "GeoTableCollectionView.h"

#include "CadClientMessages.h"
#include "CadDrawingQueries.h"
#include "CorvaneModelApplicationImpl.h"
#include "common/GeoTableCollection.h"
#include "common/Lang.h"
#include "common/ui/LangUi.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// While this is empty, the "..." button opens the table window through ShowGeoTableCollectionView.
std::function<void(TGeoTableCollection *)> &GeoTableViewHook()
{
    static std::function<void(TGeoTableCollection *)> hook;
    return hook;
}

} // namespace

void SetGeoTableCollectionViewHook(std::function<void(TGeoTableCollection *)> aHook)
{
    GeoTableViewHook() = std::move(aHook);
}

TfrmNMTcreatorView::TfrmNMTcreatorView(QWidget *aParent, TGeoTableCollection *aGeoTables)
    : QDialog(aParent), GeoTables(aGeoTables)
{
    setObjectName(QStringLiteral("frmNMTcreatorView"));
    setWindowTitle(QStringLiteral("Tworzenie NMT"));
    auto *layout = new QVBoxLayout(this);

    auto *tablesRow = new QHBoxLayout;
    CheckBoxUseGeoTables = new QCheckBox(QStringLiteral("Użyj zbiorów współrzędnych"), this);
    CheckBoxUseGeoTables->setObjectName(QStringLiteral("CheckBoxUseGeoTables"));
    ButtonShowGeoTableCollectionView = new QPushButton(QStringLiteral("..."), this);
    ButtonShowGeoTableCollectionView->setObjectName(QStringLiteral("ButtonShowGeoTableCollectionView"));
    ButtonShowGeoTableCollectionView->setMaximumWidth(32);
    tablesRow->addWidget(CheckBoxUseGeoTables, 1);
    tablesRow->addWidget(ButtonShowGeoTableCollectionView);
    layout->addLayout(tablesRow);

    CheckBoxUseDrawing = new QCheckBox(QStringLiteral("Użyj elementów 3D z mapy"), this);
    CheckBoxUseDrawing->setObjectName(QStringLiteral("CheckBoxUseDrawing"));
    layout->addWidget(CheckBoxUseDrawing);
    auto *selectedRow = new QHBoxLayout;
    selectedRow->addSpacing(18);
    CheckBoxUseSelectedEntities = new QCheckBox(QStringLiteral("Użyj tylko zaznaczonych elementów"), this);
    CheckBoxUseSelectedEntities->setObjectName(QStringLiteral("CheckBoxUseSelectedEntities"));
    selectedRow->addWidget(CheckBoxUseSelectedEntities);
    layout->addLayout(selectedRow);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    ButtonOK = new QPushButton(QStringLiteral("OK"), this);
    ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
    ButtonOK->setDefault(true);
    ButtonCancel = new QPushButton(QStringLiteral("Anuluj"), this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);
    layout->addLayout(buttons);
    // The dialog follows its size hint, so captions changed by TranslateForm fit without a manual
    // resize.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Unlike toggled, clicked is not emitted by setChecked, so unticking a box in code does not
    // call UpdateControls again.
    connect(CheckBoxUseGeoTables, &QCheckBox::clicked, this, [this] { UpdateControls(); });
    connect(CheckBoxUseDrawing, &QCheckBox::clicked, this, &TfrmNMTcreatorView::CheckBoxUseDrawingClick);
    connect(ButtonShowGeoTableCollectionView, &QPushButton::clicked, this, [this] {
        if (GeoTableViewHook())
            GeoTableViewHook()(GeoTables);
        else
            ShowGeoTableCollectionView(GeoTables);
        UpdateControls();
    });
}

void TfrmNMTcreatorView::UpdateControls()
{
    bool anyTable = false;
    if (GeoTables)
        anyTable = GeoTables->Table().First();
    CheckBoxUseGeoTables->setEnabled(anyTable);
    // A disabled box must not stay ticked, or it would enable ButtonOK with no tables to read. The
    // tick is therefore cleared before ButtonOK is worked out; a null collection counts as no
    // tables.
    if (!anyTable)
        CheckBoxUseGeoTables->setChecked(false);
    // Only disabled: the tick is kept for when the drawing is switched on again.
    CheckBoxUseSelectedEntities->setEnabled(CheckBoxUseDrawing->isChecked());
    ButtonOK->setEnabled(CheckBoxUseGeoTables->isChecked() || CheckBoxUseDrawing->isChecked());
}

void TfrmNMTcreatorView::CheckBoxUseDrawingClick(bool aChecked)
{
    // The drawing is checked only when the box is being ticked. On a 2D drawing the tick is taken
    // back before UpdateControls runs, so it cannot enable ButtonOK.
    if (aChecked && !IsCadDrawing3D()) {
        CadClientMessageDlg(TranslateUserMsg(QStringLiteral("msgDrawingIs2D"), QStringLiteral("Rysunek jest 2D.")),
                            TMsgDlgType::mtWarning, mbOK, 0);
        CheckBoxUseDrawing->setChecked(false);
    }
    UpdateControls();
}

void TfrmNMTcreatorView::showEvent(QShowEvent *aEvent)
{
    TranslateForm(this, QStringLiteral("frmNMTcreatorView"));
    UpdateControls();
    QDialog::showEvent(aEvent);
}

TfrmNMTcreatorView *NMTcreatorView(TGeoTableCollection *GeoTables)
{
    static QPointer<TfrmNMTcreatorView> view;
    if (!view) {
        view = new TfrmNMTcreatorView(nullptr, GeoTables);
        // Owned by the application: destroyed with it.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, view.data(), &QObject::deleteLater);
    }
    // The kept dialog may have been made for another collection, so the pointer is renewed at each
    // call.
    view->GeoTables = GeoTables;
    return view;
}

void RunNMTcreator(TGeoTableCollection *GeoTables, const std::function<bool()> &aConfirm3D)
{
    TfrmNMTcreatorView *view = NMTcreatorView(GeoTables);
    view->UpdateControls();
    if (view->exec() != QDialog::Accepted)
        return;
    std::shared_ptr<ICadModelApplication> app;
    if (!GetCadModelApplication(app, capAutomatic) || !app)
        return;
    // Asked only once the application is there; an empty function counts as consent. A refusal
    // ends the run without a message from here, as do a cancelled dialog and a missing
    // application.
    if (aConfirm3D && !aConfirm3D())
        return;
    TNMTcreatorChoice choice;
    choice.UseGeoTables = view->CheckBoxUseGeoTables->isChecked();
    choice.UseDrawing = view->CheckBoxUseDrawing->isChecked();
    // With the drawing box off, a tick left on the disabled box gives false.
    choice.UseSelectedEntities = choice.UseDrawing && view->CheckBoxUseSelectedEntities->isChecked();
    const TNMTcreatorOutcome outcome = CreateTerrainModel(GeoTables, app, choice);
    const QString message = TerrainModelOutcomeMessage(outcome);
    // An empty text means there is nothing to tell, and the run ends silently.
    if (!message.isEmpty())
        CadClientMessageDlg(message, outcome.Failed ? TMsgDlgType::mtError : TMsgDlgType::mtWarning, mbOK, 0);
}
