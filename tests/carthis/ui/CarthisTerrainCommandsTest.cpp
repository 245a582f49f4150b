// The main window's terrain and road commands on the built-in editor, each started from its menu
// item: the volume of a terrain model drawn as triangles, the road window's axis pick and its
// crossbars at a spacing, the section wizard's layer pick and its sections, the terrain balance in
// a picked polygon; every pick clicked into the editor's canvas, and Escape at each pick ending
// the command with nothing drawn so that it can be started again.
#include "CarthisWindowsTestSupport.h"
#include "CrossSectionsCreatorView.h"
#include "FileDialogs.h"
#include "MeshVolumeFrm.h"
#include "NMTcreatorView.h"
#include "RoadFrm.h"
#include "RvxDialogs.h"
#include "StdMessageDialog.h"
#include "TerrainBalanceFrm.h"
#include "TestSupport.h"
#include "TxtReport.h"
#include "UiTestSupport.h"

#include "cadmodel/CadModelIntf.h"
#include "cadmodel/CadModelTools.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <vector>

using carthistest::TCarthisWindowsTest;

namespace {

// A number as the program shows it to the user (thousands separated by a blank of any kind,
// decimal comma); NaN when the text holds none.
double TerrainShownNumber(QString aText)
{
    aText.remove(QRegularExpression(QStringLiteral("[\\s\\x{00A0}\\x{202F}]")));
    aText.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = aText.toDouble(&ok);
    return ok ? value : std::nan("");
}

class CarthisTerrainCommandsTest : public TCarthisWindowsTest
{
protected:
    std::shared_ptr<ICadModelEntity> Poly(const TCadPoint3DArray &aPoints, bool aClosed, const QString &aLayer)
    {
        Editor->CadDoc->Get_Layers()->GetOrCreate(aLayer);
        const auto poly = ModelSpace()->Add3DPoly(aPoints);
        poly->Set_Closed(aClosed);
        poly->Set_LayerName(aLayer);
        return poly;
    }
    // A square pyramid on aLayer: base from (450 - 10, 300 - 10) to (450 + 10, 300 + 10) at height
    // 0, apex at height 12 above its middle; four closed triangles, the base left open as a
    // terrain model leaves it. Its volume above the height 0 is 20 * 20 * 12 / 3 = 1600.
    void Pyramid(const QString &aLayer)
    {
        const TCadPoint3D apex{450, 300, 12};
        const TCadPoint3D corners[4] = {{440, 290, 0}, {460, 290, 0}, {460, 310, 0}, {440, 310, 0}};
        for (int i = 0; i < 4; ++i)
            Poly(TCadPoint3DArray{corners[i], corners[(i + 1) % 4], apex}, true, aLayer);
        Editor->Redraw(false);
    }
    // A click into the editor's canvas while no command waits: the editor selects what it hits.
    void ClickInEditor(double aX, double aY)
    {
        int px = 0, py = 0;
        Editor->View().WorldToScreen(aX, aY, px, py);
        QTest::mouseClick(Editor->Img, Qt::LeftButton, Qt::NoModifier, QPoint(px, py));
    }
    // The texts of the editor's drawing.
    QStringList Texts()
    {
        QStringList texts;
        const auto space = ModelSpace();
        for (int i = 0; i < space->Get_Count(); ++i)
            if (const auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(space->Item(i)))
                texts << text->Get_TextString();
        return texts;
    }
    // The shown top-level window of the class aName, or null.
    static QWidget *ShownWindow(const char *aName)
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->objectName() == QLatin1String(aName))
                return w;
        return nullptr;
    }
    // Answers the next text report: its text kept, the report closed.
    static void AnswerReport(QString &aText, QWidget *aExcept)
    {
        uitest::OnNextModal(
            [&aText](QWidget *aModal) {
                auto *report = qobject_cast<TtxtreportF *>(aModal);
                ASSERT_TRUE(report) << aModal->metaObject()->className();
                aText = report->Memo1->toPlainText();
                report->reject();
            },
            aExcept);
    }
};

// --- Oblicz objętość ----------------------------------------------------------------------------

