// The ribbon's popup menus: entry heights, the 500-pixel width with wrapped captions, the stack
// of open popups (submenus close with their parents, a popup in the middle closes with exactly
// the popups opened from it), hovering, clicks and the watcher that closes them all.
#include "RibbonMenuItem.h"

#include "UiTestSupport.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The texts are set straight on the labels, so the height has to be worked out afterwards by
// AdjustHeight(). The entry belongs to the menu's side; the tests use the returned pointer and
// never delete it.
TRbnMenuItem *AddItem(TRbnPopupMenu *aMenu, const QString &aCaption, const QString &aDescription = QString())
{
    auto *item = new TRbnMenuItem(aMenu);
    item->CaptionLabel()->setText(aCaption);
    item->DescriptionLabel()->setText(aDescription);
    aMenu->AddMenu(item);
    item->AdjustHeight();
    return item;
}

// The mouse comes to rest on the entry (leaving the one it was on).
void Hover(TRbnMenuItem *aItem)
{
    QTest::mouseMove(aItem, QPoint(5, 5));
    QCoreApplication::processEvents();
}

// Presses near the top left corner, which lies inside even the smallest entry.
void Click(QWidget *aWidget)
{
    QTest::mouseClick(aWidget, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
}

// Every caption and description is shown whole at its label's size.
void ExpectWholeTexts(TRbnPopupMenu *aMenu)
{
    // Measures each text again at its label's real width and compares the result with the label's
    // size.
    for (int i = 0; i < aMenu->Count(); ++i) {
        TRbnMenuItem *item = aMenu->GetItems(i);
        for (QLabel *label : {item->CaptionLabel(), item->DescriptionLabel()}) {
            if (label->isHidden() || label->text().isEmpty())
                continue;
            // The height of 100000 sets no practical limit, so the rectangle grows to whatever the
            // wrapped text needs at this width.
            const QRect needed = label->fontMetrics().boundingRect(QRect(0, 0, label->width(), 100000),
                                                                    Qt::TextWordWrap, label->text());
            EXPECT_LE(needed.height(), label->height()) << qPrintable(label->text());
            // Wrapping breaks between words only, so a single long word could still be wider than
            // its label.
            EXPECT_LE(needed.width(), label->width()) << qPrintable(label->text());
            // A label may be big enough for its text and yet reach beyond the entry, where it
            // would be cut off.
            EXPECT_TRUE(item->rect().contains(label->mapTo(item, label->rect().bottomRight())))
                << qPrintable(label->text());
        }
    }
}

class RbnPopupTest : public ::testing::Test
{
protected:
    // The stack of open popups and the watcher are static, so a test that stops halfway must not
    // hand them on to the next one.
    void TearDown() override { TRbnPopupMenu::CloseAll(); }
};

} // namespace

TEST_F(RbnPopupTest, EntryHeightFollowsItsTexts)
{
    TRbnPopupMenu menu;
    TRbnMenuItem *plain = AddItem(&menu, "Otwórz");
    TRbnMenuItem *described = AddItem(&menu, "Otwórz", "Plik DXF z dysku");
    menu.Popup(100, 100);
    EXPECT_TRUE(plain->DescriptionLabel()->isHidden());
    EXPECT_FALSE(described->DescriptionLabel()->isHidden());
    const int captionOnly = plain->CaptionLabel()->fontMetrics().height();
    EXPECT_GE(plain->height(), captionOnly);
    // The upper bound shows that a hidden description takes up no room: the entry stays below its
    // caption plus two description lines.
    EXPECT_LT(plain->height(), captionOnly + 2 * plain->DescriptionLabel()->fontMetrics().height());
    EXPECT_GT(described->height(), plain->height());
    // The description is smaller: three quarters of the caption's size.
    EXPECT_EQ(described->DescriptionLabel()->font().pointSize(), 8);
    // Three quarters of 11 is 8.25, which gives the whole size 8.
    EXPECT_EQ(described->CaptionLabel()->font().pointSize(), 11);
    ExpectWholeTexts(&menu);

    // A fixed height wins.
    plain->SetHeightLockOn(40);
    // The lock takes effect when the popup is laid out again; the entry then measures the locked
    // 40 and 4 pixels more.
    menu.Popup(100, 100);
    EXPECT_EQ(plain->height(), 44);
}

