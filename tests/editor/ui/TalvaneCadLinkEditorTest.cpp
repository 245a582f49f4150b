// The editor window as the link's drawing: undo marks and undo back over the window's history,
// the drawing's layer names, the selection made from handles and cleared, and the window's view.
#include "TalvaneTestSupport.h"

#include "TalvaneCadLinkEditor.h"
#include "TalvaneDocument.h"

#include <QStringList>

using talvanetest::TalvaneFixture;

namespace {

class TalvaneCadLinkEditorTest : public TalvaneFixture
{
protected:
    void SetUp() override
    {
        TalvaneFixture::SetUp();
        Editor = std::make_shared<TTalvaneCadLinkEditor>(Frm.get());
    }

    /// A drawing opened from a file: lines with the handles 1A, 1B, 1C, 1D and one without a
    /// handle, then 2F erased by the user (gone from the model space, kept by the history).
    void OpenDrawing()
    {
        const auto document = TTalvaneDocument::Create();
        const auto space = document->Get_ModelSpace();
        const char *handles[] = {"1A", "1B", "1C", "1D", "", "2F"};
        double x = 20;
        for (const char *handle : handles) {
            const auto line = space->Add3DPoly(TCadPoint3DArray{{x, 20, 0}, {x + 10, 30, 0}});
            line->Set_Handle(QString::fromLatin1(handle));
            x += 40;
        }
        Frm->SetFilePath(QStringLiteral("/rysunki/plan.dxf"));
        Frm->SetDocument(document);
        Frm->Undo.RecordInitialEntities(space);
        Frm->SelectDrw(Entity(QStringLiteral("2F")));
        Frm->DeleteSelectedEntities();
        // As if saved since.
        Frm->Undo.MarkSaved();
        ASSERT_FALSE(Frm->HasUnsavedChanges());
        Opened = State();
    }

    std::shared_ptr<ICadModelEntity> Entity(const QString &aHandle) const
    {
        for (int i = 0; i < Space()->Get_Count(); ++i)
            if (Space()->Item(i)->Get_Handle() == aHandle)
                return Space()->Item(i);
        return nullptr;
    }

    /// The model space as "handle@X" of each entity's first vertex ("-" for no handle).
    QString State() const
    {
        QStringList items;
        for (int i = 0; i < Space()->Get_Count(); ++i) {
            const auto line = std::dynamic_pointer_cast<ICadModelVertexListEntity>(Space()->Item(i));
            const QString handle = line->Get_Handle();
            items << QStringLiteral("%1@%2").arg(handle.isEmpty() ? QStringLiteral("-") : handle).arg(line->Get_Vertex(0).X);
        }
        return items.join(QLatin1Char(' '));
    }

    QStringList Selected() const
    {
        QStringList handles;
        for (const auto &e : Frm->SelectedEntities())
            handles << e->Get_Handle();
        return handles;
    }

    /// A change a feature makes to one entity, recorded as one step.
    void MoveEntity(const QString &aHandle, double aDx)
    {
        const auto e = Entity(aHandle);
        ASSERT_TRUE(e);
        Frm->Undo.BeforeEntityChange(e);
        e->Move(TCadPoint3D{aDx, 0, 0});
        Frm->SaveEntity(e, false);
    }

