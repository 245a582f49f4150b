/*
 * Turns text lines into section and profile data and back: it reads sections, fitted profile
 * points and keyed values, and writes distance, stake, point and hectometre lists. The readers cut
 * their lines with SectionTextFields, so one separator rule holds for them all. The row writers
 * join cells with single blanks and pass over rows that lack a cell they need. Row specials are
 * text of the form $tag or $tag=value: the readers compose it, and SectionTagValue takes it apart
 * for the stake list. EncodeExportLines turns finished lines into bytes.
 */
#include "CrossSectionTextIO.h"

#include "AnsiCodePage.h"
#include "InvariantNumbers.h"
#include "Lang.h"
#include "ReportNumbers.h"
#include "RvxGeometry.h"
#include "RvxUtils.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace
{

// The highest field index of the text imports: at most 20 fields a line.
constexpr int TextIOHighIndex = 19;

bool TextIOIsPositiveNumber(const QString &aField)
{
    return IsFloatStr(aField) && LooseStrToFloat(aField) > 0;
}

// A field that can open a data row: a number, also after the "$" that keeps a distance as typed.
bool TextIOIsNumberField(const QString &aField)
{
    return IsFloatStr(aField.startsWith(QLatin1Char('$')) ? aField.mid(1) : aField);
}

// A field that can be a row's elevation: a number or the start of a point reference ("#P12") or
// of a value the table evaluates ("=", "&").
bool TextIOIsElevationField(const QString &aField)
{
    if (aField.isEmpty())
        return false;
    const QChar first = aField.at(0);
    return TextIOIsNumberField(aField) || first == QLatin1Char('#') || first == QLatin1Char('=') ||
           first == QLatin1Char('&');
}

bool TextIOIsWordChar(QChar aChar)
{
    return aChar.isLetterOrNumber() || aChar == QLatin1Char('_');
}

// Fixed notation in the locale's format without grouping, as the report's columns are read.
QString TextIOFixed(const QLocale &aLocale, double aValue, int aDecimals)
{
    // Blanks separate the fields of the output line, and some locales group digits with a blank,
    // so with grouping one number could read as two.
    QLocale locale(aLocale);
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    QString text = locale.toString(aValue, 'f', aDecimals);
    // A negative zero ("-0,00") reads as zero.
    if (text.startsWith(locale.negativeSign()) && locale.toDouble(text) == 0)
        text.remove(0, locale.negativeSign().size());
    return text;
}

} // namespace

QStringList SectionTextFields(const QString &aLine)
{
    // The characters above "|" separate, as the box drawing of old table listings and "~" do,
    // but a letter or digit is part of its field: Polish names and descriptions stay whole.
    QString line = aLine;
    bool quoted = false;
    // Inside quotation marks nothing is replaced, and the marks stay in the line for SplitFields.
    // Worked example: 12.50~101.20 becomes 12.50|101.20, while ż stays although its code lies
    // above that of the bar.
    for (QChar &ch : line) {
        if (ch == QLatin1Char('"'))
            quoted = !quoted;
        else if (!quoted && ch.unicode() > u'|' && !ch.isLetterOrNumber() && !ch.isMark())
            ch = QLatin1Char('|');
    }
    int count = 0;
    QStringList fields;
    SplitFields(line, 0, TextIOHighIndex, count, fields);
    return fields;
}

