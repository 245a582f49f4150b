// The program's ribbon: the command table as the built ribbon shows it (ids, owners, captions,
// help and video popups), the groups in another language, "@" keys, the binding of commands to
// the menu items' handlers, the main-menu style ([Main] "Ribbon", "/R", the style dialog), a
// ribbon that cannot be built, and freeing the ribbon once.
#include "AppIniFile.h"
#include "CarthisRibbon.h"
#include "DebugLog.h"
#include "Lang.h"
#include "RibbonVcl.h"
#include "RibonSwitch.h"
#include "SysErrors.h"
#include "VelmoraApplication.h"

#include "TestSupport.h"
#include "UiTestSupport.h"

#include <QAction>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

namespace {

// Stands in for the main window: every callback the ribbon makes is appended to a list the tests
// compare. Style is what the ribbon is told, Stored is what it hands back. The two are kept apart
// on purpose: SetMainMenuStyle leaves Style as it was, so a stored style can be checked without
// changing the next answer.
class TCarthisRecordingForm : public TCarthisRibbon::IForm
{
public:
    QWidget *GetForm() override { return &Window; }
    void ExecuteHelp(TExecuteHelpType aHelpType, int aCmdId) override { Help.emplace_back(aHelpType, aCmdId); }
    void OnCommand(const IRibbonResultPtr &aResult) override { Commands.push_back(aResult->GetCmdId()); }
    TMainMenuStyle GetMainMenuStyle() override { return Style; }
    void SetMainMenuStyle(TMainMenuStyle aStyle) override { Stored.push_back(aStyle); }

    // Held by value, so the window lives exactly as long as the form object. TearDown therefore
    // has to finish the ribbon before it drops Form.
    QMainWindow Window;
    std::vector<std::pair<TExecuteHelpType, int>> Help;
    std::vector<int> Commands;
    TMainMenuStyle Style = TMainMenuStyle::mmBoth;
    std::vector<TMainMenuStyle> Stored;
};

// A factory whose controls cannot be made: the ribbon cannot be built.
class TCarthisBrokenFactory : public TVclFactory
{
public:
    // Throws instead of returning null, so the build stops at the first command that asks for a
    // control. The command's number ends the message, which is why the checks match only the text
    // before it.
    IVclControl *CreateControl(QObject *, TCommand *aCommand) override
    {
        throw TRibbon::ERibbonException(QStringLiteral("no control for command %1").arg(aCommand->CmdId()));
    }
};

// Gives each test its own folder, an empty settings file, the Polish default language and a fresh
// form, but no ribbon: a test builds that itself once its settings and language are in place.
class CarthisRibbonTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // All the paths below lie in this folder. If it could not be made, the fatal failure skips
        // the test body but TearDown still runs, with Form null.
        ASSERT_TRUE(Dir.isValid());
        // The path is given without an extension; WriteIni writes Carthis.ini beside it.
        InitAppIniFile(Dir.filePath(QStringLiteral("Carthis")));
        WriteIni(QString());
        UseLanguage(QString(), QString());
        Form = std::make_shared<TCarthisRecordingForm>();
        Form->Window.resize(513, 103);
    }
    void TearDown() override
    {
        // The ribbon goes first, while the window it was built on still exists. A test may already
        // have finished the ribbon; another call then does nothing.
        TCarthisRibbon::FinishRibbon();
        TRbnPopupMenu::CloseAll();
        Form.reset();
        // The language object is global to the process, so without this step a test that chose
        // English would pass it on to the next one.
        UseLanguage(QString(), QString());
        DoneDebugLog();
        DoneAppIniFile();
    }

    // Replaces the whole settings file; nothing of the earlier text is kept. Tests also call it in
    // the middle of a run and expect the next read to give the new values.
    void WriteIni(const QString &aText)
    {
        // Closed before the bytes change on disk, so that settings already opened from the old
        // file are not used for the new one.
        CloseAppIniFile();
        testsupport::WriteFileBytes(Dir.filePath(QStringLiteral("Carthis.ini")), aText.toUtf8());
    }
    // A language other than Polish with its language file; empty: back to Polish.
    void UseLanguage(const QString &aName, const QString &aLanguageFile)
    {
        // Removed every time, so that an empty name really leaves no language chosen. For
        // "English" the file is written again with Name=English, together with English.lng.
        const QString languages = Dir.filePath(QStringLiteral("Languages.ini"));
        QFile::remove(languages);
        // Drops the language file of an earlier call before the new choice is read; otherwise its
        // translations could outlive the switch back to Polish.
        GlobalLanguage()->SetLanguageFile(QString());
        if (!aName.isEmpty()) {
            testsupport::WriteFileBytes(languages, QStringLiteral("[Language]\nName=%1\n").arg(aName).toUtf8());
            testsupport::WriteFileBytes(Dir.filePath(aName + QStringLiteral(".lng")), aLanguageFile.toUtf8());
        }
        // Has to come last, since the files it depends on are written or removed just above.
        InitLanguageAndHelp(QString(), QString());
    }

    // Uses EXPECT because a function that returns a value cannot hold a fatal ASSERT. Callers
    // therefore check the result for null before they use it.
    TRibbon *Build()
    {
        EXPECT_TRUE(TCarthisRibbon::InitRibbon(Form));
        return TRibbon::ActiveRibbon();
    }

    static std::vector<int> ChildIds(TCommand *aCommand)
    {
        // A missing command gives an empty list, so a group that was not built shows up as a
        // mismatch and not as a crash. The ids keep the order of Childs(), and comparisons with a
        // full list check that order too.
        std::vector<int> ids;
        if (aCommand)
            for (const auto &child : aCommand->Childs())
                ids.push_back(child->CmdId());
        return ids;
    }

    // A click on the command's control as the user makes it.
    static void Click(TRibbon *aRibbon, int aCmdId)
    {
        // A fatal failure here leaves only Click; the calling test goes on.
        TCommand *command = aRibbon->GetCommand(aCmdId);
        ASSERT_NE(command, nullptr) << aCmdId;
        // The kind of control decides how the click is made: a button is clicked through Qt, a
        // menu entry through its own handler. The variable item, declared in the second condition,
        // is still in scope in the branches after it, where it may be null.
        if (auto *button = dynamic_cast<TRibbonButton *>(command->Control()))
            button->click();
        else if (auto *item = dynamic_cast<TRibbonMenuItem *>(command->Control()); item && item->SubMenu())
            item->AllOnClick(item); // an entry with entries of its own opens them
        else if (item && item->OnClick)
            item->OnClick(item);
        else
            FAIL() << "no clickable control for " << aCmdId;
    }

    QTemporaryDir Dir;
    std::shared_ptr<TCarthisRecordingForm> Form;
};

