#include "CarthisImportCommands.h"

#include "AppShellServices.h"
#include "CadClientMessages.h"
#include "CadLinkServices.h"
#include "CadModelImpl.h"
#include "CadModelLandXMLReader.h"
#include "CadModelTools.h"
#include "CadModelToolsEx.h"
#include "ConsoleProgress.h"
#include "Corvane.h"
#include "GmlDetection.h"
#include "Lang.h"
#include "KvoGeoportalUtils.h"
#include "MapaZasGmlImport.h"
#include "ProjectionsManager.h"
#include "SysErrors.h"

#include <QFileInfo>
#include <QTextStream>

#include <algorithm>
#include <exception>

namespace {

// The text of a reader's exception, naming the file when the exception does not.
QString CarthisImportErrorText(const QString &aPath, const QString &aMessage)
{
    return aMessage.contains(aPath) || aMessage.contains(QFileInfo(aPath).fileName())
               ? aMessage
               : aPath + QStringLiteral(": ") + aMessage;
}

// Runs a reader, turning what it throws into its error text.
QString CarthisImportGuardedRead(const QString &aPath, const std::function<QString()> &aRead)
{
    try {
        return aRead();
    } catch (const Exception &e) {
        return CarthisImportErrorText(aPath, e.Message());
    } catch (const std::exception &e) {
        return CarthisImportErrorText(aPath, QString::fromLocal8Bit(e.what()));
    }
}

// The drawing's coordinate system: the catalogue system that holds a point of the drawing, when
// PROJ alone can handle it (geographic sources are brought into it); empty when none is known.
QString CarthisImportDrawingSystem()
{
    double northing = 0, easting = 0;
    if (!CadLinkServices().GetDrawingSamplePoint(northing, easting))
        return QString();
    const TProjectionData system = GlobalProjectionsManager().GetProjectionDataByProjectedNE(northing, easting);
    return system.HasData() && system.CanUseProj4Only() ? system.Name : QString();
}

// Reads the file with convert's reader of its format into a new document and hands the
// entities to the drawing: the drawing receives the layers, colours, holes and attributes that
// convert writes. The reader's error is shown on the prompt; its warnings speak of the command
// line's options and stay out of the drawing's prompt.
using TCarthisFormatReader =
    std::function<TConvertReadResult(const std::shared_ptr<ICadModelDocument> &, TConvertContext &)>;
void CarthisImportAsConverted(const std::shared_ptr<ICadModelApplication> &aCadApp, const QString &aPath,
                              const TCarthisFormatReader &aRead, int aNumber = 1)
{
    const std::shared_ptr<ICadModelDocument> document = CmDocument::Create();
    QString warnings;
    QTextStream err(&warnings);
    TConsoleProgress quiet(stderr, false);
    TConvertContext context{aPath, QString(), CarthisImportDrawingSystem(), QString(), quiet, err, QString()};
    context.SourceNumber = aNumber;
    TConvertReadResult read;
    read.Error = CarthisImportGuardedRead(aPath, [&] {
        read = aRead(document, context);
        return read.Error;
    });
    // A file not read whole is imported as far as it was read, and what was lost is shown.
    ImportDocumentIntoCad(aCadApp, document, read.Error.isEmpty() ? read.Incomplete : read.Error);
}

bool CarthisImportGetApplication(std::shared_ptr<ICadModelApplication> &aCadApp)
{
    return CadLinkServices().GetCadModelApplication(aCadApp, capAutomatic) && aCadApp;
}

} // namespace

TImportFilesPicker ImportFilesGiven(const QStringList &aFiles)
{
    return [aFiles](const TImportFileDialog &) { return aFiles; };
}

TImportFileDialog ImportFileDialogOf(int aCommandId)
{
    switch (aCommandId) {
    case 902:
        return {QStringLiteral("LandXML|*xml"), true};
    case 903:
        return {QStringLiteral("GML|*.gml;*.xml"), true};
    case 904:
        return {QStringLiteral("KML|*.kml"), true};
    case 905:
        return {QStringLiteral("ESRI® Shapefile|*.shp"), true};
    case 906:
        return {QStringLiteral("ESRI® Grid|*.asc"), false};
    default:
        return {QString(), true};
    }
}

