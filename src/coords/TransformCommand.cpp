// The batch command "transform"; see TransformCommand.h.
#include "TransformCommand.h"

#include "CheckedCoordinateTransformer.h"
#include "CoordinateTransformer.h"
#include "ExitStatus.h"
#include "InvariantFloatChars.h"
#include "InvariantNumbers.h"
#include "Lang.h"
#include "RvxUtils.h"
#include "ProjectionsManager.h"
#include "SimpleCoordinateTransformer.h"
#include "SysErrors.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <QStringDecoder>

#include <algorithm>
#include <charconv>
#include <memory>
#include <string>
#include <string_view>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>
#include <sys/stat.h>

namespace {

const QString GeographicName = QStringLiteral("WGS 84");

QString CatalogueSystemsText()
{
    return TranslateUserMsg(QStringLiteral("msgTransformCatalogueSystems"),
                            QStringLiteral("układy katalogu układów współrzędnych i \"EPSG:nnnn\""));
}

QString ShortUsage()
{
    return TranslateUserMsg(QStringLiteral("msgTransformShortUsage"),
                            QStringLiteral("Użycie: Carthis transform --from UKŁAD --to UKŁAD [WEJŚCIE [WYJŚCIE]]; "
                                           "więcej: Carthis transform --help"));
}

QString Usage()
{
    return TranslateUserMsg(
               QStringLiteral("msgTransformUsage"),
               QStringLiteral("Użycie: Carthis transform --from UKŁAD --to UKŁAD [WEJŚCIE [WYJŚCIE]]\n"
                              "Przelicza punkty \"E N [H]\" (najpierw wschodnia, oddzielone spacjami lub tabulatorami) "
                              "z pliku WEJŚCIE lub ze standardowego wejścia i zapisuje je do pliku WYJŚCIE lub na "
                              "standardowe wyjście. Wiersze zaczynające się od \"#\" i puste są przepisywane.\n"
                              "Układy: %1"))
               .arg(QStringList(TSimpleCoordinateTransformer::BuiltInNames() << GeographicName << CatalogueSystemsText())
                        .join(QStringLiteral(", ")))
           + QStringLiteral("\n\n") + ExitStatusHelp();
}

// Every name the command accepts: the built-in systems, each "2000/" and "1992" system with
// " ETRF89", UTM zones on WGS 84, S-JTSK/05 and geographic WGS 84.
bool IsBuiltInSystem(const QString &aName)
{
    if (aName == GeographicName || aName == QLatin1String("S-JTSK/05"))
        return true;
    static const QRegularExpression utm(QStringLiteral("^WGS 84 / UTM zone ([1-9]|[1-5][0-9]|60)[NS]$"));
    if (utm.match(aName).hasMatch())
        return true;
    TSystemParameters params;
    return TSimpleCoordinateTransformer::IsPrjSupported(aName) && GetSystemParameters(aName, params);
}

QString KnownSystemsText()
{
    QStringList names = TSimpleCoordinateTransformer::BuiltInNames();
    names << QStringLiteral("1992 ETRF89") << QStringLiteral("2000/5 ETRF89 .. 2000/8 ETRF89")
          << QStringLiteral("WGS 84 / UTM zone 1N .. 60N, 1S .. 60S") << QStringLiteral("S-JTSK/05") << GeographicName
          << CatalogueSystemsText();
    return names.join(QStringLiteral(", "));
}

// A system of the catalogue, or "EPSG:nnnn" of one.
bool IsCatalogueSystem(const QString &aName)
{
    if (!GlobalProjectionsManager().CheckProjectionFiles(false))
        return false;
    const QString name = TCoordinateTransformer::ResolveSystemName(aName);
    return !name.isEmpty() && GlobalProjectionsManager().GetProjectionDataByName(name).HasData();
}

bool IsKnownSystem(const QString &aName)
{
    return IsBuiltInSystem(aName) || IsCatalogueSystem(aName);
}

// One point from one system into another. Two systems the built-in transformer knows go through
// it alone (geographic WGS 84 at either end through its own WGS 84 entries); any other pair goes
// through the configurable transformer with the catalogue's definitions. A mover of the reverse
// pair checks every result (see PlacePoint).
class TPointMover : public ICoordinateTransformer
{
public:
    // The reverse mover only checks results: it may take the built-in transformer's double
    // evaluation of the geographic ends, which stays within 0.1 mm of the one giving results.
    TPointMover(const QString &aFrom, const QString &aTo, bool aWithReverse = true)
        : FFromGeo(aFrom == GeographicName), FToGeo(aTo == GeographicName), FCheckOnly(!aWithReverse)
    {
        if (aWithReverse) {
            FReverse = std::make_unique<TPointMover>(aTo, aFrom, false);
            if (!FReverse->Ok())
                return;
        }
        if (!IsBuiltInSystem(aFrom) || !IsBuiltInSystem(aTo)) {
            FCatalogue = std::make_unique<TCoordinateTransformer>();
            FOk = FCatalogue->SetProjections(aFrom, aTo);
            FFromGeo = FCatalogue->Get_SourceIsLatLon();
            FToGeo = FCatalogue->Get_TargetIsLatLon();
            return;
        }
        const QString from = FFromGeo ? aTo : aFrom;
        const QString to = FToGeo ? aFrom : aTo;
        FOk = FFromGeo && FToGeo ? true : FTransformer.SetProjections(from, to);
    }

