// The main window's commands that send the drawing elsewhere or hand it to another program:
// the OGR and KML exports, the globe viewer, the drawing's folder, the maker's coordinate and
// raster programs, the coordinate-system catalogue and the buffer tool.
#include "CarthisMain.h"
#include "CarthisAnalysisCommands.h"

#include "CadClientCarthisApplication.h"
#include "CadClientMessages.h"
#include "CadDrawingQueries.h"
#include "CadLinkSettings.h"
#include "CadLinkStartup.h"
#include "CadModelGdalWriterConfig.h"
#include "CadModelImplDocument.h"
#include "CadModelKmlWriter.h"
#include "CadModelTools.h"
#include "CadModelToolsEx.h"
#include "CoordinateTransformer.h"
#include "Corvane.h"
#include "CorvaneModelApplicationImpl.h"
#include "GdalBuffers.h"
#include "GdalBuffersForm.h"
#include "Lang.h"
#include "Projections.h"
#include "ProjectionsManager.h"
#include "RvxUtils.h"
#include "RvxWinUtils.h"
#include "SysErrors.h"
#include "TempFiles.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cmath>

namespace {

// What the buffer tool asks of the main window: the entities, the dialog's values and the
// messages of the OGR writing.
class TGDALBuffersImpl : public TGDALBuffers::IGDALBuffers
{
public:
    // The entities are held by shared pointer, so the working copies stay alive for as long as the
    // tool keeps this object, even after the command's own pointer is gone.
    TGDALBuffersImpl(std::shared_ptr<ICadModelEntities> aSourceEntities, double aDistance, double aArrow, bool aNewMode)
        : fSourceEntities(std::move(aSourceEntities)), fDistance(aDistance), fArrow(aArrow), fNewMode(aNewMode)
    {
    }
    void GetSourceEntities(std::shared_ptr<ICadModelEntities> &aEntities) override { aEntities = fSourceEntities; }
    double GetDistance() override { return fDistance; }
    double GetArrow() override { return fArrow; }
    bool GetNewMode() override { return fNewMode; }
    void ShowError(const QString &aText) override { CadClientMessageDlg(aText, TMsgDlgType::mtError, mbOK, 0); }
    void ShowInfo(const QString &aText) override { CadClientMessageDlg(aText, TMsgDlgType::mtInformation, mbOK, 0); }

private:
    std::shared_ptr<ICadModelEntities> fSourceEntities;
    double fDistance;
    double fArrow;
    bool fNewMode;
};

// The model space of the application's active document; absent without one.
std::shared_ptr<ICadModelEntities> CarthisExportsModelSpace(const std::shared_ptr<ICadModelApplication> &aApplication)
{
    // A missing application, a missing document and a missing model space all come out as null,
    // which CarthisExportsCount then turns into zero, so callers need no separate test for each.
    const auto document = aApplication ? aApplication->Get_ActiveDocument() : nullptr;
    return document ? document->Get_ModelSpace() : nullptr;
}

int CarthisExportsCount(const std::shared_ptr<ICadModelEntitiesCollection> &aEntities)
{
    // Null counts as zero: the callers' single test for 0 covers both an absent collection and an
    // empty one, and a collection that passes it can be used without a null check.
    return aEntities ? aEntities->Get_Count() : 0;
}


} // namespace

// -----------------------------------------------------------------------------------------------
// Exports

