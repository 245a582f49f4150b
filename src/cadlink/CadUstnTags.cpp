#include "CadUstnTags.h"

#include "AutomationRuntime.h"
#include "CadEntityObjects.h"
#include "CadEntityProperties.h"
#include "CadEntityXdata.h"
#include "CadShapeInput.h"
#include "Corvane.h"
#include "DebugLog.h"
#include "KeyValueString.h"

#include <exception>

namespace {

const QString TagsAppId = QStringLiteral("ARVEX");

// The graphical element types the whole-drawing run visits: every type but the design file's
// own records (tables, views, level masks ...) and tags, which belong to their element.
constexpr int TagsGraphicalTypes[] = {2, 3, 4, 6, 7, 11, 12, 14, 15, 16, 17, 18, 19, 21, 22, 23, 24, 25, 27, 33, 35, 36};

void TagsLog(const QString &aText)
{
    DebugLog(QStringLiteral("MicroStation tags: ") + aText);
}

QVariant TagsApplication()
{
    return CadApplicationDispatch ? OleVariant(CadApplicationDispatch) : CadApplication;
}

// A point that locates the element: its first vertex, else its origin, else the middle of its
// range.
QVariant TagsLocatePoint(const QVariant &aApplication, const QVariant &aElement)
{
    try {
        const QVariantList vertices = OleCall(aElement, QStringLiteral("GetVertices")).toList();
        if (!vertices.isEmpty())
            return vertices.first();
    } catch (const EOleError &) {
    }
    try {
        return OleGet(aElement, QStringLiteral("Origin"));
    } catch (const EOleError &) {
    }
    const QVariantMap range = OleGet(aElement, QStringLiteral("Range")).toMap();
    const QVariantMap low = range.value(QStringLiteral("Low")).toMap();
    const QVariantMap high = range.value(QStringLiteral("High")).toMap();
    const auto middle = [&](const char *aAxis) {
        return (low.value(QLatin1String(aAxis)).toDouble() + high.value(QLatin1String(aAxis)).toDouble()) / 2;
    };
    return OleCall(aApplication, QStringLiteral("Point3dFromXYZ"), {middle("X"), middle("Y"), middle("Z")});
}

// Drops a visible tag into a text through MicroStation's "CHANGE TAGS DROPTEXT": a data point
// locates the element, a second one at the same point and in the same view accepts. The new
// text is the last graphical element; its reference when it is a text holding the value, else
// the plain value.
QString TagsDropText(const QVariant &aApplication, const QVariant &aElement, const QString &aValue)
{
    const QVariant queue = OleGet(aApplication, QStringLiteral("CadInputQueue"));
    const QVariant point = TagsLocatePoint(aApplication, aElement);
    OleCall(queue, QStringLiteral("SendKeyin"), {QStringLiteral("CHANGE TAGS DROPTEXT")});
    OleCall(queue, QStringLiteral("SendDataPoint"), {point, 1});
    OleCall(queue, QStringLiteral("SendDataPoint"), {point, 1});
    const QVariant last = OleCall(
        OleGet(OleGet(aApplication, QStringLiteral("ActiveModelReference")), QStringLiteral("GraphicalElementCache")),
        QStringLiteral("GetLastValidElement"));
    if (OleCall(last, QStringLiteral("IsTextElement")).toBool() &&
        OleGet(last, QStringLiteral("Text")).toString() == aValue)
        return UstnTagTextReference(OleGet(last, QStringLiteral("ID")).toLongLong(), aValue);
    return aValue;
}

} // namespace

QString UstnTagTextReference(qint64 aTextId, const QString &aValue)
{
    return QStringLiteral("$texthandle[") + QString::number(aTextId) + QStringLiteral(",\"") + aValue +
           QStringLiteral("\"]");
}

