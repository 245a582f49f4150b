// MicroStation's design files on the host: a DXF opened for a program, copied element by element
// into the host's drawing; levels, line styles, shared cells, units and the global origin of the
// active design.
#include "CadHostUstnDesignFiles.h"

#include "BlockArena.h"
#include "CadHostObjects_p.h"
#include "CadHostTrace.h"
#include "CadHostUstnElements_p.h"

#include "AutomationRuntime.h"
#include "CadModelDxfReader.h"
#include "CadModelImplCast.h"
#include "CadModelImplDocument.h"
#include "CadModelImplEntity.h"
#include "CadModelIntf.h"
#include "CadPropertyCodes.h"
#include "DocumentCadHost.h"
#include "InvariantNumbers.h"
#include "RvxStrUtils.h"
#include "XDataStringTools.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <exception>
#include <functional>
#include <typeinfo>
#include <vector>

namespace {

// The host's storage resolution: units of resolution per metre.
constexpr double DesignFilesUorsPerMetre = 10000;
const QString DesignFilesUorsVariable = QStringLiteral("MS_UORSPERMASTERUNIT");
const QString DesignFilesOriginVariable = QStringLiteral("MS_GLOBALORIGIN");
const QString DesignFilesOpenedUorsVariable = QStringLiteral("MS_DESIGNFILEUORS");
const QString DesignFilesAppId = QStringLiteral("ARVEX");
// Blocks inside blocks: deeper than this a block that holds itself is cut off.
constexpr int DesignFilesBlockDepth = 16;

const QVariant &DesignFilesArg(const QVariantList &aArgs, int aIndex, const char *aMember)
{
    if (aIndex >= aArgs.size())
        throw EOleError(QStringLiteral("%1: argument %2 missing").arg(QLatin1String(aMember)).arg(aIndex + 1));
    return aArgs.at(aIndex);
}

double DesignFilesNumberArg(const QVariantList &aArgs, int aIndex, const char *aMember)
{
    const QVariant &value = DesignFilesArg(aArgs, aIndex, aMember);
    bool ok = false;
    const double number = value.typeId() == QMetaType::QString ? 0 : value.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        throw EOleError(QStringLiteral("%1: argument %2 is no number").arg(QLatin1String(aMember)).arg(aIndex + 1));
    return number;
}

TCadPoint3D DesignFilesPointArg(const QVariantList &aArgs, int aIndex, const char *aMember)
{
    const std::array<double, 3> xyz = CadHostUstnPointValue(DesignFilesArg(aArgs, aIndex, aMember), aMember);
    return {xyz[0], xyz[1], xyz[2]};
}

double DesignFilesActiveUors(const TDocumentCadHost &aHost)
{
    const QVariant value = aHost.Variable(DesignFilesUorsVariable);
    return value.isValid() ? value.toDouble() : DesignFilesUorsPerMetre;
}

// Metres per drawing unit of a DXF's $INSUNITS; 0 for a unitless file (and codes not known here).
double DesignFilesMetresPerUnit(int aInsUnits)
{
    switch (aInsUnits) {
    case 1: return 0.0254;
    case 2: return 0.3048;
    case 3: return 1609.344;
    case 4: return 0.001;
    case 5: return 0.01;
    case 6: return 1;
    case 7: return 1000;
    case 8: return 0.0000000254;
    case 9: return 0.0000254;
    case 10: return 0.9144;
    case 14: return 0.1;
    case 15: return 10;
    case 16: return 100;
    default: return 0;
    }
}

// The DXF's $INSUNITS, read from its header alone; 0 when it has none.
int DesignFilesInsUnits(const QString &aPath)
{
    QFile file(aPath);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // The header comes first; a file without one is not read further than this.
    constexpr int lineLimit = 200000;
    QByteArray code;
    for (int line = 0; line < lineLimit && !file.atEnd(); line += 2) {
        code = file.readLine(4096).trimmed();
        const QByteArray value = file.readLine(4096).trimmed();
        if (code == "0" && (value == "ENDSEC" || value == "EOF"))
            return 0;
        if (code == "9" && value == "$INSUNITS") {
            file.readLine(4096);
            bool ok = false;
            const int units = file.readLine(4096).trimmed().toInt(&ok);
            return ok ? units : 0;
        }
    }
    return 0;
}

// The layers of drawings by name, as a merge asks for them at every element: the table's own
// look-up finds the layer object, and the layer interface found for that object before is taken
// again, without casting anew (a cast through the model's interfaces is dear). The objects are
// held here, so an object the table gives again is the very one found before.
class TDesignFilesLayers
{
public:
    std::shared_ptr<ICadModelLayer> Find(ICadModelDocument &aDrawing, const QString &aName)
    {
        std::shared_ptr<ICadModelNamedObject> named = aDrawing.Get_Layers()->GetByName(aName);
        if (!named)
            return nullptr;
        for (const TEntry &entry : FEntries)
            if (entry.Named == named)
                return entry.Layer;
        std::shared_ptr<ICadModelLayer> layer = std::dynamic_pointer_cast<ICadModelLayer>(named);
        if (FEntries.size() >= DesignFilesLayersKept)
            FEntries.clear();
        FEntries.push_back({std::move(named), layer});
        return layer;
    }
    void Clear()
    {
        FStyles.clear();
        FEntries.clear();
        FBlocks.clear();
        FSourceLayers.clear();
        FTargetLayers.clear();
    }

    // Whether the drawing has a layer of the name, for a copy that brings its layer along: a
    // layer found once is known again while it still stands at its place in the table under the
    // very name, which a look-up by name would find as well.
    bool HasLayer(ICadModelDocument &aDrawing, const QString &aName)
    {
        const std::shared_ptr<ICadModelLayers> table = aDrawing.Get_Layers();
        if (!table)
            return false;
        // The names of copies share their text with the name kept here: looked for by where the
        // text is first (the kept name holds it), then by the text.
        const TTargetLayer *known = nullptr;
        for (const TTargetLayer &entry : FTargetLayers)
            if (entry.Table == table.get() && entry.Name.constData() == aName.constData() && entry.Name.size() == aName.size()) {
                known = &entry;
                break;
            }
        for (size_t i = 0; !known && i < FTargetLayers.size(); ++i)
            if (FTargetLayers[i].Table == table.get() && CadHostSameText(FTargetLayers[i].Name, aName))
                known = &FTargetLayers[i];
        if (known) {
            const TTargetLayer &entry = *known;
            // The object at the place shares the layer's control block, which the weak reference
            // keeps from being reused: it is that very layer, alive while the item is held.
            if (entry.Position < table->Get_Count())
                if (const std::shared_ptr<ICadModelBaseObject> item = table->ItemObj(entry.Position);
                    item && item.get() == entry.Item && !item.owner_before(entry.Named) && !entry.Named.owner_before(item) &&
                    entry.Layer->Get_Name() == aName)
                    return true;
        }
        const std::shared_ptr<ICadModelLayer> layer = Find(aDrawing, aName);
        if (!layer)
            return false;
        // The place is looked for in a table of the few layers a merge meets; a table of many
        // is asked by name each time.
        const int count = table->Get_Count();
        if (count <= DesignFilesTargetLayersScanned) {
            const ICadModelBaseObject *const item = static_cast<ICadModelBaseObject *>(layer.get());
            for (int i = 0; i < count; ++i)
                if (table->ItemObj(i).get() == item) {
                    std::erase_if(FTargetLayers, [&](const TTargetLayer &aEntry) {
                        return aEntry.Table == table.get() && CadHostSameText(aEntry.Name, aName);
                    });
                    if (FTargetLayers.size() >= DesignFilesLayersKept)
                        FTargetLayers.clear();
                    FTargetLayers.push_back({table.get(), aName, layer, item, layer.get(), i});
                    break;
                }
        }
        return true;
    }

