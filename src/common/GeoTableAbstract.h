// The abstract point table: a list of named survey points (name, code, X, Y, H) that every
// consumer walks with First / Next and reads with GetPoint. X is the northing, Y the easting and
// H the height; the table never swaps them. 1e20 stands for a missing value in every coordinate.
#pragma once

#include "CadTypes.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

/// \brief The missing value of every coordinate of a point table (tested by exact equality).
inline constexpr double GeoMissingValue = 1e20;

/// \brief A coordinate as the tables write it into cells and files: fixed-point with 3 decimals
/// and a point, the missing value as the empty text (which reads back as missing).
QString GeoCoordText(double aValue);

/// \brief Progress of a long table operation: percent done, a description, and a flag the
/// callback clears to stop the operation.
using TProgressCallbackProc =
    std::function<void(double ProgressPercent, const QString &OperationDescripton, bool &aContinue)>;

/// \brief One point as a consumer reads it.
struct TGeoPoint
{
    QString name;
    QString code;
    double X = GeoMissingValue;
    double Y = GeoMissingValue;
    double H = GeoMissingValue;

    /// \brief All five fields equal (texts exactly, numbers by exact equality).
    bool Equals(const TGeoPoint &pt) const
    {
        return name == pt.name && code == pt.code && X == pt.X && Y == pt.Y && H == pt.H;
    }
};

/// \brief The point table every consumer programs against. Positioning moves one cursor shared
/// by all readers of the table; tables are used on the main thread only.
///
/// The table also hands out point passes (ICadPoint3DEnumerable): a pass walks the table's own
/// cursor from First and yields (X, Y, H) of every point that can be read; it must not outlive
/// the table.
class TAbstractGeoTable : public ICadPoint3DEnumerable
{
public:
    TAbstractGeoTable() = default;
    ~TAbstractGeoTable() override = default;
    TAbstractGeoTable(const TAbstractGeoTable &) = delete;
    TAbstractGeoTable &operator=(const TAbstractGeoTable &) = delete;

    /// \brief Positions on the first point; false when there is none.
    virtual bool First() = 0;
    /// \brief Positions on the last point; false when there is none.
    virtual bool Last() = 0;
    /// \brief Moves one point forward; false at the end.
    virtual bool Next() = 0;
    /// \brief Moves one point back; false at the start.
    virtual bool Prior() = 0;
    /// \brief Removes the current point.
    virtual void Delete() = 0;
    /// \brief Removes all points.
    virtual void Clear() = 0;
    /// \brief Stores a point (1e20 for a missing coordinate); true when stored.
    virtual bool AddPoint(const QString &Name, const QString &Code, double N, double E, double Z) = 0;
    /// \brief As above; a value whose Has flag is false is stored as missing.
    virtual bool AddPoint(const QString &Name, const QString &Code, double N, double E, double Z, bool HasN,
                          bool HasE, bool HasZ) = 0;
    /// \brief Reads the current point; true when one was read (the outputs are at their missing
    /// values otherwise).
    virtual bool GetPoint(QString &Name, QString &Code, double &N, double &E, double &Z) = 0;
    /// \brief As above; each Has flag tells whether its value is present (set only when a point
    /// was read).
    virtual bool GetPoint(QString &Name, QString &Code, double &N, double &E, double &Z, bool &HasN, bool &HasE,
                          bool &HasZ);
    /// \brief The first point of that name (compared exactly); true when found.
    virtual bool GetPointByName(const QString &Name, QString &Code, double &N, double &E, double &Z) = 0;

    /// \brief A pass over the points from First (it moves the table's cursor).
    std::shared_ptr<ICadPoint3DEnumerator> GetEnumerator() override;

    /// \brief The answer of FindNearestGeoPoint when the table can give it faster than the walk,
    /// with the same result and the same end position; empty when the walk must run. The default
    /// always asks for the walk.
    virtual std::optional<bool> FindNearestGeoPointFast(bool SkipWithoutHeight, QString &Name, double X, double Y,
                                                        double MaxDistance, double &FoundX, double &FoundY,
                                                        double &FoundH);
};
