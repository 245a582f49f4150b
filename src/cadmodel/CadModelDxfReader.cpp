// The DXF reader: file, sections, header, tables and blocks. The entity handlers are in
// CadModelDxfReaderEntities.cpp.
#include "CadModelDxfReader.h"

#include "Bitwise.h"
#include "BlockArena.h"
#include "CadModelEntityFactory.h"
#include "CadPropertyCodes.h"
#include "Lang.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

using dxfparse::Trim;

TCadModelDxfReader::TCadModelDxfReader(const std::shared_ptr<ICadModelDocument> &document)
    : fOwnFactory(std::make_unique<TCadModelEntityFactory>(document)), f(fOwnFactory.get())
{
    SetDefaults();
}

TCadModelDxfReader::TCadModelDxfReader(TCadModelEntityFactory *factory) : f(factory)
{
    SetDefaults();
}

TCadModelDxfReader::~TCadModelDxfReader() = default;

std::shared_ptr<TCadModelDxfReader> TCadModelDxfReader::Create(const std::shared_ptr<ICadModelDocument> &document)
{
    return std::make_shared<TCadModelDxfReader>(document);
}

std::shared_ptr<TCadModelDxfReader> TCadModelDxfReader::CreateWithFactory(TCadModelEntityFactory *factory)
{
    return std::make_shared<TCadModelDxfReader>(factory);
}

void TCadModelDxfReader::SetDefaults()
{
    readblocks = true;
    readlstyles = true;
    dxfFullAngle = 360.0;
    ActiveLayerName = QStringLiteral("0");
    ActiveLineTypeName = QStringLiteral("CONTINUOUS");
    ActiveColor = 0;
    ActiveScale = 1.0;
    ActiveTextSize = 0.0;
    ActiveLineweight = -1;
}

// ---------------------------------------------------------------------------------------------
// Entries
// ---------------------------------------------------------------------------------------------

void TCadModelDxfReader::ReadWithReport(const std::function<void()> &aRead, bool aRethrow)
{
    DxfReaderWorking = true;
    bool succeeded = false;
    QString message;
    std::exception_ptr failure;
    try {
        aRead();
        succeeded = true;
    } catch (const Exception &error) {
        message = error.Message();
        failure = std::current_exception();
    } catch (const std::exception &error) {
        message = QString::fromLocal8Bit(error.what());
        failure = std::current_exception();
    }
    tk = nullptr;
    StopReadAhead();
    fModelSpace.reset();
    fLastError = message;
    // A failed read is over as well: the reader takes the next one.
    DxfReaderWorking = false;
    DxfReaderForceCancel = false;
    if (OnDxfReadFinishProc)
        OnDxfReadFinishProc(int(DxfReaderElementCount.load()), succeeded, message);
    if (failure && aRethrow)
        std::rethrow_exception(failure);
}

void TCadModelDxfReader::ReadDXF(const QString &DxfPath)
{
    DxfFilePath = DxfPath;
    ReadWithReport([this] { ReadFile(); }, true);
}

void TCadModelDxfReader::ReadFile()
{
    TDxfTokenizer tokenizer(DxfFilePath);
    Run(tokenizer);
}

void TCadModelDxfReader::ReadDXFData(std::string_view aData, const QString &aName)
{
    DxfFilePath = aName;
    ReadWithReport(
        [this, aData, aName] {
            TDxfTokenizer tokenizer(aData, aName);
            Run(tokenizer);
        },
        true);
}

void TCadModelDxfReader::ReadDXFAsync(const QString &DxfPath)
{
    std::shared_ptr<TCadModelDxfReader> self = weak_from_this().lock();
    if (!self)
        throw EAssertionFailed(QStringLiteral("TCadModelDxfReader.ReadDXFAsync: the reader must be held by a shared pointer"));
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        throw EAssertionFailed(QStringLiteral("TCadModelDxfReader.ReadDXFAsync: no application event loop"));
    DxfReaderWorking = true;
    DxfFilePath = DxfPath;
    // The read, the factory and the document are touched on the main thread only.
    QMetaObject::invokeMethod(
        app, [self] { self->ReadWithReport([&self] { self->ReadFile(); }, false); },
        Qt::QueuedConnection);
}

