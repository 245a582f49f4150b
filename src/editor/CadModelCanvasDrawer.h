// The canvas drawer of the built-in editor: paints CAD-model entities with a QPainter (an image
// off screen, the editor's surface, a printer page). It owns the view that maps drawing units to
// pixels, resolves colours, lineweights and line styles by layer and by block as DXF drawings
// define them, draws dashed line styles itself, skips what lies outside the view or is too small
// to see, and draws the grips of selected entities.
//
// A drawing may run on a worker thread: the drawer touches no widget, stops at once when asked
// (StopDrawing, from any thread) and reports an error on the main thread.
#pragma once

#include "CadModelIntf.h"
#include "CadModelView2D.h"

#include <QColor>
#include <QFont>
#include <QPen>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QPainter;
class TCanvasDrawerIndex;

/// \brief Clips the segment (x0, y0)-(x1, y1) to the rectangle 0..w x 0..h in floating point;
/// false when nothing of it lies inside (or a coordinate is not a number). Coordinates of any
/// size are taken: nothing is multiplied in integers.
bool ClipSegmentToRect(double &x0, double &y0, double &x1, double &y1, double w, double h);

/// \brief Paints entities onto the QPainter it is given, through its own view.
class TCadModelCanvasDrawer
{
public:
    /// \brief Half size of a grip square in pixels.
    static constexpr int DefaultBoxHalfSize = 4;
    /// \brief Deepest nesting of block references drawn; deeper (or self-referencing) blocks
    /// are not drawn further.
    static constexpr int MaxBlockNesting = 32;

    TCadModelCanvasDrawer();
    ~TCadModelCanvasDrawer();
    TCadModelCanvasDrawer(const TCadModelCanvasDrawer &) = delete;
    TCadModelCanvasDrawer &operator=(const TCadModelCanvasDrawer &) = delete;

    /// \brief The target; set by the owner before drawing, not owned.
    QPainter *Canvas = nullptr;
    /// \brief Draw on black: black and white are exchanged.
    bool BlackBackground = false;
    /// \brief Draw everything in the surface's colour (erasing what was drawn); the entities'
    /// own colours are left as they are.
    bool DrawInBackground = false;
    /// \brief Global factors for symbol sizes, line-style patterns and text heights.
    double GlobalSymbolScale = 1.0;
    double GlobalLinetypeScale = 1.0;
    double GlobalTextScale = 1.0;
    int BoxHalfSize = DefaultBoxHalfSize;

    /// \brief The view, owned by the drawer; call SetView after every change of it.
    TCadModelView2D &CadView() { return *fCadView; }
    /// \brief Takes the view's state into the drawer; a view scale of 2e-6 or less keeps the
    /// scale in force before.
    void SetView();

    /// \brief Lists are drawn through an index of their entities' boxes, so that a view of a
    /// small part of a large drawing visits only the entities near it. The index is built at the
    /// first drawing of a list and kept while the list and its count stay the same: the owner
    /// calls InvalidateIndex after changing any entity of the list.
    bool UseEntityIndex = false;
    void InvalidateIndex();

    /// \brief Draws the visible entities of the collection in index order; a second call while
    /// one runs returns at once. An error ends the drawing and is reported once (OnDrawError).
    void DrawDrwLst(const std::shared_ptr<ICadModelEntitiesCollection> &DrwLst);
    /// \brief Draws one entity between SaveCanvas and RestoreCanvas.
    void DrawDrw(const std::shared_ptr<ICadModelEntity> &Drw);
    void DrawEntity(const std::shared_ptr<ICadModelEntity> &Drw);
    void DrawEntityCheckLayer(const std::shared_ptr<ICadModelEntity> &Drw);
    void DrawEntityCheckSize(const std::shared_ptr<ICadModelEntity> &Drw);
    void DrawEntityNoCheckSize(const std::shared_ptr<ICadModelEntity> &Drw);
    void DrawPointEntity(const std::shared_ptr<ICadModelEntity> &Drw);
    void DrawPolylineEntity(const std::shared_ptr<ICadModelEntity> &Drw);
    void DrawPolyArcEntity(const std::shared_ptr<ICadModelEntity> &Drw);
    void DrawCircleEntity(const std::shared_ptr<ICadModelEntity> &Drw);
    void DrawArcEntity(const std::shared_ptr<ICadModelEntity> &Drw);
    void DrawEllipseEntity(const std::shared_ptr<ICadModelEntity> &Drw);
    void DrawTextEntity(const std::shared_ptr<ICadModelEntity> &Drw);
    void DrawSymbolEntity(const std::shared_ptr<ICadModelEntity> &Drw);

