// Editing tools of the section table: cell evaluation.
#include "CrossSectionTableTools.h"

#include "GeoTableAbstract.h"
#include "InvariantNumbers.h"
#include "ReportNumbers.h"
#include "SimpleGrid.h"

#include <muParser.h>

#include <cmath>
#include <string>

namespace {

// One parser per thread: building a parser defines its whole function table, which costs far
// more than evaluating a cell.
mu::Parser &TableToolsParser()
{
    thread_local mu::Parser parser;
    return parser;
}

bool TableToolsIsKindLetter(QChar aChar)
{
    switch (aChar.unicode()) {
    case 'x': case 'y': case 'z': case 'h': case 'd': case 'c': case 't': case 'k': case 'n':
        return true;
    default:
        return false;
    }
}

QString TableToolsFormatByKind(QChar aKind, double aValue, const QString &aTyped)
{
    switch (aKind.unicode()) {
    case 'x':
    case 'y':
        return FormatCoordinate(aValue);
    case 'd':
        return FormatDistance(aValue);
    case 'h':
    case 'z':
        return FormatHeight(aValue);
    case 'k':
        return InvariantFloatToStrF(aValue, 4);
    default:
        return aTyped;
    }
}

bool TableToolsIsNumberKind(QChar aKind)
{
    switch (aKind.unicode()) {
    case 'x': case 'y': case 'd': case 'h': case 'z': case 'k':
        return true;
    default:
        return false;
    }
}

} // namespace

bool SgiColumnKind(const QString &aSgi, int aCol, QChar &aKind, QString &aSuffix)
{
    if (aCol < 1)
        return false;
    int field = 0;
    int i = 0;
    const int n = aSgi.size();
    while (i < n) {
        // A field starts at a kind letter; anything before the first letter belongs to no column.
        if (!TableToolsIsKindLetter(aSgi.at(i))) {
            ++i;
            continue;
        }
        int end = i + 1;
        while (end < n && !TableToolsIsKindLetter(aSgi.at(end)))
            ++end;
        if (++field == aCol) {
            aKind = aSgi.at(i);
            aSuffix = aSgi.mid(i + 1, end - i - 1);
            return true;
        }
        i = end;
    }
    return false;
}

bool EvaluateExpression(const QString &aExpression, double &aValue)
{
    QString text = aExpression;
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    const std::string expr = text.toStdString();
    try {
        mu::Parser &parser = TableToolsParser();
        parser.SetExpr(expr);
        const double v = parser.Eval();
        if (!std::isfinite(v))
            return false;
        aValue = v;
        return true;
    } catch (const mu::Parser::exception_type &) {
        return false;
    }
}

QString EvaluateCellText(TAbstractGeoTable *aTable, const QString &aSgi, int aCol, const QString &aText)
{
    if (aText.isEmpty())
        return aText;
    const QChar first = aText.at(0);
    if (first == QLatin1Char('$') || first == QLatin1Char('&') || first == QLatin1Char('#'))
        return aText;
    QChar kind;
    QString suffix;
    const bool hasKind = SgiColumnKind(aSgi, aCol, kind, suffix);
    if (first == QLatin1Char('=')) {
        double value = 0;
        bool resolved = false;
        if (aText.size() > 2 && aText.at(1).toUpper() == QLatin1Char('H')) {
            QString code;
            double n = 0, e = 0, z = 0;
            if (aTable && aTable->GetPointByName(aText.mid(2), code, n, e, z)) {
                value = z;
                resolved = true;
            }
        } else if (aText.size() > 1) {
            resolved = EvaluateExpression(aText.mid(1), value);
        }
        // An entry that cannot be resolved stays as typed: formatting it would turn it into 0.
        if (!resolved)
            return aText;
        // The value itself is formatted by the column kind, so a column with more decimals than
        // heights keeps them.
        if (hasKind && TableToolsIsNumberKind(kind))
            return TableToolsFormatByKind(kind, value, aText);
        return FormatHeight(value);
    }
    if (!hasKind)
        return aText;
    if (TableToolsIsNumberKind(kind))
        return TableToolsFormatByKind(kind, InvariantStrToFloat(aText), aText);
    return aText;
}

void EvaluateCell(TAbstractGeoTable *aTable, TCGrid &aGrid, int aCol, int aRow)
{
    if (aCol < 1 || aRow < 1 || aCol >= aGrid.ColCount() || aRow >= aGrid.RowCount())
        return;
    const QString typed = aGrid.Cells(aCol, aRow);
    const QString text = EvaluateCellText(aTable, aGrid.SGI, aCol, typed);
    if (text != typed)
        aGrid.SetCells(aCol, aRow, text);
    if (text.isEmpty() || !aTable)
        return;
    QChar kind;
    QString suffix;
    if (!SgiColumnKind(aGrid.SGI, aCol, kind, suffix) || kind != QLatin1Char('n'))
        return;
    QString code;
    double n = 0, e = 0, z = 0;
    if (!aTable->GetPointByName(text, code, n, e, z))
        return;
    constexpr double missing = 1e20;
    for (int p = 1; p < aGrid.ColCount(); ++p) {
        QChar k;
        QString q;
        if (!SgiColumnKind(aGrid.SGI, p, k, q) || q != suffix)
            continue;
        if (k == QLatin1Char('x') && n != missing)
            aGrid.SetCells(p, aRow, FormatCoordinate(n));
        else if (k == QLatin1Char('y') && e != missing)
            aGrid.SetCells(p, aRow, FormatCoordinate(e));
        else if (k == QLatin1Char('z') && z != missing)
            aGrid.SetCells(p, aRow, FormatHeight(z));
        else if (k == QLatin1Char('c'))
            aGrid.SetCells(p, aRow, code);
    }
}

void EvaluateCell(TAbstractGeoTable *aTable, TCGrid &aGrid)
{
    EvaluateCell(aTable, aGrid, aGrid.Col(), aGrid.Row());
}