struct TVolumeCase {
    double Height; // the reference plane
    double Cut, Fill; // exact: the pyramid above and the space under the plane over its base
};

TEST_F(CarthisTerrainCommandsTest, VolumeOfAPyramidAgainstAPlaneIsExactWithinAThousandth)
{
    Pyramid(QStringLiteral("NMT"));
    // Base 20 x 20, apex 12: the part above the plane H is the pyramid scaled (12 - H) / 12, the
    // fill is what the plane holds over the base less what the pyramid fills below it.
    const TVolumeCase cases[] = {{0, 1600, 0}, {6, 200, 400 * 6 - (1600 - 200)}, {12, 0, 400 * 12 - 1600}};
    for (const TVolumeCase &c : cases) {
        SCOPED_TRACE(c.Height);
        QString cut, fill, net, report, layer;
        uitest::OnNextModal([&](QWidget *aModal) {
            auto *dialog = qobject_cast<TfrmMeshVolume *>(aModal);
            ASSERT_TRUE(dialog) << aModal->metaObject()->className();
            layer = dialog->ComboBoxLayers->currentText();
            dialog->EditNiwelata->setValue(c.Height);
            ASSERT_TRUE(dialog->ButtonOK->isEnabled());
            dialog->ButtonOK->click();
            cut = dialog->LabelWykop->text();
            fill = dialog->LabelNasyp->text();
            net = dialog->LabelVolume->text();
            if (dialog->ButtonReport->isEnabled()) {
                AnswerReport(report, dialog);
                dialog->ButtonReport->click();
            }
            dialog->reject();
        });
        Trigger("MenuItemVolumeCalculations");
        EXPECT_EQ(layer, QStringLiteral("NMT"));
        const double tolerance = 0.001 * 1600;
        EXPECT_NEAR(TerrainShownNumber(cut), c.Cut, tolerance) << cut.toStdString();
        EXPECT_NEAR(TerrainShownNumber(fill), c.Fill, tolerance) << fill.toStdString();
        EXPECT_NEAR(TerrainShownNumber(net), c.Cut - c.Fill, tolerance) << net.toStdString();
        // The report repeats the figures with the model's layer and its plan area.
        EXPECT_TRUE(report.contains(QStringLiteral("Powierzchnia bazowa: NMT"))) << report.toStdString();
        EXPECT_TRUE(report.contains(QStringLiteral("Powierzchnia 2D: 400"))) << report.toStdString();
        EXPECT_TRUE(report.contains(QStringLiteral("Objętość wykopu: ") + cut)) << report.toStdString();
        EXPECT_TRUE(report.contains(QStringLiteral("Objętość nasypu: ") + fill)) << report.toStdString();
    }
    EXPECT_EQ(Input->Stuck, 0);
}

TEST_F(CarthisTerrainCommandsTest, VolumeOfATinOfDxfFacesOpenedInTheEditor)
{
    // The same pyramid as four 3D faces in a DXF file, as terrain programs write triangles: the
    // fourth corner repeats the third. The user opens it in the editor ("Otwórz...").
    const TFileDialogHook previous = SetFileDialogHook([](TFileDialogEx &, QString &aChosen) {
        aChosen = testsupport::DataPath(QStringLiteral("terrain/pyramid_3dfaces.dxf"));
        return true;
    });
    QAction *open = Editor->findChild<QAction *>(QStringLiteral("MenuOpen"));
    ASSERT_TRUE(open);
    open->trigger();
    SetFileDialogHook(previous);
    ASSERT_EQ(ModelSpace()->Get_Count(), 4);

    QString cut, layer;
    uitest::OnNextModal([&](QWidget *aModal) {
        auto *dialog = qobject_cast<TfrmMeshVolume *>(aModal);
        ASSERT_TRUE(dialog) << aModal->metaObject()->className();
        layer = dialog->ComboBoxLayers->currentText();
        dialog->EditNiwelata->setValue(0);
        dialog->ButtonOK->click();
        cut = dialog->LabelWykop->text();
        dialog->reject();
    });
    Trigger("MenuItemVolumeCalculations");
    EXPECT_EQ(layer, QStringLiteral("NMT"));
    EXPECT_NEAR(TerrainShownNumber(cut), 1600, 1.6) << cut.toStdString();
}