// Gathers rows in current and hands it over when a section ends. The lines "P1", "0 100.5", "P2",
// "0 99" give two blocks of one row each: the name P2 closes the first, the end of the text the
// second.
std::vector<TSectionTextBlock> ParseDistanceElevationText(const QStringList &aLines, const QString &aStakeTag,
                                                          const QString &aWaterTag)
{
    std::vector<TSectionTextBlock> blocks;
    TSectionTextBlock current;
    for (const QString &line : aLines) {
        const QStringList f = SectionTextFields(line);
        if (f.isEmpty()) {
            // Rows without a name go on over an empty line and wait for a name line or the end. A
            // name without rows is closed here as a block of its own.
            if (!current.Name.isEmpty()) {
                blocks.push_back(std::move(current));
                current = TSectionTextBlock();
            }
            continue;
        }
        // A data line opens with a distance and an elevation; any other line is a name line, so
        // that a name with blanks ("Przekrój Żółć 1") is read whole and never as a row.
        if (f.size() == 1 || !TextIOIsNumberField(f.at(0)) || !TextIOIsElevationField(f.at(1))) {
            // A name line after the rows of a section ends that section, so that a file without
            // empty lines between its sections never hands one section's rows to the next; rows
            // that no name preceded stay a block of their own, without a name.
            if (!current.Rows.empty()) {
                blocks.push_back(std::move(current));
                current = TSectionTextBlock();
            }
            current.Name = line.trimmed();
            continue;
        }
        TSectionTextRow row;
        row.Dist = f.at(0);
        row.H = f.at(1);
        if (f.size() == 3) {
            // With exactly three fields the content of the last decides: p puts the stake tag into
            // Special, a number above 0 goes there under the water tag, and anything else, 0
            // included, becomes the description.
            const QString &third = f.at(2);
            if (third == QLatin1String("p"))
                row.Special = QLatin1Char('$') + aStakeTag;
            else if (TextIOIsPositiveNumber(third))
                row.Special = QLatin1Char('$') + aWaterTag + QLatin1Char('=') + third;
            else
                row.PtDesc = third;
        } else if (f.size() >= 4) {
            // With four or more fields the fourth is the description, and the third is not read.
            row.PtDesc = f.at(3);
        }
        current.Rows.push_back(std::move(row));
    }
    // The last section needs no empty line after it: it is a section like the others.
    if (!current.Name.isEmpty() || !current.Rows.empty())
        blocks.push_back(std::move(current));
    return blocks;
}

// aFolder must end with a separator, as the name is appended directly: C:/s/ and P1 give
// C:/s/P1.prt. For C:/s the result C:/sP1.prt lies in C:/, which differs from C:/s, so the name is
// refused. A refusal returns an empty path with aError set.
QString ImportedSectionPath(const QString &aName, const QString &aFolder, QString &aError)
{
    aError.clear();
    const QString name = ReplacePathChars(aName).trimmed();
    const QString refused =
        TranslateUserMsg(QStringLiteral("msgInvalidSectionName"), QStringLiteral("niedozwolona nazwa przekroju"));
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
        aError = refused;
        return QString();
    }
    const QString path = aFolder + name + QStringLiteral(".prt");
    const QString folder = QDir::cleanPath(QFileInfo(aFolder).absoluteFilePath());
    if (QDir::cleanPath(QFileInfo(path).absolutePath()) != folder) {
        aError = refused;
        return QString();
    }
    return path;
}

// A line with both signs and no blank uses the comma as separator: 12.5,101.2 becomes 12.5 101.2.
// With a blank, or without a point, the commas stay, as they may be decimal signs.
QString FittingLineText(const QString &aLine)
{
    if (!aLine.contains(QLatin1Char(' ')) && aLine.contains(QLatin1Char('.')) && aLine.contains(QLatin1Char(',')))
        return QString(aLine).replace(QLatin1Char(','), QLatin1Char(' '));
    return aLine;
}

// Not a sum: each line that has fields overwrites the value, so the first field of the last such
// line remains. Without lines the result is 0.
double ProfileTotalDistance(const QStringList &aLines)
{
    double total = 0;
    for (const QString &line : aLines) {
        const QStringList f = SectionTextFields(FittingLineText(line));
        if (!f.isEmpty())
            total = LooseStrToFloat(f.at(0));
    }
    return total;
}

