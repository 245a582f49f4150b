// The LandXML reader: the element walk over the pull reader, surfaces, horizontal alignments
// and profiles placed on them.
#include "CadModelLandXMLReader.h"

#include "BlockArena.h"
#include "CadModelGeometryProcessTools.h"
#include "CadModelImplBatch.h"
#include "CadModelImplCurves.h"
#include "CadModelImplDocument.h"
#include "CadModelImplEntity.h"
#include "CadModelToolsEx.h"
#include "InvariantFloatChars.h"
#include "InvariantNumbers.h"
#include "Lang.h"
#include "RvxGeometry.h"
#include "RvxUtils.h"
#include "XmlSaxReader.h"

#include <QFileInfo>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <numbers>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

constexpr double LxTwoPi = 2 * std::numbers::pi;
// Vertices of an alignment closer than this are one vertex (metres).
constexpr double LxGap = 0.01;
// Bounds of the polylines drawn for one clothoid or one parabolic vertical curve.
constexpr int LxMaxCurvePoints = 10000;
constexpr double LxMaxCurveLength = 1e6;

/// Ends the reading: the message already names the file, the line and the element.
class ELandXmlStop
{
public:
    explicit ELandXmlStop(QString aText) : Text(std::move(aText)) {}
    QString Text;
};

/// One vertical profile while it is read: vertices (station, elevation) and what each carries.
struct TLxProfileVertex {
    enum TKind { Plain, Circular, Parabolic };
    double Station = 0;
    double Elevation = 0;
    TKind Kind = Plain;
    double Radius = 0;
    double Length = 0;
    quint32 Line = 0;
};

struct TLxProfile {
    QString Name;
    quint32 Line = 0;
    std::vector<TLxProfileVertex> Vertices;
};

/// A name against a literal: the length is known, so that the compare is a few instructions.
template <size_t N>
bool LxSame(std::string_view a, const char (&b)[N])
{
    return a.size() == N - 1 && std::memcmp(a.data(), b, N - 1) == 0;
}

/// Splits on ASCII blanks; false when there are more than aMax fields.
int LxSplitBlanks(std::string_view aText, std::string_view *aFields, int aMax)
{
    int n = 0;
    size_t i = 0;
    while (i < aText.size()) {
        while (i < aText.size() && static_cast<unsigned char>(aText[i]) <= ' ')
            ++i;
        if (i >= aText.size())
            break;
        const size_t start = i;
        while (i < aText.size() && static_cast<unsigned char>(aText[i]) > ' ')
            ++i;
        if (n == aMax)
            return aMax + 1;
        aFields[n++] = aText.substr(start, i - start);
    }
    return n;
}

/// Exactly three blank-separated identifiers that are all numbers as the point table keys them
/// (digits, no leading zero, at most nine): their texts and values. False for anything else,
/// which the general way then reads.
bool LxSplitNumberedIds(std::string_view aText, std::string_view (&aIds)[3], quint32 (&aNumbers)[3])
{
    const char *p = aText.data();
    const char *const end = p + aText.size();
    for (int k = 0; k < 3; ++k) {
        while (p != end && static_cast<unsigned char>(*p) <= ' ')
            ++p;
        const char *const start = p;
        // Ten digits are enough to tell a number too long.
        const char *const stop = end - p > 10 ? p + 10 : end;
        quint32 v = 0;
        unsigned d;
        while (p != stop && (d = unsigned(static_cast<unsigned char>(*p)) - unsigned('0')) <= 9) {
            v = v * 10 + d;
            ++p;
        }
        const size_t len = size_t(p - start);
        if (len == 0 || len > 9 || (len > 1 && *start == '0') || (p != end && static_cast<unsigned char>(*p) > ' '))
            return false;
        aIds[k] = std::string_view(start, len);
        aNumbers[k] = v;
    }
    while (p != end && static_cast<unsigned char>(*p) <= ' ')
        ++p;
    return p == end;
}

bool LxParseNumber(std::string_view aText, double &aValue)
{
    if (aText.empty())
        return false;
    if (aText.front() == '+')
        aText.remove_prefix(1);
    // Coordinates are mostly plain decimals, perhaps negative.
    const bool negative = aText.front() == '-';
    if (double value = 0; ParseInvariantPlainDecimal(negative ? aText.substr(1) : aText, value)) {
        aValue = negative ? -value : value;
        return true;
    }
    const auto [end, ec] = std::from_chars(aText.data(), aText.data() + aText.size(), aValue);
    return ec == std::errc() && end == aText.data() + aText.size() && std::isfinite(aValue);
}

/// The points of one surface definition by identifier. Identifiers are nearly always the
/// numbers 1, 2, 3 ...: those index pages of 4096 points (no hashing, no node per point, and no
/// copy as the table grows: a surface of a million points would otherwise move its table again
/// and again); any other text goes to a hash map. Only pages that points fall in are made, and
/// a page's points are written only where there are points. The table grows only as far as the
/// points read justify, so a single huge number cannot make it huge.
class TLxPointDictionary
{
public:
    /// False when aId is there already.
    bool Add(std::string_view aId, const TCadPoint3D &aPoint)
    {
        quint32 n = 0;
        if (Number(aId, n) && n < 4 * (FCount + 65536)) {
            const size_t page = n / PageSlots, slot = n % PageSlots;
            if (page >= FPages.size())
                FPages.resize(page + 1);
            if (!FPages[page])
                FPages[page].reset(new TPage); // the points stay unwritten until they come
            TPage &p = *FPages[page];
            const std::uint64_t bit = std::uint64_t(1) << (slot % 64);
            if (p.Present[slot / 64] & bit)
                return false;
            p.Present[slot / 64] |= bit;
            p.Coords[3 * slot] = aPoint.X;
            p.Coords[3 * slot + 1] = aPoint.Y;
            p.Coords[3 * slot + 2] = aPoint.Z;
            ++FCount;
            return true;
        }
        if (!FByText.emplace(std::string(aId), aPoint).second)
            return false;
        ++FCount;
        return true;
    }

    size_t Count() const noexcept { return FCount; }

    /// The point named aId into aPoint; false when there is none.
    bool Find(std::string_view aId, TCadPoint3D &aPoint) const
    {
        quint32 n = 0;
        return Number(aId, n) ? FindNumbered(n, aId, aPoint) : FindText(aId, aPoint);
    }

