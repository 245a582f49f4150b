// Loose 3D line segments and an owning list of them. The model tools collect the segments of
// polylines here without duplicates; the terrain and polygon-building features use the list for
// break lines and edges.
#pragma once

#include "CadTypes.h"

#include <memory>
#include <span>
#include <vector>

class IPoint3DList;

/// \brief One 3D segment from P1 to P2.
class TCadVector3D
{
public:
    /// \brief Both points (0, 0, 0).
    TCadVector3D() = default;

    /// \brief Both points back to (0, 0, 0).
    void SetToZero();
    /// \brief Sets P1 and P2; returns the vector itself so that calls chain.
    TCadVector3D &WithCoordinates(double x1, double y1, double Z1, double x2, double y2, double Z2);
    /// \brief The same end points exactly (X, Y and Z), or with AllowReverse also swapped.
    bool EqualsWith(const TCadVector3D &vector, bool AllowReverse) const;
    /// \brief As above, each coordinate differing by less than Range.
    bool EqualsWith(const TCadVector3D &vector, bool AllowReverse, double Range) const;
    /// \brief The segment point1-point2 and this one meet in the plane: within both segments or
    /// at a shared end point. Collinear overlapping segments do not count (parallel lines).
    bool IntersectWith(const TCadPoint3D &point1, const TCadPoint3D &point2) const;
    bool IntersectWith(const TCadVector3D &vector) const;

    TCadPoint3D P1;
    TCadPoint3D P2;
};

/// \brief An ordered list of segments that owns its items.
class TVectorList
{
public:
    TVectorList() = default;
    TVectorList(const TVectorList &) = delete;
    TVectorList &operator=(const TVectorList &) = delete;

    int Count() const { return int(FItems.size()); }
    /// \brief The item at Index (owned by the list); EListError outside the list.
    TCadVector3D *Items(int Index) const;
    /// \brief Appends an item and takes it over; returns its index.
    int Add(std::unique_ptr<TCadVector3D> aVector);
    /// \brief Frees and removes the item at Index.
    void Delete(int Index);
    /// \brief Frees every item.
    void Clear();

    void AddVector(double x1, double y1, double Z1, double x2, double y2, double Z2);
    /// \brief With OnlyIfNotExists the vector is appended only when no item equals it exactly,
    /// in either direction.
    void AddVector(double x1, double y1, double Z1, double x2, double y2, double Z2,
                   bool OnlyIfNotExists);
    void AddVector(const TCadPoint3D &P1, const TCadPoint3D &P2);
    /// \brief One vector per pair of consecutive vertices, in order.
    void AddVectors(const std::shared_ptr<IPoint3DList> &PolylineToDrop);
    /// \brief The same with the OnlyIfNotExists rule; then, when IsClosed and the polyline has a
    /// vertex, the closing vector from the last vertex to the first.
    void AddVectors(const std::shared_ptr<IPoint3DList> &PolylineToDrop, bool IsClosed,
                    bool OnlyIfNotExists);
    /// \brief Index of the first item that vector equals exactly; -1 when none.
    int IndexOf(const TCadVector3D &vector, bool AllowRewerse) const;
    /// \brief Some item intersects vector.
    bool IntersectWith(const TCadVector3D &vector) const;
    /// \brief Coordinates of item i into position i of each array, for every item. Arrays shorter
    /// than Count throw EListError.
    void ToArrays(std::span<double> xa1, std::span<double> ya1, std::span<double> za1,
                  std::span<double> xa2, std::span<double> ya2, std::span<double> za2) const;

    double GetX1(int Index) const { return Items(Index)->P1.X; }
    double GetY1(int Index) const { return Items(Index)->P1.Y; }
    double GetZ1(int Index) const { return Items(Index)->P1.Z; }
    double GetX2(int Index) const { return Items(Index)->P2.X; }
    double GetY2(int Index) const { return Items(Index)->P2.Y; }
    double GetZ2(int Index) const { return Items(Index)->P2.Z; }
    void SetX1(int Index, double Value) { Items(Index)->P1.X = Value; }
    void SetY1(int Index, double Value) { Items(Index)->P1.Y = Value; }
    void SetZ1(int Index, double Value) { Items(Index)->P1.Z = Value; }
    void SetX2(int Index, double Value) { Items(Index)->P2.X = Value; }
    void SetY2(int Index, double Value) { Items(Index)->P2.Y = Value; }
    void SetZ2(int Index, double Value) { Items(Index)->P2.Z = Value; }

private:
    std::vector<std::unique_ptr<TCadVector3D>> FItems;
};