    /// \brief Sets the pen position to the world point (x, y) without drawing.
    void MoveLineGeometryTo(double x, double y);
    /// \brief Draws from the pen position to the world point (x, y) in the current pen and line
    /// style, clipped to the surface; the pen position becomes (x, y).
    void DrawLineGeometryTo(double x, double y);
    /// \brief The vertices and bulges of a polyline with bulges.
    void DrawPolyArcEntityGeometry(const std::shared_ptr<ICadModelPolyarcEntity> &Drw);

    /// \brief Grips of one selected entity, of the selected entities of a list, of a point.
    /// Grips are inverted pixels: drawing them twice removes them.
    void DrawDrwSelection(const std::shared_ptr<ICadModelEntity> &Drw);
    void DrawDrwLstSelection(const std::shared_ptr<ICadModelEntitiesCollection> &DrwLst);
    void DrawPntSelection(const TCadPoint3D &Pnt);

    void SaveCanvas();
    void RestoreCanvas();
    void SaveCanvasSel();
    void RestoreCanvasSel();
    /// \brief Forgets the pen and font in force, so that the next entity selects its own.
    void ResetCanvas();
    /// \brief Fills the surface with the background (white, or black with BlackBackground).
    void ClearScreen();
    /// \brief The colour to paint (RGB, red in the lowest byte): black and white are the ink and
    /// follow the surface (white on black, black on white); other colours stay.
    int clrcvt(int color) const;
    /// \brief The colour of an AutoCAD colour index (1 to 255) as the CAD programs show it, red
    /// in the lowest byte; 7 is black (the ink). -1 for any other index.
    static int StandardAciColor(int Index);
    /// \brief The colour a layer is shown in: its index's standard colour, else its display colour.
    static int ShownLayerColor(ICadModelLayer &Layer);

    /// \brief Tests against the visible rectangle in the coordinates being drawn (strict).
    bool IsPointInView(double x, double y) const;
    bool IsBoundingBoxInView(const TCadPoint3D &bbMin, const TCadPoint3D &bbMax) const;
    bool IsBoundingBoxPartialInView(const TCadPoint3D &bbMin, const TCadPoint3D &bbMax) const;

    void SetFontOutlined(bool FontOutlined) { fFontOutlined = FontOutlined; }
    /// \brief Asks a running drawing to end; safe from any thread.
    void StopDrawing() { fStop.store(true, std::memory_order_relaxed); }
    bool IsStopped() const { return fStop.load(std::memory_order_relaxed); }
    /// \brief DrawDrwLst is running.
    bool IsWorking() const { return fWorking.load(std::memory_order_acquire); }

    /// \brief Told on the main thread about a drawing that ended on an error, with the message to
    /// show; one report at a time (further errors before it is delivered are not repeated).
    /// Without a handler the message goes to the debug log.
    std::function<void(const QString &Message, const QString &Detail)> OnDrawError;

    /// \brief The pen width a DXF lineweight gives: lineweight div 8 - 1 (at most 1 is the
    /// thinnest pen).
    static int PenWidthOfLineweight(int Lineweight) { return Lineweight / 8 - 1; }

private:
    // From the coordinates being drawn (world, or a block's) to pixels: origin and linear part.
    struct TMapping
    {
        double Ox = 0, Oy = 0;       // the point that maps to pixel (0, 0)
        double A = 1, B = 0, C = 0, D = -1; // px = A dx + B dy, py = C dx + D dy
        double PixPerUnit = 1;       // pixels per drawing unit (the larger axis)
        double PixPerUnitY = 1;      // pixels per unit along the local Y axis (text heights)
        // The visible rectangle in these coordinates.
        double MinX = 0, MinY = 0, MaxX = 0, MaxY = 0;
    };
    struct TByBlock
    {
        int Color = 0, LayerColor = 0;
        int Weight = 0, LayerWeight = 0;
        PLDf LDf = nullptr, LayerLDf = nullptr;
        bool IsBlock = false;
    };

