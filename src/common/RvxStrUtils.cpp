/*
 * Edits, splits, parses, compares and saves plain text held in QStrings. Replacement picks between
 * a repeated search over the whole text and a single pass that skips quoted parts, with a
 * placeholder step in front when the replacement contains the pattern. The splitters that respect
 * parentheses share one depth-counting search whose result is 1-based, so 0 can mean "not found".
 * Line splitting serves both the list splitter and the file writer, which encodes line by line.
 * The routines keep no state between calls; results come back as return values or through
 * reference parameters.
 */
#include "RvxStrUtils.h"

#include "AnsiCodePage.h"
#include "SysErrors.h"

#include <QFile>

#include <algorithm>

namespace {

// Bounds the find-and-replace-again loop: a pattern and replacement that keep recreating each
// other with their neighbours would otherwise never end.
constexpr qint64 kMaxReplacements = 10'000'000;

// Repeats "replace the first occurrence" until none is left. After a replacement at p nothing
// before p - |pattern| + 1 can have changed, so the search resumes there instead of at the start.
void ReplaceRepeated(QString &aText, const QString &aPattern, const QString &aReplacement)
{
    qsizetype from = 0;
    qint64 done = 0;
    for (qsizetype pos; (pos = aText.indexOf(aPattern, from)) >= 0 && done < kMaxReplacements; ++done)
    {
        aText.replace(pos, aPattern.size(), aReplacement);
        // Stepping back lets a match formed by the replacement and its left neighbours be found.
        // With two blanks replaced by one in "a", three blanks, "b": the match at 1 leaves two
        // blanks, the search resumes at 0, matches at 1 again and ends with one blank.
        from = std::max<qsizetype>(0, pos - aPattern.size() + 1);
    }
}

// Builds the result in a separate string, so inserted text is not scanned again. The quote test
// comes before the pattern test, hence a pattern that begins with a double quote never matches. An
// unclosed quote protects the rest of the text.
void ReplaceOutsideQuotes(QString &aText, const QString &aPattern, const QString &aReplacement)
{
    QString out;
    out.reserve(aText.size());
    bool quoted = false;
    for (qsizetype i = 0; i < aText.size();)
    {
        const QChar ch = aText.at(i);
        if (ch == QLatin1Char('"'))
        {
            quoted = !quoted;
            out += ch;
            ++i;
        }
        else if (!quoted && QStringView(aText).mid(i).startsWith(aPattern))
        {
            out += aReplacement;
            i += aPattern.size();
        }
        else
        {
            out += ch;
            ++i;
        }
    }
    aText = out;
}

void ReplaceOnce(QString &aText, const QString &aPattern, const QString &aReplacement, bool aQuoteProtection)
{
    if (aQuoteProtection)
        ReplaceOutsideQuotes(aText, aPattern, aReplacement);
    else
        ReplaceRepeated(aText, aPattern, aReplacement);
}

// A one-character placeholder from the private-use area that occurs in none of the texts, so
// that it can neither be taken for the pattern nor join its neighbours into one.
QString Placeholder(const QString &a, const QString &b, const QString &c)
{
    for (char16_t code = 0xE000; code < 0xF8FF; ++code)
    {
        const QChar ch(code);
        if (!a.contains(ch) && !b.contains(ch) && !c.contains(ch))
            return QString(ch);
    }
    // Reached only when every candidate character already occurs in one of the three texts.
    return QStringLiteral("!@##$#@#$#$#@");
}

} // namespace

// Empty lines in the middle are kept: "a\n\nb" gives "a", "", "b", while "a\n\n" gives "a", "".
QStringList TextToLines(const QString &aText)
{
    QStringList lines;
    QString line;
    for (qsizetype i = 0; i < aText.size(); ++i)
    {
        const QChar ch = aText.at(i);
        if (ch == QLatin1Char('\r') || ch == QLatin1Char('\n'))
        {
            lines << line;
            line.clear();
            if (ch == QLatin1Char('\r') && i + 1 < aText.size() && aText.at(i + 1) == QLatin1Char('\n'))
                ++i;
        }
        else
            line += ch;
    }
    if (!line.isEmpty())
        lines << line;
    return lines;
}

void ReplaceAll(QString &aText, const QString &aPattern, const QString &aReplacement)
{
    ReplaceAllEx(aText, aPattern, aReplacement, false);
}