    // The layer of a name in a design file's drawing (which does not change while the file is
    // open): each name is looked up once.
    std::shared_ptr<ICadModelLayer> SourceLayer(ICadModelDocument &aDrawing, const QString &aName)
    {
        for (const TSourceLayer &entry : FSourceLayers)
            if (entry.Drawing == &aDrawing && entry.Name.constData() == aName.constData() && entry.Name.size() == aName.size())
                return entry.Layer;
        for (const TSourceLayer &entry : FSourceLayers)
            if (entry.Drawing == &aDrawing && CadHostSameText(entry.Name, aName))
                return entry.Layer;
        std::shared_ptr<ICadModelLayer> layer = Find(aDrawing, aName);
        if (FSourceLayers.size() >= DesignFilesLayersKept)
            FSourceLayers.clear();
        FSourceLayers.push_back({&aDrawing, aName, layer});
        return layer;
    }

    // The block of a name in a design file's drawing (which does not change while the file is
    // open): each name is looked up once.
    std::shared_ptr<ICadModelBlock> SourceBlock(ICadModelDocument &aDrawing, const QString &aName,
                                                const std::function<std::shared_ptr<ICadModelBlock>()> &aFind)
    {
        for (const TBlockEntry &entry : FBlocks)
            if (entry.Drawing == &aDrawing && entry.Name == aName)
                return entry.Block;
        std::shared_ptr<ICadModelBlock> block = aFind();
        if (FBlocks.size() >= DesignFilesLayersKept)
            FBlocks.clear();
        FBlocks.push_back({&aDrawing, aName, block});
        return block;
    }