    bool Ok() const { return FOk && (!FReverse || FReverse->Ok()); }
    /// \brief Place may run on several threads at once: only the built-in formulas, which
    /// keep no state between points, are used (the catalogue's PROJ objects are not shared).
    bool SafeOnThreads() const { return !FCatalogue && (!FReverse || FReverse->SafeOnThreads()); }
    /// \brief Points stay as they are (geographic WGS 84 at both ends).
    bool Identity() const { return !FCatalogue && FFromGeo && FToGeo; }
    bool ToGeographic() const { return FToGeo; }
    bool FromGeographic() const { return FFromGeo; }
    QString Error() const
    {
        if (FCatalogue && !FCatalogue->Get_LastError().isEmpty())
            return FCatalogue->Get_LastError();
        return FReverse ? FReverse->Error() : QString();
    }
    QString Warning() const
    {
        if (FCatalogue)
            return FCatalogue->Get_Warning();
        return FFromGeo && FToGeo ? QString() : FTransformer.Get_CorrectionsMessage();
    }

    /// The point moved and checked against the reverse pair.
    TPlacement Place(double aE, double aN, double &aE2, double &aN2)
    {
        return PlacePoint(*this, *FReverse, FFromGeo, aE, aN, aE2, aN2);
    }

    bool Transform(double aE, double aN, double &aE2, double &aN2) override
    {
        if (FCatalogue)
            return FCatalogue->Transform(aE, aN, aE2, aN2);
        if (FFromGeo && FToGeo) {
            aE2 = aE;
            aN2 = aN;
            return true;
        }
        if (FFromGeo) // latitude and northing first
            return FCheckOnly ? FTransformer.WGS84toLocalFast(aN, aE, aN2, aE2)
                              : FTransformer.WGS84toLocal(aN, aE, aN2, aE2);
        if (FToGeo)
            return FCheckOnly ? FTransformer.LocalToWGS84Fast(aN, aE, aN2, aE2)
                              : FTransformer.LocalToWGS84(aN, aE, aN2, aE2);
        return FTransformer.Transform(aE, aN, aE2, aN2);
    }

private:
    bool FFromGeo, FToGeo;
    bool FCheckOnly;
    bool FOk = false;
    TSimpleCoordinateTransformer FTransformer;
    std::unique_ptr<TCoordinateTransformer> FCatalogue;
    std::unique_ptr<TPointMover> FReverse;
};

// The rectangle of projected coordinates the catalogue gives a system (the built-in systems
// have entries there too); a point outside it is still transformed, with a warning, since the
// formulas hold a little beyond it and surveys at a zone's edge use the neighbouring zone.
class TSystemArea
{
public:
    explicit TSystemArea(const QString &aName)
    {
        if (!GlobalProjectionsManager().CheckProjectionFiles(false))
            return;
        QString name = TCoordinateTransformer::ResolveSystemName(aName);
        TProjectionData data = GlobalProjectionsManager().GetProjectionDataByName(name);
        if (!data.HasData() && name.endsWith(QLatin1String(" ETRF89")))
            data = GlobalProjectionsManager().GetProjectionDataByName(name.chopped(7)); // the same area on either frame
        if (!data.HasData() || data.IsLatLon() || data.MinProjectedN >= data.MaxProjectedN
            || data.MinProjectedE >= data.MaxProjectedE)
            return;
        FData = data;
        FKnown = true;
    }

    bool Contains(double aE, double aN) const
    {
        return !FKnown
               || (aN >= FData.MinProjectedN && aN <= FData.MaxProjectedN && aE >= FData.MinProjectedE
                   && aE <= FData.MaxProjectedE);
    }

