// The main window's export, globe-viewer, drawing-folder, coordinate, buffer and raster commands
// over the built-in editor: the messages of empty sources, the KML export's coordinate system,
// the globe viewer's temporary files, the maker's programs with their parameters (and the
// warning when one is missing), the buffer dialog and the buffers drawn from copies of the
// selection.
#include "CadClientCarthisApplication.h"
#include "CadLinkEditor.h"
#include "CadLinkServicesImpl.h"
#include "CadModelGdalWriterConfig.h"
#include "CarthisMain.h"
#include "Corvane.h"
#include "GdalBuffers.h"
#include "GdalBuffersForm.h"
#include "Registry.h"
#include "StdDialogs.h"
#include "TalvaneCadLinkEditor.h"
#include "TalvaneDocument.h"
#include "TalvaneMain.h"
#include "TempFiles.h"
#include "ValueEdit.h"

#include "../../coords/ManagerTestSupport.h"
#include "TestSupport.h"
#include "UiTestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QPointer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// A recorded message box. The text and the help context are kept apart so that a test can check
// each by itself.
struct TExportsMessage {
    QString Text;
    qint64 HelpContext;
};

const QString ExportsNothingSelected = QStringLiteral("Brak zaznaczonych elementów. Zaznacz elementy i spróbuj ponownie.");
const QString ExportsDrawingEmpty = QStringLiteral("Rysunek jest pusty!");
const QString ExportsCrsNotRecognized = QStringLiteral("Nie rozpoznano układu współrzędnych.");

// A road in zone 6 of the 2000 system and one far outside every catalogue system.
const TCadPoint3DArray ExportsRoad2000{{6500000, 5560000, 0}, {6500120, 5560210, 0}, {6500300, 5560100, 0}};
const TCadPoint3DArray ExportsRoadNowhere{{1e8, 1e8, 0}, {1e8 + 10, 1e8 + 20, 0}};

// Here the CAD program is the built-in editor, and only after a test has called UseEditor; until
// then the commands find none. The hooks on the form record files, programs and messages in the
// lists below, which grow until a test clears them.
class CarthisExportsTest : public ::testing::Test
{
protected:
    // The registry roots are redirected before the unit and the form are created, so settings kept
    // through TRegistry go to scratch files.
    void SetUp() override
    {
        TRegistry::SetRootFile(HKEY_CURRENT_USER, Catalogue.Scratch.Path(QStringLiteral("/hkcu.ini")));
        TRegistry::SetRootFile(HKEY_LOCAL_MACHINE, Catalogue.Scratch.Path(QStringLiteral("/hklm.ini")));
        InitCorvaneUnit();
        RegisterCadLinkServices();
        // Opens a run of temporary files. TearDown calls it again, so a test that has ended the
        // run with DoneTempEx does not leave it ended for the next one.
        BeginTempExRun();
        Form = new TCarthisFrm({}, false);
        // Records the filter and the default extension separated by a space, as in "KML|*.kml
        // kml". An empty SaveTarget plays a cancelled dialog.
        Form->SaveFilePicker = [this](const QString &aFilter, const QString &aExt) {
            SaveDialogs << aFilter + QLatin1Char(' ') + aExt;
            return SaveTarget;
        };
        // Keeps the file name and reports success, so no viewer is opened.
        Form->ShellOpen = [this](const QString &aFile) {
            Opened << aFile;
            return true;
        };
        Form->FileSelector = [this](const QString &aFile) {
            Selected << aFile;
            return true;
        };
        // The record is the file name, a bar, then the parameters joined by bars. A program
        // started without parameters therefore leaves a trailing bar, as in "Quellin|".
        Form->ProgramStarter = [this](const QString &aProgram, const QStringList &aParameters) {
            Started << QFileInfo(aProgram).fileName() + QLatin1Char('|') + aParameters.join(QLatin1Char('|'));
            return true;
        };
        // Answers each message box with OK without showing it, and keeps its text and help
        // context.
        PreviousDialog = SetMessageDialogHook([this](const QString &aMsg, TMsgDlgType, TMsgDlgButtons, qint64 aHelp) {
            Messages.push_back({aMsg, aHelp});
            return int(mrOk);
        });
    }
    // The form goes first, since its hooks write into this fixture. The link must then let go of
    // the editor before the editor is destroyed, or it would be left with a pointer to a dead
    // window.
    void TearDown() override
    {
        delete Form.data();
        SetMessageDialogHook(PreviousDialog);
        TCarthisRibbon::FinishRibbon();
        SetCadLinkEditor(nullptr);
        Editor.reset();
        DoneCorvaneUnit();
        SetCadLinkServices(nullptr);
        SetCadClientApplication(nullptr);
        BeginTempExRun();
        TRegistry::SetRootFile(HKEY_CURRENT_USER, QString());
        TRegistry::SetRootFile(HKEY_LOCAL_MACHINE, QString());
    }

