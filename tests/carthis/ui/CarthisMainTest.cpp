// The main window: its menu tree and the binding of every ribbon command to the menu item's
// handler, menu versus ribbon style (a ribbon that cannot be built keeps the menu), first and
// later showings, a window refusing to close, stay-on-top with a second window, the Polish-only
// items, and the built-in editor opened beside it with its save question.
#include "AppIniFile.h"
#include "AsyncItemsList.h"
#include "CadClientCarthisApplication.h"
#include "TalvaneCadLinkEditor.h"
#include "CadClientApplicationIntf.h"
#include "CadLinkEditor.h"
#include "CadLinkServicesImpl.h"
#include "CadPlatformSettings.h"
#include "CarthisIntro.h"
#include "CarthisMain.h"
#include "CarthisProgram.h"
#include "Corvane.h"
#include "CorvaneModelApplicationImpl.h"
#include "Lang.h"
#include "MessageBus.h"
#include "MessageBusCommon.h"
#include "Registry.h"
#include "RibbonMenuItem.h"
#include "RibbonVcl.h"
#include "RoadFrm.h"
#include "CrossSectionFrm.h"
#include "GeoTableCollection.h"
#include "StdMessageDialog.h"
#include "TalvaneMain.h"
#include "VelmoraApplication.h"
#include "WaitClock.h"
#include "KvoGeoportal2Appl.h"
#include "GeoTableCollectionView.h"
#include "RecordingCadLink.h"
#include "CadModelImplDocument.h"
#include "FakeWaitClock.h"

#include "CarthisTestSettings.h"
#include "TestSupport.h"
#include "UiTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// A factory that throws for whatever control it is asked for, so the ribbon's building fails.
// MenuOrRibbonByStyle installs it to see that the window then keeps its menu bar and that the
// build error is recorded.
class TCarthisMainBrokenFactory : public TVclFactory
{
public:
    IVclControl *CreateControl(QObject *, TCommand *aCommand) override
    {
        throw TRibbon::ERibbonException(QStringLiteral("no control for command %1").arg(aCommand->CmdId()));
    }
};

// Reads the flag from the native window, not from the widget. Before the first showing there may
// be no native window, and the answer is then false; tests that expect true must show the window
// first.
bool CarthisMainTopMost(QWidget *aWidget)
{
    return aWidget->windowHandle() && aWidget->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint);
}

// Clicks aButton of the next message box shown and keeps its title in aAsked.
void AnswerNextMessage(TMsgDlgBtn aButton, QStringList &aAsked)
{
    // The handler must be registered before the action that opens the box, because that action
    // blocks until the box closes. The button is captured by value, as this function returns long
    // before the handler runs; aAsked is captured by reference and must outlive it.
    uitest::OnNextModal([&aAsked, aButton](QWidget *aModal) {
        auto *box = qobject_cast<TVmMessageDialog *>(aModal);
        ASSERT_TRUE(box);
        aAsked << box->windowTitle();
        box->Button(aButton)->click();
    });
}

// Each test gets its own settings folder, the Polish language and a window made by Make. File
// dialogs are replaced by a record of what was asked, and TearDown takes the global state back
// whether or not the test already deleted its window.
class CarthisMainTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The settings and language files are written into this folder, so the setup stops here if
        // it could not be created.
        ASSERT_TRUE(Dir.isValid());
        carthistest::StartTestSettings(Dir.path());
        UseLanguage(QString());
    }
    void TearDown() override
    {
        // The pointer turns null when a test deletes the window itself, and deleting null does
        // nothing. The window goes first, while the ribbon and the settings it uses still exist.
        delete Form.data();
        // The factory is static and would otherwise carry a broken one over into the next test.
        TCarthisFrm::SetRibbonFactory(nullptr);
        TCarthisRibbon::FinishRibbon();
        // The language is reset while the folder still exists and before the test settings end.
        UseLanguage(QString());
        carthistest::EndTestSettings();
    }

    void WriteIni(const QString &aText)
    {
        // The settings file may be open with earlier values; it is closed first so that the next
        // read takes the new text. Tests call this before Make, since the window chooses menu or
        // ribbon while it is being built.
        CloseAppIniFile();
        testsupport::WriteFileBytes(Dir.filePath(QStringLiteral("Carthis.ini")), aText.toUtf8());
    }
    // Another language (empty: Polish), as "Languages.ini" beside the program names it.
    void UseLanguage(const QString &aName)
    {
        const QString languages = Dir.filePath(QStringLiteral("Languages.ini"));
        // Without a name no language file is written, so one left by an earlier call has to be
        // removed or it would still choose that language.
        QFile::remove(languages);
        GlobalLanguage()->SetLanguageFile(QString());
        if (!aName.isEmpty()) {
            testsupport::WriteFileBytes(languages, QStringLiteral("[Language]\nName=%1\n").arg(aName).toUtf8());
            // An empty translation file is enough: the tests need a language other than Polish,
            // not its texts.
            testsupport::WriteFileBytes(Dir.filePath(aName + QStringLiteral(".lng")), QByteArray());
        }
        // The language is read again only after the files are in place.
        InitLanguageAndHelp(QString(), QString());
    }
    TCarthisFrm *Make(const QStringList &aArguments = {}, bool aEditor = false)
    {
        // Assigning a new window does not delete the previous one, so a test that makes several
        // must delete each before the next call. Otherwise TearDown would free just the last.
        Form = new TCarthisFrm(aArguments, aEditor);
        // Records the filter and whether several files may be chosen, such as "LandXML|*xml
        // multi", then returns no files, so the import ends as if the user had cancelled.
        Form->FilePicker = [this](const TImportFileDialog &aDialog) {
            Dialogs << aDialog.Filter + (aDialog.MultiSelect ? QStringLiteral(" multi") : QStringLiteral(" one"));
            return QStringList();
        };
        return Form.data();
    }
    // A click on the ribbon's control of a command, as the user makes it.
    static void ClickRibbon(int aCmdId)
    {
        // An ASSERT here leaves this helper, not the calling test, which goes on and reports its
        // own failures.
        TRibbon *ribbon = TRibbon::ActiveRibbon();
        ASSERT_TRUE(ribbon);
        TCommand *command = ribbon->GetCommand(aCmdId);
        ASSERT_TRUE(command) << aCmdId;
        // A command's control is either a button or an entry of a ribbon menu. An entry has no
        // click of its own, so its handler is called directly. A null control matches neither cast
        // and ends in the failure.
        if (auto *button = dynamic_cast<QAbstractButton *>(command->Control()))
            button->click();
        else if (auto *item = dynamic_cast<TRibbonMenuItem *>(command->Control()); item && item->OnClick)
            item->OnClick(item);
        else
            FAIL() << "no clickable control for " << aCmdId;
    }

    QTemporaryDir Dir;
    // Follows the window without owning it and becomes null once the window is deleted.
    QPointer<TCarthisFrm> Form;
    // One entry for each call of the picker; tests clear it before the clicks they want to
    // compare.
    QStringList Dialogs;
};

