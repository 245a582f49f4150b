/*
 * Runs the progress window as a working program would, and checks when it shows, when it answers
 * that work should stop, and what exec() returns. A test hands the constructor a lambda standing
 * for the work, and exec() runs it while the window is up. The work sends its progress through
 * Report(), which publishes on the global message bus; the window writes its answer into the same
 * message, and Report() reads it back. Lambdas that touch the window use a pointer that is null
 * during construction and set before exec(), so the work must not start any earlier.
 */
#include "ProgressBarF.h"

#include "IniFiles.h"
#include "Lang.h"
#include "MessageBus.h"
#include "MessageBusCommon.h"
#include "UiTestSupport.h"
#include "StdMessageDialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLabel>
#include <QPushButton>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>
#include <vector>

namespace {

const QString Title = QStringLiteral("Pobieranie działek z GUGiK ULDK");

// What a publisher of the program does: one report on the progress channel, answer read back.
bool Report(TMSB_ProgressBar &aMessage)
{
    // The message goes out by pointer so that a subscriber can write into the caller's object. The
    // answer is read on the next line, so delivery has to finish before Publish returns.
    GetMessageBus().Publish<TMSB_ProgressBar *>(MSB_PROGRESS_BAR_CHANNEL, &aMessage);
    return aMessage.IsCancel();
}

// Builds a fresh message for every report, so a stop answer can only come from the window and not
// be left over from an earlier report.
bool Report(int aMin, int aMax, int aPosition, const QString &aText = QStringLiteral("Pobieranie"))
{
    TMSB_ProgressBar message(Title, aMin, aMax, aPosition, aText);
    return Report(message);
}

// Clicks the answer button of the message box that the window opens next.
void AnswerQuestion(QWidget *aOver, TMsgDlgBtn aButton)
{
    // Must be called before the report that raises the question: the modal box holds up that
    // report until it is answered, so later code could not click it.
    uitest::OnNextModal(
        [aButton](QWidget *aModal) {
            auto *box = qobject_cast<TVmMessageDialog *>(aModal);
            ASSERT_NE(box, nullptr);
            // Enter would answer No: stopping is never the default.
            EXPECT_TRUE(box->Button(mbNo)->isDefault());
            QTest::mouseClick(box->Button(aButton), Qt::LeftButton);
        },
        aOver);
}

} // namespace

// The stop is cooperative: pressing the button does not interrupt the work, which learns of it
// from the answer to its next report. Here the click is queued before report 3 and handled during
// it, so report 3 still answers false and report 4 is the first to answer true.
TEST(ProgressBarWindow, BusDrivenRunStopsAtTheReportAfterTheStopButton)
{
    // Zero doubles as "not stopped yet" in the loop condition, so a stop answered to report 0
    // would go unnoticed.
    int stoppedAt = 0;
    bool visibleBeforeFirstReport = true;
    TfrmProgressBar *window = nullptr;
    TfrmProgressBar form([&] {
        visibleBeforeFirstReport = window->IsShowed();
        for (int i = 0; i <= 10 && stoppedAt == 0; ++i) {
            // Queued rather than clicked directly, so the press arrives from the event loop inside
            // Report, as a user's would.
            if (i == 3) // pressed while the window pumps messages after the third report
                QTimer::singleShot(0, window, [&] { QTest::mouseClick(window->btnCancel, Qt::LeftButton); });
            if (Report(0, 10, i, QStringLiteral("Pobieranie arkusza %1").arg(i)))
                stoppedAt = i;
        }
    });
    window = &form;
    form.setWindowTitle(Title);

    EXPECT_EQ(form.exec(), 1);
    EXPECT_FALSE(visibleBeforeFirstReport);
    EXPECT_TRUE(form.IsShowed());
    EXPECT_EQ(stoppedAt, 4);
    EXPECT_TRUE(form.ProcessCanceled());
    // After a stop the window stays in its interrupted state until exec() returns: button off, its
    // own text in place of the last report's, and the bar back at the minimum.
    EXPECT_FALSE(form.btnCancel->isEnabled());
    EXPECT_EQ(form.lblMessage->text(), QStringLiteral("Przerwano."));
    EXPECT_EQ(form.pbMain->value(), form.pbMain->minimum());
}

