// Merge of a prepared DXF file into the active model of a running MicroStation V8 over its
// automation interface: the DXF is opened as a design file and its elements are copied into the
// active model one by one (shared cells placed anew, masked texts given a background, units and
// the global origin taken into account). The program's own process runs it when MicroStation's
// in-process library is not there; the library runs the same procedure inside MicroStation.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

/// \brief The MicroStation a merge works on: its application object, its product version and the
/// cell option of the merge parameter file's line 10. The link's merge takes them from the link's
/// state; MicroStation's own library from the program it runs in.
struct TUstnDxfMergeTarget {
    QVariant Application;
    double ProductVersion = 0;
    /// \brief Shared cells placed on MicroStation 8.0902 and later keep the symbology given to
    /// them over their definition's.
    bool CellOption = true;
    /// \brief The level names of the active design file; empty: read from its Levels.
    std::function<QStringList()> LevelNames;
};

/// \brief The session's cell option for MergePreparedDxfIntoUstn (TUstnDxfMergeTarget::CellOption);
/// true unless the in-process library copies the caller's value from its parameter file.
extern bool UstnMergeCellOption;

/// \brief Copies the elements of the prepared DXF DxfPath into MicroStation's active model.
/// CollectHandles appends each created element's id (decimal text) to Handles, in DXF order;
/// KeepColors gives each element its source colour; MapContinuous gives elements of the line
/// style "CONTINUOUS" the design's style "0"; CellsAsElements copies shared cells as plain
/// elements. Reserved is always empty. Returns true when it merged (the copying ran to its end);
/// false when the DXF could not be opened, the copying could not be prepared ("ERROR 813" shown
/// in MicroStation's status field) or an error stopped the copying. The elements copied before
/// such an error are taken away again and no id of them is added to Handles: the model is left
/// as it was, so that a repeated merge does not copy them twice.
bool MergePreparedDxfIntoUstn(bool CollectHandles, bool KeepColors, bool MapContinuous, bool CellsAsElements,
                              const QString &Reserved, const QString &DxfPath, QStringList &Handles);

/// \brief The same merge on the MicroStation aTarget names.
bool MergePreparedDxfIntoUstnTarget(const TUstnDxfMergeTarget &aTarget, bool CollectHandles, bool KeepColors,
                                    bool MapContinuous, bool CellsAsElements, const QString &DxfPath,
                                    QStringList &Handles);
