// The main window's commands that read, pick or select in the drawing, each started from its menu
// item with the built-in editor as the drawing, its dialogs answered and its picks clicked into
// the editor's canvas, the drawing or report checked afterwards.
#include "CarthisWindowsTestSupport.h"
#include "StdMessageDialog.h"
#include "UiTestSupport.h"

#include <QLabel>
#include <QPushButton>

using carthistest::TCarthisWindowsTest;

namespace {

class CarthisDrawingCommandsTest : public TCarthisWindowsTest
{
};

// Clicks OK on the next message box and keeps its text.
void AnswerMessage(QString &aText)
{
    uitest::OnNextModal([&aText](QWidget *aModal) {
        auto *box = qobject_cast<TVmMessageDialog *>(aModal);
        ASSERT_TRUE(box) << aModal->metaObject()->className();
        for (const QLabel *label : box->findChildren<QLabel *>())
            aText += label->text();
        box->Button(mbOK)->click();
    });
}

TEST_F(CarthisDrawingCommandsTest, VolumeOfAnEmptyDrawingSaysSo)
{
    QString text;
    AnswerMessage(text);
    Trigger("MenuItemVolumeCalculations");
    EXPECT_TRUE(text.contains(QStringLiteral("Rysunek jest pusty!"))) << text.toStdString();
}

} // namespace
