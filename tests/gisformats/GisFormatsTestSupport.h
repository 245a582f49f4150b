// Helpers shared by the tests of the GIS formats library.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace gisformatstest {

/// Writes aData as the whole content of the file aPath; false when it cannot.
inline bool WriteFile(const QString &aPath, const QByteArray &aData)
{
    QFile f(aPath);
    return f.open(QIODevice::WriteOnly) && f.write(aData) == aData.size();
}

} // namespace gisformatstest
