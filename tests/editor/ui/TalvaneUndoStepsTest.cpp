// One user action is one undo step in the editor window: a deletion of a selection, a move of a
// selection and a copy of many entities are undone and redone whole, with the keys a user
// presses, and deleting many entities costs time in proportion to their count.
#include "TalvaneTestSupport.h"

#include "TestSupport.h"
#include <QKeySequence>
#include <QTest>

#include <cmath>
#include <limits>

using talvanetest::TalvaneFixture;

namespace {

class TalvaneUndoSteps : public TalvaneFixture
{
protected:
    void SetUp() override
    {
        TalvaneFixture::SetUp();
        // Shortcuts reach only the active window.
        Frm->activateWindow();
        QApplication::processEvents();
    }

    /// An opened drawing of a 4 x 4 grid of short lines inside (100..400, 100..400) and one line
    /// left of it, then one line drawn right of it.
    void AddGrid()
    {
        AddLine({{20, 20, 0}, {40, 40, 0}});
        for (int i = 0; i < 16; ++i) {
            const double x = 120 + 70.0 * (i % 4), y = 120 + 70.0 * (i / 4);
            AddLine({{x, y, 0}, {x + 30, y + 20, 0}});
        }
        for (int i = 0; i < Space()->Get_Count(); ++i)
            Space()->Item(i)->Set_Handle(QString::number(0x20 + i, 16).toUpper());
        Frm->Undo.RecordInitialEntities(Space());
        const auto drawn = AddLine({{600, 500, 0}, {650, 520, 0}});
        drawn->Set_Handle(QStringLiteral("50"));
        Frm->SaveEntity(drawn, true);
    }

    /// The model space as "handle@X" of each entity's first vertex, with the object identities.
    QString State(std::vector<const ICadModelInterface *> *aObjects = nullptr) const
    {
        QStringList items;
        for (int i = 0; i < Space()->Get_Count(); ++i) {
            const auto line = std::dynamic_pointer_cast<ICadModelVertexListEntity>(Space()->Item(i));
            items << QStringLiteral("%1@%2").arg(line->Get_Handle()).arg(line->Get_Vertex(0).X);
            if (aObjects)
                aObjects->push_back(line->GetObject());
        }
        return items.join(QLatin1Char(' '));
    }

