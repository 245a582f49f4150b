/*
 * Drives the window that lists the attached coordinate files through clicks, check marks and drop
 * events, and checks that the collection behind it follows. The fixture gives each test its own
 * temporary program folder and an empty collection, and clears the global hooks afterwards. The
 * file dialog, the viewer's start and the warning are answered by callbacks that the tests
 * install. The parts that need the viewer's library are compiled only with CARTHIS_FAKE_RAVELIN;
 * they copy it into the program folder halfway, so one test sees both states.
 */
#include "GeoTableCollectionView.h"
#include "NMTcreatorView.h"

#include "UiTestSupport.h"
#include "common/AppIniFile.h"
#include "common/GeoTableCollection.h"
#include "common/RvxWinUtils.h"
#include "common/ui/FileDialogs.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// A point text file of two points in the folder; returns its path.
QString GeoViewPointFile(const QTemporaryDir &aDir, const QString &aName)
{
    // The path is returned even if the file could not be written, in which case the caller's
    // attach checks fail. The file is closed on return, so its text is on disk before the path is
    // used.
    const QString path = aDir.filePath(aName);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write("1 5000100.00 6500100.00 101.5\n2 5000110.00 6500120.00 102.5\n");
    return path;
}

// Tables is a member, so it outlives the windows that the tests create as locals and that point to
// it.
class GeoTableCollectionViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs without its
        // folder.
        ASSERT_TRUE(Dir.isValid());
        // A program folder of the test's own, without the viewer's library unless a test puts it there.
        CloseAppIniFile();
        QDir().mkpath(Dir.filePath(QStringLiteral("bin")));
        InitAppIniFile(Dir.filePath(QStringLiteral("bin/Carthis")));
    }
    void TearDown() override
    {
        // These settings outlive the fixture, and the tests' callbacks refer to locals that are
        // gone by this point, so they must not stay installed.
        SetFileDialogHook({});
        SetCompanionWarningHandler(nullptr);
        TfrmGeoTableCollectionView::SetViewerStarter({});
        DoneAppIniFile();
    }

    QTemporaryDir Dir;
    TGeoTableCollection Tables;
};

TEST_F(GeoTableCollectionViewTest, EmptyCollectionShowsTheHint)
{
    TfrmGeoTableCollectionView view(nullptr, &Tables);
    view.show();
    // Lets the events queued by show be handled before visibility is checked.
    QApplication::processEvents();
    EXPECT_TRUE(view.StaticTextHint->isVisible());
    EXPECT_EQ(view.StaticTextHint->text(),
              QStringLiteral("Zbiory współrzędnych używane przez aplikację do obliczeń i analiz"));
    EXPECT_FALSE(view.ButtonDetachTable->isEnabled());
    EXPECT_FALSE(view.ButtonViewTable->isEnabled());
    uitest::SaveArtifact(&view, QStringLiteral("GeoTableCollectionViewEmpty"));
}

TEST_F(GeoTableCollectionViewTest, AttachDetachTwoOfThreeAndSwitchOff)
{
    TfrmGeoTableCollectionView view(nullptr, &Tables);
    view.show();
    const QStringList files{GeoViewPointFile(Dir, QStringLiteral("a.txt")),
                            GeoViewPointFile(Dir, QStringLiteral("b.txt")),
                            GeoViewPointFile(Dir, QStringLiteral("c.txt"))};
    int asked = 0;
    // Stands in for the file dialog: each click on the attach button gets the next path, a.txt,
    // then b.txt, then c.txt.
    SetFileDialogHook([&](TFileDialogEx &, QString &aChosen) {
        aChosen = files.at(asked++);
        return true;
    });
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(view.ButtonAttachTable, Qt::LeftButton);
    ASSERT_EQ(Tables.Count(), 3);
    ASSERT_EQ(view.CheckListBoxGeoTables->count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(view.CheckListBoxGeoTables->item(i)->text(), files[i]);
        EXPECT_EQ(view.CheckListBoxGeoTables->item(i)->checkState(), Qt::Checked);
        EXPECT_TRUE(Tables[i].Enabled);
    }
    EXPECT_FALSE(view.StaticTextHint->isVisible());

    // A file that cannot be read is not attached; the list stays as it was.
    SetFileDialogHook([&](TFileDialogEx &, QString &aChosen) {
        aChosen = Dir.filePath(QStringLiteral("missing.txt"));
        return true;
    });
    QTest::mouseClick(view.ButtonAttachTable, Qt::LeftButton);
    // The click still returns a chosen name, so it is the failed read, not a cancelled dialog,
    // that keeps the count at 3.
    EXPECT_EQ(Tables.Count(), 3);
    EXPECT_EQ(view.CheckListBoxGeoTables->count(), 3);

    // Unchecking the middle table switches it off: the walk over the collection skips it.
    view.CheckListBoxGeoTables->item(1)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(Tables[1].Enabled);
    int walked = 0;
    for (bool ok = Tables.Table().First(); ok; ok = Tables.Table().Next())
        ++walked;
    // Each file holds two points, and two of the three tables are still on: 2 x 2 = 4.
    EXPECT_EQ(walked, 4);

    // One selected: both buttons; two: only "Odłącz".
    view.CheckListBoxGeoTables->item(0)->setSelected(true);
    EXPECT_TRUE(view.ButtonDetachTable->isEnabled());
    EXPECT_TRUE(view.ButtonViewTable->isEnabled());
    // Adds to the selection instead of replacing it. This row is unchecked, and it can still be
    // selected and detached.
    view.CheckListBoxGeoTables->item(1)->setSelected(true);
    EXPECT_TRUE(view.ButtonDetachTable->isEnabled());
    EXPECT_FALSE(view.ButtonViewTable->isEnabled());
    QTest::mouseClick(view.ButtonDetachTable, Qt::LeftButton);
    ASSERT_EQ(Tables.Count(), 1);
    // The survivor is checked by path, because removing two rows at once shifts the indexes: c.txt
    // moves from 2 to 0.
    EXPECT_EQ(Tables[0].FilePath, files[2]);
    ASSERT_EQ(view.CheckListBoxGeoTables->count(), 1);
    EXPECT_EQ(view.CheckListBoxGeoTables->item(0)->text(), files[2]);
    uitest::SaveArtifact(&view, QStringLiteral("GeoTableCollectionViewOne"));
}

