/*
 * Computes the areas per layer through TTerrainBalance and shows them in a window with a grid and
 * a report button. ShowByBuffor uses a polygon picked in the CAD program as the buffer, ShowAll
 * one made from the extent of the drawing; both end in ShowBalanceWindow, which creates the window
 * and shows it or gives it to the hook. The table and the report are both built from fGrid, so
 * they agree. A buffer area of 0 tells the window that the whole drawing was balanced.
 */
#include "TerrainBalanceFrm.h"

#include "TxtReport.h"

#include "CadClientApplicationIntf.h"
#include "CorvaneModelApplicationImpl.h"
#include "common/Lang.h"
#include "common/ui/LangUi.h"
#include "common/ui/ScreenFit.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// A single hook for the program, created on first use.
std::function<void(TFrmTerrainBalance *)> &WindowHook()
{
    static std::function<void(TFrmTerrainBalance *)> hook;
    return hook;
}

// With a hook set, the window is handed over unshown, and this function neither shows nor deletes
// it. Otherwise it deletes itself when closed.
void ShowBalanceWindow(const TTerrainBalance::TResultList &aResults, double aArea)
{
    auto *window = new TFrmTerrainBalance(aResults, aArea, QApplication::activeWindow());
    if (WindowHook()) {
        WindowHook()(window);
        return;
    }
    window->show();
}

} // namespace

void SetTerrainBalanceWindowHook(std::function<void(TFrmTerrainBalance *)> aHook)
{
    WindowHook() = std::move(aHook);
}

// The results are turned into fGrid at once and are not needed after the constructor; the rest
// builds the controls and sizes the window to the table.
TFrmTerrainBalance::TFrmTerrainBalance(const TTerrainBalance::TResultList &aResults, double aBufferArea, QWidget *aParent)
    : QWidget(aParent, Qt::Window), fGrid(BuildBalanceGrid(aResults, aBufferArea))
{
    setObjectName(QStringLiteral("TFrmTerrainBalance"));
    setWindowTitle(QStringLiteral("Bilans Terenu"));
    // The window must therefore be created with new, and a pointer to it is dead once it has
    // closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(315, 137);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    StringGridBufor = new QTableWidget(this);
    StringGridBufor->setObjectName(QStringLiteral("StringGridBufor"));
    StringGridBufor->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGridBufor->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGridBufor->verticalHeader()->hide();
    StringGridBufor->verticalHeader()->setDefaultSectionSize(18);
    layout->addWidget(StringGridBufor, 1);

    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("PanelBottom"));
    auto *row = new QHBoxLayout(panel);
    LabelBufferArea = new QLabel(QStringLiteral("Powierzchnia buforu"), panel);
    LabelBufferArea->setObjectName(QStringLiteral("LabelBufferArea"));
    LabelArea = new QLabel(BalanceNumberText(aBufferArea), panel);
    LabelArea->setObjectName(QStringLiteral("LabelArea"));
    LabelArea->setAlignment(Qt::AlignCenter);
    // Dark text of its own: under a dark palette the cream field would hide the figure.
    LabelArea->setStyleSheet(QStringLiteral("background-color: #FFFBF0; color: black;"));
    LabelM2 = new QLabel(QStringLiteral("m2"), panel);
    LabelM2->setObjectName(QStringLiteral("LabelM2"));
    ButtonReport = new QPushButton(QStringLiteral("Raport"), panel);
    ButtonReport->setObjectName(QStringLiteral("ButtonReport"));
    ButtonReport->setDefault(true);
    row->addWidget(LabelBufferArea);
    row->addWidget(LabelArea, 1);
    row->addWidget(LabelM2);
    row->addWidget(ButtonReport);
    layout->addWidget(panel);

    const int columns = fGrid.Columns();
    StringGridBufor->setColumnCount(columns);
    // Row 0 of fGrid holds the column titles, so fGrid needs at least that row; the table has one
    // row fewer, and row r goes to table row r - 1.
    StringGridBufor->setHorizontalHeaderLabels(fGrid.Rows.front());
    StringGridBufor->setRowCount(static_cast<int>(fGrid.Rows.size()) - 1);
    for (int r = 1; r < static_cast<int>(fGrid.Rows.size()); ++r)
        for (int c = 0; c < columns; ++c) {
            auto *item = new QTableWidgetItem(fGrid.Rows[static_cast<size_t>(r)].value(c));
            item->setTextAlignment(c == 0 ? (Qt::AlignLeft | Qt::AlignVCenter) : (Qt::AlignRight | Qt::AlignVCenter));
            // The last row is tinted only when there are more than three rows, titles included:
            // with four rows index 3 is tinted, with three none is.
            if (fGrid.Rows.size() > 3 && r == static_cast<int>(fGrid.Rows.size()) - 1)
                item->setBackground(palette().color(QPalette::Inactive, QPalette::Highlight).lighter(160));
            StringGridBufor->setItem(r - 1, c, item);
        }
    StringGridBufor->setColumnWidth(0, 170);
    for (int c = 1; c < columns; ++c)
        StringGridBufor->setColumnWidth(c, 64);
    // Every column as wide as its title and the texts of the first rows: the layer names are the
    // user's own, and a drawing may have thousands of them.
    FitColumnsToTexts(StringGridBufor, 100);
    // Taken after the fit, as resizeEvent uses it as the lower limit of the first column.
    fLayerColumnWidth = StringGridBufor->columnWidth(0);
    if (aBufferArea <= 0.0) {
        // The whole drawing has no buffer: the report button spans the panel.
        LabelBufferArea->hide();
        LabelArea->hide();
        LabelM2->hide();
        ButtonReport->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    connect(ButtonReport, &QPushButton::clicked, this, &TFrmTerrainBalance::ButtonReportClick);
    TranslateForm(this, QStringLiteral("TFrmTerrainBalance"));
    // Frame, one pixel of grid line per column and the column widths add up to a window that shows
    // the table without sideways scrolling. The height allows 18 pixels a row: ten rows give 137 +
    // 180 = 317.
    int gridWidth = 2 * StringGridBufor->frameWidth() + StringGridBufor->columnCount();
    for (int c = 0; c < columns; ++c)
        gridWidth += StringGridBufor->columnWidth(c);
    resize(std::max(315, gridWidth), 137 + 18 * StringGridBufor->rowCount());
}

