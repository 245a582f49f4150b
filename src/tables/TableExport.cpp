/*
 * A table is turned into CSV lines, CSV text, a CSV file or spreadsheet cells, with the user's
 * choices kept in the settings file. TableRowsToExport picks the row indices, which the caller
 * passes on to one of the exporters; these skip indices outside the table. The CSV functions share
 * one column choice and one line writer, so their records are alike. They leave out hidden
 * columns, while the spreadsheet export includes them. SaveTableCsv and ExportTableToSpreadsheet
 * clear aError first and fill it when they return false.
 */
#include "TableExport.h"

#include "AnsiCodePage.h"
#include "AppIniFile.h"
#include "Lang.h"
#include "XlsConnector.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QStringEncoder>
#include <QSysInfo>

namespace {

QString Section()
{
    return QString::fromLatin1(TableExportIniSection);
}

QString Msg(const char *aKey, const char *aText)
{
    // The built-in text is decoded as UTF-8 because it holds Polish letters.
    return TranslateUserMsg(QString::fromLatin1(aKey), QString::fromUtf8(aText));
}

} // namespace

void TTableExportSettings::Read()
{
    // Each value alone: one that cannot be read leaves the others.
    const auto guarded = [](auto aRead) {
        try {
            aRead();
        } catch (const std::exception &) {
        }
    };
    // The member's present value goes in as the default; if reading throws, the member is not
    // assigned and keeps that value.
    guarded([this] { SaveTo = AppIniReadInteger(Section(), QStringLiteral("SaveTo"), SaveTo); });
    guarded([this] { Separ = AppIniReadInteger(Section(), QStringLiteral("Separ"), Separ); });
    guarded([this] { Quote = AppIniReadBool(Section(), QStringLiteral("Quote"), Quote); });
    guarded([this] { ColNa = AppIniReadBool(Section(), QStringLiteral("ColNa"), ColNa); });
    guarded([this] {
        const QString enc = AppIniReadString(Section(), QStringLiteral("Enc"), Enc);
        // Names are compared exactly, so "unicode" in lower case becomes "UTF-8" like an unknown
        // name.
        Enc = enc == QLatin1String("Unicode") || enc == QLatin1String("Windows") ? enc : QStringLiteral("UTF-8");
    });
    guarded([this] { SelExp = AppIniReadBool(Section(), QStringLiteral("SelExp"), SelExp); });
    // Checked after reading, because the file may hold numbers outside the choices: a SaveTo of 7
    // becomes 0.
    if (SaveTo < 0 || SaveTo > 2)
        SaveTo = 0;
    if (Separ < 0 || Separ > 4)
        Separ = 0;
}

void TTableExportSettings::Write() const
{
    // One guard around all six, unlike Read: the first write that fails skips the ones after it,
    // and the caller is not told.
    try {
        AppIniWriteInteger(Section(), QStringLiteral("SaveTo"), SaveTo);
        AppIniWriteInteger(Section(), QStringLiteral("Separ"), Separ);
        AppIniWriteBool(Section(), QStringLiteral("Quote"), Quote);
        AppIniWriteBool(Section(), QStringLiteral("ColNa"), ColNa);
        AppIniWriteString(Section(), QStringLiteral("Enc"), Enc);
        AppIniWriteBool(Section(), QStringLiteral("SelExp"), SelExp);
    } catch (const std::exception &) {
    }
}

QChar TTableExportSettings::Separator() const
{
    switch (Separ) {
    case 1: return QLatin1Char(';');
    case 2: return QLatin1Char(',');
    case 3: return QLatin1Char(' ');
    case 4: return QLatin1Char('|');
    // Number 0 is the tab, as is a number outside 1 to 4.
    default: return QLatin1Char('\t');
    }
}

TCsvEncoding CsvEncodingFromName(const QString &aName)
{
    if (aName == QLatin1String("Unicode"))
        return TCsvEncoding::ceUtf16;
    if (aName == QLatin1String("Windows"))
        return TCsvEncoding::ceAnsi;
    return TCsvEncoding::ceUtf8;
}

