// How Brenlow's tool window looks: the five buttons' glyphs stand out from the button face in
// the light and in the dark colour style, chosen as the user does ("Opcje" > "Styl kolorów"),
// also after a switch while the window is open.
#include "AppIniFile.h"
#include "BrenlowButtonsMain.h"
#include "BrenlowSheetTestSupport.h"
#include "StdDialogs.h"
#include "UiTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class BrenlowWindowLookTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fFolder.isValid());
        ASSERT_TRUE(brenlowtest::UseEmptyBrenlowIni(fFolder.path()));
        fStyle = QApplication::style()->name();
        fPalette = QApplication::palette();
        Form = new TBrenlowButtonsFrm;
        Form->SetSheet(std::make_shared<brenlowtest::TMemoryBrenlowSheet>());
        Form->SetSheetConnector([] { return true; });
        Form->show();
        Form->MenuItemButtonsAll->trigger();
    }
    void TearDown() override
    {
        delete Form;
        QApplication::setStyle(QStyleFactory::create(fStyle));
        QApplication::setPalette(fPalette);
        DoneAppIniFile();
    }

    // "Opcje" > "Styl kolorów" > aCaption.
    void ChooseStyle(const QString &aCaption)
    {
        auto *styles = Form->MenuItemOptions->findChild<QMenu *>(QStringLiteral("MenuItemColorStyle"));
        ASSERT_TRUE(styles);
        for (QAction *action : styles->actions())
            if (action->text() == aCaption) {
                action->trigger();
                return;
            }
        FAIL() << "no style " << aCaption.toStdString();
    }

    // Pixels of the button that differ clearly from its face in brightness.
    static int GlyphPixels(QToolButton *aButton)
    {
        const QImage image = aButton->grab().toImage();
        const int face = qGray(aButton->palette().color(QPalette::Button).rgb());
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += std::abs(qGray(image.pixel(x, y)) - face) > 100 ? 1 : 0;
        return count;
    }

    TBrenlowButtonsFrm *Form = nullptr;

private:
    QTemporaryDir fFolder;
    QString fStyle;
    QPalette fPalette;
};

} // namespace

TEST_F(BrenlowWindowLookTest, ButtonGlyphsStandOutInTheLightAndTheDarkStyle)
{
    for (const QString &style : {QStringLiteral("Ciemny"), QStringLiteral("Jasny"), QStringLiteral("Ciemny")}) {
        SCOPED_TRACE(style.toStdString());
        ChooseStyle(style);
        for (QToolButton *button : {Form->BtnZoom, Form->BtnFindPointByClicking, Form->BtnPointToCell, Form->BtnCellToPoint,
                                    Form->BtnMooreOptions})
            // A glyph of 24 × 24 with strokes of 2 pixels: well over 20 pixels of it.
            EXPECT_GT(GlyphPixels(button), 20) << button->objectName().toStdString();
        uitest::SaveArtifact(Form, QStringLiteral("BrenlowButtons-") + style);
    }
}
