// Plain text exchange of cross-sections without the window: reading distance–elevation files
// (one or many sections, or a measured profile fitted into a section), values keyed by point
// descriptions, and the lines of the setting-out exports (distances and elevations, stakes,
// hectometre marks, point coordinates), the kilometre where a longitudinal profile crosses a
// section, and the encoding of exported files.
//
// Lines are split into fields as every text import of the section window does: blanks, control
// characters, "|" and the characters above "|" other than letters and digits separate, runs count
// as one, double quotes group, at most 20 fields. Numbers are read leniently (a field that is no
// number reads as 0).
#pragma once

#include <QByteArray>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <vector>

/// \brief The fields of a line of an imported text file (at most 20).
QStringList SectionTextFields(const QString &aLine);

/// \brief One row read from a distance–elevation file: cells as written in the file.
struct TSectionTextRow
{
    QString Dist;    ///< the distance cell
    QString H;       ///< the main elevation cell
    QString Special; ///< the special cell ("$palik", "$zw=100.8"), empty when none
    QString PtDesc;  ///< the point description, empty when none
};

/// \brief A section of a distance–elevation file: its name line and its rows.
struct TSectionTextBlock
{
    QString Name; ///< the name line, trimmed; empty for rows that no name line preceded
    std::vector<TSectionTextRow> Rows;
};

/// \brief Reads a distance–elevation file: a name line, data lines (distance, elevation, then
/// "p" for a stake, a number above 0 for a water level or a text for the point description; with
/// four fields the fourth is the description), and an empty line ending the section. A data line
/// opens with a number (a "$" before it allowed) and a number or a reference ("#", "=", "&");
/// every other line with fields is a name line, read whole (blanks and all). A name line after
/// rows ends the section of those rows as well; rows that no name line preceded make a block of
/// their own with an empty Name, never part of the next named section. A named section that the
/// file ends without an empty line is a section too.
/// \brief The value of the tag "$" + aName in a special cell: the tag is found where the name is
/// followed by "=", "$" or the end of the cell (case-blind); its value is the text after "=" up to
/// the next "$" outside parentheses (empty without "="). False when the tag is not there.
bool SectionTagValue(const QString &aSpecial, const QString &aName, QString &aValue);

/// aStakeTag and aWaterTag are the tag words of the program's language ("palik", "zw").
std::vector<TSectionTextBlock> ParseDistanceElevationText(const QStringList &aLines, const QString &aStakeTag,
                                                          const QString &aWaterTag);

/// \brief The file of a section read from an imported file: the name passes ReplacePathChars
/// (":", "/" and "\" become "-") and is trimmed; an empty name and "." or ".." are refused, and the
/// path must lie in aFolder (a folder with a trailing "/"). Gives aFolder + name + ".prt", or an
/// empty text with the reason in aError.
QString ImportedSectionPath(const QString &aName, const QString &aFolder, QString &aError);

/// \brief A line of a profile file as the fitting import reads it: a line without blanks that
/// holds both "." and "," has every "," turned into a blank ("12.5,101.3" is two fields).
QString FittingLineText(const QString &aLine);

/// \brief The total distance of a profile file: field 1 of its last line with a field; 0 when none.
double ProfileTotalDistance(const QStringList &aLines);

/// \brief A point of a measured profile placed into a section.
struct TFittedPoint
{
    double Station = 0; ///< the distance in the section
    QString H;          ///< the elevation text (FormatHeight)
    QString Special;    ///< the special cell, empty when none
};

/// \brief The parameters of the fitting: the profile's length aTotal (T) is stretched to
/// aReduced (Lr) from the start distance aStart (d0); heights are multiplied by aScale (k) and
/// raised by aStartHeight (h0).
struct TProfileFitting
{
    double Total = 0;
    double Reduced = 0;
    double Start = 0;
    double StartHeight = 0;
    double Scale = 1;
};

