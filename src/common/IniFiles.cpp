/*
 * Keeps a settings file in memory as a list of lines and reads or changes single keys in it, so
 * comments, blank lines and order survive a write. Public calls first go through Refresh, which
 * reloads the lines when the file's stamp has changed, and then look up line numbers through an
 * index built on demand. Changes edit the lines and pass through Save, which replaces the file and
 * takes a new stamp. Each edit must be followed by Changed() before the next lookup, since the
 * index holds line numbers. Numbers are parsed strictly, so bad text leads to the caller's
 * default.
 */
#include "IniFiles.h"

#include "RvxStrUtils.h"

#include <QFile>
#include <QLocale>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <charconv>
#include <cmath>
#include <string>

#include <sys/stat.h>

namespace {

const QByteArray Utf8Bom("\xEF\xBB\xBF", 3);

// Expects trimmed text. A missing closing bracket does not matter, so "[Main" starts a section
// too.
bool IsSectionLine(const QString &aTrimmed)
{
    return aTrimmed.startsWith(QLatin1Char('['));
}

// For "[Main] x" the bracket is at 5 and mid(1, 4) gives "Main"; without a closing bracket
// everything after the first character is the name.
QString SectionNameOf(const QString &aTrimmed)
{
    const qsizetype close = aTrimmed.indexOf(QLatin1Char(']'));
    return (close < 0 ? aTrimmed.mid(1) : aTrimmed.mid(1, close - 1)).trimmed();
}

// Encodes in the encoding the file was read with. aEncoding is changed when the code page cannot
// hold the text, so later saves stay with UTF-8.
QByteArray EncodeText(const QString &aText, TIniEncoding &aEncoding)
{
    if (aEncoding == TIniEncoding::Windows1250) {
        QStringEncoder encoder("windows-1250");
        if (encoder.isValid()) {
            const QByteArray bytes = encoder.encode(aText);
            // Keep the file's code page unless a character has no place in it; then the whole
            // file becomes UTF-8 with a BOM rather than lose that character.
            QStringDecoder decoder("windows-1250");
            // Decoding the bytes again and comparing also catches a character that was replaced
            // without an error being reported.
            if (!encoder.hasError() && decoder.decode(bytes) == aText)
                return bytes;
        }
        aEncoding = TIniEncoding::Utf8Bom;
    }
    const QByteArray utf8 = aText.toUtf8();
    return aEncoding == TIniEncoding::Utf8Bom ? Utf8Bom + utf8 : utf8;
}

} // namespace

// Tries the BOM, then strict UTF-8, then Windows-1250. Plain ASCII text passes as UTF-8. aEncoding
// receives the choice, which Save needs to write the file back alike.
QString DecodeIniText(const QByteArray &aBytes, TIniEncoding &aEncoding)
{
    if (aBytes.startsWith(Utf8Bom)) {
        aEncoding = TIniEncoding::Utf8Bom;
        return QString::fromUtf8(aBytes.constData() + 3, aBytes.size() - 3);
    }
    // Stateless makes a sequence cut off at the end of the bytes count as an error instead of
    // being held back for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(aBytes);
    if (!utf8.hasError()) {
        aEncoding = TIniEncoding::Utf8;
        return text;
    }
    aEncoding = TIniEncoding::Windows1250;
    QStringDecoder cp1250("windows-1250");
    if (cp1250.isValid())
        return cp1250.decode(aBytes);
    // Used only when Qt offers no Windows-1250 decoder; Latin-1 gives every byte a character, so
    // decoding cannot fail.
    return QString::fromLatin1(aBytes);
}

