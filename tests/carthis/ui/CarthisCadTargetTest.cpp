// The drawing target the user chooses: the main window's commands draw into the built-in editor
// until the user chooses a CAD program in "Ustawienia CAD..." (its place in the preferred order,
// or the selection window), then into that program (here the CAD host in its window, playing
// AutoCAD or MicroStation) without opening the editor, and into the editor again once it is
// chosen back. "cad-host" makes its host the main window's target for the run. Picks are clicks
// into the host's window; the host's drawing is saved and read with python3-ezdxf.
#include "CarthisWindowsTestSupport.h"

#include "AutomationRuntime.h"
#include "CadLinkDetect.h"
#include "CadLinkForms.h"
#include "CarthisCadHostWindow.h"
#include "CarthisCommandLine.h"
#include "CarthisGuiImport.h"
#include "CorvaneCplFrm.h"
#include "CorvaneDetectFrm.h"
#include "CorvaneSelectFrm.h"
#include "DdeClient.h"
#include "DocumentCadHost.h"
#include "GuiImportEzdxf.h"
#include "MeshVolumeFrm.h"
#include "RoadFrm.h"
#include "RvxDialogs.h"
#include "StdDialogs.h"
#include "StdMessageDialog.h"

#include "../../cadmodel/DxfTestSupport.h"
#include "TestSupport.h"
#include "UiTestSupport.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTextStream>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using carthistest::TCarthisWindowsTest;
using carthistest::TEditorInputPlayer;

namespace {

const QString TargetEditorName = QStringLiteral("CAD");
const QString TargetAcadName = QStringLiteral("AutoCAD/BricsCAD");
const QString TargetUstnName = QStringLiteral("MicroStation V8/XM");

QString TargetGml()
{
    return testsupport::DataPath(QStringLiteral("gisformats/gml/wfs20_members.gml"));
}

// What ezdxf finds in a saved drawing: its entity lines (kind, layer, texts, attributes).
QString TargetSeen(const QString &aDxf)
{
    QStringList lines;
    for (const QJsonValue &value : carthistest::GuiImportSeen(aDxf).value(QStringLiteral("entities")).toArray())
        lines << value.toString();
    return lines.join(QLatin1Char('\n'));
}

// The texts of a saved drawing, as ezdxf reads them (MTEXT as plain text).
QStringList TargetTexts(const QString &aDxf)
{
    const QJsonObject seen = dxftest::EzdxfScript(QStringLiteral(R"(
import json, sys, ezdxf
doc = ezdxf.readfile(sys.argv[1])
out = []
for e in doc.modelspace():
    if e.dxftype() == 'TEXT':
        out.append(e.dxf.text)
    elif e.dxftype() == 'MTEXT':
        out.append(e.plain_text().replace('\n', '|'))
json.dump({'texts': out}, sys.stdout)
)"),
                                                  {aDxf});
    QStringList texts;
    for (const QJsonValue &value : seen.value(QStringLiteral("texts")).toArray())
        texts << value.toString();
    return texts;
}

TCorvaneDetectFrm *TargetDetectFrmShown()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *frm = qobject_cast<TCorvaneDetectFrm *>(w); frm && frm->isVisible())
            return frm;
    return nullptr;
}

// Clicks the list entry of that name (the list of the settings or of the selection window).
void TargetClickListItem(QListWidget *aList, const QString &aName)
{
    QListWidgetItem *item = aList->findItems(aName, Qt::MatchExactly).value(0);
    ASSERT_NE(item, nullptr) << aName.toStdString();
    QTest::mouseClick(aList->viewport(), Qt::LeftButton, {}, aList->visualItemRect(item).center());
}

// Moves the named platform to the top of the preferred order with the "up" button.
void TargetMoveToTop(TCorvaneCplFrm &aForm, const QString &aName)
{
    TargetClickListItem(aForm.ListBoxCads, aName);
    for (int i = 0; i < 10 && aForm.ButtonPrefCADup->isEnabled(); ++i)
        QTest::mouseClick(aForm.ButtonPrefCADup, Qt::LeftButton);
    ASSERT_EQ(aForm.ListBoxCads->item(0)->text(), aName);
}

QStringList TargetListed(const QListWidget *aList)
{
    QStringList names;
    for (int i = 0; i < aList->count(); ++i)
        names << aList->item(i)->text();
    return names;
}