    /// The same for an identifier that spells the number aNumber (see Number).
    bool FindNumbered(quint32 aNumber, std::string_view aId, TCadPoint3D &aPoint) const
    {
        const size_t page = aNumber / PageSlots, slot = aNumber % PageSlots;
        if (page < FPages.size() && FPages[page] &&
            (FPages[page]->Present[slot / 64] & (std::uint64_t(1) << (slot % 64)))) {
            const double *c = FPages[page]->Coords + 3 * slot;
            aPoint = TCadPoint3D{c[0], c[1], c[2]};
            return true;
        }
        // A number too large for the pages when it came was kept by its text.
        return FindText(aId, aPoint);
    }

    /// Decimal digits without a leading zero (so that "07" and "7" stay different keys).
    static bool Number(std::string_view aId, quint32 &aValue)
    {
        if (aId.empty() || aId.size() > 9 || (aId.size() > 1 && aId.front() == '0'))
            return false;
        quint32 v = 0;
        for (char c : aId) {
            if (c < '0' || c > '9')
                return false;
            v = v * 10 + quint32(c - '0');
        }
        aValue = v;
        return true;
    }

private:
    bool FindText(std::string_view aId, TCadPoint3D &aPoint) const
    {
        if (FByText.empty())
            return false;
        const auto found = FByText.find(std::string(aId));
        if (found == FByText.end())
            return false;
        aPoint = found->second;
        return true;
    }

    static constexpr size_t PageSlots = 4096;
    struct TPage {
        std::uint64_t Present[PageSlots / 64] = {};
        double Coords[3 * PageSlots]; // X, Y, Z of each slot; read only where Present
    };
    std::vector<std::unique_ptr<TPage>> FPages;
    std::unordered_map<std::string, TCadPoint3D> FByText;
    size_t FCount = 0;
};

/// The faces of one surface definition, added to an entity list in file order as closed 3D
/// polylines written as 3DFACEs. A large surface has its faces made on further threads while
/// this one parses on: making a million entities, and fetching the memory they take, costs more
/// than parsing the file. Blocks of faces go to the makers in turn; whichever maker finishes the
/// block next in file order lists it, so that one thread at a time lists and the list keeps the
/// file's order. A small surface has each face made as it comes. Either way the list ends up
/// the same, and a reading stopped by an error keeps every face handed in before it.
class TLxFaceBuilder
{
public:
    /// aRoom: the faces expected at most; aCount is raised for each face made. aDocument is the
    /// list's document.
    TLxFaceBuilder(const std::shared_ptr<ICadModelEntities> &aList, const std::shared_ptr<ICadModelDocument> &aDocument,
                   size_t aRoom, qint64 &aCount)
        : FBatch(aList, aRoom), FCount(aCount)
    {
        // Only the model's own code may run on other threads: a list or a document of another
        // implementation (one that tells listeners, a CAD program's drawing) has each face made
        // here.
        const unsigned cores = std::thread::hardware_concurrency();
        if (aRoom >= ThreadedRoom && FBatch.ListsStraight() && dynamic_cast<CmDocument *>(aDocument.get()) &&
            cores > 1) {
            FFilling = NewBlock();
            // Makers beside the parse, one core each.
            const unsigned makers = std::min(MaxMakers, cores - 1);
            try {
                for (unsigned i = 0; i < makers; ++i)
                    FWorkers.emplace_back([this] { Work(); });
            } catch (...) {
                Finish();
                throw;
            }
        }
    }

    ~TLxFaceBuilder()
    {
        try {
            Finish();
        } catch (...) {
            // Reading has stopped already; what was made is listed (the batch's end below).
        }
    }

    TLxFaceBuilder(const TLxFaceBuilder &) = delete;
    TLxFaceBuilder &operator=(const TLxFaceBuilder &) = delete;

    void Add(const TCadPoint3D &a, const TCadPoint3D &b, const TCadPoint3D &c)
    {
        if (FWorkers.empty()) {
            Make(a, b, c);
            return;
        }
        TCadPoint3D *const face = FFilling.Points.get() + FFilling.Count;
        face[0] = a;
        face[1] = b;
        face[2] = c;
        FFilling.Count += 3;
        if (FFilling.Count == 3 * BlockFaces)
            HandOn();
    }

    /// Waits until every face handed in is made and listed; throws what stopped the making.
    void Finish()
    {
        if (!FWorkers.empty()) {
            {
                std::unique_lock lock(FMutex);
                if (FFilling.Count > 0 && !FStopped) {
                    FFilling.Sequence = FHanded++;
                    FQueue.push_back(std::move(FFilling));
                }
                FClosing = true;
            }
            FWake.notify_all();
            for (std::thread &worker : FWorkers)
                worker.join();
            FWorkers.clear();
            FFilling = TBlock();
        }
        if (FError) {
            std::exception_ptr error = std::move(FError);
            FError = nullptr;
            std::rethrow_exception(error);
        }
        FBatch.Done();
    }

private:
    // Faces per block handed to the makers, and blocks on their way at most: the parse stays a
    // few blocks ahead, in bounded memory.
    static constexpr size_t BlockFaces = 2048;
    static constexpr size_t MaxQueued = 8;
    static constexpr unsigned MaxMakers = 3;
    // Below this many faces other threads cost more than they save.
    static constexpr size_t ThreadedRoom = 65536;

    void Make(const TCadPoint3D &a, const TCadPoint3D &b, const TCadPoint3D &c)
    {
        FFace[0] = a;
        FFace[1] = b;
        FFace[2] = c;
        FBatch.Add3DPoly(FFace, true, 6); // closed, written as a 3DFACE
        ++FCount;
    }

    /// The vertices of up to BlockFaces faces, three by three, and the polylines made of them.
    struct TBlock {
        std::unique_ptr<TCadPoint3D[]> Points;
        size_t Count = 0;
        quint64 Sequence = 0; // its place in the file among the blocks
        std::vector<std::shared_ptr<CmPolylineEntity>> Made;
        std::exception_ptr Error; // what stopped its making after Made
    };

    static TBlock NewBlock()
    {
        TBlock block;
        block.Points = std::make_unique<TCadPoint3D[]>(3 * BlockFaces);
        block.Made.reserve(BlockFaces);
        return block;
    }

    void HandOn()
    {
        TBlock next;
        {
            std::unique_lock lock(FMutex);
            FWake.wait(lock, [&] { return FQueue.size() < MaxQueued || FStopped; });
            if (FStopped) {
                // The making has failed: its error is the one the reading stops with.
                lock.unlock();
                Finish();
                return;
            }
            FFilling.Sequence = FHanded++;
            FQueue.push_back(std::move(FFilling));
            if (!FSpare.empty()) {
                next = std::move(FSpare.back());
                FSpare.pop_back();
            }
        }
        FWake.notify_all();
        FFilling = next.Points ? std::move(next) : NewBlock();
        FFilling.Count = 0;
    }

