// Point text files: a tokenizer that splits a line into fields, and the reading of points from
// those fields.
#include "GeoTableTextReader.h"

#include "GeoTableAbstract.h"
#include "IniFiles.h"
#include "Lang.h"
#include "RvxUtils.h"
#include "SysErrors.h"
#include "InvariantNumbers.h"

#include <QFile>

#include <cmath>

namespace {

struct TField
{
    QString Text;
    qsizetype Start = 0; // where the field begins in the line
};

bool IsBlank(QChar aChar)
{
    return aChar == QLatin1Char(' ') || aChar == QLatin1Char('\t') || aChar == QChar(0xA0);
}

// Reads a double-quoted part starting at aPos (on the opening quote); aPos ends after the
// closing quote (or at the end of an unterminated part). "" inside stands for one quote.
QString ReadQuoted(const QString &aLine, qsizetype &aPos)
{
    QString text;
    ++aPos;
    while (aPos < aLine.size())
    {
        const QChar c = aLine.at(aPos);
        if (c == QLatin1Char('"'))
        {
            if (aPos + 1 < aLine.size() && aLine.at(aPos + 1) == QLatin1Char('"'))
            {
                text += QLatin1Char('"');
                aPos += 2;
                continue;
            }
            ++aPos;
            return text;
        }
        text += c;
        ++aPos;
    }
    return text;
}

// A quote opens a quoted part only at the start of a field; elsewhere it is an ordinary
// character, so that x"y"z stays x"y"z. The text of a quoted part is kept exactly, blanks
// included; unquoted text loses its surrounding blanks.
std::vector<TField> SplitDelimited(const QString &aLine, QChar aSeparator)
{
    std::vector<TField> fields;
    qsizetype pos = 0;
    for (;;)
    {
        while (pos < aLine.size() && aLine.at(pos) != aSeparator && IsBlank(aLine.at(pos)))
            ++pos;
        TField field;
        field.Start = pos;
        QString rest;
        if (pos < aLine.size() && aLine.at(pos) == QLatin1Char('"'))
            field.Text = ReadQuoted(aLine, pos);
        while (pos < aLine.size() && aLine.at(pos) != aSeparator)
            rest += aLine.at(pos++);
        field.Text += rest.trimmed();
        fields.push_back(field);
        if (pos >= aLine.size())
            break;
        ++pos; // the separator
    }
    return fields;
}

std::vector<TField> SplitBlanks(const QString &aLine)
{
    std::vector<TField> fields;
    qsizetype pos = 0;
    for (;;)
    {
        while (pos < aLine.size() && IsBlank(aLine.at(pos)))
            ++pos;
        if (pos >= aLine.size())
            break;
        TField field;
        field.Start = pos;
        if (aLine.at(pos) == QLatin1Char('"'))
            field.Text = ReadQuoted(aLine, pos);
        while (pos < aLine.size() && !IsBlank(aLine.at(pos)))
            field.Text += aLine.at(pos++);
        fields.push_back(field);
    }
    return fields;
}

// A coordinate: a decimal point or comma, an optional sign and exponent, nothing else.
bool ReadNumber(const QString &aText, double &aValue)
{
    const QString text = aText.trimmed();
    if (!IsFloatStr(text))
        return false;
    try
    {
        aValue = InvariantStrToFloat(text);
    }
    catch (const Exception &)
    {
        return false; // too large for a double
    }
    return std::isfinite(aValue);
}

// The code of a blank-separated line: one quoted field as it was written, else the rest of the
// line from aStart on as it stands.
QString RestOfLine(const QString &aLine, qsizetype aStart)
{
    if (aStart < aLine.size() && aLine.at(aStart) == QLatin1Char('"'))
    {
        qsizetype pos = aStart;
        const QString text = ReadQuoted(aLine, pos);
        if (aLine.mid(pos).trimmed().isEmpty())
            return text;
    }
    return aLine.mid(aStart).trimmed();
}

} // namespace

