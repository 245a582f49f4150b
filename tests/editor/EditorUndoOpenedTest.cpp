// The undo history over an opened drawing keeps only who its entities are until one changes: the
// state read is copied at the first change, and undo and redo then behave as with a copy taken at
// the open (shape, attribute string, block attribute texts, saved position, deletions, imports).
#include "EditorUndo.h"

#include "CadModelImpl.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class TOwner : public IUndoHistoryOwner
{
public:
    std::shared_ptr<CmDocument> Doc = CmDocument::Create();
    std::shared_ptr<ICadModelEntities> GetUndoModelSpace() override { return Doc->Get_ModelSpace(); }
    void EraseEntity(const std::shared_ptr<ICadModelEntity> &) override {}
    void ShowEntity(const std::shared_ptr<ICadModelEntity> &) override {}
    void UndoStateChanged(bool, bool) override {}
};

class EditorUndoOpened : public ::testing::Test
{
protected:
    TOwner Owner;
    TUndoHistory History{Owner};

    std::shared_ptr<ICadModelEntities> Space() { return Owner.Doc->Get_ModelSpace(); }

    /// An opened drawing of aCount lines, line i from (i, 0) with the attribute string "NR=i".
    void Open(int aCount)
    {
        for (int i = 0; i < aCount; ++i) {
            const auto line = Space()->Add3DPoly(TCadPoint3DArray{{double(i), 0, 0}, {double(i), 10, 0}});
            line->Set_Handle(QString::number(0x100 + i, 16).toUpper());
            line->Set_XDataString(QStringLiteral("NR=%1").arg(i));
        }
        History.RecordInitialEntities(Space());
    }

    /// As the editor changes an entity: its state is owed first, then the change is recorded.
    void Change(const std::shared_ptr<ICadModelEntity> &aEntity, double aDx, const QString &aXData)
    {
        History.BeforeEntityChange(aEntity);
        aEntity->Move(TCadPoint3D{aDx, 0, 0});
        aEntity->Set_XDataString(aXData);
        History.SaveEntity(aEntity, false);
    }

    static QString Of(const std::shared_ptr<ICadModelEntity> &aEntity)
    {
        const auto line = std::dynamic_pointer_cast<ICadModelVertexListEntity>(aEntity);
        return line ? QStringLiteral("%1@%2|%3").arg(line->Get_Handle()).arg(line->Get_Vertex(0).X).arg(line->Get_XDataString())
                    : QStringLiteral("?");
    }

    std::string State()
    {
        QStringList items;
        for (int i = 0; i < Space()->Get_Count(); ++i)
            items << Of(Space()->Item(i));
        return items.join(QLatin1Char(' ')).toStdString();
    }

    int Copies()
    {
        int n = 0;
        History.ForEachHeldEntity([&](const std::shared_ptr<ICadModelEntity> &) { ++n; });
        return n;
    }
};

TEST_F(EditorUndoOpened, FirstChangeOfAnyOpenedEntityUndoesToTheStateRead)
{
    // The first, a middle and the last entity of the drawing, in turn and together: each is found
    // among the opened ones whatever its place.
    Open(2000);
    const std::string read = State();
    EXPECT_EQ(Copies(), 0);
    EXPECT_EQ(History.InitialDrwLstCount(), 2000);
    for (const int i : {0, 1000, 1999}) {
        SCOPED_TRACE(i);
        const auto e = Space()->Item(i);
        Change(e, 5, QStringLiteral("NR=zmieniony ąę"));
        EXPECT_EQ(Of(e), QStringLiteral("%1@%2|NR=zmieniony ąę").arg(QString::number(0x100 + i, 16).toUpper()).arg(i + 5));
        EXPECT_TRUE(History.HasUnsavedChanges());
        ASSERT_TRUE(History.Undo());
        EXPECT_EQ(State(), read);
        EXPECT_FALSE(History.HasUnsavedChanges());
        ASSERT_TRUE(History.Redo());
        EXPECT_EQ(Of(e), QStringLiteral("%1@%2|NR=zmieniony ąę").arg(QString::number(0x100 + i, 16).toUpper()).arg(i + 5));
        ASSERT_TRUE(History.Undo());
    }
    // A second change undoes to the first, then to the state read.
    const auto e = Space()->Item(7);
    Change(e, 1, QStringLiteral("A"));
    Change(e, 1, QStringLiteral("B"));
    ASSERT_TRUE(History.Undo());
    EXPECT_EQ(Of(e), QStringLiteral("107@8|A"));
    ASSERT_TRUE(History.Undo());
    EXPECT_EQ(Of(e), QStringLiteral("107@7|NR=7"));
    EXPECT_EQ(State(), read);
    EXPECT_FALSE(History.Undo());
    // The entries of the initial block are all initial ones, the changed entity's with its copy.
    int initialCopies = 0;
    for (int i = 0; i < History.InitialDrwLstCount(); ++i) {
        EXPECT_EQ(History.Entry(i).mode, umInitial);
        initialCopies += History.Entry(i).EntityCopy != nullptr;
    }
    EXPECT_EQ(initialCopies, 4);
}