    void Work()
    {
        const TCmEntityBatch::TMakingThread making;
        TCadPoint3DArray face(3);
        for (;;) {
            TBlock block;
            {
                std::unique_lock lock(FMutex);
                // Made blocks wait for the one before them only so far: memory stays bounded
                // while a maker lags behind the other.
                FWake.wait(lock, [&] {
                    return FStopped || (FQueue.empty() ? FClosing : FMade.size() < MaxQueued);
                });
                if (FStopped || FQueue.empty())
                    return;
                block = std::move(FQueue.front());
                FQueue.pop_front();
            }
            FWake.notify_all(); // room in the queue for the parse
            try {
                const TCadPoint3D *const points = block.Points.get();
                for (size_t i = 0; i + 2 < block.Count; i += 3) {
                    face[0] = points[i];
                    face[1] = points[i + 1];
                    face[2] = points[i + 2];
                    block.Made.push_back(FBatch.Make3DPoly(face, true, 6)); // closed, written as a 3DFACE
                }
            } catch (...) {
                block.Error = std::current_exception();
            }
            ListInOrder(std::move(block));
        }
    }

    /// Lists aBlock when it is next in file order, and every made block that follows it; else
    /// leaves it for the thread that lists the block before it.
    void ListInOrder(TBlock aBlock)
    {
        std::unique_lock lock(FMutex);
        FMade.push_back(std::move(aBlock));
        if (FListing)
            return;
        FListing = true;
        for (;;) {
            const auto next = std::find_if(FMade.begin(), FMade.end(),
                                           [&](const TBlock &b) { return b.Sequence == FListed; });
            if (next == FMade.end() || FStopped)
                break;
            TBlock block = std::move(*next);
            FMade.erase(next);
            lock.unlock();
            std::exception_ptr error = block.Error;
            try {
                for (std::shared_ptr<CmPolylineEntity> &polyline : block.Made) {
                    FBatch.ListMade(std::move(polyline));
                    ++FCount;
                }
            } catch (...) {
                error = std::current_exception();
            }
            block.Made.clear(); // those not listed after an error go here
            block.Error = nullptr;
            block.Count = 0;
            lock.lock();
            FSpare.push_back(std::move(block));
            ++FListed;
            if (error) {
                // Read by the parsing thread after the join: the first error in file order.
                FError = error;
                FStopped = true;
                FQueue.clear();
                FMade.clear();
            }
        }
        FListing = false;
        lock.unlock();
        FWake.notify_all();
    }

    TCmEntityBatch FBatch;
    qint64 &FCount;
    TCadPoint3DArray FFace = TCadPoint3DArray(3);
    TBlock FFilling; // filled by this thread; empty while the faces are made here
    std::mutex FMutex;
    std::condition_variable FWake;
    std::deque<TBlock> FQueue;   // handed on, not made yet
    std::vector<TBlock> FMade;   // made, waiting for the blocks before them to be listed
    std::vector<TBlock> FSpare;
    quint64 FHanded = 0;         // blocks handed on
    quint64 FListed = 0;         // blocks listed: the next one to list
    bool FListing = false;       // a maker is listing
    bool FClosing = false;
    bool FStopped = false;
    std::exception_ptr FError;
    std::vector<std::thread> FWorkers;
};

} // namespace

/// The state of one ReadFile: the pull reader and what the walk has met so far.
struct TLandXmlReaderState {
    TCadModelLandXMLReader &Owner;
    TXmlSaxReader &Reader;
    QString FileName;
    std::shared_ptr<ICadModelDocument> Document;
    std::shared_ptr<ICadModelEntities> ModelSpace;
    std::string Text; // the text of the element last read (reused)

    TLandXmlReaderState(TCadModelLandXMLReader &aOwner, TXmlSaxReader &aReader, const QString &aFileName)
        : Owner(aOwner), Reader(aReader), FileName(aFileName), Document(aOwner.FDocument),
          ModelSpace(aOwner.FDocument->Get_ModelSpace())
    {
    }

    // --- messages ------------------------------------------------------------------------

    QString Where(quint32 aLine, const QString &aElement) const
    {
        return TranslateUserMsg(QStringLiteral("msgLandXmlWhere"), QStringLiteral("%1, wiersz %2, element <%3>"))
            .arg(FileName)
            .arg(aLine)
            .arg(aElement);
    }

    [[noreturn]] void Fail(quint32 aLine, const QString &aElement, const QString &aWhat) const
    {
        throw ELandXmlStop(Where(aLine, aElement) + QStringLiteral(": ") + aWhat);
    }

    void Warn(quint32 aLine, const QString &aElement, const QString &aWhat)
    {
        // A file with thousands of the same fault would drown the report: the first few are kept.
        if (Owner.FWarnings.size() < 200)
            Owner.FWarnings << Where(aLine, aElement) + QStringLiteral(": ") + aWhat;
    }

    /// The reader stopped before the end of aElement: a broken or truncated file.
    [[noreturn]] void Broken(const QString &aElement, quint32 aLine) const
    {
        if (Reader.errorLineNumber() != 0)
            throw ELandXmlStop(Reader.ErrorText());
        Fail(aLine, aElement,
             TranslateUserMsg(QStringLiteral("msgLandXmlTruncated"), QStringLiteral("plik urywa się przed końcem elementu")));
    }

    // --- walking -------------------------------------------------------------------------

    QString Name() const { return Reader.GetLocalName(); }

    /// Calls aOnChild on each child element of the element the reader is on; aOnChild leaves
    /// the reader at the end of the child (by reading it or by Skip).
    template <typename F>
    void ForEachChild(F &&aOnChild)
    {
        if (Reader.IsEmptyElement())
            return;
        const quint32 depth = Reader.GetDepth();
        const quint32 line = Reader.GetLineNumber();
        const std::string name(Reader.LocalNameUtf8()); // short names stay off the heap
        while (Reader.ReadXml()) {
            const int type = Reader.NodeType();
            if (type == xntEndElement && Reader.GetDepth() == depth)
                return;
            if (type == xntElement)
                aOnChild(Reader.LocalNameUtf8());
        }
        Broken(QString::fromStdString(name), line);
    }