std::vector<TFittedPoint> FitProfilePoints(const QStringList &aLines, const TProfileFitting &aFit,
                                           const QString &aStakeTag, const QString &aWaterTag)
{
    std::vector<TFittedPoint> points;
    // A profile without length cannot be stretched: every station would be infinite or undefined.
    if (aFit.Total == 0 || !std::isfinite(aFit.Total))
        return points;
    for (const QString &line : aLines) {
        const QStringList f = SectionTextFields(FittingLineText(line));
        if (f.size() < 2)
            continue;
        TFittedPoint p;
        // Stretches the profile from length Total to Reduced, then shifts it: distance 80 with
        // Total 200, Reduced 100 and Start 50 gives 80 * 100 / 200 + 50 = 90.
        p.Station = LooseStrToFloat(f.at(0)) * aFit.Reduced / aFit.Total + aFit.Start;
        // The negated test drops a station that is not a number along with those of 0 or less.
        if (!(p.Station > 0))
            continue;
        p.H = FormatHeight(LooseStrToFloat(f.at(1)) * aFit.Scale + aFit.StartHeight);
        if (f.size() >= 3) {
            const QString &third = f.at(2);
            // Must come before the plain p test below, which would take these lines too and lose
            // the height in the fourth field.
            if (third == QLatin1String("p") && f.size() == 4)
                p.Special = QLatin1Char('$') + aStakeTag + QLatin1Char('=') +
                            FormatHeight(LooseStrToFloat(f.at(3)) + aFit.StartHeight);
            else if (third == QLatin1String("p"))
                p.Special = QLatin1Char('$') + aStakeTag;
            else if (TextIOIsPositiveNumber(third))
                p.Special = QLatin1Char('$') + aWaterTag + QLatin1Char('=') +
                            FormatHeight(LooseStrToFloat(third) + aFit.StartHeight);
        }
        points.push_back(std::move(p));
    }
    return points;
}

std::vector<TKeyedValue> ParseKeyedValues(const QStringList &aLines)
{
    std::vector<TKeyedValue> values;
    for (const QString &line : aLines) {
        const QStringList f = SectionTextFields(line);
        if (f.size() < 2)
            continue;
        const double n = std::nearbyint(LooseStrToFloat(f.at(0)));
        // Key 0 is passed over. The bound keeps the cast to int defined, and its negated form also
        // drops not-a-number. Repeated keys are all kept, in line order.
        if (n == 0 || !(std::fabs(n) < 1e9))
            continue;
        values.push_back({static_cast<int>(n), f.at(1)});
    }
    return values;
}

bool DescriptionHasPointKey(const QString &aDescription, int aNumber)
{
    const QString key = QStringLiteral("p-") + QString::number(aNumber);
    // Goes on to the next occurrence when one is part of a longer word: for 12 in "p-123 p-12" the
    // first is followed by 3 and fails, the second ends the text and matches.
    for (qsizetype at = aDescription.indexOf(key); at >= 0; at = aDescription.indexOf(key, at + 1)) {
        const qsizetype after = at + key.size();
        const bool startsWord = at == 0 || !TextIOIsWordChar(aDescription.at(at - 1));
        const bool endsWord = after >= aDescription.size() || !TextIOIsWordChar(aDescription.at(after));
        if (startsWord && endsWord)
            return true;
    }
    return false;
}

QStringList DistanceElevationLines(const std::vector<TSectionExportRow> &aRows)
{
    QStringList lines;
    for (const TSectionExportRow &r : aRows)
        if (!r.Dist.isEmpty() && !r.H.isEmpty())
            lines << r.Dist + QLatin1Char(' ') + r.H;
    return lines;
}

QStringList NumberDistanceElevationLines(const std::vector<TSectionExportRow> &aRows)
{
    QStringList lines;
    for (const TSectionExportRow &r : aRows)
        if (!r.Nr.isEmpty() && !r.Dist.isEmpty() && !r.H.isEmpty())
            lines << r.Nr + QLatin1Char(' ') + r.Dist + QLatin1Char(' ') + r.H;
    return lines;
}

