// A language file translating a small Qt dialog: captions, hints, lists, numbers, tab texts.
#include "LangUi.h"

#include "Lang.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The dialog "frmX" as a form designer would lay it out: components inside a group box and a
// tab page, not only directly below the form.
struct TTestDialog {
    // The dialog is a plain member and owns all the widgets below through Qt's parent links. The
    // raw pointers own nothing and are valid only as long as this object lives.
    QDialog Dialog;
    QPushButton *Button1, *Button2;
    QLabel *Label1, *LabelSemi, *Inner;
    QGroupBox *Group;
    QComboBox *Combo, *Combo2;
    QSpinBox *Spin, *Spin2;
    QTabWidget *Tabs;
    QWidget *PageOne;
    QPlainTextEdit *Memo;

    TTestDialog()
    {
        // Translations are looked up by this name as the section and by the object names of the
        // components, so renaming one here breaks its match with the language file.
        Dialog.setObjectName(QStringLiteral("frmX"));
        Dialog.setWindowTitle(QStringLiteral("Stary"));
        auto *layout = new QVBoxLayout(&Dialog);
        // Returns the plain QWidget, which is why each call casts back to the type it has just
        // created.
        const auto named = [](QWidget *w, const char *name) {
            w->setObjectName(QString::fromLatin1(name));
            return w;
        };
        layout->addWidget(Button1 = static_cast<QPushButton *>(named(new QPushButton(QStringLiteral("Stary")), "Button1")));
        layout->addWidget(Button2 = static_cast<QPushButton *>(named(new QPushButton(QStringLiteral("Stary")), "Button2")));
        layout->addWidget(Label1 = static_cast<QLabel *>(named(new QLabel(QStringLiteral("Stary")), "Label1")));
        layout->addWidget(LabelSemi = static_cast<QLabel *>(named(new QLabel(QStringLiteral("Stary")), "LabelSemi")));
        layout->addWidget(Group = static_cast<QGroupBox *>(named(new QGroupBox(QStringLiteral("Stary")), "Group")));
        auto *groupLayout = new QVBoxLayout(Group);
        groupLayout->addWidget(Inner = static_cast<QLabel *>(named(new QLabel(QStringLiteral("Stary")), "Inner")));
        layout->addWidget(Combo = static_cast<QComboBox *>(named(new QComboBox, "Combo")));
        // The data values 10, 20, 30 and the current index 1 are there to show that replacing the
        // texts disturbs neither.
        Combo->addItem(QStringLiteral("x"), 10);
        Combo->addItem(QStringLiteral("y"), 20);
        Combo->addItem(QStringLiteral("z"), 30);
        Combo->setCurrentIndex(1);
        layout->addWidget(Combo2 = static_cast<QComboBox *>(named(new QComboBox, "Combo2")));
        Combo2->addItems({QStringLiteral("x"), QStringLiteral("y")});
        layout->addWidget(Spin = static_cast<QSpinBox *>(named(new QSpinBox, "Spin")));
        layout->addWidget(Spin2 = static_cast<QSpinBox *>(named(new QSpinBox, "Spin2")));
        Spin->setValue(5);
        // Both spin boxes start at 5, so a translated value can be told from one left alone.
        Spin2->setValue(5);
        layout->addWidget(Tabs = static_cast<QTabWidget *>(named(new QTabWidget, "Tabs")));
        PageOne = named(new QWidget, "PageOne");
        // The tab's text is held by the tab widget, not by the page, so it needs translating
        // separately from the page's contents.
        Tabs->addTab(PageOne, QStringLiteral("Stary"));
        auto *pageLayout = new QVBoxLayout(PageOne);
        pageLayout->addWidget(Memo = static_cast<QPlainTextEdit *>(named(new QPlainTextEdit, "Memo")));
    }
};

class LangUiTest : public ::testing::Test
{
protected:
    void SetUp() override { InstallWidgetTranslation(); }
    // The language object is shared by the whole program. Without this reset the test that expects
    // untranslated texts would depend on which test ran before it.
    void TearDown() override { GlobalLanguage()->SetLanguageFile(QString()); }
};

QStringList ComboTexts(const QComboBox *aBox)
{
    QStringList texts;
    for (int i = 0; i < aBox->count(); ++i)
        texts << aBox->itemText(i);
    return texts;
}

} // namespace