// The window is built but not shown, so the states checked are those it has straight after
// construction.
TEST_F(CarthisMainTest, MenuTreeCaptionsAndStates)
{
    TCarthisFrm *form = Make({}, false);
    struct Case {
        const char *Name;
        const char *Caption;
        bool Enabled, Visible, Checkable;
    };
    // In these rows an item that is disabled is hidden as well, so the menu does not show it
    // greyed.
    const Case cases[] = {
        {"MenuItemNewProject", "Nowy projekt", false, false, false},
        {"MenuItemSaveAs", "Zapisz jako", false, false, false},
        {"MenuItemImportLandXML", "LandXML", true, true, false},
        {"MenuItemImportASC", "ESRI® Grid", true, true, false},
        {"MenuItemImportOtherFormats", "Inne formaty plików...", true, true, false},
        {"MenuItemExportGeoJson", "GeoJSON", true, true, false},
        {"MenuItemExportSelectedOnly", "Tylko zaznaczone", true, true, true},
        {"MenuItemCADSetup", "Ustawienia CAD...", true, true, false},
        {"MenuItemCoordinateSets", "Zbiory współrzędnych...", true, true, false},
        {"MenuItemClose", "Zamknij", true, true, false},
        {"MenuItemTransformation", "Transformacja CAD (zmiana układu współrzędnych)", true, true, false},
        {"MenuItemAmbitUnitBorder", "Pobierz granice obrebów ewidencyjnych", true, true, false},
        {"MenuItemContours", "Generowanie warstwic", false, false, false},
        {"MenuItemStayOnTop", "Zawsze na wierzchu", true, true, true},
        {"MenuItemToolbars", "Paski narzędzi", false, false, false},
        {"MenuItemHideWindowToTaskBar", "Chowaj do paska zadań", true, true, true},
        {"MenuItemSwitchRibbon", "Styl menu głównego", true, true, false},
        {"MenuItemMonitorBackgroundTask", "Monitor działań w tle", true, true, false},
        {"MenuItemHelp1", "&Pomoc", true, true, false},
        {"MenuItemCheckUpdates", "&Sprawdź aktualizacje...", true, true, false},
        {"MenuItemAbout", "&O programie...", true, true, false},
    };
    for (const Case &c : cases) {
        const QAction *item = form->MenuItem(QLatin1String(c.Name));
        ASSERT_TRUE(item) << c.Name;
        EXPECT_EQ(item->text(), QString::fromUtf8(c.Caption)) << c.Name;
        EXPECT_EQ(item->isEnabled(), c.Enabled) << c.Name;
        EXPECT_EQ(item->isVisible(), c.Visible) << c.Name;
        EXPECT_EQ(item->isCheckable(), c.Checkable) << c.Name;
    }
    EXPECT_EQ(form->MenuItem(QStringLiteral("MenuItemFindByAttributes"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
    QStringList tops;
    // The whole list is compared, so a missing, extra or moved top menu fails, not just a changed
    // caption. The ampersand in "Po&moc" belongs to the text: it marks the access key.
    for (const QAction *action : form->MainMenu1()->actions())
        tops << action->text();
    EXPECT_EQ(tops, QStringList({"Plik", "Współrzędne", "Atrybuty", "Wektor", "Raster/WMS", "3D", "Analizy", "Widok", "Po&moc"}));
    QStringList import;
    // Object names are compared here rather than captions, so the order is checked independently
    // of the language.
    for (const QAction *action : form->Menu(QStringLiteral("MenuImport"))->actions())
        import << action->objectName();
    EXPECT_EQ(import, QStringList({"MenuItemImportLandXML", "MenuItemImportGML", "MenuItemImportKML", "MenuItemImportSHP",
                                   "MenuItemImportASC", "MenuItemImportOtherFormats"}));
    // Every command of the table that names a menu item finds it in the window.
    for (const TCarthisRibbonCommand &command : TCarthisRibbon::Commands()) {
        // Commands without a bound item are passed over; they have nothing to look up.
        if (!command.BoundItem.isEmpty()) {
            EXPECT_TRUE(form->MenuItem(command.BoundItem)) << command.CmdId << " " << qPrintable(command.BoundItem);
        }
    }
}

TEST_F(CarthisMainTest, RibbonCommandAndMenuItemRunTheSameHandler)
{
    // The switch asks for the ribbon without a settings file being written.
    TCarthisFrm *form = Make({QStringLiteral("/R")});
    ASSERT_TRUE(form->RibbonBuilt());
    EXPECT_EQ(form->MainMenuStyle(), TMainMenuStyle::mmRibbon);
    // The window has not been shown yet, so isVisible would be false in any case; isVisibleTo
    // tells whether the bar would show together with the window.
    EXPECT_FALSE(form->MainMenu1()->isVisibleTo(form)); // the ribbon replaces the menu bar
    struct Case {
        int CmdId;
        const char *Item;
        const char *Dialog;
    };
    const Case cases[] = {
        {902, "MenuItemImportLandXML", "LandXML|*xml multi"}, {903, "MenuItemImportGML", "GML|*.gml;*.xml multi"},
        {904, "MenuItemImportKML", "KML|*.kml multi"},         {905, "MenuItemImportSHP", "ESRI® Shapefile|*.shp multi"},
        {906, "MenuItemImportASC", "ESRI® Grid|*.asc one"},   {907, "MenuItemImportOtherFormats", " multi"},
    };
    // The link needs a drawing target: an editor of the test's own.
    TTalvaneFrm editor;
    // The earlier editor link is dropped first, so that the registration below puts this test's
    // editor in its place.
    SetCadLinkEditor(nullptr);
    RegisterTalvaneCadLinkEditor(&editor);
    for (const Case &c : cases) {
        Dialogs.clear();
        ClickRibbon(c.CmdId);
        form->MenuItem(QLatin1String(c.Item))->trigger();
        // One entry comes from the ribbon click and one from the menu item, and both must be
        // equal. For 906 that is "ESRI® Grid|*.asc one" twice; for 907, whose filter is empty, "
        // multi" twice.
        EXPECT_EQ(Dialogs, QStringList({QString::fromUtf8(c.Dialog), QString::fromUtf8(c.Dialog)})) << c.CmdId;
    }
    // The ribbon's commands are enabled as their menu items are (313, the section wizard, is bound).
    EXPECT_TRUE(TRibbon::ActiveRibbon()->GetCommand(313)->Enabled());
    EXPECT_TRUE(TRibbon::ActiveRibbon()->GetCommand(923)->Enabled());
    EXPECT_TRUE(TRibbon::ActiveRibbon()->GetCommand(911)->Enabled());
    EXPECT_TRUE(TRibbon::ActiveRibbon()->GetCommand(903)->Enabled());

    // The check items: the ribbon entry clicks the menu item, and the menu item's click shows
    // on the ribbon entry.
    form->show();
    QAction *stayOnTop = form->MenuItem(QStringLiteral("MenuItemStayOnTop"));
    // The starting state is read, not assumed: the ribbon click must invert it, and the menu click
    // further down must bring it back.
    const bool before = stayOnTop->isChecked();
    ClickRibbon(927);
    EXPECT_EQ(stayOnTop->isChecked(), !before);
    EXPECT_EQ(CarthisMainTopMost(form), !before);
    auto *entry = dynamic_cast<TRibbonMenuItem *>(TRibbon::ActiveRibbon()->GetCommand(927)->Control());
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->Checked(), !before);
    stayOnTop->trigger();
    EXPECT_EQ(entry->Checked(), before);
    form->MenuItem(QStringLiteral("MenuItemHideWindowToTaskBar"))->trigger();
    EXPECT_TRUE(dynamic_cast<TRibbonMenuItem *>(TRibbon::ActiveRibbon()->GetCommand(928)->Control())->Checked());
    // The item must end checked after a single click, so the test also relies on it starting
    // unchecked.
    ClickRibbon(934);
    EXPECT_TRUE(form->MenuItem(QStringLiteral("MenuItemExportSelectedOnly"))->isChecked());
    // The editor is a local of this test and is destroyed when it ends, so the link must let go of
    // it first.
    SetCadLinkEditor(nullptr);

    // The CAD settings open with the current platform's sheet, from the ribbon as from the menu.
    std::vector<bool> settingsShown;
    // The hook takes the place of the settings window and notes its argument. The previous hook is
    // kept and put back below, because this one refers to a local vector.
    const TCadPlatformSettingsHook previous =
        SetCadPlatformSettingsHook([&settingsShown](bool aAllSheets) { settingsShown.push_back(aAllSheets); });
    ClickRibbon(922);
    form->MenuItem(QStringLiteral("MenuItemCADSetup"))->trigger();
    SetCadPlatformSettingsHook(previous);
    // Two calls, one from the ribbon and one from the menu, each with false: not all sheets are
    // asked for.
    EXPECT_EQ(settingsShown, (std::vector<bool>{false, false}));
}

// Goes through the settings value, the command-line switch and a failing ribbon. The style is what
// was asked for, while RibbonBuilt and the menu bar tell what the window really got, and the two
// differ when the building fails.
TEST_F(CarthisMainTest, MenuOrRibbonByStyle)
{
    struct Case {
        const char *Ini;
        QStringList Arguments;
        bool Broken;
        TMainMenuStyle Style;
        bool Ribbon, MenuBar;
        int SwitchTag;
    };
    // The second row shows the switch winning over Ribbon=0 in the file, and the third shows the
    // ribbon as the default when nothing is stored. In the last row the style stays mmRibbon
    // although the menu bar is what the user sees.
    const Case cases[] = {
        {"[Main]\nRibbon=0\n", {}, false, TMainMenuStyle::mmMenu, false, true, 0},
        {"[Main]\nRibbon=0\n", {QStringLiteral("-r")}, false, TMainMenuStyle::mmRibbon, true, false, 0},
        {"", {}, false, TMainMenuStyle::mmRibbon, true, false, 0},
        {"[Main]\nRibbon=2\n", {}, false, TMainMenuStyle::mmBoth, true, true, 2},
        // A ribbon that cannot be built leaves the classic menu: never a window without commands.
        {"[Main]\nRibbon=1\n", {}, true, TMainMenuStyle::mmRibbon, false, true, 0},
    };
    for (const Case &c : cases) {
        WriteIni(QString::fromUtf8(c.Ini));
        // Both the settings and the factory must be in place before Make, because the ribbon is
        // built in the constructor. A null factory brings back the normal one for the rows that
        // are not broken.
        TCarthisFrm::SetRibbonFactory(c.Broken ? std::make_shared<TCarthisMainBrokenFactory>() : nullptr);
        TCarthisFrm *form = Make(c.Arguments);
        EXPECT_EQ(form->MainMenuStyle(), c.Style) << c.Ini;
        EXPECT_EQ(form->RibbonBuilt(), c.Ribbon) << c.Ini;
        EXPECT_EQ(TRibbon::ActiveRibbon() != nullptr, c.Ribbon) << c.Ini;
        EXPECT_EQ(form->MainMenu1()->isVisibleTo(form), c.MenuBar) << c.Ini;
        EXPECT_EQ(form->MenuItem(QStringLiteral("MenuItemSwitchRibbon"))->data().toInt(), c.SwitchTag) << c.Ini;
        if (c.Broken) {
            EXPECT_FALSE(TCarthisRibbon::LastBuildError().isEmpty());
        }
        form->show();
        // The suffix keeps the picture of the broken ribbon from replacing that of the working
        // one, since both have the same style.
        uitest::SaveArtifact(form, QStringLiteral("CarthisMain_style%1%2").arg(int(c.Style)).arg(c.Broken ? "_broken" : ""));
        // The window is deleted inside the loop so that the next row starts without a ribbon.
        delete form;
        // The window frees the ribbon; nothing is left for the unit's own end.
        EXPECT_EQ(TRibbon::ActiveRibbon(), nullptr);
    }
}

TEST_F(CarthisMainTest, FirstAndLaterShowings)
{
    WriteIni(QStringLiteral("[Main]\nRibbon=0\n[View]\nMenuItemStayOnTop=1\n"));
    // The fake clock moves only when the test advances it, so the two-second delay can be checked
    // to the millisecond without waiting. It has to be set before the window is shown and starts
    // its delay.
    auto clock = std::make_shared<TFakeWaitClock>();
    SetWaitClock(clock);
    // The destructor puts the real clock back however the test is left.
    struct TRestoreClock {
        ~TRestoreClock() { SetWaitClock(nullptr); }
    } restoreClock;
    TCarthisFrm *form = Make({QStringLiteral("/cad:50")});
    int delayed = 0;
    bool onTopDuringDelay = true;
    // The stay-on-top state is sampled inside the callback, because it is switched off just for
    // that time and is on again afterwards.
    form->OnDelayedShow = [&] {
        ++delayed;
        onTopDuringDelay = CarthisMainTopMost(form);
    };
    // Until the first showing the title is the bare name; the showing replaces it with the name
    // and version.
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Carthis"));
    form->show();
    EXPECT_EQ(form->ShowCount(), 1);
    EXPECT_EQ(form->windowTitle(), AppNameVer());
    EXPECT_EQ(form->minimumSize(), form->maximumSize()); // the size is fixed
    EXPECT_EQ(CadPlatform, 50);                          // the link's switches were read
    EXPECT_TRUE(form->StayOnTop());
    EXPECT_TRUE(CarthisMainTopMost(form));
    // 1999 ms must not start the callback and one more must: the delay is exactly 2000 ms.
    clock->Advance(1999);
    EXPECT_EQ(delayed, 0);
    clock->Advance(1);
    EXPECT_EQ(delayed, 1);
    EXPECT_FALSE(onTopDuringDelay); // the start screen shows with stay-on-top off
    EXPECT_TRUE(CarthisMainTopMost(form));

    // A later showing (back from the tray) does not repeat the first one's steps.
    CadPlatform = 0;
    // The title and the platform are set to values the first showing would overwrite, so a
    // repeated step would be noticed.
    form->setWindowTitle(QStringLiteral("changed"));
    form->hide();
    // Changed while the window is hidden: the next showing must read the stored option again, not
    // keep the one it had.
    AppIniWriteBool(QStringLiteral("View"), QStringLiteral("MenuItemStayOnTop"), false);
    form->show();
    EXPECT_EQ(form->ShowCount(), 2);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("changed"));
    EXPECT_EQ(CadPlatform, 0);
    EXPECT_FALSE(form->StayOnTop()); // restored at every showing
    EXPECT_FALSE(CarthisMainTopMost(form));
    clock->Advance(2000);
    // The delayed callback, unlike the title and the switches, runs again after a later showing.
    EXPECT_EQ(delayed, 2);

    // Closing keeps the option for the next start.
    form->MenuItem(QStringLiteral("MenuItemStayOnTop"))->trigger();
    EXPECT_TRUE(form->close());
    // The stored value was set to false above, so true here must have been written after the click
    // on the item.
    EXPECT_TRUE(AppIniReadBool(QStringLiteral("View"), QStringLiteral("MenuItemStayOnTop"), false));
}

TEST_F(CarthisMainTest, ProgramWindowRunsTheStartScreenAfterShowing)
{
    WriteIni(QStringLiteral("[Main]\nRibbon=0\n"));
    // The registered factory is global. It is saved here and put back as soon as the window is
    // made, so other tests do not get this one.
    const TCarthisMainFormFactory previous = CarthisMainFormFactory();
    RegisterCarthisMainForm();
    std::unique_ptr<QWidget> window(CarthisMainFormFactory()());
    SetCarthisMainFormFactory(previous);
    auto *form = dynamic_cast<TCarthisFrm *>(window.get());
    ASSERT_TRUE(form);
    // target gives a pointer only when the stored callable has exactly this type; a lambda would
    // give null. Thus the function can be compared with the start screen's without showing the
    // window or running it.
    void (*const *hook)() = form->OnDelayedShow.target<void (*)()>();
    ASSERT_TRUE(hook);
    EXPECT_EQ(*hook, &TCarthisIntro::Run);
}

TEST_F(CarthisMainTest, WindowRefusingToCloseKeepsProgramAndLink)
{
    WriteIni(QStringLiteral("[Main]\nRibbon=0\n"));
    // Made with the editor, which gives ConnectCad a drawing to connect to.
    TCarthisFrm *form = Make({}, true);
    form->show();
    ASSERT_TRUE(form->Editor());
    ASSERT_TRUE(ConnectCad());
    ASSERT_TRUE(CadConnected);
    QWidget other;
    bool refuse = true;
    int asked = 0;
    // A second window with a close query stands for one that may refuse. The answer is read from
    // refuse at each call, so the same query first blocks the close and later lets it through.
    SetCarthisCloseQuery(&other, [&] {
        ++asked;
        return !refuse;
    });
    other.show();
    form->MenuItem(QStringLiteral("MenuItemClose"))->trigger();
    // The refusal must come before anything is taken down: the window stays visible, and the link
    // and the client application are still there.
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(CadConnected);
    EXPECT_TRUE(GetCadClientApplication());
    refuse = false;
    EXPECT_TRUE(form->close());
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(CadConnected); // closing closes the link
    // Closing ends the link, but the client application and the editor link are looked for after
    // the window is deleted.
    delete form;
    EXPECT_FALSE(GetCadClientApplication());
    EXPECT_FALSE(GetCadLinkEditor());
}

TEST_F(CarthisMainTest, StayOnTopWithSecondWindow)
{
    WriteIni(QStringLiteral("[Main]\nRibbon=0\n[View]\nMenuItemStayOnTop=1\n"));
    TCarthisFrm *form = Make();
    form->show();
    ASSERT_TRUE(CarthisMainTopMost(form));
    QWidget second;
    second.show();
    QApplication::setActiveWindow(&second);
    // Two top-most windows at once: the client must take the main window out of the top-most band,
    // and the active one as well.
    SetWidgetTopMost(&second, true);
    const auto client = GetCadClientApplication();
    ASSERT_TRUE(client);
    EXPECT_TRUE(client->Get_StayOnTop());
    client->DisableStayOnTop();
    EXPECT_FALSE(CarthisMainTopMost(form));
    // Not every platform makes a window active on request, so the second window is judged only
    // when it really became the active one.
    if (QApplication::activeWindow() == &second) {
        EXPECT_FALSE(CarthisMainTopMost(&second));
    }
    client->RestoreStayOnTop();
    EXPECT_TRUE(CarthisMainTopMost(form));
    // Switched off in the menu, the main window leaves the top-most band and stays out.
    form->MenuItem(QStringLiteral("MenuItemStayOnTop"))->trigger();
    EXPECT_FALSE(client->Get_StayOnTop());
    // Restoring brings back what the option says, not what was there before: with the item
    // switched off, the window must not rise again.
    client->RestoreStayOnTop();
    EXPECT_FALSE(CarthisMainTopMost(form));

    // Hiding to the tray needs a tray; without one minimising behaves as usual.
    form->MenuItem(QStringLiteral("MenuItemHideWindowToTaskBar"))->trigger();
    EXPECT_TRUE(form->HideToTray());
    // This part runs just where no tray exists. There the window must stay visible, or the user
    // would have no way to bring it back.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        EXPECT_FALSE(form->TrayIcon1Show());
        EXPECT_TRUE(form->isVisible());
    }
}

