/*
 * Drives a colour button and the palette it drops down, first the bare panel and then the whole
 * path by simulated clicks and keys. The path starts at the button's arrow or DropDown, goes on to
 * the window that PaletteWindow returns, and comes back from a chosen swatch as ActiveColor and a
 * call of OnClick. The fixture keeps the current-user registry in a temporary file, where a choice
 * writes the sixteen custom colours and StoredColors reads them back. Events have to run after a
 * closing click or key before the palette can be expected to be gone. Colour numbers hold blue,
 * green and red from the high byte down, so 0x0000FF is red.
 */
#include "ColorPicker.h"
#include "Registry.h"
#include "UiTestSupport.h"

#include <QColorDialog>
#include <QTemporaryDir>
#include <QTest>

namespace {

class ColorPickerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        // Each test gets a fresh directory, so no custom colours are stored when it starts.
        TRegistry::SetRootFile(HKEY_CURRENT_USER, FDir.filePath("user.ini"));
        Button.OnClick = [this](QObject *) { ++Clicks; };
        Button.show();
    }
    // Runs before the members are destroyed, so the registry root no longer points into the
    // directory when FDir removes it.
    void TearDown() override { TRegistry::SetRootFile(HKEY_CURRENT_USER, QString()); }

    // Returns "name=value" entries, or an empty list when the key does not exist, which is how a
    // test sees that nothing was written.
    QStringList StoredColors()
    {
        QStringList values;
        TRegistry reg;
        if (reg.OpenKeyReadOnly("SoftWare\\Arvex"))
            for (const QString &name : reg.GetValueNames())
                values << name + "=" + reg.ReadString(name);
        return values;
    }

    QTemporaryDir FDir;
    TColorBtn Button;
    int Clicks = 0;
};

} // namespace

TEST(ColorPickerPanel, LayoutWithAndWithoutTheAutomaticSwatch)
{
    TColorPicker picker;
    EXPECT_EQ(picker.size(), QSize(170, 210));
    EXPECT_EQ(picker.AutoBtn->geometry(), QRect(5, 4, 160, 20));
    // Swatches are 20 pixels apart in rows of eight, starting at x 5. Index 9 is the second
    // column, 5 + 20 = 25; custom index 15 is the eighth, 5 + 7 * 20 = 145.
    EXPECT_EQ(picker.ColBtns[9]->geometry(), QRect(25, 50, 20, 20));
    EXPECT_EQ(picker.CustColBtns[15]->pos(), QPoint(145, 160));
    EXPECT_EQ(picker.ColBtns[0]->Color(), clNone);
    EXPECT_EQ(picker.ColBtns[39]->Color(), 0xFFC0FF);
    picker.SetDDIsAuto(false);
    // Without the automatic swatch everything below it moves up by 22 pixels: the height goes from
    // 210 to 188 and the first row from 30 to 8.
    EXPECT_EQ(picker.height(), 188);
    EXPECT_EQ(picker.ColBtns[0]->y(), 8);
    EXPECT_EQ(picker.OtherBtn->y(), 163);
    // The picker itself is never shown, so isVisible would be false in any case; isVisibleTo tells
    // whether the swatch was hidden explicitly.
    EXPECT_FALSE(picker.AutoBtn->isVisibleTo(&picker));
}

TEST_F(ColorPickerTest, ArrowWidthAndRegistryKeyDefaults)
{
    EXPECT_EQ(Button.size(), QSize(34, 22));
    Button.SetDDArrowWidth(3);
    // A width of 3 is raised to the minimum of 7. The face keeps its 22 pixels, so the button
    // shrinks from 22 + 12 = 34 to 22 + 7 = 29.
    EXPECT_EQ(Button.DDArrowWidth(), 7);
    EXPECT_EQ(Button.size(), QSize(29, 22));
    EXPECT_EQ(Button.Btn2->geometry(), QRect(22, 0, 7, 22));
    // An empty key name falls back to the default one.
    Button.SetRegKey("");
    EXPECT_EQ(Button.RegKey(), "Arvex");
    EXPECT_EQ(Button.AutoBtnCaption(), "Automatyczny");
    EXPECT_EQ(Button.OtherBtnCaption(), QString::fromUtf8("&Więcej kolorów..."));
    QTest::mouseClick(Button.Btn1, Qt::LeftButton); // the face raises OnClick
    EXPECT_EQ(Clicks, 1);
}

