// Bounded line reading shared by the text readers of outside input (the DXF tokenizer, the dump
// files): a file read in chunks through one buffer, or a block of memory, split into lines with
// their numbers. Each reader keeps its own error type and message keys and its own line ends.
//
// Bounds: a line may hold at most MaxLineLength bytes, the buffer never grows beyond that plus
// one read chunk, and every error names the file and the line.
#pragma once

#include "SysErrors.h"

#include <QString>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

/// \brief A text file of outside input that cannot be opened or read, or that breaks its format:
/// the message names the file and the line. Each reader raises its own kind.
class ELineReadError : public Exception
{
public:
    ELineReadError(const QString &aMessage, const QString &aFileName, qint64 aLine)
        : Exception(aMessage), FFileName(aFileName), FLine(aLine)
    {
    }
    const QString &FileName() const noexcept { return FFileName; }
    /// \brief The line (from 1) where the error was found; 0 when it concerns the whole file.
    qint64 Line() const noexcept { return FLine; }

private:
    QString FFileName;
    qint64 FLine;
};

/// \brief What a line reader says on failure: message keys with their Polish defaults, and the
/// function that raises the owner's own exception (it must throw).
struct TLineReaderMessages
{
    /// "%1": the file name.
    QString CannotOpenKey, CannotOpen;
    /// "%1": the file name, "%2": the line, "%3": the message.
    QString ErrorAtLineKey, ErrorAtLine;
    QString ReadFailedKey, ReadFailed;
    /// "%1": the bound in bytes.
    QString LineTooLongKey, LineTooLong;
    void (*Raise)(const QString &aMessage, const QString &aFileName, qint64 aLine);
};

/// \brief Which bytes end a line.
enum class TLineEnds
{
    /// LF or CR LF; a lone CR stays part of the line.
    LfOrCrLf,
    /// CR LF, a lone CR or a lone LF.
    AnyOfCrLf,
};

/// \brief Splits a file or a block of memory into lines, in bounded memory.
class TBufferedLineReader
{
public:
    /// Longest line accepted, in bytes (as GDAL's DXF reader).
    static constexpr qsizetype MaxLineLength = 1 << 20;

    /// \brief Opens the file; the owner's error (CannotOpen, line 0) when it cannot be opened.
    /// aMessages must outlive the reader.
    TBufferedLineReader(const QString &aFileName, TLineEnds aEnds, const TLineReaderMessages &aMessages);
    /// \brief Reads from memory that stays valid while the reader lives; aName names it in errors.
    TBufferedLineReader(std::string_view aData, const QString &aName, TLineEnds aEnds,
                        const TLineReaderMessages &aMessages);
    TBufferedLineReader(const TBufferedLineReader &) = delete;
    TBufferedLineReader &operator=(const TBufferedLineReader &) = delete;

    /// \brief The next line without its end; false at the end of the input. The view stays
    /// valid until the next call. A line longer than MaxLineLength or a failing read raises the
    /// owner's error.
    [[gnu::always_inline]] bool ReadLine(std::string_view &aLine)
    {
        // The common case of the DXF reader inline: a whole LF-ended line already buffered. Up to
        // FLastLf an LF is sure to come, so the search needs no other bound.
        if (FPos <= FLastLf) {
            const char *start = FBuf + FPos;
            const char *nl = FindLf(start, FBuf + FEnd);
            const qsizetype len = nl - start;
            if (len <= MaxLineLength) [[likely]] {
                FPos += len + 1;
                ++FLine;
                aLine = std::string_view(start, size_t(len > 0 && nl[-1] == '\r' ? len - 1 : len));
                return true;
            }
        }
        return ReadLineMore(aLine);
    }

    /// \brief No line is left (reads ahead when the buffer is empty).
    bool AtEnd();

    /// \brief Number of the line last returned (from 1).
    qint64 LineNumber() const noexcept { return FLine; }
    /// \brief Bytes consumed so far and the whole size (for progress).
    qint64 Position() const noexcept { return FConsumedBefore + FPos; }
    qint64 Size() const noexcept { return FSize; }
    const QString &FileName() const noexcept { return FName; }