TEST_F(CarthisMainTest, PolishOnlyItemsAndPlatformItems)
{
    WriteIni(QStringLiteral("[Main]\nRibbon=0\n"));
    const QStringList polishOnly = {"MenuItemDownloadingNMT", "MenuItemListNetworksOwners",
                                    "MenuItemSelectionNetworksWithoutOwners", "MenuItemListNetworkSections",
                                    "MenuItemGMLParcelInfo", "MenuItemGMLListOfParcels"};
    // English comes first and Polish second, so the run also shows that the items return and that
    // the language of the earlier window leaves nothing behind.
    for (const QString &language : {QStringLiteral("English"), QString()}) {
        UseLanguage(language);
        TCarthisFrm *form = Make();
        // Popping a menu up emits its aboutToShow signal, as a user's click would, and gives its
        // handler the chance to set the items. It is hidden at once, since only the handler's
        // effect matters.
        form->Menu(QStringLiteral("MenuVector"))->popup(QPoint(0, 0));
        form->Menu(QStringLiteral("MenuVector"))->hide();
        form->Menu(QStringLiteral("Menu3D"))->popup(QPoint(0, 0));
        form->Menu(QStringLiteral("Menu3D"))->hide();
        form->Menu(QStringLiteral("MenuAnalysis"))->popup(QPoint(0, 0));
        form->Menu(QStringLiteral("MenuAnalysis"))->hide();
        const bool polish = language.isEmpty();
        EXPECT_EQ(form->Menu(QStringLiteral("MenuGUGiKTools"))->menuAction()->isVisible(), polish);
        for (const QString &name : polishOnly)
            EXPECT_EQ(form->MenuItem(name)->isVisible(), polish) << qPrintable(name) << " " << polish;
        delete form;
    }
    TCarthisFrm *form = Make();
    // The handler is called directly for three platform numbers; with 12 the submenu must be
    // disabled, with 0 and 2 enabled.
    for (const int platform : {0, 2, 12}) {
        CadPlatform = platform;
        form->MenuProcessingPopup();
        EXPECT_EQ(form->Menu(QStringLiteral("MenuItemTagsIntoTexts"))->menuAction()->isEnabled(), platform != 12);
    }
    // The platform is a global and is set back so that later tests do not start with 12.
    CadPlatform = 0;
}