    // The line style name found before in a design file's drawing for an entity's line type and
    // layer (the layer only counts for a line type by layer); null for others. Entities read
    // from a file share the texts of their names: a text kept here is found by where it is
    // first, and only then compared (the text is held, so its place is its own).
    const QString *KnownStyle(const ICadModelDocument &aDrawing, const QString &aLinetype, const QString &aLayer) const
    {
        const auto same = [&](const TStyle &aStyle, bool aByPlace) {
            if (aStyle.Drawing != &aDrawing)
                return false;
            if (aByPlace)
                return aStyle.Linetype.constData() == aLinetype.constData() && aStyle.Linetype.size() == aLinetype.size() &&
                       (!aStyle.ByLayer ||
                        (aStyle.Layer.constData() == aLayer.constData() && aStyle.Layer.size() == aLayer.size()));
            return CadHostSameText(aStyle.Linetype, aLinetype) && (!aStyle.ByLayer || CadHostSameText(aStyle.Layer, aLayer));
        };
        for (const bool byPlace : {true, false})
            for (const TStyle &style : FStyles)
                if (same(style, byPlace))
                    return &style.Name;
        return nullptr;
    }
    void NoteStyle(const ICadModelDocument &aDrawing, const QString &aLinetype, const QString &aLayer, const QString &aName)
    {
        if (FStyles.size() >= DesignFilesLayersKept)
            FStyles.clear();
        const bool byLayer = CadHostSameName(aLinetype, QLatin1String("BYLAYER"));
        FStyles.push_back({&aDrawing, aLinetype, byLayer ? aLayer : QString(), aName, byLayer});
    }

private:
    struct TStyle {
        const ICadModelDocument *Drawing;
        QString Linetype, Layer, Name;
        bool ByLayer;
    };
    std::vector<TStyle> FStyles;
    // Drawings of a merge have a few layers; beyond this many the list starts again.
    static constexpr size_t DesignFilesLayersKept = 64;
    struct TEntry {
        std::shared_ptr<ICadModelNamedObject> Named;
        std::shared_ptr<ICadModelLayer> Layer;
    };
    std::vector<TEntry> FEntries;
    struct TBlockEntry {
        const ICadModelDocument *Drawing;
        QString Name;
        std::shared_ptr<ICadModelBlock> Block;
    };
    std::vector<TBlockEntry> FBlocks;
    struct TSourceLayer {
        const ICadModelDocument *Drawing;
        QString Name;
        std::shared_ptr<ICadModelLayer> Layer;
    };
    std::vector<TSourceLayer> FSourceLayers;
    static constexpr int DesignFilesTargetLayersScanned = 256;
    struct TTargetLayer {
        const ICadModelLayers *Table;
        QString Name;
        std::weak_ptr<ICadModelLayer> Named;
        const ICadModelBaseObject *Item; // the layer as the table lists it
        ICadModelLayer *Layer;           // used only once the item at Position is known to be it
        int Position;
    };
    std::vector<TTargetLayer> FTargetLayers;
};

// A design file opened for a program: its drawing, read when the file is opened. A scan takes the
// model-space entities out of the drawing and lets go of each once it has passed it, so that a
// merge of a large file does not hold the whole file beside the drawing it fills; a later scan
// reads the entities from the file again (the file as it was opened: one changed since raises).
struct TDesignFilesFile {
    std::shared_ptr<ICadModelDocument> Drawing;
    QString Path;
    double Uors = DesignFilesUorsPerMetre;
    bool Closed = false;
    bool Taken = false; // the drawing's model space was handed to a scan
    qint64 Size = -1;
    QDateTime Modified;
    // Drawings read before, whose tables the elements of earlier scans still name.
    std::vector<std::shared_ptr<ICadModelDocument>> Earlier;
    // The layers its elements and their copies name, in its drawings and in the host's.
    TDesignFilesLayers Layers;
};

std::shared_ptr<CmDocument> DesignFilesRead(const QString &aPath, const char *aMember)
{
    const std::shared_ptr<CmDocument> drawing = CmDocument::Create();
    try {
        TCadModelDxfReader::Create(drawing)->ReadDXF(aPath);
    } catch (const std::exception &e) {
        throw EOleError(QStringLiteral("%1: %2").arg(QLatin1String(aMember), QString::fromUtf8(e.what())));
    }
    return drawing;
}

std::shared_ptr<ICadModelDocument> DesignFilesDrawing(const std::shared_ptr<TDesignFilesFile> &aFile)
{
    if (aFile->Closed)
        throw EOleError(QStringLiteral("The design file %1 is closed").arg(CadHostQuote(aFile->Path)));
    return aFile->Drawing;
}

// The entities a scan walks: as many as the file has, on huge pages.
using TDesignFilesEntities = std::vector<std::shared_ptr<ICadModelEntity>, TLargeBlockAllocator<std::shared_ptr<ICadModelEntity>>>;

// The model-space entities of the file, in file order, for a scan: the drawing's own the first
// time (its model space is emptied), else read from the file again.
TDesignFilesEntities DesignFilesTakeEntities(const std::shared_ptr<TDesignFilesFile> &aFile)
{
    DesignFilesDrawing(aFile);
    if (aFile->Taken) {
        const QFileInfo info(aFile->Path);
        if (!info.isFile() || info.size() != aFile->Size || info.lastModified() != aFile->Modified)
            throw EOleError(QStringLiteral("Scan: the design file %1 has changed since it was opened").arg(CadHostQuote(aFile->Path)));
        aFile->Earlier.push_back(aFile->Drawing);
        aFile->Drawing = DesignFilesRead(aFile->Path, "Scan");
    }
    const std::shared_ptr<ICadModelEntities> modelSpace = aFile->Drawing->Get_ModelSpace();
    TDesignFilesEntities entities;
    const int count = modelSpace ? modelSpace->Get_Count() : 0;
    entities.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        entities.push_back(modelSpace->Item(i));
    if (modelSpace)
        modelSpace->Clear();
    aFile->Taken = true;
    return entities;
}

// An element of a design file opened for a program: it names its entity itself, and carries the
// element type the scan found for it (the file does not change while it is open).
class TDesignFilesElement final : public TUstnObject
{
public:
    TDesignFilesElement(TCadHostUstnCell aCell, std::shared_ptr<TDesignFilesFile> aFile, std::shared_ptr<ICadModelEntity> aEntity,
                        int aType)
        : TUstnObject(std::move(aCell), QStringLiteral("DesignFileElement")), File(std::move(aFile)), Entity(std::move(aEntity)),
          Type(aType)
    {
        ShareMembers(Members());
    }
    std::shared_ptr<TDesignFilesFile> File;
    std::shared_ptr<ICadModelEntity> Entity;
    int Type;

private:
    // One table for every element of every file: a scan makes an object per element.
    static const std::shared_ptr<const TMemberTable> &Members();
    // The element whose member runs, and its host.
    static TDesignFilesElement &Self() { return static_cast<TDesignFilesElement &>(*CallingObject()); }
};

std::shared_ptr<IAutomationObject> DesignFilesNamed(const TCadHostUstnCell &aCell, const QString &aKind, const QString &aName)
{
    return CadHostUstnNamed(aCell, aKind, aName);
}

std::shared_ptr<ICadModelLayer> DesignFilesLayer(ICadModelDocument &aDrawing, const QString &aName,
                                                TDesignFilesLayers *aLayers = nullptr)
{
    if (aLayers)
        return aLayers->Find(aDrawing, aName);
    return std::dynamic_pointer_cast<ICadModelLayer>(aDrawing.Get_Layers()->GetByName(aName));
}

// The block reference an entity is; none for an entity of any other kind, told by its kind code
// before the cast (which is dear on the model's classes, and fails for nearly every element).
std::shared_ptr<ICadModelSymbolEntity> DesignFilesSymbol(const std::shared_ptr<ICadModelEntity> &aEntity)
{
    if (!aEntity || aEntity->Get_EntityType() != cmeSymbol)
        return nullptr;
    return CadHostUstnSymbolOf(aEntity);
}

std::shared_ptr<ICadModelBlock> DesignFilesBlock(ICadModelDocument &aDrawing, const QString &aName)
{
    const std::shared_ptr<ICadModelBlocks> blocks = aDrawing.Get_Blocks();
    for (int i = 0; blocks && i < blocks->Get_Count(); ++i)
        if (const auto block = blocks->Item(i); block && block->Get_Name().compare(aName, Qt::CaseInsensitive) == 0)
            return block;
    return nullptr;
}

// The line style an entity of a design file has, by layer resolved; "0" for none. A DXF's own
// names stay as the file gives them ("CONTINUOUS" is a style of that name, not style 0).
QString DesignFilesStyleName(const std::shared_ptr<ICadModelEntity> &aEntity, ICadModelDocument &aDrawing,
                             TDesignFilesLayers *aLayers = nullptr)
{
    // A design file's drawing does not change while it is open: the name found for an entity's
    // line type and layer is the name of every entity that has the same two.
    CmEntity *const model = aLayers ? aEntity->QueryCmEntity() : nullptr;
    if (model)
        if (const QString *known = aLayers->KnownStyle(aDrawing, model->LinetypeRef(), model->LayerNameRef()))
            return *known;
    QString name = aEntity->Get_Linetype();
    if (CadHostSameName(name, QLatin1String("BYLAYER")))
        if (const auto layer = aLayers ? aLayers->SourceLayer(aDrawing, aEntity->Get_LayerName())
                                       : DesignFilesLayer(aDrawing, aEntity->Get_LayerName()))
            name = layer->Get_Linetype();
    if (name.isEmpty() || CadHostSameName(name, QLatin1String("BYLAYER"))
        || CadHostSameName(name, QLatin1String("BYBLOCK")))
        name = QStringLiteral("0");
    if (model)
        aLayers->NoteStyle(aDrawing, model->LinetypeRef(), model->LayerNameRef(), name);
    return name;
}

// The element's "ARVEX" data as XDatums, split as the host's own elements give it.
QVariantList DesignFilesDatums(const QString &aXData)
{
    QVariantList datums;
    if (aXData.isEmpty())
        return datums;
    QStringList codes;
    QStringList values;
    XDataToGroupCodes(aXData, codes, values, false, 1, false);
    for (qsizetype i = 0; i < codes.size(); ++i) {
        const int code = codes.at(i).toInt();
        QVariantMap datum{{QStringLiteral("Type"), code}};
        if (code == 1011) {
            const QStringList parts = values.value(i).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            std::array<double, 3> xyz{};
            for (qsizetype k = 0; k < parts.size() && k < 3; ++k) {
                try {
                    xyz[size_t(k)] = InvariantStrToFloat(parts.at(k));
                } catch (...) {
                    xyz[size_t(k)] = 0;
                }
            }
            datum.insert(QStringLiteral("Value"), CadHostUstnPoint3d(xyz[0], xyz[1], xyz[2]));
        } else {
            datum.insert(QStringLiteral("Value"), values.value(i));
        }
        datums << QVariant(datum);
    }
    return datums;
}

QVariantMap DesignFilesMatrix(const std::array<double, 9> &aRows)
{
    return {{QStringLiteral("RowX"), CadHostUstnPoint3d(aRows[0], aRows[1], aRows[2])},
            {QStringLiteral("RowY"), CadHostUstnPoint3d(aRows[3], aRows[4], aRows[5])},
            {QStringLiteral("RowZ"), CadHostUstnPoint3d(aRows[6], aRows[7], aRows[8])}};
}

const std::shared_ptr<const TCadHostObject::TMemberTable> &TDesignFilesElement::Members()
{
    static const std::shared_ptr<const TMemberTable> table = SharedMemberTable([](TCadHostObject &aElement) {
        // The element's form as MicroStation gives it, while its file is open.
        auto geometry = [] {
            TDesignFilesElement &self = Self();
            DesignFilesDrawing(self.File);
            return CadHostUstnGeometryOf(CadHostUstnHost(self.HostCell()), self.Entity);
        };
        auto cellOnly = [geometry](const char *aMember) {
            TCadHostUstnGeometry form = geometry();
            if (form.Type != 2)
                throw EOleError(QStringLiteral("%1: the element is no cell").arg(QLatin1String(aMember)));
            return form;
        };
        aElement
            .Property(QStringLiteral("Type"),
                      [] {
                          TDesignFilesElement &self = Self();
                          DesignFilesDrawing(self.File);
                          const int type = self.Type;
                          // A block reference read from a DXF is a shared cell.
                          return QVariant(type == 2 && DesignFilesSymbol(self.Entity) ? 35 : type);
                      })
            .Property(QStringLiteral("ID"),
                      [] {
                          TDesignFilesElement &self = Self();
                          DesignFilesDrawing(self.File);
                          bool ok = false;
                          const qint64 id = self.Entity->Get_Handle().toLongLong(&ok, 16);
                          return QVariant(ok ? id : qint64(0));
                      })
            .Property(QStringLiteral("Name"), [cellOnly] { return QVariant(cellOnly("Name").CellName); })
            .Property(QStringLiteral("Origin"),
                      [geometry] {
                          const TCadHostUstnGeometry form = geometry();
                          return QVariant(CadHostUstnPoint3d(form.Origin[0], form.Origin[1], form.Origin[2]));
                      })
            .Property(QStringLiteral("Scale"),
                      [cellOnly] {
                          const TCadHostUstnGeometry form = cellOnly("Scale");
                          return QVariant(CadHostUstnPoint3d(form.Scale[0], form.Scale[1], form.Scale[2]));
                      })
            .Property(QStringLiteral("RotationMatrix"), [geometry] { return QVariant(DesignFilesMatrix(geometry().Rotation)); })
            .Property(QStringLiteral("Text"),
                      [geometry] {
                          const TCadHostUstnGeometry form = geometry();
                          if (form.Type != 17)
                              throw EOleError(QStringLiteral("Text: the element is no text"));
                          return QVariant(form.Text);
                      })
            .Property(QStringLiteral("Height"), [geometry] { return QVariant(geometry().TextHeight); })
            .Property(QStringLiteral("Level"),
                      [] {
                          TDesignFilesElement &self = Self();
                          DesignFilesDrawing(self.File);
                          return OleVariant(DesignFilesNamed(self.HostCell(), QStringLiteral("Level"), self.Entity->Get_LayerName()));
                      })
            .Property(QStringLiteral("Color"), [geometry] { return QVariant(geometry().Color); })
            .Property(QStringLiteral("LineWeight"), [geometry] { return QVariant(geometry().LineWeight); })
            .Property(QStringLiteral("LineStyle"),
                      [] {
                          TDesignFilesElement &self = Self();
                          const std::shared_ptr<ICadModelDocument> drawing = DesignFilesDrawing(self.File);
                          return CadHostUstnNamedValue(self.HostCell(), QStringLiteral("LineStyle"),
                                                       DesignFilesStyleName(self.Entity, *drawing, &self.File->Layers));
                      })
            .Method(QStringLiteral("HasXData"),
                    [](QVariantList &aArgs) {
                        TDesignFilesElement &self = Self();
                        DesignFilesDrawing(self.File);
                        const QString appId = DesignFilesArg(aArgs, 0, "HasXData").toString();
                        return QVariant(appId.compare(DesignFilesAppId, Qt::CaseInsensitive) == 0 &&
                                        !self.Entity->Get_XDataString().isEmpty());
                    })
            .Method(QStringLiteral("GetXData"), [](QVariantList &aArgs) {
                TDesignFilesElement &self = Self();
                DesignFilesDrawing(self.File);
                const QString appId = DesignFilesArg(aArgs, 0, "GetXData").toString();
                if (appId.compare(DesignFilesAppId, Qt::CaseInsensitive) != 0)
                    return QVariant(QVariantList());
                return QVariant(DesignFilesDatums(self.Entity->Get_XDataString()));
            });
    });
    return table;
}

// The enumerator of a scan: the scan walks the file's model-space entities in file order and
// stops at those that have an element form (the file does not change while it is open); an
// element's object is made when the scan reaches it, and only the current one is kept, so that a
// scan over a large file holds one object at a time.
std::shared_ptr<IAutomationObject> DesignFilesScanEnumerator(const TCadHostUstnCell &aCell,
                                                             const std::shared_ptr<TDesignFilesFile> &aFile)
{
    struct TScan {
        // The entities not yet passed; a passed one is let go.
        TDesignFilesEntities Entities;
        size_t Next = 0; // the entity the next step looks at first
        bool Ended = false;
        std::shared_ptr<ICadModelEntity> Entity; // the current element's entity; none before the first step and at the end
        int Type = 0;
        // The object last handed out: taken again for the next element when nobody holds it
        // any more (a merge lets go of each element before it moves on).
        std::shared_ptr<TDesignFilesElement> Spare;
        // Spare as a value, once handed out: kept while the object is taken again, so that an
        // element after element is not wrapped anew. HasCurrent: it is the current element's.
        QVariant Current;
        bool HasCurrent = false;
        // Whether nobody but the scan holds the spare.
        bool SpareFree() const { return Spare && CadHostOnlyKept(Spare, Current); }
    };
    auto scan = std::make_shared<TScan>();
    scan->Entities = DesignFilesTakeEntities(aFile);
    auto enumerator = std::make_shared<TUstnObject>(aCell, QStringLiteral("ElementEnumerator"));
    enumerator
        ->Method(QStringLiteral("MoveNext"),
                 [scan](TDocumentCadHost &aHost, QVariantList &) {
                     scan->HasCurrent = false;
                     scan->Entity.reset();
                     if (scan->SpareFree())
                         scan->Spare->Entity.reset(); // a passed entity is let go
                     else
                         scan->Current.clear();
                     while (!scan->Ended && scan->Next < scan->Entities.size()) {
                         std::shared_ptr<ICadModelEntity> entity = std::move(scan->Entities[scan->Next++]);
                         if (!entity)
                             continue;
                         try {
                             scan->Type = CadHostUstnElementTypeOf(aHost, entity);
                         } catch (const EOleError &) {
                             continue; // no element form: no element
                         }
                         scan->Entity = std::move(entity);
                         return QVariant(true);
                     }
                     scan->Ended = true;
                     scan->Entities.clear();
                     scan->Entities.shrink_to_fit();
                     return QVariant(false);
                 })
        .Method(QStringLiteral("Reset"),
                [scan, aFile](TDocumentCadHost &, QVariantList &) {
                    scan->Entities = DesignFilesTakeEntities(aFile);
                    scan->Next = 0;
                    scan->Ended = false;
                    scan->Entity.reset();
                    scan->Current.clear();
                    scan->HasCurrent = false;
                    return QVariant();
                })
        .Property(QStringLiteral("Current"), [scan, aCell, aFile](TDocumentCadHost &) {
            if (!scan->Entity)
                throw EOleError(QStringLiteral("ElementEnumerator: no current element"));
            if (!scan->HasCurrent) {
                if (scan->SpareFree()) {
                    scan->Spare->Entity = scan->Entity;
                    scan->Spare->Type = scan->Type;
                    if (!scan->Current.isValid())
                        scan->Current = OleVariant(scan->Spare);
                } else {
                    scan->Spare = std::make_shared<TDesignFilesElement>(aCell, aFile, scan->Entity, scan->Type);
                    scan->Current = OleVariant(scan->Spare);
                }
                scan->HasCurrent = true;
            }
            return scan->Current;
        });
    return enumerator;
}

std::shared_ptr<IAutomationObject> DesignFilesModelObject(const TCadHostUstnCell &aCell, const std::shared_ptr<TDesignFilesFile> &aFile)
{
    auto model = std::make_shared<TUstnObject>(aCell, QStringLiteral("DesignFileModel"));
    const std::shared_ptr<TDesignFilesFile> file = aFile;
    model->Property(QStringLiteral("Name"), [](TDocumentCadHost &) { return QVariant(QStringLiteral("Default")); })
        .Property(QStringLiteral("UORsPerMasterUnit"),
                  [file](TDocumentCadHost &) {
                      DesignFilesDrawing(file);
                      return QVariant(file->Uors);
                  })
        .Property(QStringLiteral("GlobalOrigin"),
                  [file](TDocumentCadHost &) {
                      DesignFilesDrawing(file);
                      return QVariant(CadHostUstnPoint3d(0, 0, 0));
                  })
        // A file opened for a program is read whole: its model-space entities that have an
        // element form, in file order, whatever the criteria.
        .Method(QStringLiteral("Scan"), [file](TDocumentCadHost &aHost, QVariantList &aArgs) {
            if (!VarIsOleObject(DesignFilesArg(aArgs, 0, "Scan")))
                throw EOleError(QStringLiteral("Scan: argument 1 is no ElementScanCriteria"));
            return OleVariant(DesignFilesScanEnumerator(aHost.SelfCell(), file));
        });
    return model;
}

std::shared_ptr<IAutomationObject> DesignFilesOpen(TDocumentCadHost &aHost, const QString &aPath)
{
    if (aPath.isEmpty() || !QFileInfo(aPath).isFile())
        throw EOleError(QStringLiteral("OpenDesignFileForProgram: no file %1").arg(CadHostQuote(aPath)));
    auto file = std::make_shared<TDesignFilesFile>();
    const QFileInfo info(aPath);
    file->Size = info.size();
    file->Modified = info.lastModified();
    file->Drawing = DesignFilesRead(aPath, "OpenDesignFileForProgram");
    file->Path = info.absoluteFilePath();
    const double set = aHost.Variable(DesignFilesOpenedUorsVariable).toDouble();
    const double metres = DesignFilesMetresPerUnit(DesignFilesInsUnits(aPath));
    file->Uors = set > 0 ? set : metres > 0 ? DesignFilesUorsPerMetre * metres : DesignFilesActiveUors(aHost);
    aHost.TraceEvent(QStringLiteral("design file opened %1").arg(CadHostQuote(file->Path)));

    const TCadHostUstnCell cell = aHost.SelfCell();
    auto object = std::make_shared<TUstnObject>(cell, QStringLiteral("DesignFile"));
    object->Property(QStringLiteral("FullName"), [file](TDocumentCadHost &) { return QVariant(file->Path); })
        .Property(QStringLiteral("Name"), [file](TDocumentCadHost &) { return QVariant(QFileInfo(file->Path).fileName()); })
        .Property(QStringLiteral("IsReadOnly"), [](TDocumentCadHost &) { return QVariant(true); })
        .Property(QStringLiteral("DefaultModel"),
                  [file, cell](TDocumentCadHost &) {
                      DesignFilesDrawing(file);
                      return OleVariant(DesignFilesModelObject(cell, file));
                  })
        .Method(QStringLiteral("Close"), [file](TDocumentCadHost &aCaller, QVariantList &) {
            if (!file->Closed) {
                file->Closed = true;
                file->Drawing.reset();
                file->Earlier.clear();
                file->Layers.Clear();
                aCaller.TraceEvent(QStringLiteral("design file closed %1").arg(CadHostQuote(file->Path)));
            }
            return QVariant();
        });
    return object;
}

// The layer, line type and blocks an entity copied from another drawing needs in the host's.
// aLayers, when given, keeps the layers found in either drawing.
void DesignFilesBringTables(TDocumentCadHost &aHost, ICadModelDocument *aSource, const std::shared_ptr<ICadModelEntity> &aEntity,
                            int aDepth, TDesignFilesLayers *aLayers);

void DesignFilesBringLayer(ICadModelDocument &aTarget, ICadModelDocument *aSource, const QString &aName,
                           TDesignFilesLayers *aLayers)
{
    if (aName.isEmpty() || (aLayers ? aLayers->HasLayer(aTarget, aName) : DesignFilesLayer(aTarget, aName) != nullptr))
        return;
    const auto layer = std::dynamic_pointer_cast<ICadModelLayer>(aTarget.Get_Layers()->Add(aName));
    if (!layer || !aSource)
        return;
    if (const auto source = aLayers ? aLayers->SourceLayer(*aSource, aName) : DesignFilesLayer(*aSource, aName)) {
        layer->Set_Color(source->Get_Color());
        layer->Set_Linetype(source->Get_Linetype());
        layer->Set_Lineweight(source->Get_Lineweight());
    }
}

void DesignFilesBringBlock(TDocumentCadHost &aHost, ICadModelDocument *aSource, ICadModelSymbolEntity &aSymbol, int aDepth,
                           TDesignFilesLayers *aLayers)
{
    ICadModelDocument &target = *aHost.Drawing();
    const QString name = aSymbol.Get_Name();
    // A design file's drawing (aLayers given) stays as it is while it is open.
    const std::shared_ptr<ICadModelBlock> source =
        !aSource  ? nullptr
        : aLayers ? aLayers->SourceBlock(*aSource, name, [aSource, &name] { return DesignFilesBlock(*aSource, name); })
                  : DesignFilesBlock(*aSource, name);
    if (!source || aDepth > DesignFilesBlockDepth)
        return;
    QString targetName = name;
    // A block of the very name is found by the table's index; only when there is none is a
    // block of the name in another case looked for.
    const std::shared_ptr<ICadModelBlocks> targetBlocks = target.Get_Blocks();
    if ((targetBlocks && CmClassOrCast<CmBlock, ICadModelBlock>(targetBlocks->GetByName(name))) || DesignFilesBlock(target, name)) {
        // A named block the drawing has already is that block; an unnamed one gets a name of its own.
        if (!name.startsWith(QLatin1Char('*')))
            return;
        int n = 1;
        while (DesignFilesBlock(target, QStringLiteral("*U%1").arg(n)))
            ++n;
        targetName = QStringLiteral("*U%1").arg(n);
        aSymbol.Set_Name(targetName);
    }
    const auto block = std::dynamic_pointer_cast<ICadModelBlock>(target.Get_Blocks()->Add(targetName));
    if (!block)
        throw EOleError(QStringLiteral("CopyElement: the cell %1 could not be made").arg(CadHostQuote(name)));
    for (int i = 0; i < source->Get_Count(); ++i) {
        const std::shared_ptr<ICadModelEntity> part = source->Item(i) ? source->Item(i)->Copy() : nullptr;
        if (!part)
            continue;
        DesignFilesBringTables(aHost, aSource, part, aDepth + 1, aLayers);
        block->AddObj(part, true);
    }
}

void DesignFilesBringTables(TDocumentCadHost &aHost, ICadModelDocument *aSource, const std::shared_ptr<ICadModelEntity> &aEntity,
                            int aDepth, TDesignFilesLayers *aLayers)
{
    ICadModelDocument &target = *aHost.Drawing();
    // A model entity lends its names without a copy; nothing below changes them.
    CmEntity *const model = aEntity->QueryCmEntity();
    QString layerStore, linetypeStore;
    const QString &layer = model ? model->LayerNameRef() : (layerStore = aEntity->Get_LayerName());
    DesignFilesBringLayer(target, aSource, layer, aLayers);
    const QString &linetype = model ? model->LinetypeRef() : (linetypeStore = aEntity->Get_Linetype());
    if (!linetype.isEmpty() && !CadHostSameName(linetype, QLatin1String("BYLAYER")) &&
        !CadHostSameName(linetype, QLatin1String("BYBLOCK")) && target.Get_Linetypes() &&
        !target.Get_Linetypes()->GetByName(linetype))
        CopyLinetypeDefinition(target.Get_Linetypes()->Add(linetype),
                               aSource && aSource->Get_Linetypes() ? aSource->Get_Linetypes()->GetByName(linetype) : nullptr);
    if (const auto symbol = DesignFilesSymbol(aEntity))
        DesignFilesBringBlock(aHost, aSource, *symbol, aDepth, aLayers);
}

// Model.CopyElement(element, context): a copy of an element (of a design file opened for a
// program or of the drawing) at the end of the drawing, with a new id.
QVariant DesignFilesCopyElement(TDocumentCadHost &aHost, QVariantList &aArgs)
{
    // The argument list holds the element for the whole call: it is used without a reference
    // of its own.
    const QVariant &argument = DesignFilesArg(aArgs, 0, "CopyElement");
    IAutomationObject *const held = argument.metaType() == QMetaType::fromType<TAutomationRef>()
                                        ? static_cast<const TAutomationRef *>(argument.constData())->get()
                                        : nullptr;
    // An element of a scanned file (what a merge copies, element after element) is told by its
    // class before any cast through the hierarchy.
    TUstnObject *const object = held && typeid(*held) == typeid(TDesignFilesElement) ? static_cast<TDesignFilesElement *>(held)
                                                                                    : dynamic_cast<TUstnObject *>(held);
    if (!object || object->HostCell() != aHost.SelfCell())
        throw EOleError(QStringLiteral("CopyElement: argument 1 is no element of this session"));
    if (aArgs.size() > 1 && !aArgs.at(1).isNull() && aArgs.at(1).isValid() && !VarIsOleObject(aArgs.at(1)))
        throw EOleError(QStringLiteral("CopyElement: argument 2 is no CopyContext"));
    std::shared_ptr<ICadModelEntity> source;
    ICadModelDocument *sourceDrawing = nullptr;
    TDesignFilesLayers *layers = nullptr;
    if (typeid(*object) == typeid(TDesignFilesElement)) {
        TDesignFilesElement &element = static_cast<TDesignFilesElement &>(*object);
        sourceDrawing = DesignFilesDrawing(element.File).get();
        source = element.Entity;
        layers = &element.File->Layers;
    } else if (!object->Handle().isEmpty()) {
        source = CadHostUstnEntity(aHost, object->Handle());
        sourceDrawing = aHost.Drawing().get();
    }
    if (!source)
        throw EOleError(QStringLiteral("CopyElement: argument 1 is no element"));
    // A copy owned by nobody until the model space takes it: a model entity makes it so at once,
    // without naming its source's owner first (and telling that owner's lists it went).
    std::shared_ptr<ICadModelEntity> copy;
    CmEntity *const model = source->QueryCmEntity();
    copy = model ? model->CopyOwnedBy(nullptr) : source->Copy();
    if (!copy)
        throw EOleError(QStringLiteral("CopyElement: the element could not be copied"));
    DesignFilesBringTables(aHost, sourceDrawing, copy, 0, layers);
    const QString handle = aHost.NewEntityHandle();
    if (!model)
        copy->Set_Owner(nullptr);
    copy->Set_Handle(handle);
    aHost.Drawing()->Get_ModelSpace()->AddObj(copy, true);
    // The members the caller runs on the copy next find it by its handle.
    aHost.NoteNewEntity(handle, copy);
    if (aHost.TracesCalls())
        aHost.TraceEvent(QStringLiteral("element copied ") + handle);
    return CadHostUstnElementValue(aHost.SelfCell(), handle);
}

std::shared_ptr<IAutomationObject> DesignFilesCopyContext(const TCadHostUstnCell &aCell)
{
    auto context = std::make_shared<TUstnObject>(aCell, QStringLiteral("CopyContext"));
    auto values = std::make_shared<QHash<QString, QVariant>>();
    for (const QString &name : {QStringLiteral("LevelHandling"), QStringLiteral("ModelHandling")})
        context->Property(
            name, [values, name](TDocumentCadHost &) { return values->value(name, 0); },
            [values, name](TDocumentCadHost &, const QVariant &aValue) {
                bool ok = false;
                const int value = aValue.toInt(&ok);
                if (!ok)
                    throw EOleError(QStringLiteral("%1: no number").arg(name));
                values->insert(name, value);
            });
    return context;
}

// The drawing's level of a name (any case); empty when there is none.
QVariant DesignFilesFindLevel(TDocumentCadHost &aHost, const QString &aName)
{
    const auto layer = DesignFilesLayer(*aHost.Drawing(), aName);
    return layer ? OleVariant(DesignFilesNamed(aHost.SelfCell(), QStringLiteral("Level"), layer->Get_Name())) : QVariant();
}

QVariant DesignFilesFindLineStyle(TDocumentCadHost &aHost, const QString &aName)
{
    // Style 0 is the solid line every design has.
    if (aName == QLatin1String("0"))
        return OleVariant(DesignFilesNamed(aHost.SelfCell(), QStringLiteral("LineStyle"), aName));
    const std::shared_ptr<ICadModelLinetypes> linetypes = aHost.Drawing()->Get_Linetypes();
    const std::shared_ptr<ICadModelNamedObject> linetype = linetypes ? linetypes->GetByName(aName) : nullptr;
    return linetype ? OleVariant(DesignFilesNamed(aHost.SelfCell(), QStringLiteral("LineStyle"), linetype->Get_Name())) : QVariant();
}

QStringList DesignFilesLineStyleNames(TDocumentCadHost &aHost)
{
    QStringList names{QStringLiteral("0")};
    const std::shared_ptr<ICadModelLinetypes> linetypes = aHost.Drawing()->Get_Linetypes();
    for (int i = 0; linetypes && i < linetypes->Get_Count(); ++i)
        if (const auto linetype = std::dynamic_pointer_cast<ICadModelNamedObject>(linetypes->ItemObj(i)))
            names << linetype->Get_Name();
    return names;
}

} // namespace