    QString Describe() const
    {
        return QStringLiteral("E %1 .. %2, N %3 .. %4")
            .arg(InvariantFloatToStr(FData.MinProjectedE), InvariantFloatToStr(FData.MaxProjectedE),
                 InvariantFloatToStr(FData.MinProjectedN), InvariantFloatToStr(FData.MaxProjectedN));
    }

private:
    TProjectionData FData;
    bool FKnown = false;
};

// A number of a point; false for text that is none, and for one beyond the range of a double
// (which would otherwise end the whole command).
bool ReadNumber(const QString &aText, double &aValue)
{
    if (!IsFloatStr(aText))
        return false;
    try {
        aValue = InvariantStrToFloat(aText);
    } catch (const EOverflow &) {
        return false;
    }
    return true;
}

// The fields of a line between runs of blanks and tabs (other white space stays in its field).
QStringList SplitAtBlanks(const QString &aLine)
{
    QStringList fields;
    const qsizetype size = aLine.size();
    qsizetype start = -1;
    for (qsizetype i = 0; i <= size; ++i) {
        const bool blank = i == size || aLine.at(i) == QLatin1Char(' ') || aLine.at(i) == QLatin1Char('\t');
        if (!blank) {
            if (start < 0)
                start = i;
        } else if (start >= 0) {
            fields << aLine.mid(start, i - start);
            start = -1;
        }
    }
    return fields;
}

struct TCounts
{
    qint64 Read = 0, Written = 0, Failed = 0, OutsideArea = 0, OutsideTargetArea = 0;
};

// Points outside their system's area reported one by one; past this many only counted, so that
// a whole file given in the wrong zone does not bury the other messages.
constexpr qint64 MaxAreaWarnings = 100;

QString PointFailure(qint64 aLineNo, TPlacement aPlacement)
{
    switch (aPlacement) {
    case TPlacement::OutsideDomain:
        return TranslateUserMsg(QStringLiteral("msgTransformOutsideDomain"),
                                QStringLiteral("Wiersz %1: współrzędne geograficzne poza zakresem (długość od -180 do 180, "
                                               "szerokość od -90 do 90)."))
            .arg(aLineNo);
    case TPlacement::NotInvertible:
        return TranslateUserMsg(QStringLiteral("msgTransformNotInvertible"),
                                QStringLiteral("Wiersz %1: punktu nie można umieścić w układzie docelowym (przeliczony z "
                                               "powrotem nie wraca na miejsce; punkt leży daleko poza obszarem układu)."))
            .arg(aLineNo);
    default:
        return TranslateUserMsg(QStringLiteral("msgTransformPointFailed"),
                                QStringLiteral("Wiersz %1: punktu nie można przeliczyć."))
            .arg(aLineNo);
    }
}

// A bar on the error stream that follows the position in an input file of known size.
class TProgressBar
{
public:
    TProgressBar(QTextStream &aErr, const QFile *aFile) : FErr(aErr), FFile(aFile) {}
    /// \brief Clears the bar from the line.
    void Finish()
    {
        if (FShown >= 0)
            FErr << '\r' << QString(Width + 8, QLatin1Char(' ')) << '\r';
        FShown = -1;
    }

    void Update()
    {
        if (!FFile || FFile->size() <= 0 || (++FCalls & 1023) != 0)
            return;
        const int percent = static_cast<int>(qMin<qint64>(100, FFile->pos() * 100 / FFile->size()));
        if (percent == FShown)
            return;
        FShown = percent;
        const int filled = percent * Width / 100;
        FErr << "\r[" << QString(filled, QLatin1Char('#')) << QString(Width - filled, QLatin1Char(' ')) << "] "
             << percent << '%';
        FErr.flush();
    }

private:
    static constexpr int Width = 40;
    QTextStream &FErr;
    const QFile *FFile;
    quint32 FCalls = 0;
    int FShown = -1;
};

// One number of a plain line: a sign, digits with an optional "." and an optional exponent, as
// IsFloatStr accepts them (without blanks and decimal commas, which take the general way), read
// as InvariantStrToFloat reads it. False for anything else, and for a number beyond the range
// of a double, so that the general way decides what becomes of it.
bool ReadPlainNumber(std::string_view aText, double &aValue)
{
    const char *p = aText.data(), *end = p + aText.size();
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-'))
        negative = *p++ == '-';
    const char *const start = p;
    int digits = 0;
    while (p != end && *p >= '0' && *p <= '9')
        ++p, ++digits;
    if (p != end && *p == '.')
        for (++p; p != end && *p >= '0' && *p <= '9'; ++p)
            ++digits;
    if (digits == 0)
        return false;
    if (p != end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p != end && (*p == '+' || *p == '-'))
            ++p;
        int expDigits = 0;
        while (p != end && *p >= '0' && *p <= '9')
            ++p, ++expDigits;
        if (expDigits == 0)
            return false;
    }
    if (p != end)
        return false;
    double value = 0;
    const auto res = std::from_chars(start, end, value, std::chars_format::general);
    if (res.ec != std::errc() || res.ptr != end)
        return false;
    aValue = negative ? -value : value;
    return true;
}

