/*
 * Drives the text report window through real clicks and key presses and checks what reaches the
 * screen, the clipboard and the disk. Tests open a report with ShowTextReport, find it among the
 * application's top-level widgets and hold it in a QPointer where its deletion matters. The
 * fixture swaps in a fake clock and a recording file opener, so delayed copying runs on demand and
 * no outside editor starts. Windows that free themselves do so through posted deletions, which a
 * test must flush before checking that they are gone.
 */
#include "TxtReport.h"

#include "FakeWaitClock.h"
#include "FileDialogs.h"
#include "RvxUtils.h"
#include "UiTestSupport.h"

#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Mixes both line endings on purpose: \r\n must count as one break and each lone \r as another.
// The three breaks give four blocks, the third of them empty.
const QString TxtReportSample = QStringLiteral("Rozpoznany układ współrzędnych:\r\nPL-2000 strefa 7\r\r  X = 5 601 234.50");

TtxtreportF *ShownTxtReport()
{
    // Hidden windows are skipped, so a report already closed but not yet deleted is not mistaken
    // for the current one.
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *report = qobject_cast<TtxtreportF *>(widget); report && report->isVisible())
            return report;
    return nullptr;
}

void TxtReportDeleteClosed()
{
    // Deferred deletions normally wait for control to return to an event loop, which a test body
    // does not do, so they are delivered here by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Replaces the clock and the desktop's opening of files for one test.
class TxtReportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The previous clock and handler are kept because both are process-wide and have to be put
        // back for later tests.
        fPreviousClock = SetWaitClock(Clock);
        fPreviousOpen = TtxtreportF::SetOpenFileHandler(
            [this](const QString &aFile, const QString &aFolder) { Opened << aFile << aFolder; });
    }
    void TearDown() override
    {
        // Reports go first, while the fake clock and the recording handler are still installed.
        // topLevelWidgets() returns its list by value, so deleting a window does not disturb the
        // loop.
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (qobject_cast<TtxtreportF *>(widget))
                delete widget;
        // The recording handler captures this fixture, so it must be replaced before the fixture
        // is destroyed.
        TtxtreportF::SetOpenFileHandler(fPreviousOpen);
        SetWaitClock(fPreviousClock);
        // Hooks set by a test capture its local variables by reference, and those are already gone
        // by now.
        SetFileDialogHook({});
    }

    std::shared_ptr<TFakeWaitClock> Clock = std::make_shared<TFakeWaitClock>();
    // Each opening appends two entries, the file and then its folder, so one click gives size 2
    // and two clicks give 4.
    QStringList Opened;

private:
    std::shared_ptr<IWaitClock> fPreviousClock;
    TtxtreportF::TOpenFileEvent fPreviousOpen;
};

} // namespace

TEST_F(TxtReportTest, ShowsTheTextAndFreesItselfWhenClosed)
{
    ShowTextReport(TxtReportSample, false);
    QPointer<TtxtreportF> report = ShownTxtReport();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->windowTitle(), QStringLiteral("Raport"));
    EXPECT_TRUE(report->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(report->isModal());
    EXPECT_TRUE(report->FreeOnClose);
    EXPECT_EQ(report->Memo1->document()->blockCount(), 4);
    EXPECT_EQ(report->ReportText(),
              QStringLiteral("Rozpoznany układ współrzędnych:\nPL-2000 strefa 7\n\n  X = 5 601 234.50"));
    EXPECT_TRUE(report->Memo1->font().fixedPitch());
    EXPECT_EQ(report->BtnSave->toolTip(), QStringLiteral("Zapisz..."));
    EXPECT_EQ(report->BtnEdit->toolTip(), QStringLiteral("Otwiera systemowy edytor tekstowy..."));
    EXPECT_EQ(report->ButtonCopyToClipboard->toolTip(), QStringLiteral("Zapisz do schowka"));
    EXPECT_EQ(report->BtnOK->toolTip(), QStringLiteral("Zamyka to okno"));
    EXPECT_TRUE(report->BtnOK->isDefault());
    uitest::SaveArtifact(report, QStringLiteral("TtxtreportF"));
    uitest::ExpectNoClippedTexts(report);

    // OK sits in the middle of the panel right of the speed buttons, at any width.
    for (int width : {640, 333, 900}) {
        report->resize(width, 300);
        // The resize has to reach the layout before positions are read.
        QApplication::processEvents();
        // An odd remainder is rounded half up: 101 spare pixels give 50.5 and so an offset of 51,
        // where integer division would give 50.
        const int rest = report->Panel1->width() - report->pnlButtons->width() - report->BtnOK->width();
        EXPECT_EQ(report->BtnOK->x(), report->pnlButtons->width() + int(std::lround(rest / 2.0))) << width;
    }

    QTest::mouseClick(report->BtnOK, Qt::LeftButton);
    TxtReportDeleteClosed();
    EXPECT_FALSE(report);
}

