/*
 * Reads loosely written numbers, splits lines into fields, takes paths apart and does small jobs
 * on files, folders and Qt values, as free functions that keep no changing state between calls.
 * Number text goes through CleanLooseNumber, which leaves at most one decimal point, and then
 * ParsePrefix; IncrementNumberInText builds on that path and writes with FloatToFixedStr. GetField
 * and FieldCount each split the line anew through SplitFields, so a caller needing several fields
 * does less work with one SplitFields call. GetTempDir, UniqueTempName and VarPick report failure
 * by throwing, the file writers by returning false.
 */
#include "RvxUtils.h"

#include "AnsiCodePage.h"
#include "DebugLog.h"
#include "RvxGeometry.h"
#include "SysErrors.h"
#include "InvariantNumbers.h"

#include "ShellExecute.h"
#include "UserTempFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QThread>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Tests for ASCII digits alone; QChar::isDigit would also accept digits of other scripts, which
// the later narrowing to char would garble.
bool IsAsciiDigit(QChar aChar)
{
    return aChar >= QLatin1Char('0') && aChar <= QLatin1Char('9');
}

bool IsDecimalMark(QChar aChar)
{
    return aChar == QLatin1Char('.') || aChar == QLatin1Char(',');
}

// The cleaned text of a lenient number with "." as its one decimal point.
std::string CleanLooseNumber(const QString &aText)
{
    std::string s;
    s.reserve(aText.size());
    // Both positions index the cleaned text s, not aText, because dropped characters shift
    // everything behind them.
    qsizetype lastDot = -1, lastComma = -1;
    for (const QChar ch : aText)
    {
        // "+" is not in the list and is dropped, so "1e+5" becomes "1e5" and "+5" becomes "5", a
        // form std::from_chars can read.
        if (IsAsciiDigit(ch) || ch == QLatin1Char('-') || ch == QLatin1Char('E') || ch == QLatin1Char('e')
            || IsDecimalMark(ch))
        {
            if (ch == QLatin1Char('.'))
                lastDot = qsizetype(s.size());
            else if (ch == QLatin1Char(','))
                lastComma = qsizetype(s.size());
            // The narrowing loses nothing, as every character that gets here is ASCII.
            s += char(ch.unicode());
        }
    }
    // "1.234,56" and "1,234.56": the last mark is the decimal one, the others group thousands.
    // With one kind of mark only, the first is the decimal one and later ones are dropped.
    qsizetype decimal = -1;
    if (lastDot >= 0 && lastComma >= 0)
        decimal = std::max(lastDot, lastComma);
    else
    {
        const auto first = std::find_if(s.begin(), s.end(), [](char c) { return c == '.' || c == ','; });
        if (first != s.end())
            decimal = first - s.begin();
    }
    // The second pass keeps the mark at the chosen position and drops the others: in "1.234,56"
    // the marks stand at 1 and 5, 5 wins, and the result is "1234.56". "1,2,3" has one kind of
    // mark, so the first wins and gives "1.23".
    std::string out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < qsizetype(s.size()); ++i)
    {
        const char c = s[size_t(i)];
        if (c == '.' || c == ',')
        {
            if (i == decimal)
                out += '.';
        }
        else if ((c == 'e' || c == 'E') && out.empty())
            continue; // leading exponent letters belong to words, not to the number
        else
            out += c;
    }
    return out;
}

// Parses the longest number at the start of aText; aComplete tells whether it took all of it.
bool ParsePrefix(const std::string &aText, double &aValue, bool &aComplete)
{
    aValue = 0.0;
    aComplete = false;
    if (aText.empty())
        return false;
    const char *end = aText.data() + aText.size();
    // std::from_chars ignores the locale, so "." is the decimal point whatever the user's
    // settings. It stops at the first character that does not fit: "12ee", left over from "12
    // metre", gives 12 with ptr at the first "e".
    const auto [ptr, ec] = std::from_chars(aText.data(), end, aValue, std::chars_format::general);
    if (ec != std::errc())
    {
        // A number out of range ends here as well as text without a number, and both give 0.
        aValue = 0.0;
        return false;
    }
    aComplete = ptr == end;
    return true;
}

