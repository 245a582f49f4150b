// The map-processing commands that read, change or select the drawing, each started from its menu
// item with the built-in editor as the drawing: moving overlapping texts apart, arcs to polylines,
// the duplicate search, the object search by attribute and the layer queries window. Their dialogs
// are answered as a user answers them and the editor's drawing and selection are checked after.
// The same items on the CAD host's drawing close the file.
#include "ArcsToPolylinesForm.h"
#include "CarthisHostWindowTestSupport.h"
#include "CadModelImplEntity.h"
#include "CadModelTools.h"
#include "CadTableModel.h"
#include "CadTableRows.h"
#include "CadTableView.h"
#include "CarthisWindowsTestSupport.h"
#include "EntityQueriesView.h"
#include "FindDuplicatesSetup.h"
#include "FindObjectsForm.h"
#include "StdMessageDialog.h"
#include "TextAutoMoveSetup.h"
#include "UiTestSupport.h"
#include "ValueEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <cmath>

using carthistest::TCarthisWindowsTest;

namespace {

// The entity with its handle and layer.
template <class T>
std::shared_ptr<T> Named(std::shared_ptr<T> aEntity, const QString &aHandle, const QString &aLayer = QStringLiteral("0"))
{
    // Overwrites the handle the entity has so far with a readable one, which the tests then search
    // by. The same pointer comes back with its own static type, so that callers can chain calls
    // such as SetBulge or Set_XDataString on the result.
    aEntity->Set_Handle(aHandle);
    aEntity->Set_LayerName(aLayer);
    return aEntity;
}

// Fixture for the built-in editor's drawing. Tests put entities straight into the model space,
// start a command through its menu item, then read the result back by handle, by selection, by
// undo count or from the status prompt.
class CarthisMapProcessingCommandsTest : public TCarthisWindowsTest
{
protected:
    // Table windows stay open after the command that opened them has ended. They are deleted here,
    // before the base class takes down the rest, because later tests expect exactly one open table
    // or none.
    void TearDown() override
    {
        for (TfrmCadTableView *form : TfrmCadTableView::OpenForms())
            delete form;
        TCarthisWindowsTest::TearDown();
    }

    // Walks the model space and returns the first entity with this handle, or null. Texts inside a
    // symbol's attributes are not items of the model space, so they have to be kept by pointer
    // instead.
    std::shared_ptr<ICadModelEntity> ByHandle(const QString &aHandle)
    {
        const auto space = ModelSpace();
        for (int i = 0; i < space->Get_Count(); ++i)
            if (const auto entity = space->Item(i); entity && entity->Get_Handle() == aHandle)
                return entity;
        return nullptr;
    }
    QStringList SelectedHandles()
    {
        QStringList handles;
        for (const auto &entity : Editor->SelectedEntities())
            handles << entity->Get_Handle();
        // Sorted, so that a check does not depend on the order in which entities were selected.
        // Expected lists must therefore be written in sorted order too, for example L1, W1, W2.
        handles.sort();
        return handles;
    }
    void Select(const QStringList &aHandles)
    {
        // Starts from an empty selection, so an empty list simply deselects everything. A failed
        // ASSERT leaves this helper and not the calling test.
        Editor->DeselectAll();
        for (const QString &handle : aHandles)
            ASSERT_TRUE(Editor->SelectDrw(ByHandle(handle))) << handle.toStdString();
    }
    /// \brief The drawing as the editor holds an opened one: every entity has its first state in
    /// the undo history, so that changes to it undo.
    void AsOpened()
    {
        // The history of the previous case is dropped first, then the present entities are
        // recorded. Call this after the drawing is filled, because entities added later have no
        // recorded first state.
        Editor->Undo.Reset();
        Editor->Undo.RecordInitialEntities(ModelSpace());
        Editor->Redraw(false);
    }
    // Without a status label the text is empty, so a check for an expected message fails with a
    // readable result and no null pointer is followed.
    QString EditorPrompt() { return Editor->StatusPrompt ? Editor->StatusPrompt->text() : QString(); }
};

// Answers the next modal window of type T with aAnswer.
template <class T>
void Answer(std::function<void(T &)> aAnswer, QWidget *aExcept = nullptr)
{
    // Has to be called before the window is opened: a modal window holds up the code that opened
    // it until it is answered. When the answer itself opens a second window, aExcept names the
    // dialog already on screen, so that it is not taken for the next one.
    uitest::OnNextModal(
        [aAnswer](QWidget *aModal) {
            // The handler runs after Answer has returned, hence the copy of aAnswer. What aAnswer
            // itself captures by reference must live until the window is answered, which holds as
            // long as Trigger is called in the same scope.
            auto *window = dynamic_cast<T *>(aModal);
            ASSERT_TRUE(window) << aModal->metaObject()->className();
            aAnswer(*window);
        },
        aExcept);
}

// The texts of a message box, joined.
QString MessageText(const TVmMessageDialog &aBox)
{
    // The labels are joined without a separator and may include more than the message, so tests
    // look for a part of the text with contains and do not compare the whole.
    QString text;
    for (const QLabel *label : aBox.findChildren<QLabel *>())
        text += label->text();
    return text;
}

// A box with sides parallel to the axes, in drawing units.
struct TBox {
    double MinX, MinY, MaxX, MaxY;
};

// Takes the smallest and largest coordinates of the text's four corners, so a rotated text gets
// the upright box around it. Null, an entity that is not a text, or a text without corners gives
// the zero box, which overlaps only boxes that have the origin strictly inside.
TBox TextBox(const std::shared_ptr<ICadModelEntity> &aEntity)
{
    const auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(aEntity);
    double x[4]{}, y[4]{};
    if (!text || !GetTextBoxCorners(*text, x[0], y[0], x[1], y[1], x[2], y[2], x[3], y[3]))
        return {};
    return {*std::min_element(x, x + 4), *std::min_element(y, y + 4), *std::max_element(x, x + 4),
            *std::max_element(y, y + 4)};
}

// The comparisons are strict, so boxes that merely touch do not overlap: with X ranges 0 to 2 and
// 2 to 4 the test 2 < 2 fails and the result is false.
bool Overlap(const TBox &a, const TBox &b)
{
    return a.MinX < b.MaxX && b.MinX < a.MaxX && a.MinY < b.MaxY && b.MinY < a.MaxY;
}

// For a null pointer or an entity without an insertion point the coordinates are NaN. NaN equals
// nothing, itself included, so an equality check on a lost entity fails and cannot match by
// chance.
TCadPoint3D InsertionPoint(const std::shared_ptr<ICadModelEntity> &aEntity)
{
    const auto entity = std::dynamic_pointer_cast<ICadModelInsertionPointEntity>(aEntity);
    return entity ? entity->Get_InsertionPoint() : TCadPoint3D{NAN, NAN, NAN};
}

// Null or an entity without a vertex list gives an empty vector, so callers check the size before
// they index into it.
std::vector<TCadPoint3D> Vertices(const std::shared_ptr<ICadModelEntity> &aEntity)
{
    std::vector<TCadPoint3D> result;
    if (const auto list = std::dynamic_pointer_cast<ICadModelVertexListEntity>(aEntity))
        for (int i = 0; i < list->Get_VertexCount(); ++i)
            result.push_back(list->Get_Vertex(i));
    return result;
}

// Two texts on the same spot overlap; a third text and a line lie far from them.
void DrawCrowdedTexts(const std::shared_ptr<ICadModelEntities> &aSpace)
{
    // All three texts have a height of 2. T3 lies 150 units to the right of the other two and 120
    // above them, far beyond the distance a text may be moved, so it is never in the way.
    for (const auto &[handle, text, x, y] : {std::tuple{"T1", "Pole 12", 450.0, 300.0}, std::tuple{"T2", "Pole 13", 450.0, 300.0},
                                             std::tuple{"T3", "Daleko", 600.0, 420.0}}) {
        Named(aSpace->AddText(QString::fromLatin1(text), TCadPoint3D{x, y, 0}, 2.0), QString::fromLatin1(handle),
              QStringLiteral("Opisy"));
    }
    // The line stays on the default layer "0". It brings the drawing to four entities, the number
    // checked after the commands that must add or remove nothing.
    Named(aSpace->AddPolyline({TCadPoint3D{300, 200, 0}, TCadPoint3D{330, 200, 0}}), QStringLiteral("L1"));
}

} // namespace

