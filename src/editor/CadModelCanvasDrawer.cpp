/*
 * Paints CAD entities on a painter, doing the geometry itself: coordinates go through fMap to
 * pixels, and lines are clipped to the surface before the painter gets them. SetView has to run
 * after the view changes, since the mapping is kept between drawings. DrawDrwLst takes entities
 * from the list or from an index and passes each through tests of visibility, box, layer and size
 * to the method for its kind. Straight pieces gather in fPolyBuf, which must be flushed before the
 * pen changes or something else is painted over them. Selection grips are drawn separately in an
 * inverting mode.
 */
#include "CadModelCanvasDrawer.h"
#include "CadModelCanvasDrawer_p.h"

#include "CadModelDxfWriter.h"
#include "DebugLog.h"
#include "KeyValueString.h"
#include "Lang.h"
#include "RvxGeometry.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <QThread>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>

namespace {

constexpr int ColorWhite = 0xFFFFFF;

// The length of one repetition of a line style in drawing units: the size kept with it, or the
// run of its elements when that is longer (a pattern of dots has no size of its own).
double PatternRepeat(const TLDf &aLDf)
{
    // Elements are in hundredths of a drawing unit: advances of 0, 25 and 25 make 50, which is a
    // repetition of 0.5 units. A sum that is not finite is ignored in favour of the stored size.
    double total = 0.0;
    for (const TLDfElement &el : aLDf.ElLLst)
        total += el.Y;
    return std::isfinite(total) ? std::max(aLDf.size, total / 100.0) : aLDf.size;
}
// The drawer keeps the scale in force when the view offers one this fine or finer.
constexpr double FinestDrawerScale = 2e-6;
// Entities up to this size in pixels are a dot; below the second one only every 50th is.
constexpr double DotSize = 4.0;
constexpr double SampledSize = 0.8;
constexpr int SampleEvery = 50;
// Arcs whose radius passes this many pixels are drawn as clipped chords: the painter's own
// curves lose precision and time at such sizes.
constexpr double LargeArcRadius = 16384.0;
// Pixel positions beyond this are held here before they reach the painter or an integer.
constexpr double FarPixel = 1e6;
// A sweep this close to whole turns is a whole turn (sweeps are read with 8 decimals).
constexpr double WholeTurnTolerance = 1e-8;

// For example 0x0000FF is pure red here, whereas Qt's own packed form would read it as blue.
QColor ToQColor(int rgb)
{
    // Model colours keep red in the lowest byte.
    return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

// Halves go to the even neighbour in the default rounding mode (2.5 gives 2, 3.5 gives 4). The
// value must already lie in the range of int, so callers clip, clamp or test it first.
int RoundPixel(double v)
{
    return int(std::nearbyint(v));
}

// Inside a block, entities on this layer take the properties kept in fByBlock instead of the
// layer's own.
bool IsLayerZero(ICadModelLayer &layer)
{
    return layer.Get_Name() == QLatin1String("0");
}

} // namespace

// Cuts the segment to the rectangle from (0, 0) to (w, h) in place and returns false when nothing
// of it lies inside; on false the ends are left as they were. With w = 20, a level line from x =
// -10 to 30 gets t0 = 10/40 = 0.25 and t1 = 30/40 = 0.75, which gives x from 0 to 20.
bool ClipSegmentToRect(double &x0, double &y0, double &x1, double &y1, double w, double h)
{
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
        return false;
    // Liang-Barsky on the parameter t of P0 + t (P1 - P0).
    const double dx = x1 - x0, dy = y1 - y0;
    double t0 = 0.0, t1 = 1.0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0, w - x0, y0, h - y0};
    for (int i = 0; i < 4; ++i) {
        // The segment runs parallel to this edge: it is either wholly outside, or the edge puts no
        // limit on t. The division below would fail for it.
        if (p[i] == 0.0) {
            if (q[i] < 0.0)
                return false;
            continue;
        }
        const double r = q[i] / p[i];
        // A negative p means the segment enters across this edge, so it can only raise t0; a
        // positive one means it leaves and can only lower t1. Once the two cross, no part is
        // inside.
        if (p[i] < 0.0) {
            if (r > t1)
                return false;
            t0 = std::max(t0, r);
        } else {
            if (r < t0)
                return false;
            t1 = std::min(t1, r);
        }
    }
    // Both new ends are computed from the original start, so moving one does not disturb the
    // other. An end that was not cut skips the formula and keeps its exact value, which lets the
    // next segment of a polyline join it.
    const double sx = x0, sy = y0;
    if (t1 < 1.0) {
        x1 = sx + t1 * dx;
        y1 = sy + t1 * dy;
    }
    if (t0 > 0.0) {
        x0 = sx + t0 * dx;
        y0 = sy + t0 * dy;
    }
    // Rounding of the crossing may leave a hair outside the rectangle.
    x0 = std::clamp(x0, 0.0, w);
    x1 = std::clamp(x1, 0.0, w);
    y0 = std::clamp(y0, 0.0, h);
    y1 = std::clamp(y1, 0.0, h);
    return true;
}

TCadModelCanvasDrawer::TCadModelCanvasDrawer()
    : fCadView(std::make_unique<TCadModelView2D>()), fIndex(std::make_unique<TCanvasDrawerIndex>())
{
    // The pen's width is in pixels whatever transformation the painter carries.
    fPen.setCosmetic(true);
    SetView();
}

TCadModelCanvasDrawer::~TCadModelCanvasDrawer() = default;

// ---------------------------------------------------------------------------------------------
// View and visibility

void TCadModelCanvasDrawer::SetView()
{
    // Forgets the selected pen, so the next SelectPen sets it afresh.
    fLastColor = fLastWeight = -1;
    fPixelWidth = fCadView->PixelWidth();
    fPixelHeight = fCadView->PixelHeight();
    // For a finer view the scale of the previous call stays in force, while the centre and the
    // surface size are still taken from the view.
    if (fCadView->Scale() > FinestDrawerScale) {
        fScale = fCadView->Scale();
        fScaleY = fCadView->ScaleY();
    }
    // The view's centre stays at the middle of the surface with the scale in force.
    const TCadPoint3D c = fCadView->Center();
    fMap = TMapping();
    // Ox and Oy are the drawing coordinates of the surface's top left pixel. With 800 pixels, a
    // scale of 0.5 and the centre at X = 1000, Ox is 1000 - 200 = 800, and X = 1000 falls on pixel
    // (1000 - 800) / 0.5 = 400. D is negative because pixel rows grow downwards and Y grows
    // upwards.
    fMap.Ox = c.X - fPixelWidth * fScale / 2;
    fMap.Oy = c.Y + fPixelHeight * fScaleY / 2;
    fMap.A = 1.0 / fScale;
    fMap.D = -1.0 / fScaleY;
    fMap.PixPerUnit = std::max(1.0 / fScale, 1.0 / fScaleY);
    fMap.PixPerUnitY = 1.0 / fScaleY;
    // Line-style units (hundredths of a drawing unit) per pixel.
    fSclX0 = fScale * 100.0 / (GlobalLinetypeScale > 0.0 ? GlobalLinetypeScale : 1.0);
    fSclX = fSclX0;
    UpdateVisibleRect();
}

