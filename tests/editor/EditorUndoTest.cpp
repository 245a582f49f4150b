// The undo history of the editor: sequences of new, modified and deleted entities over new and
// opened drawings, the redo tail, trimming at the limit, the saved-drawing position and undo
// marks.
#include "EditorUndo.h"

#include "CadModelImpl.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <map>

namespace {

/// The editor window as the history sees it: a model document, and counts of what it was asked.
class TRecordingOwner : public IUndoHistoryOwner
{
public:
    std::shared_ptr<CmDocument> Doc = CmDocument::Create();
    int Erased = 0, Shown = 0;
    bool UndoEnabled = false, RedoEnabled = false;

    std::shared_ptr<ICadModelEntities> GetUndoModelSpace() override { return Doc->Get_ModelSpace(); }
    void EraseEntity(const std::shared_ptr<ICadModelEntity> &) override { ++Erased; }
    void ShowEntity(const std::shared_ptr<ICadModelEntity> &) override { ++Shown; }
    void UndoStateChanged(bool CanUndo, bool CanRedo) override
    {
        UndoEnabled = CanUndo;
        RedoEnabled = CanRedo;
    }
};

/// Runs a script of steps over a drawing, as the editor window would:
///   "open A B"  a drawing with entities A and B is opened (initial entries)
///   "add A"     entity A is drawn           "mod A"  A is moved by 1 along X
///   "del A"     A is deleted                "raw A"  A appears without being recorded
///   "import A B" A and B come in by one import (one step)
///   "move A B"  A and B are moved by 1 along X together (one step)
///   "delete A B" A and B are deleted together (one step)
///   "undo", "redo", "save"
///   "mark"      an undo mark is set         "back"   undo back to the last mark
/// The state is the model space in order, each entity as <name>@<X of its first vertex>.
class TScript
{
public:
    TRecordingOwner Owner;
    TUndoHistory History{Owner};
    std::map<QString, std::shared_ptr<ICadModelEntity>> Entities;
    QStringList Results; // what undo, redo, mark and back answered, "t" or "f"

    explicit TScript(int aUndoMax = TUndoHistory::DefaultUndoMax) { History.UndoMax = aUndoMax; }

    std::shared_ptr<ICadModelEntity> Create(const QString &aName)
    {
        auto e = Owner.Doc->Get_ModelSpace()->Add3DPoly(TCadPoint3DArray{{0, 0, 0}, {10, 0, 0}});
        e->Set_Handle(aName);
        Entities[aName] = e;
        return e;
    }

    void Run(const QString &aScript)
    {
        for (const QString &step : aScript.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QStringList w = step.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
            const QString &op = w.at(0);
            if (op == QLatin1String("open")) {
                for (int i = 1; i < w.size(); ++i)
                    Create(w.at(i));
                History.RecordInitialEntities(Owner.Doc->Get_ModelSpace());
            } else if (op == QLatin1String("add")) {
                History.SaveEntity(Create(w.at(1)), true);
            } else if (op == QLatin1String("import")) {
                std::vector<std::shared_ptr<ICadModelEntity>> imported;
                for (int i = 1; i < w.size(); ++i)
                    imported.push_back(Create(w.at(i)));
                History.SaveUndoGroup(imported);
            } else if (op == QLatin1String("raw")) {
                Create(w.at(1));
            } else if (op == QLatin1String("mod")) {
                const auto e = Entities.at(w.at(1));
                History.BeforeEntityChange(e);
                e->Move(TCadPoint3D{1, 0, 0});
                History.SaveEntity(e, false);
            } else if (op == QLatin1String("del")) {
                const auto e = Entities.at(w.at(1));
                History.InternalDeleteEntity(e, true);
                auto ms = Owner.Doc->Get_ModelSpace();
                ms->DeleteItem(ms->IndexOf(e));
            } else if (op == QLatin1String("move")) {
                const TUndoHistory::TStep together(History);
                for (int i = 1; i < w.size(); ++i) {
                    const auto e = Entities.at(w.at(i));
                    History.BeforeEntityChange(e);
                    e->Move(TCadPoint3D{1, 0, 0});
                    History.SaveEntity(e, false);
                }
            } else if (op == QLatin1String("delete")) {
                std::vector<std::shared_ptr<ICadModelEntity>> chosen;
                for (int i = 1; i < w.size(); ++i)
                    chosen.push_back(Entities.at(w.at(i)));
                History.DeleteEntities(chosen);
            } else if (op == QLatin1String("undo")) {
                Results << (History.Undo() ? "t" : "f");
            } else if (op == QLatin1String("redo")) {
                Results << (History.Redo() ? "t" : "f");
            } else if (op == QLatin1String("mark")) {
                Results << (History.SetUndoMark() ? "t" : "f");
            } else if (op == QLatin1String("back")) {
                Results << (History.UndoToMark() ? "t" : "f");
            } else if (op == QLatin1String("save")) {
                History.MarkSaved();
            } else {
                ADD_FAILURE() << "unknown step " << qPrintable(step);
            }
        }
    }