// Exponent letters are left out on purpose of the run, unlike in IsNumericChar: "2e3" is two runs,
// "2" and "3", and a step of 1 turns it into "3e4".
bool IsNumberRunChar(QChar aChar)
{
    return IsAsciiDigit(aChar) || aChar == QLatin1Char(',') || aChar == QLatin1Char('.') || aChar == QLatin1Char('-');
}

// Gives the number of decimals to print: "1,250" with "," gives 3, and a run without the mark
// gives 0.
int DigitsAfterLast(const QString &aRun, QChar aMark)
{
    const qsizetype at = aRun.lastIndexOf(aMark);
    if (at < 0)
        return 0;
    return int(std::count_if(aRun.begin() + at + 1, aRun.end(), IsAsciiDigit));
}

bool IsPathSeparator(QChar aChar)
{
    return aChar == QLatin1Char('/') || aChar == QLatin1Char('\\');
}

// Gives -1 when there is no separator, so callers can add 1 and get the start of the file name in
// both cases.
qsizetype LastPathSeparator(const QString &aPath)
{
    return std::max(aPath.lastIndexOf(QLatin1Char('/')), aPath.lastIndexOf(QLatin1Char('\\')));
}

} // namespace

int BoolToInt(bool aValue)
{
    return aValue ? 1 : 0;
}

// Orders the corner coordinates themselves: left 10 and right 4 become left 4 and right 10. The
// result is set through setCoords because right and bottom are coordinates here, not sizes.
QRect NormalizeRect(const QRect &aRect)
{
    QRect r;
    r.setCoords(std::min(aRect.left(), aRect.right()), std::min(aRect.top(), aRect.bottom()),
                std::max(aRect.left(), aRect.right()), std::max(aRect.top(), aRect.bottom()));
    return r;
}

// Goes through polar form: the angle and distance from the centre are found, aAngle is added, and
// the point is rebuilt. (10, 0) about (0, 0) by a quarter turn gives (0, 10), which is
// counter-clockwise where y grows upwards.
QPoint RotatePointAround(const QPoint &aPoint, const QPoint &aCentre, double aAngle)
{
    constexpr long double kTwoPi = 6.283185307179586476925286766559L;
    long double angle = Atan2(aPoint.y() - aCentre.y(), aPoint.x() - aCentre.x()) + (long double)aAngle;
    // Taking off or adding one turn keeps the angle small and does not move the point, since cos
    // and sin repeat after a full turn.
    if (angle < 0)
        angle += kTwoPi;
    else if (angle > kTwoPi)
        angle -= kTwoPi;
    const long double d = Distance2DExt(aCentre.x(), aCentre.y(), aPoint.x(), aPoint.y());
    // rint rounds halves to the even neighbour in the default rounding mode.
    return QPoint(int(std::rint(aCentre.x() + d * std::cos(angle))), int(std::rint(aCentre.y() + d * std::sin(angle))));
}

bool TryLooseStrToFloat(const QString &aText, double &aValue)
{
    const std::string clean = CleanLooseNumber(aText);
    // Text with nothing numeric in it counts as 0 and succeeds, so "abc" returns true. A caller
    // that must refuse words needs a stricter test such as IsFloatStr.
    if (clean.empty())
    {
        aValue = 0.0;
        return true;
    }
    bool complete = false;
    // ParsePrefix has to run before complete is read, which the order of && ensures. On false
    // aValue may still hold the leading number: "12-5" leaves 12.
    return ParsePrefix(clean, aValue, complete) && complete;
}

double LooseStrToFloat(const QString &aText)
{
    double value = 0.0;
    bool complete = false;
    // The returned flag can be ignored because ParsePrefix sets the value to 0 when it fails.
    ParsePrefix(CleanLooseNumber(aText), value, complete);
    return value;
}

