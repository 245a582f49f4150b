#include "CarthisJobs.h"

#include "BatchCadLink.h"
#include "CadModelDxfWriter.h"
#include "CadModelImpl.h"
#include "CadModelProjectionsTools.h"
#include "CoordinateTransformer.h"
#include "ConsoleProgress.h"
#include "ConvertFormats.h"
#include "Lang.h"
#include "SysErrors.h"

#include <QFileInfo>

#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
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

/// "1 layer", "5 layers".
QString Counted(qsizetype aCount, const char *aOne, const char *aMany)
{
    return QStringLiteral("%1 %2").arg(aCount).arg(QLatin1String(aCount == 1 ? aOne : aMany));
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
    return parts.isEmpty() ? QStringLiteral("none") : parts.join(QStringLiteral(", "));
}

int TotalOf(const auto &aCounts)
{
    int total = 0;
    for (const auto &item : aCounts)
        total += item.second;
    return total;
}

} // namespace

QString EntityKindName(int aKind)
{
    switch (aKind) {
    case cmePolyline: return QStringLiteral("polyline");
    case cmeArc: return QStringLiteral("arc");
    case cmeSymbol: return QStringLiteral("block reference");
    case cmeCircle: return QStringLiteral("circle");
    case cmeEllipse: return QStringLiteral("ellipse");
    case cmePoint: return QStringLiteral("point");
    case cmePolyarc: return QStringLiteral("polyline with bulges");
    case cmeText: return QStringLiteral("text");
    case cmeComplex: return QStringLiteral("complex");
    case cmeNone: return QStringLiteral("entity of no kind");
    default: return QStringLiteral("kind %1").arg(aKind);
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
        auto configurable = std::make_shared<TCoordinateTransformer>();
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
    const TConvertReadResult read = ReadConvertInput(inputFormat, document, context);
    if (!read.Error.isEmpty()) {
        aErr << read.Error << Qt::endl;
        return cxDataError;
    }

    std::map<int, int> kinds;
    const auto modelSpace = document->Get_ModelSpace();
    for (int i = 0; i < modelSpace->Get_Count(); ++i)
        if (const auto entity = modelSpace->Item(i))
            ++kinds[entity->Get_EntityType()];
    const int layers = document->Get_Layers()->Get_Count();
    const int blocks = document->Get_Blocks()->Get_Count();
    const QString tables = Counted(layers, "layer", "layers") + QStringLiteral(", ") + Counted(blocks, "block", "blocks");
    aOut << aInput << ": read " << Counted(modelSpace->Get_Count(), "entity", "entities") << " ("
         << DescribeEntityKinds(kinds) << "), " << tables << Qt::endl;
    aOut << aInput << ": passed over " << Counted(TotalOf(read.PassedOver), "entity", "entities") << " ("
         << DescribeDxfKinds(read.PassedOver) << ")" << Qt::endl;

    int untransformed = 0;
    if (transformer) {
        const int count = modelSpace->Get_Count();
        std::atomic<int> done{0};
        progress.Start(QStringLiteral("transforming"));
        progress.Run(
            [&] {
                for (int i = 0; i < count; ++i) {
                    if (!transformer->TransformEntity(modelSpace->Item(i)))
                        ++untransformed;
                    done.store(i + 1, std::memory_order_relaxed);
                }
            },
            [&](TConsoleProgress &p) {
                p.Update(count > 0 ? double(done.load(std::memory_order_relaxed)) / count : 1.0,
                         QStringLiteral("%1/%2").arg(done.load(std::memory_order_relaxed)).arg(count));
            });
        progress.Finish();
        aOut << aInput << ": transformed " << Counted(count - untransformed, "entity", "entities") << " from \""
             << aFrom << "\" to \"" << aTo << "\"" << Qt::endl;
        if (untransformed > 0)
            aErr << TranslateUserMsg(QStringLiteral("msgCliNotTransformed"),
                                     QStringLiteral("Obiektów, których nie można przeliczyć (zapisane bez zmian): %1"))
                        .arg(untransformed)
                 << Qt::endl;
    }

    const TConvertWriteResult written = WriteConvertOutput(outputFormat, document, context);
    if (!written.Error.isEmpty()) {
        aErr << CannotWriteMessage(aOutput, written.Error) << Qt::endl;
        return cxCantCreate;
    }
    for (const QString &warning : written.Warnings)
        aErr << aOutput << ": " << warning << Qt::endl;
    aOut << aOutput << ": wrote " << Counted(modelSpace->Get_Count(), "entity", "entities") << ", " << tables
         << " (" << written.FormatName << ")" << Qt::endl;
    return untransformed > 0 ? cxPartial : cxOk;
}
