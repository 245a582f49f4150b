// The link's LISP entity dump played on the host (AutoCAD face): the program that defines _dxf and
// _zapisz and then walks a selection (ssget "_X" all, ssget "_I" the implied selection, or ssadd
// of one handent), writing each entity's association list, code line and value line, into the
// file it opens. The host writes what AutoCAD's entget would give for each entity of its drawing;
// the kinds and their groups are those the drawing holds when it is written as DXF (the project's
// writer decides how the model's entities become DXF entities), so that the dump, a DXF export
// and the host's drawing agree.
//
// Also the typed (command "_dxfout" PATH "16"), which exports the drawing as DXF.
#include "CadHostLispPrograms.h"

#include "CadHostTrace.h"
#include "CadModelIntf.h"
#include "DocumentCadHost.h"
#include "DxfTokenizer.h"
#include "InvariantNumbers.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <array>
#include <charconv>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

namespace cadhostlispdump {
namespace {

bool MentionsNumber(const TLispValue &aForm, const char *aNumber)
{
    if (aForm.Kind == TLispValue::TKind::Number)
        return aForm.Text == QLatin1String(aNumber);
    for (const TLispValue &item : aForm.Items)
        if (MentionsNumber(item, aNumber))
            return true;
    return false;
}

// ---------------------------------------------------------------------------------------------
// Values as the dump program writes them

// rtos x 2 8: fixed, eight decimals (no negative zero).
QString Rtos(double aValue)
{
    return InvariantFloatToStrF(aValue == 0.0 ? 0.0 : aValue, 8);
}

// princ of a real: six significant digits, as AutoLISP prints reals.
QString PrincReal(double aValue)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, aValue == 0.0 ? 0.0 : aValue,
                                      std::chars_format::general, 6);
    QString text = QString::fromLatin1(buffer, int(result.ptr - buffer));
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

// How entget gives a group's value.
enum class TValueKind { String, Real, Angle, Integer, Point, Ename };

TValueKind KindOfCode(int aCode)
{
    if ((aCode >= 10 && aCode <= 18) || aCode == 210 || (aCode >= 110 && aCode <= 112) ||
        (aCode >= 1010 && aCode <= 1013))
        return TValueKind::Point;
    // DXF keeps angles in degrees; entget gives radians.
    if (aCode >= 50 && aCode <= 58)
        return TValueKind::Angle;
    if ((aCode >= 19 && aCode <= 49) || aCode == 59 || (aCode >= 140 && aCode <= 149) ||
        (aCode >= 460 && aCode <= 469) || (aCode >= 1040 && aCode <= 1042) || (aCode >= 211 && aCode <= 239))
        return TValueKind::Real;
    if ((aCode >= 60 && aCode <= 99) || (aCode >= 160 && aCode <= 179) || (aCode >= 270 && aCode <= 299) ||
        (aCode >= 370 && aCode <= 389) || (aCode >= 400 && aCode <= 409) || (aCode >= 420 && aCode <= 429) ||
        (aCode >= 440 && aCode <= 459) || (aCode >= 1060 && aCode <= 1071))
        return TValueKind::Integer;
    if ((aCode >= 330 && aCode <= 369) || (aCode >= 390 && aCode <= 399))
        return TValueKind::Ename;
    return TValueKind::String;
}

// An entity name as AutoCAD prints it; the host derives it from the handle, so that one entity
// keeps its name within a session.
QString Ename(const QString &aHandle)
{
    bool ok = false;
    const quint64 value = aHandle.toULongLong(&ok, 16);
    return QStringLiteral("<Entity name: 7ff7%1>")
        .arg(ok ? value : quint64(qHash(aHandle)) & 0xFFFFFFFFu, 8, 16, QLatin1Char('0'));
}

double NumberOf(const QString &aText)
{
    try {
        return InvariantStrToFloat(aText.trimmed());
    } catch (...) {
        return 0.0;
    }
}

// ---------------------------------------------------------------------------------------------
// The drawing as DXF entities

struct TGroup {
    int Code = 0;
    QString Value;
};

struct TDxfRecord {
    std::vector<TGroup> Groups;    // the 0 group first
    std::vector<TDxfRecord> Subs;  // a POLYLINE's VERTEX, an INSERT's ATTRIB entities
};

// The entities section of a DXF file the host wrote, found by handle (upper case); sub-entities
// go with their main entity and SEQEND is dropped, as entnext walks them.
struct TDxfEntities {
    std::vector<TDxfRecord> Records;
    QHash<QString, size_t> ByHandle;
    // The handle of model space's block record: the owner entget names for top-level entities.
    QString ModelSpaceOwner;
    const TDxfRecord *Find(const QString &aHandle) const
    {
        const auto it = ByHandle.constFind(aHandle.toUpper());
        return it == ByHandle.constEnd() ? nullptr : &Records.at(it.value());
    }
};

// Room made at once for the groups of an entity: most entities have fewer.
constexpr size_t RecordGroupsReserved = 32;

TDxfEntities ReadEntities(const QString &aPath)
{
    TDxfTokenizer tokens(aPath);
    QStringDecoder decoder("windows-1250");
    TDxfEntities entities;
    std::string_view line;
    bool inEntities = false;
    bool sectionName = false;
    // A table record or block outside the entities: its kind, handle, owner and name.
    QString tableKind, tableHandle, tableOwner, tableName;
    auto finishTableRecord = [&] {
        if (tableName.compare(QLatin1String("*Model_Space"), Qt::CaseInsensitive) == 0) {
            if (tableKind == QLatin1String("BLOCK_RECORD") && !tableHandle.isEmpty())
                entities.ModelSpaceOwner = tableHandle;
            else if (tableKind == QLatin1String("BLOCK") && !tableOwner.isEmpty() && entities.ModelSpaceOwner.isEmpty())
                entities.ModelSpaceOwner = tableOwner;
        }
        tableKind.clear();
        tableHandle.clear();
        tableOwner.clear();
        tableName.clear();
    };
    constexpr size_t None = size_t(-1);
    size_t main = None;
    TDxfRecord pending;
    auto finish = [&] {
        if (pending.Groups.empty())
            return;
        const QString kind = pending.Groups.front().Value;
        if (kind == QLatin1String("VERTEX") || kind == QLatin1String("ATTRIB")) {
            if (main != None)
                entities.Records[main].Subs.push_back(std::move(pending));
        } else if (kind == QLatin1String("SEQEND")) {
            main = None;
        } else {
            QString handle;
            for (const TGroup &group : pending.Groups)
                if (group.Code == 5) {
                    handle = group.Value.trimmed().toUpper();
                    break;
                }
            main = None;
            if (!handle.isEmpty()) {
                main = entities.Records.size();
                entities.ByHandle.insert(handle, main);
                entities.Records.push_back(std::move(pending));
            }
        }
        pending = TDxfRecord();
        pending.Groups.reserve(RecordGroupsReserved);
    };
    while (tokens.ReadLine(line)) {
        const std::string_view codeText = dxfparse::Trim(line);
        int code = 0;
        const auto parsed = std::from_chars(codeText.data(), codeText.data() + codeText.size(), code);
        if (parsed.ec != std::errc() || !tokens.ReadLine(line))
            break;
        const QString value = decoder.decode(QByteArrayView(line.data(), qsizetype(line.size())));
        if (code == 0) {
            if (inEntities)
                finish();
            else
                finishTableRecord();
            if (value == QLatin1String("SECTION")) {
                sectionName = true;
                continue;
            }
            if (value == QLatin1String("ENDSEC")) {
                if (inEntities)
                    break;
                continue;
            }
            if (inEntities)
                pending.Groups.push_back({0, value});
            else
                tableKind = value;
            continue;
        }
        if (!inEntities && !sectionName) {
            if (code == 5)
                tableHandle = value.trimmed().toUpper();
            else if (code == 330)
                tableOwner = value.trimmed().toUpper();
            else if (code == 2)
                tableName = value.trimmed();
            continue;
        }
        if (sectionName && code == 2) {
            inEntities = value == QLatin1String("ENTITIES");
            sectionName = false;
            continue;
        }
        if (inEntities && !pending.Groups.empty())
            pending.Groups.push_back({code, code >= 1000 || KindOfCode(code) == TValueKind::String ? DecodeCadHostText(value) : value});
    }
    return entities;
}

// The DXF writer knows only what the model keeps: a line is a two-vertex polyline to it, a 2D
// polyline a 3D one, an MTEXT of one line a TEXT. Entities of the file the drawing was read from
// keep their kind there, as AutoCAD keeps it; the record is turned back into that kind.
struct TFileKind {
    QString Kind;
    bool Is3D = false;   // a POLYLINE's flag 8
    QString Attachment;  // an MTEXT's 71
    QString Width;       // an MTEXT's 41, the width of its frame: the drawing model keeps none
    bool HasLineweight = false; // a 370 group
};

// The file's entities read for their kinds alone: only the groups a kind needs are decoded,
// as ReadEntities decodes them, and the rest of each entity is passed over.
QHash<QString, TFileKind> FileKinds(const QString &aPath)
{
    QHash<QString, TFileKind> kinds;
    if (aPath.isEmpty() || !QFileInfo(aPath).isFile())
        return kinds;
    try {
        TDxfTokenizer tokens(aPath);
        QStringDecoder decoder("windows-1250");
        auto decoded = [&decoder](std::string_view aLine) -> QString {
            return decoder.decode(QByteArrayView(aLine.data(), qsizetype(aLine.size())));
        };
        auto groupValue = [&decoded](int aCode, std::string_view aLine) {
            const QString value = decoded(aLine);
            return aCode >= 1000 || KindOfCode(aCode) == TValueKind::String ? DecodeCadHostText(value) : value;
        };
        std::string_view line;
        bool inEntities = false;
        bool sectionName = false;
        // The entity being read: a main one (no vertex, attribute or sequence end) is kept by
        // its first handle.
        bool inMain = false;
        bool handleSeen = false;
        QString handle;
        TFileKind kind;
        auto finish = [&] {
            if (inMain && !handle.isEmpty())
                kinds.insert(handle, kind);
            inMain = false;
            handleSeen = false;
            handle.clear();
            kind = TFileKind();
        };
        while (tokens.ReadLine(line)) {
            const std::string_view codeText = dxfparse::Trim(line);
            int code = 0;
            const auto parsed = std::from_chars(codeText.data(), codeText.data() + codeText.size(), code);
            if (parsed.ec != std::errc() || !tokens.ReadLine(line))
                break;
            if (code == 0) {
                const QString value = decoded(line);
                if (inEntities)
                    finish();
                if (value == QLatin1String("SECTION")) {
                    sectionName = true;
                    continue;
                }
                if (value == QLatin1String("ENDSEC")) {
                    if (inEntities)
                        break;
                    continue;
                }
                if (inEntities) {
                    inMain = value != QLatin1String("VERTEX") && value != QLatin1String("ATTRIB") &&
                             value != QLatin1String("SEQEND");
                    kind.Kind = value;
                }
                continue;
            }
            if (!inEntities && !sectionName)
                continue;
            if (sectionName && code == 2) {
                inEntities = decoded(line) == QLatin1String("ENTITIES");
                sectionName = false;
                continue;
            }
            if (!inEntities || !inMain)
                continue;
            if (code == 5 && !handleSeen) {
                handle = groupValue(code, line).trimmed().toUpper();
                handleSeen = true;
            } else if (code == 70 && kind.Kind == QLatin1String("POLYLINE")) {
                kind.Is3D = (qint64(std::llround(NumberOf(groupValue(code, line)))) & 8) != 0;
            } else if (code == 71 && kind.Kind == QLatin1String("MTEXT")) {
                kind.Attachment = groupValue(code, line).trimmed();
            } else if (code == 41 && kind.Kind == QLatin1String("MTEXT")) {
                kind.Width = groupValue(code, line).trimmed();
            } else if (code == 370) {
                kind.HasLineweight = true;
            }
        }
    } catch (const std::exception &) {
        kinds.clear(); // an unreadable file: the writer's kinds stand
    }
    return kinds;
}

// The groups an entity of any kind has (handle, owner, layer, linetype, colour, weight), up to
// its kind's own subclass marker; the extended data.
std::vector<TGroup> CommonGroups(const TDxfRecord &aRecord)
{
    std::vector<TGroup> groups;
    bool entity = false;
    for (size_t i = 1; i < aRecord.Groups.size(); ++i) {
        const TGroup &group = aRecord.Groups[i];
        if (group.Code == 100 && entity)
            break;
        if (group.Code == 100)
            entity = true;
        groups.push_back(group);
    }
    return groups;
}

std::vector<TGroup> XDataGroups(const TDxfRecord &aRecord)
{
    std::vector<TGroup> groups;
    for (const TGroup &group : aRecord.Groups)
        if (group.Code >= 1000)
            groups.push_back(group);
    return groups;
}

QString GroupValue(const TDxfRecord &aRecord, int aCode)
{
    for (const TGroup &group : aRecord.Groups)
        if (group.Code == aCode)
            return group.Value;
    return {};
}

// A 2D polyline has one elevation: one whose vertices were given different heights since is 3D.
bool OneElevation(const TDxfRecord &aRecord)
{
    for (const TDxfRecord &vertex : aRecord.Subs)
        if (NumberOf(GroupValue(vertex, 30)) != NumberOf(GroupValue(aRecord.Subs.front(), 30)))
            return false;
    return true;
}

void AsFileKind(TDxfRecord &aRecord, const TFileKind &aFile)
{
    const QString kind = aRecord.Groups.front().Value;
    const auto append = [](std::vector<TGroup> &aTo, const std::vector<TGroup> &aFrom) {
        aTo.insert(aTo.end(), aFrom.begin(), aFrom.end());
    };
    if (aFile.Kind == QLatin1String("LINE") && kind == QLatin1String("POLYLINE") && aRecord.Subs.size() == 2) {
        std::vector<TGroup> groups{{0, QStringLiteral("LINE")}};
        append(groups, CommonGroups(aRecord));
        groups.push_back({100, QStringLiteral("AcDbLine")});
        for (int end = 0; end < 2; ++end)
            for (int axis = 0; axis < 3; ++axis)
                groups.push_back({10 + end + 10 * axis, GroupValue(aRecord.Subs[size_t(end)], 10 + 10 * axis)});
        append(groups, XDataGroups(aRecord));
        aRecord.Groups = std::move(groups);
        aRecord.Subs.clear();
    } else if (aFile.Kind == QLatin1String("POLYLINE") && !aFile.Is3D && kind == QLatin1String("POLYLINE") &&
               OneElevation(aRecord)) {
        const auto flags = [](TGroup &aGroup, qint64 aDrop) {
            aGroup.Value = QString::number(qint64(std::llround(NumberOf(aGroup.Value))) & ~aDrop);
        };
        for (TGroup &group : aRecord.Groups) {
            if (group.Code == 100 && group.Value == QLatin1String("AcDb3dPolyline"))
                group.Value = QStringLiteral("AcDb2dPolyline");
            if (group.Code == 70)
                flags(group, 8);
        }
        for (TDxfRecord &vertex : aRecord.Subs)
            for (TGroup &group : vertex.Groups) {
                if (group.Code == 100 && group.Value == QLatin1String("AcDb3dPolylineVertex"))
                    group.Value = QStringLiteral("AcDb2dVertex");
                if (group.Code == 70)
                    flags(group, 32);
            }
    } else if (aFile.Kind == QLatin1String("MTEXT") && kind == QLatin1String("TEXT")) {
        std::vector<TGroup> groups{{0, QStringLiteral("MTEXT")}};
        append(groups, CommonGroups(aRecord));
        groups.push_back({100, QStringLiteral("AcDbMText")});
        for (const int code : {10, 20, 30, 40})
            groups.push_back({code, GroupValue(aRecord, code)});
        if (!aFile.Width.isEmpty())
            groups.push_back({41, aFile.Width});
        groups.push_back({71, aFile.Attachment.isEmpty() ? QStringLiteral("1") : aFile.Attachment});
        // A long text goes in pieces of 250 characters (group 3), the rest in group 1.
        const QString text = GroupValue(aRecord, 1);
        qsizetype at = 0;
        for (; text.size() - at > 250; at += 250)
            groups.push_back({3, text.mid(at, 250)});
        groups.push_back({1, text.mid(at)});
        if (const QString rotation = GroupValue(aRecord, 50); !rotation.isEmpty())
            groups.push_back({50, rotation});
        append(groups, XDataGroups(aRecord));
        aRecord.Groups = std::move(groups);
    } else if (aFile.Kind == QLatin1String("POINT") && kind == QLatin1String("POINT") && !aFile.HasLineweight) {
        // The drawing model gives every point it reads a weight of 0.50 mm to show it by; the
        // point of the file is by layer.
        for (auto it = aRecord.Groups.begin(); it != aRecord.Groups.end(); ++it)
            if (it->Code == 370) {
                if (qint64(std::llround(NumberOf(it->Value))) == 50)
                    aRecord.Groups.erase(it);
                break;
            }
    } else if (aFile.Kind == QLatin1String("MTEXT") && kind == QLatin1String("MTEXT") && !aFile.Width.isEmpty()) {
        bool hasWidth = false;
        for (const TGroup &group : aRecord.Groups)
            hasWidth = hasWidth || group.Code == 41;
        for (size_t i = 0; !hasWidth && i < aRecord.Groups.size(); ++i)
            if (aRecord.Groups[i].Code == 40) {
                aRecord.Groups.insert(aRecord.Groups.begin() + qsizetype(i) + 1, TGroup{41, aFile.Width});
                break;
            }
    }
}

// ---------------------------------------------------------------------------------------------
// What entget gives beyond the DXF file's groups

bool IsTextKind(const QString &aKind)
{
    return aKind == QLatin1String("TEXT") || aKind == QLatin1String("MTEXT") || aKind == QLatin1String("ATTRIB");
}

// The line type group a text has: the writer gives every text a solid line type, entget the one
// the text holds (none for one by layer).
std::optional<QString> TextLinetype(ICadModelEntity &aText)
{
    const QString linetype = aText.Get_Linetype();
    if (linetype.isEmpty() || linetype == QLatin1String("-1") ||
        linetype.compare(QLatin1String("BYLAYER"), Qt::CaseInsensitive) == 0)
        return std::nullopt;
    if (linetype == QLatin1String("0"))
        return QStringLiteral("CONTINUOUS");
    return linetype;
}

size_t IndexOfCode(const TDxfRecord &aRecord, int aCode)
{
    for (size_t i = 1; i < aRecord.Groups.size() && aRecord.Groups[i].Code < 1000; ++i)
        if (aRecord.Groups[i].Code == aCode)
            return i;
    return 0;
}

// entget names every entity's owner: model space's block record for a top-level entity, the
// INSERT for its ATTRIBs, the POLYLINE for its VERTEXes.
void GiveOwner(TDxfRecord &aRecord, const QString &aOwner)
{
    if (aOwner.isEmpty() || IndexOfCode(aRecord, 330) != 0)
        return;
    aRecord.Groups.insert(aRecord.Groups.begin() + 1, TGroup{330, aOwner});
}

void GiveTextLinetype(TDxfRecord &aRecord, const std::shared_ptr<ICadModelEntity> &aText)
{
    if (!aText || !IsTextKind(aRecord.Groups.front().Value))
        return;
    if (const size_t at = IndexOfCode(aRecord, 6); at != 0)
        aRecord.Groups.erase(aRecord.Groups.begin() + qsizetype(at));
    if (const std::optional<QString> linetype = TextLinetype(*aText))
        if (const size_t layer = IndexOfCode(aRecord, 8); layer != 0)
            aRecord.Groups.insert(aRecord.Groups.begin() + qsizetype(layer) + 1, TGroup{6, *linetype});
}

// A left-aligned TEXT or ATTRIB has no alignment point: entget gives 11 as (0 0 0), where the
// writer repeats the insertion point.
void GiveAlignmentPoint(TDxfRecord &aRecord)
{
    const QString kind = aRecord.Groups.front().Value;
    if (kind != QLatin1String("TEXT") && kind != QLatin1String("ATTRIB"))
        return;
    const auto integerOf = [&aRecord](int aCode) {
        const size_t at = IndexOfCode(aRecord, aCode);
        return at == 0 ? 0 : qint64(std::llround(NumberOf(aRecord.Groups[at].Value)));
    };
    const int vertical = kind == QLatin1String("TEXT") ? 73 : 74;
    if (integerOf(72) != 0 || integerOf(vertical) != 0)
        return;
    for (TGroup &group : aRecord.Groups)
        if (group.Code == 11 || group.Code == 21 || group.Code == 31)
            group.Value = QStringLiteral("0");
}

// The model's entity behind an ATTRIB of an INSERT, by the ATTRIB's handle.
std::shared_ptr<ICadModelEntity> AttributeOf(const std::shared_ptr<ICadModelEntity> &aInsert, const QString &aHandle)
{
    const auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(aInsert);
    if (!symbol || !symbol->HasAttributes() || aHandle.isEmpty())
        return nullptr;
    const auto attributes = symbol->GetAttributes();
    for (int i = 0; attributes && i < attributes->Get_Count(); ++i)
        if (const auto attribute = attributes->Item(i); attribute && attribute->Get_Handle().compare(aHandle, Qt::CaseInsensitive) == 0)
            return attribute;
    return nullptr;
}

QString HandleOf(const TDxfRecord &aRecord)
{
    const size_t at = IndexOfCode(aRecord, 5);
    return at == 0 ? QString() : aRecord.Groups[at].Value.trimmed().toUpper();
}

// The record as entget gives it, with its sub-entities.
void AsEntget(TDxfRecord &aRecord, const QString &aModelSpaceOwner, const std::shared_ptr<ICadModelEntity> &aEntity)
{
    const QString handle = HandleOf(aRecord);
    GiveOwner(aRecord, aModelSpaceOwner);
    GiveTextLinetype(aRecord, aEntity);
    GiveAlignmentPoint(aRecord);
    for (TDxfRecord &sub : aRecord.Subs) {
        GiveOwner(sub, handle);
        GiveTextLinetype(sub, AttributeOf(aEntity, HandleOf(sub)));
        GiveAlignmentPoint(sub);
    }
}

// ---------------------------------------------------------------------------------------------
// One entity as _zapisz writes it

struct TXDataItem {
    int Code = 0;
    QString Text;                       // strings, handles, integers
    std::optional<double> Real;         // 1040..1042
    std::optional<std::array<double, 3>> Point; // 1010..1013
};

struct TXDataApp {
    QString AppId;
    std::vector<TXDataItem> Items;
};

// princ of an item of an application's list: (code . value), a point as (code x y z).
QString PrincItem(const TXDataItem &aItem)
{
    const QString code = QString::number(aItem.Code);
    if (aItem.Point)
        return QLatin1Char('(') + code + QLatin1Char(' ') + PrincReal((*aItem.Point)[0]) + QLatin1Char(' ') +
               PrincReal((*aItem.Point)[1]) + QLatin1Char(' ') + PrincReal((*aItem.Point)[2]) + QLatin1Char(')');
    if (aItem.Real)
        return QLatin1Char('(') + code + QStringLiteral(" . ") + PrincReal(*aItem.Real) + QLatin1Char(')');
    return QLatin1Char('(') + code + QStringLiteral(" . ") + aItem.Text + QLatin1Char(')');
}

// The -3 value line. Re-formatted: the first application's list, its 1010 and 1011 points as
// (code "x y z") with rtos, printed as a one-element list. Short: princ of all applications.
QString XDataLine(const std::vector<TXDataApp> &aApps, bool aReformat)
{
    QString line = QStringLiteral("(");
    for (size_t a = 0; a < aApps.size(); ++a) {
        const TXDataApp &app = aApps.at(a);
        if (a > 0)
            line += QLatin1Char(' ');
        line += QLatin1Char('(') + app.AppId;
        for (const TXDataItem &item : app.Items) {
            line += QLatin1Char(' ');
            if (aReformat && item.Point && (item.Code == 1010 || item.Code == 1011))
                line += QLatin1Char('(') + QString::number(item.Code) + QLatin1Char(' ') + Rtos((*item.Point)[0]) +
                        QLatin1Char(' ') + Rtos((*item.Point)[1]) + QLatin1Char(' ') + Rtos((*item.Point)[2]) +
                        QLatin1Char(')');
            else
                line += PrincItem(item);
        }
        line += QLatin1Char(')');
        if (aReformat)
            break;
    }
    return line + QLatin1Char(')');
}

class TDumpWriter
{
public:
    explicit TDumpWriter(bool aReformat) : FReformat(aReformat) {}

