/*
 * Keeps a table of object definitions and walks it as a tree, giving each leaf its resolved CAD
 * attributes. Row 0 holds the column headers, row 1 is a work row, row 2 holds the defaults and
 * definitions start at row 3. WalkDefinitions goes depth first: PrepareRow copies an entry into
 * row 1, fills it from its ancestors and replaces its placeholders, and the leaf handler then
 * reads row 1 together with eit, ent and eic. GetCell and SetCell go to the grid or, between
 * BufferCells and DropBuffer, to a copy of it. UpdateColIds has to run after a table is loaded and
 * before a walk, because the attribute methods find their cells through the col_ fields it sets.
 */
#include "TrelvoCsvTools.h"

#include "CadLinkServices.h"
#include "Lang.h"
#include "RvxGridCsv.h"
#include "RvxStrUtils.h"
#include "RvxUtils.h"

namespace {

// The id that row 1 carries in place of the id of the entry copied into it.
const QString cTrelvoLastAttr = QStringLiteral("_last_attr");
// The parent id of the top-level entries: the walk starts with the rows that name it as their
// parent.
const QString cTrelvoDefaultAttr = QStringLiteral("_default_attr");

bool TrelvoIsMicroStation(int aPlatform)
{
    return aPlatform == 1 || aPlatform == 2;
}

bool TrelvoIsAcadFamily(int aPlatform)
{
    // The built-in editor (50) keeps its drawing as AutoCAD's DXF, as the batch link writes it.
    return aPlatform == 11 || aPlatform == 12 || aPlatform == 21 || aPlatform == 50;
}

// On failure aValue is overwritten with 0, so a caller must look at the result before it uses the
// value.
bool TrelvoToInt(const QString &aText, int &aValue)
{
    bool ok = false;
    aValue = aText.trimmed().toInt(&ok);
    return ok;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TObjDefGridTable
// ---------------------------------------------------------------------------------------------

void TObjDefGridTable::SetColCount(int aCount)
{
    FColCount = std::max(0, aCount);
    for (QStringList &row : FRows)
        row.resize(FColCount);
    // Only columns that are new get the default width; the ones that stay keep theirs.
    FWidths.resize(static_cast<size_t>(FColCount), cObjDefDefaultColWidth);
}

void TObjDefGridTable::SetRowCount(int aCount)
{
    FRows.resize(static_cast<size_t>(std::max(0, aCount)));
    // A row that resize has just added is an empty list. Cells and SetCells check against
    // FColCount and then index the row directly, so every row must have exactly that many cells.
    for (QStringList &row : FRows)
        row.resize(FColCount);
}

QString TObjDefGridTable::Cells(int aCol, int aRow) const
{
    if (aCol < 0 || aCol >= FColCount || aRow < 0 || aRow >= RowCount())
        return {};
    return FRows[static_cast<size_t>(aRow)].at(aCol);
}

void TObjDefGridTable::SetCells(int aCol, int aRow, const QString &aValue)
{
    if (aCol < 0 || aCol >= FColCount || aRow < 0 || aRow >= RowCount())
        return;
    FRows[static_cast<size_t>(aRow)][aCol] = aValue;
}

int TObjDefGridTable::ColWidth(int aCol) const
{
    return aCol >= 0 && aCol < FColCount ? FWidths[static_cast<size_t>(aCol)] : 0;
}

void TObjDefGridTable::SetColWidth(int aCol, int aWidth)
{
    if (aCol >= 0 && aCol < FColCount)
        FWidths[static_cast<size_t>(aCol)] = aWidth;
}

void TObjDefGridTable::ClearRow()
{
    // FRow is not adjusted when the table shrinks, so it may point past the last row here.
    if (FRow >= 0 && FRow < RowCount())
        for (QString &cell : FRows[static_cast<size_t>(FRow)])
            cell.clear();
}

// Makes the first row without any text the current one. The search starts at row 1, so the header
// is left out. If no row is empty, one is appended when aAllowExpand is set; otherwise FRow stays
// as it was and the result is false.
bool TObjDefGridTable::GoTo1stEmptyRow(bool aAllowExpand)
{
    for (int r = 1; r < RowCount(); ++r) {
        const QStringList &row = FRows[static_cast<size_t>(r)];
        if (std::all_of(row.begin(), row.end(), [](const QString &c) { return c.isEmpty(); })) {
            FRow = r;
            return true;
        }
    }
    if (!aAllowExpand)
        return false;
    SetRowCount(RowCount() + 1);
    FRow = RowCount() - 1;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Cells and columns
// ---------------------------------------------------------------------------------------------

TTrelvoCsvGrid::TTrelvoCsvGrid()
{
    eit[0] = 2;
}

TTrelvoCsvGrid::~TTrelvoCsvGrid() = default;

int TTrelvoCsvGrid::TableColCount() const
{
    return Buffered ? ColCount : (ODG ? ODG->ColCount() : 0);
}

int TTrelvoCsvGrid::TableRowCount() const
{
    return Buffered ? RowCount : (ODG ? ODG->RowCount() : 0);
}

QString TTrelvoCsvGrid::GetCell(int aCol, int aRow) const
{
    if (aCol < 0 || aRow < 0)
        return {};
    if (Buffered) {
        if (aCol >= ColCount || aRow >= RowCount)
            return {};
        // The buffer is stored row by row: with 30 columns, column 4 of row 2 is element 4 + 2 *
        // 30 = 64. The operands are widened before the multiplication, so that a large table does
        // not overflow int.
        return Buffer[static_cast<size_t>(aCol) + static_cast<size_t>(aRow) * static_cast<size_t>(ColCount)];
    }
    return ODG ? ODG->Cells(aCol, aRow) : QString();
}

void TTrelvoCsvGrid::SetCell(int aCol, int aRow, const QString &aValue)
{
    if (aCol < 0 || aRow < 0)
        return;
    if (Buffered) {
        if (aCol < ColCount && aRow < RowCount)
            Buffer[static_cast<size_t>(aCol) + static_cast<size_t>(aRow) * static_cast<size_t>(ColCount)] = aValue;
        // A buffered write ends here even when it is out of range; nothing reaches ODG while the
        // buffer is on.
        return;
    }
    if (ODG)
        ODG->SetCells(aCol, aRow, aValue);
}

// Copies the grid, so that a walk, which rewrites row 1 for each entry it visits, works in memory.
// The cells are read from ODG and not through GetCell, so a repeated call takes a fresh copy.
// Without a grid both counts are 0 and the loops do not touch ODG.
void TTrelvoCsvGrid::BufferCells()
{
    ColCount = ODG ? ODG->ColCount() : 0;
    RowCount = ODG ? ODG->RowCount() : 0;
    Buffer.assign(static_cast<size_t>(ColCount) * static_cast<size_t>(RowCount), QString());
    for (int r = 0; r < RowCount; ++r)
        for (int c = 0; c < ColCount; ++c)
            Buffer[static_cast<size_t>(c) + static_cast<size_t>(r) * static_cast<size_t>(ColCount)] =
                ODG->Cells(c, r);
    Buffered = true;
}

// Everything written since BufferCells is lost: the copy is not written back to the grid.
void TTrelvoCsvGrid::DropBuffer()
{
    Buffer.clear();
    Buffer.shrink_to_fit();
    Buffered = false;
}

void TTrelvoCsvGrid::CopyRow(int aSource, int aTarget)
{
    for (int c = 0; c < TableColCount(); ++c)
        SetCell(c, aTarget, GetCell(c, aSource));
}

QString TTrelvoCsvGrid::ColumnName(int aCol) const
{
    // The first five characters of a header are not part of the name; a header of five characters
    // or fewer gives an empty name.
    return GetCell(aCol, 0).mid(5);
}

// Finds a column by its name, regardless of case; the first match wins and -1 means there is none.
// A name listed in ColNameSl is first exchanged for the entry at the same place in ColOverrideSl,
// so the column found may carry another name than the one asked for. aRegister also notes the
// column in UsedColumns.
int TTrelvoCsvGrid::ColIndex(const QString &aName, bool aRegister)
{
    QString target = aName.toUpper();
    for (qsizetype i = 0; i < ColNameSl.size() && i < ColOverrideSl.size(); ++i)
        if (ColNameSl.at(i).compare(aName, Qt::CaseInsensitive) == 0) {
            target = ColOverrideSl.at(i).toUpper();
            break;
        }
    for (int c = 0; c < TableColCount(); ++c)
        if (ColumnName(c).toUpper() == target) {
            if (aRegister)
                UsedColumns.push_back(c);
            return c;
        }
    return -1;
}

bool TTrelvoCsvGrid::IsPerScaleColumn(int aCol) const
{
    // The test for aCol >= 0 is needed because the col_ fields of absent columns are -1, and a
    // negative aCol would otherwise equal one of them.
    return aCol >= 0 && (aCol == col_NrGrubosciLinii || aCol == col_StylLinii || aCol == col_NazwaSymbolu ||
                         aCol == col_WysTekstu || aCol == col_SzerTekstu || aCol == col_WysszerTekstu);
}

// Reads a cell as an attribute value: a per-scale cell is cut down to the value of the current
// scale, then "#" becomes empty. The order matters, since a single field may be "#": "5;#" gives
// "5" at scale 1 and nothing at scale 2. As "#" is not an empty cell for PrepareRow, it lets an
// entry refuse an inherited value.
QString TTrelvoCsvGrid::CellValue(int aCol, int aRow) const
{
    if (aCol < 0)
        return {};
    QString v = GetCell(aCol, aRow);
    if (IsPerScaleColumn(aCol))
        v = StringFromStringArrayByScale(v);
    if (v == QLatin1String("#"))
        v.clear();
    return v;
}

QString TTrelvoCsvGrid::StringFromStringArrayByScale(QString StringArray) const
{
    // Both ";" and "|" separate the values, so they are brought to one of them before the split.
    StringArray.replace(QLatin1Char(';'), QLatin1Char('|'));
    int count = 0;
    QStringList values;
    SplitFields(StringArray, SF_KEEP_BLANKS, 9, count, values);
    if (values.size() < 2)
        return StringArray;
    // nrsc counts from 1 and is clamped to the list, so a short list repeats its ends: "0.5;0.7;1"
    // gives "0.7" for scale 2 and "1" for scale 5.
    const qsizetype at = std::clamp<qsizetype>(nrsc, 1, values.size());
    return values.at(at - 1);
}

// Tells whether aItem is a whole element of the list aList, separated by ";". The comparison is
// exact: case counts, and blanks beside a separator belong to the element.
bool TTrelvoCsvGrid::ListContains(const QString &aItem, const QString &aList)
{
    // Called for every row at every entry of a walk: no temporary texts.
    const qsizetype n = aItem.size();
    if (aList == aItem)
        return true;
    // From here on the list is longer than the item, which keeps the index of the neighbouring
    // character valid in the two tests below.
    if (aList.size() <= n)
        return false;
    const QChar sep(QLatin1Char(';'));
    if (aList.startsWith(aItem) && aList.at(n) == sep)
        return true;
    if (aList.endsWith(aItem) && aList.at(aList.size() - n - 1) == sep)
        return true;
    // Looks for a hit with a separator on both sides. For "12" in "112;12;3" the hit at 1 is
    // refused, because a "1" stands before it, and the hit at 4 is accepted.
    for (qsizetype at = aList.indexOf(aItem, 1); at > 0; at = aList.indexOf(aItem, at + 1))
        if (aList.at(at - 1) == sep && at + n < aList.size() && aList.at(at + n) == sep)
            return true;
    return false;
}

QString TTrelvoCsvGrid::StdProperty(const QString &s)
{
    bool self = false;
    return StdProperty(s, self);
}

// A leading "!" marks a value that the object keeps for itself instead of taking it from its
// layer. IsSelf is set on every call, so one flag can serve several values in turn.
QString TTrelvoCsvGrid::StdProperty(const QString &s, bool &IsSelf)
{
    IsSelf = s.startsWith(QLatin1Char('!'));
    return IsSelf ? s.mid(1) : s;
}

// Expects the name without its "!" mark; with it, "-1" and "-2" would not be recognised.
QString TTrelvoCsvGrid::CorrectLineStyleName(const QString &LineStyleName) const
{
    if (LineStyleName == QLatin1String("-1"))
        return QStringLiteral("bylayer");
    if (LineStyleName == QLatin1String("-2"))
        return QStringLiteral("byblock");
    if (TrelvoIsAcadFamily(CadLinkServices().ActiveCadPlatform())) {
        QString name = LineStyleName;
        name.replace(QLatin1Char('/'), QLatin1Char(' '));
        return name;
    }
    return LineStyleName;
}

// Decides from the fields of col_InneAtrybuty whether a row is switched off for the current scale
// and platform. A row with an empty cell there is enabled.
bool TTrelvoCsvGrid::IsRowDisabled(int aRow) const
{
    const QString v = CellValue(col_InneAtrybuty, aRow);
    if (v.isEmpty())
        return false;
    int count = 0;
    QStringList fields;
    SplitFields(v, 0, 1000, count, fields);
    bool disabled = false;
    if (fields.size() >= 2) {
        const QString &f = fields.at(1);
        // The second field has one character per scale, and "0" switches the row off: "110"
        // disables it at scale 3 only. A scale beyond the end of the field leaves the row enabled.
        disabled = nrsc >= 1 && f.size() >= nrsc && f.at(nrsc - 1) == QLatin1Char('0');
    }
    const int platform = CadLinkServices().ActiveCadPlatform();
    // A third field replaces the decision made by scale instead of adding to it: the row is
    // enabled exactly when the field names the family of the active platform, and also on a
    // platform of neither family.
    if (fields.size() >= 3) {
        const QString &f = fields.at(2);
        if (TrelvoIsMicroStation(platform))
            disabled = !f.contains(QLatin1String("USTN"));
        else if (TrelvoIsAcadFamily(platform))
            disabled = !f.contains(QLatin1String("CAD"));
        else
            disabled = false;
    }
    if (disabled) {
        // A filled platform cell can only lift the ban: the row stays disabled just on the
        // platforms listed there. The commas around the short name make it match as a whole, so
        // the first and the last name in the cell need their outer commas too.
        const QString platforms = CellValue(col_platforma, aRow);
        if (!platforms.isEmpty())
            disabled = platforms.contains(QLatin1Char(',') + CadLinkServices().CadPlatformShortName(platform) +
                                          QLatin1Char(','));
    }
    return disabled;
}

// Looks up the columns by their headers. A column that the table lacks gets -1; GetCell then gives
// an empty text and SetCell does nothing, so the callers need no test of their own. LoadGrid does
// not call this, and the old numbers would point at wrong columns of a new table.
void TTrelvoCsvGrid::UpdateColIds()
{
    ColCount = ODG ? ODG->ColCount() : 0;
    RowCount = ODG ? ODG->RowCount() : 0;
    UsedColumns.clear();
    const struct {
        int *field;
        const char *name;
    } columns[] = {
        {&col_id, "id"},
        {&col_in, "obiekt nadrzędny"},
        {&col_Opis, "opis"},
        {&col_Typ, "typ"},
        {&col_Kod, "kod"},
        {&col_menucolor, "menu kolor"},
        {&col_GML_Childs, "GML_Childs"},
        {&col_GML_target, "GML_target"},
        {&col_GML_Base, "GML_Base"},
        {&col_GML_NsId, "GML_NsId"},
        {&col_GML_El_Name, "GML_El_Name"},
        {&col_CoverSet, "CoverSet"},
        {&col_UserCommand, "komenda użytkownika"},
        {&col_UserCommandAfter, "komenda użytkownika 2"},
        {&col_Kolor, "kolor"},
        {&col_Font, "font"},
        {&col_Warstwa, "warstwa"},
        {&col_NazwaWarstwy, "nazwa warstwy"},
        {&col_PochylTekstu, "pochyl. tekstu"},
        {&col_AtrybutyTekstu, "atrybuty tekstu"},
        {&col_Wypelnienie, "wypełnienie"},
        {&col_DomyslnyTekst, "domyślny tekst"},
        {&col_WyrownanieTekstu, "wyrównanie tekstu"},
        {&col_InneAtrybuty, "inne atrybuty"},
        {&col_Skala, "skala"},
        {&col_KlasaObiektu, "Klasa obiektu"},
        {&col_platforma, "platforma"},
        {&col_NrGrubosciLinii, "nr grubości linii"},
        {&col_StylLinii, "styl linii"},
        {&col_StylUzytkownika, "styl użytkownika"},
        {&col_NazwaSymbolu, "nazwa symbolu"},
        {&col_WysTekstu, "wys. tekstu"},
        {&col_SzerTekstu, "szer. tekstu"},
        {&col_WysszerTekstu, "wys./szer. tekstu"},
    };
    for (const auto &c : columns)
        *c.field = ColIndex(QString::fromUtf8(c.name), true);
}

bool TTrelvoCsvGrid::HasColumn(const QString &ColName)
{
    return ColIndex(ColName, false) >= 0;
}

// ---------------------------------------------------------------------------------------------
// The walk
// ---------------------------------------------------------------------------------------------

bool TTrelvoCsvGrid::WalkDefinitions(const TLeafHandler &aLeafHandler)
{
    // The error text is cleared first, so after a false result an empty FLastError means that the
    // leaf handler ended the walk and a filled one that the walk itself had to stop.
    FLastError.clear();
    FWalkEntries = 0;
    // Level 0 of the path is the row of defaults, the last ancestor from which PrepareRow fills a
    // cell.
    eit[0] = 2;
    // Between calls eic is the level of the entries about to be visited; their ancestors are at 1
    // to eic - 1.
    eic = 1;
    const bool result = WalkChildren(cTrelvoDefaultAttr, aLeafHandler);
    if (ODG) {
        // Row 1 still holds the last entry visited, so it is emptied and labelled again.
        ODG->SetRow(1);
        ODG->ClearRow();
    }
    SetCell(col_id >= 0 ? col_id : 0, 1, cTrelvoLastAttr);
    return result;
}

// The ids of the entries from level 1 down to the current one, then the id of aRow.
QString TTrelvoCsvGrid::PathText(int aRow) const
{
    QStringList ids;
    // When the tree is too deep, eic is already one past cMaxLevels, but the loop reads only
    // levels below eic, all of them filled.
    for (int i = 1; i < eic && i <= cMaxLevels; ++i)
        ids << GetCell(col_id, eit[static_cast<size_t>(i)]);
    ids << GetCell(col_id, aRow);
    return ids.join(QStringLiteral(" > "));
}

// Ends a walk with the message, given the limit that was passed (when there is one), the row
// (counted from 1 as the table shows it) and the path that leads to it.
bool TTrelvoCsvGrid::StopWalk(int aRow, int aLimit, const QString &aMessage)
{
    // QString::arg fills the lowest numbered place that is left. With a limit the message has %1
    // for the limit, %2 for the row and %3 for the path; without one, the row is %1 and the path
    // %2. The path goes in last, so a "%" within an id is not taken for a place.
    const QString message = aLimit > 0 ? aMessage.arg(aLimit) : aMessage;
    FLastError = message.arg(aRow + 1).arg(PathText(aRow));
    return false;
}

// Visits the entries whose parent list contains aParentId, each followed at once by its own
// subtree. An entry to which no row refers is a leaf and is handed to aLeafHandler. The result is
// false as soon as the handler clears its flag or a limit is passed, and every level above then
// stops too.
bool TTrelvoCsvGrid::WalkChildren(const QString &aParentId, const TLeafHandler &aLeafHandler)
{
    bool result = true;
    bool found = false;
    // An entry without an id cannot be a parent. Without this test ListContains would match the
    // empty id with every row whose parent cell is empty.
    if (!aParentId.isEmpty()) {
        for (int row = 3; row < TableRowCount(); ++row) {
            if (!ListContains(aParentId, GetCell(col_in, row)))
                continue;
            // Set before the row is tested for being disabled: a parent whose children are all
            // hidden is not a leaf and must not reach the handler.
            found = true;
            if (HideUndefinedDefs && IsRowDisabled(row))
                continue;
            // An entry that is its own ancestor, or a tree deeper than the levels the walk keeps,
            // stops the walk with the path that leads there.
            for (int i = 1; i < eic; ++i)
                if (eit[static_cast<size_t>(i)] == row)
                    return StopWalk(row, 0,
                                    TranslateUserMsg(QStringLiteral("msgObjDefCycle"),
                                                     QStringLiteral("Definicja obiektu jest swoim własnym przodkiem "
                                                                    "(wiersz %1): %2")));
            if (eic > cMaxLevels)
                return StopWalk(row, cMaxLevels,
                                TranslateUserMsg(QStringLiteral("msgObjDefTooDeep"),
                                                 QStringLiteral("Drzewo definicji obiektów ma więcej niż %1 poziomów "
                                                                "(wiersz %2): %3")));
            // A row may list several parents and is visited once for each path that leads to it.
            // The number of paths can grow far beyond the number of rows even without a cycle, so
            // the visits are counted over the whole walk.
            if (++FWalkEntries > cMaxWalkEntries)
                return StopWalk(row, cMaxWalkEntries,
                                TranslateUserMsg(QStringLiteral("msgObjDefTooManyPaths"),
                                                 QStringLiteral("Drzewo definicji obiektów ma więcej niż %1 ścieżek "
                                                                "(wiersz %2): %3")));
            // Must run before eit and eic are changed: PrepareRow takes the entry at eic - 1 as
            // the parent of this row.
            PrepareRow(row);
            eit[static_cast<size_t>(eic)] = row;
            // Taken from row 1, not from the row itself, so that the description has its inherited
            // parts and placeholders filled in.
            ent[static_cast<size_t>(eic)] = GetCell(col_Opis, 1);
            ++eic;
            // The id comes from the row itself, because row 1 now carries the "_last_attr" label
            // in that column.
            result = WalkChildren(GetCell(col_id, row), aLeafHandler);
            // The level is restored before the result is looked at, so eic stays balanced when a
            // walk is stopped deep in the tree.
            --eic;
            if (!result)
                break;
        }
    }
    if (result && !found) {
        // The caller has already stepped to the level below the leaf. During the handler eic is
        // lowered to the leaf's own level, so that eit[eic] and ent[eic] belong to it. Row 1 is
        // still the leaf's, since no other row was prepared after it.
        --eic;
        bool ok = true;
        aLeafHandler(ok);
        ++eic;
        result = ok;
    }
    return result;
}

// Builds the effective attributes of aRow in row 1; the definition rows stay as they are. The
// first two columns are neither inherited nor searched for placeholders.
void TTrelvoCsvGrid::PrepareRow(int aRow)
{
    const int cols = TableColCount();
    CopyRow(aRow, 1);
    SetCell(col_id >= 0 ? col_id : 0, 1, cTrelvoLastAttr);

    // Inheritance: "&" stands for the parent's value, which may itself hold the grandparent's.
    for (int i = std::min(eic - 1, cMaxLevels); i >= 0; --i) {
        // Goes from the parent to the defaults, so an empty cell takes the value of the nearest
        // ancestor that has one. These are the raw cells of the ancestors, and an "&" that comes
        // along with a value is resolved by the next one up: "&_X" under "A&" with the default "B"
        // becomes "A&_X" and then "AB_X".
        const int ancestor = eit[static_cast<size_t>(i)];
        for (int c = 2; c < cols; ++c) {
            QString working = GetCell(c, 1);
            const QString inherited = GetCell(c, ancestor);
            if (working.isEmpty())
                SetCell(c, 1, inherited);
            else if (!inherited.isEmpty() && working.contains(QLatin1Char('&'))) {
                working.replace(QLatin1Char('&'), inherited);
                SetCell(c, 1, working);
            }
        }
    }

    // Placeholders.
    for (int c = 2; c < cols; ++c) {
        // Columns are resolved from left to right: a placeholder sees the finished text of the
        // columns before its own, but the still unresolved text of those after it.
        QString cell = GetCell(c, 1);
        if (!cell.contains(QLatin1Char('$')))
            continue;
        // Has to come before the "$(" step, which would match inside "$$(" and leave a stray "$".
        // This form reads through CellValue and so gets the value for the current scale, with "#"
        // as empty; "$(" puts in the whole cell. An unknown name gives an empty text here, while
        // an unknown "$(" stays in the cell.
        if (const qsizetype p = cell.indexOf(QLatin1String("$$(")); p >= 0) {
            const qsizetype q = cell.indexOf(QLatin1Char(')'), p + 3);
            if (q > p + 3) {
                const QString name = cell.mid(p + 3, q - p - 3);
                cell.replace(QStringLiteral("$$(") + name + QLatin1Char(')'), CellValue(ColIndex(name, false)));
            }
        }
        if (cell.contains(QLatin1String("$(")))
            for (int k = 0; k < cols; ++k)
                cell.replace(QStringLiteral("$(") + ColumnName(k) + QLatin1Char(')'), GetCell(k, 1));
        if (const qsizetype p = cell.indexOf(QLatin1String("$case(")); p >= 0) {
            // The search starts past the first three characters inside the parenthesis.
            const int close = FindClosingParen(cell, static_cast<int>(p) + 10);
            if (close > 0) {
                const QString call = cell.mid(p, close - p);
                QString name;
                QStringList args;
                int count = 0;
                ParseFunctionCall(call, name, args, count);
                // A choice needs a selector, at least one case and the default as the last
                // argument. With fewer arguments or an empty selector the call is left in the cell
                // as text.
                if (count > 2 && !args.at(0).isEmpty()) {
                    QString result = args.at(count - 1);
                    for (int i = 1; i < count - 1; ++i) {
                        const qsizetype eq = args.at(i).indexOf(QLatin1Char('='));
                        if (eq < 0)
                            continue;
                        const QString keys = args.at(i).left(eq);
                        // The keys of a case are separated by ":", and the colons added around
                        // both sides make only whole keys match. With the selector 20, the case
                        // "10:20=A" is tested as ":10:20:" against ":20:" and gives "A"; the
                        // selector 2 does not match it. The first matching case wins.
                        if ((QLatin1Char(':') + keys + QLatin1Char(':'))
                                .contains(QLatin1Char(':') + args.at(0) + QLatin1Char(':'))) {
                            result = args.at(i).mid(eq + 1);
                            break;
                        }
                    }
                    cell.replace(p, call.size(), result);
                }
            }
        }
        SetCell(c, 1, cell);
    }
}

// ---------------------------------------------------------------------------------------------
// CAD properties and layer names
// ---------------------------------------------------------------------------------------------

void TTrelvoCsvGrid::GetCadProperties(bool byLayerColor, bool byLayerLinetype, TCadProperties &props,
                                      bool byLayerLineweight)
{
    // A property whose cell is empty stays undefined, which the caller can tell from a given
    // value.
    props.Undefine();
    const int platform = CadLinkServices().ActiveCadPlatform();
    if (platform == 1) // MicroStation before V8 names levels by their code
        props.Layer = CellValue(col_Warstwa);
    else if (CreateLayersByScheme)
        props.Layer = MakeLayerName();
    else {
        props.Layer = CellValue(col_NazwaWarstwy);
        if (props.Layer.isEmpty())
            props.Layer = CellValue(col_Warstwa);
    }

    bool self = false;
    if (const QString kolor = CellValue(col_Kolor); !kolor.isEmpty()) {
        props.Color = static_cast<qint16>(CadLinkServices().CadColorFromSpec(StdProperty(kolor, self)));
        // The value counts as the object's own if it has the "!" mark or if the caller does not
        // want this property by layer. Line type and line weight follow the same rule.
        props.IsSelfColor = self || !byLayerColor;
    }
    // The user style goes before the plain line style, which is read only if the former is empty.
    QString style = CellValue(col_StylUzytkownika);
    if (style.isEmpty())
        style = CellValue(col_StylLinii);
    if (!style.isEmpty()) {
        props.Linetype = CorrectLineStyleName(StdProperty(style, self));
        props.IsSelfLinetype = self || !byLayerLinetype;
    }
    if (const QString weight = CellValue(col_NrGrubosciLinii); !weight.isEmpty()) {
        int value = 0;
        props.Lineweight = TrelvoToInt(StdProperty(weight, self), value) ? value : -4;
        props.IsSelfLineweight = self || !byLayerLineweight;
    }
}

// Builds the layer name from LayerNameScheme for the entry in row 1 and its ancestors, then fits
// it to the active platform. It relies on the eit and ent of the running walk.
QString TTrelvoCsvGrid::MakeLayerName()
{
    QString name = LayerNameScheme;
    name.replace(QLatin1String("$KTG"), ent[1]);
    name.replace(QLatin1String("$OBJ"), ent[2]);
    name.replace(QLatin1String("$ELM"), GetCell(col_Opis, 1));
    name.replace(QLatin1String("$eit[2]"), CellValue(col_id, eit[2]));
    name.replace(QLatin1String("$eit[3]"), CellValue(col_id, eit[3]));
    name.replace(QLatin1String("$IKTG"), CellValue(col_id, eit[1]));
    name.replace(QLatin1String("$WAR"), CellValue(col_Warstwa));
    name.replace(QLatin1String("$KOD"), CellValue(col_Kod));
    if (name.contains(QLatin1String("$(")) && name.contains(QLatin1Char(')')))
        for (int c = 0; c < TableColCount(); ++c)
            if (GetCell(c, 0).size() > 5) {
                // The value is read through ColIndex and not from column c, so that an override of
                // the column name applies here too. Headers without a name are skipped above, as
                // they would stand for "$()".
                const QString column = ColumnName(c);
                const QString placeholder = QStringLiteral("$(") + column + QLatin1Char(')');
                if (name.contains(placeholder))
                    name.replace(placeholder, CellValue(ColIndex(column, false)));
            }
    // Cuts off a remark in parentheses, also one that came in with a replaced value: "Road (main)"
    // becomes "Road". A parenthesis at the very start is kept, since cutting there would leave no
    // name.
    if (const qsizetype p = name.indexOf(QLatin1String(" (")); p > 0)
        name.truncate(p);
    if (const qsizetype p = name.indexOf(QLatin1Char('(')); p > 0)
        name.truncate(p);

    static const QString forbidden = QStringLiteral("<>\\/.\"?*|,='&");
    const int platform = CadLinkServices().ActiveCadPlatform();
    const bool ustn = TrelvoIsMicroStation(platform);
    // Other platforms get the name without any replacement of characters.
    if (!ustn && !TrelvoIsAcadFamily(platform))
        return name;
    if (ustn)
        name.replace(QChar(0x2013), QLatin1Char('-'));
    // "A/B" becomes "A B" for MicroStation and "A_B" for the AutoCAD family. This comes before
    // RemoveSpaces, so that the blanks put in here are subject to it as well.
    for (QChar &ch : name)
        if (forbidden.contains(ch))
            ch = ustn ? QLatin1Char(' ') : QLatin1Char('_');
    if (LevelDelSpaces)
        RemoveSpaces(name);
    if (LevelDelDia)
        name = RemovePolishChars(name);
    if (ustn)
        return name.trimmed();
    // The AutoCAD family keeps outer blanks, but a name of blanks only counts as no name.
    return name.trimmed().isEmpty() ? QString() : name;
}

// ---------------------------------------------------------------------------------------------
// Loading, saving and the by-layer check
// ---------------------------------------------------------------------------------------------

bool TTrelvoCsvGrid::LoadGrid(const QString &path)
{
    FLastError.clear();
    if (!ODG)
        return false;
    QStringList lines;
    QString error;
    if (!GridCsvReadFile(path, lines, error)) {
        FLastError = TranslateUserMsg(QStringLiteral("msgRvxGridReadError"), QStringLiteral("Nie można odczytać pliku %1:\n%2"))
                         .arg(path, error);
        return false;
    }
    // A quote that is never closed swallows the rest of the file: the table is kept as it was.
    int physical = 1;
    // All lines are checked before ODG is touched. A quote inside a cell is doubled in CSV, so a
    // complete line has an even number of them.
    for (const QString &line : lines) {
        if (line.count(QLatin1Char('"')) % 2 != 0) {
            FLastError = TranslateUserMsg(QStringLiteral("msgObjDefBrokenLine"),
                                          QStringLiteral("%1, wiersz %2: cudzysłów nie jest zamknięty."))
                             .arg(path)
                             .arg(physical);
            return false;
        }
        // A quoted cell may contain line breaks, so one entry of the list can span several lines
        // of the file. They are counted to give the line number that a text editor shows.
        physical += 1 + static_cast<int>(line.count(QStringLiteral("\r\n")));
    }
    // Empty lines are dropped only now, because the numbering above has to include them. If
    // nothing is left, the table stays as it was and the load still succeeds.
    lines.removeAll(QString());
    if (lines.isEmpty())
        return true;
    const QChar separator = GridCsvSeparator(lines.first());
    std::vector<QStringList> rows;
    int cols = 0;
    for (const QString &line : lines) {
        rows.push_back(GridCsvSplitLine(line, separator));
        // Lines may differ in length: the longest one sets the number of columns, and the missing
        // cells of the others stay empty.
        cols = std::max(cols, static_cast<int>(rows.back().size()));
    }
    // Dropping all rows first makes sure that no cell of the former table survives in a short row.
    ODG->SetRowCount(0);
    ODG->SetColCount(cols);
    // There are at least two rows, the headers and the work row.
    ODG->SetRowCount(std::max(static_cast<int>(rows.size()), 2));
    for (size_t r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            ODG->SetCells(c, static_cast<int>(r), rows[r].at(c));
    if (rows.size() > 1) {
        for (int c = 0; c < cols; ++c) {
            int width = 0;
            // In the file the second row holds the column widths, as SaveGrid writes them. The
            // first cell that is no number, or is -1, ends the reading; 0 and other negative
            // numbers leave the width of that column alone.
            if (!TrelvoToInt(ODG->Cells(c, 1), width) || width == -1)
                break;
            if (width > 0)
                ODG->SetColWidth(c, width);
        }
        // The widths are now in the grid, and row 1 goes back to its role as the work row.
        ODG->SetRow(1);
        ODG->ClearRow();
        ODG->SetCells(0, 1, cTrelvoLastAttr);
    }
    return true;
}

// Writes the grid with the column widths in row 1, which LoadGrid reads back. It reads ODG
// directly, so changes made in the buffer are not saved.
bool TTrelvoCsvGrid::SaveGrid(const QString &path)
{
    FLastError.clear();
    if (!ODG)
        return false;
    const bool widths = ODG->RowCount() > 1;
    if (widths)
        for (int c = 0; c < ODG->ColCount(); ++c)
            ODG->SetCells(c, 1, QString::number(ODG->ColWidth(c)));
    QStringList lines;
    for (int r = 0; r < ODG->RowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < ODG->ColCount(); ++c)
            cells << ODG->Cells(c, r);
        lines << GridCsvJoinLine(cells);
    }
    QString error;
    const bool written = GridCsvWriteFile(path, lines, error);
    // The work row is restored whether or not the file could be written; otherwise the widths
    // would stay in it as attribute values.
    if (widths) {
        ODG->SetRow(1);
        ODG->ClearRow();
        ODG->SetCells(0, 1, cTrelvoLastAttr);
    }
    if (!written)
        FLastError = TranslateUserMsg(QStringLiteral("msgRvxGridWriteError"), QStringLiteral("Nie można zapisać pliku %1:\n%2"))
                         .arg(path, error);
    return written;
}

// Adds the value of one property of the current leaf to three parallel lists. A leaf without that
// property returns before anything is added, so the lists keep the same length.
void TTrelvoCsvGrid::CollectLayerValue(const QString &aColName, QStringList &aLayers, QStringList &aValues,
                                       QStringList &aPaths)
{
    TCadProperties props;
    // With all three by-layer flags set, a property counts as the object's own only if its cell
    // has the "!" mark.
    GetCadProperties(true, true, props, true);
    QString value;
    bool self = false;
    if (aColName == QLatin1String("kolor")) {
        if (!props.IsColorDefined())
            return;
        value = props.ColorStr();
        self = props.IsSelfColor;
    } else if (aColName == QLatin1String("styl linii")) {
        if (props.Linetype.isEmpty())
            return;
        value = props.Linetype;
        self = props.IsSelfLinetype;
    } else {
        if (!props.IsLineweightDefined())
            return;
        value = props.LineweightStr();
        self = props.IsSelfLineweight;
    }
    // StdProperty has removed the mark; it is put back so that CheckColumnForByLayer can tell
    // these values apart.
    if (self)
        value.prepend(QLatin1Char('!'));
    QString typ = CellValue(col_Typ);
    if (typ.endsWith(QLatin1Char('1')))
        typ.chop(1);
    QString path = QLatin1Char('[') + typ + QStringLiteral("] ") + ent[1];
    // Includes level eic, because within the handler eic is the level of the leaf itself.
    for (int j = 2; j <= eic && j <= cMaxLevels; ++j)
        path += QStringLiteral(" > ") + ent[static_cast<size_t>(j)];
    aLayers << props.Layer;
    aValues << value;
    aPaths << path;
}

// Checks that all leaves on a layer agree on the given property, so that it can be set by layer.
// Values marked "!" are left out. ok is the verdict and rep describes the first layer in conflict;
// when ok is true, rep may still hold the listing of the last layer compared, so it is to be read
// only after a failure.
void TTrelvoCsvGrid::CheckColumnForByLayer(const QString &ColName, bool &ok, QString &rep)
{
    rep.clear();
    QStringList layers, values, paths;
    BufferCells();
    // The handler leaves its flag alone, so the walk covers all leaves unless it runs into an
    // error.
    WalkDefinitions([&](bool &) { CollectLayerValue(ColName, layers, values, paths); });
    const QString walkError = FLastError;
    DropBuffer();
    ok = true;
    for (qsizetype i = 0; i < layers.size() && ok; ++i) {
        if (values.at(i).startsWith(QLatin1Char('!')))
            continue;
        // Started anew for each entry, so the report covers a single layer.
        rep = QStringLiteral("Wykryto konfikt na warstwie \"") + layers.at(i) + QStringLiteral("\"\r");
        for (qsizetype j = 0; j < layers.size(); ++j) {
            if (layers.at(j) != layers.at(i) || values.at(j).startsWith(QLatin1Char('!')))
                continue;
            rep += ColName + QLatin1Char('=') + values.at(j) + QStringLiteral("  -   ") + paths.at(j) +
                   QLatin1Char('\r');
            // The inner loop goes on after a difference, so that the report lists every entry of
            // the layer; only the outer loop ends.
            if (values.at(j) != values.at(i))
                ok = false;
        }
    }
    if (!walkError.isEmpty()) {
        // A table the walk cannot finish is not consistent.
        ok = false;
        rep += walkError;
        FLastError = walkError;
    }
}