TEST_F(CarthisTerrainCommandsTest, VolumeOfTheTinThatStworzNmtDrewIntoTheEditor)
{
    // Surveyed points: the corners of a square at height 100 and its middle at 112. "Tworzenie
    // NMT" triangulates them into the drawing: the pyramid of 1600 m3 above the plane H=100.
    for (const TCadPoint3D &point : {TCadPoint3D{440, 290, 100}, TCadPoint3D{460, 290, 100}, TCadPoint3D{460, 310, 100},
                                     TCadPoint3D{440, 310, 100}, TCadPoint3D{450, 300, 112}})
        ModelSpace()->AddPoint(point);
    Editor->Redraw(false);
    QStringList messages;
    // Every question on the way is answered yes (or OK), its text kept; none after the command.
    const auto answering = std::make_shared<bool>(true);
    std::function<void()> answerMessages = [&] {
        uitest::OnNextModal(
            [&](QWidget *aModal) {
                auto *box = static_cast<TVmMessageDialog *>(aModal);
                for (const QLabel *label : box->findChildren<QLabel *>())
                    messages << label->text();
                answerMessages();
                (box->Button(mbYes) ? box->Button(mbYes) : box->Button(mbOK))->click();
            },
            nullptr, [answering](QWidget *aModal) { return *answering && qobject_cast<TVmMessageDialog *>(aModal); }, 3000);
    };
    answerMessages();
    uitest::OnNextModal(
        [](QWidget *aModal) {
            auto *creator = static_cast<TfrmNMTcreatorView *>(aModal);
            if (!creator->CheckBoxUseDrawing->isChecked())
                creator->CheckBoxUseDrawing->click();
            creator->ButtonOK->click();
        },
        nullptr, [](QWidget *aModal) { return qobject_cast<TfrmNMTcreatorView *>(aModal) != nullptr; });
    Trigger("MenuItemCreatingNMT");
    *answering = false;
    int triangles = 0;
    for (int i = 0; i < ModelSpace()->Get_Count(); ++i)
        triangles += IsTriangleEntity(ModelSpace()->Item(i)) ? 1 : 0;
    ASSERT_EQ(triangles, 4) << messages.join(QLatin1Char('|')).toStdString();

    QString cut, fill;
    uitest::OnNextModal([&](QWidget *aModal) {
        auto *dialog = qobject_cast<TfrmMeshVolume *>(aModal);
        ASSERT_TRUE(dialog) << aModal->metaObject()->className();
        dialog->EditNiwelata->setValue(100);
        dialog->ButtonOK->click();
        cut = dialog->LabelWykop->text();
        fill = dialog->LabelNasyp->text();
        dialog->reject();
    });
    Trigger("MenuItemVolumeCalculations");
    EXPECT_NEAR(TerrainShownNumber(cut), 1600, 1.6) << cut.toStdString();
    EXPECT_NEAR(TerrainShownNumber(fill), 0, 1.6) << fill.toStdString();
}

TEST_F(CarthisTerrainCommandsTest, VolumeModelLayerIsTakenFromAClickedTriangle)
{
    Pyramid(QStringLiteral("Teren"));
    // A second model: the same pyramid shifted to the east on its own layer, listed first.
    for (int i = 0; i < 4; ++i) {
        const TCadPoint3D corners[4] = {{540, 290, 0}, {560, 290, 0}, {560, 310, 0}, {540, 310, 0}};
        Poly(TCadPoint3DArray{corners[i], corners[(i + 1) % 4], {550, 300, 6}}, true, QStringLiteral("Projekt"));
    }
    Editor->Redraw(false);
    QString chosen, cut;
    uitest::OnNextModal([&](QWidget *aModal) {
        auto *dialog = qobject_cast<TfrmMeshVolume *>(aModal);
        ASSERT_TRUE(dialog) << aModal->metaObject()->className();
        dialog->EditNiwelata->setValue(0);
        // The south face of the first pyramid, clicked on its base edge.
        Input->Click(450, 290);
        dialog->ButtonMatchLayer->click();
        chosen = dialog->ComboBoxLayers->currentText();
        dialog->ButtonOK->click();
        cut = dialog->LabelWykop->text();
        dialog->reject();
    });
    Trigger("MenuItemVolumeCalculations");
    EXPECT_TRUE(Input->Done());
    ASSERT_EQ(Input->Prompts.size(), 1);
    EXPECT_TRUE(Input->Prompts.at(0).contains(QStringLiteral("Wskaż element"))) << Input->Prompts.at(0).toStdString();
    EXPECT_EQ(chosen, QStringLiteral("Teren"));
    EXPECT_NEAR(TerrainShownNumber(cut), 1600, 1.6) << cut.toStdString();
}

