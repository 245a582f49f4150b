// Text for peers that read a Windows ANSI code page (files for the CAD side, texts typed into the
// CAD program): the code page's converter, which characters it holds, and the one encoder. A
// character the code page lacks is reported, never replaced by "?": the caller escapes it as its
// format allows, or refuses the text.
#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

/// \brief The code page of text files for the CAD side when nothing else is set (Polish Windows).
constexpr int DefaultAnsiCodePage = 1250;
/// \brief Windows' number for UTF-8 used as a code page.
constexpr int Utf8CodePage = 65001;

/// \brief The converter name of a Windows code page ("windows-1250"; "UTF-8" for 65001); empty
/// when no converter for it is available.
QString AnsiCodePageName(int aCodePage);

/// \brief Whether the code page holds the character (a Unicode code point), so that it encodes and
/// decodes back as itself. False for a surrogate code point and for a code page without a converter.
bool AnsiCodePageHas(char32_t aCodePoint, int aCodePage);

/// \brief For a one-byte code page: the byte of each UTF-16 code unit, 0 for one it lacks (and for
/// NUL). Empty for a multi-byte code page or one without a converter. Built once per code page.
const std::vector<unsigned char> &AnsiSingleByteTable(int aCodePage);

/// \brief A text encoded in a code page, or where it could not be.
struct TAnsiText {
    QByteArray Bytes;             ///< the whole text in the code page; empty unless Ok()
    qsizetype UnencodableAt = -1; ///< index (UTF-16) of the first character the code page lacks
    bool CodePageKnown = true;    ///< false: no converter for the code page, nothing encoded
    bool Ok() const { return CodePageKnown && UnencodableAt < 0; }
};

/// \brief Encodes a text in a code page. Fails, with the position of the first character the
/// code page lacks (an unpaired surrogate counts as one), rather than putting anything in its place.
TAnsiText EncodeAnsi(const QString &aText, int aCodePage);

/// \brief The character at aAt and its code for a message: "Ж" (U+0416); a surrogate pair is
/// named whole.
QString AnsiCharacterDescription(const QString &aText, qsizetype aAt);
