#include "CadModelAscReader.h"
#include "ConsoleProgress.h"
#include "ConvertFormats.h"
#include "Lang.h"

#include <QFileInfo>

// The grid is imported as the grid import dialog offers it by default: one closed 3D face per
// complete cell, added straight to the convert document. The import itself asks the CAD link
// for the application it draws through, as it does in the program's window.
TConvertReadResult ReadEsriGridInput(const std::shared_ptr<ICadModelDocument> &aDocument, TConvertContext &aContext)
{
    const auto params = std::make_shared<TAscReaderDefaultParams>(aDocument);
    TConvertReadResult result;
    try {
        aContext.Progress.Start(QStringLiteral("reading %1").arg(QFileInfo(aContext.Input).fileName()));
        aContext.Progress.Run([&] { TCadModelAscReader::Process(aContext.Input, params, nullptr); },
                              [&](TConsoleProgress &p) { p.Pulse(QStringLiteral("%1 faces").arg(params->FaceCount())); });
    } catch (const Exception &e) {
        result.Error = e.Message();
    } catch (const std::exception &e) {
        result.Error = QStringLiteral("%1: %2").arg(aContext.Input, QString::fromLocal8Bit(e.what()));
    }
    aContext.Progress.Finish();
    if (!result.Error.isEmpty())
        return result;
    if (!params->SetupCalled())
        result.Error = TranslateUserMsg(QStringLiteral("msgAscNoCadApplication"),
                                        QStringLiteral("Brak dokumentu CAD, do którego można zaimportować siatkę \"%1\""))
                           .arg(aContext.Input);
    else if (!params->GetImportAs3DFace() && !params->GetImportAsContours())
        result.Error = TranslateUserMsg(QStringLiteral("msgAscTooBigForFaces"),
                                        QStringLiteral("Siatka \"%1\" ma ponad 1000000 wartości: nie importuje się jej "
                                                       "jako siatki kwadratów"))
                           .arg(aContext.Input);
    return result;
}
