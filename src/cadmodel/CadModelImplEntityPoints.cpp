// Point-based entities: points, rotated and scaled placements, block references with their
// attribute texts, and texts with their text box.
#include "CadModelImplEntity.h"
#include "CadModelImplArena_p.h"
#include "CadModelImplCast.h"

#include "CadTypesTools.h"
#include "RvxGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {


// Works in radians. Set_Rotation and Rotate both store the rotation through here, so repeated
// turns do not pile up in the stored value: 5π/2 comes out as π/2.
double ReducedAngle(double aAngle)
{
    return FloatMod(aAngle, RvxTwoPi, true);
}

// The half side of the square that stands for a block reference whose block is unknown.
constexpr double UnknownBlockHalfSize = 0.2;

} // namespace

// ---------------------------------------------------------------------------------------------
// CmInsertionPointEntity
// ---------------------------------------------------------------------------------------------

std::shared_ptr<ICadModelBaseObject> CmInsertionPointEntity::CreateEmpty()
{
    return std::make_shared<CmInsertionPointEntity>();
}

std::shared_ptr<CmEntity> CmInsertionPointEntity::NewCopyTarget()
{
    return NewIfExactly<CmInsertionPointEntity>();
}

int CmInsertionPointEntity::Get_EntityType()
{
    return cmePoint;
}

TCadPoint3D CmInsertionPointEntity::Get_InsertionPoint()
{
    return fInsertionPoint;
}

// Each method here that sets, moves, turns or scales the point ends with GeometryChanged, because
// what was derived from the old position, such as a box kept by a derived class, no longer holds.
// A new method that changes the point has to do the same.
void CmInsertionPointEntity::Set_InsertionPoint(const TCadPoint3D &value)
{
    fInsertionPoint = value;
    GeometryChanged();
}

bool CmInsertionPointEntity::GetBoundingBox(TCadPoint3D &MinPoint, TCadPoint3D &MaxPoint)
{
    // A point at the origin is a point like any other: readers that find no usable geometry
    // make a bare entity of no kind instead.
    MinPoint = fInsertionPoint;
    MaxPoint = fInsertionPoint;
    return true;
}

// The query point is ignored, as there is one key point to offer. The result is the address of the
// member itself and not a copy: it is valid while the entity lives, shows later moves, and a write
// through it changes the entity without a call to GeometryChanged.
bool CmInsertionPointEntity::GetClosestKeyPoint(const TCadPoint3D &, PCadPoint3D &ResultPoint)
{
    ResultPoint = &fInsertionPoint;
    return true;
}

bool CmInsertionPointEntity::GetClosestPoint(const TCadPoint3D &, TCadPoint3D &ResultPoint)
{
    ResultPoint = fInsertionPoint;
    return true;
}

void CmInsertionPointEntity::Move(const TCadPoint3D &Vector)
{
    fInsertionPoint.Add(Vector);
    GeometryChanged();
}

void CmInsertionPointEntity::Rotate(const TCadPoint3D &BasePoint, double RotationAngle)
{
    fInsertionPoint.RotateAround(BasePoint, RotationAngle);
    GeometryChanged();
}

void CmInsertionPointEntity::ScaleEntity(const TCadPoint3D &BasePoint, double ScaleFactor)
{
    fInsertionPoint.ScaleAround(BasePoint, ScaleFactor);
    GeometryChanged();
}

// Each level of the hierarchy copies its own fields after calling the level above. A derived class
// that adds a geometric field has to extend this chain, or its copies keep the default value.
void CmInsertionPointEntity::CopyGeometryFromEntity(const std::shared_ptr<ICadModelEntity> &aFrom)
{
    const CmInsertionPointEntity &source = SourceAs<CmInsertionPointEntity>(aFrom);
    CmEntity::CopyGeometryFromEntity(aFrom);
    fInsertionPoint = source.fInsertionPoint;
}

// ---------------------------------------------------------------------------------------------
// CmRotatedEntity, CmRotatedScaledEntity, CmRotatedScaledUniformEntity
// ---------------------------------------------------------------------------------------------

std::shared_ptr<ICadModelBaseObject> CmRotatedEntity::CreateEmpty()
{
    return std::make_shared<CmRotatedEntity>();
}

