// The section window drawing into the built-in editor through the editor windows that the
// editor registers: a window per kind made on first use, a new drawing with the template
// drawing's layers and cells, shown with the section's entities.
#include "CrossSectionFrm.h"

#include "AppShellServices.h"
#include "SimpleGrid.h"
#include "TalvaneMain.h"
#include "TalvaneSectionEditors.h"
#include "UiTestSupport.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

namespace {

class CrossSectionEditorTargetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetCurrentLanguageName(QStringLiteral("Polski"));
        Previous = SetCrossSectionEditors(nullptr);
        RegisterTalvaneSectionEditors();
    }
    void TearDown() override { SetCrossSectionEditors(Previous); }
    std::shared_ptr<ICrossSectionEditors> Previous;
};

} // namespace

TEST_F(CrossSectionEditorTargetTest, SectionsAreDrawnIntoOneEditorWindow)
{
    TCrossSectionFrm form(nullptr, true);
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    ASSERT_EQ(form.ColH0, 5);
    const char *rows[][3] = {{"1", "0", "101.2"}, {"2", "10", "102.5"}, {"3", "20", "101.7"}};
    for (int r = 0; r < 3; ++r) {
        form.StG2->SetCells(1, r + 1, QLatin1String(rows[r][0]));
        form.StG2->SetCells(4, r + 1, QLatin1String(rows[r][1]));
        form.StG2->SetCells(5, r + 1, QLatin1String(rows[r][2]));
    }
    form.StG2->SetCells(8, 2, QStringLiteral("$palik"));
    form.StG2->SetCells(7, 3, QStringLiteral("rów"));
    form.VEpp->setText(QStringLiteral("100,00"));
    form.Edit2->setText(QStringLiteral("200"));
    form.MemoOpisPrzekr->setPlainText(QStringLiteral("Przekrój $nprz|skala 1:$spo/$spi"));
    ASSERT_TRUE(form.CheckBoxUseTalvaneForVerticalDrawings->isChecked());

    form.Szkic1Click();
    ASSERT_TRUE(form.TalvaneV);
    EXPECT_TRUE(form.IsTalvaneUsed);
    EXPECT_TRUE(form.TalvaneV->IsShown());
    const std::shared_ptr<ICadModelDocument> doc = form.TalvaneV->Document();
    ASSERT_TRUE(doc);
    // The template drawing gave the cells; the section's entities are in the model space.
    EXPECT_TRUE(doc->Get_Blocks()->GetByName(QStringLiteral("mark")));
    EXPECT_TRUE(doc->Get_Blocks()->GetByName(QStringLiteral("vkilometer")));
    EXPECT_TRUE(doc->Get_Linetypes()->GetByName(QStringLiteral("DOT")));
    const int first = doc->Get_ModelSpace()->Get_Count();
    EXPECT_GT(first, 10);
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *t = dynamic_cast<TTalvaneFrm *>(w); t && t->CadDoc == doc) {
            t->resize(1000, 700);
            QApplication::processEvents();
            t->ZoomAll();
            t->Redraw(false);
            uitest::SaveArtifact(t, QStringLiteral("CrossSectionInEditor"));
        }

    // The next drawing replaces the previous one in the same window, shown again after a close.
    const std::shared_ptr<ICrossSectionEditorWindow> same = form.TalvaneV;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *t = dynamic_cast<TTalvaneFrm *>(w); t && t->CadDoc == doc)
            t->hide();
    form.Szkic1Click();
    EXPECT_EQ(form.TalvaneV, same);
    EXPECT_TRUE(same->IsShown());
    EXPECT_NE(same->Document(), doc);
    EXPECT_EQ(same->Document()->Get_ModelSpace()->Get_Count(), first);
    // The plan target is a window of its own.
    form.CheckBoxUseTalvaneForHorizontalDrawings->setChecked(true);
    std::shared_ptr<ICadModelApplication> application;
    ASSERT_TRUE(form.GetCadApplication(true, application));
    ASSERT_TRUE(form.TalvaneH);
    EXPECT_EQ(application, form.TalvaneH->Application());
    EXPECT_NE(application, same->Application());
}