// The editor windows of the program (the built-in editor, the host's window).
QList<TTalvaneFrm *> TargetEditorWindows()
{
    QList<TTalvaneFrm *> windows;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *editor = dynamic_cast<TTalvaneFrm *>(w))
            windows << editor;
    return windows;
}

class CarthisCadTargetTest : public TCarthisWindowsTest
{
protected:
    void SetUp() override
    {
        ClearAutomationRegistrations();
        ClearDdeServers();
        TCarthisWindowsTest::SetUp();
        InstallCadLinkForms();
        NotRunning = SetCadNotRunningHook([this](const QString &aText, const QString &) {
            NotRunningTexts << aText;
            return 0;
        });
        // The detection window's timer runs on the program's clock: it is moved on a tick at a
        // time while the window shows.
        QObject::connect(&DetectionDrive, &QTimer::timeout, [this] {
            if (Input && TargetDetectFrmShown())
                Input->Clock().Advance(CadDetectTickMs);
        });
        DetectionDrive.start(1);
    }
    void TearDown() override
    {
        DetectionDrive.stop();
        Form->FilePicker = nullptr;
        SetCadNotRunningHook(NotRunning);
        UninstallCadLinkForms();
        Input.reset();
        HostWindow.reset();
        Host.reset();
        TCarthisWindowsTest::TearDown();
        ClearAutomationRegistrations();
        ClearDdeServers();
    }

    /// The CAD host in its window, registered as a running CAD program; picks are clicked into it.
    void StartHost(int aPlatform)
    {
        Host = std::make_unique<TDocumentCadHost>(aPlatform);
        HostWindow = std::make_unique<TCarthisCadHostWindow>(*Host);
        HostWindow->Editor()->resize(800, 600);
        HostWindow->ShowAndRegister();
        QApplication::processEvents();
        // 200 drawing units over the window's height, around (50, 50).
        Host->SetView(50, 50, 200);
        QApplication::processEvents();
        Input.reset();
        Input = std::make_unique<TEditorInputPlayer>(HostWindow->Editor());
    }

    /// Opens "Ustawienia CAD..." from its menu item; aAnswer answers it; OK when it is enabled
    /// (the notice of the restart answered with OK), else Anuluj. Keeps the code line and the list.
    void Settings(const std::function<void(TCorvaneCplFrm &)> &aAnswer)
    {
        bool shown = false;
        uitest::OnNextModal(
            [&](QWidget *aWindow) {
                auto *form = qobject_cast<TCorvaneCplFrm *>(aWindow);
                ASSERT_TRUE(form);
                shown = true;
                CodeLine = form->LabelModeInfo->text();
                Listed = TargetListed(form->ListBoxCads);
                if (aAnswer)
                    aAnswer(*form);
                if (form->BitBtn1->isEnabled()) {
                    uitest::OnNextModal(
                        [](QWidget *aNotice) {
                            auto *notice = qobject_cast<TRvxInputQueryFrm *>(aNotice);
                            ASSERT_TRUE(notice);
                            QTest::mouseClick(notice->BitBtn3, Qt::LeftButton);
                        },
                        form, [](QWidget *aNotice) { return qobject_cast<TRvxInputQueryFrm *>(aNotice) != nullptr; });
                    QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
                } else {
                    QTest::mouseClick(form->BitBtn2, Qt::LeftButton);
                }
            },
            nullptr, [](QWidget *aWindow) { return qobject_cast<TCorvaneCplFrm *>(aWindow) != nullptr; });
        Trigger("MenuItemCADSetup");
        EXPECT_TRUE(shown) << "the settings dialog did not show";
    }
    /// The code line of the settings dialog, opened and closed with Anuluj.
    QString ShownCodeLine()
    {
        Settings({});
        return CodeLine;
    }
    /// The platform chosen through the settings: moved to the top of the order.
    void ChooseByOrder(const QString &aName)
    {
        Settings([&](TCorvaneCplFrm &aForm) { TargetMoveToTop(aForm, aName); });
    }

    /// Import > GML of the WFS answer, its questions answered at their defaults.
    void ImportGml()
    {
        Form->FilePicker = [](const TImportFileDialog &) { return QStringList{TargetGml()}; };
        {
            TCarthisDialogsAtDefaults defaults;
            Trigger("MenuItemImportGML");
            QApplication::processEvents();
        }
        Form->FilePicker = nullptr;
    }