// The output, gathered as UTF-8 and handed on in large blocks: straight to the output device
// when the stream writes UTF-8 to one, else through the stream (a text in memory).
class TLineOutput
{
public:
    explicit TLineOutput(QTextStream &aOut) : FOut(aOut)
    {
        FOut.flush();
        if (FOut.device() && FOut.encoding() == QStringConverter::Utf8)
            FDevice = FOut.device();
        FBuffer.reserve(BlockSize + 1024);
    }

    std::string &Buffer() { return FBuffer; }
    void Append(const QString &aText) { FBuffer += aText.toUtf8().toStdString(); }
    void Written()
    {
        if (FBuffer.size() >= BlockSize)
            Flush();
    }
    void Flush()
    {
        if (FBuffer.empty())
            return;
        if (FDevice) {
            if (FDevice->write(FBuffer.data(), qint64(FBuffer.size())) != qint64(FBuffer.size()))
                FFailed = true;
        } else {
            FOut << QString::fromUtf8(FBuffer.data(), qsizetype(FBuffer.size()));
        }
        FBuffer.clear();
    }
    /// \brief Hands on the rest, through to a file's own buffer.
    void Finish()
    {
        Flush();
        if (auto *file = qobject_cast<QFileDevice *>(FDevice); file && !file->flush())
            FFailed = true;
    }
    /// \brief A write to the device failed.
    bool Failed() const { return FFailed; }

private:
    static constexpr size_t BlockSize = 1 << 16;
    QTextStream &FOut;
    QIODevice *FDevice = nullptr;
    std::string FBuffer;
    bool FFailed = false;
};

// The lines of the input as UTF-8 bytes, without their "\n" (and a "\r" before it), as the
// stream would give them: read in large blocks from its device when it has one, else line by
// line from the stream (a text in memory).
class TLineInput
{
public:
    explicit TLineInput(QTextStream &aIn) : FIn(aIn)
    {
        if (FIn.device() && FIn.encoding() == QStringConverter::Utf8 && FIn.pos() == 0)
            FDevice = FIn.device();
    }

    /// \brief The next line; false at the end of the input.
    bool Next(std::string_view &aLine)
    {
        if (!FDevice) {
            if (!FIn.readLineInto(&FLine))
                return false;
            FLineBytes = FLine.toUtf8().toStdString();
            aLine = FLineBytes;
            return true;
        }
        for (;;) {
            const size_t nl = FBlock.find('\n', FPos);
            if (nl != std::string::npos) {
                aLine = Cut(FPos, nl);
                FPos = nl + 1;
                return true;
            }
            if (FAtEnd) {
                if (FPos >= FBlock.size())
                    return false;
                aLine = Cut(FPos, FBlock.size());
                FPos = FBlock.size();
                return true;
            }
            FBlock.erase(0, FPos);
            FPos = 0;
            const size_t kept = FBlock.size();
            FBlock.resize(kept + BlockSize);
            const qint64 got = FDevice->read(FBlock.data() + kept, qint64(BlockSize));
            FBlock.resize(kept + size_t(std::max<qint64>(got, 0)));
            if (got <= 0)
                FAtEnd = true;
        }
    }

private:
    std::string_view Cut(size_t aFrom, size_t aTo)
    {
        if (aTo > aFrom && FBlock[aTo - 1] == '\r')
            --aTo;
        std::string_view line = std::string_view(FBlock).substr(aFrom, aTo - aFrom);
        if (FFirst) {
            FFirst = false;
            if (line.substr(0, 3) == "\xEF\xBB\xBF") // the stream leaves out a byte-order mark
                line.remove_prefix(3);
        }
        return line;
    }

    static constexpr size_t BlockSize = 1 << 16;
    QTextStream &FIn;
    QIODevice *FDevice = nullptr;
    QString FLine;
    std::string FLineBytes, FBlock;
    size_t FPos = 0;
    bool FAtEnd = false, FFirst = true;
};

// One line of the input between reading and writing.
struct TLineJob
{
    enum TKind { Echo, Unreadable, Point };
    TKind Kind = Echo;
    qint64 LineNo = 0;
    bool HasHeight = false;
    double E = 0, N = 0, H = 0, E2 = 0, N2 = 0;
    TPlacement Placement = TPlacement::Failed;
    QString Text; // the line (Echo) or its trimmed text (Unreadable)
};