// Follows one editor through its life beside the main window: found by the link and the message
// bus, closed with Cancel and with No, shown again by a transfer and by the menu item. The asked
// list grows through the whole test, so each later count includes the earlier questions.
TEST_F(CarthisMainTest, EditorBesideTheWindowAsksBeforeItCloses)
{
    WriteIni(QStringLiteral("[Main]\nRibbon=0\n"));
    TCarthisFrm *form = Make({}, true);
    form->show();
    TTalvaneFrm *editor = form->Editor();
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_FALSE(editor->frameGeometry().intersects(form->frameGeometry())); // beside the main window
    std::shared_ptr<ICadModelApplication> application;
    ASSERT_TRUE(GetCadModelApplication(application, TCvnCadApplicationPurpose::capAutomatic));
    // The link must hand out the editor's own application object, not a second one over the same
    // drawing.
    EXPECT_EQ(application, editor->CadApplication);
    EXPECT_EQ(CadPlatform, 50);
    // The bus topic of the drawing's entities is answered from the editor's drawing; a request
    // already answered is left as it is.
    TMSB_ICadModelEntitiesWraper request;
    // Publish is expected to deliver before it returns: the request lives on the stack and its
    // answer is read in the next line.
    GetMessageBus().Publish<TMSB_ICadModelEntitiesWraper *>(MSB_CAD_MODEL_ENTITIES_CHANNEL, &request);
    EXPECT_EQ(request.CadModelEntities(), editor->CadDoc->Get_ModelSpace());
    TMSB_ICadModelEntitiesWraper answered;
    const auto own = editor->CadApplication->GetEmptyEntities();
    // This request already carries a set of its own. The editor's subscriber must not replace it,
    // so that another answer given earlier stands.
    answered.SetCadModelEntities(own);
    GetMessageBus().Publish<TMSB_ICadModelEntitiesWraper *>(MSB_CAD_MODEL_ENTITIES_CHANNEL, &answered);
    EXPECT_EQ(answered.CadModelEntities(), own);

    // An unsaved drawing: the editor's close box asks; Cancel keeps it, No hides it.
    editor->CadDoc->Get_ModelSpace()->Add3DPoly(TCadPoint3DArray{{0, 0, 0}, {10, 10, 0}});
    ASSERT_TRUE(editor->HasUnsavedChanges());
    QStringList asked;
    // Prepares the answer for one question. It must be called before each close that is expected
    // to ask, as the close itself waits for the box.
    auto answer = [&asked](TMsgDlgBtn aButton) { AnswerNextMessage(aButton, asked); };
    answer(mbCancel);
    EXPECT_FALSE(editor->close());
    EXPECT_TRUE(editor->isVisible());
    answer(mbNo);
    EXPECT_TRUE(editor->close());
    EXPECT_FALSE(editor->isVisible());
    EXPECT_TRUE(form->Editor()); // hidden, not gone: the link still draws into it
    ASSERT_EQ(asked.size(), 2);
    // The refused line went with the window.
    EXPECT_FALSE(editor->HasUnsavedChanges());
    // Answering No drops the drawn line together with the unsaved mark, so the count starts from 0
    // for the transfer that follows.
    EXPECT_EQ(editor->CadDoc->Get_ModelSpace()->Get_Count(), 0);

    // What the main window sends to the closed editor shows it again; so does its menu item.
    const QAction *show = form->MenuItem(QStringLiteral("MenuItemShowEditor"));
    ASSERT_TRUE(show);
    EXPECT_TRUE(show->isVisible());
    EXPECT_TRUE(show->isEnabled());
    const auto entities = editor->CadApplication->GetEmptyEntities();
    entities->Add3DPoly(TCadPoint3DArray{{500000, 250000, 0}, {500100, 250050, 0}});
    CadLinkServices().TransferEntitiesToCad(entities, true, false, false, QString(), 0);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->CadDoc->Get_ModelSpace()->Get_Count(), 1);
    // The transferred line runs from x 500000 to 500100, far from the origin. The view must reach
    // beyond both ends, so the editor has moved to what was drawn.
    EXPECT_LT(editor->View().MinX(), 500000.0);
    EXPECT_GT(editor->View().MaxX(), 500100.0);
    ASSERT_TRUE(editor->HasUnsavedChanges());
    answer(mbNo);
    EXPECT_TRUE(editor->close());
    EXPECT_EQ(asked.size(), 3);
    form->MenuItem(QStringLiteral("MenuItemShowEditor"))->trigger();
    EXPECT_TRUE(editor->isVisible());

    // Closing the program asks nothing more: the refused drawings are gone.
    EXPECT_TRUE(form->close());
    // Still three: the editor was shown again from the menu but nothing was drawn since, so there
    // is nothing to ask about.
    EXPECT_EQ(asked.size(), 3);
}

