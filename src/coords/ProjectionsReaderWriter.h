// The catalogue file of coordinate systems and the countries file beside it.
//
// Two catalogue formats: "Projections.csv" (version 2: UTF-8, a header line, then ten
// comma-separated values a line: NAME, ENABLED, EPSG, COUNTRIES, NMIN, EMIN, NMAX, EMAX,
// PROJ4DEF, CUSTOMPARAMS) and the older "proj.txt" (version 1: ANSI, blank-separated, "#" before
// a disabled name, "name | countries"). Any other file name is version 0: nothing is read or
// written. Every lookup here reads the file from its start; the projections manager keeps what
// it needs in memory.
#pragma once

#include "ProjectionData.h"
#include "SysErrors.h"

#include <QChar>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

/// \brief The catalogue file cannot be opened, read or written; the message names the file.
class EProjectionsFileError : public Exception
{
public:
    using Exception::Exception;
};

/// \brief The loaded catalogue: entries in file order, owned by the list.
using TProjectionList = std::vector<std::unique_ptr<TProjection>>;

/// \brief Reads and writes one catalogue file.
class TProjectionsReaderWriter
{
public:
    /// \brief Stores the path; its file name gives the version ("proj.txt" 1 with the blank as
    /// separator, "Projections.csv" 2 with ",", anything else 0), compared exactly.
    void SetProjectionsDatabasePath(const QString &aPath);
    const QString &ProjectionsDatabasePath() const { return FProjectionsDatabasePath; }
    int DatabaseFileVersion() const { return FDatabaseFileVersion; }
    QChar Separator() const { return FSeparator; }

    /// \brief Appends one new entry per line of the file, in file order. A line with too few
    /// values or a coordinate that cannot be read is passed over and reported in Warnings(); the
    /// rest still loads. An EPSG code that is no number is reported and the entry kept with code 0. EProjectionsFileError when the file cannot be opened.
    void ReadDatabaase(TProjectionList &ProjList);
    /// \brief Rewrites the file from the list, in list order (version 2: header first). The new
    /// content goes to a temporary file beside the target that replaces it only when complete;
    /// EProjectionsFileError (and the old file untouched) on any failure.
    void WriteDatabase(const TProjectionList &ProjList);
    /// \brief As WriteDatabase, from records.
    void WriteEntries(const std::vector<TProjectionData> &aEntries);

    TProjectionData GetProjectionDataByName(const QString &ProjName);
    TProjectionData GetProjectionDataByEPSG(int EPSG);
    /// \brief The first entry (enabled or not) whose name equals a non-empty ProjName or whose
    /// code equals a non-zero EPSG; the empty record when none.
    TProjectionData GetProjectionDataByNameOrEPSG(const QString &ProjName, int EPSG);
    /// \brief The first enabled entry whose rectangle strictly contains the point (northing first).
    TProjectionData GetProjectionDataByProjectedNE(double N, double E);

    /// \brief Calls aVisit for each entry of the file in order until it returns false. Returns
    /// the lines passed over ("<file>, wiersz <n>: <why>"), which Warnings() also keeps.
    QStringList ForEachEntry(const std::function<bool(const TProjectionData &)> &aVisit);
    /// \brief The lines passed over by the last read.
    const QStringList &Warnings() const { return FWarnings; }

    /// \brief Parses one line of a version; false with a reason (in the user's language) when
    /// the line is no entry; true with a reason when the entry is kept but a value was not read
    /// (an EPSG code that is no number reads as 0).
    static bool ParseLine(const QString &aLine, int aVersion, TProjectionData &aData, QString &aProblem);
    /// \brief One entry as a line of a version (without line end).
    static QString FormatLine(const TProjectionData &aData, int aVersion);
    /// \brief The header line of version 2.
    static QString HeaderLine();

private:
    QString FProjectionsDatabasePath;
    int FDatabaseFileVersion = 0;
    QChar FSeparator = QChar(0);
    QStringList FWarnings;
};

/// \brief "<common application data>/Velmora/Countries/countries.csv".
QString GetCountriesFileName();
/// \brief Value 1 of the first row of the countries file with at least three values whose value
/// 2 is aLanguage; empty when none or without the file.
QString GetCountryByLanguage(const QString &aLanguage);
/// \brief The flag picture index (value 0) of the first row whose value 1 is aCountry; -1 when
/// none, without the file, or when that value is not an integer.
int GetCountryImageIndex(const QString &aCountry);