    void Write(const TDxfRecord &aRecord)
    {
        WriteOne(aRecord);
        for (const TDxfRecord &sub : aRecord.Subs)
            WriteOne(sub);
    }

    const QString &Text() const { return FText; }

private:
    void Pair(int aCode, const QString &aValue)
    {
        FText += QString::number(aCode);
        FText += QLatin1String("\r\n");
        FText += aValue;
        FText += QLatin1String("\r\n");
    }

    void WriteOne(const TDxfRecord &aRecord)
    {
        const std::vector<TGroup> &g = aRecord.Groups;
        QString handle;
        for (const TGroup &group : g)
            if (group.Code == 5) {
                handle = group.Value;
                break;
            }
        Pair(-1, Ename(handle));
        Pair(0, g.front().Value);
        // entget names the owner right after the kind, where DXF has it after the handle.
        size_t owner = 0;
        for (size_t i = 1; i < g.size() && g[i].Code < 1000; ++i)
            if (g[i].Code == 330) {
                owner = i;
                Pair(330, Ename(g[i].Value.trimmed()));
                break;
            }
        std::vector<TXDataApp> apps;
        for (size_t i = 1; i < g.size(); ++i) {
            const int code = g[i].Code;
            if (owner != 0 && i == owner)
                continue;
            if (code >= 1000) {
                ReadXData(g, i, apps);
                break;
            }
            switch (KindOfCode(code)) {
            case TValueKind::Point: {
                const double x = NumberOf(g[i].Value);
                double y = 0, z = 0;
                bool hasZ = false;
                if (i + 1 < g.size() && g[i + 1].Code == code + 10) {
                    y = NumberOf(g[++i].Value);
                    if (i + 1 < g.size() && g[i + 1].Code == code + 20) {
                        z = NumberOf(g[++i].Value);
                        hasZ = true;
                    }
                }
                // The normal extrusion is left out; a mirrored entity shows its own.
                if (code == 210 && x == 0 && y == 0 && z == 1)
                    break;
                Pair(code, QLatin1Char('(') + Rtos(x) + QLatin1Char(' ') + Rtos(y) +
                               (hasZ ? QLatin1Char(' ') + Rtos(z) : QString()) + QLatin1Char(')'));
                break;
            }
            case TValueKind::Angle:
                Pair(code, Rtos(NumberOf(g[i].Value) * std::numbers::pi / 180.0));
                break;
            case TValueKind::Real:
                Pair(code, Rtos(NumberOf(g[i].Value)));
                break;
            case TValueKind::Integer: {
                const qint64 value = qint64(std::llround(NumberOf(g[i].Value)));
                if ((code == 62 && value == 256) || (code == 370 && value == -1))
                    break; // by layer: left out
                Pair(code, QString::number(value));
                break;
            }
            case TValueKind::Ename:
                Pair(code, Ename(g[i].Value.trimmed()));
                break;
            case TValueKind::String:
                if (code == 6 && g[i].Value.compare(QLatin1String("BYLAYER"), Qt::CaseInsensitive) == 0)
                    break; // by layer: left out
                Pair(code, g[i].Value);
                break;
            }
        }
        if (!apps.empty())
            Pair(-3, XDataLine(apps, FReformat));
    }

