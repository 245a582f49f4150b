// The ANSI code page that text files for the CAD side are written in (Polish Windows: 1250).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringEncoder>

namespace rvx_detail {

inline QByteArray EncodeAnsi(const QString &aText)
{
    QStringEncoder encoder("windows-1250");
    if (!encoder.isValid())
        return aText.toLatin1();
    return encoder.encode(aText);
}

} // namespace rvx_detail