// --- Trasa -------------------------------------------------------------------------------------

TEST_F(CarthisTerrainCommandsTest, RoadAxisPickedByClickTakesCrossbarsEveryTwentyFiveMetres)
{
    // A straight axis of 100 m running east.
    Poly(TCadPoint3DArray{{400, 300, 0}, {500, 300, 0}}, false, QStringLiteral("Os"));
    Editor->Redraw(false);
    const int before = ModelSpace()->Get_Count();
    Trigger("MenuItemRoad");
    auto *road = Form->findChild<TRoadFrm *>();
    ASSERT_TRUE(road);
    ASSERT_TRUE(road->isVisible());
    EXPECT_FALSE(road->ButtonDrawCrossbars->isEnabled());

    Input->Click(430, 300);
    road->ButtonSelectRoadAxis->click();
    EXPECT_TRUE(Input->Done());
    ASSERT_EQ(Input->Prompts.size(), 1);
    EXPECT_TRUE(Input->Prompts.at(0).contains(QStringLiteral("Wskaż linię trasy"))) << Input->Prompts.at(0).toStdString();
    for (QWidget *button : std::initializer_list<QWidget *>{road->ButtonDrawMileage, road->ButtonDrawCrossbars,
                                                            road->ButtonDrawCrossbarsArrow, road->ButtonRenumberCrossbars})
        EXPECT_TRUE(button->isEnabled()) << button->objectName().toStdString();

    // "Kreśl poprzeczniki co zadaną odległość", 25 m.
    QString caption;
    uitest::OnNextModal([&caption](QWidget *aModal) {
        auto *query = qobject_cast<TRvxInputQueryFrm *>(aModal);
        ASSERT_TRUE(query) << aModal->metaObject()->className();
        caption = query->Label1->text();
        query->Edit1->setText(QStringLiteral("25"));
        query->BitBtn1->click();
    });
    QAction *every = road->ButtonDrawCrossbarsArrow->menu()->findChild<QAction *>(QStringLiteral("MenuItemSegmentLength"));
    ASSERT_TRUE(every);
    every->trigger();
    EXPECT_EQ(caption, QStringLiteral("Długość odcinka:"));

    // Five crossbars, at 0, 25, 50, 75 and 100 m: 30 m lines across the axis, numbered on the
    // left, their chainage on the right.
    std::vector<double> across;
    const auto space = ModelSpace();
    for (int i = before; i < space->Get_Count(); ++i)
        if (const auto line = std::dynamic_pointer_cast<ICadModelVertexListEntity>(space->Item(i));
            line && space->Item(i)->Get_EntityType() == cmePolyline && line->Get_VertexCount() == 2) {
            const TCadPoint3D a = line->Get_Vertex(0), b = line->Get_Vertex(1);
            EXPECT_NEAR(a.X, b.X, 1e-9);
            EXPECT_NEAR(std::fabs(a.Y - b.Y), 30, 1e-9);
            EXPECT_NEAR((a.Y + b.Y) / 2, 300, 1e-9);
            across.push_back(a.X);
        }
    std::sort(across.begin(), across.end());
    ASSERT_EQ(across.size(), 5u);
    for (size_t i = 0; i < across.size(); ++i)
        EXPECT_NEAR(across[i], 400 + 25.0 * double(i), 1e-9);
    const QStringList texts = Texts();
    for (const char *label : {"LP-1", "LP-2", "LP-3", "LP-4", "LP-5", "0+000.00", "0+025.00", "0+050.00", "0+075.00",
                              "0+100.00"})
        EXPECT_TRUE(texts.contains(QLatin1String(label))) << label << " in " << texts.join(QLatin1Char('|')).toStdString();
    // The report lists them with their chainage.
    ASSERT_EQ(road->GridP->rowCount(), 5);
    EXPECT_EQ(road->GridP->item(4, 0)->text(), QStringLiteral("5"));
    EXPECT_EQ(road->GridP->item(4, 2)->text(), QStringLiteral("100,00"));

    // "Kreśl opisy załamań i km": the descriptions of the axis and its mileage.
    const int beforeMileage = ModelSpace()->Get_Count();
    road->ButtonDrawMileage->click();
    // A label at each end of the designed section with its chainage, and the end marks.
    QStringList ends;
    int marks = 0;
    for (int i = beforeMileage; i < ModelSpace()->Get_Count(); ++i) {
        const auto entity = ModelSpace()->Item(i);
        if (const auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(entity))
            ends << text->Get_TextString();
        marks += entity->Get_EntityType() == cmeSymbol ? 1 : 0;
    }
    ASSERT_EQ(ends.size(), 2) << ends.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(ends.at(0).startsWith(QStringLiteral("POCZĄTEK PROJEKTOWANEGO ODCINKA")) && ends.at(0).contains(QStringLiteral("0+000.00")))
        << ends.at(0).toStdString();
    EXPECT_TRUE(ends.at(1).startsWith(QStringLiteral("KONIEC PROJEKTOWANEGO ODCINKA")) && ends.at(1).contains(QStringLiteral("0+100.00")))
        << ends.at(1).toStdString();
    EXPECT_EQ(marks, 2);
    EXPECT_EQ(road->GridL->rowCount(), 2);
    EXPECT_EQ(Input->Stuck, 0);
}

