// Bounded line reading: one buffer refilled in chunks, two rules for line ends.
#include "BufferedLineReader.h"

#include "Lang.h"

#include <QFile>

#include <exception>

namespace {

// The buffer holds one chunk beyond the longest line.
constexpr qsizetype ChunkSize = 1 << 20;
// Bytes read from the file at a time. The buffer's room beyond them is touched only for a long
// line: a fresh buffer's pages cost more to touch for the first time than the reads they save.
constexpr qsizetype ReadSize = 64 << 10;

} // namespace

TBufferedLineReader::TBufferedLineReader(const QString &aFileName, TLineEnds aEnds,
                                         const TLineReaderMessages &aMessages)
    : FName(aFileName), FMessages(aMessages), FEnds(aEnds)
{
    FFile.reset(std::fopen(QFile::encodeName(aFileName).constData(), "rb"));
    if (!FFile) {
        FMessages.Raise(TranslateUserMsg(FMessages.CannotOpenKey, FMessages.CannotOpen).arg(aFileName), aFileName, 0);
        std::terminate(); // Raise always throws
    }
    if (std::fseek(FFile.get(), 0, SEEK_END) == 0) {
        const long size = std::ftell(FFile.get());
        FSize = size > 0 ? size : 0;
        std::fseek(FFile.get(), 0, SEEK_SET);
    }
    FCapacity = MaxLineLength + ChunkSize + 1;
    FOwned.reset(new char[size_t(FCapacity)]);
    FBuf = FOwned.get();
}

TBufferedLineReader::TBufferedLineReader(std::string_view aData, const QString &aName, TLineEnds aEnds,
                                         const TLineReaderMessages &aMessages)
    : FName(aName), FMessages(aMessages), FEnds(aEnds)
{
    // The data are only read; the const is dropped for the one buffer pointer both modes share.
    FBuf = const_cast<char *>(aData.data());
    FEnd = qsizetype(aData.size());
    FCapacity = FEnd;
    FSize = FEnd;
    FEof = true;
    FindLastLf();
}

void TBufferedLineReader::FindLastLf() noexcept
{
    FLastLf = -1;
    if (FEnds != TLineEnds::LfOrCrLf)
        return;
    // Searched from the end: lines are short, so it stops after a few bytes.
    if (FEnd > FPos) {
        if (const void *lf = ::memrchr(FBuf + FPos, '\n', size_t(FEnd - FPos)))
            FLastLf = static_cast<const char *>(lf) - FBuf;
    }
}

void TBufferedLineReader::Fail(const QString &aMessage) const
{
    FailAt(FLine, aMessage);
}

void TBufferedLineReader::FailAt(qint64 aLine, const QString &aMessage) const
{
    const qint64 line = aLine > 0 ? aLine : 1;
    FMessages.Raise(TranslateUserMsg(FMessages.ErrorAtLineKey, FMessages.ErrorAtLine).arg(FName).arg(line).arg(aMessage),
                    FName, line);
    std::terminate(); // Raise always throws
}

void TBufferedLineReader::FailLineTooLong()
{
    FLine += 1;
    Fail(TranslateUserMsg(FMessages.LineTooLongKey, FMessages.LineTooLong).arg(MaxLineLength));
}

bool TBufferedLineReader::Refill()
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
    const size_t got = room > 0 ? std::fread(FBuf + FEnd, 1, size_t(std::min(room, ReadSize)), FFile.get()) : 0;
    if (got == 0) {
        FindLastLf();
        if (std::ferror(FFile.get())) {
            FLine += 1;
            Fail(TranslateUserMsg(FMessages.ReadFailedKey, FMessages.ReadFailed));
        }
        FEof = true;
        return false;
    }
    FEnd += qsizetype(got);
    FindLastLf();
    return true;
}

bool TBufferedLineReader::AtEnd()
{
    while (FPos >= FEnd) {
        if (FEof || !Refill())
            return true;
    }
    return false;
}

bool TBufferedLineReader::ReadLineSlow(std::string_view &aLine)
{
    return FEnds == TLineEnds::LfOrCrLf ? ReadLfLine(aLine) : ReadAnyEndLine(aLine);
}

bool TBufferedLineReader::ReadLfLine(std::string_view &aLine)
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
            if (len > MaxLineLength)
                FailLineTooLong();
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

bool TBufferedLineReader::ReadAnyEndLine(std::string_view &aLine)
{
    for (;;) {
        const char *start = FBuf + FPos;
        const qsizetype avail = FEnd - FPos;
        qsizetype len = 0;
        while (len < avail && start[len] != '\n' && start[len] != '\r')
            ++len;
        if (len < avail) {
            if (len > MaxLineLength)
                FailLineTooLong();
            // A CR at the end of the buffer may be the first half of a CR LF still unread.
            if (start[len] == '\r' && len + 1 == avail && !FEof) {
                Refill();
                continue;
            }
            qsizetype end = len + 1;
            if (start[len] == '\r' && end < avail && start[end] == '\n')
                ++end;
            FPos += end;
            ++FLine;
            aLine = std::string_view(start, size_t(len));
            return true;
        }
        if (avail > MaxLineLength)
            FailLineTooLong();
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
}
