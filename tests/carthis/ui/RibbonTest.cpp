// The ribbon: the builder's checks, what Build makes of a description, the click dispatch, the
// help popups, the group layout, the main-menu tab, drop-down and menu buttons, the pictures
// from the resources, and pictures of a sample ribbon with its popups.
#include "RibbonMain.h"
#include "RibbonVcl.h"

#include "UiTestSupport.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using B = TRibbon::TBuilder;

// Collects what a ribbon reports, in the order it arrives. The handler keeps a pointer to this
// object, so a recorder must stay alive and in place for as long as a ribbon built with it can
// still report a click.
struct TRecorder {
    std::vector<int> Results;
    std::vector<std::pair<TExecuteHelpType, int>> Help;
    TRibbonResultEvent Handler()
    {
        return [this](const IRibbonResultPtr &aResult) {
            Results.push_back(aResult->GetCmdId());
            // A result of another kind gives a null pointer here. EXPECT_TRUE records the failure
            // but lets the lambda run on, so the tag is read only behind the check that follows.
            auto click = std::dynamic_pointer_cast<IRibbonOnClickResult>(aResult);
            EXPECT_TRUE(click);
            // Buttons and check boxes report tag 0, menu entries their own id.
            if (click) {
                EXPECT_TRUE(click->GetTag() == 0 || click->GetTag() == aResult->GetCmdId());
            }
        };
    }
};

// The picture is looked up by the command's own id, so a command needs a resource of its own in
// the size asked for. For a missing one ReadPngFromResources throws ERibbonException, as the
// resource test below shows with the big picture of 103.
QPixmap Resource(TCommand *aCommand, TSizeType aSize)
{
    return TRibbon::ReadPngFromResources(aCommand->CmdId(), aSize, TPictureType::ptNormal);
}

// The sample ribbon: a main menu with a submenu and dividers, two pages, groups with big and
// small buttons, a check box, a drop-down button, a menu button with a submenu, an empty group.
B::Ptr SampleBuilder(QWidget *aForm, TRecorder &aRecorder)
{
    // Owners must be described before what they own, because the builder checks the owner's id at
    // each call. Main-menu entries name their owner last, with 0 for the main menu itself, so 903
    // with owner 902 lands in the submenu of 902. Pages, groups and buttons name it first. A
    // button owned by another button, such as 111 under 110 or 123 under 122, becomes a menu entry
    // and not a button of the group.
    auto builder = B::Create(aForm, aRecorder.Handler());
    // Help requests are stored as pairs of help kind and command id. The recorder is captured by
    // reference, so the rule for its lifetime holds here too.
    builder->WithHelp([&aRecorder](TExecuteHelpType aType, int aId) { aRecorder.Help.emplace_back(aType, aId); },
                      QString(), QString())
        .WithMainMenu(900)
        .AddMainMenu(901, "Nowy rysunek", "Zaczyna pusty dokument", 0)
        .AddMainMenu(902, "Eksportuj", "Zapisuje rysunek w innym formacie", 0)
        .AddMainMenu(903, "Do KML", "Google Earth", 902)
        .AddMainMenu(904, "Do GML", "", 902)
        .AddMainMenuDivider(0)
        .AddMainMenu(905, "Zakończ", "", 0)
        .AddPage(1, "Import")
        .AddGroup(1, 10, "Pliki")
        .AddButton(10, 101, TSizeType::stBig, "Importuj GML", "Działki i budynki z pliku GML")
        .AddButton(10, 102, TSizeType::stBig, "Importuj LandXML", "Powierzchnie i linie")
        .AddButton(10, 103, TSizeType::stSmall, "Shapefile", "Warstwy SHP")
        .AddButton(10, 104, TSizeType::stSmall, "KML", "")
        .AddCheckBox(10, 105, "Podgląd", "Pokazuje podgląd")
        .AddGroup(1, 11, "Usługi")
        .AddDropdownButton(11, 110, "Działki", "Pobiera działki")
        .AddButton(110, 111, TSizeType::stSmall, "Po punkcie", "Działka wskazana punktem")
        .AddButton(110, 112, TSizeType::stSmall, "Wzdłuż linii", "Działki przecięte linią")
        .AddMenuButton(11, 120, "Eksport", "Eksport rysunku")
        .AddButton(120, 121, TSizeType::stSmall, "Shapefile", "Zapis do SHP")
        .AddButton(120, 122, TSizeType::stSmall, "Formaty GDAL", "")
        .AddButton(122, 123, TSizeType::stSmall, "GeoJSON", "")
        .AddButton(122, 124, TSizeType::stSmall, "GML", "")
        .AddGroup(1, 12, "Pusta")
        .AddPage(2, "Narzędzia")
        .AddGroup(2, 20, "Pomoc")
        .AddButton(20, 201, TSizeType::stBig, "O programie", "")
        .CreateHelpPopup(201, {})
        .AddPopup(101, 1001, "Ustawienia importu")
        .WithOnCreateProcs(
            [](TRibbon *, TCommand *aCommand) {
                // Pictures are asked for only where the tests rely on a resource: 101 and 102 have
                // a big one, 103 and 900 a small one. The size passed to Resource and the size
                // passed to PictureAssign have to agree. A new id in either condition needs a
                // matching resource, or reading its picture throws.
                if (aCommand->CmdId() == 101 || aCommand->CmdId() == 102)
                    aCommand->PictureAssign([](TCommand *c) { return Resource(c, TSizeType::stBig); },
                                            TSizeType::stBig, TPictureType::ptNormal);
                if (aCommand->CmdId() == 103 || aCommand->CmdId() == 900)
                    aCommand->PictureAssign([](TCommand *c) { return Resource(c, TSizeType::stSmall); },
                                            TSizeType::stSmall, TPictureType::ptNormal);
            },
            nullptr);
    return builder;
}

