// The expression editor and the filter manager offscreen: a dropped table cell, double clicks
// on operators and attributes, when "Zastosuj" is enabled, the expression carried to the next
// editor, and the manager's rows stored for its group with OK only.
#include "FilterManager.h"
#include "FilterManagerForm.h"
#include "FilterManagerFormExp.h"

#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

void FilterFormDrop(QWidget *aTarget, QMimeData *aData, bool &aEnterAccepted)
{
    const QPoint at(5, 5);
    QDragEnterEvent enter(at, Qt::CopyAction, aData, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(aTarget, &enter);
    aEnterAccepted = enter.isAccepted();
    QDropEvent drop(QPointF(at), Qt::CopyAction, aData, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(aTarget, &drop);
}

class FilterManagerFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        TFilterManager::SetFileName(Dir.filePath(QStringLiteral("Carthis.fd")));
        TFilterManager::Load();
    }
    void TearDown() override { TFilterManager::SetFileName(QString()); }
    QTemporaryDir Dir;
};

} // namespace

TEST_F(FilterManagerFormTest, EditorTakesDroppedCellsOperatorsAndAttributes)
{
    TfrmFilterManagerFormExp editor;
    editor.SetValue(QString());
    editor.AddAttribute(QStringLiteral("Nazwa"));
    editor.show();
    EXPECT_FALSE(editor.Simple());
    EXPECT_FALSE(editor.ButtonApply->isEnabled());

    // An attribute and an operator by double click, each replacing the selection.
    QListWidgetItem *attribute = editor.ListAttributes->item(0);
    emit editor.ListAttributes->itemDoubleClicked(attribute);
    editor.EditFilter->setText(editor.EditFilter->text() + QStringLiteral("XX"));
    editor.EditFilter->setSelection(5, 2);
    emit editor.ListOperators->itemDoubleClicked(editor.ListOperators->item(4)); // " LIKE "
    EXPECT_EQ(editor.Value(), QStringLiteral("Nazwa LIKE "));
    EXPECT_EQ(editor.EditFilter->cursorPosition(), 11);

    // A cell dropped: appended quoted, inner quotes doubled.
    bool accepted = false;
    std::unique_ptr<QMimeData> cell(MakeCellTextMimeData(QStringLiteral("O'Brien%")));
    FilterFormDrop(editor.EditFilter, cell.get(), accepted);
    EXPECT_TRUE(accepted);
    EXPECT_EQ(editor.Value(), QStringLiteral("Nazwa LIKE 'O''Brien%'"));

    // A name is needed when required; the disabled name box keeps its name.
    EXPECT_TRUE(editor.ButtonApply->isEnabled());
    editor.SetFilterNameRequired(true);
    EXPECT_FALSE(editor.ButtonApply->isEnabled());
    editor.SetFilterName(QStringLiteral("obrien"), false);
    EXPECT_TRUE(editor.ButtonApply->isEnabled());
    EXPECT_FALSE(editor.EditName->isEnabled());

    QStringList events;
    editor.OnSave = [&](TfrmFilterManagerFormExp *e) { events << QStringLiteral("save ") + e->FilterName(); };
    editor.OnCloseWindow = [&](TfrmFilterManagerFormExp *) { events << QStringLiteral("close"); };
    editor.ButtonApply->click();
    EXPECT_EQ(events, QStringList({QStringLiteral("close"), QStringLiteral("save obrien")}));
    EXPECT_EQ(editor.result(), QDialog::Accepted);

    // The next editor starts with the last expression of this run.
    TfrmFilterManagerFormExp next;
    EXPECT_EQ(next.Value(), QStringLiteral("Nazwa LIKE 'O''Brien%'"));
}

TEST_F(FilterManagerFormTest, ManagerShowsOneGroupAndStoresItsRowsWithOk)
{
    TFilterManager::AddFilter(QStringLiteral("ref|Działki"), QStringLiteral("duże"), QStringLiteral("Pole > 100"));
    TFilterManager::AddFilter(QStringLiteral("Inne"), QStringLiteral("x"), QStringLiteral("A = 1"));
    ASSERT_TRUE(TFilterManager::Save());

    {
        // A group without filters: the header and one blank row; OK changes nothing.
        TfrmFilterManager form;
        form.ShowOnly(QStringLiteral("Pusta"), {});
        EXPECT_EQ(form.Grid->rowCount(), 1);
        EXPECT_EQ(form.Grid->horizontalHeaderItem(1)->text(), QStringLiteral("Wartość"));
        EXPECT_FALSE(form.ComboGroups->isVisibleTo(&form));
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Menadżer filtrów: Pusta"));
        form.ButtonOk->click();
        EXPECT_FALSE(TFilterManager::Changed());
    }

    TfrmFilterManager form;
    form.ShowOnly(QStringLiteral("ref|Działki"), {QStringLiteral("Pole"), QStringLiteral("A&B")});
    ASSERT_EQ(form.Grid->rowCount(), 1);
    EXPECT_EQ(form.Grid->item(0, 0)->text(), QStringLiteral("duże"));
    ASSERT_TRUE(form.FieldsMenu);
    ASSERT_EQ(form.FieldsMenu->actions().size(), 2);
    EXPECT_EQ(form.FieldsMenu->actions()[1]->text(), QStringLiteral("A&&B"));

    // "Dodaj": the editor offers the fields and requires a name; its filter becomes a new row.
    QStringList offered;
    form.OnEditorOpened = [&](TfrmFilterManagerFormExp *e) {
        for (int i = 0; i < e->ListAttributes->count(); ++i)
            offered << e->ListAttributes->item(i)->text();
        EXPECT_TRUE(e->FilterNameRequired());
        e->SetValue(QStringLiteral("Pole < 5"));
        e->SetFilterName(QStringLiteral("małe"));
        e->ButtonApplyClick();
    };
    form.ButtonAddClick();
    EXPECT_EQ(offered, QStringList({QStringLiteral("Pole"), QStringLiteral("A&B")}));
    ASSERT_EQ(form.Grid->rowCount(), 2);
    EXPECT_EQ(form.Grid->item(1, 1)->text(), QStringLiteral("Pole < 5"));

    // A field name from the context menu goes into the current cell; a half-filled row is dropped.
    form.Grid->setRowCount(3);
    form.Grid->setCurrentCell(2, 1);
    form.FieldsMenu->actions()[0]->trigger();
    EXPECT_EQ(form.Grid->item(2, 1)->text(), QStringLiteral("Pole"));
    form.Grid->setCurrentCell(0, 0);
    form.ButtonDeleteClick(); // "duże" goes

    // Cancel keeps the stored filters.
    form.ButtonCancel->click();
    std::vector<TFilterEntry> values;
    TFilterManager::GetValues(QStringLiteral("ref|Działki"), values);
    EXPECT_EQ(values.size(), 1u);
    form.ButtonOk->click();
    values.clear();
    TFilterManager::GetValues(QStringLiteral("ref|Działki"), values);
    EXPECT_EQ(values, (std::vector<TFilterEntry>{{QStringLiteral("małe"), QStringLiteral("Pole < 5")}}));
    QStringList groups;
    TFilterManager::GetGroups(groups);
    EXPECT_EQ(groups, QStringList({QStringLiteral("Inne"), QStringLiteral("ref|Działki")}));
}