TEST_F(CarthisTerrainCommandsTest, RoadCrossbarsClickedOutOfOrderAreRenumberedByChainage)
{
    Poly(TCadPoint3DArray{{400, 300, 0}, {500, 300, 0}}, false, QStringLiteral("Os"));
    Editor->Redraw(false);
    Trigger("MenuItemRoad");
    auto *road = Form->findChild<TRoadFrm *>();
    ASSERT_TRUE(road);
    road->PoLayer->setText(QStringLiteral("Poprzeczniki"));
    Input->Click(430, 300);
    road->ButtonSelectRoadAxis->click();

    // "Kreśl poprzeczniki", one place a click: at 75, 25 and 50 m.
    for (const double x : {475.0, 425.0, 450.0}) {
        Input->Click(x, 300);
        road->ButtonDrawCrossbars->click();
    }
    EXPECT_TRUE(Input->Done());
    ASSERT_EQ(Input->Prompts.size(), 4);
    EXPECT_TRUE(Input->Prompts.at(1).contains(QStringLiteral("Wskaż oś trasy w miejscu wstawienia poprzecznika")))
        << Input->Prompts.at(1).toStdString();
    // The number labels in the drawing by their place along the axis.
    const auto labels = [this] {
        std::map<double, QString> byPlace;
        const auto space = ModelSpace();
        for (int i = 0; i < space->Get_Count(); ++i)
            if (const auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(space->Item(i));
                text && text->Get_TextString().startsWith(QLatin1String("LP-"))) {
                EXPECT_EQ(space->Item(i)->Get_LayerName(), QStringLiteral("Poprzeczniki"));
                byPlace[std::round(text->Get_InsertionPoint().X)] = text->Get_TextString();
            }
        QStringList ordered;
        for (const auto &[place, label] : byPlace)
            ordered << label;
        return ordered;
    };
    EXPECT_EQ(labels(), (QStringList{QStringLiteral("LP-2"), QStringLiteral("LP-3"), QStringLiteral("LP-1")}));

    // "Przenumeruj poprzeczniki": found in the drawing again and numbered by chainage.
    road->ButtonRenumberCrossbars->click();
    EXPECT_EQ(labels(), (QStringList{QStringLiteral("LP-1"), QStringLiteral("LP-2"), QStringLiteral("LP-3")}));
    ASSERT_EQ(road->GridP->rowCount(), 3);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(road->GridP->item(r, 0)->text(), QString::number(r + 1));
        EXPECT_EQ(road->GridP->item(r, 2)->text(), QString::number(25 * (r + 1)) + QStringLiteral(",00"));
    }
    EXPECT_EQ(Input->Stuck, 0);
}

