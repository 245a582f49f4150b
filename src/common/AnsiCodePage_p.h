// The code page a DXF file declares it is written in ("ansi_1250") and the byte each character
// it holds takes there, for the DXF writer's one-byte-per-character accounting.
#pragma once

#include "AnsiCodePage.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace rvx_detail {

/// The code page's number, as files that declare it name it ("ansi_1250" in a DXF header).
constexpr int AnsiCodePageNumber = DefaultAnsiCodePage;

/// \brief The byte of a UTF-16 code unit in the ANSI code page; 0 for one the code page lacks
/// (and for NUL). ASCII is itself; without a converter for the code page only ASCII is known.
inline unsigned char AnsiByte(char16_t aChar)
{
    static const std::vector<unsigned char> &bytes = ::AnsiSingleByteTable(AnsiCodePageNumber);
    if (bytes.empty())
        return aChar < 128 ? static_cast<unsigned char>(aChar) : 0;
    return bytes[aChar];
}

} // namespace rvx_detail
