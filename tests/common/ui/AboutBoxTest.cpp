// The about box: its two layouts, the texts it fills in when shown, the credits per language,
// and pictures of both layouts with every text whole.
#include "AboutBox.h"

#include "UiTestSupport.h"
#include "UrlLabel.h"

#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

TEST(AboutBox, TwoLayouts)
{
    // Hiding the info box takes the same 100 pixels off all three numbers (323 to 223, 263 to 163,
    // 282 to 182), so the button's top stays 41 pixels above the lower edge: 323 - 282 = 223 - 182
    // = 41.
    struct Case {
        bool info;
        int client, panel, button;
    };
    for (const Case &c : {Case{true, 323, 263, 282}, Case{false, 223, 163, 182}}) {
        TAboutBox box;
        box.SetInfoBoxVisible(c.info);
        // The box must be shown before InfoBox->isVisible() is checked, because a child widget
        // counts as visible only once its window is shown.
        box.show();
        EXPECT_EQ(box.height(), c.client);
        EXPECT_EQ(box.Panel1->height(), c.panel);
        EXPECT_EQ(box.OKButton->y(), c.button);
        EXPECT_EQ(box.InfoBox->isVisible(), c.info);
        EXPECT_EQ(box.ProductName->text(), QString("Carthis 2024"));
        EXPECT_EQ(box.Copyright->text(), QString("© 2024 Velmora"));
        EXPECT_EQ(box.RUrllabel1->text(), QString("www.velmora.pl"));
        EXPECT_EQ(box.RUrllabel1->CheckedUrl().toString(), QString("http://www.velmora.pl"));
        EXPECT_EQ(box.windowTitle(), QString("O programie..."));
        if (c.info) {
            // The test fills the info box itself here, so that the picture and the check for
            // clipped texts work on real content.
            box.InfoBox->appendPlainText(AboutCopyrightLine());
            box.InfoBox->appendPlainText(AboutCreditsText("Polski"));
            // Appending can leave the view scrolled to the end; moving the cursor to the start
            // brings the first lines into the picture.
            box.InfoBox->moveCursor(QTextCursor::Start);
        }
        uitest::SaveArtifact(&box, c.info ? "AboutBox_info" : "AboutBox_plain");
        uitest::ExpectNoClippedTexts(&box);
        // Nothing leaves the panel, and the button stands inside the box.
        for (QWidget *w : box.Panel1->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            // A hidden widget keeps its geometry, which may reach outside the shortened panel, so
            // only visible children are measured.
            if (w->isVisible()) {
                EXPECT_TRUE(box.Panel1->rect().contains(w->geometry())) << qPrintable(w->objectName());
            }
        }
        EXPECT_TRUE(box.rect().contains(box.OKButton->geometry()));
    }
}

TEST(AboutBox, CreditsPerLanguage)
{
    // An empty language gives the Polish text, just as "Polski" does.
    for (const QString &language : {QString(), QString("Polski")}) {
        const QString text = AboutCreditsText(language);
        EXPECT_TRUE(text.startsWith("Fragmenty tego oprogramowania:\nPROJ.4 — Copyright (c) 2000, Frank Warmerdam\n"
                                    "pod następującymi warunkami:"));
        EXPECT_TRUE(text.contains("OPROGRAMOWANIE JEST DOSTARCZANE"));
    }
    // German has no text of its own here and gets the English one.
    for (const QString &language : {QString("English"), QString("Deutsch")}) {
        const QString text = AboutCreditsText(language);
        EXPECT_TRUE(text.startsWith("Portions of this software:\nPROJ.4 — Copyright (c) 2000, Frank Warmerdam\n"
                                    "under the following terms:"));
        EXPECT_TRUE(text.contains("THE SOFTWARE IS PROVIDED \"AS IS\""));
    }
    // The other libraries' notices, in both languages.
    for (const QString &language : {QString("Polski"), QString("English")}) {
        const QString text = AboutCreditsText(language);
        for (const char *library : {"GDAL/OGR", "libxml2", "libcurl", "Daniel Stenberg", "Qt 6", "LGPLv3", "FreeImage"})
            EXPECT_TRUE(text.contains(library)) << library << " " << qPrintable(language);
    }
}

TEST(AboutBox, ShownWithCopyrightAndCredits)
{
    QString info;
    bool visible = false;
    // The handler has to be in place before ShowAboutBox, which returns only after the modal box
    // is closed. It copies what it needs into locals, since the box may be gone afterwards.
    uitest::OnNextModal([&](QWidget *w) {
        auto *box = qobject_cast<TAboutBox *>(w);
        if (!box)
            return;
        info = box->InfoBox->toPlainText();
        visible = box->InfoBox->isVisible();
        box->OKButton->click();
    });
    ShowAboutBox();
    EXPECT_TRUE(visible);
    EXPECT_TRUE(info.startsWith("© 2024 Velmora\nFragmenty tego oprogramowania:"));
}