TEST_F(ColorPickerTest, ChoosingAFixedColourStoresTheCustomColours)
{
    Button.SetTargetColor(0x0000FF);
    int before = 0;
    Button.BeforeDropDown = [&](QObject *) { ++before; };
    QTest::mouseClick(Button.Btn2, Qt::LeftButton);
    TColPickDlg *dlg = Button.PaletteWindow();
    ASSERT_TRUE(dlg);
    EXPECT_EQ(before, 1);
    EXPECT_TRUE(dlg->ColPick->ColBtns[18]->isChecked());
    for (TColBtn *b : dlg->ColPick->CustColBtns)
        EXPECT_EQ(b->Color(), 0xFFFFFF); // no key yet: white
    // The palette opens right below the button, which is 22 pixels high.
    EXPECT_EQ(dlg->pos(), Button.mapToGlobal(QPoint(0, 22)));
    EXPECT_EQ(dlg->ColPick->AutoBtn->text(), "Automatyczny");
    uitest::SaveArtifact(dlg, "TColPickDlg");
    uitest::ExpectNoClippedTexts(dlg);

    // The guard turns null when the window is destroyed, so the test can ask about it without
    // touching a dead pointer.
    QPointer<TColPickDlg> guard(dlg);
    QTest::mouseClick(dlg->ColPick->ColBtns[20], Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(guard.isNull()); // freed on closing
    EXPECT_EQ(Button.ActiveColor(), 0x00FF00);
    EXPECT_EQ(Button.TargetColor(), 0x00FF00);
    EXPECT_FALSE(Button.AutoClicked);
    EXPECT_EQ(Clicks, 1);
    QStringList expected;
    // All sixteen values are written, ColorA to ColorP, even though none of them was edited.
    for (char c = 'A'; c <= 'P'; ++c)
        expected << QString("Color%1=FFFFFF").arg(c);
    EXPECT_EQ(StoredColors(), expected);
}

TEST_F(ColorPickerTest, EscapeChangesNothing)
{
    Button.SetActiveColor(0x123456);
    Button.SetTargetColor(0x123456);
    Button.DropDown();
    TColPickDlg *dlg = Button.PaletteWindow();
    ASSERT_TRUE(dlg);
    // Matching no swatch, the colour is shown in the other-colour swatch.
    EXPECT_TRUE(dlg->ColPick->OtherColBtn->isChecked());
    EXPECT_EQ(dlg->ColPick->OtherColBtn->Color(), 0x123456);
    QTest::keyClick(dlg, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(Button.PaletteWindow(), nullptr);
    EXPECT_EQ(Button.ActiveColor(), 0x123456);
    EXPECT_EQ(Clicks, 0);
    EXPECT_TRUE(StoredColors().isEmpty());
}

TEST_F(ColorPickerTest, EditedCustomColourIsKeptInTheRegistry)
{
    {
        // The block ends this registry object before the palette opens and reads the values.
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("SoftWare\\Arvex", true));
        reg.WriteString("ColorA", "0000FF");
        reg.WriteString("ColorB", "zz"); // unreadable: white
    }
    Button.SetIsAutomatic(false);
    Button.DropDown();
    TColPickDlg *dlg = Button.PaletteWindow();
    ASSERT_TRUE(dlg);
    EXPECT_EQ(dlg->height(), 188);
    EXPECT_EQ(dlg->ColPick->CustColBtns[0]->Color(), 0x0000FF);
    EXPECT_EQ(dlg->ColPick->CustColBtns[1]->Color(), 0xFFFFFF);

    // The colour dialog runs modally inside the mouse click below, so its handler must be
    // registered first.
    uitest::OnNextModal([](QWidget *w) {
        auto *colour = qobject_cast<QColorDialog *>(w);
        ASSERT_TRUE(colour);
        colour->setCurrentColor(QColor(0x11, 0x22, 0x33));
        colour->accept();
    });
    QTest::mouseClick(dlg->ColPick->CustColBtns[3], Qt::RightButton);
    // QColor takes red, green, blue, while the swatch number has red in the lowest byte: 0x11,
    // 0x22, 0x33 becomes 0x332211.
    EXPECT_EQ(dlg->ColPick->CustColBtns[3]->Color(), 0x332211);
    ASSERT_TRUE(Button.PaletteWindow()); // the colour dialog did not close the palette

    uitest::OnNextModal([](QWidget *w) {
        static_cast<QColorDialog *>(w)->setCurrentColor(QColor(0xAB, 0xCD, 0xEF));
        static_cast<QDialog *>(w)->accept();
    });
    QTest::mouseClick(dlg->ColPick->OtherBtn, Qt::LeftButton);
    EXPECT_EQ(dlg->ColPick->OtherColBtn->Color(), 0xEFCDAB);
    EXPECT_EQ(Clicks, 0); // the colour is chosen by a click on the swatch
    QTest::mouseClick(dlg->ColPick->OtherColBtn, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(Button.ActiveColor(), 0xEFCDAB);
    EXPECT_EQ(Clicks, 1);
    const QStringList stored = StoredColors();
    // The choice writes back the whole set: the value that could not be read is now white, and
    // swatch 3, the one edited, is ColorD.
    ASSERT_EQ(stored.size(), 16);
    EXPECT_EQ(stored[0], "ColorA=0000FF");
    EXPECT_EQ(stored[1], "ColorB=FFFFFF");
    EXPECT_EQ(stored[3], "ColorD=332211");
}

TEST_F(ColorPickerTest, AutomaticSwatchReportsItsChoice)
{
    Button.SetAutomaticColor(0x00FFFF);
    Button.DropDown();
    TColPickDlg *dlg = Button.PaletteWindow();
    ASSERT_TRUE(dlg);
    QTest::mouseClick(dlg->ColPick->AutoBtn, Qt::LeftButton);
    QApplication::processEvents();
    // AutoClicked tells the automatic choice from a swatch that happens to have the same colour;
    // choosing a fixed swatch leaves it false.
    EXPECT_TRUE(Button.AutoClicked);
    EXPECT_EQ(Button.ActiveColor(), 0x00FFFF);
    uitest::SaveArtifact(&Button, "TColorBtn");
}