void DropElementTagsToTexts(const QVariant &Application, const QVariant &Element)
{
    if (!OleGet(Element, QStringLiteral("HasAnyTags")).toBool())
        return;
    // The element's own attributes are the start: a tag's item joins them, never replaces them.
    QString attrs;
    const QVariant existing = OleCall(Element, QStringLiteral("GetXData"), {TagsAppId});
    if (!existing.toList().isEmpty())
        XDatumArrayToText(existing, attrs);
    const QVariantList tags = OleCall(Element, QStringLiteral("GetTags")).toList();
    for (qsizetype i = tags.size() - 1; i >= 0; --i) {
        const QVariant &tag = tags.at(i);
        const QString value = OleGet(tag, QStringLiteral("Value")).toString();
        const QString name = OleGet(tag, QStringLiteral("TagDefinitionName")).toString();
        if (value.isEmpty())
            continue;
        const bool hidden = OleGet(tag, QStringLiteral("IsHidden")).toBool();
        KvSetValue(attrs, name, hidden ? value : TagsDropText(Application, Element, value));
        // The value is stored before its tag goes: a failure leaves it on one of the two.
        if (WriteCadEntityXdata(Element, TagsAppId, attrs) != 1)
            throw EOleError(QStringLiteral("the tag \"%1\" could not be stored as an attribute").arg(name));
        OleCall(Element, QStringLiteral("DeleteTag"), {tag});
    }
}

void DropTagsOfPickedElement()
{
    const bool opened = ConnectCad();
    try {
        double y = 0, x = 0;
        QString handle;
        PickCadEntityEx(QStringLiteral("Wskaż obiekt:"), y, x, handle);
        if (!handle.isEmpty()) {
            QVariant element;
            CadHandleToObject(handle, element);
            DropElementTagsToTexts(TagsApplication(), element);
        }
    } catch (...) {
        if (opened)
            DisconnectCad();
        throw;
    }
    if (opened)
        DisconnectCad();
}

void DropTagsOfAllElements()
{
    const bool opened = ConnectCad();
    try {
        const QVariant application = TagsApplication();
        const QString progId = QStringLiteral("MicroStationDGN.ElementScanCriteria");
        QVariant criteria;
        try {
            criteria = OleCall(application, QStringLiteral("CreateObjectInMicroStation"), {progId});
        } catch (const EOleError &aError) {
            TagsLog(QString::fromUtf8(aError.what()));
            criteria = OleVariant(CreateOleObject(progId));
        }
        OleCall(criteria, QStringLiteral("ExcludeAllTypes"));
        for (const int type : TagsGraphicalTypes)
            OleCall(criteria, QStringLiteral("IncludeType"), {type});
        const QVariant elements =
            OleCall(OleGet(application, QStringLiteral("ActiveModelReference")), QStringLiteral("Scan"), {criteria});
        while (OleCall(elements, QStringLiteral("MoveNext")).toBool()) {
            const QVariant element = OleGet(elements, QStringLiteral("Current"));
            // A locked element cannot take the change, a component belongs to its header's run.
            bool skip = false;
            for (const char *property : {"IsLocked", "IsComponentElement"}) {
                try {
                    skip = skip || OleGet(element, QLatin1String(property)).toBool();
                } catch (const EOleError &) {
                }
            }
            if (!skip)
                DropElementTagsToTexts(application, element);
        }
    } catch (...) {
        if (opened)
            DisconnectCad();
        throw;
    }
    if (opened)
        DisconnectCad();
}

void SetUstnLevelsDisplay(const QStringList &Names, bool Display)
{
    const QVariant levels = OleGet(OleGet(TagsApplication(), QStringLiteral("ActiveDesignFile")), QStringLiteral("Levels"));
    const int count = OleGet(levels, QStringLiteral("Count")).toInt();
    bool changed = false;
    for (int i = 1; i <= count; ++i) {
        try {
            const QVariant level = OleCall(levels, QStringLiteral("Item"), {i});
            if (!Names.contains(OleGet(level, QStringLiteral("Name")).toString(), Qt::CaseInsensitive))
                continue;
            const TAutomationRef object = OleObject(level);
            if (!object)
                throw EOleError(QStringLiteral("no level object"));
            object->SetProperty(QStringLiteral("IsDisplayed"), Display);
            changed = true;
        } catch (const EOleError &aError) {
            TagsLog(QStringLiteral("level %1: ").arg(i) + QString::fromUtf8(aError.what()));
        }
    }
    // The level table keeps a change once it is rewritten.
    if (changed)
        OleCall(levels, QStringLiteral("Rewrite"));
}