// The null check stands in the loop condition, so a command without a popup gives an empty list
// and compares equal to an expected empty one.
QStringList CarthisRibbonPopupCaptions(TRbnPopupMenu *aMenu)
{
    QStringList captions;
    for (int i = 0; aMenu && i < aMenu->Count(); ++i)
        captions << aMenu->GetItems(i)->CaptionLabel()->text();
    return captions;
}

} // namespace

TEST_F(CarthisRibbonTest, EveryRowStandsUnderItsOwnerWithItsCaption)
{
    TRibbon *ribbon = Build();
    ASSERT_NE(ribbon, nullptr);
    // Walks the table and not the built ribbon, so a row that was dropped during the build is
    // found. This holds in Polish, where no row is left out.
    for (const TCarthisRibbonCommand &row : TCarthisRibbon::Commands()) {
        SCOPED_TRACE(row.CmdId);
        TCommand *command = ribbon->GetCommand(row.CmdId);
        ASSERT_NE(command, nullptr);
        // Two owner numbers are not looked up as commands: 0 stands for the ribbon's top level and
        // 900 for its main menu. Any other number is the id of another row, for example 102 under
        // 101.
        TCommand *owner = row.Owner == 0 ? ribbon->Commands()
                          : row.Owner == 900 ? ribbon->MainMenu()
                                             : ribbon->GetCommand(row.Owner);
        ASSERT_NE(owner, nullptr);
        const std::vector<int> siblings = ChildIds(owner);
        EXPECT_NE(std::find(siblings.begin(), siblings.end(), row.CmdId), siblings.end());
        // A built group is expected to have an empty caption, whatever its row holds; the other
        // kinds show the row's text unchanged, including a carriage return.
        EXPECT_EQ(command->Caption(), row.Kind == TCarthisCmdKind::ckGroup ? QString() : row.Caption);
    }
}

