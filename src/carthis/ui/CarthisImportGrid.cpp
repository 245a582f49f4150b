/*
 * Answers the grid reader's questions during an ESRI grid import and writes its cells into the CAD
 * drawing. The reader calls back into a TAscReaderParams: Setup has to come first, as it stores
 * the CAD application and the dialog's choices that the other callbacks rely on. If matching was
 * chosen, a single transformer moves contours, cells and extent alike into the drawing's system.
 * The extent is kept until the object is destroyed, which triggers the zoom, and the counters tell
 * ImportAscGrid whether a failed import had already drawn something.
 */
#include "CarthisImportGrid.h"

#include "CadLinkServices.h"
#include "CadModelAscTools.h"
#include "CoordinateTransformer.h"
#include "EsriAscReaderSetup.h"
#include "ProjectionsManager.h"
#include "SysErrors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPainter>
#include <QLinearGradient>

#include <exception>

TAscReaderParams::TAscReaderParams(const QString &aCrsCad, QWidget *aParent) : fCrsCad(aCrsCad), fParent(aParent) {}

TAscReaderParams::~TAscReaderParams()
{
    // The import has ended: the view goes to the grid (never when the area was not set).
    if (fCadApp && fMinPoint.X != 0 && fMinPoint.Y != 0) {
        // Destructors are noexcept by default, so an exception leaving this one would end the
        // program.
        try {
            fCadApp->ZoomWindow(fMinPoint, fMaxPoint);
        } catch (...) {
            // A CAD program that went away while the grid was read: nothing to zoom.
        }
    }
}

// The application and document are taken anew for each file, the dialog's answers only once. The
// flag drops before the dialog opens, so a cancel also holds for later files: both choices stay
// false and Setup keeps returning false.
bool TAscReaderParams::Setup(TAscReader &aReader, const std::shared_ptr<ICadModelApplication> &aCadApp,
                             const std::shared_ptr<ICadModelDocument> &aCadDoc)
{
    fCadApp = aCadApp;
    fCadDoc = aCadDoc;
    if (fFirstTime) {
        fFirstTime = false;
        RunSetupDialog(aReader);
    }
    return fCheckBoxImportAs3DFaceChecked || fCheckBoxImportAsContoursChecked;
}

// Works on a local crsCad; the guessed system reaches fCrsCad only when the user accepts matching.
// On cancel it returns before any field is changed.
void TAscReaderParams::RunSetupDialog(TAscReader &aReader)
{
    QString crsCad = fCrsCad;
    double northing = 0, easting = 0;
    if (crsCad.isEmpty() && CadLinkServices().GetDrawingSamplePoint(northing, easting))
        crsCad = GlobalProjectionsManager().GetProjectionNameByProjectedNE(northing, easting);
    // Northing comes first in this call, so y is passed before x.
    const QString crsAsc = GlobalProjectionsManager().GetProjectionNameByProjectedNE(aReader.yllcenter(), aReader.xllcenter());

    TfrmEsriAscReaderSetup dialog(fParent);
    dialog.FilePath = aReader.FilePath();
    // A big grid starts with faces off and contours on, and the dialog shows its size, columns
    // first: 500 columns and 400 rows read "500x400".
    const bool big = aReader.IsBigData();
    dialog.CheckBoxImportAs3DFace->setChecked(!big);
    if (big) {
        dialog.SetGridSize(QStringLiteral("%1x%2").arg(aReader.ncols()).arg(aReader.nrows()));
        dialog.CheckBoxImportAsContours->setChecked(true);
    }
    // Matching is offered, and ticked, only if the drawing's system is known and differs from the
    // grid's.
    const bool canMatch = !crsCad.isEmpty() && crsCad != crsAsc;
    dialog.SetMatchCRS(canMatch, canMatch);
    dialog.UpdateButtons();
    if (dialog.exec() != QDialog::Accepted)
        return;

    fCheckBoxImportAs3DFaceChecked = dialog.CheckBoxImportAs3DFace->isChecked();
    fCheckBoxImportAsContoursChecked = dialog.CheckBoxImportAsContours->isChecked();
    if (dialog.ComboBoxContourInterval->currentIndex() >= 0)
        fComboBoxContourInterval = dialog.ComboBoxContourInterval->currentText();
    // A null image is the sign for "no colouring" that ImportContours tests.
    if (fCheckBoxImportAsContoursChecked && dialog.CheckBoxColourCountours->isChecked())
        fCheckColourCountours = ReliefColors();
    // While fTransformer is null, the callbacks leave coordinates as the reader gave them.
    if (dialog.CheckBoxMatchCRS->isChecked() && crsCad != crsAsc) {
        if (fCrsCad.isEmpty())
            fCrsCad = crsCad;
        fCrsAsc = crsAsc;
        TCadModelCoordinateTransformer::TryCreate(std::make_shared<TCoordinateTransformer>(), fCrsAsc, fCrsCad,
                                                  fTransformer);
    }
}

