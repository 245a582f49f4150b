// The canvas drawer's texts and block references.
#include "CadModelCanvasDrawer.h"

#include "CadModelCanvasDrawer_p.h"
#include "CadModelDxfReader.h"
#include "CadModelDxfWriter.h"
#include "KeyValueString.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <cmath>
#include <numbers>

namespace {

// Distance of the lines of a multi-line text, in text heights.
constexpr double MTextLineSpacing = 5.0 / 3.0;
// Texts smaller than this many pixels are shown as their box.
constexpr int SmallTextHeight = 5;
// Letters taller than this are not rendered as glyphs (nothing readable would show, and the
// font engine would work on enormous outlines): the box is drawn instead.
constexpr double LargestTextHeight = 16384.0;
// Texts placed farther off the surface than this many pixels are not drawn as glyphs.
constexpr double FarText = 1e7;

enum class THAlign { Left, Center, Right };
enum class TVAlign { Baseline, Top, Bottom, Middle };

/// The alignment code of a text as the painter places it; codes not listed are baseline-left.
void TextAlignment(int code, THAlign &h, TVAlign &v)
{
    h = THAlign::Left;
    v = TVAlign::Baseline;
    switch (code) {
    case 1: h = THAlign::Center; break;
    case 2: h = THAlign::Right; break;
    case 4: case 10: v = TVAlign::Middle; h = THAlign::Center; break;
    case 9: v = TVAlign::Middle; break;
    case 11: v = TVAlign::Middle; h = THAlign::Right; break;
    case 6: v = TVAlign::Top; break;
    case 7: v = TVAlign::Top; h = THAlign::Center; break;
    case 8: v = TVAlign::Top; h = THAlign::Right; break;
    case 12: v = TVAlign::Bottom; break;
    case 13: v = TVAlign::Bottom; h = THAlign::Center; break;
    case 14: v = TVAlign::Bottom; h = THAlign::Right; break;
    default: break;
    }
}

} // namespace

void TCadModelCanvasDrawer::DrawTextBoxOutline(ICadModelTextEntity &text)
{
    TCadPoint3D bl, tl, tr, br;
    text.GetTextBox(bl, tl, tr, br);
    fDrwLDf = nullptr;
    MoveLineGeometryTo(bl.X, bl.Y);
    fBatching = true;
    DrawLineGeometryTo(tl.X, tl.Y);
    DrawLineGeometryTo(tr.X, tr.Y);
    DrawLineGeometryTo(br.X, br.Y);
    DrawLineGeometryTo(bl.X, bl.Y);
    fBatching = false;
    FlushPolyline();
}

void TCadModelCanvasDrawer::SelectTextFont(int height, int angle10, bool underline)
{
    if (fFontValid && height == fLastFontHeight && angle10 == fLastFontAngle
        && underline == fLastFontUnderline)
        return;
    fFont = QFont(fFontFamily);
    fFont.setPixelSize(height);
    fFont.setWeight(QFont::Normal);
    fFont.setUnderline(underline);
    fFontValid = true;
    fLastFontHeight = height;
    fLastFontAngle = angle10;
    fLastFontUnderline = underline;
    const QFontMetricsF metrics(fFont);
    fFontAscent = metrics.ascent();
    fFontDescent = metrics.descent();
    Canvas->setFont(fFont);
}