TEST_F(LangUiTest, LanguageFileTranslatesADialogByObjectAndPropertyNames)
{
    // Both files must lead to exactly the same texts.
    for (const char *file : {"Polski.lng", "Polski1250.lng"}) {
        // Adds the file name to a failure message, since both passes share the same checks.
        SCOPED_TRACE(file);
        // The language file has to be set before TranslateForm, which takes the texts from it.
        GlobalLanguage()->SetLanguageFile(testsupport::DataPath(QStringLiteral("common/lang/") + QLatin1String(file)));
        // A new dialog for each file starts again from "Stary"; a reused one could pass on the
        // texts left by the first file.
        TTestDialog d;
        TranslateForm(&d.Dialog); // section = the form's name, "frmX"

        EXPECT_EQ(d.Dialog.windowTitle(), QStringLiteral("Okno główne"));
        EXPECT_EQ(d.Button1->text(), QStringLiteral("Zamknij"));
        EXPECT_TRUE(d.Button1->toolTip().isEmpty()); // the key "frmx.…" belongs to no section "frmX"
        // A component that gets no translation keeps the text it was built with; it is not
        // blanked.
        EXPECT_EQ(d.Button2->text(), QStringLiteral("Stary"));
        // One entry can hold several lines, and the caption receives a real line break.
        EXPECT_EQ(d.Label1->text(), QStringLiteral("Wiersz 1\nWiersz 2"));
        EXPECT_EQ(d.Label1->toolTip(), QStringLiteral("Podpowiedź"));
        // Semicolons in a caption are kept as text and do not split it.
        EXPECT_EQ(d.LabelSemi->text(), QStringLiteral("a;b;c"));
        EXPECT_EQ(d.Group->title(), QStringLiteral("Grupa"));
        // The label sits inside the group box, so this shows that nested components are reached,
        // not just the form's direct children.
        EXPECT_EQ(d.Inner->text(), QStringLiteral("Wewnątrz grupy"));
        // Entries are replaced by position, so a list must keep its order: "x", "y", "z" become
        // "a", "b", "c".
        EXPECT_EQ(ComboTexts(d.Combo), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
        EXPECT_EQ(d.Combo->itemData(2).toInt(), 30); // only the texts change
        EXPECT_EQ(d.Combo->currentIndex(), 1);
        EXPECT_EQ(ComboTexts(d.Combo2), (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
        // Numbers are translated as well: 5 becomes 12 here, while Spin2 keeps its 5.
        EXPECT_EQ(d.Spin->value(), 12);
        EXPECT_EQ(d.Spin2->value(), 5);
        EXPECT_EQ(d.Tabs->tabText(0), QStringLiteral("Pierwsza"));
        // The memo's text is set as a list of lines, one entry to a line.
        EXPECT_EQ(d.Memo->toPlainText(), QStringLiteral("raz\ndwa\ntrzy"));
    }
}

TEST_F(LangUiTest, TranslateWithoutOwnerReachesTheApplicationsWindows)
{
    GlobalLanguage()->SetLanguageFile(testsupport::DataPath(QStringLiteral("common/lang/Polski.lng")));
    // The dialog must exist before Translate is called. It is never shown, so hidden windows are
    // reached too.
    TTestDialog d;
    // With no owner given, the top-level windows are gone through, and the dialog's own name still
    // leads to its section.
    GlobalLanguage()->Translate(nullptr, QString());
    EXPECT_EQ(d.Dialog.windowTitle(), QStringLiteral("Okno główne"));
    EXPECT_EQ(d.Group->title(), QStringLiteral("Grupa"));
    EXPECT_EQ(d.Tabs->tabText(0), QStringLiteral("Pierwsza"));
}

TEST_F(LangUiTest, WithoutLanguageFileTheFormKeepsItsPolishTexts)
{
    TTestDialog d;
    // With no language file set, the call must change nothing.
    TranslateForm(&d.Dialog);
    EXPECT_EQ(d.Dialog.windowTitle(), QStringLiteral("Stary"));
    EXPECT_EQ(d.Button1->text(), QStringLiteral("Stary"));
    EXPECT_EQ(ComboTexts(d.Combo), (QStringList{QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")}));
}
