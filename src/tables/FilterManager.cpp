/*
 * Named filters are held as raw text lines in one process-wide list, and lookups split and
 * unescape those lines on each call, with no parsed copy kept beside them. Escaping leaves the
 * first "|" and the first "~" of a written line as its separators, which the search and read
 * functions rely on. Edits change the list in memory and mark it as changed; Save turns that into
 * a file. Load replaces the list and drops the mark, so it belongs before the first edit: edits
 * not yet saved are lost by it.
 */
#include "FilterManager.h"

#include "AnsiCodePage.h"
#include "AppIniFile.h"
#include "IniFiles.h"
#include "XdgFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace {

struct TFilterList {
    QStringList Lines; // key "|" value, key = escaped group "~" escaped name
    // Set by the editing methods, cleared by Load and by a Save that reached its commit.
    bool Changed = false;
    QString FileName; // set by tests
};

TFilterList &List()
{
    // Created on first use and shared by all the static methods; no lock guards it.
    static TFilterList list;
    return list;
}

QString EscapePart(const QString &aText)
{
    if (!aText.contains(QLatin1Char('%')) && !aText.contains(QLatin1Char('|')) && !aText.contains(QLatin1Char('~')))
        return aText;
    QString out;
    // Room for three escapes, each two characters longer than what it replaces; more of them just
    // make the string grow.
    out.reserve(aText.size() + 6);
    // One pass over the input, so the "%" of an escape just written is not escaped again: "a|b%"
    // becomes "a%7Cb%25". Replacing one character after another over the whole text would need "%"
    // to come first.
    for (const QChar c : aText) {
        if (c == QLatin1Char('%'))
            out += QLatin1String("%25");
        else if (c == QLatin1Char('|'))
            out += QLatin1String("%7C");
        else if (c == QLatin1Char('~'))
            out += QLatin1String("%7E");
        else
            out += c;
    }
    return out;
}

QString UnescapePart(const QString &aText)
{
    if (!aText.contains(QLatin1Char('%')))
        return aText;
    QString out;
    out.reserve(aText.size());
    for (qsizetype i = 0; i < aText.size(); ++i) {
        // Both code characters must be present, so a "%7" at the end of the text stays as it is.
        if (aText[i] == QLatin1Char('%') && i + 2 < aText.size()) {
            // Upper-cased, so "%7c" reads like "%7C".
            const QString code = aText.mid(i + 1, 2).toUpper();
            // Only our three escapes: any other "%" is kept as written.
            const QChar c = code == QLatin1String("25")   ? QLatin1Char('%')
                            : code == QLatin1String("7C") ? QLatin1Char('|')
                            : code == QLatin1String("7E") ? QLatin1Char('~')
                                                          : QChar();
            if (!c.isNull()) {
                out += c;
                // Skips the two code characters, and the loop's own step passes the "%". The
                // result is not read again: "%257C" gives "%7C", not "|".
                i += 2;
                continue;
            }
        }
        out += aText[i];
    }
    return out;
}

QString KeyOf(const QString &aGroup, const QString &aName)
{
    return EscapePart(aGroup) + QLatin1Char('~') + EscapePart(aName);
}

// The key of a line (text before the first "|").
QStringView LineKey(const QString &aLine)
{
    const qsizetype bar = aLine.indexOf(QLatin1Char('|'));
    // The view points into aLine, so it may be used only while that string lives unchanged. A line
    // without a bar is all key.
    return bar < 0 ? QStringView(aLine) : QStringView(aLine).left(bar);
}

QString LineGroup(const QString &aLine)
{
    const QStringView key = LineKey(aLine);
    const qsizetype tilde = key.indexOf(QLatin1Char('~'));
    // A key without "~" counts as a group alone.
    return UnescapePart((tilde < 0 ? key : key.left(tilde)).toString());
}

// The line of a filter: group and name compared as read, so lines of older files whose names
// hold a bare "%" are found too.
int IndexOfFilter(const QString &aGroup, const QString &aName)
{
    const QStringList &lines = List().Lines;
    for (int i = 0; i < lines.size(); ++i) {
        const QStringView key = LineKey(lines[i]);
        const qsizetype tilde = key.indexOf(QLatin1Char('~'));
        // Such a line has no name to compare and is not found here, even for an empty name, though
        // LineGroup still gives it a group.
        if (tilde < 0)
            continue;
        // The first match wins: if a file holds the same filter twice, GetValue shows the earlier
        // one and DelFilter removes just that one.
        if (UnescapePart(key.mid(tilde + 1).toString()) == aName && UnescapePart(key.left(tilde).toString()) == aGroup)
            return i;
    }
    return -1;
}

QString DecodeFiltersFile(const QByteArray &aBytes)
{
    // UTF-16 is recognised by its byte order mark, which is cut off before decoding; all other
    // bytes go to the decoder shared with the settings files.
    if (aBytes.startsWith("\xFF\xFE") || aBytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(aBytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        return decoder.decode(aBytes.mid(2));
    }
    TIniEncoding encoding;
    return DecodeIniText(aBytes, encoding);
}

} // namespace