TEST_F(EditorUndoOpened, BlockReferenceGetsBackItsAttributeTextsAsRead)
{
    const auto block = std::dynamic_pointer_cast<ICadModelBlock>(Owner.Doc->Get_Blocks()->GetOrCreate(QStringLiteral("PKT")));
    ASSERT_TRUE(block);
    block->Add3DPoly(TCadPoint3DArray{{-1, 0, 0}, {1, 0, 0}});
    const auto sign = std::dynamic_pointer_cast<ICadModelSymbolEntity>(
        Space()->InsertBlock({100, 100, 0}, QStringLiteral("PKT"), 1, 1, 1, 0));
    ASSERT_TRUE(sign);
    sign->GetAttributes()->AddText(QStringLiteral("P12"), {105, 102, 0}, 2);
    sign->Set_XDataString(QStringLiteral("ID=7"));
    History.RecordInitialEntities(Space());

    const auto number = std::dynamic_pointer_cast<ICadModelTextEntity>(sign->GetAttributes()->Item(0));
    History.BeforeEntityChange(sign);
    sign->Move(TCadPoint3D{10, 20, 0});
    number->Move(TCadPoint3D{10, 20, 0});
    number->Set_TextString(QStringLiteral("P13"));
    sign->Set_XDataString(QStringLiteral("ID=8"));
    History.SaveEntity(sign, false);
    const TCadPoint3D movedNumber = number->Get_InsertionPoint();

    ASSERT_TRUE(History.Undo());
    EXPECT_EQ(sign->Get_InsertionPoint().X, 100.0);
    EXPECT_EQ(sign->Get_InsertionPoint().Y, 100.0);
    EXPECT_EQ(sign->Get_XDataString(), QStringLiteral("ID=7"));
    ASSERT_EQ(sign->GetAttributes()->Get_Count(), 1);
    EXPECT_EQ(number->Get_TextString(), QStringLiteral("P12"));
    EXPECT_EQ(number->Get_InsertionPoint().X, 105.0);
    EXPECT_EQ(number->Get_InsertionPoint().Y, 102.0);

    ASSERT_TRUE(History.Redo());
    EXPECT_EQ(sign->Get_InsertionPoint().X, 110.0);
    EXPECT_EQ(sign->Get_XDataString(), QStringLiteral("ID=8"));
    EXPECT_EQ(number->Get_TextString(), QStringLiteral("P13"));
    EXPECT_EQ(number->Get_InsertionPoint().X, movedNumber.X);
    EXPECT_EQ(number->Get_InsertionPoint().Y, movedNumber.Y);
    EXPECT_NE(movedNumber.Y, 102.0);
}

TEST_F(EditorUndoOpened, ChangeSaveUndoPastTheSaveAndRedo)
{
    Open(3);
    const std::string read = State();
    const auto b = Space()->Item(1);
    Change(b, 2, QStringLiteral("NR=b2"));
    const std::string changed = State();
    History.MarkSaved();
    EXPECT_FALSE(History.HasUnsavedChanges());

    // Past the save: the state read, unsaved again.
    ASSERT_TRUE(History.Undo());
    EXPECT_EQ(State(), read);
    EXPECT_TRUE(History.HasUnsavedChanges());
    ASSERT_TRUE(History.Redo());
    EXPECT_EQ(State(), changed);
    EXPECT_FALSE(History.HasUnsavedChanges());

    // A later change after the save undoes to the saved state, then to the one read.
    Change(b, 3, QStringLiteral("NR=b3"));
    EXPECT_TRUE(History.HasUnsavedChanges());
    ASSERT_TRUE(History.Undo());
    EXPECT_EQ(State(), changed);
    EXPECT_FALSE(History.HasUnsavedChanges());
    ASSERT_TRUE(History.Undo());
    EXPECT_EQ(State(), read);
}

