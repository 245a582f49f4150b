// The filter of a table window on the fake clock: the typing delay, "@" expressions applied by
// Enter only, the CAD-view switch re-tested every two seconds, emptying the box, a bad
// expression, and the rows of an export of the selected rows.
#include "FakeWaitClock.h"
#include "TableFilter.h"

#include <gtest/gtest.h>

namespace {

// A small table, a CAD view and a filter whose hooks read and count on this object. The filter
// marks the visible rows in Data, and Visible() reads them back from there. The hooks hold this
// object's address, so it has to stay where it was built.
struct TableFilterFixture {
    std::shared_ptr<TFakeWaitClock> Clock = std::make_shared<TFakeWaitClock>();
    std::shared_ptr<IWaitClock> Previous;
    TTableData Data;
    std::vector<TCadPoint3D> Positions;
    TCadPoint3D View[2] = {{0, 0, 0}, {100, 100, 0}};
    bool CadAvailable = true;
    int ViewReads = 0;
    int Filtered = 0;
    QStringList Errors;
    std::unique_ptr<TTableFilter> Filter;

    TableFilterFixture()
    {
        // The fake clock goes in before the filter is made, so that the filter's waiting runs on
        // Advance() and no test really waits.
        Previous = SetWaitClock(Clock);
        Data.Titles = {QStringLiteral("Nazwa"), QStringLiteral("Nr"), QStringLiteral("Ukryta")};
        Data.ColumnVisible = {true, true, false};
        Data.Rows = {{QStringLiteral("dom"), QStringLiteral("1"), QStringLiteral("sekret")},
                     {QStringLiteral("Droga"), QStringLiteral("9"), QString()},
                     {QStringLiteral("las"), QStringLiteral("10"), QString()},
                     {QStringLiteral("DOMEK"), QStringLiteral("25"), QString()}};
        // One position per row, by index. In the starting view, 0,0 to 100,100, rows 0, 1 and 3
        // lie inside and "las" at 150,150 outside.
        Positions = {{10, 10, 0}, {50, 50, 0}, {150, 150, 0}, {90, 20, 0}};
        TTableFilter::THooks hooks;
        hooks.ReadViewport = [this](TCadPoint3D &aLL, TCadPoint3D &aUR) {
            ++ViewReads;
            aLL = View[0];
            aUR = View[1];
            return CadAvailable;
        };
        hooks.RowLayerName = [](int aRow) { return aRow == 2 ? QStringLiteral("DRZEWA_DOMOWE") : QStringLiteral("X"); };
        // Points on the edge count as inside, and Z is ignored.
        hooks.RowInRect = [this](int aRow, const TCadPoint3D &aMin, const TCadPoint3D &aMax) {
            const TCadPoint3D &p = Positions[size_t(aRow)];
            return p.X >= aMin.X && p.X <= aMax.X && p.Y >= aMin.Y && p.Y <= aMax.Y;
        };
        hooks.OnFiltered = [this] { ++Filtered; };
        hooks.OnError = [this](const EFilterExpressionError &e) {
            Errors << QStringLiteral("%1@%2").arg(e.Text()).arg(e.Position());
        };
        Filter = std::make_unique<TTableFilter>(Data, hooks);
    }
    ~TableFilterFixture()
    {
        // Members are destroyed only after this body has run; the reset ends the filter while the
        // fake clock is still the installed one.
        Filter.reset();
        SetWaitClock(Previous);
    }
    QString Visible() const
    {
        QStringList names;
        for (int r : Data.VisibleRows())
            names << Data.Rows[size_t(r)][0];
        return names.join(QLatin1Char(','));
    }
};

} // namespace