    QString State()
    {
        QStringList items;
        auto ms = Owner.Doc->Get_ModelSpace();
        for (int i = 0; i < ms->Get_Count(); ++i) {
            auto poly = std::dynamic_pointer_cast<ICadModelVertexListEntity>(ms->Item(i));
            items << QStringLiteral("%1@%2").arg(poly->Get_Handle()).arg(poly->Get_Vertex(0).X);
        }
        return items.join(QLatin1Char(' '));
    }
};

struct UndoCase
{
    const char *Script;
    const char *State;
    const char *Results; // undo/redo answers in order
    bool CanUndo, CanRedo;
};

const UndoCase kSequences[] = {
    // new entities
    {"add A; add B; undo", "A@0", "t", true, true},
    {"add A; add B; undo; undo; redo; redo", "A@0 B@0", "tttt", true, false},
    {"add A; undo; undo", "", "tf", false, true},
    // modifications
    {"add A; mod A; mod A; undo", "A@1", "t", true, true},
    {"add A; mod A; mod A; undo; undo; undo", "", "ttt", false, true},
    {"add A; mod A; mod A; undo; undo; undo; redo; redo; redo", "A@2", "tttttt", true, false},
    // deletions: the entity comes back at the end; an earlier modification is still undone on it
    {"add A; add B; del A; undo", "B@0 A@0", "t", true, true},
    {"add A; mod A; add B; del A; undo; undo; undo", "A@0", "ttt", true, true},
    {"add A; del A; undo; redo", "", "tt", true, false},
    // initial entries: restored to their read state, never removed
    {"open A B; mod A; mod B; undo; undo; undo", "A@0 B@0", "ttf", false, true},
    {"open A B; del B; undo; undo", "A@0 B@0", "tf", false, true},
    {"open A B; mod A; undo; redo", "A@1 B@0", "tt", true, false},
    // the redo tail is dropped by a new change
    {"add A; add B; undo; add C; redo", "A@0 C@0", "tf", true, false},
    {"open A; mod A; mod A; undo; mod A; undo; undo; undo", "A@0", "tttf", false, true},
    // a modification without an earlier state is stepped over, the entity unchanged
    {"raw X; mod X; undo; redo", "X@1", "tt", true, false},
    // an imported entity's state before its first change is its earliest: changes of it undo
    {"import A B; mod A; undo", "A@0 B@0", "t", true, true},
    {"import A B; mod A; mod A; move A B; undo; undo; undo; redo; redo; redo", "A@3 B@1", "tttttt", true, false},
    {"import A B; mod B; undo; undo; redo; redo; undo", "A@0 B@0", "ttttt", true, true},
    {"import A; mod A; del A; undo; undo; undo", "", "ttt", false, true},
    // one action over many entities is one step: the deleted come back at their places
    {"open A B C D; delete D B; undo", "A@0 B@0 C@0 D@0", "t", false, true},
    {"open A B C D; delete B D; undo; redo", "A@0 C@0", "tt", true, false},
    {"open A B C D; delete A B C D; undo; redo; undo", "A@0 B@0 C@0 D@0", "ttt", false, true},
    {"add A; add B; add C; delete A C; undo; undo", "A@0 B@0", "tt", true, true},
    {"add A; mod A; add B; delete A B; undo; undo; undo", "A@0", "ttt", true, true},
    {"open A B C; move A C; undo", "A@0 B@0 C@0", "t", false, true},
    {"open A B C; move A C; move A B; undo; undo; redo", "A@1 B@0 C@1", "ttt", true, true},
    {"open A B; move A B; delete A B; undo; undo; redo; redo", "", "tttt", true, false},
    // the redo tail of a step goes whole
    {"open A B; move A B; undo; mod A; undo; redo", "A@1 B@0", "ttt", true, false},
};

// The drawing, the answers of the script's commands and the undo and redo states after it ran.
void ExpectScriptEnded(TScript &s, const char *aState, const char *aResults, bool aCanUndo, bool aCanRedo)
{
    EXPECT_EQ(s.State(), QString::fromUtf8(aState));
    EXPECT_EQ(s.Results.join(QString()), QString::fromUtf8(aResults));
    EXPECT_EQ(s.History.CanUndo(), aCanUndo);
    EXPECT_EQ(s.History.CanRedo(), aCanRedo);
    EXPECT_EQ(s.Owner.UndoEnabled, aCanUndo);
    EXPECT_EQ(s.Owner.RedoEnabled, aCanRedo);
}

} // namespace