    static void ReadXData(const std::vector<TGroup> &g, size_t aFrom, std::vector<TXDataApp> &aApps)
    {
        for (size_t i = aFrom; i < g.size(); ++i) {
            const int code = g[i].Code;
            if (code == 1001) {
                aApps.push_back({g[i].Value, {}});
                continue;
            }
            if (aApps.empty())
                continue;
            TXDataItem item;
            item.Code = code;
            if (code >= 1010 && code <= 1013) {
                std::array<double, 3> p{NumberOf(g[i].Value), 0, 0};
                if (i + 1 < g.size() && g[i + 1].Code == code + 10)
                    p[1] = NumberOf(g[++i].Value);
                if (i + 1 < g.size() && g[i + 1].Code == code + 20)
                    p[2] = NumberOf(g[++i].Value);
                item.Point = p;
            } else if (code >= 1040 && code <= 1042) {
                item.Real = NumberOf(g[i].Value);
            } else if (code >= 1060 && code <= 1071) {
                item.Text = QString::number(qint64(std::llround(NumberOf(g[i].Value))));
            } else {
                item.Text = g[i].Value;
            }
            aApps.back().Items.push_back(std::move(item));
        }
    }

    bool FReformat;
    QString FText;
};

// ---------------------------------------------------------------------------------------------
// The program

enum class TSelection { All, Implied, Handle };

struct TDumpProgram {
    TSelection Selection = TSelection::All;
    QString Handle;
    QString Path;
    bool Reformat = true;
};

// Plays the main part: the set, then each of its entities with its sub-entities into the file.
bool PlayDump(TDocumentCadHost &aHost, const TDumpProgram &aProgram)
{
    QStringList handles;
    bool setExists = true;
    switch (aProgram.Selection) {
    case TSelection::All:
        handles = aHost.EntityHandles();
        setExists = !handles.isEmpty(); // ssget gives nil for nothing
        break;
    case TSelection::Implied:
        for (const QString &handle : aHost.PickFirstSelection())
            if (aHost.EntityByHandle(handle))
                handles << handle;
        setExists = !handles.isEmpty();
        break;
    case TSelection::Handle:
        // (ssadd nil) is a new empty set: the file is written, empty.
        if (const auto entity = aHost.EntityByHandle(aProgram.Handle))
            handles << entity->Get_Handle();
        break;
    }
    if (!setExists) {
        aHost.TraceEvent(QStringLiteral("LISP entity dump: nothing selected"));
        return true;
    }
    TDxfEntities records;
    if (!handles.isEmpty()) {
        QTemporaryDir folder;
        if (!folder.isValid()) {
            aHost.TraceEvent(QStringLiteral("LISP error: no temporary folder for the entity dump"));
            return false;
        }
        const QString dxf = folder.filePath(QStringLiteral("dump.dxf"));
        try {
            aHost.SaveDrawing(dxf);
            records = ReadEntities(dxf);
        } catch (const std::exception &e) {
            aHost.TraceEvent(QStringLiteral("LISP error: ") + QString::fromUtf8(e.what()) + QStringLiteral(" in _ZAPISZ"));
            return false;
        }
    }
    const QHash<QString, TFileKind> fileKinds =
        handles.isEmpty() ? QHash<QString, TFileKind>() : FileKinds(aHost.DrawingFileName());
    // A record is taken over by its last use (a handle may come more than once): copied only
    // for the uses before.
    QHash<const TDxfRecord *, int> usesLeft;
    for (const QString &handle : std::as_const(handles))
        if (const TDxfRecord *record = records.Find(handle))
            ++usesLeft[record];
    TDumpWriter writer(aProgram.Reformat);
    int written = 0;
    for (const QString &handle : std::as_const(handles)) {
        const TDxfRecord *record = records.Find(handle);
        if (!record || record->Groups.empty())
            continue;
        TDxfRecord asEntget = --usesLeft[record] == 0 ? std::move(*const_cast<TDxfRecord *>(record)) : *record;
        if (const auto file = fileKinds.constFind(handle.toUpper()); file != fileKinds.constEnd())
            AsFileKind(asEntget, file.value());
        AsEntget(asEntget, records.ModelSpaceOwner, aHost.EntityByHandle(handle));
        writer.Write(asEntget);
        ++written;
    }
    aHost.TraceEvent(QStringLiteral("LISP entity dump %1: %2 entities").arg(CadHostQuote(aProgram.Path)).arg(written));
    return aHost.WriteAnswerFile(aProgram.Path, TDocumentCadHost::EncodeFileText(writer.Text()), false);
}

// The functions the main part is made of; anything else is no dump's main part.
const QSet<QString> &MainPartCalls()
{
    static const QSet<QString> names = [] {
        QSet<QString> set;
        for (const char *name : {"SETQ", "IF", "PROGN", "COND", "WHILE", "REPEAT", "FOREACH", "QUOTE", "SSGET", "SSADD",
                                 "SSNAME", "SSLENGTH", "HANDENT", "OPEN", "CLOSE", "ENTGET", "ENTNEXT", "CDR", "CAR",
                                 "ASSOC", "=", "/=", "EQ", "EQUAL", "1+", "1-", "+", "-", "<", ">", "<=", ">=", "NOT",
                                 "NULL", "AND", "OR", "PRINC", "_DXF", "_ZAPISZ", "SETVAR", "GETVAR"})
            set.insert(QLatin1String(name));
        return set;
    }();
    return names;
}

bool OnlyMainPartCalls(const TLispValue &aForm)
{
    if (!aForm.IsList())
        return true;
    if (aForm.Head() == QLatin1String("QUOTE"))
        return true;
    if (!aForm.Head().isEmpty() && !MainPartCalls().contains(aForm.Head()))
        return false;
    for (const TLispValue &item : aForm.Items)
        if (!OnlyMainPartCalls(item))
            return false;
    return true;
}

// What the main part's forms say: the selection, the file opened for writing, the walk, the close.
struct TMainPartFacts {
    std::optional<TSelection> Selection;
    QString Handle;
    std::optional<QString> Path;
    bool Walks = false;
    bool Closes = false;
    bool Complete() const { return Selection && Path && Walks && Closes; }
};

void GatherFacts(const TLispValue &aForm, TMainPartFacts &aFacts)
{
    if (!aForm.IsList())
        return;
    const QString head = aForm.Head();
    const auto &items = aForm.Items;
    if (head == QLatin1String("SSGET") && items.size() == 2 && items.at(1).IsString()) {
        const QString mode = items.at(1).Text.toUpper();
        if (mode == QLatin1String("_X") || mode == QLatin1String("X"))
            aFacts.Selection = TSelection::All;
        else if (mode == QLatin1String("_I") || mode == QLatin1String("I"))
            aFacts.Selection = TSelection::Implied;
    } else if (head == QLatin1String("SSADD") && items.size() == 2 && items.at(1).Head() == QLatin1String("HANDENT") &&
               items.at(1).Items.size() == 2 && items.at(1).Items.at(1).IsString()) {
        aFacts.Selection = TSelection::Handle;
        aFacts.Handle = items.at(1).Items.at(1).Text;
    } else if (head == QLatin1String("OPEN") && items.size() == 3 && items.at(1).IsString() && items.at(2).IsString() &&
               items.at(2).Text.compare(QLatin1String("w"), Qt::CaseInsensitive) == 0) {
        aFacts.Path = items.at(1).Text;
    } else if (head == QLatin1String("_ZAPISZ")) {
        aFacts.Walks = true;
    } else if (head == QLatin1String("CLOSE")) {
        aFacts.Closes = true;
    }
    for (const TLispValue &item : items)
        GatherFacts(item, aFacts);
}

// The (defun _zapisz ...) of the program, before the main part: whether it re-formats the
// extended data (it treats the 1010 and 1011 points itself) or princs the -3 value.
std::optional<bool> ZapiszReformats(const std::vector<TLispValue> &aForms, size_t aBefore)
{
    for (size_t i = aBefore; i-- > 0;) {
        const TLispValue &form = aForms.at(i);
        if (form.Head() == QLatin1String("DEFUN") && form.Items.size() >= 3 &&
            form.Items.at(1).IsSymbol("_ZAPISZ"))
            return MentionsNumber(form, "1011") || MentionsNumber(form, "1010");
    }
    return std::nullopt;
}

TDocumentCadHost::TLispCallRecogniser MainPartRecogniser(TDocumentCadHost::TLispCallRecogniser aPrevious)
{
    return [aPrevious](TDocumentCadHost &aHost, const std::vector<TLispValue> &aForms, size_t aAt) {
        // The main part first: the search back for the _zapisz definition would make a long
        // program of other calls quadratic.
        TMainPartFacts facts;
        for (size_t k = aAt; k < aForms.size() && OnlyMainPartCalls(aForms.at(k)); ++k) {
            GatherFacts(aForms.at(k), facts);
            if (!facts.Complete())
                continue;
            if (const std::optional<bool> reformat = ZapiszReformats(aForms, aAt)) {
                TDumpProgram program;
                program.Selection = *facts.Selection;
                program.Handle = facts.Handle;
                program.Path = *facts.Path;
                program.Reformat = *reformat;
                return TDocumentCadHost::TLispMatch{int(k - aAt + 1), [&aHost, program] { return PlayDump(aHost, program); }};
            }
            break;
        }
        return aPrevious ? aPrevious(aHost, aForms, aAt) : TDocumentCadHost::TLispMatch{};
    };
}

// (defun _dxf (a b) (cdr (assoc a b))): a group's value; it has no effect of its own.
TDocumentCadHost::TLispDefunRecogniser DxfRecogniser()
{
    return [](TDocumentCadHost &, const TLispValue &aDefun) -> TDocumentCadHost::TLispFunction {
        if (!aDefun.Calls(QStringLiteral("CDR")) || !aDefun.Calls(QStringLiteral("ASSOC")))
            return {};
        return [](TDocumentCadHost &, const std::vector<TLispValue> &) { return true; };
    };
}

// (defun _pt (p) (strcat "(" (rtos (car p) 2 8) ...)): the text of a point the dump program writes;
// it only builds a string. A function that calls anything else is no such helper.
bool OnlyTextCalls(const TLispValue &aForm)
{
    static const QSet<QString> pure{QStringLiteral("STRCAT"), QStringLiteral("RTOS"), QStringLiteral("CAR"),
                                    QStringLiteral("CADR"),   QStringLiteral("CADDR"), QStringLiteral("IF"),
                                    QStringLiteral("QUOTE")};
    if (!aForm.IsList())
        return true;
    if (!aForm.Head().isEmpty() && !pure.contains(aForm.Head()))
        return false;
    for (const TLispValue &item : aForm.Items)
        if (!OnlyTextCalls(item))
            return false;
    return true;
}

TDocumentCadHost::TLispDefunRecogniser PointTextRecogniser()
{
    return [](TDocumentCadHost &, const TLispValue &aDefun) -> TDocumentCadHost::TLispFunction {
        if (aDefun.Items.size() < 4 || !aDefun.Calls(QStringLiteral("STRCAT")))
            return {};
        for (size_t i = 3; i < aDefun.Items.size(); ++i)
            if (!OnlyTextCalls(aDefun.Items.at(i)))
                return {};
        return [](TDocumentCadHost &, const std::vector<TLispValue> &) { return true; };
    };
}

// (defun _zapisz (e ...) ...): writes one entity's list to the open file ff; it runs within the
// main part only, where ff is open.
TDocumentCadHost::TLispDefunRecogniser ZapiszRecogniser()
{
    return [](TDocumentCadHost &, const TLispValue &aDefun) -> TDocumentCadHost::TLispFunction {
        if (!aDefun.Calls(QStringLiteral("ENTGET")) || !aDefun.Calls(QStringLiteral("RTOS")) ||
            !(aDefun.Calls(QStringLiteral("PRINC")) || aDefun.Calls(QStringLiteral("WRITE-LINE"))))
            return {};
        return [](TDocumentCadHost &aHost, const std::vector<TLispValue> &) {
            aHost.TraceEvent(QStringLiteral("LISP error: bad argument type: streamp nil in _ZAPISZ"));
            return false;
        };
    };
}

// (command "_dxfout" PATH "16"): the drawing written as DXF (AutoCAD adds ".dxf" to a name
// without it).
TDocumentCadHost::TLispCallRecogniser DxfOutRecogniser(TDocumentCadHost::TLispCallRecogniser aPrevious)
{
    return [aPrevious](TDocumentCadHost &aHost, const std::vector<TLispValue> &aForms, size_t aAt) {
        const TLispValue &form = aForms.at(aAt);
        const auto &items = form.Items;
        if (items.size() == 4 && items.at(1).IsString() && items.at(2).IsString() &&
            (items.at(3).IsString() || items.at(3).Kind == TLispValue::TKind::Number)) {
            QString command = items.at(1).Text.toUpper();
            while (command.startsWith(QLatin1Char('_')) || command.startsWith(QLatin1Char('.')))
                command.remove(0, 1);
            if (command == QLatin1String("DXFOUT")) {
                QString path = items.at(2).Text;
                if (!path.endsWith(QLatin1String(".dxf"), Qt::CaseInsensitive))
                    path += QStringLiteral(".dxf");
                return TDocumentCadHost::TLispMatch{1, [&aHost, path] { return ExportDrawingDxf(aHost, path); }};
            }
        }
        return aPrevious ? aPrevious(aHost, aForms, aAt) : TDocumentCadHost::TLispMatch{};
    };
}

} // namespace
} // namespace cadhostlispdump

