// Editing tools of the section table: cell evaluation, the table's context menu, the profile
// tools and the tools over chosen section files.
#include "CrossSectionTableTools.h"
#include "CrossSectionFrm.h"
#include "CrossSectionMultiple.h"

#include "AnsiCodePage.h"
#include "CadClientMessages.h"
#include "ControlState.h"
#include "GeoTableAbstract.h"
#include "IniFiles.h"
#include "InvariantNumbers.h"
#include "Lang.h"
#include "ReportNumbers.h"
#include "RvxHelmert.h"
#include "RvxStrUtils.h"
#include "RvxUtils.h"
#include "SimpleGrid.h"
#include "StdDialogs.h"
#include "SysErrors.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSaveFile>

#include <muParser.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// One parser per thread: building a parser defines its whole function table, which costs far
// more than evaluating a cell.
mu::Parser &TableToolsParser()
{
    // Each thread keeps its own parser for its whole life, so two threads never share the
    // expression set in it. SetExpr replaces the previous expression, so the returned reference is
    // for one evaluation at a time.
    thread_local mu::Parser parser;
    return parser;
}

// The test is case sensitive: "X" is no kind letter and falls into the suffix of the field before
// it. A kind letter cannot be part of a suffix either, since it starts the next field at once.
bool TableToolsIsKindLetter(QChar aChar)
{
    switch (aChar.unicode()) {
    case 'x': case 'y': case 'z': case 'h': case 'd': case 'c': case 't': case 'k': case 'n':
        return true;
    default:
        return false;
    }
}

// The text kinds "c", "t" and "n" fall through to aTyped, which comes back unchanged. A kind added
// here must also be added to TableToolsIsNumberKind, because EvaluateCellText asks that function
// first and does not get here for a kind it denies.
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

// Walks the descriptor field by field until the field number equals the column number. In "nx1y1"
// column 1 gives kind "n" with an empty suffix, column 2 gives "x" with "1" and column 3 gives "y"
// with "1". For column 0 or a column past the last field the result is false and both outputs keep
// their old contents.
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
        // The field runs up to the next kind letter or the end of the text; what lies between is
        // the suffix that ties the columns of one point together in EvaluateCell.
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

// Every comma is read as a decimal point, so "1,5*2" gives 3. aValue is written only on success; a
// syntax error, which muParser reports by an exception, leaves it as it was.
bool EvaluateExpression(const QString &aExpression, double &aValue)
{
    QString text = aExpression;
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    const std::string expr = text.toStdString();
    try {
        mu::Parser &parser = TableToolsParser();
        parser.SetExpr(expr);
        const double v = parser.Eval();
        // An infinite or undefined result, as a division by zero may give, counts as a failure, so
        // that such text does not reach a cell.
        if (!std::isfinite(v))
            return false;
        aValue = v;
        return true;
    } catch (const mu::Parser::exception_type &) {
        return false;
    }
}

// Works out the text a cell should show and changes nothing itself. Texts starting with "$", "&"
// or "#" pass unchanged, "=" starts a height lookup or an expression, and any other text is
// reformatted only in a column of a number kind. A column without a kind still gets its "="
// entries resolved.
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
        // "=H" followed by at least one character is taken as a point name in either letter case,
        // so "=h12" looks up point "12" and is not tried as an expression. A bare "=H" is too
        // short for a name and goes to the parser.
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
        // Columns with no kind or with a text kind have no number format of their own, so the
        // result of an "=" entry is written there as a height.
        return FormatHeight(value);
    }
    if (!hasKind)
        return aText;
    if (!TableToolsIsNumberKind(kind))
        return aText;
    double value = 0;
    try {
        value = InvariantStrToFloat(aText);
    } catch (const EOverflow &) {
        // Too large for any number: the entry stays as typed, as an expression that gives none.
        return aText;
    }
    return TableToolsFormatByKind(kind, value, aText);
}

