// Object definitions from a CAD menu text file: every menu item becomes a definition row of the
// table, its key-ins spread over the table's columns.
#include "TrelvoCsvTools.h"

#include "Lang.h"
#include "RvxStrUtils.h"
#include "RvxUtils.h"

#include <QFile>
#include <QStringDecoder>

#include <cmath>

namespace {

// Menu colour indexes 0 to 13 as red + 256 × green + 65536 × blue.
QString TrelvoMenuColor(int aIndex)
{
    // Each triple is red, green, blue. There is no range check here, so the caller has to admit
    // only 0 to 13. Index 3, {0, 128, 0}, gives 256 × 128 = "32768".
    static const int rgb[14][3] = {{0, 0, 0},       {255, 255, 255}, {0, 0, 255},     {0, 128, 0},
                                   {255, 0, 0},     {255, 255, 0},   {255, 0, 255},   {128, 255, 255},
                                   {192, 192, 192}, {128, 128, 128}, {128, 128, 128}, {255, 255, 255},
                                   {128, 255, 128}, {128, 0, 128}};
    const int *c = rgb[aIndex];
    return QString::number(c[0] + 256 * c[1] + 65536 * c[2]);
}

// The text arrives by value, so the blanks are removed from a copy and the caller's string keeps
// them. Ids and parent ids both pass through here, which lets a name written with blanks in one
// place still match the other.
QString TrelvoMenuNoBlanks(QString aText)
{
    RemoveSpaces(aText);
    return aText;
}

// The loader turns its separators into line feeds before calling this. The count that SplitFields
// reports is dropped, since callers go by the size of the list.
QStringList TrelvoMenuFields(const QString &aLine)
{
    int count = 0;
    QStringList fields;
    SplitFields(aLine, SF_KEEP_BLANKS, 1000, count, fields);
    return fields;
}

} // namespace

// Matching ignores case, but the value keeps the case it was written in. With the text "lv=5;co=3"
// and the key "co", the wrapped text is ";lv=5;co=3;", the match is at 5, the value runs from 9 to
// the semicolon at 10, and "lv=5" is left in aText. When the key is not found, aText is unchanged.
QString TTrelvoCsvGrid::ExtractKeyIn(QString &aText, const QString &aKey)
{
    if (aKey.isEmpty() || aText.isEmpty())
        return {};
    // With a semicolon at both ends, the first and last key-ins look like those in the middle. A
    // key is matched only right after a semicolon, so "co" is not found inside a longer word.
    QString t = QLatin1Char(';') + aText + QLatin1Char(';');
    const QString lower = t.toLower();
    const QString key = aKey.toLower();
    // The "key=value" form is looked for in the whole text before the "key value" form, so in "co
    // 3;co=5" the value taken is 5.
    qsizetype p = lower.indexOf(QLatin1Char(';') + key + QLatin1Char('='));
    if (p < 0)
        p = lower.indexOf(QLatin1Char(';') + key + QLatin1Char(' '));
    if (p < 0)
        return {};
    // Skips the semicolon, the key and the one character after it, either "=" or a blank.
    const qsizetype valueStart = p + 1 + key.size() + 1;
    const qsizetype end = t.indexOf(QLatin1Char(';'), valueStart);
    const QString value = end < 0 ? t.mid(valueStart) : t.mid(valueStart, end - valueStart);
    if (end < 0)
        t.truncate(p + 1);
    else
        t.remove(p + 1, end - p);
    // Takes the wrapping semicolons off again. If the key-in was the only one, a single semicolon
    // is left at this point and the text becomes empty.
    if (t.startsWith(QLatin1Char(';')))
        t.remove(0, 1);
    if (t.endsWith(QLatin1Char(';')))
        t.chop(1);
    aText = t;
    return value;
}

void TTrelvoCsvGrid::LoadObjDefMDB1(const QString &)
{
}