std::vector<int> TableRowsToExport(const TTableData &aData, const std::vector<int> &aSelectedRows, bool aOnlySelected)
{
    std::vector<int> rows;
    // "Only selected" with nothing selected falls through to all visible rows.
    if (aOnlySelected && !aSelectedRows.empty()) {
        // One mark per row gives table order and drops duplicates and indices outside the table: a
        // selection of 5, 2, 5 gives 2, 5 when both rows are visible.
        std::vector<char> chosen(aData.Rows.size(), 0);
        for (int r : aSelectedRows)
            if (r >= 0 && size_t(r) < chosen.size())
                chosen[size_t(r)] = 1;
        for (int i = 0; i < int(aData.Rows.size()); ++i)
            if (chosen[size_t(i)] && aData.IsRowVisible(i))
                rows.push_back(i);
        // May be empty when all the selected rows are hidden; it does not fall back to the visible
        // ones.
        return rows;
    }
    return aData.VisibleRows();
}

namespace {

// Appends one value, quoted when asked or needed: a value holding the separator, a quote or a
// line break is quoted whatever the setting, since unquoted it would split the record.
void AppendCsvValue(QString &aOut, const QString &aValue, QChar aSeparator, bool aQuote)
{
    const QChar *p = aValue.constData();
    const qsizetype n = aValue.size();
    bool needed = aQuote;
    // Counted so that a value without quotes can be appended whole instead of character by
    // character.
    qsizetype quotes = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = p[i];
        if (c == QLatin1Char('"'))
            ++quotes;
        if (c == aSeparator || c == QLatin1Char('"') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            needed = true;
    }
    if (!needed) {
        aOut += aValue;
        return;
    }
    aOut += QLatin1Char('"');
    if (quotes == 0) {
        aOut += aValue;
    } else {
        for (qsizetype i = 0; i < n; ++i) {
            // A quote inside a quoted value is doubled: 5" pipe becomes "5"" pipe".
            if (p[i] == QLatin1Char('"'))
                aOut += QLatin1Char('"');
            aOut += p[i];
        }
    }
    aOut += QLatin1Char('"');
}

std::vector<int> CsvVisibleColumns(const TTableData &aData)
{
    std::vector<int> columns;
    // The titles decide how many columns there are; values beyond the last title are left out.
    for (int c = 0; c < aData.Titles.size(); ++c)
        if (aData.IsColumnVisible(c))
            columns.push_back(c);
    return columns;
}

void AppendCsvLine(QString &aOut, const QStringList &aValues, const std::vector<int> &aColumns,
                   const TCsvExportOptions &aOptions)
{
    for (size_t i = 0; i < aColumns.size(); ++i) {
        // Tests the position in the list, not the column number, since the first visible column
        // need not be column 0.
        if (i)
            aOut += aOptions.Separator;
        const int c = aColumns[i];
        // A row shorter than the titles still gets its separators, so the columns stay aligned:
        // values a and b in four columns with ";" give a;b;; and with all values quoted the
        // missing ones are written as empty quotes.
        if (c < aValues.size())
            AppendCsvValue(aOut, aValues[c], aOptions.Separator, aOptions.QuoteAll);
        else if (aOptions.QuoteAll)
            aOut += QLatin1String("\"\"");
    }
}

} // namespace

QString CsvQuoteValue(const QString &aValue, QChar aSeparator, bool aQuote)
{
    QString out;
    AppendCsvValue(out, aValue, aSeparator, aQuote);
    return out;
}

void BuildTableCsv(const TTableData &aData, const std::vector<int> &aRows, const TCsvExportOptions &aOptions,
                   TCsvStringList &aLines)
{
    // The list carries the separator its lines were built with.
    aLines.Separator = aOptions.Separator;
    const std::vector<int> columns = CsvVisibleColumns(aData);
    // Lines are added after those already in the list; the extra one is for the titles.
    aLines.reserve(aLines.size() + qsizetype(aRows.size()) + 1);
    QString line;
    if (aOptions.ColumnTitles) {
        AppendCsvLine(line, aData.Titles, columns, aOptions);
        aLines.append(line);
    }
    for (int r : aRows)
        if (r >= 0 && size_t(r) < aData.Rows.size()) {
            // AppendCsvLine adds to the text it gets, so the line must start empty for each row.
            line.clear();
            AppendCsvLine(line, aData.Rows[size_t(r)], columns, aOptions);
            aLines.append(line);
        }
}

