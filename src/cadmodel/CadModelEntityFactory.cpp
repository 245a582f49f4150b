// The entity factory.
#include "CadModelEntityFactory.h"

#include "CadModelImpl.h"
#include "CadModelImplCast.h"
#include "CadModelTools.h"
#include "RvxGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Line widths in millimetres by weight number (0 .. 41), in single precision as they were kept.
const std::array<float, 42> lwmma = [] {
    std::array<float, 42> t{};
    const float first[8] = {0.15f, 0.18f, 0.25f, 0.35f, 0.5f, 0.7f, 1.0f, 1.5f};
    for (int i = 0; i < 8; ++i)
        t[size_t(i)] = first[i];
    for (int i = 8; i <= 40; ++i)
        t[size_t(i)] = 2.0f;
    t[41] = 0.0f;
    return t;
}();

// The lineweights a DXF file may name, in hundredths of a millimetre.
constexpr std::array<int, 24> DxfLineweights = {0,  5,  9,  13, 15,  18,  20,  25,  30,  35,  40,  50,
                                                53, 60, 70, 80, 90, 100, 106, 120, 140, 158, 200, 211};

TCadPoint3D P(double x, double y, double z)
{
    return TCadPoint3D{x, y, z};
}

// A polyline of the points in a model space or a list of holes: with bulges when one of them is
// not 0.
template <class TTarget>
std::shared_ptr<ICadModelPolylineEntity> MakePolyline(TTarget &aTarget, const TCadPoint3DArray &aPoints,
                                                        const std::vector<double> &aBulges, bool aHasBulges)
{
    if (aHasBulges && aBulges.size() == aPoints.size()) {
        auto polyarc = aTarget.AddPolyline(aPoints);
        if (polyarc) {
            for (size_t i = 0; i < aBulges.size(); ++i) {
                if (aBulges[i] != 0.0)
                    polyarc->SetBulge(int(i), aBulges[i]);
            }
        }
        return polyarc;
    }
    return aTarget.Add3DPoly(aPoints);
}

} // namespace

TCadModelEntityFactory::TCadModelEntityFactory() = default;

TCadModelEntityFactory::TCadModelEntityFactory(const std::shared_ptr<ICadModelDocument> &Document)
    : d(Document), e(Document ? Document->Get_ModelSpace() : nullptr)
{
}

TCadModelEntityFactory::~TCadModelEntityFactory() = default;

// ---------------------------------------------------------------------------------------------
// Properties
// ---------------------------------------------------------------------------------------------

void TCadModelEntityFactory::ExpectEntities(qint64 aCount)
{
    // A list of 300,000 entities grown by doubling copies itself twenty times, each time into
    // fresh memory; room reserved and not yet used costs no memory.
    constexpr qint64 MaxExpected = qint64(1) << 26;
    if (!e || aCount <= 0)
        return;
    if (CmCollection *list = e->QueryCmCollection())
        list->Reserve(int(std::min(MaxExpected, list->Get_Count() + aCount)));
}

namespace {

// The two strings share one block of text: the same characters, which neither can change while
// the other holds them. Raw data outside Qt's blocks is never taken as shared.
bool SameText(const QString &a, const QString &b)
{
    return a.isSharedWith(b) && a.constData() == b.constData() && a.size() == b.size();
}

} // namespace

void TCadModelEntityFactory::SetLayer(const QString &LayerName)
{
    if (!d)
        return;
    for (TRecentLayer &recent : fRecentLayers) {
        if (!SameText(recent.Name, LayerName))
            continue;
        // Still the document's layer of that name: no search at all.
        if (auto layer = recent.Layer.lock(); layer && layer->Get_Owner()) {
            const QString name = layer->Get_Name();
            if (SameText(name, recent.LayerName) || name == LayerName) {
                d->Set_ActiveLayer(layer);
                return;
            }
        }
        break;
    }
    std::shared_ptr<ICadModelLayer> active;
    const auto it = fLayerCache.constFind(LayerName);
    if (it != fLayerCache.constEnd()) {
        // Still the document's layer of that name: no table search.
        if (auto layer = it->lock(); layer && layer->Get_Owner() && layer->Get_Name() == LayerName) {
            d->Set_ActiveLayer(layer);
            active = std::move(layer);
        }
    }
    if (!active) {
        d->SetActiveLayer(LayerName);
        // Bounded by the document's own table (a drawing of 50,000 layers keeps them all), so
        // that names of layers deleted and made again cannot pile up.
        if (fLayerCache.size() > 4096) {
            const auto layers = d->Get_Layers();
            if (!layers || fLayerCache.size() > 2 * qsizetype(std::max(layers->Get_Count(), 0)) + 4096) {
                fLayerCache.clear();
                fRecentLayers = {};
            }
        }
        active = d->Get_ActiveLayer();
        fLayerCache.insert(LayerName, active);
        // Whatever was remembered for this name before is no longer what the name finds.
        for (TRecentLayer &recent : fRecentLayers) {
            if (recent.Name == LayerName)
                recent = TRecentLayer();
        }
    }
    // Remembered by this very text when the layer has this name exactly (a string of no Qt
    // block is never found by it).
    if (!active)
        return;
    QString activeName = active->Get_Name();
    if (activeName != LayerName)
        return;
    TRecentLayer *slot = nullptr;
    for (TRecentLayer &recent : fRecentLayers) {
        if (SameText(recent.Name, LayerName)) {
            slot = &recent;
            break;
        }
    }
    if (!slot) {
        slot = &fRecentLayers[fRecentLayerNext];
        fRecentLayerNext = (fRecentLayerNext + 1) % fRecentLayers.size();
    }
    *slot = TRecentLayer{LayerName, std::move(activeName), std::move(active)};
}