void TCadModelCanvasDrawer::UpdateVisibleRect()
{
    // The surface's corners taken back through the inverse of the linear part.
    const double det = fMap.A * fMap.D - fMap.B * fMap.C;
    // A mapping that cannot be inverted gets an empty rectangle, in which IsPointInView finds no
    // point.
    if (det == 0.0 || !std::isfinite(det)) {
        fMap.MinX = fMap.MinY = fMap.MaxX = fMap.MaxY = 0.0;
        return;
    }
    const double ia = fMap.D / det, ib = -fMap.B / det, ic = -fMap.C / det, id = fMap.A / det;
    bool first = true;
    // All four corners are needed: under a turned mapping, any of them may hold the least or
    // greatest X or Y.
    for (double px : {0.0, double(fPixelWidth)}) {
        for (double py : {0.0, double(fPixelHeight)}) {
            const double x = fMap.Ox + ia * px + ib * py, y = fMap.Oy + ic * px + id * py;
            if (first) {
                fMap.MinX = fMap.MaxX = x;
                fMap.MinY = fMap.MaxY = y;
                first = false;
            } else {
                fMap.MinX = std::min(fMap.MinX, x);
                fMap.MaxX = std::max(fMap.MaxX, x);
                fMap.MinY = std::min(fMap.MinY, y);
                fMap.MaxY = std::max(fMap.MaxY, y);
            }
        }
    }
}

bool TCadModelCanvasDrawer::IsPointInView(double x, double y) const
{
    // The comparisons are strict, so a point exactly on the border is out of view.
    return fMap.MinX < x && x < fMap.MaxX && fMap.MinY < y && y < fMap.MaxY;
}

bool TCadModelCanvasDrawer::IsBoundingBoxInView(const TCadPoint3D &bbMin, const TCadPoint3D &bbMax) const
{
    return IsPointInView(bbMin.X, bbMin.Y) && IsPointInView(bbMax.X, bbMax.Y);
}

bool TCadModelCanvasDrawer::IsBoundingBoxPartialInView(const TCadPoint3D &bbMin, const TCadPoint3D &bbMax) const
{
    // Tests for overlap, not containment. A box without width, such as that of a vertical line,
    // still passes when it lies between the borders.
    return bbMin.X < fMap.MaxX && bbMax.X > fMap.MinX && bbMin.Y < fMap.MaxY && bbMax.Y > fMap.MinY;
}

// ---------------------------------------------------------------------------------------------
// Colours, pens and line styles

int TCadModelCanvasDrawer::clrcvt(int color) const
{
    // Black and white are the ink: they follow the surface as in the CAD programs, white on
    // black and black on white, so that nothing is drawn in the surface's own colour.
    if (DrawInBackground)
        return BlackBackground ? 0 : ColorWhite;
    // Either colour becomes the ink, so an entity stored as black and one stored as white look the
    // same on a given surface.
    if (color == 0 || color == ColorWhite)
        return BlackBackground ? ColorWhite : 0;
    return color;
}

// Finds the colour before clrcvt adapts it to the surface. In this method -1 takes the colour of
// the enclosing block reference and -2 that of the layer; an entity without a layer falls back to
// the block's values.
int TCadModelCanvasDrawer::ResolveColor(ICadModelEntity &e)
{
    const int color = e.Get_DisplayColor();
    if (color == -1)
        return fByBlock.Color;
    if (color == -2) {
        const std::shared_ptr<ICadModelLayer> layer = e.GetLayer();
        if (!layer)
            return fByBlock.Color;
        if (fByBlock.IsBlock && IsLayerZero(*layer))
            return fByBlock.LayerColor;
        return ShownLayerColor(*layer);
    }
    // An explicit colour is looked up by its index first; the display colour serves when the index
    // has no standard colour.
    const int standard = StandardAciColor(e.Get_Color());
    return standard >= 0 ? standard : color;
}

// The special codes do not match those of ResolveColor: here -1 means the layer and -2 the block.
// -3 yields weight 0.
int TCadModelCanvasDrawer::ResolveLineweight(ICadModelEntity &e)
{
    const int weight = e.Get_Lineweight();
    if (weight == -2)
        return fByBlock.Weight;
    if (weight == -3)
        return 0;
    if (weight == -1) {
        const std::shared_ptr<ICadModelLayer> layer = e.GetLayer();
        if (!layer)
            return fByBlock.Weight;
        if (fByBlock.IsBlock && IsLayerZero(*layer))
            return fByBlock.LayerWeight;
        return layer->Get_Lineweight();
    }
    return weight;
}

// Sets fDrwLDf and fSclX for the segments that follow, so it must run before the first line of an
// entity with a line style. Without a layer, BYLAYER uses the entity's own definition.
void TCadModelCanvasDrawer::ResolveLineStyle(ICadModelEntity &e)
{
    const QString name = e.Get_Linetype();
    if (name.compare(QLatin1String("BYBLOCK"), Qt::CaseInsensitive) == 0) {
        fDrwLDf = fByBlock.LDf;
    } else if (name.compare(QLatin1String("BYLAYER"), Qt::CaseInsensitive) == 0) {
        const std::shared_ptr<ICadModelLayer> layer = e.GetLayer();
        if (!layer)
            fDrwLDf = e.GetLinetypeDefinition();
        else if (fByBlock.IsBlock && IsLayerZero(*layer))
            fDrwLDf = fByBlock.LayerLDf;
        else
            fDrwLDf = layer->GetLinetypeDefinition();
    } else {
        fDrwLDf = e.GetLinetypeDefinition();
    }
    const double scale = e.Get_LinetypeScale();
    // A larger entity scale means fewer pattern units per pixel, hence a longer pattern: with
    // fSclX0 = 5 and a scale of 2, fSclX is 2.5, and a repetition of 50 units covers 20 pixels
    // instead of 10. A scale of zero or one that is not finite counts as 1.
    fSclX = scale != 0.0 && std::isfinite(scale) ? fSclX0 / scale : fSclX0;
}

void TCadModelCanvasDrawer::SelectEntityPen(ICadModelEntity &e)
{
    SelectPen(ResolveColor(e), ResolveLineweight(e));
}

// Sets the pen only when the colour or weight differs from the last one, as runs of entities often
// share both. The comparison uses the colour before clrcvt, so after a change of background the
// remembered pair must be reset; SaveCanvas does this at the start of a drawing.
void TCadModelCanvasDrawer::SelectPen(int color, int weight)
{
    if (color == fLastColor && weight == fLastWeight)
        return;
    // The gathered points belong to the previous pen and have to be painted before it is replaced.
    FlushPolyline();
    fLastColor = color;
    fLastWeight = weight;
    fPenColor = ToQColor(clrcvt(color));
    const int width = PenWidthOfLineweight(weight);
    // fPenWidth is kept at 1 or more for the size arithmetic in DrawDot and the margin tests.
    fPenWidth = std::max(width, 1);
    fPen.setColor(fPenColor);
    // Width 0 is the painter's one-pixel pen, the thinnest and the fastest.
    fPen.setWidth(width > 1 ? width : 0);
    fPen.setCapStyle(width > 1 ? Qt::RoundCap : Qt::SquareCap);
    fPen.setJoinStyle(Qt::RoundJoin);
    if (Canvas)
        Canvas->setPen(fPen);
}

