/*
 * Checks how the CAD link starts, connects, hands out an application and serves its callers, with
 * a recording editor in place of a real window and no outside CAD program answering. The link's
 * state sits in shared globals such as CadPlatform, CadConnected, CadLinkActive and
 * CadInteractive, so the order of statements inside a test matters: an editor counts only for
 * starts made after SetCadLinkEditor, and the services are registered before they are fetched.
 * What the user would have seen is read from NotRunningTexts, and what reached the drawing from
 * the editor's counters and its model space.
 */
#include "CadDrawingQueries.h"
#include "CadLinkEditorTestSupport.h"
#include "CadLinkServicesImpl.h"
#include "CadLinkSettings.h"
#include "CadLinkStartup.h"
#include "CadLinkTestSupport.h"
#include "Corvane.h"
#include "CorvaneModelApplicationImpl.h"

using namespace cadlinktest;

namespace {

// Adds the polyline to the given space first and sets the closed flag afterwards, so the same
// points can serve as an open line or as a polygon. The entity stays in the space, which is why
// tests that need only the drawing's contents ignore the returned pointer.
std::shared_ptr<ICadModelPolylineEntity> StartupTestPolyline(const std::shared_ptr<ICadModelEntities> &aSpace,
                                                             const TCadPoint3DArray &aPoints, bool aClosed)
{
    auto polyline = aSpace->Add3DPoly(aPoints);
    polyline->Set_Closed(aClosed);
    return polyline;
}

} // namespace

TEST_F(CadLinkTest, StartUpTakesTheRegisteredEditorWithoutDetection)
{
    auto editor = std::make_shared<TRecordingEditor>();
    SetCadLinkEditor(editor);

    // True means that this call opened the connection and its caller has to close it. The nested
    // call further down gets false, so it must not be paired with a DisconnectCad of its own.
    EXPECT_TRUE(ConnectCad()) << "the start opened the connection";
    EXPECT_EQ(CadPlatform, cadRvxCad);
    EXPECT_TRUE(CadConnected);
    EXPECT_TRUE(CadLinkActive);
    // The editor is reached through its own objects, so a successful start leaves the automation
    // application, document and dispatch unset.
    EXPECT_FALSE(CadApplication.isValid());
    EXPECT_FALSE(CadDocument.isValid());
    EXPECT_FALSE(CadApplicationDispatch);
    EXPECT_FALSE(ConnectCad()) << "a nested connection belongs to the outer caller";
    DisconnectCad();
    EXPECT_FALSE(CadConnected);

    ActivateCadWindow();
    EXPECT_EQ(editor->Raised, 1);
    EXPECT_TRUE(NotRunningTexts.isEmpty());

    // With the editor's window closed the link is not active and says so once.
    editor->WindowExists = false;
    // ConnectCad still answers true here although the link is inactive and CadConnected is false:
    // the result alone does not tell a caller that a CAD program is available.
    EXPECT_TRUE(ConnectCad());
    EXPECT_FALSE(CadLinkActive);
    EXPECT_FALSE(CadConnected);
    EXPECT_EQ(NotRunningTexts.size(), 1);
}

TEST_F(CadLinkTest, StartUpWithoutEditorOrCadProgramShowsTheNotRunningWindowOnlyWhenInteractive)
{
    // The argument true asks for a quiet start. It holds back the window for this call only, so
    // CadInteractive has to be true again afterwards, or the plain EnsureCadPlatform below would
    // be silent too.
    EnsureCadPlatformEx(true);
    EXPECT_EQ(CadPlatform, 0);
    EXPECT_TRUE(NotRunningTexts.isEmpty());
    EXPECT_TRUE(CadInteractive) << "the quiet start restores the link's windows";

    EnsureCadPlatform();
    EXPECT_EQ(CadPlatform, 0);
    EXPECT_EQ(NotRunningTexts.size(), 1);

    // The editor registered later is taken by the next start.
    SetCadLinkEditor(std::make_shared<TRecordingEditor>());
    // The two failed starts left CadPlatform at 0, so the platform is still open and this start
    // can choose the newly registered editor.
    EnsureCadPlatformEx(true);
    EXPECT_EQ(CadPlatform, cadRvxCad);
    EXPECT_FALSE(CadConnected) << "the start closed the connection it opened";
}