void ReplaceAllEx(QString &aText, const QString &aPattern, const QString &aReplacement, bool aQuoteProtection)
{
    // An empty pattern matches at every position; the quote-aware pass would then advance by zero
    // characters and never end.
    if (aPattern.isEmpty())
        return;
    // Replacing "a" by "aa" directly would feed the repeated search forever. Through the
    // placeholder, "ba" first becomes "b" plus the placeholder and then "baa".
    if (aReplacement.contains(aPattern))
    {
        const QString placeholder = Placeholder(aText, aPattern, aReplacement);
        ReplaceOnce(aText, aPattern, placeholder, aQuoteProtection);
        ReplaceOnce(aText, placeholder, aReplacement, aQuoteProtection);
        return;
    }
    ReplaceOnce(aText, aPattern, aReplacement, aQuoteProtection);
}

// The depth is updated before the comparison, so a top-level "(" already counts as depth 1 and
// cannot start a match, while the ")" that closes it can. Searching "," in "f(a,b),c" skips
// position 4 and returns 7. A surplus ")" makes the depth negative and blocks matches until a "("
// brings it back to 0.
int PosOutsideParens(const QString &aSub, const QString &aText)
{
    if (aSub.isEmpty())
        return 0;
    int depth = 0;
    const qsizetype last = aText.size() - aSub.size();
    for (qsizetype p = 0; p <= last; ++p)
    {
        const QChar ch = aText.at(p);
        if (ch == QLatin1Char('('))
            ++depth;
        else if (ch == QLatin1Char(')'))
            --depth;
        if (depth == 0 && QStringView(aText).mid(p).startsWith(aSub))
            return int(p + 1);
    }
    return 0;
}

// On false both outputs keep their old values. aBefore must not be the same object as aText, which
// is read again after aBefore is assigned.
bool SplitAtStr(const QString &aText, const QString &aSeparator, QString &aBefore, QString &aAfter)
{
    const qsizetype pos = aSeparator.isEmpty() ? -1 : aText.indexOf(aSeparator);
    if (pos < 0)
        return false;
    aBefore = aText.left(pos);
    aAfter = aText.mid(pos + aSeparator.size());
    return true;
}

bool SplitAtStrOutsideParens(const QString &aText, const QString &aSeparator, QString &aBefore, QString &aAfter)
{
    const int pos = PosOutsideParens(aSeparator, aText);
    if (pos == 0)
        return false;
    aBefore = aText.left(pos - 1);
    aAfter = aText.mid(pos - 1 + aSeparator.size());
    return true;
}

QStringList SplitToStringList(const QString &aText, const QString &aSeparator, bool aOutsideParens)
{
    if (aText.isEmpty())
        return {};
    if (aOutsideParens)
    {
        // Each item is found at depth 0, so the search in the remainder can start counting from 0
        // again. Items are joined by line breaks and read back as lines: "a,(b,c),d" gives "a",
        // "(b,c)", "d". An empty separator is never found, which leaves only the line breaks to
        // split at.
        QString joined, rest = aText, before, after;
        while (SplitAtStrOutsideParens(rest, aSeparator, before, after))
        {
            joined += before + QStringLiteral("\r\n");
            rest = after;
        }
        joined += rest;
        return TextToLines(joined);
    }
    if (aSeparator.isEmpty())
        return {aText};
    QStringList items = aText.split(aSeparator);
    // Just one empty item is dropped: "a,," gives "a" and "".
    if (items.last().isEmpty())
        items.removeLast();
    return items;
}

QString LastChar(const QString &aText)
{
    return aText.isEmpty() ? QString() : aText.right(1);
}

void DeleteLastChar(QString &aText)
{
    aText.chop(1);
}

void DeleteFirstAndLastChar(QString &aText)
{
    aText = aText.size() <= 2 ? QString() : aText.mid(1, aText.size() - 2);
}

// The depth starts at 0 just inside the parenthesis, so the wanted ")" is the one that takes it to
// -1. For "f(a(b)c)" and aStart 3 the inner pair cancels out and the result is 8. aStart must lie
// after the opening "(", otherwise that pair cancels out too.
int FindClosingParen(const QString &aText, int aStart)
{
    int depth = 0;
    for (qsizetype i = std::max(aStart, 1) - 1; i < aText.size(); ++i)
    {
        const QChar ch = aText.at(i);
        if (ch == QLatin1Char('('))
            ++depth;
        else if (ch == QLatin1Char(')') && --depth == -1)
            return int(i + 1);
    }
    return 0;
}

void StripQuotes(QString &aText)
{
    // The length test keeps a lone quote, whose first and last character are the same one.
    if (aText.size() > 1 && aText.front() == aText.back()
        && (aText.front() == QLatin1Char('"') || aText.front() == QLatin1Char('\'')))
        aText = aText.mid(1, aText.size() - 2);
}

