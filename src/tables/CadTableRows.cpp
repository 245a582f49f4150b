/*
 * Offers a table's filter and export through a replaceable service, with a built-in one as
 * fallback. Callers fetch the service with CadTableRowServices, which looks up the registered
 * pointer on every call, so a new registration takes effect at the next fetch. The built-in
 * service forwards to PlainTextFilter and RowsAsTabSeparatedText, which read the rows only through
 * ICadTableRows and skip hidden columns.
 */
#include "CadTableRows.h"

#include "Clipboard.h"
#include "Lang.h"

namespace {

class TPlainCadTableRowServices : public ICadTableRowServices
{
public:
    // Any text is a valid filter here, so the result is true and the error parameter stays
    // unnamed.
    bool Filter(const ICadTableRows &aRows, const QString &aText, std::vector<char> &aKeep, QString &) override
    {
        PlainTextFilter(aRows, aText, aKeep);
        return true;
    }
    bool Export(const ICadTableRows &aRows, const std::vector<int> &aRowIndexes, const TTableExportSettings &,
                QString &aError) override
    {
        if (PlatformSetClipboardText(RowsAsTabSeparatedText(aRows, aRowIndexes)))
            return true;
        aError = TranslateUserMsg(QStringLiteral("msgClipboardUnavailable"), QStringLiteral("Schowek jest niedostępny."));
        return false;
    }
};

std::shared_ptr<ICadTableRowServices> &RegisteredServices()
{
    // Created on first call, so registering works even during static initialisation of another
    // source file.
    static std::shared_ptr<ICadTableRowServices> services;
    return services;
}

} // namespace

void SetCadTableRowServices(std::shared_ptr<ICadTableRowServices> aServices)
{
    // Passing null brings the plain service back. The previous service is released here, so a
    // reference fetched earlier must not be used after this call unless something else owns that
    // service.
    RegisteredServices() = std::move(aServices);
}

ICadTableRowServices &CadTableRowServices()
{
    static TPlainCadTableRowServices plain;
    if (const auto &services = RegisteredServices())
        return *services;
    return plain;
}

void PlainTextFilter(const ICadTableRows &aRows, const QString &aText, std::vector<char> &aKeep)
{
    const int rows = aRows.RowCount();
    // Starting with every row kept lets the empty text return early with a complete answer.
    aKeep.assign(std::size_t(rows), 1);
    const QString wanted = aText.toUpper();
    if (wanted.isEmpty())
        return;
    std::vector<int> shown;
    for (int c = 0; c < aRows.ColumnCount(); ++c)
        if (!aRows.ColumnHidden(c))
            shown.push_back(c);
    for (int r = 0; r < rows; ++r) {
        bool found = false;
        for (const int c : shown)
            if (aRows.CellText(r, c).toUpper().contains(wanted)) {
                found = true;
                break;
            }
        // The layer counts even when no layer column is shown: "wal" keeps a row on layer "Outer
        // Wall", since "OUTER WALL" contains "WAL".
        if (!found)
            found = aRows.RowLayer(r).toUpper().contains(wanted);
        aKeep[std::size_t(r)] = found ? 1 : 0;
    }
}

QString RowsAsTabSeparatedText(const ICadTableRows &aRows, const std::vector<int> &aRowIndexes)
{
    std::vector<int> shown;
    for (int c = 0; c < aRows.ColumnCount(); ++c)
        if (!aRows.ColumnHidden(c))
            shown.push_back(c);
    // Tabs and line breaks would shift the columns or split the row. Each character is replaced
    // singly, so a CR LF pair becomes two blanks.
    const auto clean = [](QString aText) {
        for (QChar &ch : aText)
            if (ch == QLatin1Char('\t') || ch == QLatin1Char('\r') || ch == QLatin1Char('\n'))
                ch = QLatin1Char(' ');
        return aText;
    };
    QString out;
    QStringList line;
    for (const int c : shown)
        line << clean(aRows.ColumnTitle(c));
    // The title line is written even when no rows are given.
    out += line.join(QLatin1Char('\t')) + QStringLiteral("\r\n");
    for (const int r : aRowIndexes) {
        line.clear();
        for (const int c : shown)
            line << clean(aRows.CellText(r, c));
        out += line.join(QLatin1Char('\t')) + QStringLiteral("\r\n");
    }
    return out;
}
