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

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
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

/// Entities with a coordinate no system holds: refused as transform refuses a point it cannot
/// place, counted by kind and named by handle (the first few).
struct TAbsurdEntities
{
    int Count = 0;
    std::map<int, int> Kinds;
    QStringList Names;

    /// Whether the entity is one; when it is, it is counted.
    bool Refuses(const std::shared_ptr<ICadModelEntity> &aEntity)
    {
        TCadPoint3D lower{}, upper{};
        if (!aEntity || !aEntity->GetBoundingBox(lower, upper) || (ConvertCoordinateSane(lower) && ConvertCoordinateSane(upper)))
            return false;
        ++Count;
        ++Kinds[aEntity->Get_EntityType()];
        if (Names.size() < 20)
            Names << NamedEntity(aEntity);
        return true;
    }

    void Report(const QString &aInput, QTextStream &aErr) const
    {
        if (Count == 0)
            return;
        QStringList names = Names;
        if (Count > names.size())
            names << QStringLiteral("...");
        aErr << JobMsg("msgCliAbsurdCoordinates",
                    QStringLiteral("%1: obiektów o współrzędnych poza zasięgiem każdego układu (ponad %2), pominiętych: "
                                   "%3 (%4): %5"))
                    .arg(aInput, QStringLiteral("1e10"))
                    .arg(Count)
                    .arg(DescribeEntityKinds(Kinds), names.join(QStringLiteral(", ")))
             << Qt::endl;
    }
};

/// Takes out of the model space the entities with a coordinate no system holds; reports them
/// and returns their number.
int RemoveAbsurdEntities(const std::shared_ptr<ICadModelEntities> &aModelSpace, const QString &aInput, QTextStream &aErr)
{
    TAbsurdEntities absurd;
    std::vector<std::shared_ptr<ICadModelEntity>> refused;
    for (int i = 0; i < aModelSpace->Get_Count(); ++i)
        if (const auto entity = aModelSpace->Item(i); absurd.Refuses(entity))
            refused.push_back(entity);
    for (const auto &entity : refused)
        aModelSpace->DeleteObj(entity);
    absurd.Report(aInput, aErr);
    return absurd.Count;
}

/// Entities that could not be transformed, counted and named (the first few).
struct TUntransformed
{
    int Count = 0;
    QStringList Names;

    void Transform(ICadModelCoordinateTransformer &aTransformer, const std::shared_ptr<ICadModelEntity> &aEntity)
    {
        if (aTransformer.TransformEntity(aEntity))
            return;
        ++Count;
        if (aEntity && Names.size() < 20)
            Names << NamedEntity(aEntity);
    }
};

/// Runs jobs one after another on a thread of its own: a batch is written while the reader
/// makes the next. At most one job runs and none waits: Post waits for the one running.
class TBatchWorker
{
public:
    TBatchWorker() : fThread([this] { Work(); }) {}
    ~TBatchWorker()
    {
        {
            const std::lock_guard<std::mutex> lock(fMutex);
            fStop = true;
        }
        fChanged.notify_all();
        fThread.join();
    }
    TBatchWorker(const TBatchWorker &) = delete;
    TBatchWorker &operator=(const TBatchWorker &) = delete;

    void Post(std::function<void()> aJob)
    {
        std::unique_lock<std::mutex> lock(fMutex);
        fChanged.wait(lock, [this] { return !fJob; });
        fJob = std::move(aJob);
        lock.unlock();
        fChanged.notify_all();
    }
    /// Waits for the job posted last; what a job raised is raised here.
    void Wait()
    {
        std::unique_lock<std::mutex> lock(fMutex);
        fChanged.wait(lock, [this] { return !fJob; });
        if (fFailure)
            std::rethrow_exception(std::exchange(fFailure, nullptr));
    }

private:
    void Work()
    {
        std::unique_lock<std::mutex> lock(fMutex);
        for (;;) {
            fChanged.wait(lock, [this] { return fStop || fJob; });
            if (!fJob)
                return;
            lock.unlock();
            std::exception_ptr failure;
            try {
                fJob();
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            if (failure && !fFailure)
                fFailure = failure;
            fJob = nullptr;
            fChanged.notify_all();
        }
    }

    std::mutex fMutex;
    std::condition_variable fChanged;
    std::function<void()> fJob;
    std::exception_ptr fFailure;
    bool fStop = false;
    std::thread fThread;
};

/// A vector source written to a vector format, read in batches: the first reading counts what
/// the report tells and gives the output its fields, the second writes the features batch by
/// batch (TConvertOgrStream). Each batch is what the reader put in the model space; it goes
/// before the next is read, so that a source of millions of features is never held whole.
class TConvertBatches
{
public:
    TConvertBatches(TConvertOutput aFormat, TConvertContext &aContext, const std::shared_ptr<ICadModelDocument> &aDocument,
                    ICadModelCoordinateTransformer *aTransformer)
        : fStream(aFormat, aContext), fContext(aContext), fFrom(aContext.From), fTransformer(aTransformer),
          fSpace(aDocument->Get_ModelSpace()), fSource(SourceState(aContext.Input))
    {
    }

