// The CAD program as an ICadModelApplication, against the CAD host on AutoCAD (12), IntelliCAD
// (21) and MicroStation (2): the application's picks, prompts, zooms and data points reach the
// host; the document reads the drawing by purpose, gives the host's layers, settings, view and
// file name; imports and the buffer of created entities land in the host's drawing, checked from
// the drawing the host saves, read by ezdxf. The buffer runs on the fake clock.
#include "../cadmodel/DxfTestSupport.h"
#include "CadHostTestSupport.h"
#include "CadLinkStartup.h"
#include "CadModelDxfWriter.h"
#include "CadModelImplDocument.h"
#include "CadReadBack.h"
#include "CadTransfer.h"
#include "CorvaneModelApplicationImpl.h"
#include "WaitClock.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <array>
#include <iostream>
#include <string>

using namespace cadhosttest;

namespace {

// Every model-space entity of the saved drawing: kind, handle, layer, its points, text and ARVEX
// string.
const char *const cModelAppDump = R"(
import sys, json, ezdxf
doc = ezdxf.readfile(sys.argv[1])
out = []
for e in doc.modelspace():
    t = e.dxftype()
    item = {'type': t, 'handle': e.dxf.handle.upper(), 'layer': e.dxf.get('layer', '')}
    if t == 'LWPOLYLINE':
        item['points'] = [[p[0], p[1], 0.0] for p in e.get_points('xy')]
    elif t == 'POLYLINE':
        item['points'] = [list(v.dxf.location) for v in e.vertices]
    elif t == 'LINE':
        item['points'] = [list(e.dxf.start), list(e.dxf.end)]
    elif t in ('CIRCLE', 'ARC'):
        item['points'] = [list(e.dxf.center)]
        item['radius'] = e.dxf.radius
    elif t in ('TEXT', 'MTEXT', 'POINT', 'INSERT'):
        item['points'] = [list(e.dxf.insert if t != 'POINT' else e.dxf.location)]
        if t == 'TEXT':
            item['text'] = e.dxf.text
        if t == 'MTEXT':
            item['text'] = e.text
    if e.has_xdata('ARVEX'):
        item['xdata'] = ''.join(str(v) for code, v in e.get_xdata('ARVEX') if code in (1000, 1005))
    out.append(item)
print(json.dumps({'entities': out}))
)";

const THostColumn ModelAppColumns[] = {THostColumn::Acad, THostColumn::UstnCom};

class CorvaneModelApplicationHostTest : public CadHostTest
{
protected:
    void TearDown() override
    {
        ResetCadDrawingExportRoad();
        CadHostTest::TearDown();
    }

    /// The host on the column with two circles of its own.
    void UseModelAppHost(THostColumn aColumn)
    {
        UseColumn(aColumn);
        ResetCadDrawingExportRoad();
        auto ms = Host->Drawing()->Get_ModelSpace();
        ms->AddCircle({100, 100, 0}, 1)->Set_Handle(QStringLiteral("1F0"));
        ms->AddCircle({200, 200, 0}, 2)->Set_Handle(QStringLiteral("1F1"));
    }

    std::shared_ptr<ICadModelApplication> Application(TCvnCadApplicationPurpose aPurpose)
    {
        std::shared_ptr<ICadModelApplication> app;
        EXPECT_TRUE(GetCadModelApplication(app, aPurpose));
        EXPECT_NE(app, nullptr);
        return app;
    }

    /// The entities of the host's saved drawing.
    QJsonArray SavedEntities()
    {
        const QString saved = TempFolder + QStringLiteral("modelapp-saved.dxf");
        Host->SaveDrawing(saved);
        return dxftest::EzdxfScript(QString::fromUtf8(cModelAppDump), {saved}).value(QStringLiteral("entities")).toArray();
    }

    /// The saved entities other than the host's two circles.
    QJsonArray DrawnEntities()
    {
        QJsonArray drawn;
        for (const QJsonValue &v : SavedEntities()) {
            const QString handle = v.toObject().value(QStringLiteral("handle")).toString();
            if (handle != QLatin1String("1F0") && handle != QLatin1String("1F1"))
                drawn.append(v);
        }
        return drawn;
    }
};

