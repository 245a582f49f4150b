// "Atrybuty obiektu" from the main window's menu item with the built-in editor as the drawing:
// the entity is clicked in the editor's canvas, its attributes shown in the attribute window, an
// edit saved there lands in the entity's attribute string in the drawing; Escape picks nothing.
#include "CarthisWindowsTestSupport.h"

#include "AtrybutyF.h"

#include <QPushButton>
#include <QTableWidget>
#include <QTableWidgetItem>

#include <gtest/gtest.h>

using carthistest::TCarthisWindowsTest;

namespace {

class CarthisObjectAttributesPickTest : public TCarthisWindowsTest
{
protected:
    void SetUp() override
    {
        TCarthisWindowsTest::SetUp();
        if (HasFatalFailure())
            return;
        School = Rectangle(400, 250, 440, 280, QStringLiteral("KOD=BUBD;nazwa=Szkoła;kondygnacje=2"));
        Other = Rectangle(480, 250, 520, 280, QStringLiteral("KOD=BUBD;nazwa=Sklep"));
    }
    void TearDown() override
    {
        TAtrybutyFrm::CloseAll();
        QApplication::processEvents();
        TCarthisWindowsTest::TearDown();
    }

    std::shared_ptr<ICadModelEntity> Rectangle(double aX0, double aY0, double aX1, double aY1, const QString &aXData)
    {
        return AddClosedPolyline(TCadPoint3DArray{{aX0, aY0, 0}, {aX1, aY0, 0}, {aX1, aY1, 0}, {aX0, aY1, 0}},
                                 QStringLiteral("Budynki"), aXData);
    }
    // The drawing's entity with this handle, as the drawing holds it now.
    std::shared_ptr<ICadModelEntity> EntityOfHandle(const QString &aHandle)
    {
        const auto space = ModelSpace();
        for (int i = 0; i < space->Get_Count(); ++i)
            if (space->Item(i)->Get_Handle() == aHandle)
                return space->Item(i);
        return nullptr;
    }
    static QStringList Rows(const TAtrybutyFrm &aWindow)
    {
        QStringList rows;
        for (const auto &[name, value] : aWindow.GridRows())
            rows << name + QLatin1Char('=') + value;
        return rows;
    }

    std::shared_ptr<ICadModelEntity> School;
    std::shared_ptr<ICadModelEntity> Other;
};

TEST_F(CarthisObjectAttributesPickTest, ThePickedEntitysAttributesAreShownAndAnEditIsSavedToIt)
{
    Input->Click(420, 250); // the school's lower edge
    Trigger("MenuItemObjectAttributes");
    EXPECT_TRUE(Input->Done());
    EXPECT_EQ(Input->Stuck, 0);
    EXPECT_EQ(Input->Prompts, QStringList{QStringLiteral("Wskaż element:")});

    TAtrybutyFrm *window = TAtrybutyFrm::FindWindowOfHandle(School->Get_Handle());
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Obiekt ") + School->Get_Handle());
    EXPECT_EQ(Rows(*window), (QStringList{"KOD=BUBD", "nazwa=Szkoła", "kondygnacje=2"}));
    EXPECT_FALSE(TAtrybutyFrm::FindWindowOfHandle(Other->Get_Handle()));

    // The name changed and the storeys emptied (dropped), then saved.
    window->PropGrid->item(1, 1)->setText(QStringLiteral("Szkoła Podstawowa nr 2"));
    window->PropGrid->item(2, 1)->setText(QString());
    window->btnUpdate->click();
    EXPECT_TRUE(window->LastError.isEmpty()) << qPrintable(window->LastError);
    const auto saved = EntityOfHandle(School->Get_Handle());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->Get_XDataString(), QStringLiteral("KOD=BUBD;nazwa=Szkoła Podstawowa nr 2;"));
    const auto untouched = EntityOfHandle(Other->Get_Handle());
    ASSERT_TRUE(untouched);
    EXPECT_EQ(untouched->Get_XDataString(), QStringLiteral("KOD=BUBD;nazwa=Sklep"));

    // Picked again, the entity's window is reused.
    Input->Click(440, 265);
    Trigger("MenuItemObjectAttributes");
    EXPECT_EQ(TAtrybutyFrm::FindWindowOfHandle(School->Get_Handle()), window);
}

TEST_F(CarthisObjectAttributesPickTest, EscapePicksNothingAndTheCommandRunsAgain)
{
    Input->Key(Qt::Key_Escape);
    Trigger("MenuItemObjectAttributes");
    EXPECT_TRUE(Input->Done());
    EXPECT_EQ(Input->Stuck, 0);
    EXPECT_FALSE(TAtrybutyFrm::FindWindowOfHandle(School->Get_Handle()));
    EXPECT_FALSE(TAtrybutyFrm::FindWindowOfHandle(Other->Get_Handle()));
    EXPECT_EQ(School->Get_XDataString(), QStringLiteral("KOD=BUBD;nazwa=Szkoła;kondygnacje=2"));

    Input->Click(500, 280); // the shop's upper edge
    Trigger("MenuItemObjectAttributes");
    TAtrybutyFrm *window = TAtrybutyFrm::FindWindowOfHandle(Other->Get_Handle());
    ASSERT_TRUE(window);
    EXPECT_EQ(Rows(*window), (QStringList{"KOD=BUBD", "nazwa=Sklep"}));
}

} // namespace