// Reads one line into aJob. A plain line (ASCII numbers between blanks and tabs) is read
// without a text object; any other line goes the general way, which gives a plain line the
// same result.
void ReadLineJob(std::string_view aBytes, QStringDecoder &aDecoder, TLineJob &aJob)
{
    bool plain = true;
    for (const char c : aBytes)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == ' ' || c == '\t' || c == 'e' || c == 'E')) {
            plain = false;
            break;
        }
    if (plain) {
        // The fields between blanks and tabs.
        std::string_view fields[3];
        int fieldCount = 0;
        size_t i = 0;
        while (i < aBytes.size() && fieldCount <= 3) {
            while (i < aBytes.size() && (aBytes[i] == ' ' || aBytes[i] == '\t'))
                ++i;
            if (i == aBytes.size())
                break;
            const size_t start = i;
            while (i < aBytes.size() && aBytes[i] != ' ' && aBytes[i] != '\t')
                ++i;
            if (fieldCount < 3)
                fields[fieldCount] = aBytes.substr(start, i - start);
            ++fieldCount;
        }
        if ((fieldCount == 2 || fieldCount == 3) && ReadPlainNumber(fields[0], aJob.E) && ReadPlainNumber(fields[1], aJob.N)
            && (fieldCount == 2 || ReadPlainNumber(fields[2], aJob.H))) {
            aJob.Kind = TLineJob::Point;
            aJob.HasHeight = fieldCount == 3;
            return;
        }
    }

    // The general way.
    const QString line = aDecoder.decode(QByteArrayView(aBytes.data(), qsizetype(aBytes.size())));
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#'))) {
        aJob.Kind = TLineJob::Echo;
        aJob.Text = line;
        return;
    }
    const QStringList fieldTexts = SplitAtBlanks(trimmed);
    aJob.HasHeight = fieldTexts.size() == 3;
    if ((fieldTexts.size() == 2 || aJob.HasHeight) && ReadNumber(fieldTexts.at(0), aJob.E) && ReadNumber(fieldTexts.at(1), aJob.N)
        && (!aJob.HasHeight || ReadNumber(fieldTexts.at(2), aJob.H))) {
        aJob.Kind = TLineJob::Point;
        return;
    }
    aJob.Kind = TLineJob::Unreadable;
    aJob.Text = trimmed;
}

// Threads that share the placing of each batch, started once for the whole input.
class TPlacingThreads
{
public:
    explicit TPlacingThreads(size_t aCount)
    {
        for (size_t i = 1; i < aCount; ++i)
            FThreads.emplace_back([this, i] { Work(i); });
    }
    ~TPlacingThreads()
    {
        {
            std::lock_guard<std::mutex> lock(FLock);
            FStop = true;
        }
        FStart.notify_all();
        for (std::thread &thread : FThreads)
            thread.join();
    }
    TPlacingThreads(const TPlacingThreads &) = delete;
    TPlacingThreads &operator=(const TPlacingThreads &) = delete;

    size_t Count() const { return FThreads.size() + 1; }

    /// \brief Runs aSlice(k) for k = 0 .. Count() - 1, slice 0 on the calling thread; returns
    /// when every slice is done.
    void Run(const std::function<void(size_t)> &aSlice)
    {
        {
            std::lock_guard<std::mutex> lock(FLock);
            FSlice = &aSlice;
            FPending = FThreads.size();
            ++FGeneration;
        }
        FStart.notify_all();
        std::exception_ptr failure;
        try {
            aSlice(0);
        } catch (...) {
            failure = std::current_exception(); // passed on once the other slices are done with aSlice
        }
        {
            std::unique_lock<std::mutex> lock(FLock);
            FDone.wait(lock, [this] { return FPending == 0; });
            FSlice = nullptr;
            if (!failure)
                failure = std::exchange(FFailure, nullptr);
        }
        if (failure)
            std::rethrow_exception(failure);
    }

private:
    void Work(size_t aIndex)
    {
        quint64 seen = 0;
        for (;;) {
            const std::function<void(size_t)> *slice = nullptr;
            {
                std::unique_lock<std::mutex> lock(FLock);
                FStart.wait(lock, [&] { return FStop || FGeneration != seen; });
                if (FStop)
                    return;
                seen = FGeneration;
                slice = FSlice;
            }
            std::exception_ptr failure;
            try {
                (*slice)(aIndex);
            } catch (...) {
                failure = std::current_exception();
            }
            std::lock_guard<std::mutex> lock(FLock);
            if (failure && !FFailure)
                FFailure = failure;
            if (--FPending == 0)
                FDone.notify_one();
        }
    }

    std::vector<std::thread> FThreads;
    std::mutex FLock;
    std::condition_variable FStart, FDone;
    const std::function<void(size_t)> *FSlice = nullptr;
    size_t FPending = 0;
    quint64 FGeneration = 0;
    bool FStop = false;
    std::exception_ptr FFailure;
};