double CmRotatedEntity::Get_Rotation()
{
    return fRotation;
}

void CmRotatedEntity::Set_Rotation(double value)
{
    fRotation = ReducedAngle(value);
    GeometryChanged();
}

// The insertion point travels around BasePoint and the entity's own angle grows by the same
// amount, so the entity turns as a rigid whole. Turned by π/2 about the origin, an entity at (2,
// 0) with rotation 0 ends at (0, 2) with rotation π/2.
void CmRotatedEntity::Rotate(const TCadPoint3D &BasePoint, double RotationAngle)
{
    CmInsertionPointEntity::Rotate(BasePoint, RotationAngle);
    fRotation = ReducedAngle(fRotation + RotationAngle);
}

void CmRotatedEntity::CopyGeometryFromEntity(const std::shared_ptr<ICadModelEntity> &aFrom)
{
    const CmRotatedEntity &source = SourceAs<CmRotatedEntity>(aFrom);
    CmInsertionPointEntity::CopyGeometryFromEntity(aFrom);
    fRotation = source.fRotation;
}

// The factors start at 1, which leaves the content at its own size. Zero would not do as a start,
// since ScaleEntity multiplies and could never lead away from it.
CmRotatedScaledEntity::CmRotatedScaledEntity() : fScaleFactor{1.0, 1.0, 1.0} {}

std::shared_ptr<ICadModelBaseObject> CmRotatedScaledEntity::CreateEmpty()
{
    return std::make_shared<CmRotatedScaledEntity>();
}

double CmRotatedScaledEntity::Get_XScale()
{
    return fScaleFactor.X;
}

void CmRotatedScaledEntity::Set_XScale(double value)
{
    fScaleFactor.X = value;
    GeometryChanged();
}

double CmRotatedScaledEntity::Get_YScale()
{
    return fScaleFactor.Y;
}

void CmRotatedScaledEntity::Set_YScale(double value)
{
    fScaleFactor.Y = value;
    GeometryChanged();
}

double CmRotatedScaledEntity::Get_ZScale()
{
    return fScaleFactor.Z;
}

void CmRotatedScaledEntity::Set_ZScale(double value)
{
    fScaleFactor.Z = value;
    GeometryChanged();
}

// The base call changes the distance from BasePoint, the multiplication changes the size. Doubled
// about the origin, an entity at (4, 0) with factors (1, 1, 1) goes to (8, 0) with factors (2, 2,
// 2). The sign of a mirrored axis survives a positive factor.
void CmRotatedScaledEntity::ScaleEntity(const TCadPoint3D &BasePoint, double ScaleFactor)
{
    CmInsertionPointEntity::ScaleEntity(BasePoint, ScaleFactor);
    fScaleFactor.Scale(ScaleFactor);
}

void CmRotatedScaledEntity::CopyGeometryFromEntity(const std::shared_ptr<ICadModelEntity> &aFrom)
{
    const CmRotatedScaledEntity &source = SourceAs<CmRotatedScaledEntity>(aFrom);
    CmRotatedEntity::CopyGeometryFromEntity(aFrom);
    fScaleFactor = source.fScaleFactor;
}

std::shared_ptr<ICadModelBaseObject> CmRotatedScaledUniformEntity::CreateEmpty()
{
    return std::make_shared<CmRotatedScaledUniformEntity>();
}

double CmRotatedScaledUniformEntity::Get_ScaleFactor()
{
    return fScaleFactor;
}

void CmRotatedScaledUniformEntity::Set_ScaleFactor(double value)
{
    fScaleFactor = value;
    GeometryChanged();
}

// Same two steps as for separate axis factors, but with the single number this class keeps for its
// scale.
void CmRotatedScaledUniformEntity::ScaleEntity(const TCadPoint3D &BasePoint, double ScaleFactor)
{
    CmInsertionPointEntity::ScaleEntity(BasePoint, ScaleFactor);
    fScaleFactor *= ScaleFactor;
}

void CmRotatedScaledUniformEntity::CopyGeometryFromEntity(const std::shared_ptr<ICadModelEntity> &aFrom)
{
    const CmRotatedScaledUniformEntity &source = SourceAs<CmRotatedScaledUniformEntity>(aFrom);
    CmRotatedEntity::CopyGeometryFromEntity(aFrom);
    fScaleFactor = source.fScaleFactor;
}

