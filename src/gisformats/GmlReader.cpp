// The GML reader: the feature collection, features and their attribute strings, the axis order.
// Geometry elements are read in GmlReaderGeometry.cpp.
#include "GmlReader.h"
#include "GmlReader_p.h"

#include "CadModelImpl.h"
#include "CadModelImplEntity.h"
#include "CrsAxisOrder.h"
#include "Lang.h"
#include "ProjectionLookups.h"
#include "RvxGeometry.h"
#include "StdDialogs.h"
#include "XDataStringTools.h"
#include "XmlSaxReader.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <typeinfo>

using namespace gmlreader;

bool IsGmlNamespaceUri(std::string_view aUri)
{
    // http://www.opengis.net/gml (GML 2 and 3.1), http://www.opengis.net/gml/3.2 and later.
    constexpr std::string_view base = "http://www.opengis.net/gml";
    return aUri.size() >= base.size() && aUri.substr(0, base.size()) == base &&
           (aUri.size() == base.size() || aUri[base.size()] == '/');
}

TCadModelGmlReader::TCadModelGmlReader(const std::shared_ptr<ICadModelDocument> &aDocument)
    : StatedAxisOrder(TGmlStatedAxisOrderScope::Current()),
      fEntities(aDocument ? aDocument->Get_ModelSpace() : nullptr), fFactory(std::make_shared<CmEntities>())
{
}

TCadModelGmlReader::TCadModelGmlReader(const std::shared_ptr<ICadModelEntities> &aEntities)
    : StatedAxisOrder(TGmlStatedAxisOrderScope::Current()), fEntities(aEntities),
      fFactory(std::make_shared<CmEntities>())
{
}

TCadModelGmlReader::~TCadModelGmlReader() = default;

void TCadModelGmlReader::SetReferenceCSPoint(double x, double y)
{
    fReferenceCsPointX = x;
    fReferenceCsPointY = y;
}

bool TCadModelGmlReader::ReadFile(const QString &aPath)
{
    TXmlSaxReader reader(aPath); // raises when the file cannot be opened: nothing is read
    return ReadFromReader(reader);
}

double TCadModelGmlReader::InputFraction() const
{
    return Reader ? Reader->InputFraction() : -1;
}

bool TCadModelGmlReader::ReadStream(QIODevice *aStream, const QString &aName)
{
    TXmlSaxReader reader(aStream, TStreamOwnership::soReference, aName);
    return ReadFromReader(reader);
}

namespace {

/// Every so often while the heap grows: its pages may be taken as transparent huge pages, one
/// fault per 2 MB instead of one per 4 kB (the system's mode "madvise" asks for the advice).
/// The model's own entity memory does the same; the heap holds the attribute texts and vertices.
void GmlAdviseHeapHugePages()
{
    static char *heapStart = static_cast<char *>(sbrk(0));
    constexpr std::uintptr_t HugePage = 2u << 20;
    const auto begin = (reinterpret_cast<std::uintptr_t>(heapStart) + HugePage - 1) & ~(HugePage - 1);
    const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0)) & ~(HugePage - 1);
    if (end > begin)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
}

} // namespace

bool TCadModelGmlReader::ReadFromReader(TXmlSaxReader &aReader)
{
    // A county file grows the heap by hundreds of megabytes in small blocks. By default the heap
    // is extended 128 kB at a time, each step a system call and a change of the mapping, which
    // virtual machines make dear (it took as long as the parse itself); it grows by 64 MB steps
    // instead. That is address space only: pages are taken when they are first used.
    static std::once_flag heapSteps;
    std::call_once(heapSteps, [] { mallopt(M_TOP_PAD, 64 << 20); });
    errorLineNumber = 0;
    ErrorText.clear();
    AxisOrderUndecided = false;
    FeatureCount.store(0, std::memory_order_relaxed);
    FeaturesWithoutGeometry = 0;
    MemberElements = 0;
    RootWithoutMembers.clear();
    ApplyStatedAxisOrder();
    ResetInvalidGeometries();
    fLayerNames.clear();
    Reader = &aReader;
    struct TResetReader {
        TXmlSaxReader *&Ref;
        ~TResetReader() { Ref = nullptr; }
    } reset{Reader};
    try {
        ReadFeatureCollection();
    } catch (...) {
        errorLineNumber = aReader.errorLineNumber();
        ErrorText = aReader.ErrorText();
        throw;
    }
    errorLineNumber = aReader.errorLineNumber();
    ErrorText = aReader.ErrorText();
    return errorLineNumber == 0;
}