// Places the points of aJobs. The built-in systems' formulas keep no state between points, so
// a large batch is shared among threads (each point gives the same result on any thread); the
// catalogue's transformer works on one thread, and so does a pair of identical systems, which
// has nothing to compute.
void PlaceJobs(TPointMover &aMover, std::vector<TLineJob> &aJobs, size_t aCount,
               std::unique_ptr<TPlacingThreads> &aThreads)
{
    const auto placeRange = [&](size_t aFrom, size_t aTo) {
        for (size_t i = aFrom; i < aTo; ++i) {
            TLineJob &job = aJobs[i];
            if (job.Kind == TLineJob::Point)
                job.Placement = aMover.Place(job.E, job.N, job.E2, job.N2);
        }
    };
    constexpr size_t MinPerThread = 2048;
    if (!aThreads && aMover.SafeOnThreads() && !aMover.Identity() && aCount >= 2 * MinPerThread) {
        const size_t count = std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()), 8);
        if (count > 1)
            aThreads = std::make_unique<TPlacingThreads>(count);
    }
    if (!aThreads || aCount < 2 * MinPerThread) {
        placeRange(0, aCount);
        return;
    }
    const size_t share = (aCount + aThreads->Count() - 1) / aThreads->Count();
    aThreads->Run([&](size_t aSlice) { placeRange(std::min(aCount, aSlice * share), std::min(aCount, (aSlice + 1) * share)); });
}

// Transforms every line of aIn into aOut; reports failed points to aErr. Lines go in batches:
// read, placed, then written with their messages in the order of the input.
bool TransformLines(QTextStream &aIn, QTextStream &aOut, QTextStream &aErr, TPointMover &aMover, const TSystemArea &aArea,
                    const QString &aFrom, const TSystemArea &aTargetArea, const QString &aTo, TCounts &aCounts,
                    TProgressBar &aProgress)
{
    const int decimals = aMover.ToGeographic() ? 9 : 4;
    qint64 lineNo = 0;
    TLineInput input(aIn);
    TLineOutput output(aOut);
    std::string &out = output.Buffer();
    // Each line decoded on its own (a line never splits a character); a byte-order mark the
    // stream leaves out was taken off the input already, any other stays a character.
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    constexpr size_t BatchSize = 16384;
    std::vector<TLineJob> jobs(BatchSize);
    std::unique_ptr<TPlacingThreads> threads;
    std::string_view bytes;
    bool more = true;
    while (more) {
        size_t count = 0;
        while (count < BatchSize && (more = input.Next(bytes))) {
            TLineJob &job = jobs[count++];
            job.LineNo = ++lineNo;
            job.Text.clear();
            aProgress.Update();
            ReadLineJob(bytes, decoder, job);
        }
        PlaceJobs(aMover, jobs, count, threads);
        for (size_t i = 0; i < count; ++i) {
            const TLineJob &job = jobs[i];
            if (job.Kind == TLineJob::Echo) {
                output.Append(job.Text);
                out += '\n';
                output.Written();
                continue;
            }
            ++aCounts.Read;
            if (job.Kind == TLineJob::Unreadable || job.Placement != TPlacement::Placed) {
                ++aCounts.Failed;
                out += "* *\n";
                if (job.Kind == TLineJob::Point)
                    aErr << PointFailure(job.LineNo, job.Placement);
                else
                    aErr << TranslateUserMsg(QStringLiteral("msgTransformLineUnreadable"),
                                             QStringLiteral("Wiersz %1: oczekiwano \"E N [H]\", jest \"%2\"."))
                                .arg(job.LineNo)
                                .arg(job.Text.left(200));
                aErr << '\n';
                output.Written();
                continue;
            }
            if (!aArea.Contains(job.E, job.N)) {
                if (++aCounts.OutsideArea <= MaxAreaWarnings)
                    aErr << TranslateUserMsg(QStringLiteral("msgTransformOutsideArea"),
                                             QStringLiteral("Wiersz %1: punkt leży poza obszarem układu \"%2\" (%3); przeliczono "
                                                            "go mimo to. Czy to na pewno ten układ?"))
                                .arg(job.LineNo)
                                .arg(aFrom, aArea.Describe())
                         << '\n';
            } else if (!aTargetArea.Contains(job.E2, job.N2) && ++aCounts.OutsideTargetArea <= MaxAreaWarnings) {
                // A point its own system holds may still land where the target system is not
                // meant to be used (a zone of 2000 far from its meridian).
                aErr << TranslateUserMsg(QStringLiteral("msgTransformOutsideTargetArea"),
                                         QStringLiteral("Wiersz %1: przeliczony punkt leży poza obszarem układu \"%2\" "
                                                        "(%3); zapisano go mimo to. Czy to na pewno ten układ?"))
                            .arg(job.LineNo)
                            .arg(aTo, aTargetArea.Describe())
                     << '\n';
            }
            char number[InvariantFloatCharsFSize];
            out.append(number, InvariantFloatToCharsF(job.E2, decimals, number));
            out += ' ';
            out.append(number, InvariantFloatToCharsF(job.N2, decimals, number));
            if (job.HasHeight) {
                out += ' ';
                out.append(number, InvariantFloatToCharsF(job.H, 4, number));
            }
            out += '\n';
            ++aCounts.Written;
            output.Written();
        }
    }
    output.Finish();
    return !output.Failed();
}

} // namespace

