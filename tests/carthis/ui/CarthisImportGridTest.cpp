#include "CarthisImportGrid.h"

#include "CadClientApplicationIntf.h"
#include "EsriAscReaderSetup.h"
#include "RecordingCadDrawing.h"
#include "TestSupport.h"
#include "UiTestSupport.h"

#include "../../coords/ManagerTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::TRecordingDrawingApplication;

namespace {

/// What the options dialog showed when it came up.
struct TGridDialogState {
    bool Shown = false;
    bool Faces = false, Contours = false;
    bool MatchEnabled = false, MatchChecked = false;
    bool SizeShown = false;
    QString SizeText;
};

/// A recording link over a recording drawing, and a folder for the grid files.
struct TGridScene {
    testsupport::TRecordingCadLinkScope Scope;
    std::shared_ptr<TRecordingDrawingApplication> App = std::make_shared<TRecordingDrawingApplication>();
    QTemporaryDir Dir;
    TGridDialogState Dialog;

    TGridScene() { Scope.Link->Application = App; }

    /// A grid of ncols x nrows cells' values at (xll, yll), 1 m cells; without values when
    /// aHeaderOnly (only the header is read before the dialog).
    QString Grid(const QString &aName, int aCols, int aRows, double aXll, double aYll, bool aHeaderOnly = false)
    {
        QByteArray text = QStringLiteral("ncols %1\nnrows %2\nxllcorner %3\nyllcorner %4\ncellsize 1\nNODATA_value -9999\n")
                              .arg(aCols)
                              .arg(aRows)
                              .arg(qint64(aXll))
                              .arg(qint64(aYll))
                              .toLatin1();
        for (int r = 0; !aHeaderOnly && r < aRows; ++r) {
            for (int c = 0; c < aCols; ++c)
                text += QByteArray::number(100 + r + c) + ' ';
            text += '\n';
        }
        const QString path = Dir.filePath(aName);
        testsupport::WriteFileBytes(path, text);
        return path;
    }

    /// Answers the next options dialog with OK (faces as they are) or Cancel, noting its state.
    void AnswerDialog(bool aOk, const QString &aPicture = QString())
    {
        uitest::OnNextModal(
            [this, aOk, aPicture](QWidget *w) {
                auto *dialog = qobject_cast<TfrmEsriAscReaderSetup *>(w);
                ASSERT_NE(dialog, nullptr);
                Dialog.Shown = true;
                Dialog.Faces = dialog->CheckBoxImportAs3DFace->isChecked();
                Dialog.Contours = dialog->CheckBoxImportAsContours->isChecked();
                Dialog.MatchEnabled = dialog->CheckBoxMatchCRS->isEnabled();
                Dialog.MatchChecked = dialog->CheckBoxMatchCRS->isChecked();
                Dialog.SizeShown = dialog->LabelGridSize->isVisibleTo(dialog);
                Dialog.SizeText = dialog->LabelGridSize->text();
                if (!aPicture.isEmpty()) {
                    uitest::ExpectNoClippedTexts(dialog);
                    EXPECT_FALSE(uitest::SaveScreenshot(dialog, aPicture).isEmpty());
                }
                (aOk ? dialog->ButtonOK : dialog->ButtonCancel)->click();
            },
            nullptr, [](QWidget *w) { return qobject_cast<TfrmEsriAscReaderSetup *>(w) != nullptr; });
    }

    int Cells() { return App->Drawing->Get_ModelSpace()->Get_Count(); }
};

} // namespace

// Faces of a grid over a million cells would swamp the drawing: the dialog proposes contours.
TEST(CarthisImportGrid, DialogProposesContoursAboveAMillionCells)
{
    const struct {
        int Cols, Rows;
        bool Faces, Contours, SizeShown;
    } cases[] = {
        {1000, 1000, true, false, false},
        {1000001, 1, false, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Cols << "x" << c.Rows);
        TGridScene scene;
        const QString path = scene.Grid(QStringLiteral("duza.asc"), c.Cols, c.Rows, 7500000, 5800000, true);
        scene.AnswerDialog(false, QStringLiteral("EsriAscReaderSetup_%1x%2").arg(c.Cols).arg(c.Rows));
        ImportAscGrid(path);
        ASSERT_TRUE(scene.Dialog.Shown);
        EXPECT_EQ(scene.Dialog.Faces, c.Faces);
        EXPECT_EQ(scene.Dialog.Contours, c.Contours);
        EXPECT_EQ(scene.Dialog.SizeShown, c.SizeShown);
        if (c.SizeShown) {
            EXPECT_TRUE(scene.Dialog.SizeText.contains(QStringLiteral("%1x%2").arg(c.Cols).arg(c.Rows)))
                << qPrintable(scene.Dialog.SizeText);
        }
        // Cancel: nothing read, no zoom, nothing said.
        EXPECT_EQ(scene.Cells(), 0);
        EXPECT_TRUE(scene.App->Zooms.empty());
        EXPECT_TRUE(scene.App->Prompts.isEmpty()) << qPrintable(scene.App->Prompts.join('\n'));
    }
}

