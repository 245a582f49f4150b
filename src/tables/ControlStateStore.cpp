#include "ControlStateStore.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>

namespace {

const QLatin1String QuoteEscape("%%%034");
const QByteArray Utf8ByteOrderMark("\xEF\xBB\xBF", 3);

// A cell or memo line as one line of the file: double quotes of cells escaped, line breaks made
// blanks as the ini unit makes them (a line break would start a new key).
QString SingleLine(const QString &aText)
{
    if (!aText.contains(QLatin1Char('\r')) && !aText.contains(QLatin1Char('\n')))
        return aText;
    QString text = aText;
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

QString EscapeCell(const QString &aText)
{
    QString text = SingleLine(aText);
    if (text.contains(QLatin1Char('"')))
        text.replace(QLatin1Char('"'), QuoteEscape);
    return text;
}

QString UnescapeCell(QStringView aText)
{
    QString text = aText.toString();
    if (text.contains(QLatin1Char('%')))
        text.replace(QuoteEscape, QLatin1String("\""));
    return text;
}

void CheckSectionName(const QString &aName)
{
    if (aName.trimmed().isEmpty() || aName.contains(QLatin1Char(']')) || aName.contains(QLatin1Char('\n'))
        || aName.contains(QLatin1Char('\r')))
        throw EIniFileException(QStringLiteral("Invalid ini section name \"%1\"").arg(aName));
}

// A decimal integer as the runtime's conversion reads one: blanks before it, a sign, digits and
// nothing after them.
bool ParseCount(QStringView aText, int &aValue)
{
    qsizetype i = 0;
    while (i < aText.size() && aText[i] == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < aText.size() && (aText[i] == QLatin1Char('-') || aText[i] == QLatin1Char('+')))
        negative = aText[i++] == QLatin1Char('-');
    if (i == aText.size())
        return false;
    qint64 value = 0;
    for (; i < aText.size(); ++i) {
        const char16_t c = aText[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c - u'0');
        if (value > qint64(INT32_MAX) + 1)
            return false;
    }
    value = negative ? -value : value;
    if (value > INT32_MAX || value < INT32_MIN)
        return false;
    aValue = int(value);
    return true;
}

bool ReadFileText(const QString &aFileName, QString &aText)
{
    QFile file(aFileName);
    if (!QFileInfo(aFileName).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    TIniEncoding encoding = TIniEncoding::Utf8;
    aText = DecodeIniText(file.readAll(), encoding);
    return file.error() == QFileDevice::NoError;
}

// The lines of a text, one at a time, without their line ends.
class TTextLines
{
public:
    explicit TTextLines(QStringView aText) : fText(aText) {}
    bool Next(QStringView &aLine)
    {
        if (fPos >= fText.size())
            return false;
        const qsizetype lf = fText.indexOf(QLatin1Char('\n'), fPos);
        const qsizetype end = lf < 0 ? fText.size() : lf;
        aLine = fText.mid(fPos, end - fPos);
        if (aLine.endsWith(QLatin1Char('\r')))
            aLine.chop(1);
        fPos = lf < 0 ? fText.size() : lf + 1;
        return true;
    }

private:
    QStringView fText;
    qsizetype fPos = 0;
};

bool IsSectionLine(QStringView aLine)
{
    return aLine.trimmed().startsWith(QLatin1Char('['));
}

// The name of a section line as the ini unit reads it.
QStringView SectionNameOf(QStringView aLine)
{
    const QStringView trimmed = aLine.trimmed();
    const qsizetype close = trimmed.indexOf(QLatin1Char(']'));
    return (close < 0 ? trimmed.mid(1) : trimmed.mid(1, close - 1)).trimmed();
}

bool IsBlockEnd(QStringView aLine)
{
    return aLine.isEmpty() || aLine.startsWith(QLatin1Char('['));
}

// Where a grid's block starts in the file's text: the line "[name]" and the two count lines.
struct TGridBlock {
    bool Found = false;       // header and both count lines
    bool FirstOfName = true;  // no section of that name (as the ini unit matches names) before it
    QStringView RowCount;     // the count lines' values
    QStringView ColCount;
};

TGridBlock FindGridBlock(TTextLines &aLines, const QString &aName)
{
    TGridBlock block;
    const QString header = QLatin1Char('[') + aName + QLatin1Char(']');
    const QString iniName = aName.trimmed();
    QStringView line;
    while (aLines.Next(line)) {
        if (line == header)
            break;
        if (IsSectionLine(line) && SectionNameOf(line).compare(iniName, Qt::CaseInsensitive) == 0)
            block.FirstOfName = false;
    }
    if (line != header)
        return block;
    if (!aLines.Next(line) || !line.startsWith(QLatin1String("RowCount=")))
        return block;
    block.RowCount = line.mid(9);
    if (!aLines.Next(line) || !line.startsWith(QLatin1String("ColCount=")))
        return block;
    block.ColCount = line.mid(9);
    block.Found = true;
    return block;
}

// A stored count as the ini unit gives it (quotes of a value dropped, blanks around it kept
// out), read as a count within the limits.
bool StoredCount(const TIniFile &aIni, const QString &aName, const QString &aKey, int &aCount)
{
    QString text;
    if (!aIni.TryReadString(aName, aKey, text))
        return false;
    int value = 0;
    if (!ParseCount(text, value) || value < 0 || value > ControlStateGridLimit)
        return false;
    aCount = value;
    return true;
}

bool UnquotedCount(QStringView aText, int &aCount)
{
    const QStringView text = aText.trimmed();
    int value = 0;
    if (text.startsWith(QLatin1Char('"')) || text.startsWith(QLatin1Char('\'')) || !ParseCount(text, value)
        || value < 0 || value > ControlStateGridLimit)
        return false;
    aCount = value;
    return true;
}

} // namespace

void IControlStateGrid::ClearCells()
{
    const int rows = RowCount();
    const int cols = ColCount();
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            SetCell(c, r, QString());
}

TControlStateGrid::TControlStateGrid(int aColCount, int aRowCount)
{
    Resize(std::max(aColCount, 0), std::max(aRowCount, 0));
}

void TControlStateGrid::Resize(int aCols, int aRows)
{
    if (aCols == fCols) {
        fCells.resize(std::size_t(aCols) * std::size_t(aRows));
    } else {
        std::vector<QString> cells(std::size_t(aCols) * std::size_t(aRows));
        for (int r = 0; r < std::min(aRows, fRows); ++r)
            for (int c = 0; c < std::min(aCols, fCols); ++c)
                cells[std::size_t(r) * aCols + c] = std::move(fCells[std::size_t(r) * fCols + c]);
        fCells = std::move(cells);
    }
    fCols = aCols;
    fRows = aRows;
}

void TControlStateGrid::SetRowCount(int aCount)
{
    Resize(fCols, std::max(aCount, 0));
}

void TControlStateGrid::SetColCount(int aCount)
{
    Resize(std::max(aCount, 0), fRows);
}

QString TControlStateGrid::Cell(int aCol, int aRow) const
{
    if (aCol < 0 || aRow < 0 || aCol >= fCols || aRow >= fRows)
        return QString();
    return fCells[std::size_t(aRow) * fCols + aCol];
}

void TControlStateGrid::SetCell(int aCol, int aRow, const QString &aText)
{
    if (aCol < 0 || aRow < 0 || aCol >= fCols || aRow >= fRows)
        return;
    fCells[std::size_t(aRow) * fCols + aCol] = aText;
}

void TControlStateGrid::ClearCells()
{
    for (QString &cell : fCells)
        cell.clear();
}

void AppendIniLines(TIniFile &aIni, const QStringList &aLines)
{
    const QString fileName = aIni.FileName();
    const auto fail = [&fileName] { return EIniFileException(QStringLiteral("Unable to write to %1").arg(fileName)); };
    // The block goes to the end of the file the callers have written their other keys to: a
    // missing file is a mistake of the caller, not something to make up here.
    QFile file(fileName);
    if (!QFileInfo(fileName).isFile() || !file.open(QIODevice::ReadOnly))
        throw fail();
    const QByteArray bytes = file.readAll();
    file.close();

    TIniEncoding encoding = TIniEncoding::Utf8;
    const QString text = DecodeIniText(bytes, encoding);
    const qsizetype lf = bytes.indexOf('\n');
    const QString eol = lf > 0 && bytes.at(lf - 1) == '\r' ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QString block;
    if (!bytes.isEmpty() && !bytes.endsWith('\n'))
        block += eol; // the last line of the file ends before the block starts
    for (const QString &line : aLines) {
        block += line;
        block += eol;
    }

    QByteArray appended;
    bool rewrite = false;
    if (encoding == TIniEncoding::Windows1250) {
        QStringEncoder encoder("windows-1250");
        QStringDecoder decoder("windows-1250");
        if (encoder.isValid() && decoder.isValid()) {
            appended = encoder.encode(block);
            rewrite = encoder.hasError() || decoder.decode(appended) != block;
        } else {
            rewrite = true;
        }
    } else {
        appended = block.toUtf8();
    }

    if (rewrite) {
        // A text the file's code page lacks: the whole file becomes UTF-8 (with a byte-order mark,
        // as the ini unit writes it), never a file of two code pages.
        const QByteArray whole = Utf8ByteOrderMark + (text + block).toUtf8();
        QSaveFile save(fileName);
        save.setDirectWriteFallback(true);
        if (!save.open(QIODevice::WriteOnly) || save.write(whole) != whole.size() || !save.commit())
            throw fail();
    } else {
        QFile out(fileName);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::ExistingOnly)
            || out.write(appended) != appended.size() || !out.flush())
            throw fail();
        out.close();
        if (out.error() != QFileDevice::NoError)
            throw fail();
    }
    aIni.Reread();
}