// Moving one of the two texts is enough to part them. With all texts taken, T1 comes first in the
// drawing and moves, after which T2 is free and stays. With T2 alone selected, T1 is an obstacle
// that must keep its place.
TEST_F(CarthisMapProcessingCommandsTest, TextsMovedApartNoLongerOverlapAndNothingElseMoves)
{
    const struct {
        const char *Name;
        bool OnlySelected;
        QStringList Selected;
        QStringList Moved; // of T1, T2
    } cases[] = {
        {"every text of the drawing", false, {}, {QStringLiteral("T1")}},
        {"only the selected text", true, {QStringLiteral("T2")}, {QStringLiteral("T2")}},
    };
    // Both cases share one editor, so each starts by clearing the drawing, filling it again and
    // resetting the undo history. Otherwise the final check for an empty history would see the
    // steps of the case before.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        ModelSpace()->Clear();
        DrawCrowdedTexts(ModelSpace());
        AsOpened();
        Select(c.Selected);
        // Positions are noted before the command runs. They serve twice: to tell which texts
        // moved, and to check that undo puts them back.
        std::map<QString, TCadPoint3D> before;
        for (const char *h : {"T1", "T2", "T3"})
            before[QString::fromLatin1(h)] = InsertionPoint(ByHandle(QString::fromLatin1(h)));
        const std::vector<TCadPoint3D> lineBefore = Vertices(ByHandle(QStringLiteral("L1")));
        // Makes sure the starting state really is an overlap. Without it the check after the
        // command could pass on texts that were apart from the beginning, or on a text with no box
        // at all.
        ASSERT_TRUE(Overlap(TextBox(ByHandle(QStringLiteral("T1"))), TextBox(ByHandle(QStringLiteral("T2")))));

        Answer<TTextAutoMoveSetupFrm>([&](TTextAutoMoveSetupFrm &aDialog) {
            EXPECT_EQ(aDialog.windowTitle(), QStringLiteral("Rozsuwanie tekstów"));
            // The box is expected to be checked in the second case as well, although the first
            // case unchecked it: the dialog opens with "only selected" on each time and does not
            // keep the last choice.
            EXPECT_TRUE(aDialog.CheckBoxOnlySelected->isChecked());
            aDialog.CheckBoxOnlySelected->setChecked(c.OnlySelected);
            aDialog.ButtonStart->click();
        });
        Trigger("MenuItemMapProcessingTextExpansion");

        EXPECT_FALSE(Overlap(TextBox(ByHandle(QStringLiteral("T1"))), TextBox(ByHandle(QStringLiteral("T2")))));
        for (const char *h : {"T1", "T2", "T3"}) {
            const QString handle = QString::fromLatin1(h);
            const TCadPoint3D now = InsertionPoint(ByHandle(handle));
            const bool moved = std::hypot(now.X - before[handle].X, now.Y - before[handle].Y) > 1e-9;
            EXPECT_EQ(moved, c.Moved.contains(handle)) << h;
            if (moved) { // to the nearest free place: within the nine rings of 0.3 of the height
                // With a height of 2 one ring is 0.3 * 2 = 0.6 wide, so nine rings reach 5.4 along
                // each axis. The farthest place is the corner of the outermost ring, 5.4 *
                // sqrt(2), or about 7.64.
                EXPECT_LE(std::hypot(now.X - before[handle].X, now.Y - before[handle].Y), 9 * 0.6 * std::sqrt(2.0) + 1e-9);
            }
        }
        const std::vector<TCadPoint3D> lineNow = Vertices(ByHandle(QStringLiteral("L1")));
        ASSERT_EQ(lineNow.size(), lineBefore.size());
        // Compared exactly and without a tolerance, since the command has no reason to write to
        // the line at all.
        for (size_t i = 0; i < lineNow.size(); ++i)
            EXPECT_TRUE(lineNow[i].X == lineBefore[i].X && lineNow[i].Y == lineBefore[i].Y);
        // The user's selection is the user's: the command's working marks never reach it.
        EXPECT_EQ(SelectedHandles(), c.Selected);
        // The editor's "Cofnij" takes the whole move back in one step.
        auto *undo = Editor->findChild<QAction *>(QStringLiteral("ButtonUndo"));
        // The action is found by its object name in the editor. Checking that it is enabled first
        // matters because triggering a disabled action does nothing, and the failure would then
        // show up as wrong positions.
        ASSERT_TRUE(undo && undo->isEnabled());
        undo->trigger();
        for (const char *h : {"T1", "T2", "T3"}) {
            const TCadPoint3D now = InsertionPoint(ByHandle(QString::fromLatin1(h)));
            // Undo has to bring back the very same numbers, so there is no tolerance here.
            EXPECT_EQ(now.X, before[QString::fromLatin1(h)].X) << h;
            EXPECT_EQ(now.Y, before[QString::fromLatin1(h)].Y) << h;
        }
        // One undo used up the history: the command left a single step, and the recorded first
        // states do not count as steps.
        EXPECT_FALSE(undo->isEnabled());
    }
}