TEST_F(CarthisRibbonTest, TableCases)
{
    struct Case {
        int Id;
        int Owner;
        const char *Caption;
        int HelpId;
        bool Movie;
        const char *BoundItem;
    };
    // One row reads: id, owner, caption, help topic (0 for none), whether there is a video, and
    // the bound menu item (empty for none). So 102 stands under 101, has topic 4 and a video, and
    // is bound to MenuItemMirevuWindow, while 320 has an item but neither topic nor video.
    const Case cases[] = {
        {102, 101, "Operacje na\rwspółrzędnych", 4, true, "MenuItemMirevuWindow"},
        {105, 101, "Sprawdź\rukład", 12, false, "MenuItemCheckCoordinateDrawingSystem"},
        {301, 330, "Kreśl\r", 19, false, ""},
        {320, 302, "Przetwarzanie atrybutów bloków na teksty", 0, false, "MenuItemMapProcessingsBlockAttributesIntoText"},
        {326, 302, "Ukryj zaznaczone elementy", 80, false, "MenuItemMapProcessingHideSelectedElements"},
        {342, 327, "Pobierz działki z GUGiK ULDK", 66, true, ""},
        {353, 327, "Pobierz granice obrębów ewidencyjnych", 75, false, "MenuItemAmbitUnitBorder"},
        {630, 606, "Informacje o działce wg danych EGiB z GML", 0, false, "MenuItemGMLParcelInfo"},
        {905, 901, "ESRI® Shapefile", 0, false, "MenuItemImportSHP"},
        {923, 900, "Zbiory Współrzędnych", 9, true, "MenuItemCoordinateSets"},
        {-3, 924, "Styl menu głównego", 0, false, ""},
        {-101, 900, "-", 0, false, ""},
        {930, 925, "Pomoc", 51, false, "MenuItemHelp1"},
        {200, 0, "Atrybuty", 14, true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Id);
        const TCarthisRibbonCommand *row = TCarthisRibbon::FindCommand(c.Id);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->Owner, c.Owner);
        EXPECT_EQ(row->Caption, QString::fromUtf8(c.Caption));
        EXPECT_EQ(TCarthisRibbon::GetHelpId(c.Id), c.HelpId);
        // Only the presence of an address is compared here, since the table of cases holds a yes
        // or no and not the address.
        EXPECT_EQ(!TCarthisRibbon::GetMovieURL(c.Id).isEmpty(), c.Movie);
        EXPECT_EQ(row->BoundItem, QString::fromUtf8(c.BoundItem));
    }
    // An id that is not in the table gives 0, the same answer as a command without help.
    EXPECT_EQ(TCarthisRibbon::GetHelpId(12345), 0);

    // Fifteen commands have a video; 341 and 342 share one; a setting replaces an address.
    std::vector<int> movies;
    for (const TCarthisRibbonCommand &row : TCarthisRibbon::Commands())
        if (!TCarthisRibbon::GetMovieURL(row.CmdId).isEmpty())
            movies.push_back(row.CmdId);
    // The ids come in table order and not sorted, which is why 923 stands before 102. A row moved
    // in the table changes this list.
    EXPECT_EQ(movies, (std::vector<int>{923, 102, 103, 104, 106, 200, 312, 315, 323, 341, 342, 402, 403, 404, 503}));
    EXPECT_EQ(TCarthisRibbon::GetMovieURL(341), TCarthisRibbon::GetMovieURL(342));
    EXPECT_TRUE(TCarthisRibbon::GetMovieURL(102).startsWith(QLatin1String("https://")));
    // The setting is written under 341 but read back through 342, which proves that the shared
    // address is looked up by one key for both commands.
    WriteIni(QStringLiteral("[Movies]\n341=https://video.example/uldk\n"));
    EXPECT_EQ(TCarthisRibbon::GetMovieURL(342), QStringLiteral("https://video.example/uldk"));
}

TEST_F(CarthisRibbonTest, HelpAndVideoPopups)
{
    TRibbon *ribbon = Build();
    ASSERT_NE(ribbon, nullptr);
    const QString topic = QStringLiteral("Przejdź do instrukcji");
    const QString movie = QStringLiteral("Obejrzyj film");
    struct Case {
        int Id;
        QStringList Entries;
    };
    // The entries follow from the help number and the video: 102 has both and gets two entries,
    // 105 has topic 12 only and gets one, 320 has neither and gets none. The topic always stands
    // before the film.
    const Case cases[] = {
        {105, {topic}}, {102, {topic, movie}}, {320, {}}, {630, {}}, {923, {topic, movie}}, {901, {topic}},
        {312, {topic, movie}}, {603, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Id);
        TCommand *command = ribbon->GetCommand(c.Id);
        ASSERT_NE(command, nullptr);
        TRbnPopupMenu *popup = nullptr;
        // The popup hangs on different members for a button and for a menu entry. For any other
        // control, or none, popup stays null and only the emptiness of a newly created popup is
        // checked.
        if (auto *button = dynamic_cast<TRibbonButton *>(command->Control()))
            popup = button->RightClickMenu();
        else if (auto *item = dynamic_cast<TRibbonMenuItem *>(command->Control()))
            popup = item->MyPopupMenu();
        else
            EXPECT_EQ(command->CreateHelpPopup().IsEmpty(), c.Entries.isEmpty());
        // Drop-down buttons are left out because no popup was taken from them above; comparing the
        // null pointer would wrongly give an empty list for a command such as 901 if it had such a
        // control.
        if (command->Control() && !dynamic_cast<TRibbonBaseDropdownButton *>(command->Control())) {
            EXPECT_EQ(CarthisRibbonPopupCaptions(popup), c.Entries);
        }
    }

    // The popup's entries ask the form for the command's topic or video.
    auto *button = dynamic_cast<TRibbonButton *>(ribbon->GetCommand(102)->Control());
    ASSERT_NE(button, nullptr);
    // The popup is opened again before each choice. Entry 1 is the film and entry 0 the topic, and
    // choosing the film first makes the expected record run movie, then topic.
    button->RightClickMenu()->Popup(0, 0);
    button->RightClickMenu()->GetItems(1)->AllOnClick(button);
    button->RightClickMenu()->Popup(0, 0);
    button->RightClickMenu()->GetItems(0)->AllOnClick(button);
    EXPECT_EQ(Form->Help, (std::vector<std::pair<TExecuteHelpType, int>>{{TExecuteHelpType::ehMovie, 102},
                                                                          {TExecuteHelpType::ehTopic, 102}}));
}