bool TCadModelEntityFactory::SetLineStyle(const QString &LineStyle)
{
    if (!d)
        return false;
    if (const auto linetypes = d->Get_Linetypes()) {
        if (auto linetype = CmClassOrCast<CmLinetype, ICadModelLinetype>(linetypes->GetByName(LineStyle))) {
            d->Set_ActiveLinetype(linetype);
            return true;
        }
    }
    d->SetActiveLinetype(QStringLiteral("CONTINUOUS"));
    return false;
}

void TCadModelEntityFactory::SetColor(int TrueColor)
{
    if (d)
        d->Set_ActiveDisplayColor(TrueColor);
}

void TCadModelEntityFactory::SetColorIndex(qint16 Color)
{
    if (d)
        d->Set_ActiveColor(Color);
}

void TCadModelEntityFactory::SetLineWeightNr(int Nr)
{
    if (d)
        d->Set_ActiveLineweight(Nr);
}

int TCadModelEntityFactory::LineWeightNrFromMM(double Wmm)
{
    if (Wmm <= double(lwmma[0]))
        return 0;
    for (int n = 1; n <= 38; ++n) {
        if (double(lwmma[size_t(n - 1)]) < Wmm && Wmm <= double(lwmma[size_t(n)]))
            return n;
    }
    return 39;
}

int TCadModelEntityFactory::LineWeightCodeFromMM(double Wmm)
{
    if (!(Wmm > 0.0))
        return 0;
    const double hundredths = Wmm * 100.0;
    int best = DxfLineweights.back();
    double bestDiff = std::fabs(hundredths - best);
    for (const int code : DxfLineweights) {
        const double diff = std::fabs(hundredths - code);
        if (diff < bestDiff) { // the thinner of two equally near codes
            best = code;
            bestDiff = diff;
        }
    }
    return best;
}

void TCadModelEntityFactory::MMSetLineWeight(double Wmm)
{
    // The model keeps DXF lineweight codes; a weight number stored there would read as a width
    // of a few hundredths of a millimetre.
    SetLineWeightNr(LineWeightCodeFromMM(Wmm));
}

bool TCadModelEntityFactory::SetCellStyle(const QString &CellName)
{
    fCellName = CellName;
    return true;
}

void TCadModelEntityFactory::SetTextStyle(int, int, int, int, int)
{
}

void TCadModelEntityFactory::SetAngle(double Angle)
{
    if (!std::isfinite(Angle)) {
        fAngle = 0.0;
        return;
    }
    fAngle = FloatMod(-Angle, 360.0, true) * std::numbers::pi / 180.0;
}

void TCadModelEntityFactory::SetScale(double Scale)
{
    fScale = (Scale == 0.0 || !std::isfinite(Scale)) ? 1.0 : Scale;
}

void TCadModelEntityFactory::SetFontHeight(double Height)
{
    fFontHeight = Height;
}

void TCadModelEntityFactory::SetAlign(qint8 textalign)
{
    fTextAlign = textalign;
}

double TCadModelEntityFactory::GetFullAngle()
{
    return 360.0;
}

// ---------------------------------------------------------------------------------------------
// Geometry
// ---------------------------------------------------------------------------------------------

void TCadModelEntityFactory::AddPoint(double x, double y, double z)
{
    if (!e)
        return;
    if (auto point = e->AddPoint(P(x, y, z)))
        point->Set_Lineweight(50);
}

void TCadModelEntityFactory::AddVertex(double x, double y)
{
    AddVertex3d(x, y, 0.0);
}

void TCadModelEntityFactory::AddVertex3d(double x, double y, double z)
{
    AddVertexB(x, y, z, 0.0);
}

