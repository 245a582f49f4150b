#include "CadDxfMerge.h"

#include "AnsiCodePage.h"
#include "CadBlocks.h"
#include "CadActiveProps.h"
#include "CadCommandChannel.h"
#include "CadDrawLines.h"
#include "CadDrawLines_p.h"
#include "CadEntityObjects.h"
#include "CadEntityProperties.h"
#include "CadLinkSettings.h"
#include "CadModelToolsEx.h"
#include "CadReadBack.h"
#include "CadUstnDxfMerge.h"
#include "Corvane.h"
#include "CorvaneInprocCalls.h"
#include "DebugLog.h"
#include "Lang.h"
#include "RvxUtils.h"


#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

#include <charconv>
#include <utility>

namespace {

// A failed Document.Import is not tried again in this run: every later merge goes through the
// block insert at once instead of failing first.
bool gDxfImportFailed = false;

// MicroStation's DWG line weights (hundredths of a millimetre) for its weights 0 to 6, set before
// the merge so that the DXF's line weights come back as the design's.
constexpr int DxfMergeUstnLineWeights[7] = {15, 18, 25, 35, 50, 70, 100};

void DxfMergeLog(const char *aWhere, const QString &aText)
{
    DebugLog(QLatin1String(aWhere) + QStringLiteral(": ") + aText);
}

// Closes the connection at the end of the call that opened it, also when the call raises.
class TDxfMergeConnection
{
public:
    TDxfMergeConnection() : FOpened(ConnectCad()) {}
    ~TDxfMergeConnection()
    {
        if (FOpened)
            DisconnectCad();
    }
    TDxfMergeConnection(const TDxfMergeConnection &) = delete;
    TDxfMergeConnection &operator=(const TDxfMergeConnection &) = delete;

private:
    bool FOpened;
};

// The temporary files of one merge, removed when the call ends whatever happened.
class TDxfMergeTempFiles
{
public:
    ~TDxfMergeTempFiles()
    {
        for (const QString &path : std::as_const(FPaths))
            if (QFile::exists(path) && !QFile::remove(path))
                DxfMergeLog("MergePreparedDxf", path + QStringLiteral(" not deleted"));
    }
    void Add(const QString &aPath) { FPaths << aPath; }

private:
    QStringList FPaths;
};

// A handle read as a hexadecimal number; false for anything else (an empty text included).
bool DxfMergeHexHandle(const QString &aHandle, qulonglong &aValue)
{
    const QString text = aHandle.trimmed();
    if (text.isEmpty() || text.size() > 16)
        return false;
    bool ok = false;
    aValue = text.toULongLong(&ok, 16);
    return ok;
}

QString DxfMergeItemHandle(int aIndex)
{
    return OleGet(OleCall(CadModelSpace, QStringLiteral("Item"), {aIndex}), QStringLiteral("Handle")).toString();
}

// A handle as the drawing writes it: upper-case hexadecimal digits without leading zeros.
QString DxfMergeHandleText(qulonglong aValue)
{
    char digits[16];
    const auto written = std::to_chars(digits, digits + sizeof digits, aValue, 16);
    for (char *c = digits; c < written.ptr; ++c)
        if (*c >= 'a' && *c <= 'f')
            *c = char(*c - 'a' + 'A');
    return QString::fromLatin1(digits, qsizetype(written.ptr - digits));
}

// The handles of a layout's objects, counted from the handle of its first top-level object;
// nullopt when the first and the last object the model space gained do not sit where the layout
// puts them (an object left out, another one's handle in between).
std::optional<QStringList> DxfMergeLayoutHandles(const TDxfMergeLayout &aLayout, int aAdded, qulonglong aFirst,
                                                 qulonglong aLast)
{
    if (aLayout.TopLevel.empty() || qsizetype(aLayout.TopLevel.size()) != qsizetype(aAdded) || aLast < aFirst)
        return std::nullopt;
    const qint64 base = aLayout.TopLevel.front();
    const qint64 span = aLayout.TopLevel.back() - base;
    if (span < 0 || aLast - aFirst != qulonglong(span))
        return std::nullopt;
    QStringList handles;
    handles.reserve(qsizetype(aLayout.Offsets.size()));
    for (const qint64 offset : aLayout.Offsets) {
        if (offset < 0)
            return std::nullopt;
        handles << DxfMergeHandleText(aFirst + qulonglong(offset) - qulonglong(base));
    }
    return handles;
}

// The fast road: the handles of the n objects the import appended to the model space (aCount
// objects after it; -1: read the count), computed from the first and the last of them when they
// run without a gap, or sit where the layout says; nullopt otherwise. Only then is LastBefore
// read, the handle of the object before them that the slow road needs (left empty when it cannot
// be read): asking a drawing for an object it held before the merge may make it look the object
// up in its file.
std::optional<QStringList> DxfMergeSequentialHandles(int aAdded, int aCount, QString &aLastBefore,
                                                     const TDxfMergeLayout *aLayout)
{
    int before = -1;
    try {
        // The count the import read is taken as it is: counting a drawing's objects is a walk
        // over them.
        const int count = aCount >= 0 ? aCount : OleGet(CadModelSpace, QStringLiteral("Count")).toInt();
        before = count - aAdded;
        qulonglong first = 0, last = 0;
        std::optional<QStringList> handles;
        if (before >= 0 && DxfMergeHexHandle(DxfMergeItemHandle(before + CadIcadItemBase), first) &&
            DxfMergeHexHandle(DxfMergeItemHandle(count - 1 + CadIcadItemBase), last)) {
            if (aLayout) {
                handles = DxfMergeLayoutHandles(*aLayout, aAdded, first, last);
            } else if (last >= first && last - first + 1 == qulonglong(aAdded)) {
                QStringList sequential;
                sequential.reserve(aAdded);
                for (qulonglong h = first; h <= last; ++h)
                    sequential << DxfMergeHandleText(h);
                handles = std::move(sequential);
            }
        }
        if (handles)
            return handles;
    } catch (const std::exception &e) {
        DxfMergeLog("MergePreparedDxf", QString::fromUtf8(e.what()));
    } catch (...) {
    }
    if (before > 0) {
        try {
            aLastBefore = DxfMergeItemHandle(before - 1 + CadIcadItemBase);
        } catch (const std::exception &e) {
            aLastBefore.clear();
            DxfMergeLog("MergePreparedDxf", QString::fromUtf8(e.what()));
        } catch (...) {
            aLastBefore.clear();
        }
    }
    return std::nullopt;
}

// The slow road: the whole drawing read back, and the handles after LastBefore kept.
std::optional<QStringList> DxfMergeReadBackHandles(const QString &aPrompt, const QString &aLastBefore)
{
    const QString progress =
        TranslateUserMsg(QStringLiteral("msgUpdatingHandles"), QStringLiteral("Aktualizuję uchwyty")) + QStringLiteral("...");
    ShowCadPrompt(aPrompt, progress);
    std::shared_ptr<ICadModelEntities> entities;
    ReadAllCadEntities(entities);
    if (!entities)
        return std::nullopt;
    ShowCadPrompt(aPrompt, progress);
    QStringList handles = GetEntityHandles(entities);
    if (!aLastBefore.isEmpty()) {
        qsizetype drop = 0;
        while (drop < handles.size() && handles.at(drop).compare(aLastBefore, Qt::CaseInsensitive) != 0)
            ++drop;
        // What belongs to the last object before the merge (a block reference's attributes, a
        // text's leader) follows its handle: it goes too, up to the next object of model space.
        if (drop < handles.size()) {
            QSet<QString> topLevel;
            for (int i = 0; i < entities->Get_Count(); ++i)
                if (const auto entity = entities->Item(i))
                    topLevel.insert(entity->Get_Handle().toUpper());
            ++drop;
            while (drop < handles.size() && !topLevel.contains(handles.at(drop).toUpper()))
                ++drop;
        }
        handles.erase(handles.begin(), handles.begin() + drop);
    }
    return handles;
}

// ImportDxfIntoDrawing; aCountAfter: the model space's count read after a Document.Import, -1 when
// the import did not run or the count could not be read.
int DxfMergeImport(const QString &DxfPath, bool Regen, int &aCountAfter)
{
    aCountAfter = -1;
    const TDxfMergeConnection connection;
    int result = 0;
    bool imported = false;
    int count0 = 0;
    int blocks0 = -1;
    if (CadUseOle) {
        try {
            DetectIcadItemIndexBase();
            count0 = OleGet(CadModelSpace, QStringLiteral("Count")).toInt();
            blocks0 = OleGet(OleGet(CadDocument, QStringLiteral("Blocks")), QStringLiteral("Count")).toInt();
        } catch (const std::exception &e) {
            DxfMergeLog("ImportDxfIntoDrawing", QString::fromUtf8(e.what()));
        }
        // progeCAD 2013's Import does not merge a DXF.
        if (CadVersion != 233 && !gDxfImportFailed) {
            try {
                OleCall(CadDocument, QStringLiteral("Import"), {DxfPath, CadDrawAutomationPoint(0, 0, 0), 1.0});
                result = 1;
                imported = true;
            } catch (const std::exception &e) {
                gDxfImportFailed = true;
                DxfMergeLog("ImportDxfIntoDrawing", QStringLiteral("Import failed, the block insert takes over for this run: ") +
                                                        QString::fromUtf8(e.what()));
            }
        }
    }
    const QString name = FileNameWithoutExt(DxfPath);
    if (!imported) {
        // The block comes in unturned whatever the active angle.
        CadActiveAngle = 0;
        if (InsertCadBlock(DxfPath, 0, 0, 0, 1) > 0) {
            result = 1;
            ExplodeLastCadEntity();
        }
    }
    if (CadUseOle) {
        try {
            const int count1 = OleGet(CadModelSpace, QStringLiteral("Count")).toInt();
            result = count1 - count0;
            if (imported)
                aCountAfter = count1;
            if (Regen && result > 0 && !CadBatchMode)
                OleCall(CadDocument, QStringLiteral("Regen"), {0});
        } catch (const std::exception &e) {
            DxfMergeLog("ImportDxfIntoDrawing", QString::fromUtf8(e.what()));
        }
    }
    if (imported)
        return result;
    // The block definition named after the file goes again: by automation where the block table
    // grew, else by a purge typed on the command line.
    bool removed = false;
    if (CadUseOle && blocks0 >= 0) {
        try {
            const QVariant blocks = OleGet(CadDocument, QStringLiteral("Blocks"));
            const int blocks1 = OleGet(blocks, QStringLiteral("Count")).toInt();
            if (blocks1 > blocks0) {
                const QVariant block = OleCall(blocks, QStringLiteral("Item"), {blocks1 - 1 + CadIcadItemBase});
                if (OleGet(block, QStringLiteral("Name")).toString().compare(name, Qt::CaseInsensitive) == 0)
                    OleCall(block, QStringLiteral("Delete"));
                removed = true;
            }
        } catch (const std::exception &e) {
            DxfMergeLog("ImportDxfIntoDrawing", QString::fromUtf8(e.what()));
        }
    }
    if (!removed)
        SendCadCommandEx(CadCommandPrefix + QStringLiteral("_-purge\r_B\r") + name + QStringLiteral("\r_N\r"), false);
    return result;
}

int DxfMergeAcad(const QString &aDxfPath, bool aCollectHandles, std::optional<QStringList> &Handles,
                 const QString &aPrompt, const TDxfMergeLayout *aLayout, int *aAdded)
{
    int countAfter = -1;
    const int added = DxfMergeImport(aDxfPath, true, countAfter);
    if (aAdded && CadUseOle)
        *aAdded = added;
    if (added <= 0)
        return 0;
    if (!aCollectHandles)
        return 1;
    std::optional<QStringList> handles;
    QString lastBefore;
    if (CadUseOle)
        handles = DxfMergeSequentialHandles(added, countAfter, lastBefore, aLayout);
    if (!handles)
        handles = DxfMergeReadBackHandles(aPrompt, lastBefore);
    Handles = std::move(handles);
    return 1;
}

// Writes the library's parameter file anew: one value a line, CR LF, in the link's code page.
void DxfMergeWriteParameterFile(const QString &aPath, const QStringList &aLines)
{
    QString text;
    for (const QString &line : aLines)
        text += line + QStringLiteral("\r\n");
    const TAnsiText bytes = EncodeAnsi(text, CadLinkCodePage);
    QString why;
    if (!bytes.Ok()) {
        why = bytes.CodePageKnown ? QStringLiteral("the character %1 has no place in code page %2")
                                        .arg(AnsiCharacterDescription(text, bytes.UnencodableAt))
                                        .arg(CadLinkCodePage)
                                  : QStringLiteral("no converter for code page %1").arg(CadLinkCodePage);
    } else {
        QSaveFile file(aPath);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes.Bytes) != bytes.Bytes.size() || !file.commit())
            why = file.errorString();
    }
    if (!why.isEmpty())
        throw EDxfMergeError(TranslateUserMsg(QStringLiteral("msgCliCannotWrite"), QStringLiteral("Nie można zapisać pliku \"%1\": %2"))
                                 .arg(QDir::toNativeSeparators(aPath), why));
}

