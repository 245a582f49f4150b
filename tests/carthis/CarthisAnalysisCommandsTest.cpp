// The analysis over small drawings: the parcel layer's rules and the Polish download offer,
// polygons with islands, an object on two parcels, network sections and owners, the
// parcel-information loop, the drawing's coordinate system, and the queue of terrain-model
// sheets. Every analysis leaves the drawing as it was.
#include "CarthisAnalysisCommands.h"

#include "BatchCadLink.h"
#include "CadModelImpl.h"
#include "CadModelImplDocument.h"
#include "FakeWaitClock.h"
#include "RecordingCadDrawing.h"
#include "RecordingCadLink.h"
#include "TestSupport.h"

#include "CadHostTestSupport.h"
#include "CadLinkTestSupport.h"
#include "CadTransfer.h"
#include "CorvaneModelApplicationImpl.h"
#include "../coords/ManagerTestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>

namespace {

/// An in-memory drawing where the user's picks come from queues, and the prompts are kept.
class TAnalysisTestApp : public TDocumentCadModelApplication
{
public:
    // The member initialisers run before this body, so Recording already exists when it becomes
    // the active document. An analysis that goes through the application therefore draws into the
    // recording document.
    TAnalysisTestApp() { ActiveDocument = Recording; }

    /// The drawing, keeping what is imported into it.
    std::shared_ptr<testsupport::TRecordingDrawingDocument> Recording = std::make_shared<testsupport::TRecordingDrawingDocument>();

    // Answers for GetEntity, taken from the front. A null entry is consumed and reported as a
    // failed pick, while an empty queue fails without consuming anything and so plays the user's
    // cancel.
    std::deque<std::shared_ptr<ICadModelEntity>> Picks;
    // Answers for GetPoint. Running out of points is the cancel, so a test that loops over points
    // ends by itself once the queue is empty.
    std::deque<TCadPoint3D> Points;
    QStringList Prompts;
    // The texts of both kinds of question, noted before the queue is looked at. A question that
    // ends in a cancel is therefore counted too.
    QStringList Asked;

    bool GetEntity(const QString &aPrompt, std::shared_ptr<ICadModelEntity> &aEntity, TCadPoint3D &) override
    {
        Asked << aPrompt;
        // Cleared first, so that a cancelled pick can't leave the caller with the entity of an
        // earlier one. The picked point is not filled in.
        aEntity.reset();
        if (Picks.empty())
            return false;
        aEntity = Picks.front();
        Picks.pop_front();
        return aEntity != nullptr;
    }
    using TDocumentCadModelApplication::GetEntity;
    // On an empty queue aPoint keeps the caller's value, so the result has to be tested before the
    // point is used.
    bool GetPoint(const QString &aPrompt, TCadPoint3D &aPoint) override
    {
        Asked << aPrompt;
        if (Points.empty())
            return false;
        aPoint = Points.front();
        Points.pop_front();
        return true;
    }
    using TDocumentCadModelApplication::GetPoint;
    void Prompt(const QString &aText) override { Prompts << aText; }
    using TDocumentCadModelApplication::Prompt;

    std::shared_ptr<ICadModelEntities> Drawing() { return ActiveDocument->Get_ModelSpace(); }
};

// One drawing with its application, client application and views, all replaced by recorders.
// Members are destroyed in reverse order, so Scope, declared first, outlives everything else in
// the scene.
struct TAnalysisScene {
    testsupport::TRecordingCadLinkScope Scope;
    std::shared_ptr<TAnalysisTestApp> App = std::make_shared<TAnalysisTestApp>();
    std::shared_ptr<cadlinktest::TRecordingClientApplication> Client =
        std::make_shared<cadlinktest::TRecordingClientApplication>();
    TAnalysisContext Ctx;
    QStringList Tables;        // "title: handle handle ..."
    QStringList Reports;
    QStringList LayerDefaults; // the layer selector's default, each time it showed
    // An empty answer means that the user leaves the selector's default as it is; any other text
    // replaces it.
    QString LayerAnswer;
    bool LayerConfirms = true;

    // The views capture this, so a scene has to stay where it was built; a copy would still write
    // into the lists of the first one. The default language is Polish because the download offer
    // and most expected texts depend on it.
    explicit TAnalysisScene(const QString &aLanguage = QStringLiteral("Polski"))
    {
        SetCadClientApplication(Client);
        Ctx.App = App;
        Ctx.Language = aLanguage;
        // Flattens the shown list into one string such as "Poligony: P1 P3", so a single
        // comparison checks the title, the members and their order.
        Ctx.Views.ShowTable = [this](const std::shared_ptr<ICadModelEntities> &aEntities, const QString &aTitle) {
            QStringList handles;
            for (int i = 0; i < aEntities->Get_Count(); ++i)
                handles << aEntities->Item(i)->Get_Handle();
            Tables << aTitle + QStringLiteral(": ") + handles.join(QLatin1Char(' '));
        };
        Ctx.Views.ShowReport = [this](const QString &aText) { Reports << aText; };
        Ctx.Views.SelectLayer = [this](const std::shared_ptr<ICadModelEntities> &, const QString &, QString &aLayer) {
            // Noted before the answer overwrites aLayer, since on entry it still holds what the
            // layer rules found.
            LayerDefaults << aLayer;
            if (!LayerAnswer.isEmpty())
                aLayer = LayerAnswer;
            return LayerConfirms;
        };
    }
    // The client application is registered globally, so it is taken out again here; otherwise the
    // recorder of this scene would stay registered after the test.
    ~TAnalysisScene() { SetCadClientApplication(nullptr); }

    // Builds a closed rectangle from two opposite corners. The four corners are given once and
    // Set_Closed supplies the last side, so the vertex count is 4 and not 5.
    std::shared_ptr<ICadModelPolylineEntity> Square(double aX0, double aY0, double aX1, double aY1, const QString &aLayer,
                                                    const QString &aHandle, const QString &aXData = QString())
    {
        const auto poly = App->Drawing()->Add3DPoly(
            TCadPoint3DArray{{aX0, aY0, 0}, {aX1, aY0, 0}, {aX1, aY1, 0}, {aX0, aY1, 0}});
        poly->Set_Closed(true);
        poly->Set_LayerName(aLayer);
        poly->Set_Handle(aHandle);
        poly->Set_XDataString(aXData);
        return poly;
    }
    std::shared_ptr<ICadModelEntity> Point(double aX, double aY, const QString &aHandle, const QString &aLayer = QStringLiteral("0"))
    {
        const auto point = App->Drawing()->AddPoint(TCadPoint3D{aX, aY, 0});
        point->Set_Handle(aHandle);
        point->Set_LayerName(aLayer);
        return point;
    }
    // An open polyline. Unlike Square it sets no layer, so a test that uses it relies on the
    // attributes alone.
    std::shared_ptr<ICadModelEntity> Line(const TCadPoint3DArray &aPoints, const QString &aHandle, const QString &aXData)
    {
        const auto line = App->Drawing()->Add3DPoly(aPoints);
        line->Set_Handle(aHandle);
        line->Set_XDataString(aXData);
        return line;
    }