TEST_F(CarthisRibbonTest, PolishOnlyCommandsAndGroupsByLanguage)
{
    struct Case {
        QString Language;
        std::map<int, std::vector<int>> Groups;
    };
    // The lists are compared whole and in order. In English the group 330 loses 327, 501 loses
    // 503, and 601 loses 603 and 606; the entries that remain close up without changing places.
    const Case cases[] = {
        {QString(), {{330, {301, 302, 327, 328}}, {501, {502, 503, 504}}, {601, {602, 603, 604, 605, 606}}}},
        {QStringLiteral("English"), {{330, {301, 302, 328}}, {501, {502, 504}}, {601, {602, 604, 605}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Language.toStdString());
        // The English language file is empty here, so the differences come from the language's
        // name and not from any translated text.
        UseLanguage(c.Language, QString());
        TRibbon *ribbon = Build();
        ASSERT_NE(ribbon, nullptr);
        for (const auto &[group, items] : c.Groups)
            EXPECT_EQ(ChildIds(ribbon->GetCommand(group)), items) << group;
        // These commands must exist exactly when the language is Polish. Each of them is checked
        // in both rounds, so one that is missing everywhere fails as well.
        for (const int polishOnly : {341, 346, 345, 620, 630})
            EXPECT_EQ(ribbon->GetCommand(polishOnly) != nullptr, c.Language.isEmpty()) << polishOnly;
        // Commands for every language stay, the main menu whole.
        EXPECT_NE(ribbon->GetCommand(322), nullptr);
        EXPECT_EQ(ChildIds(ribbon->MainMenu()), (std::vector<int>{901, 910, 920, -101, 921, 922, 923, -102, 924, 925,
                                                                  -103, 926}));
        // Needed before the next round: building a ribbon while one exists raises
        // EAssertionFailed.
        TCarthisRibbon::FinishRibbon();
    }
}

TEST_F(CarthisRibbonTest, TranslatedCaptionsAndAtKeys)
{
    // A caption is stored under CarthisRibbon and the id, a description under the same key with an
    // "A" at the end. A value that starts with "@" is not the text itself but a key in
    // [Translations]: 102 holds @CoordOps and so reads "Coordinate operations".
    UseLanguage(QStringLiteral("English"),
                QStringLiteral("[Messages]\n"
                               "CarthisRibbon102=@CoordOps\n"
                               "CarthisRibbon105=@NoSuchKey\n"
                               "CarthisRibbon106A=Manage coordinate systems.\n"
                               "CarthisRibbon900=File\n"
                               "CarthisRibbon-1=Open the manual\n"
                               "[Translations]\n"
                               "CoordOps=Coordinate operations\n"));
    struct Case {
        int Id;
        bool Description;
        QString Expected;
    };
    const Case cases[] = {
        {102, false, QStringLiteral("Coordinate operations")},
        {105, false, QStringLiteral("Sprawdź\rukład")}, // the key has no text: the Polish default
        {106, true, QStringLiteral("Manage coordinate systems.")},
        {104, false, QStringLiteral("Transformacja\rCAD")},
        {902, true, QString()}, // no description and none translated: stays empty
    };
    for (const Case &c : cases) {
        const TCarthisRibbonCommand *row = TCarthisRibbon::FindCommand(c.Id);
        ASSERT_NE(row, nullptr);
        // Caption and description are looked up by separate calls, each with the row's own Polish
        // text as the fallback. For 104 nothing is translated, so the fallback comes back
        // unchanged.
        EXPECT_EQ(c.Description ? TCarthisRibbon::RibbonDescription(c.Id, row->Description)
                                : TCarthisRibbon::RibbonCaption(c.Id, row->Caption),
                  c.Expected)
            << c.Id;
    }
    TRibbon *ribbon = Build();
    ASSERT_NE(ribbon, nullptr);
    // The same texts are now read from the built controls, which shows that the build uses the
    // lookup and not the raw row.
    EXPECT_EQ(ribbon->GetCommand(102)->Control()->GetCaption(), QStringLiteral("Coordinate operations"));
    EXPECT_EQ(ribbon->GetCommand(106)->Control()->GetDescription(), QStringLiteral("Manage coordinate systems."));
    // The id -1 gives the first popup line. The film line has no translation in this file, so it
    // keeps its Polish text beside the English one.
    EXPECT_EQ(ribbon->HelpLine1(), QStringLiteral("Open the manual"));
    EXPECT_EQ(ribbon->HelpLine2(), QStringLiteral("Obejrzyj film"));
    auto *pages = dynamic_cast<TRibbonPageControl *>(ribbon->MainPages());
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->tabText(0), QStringLiteral("File"));
}

TEST_F(CarthisRibbonTest, RibbonClicksRunTheMenuItemsHandlers)
{
    TRibbon *ribbon = Build();
    ASSERT_NE(ribbon, nullptr);
    // The window's menu items; some share one handler, which tells them apart by the sender.
    const std::map<QString, QString> sharedHandlers = {
        {QStringLiteral("MenuItemRecordUnitBorder"), QStringLiteral("MenuItemGminaBorderClick")},
        {QStringLiteral("MenuItemWojewodztwoBorder"), QStringLiteral("MenuItemGminaBorderClick")},
        {QStringLiteral("MenuItemPowiatBorder"), QStringLiteral("MenuItemGminaBorderClick")},
        {QStringLiteral("MenuItemGminaBorder"), QStringLiteral("MenuItemGminaBorderClick")},
        {QStringLiteral("MenuItemCityBorder"), QStringLiteral("MenuItemGminaBorderClick")},
        {QStringLiteral("MenuItemAmbitUnitBorder"), QStringLiteral("MenuItemGminaBorderClick")},
        {QStringLiteral("MenuItemExportSHP"), QStringLiteral("MenuItemExportClick")},
        {QStringLiteral("MenuItemExportGML"), QStringLiteral("MenuItemExportClick")},
        {QStringLiteral("MenuItemExportGeoJson"), QStringLiteral("MenuItemExportClick")},
        {QStringLiteral("MenuItemMapProcessingTextMaskOn"), QStringLiteral("MenuItemMapProcessingTextMaskClick")},
        {QStringLiteral("MenuItemMapProcessingTextMaskOff"), QStringLiteral("MenuItemMapProcessingTextMaskClick")},
    };
    std::vector<std::pair<QString, QObject *>> runs; // handler, sender
    std::map<QString, QAction *> items;
    std::map<QString, TRibbon::TNotifyEvent> handlers;
    for (const TCarthisRibbonCommand &row : TCarthisRibbon::Commands()) {
        // Several rows may name the same menu item; one action serves them all, so a second row
        // must not replace the first one's action and handler.
        if (row.BoundItem.isEmpty() || items.contains(row.BoundItem))
            continue;
        // The window owns the action, so the map holds plain pointers that stay valid for the
        // whole test.
        auto *action = new QAction(row.Caption, &Form->Window);
        action->setObjectName(row.BoundItem);
        action->setCheckable(row.Clicked);
        const auto shared = sharedHandlers.find(row.BoundItem);
        const QString handler = shared != sharedHandlers.end() ? shared->second : row.BoundItem + QStringLiteral("Click");
        // The handler's name is copied because it is local to this round of the loop, while runs
        // is taken by reference and has to outlive every click below.
        handlers[row.BoundItem] = [&runs, handler](QObject *aSender) { runs.emplace_back(handler, aSender); };
        // The menu runs the same handler with the item as sender.
        QObject::connect(action, &QAction::triggered, action,
                         [action, h = handlers[row.BoundItem]] { h(action); });
        items[row.BoundItem] = action;
    }
    // The binding asks for items by name and gets an action with its handler; for an unknown name
    // it gets an empty pair. The result is the number of rows bound, which is compared with a
    // count made independently below.
    const int bound = TCarthisRibbon::BindMenuItems([&](const QString &aName) {
        const auto it = items.find(aName);
        return it == items.end() ? TCarthisRibbon::TMenuItemHandler{}
                                 : TCarthisRibbon::TMenuItemHandler{it->second, handlers[aName]};
    });

    int expectedBindings = 0;
    for (const TCarthisRibbonCommand &row : TCarthisRibbon::Commands()) {
        if (row.BoundItem.isEmpty())
            continue;
        SCOPED_TRACE(row.CmdId);
        QAction *action = items[row.BoundItem];
        // Rows marked Clicked are not counted as bindings, because their action is clicked itself
        // instead of having its handler called.
        if (!row.Clicked)
            ++expectedBindings;
        // Emptied before each click, so that exactly one entry afterwards means exactly one
        // handler call, with nothing left from the row before.
        runs.clear();
        Click(ribbon, row.CmdId);
        if (row.CmdId == 925) {
            // An entry with its own entries only opens them.
            EXPECT_TRUE(runs.empty());
            continue;
        }
        const QString handler =
            sharedHandlers.contains(row.BoundItem) ? sharedHandlers.at(row.BoundItem) : row.BoundItem + QStringLiteral("Click");
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].first, handler);
        // The sender has to be the menu item and not the ribbon's control. Six border items share
        // MenuItemGminaBorderClick, which could not tell them apart otherwise.
        EXPECT_EQ(runs[0].second, action);
        // The menu item's own click runs the very same handler.
        const bool checked = action->isChecked();
        runs.clear();
        action->trigger();
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0], std::make_pair(handler, static_cast<QObject *>(action)));
        // The check items are clicked themselves: their check follows the ribbon's click.
        if (row.Clicked) {
            EXPECT_NE(action->isChecked(), checked);
        }
    }
    EXPECT_EQ(bound, expectedBindings);
    // Bound commands never reach the form's result handler; the others do.
    EXPECT_TRUE(Form->Commands.empty());
    Click(ribbon, 106 /* bound */);
    // Sends a result straight to the ribbon, without a control, for an id that has no binding. The
    // record then holds 1929 alone, so the click on 106 just before it left nothing there.
    ribbon->DispatchResult(TRibbonResultFactory::CreateOnClickResult(929 + 1000, 0));
    EXPECT_EQ(Form->Commands, (std::vector<int>{929 + 1000}));
}

