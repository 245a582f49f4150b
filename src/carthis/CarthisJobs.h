// Jobs the program runs from its command line without opening its window, and the reports they
// give: entity kinds by name, what a reader passed over, why a write failed.
#pragma once

#include "ExitStatus.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <map>

class TCadModelDxfWriter;
class TConsoleProgress;


/// \brief Reads aInput into a drawing document with the reader of its content's format and writes
/// the document to aOutput in the format of its extension (.dxf: the prepared DXF the CAD
/// programs merge). Reports to aOut what was read (entities per
/// kind, layers, blocks), passed over and written; errors and warnings go to aErr. aProgress,
/// when given, shows a bar while reading and writing.
/// With aFrom and aTo (coordinate-system names, as the transform command takes them) every
/// model-space entity is transformed in place between reading and writing; an entity with a
/// point the target system cannot place (see TCheckedCoordinateTransformer) is written
/// unchanged and counted. When the input names its own system and it is not aFrom, a warning
/// names both. Texts follow the language of the messages (SetCarthisLanguage).
/// \return cxOk; cxUsage for only one of aFrom and aTo, an unknown system name (also when both
/// are the same), a pair that cannot be transformed, an output extension without a writer, or
/// an output that is the input file (refused before reading); cxNoInput for an input that is
/// missing or unreadable; cxDataError for an input not of its format; cxPartial when entities
/// could not be transformed (the output is written); cxCantCreate when the output cannot be
/// written.
/// aAxisOrder ("en", "ne" or empty) states the order of the input's coordinates where the reader
/// of its format would otherwise decide it (GML).
int RunConvert(const QString &aInput, const QString &aOutput, QTextStream &aOut, QTextStream &aErr,
               TConsoleProgress *aProgress = nullptr, const QString &aFrom = QString(), const QString &aTo = QString(),
               const QString &aAxisOrder = QString());

/// \brief The name of an entity kind code in lower-case words ("polyline with bulges");
/// "kind N" for a code the model does not define.
QString EntityKindName(int aKind);
/// \brief "polyline 202, text 3": kinds by name, the most frequent first; "none" when empty.
QString DescribeEntityKinds(const std::map<int, int> &aCountByKind);
/// \brief "DIMENSION 3, VIEWPORT 1": DXF kinds with their counts, the most frequent first.
QString DescribeDxfKinds(const std::map<QString, int> &aCountByKind);

/// \brief Why aWriter could not write aPath, in words the user can act on.
QString WriteFailureReason(const TCadModelDxfWriter &aWriter, const QString &aPath, int aErrno);
/// \brief Why aPath cannot be a target of a write at all (a folder, a device, a pipe, a folder
/// that does not exist or cannot be written to); empty when a write may be tried.
QString OutputRefusal(const QString &aPath);