    int HostCount() const { return Host->Drawing()->Get_ModelSpace()->Get_Count(); }
    int EditorCount() { return ModelSpace()->Get_Count(); }
    QString SavedHost(const QString &aName)
    {
        const QString path = Dir.filePath(aName);
        Host->SaveDrawing(path);
        return path;
    }

    /// The three commands that read and pick in the drawing, run on the host chosen before:
    /// the volume of a TIN read from the drawing, the GML import drawn into it, and the road's
    /// axis picked in its window with the mileage drawn along it.
    void RunCommandsOnTheHost()
    {
        const int editorBefore = EditorCount();
        // The user has closed the editor: no command shows it again or opens another.
        Editor->close();
        QApplication::processEvents();
        ASSERT_FALSE(Editor->isVisible());
        const QList<TTalvaneFrm *> editorsBefore = TargetEditorWindows();

        // A pyramid of four closed 3D triangles, 10 by 10 and 6 high, on the layer "NMT".
        const auto space = Host->Drawing()->Get_ModelSpace();
        const TCadPoint3D corners[] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
        const TCadPoint3D apex{5, 5, 6};
        for (int i = 0; i < 4; ++i) {
            auto face = space->Add3DPoly(TCadPoint3DArray{corners[i], corners[(i + 1) % 4], apex});
            face->Set_Closed(true);
            face->Set_LayerName(QStringLiteral("NMT"));
            // Handles as an opened drawing gives them.
            face->Set_Handle(QStringLiteral("F%1").arg(i + 1));
        }
        QString volume, modelLayer;
        uitest::OnNextModal(
            [&](QWidget *aWindow) {
                if (auto *box = qobject_cast<TVmMessageDialog *>(aWindow)) {
                    QString text;
                    for (const QLabel *label : box->findChildren<QLabel *>())
                        text += label->text();
                    ADD_FAILURE() << "the volume was not computed: " << text.toStdString();
                    box->Button(mbOK)->click();
                    return;
                }
                auto *dialog = qobject_cast<TfrmMeshVolume *>(aWindow);
                ASSERT_TRUE(dialog) << aWindow->metaObject()->className();
                modelLayer = dialog->ComboBoxLayers->currentText();
                dialog->RadioPlane->click();
                dialog->EditNiwelata->setValue(0);
                QTest::mouseClick(dialog->ButtonOK, Qt::LeftButton);
                volume = dialog->LabelVolume->text();
                dialog->reject();
            },
            nullptr, [](QWidget *aWindow) {
                return qobject_cast<TfrmMeshVolume *>(aWindow) != nullptr || qobject_cast<TVmMessageDialog *>(aWindow) != nullptr;
            });
        Trigger("MenuItemVolumeCalculations");
        EXPECT_EQ(modelLayer, QStringLiteral("NMT"));
        EXPECT_EQ(volume, QStringLiteral("200,00")) << "a third of 100 m² by 6 m";

        ImportGml();
        const QString imported = TargetSeen(SavedHost(QStringLiteral("gml.dxf")));
        EXPECT_TRUE(imported.contains(QStringLiteral("Żółkiewka Święta"))) << imported.toStdString();

        // The road's axis, picked in the host's window; the mileage drawn along it.
        auto axis = space->Add3DPoly(TCadPoint3DArray{{0, 50, 0}, {100, 50, 0}, {200, 150, 0}});
        axis->Set_Handle(QStringLiteral("AA01"));
        Trigger("MenuItemRoad");
        auto *road = Form->findChild<TRoadFrm *>();
        ASSERT_TRUE(road);
        Input->Click(40, 50);
        QTest::mouseClick(road->ButtonSelectRoadAxis, Qt::LeftButton);
        EXPECT_TRUE(Input->Done()) << "the axis was not asked for in the host's window";
        ASSERT_TRUE(road->ButtonDrawMileage->isEnabled()) << "no axis picked";
        QTest::mouseClick(road->ButtonDrawMileage, Qt::LeftButton);
        road->close();
        const QStringList texts = TargetTexts(SavedHost(QStringLiteral("road.dxf")));
        EXPECT_TRUE(texts.contains(QStringLiteral("PZ1: km 0+100.00"))) << texts.join(u'\n').toStdString();
        EXPECT_EQ(Input->Stuck, 0);

        // Nothing reached the editor, and no editor window was opened for the commands.
        EXPECT_EQ(EditorCount(), editorBefore);
        EXPECT_FALSE(Editor->isVisible());
        EXPECT_EQ(TargetEditorWindows(), editorsBefore);
        EXPECT_TRUE(NotRunningTexts.isEmpty()) << NotRunningTexts.join(u'\n').toStdString();
    }