TEST_F(CarthisRibbonTest, MainMenuStyleFromSettingsAndSwitch)
{
    struct Case {
        QStringList Arguments;
        QString Ini;
        TMainMenuStyle Expected;
    };
    // Without a switch the number decides: 0 is the menu, 2 is both, and a missing or unknown
    // value such as 7 falls back to the ribbon. The switch wins over the file, with "/" or "-", in
    // either case and at any place among the arguments, but only as a whole word: "/Rx" with
    // Ribbon=0 stays with the menu.
    const Case cases[] = {
        {{}, QString(), TMainMenuStyle::mmRibbon},
        {{}, QStringLiteral("[Main]\nRibbon=0\n"), TMainMenuStyle::mmMenu},
        {{}, QStringLiteral("[Main]\nRibbon=2\n"), TMainMenuStyle::mmBoth},
        {{QStringLiteral("/R")}, QStringLiteral("[Main]\nRibbon=0\n"), TMainMenuStyle::mmRibbon},
        {{QStringLiteral("/cad:12"), QStringLiteral("-r")}, QStringLiteral("[Main]\nRibbon=2\n"), TMainMenuStyle::mmRibbon},
        {{QStringLiteral("/r")}, QStringLiteral("[Main]\nRibbon=0\n"), TMainMenuStyle::mmRibbon},
        {{QStringLiteral("/Rx")}, QStringLiteral("[Main]\nRibbon=0\n"), TMainMenuStyle::mmMenu},
        {{}, QStringLiteral("[Main]\nRibbon=7\n"), TMainMenuStyle::mmRibbon},
    };
    for (const Case &c : cases) {
        WriteIni(c.Ini);
        EXPECT_EQ(CarthisMainMenuStyle(c.Arguments), c.Expected) << c.Arguments.join(' ').toStdString() << " "
                                                                 << c.Ini.toStdString();
    }
    StoreCarthisMainMenuStyle(TMainMenuStyle::mmBoth);
    // The default of -1 tells a key that was not written from a stored style, since no style in
    // these cases has that number.
    EXPECT_EQ(AppIniReadInteger(QStringLiteral("Main"), QStringLiteral("Ribbon"), -1), 2);
    EXPECT_EQ(CarthisMainMenuStyle({}), TMainMenuStyle::mmBoth);
}