void TCadModelCanvasDrawer::DrawTextEntity(const std::shared_ptr<ICadModelEntity> &Drw)
{
    auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(Drw);
    if (!text || !Canvas)
        return;
    const double hpx = text->Get_Height() * GlobalTextScale * fMap.PixPerUnitY;
    if (!std::isfinite(hpx) || std::nearbyint(hpx) <= 1)
        return;
    if (!fIgnoreBoundingBox) {
        TCadPoint3D bbMin, bbMax;
        if (!Drw->GetBoundingBox(bbMin, bbMax) || !IsBoundingBoxPartialInView(bbMin, bbMax))
            return;
    }
    SelectEntityPen(*Drw);
    if (hpx < SmallTextHeight || hpx > LargestTextHeight) {
        DrawTextBoxOutline(*text);
        return;
    }
    const TCadPoint3D ins = text->Get_InsertionPoint();
    double px, py;
    ToPixel(ins.X, ins.Y, px, py);
    if (!Finite(px, py) || std::abs(px) > FarText || std::abs(py) > FarText)
        return;
    FlushPolyline();
    const int h = int(std::nearbyint(hpx));
    // The direction of the block's X axis on the screen adds to the text's own rotation.
    const double viewRotation = std::atan2(-fMap.C, fMap.A);
    const double angle = text->Get_Rotation() + viewRotation;
    const int angle10 = int(std::nearbyint(std::remainder(angle * 180.0 / std::numbers::pi, 360.0) * 10.0));

    QString s = text->Get_TextString();
    bool underline = false;
    if (s.contains(QLatin1String("%%")) && s.contains(QLatin1String("%%u"), Qt::CaseInsensitive)) {
        s.remove(QLatin1String("%%u"), Qt::CaseInsensitive);
        underline = true;
    }
    SelectTextFont(h, angle10, underline);

    const QStringList lines = MTextPlainLines(s);
    THAlign ha;
    TVAlign va;
    TextAlignment(text->Get_Alignment(), ha, va);
    // Lines follow one another downwards at the spacing of multi-line texts; a text aligned at
    // its bottom grows upwards from its insertion point.
    const double spacing = h * MTextLineSpacing;
    double dy0 = 0.0;
    if (va == TVAlign::Top)
        dy0 = fFontAscent;
    else if (va == TVAlign::Bottom)
        dy0 = -fFontDescent - spacing * double(lines.size() - 1);
    else if (va == TVAlign::Middle)
        dy0 = fFontAscent / 2;
    // An aligned (3) or fitted (5) text runs the length of its baseline from its insertion
    // point: fitted ones are stretched along it, aligned ones scaled whole.
    double stretchX = 1.0, stretchY = 1.0;
    const int alignment = text->Get_Alignment();
    if ((alignment == 3 || alignment == 5) && lines.size() == 1 && !lines.front().isEmpty()) {
        bool ok = false;
        const double baseline = KvGetValue(Drw->Get_XDataString(), DxfTextBaselineKey()).toDouble(&ok);
        const double advance = QFontMetricsF(fFont).horizontalAdvance(lines.front());
        if (ok && baseline > 0 && advance > 0) {
            const double factor = baseline * fMap.PixPerUnitY / advance;
            if (std::isfinite(factor) && factor > 0) {
                stretchX = factor;
                if (alignment == 3)
                    stretchY = factor;
            }
        }
    }

    QTransform placement;
    placement.translate(px, py);
    placement.rotate(-angle10 / 10.0);
    placement.scale(stretchX, stretchY);
    const QTransform base = Canvas->worldTransform();
    Canvas->setWorldTransform(placement, true);
    const QFontMetricsF metrics(fFont);
    for (qsizetype k = 0; k < lines.size(); ++k) {
        const QString &line = lines[k];
        const double dy = dy0 + spacing * double(k);
        double dx = 0.0, advance = 0.0;
        if (ha != THAlign::Left || text->Get_Mask())
            advance = metrics.horizontalAdvance(line);
        if (ha == THAlign::Center)
            dx = -advance / 2;
        else if (ha == THAlign::Right)
            dx = -advance;
        if (text->Get_Mask())
            Canvas->fillRect(QRectF(dx, dy - fFontAscent, advance, fFontAscent + fFontDescent),
                             BlackBackground ? Qt::black : Qt::white);
        if (line.isEmpty())
            continue;
        if (fFontOutlined) {
            QPainterPath path;
            path.addText(QPointF(dx, dy), fFont, line);
            Canvas->strokePath(path, fPen);
        } else {
            Canvas->drawText(QPointF(dx, dy), line);
        }
    }
    Canvas->setWorldTransform(base);
}

