/*
 * Moves points between the section grid and the CAD drawing: picks on the plan or on the drawn
 * section fill grid cells or select rows, and grid rows are sent back as clicks or zoom centres. A
 * pick command obtains its target application, sends the windows back, waits for GetPoint, writes
 * to the grid and brings the window back. Plan commands swap axes throughout, because a drawing's
 * x is the easting while the grid's X column holds the northing. Section commands convert through
 * one transform built from the offsets, the rescale, the vertical scale and the reference
 * elevation in force at the row. Other commands extend, interpolate or draw the section without a
 * pick.
 */
#include "CrossSectionPicks.h"

#include "CrossSectionExchange.h"
#include "CrossSectionFrm.h"
#include "CrossSectionMultiple.h"

#include "CadClientApplicationIntf.h"
#include "CadClientMessages.h"
#include "CadLinkStartup.h"
#include "CadModelEntityFactory.h"
#include "CoordinateTransformer.h"
#include "Corvane.h"
#include "GeoTableAbstract.h"
#include "GeoTableIndexedAbstract.h"
#include "GeoportalUtils.h"
#include "Lang.h"
#include "ReportNumbers.h"
#include "RvxUtils.h"
#include "SimpleGrid.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QSet>
#include <QStatusBar>
#include <QToolBar>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Height picks take a point of the point table only this near to the pick.
constexpr double PicksHeightRange = 3.0;
// The plan row search: a pick this near to the section line falls on it.
constexpr double PicksOnSectionTolerance = 10.0;

// The drawing a command works in, and whether it is a window of the built-in editor (which needs
// no change of window order around a pick).
struct TPicksTarget
{
    // Set once PicksTarget has returned true; the commands use it without a further null test.
    std::shared_ptr<ICadModelApplication> App;
    bool Editor = false;
};

// Gets the plan application when aHorizontal is true, otherwise the one of the section drawing. It
// must succeed before PicksSendBack, so that a refused target leaves the window order as it was.
bool PicksTarget(TCrossSectionFrm &F, bool aHorizontal, TPicksTarget &aTarget)
{
    if (!F.GetCadApplication(aHorizontal, aTarget.App) || !aTarget.App)
        return false;
    aTarget.Editor = F.IsTalvaneUsed;
    return true;
}

// Opens the bracket around a pick in an outside CAD program, so that its drawing can be reached.
// Checks that may return early belong before this call: from here on each path has to end in
// PicksBringBack, a cancelled pick included.
void PicksSendBack(const TPicksTarget &aTarget)
{
    if (aTarget.Editor)
        return;
    if (const auto client = GetCadClientApplication())
        client->AppSendToBack(true);
}

// Closes the bracket of PicksSendBack. The editor case skips only the change of application order;
// the section window is raised and activated in both cases.
void PicksBringBack(TCrossSectionFrm &F, const TPicksTarget &aTarget)
{
    if (!aTarget.Editor)
        if (const auto client = GetCadClientApplication())
            client->AppBringToFront(true);
    F.raise();
    F.activateWindow();
}

// The defaults hold Polish letters in UTF-8, hence fromUtf8 for the text and Latin-1 for the plain
// keys.
QString PicksMsg(const char *aKey, const char *aDefault)
{
    return TranslateUserMsg(QLatin1String(aKey), QString::fromUtf8(aDefault));
}

// Drawing units per unit of height, from the vertical scale in Edit3: a scale of 100 gives 1000 /
// 100 = 10. A zero, negative or NaN scale counts as 1, so the result can be divided by in
// SectionElevationAt.
double PicksVerticalFactor(TCrossSectionFrm &F)
{
    double sv = LooseStrToFloat(F.Edit3->text());
    if (!(sv > 0))
        sv = 1.0;
    return 1000.0 / sv;
}

// A rescale that is not positive counts as 1, which also keeps the division in SectionElevationAt
// defined.
double PicksRescale(TCrossSectionFrm &F)
{
    return F.DrawingRescale > 0 ? F.DrawingRescale : 1.0;
}

// Gives -1 for the header row 0 and for a row outside the grid, so callers need only test for a
// positive row.
int PicksCurrentRow(TCrossSectionFrm &F)
{
    const int r = F.StG2->Row();
    return r >= 1 && r < F.StG2->RowCount() ? r : -1;
}

void PicksStatus(TCrossSectionFrm &F, const QString &aText)
{
    F.statusBar()->showMessage(aText);
}

// The placeholder is replaced as text, so a translation has to keep "%s" for the name to appear.
QString PicksFoundText(const QString &aName)
{
    return PicksMsg("msgPointFound", "Znaleziono punkt %s").replace(QStringLiteral("%s"), aName);
}

