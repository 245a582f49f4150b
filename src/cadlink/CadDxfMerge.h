// Merging a prepared DXF file into the open drawing. The AutoCAD and IntelliCAD families import
// the file themselves (Document.Import, else the file inserted as a block and exploded) and the
// handles the merged objects received are derived from the model space; MicroStation V8 merges
// inside its own process through the in-process library (parameter, result and handle files in
// the temporary folder), else over automation from this process. Other platforms merge nothing.
#pragma once

#include "SysErrors.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

/// \brief A file the merge hands to the CAD side that cannot be written; the message names it.
class EDxfMergeError : public Exception
{
public:
    using Exception::Exception;
};

/// \brief The library's parameter file of the merge, in the temporary folder.
inline const QString DxfMergeParameterFileName = QStringLiteral("Corvane_ustn_MergePreparedDxf_in.tmp");
/// \brief The library's result file of the merge ("_" merged, "0" not), in the temporary folder.
inline const QString DxfMergeResultFileName = QStringLiteral("Corvane_ustn_MergePreparedDxf_end.tmp");
/// \brief The library's export that merges.
inline const QString DxfMergeLibraryExport = QStringLiteral("cvnMergePreparedDxfProc");

/// \brief Where the objects of a prepared DXF land among what the merge adds to the drawing. The
/// AutoCAD family numbers every object it merges after its own handles in the order of the file,
/// the ATTRIBs and SEQEND of a block reference included, though only the objects of model space
/// itself are counted and listed by the drawing; offsets are counted from the file's first object.
struct TDxfMergeLayout {
    /// The offset of each object whose handle is wanted, in the order Handles lists them.
    std::vector<qint64> Offsets;
    /// The offsets of the objects that sit in model space themselves, in the order of the file.
    std::vector<qint64> TopLevel;
};

/// \brief Merges the prepared DXF file into the drawing: 1 when the file was merged, 0 when not.
/// With CollectHandles, Handles receives the drawing handles of the merged objects in the order
/// of the DXF (AutoCAD family: handle texts; MicroStation: element ids), std::nullopt ("nil")
/// when none could be found; what it held on entry is not read. Without CollectHandles, or when
/// nothing was merged on the AutoCAD family, Handles is not touched. Prompt is the command shown
/// with the progress text while the handles are read back. On the AutoCAD family the handles are
/// computed from the first and the last object the model space gained when they sit exactly where
/// Layout says (without one, when they run without a gap), else read back with the whole drawing.
/// Raises EDxfMergeError when the library's parameter file cannot be written (every temporary
/// file of the call removed). Added, when given, gets the number of objects the model space
/// gained on the AutoCAD family over automation, -1 where that is not known.
int MergePreparedDxf(const QString &DxfPath, bool CollectHandles, std::optional<QStringList> &Handles,
                     const QString &Prompt, const TDxfMergeLayout *Layout = nullptr, int *Added = nullptr);

/// \brief Brings the DXF file into the drawing of the AutoCAD or IntelliCAD family: the
/// document's Import (not on CadVersion 233, and never again in this run once it failed), else
/// the file inserted as a block at (0, 0, 0), exploded, and its block definition removed. Over
/// automation: the number of objects the model space gained (0 or less: nothing); without it, 1
/// when the block insert worked, else 0. With Regen and a positive result outside batch mode the
/// drawing is regenerated.
int ImportDxfIntoDrawing(const QString &DxfPath, bool Regen);

/// \brief Forgets a failed Document.Import, so that the next import tries it again (the start of
/// the link's unit; tests).
void ResetDxfImportFailure();