void TCadModelDxfReader::Cancel()
{
    if (DxfReaderWorking)
        DxfReaderForceCancel = true;
}

// ---------------------------------------------------------------------------------------------
// Lines and values
// ---------------------------------------------------------------------------------------------

bool TCadModelDxfReader::AtEndOfInput()
{
    fEof = true;
    id = -1;
    return false;
}

void TCadModelDxfReader::FailGroupCode(std::string_view aLine)
{
    FailHere(TranslateUserMsg(QStringLiteral("msgDxfBadGroupCode"),
                              QStringLiteral("oczekiwano kodu grupy, jest \"%1\""))
                 .arg(QString::fromLatin1(aLine.data(), qsizetype(std::min<size_t>(aLine.size(), 40)))));
}

void TCadModelDxfReader::FailTruncated()
{
    FailHere(TranslateUserMsg(QStringLiteral("msgDxfTruncated"),
                              QStringLiteral("plik kończy się przedwcześnie (jest niepełny)")));
}

void TCadModelDxfReader::FailValueMissing()
{
    fEof = true;
    FailTruncated();
}

bool TCadModelDxfReader::NextGroup()
{
    if (!NextCode())
        return false;
    NextValue();
    return true;
}

void TCadModelDxfReader::FailNumber()
{
    FailHere(TranslateUserMsg(QStringLiteral("msgDxfBadNumber"),
                                  QStringLiteral("grupa %1: oczekiwano liczby, jest \"%2\""))
                     .arg(id)
                     .arg(QString::fromLatin1(ln.data(), qsizetype(std::min<size_t>(ln.size(), 40)))));
}

int TCadModelDxfReader::ValueInt()
{
    int value = 0;
    if (!dxfparse::ParseLeadingInt(ln, value))
        FailHere(TranslateUserMsg(QStringLiteral("msgDxfBadInteger"),
                                  QStringLiteral("grupa %1: oczekiwano liczby całkowitej, jest \"%2\""))
                     .arg(id)
                     .arg(QString::fromLatin1(ln.data(), qsizetype(std::min<size_t>(ln.size(), 40)))));
    return value;
}

int TCadModelDxfReader::TrimmedInt()
{
    int value = 0;
    return dxfparse::ParseLeadingInt(Trim(ln), value) ? value : 0;
}

QString TCadModelDxfReader::ValueText()
{
    return fDecoder.Decode(ln);
}

QString TCadModelDxfReader::NormalizeLinetype(const QString &aName)
{
    static const QString names[] = {QStringLiteral("CONTINUOUS"), QStringLiteral("BYLAYER"),
                                    QStringLiteral("BYBLOCK")};
    for (const QString &name : names) {
        if (aName.compare(name, Qt::CaseInsensitive) == 0)
            return name;
    }
    return aName;
}

void TCadModelDxfReader::ApplyCodePage()
{
    // The last group 8 outlives the slots it may stand in.
    if (fLayerSlot >= 0)
        fLayerRaw = fDecodedLayers[size_t(fLayerSlot)].Raw;
    fLayerSlot = -1;
    for (TDecodedLayer &layer : fDecodedLayers)
        layer = TDecodedLayer();
    fDecodedLayerNext = 0;
    if (isUTF8)
        fDecoder.SetUtf8();
    else
        fDecoder.SetCodePage(DwgCodePage);
}

// ---------------------------------------------------------------------------------------------
// File level
// ---------------------------------------------------------------------------------------------

