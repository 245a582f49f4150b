// The GML reader: the feature collection, features and their attribute strings, the axis order.
// Geometry elements are read in GmlReaderGeometry.cpp.
#include "GmlReader.h"
#include "GmlReader_p.h"

#include "CadModelImpl.h"
#include "CadModelToolsEx.h"
#include "KeyValueString.h"
#include "Lang.h"
#include "ProjectionLookups.h"
#include "RvxGeometry.h"
#include "StdDialogs.h"
#include "XDataStringTools.h"
#include "XmlSaxReader.h"

#include <QFile>

#include <cmath>

using namespace gmlreader;

bool IsGmlNamespaceUri(std::string_view aUri)
{
    // http://www.opengis.net/gml (GML 2 and 3.1), http://www.opengis.net/gml/3.2 and later.
    constexpr std::string_view base = "http://www.opengis.net/gml";
    return aUri.size() >= base.size() && aUri.substr(0, base.size()) == base &&
           (aUri.size() == base.size() || aUri[base.size()] == '/');
}

TCadModelGmlReader::TCadModelGmlReader(const std::shared_ptr<ICadModelDocument> &aDocument)
    : fEntities(aDocument ? aDocument->Get_ModelSpace() : nullptr)
{
}

TCadModelGmlReader::TCadModelGmlReader(const std::shared_ptr<ICadModelEntities> &aEntities) : fEntities(aEntities)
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

bool TCadModelGmlReader::ReadStream(QIODevice *aStream, const QString &aName)
{
    TXmlSaxReader reader(aStream, TStreamOwnership::soReference, aName);
    return ReadFromReader(reader);
}