// ---------------------------------------------------------------------------------------------
// CmSymbolEntity
// ---------------------------------------------------------------------------------------------

CmSymbolEntity::~CmSymbolEntity() = default;

std::shared_ptr<ICadModelBaseObject> CmSymbolEntity::CreateEmpty()
{
    return std::make_shared<CmSymbolEntity>();
}

std::shared_ptr<CmEntity> CmSymbolEntity::NewCopyTarget()
{
    return NewIfExactly<CmSymbolEntity>();
}

int CmSymbolEntity::Get_EntityType()
{
    return cmeSymbol;
}

QString CmSymbolEntity::Get_Name()
{
    return fName;
}

// The remembered block belongs to the old name, so it is dropped and the next GetBlock searches
// again. Setting the same name once more keeps the block already found.
void CmSymbolEntity::Set_Name(const QString &value)
{
    if (value == fName)
        return;
    fName = value;
    fBlock.reset();
}

// Finds the block by name in the document and remembers it through a weak pointer, so the
// reference does not keep the block alive. Once the block is gone the lock fails and the name is
// searched again. Without a document the result is null and nothing is remembered.
std::shared_ptr<ICadModelBlock> CmSymbolEntity::GetBlock()
{
    std::shared_ptr<ICadModelBlock> block = fBlock.lock();
    if (block)
        return block;
    const std::shared_ptr<ICadModelDocument> document = Get_Document();
    if (!document)
        return nullptr;
    if (const std::shared_ptr<ICadModelBlocks> blocks = document->Get_Blocks())
        block = CmClassOrCast<CmBlock, ICadModelBlock>(blocks->GetByName(fName));
    // A failed search stores an empty pointer, so an unknown name is searched again at each call
    // and a block added later is found. The geometry counts as changed because the box depends on
    // which block was found.
    fBlock = block;
    GeometryChanged();
    return block;
}

// The list is made on first request, so a reference without attributes costs nothing extra.
// HasAttributes and GetAttrString test the pointer directly for that reason: asking through this
// method would create an empty list.
std::shared_ptr<ICadModelTextEntities> CmSymbolEntity::GetAttributes()
{
    if (!fAttributes) {
        fAttributes = cmimpl::MakeArenaShared<CmEntities>();
        // Room for the usual few attributes (a survey point's number and height) at once, so
        // that the list does not grow by copying with its second one.
        fAttributes->Reserve(2);
        fAttributes->Set_Owner(SelfAsInterface());
    }
    return fAttributes;
}

bool CmSymbolEntity::HasAttributes()
{
    return fAttributes && fAttributes->Get_Count() > 0;
}

// Joins the attributes as key=value pairs parted by semicolons, with the XData string as the key.
// Keys NUM and H with values 12 and 3.5 give "NUM=12;H=3.5". If the second value is empty the
// result is "NUM=12;H=", or "NUM=12" with SkipEmptyAttr. Semicolons and equals signs within a
// value are not escaped.
QString CmSymbolEntity::GetAttrString(bool SkipEmptyAttr)
{
    QString result;
    if (!fAttributes)
        return result;
    const int count = fAttributes->Get_Count();
    for (int i = 0; i < count; ++i) {
        // An attribute that cannot be read is left out; the others still count.
        try {
            // The cast gives null for an empty slot as well as for an entity that is not a text,
            // so one test skips both.
            const auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(fAttributes->ItemObj(i));
            if (!text)
                continue;
            const QString value = text->Get_TextString();
            if (SkipEmptyAttr && value.isEmpty())
                continue;
            // The right side is built in full before anything is appended, so an exception from
            // either getter leaves no half pair in the result. Each pair brings a leading
            // semicolon; the one before the first pair is removed after the loop.
            result += QLatin1Char(';') + text->Get_XDataString() + QLatin1Char('=') + value;
        } catch (const std::exception &) {
            continue;
        }
    }
    if (result.startsWith(QLatin1Char(';')))
        result.remove(0, 1);
    return result;
}

