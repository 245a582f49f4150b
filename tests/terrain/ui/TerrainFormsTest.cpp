/*
 * Drives the terrain model creator dialog, the volume dialog and the balance window on small
 * drawings built in memory, sets their controls and compares labels, grids and reports with values
 * that can be worked out by hand. Report windows are modal and block the click that opens them, so
 * a handler is queued with OnNextModal before each such click; it reads the text and closes the
 * window. The volume dialog hands its choices on to the next dialog, so the order of steps within
 * that test matters.
 */
#include "MeshVolumeCalculator.h"
#include "MeshVolumeFrm.h"
#include "NMTcreatorView.h"
#include "TerrainBalanceFrm.h"
#include "TxtReport.h"
#include "UiTestSupport.h"

#include "CadModelImpl.h"
#include "CadModelImplNew.h"
#include "common/GeoTableCollection.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Each call builds new entities, so two dialogs never share a drawing. The "Teren" triangles meet
// along the diagonal y = x, but one lies at 12 and the other at 14, which leaves a step of 2
// between them. Each triangle covers 8, half of the 4 x 4 square.
std::shared_ptr<CmEntities> FormsTriangles()
{
    // Two layers of triangles over the square [0, 4] x [0, 4]: "Teren" at 12 and 14, "Projekt" at 10.
    const auto list = NewCmObject<CmEntities>();
    auto add = [&](TCadPoint3DArray pts, const char *layer) {
        const auto poly = list->Add3DPoly(pts);
        poly->Set_Closed(true);
        poly->Set_LayerName(QString::fromUtf8(layer));
    };
    add({{0, 0, 12}, {4, 0, 12}, {4, 4, 12}}, "Teren");
    add({{0, 0, 14}, {4, 4, 14}, {0, 4, 14}}, "Teren");
    add({{0, 0, 10}, {4, 0, 10}, {0, 4, 10}}, "Projekt");
    add({{4, 0, 10}, {4, 4, 10}, {0, 4, 10}}, "Projekt");
    return list;
}

} // namespace

TEST(TerrainForms, CreatorDialogFollowsItsChoices)
{
    TGeoTableCollection tables;
    TfrmNMTcreatorView view(nullptr, &tables);
    // Checked on purpose while there is no table, so that UpdateControls has a choice to take
    // back.
    view.CheckBoxUseGeoTables->setChecked(true);
    view.UpdateControls();
    // No table: point tables cannot be chosen, and nothing chosen leaves OK disabled.
    EXPECT_FALSE(view.CheckBoxUseGeoTables->isEnabled());
    EXPECT_FALSE(view.CheckBoxUseGeoTables->isChecked());
    EXPECT_FALSE(view.ButtonOK->isEnabled());
    EXPECT_FALSE(view.CheckBoxUseSelectedEntities->isEnabled());

    auto entry = std::make_unique<TGeoTableEntry>();
    entry->Table->AddPoint(QStringLiteral("1"), QString(), 1.0, 2.0, 3.0);
    // The collection takes over the entry and leaves this pointer empty, so the point has to be
    // added beforehand.
    tables.Add(std::move(entry));
    view.UpdateControls();
    EXPECT_TRUE(view.CheckBoxUseGeoTables->isEnabled());
    view.CheckBoxUseGeoTables->setChecked(true);
    view.CheckBoxUseDrawing->setChecked(true);
    view.UpdateControls();
    EXPECT_TRUE(view.ButtonOK->isEnabled());
    EXPECT_TRUE(view.CheckBoxUseSelectedEntities->isEnabled());
    // A disabled table counts as none.
    tables.Items(0).Enabled = false;
    // The drawing is switched off as well, so no source remains once the table drops out, and OK
    // has to go off.
    view.CheckBoxUseDrawing->setChecked(false);
    view.UpdateControls();
    EXPECT_FALSE(view.CheckBoxUseGeoTables->isChecked());
    EXPECT_FALSE(view.ButtonOK->isEnabled());
    view.show();
    const QImage picture = view.grab().toImage();
    EXPECT_FALSE(picture.isNull());
}

