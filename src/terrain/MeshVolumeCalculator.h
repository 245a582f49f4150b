// The volume between a terrain model drawn as triangles and a reference: a horizontal plane at
// a given height, or a second triangle model. Triangles lying wholly on one side of the
// reference are counted exactly as prisms; the rest of the region is sampled on a quadtree of
// square cells that stops at cells of at most twice the quad size.
#pragma once

#include "cadmodel/CadModelIntf.h"

#include <deque>
#include <memory>
#include <vector>

/// \brief Cut and fill between a triangle model and a reference.
///
/// The lists set as TopMesh and BottomMesh are never changed: the calculator reads their
/// triangles (IsTriangleEntity) into working lists of its own.
class TMeshVolumeCalculator
{
public:
    TMeshVolumeCalculator();
    ~TMeshVolumeCalculator();

    double QuadSize() const { return FQuadSize; }
    void SetQuadSize(double Value) { FQuadSize = Value; }
    std::shared_ptr<ICadModelEntitiesCollection> TopMesh() const { return FTopMesh; }
    void SetTopMesh(const std::shared_ptr<ICadModelEntitiesCollection> &Value) { FTopMesh = Value; }
    std::shared_ptr<ICadModelEntitiesCollection> BottomMesh() const { return FBottomMesh; }
    void SetBottomMesh(const std::shared_ptr<ICadModelEntitiesCollection> &Value) { FBottomMesh = Value; }
    double Elevation() const { return FElevation; }
    void SetElevation(double Value) { FElevation = Value; }
    bool UseBottomMesh() const { return FUseBottomMesh; }
    void SetUseBottomMesh(bool Value) { FUseBottomMesh = Value; }

    /// \brief All four corners of the cell MinPoint-MaxPoint lie inside the triangle in plan (a
    /// corner on an edge or a vertex counts as inside).
    static bool BoxInTriangle(const TCadPoint3D &MinPoint, const TCadPoint3D &MaxPoint, const TCadPoint3D &V1,
                              const TCadPoint3D &V2, const TCadPoint3D &V3);
    static bool BoxInTriangle(const TCadPoint3D &MinPoint, const TCadPoint3D &MaxPoint,
                              const std::shared_ptr<ICadModelEntity> &Entity);

    /// \brief Computes; on success VPlus (model above the reference), VMinus (below, 0 or less)
    /// and Area (the plan area over which volume was added) receive the results. False, the
    /// outputs untouched, when the model (or in mesh mode the reference) has no box.
    bool CalcVolume(double &VPlus, double &VMinus, double &Area);
    bool CalcVolume(double &VPlus, double &VMinus);

    double RsltVolumePlus = 0.0;
    double RsltVolumeMinus = 0.0;
    double RsltArea = 0.0;

    /// \brief One triangle as the computation reads it.
    struct TTri
    {
        TCadPoint3D v[3];
        double minX, minY, maxX, maxY;
        /// \brief The height of the triangle's plane at (x, y); false for a vertical triangle.
        bool HeightAt(double x, double y, double &z) const;
        /// \brief (x, y) lies in the triangle in plan, its border included.
        bool Contains(double x, double y) const;
        double PlanArea() const;
    };

private:
    using TList = std::vector<int>;

    void AddVolume(double area, double top, double reference);
    bool MatchTriangles(std::vector<TTri> &A, std::vector<char> &aliveA, const std::vector<TTri> &C, bool modelFirst);
    void CollectCellTriangles(const std::vector<TTri> &tris, const TList &list, const TCadPoint3D &MinPoint,
                              const TCadPoint3D &MaxPoint, TList &L, int &S) const;
    void ProcessCell(const TList &T, const TList &B, const TCadPoint3D &MinPoint, const TCadPoint3D &MaxPoint,
                     size_t Depth);

    double FQuadSize = 0.05;
    std::shared_ptr<ICadModelEntitiesCollection> FTopMesh;
    std::shared_ptr<ICadModelEntitiesCollection> FBottomMesh;
    double FElevation = 0.0;
    bool FUseBottomMesh = false;

    std::vector<TTri> fTop;
    std::vector<TTri> fBottom;
    // The cell lists of each level of the quadtree (a deque: deeper levels never move them).
    std::deque<std::pair<TList, TList>> fLevelLists;
};

/// \brief The triangles (IsTriangleEntity) of a list, read for the volume computation.
std::vector<TMeshVolumeCalculator::TTri> ReadVolumeTriangles(const std::shared_ptr<ICadModelEntitiesCollection> &Entities);