TEST_F(RbnPopupTest, LongCaptionWrapsWithinFiveHundredPixels)
{
    TRbnPopupMenu menu;
    TRbnMenuItem *shortItem = AddItem(&menu, "Krótki");
    TRbnMenuItem *longItem = AddItem(
        &menu, "Importuj działki ewidencyjne z pliku GML zgodnego ze schematem aplikacyjnym EGiB wraz z budynkami, "
               "konturami użytków gruntowych i klasyfikacyjnych oraz punktami granicznymi",
        "Opis, który także jest dłuższy niż jeden wiersz tekstu w menu podręcznym wstążki programu Carthis");
    menu.Popup(50, 50);
    EXPECT_LE(menu.width(), TRbnPopupMenu::MaxWidth);
    // Together with the check above this shows that the long caption pushes the width right up to
    // the limit and is then wrapped, not cut.
    EXPECT_EQ(menu.width(), TRbnPopupMenu::MaxWidth);
    EXPECT_EQ(longItem->width(), menu.width());
    EXPECT_GT(longItem->height(), 2 * shortItem->height());
    // The popup's height is exactly the sum of its entries, so a margin or gap added between them
    // would break this.
    EXPECT_EQ(menu.height(), shortItem->height() + longItem->height());
    ExpectWholeTexts(&menu);
    uitest::SaveArtifact(&menu, "RibbonPopup_wrapped");
}

TEST_F(RbnPopupTest, CheckMarkAndArrow)
{
    TRbnPopupMenu menu;
    TRbnMenuItem *item = AddItem(&menu, "Zawsze na wierzchu");
    EXPECT_TRUE(item->RightArrow()->isHidden());
    item->SetChecked(true);
    // The right-hand part serves both the check mark and the submenu's arrow, so it shows for
    // either; CheckSign() tells the two apart.
    EXPECT_FALSE(item->RightArrow()->isHidden());
    EXPECT_FALSE(item->CheckSign()->isHidden());
    item->SetChecked(false);
    EXPECT_TRUE(item->RightArrow()->isHidden());
    item->AddSubmenu(new TRbnPopupMenu);
    EXPECT_FALSE(item->RightArrow()->isHidden());
    EXPECT_TRUE(item->CheckSign()->isHidden());
    // A QPointer turns null when its object is deleted. No events run before it is checked, so the
    // old submenu must be freed at once and not by a deferred delete.
    QPointer<TRbnPopupMenu> first(item->SubMenu());
    item->AddSubmenu(new TRbnPopupMenu); // the previous submenu is freed
    EXPECT_TRUE(first.isNull());
}

TEST_F(RbnPopupTest, PopupClosesTheOthersShowAtKeepsThem)
{
    TRbnPopupMenu first, second, third;
    AddItem(&first, "Pierwszy");
    AddItem(&second, "Drugi");
    AddItem(&third, "Trzeci");
    first.Popup(10, 10);
    // ShowAt puts the popup on top of the stack and makes the one below it its owner, whereas
    // Popup first closes what is open and starts a new stack.
    second.ShowAt(200, 10);
    EXPECT_EQ(TRbnPopupMenu::OpenPopups(), (std::vector<TRbnPopupMenu *>{&first, &second}));
    EXPECT_EQ(second.PopupMenuOwner(), &first);
    third.Popup(300, 10);
    EXPECT_FALSE(first.isVisible());
    EXPECT_FALSE(second.isVisible());
    EXPECT_EQ(TRbnPopupMenu::OpenPopups(), std::vector<TRbnPopupMenu *>{&third});
    EXPECT_EQ(third.pos(), QPoint(300, 10));
}