void AddCadHostUstnDesignFilesMembers(TDocumentCadHost &aHost, const QString &aObject, std::vector<TCadHostUstnMember> &aMembers)
{
    const TCadHostUstnCell cell = aHost.SelfCell();
    if (aObject == QLatin1String("Application")) {
        // The copy context is made here; every other class as the members gathered before make it.
        for (TCadHostUstnMember &member : aMembers) {
            if (member.Name.compare(QLatin1String("CreateObjectInMicroStation"), Qt::CaseInsensitive) != 0 || !member.Call)
                continue;
            auto before = member.Call;
            member.Call = [cell, before](QVariantList &aArgs) {
                if (DesignFilesArg(aArgs, 0, "CreateObjectInMicroStation")
                        .toString()
                        .compare(QLatin1String("MicroStationDGN.CopyContext"), Qt::CaseInsensitive) == 0) {
                    CadHostUstnHost(cell);
                    return OleVariant(DesignFilesCopyContext(cell));
                }
                return before(aArgs);
            };
        }
        aMembers.push_back({QStringLiteral("OpenDesignFileForProgram"), {}, [cell](QVariantList &aArgs) {
                                const QString path = DesignFilesArg(aArgs, 0, "OpenDesignFileForProgram").toString();
                                return OleVariant(DesignFilesOpen(CadHostUstnHost(cell), path));
                            }});
        aMembers.push_back({QStringLiteral("CreateSharedCellElement3"), {}, [cell](QVariantList &aArgs) {
                                TDocumentCadHost &host = CadHostUstnHost(cell);
                                const QString name = DesignFilesArg(aArgs, 0, "CreateSharedCellElement3").toString();
                                const TCadPoint3D origin = DesignFilesPointArg(aArgs, 1, "CreateSharedCellElement3");
                                const std::shared_ptr<ICadModelBlock> block = DesignFilesBlock(*host.Drawing(), name);
                                if (name.isEmpty() || !block)
                                    throw EOleError(QStringLiteral("CreateSharedCellElement3: no shared cell definition %1").arg(CadHostQuote(name)));
                                auto symbol = std::make_shared<CmSymbolEntity>();
                                symbol->Set_InsertionPoint(origin);
                                symbol->Set_XScale(1);
                                symbol->Set_YScale(1);
                                symbol->Set_ZScale(1);
                                symbol->Set_Rotation(0);
                                symbol->Set_Name(block->Get_Name());
                                return OleVariant(CadHostUstnDetachedElement(host, symbol));
                            }});
        aMembers.push_back({QStringLiteral("CreatePointCellElement1"), {}, [cell](QVariantList &aArgs) {
                                TDocumentCadHost &host = CadHostUstnHost(cell);
                                auto point = std::make_shared<CmInsertionPointEntity>();
                                point->Set_InsertionPoint(DesignFilesPointArg(aArgs, 0, "CreatePointCellElement1"));
                                if (const std::shared_ptr<ICadModelLayer> active = host.Drawing()->Get_ActiveLayer())
                                    point->Set_LayerName(active->Get_Name());
                                return OleVariant(CadHostUstnDetachedElement(host, point));
                            }});
    } else if (aObject == QLatin1String("Document")) {
        aMembers.push_back({QStringLiteral("Levels"),
                            [cell] {
                                auto levels = std::make_shared<TUstnObject>(cell, QStringLiteral("Levels"));
                                levels->Property(QStringLiteral("Count"), [](TDocumentCadHost &aHost) {
                                          return QVariant(aHost.Drawing()->Get_Layers()->Get_Count());
                                      })
                                    .Method(QStringLiteral("Item"),
                                            [](TDocumentCadHost &aHost, QVariantList &aArgs) {
                                                const QVariant &which = DesignFilesArg(aArgs, 0, "Item");
                                                if (which.typeId() == QMetaType::QString) {
                                                    const QVariant level = DesignFilesFindLevel(aHost, which.toString());
                                                    if (!level.isValid())
                                                        throw EOleError(QStringLiteral("Item: no level %1").arg(CadHostQuote(which.toString())));
                                                    return level;
                                                }
                                                const qint64 index = qint64(DesignFilesNumberArg(aArgs, 0, "Item"));
                                                const std::shared_ptr<ICadModelLayers> layers = aHost.Drawing()->Get_Layers();
                                                if (index < 1 || index > layers->Get_Count())
                                                    throw EOleError(QStringLiteral("Item: index out of range"));
                                                return OleVariant(DesignFilesNamed(aHost.SelfCell(), QStringLiteral("Level"),
                                                                                   layers->Item(int(index - 1))->Get_Name()));
                                            })
                                    .Method(QStringLiteral("Find"),
                                            [](TDocumentCadHost &aHost, QVariantList &aArgs) {
                                                return DesignFilesFindLevel(aHost, DesignFilesArg(aArgs, 0, "Find").toString());
                                            })
                                    .Method(QStringLiteral("AddNewLevel"), [](TDocumentCadHost &aHost, QVariantList &aArgs) {
                                        const QString name = DesignFilesArg(aArgs, 0, "AddNewLevel").toString();
                                        if (name.trimmed().isEmpty() || DesignFilesLayer(*aHost.Drawing(), name))
                                            throw EOleError(QStringLiteral("AddNewLevel: no new level %1").arg(CadHostQuote(name)));
                                        aHost.Drawing()->Get_Layers()->Add(name);
                                        return OleVariant(DesignFilesNamed(aHost.SelfCell(), QStringLiteral("Level"), name));
                                    });
                                return OleVariant(levels);
                            },
                            {}});
        aMembers.push_back({QStringLiteral("LineStyles"),
                            [cell] {
                                auto styles = std::make_shared<TUstnObject>(cell, QStringLiteral("LineStyles"));
                                styles->Property(QStringLiteral("Count"), [](TDocumentCadHost &aHost) {
                                          return QVariant(int(DesignFilesLineStyleNames(aHost).size()));
                                      })
                                    .Method(QStringLiteral("Item"), [](TDocumentCadHost &aHost, QVariantList &aArgs) {
                                        const QVariant &which = DesignFilesArg(aArgs, 0, "Item");
                                        if (which.typeId() == QMetaType::QString) {
                                            const QVariant style = DesignFilesFindLineStyle(aHost, which.toString());
                                            if (!style.isValid())
                                                throw EOleError(QStringLiteral("Item: no line style %1").arg(CadHostQuote(which.toString())));
                                            return style;
                                        }
                                        const QStringList names = DesignFilesLineStyleNames(aHost);
                                        const qint64 index = qint64(DesignFilesNumberArg(aArgs, 0, "Item"));
                                        if (index < 1 || index > names.size())
                                            throw EOleError(QStringLiteral("Item: index out of range"));
                                        return OleVariant(DesignFilesNamed(aHost.SelfCell(), QStringLiteral("LineStyle"), names.at(index - 1)));
                                    });
                                return OleVariant(styles);
                            },
                            {}});
        aMembers.push_back({QStringLiteral("FindLineStyle"), {}, [cell](QVariantList &aArgs) {
                                return DesignFilesFindLineStyle(CadHostUstnHost(cell), DesignFilesArg(aArgs, 0, "FindLineStyle").toString());
                            }});
    }
}

