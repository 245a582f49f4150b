/*
 * Runs the CAD platform settings dialog modally and checks what it shows, what it stores in the
 * registry and what it leaves alone in the running link. A test first prepares the registry and
 * the global Cad variables, then opens the dialog through the fixture's Run or through the
 * not-running window. A callback works on the controls while the opening call is blocked, and the
 * results are compared after that call returns. Messages gathers the information boxes over a
 * whole test, so tests that count them per pass clear it between passes. Where the unit is
 * initialised again, that comes before the supported list and the platform are set.
 */
#include "CadLinkForms.h"
#include "CadLinkSettings.h"
#include "CadLinkTestSupport.h"
#include "CorvaneCplFrm.h"
#include "CorvaneRunErrFrm.h"
#include "Lang.h"
#include "LangUi.h"
#include "RvxDialogs.h"
#include "UiTestSupport.h"

#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <vector>

namespace {

// Common values sit directly under this key and platform values in a subkey, such as ACAD. The
// same path is used under HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE.
const QString CplCommonKey = QStringLiteral("SOFTWARE\\Arvex\\Corvane");
const QString CplRestartText =
    QStringLiteral("Zmiany w konfiguracji będą uwzględnione podczas ponownego uruchomienia programu Carthis");

// Reads from the current user's branch. With the code "ACAD" the key is
// SOFTWARE\Arvex\Corvane\ACAD, with an empty code the common key. A value that was never stored
// compares equal to QString(), so the result does not tell a missing value from an empty one.
QString CplStored(const QString &aPlatformCode, const QString &aName)
{
    const QString key = aPlatformCode.isEmpty() ? CplCommonKey : CplCommonKey + QLatin1Char('\\') + aPlatformCode;
    return RegReadString(HKEY_CURRENT_USER, key, aName);
}

// Puts a value where CplStored reads it. Tests call this before the dialog opens, because the
// sheets are filled from the registry at that time.
void CplStore(const QString &aPlatformCode, const QString &aName, const QString &aValue)
{
    const QString key = aPlatformCode.isEmpty() ? CplCommonKey : CplCommonKey + QLatin1Char('\\') + aPlatformCode;
    RegWriteString(HKEY_CURRENT_USER, key, aName, aValue);
}

// A hidden tab still counts in count(), so visibility has to be asked for each index. The captions
// come in tab order, so comparing the list checks the order of the sheets as well.
QStringList CplSheetCaptions(const TCorvaneCplFrm &aForm)
{
    QStringList captions;
    for (int i = 0; i < aForm.PageControl1->count(); ++i)
        if (aForm.PageControl1->isTabVisible(i))
            captions << aForm.PageControl1->tabText(i);
    return captions;
}

// Registry names count from 1 and the array from 0: cvnPlatform1 goes to order[0], cvnPlatform8 to
// order[7]. A missing or non-numeric value becomes 0 through toInt, so an unwritten place shows up
// in the comparison.
std::array<int, 8> CplStoredOrder()
{
    std::array<int, 8> order{};
    for (int i = 0; i < 8; ++i)
        order[size_t(i)] = CplStored(QString(), QStringLiteral("cvnPlatform%1").arg(i + 1)).toInt();
    return order;
}

// A mouse click on a button's box (a check box stretched over its sheet takes clicks only on
// its box and text).
void CplClick(QAbstractButton *aButton)
{
    // The point stays inside narrow buttons too: a width of 10 gives x = 5, a width of 75 gives x
    // = 8.
    QTest::mouseClick(aButton, Qt::LeftButton, {}, QPoint(qMin(8, aButton->width() / 2), aButton->height() / 2));
}

void CplClickRow(QListWidget *aList, int aRow)
{
    // Item rectangles are in the coordinates of the viewport, so the click must go to the viewport
    // and not to the list itself. aRow counts from 0 and must exist, as item() gives null for any
    // other row.
    const QRect rect = aList->visualItemRect(aList->item(aRow));
    QTest::mouseClick(aList->viewport(), Qt::LeftButton, {}, rect.center());
}

// Every shown control of the current sheet lies inside the sheet and inside the window.
void CplExpectSheetInsideWindow(TCorvaneCplFrm &aForm)
{
    // Looks at the current sheet alone, so a caller that wants several sheets checked has to bring
    // each one to the front first.
    QWidget *sheet = aForm.PageControl1->currentWidget();
    const QRect window = aForm.rect();
    // Corners are mapped into the form's coordinates. Otherwise the rectangles of nested widgets
    // would each be relative to a different parent and could not be compared.
    const QRect sheetRect(sheet->mapTo(&aForm, QPoint(0, 0)), sheet->size());
    EXPECT_TRUE(window.contains(sheetRect)) << qPrintable(sheet->objectName());
    int controls = 0;
    for (QWidget *control : sheet->findChildren<QWidget *>()) {
        // findChildren also goes into group boxes and the inner parts of controls. Hidden widgets
        // and those without an object name are passed over.
        if (!control->isVisibleTo(&aForm) || control->objectName().isEmpty())
            continue;
        ++controls;
        const QRect rect(control->mapTo(&aForm, QPoint(0, 0)), control->size());
        EXPECT_TRUE(sheetRect.contains(rect)) << qPrintable(control->objectName());
        EXPECT_TRUE(window.contains(rect)) << qPrintable(control->objectName());
    }
    // Without this count a sheet with no visible named control would pass, since the loop would
    // have compared nothing.
    EXPECT_GT(controls, 0) << qPrintable(sheet->objectName());
    QTabBar *tabs = aForm.PageControl1->tabBar();
    const QRect tabsRect(tabs->mapTo(&aForm, QPoint(0, 0)), tabs->size());
    EXPECT_TRUE(window.contains(tabsRect));
    for (int i = 0; i < tabs->count(); ++i) {
        if (!tabs->isTabVisible(i))
            continue;
        // A tab that does not fit the bar has a rectangle reaching beyond it, even when the bar
        // itself lies inside the window.
        EXPECT_TRUE(tabs->rect().contains(tabs->tabRect(i))) << qPrintable(tabs->tabText(i));
    }
    uitest::ExpectNoClippedTexts(&aForm);
}

// The link's state with the settings dialog installed; the information box that follows a
// change is answered and recorded.
class CorvaneCplFrmTest : public cadlinktest::CadLinkTest
{
protected:
    void SetUp() override
    {
        CadLinkTest::SetUp();
        QCoreApplication::setApplicationName(QStringLiteral("Carthis"));
        // The information box runs its own modal loop and blocks the call that opened the dialog.
        // Timers still fire in that loop, so this handler can find the box among the top-level
        // windows and answer it.
        QObject::connect(&FInfoWatch, &QTimer::timeout, [this] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *info = qobject_cast<TRvxInputQueryFrm *>(w);
                // The visibility test keeps a box that is already answered but not yet deleted
                // from being recorded a second time.
                if (info && info->isVisible()) {
                    Messages << info->windowTitle() + QLatin1Char('|') + info->Label1->text();
                    CplClick(info->BitBtn3);
                }
            }
        });
        FInfoWatch.start(10);
    }
    void TearDown() override
    {
        // Stopped before the base class tears down, so no tick goes through the windows while that
        // runs.
        FInfoWatch.stop();
        CadLinkTest::TearDown();
    }

    // Opens the dialog, lets aAction work on it and closes it (Anuluj when aAction left it open).
    void Run(bool aAllSheets, const std::function<void(TCorvaneCplFrm &)> &aAction)
    {
        // Turns true inside the callback. If the dialog never came up, aAction would not run and
        // none of its expectations could fail, so Run checks this flag at the end.
        bool seen = false;
        // Must be registered before ShowCadPlatformSettings, which returns only after the dialog
        // is closed. The last argument picks the window by type, which is why the cast in the
        // callback is used without a null check.
        uitest::OnNextModal(
            [&](QWidget *aWindow) {
                auto *form = qobject_cast<TCorvaneCplFrm *>(aWindow);
                seen = true;
                aAction(*form);
                // An action that pressed OK or closed the window leaves nothing to click. In the
                // other case the dialog has to be closed here, or the call below would not return.
                // This also covers an ASSERT in aAction, which leaves only the action.
                if (form->isVisible())
                    CplClick(form->BitBtn2);
            },
            nullptr, [](QWidget *w) { return qobject_cast<TCorvaneCplFrm *>(w) != nullptr; });
        ShowCadPlatformSettings(aAllSheets);
        EXPECT_TRUE(seen);
    }

    QStringList Messages; ///< "caption|text" of each information box
    QTimer FInfoWatch;
};

} // namespace