void WriteGridState(TIniFile &aIni, const QString &aName, const IControlStateGrid &aGrid)
{
    CheckSectionName(aName);
    aIni.EraseSection(aName);
    const int rows = aGrid.RowCount();
    const int cols = aGrid.ColCount();
    QStringList lines;
    lines << QLatin1Char('[') + aName + QLatin1Char(']') << QStringLiteral("RowCount=") + QString::number(rows)
          << QStringLiteral("ColCount=") + QString::number(cols);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const QString cell = aGrid.Cell(c, r);
            if (!cell.isEmpty())
                lines << QString::number(c) + QLatin1Char('_') + QString::number(r) + QLatin1Char('=') + EscapeCell(cell);
        }
    AppendIniLines(aIni, lines);
}

void ReadGridState(const TIniFile &aIni, const QString &aName, IControlStateGrid &aGrid)
{
    QString text;
    const bool readable = ReadFileText(aIni.FileName(), text);
    TTextLines lines(text);
    const TGridBlock block = readable ? FindGridBlock(lines, aName) : TGridBlock();

    // The counts are those the ini file holds for the section; when the block found is the
    // section the ini file reads, its count lines are those values and need no second reading.
    int rows = 0;
    int cols = -1;
    int blockCols = 0;
    if (block.Found && block.FirstOfName && UnquotedCount(block.RowCount, rows)) {
        if (UnquotedCount(block.ColCount, blockCols))
            cols = blockCols;
        else if (!block.ColCount.trimmed().isEmpty() && !StoredCount(aIni, aName, QStringLiteral("ColCount"), cols))
            cols = -1;
    } else {
        if (!StoredCount(aIni, aName, QStringLiteral("RowCount"), rows))
            return;
        if (!StoredCount(aIni, aName, QStringLiteral("ColCount"), cols))
            cols = -1;
    }
    if (qint64(rows) * qint64(cols >= 0 ? cols : aGrid.ColCount()) > ControlStateGridCellLimit)
        return;
    aGrid.SetRowCount(rows);
    if (cols >= 0)
        aGrid.SetColCount(cols);
    aGrid.ClearCells();

    if (block.Found) {
        QStringView line;
        while (lines.Next(line) && !IsBlockEnd(line)) {
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq < 0)
                continue;
            const QStringView key = line.left(eq);
            const qsizetype underscore = key.indexOf(QLatin1Char('_'));
            int col = 0;
            int row = 0;
            if (underscore < 0 || !ParseCount(key.left(underscore), col) || !ParseCount(key.mid(underscore + 1), row))
                continue;
            aGrid.SetCell(col, row, UnescapeCell(line.mid(eq + 1)));
        }
        return;
    }
    // Not laid out as written here: one ini read per cell.
    const int gridRows = aGrid.RowCount();
    const int gridCols = aGrid.ColCount();
    QString value;
    for (int r = 0; r < gridRows; ++r)
        for (int c = 0; c < gridCols; ++c)
            if (aIni.TryReadString(aName, QString::number(c) + QLatin1Char('_') + QString::number(r), value))
                aGrid.SetCell(c, r, UnescapeCell(value));
}