void TCadModelGmlReader::SkipToEnd(quint32 aDepth)
{
    TXmlSaxReader &r = *Reader;
    for (;;) {
        const int type = r.NodeType();
        const quint32 depth = r.GetDepth();
        if (type == xntEndElement && depth <= aDepth)
            return;
        if (type == xntElement && depth == aDepth && r.IsEmptyElement())
            return;
        if (!r.ReadXml())
            return;
    }
}

namespace {

/// Children of a collection element that are properties of the collection, not features.
bool GmlIsCollectionProperty(std::string_view aLocalName)
{
    return aLocalName == "boundedBy" || aLocalName == "name" || aLocalName == "description" ||
           aLocalName == "descriptionReference" || aLocalName == "identifier" || aLocalName == "metaDataProperty" ||
           aLocalName == "additionalObjects" || aLocalName == "truncatedResponse";
}

} // namespace

void TCadModelGmlReader::ReadFeatureCollection()
{
    TXmlSaxReader &r = *Reader;
    // Features are the members of whatever the root is: a WFS or GML FeatureCollection, an
    // application schema's own collection element, a WFS answer nesting a collection per type.
    QString root;
    bool rootContent = false;
    while (r.ReadXml()) {
        if (r.NodeType() != xntElement)
            continue;
        const std::string_view name = r.LocalNameUtf8();
        if (r.GetDepth() == 0) {
            root = r.GetQualifiedName();
            continue;
        }
        if (name == "featureMember" || name == "member") {
            ++MemberElements;
            // One feature per member element; an empty member (a reference only) holds none.
            if (r.IsEmptyElement())
                continue;
            const quint32 depth = r.GetDepth();
            while (r.ReadXml()) {
                const int type = r.NodeType();
                if (type == xntEndElement && r.GetDepth() <= depth)
                    break;
                if (type == xntElement) {
                    // A WFS answer of several types nests a collection per type in its members:
                    // its own members are met by this loop.
                    if (r.LocalNameUtf8() != "FeatureCollection")
                        ReadFeature();
                    break;
                }
            }
        } else if (name == "featureMembers") {
            ++MemberElements;
            if (!r.IsEmptyElement())
                ReadMemberList(r.GetDepth());
        } else if (OnDescriptionReadEvent && name == "description" && !r.IsEmptyElement()) {
            while (r.ReadXml()) {
                if (r.NodeType() == xntText) {
                    OnDescriptionReadEvent(r.GetValue());
                    // The handler may set the order from the producer's words; a stated order stands.
                    ApplyStatedAxisOrder();
                    break;
                }
                if (r.NodeType() == xntEndElement)
                    break;
            }
        } else if (r.GetDepth() == 1 && !GmlIsCollectionProperty(name)) {
            rootContent = true;
        }
    }
    if (MemberElements == 0 && rootContent)
        RootWithoutMembers = root;
}

void TCadModelGmlReader::ApplyStatedAxisOrder()
{
    if (StatedAxisOrder == TCrsAxisOrder::Unknown)
        return;
    GM_GeoCS = StatedAxisOrder == TCrsAxisOrder::NorthingFirst;
    gmlCsNotChecked = false;
}

void TCadModelGmlReader::ReadMemberList(quint32 aDepth)
{
    // Every child element of a featureMembers element is a feature.
    while (NextChildElement(aDepth)) {
        const quint32 depth = Reader->GetDepth();
        ReadFeature();
        SkipToEnd(depth);
    }
}

void TCadModelGmlReader::ReadFeature()
{
    std::string name;
    std::string attributes;
    TMembers top;
    ReadElement(top, false, name, attributes, 0);
    // A feature that is a geometry itself goes to the collection as it is.
    for (const auto &entity : top)
        fEntities->AddObj(entity, true);
    if ((FeatureCount.fetch_add(1, std::memory_order_relaxed) & 1023) == 0)
        GmlAdviseHeapHugePages();
    if (OnFeatureRead)
        OnFeatureRead();
}