// A polyline and a text for the transfers.
std::shared_ptr<ICadModelDocument> ModelAppTwoEntities()
{
    auto document = CmDocument::Create();
    auto ms = document->Get_ModelSpace();
    auto p = ms->AddPolyline({{0, 0, 0}, {10, 0, 0}, {10, 5, 0}});
    p->Set_LayerName(QStringLiteral("DROGI"));
    p->Set_XDataString(QStringLiteral("ID=7"));
    ms->AddText(QStringLiteral("Łąka"), {3, 4, 0}, 2.5)->Set_LayerName(QStringLiteral("OPISY"));
    return document;
}

// The drawn polyline and text as the host saved them, in any order.
void ExpectModelAppTwoEntities(const QJsonArray &aDrawn, double aScale = 1, const TCadPoint3D &aShift = {})
{
    ASSERT_EQ(aDrawn.size(), 2) << QJsonDocument(aDrawn).toJson().toStdString();
    bool polyline = false, text = false;
    for (const QJsonValue &v : aDrawn) {
        const QJsonObject e = v.toObject();
        const QJsonArray points = e.value(QStringLiteral("points")).toArray();
        const QString type = e.value(QStringLiteral("type")).toString();
        if (type == QLatin1String("TEXT") || type == QLatin1String("MTEXT")) {
            text = true;
            EXPECT_EQ(e.value(QStringLiteral("text")).toString(), QStringLiteral("Łąka"));
            EXPECT_EQ(e.value(QStringLiteral("layer")).toString(), QStringLiteral("OPISY"));
            ASSERT_EQ(points.size(), 1);
            EXPECT_NEAR(points[0].toArray()[0].toDouble(), 3 * aScale + aShift.X, 1e-6);
            EXPECT_NEAR(points[0].toArray()[1].toDouble(), 4 * aScale + aShift.Y, 1e-6);
        } else {
            polyline = true;
            EXPECT_TRUE(type.contains(QLatin1String("POLYLINE"))) << type.toStdString();
            EXPECT_EQ(e.value(QStringLiteral("layer")).toString(), QStringLiteral("DROGI"));
            EXPECT_EQ(e.value(QStringLiteral("xdata")).toString(), QStringLiteral("ID=7"));
            const double expected[3][2] = {{0, 0}, {10, 0}, {10, 5}};
            ASSERT_EQ(points.size(), 3);
            for (int i = 0; i < 3; ++i) {
                EXPECT_NEAR(points[i].toArray()[0].toDouble(), expected[i][0] * aScale + aShift.X, 1e-6) << i;
                EXPECT_NEAR(points[i].toArray()[1].toDouble(), expected[i][1] * aScale + aShift.Y, 1e-6) << i;
            }
        }
    }
    EXPECT_TRUE(polyline && text);
}

} // namespace

TEST_F(CorvaneModelApplicationHostTest, ReachesTheHostAndImportsIntoItsDrawing)
{
    for (const THostColumn column : {THostColumn::Acad, THostColumn::Icad, THostColumn::UstnCom}) {
        SCOPED_TRACE(HostColumnName(column));
        UseModelAppHost(column);
        std::shared_ptr<ICadModelApplication> app = Application(capAutomatic);
        ASSERT_NE(app, nullptr);
        EXPECT_TRUE(CadConnected);
        const auto document = app->Get_ActiveDocument();
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(app->Get_ActiveDocument(), document) << "the same document on every call";
        // The whole drawing on first request.
        ASSERT_NE(document->Get_ModelSpace(), nullptr);
        EXPECT_EQ(document->Get_ModelSpace()->Get_Count(), 2);

        const auto source = ModelAppTwoEntities();
        document->ImportEntities(source->Get_ModelSpace(), false, 0);
        const auto corvane = std::dynamic_pointer_cast<TCorvaneModelDocument>(document);
        ASSERT_NE(corvane, nullptr);
        EXPECT_NE(corvane->LastTransferStatus(), ctsFailed);
        ExpectModelAppTwoEntities(DrawnEntities());
        EXPECT_TRUE(Client->Messages.empty());

        // The document alone does not keep the connection open.
        app.reset();
        EXPECT_FALSE(CadConnected);
        EXPECT_EQ(document->Get_Application(), nullptr);
    }
}