    TAbsurdEntities Absurd;
    std::map<int, int> Kinds;
    int Count = 0;
    TUntransformed Untransformed;

    /// The model space's entities as the next batch of the first reading; aLast: the source is
    /// read.
    void First(bool aLast = false)
    {
        fStarted = true;
        for (const auto &entity : Take(true)) {
            ++Kinds[entity->Get_EntityType()];
            ++Count;
        }
        Hand([this](const TBatch &aBatch) { fStream.Columns(aBatch); });
        if (aLast)
            fWorker.Wait();
    }
    /// Whether the first reading began (the source was larger than a batch).
    bool Started() const { return fStarted; }
    bool Fits() const { return fStream.Fits(); }

    /// The second reading, which writes the output.
    TConvertWriteResult Write(TConsoleProgress &aProgress, QTextStream &aErr)
    {
        // The second reading must read what the first did: a source changed in between (or while
        // it is read) leaves the output as it was.
        const QString changed = JobMsg("msgCliSourceChanged",
                                       QStringLiteral("plik \"%1\" zmienił się w trakcie konwersji; zapis przerwano"))
                                    .arg(fContext.Input);
        if (const auto between = ConvertBetweenReadings())
            between();
        if (SourceState(fContext.Input) != fSource) {
            fStream.Abandon(changed);
            return fStream.Finish();
        }
        const auto document = CmDocument::Create();
        const TBatchCadLinkScope cadLink(document, &aErr);
        // Read as the first time, quietly: what it says was said then.
        TConsoleProgress quiet(stderr, false);
        QString said;
        QTextStream quietErr(&said);
        TConvertContext context{fContext.Input, fContext.Output, fFrom, fContext.To, quiet, quietErr, fContext.AxisOrder};
        context.SourceNumber = fContext.SourceNumber;
        fSpace = document->Get_ModelSpace();
        context.Batch = [this] { Second(); };
        aProgress.Start(QStringLiteral("writing %1").arg(QFileInfo(fContext.Output).fileName()));
        aProgress.Run(
            [&] {
                ReadConvertInput(TConvertInput::Ogr, document, context);
                Second();
                fWorker.Wait();
            },
            [&](TConsoleProgress &p) {
                const int all = fStream.Total();
                p.Update(all > 0 ? double(fStream.Done()) / all : 0.0, QStringLiteral("%1/%2").arg(fStream.Done()).arg(all));
            });
        aProgress.Finish();
        if (fSecondCount != Count || SourceState(fContext.Input) != fSource)
            fStream.Abandon(changed);
        return fStream.Finish();
    }

private:
    /// The model space's entities out of it, without those of absurd coordinates (counted the
    /// first time), transformed (counted the first time).
    const std::vector<std::shared_ptr<ICadModelEntity>> &Take(bool aFirst)
    {
        fBatch.clear();
        const int count = fSpace->Get_Count();
        fBatch.reserve(std::size_t(std::max(count, 0)));
        TAbsurdEntities quietAbsurd;
        TUntransformed quietUntransformed;
        for (int i = 0; i < count; ++i) {
            auto entity = fSpace->Item(i);
            if (!entity || (aFirst ? Absurd : quietAbsurd).Refuses(entity))
                continue;
            if (fTransformer)
                (aFirst ? Untransformed : quietUntransformed).Transform(*fTransformer, entity);
            fBatch.push_back(std::move(entity));
        }
        if (!aFirst)
            fSecondCount += int(fBatch.size());
        fSpace->Clear();
        return fBatch;
    }