// Goes through the lines once, carrying two things from line to line: the current parent and a
// menu colour waiting for a row. The whole file is read before the table is touched, so a read
// failure throws with no row added by this call.
void TTrelvoCsvGrid::LoadObjDefSBM(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(TranslateUserMsg(QStringLiteral("msgCannotReadFile"), QStringLiteral("Nie można odczytać pliku %1:\n%2"))
                            .arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Exception(TranslateUserMsg(QStringLiteral("msgCannotReadFile"), QStringLiteral("Nie można odczytać pliku %1:\n%2"))
                            .arg(path, file.errorString()));
    // If the decoder for this code page is not available in the Qt build, the bytes are read as
    // Latin-1 instead of failing.
    QStringDecoder decoder("windows-1250");
    const QString text = decoder.isValid() ? decoder.decode(bytes) : QString::fromLatin1(bytes);
    // Tested after reading, so an unreadable file throws even when no table is set.
    if (!ODG)
        return;

    const QString lf = QStringLiteral("\n");
    const QString quote = QStringLiteral("\"");
    QString parent = QStringLiteral("_default_attr");
    // Set by a line with a colour field and used up by the next row written, which may come from
    // that same line. Lines that produce no row leave it waiting.
    QString pendingColor;
    // Finds the column by its header name without registering it. When the table lacks the column,
    // SetCells gets a position outside the table and the value is dropped.
    const auto setByName = [&](int aRow, const char *aColumn, const QString &aValue) {
        ODG->SetCells(ColIndex(QString::fromUtf8(aColumn), false), aRow, aValue);
    };

    for (QString line : TextToLines(text)) {
        if (line.startsWith(QLatin1Char(';')))
            continue;
        qsizetype lead = 0;
        while (lead < line.size() && line.at(lead) == QLatin1Char(' '))
            ++lead;
        line.remove(0, lead);
        if (line.isEmpty())
            continue;
        // In a menu heading the keyword and every comma-separated part become fields: "SUB_MENU
        // Roads,title=X" splits into "SUB_MENU", "Roads" and "X".
        if (line.contains(QLatin1String("_MENU"))) {
            line.replace(QStringLiteral("_MENU "), QStringLiteral("_MENU") + lf);
            line.replace(QLatin1Char(','), lf);
            line.remove(QStringLiteral("title="));
            line.remove(QStringLiteral("TITLE="));
        }
        // Blanks beside commas have to go first, because the replacements below look for a comma
        // directly next to a quote.
        for (const char *blanks : {", ", ",  ", " ,", "  ,"})
            ReplaceAll(line, QString::fromLatin1(blanks), QStringLiteral(","));
        for (const char *mark : {"'", "(", ")"})
            line.replace(QString::fromLatin1(mark), quote);
        // Only a comma touching a quote separates fields. 'Road','E,NULL;lv=5' becomes two fields,
        // and the comma inside "E,NULL" survives for the tests further down.
        line.replace(QStringLiteral(",\""), lf + quote);
        line.replace(QStringLiteral("\","), quote + lf);

        QStringList fields = TrelvoMenuFields(line);
        // With only two fields, a "LINE/" part after a blank is split off into a field of its own,
        // which keeps it out of the key-in read from field 1.
        if (fields.size() == 2) {
            for (const char *l : {" LINE/", " Line/", " line/"})
                line.replace(QString::fromLatin1(l), lf + QStringLiteral("LINE/"));
            fields = TrelvoMenuFields(line);
        }
        if (fields.size() == 3 && fields.at(2).toLower().contains(QLatin1String("color")) &&
            ColIndex(QStringLiteral("menu kolor"), false) >= 0) {
            QString rest = fields.at(2).mid(fields.at(2).toLower().indexOf(QLatin1String("color")) + 5);
            rest.remove(QLatin1Char('('));
            rest.remove(QLatin1Char(')'));
            rest.replace(QLatin1Char(','), lf);
            // The number is rounded to the nearest index. Anything outside 0 to 13 clears a colour
            // still waiting from an earlier line.
            const double value = std::nearbyint(LooseStrToFloat(GetField(rest, SF_KEEP_BLANKS, 1)));
            pendingColor = value >= 0 && value <= 13 ? TrelvoMenuColor(static_cast<int>(value)) : QString();
        }
        if (fields.isEmpty())
            continue;
        const QString first = fields.at(0).toUpper();
        if (first == QLatin1String("NULL"))
            continue;
        // Headings add no row. They only decide which parent the following items get, until the
        // next heading.
        if (first == QLatin1String("MAIN_MENU")) {
            parent = QStringLiteral("_default_attr");
            continue;
        }
        if (first == QLatin1String("SUB_MENU")) {
            parent = fields.value(1).toLower();
            continue;
        }

        const QString label = fields.at(0);
        const QString keyIn = fields.value(1);
        const QString lowerKeyIn = keyIn.toLower();
        // Tested before a row is chosen, so a skipped item does not extend the table.
        if (lowerKeyIn.contains(QLatin1String("e,null;pop")))
            continue;
        ODG->GoTo1stEmptyRow(true);
        const int row = ODG->Row();
        if (!pendingColor.isEmpty()) {
            setByName(row, "menu kolor", pendingColor);
            pendingColor.clear();
        }
        // Label and parent are written before the branches below can leave the loop. Once either
        // holds text, the search for an empty row passes this one by for the next item.
        ODG->SetCells(col_Opis, row, label);
        ODG->SetCells(col_in, row, TrelvoMenuNoBlanks(parent));

        // An item that opens a submenu becomes a category: the name after "sub " is its id, and it
        // gets no type or command. The position comes from the lower-case copy, but the id is cut
        // from the original text.
        if (const qsizetype sub = lowerKeyIn.indexOf(QLatin1String("sub ")); sub >= 0) {
            ODG->SetCells(col_id, row, TrelvoMenuNoBlanks(keyIn.mid(sub + 4)));
            continue;
        }
        // The second kind of category: "b,Roads;lv=5" gives the id "Roads".
        if (lowerKeyIn.contains(QLatin1String(";b,")) || lowerKeyIn.startsWith(QLatin1String("b,"))) {
            QString id = keyIn.mid(lowerKeyIn.indexOf(QLatin1String("b,")) + 2);
            if (const qsizetype semi = id.indexOf(QLatin1Char(';')); semi > 0)
                id.truncate(semi);
            ODG->SetCells(col_id, row, TrelvoMenuNoBlanks(id));
            continue;
        }
        bool shortcut = false;
        for (const char *marker : {"pb_map", "pb_kod"}) {
            if (const qsizetype at = lowerKeyIn.indexOf(QLatin1String(marker)); at >= 0) {
                // Skips the six characters of the marker and one separator, then takes four
                // characters: "pb_map 1234" gives "1234".
                ODG->SetCells(col_id, row, TrelvoMenuNoBlanks(keyIn.mid(at + 7, 4)));
                shortcut = true;
                break;
            }
        }
        if (shortcut)
            continue;

        // An object definition: its key-ins go to the columns, the rest is the user command.
        QString k = keyIn;
        if (k.startsWith(QLatin1String("E,NULL;")))
            k.remove(0, 7);
        ReplaceAll(k, QStringLiteral(";;"), QStringLiteral(";"));
        // A starting type only. The key-ins handled below may overwrite it with Symbol, Text or
        // Line, and the last one written stays.
        if (parent != QLatin1String("_default_attr"))
            ODG->SetCells(col_Typ, row, QStringLiteral("User"));
        // ExtractKeyIn cuts out a key-in even when its value is empty, so it works on a copy. An
        // empty "lv=" therefore stays in k and ends up in the user command.
        const auto take = [&](const char *aKey) {
            QString rest = k;
            const QString value = ExtractKeyIn(rest, QString::fromLatin1(aKey));
            if (!value.isEmpty())
                k = rest;
            return value;
        };
        // A key-in whose value must be one of a few: k loses it only when the value matched.
        const auto takeIf = [&](const char *aKey, const std::function<bool(const QString &)> &aAccept) {
            // A refused value stays in k. That allows PLACE to be tried twice: "place smartline"
            // fails the text test and is still there for the line test.
            QString rest = k;
            const QString value = ExtractKeyIn(rest, QString::fromLatin1(aKey)).toUpper();
            if (value.isEmpty() || !aAccept(value))
                return QString();
            k = rest;
            return value;
        };
        if (const QString v = take("lv"); !v.isEmpty())
            setByName(row, "warstwa", v);
        if (const QString v = take("ac"); !v.isEmpty()) {
            ODG->SetCells(col_NazwaSymbolu, row, v);
            ODG->SetCells(col_Typ, row, QStringLiteral("Symbol"));
        }
        if (const QString v = take("co"); !v.isEmpty())
            ODG->SetCells(col_Kolor, row, v);
        if (const QString v = take("wt"); !v.isEmpty())
            setByName(row, "nr grubości linii", v);
        if (const QString v = take("lc"); !v.isEmpty())
            ODG->SetCells(col_StylLinii, row, v);
        // The factor is written as an explicit 1, because an empty cell would inherit one from an
        // ancestor.
        if (const QString v = take("tx"); !v.isEmpty()) {
            setByName(row, "wys. tekstu", v);
            setByName(row, "wys./szer. tekstu", QStringLiteral("1"));
        }
        if (!takeIf("DIALOGTEXT", [](const QString &v) { return v == QLatin1String("TEXTEDIT"); }).isEmpty())
            ODG->SetCells(col_Typ, row, QStringLiteral("Text"));
        const QString placeText = takeIf("PLACE", [](const QString &v) {
            return v == QLatin1String("DIALOGTEXT") || v == QLatin1String("TEXT") ||
                   v == QLatin1String("DIALOGTEXT BELOW") || v == QLatin1String("DIALOGTEXT ABOVE");
        });
        if (!placeText.isEmpty()) {
            ODG->SetCells(col_Typ, row, QStringLiteral("Text"));
            if (placeText == QLatin1String("DIALOGTEXT BELOW"))
                setByName(row, "inne atrybuty", QStringLiteral("3"));
            else if (placeText == QLatin1String("DIALOGTEXT ABOVE"))
                setByName(row, "inne atrybuty", QStringLiteral("4"));
        }
        {
            // The font is taken out of k even when the table has no font column, so it does not
            // slip into the user command.
            QString rest = k;
            const QString font = ExtractKeyIn(rest, QStringLiteral("ft"));
            if (!font.isEmpty()) {
                k = rest;
                if (ColIndex(QStringLiteral("font"), false) >= 0)
                    setByName(row, "font", font);
            }
        }
        // This one has no "key=value" or "key value" form that ExtractKeyIn could find, so its
        // eight characters are cut out directly.
        if (const qsizetype at = k.toUpper().indexOf(QLatin1String("P,PPTLST")); at >= 0) {
            k.remove(at, 8);
            ODG->SetCells(col_Typ, row, QStringLiteral("Line"));
        }
        if (!takeIf("PLACE", [](const QString &v) {
                 return v == QLatin1String("SMARTLINE") || v == QLatin1String("SMARTLINE VERTEX") ||
                        v == QLatin1String("LINE");
             }).isEmpty())
            ODG->SetCells(col_Typ, row, QStringLiteral("Line"));
        // Whatever no step above took: "E,NULL;lv=5;co=3;place smartline;xyz" leaves "xyz".
        ODG->SetCells(col_UserCommand, row, k);
    }
}