// ---------------------------------------------------------------------------------------------
// Canvas state

void TCadModelCanvasDrawer::SaveCanvas()
{
    if (!Canvas)
        return;
    Canvas->save();
    Canvas->setRenderHint(QPainter::Antialiasing, false);
    Canvas->setCompositionMode(QPainter::CompositionMode_SourceOver);
    Canvas->setBrush(Qt::NoBrush);
    fFontFamily = Canvas->font().family();
    fFontValid = false;
    fLastColor = fLastWeight = -1;
    fIgnoreBoundingBox = false;
    fByBlock = TByBlock();
    fPolyBuf.clear();
    fBatching = false;
}

void TCadModelCanvasDrawer::RestoreCanvas()
{
    // Must come before the painter is restored, or the last polyline would be painted with the
    // caller's pen.
    FlushPolyline();
    if (Canvas)
        Canvas->restore();
    fLastColor = fLastWeight = -1;
}

void TCadModelCanvasDrawer::SaveCanvasSel()
{
    if (!Canvas)
        return;
    Canvas->save();
    Canvas->setRenderHint(QPainter::Antialiasing, false);
    // Not-XOR with black inverts: drawing a grip twice removes it.
    Canvas->setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
    // Filled shapes without outline: an outline over the fill would invert its pixels twice.
    Canvas->setPen(Qt::NoPen);
    Canvas->setBrush(QBrush(Qt::black));
}

void TCadModelCanvasDrawer::RestoreCanvasSel()
{
    if (Canvas)
        Canvas->restore();
    // The painter has its former pen back, so the remembered colour and weight no longer describe
    // it.
    fLastColor = fLastWeight = -1;
}

void TCadModelCanvasDrawer::ResetCanvas()
{
    FlushPolyline();
    fLastColor = fLastWeight = -1;
    fFontValid = false;
}

void TCadModelCanvasDrawer::ClearScreen()
{
    if (Canvas)
        Canvas->fillRect(0, 0, fPixelWidth, fPixelHeight, BlackBackground ? Qt::black : Qt::white);
}

// ---------------------------------------------------------------------------------------------
// Lists and dispatch

void TCadModelCanvasDrawer::DrawDrwLst(const std::shared_ptr<ICadModelEntitiesCollection> &DrwLst)
{
    if (!DrwLst || !Canvas)
        return;
    bool expected = false;
    // One drawing at a time: a call that arrives while another is running returns at once without
    // painting or waiting.
    if (!fWorking.compare_exchange_strong(expected, true, std::memory_order_acq_rel))
        return;
    fStop.store(false, std::memory_order_relaxed);
    SaveCanvas();
    fEntityDrawIndex = 0;
    try {
        const int count = DrwLst->Get_Count();
        bool indexed = false;
        if (UseEntityIndex) {
            if (!fIndex->IsBuiltFor(DrwLst, count))
                fIndex->Build(DrwLst, fStop);
            // Query says whether its candidates can be used; when it returns false, the whole list
            // is walked as if there were no index.
            indexed = fIndex->Query(fMap.MinX, fMap.MinY, fMap.MaxX, fMap.MaxY, fCandidates);
        }
        if (indexed) {
            for (const int i : fCandidates) {
                if (IsStopped())
                    break;
                // DrawListItem fetches the entity by this index, and DrawEntityCheckSize thins out
                // tiny entities by it. Using the list index here, not the position among the
                // candidates, keeps the same dots whichever way the list is walked.
                fEntityDrawIndex = i;
                DrawListItem(*DrwLst);
            }
        } else {
            for (; fEntityDrawIndex < count && !IsStopped(); ++fEntityDrawIndex)
                DrawListItem(*DrwLst);
        }
    } catch (const std::exception &ex) {
        ReportError(QString::fromUtf8(ex.what()));
    } catch (...) {
        ReportError(QString());
    }
    fEntityDrawIndex = 0;
    // An exception inside a block skips the steps that bring the depth down again, so it is zeroed
    // here for the next drawing.
    fBlockDepth = 0;
    RestoreCanvas();
    fWorking.store(false, std::memory_order_release);
}

// The cheap tests come first: the entity's visible flag, then its box, and the layer last.
void TCadModelCanvasDrawer::DrawListItem(ICadModelEntitiesCollection &aList)
{
    const std::shared_ptr<ICadModelEntity> e = aList.Item(fEntityDrawIndex);
    if (e && e->Get_Visible() && !IsCulled(*e))
        DrawEntityCheckLayer(e);
}

void TCadModelCanvasDrawer::InvalidateIndex()
{
    fIndex->Clear();
}

// Shows a failure in the application's thread, as the drawing may run in another. Until a report
// has been delivered, further ones are dropped.
void TCadModelCanvasDrawer::ReportError(const QString &Detail)
{
    // One report at a time: a second failing drawing before the first is shown adds nothing.
    if (fErrorPending->exchange(true))
        return;
    // The lambda works on copies and does not hold the drawer, so a queued report can still be
    // delivered after the drawer is gone.
    auto pending = fErrorPending;
    auto handler = OnDrawError;
    auto deliver = [pending, handler, Detail] {
        const QString message = TranslateUserMsg(QStringLiteral("msgDrawingFailed"),
                                                 QStringLiteral("Wystąpił błąd aplikacji. Zapisz rysunek i zakończ pracę programu."));
        if (handler)
            handler(message, Detail);
        else
            DebugLog(message + QLatin1Char(' ') + Detail);
        pending->store(false);
    };
    QCoreApplication *app = QCoreApplication::instance();
    // In the application's own thread, or without an application object, the report is delivered
    // at once; otherwise it waits in the event queue.
    if (!app || QThread::currentThread() == app->thread())
        deliver();
    else
        QMetaObject::invokeMethod(app, deliver, Qt::QueuedConnection);
}

// Draws a single entity without asking for its visible flag or its layer. Unlike DrawDrwLst it
// passes an exception on to the caller, after restoring the painter.
void TCadModelCanvasDrawer::DrawDrw(const std::shared_ptr<ICadModelEntity> &Drw)
{
    if (!Drw || !Canvas)
        return;
    SaveCanvas();
    try {
        DrawEntity(Drw);
    } catch (...) {
        fBlockDepth = 0;
        RestoreCanvas();
        throw;
    }
    RestoreCanvas();
}

bool TCadModelCanvasDrawer::IsCulled(ICadModelEntity &e)
{
    // Whatever kind the entity is, nothing of it is drawn when its box lies off the view: the
    // box test comes before the layer and the kind are looked at, which costs far more.
    if (fIgnoreBoundingBox)
        return false;
    TCadPoint3D bbMin, bbMax;
    // An entity that cannot give a box is kept here; the later steps decide what to do with it.
    return e.GetBoundingBox(bbMin, bbMax) && !IsBoundingBoxPartialInView(bbMin, bbMax);
}