void TFrmTerrainBalance::showEvent(QShowEvent *aEvent)
{
    QWidget::showEvent(aEvent);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored; the window is then left where the user put it.
    if (!aEvent->spontaneous())
        KeepWindowOnScreen(this);
}

QString TFrmTerrainBalance::ReportText() const
{
    // The area is taken from the label, which has its text even when hidden for the whole drawing.
    return TerrainBalanceReportText(fGrid, LabelArea->text());
}

void TFrmTerrainBalance::ButtonReportClick()
{
    ShowTextReport(ReportText(), true);
}

void TFrmTerrainBalance::keyPressEvent(QKeyEvent *aEvent)
{
    // Only a plain Escape closes the window; with a modifier it goes to QWidget like the other
    // keys.
    if (aEvent->key() == Qt::Key_Escape && aEvent->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(aEvent);
}

void TFrmTerrainBalance::resizeEvent(QResizeEvent *aEvent)
{
    QWidget::resizeEvent(aEvent);
    int others = 0;
    for (int c = 1; c < StringGridBufor->columnCount(); ++c)
        others += StringGridBufor->columnWidth(c);
    // The layer column takes the room left, never less than its names need.
    const int width = StringGridBufor->viewport()->width() - StringGridBufor->columnCount() - others;
    // With three columns, two of them 64 wide, a viewport of 400 leaves 400 - 3 - 128 = 269 for
    // the layers. At 250 only 119 would be left, so a needed width of 170 wins and the table
    // scrolls.
    StringGridBufor->setColumnWidth(0, std::max(width, fLayerColumnWidth));
}

void TFrmTerrainBalance::ShowByBuffor()
{
    std::shared_ptr<ICadModelApplication> app;
    if (!GetCadModelApplication(app, capAutomatic) || !app)
        return;
    const auto client = GetCadClientApplication();
    // The program's windows go behind the CAD program for the pick and come back before any early
    // return below, so a cancelled pick cannot leave them hidden. Without a client the pick runs
    // all the same.
    if (client)
        client->AppSendToBack(true);
    std::shared_ptr<ICadModelEntity> picked;
    GetClosedPolygonEntity(app, TranslateUserMsg(QStringLiteral("msgPickPolygon"), QStringLiteral("Wskaż poligon")) + QLatin1Char(':'),
                           picked);
    if (client)
        client->AppBringToFront(true);
    // The cast gives null both when nothing was picked and when the entity is not a polyline.
    const auto polygon = std::dynamic_pointer_cast<ICadModelPolylineEntity>(picked);
    const auto document = app->Get_ActiveDocument();
    if (!polygon || !document)
        return;
    std::unique_ptr<TTerrainBalance::TResultList> results;
    TTerrainBalance::BalanceOnBuffer(document->Get_ModelSpace(), polygon, results);
    // The absolute value matters: a negative area would make the constructor take its
    // whole-drawing branch. Nothing is shown when no results came back.
    if (results && !results->empty())
        ShowBalanceWindow(*results, std::fabs(polygon->Area()));
}

void TFrmTerrainBalance::ShowAll()
{
    std::shared_ptr<ICadModelApplication> app;
    if (!GetCadModelApplication(app, capAutomatic) || !app)
        return;
    const auto document = app->Get_ActiveDocument();
    if (!document)
        return;
    const auto entities = document->Get_ModelSpace();
    // Without an extent buffer there is nothing to balance, and the command ends quietly.
    const auto buffer = TTerrainBalance::ExtentBuffer(entities);
    if (!buffer)
        return;
    std::unique_ptr<TTerrainBalance::TResultList> results;
    TTerrainBalance::BalanceOnBuffer(entities, buffer, results);
    // Passes 0 and not the area of the extent, so that the window hides its area fields.
    if (results && !results->empty())
        ShowBalanceWindow(*results, 0.0);
}