// Own parser: IsIntegerStr only tests 64-bit texts, and a value here must fit an int or fail.
bool IniTextToInt(const QString &aText, int &aValue)
{
    // Accepts an optional sign, then decimal digits or hexadecimal ones after "$" or "0x": "-$10"
    // becomes -16. aValue is written only on success.
    QString text = aText.trimmed();
    bool negative = false;
    if (text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-'))) {
        negative = text.front() == QLatin1Char('-');
        text.remove(0, 1);
    }
    int base = 10;
    if (text.startsWith(QLatin1Char('$'))) {
        base = 16;
        text.remove(0, 1);
    } else if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        text.remove(0, 2);
    }
    if (text.isEmpty())
        return false;
    // Allows ASCII digits only and stops a second sign or inner blanks before toULongLong sees
    // them.
    for (const QChar c : text)
        if (!(c.isDigit() && c.unicode() < 128) && !(base == 16 && QStringLiteral("abcdefABCDEF").contains(c)))
            return false;
    bool ok = false;
    const qulonglong magnitude = text.toULongLong(&ok, base);
    if (!ok)
        return false;
    const long long value = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
    // The magnitude needs its own test: 18446744073709551615 turns into -1 in the cast and would
    // pass the range check. 2147483648 passes the magnitude test but is in range only with a minus
    // sign.
    if (magnitude > 0x80000000ULL || value < INT32_MIN || value > INT32_MAX)
        return false;
    aValue = static_cast<int>(value);
    return true;
}

// Not InvariantStrToFloat: it reads bad text as 0, while here bad text must give the default.
bool IniTextToFloat(const QString &aText, double &aValue)
{
    QString text = aText.trimmed();
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    // Only the first comma becomes a point, so "12,5" reads as 12.5 while "1,234,5" is refused for
    // its second comma.
    if (comma >= 0)
        text[comma] = QLatin1Char('.');
    // from_chars takes no leading plus sign.
    if (text.startsWith(QLatin1Char('+')))
        text.remove(0, 1);
    if (text.isEmpty())
        return false;
    // Only digits, one sign, point and exponent: from_chars would also take "inf" and "nan".
    for (const QChar c : text)
        if (!QStringLiteral("0123456789.-eE+").contains(c))
            return false;
    const std::string s = text.toStdString();
    double value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    // The whole text must be used up: "1-2" passes the character test, but parsing stops after the
    // 1 and the text is refused.
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value))
        return false;
    aValue = value;
    return true;
}

// Opens nothing; the first read or write loads the file through Refresh.
TIniFile::TIniFile(const QString &aFileName) : FFileName(aFileName) {}

// Describes the file's identity and state for comparison. When stat fails, the stamp keeps its
// initial values.
TIniFile::TStamp TIniFile::StampOf(const QString &aFileName)
{
    TStamp stamp;
    struct stat st {};
    if (::stat(QFile::encodeName(aFileName).constData(), &st) == 0) {
        stamp.Exists = true;
        stamp.Device = st.st_dev;
        stamp.Inode = st.st_ino;
        stamp.Size = st.st_size;
        stamp.MTimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    }
    return stamp;
}

// Brings the lines up to date before a lookup. It is const because reading methods call it, and
// what it changes is a cache of the file.
void TIniFile::Refresh() const
{
    // Within FRecheckMs of the last check even stat is skipped, so a change made by another
    // program may be seen only after that time. A value of 0 checks at each call.
    if (FLoaded && FRecheckMs > 0 && FChecked.isValid() && FChecked.elapsed() < FRecheckMs)
        return;
    // The stamp is taken before reading: if the file changes meanwhile, the next stamp differs and
    // the file is read again.
    const TStamp stamp = StampOf(FFileName);
    FChecked.start();
    if (FLoaded && stamp == FStamp)
        return;
    // Reset first, so a file that is missing or cannot be opened gives an empty set of lines and
    // callers get their defaults.
    FLines.clear();
    FEncoding = TIniEncoding::Utf8;
    FCrLf = false;
    QFile file(FFileName);
    if (stamp.Exists && file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        const QString text = DecodeIniText(bytes, FEncoding);
        const qsizetype firstLf = text.indexOf(QLatin1Char('\n'));
        // The first line end decides for the whole file, and Save then writes all lines that way.
        FCrLf = firstLf > 0 && text.at(firstLf - 1) == QLatin1Char('\r');
        FLines = text.split(QLatin1Char('\n'));
        // "a\nb\n" splits into "a", "b" and an empty piece; without this step each load and save
        // would add a blank line.
        if (!FLines.isEmpty() && FLines.last().isEmpty())
            FLines.removeLast(); // the final line end
        for (QString &line : FLines)
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
    }
    FStamp = stamp;
    FLoaded = true;
    Changed();
}

