// General utilities used all over the system: lenient reading of numbers typed by users or found
// in foreign files, splitting lines into fields, temporary file names, file-name parts, folders,
// starting files, Variant minimum and maximum, and Polish letters.
#pragma once

#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariant>

/// \brief 1 for true, 0 for false.
int BoolToInt(bool aValue);

/// \brief The same rectangle with Left <= Right and Top <= Bottom (coordinates, not sizes).
QRect NormalizeRect(const QRect &aRect);

/// \brief aPoint turned about aCentre by aAngle (radians, counter-clockwise) at the same distance;
/// coordinates rounded to the nearest integer, ties to even.
QPoint RotatePointAround(const QPoint &aPoint, const QPoint &aCentre, double aAngle);

/// \brief Reads a number leniently: characters other than digits, ".", ",", "-", "E" and "e" are
/// dropped ("12,5 m" and "1 234,56" read as 12.5 and 1234.56). When both "." and "," occur, the
/// last of them is the decimal separator and the others group thousands ("1.234,56" and
/// "1,234.56" give 1234.56); otherwise the first "." or "," is the decimal separator and later
/// ones are dropped. An empty text gives 0; a text that still is no number gives the number at
/// its start, or 0.
double LooseStrToFloat(const QString &aText);

/// \brief As LooseStrToFloat; false when the cleaned text is not a complete number.
bool TryLooseStrToFloat(const QString &aText, double &aValue);

/// \brief Fixed notation with aDecimals decimals and "."; a negative zero loses its sign ("0.00").
QString FloatToFixedStr(int aDecimals, double aValue);

/// \brief True when aText, with every "," read as ".", is a complete number (blanks around it and
/// a sign allowed); false for an empty text.
bool IsFloatStr(const QString &aText);

/// \brief Option bits of SplitFields.
enum : int
{
    SF_KEEP_BLANKS = 1,      ///< a blank does not separate
    SF_SPLIT_ABOVE_BAR = 2,  ///< every character above "|" separates
    SF_KEEP_EMPTY = 4,       ///< runs of separators give empty fields
    SF_NO_QUOTES = 8         ///< double quotes do not group (they are still dropped)
};

/// \brief Splits a line into fields: control characters below code 31, "|" and the blank (see the
/// option bits) separate; double quotes group and are dropped. Splitting stops when the count
/// exceeds aHighIndex, so at most aHighIndex + 1 fields are returned.
void SplitFields(const QString &aLine, int aOptions, int aHighIndex, int &aCount, QStringList &aFields);
/// \brief Field aN (from 1) of SplitFields with highest index 1000; empty when there are fewer.
QString GetField(const QString &aLine, int aOptions, int aN);
/// \brief The field count of SplitFields with highest index 1000.
int FieldCount(const QString &aLine, int aOptions);

/// \brief Removes every blank.
void RemoveSpaces(QString &aText);

/// \brief Adds the entries matching aMask ("folder/*.txt") to aList: type 0 names without their
/// extension, 1 names, 2 full paths (all entries, hidden ones included); 3 names and 4 full paths
/// of files and folders that are not hidden. "." and ".." are skipped; "*.*" matches every name.
void ListDirectory(const QString &aMask, QStringList &aList, int aType);

/// \brief Creates or overwrites a text file holding aText as it is (ANSI code page); false on any error.
bool WriteTextFile(const QString &aText, const QString &aFileName);

/// \brief The user's private temporary folder with its trailing "/"; throws Exception when none can be had.
QString GetTempDir();

/// \brief A fresh name in the user's temporary folder: the date and time as digits (day, month,
/// year, hours, minutes, seconds) followed by a random number 0 .. 9998, without extension.
/// The file of that name is created, empty, before the name is returned, so no other caller can
/// be given the same name; callers write to it or use it as the stem of their own names
/// ("_out", ".txt", ".dxf"). Throws Exception when the file cannot be created.
QString UniqueTempName();

/// \brief The file name of the path ("/" or "\" separate folders) without its last extension.
QString FileNameWithoutExt(const QString &aPath);
/// \brief The folder part of the path followed by FileNameWithoutExt.
QString PathWithoutExt(const QString &aPath);
/// \brief Every ":", "/" and "\" replaced by "-".
QString ReplacePathChars(const QString &aText);
/// \brief Runs of backslashes collapsed into one, except a leading "\\" (network path).
QString RemoveDoubleBackslashes(const QString &aText);

/// \brief True for "0".."9", "e", "E", ",", "-" and ".".
bool IsNumericChar(QChar aChar);

/// \brief Adds aStep to every number written in aText (runs of digits, ",", "." and "-") whose
/// value lies within aMin .. aMax (1e99 for no bound), keeping its count of decimals and its
/// decimal comma. Runs that are no number are left as they are.
void IncrementNumberInText(const QString &aText, double aStep, double aMin, double aMax, QString &aResult);

/// \brief Deletes the folder with all its files and subfolders; failures are ignored. Links are
/// removed, never followed.
void DeleteFolder(const QString &aFolder);

/// \brief Starts a file as the desktop would: a program with aParameters as its arguments (split
/// like a command line, no command interpreter involved), any other file or a URL with its default
/// application. Above 32 is success.
int ShellExecuteFile(const QString &aFile, const QString &aParameters, const QString &aWorkFolder,
                     int aShowCommand);

/// \brief Copies the file over the target; true when the copy succeeded and the target exists.
bool CopyFileTo(const QString &aSource, const QString &aTarget);

/// \brief The smallest / largest element by Variant comparison; of equal elements the first one
/// stays. At least one element is required (EInvalidArgument).
QVariant VarMin(const QVariantList &aValues);
QVariant VarMax(const QVariantList &aValues);

/// \brief Blocks the calling thread for aMilliseconds.
void SleepMs(unsigned aMilliseconds);

/// \brief The 18 Polish letters with diacritics replaced by their base letters.
QString RemovePolishChars(const QString &aText);