    // The built-in editor as the CAD program the commands reach.
    TTalvaneFrm *UseEditor()
    {
        Editor = std::make_unique<TTalvaneFrm>();
        // The link's former editor is cleared before the new one is registered. The fixture keeps
        // the ownership and registers a plain pointer, so the window has to live as long as it is
        // registered.
        SetCadLinkEditor(nullptr);
        RegisterTalvaneCadLinkEditor(Editor.get());
        return Editor.get();
    }
    // Needs an earlier UseEditor: until then Editor is null and this call would dereference it.
    std::shared_ptr<ICadModelEntities> Drawing() const { return Editor->CadDoc->Get_ModelSpace(); }
    void SetSelectedOnly(bool aChecked)
    {
        // setChecked changes the state without emitting triggered, so only the switch is set and
        // no command is started by it.
        Form->MenuItem(QStringLiteral("MenuItemExportSelectedOnly"))->setChecked(aChecked);
    }
    // Registers a program of the maker as its installer does.
    void RegisterMakerProgram(const QString &aName)
    {
        // The program is an empty script that only has to exist. The ini file's path entry leads
        // the form to it, and ProgramStarter records the start instead of running it.
        const QString program = Catalogue.Scratch.Path(QStringLiteral("/opt/") + aName);
        testsupport::WriteFileBytes(program, "#!/bin/sh\n");
        const QString ini = Catalogue.Scratch.Path(QStringLiteral("/usr/share/Velmora/Corvane/Apps/") + aName + QStringLiteral(".ini"));
        // A failed ASSERT leaves only this helper, and the calling test goes on without the
        // registration.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(ini).path()));
        testsupport::WriteFileBytes(ini, "[App]\npath=" + QFile::encodeName(program) + "\n");
    }
    // Asks the native window for its flags. A widget without a native window has no handle yet and
    // counts as not topmost.
    static bool TopMost(QWidget *aWidget)
    {
        return aWidget->windowHandle() && aWidget->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint);
    }

    // Declared first, so it is destroyed last and the scratch files outlast the other members.
    cataloguetest::TScratchCatalogue Catalogue;
    QPointer<TCarthisFrm> Form;
    std::unique_ptr<TTalvaneFrm> Editor;
    TMessageDialogHook PreviousDialog;
    std::vector<TExportsMessage> Messages;
    QStringList SaveDialogs, Opened, Selected, Started;
    QString SaveTarget;
};