// The platform, its version and the supported list together decide which sheets are visible and
// which one is in front. The expected lists also show that the tab order does not follow the
// supported list: 12, 21, 2 still gives the MicroStation sheets before AutoCAD.
TEST_F(CorvaneCplFrmTest, ShowsTheSheetsOfThePlatformOrOfEverySupportedOne)
{
    const QStringList all = {QStringLiteral("Ogólne"),          QStringLiteral("MicroStation 95/SE/V7/J"),
                             QStringLiteral("MicroStation V8"), QStringLiteral("MicroStation XM"),
                             QStringLiteral("AutoCAD"),         QStringLiteral("IntelliCAD"),
                             QStringLiteral("DesignCAD"),       QStringLiteral("TurboCAD, CorelDRAW")};
    const QStringList gis = {QStringLiteral("Ogólne"), QStringLiteral("MicroStation V8"),
                             QStringLiteral("MicroStation XM"), QStringLiteral("AutoCAD"), QStringLiteral("IntelliCAD")};
    struct Case {
        int Platform;
        int Version;
        bool AllSheets;
        bool GisProgram; ///< supported 12, 21, 2 as in Carthis; else the unit's default list
        QStringList Sheets;
        QString Active;
    };
    // Platforms 12 and 11 share the AutoCAD sheet. Platform 2 is split by version: 201 opens
    // MicroStation XM, 0 opens MicroStation V8. Platform 50 has no sheet, so only the general one
    // remains and is in front. With all sheets asked for, platform 0 starts on the general sheet
    // and 21 on IntelliCAD.
    const Case cases[] = {
        {12, 0, false, true, {QStringLiteral("Ogólne"), QStringLiteral("AutoCAD")}, QStringLiteral("AutoCAD")},
        {11, 0, false, false, {QStringLiteral("Ogólne"), QStringLiteral("AutoCAD")}, QStringLiteral("AutoCAD")},
        {2, 201, false, true, {QStringLiteral("Ogólne"), QStringLiteral("MicroStation XM")}, QStringLiteral("MicroStation XM")},
        {2, 0, false, true, {QStringLiteral("Ogólne"), QStringLiteral("MicroStation V8")}, QStringLiteral("MicroStation V8")},
        {1, 0, false, false, {QStringLiteral("Ogólne"), QStringLiteral("MicroStation 95/SE/V7/J")},
         QStringLiteral("MicroStation 95/SE/V7/J")},
        {60, 0, false, false, {QStringLiteral("Ogólne"), QStringLiteral("TurboCAD, CorelDRAW")},
         QStringLiteral("TurboCAD, CorelDRAW")},
        {50, 0, false, true, {QStringLiteral("Ogólne")}, QStringLiteral("Ogólne")},
        {0, 0, true, true, gis, QStringLiteral("Ogólne")},
        {21, 0, true, true, gis, QStringLiteral("IntelliCAD")},
        {0, 0, true, false, all, QStringLiteral("Ogólne")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1/%2 all %3 gis %4").arg(c.Platform).arg(c.Version).arg(c.AllSheets).arg(c.GisProgram).toStdString());
        // Brings back the default supported list. The last case relies on it, since the cases
        // before it have set 12, 21, 2.
        InitCorvaneUnit();
        if (c.GisProgram)
            SetSupportedCadPlatforms({12, 21, 2});
        CadPlatform = c.Platform;
        CadVersion = c.Version;
        QStringList sheets;
        QString active, title;
        Run(c.AllSheets, [&](TCorvaneCplFrm &aForm) {
            sheets = CplSheetCaptions(aForm);
            active = aForm.PageControl1->tabText(aForm.PageControl1->currentIndex());
            title = aForm.windowTitle();
            // A dialog just opened has nothing to store and no chosen row to move, so OK and both
            // arrows are off.
            EXPECT_FALSE(aForm.BitBtn1->isEnabled());
            EXPECT_FALSE(aForm.ButtonPrefCADup->isEnabled());
            EXPECT_FALSE(aForm.ButtonPrefCADdown->isEnabled());
            EXPECT_FALSE(aForm.ConfigIsChanged);
        });
        EXPECT_EQ(sheets, c.Sheets);
        EXPECT_EQ(active, c.Active);
        EXPECT_EQ(title, QStringLiteral("Ustawienia platform CAD"));
        // Messages is not cleared in this loop, so the check covers the cases already run as well.
        EXPECT_TRUE(Messages.isEmpty()) << "no change, no message";
    }
}

TEST_F(CorvaneCplFrmTest, PicturesShowEverySheetWhole)
{
    QStringList pictured;
    Run(true, [&](TCorvaneCplFrm &aForm) {
        for (int i = 0; i < aForm.PageControl1->count(); ++i) {
            if (!aForm.PageControl1->isTabVisible(i))
                continue;
            aForm.PageControl1->setCurrentIndex(i);
            // Lets the new sheet be shown and laid out before its controls are measured and
            // pictured.
            QApplication::processEvents();
            SCOPED_TRACE(aForm.PageControl1->widget(i)->objectName().toStdString());
            CplExpectSheetInsideWindow(aForm);
            uitest::SaveArtifact(&aForm, QStringLiteral("CorvaneCplFrm_") + aForm.PageControl1->widget(i)->objectName());
            pictured << aForm.PageControl1->widget(i)->objectName();
        }
    });
    // Guards against sheets being skipped in the loop: with the default supported list all eight
    // must have been checked.
    EXPECT_EQ(pictured.size(), 8);
}

// Fills the registry and gives the running link different values, so that each control shows which
// of the two it reads.
TEST_F(CorvaneCplFrmTest, FillsEverySheetFromTheStoredSettings)
{
    // Many of these are the opposite of what the dialog uses when nothing is stored. For instance
    // icadUseDXF and cvnDcadEx17DisableMacros are otherwise 1 and the TCAD cvnlock is 0, so a
    // control left at its default is noticed.
    CplStore(QStringLiteral("ACAD"), QStringLiteral("useaxauto"), QStringLiteral("0"));
    CplStore(QStringLiteral("ACAD"), QStringLiteral("cvnlock"), QStringLiteral("1"));
    CplStore(QStringLiteral("ACAD"), QStringLiteral("cvnPreferVbaMacro"), QStringLiteral("0"));
    CplStore(QStringLiteral("USTN"), QStringLiteral("cvnGetComObjMode"), QStringLiteral("0"));
    CplStore(QStringLiteral("ICAD"), QStringLiteral("cvnIcadClassString"), QStringLiteral("GCAD.Application"));
    CplStore(QStringLiteral("ICAD"), QStringLiteral("icadUseDXF"), QStringLiteral("0"));
    CplStore(QStringLiteral("ICAD"), QStringLiteral("icadOnlyTFW"), QStringLiteral("1"));
    CplStore(QStringLiteral("DCAD"), QStringLiteral("cvnDcadEx17DisableMacros"), QStringLiteral("0"));
    CplStore(QStringLiteral("TCAD"), QStringLiteral("cvnlock"), QStringLiteral("1"));
    CplStore(QString(), QStringLiteral("cvnAutoDetectPlatform"), QStringLiteral("0"));
    CplStore(QString(), QStringLiteral("cvnUseAutoSettings"), QStringLiteral("0"));
    for (int i = 0; i < 8; ++i)
        CplStore(QString(), QStringLiteral("cvnPlatform%1").arg(i + 1),
                 QString::number(std::array<int, 8>{12, 21, 2, 1, 11, 41, 31, 60}[size_t(i)]));
    // The running link (an IntelliCAD over automation that turned VBA off) as the label shows it.
    CadPlatform = 0;
    CadUseVba = false;
    CadIcadUseDxf = true;
    Run(true, [&](TCorvaneCplFrm &f) {
        // The label begins with platform and version, here 0 and 0, and follows the running
        // variables, not the registry values stored above.
        EXPECT_EQ(f.LabelModeInfo->text(), QStringLiteral("( 0,0,1,0,0,1,1 )"));
        EXPECT_TRUE(f.RadioButtonACADusedde->isChecked());
        EXPECT_FALSE(f.RadioButtonACADuseaxauto->isChecked());
        EXPECT_TRUE(f.CheckBoxACADcvnLock->isChecked());
        // No cvnUseVbaMacro was stored and CadUseVba is off, yet the box is checked: the sheet
        // falls back to a default of its own and does not take over the running link's state.
        EXPECT_TRUE(f.CheckBoxACADcvnUseVbaMacro->isChecked());
        EXPECT_FALSE(f.CheckBoxACADcvnPreferVbaMacro->isChecked());
        EXPECT_FALSE(f.CheckBoxUSTNUseCreateOleObject->isChecked());
        EXPECT_TRUE(f.RadioButtonUSTNuseaxauto->isChecked());
        EXPECT_TRUE(f.CheckBoxUSTNXMUseCreateOleObject->isChecked()) << "each sheet reads its own key";
        EXPECT_TRUE(f.RadioButtonUSTN7usedde->isChecked()) << "MicroStation 95/V7 talks DDE by default";
        EXPECT_EQ(f.EditcvnIcadClassString->text(), QStringLiteral("GCAD.Application"));
        EXPECT_FALSE(f.CheckBoxIcadUseDXF->isChecked());
        EXPECT_TRUE(f.CheckBoxIcadOnlyTFW->isChecked());
        // cvnlock is stored for ACAD and TCAD but not for ICAD, so a lock box reading another
        // platform's key would be checked here.
        EXPECT_FALSE(f.CheckBoxICADcvnLock->isChecked());
        EXPECT_FALSE(f.CheckBoxDCADEx17DisableMacros->isChecked());
        EXPECT_TRUE(f.CheckBoxTCADcvnLock->isChecked());
        EXPECT_TRUE(f.RadioButtonShowSelectPlatformDialog->isChecked());
        EXPECT_FALSE(f.CheckBoxUseAutoSettings->isChecked());
        QStringList names;
        for (int i = 0; i < f.ListBoxCads->count(); ++i)
            names << f.ListBoxCads->item(i)->text();
        // The rows follow the stored codes: 12 is AutoCAD/BricsCAD, 21 IntelliCAD, 2 MicroStation
        // V8/XM, 1 MicroStation 95/V7/SE/J, 11 AutoCAD R14, 41 DesignCAD, 31 TurboCAD and 60 Corel
        // DRAW.
        EXPECT_EQ(names, (QStringList{QStringLiteral("AutoCAD/BricsCAD"),
                                      QStringLiteral("IntelliCAD (GstarCAD/ZWCAD/progeCAD...)"),
                                      QStringLiteral("MicroStation V8/XM"), QStringLiteral("MicroStation 95/V7/SE/J"),
                                      QStringLiteral("AutoCAD R14"), QStringLiteral("DesignCAD"),
                                      QStringLiteral("TurboCAD"), QStringLiteral("Corel DRAW")}));
        EXPECT_FALSE(f.BitBtn1->isEnabled()) << "filling the dialog is no change";
    });
}

// The order starts as 2, 1, 21, 12, 11, 41, 31, 60. Three steps up carry 12 past 21, 1 and 2,
// which gives 12, 2, 1, 21 with the rest unchanged.
TEST_F(CorvaneCplFrmTest, MovingAutoCadToTheTopStoresTwelveFirst)
{
    CadPlatform = 12;
    const std::array<int, 8> running = CadPreferredPlatforms;
    std::vector<std::pair<bool, bool>> arrows; // up, down enabled after each step
    Run(false, [&](TCorvaneCplFrm &f) {
        // With platform 12 the dialog opens on the AutoCAD sheet, so the general sheet with the
        // list has to be brought to the front before rows are clicked.
        f.PageControl1->setCurrentWidget(f.TabSheetMain);
        ASSERT_EQ(f.ListBoxCads->item(3)->text(), QStringLiteral("AutoCAD/BricsCAD"));
        CplClickRow(f.ListBoxCads, 3);
        arrows.emplace_back(f.ButtonPrefCADup->isEnabled(), f.ButtonPrefCADdown->isEnabled());
        for (int i = 0; i < 3; ++i) {
            CplClick(f.ButtonPrefCADup);
            arrows.emplace_back(f.ButtonPrefCADup->isEnabled(), f.ButtonPrefCADdown->isEnabled());
        }
        EXPECT_EQ(f.ListBoxCads->currentItem()->text(), QStringLiteral("AutoCAD/BricsCAD"));
        // Choosing the last row moves nothing; it only shows that the down arrow goes off at the
        // lower end.
        CplClickRow(f.ListBoxCads, 7);
        arrows.emplace_back(f.ButtonPrefCADup->isEnabled(), f.ButtonPrefCADdown->isEnabled());
        EXPECT_TRUE(f.BitBtn1->isEnabled());
        CplClick(f.BitBtn1);
    });
    // One pair for the row after each step: row 3 when chosen, rows 2, 1 and 0 while moving up,
    // then row 7. Only the first row loses the up arrow and only the last one the down arrow.
    const std::vector<std::pair<bool, bool>> expectedArrows = {
        {true, true}, {true, true}, {true, true}, {false, true}, {true, false}};
    EXPECT_EQ(arrows, expectedArrows);
    EXPECT_EQ(CplStoredOrder(), (std::array<int, 8>{12, 2, 1, 21, 11, 41, 31, 60}));
    // OK writes to the machine's branch as well as to the user's. Tests that need an empty start
    // therefore delete the key under both roots.
    EXPECT_EQ(RegReadString(HKEY_LOCAL_MACHINE, CplCommonKey, QStringLiteral("cvnPlatform1")), QStringLiteral("12"));
    EXPECT_EQ(Messages, QStringList{QStringLiteral("Informacja|") + CplRestartText});
    EXPECT_EQ(CadPreferredPlatforms, running) << "the running link keeps its order until the next start";
    // Plays the next start by reading the registry again. It has to come after the comparison with
    // the running order, which it overwrites.
    LoadCadLinkSettings();
    EXPECT_EQ(CadPreferredPlatforms[0], 12) << "the next start reads the new order";
}

// The dialog remembers that something was touched, not whether the values differ at the end. So
// the message comes after OK and Anuluj alike, while only OK stores.
TEST_F(CorvaneCplFrmTest, AnyChangeEvenUndoneBringsTheRestartMessage)
{
    struct Case {
        const char *Name;
        std::function<void(TCorvaneCplFrm &)> Action;
        bool Message;
        QString StoredLock; ///< "cvnlock" under ACAD afterwards
    };
    const Case cases[] = {
        {"nothing changed", [](TCorvaneCplFrm &f) { CplClick(f.BitBtn2); }, false, QString()},
        {"changed and undone, Anuluj",
         [](TCorvaneCplFrm &f) {
             // Two clicks bring the box back to its first state, yet the message is still
             // expected.
             CplClick(f.CheckBoxACADcvnLock);
             CplClick(f.CheckBoxACADcvnLock);
             CplClick(f.BitBtn2);
         },
         true, QString()},
        {"changed, Anuluj",
         [](TCorvaneCplFrm &f) {
             CplClick(f.CheckBoxACADcvnLock);
             // Closes the window without either button, which must count as Anuluj: message, but
             // nothing stored.
             f.close();
         },
         true, QString()},
        {"changed, OK",
         [](TCorvaneCplFrm &f) {
             CplClick(f.CheckBoxACADcvnLock);
             CplClick(f.BitBtn1);
         },
         true, QStringLiteral("1")},
        {"automatic settings, OK",
         [](TCorvaneCplFrm &f) {
             // The lock box is not touched here, yet cvnlock is expected as "0": OK writes the
             // values of the shown AutoCAD sheet whether they were changed or not.
             CplClick(f.CheckBoxUseAutoSettings);
             CplClick(f.BitBtn1);
         },
         true, QStringLiteral("0")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // Without this the "1" stored by one case would still be there for the next, and the cases
        // expecting no stored value would depend on their order.
        for (TRegRootKey root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
            TRegistry(root).DeleteKey(CplCommonKey);
        Messages.clear();
        CadPlatform = 12;
        Run(false, c.Action);
        EXPECT_EQ(Messages.size(), c.Message ? 1 : 0);
        EXPECT_EQ(CplStored(QStringLiteral("ACAD"), QStringLiteral("cvnlock")), c.StoredLock);
        // Even after the ticked lock box was stored, the running link does not start keeping its
        // connection.
        EXPECT_FALSE(CadKeepConnection);
    }
}

// Reaches a dialog with the general sheet alone in two ways: a current platform that has no sheet,
// and all sheets asked for while the supported list holds only such a platform.
TEST_F(CorvaneCplFrmTest, OkStoresTheCommonValuesAlsoWithoutAPlatformSheet)
{
    struct Case {
        int Platform;
        bool AllSheets;
        // An initializer_list only refers to its numbers. They live as long as the cases array
        // because it is initialised directly with braces; a list copied from a temporary would not
        // keep them alive.
        std::initializer_list<int> Supported;
    };
    const Case cases[] = {{50, false, {12, 21, 2}}, {0, true, {50}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Platform);
        for (TRegRootKey root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
            TRegistry(root).DeleteKey(CplCommonKey);
        Messages.clear();
        InitCorvaneUnit();
        SetSupportedCadPlatforms(c.Supported);
        CadPlatform = c.Platform;
        QStringList sheets;
        Run(c.AllSheets, [&](TCorvaneCplFrm &f) {
            sheets = CplSheetCaptions(f);
            CplClick(f.RadioButtonShowSelectPlatformDialog);
            CplClick(f.CheckBoxUseAutoSettings);
            // Moving the first row down swaps the first two codes: 2, 1, 21, 12 becomes 1, 2, 21,
            // 12.
            CplClickRow(f.ListBoxCads, 0);
            CplClick(f.ButtonPrefCADdown);
            CplClick(f.BitBtn1);
        });
        EXPECT_EQ(sheets, QStringList{QStringLiteral("Ogólne")});
        EXPECT_EQ(CplStored(QString(), QStringLiteral("cvnAutoDetectPlatform")), QStringLiteral("0"));
        EXPECT_EQ(CplStored(QString(), QStringLiteral("cvnUseAutoSettings")), QStringLiteral("0"));
        EXPECT_EQ(CplStoredOrder(), (std::array<int, 8>{1, 2, 21, 12, 11, 41, 31, 60}));
        EXPECT_FALSE(TRegistry(HKEY_CURRENT_USER).KeyExists(CplCommonKey + QStringLiteral("\\RVXCAD")))
            << "nothing is stored for a platform without a sheet";
        EXPECT_EQ(Messages.size(), 1);
        EXPECT_TRUE(CadAutoDetectPlatform) << "the running link keeps detecting";
        EXPECT_EQ(CadPlatform, c.Platform);
    }
}

// OK must write every sheet, including those never brought to the front, without wiping values in
// the same keys that have no control.
TEST_F(CorvaneCplFrmTest, OkKeepsTheStoredValuesNoSheetShowsAndStoresEverySheet)
{
    CplStore(QStringLiteral("ICAD"), QStringLiteral("icadTestRasterObjBug"), QStringLiteral("1"));
    CplStore(QString(), QStringLiteral("cvnCodePage"), QStringLiteral("65001"));
    Run(true, [&](TCorvaneCplFrm &f) {
        // Sheets not in front: their controls are clicked directly.
        f.RadioButtonACADusedde->click();
        f.CheckBoxUSTNXMUseCreateOleObject->click();
        f.EditcvnIcadClassString->setText(QStringLiteral("GCAD.Application"));
        CplClick(f.BitBtn1);
    });
    EXPECT_EQ(CplStored(QStringLiteral("ICAD"), QStringLiteral("icadTestRasterObjBug")), QStringLiteral("1"));
    EXPECT_EQ(CplStored(QString(), QStringLiteral("cvnCodePage")), QStringLiteral("65001"));
    struct Stored {
        const char *Key;
        const char *Name;
        const char *Value;
    };
    // Holds both changed and untouched values. cvnGetComObjMode becomes 0 for USTNXM and stays 1
    // for USTN, which shows that the two sheets are written to separate keys.
    const Stored stored[] = {
        {"ACAD", "useaxauto", "0"},           {"ACAD", "cvnUseVbaMacro", "1"},
        {"USTNXM", "cvnGetComObjMode", "0"},  {"USTN", "cvnGetComObjMode", "1"},
        {"USTN7", "useaxauto", "0"},          {"USTN", "useaxauto", "1"},
        {"ICAD", "cvnIcadClassString", "GCAD.Application"},
        {"ICAD", "icadUseDXF", "1"},          {"DCAD", "cvnDcadEx17DisableMacros", "1"},
        {"TCAD", "cvnlock", "0"},
    };
    for (const Stored &s : stored)
        EXPECT_EQ(CplStored(QLatin1String(s.Key), QLatin1String(s.Name)), QLatin1String(s.Value)) << s.Key << ' ' << s.Name;
    EXPECT_EQ(CplStored(QStringLiteral("USTNXM"), QStringLiteral("useaxauto")), QString())
        << "MicroStation XM has no channel to store";
}

// While the dialog works with registry values, the running link's own values must come through
// unchanged, whichever button closes it.
TEST_F(CorvaneCplFrmTest, TheRunningLinkGetsItsValuesBackAfterOkAndAnuluj)
{
    for (bool ok : {true, false}) {
        SCOPED_TRACE(ok);
        Messages.clear();
        InitCorvaneUnit();
        // An IntelliCAD link as its start leaves it: VBA off, a class string of its own, the
        // automatic settings off after detection, a preferred order of its own; and a channel
        // the registry copy does not hold for it.
        CadPlatform = 21;
        CadVersion = 215;
        CadUseOle = false;
        CadUseVba = false;
        CadPreferVba = false;
        CadIcadUseDxf = false;
        CadIcadClassString = QStringLiteral("ZWCAD.Application");
        CadUseAutoSettings = false;
        CadKeepConnection = true;
        CadPreferredPlatforms = {21, 12, 2, 1, 11, 41, 31, 60};
        // A copy taken before the dialog opens, as the variable itself is what may be changed.
        const std::array<int, 8> order = CadPreferredPlatforms;
        QString label;
        Run(false, [&](TCorvaneCplFrm &f) {
            label = f.LabelModeInfo->text();
            EXPECT_EQ(CplSheetCaptions(f), (QStringList{QStringLiteral("Ogólne"), QStringLiteral("IntelliCAD")}));
            f.EditcvnIcadClassString->setText(QStringLiteral("GCAD.Application"));
            CplClick(f.CheckBoxIcadUseDXF);
            CplClick(ok ? f.BitBtn1 : f.BitBtn2);
        });
        EXPECT_EQ(label, QStringLiteral("( 21,215,0,0,0,0,0 )"));
        EXPECT_EQ(Messages.size(), 1);
        // In the Anuluj pass this is still the string stored by the OK pass, because the keys are
        // not deleted in between. The order true, false in the loop therefore matters.
        EXPECT_EQ(CplStored(QStringLiteral("ICAD"), QStringLiteral("cvnIcadClassString")),
                  QStringLiteral("GCAD.Application"));
        EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, CplCommonKey + QStringLiteral("\\Temp\\ICAD"),
                                QStringLiteral("cvnIcadClassString")),
                  QStringLiteral("ZWCAD.Application"))
            << "the running values are parked";
        EXPECT_EQ(CadPlatform, 21);
        EXPECT_EQ(CadVersion, 215);
        // The channel is the value the parked copy does not hold, so bringing back the registry
        // copy alone would not restore it.
        EXPECT_FALSE(CadUseOle);
        EXPECT_FALSE(CadUseVba);
        EXPECT_FALSE(CadPreferVba);
        EXPECT_FALSE(CadIcadUseDxf);
        EXPECT_EQ(CadIcadClassString, QStringLiteral("ZWCAD.Application"));
        EXPECT_FALSE(CadUseAutoSettings);
        EXPECT_TRUE(CadKeepConnection);
        EXPECT_EQ(CadPreferredPlatforms, order);
    }
}

// Opens the settings from the window that reports a CAD program as not running. With platform 0
// all supported sheets are expected, with 12 only the general and AutoCAD ones.
TEST_F(CorvaneCplFrmTest, NotRunningWindowOpensTheSettings)
{
    struct Case {
        int Platform;
        QStringList Sheets;
    };
    const Case cases[] = {
        {0,
         {QStringLiteral("Ogólne"), QStringLiteral("MicroStation V8"), QStringLiteral("MicroStation XM"),
          QStringLiteral("AutoCAD"), QStringLiteral("IntelliCAD")}},
        {12, {QStringLiteral("Ogólne"), QStringLiteral("AutoCAD")}},
    };
    InstallCadLinkForms();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Platform);
        InitCorvaneUnit();
        SetSupportedCadPlatforms({12, 21, 2});
        CadPlatform = c.Platform;
        CadProgramName = CadProductName(c.Platform);
        QStringList sheets;
        uitest::OnNextModal([&](QWidget *aWindow) {
            auto *notRunning = qobject_cast<TCorvaneRunErrFrm *>(aWindow);
            ASSERT_NE(notRunning, nullptr);
            ASSERT_TRUE(notRunning->BitBtn2->isEnabled());
            // Registered from inside the first window's handler and before its button is clicked,
            // because that click does not return until the settings window has been closed.
            uitest::OnNextModal(
                [&](QWidget *aSettings) {
                    auto *form = qobject_cast<TCorvaneCplFrm *>(aSettings);
                    ASSERT_NE(form, nullptr);
                    sheets = CplSheetCaptions(*form);
                    if (c.Platform == 0) {
                        CplExpectSheetInsideWindow(*form);
                        uitest::SaveArtifact(form, QStringLiteral("CorvaneCplFrm_fromNotRunning"));
                    }
                    CplClick(form->BitBtn2);
                },
                notRunning);
            CplClick(notRunning->BitBtn2);
        });
        ShowCadNotRunning();
        EXPECT_EQ(sheets, c.Sheets);
        EXPECT_EQ(CadPlatform, c.Platform);
    }
    // Reached even if an ASSERT in a window handler fails, since that leaves the handler and not
    // the test.
    UninstallCadLinkForms();
}

