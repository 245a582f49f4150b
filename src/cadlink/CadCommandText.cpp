/*
 * Turns values into text that a CAD program reads as a literal, and composed commands into code
 * page bytes. The value functions all run through Escape, which walks the value once and gives
 * either the whole result or a Refusal, not a shortened value. The overloads without a code page
 * use CadLinkCodePage. A caller escapes the values first, composes the command from the results
 * and passes it to CadCommandBytes last. The two name cleaners at the end work differently: they
 * replace characters instead of refusing them.
 */
#include "CadCommandText.h"

#include "AnsiCodePage.h"
#include "CadLinkSettings.h"

namespace {

enum class TCadForm { Lisp, Basic, Keyin };

const char *FormName(TCadForm aForm)
{
    switch (aForm) {
    case TCadForm::Lisp:
        return "LISP string";
    case TCadForm::Basic:
        return "BASIC string";
    case TCadForm::Keyin:
        return "key-in value";
    }
    return "";
}

// Text stays empty in a refusal, so a caller that skips Ok() still gets nothing of the value. aAt
// is a zero-based index in UTF-16 units: in "ab;" the ";" is reported at position 2.
TCadCommandText Refuse(TCadForm aForm, const QString &aValue, qsizetype aAt, const QString &aWhy)
{
    TCadCommandText result;
    result.Refusal = QStringLiteral("%1: %2 at position %3 %4")
                         .arg(QString::fromLatin1(FormName(aForm)), AnsiCharacterDescription(aValue, aAt),
                              QString::number(aAt), aWhy);
    return result;
}

bool IsC0OrDel(char32_t aCode)
{
    return aCode < 32 || aCode == 0x7F;
}

// Kept apart from IsC0OrDel because a LISP string takes C0 controls as backslash escapes, while C1
// controls need the "\U+" form.
bool IsC1(char32_t aCode)
{
    return aCode >= 0x80 && aCode < 0xA0;
}

// Pads to four digits but does not cut: 0x85 gives "\U+0085", while a code above 0xFFFF would give
// five digits or more. Escape refuses such codes before it calls this.
void AppendUnicodeEscape(QString &aOut, char32_t aCode)
{
    aOut += QStringLiteral("\\U+") + QString::number(uint(aCode), 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

// A backslash that would start "\U+" in a value whose other characters may be written that way.
bool StartsUnicodeEscape(const QString &aValue, qsizetype aAt)
{
    return aValue.at(aAt) == QLatin1Char('\\') && aValue.mid(aAt + 1, 2) == QLatin1String("U+");
}

// The order of the tests matters: control characters come first, then the key-in separator, then
// the code page, and the quoting of the form last. Characters that reach the quoting step are
// therefore known to be in the code page.
TCadCommandText Escape(TCadForm aForm, const QString &aValue, TCadUnicodeEscapes aEscapes, int aCodePage)
{
    // An unknown code page is refused before the loop, so even an empty value does not pass with
    // it.
    if (AnsiCodePageName(aCodePage).isEmpty()) {
        TCadCommandText result;
        result.Refusal = QStringLiteral("%1: no converter for code page %2")
                             .arg(QString::fromLatin1(FormName(aForm)), QString::number(aCodePage));
        return result;
    }
    const bool escapes = aEscapes == TCadUnicodeEscapes::Written && aForm != TCadForm::Basic;
    QString out;
    out.reserve(aValue.size() + 2);
    if (aForm != TCadForm::Keyin)
        out += QLatin1Char('"');
    const qsizetype n = aValue.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = aValue.at(i);
        char32_t code = c.unicode();
        qsizetype width = 1;
        // A valid surrogate pair is judged as one character. A lone surrogate keeps its own code
        // and width 1, and the range test further down refuses it where escapes are written.
        if (c.isHighSurrogate() && i + 1 < n && aValue.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(c, aValue.at(i + 1));
            width = 2;
        }
        if (IsC0OrDel(code)) {
            if (aForm != TCadForm::Lisp)
                return Refuse(aForm, aValue, i, QStringLiteral("is a control character"));
            switch (code) {
            case 0:
                return Refuse(aForm, aValue, i, QStringLiteral("would end the string"));
            case '\n':
                out += QStringLiteral("\\n");
                break;
            case '\r':
                out += QStringLiteral("\\r");
                break;
            case '\t':
                out += QStringLiteral("\\t");
                break;
            default:
                // Always three digits, so that a digit following in the value is not taken into
                // the code: ESC and "1" become "\0331".
                out += QLatin1Char('\\') + QString::number(uint(code), 8).rightJustified(3, QLatin1Char('0'));
            }
            continue;
        }
        if (aForm == TCadForm::Keyin && code == ';')
            return Refuse(aForm, aValue, i, QStringLiteral("would end the key-in"));
        if (IsC1(code) && aForm != TCadForm::Lisp)
            return Refuse(aForm, aValue, i, QStringLiteral("is a control character"));
        // A backslash that would start "\U+" is written as the escape of itself, so the CAD program
        // does not read the value's own text as a character code; C1 controls go into a LISP string
        // as escapes too, never raw.
        const bool selfEscape = code == '\\' && escapes && StartsUnicodeEscape(aValue, i);
        // With escapes written, the value \U+0041 becomes \\U+005CU+0041 in a LISP literal: only
        // the backslash is replaced, and the rest follows as plain text.
        if (selfEscape || IsC1(code) || !AnsiCodePageHas(code, aCodePage)) {
            // selfEscape is true only with escapes on, so a refusal here has just two possible
            // reasons.
            if (!escapes)
                return Refuse(aForm, aValue, i,
                              IsC1(code) ? QStringLiteral("is a control character")
                                         : QStringLiteral("is not in code page %1").arg(aCodePage));
            if (code > 0xFFFF || (code >= 0xD800 && code <= 0xDFFF))
                return Refuse(aForm, aValue, i, QStringLiteral("has no \\U+XXXX form"));
            // In a LISP literal the backslash of the form is itself escaped, so that the string
            // holds "\U+XXXX" for the CAD program to read.
            if (aForm == TCadForm::Lisp)
                out += QLatin1Char('\\');
            AppendUnicodeEscape(out, code);
            continue;
        }
        if (aForm == TCadForm::Lisp && (code == '\\' || code == '"'))
            out += QLatin1Char('\\');
        else if (aForm == TCadForm::Basic && code == '"')
            out += QLatin1Char('"');
        out += aValue.mid(i, width);
        // The loop adds one itself, so only the second half of a pair is skipped here.
        i += width - 1;
    }
    if (aForm != TCadForm::Keyin)
        out += QLatin1Char('"');
    TCadCommandText result;
    result.Text = out;
    return result;
}

} // namespace

TCadCommandText CadLispString(const QString &aValue, TCadUnicodeEscapes aEscapes, int aCodePage)
{
    return Escape(TCadForm::Lisp, aValue, aEscapes, aCodePage);
}

TCadCommandText CadLispString(const QString &aValue, TCadUnicodeEscapes aEscapes)
{
    return CadLispString(aValue, aEscapes, CadLinkCodePage);
}

TCadCommandText CadBasicString(const QString &aValue, int aCodePage)
{
    return Escape(TCadForm::Basic, aValue, TCadUnicodeEscapes::Refused, aCodePage);
}

TCadCommandText CadBasicString(const QString &aValue)
{
    return CadBasicString(aValue, CadLinkCodePage);
}

TCadCommandText CadKeyinValue(const QString &aValue, TCadUnicodeEscapes aEscapes, int aCodePage)
{
    return Escape(TCadForm::Keyin, aValue, aEscapes, aCodePage);
}

TCadCommandText CadKeyinValue(const QString &aValue, TCadUnicodeEscapes aEscapes)
{
    return CadKeyinValue(aValue, aEscapes, CadLinkCodePage);
}

TCadCommandBytes CadCommandBytes(const QString &aCommand, int aCodePage)
{
    TCadCommandBytes result;
    const TAnsiText encoded = EncodeAnsi(aCommand, aCodePage);
    // Tested before Ok(), because the message for a missing converter has no character to point
    // at.
    if (!encoded.CodePageKnown)
        result.Refusal = QStringLiteral("command: no converter for code page %1").arg(aCodePage);
    else if (!encoded.Ok())
        result.Refusal = QStringLiteral("command: %1 at position %2 is not in code page %3")
                             .arg(AnsiCharacterDescription(aCommand, encoded.UnencodableAt),
                                  QString::number(encoded.UnencodableAt), QString::number(aCodePage));
    else
        result.Bytes = encoded.Bytes;
    return result;
}

TCadCommandBytes CadCommandBytes(const QString &aCommand)
{
    return CadCommandBytes(aCommand, CadLinkCodePage);
}

bool CadTypedValueIsUnsafe(const QString &aValue)
{
    // A line break counts anywhere in the value, even after harmless text, so it is looked for
    // before the first character is judged.
    if (aValue.contains(QLatin1Char('\r')) || aValue.contains(QLatin1Char('\n')))
        return true;
    for (const QChar c : aValue) {
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t'))
            continue;
        // Only the first character that is no blank or tab decides: " (a" gives true, "a(b" gives
        // false. A value of blanks alone falls out of the loop and gives false.
        return c == QLatin1Char('(') || c == QLatin1Char('!');
    }
    return false;
}

// Tokens "LINE" and "" give (command "LINE" ""). One refused token drops the whole expression,
// since a command missing a token would run with its later answers shifted.
QString CadLispCommandExpression(const QStringList &aTokens, TCadUnicodeEscapes aEscapes)
{
    QString out = QStringLiteral("(command");
    for (const QString &token : aTokens) {
        const TCadCommandText literal = CadLispString(token, aEscapes);
        if (!literal.Ok())
            return QString();
        out += QLatin1Char(' ') + literal.Text;
    }
    out += QLatin1Char(')');
    return out;
}

namespace {

// Replaces one for one, so the length stays the same, but different names can become equal: "a*b"
// and "a?b" both give "a_b" with either list.
QString CleanName(const QString &aName, QLatin1StringView aLost)
{
    QString out = aName;
    for (QChar &c : out) {
        const char16_t code = c.unicode();
        if (code < 32 || code == 0x7F || (code >= 0x80 && code < 0xA0) || aLost.contains(c))
            c = QLatin1Char('_');
    }
    return out;
}

} // namespace

QString CadUstnCleanName(const QString &aName)
{
    return CleanName(aName, QLatin1StringView("\"<>|?.*,='&;"));
}

QString CadAcadCleanName(const QString &aName)
{
    return CleanName(aName, QLatin1StringView("\"<>/:\\?,=|*"));
}