TEST_F(TxtReportTest, ModalReportReturnsWhenClosed)
{
    QString seen;
    QPointer<TtxtreportF> shown;
    // Must be armed before the modal call, which returns only once the window is closed. The text
    // is copied inside the callback because the window no longer exists afterwards.
    uitest::OnNextModal([&seen, &shown](QWidget *aWindow) {
        auto *report = qobject_cast<TtxtreportF *>(aWindow);
        ASSERT_TRUE(report);
        shown = report;
        seen = report->ReportText();
        QTest::keyClick(report, Qt::Key_Escape);
    });
    ShowTextReport(QStringLiteral("a\rb"), true);
    EXPECT_EQ(seen, QStringLiteral("a\nb"));
    // Gone before the event loop runs again: the next command's dialog cannot take it for its
    // owner and go with it.
    EXPECT_TRUE(shown.isNull());
    TxtReportDeleteClosed();
    EXPECT_EQ(ShownTxtReport(), nullptr);
}

TEST_F(TxtReportTest, SharedWindowIsClearedWhenAnyReportGoes)
{
    auto *shared = new TtxtreportF();
    txtreportF = shared;
    auto *other = new TtxtreportF();
    // The shared pointer is cleared even though it points to a different window that is still
    // alive; the local variable keeps that window reachable.
    delete other;
    EXPECT_EQ(txtreportF, nullptr);
    txtreportF = shared;
    shared->FreeOnClose = false; // a window kept for reuse outlives its closing
    shared->show();
    shared->close();
    // Flushing here would carry out a deletion if closing had wrongly posted one.
    TxtReportDeleteClosed();
    EXPECT_EQ(txtreportF, shared);
    delete shared;
    EXPECT_EQ(txtreportF, nullptr);
}

TEST_F(TxtReportTest, CtrlCLeavesPlainTextOnTheClipboard)
{
    ShowTextReport(TxtReportSample, false);
    TtxtreportF *report = ShownTxtReport();
    ASSERT_TRUE(report);
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("before"));
    QTextCursor cursor(report->Memo1->document());
    cursor.setPosition(0);
    // Down and then EndOfLine, both keeping the anchor at 0, select the first two lines with the
    // break between them.
    cursor.movePosition(QTextCursor::Down, QTextCursor::KeepAnchor, 1);
    cursor.movePosition(QTextCursor::EndOfLine, QTextCursor::KeepAnchor);
    report->Memo1->setTextCursor(cursor);
    report->Memo1->setFocus();
    QTest::keyClick(report->Memo1, Qt::Key_C, Qt::ControlModifier);
    // The two steps add up to exactly the delay, so the copy must be due no later than that
    // moment.
    Clock->Advance(TtxtreportF::PlainCopyDelayMs - 1);
    Clock->Advance(1);
    const QMimeData *data = clipboard->mimeData();
    ASSERT_TRUE(data);
    // Comparing the whole list fails if a rich format such as HTML remains beside the plain text.
    EXPECT_EQ(data->formats(), QStringList{QStringLiteral("text/plain")});
    EXPECT_EQ(clipboard->text(), QStringLiteral("Rozpoznany układ współrzędnych:\nPL-2000 strefa 7"));

    // Without a selection nothing is copied, and the clipboard keeps what it had.
    clipboard->setText(QStringLiteral("kept"));
    report->Memo1->moveCursor(QTextCursor::End);
    QTest::keyClick(report->Memo1, Qt::Key_C, Qt::ControlModifier);
    Clock->Advance(TtxtreportF::PlainCopyDelayMs);
    EXPECT_EQ(clipboard->text(), QStringLiteral("kept"));

    // A window closed before the moment comes copies nothing.
    report->Memo1->selectAll();
    QTest::keyClick(report->Memo1, Qt::Key_C, Qt::ControlModifier);
    // Written after the key press, so it overwrites whatever that press copied at once; only a
    // late copy could still replace it.
    clipboard->setText(QStringLiteral("after"));
    delete report;
    Clock->Advance(TtxtreportF::PlainCopyDelayMs);
    EXPECT_EQ(clipboard->text(), QStringLiteral("after"));
}

