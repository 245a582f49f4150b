/*
 * Drives the projection catalogue's modal dialogs as a user would and checks what they show and
 * what the catalogue holds afterwards. A call that opens a dialog blocks until it closes, so a
 * handler is registered with uitest::OnNextModal beforehand and does the clicking from inside the
 * dialog's own event loop. A dialog opened on top of another gets its handler within the outer
 * one's handler, just before the action that opens it. TDialogs gives each test its own scratch
 * catalogue and hooks, and expected lists are mostly computed from the catalogue rather than
 * written out.
 */
#include "CountriesList.h"
#include "Projections.h"

#include "../ManagerTestSupport.h"
#include "ProjectionLookups.h"
#include "StdMessageDialog.h"
#include "UiTestSupport.h"

#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace cataloguetest;

namespace {

// The index in the result is the row in the list widget, which RowOf relies on. Rows removed by
// the current filter are absent.
QStringList Lines(TProjectionsFrm *aDialog)
{
    QStringList lines;
    for (int i = 0; i < aDialog->CheckListBoxProjections->count(); ++i)
        lines << aDialog->CheckListBoxProjections->item(i)->text();
    return lines;
}

// The text must match the whole row, EPSG suffix included. The result is -1 when no row has it,
// also when a filter hides it, so callers clear the filter before they use the row.
int RowOf(TProjectionsFrm *aDialog, const QString &aText)
{
    return Lines(aDialog).indexOf(aText);
}

// Takes a copy, so the caller's list keeps its order. Two lists passed through here compare equal
// whatever their order and repeats.
QStringList Sorted(QStringList aList)
{
    aList.sort();
    aList.removeDuplicates();
    return aList;
}

// Systems that list at least one of the given countries. One that lists two of them is added twice
// by the inner loop, and Sorted drops the repeat.
QStringList NamesOf(const QStringList &aCountries)
{
    QStringList names;
    auto &m = GlobalProjectionsManager();
    for (int i = 0; i < m.Count(); ++i)
        for (const QString &c : aCountries)
            if (m.GetItem(i).Countries.contains(c))
                names << m.GetItem(i).Name;
    return Sorted(names);
}

// Answers the next message box of the given object name with a button.
void AnswerNextBox(const QString &aObjectName, QMessageBox::StandardButton aButton, QWidget *aExcept, QString *aText)
{
    // The handler runs after this function has returned, so it captures by value; aText is a bare
    // pointer and must outlive the box. The object name in the last argument keeps the handler off
    // other windows.
    uitest::OnNextModal(
        [=](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            ASSERT_NE(box, nullptr);
            if (aText)
                *aText = box->text();
            // The box must really contain aButton, since button() returns null for one it lacks.
            box->button(aButton)->click();
        },
        aExcept, [aObjectName](QWidget *w) { return w->objectName() == aObjectName; });
}

// Catalogue is constructed before the constructor body and destroyed after the destructor body, so
// the hooks are installed and the dialogs wound up while the scratch catalogue exists.
struct TDialogs
{
    TScratchCatalogue Catalogue;
    explicit TDialogs(const QString &aLanguage = QStringLiteral("Polski")) : Catalogue(aLanguage)
    {
        InstallProjectionsUserHooks();
    }
    ~TDialogs() { DoneProjectionsDialogs(); }
};

} // namespace