void TCadModelDxfReader::Run(TDxfTokenizer &tokenizer)
{
    // A large drawing is built faster than the system clears pages: chunks filled ahead of need.
    const TBlockArenaReserveScope reserve;
    tk = &tokenizer;
    StopReadAhead();
    fEof = false;
    isUTF8 = false;
    DxfReaderElementCount = 0;
    DxfReaderProgressPercent = 0.0;
    z = 0;
    z1 = 0;
    FullAngle = f->GetFullAngle();
    DwgCodePage = 0;
    ignoreLStyle = false;
    fLineStyleApplied = false;
    fLayerRaw.clear();
    fLayerSlot = -1;
    fSkippedKinds.clear();
    fDefinedLayers.clear();
    fAttribOwner.reset();
    fLtScale = 1.0;
    const auto layerTable = f->Document() ? f->Document()->Get_Layers() : nullptr;
    const int layersBefore = layerTable ? layerTable->Get_Count() : 0;
    ApplyCodePage();
    fModelSpace = f->Document() ? f->Document()->Get_ModelSpace() : nullptr;
    // Room for the most entities the file can hold, so that the list never grows (each growth
    // copies it into fresh memory): a line as the exports write it takes some 65 bytes, hardly
    // any entity fewer than 40. Room not used costs address space, not memory.
    f->ExpectEntities(tokenizer.Size() / 40);
    const auto ahead = StartReadAhead(tokenizer);

    bool sawSection = false;
    while (!Cancelled()) {
        if (!NextCode())
            break;
        NextValue();
        if (id == 0) {
            if (ValueIs("EOF"))
                break;
            if (ValueIs("SECTION")) {
                if (!NextGroup() || id != 2)
                    break;
                sawSection = true;
                const std::string name(Trimmed());
                if (name == "HEADER")
                    ReadHeader();
                else if (name == "TABLES")
                    ReadTables();
                else if (name == "ENTITIES")
                    ReadEntities();
                else if (name == "BLOCKS" && readblocks)
                    ReadBlocks();
                else
                    SkipSection("ENDSEC");
                // A section that runs into the end of the file is a cut-off file.
                if (fEof && !Cancelled())
                    FailTruncated();
            }
        } else if (id != 999) {
            break;
        }
    }
    if (!sawSection && !Cancelled())
        FailHere(TranslateUserMsg(QStringLiteral("msgDxfNoSections"),
                                  QStringLiteral("to nie jest plik DXF (brak sekcji)")));
    StopReadAhead();
    tk = nullptr;
    fModelSpace.reset();
    fAttribOwner.reset();

    f->SetLayer(ActiveLayerName);
    GiveUndefinedLayersTheDefaultColour(layersBefore);
    f->SetLineStyle(ActiveLineTypeName);
    f->SetColorIndex(ActiveColor);
    f->SetScale(ActiveScale);
    if (ActiveTextSize > 0)
        f->SetFontHeight(ActiveTextSize);
    f->SetLineWeightNr(ActiveLineweight);
    f->UpdateDocumentVariables();
    // The drawing's global linetype scale: the editor draws dashes with it, the writer writes it.
    if (const auto document = f->Document())
        document->SetVariable(QStringLiteral("LTSCALE"), fLtScale);
}

void TCadModelDxfReader::GiveUndefinedLayersTheDefaultColour(int aLayersBefore)
{
    // A layer that the file uses without a LAYER record (layer "0" of a file without a LAYER
    // table above all) is a default layer: colour 7. Colour 0 (by block) is no layer's colour.
    const auto layers = f->Document() ? f->Document()->Get_Layers() : nullptr;
    if (!layers)
        return;
    for (int i = 0; i < layers->Get_Count(); ++i) {
        const auto layer = layers->Item(i);
        if (!layer || layer->Get_Color() != 0)
            continue;
        const QString name = layer->Get_Name();
        if ((i >= aLayersBefore || name == QLatin1String("0")) && !fDefinedLayers.contains(name))
            layer->Set_Color(7);
    }
}

