#include "TableExport.h"

#include "AnsiCodePage.h"
#include "AppIniFile.h"
#include "Lang.h"
#include "XlsConnector.h"

#include <QFileInfo>
#include <QSaveFile>

namespace {

QString Section()
{
    return QString::fromLatin1(TableExportIniSection);
}

QString Msg(const char *aKey, const char *aText)
{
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
    guarded([this] { SaveTo = AppIniReadInteger(Section(), QStringLiteral("SaveTo"), SaveTo); });
    guarded([this] { Separ = AppIniReadInteger(Section(), QStringLiteral("Separ"), Separ); });
    guarded([this] { Quote = AppIniReadBool(Section(), QStringLiteral("Quote"), Quote); });
    guarded([this] { ColNa = AppIniReadBool(Section(), QStringLiteral("ColNa"), ColNa); });
    guarded([this] {
        const QString enc = AppIniReadString(Section(), QStringLiteral("Enc"), Enc);
        Enc = enc == QLatin1String("Unicode") || enc == QLatin1String("Windows") ? enc : QStringLiteral("UTF-8");
    });
    guarded([this] { SelExp = AppIniReadBool(Section(), QStringLiteral("SelExp"), SelExp); });
    if (SaveTo < 0 || SaveTo > 2)
        SaveTo = 0;
    if (Separ < 0 || Separ > 4)
        Separ = 0;
}

void TTableExportSettings::Write() const
{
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
    if (aOnlySelected && !aSelectedRows.empty()) {
        std::vector<char> chosen(aData.Rows.size(), 0);
        for (int r : aSelectedRows)
            if (r >= 0 && size_t(r) < chosen.size())
                chosen[size_t(r)] = 1;
        for (int i = 0; i < int(aData.Rows.size()); ++i)
            if (chosen[size_t(i)] && aData.IsRowVisible(i))
                rows.push_back(i);
        return rows;
    }
    return aData.VisibleRows();
}

QString CsvQuoteValue(const QString &aValue, QChar aSeparator, bool aQuote)
{
    // A value holding the separator, a quote or a line break is quoted whatever the setting:
    // unquoted it would split the record.
    const bool needed = aValue.contains(aSeparator) || aValue.contains(QLatin1Char('"'))
                        || aValue.contains(QLatin1Char('\n')) || aValue.contains(QLatin1Char('\r'));
    if (!aQuote && !needed)
        return aValue;
    QString out;
    out.reserve(aValue.size() + 2);
    out += QLatin1Char('"');
    for (const QChar c : aValue) {
        if (c == QLatin1Char('"'))
            out += QLatin1Char('"');
        out += c;
    }
    out += QLatin1Char('"');
    return out;
}

void BuildTableCsv(const TTableData &aData, const std::vector<int> &aRows, const TCsvExportOptions &aOptions,
                   TCsvStringList &aLines)
{
    aLines.Separator = aOptions.Separator;
    std::vector<int> columns;
    for (int c = 0; c < aData.Titles.size(); ++c)
        if (aData.IsColumnVisible(c))
            columns.push_back(c);
    aLines.reserve(aLines.size() + qsizetype(aRows.size()) + 1);
    QString line;
    const auto addLine = [&](const QStringList &aValues) {
        line.clear();
        for (size_t i = 0; i < columns.size(); ++i) {
            if (i)
                line += aOptions.Separator;
            const int c = columns[i];
            line += CsvQuoteValue(c < aValues.size() ? aValues[c] : QString(), aOptions.Separator, aOptions.QuoteAll);
        }
        aLines.append(line);
    };
    if (aOptions.ColumnTitles)
        addLine(aData.Titles);
    for (int r : aRows)
        if (r >= 0 && size_t(r) < aData.Rows.size())
            addLine(aData.Rows[size_t(r)]);
}

QString TableCsvText(const TTableData &aData, const std::vector<int> &aRows, const TCsvExportOptions &aOptions)
{
    TCsvStringList lines;
    BuildTableCsv(aData, aRows, aOptions, lines);
    QString text;
    for (const QString &l : lines) {
        text += l;
        text += QLatin1String("\r\n");
    }
    return text;
}

bool SaveTableCsv(const TTableData &aData, const std::vector<int> &aRows, const TCsvExportOptions &aOptions,
                  TCsvEncoding aEncoding, const QString &aFileName, QString &aError)
{
    aError.clear();
    const QFileInfo info(aFileName);
    if (info.exists() && !info.isFile()) {
        aError = Msg("msgCsvTargetNotFile", "Nie można zapisać pliku %s: to nie jest zwykły plik.")
                     .replace(QStringLiteral("%s"), aFileName);
        return false;
    }
    const QString text = TableCsvText(aData, aRows, aOptions);
    QByteArray bytes;
    switch (aEncoding) {
    case TCsvEncoding::ceUtf8:
        bytes = QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8();
        break;
    case TCsvEncoding::ceUtf16: {
        bytes.reserve((text.size() + 1) * 2);
        bytes.append(char(0xFF));
        bytes.append(char(0xFE));
        for (const QChar c : text) {
            bytes.append(char(c.unicode() & 0xFF));
            bytes.append(char(c.unicode() >> 8));
        }
        break;
    }
    case TCsvEncoding::ceAnsi: {
        const TAnsiText ansi = EncodeAnsi(text, DefaultAnsiCodePage);
        if (!ansi.Ok()) {
            aError = Msg("msgCsvCharNotInCodePage",
                         "Znak %s nie występuje w stronie kodowej Windows (1250). Wybierz kodowanie UTF-8 "
                         "lub Unicode; plik %f nie został zapisany.")
                         .replace(QStringLiteral("%s"), ansi.CodePageKnown ? AnsiCharacterDescription(text, ansi.UnencodableAt)
                                                                           : QStringLiteral("?"))
                         .replace(QStringLiteral("%f"), aFileName);
            return false;
        }
        bytes = ansi.Bytes;
        break;
    }
    }
    QSaveFile file(aFileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        aError = Msg("msgCsvCannotWrite", "Nie można zapisać pliku %s: %r")
                     .replace(QStringLiteral("%s"), aFileName)
                     .replace(QStringLiteral("%r"), reason);
        return false;
    }
    return true;
}

bool ExportTableToSpreadsheet(const TTableData &aData, const std::vector<int> &aRows, bool aColumnTitles,
                              QString &aError)
{
    aError.clear();
    if (!TXlsConnector::Connect()) {
        aError = Msg("msgNoSpreadsheetDetected",
                     "Nie wykryto arkusza kalkulacyjnego.#13Uruchom Excel lub Calc i spróbuj ponownie.");
        return false;
    }
    const auto put = [](int aRow, int aCol, const QString &aValue) {
        if (aValue.isEmpty())
            return;
        try {
            TXlsConnector::SetCellText(aRow, aCol, aValue);
        } catch (const std::exception &) {
            // One cell that cannot be written does not stop the export.
        }
    };
    int row = 1;
    if (aColumnTitles) {
        for (int c = 0; c < aData.Titles.size(); ++c)
            put(1, c + 1, aData.Titles[c]);
        row = 2;
    }
    int k = 0;
    for (int r : aRows) {
        if (r < 0 || size_t(r) >= aData.Rows.size())
            continue;
        const QStringList &values = aData.Rows[size_t(r)];
        for (int c = 0; c < aData.Titles.size() && c < values.size(); ++c)
            put(row + k, c + 1, values[c]);
        ++k;
    }
    TXlsConnector::SetFocus();
    TXlsConnector::Disconnect();
    return true;
}
