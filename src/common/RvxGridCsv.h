// The text exchange of the editable grid: lines of fields separated by ";" (or a TAB, when the
// first line of a file holds one). Fields holding a separator, "|", a double quote, a line
// break or the lone placeholder "_" are written in double quotes (a quote inside doubled), so
// that every cell comes back as it was written. Unquoted fields keep the older rules of these
// files: "|" stands for ";", "_" for an empty cell, and on a line that holds a double quote a
// comma outside the quoted parts separates fields too.
#pragma once

#include <QString>
#include <QStringList>

/// \brief TAB when the line holds one, else ";".
QChar GridCsvSeparator(const QString &aFirstLine);

/// \brief The cells of one line.
QStringList GridCsvSplitLine(const QString &aLine, QChar aSeparator);

/// \brief One line of cells joined by ";"; a line that would be empty is written as "" so that
/// it is not taken for a blank line.
QString GridCsvJoinLine(const QStringList &aCells);

/// \brief The logical lines of a grid file (a quoted field may span physical lines; blank
/// lines are kept as empty texts). The file is read in the ANSI code page 1250, or as UTF-8
/// when it starts with a byte-order mark. False, with the reason in aError, when the file
/// cannot be read; aLines is then untouched.
bool GridCsvReadFile(const QString &aPath, QStringList &aLines, QString &aError);

/// \brief Writes the lines, each ended by CR LF, in code page 1250; when a text holds a
/// character that code page lacks, the file is written as UTF-8 with a byte-order mark instead,
/// so that nothing is lost. The file is replaced only once it is completely written. False,
/// with the reason in aError, when it cannot be written.
bool GridCsvWriteFile(const QString &aPath, const QStringList &aLines, QString &aError);