void TCadModelDxfReader::SkipSection(const char *aEnd)
{
    while (NextGroup()) {
        if (id == 0 && ValueIs(aEnd))
            return;
    }
}

void TCadModelDxfReader::ReadHeader()
{
    while (NextGroup()) {
        if (ValueIs("ENDSEC"))
            return;
        const std::string_view name = Trimmed();
        if (name.size() < 2 || name[0] != '$')
            continue;
        if (name == "$ACADVER") {
            if (!NextGroup())
                return;
            const std::string_view v = Trimmed();
            if (v.size() >= 2 && v[0] == 'A' && v[1] == 'C') {
                int version = 0;
                if (!dxfparse::ParseLeadingInt(v.substr(2), version))
                    version = 0;
                isUTF8 = version >= 1021;
                ApplyCodePage();
            }
        } else if (name == "$DWGCODEPAGE") {
            if (!NextGroup())
                return;
            if (id == 3) {
                // Our own writer declares "ansi_1250": the prefix is taken in any case.
                const std::string_view v = Trimmed();
                if (v.size() > 5 && QByteArrayView(v.data(), 5).compare("ANSI_", Qt::CaseInsensitive) == 0) {
                    int page = 0;
                    DwgCodePage = dxfparse::ParseLeadingInt(v.substr(5), page) && page > 0 ? page : 0;
                    ApplyCodePage();
                }
            }
        } else if (name == "$TEXTSIZE") {
            if (!NextGroup())
                return;
            double value = 0.0;
            if (dxfparse::ParseDouble(ln, value))
                ActiveTextSize = value;
        } else if (name == "$CLAYER") {
            if (!NextGroup())
                return;
            ActiveLayerName = ValueText();
        } else if (name == "$CELTYPE") {
            if (!NextGroup())
                return;
            ActiveLineTypeName = NormalizeLinetype(ValueText());
        } else if (name == "$CECOLOR") {
            if (!NextGroup())
                return;
            ActiveColor = qint16(TrimmedInt());
        } else if (name == "$CELTSCALE") {
            if (!NextGroup())
                return;
            double value = 0.0;
            if (dxfparse::ParseDouble(ln, value))
                ActiveScale = value;
        } else if (name == "$LTSCALE") {
            if (!NextGroup())
                return;
            double value = 0.0;
            if (dxfparse::ParseDouble(ln, value) && value > 0 && std::isfinite(value))
                fLtScale = value;
        } else if (name == "$CELWEIGHT") {
            if (!NextGroup())
                return;
            ActiveLineweight = TrimmedInt();
        }
    }
}

void TCadModelDxfReader::ReadTables()
{
    while (!Cancelled()) {
        if (!NextGroup())
            return;
        if (id != 0)
            return;
        if (ValueIs("ENDSEC"))
            return;
        if (!ValueIs("TABLE"))
            continue;
        if (!NextGroup() || id != 2)
            return;
        if (ValueIs("LTYPE") && readlstyles)
            ReadLtypeTable();
        else if (ValueIs("LAYER"))
            ReadLayerTable();
        else
            SkipSection("ENDTAB");
    }
}