QString FloatToFixedStr(int aDecimals, double aValue)
{
    QString s = InvariantFloatToStrF(aValue, aDecimals);
    // Rounding can leave a sign on a zero: -0.004 with two decimals is "-0.00" and becomes "0.00".
    // "-0.05" has a digit other than zero and keeps its sign.
    if (s.startsWith(QLatin1Char('-'))
        && std::all_of(s.begin() + 1, s.end(), [](QChar c) { return c == QLatin1Char('0') || c == QLatin1Char('.'); }))
        s.remove(0, 1);
    return s;
}

// Checks the grammar by hand first and the range afterwards. Unlike the loose readers it skips
// nothing inside the text, so "12 m" and "1 234" are refused.
bool IsFloatStr(const QString &aText)
{
    // Read in place: "," counts as ".", white space around is ignored, one sign may lead.
    QStringView s = QStringView(aText).trimmed();
    if (!s.isEmpty() && (s.front() == QLatin1Char('+') || s.front() == QLatin1Char('-')))
        s = s.mid(1);
    const auto isPoint = [](QChar c) { return c == QLatin1Char('.') || c == QLatin1Char(','); };
    // Digits before and after the point are counted together, so "5." and ".5" pass while "."
    // alone does not.
    qsizetype i = 0, digits = 0;
    while (i < s.size() && IsAsciiDigit(s.at(i)))
        ++i, ++digits;
    if (i < s.size() && isPoint(s.at(i)))
    {
        ++i;
        while (i < s.size() && IsAsciiDigit(s.at(i)))
            ++i, ++digits;
    }
    if (digits == 0)
        return false;
    if (i < s.size() && (s.at(i) == QLatin1Char('e') || s.at(i) == QLatin1Char('E')))
    {
        ++i;
        if (i < s.size() && (s.at(i) == QLatin1Char('+') || s.at(i) == QLatin1Char('-')))
            ++i;
        qsizetype expDigits = 0;
        while (i < s.size() && IsAsciiDigit(s.at(i)))
            ++i, ++expDigits;
        // An exponent letter must be followed by a digit: "1e" and "1e-" are refused. The range
        // check at the end relies on this when it looks at the character after the letter.
        if (expDigits == 0)
            return false;
    }
    if (i != s.size())
        return false;
    // The grammar holds; a value beyond the range of a double is no number either. The text is
    // ASCII by now.
    char local[64];
    std::string heap;
    char *ascii = local;
    // One place more than the text needs, for the "0" put before a leading point. No terminating
    // zero is stored, as std::from_chars is given the end.
    const size_t size = size_t(s.size()) + 1;
    if (size > sizeof local)
    {
        heap.resize(size);
        ascii = heap.data();
    }
    size_t n = 0;
    // front() is valid here because at least one digit was found. ".5" is passed on as "0.5".
    if (isPoint(s.front()))
        ascii[n++] = '0';
    for (const QChar c : s)
        ascii[n++] = isPoint(c) ? '.' : char(c.unicode());
    double value;
    const auto [ptr, ec] = std::from_chars(ascii, ascii + n, value);
    if (ec == std::errc())
        return true;
    // Out of range: a value too small for a double reads as zero and is a number, a too large
    // one (a positive exponent) is not.
    const char *exp = std::find_if(ascii, ascii + n, [](char c) { return c == 'e' || c == 'E'; });
    // "1e-400" is therefore a number and "1e400" is not; a run of 400 digits without an exponent
    // is too large and refused as well.
    return ec == std::errc::result_out_of_range && exp != ascii + n && exp[1] == '-';
}