    void Skip()
    {
        if (Reader.IsEmptyElement())
            return;
        const QString name = Name();
        const quint32 line = Reader.GetLineNumber();
        Reader.GoToEndElement(name);
        if (Reader.NodeType() != xntEndElement || Reader.GetLocalName() != name)
            Broken(name, line);
    }

    /// The element's text (nested elements passed over); the reader ends on its end tag.
    const std::string &ReadText()
    {
        Text.clear();
        if (Reader.IsEmptyElement())
            return Text;
        const quint32 depth = Reader.GetDepth();
        const quint32 line = Reader.GetLineNumber();
        const std::string name(Reader.LocalNameUtf8());
        while (Reader.ReadXml()) {
            const int type = Reader.NodeType();
            if (type == xntText || type == xntCDATA || type == xntWhitespace) {
                const std::string_view v = Reader.ValueUtf8();
                Text.append(v.data(), v.size());
            } else if (type == xntEndElement && Reader.GetDepth() == depth) {
                return Text;
            }
        }
        Broken(QString::fromStdString(name), line);
    }

    /// The same as a view, valid until the reader moves on: an element with one text, the
    /// usual case, is taken without a copy.
    std::string_view ReadTextView()
    {
        std::string_view text;
        if (Reader.ReadSimpleElementText(text))
            return text;
        return ReadText();
    }

    /// The value of the attribute aName as UTF-8; false when the element lacks it.
    bool AttributeUtf8(std::string_view aName, std::string &aValue)
    {
        bool found = false;
        if (Reader.MoveToFirstAttribute()) {
            do {
                if (Reader.LocalNameUtf8() == aName) {
                    const std::string_view v = Reader.ValueUtf8();
                    aValue.assign(v.data(), v.size());
                    found = true;
                    break;
                }
            } while (Reader.MoveToNextAttribute());
            Reader.MoveToElement();
        }
        if (!found)
            aValue.clear();
        return found;
    }

    /// An attribute number; aDefault when the attribute is missing. A value that is no number
    /// ends the reading, as it would otherwise move geometry.
    double AttributeNumber(const char *aName, double aDefault, bool *aPresent = nullptr)
    {
        const QString text = Reader.GetAttributeValue(std::string_view(aName)).trimmed();
        if (aPresent)
            *aPresent = !text.isEmpty();
        if (text.isEmpty())
            return aDefault;
        double value = 0;
        if (!LxParseNumber(text.toStdString(), value))
            Fail(Reader.GetLineNumber(), Name(),
                 TranslateUserMsg(QStringLiteral("msgLandXmlBadAttribute"),
                                  QStringLiteral("atrybut %1=\"%2\" nie jest liczbą"))
                     .arg(QLatin1String(aName), text));
        return value;
    }

    // --- LandXML, surfaces ---------------------------------------------------------------

    void ReadLandXml()
    {
        ForEachChild([&](std::string_view aName) {
            if (LxSame(aName, "Surfaces"))
                ReadSurfaces();
            else if (LxSame(aName, "Alignments"))
                ReadAlignments();
            else
                Skip();
        });
    }

    void ReadSurfaces()
    {
        ForEachChild([&](std::string_view aName) {
            if (!LxSame(aName, "Surface")) {
                Skip();
                return;
            }
            Document->SetActiveLayer(Reader.GetAttributeValue(std::string_view("name")));
            ForEachChild([&](std::string_view aChild) {
                if (LxSame(aChild, "Definition"))
                    ReadSurfaceDefinition();
                else
                    Skip();
            });
        });
    }

    void ReadSurfaceDefinition()
    {
        TLxPointDictionary points;
        std::string id;
        qint64 oddFaces = 0;
        quint32 oddFaceLine = 0;
        ForEachChild([&](std::string_view aName) {
            if (LxSame(aName, "Pnts")) {
                ForEachChild([&](std::string_view aP) {
                    if (!LxSame(aP, "P")) {
                        Skip();
                        return;
                    }
                    const quint32 line = Reader.GetLineNumber();
                    AttributeUtf8("id", id);
                    TCadPoint3D point;
                    if (!ReadSurfacePoint(ReadTextView(), point))
                        return; // not three numbers: left out, as a face naming it will say
                    if (!points.Add(id, point))
                        Fail(line, QStringLiteral("P"),
                             TranslateUserMsg(QStringLiteral("msgLandXmlDuplicatePoint"),
                                              QStringLiteral("punkt o identyfikatorze \"%1\" występuje dwa razy"))
                                 .arg(QString::fromStdString(id)));
                });
            } else if (LxSame(aName, "Faces")) {
                ReadFaces(points, oddFaces, oddFaceLine);
            } else {
                Skip();
            }
        });
        if (oddFaces > 0)
            Warn(oddFaceLine, QStringLiteral("F"),
                 TranslateUserMsg(QStringLiteral("msgLandXmlOddFaces"),
                                  QStringLiteral("pominięto ściany, które nie mają dokładnie trzech punktów: %1"))
                     .arg(oddFaces));
    }

    /// The faces of one definition, each found in aPoints; texts that are not three
    /// identifiers are counted in aOddFaces (the first one's line in aOddFaceLine).
    void ReadFaces(const TLxPointDictionary &aPoints, qint64 &aOddFaces, quint32 &aOddFaceLine)
    {
        TCadPoint3D face[3];
        // A triangulation of n points has fewer than 2n faces: room for them at once
        // (room never filled costs no memory that is touched).
        TLxFaceBuilder faces(ModelSpace, Document, 2 * aPoints.Count(), Owner.FFaceCount);
        try {
            ForEachChild([&](std::string_view aF) {
                if (!LxSame(aF, "F")) {
                    Skip();
                    return;
                }
                const quint32 line = Reader.GetLineNumber();
                std::string_view ids[3];
                quint32 numbers[3];
                const std::string_view text = ReadTextView();
                const bool numbered = LxSplitNumberedIds(text, ids, numbers);
                if (!numbered && LxSplitBlanks(text, ids, 3) != 3) {
                    if (aOddFaces++ == 0)
                        aOddFaceLine = line;
                    return;
                }
                for (int k = 0; k < 3; ++k) {
                    if (!(numbered ? aPoints.FindNumbered(numbers[k], ids[k], face[k])
                                   : aPoints.Find(ids[k], face[k])))
                        Fail(line, QStringLiteral("F"),
                             TranslateUserMsg(QStringLiteral("msgLandXmlMissingPoint"),
                                              QStringLiteral("ściana odwołuje się do punktu \"%1\", którego nie ma w powierzchni"))
                                 .arg(QString::fromUtf8(ids[k].data(), qsizetype(ids[k].size()))));
                }
                faces.Add(face[0], face[1], face[2]);
            });
        } catch (...) {
            // A face that could not be made comes before anything the parse met later:
            // its error stands.
            faces.Finish();
            throw;
        }
        faces.Finish();
    }

