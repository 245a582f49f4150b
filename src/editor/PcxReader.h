// Reader of ZSoft PCX pictures for the editor's rasters. It decodes the four layouts scanners and
// paint programs write: one-bit monochrome, one-bit in two to four planes (16 colours), 8 bits
// with the 256-colour palette at the file's end, and 8 bits in three planes (true colour). Any
// other layout is refused: a blank picture in its place would look like a loaded raster.
//
// Every size the header gives is checked against the file before a pixel is allocated: a run of
// the compressed data yields at most 63 bytes, so a header promising more than the file can hold
// is refused, and so is a picture whose rows would take more than 2 GiB. A file cut short decodes
// zeros for its missing bytes, as the format's readers do.
#pragma once

#include "SysErrors.h"

#include <QImage>
#include <QString>

/// \brief A PCX file the reader refuses (its text names the file) or cannot read.
class EPcxError : public Exception
{
public:
    using Exception::Exception;
};

/// \brief Text of the reader's last refusal of a header ("Not a PCX file, or header read
/// error.", "Not a valid PCX file!", ...); empty after a successful read.
QString PcxLastError();

/// \brief Reads the PCX file into Bitmap: size, format (Mono, Indexed8 with the palette, or
/// RGB888) and pixels. A file the reader refuses or cannot read raises EPcxError and leaves
/// Bitmap as it was.
void LoadPcxToBitmap(const QString &FileName, QImage &Bitmap);