// --- Przekroje > Kreator przekrojów ------------------------------------------------------------

TEST_F(CarthisTerrainCommandsTest, SectionWizardTakesTheLayerOfAClickedLineAndDrawsTheSections)
{
    // A section line of 40 m running east, crossed by two 3D lines of the terrain at 10 m (height
    // 100) and 30 m (height 102) from its start.
    Poly(TCadPoint3DArray{{400, 300, 0}, {440, 300, 0}}, false, QStringLiteral("Przekroje"));
    Poly(TCadPoint3DArray{{410, 270, 100}, {410, 330, 100}}, false, QStringLiteral("Teren3D"));
    Poly(TCadPoint3DArray{{430, 270, 102}, {430, 330, 102}}, false, QStringLiteral("Teren3D"));
    Poly(TCadPoint3DArray{{300, 200, 0}, {320, 200, 0}}, false, QStringLiteral("Inne"));
    Editor->Redraw(false);
    const int before = ModelSpace()->Get_Count();
    // The user selects the section line in the editor.
    ClickInEditor(420, 300);
    ASSERT_EQ(Editor->SelectedEntities().size(), 1u);

    const QString folder = Dir.filePath(QStringLiteral("przekroje"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QString askedFolder;
    const TFileDialogHook previous = SetFileDialogHook([&](TFileDialogEx &aDialog, QString &aChosen) {
        askedFolder = aDialog.windowTitle();
        aChosen = folder;
        return true;
    });
    QString chosen;
    uitest::OnNextModal([&](QWidget *aModal) {
        auto *wizard = qobject_cast<TfrmCrossSectionsCreatorView *>(aModal);
        ASSERT_TRUE(wizard) << aModal->metaObject()->className();
        if (!wizard->CheckBoxUseDrawing->isChecked())
            wizard->CheckBoxUseDrawing->click();
        ASSERT_TRUE(wizard->CheckBoxUseDrawing->isChecked());
        wizard->ComboBoxLayers->setCurrentIndex(wizard->ComboBoxLayers->findText(QStringLiteral("Inne")));
        // "<-": the layer of a terrain line clicked in the drawing.
        Input->Click(410, 320);
        wizard->ButtonMatchLayer->click();
        chosen = wizard->ComboBoxLayers->currentText();
        wizard->CheckBoxUseTalvane->setChecked(false);
        wizard->ButtonOK->click();
    });
    Trigger("MenuItemCrossSectionWizard");
    SetFileDialogHook(previous);
    EXPECT_TRUE(Input->Done());
    ASSERT_GE(Input->Prompts.size(), 1);
    EXPECT_TRUE(Input->Prompts.at(0).contains(QStringLiteral("Wskaż element"))) << Input->Prompts.at(0).toStdString();
    EXPECT_EQ(chosen, QStringLiteral("Teren3D"));

    // One section file, its table holding the line's ends and both crossings with their heights.
    QFile file(QDir(folder).filePath(QStringLiteral("001.prt")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << askedFolder.toStdString();
    const QString section = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(section.contains(QStringLiteral("100"))) << section.toStdString();
    EXPECT_TRUE(section.contains(QStringLiteral("102"))) << section.toStdString();
    // The section is drawn into the drawing, its heights written under it.
    EXPECT_GT(ModelSpace()->Get_Count(), before);
    const QStringList texts = Texts();
    EXPECT_TRUE(texts.contains(QStringLiteral("100,00")) || texts.contains(QStringLiteral("100.00")))
        << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("102,00")) || texts.contains(QStringLiteral("102.00")))
        << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Input->Stuck, 0);
}

// --- Bilans terenu w poligonie -----------------------------------------------------------------

TEST_F(CarthisTerrainCommandsTest, TerrainBalanceInAClickedPolygonSumsTheLayersInside)
{
    // The buffer, 100 x 100; a wood wholly inside it (400 m2) and a meadow of 800 m2 that the
    // buffer's east border cuts in half.
    Poly(TCadPoint3DArray{{400, 250, 0}, {500, 250, 0}, {500, 350, 0}, {400, 350, 0}}, true, QStringLiteral("Bufor"));
    Poly(TCadPoint3DArray{{410, 260, 0}, {430, 260, 0}, {430, 280, 0}, {410, 280, 0}}, true, QStringLiteral("Las"));
    Poly(TCadPoint3DArray{{480, 300, 0}, {520, 300, 0}, {520, 320, 0}, {480, 320, 0}}, true, QStringLiteral("Łąka"));
    Editor->Redraw(false);
    const int before = ModelSpace()->Get_Count();

    Input->Click(400, 330); // the buffer's west border
    Trigger("MenuItemTerrainBalanceInBuffer");
    EXPECT_TRUE(Input->Done());
    ASSERT_EQ(Input->Prompts.size(), 1);
    EXPECT_TRUE(Input->Prompts.at(0).contains(QStringLiteral("Wskaż poligon"))) << Input->Prompts.at(0).toStdString();
    auto *window = qobject_cast<TFrmTerrainBalance *>(ShownWindow("TFrmTerrainBalance"));
    ASSERT_TRUE(window);
    EXPECT_EQ(ModelSpace()->Get_Count(), before);

    // Under the header (layer, area, share): the layers in the order first met, each area inside
    // the buffer and its share of it, then the total.
    const QTableWidget *grid = window->StringGridBufor;
    ASSERT_EQ(grid->columnCount(), 3);
    EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), QStringLiteral("Warstwa"));
    EXPECT_EQ(grid->horizontalHeaderItem(2)->text(), QStringLiteral("%"));
    ASSERT_EQ(grid->rowCount(), 3);
    const auto cell = [grid](int aRow, int aColumn) { return grid->item(aRow, aColumn) ? grid->item(aRow, aColumn)->text() : QString(); };
    struct TRow {
        const char16_t *Layer;
        double Area, Share;
    };
    const TRow rows[] = {{u"Las", 400, 4}, {u"Łąka", 400, 4}, {u"Razem", 800, 8}};
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(cell(r, 0), QString::fromUtf16(rows[r].Layer));
        EXPECT_NEAR(TerrainShownNumber(cell(r, 1)), rows[r].Area, 1e-6) << cell(r, 1).toStdString();
        EXPECT_NEAR(TerrainShownNumber(cell(r, 2)), rows[r].Share, 1e-6) << cell(r, 2).toStdString();
    }
    EXPECT_NEAR(TerrainShownNumber(window->LabelArea->text()), 10000, 1e-6);

    QString report;
    AnswerReport(report, nullptr);
    window->ButtonReport->click();
    const QStringList lines = report.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << report.toStdString();
    EXPECT_TRUE(lines.at(0).startsWith(QStringLiteral("Bilans Terenu dla buforu o powierzchni "))) << report.toStdString();
    EXPECT_EQ(lines.at(1), QStringLiteral("Las = ") + cell(0, 1) + QStringLiteral(" (") + cell(0, 2) + QStringLiteral("%)"));
    EXPECT_EQ(lines.at(3), QStringLiteral("Razem = ") + cell(2, 1) + QStringLiteral(" (") + cell(2, 2) + QStringLiteral("%)"));
    window->close();
}