TEST_F(CarthisRibbonTest, StyleDialogFromTheRibbonsMainMenu)
{
    TRibbon *ribbon = Build();
    ASSERT_NE(ribbon, nullptr);
    // Set after the build and before the click, so the dialog has to ask the form for the style
    // when it opens.
    Form->Style = TMainMenuStyle::mmBoth;
    // Cancel changes nothing.
    std::vector<bool> shown;
    // Registered before the click, because the click opens a modal dialog and comes back only when
    // that dialog has closed.
    uitest::OnNextModal([&](QWidget *aDialog) {
        auto *frame = aDialog->findChild<TfrmRibbonSwitch *>();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(aDialog->windowTitle(), QStringLiteral("Wybierz styl menu głównego"));
        EXPECT_EQ(aDialog->size(), QSize(565, 294));
        EXPECT_EQ(frame->State(), TMainMenuStyle::mmBoth);
        // Visibility is asked relative to the frame, so the answer does not depend on whether the
        // windows around it are shown. For mmBoth only the third picture is expected.
        shown = {frame->Image1->isVisibleTo(frame), frame->Image2->isVisibleTo(frame), frame->Image3->isVisibleTo(frame)};
        uitest::SaveArtifact(aDialog, QStringLiteral("carthis_ribbon_style_dialog"));
        frame->BitBtn2->click();
    });
    Click(ribbon, -3);
    EXPECT_EQ(shown, (std::vector<bool>{false, false, true}));
    EXPECT_TRUE(Form->Stored.empty());
    // The style command is dealt with by the ribbon itself and does not arrive at the form as an
    // ordinary command.
    EXPECT_TRUE(Form->Commands.empty());

    // OK passes the chosen style on.
    uitest::OnNextModal([&](QWidget *aDialog) {
        auto *frame = aDialog->findChild<TfrmRibbonSwitch *>();
        ASSERT_NE(frame, nullptr);
        // The radio button is found by its object name; item 0 is the classic menu. The state and
        // the picture have to change at the click, before OK is pressed.
        auto *menu = frame->findChild<QRadioButton *>(QStringLiteral("RadioGroup1Item0"));
        ASSERT_NE(menu, nullptr);
        menu->click();
        EXPECT_EQ(frame->State(), TMainMenuStyle::mmMenu);
        EXPECT_TRUE(frame->Image1->isVisibleTo(frame));
        EXPECT_FALSE(frame->Image3->isVisibleTo(frame));
        frame->BitBtn1->click();
    });
    Click(ribbon, -3);
    // A single entry covers both rounds: the cancelled dialog stored nothing, and OK stored its
    // style once.
    EXPECT_EQ(Form->Stored, (std::vector<TMainMenuStyle>{TMainMenuStyle::mmMenu}));
}

