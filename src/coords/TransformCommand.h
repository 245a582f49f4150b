// The batch command "transform": points of a text file (or standard input) moved from one
// coordinate system to another.
//
//   transform --from NAME --to NAME [IN [OUT]]
//
// Each input line holds "E N [H]" separated by blanks or tabs, easting (longitude) first; lines
// starting with "#" and empty lines are copied through. Each output line holds the transformed
// "E N [H]" in the same order, with 4 decimals for metres and 9 for degrees, "." always. A
// point that cannot be read or placed is written as "* *" and reported with its line number:
// geographic input beyond ±180° longitude or ±90° latitude, and any result that does not
// transform back onto its input within 1 mm (1e-8°), as happens far outside a system's area.
// A point outside the catalogue area of its system is transformed with a warning naming its
// line. Besides the built-in system names, "WGS 84" names geographic coordinates in the
// WGS 84 frame (longitude, latitude in degrees); any other name of the projection catalogue, or
// "EPSG:nnnn" of a catalogue system, goes through the configurable transformer. Input and
// output stay easting (longitude) first whatever a system's official axis order.
#pragma once

#include <QStringList>
#include <QTextStream>

/// \brief Runs the command with its arguments (without the command name). Points are read from
/// IN or aIn and written to OUT (written whole beside it, then renamed) or aOut; messages, the
/// reports of failed points and the closing summary go to aErr. With aProgressOnErr (standard
/// error is a terminal) a progress bar follows the reading of an input file on aErr.
/// \return the exit status (TCarthisExitStatus): cxOk when every point was placed, cxPartial
/// when any point was written as "* *", cxUsage for a wrong command line, an unknown system or a
/// pair that cannot be transformed, cxNoInput for an input that cannot be read, cxCantCreate
/// for an output that cannot be written.
int RunTransformCommand(const QStringList &aArgs, QTextStream &aIn, QTextStream &aOut, QTextStream &aErr,
                        bool aProgressOnErr = false);

/// \brief True when the commands know aName: a built-in national system (with " ETRF89" where
/// it may carry it), a UTM zone on WGS 84, S-JTSK/05, "WGS 84", a catalogue system by name or
/// "EPSG:nnnn" of one.
bool IsKnownCoordinateSystem(const QString &aName);
/// \brief The names the commands know, as a list for a message.
QString KnownCoordinateSystemsText();
/// \brief True when the two names stand for one system: the same catalogue entry (a built-in
/// name also on the other frame, " ETRF89"), or the same EPSG code.
bool SameCoordinateSystem(const QString &aFirst, const QString &aSecond);
/// \brief True when both paths name one existing file on one device, whatever the spelling
/// ("./a", "../x/a", a link); false when either does not exist.
bool SameExistingFile(const QString &aFirst, const QString &aSecond);
/// \brief The refusal of a command whose output is its input: "Plik wynikowy ... jest plikiem wejściowym ...".
QString OutputIsInputMessage(const QString &aOutput, const QString &aInput);