TEST_F(RbnPopupTest, ClosingAPopupInTheMiddleTakesOnlyItAndThoseAbove)
{
    TRbnPopupMenu a, b, c;
    AddItem(&a, "A");
    AddItem(&b, "B");
    AddItem(&c, "C");
    // The watcher exists only while the stack is not empty: it comes with the first popup, stays
    // while one is left and goes with the last.
    EXPECT_FALSE(TRbnPopupMenu::WatcherInstalled());
    a.Popup(0, 0);
    b.ShowAt(100, 0);
    c.ShowAt(200, 0);
    EXPECT_TRUE(TRbnPopupMenu::WatcherInstalled());

    // b has a below it and c above it, so closing b must take c along and leave a open.
    b.CloseMenu();
    EXPECT_TRUE(a.isVisible());
    EXPECT_FALSE(b.isVisible());
    EXPECT_FALSE(c.isVisible());
    EXPECT_EQ(TRbnPopupMenu::OpenPopups(), std::vector<TRbnPopupMenu *>{&a});
    EXPECT_TRUE(TRbnPopupMenu::WatcherInstalled());

    // Hidden by other means, a popup leaves the stack the same way.
    b.ShowAt(100, 0);
    c.ShowAt(200, 0);
    b.hide();
    EXPECT_EQ(TRbnPopupMenu::OpenPopups(), std::vector<TRbnPopupMenu *>{&a});
    EXPECT_FALSE(c.isVisible());

    a.CloseMenu();
    EXPECT_TRUE(TRbnPopupMenu::OpenPopups().empty());
    EXPECT_FALSE(TRbnPopupMenu::WatcherInstalled());

    // A freed popup leaves no trace either.
    auto *d = new TRbnPopupMenu;
    AddItem(d, "D");
    a.Popup(0, 0);
    d->ShowAt(50, 50);
    // Freed while it is on top of the stack; a pointer left behind there would be used by the next
    // call that walks the open popups.
    delete d;
    EXPECT_EQ(TRbnPopupMenu::OpenPopups(), std::vector<TRbnPopupMenu *>{&a});
}

TEST_F(RbnPopupTest, ClickOnEntryWithSubmenuTogglesItAndRunsNothing)
{
    TRbnPopupMenu menu;
    TRbnMenuItem *parent = AddItem(&menu, "Eksport");
    auto *sub = new TRbnPopupMenu;
    TRbnMenuItem *kml = AddItem(sub, "Do KML");
    parent->AddSubmenu(sub);
    int parentRuns = 0, kmlRuns = 0;
    parent->OnClick = [&](TRbnMenuItem *) { ++parentRuns; };
    kml->OnClick = [&](TRbnMenuItem *) { ++kmlRuns; };

    menu.Popup(100, 100);
    Click(parent);
    ASSERT_TRUE(sub->isVisible());
    // The submenu starts at the entry's right edge, overlapping it by 3 pixels, with its top level
    // with the entry. The 100s are where the menu was opened.
    EXPECT_EQ(sub->pos(), QPoint(100 + parent->x() + parent->width() - 3, 100 + parent->y()));
    EXPECT_EQ(sub->PopupMenuOwner(), &menu);
    Click(parent);
    EXPECT_FALSE(sub->isVisible());
    EXPECT_TRUE(menu.isVisible());
    EXPECT_EQ(parentRuns, 0);

    // An entry without a submenu closes everything and then runs.
    Click(parent);
    ASSERT_TRUE(sub->isVisible());
    // Replaced by a handler that looks at the stack while it runs, which proves the order: the
    // popups are closed before the command starts, so a command may open windows or menus of its
    // own.
    kml->OnClick = [&](TRbnMenuItem *) {
        ++kmlRuns;
        EXPECT_TRUE(TRbnPopupMenu::OpenPopups().empty());
    };
    Click(kml);
    EXPECT_EQ(kmlRuns, 1);
    EXPECT_FALSE(menu.isVisible());
    EXPECT_FALSE(TRbnPopupMenu::WatcherInstalled());
}