TEST_F(CarthisExportsTest, EmptySourcesOfTheFourExportsAreReportedWithContext2)
{
    UseEditor();
    struct Case {
        const char *Item;
        bool SelectedOnly;
        bool DrawingHasEntities;
        QString Message;
    };
    // Each of the four exports is tried twice. With "selected only" on, the drawing holds an
    // unselected road, so the message can only come from the empty selection; with it off, the
    // drawing itself is empty.
    const Case cases[] = {
        {"MenuItemExportSHP", true, true, ExportsNothingSelected},  {"MenuItemExportGML", true, true, ExportsNothingSelected},
        {"MenuItemExportGeoJson", true, true, ExportsNothingSelected}, {"MenuItemExportKML", true, true, ExportsNothingSelected},
        {"MenuItemExportSHP", false, false, ExportsDrawingEmpty},   {"MenuItemExportGML", false, false, ExportsDrawingEmpty},
        {"MenuItemExportGeoJson", false, false, ExportsDrawingEmpty}, {"MenuItemExportKML", false, false, ExportsDrawingEmpty},
    };
    SaveTarget = Catalogue.Scratch.Path(QStringLiteral("/out.kml"));
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.Item) + (c.SelectedOnly ? " selected only" : " whole drawing"));
        Drawing()->Clear();
        if (c.DrawingHasEntities)
            Drawing()->Add3DPoly(ExportsRoad2000); // drawn, not selected
        SetSelectedOnly(c.SelectedOnly);
        Messages.clear();
        Form->MenuItem(QLatin1String(c.Item))->trigger();
        // An ASSERT, because the lines below read the first message and an empty list would be
        // indexed out of range.
        ASSERT_EQ(Messages.size(), 1u);
        EXPECT_EQ(Messages[0].Text, c.Message);
        EXPECT_EQ(Messages[0].HelpContext, 2);
        // The target path is usable, so a missing file shows that the command stopped before
        // writing.
        EXPECT_FALSE(QFileInfo::exists(SaveTarget));
    }
}

TEST_F(CarthisExportsTest, OgrExportsOpenTheLayerDialogOverTheChosenEntities)
{
    UseEditor();
    // One of the two roads is selected, so "selected only" has to hand over 1 entity and the whole
    // drawing 2.
    Drawing()->Add3DPoly(ExportsRoad2000)->Set_Selected(true);
    Drawing()->Add3DPoly(ExportsRoadNowhere);
    struct Case {
        const char *Item;
        bool SelectedOnly;
        int Entities;
    };
    const Case cases[] = {{"MenuItemExportSHP", true, 1}, {"MenuItemExportGML", false, 2}, {"MenuItemExportGeoJson", true, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Item);
        SetSelectedOnly(c.SelectedOnly);
        QString title;
        // No real count can be -1, so the value fails the check below if the dialog never opened.
        int entities = -1;
        uitest::OnNextModal([&](QWidget *aModal) {
            auto *dialog = qobject_cast<TFrmCadModelGdalWriterConfig *>(aModal);
            ASSERT_TRUE(dialog);
            title = dialog->windowTitle();
            entities = dialog->Entities()->Get_Count();
            // Rejecting the dialog lets the trigger return without an export.
            dialog->reject();
        });
        Form->MenuItem(QLatin1String(c.Item))->trigger();
        EXPECT_EQ(title, QStringLiteral("Wybierz warstwy do exportu"));
        EXPECT_EQ(entities, c.Entities);
        EXPECT_TRUE(Messages.empty());
    }
}

