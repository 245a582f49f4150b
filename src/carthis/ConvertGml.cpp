// GML input of the convert command. A file of the national base map (schema 3 or -3 of the
// detection) goes through the base-map import with the 2021 configuration shipped with the
// program: the batch CAD link is the drawing, so the written file carries the import's layers,
// symbols, labels and slope hachures. Any other GML file or WFS answer goes through the GML
// reader. Nothing is asked in batch: the order the user states (--axis-order) stands over every
// rule; else an srsName in URN or definition-address form fixes it; else the catalogue decides,
// and an order it cannot tell is kept as the file lists it, with a warning.
#include "ConsoleProgress.h"
#include "ConvertFormats.h"
#include "GmlDetection.h"
#include "GmlReader.h"
#include "Lang.h"
#include "MapaZasGmlImport.h"
#include "SysErrors.h"
#include "XmlSaxReader.h"

#include <QFileInfo>
#include <QSet>

#include <exception>

namespace {

// The layers the entities are drawn on, in the order they first appear.
void ConvertGmlCreateLayers(const std::shared_ptr<ICadModelDocument> &aDocument)
{
    const auto layers = aDocument->Get_Layers();
    const auto modelSpace = aDocument->Get_ModelSpace();
    QSet<QString> known;
    for (int i = 0; i < modelSpace->Get_Count(); ++i) {
        const auto entity = modelSpace->Item(i);
        if (!entity)
            continue;
        const QString name = entity->Get_LayerName();
        if (!name.isEmpty() && !known.contains(name)) {
            known.insert(name);
            // A new layer gets a colour of the palette (white): a layer has no BYBLOCK.
            const bool isNew = !layers->GetByName(name);
            const auto layer = std::dynamic_pointer_cast<ICadModelLayer>(layers->GetOrCreate(name));
            if (isNew && layer && (layer->Get_Color() < 1 || layer->Get_Color() > 255))
                layer->Set_Color(7);
        }
    }
}

// A block reference whose block the drawing lacks gets an empty definition of that name, so
// that every reference of the written file has its block; their number.
int ConvertGmlDefineMissingBlocks(const std::shared_ptr<ICadModelDocument> &aDocument)
{
    const auto blocks = aDocument->Get_Blocks();
    const auto modelSpace = aDocument->Get_ModelSpace();
    QSet<QString> missing;
    for (int i = 0; i < modelSpace->Get_Count(); ++i)
        if (const auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(modelSpace->Item(i))) {
            const QString name = symbol->Get_Name();
            if (!name.isEmpty() && !missing.contains(name) && !blocks->GetByName(name)) {
                missing.insert(name);
                if (auto block = std::dynamic_pointer_cast<ICadModelBlock>(blocks->GetOrCreate(name)))
                    block->AddPoint(TCadPoint3D{});
            }
        }
    return int(missing.size());
}

// The kind name of features passed over for want of a geometry.
QString ConvertGmlWithoutGeometryName()
{
    return TranslateUserMsg(QStringLiteral("msgCliKindWithoutGeometry"), QStringLiteral("obiekt bez geometrii"));
}

// The order the user stated on the command line; Unknown when none.
TCrsAxisOrder ConvertGmlStatedAxisOrder(const TConvertContext &aContext)
{
    if (aContext.AxisOrder == QLatin1String("en"))
        return TCrsAxisOrder::EastingFirst;
    if (aContext.AxisOrder == QLatin1String("ne"))
        return TCrsAxisOrder::NorthingFirst;
    return TCrsAxisOrder::Unknown;
}

// The system an srsName names, as the convert job compares it with --from: EPSG codes only.
QString ConvertGmlSourceSystem(const QString &aGmlCs)
{
    if (!aGmlCs.startsWith(QLatin1String("EPSG:")))
        return QString();
    const QString code = aGmlCs.mid(5);
    bool numeric = !code.isEmpty();
    for (const QChar c : code)
        numeric = numeric && c.isDigit();
    return numeric ? aGmlCs : QString();
}

// Geometries refused as malformed: their count, and a warning naming the file and the lines of
// the first of them.
void ConvertGmlReportInvalidGeometries(qint64 aCount, const std::vector<quint32> &aLines, TConvertContext &aContext,
                                       TConvertReadResult &aResult)
{
    if (aCount <= 0)
        return;
    aResult.PassedOver[TranslateUserMsg(QStringLiteral("msgCliKindInvalidGeometry"), QStringLiteral("nieprawidłowa geometria"))] = int(aCount);
    QStringList lines;
    for (const quint32 line : aLines)
        lines << QString::number(line);
    if (aCount > qint64(aLines.size()))
        lines << QStringLiteral("...");
    aContext.Err << aContext.Input << ": "
                 << TranslateUserMsg(QStringLiteral("msgCliGmlInvalidGeometry"),
                                     QStringLiteral("nieprawidłowa geometria, pominięto: %1 (wiersz %2)"))
                        .arg(aCount)
                        .arg(lines.join(QStringLiteral(", ")))
                 << Qt::endl;
}

TConvertReadResult ConvertGmlReadBaseMap(const std::shared_ptr<ICadModelDocument> &aDocument, TConvertContext &aContext)
{
    TConvertReadResult result;
    result.SourceSystem = ConvertGmlSourceSystem(FindGmlSrsName(aContext.Input));
    TMapaZasImportReport report;
    try {
        aContext.Progress.Start(QStringLiteral("importing %1").arg(QFileInfo(aContext.Input).fileName()));
        SetMapaZas2021LibraryPaths();
        // The import makes its GML reader deep inside: the stated order reaches it this way.
        const TGmlStatedAxisOrderScope statedOrder(ConvertGmlStatedAxisOrder(aContext));
        report = ImportMapaZas2021(aContext.Input, GetConfigFolderPath());
    } catch (const Exception &e) {
        result.Error = e.Message();
    } catch (const std::exception &e) {
        result.Error = QStringLiteral("%1: %2").arg(aContext.Input, QString::fromLocal8Bit(e.what()));
    }
    aContext.Progress.Finish();
    if (result.Error.isEmpty() && report.Read.ErrorLine != 0)
        result.Error = report.Read.ErrorText;
    if (report.Special.SlopesSkipped > 0)
        result.PassedOver[TranslateUserMsg(QStringLiteral("msgCliKindSlopeWithoutHachures"), QStringLiteral("skarpa bez kreskowania"))] = report.Special.SlopesSkipped;
    ConvertGmlReportInvalidGeometries(report.Read.InvalidGeometries, report.Read.InvalidGeometryLines, aContext,
                                      result);
    // Objects and labels of classes the catalogue lacks are drawn plainly; labels that have no
    // text at all are not placed. Both are counted by class.
    const QString object = TranslateUserMsg(QStringLiteral("msgCliKindObject"), QStringLiteral("obiekt"));
    const QString label = TranslateUserMsg(QStringLiteral("msgCliKindLabel"), QStringLiteral("etykieta"));
    for (const auto &[name, count] : report.WithoutCatalogue)
        result.DrawnPlainly[QStringLiteral("%1 (%2)").arg(object, name)] += count;
    for (const auto &[name, count] : report.Read.Karto.PlainLabels)
        result.DrawnPlainly[QStringLiteral("%1 (%2)").arg(label, name)] += int(count);
    for (const auto &[name, count] : report.Read.Karto.LabelsWithoutText) {
        result.PassedOver[QStringLiteral("%1 (%2)")
                              .arg(TranslateUserMsg(QStringLiteral("msgCliKindLabelWithoutText"),
                                                    QStringLiteral("etykieta bez tekstu")),
                                   name)] += int(count);
        result.NotPlaced += int(count);
    }
    // Registration units, addresses, persons ...: read, kept out of the drawing, counted by class.
    for (const auto &[name, count] : report.WithoutGeometry)
        result.PassedOver[QStringLiteral("%1 (%2)").arg(ConvertGmlWithoutGeometryName(), name)] = count;
    if (const int empty = ConvertGmlDefineMissingBlocks(aDocument); empty > 0)
        aContext.Err << aContext.Input << ": "
                     << TranslateUserMsg(QStringLiteral("msgCliBaseMapSymbolsMissing"),
                                         QStringLiteral("symboli bez definicji w bibliotece bloków: %1 (zapisano je "
                                                        "jako bloki z jednym punktem)"))
                            .arg(empty)
                     << Qt::endl;
    ConvertGmlCreateLayers(aDocument);
    return result;
}

} // namespace