bool CmSymbolEntity::GetBoundingBox(TCadPoint3D &MinPoint, TCadPoint3D &MaxPoint)
{
    // A block that holds a reference to itself, directly or through other blocks, comes back
    // here through the same reference: that reference adds nothing to the box being measured.
    thread_local std::vector<const CmSymbolEntity *> measuring;
    // The list is kept per thread, so a measurement running in another thread is not mistaken for
    // a cycle. The early return comes before the cache is touched: it answers for this nested call
    // and is not stored as the entity's own result.
    if (std::find(measuring.begin(), measuring.end(), this) != measuring.end())
        return false;
    if (!fBoundingBoxUpdated) {
        std::shared_ptr<ICadModelBlock> block = fBlock.lock();
        // The search happens before the cache flag is set further down, because GetBlock itself
        // reports a geometry change.
        if (!block)
            block = GetBlock();
        if (block) {
            TCadPoint3D lo, hi;
            measuring.push_back(this);
            try {
                fBoundingBoxResult = block->GetBoundingBox(lo, hi);
            } catch (...) {
                // Without this removal a failed measurement would leave the entity listed, and
                // later calls in this thread would take it for a cycle and answer false.
                measuring.pop_back();
                throw;
            }
            measuring.pop_back();
            if (fBoundingBoxResult) {
                // Order matters: scale, then turn, then shift, since the block is drawn about the
                // origin. A block box (0, 0) to (2, 1) with scale 2, a quarter turn
                // counter-clockwise and insertion point (10, 10) becomes (0, 0) to (4, 2) and ends
                // as (8, 10) to (10, 14).
                lo.Multiply(fScaleFactor);
                hi.Multiply(fScaleFactor);
                TCadPoint3D corners[4] = {lo, {lo.X, hi.Y, lo.Z}, hi, {hi.X, lo.Y, hi.Z}};
                for (int k = 0; k < 4; ++k) {
                    corners[k].Rotate(fRotation);
                    corners[k].Add(fInsertionPoint);
                }
                // The extremes are taken anew over all four corners, because a turn or a negative
                // scale can make any of them the lowest or highest.
                fMinPoint = fMaxPoint = corners[0];
                for (const TCadPoint3D &c : corners) {
                    fMinPoint.X = std::min(fMinPoint.X, c.X);
                    fMinPoint.Y = std::min(fMinPoint.Y, c.Y);
                    fMaxPoint.X = std::max(fMaxPoint.X, c.X);
                    fMaxPoint.Y = std::max(fMaxPoint.Y, c.Y);
                }
                // The block's own heights are not placed: the box lies at the reference's Z.
                fMinPoint.Z = fMaxPoint.Z = fInsertionPoint.Z;
            }
        } else {
            fMinPoint = fInsertionPoint;
            fMaxPoint = fInsertionPoint;
            fMinPoint.Offset(-UnknownBlockHalfSize, -UnknownBlockHalfSize, 0.0);
            fMaxPoint.Offset(UnknownBlockHalfSize, UnknownBlockHalfSize, 0.0);
            fBoundingBoxResult = true;
        }
        // A false result is remembered too, so an empty block is not measured again at each call.
        fBoundingBoxUpdated = true;
    }
    // On false the caller's points are left as they were, so they may be read only after a true
    // result.
    if (fBoundingBoxResult) {
        MinPoint = fMinPoint;
        MaxPoint = fMaxPoint;
    }
    return fBoundingBoxResult;
}

