#include "CarthisImportCommands.h"

#include "AppShellServices.h"
#include "CadClientMessages.h"
#include "CadLinkServices.h"
#include "CadModelGdalReader.h"
#include "CadModelImpl.h"
#include "CadModelLandXMLReader.h"
#include "CadModelTools.h"
#include "CadModelToolsEx.h"
#include "GmlDetection.h"
#include "Lang.h"
#include "MapaZasGmlImport.h"
#include "ProjectionsManager.h"
#include "SysErrors.h"

#include <QFileInfo>

#include <algorithm>
#include <exception>

namespace {

const QString CarthisPointEntityBlock = QStringLiteral("CarthisPointEntity");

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

// The symbol of point features: a 0.2 x 0.2 square drawn as a closed shape.
void CarthisImportAddPointBlock(const std::shared_ptr<ICadModelDocument> &aDoc)
{
    const auto blocks = aDoc->Get_Blocks();
    if (!blocks || blocks->GetByName(CarthisPointEntityBlock))
        return;
    const auto block = std::dynamic_pointer_cast<ICadModelBlock>(blocks->Add(CarthisPointEntityBlock));
    if (!block)
        return;
    const TCadPoint3DArray square = {TCadPoint3D{-0.1, -0.1, 0}, TCadPoint3D{0.1, -0.1, 0}, TCadPoint3D{0.1, 0.1, 0},
                                     TCadPoint3D{-0.1, 0.1, 0}};
    const auto shape = block->Add3DPoly(square);
    shape->Set_Closed(true);
    shape->Set_PolyType(4);
}

// The geographic data is reprojected into the catalogue system of a point of the drawing, when
// PROJ alone can handle that system.
void CarthisImportSetDrawingProjection(TCadModelGdalReader &aReader)
{
    double northing = 0, easting = 0;
    if (!CadLinkServices().GetDrawingSamplePoint(northing, easting))
        return;
    const TProjectionData system = GlobalProjectionsManager().GetProjectionDataByProjectedNE(northing, easting);
    if (system.HasData() && system.CanUseProj4Only())
        aReader.SetProjection(system.Proj4definition);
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
    ExplodeComplexEntities(modelSpace);
    drawing->ImportEntities(modelSpace, false, 0);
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

void ImportWithGdal(const std::shared_ptr<ICadModelApplication> &aCadApp, const QString &aPath,
                    std::shared_ptr<ICadModelDocument> aDoc)
{
    const std::shared_ptr<ICadModelDocument> document = aDoc ? std::move(aDoc) : NewImportDocument(aCadApp);
    CarthisImportAddPointBlock(document);
    const QString error = CarthisImportGuardedRead(aPath, [&] {
        TCadModelGdalReader reader(document);
        CarthisImportSetDrawingProjection(reader);
        reader.DefaultSymbolName = CarthisPointEntityBlock;
        return reader.ReadFile(aPath) ? QString() : reader.LastError();
    });
    ImportDocumentIntoCad(aCadApp, document, error);
}

int ShapefileLayerColor(int aNumber)
{
    // The palette has 255 colours; 0 is "by block" and 256 "by layer", neither a layer colour.
    return (std::max(aNumber, 1) - 1) % 255 + 1;
}

std::shared_ptr<ICadModelDocument> NewShapefileDocument(const QString &aPath, int aNumber)
{
    std::shared_ptr<ICadModelDocument> document = CmDocument::Create();
    document->SetActiveLayer(QFileInfo(aPath).completeBaseName());
    if (const auto layer = document->Get_ActiveLayer())
        layer->Set_Color(qint16(ShapefileLayerColor(aNumber)));
    document->Set_ActiveColor(256);
    document->Set_ActiveLineweight(-1);
    document->SetActiveLinetype(QStringLiteral("BYLAYER"));
    return document;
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
        ImportWithGdal(aCadApp, aPath);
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
    ImportWithGdal(aCadApp, aPath);
}

void ImportGeoportalWfsGmlFile(const std::shared_ptr<ICadModelApplication> &aCadApp, const QString &aPath)
{
    // A geoportal WFS answer has a reader of its own among the web services; until that reader
    // is part of the program it is read as any other GML.
    ImportWithGdal(aCadApp, aPath);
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
        ImportWithGdal(aCadApp, aPath, NewShapefileDocument(aPath, ++number));
    });
}

void MenuItemImportOtherFormatsClick(const TImportFilesPicker &aPicker)
{
    RunImportCommand(907, aPicker, false, [](const auto &aCadApp, const QString &aPath) {
        ImportWithGdal(aCadApp, aPath);
    });
}
