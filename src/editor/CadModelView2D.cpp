/*
 * Maps between drawing units and surface pixels for one view. The setters, Zoom and ZoomWindow
 * change the primary values (centre, X scale, Y-to-X ratio, pixel size) and then call
 * UpdateExtents, which derives the Y scale, the world size and the four edges. Conversions and
 * IsPtInView read those derived values, so a change that skips UpdateExtents leaves them working
 * on the previous view.
 */
#include "CadModelView2D.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

/// Round half to even (the floating-point unit's default mode), held inside the int range.
int RoundToInt(double v)
{
    constexpr double lo = double(std::numeric_limits<int>::min());
    constexpr double hi = double(std::numeric_limits<int>::max());
    // Converting NaN to int is undefined, so it is settled before the cast.
    if (std::isnan(v))
        return 0;
    return int(std::clamp(std::nearbyint(v), lo, hi));
}

} // namespace

TCadModelView2D::TCadModelView2D()
{
    UpdateExtents();
}

void TCadModelView2D::SetCenter(const TCadPoint3D &value)
{
    if (!std::isfinite(value.X) || !std::isfinite(value.Y))
        return;
    fCenter = value;
    UpdateExtents();
}

void TCadModelView2D::SetScale(double value)
{
    // Infinity passes this test and becomes MaxScale in the clamp; SetScaleYToX has no clamp and
    // so rejects it.
    if (!(value > 0.0) || std::isnan(value))
        return;
    fScaleX = std::clamp(value, MinScale, MaxScale);
    UpdateExtents();
}

void TCadModelView2D::SetScaleYToX(double value)
{
    if (!(value > 0.0) || !std::isfinite(value))
        return;
    fScaleYToX = value;
    UpdateExtents();
}

void TCadModelView2D::SetPixelWidth(int value)
{
    fPixelWidth = std::max(value, 1);
    UpdateExtents();
}

void TCadModelView2D::SetPixelHeight(int value)
{
    fPixelHeight = std::max(value, 1);
    UpdateExtents();
}

void TCadModelView2D::UpdateExtents()
{
    // The Y scale comes first because the height uses it. With scale 0.5, 800 pixels across and
    // centre X 100, the width is 400 and the edges are -100 and 300.
    fScaleY = fScaleX * fScaleYToX;
    fWidth = fPixelWidth * fScaleX;
    fHeight = fPixelHeight * fScaleY;
    fMinX = fCenter.X - fWidth / 2;
    fMaxX = fCenter.X + fWidth / 2;
    fMinY = fCenter.Y - fHeight / 2;
    fMaxY = fCenter.Y + fHeight / 2;
}

void TCadModelView2D::ScreenToWorld(int scrnx, int scrny, double &xworld, double &yworld) const
{
    ScreenToWorld(double(scrnx), double(scrny), xworld, yworld);
}

void TCadModelView2D::ScreenToWorld(double scrnx, double scrny, double &xworld, double &yworld) const
{
    xworld = scrnx * fScaleX + fMinX;
    // Measured down from the top edge, since screen Y grows downwards.
    yworld = fMaxY - scrny * fScaleY;
}

void TCadModelView2D::WorldToScreen(double xworld, double yworld, int &scrnx, int &scrny) const
{
    scrnx = RoundToInt((xworld - fMinX) / fScaleX);
    scrny = RoundToInt((fMaxY - yworld) / fScaleY);
}

bool TCadModelView2D::IsPtInView(double xworld, double yworld) const
{
    return fMinX <= xworld && xworld <= fMaxX && fMinY <= yworld && yworld <= fMaxY;
}

void TCadModelView2D::Zoom(const TCadPoint3D &Zoompoint, double factor)
{
    if (!(factor > 0.0) || !std::isfinite(factor) || !std::isfinite(Zoompoint.X)
        || !std::isfinite(Zoompoint.Y))
        return;
    // The factor the scale limits allow, so that the zoom point keeps its pixel at the limit too.
    const double newScale = std::clamp(fScaleX / factor, MinScale, MaxScale);
    const double effective = fScaleX / newScale;
    TCadPoint3D c;
    // With zoom point 100, centre 60, scale 1 and factor 2, the centre becomes 80: the point was
    // 40 units off at scale 1 and is now 20 off at 0.5, still 40 pixels.
    c.X = Zoompoint.X - (Zoompoint.X - fCenter.X) / effective;
    c.Y = Zoompoint.Y - (Zoompoint.Y - fCenter.Y) / effective;
    c.Z = Zoompoint.Z - (Zoompoint.Z - fCenter.Z) / effective;
    fCenter = c;
    fScaleX = newScale;
    UpdateExtents();
}

void TCadModelView2D::ZoomWindow(const TCadPoint3D &MinPoint, const TCadPoint3D &MaxPoint)
{
    ZoomWindow(MinPoint.X, MinPoint.Y, MaxPoint.X, MaxPoint.Y);
}

void TCadModelView2D::ZoomWindow(double MinPointX, double MinPointY, double MaxPointX, double MaxPointY)
{
    if (!std::isfinite(MinPointX) || !std::isfinite(MinPointY) || !std::isfinite(MaxPointX)
        || !std::isfinite(MaxPointY))
        return;
    // The midpoint does not depend on corner order; the centre's Z stays, whereas Zoom moves it.
    fCenter.X = (MinPointX + MaxPointX) / 2;
    fCenter.Y = (MinPointY + MaxPointY) / 2;
    const double scale = std::max(std::abs(MaxPointY - MinPointY) / fPixelHeight,
                                  std::abs(MaxPointX - MinPointX) / fPixelWidth);
    // A rectangle without extent (one point) only centres the view and keeps the scale.
    fScaleX = scale > 0.0 ? std::clamp(scale, MinScale, MaxScale) : fScaleX;
    UpdateExtents();
}