// Walks the line once, gathering characters in current and moving them to aFields at a separator.
// aCount matches the size of aFields on every return.
void SplitFields(const QString &aLine, int aOptions, int aHighIndex, int &aCount, QStringList &aFields)
{
    aFields.clear();
    aCount = 0;
    QString current;
    bool quoted = false;
    for (const QChar ch : aLine)
    {
        if (ch == QLatin1Char('"'))
        {
            // The state flips even with SF_NO_QUOTES, but the test below then ignores it. An
            // unclosed quote groups up to the end of the line.
            quoted = !quoted;
            continue;
        }
        if (quoted && !(aOptions & SF_NO_QUOTES))
        {
            current += ch;
            continue;
        }
        const ushort code = ch.unicode();
        // Tabs and line breaks lie below 31 and separate too, whatever the options.
        const bool separator = code < 31 || ch == QLatin1Char('|')
                               || (ch == QLatin1Char(' ') && !(aOptions & SF_KEEP_BLANKS))
                               || ((aOptions & SF_SPLIT_ABOVE_BAR) && code > ushort('|'));
        if (!separator)
        {
            current += ch;
            continue;
        }
        // For "a||b" the second bar finds current empty: normally nothing is added and the fields
        // are "a" and "b", with SF_KEEP_EMPTY they are "a", "" and "b".
        if (!current.isEmpty() || (aOptions & SF_KEEP_EMPTY))
        {
            aFields << current;
            current.clear();
            // With aHighIndex 1 the second field makes the count 2 and ends the split; the rest of
            // the line is dropped, not joined to the last field.
            if (++aCount > aHighIndex)
                return;
        }
    }
    // Text after the last separator becomes a field only when it is not empty, even with
    // SF_KEEP_EMPTY: "a||" gives "a" and "".
    if (!current.isEmpty())
    {
        aFields << current;
        ++aCount;
    }
}

QString GetField(const QString &aLine, int aOptions, int aN)
{
    int count;
    QStringList fields;
    SplitFields(aLine, aOptions, 1000, count, fields);
    // The range check comes before at(), which must not be called with an index outside the list;
    // 0 and negative numbers give an empty text.
    return aN >= 1 && aN <= count ? fields.at(aN - 1) : QString();
}

int FieldCount(const QString &aLine, int aOptions)
{
    int count;
    QStringList fields;
    SplitFields(aLine, aOptions, 1000, count, fields);
    return count;
}

void RemoveSpaces(QString &aText)
{
    aText.remove(QLatin1Char(' '));
}

void ListDirectory(const QString &aMask, QStringList &aList, int aType)
{
    const QString mask = RemoveDoubleBackslashes(aMask);
    const qsizetype sep = LastPathSeparator(mask);
    QString folder = sep >= 0 ? mask.left(sep) : QString();
    while (folder.size() > 1 && IsPathSeparator(folder.back()))
        folder.chop(1);
    QString pattern = mask.mid(sep + 1);
    if (pattern.isEmpty() || pattern == QLatin1String("*.*"))
        pattern = QStringLiteral("*"); // as on Windows, "*.*" also matches names without a dot
    QDir::Filters filters = QDir::AllEntries | QDir::NoDotAndDotDot;
    if (aType <= 2)
        filters |= QDir::Hidden | QDir::System;
    const QDir dir(sep == 0 ? QStringLiteral("/") : folder.isEmpty() ? QStringLiteral(".") : folder);
    for (const QString &name : dir.entryList({pattern}, filters, QDir::Name))
    {
        switch (aType)
        {
        case 0:
            aList << FileNameWithoutExt(name);
            break;
        case 2:
        case 4:
            // Names from the current folder stay bare. For a mask in the root the folder is empty
            // and the "/" added here makes the path absolute.
            aList << (folder.isEmpty() && sep < 0 ? name : folder + QLatin1Char('/') + name);
            break;
        default:
            aList << name;
        }
    }
}