TConvertReadResult ReadGmlInput(const std::shared_ptr<ICadModelDocument> &aDocument, TConvertContext &aContext)
{
    const int schema = DetectGmlSchema(aContext.Input);
    if (schema == 3 || schema == -3)
        return ConvertGmlReadBaseMap(aDocument, aContext);
    return ReadPlainGmlInput(aDocument, aContext);
}

TConvertReadResult ReadPlainGmlInput(const std::shared_ptr<ICadModelDocument> &aDocument, TConvertContext &aContext)
{
    TConvertReadResult result;

    TCadModelGmlReader reader(aDocument);
    reader.AllowAskForAxisOrder = false;
    // GML 2 has no gml:id, and many writers leave it off geometries: any geometry is read.
    reader.AllowGmlGeometriesWithEmptyGmlID = true;
    reader.StatedAxisOrder = ConvertGmlStatedAxisOrder(aContext);
    try {
        aContext.Progress.Start(QStringLiteral("reading %1").arg(QFileInfo(aContext.Input).fileName()));
        aContext.Progress.Run([&] { reader.ReadFile(aContext.Input); },
                              [&](TConsoleProgress &p) {
                                  p.Pulse(QStringLiteral("%1 features").arg(reader.FeatureCount.load()));
                              });
    } catch (const Exception &e) {
        result.Error = e.Message();
    } catch (const std::exception &e) {
        result.Error = QStringLiteral("%1: %2").arg(aContext.Input, QString::fromLocal8Bit(e.what()));
    }
    aContext.Progress.Finish();
    if (result.Error.isEmpty() && reader.errorLineNumber != 0)
        result.Error = reader.ErrorText;
    result.SourceSystem = ConvertGmlSourceSystem(reader.gmlCs);

    // A file that holds features of which none arrived is a failure, not an empty drawing.
    if (result.Error.isEmpty() && aDocument->Get_ModelSpace()->Get_Count() == 0) {
        if (reader.FeatureCount.load() > 0)
            result.Error = TranslateUserMsg(QStringLiteral("msgCliGmlNoFeatureRead"),
                                            QStringLiteral("%1: nie odczytano żadnego obiektu z %2 (żaden nie ma "
                                                           "geometrii, którą program umie odczytać)"))
                               .arg(aContext.Input)
                               .arg(reader.FeatureCount.load());
        else if (!reader.RootWithoutMembers.isEmpty())
            result.Error = TranslateUserMsg(QStringLiteral("msgCliGmlNoMembers"),
                                            QStringLiteral("%1: element główny \"%2\" nie zawiera elementów "
                                                           "featureMember, featureMembers ani member: nie odczytano "
                                                           "żadnego obiektu"))
                               .arg(aContext.Input, reader.RootWithoutMembers);
    }

    if (reader.AxisOrderUndecided)
        aContext.Err << aContext.Input << ": "
                     << TranslateUserMsg(QStringLiteral("msgCliGmlAxisOrderKept"),
                                         QStringLiteral("nie udało się określić kolejności współrzędnych (układ "
                                                        "\"%1\"); zachowano kolejność z pliku: pierwsza "
                                                        "współrzędna to wschód (X); inną kolejność podaje się "
                                                        "opcją --axis-order en|ne"))
                            .arg(reader.gmlCs)
                     << Qt::endl;
    if (reader.FeaturesWithoutGeometry > 0)
        result.PassedOver[ConvertGmlWithoutGeometryName()] = int(reader.FeaturesWithoutGeometry);
    ConvertGmlReportInvalidGeometries(reader.InvalidGeometries, reader.InvalidGeometryLines, aContext, result);

    // Point features refer to the symbol block: a drawing that lacks it gets a point as its
    // content, so that every reference in the written file has its block.
    const auto blocks = aDocument->Get_Blocks();
    if (!blocks->GetByName(reader.DefaultSymbolName))
        if (auto block = std::dynamic_pointer_cast<ICadModelBlock>(blocks->GetOrCreate(reader.DefaultSymbolName)))
            block->AddPoint(TCadPoint3D{});

    ConvertGmlCreateLayers(aDocument);
    return result;
}