    std::shared_ptr<TTalvaneCadLinkEditor> Editor;
    QString Opened;
};

TEST_F(TalvaneCadLinkEditorTest, UndoBackRestoresTheDrawingAtTheMarkAsOneUndo)
{
    OpenDrawing();
    const int stepsBefore = Frm->Undo.StepCount();
    ASSERT_TRUE(Editor->SetEditorUndoMark());

    // A tool's several steps: a move, a deletion by the user, an import of three lines.
    MoveEntity(QStringLiteral("1A"), 5);
    Frm->SelectDrw(Entity(QStringLiteral("1B")));
    Frm->SelectDrw(Entity(QStringLiteral("1C")));
    Frm->DeleteSelectedEntities();
    const auto imported = std::make_shared<CmEntities>();
    for (int i = 0; i < 3; ++i)
        imported->Add3DPoly(TCadPoint3DArray{{500.0 + i, 100, 0}, {510.0 + i, 110, 0}});
    Editor->ImportEntities(imported, false, 0x100);
    ASSERT_EQ(Frm->Undo.StepCount(), stepsBefore + 3);
    const QString changed = State();
    ASSERT_NE(changed, Opened);

    std::vector<const ICadModelInterface *> objectsBefore;
    for (int i = 0; i < Space()->Get_Count(); ++i)
        objectsBefore.push_back(Space()->Item(i)->GetObject());
    const int frames = Frm->FramesFinished();
    EXPECT_TRUE(Editor->EditorUndoBack());
    EXPECT_EQ(State(), Opened);
    EXPECT_FALSE(Frm->HasUnsavedChanges()) << "entities brought back are no change made outside the history";
    EXPECT_TRUE(Frm->Undo.CanRedo());
    ASSERT_TRUE(WaitForFrame(frames)) << "the window draws what undo back left";

    // One redo puts the tool's work back whole, one undo takes it again.
    Frm->DoRedo();
    EXPECT_EQ(State(), changed);
    Frm->DoUndo();
    EXPECT_EQ(State(), Opened);
    // The user's erasure before the mark is the next step back.
    Frm->DoUndo();
    EXPECT_EQ(Space()->Get_Count(), 6);
    EXPECT_FALSE(Editor->EditorUndoBack()) << "the mark was used up";
    EXPECT_EQ(Space()->Get_Count(), 6);
}

TEST_F(TalvaneCadLinkEditorTest, UndoBackWithoutAReachableMarkChangesNothing)
{
    OpenDrawing();
    EXPECT_FALSE(Editor->EditorUndoBack()) << "no mark";
    EXPECT_EQ(State(), Opened);

    // The user undid below the mark: undo back neither undoes more nor redoes.
    ASSERT_TRUE(Editor->SetEditorUndoMark());
    MoveEntity(QStringLiteral("1A"), 5);
    Frm->DoUndo();
    Frm->DoUndo();
    const QString undone = State();
    EXPECT_FALSE(Editor->EditorUndoBack());
    EXPECT_EQ(State(), undone);

    // Undo switched off: no mark to go back to.
    Frm->Undo.UndoMax = -1;
    EXPECT_FALSE(Editor->SetEditorUndoMark());
}

TEST_F(TalvaneCadLinkEditorTest, SelectByHandlesPassesOverUnknownAndErasedHandles)
{
    OpenDrawing();
    struct Case
    {
        QStringList Handles;
        QStringList Selected; // in the model space's order
    };
    const Case cases[] = {
        {{"1C", "1A"}, {"1A", "1C"}},
        {{"1A", "FFFF"}, {"1A"}},         // unknown
        {{"2F"}, {}},                     // erased, still held by the history
        {{"1D", "1D"}, {"1D"}},           // twice counts once
        {{""}, {}},                       // an entity without a handle is not named by ""
        {{}, {}},
        {{"1A", "1B", "1C", "1D", "2F"}, {"1A", "1B", "1C", "1D"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Handles.join(QLatin1Char(',')).toStdString());
        // What was selected before is replaced.
        Frm->DeselectAll();
        Frm->SelectDrw(Entity(QStringLiteral("1B")));
        const int count = Editor->SelectEditorEntitiesByHandles(c.Handles);
        EXPECT_EQ(count, c.Selected.size());
        EXPECT_EQ(Selected(), c.Selected);
        EXPECT_EQ(Frm->SelectedCount(100), c.Selected.size()) << "grips of the selected entities";
        EXPECT_EQ(Frm->CadDoc->Get_ActiveSelectionSet()->Get_Count(), c.Selected.size());
    }
    EXPECT_EQ(State(), Opened);
}

TEST_F(TalvaneCadLinkEditorTest, ClearingTheSelection)
{
    OpenDrawing();
    ASSERT_EQ(Editor->SelectEditorEntitiesByHandles({QStringLiteral("1A"), QStringLiteral("1C")}), 2);
    Frm->SelectDrw(Entity(QString()));
    ASSERT_EQ(Frm->SelectedCount(100), 3);
    Editor->ClearEditorSelection();
    EXPECT_TRUE(Frm->SelectedEntities().empty());
    EXPECT_EQ(Frm->SelectedCount(100), 0);
    EXPECT_EQ(Frm->CadDoc->Get_ActiveSelectionSet()->Get_Count(), 0);
    EXPECT_EQ(State(), Opened);
}

TEST_F(TalvaneCadLinkEditorTest, LayerNamesOfTheDrawing)
{
    Frm->NewDrawing();
    EXPECT_EQ(Editor->EditorLayerNames(), QStringList{QStringLiteral("0")});
    const auto layers = Frm->CadDoc->Get_Layers();
    layers->Add(QStringLiteral("Drogi"));
    layers->Add(QStringLiteral("Budynki ewidencyjne"));
    layers->Add(QStringLiteral("Żółte ścieżki"));
    EXPECT_EQ(Editor->EditorLayerNames(),
              (QStringList{QStringLiteral("0"), QStringLiteral("Drogi"), QStringLiteral("Budynki ewidencyjne"),
                           QStringLiteral("Żółte ścieżki")}));
    // A drawing with no layers at all (a file without a layer table) has no names.
    layers->Clear();
    EXPECT_TRUE(Editor->EditorLayerNames().isEmpty());
}

TEST_F(TalvaneCadLinkEditorTest, ViewIsTheWindowsCurrentOne)
{
    Frm->NewDrawing();
    double x = 0, y = 0, width = 0, height = 0;
    // A window zoom: the rectangle's middle at the centre, the rectangle inside, the size that of
    // the window's pixels at the view's scale.
    Frm->ZoomWindow({100, 200, 0}, {300, 260, 0});
    ASSERT_TRUE(Editor->EditorView(x, y, width, height));
    EXPECT_NEAR(x, 200, 1e-9);
    EXPECT_NEAR(y, 230, 1e-9);
    EXPECT_GE(width, 200 - 1e-9);
    EXPECT_GE(height, 60 - 1e-9);
    EXPECT_NEAR(width, Frm->View().PixelWidth() * Frm->View().Scale(), 1e-6);
    EXPECT_NEAR(height, Frm->View().PixelHeight() * Frm->View().ScaleY(), 1e-6);
    // A centre zoom that shows twice as much moves the centre and doubles the size.
    Frm->CadApplication->ZoomCenter({7500000, 5600000, 0}, 2);
    double x2 = 0, y2 = 0, width2 = 0, height2 = 0;
    ASSERT_TRUE(Editor->EditorView(x2, y2, width2, height2));
    EXPECT_NEAR(x2, 7500000, 1e-6);
    EXPECT_NEAR(y2, 5600000, 1e-6);
    EXPECT_NEAR(width2, 2 * width, 1e-6);
    EXPECT_NEAR(height2, 2 * height, 1e-6);
}

TEST_F(TalvaneCadLinkEditorTest, NothingOnceTheWindowIsGone)
{
    auto window = std::make_unique<TTalvaneFrm>();
    const auto editor = std::make_shared<TTalvaneCadLinkEditor>(window.get());
    window->NewDrawing();
    window->StopRedraw();
    window.reset();
    EXPECT_FALSE(editor->SetEditorUndoMark());
    EXPECT_FALSE(editor->EditorUndoBack());
    EXPECT_TRUE(editor->EditorLayerNames().isEmpty());
    EXPECT_EQ(editor->SelectEditorEntitiesByHandles({QStringLiteral("1A")}), 0);
    editor->ClearEditorSelection();
    double x = -1, y = -1, width = -1, height = -1;
    EXPECT_FALSE(editor->EditorView(x, y, width, height));
    EXPECT_EQ(x, -1);
    EXPECT_EQ(height, -1);
}

} // namespace