TEST_F(TxtReportTest, CopyButtonCopiesTheSelectionOrEverything)
{
    ShowTextReport(QStringLiteral("one\rtwo"), false);
    TtxtreportF *report = ShownTxtReport();
    ASSERT_TRUE(report);
    QTest::mouseClick(report->ButtonCopyToClipboard, Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("one\ntwo"));
    QTextCursor cursor(report->Memo1->document());
    // Moving to the end and back to the line start with the anchor kept selects just "two".
    cursor.movePosition(QTextCursor::End);
    cursor.movePosition(QTextCursor::StartOfLine, QTextCursor::KeepAnchor);
    report->Memo1->setTextCursor(cursor);
    QTest::mouseClick(report->ButtonCopyToClipboard, Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("two"));
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasHtml());
}

TEST_F(TxtReportTest, SaveWritesTheChosenFileAndCancelWritesNothing)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("raport.txt"));
    ShowTextReport(TxtReportSample, false);
    TtxtreportF *report = ShownTxtReport();
    ASSERT_TRUE(report);

    QString filter;
    SetFileDialogHook([&](TFileDialogEx &aDialog, QString &) {
        filter = aDialog.nameFilters().join(QLatin1Char('|'));
        // Returning false stands for a cancelled dialog; the later hook returns true and supplies
        // the path.
        return false;
    });
    QTest::mouseClick(report->BtnSave, Qt::LeftButton);
    EXPECT_TRUE(filter.contains(QStringLiteral("pliki tekstowe"))) << filter.toStdString();
    EXPECT_TRUE(filter.contains(QStringLiteral("wszystkie pliki"))) << filter.toStdString();
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_TRUE(report->isVisible());

    SetFileDialogHook([&](TFileDialogEx &, QString &aChosen) {
        aChosen = target;
        return true;
    });
    QTest::mouseClick(report->BtnSave, Qt::LeftButton);
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file is opened without text translation, so a stray \r would show up here. Saving adds
    // one line break after the last line, which ReportText() does not have.
    EXPECT_EQ(QString::fromUtf8(file.readAll()),
              QStringLiteral("Rozpoznany układ współrzędnych:\nPL-2000 strefa 7\n\n  X = 5 601 234.50\n"));
    EXPECT_TRUE(report->isVisible());
}

TEST_F(TxtReportTest, EditOpensAFreshFileOfTheUsersTemporaryFolder)
{
    ShowTextReport(TxtReportSample, false);
    QPointer<TtxtreportF> report = ShownTxtReport();
    ASSERT_TRUE(report);
    QTest::mouseClick(report->BtnEdit, Qt::LeftButton);
    TxtReportDeleteClosed();
    EXPECT_FALSE(report);
    ASSERT_EQ(Opened.size(), 2);
    const QFileInfo info(Opened[0]);
    // absolutePath() has no trailing slash while GetTempDir() ends with one, hence the added
    // character.
    EXPECT_EQ(info.absolutePath() + QLatin1Char('/'), GetTempDir());
    EXPECT_EQ(Opened[1] + QLatin1Char('/'), GetTempDir());
    EXPECT_TRUE(info.fileName().endsWith(QStringLiteral("-raport.txt"))) << Opened[0].toStdString();
    QFile file(Opened[0]);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()),
              QStringLiteral("Rozpoznany układ współrzędnych:\nPL-2000 strefa 7\n\n  X = 5 601 234.50\n"));

    // A second report never reuses the first one's file.
    ShowTextReport(QStringLiteral("drugi"), false);
    report = ShownTxtReport();
    ASSERT_TRUE(report);
    QTest::mouseClick(report->BtnEdit, Qt::LeftButton);
    ASSERT_EQ(Opened.size(), 4);
    // The first file is still on disk at this point, so the second report had to pick another
    // name.
    EXPECT_NE(Opened[2], Opened[0]);
    // These files lie in the user's temporary folder rather than in a QTemporaryDir, so nothing
    // else in the test removes them.
    QFile::remove(Opened[0]);
    QFile::remove(Opened[2]);
}
