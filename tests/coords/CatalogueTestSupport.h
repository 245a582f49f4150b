// Catalogue fixtures of the coordinate-system tests: entries, files and the shipped data.
#pragma once

#include "ProjectionData.h"
#include "TestSupport.h"

#include <QByteArray>
#include <QFile>
#include <QString>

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
