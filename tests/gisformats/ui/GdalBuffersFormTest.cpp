// The buffer dialog: one for the run, Start only for a usable distance and sagitta, the spin
// button beside the distance.
#include "GdalBuffersForm.h"

#include "UiTestSupport.h"
#include "ValueEdit.h"

#include <QCheckBox>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

TEST(GdalBuffersForm, StartOnlyAboveTheSmallestDistanceAndSagitta)
{
    TfrmGdalBufory *dialog = GdalBuforyForm();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(GdalBuforyForm(), dialog); // one dialog for the run
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Kreślenie buforów"));
    EXPECT_FALSE(dialog->ValEditArrow->isVisibleTo(dialog));
    EXPECT_TRUE(dialog->CheckBoxNewMode->isChecked());
    struct Case {
        const char *Distance, *Arrow;
        bool Start;
    };
    const Case cases[] = {
        {"1", "0,1", true},      {"0,001", "0,1", false}, {"0,0011", "0,1", true}, {"0", "0,1", false},
        {"-5", "0,1", false},    {"1", "0,01", false},    {"1", "0,011", true},    {"abc", "0,1", false},
        {"2.5", "0.1", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.Distance) + " / " + c.Arrow);
        dialog->ValEditBuffer->setText(QString::fromUtf8(c.Distance));
        dialog->ValEditArrow->setText(QString::fromUtf8(c.Arrow));
        EXPECT_EQ(dialog->ButtonStart->isEnabled(), c.Start);
    }
    // The spin button moves the distance by one; Start follows.
    dialog->ValEditArrow->setText(QStringLiteral("0,1"));
    dialog->ValEditBuffer->setText(QStringLiteral("0,5"));
    dialog->SpinButton1Down->click();
    EXPECT_DOUBLE_EQ(dialog->Distance(), -0.5);
    EXPECT_FALSE(dialog->ButtonStart->isEnabled());
    dialog->SpinButton1Up->click();
    dialog->SpinButton1Up->click();
    EXPECT_DOUBLE_EQ(dialog->Distance(), 1.5);
    EXPECT_TRUE(dialog->ButtonStart->isEnabled());
    dialog->ValEditBuffer->setText(QStringLiteral("1"));
    uitest::SaveArtifact(dialog, QStringLiteral("GdalBuffersForm"));
}
