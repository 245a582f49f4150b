// The byte level of the DXF reader: lines of an ASCII DXF file (a file or a block of memory)
// with their numbers, the group-code and number parsers, and the decoding of text values from
// the file's code page. It knows nothing of sections or entities; the reader builds on it.
//
// Bounds: the lines come from TBufferedLineReader (at most MaxLineLength bytes each, in bounded
// memory), and every error names the file and the line.
#pragma once

#include "BufferedLineReader.h"
#include "InvariantFloatChars.h"
#include "SysErrors.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

#include <cstdint>
#include <string_view>

/// \brief A DXF file that cannot be opened or read, or that breaks the format: the message names
/// the file and the line.
class EDxfReadError : public ELineReadError
{
public:
    using ELineReadError::ELineReadError;
};

/// \brief Splits a DXF file into lines (LF or CR LF ends; a lone CR stays part of the line).
class TDxfTokenizer
{
public:
    /// Longest line accepted, in bytes (as GDAL's DXF reader).
    static constexpr qsizetype MaxLineLength = TBufferedLineReader::MaxLineLength;

    /// \brief Opens the file; EDxfReadError when it cannot be opened.
    explicit TDxfTokenizer(const QString &aFileName);
    /// \brief Reads from memory that stays valid while the tokenizer lives; aName names it in errors.
    TDxfTokenizer(std::string_view aData, const QString &aName);
    TDxfTokenizer(const TDxfTokenizer &) = delete;
    TDxfTokenizer &operator=(const TDxfTokenizer &) = delete;

    /// \brief The next line without its end; false at the end of the input. The view stays
    /// valid until the next call. A line longer than MaxLineLength raises EDxfReadError.
    [[gnu::always_inline]] bool ReadLine(std::string_view &aLine) { return FLines.ReadLine(aLine); }

    /// \brief Number of the line last returned (from 1).
    qint64 LineNumber() const noexcept { return FLines.LineNumber(); }
    /// \brief Bytes consumed so far and the whole size (for progress).
    qint64 Position() const noexcept { return FLines.Position(); }
    qint64 Size() const noexcept { return FLines.Size(); }
    const QString &FileName() const noexcept { return FLines.FileName(); }

    /// \brief Raises EDxfReadError with the file name and the current line.
    [[noreturn]] void Fail(const QString &aMessage) const { FLines.Fail(aMessage); }
    /// \brief Raises EDxfReadError with the file name and line aLine (from any thread).
    [[noreturn]] void FailAt(qint64 aLine, const QString &aMessage) const { FLines.FailAt(aLine, aMessage); }

private:
    TBufferedLineReader FLines;
};

namespace dxfparse {

/// \brief Blanks (space, tab) trimmed from both ends.
inline std::string_view Trim(std::string_view aText)
{
    size_t b = 0, e = aText.size();
    while (b < e && (aText[b] == ' ' || aText[b] == '\t'))
        ++b;
    while (e > b && (aText[e - 1] == ' ' || aText[e - 1] == '\t'))
        --e;
    return aText.substr(b, e - b);
}
/// \brief A decimal integer after optional blanks and an optional sign, followed by nothing but
/// blanks; false when the text holds none or it does not fit 32 bits.
inline bool ParseInt(std::string_view aText, int &aValue);
/// \brief The integer at the start of the text (blanks before it skipped); the rest is ignored.
bool ParseLeadingInt(std::string_view aText, int &aValue);
/// \brief A finite decimal number with "." (optional sign, digits, fraction, exponent) between
/// optional blanks; false for anything else (names such as "inf" and "nan" included).
inline bool ParseDouble(std::string_view aText, double &aValue);

// The parsers' full rules; ParseInt and ParseDouble read the common forms inline before them.
bool ParseIntGeneral(std::string_view aText, int &aValue);
bool ParseDoubleGeneral(std::string_view aText, double &aValue);

inline bool ParseInt(std::string_view aText, int &aValue)
{
    // Group codes are mostly a few bare digits, right-aligned. Nine digits always fit 32 bits.
    size_t i = 0;
    while (i < aText.size() && aText[i] == ' ')
        ++i;
    const size_t n = aText.size() - i;
    if (n > 0 && n <= 9) {
        int value = 0;
        for (; i < aText.size(); ++i) {
            const unsigned d = unsigned(static_cast<unsigned char>(aText[i])) - unsigned('0');
            if (d > 9)
                return ParseIntGeneral(aText, aValue);
            value = value * 10 + int(d);
        }
        aValue = value;
        return true;
    }
    return ParseIntGeneral(aText, aValue);
}

[[gnu::always_inline]] inline bool ParseDouble(std::string_view aText, double &aValue)
{
    // Coordinates are mostly plain decimals, perhaps negative.
    const bool negative = !aText.empty() && aText[0] == '-';
    double value = 0.0;
    if (ParseInvariantPlainDecimal(negative ? aText.substr(1) : aText, value)) {
        aValue = negative ? -value : value;
        return true;
    }
    return ParseDoubleGeneral(aText, aValue);
}

} // namespace dxfparse

/// \brief Decodes text values to UTF-16: UTF-8, or a Windows code page, then "\U+XXXX" escapes.
class TDxfTextDecoder
{
public:
    /// The single-byte code page taken when a file declares none that can be used: Linux has no
    /// system ANSI code page, and our drawings are Central European.
    static constexpr int DefaultCodePage = 1250;

    TDxfTextDecoder();
    /// \brief Decode as UTF-8 from now on.
    void SetUtf8();
    /// \brief Decode in Windows code page aCodePage; 0, or one Qt does not know, gives the default.
    void SetCodePage(int aCodePage);
    bool IsUtf8() const noexcept { return FUtf8; }
    /// \brief The code page in use (0 for UTF-8).
    int CodePage() const noexcept { return FUtf8 ? 0 : FCodePage; }

    /// \brief The raw value decoded, with "\U+XXXX" replaced by its character ("?" when the four
    /// characters are not hexadecimal); a "\U+" with fewer than four characters after it ends
    /// the replacement.
    QString Decode(std::string_view aRaw);

    /// \brief Only the "\U+" replacement.
    static QString UnescapeUnicode(const QString &aText);
    /// \brief UnescapeUnicode of an ASCII value, made from its bytes in one pass.
    static QString UnescapeAscii(std::string_view aRaw);

private:
    QStringDecoder FDecoder;
    int FCodePage = DefaultCodePage;
    bool FUtf8 = false;
};
