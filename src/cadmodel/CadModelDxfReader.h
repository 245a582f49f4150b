// The DXF reader: reads an ASCII DXF file of any version into a CAD-model document through the
// entity factory. It knows the HEADER, TABLES (layers and linetypes), BLOCKS and ENTITIES
// sections; everything else is passed over.
//
// The bytes are split into lines by TDxfTokenizer (bounded, with line numbers); this unit walks
// the sections and hands every layer, block and entity to the factory as soon as it is read.
// Text values are decoded in the code page the header declares ($DWGCODEPAGE, any case of
// "ANSI_"), or as UTF-8 from AC1021 on, else in code page 1250.
//
// What the model holds in another form is kept in that form: a SPLINE becomes a polyline of the
// spline kind that follows its curve (so do a hatch boundary's elliptic and spline edges, among
// its vertices), the ATTRIBs after an INSERT become the attribute texts of that block reference,
// an aligned or fitted TEXT keeps its baseline length, and the header's $LTSCALE becomes the
// document's variable "LTSCALE". Kinds the model cannot hold are counted (SkippedEntityKinds).
#pragma once

#include "CadModelIntf.h"
#include "DxfObjectCoordinates.h"
#include "DxfTokenizer.h"

#include <QSet>
#include <QStringList>

#include <array>
#include <atomic>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TCadModelEntityFactory;

/// \brief Told once at the end of every read, on the thread that read: the number of elements
/// read, whether the read succeeded, and the error message when it did not.
using TOnDxfReadFinishProc =
    std::function<void(int elmcount, bool Succeeded, const QString &ErrorMessage)>;

/// \brief The plain text of an MTEXT value: formatting codes (fonts, heights, colours, switches)
/// and grouping braces go, escaped characters stay, paragraph and column breaks ("\P", "\N")
/// stay as written.
QString StripMTextFormatting(const QString &aText);
/// \brief The lines an MTEXT value shows: its plain text split at its paragraph and column breaks.
QStringList MTextPlainLines(const QString &aText);

/// \brief Reads DXF files into a document through an entity factory.
///
/// A reader that is read asynchronously must be held by a std::shared_ptr (use Create): the
/// pending read keeps it alive until its finish procedure has run.
class TCadModelDxfReader : public std::enable_shared_from_this<TCadModelDxfReader>
{
public:
    /// \brief A reader with its own factory on the document.
    explicit TCadModelDxfReader(const std::shared_ptr<ICadModelDocument> &document);
    /// \brief A reader on the caller's factory, which must outlive the reader.
    explicit TCadModelDxfReader(TCadModelEntityFactory *factory);
    ~TCadModelDxfReader();
    TCadModelDxfReader(const TCadModelDxfReader &) = delete;
    TCadModelDxfReader &operator=(const TCadModelDxfReader &) = delete;

    static std::shared_ptr<TCadModelDxfReader> Create(const std::shared_ptr<ICadModelDocument> &document);
    static std::shared_ptr<TCadModelDxfReader> CreateWithFactory(TCadModelEntityFactory *factory);

    /// \brief Reads the file now, on the calling thread. A file that cannot be opened or that
    /// breaks the format raises EDxfReadError; what was read until then stays in the document,
    /// and the finish procedure is told of the failure before the error is raised.
    void ReadDXF(const QString &DxfPath);
    /// \brief As ReadDXF, from a block of memory (aName names it in messages).
    void ReadDXFData(std::string_view aData, const QString &aName);
    /// \brief Returns at once; the whole read runs later on the main thread, through its event
    /// loop. The finish procedure is always called there, with the error when the read failed.
    /// The reader must be held by a std::shared_ptr; a QCoreApplication must exist.
    void ReadDXFAsync(const QString &DxfPath);
    /// \brief Asks a read under way to stop before its next entity (or top-level group).
    void Cancel();

    /// \name Set before a read
    ///@{
    bool readblocks = true;
    bool readlstyles = true;
    TOnDxfReadFinishProc OnDxfReadFinishProc;
    /// \brief Files (and blocks of memory) of at least this many bytes are split into groups on a
    /// thread of its own, one step ahead of the reading, where the machine has more than one
    /// processor; the result is the same either way.
    qint64 ReadAheadFromBytes = qint64(4) << 20;
    /// \brief When set, filled with how many records of the ENTITIES section came with each entity
    /// of the model space beyond its own: the VERTEX records and the SEQEND of a POLYLINE (a CAD
    /// program importing the file numbers them as objects too). Indexed by the entity's place in
    /// the model space; entities past the end had none.
    std::vector<int> *SubRecordsOfEntities = nullptr;
    ///@}

