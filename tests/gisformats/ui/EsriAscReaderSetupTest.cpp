/*
 * Drives the Esri grid import dialog through its own widgets and checks which controls each
 * combination of ticks leaves usable. Every test builds a fresh form, so no ticks carry over
 * between them. The message bus outlives the form, so the last test has to remove its own
 * subscription.
 */
#include "EsriAscReaderSetup.h"

#include "MessageBus.h"
#include "UiTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

TEST(EsriAscReaderSetup, StartsWithTheDefaultsAndAPicture)
{
    TfrmEsriAscReaderSetup form;
    EXPECT_EQ(form.windowTitle(), "Ustawienia importu Esri Grid");
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(form.CheckBoxImportAs3DFace->isChecked());
    EXPECT_FALSE(form.CheckBoxImportAsContours->isChecked());
    EXPECT_EQ(form.ComboBoxContourInterval->count(), 4);
    EXPECT_EQ(form.ComboBoxContourInterval->currentText(), "0.25");
    EXPECT_EQ(form.ComboBoxContourInterval->itemText(3), "5");
    EXPECT_FALSE(form.ComboBoxContourInterval->isEnabled());
    EXPECT_FALSE(form.CheckBoxColourCountours->isEnabled());
    EXPECT_TRUE(form.CheckBoxMatchCRS->isChecked());
    EXPECT_TRUE(form.ButtonOK->isEnabled());
    EXPECT_EQ(form.ButtonCancel->text(), "Anuluj");
    // Ticked after the checks above because it changes the state they read; the picture shows both
    // import kinds chosen.
    form.CheckBoxImportAsContours->setChecked(true);
    uitest::SaveArtifact(&form, QStringLiteral("EsriAscReaderSetup"));
}

TEST(EsriAscReaderSetup, OkNeedsFacesOrContoursAndTheIntervalNeedsContours)
{
    TfrmEsriAscReaderSetup form;
    form.show();
    QTest::mouseClick(form.CheckBoxImportAsContours, Qt::LeftButton);
    EXPECT_TRUE(form.CheckBoxImportAsContours->isChecked());
    EXPECT_TRUE(form.ComboBoxContourInterval->isEnabled());
    EXPECT_TRUE(form.CheckBoxColourCountours->isEnabled());
    QTest::mouseClick(form.CheckBoxImportAs3DFace, Qt::LeftButton);
    EXPECT_FALSE(form.CheckBoxImportAs3DFace->isChecked());
    EXPECT_TRUE(form.ButtonOK->isEnabled()) << "contours only";
    // Faces are already off, so this leaves neither kind ticked, the one combination of the four
    // that disables OK.
    QTest::mouseClick(form.CheckBoxImportAsContours, Qt::LeftButton);
    EXPECT_FALSE(form.ButtonOK->isEnabled()) << "nothing ticked";
    EXPECT_FALSE(form.ComboBoxContourInterval->isEnabled());
    EXPECT_FALSE(form.CheckBoxColourCountours->isEnabled());
    QTest::mouseClick(form.CheckBoxImportAs3DFace, Qt::LeftButton);
    EXPECT_TRUE(form.ButtonOK->isEnabled());
    // A disabled button ignores clicks and a new dialog's result is Rejected, so Accepted shows
    // that OK really worked.
    QTest::mouseClick(form.ButtonOK, Qt::LeftButton);
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST(EsriAscReaderSetup, AnnouncesItselfWhenShownSoThatListenersCanAdjustIt)
{
    IEsriAscReaderSetup *announced = nullptr;
    const quintptr handle = GetMessageBus().Subscribe<IEsriAscReaderSetup *>(
        EsriAscReaderSetupTopic, [&](IEsriAscReaderSetup *const &aForm) {
            announced = aForm;
            aForm->SetMatchCRS(false, false);
        });
    TfrmEsriAscReaderSetup form;
    // Still null here: constructing the form announces nothing, only showing it does.
    EXPECT_EQ(announced, nullptr);
    form.show();
    // The handler holds a reference to a local variable, so it must be gone before the test
    // returns.
    GetMessageBus().Unsubscribe(handle);
    EXPECT_EQ(announced, static_cast<IEsriAscReaderSetup *>(&form));
    EXPECT_FALSE(form.CheckBoxMatchCRS->isEnabled());
    EXPECT_FALSE(form.CheckBoxMatchCRS->isChecked());
}