TEST_F(CadLinkTest, CadSwitchForAProgramThatDoesNotRunGivesNoApplicationAndOneWindow)
{
    struct TCase {
        QStringList Parameters;
        bool Interactive;
        int Windows;
    };
    // Each row gives the switches, whether windows are allowed, and the windows expected from
    // parsing alone. Adding "/cadddde" must not add a second window, and with Interactive false
    // the same switches give none.
    const TCase cases[] = {
        {{"/cad:12"}, true, 1},
        {{"/cad:12", "/cadddde"}, true, 1},
        {{"/cad:12"}, false, 0},
        {{"/cad:12", "/cadddde"}, false, 0},
        {{"/cad:21"}, true, 1},
        {{"/cad:2"}, true, 1},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Parameters.join(QLatin1Char(' ')).toStdString());
        // The globals outlive a pass of the loop, so they are reset before each row.
        // CadInteractive is set after the reset and before parsing, because parsing already tries
        // to connect and may show the window.
        InitCorvaneUnit();
        NotRunningTexts.clear();
        CadInteractive = c.Interactive;
        ParseCadLinkCommandLine(c.Parameters);
        EXPECT_EQ(NotRunningTexts.size(), c.Windows);
        EXPECT_FALSE(CadLinkActive);
        EXPECT_FALSE(CadConnected);
        std::shared_ptr<ICadModelApplication> application;
        EXPECT_FALSE(GetCadModelApplication(application, capAutomatic));
        EXPECT_FALSE(application);
        // The texts are not cleared after parsing, so this count covers both attempts: a row with
        // 1 window may reach 2 once GetCadModelApplication has tried again, and a silent row may
        // reach 1.
        EXPECT_LE(NotRunningTexts.size(), c.Windows + 1) << "at most once per failed connection";
    }
}

TEST_F(CadLinkTest, GetCadModelApplicationAnswersOnlyForAnActiveLink)
{
    // A failed DDE link leaves the connection flag set; that is no application.
    CadPlatform = cadAcad;
    // With OLE off the AutoCAD link goes over DDE, the road on which a failed start leaves
    // CadConnected true and CadLinkActive false.
    CadUseOle = false;
    CadInteractive = false;
    EXPECT_TRUE(ConnectCad());
    ASSERT_TRUE(CadConnected);
    ASSERT_FALSE(CadLinkActive);
    std::shared_ptr<ICadModelApplication> application;
    EXPECT_FALSE(GetCadModelApplication(application, capEntitiesCreating));
    EXPECT_FALSE(application);
    EXPECT_TRUE(CadConnected) << "the outer connection is left as it was";

    // The editor whose window has closed is no application either, whatever the flag says.
    InitCorvaneUnit();
    auto editor = std::make_shared<TRecordingEditor>();
    SetCadLinkEditor(editor);
    CadPlatform = cadRvxCad;
    // The flag is set by hand to build the contradiction under test: it claims a connection while
    // the editor reports no window. The window has to win.
    CadConnected = true;
    editor->WindowExists = false;
    EXPECT_FALSE(GetCadModelApplication(application, capAutomatic));
    EXPECT_FALSE(application);
}

TEST_F(CadLinkTest, GetCadModelApplicationOnTheEditorGivesItsApplicationWithoutAConnection)
{
    auto editor = std::make_shared<TRecordingEditor>();
    SetCadLinkEditor(editor);
    std::shared_ptr<ICadModelApplication> first, second;
    ASSERT_TRUE(GetCadModelApplication(first, capAutomatic));
    ASSERT_TRUE(GetCadModelApplication(second, capEntitiesCreating));
    EXPECT_EQ(CadPlatform, cadRvxCad);
    // Both calls, made with different capabilities, must return the editor's own application
    // object and not a wrapper, so that callers share one active document.
    EXPECT_EQ(first, std::shared_ptr<ICadModelApplication>(editor->App));
    EXPECT_EQ(second, first);
    EXPECT_EQ(first->Get_ActiveDocument(), second->Get_ActiveDocument());
    EXPECT_FALSE(CadConnected);
    EXPECT_TRUE(NotRunningTexts.isEmpty());
}