namespace {

/// Appends "prefix:key" (or "key" without a prefix), "(sub)" when given, "=" and the value,
/// after ";" when the text is not empty.
void GmlKvAppendPrefixedItem(std::string &aText, std::string_view aPrefix, std::string_view aKey,
                             std::string_view aSub, std::string_view aValue)
{
    if (!aText.empty())
        aText += ';';
    if (!aPrefix.empty()) {
        aText += aPrefix;
        aText += ':';
    }
    aText += aKey;
    if (!aSub.empty()) {
        aText += '(';
        aText += aSub;
        aText += ")=";
    } else {
        aText += '=';
    }
    aText += aValue;
}

/// Appends "key=value" or "key(sub)=value", after ";" when the text is not empty.
void GmlKvAppendItem(std::string &aText, std::string_view aKey, std::string_view aSub, std::string_view aValue)
{
    GmlKvAppendPrefixedItem(aText, {}, aKey, aSub, aValue);
}

/// The text of a property as it is stored: line breaks removed, "|", "(", ")" and ";" escaped.
void GmlKvEscapeTo(std::string &aOut, std::string_view aText)
{
    aOut.clear();
    aOut.reserve(aText.size());
    for (const char c : aText) {
        switch (c) {
        case '\r':
        case '\n': break;
        case '|': aOut += "#$7C"; break;
        case '(': aOut += "#$28"; break;
        case ')': aOut += "#$29"; break;
        case ';': aOut += "#$3B"; break;
        default: aOut += c;
        }
    }
}

/// One XML attribute in the form of XDataFormatVersion: name="value" after a blank (1), or
/// name=value after ";" (2).
void GmlAppendXmlAttribute(std::string &aText, int aFormat, std::string_view aKey, std::string_view aValue)
{
    if (aFormat != 1) {
        GmlKvAppendItem(aText, aKey, {}, aValue);
        return;
    }
    if (!aText.empty())
        aText += ' ';
    aText += aKey;
    aText += "=\"";
    aText += aValue;
    aText += '"';
}

/// The prefix of the reader's current name: what its qualified name holds before ":" and the
/// local name (a prefix nobody declared stays part of the local name, so there is none).
std::string_view GmlCurrentPrefix(const TXmlSaxReader &aReader)
{
    const std::string_view qualified = aReader.QualifiedNameUtf8();
    const std::string_view local = aReader.LocalNameUtf8();
    return qualified.size() > local.size() ? qualified.substr(0, qualified.size() - local.size() - 1)
                                           : std::string_view();
}

/// The value without the blanks around it.
std::string_view GmlTrimmed(std::string_view aText)
{
    while (!aText.empty() && IsXmlBlank(aText.front()))
        aText.remove_prefix(1);
    while (!aText.empty() && IsXmlBlank(aText.back()))
        aText.remove_suffix(1);
    return aText;
}

} // namespace