TEST_F(CarthisExportsTest, KmlExportNeedsTheDrawingsCoordinateSystem)
{
    UseEditor();
    SetSelectedOnly(false);
    SaveTarget = Catalogue.Scratch.Path(QStringLiteral("/out.kml"));

    // Outside every enabled catalogue system: the system is not recognised, nothing is written.
    Drawing()->Add3DPoly(ExportsRoadNowhere);
    Form->MenuItem(QStringLiteral("MenuItemExportKML"))->trigger();
    // The save dialog was asked although the export then failed, so the file is chosen before the
    // coordinate system is looked for. The record also fixes the filter and the extension.
    EXPECT_EQ(SaveDialogs, QStringList{QStringLiteral("KML|*.kml kml")});
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Text, ExportsCrsNotRecognized);
    // An unrecognised system has help context 13, unlike the 2 of the empty sources.
    EXPECT_EQ(Messages[0].HelpContext, 13);
    EXPECT_FALSE(QFileInfo::exists(SaveTarget));

    // In zone 6 of the 2000 system: longitudes about 18 degrees.
    Drawing()->Clear();
    Drawing()->Add3DPoly(ExportsRoad2000);
    Messages.clear();
    Form->MenuItem(QStringLiteral("MenuItemExportKML"))->trigger();
    EXPECT_TRUE(Messages.empty());
    const QString kml = QString::fromUtf8(testsupport::ReadFileBytes(SaveTarget));
    EXPECT_TRUE(kml.contains(QStringLiteral("<Placemark"))) << kml.toStdString();
    // Easting 6500000 is the central meridian of zone 6, 18 degrees east, so the first vertex
    // shows at a glance whether the right zone was used.
    EXPECT_TRUE(kml.contains(QStringLiteral("18.0000000000,50.1760404355,0.0"))) << kml.toStdString();

    // An entity the transformation cannot place is left out, and the user hears which.
    const auto far = Drawing()->Add3DPoly(TCadPoint3DArray{{900000000, 900000000, 0}, {900000100, 900000100, 0}});
    // The message names the entities left out by their handles, so this one needs a handle to be
    // found there.
    far->Set_Handle(QStringLiteral("7A1"));
    // The drawing's system is told by its middle entity: one more in zone 6 after it.
    Drawing()->Add3DPoly(TCadPoint3DArray{{6500500, 5560500, 0}, {6500600, 5560600, 0}});
    // This makes four entities with the far one second, so the middle is no longer the far one and
    // the system is still recognised.
    Drawing()->Add3DPoly(TCadPoint3DArray{{6500700, 5560500, 0}, {6500800, 5560600, 0}});
    Form->MenuItem(QStringLiteral("MenuItemExportKML"))->trigger();
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_TRUE(Messages[0].Text.contains(QStringLiteral("pominięte obiekty (uchwyty): 7A1"))) << Messages[0].Text.toStdString();
    // Three of the four entities are written: one that cannot be placed does not stop the export,
    // and only the message tells of it.
    EXPECT_EQ(QString::fromUtf8(testsupport::ReadFileBytes(SaveTarget)).count(QStringLiteral("<Placemark")), 3);
    Drawing()->Clear();
    Drawing()->Add3DPoly(ExportsRoad2000);
    Messages.clear();

    // Selected only: the selection alone is written.
    Drawing()->Add3DPoly(TCadPoint3DArray{{6500500, 5560500, 0}, {6500600, 5560600, 0}})->Set_Selected(true);
    // The drawing now holds two roads, one of them selected, so a single placemark shows that the
    // other was left out.
    SetSelectedOnly(true);
    Form->MenuItem(QStringLiteral("MenuItemExportKML"))->trigger();
    EXPECT_TRUE(Messages.empty());
    EXPECT_EQ(QString::fromUtf8(testsupport::ReadFileBytes(SaveTarget)).count(QStringLiteral("<Placemark")), 1);

    // A target that cannot be written shows the writer's error; a cancelled dialog does nothing.
    SaveTarget = Catalogue.Scratch.Path(QStringLiteral("/no-such-folder/out.kml"));
    Form->MenuItem(QStringLiteral("MenuItemExportKML"))->trigger();
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_TRUE(Messages[0].Text.contains(QStringLiteral("out.kml"))) << Messages[0].Text.toStdString();
    EXPECT_FALSE(QFileInfo::exists(SaveTarget));
    // An empty name from the picker means that the user cancelled, which the command takes without
    // a message.
    SaveTarget.clear();
    Messages.clear();
    Form->MenuItem(QStringLiteral("MenuItemExportKML"))->trigger();
    EXPECT_TRUE(Messages.empty());
}