void TCadModelDxfReader::ReadLayerTable()
{
    QString name, linetype = QStringLiteral("CONTINUOUS");
    int lineweight = -3, color = 7, trueColor = -1, flags = 0;
    auto finishRecord = [&] {
        if (name.isEmpty())
            return;
        if (linetype == QLatin1String("BYBLOCK") || linetype == QLatin1String("BYLAYER"))
            linetype = QStringLiteral("CONTINUOUS");
        // A layer's lineweight is a width or -3, the default; by layer or by block means
        // nothing for a layer itself.
        if (lineweight < 0)
            lineweight = -3;
        const bool layerOn = color >= 0 && !IsBitSet(std::uint8_t(flags), 0);
        // A negative colour marks a layer that is off; its magnitude, taken without overflow,
        // is the colour index, and one that is no index gives the default.
        const qint64 magnitude = color < 0 ? -qint64(color) : qint64(color);
        color = magnitude <= 256 ? int(magnitude) : 7;
        fDefinedLayers.insert(name);
        if (trueColor != -1)
            f->AddLayer(int(SwapRedBlue(TColorValue(trueColor))), false, name, linetype, qint16(lineweight), layerOn);
        else
            f->AddLayer(color, true, name, linetype, qint16(lineweight), layerOn);
        name.clear();
    };
    while (NextCode()) {
        NextValue();
        switch (id) {
        case 0:
            finishRecord();
            if (ValueIs("ENDTAB"))
                return;
            if (ValueIs("LAYER")) {
                linetype = QStringLiteral("CONTINUOUS");
                lineweight = -3;
                color = 7;
                trueColor = -1;
                flags = 0;
            }
            break;
        case 2: name = ValueText(); break;
        case 6: linetype = NormalizeLinetype(ValueText()); break;
        case 62: color = ValueInt(); break;
        case 70: flags = ValueInt() & 0xFF; break;
        case 370: lineweight = ValueInt(); break;
        case 420: trueColor = ValueInt(); break;
        default: break;
        }
    }
}

void TCadModelDxfReader::ReadLtypeTable()
{
    f->SetCellStyle(QString());
    fLineStyleApplied = false;
    QString name, description;
    double patternLength = 0.0, position = 0.0;
    bool pending = false;
    while (NextCode()) {
        NextValue();
        if (id == 0) {
            if (pending && !name.isEmpty()) {
                name = NormalizeLinetype(name);
                if (f->SetLineStyle(name))
                    name = QStringLiteral("CONTINUOUS"); // known already: no second definition
                // The pattern repeats after its elements: their sum is its length, whatever
                // group 40 says, so that the last gap keeps its size.
                if (position > 0)
                    patternLength = position;
                if (!(patternLength > 0))
                    patternLength = 1.0;
                if (patternLength > 1000)
                    patternLength = 1000;
                f->EndLineDef(0, 0, patternLength, name, description);
            }
            pending = false;
            if (ValueIs("ENDTAB"))
                return;
            if (ValueIs("LTYPE")) {
                position = 0;
                pending = true;
                f->StartLineDef();
            }
        } else if (id == 2) {
            name = ValueText();
        } else if (id == 3) {
            description = ValueText();
        } else if (id == 40) {
            patternLength = ValueNumber();
        } else if (id == 49) {
            // A pattern is drawn along +Y, the direction in which a linetype definition
            // measures its dashes, dots and gaps.
            double length = std::min(ValueNumber(), 1000.0);
            if (length > 0) {
                f->AddVertex(0, position);
                f->AddVertex(0, position + length);
                f->EndPolyline();
                position += length;
            } else if (length == 0) {
                f->AddCell(0, position);
            } else {
                position += std::min(-length, 1000.0);
            }
        }
    }
}

void TCadModelDxfReader::ReadBlocks()
{
    QString blockName;
    if (!NextCode())
        return;
    while (!Cancelled() && !fEof) {
        if (id == 0) {
            NextValue();
            if (ValueIs("ENDSEC"))
                return;
            if (ValueIs("BLOCK")) {
                f->StartCellDef();
                blockName.clear();
                newCellStyle.clear();
                fInBlockHeader = true;
                fBlockBaseX = fBlockBaseY = 0.0;
                NextCode();
            } else if (ValueIs("ENDBLK")) {
                fInBlockHeader = false;
                if (!blockName.isEmpty())
                    f->EndCellDef(fBlockBaseX, fBlockBaseY, blockName);
                blockName.clear();
                NextCode();
            } else {
                fInBlockHeader = false;
                DispatchEntity(Trimmed());
            }
        } else {
            NextValue();
            if (fInBlockHeader && id == 10)
                fBlockBaseX = ValueNumber();
            else if (fInBlockHeader && id == 20)
                fBlockBaseY = ValueNumber();
            else
                CommonGroup();
            if (blockName.isEmpty())
                blockName = newCellStyle;
            NextCode();
        }
    }
}

