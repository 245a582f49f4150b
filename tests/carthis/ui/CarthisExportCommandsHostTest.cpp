// The main window's export, coordinate and buffer commands reaching a CAD program: a registered
// CAD host plays AutoCAD, and what the commands read and draw goes through the CAD link.
#include "AutomationRuntime.h"
#include "CadClientApplicationIntf.h"
#include "CadLinkServicesImpl.h"
#include "CarthisMain.h"
#include "Corvane.h"
#include "DdeClient.h"
#include "DocumentCadHost.h"
#include "FakeWaitClock.h"
#include "GdalBuffersForm.h"
#include "Registry.h"
#include "StdDialogs.h"
#include "ValueEdit.h"
#include "WaitClock.h"

#include "../../cadmodel/DxfTestSupport.h"
#include "../../coords/ManagerTestSupport.h"
#include "TestSupport.h"
#include "UiTestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Eastings that begin with 6 belong to zone 6 of the 2000 system. Its central meridian, 18 degrees
// east, has the easting 6500000, so the first vertex has to come out of the KML export at
// longitude 18.0000000000.
const TCadPoint3DArray HostExportsRoad2000{{6500000, 5560000, 0}, {6500120, 5560210, 0}, {6500300, 5560100, 0}};

// The form and the CAD host live in one process and meet only through the CAD link. Hooks on the
// form take the place of the save dialog, the program start and the message box, and record what
// the commands asked for in the members below.
class CarthisExportsHostTest : public ::testing::Test
{
protected:
    // The registry roots go to scratch files before the unit and the form are created, so what
    // these keep through TRegistry stays out of the user's settings. The host is registered before
    // the form exists.
    void SetUp() override
    {
        TRegistry::SetRootFile(HKEY_CURRENT_USER, Catalogue.Scratch.Path(QStringLiteral("/hkcu.ini")));
        TRegistry::SetRootFile(HKEY_LOCAL_MACHINE, Catalogue.Scratch.Path(QStringLiteral("/hklm.ini")));
        PreviousClock = SetWaitClock(Clock);
        InitCorvaneUnit();
        RegisterCadLinkServices();
        // Registrations left by an earlier test would otherwise compete with the host registered
        // below.
        ClearAutomationRegistrations();
        ClearDdeServers();
        // The link on AutoCAD over automation, without its own windows.
        CadInteractive = false;
        CadPlatform = cadAcad;
        CadUseOle = true;
        CadCommandPrefix = QStringLiteral("(command)\r");
        CadProgramName = QStringLiteral("AutoCAD");
        Host = std::make_unique<TDocumentCadHost>(cadAcad, TCadHostProduct{QStringLiteral("AutoCAD"), {}, {}, {}});
        Host->SetDdeServices({QStringLiteral("AutoCAD.R19.DDE")});
        Host->Register();
        Form = new TCarthisFrm({}, false);
        // SaveTarget is read when the command asks for a file, so a test may set it after the form
        // has been created.
        Form->SaveFilePicker = [this](const QString &, const QString &) { return SaveTarget; };
        // Nothing is really started. The record is the file name and the parameters joined by
        // bars, as in "Quellin|/showcadtransformbutton", and true tells the command that the start
        // succeeded.
        Form->ProgramStarter = [this](const QString &aProgram, const QStringList &aParameters) {
            Started << QFileInfo(aProgram).fileName() + QLatin1Char('|') + aParameters.join(QLatin1Char('|'));
            return true;
        };
        // The help context is appended in brackets, so a message with context 2 is recorded as
        // "text (2)". Returning mrOk lets the command run on without a window.
        PreviousDialog = SetMessageDialogHook([this](const QString &aMsg, TMsgDlgType, TMsgDlgButtons, qint64 aHelp) {
            Messages << QStringLiteral("%1 (%2)").arg(aMsg).arg(aHelp);
            return int(mrOk);
        });
    }
    // The form goes first, because its hooks capture this fixture and its commands use the link.
    // The host, the unit and the services follow, and the clock and registry roots are put back
    // last.
    void TearDown() override
    {
        delete Form.data();
        SetMessageDialogHook(PreviousDialog);
        TCarthisRibbon::FinishRibbon();
        Host.reset();
        DoneCorvaneUnit();
        SetCadLinkServices(nullptr);
        SetCadClientApplication(nullptr);
        ClearAutomationRegistrations();
        ClearDdeServers();
        SetWaitClock(PreviousClock);
        TRegistry::SetRootFile(HKEY_CURRENT_USER, QString());
        TRegistry::SetRootFile(HKEY_LOCAL_MACHINE, QString());
    }

    // Reads the host's own model space without going through the link, so the checks see what the
    // host really holds.
    std::shared_ptr<ICadModelEntities> HostDrawing() const { return Host->Drawing()->Get_ModelSpace(); }
    void SetSelectedOnly(bool aChecked) { Form->MenuItem(QStringLiteral("MenuItemExportSelectedOnly"))->setChecked(aChecked); }

