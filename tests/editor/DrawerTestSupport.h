// Small drawings for the canvas drawer's tests: a document with layers, lines and blocks,
// rendered into an image and probed pixel by pixel. Each fixture's picture is kept as a test
// artifact, on white and on black.
#pragma once

#include "CadModelCanvasDrawer.h"
#include "CadModelImpl.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace drawertest {

/// A model colour (red in the lowest byte).
constexpr int Rgb(int r, int g, int b)
{
    return r | (g << 8) | (b << 16);
}

inline QRgb ToQRgb(int modelColor)
{
    return qRgb(modelColor & 0xFF, (modelColor >> 8) & 0xFF, (modelColor >> 16) & 0xFF);
}

/// Folder of the pictures: $CARTHIS_TEST_ARTIFACTS, else a folder in the temporary folder.
inline QString ArtifactFolder()
{
    const QString env = qEnvironmentVariable("CARTHIS_TEST_ARTIFACTS");
    const QString folder = env.isEmpty() ? QDir::tempPath() + QStringLiteral("/carthis-test-artifacts") : env;
    QDir().mkpath(folder);
    return folder;
}

/// The view of a render: by default pixel X = world X and pixel Y = height - world Y.
struct TView
{
    int Width = 200, Height = 200;
    double CenterX = 100, CenterY = 100, Scale = 1.0;
};

using TDraw = std::function<void(TCadModelCanvasDrawer &)>;

/// Points the drawer at the painter with the view, and clears the surface.
inline void Prepare(TCadModelCanvasDrawer &aDrawer, QPainter &aPainter, const TView &aView = {},
                  bool aBlack = false)
{
    aDrawer.Canvas = &aPainter;
    aDrawer.BlackBackground = aBlack;
    aDrawer.CadView().SetPixelWidth(aView.Width);
    aDrawer.CadView().SetPixelHeight(aView.Height);
    aDrawer.CadView().SetScale(aView.Scale);
    aDrawer.CadView().SetCenter({aView.CenterX, aView.CenterY, 0});
    aDrawer.SetView();
    aDrawer.ClearScreen();
}

/// Renders with a fresh drawer: clears the surface, then runs aDraw (by default nothing).
inline QImage Render(const TView &aView, bool aBlack, const TDraw &aDraw,
                     TCadModelCanvasDrawer *aDrawer = nullptr)
{
    QImage image(aView.Width, aView.Height, QImage::Format_RGB32);
    image.fill(Qt::gray);
    QPainter painter(&image);
    TCadModelCanvasDrawer own;
    TCadModelCanvasDrawer &drawer = aDrawer ? *aDrawer : own;
    Prepare(drawer, painter, aView, aBlack);
    aDraw(drawer);
    painter.end();
    drawer.Canvas = nullptr;
    return image;
}

inline TDraw DrawList(const std::shared_ptr<ICadModelEntitiesCollection> &aList)
{
    return [aList](TCadModelCanvasDrawer &d) { d.DrawDrwLst(aList); };
}

/// Renders on white and on black and keeps both pictures as editor-<name>-white/black.png.
struct TRenders
{
    QImage White, Black;
};
inline TRenders RenderBoth(const QString &aName, const TView &aView, const TDraw &aDraw)
{
    TRenders r{Render(aView, false, aDraw), Render(aView, true, aDraw)};
    const QDir dir(ArtifactFolder());
    EXPECT_TRUE(r.White.save(dir.filePath(QStringLiteral("editor-%1-white.png").arg(aName)), "PNG"));
    EXPECT_TRUE(r.Black.save(dir.filePath(QStringLiteral("editor-%1-black.png").arg(aName)), "PNG"));
    return r;
}

inline bool IsInk(const QImage &aImage, int x, int y)
{
    const QRgb bg = aImage.pixel(0, 0) == qRgb(0, 0, 0) ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
    return aImage.valid(x, y) && (aImage.pixel(x, y) & 0xFFFFFF) != (bg & 0xFFFFFF);
}

/// The ink of an image as a box; empty when there is none. aBackground is the surface colour.
inline QRect InkBox(const QImage &aImage, QRgb aBackground)
{
    QRect box;
    for (int y = 0; y < aImage.height(); ++y)
        for (int x = 0; x < aImage.width(); ++x)
            if ((aImage.pixel(x, y) & 0xFFFFFF) != (aBackground & 0xFFFFFF))
                box |= QRect(x, y, 1, 1);
    return box;
}

inline int InkCount(const QImage &aImage, QRgb aBackground)
{
    int n = 0;
    for (int y = 0; y < aImage.height(); ++y)
        for (int x = 0; x < aImage.width(); ++x)
            n += (aImage.pixel(x, y) & 0xFFFFFF) != (aBackground & 0xFFFFFF);
    return n;
}

/// A document to draw: the model's own, filled through its interfaces.
struct TScene
{
    std::shared_ptr<CmDocument> Doc = CmDocument::Create();

    std::shared_ptr<ICadModelEntities> Ms() { return Doc->Get_ModelSpace(); }

    std::shared_ptr<ICadModelLayer> Layer(const QString &aName, int aColor)
    {
        auto layer = std::dynamic_pointer_cast<ICadModelLayer>(Doc->Get_Layers()->GetOrCreate(aName));
        layer->Set_DisplayColor(aColor);
        return layer;
    }

    std::shared_ptr<ICadModelBlock> Block(const QString &aName)
    {
        return std::dynamic_pointer_cast<ICadModelBlock>(Doc->Get_Blocks()->GetOrCreate(aName));
    }

    /// A line into aList; aColor -1 keeps the colour it gets (by layer), else its display colour.
    static std::shared_ptr<ICadModelPolylineEntity> Line(ICadModelEntities &aList, double x0, double y0,
                                                         double x1, double y1, int aColor = -1,
                                                         const QString &aLayer = QStringLiteral("0"))
    {
        auto line = aList.Add3DPoly(TCadPoint3DArray{{x0, y0, 0}, {x1, y1, 0}});
        line->Set_LayerName(aLayer);
        if (aColor >= 0)
            line->Set_DisplayColor(aColor);
        else
            line->Set_Color(256);
        line->Set_Lineweight(0);
        return line;
    }
};

} // namespace drawertest