void TCadModelDxfReader::ReadEntities()
{
    if (!NextCode())
        return;
    while (!fEof && !Cancelled()) {
        if (id == 0) {
            NextValue();
            if (ValueIs("ENDSEC"))
                return;
            if (!SubRecordsOfEntities || !fModelSpace) {
                DispatchEntity(Trimmed());
                continue;
            }
            const int before = fModelSpace->Get_Count();
            fSubRecords = 0;
            DispatchEntity(Trimmed());
            // Only where the records made one entity: a POLYLINE cut short by the next entity
            // makes two, and its records belong to neither alone.
            if (fSubRecords > 0 && fModelSpace->Get_Count() == before + 1) {
                if (SubRecordsOfEntities->size() <= size_t(before))
                    SubRecordsOfEntities->resize(size_t(before) + 1, 0);
                (*SubRecordsOfEntities)[size_t(before)] = fSubRecords;
            }
        } else {
            NextValue();
            NextCode();
        }
    }
}

void TCadModelDxfReader::DispatchEntity(std::string_view aKind)
{
    // The ATTRIBs after a block reference that announced them are its attribute texts; its
    // SEQEND ends them and is part of it.
    if (fAttribOwner) {
        if (aKind == "ATTRIB") {
            ReadText(false, true);
            return;
        }
        fAttribOwner.reset();
        if (aKind == "SEQEND") {
            SkipEntity();
            return;
        }
    }
    if (aKind == "LINE")
        ReadLine();
    else if (aKind == "POLYLINE")
        ReadPolyline();
    else if (aKind == "TEXT")
        ReadText(false, false);
    else if (aKind == "MTEXT")
        ReadText(true, false);
    else if (aKind == "ATTRIB")
        ReadText(false, true);
    else if (aKind == "POINT")
        ReadPoint();
    else if (aKind == "INSERT")
        ReadInsert();
    else if (aKind == "3DFACE" || aKind == "LWPOLYLINE" || aKind == "SOLID")
        ReadLwPolyline(aKind == "SOLID", aKind == "3DFACE");
    else if (aKind == "HATCH")
        ReadHatch();
    else if (aKind == "SPLINE")
        ReadSpline();
    else if (aKind == "ARC")
        ReadArc();
    else if (aKind == "CIRCLE")
        ReadCircle();
    else if (aKind == "ELLIPSE")
        ReadEllipse();
    else if (aKind == "MLINE")
        ReadMLine();
    else {
        // A SEQEND ends the ATTRIBs of a block reference: nothing of the drawing is lost there.
        if (aKind != "SEQEND")
            ++fSkippedKinds[QString::fromLatin1(aKind.data(), qsizetype(aKind.size()))];
        SkipEntity();
    }
}

void TCadModelDxfReader::SkipEntity()
{
    while (NextCode() && id != 0)
        NextValue();
}

// ---------------------------------------------------------------------------------------------
// Reading ahead: a thread of its own splits the file into groups (lines, group codes, numbers) a
// batch ahead of the reader, which builds the model from them; what the reader meets (values,
// the end, errors and their lines) is what it meets reading the lines itself. Only that thread
// reads the tokenizer while it runs.
// ---------------------------------------------------------------------------------------------

namespace {

// Groups whose values are numbers the reader is likely to ask for (points, sizes, angles,
// extrusion, extended-data numbers): read as numbers on the thread.
bool DxfAheadNumericCode(int aCode)
{
    return (aCode >= 10 && aCode <= 59) || (aCode >= 110 && aCode <= 149) || (aCode >= 210 && aCode <= 239)
           || (aCode >= 1010 && aCode <= 1059);
}

} // namespace

