// The curved entities of the in-memory CAD model (circles, circular arcs, ellipses and elliptic
// arcs) and the complex entity, which groups member entities that stand for one object. Part of
// unit CadModelImpl; included at the end of CadModelImplEntity.h.
//
// Ellipses: the rotation R is the direction of the major axis measured clockwise from +Y (the
// major axis points along (sin R, cos R)); the point of parameter t is the centre plus
// a cos t (sin R, cos R) + b sin t (-cos R, sin R), so the parameter grows counter-clockwise.
// The arc runs counter-clockwise from parameter StartAngle to parameter StartAngle - SweepAngle
// (a sweep s covers 2 pi - s for 0 < s < 2 pi, as the DXF writer and the conversion to lines
// take it, and -s for the negative sweeps the creators make); a sweep of a whole number of turns
// (0 or 2 pi) from parameter 0 is the whole ellipse.
#pragma once

#include "CadModelImplEntity.h"

#include <memory>

/// \brief A circle (kind 8) centred on its insertion point.
class CmCircleEntity : public CmInsertionPointEntity,
                       public virtual ICadModelArea,
                       public virtual ICadModelCircleEntity
{
public:
    std::shared_ptr<ICadModelBaseObject> CreateEmpty() override;

    int Get_EntityType() override;
    double Get_Radius() override;
    void Set_Radius(double value) override;
    /// \brief The kind code carried for the readers (4 and 5: a filled circle); copies keep it.
    quint8 Get_PolyType() override;
    void Set_PolyType(quint8 value) override;

    /// \brief pi r^2 (an arc gives the area of its full circle).
    double Area() override;
    /// \brief Centre less and plus the radius (cached); also for radius 0.
    bool GetBoundingBox(TCadPoint3D &MinPoint, TCadPoint3D &MaxPoint) override;
    /// \brief The point at the radius towards RefPoint; (centre X + radius, centre Y) when
    /// RefPoint is the centre.
    bool GetClosestPoint(const TCadPoint3D &RefPoint, TCadPoint3D &ResultPoint) override;
    /// \brief The box meets the rectangle and the circle lies in it, or the circle line meets
    /// the rectangle's outline (a rectangle inside the circle does not cross it).
    bool IsCrossingRect(const TCadPoint3D &MinPoint, const TCadPoint3D &MaxPoint) override;
    /// \brief A copy with the radius |radius + Distance| (positive enlarges).
    std::shared_ptr<ICadModelEntity> Offset(double Distance) override;
    void ScaleEntity(const TCadPoint3D &BasePoint, double ScaleFactor) override;
    void CopyGeometryFromEntity(const std::shared_ptr<ICadModelEntity> &aFrom) override;
    /// \brief The kind code: a copy of a filled circle is filled too.
    void CopySpecificPropertiesFromEntity(const std::shared_ptr<ICadModelEntity> &aFrom) override;

    /// \brief The circumference, 2 pi |r|.
    virtual double Length();

protected:
    std::shared_ptr<CmEntity> NewCopyTarget() override;

    double fRadius = 0.0;
    quint8 fPolyType = 0;
    TCadPoint3D fMinPoint;
    TCadPoint3D fMaxPoint;
};

/// \brief A circular arc (kind 4): start angle (counter-clockwise from +X, kept in [0, 2 pi))
/// and signed sweep (positive counter-clockwise).
class CmArcEntity : public CmCircleEntity, public virtual ICadModelArcEntity
{
public:
    std::shared_ptr<ICadModelBaseObject> CreateEmpty() override;

    int Get_EntityType() override;
    TCadPoint3D GetStartPoint() override;
    TCadPoint3D GetEndPoint() override;
    TCadPoint3D GetMidPoint() override;
    double Get_StartAngle() override;
    void Set_StartAngle(double value) override;
    double Get_SweepAngle() override;
    void Set_SweepAngle(double value) override;
    double EndAngle() override;

    /// \brief The centre turns about BasePoint, the start angle by RotationAngle.
    void Rotate(const TCadPoint3D &BasePoint, double RotationAngle) override;
    /// \brief The extent of the arc itself (cached).
    bool GetBoundingBox(TCadPoint3D &MinPoint, TCadPoint3D &MaxPoint) override;
    /// \brief The circle's nearest point when it lies on the arc, else the nearer end (the end
    /// point when both are equally near).
    bool GetClosestPoint(const TCadPoint3D &RefPoint, TCadPoint3D &ResultPoint) override;
    /// \brief Box test; for arcs of more than pi/4 also the arc against the rectangle's sides.
    bool IsCrossingRect(const TCadPoint3D &MinPoint, const TCadPoint3D &MaxPoint) override;
    void CopyGeometryFromEntity(const std::shared_ptr<ICadModelEntity> &aFrom) override;

    /// \brief |sweep| |r|.
    double Length() override;

protected:
    std::shared_ptr<CmEntity> NewCopyTarget() override;

    double fStartAngle = 0.0;
    double fSweepAngle = 0.0;
};

/// \brief Sets an ellipse from centre, (major radius, minor radius, rotation) and (start, end,
/// extrusion sign) as the model's creators take them.
void SetEllipseGeometry(ICadModelEllipseEntity &aEllipse, const TCadPoint3D &Center, const TCadPoint3D &SizeXYAndRotation,
                        const TCadPoint3D &aArcSection, double aXDeltaCenter, double aYDeltaCenter);
/// \brief Sets an ellipse from DXF's groups: centre, the major axis end relative to it, the
/// minor-to-major ratio, start and end parameters and the extrusion's Z.
void SetEllipseFromDxf(ICadModelEllipseEntity &aEllipse, const TCadPoint3D &aCenter, double aAxisX, double aAxisY,
                       double aRatio, double aStartParam, double aEndParam, double aExtrusionZ);