TEST(TableFilter, DecisionsOnTheClock)
{
    enum TAction { Type, Enter, Apply, Switch, MoveView, Wait };
    // The action runs first, then the clock moves on by Ms, then the rows and the count are
    // checked. Filtered adds up over the steps of a case, which is how a needless refilter shows.
    struct Step {
        TAction Action;
        const char *Text; // typed or applied text; "1"/"0" for the switch
        qint64 Ms;        // time passed after the action
        const char *Visible;
        int Filtered; // how many times the rows were recomputed so far
    };
    struct Case {
        const char *Name;
        std::vector<Step> Steps;
    };
    // The typing delay is 1500 ms from the last edit, so "d" followed by "dr" after 1000 ms
    // filters once, by "dr". Upper and lower case match alike. "@Nr > 9" compares numbers: 10 and
    // 25 pass, though as text they would sort before "9". In the last case the view is tested
    // unchanged at 2000 and 4000 ms, and moved at 6000 ms.
    const Case cases[] = {
        {"text after the typing delay, in visible columns and the layer name",
         {{Type, "do", 1499, "dom,Droga,las,DOMEK", 0},
          {Wait, "", 1, "dom,las,DOMEK", 1}, // "las" by its layer DRZEWA_DOMOWE; "sekret" column hidden
          {Type, "sekret", 1500, "", 2}}},
        {"typing restarts the delay",
         {{Type, "d", 1000, "dom,Droga,las,DOMEK", 0},
          {Type, "dr", 1000, "dom,Droga,las,DOMEK", 0},
          {Wait, "", 500, "Droga,las", 1}}},
        {"an expression only on Enter",
         {{Type, "@Nr > 9", 5000, "dom,Droga,las,DOMEK", 0},
          {Enter, "", 0, "las,DOMEK", 1},
          {Enter, "", 0, "las,DOMEK", 1}}}, // the same text again does not refilter
        {"a text that became an expression within the delay is not applied by it",
         {{Type, "d", 500, "dom,Droga,las,DOMEK", 0},
          {Type, "@Nr = 1", 5000, "dom,Droga,las,DOMEK", 0}}},
        {"emptying the box removes the filter",
         {{Apply, "domek", 0, "DOMEK", 1},
          {Type, "", 1500, "dom,Droga,las,DOMEK", 2},
          {Apply, "", 0, "dom,Droga,las,DOMEK", 2}}}, // nothing to do when already off
        {"the view switch, panning, one corner, switching back",
         {{Switch, "1", 0, "dom,Droga,DOMEK", 1},
          {Wait, "", 4000, "dom,Droga,DOMEK", 1}, // an unchanged view does not refilter
          {MoveView, "", 1999, "dom,Droga,DOMEK", 1},
          {Wait, "", 1, "Droga,las", 2},
          {Apply, "las", 0, "las", 3},
          {Switch, "0", 0, "las", 4},
          {Apply, "", 0, "dom,Droga,las,DOMEK", 5}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TableFilterFixture f;
        for (size_t i = 0; i < c.Steps.size(); ++i) {
            const Step &s = c.Steps[i];
            SCOPED_TRACE(i);
            const QString text = QString::fromUtf8(s.Text);
            switch (s.Action) {
            case Type: f.Filter->TextEdited(text); break;
            case Enter: f.Filter->EnterPressed(); break;
            case Apply: f.Filter->ApplyText(text); break;
            case Switch: f.Filter->SetViewportSwitch(text == QLatin1String("1")); break;
            case MoveView:
                // Only Droga at 50,50 and las at 150,150 lie in the new view; DOMEK at 90,20 is
                // below it.
                f.View[0] = {40, 40, 0};
                f.View[1] = {200, 200, 0};
                break;
            case Wait: break;
            }
            f.Clock->Advance(s.Ms);
            EXPECT_EQ(f.Visible(), QString::fromUtf8(s.Visible));
            EXPECT_EQ(f.Filtered, s.Filtered);
        }
        EXPECT_TRUE(f.Errors.isEmpty()) << f.Errors.join(QLatin1Char(';')).toStdString();
    }
}

TEST(TableFilter, OneMovedCornerAloneRefilters)
{
    TableFilterFixture f;
    f.Filter->SetViewportSwitch(true);
    EXPECT_EQ(f.Visible(), QStringLiteral("dom,Droga,DOMEK"));
    EXPECT_TRUE(f.Filter->ViewportTimerActive());
    // RowInRect ignores Z, so the same rows stay visible and only the count shows that the filter
    // ran again.
    f.View[1] = {100, 100, 0.5}; // only Z of one corner
    f.Clock->Advance(2000);
    EXPECT_EQ(f.Filtered, 2);
    f.View[0] = {60, 0, 0};
    f.Clock->Advance(2000);
    EXPECT_EQ(f.Visible(), QStringLiteral("DOMEK"));
    // No text was set, so switching off brings the full table back at once, without the clock
    // moving.
    f.Filter->SetViewportSwitch(false);
    EXPECT_FALSE(f.Filter->ViewportTimerActive());
    EXPECT_EQ(f.Visible(), QStringLiteral("dom,Droga,las,DOMEK"));
}

TEST(TableFilter, WithoutCadTheViewIsNotReadAndTextRulesApply)
{
    TableFilterFixture f;
    f.CadAvailable = false;
    // ReadViewport returns false here, so the switch leaves the rows as they were.
    f.Filter->SetViewportSwitch(true);
    EXPECT_EQ(f.Visible(), QStringLiteral("dom,Droga,las,DOMEK"));
    f.Filter->ApplyText(QStringLiteral("las"));
    EXPECT_EQ(f.Visible(), QStringLiteral("las")); // though outside the view
}

TEST(TableFilter, BadExpressionKeepsTheRowsAndReportsThePositionInTheBox)
{
    TableFilterFixture f;
    f.Filter->ApplyText(QStringLiteral("@Nr > 9"));
    ASSERT_EQ(f.Visible(), QStringLiteral("las,DOMEK"));
    // The reported position counts from the start of the box: the blank and the "@" add 2 to the
    // place within "Nr >> 9".
    f.Filter->ApplyText(QStringLiteral(" @Nr >> 9"));
    EXPECT_EQ(f.Visible(), QStringLiteral("las,DOMEK"));
    // After a bad expression the last good one stays in force. ASSERT is needed because the next
    // line uses the pointer.
    ASSERT_NE(f.Filter->Expression(), nullptr);
    EXPECT_EQ(f.Filter->Expression()->Text(), QStringLiteral("Nr > 9"));
    f.Filter->EnterPressed(); // the same bad text reports again
    EXPECT_EQ(f.Errors, QStringList({QStringLiteral("Unknown filter operator@7"),
                                     QStringLiteral("Unknown filter operator@7")}));
}

TEST(TableFilter, OnlyRowsOverrideTheFilterUntilCleared)
{
    TableFilterFixture f;
    f.Filter->ApplyText(QStringLiteral("do"));
    // Droga does not match "do" and is still shown, so the given rows replace the text filter
    // instead of narrowing it.
    f.Filter->SetOnlyRows({1, 3});
    EXPECT_EQ(f.Visible(), QStringLiteral("Droga,DOMEK"));
    // An empty list lifts the restriction rather than hiding the table, and the text "do" applies
    // again.
    f.Filter->SetOnlyRows({});
    EXPECT_EQ(f.Visible(), QStringLiteral("dom,las,DOMEK"));
}