void TAscReaderParams::ImportContours(const std::shared_ptr<ICadModelDocument> &,
                                      const std::shared_ptr<ICadModelEntities> &aContours)
{
    if (!aContours)
        return;
    if (!fCheckColourCountours.isNull())
        TCadModelAscTools::ColourCountours(aContours, fCheckColourCountours);
    if (fTransformer)
        fTransformer->TransformEntities(aContours);
    // Adds up over calls; a null collection has returned earlier and counts nothing.
    fContoursImported += aContours->Get_Count();
}

// The corners are stored already transformed, so the later zoom uses the drawing's coordinates.
void TAscReaderParams::SetExtent(const TCadPoint3D &BottomLeft, const TCadPoint3D &TopRight)
{
    fMinPoint = BottomLeft;
    fMaxPoint = TopRight;
    if (fTransformer) {
        fTransformer->TransformPoint(fMinPoint);
        fTransformer->TransformPoint(fMaxPoint);
    }
}

// Draws into whichever document is active at that moment, not the one given to Setup. Without an
// application, document or model space the cell is dropped and not counted.
void TAscReaderParams::AddTail(const TAscReader::TTailPoints &aPoints)
{
    const auto document = fCadApp ? fCadApp->Get_ActiveDocument() : nullptr;
    const auto modelSpace = document ? document->Get_ModelSpace() : nullptr;
    if (!modelSpace)
        return;
    // The corners run round the edge of the cell; taken row by row, the closed outline would cross
    // itself.
    const TCadPoint3DArray corners = {aPoints[TAscReader::tpBottomLeft], aPoints[TAscReader::tpTopLeft],
                                      aPoints[TAscReader::tpTopRight], aPoints[TAscReader::tpBottomRight]};
    const auto cell = modelSpace->Add3DPoly(corners);
    cell->Set_Closed(true);
    cell->Set_PolyType(6);
    if (fTransformer)
        fTransformer->TransformEntity(cell);
    ++fCellsAdded;
}

// The base call still sets fMaxPoint. Zeroing X and Y of fMinPoint afterwards makes the
// destructor's test fail, which is what stops the zoom.
void TNMT2AscReaderParams::SetExtent(const TCadPoint3D &BottomLeft, const TCadPoint3D &TopRight)
{
    TAscReaderParams::SetExtent(BottomLeft, TopRight);
    // Sheets come one after another: no zoom to any one of them.
    fMinPoint.X = 0;
    fMinPoint.Y = 0;
}

// The stops are fractions of the 256 pixels: 0.3 falls at 76.8, so the green of that stop lies
// near pixel 76.
QImage ReliefColors()
{
    // Low ground green, through yellow and brown, to white summits.
    QImage strip(256, 1, QImage::Format_RGB32);
    QPainter painter(&strip);
    QLinearGradient ramp(0, 0, 256, 0);
    ramp.setColorAt(0.0, QColor(0, 97, 71));
    ramp.setColorAt(0.3, QColor(122, 175, 70));
    ramp.setColorAt(0.55, QColor(237, 218, 120));
    ramp.setColorAt(0.8, QColor(156, 94, 45));
    ramp.setColorAt(1.0, QColor(255, 255, 255));
    painter.fillRect(strip.rect(), ramp);
    return strip;
}

// Keeps its own reference to params, so the counters can still be read after Process has thrown,
// and the zoom comes no earlier than the return from here.
void ImportAscGrid(const QString &aPath, QWidget *aParent)
{
    const auto params = std::make_shared<TAscReaderParams>(QString(), aParent);
    QString error;
    try {
        TCadModelAscReader::Process(aPath, params, nullptr);
    } catch (const Exception &e) {
        // An Exception brings its own text; other errors get the path put in front.
        error = e.Message();
    } catch (const std::exception &e) {
        error = aPath + QStringLiteral(": ") + QString::fromLocal8Bit(e.what());
    }
    if (error.isEmpty())
        return;
    std::shared_ptr<ICadModelApplication> app;
    if (!CadLinkServices().GetCadModelApplication(app, capAutomatic) || !app)
        return;
    // Cells or contours drawn before the fault stay in the drawing; the fault is still shown.
    if (params->CellsAdded() > 0 || params->ContoursImported() > 0)
        app->Prompt(QString(), error);
    else
        ShowNothingImported(app, error);
}

void MenuItemImportASCClick(const TImportFilesPicker &aPicker, QWidget *aParent)
{
    // Each path gets a TAscReaderParams of its own through ImportAscGrid, so the dialog's answers
    // do not carry over from one file to the next.
    RunImportCommand(906, aPicker, true, [aParent](const auto &, const QString &aPath) { ImportAscGrid(aPath, aParent); });
}
