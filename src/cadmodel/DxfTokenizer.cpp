// The byte level of the DXF reader: buffered lines, number parsers and text decoding.
#include "DxfTokenizer.h"

#include "Lang.h"

#include <QFile>

#include <cctype>
#include <charconv>
#include <cmath>

namespace {

// Bytes read from the file at a time; the buffer holds one chunk beyond the longest line.
constexpr qsizetype ChunkSize = 1 << 20;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace

TDxfTokenizer::TDxfTokenizer(const QString &aFileName) : FName(aFileName)
{
    FFile = std::fopen(QFile::encodeName(aFileName).constData(), "rb");
    if (!FFile)
        throw EDxfReadError(TranslateUserMsg(QStringLiteral("msgDxfCannotOpen"),
                                             QStringLiteral("Nie można otworzyć pliku DXF \"%1\"."))
                                .arg(aFileName),
                            aFileName, 0);
    if (std::fseek(FFile, 0, SEEK_END) == 0) {
        const long size = std::ftell(FFile);
        FSize = size > 0 ? size : 0;
        std::fseek(FFile, 0, SEEK_SET);
    }
    FCapacity = MaxLineLength + ChunkSize + 1;
    FOwned.reset(new char[size_t(FCapacity)]);
    FBuf = FOwned.get();
}

TDxfTokenizer::TDxfTokenizer(std::string_view aData, const QString &aName) : FName(aName)
{
    // The data are only read; the const is dropped for the one buffer pointer both modes share.
    FBuf = const_cast<char *>(aData.data());
    FEnd = qsizetype(aData.size());
    FCapacity = FEnd;
    FSize = FEnd;
    FEof = true;
}

TDxfTokenizer::~TDxfTokenizer()
{
    if (FFile)
        std::fclose(FFile);
}

void TDxfTokenizer::Fail(const QString &aMessage) const
{
    const qint64 line = FLine > 0 ? FLine : 1;
    throw EDxfReadError(TranslateUserMsg(QStringLiteral("msgDxfErrorAtLine"),
                                         QStringLiteral("Plik DXF \"%1\", wiersz %2: %3"))
                            .arg(FName)
                            .arg(line)
                            .arg(aMessage),
                        FName, line);
}

bool TDxfTokenizer::Refill()
{
    if (FEof || !FFile)
        return false;
    if (FPos > 0) {
        const qsizetype rest = FEnd - FPos;
        if (rest > 0)
            std::memmove(FBuf, FBuf + FPos, size_t(rest));
        FConsumedBefore += FPos;
        FEnd = rest;
        FPos = 0;
    }
    const qsizetype room = FCapacity - FEnd;
    const size_t got = room > 0 ? std::fread(FBuf + FEnd, 1, size_t(room), FFile) : 0;
    if (got == 0) {
        if (std::ferror(FFile)) {
            FLine += 1;
            Fail(TranslateUserMsg(QStringLiteral("msgDxfReadFailed"), QStringLiteral("błąd odczytu pliku")));
        }
        FEof = true;
        return false;
    }
    FEnd += qsizetype(got);
    return true;
}

bool TDxfTokenizer::ReadLineSlow(std::string_view &aLine)
{
    for (;;) {
        const char *start = FBuf + FPos;
        const qsizetype avail = FEnd - FPos;
        const void *nl = avail > 0 ? std::memchr(start, '\n', size_t(avail)) : nullptr;
        qsizetype len = -1;
        if (nl)
            len = static_cast<const char *>(nl) - start;
        else if (avail > MaxLineLength || (FEof && avail > 0))
            len = avail; // too long, or the last line without an end
        if (len >= 0) {
            if (len > MaxLineLength) {
                FLine += 1;
                Fail(TranslateUserMsg(QStringLiteral("msgDxfLineTooLong"),
                                      QStringLiteral("wiersz jest za długi (ponad %1 bajtów)"))
                         .arg(MaxLineLength));
            }
            FPos += nl ? len + 1 : len;
            ++FLine;
            aLine = std::string_view(start, size_t(len > 0 && start[len - 1] == '\r' ? len - 1 : len));
            return true;
        }
        if (FEof)
            return false;
        Refill();
    }
}

// ---------------------------------------------------------------------------------------------
// Parsers
// ---------------------------------------------------------------------------------------------

namespace dxfparse {

std::string_view Trim(std::string_view aText)
{
    size_t b = 0, e = aText.size();
    while (b < e && IsBlank(aText[b]))
        ++b;
    while (e > b && IsBlank(aText[e - 1]))
        --e;
    return aText.substr(b, e - b);
}

bool ParseLeadingInt(std::string_view aText, int &aValue)
{
    size_t i = 0;
    while (i < aText.size() && IsBlank(aText[i]))
        ++i;
    if (i < aText.size() && aText[i] == '+' && i + 1 < aText.size() && aText[i + 1] != '-')
        ++i;
    const char *first = aText.data() + i;
    const char *last = aText.data() + aText.size();
    int value = 0;
    const auto res = std::from_chars(first, last, value);
    if (res.ec != std::errc() || res.ptr == first)
        return false;
    aValue = value;
    return true;
}

bool ParseInt(std::string_view aText, int &aValue)
{
    const std::string_view t = Trim(aText);
    if (t.empty())
        return false;
    size_t i = (t[0] == '+' && t.size() > 1 && t[1] != '-') ? 1 : 0;
    int value = 0;
    const auto res = std::from_chars(t.data() + i, t.data() + t.size(), value);
    if (res.ec != std::errc() || res.ptr != t.data() + t.size())
        return false;
    aValue = value;
    return true;
}

bool ParseDouble(std::string_view aText, double &aValue)
{
    std::string_view t = Trim(aText);
    if (t.empty())
        return false;
    bool negative = false;
    if (t[0] == '+' || t[0] == '-') {
        negative = t[0] == '-';
        t.remove_prefix(1);
    }
    // Only digits or a point may start the number: from_chars would also take "inf" and "nan".
    if (t.empty() || !((t[0] >= '0' && t[0] <= '9') || t[0] == '.'))
        return false;
    double value = 0.0;
    const auto res = std::from_chars(t.data(), t.data() + t.size(), value, std::chars_format::general);
    if (res.ptr != t.data() + t.size())
        return false;
    if (res.ec == std::errc::result_out_of_range) {
        // Too small reads as 0; too large is no usable coordinate. from_chars leaves the value
        // alone here, so the text tells which of the two it was.
        const size_t e = t.find_first_of("eE");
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
    FDecoder = QStringDecoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
}

void TDxfTextDecoder::SetCodePage(int aCodePage)
{
    FUtf8 = false;
    if (aCodePage > 0) {
        const QByteArray name = "windows-" + QByteArray::number(aCodePage);
        QStringDecoder decoder(name.constData(), QStringConverter::Flag::Stateless);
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
        text = QString::fromLatin1(aRaw.data(), qsizetype(aRaw.size()));
    } else {
        text = FDecoder.decode(QByteArrayView(aRaw.data(), qsizetype(aRaw.size())));
        escapes = text.contains(QLatin1Char('\\'));
    }
    return escapes ? UnescapeUnicode(text) : text;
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
        result += QStringView(aText).mid(from, at - from);
        bool ok = false;
        const uint code = QStringView(aText).mid(at + 3, 4).toUInt(&ok, 16);
        // toUInt would take a sign or blanks; four hexadecimal digits are required.
        bool allHex = true;
        for (qsizetype k = at + 3; k < at + 7; ++k)
            allHex = allHex && aText[k].unicode() < 0x80 && std::isxdigit(aText[k].unicode());
        result += (ok && allHex) ? QChar(char16_t(code)) : QChar(u'?');
        from = at + 7;
        at = aText.indexOf(marker, from);
    }
    result += QStringView(aText).mid(from);
    return result;
}
