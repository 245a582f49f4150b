// The 1M-entity survey drawing of the editor's benchmarks: 8-vertex polylines on layer "DZIALKI",
// lines, points, short texts and references of block "PUNKT", spread over 100 x 60 km in
// national coordinates, always the same (fixed seed).
#pragma once

#include "CadModelIntf.h"

#include <QPointF>
#include <QString>

#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace benchsupport {

constexpr double X0 = 7450000, Y0 = 5570000, ExtentW = 100000, ExtentH = 60000;

inline void FillSurveyDrawing(ICadModelDocument &aDoc, int aCount)
{
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> ux(0, ExtentW), uy(0, ExtentH), step(-6, 6);
    auto ms = aDoc.Get_ModelSpace();
    auto layer = std::dynamic_pointer_cast<ICadModelLayer>(aDoc.Get_Layers()->GetOrCreate("DZIALKI"));
    layer->Set_Color(3);
    auto block = std::dynamic_pointer_cast<ICadModelBlock>(aDoc.Get_Blocks()->GetOrCreate("PUNKT"));
    block->Add3DPoly(TCadPoint3DArray{{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}, {-1, -1, 0}});
    block->Add3DPoly(TCadPoint3DArray{{-1.5, 0, 0}, {1.5, 0, 0}});
    for (int i = 0; i < aCount; ++i) {
        const double x = X0 + ux(rng), y = Y0 + uy(rng);
        const int kind = i % 20;
        if (kind < 8) { // 40% 8-vertex polylines
            TCadPoint3DArray v;
            double px = x, py = y;
            for (int k = 0; k < 8; ++k) {
                v.push_back({px, py, 0});
                px += step(rng);
                py += step(rng);
            }
            ms->Add3DPoly(v)->Set_LayerName("DZIALKI");
        } else if (kind < 13) { // 25% lines
            ms->Add3DPoly(TCadPoint3DArray{{x, y, 0}, {x + step(rng) * 5, y + step(rng) * 5, 0}});
        } else if (kind < 16) { // 15% points
            ms->AddPoint({x, y, 0});
        } else if (kind < 18) { // 10% short texts
            ms->AddText(QString::number(i % 1000), {x, y, 0}, 2.0);
        } else { // 10% block references
            ms->InsertBlock({x, y, 0}, "PUNKT", 1, 1, 1, 0);
        }
    }
}

// The survey drawing as plain arrays, for the benchmarks' plain QPainter loops.
struct TPlainDrawing
{
    std::vector<std::vector<QPointF>> Polylines; // world coordinates (lines are 2-vertex ones)
    std::vector<QPointF> Points;
    std::vector<std::pair<QPointF, QString>> Texts;
    std::vector<QPointF> Symbols; // insertion points; the block's primitives are drawn at each
    std::vector<std::vector<QPointF>> Block;
};

// Gives a drawing filled by FillSurveyDrawing hexadecimal handles from 1000 on, and links every
// tenth text to the polyline before it ("NR=...;LINK=<handle>;"), as a feature's import brings them.
inline void LinkSurveyTexts(ICadModelDocument &aDoc)
{
    const auto space = aDoc.Get_ModelSpace();
    QString lastPolyline;
    for (int i = 0; i < space->Get_Count(); ++i) {
        const auto e = space->Item(i);
        e->Set_Handle(QString::number(0x1000 + i, 16).toUpper());
        if (e->Get_EntityType() == cmePolyline)
            lastPolyline = e->Get_Handle();
        else if (e->Get_EntityType() == cmeText && !lastPolyline.isEmpty() && i % 10 == 6)
            e->Set_XDataString(QStringLiteral("NR=") + QString::number(i) + QStringLiteral(";LINK=") + lastPolyline
                               + QLatin1Char(';'));
    }
}

// Reads the plain arrays back from a drawing filled by FillSurveyDrawing.
inline TPlainDrawing PlainDrawingOf(ICadModelDocument &aDoc)
{
    TPlainDrawing plain;
    const auto ms = aDoc.Get_ModelSpace();
    const auto block = std::dynamic_pointer_cast<ICadModelBlock>(aDoc.Get_Blocks()->GetByName("PUNKT"));
    const auto points = [](ICadModelVertexListEntity &e) {
        std::vector<QPointF> pts;
        for (int k = 0; k < e.Get_VertexCount(); ++k)
            pts.emplace_back(e.Get_Vertex(k).X, e.Get_Vertex(k).Y);
        return pts;
    };
    for (int i = 0; block && i < block->Get_Count(); ++i)
        plain.Block.push_back(points(*std::dynamic_pointer_cast<ICadModelVertexListEntity>(block->Item(i))));
    for (int i = 0; i < ms->Get_Count(); ++i) {
        const std::shared_ptr<ICadModelEntity> e = ms->Item(i);
        if (auto poly = std::dynamic_pointer_cast<ICadModelVertexListEntity>(e)) {
            plain.Polylines.push_back(points(*poly));
        } else if (auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(e)) {
            const TCadPoint3D p = text->Get_InsertionPoint();
            plain.Texts.emplace_back(QPointF(p.X, p.Y), text->Get_TextString());
        } else if (auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(e)) {
            const TCadPoint3D p = symbol->Get_InsertionPoint();
            plain.Symbols.emplace_back(p.X, p.Y);
        } else if (auto point = std::dynamic_pointer_cast<ICadModelInsertionPointEntity>(e)) {
            const TCadPoint3D p = point->Get_InsertionPoint();
            plain.Points.emplace_back(p.X, p.Y);
        }
    }
    return plain;
}

} // namespace benchsupport