bool WriteDrawingAsKml(const QString &aPath, bool aSelectedOnly, int aHelpCtx)
{
    // True comes back only when the writer returns code 0; each earlier exit gives false. The
    // return value alone does not tell a caller which step stopped the export.
    std::shared_ptr<ICadModelApplication> application;
    if (!GetCadModelApplication(application, TCvnCadApplicationPurpose::capDocumentReading) || !application)
        return false;
    // The writer takes a whole document, so a selection is wrapped in a document of its own
    // instead of being passed as a list of entities.
    const auto document = aSelectedOnly ? application->GetSelectedEntitiesDocument() : application->Get_ActiveDocument();
    const auto modelSpace = document ? document->Get_ModelSpace() : nullptr;
    if (CarthisExportsCount(modelSpace) == 0) {
        if (aSelectedOnly)
            ReportNoElementsSelected(aHelpCtx);
        else
            ReportDrawingIsEmpty(aHelpCtx);
        return false;
    }
    double x = 0, y = 0;
    // One reference point of the entities decides the coordinate system for the whole export;
    // without such a point there is nothing to look a system up by.
    if (!GetEntitiesReferencePoint(modelSpace, x, y))
        return false;
    // The lookup takes y before x, the reverse of the order in which GetEntitiesReferencePoint
    // fills them. Swapping them would search for a different place.
    const QString system = GlobalProjectionsManager().GetProjectionNameByProjectedNE(y, x);
    std::shared_ptr<ICoordinate3DTransformer> toWgs84;
    // The conditions run from left to right, so no transformer is tried for an unnamed system, and
    // a call that succeeds but yields a null pointer is still treated as an unrecognised system.
    if (system.isEmpty() || !TCoordinateTransformer::TryCreate(system, QStringLiteral("WGS 84"), toWgs84) || !toWgs84) {
        ReportCrsNotRecognized(13);
        return false;
    }
    TCadModelGoogleKMLWriter writer(document, toWgs84);
    int code = 0;
    try {
        // Only Exception is turned into a message here; an exception of an unrelated type passes
        // through to the caller.
        code = writer.WriteTo(aPath);
    } catch (const Exception &e) {
        // An unwritable target: the writer's own words, the file left as it was.
        CadClientMessageDlg(e.Message(), TMsgDlgType::mtError, mbOK, 0);
        return false;
    }
    // What the file does not hold is said, by kind and by handle.
    QStringList left;
    // Each kind gives one line with its count: a key "X" with the value 3 becomes "pominięto: X:
    // 3". Entities left out whole are listed here, those left out in part by the next loop.
    for (auto it = writer.Skipped().cbegin(); it != writer.Skipped().cend(); ++it)
        left << TranslateUserMsg(QStringLiteral("msgKmlSkippedPrefix"), QStringLiteral("pominięto: ")) + it.key()
                    + QStringLiteral(": ") + QString::number(it.value());
    for (auto it = writer.PartsLeftOut().cbegin(); it != writer.PartsLeftOut().cend(); ++it)
        left << TranslateUserMsg(QStringLiteral("msgKmlPartsSkippedPrefix"), QStringLiteral("pominięto części obiektów: "))
                    + it.key() + QStringLiteral(": ") + QString::number(it.value());
    if (!writer.SkippedHandles().isEmpty())
        left << TranslateUserMsg(QStringLiteral("msgKmlSkippedHandles"), QStringLiteral("pominięte obiekty (uchwyty): %1"))
                    .arg(writer.SkippedHandles().join(QStringLiteral(", ")));
    // The same list serves two outcomes: with code 0 it is a warning about an otherwise finished
    // export, with another code it is shown as an error. Nothing left out means no dialog.
    if (!left.isEmpty())
        CadClientMessageDlg(left.join(QLatin1Char('\n')), code == 0 ? TMsgDlgType::mtWarning : TMsgDlgType::mtError, mbOK, 0);
    return code == 0;
}

void TCarthisFrm::MenuItemExportClick(QObject *Sender)
{
    std::shared_ptr<ICadModelApplication> application;
    if (!GetCadModelApplication(application, TCvnCadApplicationPurpose::capAutomatic) || !application)
        return;
    // Several menu items share this handler and are told apart by object name alone. A missing
    // sender or a name not tested below leaves the format at efSHP, so renaming an item also
    // changes what it exports.
    const QString name = Sender ? Sender->objectName() : QString();
    TFrmCadModelGdalWriterConfig::TExportFormat format = TFrmCadModelGdalWriterConfig::efSHP;
    if (name == QLatin1String("MenuItemExportGML"))
        format = TFrmCadModelGdalWriterConfig::efGML;
    else if (name == QLatin1String("MenuItemExportGeoJson"))
        format = TFrmCadModelGdalWriterConfig::efGeoJson;
    const bool selectedOnly = MenuItem(QStringLiteral("MenuItemExportSelectedOnly"))->isChecked();
    std::shared_ptr<ICadModelEntities> entities;
    if (selectedOnly) {
        const auto document = application->Get_ActiveDocument();
        // The selection set is needed through the ICadModelEntities interface. If the cast fails
        // the pointer is null, which the count below treats in the same way as an empty selection.
        entities = document ? std::dynamic_pointer_cast<ICadModelEntities>(document->Get_ActiveSelectionSet()) : nullptr;
    } else {
        entities = CarthisExportsModelSpace(application);
    }
    if (CarthisExportsCount(entities) == 0) {
        if (selectedOnly)
            ReportNoElementsSelected(2);
        else
            ReportDrawingIsEmpty(2);
        return;
    }
    // The form works on the entities gathered above and runs modally, so it can live on the stack;
    // its answer is not needed because nothing follows it.
    TFrmCadModelGdalWriterConfig form(this, entities, format);
    form.exec();
}