void TCadModelCanvasDrawer::DrawSymbolEntity(const std::shared_ptr<ICadModelEntity> &Drw)
{
    auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(Drw);
    if (!symbol || fBlockDepth >= MaxBlockNesting)
        return;
    const TCadPoint3D ins = symbol->Get_InsertionPoint();
    auto dotAt = [&](const TCadPoint3D &p) { DrawDotAt(*Drw, p); };
    TCadPoint3D bbMin, bbMax;
    double largest = 0.0;
    if (!Drw->GetBoundingBoxAndMaxSize(bbMin, bbMax, largest) || !Finite(bbMin.X, bbMin.Y)
        || !Finite(bbMax.X, bbMax.Y)) {
        // No box: the block is missing or empty; its place is marked.
        dotAt(ins);
        return;
    }
    const double size = largest * GlobalSymbolScale * fMap.PixPerUnit;
    if (size <= 4.0) {
        if (size > 0.8)
            dotAt(bbMin);
        return;
    }
    if (!fIgnoreBoundingBox && !IsBoundingBoxPartialInView(bbMin, bbMax))
        return;
    const std::shared_ptr<ICadModelBlock> block = symbol->GetBlock();
    if (!block || block->Get_Count() == 0) {
        dotAt(ins);
        return;
    }
    DrawSymbolContent(*symbol, block, IsBoundingBoxInView(bbMin, bbMax));
}

void TCadModelCanvasDrawer::DrawSymbolContent(ICadModelSymbolEntity &s,
                                              const std::shared_ptr<ICadModelBlock> &block, bool wholeInView)
{
    const TCadPoint3D ins = s.Get_InsertionPoint();
    const double rot = s.Get_Rotation();
    const double sx = s.Get_XScale() * GlobalSymbolScale, sy = s.Get_YScale() * GlobalSymbolScale;
    if (!Finite(ins.X, ins.Y) || !std::isfinite(rot) || !Finite(sx, sy) || sx == 0.0 || sy == 0.0)
        return; // no usable placement

    // The reference's colour, weight and style, resolved where the reference itself stands.
    TByBlock inner = fByBlock;
    if (const std::shared_ptr<ICadModelLayer> layer = s.GetLayer()) {
        inner.LayerColor = ShownLayerColor(*layer);
        inner.LayerWeight = layer->Get_Lineweight();
        inner.LayerLDf = layer->GetLinetypeDefinition();
    }
    inner.Color = ResolveColor(s);
    inner.Weight = ResolveLineweight(s);
    ResolveLineStyle(s);
    inner.LDf = fDrwLDf;
    inner.IsBlock = true;

    const TMapping outerMap = fMap;
    const TByBlock outerByBlock = fByBlock;
    const bool outerIgnore = fIgnoreBoundingBox;
    const double outerSclX = fSclX;

    // Block coordinates to pixels: the outer mapping after rotation and scales, about the
    // insertion point moved into block coordinates.
    const double cr = std::cos(rot), sr = std::sin(rot);
    TMapping m = outerMap;
    m.A = outerMap.A * cr * sx + outerMap.B * sr * sx;
    m.B = -outerMap.A * sr * sy + outerMap.B * cr * sy;
    m.C = outerMap.C * cr * sx + outerMap.D * sr * sx;
    m.D = -outerMap.C * sr * sy + outerMap.D * cr * sy;
    const double ox = outerMap.Ox - ins.X, oy = outerMap.Oy - ins.Y;
    m.Ox = (cr * ox + sr * oy) / sx;
    m.Oy = (-sr * ox + cr * oy) / sy;
    m.PixPerUnit = std::max(std::hypot(m.A, m.C), std::hypot(m.B, m.D));
    m.PixPerUnitY = std::hypot(m.B, m.D);
    fMap = m;
    UpdateVisibleRect();
    fByBlock = inner;
    fIgnoreBoundingBox = outerIgnore || wholeInView;
    ++fBlockDepth;

    auto restore = [&] {
        --fBlockDepth;
        fMap = outerMap;
        fByBlock = outerByBlock;
        fIgnoreBoundingBox = outerIgnore;
        fSclX = outerSclX;
    };
    try {
        const int n = block->Get_Count();
        for (int i = 0; i < n && !IsStopped(); ++i)
            if (const std::shared_ptr<ICadModelEntity> e = block->Item(i); e && !IsCulled(*e))
                DrawEntity(e);
    } catch (...) {
        restore();
        throw;
    }
    restore();
}