// Each test gets a fresh form and recorder. The ribbon is not a member: a test builds it, holds
// the plain pointer and deletes it at the end, which also clears TRibbon::ActiveRibbon for the
// tests that expect none.
class RibbonTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Form.resize(900, 300);
        auto *layout = new QVBoxLayout(&Form);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addStretch(1);
    }
    // The list of open popups belongs to the class and not to one ribbon, so a menu left open by
    // one test would still be listed in the next. The main-menu test expects that list to be empty
    // before it clicks.
    void TearDown() override { TRbnPopupMenu::CloseAll(); }

    TRibbon *BuildSample()
    {
        TRibbon *ribbon = SampleBuilder(&Form, Recorder)->Build();
        // The form has to be shown and its pending events handled before a test reads positions or
        // sends mouse clicks, since isVisible is false for the children of a hidden form and
        // layouts are settled by events.
        Form.show();
        QCoreApplication::processEvents();
        return ribbon;
    }

    // Gives null both when no command has the id and when its control is of another class. One
    // check against null therefore proves that the command exists and that Build chose the
    // expected kind of control for it.
    template<class T>
    T *Control(TRibbon *aRibbon, int aId)
    {
        TCommand *command = aRibbon->GetCommand(aId);
        return command ? dynamic_cast<T *>(command->Control()) : nullptr;
    }

    QWidget Form;
    TRecorder Recorder;
};

QStringList Captions(TRbnPopupMenu *aMenu)
{
    // Dividers are counted as items too and show up as "-", so a list of captions also tells where
    // a menu is divided.
    QStringList captions;
    for (int i = 0; i < aMenu->Count(); ++i)
        captions << aMenu->GetItems(i)->CaptionLabel()->text();
    return captions;
}

} // namespace

// Each wrong call must throw at once, while the description is being made, and the message must
// name the id at fault: the missing owner for a bad owner, the repeated id for a duplicate. Ids
// share one space, so a button cannot reuse the id of a page.
TEST(RibbonBuilder, RejectsMissingOwnersAndDuplicateIds)
{
    QWidget form;
    TRecorder recorder;
    struct Case {
        const char *what;
        std::function<void(B &)> add;
        QString message;
    };
    const Case cases[] = {
        {"group of a missing page", [](B &b) { b.AddGroup(5, 50, "G"); }, "Command 5 not exists !"},
        {"duplicate page", [](B &b) { b.AddPage(1, "P").AddPage(1, "Q"); }, "Command 1 exists !"},
        {"duplicate across kinds", [](B &b) { b.AddPage(1, "P").AddGroup(1, 10, "G").AddButton(10, 1, TSizeType::stBig, "x", ""); },
         "Command 1 exists !"},
        {"button of a missing group", [](B &b) { b.AddPage(1, "P").AddButton(7, 70, TSizeType::stSmall, "x", ""); },
         "Command 7 not exists !"},
        {"size of a missing entry", [](B &b) { b.SetSize(8, 3); }, "Command 8 not exists !"},
        {"help of a missing entry", [](B &b) { b.CreateHelpPopup(9, {}); }, "Command 9 not exists !"},
        {"popup of a missing entry", [](B &b) { b.AddPopup(11, 12, "x"); }, "Command 11 not exists !"},
        {"menu entry of a missing owner", [](B &b) { b.WithMainMenu(900).AddMainMenu(901, "x", "", 950); },
         "Command 950 not exists !"},
    };
    for (const Case &c : cases) {
        // A new builder for each case keeps the ids of one case from clashing with those of the
        // next. Several cases add page 1, which would be a duplicate in a shared builder.
        auto builder = B::Create(&form, recorder.Handler());
        try {
            c.add(*builder);
            // Reached only when the call above did not throw. The failure is recorded without
            // leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const TRibbon::ERibbonException &e) {
            EXPECT_EQ(e.Message(), c.message) << c.what;
        }
    }
    // A main-menu entry needs the main menu first; the builder needs a form and a handler.
    EXPECT_THROW(B::Create(&form, recorder.Handler())->AddMainMenu(901, "x", "", 0), TRibbon::ERibbonException);
    EXPECT_THROW(B::Create(nullptr, recorder.Handler()), TRibbon::ERibbonException);
    EXPECT_THROW(B::Create(&form, nullptr), TRibbon::ERibbonException);
}