QString TableCsvText(const TTableData &aData, const std::vector<int> &aRows, const TCsvExportOptions &aOptions)
{
    // The lines straight into one text: the same lines as BuildTableCsv, without a list between.
    const std::vector<int> columns = CsvVisibleColumns(aData);
    QString text;
    // Characters in the first 64 rows, with one more per value for its separator; hidden columns
    // count too, as this just sizes the buffer.
    qsizetype estimate = 0;
    for (size_t i = 0; i < aRows.size() && i < 64; ++i)
        if (aRows[i] >= 0 && size_t(aRows[i]) < aData.Rows.size())
            for (const QString &v : aData.Rows[size_t(aRows[i])])
                estimate += v.size() + 1;
    // The average row length times the rows and a title line, plus a tenth and 64 characters. With
    // 100 rows whose first 64 hold 3200 characters, that is 50 * 101 * 11 / 10 + 64 = 5619. The
    // test for empty rows also avoids a division by zero.
    if (!aRows.empty())
        text.reserve(estimate / qsizetype(std::min<size_t>(aRows.size(), 64)) * qsizetype(aRows.size() + 1) * 11 / 10 + 64);
    if (aOptions.ColumnTitles) {
        AppendCsvLine(text, aData.Titles, columns, aOptions);
        text += QLatin1String("\r\n");
    }
    for (int r : aRows)
        if (r >= 0 && size_t(r) < aData.Rows.size()) {
            AppendCsvLine(text, aData.Rows[size_t(r)], columns, aOptions);
            text += QLatin1String("\r\n");
        }
    return text;
}