TEST(EditorUndo, Sequences)
{
    for (const UndoCase &c : kSequences) {
        SCOPED_TRACE(c.Script);
        TScript s;
        s.Run(QString::fromUtf8(c.Script));
        ExpectScriptEnded(s, c.State, c.Results, c.CanUndo, c.CanRedo);
    }
}

TEST(EditorUndo, UndoingADeletionBringsBackTheSameObject)
{
    TScript s;
    s.Run("add A; mod A; del A");
    const ICadModelInterface *object = s.Entities.at("A")->GetObject();
    s.Entities.clear(); // only the history and the model hold it now
    s.Run("undo");
    auto ms = s.Owner.Doc->Get_ModelSpace();
    ASSERT_EQ(ms->Get_Count(), 1);
    EXPECT_EQ(ms->Item(0)->GetObject(), object);
    s.Run("undo");
    EXPECT_EQ(s.State(), "A@0");
    EXPECT_EQ(ms->Item(0)->GetObject(), object);
    s.Run("undo");
    EXPECT_EQ(s.State(), "");
    s.Run("redo; redo; redo");
    EXPECT_EQ(s.State(), "");
    s.Run("undo");
    ASSERT_EQ(ms->Get_Count(), 1);
    EXPECT_EQ(ms->Item(0)->GetObject(), object);
    EXPECT_EQ(s.State(), "A@1");
    // Each step erased and showed what it changed.
    EXPECT_GT(s.Owner.Erased, 0);
    EXPECT_GT(s.Owner.Shown, 0);
}