// The table point nearest to a plan pick within the height range; false (with the status bar
// untouched) when there is none.
bool PicksNearestTablePoint(TCrossSectionFrm &F, double aNorthing, double aEasting, bool aWithHeightOnly,
                            QString &aName, double &aX, double &aY, double &aH)
{
    if (!F.GeoTable)
        return false;
    // Emptied so that no name from an earlier search goes into this one.
    aName.clear();
    return FindNearestGeoPoint(*F.GeoTable, aWithHeightOnly, aName, aNorthing, aEasting, PicksHeightRange, aX, aY, aH);
}

// A pick of a table point's height into the current cell: its height formatted, or with aLink
// "#" and its name.
void PicksHeightFromTable(TCrossSectionFrm &F, bool aLink)
{
    TPicksTarget target;
    if (!PicksTarget(F, true, target))
        return;
    PicksSendBack(target);
    double x = 0, y = 0, z = 0;
    if (target.App->GetPoint(F.strPickPoint, x, y, z)) {
        QString name;
        double px = 0, py = 0, ph = 0;
        // Row and column are read after the pick, so the height goes to the cell that is current
        // when the pick ends.
        const int row = PicksCurrentRow(F);
        const int col = F.StG2->Col();
        // Northing comes first in the search, so the picked y is passed before x. Only points with
        // a height are asked for, as the height is all that is used.
        if (PicksNearestTablePoint(F, y, x, true, name, px, py, ph)) {
            PicksStatus(F, PicksFoundText(name) + QStringLiteral("  H=") + FormatHeight(ph));
            // The status bar has already named the point; the cell is written only when a data row
            // and a column past the first are current.
            if (row > 0 && col >= 1)
                F.StG2->SetCells(col, row, aLink ? QLatin1Char('#') + name : FormatHeight(ph));
        }
    }
    PicksBringBack(F, target);
}

