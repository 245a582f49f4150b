/*
 * Turns rows of cells into text lines and back, and moves such lines between memory and disk.
 * Reading decodes the bytes and joins physical lines into logical ones, which can then be split
 * into cells; writing encodes the whole text in one go. The splitter and the joiner must agree: a
 * quoting rule changed in one needs its counterpart in the other. No state is kept between calls.
 */
#include "RvxGridCsv.h"

#include "RvxStrUtils.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace {

const char *const kAnsiCodePage = "windows-1250";

// A comma is not tested here, because it separates only on a line that holds a quote;
// GridCsvJoinLine looks after that case.
bool NeedsQuotes(const QString &aCell)
{
    for (QChar c : aCell)
        if (c == QLatin1Char(';') || c == QLatin1Char('|') || c == QLatin1Char('"') || c == QLatin1Char('\t')
            || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            return true;
    return aCell == QLatin1String("_");
}

} // namespace

QChar GridCsvSeparator(const QString &aFirstLine)
{
    return aFirstLine.contains(QLatin1Char('\t')) ? QLatin1Char('\t') : QLatin1Char(';');
}

QStringList GridCsvSplitLine(const QString &aLine, QChar aSeparator)
{
    QStringList cells;
    QString cell;
    bool quotedPart = false; // the current field holds a quoted part: taken literally
    const bool commaSeparates = aLine.contains(QLatin1Char('"'));
    bool inQuotes = false;
    auto finish = [&] {
        // A quoted "_" stays an underscore; only the bare one means an empty cell.
        if (!quotedPart && cell == QLatin1String("_"))
            cell.clear();
        cells << cell;
        cell.clear();
        quotedPart = false;
    };
    for (int i = 0; i < aLine.size(); ++i) {
        const QChar c = aLine.at(i);
        if (c == QLatin1Char('"')) {
            // A doubled quote inside quotes gives one quote and skips its twin: "a""b" yields a"b.
            if (inQuotes && i + 1 < aLine.size() && aLine.at(i + 1) == QLatin1Char('"')) {
                cell += c;
                ++i;
            } else {
                inQuotes = !inQuotes;
                quotedPart = true;
            }
        } else if (inQuotes) {
            cell += c;
        } else if (c == aSeparator || (commaSeparates && c == QLatin1Char(','))) {
            finish();
        } else if (c == QLatin1Char('|')) {
            cell += QLatin1Char(';');
        } else {
            cell += c;
        }
    }
    // The last field has no separator after it, so even an empty line yields one empty cell.
    finish();
    return cells;
}

QString GridCsvJoinLine(const QStringList &aCells)
{
    bool anyQuoted = false;
    for (const QString &cell : aCells)
        anyQuoted = anyQuoted || NeedsQuotes(cell);
    QStringList out;
    for (const QString &cell : aCells) {
        // Once the line holds a quote, a reader splits at commas outside quotes as well.
        const bool quote = NeedsQuotes(cell) || (anyQuoted && cell.contains(QLatin1Char(',')));
        out << (quote ? DoubleQuoted(cell) : cell);
    }
    const QString line = out.join(QLatin1Char(';'));
    // This happens for no cells or a single empty one; two empty cells already give ";".
    return line.isEmpty() ? QStringLiteral("\"\"") : line;
}

bool GridCsvReadFile(const QString &aPath, QStringList &aLines, QString &aError)
{
    QFile file(aPath);
    if (!file.open(QIODevice::ReadOnly)) {
        aError = file.errorString();
        return false;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        aError = file.errorString();
        return false;
    }
    QString text;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        text = QString::fromUtf8(bytes.mid(3));
    } else {
        QStringDecoder decoder(kAnsiCodePage);
        // Without a decoder for the code page the bytes are read as Latin-1, so the call still
        // succeeds.
        text = decoder.isValid() ? decoder.decode(bytes) : QString::fromLatin1(bytes);
    }
    QStringList lines;
    QString pending;
    bool open = false;
    const QStringList physical = text.split(QLatin1Char('\n'));
    for (int i = 0; i < physical.size(); ++i) {
        QString line = physical.at(i);
        if (i == physical.size() - 1 && line.isEmpty() && !open)
            break; // the break after the last line
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        pending = open ? pending + QStringLiteral("\r\n") + line : line;
        // A doubled quote adds two and leaves the parity alone, so an odd count means that a
        // quoted field continues on the next physical line.
        open = (pending.count(QLatin1Char('"')) % 2) != 0;
        if (!open) {
            lines << pending;
            pending.clear();
        }
    }
    if (open)
        lines << pending; // an unbalanced quote: the rest of the file is one line, as written
    // Assigned only here, so that a failed read leaves the caller's lines as they were.
    aLines = lines;
    return true;
}

bool GridCsvWriteFile(const QString &aPath, const QStringList &aLines, QString &aError)
{
    QString text;
    for (const QString &line : aLines)
        text += line + QStringLiteral("\r\n");
    QByteArray bytes;
    QStringEncoder encoder(kAnsiCodePage);
    if (encoder.isValid()) {
        bytes = encoder.encode(text);
        QStringDecoder back(kAnsiCodePage);
        // Decoding the bytes again also catches a character that was replaced without an error
        // being reported.
        if (encoder.hasError() || back.decode(bytes) != text)
            bytes = QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    } else {
        bytes = QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    }
    QSaveFile file(aPath);
    // Until commit succeeds the data sits in a temporary file, so on failure an existing target
    // keeps its old content.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        aError = file.errorString();
        return false;
    }
    return true;
}