// Two ways of changing nothing are run one after the other on the same drawing, and both are
// checked together at the end against the positions and the undo count taken at the start.
TEST_F(CarthisMapProcessingCommandsTest, TextMovingCancelledOrWithNothingSelectedChangesNothing)
{
    DrawCrowdedTexts(ModelSpace());
    const TCadPoint3D t1 = InsertionPoint(ByHandle(QStringLiteral("T1")));
    const TCadPoint3D t2 = InsertionPoint(ByHandle(QStringLiteral("T2")));
    // The count is compared with itself later and not with zero, so the test does not depend on
    // what filling the drawing leaves in the history.
    const int undo = Editor->Undo.Count();
    // "Anuluj", then "Start" with the default "only selected" and nothing selected.
    Answer<TTextAutoMoveSetupFrm>([](TTextAutoMoveSetupFrm &aDialog) { aDialog.ButtonCancel->click(); });
    Trigger("MenuItemMapProcessingTextExpansion");
    // No box is touched here on purpose: the run relies on the dialog opening with "only selected"
    // checked while the editor's selection is empty.
    Answer<TTextAutoMoveSetupFrm>([](TTextAutoMoveSetupFrm &aDialog) { aDialog.ButtonStart->click(); });
    Trigger("MenuItemMapProcessingTextExpansion");
    for (const auto &[handle, was] : {std::pair{"T1", t1}, std::pair{"T2", t2}}) {
        const TCadPoint3D now = InsertionPoint(ByHandle(QString::fromLatin1(handle)));
        EXPECT_TRUE(now.X == was.X && now.Y == was.Y) << handle;
    }
    // The three texts and the line: no leader or copy was added.
    EXPECT_EQ(ModelSpace()->Get_Count(), 4);
    EXPECT_EQ(Editor->Undo.Count(), undo);
}

TEST_F(CarthisMapProcessingCommandsTest, TextMovedIntoACrowdGetsALeaderOnlyWhenAsked)
{
    // Three equal texts on one spot: the first moves out of the stack next to the two others,
    // which is a crowd.
    for (const bool leaders : {true, false}) {
        SCOPED_TRACE(leaders ? "leaders" : "no leaders");
        ModelSpace()->Clear();
        for (const char *handle : {"T1", "T2", "T3"})
            Named(ModelSpace()->AddText(QStringLiteral("Pole 12"), TCadPoint3D{450, 300, 0}, 2.0), QString::fromLatin1(handle),
                  QStringLiteral("Opisy"));
        AsOpened();
        Answer<TTextAutoMoveSetupFrm>([&](TTextAutoMoveSetupFrm &aDialog) {
            aDialog.CheckBoxOnlySelected->setChecked(false);
            aDialog.CheckBoxLeaders->setChecked(leaders);
            aDialog.ButtonStart->click();
        });
        Trigger("MenuItemMapProcessingTextExpansion");

        // The drawing was cleared and held nothing but texts before the command, so whatever is
        // not a text now was added by it.
        std::vector<std::shared_ptr<ICadModelEntity>> texts, others;
        for (int i = 0; i < ModelSpace()->Get_Count(); ++i)
            (ModelSpace()->Item(i)->Get_EntityType() == cmeText ? texts : others).push_back(ModelSpace()->Item(i));
        ASSERT_EQ(texts.size(), 3u);
        // Compares each pair once, which is three pairs for three texts. After the command the
        // whole stack must be resolved and not just its first text.
        for (size_t i = 0; i < texts.size(); ++i)
            for (size_t j = i + 1; j < texts.size(); ++j)
                EXPECT_FALSE(Overlap(TextBox(texts[i]), TextBox(texts[j]))) << i << " " << j;
        if (!leaders) {
            // The texts are moved apart in both cases; without the option nothing but texts may be
            // in the drawing afterwards.
            EXPECT_TRUE(others.empty());
            continue;
        }
        // Each leader: two corners of the text's new box, then the old anchor, on the text's layer.
        ASSERT_FALSE(others.empty());
        for (const auto &leader : others) {
            const std::vector<TCadPoint3D> vertices = Vertices(leader);
            // Stops here if the count is wrong, because vertices 1 and 2 are read by index below.
            ASSERT_EQ(vertices.size(), 3u);
            EXPECT_EQ(leader->Get_LayerName(), QStringLiteral("Opisy"));
            EXPECT_NEAR(vertices[2].X, 450, 1e-9);
            EXPECT_NEAR(vertices[2].Y, 300, 1e-9);
            // The middle vertex must be more than 1.1 times the text height, here 2.2 units, away
            // from the old anchor, so a leader has a visible length and does not collapse onto the
            // point it leads to.
            EXPECT_GT(std::hypot(vertices[1].X - 450, vertices[1].Y - 300), 1.1 * 2.0);
        }
    }
}

TEST_F(CarthisMapProcessingCommandsTest, AttributeTextOfABlockMovesWithoutItsBlock)
{
    // A well's number, an attribute of its symbol, lies on a plain text, both on the symbol's
    // insertion point; the symbol comes first in the drawing.
    std::dynamic_pointer_cast<ICadModelBlock>(Editor->CadDoc->Get_Blocks()->Add(QStringLiteral("STUDNIA")))
        ->AddCircle({0, 0, 0}, 0.5);
    // The block must be defined before it is inserted by name. The cast gives access to the
    // symbol's attributes, which the plain entity type does not offer.
    const auto well = std::dynamic_pointer_cast<ICadModelSymbolEntity>(
        Named(ModelSpace()->InsertBlock({450, 300, 0}, QStringLiteral("STUDNIA"), 1, 1, 1, 0), QStringLiteral("B1"),
              QStringLiteral("Studnie")));
    ASSERT_TRUE(well);
    // The number is added to the symbol's own attribute list and not to the model space, so it is
    // not found by handle there. The test keeps the pointers to both texts for the checks after
    // the command.
    const auto number = Named(well->GetAttributes()->AddText(QStringLiteral("S-12"), {450, 300, 0}, 2.0),
                              QStringLiteral("B1A"), QStringLiteral("Studnie"));
    const auto label = Named(ModelSpace()->AddText(QStringLiteral("Pole 12"), {450, 300, 0}, 2.0), QStringLiteral("T1"),
                             QStringLiteral("Opisy"));
    AsOpened();
    Answer<TTextAutoMoveSetupFrm>([](TTextAutoMoveSetupFrm &aDialog) {
        aDialog.CheckBoxOnlySelected->setChecked(false);
        aDialog.ButtonStart->click();
    });
    Trigger("MenuItemMapProcessingTextExpansion");

    // Both texts leave each other and the symbol's insertion point; the symbol stays.
    EXPECT_FALSE(Overlap(TextBox(number), TextBox(label)));
    // A box 0.002 wide around the insertion point stands in for the point. Because Overlap is
    // strict, a text whose edge or corner lies exactly on the point would not overlap a box of
    // zero size lying there, but it does overlap this one.
    const TBox insertion{449.999, 299.999, 450.001, 300.001};
    EXPECT_FALSE(Overlap(TextBox(number), insertion));
    EXPECT_FALSE(Overlap(TextBox(label), insertion));
    EXPECT_EQ(InsertionPoint(well).X, 450.0);
    EXPECT_EQ(InsertionPoint(well).Y, 300.0);
    // "Cofnij" puts the number back on its symbol.
    auto *undo = Editor->findChild<QAction *>(QStringLiteral("ButtonUndo"));
    ASSERT_TRUE(undo && undo->isEnabled());
    undo->trigger();
    // The attribute is read again through the symbol, so the check covers what the symbol holds
    // after the undo.
    EXPECT_EQ(InsertionPoint(well->GetAttributes()->Item(0)).Y, 300.0);
}

