// The program's language reaches the texts it does not write itself: the standard message
// dialogs' table and Qt's own dialogs (their buttons), both ways.
#include "CarthisCommandLine.h"
#include "Lang.h"
#include "StdDialogs.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// The box is built anew on each call, so its button text comes from the translations installed at
// that moment. The ampersand, which only marks the shortcut key, is removed before comparing.
QString CarthisCancelButtonText()
{
    QDialogButtonBox box(QDialogButtonBox::Cancel | QDialogButtonBox::Help);
    return box.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&'));
}

} // namespace

TEST(CarthisTranslations, QtDialogsAndMessageDialogsFollowTheLanguage)
{
    if (!QFileInfo(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_pl.qm")).isFile())
        GTEST_SKIP() << "Qt's Polish translation (qt6-translations-l10n) is not installed";
    // The third row repeats the first, so it fails if the switch to English cannot be undone.
    const struct {
        TCarthisLanguage Language;
        const char *Cancel, *HelpButton, *Help;
    } cases[] = {
        {TCarthisLanguage::Polish, "Anuluj", "&Pomoc", "Pomoc"},
        {TCarthisLanguage::English, "Cancel", "&Help", "Help"},
        {TCarthisLanguage::Polish, "Anuluj", "&Pomoc", "Pomoc"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Cancel);
        SetCarthisLanguage(c.Language);
        EXPECT_EQ(CarthisCancelButtonText(), QString::fromUtf8(c.Cancel));
        EXPECT_EQ(DialogText(TDialogText::HelpButton), QString::fromUtf8(c.HelpButton));
        EXPECT_EQ(DialogText(TDialogText::Help), QString::fromUtf8(c.Help));
    }
    // The loop ends in Polish and the language is shared by the whole program, so the language
    // file, the dialog table and Qt's translations are each reset for tests that follow; the last
    // check covers Qt's part.
    GlobalLanguage()->SetLanguageFile(QString());
    ResetDialogTexts();
    LoadCarthisQtTranslations(TCarthisLanguage::English);
    EXPECT_EQ(CarthisCancelButtonText(), QStringLiteral("Cancel"));
}