bool SaveTableCsv(const TTableData &aData, const std::vector<int> &aRows, const TCsvExportOptions &aOptions,
                  TCsvEncoding aEncoding, const QString &aFileName, QString &aError)
{
    aError.clear();
    const QFileInfo info(aFileName);
    // A folder or a device is refused before opening, with a message of its own.
    if (info.exists() && !info.isFile()) {
        aError = Msg("msgCsvTargetNotFile", "Nie można zapisać pliku %s: to nie jest zwykły plik.")
                     .replace(QStringLiteral("%s"), aFileName);
        return false;
    }
    QSaveFile file(aFileName);
    // Ends a failed write: it gives up the temporary file, puts the system's reason into aError
    // and returns false, so callers can return its result directly. The reason is taken before
    // cancelWriting, so it belongs to the step that failed.
    const auto writeFailed = [&] {
        const QString reason = file.errorString();
        file.cancelWriting();
        aError = Msg("msgCsvCannotWrite", "Nie można zapisać pliku %s: %r")
                     .replace(QStringLiteral("%s"), aFileName)
                     .replace(QStringLiteral("%r"), reason);
        return false;
    };
    if (!file.open(QIODevice::WriteOnly))
        return writeFailed();

    // The text goes out in pieces of some thousand rows, each encoded and written at once, so
    // that a large table never lies in memory twice more.
    QStringEncoder utf8(QStringConverter::Utf8);
    // Starts with the byte order mark of the encoding, or empty for the Windows code page. The
    // mark leaves with the first piece, and since the last flush runs even without rows, an empty
    // table still gets it.
    QByteArray bytes;
    if (aEncoding == TCsvEncoding::ceUtf8)
        bytes = QByteArrayLiteral("\xEF\xBB\xBF");
    else if (aEncoding == TCsvEncoding::ceUtf16)
        bytes = QByteArrayLiteral("\xFF\xFE");
    // Encodes one piece and writes it. It fails in two ways that the caller tells apart by aError:
    // filled when a character is not in the code page, still empty when the file could not be
    // written.
    const auto flush = [&](const QString &aText) {
        switch (aEncoding) {
        case TCsvEncoding::ceUtf8:
            // The encoder is made outside the lambda, so its state carries over from one piece to
            // the next.
            bytes += utf8.encode(aText);
            break;
        case TCsvEncoding::ceUtf16:
            // On a little-endian machine the string's memory already has the byte order of the
            // file and is copied whole; otherwise each unit is written low byte first, so U+0105
            // becomes 05 01.
            if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
                bytes.append(reinterpret_cast<const char *>(aText.utf16()), aText.size() * 2);
            } else {
                for (const QChar c : aText) {
                    bytes.append(char(c.unicode() & 0xFF));
                    bytes.append(char(c.unicode() >> 8));
                }
            }
            break;
        case TCsvEncoding::ceAnsi: {
            const TAnsiText ansi = EncodeAnsi(aText, DefaultAnsiCodePage);
            if (!ansi.Ok()) {
                // UnencodableAt is looked up in the piece that was just encoded, not in the whole
                // table; when the code page is unknown, "?" stands in the message instead.
                aError = Msg("msgCsvCharNotInCodePage",
                             "Znak %s nie występuje w stronie kodowej Windows (1250). Wybierz kodowanie UTF-8 "
                             "lub Unicode; plik %f nie został zapisany.")
                             .replace(QStringLiteral("%s"), ansi.CodePageKnown ? AnsiCharacterDescription(aText, ansi.UnencodableAt)
                                                                               : QStringLiteral("?"))
                             .replace(QStringLiteral("%f"), aFileName);
                return false;
            }
            bytes += ansi.Bytes;
            break;
        }
        }
        // A short write counts as a failure too, for instance on a full disk.
        if (file.write(bytes) != bytes.size())
            return false;
        bytes.clear();
        return true;
    };
    const std::vector<int> columns = CsvVisibleColumns(aData);
    constexpr size_t kRowsPerPiece = 4096;
    QString text;
    if (aOptions.ColumnTitles) {
        AppendCsvLine(text, aData.Titles, columns, aOptions);
        text += QLatin1String("\r\n");
    }
    // Runs one step past the last row to write what is left, and breaks there before aRows is
    // read. With 10000 rows it flushes at 4096, 8192 and 10000. The test for i > 0 avoids a
    // needless flush before the first row.
    for (size_t i = 0; i <= aRows.size(); ++i) {
        if (i == aRows.size() || (i > 0 && i % kRowsPerPiece == 0)) {
            if (!flush(text)) {
                // The code page message is already complete; writeFailed would replace it with the
                // file's error text.
                if (!aError.isEmpty()) {
                    // Pieces written so far are dropped with the temporary file, and an existing
                    // target keeps its old content.
                    file.cancelWriting();
                    return false;
                }
                return writeFailed();
            }
            text.clear(); // keeps its capacity for the next piece
            if (i == aRows.size())
                break;
        }
        const int r = aRows[i];
        if (r >= 0 && size_t(r) < aData.Rows.size()) {
            AppendCsvLine(text, aData.Rows[size_t(r)], columns, aOptions);
            text += QLatin1String("\r\n");
        }
    }
    // The target is replaced here and not earlier, so a commit that fails is reported like a
    // failed write.
    if (!file.commit())
        return writeFailed();
    return true;
}

bool ExportTableToSpreadsheet(const TTableData &aData, const std::vector<int> &aRows, bool aColumnTitles,
                              QString &aError)
{
    aError.clear();
    // Needed before the cells can be filled; the connection is given back at the end by
    // Disconnect.
    if (!TXlsConnector::Connect()) {
        aError = Msg("msgNoSpreadsheetDetected",
                     "Nie wykryto arkusza kalkulacyjnego.#13Uruchom Excel lub Calc i spróbuj ponownie.");
        return false;
    }
    // Every column, hidden ones too, from A1 on; empty values leave their cells.
    std::vector<QStringList> block;
    block.reserve(aRows.size() + 1);
    // The titles take the first row, which moves the data down to row 2.
    if (aColumnTitles)
        block.push_back(aData.Titles);
    for (int r : aRows) {
        if (r < 0 || size_t(r) >= aData.Rows.size())
            continue;
        const QStringList &values = aData.Rows[size_t(r)];
        // Values beyond the titles are cut: with 3 titles, a row of 5 values sends its first 3. A
        // shorter row goes as it is.
        block.push_back(values.size() > aData.Titles.size() ? values.mid(0, aData.Titles.size()) : values);
    }
    // The whole block goes over in one call rather than cell by cell.
    TXlsConnector::SetCellTexts(1, 1, block);
    // Asked for while the connection is still held.
    TXlsConnector::SetFocus();
    TXlsConnector::Disconnect();
    return true;
}