void TCadModelGmlReader::ReadElement(TMembers &aCollection, bool aNested, std::string &aName, std::string &aAttributes,
                                     int aDimension)
{
    TXmlSaxReader &r = *Reader;
    // Names have stable addresses in the reader's dictionary: views of them stay valid.
    const std::string_view local = r.LocalNameUtf8();
    const quint32 depth = r.GetDepth();
    const bool isEmpty = r.IsEmptyElement();
    const bool isGmlElement = IsGmlNamespaceUri(r.NamespaceUriUtf8());
    const bool repetition = aName == local;
    if (!repetition)
        aName = local;
    const qint64 invalidAtStart = InvalidGeometries;

    // The element's XML attributes.
    std::string id;
    std::string xmlAttributes;
    std::string content;
    int dimension = aDimension;
    if (r.MoveToFirstAttribute()) {
        do {
            // Namespace declarations are not data.
            if (r.NamespaceUriUtf8() == XmlnsNamespace)
                continue;
            const std::string_view attrName = r.LocalNameUtf8();
            const std::string_view value = GmlTrimmed(r.ValueUtf8());
            if (attrName == "id") {
                id = value;
            } else if (attrName == "srsName") {
                if (gmlCs.isEmpty())
                    SetGmlCs(QString::fromUtf8(value.data(), qsizetype(value.size())));
            } else if (attrName == "srsDimension") {
                dimension = value == "3" ? 3 : 2;
            } else if (attrName == "href" && ConvertHrefToValue && !value.empty() &&
                       IsLinkAttributeName(QString::fromUtf8(local.data(), qsizetype(local.size())))) {
                xmlAttributes.clear();
                content = value.front() == '#' ? value.substr(1) : value;
                break;
            }
            GmlAppendXmlAttribute(xmlAttributes, XDataFormatVersion,
                                  RemovePrefixFromAttributeName ? attrName : r.QualifiedNameUtf8(), value);
        } while (r.MoveToNextAttribute());
        r.MoveToElement();
    }

    const bool isGeometry = isGmlElement && (!id.empty() || AllowGmlGeometriesWithEmptyGmlID);
    TMembers members;
    TMembers *target = &aCollection;
    if (isGeometry) {
        std::shared_ptr<ICadModelEntity> entity;
        const bool known = ReadGmlGeometry(local, depth, dimension, entity);
        if (entity) {
            // The prefix of the node the geometry's reading ended on.
            const std::string_view prefix = GmlCurrentPrefix(r);
            aAttributes.assign("$geom=(id=");
            aAttributes += id;
            aAttributes += ";class=";
            if (!prefix.empty()) {
                aAttributes += prefix;
                aAttributes += ':';
            }
            aAttributes += local;
            aAttributes += ')';
            entity->Set_Handle(QString::fromUtf8(id.data(), qsizetype(id.size())));
            aCollection.push_back(entity);
            return;
        }
        if (known)
            return;
        target = &members;
    } else if (!aNested) {
        target = &members;
    }
    // The prefix while the reader is still on the element.
    const std::string_view prefix =
        !aNested || !RemovePrefixFromElementName ? GmlCurrentPrefix(r) : std::string_view();

    // The element's content: child elements and text.
    bool hasChildren = false;
    if (!isEmpty) {
        std::string childName;
        while (r.ReadXml()) {
            const int type = r.NodeType();
            if (type == xntEndElement && r.GetDepth() <= depth)
                break;
            if (type == xntElement) {
                hasChildren = true;
                const quint32 childDepth = r.GetDepth();
                ReadElement(*target, true, childName, content, dimension);
                SkipToEnd(childDepth);
            } else if (type == xntText) {
                GmlKvEscapeTo(content, r.ValueUtf8());
            }
        }
    }

    if (aNested) {
        if (isGeometry && !id.empty() && members.empty()) {
            GmlAppendXmlAttribute(xmlAttributes, XDataFormatVersion, RemovePrefixFromAttributeName ? "id" : "gml:id",
                                  id);
        }
        if (hasChildren && !content.empty()) {
            content.insert(content.begin(), '(');
            content += ')';
        }
        if (repetition && xmlAttributes.empty()) {
            aAttributes += '|';
            aAttributes += content;
        } else if (RemovePrefixFromElementName || prefix.empty()) {
            GmlKvAppendItem(aAttributes, local, xmlAttributes, content);
        } else {
            GmlKvAppendPrefixedItem(aAttributes, prefix, local, xmlAttributes, content);
        }
        return;
    }

    // A feature the fault of a broken file cut off is not drawn: only those read whole are.
    if (r.errorLineNumber() != 0)
        return;

    // The feature.
    std::string xdata;
    xdata.reserve(prefix.size() + local.size() + content.size() + 10);
    xdata += "GNt=";
    xdata += prefix;
    xdata += ";GOn=";
    xdata += local;
    if (!content.empty()) {
        xdata += ';';
        xdata += content;
    }
    std::shared_ptr<ICadModelEntity> entity;
    if (members.size() == 1) {
        entity = members.front();
    } else if (members.size() > 1) {
        auto complex = std::make_shared<CmComplexEntity>();
        const std::shared_ptr<ICadModelEntities> list = complex->Get_Members();
        for (const auto &member : members)
            list->AddObj(member, true);
        entity = complex;
    } else if (AllowUnknownEntities) {
        entity = std::make_shared<CmEntity>();
    } else {
        // A feature whose geometry was refused as malformed is counted with the invalid ones.
        if (InvalidGeometries == invalidAtStart)
            ++FeaturesWithoutGeometry;
        return;
    }
    AddFeatureEntity(entity, id, local, xdata);
}

