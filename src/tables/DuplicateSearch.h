// The duplicate search of the main window: reads the drawing (or its selection) through the CAD
// link, finds the entities that repeat an earlier one with the chosen properties, lists them in
// a table window and makes them the CAD program's selection, so that the user can delete them.
#pragma once

#include "CadModelIntf.h"

#include <QString>

#include <functional>
#include <memory>

/// \brief The choices of the search dialog.
struct TDuplicateSearchOptions {
    bool OnlySelected = false;
    bool MatchLayer = true;
    bool MatchColor = true;
    bool MatchLineWeight = true;
    bool MatchLineStyle = true;
    bool MatchScale = true;
};

/// \brief Shows found entities in a table window titled aCaption (table mode). The window keeps
/// the collection and the drawing read (aSource), so that its layer column, view filter,
/// write-back and labels still find the entities after the command ends.
using TShowDuplicatesHook = std::function<void(const QString &aCaption, const std::shared_ptr<ICadModelEntities> &aEntities,
                                               const std::shared_ptr<ICadModelEntities> &aSource)>;

/// \brief Sets the window that shows the duplicates (the table window registers it); returns
/// the previous one.
TShowDuplicatesHook SetShowDuplicatesHook(TShowDuplicatesHook aHook);
/// \brief Whether a window is set for the duplicates.
bool HasShowDuplicatesHook();

/// \brief Steps 2 to 6 of the command: connects when needed, reads, clears the CAD selection,
/// searches, shows the duplicates (through the hook) titled aCaption and selects them, writes
/// the count or "Nie znaleziono duplikatów" to the CAD prompt, and closes a connection it
/// opened. Answers the number of duplicates (0 also when nothing could be read).
int FindAndSelectDuplicates(const TDuplicateSearchOptions &aOptions, const QString &aCaption);