void TCarthisFrm::MenuItemExportKMLClick(QObject *)
{
    const QString filter = QStringLiteral("KML|*.kml");
    const QString extension = QStringLiteral("kml");
    QString file;
    // A SaveFilePicker that is set replaces the dialog completely, including the stay-on-top
    // handling, and gets the same filter and extension. An empty name from either route means that
    // no file was chosen.
    if (SaveFilePicker) {
        file = SaveFilePicker(filter, extension);
    } else {
        // Staying on top is suspended before the dialog opens and restored after it closes,
        // whether it was accepted or cancelled. Keep the two calls paired, with no return between
        // them.
        if (fClientApplication)
            fClientApplication->DisableStayOnTop();
        QFileDialog dialog(this, QString(), QString(), CarthisQtFileFilter(filter));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // Qt appends this suffix when the typed name has none: "plan" is returned as "plan.kml".
        dialog.setDefaultSuffix(extension);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            file = dialog.selectedFiles().constFirst();
        if (fClientApplication)
            fClientApplication->RestoreStayOnTop();
    }
    if (file.isEmpty())
        return;
    WriteDrawingAsKml(file, MenuItem(QStringLiteral("MenuItemExportSelectedOnly"))->isChecked(), 2);
}

void TCarthisFrm::MenuItemShowInGoogleEarthClick(QObject *)
{
    QString file;
    try {
        const QDir folder(GetTempDir());
        // A new file for every showing: the viewer may still read the one shown before.
        for (int attempt = 0; attempt < 1000 && (file.isEmpty() || QFileInfo::exists(file)); ++attempt) {
            // generateDouble gives a value from 0 up to but not including 1, so the rounded number
            // lies between 0 and 100000: 0.25 gives 25000 and the name Carthis_25000.kml. The loop
            // stops at the first name not yet taken.
            const int n = int(std::lround(QRandomGenerator::global()->generateDouble() * 100000));
            file = folder.filePath(QStringLiteral("Carthis_%1.kml").arg(n));
        }
    } catch (const Exception &) {
        return; // no private temporary folder: nothing can be shown
    }
    // After 1000 attempts the last name may still belong to an existing file. Leaving here keeps
    // that file from being overwritten.
    if (QFileInfo::exists(file))
        return;
    // The false asks for the whole drawing, whatever the "selected only" menu item says. The
    // file's existence is tested as well, so the viewer is not started on a path with nothing
    // behind it.
    if (!WriteDrawingAsKml(file, false, 6) || !QFileInfo::exists(file))
        return;
    // Registered only once the file exists and before the viewer is started, so the entry is made
    // whatever the launch does.
    AddTempFile(file, TEMP_FILE_THIS_RUN);
    if (ShellOpen)
        ShellOpen(file);
    else
        ShellExecuteFile(file, QString(), QString(), 1);
}

void TCarthisFrm::MenuItemOpenDesignFileLocationClick(QObject *)
{
    try {
        std::shared_ptr<ICadModelApplication> application;
        if (!GetCadModelApplication(application, TCvnCadApplicationPurpose::capAutomatic) || !application)
            return;
        const auto document = application->Get_ActiveDocument();
        const QString file = document ? document->Get_FullName() : QString();
        // A drawing without a name, a name whose file no longer exists and a path that is a folder
        // all end here quietly.
        if (file.isEmpty() || !QFileInfo(file).isFile())
            return;
        if (FileSelector)
            FileSelector(file);
        else
            SelectFileInExplorer(file);
    } catch (...) {
        // Showing the folder is a convenience: nothing of it is worth a message.
    }
}

// -----------------------------------------------------------------------------------------------
// The maker's programs and the coordinate systems

bool TCarthisFrm::StartMakerProgram(const QString &aProgramName, const QStringList &aParameters)
{
    // An empty path means the program was not found. It leaves started at false, so a program that
    // is absent and one that fails to start lead to the same message below.
    const QString path = FindLinkAppPath(aProgramName);
    bool started = false;
    if (!path.isEmpty())
        started = ProgramStarter ? ProgramStarter(path, aParameters) : StartProgramWithCadLink(path, aParameters);
    if (started)
        return true;
    // Mirevu has a text of its own; the other programs share one in which %s stands for the name,
    // so for "Rastello" the user reads that name in its place. A translation has to keep the %s,
    // or the name is lost.
    const QString text =
        aProgramName == MirevuExeFileName()
            ? TranslateUserMsg(QStringLiteral("msgMirevuNotInstalled"),
                               QStringLiteral("Nie znalazłem programu Mirevu. Program ten jest wymagany do korzystania z "
                                              "baz współrzędnych punktów (wystarczy wersja FREE)."))
            : TranslateUserMsg(QStringLiteral("msgMakerProgramNotInstalled"),
                               QStringLiteral("Nie znalazłem programu %s. Program ten jest wymagany do wykonania tego "
                                              "polecenia."))
                  .replace(QStringLiteral("%s"), aProgramName);
    CadClientMessageDlg(text, TMsgDlgType::mtWarning, mbOK | mbHelp, 1001);
    // The user has already been told at this point, which is why the menu commands can ignore the
    // result.
    return false;
}

void TCarthisFrm::MenuItemMirevuWindowClick(QObject *)
{
    StartMakerProgram(MirevuExeFileName(), {});
}