// --- Escape at each pick ------------------------------------------------------------------------

struct TEscapeCase {
    const char *Name;
    const char *MenuItem;
    const char *Prompt;
    // What the user does before the menu item (none: nothing).
    std::function<void()> Before;
    // The command's dialog, when it asks in one: reaches the pick and closes the dialog; gives the
    // layer the dialog shows after the pick.
    std::function<QString(QWidget *)> InDialog;
    // Reaches the pick after the menu item through the command's window (none: the item picks).
    std::function<void()> After;
    // Picks answered before the one escaped (clicks queued for them).
    std::vector<TCadPoint3D> ClicksBefore = {};
};

TEST_F(CarthisTerrainCommandsTest, EscapeAtEachPickDrawsNothingAndTheCommandStartsAgain)
{
    Pyramid(QStringLiteral("NMT"));
    Poly(TCadPoint3DArray{{300, 400, 0}, {400, 400, 0}}, false, QStringLiteral("Os"));
    Poly(TCadPoint3DArray{{200, 200, 0}, {260, 200, 0}, {260, 260, 0}, {200, 260, 0}}, true, QStringLiteral("Bufor"));
    Editor->Redraw(false);
    const int count = ModelSpace()->Get_Count();

    const TEscapeCase cases[] = {
        {"volume layer", "MenuItemVolumeCalculations", "Wskaż element", {},
         [](QWidget *aModal) {
             auto *dialog = qobject_cast<TfrmMeshVolume *>(aModal);
             EXPECT_TRUE(dialog) << aModal->metaObject()->className();
             if (!dialog)
                 return QStringLiteral("?");
             dialog->ComboBoxLayers->setCurrentIndex(-1);
             dialog->ButtonMatchLayer->click();
             const QString layer = dialog->ComboBoxLayers->currentText();
             dialog->reject();
             return layer;
         },
         {}},
        {"section wizard layer", "MenuItemCrossSectionWizard", "Wskaż element",
         [this] { ClickInEditor(350, 400); },
         [](QWidget *aModal) {
             auto *wizard = qobject_cast<TfrmCrossSectionsCreatorView *>(aModal);
             EXPECT_TRUE(wizard) << aModal->metaObject()->className();
             if (!wizard)
                 return QStringLiteral("?");
             wizard->ComboBoxLayers->setCurrentIndex(-1);
             wizard->ButtonMatchLayer->click();
             const QString layer = wizard->ComboBoxLayers->currentText();
             wizard->reject();
             return layer;
         },
         {}},
        {"road axis", "MenuItemRoad", "Wskaż linię trasy", {}, {},
         [this] {
             auto *road = Form->findChild<TRoadFrm *>();
             road->ButtonSelectRoadAxis->click();
             EXPECT_FALSE(road->ButtonDrawCrossbars->isEnabled());
         }},
        {"balance polygon", "MenuItemTerrainBalanceInBuffer", "Wskaż poligon", {}, {}, {}},
        // The axis clicked, then Escape at the crossbar's place.
        {"crossbar place", "MenuItemRoad", "Wskaż oś trasy w miejscu wstawienia poprzecznika", {}, {},
         [this] {
             auto *road = Form->findChild<TRoadFrm *>();
             road->ButtonSelectRoadAxis->click();
             road->ButtonDrawCrossbars->click();
             EXPECT_EQ(road->GridP->rowCount(), 0);
         },
         {TCadPoint3D{350, 400, 0}}},
    };
    for (const TEscapeCase &c : cases) {
        SCOPED_TRACE(c.Name);
        for (int run = 0; run < 2; ++run) {
            if (c.Before)
                c.Before();
            Input->Prompts.clear();
            for (const TCadPoint3D &at : c.ClicksBefore)
                Input->Click(at.X, at.Y);
            Input->Key(Qt::Key_Escape);
            QString layerAfter;
            bool asked = false;
            if (c.InDialog)
                uitest::OnNextModal([&](QWidget *aModal) {
                    asked = true;
                    layerAfter = c.InDialog(aModal);
                });
            Trigger(c.MenuItem);
            if (c.After)
                c.After();
            EXPECT_EQ(asked, bool(c.InDialog));
            EXPECT_TRUE(Input->Done());
            ASSERT_EQ(Input->Prompts.size(), qsizetype(c.ClicksBefore.size() + 1));
            EXPECT_TRUE(Input->Prompts.back().contains(QString::fromUtf8(c.Prompt))) << Input->Prompts.back().toStdString();
            EXPECT_EQ(ModelSpace()->Get_Count(), count);
            EXPECT_TRUE(layerAfter.isEmpty()) << layerAfter.toStdString();
            EXPECT_FALSE(ShownWindow("TFrmTerrainBalance"));
            EXPECT_EQ(Input->Stuck, 0);
        }
    }
}

} // namespace