class TCadModelDxfReader::TReadAhead
{
public:
    struct TBatch
    {
        // Left unset until the thread writes them: the pages of a fresh batch are then first
        // touched (and faulted in) there, not by the reader.
        std::unique_ptr<TAheadGroup[]> Groups;
        std::string Text;
        // The last line, when the last group is the end.
        qint64 EndLine = 0;
        // The error of the last group, when it is CodeFailed or ValueFailed.
        std::exception_ptr Error;
        // Groups filled in.
        size_t Count = 0;
    };

    explicit TReadAhead(TDxfTokenizer &aTokenizer) : fTokenizer(aTokenizer)
    {
        for (int i = 0; i < BatchCount; ++i) {
            auto batch = std::make_unique<TBatch>();
            batch->Groups = std::make_unique_for_overwrite<TAheadGroup[]>(MaxGroups + 1); // the last never allocates
            batch->Text.reserve(2 * MaxText); // room only, touched as it is filled
            fFree.push_back(std::move(batch));
        }
        fThread = std::thread([this] { Produce(); });
    }

    ~TReadAhead()
    {
        {
            const std::lock_guard<std::mutex> lock(fMutex);
            fStop = true;
        }
        fCanFill.notify_all();
        fThread.join();
    }

    TReadAhead(const TReadAhead &) = delete;
    TReadAhead &operator=(const TReadAhead &) = delete;

    // The next batch, waited for. The one before the batch at hand goes back to be filled: the
    // value last read may still view the batch at hand.
    const TBatch &Next()
    {
        std::unique_lock<std::mutex> lock(fMutex);
        if (fPrevious) {
            fFree.push_back(std::move(fPrevious));
            fCanFill.notify_one();
        }
        fPrevious = std::move(fCurrent);
        fCanRead.wait(lock, [this] { return !fReady.empty(); });
        fCurrent = std::move(fReady.front());
        fReady.pop_front();
        return *fCurrent;
    }

private:
    static constexpr int BatchCount = 4;
    static constexpr size_t MaxGroups = 16384;
    static constexpr size_t MaxText = size_t(256) << 10;

    void Produce()
    {
        for (;;) {
            std::unique_ptr<TBatch> batch;
            {
                std::unique_lock<std::mutex> lock(fMutex);
                fCanFill.wait(lock, [this] { return fStop || !fFree.empty(); });
                if (fStop)
                    return;
                batch = std::move(fFree.back());
                fFree.pop_back();
            }
            const bool last = Fill(*batch);
            {
                const std::lock_guard<std::mutex> lock(fMutex);
                fReady.push_back(std::move(batch));
            }
            fCanRead.notify_one();
            if (last)
                return;
        }
    }

    // Fills the batch; true when its last group ends the reading (the end, or an error).
    bool Fill(TBatch &aBatch)
    {
        aBatch.Text.clear();
        aBatch.Error = nullptr;
        TAheadGroup *const groups = aBatch.Groups.get();
        size_t count = 0;
        auto finish = [&](TAheadGroup::TKind aKind, int aCode) {
            groups[count] = TAheadGroup{aCode, aKind, false, 0, 0, 0.0};
            ++count;
            aBatch.Count = count;
            return true;
        };
        try {
            while (count < MaxGroups && aBatch.Text.size() < MaxText) {
                std::string_view line;
                if (!fTokenizer.ReadLine(line)) {
                    aBatch.EndLine = fTokenizer.LineNumber();
                    return finish(TAheadGroup::End, 0);
                }
                int code = 0;
                if (!dxfparse::ParseInt(line, code)) {
                    // The message shows the start of the line only.
                    const std::string_view shown = line.substr(0, 64);
                    finish(TAheadGroup::BadCode, 0);
                    groups[count - 1].Offset = quint32(aBatch.Text.size());
                    groups[count - 1].Length = quint32(shown.size());
                    aBatch.Text.append(shown);
                    return true;
                }
                std::string_view value;
                bool got = false;
                try {
                    got = fTokenizer.ReadLine(value);
                } catch (...) {
                    aBatch.Error = std::current_exception();
                    return finish(TAheadGroup::ValueFailed, code);
                }
                if (!got)
                    return finish(TAheadGroup::ValueMissing, code);
                TAheadGroup &group = groups[count];
                group.Code = code;
                group.Kind = TAheadGroup::Group;
                group.Offset = quint32(aBatch.Text.size());
                group.Length = quint32(value.size());
                aBatch.Text.append(value);
                group.HasNumber = DxfAheadNumericCode(code) && dxfparse::ParseDouble(value, group.Number);
                ++count;
            }
            aBatch.Count = count;
            return false;
        } catch (...) {
            // Reading the code's line failed (or memory ran out): the reader meets the error here.
            aBatch.Error = std::current_exception();
            return finish(TAheadGroup::CodeFailed, 0);
        }
    }

