/*
 * Writes the drawing as KML through a writer that gets a transformer to WGS 84, or none when the
 * drawing is already in that system. An unknown system or an impossible transformation returns an
 * error before the writer is created. Once the writer has run, its tallies become warnings and the
 * counts in the result.
 */
#include "CadModelKmlWriter.h"
#include "ConsoleProgress.h"
#include "ConvertFormats.h"
#include "CoordinateTransformer.h"
#include "Lang.h"

#include <QFileInfo>

namespace {

/// Each reason with its count, as warnings ("elipsa bez kształtu: 2"); the total.
int ConvertKmlCounts(const QHash<QString, int> &aCounts, const QString &aPrefix, QStringList &aWarnings)
{
    int total = 0;
    // QHash iterates in no fixed order, so the order of the warnings can differ between runs. An
    // empty tally adds no warning and returns 0.
    for (auto it = aCounts.cbegin(); it != aCounts.cend(); ++it) {
        aWarnings << QStringLiteral("%1%2: %3").arg(aPrefix, it.key()).arg(it.value());
        total += it.value();
    }
    return total;
}

} // namespace

TConvertWriteResult WriteKmlOutput(const std::shared_ptr<ICadModelDocument> &aDocument, TConvertContext &aContext)
{
    TConvertWriteResult result;
    result.FormatName = QStringLiteral("KML");
    // KML holds longitudes and latitudes of WGS 84: the drawing's own system must be known.
    const QString system = aContext.DrawingSystem();
    if (system.isEmpty()) {
        result.Error = TranslateUserMsg(QStringLiteral("msgKmlNoSystem"),
                                        QStringLiteral("KML zapisuje się w WGS 84: podaj układ współrzędnych rysunku "
                                                       "opcjami --from i --to."));
        return result;
    }
    const QString wgs84 = QStringLiteral("WGS 84");
    std::shared_ptr<ICoordinateTransformer> toWgs84;
    // The comparison uses the resolved name, so another spelling that resolves to WGS 84 also
    // leaves toWgs84 null.
    if (TCoordinateTransformer::ResolveSystemName(system) != wgs84) {
        auto transformer = std::make_shared<TCoordinateTransformer>();
        if (!transformer->SetProjections(system, wgs84)) {
            result.Error = TranslateUserMsg(QStringLiteral("msgTransformNotPossible"),
                                            QStringLiteral("Nie można przeliczać z układu \"%1\" do układu \"%2\"."))
                               .arg(system, wgs84);
            if (!transformer->Get_LastError().isEmpty())
                result.Error += u' ' + transformer->Get_LastError();
            return result;
        }
        toWgs84 = transformer;
    }

    TCadModelGoogleKMLWriter writer(aDocument, toWgs84);
    int code = 0;
    aContext.Progress.Start(QStringLiteral("writing %1").arg(QFileInfo(aContext.Output).fileName()));
    try {
        aContext.Progress.Run([&] { code = writer.WriteTo(aContext.Output); }, [](TConsoleProgress &p) { p.Pulse(); });
    } catch (const Exception &e) {
        result.Error = e.Message();
    }
    aContext.Progress.Finish();
    // An exception's message takes precedence; the general text is used only when the writer
    // returned a nonzero code without throwing.
    if (result.Error.isEmpty() && code != 0)
        result.Error = TranslateUserMsg(QStringLiteral("msgKmlNothing"),
                                        QStringLiteral("Żadnego obiektu rysunku nie można zapisać w KML."));
    // The tallies are collected after a failure too, so the result carries both the error and what
    // was skipped.
    result.NotWritten = ConvertKmlCounts(
        writer.Skipped(), TranslateUserMsg(QStringLiteral("msgKmlSkippedPrefix"), QStringLiteral("pominięto: ")),
        result.Warnings);
    // The handle list may be shorter than the count: with 25 objects skipped and 20 handles
    // listed, the warning ends in ", ...".
    if (!writer.SkippedHandles().isEmpty())
        result.Warnings << TranslateUserMsg(QStringLiteral("msgKmlSkippedHandles"), QStringLiteral("pominięte obiekty (uchwyty): %1"))
                               .arg(writer.SkippedHandles().join(QStringLiteral(", "))
                                    + (result.NotWritten > writer.SkippedHandles().size() ? QStringLiteral(", ...") : QString()));
    result.PartsNotWritten = ConvertKmlCounts(
        writer.PartsLeftOut(),
        TranslateUserMsg(QStringLiteral("msgKmlPartsSkippedPrefix"), QStringLiteral("pominięto części obiektów: ")),
        result.Warnings);
    // Conversions are not losses: the total is dropped and the warnings carry no prefix.
    ConvertKmlCounts(writer.Converted(), QString(), result.Warnings);
    return result;
}
