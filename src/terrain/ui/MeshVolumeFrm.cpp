/*
 * Lets the user choose a triangle surface and a reference to compare it with, and shows the
 * volumes between them. MeshVolume reads and filters the drawing's entities and opens the dialog;
 * ComboBoxLayersChange decides after each choice whether ButtonOK may be pressed, and
 * ButtonOKClick splits the entities by layer name for TMeshVolumeCalculator. ReportText takes the
 * volumes from the labels, so a report needs a successful computation first. The choices outlast
 * the dialog: done() stores them and the next constructor restores them.
 */
#include "MeshVolumeFrm.h"

#include "MeshVolumeCalculator.h"
#include "TxtReport.h"
#include "TerrainReports.h"

#include "CadClientMessages.h"
#include "CadReadBack.h"
#include "cadmodel/CadModelImplNew.h"
#include "cadmodel/CadModelTools.h"
#include "common/Lang.h"
#include "common/ui/LangUi.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>
#include <set>

namespace {

// The choices kept between runs of the command.
struct TMeshVolumeChoices
{
    // Uses the values of ReferenceKind(); anything but 1 restores the plane.
    int Kind = 0;
    double Height = 0.0;
    QString ModelLayer;
    QString ReferenceLayer;
};

TMeshVolumeChoices &Remembered()
{
    static TMeshVolumeChoices choices;
    return choices;
}

void ShowVolumeMessage(const QString &aKey, const QString &aDefault, TMsgDlgType aType)
{
    CadClientMessageDlg(TranslateUserMsg(aKey, aDefault), aType, mbOK | mbHelp, 48);
}

} // namespace

void TfrmMeshVolume::MeshVolume()
{
    std::shared_ptr<ICadModelEntities> entities;
    ReadAllCadEntities(entities);
    if (!entities || entities->Get_Count() == 0) {
        ShowVolumeMessage(QStringLiteral("msgDrawingIsEmpty"), QStringLiteral("Rysunek jest pusty!"), TMsgDlgType::mtWarning);
        return;
    }
    // Runs backwards so that a deletion does not shift the entities still to be visited.
    // ButtonOKClick takes everything on a chosen layer without testing its type, so this loop is
    // what keeps other entities out of the calculation.
    for (int i = entities->Get_Count() - 1; i >= 0; --i)
        if (!IsTriangleEntity(entities->Item(i)))
            entities->DeleteItem(i);
    if (entities->Get_Count() == 0) {
        ShowVolumeMessage(QStringLiteral("msgNoElementsMatchingCriteria"), QStringLiteral("Brak obiektów spełniających warunki."),
                          TMsgDlgType::mtError);
        return;
    }
    TfrmMeshVolume dialog(QApplication::activeWindow(), entities);
    dialog.exec();
}

