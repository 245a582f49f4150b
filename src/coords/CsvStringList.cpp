/*
 * Converts between lines of separated values and lists of values, with quoting handled on both
 * sides. The list stores raw lines; rows are split when read and joined when written, using the
 * Separator in force at that moment. Loading leaves Separator alone, so it has to be set or
 * detected after the lines are in and before values are asked for.
 */
#include "CsvStringList.h"

#include "SysErrors.h"

#include <QFile>
#include <QStringDecoder>

namespace {

const QChar Quote = QLatin1Char('"');

// One enclosing pair of quotes goes; inside, a doubled quote becomes one and a lone one is dropped.
QString RemoveEnclosingQuotes(const QString &aValue)
{
    if (aValue.size() < 2 || aValue.front() != Quote || aValue.back() != Quote)
        return aValue;
    QString result;
    result.reserve(aValue.size() - 2);
    for (qsizetype i = 1; i < aValue.size() - 1; ++i) {
        if (aValue[i] != Quote) {
            result += aValue[i];
        } else if (i + 1 < aValue.size() - 1 && aValue[i + 1] == Quote) {
            result += Quote;
            ++i;
        }
    }
    return result;
}

void CheckRow(const QStringList &aList, int aRow)
{
    // Checked before indexing, because QList does not report a bad index in release builds.
    if (aRow < 0 || aRow >= aList.size())
        throw EListError(aRow);
}

} // namespace

QStringList SplitCsvLine(const QString &aLine, QChar aSeparator)
{
    QStringList result;
    QString current;
    bool quoted = false;
    // For separators other than tab the loop consumes the quotes, so "a;b";c gives a;b and c. In
    // tab-separated lines they stay in the text and RemoveEnclosingQuotes deals with them.
    const bool quotesToggle = aSeparator != QLatin1Char('\t');
    for (const QChar c : aLine) {
        if (quotesToggle && c == Quote) {
            quoted = !quoted;
        } else if (c == aSeparator && !quoted) {
            result << RemoveEnclosingQuotes(current);
            current.clear();
        } else {
            current += c;
        }
    }
    // The loop stores a value only when it meets a separator, so the last one is still pending
    // here.
    if (!aLine.isEmpty())
        result << RemoveEnclosingQuotes(current);
    return result;
}

QString JoinCsvValues(const QStringList &aValues, QChar aSeparator)
{
    QString line;
    for (qsizetype i = 0; i < aValues.size(); ++i) {
        if (i > 0)
            line += aSeparator;
        if (aValues[i].contains(aSeparator))
            line += Quote + aValues[i] + Quote;
        else
            line += aValues[i];
    }
    return line;
}

bool TCsvStringList::DetectCsvFormating()
{
    if (isEmpty())
        return false;
    const QString &first = at(0);
    // The blank is tried last because it also occurs inside values: "New Town;PL" yields the
    // semicolon.
    for (const QChar candidate : {QChar(QLatin1Char('\t')), QChar(QLatin1Char(',')), QChar(QLatin1Char(';')),
                                  QChar(QLatin1Char(' '))}) {
        if (first.contains(candidate)) {
            Separator = candidate;
            return true;
        }
    }
    return false;
}

QStringList TCsvStringList::GetValues(int aRow) const
{
    CheckRow(*this, aRow);
    return SplitCsvLine(at(aRow), Separator);
}

void TCsvStringList::SetValues(int aRow, const QStringList &aValues)
{
    CheckRow(*this, aRow);
    (*this)[aRow] = JoinCsvValues(aValues, Separator);
}

void TCsvStringList::AddValues(const QStringList &aValues)
{
    append(JoinCsvValues(aValues, Separator));
}

int TCsvStringList::FieldCount() const
{
    return isEmpty() ? 0 : int(GetValues(0).size());
}

bool TCsvStringList::LoadFromFile(const QString &aFileName)
{
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    QString text;
    if (const auto bom = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*bom); // drops the byte-order mark
        text = decoder.decode(bytes);
    } else {
        QStringDecoder decoder("windows-1250");
        text = decoder.isValid() ? QString(decoder.decode(bytes)) : QString::fromLatin1(bytes);
    }
    // Cleared only after the file was opened and read, so a failed open keeps the old lines.
    clear();
    QStringList lines = text.split(QLatin1Char('\n'));
    // A final line break leaves one empty piece after the split; "a\nb\n" must give two lines, not
    // three.
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    for (QString &line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        append(line);
    }
    return true;
}