void TFilterManager::AddFilter(const QString &aGroup, const QString &aName, const QString &aValue)
{
    QString value = aValue;
    // The pair goes first, so that a Windows line end becomes one blank and not two.
    value.replace(QLatin1String("\r\n"), QLatin1String(" "));
    value.replace(QLatin1Char('\r'), QLatin1Char(' '));
    value.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QString key = KeyOf(aGroup, aName);
    const int at = IndexOfFilter(aGroup, aName);
    // Tested after the replacement: a value of line breaks alone has become blanks and is stored,
    // not removed.
    if (value.isEmpty()) {
        if (at >= 0)
            List().Lines.removeAt(at);
    } else if (at >= 0) {
        // The key is written anew as well, so a line of an older file with a bare "%" takes the
        // escaped form here.
        List().Lines[at] = key + QLatin1Char('|') + value;
    } else {
        List().Lines.append(key + QLatin1Char('|') + value);
    }
    // Set on each call, even when the line stays the same or an empty value matched nothing, so
    // the next Save writes the file.
    List().Changed = true;
}

void TFilterManager::DelFilter(const QString &aGroup, const QString &aName)
{
    const int at = IndexOfFilter(aGroup, aName);
    if (at >= 0)
        List().Lines.removeAt(at);
    List().Changed = true;
}

void TFilterManager::SetFilter(const QString &aGroup, const std::vector<TFilterEntry> &aData)
{
    QStringList &lines = List().Lines;
    const qsizetype before = lines.size();
    // Drops the group's lines in one pass and keeps the order of the rest. A line without "~" goes
    // too when its whole key equals the group.
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [&](const QString &l) { return LineGroup(l) == aGroup; }),
                lines.end());
    if (lines.size() != before)
        List().Changed = true;
    // Names repeated in aData end as one line, in the first one's place with the last one's value:
    // A=1, B=2, A=3 leaves A=3, B=2. An entry with an empty value removes an earlier one of its
    // name.
    for (const TFilterEntry &e : aData)
        AddFilter(aGroup, e.Name, e.Value);
}

void TFilterManager::GetGroups(QStringList &aData)
{
    for (const QString &l : List().Lines) {
        const QString group = LineGroup(l);
        if (!aData.contains(group))
            aData.append(group);
    }
}

void TFilterManager::GetValues(const QString &aGroup, std::vector<TFilterEntry> &aData)
{
    for (const QString &l : List().Lines) {
        const QStringView key = LineKey(l);
        const qsizetype tilde = key.indexOf(QLatin1Char('~'));
        if (UnescapePart((tilde < 0 ? key : key.left(tilde)).toString()) != aGroup)
            continue;
        const QString name = tilde < 0 ? QString() : UnescapePart(key.mid(tilde + 1).toString());
        // The value starts after the first bar and may hold bars itself: in "G~N|a|b" the key has
        // 3 characters, so the value is "a|b". Without a bar the position lies past the end and
        // the value is empty.
        aData.push_back({name, l.mid(key.size() + 1)});
    }
}

QString TFilterManager::GetValue(const QString &aGroup, const QString &aName)
{
    const int at = IndexOfFilter(aGroup, aName);
    if (at < 0)
        return QString();
    const QString &l = List().Lines[at];
    return l.mid(LineKey(l).size() + 1);
}

void TFilterManager::Load()
{
    // Emptied before the file is opened, so a file that is missing or cannot be opened leaves an
    // empty list.
    List().Lines.clear();
    const QString fileName = GetFileName();
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QFile file(fileName);
    if (file.open(QIODevice::ReadOnly)) {
        const QString text = DecodeFiltersFile(file.readAll());
        for (QString line : text.split(QLatin1Char('\n'))) {
            // Splitting at "\n" and dropping a final "\r" reads both Windows and Unix line ends.
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            // Also drops the empty piece that follows the last line end.
            if (!line.isEmpty())
                List().Lines.append(line);
        }
    }
    List().Changed = false;
}

bool TFilterManager::Save()
{
    if (!List().Changed)
        return true;
    QString text;
    for (const QString &l : List().Lines)
        text += l + QLatin1String("\r\n");
    // The Windows code page as before; a filter it cannot hold makes the file UTF-8 with its mark.
    const TAnsiText ansi = EncodeAnsi(text, DefaultAnsiCodePage);
    const QByteArray bytes = ansi.Ok() ? ansi.Bytes : QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8();
    const QString fileName = GetFileName();
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    // QSaveFile writes to a temporary file and puts it in place at commit, so a failure at one of
    // the three steps leaves the previous file as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return false;
    List().Changed = false;
    return true;
}

QString TFilterManager::GetFileName()
{
    if (!List().FileName.isEmpty())
        return List().FileName;
    // The common application-data folder is not writable for users here: the user's own one.
    const QString program = QFileInfo(GetAppProgramPath()).completeBaseName();
    return GetSpecialFolder(CSIDL_APPDATA) + GetAppSubFolder() + QLatin1Char('/') + program + QStringLiteral(".fd");
}

void TFilterManager::SetFileName(const QString &aFileName)
{
    // Changes just the path for later calls; the list in memory stays until Load.
    List().FileName = aFileName;
}

bool TFilterManager::Changed()
{
    return List().Changed;
}

QStringList TFilterManager::Lines()
{
    return List().Lines;
}
