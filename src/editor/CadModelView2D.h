// The world-to-screen mapping of one 2D view of the built-in editor: a centre in drawing units,
// the size of the drawing surface in pixels and a scale in drawing units per pixel. From these it
// keeps the visible world rectangle, converts points between pixels and drawing units, and zooms.
//
// Screen coordinates start in the top left corner of the surface, X to the right and Y down;
// world Y grows upwards.
#pragma once

#include "CadTypes.h"

/// \brief One 2D view: centre, surface size and scale, with the visible rectangle derived.
///
/// Every change of centre, size or scale recomputes the derived values at once, so readers may
/// take the edges directly. The scale always stays inside [MinScale, MaxScale] and the surface
/// is at least one pixel in each direction, so that no conversion divides by zero.
class TCadModelView2D
{
public:
    /// \brief Finest scale (drawing units per pixel) a view takes: 0.01 mm per pixel.
    static constexpr double MinScale = 1e-5;
    /// \brief Coarsest scale a view takes.
    static constexpr double MaxScale = 1e9;

    /// \brief Scale 1, surface 1 x 1 pixel, centre (0, 0, 0).
    TCadModelView2D();

    TCadPoint3D Center() const { return fCenter; }
    void SetCenter(const TCadPoint3D &value);
    /// \brief Drawing units per pixel along X.
    double Scale() const { return fScaleX; }
    /// \brief Takes the value clamped into [MinScale, MaxScale]; a value that is not a positive
    /// number keeps the scale in force.
    void SetScale(double value);
    /// \brief Ratio of the Y scale to the X scale (1 unless set otherwise).
    double ScaleYToX() const { return fScaleYToX; }
    /// \brief A value that is not a positive number is ignored.
    void SetScaleYToX(double value);
    int PixelWidth() const { return fPixelWidth; }
    /// \brief Values below 1 are taken as 1.
    void SetPixelWidth(int value);
    int PixelHeight() const { return fPixelHeight; }
    void SetPixelHeight(int value);

    /// \brief Drawing units per pixel along Y.
    double ScaleY() const { return fScaleY; }
    double Width() const { return fWidth; }
    double Height() const { return fHeight; }
    double MinX() const { return fMinX; }
    double MaxX() const { return fMaxX; }
    double MinY() const { return fMinY; }
    double MaxY() const { return fMaxY; }

    /// \brief The world point of a pixel position (no rounding).
    void ScreenToWorld(int scrnx, int scrny, double &xworld, double &yworld) const;
    void ScreenToWorld(double scrnx, double scrny, double &xworld, double &yworld) const;
    /// \brief The pixel of a world point, rounded half to even; positions beyond the integer
    /// range are held at its ends.
    void WorldToScreen(double xworld, double yworld, int &scrnx, int &scrny) const;
    /// \brief The point lies in the visible rectangle, edges included.
    bool IsPtInView(double xworld, double yworld) const;

    /// \brief Magnifies by factor about Zoompoint, which keeps its place on the screen; a factor
    /// above 1 magnifies. When the scale limit cuts the zoom short, the point still keeps its place.
    void Zoom(const TCadPoint3D &Zoompoint, double factor);
    /// \brief Fits the world rectangle into the surface (corners in any order); the other
    /// direction shows more. A rectangle of no extent only centres the view and keeps the scale.
    void ZoomWindow(const TCadPoint3D &MinPoint, const TCadPoint3D &MaxPoint);
    void ZoomWindow(double MinPointX, double MinPointY, double MaxPointX, double MaxPointY);

private:
    void UpdateExtents();

    TCadPoint3D fCenter;
    int fPixelWidth = 1;
    int fPixelHeight = 1;
    double fScaleX = 1.0;
    double fScaleYToX = 1.0;
    double fWidth = 0.0;
    double fHeight = 0.0;
    double fMinX = 0.0;
    double fMaxY = 0.0;
    double fMaxX = 0.0;
    double fMinY = 0.0;
    double fScaleY = 1.0;
};