bool ConfirmationBefore3DObjectsCreating()
{
    if (CadLinkServices().IsCadDrawing3D())
        return true;
    const QString text = TranslateUserMsg(QStringLiteral("msgDrawingIs2D"), QStringLiteral("Rysunek jest 2D.")) +
                         QLatin1Char('\n') +
                         TranslateUserMsg(QStringLiteral("msgContinueQuery"), QStringLiteral("Czy chcesz kontynuować?"));
    return CadClientMessageDlg(text, TMsgDlgType::mtWarning, mbYes | mbNo, 0) == mrYes;
}

std::shared_ptr<ICadModelDocument> NewImportDocument(const std::shared_ptr<ICadModelApplication> &aCadApp)
{
    std::shared_ptr<ICadModelDocument> document = CmDocument::Create();
    if (const auto active = aCadApp ? aCadApp->Get_ActiveDocument() : nullptr)
        CopyDocumentActiveProps(active, document);
    return document;
}

void ShowNothingImported(const std::shared_ptr<ICadModelApplication> &aCadApp, const QString &aReaderError)
{
    if (aCadApp)
        aCadApp->Prompt(TranslateUserMsg(QStringLiteral("msgNothingImported"), QStringLiteral("Nic nie zaimportowano")),
                        aReaderError);
}

bool ImportDocumentIntoCad(const std::shared_ptr<ICadModelApplication> &aCadApp,
                           const std::shared_ptr<ICadModelDocument> &aDoc, const QString &aReaderError)
{
    if (!aCadApp || !aDoc)
        return false;
    const auto modelSpace = aDoc->Get_ModelSpace();
    if (!modelSpace || modelSpace->IsEmpty()) {
        ShowNothingImported(aCadApp, aReaderError);
        return false;
    }
    const auto drawing = aCadApp->Get_ActiveDocument();
    if (!drawing)
        return false;
    // The built-in editor holds what the model holds (holes as the outlines' interiors, features
    // of several parts); a CAD program takes them as separate entities, each further part linked
    // to its first by extended data. The CAD program gives the entities handles of its own: the
    // links are rewritten to them, or a hole would name an outline the drawing does not have.
    const bool intoCadProgram = CadLinkServices().ActiveCadPlatform() != cadRvxCad;
    if (intoCadProgram)
        ExplodeComplexEntities(modelSpace);
    drawing->ImportEntities(modelSpace, intoCadProgram, 0);
    // A transfer that failed has told the user itself, and its word stays: nothing is zoomed to
    // what did not arrive.
    if (LastImportStatus(drawing) == ctsFailed)
        return false;
    TCadPoint3D lowerLeft{}, upperRight{};
    if (modelSpace->GetBoundingBox(lowerLeft, upperRight))
        aCadApp->ZoomWindow(lowerLeft, upperRight);
    // What was read before a fault is in the drawing; the fault still has to be seen.
    if (!aReaderError.isEmpty())
        aCadApp->Prompt(QString(), aReaderError);
    return true;
}

void ImportLandXmlFile(const std::shared_ptr<ICadModelApplication> &aCadApp, const QString &aPath)
{
    const auto document = NewImportDocument(aCadApp);
    const QString error = CarthisImportGuardedRead(aPath, [&] {
        TCadModelLandXMLReader reader(document);
        return reader.ReadFile(aPath) ? QString() : reader.ErrorText();
    });
    ImportDocumentIntoCad(aCadApp, document, error);
}

void ImportWithGdal(const std::shared_ptr<ICadModelApplication> &aCadApp, const QString &aPath, int aNumber)
{
    CarthisImportAsConverted(aCadApp, aPath, ReadOgrInput, aNumber);
}

std::shared_ptr<ICadModelDocument> NewShapefileDocument(const QString &aPath, int aNumber)
{
    std::shared_ptr<ICadModelDocument> document = CmDocument::Create();
    PrepareShapefileLayer(document, aPath, aNumber);
    return document;
}

void ImportPlainGmlFile(const std::shared_ptr<ICadModelApplication> &aCadApp, const QString &aPath)
{
    CarthisImportAsConverted(aCadApp, aPath, ReadPlainGmlInput);
}

void ImportBaseMapGmlFile(const std::shared_ptr<ICadModelApplication> &aCadApp, const QString &aPath)
{
    // The base-map import prepares the drawing and hands its entities to the CAD link itself,
    // with the rules, symbols and labels of the program's configuration.
    TMapaZasImportReport report;
    const QString error = CarthisImportGuardedRead(aPath, [&] {
        SetMapaZas2021LibraryPaths();
        report = ImportMapaZas2021(aPath, GetConfigFolderPath());
        return report.Read.ErrorLine != 0 ? report.Read.ErrorText : QString();
    });
    // An import that read nothing says so itself; a fault is shown beside it.
    if (error.isEmpty())
        return;
    if (report.Transferred == 0 && !report.Cancelled)
        ShowNothingImported(aCadApp, error);
    else if (aCadApp)
        aCadApp->Prompt(QString(), error);
}