// Uses two sources in one language file: the appended section gives the dialog's own texts, and
// the shipped part has to supply the information box.
TEST_F(CorvaneCplFrmTest, TranslatesThroughItsFormSectionAndTheShippedMessages)
{
    // The shipped English messages with a few texts of the dialog's section.
    QFile shipped(QStringLiteral(CARTHIS_TEST_DATA "/../../data/lang/English.lng"));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    const QString file = Folder.filePath(QStringLiteral("English.lng"));
    QFile english(file);
    ASSERT_TRUE(english.open(QIODevice::WriteOnly));
    english.write(shipped.readAll() + "\r\n[Translations]\r\n"
                                      "CorvanecplFrm.Caption=CAD platform settings\r\n"
                                      "CorvanecplFrm.PageControl1.TabSheetMain.Caption=General\r\n"
                                      "CorvanecplFrm.CheckBoxACADcvnLock.Caption=Keep the connection open\r\n");
    // Closing writes out the buffered text, so the language reader finds the whole file.
    english.close();
    InstallWidgetTranslation();
    GlobalLanguage()->SetLanguageFile(file);
    CadPlatform = 12;
    QString title, general, lock;
    Run(false, [&](TCorvaneCplFrm &f) {
        title = f.windowTitle();
        general = f.PageControl1->tabText(f.PageControl1->indexOf(f.TabSheetMain));
        lock = f.CheckBoxACADcvnLock->text();
        // Translated texts differ in length from the Polish ones, so the layout is checked again
        // with them in place.
        CplExpectSheetInsideWindow(f);
        CplClick(f.CheckBoxACADcvnLock);
        CplClick(f.BitBtn1);
    });
    // Takes the test's language file out of use again before the test ends; the texts to compare
    // have already been copied.
    GlobalLanguage()->SetLanguageFile(QString());
    EXPECT_EQ(title, QStringLiteral("CAD platform settings"));
    EXPECT_EQ(general, QStringLiteral("General"));
    EXPECT_EQ(lock, QStringLiteral("Keep the connection open"));
    // Neither the caption nor the text of this box is in the appended section, so both show that
    // the shipped messages were used.
    EXPECT_EQ(Messages, QStringList{QStringLiteral(
                            "Information|Configuration changes will take effect when Carthis is started again")});
}
