#include "CarthisJobs.h"

#include "BatchCadLink.h"
#include "CadModelDxfWriter.h"
#include "CadModelImpl.h"
#include "CadModelProjectionsTools.h"
#include "CheckedCoordinateTransformer.h"
#include "ConsoleProgress.h"
#include "ConvertFormats.h"
#include "Lang.h"
#include "SysErrors.h"
#include "TransformCommand.h"

#include <QFileInfo>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

QString SystemErrorText(int aErrno)
{
    return QString::fromLocal8Bit(std::strerror(aErrno));
}

QString CannotWriteMessage(const QString &aPath, const QString &aReason)
{
    return TranslateUserMsg(QStringLiteral("msgCliCannotWrite"), QStringLiteral("Nie można zapisać pliku \"%1\": %2"))
        .arg(aPath, aReason);
}

QString JobMsg(const char *aKey, const QString &aPolish)
{
    return TranslateUserMsg(QLatin1String(aKey), aPolish);
}

QString EntitiesCounted(qsizetype aCount)
{
    return aCount == 1 ? JobMsg("msgCliCountEntity1", QStringLiteral("obiektów: %1")).arg(aCount)
                       : JobMsg("msgCliCountEntities", QStringLiteral("obiektów: %1")).arg(aCount);
}

QString TablesCounted(qsizetype aLayers, qsizetype aBlocks)
{
    const QString layers = aLayers == 1 ? JobMsg("msgCliCountLayer1", QStringLiteral("warstw: %1"))
                                        : JobMsg("msgCliCountLayers", QStringLiteral("warstw: %1"));
    const QString blocks = aBlocks == 1 ? JobMsg("msgCliCountBlock1", QStringLiteral("bloków: %1"))
                                        : JobMsg("msgCliCountBlocks", QStringLiteral("bloków: %1"));
    return layers.arg(aLayers) + QStringLiteral(", ") + blocks.arg(aBlocks);
}

QString UnknownSystemMessage(const QString &aName)
{
    return TranslateUserMsg(QStringLiteral("msgTransformUnknownSystem"),
                            QStringLiteral("Nieznany układ współrzędnych \"%1\". Znane układy: %2."))
        .arg(aName, KnownCoordinateSystemsText());
}

/// "name count" items joined with ", ", the largest count first, ties in key order.
template <typename Key>
QString DescribeCounts(const std::map<Key, int> &aCounts, const std::function<QString(const Key &)> &aName)
{
    std::vector<std::pair<Key, int>> items(aCounts.begin(), aCounts.end());
    std::stable_sort(items.begin(), items.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    QStringList parts;
    for (const auto &[key, count] : items)
        parts << QStringLiteral("%1 %2").arg(aName(key)).arg(count);
    return parts.isEmpty() ? JobMsg("msgCliKindsNone", QStringLiteral("brak")) : parts.join(QStringLiteral(", "));
}

int TotalOf(const auto &aCounts)
{
    int total = 0;
    for (const auto &item : aCounts)
        total += item.second;
    return total;
}

// No coordinate system on Earth reaches this far (in metres, or in millimetres); a coordinate
// beyond it is damage in the input (1e308), which would make the written drawing's extents
// meaningless and which no transformation could place.
constexpr double ConvertMaxCoordinate = 1e10;

bool ConvertCoordinateSane(const TCadPoint3D &aPoint)
{
    for (const double value : {aPoint.X, aPoint.Y, aPoint.Z})
        if (!std::isfinite(value) || std::abs(value) > ConvertMaxCoordinate)
            return false;
    return true;
}

/// An entity as a report names it: its kind and, when it has one, its handle.
QString NamedEntity(const std::shared_ptr<ICadModelEntity> &aEntity)
{
    const QString kind = EntityKindName(aEntity->Get_EntityType());
    return aEntity->Get_Handle().isEmpty() ? kind : QStringLiteral("%1 %2").arg(kind, aEntity->Get_Handle());
}

/// Takes out of the model space the entities with a coordinate no system holds; reports them,
/// counted by kind and named by handle (the first few), and returns their number.
int RemoveAbsurdEntities(const std::shared_ptr<ICadModelEntities> &aModelSpace, const QString &aInput, QTextStream &aErr)
{
    std::vector<std::shared_ptr<ICadModelEntity>> absurd;
    for (int i = 0; i < aModelSpace->Get_Count(); ++i) {
        const auto entity = aModelSpace->Item(i);
        TCadPoint3D lower{}, upper{};
        if (entity && entity->GetBoundingBox(lower, upper) && (!ConvertCoordinateSane(lower) || !ConvertCoordinateSane(upper)))
            absurd.push_back(entity);
    }
    if (absurd.empty())
        return 0;
    std::map<int, int> kinds;
    QStringList names;
    for (const auto &entity : absurd) {
        ++kinds[entity->Get_EntityType()];
        if (names.size() < 20)
            names << NamedEntity(entity);
        aModelSpace->DeleteObj(entity);
    }
    if (absurd.size() > size_t(names.size()))
        names << QStringLiteral("...");
    aErr << JobMsg("msgCliAbsurdCoordinates",
                QStringLiteral("%1: obiektów o współrzędnych poza zasięgiem każdego układu (ponad %2), pominiętych: %3 "
                               "(%4): %5"))
                .arg(aInput, QStringLiteral("1e10"))
                .arg(absurd.size())
                .arg(DescribeEntityKinds(kinds), names.join(QStringLiteral(", ")))
         << Qt::endl;
    return int(absurd.size());
}

} // namespace