void CadHostUstnDesignFilesModelMembers(TUstnObject &aModel)
{
    aModel.Property(QStringLiteral("UORsPerMasterUnit"), [](TDocumentCadHost &aHost) { return QVariant(DesignFilesActiveUors(aHost)); })
        .Property(QStringLiteral("GlobalOrigin"),
                  [](TDocumentCadHost &aHost) {
                      const QVariantList origin = aHost.Variable(DesignFilesOriginVariable).toList();
                      return QVariant(CadHostUstnPoint3d(origin.value(0).toDouble(), origin.value(1).toDouble(), origin.value(2).toDouble()));
                  })
        .Method(QStringLiteral("CopyElement"), DesignFilesCopyElement);
}

void CadHostUstnDesignFilesElementMembers(TUstnObject &aElement)
{
    const TUstnElementKey key;
    aElement
        // Colour, weight and line style are written through the members of element creation.
        .Method(QStringLiteral("ScaleAll"),
                [key](TDocumentCadHost &aHost, QVariantList &aArgs) {
                    const TCadPoint3D origin = DesignFilesPointArg(aArgs, 0, "ScaleAll");
                    const double x = DesignFilesNumberArg(aArgs, 1, "ScaleAll");
                    const double y = DesignFilesNumberArg(aArgs, 2, "ScaleAll");
                    const double z = DesignFilesNumberArg(aArgs, 3, "ScaleAll");
                    if (x == 0 || y == 0 || z == 0)
                        throw EOleError(QStringLiteral("ScaleAll: a scale of 0"));
                    const std::shared_ptr<ICadModelEntity> entity = CadHostUstnEntity(aHost, key);
                    if (x == y && y == z) {
                        // A text grows in height; its width factor stays.
                        if (const auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(entity)) {
                            const TCadPoint3D at = text->Get_InsertionPoint();
                            text->Set_InsertionPoint(TCadPoint3D{origin.X + (at.X - origin.X) * x, origin.Y + (at.Y - origin.Y) * x,
                                                                 origin.Z + (at.Z - origin.Z) * x});
                            text->Set_Height(text->Get_Height() * std::abs(x));
                        } else {
                            entity->ScaleEntity(origin, x);
                        }
                        return QVariant();
                    }
                    // A cell takes different scales along its axes; other elements only one.
                    const auto symbol = DesignFilesSymbol(entity);
                    if (!symbol)
                        throw EOleError(QStringLiteral("ScaleAll: different scales on an element that is no cell"));
                    const TCadPoint3D at = symbol->Get_InsertionPoint();
                    symbol->Set_InsertionPoint(TCadPoint3D{origin.X + (at.X - origin.X) * x, origin.Y + (at.Y - origin.Y) * y,
                                                           origin.Z + (at.Z - origin.Z) * z});
                    symbol->Set_XScale(symbol->Get_XScale() * x);
                    symbol->Set_YScale(symbol->Get_YScale() * y);
                    symbol->Set_ZScale(symbol->Get_ZScale() * z);
                    return QVariant();
                })
        // The host's cells always show the symbology given to them.
        .Property(
            QStringLiteral("OverrideDefinitionSymbology"),
            [key](TDocumentCadHost &aHost) {
                return QVariant(DesignFilesSymbol(CadHostUstnEntity(aHost, key)) != nullptr);
            },
            [key](TDocumentCadHost &aHost, const QVariant &) {
                if (!DesignFilesSymbol(CadHostUstnEntity(aHost, key)))
                    throw EOleError(QStringLiteral("OverrideDefinitionSymbology: the element is no cell"));
            });
}

void SetCadHostUstnUnits(TDocumentCadHost &aHost, double aUorsPerMasterUnit, const std::array<double, 3> &aGlobalOrigin)
{
    aHost.SetVariable(DesignFilesUorsVariable, aUorsPerMasterUnit);
    aHost.SetVariable(DesignFilesOriginVariable, QVariantList{aGlobalOrigin[0], aGlobalOrigin[1], aGlobalOrigin[2]});
}

void SetCadHostUstnDesignFileUnits(TDocumentCadHost &aHost, double aUorsPerMasterUnit)
{
    aHost.SetVariable(DesignFilesOpenedUorsVariable, aUorsPerMasterUnit);
}
