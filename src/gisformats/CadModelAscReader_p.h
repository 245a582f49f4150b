// The tokenizer of ESRI ASCII grids: blank-separated words of a file read in large blocks, with
// the line number of each, and the number conversions of the grid reader.
#pragma once

#include <QFile>
#include <QString>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <system_error>
#include <vector>

/// \brief Splits a file into words separated by blanks, tabs and line breaks. A word longer than
/// kMaxWord bytes is refused, so a file without separators cannot grow the buffer.
class TAscTokenizer
{
public:
    static constexpr qsizetype kBlockSize = 1 << 20;
    static constexpr qsizetype kMaxWord = 256;

    /// \brief False when the file cannot be opened (Error tells why).
    bool Open(const QString &aPath)
    {
        fFile.setFileName(aPath);
        fPos = fEnd = 0;
        fLine = 1;
        fEof = false;
        if (!fFile.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            return false;
        // A small file gets a small buffer; a large one is read in blocks.
        fBlock = std::clamp<qsizetype>(qsizetype(fFile.size()), 4096, kBlockSize);
        fBuffer.resize(size_t(fBlock + kMaxWord));
        return true;
    }
    QString Error() const { return fFile.errorString(); }
    void Close() { fFile.close(); }
    /// \brief Line of the word returned last (from 1).
    qint64 Line() const { return fLine; }

    enum TResult { trWord, trEnd, trTooLong, trReadError };

    /// \brief The next word; the view stays valid until the next call.
    TResult Next(std::string_view &aWord)
    {
        // Separators, counting line breaks.
        for (;;) {
            while (fPos < fEnd) {
                const char c = fBuffer[fPos];
                if (c == '\n')
                    ++fLine;
                else if (c != ' ' && c != '\t' && c != '\r' && c != '\f' && c != '\v')
                    break;
                ++fPos;
            }
            if (fPos < fEnd)
                break;
            if (!Refill())
                return fEof ? trEnd : trReadError;
        }
        qsizetype end = fPos;
        for (;;) {
            while (end < fEnd && !IsSeparator(fBuffer[end]))
                ++end;
            if (end - fPos > kMaxWord)
                return trTooLong;
            if (end < fEnd || fEof)
                break;
            // The word runs on into the next block: keep it at the buffer's start.
            const qsizetype kept = fEnd - fPos;
            std::memmove(fBuffer.data(), fBuffer.data() + fPos, size_t(kept));
            fPos = 0;
            fEnd = kept;
            end = kept;
            if (!Fill())
                return trReadError;
        }
        aWord = std::string_view(fBuffer.data() + fPos, size_t(end - fPos));
        fPos = end;
        return trWord;
    }

private:
    static bool IsSeparator(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\v'; }

    bool Refill()
    {
        fPos = fEnd = 0;
        return Fill() && fEnd > 0;
    }
    /// Appends one block after fEnd; sets fEof at the end of the file.
    bool Fill()
    {
        if (fEof)
            return true;
        const qint64 got = fFile.read(fBuffer.data() + fEnd, fBlock);
        if (got < 0)
            return false;
        if (got == 0)
            fEof = true;
        fEnd += got;
        return true;
    }

    QFile fFile;
    std::vector<char> fBuffer;
    qsizetype fBlock = kBlockSize;
    qsizetype fPos = 0;
    qsizetype fEnd = 0;
    qint64 fLine = 1;
    bool fEof = false;
};

/// \brief A finite number in the C form (a leading "+" allowed, a decimal point); false for
/// anything else, the whole word counting.
inline bool AscParseDouble(std::string_view aWord, double &aValue)
{
    const char *first = aWord.data();
    const char *last = first + aWord.size();
    if (first != last && *first == '+')
        ++first;
    // from_chars itself takes no "+", so "++1" and "-+1" are refused.
    const auto [ptr, ec] = std::from_chars(first, last, aValue);
    return first != last && ec == std::errc() && ptr == last && std::isfinite(aValue);
}

/// \brief "nan" in any case, with an optional sign: how GDAL writes a missing value of a
/// floating-point grid (in the no-data line and in the cells).
inline bool AscIsNotANumber(std::string_view aWord)
{
    if (!aWord.empty() && (aWord.front() == '+' || aWord.front() == '-'))
        aWord.remove_prefix(1);
    return aWord.size() == 3 && (aWord[0] | 0x20) == 'n' && (aWord[1] | 0x20) == 'a' && (aWord[2] | 0x20) == 'n';
}

/// \brief A whole number in int range (a leading "+" allowed).
inline bool AscParseInt(std::string_view aWord, int &aValue)
{
    const char *first = aWord.data();
    const char *last = first + aWord.size();
    if (first != last && *first == '+')
        ++first;
    if (first == last)
        return false;
    const auto [ptr, ec] = std::from_chars(first, last, aValue);
    return ec == std::errc() && ptr == last;
}

/// \brief Shortest text that reads back as the same double ("0.5", "1e-07"), never locale-bound.
inline QString AscDoubleText(double aValue)
{
    char text[32];
    const auto [ptr, ec] = std::to_chars(text, text + sizeof text, aValue);
    return QString::fromLatin1(text, ec == std::errc() ? ptr - text : 0);
}
