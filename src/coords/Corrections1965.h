// Correction polynomials of the 1965 zones and the S-JTSK/05 correction.
//
// Coordinates of the five 1965 zones as used in practice differ from what the projection formulas
// give by up to several decimetres; a two-variable polynomial per zone and direction turns one
// into the other. Direction 1 (true) takes zone coordinates to projection coordinates (source
// side, before the inverse projection); direction 0 (false) takes projection coordinates to zone
// coordinates (target side, after the forward projection).
//
// The coefficient tables are data: they are read at first use from the file "poly1965.txt" of the
// program's coordinate data folder (see CoordsDataFile). A set whose triangle of coefficients is
// not complete, or which its file marks incomplete, is unavailable: it is never evaluated, and
// the callers go on without the correction and can say so.
#pragma once

#include <QString>

#include <memory>
#include <vector>

/// \brief One polynomial set: zone, direction, degree, normalisation and both coefficient tables.
struct TPoly1965Set
{
    static constexpr int MaxDegree = 16;

    int Zone = 0;
    bool Direction = false;
    int Degree = 0;
    long double Scale = 0; ///< u = Scale (N - N0), v = Scale (E - E0)
    long double N0 = 0, E0 = 0;
    long double N0Out = 0, E0Out = 0;
    long double A[MaxDegree + 1][MaxDegree + 1] = {}; ///< northing: A[i][j] u^i v^j, i + j <= Degree
    long double B[MaxDegree + 1][MaxDegree + 1] = {}; ///< easting
    bool Complete = false; ///< every coefficient known and the set marked complete
};

/// \brief Why a set can or cannot be used.
enum class TPoly1965Status
{
    Available,  ///< complete and loaded
    Incomplete, ///< in the file, but its table is incomplete
    Missing,    ///< no data file, or the file has no such set
    FileError   ///< the data file could not be read
};

/// \brief The polynomial sets of one data file.
class TPoly1965Tables
{
public:
    /// \brief Reads a data file; false with aError ("file:line: reason") when it is broken,
    /// in which case no set is kept.
    bool LoadFromFile(const QString &aFileName, QString &aError);
    /// \brief The same for a text; aSourceName names it in errors.
    bool LoadFromText(const QString &aText, const QString &aSourceName, QString &aError);

    /// \brief The set of a zone (1 to 5) and direction, complete or not; nullptr when absent.
    const TPoly1965Set *Find(int aZone, bool aDirection) const;
    /// \brief The status of a zone and direction.
    TPoly1965Status Status(int aZone, bool aDirection) const;

    QString FileName() const { return FFileName; }
    QString LoadError() const { return FLoadError; }

private:
    std::vector<TPoly1965Set> FSets;
    QString FFileName;
    QString FLoadError;
    bool FLoadFailed = false;
};

/// \brief The data file of the correction tables: "poly1965.txt" in the folder named by the
/// environment variable CARTHIS_COORDS_DATA, else in "data/coords" beside the program, in
/// "../share/carthis/coords" above it, or in the source tree's data folder; the first that
/// exists. Empty when none does.
QString Poly1965DataFile();

/// \brief The process-wide tables, read from Poly1965DataFile() at first use. Holders of the
/// returned pointer keep their tables when they are read again.
std::shared_ptr<const TPoly1965Tables> Poly1965Tables();
/// \brief Reads the data file again (after a new one was put in place).
void ReloadPoly1965Tables();

/// \brief Evaluates a complete set at (N, E), northing first. False, with (N', E') = (N, E),
/// when the set is not complete.
bool EvaluatePoly1965Set(const TPoly1965Set &aSet, long double N, long double E, long double &N2, long double &E2);

/// \brief The correction polynomial of Zone (1 to 5) in Direction, from the process-wide tables.
/// False, leaving the point unchanged, when that table is unavailable.
bool Evaluate1965Polynomial(long double N, long double E, int Zone, bool Direction, long double &N2, long double &E2);

/// \brief The S-JTSK/05 correction (c1 for X, c2 for Y) at X (southing) and Y (westing), both
/// without the 5 000 000 offset.
void SJTSK05Correction(long double X, long double Y, long double &c1, long double &c2);

/// \brief Corrects one point (northing first) in place: Kind 1 to 5 is the 1965 zone polynomial,
/// 6 the S-JTSK/05 correction of positive offset coordinates, 7 of negated ones; other kinds
/// change nothing. False when the point needed a zone table that is unavailable (it is then
/// left unchanged).
bool ApplyKor65Correction(double &N, double &E, int Kind, bool Direction);

/// \brief The user's message (Polish by default) that the corrections of aZone are unavailable,
/// with the reason taken from aStatus.
QString Poly1965UnavailableMessage(int aZone, TPoly1965Status aStatus);