    /// "northing easting elevation": exactly three fields, else false.
    static bool ReadSurfacePoint(std::string_view aText, TCadPoint3D &aPoint)
    {
        std::string_view fields[3];
        double n = 0, e = 0, z = 0;
        if (LxSplitBlanks(aText, fields, 3) == 3 && LxParseNumber(fields[0], n) && LxParseNumber(fields[1], e) &&
            LxParseNumber(fields[2], z)) {
            aPoint = TCadPoint3D{e, n, z};
            return true;
        }
        // Anything unusual (quotes, "|", decimal commas) goes the lenient way.
        QStringList parts;
        int count = 0;
        SplitFields(QString::fromUtf8(aText.data(), qsizetype(aText.size())), 0, 3, count, parts);
        if (parts.size() != 3)
            return false;
        // A field that is no number (a word, a value beyond the range of a double) would read as
        // 0: the point is left out instead of being put there.
        for (const QString &part : parts)
            if (!IsFloatStr(part))
                return false;
        aPoint = TCadPoint3D{LooseStrToFloat(parts[1]), LooseStrToFloat(parts[0]), LooseStrToFloat(parts[2])};
        return true;
    }

    // --- alignments ----------------------------------------------------------------------

    void ReadAlignments()
    {
        ForEachChild([&](std::string_view aName) {
            if (LxSame(aName, "Alignment"))
                ReadAlignment();
            else
                Skip();
        });
    }

    /// A point text "northing easting [elevation]" as X easting, Y northing, Z elevation.
    TCadPoint3D ReadPointText(bool &aOk)
    {
        const quint32 line = Reader.GetLineNumber();
        const QString name = Name();
        std::string_view f[3];
        const int n = LxSplitBlanks(ReadText(), f, 3);
        double v[3] = {0, 0, 0};
        aOk = n >= 2 && n <= 3;
        for (int k = 0; aOk && k < n; ++k)
            aOk = LxParseNumber(f[k], v[k]);
        if (!aOk) {
            Warn(line, name, TranslateUserMsg(QStringLiteral("msgLandXmlBadPoint"), QStringLiteral("punkt bez dwóch lub trzech liczb")));
            return TCadPoint3D{};
        }
        return TCadPoint3D{v[1], v[0], v[2]};
    }

    struct TGeometryPoints {
        TCadPoint3D Start, End, Center, PI;
        bool HasStart = false, HasEnd = false, HasCenter = false, HasPI = false;
    };

    TGeometryPoints ReadGeometryPoints()
    {
        TGeometryPoints p;
        ForEachChild([&](std::string_view aName) {
            bool ok = false;
            if (LxSame(aName, "Start")) {
                p.Start = ReadPointText(ok);
                p.HasStart = ok;
            } else if (LxSame(aName, "End")) {
                p.End = ReadPointText(ok);
                p.HasEnd = ok;
            } else if (LxSame(aName, "Center")) {
                p.Center = ReadPointText(ok);
                p.HasCenter = ok;
            } else if (LxSame(aName, "PI")) {
                p.PI = ReadPointText(ok);
                p.HasPI = ok;
            } else {
                Skip();
            }
        });
        return p;
    }

    void ReadAlignment()
    {
        const QString name = Reader.GetAttributeValue(std::string_view("name"));
        const quint32 alignmentLine = Reader.GetLineNumber();
        auto horizontal = std::make_shared<CmComplexEntity>();
        const auto pieces = horizontal->Get_Members();
        std::vector<TLxProfile> profiles;
        // The alignment's own staStart is its station start; older files give it on the first
        // geometry element only.
        bool stationSet = false;
        double stationStart = AttributeNumber("staStart", 0.0, &stationSet);
        const auto takeStation = [&] {
            bool present = false;
            const double s = AttributeNumber("staStart", 0.0, &present);
            if (!stationSet && present) {
                stationStart = s;
                stationSet = true;
            }
        };
        const QString notDrawn =
            TranslateUserMsg(QStringLiteral("msgLandXmlNotDrawn"), QStringLiteral("element nie został narysowany: %1"));

        ForEachChild([&](std::string_view aName) {
            if (LxSame(aName, "CoordGeom")) {
                ForEachChild([&](std::string_view aPiece) {
                    const quint32 line = Reader.GetLineNumber();
                    const QString element = Name();
                    if (LxSame(aPiece, "Line")) {
                        takeStation();
                        const TGeometryPoints p = ReadGeometryPoints();
                        if (!p.HasStart || !p.HasEnd) {
                            Warn(line, element, notDrawn.arg(TranslateUserMsg(QStringLiteral("msgLandXmlNoStartEnd"), QStringLiteral("brak punktu Start lub End"))));
                            return;
                        }
                        pieces->Add3DPoly(TCadPoint3DArray{TCadPoint3D{p.Start.X, p.Start.Y, 0}, TCadPoint3D{p.End.X, p.End.Y, 0}});
                    } else if (LxSame(aPiece, "Curve")) {
                        takeStation();
                        const QString type = Reader.GetAttributeValue(std::string_view("crvType"));
                        const bool ccw = Reader.GetAttributeValue(std::string_view("rot")) == QLatin1String("ccw");
                        const TGeometryPoints p = ReadGeometryPoints();
                        // crvType is optional; a curve without it is a circular arc.
                        if (!type.isEmpty() && type != QLatin1String("arc") && type != QLatin1String("chord")) {
                            Warn(line, element, notDrawn.arg(QStringLiteral("crvType=\"%1\"").arg(type)));
                            return;
                        }
                        if (!p.HasStart || !p.HasEnd || !p.HasCenter || p.Start.SameAs(p.Center, 1e-9) ||
                            p.End.SameAs(p.Center, 1e-9)) {
                            Warn(line, element, notDrawn.arg(TranslateUserMsg(QStringLiteral("msgLandXmlNoArcPoints"),
                                                                     QStringLiteral("brak punktów Start, End, Center lub łuk bez promienia"))));
                            return;
                        }
                        double sweep = SweepAngle(p.Start.X, p.Start.Y, p.End.X, p.End.Y, p.Center.X, p.Center.Y);
                        if (!ccw)
                            sweep -= LxTwoPi;
                        // Longer than any road: the points drawn along it would have no end.
                        if (!(std::fabs(sweep) * p.Start.Distance2D(p.Center) <= LxMaxCurveLength)) {
                            Warn(line, element, notDrawn.arg(TranslateUserMsg(QStringLiteral("msgLandXmlArcTooLong"), QStringLiteral("łuk dłuższy niż 1000 km"))));
                            return;
                        }
                        const auto arc = pieces->AddPolyline(
                            TCadPoint3DArray{TCadPoint3D{p.Start.X, p.Start.Y, 0}, TCadPoint3D{p.End.X, p.End.Y, 0}});
                        arc->SetBulge(0, std::tan(sweep / 4));
                    } else if (LxSame(aPiece, "Spiral")) {
                        takeStation();
                        ReadSpiral(*pieces, line);
                    } else {
                        Warn(line, element, notDrawn.arg(element));
                        Skip();
                    }
                });
            } else if (LxSame(aName, "Profile")) {
                ForEachChild([&](std::string_view aChild) {
                    if (LxSame(aChild, "ProfAlign"))
                        profiles.push_back(ReadProfAlign());
                    else
                        Skip();
                });
            } else {
                Skip();
            }
        });

        if (pieces->Get_Count() == 0)
            return;
        std::shared_ptr<ICadModelEntity> joined;
        ConvertComplexToPolyline(horizontal, false, joined, LxGap);
        if (!joined) {
            Warn(alignmentLine, QStringLiteral("Alignment"),
                 TranslateUserMsg(QStringLiteral("msgLandXmlNotJoined"),
                                  QStringLiteral("odcinki osi \"%1\" nie łączą się w jedną linię: bez linii 3D profili"))
                     .arg(name));
            joined = horizontal;
        } else if (joined->Get_EntityType() == cmePolyline || joined->Get_EntityType() == cmePolyarc) {
            const auto axis = std::dynamic_pointer_cast<ICadModelPolylineEntity>(joined);
            for (const TLxProfile &profile : profiles)
                ApplyProfile(axis, stationStart, profile);
        }
        ModelSpace->AddObj(joined, true);
        Document->SetActiveLayer(name);
        Document->ApplyActivePropsToEntity(joined);
    }