TEST(RibbonBuilder, EntriesAndDividers)
{
    QWidget form;
    TRecorder recorder;
    auto builder = B::Create(&form, recorder.Handler());
    builder->WithMainMenu(900).AddMainMenuDivider(0).AddMainMenu(901, "Plik", "", 0).AddMainMenuDivider(901);
    builder->AddPage(1, "P").AddGroup(1, 10, "G").AddButton(10, 101, TSizeType::stBig, "B", "");
    builder->SetSize(101, 7).CreateHelpPopup(101, {TExecuteHelpType::ehMovie}).AddPopup(101, 1001, "Więcej");
    const auto &e = builder->Entries();
    // The seven entries stand in the order of the calls: 0 main menu 900, 1 divider -100, 2 entry
    // 901, 3 divider -101, 4 page 1, 5 group 10, 6 button 101. SetSize, CreateHelpPopup and
    // AddPopup change the entry of 101 and add none of their own.
    ASSERT_EQ(e.size(), 7u);
    EXPECT_EQ(e[0].CmdType, TCommandType::ctMainMenu);
    EXPECT_EQ(e[1].CmdId, -100);
    EXPECT_EQ(e[1].CmdOwner, 900); // owner 0 stands for the main menu
    EXPECT_EQ(e[1].Caption, QString("-"));
    // Dividers get their ids from one counter for the whole builder, going down from -100,
    // whatever their owner. The first, under the main menu, took -100, so this one under 901 gets
    // -101.
    EXPECT_EQ(e[3].CmdId, -101);
    EXPECT_EQ(e[3].CmdOwner, 901);
    EXPECT_EQ(e[6].Width, 7);
    EXPECT_EQ(e[6].CreateHelpPopup, TExecuteHelpTypes{TExecuteHelpType::ehMovie});
    ASSERT_EQ(e[6].PopupMenu.size(), 1u);
    EXPECT_EQ(e[6].PopupMenu[0].CmdId, 1001);
    // CreateHelpPopup was never called for the group, so this is the default: all kinds of help.
    // An empty set has to be passed explicitly to have none, as the sample does for 201.
    EXPECT_EQ(e[5].CreateHelpPopup, TExecuteHelpTypes::All());
    EXPECT_EQ(e[4].Size, TSizeType::stSmall); // pages are small

    // Dividers run down to -200, no further.
    auto many = B::Create(&form, recorder.Handler());
    many->WithMainMenu(900);
    // The first pass gives -100 and the 101st gives -100 - 100 = -200, the last id allowed. The
    // next call after the loop would need -201 and has to throw.
    for (int i = 0; i < 101; ++i)
        many->AddMainMenuDivider(0);
    EXPECT_EQ(many->Entries().back().CmdId, -200);
    EXPECT_THROW(many->AddMainMenuDivider(0), TRibbon::ERibbonException);
}