TEST_F(CarthisExportsTest, GlobeViewerOpensANewTemporaryKmlEachTimeAndTheRunDeletesThem)
{
    UseEditor();
    // An empty drawing: reported with the viewer's help context, nothing opened.
    Form->MenuItem(QStringLiteral("MenuItemShowInGoogleEarth"))->trigger();
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Text, ExportsDrawingEmpty);
    // The text is the one the exports use, but the viewer has its own help context, 6 instead of
    // 2.
    EXPECT_EQ(Messages[0].HelpContext, 6);
    EXPECT_TRUE(Opened.isEmpty());

    Drawing()->Add3DPoly(ExportsRoad2000);
    SetSelectedOnly(true); // the viewer always shows the whole drawing
    Messages.clear();
    Form->MenuItem(QStringLiteral("MenuItemShowInGoogleEarth"))->trigger();
    // The drawing has not changed between the two commands, so different names can only come from
    // a new file for each.
    Form->MenuItem(QStringLiteral("MenuItemShowInGoogleEarth"))->trigger();
    EXPECT_TRUE(Messages.empty());
    ASSERT_EQ(Opened.size(), 2);
    EXPECT_NE(Opened[0], Opened[1]);
    for (const QString &file : Opened) {
        EXPECT_TRUE(QFileInfo(file).fileName().startsWith(QStringLiteral("Carthis_"))) << file.toStdString();
        EXPECT_TRUE(file.endsWith(QStringLiteral(".kml")));
        // The road is not selected, so a placemark in the file also shows that the "selected only"
        // switch was ignored.
        EXPECT_TRUE(QString::fromUtf8(testsupport::ReadFileBytes(file)).contains(QStringLiteral("<Placemark")));
    }
    // The files were read just above, so they existed until now, and their absence below is the
    // work of this call.
    DoneTempEx(); // the end of the run
    for (const QString &file : Opened)
        EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
}

TEST_F(CarthisExportsTest, DrawingFolderShowsAnExistingDrawingFileOnly)
{
    UseEditor();
    // CadDoc is held through its interface, and the cast gives the editor's own document class,
    // whose file name the test sets.
    auto document = std::dynamic_pointer_cast<TTalvaneDocument>(Editor->CadDoc);
    ASSERT_TRUE(document);
    const QString drawing = Catalogue.Scratch.Path(QStringLiteral("/plan.dxf"));
    // Gives the document a name without creating the file. A path alone must not open the folder.
    document->SetFullName(drawing);
    Form->MenuItem(QStringLiteral("MenuItemOpenDesignFileLocation"))->trigger(); // not saved yet
    EXPECT_TRUE(Selected.isEmpty());
    // The content is the end marker of a DXF file; for this command the file only has to exist.
    testsupport::WriteFileBytes(drawing, "0\nEOF\n");
    Form->MenuItem(QStringLiteral("MenuItemOpenDesignFileLocation"))->trigger();
    EXPECT_EQ(Selected, QStringList{drawing});
    EXPECT_TRUE(Messages.empty());
}

TEST_F(CarthisExportsTest, TransformationProgramGetsTheLinkAndTheDrawingsSystemAsOneArgument)
{
    RegisterMakerProgram(QStringLiteral("Quellin"));
    // No CAD program at all: no parameters.
    Form->MenuItem(QStringLiteral("MenuItemTransformation"))->trigger();
    EXPECT_FALSE(CadLinkActive);
    // The program is installed but UseEditor has not been called, so it is still started, without
    // parameters: the record ends at the bar.
    EXPECT_EQ(Started, QStringList{QStringLiteral("Quellin|")});

    struct Case {
        bool Drawn;
        const char *Started;
    };
    const Case cases[] = {
        {false, "Quellin|/showcadtransformbutton"},
        {true, "Quellin|/showcadtransformbutton|/srcproj:2000/6"},
    };
    // A later run, with the built-in editor as the CAD program.
    DoneCorvaneUnit();
    // Pairs with the DoneCorvaneUnit above and starts the unit afresh for the editor. TearDown
    // closes this second start.
    InitCorvaneUnit();
    UseEditor();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Started);
        // Each case begins with an empty drawing, so the system can only come from the road added
        // for that case.
        Drawing()->Clear();
        if (c.Drawn)
            Drawing()->Add3DPoly(ExportsRoad2000);
        Started.clear();
        Form->MenuItem(QStringLiteral("MenuItemTransformation"))->trigger();
        EXPECT_TRUE(CadLinkActive);
        EXPECT_EQ(Started, QStringList{QString::fromUtf8(c.Started)});
    }
    EXPECT_TRUE(Messages.empty());
}