    /// A clothoid: curvature changing linearly from 1/radiusStart to 1/radiusEnd over length,
    /// starting at Start in the direction of PI; drawn as a polyline within HorizontalArcPrecision.
    void ReadSpiral(ICadModelEntities &aPieces, quint32 aLine)
    {
        const QString element = Name();
        const QString type = Reader.GetAttributeValue(std::string_view("spiType"));
        const auto radius = [&](const char *aName) {
            const QString text = Reader.GetAttributeValue(std::string_view(aName)).trimmed();
            if (text.isEmpty() || text.compare(QLatin1String("INF"), Qt::CaseInsensitive) == 0)
                return 0.0; // curvature 0: a straight end
            const double r = AttributeNumber(aName, 0.0);
            return r == 0.0 ? 0.0 : 1.0 / std::fabs(r);
        };
        const double k1 = radius("radiusStart"), k2 = radius("radiusEnd");
        const double length = AttributeNumber("length", 0.0);
        const double sign = Reader.GetAttributeValue(std::string_view("rot")) == QLatin1String("ccw") ? 1.0 : -1.0;
        const TGeometryPoints p = ReadGeometryPoints();
        const QString notDrawn =
            TranslateUserMsg(QStringLiteral("msgLandXmlNotDrawn"), QStringLiteral("element nie został narysowany: %1"));
        if (!type.isEmpty() && type != QLatin1String("clothoid")) {
            Warn(aLine, element, notDrawn.arg(QStringLiteral("spiType=\"%1\"").arg(type)));
            return;
        }
        if (!p.HasStart || !p.HasEnd || !p.HasPI || !(length > 0) || p.Start.SameAs(p.PI, 1e-9)) {
            Warn(aLine, element, notDrawn.arg(QStringLiteral("brak punktów Start, PI, End lub długości")));
            return;
        }
        const double theta0 = std::atan2(p.PI.Y - p.Start.Y, p.PI.X - p.Start.X);
        const double kMax = std::max(k1, k2);
        int n = kMax > 0 ? int(std::ceil(length / std::sqrt(8 * Owner.HorizontalArcPrecision / kMax))) : 1;
        n = std::clamp(n, 1, LxMaxCurvePoints);
        const auto heading = [&](double s) { return theta0 + sign * (k1 * s + (k2 - k1) * s * s / (2 * length)); };
        TCadPoint3DArray vertices;
        vertices.reserve(size_t(n) + 1);
        double x = p.Start.X, y = p.Start.Y;
        vertices.push_back(TCadPoint3D{x, y, 0});
        const double h = length / n;
        for (int i = 0; i < n; ++i) {
            // Simpson's rule over 8 parts of each step: far below a millimetre on road clothoids.
            const int parts = 8;
            const double s0 = i * h, dh = h / parts;
            double sx = 0, sy = 0;
            for (int j = 0; j <= parts; ++j) {
                const double w = (j == 0 || j == parts) ? 1 : (j % 2 ? 4 : 2);
                const double t = heading(s0 + j * dh);
                sx += w * std::cos(t);
                sy += w * std::sin(t);
            }
            x += sx * dh / 3;
            y += sy * dh / 3;
            vertices.push_back(TCadPoint3D{x, y, 0});
        }
        const double miss = std::hypot(x - p.End.X, y - p.End.Y);
        if (miss > LxGap)
            Warn(aLine, element,
                 TranslateUserMsg(QStringLiteral("msgLandXmlSpiralEnd"),
                                  QStringLiteral("klotoida kończy się %1 m od punktu End"))
                     .arg(InvariantFloatToStrF(miss, 3)));
        // The file's End stands: the next piece starts there.
        vertices.back() = TCadPoint3D{p.End.X, p.End.Y, 0};
        aPieces.Add3DPoly(vertices);
    }

    // --- profiles ------------------------------------------------------------------------