    /// What a user could see change in the drawing: entities, layers, holes, selection, vertices.
    QString DrawingState()
    {
        // Tests take this text before and after an analysis and compare the two. Entities are
        // written in drawing order, so a changed order shows up as well as an added or missing
        // entity.
        QStringList state;
        const auto drawing = App->Drawing();
        for (int i = 0; i < drawing->Get_Count(); ++i) {
            const auto e = drawing->Item(i);
            QString line = e->Get_Handle() + QLatin1Char('/') + e->Get_LayerName() + QLatin1Char('/') +
                           QString::number(e->Get_Selected()) + QLatin1Char('/') + e->Get_XDataString();
            // Vertices and holes go in as counts: a closed square without a hole ends in "/v4/h0".
            // Entities that are not polylines, such as points, have no such part.
            if (const auto poly = std::dynamic_pointer_cast<ICadModelPolylineEntity>(e))
                line += QStringLiteral("/v%1/h%2").arg(poly->Get_VertexCount()).arg(poly->Interiors()->Get_Count());
            state << line;
        }
        return state.join(QLatin1Char('\n'));
    }
};

} // namespace

// -----------------------------------------------------------------------------------------------
// The parcel layer

TEST(AnalysisParcelLayer, KodSuffixesAndLayerNameRules)
{
    // An empty expected layer stands for "the rules found nothing".
    struct Case {
        const char *what;
        std::vector<std::pair<QString, QString>> entities; // layer, attributes
        const char *expected;
    };
    // The cases fix the precedence: a KOD suffix first, then a register layer, then a layer named
    // with działki. The suffix has to end the value, so "zEGDE" matches and "EGDEX" doesn't.
    // Within the last rule the earlier entity wins, while a stronger rule wins even when its
    // entity comes later.
    const Case cases[] = {
        {"KOD ending EGBD03 wins over an earlier register layer",
         {{QStringLiteral("Dzialka ewidencyjna"), QString()}, {QStringLiteral("EGB"), QStringLiteral("KOD=EGBD03")}}, "EGB"},
        {"KOD ending EGDE", {{QStringLiteral("A"), QStringLiteral("KOD=X")}, {QStringLiteral("B"), QStringLiteral("KOD=zEGDE")}}, "B"},
        {"KOD ending GPDZI", {{QStringLiteral("G"), QStringLiteral("KOD=GPDZI")}}, "G"},
        {"KOD containing but not ending EGDE", {{QStringLiteral("A"), QStringLiteral("KOD=EGDEX")}, {QStringLiteral("0"), QString()}}, ""},
        {"register layer beats an earlier one with działki",
         {{QStringLiteral("granice działki"), QString()}, {QStringLiteral("Dzialka ewidencyjna 2"), QString()}}, "Dzialka ewidencyjna 2"},
        {"first działki layer is kept",
         {{QStringLiteral("działki A"), QString()}, {QStringLiteral("działki B"), QString()}}, "działki A"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // In Polish the case without a parcel layer would bring up the download question. English
        // keeps the test to the rules and the selector.
        TAnalysisScene scene(QStringLiteral("English"));
        int n = 0;
        for (const auto &[layer, xdata] : c.entities) {
            ++n;
            // The squares stand side by side, the first over x 1 to 2 and the second over x 2 to
            // 3. Their place plays no part here; what counts is their order, layer and attributes.
            scene.Square(n, 0, n + 1, 1, layer, QStringLiteral("E%1").arg(n), xdata);
        }
        QString layer;
        std::shared_ptr<ICadModelVertexListEntity> area;
        // The selector shows what the rules found and the user confirms it.
        EXPECT_EQ(ChooseParcelLayer(scene.Ctx, scene.App->Drawing(), area, layer), *c.expected != 0);
        EXPECT_EQ(layer, QString::fromUtf8(c.expected));
        // One entry in the list means that the selector was shown once, even when the rules had
        // already found a layer. With nothing found it is confirmed on an empty default, and the
        // empty name makes ChooseParcelLayer return false.
        EXPECT_EQ(scene.LayerDefaults, QStringList{QString::fromUtf8(c.expected)});
        // An area comes back with a download, and none took place.
        EXPECT_EQ(area, nullptr);
        EXPECT_TRUE(scene.Client->Messages.empty());
    }
}

TEST(AnalysisParcelLayer, DownloadIsOfferedInPolishOnly)
{
    struct Case {
        const char *language;
        int answer;
        bool offered;
    };
    // The English case has a "yes" waiting on purpose: if the question were put after all, it
    // would be accepted and the message count would show it.
    const Case cases[] = {{"Polski", mrNo, true}, {"English", mrYes, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        TAnalysisScene scene(QString::fromUtf8(c.language));
        scene.Client->Answer = c.answer;
        scene.Square(0, 0, 1, 1, QStringLiteral("Budynki"), QStringLiteral("B1"));
        // Budynki matches none of the layer rules, so the name can reach the result through the
        // selector alone.
        scene.LayerAnswer = QStringLiteral("Budynki");
        QString layer;
        EXPECT_TRUE(ChooseParcelLayerName(scene.Ctx, scene.App->Drawing(), layer));
        EXPECT_EQ(layer, QStringLiteral("Budynki"));
        // An assertion that stops the test, because the first message is read right after it.
        ASSERT_EQ(scene.Client->Messages.size(), c.offered ? 1u : 0u);
        if (c.offered) {
            EXPECT_TRUE(scene.Client->Messages[0].Msg.startsWith(QStringLiteral("Nie znaleziono warstwy z działkami.")));
            EXPECT_EQ(scene.Client->Messages[0].Buttons, TMsgDlgButtons(mbYes | mbNo));
        }
        // The selector comes next in both languages, with nothing found as default.
        EXPECT_EQ(scene.LayerDefaults, QStringList{QString()});
    }
    // Cancelling the selector has to clear the name as well as return false. The variable starts
    // as "old" so that a value left untouched would be noticed.
    TAnalysisScene cancelled(QStringLiteral("English"));
    cancelled.LayerConfirms = false;
    QString layer = QStringLiteral("old");
    EXPECT_FALSE(ChooseParcelLayerName(cancelled.Ctx, cancelled.App->Drawing(), layer));
    EXPECT_TRUE(layer.isEmpty());
}

TEST(AnalysisParcelLayer, AcceptedDownloadImportsTheParcelsAndGivesTheirLayer)
{
    TAnalysisScene scene;
    scene.Client->Answer = mrYes;
    const auto area = scene.Square(0, 0, 100, 100, QStringLiteral("Obszar"), QStringLiteral("A1"));
    // The same object is kept in area, so the test can later tell whether the download got the
    // picked entity itself or a copy of it.
    scene.App->Picks.push_back(area);
    std::shared_ptr<ICadModelEntity> sentArea;
    // Plays the download: it remembers the area it was given and returns two closed triangles in a
    // model space of their own, over x 0 to 5 and x 10 to 15. They are in neither the drawing nor
    // its copy until the code under test puts them there.
    scene.Ctx.Views.DownloadParcels = [&](const std::shared_ptr<ICadModelEntity> &aArea) {
        sentArea = aArea;
        auto parcels = CmDocument::Create()->Get_ModelSpace();
        for (int i = 0; i < 2; ++i) {
            const auto p = parcels->Add3DPoly(TCadPoint3DArray{{10.0 * i, 0, 0}, {10.0 * i + 5, 0, 0}, {10.0 * i + 5, 5, 0}});
            p->Set_Closed(true);
            p->Set_LayerName(QStringLiteral("Działki ULDK"));
            // The recording drawing takes the import as it is: the handles a drawing gives.
            p->Set_Handle(QStringLiteral("P%1").arg(i + 1));
        }
        return parcels;
    };
    // The analysis works on a copy, so downloaded parcels have to arrive in two places: in the
    // copy, to be analysed, and in the drawing, for the user.
    const auto copy = CopyOfDrawing(scene.App);
    QString layer;
    std::shared_ptr<ICadModelVertexListEntity> chosenArea;
    EXPECT_TRUE(ChooseParcelLayer(scene.Ctx, copy->Get_ModelSpace(), chosenArea, layer));
    EXPECT_EQ(layer, QStringLiteral("Działki ULDK"));
    EXPECT_EQ(scene.App->Asked, QStringList{QStringLiteral("Wskaż bufor:")});
    // Compares pointers: the download receives the entity the user picked in the drawing.
    EXPECT_EQ(sentArea, area);
    ASSERT_NE(chosenArea, nullptr);
    EXPECT_EQ(chosenArea->Get_Handle(), QStringLiteral("A1"));
    // The area that was copied plus the two downloaded parcels.
    EXPECT_EQ(copy->Get_ModelSpace()->Get_Count(), 3);
    ASSERT_EQ(scene.App->Recording->Imports.size(), 1u); // and into the drawing
    EXPECT_EQ(scene.App->Recording->Imports[0].Count, 2);
    EXPECT_TRUE(scene.App->Recording->Imports[0].UpdateXdataRelations);
    // The download already gave the layer, so the user is not asked to select one.
    EXPECT_TRUE(scene.LayerDefaults.isEmpty());

    // A download that fails is told and stops the analysis: no selector, nothing imported.
    TAnalysisScene failing;
    failing.Client->Answer = mrYes;
    failing.App->Picks.push_back(failing.Square(0, 0, 1, 1, QStringLiteral("Obszar"), QStringLiteral("A1")));
    // The exception has to be caught inside ChooseParcelLayer. Its text doesn't appear in the
    // expected message, which speaks of an unrecognised error.
    failing.Ctx.Views.DownloadParcels = [](const std::shared_ptr<ICadModelEntity> &) -> std::shared_ptr<ICadModelEntities> {
        throw std::runtime_error("no service");
    };
    // Both output variables still hold the results of the successful run above, so the checks that
    // follow also prove that a failure clears them.
    EXPECT_FALSE(ChooseParcelLayer(failing.Ctx, failing.App->Drawing(), chosenArea, layer));
    EXPECT_TRUE(layer.isEmpty());
    EXPECT_FALSE(chosenArea);
    EXPECT_TRUE(failing.LayerDefaults.isEmpty());
    EXPECT_TRUE(failing.App->Recording->Imports.empty());
    // The first message is the download offer, the second the failure.
    ASSERT_EQ(failing.Client->Messages.size(), 2u);
    EXPECT_EQ(failing.Client->Messages[1].Msg,
              QStringLiteral("Nie pobrano działek z GUGiK ULDK.\r\nNie wykonano z powodu nierozpoznanego błędu."));
}

// The downloaded parcels go into AutoCAD (the CAD host): the analysis goes on with them only
// when every one reached the drawing with the handle the drawing gave it.
class AnalysisParcelsIntoHostTest : public cadhosttest::CadHostTest
{
protected:
    // The flag is global and a case may leave it set. Resetting it here also covers a test body
    // that an assertion ended early.
    void TearDown() override
    {
        TransferForceEntityByEntity = false;
        cadhosttest::CadHostTest::TearDown();
    }
};

TEST_F(AnalysisParcelsIntoHostTest, ParcelsJoinTheAnalysisOnlyWhenAllReachedTheDrawing)
{
    // Each case names the host calls that fail and what must then be true in the host's drawing,
    // in the analysis and in the two places where messages are kept.
    struct Case {
        const char *Name;
        bool EntityByEntity;
        std::map<QString, std::set<int>> Fails;
        bool Joined;           // the copies join the analysis, and the layer is given
        int Drawn;             // parcels in the host's drawing afterwards
        QStringList Messages;  // the client application's
        QStringList Prompts;   // the analysis's own
    };
    // The number in the text is the number of downloaded parcels, as none of the two arrived.
    const QString failed = QStringLiteral("Nie udało się przenieść obiektów do rysunku (liczba obiektów: 2).");
    const QString notAll = QStringLiteral("Nie wszystkie pobrane działki narysowano lub otrzymały uchwyty rysunku. "
                                          "Uruchom polecenie ponownie.");
    const QString offer = QStringLiteral("Nie znaleziono warstwy z działkami.");
    // The two failures are told in different places: with nothing drawn the client application
    // gets a message, with one of two drawn the application's prompt does. In the second case the
    // parcel that was drawn stays in the drawing, yet neither it nor the layer goes on to the
    // analysis.
    const Case cases[] = {
        {"all drawn", false, {}, true, 2, {offer}, {}},
        // No road merges the prepared file.
        {"none drawn",
         false,
         {{QStringLiteral("Document.Import"), {0}},
          {QStringLiteral("ModelSpace.InsertBlock"), {0}},
          {QStringLiteral("Document.SendCommand"), {0}}},
         false,
         0,
         {offer, failed},
         {}},
        // The first parcel fails on the automation call and on the typed command.
        {"one drawn",
         true,
         {{QStringLiteral("ModelSpace.AddPolyLine"), {1}}, {QStringLiteral("Document.SendCommand"), {0}}},
         false,
         1,
         {offer},
         {notAll}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        UseColumn(cadhosttest::THostColumn::Acad);
        FailCalls(c.Fails);
        TransferForceEntityByEntity = c.EntityByEntity;
        // The client application belongs to the fixture and is shared by the cases, so the
        // messages of the case before must go first.
        Client->Messages.clear();
        Client->Answer = mrYes;
        std::shared_ptr<ICadModelApplication> cad;
        ASSERT_TRUE(GetCadModelApplication(cad, capAutomatic));
        // Joins two halves: picks come from the test's queue, while the active document is
        // replaced by the host's, so what is imported goes to the host and not to Recording.
        const auto app = std::make_shared<TAnalysisTestApp>();
        app->ActiveDocument = cad->Get_ActiveDocument();
        // The area lives in a document of its own and is handed over by the pick alone. It is not
        // on the parcels' layer, so it can't be counted among the drawn parcels.
        const auto area = CmDocument::Create()->Get_ModelSpace()->Add3DPoly(
            TCadPoint3DArray{{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}});
        area->Set_Closed(true);
        app->Picks.push_back(area);
        TAnalysisContext ctx;
        ctx.App = app;
        ctx.Language = QStringLiteral("Polski");
        // These parcels are given no handles, unlike those of the test with the recording drawing.
        // The handles compared below therefore have to come from the host's drawing.
        ctx.Views.DownloadParcels = [](const std::shared_ptr<ICadModelEntity> &) {
            auto parcels = CmDocument::Create()->Get_ModelSpace();
            for (int i = 0; i < 2; ++i) {
                const auto p = parcels->Add3DPoly(
                    TCadPoint3DArray{{10.0 * i, 0, 0}, {10.0 * i + 5, 0, 0}, {10.0 * i + 5, 5, 0}});
                p->Set_Closed(true);
                p->Set_LayerName(QStringLiteral("Działki ULDK"));
            }
            return parcels;
        };
        // A selector that is cancelled: if the code fell back to it after a failed transfer, it
        // still couldn't supply a layer. A true result can come from the download alone.
        ctx.Views.SelectLayer = [](const std::shared_ptr<ICadModelEntities> &, const QString &, QString &) { return false; };
        // Starts empty, so whatever it holds after the call was put there by the download.
        const auto analysed = CmDocument::Create()->Get_ModelSpace();
        QString layer;
        std::shared_ptr<ICadModelVertexListEntity> chosenArea;
        EXPECT_EQ(ChooseParcelLayer(ctx, analysed, chosenArea, layer), c.Joined);
        EXPECT_EQ(layer, c.Joined ? QStringLiteral("Działki ULDK") : QString());
        // Collects the handles of what really reached the host, found by layer, so that they can
        // be compared with what joined the analysis.
        QStringList drawn;
        const auto hostSpace = Host->Drawing()->Get_ModelSpace();
        for (int i = 0; i < hostSpace->Get_Count(); ++i)
            if (hostSpace->Item(i)->Get_LayerName() == QStringLiteral("Działki ULDK"))
                drawn << hostSpace->Item(i)->Get_Handle();
        EXPECT_EQ(drawn.size(), c.Drawn) << Trace(true).join(u'\n').toStdString();
        // What joins the analysis are the drawing's own parcels, under its handles.
        QStringList joined;
        // Compared as a list, so the parcels must also have the same order as in the drawing.
        // After a partial transfer the list has to be empty, even though one parcel was drawn.
        for (int i = 0; i < analysed->Get_Count(); ++i)
            joined << analysed->Item(i)->Get_Handle();
        EXPECT_EQ(joined, c.Joined ? drawn : QStringList());
        QStringList messages;
        // The offer goes on after the sentence used here, so it is cut down to its known
        // beginning; the other messages are compared in full.
        for (const auto &m : Client->Messages)
            messages << (m.Msg.startsWith(offer) ? offer : m.Msg);
        EXPECT_EQ(messages, c.Messages);
        EXPECT_EQ(app->Prompts, c.Prompts);
    }
}

// -----------------------------------------------------------------------------------------------
// Polygons with islands

TEST(AnalysisPolygons, ObjectsInAParcelLeaveOutItsIslandAndNeighbours)
{
    // An island can be a hole of the parcel itself or a separate parcel of the same layer lying
    // inside it. Both forms have to give the same list.
    for (const bool ownHole : {false, true}) {
        SCOPED_TRACE(ownHole ? "the parcel has its hole" : "the island is a parcel of the same layer");
        TAnalysisScene scene;
        const auto parcel = scene.Square(0, 0, 10, 10, QStringLiteral("Dzialki"), QStringLiteral("D1"));
        if (ownHole)
            parcel->Interiors()->Add3DPoly(TCadPoint3DArray{{4, 4, 0}, {6, 4, 0}, {6, 6, 0}, {4, 6, 0}})->Set_Closed(true);
        else
            scene.Square(4, 4, 6, 6, QStringLiteral("Dzialki"), QStringLiteral("D3"));
        // Touching along x = 10 is not enough to be listed as an object inside D1.
        scene.Square(10, 0, 20, 10, QStringLiteral("Dzialki"), QStringLiteral("D2")); // shares an edge
        scene.Point(2, 2, QStringLiteral("P1"));
        scene.Point(5, 5, QStringLiteral("P2")); // in the island
        scene.Point(15, 5, QStringLiteral("P3"));
        // Runs at y = 8, above the island, which ends at y = 6, and leaves the parcel at x = 10.
        // Being partly inside is enough, so it is listed with P1 and the count is 2.
        scene.Line({{1, 8, 0}, {12, 8, 0}}, QStringLiteral("L1"), QString()); // crosses out of it
        // Taken once the drawing is complete, so that any later difference is the work of the
        // analysis.
        const QString before = scene.DrawingState();

        scene.App->Picks.push_back(parcel);
        EXPECT_EQ(ObjectsInPickedPolygon(scene.Ctx), 2);
        EXPECT_EQ(scene.Tables, QStringList{QStringLiteral("Obiekty wewnątrz działki: P1 L1")});
        EXPECT_EQ(scene.App->Prompts, QStringList{QStringLiteral("Znaleziono 2 obiektów.")});
        EXPECT_EQ(scene.App->Asked, QStringList{QStringLiteral("Wskaż poligon:")});
        EXPECT_EQ(scene.DrawingState(), before);
        // No selection set may stay behind in the user's drawing.
        EXPECT_EQ(scene.App->ActiveDocument->Get_SelectionSets()->Get_Count(), 0);
    }
    TAnalysisScene nothing;
    // No pick is queued and nullptr is passed, and the result is a null list rather than an empty
    // one. A caller has to check the pointer before it counts.
    EXPECT_EQ(ObjectsInsidePickedPolygon(nothing.Ctx, nullptr), nullptr);
}

TEST(AnalysisPolygons, ParcelsInAPickedAreaLeaveOutThoseInItsIsland)
{
    TAnalysisScene scene;
    // The area spans 0 to 30 and A2, on the same layer, cuts 10 to 20 out of it. P1 lies inside,
    // P3 crosses the edge at 30 and counts too; P2 falls into the island and P4 lies outside. That
    // leaves P1 and P3.
    const auto area = scene.Square(0, 0, 30, 30, QStringLiteral("Obszar"), QStringLiteral("A1"));
    scene.Square(10, 10, 20, 20, QStringLiteral("Obszar"), QStringLiteral("A2")); // island of the area
    // The KOD suffix on this one square makes Dzialki the parcel layer; the other squares are
    // taken by their layer and need no attribute.
    scene.Square(2, 2, 8, 8, QStringLiteral("Dzialki"), QStringLiteral("P1"), QStringLiteral("KOD=EGBD03"));
    scene.Square(12, 12, 18, 18, QStringLiteral("Dzialki"), QStringLiteral("P2"));
    scene.Square(25, 25, 35, 35, QStringLiteral("Dzialki"), QStringLiteral("P3")); // crossing the edge
    scene.Square(40, 40, 50, 50, QStringLiteral("Dzialki"), QStringLiteral("P4"));
    // Lies inside the area but not on the parcel layer, so it must be missing from the table.
    scene.Point(3, 3, QStringLiteral("X1"));
    const QString before = scene.DrawingState();
    scene.App->Picks.push_back(area);

    // The caption is passed as a menu text. Its ampersand has to be gone from the title of the
    // table.
    EXPECT_EQ(ParcelsInPickedPolygon(scene.Ctx, QStringLiteral("&Poligony")), 2);
    EXPECT_EQ(scene.Tables, QStringList{QStringLiteral("Poligony: P1 P3")});
    EXPECT_EQ(scene.App->Prompts, QStringList{QStringLiteral("Znaleziono 2 obiektów.")});
    EXPECT_EQ(scene.DrawingState(), before);

    TAnalysisScene empty;
    // An empty drawing gives -1 and a message with its help topic, which keeps it apart from a
    // search that ran and found 0.
    EXPECT_EQ(ParcelsInPickedPolygon(empty.Ctx, QStringLiteral("x")), -1);
    ASSERT_EQ(empty.Client->Messages.size(), 1u);
    EXPECT_EQ(empty.Client->Messages[0].HelpCtx, 37);
}

TEST(AnalysisPolygons, ObjectOnTwoParcelsListsBoth)
{
    struct Case {
        const char *what;
        // A function and not an entity, because each case builds a fresh scene and the object has
        // to be created in that scene's drawing.
        std::function<std::shared_ptr<ICadModelEntity>(TAnalysisScene &)> object;
        const char *table;
    };
    // Against the parcels below: the line runs from x = 5 to 15 and crosses the common edge at x =
    // 10, so D1 and D2 are listed. The polygon spans x 21 to 32 and y -1 to 11, which encloses D4
    // at 22 to 30 and misses D2, which ends at 20.
    const Case cases[] = {
        {"a line across the common edge",
         [](TAnalysisScene &s) { return s.Line({{5, 5, 0}, {15, 5, 0}}, QStringLiteral("O1"), QString()); },
         "Działki [O1]: D1 D2"},
        {"a point inside one parcel (its box)", [](TAnalysisScene &s) { return s.Point(3, 3, QStringLiteral("O2")); },
         "Działki [O2]: D1"},
        {"a polygon around one parcel",
         [](TAnalysisScene &s) { return s.Square(21, -1, 32, 11, QStringLiteral("Inne"), QStringLiteral("O3")); },
         "Działki [O3]: D4"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TAnalysisScene scene;
        scene.Square(0, 0, 10, 10, QStringLiteral("Dzialka ewidencyjna"), QStringLiteral("D1"));
        scene.Square(10, 0, 20, 10, QStringLiteral("Dzialka ewidencyjna"), QStringLiteral("D2"));
        scene.Square(22, 0, 30, 10, QStringLiteral("Dzialka ewidencyjna"), QStringLiteral("D4"));
        // The object is added before the state is taken, so its own arrival doesn't count as a
        // change made by the analysis.
        scene.App->Picks.push_back(c.object(scene));
        const QString before = scene.DrawingState();
        ParcelsUnderPickedObject(scene.Ctx, QStringLiteral("Działki"));
        EXPECT_EQ(scene.Tables, QStringList{QString::fromUtf8(c.table)});
        EXPECT_EQ(scene.App->Asked, QStringList{QStringLiteral("Wskaż element:")});
        EXPECT_EQ(scene.DrawingState(), before);
    }
}

// -----------------------------------------------------------------------------------------------
// Utility networks and the register

TEST(AnalysisNetworks, SectionsOwnersAndObjectsWithoutOwner)
{
    // W1 is a network line with an owner, G1 a network line without one. B1 has an owner but a KOD
    // that is no network's, so it must stay out of all three lists.
    TAnalysisScene scene;
    scene.Line({{0, 0, 0}, {1, 1, 0}}, QStringLiteral("W1"), QStringLiteral("KOD=SUWP01;wladajacy=Wodociągi"));
    scene.Line({{0, 0, 0}, {2, 1, 0}}, QStringLiteral("G1"), QStringLiteral("KOD=SUGP01"));
    scene.Line({{0, 0, 0}, {3, 1, 0}}, QStringLiteral("B1"), QStringLiteral("KOD=BUBD01;wladajacy=Ktoś"));
    // A network object that is a point: it has no owner, so it belongs in the second list, but it
    // is not a section and must be missing from the first.
    const auto point = scene.App->Drawing()->InsertBlock(TCadPoint3D{0, 0, 0}, QStringLiteral("DOT"), 1, 1, 1, 0);
    point->Set_XDataString(QStringLiteral("KOD=SUEP01"));
    point->Set_Handle(QStringLiteral("E1"));
    // A selection in the drawing must not reach the lists.
    scene.App->Drawing()->Item(2)->Set_Selected(true);
    // Taken with the third entity, B1, selected. The comparison below therefore also checks that
    // the user's selection is still there afterwards.
    const QString before = scene.DrawingState();

    // Sections are W1 and G1; without an owner are G1 and E1. Both calls return 2, so the tables
    // that follow are what tells the lists apart.
    EXPECT_EQ(ListNetworkSections(scene.Ctx), 2);
    EXPECT_EQ(ListNetworksWithoutOwners(scene.Ctx), 2);
    EXPECT_EQ(scene.Tables, (QStringList{QStringLiteral("Odcinki sieci uzbrojenia: W1 G1"),
                                         QStringLiteral("Sieci uzbrojenia terenu z pustym atrybutem \"wladajacy\": G1 E1")}));
    EXPECT_EQ(scene.DrawingState(), before);

    QStringList queries;
    std::shared_ptr<ICadModelEntities> found;
    // Plays the window with the list of owners: it gets one query text per owner and a procedure
    // that runs a query. Running the first query at once shows that the text and the procedure fit
    // together. With no queries, value(0) would give an empty string instead of failing.
    scene.Ctx.Views.ShowQueries = [&](const QString &aTitle, const QStringList &aQueries, const TEntitiesQueryProc &aQuery,
                                      const std::shared_ptr<ICadModelEntities> &aSource) {
        EXPECT_EQ(aTitle, QStringLiteral("Lista gestorów sieci uzbrojenia terenu"));
        queries = aQueries;
        aQuery(aQueries.value(0), aSource, found);
    };
    // The single owner is that of W1. Ktoś belongs to B1 and is not offered.
    EXPECT_EQ(ListNetworkOwners(scene.Ctx), 1);
    EXPECT_EQ(queries, QStringList{QStringLiteral("wladajacy=Wodociągi")});
    ASSERT_NE(found, nullptr);
    ASSERT_EQ(found->Get_Count(), 1);
    EXPECT_EQ(found->Item(0)->Get_Handle(), QStringLiteral("W1"));
    EXPECT_TRUE(scene.Client->Messages.empty());
    EXPECT_EQ(scene.DrawingState(), before);
}

TEST(AnalysisNetworks, DrawingWithoutNetworksSaysSo)
{
    // The drawing has an entity, just none that the commands look for. This is the result 0,
    // unlike the empty drawing further down.
    TAnalysisScene scene;
    scene.Line({{0, 0, 0}, {1, 1, 0}}, QStringLiteral("B1"), QStringLiteral("KOD=BUBD01"));
    EXPECT_EQ(ListNetworkSections(scene.Ctx), 0);
    EXPECT_EQ(ListNetworksWithoutOwners(scene.Ctx), 0);
    EXPECT_EQ(ListNetworkOwners(scene.Ctx), 0);
    EXPECT_EQ(ListParcelsAndSubjects(scene.Ctx, QStringLiteral("Wykaz")), 0);
    // One message from each of the four calls, in call order, which is what the indices below rely
    // on.
    ASSERT_EQ(scene.Client->Messages.size(), 4u);
    EXPECT_TRUE(scene.Client->Messages[0].Msg.startsWith(QStringLiteral("Nie znaleziono elementów sieci uzbrojenia terenu.\r\n")));
    EXPECT_EQ(scene.Client->Messages[1].Msg,
              QStringLiteral("Nie znaleziono elementów sieci uzbrojenia terenu z pustym atrybutem \"wladajacy\"."));
    EXPECT_TRUE(scene.Client->Messages[2].Msg.startsWith(QStringLiteral("Nie znaleziono elementów uzbrojenia dla których")));
    EXPECT_TRUE(scene.Client->Messages[3].Msg.startsWith(QStringLiteral("Nie znaleziono danych EGiB.")));
    EXPECT_TRUE(scene.Tables.isEmpty());

    // With no entities at all the commands return -1, and each message carries the help topic of
    // its own command.
    TAnalysisScene empty;
    EXPECT_EQ(ListNetworkSections(empty.Ctx), -1);
    EXPECT_EQ(ListNetworkOwners(empty.Ctx), -1);
    ASSERT_EQ(empty.Client->Messages.size(), 2u);
    EXPECT_EQ(empty.Client->Messages[0].HelpCtx, 42);
    EXPECT_EQ(empty.Client->Messages[1].HelpCtx, 40);
}

TEST(AnalysisParcelInfo, LoopAsksAgainAfterAMissAndEndsOnlyOnCancel)
{
    TAnalysisScene scene;
    // Waiting goes through a replaceable clock, so the test can measure a pause without really
    // sitting through it.
    const auto clock = std::make_shared<TFakeWaitClock>();
    const auto previous = SetWaitClock(clock);
    scene.Square(0, 0, 10, 10, QStringLiteral("Dzialki"), QStringLiteral("D1"), QStringLiteral("idDzialki=141201_1.0001.1"));
    // The attribute is there but empty: the parcel can be found by its place and yet has nothing
    // to report.
    scene.Square(20, 0, 30, 10, QStringLiteral("Dzialki"), QStringLiteral("D4"), QStringLiteral("idDzialki=;KOD=X"));
    const QString before = scene.DrawingState();
    // The four answers in turn: (50, 50) hits no parcel and gives a prompt, (5, 5) gives a report
    // on D1, (25, 5) finds D4 and gives a message, and (5, 5) reports D1 again. The fifth question
    // meets an empty queue, which ends the loop.
    scene.App->Points = {TCadPoint3D{50, 50, 0}, TCadPoint3D{5, 5, 0}, TCadPoint3D{25, 5, 0}, TCadPoint3D{5, 5, 0}};
    // The pause is measured as a difference, so the test doesn't depend on where the fake clock
    // starts.
    const qint64 start = clock->NowMs();

    // With nullptr for the parcel the command asks for points; an entity given here would be
    // reported directly.
    ShowParcelInfo(scene.Ctx, nullptr);

    // The clock is global, so the previous one is put back before the checks, where a failed
    // assertion could leave the test early.
    SetWaitClock(previous);
    EXPECT_EQ(scene.App->Asked.size(), 5); // four points, then the cancel
    EXPECT_EQ(scene.App->Asked.value(0), QStringLiteral("Wskaż punkt wewnątrz działki"));
    EXPECT_EQ(scene.App->Prompts, QStringList{QStringLiteral("Nie znaleziono działki w tym miejscu.")});
    // The pauses of the whole loop add up to one second.
    EXPECT_EQ(clock->NowMs() - start, 1000);
    // Both reports come from the two picks inside D1; neither the miss nor the parcel without an
    // identifier adds one.
    ASSERT_EQ(scene.Reports.size(), 2);
    EXPECT_TRUE(scene.Reports[0].contains(QStringLiteral("141201_1.0001.1")));
    ASSERT_EQ(scene.Client->Messages.size(), 1u);
    EXPECT_TRUE(scene.Client->Messages[0].Msg.startsWith(QStringLiteral("Nie znaleziono informacji o działce.")));
    EXPECT_EQ(scene.DrawingState(), before);

    // A given parcel is reported once, nothing asked.
    TAnalysisScene given;
    const auto parcel = given.Square(0, 0, 10, 10, QStringLiteral("Dzialki"), QStringLiteral("D1"),
                                     QStringLiteral("idDzialki=141201_1.0001.1"));
    // This scene has no points queued, so a question would show up in Asked and then be cancelled.
    ShowParcelInfo(given.Ctx, parcel);
    EXPECT_TRUE(given.App->Asked.isEmpty());
    EXPECT_EQ(given.Reports.size(), 1);

    // The list of parcels and subjects over the same drawing: a parcel without shares in the
    // register counts, but gives no row.
    const QString listed = given.DrawingState();
    // The result counts rows, not parcels. Here 0 comes with a table and no message, whereas a
    // drawing without register data gives 0 with a message and no table.
    EXPECT_EQ(ListParcelsAndSubjects(given.Ctx, QStringLiteral("&Wykaz działek")), 0);
    EXPECT_TRUE(given.Client->Messages.empty());
    ASSERT_EQ(given.Tables.size(), 1);
    EXPECT_TRUE(given.Tables[0].startsWith(QStringLiteral("Wykaz działek: "))) << qPrintable(given.Tables[0]);
    EXPECT_EQ(given.DrawingState(), listed);
}

// -----------------------------------------------------------------------------------------------
// The drawing's coordinate system

TEST(AnalysisDrawingCrs, ZoneNamesInPolishOnly)
{
    struct Case {
        const char *name;
        const char *language;
        const char *shown;
    };
    // The slash becomes "strefa" when the name ends in a known zone and the language is Polish.
    // "2000/9" and "1965/4 (old)" don't qualify and stay as they are. In "PL/2000/7" the first
    // slash is the one replaced, which gives "PL strefa 2000/7".
    const Case cases[] = {
        {"2000/6", "Polski", "2000 strefa 6"},     {"2000/6", "English", "2000/6"},
        {"1965/3", "Polski", "1965 strefa 3"},     {"1965/5", "Polski", "1965 strefa 5"},
        {"2000/9", "Polski", "2000/9"},            {"1992", "Polski", "1992"},
        {"PL/2000/7", "Polski", "PL strefa 2000/7"}, {"1965/4 (old)", "Polski", "1965/4 (old)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RecognizedCrsDisplayName(QString::fromUtf8(c.name), QString::fromUtf8(c.language)), QString::fromUtf8(c.shown))
            << c.name << " " << c.language;
}

TEST(AnalysisDrawingCrs, ReportNamesTheSystemOfTheDrawing)
{
    // Declared ahead of the scenes, so the catalogue is still there while they are used and
    // destroyed.
    cataloguetest::TScratchCatalogue catalogue;
    for (const char *language : {"Polski", "English"}) {
        SCOPED_TRACE(language);
        TAnalysisScene scene(QString::fromUtf8(language));
        // The second coordinate marks the zone: in the 2000 system the central meridian of zone 6
        // has the easting 6 × 1 000 000 + 500 000 = 6 500 000.
        scene.Scope.Link->SetDrawingSamplePoint(5800000, 6500000);
        QString name;
        ASSERT_TRUE(GetDrawingCrsName(name));
        // The name itself is the same in both languages; the zone wording is added for the report.
        EXPECT_EQ(name, QStringLiteral("2000/6"));
        CheckCoordinateDrawingSystem(scene.Ctx);
        // The heading of the report is expected in the same words for both languages, so the name
        // is the part that varies.
        const QString shown = *language == 'P' ? QStringLiteral("2000 strefa 6") : QStringLiteral("2000/6");
        EXPECT_EQ(scene.Reports, QStringList{QStringLiteral("Rozpoznany układ współrzędnych:\r\n") + shown});
    }
    TAnalysisScene outside;
    // A point far from any system in the catalogue. The name must be cleared, and the command
    // answers with a message instead of a report.
    outside.Scope.Link->SetDrawingSamplePoint(-9.0e7, -9.0e7);
    QString name = QStringLiteral("old");
    EXPECT_FALSE(GetDrawingCrsName(name));
    EXPECT_TRUE(name.isEmpty());
    CheckCoordinateDrawingSystem(outside.Ctx);
    EXPECT_TRUE(outside.Reports.isEmpty());
    ASSERT_EQ(outside.Client->Messages.size(), 1u);
    EXPECT_EQ(outside.Client->Messages[0].HelpCtx, 13);

    // No sample point is set here. The name is again not found, but unlike the case above the
    // client application gets no message.
    TAnalysisScene noDrawing;
    EXPECT_FALSE(GetDrawingCrsName(name));
    CheckCoordinateDrawingSystem(noDrawing.Ctx);
    EXPECT_TRUE(noDrawing.Client->Messages.empty());
}

// -----------------------------------------------------------------------------------------------
// Terrain-model sheets

namespace {

// What the readers did, kept outside them: the queue frees its reader, and the counts must still
// be readable afterwards.
struct TSheetReaderLog {
    QStringList Read, Removed;
    int Created = 0, Freed = 0;
    QString System;
    bool Transformed = false;
    QString BreakOn; // the user declines the reading of this file
};

// Keeps the contract the queue depends on: IncFiles raises the pending count, and ProcessFile or
// RemoveFile lowers it by one. The count reaches 0 when all announced sheets have been read or
// dropped.
class TSheetReaderRecording final : public INmtSheetReader
{
public:
    // Holds a reference to the log, and the destructor writes to it, so the log has to outlive the
    // reader.
    explicit TSheetReaderRecording(TSheetReaderLog &aLog) : fLog(aLog) { ++fLog.Created; }
    ~TSheetReaderRecording() override { ++fLog.Freed; }
    void IncFiles() override { ++fPending; }
    void ProcessFile(const QString &aFileName) override
    {
        // Without the folder, because the cuts lie in a temporary directory whose path differs
        // from run to run.
        fLog.Read << QFileInfo(aFileName).fileName();
        --fPending;
        // The flag is set after the file was noted, so the declined sheet itself still appears in
        // Read. Once set, it stays set for this reader.
        if (QFileInfo(aFileName).fileName() == fLog.BreakOn)
            fBreak = true;
    }
    void RemoveFile(const QString &aFileName) override
    {
        fLog.Removed << QFileInfo(aFileName).fileName();
        --fPending;
    }
    int PendingFilesCount() const override { return fPending; }
    bool UserBreak() const override { return fBreak; }
    void SetCheckBoxMatchCRSChecked(bool aValue) override { fLog.Transformed = aValue; }

private:
    TSheetReaderLog &fLog;
    int fPending = 0;
    bool fBreak = false;
};

// Queue is declared last and so destroyed first. A reader it still holds can then write to Log,
// which is alive until the end.
struct TSheetScene {
    TSheetReaderLog Log;
    QTemporaryDir Dir;
    // The callbacks of each cut with the path of its result, in the order in which the cuts were
    // started. Both lists share the same index.
    std::vector<std::pair<QString, std::function<void(const QString &)>>> Done, Cancelled;
    // Takes two functions: one makes a reader for a coordinate system, the other starts a cut. The
    // second returns at once and just keeps the callbacks, so a test can end the cuts later and in
    // any order.
    std::shared_ptr<TNmtSheetQueue> Queue = TNmtSheetQueue::Create(
        [this](const QString &aSystem) {
            Log.System = aSystem;
            return std::make_unique<TSheetReaderRecording>(Log);
        },
        [this](const QString &aSheet, const std::function<void(const QString &)> &aDone,
               const std::function<void(const QString &)> &aCancelled) {
            // The cut of a sheet writes "cut-" and the sheet's name.
            const QString result = Dir.filePath(QStringLiteral("cut-") + QFileInfo(aSheet).fileName());
            Done.emplace_back(result, aDone);
            Cancelled.emplace_back(result, aCancelled);
        });

    // Ends one cut the way a real one would. With aWritten false the done callback is still
    // called, but no file exists at the path, which is how a failed cut looks to the queue.
    void FinishCut(size_t aIndex, bool aWritten = true)
    {
        if (aWritten)
            testsupport::WriteFileBytes(Done[aIndex].first, "ncols 1\n");
        Done[aIndex].second(Done[aIndex].first);
    }
};

} // namespace

TEST(AnalysisSheetQueue, ThreeSheetsAreReadInFinishOrderAndTheQueueFreedAfterTheLast)
{
    TSheetScene scene;
    for (const char *sheet : {"a.asc", "b.asc", "c.asc"})
        scene.Queue->OnSheet(QString::fromUtf8(sheet), QStringLiteral("2000/6"), true);
    // Three sheets have arrived and one reader serves them all.
    EXPECT_EQ(scene.Log.Created, 1);
    EXPECT_EQ(scene.Log.System, QStringLiteral("2000/6"));
    EXPECT_TRUE(scene.Log.Transformed);
    // The download ends while all three cuts are still running, so the queue may not let go of the
    // reader yet.
    scene.Queue->OnEnd();
    scene.FinishCut(2);
    scene.FinishCut(0);
    // Two of three sheets are read and one is pending. Freeing the reader now would lose the last
    // sheet.
    EXPECT_NE(scene.Queue->Queue(), nullptr);
    scene.FinishCut(1);
    // The order of finishing, 2, 0, 1, and not the order in which the sheets came.
    EXPECT_EQ(scene.Log.Read, (QStringList{QStringLiteral("cut-c.asc"), QStringLiteral("cut-a.asc"), QStringLiteral("cut-b.asc")}));
    EXPECT_EQ(scene.Log.Freed, 1);
    EXPECT_EQ(scene.Queue->Queue(), nullptr);
}

TEST(AnalysisSheetQueue, DeclinedReadingOfTheSecondDropsTheThird)
{
    TSheetScene scene;
    scene.Log.BreakOn = QStringLiteral("cut-b.asc");
    scene.Queue->OnSheet(QStringLiteral("a.asc"), QStringLiteral("2000/6"), false);
    scene.Queue->OnSheet(QStringLiteral("b.asc"), QStringLiteral("2000/6"), false);
    scene.FinishCut(0);
    scene.FinishCut(1);
    // Arrives after the user's refusal, so it must not start a cut.
    scene.Queue->OnSheet(QStringLiteral("c.asc"), QStringLiteral("2000/6"), false);
    scene.Queue->OnEnd();
    EXPECT_EQ(scene.Done.size(), 2u); // the third sheet is never cut
    EXPECT_EQ(scene.Log.Read, (QStringList{QStringLiteral("cut-a.asc"), QStringLiteral("cut-b.asc")}));
    // Still true although the reader is gone, so the queue answers this without it.
    EXPECT_TRUE(scene.Queue->UserBreak());
    EXPECT_EQ(scene.Queue->Queue(), nullptr);
    EXPECT_EQ(scene.Log.Freed, 1);
}

TEST(AnalysisSheetQueue, CancelledAndFailedCutsAreDroppedFromTheQueue)
{
    TSheetScene scene;
    scene.Queue->OnSheet(QString(), QStringLiteral("2000/6"), false); // no sheet
    // A call without a sheet creates no reader. It starts no cut either, which is why a.asc has
    // index 0 below.
    EXPECT_EQ(scene.Log.Created, 0);
    for (const char *sheet : {"a.asc", "b.asc", "c.asc"})
        scene.Queue->OnSheet(QString::fromUtf8(sheet), QStringLiteral("2000/6"), false);
    scene.FinishCut(0, false); // the cut wrote nothing
    scene.Cancelled[1].second(scene.Cancelled[1].first);
    // Two sheets are dropped but the third is still pending, so the reader has to stay.
    EXPECT_NE(scene.Queue->Queue(), nullptr);
    scene.FinishCut(2);
    // A cut that wrote nothing and a cut that was cancelled end the same way: removed from the
    // pending count and never read.
    EXPECT_EQ(scene.Log.Removed, (QStringList{QStringLiteral("cut-a.asc"), QStringLiteral("cut-b.asc")}));
    EXPECT_EQ(scene.Log.Read, QStringList{QStringLiteral("cut-c.asc")});
    // The download has not ended: the queue waits for more sheets.
    EXPECT_NE(scene.Queue->Queue(), nullptr);
    // Nothing is pending any more, so the end of the download is what frees the reader. In the
    // test with three sheets it was the last cut: both conditions have to hold, in either order.
    scene.Queue->OnEnd();
    EXPECT_EQ(scene.Queue->Queue(), nullptr);
    EXPECT_EQ(scene.Log.Freed, 1);
}