int RunTransformCommand(const QStringList &aArgs, QTextStream &aIn, QTextStream &aOut, QTextStream &aErr,
                        bool aProgressOnErr)
{
    QString from, to;
    QStringList paths;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < aArgs.size(); ++i) {
        const QString &arg = aArgs.at(i);
        if (!optionsEnded && (arg == QLatin1String("--help") || arg == QLatin1String("-h"))) {
            aOut << Usage() << '\n';
            aOut.flush();
            return cxOk;
        }
        if (!optionsEnded && arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && (arg == QLatin1String("--from") || arg == QLatin1String("--to"))) {
            if (i + 1 >= aArgs.size()) {
                aErr << TranslateUserMsg(QStringLiteral("msgTransformOptionValue"), QStringLiteral("Opcja %1 wymaga nazwy układu."))
                            .arg(arg)
                     << '\n';
                return cxUsage;
            }
            (arg == QLatin1String("--from") ? from : to) = aArgs.at(++i);
            continue;
        }
        if (!optionsEnded && (arg.startsWith(QLatin1String("--from=")) || arg.startsWith(QLatin1String("--to=")))) {
            const qsizetype eq = arg.indexOf(QLatin1Char('='));
            (arg.startsWith(QLatin1String("--from=")) ? from : to) = arg.mid(eq + 1);
            continue;
        }
        if (!optionsEnded && arg.startsWith(QLatin1Char('-')) && arg != QLatin1String("-")) {
            aErr << TranslateUserMsg(QStringLiteral("msgTransformUnknownOption"), QStringLiteral("Nieznana opcja: %1"))
                        .arg(arg)
                 << '\n'
                 << ShortUsage() << '\n';
            return cxUsage;
        }
        paths << arg;
    }
    if (from.isEmpty() || to.isEmpty()) {
        aErr << TranslateUserMsg(QStringLiteral("msgTransformFromAndTo"),
                                 QStringLiteral("Podaj układ punktów (--from) i układ wyniku (--to)."))
             << '\n'
             << ShortUsage() << '\n';
        return cxUsage;
    }
    if (paths.size() > 2) {
        aErr << TranslateUserMsg(QStringLiteral("msgTransformTooManyPaths"),
                                 QStringLiteral("Za dużo argumentów: najwyżej plik wejściowy i plik wyjściowy."))
             << '\n'
             << ShortUsage() << '\n';
        return cxUsage;
    }
    for (const QString &name : {from, to})
        if (!IsKnownSystem(name)) {
            aErr << TranslateUserMsg(QStringLiteral("msgTransformUnknownSystem"),
                                     QStringLiteral("Nieznany układ współrzędnych \"%1\". Znane układy: %2."))
                        .arg(name, KnownSystemsText())
                 << '\n';
            return cxUsage;
        }

    TPointMover mover(from, to);
    if (!mover.Ok()) {
        aErr << TranslateUserMsg(QStringLiteral("msgTransformNotPossible"),
                                 QStringLiteral("Nie można przeliczać z układu \"%1\" do układu \"%2\"."))
                    .arg(from, to)
             << '\n';
        if (!mover.Error().isEmpty())
            aErr << mover.Error() << '\n';
        return cxUsage;
    }
    const QString warning = mover.Warning();
    if (!warning.isEmpty())
        aErr << warning << '\n';

    const QString inPath = paths.value(0), outPath = paths.value(1);
    QFile inFile;
    std::unique_ptr<QTextStream> inStream;
    if (!inPath.isEmpty() && inPath != QLatin1String("-")) {
        inFile.setFileName(inPath);
        if (!QFileInfo(inPath).isFile() || !inFile.open(QIODevice::ReadOnly | QIODevice::Text)) {
            aErr << TranslateUserMsg(QStringLiteral("msgTransformCannotRead"), QStringLiteral("Nie można odczytać pliku \"%1\"."))
                        .arg(inPath)
                 << '\n';
            return cxNoInput;
        }
        inStream = std::make_unique<QTextStream>(&inFile);
        inStream->setEncoding(QStringConverter::Utf8);
    }
    QTextStream &in = inStream ? *inStream : aIn;
    // Writing over the input would replace the points being read: refused before anything is written.
    if (inStream && !outPath.isEmpty() && outPath != QLatin1String("-") && SameExistingFile(inPath, outPath)) {
        aErr << OutputIsInputMessage(outPath, inPath) << '\n';
        aErr.flush();
        return cxUsage;
    }

    auto cannotWrite = [&]() {
        aErr << TranslateUserMsg(QStringLiteral("msgTransformCannotWrite"), QStringLiteral("Nie można zapisać pliku \"%1\"."))
                    .arg(outPath)
             << '\n';
        return cxCantCreate;
    };
    const TSystemArea area(from), targetArea(to);
    TCounts counts;
    TProgressBar progress(aErr, aProgressOnErr && inStream ? &inFile : nullptr);
    if (!outPath.isEmpty() && outPath != QLatin1String("-")) {
        // Written beside the target and renamed over it when complete; only a regular file is replaced.
        const QFileInfo target(outPath);
        if (target.exists() && !target.isFile())
            return cannotWrite();
        QSaveFile outFile(outPath);
        if (!outFile.open(QIODevice::WriteOnly | QIODevice::Text))
            return cannotWrite();
        QTextStream out(&outFile);
        out.setEncoding(QStringConverter::Utf8);
        const bool written = TransformLines(in, out, aErr, mover, area, from, targetArea, to, counts, progress);
        out.flush();
        if (!written || out.status() != QTextStream::Ok || !outFile.commit()) {
            progress.Finish();
            return cannotWrite();
        }
    } else {
        TransformLines(in, aOut, aErr, mover, area, from, targetArea, to, counts, progress);
        aOut.flush();
    }
    progress.Finish();
    aErr << TranslateUserMsg(QStringLiteral("msgTransformSummary"),
                             QStringLiteral("Punktów odczytanych: %1, przeliczonych: %2, pominiętych: %3."))
                .arg(counts.Read)
                .arg(counts.Written)
                .arg(counts.Failed)
         << '\n';
    if (counts.OutsideArea > 0)
        aErr << TranslateUserMsg(QStringLiteral("msgTransformOutsideAreaCount"),
                                 QStringLiteral("Punktów poza obszarem układu \"%1\": %2."))
                    .arg(from)
                    .arg(counts.OutsideArea)
             << '\n';
    if (counts.OutsideTargetArea > 0)
        aErr << TranslateUserMsg(QStringLiteral("msgTransformOutsideTargetAreaCount"),
                                 QStringLiteral("Przeliczonych punktów poza obszarem układu \"%1\": %2."))
                    .arg(to)
                    .arg(counts.OutsideTargetArea)
             << '\n';
    aErr.flush();
    return counts.Failed > 0 ? cxPartial : cxOk;
}