    void Press(const QKeySequence &aKeys) { QTest::keySequence(Frm.get(), aKeys); }
};

TEST_F(TalvaneUndoSteps, DeletingAWindowSelectionIsOneStepBackAndForth)
{
    AddGrid();
    std::vector<const ICadModelInterface *> before, after;
    const QString drawn = State(&before);
    DragWorld(100, 100, 420, 420);
    ASSERT_EQ(Frm->SelectedEntities().size(), 16u);

    Press(QKeySequence::Delete);
    ASSERT_EQ(Space()->Get_Count(), 2);
    EXPECT_TRUE(Frm->SelectedEntities().empty());

    Press(QKeySequence::Undo);
    EXPECT_EQ(State(&after), drawn); // all 16, same handles, same order
    EXPECT_EQ(after, before);        // the very objects
    EXPECT_TRUE(Frm->SelectedEntities().empty());

    Press(QKeySequence::Redo);
    EXPECT_EQ(Space()->Get_Count(), 2);
    Press(QKeySequence::Undo);
    EXPECT_EQ(State(), drawn);
    // The line drawn before the deletion is the next step back.
    Press(QKeySequence::Undo);
    EXPECT_EQ(Space()->Get_Count(), 17);
}

TEST_F(TalvaneUndoSteps, MovingAWindowSelectionIsOneStep)
{
    AddGrid();
    const QString drawn = State();
    DragWorld(100, 100, 420, 420);
    ASSERT_EQ(Frm->SelectedEntities().size(), 16u);
    // Dragged by the middle of a line, away from its key points.
    DragWorld(135, 130, 185, 180);
    const QString moved = State();
    EXPECT_EQ(moved.section(' ', 0, 2), "20@20 21@170 22@240");

    Press(QKeySequence::Undo);
    EXPECT_EQ(State(), drawn);
    Press(QKeySequence::Redo);
    EXPECT_EQ(State(), moved);
    Press(QKeySequence::Undo);
    EXPECT_EQ(State(), drawn);
    Press(QKeySequence::Undo);
    EXPECT_EQ(Space()->Get_Count(), 17);
}

TEST_F(TalvaneUndoSteps, CopyingASelectionIsOneStep)
{
    AddGrid();
    DragWorld(100, 100, 420, 420);
    Frm->SetCadWorkingMode(5);
    ASSERT_EQ(Frm->t5p, 1);
    Click(100, 100); // the copies are taken
    Move(100, 500);
    Click(100, 500); // and placed
    ASSERT_EQ(Space()->Get_Count(), 18 + 16);
    Press(QKeySequence::Undo);
    EXPECT_EQ(Space()->Get_Count(), 18);
    Press(QKeySequence::Redo);
    EXPECT_EQ(Space()->Get_Count(), 18 + 16);
}

/// Where a block reference and its attribute texts are: "x y rotation" of the reference, then of
/// each attribute with its text, rounded to thousandths.
std::string PlacedWithAttributes(const std::shared_ptr<ICadModelEntity> &aEntity)
{
    const auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(aEntity);
    if (!symbol)
        return "no reference";
    const auto place = [](const TCadPoint3D &p, double r) {
        return QStringLiteral("%1 %2 %3").arg(p.X, 0, 'f', 3).arg(p.Y, 0, 'f', 3).arg(r, 0, 'f', 3);
    };
    QStringList items{place(symbol->Get_InsertionPoint(), symbol->Get_Rotation())};
    const auto attributes = symbol->GetAttributes();
    for (int i = 0; symbol->HasAttributes() && i < attributes->Get_Count(); ++i) {
        const auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(attributes->Item(i));
        items << place(text->Get_InsertionPoint(), text->Get_Rotation()) + QLatin1Char(' ') + text->Get_TextString();
    }
    return items.join(QStringLiteral(" | ")).toStdString();
}

TEST_F(TalvaneUndoSteps, BlockReferenceAttributesGoWithItsMoveTurnAndCopy)
{
    // A surveyed point's sign with its number beside it: moving, turning or copying the sign
    // takes the number along, and one undo puts both back.
    AddCrossBlock();
    const auto sign = Space()->InsertBlock({200, 200, 0}, QStringLiteral("KRZYZ"), 1, 1, 1, 0);
    const auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(sign);
    ASSERT_TRUE(symbol);
    symbol->GetAttributes()->AddText(QStringLiteral("P12"), {212, 205, 0}, 5);
    Frm->Undo.RecordInitialEntities(Space());
    const std::string placed = PlacedWithAttributes(sign);
    ASSERT_EQ(placed, "200.000 200.000 0.000 | 212.000 205.000 0.000 P12");

    // Dragged by its insertion point.
    DragWorld(200, 200, 260, 230);
    EXPECT_EQ(PlacedWithAttributes(sign), "260.000 230.000 0.000 | 272.000 235.000 0.000 P12");
    Frm->DoUndo();
    EXPECT_EQ(PlacedWithAttributes(sign), placed);
    Frm->DoRedo();
    EXPECT_EQ(PlacedWithAttributes(sign), "260.000 230.000 0.000 | 272.000 235.000 0.000 P12");
    Frm->DoUndo();

    // Turned by a right drag inside the selected sign: the number turns about the insertion point.
    Frm->DeselectAll();
    Click(205, 200);
    ASSERT_TRUE(sign->Get_Selected());
    DragWorld(201, 201, 231, 201, Qt::RightButton);
    const double turn = symbol->Get_Rotation();
    ASSERT_NE(turn, 0.0);
    const auto number = std::dynamic_pointer_cast<ICadModelTextEntity>(symbol->GetAttributes()->Item(0));
    EXPECT_NEAR(number->Get_Rotation(), turn, 1e-9);
    EXPECT_NEAR(number->Get_InsertionPoint().X, 200 + 12 * std::cos(turn) - 5 * std::sin(turn), 1e-6);
    EXPECT_NEAR(number->Get_InsertionPoint().Y, 200 + 12 * std::sin(turn) + 5 * std::cos(turn), 1e-6);
    Frm->DoUndo();
    EXPECT_EQ(PlacedWithAttributes(sign), placed);

    // Copied: the copy has its own number at the same offset.
    Frm->DeselectAll();
    Frm->SetCadWorkingMode(5);
    Click(205, 200);
    Move(305, 100);
    Click(305, 100);
    Frm->SetCadWorkingMode(0);
    ASSERT_EQ(Space()->Get_Count(), 2);
    EXPECT_EQ(PlacedWithAttributes(Space()->Item(1)), "300.000 100.000 0.000 | 312.000 105.000 0.000 P12");
    EXPECT_EQ(PlacedWithAttributes(sign), placed);
    Frm->DoUndo();
    EXPECT_EQ(Space()->Get_Count(), 1);
}

/// Deleting, undoing and redoing the deletion of every other of aCount lines; the CPU time taken.
qint64 DeleteHalfOf(const std::unique_ptr<TTalvaneFrm> &aFrm, int aCount)
{
    const auto space = aFrm->CadDoc->Get_ModelSpace();
    for (int i = 0; i < aCount; ++i) {
        const double x = i % 1000, y = i / 1000;
        const auto line = space->Add3DPoly(TCadPoint3DArray{{x, y, 0}, {x + 0.5, y, 0}});
        line->Set_Selected(i % 2 == 0);
    }
    const qint64 started = testsupport::ThreadCpuMicroseconds();
    aFrm->DeleteSelectedEntities();
    EXPECT_EQ(space->Get_Count(), aCount / 2);
    aFrm->DoUndo();
    EXPECT_EQ(space->Get_Count(), aCount);
    aFrm->DoRedo();
    EXPECT_EQ(space->Get_Count(), aCount / 2);
    const qint64 taken = testsupport::ThreadCpuMicroseconds() - started;
    aFrm->StopRedraw();
    space->Clear();
    aFrm->Undo.Reset();
    return taken;
}

TEST_F(TalvaneUndoSteps, DeletingTenTimesMoreTakesAboutTenTimesLonger)
{
    // Per-entity removal from the list or per-entity undo entries would make the large case a
    // hundred times slower than the small one; linear work keeps it near ten (up to a few times
    // that where the large case no longer fits a cache). CPU time of this thread: other
    // programs' turns on a loaded machine are not counted.
    // The fastest of a few runs each: the first touches of fresh memory are not the work measured.
    qint64 small = std::numeric_limits<qint64>::max(), large = small;
    for (int run = 0; run < 3; ++run) {
        large = std::min(large, DeleteHalfOf(Frm, 200000));
        small = std::min(small, DeleteHalfOf(Frm, 20000));
    }
    EXPECT_LT(double(large) / double(std::max<qint64>(small, 1)), 50.0) << "20k: " << small << " µs, 200k: " << large << " µs";
}

} // namespace
