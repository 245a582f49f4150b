// Picks, zooms and heights between the section table and its two drawings: the plan (the map with
// the section line and the measured points) and the drawn section (profile and table band). Each
// drawing is a window of the built-in editor or the CAD program, as the window's options choose.
//
// Plan picks give surveying coordinates: the drawing's x is the easting (the table's Y) and its y
// the northing (the table's X). Section picks go through the section drawing's own transform,
// the one the last drawing used (the rescale of real scale, the offsets, the reference elevation
// in force at each row), so that a pick, a click or a zoom lands where the row was drawn.
//
// The commands are free functions on a TCrossSectionFrm, as the window's other tools are.
#pragma once

#include <QString>

class QMenu;
class TCrossSectionFrm;

/// \name The section drawing's transform (left by the last drawing)
///@{
/// \brief The reference elevation in force at a row: the window's, changed by a row's "$pp="
/// ("$re=") tag from that row on.
double SectionReferenceAt(TCrossSectionFrm &F, int aRow);
/// \brief The drawing x of a row's position; 0 for a row the last drawing did not place.
double SectionDrawingX(TCrossSectionFrm &F, int aRow);
/// \brief The drawing y of elevation aH at a row.
double SectionDrawingY(TCrossSectionFrm &F, int aRow, double aH);
/// \brief The elevation at a row that was drawn at drawing y aY (the inverse of SectionDrawingY).
double SectionElevationAt(TCrossSectionFrm &F, int aRow, double aY);
///@}

/// \brief Asks for a number through the window's input box (SetSectionInputQuery): an answer that
/// is no number is refused with a message and asked again. False when the user cancels; aValue
/// keeps the last text typed.
bool AskSectionNumber(TCrossSectionFrm &F, const QString &aTitle, const QString &aPrompt, QString &aValue,
                      double &aNumber);

/// \name Plan tool bar "CAD - Przekroje - mapa"
///@{
/// \brief Picks a plan point into the current row's X and Y ("=" as number when it had none).
void Button9Click(TCrossSectionFrm &F);
/// \brief Sends a click at the current row's plan point.
void Button11Click(TCrossSectionFrm &F);
/// \brief Makes current the row at (or nearest to) a picked plan point.
void Button10Click(TCrossSectionFrm &F);
/// \brief Zooms the plan to the current row's point.
void Button8Click(TCrossSectionFrm &F);
///@}

/// \name Section tool bar "CAD - Przekroje - rysunek"
///@{
/// \brief Picks an elevation in the section drawing into the current cell.
void ButtonGetPointVerticalClick(TCrossSectionFrm &F);
/// \brief Sends a click at the current cell's point of the section drawing.
void ButtonSendClickVerticalClick(TCrossSectionFrm &F);
/// \brief Makes current the value cell drawn nearest to a pick in the section drawing.
void ButtonFindPointByClickingVerticalClick(TCrossSectionFrm &F);
/// \brief Zooms the section drawing to the current cell's point.
void ButtonZoomToPointVerticalClick(TCrossSectionFrm &F);
/// \brief Brings the section drawing's window to the front.
void ButtonSwitchToDrawingClick(TCrossSectionFrm &F);
///@}

/// \name Context menu of the table and the menu "Kreśl"
///@{
/// \brief The height of the table point (with height) nearest to a plan pick, within 3.
void Button12Click(TCrossSectionFrm &F);
/// \brief As Button12Click, writing "#" and the point's name (a link to its height).
void MenuItemGetElevationFromMap2Click(TCrossSectionFrm &F);
/// \brief Rows inserted at plan picks until the user cancels one.
void MenuItemAddPoints1Click(TCrossSectionFrm &F);
/// \brief Rows inserted for the table points nearest to plan picks until the user cancels one.
void MenuItemAddPoints2Click(TCrossSectionFrm &F);
/// \brief Asks for the maximum distance (kept in maxds), then FindAndAddMorePoints.
void MenuItemFindAndAddMorePointsClick(TCrossSectionFrm &F);
/// \brief Asks for the maximum distance, then InsertTablePointsAlongSection.
void MenuItemFindAndInsertAllPointsClick(TCrossSectionFrm &F);
/// \brief The current cell interpolated from its neighbours (InterpolateFromNeighbours).
void Interpolujrzdn1Click(TCrossSectionFrm &F);
/// \brief The national terrain-height service's height at the current row's point.
void MenuItemWstawRzednaZGeoportaluClick(TCrossSectionFrm &F);
/// \brief DrawCrossSectionLocation(false).
void MenuItemDrawLocationClick(TCrossSectionFrm &F);
/// \brief DrawCrossSectionLocation(true).
void MenuItemDrawLinesAllPointsClick(TCrossSectionFrm &F);
///@}

/// \brief The value of column aCol at aRow interpolated linearly by distance from the nearest
/// rows above and below that have a value in that column (also beyond the two). False when the
/// row's distance is 0, a side has no value, or the two neighbours lie at one distance.
bool InterpolateFromNeighbours(TCrossSectionFrm &F, int aCol, int aRow, double &aValue);

/// \brief Chains table points after the last row with coordinates: each point written is the
/// nearest one, within aMaxDistance of the row before it, whose name the number column does not
/// hold yet. Returns the number of rows written.
int FindAndAddMorePoints(TCrossSectionFrm &F, double aMaxDistance);

/// \brief Draws the plan location of chosen section files into the plan drawing: a polyline
/// through the vertex rows (every row with X when aAllPoints), the section's name at its first
/// point and "name_i" at each point.
void DrawCrossSectionLocation(TCrossSectionFrm &F, bool aAllPoints);

/// \brief Puts the commands into the window: the plan tool bar, the section tool bar's tools,
/// the table's context menu and the menu "Kreśl" (aDrawMenu).
void AddCrossSectionPickCommands(TCrossSectionFrm &F, QMenu *aDrawMenu);