// Writes all lines back. Callers have already edited FLines, so the index is out of date at this
// point.
void TIniFile::Save()
{
    Changed();
    const QString eol = FCrLf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QString text = FLines.join(eol);
    if (!FLines.isEmpty())
        text += eol;
    const QByteArray bytes = EncodeText(text, FEncoding);
    // Written to a new file and renamed over the old one, so that a failed write never leaves
    // a half-written settings file behind.
    QSaveFile file(FFileName);
    // Lets the file be written in place where the folder does not allow a new file to be created.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        FLoaded = false; // the lines in memory no longer match the file: read it again next time
        throw EIniFileException(QStringLiteral("Unable to write to %1").arg(FFileName));
    }
    // Records our own write, so the next Refresh does not take it for a foreign change and read
    // the file again.
    FStamp = StampOf(FFileName);
}

// Splits at the first "=", so "a = b = c" gives key "a" and value "b = c". A line "=x" returns
// true with an empty key, which callers that need a name must test for.
bool TIniFile::ParseKeyLine(const QString &aLine, QString &aKey, QString &aValue)
{
    const QString trimmed = aLine.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')) || IsSectionLine(trimmed))
        return false;
    const qsizetype eq = trimmed.indexOf(QLatin1Char('='));
    if (eq < 0)
        return false;
    aKey = trimmed.left(eq).trimmed();
    aValue = trimmed.mid(eq + 1).trimmed();
    return true;
}

// Maps case-folded names to line numbers. Of equal sections, and of equal keys under one header,
// the first stays; keys above the first header are not indexed.
void TIniFile::BuildIndex() const
{
    if (FIndexValid)
        return;
    FSectionIndex.clear();
    FKeyIndex.clear();
    int header = -1;
    QString key, value;
    for (int i = 0; i < FLines.size(); ++i) {
        const QString trimmed = FLines.at(i).trimmed();
        if (IsSectionLine(trimmed)) {
            header = i;
            const QString name = SectionNameOf(trimmed).toCaseFolded();
            if (!FSectionIndex.contains(name))
                FSectionIndex.insert(name, i);
        } else if (header >= 0 && ParseKeyLine(FLines.at(i), key, value) && !key.isEmpty()) {
            // The header's line number is part of the id, so equal keys in different sections stay
            // apart. The line feed cannot occur in a key, because the text was split at line
            // feeds.
            const QString id = QString::number(header) + QLatin1Char('\n') + key.toCaseFolded();
            if (!FKeyIndex.contains(id))
                FKeyIndex.insert(id, i);
        }
    }
    FIndexValid = true;
}

// Returns the line of the first header of that name, or -1. It does not call Refresh, so the
// caller must do so first.
int TIniFile::FindSection(const QString &Section) const
{
    BuildIndex();
    return FSectionIndex.value(Section.trimmed().toCaseFolded(), -1);
}

// Returns the line after the section, which is the next header or FLines.size() for the last
// section. Trailing blank and comment lines count as part of it.
int TIniFile::SectionEnd(int aHeader) const
{
    int i = aHeader + 1;
    while (i < FLines.size() && !IsSectionLine(FLines.at(i).trimmed()))
        ++i;
    return i;
}

// Takes -1 as a header and answers -1, so the result of FindSection can be passed on unchecked.
int TIniFile::FindKey(int aHeader, const QString &Ident) const
{
    const QString name = Ident.trimmed();
    if (aHeader < 0 || name.isEmpty())
        return -1;
    BuildIndex();
    return FKeyIndex.value(QString::number(aHeader) + QLatin1Char('\n') + name.toCaseFolded(), -1);
}