void TCadModelEntityFactory::AddVertexB(double x, double y, double z, double Bulge)
{
    PointList.push_back(P(x, y, z));
    Bulges.push_back(Bulge);
    if (Bulge != 0.0)
        HasBulges = true;
}

void TCadModelEntityFactory::ApplyExtrusion()
{
    // Seen from below the object's X axis points to the world's -X and its Z axis down; a mirror
    // turns every arc the other way.
    for (TCadPoint3D &p : PointList) {
        p.X = -p.X;
        p.Z = -p.Z;
    }
    for (double &b : Bulges)
        b = -b;
}

void TCadModelEntityFactory::DropPolyline()
{
    PointList.clear();
    Bulges.clear();
    HasBulges = false;
}

std::shared_ptr<ICadModelPolylineEntity> TCadModelEntityFactory::FinishPolyline()
{
    std::shared_ptr<ICadModelPolylineEntity> entity;
    if (e && !PointList.empty()) {
        entity = MakePolyline(*e, PointList, Bulges, HasBulges);
        if (entity)
            entity->Set_LinetypeScale(fScale);
    }
    DropPolyline();
    return entity;
}

void TCadModelEntityFactory::EndPolyline()
{
    FinishPolyline();
}

void TCadModelEntityFactory::ClosePolyline()
{
    if (PointList.empty())
        return;
    if (PointList.size() > 1 && PointList.back().IsEqual(PointList.front())) {
        PointList.pop_back();
        Bulges.pop_back();
    }
    auto entity = FinishPolyline();
    if (entity)
        entity->Set_Closed(true);
    fLastShape = entity;
}

void TCadModelEntityFactory::CloseInterior()
{
    auto shape = fLastShape.lock();
    if (!shape || PointList.empty()) {
        DropPolyline();
        return;
    }
    if (PointList.size() > 1 && PointList.back().IsEqual(PointList.front())) {
        PointList.pop_back();
        Bulges.pop_back();
    }
    if (const auto holes = shape->Interiors()) {
        if (auto hole = MakePolyline(*holes, PointList, Bulges, HasBulges))
            hole->Set_Closed(true);
    }
    DropPolyline();
}

void TCadModelEntityFactory::CloseSolid()
{
    if (PointList.empty())
        return;
    if (PointList.size() == 4) {
        std::swap(PointList[2], PointList[3]);
        std::swap(Bulges[2], Bulges[3]);
    }
    if (auto entity = FinishPolyline()) {
        entity->Set_Closed(true);
        entity->Set_PolyType(4);
    }
}

void TCadModelEntityFactory::Close3dFace()
{
    if (PointList.empty())
        return;
    if (PointList.size() > 1 && PointList.back().IsEqual(PointList.front())) {
        PointList.pop_back();
        Bulges.pop_back();
    }
    // A triangle face as DXF files write it repeats its third corner as the fourth: one corner
    // twice would make a terrain triangle a four-vertex face that no terrain tool takes.
    if (PointList.size() == 4 && PointList[3].IsEqual(PointList[2])) {
        PointList.pop_back();
        Bulges.pop_back();
    }
    if (auto entity = FinishPolyline()) {
        entity->Set_Closed(true);
        entity->Set_PolyType(6);
    }
}

void TCadModelEntityFactory::CloseSolidHatch()
{
    if (PointList.empty())
        return;
    auto entity = FinishPolyline();
    if (entity) {
        entity->Set_Closed(true);
        entity->Set_PolyType(5);
    }
    fLastShape = entity;
}

void TCadModelEntityFactory::AddCell(double x, double y)
{
    AddCell3d(x, y, 0.0);
}

void TCadModelEntityFactory::AddCell3d(double x, double y, double z)
{
    AddCellScaled(x, y, z, fScale, fScale, fScale);
}

void TCadModelEntityFactory::AddCellScaled(double x, double y, double z, double XScale,
                                           double YScale, double ZScale)
{
    if (!e)
        return;
    if (fCellName.isEmpty())
        e->AddPoint(P(x, y, z));
    else
        fLastCell = e->InsertBlock(P(x, y, z), fCellName, XScale, YScale, ZScale, fAngle);
}

void TCadModelEntityFactory::AddText(double x, double y, const QString &text)
{
    AddText3d(x, y, 0.0, text);
}

void TCadModelEntityFactory::AddText3d(double x, double y, double z, const QString &text)
{
    if (!e)
        return;
    if (auto entity = e->AddText(text, P(x, y, z), fFontHeight)) {
        entity->Set_Rotation(fAngle);
        entity->Set_Alignment(fTextAlign);
        fLastText = entity;
    }
}

void TCadModelEntityFactory::AddArc(double xc, double yc, double R, double sA, double swAng)
{
    if (!e)
        return;
    if (auto arc = e->AddArc(P(xc, yc, 0.0), R, std::numbers::pi / 2.0 - sA, 0.0))
        arc->Set_SweepAngle(-swAng);
}