    std::unique_ptr<TDocumentCadHost> Host;
    std::unique_ptr<TCarthisCadHostWindow> HostWindow;
    QTimer DetectionDrive;
    TCadNotRunningHook NotRunning;
    QStringList NotRunningTexts;
    QString CodeLine;
    QStringList Listed;
};

TEST_F(CarthisCadTargetTest, HostMovedToTheTopIsTheTargetUntilTheEditorIsMovedBack)
{
    StartHost(cadAcad);
    // Nothing chosen yet: the editor, first in the order, is the target.
    EXPECT_TRUE(ShownCodeLine().startsWith(QStringLiteral("( 50,"))) << CodeLine.toStdString();
    ASSERT_FALSE(Listed.isEmpty());
    EXPECT_EQ(Listed.first(), TargetEditorName);

    ChooseByOrder(TargetAcadName);
    EXPECT_EQ(CadPlatform, cadAcad);
    EXPECT_TRUE(ShownCodeLine().startsWith(QStringLiteral("( 12,"))) << CodeLine.toStdString();
    EXPECT_EQ(Listed.mid(0, 2), (QStringList{TargetAcadName, TargetEditorName})) << "the order is stored";
    ImportGml();
    EXPECT_GT(HostCount(), 0);
    EXPECT_EQ(EditorCount(), 0);

    const int onHost = HostCount();
    ChooseByOrder(TargetEditorName);
    EXPECT_EQ(CadPlatform, cadRvxCad);
    EXPECT_TRUE(ShownCodeLine().startsWith(QStringLiteral("( 50,"))) << CodeLine.toStdString();
    ImportGml();
    EXPECT_GT(EditorCount(), 0);
    EXPECT_EQ(HostCount(), onHost);
    EXPECT_TRUE(NotRunningTexts.isEmpty()) << NotRunningTexts.join(u'\n').toStdString();
}

TEST_F(CarthisCadTargetTest, SelectionWindowListsTheEditorWithTheProgramsAndTakesTheChoice)
{
    StartHost(cadUstn);
    QStringList names;
    uitest::OnNextModal(
        [&](QWidget *aWindow) {
            auto *select = qobject_cast<TCorvaneSelectFrm *>(aWindow);
            ASSERT_TRUE(select);
            names = TargetListed(select->ListBox1);
            TargetClickListItem(select->ListBox1, TargetUstnName);
            QTest::mouseClick(select->BitBtn1, Qt::LeftButton);
        },
        nullptr, [](QWidget *aWindow) { return qobject_cast<TCorvaneSelectFrm *>(aWindow) != nullptr; });
    Settings([](TCorvaneCplFrm &aForm) { aForm.RadioButtonShowSelectPlatformDialog->click(); });
    // The platforms this program can work with, in the preferred order, the editor first.
    EXPECT_EQ(names, (QStringList{TargetEditorName, TargetUstnName,
                                  QStringLiteral("IntelliCAD (GstarCAD/ZWCAD/progeCAD...)"), TargetAcadName}))
        << names.join(u'|').toStdString();
    EXPECT_EQ(CadPlatform, cadUstn);
    EXPECT_TRUE(ShownCodeLine().startsWith(QStringLiteral("( 2,"))) << CodeLine.toStdString();
    ImportGml();
    EXPECT_GT(HostCount(), 0);
    EXPECT_EQ(EditorCount(), 0);
}

TEST_F(CarthisCadTargetTest, DetectionTriesTheEditorInItsPlaceAmongThePrograms)
{
    // No CAD program runs: AutoCAD, first now, is tried silently, then the editor answers.
    ChooseByOrder(TargetAcadName);
    EXPECT_EQ(CadPlatform, cadRvxCad);
    EXPECT_TRUE(NotRunningTexts.isEmpty()) << NotRunningTexts.join(u'\n').toStdString();
    EXPECT_EQ(Listed.first(), TargetEditorName) << "the order before the change";
    EXPECT_TRUE(ShownCodeLine().startsWith(QStringLiteral("( 50,"))) << CodeLine.toStdString();
    EXPECT_EQ(Listed.mid(0, 2), (QStringList{TargetAcadName, TargetEditorName}));

    // A change of another option leaves the chosen target alone.
    StartHost(cadAcad);
    Settings([](TCorvaneCplFrm &aForm) { aForm.CheckBoxUseAutoSettings->click(); });
    EXPECT_EQ(CadPlatform, cadRvxCad);
}

