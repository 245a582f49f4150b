// A drawing opened from a file in the editor window: the first changes the user makes with the
// mouse and through the CAD link undo back to what the file held (shape, attribute string, a
// block reference's number), also past a save, and redo forward again; an erased entity comes
// back as it was read.
#include "TalvaneTestSupport.h"

#include "AppIniFile.h"
#include "TalvaneCadLinkEditor.h"

#include <QFile>
#include <QTemporaryDir>

#include <string>

namespace {

using talvanetest::TalvaneFixture;

class TalvaneUndoOpened : public TalvaneFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        // A settings file of this test's own: the save writes the recent list.
        CloseAppIniFile();
        QFile ini(Dir.filePath(QStringLiteral("Talvane.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.close();
        InitAppIniFile(Dir.filePath(QStringLiteral("Talvane")));
        TalvaneFixture::SetUp();
    }

    void TearDown() override
    {
        TalvaneFixture::TearDown();
        DoneAppIniFile();
    }

    /// A parcel boundary with its attribute string and a point sign with its number, saved and
    /// opened again: the window holds the entities read from the file.
    void OpenSurvey()
    {
        AddCrossBlock();
        AddLine({{100, 100, 0}, {300, 100, 0}})->Set_XDataString(QStringLiteral("NR=12/3;OPIS=działka"));
        const auto sign = std::dynamic_pointer_cast<ICadModelSymbolEntity>(
            Space()->InsertBlock({200, 300, 0}, QStringLiteral("KRZYZ"), 1, 1, 1, 0));
        ASSERT_TRUE(sign);
        sign->GetAttributes()->AddText(QStringLiteral("P12"), {212, 305, 0}, 5);
        const QString path = Dir.filePath(QStringLiteral("pomiar.dxf"));
        ASSERT_TRUE(Frm->SaveDrawingAs(path));
        ASSERT_TRUE(Frm->OpenDrawing(path));
        ASSERT_EQ(Space()->Get_Count(), 2);
        Line = Space()->Item(0);
        Sign = std::dynamic_pointer_cast<ICadModelSymbolEntity>(Space()->Item(1));
        ASSERT_TRUE(std::dynamic_pointer_cast<ICadModelVertexListEntity>(Line));
        ASSERT_TRUE(Sign && Sign->HasAttributes());
        ASSERT_FALSE(Frm->HasUnsavedChanges());
    }

    /// The line's first vertex and attribute string; the sign's place and its number's.
    std::string State() const
    {
        const auto line = std::dynamic_pointer_cast<ICadModelVertexListEntity>(Line);
        const auto number = std::dynamic_pointer_cast<ICadModelTextEntity>(Sign->GetAttributes()->Item(0));
        const auto at = [](const TCadPoint3D &p) { return QStringLiteral("%1,%2").arg(p.X, 0, 'f', 1).arg(p.Y, 0, 'f', 1); };
        return (at(line->Get_Vertex(0)) + QLatin1Char(' ') + line->Get_XDataString() + QStringLiteral(" | ")
                + at(Sign->Get_InsertionPoint()) + QLatin1Char(' ') + at(number->Get_InsertionPoint()) + QLatin1Char(' ')
                + number->Get_TextString())
            .toStdString();
    }

    QTemporaryDir Dir;
    std::shared_ptr<ICadModelEntity> Line;
    std::shared_ptr<ICadModelSymbolEntity> Sign;
};

TEST_F(TalvaneUndoOpened, FirstChangesUndoToTheFileAlsoPastASaveAndRedo)
{
    OpenSurvey();
    const std::string read = State();
    ASSERT_EQ(read, "100.0,100.0 NR=12/3;OPIS=działka | 200.0,300.0 212.0,305.0 P12");

    // The line picked and dragged by its middle; the sign dragged by its insertion point.
    Click(200, 100);
    ASSERT_TRUE(Line->Get_Selected());
    DragWorld(150, 100, 150, 140);
    Frm->DeselectAll();
    DragWorld(200, 300, 260, 330);
    // A CAD-link application writes the line's attribute string back.
    const auto link = std::make_shared<TTalvaneCadLinkEditor>(Frm.get());
    ASSERT_TRUE(link->ChangeEditorEntities({Line}, [&] { Line->Set_XDataString(QStringLiteral("NR=12/4;")); }));
    const std::string changed = State();
    ASSERT_EQ(changed, "100.0,140.0 NR=12/4; | 260.0,330.0 272.0,335.0 P12");

    ASSERT_TRUE(Frm->SaveDrawing());
    EXPECT_FALSE(Frm->HasUnsavedChanges());
    Frm->DoUndo();
    EXPECT_EQ(State(), "100.0,140.0 NR=12/3;OPIS=działka | 260.0,330.0 272.0,335.0 P12");
    EXPECT_TRUE(Frm->HasUnsavedChanges());
    Frm->DoUndo();
    Frm->DoUndo();
    EXPECT_EQ(State(), read);
    // Nothing below the state read.
    Frm->DoUndo();
    EXPECT_EQ(State(), read);
    EXPECT_EQ(Space()->Get_Count(), 2);

    Frm->DoRedo();
    Frm->DoRedo();
    Frm->DoRedo();
    EXPECT_EQ(State(), changed);
    // Back at the saved step: the window's mark follows the history, strings put back included.
    EXPECT_FALSE(Frm->HasUnsavedChanges());
}

TEST_F(TalvaneUndoOpened, ErasedLineComesBackAsReadAndItsChangeUndoes)
{
    OpenSurvey();
    const std::string read = State();
    Click(200, 100);
    ASSERT_TRUE(Line->Get_Selected());
    Frm->DeleteSelectedEntities();
    ASSERT_EQ(Space()->Get_Count(), 1);
    Frm->DoUndo();
    ASSERT_EQ(Space()->Get_Count(), 2);
    EXPECT_EQ(State(), read);
    bool sameObject = false;
    for (int i = 0; i < Space()->Get_Count(); ++i)
        sameObject = sameObject || Space()->Item(i).get() == Line.get();
    EXPECT_TRUE(sameObject);

    // Dragged after coming back: one undo puts it where the file had it.
    Frm->DeselectAll();
    Click(200, 100);
    ASSERT_TRUE(Line->Get_Selected());
    DragWorld(150, 100, 150, 160);
    EXPECT_EQ(State().substr(0, 11), "100.0,160.0");
    Frm->DoUndo();
    EXPECT_EQ(State(), read);
    Frm->DoRedo();
    EXPECT_EQ(State().substr(0, 11), "100.0,160.0");
}

} // namespace
