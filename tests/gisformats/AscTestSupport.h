// Grid files for the tests of the ESRI ASCII grid reader, its cut-out and its contours.
#pragma once

#include "CadModelAscReader.h"
#include "TestSupport.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace asctest {

/// \brief A grid text: the header lines, then the values row by row from the top, each value
/// written by aValue(row, col) as text.
inline QByteArray GridText(const QStringList &aHeader, int aCols, int aRows,
                           const std::function<std::string(int aRow, int aCol)> &aValue)
{
    std::string text;
    for (const QString &line : aHeader)
        text += line.toStdString() + "\n";
    for (int r = 0; r < aRows; ++r) {
        for (int c = 0; c < aCols; ++c) {
            text += aValue(r, c);
            text += c + 1 < aCols ? " " : "\n";
        }
    }
    return QByteArray::fromStdString(text);
}

/// \brief A hilly surface with fractional values, as a number and as the text written for it.
inline double Hill(int aRow, int aCol)
{
    return 100.0 + 7.25 * std::sin(aCol * 0.21) * std::cos(aRow * 0.17) + 0.013 * aCol * aRow + 0.001 * aRow;
}
inline std::string HillText(int aRow, int aCol)
{
    char buf[32];
    const auto end = std::to_chars(buf, buf + sizeof buf, Hill(aRow, aCol), std::chars_format::fixed, 6).ptr;
    return std::string(buf, end);
}

/// \brief The two points are exactly equal (X, Y and Z).
inline ::testing::AssertionResult SamePoint(const TCadPoint3D &a, const TCadPoint3D &b)
{
    if (a.X == b.X && a.Y == b.Y && a.Z == b.Z)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.X << ", " << a.Y << ", " << a.Z << ") != (" << b.X << ", " << b.Y
                                         << ", " << b.Z << ")";
}

/// \brief The cells a reader hands out, in order.
inline std::vector<TAscReader::TTailPoints> ReadCells(const QString &aPath)
{
    std::vector<TAscReader::TTailPoints> cells;
    TAscReader reader(aPath);
    reader.SetOnReadTail([&](TAscReader &, const TAscReader::TTailPoints &aCell) { cells.push_back(aCell); });
    reader.ReadFile();
    return cells;
}

} // namespace asctest
