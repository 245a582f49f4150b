// The duplicate search item of the main window: enabled, and a click opens the search dialog in
// the duplicates mode; "Start" searches the editor's drawing, lists the two copies of three equal
// circles in an attribute table window that keeps them, and selects them.
#include "AppIniFile.h"
#include "CadTableRows.h"
#include "CadTableView.h"
#include "CarthisHostWindowTestSupport.h"
#include "CadLinkEditorTestSupport.h"
#include "CarthisMain.h"
#include "Corvane.h"
#include "DuplicateSearch.h"
#include "FindDuplicatesSetup.h"
#include "UiTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

using namespace cadhosttest;
using uitest::OnNextModal;

namespace {

class CarthisDuplicatesCommandTest : public carthistest::TCarthisHostWindowTest
{
protected:
    void TearDown() override
    {
        for (TfrmCadTableView *form : TfrmCadTableView::OpenForms())
            delete form;
        delete Form;
        Form = nullptr;
        SetCadLinkEditor(nullptr);
        SetShowDuplicatesHook({});
        SetCadTableRowServices(nullptr);
        TCarthisHostWindowTest::TearDown();
    }
};

} // namespace

TEST_F(CarthisDuplicatesCommandTest, ItemOpensTheDialogAndStartListsAndSelectsTheCopies)
{
    MakeForm();
    QAction *item = Form->MenuItem(QStringLiteral("MenuItemMapProcessingDuplicatesSearching"));
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->isEnabled());

    // Cancel ends the command; the dialog is in the duplicates mode without the type item.
    QStringList items;
    QString caption;
    OnNextModal([&](QWidget *aWindow) {
        auto *dialog = dynamic_cast<TFindDuplicatesSetupFrm *>(aWindow);
        ASSERT_TRUE(dialog);
        caption = dialog->windowTitle();
        for (int i = 0; i < dialog->CheckListBoxProperties->count(); ++i)
            items << dialog->CheckListBoxProperties->item(i)->text();
        dialog->ButtonCancel->click();
    });
    item->trigger();
    EXPECT_EQ(caption, QStringLiteral("Wyszukiwanie duplikatów"));
    EXPECT_EQ(items, QStringList({QStringLiteral("Warstwa"), QStringLiteral("Kolor"), QStringLiteral("Grubość linii"),
                                  QStringLiteral("Styl linii"), QStringLiteral("Skala")}));

    // Start on the editor's drawing.
    InitCorvaneUnit();
    auto editor = std::make_shared<cadlinktest::TRecordingEditor>();
    SetCadLinkEditor(editor);
    CadPlatform = cadRvxCad;
    const auto space = editor->App->Document->Get_ModelSpace();
    for (const char *handle : {"B1", "B2", "B3"}) {
        const auto c = space->AddCircle(TCadPoint3D{3, 4, 0}, 1.5);
        c->Set_Handle(QString::fromLatin1(handle));
        c->Set_LayerName(QStringLiteral("Studnie"));
    }
    OnNextModal([](QWidget *aWindow) { static_cast<TFindDuplicatesSetupFrm *>(aWindow)->ButtonStart->click(); });
    item->trigger();
    EXPECT_EQ(editor->SelectedHandles, QStringList({QStringLiteral("B2"), QStringLiteral("B3")}));
    ASSERT_EQ(TfrmCadTableView::OpenForms().size(), 1);
    TfrmCadTableView *table = TfrmCadTableView::OpenForms().first();
    EXPECT_EQ(table->windowTitle(), QStringLiteral("Wyszukiwanie duplikatów"));
    QApplication::processEvents();
    ASSERT_EQ(table->Model().RowCount(), 2);
    EXPECT_EQ(table->Model().RowHandle(0), QStringLiteral("B2"));
    EXPECT_EQ(table->Model().RowLayer(1), QStringLiteral("Studnie"));
    ASSERT_TRUE(table->Model().Entities());
    EXPECT_EQ(table->Model().Entities()->Get_Count(), 2);
    EXPECT_EQ(editor->StatusPrompts.last(), QStringLiteral("|Znaleziono i zaznaczono: 2"));
}
