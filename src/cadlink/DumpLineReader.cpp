// Lines of a dump file: three kinds of line end over the shared buffered reader, the link's code
// page.
#include "DumpLineReader.h"

#include "AnsiCodePage.h"
#include "CadLinkSettings.h"
#include "DxfTokenizer.h"
#include "Lang.h"

namespace {

QStringDecoder LinkDecoder()
{
    const QString codec = AnsiCodePageName(CadLinkCodePage);
    return QStringDecoder(codec.isEmpty() ? "UTF-8" : codec.toLatin1().constData());
}

const TLineReaderMessages &DumpLineMessages()
{
    static const TLineReaderMessages messages{
        QStringLiteral("msgDumpCannotOpen"),
        QStringLiteral("Nie można otworzyć pliku zrzutu \"%1\"."),
        QStringLiteral("msgDumpErrorAtLine"),
        QStringLiteral("Plik zrzutu \"%1\", wiersz %2: %3"),
        QStringLiteral("msgDumpReadFailed"),
        QStringLiteral("błąd odczytu pliku"),
        QStringLiteral("msgDumpLineTooLong"),
        QStringLiteral("wiersz jest za długi (ponad %1 bajtów)"),
        [](const QString &aMessage, const QString &aFileName, qint64 aLine) {
            throw EDumpReadError(aMessage, aFileName, aLine);
        },
    };
    return messages;
}

} // namespace

// The BASIC dump macro separates a record's key and values by lone CRs: every kind of end counts.
TDumpLineReader::TDumpLineReader(const QString &aFileName)
    : FLines(aFileName, TLineEnds::AnyOfCrLf, DumpLineMessages()), FDecoder(LinkDecoder())
{
    FDecoderValid = FDecoder.isValid();
}

TDumpLineReader::TDumpLineReader(std::string_view aData, const QString &aName)
    : FLines(aData, aName, TLineEnds::AnyOfCrLf, DumpLineMessages()), FDecoder(LinkDecoder())
{
    FDecoderValid = FDecoder.isValid();
}

QString TDumpLineReader::Decode(std::string_view aRaw)
{
    // Most lines are plain ASCII, which every code page the link uses decodes alike.
    bool ascii = true;
    for (const char c : aRaw) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii || !FDecoderValid)
        return ascii ? QString::fromLatin1(aRaw.data(), qsizetype(aRaw.size()))
                     : QString::fromUtf8(aRaw.data(), qsizetype(aRaw.size()));
    FDecoder.resetState();
    return FDecoder.decode(QByteArrayView(aRaw.data(), qsizetype(aRaw.size())));
}

QString TDumpLineReader::ReadLine()
{
    std::string_view raw;
    if (!FLines.ReadLine(raw))
        return QString();
    return Decode(raw);
}

void TDumpLineReader::SkipLine()
{
    std::string_view raw;
    FLines.ReadLine(raw);
}

namespace {

// The trimmed text as ASCII bytes; false when it holds anything else or is longer than any
// number the dumps write.
bool TrimmedAscii(const QString &aText, char (&aBuf)[128], std::string_view &aOut)
{
    const QStringView t = QStringView(aText).trimmed();
    if (t.isEmpty() || t.size() >= qsizetype(sizeof aBuf))
        return false;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        if (c >= 0x80)
            return false;
        aBuf[i] = char(c);
    }
    aOut = std::string_view(aBuf, size_t(t.size()));
    return true;
}

} // namespace

bool DumpIsAsciiBlank(char aChar)
{
    return aChar == ' ' || (aChar >= '\t' && aChar <= '\r');
}

bool DumpTrimmedAsciiBytes(std::string_view aRaw, std::string_view &aOut)
{
    size_t b = 0, e = aRaw.size();
    while (b < e && DumpIsAsciiBlank(aRaw[b]))
        ++b;
    while (e > b && DumpIsAsciiBlank(aRaw[e - 1]))
        --e;
    for (size_t i = b; i < e; ++i)
        if (static_cast<unsigned char>(aRaw[i]) >= 0x80)
            return false;
    aOut = aRaw.substr(b, e - b);
    return true;
}

namespace {

// As TrimmedAscii: no number the dumps write is this long.
constexpr size_t NumberTextLimit = 128;

} // namespace

bool TDumpLineReader::RawToInt(std::string_view aRaw, int &aValue)
{
    std::string_view text;
    if (!DumpTrimmedAsciiBytes(aRaw, text))
        return DumpTextToInt(Decode(aRaw), aValue);
    return !text.empty() && text.size() < NumberTextLimit && dxfparse::ParseInt(text, aValue);
}

bool TDumpLineReader::RawToFloat(std::string_view aRaw, double &aValue)
{
    std::string_view text;
    if (!DumpTrimmedAsciiBytes(aRaw, text))
        return DumpTextToFloat(Decode(aRaw), aValue);
    return !text.empty() && text.size() < NumberTextLimit && dxfparse::ParseDouble(text, aValue);
}

bool DumpTextToInt(const QString &aText, int &aValue)
{
    char buf[128];
    std::string_view text;
    return TrimmedAscii(aText, buf, text) && dxfparse::ParseInt(text, aValue);
}

bool DumpTextToFloat(const QString &aText, double &aValue)
{
    char buf[128];
    std::string_view text;
    return TrimmedAscii(aText, buf, text) && dxfparse::ParseDouble(text, aValue);
}
