// String routines used all over the system: replacement that cannot loop, splitting that respects
// parentheses and quotes, "name(args)" parsing and writing small text files.
// Positions are counted from 1, as in the stored texts the routines read; 0 means "none".
#pragma once

#include <QString>
#include <QStringList>

/// \brief The lines of aText: CR, LF or CR LF end a line; a break at the end gives no empty
/// last line (as a string list reads its text).
QStringList TextToLines(const QString &aText);

/// \brief ReplaceAllEx without quote protection.
void ReplaceAll(QString &aText, const QString &aPattern, const QString &aReplacement);

/// \brief Replaces aPattern by aReplacement. Without quote protection the search starts again
/// after every replacement, so the result holds no occurrence of the pattern; a replacement that
/// contains the pattern goes through a placeholder so that it is not replaced again. With quote
/// protection one pass is made and text between double quotes is left alone.
void ReplaceAllEx(QString &aText, const QString &aPattern, const QString &aReplacement, bool aQuoteProtection);

/// \brief First position (1-based) where aSub starts at parenthesis depth 0; 0 when none.
int PosOutsideParens(const QString &aSub, const QString &aText);

/// \brief False when aSeparator is absent; else the parts before and after its first occurrence.
bool SplitAtStr(const QString &aText, const QString &aSeparator, QString &aBefore, QString &aAfter);

/// \brief As SplitAtStr at the first occurrence outside parentheses.
bool SplitAtStrOutsideParens(const QString &aText, const QString &aSeparator, QString &aBefore, QString &aAfter);

/// \brief Splits aText at aSeparator (only outside parentheses with the flag; then line breaks
/// already in the text split items too). A trailing separator gives no empty last item; an empty
/// text gives an empty list.
QStringList SplitToStringList(const QString &aText, const QString &aSeparator, bool aOutsideParens);

/// \brief The last character as a text, empty for an empty text.
QString LastChar(const QString &aText);
void DeleteLastChar(QString &aText);
void DeleteFirstAndLastChar(QString &aText);

/// \brief Position (1-based) of the first ")" at or after aStart that closes a parenthesis opened
/// before aStart; 0 when none or when aStart lies beyond the text.
int FindClosingParen(const QString &aText, int aStart);

/// \brief Removes one pair of enclosing double quotes or single quotes.
void StripQuotes(QString &aText);

/// \brief aText in double quotes, its own double quotes doubled (as CSV fields are written).
QString DoubleQuoted(const QString &aText);

/// \brief The one argument limit of ParseFunctionCall that every caller shares.
constexpr int cMaxFunctionCallArgs = 100;

/// \brief Splits "name(arg, ...)" or "name[arg, ...]" into the name and its arguments (commas
/// outside quotes and nested brackets separate; arguments are not trimmed; enclosing quotes are
/// removed). At most aMaxArgs arguments are stored and splitting stops there; aCount is the
/// number stored. A text without brackets is a bare name unless it holds ",", ";", "'", a double
/// quote or a blank.
void ParseFunctionCall(const QString &aText, QString &aName, QStringList &aArgs, int &aCount,
                       int aMaxArgs = cMaxFunctionCallArgs);

/// \brief Writes aText as lines (each ended by CR LF) in the ANSI code page; throws Exception
/// naming the file when it cannot be written.
void SaveTextFile(const QString &aFileName, const QString &aText);

/// \brief Whether aText is the ASCII name aAscii in any case, as QString::compare with
/// Qt::CaseInsensitive tells: a text of plain ASCII is compared letter by letter without the
/// general case folding, any other goes through the general comparison.
bool SameAsciiNameNoCase(QStringView aText, QLatin1String aAscii);