bool CmSymbolEntity::IsCrossingRect(const TCadPoint3D &MinPoint, const TCadPoint3D &MaxPoint)
{
    // The box test comes first as the cheap one. It is refined by the block's content only for an
    // exact rotation of zero, because a turned rectangle would no longer be parallel to the axes
    // in block coordinates. In the other cases the box decides.
    bool result = IsBBCrossingRect(MinPoint, MaxPoint);
    const std::shared_ptr<ICadModelBlock> block = fBlock.lock();
    // A zero scale has no block coordinates: the box test stands.
    const bool invertible = fScaleFactor.X != 0.0 && fScaleFactor.Y != 0.0 && fScaleFactor.Z != 0.0;
    if (result && fRotation == 0.0 && block && invertible) {
        // In block coordinates the block's own entities decide.
        TCadPoint3D lo = MinPoint, hi = MaxPoint;
        // Undoes the placement in reverse order: first the shift, then the scale. With insertion
        // point (10, 10) and scale 2, the rectangle (12, 12) to (14, 14) becomes (1, 1) to (2, 2).
        // With X scale -2 its X values become -1 and -2, hence the reordering below.
        lo.Subtract(fInsertionPoint);
        hi.Subtract(fInsertionPoint);
        lo.Divide(fScaleFactor);
        hi.Divide(fScaleFactor);
        // A negative scale mirrors: the corners swap.
        TCadPoint3D blockMin{std::min(lo.X, hi.X), std::min(lo.Y, hi.Y), std::min(lo.Z, hi.Z)};
        TCadPoint3D blockMax{std::max(lo.X, hi.X), std::max(lo.Y, hi.Y), std::max(lo.Z, hi.Z)};
        result = block->IsCrossingRect(blockMin, blockMax);
    }
    // Attribute texts have their own places in the drawing and may lie outside the block's box, so
    // they are asked with the untouched rectangle even when the box test has failed.
    if (!result)
        result = GetAttributes()->IsCrossingRect(MinPoint, MaxPoint);
    return result;
}

void CmSymbolEntity::CopySpecificPropertiesFromEntity(const std::shared_ptr<ICadModelEntity> &aFrom)
{
    // The name goes through Set_Name and the block pointer is not copied, so that a changed name
    // leads to a fresh search in this entity's own document.
    const CmSymbolEntity &source = SourceAs<CmSymbolEntity>(aFrom);
    Set_Name(source.fName);
}

namespace {

// Scales an entity about the origin by separate factors per axis (exploding a block reference
// with non-uniform scales).
void ScaleEntityPerAxis(const std::shared_ptr<ICadModelEntity> &aEntity, const TCadPoint3D &aScale)
{
    if (!aEntity)
        return;
    auto scaled = [&aScale](const TCadPoint3D &p) { return TCadPoint3D{p.X * aScale.X, p.Y * aScale.Y, p.Z * aScale.Z}; };
    if (auto vertices = std::dynamic_pointer_cast<ICadModelVertexListEntity>(aEntity)) {
        for (int k = 0; k < vertices->Get_VertexCount(); ++k)
            vertices->Set_Vertex(k, scaled(vertices->Get_Vertex(k)));
        // A mirroring scale turns the arcs of the segments the other way.
        if (aScale.X * aScale.Y < 0) {
            // Only one negative factor out of X and Y mirrors; two together are a half turn and
            // keep the direction of arcs. With factors (-1, 1) a bulge of 0.5 becomes -0.5, with
            // (-1, -1) it stays 0.5.
            if (auto arcs = std::dynamic_pointer_cast<ICadModelPolyarcEntity>(aEntity)) {
                for (int k = 0; k < arcs->Get_VertexCount(); ++k)
                    arcs->SetBulge(k, -arcs->GetBulge(k));
            }
        }
        return;
    }
    if (auto placed = std::dynamic_pointer_cast<ICadModelInsertionPointEntity>(aEntity)) {
        // The position is read before any scaling, because ScaleEntity moves the insertion point
        // as well. The last step then overwrites that move with the position scaled per axis.
        const TCadPoint3D position = placed->Get_InsertionPoint();
        if (auto reference = std::dynamic_pointer_cast<ICadModelRotatedScaledEntity>(aEntity)) {
            reference->Set_XScale(reference->Get_XScale() * aScale.X);
            reference->Set_YScale(reference->Get_YScale() * aScale.Y);
            reference->Set_ZScale(reference->Get_ZScale() * aScale.Z);
        } else {
            // A single size cannot follow two factors, so it takes their geometric mean, which
            // preserves the area factor. Factors (4, 1) give 2: a text of height 3 at (1, 1)
            // becomes 6 high and is placed at (4, 1). A mean of zero is skipped, so the size then
            // stays as it was.
            const double mean = std::sqrt(std::fabs(aScale.X * aScale.Y));
            if (mean > 0)
                aEntity->ScaleEntity(TCadPoint3D{0, 0, 0}, mean);
        }
        placed->Set_InsertionPoint(scaled(position));
        return;
    }
    // For other kinds the mean applies to position and size alike, as no separate position is
    // known here.
    aEntity->ScaleEntity(TCadPoint3D{0, 0, 0}, std::sqrt(std::fabs(aScale.X * aScale.Y)));
}

} // namespace

