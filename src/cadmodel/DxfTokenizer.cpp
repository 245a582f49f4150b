// The byte level of the DXF reader: number parsers and text decoding; lines come from the shared
// buffered reader.
#include "DxfTokenizer.h"

#include "Lang.h"


#include <cctype>
#include <charconv>
#include <cmath>

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

const TLineReaderMessages &DxfLineMessages()
{
    // Built once, on first use, and shared by all tokenizers. The last item is the raising
    // function, which makes the line reader's errors surface as EDxfReadError.
    static const TLineReaderMessages messages{
        QStringLiteral("msgDxfCannotOpen"),
        QStringLiteral("Nie można otworzyć pliku DXF \"%1\"."),
        QStringLiteral("msgDxfErrorAtLine"),
        QStringLiteral("Plik DXF \"%1\", wiersz %2: %3"),
        QStringLiteral("msgDxfReadFailed"),
        QStringLiteral("błąd odczytu pliku"),
        QStringLiteral("msgDxfLineTooLong"),
        QStringLiteral("wiersz jest za długi (ponad %1 bajtów)"),
        [](const QString &aMessage, const QString &aFileName, qint64 aLine) {
            throw EDxfReadError(aMessage, aFileName, aLine);
        },
    };
    return messages;
}

} // namespace

TDxfTokenizer::TDxfTokenizer(const QString &aFileName)
    : FLines(aFileName, TLineEnds::LfOrCrLf, DxfLineMessages())
{
}

TDxfTokenizer::TDxfTokenizer(std::string_view aData, const QString &aName)
    : FLines(aData, aName, TLineEnds::LfOrCrLf, DxfLineMessages())
{
}

// ---------------------------------------------------------------------------------------------
// Parsers
// ---------------------------------------------------------------------------------------------

namespace dxfparse {

bool ParseLeadingInt(std::string_view aText, int &aValue)
{
    size_t i = 0;
    while (i < aText.size() && IsBlank(aText[i]))
        ++i;
    // from_chars accepts "-" but not "+", so a plus is skipped here. In "+-5" it is left in place,
    // which makes the parse fail instead of giving -5.
    if (i < aText.size() && aText[i] == '+' && i + 1 < aText.size() && aText[i + 1] != '-')
        ++i;
    const char *first = aText.data() + i;
    const char *last = aText.data() + aText.size();
    int value = 0;
    const auto res = std::from_chars(first, last, value);
    // Text after the digits is ignored, so "12abc" gives 12. On failure or overflow aValue keeps
    // its old value.
    if (res.ec != std::errc() || res.ptr == first)
        return false;
    aValue = value;
    return true;
}

bool ParseIntGeneral(std::string_view aText, int &aValue)
{
    const std::string_view t = Trim(aText);
    if (t.empty())
        return false;
    size_t i = (t[0] == '+' && t.size() > 1 && t[1] != '-') ? 1 : 0;
    int value = 0;
    const auto res = std::from_chars(t.data() + i, t.data() + t.size(), value);
    // The number must reach the end of the trimmed text: "12.0" and "12 3" are rejected, as is a
    // value beyond 32 bits.
    if (res.ec != std::errc() || res.ptr != t.data() + t.size())
        return false;
    aValue = value;
    return true;
}

bool ParseDoubleGeneral(std::string_view aText, double &aValue)
{
    std::string_view t = Trim(aText);
    if (t.empty())
        return false;
    bool negative = false;
    // The sign is taken off first, so that both parsers below work on the bare number; it is put
    // back when the result is stored.
    if (t[0] == '+' || t[0] == '-') {
        negative = t[0] == '-';
        t.remove_prefix(1);
    }
    if (double plain = 0.0; ParseInvariantPlainDecimal(t, plain)) {
        aValue = negative ? -plain : plain;
        return true;
    }
    // Only digits or a point may start the number: from_chars would also take "inf" and "nan".
    if (t.empty() || !((t[0] >= '0' && t[0] <= '9') || t[0] == '.'))
        return false;
    double value = 0.0;
    const auto res = std::from_chars(t.data(), t.data() + t.size(), value, std::chars_format::general);
    // This check has to come before the range check: for an out-of-range number from_chars still
    // reports where the number ended, so trailing text is refused here in either case.
    if (res.ptr != t.data() + t.size())
        return false;
    if (res.ec == std::errc::result_out_of_range) {
        // Too small reads as 0; too large is no usable coordinate. from_chars leaves the value
        // alone here, so the text tells which of the two it was.
        const size_t e = t.find_first_of("eE");
        // With an exponent its sign decides: "1e-400" reads as 0 and "1e400" is rejected. Without
        // one, an integer part of nothing but zeros means too small, while hundreds of leading
        // digits mean too large.
        bool tiny;
        if (e != std::string_view::npos)
            tiny = e + 1 < t.size() && t[e + 1] == '-';
        else
            tiny = t.substr(0, t.find('.')).find_first_not_of('0') == std::string_view::npos;
        if (!tiny)
            return false;
        value = 0.0;
    } else if (res.ec != std::errc() || !std::isfinite(value)) {
        return false;
    }
    aValue = negative ? -value : value;
    return true;
}

} // namespace dxfparse

// ---------------------------------------------------------------------------------------------
// Text values
// ---------------------------------------------------------------------------------------------

TDxfTextDecoder::TDxfTextDecoder()
{
    SetCodePage(0);
}