TEST(TerrainForms, VolumeDialogComputesAndReports)
{
    TfrmMeshVolume dialog(nullptr, FormsTriangles());
    ASSERT_EQ(dialog.ComboBoxLayers->count(), 2);
    // The layers are listed by name, not in drawing order: "Teren" is drawn first but stands at
    // index 1.
    EXPECT_EQ(dialog.ComboBoxLayers->itemText(0), QStringLiteral("Projekt"));
    dialog.ComboBoxLayers->setCurrentIndex(1);
    EXPECT_EQ(dialog.Layer(), QStringLiteral("Teren"));

    // The reference model on the model's own layer: "Oblicz" stays disabled.
    dialog.ComboBoxReferenceLayers->setCurrentIndex(1);
    // Choosing a reference layer switches the comparison to the model by itself; no radio button
    // has been touched yet.
    EXPECT_EQ(dialog.ReferenceKind(), 1);
    EXPECT_FALSE(dialog.ButtonOK->isEnabled());
    dialog.ComboBoxReferenceLayers->setCurrentIndex(0);
    EXPECT_TRUE(dialog.ButtonOK->isEnabled());

    // Against the plane at 13: the upper triangle is 8 x 1 above, the lower 8 x 1 below.
    dialog.EditNiwelata->setValue(13.0);
    // Editing the level switches the comparison back to the plane in the same way.
    EXPECT_EQ(dialog.ReferenceKind(), 0);
    ASSERT_TRUE(dialog.ButtonOK->isEnabled());
    QTest::mouseClick(dialog.ButtonOK, Qt::LeftButton);
    // The dialog is never shown, so none of its children counts as visible. isHidden() tells
    // whether the panel itself was hidden.
    EXPECT_FALSE(dialog.PanelVolume->isHidden());
    EXPECT_TRUE(dialog.ButtonReport->isEnabled());
    const QLocale locale;
    // The expected text goes through the same default locale with two decimals, so the test does
    // not depend on the decimal sign of the machine.
    EXPECT_EQ(dialog.LabelWykop->text(), locale.toString(8.0, 'f', 2));
    EXPECT_EQ(dialog.LabelNasyp->text(), locale.toString(8.0, 'f', 2));
    // The balance is cut less fill: 8 - 8 = 0.
    EXPECT_EQ(dialog.LabelVolume->text(), locale.toString(0.0, 'f', 2));
    // The report opens in the program's report window, modally.
    QString text;
    // Queued before the click, because the click returns only when the report window has closed.
    uitest::OnNextModal([&text](QWidget *aWindow) {
        auto *report = qobject_cast<TtxtreportF *>(aWindow);
        // A failure here leaves only the handler, not the test around it.
        ASSERT_TRUE(report);
        text = report->ReportText();
        // Ends the report's modal loop, which lets the mouse click below return.
        QTest::keyClick(report, Qt::Key_Escape);
    });
    QTest::mouseClick(dialog.ButtonReport, Qt::LeftButton);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Obliczenie objętości mas ziemnych\n\nPowierzchnia bazowa: Teren\n")))
        << qPrintable(text);
    // The area in plan of both triangles, 8 + 8, whatever their heights.
    EXPECT_TRUE(text.contains(QStringLiteral("\nPowierzchnia 2D: 16\n")));

    // Against the other layer's model, 2 and 4 above it: all cut, as the calculator finds it.
    dialog.ComboBoxReferenceLayers->setCurrentIndex(0);
    // The reference layer was already at index 0, so setting it again changes nothing and cannot
    // switch the kind. The radio button has to do it.
    dialog.RadioModel->setChecked(true);
    QTest::mouseClick(dialog.ButtonOK, Qt::LeftButton);
    const auto all = FormsTriangles();
    const auto teren = NewCmObject<CmEntities>(), projekt = NewCmObject<CmEntities>();
    // Sorts the triangles by layer into two meshes, as input for a calculation that runs apart
    // from the dialog.
    for (int i = 0; i < all->Get_Count(); ++i)
        (all->Item(i)->Get_LayerName() == QStringLiteral("Teren") ? teren : projekt)->AddObj(all->Item(i), false);
    TMeshVolumeCalculator calc;
    calc.SetTopMesh(teren);
    calc.SetBottomMesh(projekt);
    calc.SetUseBottomMesh(true);
    double vp = 0, vm = 0;
    ASSERT_TRUE(calc.CalcVolume(vp, vm));
    // One triangle lies 2 above the reference and the other 4, so the volume is 8 x 2 + 8 x 4 =
    // 48. The labels are then compared with the calculator's own value and not with 48, because
    // the result is only expected to be within 0.3 of it.
    EXPECT_NEAR(vp, 48.0, 0.3);
    EXPECT_EQ(dialog.LabelWykop->text(), locale.toString(vp, 'f', 2));
    EXPECT_EQ(dialog.LabelNasyp->text(), locale.toString(0.0, 'f', 2));
    EXPECT_TRUE(dialog.ReportText().contains(QStringLiteral("Powierzchnia porównawcza: Projekt")));
    // The dialog is rejected, not accepted, and its choices must be kept all the same.
    dialog.reject();

    // The choices come back with the next dialog.
    TfrmMeshVolume again(nullptr, FormsTriangles());
    EXPECT_EQ(again.Layer(), QStringLiteral("Teren"));
    EXPECT_EQ(again.ReferenceKind(), 1);
    EXPECT_EQ(again.ComboBoxReferenceLayers->currentText(), QStringLiteral("Projekt"));
    // The level is kept too, although the plane was not the comparison chosen last.
    EXPECT_DOUBLE_EQ(again.Niwelata(), 13.0);
}