TEST_F(RibbonTest, BuildMakesTheTreesAndControls)
{
    TRibbon *ribbon = BuildSample();
    ASSERT_NE(ribbon, nullptr);
    EXPECT_EQ(TRibbon::ActiveRibbon(), ribbon);
    EXPECT_EQ(ribbon->MainPanel()->height(), 126);
    EXPECT_EQ(ribbon->Height(), 126);
    EXPECT_EQ(ribbon->HelpLine1(), QString("Przejdź do instrukcji")); // empty texts keep the defaults
    EXPECT_EQ(ribbon->HelpLine2(), QString("Obejrzyj film"));

    // Pages, groups and items in order; the empty group stands with its caption.
    TCommand *root = ribbon->Commands();
    // Only the two pages hang under this root. The main menu has a tree of its own, reached
    // through MainMenu().
    ASSERT_EQ(root->Childs().size(), 2u);
    TCommand *import = root->Childs()[0].get();
    ASSERT_EQ(import->Childs().size(), 3u);
    TCommand *empty = import->Childs()[2].get();
    EXPECT_EQ(empty->Caption(), QString("Pusta"));
    EXPECT_FALSE(empty->IsSubCommands());
    auto *pages = dynamic_cast<TRibbonPageControl *>(ribbon->MainPages());
    ASSERT_NE(pages, nullptr);
    QStringList groupCaptions;
    // Widget 0 belongs to the main-menu tab, so the first described page, "Import", is at index 1.
    // Without a main menu the indices of the pages would not be shifted.
    for (auto *group : pages->widget(1)->findChildren<TRibbonGroup *>())
        groupCaptions << group->GetCaption();
    EXPECT_EQ(groupCaptions, QStringList({"Pliki", "Usługi", "Pusta"}));

    // Sub-commands of a menu button are buttons with caption and help set only.
    TCommand *gdal = ribbon->GetCommand(122);
    ASSERT_NE(gdal, nullptr);
    EXPECT_EQ(gdal->CmdType(), TCommandType::ctButton);
    EXPECT_EQ(gdal->Caption(), QString("Formaty GDAL"));
    EXPECT_TRUE(gdal->IsSubCommands());
    TCommand *shp = ribbon->GetCommand(121);
    // The sample describes 121 with the text "Zapis do SHP", so the empty description shows that
    // this text is not carried over to the entry of a menu button.
    EXPECT_TRUE(shp->Description().isEmpty());
    EXPECT_EQ(shp->Width(), 0);
    EXPECT_EQ(shp->CreateHelpPopup(), TExecuteHelpTypes::All());
    EXPECT_EQ(ribbon->GetCommand(124)->Caption(), QString("GML"));

    // GetCommand: pages first, then the main menu; never a root.
    EXPECT_EQ(ribbon->GetCommand(900), nullptr);
    EXPECT_EQ(ribbon->GetCommand(0), nullptr);
    ASSERT_NE(ribbon->GetCommand(903), nullptr);
    EXPECT_EQ(ribbon->GetCommand(903)->CmdType(), TCommandType::ctMainMenu);
    // The sample has a single main-menu divider, which therefore got the first divider id. It can
    // be found as a command even though the main menu does not display it.
    EXPECT_EQ(ribbon->GetCommand(-100)->Caption(), QString("-"));
    EXPECT_EQ(ribbon->GetCommand(12345), nullptr);
    EXPECT_NE(root->CmdId(), 0); // an unnamed root matches no id

    // Controls by kind.
    EXPECT_NE(Control<TRibbonButton>(ribbon, 101), nullptr);
    EXPECT_NE(Control<TRibbonCheckBox>(ribbon, 105), nullptr);
    EXPECT_NE(Control<TRibbonDropdownButton>(ribbon, 110), nullptr);
    EXPECT_NE(Control<TRibbonMenuButton>(ribbon, 120), nullptr);
    EXPECT_NE(Control<TRibbonMenuItem>(ribbon, 111), nullptr); // sub-controls are menu entries
    // The icon is there because the creation callback of the sample assigned the big picture of
    // 101. A null icon here would mean that the callback or the resource was not used.
    EXPECT_FALSE(Control<TRibbonButton>(ribbon, 101)->icon().isNull());

    delete ribbon;
    EXPECT_EQ(TRibbon::ActiveRibbon(), nullptr);
}

// The builder accepts both descriptions, since it only checks that the owner's id exists. Build is
// what finds that the owner is of the wrong kind, and it answers with null instead of an
// exception.
TEST_F(RibbonTest, BuildFailsCleanly)
{
    struct Case {
        const char *what;
        std::function<void(B &)> describe;
    };
    const Case cases[] = {
        {"item owned by a page", [](B &b) { b.AddPage(1, "P").AddButton(1, 101, TSizeType::stBig, "B", ""); }},
        {"group under a group", [](B &b) { b.AddPage(1, "P").AddGroup(1, 10, "G").AddGroup(10, 11, "H"); }},
    };
    for (const Case &c : cases) {
        auto builder = B::Create(&Form, Recorder.Handler());
        c.describe(*builder);
        // Counted after the builder is made and before Build, with findChildren going through all
        // levels. An equal count afterwards proves that the controls made before the failure were
        // removed again.
        const int children = Form.findChildren<QWidget *>().size();
        EXPECT_EQ(builder->Build(), nullptr) << c.what;
        EXPECT_EQ(TRibbon::ActiveRibbon(), nullptr) << c.what;
        EXPECT_EQ(Form.findChildren<QWidget *>().size(), children) << c.what; // nothing left on the form
    }
    // An empty description gives an empty ribbon.
    TRibbon *ribbon = B::Create(&Form, Recorder.Handler())->Build();
    ASSERT_NE(ribbon, nullptr);
    EXPECT_EQ(ribbon->MainPages()->GetPageCount(), 0);
    delete ribbon;
}