bool WriteTextFile(const QString &aText, const QString &aFileName)
{
    // Encoded before the file is opened: a text the code page cannot hold leaves the file as it was.
    const TAnsiText encoded = EncodeAnsi(aText, DefaultAnsiCodePage);
    if (!encoded.Ok())
    {
        DebugLog(QStringLiteral("WriteTextFile: %1: character %2 at %3 is not in code page %4")
                     .arg(aFileName, AnsiCharacterDescription(aText, encoded.UnencodableAt),
                          QString::number(encoded.UnencodableAt), QString::number(DefaultAnsiCodePage)));
        return false;
    }
    QFile file(aFileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray &data = encoded.Bytes;
    // The flush belongs to the result: QFile buffers, so a full disk may show up only when the
    // buffer is written out.
    return file.write(data) == data.size() && file.flush();
}

QString GetTempDir()
{
    QString error;
    const QString folder = PlatformUserTempFolder(&error);
    if (folder.isEmpty())
        throw Exception(QStringLiteral("Nie można utworzyć prywatnego folderu tymczasowego: %1").arg(error));
    return folder;
}

QString UniqueTempName()
{
    const QString folder = GetTempDir();
    // Creating the file with O_EXCL is what makes the name ours: a name that is merely unlikely
    // to be taken could be given to two callers, and the folder is private so no one else can
    // plant a link under a name we are about to use.
    for (int attempt = 0; attempt < 100000; ++attempt)
    {
        QString name = folder + QDateTime::currentDateTime().toString(QStringLiteral("ddMMyyyyHHmmss"))
                       + QString::number(QRandomGenerator::global()->bounded(9999));
        // After 100 names that were taken, the attempt number is added to widen the choice beyond
        // the 9999 random endings of one second.
        if (attempt >= 100)
            name += QLatin1Char('_') + QString::number(attempt);
        // Mode 0600 lets only the owner read and write the file. It stays in the folder after the
        // return, so removing it is up to the caller.
        const int fd = ::open(QFile::encodeName(name).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0)
        {
            ::close(fd);
            return name;
        }
        // Only a name already taken is worth another try; an error such as a full disk or a
        // missing folder would repeat, so it is thrown at once.
        if (errno != EEXIST)
            throw Exception(QStringLiteral("Nie można utworzyć pliku tymczasowego \"%1\": %2")
                                .arg(name, QString::fromLocal8Bit(std::strerror(errno))));
    }
    throw Exception(QStringLiteral("Nie można utworzyć pliku tymczasowego w \"%1\"").arg(folder));
}

QString FileNameWithoutExt(const QString &aPath)
{
    // The folder is cut off before the dot is looked for, so "my.dir/plan" gives "plan". Only the
    // last extension goes: "a.tar.gz" gives "a.tar".
    const QString name = aPath.mid(LastPathSeparator(aPath) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

QString PathWithoutExt(const QString &aPath)
{
    return aPath.left(LastPathSeparator(aPath) + 1) + FileNameWithoutExt(aPath);
}

QString ReplacePathChars(const QString &aText)
{
    QString s = aText;
    for (QChar &ch : s)
        if (ch == QLatin1Char(':') || IsPathSeparator(ch))
            ch = QLatin1Char('-');
    return s;
}

QString RemoveDoubleBackslashes(const QString &aText)
{
    if (aText.size() < 2)
        return aText;
    QString out;
    out.reserve(aText.size());
    // Compares with the end of the output, not with the previous input character, so a run of any
    // length shrinks to one.
    for (const QChar ch : aText)
        if (!(ch == QLatin1Char('\\') && out.endsWith(QLatin1Char('\\'))))
            out += ch;
    // The loop has reduced the leading pair as well, so one backslash is put back: "\\srv\\a"
    // becomes "\srv\a" and then "\\srv\a".
    if (aText.startsWith(QStringLiteral("\\\\")))
        out.prepend(QLatin1Char('\\'));
    return out;
}

bool IsNumericChar(QChar aChar)
{
    return IsAsciiDigit(aChar) || aChar == QLatin1Char('e') || aChar == QLatin1Char('E') || aChar == QLatin1Char(',')
           || aChar == QLatin1Char('-') || aChar == QLatin1Char('.');
}

// Positions are found in aText and applied to aResult. A "-" directly before digits is part of the
// run and counts as a sign: "P-7" with step 1 gives "P-6".
void IncrementNumberInText(const QString &aText, double aStep, double aMin, double aMax, QString &aResult)
{
    constexpr double kNoBound = 1e99;
    aResult = aText;
    // From the end, so that a changed run never moves the positions of the runs still to come.
    for (qsizetype i = aText.size() - 1; i >= 0;)
    {
        if (!IsNumberRunChar(aText.at(i)))
        {
            --i;
            continue;
        }
        const qsizetype end = i + 1;
        // Leaves i just before the run, so each continue below moves on to the text in front of
        // it.
        while (i >= 0 && IsNumberRunChar(aText.at(i)))
            --i;
        const qsizetype start = i + 1;
        const QString run = aText.mid(start, end - start);
        // Lone marks and runs with a dot at either end are taken as punctuation; the "5." closing
        // a sentence stays unchanged.
        if (run == QLatin1String("-") || run == QLatin1String(",") || run == QLatin1String(".-")
            || run.startsWith(QLatin1Char('.')) || run.endsWith(QLatin1Char('.')))
            continue;
        double value;
        // A run that is not one whole number is skipped, so a date such as "2024-05-01" is left
        // alone.
        if (!TryLooseStrToFloat(run, value))
            continue;
        // The bounds test the old value, not the new one: 9 with a maximum of 9 and step 1 still
        // becomes 10.
        if ((aMin != kNoBound && value < aMin) || (aMax != kNoBound && value > aMax))
            continue;
        const bool comma = run.contains(QLatin1Char(','));
        // "1,25" with step 0.5 has two decimals, gives "1.75" and then "1,75". The result is
        // rounded to those decimals, so "5" with step 0.25 stays "5".
        QString changed = FloatToFixedStr(DigitsAfterLast(run, comma ? QLatin1Char(',') : QLatin1Char('.')),
                                          value + aStep);
        if (comma)
            changed.replace(QLatin1Char('.'), QLatin1Char(','));
        aResult.replace(start, end - start, changed);
    }
}

void DeleteFolder(const QString &aFolder)
{
    // QDir takes an empty path as the current folder, so without this test an empty name would
    // delete the working folder.
    if (!aFolder.isEmpty())
        QDir(aFolder).removeRecursively();
}

int ShellExecuteFile(const QString &aFile, const QString &aParameters, const QString &aWorkFolder,
                     int aShowCommand)
{
    return PlatformShellExecute(aFile, aParameters, aWorkFolder, aShowCommand);
}

bool CopyFileTo(const QString &aSource, const QString &aTarget)
{
    QFile source(aSource);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    // QSaveFile writes to a temporary file and puts it in place of the target in commit(), so an
    // existing target is untouched until then.
    QSaveFile target(aTarget);
    if (!target.open(QIODevice::WriteOnly))
        return false;
    char buffer[65536];
    for (qint64 n; (n = source.read(buffer, sizeof buffer)) > 0;)
        if (target.write(buffer, n) != n)
        {
            // After cancelWriting() commit() discards the temporary file and returns false, so a
            // failed write ends as a failed copy.
            target.cancelWriting();
            break;
        }
    return target.commit() && QFileInfo::exists(aTarget);
}

namespace {

QVariant VarPick(const QVariantList &aValues, bool aWantMax)
{
    if (aValues.isEmpty())
        throw EInvalidArgument();
    QVariant best = aValues.first();
    for (qsizetype i = 1; i < aValues.size(); ++i)
    {
        // Strict comparison keeps the first of equal values. Values that cannot be compared are
        // Unordered, which matches neither test, so they do not replace best.
        const QPartialOrdering order = QVariant::compare(aValues.at(i), best);
        if (aWantMax ? order == QPartialOrdering::Greater : order == QPartialOrdering::Less)
            best = aValues.at(i);
    }
    return best;
}

} // namespace

QVariant VarMin(const QVariantList &aValues)
{
    return VarPick(aValues, false);
}

QVariant VarMax(const QVariantList &aValues)
{
    return VarPick(aValues, true);
}

void SleepMs(unsigned aMilliseconds)
{
    QThread::msleep(aMilliseconds);
}

QString RemovePolishChars(const QString &aText)
{
    // The two texts are parallel: a letter's position in from selects its replacement in to. Both
    // must keep the same length and order. "Łódź" gives "Lodz"; a letter written as a base letter
    // plus a combining mark is not found.
    static const QString from = QStringLiteral(u"ąćęłńóśźżĄĆĘŁŃÓŚŹŻ");
    static const QString to = QStringLiteral("acelnoszzACELNOSZZ");
    QString s = aText;
    for (QChar &ch : s)
    {
        const qsizetype at = from.indexOf(ch);
        if (at >= 0)
            ch = to.at(at);
    }
    return s;
}