void TCadModelCanvasDrawer::DrawEntityCheckLayer(const std::shared_ptr<ICadModelEntity> &Drw)
{
    const std::shared_ptr<ICadModelLayer> layer = Drw->GetLayer();
    // An entity without a layer is drawn as if its layer were on.
    if (!layer || layer->Get_LayerOn())
        DrawEntity(Drw);
}

// Symbols, points and texts go directly to their own methods. Members of a complex entity are
// tested for size and box one by one, but their layers are not asked for: the layer of the whole
// decides.
void TCadModelCanvasDrawer::DrawEntity(const std::shared_ptr<ICadModelEntity> &Drw)
{
    switch (Drw->Get_EntityType()) {
    case cmeSymbol:
        DrawSymbolEntity(Drw);
        break;
    case cmePoint:
        DrawPointEntity(Drw);
        break;
    case cmeText:
        DrawTextEntity(Drw);
        break;
    case cmeComplex:
        if (auto complex = std::dynamic_pointer_cast<ICadModelComplexEntity>(Drw)) {
            if (const std::shared_ptr<ICadModelEntities> members = complex->Get_Members()) {
                const int n = members->Get_Count();
                for (int i = 0; i < n && !IsStopped(); ++i)
                    if (const std::shared_ptr<ICadModelEntity> m = members->Item(i))
                        DrawEntityCheckSize(m);
            }
        }
        break;
    default:
        DrawEntityCheckSize(Drw);
        break;
    }
}

// Chooses between a dot, the full shape and nothing by the entity's largest extent in pixels. At 2
// pixels per unit, an extent of 1.5 units is 3 pixels and becomes a dot, while one of 0.2 units is
// 0.4 pixels and is drawn only for list indexes 0, 50, 100 and so on. Members of a complex entity
// share its index, so its tiniest members appear or drop out together.
void TCadModelCanvasDrawer::DrawEntityCheckSize(const std::shared_ptr<ICadModelEntity> &Drw)
{
    TCadPoint3D bbMin, bbMax;
    double largest = 0.0;
    // Coordinates that are not finite are stopped here, before they can reach the pixel
    // arithmetic.
    if (!Drw->GetBoundingBoxAndMaxSize(bbMin, bbMax, largest) || !Finite(bbMin.X, bbMin.Y)
        || !Finite(bbMax.X, bbMax.Y))
        return; // no usable geometry
    const double size = largest * fMap.PixPerUnit;
    if (size <= DotSize) {
        if (fEntityDrawIndex % SampleEvery == 0 || size > SampledSize)
            DrawDotAt(*Drw, bbMin);
        return;
    }
    if (fIgnoreBoundingBox || IsBoundingBoxPartialInView(bbMin, bbMax))
        DrawEntityNoCheckSize(Drw);
}