void TDxfTextDecoder::SetUtf8()
{
    FUtf8 = true;
    // Stateless makes each value decode on its own: a sequence cut off at the end of one value
    // does not spill into the next.
    FDecoder = QStringDecoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
}

void TDxfTextDecoder::SetCodePage(int aCodePage)
{
    FUtf8 = false;
    if (aCodePage > 0) {
        const QByteArray name = "windows-" + QByteArray::number(aCodePage);
        QStringDecoder decoder(name.constData(), QStringConverter::Flag::Stateless);
        // The members change once Qt has accepted the name; an unknown code page falls through to
        // the default below.
        if (decoder.isValid()) {
            FDecoder = std::move(decoder);
            FCodePage = aCodePage;
            return;
        }
    }
    FDecoder = QStringDecoder("windows-1250", QStringConverter::Flag::Stateless);
    if (!FDecoder.isValid()) // Qt without ICU knows no Windows code pages: Latin-1 keeps every byte
        FDecoder = QStringDecoder(QStringDecoder::Latin1, QStringConverter::Flag::Stateless);
    FCodePage = DefaultCodePage;
}

QString TDxfTextDecoder::Decode(std::string_view aRaw)
{
    // A value of pure ASCII bytes skips the decoder and is widened byte by byte. The scan stops at
    // the first high byte, so escapes may be incomplete by then.
    bool ascii = true;
    bool escapes = false;
    for (const char c : aRaw) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
        if (c == '\\')
            escapes = true;
    }
    QString text;
    if (ascii) {
        if (escapes)
            return UnescapeAscii(aRaw);
        return QString::fromLatin1(aRaw.data(), qsizetype(aRaw.size()));
    } else {
        text = FDecoder.decode(QByteArrayView(aRaw.data(), qsizetype(aRaw.size())));
        // Looked for again in the decoded text, since the scan stopped early. The raw bytes would
        // not do: in a double-byte code page such as 932 the backslash byte can be the second half
        // of a character.
        escapes = text.contains(QLatin1Char('\\'));
    }
    return escapes ? UnescapeUnicode(text) : text;
}

namespace {

// The value of a hexadecimal digit, -1 for any other character.
int HexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

} // namespace

QString TDxfTextDecoder::UnescapeAscii(std::string_view aRaw)
{
    // Each byte is one character: UnescapeUnicode's rule in one pass, straight into the result.
    QString result(qsizetype(aRaw.size()), Qt::Uninitialized);
    // The output cannot outgrow the buffer, which has one place per input byte: an escape of seven
    // bytes, such as "\U+0105", shrinks to one character.
    QChar *out = result.data();
    const size_t n = aRaw.size();
    size_t i = 0;
    while (i < n) {
        if (aRaw[i] == '\\' && i + 2 < n && aRaw[i + 1] == 'U' && aRaw[i + 2] == '+') {
            if (i + 7 > n)
                break; // fewer than four characters left: the rest stays as it is
            int code = 0;
            bool allHex = true;
            for (size_t k = i + 3; k < i + 7; ++k) {
                const int digit = HexDigit(char16_t(static_cast<unsigned char>(aRaw[k])));
                allHex = allHex && digit >= 0;
                // A bad digit adds -1 here, which does no harm because allHex then discards the
                // code: "\U+00G1" gives "?".
                code = code * 16 + digit;
            }
            *out++ = allHex ? QChar(char16_t(code)) : QChar(u'?');
            i += 7;
            continue;
        }
        *out++ = QChar(char16_t(static_cast<unsigned char>(aRaw[i])));
        ++i;
    }
    // Runs after the break above and copies the incomplete escape with all that follows it.
    for (; i < n; ++i)
        *out++ = QChar(char16_t(static_cast<unsigned char>(aRaw[i])));
    // The string was created uninitialised at full input length, so the unwritten tail must be cut
    // off.
    result.truncate(out - result.constData());
    if (result.capacity() - result.size() > 64) // a long text of many escapes: no room kept
        result.squeeze();
    return result;
}

QString TDxfTextDecoder::UnescapeUnicode(const QString &aText)
{
    static const QString marker = QStringLiteral("\\U+");
    qsizetype at = aText.indexOf(marker);
    if (at < 0)
        return aText;
    QString result;
    result.reserve(aText.size());
    qsizetype from = 0;
    while (at >= 0) {
        if (at + 3 + 4 > aText.size())
            break; // fewer than four characters left: the rest stays as it is
        // Copies the plain text between the previous escape and this one. Each escape yields one
        // UTF-16 unit, so two in a row can form a surrogate pair.
        result += QStringView(aText).mid(from, at - from);
        bool ok = false;
        const uint code = QStringView(aText).mid(at + 3, 4).toUInt(&ok, 16);
        // toUInt would take a sign or blanks; four hexadecimal digits are required.
        bool allHex = true;
        // The test below 0x80 has to come first, because isxdigit is undefined for values that do
        // not fit an unsigned char.
        for (qsizetype k = at + 3; k < at + 7; ++k)
            allHex = allHex && aText[k].unicode() < 0x80 && std::isxdigit(aText[k].unicode());
        result += (ok && allHex) ? QChar(char16_t(code)) : QChar(u'?');
        // The search resumes behind the four digits, so a backslash produced by an escape is not
        // taken as the start of another.
        from = at + 7;
        at = aText.indexOf(marker, from);
    }
    // Adds the text after the last replaced escape, including an incomplete one that ended the
    // loop.
    result += QStringView(aText).mid(from);
    return result;
}