bool GridStateMatches(const TIniFile &aIni, const QString &aName, const IControlStateGrid &aGrid)
{
    int rows = 0;
    int cols = 0;
    if (!StoredCount(aIni, aName, QStringLiteral("RowCount"), rows)
        || !StoredCount(aIni, aName, QStringLiteral("ColCount"), cols) || rows != aGrid.RowCount()
        || cols != aGrid.ColCount())
        return false;
    QString text;
    if (!ReadFileText(aIni.FileName(), text))
        return true;
    TTextLines lines(text);
    const QString header = QLatin1Char('[') + aName + QLatin1Char(']');
    QStringView line;
    bool more = false;
    while (!more && lines.Next(line))
        more = line == header;
    // The cell lines follow the two count lines.
    more = more && lines.Next(line) && lines.Next(line);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const QString cell = aGrid.Cell(c, r);
            if (cell.isEmpty())
                continue;
            if (!more || !lines.Next(line))
                return false;
            if (line != QString::number(c) + QLatin1Char('_') + QString::number(r) + QLatin1Char('=') + EscapeCell(cell))
                return false;
        }
    // A cell emptied since the block was written leaves a line the grid no longer has.
    return !more || !lines.Next(line) || IsBlockEnd(line);
}

QStringList MemoTextLines(const QString &aText)
{
    if (aText.isEmpty())
        return QStringList();
    QStringList lines = aText.split(QLatin1Char('\n'));
    for (QString &line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    return lines;
}

void WriteMemoState(TIniFile &aIni, const QString &aName, const QStringList &aLines)
{
    CheckSectionName(aName);
    aIni.EraseSection(aName);
    QStringList lines;
    lines.reserve(aLines.size() + 1);
    lines << QLatin1Char('[') + aName + QLatin1Char(']');
    for (qsizetype i = 0; i < aLines.size(); ++i)
        lines << QString::number(i) + QStringLiteral("=\"") + SingleLine(aLines[i]) + QLatin1Char('"');
    AppendIniLines(aIni, lines);
}

QStringList ReadMemoState(const TIniFile &aIni, const QString &aName)
{
    QStringList lines;
    for (int i = 0;; ++i) {
        const QString line = aIni.ReadString(aName, QString::number(i), MemoStateMissingLine);
        if (line == MemoStateMissingLine)
            break;
        lines << line;
    }
    return lines;
}

bool MemoStateMatches(const TIniFile &aIni, const QString &aName, const QStringList &aLines)
{
    for (qsizetype i = 0; i < aLines.size(); ++i)
        if (aIni.ReadString(aName, QString::number(i), MemoStateCompareMissing) != SingleLine(aLines[i]))
            return false;
    return !aIni.ValueExists(aName, QString::number(aLines.size()));
}