// Checks when closing the main window ends the program, with an unsaved drawing in the editor. The
// drawing may be refused before, refused at the end or kept by Cancel, and the window may be
// closed from sight or from the tray.
TEST_F(CarthisMainTest, ProgramEndsWhenTheMainWindowCloses)
{
    WriteIni(QStringLiteral("[Main]\nRibbon=0\n"));
    QStringList asked;
    auto answer = [&asked](TMsgDlgBtn aButton) { AnswerNextMessage(aButton, asked); };
    struct Case
    {
        const char *Name;
        bool EditorClosedFirst; // the editor closed with "No" before the main window
        bool Hidden;            // the main window in the tray, closed from its menu
        TMsgDlgBtn MainAnswer;  // the answer to a question at the main window's close
        int Questions;          // asked at the main window's close
        bool Ends;
    };
    // Refusing the drawing beforehand leaves no question for the main window. Without that one
    // question is asked: No ends the program, Cancel keeps it running.
    const Case cases[] = {
        {"editor refused first", true, false, mbNo, 0, true},
        {"asked at the end, No", false, false, mbNo, 1, true},
        {"asked at the end, Cancel", false, false, mbCancel, 1, false},
        {"closed from the tray", true, true, mbNo, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TCarthisFrm *form = Make({}, true);
        form->show();
        int quits = 0;
        // The callback counts the requests to end and takes the place of really quitting, which
        // would stop the test run.
        WatchCarthisMainForm(form, [&quits] { ++quits; });
        TTalvaneFrm *editor = form->Editor();
        ASSERT_TRUE(editor);
        editor->CadDoc->Get_ModelSpace()->Add3DPoly(TCadPoint3DArray{{0, 0, 0}, {10, 10, 0}});
        if (c.EditorClosedFirst) {
            answer(mbNo);
            ASSERT_TRUE(editor->close());
        }
        if (c.Hidden)
            form->hide();
        // Drops the question asked when the editor was closed first, so that the count below
        // covers the main window's close alone.
        asked.clear();
        // An answer is prepared only where a question is expected; one left unused could answer a
        // box in a later row.
        if (c.Questions > 0)
            answer(c.MainAnswer);
        // A hidden window is closed by its menu item, the way the tray offers it, not by a close
        // box the user cannot see.
        if (c.Hidden)
            form->MenuItem(QStringLiteral("MenuItemClose"))->trigger();
        else
            form->close();
        // Lets posted events run before the quits are counted.
        QCoreApplication::processEvents();
        EXPECT_EQ(asked.size(), c.Questions);
        EXPECT_EQ(quits, c.Ends ? 1 : 0);
        // The window stays visible in the Cancel row alone: there neither Ends nor Hidden is set.
        EXPECT_EQ(form->isVisible(), !c.Ends && !c.Hidden);
        if (c.Ends) {
            // The program's end closes the windows still open (the application's quit does): the
            // answer given stands, nothing asks again.
            auto listening = std::make_shared<bool>(true);
            // Catches a question that should not come: it would be added to asked and fail the
            // count below. The filter looks at a shared flag, so once that is false the unused
            // handler ignores the boxes of later rows; being shared, the flag also outlives this
            // block.
            uitest::OnNextModal([&asked](QWidget *aModal) {
                asked << aModal->windowTitle();
                qobject_cast<TVmMessageDialog *>(aModal)->Button(mbCancel)->click();
            }, nullptr, [listening](QWidget *) { return *listening; });
            editor->close();
            *listening = false;
            EXPECT_EQ(asked.size(), c.Questions);
            EXPECT_FALSE(editor->HasUnsavedChanges());
        }
        if (!c.Ends) {
            // The user keeps the program; a later close ends it.
            answer(mbNo);
            // Cancel left the count of quits at 0, so the second close, answered with No, must
            // bring it to exactly 1.
            form->close();
            QCoreApplication::processEvents();
            EXPECT_EQ(quits, 1);
        }
        // Each row makes its own window, and the pointer in the fixture holds just one, so it is
        // freed here.
        delete form;
    }
}

TEST_F(CarthisMainTest, FixedWindowShowsEveryRibbonTab)
{
    WriteIni(QStringLiteral("[Main]\nRibbon=2\n"));
    TCarthisFrm *form = Make({}, false);
    form->show();
    // Lets the layout settle, since the tab positions are measured below.
    QApplication::processEvents();
    const auto *pages = form->findChild<QTabWidget *>(QStringLiteral("RibbonPages"));
    ASSERT_TRUE(pages);
    // A minimum number of tabs is required first; with no tabs the loop below would check nothing.
    ASSERT_GE(pages->count(), 7);
    // Fixed, and every tab is in sight without the scroll arrows.
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    const QTabBar *tabs = pages->tabBar();
    // A tab is in sight when its right edge lies within the width of the bar. The window's size is
    // fixed, so the user could not widen it to reach a tab cut off.
    for (int i = 0; i < pages->count(); ++i)
        EXPECT_LE(tabs->tabRect(i).right(), tabs->width()) << pages->tabText(i).toStdString();
    EXPECT_LE(form->frameGeometry().width(), 1280);
}

TEST_F(CarthisMainTest, RibbonAndEditorPictures)
{
    WriteIni(QStringLiteral("[Main]\nRibbon=2\n"));
    TCarthisFrm *form = Make({}, true);
    // Replaces the recording picker that Make installed, so this import really reads a file.
    form->FilePicker = ImportFilesGiven({testsupport::DataPath(QStringLiteral("gisformats/gml/wfs20_members.gml"))});
    form->show();
    form->MenuItem(QStringLiteral("MenuItemImportGML"))->trigger();
    TTalvaneFrm *editor = form->Editor();
    ASSERT_TRUE(editor);
    EXPECT_GT(editor->CadDoc->Get_ModelSpace()->Get_Count(), 0);
    // Fits the view to the imported entities and repaints, so the saved picture shows them.
    editor->ZoomAll();
    editor->Redraw(false);
    uitest::SaveArtifact(form, QStringLiteral("CarthisMain_both"));
    uitest::SaveArtifact(editor, QStringLiteral("CarthisMain_editor_gml"));
    // Drops the imported drawing before TearDown deletes the window.
    editor->CloseDrawing();
}

} // namespace