bool SameExistingFile(const QString &aFirst, const QString &aSecond)
{
    struct stat first {}, second {};
    if (::stat(QFile::encodeName(aFirst).constData(), &first) != 0
        || ::stat(QFile::encodeName(aSecond).constData(), &second) != 0)
        return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

QString OutputIsInputMessage(const QString &aOutput, const QString &aInput)
{
    return TranslateUserMsg(QStringLiteral("msgCliOutputIsInput"),
                            QStringLiteral("Plik wynikowy \"%1\" jest plikiem wejściowym \"%2\": zapis zastąpiłby dane, "
                                           "które są czytane. Podaj inną nazwę pliku wynikowego."))
        .arg(aOutput, aInput);
}

bool IsKnownCoordinateSystem(const QString &aName)
{
    return IsKnownSystem(aName);
}

QString KnownCoordinateSystemsText()
{
    return KnownSystemsText();
}

namespace {

// The catalogue name and EPSG code a system name stands for.
void IdentifySystem(const QString &aName, QString &aCatalogueName, int &aEpsg)
{
    static const QRegularExpression epsg(QStringLiteral("^EPSG:(\\d+)$"), QRegularExpression::CaseInsensitiveOption);
    aEpsg = 0;
    aCatalogueName = aName;
    if (aCatalogueName.endsWith(QLatin1String(" ETRF89")))
        aCatalogueName.chop(7);
    if (const auto match = epsg.match(aName); match.hasMatch())
        aEpsg = match.captured(1).toInt();
    if (!GlobalProjectionsManager().CheckProjectionFiles(false))
        return;
    const QString resolved = TCoordinateTransformer::ResolveSystemName(aCatalogueName);
    if (resolved.isEmpty())
        return;
    const TProjectionData data = GlobalProjectionsManager().GetProjectionDataByName(resolved);
    if (!data.HasData())
        return;
    aCatalogueName = data.Name;
    if (data.EPSGcode != 0)
        aEpsg = data.EPSGcode;
}

} // namespace

bool SameCoordinateSystem(const QString &aFirst, const QString &aSecond)
{
    if (aFirst == aSecond)
        return true;
    QString firstName, secondName;
    int firstEpsg = 0, secondEpsg = 0;
    IdentifySystem(aFirst, firstName, firstEpsg);
    IdentifySystem(aSecond, secondName, secondEpsg);
    return firstName == secondName || (firstEpsg != 0 && firstEpsg == secondEpsg);
}