void TCadModelGmlReader::AddFeatureEntity(const std::shared_ptr<ICadModelEntity> &aEntity, const std::string &aId,
                                          std::string_view aLocalName, const std::string &aXData)
{
    // The attribute string goes into the model as the UTF-8 it was built in.
    CmEntity *model = aEntity->QueryCmEntity();
    if (model)
        model->SetXDataStringUtf8(aXData);
    else
        aEntity->Set_XDataString(QString::fromUtf8(aXData.data(), qsizetype(aXData.size())));
    aEntity->Set_Handle(QString::fromUtf8(aId.data(), qsizetype(aId.size())));
    aEntity->Set_Color(7);
    aEntity->Set_LinetypeScale(DefaultLineTypeScale);
    fEntities->AddObj(aEntity, true);
    // Files hold few feature types: their layer names are shared texts.
    auto layer = fLayerNames.find(aLocalName);
    if (layer == fLayerNames.end())
        layer = fLayerNames
                    .emplace(std::string(aLocalName),
                             LayerPrefix + QString::fromUtf8(aLocalName.data(), qsizetype(aLocalName.size())))
                    .first;
    aEntity->Set_LayerName(layer->second);
    if (aEntity->Get_EntityType() == cmeSymbol) {
        // The model's own symbols are told by their class: a cast between the interfaces walks
        // the whole graph of the model's classes for each point.
        ICadModelSymbolEntity *symbol = nullptr;
        std::shared_ptr<ICadModelSymbolEntity> other;
        if (model && typeid(*model) == typeid(CmSymbolEntity)) {
            symbol = static_cast<CmSymbolEntity *>(model);
        } else {
            other = std::dynamic_pointer_cast<ICadModelSymbolEntity>(aEntity);
            symbol = other.get();
        }
        if (symbol) {
            symbol->Set_Name(DefaultSymbolName);
            symbol->Set_XScale(DefaultSymbolScale);
            symbol->Set_YScale(DefaultSymbolScale);
            symbol->Set_ZScale(DefaultSymbolScale);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Coordinate system and axis order
// ---------------------------------------------------------------------------------------------

TGmlSrsName ParseGmlSrsName(const QString &aValue)
{
    TGmlSrsName result;
    const QString value = aValue.trimmed();
    result.System = value;
    // The authority and the code of a URN or a definition address; the version between them
    // (urn:ogc:def:crs:EPSG:9.8.1:2180, .../def/crs/EPSG/0/2180) does not change the order.
    QStringList parts;
    for (const QLatin1String urn : {QLatin1String("urn:ogc:def:crs:"), QLatin1String("urn:x-ogc:def:crs:")})
        if (value.startsWith(urn, Qt::CaseInsensitive))
            parts = value.mid(urn.size()).split(u':');
    if (parts.isEmpty()) {
        const qsizetype def = value.indexOf(QLatin1String("www.opengis.net/def/crs/"), 0, Qt::CaseInsensitive);
        if (def >= 0 && (value.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
                         value.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)))
            parts = value.mid(def + qsizetype(std::strlen("www.opengis.net/def/crs/"))).split(u'/');
    }
    if (parts.size() >= 2 && !parts.front().isEmpty() && !parts.back().isEmpty()) {
        result.System = parts.front().toUpper() + u':' + parts.back();
        result.NamesAxisOrder = true;
        return result;
    }
    // http://www.opengis.net/gml/srs/epsg.xml#2180: always easting first.
    const qsizetype hash = value.indexOf(QLatin1String("/gml/srs/epsg.xml#"));
    if (hash >= 0) {
        result.System = QStringLiteral("EPSG:") + value.mid(hash + qsizetype(std::strlen("/gml/srs/epsg.xml#")));
        result.NamesAxisOrder = true;
        result.EastingFirstForm = true;
        return result;
    }
    // Other forms that name an EPSG code inside ("urn:EPSG:geographicCRS:4326"): the code after
    // the last separator; without a numeric one, from "EPSG" on with "::" as ":".
    const qsizetype epsg = value.indexOf(QLatin1String("EPSG"));
    if (epsg > 0) {
        QString rest = value.mid(epsg);
        const qsizetype last = std::max(rest.lastIndexOf(u':'), rest.lastIndexOf(u'/'));
        const QString code = last >= 0 ? rest.mid(last + 1) : QString();
        bool numeric = !code.isEmpty();
        for (const QChar c : code)
            numeric = numeric && c.isDigit();
        if (numeric) {
            result.System = QStringLiteral("EPSG:") + code;
        } else {
            const qsizetype colons = rest.indexOf(QLatin1String("::"));
            if (colons >= 0)
                rest.replace(colons, 2, QStringLiteral(":"));
            result.System = rest;
        }
    }
    return result;
}

void TCadModelGmlReader::SetGmlCs(const QString &aValue)
{
    if (!gmlCs.isEmpty() || aValue.isEmpty())
        return;
    const TGmlSrsName srs = ParseGmlSrsName(aValue);
    gmlCs = srs.System;
    if (!srs.NamesAxisOrder || StatedAxisOrder != TCrsAxisOrder::Unknown)
        return;
    // The name fixes the order: the data and the catalogue are not asked.
    const TCrsAxisOrder order = srs.EastingFirstForm ? TCrsAxisOrder::EastingFirst : CrsAxisOrderOf(srs.System);
    if (order == TCrsAxisOrder::Unknown)
        return; // a system PROJ does not know: the data decide
    GM_GeoCS = order == TCrsAxisOrder::NorthingFirst;
    gmlCsNotChecked = false;
    AxisOrderFromSrsName = true;
}

bool TCadModelGmlReader::CheckAxisOrder(TCadPoint3D &aPoint)
{
    const bool remembered = GM_GeoCS;
    const double x = aPoint.X;
    const double y = aPoint.Y;
    QString epsgName;
    if (!gmlCs.isEmpty()) {
        QString code = gmlCs;
        if (code.startsWith(QLatin1String("EPSG:")))
            code.remove(0, 5);
        epsgName = GetProjectionNameByEPSG(code);
    }
    const QString nameA = GetProjectionNameByNE(y, x);
    const QString nameB = GetProjectionNameByNE(x, y);
    enum { Keep, Switch, Undecided } decision = Undecided;
    if (nameA == nameB) {
        if (fReferenceCsPointX != 1e20) {
            const double dA = Distance2D(x, y, fReferenceCsPointX, fReferenceCsPointY);
            const double dB = Distance2D(y, x, fReferenceCsPointX, fReferenceCsPointY);
            decision = 1.5 * dB < dA ? Switch : Keep;
        }
    } else if (!epsgName.isEmpty()) {
        if (!nameA.isEmpty() && nameA == epsgName)
            decision = Keep;
        else if (nameB == epsgName)
            decision = Switch;
    } else if (!nameA.isEmpty() && nameB.isEmpty()) {
        decision = Keep;
    } else if (nameA.isEmpty() && !nameB.isEmpty()) {
        decision = Switch;
    }
    if (decision == Undecided) {
        if (AllowAskForAxisOrder) {
            const int answer = VmMessageDlg(
                TranslateUserMsg(QStringLiteral("msgGmlAxisOrderQuestion"),
                                 QStringLiteral("Nie udało się określić kolejności współrzędnych w pliku GML.\n"
                                                "Kliknij [TAK] jeśli współrzędne są zapisane w kolejności geodezyjnej "
                                                "(północ, wschód),\n"
                                                "Kliknij [NIE] jeśli współrzędne są zapisane w kolejności "
                                                "matematycznej (wschód, północ).")),
                TMsgDlgType::mtWarning, mbYes | mbNo);
            GM_GeoCS = answer != mrNo;
        } else {
            AxisOrderUndecided = true;
        }
    } else if (decision == Switch) {
        GM_GeoCS = !GM_GeoCS;
    }
    gmlCsNotChecked = false;
    if (GM_GeoCS != remembered) {
        aPoint.SwapXY();
        return true;
    }
    return false;
}

void TCadModelGmlReader::CheckListAxisOrder(TCadPoint3DArray &aPoints, size_t aFirstNew)
{
    if (!gmlCsNotChecked || aFirstNew >= aPoints.size())
        return;
    TCadPoint3D first = aPoints[aFirstNew];
    if (CheckAxisOrder(first))
        for (size_t i = aFirstNew; i < aPoints.size(); ++i)
            aPoints[i].SwapXY();
}

QString FindGmlSrsName(const QString &aPath, int aMaxElements)
{
    try {
        TXmlSaxReader reader(aPath);
        for (int elements = 0; elements < aMaxElements && reader.ReadXml();) {
            if (reader.NodeType() != xntElement)
                continue;
            ++elements;
            const QString value = reader.GetAttributeValue(std::string_view("srsName")).trimmed();
            if (!value.isEmpty())
                return ParseGmlSrsName(value).System;
        }
    } catch (const EXmlReadError &) {
        // The reading proper reports the file.
    }
    return QString();
}

namespace {
thread_local TCrsAxisOrder tStatedAxisOrder = TCrsAxisOrder::Unknown;
}

TGmlStatedAxisOrderScope::TGmlStatedAxisOrderScope(TCrsAxisOrder aOrder) : FPrevious(tStatedAxisOrder)
{
    tStatedAxisOrder = aOrder;
}

TGmlStatedAxisOrderScope::~TGmlStatedAxisOrderScope()
{
    tStatedAxisOrder = FPrevious;
}

TCrsAxisOrder TGmlStatedAxisOrderScope::Current()
{
    return tStatedAxisOrder;
}