namespace {

TEST_F(CarthisMainTest, AboutMonitorAndStyleChange)
{
    WriteIni(QStringLiteral("[Main]\nRibbon=0\n"));
    TCarthisFrm *form = Make();
    form->show();
    QString about;
    // Registered before the item is triggered, because the dialog blocks until this handler closes
    // it. The class name tells which dialog it was.
    uitest::OnNextModal([&about](QWidget *aModal) {
        about = aModal->metaObject()->className();
        aModal->close();
    });
    form->MenuItem(QStringLiteral("MenuItemAbout"))->trigger();
    EXPECT_EQ(about, QStringLiteral("TAboutBox"));

    form->MenuItem(QStringLiteral("MenuItemMonitorBackgroundTask"))->trigger();
    ASSERT_TRUE(TfrmAsyncItemsList::OpenMonitor());
    EXPECT_TRUE(TfrmAsyncItemsList::OpenMonitor()->isVisible());
    TfrmAsyncItemsList::OpenMonitor()->close();

    // A new style is kept for the next start and the user is told so; the same style is not.
    TRibbonForm ribbonForm(form, TMainMenuStyle::mmMenu);
    EXPECT_EQ(ribbonForm.GetForm(), form);
    QStringList told;
    // The filter lets this handler act on message boxes alone, so another modal window would not
    // be taken for the restart notice.
    uitest::OnNextModal([&told](QWidget *aModal) {
        told << aModal->findChild<QLabel *>(QStringLiteral("Message"))->text();
        aModal->close();
    }, nullptr, [](QWidget *aModal) { return qobject_cast<TVmMessageDialog *>(aModal) != nullptr; });
    // The object starts with mmMenu, so mmBoth is a change: it is stored as 2 and the user is
    // told. The second call sets the same style and adds no message, so told holds one text.
    ribbonForm.SetMainMenuStyle(TMainMenuStyle::mmBoth);
    EXPECT_EQ(ribbonForm.GetMainMenuStyle(), TMainMenuStyle::mmBoth);
    // The default of -1 is none of the stored styles, so a missing entry cannot pass for 2.
    EXPECT_EQ(AppIniReadInteger(QStringLiteral("Main"), QStringLiteral("Ribbon"), -1), 2);
    ribbonForm.SetMainMenuStyle(TMainMenuStyle::mmBoth);
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains(QStringLiteral("wymaga ponownego uruchomienia"))) << qPrintable(told[0]);
}

} // namespace

