// Separated-value text read and written one line at a time: splitting a line into its values,
// joining values into a line, and guessing the separator from the first line. Nothing here knows
// what the values mean; the projection catalogue and its countries file use it.
#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

/// \brief Splits one line at aSeparator. With any separator but tab a double quote toggles a
/// quoted stretch (in which the separator is part of the value) and is itself dropped; a value
/// that begins and ends with a quote loses that pair and its doubled inner quotes collapse.
/// Blanks are kept. An empty line gives no values; a line ending in the separator gives a
/// trailing empty value.
QStringList SplitCsvLine(const QString &aLine, QChar aSeparator);

/// \brief Joins values with aSeparator; a value containing the separator is enclosed in double
/// quotes (its own quotes are written as they are).
QString JoinCsvValues(const QStringList &aValues, QChar aSeparator);

/// \brief A list of text lines that are separated-value records.
class TCsvStringList : public QStringList
{
public:
    /// The separator of every line; the character 0 (never in text) until it is set or
    /// detected, so that each line is one value.
    QChar Separator = QChar(0);

    /// \brief Sets Separator to the first of tab, ",", ";" and " " (in this precedence, not by
    /// position) found in line 0; false, and Separator unchanged, when there is none.
    bool DetectCsvFormating();
    /// \brief The values of line aRow; EListError outside the list.
    QStringList GetValues(int aRow) const;
    /// \brief Replaces line aRow by the joined values; EListError outside the list.
    void SetValues(int aRow, const QStringList &aValues);
    /// \brief Appends the joined values as a new last line.
    void AddValues(const QStringList &aValues);
    /// \brief The number of values of line 0 (0 for an empty list).
    int FieldCount() const;

    /// \brief Replaces the lines by those of the text file: UTF-8 or UTF-16 when the file starts
    /// with its byte-order mark, else the ANSI code page (1250). False when it cannot be read.
    bool LoadFromFile(const QString &aFileName);
};