void TCarthisFrm::MenuItemTransformationClick(QObject *)
{
    // Keep this ahead of the CadLinkActive test: the parameters have to reflect the state of the
    // link after this call, not before it.
    EnsureCadPlatformEx(true);
    QStringList parameters;
    // Without an active link the program starts with no parameters. With one, a drawing in the
    // system "1992" gives two: /showcadtransformbutton and /srcproj:1992; when no system name is
    // found, only the first is sent.
    if (CadLinkActive) {
        parameters << QStringLiteral("/showcadtransformbutton");
        // One argument however the name is spelled: blanks and quotes in it stay inside.
        if (QString name; GetDrawingCrsName(name))
            parameters << QStringLiteral("/srcproj:") + name;
    }
    StartMakerProgram(QStringLiteral("Quellin"), parameters);
}

void TCarthisFrm::MenuItemsManageProjectionsClick(QObject *)
{
    // A widget has no window handle until its native window exists. create() makes that window
    // without showing it, so the topmost setting below has something to act on.
    if (!windowHandle())
        create();
    SetWidgetTopMost(this, false);
    ShowProjectionsManager();
    // The topmost state comes back only if StayOnTop() asks for it now, so a window that was not
    // meant to stay on top is not raised by this command.
    if (StayOnTop())
        SetWidgetTopMost(this, true);
}

void TCarthisFrm::MenuItemOnlineMapDownloadClick(QObject *)
{
    StartMakerProgram(QStringLiteral("Tessaro"), {});
}

void TCarthisFrm::MenuItemRasterManagementAndEditingClick(QObject *)
{
    // This command and the calibration command start the same program; only the argument tells it
    // which one was chosen.
    StartMakerProgram(QStringLiteral("Rastello"), {QStringLiteral("pokazmanager")});
}

void TCarthisFrm::MenuItemRasterCalibrationClick(QObject *)
{
    StartMakerProgram(QStringLiteral("Rastello"), {QStringLiteral("PokazTabelke")});
}

// -----------------------------------------------------------------------------------------------
// Buffers

void TCarthisFrm::MenuItemDrawingBuffersClick(QObject *)
{
    std::shared_ptr<ICadModelApplication> application;
    if (!GetCadModelApplication(application, TCvnCadApplicationPurpose::capAutomatic) || !application)
        return;
    const auto activeDocument = application->Get_ActiveDocument();
    const auto selection = activeDocument ? activeDocument->Get_ActiveSelectionSet() : nullptr;
    if (CarthisExportsCount(selection) == 0) {
        ReportNoElementsSelected(21);
        return;
    }
    TfrmGdalBufory *dialog = GdalBuforyForm();
    if (fClientApplication)
        fClientApplication->DisableStayOnTop();
    // The dialog's values are read further down, after it has closed, and only for an accepted
    // answer.
    const int answer = dialog->exec();
    if (fClientApplication)
        fClientApplication->RestoreStayOnTop();
    if (answer != QDialog::Accepted)
        return;

    // The buffers are first built in a separate document carrying the active drawing's properties.
    // The drawing itself is touched only by the import at the end, so a run that yields nothing
    // leaves it unchanged.
    const std::shared_ptr<CmDocument> result = CmDocument::Create();
    CopyDocumentActiveProps(activeDocument, result);
    // The tool closes, extends and tags the polylines it is given: it works on copies, so that
    // the selected entities of the drawing (the editor's own objects) stay as they are.
    const std::shared_ptr<CmDocument> sources = CmDocument::Create();
    const auto copies = sources->Get_ModelSpace();
    // Null items and entities that give no copy are passed over, so the tool may receive fewer
    // entities than were selected.
    for (int i = 0; i < selection->Get_Count(); ++i)
        if (const auto entity = selection->Item(i))
            if (const auto copy = entity->Copy())
                copies->AddObj(copy, true);
    const auto buffers = std::make_shared<TGDALBuffersImpl>(copies, dialog->Distance(), dialog->Arrow(), dialog->NewMode());
    TGDALBuffers::EntityBuffer(buffers, result);
    const auto drawn = result->Get_ModelSpace();
    // Counted before the import, so the number reported at the end is the number of buffers built,
    // whatever the import does with the collection.
    const int count = drawn->Get_Count();
    if (count > 0) {
        activeDocument->ImportEntities(drawn, false, 0);
        // A transfer that failed has told the user itself: the buffers are not in the drawing,
        // and no word says they were drawn.
        if (LastImportStatus(activeDocument) == ctsFailed)
            return;
    }
    // Reached also when no buffer was made: the import is then skipped and the prompt reports 0.
    application->Prompt(TranslateUserMsg(QStringLiteral("msgBuffersHaveBeenDrawn"), QStringLiteral("Wykreślono %s buforów."))
                            .replace(QStringLiteral("%s"), QString::number(count)));
}