namespace {

// An arc of radius 10 around (450, 300) from 0 to 90 degrees, a polyline with one bulged segment
// (a half circle of radius 5), a circle of radius 4 around (480, 320), a straight polyline, which has nothing to convert, and a text
// linked to the arc through its extended data.
void DrawArcs(const std::shared_ptr<ICadModelEntities> &aSpace)
{
    // The arc starts at (460, 300) and ends at (450, 310). These are the ends its polyline must
    // keep.
    Named(aSpace->AddArc(TCadPoint3D{450, 300, 0}, 10, 0, M_PI / 2), QStringLiteral("A1"), QStringLiteral("Rowy"));
    // A bulge is the tangent of a quarter of the segment's angle, so 1.0 means 4 * 45 = 180
    // degrees. The chord from (400, 300) to (410, 300) is 10 long, which gives a half circle of
    // radius 5 around (405, 300). The second segment stays straight.
    Named(aSpace->AddPolyline({TCadPoint3D{400, 300, 0}, TCadPoint3D{410, 300, 0}, TCadPoint3D{420, 300, 0}}),
          QStringLiteral("P1"), QStringLiteral("Rowy"))
        ->SetBulge(0, 1.0);
    Named(aSpace->AddCircle(TCadPoint3D{480, 320, 0}, 4), QStringLiteral("K1"), QStringLiteral("Studnie"));
    Named(aSpace->AddPolyline({TCadPoint3D{500, 300, 0}, TCadPoint3D{520, 310, 0}}), QStringLiteral("S1"));
    // The link names the arc by its handle in the form "LINK=handle;". It shows whether a
    // replacement also updates references to the entity it replaced.
    Named(aSpace->AddText(QStringLiteral("Rów R-3"), TCadPoint3D{480, 280, 0}, 2), QStringLiteral("X1"))
        ->Set_XDataString(QStringLiteral("LINK=A1;"));
}

// Every vertex of aLine lies on the circle (aCentre, aRadius) and no chord leaves it by more than
// aArrow; the ends are the given points; all within aTolerance.
void ExpectChordsOfCircle(const std::vector<TCadPoint3D> &aLine, const TCadPoint3D &aCentre, double aRadius,
                          double aArrow, const TCadPoint3D &aFrom, const TCadPoint3D &aTo,
                          double aTolerance = 1e-9)
{
    // Three points at the least: two would be a single chord from end to end, with nothing of the
    // curve kept.
    ASSERT_GE(aLine.size(), 3u);
    EXPECT_NEAR(aLine.front().X, aFrom.X, aTolerance);
    EXPECT_NEAR(aLine.front().Y, aFrom.Y, aTolerance);
    EXPECT_NEAR(aLine.back().X, aTo.X, aTolerance);
    EXPECT_NEAR(aLine.back().Y, aTo.Y, aTolerance);
    for (size_t i = 0; i < aLine.size(); ++i) {
        EXPECT_NEAR(std::hypot(aLine[i].X - aCentre.X, aLine[i].Y - aCentre.Y), aRadius, aTolerance) << i;
        if (i == 0)
            continue;
        // For a chord on a circle the greatest gap is r - sqrt(r * r - half * half), where half is
        // half the chord. With radius 10 and a sagitta of 0.05, half may be at most about 0.9987,
        // so a chord is at most about 1.997 long and a quarter circle needs at least eight of
        // them.
        const double half = std::hypot(aLine[i].X - aLine[i - 1].X, aLine[i].Y - aLine[i - 1].Y) / 2;
        EXPECT_LE(aRadius - std::sqrt(aRadius * aRadius - half * half), aArrow + aTolerance) << i;
    }
}

} // namespace