    void ToPixel(double x, double y, double &px, double &py) const
    {
        const double dx = x - fMap.Ox, dy = y - fMap.Oy;
        px = fMap.A * dx + fMap.B * dy;
        py = fMap.C * dx + fMap.D * dy;
    }
    void UpdateVisibleRect();
    bool IsCulled(ICadModelEntity &e);
    int ResolveColor(ICadModelEntity &e);
    int ResolveLineweight(ICadModelEntity &e);
    void ResolveLineStyle(ICadModelEntity &e);
    void SelectEntityPen(ICadModelEntity &e);
    void SelectPen(int color, int weight);
    void FlushPolyline();
    void DrawDot(double px, double py);
    /// A dot in the entity's pen at a point of the coordinates being drawn, when in view.
    void DrawDotAt(ICadModelEntity &e, const TCadPoint3D &p);
    void DrawSegmentPixels(double x0, double y0, double x1, double y1);
    void DrawPattern(double ax, double ay, double bx, double by);
    void DrawArcPixels(double cx, double cy, double r, double start, double sweep);
    void DrawConicPixels(double cx, double cy, double ax, double ay, double bx, double by, double start,
                         double sweep);
    /// The outline of a shape (a polygon, a polyline with bulges, a circle) in pixels.
    bool RingPixels(ICadModelEntity &e, QVector<QPointF> &ring);
    /// A filled shape with its holes open.
    void DrawShape(ICadModelEntity &e, ICadModelPolylineEntity &poly);
    void DrawFilled(ICadModelEntity &e, const std::vector<QVector<QPointF>> &rings);
    void DrawSymbolContent(ICadModelSymbolEntity &s, const std::shared_ptr<ICadModelBlock> &block,
                           bool wholeInView);
    void ReportError(const QString &Detail);
    void DrawTextBoxOutline(ICadModelTextEntity &text);
    void SelectTextFont(int height, int angle10, bool underline);

    void DrawListItem(ICadModelEntitiesCollection &aList);

    std::unique_ptr<TCadModelView2D> fCadView;
    std::unique_ptr<TCanvasDrawerIndex> fIndex;
    std::vector<int> fCandidates;
    TMapping fMap;
    TByBlock fByBlock;
    double fScale = 1.0;   // drawing units per pixel taken from the view (X)
    double fScaleY = 1.0;  // and along Y
    int fPixelWidth = 1;
    int fPixelHeight = 1;
    double fSclX0 = 100.0; // line-style units (hundredths of a unit) per pixel, base
    double fSclX = 100.0;  // and for the current entity
    PLDf fDrwLDf = nullptr;
    bool fIgnoreBoundingBox = false;
    bool fFontOutlined = false;
    int fEntityDrawIndex = 0;
    int fBlockDepth = 0;

    // Pen position of the line being drawn, in pixels (not rounded, not clipped).
    double fPenX = 0, fPenY = 0;
    // Solid pieces that join end to end are drawn as one polyline.
    QVector<QPoint> fPolyBuf;
    bool fBatching = false;

    int fLastColor = -1, fLastWeight = -1;
    QColor fPenColor;
    int fPenWidth = 1;
    QPen fPen;
    QFont fFont;
    QString fFontFamily;
    int fLastFontHeight = -1, fLastFontAngle = 0;
    bool fLastFontUnderline = false;
    bool fFontValid = false;
    double fFontAscent = 0, fFontDescent = 0;

    std::atomic<bool> fStop{false};
    std::atomic<bool> fWorking{false};
    std::shared_ptr<std::atomic<bool>> fErrorPending = std::make_shared<std::atomic<bool>>(false);
};
