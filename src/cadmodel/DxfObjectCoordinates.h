// The object coordinate system (OCS) of planar DXF entities: the arbitrary-axis algorithm that
// turns an extrusion direction (groups 210, 220, 230) into the entity's X and Y axes, and the
// conversions of OCS points and angles into world coordinates. The DXF reader places its
// entities with these, and so does every other reader of DXF-like group codes (the CAD link's
// AutoLISP dump), so that an entity seen from below lands where the DXF reader puts it.
#pragma once

/// \brief The axes of an OCS in world coordinates; World marks the identity (extrusion +Z).
struct TDxfOcs
{
    bool World = true;
    double Ax[3] = {1, 0, 0}, Ay[3] = {0, 1, 0}, Az[3] = {0, 0, 1};
};

/// \brief The OCS of an extrusion direction; the identity for +Z, a zero or non-finite vector.
TDxfOcs DxfOcsFromExtrusion(double aX, double aY, double aZ);
/// \brief An OCS point in world coordinates (unchanged for the identity).
void DxfOcsToWorld(const TDxfOcs &aOcs, double &aX, double &aY, double &aZ);
/// \brief The world direction, in degrees counter-clockwise from +X, of a direction given in
/// degrees in the OCS.
double DxfOcsAngleToWorld(const TDxfOcs &aOcs, double aDegrees);
/// \brief An INSERT's insertion point, rotation (degrees) and X scale in world terms: seen from
/// below (the OCS turns the world over) the block lies mirrored, so its X scale turns over and
/// the rotation is that of its mirrored X axis.
void DxfOcsPlaceInsert(const TDxfOcs &aOcs, double &aX, double &aY, double &aZ, double &aDegrees,
                       double &aXScale);
