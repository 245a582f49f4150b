// The section window's picks on the built-in editor's windows, off screen: the user's point fed
// into the plan window while the pick waits lands in the table in surveying order, and a pick in
// the drawn section at real scale writes the elevation it was drawn at.
#include "TalvaneTestSupport.h"

#include "CrossSectionFrm.h"
#include "CrossSectionPicks.h"
#include "TalvaneSectionEditors.h"

#include "AppShellServices.h"
#include "SimpleGrid.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

namespace {

class CrossSectionEditorPicksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetCurrentLanguageName(QStringLiteral("Polski"));
        fPreviousClock = SetWaitClock(Clock);
        fPreviousEditors = SetCrossSectionEditors(nullptr);
        RegisterTalvaneSectionEditors();
        Frm = std::make_unique<TCrossSectionFrm>(nullptr, true);
        Frm->setAttribute(Qt::WA_DeleteOnClose, false);
        Frm->CheckBoxUseTalvaneForHorizontalDrawings->setChecked(true);
        Frm->CheckBoxUseTalvaneForVerticalDrawings->setChecked(true);
        Frm->ResolveColumns();
    }
    void TearDown() override
    {
        Frm.reset();
        SetCrossSectionEditors(fPreviousEditors);
        SetWaitClock(fPreviousClock);
    }
    // Runs aCommand while the point is fed into the window of aWindow once the pick waits; a pick
    // still waiting 3 s later is ended with Escape and fails the test.
    void PickDuring(std::shared_ptr<ICrossSectionEditorWindow> &aWindow, double x, double y,
                    const std::function<void()> &aCommand)
    {
        bool fed = false;
        Clock->After(30, [&] {
            ASSERT_TRUE(aWindow);
            aWindow->Application()->SendDataPoint(x, y, 0);
            fed = true;
        });
        bool stuck = false;
        Clock->After(3000, [&] {
            stuck = true;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *t = dynamic_cast<TTalvaneFrm *>(w))
                    QTest::keyClick(t->Img, Qt::Key_Escape);
        });
        aCommand();
        EXPECT_TRUE(fed);
        EXPECT_FALSE(stuck);
        Clock->Planned.clear();
    }

    std::shared_ptr<talvanetest::TTalvaneClock> Clock = std::make_shared<talvanetest::TTalvaneClock>();
    std::unique_ptr<TCrossSectionFrm> Frm;

private:
    std::shared_ptr<IWaitClock> fPreviousClock;
    std::shared_ptr<ICrossSectionEditors> fPreviousEditors;
};

} // namespace

TEST_F(CrossSectionEditorPicksTest, PlanPickFillsTheRowInSurveyingOrder)
{
    ASSERT_GE(Frm->ColX, 0);
    Frm->StG2->setCurrentCell(1, Frm->ColH0);
    PickDuring(Frm->TalvaneH, 600.2, 400.1, [&] { Button9Click(*Frm); });
    EXPECT_EQ(Frm->StG2->Cells(Frm->ColX, 1), QStringLiteral("400.10"));
    EXPECT_EQ(Frm->StG2->Cells(Frm->ColY, 1), QStringLiteral("600.20"));
    EXPECT_EQ(Frm->StG2->Cells(Frm->ColNr, 1), QStringLiteral("="));
    ASSERT_TRUE(Frm->TalvaneH);
    EXPECT_TRUE(Frm->TalvaneH->IsShown());
}

TEST_F(CrossSectionEditorPicksTest, VerticalPickAtRealScaleWritesTheDrawnElevation)
{
    const char *rows[][3] = {{"1", "0", "101.20"}, {"2", "10", "102.50"}, {"3", "20", "101.70"}};
    for (int r = 0; r < 3; ++r) {
        Frm->StG2->SetCells(Frm->ColNr, r + 1, QLatin1String(rows[r][0]));
        Frm->StG2->SetCells(Frm->ColDist, r + 1, QLatin1String(rows[r][1]));
        Frm->StG2->SetCells(Frm->ColH0, r + 1, QLatin1String(rows[r][2]));
    }
    Frm->VEpp->setText(QStringLiteral("100,00"));
    Frm->Edit2->setText(QStringLiteral("200"));
    Frm->Edit3->setText(QStringLiteral("50"));
    Frm->ChBRealScale->setChecked(true);
    Frm->Szkic1Click();
    ASSERT_TRUE(Frm->TalvaneV);
    // At real scale the drawing's y is the elevation; row 2 lies at 10 m × 1000 / 200 × 0.05.
    const double x = SectionDrawingX(*Frm, 2);
    EXPECT_NEAR(x, 2.5, 1e-9);
    EXPECT_NEAR(SectionDrawingY(*Frm, 2, 102.5), 102.5, 1e-9);
    Frm->StG2->SetCells(Frm->ColH0, 2, QString());
    Frm->StG2->setCurrentCell(2, Frm->ColH0);
    PickDuring(Frm->TalvaneV, x, 102.5, [&] { ButtonGetPointVerticalClick(*Frm); });
    EXPECT_EQ(Frm->StG2->Cells(Frm->ColH0, 2), QStringLiteral("102.50"));
}