// Returns true with an empty aValue for a bare $name as well as for $name=, so the result tells
// presence and aValue alone does not. Case is ignored.
bool SectionTagValue(const QString &aSpecial, const QString &aName, QString &aValue)
{
    aValue.clear();
    const QString key = QLatin1Char('$') + aName;
    for (qsizetype at = aSpecial.indexOf(key, 0, Qt::CaseInsensitive); at >= 0;
         at = aSpecial.indexOf(key, at + 1, Qt::CaseInsensitive)) {
        qsizetype i = at + key.size();
        // Another character here means a longer tag that merely begins with aName, such as $Wx
        // when W is sought; the search then goes on.
        if (i < aSpecial.size() && aSpecial.at(i) != QLatin1Char('=') && aSpecial.at(i) != QLatin1Char('$'))
            continue;
        if (i >= aSpecial.size() || aSpecial.at(i) != QLatin1Char('='))
            return true;
        const qsizetype start = ++i;
        int depth = 0;
        // A $ inside brackets belongs to the value: from $A=f($B)+1$C=2 the tag A gets f($B)+1, as
        // the depth is 1 at $B and 0 at $C. An opening bracket left unclosed lets the value run to
        // the end.
        for (; i < aSpecial.size(); ++i) {
            const QChar ch = aSpecial.at(i);
            if (ch == QLatin1Char('('))
                ++depth;
            else if (ch == QLatin1Char(')') && depth > 0)
                --depth;
            else if (ch == QLatin1Char('$') && depth == 0)
                break;
        }
        aValue = aSpecial.mid(start, i - start);
        return true;
    }
    return false;
}

QStringList StakeLines(const std::vector<TSectionExportRow> &aRows, const QString &aStakeTag,
                       const QString &aStakeAlias, std::vector<int> *aSources)
{
    QStringList lines;
    for (size_t i = 0; i < aRows.size(); ++i) {
        const TSectionExportRow &r = aRows[i];
        if (r.Nr.isEmpty() || r.X.isEmpty() || r.Y.isEmpty())
            continue;
        QString value;
        if (!SectionTagValue(r.Special, aStakeTag, value) && !SectionTagValue(r.Special, aStakeAlias, value))
            continue;
        // A tag without a value takes the row's main elevation.
        const double h = value.isEmpty() ? LooseStrToFloat(r.H) : LooseStrToFloat(value);
        lines << r.Nr + QLatin1Char(' ') + r.X + QLatin1Char(' ') + r.Y + QLatin1Char(' ') + InvariantFloatToStrF(h, 2);
        // Entry n names the row behind line n. The vector is appended to and not cleared, so it
        // must be empty on entry for the numbers to match.
        if (aSources)
            aSources->push_back(static_cast<int>(i));
    }
    return lines;
}

QStringList PointLines(const std::vector<TSectionExportRow> &aRows, std::vector<int> *aSources)
{
    QStringList lines;
    auto dotted = [](QString aText) { return aText.replace(QLatin1Char(','), QLatin1Char('.')); };
    for (size_t i = 0; i < aRows.size(); ++i) {
        const TSectionExportRow &r = aRows[i];
        if (r.X.isEmpty() || r.Y.isEmpty() || r.H.isEmpty() || r.H.startsWith(QLatin1Char('$')))
            continue;
        // An unnumbered point gets = in place of its number, so that the coordinates keep their
        // position in the line.
        lines << (r.Nr.isEmpty() ? QStringLiteral("=") : r.Nr) + QLatin1Char(' ') + dotted(r.X) + QLatin1Char(' ') +
                     dotted(r.Y) + QLatin1Char(' ') + dotted(r.H);
        if (aSources)
            aSources->push_back(static_cast<int>(i));
    }
    return lines;
}

QString HectometreLabel(double aMetres)
{
    const long long m = std::llround(aMetres);
    const long long a = m < 0 ? -m : m;
    // The sign is set apart since -250 / 1000 is 0 and would lose it: -250 gives -0+200. The rest
    // is cut to full hundreds, so 1234 reads 1+200.
    return (m < 0 ? QStringLiteral("-") : QString()) + QString::number(a / 1000) + QLatin1Char('+') +
           QString::number((a % 1000) / 100) + QStringLiteral("00");
}