    /// \name Watched during a read (from any thread)
    ///@{
    std::atomic<bool> DxfReaderWorking{false};
    std::atomic<bool> DxfReaderForceCancel{false};
    std::atomic<double> DxfReaderProgressPercent{0.0};
    std::atomic<quint32> DxfReaderElementCount{0};
    ///@}

    /// \brief The message of the last failed read; empty after a successful one.
    QString LastError() const { return fLastError; }
    /// \brief The code page the last read decoded its texts in (0 for UTF-8).
    int CodePageUsed() const { return fDecoder.CodePage(); }
    /// \brief The entity kinds the last read passed over (DXF kind name, e.g. "DIMENSION"), with
    /// the number of entities of each, in the ENTITIES and BLOCKS sections together. ATTRIBs and
    /// SEQENDs are parts of what was read and never counted here.
    const std::map<QString, int> &SkippedEntityKinds() const { return fSkippedKinds; }
    /// \brief The header's $LTSCALE of the last read (1.0 when the file gives none); also kept in
    /// the document as the variable "LTSCALE".
    double LinetypeScale() const { return fLtScale; }

private:
    void SetDefaults();
    void Run(TDxfTokenizer &tokenizer);
    void ReadWithReport(const std::function<void()> &aRead, bool aRethrow);
    void ReadFile();

public:
    /// \brief A group as the read-ahead thread hands it on: its code, its value (in the text of
    /// its batch) and its value as a number where the code is one of numbers and the value reads
    /// as one. Its code stands on line 2k + 1 of its batch's lines for the k-th group. The kinds
    /// other than Group stand where the reading by lines met the end or an error, which the
    /// reader meets there in turn. Small: the other thread hands on millions.
    struct TAheadGroup
    {
        enum TKind : quint8 { Group, End, BadCode, CodeFailed, ValueMissing, ValueFailed };
        int Code;
        TKind Kind;
        bool HasNumber;
        quint32 Offset, Length;
        double Number;
    };
    class TReadAhead;

private:
    // Lines and values. A group code and its value are read as two lines: the common case inline.
    [[gnu::always_inline]] bool NextCode()
    {
        if (fAheadOn) {
            if (fAheadAt == fAheadEnd) [[unlikely]]
                NextAheadBatch();
            fGroup = fAheadAt++;
            fLine += 2;
            fValueLine = false;
            if (fGroup->Kind != TAheadGroup::Group) [[unlikely]]
                return AheadCodeOther();
            id = fGroup->Code;
            return true;
        }
        std::string_view line;
        if (!tk->ReadLine(line)) [[unlikely]]
            return AtEndOfInput();
        if (!dxfparse::ParseInt(line, id)) [[unlikely]]
            FailGroupCode(line);
        return true;
    }
    [[gnu::always_inline]] void NextValue()
    {
        if (fAheadOn) {
            const TAheadGroup &group = *fGroup;
            if (group.Kind != TAheadGroup::Group) [[unlikely]]
                AheadValueOther();
            ln = std::string_view(fAheadText + group.Offset, group.Length);
            fValueLine = true;
            fNumberReady = group.HasNumber;
            fNumber = group.Number;
            return;
        }
        if (!tk->ReadLine(ln)) [[unlikely]]
            FailValueMissing();
    }
    bool AtEndOfInput();
    [[noreturn]] void FailGroupCode(std::string_view aLine);
    [[noreturn]] void FailValueMissing();
    // Raises EDxfReadError at the line the reading stands on.
    [[noreturn]] void FailHere(const QString &aMessage) const;
    // The thread reading ahead for a read of at least ReadAheadFromBytes (none for a shorter
    // one); the reader reads from it until StopReadAhead.
    std::unique_ptr<TReadAhead, void (*)(TReadAhead *)> StartReadAhead(TDxfTokenizer &aTokenizer);
    void StopReadAhead() noexcept;
    void NextAheadBatch();
    bool AheadCodeOther();
    void AheadValueOther();
    bool NextGroup();
    [[gnu::always_inline]] double ValueNumber()
    {
        if (fNumberReady)
            return fNumber;
        double value = 0.0;
        if (!dxfparse::ParseDouble(ln, value))
            FailNumber();
        return value;
    }
    // The value as a number: false (aValue untouched) when it reads as none.
    [[gnu::always_inline]] bool TryValueNumber(double &aValue) const
    {
        if (fNumberReady) {
            aValue = fNumber;
            return true;
        }
        return dxfparse::ParseDouble(ln, aValue);
    }
    int ValueInt();
    int TrimmedInt();
    QString ValueText();
    std::string_view Trimmed() const { return dxfparse::Trim(ln); }
    bool ValueIs(std::string_view aKeyword) const { return dxfparse::Trim(ln) == aKeyword; }
    [[noreturn]] void FailTruncated();
    [[noreturn]] void FailNumber();
    bool Cancelled() const { return DxfReaderForceCancel.load(std::memory_order_relaxed); }

