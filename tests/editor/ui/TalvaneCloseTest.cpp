// The editor window closed, answered and shown again: a refused drawing goes with the window and
// is never asked for or written later, the caption marks unsaved changes, the file and selection
// shortcuts, the whole drawing shown after an open and after an import into a closed window.
#include "TalvaneTestSupport.h"

#include "FileDialogs.h"
#include "StdDialogs.h"
#include "TalvaneDocument.h"

#include <QAction>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

namespace {

using talvanetest::TalvaneFixture;

QByteArray FileSum(const QString &aPath)
{
    QFile file(aPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

class TalvaneCloseTest : public TalvaneFixture
{
protected:
    /// A saved drawing of two lines, open in the window; its path.
    QString SavedDrawing()
    {
        EXPECT_TRUE(Dir.isValid());
        const QString path = Dir.filePath(QStringLiteral("plan.dxf"));
        AddLine({{1000, 2000, 0}, {1400, 2000, 0}});
        AddLine({{1000, 2000, 0}, {1000, 2300, 0}});
        EXPECT_TRUE(Frm->SaveDrawingAs(path));
        EXPECT_TRUE(Frm->OpenDrawing(path));
        return path;
    }
    /// A line drawn by the user with the line tool (one undo step).
    void DrawLine(double x0, double y0, double x1, double y1)
    {
        Frm->SetCadWorkingMode(1);
        Click(x0, y0);
        Click(x1, y1);
        Click(x1, y1, Qt::RightButton);
        Click(x1, y1, Qt::RightButton); // back to selection
    }

    QTemporaryDir Dir;
};

} // namespace

TEST_F(TalvaneCloseTest, RefusedChangesGoWithTheWindowAndAreNeverAskedForAgain)
{
    struct Case
    {
        const char *Name;
        bool FromFile;
    };
    for (const Case c : {Case{"with a file", true}, Case{"new drawing", false}}) {
        SCOPED_TRACE(c.Name);
        Frm->show();
        Frm->CloseDrawing();
        const QString path = c.FromFile ? SavedDrawing() : QString();
        const QByteArray before = c.FromFile ? FileSum(path) : QByteArray();
        const int count = Space()->Get_Count();
        Frm->ZoomCenter({1100, 2100, 0}, 1);
        DrawLine(1100, 2100, 1200, 2150);
        ASSERT_EQ(Space()->Get_Count(), count + 1);
        ASSERT_TRUE(Frm->HasUnsavedChanges());

        talvanetest::TTalvaneMessages messages;
        messages.Answer = mrNo;
        EXPECT_TRUE(Frm->close());
        EXPECT_FALSE(Frm->isVisible());
        ASSERT_EQ(messages.Texts.size(), 1);
        EXPECT_EQ(messages.Texts[0], QStringLiteral("Rysunek został zmieniony. Czy chcesz zapisać zmiany?"));
        // Nothing is left to ask for: the program's end finds the drawing clean, and a "Yes"
        // there could not write the refused line.
        EXPECT_FALSE(Frm->HasUnsavedChanges());
        messages.Answer = mrYes;
        EXPECT_TRUE(Frm->CheckSaveDrawingBeforeClose());
        EXPECT_EQ(messages.Texts.size(), 1);
        EXPECT_EQ(Space()->Get_Count(), 0);
        if (c.FromFile) {
            EXPECT_EQ(FileSum(path), before);
        }
    }
}

TEST_F(TalvaneCloseTest, SavedOrUnchangedDrawingStaysWithTheClosedWindow)
{
    const QString path = SavedDrawing();
    talvanetest::TTalvaneMessages messages;
    EXPECT_TRUE(Frm->close());
    EXPECT_TRUE(messages.Texts.isEmpty());
    EXPECT_EQ(Space()->Get_Count(), 2);
    EXPECT_EQ(Frm->FilePath(), path);

    Frm->show();
    DrawLine(1100, 2100, 1200, 2150);
    messages.Answer = mrYes;
    EXPECT_TRUE(Frm->close());
    EXPECT_EQ(messages.Texts.size(), 1);
    EXPECT_EQ(Space()->Get_Count(), 3);
    EXPECT_FALSE(Frm->HasUnsavedChanges());
    ASSERT_TRUE(Frm->OpenDrawing(path));
    EXPECT_EQ(Space()->Get_Count(), 3); // the answer "Yes" wrote the line
}

TEST_F(TalvaneCloseTest, CaptionMarksUnsavedChanges)
{
    EXPECT_EQ(Frm->windowTitle(), QStringLiteral("Talvane [Bez nazwy]"));
    const QString path = SavedDrawing();
    EXPECT_EQ(Frm->windowTitle(), QStringLiteral("Talvane [plan.dxf]"));
    DrawLine(1100, 2100, 1200, 2150);
    QApplication::processEvents();
    EXPECT_EQ(Frm->windowTitle(), QStringLiteral("Talvane [plan.dxf]*"));
    ASSERT_TRUE(Frm->SaveDrawing());
    EXPECT_EQ(Frm->windowTitle(), QStringLiteral("Talvane [plan.dxf]"));
    // Undone after the save: changed; redone back to the saved step: clean again.
    Frm->DoUndo();
    QApplication::processEvents();
    EXPECT_EQ(Frm->windowTitle(), QStringLiteral("Talvane [plan.dxf]*"));
    Frm->DoRedo();
    QApplication::processEvents();
    EXPECT_EQ(Frm->windowTitle(), QStringLiteral("Talvane [plan.dxf]"));
    // Undone after the save and another line drawn in its place: as many steps as at the save,
    // but not the saved drawing; undoing it is not either.
    Frm->DoUndo();
    DrawLine(1300, 2100, 1350, 2250);
    QApplication::processEvents();
    EXPECT_EQ(Frm->windowTitle(), QStringLiteral("Talvane [plan.dxf]*"));
    Frm->DoUndo();
    QApplication::processEvents();
    EXPECT_EQ(Frm->windowTitle(), QStringLiteral("Talvane [plan.dxf]*"));
    // A line a feature adds to a new drawing marks it too.
    Frm->CloseDrawing();
    EXPECT_EQ(Frm->windowTitle(), QStringLiteral("Talvane [Bez nazwy]"));
    AddLine({{0, 0, 0}, {5, 5, 0}});
    QApplication::processEvents();
    EXPECT_EQ(Frm->windowTitle(), QStringLiteral("Talvane [Bez nazwy]*"));
}

TEST_F(TalvaneCloseTest, FileAndSelectionShortcuts)
{
    struct Case
    {
        const char *Item;
        QKeySequence Keys;
    };
    const Case cases[] = {
        {"MenuNew", QKeySequence(Qt::CTRL | Qt::Key_N)},
        {"MenuOpen", QKeySequence(Qt::CTRL | Qt::Key_O)},
        {"MenuSave", QKeySequence(Qt::CTRL | Qt::Key_S)},
        {"MenuSaveAs", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
        {"MenuSelectAll", QKeySequence(Qt::CTRL | Qt::Key_A)},
    };
    for (const Case &c : cases) {
        const auto *item = Frm->findChild<QAction *>(QLatin1String(c.Item));
        ASSERT_TRUE(item) << c.Item;
        EXPECT_TRUE(item->shortcuts().contains(c.Keys)) << c.Item;
    }
    // The keys reach the commands: Ctrl+A selects every entity, Ctrl+S writes the drawing.
    const QString path = SavedDrawing();
    Frm->activateWindow();
    Frm->Img->setFocus();
    QTest::keyClick(Frm->Img, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(Frm->SelectedEntities().size(), 2u);
    DrawLine(1100, 2100, 1200, 2150);
    Frm->Img->setFocus();
    QTest::keyClick(Frm->Img, Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(Frm->HasUnsavedChanges());
    ASSERT_TRUE(Frm->OpenDrawing(path));
    EXPECT_EQ(Space()->Get_Count(), 3);
    // Ctrl+Shift+S saves under the name given, which joins the recent files.
    const QString copy = QFileInfo(path).absoluteDir().filePath(QStringLiteral("kopia planu.dxf"));
    const TFileDialogHook previous = SetFileDialogHook([&copy](TFileDialogEx &, QString &aChosen) {
        aChosen = copy;
        return true;
    });
    Frm->Img->setFocus();
    QTest::keyClick(Frm->Img, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    SetFileDialogHook(previous);
    EXPECT_TRUE(QFileInfo(copy).isFile());
    EXPECT_EQ(Frm->FilePath(), copy);
    EXPECT_EQ(Frm->RecentFiles().value(0), copy);
    // A text field keeps Ctrl+A for its own text.
    Frm->DeselectAll();
    Frm->Editx->setText(QStringLiteral("123"));
    Frm->Editx->setFocus();
    QTest::keyClick(Frm->Editx, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(Frm->SelectedEntities().empty());
    EXPECT_EQ(Frm->Editx->selectedText(), QStringLiteral("123"));
}

TEST_F(TalvaneCloseTest, OpenAndImportShowTheWholeDrawingWithAMargin)
{
    // Survey coordinates far from the view the window had.
    const auto inView = [this](double x, double y) {
        const TCadModelView2D &view = Frm->View();
        return x > view.MinX() && x < view.MaxX() && y > view.MinY() && y < view.MaxY();
    };
    SavedDrawing(); // 1000..1400 x 2000..2300
    Frm->ZoomCenter({0, 0, 0}, 1);
    ASSERT_FALSE(inView(1200, 2100));
    ASSERT_TRUE(Frm->OpenDrawing(Dir.filePath(QStringLiteral("plan.dxf"))));
    for (const auto &[x, y] : {std::pair{1000.0, 2000.0}, {1400.0, 2300.0}})
        EXPECT_TRUE(inView(x, y)) << x << " " << y;
    // The margin: the drawing's corners are not on the window's border.
    EXPECT_LT(Frm->View().MinX(), 1000.0 - 10);
    EXPECT_GT(Frm->View().MaxX(), 1400.0 + 10);

    // An import into the closed window shows it again with the whole drawing.
    talvanetest::TTalvaneMessages messages;
    ASSERT_TRUE(Frm->close());
    ASSERT_FALSE(Frm->isVisible());
    const auto source = CmDocument::Create();
    source->Get_ModelSpace()->Add3DPoly(TCadPoint3DArray{{500000, 250000, 0}, {500100, 250050, 0}});
    Frm->CadDoc->ImportEntities(source->Get_ModelSpace(), true, 0);
    EXPECT_TRUE(Frm->isVisible());
    EXPECT_TRUE(inView(500050, 250025));
    EXPECT_TRUE(inView(1200, 2100));
    // Into the shown window a feature's import leaves the user's view as it is.
    Frm->ZoomCenter({1200, 2100, 0}, 1);
    const double scale = Frm->View().Scale();
    Frm->CadDoc->ImportEntities(source->Get_ModelSpace(), true, 0);
    EXPECT_EQ(Frm->View().Scale(), scale);
    EXPECT_FALSE(inView(500050, 250025));
}