TfrmMeshVolume::TfrmMeshVolume(QWidget *aOwner, const std::shared_ptr<ICadModelEntitiesCollection> &aEntities)
    : QDialog(aOwner), fEntities(aEntities)
{
    setObjectName(QStringLiteral("TfrmMeshVolume"));
    setWindowTitle(QStringLiteral("Obliczenia objętości"));
    auto *layout = new QVBoxLayout(this);

    auto *modelRow = new QHBoxLayout;
    modelRow->addWidget(new QLabel(QStringLiteral("Model na warstwie:"), this));
    ComboBoxLayers = new QComboBox(this);
    ComboBoxLayers->setObjectName(QStringLiteral("ComboBoxLayers"));
    modelRow->addWidget(ComboBoxLayers, 1);
    ButtonMatchLayer = new QPushButton(QStringLiteral("<-"), this);
    ButtonMatchLayer->setObjectName(QStringLiteral("ButtonMatchLayer"));
    ButtonMatchLayer->setToolTip(QStringLiteral("Wskaż warstwę na mapie"));
    modelRow->addWidget(ButtonMatchLayer);
    layout->addLayout(modelRow);

    auto *group = new QGroupBox(QStringLiteral("&Powierzchnia odniesienia"), this);
    group->setObjectName(QStringLiteral("grpReferenceLevel"));
    auto *grid = new QGridLayout(group);
    RadioPlane = new QRadioButton(QStringLiteral("Płaszczyzna pozioma H="), group);
    RadioPlane->setObjectName(QStringLiteral("grpReferenceLevel0"));
    RadioModel = new QRadioButton(QStringLiteral("Model na warstwie:"), group);
    RadioModel->setObjectName(QStringLiteral("grpReferenceLevel1"));
    auto *kinds = new QButtonGroup(this);
    kinds->addButton(RadioPlane, 0);
    kinds->addButton(RadioModel, 1);
    EditNiwelata = new QDoubleSpinBox(group);
    EditNiwelata->setObjectName(QStringLiteral("EditNiwelata"));
    // The spin box clamps to this range, also for setValue: a height of 8900 would become 8848.
    EditNiwelata->setRange(-430.0, 8848.0);
    EditNiwelata->setDecimals(2);
    EditNiwelata->setGroupSeparatorShown(true);
    ComboBoxReferenceLayers = new QComboBox(group);
    ComboBoxReferenceLayers->setObjectName(QStringLiteral("ComboBoxReferenceLayers"));
    ButtonMatchLayer2 = new QPushButton(QStringLiteral("<-"), group);
    ButtonMatchLayer2->setObjectName(QStringLiteral("ButtonMatchLayer2"));
    ButtonMatchLayer2->setToolTip(QStringLiteral("Wskaż warstwę na mapie"));
    grid->addWidget(RadioPlane, 0, 0);
    grid->addWidget(EditNiwelata, 0, 1);
    grid->addWidget(RadioModel, 1, 0);
    grid->addWidget(ComboBoxReferenceLayers, 1, 1);
    grid->addWidget(ButtonMatchLayer2, 1, 2);
    layout->addWidget(group);

    PanelVolume = new QWidget(this);
    PanelVolume->setObjectName(QStringLiteral("PanelVolume"));
    auto *panel = new QHBoxLayout(PanelVolume);
    LabelWykop = new QLabel(PanelVolume);
    LabelWykop->setObjectName(QStringLiteral("LabelWykop"));
    LabelNasyp = new QLabel(PanelVolume);
    LabelNasyp->setObjectName(QStringLiteral("LabelNasyp"));
    LabelVolume = new QLabel(PanelVolume);
    LabelVolume->setObjectName(QStringLiteral("LabelVolume"));
    LabelVolume->setAlignment(Qt::AlignCenter);
    // Dark text of its own: under a dark palette the cream field would hide the figure.
    LabelVolume->setStyleSheet(QStringLiteral("background-color: #FFFBF0; color: black;"));
    panel->addWidget(LabelWykop);
    panel->addWidget(LabelVolume, 1);
    panel->addWidget(LabelNasyp);
    panel->addWidget(new QLabel(QStringLiteral("m3"), PanelVolume));
    PanelVolume->hide();
    layout->addWidget(PanelVolume);

    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    ButtonOK = new QPushButton(QStringLiteral("&Oblicz"), this);
    ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
    // Return starts the computation; the button is not connected to accept(), so the dialog stays
    // open for further runs.
    ButtonOK->setDefault(true);
    ButtonReport = new QPushButton(QStringLiteral("&Raport"), this);
    ButtonReport->setObjectName(QStringLiteral("ButtonReport"));
    ButtonReport->setEnabled(false);
    bottom->addWidget(ButtonOK);
    bottom->addWidget(ButtonReport);
    layout->addLayout(bottom);

    // The set drops duplicates and sorts: triangles on C, B and C give the entries B and C in both
    // lists.
    std::set<QString> layers;
    for (int i = 0; aEntities && i < aEntities->Get_Count(); ++i)
        if (const auto e = aEntities->Item(i); e && IsTriangleEntity(e))
            layers.insert(e->Get_LayerName());
    for (const QString &name : layers) {
        ComboBoxLayers->addItem(name);
        ComboBoxReferenceLayers->addItem(name);
    }

    // Restored before the signals are connected. Otherwise a kept height other than 0 would reach
    // ComboBoxLayersChange as an edit and turn a remembered model reference into the plane.
    const TMeshVolumeChoices &kept = Remembered();
    (kept.Kind == 1 ? RadioModel : RadioPlane)->setChecked(true);
    EditNiwelata->setValue(kept.Height);
    ComboBoxLayers->setCurrentIndex(ComboBoxLayers->findText(kept.ModelLayer));
    // A remembered layer may be absent from this drawing; findText then gives -1 and the first
    // layer steps in. The reference layer has no such fallback and stays unselected.
    if (ComboBoxLayers->currentIndex() < 0 && ComboBoxLayers->count() > 0)
        ComboBoxLayers->setCurrentIndex(0);
    ComboBoxReferenceLayers->setCurrentIndex(ComboBoxReferenceLayers->findText(kept.ReferenceLayer));
    // The fallback can land on the reference layer: with A and B remembered and a drawing that has
    // only B and C, the model becomes B too. Clearing the reference keeps ButtonOK off until the
    // user picks another layer or the plane.
    if (kept.Kind == 1 && ComboBoxReferenceLayers->currentText() == ComboBoxLayers->currentText())
        ComboBoxReferenceLayers->setCurrentIndex(-1);
    ComboBoxLayersChange(nullptr);

    connect(ButtonOK, &QPushButton::clicked, this, &TfrmMeshVolume::ButtonOKClick);
    connect(ButtonReport, &QPushButton::clicked, this, &TfrmMeshVolume::ButtonReportClick);
    connect(ButtonMatchLayer, &QPushButton::clicked, this, [this] { ButtonMatchLayerClick(ComboBoxLayers); });
    connect(ButtonMatchLayer2, &QPushButton::clicked, this, [this] { ButtonMatchLayerClick(ComboBoxReferenceLayers); });
    connect(ComboBoxLayers, &QComboBox::currentIndexChanged, this, [this] { ComboBoxLayersChange(ComboBoxLayers); });
    connect(ComboBoxReferenceLayers, &QComboBox::currentIndexChanged, this,
            [this] { ComboBoxLayersChange(ComboBoxReferenceLayers); });
    connect(EditNiwelata, &QDoubleSpinBox::valueChanged, this, [this] { ComboBoxLayersChange(EditNiwelata); });
    // A switch fires idToggled for the button released and for the one pressed; only the second is
    // acted on.
    connect(kinds, &QButtonGroup::idToggled, this, [this](int, bool aChecked) {
        if (aChecked)
            ComboBoxLayersChange(nullptr);
    });
}

