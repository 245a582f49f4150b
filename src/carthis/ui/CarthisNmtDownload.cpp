/*
 * Connects a sheet download, a queue and a background cutting task through callbacks, so the
 * starting call sets everything up and the rest follows as sheets arrive. Each arriving sheet
 * first updates a shared area rectangle and is then reported to the queue with its file name and
 * coordinate system. The queue is given two functions: one makes a reader for a named system, the
 * other starts the cutting of a sheet file and answers through a done or a cancelled callback.
 * During cutting, the area is converted from 1992 to the system the cutter names.
 */
#include "CarthisNmtDownload.h"

#include "AsyncMan.h"
#include "CadModelAscReader.h"
#include "CadModelProjectionsTools.h"
#include "CarthisAnalysisCommands.h"
#include "CarthisImportGrid.h"
#include "KvoGeoportalNMTAppl.h"
#include "SimpleCoordinateTransformer.h"
#include "common/RvxUtils.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// The requested area (in 1992) as a rectangle of the named system; as it is for "1992" or
// when no transformation can be made.
TCadRect3D NmtAreaIn(const TCadRect3D &aArea1992, const QString &aSystemName)
{
    std::shared_ptr<ICadModelCoordinateTransformer> transformer;
    if (aSystemName.isEmpty() ||
        !TCadModelCoordinateTransformer::TryCreate(std::make_shared<TSimpleCoordinateTransformer>(),
                                                   QStringLiteral("1992"), aSystemName, transformer) ||
        !transformer)
        return aArea1992;
    // All four corners are needed: a transformation can turn or skew the rectangle, and two
    // opposite corners alone could miss its real extent.
    TCadPoint3D corners[4] = {{aArea1992.Left, aArea1992.Top, 0},
                              {aArea1992.Right, aArea1992.Top, 0},
                              {aArea1992.Right, aArea1992.Bottom, 0},
                              {aArea1992.Left, aArea1992.Bottom, 0}};
    // The points are changed in place. If one corner fails, the original area is returned whole,
    // never a mixture of two systems.
    for (TCadPoint3D &c : corners)
        if (!transformer->TransformPoint(c))
            return aArea1992;
    // Starting from a real corner keeps zeros out of the minimum and maximum. Top is the larger Y:
    // corners (10,50), (20,52), (21,41) and (11,40) give Left 10, Right 21, Bottom 40 and Top 52.
    TCadRect3D r;
    r.Left = r.Right = corners[0].X;
    r.Top = r.Bottom = corners[0].Y;
    for (const TCadPoint3D &c : corners) {
        r.Left = std::min(r.Left, c.X);
        r.Right = std::max(r.Right, c.X);
        r.Bottom = std::min(r.Bottom, c.Y);
        r.Top = std::max(r.Top, c.Y);
    }
    return r;
}

} // namespace

void StartNmtSheetDownload(const QString &aTitle)
{
    QString title = aTitle;
    title.remove(QLatin1Char('&'));
    // Written when a sheet arrives and read when its cutting starts. It is shared because the
    // callbacks outlive this function.
    auto area = std::make_shared<TCadRect3D>();
    auto queue = TNmtSheetQueue::Create(
        [](const QString &aSystemName) {
            return NewNmtSheetReader(std::make_shared<TNMT2AscReaderParams>(aSystemName));
        },
        [area](const QString &aSheetFile, const std::function<void(const QString &)> &aDone,
               const std::function<void(const QString &)> &aCancelled) {
            using TTask = TAsyncTaskProgressMan<TCadModelAscReader::THelperTypeForExtTreads, QString>;
            // Carries the temporary file's name from the worker to the cancel handler, which may
            // be given an empty result.
            auto result = std::make_shared<QString>();
            auto task = TTask::Create(
                TCadModelAscReader::HelperTypeForExtTreads(aSheetFile, *area),
                [result](const TCadModelAscReader::THelperTypeForExtTreads &aParams,
                         const std::shared_ptr<ICancelable> &aCancelable, QString &aResult,
                         const std::shared_ptr<IProgressable<std::shared_ptr<TAsyncMan::IThreadProgress>>> &) {
                    // Cancelled before any cutting: the source name becomes the result, and no
                    // temporary file is begun.
                    if (aCancelable && aCancelable->Canceled()) {
                        aResult = aParams.SourceFileName;
                        return;
                    }
                    aResult = UniqueTempName() + QStringLiteral(".asc");
                    *result = aResult;
                    const TCadRect3D requested = aParams.Area;
                    // A failed cut leaves no partial file behind and does not throw out of the
                    // task; aResult still holds the file's name.
                    try {
                        TAscFileCutter::Cutout(
                            aParams.SourceFileName, aResult,
                            [requested](const QString &aSystemName) { return NmtAreaIn(requested, aSystemName); },
                            aCancelable);
                    } catch (const std::exception &) {
                        QFile::remove(aResult);
                    }
                },
                [aDone](const QString &aResult) { aDone(aResult); });
            task->SetSpecification(QStringLiteral("Przeliczam plik ") + QFileInfo(aSheetFile).fileName(), QString());
            task->SetOnCanceled([aCancelled, result](const QString &aResult, int) {
                aCancelled(aResult.isEmpty() ? *result : aResult);
            });
            std::shared_ptr<ICancelable> cancelable;
            task->Execute(cancelable);
        });
    TKvoGeoportalNMTAppl::Start(
        title,
        [queue, area](TNumerycznyModelTerenuKaruzela &aSender, TNumerycznyModelTerenu *aSheet) {
            *area = aSender.Area();
            // The area as picked, before any conversion for the request; its left top corner
            // decides which system name goes to the queue.
            const TCadRect3D &picked = aSender.OriginalArea();
            const QString system = GetProjectionNameByPoint({picked.Left, picked.Top, 0});
            // The area was transformed for the request when the two differ.
            const bool transformed = aSender.Area().Bottom != picked.Bottom || aSender.Area().Top != picked.Top;
            // A null sheet is still reported, with an empty file name, so the queue hears of it
            // too.
            queue->OnSheet(aSheet ? aSheet->FileName() : QString(), system, transformed);
        },
        [queue](TNumerycznyModelTerenuKaruzela &) { queue->OnEnd(); });
}
