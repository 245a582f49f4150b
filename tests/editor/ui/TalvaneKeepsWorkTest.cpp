// The editor keeps the user's work: every change the user makes is one undo step, the unsaved
// mark follows the undo history exactly, and nothing the user refused is written.
#include "TalvaneTestSupport.h"

#include "CadModelDxfWriter.h"
#include "CadModelImpl.h"
#include "TestSupport.h"

#include <QKeySequence>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

using talvanetest::TalvaneFixture;

namespace {

class TalvaneKeepsWork : public TalvaneFixture
{
protected:
    void SetUp() override
    {
        TalvaneFixture::SetUp();
        ASSERT_TRUE(Dir.isValid());
        Frm->activateWindow();
        QApplication::processEvents();
    }

    /// A DXF of aCount lines on layer "A", with an empty layer "B", opened in the editor.
    QString OpenLines(int aCount)
    {
        const auto document = CmDocument::Create();
        document->SetActiveLayer(QStringLiteral("B"));
        document->SetActiveLayer(QStringLiteral("A"));
        for (int i = 0; i < aCount; ++i)
            document->Get_ModelSpace()->Add3DPoly(TCadPoint3DArray{{10.0 * i, 0, 0}, {10.0 * i + 5, 5, 0}});
        const QString path = Dir.filePath(QStringLiteral("linie.dxf"));
        TCadModelDxfWriter writer(document);
        EXPECT_TRUE(writer.WriteFile(path));
        EXPECT_TRUE(Frm->OpenDrawing(path));
        QApplication::processEvents();
        return path;
    }

    /// Picks aText in a tool bar list as a user does: the list is opened, then the item chosen.
    void Choose(QComboBox *aBox, const QString &aText)
    {
        const int item = aBox->findText(aText);
        ASSERT_GE(item, 0) << aText.toStdString();
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(aBox, &press);
        QApplication::processEvents();
        aBox->hidePopup();
        aBox->setCurrentIndex(item);
        emit aBox->activated(item);
        QApplication::processEvents();
    }

    int OnLayer(const QString &aLayer) const
    {
        int count = 0;
        for (int i = 0; i < Space()->Get_Count(); ++i)
            count += Space()->Item(i)->Get_LayerName() == aLayer;
        return count;
    }

    void Press(const QKeySequence &aKeys)
    {
        QTest::keySequence(Frm.get(), aKeys);
        QApplication::processEvents();
    }

    QTemporaryDir Dir;
};

TEST_F(TalvaneKeepsWork, ALayerChosenInTheToolBarIsOneStepAndTheMarkFollowsIt)
{
    OpenLines(100);
    Frm->UpdateCBs();
    EXPECT_FALSE(Frm->windowTitle().endsWith(QLatin1Char('*')));
    Press(QKeySequence::SelectAll);
    Choose(Frm->LayerBox, QStringLiteral("B"));
    EXPECT_EQ(OnLayer(QStringLiteral("B")), 100);
    EXPECT_TRUE(Frm->windowTitle().endsWith(QLatin1Char('*'))) << Frm->windowTitle().toStdString();
    Press(QKeySequence::Undo);
    EXPECT_EQ(OnLayer(QStringLiteral("A")), 100);
    EXPECT_FALSE(Frm->windowTitle().endsWith(QLatin1Char('*'))) << Frm->windowTitle().toStdString();
    Press(QKeySequence::Redo);
    EXPECT_EQ(OnLayer(QStringLiteral("B")), 100);
    EXPECT_TRUE(Frm->windowTitle().endsWith(QLatin1Char('*')));
    EXPECT_TRUE(Frm->HasUnsavedChanges());
}

// A line that came in by an import, picked and dragged by its middle: Ctrl+Z puts it back where
// the import put it, Ctrl+Y moves it again, a second Ctrl+Z takes the import back.
TEST_F(TalvaneKeepsWork, AnImportedLineMovedIsPutBackByOneUndo)
{
    const auto imported = CmDocument::Create();
    imported->Get_ModelSpace()->Add3DPoly(TCadPoint3DArray{{100, 100, 0}, {300, 100, 0}});
    Frm->CadDoc->ImportEntities(imported->Get_ModelSpace(), false, 0);
    QApplication::processEvents();
    ASSERT_EQ(Space()->Get_Count(), 1);
    const auto line = std::dynamic_pointer_cast<ICadModelVertexListEntity>(Space()->Item(0));
    ASSERT_TRUE(line);
    Click(200, 100);
    ASSERT_TRUE(line->Get_Selected());
    DragWorld(150, 100, 150, 140);
    EXPECT_DOUBLE_EQ(line->Get_Vertex(0).Y, 140);
    Press(QKeySequence::Undo);
    EXPECT_DOUBLE_EQ(line->Get_Vertex(0).Y, 100);
    EXPECT_EQ(Space()->Get_Count(), 1);
    Press(QKeySequence::Redo);
    EXPECT_DOUBLE_EQ(line->Get_Vertex(0).Y, 140);
    Press(QKeySequence::Undo);
    Press(QKeySequence::Undo);
    EXPECT_EQ(Space()->Get_Count(), 0);
}

} // namespace