TEST_F(CorvaneModelApplicationHostTest, ImportDocumentAndDxfImportTransferIntoTheDrawing)
{
    const QString dxf = TempFolder + QStringLiteral("plan.dxf");
    {
        const auto source = ModelAppTwoEntities();
        TCadModelDxfWriter writer(source->Get_ModelSpace());
        ASSERT_TRUE(writer.WriteFile(dxf)) << writer.LastError().toStdString();
    }
    struct TCase {
        const char *What;
        int Call; // 0 ImportDocument, 1 Import
        double Scale;
        TCadPoint3D Insert;
    };
    const TCase cases[] = {
        {"ImportDocument", 0, 1, {}},
        {"Import .dxf unchanged", 1, 1, {}},
        {"Import scaled and moved", 1, 2, {100, 50, 0}},
    };
    for (const THostColumn column : ModelAppColumns) {
        for (const TCase &c : cases) {
            SCOPED_TRACE(std::string(HostColumnName(column)) + " " + c.What);
            UseModelAppHost(column);
            auto app = Application(capEntitiesCreating);
            ASSERT_NE(app, nullptr);
            if (c.Call == 0)
                app->Get_ActiveDocument()->ImportDocument(ModelAppTwoEntities());
            else
                EXPECT_EQ(app->Get_ActiveDocument()->Import(dxf, c.Insert, c.Scale), nullptr);
            ExpectModelAppTwoEntities(DrawnEntities(), c.Scale, c.Insert);
        }
        // A file that is not DXF is passed over.
        UseModelAppHost(column);
        auto app = Application(capEntitiesCreating);
        const QString other = TempFolder + QStringLiteral("plan.txt");
        ASSERT_TRUE(QFile::copy(dxf, other));
        EXPECT_EQ(app->Get_ActiveDocument()->Import(other, {}, 1), nullptr);
        EXPECT_EQ(DrawnEntities().size(), 0);
        QFile::remove(other);
    }
}

TEST_F(CorvaneModelApplicationHostTest, GetApplicationIsAbsentOnceTheApplicationIsReleased)
{
    UseModelAppHost(THostColumn::Acad);
    auto app = Application(capAutomatic);
    ASSERT_NE(app, nullptr);
    const auto document = app->Get_ActiveDocument();
    EXPECT_EQ(document->Get_Application(), app);
    app.reset();
    EXPECT_EQ(document->Get_Application(), nullptr);
}

TEST_F(CorvaneModelApplicationHostTest, CreatedEntitiesReachTheDrawingInOneTransferAfterAQuietTimeOrAtRelease)
{
    for (const THostColumn column : ModelAppColumns) {
        for (const bool atRelease : {false, true}) {
            SCOPED_TRACE(std::string(HostColumnName(column)) + (atRelease ? " at release" : " after 300 ms"));
            UseModelAppHost(column);
            auto app = Application(capEntitiesCreating);
            ASSERT_NE(app, nullptr);
            auto document = app->Get_ActiveDocument();
            auto ms = document->Get_ModelSpace();
            ASSERT_NE(ms, nullptr);
            EXPECT_EQ(ms->Get_Count(), 0) << "the buffer starts empty";
            const auto source = ModelAppTwoEntities()->Get_ModelSpace();
            auto p = ms->AddPolyline({{0, 0, 0}, {10, 0, 0}, {10, 5, 0}});
            p->Set_LayerName(QStringLiteral("DROGI"));
            p->Set_XDataString(QStringLiteral("ID=7"));
            Clock->Advance(200);
            ms->AddText(QStringLiteral("Łąka"), {3, 4, 0}, 2.5)->Set_LayerName(QStringLiteral("OPISY"));
            ClearTrace();
            if (atRelease) {
                ms.reset();
                document.reset();
                app.reset();
            } else {
                // 298 ms after the last entity the buffer still waits.
                Clock->Advance(298);
                EXPECT_EQ(DrawnEntities().size(), 0);
                EXPECT_TRUE(Trace().isEmpty()) << Trace().join('\n').toStdString();
                Clock->Advance(160);
                EXPECT_EQ(ms->Get_Count(), 0) << "written and emptied";
            }
            ExpectModelAppTwoEntities(DrawnEntities());
            const QStringList trace = Trace();
            EXPECT_FALSE(trace.isEmpty());
            EXPECT_TRUE(Client->Messages.empty());
            if (!atRelease) {
                // Nothing more is written later.
                ClearTrace();
                Clock->Advance(2000);
                EXPECT_EQ(DrawnEntities().size(), 2);
            }
        }
    }
}