TEST_F(CarthisExportsTest, MakersProgramsStartWithTheirParametersOrAreNamedWhenMissing)
{
    struct Case {
        const char *Item;
        const char *Program;
        const char *Parameters;
        const char *Missing;
    };
    // No CAD program is set up in this test, so the transformation program expects no parameters
    // either. Two items share Rastello and differ only in the parameter that picks its window.
    const Case cases[] = {
        {"MenuItemMirevuWindow", "Mirevu", "",
         "Nie znalazłem programu Mirevu. Program ten jest wymagany do korzystania z baz współrzędnych punktów (wystarczy "
         "wersja FREE)."},
        {"MenuItemTransformation", "Quellin", "",
         "Nie znalazłem programu Quellin. Program ten jest wymagany do wykonania tego polecenia."},
        {"MenuItemOnlineMapDownload", "Tessaro", "",
         "Nie znalazłem programu Tessaro. Program ten jest wymagany do wykonania tego polecenia."},
        {"MenuItemRasterManagementAndEditing", "Rastello", "pokazmanager",
         "Nie znalazłem programu Rastello. Program ten jest wymagany do wykonania tego polecenia."},
        {"MenuItemRasterCalibration", "Rastello", "PokazTabelke",
         "Nie znalazłem programu Rastello. Program ten jest wymagany do wykonania tego polecenia."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Item);
        Messages.clear();
        Form->MenuItem(QLatin1String(c.Item))->trigger();
        // No program has been registered yet, so each item must give its warning and start
        // nothing. Started is not cleared in this loop, so a start by an earlier item would show
        // up as well.
        EXPECT_TRUE(Started.isEmpty());
        ASSERT_EQ(Messages.size(), 1u);
        EXPECT_EQ(Messages[0].Text, QString::fromUtf8(c.Missing));
        EXPECT_EQ(Messages[0].HelpContext, 1001);
    }
    // Four registrations serve the five items, since Rastello answers to two of them.
    for (const char *program : {"Mirevu", "Quellin", "Tessaro", "Rastello"})
        RegisterMakerProgram(QLatin1String(program));
    Messages.clear();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Item);
        Started.clear();
        Form->MenuItem(QLatin1String(c.Item))->trigger();
        // Builds the same form as ProgramStarter's record; with no parameters it gives "Mirevu|".
        EXPECT_EQ(Started, QStringList{QStringLiteral("%1|%2").arg(QLatin1String(c.Program), QLatin1String(c.Parameters))});
    }
    EXPECT_TRUE(Messages.empty());
}

TEST_F(CarthisExportsTest, ProjectionsManagerRunsOutsideTheTopMostBand)
{
    QAction *stayOnTop = Form->MenuItem(QStringLiteral("MenuItemStayOnTop"));
    // A trigger toggles the item, so it is used only when the item is off; otherwise it would
    // switch the state off.
    if (!stayOnTop->isChecked())
        stayOnTop->trigger();
    ASSERT_TRUE(TopMost(Form));
    // Starts as true, so the check for false below fails unless the dialog really opened and the
    // flag was read during it.
    bool topMostMeanwhile = true;
    bool shown = false;
    uitest::OnNextModal([&](QWidget *aModal) {
        shown = true;
        // Read while the dialog is open, the only time the form should be out of the band.
        topMostMeanwhile = TopMost(Form);
        aModal->close();
    }, Form);
    Form->MenuItem(QStringLiteral("MenuItemsManageProjections"))->trigger();
    EXPECT_TRUE(shown);
    EXPECT_FALSE(topMostMeanwhile);
    // The form is back in the band once the dialog has closed, because the menu item is still
    // checked.
    EXPECT_TRUE(TopMost(Form));
    stayOnTop->trigger(); // off: the window stays out of the band afterwards
    uitest::OnNextModal([](QWidget *aModal) { aModal->close(); }, Form);
    Form->MenuItem(QStringLiteral("MenuItemsManageProjections"))->trigger();
    // The command restores the state it found and does not simply switch the flag on afterwards.
    EXPECT_FALSE(TopMost(Form));
}