TfrmMeshVolume::~TfrmMeshVolume() = default;

QString TfrmMeshVolume::Layer() const
{
    return ComboBoxLayers->currentText();
}

double TfrmMeshVolume::Niwelata() const
{
    return EditNiwelata->value();
}

int TfrmMeshVolume::ReferenceKind() const
{
    return RadioModel->isChecked() ? 1 : 0;
}

// The sender tells which reference the user is working on: a height edit selects the plane, a
// chosen reference layer selects the model, and null or the model list leaves the kind alone.
// Checking a radio button can call this method again through idToggled, but with null, which
// checks nothing and so ends the recursion.
void TfrmMeshVolume::ComboBoxLayersChange(QObject *aSender)
{
    if (aSender == EditNiwelata)
        RadioPlane->setChecked(true);
    else if (aSender == ComboBoxReferenceLayers && ComboBoxReferenceLayers->currentIndex() >= 0)
        RadioModel->setChecked(true);
    const bool model = ComboBoxLayers->currentIndex() >= 0;
    // The layers must differ, because ButtonOKClick gives an entity to the model first: with the
    // same name twice the reference mesh would be empty. For the plane the reference layer does
    // not count.
    const bool reference = ComboBoxReferenceLayers->currentIndex() >= 0 &&
                           ComboBoxReferenceLayers->currentText() != ComboBoxLayers->currentText();
    ButtonOK->setEnabled(model && (ReferenceKind() == 0 || reference));
}

void TfrmMeshVolume::ButtonMatchLayerClick(QComboBox *aTarget)
{
    const auto client = GetCadClientApplication();
    if (client)
        client->AppSendToBack(true);
    std::shared_ptr<ICadModelEntity> picked;
    PickCadModelEntity(TranslateUserMsg(QStringLiteral("msgPickElement"), QStringLiteral("Wskaż element")) + QLatin1Char(':'),
                       picked);
    if (client)
        client->AppBringToFront(true);
    raise();
    activateWindow();
    // The pick may give nothing, or an entity on a layer without triangles, which is in neither
    // list; the list then keeps its layer.
    if (picked) {
        const int index = aTarget->findText(picked->Get_LayerName());
        if (index >= 0)
            aTarget->setCurrentIndex(index);
    }
    // setCurrentIndex emits nothing when the index stays the same, so without this call picking
    // the reference layer already shown would not switch from the plane to the model.
    ComboBoxLayersChange(aTarget);
}

