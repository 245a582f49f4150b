// Brenlow's window beside the program's built-in editor as the CAD link's drawing: its buttons ask
// for a point and the user clicks it into the editor's canvas, "Pobierz zaznaczone teksty" takes
// the texts selected in the editor; the sheet in memory shows what each wrote. Escape during a
// pick ends it with the sheet untouched.
#include "BrenlowButtonsMain.h"
#include "BrenlowSheetTestSupport.h"
#include "InvariantNumbers.h"
#include "CarthisWindowsTestSupport.h"
#include "StdMessageDialog.h"
#include "UiTestSupport.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

using brenlowtest::TMemoryBrenlowSheet;

namespace {

class BrenlowEditorPicksTest : public carthistest::TCarthisWindowsTest
{
protected:
    void SetUp() override
    {
        TCarthisWindowsTest::SetUp();
        if (HasFatalFailure())
            return;
        Sheet = std::make_shared<TMemoryBrenlowSheet>();
        Brenlow = new TBrenlowButtonsFrm;
        Brenlow->SetSheet(Sheet);
        // The first showing connects to the sheet in memory, never to an office.
        Brenlow->SetSheetConnector([] { return true; });
        Brenlow->show();
        // The two buttons of the advanced set, as the user shows them.
        Brenlow->MenuItemButtonsAll->trigger();
    }
    void TearDown() override
    {
        delete Brenlow.data();
        TCarthisWindowsTest::TearDown();
    }

    // The drawing point a click at (aX, aY) gives: the point of the pixel clicked, as the sheet
    // gets it ("row,column=value").
    QStringList Written(int aRow, double aX, double aY)
    {
        int px = 0, py = 0;
        Editor->View().WorldToScreen(aX, aY, px, py);
        double x = 0, y = 0;
        Editor->View().ScreenToWorld(px, py, x, y);
        return {QStringLiteral("%1,2=%2").arg(aRow).arg(InvariantFloatToStrF(y, 2)),
                QStringLiteral("%1,3=%2").arg(aRow).arg(InvariantFloatToStrF(x, 2))};
    }

    std::shared_ptr<TMemoryBrenlowSheet> Sheet;
    QPointer<TBrenlowButtonsFrm> Brenlow;
};

} // namespace

// "Linkuj aktywny wiersz..." writes the clicked point into the active row, northing first;
// "Znajdź wiersz najbliższy..." selects the row nearest to the click; Escape writes nothing.
TEST_F(BrenlowEditorPicksTest, ButtonsTakeThePointClickedInTheEditor)
{
    const QString prompt = QStringLiteral("Wskaż punkt:");
    ASSERT_TRUE(Brenlow->BtnPointToCell->isVisible());

    Sheet->Row = 3;
    Input->Click(420, 250);
    Brenlow->BtnPointToCell->click();
    EXPECT_EQ(Sheet->Written, Written(3, 420, 250));
    ASSERT_EQ(Sheet->Written.size(), 2);
    EXPECT_NEAR(Sheet->Written[0].mid(4).toDouble(), 250, 1.0) << "the northing first";
    EXPECT_NEAR(Sheet->Written[1].mid(4).toDouble(), 420, 1.0);

    Sheet->Written.clear();
    Input->Key(Qt::Key_Escape);
    Brenlow->BtnPointToCell->click();
    EXPECT_TRUE(Sheet->Written.isEmpty());

    Sheet->Col = 5;
    Sheet->SetRow(1, QStringLiteral("200"), QStringLiteral("400"));
    Sheet->SetRow(2, QStringLiteral("320"), QStringLiteral("480"));
    Sheet->SetRow(3, QStringLiteral("260"), QStringLiteral("430"));
    Input->Click(470, 310);
    Brenlow->BtnFindPointByClicking->click();
    EXPECT_EQ(Sheet->Selected, QStringList{QStringLiteral("2,5")});

    Sheet->Selected.clear();
    Input->Key(Qt::Key_Escape);
    Brenlow->BtnFindPointByClicking->click();
    EXPECT_TRUE(Sheet->Selected.isEmpty());

    EXPECT_TRUE(Input->Done());
    EXPECT_EQ(Input->Stuck, 0);
    EXPECT_EQ(Input->Prompts, (QStringList{prompt, prompt, prompt, prompt}));
    EXPECT_EQ(ModelSpace()->Get_Count(), 0) << "a point pick draws nothing";
    EXPECT_EQ(Editor->CadWorkingMode, 0);
}

// "Pobierz zaznaczone teksty i wpisz do arkusza": the texts selected in the editor go into the
// sheet from the active row, coordinates into their columns and the text into the active column;
// the texts not selected and the other entities stay out.
TEST_F(BrenlowEditorPicksTest, SelectedTextsOfTheEditorGoIntoTheSheet)
{
    const auto space = ModelSpace();
    const auto first = space->AddText(QStringLiteral("Działka 12/3"), TCadPoint3D{7500100, 5600200, 0}, 1);
    first->Set_Handle(QStringLiteral("A1"));
    const auto other = space->AddText(QStringLiteral("Nie ta"), TCadPoint3D{7500200, 5600300, 0}, 1);
    other->Set_Handle(QStringLiteral("A2"));
    const auto second = space->AddText(QStringLiteral("Budynek"), TCadPoint3D{7500300, 5600400, 0}, 1);
    second->Set_Handle(QStringLiteral("A3"));
    const auto line = space->Add3DPoly(TCadPoint3DArray{{7500000, 5600000, 0}, {7500010, 5600000, 0}});
    line->Set_Handle(QStringLiteral("A4"));
    for (const auto &entity : std::initializer_list<std::shared_ptr<ICadModelEntity>>{first, second, line})
        ASSERT_TRUE(Editor->SelectDrw(entity));
    Sheet->Row = 2;
    Sheet->Col = 7;
    QString question;
    uitest::OnNextModal([&question](QWidget *aModal) {
        auto *box = qobject_cast<TVmMessageDialog *>(aModal);
        ASSERT_TRUE(box) << aModal->metaObject()->className();
        for (const QLabel *label : box->findChildren<QLabel *>())
            question += label->text();
        box->Button(mbYes)->click();
    });
    Brenlow->MenuItemGetTexts->trigger();
    EXPECT_TRUE(question.contains(QStringLiteral("Czy chcesz kontynuować?"))) << question.toStdString();
    EXPECT_EQ(Sheet->Written, (QStringList{QStringLiteral("2,2=5600200.00"), QStringLiteral("2,3=7500100.00"),
                                           QStringLiteral("2,7=Działka 12/3"), QStringLiteral("3,2=5600400.00"),
                                           QStringLiteral("3,3=7500300.00"), QStringLiteral("3,7=Budynek")}));
    EXPECT_EQ(space->Get_Count(), 4);
}