/// \brief The points of a profile file in file order: station F1 × Lr / T + d0, height
/// F2 × k + h0; "p" in field 3 makes a stake (with four fields at F4 + h0), a number above 0 a
/// water level at F3 + h0. Lines with fewer than two fields, or whose station is not positive,
/// are passed over; with T = 0 no station can be placed and the list is empty.
std::vector<TFittedPoint> FitProfilePoints(const QStringList &aLines, const TProfileFitting &aFit,
                                           const QString &aStakeTag, const QString &aWaterTag);

/// \brief A value of a file keyed by point number: its rows are those whose point description
/// holds the key "p-" followed by the number.
struct TKeyedValue
{
    int Number = 0;
    QString Value;
};
/// \brief Lines with at least two fields: field 1 rounded to an integer (lines giving 0 passed
/// over) and field 2 as written.
std::vector<TKeyedValue> ParseKeyedValues(const QStringList &aLines);
/// \brief Whether the description holds the key "p-" followed by aNumber as a whole word: the
/// key is neither preceded by a letter or digit nor followed by one ("p-1" is not in "p-12").
bool DescriptionHasPointKey(const QString &aDescription, int aNumber);

/// \brief A row of the section table as the exports read it.
struct TSectionExportRow
{
    QString Nr;
    QString X;
    QString Y;
    QString Dist;
    QString H; ///< the main elevation with a "#" point reference resolved
    QString Special;
};

/// \brief "distance elevation" for each row with both.
QStringList DistanceElevationLines(const std::vector<TSectionExportRow> &aRows);
/// \brief "number distance elevation" for each row with all three.
QStringList NumberDistanceElevationLines(const std::vector<TSectionExportRow> &aRows);
/// \brief "number X Y elevation" for each row with a number, X and Y that carries a stake tag
/// (aStakeTag or aStakeAlias): the tag's value, else the row's elevation, with two decimals.
/// aSources, when given, receives the index in aRows of each line's row.
QStringList StakeLines(const std::vector<TSectionExportRow> &aRows, const QString &aStakeTag,
                       const QString &aStakeAlias, std::vector<int> *aSources = nullptr);
/// \brief "number X Y elevation" ("=" for an empty number, "," written as ".") for each row with
/// X, Y and an elevation that does not begin with "$". aSources as for StakeLines.
QStringList PointLines(const std::vector<TSectionExportRow> &aRows, std::vector<int> *aSources = nullptr);

/// \brief A point of the section line: its distance and plan position.
struct TSectionStation
{
    double D = 0;
    double X = 0;
    double Y = 0;
};
/// \brief The label of a hectometre mark at aMetres (a multiple of 100): "1+200" for 1200 m,
/// "0+000" for 0, whatever the locale.
QString HectometreLabel(double aMetres);
/// \brief One line per hectometre mark from Trunc(first.D / 100) × 100 up to the last vertex:
/// kilometre with one decimal, X and Y with two (all in aLocale's format, without grouping) and
/// the label, separated by blanks. A mark before the first distance is extrapolated backwards
/// along the first segment.
QStringList HectometreMarkLines(const TSectionStation &aFirst, const std::vector<TSectionStation> &aVertices,
                                const QLocale &aLocale);

/// \brief The kilometre at which the profile line crosses the section line: for each profile
/// segment in order, each section segment in order, the first crossing within both segments
/// gives the profile's distance at its first point plus the plan distance to the crossing.
/// False when they do not cross or either line has fewer than two points.
bool ProfileCrossingDistance(const std::vector<TSectionStation> &aProfile,
                             const std::vector<TSectionStation> &aSection, double &aDistance);
/// \brief The kilometre text of a distance in metres: kilometres with three decimals and "+" in
/// place of the point (150 gives "0+150").
QString KilometreText(double aMetres);

/// \brief Encodes the lines of an exported file in cp1250 with CR LF after each line. A
/// character cp1250 lacks fails the whole file: false with the line's number (from 1) and the
/// character named in aError.
bool EncodeExportLines(const QStringList &aLines, QByteArray &aBytes, int &aBadLine, QString &aError);