TEST_F(RibbonTest, ClickEventsBeforeTheResultHandler)
{
    TRibbon *ribbon = BuildSample();
    ASSERT_NE(ribbon, nullptr);
    QObject menuItem;
    std::vector<QObject *> senders;
    // The last argument is the object the event receives as its sender, so the click on the button
    // is reported as coming from menuItem. Once an id has its own event, the result handler is not
    // called for it.
    ribbon->AddClickEvent(101, [&](QObject *aSender) { senders.push_back(aSender); }, &menuItem);
    // A second event for the same id takes the place of the first. If both were kept, the click on
    // 102 would run this one and fail the test.
    ribbon->AddClickEvent(102, [&](QObject *) { ADD_FAILURE() << "replaced"; }, nullptr);
    ribbon->AddClickEvent(102, [&](QObject *aSender) { senders.push_back(aSender); }, &Form);

    Control<TRibbonButton>(ribbon, 101)->click();
    Control<TRibbonButton>(ribbon, 102)->click();
    EXPECT_EQ(senders, (std::vector<QObject *>{&menuItem, &Form}));
    EXPECT_TRUE(Recorder.Results.empty());

    Control<TRibbonButton>(ribbon, 103)->click();
    Control<TRibbonCheckBox>(ribbon, 105)->click();
    // 103 and 105 have no event of their own and so reach the result handler. The clicks on 101
    // and 102 left no trace in the list.
    EXPECT_EQ(Recorder.Results, (std::vector<int>{103, 105}));

    // Choosing a page reports nothing.
    auto *pages = dynamic_cast<TRibbonPageControl *>(ribbon->MainPages());
    pages->setCurrentIndex(2);
    QCoreApplication::processEvents();
    EXPECT_EQ(Recorder.Results, (std::vector<int>{103, 105}));
    delete ribbon;
}

