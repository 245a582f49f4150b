// Keeping windows on the user's screen: a window placed beside a control or sized for its
// contents is moved and shrunk into the available area of its screen, and grid columns are made
// wide enough for their titles and the texts of their first rows.
#pragma once

#include <QRect>

class QTableView;
class QWidget;

/// \brief The available area (without task bars and docks) of the screen that aWidget is on, or
/// of the screen of its parent window when it has none yet; an empty rect without any screen.
QRect AvailableScreenArea(const QWidget *aWidget);

/// \brief Shrinks the top-level window aWindow (never below its minimum size) so that its frame
/// fits the available area of its screen, then moves it inside that area. A window that fits
/// already is left where it is.
void KeepWindowOnScreen(QWidget *aWindow);

/// \brief Widens each column of aView (never narrows) so that its header title and the texts of
/// its first aRows rows are shown whole.
void FitColumnsToTexts(QTableView *aView, int aRows = 20);