TEST(ProgressBarWindow, StopRequestHoldsThroughReportsAtTheMinimumUntilANewRun)
{
    // Collects report answers and button states in one sequence: three stopped reports and the
    // disabled button, then after NewRun() an unstopped report and the enabled button.
    std::vector<bool> answers;
    TfrmProgressBar *window = nullptr;
    TfrmProgressBar form([&] {
        Report(0, 5, 1);
        QTest::mouseClick(window->btnCancel, Qt::LeftButton);
        answers.push_back(Report(0, 5, 0));  // next step of the publisher starts at the minimum
        answers.push_back(Report(0, 0, 0));  // an empty range: every report is at the minimum
        answers.push_back(Report(-1, 5, -1)); // control report at its minimum
        answers.push_back(window->btnCancel->isEnabled());
        // Reports at the minimum look like the start of a run, yet they must not clear a stop, or
        // work made of several steps would carry on after the user ended it.
        window->NewRun(); // an explicit new run withdraws it
        answers.push_back(Report(0, 5, 0));
        answers.push_back(window->btnCancel->isEnabled());
    });
    window = &form;
    EXPECT_EQ(form.exec(), 1);
    EXPECT_EQ(answers, (std::vector<bool>{true, true, true, false, false, true}));
}

TEST(ProgressBarWindow, WorkThatReportsNothingStaysUnseenAndClosesWithOk)
{
    bool ran = false;
    TfrmProgressBar form([&] { ran = true; });
    EXPECT_EQ(form.exec(), 1);
    EXPECT_TRUE(ran);
    EXPECT_FALSE(form.IsShowed());
}

TEST(ProgressBarWindow, EndsItsSubscriptionWhenDestroyed)
{
    // The bus is shared by the whole process, so the test compares with the count found here
    // instead of assuming zero.
    const int before = GetMessageBus().SubscriberCount(MSB_PROGRESS_BAR_CHANNEL);
    {
        TfrmProgressBar form([] {});
        form.exec();
        EXPECT_EQ(GetMessageBus().SubscriberCount(MSB_PROGRESS_BAR_CHANNEL), before + 1);
    }
    EXPECT_EQ(GetMessageBus().SubscriberCount(MSB_PROGRESS_BAR_CHANNEL), before);
    TMSB_ProgressBar message(Title, 0, 1, 0, QString());
    EXPECT_NO_THROW(Report(message)); // nobody left to answer
    EXPECT_FALSE(message.IsCancel());
}

TEST(ProgressBarWindow, OwnWindowKeepsItOpenUntilTheSenderClosesIt)
{
    bool openAfterWork = false;
    TfrmProgressBar *window = nullptr;
    TfrmProgressBar form([&] {
        Report(0, 10, 2);
        // Position -1 lies below the range: the message carries a text and a request, not
        // progress. Without SetOwnWindow() the window would close as soon as the work returned.
        TMSB_ProgressBar keep(Title, 0, 10, -1, QStringLiteral("Dalej w tle"));
        Report(keep.SetOwnWindow());
        // the work goes on through later steps, which close the window at the end
        QTimer::singleShot(50, [&] {
            // Runs after the work has returned, so it may use only variables of the test body, not
            // locals of the work lambda.
            openAfterWork = window->isVisible();
            TMSB_ProgressBar close(Title, 0, 10, -1, QStringLiteral("Koniec"));
            Report(close.SetCloseWindow(2));
        });
    });
    window = &form;
    // The result is the number given to SetCloseWindow, not the 1 of a normal finish.
    EXPECT_EQ(form.exec(), 2);
    EXPECT_TRUE(openAfterWork);
    EXPECT_EQ(form.lblMessage->text(), QStringLiteral("Koniec"));
    EXPECT_EQ(form.pbMain->value(), form.pbMain->maximum());
}