QString EntityKindName(int aKind)
{
    switch (aKind) {
    case cmePolyline: return JobMsg("msgCliKindPolyline", QStringLiteral("polilinia"));
    case cmeArc: return JobMsg("msgCliKindArc", QStringLiteral("łuk"));
    case cmeSymbol: return JobMsg("msgCliKindBlockReference", QStringLiteral("wstawienie bloku"));
    case cmeCircle: return JobMsg("msgCliKindCircle", QStringLiteral("okrąg"));
    case cmeEllipse: return JobMsg("msgCliKindEllipse", QStringLiteral("elipsa"));
    case cmePoint: return JobMsg("msgCliKindPoint", QStringLiteral("punkt"));
    case cmePolyarc: return JobMsg("msgCliKindPolyarc", QStringLiteral("polilinia z łukami"));
    case cmeText: return JobMsg("msgCliKindText", QStringLiteral("tekst"));
    case cmeComplex: return JobMsg("msgCliKindComplex", QStringLiteral("obiekt złożony"));
    case cmeNone: return JobMsg("msgCliKindNone", QStringLiteral("obiekt bez rodzaju"));
    default: return JobMsg("msgCliKindOther", QStringLiteral("rodzaj %1")).arg(aKind);
    }
}

QString DescribeEntityKinds(const std::map<int, int> &aCountByKind)
{
    return DescribeCounts<int>(aCountByKind, [](const int &kind) { return EntityKindName(kind); });
}

QString DescribeDxfKinds(const std::map<QString, int> &aCountByKind)
{
    return DescribeCounts<QString>(aCountByKind, [](const QString &kind) { return kind; });
}

QString OutputRefusal(const QString &aPath)
{
    const QFileInfo target(aPath);
    if (target.isDir())
        return TranslateUserMsg(QStringLiteral("msgCliTargetIsFolder"), QStringLiteral("\"%1\" jest folderem"))
            .arg(aPath);
    if (target.exists() && !target.isFile())
        return TranslateUserMsg(QStringLiteral("msgCliTargetNotAFile"),
                                QStringLiteral("\"%1\" nie jest zwykłym plikiem (urządzenie lub potok)"))
            .arg(aPath);
    if (target.exists() && !target.isWritable())
        return SystemErrorText(EACCES);
    const QString folder = target.absolutePath();
    const QFileInfo folderInfo(folder);
    if (!folderInfo.exists())
        return TranslateUserMsg(QStringLiteral("msgCliFolderMissing"), QStringLiteral("folder \"%1\" nie istnieje"))
            .arg(folder);
    if (!folderInfo.isDir())
        return TranslateUserMsg(QStringLiteral("msgCliFolderNotAFolder"), QStringLiteral("\"%1\" nie jest folderem"))
            .arg(folder);
    // The file is written beside the target and renamed over it: the folder must take new files.
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0)
        return QStringLiteral("%1: %2").arg(folder, SystemErrorText(errno));
    return QString();
}

QString WriteFailureReason(const TCadModelDxfWriter &aWriter, const QString &aPath, int aErrno)
{
    if (const QString reason = aWriter.LastError(); !reason.isEmpty())
        return reason;
    // A failure the writer did not explain: the cause is read from the target, its folder and errno.
    if (const QString refusal = OutputRefusal(aPath); !refusal.isEmpty())
        return refusal;
    struct statvfs fs {};
    const QByteArray folder = QFile::encodeName(QFileInfo(aPath).absolutePath());
    // A file system without blocks (proc, sysfs) is not full, it takes no files at all.
    if (::statvfs(folder.constData(), &fs) == 0 && fs.f_blocks > 0 && fs.f_bavail == 0)
        return SystemErrorText(ENOSPC);
    if (aErrno != 0)
        return SystemErrorText(aErrno);
    return TranslateUserMsg(QStringLiteral("msgCliWriteFailedUnknown"),
                            QStringLiteral("zapis przerwany z nieznanej przyczyny"));
}

