// Jobs the program runs from its command line without opening its window.
#pragma once

#include <QString>
#include <QTextStream>

/// \brief Reads a DXF file into a drawing document and writes the document back as the prepared
/// DXF the CAD programs merge. Reports the entities read per kind to aOut and any error to aErr.
/// \return 0 on success, 1 when the file could not be read, 2 when it could not be written.
int RunDxfRoundTrip(const QString &aInput, const QString &aOutput, QTextStream &aOut, QTextStream &aErr);