TEST_F(CadLinkTest, GetClosedPolygonEntityAsksAgainUntilAClosedPolylineOrACancel)
{
    auto app = TTestEditorApplication::Create();
    const auto space = app->Document->Get_ModelSpace();
    const TCadPoint3DArray square{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
    auto open = StartupTestPolyline(space, square, false);
    auto closed = StartupTestPolyline(space, square, true);
    auto closedArcs = space->AddPolyline(square);
    closedArcs->Set_Closed(true);
    auto text = space->AddText(QStringLiteral("działka 12/3"), {5, 5, 0}, 2.5);
    const QString complaint = QStringLiteral("Nieprawidłowy element. Wymagana polilinia zamknięta (poligon).");

    // The picks are used up in order: the open polyline and the text are refused, the closed one
    // is taken. That makes three pick prompts and two complaints.
    app->Picks = {open, text, closed};
    std::shared_ptr<ICadModelEntity> entity;
    ASSERT_TRUE(GetClosedPolygonEntity(app, QStringLiteral("Wskaż obszar"), entity));
    EXPECT_EQ(entity, std::shared_ptr<ICadModelEntity>(closed));
    EXPECT_EQ(app->PickPrompts, QStringList(3, QStringLiteral("Wskaż obszar")));
    EXPECT_EQ(app->Prompts, QStringList(2, complaint));

    // A polygon made with AddPolyline is accepted as well as one made with Add3DPoly, so the
    // closed flag decides and not the polyline's kind.
    app->Picks = {closedArcs};
    ASSERT_TRUE(GetClosedPolygonEntity(app, QStringLiteral("Wskaż obszar"), entity));
    EXPECT_EQ(entity, std::shared_ptr<ICadModelEntity>(closedArcs));

    app->Prompts.clear();
    // After the open polyline the list of picks is empty, which the test application treats as the
    // user's cancel. The entity still holds closedArcs from the call above, so the null check
    // proves that a cancel clears it.
    app->Picks = {open};
    EXPECT_FALSE(GetClosedPolygonEntity(app, QStringLiteral("Wskaż obszar"), entity)) << "the user cancels";
    EXPECT_FALSE(entity);
    EXPECT_EQ(app->Prompts, QStringList{complaint});
    EXPECT_FALSE(GetClosedPolygonEntity(nullptr, QStringLiteral("Wskaż obszar"), entity));
}

TEST_F(CadLinkTest, EditorDrawingAnswersTheDrawingQueries)
{
    auto editor = std::make_shared<TRecordingEditor>();
    editor->FileName = QStringLiteral("/home/geodeta/mapa zasadnicza.dxf");
    SetCadLinkEditor(editor);
    // Starting at -1 shows that a failed query writes zeros into both outputs and does not leave
    // the caller's values.
    double northing = -1, easting = -1;
    EXPECT_FALSE(GetDrawingSamplePoint(northing, easting)) << "an empty drawing";
    EXPECT_EQ(northing, 0);
    EXPECT_EQ(easting, 0);
    EXPECT_TRUE(IsCadDrawing3D());
    EXPECT_EQ(GetCadDrawingFileName(), editor->FileName);

    const auto space = editor->App->Document->Get_ModelSpace();
    StartupTestPolyline(space, {{5600100, 7400200, 0}, {5600300, 7400600, 12}}, false);
    ASSERT_TRUE(GetDrawingSamplePoint(northing, easting));
    // The sample is the middle of the drawing's extents, with the axes swapped: Y gives the
    // northing, (7400200 + 7400600) / 2 = 7400400, and X the easting, (5600100 + 5600300) / 2 =
    // 5600200.
    EXPECT_DOUBLE_EQ(northing, 7400400);
    EXPECT_DOUBLE_EQ(easting, 5600200);
    EXPECT_FALSE(CadConnected);

    // A drawing whose upper corner is the origin gives its lower corner.
    space->Clear();
    StartupTestPolyline(space, {{-10, -20, 0}, {0, 0, 0}}, false);
    ASSERT_TRUE(GetDrawingSamplePoint(northing, easting));
    // The middle of these extents would be -10 and -5, so the values -20 and -10 show that the
    // lower corner was taken, again with Y as the northing.
    EXPECT_DOUBLE_EQ(northing, -20);
    EXPECT_DOUBLE_EQ(easting, -10);
}

TEST_F(CadLinkTest, LinkServicesOnTheEditorGoThroughTheEditor)
{
    RegisterCadLinkServices();
    auto editor = std::make_shared<TRecordingEditor>();
    editor->FileName = QStringLiteral("/tmp/rysunek.dxf");
    SetCadLinkEditor(editor);
    ICadLinkServices &link = CadLinkServices();
    link.EnsureCadPlatform();
    EXPECT_EQ(link.ActiveCadPlatform(), cadRvxCad);
    EXPECT_EQ(link.GetCadDrawingFileName(), editor->FileName);

    auto source = CmDocument::Create();
    StartupTestPolyline(source->Get_ModelSpace(), {{0, 0, 0}, {5, 5, 0}}, false);
    source->Get_ModelSpace()->AddText(QStringLiteral("Łąka"), {1, 2, 0}, 1.5);
    EXPECT_EQ(link.TransferEntitiesToCad(source->Get_ModelSpace(), true, true, true, QStringLiteral("Import GML"), 7),
              ctsDone);
    EXPECT_EQ(editor->Imports, 1) << "one import: one undo step";
    EXPECT_TRUE(editor->LastUpdateRelations);
    EXPECT_EQ(editor->LastStartHandle, 7);
    EXPECT_EQ(editor->App->Document->Get_ModelSpace()->Get_Count(), 2);
    // An empty source space counts as done and not as failed, yet it must not reach the editor,
    // where each import would be an undo step.
    EXPECT_EQ(link.TransferEntitiesToCad(CmDocument::Create()->Get_ModelSpace(), false, false, false, QString(), 0),
              ctsDone);
    EXPECT_EQ(editor->Imports, 1) << "nothing to import";

    link.ShowCadPrompt(QStringLiteral("Import GML"), QStringLiteral("Zapisuję obiekty..."));
    // The recording editor joins title and text with a bar, so one string checks both arguments.
    EXPECT_EQ(editor->StatusPrompts, QStringList{QStringLiteral("Import GML|Zapisuję obiekty...")});

    // Commands meant for another CAD program do nothing here.
    link.SendCadCommand(QStringLiteral("_REGEN\r"));
    link.AttachUstnCellLibrary();
    link.SetUstnLevelsDisplay({QStringLiteral("Budynki")}, false);
    EXPECT_EQ(link.LoadDrawingDefinitions(QStringLiteral("/tmp/bloki.dwg"), true), 0);
    // Unlike the commands above, which quietly do nothing, a handle lookup has to return an
    // object, so it throws on the editor.
    EXPECT_THROW(link.CadHandleToObject(QStringLiteral("1F")), std::exception);
    EXPECT_EQ(editor->App->Document->Get_ModelSpace()->Get_Count(), 2);

    std::shared_ptr<ICadModelApplication> application;
    ASSERT_TRUE(link.GetCadModelApplication(application, capEntitiesCreating));
    EXPECT_EQ(application, std::shared_ptr<ICadModelApplication>(editor->App));
    EXPECT_TRUE(NotRunningTexts.isEmpty());
}

TEST_F(CadLinkTest, LinkServicesOnAnotherPlatformLeaveTheEditorAlone)
{
    RegisterCadLinkServices();
    auto editor = std::make_shared<TRecordingEditor>();
    SetCadLinkEditor(editor);
    // The platform is chosen by hand while an editor is registered, so the services have to follow
    // CadPlatform and not the mere presence of an editor.
    CadPlatform = cadAcad;
    CadInteractive = false;
    auto source = CmDocument::Create();
    StartupTestPolyline(source->Get_ModelSpace(), {{0, 0, 0}, {5, 5, 0}}, false);
    // No AutoCAD answers: nothing is merged, and the caller hears so.
    EXPECT_EQ(CadLinkServices().TransferEntitiesToCad(source->Get_ModelSpace(), false, false, false, QString(), 0),
              ctsFailed);
    CadLinkServices().ShowCadPrompt(QString(), QStringLiteral("x"));
    EXPECT_EQ(editor->Imports, 0);
    EXPECT_TRUE(editor->StatusPrompts.isEmpty());
    EXPECT_EQ(CadLinkServices().ActiveCadPlatform(), cadAcad);
}