TEST_F(CarthisCadTargetTest, CommandsReadPickAndDrawOnAutoCadChosenInTheSettings)
{
    StartHost(cadAcad);
    ChooseByOrder(TargetAcadName);
    ASSERT_EQ(CadPlatform, cadAcad);
    RunCommandsOnTheHost();
}

TEST_F(CarthisCadTargetTest, CommandsReadPickAndDrawOnMicroStationChosenInTheSettings)
{
    StartHost(cadUstn);
    ChooseByOrder(TargetUstnName);
    ASSERT_EQ(CadPlatform, cadUstn);
    RunCommandsOnTheHost();
}

// "Carthis cad-host 12": the main window beside the host's window has the host as its target
// from its first command, and its editor stays empty.
TEST(CarthisCadHostTargetTest, CadHostCommandMakesTheHostTheMainWindowsTarget)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    InitAppIniFile(dir.filePath(QStringLiteral("Carthis")));
    TRegistry::SetRootFile(HKEY_CURRENT_USER, dir.filePath(QStringLiteral("hkcu.ini")));
    TRegistry::SetRootFile(HKEY_LOCAL_MACHINE, dir.filePath(QStringLiteral("hklm.ini")));
    ClearAutomationRegistrations();
    ClearDdeServers();
    InitCorvaneUnit();
    RegisterCadLinkServices();
    InstallCadLinkForms();
    const auto clock = std::make_shared<TFakeWaitClock>();
    const std::shared_ptr<IWaitClock> previousClock = SetWaitClock(clock);

    TDocumentCadHost host(cadAcad);
    int platform = -1, hostCount = 0, editorCount = -1;
    QString codeLine;
    QTimer::singleShot(0, [&] {
        TCarthisFrm *form = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *f = dynamic_cast<TCarthisFrm *>(w); f && f->isVisible())
                form = f;
        TCarthisCadHostWindow *hostWindow = RunningCarthisCadHostWindow();
        if (!form || !hostWindow) {
            ADD_FAILURE() << "the windows did not show";
            QApplication::closeAllWindows();
            return;
        }
        platform = CadPlatform;
        form->FilePicker = [](const TImportFileDialog &) { return QStringList{TargetGml()}; };
        {
            TCarthisDialogsAtDefaults defaults;
            form->MenuItem(QStringLiteral("MenuItemImportGML"))->trigger();
            QApplication::processEvents();
        }
        form->FilePicker = nullptr;
        hostCount = host.Drawing()->Get_ModelSpace()->Get_Count();
        editorCount = form->Editor() ? form->Editor()->CadDoc->Get_ModelSpace()->Get_Count() : -1;
        if (form->Editor())
            SetCarthisCloseQuery(form->Editor(), nullptr);
        // The host's drawing changed: its window asks whether to save it; not saved.
        const TMessageDialogHook previous =
            SetMessageDialogHook([](const QString &, TMsgDlgType, TMsgDlgButtons, qint64) { return int(mrNo); });
        hostWindow->Editor()->close();
        form->close();
        SetMessageDialogHook(previous);
    });
    QString out, err;
    QTextStream outStream(&out), errStream(&err);
    TCarthisConsole console{outStream, errStream};
    EXPECT_EQ(RunCarthisCadHost(host, console), 0) << err.toStdString();
    EXPECT_EQ(platform, cadAcad);
    EXPECT_GT(hostCount, 0);
    EXPECT_EQ(editorCount, 0);
    EXPECT_FALSE(host.IsRegistered());

    SetWaitClock(previousClock);
    UninstallCadLinkForms();
    DoneCorvaneUnit();
    SetCadLinkEditor(nullptr);
    SetCadLinkServices(nullptr);
    SetCadClientApplication(nullptr);
    ClearAutomationRegistrations();
    ClearDdeServers();
    TRegistry::SetRootFile(HKEY_CURRENT_USER, QString());
    TRegistry::SetRootFile(HKEY_LOCAL_MACHINE, QString());
    DoneAppIniFile();
}

} // namespace