QString DoubleQuoted(const QString &aText)
{
    QString text = aText;
    text.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Outputs are cleared first, so aName must not be the object passed as aText. `f(a,"b,c",g(1,2))`
// gives the name f and the arguments a, b,c and g(1,2).
void ParseFunctionCall(const QString &aText, QString &aName, QStringList &aArgs, int &aCount, int aMaxArgs)
{
    aName.clear();
    aArgs.clear();
    aCount = 0;
    const qsizetype paren = aText.indexOf(QLatin1Char('('));
    const qsizetype square = aText.indexOf(QLatin1Char('['));
    qsizetype bracket = paren;
    // Whichever bracket comes first ends the name and decides which closing character the text
    // must end with.
    if (bracket < 0 || (square >= 0 && square < bracket))
        bracket = square;

    if (bracket < 0)
    {
        static const QString kNotInName = QStringLiteral(",;'\" ");
        if (std::none_of(aText.begin(), aText.end(), [](QChar c) { return kNotInName.contains(c); }))
            aName = aText;
        return;
    }

    aName = aText.left(bracket);
    const QChar closing = aText.at(bracket) == QLatin1Char('(') ? QLatin1Char(')') : QLatin1Char(']');
    // A text that does not end with the matching bracket keeps its name but yields no arguments:
    // "f(a)+1" gives "f" and a count of 0.
    if (aText.size() - 1 <= bracket || aText.back() != closing)
        return;
    const QString inner = aText.mid(bracket + 1, aText.size() - bracket - 2);
    // "f()" has no arguments, whereas "f(,)" has two empty ones.
    if (inner.isEmpty())
        return;

    QStringList args;
    QString current;
    bool quoted = false;
    int depth = 0;
    for (const QChar ch : inner)
    {
        if (ch == QLatin1Char('"'))
            quoted = !quoted;
        else if (ch == QLatin1Char('(') || ch == QLatin1Char('['))
            ++depth;
        else if (ch == QLatin1Char(')') || ch == QLatin1Char(']'))
            --depth;
        else if (ch == QLatin1Char(',') && !quoted && depth == 0)
        {
            // Text beyond the last argument kept is not split at all.
            if (args.size() >= aMaxArgs)
                break;
            args << current;
            current.clear();
            continue;
        }
        current += ch;
    }
    // The last argument has no comma after it. When the limit is already reached, the piece in
    // progress is dropped: "a,b,c" with a limit of 2 keeps a and b.
    if (args.size() < aMaxArgs)
        args << current;
    for (QString &arg : args)
    {
        if (aArgs.size() >= aMaxArgs)
            break;
        // Quotes come off only after splitting, because until then they shield the commas inside.
        StripQuotes(arg);
        aArgs << arg;
    }
    aCount = int(aArgs.size());
}

void SaveTextFile(const QString &aFileName, const QString &aText)
{
    // Everything is encoded before the file is opened: a text the code page cannot hold leaves
    // the file as it was.
    QByteArray data;
    int lineNumber = 0;
    for (const QString &line : TextToLines(aText))
    {
        ++lineNumber;
        // Encoding one line at a time makes the reported character position relative to its line,
        // matching the line number in the message.
        const TAnsiText encoded = EncodeAnsi(line, DefaultAnsiCodePage);
        if (!encoded.Ok())
            throw Exception(QStringLiteral("Nie można zapisać pliku \"%1\": znak %2 w wierszu %3 nie ma odpowiednika w stronie kodowej %4")
                                .arg(aFileName, AnsiCharacterDescription(line, encoded.UnencodableAt),
                                     QString::number(lineNumber), QString::number(DefaultAnsiCodePage)));
        data += encoded.Bytes + "\r\n";
    }
    QFile file(aFileName);
    // A short write counts as a failure too; by then the old content has already been truncated.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size())
        throw Exception(QStringLiteral("Nie można zapisać pliku \"%1\": %2").arg(aFileName, file.errorString()));
}

bool SameAsciiNameNoCase(QStringView aText, QLatin1String aAscii)
{
    // Case folding maps a character to one character: a text of another length never folds to
    // the name, whatever it holds.
    if (aText.size() != aAscii.size())
        return false;
    for (qsizetype i = 0; i < aText.size(); ++i) {
        char16_t a = aText[i].unicode();
        // Some characters outside ASCII fold to ASCII letters, such as the Kelvin sign to "k", so
        // the whole text goes to the general comparison.
        if (a >= 0x80)
            return aText.compare(aAscii, Qt::CaseInsensitive) == 0;
        char b = aAscii[i].toLatin1();
        if (a >= 'A' && a <= 'Z')
            a = char16_t(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z')
            b = char(b - 'A' + 'a');
        if (a != char16_t(static_cast<unsigned char>(b)))
            return false;
    }
    return true;
}
