#include "AnsiCodePage.h"

#include <QByteArrayView>
#include <QStringDecoder>
#include <QStringEncoder>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Windows' single-byte code pages: one byte per character, so a table says all.
bool IsSingleByteCodePage(int aCodePage)
{
    return aCodePage == 874 || (aCodePage >= 1250 && aCodePage <= 1258);
}

// What is known of one code page: for a single-byte one, the byte of every BMP character it
// holds; for the others only whether a converter exists (characters are asked of it).
struct TCodePageInfo {
    QString Name;
    bool SingleByte = false;
    std::vector<unsigned char> Bytes; // single-byte: the byte of each UTF-16 unit
    std::vector<bool> Held;           // single-byte: whether the unit is held (NUL is, byte 0)
};

std::unique_ptr<TCodePageInfo> BuildCodePageInfo(int aCodePage)
{
    auto info = std::make_unique<TCodePageInfo>();
    if (aCodePage == Utf8CodePage) {
        info->Name = QStringLiteral("UTF-8");
        return info;
    }
    if (aCodePage <= 0)
        return info;
    const QString name = QStringLiteral("windows-%1").arg(aCodePage);
    QStringEncoder encoder(name.toLatin1().constData(), QStringConverter::Flag::Stateless);
    QStringDecoder decoder(name.toLatin1().constData(), QStringConverter::Flag::Stateless);
    if (!encoder.isValid() || !decoder.isValid())
        return info;
    info->Name = name;
    if (!IsSingleByteCodePage(aCodePage))
        return info;
    info->SingleByte = true;
    info->Bytes.assign(0x10000, 0);
    info->Held.assign(0x10000, false);
    for (int c = 0; c < 128; ++c) {
        info->Bytes[size_t(c)] = static_cast<unsigned char>(c);
        info->Held[size_t(c)] = true;
    }
    for (int b = 128; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        const QString decoded = decoder.decode(QByteArrayView(&byte, 1));
        if (decoded.size() != 1 || decoded.at(0) == QChar::ReplacementCharacter)
            continue;
        // Only what encodes back to the same byte: the code page's unassigned bytes do not.
        if (encoder.encode(decoded) != QByteArray(1, byte))
            continue;
        info->Bytes[decoded.at(0).unicode()] = static_cast<unsigned char>(b);
        info->Held[decoded.at(0).unicode()] = true;
    }
    return info;
}

// Built once per code page and never changed after, so readers need no lock once they have it.
const TCodePageInfo &CodePageInfo(int aCodePage)
{
    static std::mutex guard;
    static std::map<int, std::unique_ptr<TCodePageInfo>> infos;
    const std::lock_guard<std::mutex> lock(guard);
    auto it = infos.find(aCodePage);
    if (it == infos.end())
        it = infos.emplace(aCodePage, BuildCodePageInfo(aCodePage)).first;
    return *it->second;
}

QString CodePointText(char32_t aCodePoint)
{
    return QString::fromUcs4(&aCodePoint, 1);
}

// A character of a multi-byte code page is held when it encodes and decodes back unchanged
// (converters put a substitute, or a look-alike "best fit", in place of what they lack).
bool MultiByteHas(const QString &aName, const QString &aCharacter)
{
    QStringEncoder encoder(aName.toLatin1().constData(), QStringConverter::Flag::Stateless);
    QStringDecoder decoder(aName.toLatin1().constData(), QStringConverter::Flag::Stateless);
    const QByteArray bytes = encoder.encode(aCharacter);
    if (encoder.hasError() || bytes.isEmpty())
        return false;
    const QString back = decoder.decode(bytes);
    return !decoder.hasError() && back == aCharacter;
}

bool IsSurrogate(char32_t aCodePoint)
{
    return aCodePoint >= 0xD800 && aCodePoint <= 0xDFFF;
}

// The first position of a lone surrogate; -1 when there is none.
qsizetype FirstLoneSurrogate(const QString &aText)
{
    const qsizetype n = aText.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = aText.at(i);
        if (c.isHighSurrogate() && i + 1 < n && aText.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return i;
    }
    return -1;
}

} // namespace