namespace {

// Records which pick a parcel job asks for, and cancels it.
class TCarthisParcelPicks : public testsupport::TRecordingCadApplication
{
public:
    // Holds the kinds of pick in the order they were asked for. Since every pick is refused, a
    // list with a single entry also shows that the job gave up instead of asking for something
    // else.
    QStringList Asked;
    bool GetPoint(const QString &, TCadPoint3D &) override
    {
        Asked << QStringLiteral("point");
        return false;
    }
    bool GetEntity(const QString &, std::shared_ptr<ICadModelEntity> &) override
    {
        Asked << QStringLiteral("entity");
        return false;
    }
    bool GetRect(const QString &, TCadPoint3D &, TCadPoint3D &) override
    {
        Asked << QStringLiteral("rectangle");
        return false;
    }
};

} // namespace

TEST_F(CarthisMainTest, ParcelItemsStartTheirJobs)
{
    TCarthisFrm *form = Make();
    auto link = std::make_shared<testsupport::TRecordingCadLink>();
    auto picks = std::make_shared<TCarthisParcelPicks>();
    link->Application = picks;
    // The recording link must be in place before the items are triggered; the jobs then reach the
    // refusing picks and not a real drawing.
    SetCadLinkServices(link);
    QStringList titles;
    // Takes the place of the progress window: it runs the work at once, listens to the progress
    // messages while it runs and returns the closing code, so the job is finished when trigger
    // returns.
    TKvoGeoportal2Callback::SetProgressWindow([&](const QString &, const QString &, std::function<void()> aWork) {
        int result = 0;
        const quintptr handle = GetMessageBus().Subscribe<TMSB_ProgressBar *>(
            MSB_PROGRESS_BAR_CHANNEL, [&](TMSB_ProgressBar *const &aMessage) {
                titles << aMessage->Title();
                // Zero means the message does not close the window; another value is kept as the
                // result of the run.
                if (aMessage->CloseWindow())
                    result = int(aMessage->CloseWindow());
            });
        aWork();
        // The subscriber refers to the local result, so it must be removed before this function
        // returns.
        GetMessageBus().Unsubscribe(handle);
        return result;
    });
    struct Case
    {
        const char *Item;
        const char *Pick;
    };
    const Case cases[] = {
        {"MenuItemGUGiKToolsDownloadingPlot", "point"},
        {"mnuZaznaczenie", "rectangle"},
        {"mnuPobierzDzialkiNaLinii", "entity"},
        {"mnuPobierzDzialkiPoligon", "entity"},
    };
    for (const Case &c : cases) {
        picks->Asked.clear();
        titles.clear();
        QAction *item = form->MenuItem(QLatin1String(c.Item));
        ASSERT_TRUE(item) << c.Item;
        EXPECT_TRUE(item->isEnabled()) << c.Item;
        item->trigger();
        EXPECT_EQ(picks->Asked, QStringList{QLatin1String(c.Pick)}) << c.Item;
        // The job closes its window with code 2 (no pick), under the item's caption.
        EXPECT_EQ(titles, QStringList{item->text().remove(QLatin1Char('&'))}) << c.Item;
    }
    // The replacement refers to the local list of titles, so it is taken out before the test ends.
    TKvoGeoportal2Callback::SetProgressWindow(nullptr);
}

TEST_F(CarthisMainTest, GeoportalWfsItemsPassTheirLayerAndAskForAPlace)
{
    TCarthisFrm *form = Make();
    auto link = std::make_shared<testsupport::TRecordingCadLink>();
    auto picks = std::make_shared<TCarthisParcelPicks>();
    link->Application = picks;
    SetCadLinkServices(link);
    // The six boundary items carry their layer as the tag; each asks for a point.
    const struct {
        const char *Item;
        int Tag;
    } boundaries[] = {{"MenuItemWojewodztwoBorder", 5}, {"MenuItemPowiatBorder", 4}, {"MenuItemGminaBorder", 3},
                      {"MenuItemCityBorder", 2},        {"MenuItemRecordUnitBorder", 1}, {"MenuItemAmbitUnitBorder", 0}};
    for (const auto &c : boundaries) {
        picks->Asked.clear();
        QAction *item = form->MenuItem(QLatin1String(c.Item));
        ASSERT_TRUE(item) << c.Item;
        EXPECT_TRUE(item->isEnabled()) << c.Item;
        // The number kept in the item's data selects the layer: 5 for MenuItemWojewodztwoBorder
        // down to 0 for MenuItemAmbitUnitBorder. A swapped number would fetch another kind of
        // border while the pick looked the same.
        EXPECT_EQ(item->data().toInt(), c.Tag) << c.Item;
        item->trigger();
        EXPECT_EQ(picks->Asked, QStringList{QStringLiteral("point")}) << c.Item;
    }
    // The place names ask for a rectangle.
    picks->Asked.clear();
    QAction *names = form->MenuItem(QStringLiteral("MenuItemGUGiKToolsDownloadingGeographicNames"));
    ASSERT_TRUE(names);
    EXPECT_TRUE(names->isEnabled());
    names->trigger();
    // A boundary needs one point, while the names are taken from an area, hence another kind of
    // pick.
    EXPECT_EQ(picks->Asked, QStringList{QStringLiteral("rectangle")});
}

