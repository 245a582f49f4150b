// The colour styles: "Windows" gives back the platform's own style and palette, "Sapphire Kamri"
// is Fusion with its light palette, "Carbon" Fusion with the dark palette. The choice is read and
// written under "Apperance"/"VisualStyle" (the section keeps the spelling older ini files have);
// a name the programs do not carry changes nothing and asks nothing.
#include "AppIniFile.h"
#include "StdDialogs.h"
#include "VelmoraApplicationStyles.h"

#include "../ScratchEnvironment.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QStyle>
#include <QStyleFactory>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The platform's look in these tests: the Windows style with a window colour that neither
// Fusion palette has, so that giving it back is told apart from the other two styles.
const QColor StylesTestPlatformWindow(0x12, 0x34, 0x56);

struct TStylesTestLook
{
    QString Style;
    QColor Window, Text, Base;
};

TStylesTestLook StylesTestCurrentLook()
{
    const QPalette palette = QApplication::palette();
    return {QApplication::style()->name().toLower(), palette.color(QPalette::Window), palette.color(QPalette::Text),
            palette.color(QPalette::Base)};
}

TStylesTestLook StylesTestLookOf(const QString &aStyle, const QPalette &aPalette)
{
    return {aStyle, aPalette.color(QPalette::Window), aPalette.color(QPalette::Text), aPalette.color(QPalette::Base)};
}

void ExpectLook(const TStylesTestLook &aExpected)
{
    const TStylesTestLook actual = StylesTestCurrentLook();
    EXPECT_EQ(actual.Style, aExpected.Style);
    EXPECT_EQ(actual.Window, aExpected.Window) << qPrintable(actual.Window.name());
    EXPECT_EQ(actual.Text, aExpected.Text) << qPrintable(actual.Text.name());
    EXPECT_EQ(actual.Base, aExpected.Base) << qPrintable(actual.Base.name());
}

class VelmoraApplicationStylesTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The styles take the platform's look when they are first used in the process.
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Windows")));
        QPalette palette = QApplication::style()->standardPalette();
        palette.setColor(QPalette::Window, StylesTestPlatformWindow);
        QApplication::setPalette(palette);
        Platform = StylesTestCurrentLook();
        ASSERT_EQ(Platform.Style, QStringLiteral("windows"));
        ASSERT_TRUE(TVelmoraApplicationStylesUtils::SetStyle(QStringLiteral("Windows")));
        const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
        Light = StylesTestLookOf(QStringLiteral("fusion"), fusion->standardPalette());
        Dark = StylesTestLookOf(QStringLiteral("fusion"), CarthisDarkPalette());
    }
    static void TearDownTestSuite()
    {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(QApplication::style()->standardPalette());
    }
    void SetUp() override
    {
        ASSERT_TRUE(TVelmoraApplicationStylesUtils::SetStyle(QStringLiteral("Windows")));
        SetMessageDialogHook([this](const QString &aMsg, TMsgDlgType, TMsgDlgButtons, qint64) {
            Messages << aMsg;
            return int(mrOk);
        });
    }
    void TearDown() override { SetMessageDialogHook({}); }

    QString IniText() const
    {
        QFile file(GetAppIniFileName());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    static inline TStylesTestLook Platform, Light, Dark;
    TScratchEnvironment Env;
    QStringList Messages;
};

} // namespace

TEST_F(VelmoraApplicationStylesTest, EachNameGivesItsStyleAndPalette)
{
    EXPECT_EQ(TVelmoraApplicationStylesUtils::StyleNames(),
              (QStringList{QStringLiteral("Windows"), QStringLiteral("Sapphire Kamri"), QStringLiteral("Carbon")}));
    ASSERT_NE(Light.Window, Dark.Window);
    EXPECT_GT(Light.Window.lightness(), 128);
    EXPECT_LT(Dark.Window.lightness(), 128);
    EXPECT_GT(Dark.Text.lightness(), Dark.Base.lightness());

    // Every style from every other: "Windows" gives back the platform's look whole.
    struct Case
    {
        const char *Name;
        const TStylesTestLook &Look;
    };
    const Case steps[] = {{"Carbon", Dark},          {"Windows", Platform}, {"Sapphire Kamri", Light},
                          {"Carbon", Dark},          {"Sapphire Kamri", Light}, {"Windows", Platform}};
    for (const Case &c : steps) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(TVelmoraApplicationStylesUtils::SetStyle(QString::fromLatin1(c.Name)));
        ExpectLook(c.Look);
    }
    EXPECT_TRUE(Messages.isEmpty());
}

