// A small document with every entity kind the DXF writer knows: Polish letters in layer,
// linetype and block names and in texts, xdata strings with handle links, a block with
// attributes and a leader, complex entities, a multi-line, filled shapes and a linetype pattern.
#pragma once

#include "CadModelImplCurves.h"
#include "CadModelImplDocument.h"
#include "CadModelImplTables.h"

#include <numbers>

namespace dxftest {

// Layers, linetypes and the block are made first because the entities refer to them by name.
// Handles are renumbered last, once the model space is complete.
inline std::shared_ptr<CmDocument> SampleDocument()
{
    auto P = [](double x, double y, double z = 0.0) { return TCadPoint3D{x, y, z}; };
    auto doc = CmDocument::Create();
    auto ms = doc->Get_ModelSpace();

    auto layers = doc->Get_Layers();
    auto roads = std::dynamic_pointer_cast<ICadModelLayer>(layers->Add(QStringLiteral("Drogi_żwirowe")));
    roads->Set_Color(3);
    roads->Set_Lineweight(25);
    auto off = std::dynamic_pointer_cast<ICadModelLayer>(layers->Add(QStringLiteral("Ukryta")));
    off->Set_DisplayColor(0x336699);
    off->Set_LayerOn(false);
    layers->Add(QStringLiteral("Defpoints"));

    auto dashed = std::dynamic_pointer_cast<CmLinetype>(doc->Get_Linetypes()->Add(QStringLiteral("KRESKOWA_Ł")));
    dashed->Set_Description(QStringLiteral("Kreskowa — długa"));
    auto def = std::make_unique<TLDf>();
    // The definition carries the linetype's name itself, so both places have to be changed
    // together.
    def->name = QStringLiteral("KRESKOWA_Ł");
    def->ElLLst = {{255, 0.0, 0.0}, {254, 0.0, 150.0}, {255, 0.0, 50.0}, {253, 0.0, 25.0}, {255, 0.0, 25.0}};
    // The definition is handed over by move; def is empty afterwards.
    dashed->SetDefinition(std::move(def));
    // These two linetypes are added by name alone, with no definition, unlike the dashed one.
    // Entities below refer to both.
    doc->Get_Linetypes()->Add(QStringLiteral("PRZERYWANA"));
    doc->Get_Linetypes()->Add(QStringLiteral("#1WODSUP"));

    auto block = std::dynamic_pointer_cast<ICadModelBlock>(doc->Get_Blocks()->Add(QStringLiteral("STUDNIA_Ś")));
    // The block is drawn around its own origin, so a reference's insertion point is the centre of
    // the circle.
    block->AddCircle(P(0, 0), 0.5);
    block->Add3DPoly({P(-0.5, 0), P(0.5, 0)});

    doc->SetActiveLayer(QStringLiteral("Drogi_żwirowe"));
    // In DXF colour numbering 256 means the colour of the layer.
    doc->Set_ActiveColor(256);

    auto point = ms->AddPoint(P(100.125, 200.5, 3.25));
    point->Set_XDataString(QStringLiteral("NR=P1;Opis=Punkt graniczny ąęłńóśźż"));

    auto circle = ms->AddCircle(P(110, 210), 2.5);
    circle->Set_Color(1);
    auto arc = ms->AddArc(P(120, 210), 3, 0, std::numbers::pi / 2);
    arc->Set_Linetype(QStringLiteral("KRESKOWA_Ł"));
    auto cwArc = ms->AddArc(P(130, 210), 3, 0, 0);
    // The negative sweep makes this quarter circle run clockwise, whereas a DXF arc runs
    // counter-clockwise in its own plane, so its angles cannot simply be copied out.
    cwArc->Set_SweepAngle(-std::numbers::pi / 2);
    cwArc->Set_DisplayColor(0x0000FF);
    ms->AddEllipse(P(140, 210), P(4, 2, std::numbers::pi / 6), P(0, 0, 1), 0, 0); // full
    ms->AddEllipse(P(150, 210), P(4, 2, 0), P(0.25, 1.75, 1), 0, 0);             // arc, negative sweep

    auto line3d = ms->Add3DPoly({P(0, 0, 1), P(10, 0, 2), P(10, 10, 3)});
    line3d->Set_Linetype(QStringLiteral("-1"));
    line3d->Set_Lineweight(35);
    // All four corners share the height 5, while the line before it changes height at each vertex;
    // the two cover flat and truly spatial polylines.
    auto closedFlat = ms->Add3DPoly({P(20, 0, 5), P(30, 0, 5), P(30, 10, 5), P(20, 10, 5)});
    closedFlat->Set_Closed(true);
    closedFlat->Set_Linetype(QStringLiteral("PRZERYWANA"));
    closedFlat->Set_LinetypeScale(0.5);
    auto bulged = ms->AddPolyline({P(40, 0, 1), P(50, 0, 2), P(50, 10, 3)});
    // This is tan(90° / 4) = tan 22.5° = 0.41421356, a quarter circle on the first segment, from
    // (40, 0) to (50, 0).
    bulged->SetBulge(0, 0.41421356);
    auto solid = ms->Add3DPoly({P(60, 0), P(61, 0), P(61, 1), P(60, 1)});
    solid->Set_PolyType(4);
    auto hatch = ms->Add3DPoly({P(62, 0), P(64, 0), P(63, 2)});
    hatch->Set_PolyType(5);
    hatch->Set_Closed(true);
    auto face = ms->Add3DPoly({P(70, 0, 1), P(71, 0, 2), P(71, 1, 3)});
    face->Set_PolyType(6);
    auto mline = ms->Add3DPoly({P(80, 0), P(90, 0), P(90, 10)});
    mline->Set_Linetype(QStringLiteral("#1WODSUP"));
    mline->Set_XDataString(QStringLiteral("srednica=160"));

    auto text = ms->AddText(QStringLiteral("Zażółć gęślą jaźń"), P(0, 20), 2.5);
    text->Set_Rotation(std::numbers::pi / 6);
    text->Set_Alignment(13);
    text->Set_XDataString(QStringLiteral("LINK=") + point->Get_Handle() + QStringLiteral(";Uwagi=(a=1;b=2)"));
    auto leader = std::make_shared<CmPolylineEntity>();
    leader->AppendVertex(0, 19, 0);
    leader->AppendVertex(-5, 15, 0);
    // The leader is attached to the text and not added to the model space, so the numbering loop
    // at the end does not visit it.
    text->Set_Leader(leader);
    auto masked = ms->AddText(QStringLiteral("Maskowany"), P(0, 30), 2);
    masked->Set_Mask(true);
    masked->Set_ScaleFactor(0.8);

    auto ref = ms->InsertBlock(P(200, 300), QStringLiteral("STUDNIA_Ś"), 1, 1, 1, std::numbers::pi / 2);
    ref->Set_XDataString(QStringLiteral("NR=S12;Rzędna=101.25"));
    // Attributes go into the reference's own list, not the model space. AL names a key in the
    // reference's data whose value equals the attribute's text: AL=NR, NR=S12 and the text S12.
    auto a1 = ref->GetAttributes()->AddText(QStringLiteral("S12"), P(201, 300), 1);
    a1->Set_XDataString(QStringLiteral("AT=NUMER;AL=NR"));
    auto a2 = ref->GetAttributes()->AddText(QStringLiteral("101.25"), P(201, 299), 1);
    a2->Set_XDataString(QStringLiteral("AT=RZĘDNA;AL=Rzędna"));
    // An attribute with no text and no AL, the case of a field left blank.
    ref->GetAttributes()->AddText(QString(), P(201, 298), 1)->Set_XDataString(QStringLiteral("AT=PUSTY"));
    auto attrLeader = std::make_shared<CmPolylineEntity>();
    attrLeader->AppendVertex(201, 300, 0);
    attrLeader->AppendVertex(205, 305, 0);
    a1->Set_Leader(attrLeader);
    ms->InsertBlock(P(210, 300), QString(), 1, 1, 1, 0); // no block name: a point

    auto complex = std::make_shared<CmComplexEntity>();
    complex->Set_LayerName(QStringLiteral("Działki"));
    complex->Set_XDataString(QStringLiteral("ID=dz.12/3"));
    // The ring is closed by repeating its first point, (300, 0), not by Set_Closed.
    complex->Get_Members()->Add3DPoly({P(300, 0), P(310, 0), P(310, 10), P(300, 0)});
    complex->Get_Members()->Add3DPoly({P(302, 2), P(304, 2), P(304, 4), P(302, 2)});
    ms->AddObj(complex, true);

    // This entity has extended data but no geometry, so the writer also meets something it has
    // nothing to draw for.
    auto generic = std::make_shared<CmEntity>();
    generic->Set_XDataString(QStringLiteral("BRAK=geometrii"));
    ms->AddObj(generic, true);

    // Handles as a reader would have left them, so that links are remapped.
    int n = 0;
    // n is raised before use, so item 0 gets A1 and item i gets A followed by i + 1. Attributes,
    // leaders, complex members and block contents are not items of the model space and keep what
    // they had.
    for (int i = 0; i < ms->Get_Count(); ++i)
        ms->Item(i)->Set_Handle(QStringLiteral("A%1").arg(++n));
    // The link is set again because the loop has just replaced the handle it named. The point was
    // the first entity added, so it is now A1; adding anything before it would make this link
    // point elsewhere.
    text->Set_XDataString(QStringLiteral("LINK=A1;Uwagi=(a#$3B1)"));
    return doc;
}

} // namespace dxftest