    void Second()
    {
        Take(false);
        Hand([this](const TBatch &aBatch) { fStream.Rows(aBatch); });
    }

    using TBatch = std::vector<std::shared_ptr<ICadModelEntity>>;
    /// The batch taken goes to the worker (the one before it done first), which lets it go after
    /// aJob.
    void Hand(std::function<void(const TBatch &)> aJob)
    {
        auto batch = std::make_shared<TBatch>(std::move(fBatch));
        fBatch = TBatch();
        fWorker.Post([batch, job = std::move(aJob)]() mutable {
            job(*batch);
            batch.reset();
        });
    }

    TConvertOgrStream fStream;
    TConvertContext &fContext;
    // The system the source was read in the first time (the context's may change after).
    QString fFrom;
    ICadModelCoordinateTransformer *fTransformer;
    std::shared_ptr<ICadModelEntities> fSpace;
    std::vector<std::shared_ptr<ICadModelEntity>> fBatch;
    bool fStarted = false;
    // The source's files as the first reading found them, and the entities of the second.
    QStringList fSource;
    int fSecondCount = 0;
    // Last: it goes first, after its last job.
    TBatchWorker fWorker;

    /// Size and time of change of the source and of a shapefile's other files.
    static QStringList SourceState(const QString &aPath)
    {
        const QFileInfo source(aPath);
        QStringList files{aPath};
        for (const char *suffix : {"shx", "dbf", "SHX", "DBF"})
            files << source.dir().filePath(source.completeBaseName() + QLatin1Char('.') + QLatin1String(suffix));
        QStringList state;
        for (const QString &file : files) {
            const QFileInfo info(file);
            if (info.exists())
                state << QStringLiteral("%1 %2 %3")
                             .arg(file)
                             .arg(info.size())
                             .arg(info.lastModified().toMSecsSinceEpoch());
        }
        return state;
    }
};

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

namespace {

/// The convert job once its options were checked: reads aInput (in batches when aInBatches),
/// reports and writes. aReadWhole comes back true, with nothing reported, when the batches
/// would not give the output of the source held whole: the job is to be run again without them.
int ConvertRead(TConvertInput aInputFormat, TConvertOutput aOutputFormat, bool aInBatches, bool &aReadWhole,
                const QString &aInput, const QString &aOutput, QTextStream &aOut, QTextStream &aErr,
                TConsoleProgress &aProgress, const QString &aFrom, const QString &aTo, const QString &aAxisOrder,
                const std::shared_ptr<ICadModelCoordinateTransformer> &aTransformer)
{
    aReadWhole = false;
    const auto document = CmDocument::Create();
    // For the job, the CAD link is the document written: what the GIS formats hand "to the CAD
    // program" lands in it, and their prompts go to standard error.
    const TBatchCadLinkScope cadLink(document, &aErr);
    // What the reader says waits until it is known whether the source is read again.
    QString readSaid;
    QTextStream readErr(&readSaid);
    TConvertContext context{aInput, aOutput, aFrom, aTo, aProgress, aInBatches ? readErr : aErr, aAxisOrder};
    std::unique_ptr<TConvertBatches> batches;
    if (aInBatches) {
        batches = std::make_unique<TConvertBatches>(aOutputFormat, context, document, aTransformer.get());
        context.Batch = [&batches] { batches->First(); };
    }
    TConvertReadResult read = ReadConvertInput(aInputFormat, document, context);
    if (batches && batches->Started()) {
        batches->First(true);
        if (!batches->Fits() && read.Error.isEmpty()) {
            aReadWhole = true;
            return cxOk;
        }
    } else
        batches.reset();
    readErr.flush();
    aErr << readSaid;
    aErr.flush();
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
    int absurd = 0;
    if (batches) {
        batches->Absurd.Report(aInput, aErr);
        absurd = batches->Absurd.Count;
    } else
        absurd = RemoveAbsurdEntities(modelSpace, aInput, aErr);
    if (absurd > 0)
        read.PassedOver[JobMsg("msgCliKindAbsurdCoordinates", QStringLiteral("współrzędne poza zasięgiem"))] += absurd;
    std::map<int, int> kinds;
    if (batches)
        kinds = batches->Kinds;
    else
        for (int i = 0; i < modelSpace->Get_Count(); ++i)
            if (const auto entity = modelSpace->Item(i))
                ++kinds[entity->Get_EntityType()];
    const int entityCount = batches ? batches->Count : modelSpace->Get_Count();
    const int layers = document->Get_Layers()->Get_Count();
    const int blocks = document->Get_Blocks()->Get_Count();
    const QString tables = TablesCounted(layers, blocks);
    aOut << JobMsg("msgCliReportRead", QStringLiteral("%1: odczytano %2 (%3), %4"))
                .arg(aInput, EntitiesCounted(entityCount), DescribeEntityKinds(kinds), tables)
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

    // Batches were transformed as they were read.
    TUntransformed untransformed;
    if (aTransformer) {
        if (batches)
            untransformed = batches->Untransformed;
        else {
            const int count = modelSpace->Get_Count();
            std::atomic<int> done{0};
            aProgress.Start(JobMsg("msgCliProgressTransforming", QStringLiteral("przeliczanie")));
            aProgress.Run(
                [&] {
                    for (int i = 0; i < count; ++i) {
                        untransformed.Transform(*aTransformer, modelSpace->Item(i));
                        done.store(i + 1, std::memory_order_relaxed);
                    }
                },
                [&](TConsoleProgress &p) {
                    p.Update(count > 0 ? double(done.load(std::memory_order_relaxed)) / count : 1.0,
                             QStringLiteral("%1/%2").arg(done.load(std::memory_order_relaxed)).arg(count));
                });
            aProgress.Finish();
        }
        aOut << JobMsg("msgCliReportTransformed", QStringLiteral("%1: przeliczono %2 z układu \"%3\" do układu \"%4\""))
                    .arg(aInput, EntitiesCounted(entityCount - untransformed.Count), aFrom, aTo)
             << Qt::endl;
        if (untransformed.Count > 0)
            aErr << TranslateUserMsg(QStringLiteral("msgCliNotTransformed"),
                                     QStringLiteral("Obiektów, których nie można przeliczyć (zapisane bez zmian): %1"))
                        .arg(untransformed.Count)
                 << " (" << untransformed.Names.join(QStringLiteral(", "))
                 << (untransformed.Count > untransformed.Names.size() ? QStringLiteral(", ...") : QString()) << ")"
                 << Qt::endl;
    }

    const TConvertWriteResult written =
        batches ? batches->Write(aProgress, aErr) : WriteConvertOutput(aOutputFormat, document, context);
    if (!written.Error.isEmpty()) {
        aErr << CannotWriteMessage(aOutput, written.Error) << Qt::endl;
        return cxCantCreate;
    }
    for (const QString &warning : written.Warnings)
        aErr << aOutput << ": " << warning << Qt::endl;
    aOut << JobMsg("msgCliReportWrote", QStringLiteral("%1: zapisano %2, %3 (%4)"))
                .arg(aOutput, EntitiesCounted(entityCount - written.NotWritten), tables, written.FormatName)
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
    const bool partial = read.NotPlaced > 0 || absurd > 0 || untransformed.Count > 0 || written.NotWritten > 0
                         || written.PartsNotWritten > 0;
    return partial ? cxPartial : cxOk;
}

} // namespace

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
    // A vector source larger than a batch, written to a vector format, is read twice instead of
    // being held whole (TConvertBatches); when its entities would not go to one output layer of
    // their own, it is read again, whole.
    const bool inBatches = inputFormat == TConvertInput::Ogr
                           && (outputFormat == TConvertOutput::Shapefile || outputFormat == TConvertOutput::Gml
                               || outputFormat == TConvertOutput::GeoJson);
    bool readWhole = false;
    const int status = ConvertRead(inputFormat, outputFormat, inBatches, readWhole, aInput, aOutput, aOut, aErr, progress,
                                   aFrom, aTo, aAxisOrder, transformer);
    if (!readWhole)
        return status;
    return ConvertRead(inputFormat, outputFormat, false, readWhole, aInput, aOutput, aOut, aErr, progress, aFrom, aTo,
                       aAxisOrder, transformer);
}
