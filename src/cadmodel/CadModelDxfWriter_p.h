// The byte side of the DXF writer: a buffered line writer over the output device, the code
// page 1250 encoder and the "\U+" escapes, and the number texts.
#pragma once

#include "SysErrors.h"
#include "InvariantNumbers.h"

#include <QIODevice>
#include <QString>

#include <array>
#include <charconv>
#include <string>
#include <string_view>

/// \brief Writing the DXF file failed (the device refused bytes).
class EDxfWriteError : public Exception
{
public:
    using Exception::Exception;
};

/// \brief Lines with CR LF into a buffer that goes to the device in large blocks.
class TDxfOutput
{
public:
    explicit TDxfOutput(QIODevice *aDevice) : FDevice(aDevice) { FBuf.reserve(cFlushSize + 4096); }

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
    }

    void Line(std::string_view s)
    {
        FBuf.append(s);
        FBuf.append("\r\n", 2);
        if (FBuf.size() > cFlushSize)
            Flush();
    }
    /// \brief A group: the code line as given, then the value line.
    void G(std::string_view code, std::string_view value)
    {
        Line(code);
        Line(value);
    }
    /// \brief A group whose value is an ASCII QString (handles, numbers).
    void GA(std::string_view code, const QString &value)
    {
        Line(code);
        AppendAscii(value);
        Line({});
    }
    /// \brief A raw text value: converted to code page 1250, unknown characters as "?".
    void GRaw(std::string_view code, const QString &value)
    {
        Line(code);
        AppendCp1250(value);
        Line({});
    }
    /// \brief An escaped text value: code as a plain integer, every code unit below 32 or above
    /// 127 as "\U+" and four upper-case hexadecimal digits.
    void GEsc(int code, const QString &value)
    {
        char tmp[16];
        auto r = std::to_chars(tmp, tmp + sizeof tmp, code);
        Line(std::string_view(tmp, size_t(r.ptr - tmp)));
        static const char hex[] = "0123456789ABCDEF";
        for (QChar qc : value) {
            const char16_t c = qc.unicode();
            if (c < 32 || c > 127) {
                const char esc[7] = {'\\', 'U', '+', hex[(c >> 12) & 15], hex[(c >> 8) & 15], hex[(c >> 4) & 15],
                                     hex[c & 15]};
                FBuf.append(esc, 7);
            } else {
                FBuf.push_back(char(c));
            }
        }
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

    /// \brief Code page 1250 bytes of a text; unknown characters give "?".
    static std::string ToCp1250(const QString &aText);

private:
    void AppendAscii(const QString &s)
    {
        for (QChar c : s)
            FBuf.push_back(char(c.unicode()));
    }
    void AppendCp1250(const QString &s);

    static constexpr size_t cFlushSize = 1 << 20;
    QIODevice *FDevice;
    std::string FBuf;
    qint64 FWritten = 0;
};