TEST_F(CarthisRibbonTest, RibbonThatCannotBeBuiltKeepsTheMenuAndSaysWhy)
{
    // The log is switched on in the settings before InitDebugLog is called, so that the failed
    // build has a log to write to.
    WriteIni(QStringLiteral("[DEBUG]\nlog=1\n"));
    InitDebugLog(QStringLiteral("Carthis"));
    // Set to zero first, so that the height checked further down can only come from the failed
    // InitRibbon call.
    Form->Window.setMinimumHeight(0);
    // The factory's exception does not leave InitRibbon: it becomes a false result, a text in
    // LastBuildError and a line in the log, and no ribbon stays active.
    EXPECT_FALSE(TCarthisRibbon::InitRibbon(Form, std::make_shared<TCarthisBrokenFactory>()));
    EXPECT_EQ(TRibbon::ActiveRibbon(), nullptr);
    EXPECT_TRUE(TCarthisRibbon::LastBuildError().contains(QLatin1String("no control for command")))
        << TCarthisRibbon::LastBuildError().toStdString();
    const QByteArray log = testsupport::ReadFileBytes(DebugLogFileName());
    EXPECT_TRUE(log.contains("Ribbon not built (no control for command")) << log.constData();
    // The form keeps its classic menu whatever the style, and room for a ribbon all the same.
    EXPECT_GE(Form->Window.minimumHeight(), RibbonScaledPixels(126));
    struct Case {
        TMainMenuStyle Style;
        bool Built;
        bool MenuBar;
    };
    // The menu bar is hidden in one case only: the ribbon style with a ribbon that was really
    // built. If the build failed, the same style keeps the bar, so the user is not left without
    // commands.
    const Case cases[] = {
        {TMainMenuStyle::mmRibbon, false, true}, {TMainMenuStyle::mmRibbon, true, false},
        {TMainMenuStyle::mmBoth, true, true},    {TMainMenuStyle::mmBoth, false, true},
        {TMainMenuStyle::mmMenu, false, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CarthisKeepsMenuBar(c.Style, c.Built), c.MenuBar) << int(c.Style) << c.Built;

    // Nothing is left behind: the next attempt builds.
    EXPECT_TRUE(TCarthisRibbon::InitRibbon(Form));
    EXPECT_TRUE(TCarthisRibbon::LastBuildError().isEmpty());
}

TEST_F(CarthisRibbonTest, InitOnceFinishOnce)
{
    Form->Window.setMinimumHeight(0);
    TRibbon *ribbon = Build();
    ASSERT_NE(ribbon, nullptr);
    EXPECT_GE(Form->Window.minimumHeight(), RibbonScaledPixels(126));
    // A second call is refused while a ribbon exists, and the refusal must leave the first ribbon
    // in place as the active one.
    EXPECT_THROW(TCarthisRibbon::InitRibbon(Form), EAssertionFailed);
    EXPECT_EQ(TRibbon::ActiveRibbon(), ribbon);

    int destroyed = 0;
    // The counter is captured by reference and the connection has no context object, so the ribbon
    // has to be destroyed before this test returns; both ribbons here are.
    QObject::connect(ribbon, &QObject::destroyed, [&] { ++destroyed; });
    TCarthisRibbon::FinishRibbon();                // the main window's destruction
    TCarthisRibbon::FinishRibbon();                // the unit's shut-down
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(TCarthisRibbon::MainForm(), nullptr);

    // A window destroyed with its ribbon leaves nothing for FinishRibbon either.
    auto window = std::make_unique<QMainWindow>();
    // Lets the ribbon be built on a window that the test owns and can delete by itself, while the
    // form object lives on. Target is a plain pointer and owns nothing.
    struct TWindowForm : TCarthisRecordingForm {
        QWidget *Target = nullptr;
        QWidget *GetForm() override { return Target; }
    };
    auto windowForm = std::make_shared<TWindowForm>();
    windowForm->Target = window.get();
    ASSERT_TRUE(TCarthisRibbon::InitRibbon(windowForm));
    destroyed = 0;
    QObject::connect(TRibbon::ActiveRibbon(), &QObject::destroyed, [&] { ++destroyed; });
    // Deleting the window takes the ribbon with it. ActiveRibbon must then be null, or the
    // FinishRibbon call below would reach a destroyed object; the counter staying at 1 shows that
    // it does not.
    window.reset();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(TRibbon::ActiveRibbon(), nullptr);
    TCarthisRibbon::FinishRibbon();
    EXPECT_EQ(destroyed, 1);
}

TEST_F(CarthisRibbonTest, PicturesOfTheCommandsAndTwoLineCaptions)
{
    // Every button, menu button and menu entry of the pages has a picture of its own size only.
    for (const TCarthisRibbonCommand &row : TCarthisRibbon::Commands()) {
        SCOPED_TRACE(row.CmdId);
        const bool pageCommand = row.Kind == TCarthisCmdKind::ckBigButton || row.Kind == TCarthisCmdKind::ckMenuButton
                                 || row.Kind == TCarthisCmdKind::ckMenuEntry;
        // Rows of the other kinds, such as groups, must have no picture in either size, so a stray
        // picture file is noticed as well as a missing one.
        if (!pageCommand) {
            if (row.CmdId != 101) { // the test program's own resources have one for 101
                EXPECT_FALSE(TCarthisRibbon::PictureExists(row.CmdId, TSizeType::stSmall));
                EXPECT_FALSE(TCarthisRibbon::PictureExists(row.CmdId, TSizeType::stBig));
            }
            continue;
        }
        // Menu entries use the small picture, buttons and menu buttons the big one. Command 104 is
        // a big button, so its 32 by 32 picture exists and its small one is null.
        const TSizeType own = row.Kind == TCarthisCmdKind::ckMenuEntry ? TSizeType::stSmall : TSizeType::stBig;
        EXPECT_TRUE(TCarthisRibbon::PictureExists(row.CmdId, own));
        EXPECT_FALSE(TCarthisRibbon::Picture(row.CmdId, own).isNull());
    }
    EXPECT_EQ(TCarthisRibbon::Picture(104, TSizeType::stBig).size(), QSize(32, 32));
    EXPECT_TRUE(TCarthisRibbon::Picture(104, TSizeType::stSmall).isNull());

    Form->Window.resize(900, 300);
    TRibbon *ribbon = Build();
    ASSERT_NE(ribbon, nullptr);
    // The window is shown and the waiting events are handled before anything is captured, so that
    // the layout and painting have taken place.
    Form->Window.show();
    QCoreApplication::processEvents();
    auto *button = dynamic_cast<TRibbonButton *>(ribbon->GetCommand(104)->Control());
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->icon().isNull());
    // A carriage return breaks the caption into two lines; one at the end keeps an empty line.
    EXPECT_EQ(button->text(), QStringLiteral("Transformacja\nCAD"));
    EXPECT_FALSE(button->text().contains(QLatin1Char('\r')));
    auto *menuButton = dynamic_cast<TRibbonBaseDropdownButton *>(ribbon->GetCommand(301)->Control());
    ASSERT_NE(menuButton, nullptr);
    // A drop-down button keeps its text on an inner button. The caption "Kreśl\r" becomes
    // "Kreśl\n" there: the trailing break is turned into a line feed and not trimmed.
    EXPECT_EQ(menuButton->Button()->text(), QStringLiteral("Kreśl\n"));
    auto *entry = dynamic_cast<TRibbonMenuItem *>(ribbon->GetCommand(310)->Control());
    ASSERT_NE(entry, nullptr);
    EXPECT_FALSE(entry->PictureImage()->pixmap().isNull());
    uitest::SaveArtifact(&Form->Window, QStringLiteral("carthis_ribbon"));
    // The menu is opened, and its events handled, before it is captured as a picture of its own.
    menuButton->OpenDropDown();
    QCoreApplication::processEvents();
    uitest::SaveArtifact(menuButton->DropDownMenu(), QStringLiteral("carthis_ribbon_draw_menu"));
}