    // Sections.
    void ReadHeader();
    void ReadTables();
    void ReadLayerTable();
    void ReadLtypeTable();
    void ReadBlocks();
    void ReadEntities();
    void SkipSection(const char *aEnd);
    void GiveUndefinedLayersTheDefaultColour(int aLayersBefore);
    // aKind views the current line: it is read before the entity's groups are.
    void DispatchEntity(std::string_view aKind);
    void ApplyCodePage();
    static QString NormalizeLinetype(const QString &aName);

    // Entity handlers.
    void EntityStart();
    void EntityFinish();
    void CommonGroup();
    // The groups of the first and the second point (10/20/30, 11/21/31) read into x, y, z and
    // x1, y1, z1; false, reading nothing, for any other group.
    [[gnu::always_inline]] bool PointGroup()
    {
        switch (id) {
        case 10: x = ValueNumber(); return true;
        case 20: y = ValueNumber(); return true;
        case 30: z = ValueNumber(); return true;
        case 11: x1 = ValueNumber(); return true;
        case 21: y1 = ValueNumber(); return true;
        case 31: z1 = ValueNumber(); return true;
        default: return false;
        }
    }
    void CountEntity();
    void ApplyLayer();
    void ApplyLineStyle(const QString &aName);
    void ReadLine();
    void ReadPoint();
    void ReadCircle();
    void ReadArc();
    void ReadEllipse();
    void ReadText(bool aMText, bool aAttrib);
    void ReadInsert();
    void ReadPolyline();
    void ReadLwPolyline(bool aSolid, bool aFace);
    // One boundary path of a HATCH in its object coordinates: vertices with the bulge of the
    // segment that starts at each, or a whole circle.
    struct THatchLoop
    {
        std::vector<TCadPoint3D> Points;
        std::vector<double> Bulges;
        bool Closed = true;
        bool Circle = false;
        double Cx = 0, Cy = 0, Cz = 0, R = 0;
    };
    void ReadHatch();
    void ReadHatchBoundary(std::vector<THatchLoop> &aLoops);
    void MakeHatch(std::vector<THatchLoop> &aLoops);
    void DrawHatchLoop(const THatchLoop &aLoop);
    void ReadSpline();
    void MakeSpline(int aDegree, int aFlags, const std::vector<double> &aKnots,
                    const std::vector<TCadPoint3D> &aControl, const std::vector<double> &aWeights,
                    const std::vector<TCadPoint3D> &aFit);
    void ReadMLine();
    void SkipEntity();
    double Sign(double aExtrusion) const { return aExtrusion < 0.0 ? -1.0 : 1.0; }
    // The object coordinate system of the entity being read (groups 210, 220, 230).
    using TOcs = TDxfOcs;
    TOcs EntityOcs() const { return DxfOcsFromExtrusion(extrusionX, extrusionY, extrusion); }
    static void OcsToWorld(const TOcs &aOcs, double &aX, double &aY, double &aZ) { DxfOcsToWorld(aOcs, aX, aY, aZ); }
    static double OcsAngleToWorld(const TOcs &aOcs, double aDegrees) { return DxfOcsAngleToWorld(aOcs, aDegrees); }