TEST_F(EditorUndoOpened, DeletedOpenedEntitiesComeBackAsReadAndChangeAgain)
{
    Open(5);
    const std::string read = State();
    const auto c = Space()->Item(2);
    const auto d = Space()->Item(3);

    // One at a time, as the editor's erase does it.
    History.InternalDeleteEntity(c, true);
    Space()->DeleteItem(Space()->IndexOf(c));
    // Several as one step.
    History.DeleteEntities({Space()->Item(0), d});
    EXPECT_EQ(State(), "101@1|NR=1 104@4|NR=4");
    ASSERT_TRUE(History.Undo());
    EXPECT_EQ(State(), "100@0|NR=0 101@1|NR=1 103@3|NR=3 104@4|NR=4"); // the set, at their places
    ASSERT_TRUE(History.Undo());
    // The one erased alone comes back at the end, the very object as read.
    EXPECT_EQ(State(), "100@0|NR=0 101@1|NR=1 103@3|NR=3 104@4|NR=4 102@2|NR=2");
    EXPECT_EQ(Space()->Item(4).get(), c.get());
    const std::string back = State();

    // Changed after coming back: undo still reaches the state read.
    Change(c, 4, QStringLiteral("NR=c"));
    Change(d, 4, QStringLiteral("NR=d"));
    ASSERT_TRUE(History.Undo());
    ASSERT_TRUE(History.Undo());
    EXPECT_EQ(State(), back);
    ASSERT_TRUE(History.Redo());
    ASSERT_TRUE(History.Redo());
    EXPECT_EQ(Of(c), QStringLiteral("102@6|NR=c"));
    EXPECT_EQ(Of(d), QStringLiteral("103@7|NR=d"));
}

TEST_F(EditorUndoOpened, ImportOfManyEntitiesUndoneAndRedoneThenChanged)
{
    Open(2);
    const std::string read = State();
    std::vector<std::shared_ptr<ICadModelEntity>> imported;
    for (int i = 0; i < 20000; ++i) {
        const auto line = Space()->Add3DPoly(TCadPoint3DArray{{1000.0 + i, 0, 0}, {1000.0 + i, 5, 0}});
        line->Set_XDataString(QStringLiteral("IMP=%1").arg(i));
        imported.push_back(line);
    }
    History.SaveUndoGroup(imported);
    const std::string withImport = State();
    EXPECT_EQ(Copies(), 20000); // the group's objects, no copies of their states

    ASSERT_TRUE(History.Undo());
    EXPECT_EQ(State(), read);
    ASSERT_TRUE(History.Redo());
    EXPECT_EQ(State(), withImport);
    EXPECT_EQ(Space()->Item(2).get(), imported.front().get());

    // An opened entity changed after the redo undoes to the state read, and the import is the
    // step before it.
    const auto first = Space()->Item(0);
    Change(first, 1, QStringLiteral("NR=zmiana"));
    ASSERT_TRUE(History.Undo());
    EXPECT_EQ(State(), withImport);
    ASSERT_TRUE(History.Undo());
    EXPECT_EQ(State(), read);
    EXPECT_FALSE(History.HasUnsavedChanges());
    EXPECT_FALSE(History.CanUndo());
    ASSERT_TRUE(History.Redo());
    ASSERT_TRUE(History.Redo());
    EXPECT_EQ(Space()->Get_Count(), 20002);
    EXPECT_EQ(Of(first), QStringLiteral("100@1|NR=zmiana"));
}

TEST_F(EditorUndoOpened, ANewDrawingOrAReopenForgetsWhatWasOpened)
{
    Open(3);
    const auto a = Space()->Item(0);
    Change(a, 1, QStringLiteral("X"));
    EXPECT_GT(Copies(), 0);
    // Opened again: the entity as it is now is the state read.
    History.RecordInitialEntities(Space());
    EXPECT_EQ(Copies(), 0);
    EXPECT_FALSE(History.CanUndo());
    Change(a, 1, QStringLiteral("Y"));
    ASSERT_TRUE(History.Undo());
    EXPECT_EQ(Of(a), QStringLiteral("100@1|X"));
    History.Reset();
    EXPECT_EQ(History.InitialDrwLstCount(), 0);
    EXPECT_EQ(Copies(), 0);
}

} // namespace