void TfrmMeshVolume::ButtonOKClick()
{
    // Turned off before processEvents, so that a click waiting in the queue cannot start a second
    // computation inside this one. It stays off afterwards, whatever the result, until
    // ComboBoxLayersChange judges the choices again.
    ButtonOK->setEnabled(false);
    PanelVolume->hide();
    ButtonReport->setEnabled(false);
    // Lets the hidden panel and the disabled buttons be painted before the calculation occupies
    // the thread.
    QCoreApplication::processEvents();

    const auto model = NewCmObject<CmEntities>();
    const auto reference = NewCmObject<CmEntities>();
    double area2D = 0.0;
    const QString modelLayer = Layer();
    const QString referenceLayer = ComboBoxReferenceLayers->currentText();
    for (int i = 0; fEntities && i < fEntities->Get_Count(); ++i) {
        const std::shared_ptr<ICadModelEntity> e = fEntities->Item(i);
        if (!e)
            continue;
        if (e->Get_LayerName() == modelLayer) {
            model->AddObj(e, false);
            // Plan areas of triangles given clockwise are negative: the 2D area sums sizes.
            if (const auto withArea = std::dynamic_pointer_cast<ICadModelArea>(e))
                area2D += std::fabs(withArea->Area());
        } else if (ReferenceKind() == 1 && e->Get_LayerName() == referenceLayer) {
            reference->AddObj(e, false);
        }
    }
    TMeshVolumeCalculator calc;
    calc.SetTopMesh(model);
    calc.SetBottomMesh(reference);
    // Only kind 1 fills the reference, so its count also selects the mode. Kind 1 with an empty
    // reference would pass for a plane here, but the check below rejects it before CalcVolume
    // runs.
    calc.SetUseBottomMesh(reference->Get_Count() > 0);
    if (!calc.UseBottomMesh())
        calc.SetElevation(Niwelata());
    const bool ok = model->Get_Count() > 0 && (ReferenceKind() == 0 || reference->Get_Count() > 0) &&
                    calc.CalcVolume(fNasyp, fWykop);
    if (!ok) {
        ShowVolumeMessage(QStringLiteral("msgNoElementsMatchingCriteria"), QStringLiteral("Brak obiektów spełniających warunki."),
                          TMsgDlgType::mtError);
        return;
    }
    // Signs are dropped before subtracting, so the net is a difference of two sizes: 120 and -45
    // give 75, not 165.
    fNasyp = std::fabs(fNasyp);
    fWykop = std::fabs(fWykop);
    LabelNasyp->setText(TerrainNumberText(fWykop));
    LabelWykop->setText(TerrainNumberText(fNasyp));
    LabelVolume->setText(TerrainNumberText(fNasyp - fWykop));
    PanelVolume->show();
    ButtonReport->setEnabled(true);
    // Rounded once, after summing: two triangles of 10.4 give 21, while rounding each first would
    // give 20.
    fPow2D = std::llround(area2D);
}

QString TfrmMeshVolume::ReportText() const
{
    TMeshVolumeReport report;
    report.ModelLayer = Layer();
    report.Comparison = ReferenceKind() == 1 ? ComboBoxReferenceLayers->currentText() : TerrainNumberText(Niwelata());
    report.Area2D = fPow2D;
    // Taken as text, so the report repeats the volumes exactly as the panel shows them.
    report.Cut = LabelWykop->text();
    report.Fill = LabelNasyp->text();
    report.Net = LabelVolume->text();
    return MeshVolumeReportText(report);
}

void TfrmMeshVolume::ButtonReportClick()
{
    ShowTextReport(ReportText(), true);
}

void TfrmMeshVolume::showEvent(QShowEvent *aEvent)
{
    TranslateForm(this, QStringLiteral("TfrmMeshVolume"));
    QDialog::showEvent(aEvent);
}

// accept(), reject() and the window's close button all end in done(), so the choices are kept
// however the dialog is left, even if nothing was computed.
void TfrmMeshVolume::done(int aResult)
{
    TMeshVolumeChoices &kept = Remembered();
    kept.Height = Niwelata();
    kept.ModelLayer = ComboBoxLayers->currentText();
    kept.ReferenceLayer = ComboBoxReferenceLayers->currentText();
    kept.Kind = ReferenceKind();
    QDialog::done(aResult);
}