TEST(ProgressBarWindow, CloseRequestDuringTheWorkTakesEffectWhenTheWorkReturns)
{
    // Neither a report's close request nor the user's closing pulls the window away from a work
    // that still runs inside it; the result they asked for is the one returned.
    struct Case
    {
        const char *name;
        std::function<void(TfrmProgressBar &)> close;
        int result;
    };
    const Case cases[] = {
        {"report", [](TfrmProgressBar &) { TMSB_ProgressBar m(Title, 0, 1, -1, QString()); Report(m.SetCloseWindow(7)); }, 7},
        {"user", [](TfrmProgressBar &aForm) { aForm.close(); }, 2},
        {"escape", [](TfrmProgressBar &aForm) { QTest::keyClick(&aForm, Qt::Key_Escape); }, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bool visibleAfterClose = false;
        TfrmProgressBar *window = nullptr;
        TfrmProgressBar form([&] {
            Report(0, 1, 1);
            c.close(*window);
            // Read while the work is still running, right after the close request: the window has
            // to be visible still.
            visibleAfterClose = window->isVisible();
        });
        window = &form;
        EXPECT_EQ(form.exec(), c.result);
        EXPECT_TRUE(visibleAfterClose);
    }
}

TEST(ProgressBarWindow, ConfirmationAnsweredNoKeepsTheWorkRunning)
{
    std::vector<bool> answers;
    std::vector<bool> buttonEnabled;
    TfrmProgressBar *window = nullptr;
    const QString question = QStringLiteral("Czy przerwać pobieranie działek?");
    TfrmProgressBar form([&] {
        TMSB_ProgressBar first(Title, 0, 10, 1, QStringLiteral("Pobieranie"));
        Report(first.SetCancel(question, false));
        // The click only records the wish; the question is put during the next report, which is
        // why the answer is arranged between the two.
        QTest::mouseClick(window->btnCancel, Qt::LeftButton);
        AnswerQuestion(window, mbNo);
        TMSB_ProgressBar second(Title, 0, 10, 2, QStringLiteral("Pobieranie"));
        answers.push_back(Report(second.SetCancel(question, false)));
        // Answering No withdraws the request and enables the button again, so the user can ask a
        // second time. Yes leaves it disabled.
        buttonEnabled.push_back(window->btnCancel->isEnabled());

        QTest::mouseClick(window->btnCancel, Qt::LeftButton);
        AnswerQuestion(window, mbYes);
        TMSB_ProgressBar third(Title, 0, 10, 3, QStringLiteral("Pobieranie"));
        answers.push_back(Report(third.SetCancel(question, false)));
        buttonEnabled.push_back(window->btnCancel->isEnabled());
    });
    window = &form;
    EXPECT_EQ(form.exec(), 1);
    EXPECT_EQ(answers, (std::vector<bool>{false, true}));
    EXPECT_EQ(buttonEnabled, (std::vector<bool>{true, false}));
}

// A delay of N shows the window at the report after the Nth, so count 3 gives index 3, the fourth
// report. A report at the minimum restarts the count and is itself counted: with count 2 and
// positions 1, 2, 0, 1, 2 the count goes 1, 2, 1, 2, 3 and passes 2 at index 4. A position delay
// needs a position beyond the limit: 5 stays hidden, 6 shows.
TEST(ProgressBarWindow, DelaysDecideTheReportThatMakesItVisible)
{
    struct Case
    {
        const char *name;
        std::function<void(TfrmProgressBar &)> setUp;
        std::vector<int> positions;
        int visibleFrom; // index of the first report that shows it; -1: never
    };
    const Case cases[] = {
        {"none", [](TfrmProgressBar &) {}, {1, 2, 3}, 0},
        {"count 3", [](TfrmProgressBar &f) { f.StartCountDelay(3); }, {1, 2, 3, 4, 5}, 3},
        {"count restarts at the minimum", [](TfrmProgressBar &f) { f.StartCountDelay(2); }, {1, 2, 0, 1, 2}, 4},
        {"position 5", [](TfrmProgressBar &f) { f.StartPositionDelay(5); }, {1, 5, 6, 7}, 2},
        {"time 60 s", [](TfrmProgressBar &f) { f.StartTimeDelay(60000); }, {1, 2, 3}, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<bool> shown;
        TfrmProgressBar *window = nullptr;
        TfrmProgressBar form([&] {
            for (int position : c.positions) {
                Report(0, 10, position);
                shown.push_back(window->IsShowed());
            }
        });
        window = &form;
        // Delays are set before exec(), since the first report can already show the window.
        c.setUp(form);
        form.exec();
        for (int i = 0; i < int(shown.size()); ++i)
            EXPECT_EQ(shown[i], c.visibleFrom >= 0 && i >= c.visibleFrom) << "report " << i;
    }
}

TEST(ProgressBarWindow, FailingWorkIsReportedAndTheWindowStillCloses)
{
    TfrmProgressBar *window = nullptr;
    QString shownError;
    TfrmProgressBar form([&] {
        uitest::OnNextModal(
            [&](QWidget *aModal) {
                auto *box = qobject_cast<TVmMessageDialog *>(aModal);
                ASSERT_NE(box, nullptr);
                shownError = box->Message()->text();
                box->accept();
            },
            window);
        // The exception must not leave exec(): its text is shown in a message box, and the window
        // then finishes with the usual result.
        throw std::runtime_error("brak połączenia");
    });
    window = &form;
    EXPECT_EQ(form.exec(), 1);
    EXPECT_EQ(shownError, QStringLiteral("brak połączenia"));
}

TEST(ProgressBarWindow, TranslatesItselfAtCreation)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Test.lng"));
    // Only the button's caption is in the file, so the title checked below must keep its built-in
    // text.
    TIniFile(file).WriteString(QStringLiteral("Translations"), QStringLiteral("frmProgressBar.btnCancel.Caption"),
                               QStringLiteral("Stop"));
    GlobalLanguage()->SetLanguageFile(file);
    TfrmProgressBar form([] {});
    // Reset before the checks, so they see what the constructor translated, and a failing check
    // cannot leave the language set for later tests.
    GlobalLanguage()->SetLanguageFile(QString());
    EXPECT_EQ(form.btnCancel->text(), QStringLiteral("Stop"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Proszę czekać..."));
}

TEST(ProgressBarWindow, ScreenshotShowsItsTextsWhole)
{
    QString path;
    QStringList clipped;
    QSize size;
    TfrmProgressBar *window = nullptr;
    TfrmProgressBar form([&] {
        // The picture and the measurements are taken inside the work, while the window is showing
        // this text. The Polish letters with marks above and below test the label's height as well
        // as its width.
        Report(0, 10, 4, QStringLiteral("Pobieranie działki 4 z 10: Łódź, gmina Żółkiewka"));
        size = window->size();
        clipped = uitest::ClippedLabels(window);
        path = uitest::SaveScreenshot(window, QStringLiteral("TfrmProgressBar"));
    });
    window = &form;
    form.setWindowTitle(Title);
    form.exec();
    EXPECT_FALSE(path.isEmpty());
    EXPECT_TRUE(clipped.isEmpty()) << clipped.join(QLatin1Char('\n')).toStdString();
    EXPECT_GE(size.width(), 420);
    EXPECT_GE(size.height(), 91);
    EXPECT_EQ(form.btnCancel->text(), QStringLiteral("Przerwij"));
}