TEST_F(VelmoraApplicationStylesTest, ChoiceIsReadAndWrittenUnderApperance)
{
    // No saved choice: the light style.
    EXPECT_EQ(TVelmoraApplicationStylesUtils::GetCurrentStyleName(), QStringLiteral("Sapphire Kamri"));
    EXPECT_TRUE(TVelmoraApplicationStylesUtils::TrySetActiveStyle());
    ExpectLook(Light);

    // The section's correct spelling is not the one read.
    AppIniWriteString(QStringLiteral("Appearance"), QStringLiteral("VisualStyle"), QStringLiteral("Carbon"));
    EXPECT_EQ(TVelmoraApplicationStylesUtils::GetCurrentStyleName(), QStringLiteral("Sapphire Kamri"));
    AppIniWriteString(QStringLiteral("Apperance"), QStringLiteral("VisualStyle"), QStringLiteral("Carbon"));
    EXPECT_EQ(TVelmoraApplicationStylesUtils::GetCurrentStyleName(), QStringLiteral("Carbon"));
    EXPECT_TRUE(TVelmoraApplicationStylesUtils::TrySetActiveStyle());
    ExpectLook(Dark);

    // A choice in the menu is applied and saved under the same section and key.
    QMenu options;
    QAction *first = options.addAction(QStringLiteral("Pierwsza"));
    QAction *setup = options.addAction(QStringLiteral("Ustawienia programu..."));
    QMenu *styles = TVelmoraApplicationStylesUtils::AddVclStyleSelectorMenu(&options, setup);
    ASSERT_TRUE(styles);
    ASSERT_EQ(options.actions().size(), 3);
    EXPECT_EQ(options.actions().at(0), first);
    EXPECT_EQ(options.actions().at(1), styles->menuAction());
    EXPECT_EQ(options.actions().at(2), setup);
    EXPECT_EQ(styles->title(), QStringLiteral("Styl kolorów"));
    QStringList captions, checked;
    for (QAction *entry : styles->actions()) {
        captions << (entry->isSeparator() ? QStringLiteral("-") : entry->text());
        if (entry->isChecked())
            checked << entry->data().toString();
    }
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Windows"), QStringLiteral("-"), QStringLiteral("Jasny"),
                                     QStringLiteral("Ciemny")}));
    EXPECT_EQ(checked, QStringList{QStringLiteral("Carbon")});

    auto *windows = styles->findChild<QAction *>(QStringLiteral("MenuItemStyle_Windows"));
    ASSERT_TRUE(windows);
    windows->trigger();
    ExpectLook(Platform);
    EXPECT_TRUE(windows->isChecked());
    EXPECT_EQ(TVelmoraApplicationStylesUtils::GetCurrentStyleName(), QStringLiteral("Windows"));
    const QString ini = IniText();
    EXPECT_TRUE(ini.contains(QStringLiteral("[Apperance]"))) << qPrintable(ini);
    EXPECT_TRUE(ini.contains(QStringLiteral("VisualStyle=Windows"))) << qPrintable(ini);
    EXPECT_TRUE(Messages.isEmpty());
}

TEST_F(VelmoraApplicationStylesTest, UnknownNameChangesNothing)
{
    ASSERT_TRUE(TVelmoraApplicationStylesUtils::SetStyle(QStringLiteral("Carbon")));
    for (const char *name : {"Nieznany", "", "Fusion"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(TVelmoraApplicationStylesUtils::SetStyle(QString::fromLatin1(name)));
        ExpectLook(Dark);
    }

    // A saved style the program does not carry: the look at start stays, no question, no error,
    // and no entry of the menu is checked.
    ASSERT_TRUE(TVelmoraApplicationStylesUtils::SetStyle(QStringLiteral("Windows")));
    AppIniWriteString(QStringLiteral("Apperance"), QStringLiteral("VisualStyle"), QStringLiteral("Amakrits"));
    EXPECT_FALSE(TVelmoraApplicationStylesUtils::TrySetActiveStyle());
    ExpectLook(Platform);
    EXPECT_TRUE(Messages.isEmpty());
    const std::unique_ptr<QMenu> styles(TVelmoraApplicationStylesUtils::AddVclStyleSelectorMenu(nullptr, nullptr));
    for (QAction *entry : styles->actions())
        EXPECT_FALSE(entry->isChecked()) << qPrintable(entry->text());
}
