// The host's MicroStation face over its drawing: the active model and its elements, levels,
// ranges and XData, the application's helpers (ids, points, cell library, configuration
// variables, the default command, data points), MicroStation's own key-ins, the BASIC lines that
// read the drawing, and the in-process library's set-xdata job.
//
// An element is an entity of the drawing's model space; its id is the entity's hexadecimal
// handle read as a number ("1A" is element 26). Element objects hold the handle only: each call
// finds the entity again, so an element that was removed raises from then on.
#include "CadHostObjects_p.h"
#include "CadHostUstnElements_p.h"
#include "CadHostDrawLines_p.h"
#include "CadHostTextTools_p.h"
#include "CadHostUstnDesignFiles.h"

#include "AutomationRuntime.h"
#include "CadCommandChannel.h"
#include "CadHostTrace.h"
#include "CadModelImpl.h"
#include "CadModelIntf.h"
#include "CadPropertyCodes.h"
#include "DocumentCadHost.h"
#include "InvariantNumbers.h"
#include "XDataStringTools.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_map>
#include <utility>

namespace {

// A file position stands for an element's place in the design file: the element's index in model
// space (from 0) plus one, times this size. The first element is never at 0, which the link reads
// as no position; removing an element moves the later ones down, as compressing a design file does.
constexpr int UstnFilePositionStep = 256;
// MicroStation keeps at most this much text in one element's XData; the link never sends more.
constexpr qsizetype UstnXDataTextLimit = 12000;
// The active model's pointer as MdlModelRefP gives it; the host has no reference attachments.
constexpr qint64 UstnActiveModelRefP = 4096;
constexpr int UstnXDatumString = 1000;
constexpr int UstnXDatumHandle = 1005;
constexpr int UstnXDatumPoint = 1011;
// The application id the in-process library stores the link's strings under.
const QString UstnLibraryAppId = QStringLiteral("ARVEX");

using THostCell = TCadHostUstnCell;

TDocumentCadHost &UstnHost(const THostCell &aCell)
{
    return CadHostUstnHost(aCell);
}

// ---------------------------------------------------------------------------------------------
// Arguments, points, ids

const QVariant &UstnArg(const QVariantList &aArgs, int aIndex, const char *aMember)
{
    if (aIndex >= aArgs.size())
        throw EOleError(QStringLiteral("%1: argument %2 is missing").arg(QLatin1String(aMember)).arg(aIndex + 1));
    return aArgs.at(aIndex);
}

qint64 UstnIntegerArg(const QVariantList &aArgs, int aIndex, const char *aMember)
{
    const QVariant &value = UstnArg(aArgs, aIndex, aMember);
    bool ok = false;
    const qint64 number = value.typeId() == QMetaType::QString ? 0 : value.toLongLong(&ok);
    if (!ok)
        throw EOleError(QStringLiteral("%1: argument %2 is no number").arg(QLatin1String(aMember)).arg(aIndex + 1));
    return number;
}

double UstnRealArg(const QVariantList &aArgs, int aIndex, const char *aMember)
{
    const QVariant &value = UstnArg(aArgs, aIndex, aMember);
    bool ok = false;
    const double number = value.typeId() == QMetaType::QString ? 0.0 : value.toDouble(&ok);
    if (!ok)
        throw EOleError(QStringLiteral("%1: argument %2 is no number").arg(QLatin1String(aMember)).arg(aIndex + 1));
    return number;
}

QVariantMap UstnPoint3d(double aX, double aY, double aZ)
{
    return {{QStringLiteral("X"), aX}, {QStringLiteral("Y"), aY}, {QStringLiteral("Z"), aZ}};
}

QVariantMap UstnPoint3d(const TCadPoint3D &aPoint)
{
    return UstnPoint3d(aPoint.X, aPoint.Y, aPoint.Z);
}

// A Point3d value: a map with X, Y and Z (any case) that hold numbers.
TCadPoint3D UstnPointValue(const QVariant &aValue, const char *aMember)
{
    const QVariantMap map = aValue.toMap();
    TCadPoint3D point;
    double *coordinates[] = {&point.X, &point.Y, &point.Z};
    const char *names[] = {"X", "Y", "Z"};
    for (int i = 0; i < 3; ++i) {
        QVariant coordinate;
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            if (it.key().compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0)
                coordinate = it.value();
        bool ok = false;
        *coordinates[i] = coordinate.typeId() == QMetaType::QString ? 0.0 : coordinate.toDouble(&ok);
        if (!ok)
            throw EOleError(QStringLiteral("%1: no Point3d (%2 missing)").arg(QLatin1String(aMember), QLatin1String(names[i])));
    }
    return point;
}

QVariantMap UstnRange(const TCadPoint3D &aLow, const TCadPoint3D &aHigh)
{
    return {{QStringLiteral("Low"), UstnPoint3d(aLow)}, {QStringLiteral("High"), UstnPoint3d(aHigh)}};
}

// The id of an element: its handle read as a hexadecimal number.
qint64 UstnElementId(QStringView aHandle)
{
    if (qint64 id = 0; CadHostPlainHexHandle(aHandle, id) && id > 0)
        return id;
    bool ok = false;
    const qint64 id = aHandle.toLongLong(&ok, 16);
    if (!ok || id <= 0)
        throw EOleError(QStringLiteral("The element's handle %1 gives no id").arg(aHandle));
    return id;
}

qint64 UstnElementId(const QString &aHandle)
{
    return UstnElementId(QStringView(aHandle));
}

// The handle of the model-space element with this id; empty when there is none.
QString UstnHandleOfId(const TDocumentCadHost &aHost, qint64 aId)
{
    if (aId <= 0)
        return QString();
    const std::shared_ptr<ICadModelEntity> entity = aHost.EntityByHandle(QString::number(aId, 16).toUpper());
    return entity ? entity->Get_Handle() : QString();
}

// The handles of the model's elements with the ids asked for, the first element of an id in
// drawing order; the walk ends once every id is found.
std::unordered_map<qint64, QString> UstnHandlesOfIds(const TDocumentCadHost &aHost,
                                                     const std::vector<std::optional<qint64>> &aIds)
{
    std::unordered_map<qint64, QString> handles;
    handles.reserve(aIds.size());
    for (const std::optional<qint64> &id : aIds)
        if (id && *id > 0)
            handles.try_emplace(*id);
    const std::shared_ptr<ICadModelDocument> drawing = aHost.Drawing();
    const std::shared_ptr<ICadModelEntities> modelSpace = drawing ? drawing->Get_ModelSpace() : nullptr;
    size_t missing = handles.size();
    // The walk passes every element before the ones asked for (a transfer's are at the end):
    // each handle is read where the model keeps it, plain hexadecimal digits at once.
    QString store;
    for (int i = 0, count = modelSpace && missing > 0 ? modelSpace->Get_Count() : 0; i < count && missing > 0; ++i)
        if (const auto object = modelSpace->ItemObj(i)) {
            const QStringView handle = CmObjectHandleView(*object, store);
            qint64 id = 0;
            bool ok = CadHostPlainHexHandle(handle, id);
            if (!ok)
                id = handle.toLongLong(&ok, 16);
            if (!ok || id <= 0)
                continue;
            if (const auto wanted = handles.find(id); wanted != handles.end() && wanted->second.isNull()) {
                wanted->second = handle.toString();
                --missing;
            }
        }
    return handles;
}

// An element id written as MicroStation writes a DLong: an optional "-" and decimal digits.
std::optional<qint64> UstnIdFromText(const QString &aText)
{
    const QString text = aText.trimmed();
    const qsizetype sign = text.startsWith(QLatin1Char('-')) ? 1 : 0;
    const qsizetype digits = text.size() - sign;
    if (digits < 1 || digits > 19)
        return std::nullopt;
    for (qsizetype i = sign; i < text.size(); ++i)
        if (text.at(i) < QLatin1Char('0') || text.at(i) > QLatin1Char('9'))
            return std::nullopt;
    bool ok = false;
    const qint64 id = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

std::shared_ptr<ICadModelEntity> UstnEntity(const TDocumentCadHost &aHost, const QString &aHandle)
{
    if (aHandle.startsWith(QLatin1Char('~')))
        return CadHostUstnEntity(aHost, aHandle);
    std::shared_ptr<ICadModelEntity> entity = aHost.EntityByHandle(aHandle);
    if (!entity)
        throw EOleError(QStringLiteral("Element %1 is not in the model (removed)").arg(UstnElementId(aHandle)));
    return entity;
}

std::shared_ptr<ICadModelLayer> UstnEntityLayer(const std::shared_ptr<ICadModelEntity> &aEntity, TDocumentCadHost &aHost)
{
    if (std::shared_ptr<ICadModelLayer> layer = aEntity->GetLayer())
        return layer;
    const std::shared_ptr<ICadModelNamedObject> named = aHost.Drawing()->Get_Layers()->GetByName(aEntity->Get_LayerName());
    return std::dynamic_pointer_cast<ICadModelLayer>(named);
}

// ---------------------------------------------------------------------------------------------
// XData: an array of XDatums ({"Type", "Value"}) kept in the host's store as codes and values

TCadHostXData UstnXDataFromDatums(const QVariant &aArray, const char *aMember)
{
    TCadHostXData data;
    qsizetype text = 0;
    const QVariantList datums = aArray.toList();
    for (const QVariant &datum : datums) {
        const QVariantMap map = datum.toMap();
        bool ok = false;
        const int type = map.value(QStringLiteral("Type")).toInt(&ok);
        const QVariant value = map.value(QStringLiteral("Value"));
        if (ok && type == UstnXDatumPoint) {
            const TCadPoint3D point = UstnPointValue(value, aMember);
            data.Codes << type;
            data.Values << QVariant(QVariantList{point.X, point.Y, point.Z});
        } else if (ok && (type == UstnXDatumString || type == UstnXDatumHandle)) {
            data.Codes << type;
            data.Values << QVariant(value.toString());
            if (type == UstnXDatumString)
                text += value.toString().size();
        } else
            throw EOleError(QStringLiteral("%1: XDatum of an unknown type").arg(QLatin1String(aMember)));
    }
    if (text > UstnXDataTextLimit)
        throw EOleError(QStringLiteral("%1: %2 characters of text exceed the element's XData room of %3")
                            .arg(QLatin1String(aMember))
                            .arg(text)
                            .arg(UstnXDataTextLimit));
    return data;
}

QVariantList UstnDatumsFromXData(const std::optional<TCadHostXData> &aData)
{
    QVariantList datums;
    if (!aData)
        return datums;
    for (qsizetype i = 0; i < aData->Codes.size() && i < aData->Values.size(); ++i) {
        const int code = aData->Codes.at(i);
        const QVariant &value = aData->Values.at(i);
        QVariantMap datum{{QStringLiteral("Type"), code}};
        if (code == UstnXDatumPoint) {
            const QVariantList xyz = value.toList();
            datum.insert(QStringLiteral("Value"), UstnPoint3d(xyz.value(0).toDouble(), xyz.value(1).toDouble(),
                                                              xyz.value(2).toDouble()));
        } else
            datum.insert(QStringLiteral("Value"), value.toString());
        datums << QVariant(datum);
    }
    return datums;
}

// The link's string split as its automation road splits it for MicroStation: point mode 1,
// handles checked as element ids.
TCadHostXData UstnXDataFromString(const QString &aXData)
{
    // The library knows the link keys from its start, as the program does.
    InitXDataLinkKeys();
    QStringList codes;
    QStringList values;
    XDataToGroupCodes(aXData, codes, values, true, 1, true);
    TCadHostXData data;
    for (qsizetype i = 0; i < codes.size(); ++i) {
        if (codes.at(i) == cXDataCodePointX) {
            double x = 0;
            double y = 0;
            double z = 0;
            ParseXYZText(values.at(i), x, y, z);
            data.Codes << UstnXDatumPoint;
            data.Values << QVariant(QVariantList{x, y, z});
        } else {
            data.Codes << (codes.at(i) == cXDataCodeHandle ? UstnXDatumHandle : UstnXDatumString);
            data.Values << QVariant(values.at(i));
        }
    }
    return data;
}

// The members of an element's (or the model's) XData: they read the calling object's handle, an
// empty one for the model.
void UstnAddXDataMembers(TUstnObject &aObject)
{
    const TUstnElementKey key;
    aObject
        .Method(QStringLiteral("HasXData"),
                [key](TDocumentCadHost &aHost, QVariantList &aArgs) {
                    const std::optional<TCadHostXData> data =
                        aHost.EntityXData(CadHostUstnLiveHandle(aHost, key), UstnArg(aArgs, 0, "HasXData").toString());
                    return QVariant(data.has_value() && !data->Codes.isEmpty());
                })
        .Method(QStringLiteral("GetXData"),
                [key](TDocumentCadHost &aHost, QVariantList &aArgs) {
                    return QVariant(UstnDatumsFromXData(aHost.EntityXData(CadHostUstnLiveHandle(aHost, key), UstnArg(aArgs, 0, "GetXData").toString())));
                })
        .Method(QStringLiteral("SetXData"),
                [key](TDocumentCadHost &aHost, QVariantList &aArgs) {
                    const QString appId = UstnArg(aArgs, 0, "SetXData").toString();
                    // Checked whole before anything is stored: a refused array leaves the data as it was.
                    const TCadHostXData data = UstnXDataFromDatums(UstnArg(aArgs, 1, "SetXData"), "SetXData");
                    const QString handle = CadHostUstnLiveHandle(aHost, key);
                    if (data.Codes.isEmpty())
                        aHost.RemoveEntityXData(handle, appId);
                    else
                        aHost.SetEntityXData(handle, appId, data);
                    return QVariant();
                })
        .Method(QStringLiteral("DeleteXData"), [key](TDocumentCadHost &aHost, QVariantList &aArgs) {
            aHost.RemoveEntityXData(CadHostUstnLiveHandle(aHost, key), UstnArg(aArgs, 0, "DeleteXData").toString());
            return QVariant();
        });
}

// ---------------------------------------------------------------------------------------------
// Kinds and points of elements

// A polyline without arcs or spline fitting, open: MicroStation's line (two vertices) or line string.
bool UstnIsLinear(const std::shared_ptr<ICadModelEntity> &aEntity, bool aTwoVertices)
{
    const int type = aEntity->Get_EntityType();
    if (type != cmePolyline && type != cmePolyarc)
        return false;
    const auto polyline = std::dynamic_pointer_cast<ICadModelPolylineEntity>(aEntity);
    if (!polyline || polyline->Get_PolyType() != 0 || polyline->Get_Closed())
        return false;
    if (const auto polyarc = std::dynamic_pointer_cast<ICadModelPolyarcEntity>(aEntity))
        for (int i = 0; i < polyarc->Get_VertexCount(); ++i)
            if (polyarc->GetBulge(i) != 0.0)
                return false;
    const int count = polyline->Get_VertexCount();
    return aTwoVertices ? count == 2 : count > 2;
}

bool UstnIsText(const std::shared_ptr<ICadModelEntity> &aEntity, bool aNode)
{
    const auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(aEntity);
    if (!text || aEntity->Get_EntityType() != cmeText)
        return false;
    // A text of several lines is MicroStation's text node.
    const QString string = text->Get_TextString();
    const bool lines = string.contains(QLatin1Char('\n')) || string.contains(QLatin1String("\\P"));
    return aNode == lines;
}

// Circles and whole ellipses are MicroStation's ellipse elements; their parts are arcs.
bool UstnIsEllipse(const std::shared_ptr<ICadModelEntity> &aEntity)
{
    switch (aEntity->Get_EntityType()) {
    case cmeCircle:
        return true;
    case cmeEllipse:
        if (const auto ellipse = std::dynamic_pointer_cast<ICadModelEllipseEntity>(aEntity))
            return !ellipse->IsPartial() && std::abs(std::abs(ellipse->Get_SweepAngle()) - 2 * M_PI) < 1e-12;
        return false;
    default:
        return false;
    }
}

// The points an element gives its getPoints: the vertices of line work, the origin of texts,
// cells and points; none for circles, arcs and ellipses.
std::vector<TCadPoint3D> UstnElementPoints(const std::shared_ptr<ICadModelEntity> &aEntity)
{
    std::vector<TCadPoint3D> points;
    if (const auto vertices = std::dynamic_pointer_cast<ICadModelVertexListEntity>(aEntity)) {
        for (int i = 0; i < vertices->Get_VertexCount(); ++i)
            points.push_back(vertices->Get_Vertex(i));
        return points;
    }
    const int type = aEntity->Get_EntityType();
    if (type == cmeCircle || type == cmeArc || type == cmeEllipse)
        return points;
    if (const auto placed = std::dynamic_pointer_cast<ICadModelInsertionPointEntity>(aEntity))
        points.push_back(placed->Get_InsertionPoint());
    return points;
}

// ---------------------------------------------------------------------------------------------
// Objects

TAutomationRef UstnModel(const THostCell &aCell);

std::shared_ptr<TUstnObject> UstnNamed(const THostCell &aCell, const QString &aObject, const QString &aName)
{
    return CadHostUstnNamed(aCell, aObject, aName);
}

// Every element object has the same members (each unit adds its own): one table, built once,
// serves them all, and its members take the element from the calling object. A transfer makes
// an element object for every entity it copies.
void UstnAddElementMembers(TUstnObject &aElement);

TAutomationRef UstnElement(const THostCell &aCell, const QString &aHandle)
{
    static const std::shared_ptr<const TUstnObject::TMemberTable> members = TUstnObject::SharedTable(UstnAddElementMembers);
    // A caller that lets go of each element before it asks for the next (a copy, element after
    // element) is given the same object again: an element object is its key and nothing else.
    TDocumentCadHost *const host = aCell ? *aCell : nullptr;
    if (host) {
        TCadHostUstnState &state = host->UstnState();
        std::shared_ptr<IAutomationObject> &spare = state.SpareElement;
        // Nobody holds it but the host (its value, once made, holds it too).
        if (spare && CadHostOnlyKept(spare, state.SpareElementValue)) {
            static_cast<TUstnObject &>(*spare).SetHandle(aHandle);
            return spare;
        }
    }
    auto element = std::make_shared<TUstnObject>(aCell, QStringLiteral("Element"), aHandle);
    element->Share(members);
    if (host) {
        host->UstnState().SpareElement = element;
        host->UstnState().SpareElementValue.clear();
    }
    return element;
}

void UstnAddElementMembers(TUstnObject &aElement)
{
    const TUstnElementKey handle;
    auto test = [handle](std::function<bool(const std::shared_ptr<ICadModelEntity> &)> aTest) {
        return [handle, aTest](TDocumentCadHost &aHost, QVariantList &) { return QVariant(aTest(UstnEntity(aHost, handle))); };
    };
    auto textEntity = [handle](TDocumentCadHost &aHost) {
        const auto text = CadHostUstnTextOf(UstnEntity(aHost, handle));
        if (!text)
            throw EOleError(QStringLiteral("Element %1 is no text element").arg(UstnElementId(handle)));
        return text;
    };
    aElement.Property(QStringLiteral("ID"),
                      [handle](TDocumentCadHost &aHost) {
                          // An element not yet in the model has no id. Read after every copy of
                          // a merge: an element of the model is found by its handle, which spells
                          // the id (the model's spelling may differ only in case); an element
                          // added since it was made reads its handle where the model keeps it.
                          const QString &key = handle;
                          if (!key.startsWith(QLatin1Char('~'))) {
                              UstnEntity(aHost, key);
                              return QVariant(UstnElementId(key));
                          }
                          const std::shared_ptr<ICadModelEntity> entity = UstnEntity(aHost, handle);
                          QString store;
                          const QStringView live = CmObjectHandleView(*entity, store);
                          return QVariant(live.startsWith(QLatin1Char('~')) ? qint64(0) : UstnElementId(live));
                      })
        .Property(QStringLiteral("FilePosition"),
                  [handle](TDocumentCadHost &aHost) {
                      const qsizetype index = aHost.EntityHandles().indexOf(CadHostUstnLiveHandle(aHost, handle));
                      if (index < 0)
                          throw EOleError(QStringLiteral("Element %1 is not in the model (removed)").arg(UstnElementId(handle)));
                      if (index >= std::numeric_limits<int>::max() / UstnFilePositionStep - 1)
                          throw EOleError(QStringLiteral("Element %1 lies beyond the file positions").arg(UstnElementId(handle)));
                      return QVariant(int(index + 1) * UstnFilePositionStep);
                  })
        .Method(QStringLiteral("IsLineElement"), test([](const auto &aEntity) { return UstnIsLinear(aEntity, true); }))
        .Method(QStringLiteral("IsLineStringElement"),
                test([](const auto &aEntity) { return UstnIsLinear(aEntity, false); }))
        .Method(QStringLiteral("IsTextElement"), test([](const auto &aEntity) { return UstnIsText(aEntity, false); }))
        .Method(QStringLiteral("IsTextNodeElement"), test([](const auto &aEntity) { return UstnIsText(aEntity, true); }))
        .Method(QStringLiteral("IsEllipseElement"), test([](const auto &aEntity) { return UstnIsEllipse(aEntity); }))
        .Property(
            QStringLiteral("Text"), [textEntity](TDocumentCadHost &aHost) { return QVariant(textEntity(aHost)->Get_TextString()); },
            [textEntity](TDocumentCadHost &aHost, const QVariant &aValue) { textEntity(aHost)->Set_TextString(aValue.toString()); })
        .Property(QStringLiteral("Range"),
                  [handle](TDocumentCadHost &aHost) {
                      TCadPoint3D low;
                      TCadPoint3D high;
                      if (!UstnEntity(aHost, handle)->GetBoundingBox(low, high))
                          throw EOleError(QStringLiteral("Element %1 has no range").arg(UstnElementId(handle)));
                      return QVariant(UstnRange(low, high));
                  })
        .Method(QStringLiteral("Move"),
                [handle](TDocumentCadHost &aHost, QVariantList &aArgs) {
                    const TCadPoint3D offset = UstnPointValue(UstnArg(aArgs, 0, "Move"), "Move");
                    UstnEntity(aHost, handle)->Move(offset);
                    return QVariant();
                })
        // The drawing holds every change at once: writing the element back leaves nothing to do.
        .Method(QStringLiteral("Rewrite"),
                [handle](TDocumentCadHost &aHost, QVariantList &) {
                    UstnEntity(aHost, handle);
                    return QVariant();
                })
        // Drawing modes: 0 normal (the highlight goes), 2 highlight; the others draw nothing the
        // host keeps.
        .Method(QStringLiteral("Redraw"),
                [handle](TDocumentCadHost &aHost, QVariantList &aArgs) {
                    const QString live = UstnEntity(aHost, handle)->Get_Handle();
                    const qint64 mode = aArgs.isEmpty() ? 0 : UstnIntegerArg(aArgs, 0, "Redraw");
                    if ((mode == 0 || mode == 2) && !live.startsWith(QLatin1Char('~')))
                        aHost.SetHighlighted(live, mode == 2);
                    return QVariant();
                })
        .Property(QStringLiteral("ModelReference"), [](TDocumentCadHost &aHost) { return OleVariant(UstnModel(aHost.SelfCell())); })
        .Property(QStringLiteral("Level"),
                  [handle](TDocumentCadHost &aHost) {
                      const QString level = UstnEntity(aHost, handle)->Get_LayerName();
                      return level.isEmpty() ? QVariant() : OleVariant(UstnNamed(aHost.SelfCell(), QStringLiteral("Level"), level));
                  })
        .Property(QStringLiteral("Color"),
                  [handle](TDocumentCadHost &aHost) {
                      const std::shared_ptr<ICadModelEntity> entity = UstnEntity(aHost, handle);
                      int color = entity->Get_Color();
                      if (color == 256)
                          if (const std::shared_ptr<ICadModelLayer> layer = UstnEntityLayer(entity, aHost))
                              color = std::abs(layer->Get_Color());
                      // By block and true colours have no index of their own: the pen's colour.
                      if (color <= 0 || color > 255)
                          color = 7;
                      return QVariant(AciToUstnColor(color));
                  })
        .Property(QStringLiteral("LineWeight"),
                  [handle](TDocumentCadHost &aHost) {
                      const std::shared_ptr<ICadModelEntity> entity = UstnEntity(aHost, handle);
                      int weight = entity->Get_Lineweight();
                      if (weight == -1)
                          if (const std::shared_ptr<ICadModelLayer> layer = UstnEntityLayer(entity, aHost))
                              weight = layer->Get_Lineweight();
                      return QVariant(LineWeightToUstnWeight(weight < 0 ? 0 : weight));
                  })
        .Property(QStringLiteral("LineStyle"), [handle](TDocumentCadHost &aHost) {
            const std::shared_ptr<ICadModelEntity> entity = UstnEntity(aHost, handle);
            QString name = entity->Get_Linetype();
            if (name.compare(QLatin1String("ByLayer"), Qt::CaseInsensitive) == 0)
                if (const std::shared_ptr<ICadModelLayer> layer = UstnEntityLayer(entity, aHost))
                    name = layer->Get_Linetype();
            // MicroStation's solid line style is style 0.
            if (name.isEmpty() || name.compare(QLatin1String("Continuous"), Qt::CaseInsensitive) == 0 ||
                name.compare(QLatin1String("ByLayer"), Qt::CaseInsensitive) == 0)
                name = QStringLiteral("0");
            return CadHostUstnNamedValue(aHost.SelfCell(), QStringLiteral("LineStyle"), name);
        });
    UstnAddXDataMembers(aElement);
    CadHostUstnAddElementMembers(aElement);
    CadHostDrawLinesElementMembers(aElement);
    CadHostDrawBlocksElementMembers(aElement);
    CadHostDrawTextsElementMembers(aElement);
    CadHostUstnTagsElementMembers(aElement);
    CadHostUstnCreateElementMembers(aElement);
    CadHostTextToolsElementMembers(aElement);
    CadHostUstnDesignFilesElementMembers(aElement);
}

// The handle of the element object an argument holds; raises for anything else.
QString UstnElementArg(TDocumentCadHost &aHost, const QVariantList &aArgs, int aIndex, const char *aMember)
{
    const auto object = std::dynamic_pointer_cast<TUstnObject>(OleObject(UstnArg(aArgs, aIndex, aMember)));
    if (!object || object->Handle().isEmpty() || object->HostCell() != aHost.SelfCell())
        throw EOleError(QStringLiteral("%1: argument %2 is no element of this model").arg(QLatin1String(aMember)).arg(aIndex + 1));
    const QString handle = UstnEntity(aHost, object->Handle())->Get_Handle();
    if (handle.startsWith(QLatin1Char('~')))
        throw EOleError(QStringLiteral("%1: argument %2 is not in the model").arg(QLatin1String(aMember)).arg(aIndex + 1));
    return handle;
}

TAutomationRef UstnModel(const THostCell &aCell)
{
    auto model = std::make_shared<TUstnObject>(aCell, QStringLiteral("Model"));
    model
        ->Method(QStringLiteral("GetElementByID"),
                 [](TDocumentCadHost &aHost, QVariantList &aArgs) {
                     const qint64 id = UstnIntegerArg(aArgs, 0, "GetElementByID");
                     const QString handle = UstnHandleOfId(aHost, id);
                     if (handle.isEmpty())
                         throw EOleError(QStringLiteral("GetElementByID: no element %1").arg(id));
                     return OleVariant(UstnElement(aHost.SelfCell(), handle));
                 })
        .Method(QStringLiteral("GetElementByFilePosition"),
                [](TDocumentCadHost &aHost, QVariantList &aArgs) {
                    const qint64 position = UstnIntegerArg(aArgs, 0, "GetElementByFilePosition");
                    const QStringList handles = aHost.EntityHandles();
                    const qint64 index = position / UstnFilePositionStep - 1;
                    if (position % UstnFilePositionStep != 0 || index < 0 || index >= handles.size())
                        throw EOleError(QStringLiteral("GetElementByFilePosition: no element at %1").arg(position));
                    return OleVariant(UstnElement(aHost.SelfCell(), handles.at(index)));
                })
        .Property(QStringLiteral("Is3D"), [](TDocumentCadHost &aHost) { return QVariant(aHost.UstnState().Is3D); })
        // Attachments are never in the range: the host has none.
        .Method(QStringLiteral("Range"),
                [](TDocumentCadHost &aHost, QVariantList &) {
                    TCadPoint3D low;
                    TCadPoint3D high;
                    if (aHost.EntityCount() == 0 || !aHost.Drawing()->Get_ModelSpace()->GetBoundingBox(low, high))
                        throw EOleError(QStringLiteral("Range: the model is empty"));
                    return QVariant(UstnRange(low, high));
                })
        .Property(QStringLiteral("GraphicalElementCache"),
                  [](TDocumentCadHost &aHost) {
                      auto cache = std::make_shared<TUstnObject>(aHost.SelfCell(), QStringLiteral("GraphicalElementCache"));
                      cache->Property(QStringLiteral("Count"), [](TDocumentCadHost &aCaller) { return QVariant(aCaller.EntityCount()); })
                          .Method(QStringLiteral("GetLastValidElement"), [](TDocumentCadHost &aCaller, QVariantList &) {
                              const int count = aCaller.EntityCount();
                              if (count == 0)
                                  throw EOleError(QStringLiteral("GetLastValidElement: the model is empty"));
                              return OleVariant(UstnElement(aCaller.SelfCell(), aCaller.EntityHandleAt(count - 1)));
                          });
                      return OleVariant(cache);
                  })
        .Method(QStringLiteral("SelectElement"),
                [](TDocumentCadHost &aHost, QVariantList &aArgs) {
                    const QString handle = UstnElementArg(aHost, aArgs, 0, "SelectElement");
                    QStringList selection = aHost.PickFirstSelection();
                    if (!selection.contains(handle))
                        aHost.SetPickFirstSelection(selection << handle);
                    return QVariant();
                })
        .Method(QStringLiteral("UnselectAllElements"),
                [](TDocumentCadHost &aHost, QVariantList &) {
                    aHost.SetPickFirstSelection({});
                    return QVariant();
                })
        .Method(QStringLiteral("UnselectElement"),
                [](TDocumentCadHost &aHost, QVariantList &aArgs) {
                    const QString handle = UstnElementArg(aHost, aArgs, 0, "UnselectElement");
                    QStringList selection = aHost.PickFirstSelection();
                    if (selection.removeAll(handle.toUpper()) > 0)
                        aHost.SetPickFirstSelection(selection);
                    return QVariant();
                })
        // The elements selected when asked, in selection order; later changes are not seen.
        .Method(QStringLiteral("GetSelectedElements"),
                [](TDocumentCadHost &aHost, QVariantList &) {
                    auto handles = std::make_shared<QStringList>();
                    for (const QString &handle : aHost.PickFirstSelection())
                        if (const std::shared_ptr<ICadModelEntity> entity = aHost.EntityByHandle(handle))
                            *handles << entity->Get_Handle();
                    auto at = std::make_shared<qsizetype>(-1);
                    auto enumerator = std::make_shared<TUstnObject>(aHost.SelfCell(), QStringLiteral("ElementEnumerator"));
                    enumerator
                        ->Method(QStringLiteral("MoveNext"),
                                 [handles, at](TDocumentCadHost &, QVariantList &) {
                                     if (*at < handles->size())
                                         ++*at;
                                     return QVariant(*at < handles->size());
                                 })
                        .Property(QStringLiteral("Current"), [handles, at](TDocumentCadHost &aCaller) {
                            if (*at < 0 || *at >= handles->size())
                                throw EOleError(QStringLiteral("ElementEnumerator: no current element"));
                            return OleVariant(UstnElement(aCaller.SelfCell(), handles->at(*at)));
                        });
                    return OleVariant(enumerator);
                })
        .Method(QStringLiteral("RemoveElement"),
                [](TDocumentCadHost &aHost, QVariantList &aArgs) {
                    const QString handle = UstnElementArg(aHost, aArgs, 0, "RemoveElement");
                    QStringList selection = aHost.PickFirstSelection();
                    if (selection.removeAll(handle.toUpper()) > 0)
                        aHost.SetPickFirstSelection(selection);
                    aHost.SetHighlighted(handle, false);
                    UstnEntity(aHost, handle)->Delete();
                    return QVariant();
                })
        .Property(QStringLiteral("IsAttachment"), [](TDocumentCadHost &) { return QVariant(false); })
        .Method(QStringLiteral("MdlModelRefP"), [](TDocumentCadHost &, QVariantList &) { return QVariant(UstnActiveModelRefP); });
    // The model's own XData is the drawing's.
    UstnAddXDataMembers(*model);
    CadHostUstnAddModelMembers(*model);
    CadHostUstnDesignFilesModelMembers(*model);
    return model;
}

// A number as BASIC's Print writes it: a blank where a minus would stand.
QString UstnBasicNumber(double aValue)
{
    const QString text = InvariantFloatToStr(aValue);
    return text.startsWith(QLatin1Char('-')) ? text : QLatin1Char(' ') + text;
}

// The text of a BASIC string literal: the quotes removed, doubled quotes made single.
QString UstnBasicString(const QString &aLiteral)
{
    return aLiteral.mid(1, aLiteral.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
}

QString UstnUnquote(const QString &aText)
{
    const QString text = aText.trimmed();
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        return text.mid(1, text.size() - 2);
    return text;
}

// The line without blanks, lower case: how the lines of a fixed program are compared.
QString UstnCompact(const QString &aLine)
{
    QString result;
    for (const QChar c : aLine)
        if (!c.isSpace())
            result += c.toLower();
    return result;
}

void UstnDataPoint(TDocumentCadHost &aHost, const TCadPoint3D &aPoint)
{
    CadHostUstnDataPoint(aHost, aPoint.X, aPoint.Y, aPoint.Z);
}

// The lines of the element walk that writes the drawing's range (its x and y swapped), after
// "Sub main" and up to "end sub"; the Open line stands at OpenLine.
const QStringList &UstnRangeProgram()
{
    static const QStringList lines = [] {
        QStringList program;
        for (const char *line :
             {"Dim elmok as Integer", "Dim xmin as double", "Dim xmax as double", "Dim ymin as double", "Dim ymax as double",
              "Dim x as double", "Dim y as double", "Dim element as New MbeElement", "dim points() as MbePoint",
              "dim iPoint as Integer", "Dim filePos as Long", "elmok=0", "filePos = element.fromFile(0)",
              "Do While filePos >= 0", "If element.getPoints (points) = MBE_Success Then",
              "For iPoint=LBound(points) To UBound(points)", "x = points(iPoint).y", "y = points(iPoint).x",
              "if elmok = 0 Then", "xmin = x", "xmax = x", "ymin = y", "ymax = y", "elmok=1", "End If", "if x<xmin then",
              "xmin = x", "End If", "if x>xmax then", "xmax = x", "End If", "if y<ymin then", "ymin = y", "End If",
              "if y>ymax then", "ymax = y", "End If", "Next iPoint", "End If",
              "filePos = element.fromFile (filePos + element.fileSize)", "Loop", "If elmok=1 Then", "",
              "print #1, xmin", "print #1, ymin", "print #1, xmax", "print #1, ymax", "Close #1", "End If"})
            program << UstnCompact(QString::fromLatin1(line));
        return program;
    }();
    return lines;
}
constexpr int UstnRangeOpenLine = 42;

// The non-empty lines from aAt on, at most aCount of them, with their indexes.
std::vector<std::pair<qsizetype, QString>> UstnNextLines(const QStringList &aLines, qsizetype aAt, int aCount)
{
    std::vector<std::pair<qsizetype, QString>> next;
    for (qsizetype i = aAt; i < aLines.size() && int(next.size()) < aCount; ++i) {
        const QString line = aLines.at(i).trimmed();
        if (!line.isEmpty())
            next.emplace_back(i, line);
    }
    return next;
}

// The element walk: writes the smallest y, smallest x, largest y and largest x of the points of
// the model's elements, as the macro names them xmin, ymin, xmax, ymax; nothing without points.
int UstnRunRangeProgram(TDocumentCadHost &aHost, const QStringList &aLines, qsizetype aAt)
{
    const QStringList &program = UstnRangeProgram();
    const auto lines = UstnNextLines(aLines, aAt, int(program.size()));
    if (lines.size() != size_t(program.size()))
        return 0;
    static const QRegularExpression openLine(
        QStringLiteral("^open\\s+(\"(?:[^\"]|\"\")*\")\\s+for\\s+output\\s+as\\s*#\\s*1$"), QRegularExpression::CaseInsensitiveOption);
    QString path;
    for (qsizetype i = 0; i < program.size(); ++i) {
        if (i == UstnRangeOpenLine) {
            const QRegularExpressionMatch m = openLine.match(lines.at(size_t(i)).second);
            if (!m.hasMatch())
                return 0;
            path = UstnBasicString(m.captured(1));
        } else if (UstnCompact(lines.at(size_t(i)).second) != program.at(i))
            return 0;
    }
    bool found = false;
    double xMin = 0;
    double xMax = 0;
    double yMin = 0;
    double yMax = 0;
    const std::shared_ptr<ICadModelEntities> space = aHost.Drawing()->Get_ModelSpace();
    const int count = space->Get_Count();
    for (int index = 0; index < count; ++index) {
        const std::shared_ptr<ICadModelEntity> entity = space->Item(index);
        if (!entity)
            continue;
        for (const TCadPoint3D &point : UstnElementPoints(entity)) {
            const double x = point.Y;
            const double y = point.X;
            if (!found) {
                xMin = xMax = x;
                yMin = yMax = y;
                found = true;
            }
            xMin = std::min(xMin, x);
            xMax = std::max(xMax, x);
            yMin = std::min(yMin, y);
            yMax = std::max(yMax, y);
        }
    }
    aHost.TraceEvent(QStringLiteral("BASIC element range"));
    if (found) {
        QString text;
        for (const double value : {xMin, yMin, xMax, yMax})
            text += UstnBasicNumber(value) + QStringLiteral("\r\n");
        aHost.WriteAnswerFile(path, TDocumentCadHost::EncodeFileText(text), false);
    }
    return int(lines.back().first - aAt + 1);
}

// "On Error Goto L1", "Write #N,MbeDgnInfo.dgnFileName", "Goto L2", "L1:", "Write #N,""", "L2:":
// the design file's name, in double quotes as Write puts a string.
int UstnRunFileNameLines(TDocumentCadHost &aHost, const QStringList &aLines, qsizetype aAt, TCadHostBasicRun &aRun)
{
    using QRE = QRegularExpression;
    const auto options = QRE::CaseInsensitiveOption;
    static const QRE onError(QStringLiteral("^on\\s+error\\s+goto\\s+(\\w+)$"), options);
    static const QRE writeName(QStringLiteral("^write\\s*#\\s*(\\d+)\\s*,\\s*mbedgninfo\\s*\\.\\s*dgnfilename$"), options);
    static const QRE goTo(QStringLiteral("^goto\\s+(\\w+)$"), options);
    static const QRE label(QStringLiteral("^(\\w+)\\s*:$"), options);
    static const QRE writeEmpty(QStringLiteral("^write\\s*#\\s*(\\d+)\\s*,\\s*\"\"$"), options);
    const auto lines = UstnNextLines(aLines, aAt, 6);
    if (lines.size() != 6)
        return 0;
    const QRegularExpressionMatch error = onError.match(lines[0].second);
    const QRegularExpressionMatch name = writeName.match(lines[1].second);
    const QRegularExpressionMatch jump = goTo.match(lines[2].second);
    const QRegularExpressionMatch errorLabel = label.match(lines[3].second);
    const QRegularExpressionMatch empty = writeEmpty.match(lines[4].second);
    const QRegularExpressionMatch endLabel = label.match(lines[5].second);
    if (!error.hasMatch() || !name.hasMatch() || !jump.hasMatch() || !errorLabel.hasMatch() || !empty.hasMatch() ||
        !endLabel.hasMatch() || errorLabel.captured(1).compare(error.captured(1), Qt::CaseInsensitive) != 0 ||
        endLabel.captured(1).compare(jump.captured(1), Qt::CaseInsensitive) != 0 ||
        name.captured(1).toInt() != empty.captured(1).toInt())
        return 0;
    const int number = name.captured(1).toInt();
    // Writing to a file that is not open is the error the label catches; its Write fails too.
    if (aRun.Files.contains(number))
        aRun.Files[number].Text += QLatin1Char('"') + aHost.DrawingFileName() + QStringLiteral("\"\r\n");
    return int(lines.back().first - aAt + 1);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Members of the host's objects

std::vector<TCadHostUstnMember> CadHostUstnMembers(TDocumentCadHost &aHost, const QString &aObject)
{
    const THostCell cell = aHost.SelfCell();
    // The members run through the host's own objects, which check the cell first.
    auto host = [cell]() -> TDocumentCadHost & { return UstnHost(cell); };
    std::vector<TCadHostUstnMember> members;
    if (aObject == QLatin1String("Application")) {
        members.push_back({QStringLiteral("ActiveModelReference"), [cell] { return OleVariant(UstnModel(cell)); }, {}});
        members.push_back({QStringLiteral("DLongFromString"), {}, [](QVariantList &aArgs) {
                               const QString text = UstnArg(aArgs, 0, "DLongFromString").toString();
                               const std::optional<qint64> id = UstnIdFromText(text);
                               if (!id)
                                   throw EOleError(QStringLiteral("DLongFromString: no number: %1").arg(text));
                               return QVariant(*id);
                           }});
        members.push_back({QStringLiteral("DLongToString"), {}, [](QVariantList &aArgs) {
                               return QVariant(QString::number(UstnIntegerArg(aArgs, 0, "DLongToString")));
                           }});
        members.push_back({QStringLiteral("Point3dFromXYZ"), {}, [](QVariantList &aArgs) {
                               return QVariant(UstnPoint3d(UstnRealArg(aArgs, 0, "Point3dFromXYZ"), UstnRealArg(aArgs, 1, "Point3dFromXYZ"),
                                                           UstnRealArg(aArgs, 2, "Point3dFromXYZ")));
                           }});
        members.push_back({QStringLiteral("MdlGetModelReferenceFromModelRefP"), {}, [cell](QVariantList &aArgs) {
                               const qint64 pointer = UstnIntegerArg(aArgs, 0, "MdlGetModelReferenceFromModelRefP");
                               if (pointer != UstnActiveModelRefP)
                                   throw EOleError(QStringLiteral("MdlGetModelReferenceFromModelRefP: no model %1").arg(pointer));
                               return OleVariant(UstnModel(cell));
                           }});
        members.push_back({QStringLiteral("AttachedCellLibrary"),
                           [cell, host] {
                               const QString library = host().UstnState().CellLibrary;
                               if (library.isEmpty())
                                   throw EOleError(QStringLiteral("No cell library is attached"));
                               auto object = std::make_shared<TUstnObject>(cell, QStringLiteral("CellLibrary"));
                               object->Property(QStringLiteral("FullName"), [library](TDocumentCadHost &) { return QVariant(library); });
                               return OleVariant(object);
                           },
                           {}});
        members.push_back({QStringLiteral("AttachCellLibrary"), {}, [host](QVariantList &aArgs) {
                               const QString path = UstnArg(aArgs, 0, "AttachCellLibrary").toString();
                               if (path.trimmed().isEmpty())
                                   throw EOleError(QStringLiteral("AttachCellLibrary: no file name"));
                               host().UstnState().CellLibrary = path;
                               return QVariant();
                           }});
        members.push_back({QStringLiteral("CommandState"),
                           [cell] {
                               auto state = std::make_shared<TUstnObject>(cell, QStringLiteral("CommandState"));
                               state->Method(QStringLiteral("StartDefaultCommand"), [](TDocumentCadHost &aHost, QVariantList &) {
                                         CadHostUstnStartDefaultCommand(aHost);
                                         return QVariant();
                                     })
                                   .Property(QStringLiteral("LastView"),
                                             [](TDocumentCadHost &aHost) { return OleVariant(CadHostUstnView(aHost)); });
                               return OleVariant(state);
                           },
                           {}});
        members.push_back({QStringLiteral("ActiveWorkspace"),
                           [cell] {
                               auto workspace = std::make_shared<TUstnObject>(cell, QStringLiteral("Workspace"));
                               workspace->Method(QStringLiteral("ConfigurationVariableValue"), [](TDocumentCadHost &aHost, QVariantList &aArgs) {
                                   const QString name = UstnArg(aArgs, 0, "ConfigurationVariableValue").toString();
                                   const auto value = aHost.UstnState().ConfigVars.constFind(name);
                                   if (value == aHost.UstnState().ConfigVars.constEnd())
                                       throw EOleError(QStringLiteral("Configuration variable %1 is not defined").arg(name));
                                   return QVariant(value.value());
                               });
                               return OleVariant(workspace);
                           },
                           {}});
        members.push_back({QStringLiteral("ShowStatus"), {}, [host](QVariantList &aArgs) {
                               host().UstnState().Status = UstnArg(aArgs, 0, "ShowStatus").toString();
                               return QVariant();
                           }});
    } else if (aObject == QLatin1String("Document")) {
        members.push_back({QStringLiteral("Levels"), [cell] {
                               auto levels = std::make_shared<TUstnObject>(cell, QStringLiteral("Levels"));
                               levels->Property(QStringLiteral("Count"), [](TDocumentCadHost &aHost) {
                                         return QVariant(aHost.Drawing()->Get_Layers()->Get_Count());
                                     })
                                   .Method(QStringLiteral("Item"), [](TDocumentCadHost &aHost, QVariantList &aArgs) {
                                       const qint64 index = UstnIntegerArg(aArgs, 0, "Item");
                                       const std::shared_ptr<ICadModelLayers> layers = aHost.Drawing()->Get_Layers();
                                       if (index < 1 || index > layers->Get_Count())
                                           throw EOleError(QStringLiteral("Item: index out of range"));
                                       return OleVariant(UstnNamed(aHost.SelfCell(), QStringLiteral("Level"),
                                                                   layers->Item(int(index - 1))->Get_Name()));
                                   });
                               return OleVariant(levels);
                           },
                           {}});
    }
    for (TCadHostUstnMember &member : CadHostUstnGeometryMembers(aHost, aObject))
        members.push_back(std::move(member));
    for (TCadHostUstnMember &member : CadHostDrawLinesUstnMembers(aHost, aObject))
        members.push_back(std::move(member));
    for (TCadHostUstnMember &member : CadHostDrawBlocksUstnMembers(aHost, aObject))
        members.push_back(std::move(member));
    for (TCadHostUstnMember &member : CadHostDrawTextsUstnMembers(aHost, aObject))
        members.push_back(std::move(member));
    for (TCadHostUstnMember &member : CadHostUstnCreateMembers(aHost, aObject)) members.push_back(std::move(member));
    // The input queue, the fence and the views.
    for (TCadHostUstnMember &member : CadHostUstnInputMembers(aHost, aObject))
        members.push_back(std::move(member));
    AddCadHostUstnDesignFilesMembers(aHost, aObject, members);
    return members;
}

// ---------------------------------------------------------------------------------------------
// Key-ins

bool RunCadHostUstnKeyin(TDocumentCadHost &aHost, const QString &aKeyin)
{
    using QRE = QRegularExpression;
    const auto options = QRE::CaseInsensitiveOption;
    static const QRE mark(QStringLiteral("^mark$"), options);
    static const QRE undoMark(QStringLiteral("^undo\\s+mark$"), options);
    static const QRE null(QStringLiteral("^null$"), options);
    static const QRE chooseNone(QStringLiteral("^choose\\s+none$"), options);
    static const QRE dataPoint(QStringLiteral("^xy\\s*=\\s*(.*)$"), options);
    static const QRE openFile(QStringLiteral("^(xd|rd)\\s*=\\s*(.+)$"), options);
    static const QRE attachLibrary(QStringLiteral("^attach\\s+library\\s+(.+)$"), options);
    static const QRE importLineStyle(QStringLiteral("^linestyle\\s+import\\s+todgn\\s+(.+)$"), options);
    const QString keyin = aKeyin.trimmed();
    if (RunCadHostDrawBlocksKeyin(aHost, keyin))
        return true;
    if (RunCadHostDrawTextsKeyin(aHost, keyin))
        return true;
    if (RunCadHostUstnInputKeyin(aHost, keyin))
        return true;
    if (RunCadHostUstnTagsKeyin(aHost, keyin)) return true;
    if (mark.match(keyin).hasMatch()) {
        aHost.TraceEvent(QStringLiteral("undo mark"));
        return true;
    }
    if (undoMark.match(keyin).hasMatch()) {
        aHost.TraceEvent(QStringLiteral("undo back"));
        return true;
    }
    if (null.match(keyin).hasMatch()) {
        aHost.UstnState().Command = TCadHostUstnState::TCommand::None;
        aHost.UstnState().CommandPoints.clear();
        aHost.TraceEvent(QStringLiteral("null command"));
        return true;
    }
    if (chooseNone.match(keyin).hasMatch()) {
        aHost.SetPickFirstSelection({});
        aHost.TraceEvent(QStringLiteral("selection cleared"));
        return true;
    }
    if (const QRegularExpressionMatch m = dataPoint.match(keyin); m.hasMatch()) {
        const QStringList parts = m.captured(1).split(QLatin1Char(','));
        TCadPoint3D point;
        double *coordinates[] = {&point.X, &point.Y, &point.Z};
        bool ok = parts.size() == 2 || parts.size() == 3;
        // A coordinate is a number and nothing else: the invariant reading gives 0 for a text
        // that is none, which would put the point somewhere it was never asked for.
        static const QRE number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d{1,3})?$"));
        for (qsizetype i = 0; ok && i < parts.size(); ++i) {
            const QString part = parts.at(i).trimmed();
            try {
                ok = number.match(part).hasMatch();
                if (ok)
                    *coordinates[i] = InvariantStrToFloat(part);
            } catch (const std::exception &) {
                ok = false;
            }
        }
        if (ok)
            UstnDataPoint(aHost, point);
        else
            aHost.TraceEvent(QStringLiteral("data point refused ") + CadHostQuote(keyin));
        return true;
    }
    if (const QRegularExpressionMatch m = openFile.match(keyin); m.hasMatch()) {
        const QString path = UstnUnquote(m.captured(2));
        try {
            aHost.OpenDrawing(path);
            aHost.TraceEvent(QStringLiteral("drawing opened ") + CadHostQuote(path));
        } catch (const std::exception &e) {
            aHost.TraceEvent(QStringLiteral("drawing not opened ") + CadHostQuote(path) + QStringLiteral(": ") +
                             QString::fromLocal8Bit(e.what()));
        }
        return true;
    }
    if (const QRegularExpressionMatch m = attachLibrary.match(keyin); m.hasMatch()) {
        aHost.UstnState().CellLibrary = UstnUnquote(m.captured(1));
        aHost.TraceEvent(QStringLiteral("cell library attached ") + CadHostQuote(aHost.UstnState().CellLibrary));
        return true;
    }
    if (const QRegularExpressionMatch m = importLineStyle.match(keyin); m.hasMatch()) {
        const QString path = UstnUnquote(m.captured(1));
        aHost.UstnState().ImportedLineStyles << path;
        aHost.TraceEvent(QStringLiteral("line style import ") + CadHostQuote(path));
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// BASIC lines

int RunCadHostUstnBasicLines(TDocumentCadHost &aHost, const QStringList &aLines, qsizetype aAt, TCadHostBasicRun &aRun)
{
    using QRE = QRegularExpression;
    const auto options = QRE::CaseInsensitiveOption;
    static const QRE configVar(
        QStringLiteral("^([a-z_]\\w*)\\s*=\\s*mbegetconfigvar\\s*\\(\\s*(\"(?:[^\"]|\"\")*\")\\s*\\)$"), options);
    static const QRE startDefault(QStringLiteral("^mbestartdefaultcommand\\s*(\\(\\s*\\))?$"), options);
    const QString line = aLines.at(aAt).trimmed();
    if (const int taken = RunCadHostDrawLinesBasicLines(aHost, aLines, aAt))
        return taken;
    if (const QRegularExpressionMatch m = configVar.match(line); m.hasMatch()) {
        // An undefined variable reads as an empty text.
        aRun.Variables.insert(m.captured(1).toLower(), aHost.UstnState().ConfigVars.value(UstnBasicString(m.captured(2))));
        return 1;
    }
    if (startDefault.match(line).hasMatch()) {
        CadHostUstnStartDefaultCommand(aHost);
        return 1;
    }
    if (const int taken = RunCadHostDrawTextsBasicLines(aHost, aLines, aAt, aRun))
        return taken;
    if (const int taken = UstnRunFileNameLines(aHost, aLines, aAt, aRun))
        return taken;
    return UstnRunRangeProgram(aHost, aLines, aAt);
}

// ---------------------------------------------------------------------------------------------
// The set-xdata job of the in-process library

void CadHostSetXdataStringsJob(TDocumentCadHost &aHost, const QString &aParameterPath)
{
    if (aHost.Face() != TCadHostFace::Ustn)
        throw EOleError(QStringLiteral("cvnSetXdataStringsProc: the library stores extended data on MicroStation only"));
    const std::optional<QString> parameters = TDocumentCadHost::ReadFileText(aParameterPath);
    if (!parameters)
        throw EOleError(QStringLiteral("cvnSetXdataStringsProc: cannot read the parameter file %1").arg(aParameterPath));
    const QStringList parameterLines = SplitCadAnswerLines(*parameters);
    if (parameterLines.size() < 3)
        throw EOleError(QStringLiteral("cvnSetXdataStringsProc: the parameter file %1 has no line 3").arg(aParameterPath));
    // A list file holds one item a line; its last line break ends the last item.
    auto readList = [](const QString &aPath) {
        const std::optional<QString> text = TDocumentCadHost::ReadFileText(aPath);
        if (!text)
            throw EOleError(QStringLiteral("cvnSetXdataStringsProc: cannot read the list file %1").arg(aPath));
        QStringList items = SplitCadAnswerLines(*text);
        if (!items.isEmpty() && items.constLast().isEmpty())
            items.removeLast();
        return items;
    };
    const QString handlesPath = parameterLines.at(1);
    const QString stringsPath = parameterLines.at(2);
    const QStringList handles = readList(handlesPath);
    const QStringList strings = readList(stringsPath);
    if (handles.size() != strings.size())
        throw EOleError(QStringLiteral("cvnSetXdataStringsProc: %1 lists %2 handles, %3 lists %4 strings")
                            .arg(handlesPath)
                            .arg(handles.size())
                            .arg(stringsPath)
                            .arg(strings.size()));
    // Every pair is tried: one that cannot be stored (no such element, a string too long for
    // MicroStation) keeps the element's data as it was and makes the result 0.
    qsizetype stored = 0;
    std::vector<std::optional<qint64>> ids;
    ids.reserve(size_t(handles.size()));
    for (const QString &text : handles)
        ids.push_back(UstnIdFromText(text));
    const std::unordered_map<qint64, QString> elements = UstnHandlesOfIds(aHost, ids);
    for (qsizetype i = 0; i < handles.size(); ++i) {
        const std::optional<qint64> &id = ids[size_t(i)];
        const auto element = id ? elements.find(*id) : elements.end();
        const QString handle = element != elements.end() ? element->second : QString();
        const QString &xdata = strings.at(i);
        if (handle.isEmpty()) {
            aHost.TraceEvent(QStringLiteral("extended data not stored: no element ") + CadHostQuote(handles.at(i)));
            continue;
        }
        if (xdata.size() > UstnXDataTextLimit) {
            aHost.TraceEvent(QStringLiteral("extended data not stored: %1 characters for element %2")
                                 .arg(xdata.size())
                                 .arg(handles.at(i)));
            continue;
        }
        if (xdata.isEmpty())
            aHost.RemoveEntityXData(handle, UstnLibraryAppId);
        else
            aHost.SetEntityXData(handle, UstnLibraryAppId, UstnXDataFromString(xdata));
        ++stored;
    }
    aHost.TraceEvent(QStringLiteral("extended data stored on %1 of %2 elements").arg(stored).arg(handles.size()));
    const QString result = stored == handles.size() ? QStringLiteral("1") : QStringLiteral("0");
    if (!aHost.WriteAnswerFile(aParameterPath + QStringLiteral("_out"), TDocumentCadHost::EncodeFileText(result + QStringLiteral("\r\n")), false))
        throw EOleError(QStringLiteral("cvnSetXdataStringsProc: cannot write %1_out").arg(aParameterPath));
}

// ---------------------------------------------------------------------------------------------
// Shared with the face's input unit

std::array<double, 3> CadHostUstnPointValue(const QVariant &aValue, const char *aMember)
{
    const TCadPoint3D point = UstnPointValue(aValue, aMember);
    return {point.X, point.Y, point.Z};
}

QVariantMap CadHostUstnPoint3d(double aX, double aY, double aZ)
{
    return UstnPoint3d(aX, aY, aZ);
}

QString CadHostUstnBasicNumber(double aValue)
{
    return UstnBasicNumber(aValue);
}

int CadHostUstnFilePosition(const TDocumentCadHost &aHost, const QString &aHandle)
{
    const std::shared_ptr<ICadModelEntity> entity = aHost.EntityByHandle(aHandle);
    const qsizetype index = entity ? aHost.EntityHandles().indexOf(entity->Get_Handle()) : -1;
    if (index < 0 || index >= std::numeric_limits<int>::max() / UstnFilePositionStep - 1)
        return -1;
    return int(index + 1) * UstnFilePositionStep;
}

std::shared_ptr<IAutomationObject> CadHostUstnElementObject(const TCadHostUstnCell &aCell, const QString &aKey)
{
    return UstnElement(aCell, aKey);
}

namespace {

// An object as a value: the object the host hands out again and again (its aSpare) is wrapped
// once and kept in aValue, any other anew.
template <typename T>
QVariant UstnSpareAwareValue(const TCadHostUstnCell &aCell, const std::shared_ptr<T> &aObject,
                             std::shared_ptr<T> TCadHostUstnState::*aSpare, QVariant TCadHostUstnState::*aValue)
{
    TDocumentCadHost *const host = aCell ? *aCell : nullptr;
    if (!host || aObject != host->UstnState().*aSpare)
        return OleVariant(aObject);
    QVariant &value = host->UstnState().*aValue;
    if (!value.isValid())
        value = OleVariant(aObject);
    return value;
}

} // namespace

QVariant CadHostUstnElementValue(const TCadHostUstnCell &aCell, const QString &aKey)
{
    return UstnSpareAwareValue(aCell, UstnElement(aCell, aKey), &TCadHostUstnState::SpareElement,
                               &TCadHostUstnState::SpareElementValue);
}

std::shared_ptr<IAutomationObject> CadHostUstnModelObject(const TCadHostUstnCell &aCell)
{
    return UstnModel(aCell);
}

namespace {

// A named object of a kind whose only member is its name (a line style, a text style): handed out
// at every read of an element's style, so its member comes from one shared table.
class TUstnNamedObject : public TUstnObject
{
public:
    TUstnNamedObject(const TCadHostUstnCell &aCell, const QString &aObject, const QString &aName)
        : TUstnObject(aCell, aObject), FKind(aObject), FValue(aName)
    {
        static const std::shared_ptr<const TMemberTable> members = SharedTable(AddNameMember);
        // A level has the members of level display as well: a merge asks for the level of every
        // cell it places, and the tables are built once.
        static const std::shared_ptr<const TMemberTable> levelMembers = SharedTable([](TUstnObject &aLevel) {
            AddNameMember(aLevel);
            CadHostUstnTagsLevelMembers(aLevel, [] { return CallingValue(); });
        });
        Share(aObject == QLatin1String("Level") ? levelMembers : members);
    }

    const QString &Kind() const { return FKind; }
    const QString &Value() const { return FValue; }
    void SetValue(const QString &aName) { FValue = aName; }

private:
    static void AddNameMember(TUstnObject &aNamed)
    {
        aNamed.Property(QStringLiteral("Name"), [](TDocumentCadHost &) { return QVariant(CallingValue()); });
    }
    // The name of the object whose member runs.
    static const QString &CallingValue() { return static_cast<TUstnNamedObject &>(*CallingObject()).FValue; }

    QString FKind;
    QString FValue;
};

} // namespace

std::shared_ptr<TUstnObject> CadHostUstnNamed(const TCadHostUstnCell &aCell, const QString &aObject, const QString &aName)
{
    if (aObject != QLatin1String("Level")) {
        // A name read element after element (each element's line style) is mostly let go before
        // the next is asked for: the object nobody else holds is handed out again with the new name.
        TDocumentCadHost *const host = aCell ? *aCell : nullptr;
        if (!host)
            return std::make_shared<TUstnNamedObject>(aCell, aObject, aName);
        TCadHostUstnState &state = host->UstnState();
        std::shared_ptr<TUstnObject> &spare = state.SpareNamed;
        if (spare && CadHostOnlyKept(spare, state.SpareNamedValue) &&
            static_cast<TUstnNamedObject &>(*spare).Kind() == aObject) {
            static_cast<TUstnNamedObject &>(*spare).SetValue(aName);
            return spare;
        }
        auto named = std::make_shared<TUstnNamedObject>(aCell, aObject, aName);
        spare = named;
        state.SpareNamedValue.clear();
        return named;
    }
    // A level object is made anew at each read, as each is its own.
    return std::make_shared<TUstnNamedObject>(aCell, aObject, aName);
}

std::optional<QString> CadHostUstnOwnNamedName(TDocumentCadHost &aHost, const QVariant &aValue)
{
    // A line style written element after element (a merge's solid style) is the host's own
    // object: its one member runs here as the host's dispatch of a read of it runs it.
    if (aValue.metaType() != QMetaType::fromType<TAutomationRef>())
        return std::nullopt;
    IAutomationObject *const held = static_cast<const TAutomationRef *>(aValue.constData())->get();
    if (!held || typeid(*held) != typeid(TUstnNamedObject))
        return std::nullopt;
    const auto &named = static_cast<const TUstnNamedObject &>(*held);
    if (named.HostCell() != aHost.SelfCell())
        return std::nullopt;
    static const QString member = QStringLiteral("Name");
    QVariantList none;
    const auto body = [&named](QVariantList &) { return QVariant(named.Value()); };
    return aHost.DispatchCall(named.Kind(), member, TDocumentCadHost::TCallKind::Read, none, TDocumentCadHost::TCallBody(body))
        .toString();
}

QVariant CadHostUstnNamedValue(const TCadHostUstnCell &aCell, const QString &aObject, const QString &aName)
{
    return UstnSpareAwareValue(aCell, CadHostUstnNamed(aCell, aObject, aName), &TCadHostUstnState::SpareNamed,
                               &TCadHostUstnState::SpareNamedValue);
}
