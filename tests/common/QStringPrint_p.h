// Readable QString values in test failure messages.
#pragma once

#include <QString>
#include <QStringList>

#include <ostream>

inline void PrintTo(const QString &aText, std::ostream *aOut)
{
    *aOut << '"' << aText.toStdString() << '"';
}

inline void PrintTo(const QStringList &aList, std::ostream *aOut)
{
    *aOut << '[' << aList.join(QStringLiteral("|")).toStdString() << ']';
}
