// The code page a DXF file declares it is written in ("ansi_1250") and the byte each character
// it holds takes there, for the DXF writer's one-byte-per-character accounting.
#pragma once

#include "AnsiCodePage.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

#include <vector>

namespace rvx_detail {

/// The code page's number, as files that declare it name it ("ansi_1250" in a DXF header).
constexpr int AnsiCodePageNumber = DefaultAnsiCodePage;

/// \brief The byte of a UTF-16 code unit in the ANSI code page; 0 for one the code page lacks
/// (and for NUL). ASCII is itself; without a converter for the code page only ASCII is known.
inline unsigned char AnsiByte(char16_t aChar)
{
    struct TTable
    {
        std::vector<unsigned char> Bytes = std::vector<unsigned char>(0x10000, 0);
        TTable()
        {
            for (int c = 0; c < 128; ++c)
                Bytes[size_t(c)] = static_cast<unsigned char>(c);
            const QByteArray name = ::AnsiCodePageName(AnsiCodePageNumber).toLatin1();
            QStringDecoder decoder(name.constData());
            QStringEncoder encoder(name.constData());
            if (!decoder.isValid() || !encoder.isValid())
                return;
            for (int b = 128; b < 256; ++b) {
                const char byte = static_cast<char>(b);
                const QString decoded = decoder.decode(QByteArrayView(&byte, 1));
                if (decoded.size() != 1 || decoded.at(0) == QChar::ReplacementCharacter)
                    continue;
                // Only what encodes back to the same byte: the code page's unassigned bytes do not.
                if (encoder.encode(decoded) != QByteArray(1, byte))
                    continue;
                Bytes[decoded.at(0).unicode()] = static_cast<unsigned char>(b);
            }
        }
    };
    static const TTable table;
    return table.Bytes[aChar];
}

} // namespace rvx_detail