    TLxProfile ReadProfAlign()
    {
        TLxProfile profile;
        profile.Name = Reader.GetAttributeValue(std::string_view("name"));
        profile.Line = Reader.GetLineNumber();
        ForEachChild([&](std::string_view aName) {
            TLxProfileVertex v;
            v.Line = Reader.GetLineNumber();
            const QString element = Name();
            if (LxSame(aName, "PVI")) {
                v.Kind = TLxProfileVertex::Plain;
            } else if (LxSame(aName, "CircCurve")) {
                v.Kind = TLxProfileVertex::Circular;
                v.Radius = AttributeNumber("radius", 0.0);
                v.Length = AttributeNumber("length", 0.0);
            } else if (LxSame(aName, "ParaCurve")) {
                v.Kind = TLxProfileVertex::Parabolic;
                v.Length = AttributeNumber("length", 0.0);
            } else if (LxSame(aName, "UnsymParaCurve")) {
                Warn(v.Line, element,
                     TranslateUserMsg(QStringLiteral("msgLandXmlUnsymCurve"),
                                      QStringLiteral("łuk niesymetryczny narysowany jako załamanie w punkcie PVI")));
            } else {
                Skip();
                return;
            }
            std::string_view f[3];
            const int n = LxSplitBlanks(ReadText(), f, 2);
            if (n != 2 || !LxParseNumber(f[0], v.Station) || !LxParseNumber(f[1], v.Elevation)) {
                Warn(v.Line, element,
                     TranslateUserMsg(QStringLiteral("msgLandXmlBadPvi"), QStringLiteral("wierzchołek bez pikietażu i rzędnej pominięty")));
                return;
            }
            profile.Vertices.push_back(v);
        });
        return profile;
    }

    /// The profile as a polyline in the (station, elevation) plane: circular curves as arcs,
    /// parabolic curves as points on the parabola. Empty when the profile cannot stand.
    std::vector<std::pair<double, double>> ProfileLine(const TLxProfile &aProfile)
    {
        const auto &v = aProfile.Vertices;
        const QString element = QStringLiteral("ProfAlign");
        for (size_t i = 1; i < v.size(); ++i)
            if (!(v[i].Station > v[i - 1].Station)) {
                Warn(v[i].Line, element,
                     TranslateUserMsg(QStringLiteral("msgLandXmlStations"),
                                      QStringLiteral("pikietaże profilu \"%1\" nie rosną: profil pominięty"))
                         .arg(aProfile.Name));
                return {};
            }
        // X the station, Y the elevation.
        std::vector<TCadPoint3D> line;
        line.reserve(v.size());
        for (const auto &p : v)
            line.push_back(TCadPoint3D{p.Station, p.Elevation, 0});
        const QString curveSkipped =
            TranslateUserMsg(QStringLiteral("msgLandXmlCurveTooLong"),
                             QStringLiteral("łuk pionowy dłuższy niż sąsiednie odcinki: narysowano załamanie"));
        const double precision = Owner.VerticalArcPrecision > 0 ? Owner.VerticalArcPrecision : 0.001;
        // Downward, so that the vertices still to be visited keep their indexes.
        for (int i = int(v.size()) - 2; i >= 1; --i) {
            const TLxProfileVertex &c = v[size_t(i)];
            const TCadPoint3D prev = line[size_t(i) - 1], cur = line[size_t(i)], next = line[size_t(i) + 1];
            std::vector<TCadPoint3D> curve;
            if (c.Kind == TLxProfileVertex::Circular && c.Radius != 0 && c.Length > 0) {
                const double R = c.Radius, L = c.Length;
                const double T = R * std::tan(L / (2 * R));
                if (!(T < cur.Distance2D(prev) && T < cur.Distance2D(next)) || !(T > 0)) {
                    Warn(c.Line, QStringLiteral("CircCurve"), curveSkipped);
                    continue;
                }
                TCadPoint3D b, e;
                PointAlongSegment(cur.X, cur.Y, prev.X, prev.Y, T, b.X, b.Y);
                PointAlongSegment(cur.X, cur.Y, next.X, next.Y, T, e.X, e.Y);
                // The arc from b to e sweeps L / R, clockwise for a positive radius (a crest).
                const double sweep = -L / R;
                const double chord = b.Distance2D(e);
                if (!(chord > 0) || !std::isfinite(sweep)) {
                    Warn(c.Line, QStringLiteral("CircCurve"), curveSkipped);
                    continue;
                }
                const double dx = (e.X - b.X) / chord, dy = (e.Y - b.Y) / chord;
                const double h = chord / 2 / std::tan(sweep / 2); // from the chord's middle, to the left
                const TCadPoint3D centre{(b.X + e.X) / 2 - dy * h, (b.Y + e.Y) / 2 + dx * h, 0};
                const double r = centre.Distance2D(b);
                const double step = precision < r ? 2 * std::acos(1 - precision / r) : std::numbers::pi / 4;
                const int n = std::clamp(int(std::ceil(std::fabs(sweep) / step)), 1, LxMaxCurvePoints);
                const double a0 = std::atan2(b.Y - centre.Y, b.X - centre.X);
                curve.push_back(b);
                for (int k = 1; k < n; ++k) {
                    const double a = a0 + sweep * k / n;
                    curve.push_back(TCadPoint3D{centre.X + r * std::cos(a), centre.Y + r * std::sin(a), 0});
                }
                curve.push_back(e);
            } else if (c.Kind == TLxProfileVertex::Parabolic && c.Length > 0) {
                const double L = c.Length;
                if (!(L / 2 < cur.X - prev.X && L / 2 < next.X - cur.X)) {
                    Warn(c.Line, QStringLiteral("ParaCurve"), curveSkipped);
                    continue;
                }
                const double g1 = (cur.Y - prev.Y) / (cur.X - prev.X), g2 = (next.Y - cur.Y) / (next.X - cur.X);
                const double a = (g2 - g1) / (2 * L); // e(x) = e0 + g1 x + a x^2 from the curve's start
                // A chord of the parabola over h stays within |a| h^2 / 4 of it.
                const double n0 = a != 0 ? std::ceil(L / std::sqrt(4 * precision / std::fabs(a))) : 1;
                const int n = int(std::clamp(n0, 2.0, double(LxMaxCurvePoints)));
                const double s0 = cur.X - L / 2, e0 = cur.Y - g1 * L / 2;
                for (int k = 0; k <= n; ++k) {
                    const double x = L * k / n;
                    curve.push_back(TCadPoint3D{s0 + x, e0 + g1 * x + a * x * x, 0});
                }
            } else {
                continue;
            }
            line.erase(line.begin() + i);
            line.insert(line.begin() + i, curve.begin(), curve.end());
        }
        std::vector<std::pair<double, double>> result;
        result.reserve(line.size());
        for (const TCadPoint3D &p : line) {
            // A curve whose radius and length do not fit its grades can turn back on itself.
            if (!result.empty() && !(p.X > result.back().first)) {
                Warn(aProfile.Line, element,
                     TranslateUserMsg(QStringLiteral("msgLandXmlStations"),
                                      QStringLiteral("pikietaże profilu \"%1\" nie rosną: profil pominięty"))
                         .arg(aProfile.Name));
                return {};
            }
            result.emplace_back(p.X, p.Y);
        }
        return result;
    }