TEST(TerrainForms, BalanceWindowShowsGridAndReport)
{
    TTerrainBalance::TResultList results;
    const auto list = NewCmObject<CmEntities>();
    const auto buffer = list->Add3DPoly(TCadPoint3DArray{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
    buffer->Set_Closed(true);
    auto rect = [&](double x0, double y0, double x1, double y1, const char *layer) {
        const auto poly = list->Add3DPoly(TCadPoint3DArray{{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}});
        poly->Set_Closed(true);
        poly->Set_LayerName(QString::fromUtf8(layer));
    };
    // Both areas lie wholly inside the 10 x 10 buffer and cover 4 and 1.
    rect(1, 1, 3, 3, "Las");
    rect(4, 4, 5, 5, "Woda");
    std::unique_ptr<TTerrainBalance::TResultList> computed;
    TTerrainBalance::BalanceOnBuffer(list, buffer, computed);
    ASSERT_TRUE(computed);

    // Created on the heap because the window deletes itself when closed, as checked below. The
    // area of 100 is that of the buffer.
    auto *window = new TFrmTerrainBalance(*computed, 100.0);
    ASSERT_EQ(window->StringGridBufor->columnCount(), 3);
    // Two layers and the total, which comes last.
    ASSERT_EQ(window->StringGridBufor->rowCount(), 3);
    EXPECT_EQ(window->StringGridBufor->item(2, 0)->text(), QStringLiteral("Razem"));
    EXPECT_EQ(window->StringGridBufor->item(0, 0)->text(), QStringLiteral("Las"));
    EXPECT_FALSE(window->LabelArea->isHidden());
    EXPECT_TRUE(window->ReportText().startsWith(QStringLiteral("Bilans Terenu dla buforu o powierzchni ")));
    window->show();
    EXPECT_FALSE(window->grab().toImage().isNull());
    // Taken before the window closes; a QPointer turns null when its object is deleted, while the
    // plain pointer would be left dangling.
    QPointer<TFrmTerrainBalance> guard(window);
    QTest::keyClick(window, Qt::Key_Escape);
    // Deletion on close is only posted as an event, and no event loop is running here to carry it
    // out, so it is delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());

    // An area of zero stands for a balance of the whole drawing: another title, no area label and
    // one column less.
    TFrmTerrainBalance whole(*computed, 0.0);
    QString report;
    uitest::OnNextModal([&report](QWidget *aWindow) {
        auto *shown = qobject_cast<TtxtreportF *>(aWindow);
        ASSERT_TRUE(shown);
        report = shown->ReportText();
        QTest::keyClick(shown, Qt::Key_Escape);
    });
    QTest::mouseClick(whole.ButtonReport, Qt::LeftButton);
    EXPECT_TRUE(report.startsWith(QStringLiteral("Całkowity Bilans Terenu\n\nLas = "))) << qPrintable(report);
    EXPECT_EQ(whole.StringGridBufor->columnCount(), 2);
    EXPECT_TRUE(whole.LabelArea->isHidden());
    // The window's own text separates lines with "\r", while the report window gave the same title
    // followed by "\n".
    EXPECT_TRUE(whole.ReportText().startsWith(QStringLiteral("Całkowity Bilans Terenu\r\r")));
    // This window is on the stack, so closing it must never delete it.
    whole.setAttribute(Qt::WA_DeleteOnClose, false);
}
