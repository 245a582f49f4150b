// The batch command "transform": points of a text file (or standard input) moved from one
// coordinate system to another.
//
//   transform --from NAME --to NAME [IN [OUT]]
//
// Each input line holds "E N [H]" separated by blanks or tabs, easting (longitude) first; lines
// starting with "#" and empty lines are copied through. Each output line holds the transformed
// "E N [H]" in the same order, with 4 decimals for metres and 9 for degrees, "." always. A
// point that cannot be read or transformed is written as "* *" and reported with its line
// number. Besides the built-in system names, "WGS 84" names geographic coordinates in the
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
/// \return 0 when every point was transformed, 1 when any point failed, 2 for a usage error,
/// an unknown system or a file that could not be read or written.
int RunTransformCommand(const QStringList &aArgs, QTextStream &aIn, QTextStream &aOut, QTextStream &aErr,
                        bool aProgressOnErr = false);
