// The complex entity: a group of member entities that stands for one object; its geometry is
// that of its member list.
#include "CadModelImplCurves.h"

CmComplexEntity::~CmComplexEntity()
{
    // Members that live on elsewhere no longer name this entity as their owner.
    if (fMembers)
        fMembers->Clear();
}

std::shared_ptr<ICadModelBaseObject> CmComplexEntity::CreateEmpty()
{
    return std::make_shared<CmComplexEntity>();
}

std::shared_ptr<CmEntity> CmComplexEntity::NewCopyTarget()
{
    return NewIfExactly<CmComplexEntity>();
}

int CmComplexEntity::Get_EntityType()
{
    return cmeComplex;
}

CmEntities &CmComplexEntity::Members()
{
    // The list is made on the first call, so fMembers stays null until Get_Members or a copy with
    // members needs it. The other methods test the pointer instead of calling this, so a query or
    // a move makes no list.
    if (!fMembers) {
        fMembers = std::make_shared<CmEntities>();
        fMembers->Set_Owner(SelfAsInterface());
    }
    return *fMembers;
}

std::shared_ptr<ICadModelEntities> CmComplexEntity::Get_Members()
{
    // Called for its side effect: without it a new entity would return a null list.
    Members();
    return fMembers;
}

bool CmComplexEntity::GetBoundingBox(TCadPoint3D &MinPoint, TCadPoint3D &MaxPoint)
{
    // Without a list the result is false and both points keep the caller's values.
    return fMembers && fMembers->GetBoundingBox(MinPoint, MaxPoint);
}

bool CmComplexEntity::GetClosestKeyPoint(const TCadPoint3D &RefPoint, PCadPoint3D &ResultPoint)
{
    return fMembers && fMembers->GetClosestKeyPoint(RefPoint, false, ResultPoint);
}

bool CmComplexEntity::GetClosestPoint(const TCadPoint3D &RefPoint, TCadPoint3D &ResultPoint)
{
    std::shared_ptr<ICadModelEntity> nearest;
    // Two steps: the list picks the nearest member, then that member works out the point on
    // itself.
    if (!fMembers || !fMembers->GetClosestEntity(RefPoint, false, nearest) || !nearest)
        return false;
    return nearest->GetClosestPoint(RefPoint, ResultPoint);
}

bool CmComplexEntity::IsCrossingRect(const TCadPoint3D &MinPoint, const TCadPoint3D &MaxPoint)
{
    // A miss here answers without asking the members.
    if (!IsBBCrossingRect(MinPoint, MaxPoint))
        return false;
    return fMembers->IsCrossingRect(MinPoint, MaxPoint);
}

bool CmComplexEntity::IsInsideRect(const TCadPoint3D &MinPoint, const TCadPoint3D &MaxPoint)
{
    return fMembers && fMembers->IsInsideRect(MinPoint, MaxPoint);
}

void CmComplexEntity::Move(const TCadPoint3D &Vector)
{
    if (fMembers)
        fMembers->Move(Vector);
    // Runs even when there is no list to move.
    GeometryChanged();
}

void CmComplexEntity::Rotate(const TCadPoint3D &BasePoint, double RotationAngle)
{
    if (fMembers)
        fMembers->Rotate(BasePoint, RotationAngle);
    GeometryChanged();
}

void CmComplexEntity::ScaleEntity(const TCadPoint3D &BasePoint, double ScaleFactor)
{
    if (fMembers)
        fMembers->Scale(BasePoint, ScaleFactor);
    GeometryChanged();
}

void CmComplexEntity::CopyGeometryFromEntity(const std::shared_ptr<ICadModelEntity> &aFrom)
{
    CmComplexEntity &source = SourceAs<CmComplexEntity>(aFrom);
    CmEntity::CopyGeometryFromEntity(aFrom);
    // Must come before the clearing below, or copying an entity onto itself would empty the list
    // it is about to read.
    if (&source == this)
        return;
    // Cleared before the source is checked, so copying an empty source leaves this entity empty.
    // The list object stays, so pointers from Get_Members remain valid.
    if (fMembers)
        fMembers->Clear();
    // Leaves before Members(), so an empty source creates no list here.
    if (!source.fMembers || source.fMembers->Get_Count() == 0)
        return;
    CmEntities &own = Members();
    // In the source's enumeration order, which a custom enumerator may have changed.
    const std::shared_ptr<ICadModelEntitiesEnumerator> members = source.fMembers->GetEnumerator();
    while (members && members->MoveNext()) {
        if (const std::shared_ptr<ICadModelEntity> member = members->GetCurrent()) {
            // A member whose Copy returns null is skipped: three members with one such give two
            // copies.
            if (std::shared_ptr<ICadModelEntity> copy = member->Copy())
                own.AddObj(copy, true);
        }
    }
}