    cataloguetest::TScratchCatalogue Catalogue;
    std::shared_ptr<TFakeWaitClock> Clock = std::make_shared<TFakeWaitClock>();
    std::shared_ptr<IWaitClock> PreviousClock;
    std::unique_ptr<TDocumentCadHost> Host;
    QPointer<TCarthisFrm> Form;
    TMessageDialogHook PreviousDialog;
    QStringList Messages, Started;
    QString SaveTarget;
};

TEST_F(CarthisExportsHostTest, EmptySourcesAndTheKmlOfTheHostsDrawing)
{
    SaveTarget = Catalogue.Scratch.Path(QStringLiteral("/host.kml"));
    const QString nothingSelected =
        QStringLiteral("Brak zaznaczonych elementów. Zaznacz elementy i spróbuj ponownie. (2)");
    const QString empty = QStringLiteral("Rysunek jest pusty! (2)");
    struct Case {
        const char *Item;
        bool SelectedOnly;
        QString Message;
    };
    // The drawing is empty in all four cases, so only the "selected only" switch decides the
    // message: with it on, the missing selection is reported and not the empty drawing.
    const Case cases[] = {
        {"MenuItemExportSHP", false, empty},          {"MenuItemExportKML", false, empty},
        {"MenuItemExportGeoJson", true, nothingSelected}, {"MenuItemExportKML", true, nothingSelected},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Item);
        SetSelectedOnly(c.SelectedOnly);
        Messages.clear();
        Form->MenuItem(QLatin1String(c.Item))->trigger();
        EXPECT_EQ(Messages, QStringList{c.Message});
        // SaveTarget names a usable path here, so a file would appear if the export went on after
        // its message.
        EXPECT_FALSE(QFileInfo::exists(SaveTarget));
    }

    HostDrawing()->Add3DPoly(HostExportsRoad2000);
    SetSelectedOnly(false);
    Messages.clear();
    Form->MenuItem(QStringLiteral("MenuItemExportKML"))->trigger();
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
    const QString kml = QString::fromUtf8(testsupport::ReadFileBytes(SaveTarget));
    EXPECT_EQ(kml.count(QStringLiteral("<Placemark")), 1) << kml.toStdString();
    // KML writes longitude, latitude and height, in that order. This is the first vertex, easting
    // 6500000 and northing 5560000.
    EXPECT_TRUE(kml.contains(QStringLiteral("18.0000000000,50.1760404355,0.0"))) << kml.toStdString();
}

TEST_F(CarthisExportsHostTest, TransformationProgramGetsTheHostsLinkAndSystem)
{
    const QString program = Catalogue.Scratch.Path(QStringLiteral("/opt/Quellin"));
    // The program is found through the ini file's path entry. The file only has to exist, as
    // ProgramStarter keeps it from being run.
    testsupport::WriteFileBytes(program, "#!/bin/sh\n");
    const QString ini = Catalogue.Scratch.Path(QStringLiteral("/usr/share/Velmora/Corvane/Apps/Quellin.ini"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(ini).path()));
    testsupport::WriteFileBytes(ini, "[App]\npath=" + QFile::encodeName(program) + "\n");
    // An earlier command of the run has reached the CAD program.
    ASSERT_TRUE(ConnectCad());
    // The link is dropped again, so the command under test begins disconnected and CadLinkActive
    // is checked after it.
    DisconnectCad();
    Form->MenuItem(QStringLiteral("MenuItemTransformation"))->trigger(); // an empty drawing
    EXPECT_TRUE(CadLinkActive);
    // Without entities there are no coordinates to tell the system from, so the link's switch is
    // the only parameter.
    EXPECT_EQ(Started, QStringList{QStringLiteral("Quellin|/showcadtransformbutton")});
    // A road of zone 6 of the 2000 system, with its handle as an opened drawing gives it.
    HostDrawing()->Add3DPoly(HostExportsRoad2000)->Set_Handle(QStringLiteral("A1"));
    Started.clear();
    Form->MenuItem(QStringLiteral("MenuItemTransformation"))->trigger();
    // The system arrives as one more argument of its own, system and zone separated by a slash.
    EXPECT_EQ(Started, QStringList{QStringLiteral("Quellin|/showcadtransformbutton|/srcproj:2000/6")});
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
}