// Inserts a row at the current row, fills it with the point and moves to the row after it.
void PicksInsertPointRow(TCrossSectionFrm &F, const QString &aNumber, double aNorthing, double aEasting, double aH)
{
    int r = F.StG2->Row();
    if (r < 1)
        r = 1;
    // InsRow needs an existing current row, so a grid that ends above r is first extended to
    // include it.
    if (r >= F.StG2->RowCount())
        F.StG2->SetRowCount(r + 1);
    const int col = std::max(F.StG2->Col(), 1);
    F.StG2->setCurrentCell(r, col);
    F.StG2->InsRow();
    SetRowPoint(F, aNumber, aNorthing, aEasting, aH);
    // Moving on keeps a series of points in pick order: starting at row 3, picks A, B and C land
    // in rows 3, 4 and 5 and the old row 3 becomes row 6. Staying on r would reverse them.
    F.StG2->setCurrentCell(r + 1, col);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The section drawing's transform
// ---------------------------------------------------------------------------------------------

double SectionReferenceAt(TCrossSectionFrm &F, int aRow)
{
    double p = LooseStrToFloat(F.VEpp->text());
    for (int r = 1; r <= aRow && r < F.StG2->RowCount(); ++r) {
        QString v;
        if (TCrossSectionFrm::TagValue(F.SpecialCell(r), QStringLiteral("pp"), QStringLiteral("re"), v))
            p = LooseStrToFloat(v);
    }
    return p;
}

// Drawing x of a row: the offset plus the row's entry in Distances, both multiplied by the
// rescale. With offset 50, distance 12.5 and rescale 2 this is 125. DrawOffsetY shifts the
// drawing's x and DrawOffsetX its y. A row without an entry in Distances counts as distance 0.
double SectionDrawingX(TCrossSectionFrm &F, int aRow)
{
    const double x = aRow >= 0 && aRow < int(F.Distances.size()) ? F.Distances[size_t(aRow)] : 0.0;
    return (F.DrawOffsetY + x) * PicksRescale(F);
}

// Drawing y of height aH at a row. With DrawOffsetX 20, reference 100, factor 10 and rescale 1,
// height 101.5 gives 20 + 1.5 * 10 = 35. SectionElevationAt is the exact inverse, so a change to
// one formula has to be made in the other too.
double SectionDrawingY(TCrossSectionFrm &F, int aRow, double aH)
{
    return (F.DrawOffsetX + (aH - SectionReferenceAt(F, aRow)) * PicksVerticalFactor(F)) * PicksRescale(F);
}

// Undoes SectionDrawingY step by step: with the same numbers, y = 35 gives (35 - 20) / 10 + 100 =
// 101.5. The row matters because the reference elevation may differ from row to row.
double SectionElevationAt(TCrossSectionFrm &F, int aRow, double aY)
{
    return (aY / PicksRescale(F) - F.DrawOffsetX) / PicksVerticalFactor(F) + SectionReferenceAt(F, aRow);
}

// Asks until the answer is a finite number or the user cancels; on cancel aNumber is left as it
// was. aValue carries the rejected text into the next round, so the user corrects it instead of
// typing it again. The sign is not checked here.
bool AskSectionNumber(TCrossSectionFrm &F, const QString &aTitle, const QString &aPrompt, QString &aValue,
                      double &aNumber)
{
    for (;;) {
        if (!AskSectionInput(F, aTitle, aPrompt, aValue))
            return false;
        if (IsFloatStr(aValue)) {
            aNumber = LooseStrToFloat(aValue.trimmed());
            if (std::isfinite(aNumber))
                return true;
        }
        CadClientMessageDlg(PicksMsg("msgNotANumber", "Niepoprawna liczba") + QStringLiteral(": ") + aValue,
                            TMsgDlgType::mtError, mbOK, 0);
    }
}

// ---------------------------------------------------------------------------------------------
// Plan tool bar
// ---------------------------------------------------------------------------------------------

void Button9Click(TCrossSectionFrm &F)
{
    TPicksTarget target;
    if (!PicksTarget(F, true, target))
        return;
    PicksSendBack(target);
    double x = 0, y = 0, z = 0;
    if (target.App->GetPoint(F.strPickPoint, x, y, z)) {
        // Column positions are looked up before they are used; a negative one means the grid lacks
        // that column.
        F.ResolveColumns();
        const int r = PicksCurrentRow(F);
        if (r > 0 && F.ColX >= 0 && F.ColY >= 0) {
            // The picked y is the northing and goes to the X column, the picked x to the Y column.
            F.StG2->SetCells(F.ColX, r, FormatCoordinate(y));
            F.StG2->SetCells(F.ColY, r, FormatCoordinate(x));
            // An existing number is kept; only an empty one becomes "=", the mark this unit also
            // gives to points picked freely on the map.
            if (F.ColNr >= 0 && F.StG2->Cells(F.ColNr, r).isEmpty())
                F.StG2->SetCells(F.ColNr, r, QStringLiteral("="));
            // The row has moved along the section, so the distances derived from the coordinates
            // are worked out again.
            F.CalculateDistances();
        }
    }
    PicksBringBack(F, target);
}

// Sends the current row's position to the plan as a click. The window order is left alone, since
// no pick is waited for, and the row is checked before an application is asked for.
void Button11Click(TCrossSectionFrm &F)
{
    F.ResolveColumns();
    double x = 0, y = 0;
    if (!F.GetCurrentRowXY(x, y))
        return;
    TPicksTarget target;
    if (PicksTarget(F, true, target))
        target.App->SendDataPoint(y, x, 0);
}

void Button10Click(TCrossSectionFrm &F)
{
    TPicksTarget target;
    if (!PicksTarget(F, true, target))
        return;
    PicksSendBack(target);
    double x = 0, y = 0, z = 0;
    if (target.App->GetPoint(F.strPickPoint, x, y, z)) {
        F.ResolveColumns();
        int row = -1;
        double d = 0, o = 0;
        // The section line is tried first, so a pick beside a long stretch finds its place along
        // the line even when both ends are far away. Only a pick off the line falls back to the
        // row nearest in the plan.
        if (!F.LocatePointOnSection(y, x, PicksOnSectionTolerance, row, d, o)) {
            // Rows must be nearer than this starting value to be chosen; when none is, row 1 stays
            // selected.
            double best = 999999;
            row = 1;
            for (int r = 1; r < F.StG2->RowCount() && F.ColX >= 0 && F.ColY >= 0; ++r) {
                const double dist = std::hypot(LooseStrToFloat(F.StG2->Cells(F.ColX, r)) - y,
                                               LooseStrToFloat(F.StG2->Cells(F.ColY, r)) - x);
                if (dist < best) {
                    best = dist;
                    row = r;
                }
            }
        }
        // Guards against a grid that has no data rows, where the default row 1 does not exist. The
        // column is kept, but never below 1.
        if (row >= 1 && row < F.StG2->RowCount())
            F.StG2->setCurrentCell(row, std::max(F.StG2->Col(), 1));
    }
    PicksBringBack(F, target);
}

// Centres the plan on the current row; like Button11Click it swaps northing and easting and waits
// for no pick.
void Button8Click(TCrossSectionFrm &F)
{
    F.ResolveColumns();
    double x = 0, y = 0;
    if (!F.GetCurrentRowXY(x, y))
        return;
    TPicksTarget target;
    if (PicksTarget(F, true, target))
        target.App->ZoomCenter(TCadPoint3D{y, x, 0}, 2);
}

// ---------------------------------------------------------------------------------------------
// Section tool bar
// ---------------------------------------------------------------------------------------------

void ButtonGetPointVerticalClick(TCrossSectionFrm &F)
{
    TPicksTarget target;
    if (!PicksTarget(F, false, target))
        return;
    PicksSendBack(target);
    double x = 0, y = 0, z = 0;
    if (target.App->GetPoint(F.strPickPoint, x, y, z)) {
        const int r = PicksCurrentRow(F);
        const int c = F.StG2->Col();
        if (r > 0 && c >= 1)
            F.StG2->SetCells(c, r, FormatHeight(SectionElevationAt(F, r, y)));
    }
    PicksBringBack(F, target);
}

// Sends the current cell's place in the drawn section as a click: x from the row's distance, y
// from the elevation the cell stands for. The cell is checked before the drawing is asked for.
void ButtonSendClickVerticalClick(TCrossSectionFrm &F)
{
    const int r = PicksCurrentRow(F);
    const int c = F.StG2->Col();
    if (r < 1 || c < 1)
        return;
    TPicksTarget target;
    if (!PicksTarget(F, false, target))
        return;
    const double h = F.CellElevation(F.StG2->Cells(c, r));
    target.App->SendDataPoint(SectionDrawingX(F, r), SectionDrawingY(F, r, h), 0);
}

// Selects the cell whose drawn place lies nearest to the pick. Each value column is tried against
// each row, in drawing units, so the vertical exaggeration counts in the distance. Of two equally
// near cells the one in the lower column, then the lower row, is kept.
void ButtonFindPointByClickingVerticalClick(TCrossSectionFrm &F)
{
    TPicksTarget target;
    if (!PicksTarget(F, false, target))
        return;
    PicksSendBack(target);
    double x = 0, y = 0, z = 0;
    if (target.App->GetPoint(F.strPickPoint, x, y, z)) {
        F.ResolveColumns();
        double best = 999999;
        int bestRow = 1, bestCol = 1;
        for (int c = 1; c < F.StG2->ColCount(); ++c) {
            if (!IsValueColumn(F, c))
                continue;
            for (int r = 1; r < F.StG2->RowCount(); ++r) {
                const double h = F.CellElevation(F.StG2->Cells(c, r));
                const double d = std::hypot(SectionDrawingX(F, r) - x, SectionDrawingY(F, r, h) - y);
                if (d < best) {
                    best = d;
                    bestRow = r;
                    bestCol = c;
                }
            }
        }
        // The defaults of 1 may lie outside a grid that has only its header row or first column.
        if (bestRow < F.StG2->RowCount() && bestCol < F.StG2->ColCount())
            F.StG2->setCurrentCell(bestRow, bestCol);
    }
    PicksBringBack(F, target);
}

void ButtonZoomToPointVerticalClick(TCrossSectionFrm &F)
{
    const int r = PicksCurrentRow(F);
    const int c = F.StG2->Col();
    if (r < 1 || c < 1)
        return;
    TPicksTarget target;
    if (!PicksTarget(F, false, target))
        return;
    const double h = F.CellElevation(F.StG2->Cells(c, r));
    target.App->ZoomCenter(TCadPoint3D{SectionDrawingX(F, r), SectionDrawingY(F, r, h), 0}, 1);
}

void ButtonSwitchToDrawingClick(TCrossSectionFrm &F)
{
    // The check box alone decides which drawing is meant. With it set, a closed or missing editor
    // window ends the command without turning to the outside CAD program.
    if (F.CheckBoxUseTalvaneForVerticalDrawings->isChecked()) {
        if (F.TalvaneV && F.TalvaneV->IsAlive())
            F.TalvaneV->Show();
        return;
    }
    // Has to run before CadPlatform is read; 0 afterwards means there is no program to activate.
    EnsureCadPlatform();
    if (CadPlatform != 0)
        ActivateCadWindow();
}

// ---------------------------------------------------------------------------------------------
// Context menu and "Kreśl"
// ---------------------------------------------------------------------------------------------

void Button12Click(TCrossSectionFrm &F)
{
    // Writes the height itself, so the cell holds a plain number.
    PicksHeightFromTable(F, false);
}

void MenuItemGetElevationFromMap2Click(TCrossSectionFrm &F)
{
    // Writes "#" and the point's name instead of a number, so the height is looked up through the
    // name when the cell is read.
    PicksHeightFromTable(F, true);
}

void MenuItemAddPoints1Click(TCrossSectionFrm &F)
{
    TPicksTarget target;
    if (!PicksTarget(F, true, target))
        return;
    F.ResolveColumns();
    // Tested before PicksSendBack, because SetRowPoint is to fill all four columns and an early
    // return may not leave the windows sent back.
    if (F.ColNr < 0 || F.ColX < 0 || F.ColY < 0 || F.ColH0 < 0)
        return;
    PicksSendBack(target);
    double x = 0, y = 0, z = 0;
    // Runs until GetPoint returns false. Each pick is shown and the distances are brought up to
    // date at once, so the grid can be followed while picking goes on.
    while (target.App->GetPoint(F.strPickPoint, x, y, z)) {
        PicksInsertPointRow(F, QStringLiteral("="), y, x, z);
        F.StG2->viewport()->update();
        F.CalculateDistances();
    }
    PicksBringBack(F, target);
}

void MenuItemAddPoints2Click(TCrossSectionFrm &F)
{
    TPicksTarget target;
    if (!PicksTarget(F, true, target))
        return;
    F.ResolveColumns();
    if (F.ColNr < 0 || F.ColX < 0 || F.ColY < 0 || F.ColH0 < 0)
        return;
    PicksSendBack(target);
    double x = 0, y = 0, z = 0;
    while (target.App->GetPoint(F.strPickPoint, x, y, z)) {
        QString name;
        double px = 0, py = 0, ph = 0;
        // Points without a height are accepted here, unlike in PicksHeightFromTable, because the
        // position alone is enough for a new row.
        if (!PicksNearestTablePoint(F, y, x, false, name, px, py, ph)) {
            PicksStatus(F, PicksMsg("msgPointNotFound", "Nie znaleziono punktu."));
            // A miss only shows a message and waits for the next pick; the series ends when
            // GetPoint returns false.
            continue;
        }
        PicksStatus(F, PicksFoundText(name));
        // The row gets the table point's own coordinates, not those of the pick. They are already
        // northing and easting, so nothing is swapped.
        PicksInsertPointRow(F, name, px, py, ph);
        F.StG2->viewport()->update();
        F.CalculateDistances();
    }
    PicksBringBack(F, target);
}

// Lengthens the section by always going to the nearest unlisted table point, measured from the
// last point added. With a maximum of 10 and points on one line at 0 (listed), 6, 14 and 30, the
// steps are 6 and 8; the next would be 16, so it stops and returns 2. Returns 0 without a table,
// the needed columns or a starting row, and for a negative or NaN distance.
int FindAndAddMorePoints(TCrossSectionFrm &F, double aMaxDistance)
{
    F.ResolveColumns();
    if (!F.GeoTable || F.ColNr < 0 || F.ColX < 0 || F.ColY < 0 || !(aMaxDistance >= 0))
        return 0;
    // p is the first row without coordinates, so p - 1 is the end of the unbroken run from row 1.
    int p = 1;
    while (p < F.StG2->RowCount() && F.RowHasXY(p))
        ++p;
    // The chain starts at the last row with coordinates: without one there is nothing to go on from.
    if (p < 2)
        return 0;
    int written = 0;
    for (;;) {
        const double x0 = LooseStrToFloat(F.StG2->Cells(F.ColX, p - 1));
        const double y0 = LooseStrToFloat(F.StG2->Cells(F.ColY, p - 1));
        // Gathered anew in each round so that it includes the row just written. Each name can
        // therefore join only once, which is also what makes the loop end.
        QSet<QString> listed;
        for (int r = 1; r < p && r < F.StG2->RowCount(); ++r)
            listed.insert(F.StG2->Cells(F.ColNr, r));
        // Only a point within the maximum distance is taken: a farther one never joins the chain.
        double best = std::numeric_limits<double>::infinity();
        TGeoPoint found;
        if (F.GeoTable->First()) {
            do {
                TGeoPoint pt;
                if (!F.GeoTable->GetPoint(pt.name, pt.code, pt.X, pt.Y, pt.H) || pt.X == GeoMissingValue ||
                    pt.Y == GeoMissingValue)
                    continue;
                const double d = GeoPlanarDistance(x0, y0, pt.X, pt.Y);
                if (d < best && d <= aMaxDistance && !listed.contains(pt.name)) {
                    best = d;
                    found = pt;
                }
            } while (F.GeoTable->Next());
        }
        // best is still infinite when no point qualified, which ends the chain.
        if (!std::isfinite(best))
            break;
        // Room for row p and one empty row below it.
        if (F.StG2->RowCount() < p + 2)
            F.StG2->SetRowCount(p + 2);
        F.StG2->SetCells(F.ColNr, p, found.name);
        F.StG2->SetCells(F.ColX, p, FormatCoordinate(found.X));
        F.StG2->SetCells(F.ColY, p, FormatCoordinate(found.Y));
        // The height column is optional here; a point without a height gets an empty cell rather
        // than the missing-value number.
        if (F.ColH0 >= 0)
            F.StG2->SetCells(F.ColH0, p, found.H == GeoMissingValue ? QString() : FormatHeight(found.H));
        ++written;
        ++p;
    }
    if (written > 0)
        F.CalculateDistances();
    return written;
}

void MenuItemFindAndAddMorePointsClick(TCrossSectionFrm &F)
{
    // The answer is stored in maxds, so the next run offers the distance last typed; 10,00 is only
    // the first default.
    if (F.maxds.isEmpty())
        F.maxds = QStringLiteral("10,00");
    double m = 0;
    if (!AskSectionNumber(F, PicksMsg("msgMaximumDistance", "Maksymalna odległość") + QLatin1Char(':'), QString(),
                          F.maxds, m))
        return;
    FindAndAddMorePoints(F, m);
}

void MenuItemFindAndInsertAllPointsClick(TCrossSectionFrm &F)
{
    // A local value, so each run offers 5 again.
    QString value = QStringLiteral("5");
    double m = 0;
    if (!AskSectionNumber(F,
                          PicksMsg("msgFindAndInsertAllPoints",
                                   "Wyszukaj i wstaw wszystkie punkty ze zbioru współrzędnych wzdłuż linii przekroju"),
                          PicksMsg("msgMaximumDistance", "Maksymalna odległość") + QLatin1Char(':'), value, m))
        return;
    F.ResolveColumns();
    InsertTablePointsAlongSection(F, m);
}

// Linear interpolation by distance between the nearest filled cells above and below in the same
// column; empty cells between are skipped and the row's own content is ignored. Returns false,
// leaving aValue alone, when either neighbour is missing, the distance column is absent or the
// row's distance is 0.
bool InterpolateFromNeighbours(TCrossSectionFrm &F, int aCol, int aRow, double &aValue)
{
    F.ResolveColumns();
    const int rows = F.StG2->RowCount();
    if (F.ColDist < 0 || aCol < 1 || aCol >= F.StG2->ColCount() || aRow < 1 || aRow >= rows)
        return false;
    auto dist = [&F](int r) { return LooseStrToFloat(F.StG2->Cells(F.ColDist, r)); };
    auto value = [&F, aCol](int r, double &v) {
        // Resolves links such as "#" and a name first. Only an empty text counts as no value, so a
        // written 0 is a height.
        const QString text = F.ResolveElevationText(F.StG2->Cells(aCol, r));
        if (text.isEmpty())
            return false;
        v = LooseStrToFloat(text);
        return true;
    };
    const double d = dist(aRow);
    if (d == 0)
        return false;
    int r1 = aRow - 1;
    double a1 = 0;
    while (r1 >= 1 && !value(r1, a1))
        --r1;
    if (r1 < 1)
        return false;
    int r2 = aRow + 1;
    double a2 = 0;
    while (r2 < rows && !value(r2, a2))
        ++r2;
    if (r2 >= rows)
        return false;
    const double d1 = dist(r1), d2 = dist(r2);
    // Two neighbours at one distance give no slope to go by.
    if (d2 == d1)
        return false;
    // With 100 at distance 10 and 104 at distance 20, a row at 12.5 gets 104 - 4 * 7.5 / 10 = 101.
    aValue = a2 - (a2 - a1) * (d2 - d) / (d2 - d1);
    return true;
}

void Interpolujrzdn1Click(TCrossSectionFrm &F)
{
    const int r = PicksCurrentRow(F);
    const int c = F.StG2->Col();
    double v = 0;
    // The column needs no test here, since InterpolateFromNeighbours refuses one outside the grid.
    if (r > 0 && InterpolateFromNeighbours(F, c, r, v))
        F.StG2->SetCells(c, r, FormatHeight(v));
}

void MenuItemWstawRzednaZGeoportaluClick(TCrossSectionFrm &F)
{
    F.ResolveColumns();
    double x = 0, y = 0;
    const int r = PicksCurrentRow(F);
    const int c = F.StG2->Col();
    if (r < 1 || c < 1 || !F.GetCurrentRowXY(x, y))
        return;
    // Copies, because the transformer changes them in place to the "1992" system. It takes the
    // easting first, while the height query below takes the northing first.
    double e = y, n = x;
    if (!TCoordinateTransformer::TryAdjustCoordinates(e, n, QStringLiteral("1992")))
        return;
    const double h = TGeoportalUtils::PobierzRzednaNMT(n, e);
    // Without a height from the service the cell keeps its content.
    if (h != TGeoportalUtils::MissingHeight)
        F.StG2->SetCells(c, r, FormatHeight(h));
}

void MenuItemDrawLocationClick(TCrossSectionFrm &F)
{
    DrawCrossSectionLocation(F, false);
}

void MenuItemDrawLinesAllPointsClick(TCrossSectionFrm &F)
{
    DrawCrossSectionLocation(F, true);
}

// Draws the plan lines of the chosen section files into one document: the file's name at its first
// point, a numbered text at each point and a polyline through them. With aAllPoints each row that
// has an X is used, otherwise only the vertex rows.
void DrawCrossSectionLocation(TCrossSectionFrm &F, bool aAllPoints)
{
    std::shared_ptr<ICadModelDocument> document;
    std::shared_ptr<ICadModelApplication> application;
    if (!F.CheckWorkingDirectory() || !F.GetCadTarget(true, false, document, application, false) || !document)
        return;
    const QString sections = PicksMsg("msgCrossSections", "Przekroje");
    const QString locationLayer = sections + QStringLiteral(" - ") + PicksMsg("msgLocation", "Lokalizacja");
    const QString nameLayer = sections + QStringLiteral(" - ") + PicksMsg("msgName", "Nazwa");
    // The texts follow the document's own text size; 2.5 stands in when that is not a positive
    // number.
    double T = LooseStrToFloat(document->GetVariable(QStringLiteral("TEXTSIZE")).toString());
    if (!(T > 0))
        T = 2.5;
    bool drawn = false;
    {
        // The factory lives in this block only, so it is gone before FinishSectionDrawing works on
        // the document.
        TCadModelEntityFactory f(document);
        const TSectionFilesRun run = ProcessFiles(F, [&] {
            // ProcessFiles has opened another file in the window before each call, so columns and
            // vertex rows are looked up again for it. A file without them is passed over without
            // drawing anything.
            F.ResolveColumns();
            if (!F.FindVertexRows() || F.ColX < 0 || F.ColY < 0)
                return;
            const QString name = F.Edit6->text();
            std::vector<TCadPoint3D> points;
            int i = 0;
            f.SetLayer(locationLayer);
            f.SetAngle(0);
            f.SetFontHeight(T);
            for (int r = 1; r < F.StG2->RowCount(); ++r) {
                if (F.StG2->Cells(F.ColX, r).isEmpty() || (!aAllPoints && !F.IsVertexRow(r)))
                    continue;
                // Easting from the Y column becomes the drawing's x, northing from the X column
                // its y.
                const double px = LooseStrToFloat(F.StG2->Cells(F.ColY, r));
                const double py = LooseStrToFloat(F.StG2->Cells(F.ColX, r));
                if (i == 0) {
                    // The name goes on its own layer, once per file; the location layer is set
                    // back for the texts and line that follow.
                    f.SetLayer(nameLayer);
                    f.AddText(px, py, name);
                    f.SetLayer(locationLayer);
                }
                ++i;
                points.push_back({px, py, 0});
                // Numbers count the points drawn, not grid rows: a section named P1 with vertices
                // in rows 1 and 5 gets P1_1 and P1_2.
                f.AddText(px, py, name + QLatin1Char('_') + QString::number(i));
            }
            // A single point gets its texts but no line.
            if (points.size() >= 2) {
                for (const TCadPoint3D &p : points)
                    f.AddVertex(p.X, p.Y);
                f.EndPolyline();
            }
            // Remembers over all files whether anything was drawn, so that the drawing is not
            // finished for nothing.
            drawn = drawn || i > 0;
        });
        if (!run.Ran)
            return;
    }
    if (drawn)
        F.FinishSectionDrawing(application, document, true);
}

// ---------------------------------------------------------------------------------------------
// Controls
// ---------------------------------------------------------------------------------------------

void AddCrossSectionPickCommands(TCrossSectionFrm &F, QMenu *aDrawMenu)
{
    TCrossSectionFrm *w = &F;
    auto action = [w](QWidget *aOwner, const char *aName, const QString &aText, void (*aCommand)(TCrossSectionFrm &)) {
        auto *a = new QAction(aText, aOwner);
        a->setObjectName(QLatin1String(aName));
        // The window is the connection's context, so the link ends with it and the captured
        // pointer is not used afterwards. The action itself belongs to its tool bar, grid or menu.
        QObject::connect(a, &QAction::triggered, w, [w, aCommand] { aCommand(*w); });
        aOwner->addAction(a);
        return a;
    };

    QToolBar *plan = new QToolBar(QStringLiteral("CAD - Przekroje - mapa"), w);
    plan->setObjectName(QStringLiteral("ToolBarPlanCad"));
    w->addToolBar(plan);
    action(plan, "ButtonGetPointHorizontal", QStringLiteral("Pobierz współrzędne przez kliknięcie na mapie"), Button9Click);
    action(plan, "ButtonSendClickHorizontal", QStringLiteral("Kliknij na mapie w tym punkcie"), Button11Click);
    action(plan, "ButtonFindPointByClickingHorizontal",
           QStringLiteral("Znajdź punkt najbliższy do klikniętego na mapie"), Button10Click);
    action(plan, "ButtonZoomToPointHorizontal", QStringLiteral("Zoom do punktu na mapie"), Button8Click);

    // The section tools work on the last drawing: all but the last are enabled by drawing one section.
    QToolBar *section = F.ToolBarSectionCad;
    action(section, "ButtonGetPointVertical", QStringLiteral("Pobierz rzędną przez kliknięcie na rysunku"),
           ButtonGetPointVerticalClick);
    action(section, "ButtonSendClickVertical", QStringLiteral("Kliknij na rysunku w tym punkcie"),
           ButtonSendClickVerticalClick);
    action(section, "ButtonFindPointByClickingVertical",
           QStringLiteral("Znajdź punkt najbliższy do klikniętego na rysunku"), ButtonFindPointByClickingVerticalClick);
    action(section, "ButtonZoomToPointVertical", QStringLiteral("Zoom do punktu na rysunku"),
           ButtonZoomToPointVerticalClick);
    action(section, "ButtonSwitchToDrawing", QStringLiteral("Przełącz na rysunek"), ButtonSwitchToDrawingClick);
    // Comes after the actions have been added, so that they exist when they are switched off.
    F.EnableSectionCadTools(false);

    QWidget *grid = F.StG2;
    // Each command is made twice, as separate actions with the same object name, so a search by
    // name has to start from the grid or the menu to find a particular one. The cast gives both
    // list items one type.
    for (QWidget *owner : {grid, static_cast<QWidget *>(aDrawMenu)}) {
        if (!owner)
            continue;
        action(owner, "Button12", QStringLiteral("Kliknij na mapie aby wstawić rzędną ze zbioru współrzędnych"),
               Button12Click);
        action(owner, "MenuItemGetElevationFromMap2",
               QStringLiteral("Kliknij na mapie aby wstawić połączenie z rzędną ze zbioru współrzędnych"),
               MenuItemGetElevationFromMap2Click);
        action(owner, "MenuItemAddPoints1", QStringLiteral("Dodaj punkty klikając na mapie"), MenuItemAddPoints1Click);
        action(owner, "MenuItemAddPoints2", QStringLiteral("Dodaj punkty ze zbioru współrzędnych klikając na mapie"),
               MenuItemAddPoints2Click);
        action(owner, "MenuItemFindAndAddMorePoints",
               QStringLiteral("Wyszukaj i dodaj kolejne punkty ze zbioru współrzędnych"),
               MenuItemFindAndAddMorePointsClick);
        action(owner, "MenuItemFindAndInsertAllPoints",
               QStringLiteral("Wyszukaj i wstaw wszystkie punkty ze zbioru współrzędnych wzdłuż linii przekroju"),
               MenuItemFindAndInsertAllPointsClick);
        action(owner, "Interpolujrzdn1", QStringLiteral("Interpoluj rzędną z sąsiednich punktów"), Interpolujrzdn1Click);
        QAction *geoportal = action(owner, "MenuItemWstawRzednaZGeoportalu", QStringLiteral("Wstaw rzędną z Geoportalu"),
                                    MenuItemWstawRzednaZGeoportaluClick);
        // Both copies are collected, so the grid's and the menu's item can be handled together.
        F.GeoportalHeightItems << geoportal;
        action(owner, "MenuItemDrawLocation", QStringLiteral("Kreśl lokalizację przekrojów"), MenuItemDrawLocationClick);
        action(owner, "MenuItemDrawLinesAllPoints", QStringLiteral("Kreśl linie przekrojów (wszystkie punkty)"),
               MenuItemDrawLinesAllPointsClick);
    }
}