// Matching the grid's system to the drawing's is offered only when the drawing's system is known
// and differs from the grid's.
TEST(CarthisImportGrid, MatchingIsOfferedOnlyForAnotherKnownSystem)
{
    const struct {
        const char *Name;
        bool HasSamplePoint;
        double Northing, Easting;
        bool Offered;
    } cases[] = {
        {"same system", true, 5800500, 7500500, false},
        {"drawing system unknown", false, 0, 0, false},
        {"drawing in 1992", true, 500000, 600000, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        cataloguetest::TScratchCatalogue catalogue;
        TGridScene scene;
        if (c.HasSamplePoint)
            scene.Scope.Link->SetDrawingSamplePoint(c.Northing, c.Easting);
        const QString path = scene.Grid(QStringLiteral("teren.asc"), 3, 3, 7500000, 5800000, true);
        scene.AnswerDialog(false);
        ImportAscGrid(path);
        ASSERT_TRUE(scene.Dialog.Shown);
        EXPECT_EQ(scene.Dialog.MatchEnabled, c.Offered);
        EXPECT_EQ(scene.Dialog.MatchChecked, c.Offered);
    }
}

// The view goes to the grid after an import of one grid; never after terrain-model sheets,
// which come one after another.
TEST(CarthisImportGrid, ZoomAfterAGridButNotAfterSheets)
{
    for (const bool sheets : {false, true}) {
        SCOPED_TRACE(sheets);
        TGridScene scene;
        const QString path = scene.Grid(QStringLiteral("arkusz.asc"), 3, 3, 7500000, 5800000);
        scene.AnswerDialog(true);
        if (sheets) {
            auto params = std::make_shared<TNMT2AscReaderParams>();
            TCadModelAscReader::Process(path, params, nullptr);
            params.reset();
        } else {
            ImportAscGrid(path);
        }
        ASSERT_TRUE(scene.Dialog.Shown);
        EXPECT_EQ(scene.Cells(), 4) << "2 x 2 complete cells";
        const auto cell = std::dynamic_pointer_cast<ICadModelPolylineEntity>(scene.App->Drawing->Get_ModelSpace()->Item(0));
        ASSERT_TRUE(cell);
        EXPECT_TRUE(cell->Get_Closed());
        EXPECT_EQ(cell->Get_PolyType(), 6);
        if (sheets) {
            EXPECT_TRUE(scene.App->Zooms.empty());
        } else {
            ASSERT_EQ(scene.App->Zooms.size(), 1u);
            EXPECT_DOUBLE_EQ(scene.App->Zooms[0].LowerLeft.X, 7500000);
            EXPECT_DOUBLE_EQ(scene.App->Zooms[0].LowerLeft.Y, 5800000);
            EXPECT_DOUBLE_EQ(scene.App->Zooms[0].UpperRight.X, 7500003);
            EXPECT_DOUBLE_EQ(scene.App->Zooms[0].UpperRight.Y, 5800003);
        }
    }
}

// A grid that cannot be read says so on the prompt, with the file and line, and the next file
// of the command is still read.
TEST(CarthisImportGrid, BrokenGridEndsOnThePromptAndTheNextIsRead)
{
    TGridScene scene;
    const QString broken = scene.Dir.filePath(QStringLiteral("zla.asc"));
    testsupport::WriteFileBytes(broken, "ncols 3\nnrows trzy\n");
    const QString good = scene.Grid(QStringLiteral("dobra.asc"), 3, 3, 7500000, 5800000);
    scene.AnswerDialog(true);
    bool asked = false;
    MenuItemImportASCClick([&](const TImportFileDialog &aDialog) {
        asked = true;
        EXPECT_EQ(aDialog.Filter, QStringLiteral("ESRI® Grid|*.asc"));
        EXPECT_FALSE(aDialog.MultiSelect);
        return QStringList{broken, good};
    });
    ASSERT_TRUE(asked);
    ASSERT_EQ(scene.App->Prompts.size(), 1);
    const QString prompt = scene.App->Prompts[0];
    EXPECT_TRUE(prompt.startsWith(QStringLiteral("Nic nie zaimportowano"))) << qPrintable(prompt);
    EXPECT_TRUE(prompt.contains(QStringLiteral("zla.asc"))) << qPrintable(prompt);
    EXPECT_EQ(scene.Cells(), 4);
}