QString AnsiCodePageName(int aCodePage)
{
    return CodePageInfo(aCodePage).Name;
}

const std::vector<unsigned char> &AnsiSingleByteTable(int aCodePage)
{
    static const std::vector<unsigned char> none;
    const TCodePageInfo &info = CodePageInfo(aCodePage);
    return info.SingleByte ? info.Bytes : none;
}

bool AnsiCodePageHas(char32_t aCodePoint, int aCodePage)
{
    if (IsSurrogate(aCodePoint) || aCodePoint > 0x10FFFF)
        return false;
    const TCodePageInfo &info = CodePageInfo(aCodePage);
    if (info.Name.isEmpty())
        return false;
    if (aCodePage == Utf8CodePage)
        return true;
    if (info.SingleByte)
        return aCodePoint < 0x10000 && info.Held[aCodePoint];
    return MultiByteHas(info.Name, CodePointText(aCodePoint));
}

TAnsiText EncodeAnsi(const QString &aText, int aCodePage)
{
    TAnsiText result;
    const TCodePageInfo &info = CodePageInfo(aCodePage);
    if (info.Name.isEmpty()) {
        result.CodePageKnown = false;
        return result;
    }
    if (aCodePage == Utf8CodePage) {
        result.UnencodableAt = FirstLoneSurrogate(aText);
        if (result.Ok())
            result.Bytes = aText.toUtf8();
        return result;
    }
    if (info.SingleByte) {
        QByteArray bytes(aText.size(), Qt::Uninitialized);
        for (qsizetype i = 0; i < aText.size(); ++i) {
            const char16_t c = aText.at(i).unicode();
            if (!info.Held[c]) {
                result.UnencodableAt = i;
                return result;
            }
            bytes[i] = static_cast<char>(info.Bytes[c]);
        }
        result.Bytes = bytes;
        return result;
    }
    // Multi-byte: the whole text goes through the converter and must come back unchanged;
    // otherwise the characters are asked one by one for the first the code page lacks.
    result.UnencodableAt = FirstLoneSurrogate(aText);
    if (result.UnencodableAt >= 0)
        return result;
    QStringEncoder encoder(info.Name.toLatin1().constData(), QStringConverter::Flag::Stateless);
    QStringDecoder decoder(info.Name.toLatin1().constData(), QStringConverter::Flag::Stateless);
    const QByteArray bytes = encoder.encode(aText);
    const QString back = decoder.decode(bytes);
    if (!encoder.hasError() && !decoder.hasError() && back == aText) {
        result.Bytes = bytes;
        return result;
    }
    for (qsizetype i = 0; i < aText.size(); ++i) {
        const qsizetype width = aText.at(i).isHighSurrogate() ? 2 : 1;
        if (!MultiByteHas(info.Name, aText.mid(i, width))) {
            result.UnencodableAt = i;
            return result;
        }
        i += width - 1;
    }
    // Each character holds alone, yet the whole did not come back: the text is not taken on trust.
    result.UnencodableAt = 0;
    return result;
}

QString AnsiCharacterDescription(const QString &aText, qsizetype aAt)
{
    if (aAt < 0 || aAt >= aText.size())
        return QString();
    char32_t code = aText.at(aAt).unicode();
    QString shown = aText.mid(aAt, 1);
    if (aText.at(aAt).isHighSurrogate() && aAt + 1 < aText.size() && aText.at(aAt + 1).isLowSurrogate()) {
        code = QChar::surrogateToUcs4(aText.at(aAt), aText.at(aAt + 1));
        shown = aText.mid(aAt, 2);
    }
    // A control character or a lone surrogate is not shown, only named by its code.
    const bool printable = code >= 32 && code != 0x7F && !(code >= 0x80 && code < 0xA0) && !IsSurrogate(code);
    const QString hex = QString::number(uint(code), 16).toUpper().rightJustified(4, QLatin1Char('0'));
    return printable ? QStringLiteral("\"%1\" (U+%2)").arg(shown, hex) : QStringLiteral("U+%1").arg(hex);
}
