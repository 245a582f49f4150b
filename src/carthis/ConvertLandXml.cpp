/*
 * Reads a LandXML file into the drawing while the progress display pulses, then passes on the
 * reader's warnings whether or not the read succeeded, and takes its error text only when it
 * failed.
 */
#include "CadModelLandXMLReader.h"
#include "ConsoleProgress.h"
#include "ConvertFormats.h"

#include <QFileInfo>

TConvertReadResult ReadLandXmlInput(const std::shared_ptr<ICadModelDocument> &aDocument, TConvertContext &aContext)
{
    TCadModelLandXMLReader reader(aDocument);
    TConvertReadResult result;
    bool ok = false;
    aContext.Progress.Start(QStringLiteral("reading %1").arg(QFileInfo(aContext.Input).fileName()));
    aContext.Progress.Run([&] { ok = reader.ReadFile(aContext.Input); }, [](TConsoleProgress &p) { p.Pulse(); });
    aContext.Progress.Finish();
    // The warnings already start with the file and the line they concern.
    for (const QString &warning : reader.Warnings())
        aContext.Err << warning << Qt::endl;
    if (!ok)
        result.Error = reader.ErrorText();
    return result;
}
