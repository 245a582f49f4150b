// Arcs to polylines: the arcs, circles and polylines with arc segments of the drawing open in the
// CAD program become polylines whose chords stay within a maximum sagitta; the source entities
// are then replaced (their handle links in other entities' extended data follow), deleted or kept.
#pragma once

#include <QString>

/// \brief What happens to a converted source entity.
enum : int {
    atpReplace = 0, ///< replaced; links to it in extended data follow to the new polyline
    atpDelete = 1,  ///< deleted, links left as they were
    atpKeep = 2     ///< kept beside the new polyline
};

/// \brief Converts the selected (OnlySelected) or all entities of the drawing; with SetUndoMark
/// an undo mark is set first. Answers the number of new polylines. A sagitta that is not a
/// positive number converts nothing (0).
int ConvertArcsToPolylines(bool OnlySelected, bool SetUndoMark, int Mode, double Arrow);

/// \brief The window's "Start": converts, reports "msgProcessedElements" in the CAD program and,
/// with aConfirm and something converted, asks whether to keep the changes; No undoes them back
/// to the mark. Answers the number of new polylines.
int RunArcsToPolylines(bool aOnlySelected, bool aConfirm, int aMode, double aArrow);