TEST_F(CarthisExportsTest, BuffersOfThreeSelectedPolylinesAreDrawnAndReportedFromCopies)
{
    TTalvaneFrm *editor = UseEditor();
    // Nothing selected: the message of help context 21, no dialog.
    Drawing()->Add3DPoly(ExportsRoadNowhere);
    Form->MenuItem(QStringLiteral("MenuItemDrawingBuffers"))->trigger();
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Text, ExportsNothingSelected);
    // The buffer command reports an empty selection with the exports' text but its own help
    // context, 21.
    EXPECT_EQ(Messages[0].HelpContext, 21);

    Drawing()->Clear();
    auto square = Drawing()->Add3DPoly(TCadPoint3DArray{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
    square->Set_Closed(true);
    // Only the square carries extended data, so the checks below cover both a source whose data
    // must be kept and sources that must not gain any.
    square->Set_XDataString(QStringLiteral("Nr=1"));
    auto line = Drawing()->Add3DPoly(TCadPoint3DArray{{20, 0, 0}, {30, 0, 0}});
    auto bend = Drawing()->Add3DPoly(TCadPoint3DArray{{40, 0, 0}, {50, 0, 0}, {50, 10, 0}});
    // This text is not selected. It must get no buffer, and it makes the drawing four entities.
    Drawing()->AddText(QStringLiteral("nie zaznaczony"), TCadPoint3D{0, 20, 0}, 2);
    for (const auto &polyline : {square, line, bend})
        polyline->Set_Selected(true);

    // Cancel draws nothing.
    uitest::OnNextModal([](QWidget *aModal) { static_cast<TfrmGdalBufory *>(aModal)->ButtonCancel->click(); });
    Messages.clear();
    Form->MenuItem(QStringLiteral("MenuItemDrawingBuffers"))->trigger();
    // Three polylines and the text, the same as before the dialog.
    EXPECT_EQ(Drawing()->Get_Count(), 4);

    // The second pass runs over a drawing that already holds the first three outlines, with the
    // sources still selected.
    for (bool rounded : {true, false}) {
        SCOPED_TRACE(rounded ? "rounded" : "flat ends");
        // Four entities before the first pass and seven before the second, so the drawing ends
        // with ten.
        const int before = Drawing()->Get_Count();
        uitest::OnNextModal([rounded](QWidget *aModal) {
            auto *dialog = qobject_cast<TfrmGdalBufory *>(aModal);
            ASSERT_TRUE(dialog);
            dialog->ValEditBuffer->setText(QStringLiteral("1"));
            dialog->CheckBoxNewMode->setChecked(rounded);
            // Start has to be usable once a width has been entered; clicking a disabled button
            // would do nothing and leave the dialog open.
            ASSERT_TRUE(dialog->ButtonStart->isEnabled());
            dialog->ButtonStart->click();
        });
        Form->MenuItem(QStringLiteral("MenuItemDrawingBuffers"))->trigger();
        EXPECT_TRUE(Messages.empty());
        EXPECT_EQ(editor->StatusPrompt->text(), QStringLiteral("Wykreślono 3 buforów."));
        ASSERT_EQ(Drawing()->Get_Count(), before + 3);
        // New outlines are appended, so they lie behind the earlier count: 4 to 6 in the first
        // pass and 7 to 9 in the second.
        for (int i = before; i < Drawing()->Get_Count(); ++i) {
            auto outline = std::dynamic_pointer_cast<ICadModelPolylineEntity>(Drawing()->Item(i));
            ASSERT_TRUE(outline);
            EXPECT_TRUE(outline->Get_Closed());
        }
        // The selected polylines of the drawing are as they were: the tool worked on copies.
        EXPECT_TRUE(square->Get_Closed());
        EXPECT_EQ(square->Get_VertexCount(), 4);
        EXPECT_EQ(square->Get_XDataString(), QStringLiteral("Nr=1"));
        EXPECT_FALSE(line->Get_Closed());
        EXPECT_EQ(line->Get_VertexCount(), 2);
        EXPECT_TRUE(line->Get_XDataString().isEmpty());
        EXPECT_EQ(bend->Get_VertexCount(), 3);
        // The buffer tool's key attribute must not turn up on an entity the user drew.
        EXPECT_FALSE(bend->Get_XDataString().contains(TGDALBuffers::KeyAttribute));
    }
}

} // namespace