bool ExportDrawingDxf(TDocumentCadHost &aHost, const QString &aPath)
{
    try {
        aHost.SaveDrawing(aPath);
    } catch (const std::exception &e) {
        aHost.TraceEvent(QStringLiteral("drawing not exported %1: %2").arg(CadHostQuote(aPath), QString::fromUtf8(e.what())));
        return false;
    }
    aHost.TraceEvent(QStringLiteral("drawing exported ") + CadHostQuote(aPath));
    return true;
}

void RegisterCadHostLispDump(TDocumentCadHost &aHost)
{
    using namespace cadhostlispdump;
    aHost.RegisterLispDefun(QStringLiteral("_DXF"), DxfRecogniser());
    aHost.RegisterLispDefun(QStringLiteral("_ZAPISZ"), ZapiszRecogniser());
    aHost.RegisterLispDefun(QStringLiteral("_PT"), PointTextRecogniser());
    for (const char *head : {"SETQ", "IF", "PROGN", "COND", "WHILE", "REPEAT", "FOREACH"})
        aHost.RegisterLispCall(QLatin1String(head), MainPartRecogniser(aHost.LispCallRecogniser(QLatin1String(head))));
    aHost.RegisterLispCall(QStringLiteral("COMMAND"), DxfOutRecogniser(aHost.LispCallRecogniser(QStringLiteral("COMMAND"))));
}