    /// The elevation at aStation by the profile line; false off the profile (beyond LxGap).
    static bool ElevationAt(const std::vector<std::pair<double, double>> &aLine, double aStation, double &aElevation)
    {
        if (aStation <= aLine.front().first) {
            aElevation = aLine.front().second;
            return aLine.front().first - aStation < LxGap;
        }
        if (aStation >= aLine.back().first) {
            aElevation = aLine.back().second;
            return aStation - aLine.back().first < LxGap;
        }
        const auto next = std::upper_bound(aLine.begin(), aLine.end(), aStation,
                                           [](double s, const auto &p) { return s < p.first; });
        const auto prev = next - 1;
        const double f = (aStation - prev->first) / (next->first - prev->first);
        aElevation = prev->second + f * (next->second - prev->second);
        return true;
    }

    void ApplyProfile(const std::shared_ptr<ICadModelPolylineEntity> &aAxis, double aStationStart, const TLxProfile &aProfile)
    {
        if (aProfile.Vertices.size() < 2)
            return;
        const auto line = ProfileLine(aProfile);
        if (line.size() < 2)
            return;
        auto copy = std::dynamic_pointer_cast<ICadModelPolylineEntity>(aAxis->Copy());
        if (!copy)
            return;
        const double axisLength = aAxis->Length();
        int first = -1, last = -1;
        for (const auto &[station, elevation] : line) {
            const double d = station - aStationStart;
            int index = -1;
            if (std::fabs(d) < LxGap)
                index = 0;
            else if (d > 0)
                index = InsertVertexAtDistance(copy, LxGap, d);
            if (index < 0 && std::fabs(d - axisLength) < LxGap)
                index = copy->Get_VertexCount() - 1;
            if (index < 0) {
                Warn(aProfile.Line, QStringLiteral("ProfAlign"),
                     TranslateUserMsg(QStringLiteral("msgLandXmlProfileOff"),
                                      QStringLiteral("profil \"%1\" wychodzi poza oś (pikietaż %2): bez linii 3D"))
                         .arg(aProfile.Name, InvariantFloatToStrF(station, 3)));
                return;
            }
            if (first < 0)
                first = index;
            last = index;
        }
        for (int i = copy->Get_VertexCount() - 1; i > last; --i)
            copy->DeleteVertex(i);
        for (int i = first - 1; i >= 0; --i)
            copy->DeleteVertex(i);
        if (!Owner.PolyArc3dSupported && copy->Get_EntityType() == cmePolyarc) {
            auto lines = TCadModelGeometryProcessTools::ConvertArcsToLines(copy, Owner.HorizontalArcPrecision);
            if (!lines) {
                // Arcs so short that no chord strays beyond the precision: the vertices serve.
                lines = std::make_shared<CmPolylineEntity>();
                for (int i = 0; i < copy->Get_VertexCount(); ++i)
                    lines->AppendVertex(copy->Get_Vertex(i));
            }
            copy = lines;
        }
        for (int i = 0; i < copy->Get_VertexCount(); ++i) {
            TCadPoint3D v = copy->Get_Vertex(i);
            TCadPoint3D closest;
            double fromBegin = 0, fromSegment = 0, fromRef = 0;
            int segment = 0;
            if (!aAxis->GetClosestPointEx(v, closest, fromBegin, fromSegment, fromRef, segment))
                fromBegin = 0;
            double elevation = 0;
            ElevationAt(line, aStationStart + fromBegin, elevation);
            v.Z = elevation;
            copy->Set_Vertex(i, v);
        }
        ModelSpace->AddObj(copy, true);
        Document->SetActiveLayer(aProfile.Name);
        Document->ApplyActivePropsToEntity(copy);
    }
};

TCadModelLandXMLReader::TCadModelLandXMLReader(const std::shared_ptr<ICadModelDocument> &document)
    : FDocument(document)
{
}

TCadModelLandXMLReader::~TCadModelLandXMLReader() = default;

bool TCadModelLandXMLReader::ReadFile(const QString &aPath)
{
    return Guarded(aPath, [&] {
        TXmlSaxReader reader(aPath);
        return Read(reader, aPath);
    });
}

bool TCadModelLandXMLReader::ReadStream(QIODevice *aStream, const QString &aName)
{
    return Guarded(aName, [&] {
        TXmlSaxReader reader(aStream, TStreamOwnership::soReference, aName);
        return Read(reader, aName);
    });
}

bool TCadModelLandXMLReader::Guarded(const QString &aName, const std::function<bool()> &aRead)
{
    FErrorText.clear();
    FWarnings.clear();
    FFaceCount = 0;
    try {
        return aRead();
    } catch (const ELandXmlStop &e) {
        FErrorText = e.Text;
    } catch (const Exception &e) {
        FErrorText = e.Message();
    } catch (const std::exception &e) {
        FErrorText = QStringLiteral("%1: %2").arg(aName, QString::fromLocal8Bit(e.what()));
    }
    return false;
}

bool TCadModelLandXMLReader::Read(TXmlSaxReader &aReader, const QString &aName)
{
    // A large surface is built faster than the system clears pages: chunks filled ahead of need.
    const TBlockArenaReserveScope reserve;
    TLandXmlReaderState state(*this, aReader, aName);
    bool sawRoot = false;
    while (aReader.ReadXml()) {
        if (aReader.NodeType() != xntElement)
            continue;
        if (aReader.GetLocalName() == QLatin1String("LandXML")) {
            sawRoot = true;
            state.ReadLandXml();
        } else {
            state.Skip();
        }
    }
    if (aReader.errorLineNumber() != 0) {
        FErrorText = aReader.ErrorText();
        return false;
    }
    if (!sawRoot) {
        FErrorText = TranslateUserMsg(QStringLiteral("msgLandXmlNoRoot"), QStringLiteral("%1: to nie jest plik LandXML"))
                         .arg(aName);
        return false;
    }
    return true;
}