TEST_F(RibbonTest, HelpPopupEntries)
{
    TRibbon *ribbon = BuildSample();
    ASSERT_NE(ribbon, nullptr);
    auto *button = Control<TRibbonButton>(ribbon, 103);
    ASSERT_NE(button->RightClickMenu(), nullptr);
    EXPECT_EQ(Captions(button->RightClickMenu()), QStringList({"Przejdź do instrukcji", "Obejrzyj film"}));
    // Extra entries follow a divider.
    auto *gml = Control<TRibbonButton>(ribbon, 101);
    EXPECT_EQ(Captions(gml->RightClickMenu()),
              QStringList({"Przejdź do instrukcji", "Obejrzyj film", "-", "Ustawienia importu"}));
    // No help set, no popup.
    EXPECT_EQ(Control<TRibbonButton>(ribbon, 201)->RightClickMenu(), nullptr);

    // A right click opens it; its entries ask for the command's help.
    button->show();
    QTest::mouseClick(button, Qt::RightButton, Qt::NoModifier, QPoint(3, 3));
    ASSERT_TRUE(button->RightClickMenu()->isVisible());
    // Entry 1 is the film and entry 0 the instructions. They are chosen in reverse order on
    // purpose of the check below: the recorded list must start with ehMovie, which shows that each
    // entry asks for its own kind of help.
    QTest::mouseClick(button->RightClickMenu()->GetItems(1), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    // The popup is opened directly for the second choice, without another right click on the
    // button.
    button->RightClickMenu()->Popup(0, 0);
    QTest::mouseClick(button->RightClickMenu()->GetItems(0), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    EXPECT_EQ(Recorder.Help, (std::vector<std::pair<TExecuteHelpType, int>>{{TExecuteHelpType::ehMovie, 103},
                                                                             {TExecuteHelpType::ehTopic, 103}}));
    // The entries of a drop-down menu have the help of their own command.
    auto *item = Control<TRibbonMenuItem>(ribbon, 112);
    ASSERT_NE(item->MyPopupMenu(), nullptr);
    // The tag carries the id of the command the help is for. Here it must be 112, the entry
    // itself, and not 110, the button that owns the menu.
    EXPECT_EQ(item->MyPopupMenu()->GetItems(0)->Tag, 112);
    EXPECT_TRUE(Recorder.Results.empty());
    delete ribbon;
}

TEST(RibbonGroupArrange, ColumnsOfTheGroup)
{
    struct Case {
        const char *sizes; // b = big, s = small
        std::vector<std::pair<int, int>> cells; // (column, row) of each control
        int columns;
        int units;
    };
    // A big control takes a whole column, small ones fill a column down to three rows, and every
    // column counts 5 units. In "bssb" the big one is column 0, the two small ones are rows 0 and
    // 1 of column 1, and the last big one starts column 2 although a row is still free: 3 columns,
    // 15 units. In "ssss" the fourth button no longer fits and opens column 1.
    const Case cases[] = {
        {"sss", {{0, 0}, {0, 1}, {0, 2}}, 1, 5},
        {"ssss", {{0, 0}, {0, 1}, {0, 2}, {1, 0}}, 2, 10},
        {"bssb", {{0, 0}, {1, 0}, {1, 1}, {2, 0}}, 3, 15},
        {"bbbbb", {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}, 5, 25},
        {"sb", {{0, 0}, {1, 0}}, 2, 10},
        {"bs", {{0, 0}, {1, 0}}, 2, 10},
    };
    for (const Case &c : cases) {
        TRibbonGroup group;
        TVclViewDataList list;
        std::vector<TRibbonButton *> buttons;
        for (const char *p = c.sizes; *p; ++p) {
            auto *button = new TRibbonButton(&group, nullptr);
            button->SetCaption("Przycisk");
            buttons.push_back(button);
            // The list, the buttons and the letters of the case stay in the same order, which lets
            // the checks below compare them by index.
            list.push_back(std::make_unique<TVclViewData>(*p == 'b' ? TSizeType::stBig : TSizeType::stSmall, button));
        }
        group.Arrange(list);
        std::vector<std::pair<int, int>> cells;
        for (const auto &d : list)
            cells.emplace_back(d->Col(), d->Row());
        EXPECT_EQ(cells, c.cells) << c.sizes;
        EXPECT_EQ(int(group.Columns().size()), c.columns) << c.sizes;
        EXPECT_EQ(group.TotalUnits(), c.units) << c.sizes;
        EXPECT_EQ(group.width(), RibbonGridPixels(c.units)) << c.sizes;
        // A big control spans the three rows.
        for (size_t i = 0; i < list.size(); ++i) {
            int row, col, rowSpan, colSpan;
            // The span is not kept in the view data, so it is read back from the grid layout,
            // found through the button's index there.
            group.GridLayout()->getItemPosition(group.GridLayout()->indexOf(buttons[i]), &row, &col, &rowSpan, &colSpan);
            EXPECT_EQ(rowSpan, c.sizes[i] == 'b' ? 3 : 1) << c.sizes;
        }
    }
    // 18 pixels a unit at 96 dpi: five big buttons are 450 pixels wide.
    const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInch();
    // The width follows the screen's resolution: 25 units are 25 * 18 = 450 pixels at 96 dpi, and
    // 562.5, rounded to 563, at 120 dpi. The fixed number is therefore checked only at 96 dpi.
    EXPECT_EQ(RibbonGridPixels(25), int(std::lround(25 * 18 * dpi / 96)));
    if (dpi == 96) {
        EXPECT_EQ(RibbonGridPixels(25), 450);
    }
}

TEST_F(RibbonTest, MainMenuTabKeepsThePageAndDropsTheMenu)
{
    TRibbon *ribbon = BuildSample();
    ASSERT_NE(ribbon, nullptr);
    auto *pages = dynamic_cast<TRibbonPageControl *>(ribbon->MainPages());
    // Two described pages and the main-menu tab, which stands first.
    ASSERT_EQ(pages->count(), 3);
    EXPECT_EQ(pages->tabText(0), QString("Plik"));
    EXPECT_FALSE(pages->tabIcon(0).isNull());
    EXPECT_EQ(pages->currentIndex(), 1); // adding the tab changed nothing
    EXPECT_TRUE(TRbnPopupMenu::OpenPopups().empty());
    // The main menu shows no dividers; the submenu holds its entries.
    TRibbonPopupMenu *menu = pages->MainMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Captions(menu), QStringList({"Nowy rysunek", "Eksportuj", "Zakończ"}));
    ASSERT_NE(menu->GetItems(1)->SubMenu(), nullptr);
    EXPECT_EQ(Captions(menu->GetItems(1)->SubMenu()), QStringList({"Do KML", "Do GML"}));

    // Leaves the page the ribbon starts on, so that a tab click that jumped back to page 1 would
    // be noticed by the index check below.
    pages->setCurrentIndex(2);
    QTest::mouseClick(pages->tabBar(), Qt::LeftButton, Qt::NoModifier, pages->tabBar()->tabRect(0).center());
    // The macro keeps handling events until the menu shows or the time runs out, so the menu need
    // not be open at the moment the click returns.
    QTRY_VERIFY(menu->isVisible());
    EXPECT_EQ(pages->currentIndex(), 2);
    EXPECT_EQ(menu->pos(), pages->MainMenuPoint());
    EXPECT_GE(menu->pos().y(), pages->tabBar()->mapToGlobal(pages->tabBar()->tabRect(0).bottomLeft()).y());

    // Choosing an entry reports its id and closes the menu.
    QTest::mouseClick(menu->GetItems(1), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    TRbnPopupMenu *sub = menu->GetItems(1)->SubMenu();
    ASSERT_TRUE(sub->isVisible());
    QTest::mouseClick(sub->GetItems(0), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(Recorder.Results, std::vector<int>{903});
    EXPECT_TRUE(TRbnPopupMenu::OpenPopups().empty());
    // The root of the main menu cannot be found by its id, and only MainMenu() leads to it and its
    // control.
    EXPECT_EQ(ribbon->GetCommand(900), nullptr);
    EXPECT_NE(ribbon->MainMenu()->Control(), nullptr);
    delete ribbon;
}

TEST_F(RibbonTest, DropdownRepeatsItsLastEntryMenuButtonOnlyOpens)
{
    TRibbon *ribbon = BuildSample();
    ASSERT_NE(ribbon, nullptr);
    auto *pages = dynamic_cast<TRibbonPageControl *>(ribbon->MainPages());
    pages->setCurrentIndex(1);
    auto *dropdown = Control<TRibbonDropdownButton>(ribbon, 110);
    ASSERT_NE(dropdown->DropDownMenu(), nullptr);

    dropdown->Button()->click(); // before any choice: its own id
    // Presses 5 pixels above the lower edge, on the control itself and not on its inner button.
    // The menu then opens 14 pixels above that edge, whatever the x of the press.
    QTest::mousePress(dropdown, Qt::LeftButton, Qt::NoModifier, QPoint(2, dropdown->height() - 5));
    ASSERT_TRUE(dropdown->DropDownMenu()->isVisible());
    EXPECT_EQ(dropdown->DropDownMenu()->pos(), dropdown->mapToGlobal(QPoint(0, dropdown->height() - 14)));
    QTest::mouseClick(dropdown->DropDownMenu()->GetItems(1), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_FALSE(dropdown->DropDownMenu()->isVisible());
    dropdown->Button()->click();
    // 110 comes from the click before any choice, the first 112 from choosing entry 1 of the menu,
    // the second 112 from the button repeating that choice. The button has also taken over the
    // caption of the entry.
    EXPECT_EQ(Recorder.Results, (std::vector<int>{110, 112, 112}));
    EXPECT_EQ(dropdown->Button()->GetCaption(), QString("Wzdłuż linii"));

    Recorder.Results.clear();
    auto *menuButton = Control<TRibbonMenuButton>(ribbon, 120);
    // Unlike the drop-down button, the inner button here has no command to run: its click opens
    // the menu and the recorder stays empty until an entry without a submenu is chosen.
    menuButton->Button()->click();
    EXPECT_TRUE(Recorder.Results.empty());
    TRibbonPopupMenu *menu = menuButton->DropDownMenu();
    ASSERT_TRUE(menu->isVisible());
    EXPECT_EQ(Captions(menu), QStringList({"Shapefile", "Formaty GDAL"}));
    QTest::mouseClick(menu->GetItems(1), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5)); // opens its submenu only
    EXPECT_TRUE(Recorder.Results.empty());
    TRbnPopupMenu *sub = menu->GetItems(1)->SubMenu();
    ASSERT_TRUE(sub->isVisible());
    QTest::mouseClick(sub->GetItems(0), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(Recorder.Results, std::vector<int>{123});
    delete ribbon;
}

TEST(RibbonPictures, FromTheProgramsResources)
{
    // The name is R, the command id, an underscore, B or S for the size, and N or H for the
    // picture type, so 102 big normal gives R102_BN.
    EXPECT_EQ(TRibbon::PictureResourceName(102, TSizeType::stBig, TPictureType::ptNormal), QString("R102_BN"));
    EXPECT_EQ(TRibbon::PictureResourceName(7, TSizeType::stSmall, TPictureType::ptHighlaited), QString("R7_SH"));
    const QPixmap big = TRibbon::ReadPngFromResources(101, TSizeType::stBig, TPictureType::ptNormal);
    EXPECT_EQ(big.size(), QSize(32, 32));
    EXPECT_EQ(TRibbon::ReadPngFromResources(103, TSizeType::stSmall, TPictureType::ptNormal).size(), QSize(16, 16));
    // A picture present in one size or type does not stand in for another: 103 exists only as
    // asked for above, and the big one throws instead of being scaled from the small.
    EXPECT_THROW(TRibbon::ReadPngFromResources(103, TSizeType::stBig, TPictureType::ptNormal),
                 TRibbon::ERibbonException);
    EXPECT_THROW(TRibbon::ReadPngFromResources(101, TSizeType::stBig, TPictureType::ptHighlaited),
                 TRibbon::ERibbonException);
}

TEST_F(RibbonTest, PicturesOfTheSampleRibbonAndItsPopups)
{
    TRibbon *ribbon = BuildSample();
    ASSERT_NE(ribbon, nullptr);
    auto *pages = dynamic_cast<TRibbonPageControl *>(ribbon->MainPages());
    pages->setCurrentIndex(1);
    QCoreApplication::processEvents();
    uitest::SaveArtifact(&Form, "Ribbon_import");
    uitest::ExpectNoClippedTexts(ribbon->MainPanel());
    for (auto *button : ribbon->MainPanel()->findChildren<TRibbonButton *>()) {
        // Buttons on the page that is not chosen are skipped, because their sizes need not be
        // settled until the page is shown. The check is relative to the form, so it holds for what
        // the form would display.
        if (!button->isVisibleTo(&Form))
            continue;
        // Every line of a caption fits the button.
        for (const QString &line : button->text().split('\n'))
            EXPECT_LE(button->fontMetrics().horizontalAdvance(line), button->width()) << qPrintable(line);
        // The height the button asks for may exceed the real one by 2 pixels at most.
        EXPECT_LE(button->sizeHint().height(), button->height() + 2) << qPrintable(button->text());
    }
    for (auto *group : ribbon->MainPanel()->findChildren<TRibbonGroup *>()) {
        if (group->isVisibleTo(&Form) && !group->GetCaption().isEmpty()) {
            EXPECT_GE(group->CaptionLabel()->width(), group->CaptionLabel()->sizeHint().width())
                << qPrintable(group->GetCaption());
        }
    }

    pages->setCurrentIndex(2);
    QCoreApplication::processEvents();
    uitest::SaveArtifact(&Form, "Ribbon_tools");
    uitest::ExpectNoClippedTexts(ribbon->MainPanel());
    // Goes back to "Import", the page that holds 110 and 101, whose popups are opened below.
    pages->setCurrentIndex(1);

    // An ASSERT inside this lambda leaves only the lambda, so one menu that failed to open does
    // not stop the pictures of the others.
    auto save = [](TRbnPopupMenu *aMenu, const QString &aName) {
        ASSERT_TRUE(aMenu->isVisible()) << qPrintable(aName);
        // Passes when save returns true, that is, when the file was written.
        EXPECT_FALSE(aMenu->grab().save(QDir(uitest::ArtifactFolder()).filePath(aName + ".png")) == false);
        for (int i = 0; i < aMenu->Count(); ++i) {
            QLabel *caption = aMenu->GetItems(i)->CaptionLabel();
            // Measures the text wrapped at the label's real width in a box 10000 pixels high,
            // which is in effect no limit. The result is the height the text needs, and a label
            // lower than that would cut off its last lines.
            EXPECT_LE(caption->fontMetrics().boundingRect(QRect(0, 0, caption->width(), 10000), Qt::TextWordWrap,
                                                         caption->text()).height(),
                      caption->height())
                << qPrintable(caption->text());
        }
    };
    TRibbonPopupMenu *mainMenu = pages->MainMenu();
    mainMenu->Popup(0, 0);
    // Clicking the entry with the submenu leaves the main menu open beside it, so both can be
    // saved one after the other.
    QTest::mouseClick(mainMenu->GetItems(1), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    save(mainMenu, "Ribbon_main_menu");
    save(mainMenu->GetItems(1)->SubMenu(), "Ribbon_main_submenu");

    auto *dropdown = Control<TRibbonDropdownButton>(ribbon, 110);
    dropdown->OpenDropDown();
    save(dropdown->DropDownMenu(), "Ribbon_dropdown");
    auto *button = Control<TRibbonButton>(ribbon, 101);
    button->RightClickMenu()->Popup(0, 0);
    save(button->RightClickMenu(), "Ribbon_help_popup");
    delete ribbon;
}