void TCadModelEntityFactory::AddCircle(double xc, double yc, double R)
{
    if (e)
        e->AddCircle(P(xc, yc, 0.0), R);
}

void TCadModelEntityFactory::AddCircle(double xc, double yc, double R, quint8 PolyType)
{
    if (!e)
        return;
    if (auto circle = e->AddCircle(P(xc, yc, 0.0), R))
        circle->Set_PolyType(PolyType);
}

void TCadModelEntityFactory::AddEllipse(double xc, double yc, double R1, double R2, double A,
                                        double aStartPointAngle, double aEndPointAngle,
                                        int aExtrusion, double aXDeltaCenter, double aYDeltaCenter)
{
    if (e)
        e->AddEllipse(P(xc, yc, 0.0), P(R1, R2, A), P(aStartPointAngle, aEndPointAngle, double(aExtrusion)),
                      aXDeltaCenter, aYDeltaCenter);
}

void TCadModelEntityFactory::AddLayer(int _Color, bool IsColorIndexed, const QString &_Name,
                                      const QString &_Linetype, qint16 _LineWeight, bool _LayerOn)
{
    if (!d)
        return;
    const auto layers = d->Get_Layers();
    if (!layers)
        return;
    auto layer = CmClassOrCast<CmLayer, ICadModelLayer>(layers->GetOrCreate(_Name));
    if (!layer)
        return;
    if (IsColorIndexed)
        layer->Set_Color(qint16(_Color));
    else
        layer->Set_DisplayColor(_Color);
    layer->Set_Linetype(_Linetype);
    layer->Set_Lineweight(_LineWeight);
    layer->Set_LayerOn(_LayerOn);
    // What SetLayer would find by this name: a reader's entities name the layers of its table.
    if (fLayerCache.size() <= 4096 || fLayerCache.size() <= 2 * qsizetype(std::max(layers->Get_Count(), 0)) + 4096)
        fLayerCache.insert(_Name, layer);
}

// ---------------------------------------------------------------------------------------------
// Definitions
// ---------------------------------------------------------------------------------------------

void TCadModelEntityFactory::StartCellDef()
{
    fStartDefinitionIndex = e ? e->Get_Count() : 0;
}

void TCadModelEntityFactory::EndCellDef(double x, double y, const QString &CellName)
{
    if (!d || !e)
        return;
    const int count = e->Get_Count();
    const int start = std::clamp(fStartDefinitionIndex, 0, count);
    const auto blocks = d->Get_Blocks();
    auto block = blocks ? CmClassOrCast<CmBlock, ICadModelBlock>(blocks->GetOrCreate(CellName)) : nullptr;
    if (block && block->Get_Count() == 0) {
        for (int i = start; i < count; ++i)
            block->AddObj(e->ItemObj(i), true);
        if (x != 0.0 || y != 0.0)
            block->Move(P(-x, -y, 0.0));
    }
    for (int i = count - 1; i >= start; --i)
        e->DeleteItem(i);
}

void TCadModelEntityFactory::StartLineDef()
{
    fStartDefinitionIndex = e ? e->Get_Count() : 0;
}

void TCadModelEntityFactory::EndLineDef(double x, double y, double length, const QString &LineName,
                                        const QString &LineDesc)
{
    if (!d || !e)
        return;
    e->DeselectAll();
    const int count = e->Get_Count();
    const int start = std::clamp(fStartDefinitionIndex, 0, count);
    if (LineName != QLatin1String("CONTINUOUS")) {
        for (int i = start; i < count; ++i) {
            if (auto entity = e->Item(i))
                entity->Set_Selected(true);
        }
        const auto linetypes = d->Get_Linetypes();
        auto linetype = linetypes ? std::dynamic_pointer_cast<ICadModelLinetype>(linetypes->GetOrCreate(LineName))
                                  : nullptr;
        if (linetype) {
            // A linetype that already has a pattern keeps it.
            if (!linetype->GetDefinition()) {
                if (auto model = std::dynamic_pointer_cast<CmLinetype>(linetype))
                    model->SetDefinition(std::unique_ptr<TLDf>(CreateLineDefinition(e, LineName, length, y, x)));
            }
            linetype->Set_Description(LineDesc);
        }
    }
    for (int i = count - 1; i >= start; --i)
        e->DeleteItem(i);
}

void TCadModelEntityFactory::UpdateDocumentVariables()
{
    if (!d)
        return;
    d->SetVariable(QStringLiteral("TEXTSIZE"), fFontHeight);
    d->SetVariable(QStringLiteral("CELTSCALE"), fScale);
}