namespace {

// The point of one split line; false when the fields hold none.
bool BuildPoint(const std::vector<TField> &aFields, bool aBlankSeparated, const QString &aLine, TPointTextLine &aPoint)
{
    if (aFields.size() < 3)
        return false;
    TPointTextLine point;
    point.Name = aFields[0].Text;
    if (!ReadNumber(aFields[1].Text, point.X) || !ReadNumber(aFields[2].Text, point.Y))
        return false;
    point.H = GeoMissingValue;
    std::size_t codeField = 3;
    if (aFields.size() > 3)
    {
        if (aFields[3].Text.isEmpty())
            codeField = 4; // an empty height field: missing, the code follows
        else if (ReadNumber(aFields[3].Text, point.H))
            codeField = 4;
        else
            point.H = GeoMissingValue; // no height: this field already is the code
    }
    if (codeField < aFields.size())
        point.Code = aBlankSeparated ? RestOfLine(aLine, aFields[codeField].Start) : aFields[codeField].Text;
    aPoint = point;
    return true;
}

} // namespace

bool TGeoTableTextReader::ParseLine(const QString &aLine, TPointTextLine &aPoint)
{
    QString line = aLine;
    while (!line.isEmpty() && (line.back() == QLatin1Char('\r') || line.back() == QLatin1Char('\n')))
        line.chop(1);
    if (line.trimmed().isEmpty())
        return false;
    // The first way of splitting that gives a point wins, so a ";" or "," inside the code of a
    // blank-separated line still reads right.
    if (line.contains(QLatin1Char('\t')) && BuildPoint(SplitDelimited(line, QLatin1Char('\t')), false, line, aPoint))
        return true;
    if (line.contains(QLatin1Char(';')) && BuildPoint(SplitDelimited(line, QLatin1Char(';')), false, line, aPoint))
        return true;
    // Commas before blanks: "1, 5000, 6000" splits at the commas, while in "1 5000,5 6000,5" the
    // comma-split fields hold blanks, are no numbers, and the blanks decide.
    if (line.contains(QLatin1Char(',')) && BuildPoint(SplitDelimited(line, QLatin1Char(',')), false, line, aPoint))
        return true;
    return BuildPoint(SplitBlanks(line), true, line, aPoint);
}

bool TGeoTableTextReader::ReadFile(const QString &aPath,
                                   const std::function<bool(int, const TPointTextLine &)> &aOnPoint,
                                   std::vector<int> &aSkipped, QString &aError, int &aPointCount)
{
    aPointCount = 0;
    QFile file(aPath);
    if (!file.open(QIODevice::ReadOnly))
    {
        aError = TranslateUserMsg(QStringLiteral("msgPointFileUnreadable"),
                                  QStringLiteral("Nie mogę odczytać pliku punktów"))
                 + QLatin1Char(' ') + aPath + QStringLiteral(": ") + file.errorString();
        return false;
    }
    int lineNo = 0;
    while (!file.atEnd())
    {
        ++lineNo;
        QByteArray bytes = file.readLine(MaxLineLength + 2); // at most MaxLineLength + 1 bytes
        if (bytes.isEmpty() && file.error() != QFileDevice::NoError)
        {
            aError = TranslateUserMsg(QStringLiteral("msgPointFileReadError"),
                                      QStringLiteral("Błąd odczytu pliku punktów"))
                     + QLatin1Char(' ') + aPath + QStringLiteral(", wiersz ") + QString::number(lineNo) + QStringLiteral(": ")
                     + file.errorString();
            return false;
        }
        if (bytes.size() > MaxLineLength && !bytes.endsWith('\n'))
        {
            // Too long for a point: the rest of it is passed over with it.
            while (!file.atEnd() && !file.readLine(MaxLineLength + 2).endsWith('\n'))
            {
            }
            aSkipped.push_back(lineNo);
            continue;
        }
        if (lineNo == 1 && bytes.startsWith("\xEF\xBB\xBF"))
            bytes.remove(0, 3);
        TIniEncoding encoding;
        const QString line = DecodeIniText(bytes, encoding);
        if (line.trimmed().isEmpty())
            continue;
        TPointTextLine point;
        if (ParseLine(line, point) && aOnPoint(lineNo, point))
            ++aPointCount;
        else
            aSkipped.push_back(lineNo);
    }
    return true;
}