/// \brief An ellipse or elliptic arc (kind 16) centred on its insertion point; see the top of
/// this file for the rotation and the parameter convention.
class CmEllipseEntity : public CmRotatedEntity,
                        public virtual ICadModelArea,
                        public virtual ICadModelEllipseEntity
{
public:
    std::shared_ptr<ICadModelBaseObject> CreateEmpty() override;

    int Get_EntityType() override;
    double Get_MinorRadius() override;
    void Set_MinorRadius(double value) override;
    double Get_MajorRadius() override;
    void Set_MajorRadius(double value) override;
    double Get_XDeltaCenter() override;
    void Set_XDeltaCenter(double value) override;
    double Get_YDeltaCenter() override;
    void Set_YDeltaCenter(double value) override;
    double Get_StartAngle() override;
    /// \brief Stored reduced to [0, 2 pi).
    void Set_StartAngle(double value) override;
    double Get_SweepAngle() override;
    void Set_SweepAngle(double value) override;
    /// \brief True unless the ellipse starts at parameter 0 and sweeps a whole number of turns
    /// (0 or 2 pi, as the creators and readers give a whole ellipse).
    bool IsPartial() override;
    TCadPoint3D GetStartPoint() override;
    /// \brief The point of parameter StartAngle - SweepAngle.
    TCadPoint3D GetEndPoint() override;

    /// \brief pi a b, the whole ellipse whatever the sweep.
    double Area() override;
    /// \brief The centre turns about BasePoint and the ellipse turns with it: the rotation,
    /// measured clockwise, decreases by RotationAngle (reduced).
    void Rotate(const TCadPoint3D &BasePoint, double RotationAngle) override;
    /// \brief The centre scales about BasePoint, both radii by ScaleFactor.
    void ScaleEntity(const TCadPoint3D &BasePoint, double ScaleFactor) override;
    /// \brief The exact box of the whole ellipse (also for an arc of it), Z that of the centre;
    /// false when it cannot be computed (values that are not finite). Not cached.
    bool GetBoundingBox(TCadPoint3D &MinPoint, TCadPoint3D &MaxPoint) override;
    /// \brief The box meets the rectangle and the curve (the arc, for a partial ellipse) lies in
    /// the rectangle or meets one of its sides.
    bool IsCrossingRect(const TCadPoint3D &MinPoint, const TCadPoint3D &MaxPoint) override;
    /// \brief The point of the curve (the arc, for a partial ellipse) nearest to RefPoint in
    /// the plane, Z that of the centre.
    bool GetClosestPoint(const TCadPoint3D &RefPoint, TCadPoint3D &ResultPoint) override;
    void CopyGeometryFromEntity(const std::shared_ptr<ICadModelEntity> &aFrom) override;

    /// \brief The point of parameter t (Z that of the centre).
    TCadPoint3D PointAt(double t) const;
    /// \brief The parameters the curve covers: from Start counter-clockwise by Span (2 pi for
    /// the whole ellipse).
    void ParameterRange(double &Start, double &Span);
    /// \brief The length of the curve (the arc, for a partial ellipse), by numerical
    /// integration.
    double Length();

protected:
    std::shared_ptr<CmEntity> NewCopyTarget() override;

    double fXDeltaCenter = 0.0;
    double fYDeltaCenter = 0.0;
    double fStartAngle = 0.0;
    double fSweepAngle = 6.283185307179586;
    double fMinorRadius = 0.0;
    double fMajorRadius = 0.0;
};

/// \brief A group of member entities that stands for one object (kind 80). Its handle stands
/// for the first member; the geometric operations are those of the member list.
class CmComplexEntity : public CmEntity, public virtual ICadModelComplexEntity
{
public:
    ~CmComplexEntity() override;
    std::shared_ptr<ICadModelBaseObject> CreateEmpty() override;

    int Get_EntityType() override;
    /// \brief The members, owned by the complex entity (the list is made on first use).
    std::shared_ptr<ICadModelEntities> Get_Members() override;

    /// \brief The box of the members; false when no member has one. Not cached.
    bool GetBoundingBox(TCadPoint3D &MinPoint, TCadPoint3D &MaxPoint) override;
    bool GetClosestKeyPoint(const TCadPoint3D &RefPoint, PCadPoint3D &ResultPoint) override;
    /// \brief The nearest point of the member nearest to RefPoint; false without members.
    bool GetClosestPoint(const TCadPoint3D &RefPoint, TCadPoint3D &ResultPoint) override;
    bool IsCrossingRect(const TCadPoint3D &MinPoint, const TCadPoint3D &MaxPoint) override;
    bool IsInsideRect(const TCadPoint3D &MinPoint, const TCadPoint3D &MaxPoint) override;
    void Move(const TCadPoint3D &Vector) override;
    using CmEntity::Move;
    void Rotate(const TCadPoint3D &BasePoint, double RotationAngle) override;
    void ScaleEntity(const TCadPoint3D &BasePoint, double ScaleFactor) override;
    /// \brief Replaces the members by copies of aFrom's, in its enumeration order (a deep copy).
    void CopyGeometryFromEntity(const std::shared_ptr<ICadModelEntity> &aFrom) override;
    bool HasGeometry() const noexcept override { return true; }
    /// \brief The entity has members; makes no list.
    bool HasNestedObjects() override { return fMembers && fMembers->Get_Count() > 0; }

protected:
    std::shared_ptr<CmEntity> NewCopyTarget() override;
    bool DropWhatCopiesLack() override { return !fMembers; }
    CmEntities &Members();

    std::shared_ptr<CmEntities> fMembers;
};