TEST(EditorUndo, TrimmingKeepsInitialEntriesAndEarlierStates)
{
    struct Case
    {
        const char *Script;
        int UndoMax;
        const char *State;
        const char *Results;
        int Initial; // initial entries afterwards
        int Count;
    };
    const Case cases[] = {
        // At most UndoMax + 1 changes; the initial entries stay in front.
        {"open A B; mod A; mod A; mod A; mod A", 2, "A@4 B@0", "", 2, 5},
        // Undo reaches the state after the oldest kept change's predecessor, never below.
        {"open A B; mod A; mod A; mod A; mod A; undo; undo; undo; undo", 2, "A@1 B@0", "tttf", 2, 5},
        // A trimmed change of another entity stays applied.
        {"open A B; mod B; mod A; mod A; mod A; undo; undo; undo; undo", 2, "A@0 B@1", "tttf", 2, 5},
        // A trimmed creation whose entity changes later becomes that entity's first state.
        {"add A; mod A; mod A", 1, "A@2", "", 1, 3},
        {"add A; mod A; mod A; undo; undo; undo", 1, "A@0", "ttf", 1, 3},
        // A trimmed creation with no later entries is simply dropped.
        {"add A; add B; add C; undo; undo; undo", 1, "A@0", "ttf", 0, 2},
        // The limit counts steps: a step is kept or trimmed whole.
        {"open A B; move A B; move A B; move A B; undo; undo; undo", 1, "A@1 B@1", "ttf", 2, 6},
        {"open A B C; delete A B C; add D; add E; undo; undo; undo", 1, "", "ttf", 3, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Script);
        TScript s(c.UndoMax);
        s.Run(QString::fromUtf8(c.Script));
        EXPECT_EQ(s.State(), QString::fromUtf8(c.State));
        EXPECT_EQ(s.Results.join(QString()), QString::fromUtf8(c.Results));
        EXPECT_EQ(s.History.InitialDrwLstCount(), c.Initial);
        EXPECT_EQ(s.History.Count(), c.Count);
        for (int i = 0; i < s.History.InitialDrwLstCount(); ++i)
            EXPECT_EQ(s.History.Entry(i).mode, umInitial);
    }
}

TEST(EditorUndo, CleanAndDirtyAroundTheSavedPosition)
{
    struct Case
    {
        const char *Script;
        int UndoMax;
        bool Dirty;
    };
    const Case cases[] = {
        {"open A", 90000, false},
        {"open A; mod A", 90000, true},
        {"open A; mod A; undo", 90000, false},
        {"open A; mod A; undo; redo", 90000, true},
        {"open A; mod A; save", 90000, false},
        {"open A; mod A; save; undo", 90000, true},
        {"open A; mod A; save; undo; redo", 90000, false},
        {"save; add A", 90000, true},
        {"save; add A; undo", 90000, false},
        // Trimming moves the saved position with the entries.
        {"add A; add B; save; add C; add D", 2, true},
        {"add A; add B; save; add C; add D; undo", 2, true},
        {"add A; add B; save; add C; add D; undo; undo", 2, false},
        {"add A; save; add B; add C; undo; undo", 1, false},
        // A save whose state was trimmed away is never reached again.
        {"save; add A; add B; add C; undo; undo", 1, true},
        {"open A; mod A; mod A; mod A; undo; undo", 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Script);
        TScript s(c.UndoMax);
        s.Run(QString::fromUtf8(c.Script));
        EXPECT_EQ(s.History.HasUnsavedChanges(), c.Dirty);
    }
}

TEST(EditorUndo, OpeningADrawingCopiesNothingUntilAnEntityChanges)
{
    TScript s;
    for (int i = 0; i < 1000; ++i)
        s.Create(QStringLiteral("E%1").arg(i));
    s.History.RecordInitialEntities(s.Owner.Doc->Get_ModelSpace());
    auto copies = [&] {
        int n = 0;
        for (int i = 0; i < s.History.Count(); ++i)
            n += s.History.Entry(i).EntityCopy != nullptr;
        return n;
    };
    EXPECT_EQ(s.History.Count(), 1000);
    EXPECT_EQ(s.History.UndoIndex(), 999);
    EXPECT_EQ(copies(), 0);
    s.Run("mod E7");
    EXPECT_EQ(copies(), 2); // E7's read state and its new state
    s.Run("undo");
    auto e7 = std::dynamic_pointer_cast<ICadModelVertexListEntity>(s.Entities.at("E7"));
    EXPECT_EQ(e7->Get_Vertex(0).X, 0.0);
    // New entities owe their state too, until they change.
    s.Run("add N; add M"); // drops the undone change and its copy
    EXPECT_EQ(copies(), 1);
    s.Run("mod N; undo");
    EXPECT_EQ(s.State().section(' ', -2), "N@0 M@0");
}

