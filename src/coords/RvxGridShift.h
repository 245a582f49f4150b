// One horizontal shift grid applied to single points: a pair of text grids ("..._dx.grd" and
// "..._dy.grd", one per coordinate, interpolated here) or an NTv2 grid (".gsb") applied by PROJ.
// The first coordinate (B) is the easting or longitude, the second (L) the northing or latitude;
// the units are those of the coordinates (metres for projected grids, radians for NTv2 grids).
#pragma once

#include "SysErrors.h"

#include <QString>

#include <memory>
#include <vector>

/// \brief A grid file that cannot be read; the message names the file and the line.
class EGridShiftError : public Exception
{
public:
    using Exception::Exception;
};

class TGridShift
{
public:
    /// \brief By the extension of aFilePath in any case: ".grd" reads the text grid pair (type 1;
    /// type 0 when the "_dy.grd" twin does not exist), ".gsb" prepares PROJ for the NTv2 grid,
    /// found beside aFilePath or among PROJ's own grids (type 2; type 0 when PROJ refuses it),
    /// anything else is type 0. A text grid that cannot be read raises EGridShiftError.
    explicit TGridShift(const QString &aFilePath);
    ~TGridShift();
    TGridShift(const TGridShift &) = delete;
    TGridShift &operator=(const TGridShift &) = delete;

    /// \brief 0 no grid, 1 text grid pair, 2 NTv2 grid through PROJ.
    int GridType() const { return FGridType; }

    /// \brief The shift at (B, L); false, and dx, dy untouched, outside the grid (at or past its
    /// upper edges, more than a cell below its lower ones) and for type 0.
    bool GetShift(double B, double L, double &dx, double &dy) const;
    /// \brief x += dx, y += dy of the shift at (x, y); false and unchanged outside the grid.
    bool AddShift(double &x, double &y) const;
    /// \brief x -= dx, y -= dy of the shift taken once at the unshifted point.
    bool SubstractShift(double &x, double &y) const;

    // The layout of a text grid (type 1).
    double Bmin = 0, Bmax = 0, Lmin = 0, Lmax = 0;
    int Rows = 0, Cols = 0;

private:
    void ReadTextGrid(const QString &aFileName, std::vector<double> &aData, bool aHeader);
    void InitNtv2(const QString &aFilePath);

    // Shifts at the nodes, (Cols + 1) x (Rows + 1), row by row, at full precision.
    std::vector<double> FDataX;
    std::vector<double> FDataY;
    double dB = 0, dL = 0, sB = 0, sL = 0;
    int FGridType = 0;
    struct TProjState;
    std::unique_ptr<TProjState> FProj;
};