    /// \brief Raises the owner's error with the file name and the current line (1 before the
    /// first line).
    [[noreturn]] void Fail(const QString &aMessage) const;
    /// \brief As Fail at line aLine; touches nothing that reading changes, so another thread may
    /// call it while this one reads ahead.
    [[noreturn]] void FailAt(qint64 aLine, const QString &aMessage) const;

private:
    // The first LF at or after aFrom, which must come before aEnd. DXF lines are mostly a few
    // bytes: the first sixteen are looked at eight at a time, then the general search takes over
    // (near the end of the buffer, a byte at a time).
    static const char *FindLf(const char *aFrom, const char *aEnd) noexcept
    {
        if constexpr (std::endian::native == std::endian::little) {
            if (aEnd - aFrom >= 16) {
                if (const int at = LfInWord(aFrom); at >= 0)
                    return aFrom + at;
                if (const int at = LfInWord(aFrom + 8); at >= 0)
                    return aFrom + 8 + at;
                return static_cast<const char *>(std::memchr(aFrom + 16, '\n', size_t(aEnd - aFrom - 16)));
            }
        }
        while (*aFrom != '\n')
            ++aFrom;
        return aFrom;
    }
    // The place of the first LF among the eight bytes at aAt, or -1.
    static int LfInWord(const char *aAt) noexcept
    {
        constexpr std::uint64_t ones = 0x0101010101010101ULL;
        std::uint64_t bytes;
        std::memcpy(&bytes, aAt, sizeof bytes);
        const std::uint64_t x = bytes ^ (ones * '\n');
        // The lowest byte flagged is the first LF (a borrow only flags bytes above it).
        const std::uint64_t found = (x - ones) & ~x & (ones << 7);
        return found ? int(std::countr_zero(found) >> 3) : -1;
    }
    // Where the last LF of the buffer lies (-1 for none) with LfOrCrLf ends; -1 with other ends.
    void FindLastLf() noexcept;
    // The rest of ReadLine, apart so that the LF case above stays small enough to inline.
    bool ReadLineMore(std::string_view &aLine)
    {
        // The dumps' common case: a line ended by CR LF (or a lone CR or LF) already buffered.
        if (FEnds == TLineEnds::AnyOfCrLf && FPos < FEnd) {
            const char *start = FBuf + FPos;
            const void *nl = std::memchr(start, '\n', size_t(FEnd - FPos));
            if (nl) {
                const qsizetype len = static_cast<const char *>(nl) - start;
                if (len <= MaxLineLength) {
                    const void *cr = len > 0 ? std::memchr(start, '\r', size_t(len)) : nullptr;
                    qsizetype lineLen = len;
                    qsizetype consumed = len + 1;
                    if (cr) {
                        // The CR of CR LF ends the line with its LF; an earlier CR on its own.
                        lineLen = static_cast<const char *>(cr) - start;
                        consumed = lineLen == len - 1 ? len + 1 : lineLen + 1;
                    }
                    FPos += consumed;
                    ++FLine;
                    aLine = std::string_view(start, size_t(lineLen));
                    return true;
                }
            }
        }
        return ReadLineSlow(aLine);
    }
    bool ReadLineSlow(std::string_view &aLine);
    bool ReadLfLine(std::string_view &aLine);
    bool ReadAnyEndLine(std::string_view &aLine);
    bool Refill();
    [[noreturn]] void FailLineTooLong();

    struct TFileCloser
    {
        void operator()(std::FILE *aFile) const noexcept { std::fclose(aFile); }
    };

    QString FName;
    const TLineReaderMessages &FMessages;
    std::unique_ptr<std::FILE, TFileCloser> FFile;
    std::unique_ptr<char[]> FOwned;
    char *FBuf = nullptr;
    qsizetype FCapacity = 0;
    qsizetype FPos = 0;
    qsizetype FEnd = 0;
    qint64 FConsumedBefore = 0;
    qint64 FSize = 0;
    qint64 FLine = 0;
    qsizetype FLastLf = -1;
    TLineEnds FEnds;
    bool FEof = false;
};