TEST_F(CarthisMapProcessingCommandsTest, ArcsBecomePolylinesWithinTheSagittaAsTheModeSays)
{
    // The modes differ in what happens to the sources and to the link: 0 removes the sources and
    // points the link at the new polyline, 1 removes them and leaves the link as it was, 2 leaves
    // both alone. S1 is left over in every case, since it has no curved part.
    const struct {
        const char *Name;
        int Mode;
        bool OnlySelected;
        QStringList Selected;
        TMsgDlgBtn Answer; // mbHelp: no question expected
        // Compared unsorted, so the handles stand in the order in which the entities were drawn:
        // A1, P1, K1, S1.
        QStringList Left;  // source handles left in the drawing
        int NewPolylines;
        bool Relinked; // the text's link follows the arc to its polyline
    } cases[] = {
        {"replace, kept", 0, false, {}, mbYes, {QStringLiteral("S1")}, 3, true},
        {"delete, kept", 1, false, {}, mbYes, {QStringLiteral("S1")}, 3, false},
        {"keep", 2, false, {}, mbYes, {QStringLiteral("A1"), QStringLiteral("P1"), QStringLiteral("K1"), QStringLiteral("S1")}, 3, false},
        {"replace, undone", 0, false, {}, mbNo, {QStringLiteral("A1"), QStringLiteral("P1"), QStringLiteral("K1"), QStringLiteral("S1")}, 0, false},
        {"only the selected arc", 0, true, {QStringLiteral("A1")}, mbYes, {QStringLiteral("P1"), QStringLiteral("K1"), QStringLiteral("S1")}, 1, true},
        {"only selected, nothing selected", 0, true, {}, mbHelp, {QStringLiteral("A1"), QStringLiteral("P1"), QStringLiteral("K1"), QStringLiteral("S1")}, 0, false},
    };
    const double arrow = 0.05;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        ModelSpace()->Clear();
        DrawArcs(ModelSpace());
        AsOpened();
        Select(c.Selected);
        QString question;
        bool asked = false;
        // The question box opens while the dialog is still open, as a result of the click on
        // "Start". Its answer is therefore prepared inside the dialog's answer, before that click,
        // and the dialog is passed as the window to leave out.
        Answer<TArcsToPolylinesFrm>([&](TArcsToPolylinesFrm &aDialog) {
            EXPECT_EQ(aDialog.windowTitle(), QStringLiteral("Zamiana łuków na polilinie"));
            aDialog.ValEditArrow->SetValue(arrow);
            aDialog.RadioGroupModeItems[c.Mode]->setChecked(true);
            aDialog.CheckBoxOnlySelected->setChecked(c.OnlySelected);
            // No answer is prepared when no question is expected, because it would stay pending
            // and be given to the next window that opens. The flag asked then stays false.
            if (c.Answer != mbHelp)
                Answer<TVmMessageDialog>(
                    [&](TVmMessageDialog &aBox) {
                        asked = true;
                        question = MessageText(aBox);
                        aBox.Button(c.Answer)->click();
                    },
                    &aDialog);
            aDialog.ButtonStart->click();
        });
        Trigger("MenuItemMapProcessingCurvesToPolyLine");

        EXPECT_EQ(asked, c.Answer != mbHelp);
        // The number tells how many were converted, not how many remain. After "No" the three
        // conversions are undone, so the drawing has no new polyline while the prompt still says
        // 3.
        const QString processed = QStringLiteral("Przetworzono %1 elementów.").arg(c.Answer == mbNo ? 3 : c.NewPolylines);
        if (asked) {
            EXPECT_TRUE(question.contains(QStringLiteral("Kliknij TAK aby zachować wykonane zmiany."))) << question.toStdString();
        }
        EXPECT_TRUE(EditorPrompt().contains(processed)) << EditorPrompt().toStdString();
        QStringList sources;
        std::vector<std::shared_ptr<ICadModelEntity>> added;
        for (int i = 0; i < ModelSpace()->Get_Count(); ++i) {
            const auto entity = ModelSpace()->Item(i);
            // The text is neither a source nor a result; it is checked by its link further down.
            if (entity->Get_Handle() == QLatin1String("X1"))
                continue;
            // Whatever does not carry one of the four source handles counts as added by the
            // command.
            if (QStringList{QStringLiteral("A1"), QStringLiteral("P1"), QStringLiteral("K1"), QStringLiteral("S1")}.contains(entity->Get_Handle()))
                sources << entity->Get_Handle();
            else
                added.push_back(entity);
        }
        EXPECT_EQ(sources, c.Left);
        // Must hold before added is indexed. The polylines are expected in the order of their
        // sources: the arc's, then the bulged one's, then the circle's.
        ASSERT_EQ(int(added.size()), c.NewPolylines);
        const QString link = ByHandle(QStringLiteral("X1"))->Get_XDataString();
        // With replacement the link must hold the new polyline's handle. In the other cases, the
        // undone one included, it must still name A1.
        if (c.Relinked)
            EXPECT_EQ(link, QStringLiteral("LINK=%1;").arg(added[0]->Get_Handle()));
        else
            EXPECT_EQ(link, QStringLiteral("LINK=A1;"));
        if (added.empty())
            continue;
        // The arc's polyline: its chords within the sagitta, on the arc's layer.
        EXPECT_EQ(added[0]->Get_EntityType(), cmePolyline);
        EXPECT_EQ(added[0]->Get_LayerName(), QStringLiteral("Rowy"));
        EXPECT_FALSE(added[0]->Get_Handle().isEmpty());
        ExpectChordsOfCircle(Vertices(added[0]), {450, 300, 0}, 10, arrow, {460, 300, 0}, {450, 310, 0});
        // The case with the selected arc alone ends here, having no further polylines.
        if (added.size() < 2)
            continue;
        // The bulged polyline: its half circle by chords, then its straight segment.
        std::vector<TCadPoint3D> bulged = Vertices(added[1]);
        // At least three points for the half circle and one more for the end of the straight
        // segment.
        ASSERT_GE(bulged.size(), 4u);
        EXPECT_NEAR(bulged.back().X, 420, 1e-9);
        // Takes off the end of the straight segment at (420, 300), which is not on the circle.
        // What remains must run from (400, 300) to (410, 300) in chords.
        bulged.pop_back();
        ExpectChordsOfCircle(bulged, {405, 300, 0}, 5, arrow, {400, 300, 0}, {410, 300, 0});
        // The circle's polyline is closed; its closing chord too stays within the sagitta.
        ASSERT_EQ(added.size(), 3u);
        const auto ring = std::dynamic_pointer_cast<ICadModelVertexListEntity>(added[2]);
        ASSERT_TRUE(ring);
        EXPECT_TRUE(ring->Get_Closed());
        std::vector<TCadPoint3D> round = Vertices(added[2]);
        ASSERT_FALSE(round.empty());
        // A closed polyline has a last chord from its last vertex back to the first that is not a
        // pair in the vertex list. Repeating the first vertex adds this chord to the check, and
        // both ends are then (484, 320), the circle's point at angle 0.
        round.push_back(round.front());
        ExpectChordsOfCircle(round, {480, 320, 0}, 4, arrow, {484, 320, 0}, {484, 320, 0});
    }
}