// The first line of a file the library wrote (in the link's code page); empty when none.
QString DxfMergeFirstLine(const QString &aPath)
{
    const QStringList lines = ReadCadAnswerLines(aPath);
    return lines.isEmpty() ? QString() : lines.first().trimmed();
}

// The library road: true when the library answered that it merged; Handles then holds what it
// wrote into the handle file (with CollectHandles).
bool DxfMergeUstnLibrary(const QString &aDxfPath, bool aCollectHandles, std::optional<QStringList> &Handles)
{
    TDxfMergeTempFiles files;
    // The unique name is made as an empty file: it goes too, beside the handle file named after it.
    const QString stem = UniqueTempName();
    files.Add(stem);
    const QString handleFile = stem + QStringLiteral(".tmp");
    const QString parameterFile = GetTempDir() + DxfMergeParameterFileName;
    const QString resultFile = GetTempDir() + DxfMergeResultFileName;
    files.Add(handleFile);
    files.Add(parameterFile);
    files.Add(resultFile);
    const auto flag = [](bool aOn) { return aOn ? QStringLiteral("1") : QStringLiteral("0"); };
    DxfMergeWriteParameterFile(parameterFile, {QStringLiteral("MergePreparedDxf"), aDxfPath, CadXdataAppId,
                                               flag(aCollectHandles), handleFile, flag(CadColorsAreUstn),
                                               QStringLiteral("1"), flag(CadMergePlainCells), QString(),
                                               QStringLiteral("1")});
    QFile::remove(resultFile);
    if (!RunInprocLibFunc(DxfMergeLibraryExport, QFileInfo(parameterFile).fileName())) {
        DxfMergeLog("MergePreparedDxf", QStringLiteral("the library did not run"));
        return false;
    }
    QFile::remove(parameterFile);
    if (DxfMergeFirstLine(resultFile) != QLatin1String("_"))
        return false;
    if (aCollectHandles) {
        if (QFileInfo(handleFile).isFile()) {
            // One id a line: the line break that ends the last one starts no item.
            QStringList ids = ReadCadAnswerLines(handleFile);
            while (!ids.isEmpty() && ids.last().isEmpty())
                ids.removeLast();
            Handles = ids;
        } else
            Handles = std::nullopt;
    }
    return true;
}

