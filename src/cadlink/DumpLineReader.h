// The line level of the dump files that code inside the CAD program writes (the MicroStation
// element dump and the AutoLISP entity dump): lines of a file or of a block of memory, decoded
// from the link's code page, with their numbers. CR LF, a lone CR and a lone LF each end a line:
// the BASIC dump macro separates a record's key and values by lone CRs.
//
// Bounds: the lines come from TBufferedLineReader (at most MaxLineLength bytes each, the buffer
// never beyond that plus one read chunk), so a dump of any size is read in constant memory.
#pragma once

#include "BufferedLineReader.h"
#include "SysErrors.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

#include <string_view>

/// \brief A dump file that cannot be opened or read, or a line beyond the bound: the message
/// names the file and the line.
class EDumpReadError : public ELineReadError
{
public:
    using ELineReadError::ELineReadError;
};

/// \brief Reads a dump line by line, as a text file is read: past the end every line is empty.
class TDumpLineReader
{
public:
    /// Longest line accepted, in bytes.
    static constexpr qsizetype MaxLineLength = TBufferedLineReader::MaxLineLength;

    /// \brief Opens the file, decoding in the link's code page (CadLinkCodePage); EDumpReadError
    /// when it cannot be opened.
    explicit TDumpLineReader(const QString &aFileName);
    /// \brief Reads from memory that stays valid while the reader lives; aName names it in
    /// messages.
    TDumpLineReader(std::string_view aData, const QString &aName);
    TDumpLineReader(const TDumpLineReader &) = delete;
    TDumpLineReader &operator=(const TDumpLineReader &) = delete;

    /// \brief No line is left.
    bool Eof() { return FLines.AtEnd(); }
    /// \brief The next line without its end, decoded; empty past the end. A line longer than
    /// MaxLineLength or a failing read raises EDumpReadError.
    QString ReadLine();
    /// \brief Passes over the next line without decoding it.
    void SkipLine();
    /// \brief The next line's bytes without its end, undecoded; false at the end. The view stays
    /// valid until the next read. For readers that decode only the lines they keep.
    bool ReadRawLine(std::string_view &aLine) { return FLines.ReadLine(aLine); }
    /// \brief A line's bytes decoded from the link's code page.
    QString Decode(std::string_view aRaw);
    /// \brief DumpTextToInt and DumpTextToFloat of the decoded line, without decoding a line of
    /// plain ASCII.
    bool RawToInt(std::string_view aRaw, int &aValue);
    bool RawToFloat(std::string_view aRaw, double &aValue);

    /// \brief Number of the last line read (from 1); past the end it stays at the last line.
    qint64 LineNumber() const noexcept { return FLines.LineNumber(); }
    const QString &FileName() const noexcept { return FLines.FileName(); }

    /// \brief Raises EDumpReadError with the file name and the current line.
    [[noreturn]] void Fail(const QString &aMessage) const { FLines.Fail(aMessage); }

private:
    TBufferedLineReader FLines;
    QStringDecoder FDecoder;
    bool FDecoderValid = false;
};

/// \brief A whole number on a dump line: the line trimmed, then decimal digits with an optional
/// sign; false for anything else.
/// \brief An ASCII blank (space, tab, line feed .. carriage return).
bool DumpIsAsciiBlank(char aChar);
/// \brief The line's bytes with ASCII blanks trimmed, as QString::trimmed trims the decoded line;
/// false when a byte outside ASCII is left, whose decoded form may be a blank of its own.
bool DumpTrimmedAsciiBytes(std::string_view aRaw, std::string_view &aOut);
bool DumpTextToInt(const QString &aText, int &aValue);
/// \brief A number on a dump line in either form of the dumps (" 1.50000000000000E+0000",
/// " 1.5 ", "1.50000000"): the line trimmed, a point as the decimal separator; false for
/// anything else (names such as "inf" and "nan" included).
bool DumpTextToFloat(const QString &aText, double &aValue);
