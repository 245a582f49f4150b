// The byte side of the DXF writer: a buffered line writer over the output device, the encoder
// into the declared code page (1250) with "\U+" escapes for what it lacks, and the number texts.
#pragma once

#include "DxfTokenizer.h"
#include "InvariantNumbers.h"
#include "SysErrors.h"

#include <QIODevice>
#include <QString>

#include <array>
#include <charconv>
#include <string>
#include <string_view>
#include <vector>

/// \brief Writing the DXF file failed (the device refused bytes, or a value does not fit a line).
class EDxfWriteError : public Exception
{
public:
    using Exception::Exception;
};

namespace dxfwriter_detail {

/// Longest value of an extended-data string group (1000), in bytes as written: CAD programs
/// take 255.
constexpr size_t MaxXDataString = 240;
/// Longest piece of an MTEXT string (groups 3 and the last group 1), in bytes as written.
constexpr size_t MaxMTextChunk = 250;

/// A polyline drawn as a hatch or a multiline: its holes go into it, not beside it.
bool IsFilledShape(ICadModelPolylineEntity &aPolyline);
/// A hole written beside its outline: its handle, the outline's properties and, when parts are
/// linked, "LINK=" and the outline's handle.
void LinkInteriorRing(const std::shared_ptr<ICadModelEntity> &aOutline, const std::shared_ptr<ICadModelEntity> &aHole,
                      const QString &aHandle, bool aLink);

} // namespace dxfwriter_detail

/// \brief Lines with CR LF into a buffer that goes to the device in large blocks.
///
/// Every text value (names, texts, extended data, header values) is written in the code page the
/// header declares: a character the code page holds as its byte, anything else (and control
/// characters) as "\U+" and four upper-case hexadecimal digits of the UTF-16 code unit, so that
/// no character is lost and two names never become one. A backslash that starts "\U+" is itself
/// written "\U+005C", so that a literal escape in a name does not turn into its character on
/// reading. No line is longer than the reader takes (MaxLineLength); a longer one raises
/// EDxfWriteError.
class TDxfOutput
{
public:
    /// Longest line written, in bytes without its line end: the reader's limit less the CR.
    static constexpr size_t MaxLineLength = size_t(TDxfTokenizer::MaxLineLength) - 1;

    explicit TDxfOutput(QIODevice *aDevice) : FDevice(aDevice) { FBuf.reserve(1 << 16); }

    /// \brief Bytes written so far (the device and the buffer).
    qint64 Position() const { return FWritten + qint64(FBuf.size()); }

    void Flush()
    {
        if (FBuf.empty())
            return;
        if (FDevice->write(FBuf.data(), qint64(FBuf.size())) != qint64(FBuf.size()))
            throw EDxfWriteError(FDevice->errorString());
        FWritten += qint64(FBuf.size());
        FBuf.clear();
        FLineStart = 0;
    }

    void Line(std::string_view s)
    {
        FBuf.append(s);
        if (FBuf.size() - FLineStart > MaxLineLength)
            LineTooLong();
        FBuf.append("\r\n", 2);
        ++FLines;
        FLineStart = FBuf.size();
        if (FBuf.size() > cFlushSize)
            Flush();
    }
    /// \brief A group: the code line as given, then the value line.
    void G(std::string_view code, std::string_view value)
    {
        Line(code);
        Line(value);
    }
    /// \brief A group whose value is an ASCII QString (handles, numbers); anything else in it is
    /// written as a text value.
    void GA(std::string_view code, const QString &value) { GRaw(code, value); }
    /// \brief A text value under the code line as given.
    void GRaw(std::string_view code, const QString &value)
    {
        Line(code);
        AppendEncoded(FBuf, value);
        Line({});
    }
    /// \brief A text value under its code written as a plain integer ("8", "2").
    void GEsc(int code, const QString &value)
    {
        char tmp[16];
        auto r = std::to_chars(tmp, tmp + sizeof tmp, code);
        Line(std::string_view(tmp, size_t(r.ptr - tmp)));
        AppendEncoded(FBuf, value);
        Line({});
    }
    /// \brief Fixed-point number with the given decimals (invariant).
    void GF(std::string_view code, double value, int decimals) { GA(code, InvariantFloatToStrF(value, decimals)); }
    /// \brief Decimal integer.
    void GI(std::string_view code, qint64 value)
    {
        char tmp[24];
        auto r = std::to_chars(tmp, tmp + sizeof tmp, value);
        G(code, std::string_view(tmp, size_t(r.ptr - tmp)));
    }
    /// \brief A point group: X, Y and Z under the three codes, F8.
    void GPoint(std::string_view cx, std::string_view cy, std::string_view cz, const TCadPoint3D &p)
    {
        GF(cx, p.X, 8);
        GF(cy, p.Y, 8);
        GF(cz, p.Z, 8);
    }

    /// \brief Appends the text encoded as a text value.
    static void AppendEncoded(std::string &aOut, const QString &aText);
    /// \brief Code page 1250 bytes of a text, with "\U+" escapes for what the code page lacks.
    static std::string ToCp1250(const QString &aText);
    /// \brief The text in pieces of at most aMaxBytes bytes each once encoded; an escape, or a
    /// surrogate pair, is never cut. An empty text gives one empty piece.
    static std::vector<std::string> SplitEncoded(const QString &aText, size_t aMaxBytes);
    /// \brief How many code units from the start of the text fit in aMaxBytes bytes once encoded
    /// (a surrogate pair is never cut).
    static qsizetype FitEncoded(const QString &aText, size_t aMaxBytes);

private:
    [[noreturn]] void LineTooLong() const;

    static constexpr size_t cFlushSize = 1 << 20;
    QIODevice *FDevice;
    std::string FBuf;
    size_t FLineStart = 0;
    qint64 FLines = 0;
    qint64 FWritten = 0;
};