TEST_F(CarthisMapProcessingCommandsTest, DuplicatesOfTheEditorsDrawingAreListedAndSelected)
{
    // The first circle of a group counts as the original and is not reported. Among the selected
    // C3 and C4 that leaves C4. Over the whole drawing C1 is the original and C2, C3 and C4 are
    // found, but when the layer must match, C4 drops out because it is alone on "Hydranty".
    const struct {
        const char *Name;
        bool OnlySelected;
        bool MatchLayer;
        QStringList Selected;
        QStringList Found;
    } cases[] = {
        // The dialog keeps its choices for the program's run: the last case leaves its defaults.
        {"among the selected", true, false, {QStringLiteral("C3"), QStringLiteral("C4")}, {QStringLiteral("C4")}},
        {"any layer", false, false, {}, {QStringLiteral("C2"), QStringLiteral("C3"), QStringLiteral("C4")}},
        {"same layer", false, true, {}, {QStringLiteral("C2"), QStringLiteral("C3")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // The table of the case before is still open and would break the check for exactly one
        // table below.
        for (TfrmCadTableView *form : TfrmCadTableView::OpenForms())
            delete form;
        ModelSpace()->Clear();
        for (const auto &[handle, layer] : {std::pair{"C1", "Studnie"}, std::pair{"C2", "Studnie"}, std::pair{"C3", "Studnie"},
                                            std::pair{"C4", "Hydranty"}})
            Named(ModelSpace()->AddCircle(TCadPoint3D{455, 305, 0}, 1.5), QString::fromLatin1(handle), QString::fromLatin1(layer));
        // Same radius and layer as the others but 15 units away: equal properties alone do not
        // make a duplicate.
        Named(ModelSpace()->AddCircle(TCadPoint3D{470, 305, 0}, 1.5), QStringLiteral("C5"), QStringLiteral("Studnie"));
        Select(c.Selected);
        Answer<TFindDuplicatesSetupFrm>([&](TFindDuplicatesSetupFrm &aDialog) {
            // The property is found by its label, so the test does not depend on its position in
            // the list. The other properties keep their state.
            for (int i = 0; i < aDialog.CheckListBoxProperties->count(); ++i) {
                QListWidgetItem *item = aDialog.CheckListBoxProperties->item(i);
                if (item->text() == QStringLiteral("Warstwa"))
                    item->setCheckState(c.MatchLayer ? Qt::Checked : Qt::Unchecked);
            }
            aDialog.CheckBoxOnlySelected->setChecked(c.OnlySelected);
            aDialog.ButtonStart->click();
        });
        Trigger("MenuItemMapProcessingDuplicatesSearching");

        EXPECT_EQ(SelectedHandles(), c.Found);
        EXPECT_TRUE(EditorPrompt().contains(QStringLiteral("Znaleziono i zaznaczono: %1").arg(c.Found.size())))
            << EditorPrompt().toStdString();
        ASSERT_EQ(TfrmCadTableView::OpenForms().size(), 1);
        TfrmCadTableView *table = TfrmCadTableView::OpenForms().first();
        QStringList rows;
        for (int i = 0; i < table->Model().RowCount(); ++i)
            rows << table->Model().RowHandle(i);
        // The rows are not sorted before the comparison, so the table has to list the duplicates
        // in drawing order.
        EXPECT_EQ(rows, c.Found);
        // Nothing was removed or added: the user deletes the duplicates.
        EXPECT_EQ(ModelSpace()->Get_Count(), 5);
    }
}

namespace {

// Wells and a hydrant with their attributes, and a line without any; their layers in the
// drawing's table, as the editor's drawing holds them.
void DrawAttributed(const std::shared_ptr<ICadModelDocument> &aDrawing)
{
    // The attributes are written as "name=value;" pairs into the extended data. TYP separates
    // wells from the hydrant, while NR=12 occurs in both groups, so a search by one cannot give
    // the result of the other by chance.
    const std::shared_ptr<ICadModelEntities> aSpace = aDrawing->Get_ModelSpace();
    const struct {
        const char *Handle, *Layer, *Attributes;
        double X;
    } items[] = {
        {"W1", "Studnie", "TYP=studnia;NR=12;", 440},
        {"W2", "Studnie", "TYP=studnia;NR=13;", 450},
        {"H1", "Hydranty", "TYP=hydrant;NR=12;", 460},
    };
    for (const auto &item : items) {
        Named(aSpace->AddCircle(TCadPoint3D{item.X, 300, 0}, 1), QString::fromLatin1(item.Handle), QString::fromLatin1(item.Layer))
            ->Set_XDataString(QString::fromLatin1(item.Attributes));
    }
    Named(aSpace->AddPolyline({TCadPoint3D{430, 290, 0}, TCadPoint3D{470, 290, 0}}), QStringLiteral("L1"), QStringLiteral("Studnie"));
    // Comes last, when the entities with their layers are already in the space.
    EnsureEntityTables(aDrawing, aSpace, false);
}

} // namespace

TEST_F(CarthisMapProcessingCommandsTest, ObjectSearchByAttributeListsTheFoundAndSelectsThemInTheEditor)
{
    DrawAttributed(Editor->CadDoc);
    // "Differs" finds H1 but not the line L1: an entity without the attribute does not count as
    // having another value. The text search looks at the whole pair, so "NR=12" finds a well and
    // the hydrant and passes over W2 with "NR=13".
    const struct {
        const char *Name;
        const char *Attribute, *Value;
        int Function;           // "Funkcja" item; -1: the text search with Value
        QStringList Found;      // empty: the "nothing found" message
    } cases[] = {
        {"attribute equals", "TYP", "studnia", 0, {QStringLiteral("W1"), QStringLiteral("W2")}},
        {"attribute differs", "TYP", "studnia", 1, {QStringLiteral("H1")}},
        {"text at the end of a value", nullptr, "NR=12", -1, {QStringLiteral("H1"), QStringLiteral("W1")}},
        {"nothing matches", "TYP", "zasuwa", 0, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        for (TfrmCadTableView *form : TfrmCadTableView::OpenForms())
            delete form;
        // The selection must be empty at the start, so that what is selected at the end can come
        // from nothing but this case's command.
        Editor->DeselectAll();
        QString message;
        Answer<TfrmFindObjects>([&](TfrmFindObjects &aDialog) {
            if (c.Function < 0) {
                aDialog.rbExpression->setChecked(true);
                aDialog.edtTextValue->setText(QString::fromLatin1(c.Value));
            } else {
                aDialog.cbbAttributeName->setEditText(QString::fromLatin1(c.Attribute));
                aDialog.rgRange->setCurrentIndex(c.Function);
                aDialog.edtAttributeValue->setText(QString::fromLatin1(c.Value));
            }
            // The message box opens out of the click on the search button, so its answer has to be
            // prepared before that click.
            if (c.Found.isEmpty())
                Answer<TVmMessageDialog>(
                    [&](TVmMessageDialog &aBox) {
                        message = MessageText(aBox);
                        aBox.Button(mbOK)->click();
                    },
                    &aDialog);
            // A click on a disabled button does nothing in Qt, so the search would never start.
            // The button is checked after the criteria are filled in.
            ASSERT_TRUE(aDialog.btnSearch->isEnabled());
            aDialog.btnSearch->click();
        });
        Trigger("MenuItemFindByAttributes");

        if (c.Found.isEmpty()) {
            EXPECT_TRUE(message.contains(QStringLiteral("Brak elementów spełniających kryteria."))) << message.toStdString();
            EXPECT_TRUE(TfrmCadTableView::OpenForms().isEmpty());
            EXPECT_TRUE(SelectedHandles().isEmpty());
            continue;
        }
        ASSERT_EQ(TfrmCadTableView::OpenForms().size(), 1);
        TfrmCadTableView *table = TfrmCadTableView::OpenForms().first();
        QStringList rows;
        for (int i = 0; i < table->Model().RowCount(); ++i)
            rows << table->Model().RowHandle(i);
        // The table's order is the drawing's, where W1 comes before H1; the expected lists are
        // sorted by name.
        rows.sort();
        EXPECT_EQ(rows, c.Found);
        // "Zaznacz wszystkie (lub zaznaczone) na mapie": the found entities become the editor's
        // selection.
        table->actSelectOnMap->trigger();
        EXPECT_EQ(SelectedHandles(), c.Found);
    }
}

// The whole dialogue takes place inside the modal window: choose a layer, select its entities,
// open its table, close. Checks on the window itself must be made in the answer, the ones on the
// table after Trigger has returned.
TEST_F(CarthisMapProcessingCommandsTest, LayerQueriesSelectTheLayersEntitiesInTheEditorAndOpenTheirTable)
{
    DrawAttributed(Editor->CadDoc);
    Answer<TfrmEntityQueriesView>([&](TfrmEntityQueriesView &aView) {
        EXPECT_EQ(aView.windowTitle(), QStringLiteral("Wybierz warstwę"));
        QStringList layers;
        for (int i = 0; i < aView.lstQueries->count(); ++i)
            layers << aView.lstQueries->item(i)->text();
        EXPECT_TRUE(layers.contains(QStringLiteral("Studnie")) && layers.contains(QStringLiteral("Hydranty")))
            << layers.join(u',').toStdString();
        EXPECT_FALSE(aView.btnSelectOnMap->isEnabled());
        // Sets the state of every row and not just of the wanted one, so exactly "Studnie" is
        // chosen whatever was selected before.
        for (int i = 0; i < aView.lstQueries->count(); ++i)
            aView.lstQueries->item(i)->setSelected(aView.lstQueries->item(i)->text() == QStringLiteral("Studnie"));
        EXPECT_TRUE(aView.btnSelectOnMap->isEnabled());
        aView.btnSelectOnMap->click();
        // The editor's selection: the layer's entities.
        EXPECT_EQ(SelectedHandles(), QStringList({QStringLiteral("L1"), QStringLiteral("W1"), QStringLiteral("W2")}));
        // The table is opened while the list is still on screen; closing the list then ends the
        // modal window and lets Trigger return. The table must outlive it.
        aView.btnShowTables->click();
        aView.btnClose->click();
    });
    Trigger("MenuItemObjectAttributeTables");
    ASSERT_EQ(TfrmCadTableView::OpenForms().size(), 1);
    TfrmCadTableView *table = TfrmCadTableView::OpenForms().first();
    EXPECT_EQ(table->windowTitle(), QStringLiteral("Lista obiektów [Studnie]"));
    // Two wells and the line L1. The line has no attributes but belongs to the layer, and the
    // layer is what counts here.
    EXPECT_EQ(table->Model().RowCount(), 3);
    EXPECT_EQ(SelectedHandles(), QStringList({QStringLiteral("L1"), QStringLiteral("W1"), QStringLiteral("W2")}));
}

TEST_F(CarthisMapProcessingCommandsTest, FoundRowsInsideAPickedPolygonAreSelectedAndEscapePicksNothing)
{
    DrawAttributed(Editor->CadDoc);
    Named(ModelSpace()->AddPolyline({TCadPoint3D{432, 292, 0}, TCadPoint3D{455, 292, 0}, TCadPoint3D{455, 312, 0},
                                     TCadPoint3D{432, 312, 0}}),
          QStringLiteral("G1"), QStringLiteral("Granice"));
    // The boundary spans 432 to 455 by 292 to 312. Both wells, at X 440 and 450 with radius 1, lie
    // inside; the hydrant at 460 and the line at Y 290 lie outside.
    std::dynamic_pointer_cast<ICadModelVertexListEntity>(ByHandle(QStringLiteral("G1")))->Set_Closed(true);
    AsOpened();
    // Every entity with a type: the wells and the hydrant.
    Answer<TfrmFindObjects>([](TfrmFindObjects &aDialog) {
        aDialog.cbbAttributeName->setEditText(QStringLiteral("TYP"));
        // Item 1 is "differs". No entity has the value "zasuwa", so the search returns all that
        // have a TYP at all, which is three.
        aDialog.rgRange->setCurrentIndex(1);
        aDialog.edtAttributeValue->setText(QStringLiteral("zasuwa"));
        aDialog.btnSearch->click();
    });
    Trigger("MenuItemFindByAttributes");
    ASSERT_EQ(TfrmCadTableView::OpenForms().size(), 1);
    TfrmCadTableView *table = TfrmCadTableView::OpenForms().first();
    ASSERT_EQ(table->Model().RowCount(), 3);
    // Reads the rows selected in the table, which is separate from the editor's selection. Sorted
    // for the same reason as SelectedHandles.
    const auto selectedRows = [table] {
        QStringList handles;
        for (const int row : table->SelectedRows())
            handles << table->Model().RowHandle(row);
        handles.sort();
        return handles;
    };
    const int undo = Editor->Undo.Count();

    // Escape during the pick: nothing selected, nothing drawn, and the pick can be asked again.
    Input->Key(Qt::Key_Escape);
    // The key is queued beforehand because the pick runs inside trigger(), which leaves the test
    // no chance to send input in between.
    table->actPolygon->trigger();
    EXPECT_TRUE(Input->Done());
    EXPECT_EQ(Input->Stuck, 0);
    EXPECT_TRUE(selectedRows().isEmpty());
    // Three circles, the line and the boundary: the cancelled pick left no helper entity behind.
    EXPECT_EQ(ModelSpace()->Get_Count(), 5);
    EXPECT_EQ(Editor->Undo.Count(), undo);

    // A click on the boundary: the rows of the wells inside it.
    Input->Click(443, 312);
    // The click at (443, 312) hits the top edge of the boundary, which runs along Y 312 from X 432
    // to 455.
    table->actPolygon->trigger();
    EXPECT_TRUE(Input->Done());
    EXPECT_EQ(Input->Stuck, 0);
    ASSERT_FALSE(Input->Prompts.isEmpty());
    EXPECT_TRUE(Input->Prompts.last().contains(QStringLiteral("Wskaż poligon"))) << Input->Prompts.last().toStdString();
    EXPECT_EQ(selectedRows(), QStringList({QStringLiteral("W1"), QStringLiteral("W2")}));
    // "Zaznacz wszystkie (lub zaznaczone) na mapie" now selects those rows' entities.
    table->actSelectOnMap->trigger();
    // With rows selected the action takes just these, so H1 is not selected although it is in the
    // table.
    EXPECT_EQ(SelectedHandles(), QStringList({QStringLiteral("W1"), QStringLiteral("W2")}));
    // Picking a polygon and selecting entities do not change the drawing, so neither may leave an
    // undo step.
    EXPECT_EQ(Editor->Undo.Count(), undo);
}

// The main window on the CAD host (AutoCAD's automation): the commands read the host's drawing
// back and change it there.
using CarthisMapProcessingHostTest = carthistest::TCarthisHostWindowTest;

TEST_F(CarthisMapProcessingHostTest, TextsMovedApartInTheHostsDrawing)
{
    UseColumn(cadhosttest::THostColumn::Acad);
    const auto space = Host->Drawing()->Get_ModelSpace();
    DrawCrowdedTexts(space);
    // Searches the host's drawing anew at each call, so the checks after the command see what the
    // drawing holds then and not an entity kept from before.
    const auto textOf = [&space](const char *aHandle) -> std::shared_ptr<ICadModelEntity> {
        for (int i = 0; i < space->Get_Count(); ++i)
            if (space->Item(i)->Get_Handle() == QLatin1String(aHandle))
                return space->Item(i);
        return nullptr;
    };
    const TCadPoint3D t2 = InsertionPoint(textOf("T2"));
    const TCadPoint3D t3 = InsertionPoint(textOf("T3"));
    MakeForm();
    Answer<TTextAutoMoveSetupFrm>([](TTextAutoMoveSetupFrm &aDialog) {
        // Has to be unchecked, since nothing is selected and the default would leave all texts
        // where they are.
        aDialog.CheckBoxOnlySelected->setChecked(false);
        aDialog.ButtonStart->click();
    });
    Trigger("MenuItemMapProcessingTextExpansion");

    // A missing text would yield the zero box and pass as not overlapping, so both must exist
    // before the next check means anything.
    ASSERT_TRUE(textOf("T1") && textOf("T2"));
    EXPECT_FALSE(Overlap(TextBox(textOf("T1")), TextBox(textOf("T2"))));
    EXPECT_EQ(InsertionPoint(textOf("T2")).X, t2.X);
    EXPECT_EQ(InsertionPoint(textOf("T3")).Y, t3.Y);
    EXPECT_EQ(space->Get_Count(), 4);
}

TEST_F(CarthisMapProcessingCommandsTest, LayerQueriesOfAnEmptyDrawingSaySoAndShowNoList)
{
    ASSERT_EQ(ModelSpace()->Get_Count(), 0);
    QString message;
    bool listed = false;
    // Takes either kind of window and not just the message box. Should the layer list open, it is
    // closed and noted in listed, so the test fails on a clear check and does not hang in a modal
    // window.
    uitest::OnNextModal([&](QWidget *aModal) {
        if (auto *box = dynamic_cast<TVmMessageDialog *>(aModal)) {
            message = MessageText(*box);
            box->Button(mbOK)->click();
        } else {
            listed = true;
            static_cast<QDialog *>(aModal)->reject();
        }
    });
    Trigger("MenuItemObjectAttributeTables");
    EXPECT_TRUE(message.contains(QStringLiteral("Rysunek jest pusty!"))) << message.toStdString();
    EXPECT_FALSE(listed);
    EXPECT_TRUE(TfrmCadTableView::OpenForms().isEmpty());
}

TEST_F(CarthisMapProcessingHostTest, ArcsReplacedByPolylinesInTheHostsDrawing)
{
    UseColumn(cadhosttest::THostColumn::Acad);
    const auto space = Host->Drawing()->Get_ModelSpace();
    // The handles come from the host here, unlike the readable names used in the editor's drawing.
    Named(space->AddArc(TCadPoint3D{200, 100, 0}, 20, 0, M_PI / 2), Host->NewEntityHandle(), QStringLiteral("Rowy"));
    Named(space->AddPolyline({TCadPoint3D{0, 0, 0}, TCadPoint3D{50, 0, 0}}), Host->NewEntityHandle(), QStringLiteral("Rowy"));
    MakeForm();
    Answer<TArcsToPolylinesFrm>([](TArcsToPolylinesFrm &aDialog) {
        aDialog.ValEditArrow->SetValue(0.05);
        // With the confirmation switched off no question follows the conversion, so no answer to a
        // message box is prepared.
        aDialog.CheckBoxConfirm->setChecked(false);
        aDialog.ButtonStart->click();
    });
    Trigger("MenuItemMapProcessingCurvesToPolyLine");

    // Two before and two after: the arc is gone, its polyline is added at the end, and the
    // straight polyline is left alone and so moves up to index 0.
    ASSERT_EQ(space->Get_Count(), 2);
    for (int i = 0; i < space->Get_Count(); ++i)
        EXPECT_NE(space->Item(i)->Get_EntityType(), cmeArc);
    // The arc's polyline: the last entity of the drawing.
    // The host keeps its numbers to 8 decimals.
    ExpectChordsOfCircle(Vertices(space->Item(1)), {200, 100, 0}, 20, 0.05, {220, 100, 0}, {200, 120, 0}, 1e-6);
    // The tolerance of 1e-6 above is needed because rounding to 8 decimals can shift a coordinate
    // by up to 5e-9, which is more than the default of 1e-9.
    EXPECT_EQ(space->Item(1)->Get_LayerName(), QStringLiteral("Rowy"));
}

TEST_F(CarthisMapProcessingHostTest, DuplicatesSelectedInTheHostsDrawing)
{
    UseColumn(cadhosttest::THostColumn::Acad);
    const auto space = Host->Drawing()->Get_ModelSpace();
    QStringList handles;
    // Three identical circles on one layer, so the result is the same whether or not the layer has
    // to match.
    for (int i = 0; i < 3; ++i)
        handles << Named(space->AddCircle(TCadPoint3D{3, 4, 0}, 1.5), Host->NewEntityHandle(), QStringLiteral("Studnie"))
                       ->Get_Handle();
    MakeForm();
    Answer<TFindDuplicatesSetupFrm>([](TFindDuplicatesSetupFrm &aDialog) { aDialog.ButtonStart->click(); });
    Trigger("MenuItemMapProcessingDuplicatesSearching");

    QStringList selected = Host->PickFirstSelection();
    selected.sort();
    // The first circle is the original, the other two are selected. The selection is sorted and
    // the expected handles are in order of creation, so the comparison needs the host's new
    // handles to sort as text in that same order.
    EXPECT_EQ(selected, handles.mid(1));
    ASSERT_EQ(TfrmCadTableView::OpenForms().size(), 1);
    EXPECT_EQ(TfrmCadTableView::OpenForms().first()->Model().RowCount(), 2);
    // This test removes its table itself; the TearDown that does so for the editor's tests belongs
    // to the other fixture.
    delete TfrmCadTableView::OpenForms().first();
    EXPECT_EQ(space->Get_Count(), 3);
}