TEST_F(CarthisMainTest, TerrainCommandsAreBound)
{
    TCarthisFrm *form = Make({}, false);
    for (const char *name : {"MenuItemCreatingNMT", "MenuItemVolumeCalculations", "MenuItemTerrainBalanceInBuffer",
                             "MenuItemTerrainBalanceAll"}) {
        const QAction *item = form->MenuItem(QLatin1String(name));
        ASSERT_TRUE(item) << name;
        EXPECT_TRUE(item->isEnabled()) << name;
    }
    // The terrain-model command opens its dialog; cancelled, it ends there.
    QString shown;
    // The timer is set before the item is triggered and fires inside the dialog's own event loop,
    // as trigger does not return while the dialog is open. With no dialog open the name stays
    // empty and the check below fails.
    QTimer::singleShot(0, [&shown] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            shown = dialog->objectName();
            dialog->reject();
        }
    });
    form->MenuItem(QStringLiteral("MenuItemCreatingNMT"))->trigger();
    EXPECT_EQ(shown, QStringLiteral("frmNMTcreatorView"));

    // The point tables window shows the main window's collection.
    QAction *sets = form->MenuItem(QStringLiteral("MenuItemCoordinateSets"));
    ASSERT_TRUE(sets);
    EXPECT_TRUE(sets->isEnabled());
    sets->trigger();
    TfrmGeoTableCollectionView *view = GeoTableCollectionViewWindow();
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->GeoTables, form->GeoTables());
    // The view points to the main window's collection of tables, so it is deleted before that
    // window.
    delete view;

    // The sheet download asks the CAD program for the area; none picked ends with the message.
    QAction *nmt = form->MenuItem(QStringLiteral("MenuItemDownloadingNMT"));
    ASSERT_TRUE(nmt);
    EXPECT_TRUE(nmt->isEnabled());
    auto link = std::make_shared<testsupport::TRecordingCadLink>();
    auto picks = std::make_shared<TCarthisParcelPicks>();
    link->Application = picks;
    SetCadLinkServices(link);
    QString message;
    // The texts of all labels are gathered, so the check does not depend on which label holds the
    // message. A dialog is rejected and another kind of window closed, because either would keep
    // trigger waiting.
    uitest::OnNextModal([&message](QWidget *aWindow) {
        for (const QLabel *label : aWindow->findChildren<QLabel *>())
            message += label->text();
        if (auto *dialog = qobject_cast<QDialog *>(aWindow))
            dialog->reject();
        else
            aWindow->close();
    });
    nmt->trigger();
    // The area is asked for once; the recorder refuses it, which leads to the message checked
    // next.
    EXPECT_EQ(picks->Asked, QStringList{QStringLiteral("rectangle")});
    EXPECT_TRUE(message.contains(QStringLiteral("Nie wskazano obszaru"))) << qPrintable(message);
}

TEST_F(CarthisMainTest, RoadItemShowsTheOneRoadWindowWithTheCombinedPointTable)
{
    TCarthisFrm *form = Make({}, false);
    QAction *item = form->MenuItem(QStringLiteral("MenuItemRoad"));
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->isEnabled());
    item->trigger();
    const QList<TRoadFrm *> windows = form->findChildren<TRoadFrm *>();
    ASSERT_EQ(windows.size(), 1);
    TRoadFrm *road = windows.first();
    // Shown without a modal loop, the main window's combined table given to it.
    EXPECT_TRUE(road->isVisible());
    EXPECT_FALSE(road->isModal());
    // The addresses are compared: the road window must work on the main window's table itself, so
    // that points added there are seen, not on a copy.
    EXPECT_EQ(road->GeoTable, &form->GeoTables()->Table());
    EXPECT_FALSE(road->ButtonDrawCrossbars->isEnabled());
    road->close();
    item->trigger();
    // Closing only hides the road window. The second click must show the same object, so what the
    // user entered is not lost to a fresh window.
    EXPECT_EQ(form->findChildren<TRoadFrm *>(), QList<TRoadFrm *>{road});
    EXPECT_TRUE(road->isVisible());
    road->close();
}

namespace {

// The client application of the wizard's test: records the texts of its messages.
class TCarthisWizardMessages : public ICadClientApplication
{
public:
    // Notes the text and answers at once, so that no box opens and waits for a click.
    int MessageDlg(const QString &Msg, TMsgDlgType, TMsgDlgButtons, int) override
    {
        Messages << Msg;
        return 1;
    }
    // The remaining calls do nothing: the interface requires them, and the test looks at the
    // messages alone.
    void AppBringToFront(bool) override {}
    void AppSendToBack(bool) override {}
    void DisableStayOnTop() override {}
    void RestoreStayOnTop() override {}
    bool Get_StayOnTop() override { return false; }
    QStringList Messages;
};

} // namespace

TEST_F(CarthisMainTest, CrossSectionWizardWarnsWithoutSelectedLines)
{
    TCarthisFrm *form = Make({}, false);
    QAction *item = form->MenuItem(QStringLiteral("MenuItemCrossSectionWizard"));
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->isEnabled());
    // The drawing has entities but nothing is selected: the warning, and no dialog.
    auto link = std::make_shared<testsupport::TRecordingCadLink>();
    if (!link->Application->ActiveDocument)
        link->Application->ActiveDocument = CmDocument::Create();
    // A line is put in the drawing without being selected, so the warning must come from the empty
    // selection and not from an empty drawing.
    link->Application->ActiveDocument->Get_ModelSpace()->AddPolyline({{0, 0, 0}, {10, 0, 0}});
    SetCadLinkServices(link);
    auto client = std::make_shared<TCarthisWizardMessages>();
    // Set after the window is made, because the main window registers a client of its own, which
    // this one has to replace.
    SetCadClientApplication(client);
    item->trigger();
    ASSERT_EQ(client->Messages.size(), 1);
    EXPECT_EQ(client->Messages.first(),
              QStringLiteral("Brak zaznaczonych elementów. Zaznacz linie przekrojów i spróbuj ponownie."));
    // After the warning the command must stop: a wizard dialog left open would show here.
    EXPECT_FALSE(QApplication::activeModalWidget());
}

TEST_F(CarthisMainTest, CrossSectionEditorItemOpensANewWindowOnEveryClick)
{
    TCarthisFrm *form = Make({}, false);
    QAction *item = form->MenuItem(QStringLiteral("MenuItemCrossSectionEditor"));
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->isEnabled());
    // Looks through the top-level windows, as these have no parent to search from, and counts the
    // visible ones, so a hidden leftover is not taken for an opened window.
    auto sectionWindows = [] {
        QList<TCrossSectionFrm *> found;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *s = qobject_cast<TCrossSectionFrm *>(w); s && s->isVisible())
                found << s;
        return found;
    };
    item->trigger();
    item->trigger();
    const QList<TCrossSectionFrm *> windows = sectionWindows();
    // Two clicks must give two separate windows, unlike the road item, which shows its one window
    // again.
    ASSERT_EQ(windows.size(), 2);
    EXPECT_NE(windows[0], windows[1]);
    for (TCrossSectionFrm *w : windows) {
        // Without owner, with the main window's combined table, and the section editors registered.
        EXPECT_EQ(w->parent(), nullptr);
        EXPECT_EQ(w->GeoTable, &form->GeoTables()->Table());
        // With no owner to free it, the window has to delete itself when it is closed.
        EXPECT_TRUE(w->testAttribute(Qt::WA_DeleteOnClose));
        // An untouched new section closes without a question.
        EXPECT_TRUE(w->close());
    }
    // Deletion on close is only posted, and no event loop runs here to carry it out. It is sent by
    // hand, after which the pointers in windows must no longer be used.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(sectionWindows().isEmpty());
}