// Reached only for shapes large enough to be seen and at least partly in view. Kinds not listed
// are not drawn.
void TCadModelCanvasDrawer::DrawEntityNoCheckSize(const std::shared_ptr<ICadModelEntity> &Drw)
{
    switch (Drw->Get_EntityType()) {
    case cmePolyline:
        DrawPolylineEntity(Drw);
        break;
    case cmeArc:
        DrawArcEntity(Drw);
        break;
    case cmeCircle:
        DrawCircleEntity(Drw);
        break;
    case cmeEllipse:
        DrawEllipseEntity(Drw);
        break;
    case cmePolyarc:
        DrawPolyArcEntity(Drw);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Lines

void TCadModelCanvasDrawer::DrawDot(double px, double py)
{
    if (!Finite(px, py) || !Canvas)
        return;
    // A short horizontal dash of two pixels (wider for a wide pen), clipped by the painter.
    if (px < -fPenWidth - 2 || py < -fPenWidth - 2 || px > fPixelWidth + 2 || py > fPixelHeight + 2)
        return;
    FlushPolyline();
    const int x = RoundPixel(px), y = RoundPixel(py);
    if (fPenWidth <= 1)
        Canvas->fillRect(x, y, 2, 1, fPenColor);
    else
        Canvas->fillRect(x - fPenWidth / 2, y - fPenWidth / 2, fPenWidth + 1, fPenWidth, fPenColor);
}

// Paints the gathered polyline in one call and empties the buffer. Calling it with nothing
// gathered does no harm.
void TCadModelCanvasDrawer::FlushPolyline()
{
    if (fPolyBuf.size() >= 2 && Canvas)
        Canvas->drawPolyline(fPolyBuf.constData(), int(fPolyBuf.size()));
    fPolyBuf.clear();
}

void TCadModelCanvasDrawer::MoveLineGeometryTo(double x, double y)
{
    ToPixel(x, y, fPenX, fPenY);
}

// Draws from the remembered pen position and moves it to the new point even when the segment turns
// out to be invisible. The position is kept unrounded, so rounding errors do not add up along a
// polyline.
void TCadModelCanvasDrawer::DrawLineGeometryTo(double x, double y)
{
    double px, py;
    ToPixel(x, y, px, py);
    const double sx = fPenX, sy = fPenY;
    fPenX = px;
    fPenY = py;
    DrawSegmentPixels(sx, sy, px, py);
    // Outside a batch each segment is painted at once; within one, the caller flushes at the end.
    if (!fBatching)
        FlushPolyline();
}

void TCadModelCanvasDrawer::DrawSegmentPixels(double x0, double y0, double x1, double y1)
{
    // Skipping such a piece leaves no gap: its two ends round to the same pixel, so the next
    // segment starts exactly where the last painted one ended.
    if (std::nearbyint(x0) == std::nearbyint(x1) && std::nearbyint(y0) == std::nearbyint(y1))
        return; // both ends on one pixel
    if (!ClipSegmentToRect(x0, y0, x1, y1, fPixelWidth, fPixelHeight))
        return;
    // One repetition covers 100 * repeat / fSclX pixels, so this asks whether it is longer than 5
    // pixels; below that the line is drawn solid. With a repeat of 0.5 units, fSclX = 5 gives 10
    // pixels and the pattern is drawn, while fSclX = 10 gives exactly 5 and it is not.
    if (fDrwLDf && fSclX < 20.0 * PatternRepeat(*fDrwLDf)) {
        DrawPattern(x0, y0, x1, y1);
        return;
    }
    const QPoint a(RoundPixel(x0), RoundPixel(y0)), b(RoundPixel(x1), RoundPixel(y1));
    // Joins the segment to the gathered run when it starts on the run's last pixel. Where a
    // polyline left the surface and came back, the clipped ends differ and a new run begins.
    if (!fPolyBuf.isEmpty() && fPolyBuf.constLast() == a) {
        fPolyBuf.append(b);
        return;
    }
    FlushPolyline();
    fPolyBuf.append(a);
    fPolyBuf.append(b);
}

// Walks the line style along one segment already clipped to the surface, starting with the first
// element. An element's Y is the advance along the line and its X the offset across it; code 254
// draws to the new position, 253 sets a dot there, and other codes only move.
void TCadModelCanvasDrawer::DrawPattern(double ax, double ay, double bx, double by)
{
    FlushPolyline();
    const TLDf &ldf = *fDrwLDf;
    const size_t n = ldf.ElLLst.size();
    double total = 0.0;
    for (const TLDfElement &el : ldf.ElLLst)
        total += el.Y;
    const double sclX = fSclX, sclY = fSclX;
    // A pattern that does not advance (or advances less than a pixel a repetition) is solid:
    // walking it would never end or draw nothing visible.
    const bool solid = n == 0 || !std::isfinite(total) || !(total / sclX >= 1.0);
    const QPointF a(std::nearbyint(ax), std::nearbyint(ay));
    QPointF b(std::nearbyint(bx), std::nearbyint(by));
    if (solid) {
        Canvas->drawLine(a, b);
        return;
    }
    b.setX(a.x() + std::nearbyint((b.x() - a.x()) * (fScale / fScaleY)));
    const double L = std::hypot(b.x() - a.x(), b.y() - a.y());
    if (L == 0.0)
        return;
    // t and o are the pixel steps in x and y for one pattern unit along the line. A level segment
    // of 100 pixels with fSclX = 5 has t = 100 / (100 * 5) = 0.2, o = 0 and end = 500 units, so an
    // advance of 30 units covers 6 pixels.
    const double o = (b.y() - a.y()) / (L * sclX);
    const double t = (b.x() - a.x()) / (L * sclY);
    const double end = L * sclX;
    // Offsets across the line come from the pattern: held near the surface whatever they are.
    auto held = [](double v) { return std::nearbyint(std::clamp(v, -FarPixel, FarPixel)); };
    auto at = [&](double u, double d) { return QPointF(held(a.x() + u * t - d * o), held(a.y() + u * o + d * t)); };
    QPointF pen = a;
    double u = 0.0;
    // The loop ends because each full round advances by at least one pixel; slower patterns were
    // drawn solid above.
    for (size_t k = 0; !IsStopped(); k = (k + 1) % n) {
        const TLDfElement &el = ldf.ElLLst[k];
        const double next = u + el.Y;
        // The element would pass the end of the segment: a dash is cut off at the end, anything
        // else is dropped.
        if (next > end) {
            if (el.Code == 254) {
                const QPointF q(held(b.x() - el.X * o), held(b.y() + el.X * t));
                Canvas->drawLine(pen, q);
            }
            break;
        }
        u = next;
        const QPointF q = at(u, el.X);
        if (el.Code == 253)
            Canvas->fillRect(int(q.x()), int(q.y()), 2, 1, fPenColor);
        else if (el.Code == 254)
            Canvas->drawLine(pen, q);
        pen = q;
    }
}

void TCadModelCanvasDrawer::DrawPolylineEntity(const std::shared_ptr<ICadModelEntity> &Drw)
{
    auto poly = std::dynamic_pointer_cast<ICadModelPolylineEntity>(Drw);
    if (!poly)
        return;
    const int n = poly->Get_VertexCount();
    if (n < 2)
        return;
    const quint8 kind = poly->Get_PolyType();
    // These two kinds are areas and are filled with their holes instead of being drawn as lines.
    if (kind == 4 || kind == 5) {
        DrawShape(*Drw, *poly);
        return;
    }
    SelectEntityPen(*Drw);
    ResolveLineStyle(*Drw);
    const TCadPoint3D first = poly->Get_Vertex(0);
    MoveLineGeometryTo(first.X, first.Y);
    // Batching lets the segments reach the painter as one polyline, which gives proper joins with
    // a wide pen and needs far fewer calls.
    fBatching = true;
    for (int i = 1; i < n && !IsStopped(); ++i) {
        const TCadPoint3D v = poly->Get_Vertex(i);
        DrawLineGeometryTo(v.X, v.Y);
    }
    if (poly->Get_Closed() && !IsStopped())
        DrawLineGeometryTo(first.X, first.Y);
    fBatching = false;
    FlushPolyline();
}

namespace {

// A ring clipped to a frame a little larger than the surface, so that far vertices stay in the
// painter's coordinate range (Sutherland-Hodgman, one edge at a time).
QVector<QPointF> ClipRing(const QVector<QPointF> &aRing, double aWidth, double aHeight)
{
    // The margin of 4 pixels also hides the cut: DrawFilled outlines the clipped ring, and the
    // edges made by the clipping fall outside the surface.
    const double lo = -4.0, right = aWidth + 4.0, bottom = aHeight + 4.0;
    QVector<QPointF> in = aRing, out;
    for (int edge = 0; edge < 4 && !in.isEmpty(); ++edge) {
        auto inside = [&](const QPointF &p) {
            switch (edge) {
            case 0: return p.x() >= lo;
            case 1: return p.x() <= right;
            case 2: return p.y() >= lo;
            default: return p.y() <= bottom;
            }
        };
        auto cross = [&](const QPointF &p, const QPointF &q) {
            const double limit = edge == 0 || edge == 2 ? lo : edge == 1 ? right : bottom;
            const bool vertical = edge < 2;
            // The divisor cannot be zero, because cross is called only for points on opposite
            // sides of the limit. From x = -10 to 6 with the limit -4, tq is 6 / 16 = 0.375. The
            // coordinate is then set to the limit itself, free of rounding, so that the crossing
            // counts as inside.
            const double tq = vertical ? (limit - p.x()) / (q.x() - p.x()) : (limit - p.y()) / (q.y() - p.y());
            QPointF r = p + (q - p) * tq;
            if (vertical)
                r.setX(limit);
            else
                r.setY(limit);
            return r;
        };
        out.clear();
        for (int i = 0; i < in.size(); ++i) {
            // The point before the first one is the last, as the ring is closed without repeating
            // its start.
            const QPointF &cur = in[i], &prev = in[(i + in.size() - 1) % in.size()];
            if (inside(cur)) {
                if (!inside(prev))
                    out.append(cross(prev, cur));
                out.append(cur);
            } else if (inside(prev)) {
                out.append(cross(prev, cur));
            }
        }
        std::swap(in, out);
    }
    return in;
}

// Chords per whole turn of an arc of this many pixels' radius: within about half a pixel.
int ChordsPerTurn(double aRadiusPixels)
{
    // A radius of 100 pixels gets 100 chords, one of 3 pixels still gets 8, and one of 5000 is
    // held at 720.
    return int(std::clamp(aRadiusPixels, 8.0, 720.0));
}

} // namespace

// Turns an area's outline into pixel points without repeating the first at the end. A single point
// that is not finite makes the whole ring fail, because leaving it out would change the shape.
bool TCadModelCanvasDrawer::RingPixels(ICadModelEntity &e, QVector<QPointF> &ring)
{
    ring.clear();
    auto add = [&](double x, double y) {
        double px, py;
        ToPixel(x, y, px, py);
        if (!Finite(px, py))
            return false;
        ring.append(QPointF(px, py));
        return true;
    };
    if (auto circle = dynamic_cast<ICadModelCircleEntity *>(&e); circle && e.Get_EntityType() == cmeCircle) {
        const TCadPoint3D c = circle->Get_InsertionPoint();
        const double r = circle->Get_Radius();
        if (!Finite(c.X, c.Y) || !std::isfinite(r))
            return false;
        const int n = ChordsPerTurn(r * fMap.PixPerUnit);
        for (int i = 0; i < n; ++i) {
            const double g = 2 * std::numbers::pi * i / n;
            if (!add(c.X + r * std::cos(g), c.Y + r * std::sin(g)))
                return false;
        }
        return true;
    }
    auto poly = dynamic_cast<ICadModelVertexListEntity *>(&e);
    if (!poly)
        return false;
    auto arcs = dynamic_cast<ICadModelPolyarcEntity *>(&e);
    const int n = poly->Get_VertexCount();
    ring.reserve(n);
    for (int i = 0; i < n; ++i) {
        const TCadPoint3D p = poly->Get_Vertex(i);
        if (!add(p.X, p.Y))
            return false;
        const double bulge = arcs ? arcs->GetBulge(i) : 0.0;
        // Written as a negated comparison so that a bulge that is not a number also counts as a
        // straight side.
        if (!(std::abs(bulge) >= 1e-5))
            continue;
        const TCadPoint3D q = poly->Get_Vertex((i + 1) % n);
        if (p.X == q.X && p.Y == q.Y)
            continue;
        // The bulge of the last vertex closes the shape back to the first.
        double xc, yc, radius, sweep, start;
        BulgeToArc(p.X, p.Y, q.X, q.Y, bulge, xc, yc, radius, sweep, start);
        // The share of a whole turn decides the number of chords: a quarter turn at a radius of
        // 100 pixels takes 25. At least two are used, so that even a short arc gets a point off
        // the straight line. The loop adds inner points only, as the ends are vertices of the
        // ring.
        const int chords = std::max(2, int(std::ceil(ChordsPerTurn(radius * fMap.PixPerUnit) * std::abs(sweep)
                                                     / (2 * std::numbers::pi))));
        for (int k = 1; k < chords; ++k) {
            const double g = start + sweep * k / chords;
            if (!add(xc + radius * std::cos(g), yc + radius * std::sin(g)))
                return false;
        }
    }
    return true;
}

// The first ring is the outline and the rest are holes. Without an outline nothing is drawn, while
// a hole that cannot be converted is left out and the area is still filled.
void TCadModelCanvasDrawer::DrawShape(ICadModelEntity &e, ICadModelPolylineEntity &poly)
{
    std::vector<QVector<QPointF>> rings(1);
    if (!RingPixels(e, rings[0]))
        return;
    if (const std::shared_ptr<ICadModelPlanarEntities> holes = poly.Interiors()) {
        const int n = holes->Get_Count();
        for (int i = 0; i < n && !IsStopped(); ++i) {
            const std::shared_ptr<ICadModelEntity> hole = holes->Item(i);
            QVector<QPointF> ring;
            if (hole && RingPixels(*hole, ring) && ring.size() >= 3)
                rings.push_back(std::move(ring));
        }
    }
    DrawFilled(e, rings);
}

void TCadModelCanvasDrawer::DrawFilled(ICadModelEntity &e, const std::vector<QVector<QPointF>> &rings)
{
    FlushPolyline();
    // The holes are the rings inside the outer one: filled odd-even, they stay open.
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    for (const QVector<QPointF> &ring : rings) {
        const QVector<QPointF> clipped = ClipRing(ring, fPixelWidth, fPixelHeight);
        if (clipped.size() < 3)
            continue;
        QPolygonF polygon;
        polygon.reserve(clipped.size() + 1);
        // Rounding to whole pixels puts the area's edge on the same pixels that a line along it
        // would use.
        for (const QPointF &p : clipped)
            polygon.append(QPointF(RoundPixel(p.x()), RoundPixel(p.y())));
        polygon.append(polygon.constFirst());
        path.addPolygon(polygon);
    }
    if (!path.isEmpty()) {
        const QColor c = ToQColor(clrcvt(ResolveColor(e)));
        // A patterned hatch shows its boundaries with a light hatching between them, not a
        // solid fill that would hide what lies under it.
        const QString pattern = KvGetValue(e.Get_XDataString(), DxfHatchPatternKey());
        // Only the first comma-separated field names the pattern. No value, or SOLID in any letter
        // case, gives a solid fill.
        const bool patterned = !pattern.isEmpty()
                               && pattern.section(QLatin1Char(','), 0, 0).trimmed().compare(QLatin1String("SOLID"), Qt::CaseInsensitive) != 0;
        Canvas->save();
        QPen pen(c);
        pen.setWidth(0);
        Canvas->setPen(pen);
        Canvas->setBrush(patterned ? QBrush(c, Qt::BDiagPattern) : QBrush(c));
        Canvas->drawPath(path);
        Canvas->restore();
    }
    // Makes the next SelectPen set the pen again after the area.
    fLastColor = fLastWeight = -1;
}

// ---------------------------------------------------------------------------------------------
// Curves

void TCadModelCanvasDrawer::DrawArcPixels(double cx, double cy, double r, double start, double sweep)
{
    if (!(r > 0.0))
        return;
    // A circle is the conic with axes (r, 0) and (0, r), so angles run from the X axis towards the
    // Y axis of the drawing.
    DrawConicPixels(cx, cy, r, 0.0, 0.0, r, start, sweep);
}

void TCadModelCanvasDrawer::DrawConicPixels(double cx, double cy, double ax, double ay, double bx,
                                            double by, double start, double sweep)
{
    // The curve C + cos t a + sin t b of the coordinates being drawn (a circle or an ellipse),
    // t from start by the signed sweep (radians).
    FlushPolyline();
    if (!Finite(cx, cy) || !Finite(ax, ay) || !Finite(bx, by) || !Finite(start, sweep))
        return;
    // Its linear part in pixels: the columns are the pixel vectors of a and b.
    const double m00 = fMap.A * ax + fMap.B * ay, m10 = fMap.C * ax + fMap.D * ay;
    const double m01 = fMap.A * bx + fMap.B * by, m11 = fMap.C * bx + fMap.D * by;
    const double rpx = std::max(std::hypot(m00, m10), std::hypot(m01, m11));
    double pcx, pcy;
    ToPixel(cx, cy, pcx, pcy);
    if (!std::isfinite(rpx) || !Finite(pcx, pcy))
        return;
    // Leaves out curves that lie wholly beyond the surface, before any trigonometry is done.
    if (pcx + rpx < -fPenWidth || pcy + rpx < -fPenWidth || pcx - rpx > fPixelWidth + fPenWidth
        || pcy - rpx > fPixelHeight + fPenWidth)
        return;
    // More than a whole turn would only paint the same pixels again.
    const double span = std::abs(sweep) >= 2 * std::numbers::pi ? 2 * std::numbers::pi : std::abs(sweep);
    const double dir = sweep < 0 ? -1.0 : 1.0;
    if (rpx > LargeArcRadius) {
        // Chords within half a pixel of the curve, each clipped to the surface.
        const double step = 2.0 * std::acos(std::max(0.0, 1.0 - 0.5 / rpx));
        const int n = int(std::min(std::ceil(span / step), 400000.0));
        auto at = [&](double t, double &x, double &y) {
            x = pcx + m00 * std::cos(t) + m01 * std::sin(t);
            y = pcy + m10 * std::cos(t) + m11 * std::sin(t);
        };
        double x0, y0;
        at(start, x0, y0);
        fBatching = true;
        for (int i = 1; i <= n && !IsStopped(); ++i) {
            double x1, y1;
            at(start + dir * span * i / n, x1, y1);
            DrawSegmentPixels(x0, y0, x1, y1);
            x0 = x1;
            y0 = y1;
        }
        fBatching = false;
        FlushPolyline();
        return;
    }
    // Both ends on the same pixel and a sweep below 3 radians: smaller than a pixel.
    const double e = start + sweep;
    const int p1x = int(m00 * std::cos(start) + m01 * std::sin(start));
    const int p1y = int(m10 * std::cos(start) + m11 * std::sin(start));
    const int p2x = int(m00 * std::cos(e) + m01 * std::sin(e)), p2y = int(m10 * std::cos(e) + m11 * std::sin(e));
    // The limit on the sweep matters: a full circle also starts and ends on one pixel but has to
    // be drawn.
    if (p1x == p2x && p1y == p2y && std::abs(sweep) < 3.0)
        return;
    if (rpx < 0.5) {
        Canvas->fillRect(RoundPixel(pcx), RoundPixel(pcy), 1, 1, fPenColor);
        return;
    }
    // The arc of the unit circle, taken to pixels by the linear part (the painter's angles run
    // the other way: its point at angle -t is (cos t, sin t)).
    QPainterPath path;
    const QRectF unit(-1, -1, 2, 2);
    if (span >= 2 * std::numbers::pi) {
        path.addEllipse(unit);
    } else {
        // A start of pi / 2 becomes -90 degrees, which is the painter's point (0, 1), the same as
        // (cos, sin) of the start. The sweep changes its sign for the same reason.
        const double startDeg = -start * 180.0 / std::numbers::pi;
        path.arcMoveTo(unit, startDeg);
        path.arcTo(unit, startDeg, -dir * span * 180.0 / std::numbers::pi);
    }
    // The path is taken to pixels before it is stroked, so the pen keeps an even width on an
    // ellipse. QTransform takes the pixel vector of a first, then that of b, then the centre.
    Canvas->strokePath(QTransform(m00, m10, m01, m11, pcx, pcy).map(path), fPen);
}

void TCadModelCanvasDrawer::DrawCircleEntity(const std::shared_ptr<ICadModelEntity> &Drw)
{
    auto circle = std::dynamic_pointer_cast<ICadModelCircleEntity>(Drw);
    if (!circle)
        return;
    const TCadPoint3D c = circle->Get_InsertionPoint();
    const double r = circle->Get_Radius();
    if (!Finite(c.X, c.Y) || !std::isfinite(r))
        return;
    const quint8 kind = circle->Get_PolyType();
    // A filled circle goes through the ring code like other areas; the rest of this method draws
    // the outline only.
    if (kind == 4 || kind == 5) {
        std::vector<QVector<QPointF>> rings(1);
        if (RingPixels(*Drw, rings[0]))
            DrawFilled(*Drw, rings);
        return;
    }
    SelectEntityPen(*Drw);
    DrawArcPixels(c.X, c.Y, r, 0.0, 2 * std::numbers::pi);
}

void TCadModelCanvasDrawer::DrawArcEntity(const std::shared_ptr<ICadModelEntity> &Drw)
{
    auto arc = std::dynamic_pointer_cast<ICadModelArcEntity>(Drw);
    if (!arc)
        return;
    const TCadPoint3D c = arc->Get_InsertionPoint();
    if (!Finite(c.X, c.Y))
        return;
    SelectEntityPen(*Drw);
    // The sweep keeps its sign, which gives the direction of the arc.
    DrawArcPixels(c.X, c.Y, arc->Get_Radius(), arc->Get_StartAngle(), arc->Get_SweepAngle());
}

void TCadModelCanvasDrawer::DrawEllipseEntity(const std::shared_ptr<ICadModelEntity> &Drw)
{
    auto ellipse = std::dynamic_pointer_cast<ICadModelEllipseEntity>(Drw);
    if (!ellipse)
        return;
    const TCadPoint3D c = ellipse->Get_InsertionPoint();
    const double major = ellipse->Get_MajorRadius(), minor = ellipse->Get_MinorRadius();
    const double rot = ellipse->Get_Rotation();
    if (!Finite(c.X, c.Y) || !std::isfinite(major) || !std::isfinite(minor) || !std::isfinite(rot)
        || !(major > 0.0) || minor < 0.0)
        return;
    SelectEntityPen(*Drw);
    // The ellipse's own axes: the major one points along (sin R, cos R), the minor one a quarter
    // turn to its left.
    const double ux = std::sin(rot), uy = std::cos(rot);
    if (!ellipse->IsPartial()) {
        DrawConicPixels(c.X, c.Y, major * ux, major * uy, -minor * uy, minor * ux, 0.0, 2 * std::numbers::pi);
        return;
    }
    // The arc runs from the start parameter forward to the start less the sweep, as the
    // entity's own end point and box have it; a sweep of whole turns is the whole ellipse.
    const double start = ellipse->Get_StartAngle(), sweep = ellipse->Get_SweepAngle();
    if (!std::isfinite(start) || !std::isfinite(sweep))
        return;
    double span = FloatMod(-sweep, 2 * std::numbers::pi, true);
    // A whole turn stored as 6.28318531 exceeds 2 pi by about 3e-9, so its remainder is almost
    // nothing; without this test the full ellipse would vanish. A sweep of zero is therefore a
    // whole ellipse too.
    if (span <= WholeTurnTolerance || span >= 2 * std::numbers::pi - WholeTurnTolerance)
        span = 2 * std::numbers::pi;
    DrawConicPixels(c.X, c.Y, major * ux, major * uy, -minor * uy, minor * ux, start, span);
}

void TCadModelCanvasDrawer::DrawPolyArcEntity(const std::shared_ptr<ICadModelEntity> &Drw)
{
    auto poly = std::dynamic_pointer_cast<ICadModelPolyarcEntity>(Drw);
    if (!poly || poly->Get_VertexCount() < 2)
        return;
    if (const quint8 kind = poly->Get_PolyType(); kind == 4 || kind == 5) {
        DrawShape(*Drw, *poly);
        return;
    }
    SelectEntityPen(*Drw);
    ResolveLineStyle(*Drw);
    DrawPolyArcEntityGeometry(poly);
}

// Draws the sides one after another, each straight or as an arc by the bulge kept with its first
// vertex.
void TCadModelCanvasDrawer::DrawPolyArcEntityGeometry(const std::shared_ptr<ICadModelPolyarcEntity> &Drw)
{
    const int n = Drw->Get_VertexCount();
    if (n < 2)
        return;
    auto piece = [&](const TCadPoint3D &p, const TCadPoint3D &q, double bulge) {
        // Too flat a bulge has no usable radius, and equal ends have no chord to bend, so both are
        // drawn as straight pieces.
        if (!(std::abs(bulge) >= 1e-5) || (p.X == q.X && p.Y == q.Y)) {
            DrawLineGeometryTo(q.X, q.Y);
            return;
        }
        double xc, yc, radius, sweep, start;
        BulgeToArc(p.X, p.Y, q.X, q.Y, bulge, xc, yc, radius, sweep, start);
        DrawArcPixels(xc, yc, radius, start, sweep);
        // The arc does not move the pen position, so it is set to the arc's end by hand for the
        // next straight side.
        MoveLineGeometryTo(q.X, q.Y);
    };
    TCadPoint3D prev = Drw->Get_Vertex(0);
    const TCadPoint3D first = prev;
    MoveLineGeometryTo(prev.X, prev.Y);
    fBatching = true;
    for (int i = 1; i < n && !IsStopped(); ++i) {
        const TCadPoint3D v = Drw->Get_Vertex(i);
        piece(prev, v, Drw->GetBulge(i - 1));
        prev = v;
    }
    if (Drw->Get_Closed() && !IsStopped())
        piece(prev, first, Drw->GetBulge(n - 1));
    fBatching = false;
    FlushPolyline();
}

// ---------------------------------------------------------------------------------------------
// Points and grips

void TCadModelCanvasDrawer::DrawPointEntity(const std::shared_ptr<ICadModelEntity> &Drw)
{
    auto point = std::dynamic_pointer_cast<ICadModelInsertionPointEntity>(Drw);
    if (!point)
        return;
    DrawDotAt(*Drw, point->Get_InsertionPoint());
}

void TCadModelCanvasDrawer::DrawDotAt(ICadModelEntity &e, const TCadPoint3D &p)
{
    // Drops dots outside the visible rectangle, unless boxes are being ignored, before a pen is
    // selected for them.
    if (!Finite(p.X, p.Y) || !(fIgnoreBoundingBox || IsPointInView(p.X, p.Y)))
        return;
    SelectEntityPen(e);
    double px, py;
    ToPixel(p.X, p.Y, px, py);
    DrawDot(px, py);
}

// Paints one square grip with the brush and inverting mode set by SaveCanvasSel.
void TCadModelCanvasDrawer::DrawPntSelection(const TCadPoint3D &Pnt)
{
    if (!Canvas || !Finite(Pnt.X, Pnt.Y) || !(fIgnoreBoundingBox || IsPointInView(Pnt.X, Pnt.Y)))
        return;
    double px, py;
    ToPixel(Pnt.X, Pnt.Y, px, py);
    // Keeps the values within the range of int; the negated form also turns away a value that is
    // not a number.
    if (!(std::abs(px) < FarPixel && std::abs(py) < FarPixel))
        return;
    const int x = RoundPixel(px), y = RoundPixel(py);
    Canvas->drawRect(QRect(x - BoxHalfSize, y - BoxHalfSize, 2 * BoxHalfSize, 2 * BoxHalfSize));
}

// Marks an entity that is selected and whose layer is on. Lists of vertices get a grip at each
// vertex, arcs at both ends and the centre, and placed entities at their insertion point.
void TCadModelCanvasDrawer::DrawDrwSelection(const std::shared_ptr<ICadModelEntity> &Drw)
{
    if (!Drw || !Canvas || !Drw->Get_Selected())
        return;
    if (const std::shared_ptr<ICadModelLayer> layer = Drw->GetLayer(); layer && !layer->Get_LayerOn())
        return;
    switch (Drw->Get_EntityType()) {
    case cmePolyline:
    case cmePolyarc:
        if (auto poly = std::dynamic_pointer_cast<ICadModelVertexListEntity>(Drw)) {
            const int n = poly->Get_VertexCount();
            for (int i = 0; i < n && !IsStopped(); ++i)
                DrawPntSelection(poly->Get_Vertex(i));
        }
        break;
    case cmeArc:
        if (auto arc = std::dynamic_pointer_cast<ICadModelArcEntity>(Drw)) {
            DrawPntSelection(arc->GetStartPoint());
            DrawPntSelection(arc->GetEndPoint());
            DrawPntSelection(arc->Get_InsertionPoint());
        }
        break;
    case cmeSymbol:
    case cmePoint:
    case cmeCircle:
    case cmeEllipse:
        if (auto placed = std::dynamic_pointer_cast<ICadModelInsertionPointEntity>(Drw))
            DrawPntSelection(placed->Get_InsertionPoint());
        break;
    case cmeText:
        if (auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(Drw)) {
            TCadPoint3D c[4];
            text->GetTextBox(c[0], c[1], c[2], c[3]);
            QPolygonF box;
            for (const TCadPoint3D &p : c) {
                double px, py;
                ToPixel(p.X, p.Y, px, py);
                if (!Finite(px, py))
                    return;
                // Far corners are held near the surface; the shape of what shows stays.
                box.append(QPointF(std::clamp(px, -FarPixel, FarPixel), std::clamp(py, -FarPixel, FarPixel)));
            }
            // The box is painted first and the circle inverts again: where it lies over the box it
            // shows as a hole, and outside the box it is filled.
            Canvas->drawPolygon(box);
            const TCadPoint3D ins = text->Get_InsertionPoint();
            if (Finite(ins.X, ins.Y) && (fIgnoreBoundingBox || IsPointInView(ins.X, ins.Y))) {
                double px, py;
                ToPixel(ins.X, ins.Y, px, py);
                if (std::abs(px) < FarPixel && std::abs(py) < FarPixel)
                    Canvas->drawEllipse(QRect(RoundPixel(px) - 4, RoundPixel(py) - 4, 8, 8));
            }
        }
        break;
    default:
        break;
    }
}

// Draws the grips of the whole list in inverting mode, so a second call with the same view and
// selection removes them. The grip state is restored after a failure too, and the failure is
// reported, not passed on.
void TCadModelCanvasDrawer::DrawDrwLstSelection(const std::shared_ptr<ICadModelEntitiesCollection> &DrwLst)
{
    if (!DrwLst || !Canvas)
        return;
    fStop.store(false, std::memory_order_relaxed);
    SaveCanvasSel();
    try {
        const int n = DrwLst->Get_Count();
        for (int i = 0; i < n && !IsStopped(); ++i)
            if (const std::shared_ptr<ICadModelEntity> e = DrwLst->Item(i))
                DrawDrwSelection(e);
    } catch (const std::exception &ex) {
        ReportError(QString::fromUtf8(ex.what()));
    } catch (...) {
        ReportError(QString());
    }
    RestoreCanvasSel();
}