// MicroStation's DWG save settings; the first failure ends them, silently.
void DxfMergeUstnLineWeightSettings()
{
    try {
        const QVariant application = cad_draw_detail::UstnApplication();
        for (int i = 0; i < 7; ++i)
            OleCall(application, QStringLiteral("SetCExpressionValue"),
                    {QStringLiteral("dwgOpenGlobals.dgnToDWGLineWeights[%1]").arg(i), DxfMergeUstnLineWeights[i],
                     QStringLiteral("DWGSETTINGS")});
    } catch (const std::exception &e) {
        DxfMergeLog("MergePreparedDxf", QString::fromUtf8(e.what()));
    } catch (...) {
    }
}

int DxfMergeUstn(const QString &aDxfPath, bool aCollectHandles, std::optional<QStringList> &Handles)
{
    if (aCollectHandles)
        Handles = QStringList();
    DxfMergeUstnLineWeightSettings();
    if (TestCvnServer() && DxfMergeUstnLibrary(aDxfPath, aCollectHandles, Handles))
        return 1;
    if (!CadUseOle)
        return 0;
    // What the automation merge did is the answer: a merge that stopped part-way is no merge.
    QStringList collected;
    const bool merged = MergePreparedDxfIntoUstn(aCollectHandles, CadColorsAreUstn, true, CadMergePlainCells,
                                                 QString(), aDxfPath, collected);
    if (aCollectHandles)
        Handles = collected;
    return merged ? 1 : 0;
}

} // namespace

void ResetDxfImportFailure()
{
    gDxfImportFailed = false;
}

int ImportDxfIntoDrawing(const QString &DxfPath, bool Regen)
{
    int countAfter = -1;
    return DxfMergeImport(DxfPath, Regen, countAfter);
}

int MergePreparedDxf(const QString &DxfPath, bool CollectHandles, std::optional<QStringList> &Handles,
                     const QString &Prompt, const TDxfMergeLayout *Layout, int *Added)
{
    if (Added)
        *Added = -1;
    const TDxfMergeConnection connection;
    switch (CadPlatform) {
    case cadAcad:
    case cadIcad:
        return DxfMergeAcad(DxfPath, CollectHandles, Handles, Prompt, Layout, Added);
    case cadUstn:
        return DxfMergeUstn(DxfPath, CollectHandles, Handles);
    default:
        return 0;
    }
}