// The default stands in for a missing key only; a key with an empty value gives the empty text.
QString TIniFile::ReadString(const QString &Section, const QString &Ident, const QString &Default) const
{
    QString value;
    return TryReadString(Section, Ident, value) ? value : Default;
}

// Tells a missing key from an empty value; aValue stays untouched when the key is missing.
bool TIniFile::TryReadString(const QString &Section, const QString &Ident, QString &aValue) const
{
    Refresh();
    const int line = FindKey(FindSection(Section), Ident);
    QString key, value;
    if (line < 0 || !ParseKeyLine(FLines.at(line), key, value))
        return false;
    if (FStripQuotes)
        StripQuotes(value);
    aValue = value;
    return true;
}

// A missing key, an empty value and text that IniTextToInt refuses all give Default.
int TIniFile::ReadInteger(const QString &Section, const QString &Ident, int Default) const
{
    int value = Default;
    return IniTextToInt(ReadString(Section, Ident, QString()), value) ? value : Default;
}

// Any integer other than 0 is true. A word such as "yes" is no integer and gives Default.
bool TIniFile::ReadBool(const QString &Section, const QString &Ident, bool Default) const
{
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

double TIniFile::ReadFloat(const QString &Section, const QString &Ident, double Default) const
{
    double value = Default;
    return IniTextToFloat(ReadString(Section, Ident, QString()), value) ? value : Default;
}

// Replaces or adds one key and saves at once. Names are checked before anything changes, so a
// refused name leaves lines and file as they were.
void TIniFile::WriteString(const QString &Section, const QString &Ident, const QString &Value)
{
    const QString section = Section.trimmed();
    const QString ident = Ident.trimmed();
    // A bracket or line break in the name would end the header early, and the section could not be
    // found again under its name.
    if (section.isEmpty() || section.contains(QLatin1Char(']')) || section.contains(QLatin1Char('\n'))
        || section.contains(QLatin1Char('\r')))
        throw EIniFileException(QStringLiteral("Invalid ini section name \"%1\"").arg(Section));
    // Such a key would be read back as another key, a section header or a comment.
    if (ident.isEmpty() || ident.contains(QLatin1Char('=')) || ident.contains(QLatin1Char('\n'))
        || ident.contains(QLatin1Char('\r')) || ident.startsWith(QLatin1Char('['))
        || ident.startsWith(QLatin1Char(';')))
        throw EIniFileException(QStringLiteral("Invalid ini key name \"%1\"").arg(Ident));
    QString value = Value;
    // The pair goes first, so that one CR LF becomes one blank and not two. A value has to stay on
    // its own line.
    value.replace(QLatin1String("\r\n"), QLatin1String(" "));
    value.replace(QLatin1Char('\r'), QLatin1Char(' '));
    value.replace(QLatin1Char('\n'), QLatin1Char(' '));

    // Loads foreign changes before the edit, so that Save does not write old lines over them.
    Refresh();
    const int header = FindSection(section);
    if (header < 0) {
        // Sets a new section off from the text above with one blank line, unless one is there
        // already.
        if (!FLines.isEmpty() && !FLines.last().trimmed().isEmpty())
            FLines.append(QString());
        FLines.append(QLatin1Char('[') + section + QLatin1Char(']'));
        FLines.append(ident + QLatin1Char('=') + value);
    } else {
        const int line = FindKey(header, ident);
        if (line >= 0) {
            QString key, old;
            ParseKeyLine(FLines.at(line), key, old);
            // Keeps the key's spelling from the file: writing "color" over "Color=1" still gives
            // "Color=...".
            const QString newLine = key + QLatin1Char('=') + value;
            // An unchanged line causes no write, so the file keeps its time stamp.
            if (FLines.at(line) == newLine)
                return;
            FLines[line] = newLine;
        } else {
            // With the header at 0, keys at 1 and 2, a blank line at 3 and the next header at 4,
            // pos goes from 4 to 3 and the new key follows the last one.
            int pos = SectionEnd(header);
            while (pos - 1 > header && FLines.at(pos - 1).trimmed().isEmpty())
                --pos; // keep the blank lines that separate it from the next section
            FLines.insert(pos, ident + QLatin1Char('=') + value);
        }
    }
    Save();
}

void TIniFile::WriteInteger(const QString &Section, const QString &Ident, int Value)
{
    WriteString(Section, Ident, QString::number(Value));
}

void TIniFile::WriteBool(const QString &Section, const QString &Ident, bool Value)
{
    WriteString(Section, Ident, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::WriteFloat(const QString &Section, const QString &Ident, double Value)
{
    // The user's format is what the settings file has always held; ReadFloat takes it back.
    QLocale locale = QLocale::system();
    // Group separators would make the text unreadable for IniTextToFloat, which refuses inner
    // blanks and a second comma.
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    WriteString(Section, Ident, locale.toString(Value, 'g', 15));
}

bool TIniFile::SectionExists(const QString &Section) const
{
    Refresh();
    return FindSection(Section) >= 0;
}

bool TIniFile::ValueExists(const QString &Section, const QString &Ident) const
{
    Refresh();
    return FindKey(FindSection(Section), Ident) >= 0;
}

// Lists key names in file order, each once in its first spelling, from the first section of that
// name.
QStringList TIniFile::ReadSection(const QString &Section) const
{
    Refresh();
    QStringList keys;
    const int header = FindSection(Section);
    if (header < 0)
        return keys;
    const int end = SectionEnd(header);
    QString key, value;
    for (int i = header + 1; i < end; ++i)
        if (ParseKeyLine(FLines.at(i), key, value) && !key.isEmpty() && !keys.contains(key, Qt::CaseInsensitive))
            keys.append(key);
    return keys;
}

// Walks the lines instead of the index, because the index holds case-folded names without file
// order.
QStringList TIniFile::ReadSections() const
{
    Refresh();
    QStringList names;
    for (const QString &line : std::as_const(FLines)) {
        const QString trimmed = line.trimmed();
        if (IsSectionLine(trimmed)) {
            const QString name = SectionNameOf(trimmed);
            if (!names.contains(name, Qt::CaseInsensitive))
                names.append(name);
        }
    }
    return names;
}

// Unlike ReadSection this keeps repeated keys and lines with an empty key, and quotes are not
// stripped from the values.
QStringList TIniFile::ReadSectionValues(const QString &Section) const
{
    Refresh();
    QStringList lines;
    const int header = FindSection(Section);
    if (header < 0)
        return lines;
    const int end = SectionEnd(header);
    QString key, value;
    for (int i = header + 1; i < end; ++i)
        if (ParseKeyLine(FLines.at(i), key, value))
            lines.append(key + QLatin1Char('=') + value);
    return lines;
}

// Removes the first line with that key, the one lookups find; a missing key causes no write.
void TIniFile::DeleteKey(const QString &Section, const QString &Ident)
{
    Refresh();
    const int line = FindKey(FindSection(Section), Ident);
    if (line < 0)
        return;
    FLines.removeAt(line);
    Save();
}

void TIniFile::EraseSection(const QString &Section)
{
    Refresh();
    bool changed = false;
    // Searches again after each removal, so that all sections of that name go and not just the
    // first.
    for (int header = FindSection(Section); header >= 0; header = FindSection(Section)) {
        const int end = SectionEnd(header);
        FLines.erase(FLines.begin() + header, FLines.begin() + end);
        // The removal shifted the line numbers, so the next FindSection must not use the old
        // index.
        Changed();
        changed = true;
    }
    // One write after the loop covers all removed sections; if none was found, the file is not
    // touched.
    if (changed)
        Save();
}