void ImportGmlFile(const std::shared_ptr<ICadModelApplication> &aCadApp, const QString &aPath)
{
    if (CurrentLanguageName() != QLatin1String("Polski")) {
        ImportPlainGmlFile(aCadApp, aPath);
        return;
    }
    const int schema = DetectGmlSchema(aPath);
    if (schema == 3 || schema == -3) {
        ImportBaseMapGmlFile(aCadApp, aPath);
        return;
    }
    bool wfsAnswer = false;
    try {
        wfsAnswer = DetectGmlType(aPath) == gpWfs;
    } catch (const EGmlDetectError &) {
        // A file that cannot be read is reported by the reader below.
    }
    if (wfsAnswer) {
        ImportGeoportalWfsGmlFile(aCadApp, aPath);
        return;
    }
    ImportPlainGmlFile(aCadApp, aPath);
}

void ImportGeoportalWfsGmlFile(const std::shared_ptr<ICadModelApplication> &aCadApp, const QString &aPath)
{
    // A geoportal WFS answer is drawn by the geoportal reader with its own rules, labels and
    // symbols (the base map's 2021 symbol libraries), zoomed to what came.
    Q_UNUSED(aCadApp);
    SetMapaZas2021LibraryPaths();
    TKvoGeoportal::DrawGeoportalGML(aPath, QString(), nullptr, true);
}

void ImportFilesInOrder(const QStringList &aFiles, const std::function<void(const QString &aPath)> &aImport)
{
    for (const QString &path : aFiles) {
        QString failure;
        try {
            aImport(path);
        } catch (const Exception &e) {
            failure = CarthisImportErrorText(path, e.Message());
        } catch (const std::exception &e) {
            failure = CarthisImportErrorText(path, QString::fromLocal8Bit(e.what()));
        }
        if (!failure.isEmpty())
            CadClientMessageDlg(failure, TMsgDlgType::mtError, mbOK, 0);
    }
}

void RunImportCommand(int aCommandId, const TImportFilesPicker &aPicker, bool aAsk2D, const TImportFileProc &aImport)
{
    std::shared_ptr<ICadModelApplication> app;
    if (!CarthisImportGetApplication(app))
        return;
    if (aAsk2D && !ConfirmationBefore3DObjectsCreating())
        return;
    const QStringList files = aPicker ? aPicker(ImportFileDialogOf(aCommandId)) : QStringList();
    ImportFilesInOrder(files, [&](const QString &aPath) { aImport(app, aPath); });
}

void MenuItemImportLandXMLClick(const TImportFilesPicker &aPicker)
{
    RunImportCommand(902, aPicker, true, ImportLandXmlFile);
}

void MenuItemImportGMLClick(const TImportFilesPicker &aPicker)
{
    RunImportCommand(903, aPicker, false, ImportGmlFile);
}

void MenuItemImportKMLClick(const TImportFilesPicker &aPicker)
{
    RunImportCommand(904, aPicker, false, [](const auto &aCadApp, const QString &aPath) {
        ImportWithGdal(aCadApp, aPath);
    });
}

void MenuItemImportSHPClick(const TImportFilesPicker &aPicker)
{
    int number = 0;
    RunImportCommand(905, aPicker, false, [&number](const auto &aCadApp, const QString &aPath) {
        ImportWithGdal(aCadApp, aPath, ++number);
    });
}

void ImportOtherFormatFile(const std::shared_ptr<ICadModelApplication> &aCadApp, const QString &aPath)
{
    // Read as convert reads it, by what the file holds: a DXF through the DXF reader (in the code
    // page its header names), GML, LandXML and ESRI grids through their own readers; GDAL's vector
    // drivers only for the rest.
    const TConvertInput format = DetectConvertInput(aPath);
    CarthisImportAsConverted(aCadApp, aPath, [format](const auto &aDocument, TConvertContext &aContext) {
        return ReadConvertInput(format, aDocument, aContext);
    });
}

void MenuItemImportOtherFormatsClick(const TImportFilesPicker &aPicker)
{
    RunImportCommand(907, aPicker, false, ImportOtherFormatFile);
}
