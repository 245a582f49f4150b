// Two real processes: the built program runs off screen with a drawing in its editor (imported by
// "gui-import --stay"), and this test program reaches that editor as Brenlow does, through
// GetActiveOleObject and the link's platform 50: a pick (answered by the program from the points
// the test hands it in CARTHIS_TEST_PICKS), a centred zoom, a "#" link followed to an entity by its
// handle (window zoom and selection), the selected texts, and the program gone.
#include "AutomationRuntime.h"
#include "CadCoordinateDump.h"
#include "CadLinkRunningEditor.h"
#include "CadLinkTestSupport.h"
#include "CadPointInput.h"
#include "CadViews.h"
#include "Corvane.h"
#include "RunningCarthisProgram.h"
#include "TestSupport.h"

#include <QFile>
#include <QStringDecoder>

#include <gtest/gtest.h>

using namespace cadlinktest;

namespace {

class CarthisRunningEditorProcessTest : public CadLinkTest
{
protected:
    void TearDown() override
    {
        SetCadLinkEditor(nullptr);
        Program.End();
        CadLinkTest::TearDown();
    }

    carthisprocess::TRunningCarthisProgram Program;
};

} // namespace

TEST_F(CarthisRunningEditorProcessTest, PicksZoomsFollowsALinkAndReadsSelectedTexts)
{
    ASSERT_NO_FATAL_FAILURE(Program.Start(testsupport::DataPath(QStringLiteral("carthis/wfs_dzialki.gml")),
                                          QStringLiteral("5600000.5,7500000.25,0")));
    // A text of the drawing, found by its handle in the drawing the program saved.
    carthisprocess::TDxfEntity text;
    for (const carthisprocess::TDxfEntity &entity : carthisprocess::DxfEntities(Program.Drawing))
        if (entity.Type == QLatin1String("TEXT") && !entity.Handle.isEmpty() && !entity.Text.isEmpty()) {
            text = entity;
            break;
        }
    ASSERT_FALSE(text.Handle.isEmpty()) << "no text in " << Program.Drawing.toStdString();
    EXPECT_EQ(text.Text, QStringLiteral("123/4"));

    SetCadLinkEditor(CreateRemoteCadLinkEditor());
    CadPlatform = cadRvxCad;
    CadInteractive = false;
    ASSERT_NE(CadLinkEditorApplication(), nullptr) << "the program's editor is not reached";

    double y = 0, x = 0, z = 0;
    EXPECT_EQ(GetCadPoint(QStringLiteral("Wskaż punkt:"), y, x, z), 1);
    EXPECT_DOUBLE_EQ(x, 5600000.5);
    EXPECT_DOUBLE_EQ(y, 7500000.25);
    EXPECT_EQ(ZoomCadCenter(7500000.25, 5600000.5, 0, 1), 1);

    // "#<handle>" in a cell: zoom to the entity, highlight and select it; then its text is the
    // selected text the program hands over.
    ZoomToLinkedObject(text.Handle, true, true, true);
    QString texts;
    ASSERT_EQ(DumpUstnElementCoordinates(texts, 2, 1), 1);
    ASSERT_FALSE(texts.isEmpty());
    QFile file(texts);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringDecoder cp1250("windows-1250");
    const QString dumped = cp1250(file.readAll());
    file.close();
    QFile::remove(texts);
    const QStringList lines = dumped.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << qPrintable(dumped);
    EXPECT_TRUE(lines[0].endsWith(QLatin1Char(' ') + text.Layer + QLatin1Char(' ') + text.Handle)) << qPrintable(lines[0]);
    EXPECT_EQ(lines[1], text.Text);

    // Calls outside the marshalled set are refused.
    const TAutomationRef object = GetActiveOleObject(RunningEditorProgId);
    QVariantList none;
    EXPECT_THROW(object->Invoke(QStringLiteral("Quit"), none), EOleError);
    EXPECT_THROW(object->GetProperty(QStringLiteral("ActiveDocument")), EOleError);

    // The program gone: its editor is not running.
    Program.End();
    EXPECT_EQ(CadLinkEditorApplication(), nullptr);
    EXPECT_EQ(GetCadPoint(QStringLiteral("Wskaż punkt:"), y, x, z), 0);
    EXPECT_THROW(GetActiveOleObject(RunningEditorProgId), EOleError);
}