// Replaces the typed text by its evaluated form and, in a point-name column (kind "n"), fills in
// the rest of that point. Row 0 holds the headings and column 0 the row marks, so neither is
// evaluated.
void EvaluateCell(TAbstractGeoTable *aTable, TCGrid &aGrid, int aCol, int aRow)
{
    if (aCol < 1 || aRow < 1 || aCol >= aGrid.ColCount() || aRow >= aGrid.RowCount())
        return;
    const QString typed = aGrid.Cells(aCol, aRow);
    // The cell is written back only when the text differs, so an entry that needs no change causes
    // no write to the grid.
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
    // A name the point table does not know leaves the row's other cells as they are, so
    // coordinates typed by hand survive.
    if (!aTable->GetPointByName(text, code, n, e, z))
        return;
    // A component equal to this value is treated as absent and its cell is left alone. The
    // comparison is exact, so the point table has to deliver precisely this number.
    constexpr double missing = 1e20;
    for (int p = 1; p < aGrid.ColCount(); ++p) {
        QChar k;
        QString q;
        // Only columns with the same suffix belong to the point. With "n1x1y1z1n2x2", a name
        // entered in column 1 fills columns 2 to 4 and leaves columns 5 and 6, which belong to the
        // second point.
        if (!SgiColumnKind(aGrid.SGI, p, k, q) || q != suffix)
            continue;
        // The northing goes to "x" and the easting to "y", the surveying order of the table. The
        // code, unlike the three numbers, is written even when it is empty.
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

// ---------------------------------------------------------------------------------------------
// Table tools on one grid
// ---------------------------------------------------------------------------------------------

namespace {

// Stands for "no limit". An empty minimum and an empty maximum are both passed on as this positive
// value; negated, it is the default minimum in TableToolsAskNumber.
constexpr double TableToolsNoBound = 1e99;

// A cell read as a number as the section's computations read cells: "." or "," as the decimal
// point, other characters (the "$" of a marked distance) dropped; unreadable texts count as 0.
double TableToolsNum(const QString &aText)
{
    return LooseStrToFloat(aText);
}

// A distance written back, with the "$" of a marked distance kept as the distance calculation
// keeps it.
QString TableToolsDistanceText(const QString &aOld, double aValue)
{
    return (aOld.startsWith(QLatin1Char('$')) ? QStringLiteral("$") : QString()) + FormatCoordinate(aValue);
}

// Any text in column 0 counts as a mark, not just the ">" that the tools write.
bool TableToolsMarked(const TCGrid &aGrid, int aRow)
{
    return !aGrid.Cells(0, aRow).isEmpty();
}

const QString &TableToolsMark()
{
    static const QString mark(QStringLiteral(">"));
    return mark;
}

// Tab and the other control characters end a field, and so does "|". The carriage return is among
// them, which is why PasteIntoGrid drops one field from a line ending in it.
bool TableToolsIsFieldSeparator(QChar aChar)
{
    return aChar.unicode() < 32 || aChar == QLatin1Char('|');
}

} // namespace

// Each "*" in the pattern stands for the cell's own text: "*a" turns "12" into "12a". A pattern
// without "*" overwrites every cell of the column and an empty one clears it. Headings stay, and
// the caller recalculates the distances.
void FillGridColumn(TCGrid &aGrid, int aCol, const QString &aPattern)
{
    if (aCol < 1 || aCol >= aGrid.ColCount())
        return;
    for (int r = 1; r < aGrid.RowCount(); ++r) {
        QString text = aPattern;
        text.replace(QLatin1Char('*'), aGrid.Cells(aCol, r));
        aGrid.SetCells(aCol, r, text);
    }
}

// Takes the first selected range, or the current cell when nothing is selected. A block that
// touches the headings or the mark column gives an empty text, and then nothing is cut either. One
// empty cell also gives an empty text, so the callers cannot tell the two cases apart and treat
// both as nothing to do.
QString CopyGridSelection(TCGrid &aGrid, bool aCut)
{
    int left = aGrid.Col(), right = aGrid.Col(), top = aGrid.Row(), bottom = aGrid.Row();
    const QList<QTableWidgetSelectionRange> ranges = aGrid.selectedRanges();
    if (!ranges.isEmpty()) {
        left = ranges.first().leftColumn();
        right = ranges.first().rightColumn();
        top = ranges.first().topRow();
        bottom = ranges.first().bottomRow();
    }
    if (left < 1 || right < 1 || top < 1 || bottom < 1)
        return QString();
    QStringList lines;
    for (int r = top; r <= bottom; ++r) {
        QStringList cells;
        for (int c = left; c <= right; ++c) {
            // The cell is read before a cut empties it; the other order would put empty texts on
            // the clipboard.
            cells << aGrid.Cells(c, r);
            if (aCut)
                aGrid.SetCells(c, r, QString());
        }
        lines << cells.join(QLatin1Char('\t'));
    }
    return lines.join(QStringLiteral("\r\n"));
}

// Writes the text as a block whose top left corner is the current cell, or row 1 and column 1 if
// the cursor stands on a heading or mark. Missing rows are added, while fields beyond the last
// column are dropped. The caller has to renew the point count and the distances.
void PasteIntoGrid(TCGrid &aGrid, const QString &aText)
{
    const int row0 = std::max(aGrid.Row(), 1);
    const int col0 = std::max(aGrid.Col(), 1);
    QStringList lines = aText.split(QLatin1Char('\n'));
    // The line break closing the last line starts no line of its own.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (int i = 0; i < lines.size(); ++i) {
        const int row = row0 + i;
        if (row >= aGrid.RowCount())
            aGrid.SetRowCount(row + 1);
        // Empty fields are kept, so that a copied block with empty cells lands cell for cell.
        QStringList fields(QString{});
        for (const QChar ch : lines[i]) {
            if (TableToolsIsFieldSeparator(ch))
                fields << QString();
            else
                fields.last() += ch;
        }
        // The carriage return of a Windows line end has opened one more, empty field. Without
        // dropping it, "a", tab, "b" with such an ending would also clear the cell to the right of
        // "b".
        if (lines[i].endsWith(QLatin1Char('\r')))
            fields.removeLast();
        for (int k = 0; k < fields.size(); ++k)
            if (col0 + k < aGrid.ColCount())
                aGrid.SetCells(col0 + k, row, fields[k]);
    }
}

// Mode 1 marks every row, mode 0 clears every mark, and any other value inverts them.
void MarkGridRows(TCGrid &aGrid, int aMode)
{
    for (int r = 1; r < aGrid.RowCount(); ++r) {
        if (aMode == 1)
            aGrid.SetCells(0, r, TableToolsMark());
        else if (aMode == 0)
            aGrid.SetCells(0, r, QString());
        else
            aGrid.SetCells(0, r, TableToolsMarked(aGrid, r) ? QString() : TableToolsMark());
    }
}

// Marks are only added: rows marked earlier stay marked, so calls for several columns gather all
// rows with a gap in one of them.
void MarkRowsWithEmptyCells(TCGrid &aGrid, int aCol)
{
    if (aCol < 0 || aCol >= aGrid.ColCount())
        return;
    for (int r = 1; r < aGrid.RowCount(); ++r)
        if (aGrid.Cells(aCol, r).isEmpty())
            aGrid.SetCells(0, r, TableToolsMark());
}

// Removes the marked rows and returns their number. The heading and one data row remain in any
// case: with rows 1 to 3 all marked, rows 3 and 2 go and row 1 stays, still marked, and the result
// is 2.
int DeleteMarkedRows(TCGrid &aGrid)
{
    int deleted = 0;
    // The earlier painting state is restored afterwards, not simply switched on, so a caller that
    // has already suspended painting keeps it suspended.
    const bool updates = aGrid.updatesEnabled();
    aGrid.setUpdatesEnabled(false);
    // The walk goes upwards because removing a row shifts those below it; going down, the row
    // after a removed one would be skipped.
    for (int r = aGrid.RowCount() - 1; r >= 1 && aGrid.RowCount() > 2; --r)
        if (TableToolsMarked(aGrid, r)) {
            aGrid.removeRow(r);
            ++deleted;
        }
    aGrid.setUpdatesEnabled(updates);
    return deleted;
}

// Finds the points that can go without moving the profile line by more than the tolerance, and
// marks them in column 0; nothing is deleted. The result is the number of marks set, and
// DeleteMarkedRows can then remove the rows. Marks from before are overwritten, except when the
// early return finds no usable columns or rows.
int SimplifyProfile(TCGrid &aGrid, int aDistCol, int aValueCol, const QList<int> &aIgnoredCols, double aTolerance,
                    const std::function<double(const QString &)> &aValueOf)
{
    const int rows = aGrid.RowCount();
    if (aDistCol < 1 || aValueCol < 1 || aDistCol >= aGrid.ColCount() || aValueCol >= aGrid.ColCount() || rows < 2)
        return 0;
    const double tol = std::max(aTolerance, 0.0);
    // A little slack for rounding: points exactly on the line must pass with a tolerance of 0.
    const double slack = tol + 1e-9;
    // None is a row outside the profile, with no value or no distance, and it is not marked at the
    // end. Candidate may still be dropped, while Kept is final and also serves as the start of a
    // new walk.
    enum : char { None = 0, Candidate = '.', Kept = 'x' };
    std::vector<char> mark(rows, None);
    std::vector<bool> gap(rows, false);
    std::vector<double> px(rows, 0.0), py(rows, 0.0);
    const QString gapText = QStringLiteral("$=");
    for (int r = 1; r < rows; ++r) {
        const QString value = aGrid.Cells(aValueCol, r);
        // A value of "$=" breaks the profile: the points on either side of it must not be joined
        // by a line.
        gap[r] = value == gapText;
        if (value.isEmpty() || gap[r] || aGrid.Cells(aDistCol, r).isEmpty())
            continue;
        mark[r] = Candidate;
        px[r] = TableToolsNum(aGrid.Cells(aDistCol, r));
        // The callback lets the caller turn a cell that is no plain number into an elevation;
        // without it the text is read directly.
        py[r] = aValueOf ? aValueOf(value) : TableToolsNum(value);
    }
    // Every piece between gaps keeps its first and its last point.
    for (int pass = 0; pass < 2; ++pass) {
        bool start = true;
        for (int i = 1; i < rows; ++i) {
            // The first pass runs downwards and keeps the first point of each piece, the second
            // runs from the last row up to row 1 and keeps the last point. Because both ends are
            // kept, the walk below steps straight from one piece to the next and drops nothing
            // across a gap.
            const int r = pass == 0 ? i : rows - i;
            if (gap[r])
                start = true;
            else if (mark[r] != None && start) {
                mark[r] = Kept;
                start = false;
            }
        }
    }
    // A point that carries anything else stays.
    std::vector<bool> ignored(aGrid.ColCount(), false);
    // These columns do not count as extra content: the mark is rewritten at the end, and the value
    // and the distance are what the line itself stands for. Text in any other column not listed by
    // the caller keeps its point.
    ignored[0] = true;
    ignored[aValueCol] = true;
    ignored[aDistCol] = true;
    for (int c : aIgnoredCols)
        if (c >= 0 && c < aGrid.ColCount())
            ignored[c] = true;
    std::vector<int> cand;
    for (int r = 1; r < rows; ++r) {
        if (mark[r] == None)
            continue;
        cand.push_back(r);
        if (mark[r] == Kept)
            continue;
        for (int c = 1; c < aGrid.ColCount(); ++c)
            if (!ignored[c] && !aGrid.Cells(c, r).isEmpty()) {
                mark[r] = Kept;
                break;
            }
    }
    // The walk from each kept point as far as the points passed over stay within the tolerance
    // of the straight line. The lines through the start point that pass within the tolerance of
    // a point form a wedge of directions; the line to the next point is good when its direction
    // lies in the wedges of all the points passed over, so each step costs O(1).
    constexpr double pi = 3.14159265358979323846;
    // The list holds kept points and candidates in row order. Its first and last entries are
    // always kept, as they are the ends of the first and the last piece.
    const std::size_t n = cand.size();
    std::size_t c = 0;
    while (c < n && mark[cand[c]] != Kept)
        ++c;
    while (c + 1 < n) {
        const int rc = cand[c];
        bool bounded = false, empty = false;
        double lo = 0, hi = 0, maxR = 0;
        // A direction and its opposite describe the same line through the start point. The angle
        // is therefore moved by whole half turns until it lies within a quarter turn of the
        // wedge's centre; otherwise directions on either side of the half-turn jump of atan2 would
        // seem far apart.
        auto nearCentre = [&](double aAngle) {
            const double centre = (lo + hi) / 2;
            while (aAngle - centre > pi / 2)
                aAngle -= pi;
            while (aAngle - centre < -pi / 2)
                aAngle += pi;
            return aAngle;
        };
        // Narrows the common wedge by one more point passed over. A point 10 away with a slack of
        // 0.1 allows about 0.01 radian to either side of its own direction, so far points narrow
        // the wedge more than near ones.
        auto addWedge = [&](int aRow) {
            const double dx = px[aRow] - px[rc], dy = py[aRow] - py[rc];
            const double r = std::hypot(dx, dy);
            maxR = std::max(maxR, r);
            // A point this close to the start lies within the tolerance of every line through it
            // and sets no limit; the arcsine would also have no value for a ratio above 1. Its
            // distance has already gone into maxR, which reachable needs.
            if (r <= slack || empty)
                return;
            const double w = std::asin(slack / r);
            double phi = std::atan2(dy, dx);
            if (!bounded) {
                lo = phi - w;
                hi = phi + w;
                bounded = true;
                return;
            }
            phi = nearCentre(phi);
            lo = std::max(lo, phi - w);
            hi = std::min(hi, phi + w);
            empty = lo > hi;
        };
        // Tells whether the straight line from the start to this row passes close enough to all
        // points between them. Once the wedge is empty no later point can be reached, because
        // wedges only shrink.
        auto reachable = [&](int aRow) {
            if (empty)
                return false;
            const double dx = px[aRow] - px[rc], dy = py[aRow] - py[rc];
            // A point that coincides with the start gives no direction. It can be reached only if
            // all points passed over lie within the slack of the start itself.
            if (std::hypot(dx, dy) < 1e-12)
                return maxR <= slack;
            if (!bounded)
                return true;
            const double theta = nearCentre(std::atan2(dy, dx));
            return theta >= lo && theta <= hi;
        };
        // The point next to the start is accepted without a test, as nothing lies between them. So
        // every walk moves on by at least one point and the outer loop ends.
        std::size_t farthest = c + 1;
        std::size_t next = n;
        for (std::size_t j = c + 1; j < n; ++j) {
            const int rj = cand[j];
            // When a point is out of reach, the one before it is kept and becomes the next start.
            // With tolerance 0.1 and points (0,0), (1,0), (2,0), (3,5), the last is outside the
            // wedge of about 0.05 left by (2,0); that point is kept and only (1,0) is dropped.
            if (j > c + 1 && !reachable(rj)) {
                mark[cand[farthest]] = Kept;
                next = farthest;
                break;
            }
            farthest = j;
            if (mark[rj] == Kept) {
                next = j;
                break;
            }
            addWedge(rj);
        }
        if (next >= n)
            break;
        c = next;
    }
    int dropped = 0;
    for (int r = 1; r < rows; ++r) {
        const bool drop = mark[r] == Candidate;
        dropped += drop ? 1 : 0;
        // Column 0 is written for every data row, so the marks show this result alone and do not
        // mix with an earlier selection.
        aGrid.SetCells(0, r, drop ? TableToolsMark() : QString());
    }
    return dropped;
}

// Turns round the leading rows that have a distance, stopping at the first row without one; rows
// after it stay where they are. Returns the number of rows turned, 0 if there are none or the
// distance column is missing.
int ReverseSectionRows(TCGrid &aGrid, int aDistCol, int aSegCol)
{
    if (aDistCol < 1 || aDistCol >= aGrid.ColCount())
        return 0;
    int p = 0;
    while (p + 1 < aGrid.RowCount() && !aGrid.Cells(aDistCol, p + 1).isEmpty())
        ++p;
    if (p == 0)
        return 0;
    // Read before the loop, which turns the last row's distance into 0. Distances 0, 4, 10 become
    // 10, 6, 0 and, after the rows are exchanged, 0, 6, 10. A section that did not start at 0 does
    // so afterwards.
    const double length = TableToolsNum(aGrid.Cells(aDistCol, p));
    for (int r = 1; r <= p; ++r)
        aGrid.SetCells(aDistCol, r,
                       TableToolsDistanceText(aGrid.Cells(aDistCol, r), length - TableToolsNum(aGrid.Cells(aDistCol, r))));
    // A segment's description stands at its first point: moved to the point that becomes first.
    if (aSegCol >= 1 && aSegCol < aGrid.ColCount()) {
        // Each description moves down to the row where its segment ended, which is where it starts
        // once reversed. With "A" in row 1, "B" in row 2 and nothing in row 3, the column becomes
        // empty, "A", "B"; the exchange of rows then gives "B", "A", empty.
        QString carried;
        for (int r = 1; r <= p; ++r) {
            const QString cell = aGrid.Cells(aSegCol, r);
            if (cell.isEmpty())
                continue;
            aGrid.SetCells(aSegCol, r, carried);
            carried = cell;
        }
        aGrid.SetCells(aSegCol, p, carried);
    }
    // Rows are exchanged in pairs from the outside in; with an odd number the middle row stays.
    // Column 0 is included, so a mark moves with its row.
    for (int i = 1; i <= p / 2; ++i) {
        const QStringList a = aGrid.Rows(i);
        const QStringList b = aGrid.Rows(p + 1 - i);
        for (int c = 0; c < aGrid.ColCount(); ++c) {
            aGrid.SetCells(c, i, c < b.size() ? b[c] : QString());
            aGrid.SetCells(c, p + 1 - i, c < a.size() ? a[c] : QString());
        }
    }
    return p;
}

namespace {

// For these tags the whole value after "=" is handed on as an elevation. Letter case does not
// matter, and a tag missing from the list keeps its value when the section is moved in height.
bool TableToolsIsElevationTag(const QString &aName)
{
    static const QStringList names{QStringLiteral("zw"), QStringLiteral("wl"),    QStringLiteral("pp"),
                                   QStringLiteral("re"), QStringLiteral("palik"), QStringLiteral("mark")};
    for (const QString &n : names)
        if (aName.compare(n, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The value of a pipe tag may hold more than its height, so TranslateSpecialCell shifts only the
// number at its start.
bool TableToolsIsPipeTag(const QString &aName)
{
    return aName.compare(QStringLiteral("przewod"), Qt::CaseInsensitive) == 0 ||
           aName.compare(QStringLiteral("pipe"), Qt::CaseInsensitive) == 0;
}

// The number at the start of a text (after blanks) shifted; the rest stays.
QString TableToolsShiftLeadingNumber(const QString &aText, double aDelta, double aMin, double aMax)
{
    // Splits the text into blanks, number and rest, and passes on only the number. From "
    // 101.50/0.3" that is "101.50", while the blank and "/0.3" are put back as they were. A minus
    // sign is accepted only as the first character, and a text that does not begin with a number
    // comes back unchanged.
    int start = 0;
    while (start < aText.size() && aText.at(start) == QLatin1Char(' '))
        ++start;
    int end = start;
    while (end < aText.size() &&
           (aText.at(end).isDigit() || aText.at(end) == QLatin1Char('.') || aText.at(end) == QLatin1Char(',') ||
            (end == start && aText.at(end) == QLatin1Char('-'))))
        ++end;
    if (end == start)
        return aText;
    QString shifted;
    IncrementNumberInText(aText.mid(start, end - start), aDelta, aMin, aMax, shifted);
    return aText.left(start) + shifted + aText.mid(end);
}

} // namespace

// Shifts the heights held in the tags of one cell and puts the cell together again in the same
// order. In "a$zw=101.5$b" only "101.5" is changed; the text "a" and the tag "$b", which has no
// value, are copied.
QString TranslateSpecialCell(const QString &aSpecial, double aDelta, double aMin, double aMax)
{
    // Split into the text before the first tag and the tags ("$" outside parentheses).
    QStringList parts(QString{});
    // A "$" inside parentheses belongs to the value of the current tag and must not start a new
    // one. A closing parenthesis without an opening one is ignored, so the depth cannot fall below
    // 0 and hide the tags that follow.
    int depth = 0;
    for (const QChar ch : aSpecial) {
        if (ch == QLatin1Char('('))
            ++depth;
        else if (ch == QLatin1Char(')') && depth > 0)
            --depth;
        if (ch == QLatin1Char('$') && depth == 0)
            parts << QString();
        parts.last() += ch;
    }
    QString out = parts.first();
    for (int i = 1; i < parts.size(); ++i) {
        const QString &tag = parts[i];
        // The first "=" separates name and value, so further "=" signs stay inside the value.
        const int eq = tag.indexOf(QLatin1Char('='));
        if (eq < 0) {
            out += tag;
            continue;
        }
        const QString name = tag.mid(1, eq - 1);
        const QString value = tag.mid(eq + 1);
        QString shifted = value;
        if (TableToolsIsElevationTag(name))
            IncrementNumberInText(value, aDelta, aMin, aMax, shifted);
        else if (TableToolsIsPipeTag(name))
            shifted = TableToolsShiftLeadingNumber(value, aDelta, aMin, aMax);
        out += tag.left(eq + 1) + shifted;
    }
    return out;
}

// Only descriptions starting with "@" carry a height, in the seven characters after that sign. The
// text from the ninth character on is appended unchanged, so a height written wider than seven
// characters would be cut in two.
QString TranslateDescriptionCell(const QString &aDescription, double aDelta, double aMin, double aMax)
{
    if (!aDescription.startsWith(QLatin1Char('@')))
        return aDescription;
    QString height;
    IncrementNumberInText(aDescription.mid(1, 7), aDelta, aMin, aMax, height);
    return QLatin1Char('@') + height + aDescription.mid(8);
}

// Puts the old name in place of each "*", so "P_*" with "12" gives "P_12". An empty result means
// the name was refused. Slashes, backslashes and colons are refused because the caller joins the
// name to the file's folder, and the file has to stay there.
QString RenamedSectionFileName(const QString &aExpandedTemplate, const QString &aOldName)
{
    QString name = aExpandedTemplate;
    name.replace(QLatin1Char('*'), aOldName);
    if (name.trimmed().isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QString();
    for (const QChar ch : name)
        if (ch == QLatin1Char('/') || ch == QLatin1Char('\\') || ch == QLatin1Char(':') || ch.unicode() < 32)
            return QString();
    return name;
}

// ---------------------------------------------------------------------------------------------
// Window commands
// ---------------------------------------------------------------------------------------------

namespace {

QString TableToolsMsg(const char *aKey, const char *aDefault)
{
    return TranslateUserMsg(QLatin1String(aKey), QString::fromUtf8(aDefault));
}

// The caption of one of the window's items by object name, without "..." and accelerators (the
// title of its input boxes).
QString TableToolsCaption(TCrossSectionFrm &F, const char *aName, const char *aDefault)
{
    QString text = QString::fromUtf8(aDefault);
    // A command that is already in the window lends its current caption, so the input box follows
    // the language of the menu; the default serves when no such action is found.
    if (auto *action = F.findChild<QAction *>(QLatin1String(aName)))
        text = action->text();
    text.remove(QLatin1Char('&'));
    if (text.endsWith(QLatin1String("...")))
        text.chop(3);
    return text;
}

// A number asked in an input box: an answer that is not a number is refused and asked again; with
// aAllowEmpty an empty answer is taken (aValue empty). False on Cancel.
bool TableToolsAskNumber(TCrossSectionFrm &F, const QString &aTitle, const QString &aPrompt, QString &aValue,
                         double &aNumber, bool aAllowEmpty, double aMinimum = -TableToolsNoBound)
{
    // The typed text stays in aValue, so a refused answer is offered again for correction. A
    // number below aMinimum is refused with the same message as a text that is no number. An
    // accepted empty answer leaves aNumber untouched, so the caller has to look at the text.
    while (true) {
        if (!AskSectionInput(F, aTitle, aPrompt, aValue))
            return false;
        const QString text = aValue.trimmed();
        if (text.isEmpty() && aAllowEmpty)
            return true;
        if (IsFloatStr(text)) {
            aNumber = TableToolsNum(text);
            if (aNumber >= aMinimum)
                return true;
        }
        CadClientMessageDlg(TableToolsMsg("msgNotANumber", "Niepoprawna liczba") + QStringLiteral(": ") + aValue,
                            TMsgDlgType::mtError, mbOK, 0);
    }
}

// Columns with these headings cannot be renamed, deleted or chosen as the main elevation column;
// letter case does not matter.
bool TableToolsIsFixedTitle(const QString &aTitle)
{
    for (const char *t : {"Nr", "Stn", "x", "y"})
        if (aTitle.compare(QLatin1String(t), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Every column without another role counts as a column of heights. The roles are column numbers
// held by the window, so ResolveColumns must have run since the last change of columns.
bool TableToolsIsValueColumn(const TCrossSectionFrm &F, int aCol)
{
    return aCol >= 1 && aCol != F.ColNr && aCol != F.ColX && aCol != F.ColY && aCol != F.ColDist &&
           aCol != F.ColSpecial && aCol != F.ColPlDesc && aCol != F.ColPtDesc;
}

QString TableToolsColumnTitle(const TCrossSectionFrm &F, int aCol)
{
    QString title = F.StG2->Cells(aCol, 0);
    if (title.startsWith(QLatin1Char('$')))
        title.remove(0, 1);
    return title;
}

// Saves the open section of a run under its own path; a failure fails that file of the run.
void TableToolsSave(TCrossSectionFrm &F)
{
    if (!F.WriteProjectFile(F.FActiveFilePath))
        throw Exception(F.LastFileError);
}

// The action belongs to aOwner, while the form is the context of the connection, so the command is
// no longer called once the form is gone. The object name matters, because captions and states are
// later looked up by it.
QAction *TableToolsAction(TCrossSectionFrm &F, QWidget *aOwner, const char *aName, const QString &aCaption,
                          std::function<void(TCrossSectionFrm &)> aCommand)
{
    auto *action = new QAction(aCaption, aOwner);
    action->setObjectName(QLatin1String(aName));
    TCrossSectionFrm *form = &F;
    QObject::connect(action, &QAction::triggered, form, [form, aCommand] { aCommand(*form); });
    return action;
}

// Distances are recalculated when a key is released in the table, except in the distance column
// (the user is typing the distances there).
class TTableToolsKeyFilter : public QObject
{
public:
    explicit TTableToolsKeyFilter(TCrossSectionFrm &aForm) : QObject(&aForm), FForm(aForm) {}
    bool eventFilter(QObject *aWatched, QEvent *aEvent) override
    {
        // The event is only observed and then passed on, so the table still handles the key
        // itself.
        if (aEvent->type() == QEvent::KeyRelease && FForm.StG2->Col() != FForm.ColDist)
            FForm.CalculateDistances();
        return QObject::eventFilter(aWatched, aEvent);
    }

private:
    TCrossSectionFrm &FForm;
};

} // namespace

// Creates the table's commands as actions of the grid, which serves both their shortcuts and the
// context menu, and adds the file and tools commands to the given menus. Either menu may be null
// and is then skipped. It is meant to run once per window, as a second call would add every item
// again.
void BuildTableToolsMenus(TCrossSectionFrm &F, QMenu *aFileMenu, QMenu *aToolsMenu)
{
    TCGrid *grid = F.StG2;
    auto add = [&](const char *aName, const char *aCaption, std::function<void(TCrossSectionFrm &)> aCommand) {
        QAction *a = TableToolsAction(F, grid, aName, QString::fromUtf8(aCaption), std::move(aCommand));
        // The order of these calls is the order of the items in the context menu.
        grid->addAction(a);
        return a;
    };
    auto separator = [&] {
        auto *s = new QAction(grid);
        s->setSeparator(true);
        grid->addAction(s);
    };
    separator();
    add("MenuItemInsertRow", "Wstaw wiersz", MenuItemInsertRowClick);
    add("MenuItemDeleteRow", "Kasuj wiersz", MenuItemDeleteRowClick);
    add("MenuItemInsertColumn", "Wstaw kolumnę", MenuItemInsertColumnClick);
    add("MenuItemDeleteColumn", "Kasuj kolumnę", MenuItemDeleteColumnClick);
    add("MenuItemRenameColumn", "Zmień nazwę kolumny...", MenuItemRenameColumnClick);
    add("MenuItemFillColumn", "Wypełnij kolumnę...", MenuItemFillColumnClick);
    add("MenuItemMainCrossSectionElev", "Przekrój główny", MenuItemMainCrossSectionElevClick)->setCheckable(true);
    separator();
    add("MenuItemSelectUnselectRow", "Zaznacz / odznacz wiersz", MenuItemSelectUnselectRowClick);
    add("MenuItemSelectAllRows", "Zaznacz wszystkie", MenuItemSelectAllRowsClick);
    add("MenuItemUnelectAllRows", "Odznacz wszystkie", MenuItemUnelectAllRowsClick);
    add("MenuItemInvertRowsSelection", "Odwróć zaznaczenie", MenuItemInvertRowsSelectionClick);
    add("MenuItemSelectRowsForEmptyCellsInColumn", "Zaznacz wiersze dla pustych komórek w kolumnie",
        MenuItemSelectRowsForEmptyCellsInColumnClick);
    add("MenuItemDeleteSelected", "Usuń zaznaczone", MenuItemDeleteSelectedClick);
    separator();
    // The clipboard keys belong to the table only while no cell editor is open: the editor has the
    // focus then, and a shortcut bound to the table alone leaves the editor its own keys.
    for (auto [name, caption, key, command] :
         {std::tuple{"MenuItemTableCut", "Wytnij", QKeySequence::Cut, &MenuItemTableCutClick},
          std::tuple{"MenuItemTableCopy", "Kopiuj", QKeySequence::Copy, &MenuItemTableCopyClick},
          std::tuple{"MenuItemTablePaste", "Wklej", QKeySequence::Paste, &MenuItemTablePasteClick}}) {
        QAction *a = add(name, caption, command);
        a->setShortcut(key);
        a->setShortcutContext(Qt::WidgetShortcut);
    }
    separator();
    add("MenuItemAddValueToDistances", "Dodaj wartość do odległości...", MenuItemAddValueToDistancesClick);
    add("MenuItemSimplifyCrossSection", "Uprość przekrój...", MenuItemSimplifyCrossSectionClick);
    add("MenuItemCalcMissingCoordinates2", "Oblicz brakujące współrzędne", MenuItemCalcMissingCoordinates2Click);

    // The context menu is built when it opens, so that its items follow the current column.
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    auto *popup = new QMenu(&F);
    popup->setObjectName(QStringLiteral("PopupMenuTable"));
    TCrossSectionFrm *form = &F;
    QObject::connect(grid, &QWidget::customContextMenuRequested, form, [form, popup, grid](const QPoint &aAt) {
        // Clearing the menu does not destroy the actions, since the grid owns them. It is filled
        // with whatever actions the grid has at that moment, so tools that add their own later
        // also appear.
        popup->clear();
        popup->addActions(grid->actions());
        // Check marks, enabled states and the shared caption are brought up to date before the
        // menu is shown.
        PopupMenuTablePopup(*form);
        popup->popup(grid->viewport()->mapToGlobal(aAt));
    });
    grid->installEventFilter(new TTableToolsKeyFilter(F));
    // The seed drawing's file name is used as one argument: double quotes never belong to it.
    QLineEdit *seed = F.FilenameEditSeed;
    // Setting the text raises the same signal again; by then it holds no quote, so the second call
    // does nothing and the recursion ends.
    QObject::connect(seed, &QLineEdit::textChanged, form, [seed](const QString &aText) {
        if (aText.contains(QLatin1Char('"')))
            seed->setText(QString(aText).remove(QLatin1Char('"')));
    });

    if (aFileMenu) {
        QAction *a = TableToolsAction(F, aFileMenu, "MenuItemFileOpenNext", QStringLiteral("Otwórz następny"),
                                      MenuItemFileOpenNextClick);
        // Placed before the fourth entry of the file menu. With fewer entries the lookup gives
        // null and the item goes to the end.
        aFileMenu->insertAction(aFileMenu->actions().value(3), a);
    }
    if (aToolsMenu) {
        auto tool = [&](QMenu *aMenu, const char *aName, const char *aCaption,
                        std::function<void(TCrossSectionFrm &)> aCommand) {
            aMenu->addAction(TableToolsAction(F, aMenu, aName, QString::fromUtf8(aCaption), std::move(aCommand)));
        };
        aToolsMenu->addSeparator();
        tool(aToolsMenu, "MenuItemElevationTranslation", "Translacja wysokości...", MenuItemElevationTranslationClick);
        tool(aToolsMenu, "MenuItemReplaceTextInDescriptions", "Zamień tekst w opisach...",
             MenuItemReplaceTextInDescriptionsClick);
        tool(aToolsMenu, "MenuItemChangeAdvanced", "Zmień (zaawansowane)...", MenuItemChangeAdvancedClick);
        tool(aToolsMenu, "MenuItemReverseCrossSection", "Odwróć przekrój...", MenuItemReverseCrossSectionClick);
        QMenu *refine = aToolsMenu->addMenu(QStringLiteral("Zagęść opisy punktów"));
        refine->setObjectName(QStringLiteral("MenuItemRefinePointDescriptions"));
        tool(refine, "Zagopispunktu1", "Wszystkie...", Zagopispunktu1Click);
        tool(refine, "MenuItemRefinePointDescriptionsCenter", "Środek...", MenuItemRefinePointDescriptionsCenterClick);
        tool(aToolsMenu, "MenuItemConvertTerrainDescToPointDesc", "Konwertuj opisy odcinków na opisy punktów...",
             MenuItemConvertTerrainDescToPointDescClick);
        tool(aToolsMenu, "MenuItemCalcMissingCoordinates", "Oblicz brakujące współrzędne",
             MenuItemCalcMissingCoordinatesClick);
        tool(aToolsMenu, "MenuItemRenameFiles", "Zmień nazwy plików...", MenuItemRenameFilesClick);
        tool(aToolsMenu, "MenuItemChangeOptionsMulti",
             "Ustaw takie same opcje przekroju jak bieżący przekrój dla wybranych przekrojów...",
             MenuItemChangeOptionsMultiClick);
    }
}

// Adapts the menu to the current column. The main-section item is checked when the heading equals
// the title in the section's options, and it is enabled, like renaming and deleting, only for
// columns without a fixed heading.
void PopupMenuTablePopup(TCrossSectionFrm &F)
{
    const int col = F.StG2->Col();
    const QString title = col >= 0 ? F.StG2->Cells(col, 0) : QString();
    const bool editable = col >= 1 && !TableToolsIsFixedTitle(title);
    if (auto *main = F.findChild<QAction *>(QStringLiteral("MenuItemMainCrossSectionElev"))) {
        main->setChecked(col >= 1 && title == F.EditColH0->text());
        main->setEnabled(editable);
    }
    for (const char *name : {"MenuItemRenameColumn", "MenuItemDeleteColumn"})
        if (auto *a = F.findChild<QAction *>(QLatin1String(name)))
            a->setEnabled(editable);
    // The caption follows the one of the tools menu (translated with the window).
    auto *calc = F.findChild<QAction *>(QStringLiteral("MenuItemCalcMissingCoordinates"));
    auto *calc2 = F.findChild<QAction *>(QStringLiteral("MenuItemCalcMissingCoordinates2"));
    if (calc && calc2)
        calc2->setText(calc->text());
}

void MenuItemInsertRowClick(TCrossSectionFrm &F)
{
    if (F.StG2->Row() >= 1)
        F.StG2->InsRow();
}

void MenuItemDeleteRowClick(TCrossSectionFrm &F)
{
    if (F.StG2->Row() >= 1)
        F.StG2->DelRow();
    F.CalculateDistances();
}

void MenuItemInsertColumnClick(TCrossSectionFrm &F)
{
    const int col = F.StG2->Col();
    if (col < 1)
        return;
    QString title;
    if (!AskSectionInput(F, TableToolsCaption(F, "MenuItemInsertColumn", "Wstaw kolumnę"),
                         TableToolsMsg("msgColumnTitle", "Nazwa kolumny") + QLatin1Char(':'), title))
        return;
    // The title is asked for first, so that Cancel leaves the table as it was. The column numbers
    // kept by the window are stale after the insertion until ResolveColumns runs.
    F.StG2->InsCol();
    F.StG2->SetCells(col, 0, title);
    F.ResolveColumns();
}

void MenuItemDeleteColumnClick(TCrossSectionFrm &F)
{
    const int col = F.StG2->Col();
    if (col < 1 || TableToolsIsFixedTitle(F.StG2->Cells(col, 0)))
        return;
    F.StG2->DelCol();
    F.ResolveColumns();
}

void MenuItemRenameColumnClick(TCrossSectionFrm &F)
{
    const int col = F.StG2->Col();
    if (col < 1 || TableToolsIsFixedTitle(F.StG2->Cells(col, 0)))
        return;
    const QString old = F.StG2->Cells(col, 0);
    QString title = old;
    if (!AskSectionInput(F, TableToolsCaption(F, "MenuItemRenameColumn", "Zmień nazwę kolumny"),
                         TableToolsMsg("msgColumnTitle", "Nazwa kolumny") + QLatin1Char(':'), title))
        return;
    F.StG2->SetCells(col, 0, title);
    // A column named in the section's options keeps its role under the new title.
    for (QLineEdit *e : {F.EditColH0, F.EditColDist, F.EditColPlDesc, F.EditColPtDesc})
        if (!old.isEmpty() && e->text().compare(old, Qt::CaseInsensitive) == 0)
            e->setText(title);
    // Runs last, when the heading and the option fields agree again.
    F.ResolveColumns();
}

void MenuItemFillColumnClick(TCrossSectionFrm &F)
{
    const int col = F.StG2->Col();
    if (col < 1)
        return;
    QString text = QStringLiteral("*");
    if (!AskSectionInput(F, TableToolsCaption(F, "MenuItemFillColumn", "Wypełnij kolumnę"),
                         TableToolsMsg("msgEnterText", "Podaj tekst (* - istniejący tekst)") + QLatin1Char(':'), text))
        return;
    FillGridColumn(*F.StG2, col, text);
    F.CalculateDistances();
}

void MenuItemMainCrossSectionElevClick(TCrossSectionFrm &F)
{
    const int col = F.StG2->Col();
    if (col < 1 || TableToolsIsFixedTitle(F.StG2->Cells(col, 0)) || F.StG2->Cells(col, 0) == F.EditColH0->text())
        return;
    F.EditColH0->setText(F.StG2->Cells(col, 0));
    F.ResolveColumns();
}

void MenuItemSelectUnselectRowClick(TCrossSectionFrm &F)
{
    const int row = F.StG2->Row();
    if (row >= 1)
        F.StG2->SetCells(0, row, TableToolsMarked(*F.StG2, row) ? QString() : TableToolsMark());
}

void MenuItemSelectAllRowsClick(TCrossSectionFrm &F) { MarkGridRows(*F.StG2, 1); }
void MenuItemUnelectAllRowsClick(TCrossSectionFrm &F) { MarkGridRows(*F.StG2, 0); }
void MenuItemInvertRowsSelectionClick(TCrossSectionFrm &F) { MarkGridRows(*F.StG2, 2); }

void MenuItemSelectRowsForEmptyCellsInColumnClick(TCrossSectionFrm &F)
{
    if (F.StG2->Col() >= 1)
        MarkRowsWithEmptyCells(*F.StG2, F.StG2->Col());
}

void MenuItemDeleteSelectedClick(TCrossSectionFrm &F)
{
    if (DeleteMarkedRows(*F.StG2) > 0) {
        F.UpdatePointCount();
        F.CalculateDistances();
    }
}

void MenuItemTableCopyClick(TCrossSectionFrm &F)
{
    const QString text = CopyGridSelection(*F.StG2, false);
    // An empty text, from a refused block or a single empty cell, does not replace what the
    // clipboard holds.
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

void MenuItemTableCutClick(TCrossSectionFrm &F)
{
    // The cells are emptied during this call. An empty result means that no content was removed,
    // so returning at once loses nothing.
    const QString text = CopyGridSelection(*F.StG2, true);
    if (text.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(text);
    F.CalculateDistances();
}

void MenuItemTablePasteClick(TCrossSectionFrm &F)
{
    const QString text = QGuiApplication::clipboard()->text();
    if (text.isEmpty())
        return;
    PasteIntoGrid(*F.StG2, text);
    // Pasting may have added rows, so the points are counted again before the distances are
    // calculated.
    F.UpdatePointCount();
    F.CalculateDistances();
}

// Adds the value to every filled distance and leaves empty cells empty, as a 0 there would turn a
// row without a distance into a point. A marked distance keeps its "$": "$12" plus 3 is written as
// 15 with the "$" in front.
void AddValueToDistances(TCrossSectionFrm &F, double aValue)
{
    F.ResolveColumns();
    if (aValue == 0 || F.ColDist < 1)
        return;
    for (int r = 1; r < F.StG2->RowCount(); ++r) {
        const QString cell = F.StG2->Cells(F.ColDist, r);
        if (!cell.isEmpty())
            F.StG2->SetCells(F.ColDist, r, TableToolsDistanceText(cell, TableToolsNum(cell) + aValue));
    }
}

void MenuItemAddValueToDistancesClick(TCrossSectionFrm &F)
{
    QString text = QStringLiteral("0");
    double value = 0;
    if (!TableToolsAskNumber(F, TableToolsCaption(F, "MenuItemAddValueToDistances", "Dodaj wartość do odległości"),
                             TableToolsMsg("msgValue", "Wartość") + QLatin1Char(':'), text, value, false))
        return;
    AddValueToDistances(F, value);
}

void MenuItemSimplifyCrossSectionClick(TCrossSectionFrm &F)
{
    F.ResolveColumns();
    const int col = F.StG2->Col();
    // Only a height column can be simplified; with the cursor on a coordinate, distance or
    // description column the command does nothing.
    if (!TableToolsIsValueColumn(F, col) || col >= F.StG2->ColCount() || F.ColDist < 1)
        return;
    QString text = QStringLiteral("0");
    double tolerance = 0;
    if (!TableToolsAskNumber(F,
                             TableToolsCaption(F, "MenuItemSimplifyCrossSection", "Uprość przekrój") +
                                 QStringLiteral(": ") + TableToolsColumnTitle(F, col),
                             TableToolsMsg("msgMaximumDistance", "Maksymalna odległość") + QLatin1Char(':'), text,
                             tolerance, false, 0.0))
        return;
    // Coordinates and point numbers are listed as ignored, or almost every measured point would be
    // kept for them. Only marks are set, so the user can look at them before "Usuń zaznaczone"
    // removes the rows.
    SimplifyProfile(*F.StG2, F.ColDist, col, {F.ColX, F.ColY, F.ColNr}, tolerance,
                    [&F](const QString &aCell) { return F.CellElevation(aCell); });
}

// Looks in the folder of the active file and takes the next "*.prt" name in sorted order: after
// "a.prt" comes "b.prt". The result is empty for the last file, for an empty path and for a file
// that is not in the list.
QString NextSectionFile(const QString &aActivePath)
{
    if (aActivePath.isEmpty())
        return QString();
    const QFileInfo active(aActivePath);
    const QDir dir = active.absoluteDir();
    const QStringList names = dir.entryList({QStringLiteral("*.prt")}, QDir::Files, QDir::Name);
    const int at = names.indexOf(active.fileName());
    if (at < 0 || at + 1 >= names.size())
        return QString();
    return dir.filePath(names[at + 1]);
}

void MenuItemFileOpenNextClick(TCrossSectionFrm &F)
{
    const QString next = NextSectionFile(F.FActiveFilePath);
    if (next.isEmpty())
        return;
    // The open section is saved before it is left; if that fails it stays open with its changes,
    // and the next file is not loaded.
    if (!F.WriteProjectFile(F.FActiveFilePath)) {
        CadClientMessageDlg(F.LastFileError, TMsgDlgType::mtError, mbOK, 0);
        return;
    }
    F.OpenFile(next, true);
}

// Gives coordinates to rows that have a distance but none yet, from the line through two
// neighbouring vertices. With vertices at distance 0 (X 100, Y 200) and 10 (X 110, Y 200), a row
// at 4 gets X 104 and Y 200, and one after them at 12 gets X 112. Returns true only if a row was
// filled, which decides whether a file is saved.
bool CalcMissingCoordinates(TCrossSectionFrm &F, int aFirstRow)
{
    F.ResolveColumns();
    F.UpdatePointCount();
    if (F.ColDist < 1 || F.ColX < 1 || F.ColY < 1 || !F.FindVertexRows())
        return false;
    TCGrid &g = *F.StG2;
    // Only vertices with both coordinates and a distance can carry the line, and at least two are
    // needed. They are gathered from the whole section, even when filling starts further down.
    std::vector<int> vertices;
    for (int r = 1; r <= F.ptcount; ++r)
        if (F.IsVertexRow(r) && F.RowHasXY(r) && !g.Cells(F.ColDist, r).isEmpty())
            vertices.push_back(r);
    if (vertices.size() < 2)
        return false;
    bool any = false;
    int fitA = -1, fitB = -1;
    long double xm = 0, ym = 0, Xm = 0, Ym = 0, a = 0, b = 0;
    for (int r = std::max(aFirstRow, 1); r <= F.ptcount; ++r) {
        // Existing coordinates are not overwritten. Rows filled here do not join the vertices, so
        // rounding in one of them does not carry over to the next.
        if (g.Cells(F.ColDist, r).isEmpty() || F.RowHasXY(r))
            continue;
        // The vertices around the row; before the first or after the last the nearest two, so
        // that the point is extrapolated along the line.
        auto below = std::lower_bound(vertices.begin(), vertices.end(), r);
        // The pair is chosen by row number, not by distance. With vertices in rows 2, 5 and 9, row
        // 3 uses 2 and 5, row 7 uses 5 and 9, row 1 uses 2 and 5, and row 12 uses 5 and 9.
        std::size_t ib = below == vertices.end() ? vertices.size() - 1 : std::size_t(below - vertices.begin());
        if (ib == 0)
            ib = 1;
        const int ra = vertices[ib - 1], rb = vertices[ib];
        // Rows between the same two vertices share one fit, which is computed again only when the
        // pair changes.
        if (ra != fitA || rb != fitB) {
            THelmertPoint pts[2];
            pts[0].x = TableToolsNum(g.Cells(F.ColDist, ra));
            pts[0].X = TableToolsNum(g.Cells(F.ColX, ra));
            pts[0].Y = TableToolsNum(g.Cells(F.ColY, ra));
            pts[1].x = TableToolsNum(g.Cells(F.ColDist, rb));
            pts[1].X = TableToolsNum(g.Cells(F.ColX, rb));
            pts[1].Y = TableToolsNum(g.Cells(F.ColY, rb));
            long double scale = 0, rotation = 0, rms = 0, rmsX = 0, rmsY = 0;
            try {
                if (!HelmertFit(2, pts, xm, ym, Xm, Ym, a, b, scale, rotation, rms, rmsX, rmsY))
                    continue;
            } catch (const std::exception &) {
                // Two vertices at the same distance give no line.
                fitA = fitB = -1;
                continue;
            }
            fitA = ra;
            fitB = rb;
        }
        long double x = 0, y = 0;
        // On the section line a point is its distance along the first axis with 0 across it; the
        // fit carries that to the plan coordinates.
        HelmertTransformPoint(TableToolsNum(g.Cells(F.ColDist, r)), 0, a, b, xm, ym, Xm, Ym, x, y);
        g.SetCells(F.ColX, r, FormatCoordinate(double(x)));
        g.SetCells(F.ColY, r, FormatCoordinate(double(y)));
        any = true;
    }
    return any;
}

void MenuItemCalcMissingCoordinatesClick(TCrossSectionFrm &F)
{
    ProcessFiles(F, [&F] {
        // A file in which nothing was missing is not written again.
        if (CalcMissingCoordinates(F, 1))
            TableToolsSave(F);
    });
}

void MenuItemCalcMissingCoordinates2Click(TCrossSectionFrm &F)
{
    // Works on the open table from the current row down and saves nothing; the rows above keep
    // their gaps.
    CalcMissingCoordinates(F, std::max(F.StG2->Row(), 1));
}

// Shifts every height of the section, choosing the method by the role of the column: tags in the
// special column, the "@" height in point descriptions, and the plain number in height columns.
// Numbers, coordinates, distances and segment descriptions fall through all branches and stay. The
// limits are handed on to IncrementNumberInText.
void TranslateElevations(TCrossSectionFrm &F, double aDelta, double aMin, double aMax)
{
    F.ResolveColumns();
    TCGrid &g = *F.StG2;
    for (int r = 1; r < g.RowCount(); ++r)
        for (int c = 1; c < g.ColCount(); ++c) {
            const QString cell = g.Cells(c, r);
            if (cell.isEmpty())
                continue;
            QString out = cell;
            if (c == F.ColSpecial)
                out = TranslateSpecialCell(cell, aDelta, aMin, aMax);
            else if (c == F.ColPtDesc)
                out = TranslateDescriptionCell(cell, aDelta, aMin, aMax);
            // A "#" cell names a point of the table (its height moves with the table); "$" cells
            // are markers.
            else if (TableToolsIsValueColumn(F, c) && !cell.startsWith(QLatin1Char('#')) &&
                     !cell.startsWith(QLatin1Char('$')))
                IncrementNumberInText(cell, aDelta, aMin, aMax, out);
            if (out != cell)
                g.SetCells(c, r, out);
        }
}

void MenuItemElevationTranslationClick(TCrossSectionFrm &F)
{
    const QString title = TableToolsCaption(F, "MenuItemElevationTranslation", "Translacja wysokości");
    const QString optional = TableToolsMsg("msgOptional", "opcjonalnie").toLower();
    QString deltaText = QStringLiteral("0"), minText, maxText;
    double delta = 0, lo = TableToolsNoBound, hi = TableToolsNoBound;
    if (!TableToolsAskNumber(F, title, QStringLiteral("delta H:"), deltaText, delta, false) ||
        !TableToolsAskNumber(F, title, QStringLiteral("min H (") + optional + QStringLiteral("):"), minText, lo, true) ||
        !TableToolsAskNumber(F, title, QStringLiteral("max H (") + optional + QStringLiteral("):"), maxText, hi, true))
        return;
    // An empty answer means no limit, whatever number the variable holds after the questions.
    if (minText.trimmed().isEmpty())
        lo = TableToolsNoBound;
    if (maxText.trimmed().isEmpty())
        hi = TableToolsNoBound;
    if (delta == 0)
        return;
    // The answers are asked for once and used for every chosen file.
    ProcessFiles(F, [&] {
        TranslateElevations(F, delta, lo, hi);
        TableToolsSave(F);
    });
}

namespace {

// The two questions of the text replacements; false on Cancel.
bool TableToolsAskOldNew(TCrossSectionFrm &F, const QString &aTitle, QString &aOld, QString &aNew)
{
    return AskSectionInput(F, aTitle, TableToolsMsg("msgOld", "stary").toLower() + QLatin1Char(':'), aOld) &&
           AskSectionInput(F, aTitle, TableToolsMsg("msgNew", "nowy").toLower() + QLatin1Char(':'), aNew);
}

} // namespace

// Changes both description columns, in the counted point rows only. A column that the section does
// not have is skipped, and an empty search text changes nothing.
void ReplaceTextInDescriptions(TCrossSectionFrm &F, const QString &aOld, const QString &aNew)
{
    F.ResolveColumns();
    F.UpdatePointCount();
    if (aOld.isEmpty())
        return;
    for (int c : {F.ColPlDesc, F.ColPtDesc}) {
        if (c < 1 || c >= F.StG2->ColCount())
            continue;
        for (int r = 1; r <= F.ptcount; ++r) {
            QString cell = F.StG2->Cells(c, r);
            ReplaceAll(cell, aOld, aNew);
            F.StG2->SetCells(c, r, cell);
        }
    }
}

void MenuItemReplaceTextInDescriptionsClick(TCrossSectionFrm &F)
{
    QString oldText, newText;
    if (!TableToolsAskOldNew(F, TableToolsCaption(F, "MenuItemReplaceTextInDescriptions", "Zamień tekst w opisach"),
                             oldText, newText))
        return;
    ProcessFiles(F, [&] {
        ReplaceTextInDescriptions(F, oldText, newText);
        TableToolsSave(F);
    });
}

namespace {

// Rewrites a section file with every occurrence of aOld replaced, from a copy kept as aCopy, in
// the file's own encoding; the file is replaced only when written whole.
void TableToolsReplaceInFile(const QString &aPath, const QString &aCopy, const QString &aOld, const QString &aNew)
{
    // QFile::copy does not overwrite, so a copy left by the previous file has to go first. The new
    // copy is not deleted afterwards and holds the text from before the change until the next run
    // replaces it.
    QFile::remove(aCopy);
    if (!QFile::copy(aPath, aCopy))
        throw Exception(TableToolsMsg("msgCannotCreateFile", "Nie można utworzyć pliku:") + QLatin1Char(' ') + aCopy);
    QFile in(aCopy);
    if (!in.open(QIODevice::ReadOnly))
        throw Exception(TableToolsMsg("msgFileUnreadable", "Nie można odczytać pliku:") + QLatin1Char(' ') + aCopy);
    TIniEncoding encoding = TIniEncoding::Utf8;
    // The encoding found while decoding is used again for writing, so the file keeps the one it
    // had.
    QString text = DecodeIniText(in.readAll(), encoding);
    in.close();
    // Replacing line by line means that a match cannot run across a line end. A carriage return
    // stays at the end of its line and is written back with it.
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines)
        ReplaceAll(line, aOld, aNew);
    text = lines.join(QLatin1Char('\n'));
    QByteArray bytes;
    if (encoding == TIniEncoding::Windows1250) {
        const TAnsiText ansi = EncodeAnsi(text, 1250);
        // A replacement text may hold a character that Windows-1250 lacks. That is found before
        // the target is opened, so the section file is still unchanged when the error is raised.
        if (!ansi.Ok())
            throw Exception(TableToolsMsg("msgCharacterNotInCodePage", "Znaku nie ma w stronie kodowej pliku:") +
                            QLatin1Char(' ') +
                            (ansi.CodePageKnown ? AnsiCharacterDescription(text, ansi.UnencodableAt) : QString()));
        bytes = ansi.Bytes;
    } else {
        if (encoding == TIniEncoding::Utf8Bom)
            bytes = QByteArray("\xEF\xBB\xBF");
        bytes += text.toUtf8();
    }
    QSaveFile out(aPath);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw Exception(TableToolsMsg("msgCannotWriteFile", "Nie można zapisać pliku:") + QLatin1Char(' ') + aPath);
}

} // namespace

// Works on the text of the whole file, so headings and options can change as well as cells. An
// empty search text ends the command before any file is touched.
void MenuItemChangeAdvancedClick(TCrossSectionFrm &F)
{
    QString oldText, newText;
    if (!TableToolsAskOldNew(F, TableToolsCaption(F, "MenuItemChangeAdvanced", "Zmień (zaawansowane)"), oldText,
                             newText) ||
        oldText.isEmpty())
        return;
    ProcessFiles(F, [&] {
        // The path is copied because the same file is opened again below, after its text was
        // changed behind the window's back.
        const QString path = F.FActiveFilePath;
        TableToolsReplaceInFile(path, F.ProjDir + QStringLiteral("prt.tmp"), oldText, newText);
        // The window shows the file as it now is.
        if (!F.OpenFile(path, false))
            throw Exception(F.LastFileError);
    });
}

void MenuItemReverseCrossSectionClick(TCrossSectionFrm &F)
{
    ProcessFiles(F, [&F] {
        // The column roles are resolved for each file, since each may have its columns in a
        // different order.
        F.ResolveColumns();
        ReverseSectionRows(*F.StG2, F.ColDist, F.ColPlDesc);
        F.UpdatePointCount();
        TableToolsSave(F);
    });
}

// Carries point descriptions down into the rows that lack one. With "grass", empty, "grass /
// ditch", empty, "palik" the two empty rows get "grass" and "ditch", and the last becomes "palik
// ditch". Returns false, with the row in aStopRow and no cell changed, if the first row has no
// description or "palik" follows a slash.
bool CompletePointDescriptions(TCrossSectionFrm &F, bool aCentre, int &aStopRow)
{
    F.ResolveColumns();
    aStopRow = -1;
    TCGrid &g = *F.StG2;
    const int pc = F.ColPtDesc, dc = F.ColDist;
    if (pc < 1 || dc < 1 || g.RowCount() < 2)
        return true;
    // The text to carry starts as the first row's whole description; if that row has a distance
    // and a slash, the loop below shortens it to the part after the slash.
    QString running = g.Cells(pc, 1);
    if (running.isEmpty()) {
        aStopRow = 1;
        return false;
    }
    std::vector<int> rows;
    for (int r = 1; r < g.RowCount(); ++r)
        if (!g.Cells(dc, r).isEmpty())
            rows.push_back(r);
    // Without aCentre every row may be filled; with it, only those picked below, one for each run
    // of rows without a description.
    std::vector<bool> chosen(g.RowCount(), !aCentre);
    if (aCentre && !rows.empty()) {
        // Rows are chosen by their index, never by their distance text (which may repeat or be
        // part of another one).
        std::vector<bool> described(g.RowCount(), false);
        for (int r : rows)
            described[r] = !g.Cells(pc, r).isEmpty();
        // A last row without a description is always filled. It then counts as described, so that
        // the run above it has a lower end.
        if (!described[rows.back()]) {
            chosen[rows.back()] = true;
            described[rows.back()] = true;
        }
        for (int i = int(rows.size()) - 1; i >= 1;) {
            if (described[rows[i]]) {
                --i;
                continue;
            }
            const int last = i;
            while (i >= 1 && !described[rows[i]])
                --i;
            // rows[i] is the described row above the run, rows[last + 1] the one below it.
            if (last + 1 >= int(rows.size()))
                continue;
            const double top = TableToolsNum(g.Cells(dc, rows[i]));
            // Half the distance between the described rows around the run. Between 10 and 20 with
            // empty rows at 12, 14 and 17, the offsets from the middle are 3, 1 and 2, so the row
            // at 14 is chosen. Of two equally near rows the upper one wins.
            const double half = (TableToolsNum(g.Cells(dc, rows[last + 1])) - top) / 2;
            int best = -1;
            double bestOff = 0;
            for (int k = i + 1; k <= last; ++k) {
                const double off = std::abs(TableToolsNum(g.Cells(dc, rows[k])) - top - half);
                if (best < 0 || off < bestOff) {
                    best = rows[k];
                    bestOff = off;
                }
            }
            if (best > 0)
                chosen[best] = true;
        }
    }
    std::vector<std::pair<int, QString>> changes;
    for (int r : rows) {
        const QString p = g.Cells(pc, r);
        // The blanks are removed for the comparison only; the cell keeps its own spelling when
        // text is added to it.
        QString bare = p;
        RemoveSpaces(bare);
        const int slash = p.indexOf(QLatin1Char('/'));
        // Only a description with a slash changes the text carried on, to what follows the first
        // slash. One without a slash leaves the earlier text in force for the rows below.
        if (slash >= 0) {
            running = p.mid(slash + 1).trimmed();
            if (running.contains(QStringLiteral("palik"))) {
                aStopRow = r;
                return false;
            }
        } else if (chosen[r]) {
            if (bare == QLatin1String("palik"))
                changes.emplace_back(r, p + QLatin1Char(' ') + running);
            else if (p.isEmpty())
                changes.emplace_back(r, running);
        }
    }
    // The new texts are written only after all rows have been read, so a stop halfway leaves the
    // table as it was.
    for (const auto &[r, text] : changes)
        g.SetCells(pc, r, text);
    return true;
}

namespace {

void TableToolsCompleteChosen(TCrossSectionFrm &F, bool aCentre)
{
    bool stopped = false;
    QString stopFile;
    int stopRow = -1;
    ProcessFiles(F, [&] {
        // The run itself goes on after a stop, but the remaining files are neither changed nor
        // saved. Files completed before it have already been saved.
        if (stopped)
            return;
        if (!CompletePointDescriptions(F, aCentre, stopRow)) {
            stopped = true;
            stopFile = F.FActiveFilePath;
            return;
        }
        TableToolsSave(F);
    });
    // The window shows the file that could not be completed, at the row that stopped it.
    if (stopped && F.OpenFile(stopFile, false))
        F.StG2->setCurrentCell(stopRow, F.ColPtDesc >= 1 ? F.ColPtDesc : 1);
}

} // namespace

void Zagopispunktu1Click(TCrossSectionFrm &F) { TableToolsCompleteChosen(F, false); }
void MenuItemRefinePointDescriptionsCenterClick(TCrossSectionFrm &F) { TableToolsCompleteChosen(F, true); }

// Writes the segment descriptions as texts at the points where segments meet. "road", "grass", "="
// and "field" in successive rows give "road", "road / grass", "grass-koniec" and "field", with the
// end word in the window's language. An "=" that closes a segment in the last row adds no text.
// The segment column itself is not changed.
void ConvertSegmentDescriptions(TCrossSectionFrm &F)
{
    F.ResolveColumns();
    F.UpdatePointCount();
    const int gc = F.ColPlDesc, pc = F.ColPtDesc;
    if (F.ptcount <= 0 || gc < 1 || pc < 1)
        return;
    const QString end = TableToolsMsg("msgEnd", "koniec");
    QString previous;
    for (int r = 1; r <= F.ptcount; ++r) {
        const QString g = F.StG2->Cells(gc, r);
        if (g.isEmpty())
            continue;
        QString text;
        if (previous.isEmpty())
            text = g;
        else if (g != QLatin1String("="))
            text = previous + QStringLiteral(" / ") + g;
        else if (r != F.ptcount)
            text = previous + QLatin1Char('-') + end;
        // After "=" no segment is open, so the next description stands alone and is not joined to
        // the one before.
        previous = g == QLatin1String("=") ? QString() : g;
        if (text.isEmpty())
            continue;
        const QString old = F.StG2->Cells(pc, r);
        // A description already at the point is kept after the new text, separated by a comma.
        F.StG2->SetCells(pc, r, old.isEmpty() ? text : text + QStringLiteral(", ") + old);
    }
}

void MenuItemConvertTerrainDescToPointDescClick(TCrossSectionFrm &F)
{
    ProcessFiles(F, [&F] {
        ConvertSegmentDescriptions(F);
        TableToolsSave(F);
    });
}

void MenuItemRenameFilesClick(TCrossSectionFrm &F)
{
    const bool polish = CurrentLanguageName() == QLatin1String("Polski");
    QString tmpl = polish ? QStringLiteral("RZEKA___10_ppr_0*_$km_") + QDate::currentDate().toString(QStringLiteral("yy"))
                          : QStringLiteral("*");
    if (!AskSectionInput(F, TableToolsCaption(F, "MenuItemRenameFiles", "Zmień nazwy plików"),
                         TableToolsMsg("msgTemplate", "Szablon") + QLatin1Char(':'), tmpl))
        return;
    ProcessFiles(F, [&] {
        const QFileInfo info(F.FActiveFilePath);
        // Placeholders are expanded for each opened section first, and "*" is replaced afterwards,
        // so the old file name is not itself searched for placeholders. The complete base name
        // keeps inner dots: "P1.2.prt" gives "P1.2", and ".prt" is added back below.
        const QString name = RenamedSectionFileName(F.ExpandDescriptionPlaceholders(tmpl), info.completeBaseName());
        if (name.isEmpty())
            throw Exception(TableToolsMsg("msgBadFileName", "Niepoprawna nazwa pliku:") + QLatin1Char(' ') +
                            F.ExpandDescriptionPlaceholders(tmpl));
        const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
        const QString target = info.absoluteDir().filePath(name + suffix);
        // A template that yields the present name leaves the file alone; without this the check
        // for an existing file would stop on the file itself.
        if (target == info.absoluteFilePath())
            return;
        // Another file of that name is never replaced.
        if (QFileInfo::exists(target))
            throw Exception(TableToolsMsg("msgFileExists", "Plik już istnieje:") + QLatin1Char(' ') + name + suffix);
        if (!QFile::rename(info.absoluteFilePath(), target))
            throw Exception(TableToolsMsg("msgCannotWriteFile", "Nie można zapisać pliku:") + QLatin1Char(' ') + target);
        // The window follows the file to its new name, so a later save does not create the old one
        // again.
        F.SetActiveFilePath(target);
    });
}

void MenuItemChangeOptionsMultiClick(TCrossSectionFrm &F)
{
    // The options are read back from the file, so what the window shows has to be saved first;
    // without a saved file there is no source.
    if (!F.SaveProject() || F.FActiveFilePath.isEmpty())
        return;
    const QString source = QFileInfo(F.FActiveFilePath).absoluteFilePath();
    // This list decides which options are copied. The table and any control not named here keep
    // what the target section has.
    const QList<QObject *> controls{
        F.ChBdm,          F.ChBodh,         F.ChBMTxt,       F.ChBRTxt,         F.ChBlpdt,
        F.ChBoppt,        F.ChBTabZ,        F.ChBLegend,     F.ChBOod,          F.ChBOodOdKonca,
        F.ChBkm,          F.ChBhm,          F.ChBTabNrp,     F.ChBdh,           F.CBdhfrmt,
        F.VEh_tab,        F.VEfonth_tab,    F.VEsot,         F.VEfontH_tabop,   F.VEfontH_opisprzekr,
        F.CBOpisPrzekr,   F.CBOpisPrzekr2,  F.VEOpisPrzekrX, F.VEOpisPrzekrY,   F.VEOpisPrzekr2X,
        F.VEOpisPrzekr2Y, F.EditMtxtPerc,   F.MemoOpisPrzekr, F.MemoOpisPrzekr2, F.EditColH0,
        F.EditColDist,    F.EditColPlDesc,  F.EditColPtDesc};
    ProcessFiles(F, [&] {
        // The source may be among the chosen files and is left alone. Both paths are made
        // absolute, so a relative path to the same file is recognised too.
        if (QFileInfo(F.FActiveFilePath).absoluteFilePath() == source)
            return;
        TIniFile ini(source);
        ReadControlsState(ini, controls);
        // The copied options include the titles of the height, distance and description columns,
        // so the column roles are worked out again before the section is saved.
        F.ResolveColumns();
        TableToolsSave(F);
    });
}