std::shared_ptr<ICadModelEntitiesCollection> CmSymbolEntity::Explode(bool ModifyOwnerCollection)
{
    // An unknown block gives null before anything is touched, so the reference then stays in its
    // collection even if ModifyOwnerCollection is set.
    const std::shared_ptr<ICadModelBlock> block = GetBlock();
    if (!block)
        return nullptr;
    auto result = std::make_shared<CmEntitiesCollection>();
    const int count = block->Get_Count();
    for (int i = 0; i < count; ++i) {
        if (const std::shared_ptr<ICadModelEntity> entity = block->Item(i)) {
            // Copies are collected, so the block and other references to it are not affected by
            // the transformations that follow.
            if (std::shared_ptr<ICadModelEntity> copy = entity->Copy())
                result->AddObj(copy, true);
        }
    }
    // Block entities are drawn about the origin; the block's base point takes no part.
    if (fScaleFactor.X != fScaleFactor.Y) {
        // Separate X and Y scales: vertices and positions are scaled per axis about the origin;
        // sizes (radii, text heights) take the mean scale, block references their own scales.
        for (int i = 0; i < result->Get_Count(); ++i)
            ScaleEntityPerAxis(result->Item(i), fScaleFactor);
        // The shift has to wait until the per-axis scaling about the origin is done, or the
        // insertion point would be scaled too.
        result->Move(fInsertionPoint);
    } else {
        // Here the shift may come first, since the scaling is about the insertion point. With
        // insertion point (10, 0) and factor 3, a block point (1, 0) goes to (11, 0) and then to
        // (13, 0), the same as 3 · 1 + 10.
        result->Move(fInsertionPoint);
        result->Scale(fInsertionPoint, fScaleFactor.X);
    }
    // The turn comes after the scaling because the factors belong to the block's own axes. It also
    // comes before the attribute copies are added, which would otherwise be turned along.
    result->Rotate(fInsertionPoint, fRotation);
    // Attribute texts are already in drawing coordinates: their copies keep their places.
    if (fAttributes) {
        const int attrCount = fAttributes->Get_Count();
        for (int i = 0; i < attrCount; ++i) {
            if (const std::shared_ptr<ICadModelEntity> attribute = fAttributes->Item(i)) {
                if (std::shared_ptr<ICadModelEntity> copy = attribute->Copy())
                    result->AddObj(copy, true);
            }
        }
    }
    if (ModifyOwnerCollection) {
        // Replacement happens only if the owner is a collection. The new entities go in before the
        // reference deletes itself; in either case the caller receives the collected copies.
        if (auto owner = std::dynamic_pointer_cast<ICadModelCollection>(Get_Owner())) {
            owner->AddObjects(result, true);
            Delete();
        }
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// CmTextEntity
// ---------------------------------------------------------------------------------------------

bool GetTextBoxCorners(ICadModelTextEntity &aText, double &BottomLeftX, double &BottomLeftY,
                       double &TopLeftX, double &TopLeftY, double &TopRightX, double &TopRightY,
                       double &BottomRightX, double &BottomRightY)
{
    // An exception from a getter turns into false, and the caller's corner variables are written
    // only after the last check, so a failure leaves them untouched.
    try {
        const double rotation = aText.Get_Rotation();
        const double n = double(aText.Get_TextString().size()); // UTF-16 code units
        const double h = aText.Get_Height();
        const double w = aText.Get_ScaleFactor();
        const TCadPoint3D origin = aText.Get_InsertionPoint();

        // The width is an estimate from the character count, without font metrics: three quarters
        // of the height per code unit. Height 2, width factor 1 and four characters give a box of
        // 6 by 2.4. An empty text has zero width but keeps its height.
        const double boxWidth = w * h * n * 0.75;
        const double boxHeight = h * 1.2;
        // U runs along the baseline with the length of the width, V is U's direction turned a
        // quarter counter-clockwise with the length of the height. The corners are sums of these
        // two vectors, so rotation needs no further handling.
        const double ux = boxWidth * std::cos(rotation), uy = boxWidth * std::sin(rotation);
        const double vx = -boxHeight * std::sin(rotation), vy = boxHeight * std::cos(rotation);

        // Offset of the bottom-left corner from the insertion point, in units of V and U.
        double fv = 0.5, fu = 0.5;
        switch (aText.Get_Alignment()) {
        case 0: fv = 0.2; fu = 0.0; break;   // L: the baseline lies a fifth of the box above its bottom
        case 1: fv = 0.2; fu = 0.5; break;   // C
        case 2: fv = 0.2; fu = 1.0; break;   // R
        case 3: case 5: fv = 0.2; fu = 0.0; break; // aligned, fitted: from the start of the baseline
        case 6: fv = 1.0; fu = 0.0; break;   // LT
        case 7: fv = 1.0; fu = 0.5; break;   // CT
        case 8: fv = 1.0; fu = 1.0; break;   // RT
        case 9: fv = 0.5; fu = 0.0; break;   // LC
        case 10: fv = 0.5; fu = 0.5; break;  // CC
        case 11: fv = 0.5; fu = 1.0; break;  // RC
        case 12: fv = 0.0; fu = 0.0; break;  // LB
        case 13: fv = 0.0; fu = 0.5; break;  // CB
        case 14: fv = 0.0; fu = 1.0; break;  // RB
        default: break;                      // any other: centred both ways
        }
        // Steps back from the insertion point to the bottom-left corner. For the box of 6 by 2.4
        // without rotation, inserted at (10, 10) with alignment 8, that corner is (4, 7.6) and the
        // top-right one falls on (10, 10). With alignment 0 it is (10, 9.52).
        const double blx = origin.X - fv * vx - fu * ux;
        const double bly = origin.Y - fv * vy - fu * uy;
        if (!std::isfinite(blx) || !std::isfinite(bly) || !std::isfinite(ux) || !std::isfinite(vy))
            return false;
        BottomLeftX = blx;
        BottomLeftY = bly;
        TopLeftX = blx + vx;
        TopLeftY = bly + vy;
        TopRightX = TopLeftX + ux;
        TopRightY = TopLeftY + uy;
        BottomRightX = TopRightX - vx;
        BottomRightY = TopRightY - vy;
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

std::shared_ptr<ICadModelBaseObject> CmTextEntity::CreateEmpty()
{
    return std::make_shared<CmTextEntity>();
}

std::shared_ptr<CmEntity> CmTextEntity::NewCopyTarget()
{
    return NewIfExactly<CmTextEntity>();
}

int CmTextEntity::Get_EntityType()
{
    return cmeText;
}

QString CmTextEntity::Get_TextString()
{
    return fTextString.ToString();
}

// The number of characters sets the width of the text box, so a new string counts as a change of
// geometry.
void CmTextEntity::Set_TextString(const QString &value)
{
    fTextString.Assign(value);
    GeometryChanged();
}

int CmTextEntity::Get_Alignment()
{
    return fAlignment;
}

// Any number is accepted and stored. A value that GetTextBoxCorners does not list, such as 4,
// centres the box on the insertion point.
void CmTextEntity::Set_Alignment(int value)
{
    fAlignment = value;
    GeometryChanged();
}

double CmTextEntity::Get_Height()
{
    return fHeight;
}

void CmTextEntity::Set_Height(double value)
{
    fHeight = value;
    GeometryChanged();
}

bool CmTextEntity::Get_Mask()
{
    return fMask;
}

// The mask has no part in the text box, so no geometry change is reported.
void CmTextEntity::Set_Mask(bool value)
{
    fMask = value;
}

std::shared_ptr<ICadModelPolylineEntity> CmTextEntity::Get_Leader()
{
    return fLeader;
}

// Null removes the leader. A leader that is set gets this text as its owner.
void CmTextEntity::Set_Leader(const std::shared_ptr<ICadModelPolylineEntity> &value)
{
    fLeader = value;
    if (value)
        value->Set_Owner(SelfAsInterface());
    // The handle indexes above the text list the leader as nested content.
    NotifyNestedObjectsChanged();
}

void CmTextEntity::GetDestinationPoint(double &dstx, double &dsty)
{
    // A leader counts from three vertices on, and its last vertex is then the destination. With a
    // shorter leader, or none, the destination is the insertion point.
    if (fLeader && fLeader->Get_VertexCount() >= 3) {
        const TCadPoint3D last = fLeader->Get_Vertex(fLeader->Get_VertexCount() - 1);
        dstx = last.X;
        dsty = last.Y;
        return;
    }
    dstx = fInsertionPoint.X;
    dsty = fInsertionPoint.Y;
}

void CmTextEntity::GetTextBox(TCadPoint3D &BottomLeft, TCadPoint3D &TopLeft, TCadPoint3D &TopRight,
                              TCadPoint3D &BottomRight)
{
    const double z = fInsertionPoint.Z;
    double blx, bly, tlx, tly, trx, try_, brx, bry;
    // The corners are computed in the plane and all take the insertion point's Z. If they cannot
    // be computed, the box shrinks to the insertion point, so the caller always gets defined
    // values.
    if (GetTextBoxCorners(*this, blx, bly, tlx, tly, trx, try_, brx, bry)) {
        BottomLeft = {blx, bly, z};
        TopLeft = {tlx, tly, z};
        TopRight = {trx, try_, z};
        BottomRight = {brx, bry, z};
    } else {
        BottomLeft = TopLeft = TopRight = BottomRight = fInsertionPoint;
    }
}

bool CmTextEntity::GetBoundingBox(TCadPoint3D &MinPoint, TCadPoint3D &MaxPoint)
{
    if (!fBoundingBoxUpdated) {
        TCadPoint3D c[4];
        GetTextBox(c[0], c[1], c[2], c[3]);
        // All four corners share one Z, so the extremes need comparing in X and Y only. Unlike a
        // block reference, a text always has a box, if need be one reduced to a point.
        fMinPoint = fMaxPoint = c[0];
        for (const TCadPoint3D &p : c) {
            fMinPoint.X = std::min(fMinPoint.X, p.X);
            fMinPoint.Y = std::min(fMinPoint.Y, p.Y);
            fMaxPoint.X = std::max(fMaxPoint.X, p.X);
            fMaxPoint.Y = std::max(fMaxPoint.Y, p.Y);
        }
        fBoundingBoxResult = true;
        fBoundingBoxUpdated = true;
    }
    MinPoint = fMinPoint;
    MaxPoint = fMaxPoint;
    return true;
}

bool CmTextEntity::IsCrossingRect(const TCadPoint3D &MinPoint, const TCadPoint3D &MaxPoint)
{
    if (!IsBBCrossingRect(MinPoint, MaxPoint))
        return false;
    // The upright bounding box of a turned text is larger than the text: 6 by 2.4 at 45 degrees
    // fills a box of about 5.94 by 5.94. The turned outline therefore decides once the box test
    // has passed. One corner of the rectangle is enough for the final test, since a rectangle that
    // meets no side cannot lie partly inside.
    TCadPoint3D bl, tl, tr, br;
    GetTextBox(bl, tl, tr, br);
    TPointList outline;
    outline.AddPoint(bl);
    outline.AddPoint(tl);
    outline.AddPoint(tr);
    outline.AddPoint(br);
    if (outline.IsIntersectRect(MinPoint.X, MinPoint.Y, MaxPoint.X, MaxPoint.Y, true))
        return true;
    // A rectangle within the text box meets no side of it.
    return outline.IsPointInPolygon(MinPoint.X, MinPoint.Y);
}

void CmTextEntity::CopyGeometryFromEntity(const std::shared_ptr<ICadModelEntity> &aFrom)
{
    // The string is left to CopySpecificPropertiesFromEntity, although the width of the box
    // depends on it. A full copy needs both methods.
    const CmTextEntity &source = SourceAs<CmTextEntity>(aFrom);
    CmRotatedScaledUniformEntity::CopyGeometryFromEntity(aFrom);
    fHeight = source.fHeight;
    fAlignment = source.fAlignment;
}

void CmTextEntity::CopySpecificPropertiesFromEntity(const std::shared_ptr<ICadModelEntity> &aFrom)
{
    const CmTextEntity &source = SourceAs<CmTextEntity>(aFrom);
    // Copying an entity onto itself must not assign the string from itself. The change is reported
    // at the end because the new string may alter the box.
    if (&source != this)
        fTextString.AssignFrom(source.fTextString);
    fMask = source.fMask;
    GeometryChanged();
}
