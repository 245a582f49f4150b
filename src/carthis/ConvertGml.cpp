// GML input of the convert command: any GML file or WFS answer through the GML reader. The
// base-map import has no batch form yet, so base-map files are read by the same reader (their
// features and attributes, without the cartographic processing), and a warning says so. Nothing
// is asked in batch: an axis order the data cannot tell is kept as the file lists it.
#include "ConsoleProgress.h"
#include "ConvertFormats.h"
#include "GmlDetection.h"
#include "GmlReader.h"
#include "Lang.h"
#include "SysErrors.h"
#include "XmlSaxReader.h"

#include <QFileInfo>
#include <QSet>

#include <exception>

TConvertReadResult ReadGmlInput(const std::shared_ptr<ICadModelDocument> &aDocument, TConvertContext &aContext)
{
    TConvertReadResult result;
    const int schema = DetectGmlSchema(aContext.Input);
    if (schema == 3 || schema == -3)
        aContext.Err << aContext.Input << ": "
                     << TranslateUserMsg(QStringLiteral("msgCliGmlBaseMapAsPlainGml"),
                                         QStringLiteral("plik mapy zasadniczej (BDOT500, GESUT, EGiB) wczytano jako "
                                                        "zwykły GML: obiekty i atrybuty bez reguł importu i "
                                                        "opracowania kartograficznego"))
                     << Qt::endl;

    TCadModelGmlReader reader(aDocument);
    reader.AllowAskForAxisOrder = false;
    // GML 2 has no gml:id, and many writers leave it off geometries: any geometry is read.
    reader.AllowGmlGeometriesWithEmptyGmlID = true;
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

    if (reader.AxisOrderUndecided)
        aContext.Err << aContext.Input << ": "
                     << TranslateUserMsg(QStringLiteral("msgCliGmlAxisOrderKept"),
                                         QStringLiteral("nie udało się określić kolejności współrzędnych (układ "
                                                        "\"%1\"); zachowano kolejność z pliku: pierwsza "
                                                        "współrzędna to wschód (X)"))
                            .arg(reader.gmlCs)
                     << Qt::endl;
    if (reader.FeaturesWithoutGeometry > 0)
        result.PassedOver[QStringLiteral("feature without geometry")] = int(reader.FeaturesWithoutGeometry);

    // Point features refer to the symbol block: a drawing that lacks it gets a point as its
    // content, so that every reference in the written file has its block.
    const auto blocks = aDocument->Get_Blocks();
    if (!blocks->GetByName(reader.DefaultSymbolName))
        if (auto block = std::dynamic_pointer_cast<ICadModelBlock>(blocks->GetOrCreate(reader.DefaultSymbolName)))
            block->AddPoint(TCadPoint3D{});

    // The layers the features are drawn on, in the order they first appear.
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
            layers->GetOrCreate(name);
        }
    }
    return result;
}
