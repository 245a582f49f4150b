// Lines of a dump file: bounded buffer, three kinds of line end, the link's code page.
#include "DumpLineReader.h"

#include "AnsiCodePage.h"
#include "CadLinkSettings.h"
#include "DxfTokenizer.h"
#include "Lang.h"

#include <QFile>

#include <cstring>

namespace {

// Bytes read from the file at a time; the buffer holds one chunk beyond the longest line.
constexpr qsizetype ChunkSize = 1 << 20;

QStringDecoder LinkDecoder()
{
    const QString codec = AnsiCodePageName(CadLinkCodePage);
    return QStringDecoder(codec.isEmpty() ? "UTF-8" : codec.toLatin1().constData());
}

} // namespace

TDumpLineReader::TDumpLineReader(const QString &aFileName) : FName(aFileName), FDecoder(LinkDecoder())
{
    FDecoderValid = FDecoder.isValid();
    FFile = std::fopen(QFile::encodeName(aFileName).constData(), "rb");
    if (!FFile)
        throw EDumpReadError(TranslateUserMsg(QStringLiteral("msgDumpCannotOpen"),
                                              QStringLiteral("Nie można otworzyć pliku zrzutu \"%1\"."))
                                 .arg(aFileName),
                             aFileName, 0);
    FCapacity = MaxLineLength + ChunkSize + 1;
    FOwned.reset(new char[size_t(FCapacity)]);
    FBuf = FOwned.get();
}

TDumpLineReader::TDumpLineReader(std::string_view aData, const QString &aName)
    : FName(aName), FDecoder(LinkDecoder())
{
    FDecoderValid = FDecoder.isValid();
    // The data are only read; the const is dropped for the one buffer pointer both modes share.
    FBuf = const_cast<char *>(aData.data());
    FEnd = qsizetype(aData.size());
    FCapacity = FEnd;
    FEof = true;
}

TDumpLineReader::~TDumpLineReader()
{
    if (FFile)
        std::fclose(FFile);
}

void TDumpLineReader::Fail(const QString &aMessage) const
{
    const qint64 line = FLine > 0 ? FLine : 1;
    throw EDumpReadError(TranslateUserMsg(QStringLiteral("msgDumpErrorAtLine"),
                                          QStringLiteral("Plik zrzutu \"%1\", wiersz %2: %3"))
                             .arg(FName)
                             .arg(line)
                             .arg(aMessage),
                         FName, line);
}

bool TDumpLineReader::Refill()
{
    if (FEof || !FFile)
        return false;
    if (FPos > 0) {
        const qsizetype rest = FEnd - FPos;
        if (rest > 0)
            std::memmove(FBuf, FBuf + FPos, size_t(rest));
        FEnd = rest;
        FPos = 0;
    }
    const qsizetype room = FCapacity - FEnd;
    const size_t got = room > 0 ? std::fread(FBuf + FEnd, 1, size_t(room), FFile) : 0;
    if (got == 0) {
        if (std::ferror(FFile)) {
            FLine += 1;
            Fail(TranslateUserMsg(QStringLiteral("msgDumpReadFailed"), QStringLiteral("błąd odczytu pliku")));
        }
        FEof = true;
        return false;
    }
    FEnd += qsizetype(got);
    return true;
}

bool TDumpLineReader::NextRaw(std::string_view &aLine)
{
    for (;;) {
        const char *start = FBuf + FPos;
        const qsizetype avail = FEnd - FPos;
        qsizetype len = 0;
        while (len < avail && start[len] != '\n' && start[len] != '\r')
            ++len;
        if (len < avail) {
            // A CR at the end of the buffer may be the first half of a CR LF still unread.
            if (start[len] == '\r' && len + 1 == avail && !FEof) {
                if (len > MaxLineLength)
                    break;
                Refill();
                continue;
            }
            if (len > MaxLineLength)
                break;
            qsizetype end = len + 1;
            if (start[len] == '\r' && end < avail && start[end] == '\n')
                ++end;
            FPos += end;
            ++FLine;
            aLine = std::string_view(start, size_t(len));
            return true;
        }
        if (avail > MaxLineLength)
            break;
        if (FEof) {
            if (avail == 0)
                return false;
            // The last line without an end.
            FPos = FEnd;
            ++FLine;
            aLine = std::string_view(start, size_t(avail));
            return true;
        }
        Refill();
    }
    FLine += 1;
    Fail(TranslateUserMsg(QStringLiteral("msgDumpLineTooLong"),
                          QStringLiteral("wiersz jest za długi (ponad %1 bajtów)"))
             .arg(MaxLineLength));
}

bool TDumpLineReader::Eof()
{
    while (FPos >= FEnd) {
        if (FEof || !Refill())
            return true;
    }
    return false;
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
    if (!NextRaw(raw))
        return QString();
    return Decode(raw);
}

void TDumpLineReader::SkipLine()
{
    std::string_view raw;
    NextRaw(raw);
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
