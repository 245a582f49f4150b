/*
 * Reads a DXF file into a document and writes a document out as DXF, both through
 * TConsoleProgress::Run so that a bar can be drawn meanwhile. Reading turns the exceptions it
 * catches into the result's error text; writing goes by the writer's return value and the errno
 * saved with it.
 */
#include "CadModelDxfReader.h"
#include "CadModelDxfWriter.h"
#include "CarthisJobs.h"
#include "ConsoleProgress.h"
#include "ConvertFormats.h"

#include <QFileInfo>

#include <cerrno>

TConvertReadResult ReadDxfInput(const std::shared_ptr<ICadModelDocument> &aDocument, TConvertContext &aContext)
{
    const auto reader = TCadModelDxfReader::Create(aDocument);
    TConvertReadResult result;
    try {
        aContext.Progress.Start(QStringLiteral("reading %1").arg(QFileInfo(aContext.Input).fileName()));
        aContext.Progress.Run([&] { reader->ReadDXF(aContext.Input); },
                              [&](TConsoleProgress &p) {
                                  // The reader may still be counting on its own thread at this
                                  // moment, hence the atomic load.
                                  p.Pulse(QStringLiteral("%1 entities").arg(reader->DxfReaderElementCount.load()));
                              });
    } catch (const Exception &e) {
        result.Error = e.Message();
    } catch (const std::exception &e) {
        result.Error = QStringLiteral("%1: %2").arg(aContext.Input, QString::fromLocal8Bit(e.what()));
    }
    aContext.Progress.Finish();
    // Taken after a failed read too, so kinds skipped before the fault are still reported.
    result.PassedOver = reader->SkippedEntityKinds();
    return result;
}

TConvertWriteResult WriteDxfOutput(const std::shared_ptr<ICadModelDocument> &aDocument, TConvertContext &aContext)
{
    TCadModelDxfWriter writer(aDocument);
    bool written = false;
    int writeErrno = 0;
    aContext.Progress.Start(QStringLiteral("writing %1").arg(QFileInfo(aContext.Output).fileName()));
    aContext.Progress.Run(
        [&] {
            // errno is kept per thread and the work may run on a thread of its own, so it is
            // cleared and saved inside the work.
            errno = 0;
            written = writer.WriteFile(aContext.Output);
            writeErrno = errno;
        },
        [](TConsoleProgress &p) { p.Pulse(); });
    aContext.Progress.Finish();
    TConvertWriteResult result;
    result.FormatName = QStringLiteral("DXF AC1015");
    if (!written)
        result.Error = WriteFailureReason(writer, aContext.Output, writeErrno);
    result.Warnings = writer.Warnings();
    return result;
}