int RunConvert(const QString &aInput, const QString &aOutput, QTextStream &aOut, QTextStream &aErr,
               TConsoleProgress *aProgress, const QString &aFrom, const QString &aTo, const QString &aAxisOrder)
{
    TConsoleProgress quiet(stderr, false);
    TConsoleProgress &progress = aProgress ? *aProgress : quiet;
    // Messages are looked up on the worker threads too: the engine must belong to this one.
    GlobalLanguage();

    const QFileInfo input(aInput);
    if (!input.exists() || input.isDir() || !input.isReadable()) {
        const QString reason = !input.exists() ? SystemErrorText(ENOENT)
                               : input.isDir() ? SystemErrorText(EISDIR)
                                               : SystemErrorText(EACCES);
        aErr << TranslateUserMsg(QStringLiteral("msgCliCannotRead"), QStringLiteral("Nie można czytać pliku \"%1\": %2"))
                    .arg(aInput, reason)
             << Qt::endl;
        return cxNoInput;
    }

    // Writing over the input would replace what is being read: refused before anything is read.
    if (SameExistingFile(aInput, aOutput)) {
        aErr << OutputIsInputMessage(aOutput, aInput) << Qt::endl;
        return cxUsage;
    }

    // A target that can never be written is refused before a long read.
    if (const QString refusal = OutputRefusal(aOutput); !refusal.isEmpty()) {
        aErr << CannotWriteMessage(aOutput, refusal) << Qt::endl;
        return cxCantCreate;
    }

    const TConvertOutput outputFormat = ConvertOutputForName(aOutput);
    if (outputFormat == TConvertOutput::Unknown) {
        aErr << CannotWriteMessage(aOutput, ConvertFormatUnsupported(QFileInfo(aOutput).suffix())) << Qt::endl;
        return cxUsage;
    }

    // The systems are checked before a long read.
    std::shared_ptr<ICadModelCoordinateTransformer> transformer;
    if (!aFrom.isEmpty() || !aTo.isEmpty()) {
        if (aFrom.isEmpty() || aTo.isEmpty()) {
            aErr << TranslateUserMsg(QStringLiteral("msgCliFromAndTo"), QStringLiteral("Opcje --from i --to podaje się razem."))
                 << Qt::endl;
            return cxUsage;
        }
        // A name is checked even when both are the same: the system is written with the output.
        for (const QString &name : {aFrom, aTo})
            if (!IsKnownCoordinateSystem(name)) {
                aErr << UnknownSystemMessage(name) << Qt::endl;
                return cxUsage;
            }
        // Every point is checked on the way: one the target system cannot hold leaves its entity unchanged.
        auto configurable = std::make_shared<TCheckedCoordinateTransformer>();
        if (aFrom != aTo && !TCadModelCoordinateTransformer::TryCreate(configurable, aFrom, aTo, transformer)) {
            aErr << TranslateUserMsg(QStringLiteral("msgTransformNotPossible"),
                                     QStringLiteral("Nie można przeliczać z układu \"%1\" do układu \"%2\"."))
                        .arg(aFrom, aTo)
                 << Qt::endl;
            if (!configurable->Get_LastError().isEmpty())
                aErr << configurable->Get_LastError() << Qt::endl;
            return cxUsage;
        }
        if (!configurable->Get_Warning().isEmpty())
            aErr << configurable->Get_Warning() << Qt::endl;
    }

    const TConvertInput inputFormat = DetectConvertInput(aInput);
    const auto document = CmDocument::Create();
    // For the job, the CAD link is the document written: what the GIS formats hand "to the CAD
    // program" lands in it, and their prompts go to standard error.
    const TBatchCadLinkScope cadLink(document, &aErr);
    TConvertContext context{aInput, aOutput, aFrom, aTo, progress, aErr, aAxisOrder};
    TConvertReadResult read = ReadConvertInput(inputFormat, document, context);
    if (!read.Error.isEmpty()) {
        aErr << read.Error << Qt::endl;
        return cxDataError;
    }
    // Without systems on the command line the drawing is in the one its file names: the output
    // carries it on (a shapefile's .prj, GML's srsName, GeoJSON's crs), and KML can be written.
    if (aFrom.isEmpty() && aTo.isEmpty() && !read.SourceSystem.isEmpty() && IsKnownCoordinateSystem(read.SourceSystem))
        context.From = read.SourceSystem;
    if (!aFrom.isEmpty() && !read.SourceSystem.isEmpty() && !SameCoordinateSystem(read.SourceSystem, aFrom))
        aErr << JobMsg("msgCliSourceSystemDiffers",
                    QStringLiteral("%1: plik podaje układ współrzędnych \"%2\", a --from układ \"%3\"; dane potraktowano "
                                   "jako \"%3\"."))
                    .arg(aInput, read.SourceSystem, aFrom)
             << Qt::endl;

    const auto modelSpace = document->Get_ModelSpace();
    // Refused as transform refuses a point it cannot place: counted, named, not written.
    const int absurd = RemoveAbsurdEntities(modelSpace, aInput, aErr);
    if (absurd > 0)
        read.PassedOver[JobMsg("msgCliKindAbsurdCoordinates", QStringLiteral("współrzędne poza zasięgiem"))] += absurd;
    std::map<int, int> kinds;
    for (int i = 0; i < modelSpace->Get_Count(); ++i)
        if (const auto entity = modelSpace->Item(i))
            ++kinds[entity->Get_EntityType()];
    const int layers = document->Get_Layers()->Get_Count();
    const int blocks = document->Get_Blocks()->Get_Count();
    const QString tables = TablesCounted(layers, blocks);
    aOut << JobMsg("msgCliReportRead", QStringLiteral("%1: odczytano %2 (%3), %4"))
                .arg(aInput, EntitiesCounted(modelSpace->Get_Count()), DescribeEntityKinds(kinds), tables)
         << Qt::endl;
    aOut << JobMsg("msgCliReportPassedOver", QStringLiteral("%1: pominięto %2 (%3)"))
                .arg(aInput, EntitiesCounted(TotalOf(read.PassedOver)), DescribeDxfKinds(read.PassedOver))
         << Qt::endl;
    if (!read.DrawnPlainly.empty())
        aOut << JobMsg("msgCliReportDrawnPlainly",
                    QStringLiteral("%1: bez opisu w katalogu obiektów programu, narysowano zwykłą geometrią i tekstem "
                                   "%2 (%3)"))
                    .arg(aInput, EntitiesCounted(TotalOf(read.DrawnPlainly)), DescribeDxfKinds(read.DrawnPlainly))
             << Qt::endl;

    int untransformed = 0;
    QStringList untransformedNames;
    if (transformer) {
        const int count = modelSpace->Get_Count();
        std::atomic<int> done{0};
        progress.Start(JobMsg("msgCliProgressTransforming", QStringLiteral("przeliczanie")));
        progress.Run(
            [&] {
                for (int i = 0; i < count; ++i) {
                    if (const auto entity = modelSpace->Item(i); !transformer->TransformEntity(entity)) {
                        ++untransformed;
                        if (entity && untransformedNames.size() < 20)
                            untransformedNames << NamedEntity(entity);
                    }
                    done.store(i + 1, std::memory_order_relaxed);
                }
            },
            [&](TConsoleProgress &p) {
                p.Update(count > 0 ? double(done.load(std::memory_order_relaxed)) / count : 1.0,
                         QStringLiteral("%1/%2").arg(done.load(std::memory_order_relaxed)).arg(count));
            });
        progress.Finish();
        aOut << JobMsg("msgCliReportTransformed", QStringLiteral("%1: przeliczono %2 z układu \"%3\" do układu \"%4\""))
                    .arg(aInput, EntitiesCounted(count - untransformed), aFrom, aTo)
             << Qt::endl;
        if (untransformed > 0)
            aErr << TranslateUserMsg(QStringLiteral("msgCliNotTransformed"),
                                     QStringLiteral("Obiektów, których nie można przeliczyć (zapisane bez zmian): %1"))
                        .arg(untransformed)
                 << " (" << untransformedNames.join(QStringLiteral(", "))
                 << (untransformed > untransformedNames.size() ? QStringLiteral(", ...") : QString()) << ")" << Qt::endl;
    }

    const TConvertWriteResult written = WriteConvertOutput(outputFormat, document, context);
    if (!written.Error.isEmpty()) {
        aErr << CannotWriteMessage(aOutput, written.Error) << Qt::endl;
        return cxCantCreate;
    }
    for (const QString &warning : written.Warnings)
        aErr << aOutput << ": " << warning << Qt::endl;
    aOut << JobMsg("msgCliReportWrote", QStringLiteral("%1: zapisano %2, %3 (%4)"))
                .arg(aOutput, EntitiesCounted(modelSpace->Get_Count() - written.NotWritten), tables, written.FormatName)
         << Qt::endl;
    if (written.NotWritten > 0 || written.PartsNotWritten > 0)
        aErr << JobMsg("msgCliNotWritten", QStringLiteral("%1: nie zapisano obiektów: %2, części obiektów: %3"))
                    .arg(aOutput)
                    .arg(written.NotWritten)
                    .arg(written.PartsNotWritten)
             << Qt::endl;
    // What was read is written; a file that could not be read whole still fails the job.
    if (!read.Incomplete.isEmpty()) {
        aErr << read.Incomplete << Qt::endl;
        return cxDataError;
    }
    const bool partial = read.NotPlaced > 0 || absurd > 0 || untransformed > 0 || written.NotWritten > 0 || written.PartsNotWritten > 0;
    return partial ? cxPartial : cxOk;
}
