// The in-process library's job "cvnMergePreparedDxfProc" on the host: the merge of a prepared
// DXF runs inside MicroStation with the parameters of the link's parameter file, and its outcome
// goes back in the end file (and the new element ids in the handle file).
#include "CadHostUstnDesignFiles.h"

#include "AutomationRuntime.h"
#include "CadCommandChannel.h"
#include "CadUstnDxfMerge.h"
#include "DocumentCadHost.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <exception>

namespace {

const QString MergeJobEndFile = QStringLiteral("Corvane_ustn_MergePreparedDxf_end.tmp");

// MicroStation's version as a number: "08.09.02.xx" is 8.0902, "Version 10.14.02.01" 10.1402.
double MergeJobProductVersion(const QString &aVersion)
{
    // The match may start anywhere, so a leading "Version " is skipped, and the third number is
    // optional.
    static const QRegularExpression parts(QStringLiteral("(\\d+)\\.(\\d+)(?:\\.(\\d+))?"));
    const QRegularExpressionMatch m = parts.match(aVersion);
    if (!m.hasMatch())
        return 0;
    // A missing third part is captured as an empty string and counts as 0, so "8.5" gives 8.05.
    return m.captured(1).toInt() + m.captured(2).toInt() / 100.0 + m.captured(3).toInt() / 10000.0;
}

// The index counts from 0, the message from 1. An index past the end reads as empty text, which is
// no number either and raises the same error.
int MergeJobInteger(const QStringList &aLines, int aIndex)
{
    bool ok = false;
    const int value = aLines.value(aIndex).trimmed().toInt(&ok);
    if (!ok)
        throw EOleError(QStringLiteral("cvnMergePreparedDxfProc: line %1 of the parameter file is no number").arg(aIndex + 1));
    return value;
}

} // namespace

void CadHostMergePreparedDxfJob(TDocumentCadHost &aHost, const QString &aParameterPath)
{
    // Worked out before the try, because the end file has to be written after a failure too.
    const QString endPath = QDir(QFileInfo(aParameterPath).absolutePath()).filePath(MergeJobEndFile);
    bool merged = false;
    try {
        // CR LF stands first so that it counts as one break; taken as two, it would insert empty
        // lines and shift the fixed positions read below.
        static const QRegularExpression lineBreaks(QStringLiteral("\r\n|\r|\n"));
        const std::optional<QString> parameters = TDocumentCadHost::ReadFileText(aParameterPath);
        if (!parameters)
            throw EOleError(QStringLiteral("cvnMergePreparedDxfProc: cannot read the parameter file %1").arg(aParameterPath));
        const QStringList lines = parameters->split(lineBreaks);
        // Index 9 is the highest one read below, hence ten lines.
        if (lines.size() < 10)
            throw EOleError(QStringLiteral("cvnMergePreparedDxfProc: the parameter file %1 has fewer than ten lines").arg(aParameterPath));
        // Line 1 names the operation, line 3 the application id (not needed), line 9 is empty.
        const QString dxfPath = lines.at(1);
        const bool collectHandles = MergeJobInteger(lines, 3) != 0;
        const QString handlePath = lines.at(4);
        const bool keepColors = MergeJobInteger(lines, 5) != 0;
        const bool mapContinuous = MergeJobInteger(lines, 6) != 0;
        const bool plainCells = MergeJobInteger(lines, 7) != 0;
        const bool cellOption = MergeJobInteger(lines, 9) != 0;

        TUstnDxfMergeTarget target;
        target.Application = OleVariant(aHost.Application());
        target.ProductVersion = MergeJobProductVersion(aHost.Product().Version);
        target.CellOption = cellOption;
        QStringList handles;
        merged = MergePreparedDxfIntoUstnTarget(target, collectHandles, keepColors, mapContinuous, plainCells, dxfPath, handles);
        if (merged && collectHandles) {
            const QString text = JoinCadAnswerLines(handles);
            // The handle file goes out before the end file, so an end file with "_" means that the
            // handles are already in place.
            if (!aHost.WriteAnswerFile(handlePath, TDocumentCadHost::EncodeFileText(text), false))
                throw EOleError(QStringLiteral("cvnMergePreparedDxfProc: cannot write the handle file %1").arg(handlePath));
        }
        aHost.TraceEvent(merged ? QStringLiteral("prepared DXF merged") : QStringLiteral("prepared DXF not merged"));
    } catch (const std::exception &e) {
        // The exception may come after the merge returned true, when the handle file cannot be
        // written; without the reset the end file would report success.
        merged = false;
        aHost.UstnState().Status = QStringLiteral("error merge dxf");
        aHost.TraceEvent(QStringLiteral("error merge dxf: ") + QString::fromUtf8(e.what()));
    }
    // Written after success and failure alike: "_" for a merged drawing, "0" otherwise. The end
    // file carries the answer, so failing to write it raises to the caller.
    if (!aHost.WriteAnswerFile(endPath, TDocumentCadHost::EncodeFileText((merged ? QStringLiteral("_") : QStringLiteral("0")) + QStringLiteral("\r\n")), false))
        throw EOleError(QStringLiteral("cvnMergePreparedDxfProc: cannot write %1").arg(endPath));
}