    std::unique_ptr<TCadModelEntityFactory> fOwnFactory;
    TCadModelEntityFactory *f = nullptr;
    TDxfTokenizer *tk = nullptr;
    TDxfTextDecoder fDecoder;
    QString fLastError;
    QString DxfFilePath;
    std::map<QString, int> fSkippedKinds;
    double fLtScale = 1.0;
    // The block reference whose ATTRIBs are being read: from its INSERT (group 66 set) up to
    // its SEQEND or any other entity.
    std::shared_ptr<ICadModelSymbolEntity> fAttribOwner;
    QSet<QString> fDefinedLayers; // layers the LAYER table of the file being read defines

    // The group being read.
    int id = 0;
    std::string_view ln;
    bool fEof = false;
    // Reading ahead: the groups of the batch at hand, the text their values stand in, the group
    // being read, its line (the code's, then the value's) and its value as a number.
    TReadAhead *fAhead = nullptr;
    std::exception_ptr fAheadError;
    qint64 fAheadEndLine = 0;
    bool fAheadOn = false;
    const TAheadGroup *fAheadAt = nullptr, *fAheadEnd = nullptr, *fGroup = nullptr;
    const char *fAheadText = nullptr;
    // The line of the code of the group being read; fValueLine once its value is read.
    qint64 fLine = 0;
    bool fValueLine = false;
    bool fNumberReady = false;
    double fNumber = 0.0;

    // Values of the entity being read.
    QString tx;
    QString CellStyle;
    QString newLineStyle;
    QString newCellStyle;
    QString LayerName;
    // The last group 8 as it stood in the file, to skip decoding repeats: the slot of
    // fDecodedLayers that holds it, or (-1) the text itself.
    int fLayerSlot = -1;
    std::string fLayerRaw;
    // Layer names decoded lately, by their group 8 as it stood in the file: entities of a few
    // layers take turns, and each name is decoded once while it comes again (emptied when the
    // code page changes).
    struct TDecodedLayer {
        std::string Raw;
        QString Name;
        quint32 Key = 0; // RawLayerKey of Raw: most names differ there
    };
    std::array<TDecodedLayer, 16> fDecodedLayers;
    size_t fDecodedLayerNext = 0;
    // The slot of the group 8 aRaw, decoded into one when it is in none; -1 for a name too long
    // to keep (or none).
    int DecodedLayerSlot(std::string_view aRaw);
    QString fAppliedLineStyle;
    bool fLineStyleApplied = false;
    bool fAppliedByLayer = false; // fAppliedLineStyle is "BYLAYER"
    int newColor = 256;
    double x = 0, y = 0, z = 0, x1 = 0, y1 = 0, z1 = 0;
    double sA = 0, eA = 0, R = 0, scale = 1.0, bulge = 0;
    int DwgCodePage = 0;
    int code = 0;
    int Rok = 1;
    int rgb = 0;
    bool closepoly = false;
    bool ok = false;
    bool okCell = false;
    bool ignoreLStyle = false;
    bool isUTF8 = false;
    bool isColorSet = false, isLineStyleSet = false, isVisible = true;
    double FullAngle = 360.0;
    double dxfFullAngle = 360.0;
    double extrusion = 1.0;
    double extrusionX = 0.0, extrusionY = 0.0; // groups 210 and 220

    // Handle and extended data (under our application id) of the entity being read, given to
    // the first entity it makes.
    std::shared_ptr<ICadModelEntities> fModelSpace;
    int fCountBefore = 0;
    QString fHandle;
    bool fInOurXData = false;
    bool fInSubRecord = false;
    int fSubRecords = 0; // the VERTEX and SEQEND records the entity being read has read so far
    QStringList fXDataCodes, fXDataValues;

    // Block header state: the base point of the block being read.
    bool fInBlockHeader = false;
    double fBlockBaseX = 0, fBlockBaseY = 0;

    // Header values, applied at the end of a read.
    QString ActiveLayerName = QStringLiteral("0");
    QString ActiveLineTypeName = QStringLiteral("CONTINUOUS");
    qint16 ActiveColor = 0;
    double ActiveScale = 1.0;
    double ActiveTextSize = 0.0;
    int ActiveLineweight = -1;
};