    TDxfTokenizer &fTokenizer;
    std::mutex fMutex;
    std::condition_variable fCanFill, fCanRead;
    bool fStop = false;
    std::vector<std::unique_ptr<TBatch>> fFree;
    std::deque<std::unique_ptr<TBatch>> fReady;
    // Held by the reading thread only.
    std::unique_ptr<TBatch> fCurrent, fPrevious;
    std::thread fThread;
};

std::unique_ptr<TCadModelDxfReader::TReadAhead, void (*)(TCadModelDxfReader::TReadAhead *)>
TCadModelDxfReader::StartReadAhead(TDxfTokenizer &aTokenizer)
{
    using TOwner = std::unique_ptr<TReadAhead, void (*)(TReadAhead *)>;
    TOwner owner(nullptr, [](TReadAhead *aAhead) { delete aAhead; });
    if (aTokenizer.Size() < ReadAheadFromBytes || std::thread::hardware_concurrency() < 2)
        return owner;
    owner.reset(new TReadAhead(aTokenizer));
    fAhead = owner.get();
    fAheadOn = true;
    fLine = -1; // the first code stands on line 1
    fValueLine = false;
    fAheadAt = fAheadEnd = fGroup = nullptr;
    fAheadText = nullptr;
    return owner;
}

void TCadModelDxfReader::StopReadAhead() noexcept
{
    fAhead = nullptr;
    fAheadOn = false;
    fAheadAt = fAheadEnd = fGroup = nullptr;
    fAheadText = nullptr;
    fNumberReady = false;
}

void TCadModelDxfReader::NextAheadBatch()
{
    const TReadAhead::TBatch &batch = fAhead->Next();
    fAheadAt = batch.Groups.get();
    fAheadEnd = fAheadAt + batch.Count;
    fAheadText = batch.Text.data();
    fAheadError = batch.Error;
    fAheadEndLine = batch.EndLine;
}

bool TCadModelDxfReader::AheadCodeOther()
{
    const TAheadGroup &group = *fGroup;
    switch (group.Kind) {
    case TAheadGroup::End:
        --fAheadAt; // the end stays the end, however often it is asked for
        fLine = fAheadEndLine;
        return AtEndOfInput();
    case TAheadGroup::BadCode:
        FailGroupCode(std::string_view(fAheadText + group.Offset, group.Length));
    case TAheadGroup::CodeFailed:
        std::rethrow_exception(fAheadError);
    default: // the code was read; its value was not
        id = group.Code;
        return true;
    }
}

void TCadModelDxfReader::AheadValueOther()
{
    if (fGroup->Kind == TAheadGroup::ValueMissing)
        FailValueMissing();
    std::rethrow_exception(fAheadError);
}

void TCadModelDxfReader::FailHere(const QString &aMessage) const
{
    if (fAheadOn)
        tk->FailAt(fValueLine ? fLine + 1 : fLine, aMessage);
    tk->Fail(aMessage);
}