TEST_F(RbnPopupTest, HoverToggleSubmenuAfterHalfASecond)
{
    TRbnPopupMenu menu;
    TRbnMenuItem *parent = AddItem(&menu, "Widok");
    TRbnMenuItem *other = AddItem(&menu, "Pomoc");
    auto *sub = new TRbnPopupMenu;
    AddItem(sub, "Powiększ");
    parent->AddSubmenu(sub);
    int runs = 0;
    parent->OnClick = [&](TRbnMenuItem *) { ++runs; };
    other->OnClick = [&](TRbnMenuItem *) { ++runs; };
    std::vector<TRbnMenuItem *> changes;
    menu.OnChange = [&](TRbnPopupMenu *, TRbnMenuItem *aItem) { changes.push_back(aItem); };
    menu.Popup(10, 10);

    // Started before the mouse arrives, so the measured time is never shorter than the real rest
    // on the entry.
    QElapsedTimer rested;
    rested.start();
    Hover(parent);
    EXPECT_TRUE(parent->Highlighted());
    EXPECT_EQ(changes, std::vector<TRbnMenuItem *>{parent});
    QTest::qWait(200);
    // A busy machine can wait much longer than 200 ms. The check is made only if the delay is at
    // least 50 ms away, since later the submenu may rightly be open.
    if (rested.elapsed() < TRbnMenuItem::HoverDelayMs - 50) {
        EXPECT_FALSE(sub->isVisible()); // not yet
    }
    QTest::qWait(TRbnMenuItem::HoverDelayMs);
    EXPECT_TRUE(sub->isVisible());

    // Resting on another entry closes the open submenu; resting there runs no command.
    Hover(other);
    EXPECT_FALSE(sub->isVisible());
    EXPECT_FALSE(parent->Highlighted());
    // Waits out the full delay on the other entry too, because resting acts on submenus only and
    // must not count as a click.
    QTest::qWait(TRbnMenuItem::HoverDelayMs + 200);
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(menu.isVisible());

    // Resting on an entry whose submenu is open closes it.
    QWidget away;
    away.setGeometry(600, 600, 50, 50);
    away.show();
    Hover(parent);
    // Opens the submenu at once, without waiting for the delay, so that the later rest finds it
    // open and closes it.
    Click(parent);
    ASSERT_TRUE(sub->isVisible());
    QTest::mouseMove(&away, QPoint(5, 5));
    EXPECT_TRUE(parent->Highlighted()); // stays lit while its submenu shows
    Hover(parent);
    QTest::qWait(TRbnMenuItem::HoverDelayMs + 200);
    EXPECT_FALSE(sub->isVisible());
    EXPECT_EQ(runs, 0);
}

TEST_F(RbnPopupTest, ClickElsewhereOrEscapeCloses)
{
    // A separate window outside the popups; the watcher has to notice a press there although no
    // popup receives it.
    QWidget elsewhere;
    elsewhere.resize(200, 100);
    elsewhere.show();
    TRbnPopupMenu menu;
    TRbnMenuItem *parent = AddItem(&menu, "Plik");
    auto *sub = new TRbnPopupMenu;
    AddItem(sub, "Nowy");
    parent->AddSubmenu(sub);

    menu.Popup(300, 300);
    Click(parent);
    ASSERT_EQ(TRbnPopupMenu::OpenPopups().size(), 2u);
    // A press inside an open popup closes nothing.
    QTest::mousePress(&menu, Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
    EXPECT_EQ(TRbnPopupMenu::OpenPopups().size(), 2u);
    QTest::mouseRelease(&menu, Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));

    QTest::mouseClick(&elsewhere, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    EXPECT_TRUE(TRbnPopupMenu::OpenPopups().empty());
    EXPECT_FALSE(TRbnPopupMenu::WatcherInstalled());

    menu.Popup(300, 300);
    Click(parent);
    // Escape closes one level at a time: first the submenu that gets the key, then the menu below
    // it, unlike a click elsewhere, which closes both.
    QTest::keyClick(sub, Qt::Key_Escape);
    EXPECT_EQ(TRbnPopupMenu::OpenPopups(), std::vector<TRbnPopupMenu *>{&menu});
    QTest::keyClick(&menu, Qt::Key_Escape);
    EXPECT_TRUE(TRbnPopupMenu::OpenPopups().empty());
}

TEST_F(RbnPopupTest, RightClickOpensTheEntrysOwnPopup)
{
    // Both are local variables, so the entry only borrows the help popup, unlike a submenu, which
    // it frees when it is replaced.
    TRbnPopupMenu menu, help;
    TRbnMenuItem *item = AddItem(&menu, "Importuj GML");
    AddItem(&help, "Przejdź do instrukcji");
    item->SetMyPopupMenu(&help);
    menu.Popup(10, 10);
    // The entry's own popup opens above the menu without closing it, at the point of the click in
    // screen coordinates.
    QTest::mouseClick(item, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(TRbnPopupMenu::OpenPopups(), (std::vector<TRbnPopupMenu *>{&menu, &help}));
    EXPECT_EQ(help.pos(), item->mapToGlobal(QPoint(5, 5)));
}