TEST(EditorUndo, ResetAndSwitchedOff)
{
    TScript s;
    s.Run("open A; mod A; add B");
    s.History.Reset();
    EXPECT_EQ(s.History.Count(), 0);
    EXPECT_EQ(s.History.UndoIndex(), -1);
    EXPECT_FALSE(s.Owner.UndoEnabled);
    EXPECT_FALSE(s.Owner.RedoEnabled);
    EXPECT_FALSE(s.History.HasUnsavedChanges());

    TScript off(-1);
    off.Run("add A; mod A; undo");
    EXPECT_EQ(off.Results.join(QString()), "f");
    EXPECT_EQ(off.State(), "A@1");
}

TEST(EditorUndo, UndoBackToTheLastMark)
{
    struct Case
    {
        const char *Script;
        int UndoMax;
        const char *State;
        const char *Results; // mark, back, undo and redo answers in order
        bool CanUndo, CanRedo;
    };
    const int all = TUndoHistory::DefaultUndoMax;
    const Case cases[] = {
        // Several steps go back to the drawing as it was at the mark.
        {"open A B; mark; mod A; add C; del B; back", all, "A@0 B@0", "tt", false, true},
        {"open A B; mark; move A B; delete A B; back", all, "A@0 B@0", "tt", false, true},
        // What was taken back is one step: one redo puts it all back, one undo takes it again.
        {"open A B; mark; mod A; add C; del B; back; redo", all, "A@1 C@0", "ttt", true, false},
        {"open A B; mark; mod A; add C; del B; back; redo; undo", all, "A@0 B@0", "tttt", false, true},
        // Steps before the mark stay; the next undo takes them.
        {"add A; mark; add B; add C; back", all, "A@0", "tt", true, true},
        {"add A; mark; add B; add C; back; undo", all, "", "ttt", false, true},
        // Marks nest: each back goes to the mark set last and removes it.
        {"add A; mark; add B; mark; add C; back", all, "A@0 B@0", "ttt", true, true},
        {"add A; mark; add B; mark; add C; back; back", all, "A@0", "tttt", true, true},
        // Nothing since the mark: nothing to undo, the mark is used up.
        {"add A; mark; back", all, "A@0", "tt", true, false},
        {"add A; mark; back; back", all, "A@0", "ttf", true, false},
        // No mark, or a mark that undoing cannot reach: the drawing stays as it is.
        {"add A; back", all, "A@0", "f", true, false},
        {"add A; add B; mark; undo; undo; back", all, "", "tttf", false, true},
        {"add A; mark; undo; add B; back", all, "B@0", "ttf", true, false},
        {"add A; mark; add B; add C; add D; back", 1, "A@0 B@0 C@0 D@0", "tf", true, false},
        // Undone to the mark by hand: back has nothing left to take.
        {"add A; mark; add B; undo; back; redo", all, "A@0 B@0", "tttt", true, false},
        // Trimming moves the mark along with the entries.
        {"add A; add B; mark; add C; add D; back", 2, "A@0 B@0", "tt", true, true},
        // Undo switched off: no mark.
        {"add A; mark; back", -1, "A@0", "ff", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Script);
        TScript s(c.UndoMax);
        s.Run(QString::fromUtf8(c.Script));
        ExpectScriptEnded(s, c.State, c.Results, c.CanUndo, c.CanRedo);
    }
}

TEST(EditorUndo, NoMarkInsideAStepAndNoneAfterAReset)
{
    TScript s;
    s.Run("add A");
    {
        const TUndoHistory::TStep together(s.History);
        s.Run("mod A");
        EXPECT_FALSE(s.History.SetUndoMark());
    }
    EXPECT_TRUE(s.History.UndoMarks().empty());
    s.Run("mark");
    s.History.Reset();
    EXPECT_TRUE(s.History.UndoMarks().empty());
    s.Run("add B; back");
    EXPECT_EQ(s.Results.join(QString()), "tf");
    EXPECT_EQ(s.State(), "A@1 B@0");
}
