// Catalogue fixtures of the coordinate-system tests: entries, files and the shipped data.
#pragma once

#include "ProjectionData.h"
#include "TestSupport.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <utility>
#include <vector>

namespace cataloguetest {

inline TProjectionData Entry(const QString &aName, bool aEnabled, int aEpsg, double aNMin, double aEMin, double aNMax,
                             double aEMax, const QString &aCountries = QString(), const QString &aDef = QString(),
                             const QString &aCustom = QString())
{
    TProjectionData d;
    d.Name = aName;
    d.Enabled = aEnabled;
    d.EPSGcode = aEpsg;
    d.MinProjectedN = aNMin;
    d.MinProjectedE = aEMin;
    d.MaxProjectedN = aNMax;
    d.MaxProjectedE = aEMax;
    d.Countries = aCountries;
    d.Proj4definition = aDef;
    d.CustomParams = aCustom;
    return d;
}

inline QByteArray ReadBytes(const QString &aPath)
{
    QFile f(aPath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool WriteBytes(const QString &aPath, const QByteArray &aBytes)
{
    QFile f(aPath);
    return f.open(QIODevice::WriteOnly) && f.write(aBytes) == aBytes.size();
}

/// The lines of a reference table of tests/data with their line numbers, trimmed, without empty
/// lines and "#" comments.
inline std::vector<std::pair<int, QString>> ReferenceLines(const QString &aRelativePath)
{
    QFile file(testsupport::DataPath(aRelativePath));
    std::vector<std::pair<int, QString>> lines;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return lines;
    int line = 0;
    while (!file.atEnd()) {
        const QString text = QString::fromUtf8(file.readLine()).trimmed();
        ++line;
        if (!text.isEmpty() && !text.startsWith(QLatin1Char('#')))
            lines.emplace_back(line, text);
    }
    return lines;
}

/// The catalogue and countries file shipped in the repository's data folder.
inline QString ShippedCatalogue()
{
    return testsupport::DataPath(QStringLiteral("../../data/coords/Projections.csv"));
}
inline QString ShippedCountries()
{
    return testsupport::DataPath(QStringLiteral("../../data/coords/countries.csv"));
}

} // namespace cataloguetest