bool TCadModelGmlReader::ReadFromReader(TXmlSaxReader &aReader)
{
    errorLineNumber = 0;
    ErrorText.clear();
    AxisOrderUndecided = false;
    FeatureCount.store(0, std::memory_order_relaxed);
    FeaturesWithoutGeometry = 0;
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

void TCadModelGmlReader::ReadFeatureCollection()
{
    TXmlSaxReader &r = *Reader;
    // The collection starts at the first FeatureCollection element, whatever its prefix.
    bool found = false;
    while (r.ReadXml())
        if (r.NodeType() == xntElement && r.LocalNameUtf8() == "FeatureCollection") {
            found = true;
            break;
        }
    if (!found)
        return;
    while (r.ReadXml()) {
        if (r.NodeType() != xntElement)
            continue;
        const std::string_view name = r.LocalNameUtf8();
        if (name == "featureMember" || name == "member") {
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
            if (!r.IsEmptyElement())
                ReadMemberList(r.GetDepth());
        } else if (OnDescriptionReadEvent && name == "description" && !r.IsEmptyElement()) {
            while (r.ReadXml()) {
                if (r.NodeType() == xntText) {
                    OnDescriptionReadEvent(r.GetValue());
                    break;
                }
                if (r.NodeType() == xntEndElement)
                    break;
            }
        }
    }
}

void TCadModelGmlReader::ReadMemberList(quint32 aDepth)
{
    // Every child element of a featureMembers element is a feature.
    TXmlSaxReader &r = *Reader;
    while (r.ReadXml()) {
        const int type = r.NodeType();
        if (type == xntEndElement && r.GetDepth() <= aDepth)
            return;
        if (type == xntElement && r.GetDepth() == aDepth + 1)
            ReadFeature();
    }
}

void TCadModelGmlReader::ReadFeature()
{
    std::string name;
    QString attributes;
    ReadElement(fEntities, false, name, attributes, 0);
    FeatureCount.fetch_add(1, std::memory_order_relaxed);
}

void TCadModelGmlReader::ReadElement(const std::shared_ptr<ICadModelEntities> &aCollection, bool aNested,
                                     std::string &aName, QString &aAttributes, int aDimension)
{
    TXmlSaxReader &r = *Reader;
    const std::string localUtf8(r.LocalNameUtf8());
    const quint32 depth = r.GetDepth();
    const bool isEmpty = r.IsEmptyElement();
    const bool isGmlElement = IsGmlNamespaceUri(r.NamespaceUriUtf8());
    const bool repetition = aName == localUtf8;
    if (!repetition)
        aName = localUtf8;

    // The element's XML attributes.
    QString id;
    QString xmlAttributes;
    QString content;
    int dimension = aDimension;
    if (r.MoveToFirstAttribute()) {
        do {
            // Namespace declarations are not data.
            if (r.NamespaceUriUtf8() == XmlnsNamespace)
                continue;
            const std::string_view attrName = r.LocalNameUtf8();
            const QString value = QString::fromUtf8(r.ValueUtf8()).trimmed();
            if (attrName == "id") {
                id = value;
            } else if (attrName == "srsName") {
                SetGmlCs(value);
            } else if (attrName == "srsDimension") {
                dimension = value == QLatin1String("3") ? 3 : 2;
            } else if (attrName == "href" && ConvertHrefToValue && !value.isEmpty() &&
                       IsLinkAttributeName(QString::fromUtf8(localUtf8))) {
                xmlAttributes.clear();
                content = value.startsWith(u'#') ? value.mid(1) : value;
                break;
            }
            const QString key = RemovePrefixFromAttributeName ? QString::fromUtf8(attrName) : r.GetQualifiedName();
            if (XDataFormatVersion == 1) {
                if (!xmlAttributes.isEmpty())
                    xmlAttributes += u' ';
                xmlAttributes += key + QStringLiteral("=\"") + value + u'"';
            } else {
                KvAppend(xmlAttributes, key, value);
            }
        } while (r.MoveToNextAttribute());
        r.MoveToElement();
    }

    const bool isGeometry = isGmlElement && (!id.isEmpty() || AllowGmlGeometriesWithEmptyGmlID);
    std::shared_ptr<ICadModelEntities> target = aCollection;
    std::shared_ptr<CmComplexEntity> complex;
    if (isGeometry) {
        std::shared_ptr<ICadModelEntity> entity;
        const bool known = ReadGmlGeometry(localUtf8, depth, dimension, entity);
        if (entity) {
            const QString prefix = r.GetPrefix();
            aAttributes = QStringLiteral("$geom=(id=") + id + QStringLiteral(";class=") +
                          (prefix.isEmpty() ? QString() : prefix + u':') + QString::fromUtf8(localUtf8) + u')';
            entity->Set_Handle(id);
            aCollection->AddObj(entity, true);
            return;
        }
        if (known)
            return;
        complex = std::make_shared<CmComplexEntity>();
        target = complex->Get_Members();
    } else if (!aNested) {
        complex = std::make_shared<CmComplexEntity>();
        target = complex->Get_Members();
    }
    const QString prefix = r.GetPrefix();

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
                ReadElement(target, true, childName, content, dimension);
                SkipToEnd(childDepth);
            } else if (type == xntText) {
                QString text = QString::fromUtf8(r.ValueUtf8());
                text.remove(u'\r');
                text.remove(u'\n');
                content = KvEscape(text);
            }
        }
    }

    const QString local = QString::fromUtf8(localUtf8);
    if (aNested) {
        if (complex && !id.isEmpty() && complex->Get_Members()->Get_Count() == 0) {
            const QString idKey = RemovePrefixFromAttributeName ? QStringLiteral("id") : QStringLiteral("gml:id");
            if (XDataFormatVersion == 1) {
                if (!xmlAttributes.isEmpty())
                    xmlAttributes += u' ';
                xmlAttributes += idKey + QStringLiteral("=\"") + id + u'"';
            } else {
                KvAppend(xmlAttributes, idKey, id);
            }
        }
        if (hasChildren && !content.isEmpty())
            content = u'(' + content + u')';
        if (repetition && xmlAttributes.isEmpty()) {
            aAttributes += u'|';
            aAttributes += content;
        } else {
            const QString key = RemovePrefixFromElementName || prefix.isEmpty() ? local : prefix + u':' + local;
            KvAppendSub(aAttributes, key, xmlAttributes, content);
        }
        return;
    }

    // The feature.
    QString xdata = QStringLiteral("GNt=") + prefix + QStringLiteral(";GOn=") + local;
    if (!content.isEmpty()) {
        xdata += u';';
        xdata += content;
    }
    std::shared_ptr<ICadModelEntity> entity = complex;
    if (complex->Get_Members()->Get_Count() == 1) {
        std::shared_ptr<ICadModelEntity> single;
        ConvertComplexToPolyline(complex, ConvertMultiPointToPolyline, single, 0.0001);
        if (single)
            entity = single;
    }
    // The feature's own complex is left empty when its one member was handed over.
    if (entity == complex && complex->Get_Members()->Get_Count() == 0) {
        if (!AllowUnknownEntities) {
            ++FeaturesWithoutGeometry;
            return;
        }
        entity = std::make_shared<CmEntity>();
    }
    entity->Set_XDataString(xdata);
    entity->Set_Handle(id);
    entity->Set_Color(7);
    entity->Set_LinetypeScale(DefaultLineTypeScale);
    aCollection->AddObj(entity, true);
    entity->Set_LayerName(LayerPrefix + local);
    if (entity->Get_EntityType() == cmeSymbol) {
        if (auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(entity)) {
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

void TCadModelGmlReader::SetGmlCs(const QString &aValue)
{
    if (!gmlCs.isEmpty() || aValue.isEmpty())
        return;
    gmlCs = aValue;
    const qsizetype epsg = aValue.indexOf(QLatin1String("EPSG"));
    if (epsg > 0) {
        // urn:ogc:def:crs:EPSG::2180, urn:ogc:def:crs:EPSG:6.9:2180 (a versioned URN) and
        // http://www.opengis.net/def/crs/EPSG/0/2180 all name the code after the last separator.
        QString rest = aValue.mid(epsg);
        const qsizetype last = std::max(rest.lastIndexOf(u':'), rest.lastIndexOf(u'/'));
        const QString code = last >= 0 ? rest.mid(last + 1) : QString();
        bool numeric = !code.isEmpty();
        for (QChar c : code)
            numeric = numeric && c.isDigit();
        if (numeric) {
            gmlCs = QStringLiteral("EPSG:") + code;
        } else {
            const qsizetype colons = rest.indexOf(QLatin1String("::"));
            if (colons >= 0)
                rest.replace(colons, 2, QStringLiteral(":"));
            gmlCs = rest;
        }
        return;
    }
    // http://www.opengis.net/gml/srs/epsg.xml#2180: always easting first.
    const qsizetype hash = aValue.indexOf(QLatin1String("/gml/srs/epsg.xml#"));
    if (hash >= 0) {
        gmlCs = QStringLiteral("EPSG:") + aValue.mid(hash + int(std::strlen("/gml/srs/epsg.xml#")));
        GM_GeoCS = false;
        gmlCsNotChecked = false;
    }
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
