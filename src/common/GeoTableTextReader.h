// The program's own reader of point text files, used when the point-base viewer's library is not
// installed. One point per line in the order number, X, Y, height, code (the layout the programs
// set up the library with). Fields are separated by TAB, ";", "," or runs of blanks (tried in this
// order per line, the first that gives a point wins); numbers take a decimal point or a decimal comma; a missing or empty height is
// a missing value; in a blank-separated line everything after the height (or after Y when the
// next field is no number) is the code, blanks included, unless that field is quoted. A double
// quote at the start of a field groups it up to the closing quote ("" inside stands for one
// quote, blanks and separators are kept); elsewhere a quote is an ordinary character. A line
// that holds no point (a header, a comment) is passed over.
#pragma once

#include <QString>

#include <functional>
#include <vector>

/// \brief One point as read from a line of a point text file.
struct TPointTextLine
{
    QString Name;
    QString Code;
    double X = 0.0;
    double Y = 0.0;
    double H = 0.0; ///< 1e20 when the line gives no height
};

class TGeoTableTextReader
{
public:
    /// \brief The point of one line; false when the line holds none.
    static bool ParseLine(const QString &aLine, TPointTextLine &aPoint);

    /// \brief Reads the file line by line (UTF-8, else Windows-1250, decided per line). aOnPoint
    /// gets each point with its line number (from 1) and returns false when it did not take it;
    /// lines that held no point or were not taken are listed in aSkipped (empty lines are not).
    /// False with aError when the file cannot be opened or read.
    static bool ReadFile(const QString &aPath, const std::function<bool(int, const TPointTextLine &)> &aOnPoint,
                         std::vector<int> &aSkipped, QString &aError, int &aPointCount);

    /// \brief Longest line read; the rest of a longer line is passed over with it.
    static constexpr qint64 MaxLineLength = 1 << 20;
};
