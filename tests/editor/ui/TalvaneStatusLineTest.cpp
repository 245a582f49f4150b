// The editor's status line under a prompt longer than the window (a download's error naming its
// file and line): shortened in the middle so that both its start and its end show, the whole
// text as the tooltip, and the window keeps its width; a short prompt shows as it is.
#include "TalvaneTestSupport.h"

#include "ElidedLabel.h"
#include "TalvaneApplication.h"
#include "UiTestSupport.h"

#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>

using talvanetest::TalvaneFixture;

namespace {

using TalvaneStatusLine = TalvaneFixture;

} // namespace

TEST_F(TalvaneStatusLine, LongPromptIsShortenedInTheMiddleWithTheWholeTextAsTooltip)
{
    const auto app = std::dynamic_pointer_cast<TTalvaneApplication>(Frm->CadApplication);
    ASSERT_TRUE(app);
    auto *label = qobject_cast<TElidedLabel *>(Frm->StatusPrompt);
    ASSERT_TRUE(label) << "the status line is a plain label";
    const QString error = QStringLiteral(
        "Błąd w otrzymanych danych: Plik XML /home/geodeta/.cache/carthis/wfs/odpowiedz-granice-gmin-2026-12-18.gml, "
        "wiersz 4711: nieoczekiwany koniec danych wewnątrz elementu gml:posList");
    const int width = Frm->width();
    app->Prompt(error);
    QApplication::processEvents();

    EXPECT_EQ(Frm->width(), width) << "the window widened to the text";
    const QString shown = label->ShownText();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Błąd w otrzymanych danych: Plik XML"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("gml:posList"))) << shown.toStdString();
    EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width());
    uitest::SaveArtifact(Frm.get(), QStringLiteral("TalvaneStatusLine"));

    const QPoint inside = label->rect().center();
    QHelpEvent help(QEvent::ToolTip, inside, label->mapToGlobal(inside));
    QApplication::sendEvent(label, &help);
    EXPECT_EQ(QToolTip::text(), error);
    QToolTip::hideText();

    app->Prompt(QStringLiteral("wskaż punkt"));
    EXPECT_EQ(label->ShownText(), QStringLiteral("wskaż punkt"));
}