TEST_F(CarthisExportsHostTest, BuffersOfThreePolylinesPickedInTheHostAreDrawnThereAndReported)
{
    // The sources span x from 0 to 10, 20 to 30 and 40 to 50. A buffer of 1 reaches only to 11 and
    // back to 19, so the outlines stay apart and three sources give three buffers.
    auto square = HostDrawing()->Add3DPoly(TCadPoint3DArray{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
    square->Set_Closed(true);
    auto line = HostDrawing()->Add3DPoly(TCadPoint3DArray{{20, 0, 0}, {30, 0, 0}});
    auto bend = HostDrawing()->Add3DPoly(TCadPoint3DArray{{40, 0, 0}, {50, 0, 0}, {50, 10, 0}});
    // Handles as an opened drawing gives them.
    const QStringList handles{QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("A3")};
    // The selection below names entities by handle, so each source needs one before it is set.
    square->Set_Handle(handles[0]);
    line->Set_Handle(handles[1]);
    bend->Set_Handle(handles[2]);
    Host->SetPickFirstSelection(handles);
    // The answer is set up before the trigger, because the command does not return until its
    // dialog has closed.
    uitest::OnNextModal([](QWidget *aModal) {
        auto *dialog = qobject_cast<TfrmGdalBufory *>(aModal);
        ASSERT_TRUE(dialog);
        dialog->ValEditBuffer->setText(QStringLiteral("1"));
        dialog->CheckBoxNewMode->setChecked(true);
        dialog->ButtonStart->click();
    });
    Form->MenuItem(QStringLiteral("MenuItemDrawingBuffers"))->trigger();
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
    // The prompt area starts a line of its own.
    EXPECT_EQ(Host->PromptMessage().trimmed(), QStringLiteral("Wykreślono 3 buforów."));

    // What the host holds, read from its saved drawing: the three sources as they were, and three
    // closed outlines around them.
    const QString saved = Catalogue.Scratch.Path(QStringLiteral("/host.dxf"));
    Host->SaveDrawing(saved);
    // The saved file is read back by ezdxf, independently of the program's own reader. A light
    // polyline gives its points through a method and the older kind through a list of vertex
    // entities, hence the two branches.
    const QJsonObject dump = dxftest::EzdxfScript(QStringLiteral(R"(
import json, sys
from ezdxf import recover
doc, auditor = recover.readfile(sys.argv[1])
out = []
for e in doc.modelspace():
    points = list(e.vertices()) if e.dxftype() == "LWPOLYLINE" else [v.dxf.location for v in e.vertices]
    out.append({"closed": bool(e.is_closed), "count": len(points)})
json.dump({"polylines": out}, sys.stdout)
)"),
                                                  {saved});
    const QJsonArray polylines = dump.value(QStringLiteral("polylines")).toArray();
    // Three sources and three outlines. The sources were added first, so they are at 0 to 2 and
    // the buffers at 3 to 5.
    ASSERT_EQ(polylines.size(), 6);
    // Vertex counts and closed flags of the square, the line and the bend, in the order they were
    // drawn.
    const int sourceCounts[] = {4, 2, 3};
    const bool sourceClosed[] = {true, false, false};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(polylines[i].toObject().value(QStringLiteral("count")).toInt(), sourceCounts[i]) << i;
        EXPECT_EQ(polylines[i].toObject().value(QStringLiteral("closed")).toBool(), sourceClosed[i]) << i;
    }
    for (int i = 3; i < 6; ++i) {
        EXPECT_TRUE(polylines[i].toObject().value(QStringLiteral("closed")).toBool()) << i;
        EXPECT_GT(polylines[i].toObject().value(QStringLiteral("count")).toInt(), 30) << i; // rounded ends
    }
}

// The CAD program takes none of the buffers: the failed transfer's own message stands, and no
// prompt says that the buffers were drawn.
TEST_F(CarthisExportsHostTest, BuffersTheHostDidNotTakeAreNotReportedDrawn)
{
    auto line = HostDrawing()->Add3DPoly(TCadPoint3DArray{{20, 0, 0}, {30, 0, 0}});
    line->Set_Handle(QStringLiteral("A1"));
    Host->SetPickFirstSelection({QStringLiteral("A1")});
    // Neither the import nor the block roads merge the prepared file (the first command sent
    // loads the link's LISP, the second inserts the file).
    Host->FailCall(QStringLiteral("Document.Import"), 0);
    Host->FailCall(QStringLiteral("ModelSpace.InsertBlock"), 0);
    // All the roads have to fail together: if one still worked, the buffer would arrive and the
    // failure message would never be shown.
    Host->FailCall(QStringLiteral("Document.SendCommand"), 2);
    uitest::OnNextModal([](QWidget *aModal) {
        auto *dialog = qobject_cast<TfrmGdalBufory *>(aModal);
        ASSERT_TRUE(dialog);
        dialog->ValEditBuffer->setText(QStringLiteral("1"));
        dialog->ButtonStart->click();
    });
    Form->MenuItem(QStringLiteral("MenuItemDrawingBuffers"))->trigger();
    const QString failed = QStringLiteral("Nie udało się przenieść obiektów do rysunku (liczba obiektów: 1).");
    // The message comes once, with help context 0.
    EXPECT_EQ(Messages, QStringList{failed + QStringLiteral(" (0)")}) << Messages.join(u'\n').toStdString();
    EXPECT_EQ(Host->PromptMessage().trimmed(), failed) << Host->PromptMessage().toStdString();
    // Only the source line is left, so nothing of the failed transfer stayed in the drawing.
    EXPECT_EQ(HostDrawing()->Get_Count(), 1);
}

} // namespace