QStringList HectometreMarkLines(const TSectionStation &aFirst, const std::vector<TSectionStation> &aVertices,
                                const QLocale &aLocale)
{
    QStringList lines;
    double d0 = aFirst.D, x0 = aFirst.X, y0 = aFirst.Y;
    if (!std::isfinite(d0))
        return lines;
    double m = std::trunc(d0 / 100) * 100;
    // The mark m runs on over the vertices. From 0 with vertices at 250 and 400, the first segment
    // gets marks 0, 100 and 200, the second 300. A mark on a vertex falls to the next segment,
    // where t is 0.
    for (const TSectionStation &v : aVertices) {
        if (!std::isfinite(v.D))
            continue;
        // Bounded: a section of 100 km has a thousand marks; a distance beyond that is no section.
        while (m < v.D && lines.size() < 1000000) {
            // Two vertices at the same distance: the mark lies on the vertex, not at an infinite point.
            const double t = v.D == d0 ? 0.0 : (m - d0) / (v.D - d0);
            const double x = x0 + (v.X - x0) * t;
            const double y = y0 + (v.Y - y0) * t;
            lines << TextIOFixed(aLocale, m / 1000, 1) + QLatin1Char(' ') + TextIOFixed(aLocale, x, 2) +
                         QLatin1Char(' ') + TextIOFixed(aLocale, y, 2) + QLatin1Char(' ') + HectometreLabel(m);
            m += 100;
        }
        d0 = v.D;
        x0 = v.X;
        y0 = v.Y;
    }
    return lines;
}

bool ProfileCrossingDistance(const std::vector<TSectionStation> &aProfile,
                             const std::vector<TSectionStation> &aSection, double &aDistance)
{
    if (aProfile.size() < 2 || aSection.size() < 2)
        return false;
    for (size_t i = 0; i + 1 < aProfile.size(); ++i) {
        const TSectionStation &p1 = aProfile[i];
        const TSectionStation &p2 = aProfile[i + 1];
        for (size_t j = 0; j + 1 < aSection.size(); ++j) {
            const TSectionStation &s1 = aSection[j];
            const TSectionStation &s2 = aSection[j + 1];
            long double x = 0, y = 0;
            int status = 0;
            LinesIntersectionExt(p1.X, p1.Y, p2.X, p2.Y, s1.X, s1.Y, s2.X, s2.Y, x, y, status);
            if (status == RvxLinesMeet) {
                // Measured in plan from the segment's start, not interpolated between p1.D and
                // p2.D: a start at 100 and a crossing 30 further on give 130.
                aDistance = p1.D + Distance2D(p1.X, p1.Y, static_cast<double>(x), static_cast<double>(y));
                return true;
            }
        }
    }
    return false;
}

QString KilometreText(double aMetres)
{
    // For 1234.567 m the quotient rounds to 1.235 and reads 1+235.
    return InvariantFloatToStrFExt(static_cast<long double>(aMetres) / 1000, 3).replace(QLatin1Char('.'), QLatin1Char('+'));
}

// All or nothing: at the first line that cannot be encoded aBytes is emptied, so that no shortened
// text is left to be written. aBadLine counts from 1, and 0 stands for none.
bool EncodeExportLines(const QStringList &aLines, QByteArray &aBytes, int &aBadLine, QString &aError)
{
    aBytes.clear();
    aBadLine = 0;
    aError.clear();
    for (qsizetype i = 0; i < aLines.size(); ++i) {
        const TAnsiText encoded = EncodeAnsi(aLines.at(i), DefaultAnsiCodePage);
        if (!encoded.Ok()) {
            aBadLine = static_cast<int>(i + 1);
            aError = encoded.CodePageKnown ? AnsiCharacterDescription(aLines.at(i), encoded.UnencodableAt)
                                           : QStringLiteral("windows-1250");
            aBytes.clear();
            return false;
        }
        aBytes += encoded.Bytes;
        aBytes += "\r\n";
    }
    return true;
}