TEST_F(GeoTableCollectionViewTest, ViewerOpensTheCurrentFileOnlyWhenBothExist)
{
    const QString file = GeoViewPointFile(Dir, QStringLiteral("a.txt"));
    // Added before the window is made, so row 0 exists below only if the window fills its list
    // from the collection when it is constructed.
    ASSERT_TRUE(Tables.AddGeoTable(file));
    TfrmGeoTableCollectionView view(nullptr, &Tables);
    QStringList started;
    TfrmGeoTableCollectionView::SetViewerStarter([&](const QString &aProgram, const QStringList &aParameters) {
        // One start adds two entries, the program and its single parameter, which is why the size
        // checked later is 2.
        started << aProgram << aParameters;
        return true;
    });
    view.CheckListBoxGeoTables->setCurrentRow(0);
    // Without the viewer nothing starts.
    QTest::mouseClick(view.ButtonViewTable, Qt::LeftButton);
    EXPECT_TRUE(started.isEmpty());
#ifdef CARTHIS_FAKE_RAVELIN
    // Copied in while the window is open: the same window has to find the library at the next
    // click.
    ASSERT_TRUE(QFile::copy(QStringLiteral(CARTHIS_FAKE_RAVELIN), Dir.filePath(QStringLiteral("bin/libravelin.so"))));
    QTest::mouseClick(view.ButtonViewTable, Qt::LeftButton);
    ASSERT_EQ(started.size(), 2);
    EXPECT_EQ(started[0], GetMirevuExePath());
    EXPECT_EQ(started[1], file);
    // A file gone since: nothing.
    started.clear();
    // The table stays in the list while its file disappears, so the file has to be looked for at
    // each click.
    QFile::remove(file);
    QTest::mouseClick(view.ButtonViewTable, Qt::LeftButton);
    EXPECT_TRUE(started.isEmpty());
#endif
}

TEST_F(GeoTableCollectionViewTest, DropAddsFilesOnlyWithTheViewersLibrary)
{
    TfrmGeoTableCollectionView view(nullptr, &Tables);
    view.show();
    const QStringList files{GeoViewPointFile(Dir, QStringLiteral("a.txt")),
                            GeoViewPointFile(Dir, QStringLiteral("b.txt")),
                            GeoViewPointFile(Dir, QStringLiteral("c.txt"))};
    QList<QUrl> urls;
    for (const QString &f : files)
        urls << QUrl::fromLocalFile(f);
    // Run once without the library and once with it. sendEvent returns after the event is handled,
    // so the MIME data on the stack lives long enough.
    auto drop = [&] {
        QMimeData mime;
        mime.setUrls(urls);
        // Qt's item views receive drag and drop through their viewport, so the events are sent
        // there and not to the list itself.
        QWidget *target = view.CheckListBoxGeoTables->viewport();
        // As a drag from the desktop arrives: it enters, moves, and is dropped.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDragMoveEvent move(QPoint(12, 12), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        QDropEvent event(QPointF(12, 12), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    };
    QStringList warnings;
    SetCompanionWarningHandler([&](const QString &aText, int) { warnings << aText; });
    drop();
    // One warning for the whole drop, not one for each of the three files.
    EXPECT_EQ(warnings.size(), 1);
    EXPECT_EQ(Tables.Count(), 0);
    EXPECT_TRUE(view.StaticTextHint->isVisible());
#ifdef CARTHIS_FAKE_RAVELIN
    ASSERT_TRUE(QFile::copy(QStringLiteral(CARTHIS_FAKE_RAVELIN), Dir.filePath(QStringLiteral("bin/libravelin.so"))));
    drop();
    // Still the one from the first drop: the second gave no warning.
    EXPECT_EQ(warnings.size(), 1);
    ASSERT_EQ(Tables.Count(), 3);
    ASSERT_EQ(view.CheckListBoxGeoTables->count(), 3);
    for (int i = 0; i < 3; ++i) {
        // The files are attached in the order in which they were dropped.
        EXPECT_EQ(Tables[i].FilePath, files[i]);
        EXPECT_EQ(view.CheckListBoxGeoTables->item(i)->checkState(), Qt::Checked);
    }
    EXPECT_FALSE(view.StaticTextHint->isVisible());
#endif
}

TEST_F(GeoTableCollectionViewTest, CreatorsButtonOpensTheOneWindow)
{
    TfrmNMTcreatorView *creator = NMTcreatorView(&Tables);
    // Brings the button's enabled state up to date for this collection before it is checked and
    // clicked.
    creator->UpdateControls();
    ASSERT_TRUE(creator->ButtonShowGeoTableCollectionView->isEnabled());
    QTest::mouseClick(creator->ButtonShowGeoTableCollectionView, Qt::LeftButton);
    TfrmGeoTableCollectionView *window = GeoTableCollectionViewWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->GeoTables, &Tables);
    ShowGeoTableCollectionView(&Tables);
    // Showing it again reuses the existing window, so the pointer is the same.
    EXPECT_EQ(GeoTableCollectionViewWindow(), window);
    // The window points to the fixture's Tables, so it is deleted here, before the fixture goes.
    delete window;
}

} // namespace