// Covers the text filter, the "#" filter for enabled systems, and Cancel. The dialog is opened a
// second time to show that it starts from the restored state.
TEST(ProjectionsDialog, FiltersShowMatchingOrEnabledSystemsAndCancelDiscardsTheEdits)
{
    TDialogs d;
    bool ran = false;
    QByteArray before;
    uitest::OnNextModal([&](QWidget *w) {
        auto *dialog = qobject_cast<TProjectionsFrm *>(w);
        ASSERT_NE(dialog, nullptr);
        // Reached only when the window is the expected one. An ASSERT in the lambda leaves the
        // lambda alone, so the test body checks this flag itself.
        ran = true;
        // Read with the dialog already open, so whatever opening it writes is not mistaken for an
        // edit.
        before = ReadBytes(d.Catalogue.UserFile());
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Zarządzanie układami współrzędnych"));
        EXPECT_EQ(Lines(dialog).size(), GlobalProjectionsManager().Count());
        EXPECT_EQ(Lines(dialog)[0], QStringLiteral("2000/5 (EPSG:2176)"));
        EXPECT_FALSE(dialog->ButtonOK->isEnabled());
        uitest::SaveArtifact(dialog, "ProjectionsFrm");
        uitest::ExpectNoClippedTexts(dialog);

        // The typed text is lower case and the rows have "Krovak": matching ignores case.
        QTest::keyClicks(dialog->EditFilterText, "krovak");
        EXPECT_EQ(Lines(dialog), (QStringList{"S-JTSK / Krovak East North (EPSG:5514)",
                                              "S-JTSK [JTSK03] / Krovak East North (EPSG:8353)"}));
        dialog->EditFilterText->setText("2000");
        for (const QString &line : Lines(dialog))
            EXPECT_TRUE(line.contains("2000")) << qPrintable(line);
        EXPECT_GE(Lines(dialog).size(), 4);
        // The menu item works through the filter box: the first trigger puts "#" there, which
        // selects enabled systems instead of searching for that character, and the second empties
        // it.
        dialog->MenuItemShowEnabledOnly->trigger();
        EXPECT_EQ(dialog->EditFilterText->text(), QStringLiteral("#"));
        EXPECT_EQ(Lines(dialog).size(), GlobalProjectionsManager().CreateNamesList(true).size());
        for (int i = 0; i < dialog->CheckListBoxProjections->count(); ++i)
            EXPECT_EQ(dialog->CheckListBoxProjections->item(i)->checkState(), Qt::Checked);
        dialog->MenuItemShowEnabledOnly->trigger();
        EXPECT_EQ(dialog->EditFilterText->text(), QString());

        // Done with the filter empty again, so that the row of 1992 is certain to be in the list.
        dialog->CheckListBoxProjections->item(RowOf(dialog, "1992 (EPSG:2180)"))->setCheckState(Qt::Unchecked);
        EXPECT_TRUE(dialog->ButtonOK->isEnabled());
        // The untick reaches the global manager at once, before OK. Cancel therefore has to undo
        // it in memory as well as leave the file alone, and both are checked below.
        EXPECT_FALSE(GlobalProjectionsManager().GetProjectionDataByName("1992").Enabled);
        QTest::mouseClick(dialog->ButtonCancel, Qt::LeftButton);
    });
    EXPECT_FALSE(ShowProjectionsManager());
    EXPECT_TRUE(ran);
    EXPECT_EQ(ReadBytes(d.Catalogue.UserFile()), before);
    EXPECT_TRUE(GlobalProjectionsManager().GetProjectionDataByName("1992").Enabled) << "the edit was discarded";

    // Escape must count as Cancel, so this call returns false too.
    uitest::OnNextModal([&](QWidget *w) {
        auto *dialog = qobject_cast<TProjectionsFrm *>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->CheckListBoxProjections->item(RowOf(dialog, "1992 (EPSG:2180)"))->checkState(), Qt::Checked);
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    EXPECT_FALSE(ShowProjectionsManager());
}

TEST(ProjectionsDialog, MovingASystemUpChangesTheLookupOrderOnceConfirmed)
{
    TDialogs d;
    uitest::OnNextModal([&](QWidget *w) {
        auto *dialog = qobject_cast<TProjectionsFrm *>(w);
        ASSERT_NE(dialog, nullptr);
        const int row = RowOf(dialog, "GUGiK-80 (EPSG:3328)");
        // The two systems must be neighbours, or a single step up would not put GUGiK-80 ahead of
        // 1992.
        ASSERT_EQ(Lines(dialog)[row - 1], QStringLiteral("1992 (EPSG:2180)"));
        // The first row has nowhere to go up, only down.
        dialog->CheckListBoxProjections->setCurrentRow(0);
        EXPECT_FALSE(dialog->BtnUp->isEnabled());
        EXPECT_TRUE(dialog->BtnDown->isEnabled());
        dialog->CheckListBoxProjections->setCurrentRow(row);
        ASSERT_TRUE(dialog->BtnUp->isEnabled());
        QTest::mouseClick(dialog->BtnUp, Qt::LeftButton);
        EXPECT_EQ(Lines(dialog)[row - 1], QStringLiteral("GUGiK-80 (EPSG:3328)"));
        EXPECT_EQ(dialog->CheckListBoxProjections->currentRow(), row - 1);
        // Both systems accept the point 500000, 500000 and the earlier one in the order answers.
        // The new order shows in the lookup only after OK, unlike the tick of a system, which
        // reaches the manager at once.
        EXPECT_EQ(GetProjectionNameByNE(500000, 500000), QStringLiteral("1992")) << "not written before OK";
        QTest::mouseClick(dialog->ButtonOK, Qt::LeftButton);
    });
    EXPECT_TRUE(ShowProjectionsManager());
    EXPECT_EQ(GetProjectionNameByNE(500000, 500000), QStringLiteral("GUGiK-80"));
}

TEST(ProjectionsDialog, AllOnSwitchesOnlyTheShownSystems)
{
    TDialogs d;
    QStringList before;
    uitest::OnNextModal([&](QWidget *w) {
        auto *dialog = qobject_cast<TProjectionsFrm *>(w);
        ASSERT_NE(dialog, nullptr);
        before = GlobalProjectionsManager().CreateNamesList(true); // the personal catalogue's
        // With "#" the shown rows are the enabled ones, so switching them all on changes nothing.
        dialog->EditFilterText->setText("#");
        dialog->MenuItemAllOn->trigger();
        EXPECT_EQ(GlobalProjectionsManager().CreateNamesList(true), before) << "nothing visible changes";
        dialog->EditFilterText->setText("utm");
        dialog->MenuItemAllOn->trigger();
        QTest::mouseClick(dialog->ButtonOK, Qt::LeftButton);
    });
    EXPECT_TRUE(ShowProjectionsManager());
    GlobalProjectionsManager().ReadDatabase();
    // The expected set is what was enabled before plus each name with "UTM". Names that were
    // already enabled occur twice here and are reduced by Sorted.
    QStringList expected = before;
    for (const QString &name : GlobalProjectionsManager().CreateNamesList())
        if (name.contains("UTM"))
            expected << name;
    EXPECT_EQ(Sorted(GlobalProjectionsManager().CreateNamesList(true)), Sorted(expected));
}

TEST(ProjectionsDialog, ChoosingTwoCountriesWithoutKeepingLeavesExactlyTheirSystems)
{
    TDialogs d;
    QString question;
    uitest::OnNextModal([&](QWidget *w) {
        auto *dialog = qobject_cast<TProjectionsFrm *>(w);
        ASSERT_NE(dialog, nullptr);
        // Registered before the menu item is triggered, because trigger() returns only after the
        // countries dialog has closed. The manager dialog is passed as the window to leave out.
        uitest::OnNextModal(
            [&](QWidget *cw) {
                auto *countries = qobject_cast<TCountriesListFrm *>(cw);
                ASSERT_NE(countries, nullptr);
                EXPECT_EQ(countries->windowTitle(), QStringLiteral("Wybór układów według krajów/regionów"));
                ASSERT_EQ(countries->ListViewCountries->topLevelItemCount(), 6);
                EXPECT_FALSE(countries->ListViewCountries->topLevelItem(3)->icon(0).isNull()) << "a flag";
                uitest::SaveArtifact(countries, "CountriesListFrm");
                uitest::ExpectNoClippedTexts(countries);
                // "LIT" leaves Litwa as the single row, which is why item 0 can be ticked next.
                // Clearing the filter brings the other countries back for the second tick.
                countries->EditFilter->setText("LIT");
                ASSERT_EQ(countries->ListViewCountries->topLevelItemCount(), 1);
                countries->ListViewCountries->topLevelItem(0)->setCheckState(0, Qt::Checked);
                countries->EditFilter->clear();
                countries->ListViewCountries->findItems("Ukraina", Qt::MatchExactly)[0]->setCheckState(0, Qt::Checked);
                // The selection follows the ticks as they are made, before OK is pressed.
                EXPECT_EQ(countries->SelectedCountries, (QStringList{"Litwa", "Ukraina"}));
                EXPECT_EQ(countries->ListViewCountries->findItems("Litwa", Qt::MatchExactly)[0]->checkState(0),
                          Qt::Checked) << "ticks survive filtering";
                // Answering No drops the systems enabled earlier, so the final comparison is with
                // the two countries' systems and nothing else.
                AnswerNextBox("ProjectionsQuestion", QMessageBox::No, countries, &question);
                // A disabled button ignores mouse clicks; enabling it makes the click below arrive
                // whatever state the dialog left it in.
                countries->ButtonOK->setEnabled(true);
                QTest::mouseClick(countries->ButtonOK, Qt::LeftButton);
            },
            dialog);
        dialog->MenuItemSelectProjectionsByCountry->trigger();
        EXPECT_TRUE(dialog->ButtonOK->isEnabled());
        QTest::mouseClick(dialog->ButtonOK, Qt::LeftButton);
    });
    EXPECT_TRUE(ShowProjectionsManager());
    EXPECT_EQ(question, QStringLiteral("Czy chcesz pozostawić zaznaczone wcześniej układy?"));
    GlobalProjectionsManager().ReadDatabase();
    EXPECT_EQ(Sorted(GlobalProjectionsManager().CreateNamesList(true)), NamesOf({"Litwa", "Ukraina"}));
}

TEST(CountriesDialog, RefusesOkWithoutACountryAndCancelForgetsTheTicks)
{
    TDialogs d;
    TCountriesListFrm dialog;
    dialog.Countries = QStringList{"Niemcy", "Polska"};
    QString message;
    // A zero timer fires once exec() runs its event loop, so the steps act on a dialog that is
    // already open. Capturing by reference works because exec() does not return before they end.
    QTimer::singleShot(0, [&] {
        uitest::OnNextModal(
            [&](QWidget *w) {
                auto *box = qobject_cast<TVmMessageDialog *>(w);
                ASSERT_NE(box, nullptr);
                message = box->Message()->text();
                box->accept();
            },
            &dialog, [](QWidget *w) { return qobject_cast<TVmMessageDialog *>(w) != nullptr; });
        dialog.MenuItemAllOn->trigger();
        EXPECT_TRUE(dialog.ButtonOK->isEnabled());
        dialog.MenuItemAllOff->trigger();
        EXPECT_FALSE(dialog.ButtonOK->isEnabled());
        // OK is off with nothing ticked, so it is forced on to reach the dialog's second check,
        // the message about no country chosen.
        dialog.ButtonOK->setEnabled(true);
        QTest::mouseClick(dialog.ButtonOK, Qt::LeftButton);
        // Lets events run for a while, so that a close that came late would be noticed.
        QTest::qWait(300);
        EXPECT_TRUE(dialog.isVisible()) << "the dialog stays open";
        // Gives Cancel a tick to forget; without it the empty selection at the end would prove
        // nothing.
        dialog.ListViewCountries->topLevelItem(1)->setCheckState(0, Qt::Checked);
        QTest::mouseClick(dialog.ButtonCancel, Qt::LeftButton);
    });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_EQ(message, QStringLiteral("Nie wybrano żadnego kraju!"));
    EXPECT_TRUE(dialog.SelectedCountries.isEmpty());
}

TEST(ProjectionsFirstRun, LanguageWithACountryNeedsNoDialog)
{
    TDialogs d(QStringLiteral("Polski"));
    bool shown = false;
    // The handler takes any window at all, so shown stays false only if none appears. The wait
    // after the call also covers one that opens with a delay.
    uitest::OnNextModal([&](QWidget *) { shown = true; }, nullptr, {}, 500);
    PersonalizeProjectionsOnFirstRun("Wybierz kraje", 0);
    QTest::qWait(600);
    EXPECT_FALSE(shown);
    EXPECT_TRUE(GlobalProjectionsManager().HasPersonalizedProjections());
    GlobalProjectionsManager().ReadDatabase();
    EXPECT_EQ(Sorted(GlobalProjectionsManager().CreateNamesList(true)), NamesOf({"Polska"}));
}

TEST(ProjectionsFirstRun, LanguageWithoutACountryShowsTheMessageThenCountriesThenTheEnabledSystems)
{
    TDialogs d(QStringLiteral("English"));
    QString message;
    QStringList managerLines;
    // Message, countries and manager all open within the one blocking call below. The first two
    // handlers wait side by side, each picking its window by object name or by type.
    AnswerNextBox("FirstRunMessage", QMessageBox::Ok, nullptr, &message);
    uitest::OnNextModal(
        [&](QWidget *w) {
            auto *countries = qobject_cast<TCountriesListFrm *>(w);
            ASSERT_NE(countries, nullptr);
            countries->ListViewCountries->findItems("Niemcy", Qt::MatchExactly)[0]->setCheckState(0, Qt::Checked);
            uitest::OnNextModal([&](QWidget *mw) {
                auto *manager = qobject_cast<TProjectionsFrm *>(mw);
                ASSERT_NE(manager, nullptr);
                EXPECT_EQ(manager->EditFilterText->text(), QStringLiteral("#"));
                managerLines = Lines(manager);
                // Cancelling the manager must not undo the choice of countries, which was already
                // taken when it opened; the reloaded catalogue still has the systems of Niemcy.
                QTest::mouseClick(manager->ButtonCancel, Qt::LeftButton);
            }, countries, [](QWidget *mw) { return qobject_cast<TProjectionsFrm *>(mw) != nullptr; });
            countries->ButtonOK->setEnabled(true);
            QTest::mouseClick(countries->ButtonOK, Qt::LeftButton);
        },
        nullptr, [](QWidget *w) { return qobject_cast<TCountriesListFrm *>(w) != nullptr; });
    PersonalizeProjectionsOnFirstRun("Wybierz kraje, których układów używasz.", 0);
    EXPECT_EQ(message, QStringLiteral("Wybierz kraje, których układów używasz."));
    GlobalProjectionsManager().ReadDatabase();
    EXPECT_EQ(Sorted(GlobalProjectionsManager().CreateNamesList(true)), NamesOf({"Niemcy"}));
    EXPECT_EQ(managerLines.size(), NamesOf({"Niemcy"}).size());
}

// The first run's windows are confirmed from the keyboard: a country ticked with the space bar
// enables OK, Enter takes it, and the manager that shows the chosen systems opens with OK
// enabled and default, so Enter confirms and closes it.
TEST(ProjectionsFirstRun, ChoiceIsConfirmedWithOkFromTheKeyboard)
{
    TDialogs d(QStringLiteral("English"));
    bool managerOkReady = false, managerConfirmed = false;
    QString header;
    AnswerNextBox("FirstRunMessage", QMessageBox::Ok, nullptr, nullptr);
    uitest::OnNextModal(
        [&](QWidget *w) {
            auto *countries = qobject_cast<TCountriesListFrm *>(w);
            ASSERT_NE(countries, nullptr);
            header = countries->ListViewCountries->headerItem()->text(0);
            EXPECT_FALSE(countries->ButtonOK->isEnabled());
            QTreeWidgetItem *germany = countries->ListViewCountries->findItems("Niemcy", Qt::MatchExactly)[0];
            countries->ListViewCountries->setFocus();
            // Space toggles the current item, so the country has to be made current before the key
            // is sent.
            countries->ListViewCountries->setCurrentItem(germany);
            QTest::keyClick(countries->ListViewCountries, Qt::Key_Space);
            ASSERT_EQ(germany->checkState(0), Qt::Checked);
            EXPECT_TRUE(countries->ButtonOK->isEnabled());
            EXPECT_TRUE(countries->ButtonOK->isDefault());
            uitest::OnNextModal([&](QWidget *mw) {
                auto *manager = qobject_cast<TProjectionsFrm *>(mw);
                ASSERT_NE(manager, nullptr);
                managerOkReady = manager->ButtonOK->isEnabled() && manager->ButtonOK->isDefault();
                // With the focus in the list, Enter can confirm only through the default button,
                // not through a button that happens to have the focus.
                manager->CheckListBoxProjections->setFocus();
                QTest::keyClick(manager, Qt::Key_Return);
                managerConfirmed = manager->Changed();
                if (manager->isVisible())
                    manager->ButtonCancel->click(); // not confirmed: the test fails below, the run goes on
            }, countries, [](QWidget *mw) { return qobject_cast<TProjectionsFrm *>(mw) != nullptr; });
            QTest::keyClick(countries, Qt::Key_Return);
            // A dialog still open here would keep the first-run call from returning; cancelling it
            // lets the checks below report the failure.
            if (countries->isVisible())
                countries->ButtonCancel->click();
        },
        nullptr, [](QWidget *w) { return qobject_cast<TCountriesListFrm *>(w) != nullptr; });
    PersonalizeProjectionsOnFirstRun("Wybierz kraje, których układów używasz.", 0);
    EXPECT_TRUE(managerOkReady);
    EXPECT_TRUE(managerConfirmed);
    EXPECT_EQ(header, QStringLiteral("Kraj"));
    GlobalProjectionsManager().ReadDatabase();
    EXPECT_EQ(Sorted(GlobalProjectionsManager().CreateNamesList(true)), NamesOf({"Niemcy"}));
}
