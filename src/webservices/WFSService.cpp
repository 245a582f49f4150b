/*
 * Loads a WFS capabilities document from a file or a web address, keeps its operations, parameters
 * and feature types, and builds or edits request addresses from them. LoadFrom passes a stream to
 * LoadFromStream, where ReadWfsTree makes a temporary node tree and ReadDocument copies out what
 * is kept. A request starts with BeginRequestBuilder, gathers types, a box and extra parameters in
 * the fBld fields, and ends in RequestBuild. The request and type pointers among those fields lead
 * into the loaded lists, so a load that replaces the operations resets them. The ChangeRequest
 * methods use no builder state and edit a finished request text.
 */
#include "WFSService.h"

#include "CoordinateTransformer.h"
#include "RvxInetTools.h"
#include "RvxUtils.h"
#include "UrlBuilder.h"
#include "XmlSaxReader.h"

#include <proj.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <deque>
#include <string_view>
#include <unordered_map>

// The capabilities as a small tree: element names as written (with their prefixes), attributes,
// the text directly inside, children in order. Kept flat in one deque, so that no input, however
// deeply nested, costs recursion.
class TWFSService::TNode
{
public:
    // The children as a chain through the nodes, so that a node costs no allocation of its own.
    class TChildList
    {
    public:
        // Just enough of an iterator for range-based for: it follows Next until the null pointer
        // that end() holds.
        class iterator
        {
        public:
            explicit iterator(const TNode *aNode) : fNode(aNode) {}
            const TNode *operator*() const { return fNode; }
            iterator &operator++()
            {
                fNode = fNode->Next;
                return *this;
            }
            bool operator!=(const iterator &aOther) const { return fNode != aOther.fNode; }

        private:
            const TNode *fNode;
        };
        iterator begin() const { return iterator(First); }
        iterator end() const { return iterator(nullptr); }
        size_t size() const { return Count; }
        bool empty() const { return Count == 0; }
        // Walks the chain from First, so the cost grows with the index. aIndex must be below
        // size(), as nothing here checks it; callers test empty() or size() first.
        const TNode *operator[](size_t aIndex) const
        {
            const TNode *node = First;
            while (aIndex-- > 0)
                node = node->Next;
            return node;
        }
        // Adds at the end in constant time and so keeps document order, which the lookups by
        // position rely on. A node has a single Next, so it can belong to only one chain.
        void Append(TNode *aNode)
        {
            if (Last)
                Last->Next = aNode;
            else
                First = aNode;
            Last = aNode;
            ++Count;
        }

    private:
        TNode *First = nullptr;
        TNode *Last = nullptr;
        size_t Count = 0;
    };

    QString Name;
    QString Text;
    quint32 Line = 0;
    // Points at the Name of the owning TWfsDocument, so a node must not outlive that document.
    // Fail puts it into its messages.
    const QString *Source = nullptr;
    std::vector<std::pair<QString, QString>> Attrs; // qualified name, value
    TChildList Children;
    TNode *Next = nullptr;

    const TNode *Child(const QString &aName) const
    {
        for (const TNode *child : Children)
            if (child->Name == aName)
                return child;
        return nullptr;
    }
    QString ChildValue(const QString &aName) const
    {
        const TNode *child = Child(aName);
        return child ? child->Text : QString();
    }
    // The "wfs:" variant: aName, then "wfs:" + aName when the first gives an empty text.
    QString WfsChildValue(const QString &aName) const
    {
        QString value = ChildValue(aName);
        if (value.isEmpty())
            value = ChildValue(QStringLiteral("wfs:") + aName);
        return value;
    }
    // "named like": the name equals N or "wfs:" + N, without regard to case.
    bool NamedLike(QStringView aName) const
    {
        if (Name.size() == aName.size())
            return QStringView(Name).compare(aName, Qt::CaseInsensitive) == 0;
        return Name.size() == aName.size() + 4 && QStringView(Name).left(4).compare(u"wfs:", Qt::CaseInsensitive) == 0 &&
               QStringView(Name).mid(4).compare(aName, Qt::CaseInsensitive) == 0;
    }
    // An exact match wins. Otherwise the part from the colon on is compared as an ending: for
    // "xlink:href" that is ":href", so "ns1:href" matches while a bare "href" does not. A name
    // asked for without a prefix gets no second try, and an absent attribute gives an empty
    // string.
    QString Attr(const QString &aName) const
    {
        for (const auto &[name, value] : Attrs)
            if (name == aName)
                return value;
        // A link attribute under another prefix of the same meaning ("href" of any prefix).
        const qsizetype colon = aName.indexOf(QLatin1Char(':'));
        if (colon > 0) {
            const QString local = aName.mid(colon);
            for (const auto &[name, value] : Attrs)
                if (name.endsWith(local))
                    return value;
        }
        return {};
    }
    // Raises the error with the source name and the line where the element was read, for example
    // "caps.xml, wiersz 12: ...". It does not return, so callers may go on as if the tested
    // condition held.
    [[noreturn]] void Fail(const QString &aText) const
    {
        throw EWFSServiceException(QStringLiteral("%1, wiersz %2: %3").arg(Source ? *Source : QString()).arg(Line).arg(aText));
    }
};

namespace {

struct TWfsDocument
{
    // A deque keeps existing elements where they are when it grows at the end. The tree depends on
    // this, since the stack, the child chains and the root are all plain pointers to these nodes.
    std::deque<TWFSService::TNode> Nodes;
    QString Name;
};

// Reads the whole document into the tree; an XML error raises EWFSServiceException with the
// reader's text (file and line).
const TWFSService::TNode *ReadWfsTree(TXmlSaxReader &aReader, TWfsDocument &aDocument)
{
    // The elements still open, outermost first. The last one receives text and new children, which
    // takes the place of recursion.
    std::vector<TWFSService::TNode *> stack;
    TWFSService::TNode *root = nullptr;
    // The reader keeps one copy of each name: a name is converted once and shared afterwards.
    std::unordered_map<const char *, QString> names;
    auto name = [&names, &aReader]() -> const QString & {
        const std::string_view utf8 = aReader.QualifiedNameUtf8();
        // The lookup compares the address of the name, not its characters. It works only because
        // the reader hands out the same address for the same name.
        auto found = names.find(utf8.data());
        if (found == names.end())
            found = names.emplace(utf8.data(), QString::fromUtf8(utf8.data(), qsizetype(utf8.size()))).first;
        return found->second;
    };
    // What a feature type says of itself in words (its abstract, its keywords) is never asked:
    // such an element is read through without nodes of its own.
    const auto unread = [](const TWFSService::TNode &aParent, std::string_view aName) {
        if (aParent.Name != QLatin1String("FeatureType") && aParent.Name != QLatin1String("wfs:FeatureType"))
            return false;
        // The prefix is cut off before comparing, so "wfs:Abstract" and "ows:Keywords" are skipped
        // just like "Abstract" and "Keywords".
        const size_t colon = aName.find(':');
        const std::string_view local = colon == std::string_view::npos ? aName : aName.substr(colon + 1);
        return local == "Abstract" || local == "Keywords";
    };
    quint32 skipDepth = 0;
    bool skipping = false;
    while (aReader.ReadXml()) {
        const int type = aReader.NodeType();
        if (skipping) {
            // Only an end tag at the depth where skipping began finishes it. End tags of elements
            // nested deeper inside the skipped one are passed over with everything else.
            if (type == xntEndElement && aReader.GetDepth() == skipDepth)
                skipping = false;
            continue;
        }
        if (type == xntElement && !stack.empty() && unread(*stack.back(), aReader.QualifiedNameUtf8())) {
            // An empty element is treated as having no end tag of its own. Starting to skip on one
            // would swallow the content that follows it, so it is merely left out.
            if (!aReader.IsEmptyElement()) {
                skipping = true;
                skipDepth = aReader.GetDepth();
            }
            continue;
        }
        if (type == xntElement) {
            aDocument.Nodes.emplace_back();
            TWFSService::TNode &node = aDocument.Nodes.back();
            node.Name = name();
            node.Line = aReader.GetLineNumber();
            node.Source = &aDocument.Name;
            if (aReader.MoveToFirstAttribute()) {
                do
                    node.Attrs.emplace_back(name(), aReader.GetValue());
                while (aReader.MoveToNextAttribute());
                // The attribute walk moved the reader off the element. It is put back before
                // IsEmptyElement is asked below.
                aReader.MoveToElement();
            }
            if (!stack.empty())
                stack.back()->Children.Append(&node);
            else if (!root)
                root = &node;
            // Only an element with an end tag to come goes on the stack, so that each pop below
            // matches its own push.
            if (!aReader.IsEmptyElement())
                stack.push_back(&node);
        } else if (type == xntEndElement) {
            if (!stack.empty()) {
                // Text can arrive in several pieces, with child elements or CDATA between them. It
                // is trimmed once at the end tag, so blanks inside the joined text survive and the
                // indentation around it goes.
                stack.back()->Text = stack.back()->Text.trimmed();
                stack.pop_back();
            }
        } else if ((type == xntText || type == xntCDATA) && !stack.empty()) {
            const std::string_view value = aReader.ValueUtf8();
            stack.back()->Text += QString::fromUtf8(value.data(), qsizetype(value.size()));
        }
    }
    // The loop stops in the same way at the end of the document and at an error. A line number
    // other than zero tells the two apart, and a partly read tree is never returned.
    if (aReader.errorLineNumber() != 0)
        throw TWFSService::EWFSServiceException(aReader.ErrorText());
    if (!root)
        throw TWFSService::EWFSServiceException(
            QStringLiteral("%1: dokument nie zawiera żadnego elementu.").arg(aDocument.Name));
    return root;
}

// Two numbers separated by one blank, with a point as decimal separator.
TWFSService::TBoundingBoxPoint CornerText(const TWFSService::TNode &aNode)
{
    // For "14.1 49" the result is First 14.1 and Second 49. The split is at the first blank, so a
    // second blank would stay at the front of the second part, and from_chars does not skip
    // blanks: such a corner is refused.
    const QString text = aNode.Text;
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    if (blank < 0)
        aNode.Fail(QStringLiteral("narożnik \"%1\" nie zawiera dwóch liczb.").arg(text));
    auto number = [&aNode, &text](const QString &aPart) {
        const QByteArray bytes = aPart.toLatin1();
        double value = 0;
        const auto result = std::from_chars(bytes.constData(), bytes.constData() + bytes.size(), value);
        // The whole part has to be used up by the number. "14,1" stops at the comma and fails
        // instead of quietly becoming 14. from_chars ignores the locale, so the decimal sign is a
        // point on every machine.
        if (bytes.isEmpty() || result.ec != std::errc() || result.ptr != bytes.constData() + bytes.size() ||
            !std::isfinite(value))
            aNode.Fail(QStringLiteral("narożnik \"%1\" nie jest parą liczb.").arg(text));
        return value;
    };
    return {number(text.left(blank)), number(text.mid(blank + 1))};
}

// 12 significant digits in general format; an exponent has at least three digits.
QString GeneralNumber12(double aValue)
{
    // Examples: 637245.123456789 gives "637245.123457", 500000 gives "500000", and 1e12, which no
    // longer fits 12 digits in plain form, comes out as "1e+12" and is rewritten below to
    // "1E+012".
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, aValue, std::chars_format::general, 12);
    std::string text(buffer, result.ptr);
    const auto e = text.find('e');
    if (e != std::string::npos) {
        std::string mantissa = text.substr(0, e);
        const char sign = text[e + 1];
        std::string digits = text.substr(e + 2);
        while (digits.size() < 3)
            digits.insert(digits.begin(), '0');
        text = mantissa + 'E' + sign + digits;
    }
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

// Sets aName=aValue among name=value items (first match ignoring case replaced, else appended;
// an empty value removes it).
void SetRequestItem(QStringList &aItems, const QString &aName, const QString &aValue)
{
    for (qsizetype i = 0; i < aItems.size(); ++i) {
        const qsizetype eq = aItems[i].indexOf(QLatin1Char('='));
        // An item without "=" counts as a name with no value, so it can be replaced or removed
        // too.
        const QString name = eq < 0 ? aItems[i] : aItems[i].left(eq);
        if (name.compare(aName, Qt::CaseInsensitive) == 0) {
            // Removing shifts the later items, which does no harm because the loop is left right
            // after the first match.
            if (aValue.isEmpty())
                aItems.removeAt(i);
            else
                aItems[i] = aName + QLatin1Char('=') + aValue;
            return;
        }
    }
    if (!aValue.isEmpty())
        aItems << aName + QLatin1Char('=') + aValue;
}

// Changes one key of a request and leaves the others in their order. Setting "srsName" to "B" in
// "SRSNAME=A&x=1" gives "srsName=B&x=1": the name takes the spelling passed in. With an empty
// value the key disappears and the result is "x=1".
QString SetRequestKey(const QString &aRequest, const QString &aName, const QString &aValue)
{
    QStringList items = aRequest.split(QLatin1Char('&'));
    SetRequestItem(items, aName, aValue);
    QString result = items.join(QLatin1Char('&'));
    if (result.endsWith(QLatin1Char('&')))
        result.chop(1);
    return result;
}

// A random 8.3 name in the user's temporary folder that no file has yet.
QString NewCapabilitiesTempName()
{
    const QString dir = GetTempDir();
    for (;;) {
        QString name;
        for (int i = 0; i < 8; ++i)
            name += QChar(u'A' + QRandomGenerator::global()->bounded(26));
        // Folder and name are joined with nothing between them, so the text from GetTempDir has to
        // end with a separator.
        const QString path = dir + name + QStringLiteral(".tmp");
        if (!QFileInfo::exists(path))
            return path;
    }
}

struct TProjContextDeleter
{
    void operator()(PJ_CONTEXT *aContext) const { proj_context_destroy(aContext); }
};
struct TProjDeleter
{
    void operator()(PJ *aPj) const { proj_destroy(aPj); }
};

// The rectangle's corners (X easting, Y northing of aCrs) taken into longitude and latitude;
// false when the system is unknown to PROJ or a corner does not transform.
bool BoxToLonLat(const QString &aCrs, const TCadRect3D &aBox, double &aMinLon, double &aMinLat, double &aMaxLon,
                 double &aMaxLat)
{
    // The context is declared before the PROJ objects made from it. Locals are destroyed in
    // reverse order, so it is released last, as PROJ requires.
    std::unique_ptr<PJ_CONTEXT, TProjContextDeleter> context(proj_context_create());
    if (!context)
        return false;
    // The search path must be set before the transformation is created, because PROJ looks up the
    // definition of aCrs in its database at that moment.
    SetProjSearchPath(context.get());
    proj_log_level(context.get(), PJ_LOG_NONE);
    std::unique_ptr<PJ, TProjDeleter> raw(
        proj_create_crs_to_crs(context.get(), aCrs.toUtf8().constData(), "OGC:CRS84", nullptr));
    if (!raw)
        return false;
    // Many systems, 2180 among them, define northing as the first axis. Normalizing makes the
    // input easting then northing and the output longitude then latitude, whatever the definition
    // says. It returns a new object, so both this one and raw are released.
    std::unique_ptr<PJ, TProjDeleter> pj(proj_normalize_for_visualization(context.get(), raw.get()));
    if (!pj)
        return false;
    // All four corners are transformed, not just two, because a rectangle in a plane system is
    // generally turned and bent in longitude and latitude. Its smallest longitude may lie at the
    // top left and its smallest latitude at the bottom right.
    const double xs[2] = {aBox.Left, aBox.Right};
    const double ys[2] = {aBox.Bottom, aBox.Top};
    bool first = true;
    for (double x : xs)
        for (double y : ys) {
            const PJ_COORD out = proj_trans(pj.get(), PJ_FWD, proj_coord(x, y, 0, 0));
            const double lon = out.xy.x;
            const double lat = out.xy.y;
            // PROJ marks a failed point with infinite coordinates. One bad corner rejects the
            // whole box, and the outputs may then already hold values from earlier corners, so
            // they are to be used only after true.
            if (!std::isfinite(lon) || !std::isfinite(lat) || std::abs(lat) > 90 || std::abs(lon) > 180)
                return false;
            if (first) {
                aMinLon = aMaxLon = lon;
                aMinLat = aMaxLat = lat;
                first = false;
            } else {
                aMinLon = std::min(aMinLon, lon);
                aMaxLon = std::max(aMaxLon, lon);
                aMinLat = std::min(aMinLat, lat);
                aMaxLat = std::max(aMaxLat, lat);
            }
        }
    return true;
}

} // namespace

// ---- TOperation ---------------------------------------------------------------------------------

TWFSService::TOperation::TOperation(const TNode &aNode)
{
    fName = aNode.Attr(QStringLiteral("name"));
    const TNode *dcp = aNode.Child(QStringLiteral("ows:DCP"));
    const TNode *http = dcp ? dcp->Child(QStringLiteral("ows:HTTP")) : nullptr;
    if (!http || http->Children.empty())
        aNode.Fail(QStringLiteral("operacja \"%1\" nie podaje adresu (ows:DCP/ows:HTTP).").arg(fName));
    // Children are taken by position: the first is the GET address, the second the POST one.
    auto address = [](const TNode *aChild) {
        QString url = aChild->Attr(QStringLiteral("xlink:href"));
        if (url.endsWith(QLatin1Char('?')))
            url.chop(1);
        return url;
    };
    // Fail above guarantees at least one child, so index 0 exists. A child without a link gives an
    // empty address, and RequestBuild then turns to the POST one.
    fURLHttpGET = address(http->Children[0]);
    if (http->Children.size() > 1)
        fURLHttpPost = address(http->Children[1]);
    for (const TNode *child : aNode.Children) {
        if (child->Name != QLatin1String("ows:Parameter"))
            continue;
        // Inside ows:AllowedValues each child counts as a value, whatever its name. Without that
        // element only direct ows:Value children are taken, since other kinds of children can
        // stand beside them.
        QStringList values;
        if (const TNode *allowed = child->Child(QStringLiteral("ows:AllowedValues"))) {
            for (const TNode *value : allowed->Children)
                values << value->Text;
        } else {
            for (const TNode *value : child->Children)
                if (value->Name == QLatin1String("ows:Value"))
                    values << value->Text;
        }
        const QString name = child->Attr(QStringLiteral("name"));
        // When a parameter name comes twice in one operation, the later values replace the earlier
        // ones at the same position. For service-wide parameters ReadDocument raises an error
        // instead.
        auto found = std::find_if(fParams.begin(), fParams.end(), [&name](const auto &aItem) { return aItem.first == name; });
        if (found != fParams.end())
            found->second = values;
        else
            fParams.emplace_back(name, values);
    }
}

// Null means that the parameter is unknown, while an empty list means that it was declared without
// values. The pointer leads into this operation and is valid only as long as it lives.
const QStringList *TWFSService::TOperation::GetParamValues(const QString &aParamName) const
{
    for (const auto &[name, values] : fParams)
        if (name == aParamName)
            return &values;
    return nullptr;
}

QStringList TWFSService::TOperation::ParamList() const
{
    QStringList names;
    for (const auto &item : fParams)
        names << item.first;
    return names;
}

// ---- TFeatureType -------------------------------------------------------------------------------

TWFSService::TFeatureType::TFeatureType(const TNode &aNode)
{
    fName = aNode.ChildValue(QStringLiteral("Name"));
    fTitle = aNode.ChildValue(QStringLiteral("Title"));
    fDefaultCRS = aNode.WfsChildValue(QStringLiteral("DefaultCRS"));
    // Set when the default system was not found under its CRS name. It then also decides which
    // element name the other systems are collected from, so one feature type is read entirely in
    // CRS or entirely in SRS naming.
    bool srsStyle = false;
    if (fDefaultCRS.isEmpty()) {
        fDefaultCRS = aNode.ChildValue(QStringLiteral("DefaultSRS"));
        srsStyle = true;
    }
    const QString other = srsStyle ? QStringLiteral("OtherSRS") : QStringLiteral("OtherCRS");
    for (const TNode *child : aNode.Children) {
        if (child->NamedLike(other)) {
            fOtherCRS << child->Text;
        } else if (child->Name == QLatin1String("ows:WGS84BoundingBox")) {
            // Corners are taken by position, the first child as the lower and the second as the
            // upper. A missing corner leaves its field as it was initialized.
            if (!child->Children.empty())
                fBoundingBoxLowerCorner = CornerText(*child->Children[0]);
            if (child->Children.size() > 1)
                fBoundingBoxUpperCorner = CornerText(*child->Children[1]);
        } else if (child->NamedLike(QStringLiteral("MetadataURL"))) {
            fURL = child->Text;
        }
    }
    if (const TNode *formats = aNode.Child(QStringLiteral("OutputFormats")))
        for (const TNode *format : formats->Children)
            fOutputFormats << format->Text;
}

// Without a title the name after its prefix serves instead: "ms:roads" gives "roads". A name with
// no prefix gives an empty string.
QString TWFSService::TFeatureType::Title() const
{
    if (!fTitle.isEmpty())
        return fTitle;
    const qsizetype colon = fName.indexOf(QLatin1Char(':'));
    return colon > 0 ? fName.mid(colon + 1) : QString();
}

QString TWFSService::TFeatureType::DefaultCRS() const
{
    if (!fDefaultCRS.isEmpty())
        return fDefaultCRS;
    return fOtherCRS.isEmpty() ? QString() : fOtherCRS.first();
}

// Returns the identifier exactly as the service wrote it, so a request can repeat that spelling.
// The default system is tried before the others, and an empty result means that none of them names
// 2180.
QString TWFSService::TFeatureType::CRS2180() const
{
    if (NamesEpsg2180(fDefaultCRS))
        return fDefaultCRS;
    for (const QString &crs : fOtherCRS)
        if (NamesEpsg2180(crs))
            return crs;
    return {};
}

// ---- TWFSService --------------------------------------------------------------------------------

TWFSService::TWFSService() = default;
TWFSService::~TWFSService() = default;

// In "urn:ogc:def:crs:EPSG::2180" the text "EPSG:" is found first and ":2180" is then sought from
// there on, which lets a version stand between them. Something has to precede "EPSG:", because
// position 0 does not count.
bool TWFSService::NamesEpsg2180(const QString &aCrs)
{
    const qsizetype epsg = aCrs.indexOf(QLatin1String("EPSG:"));
    return epsg > 0 && aCrs.indexOf(QLatin1String(":2180"), epsg) >= 0;
}

void TWFSService::LoadFrom(const QString &aSource)
{
    // An existing file is tried before the text is looked at as an address. A file that cannot be
    // opened raises an error, unlike a failed download further down.
    const QFileInfo info(aSource);
    if (!aSource.isEmpty() && info.exists() && info.isFile()) {
        QFile file(aSource);
        if (!file.open(QIODevice::ReadOnly))
            throw EWFSServiceException(QStringLiteral("%1: nie można otworzyć pliku.").arg(aSource));
        LoadFromStream(&file, aSource);
        return;
    }
    if (!aSource.toUpper().startsWith(QLatin1String("HTTP")))
        throw EWFSServiceException(QStringLiteral("Nierozpoznane źródło."));
    const QString tmp = NewCapabilitiesTempName();
    // Removes the temporary file on every way out, including an exception from the parser. It is
    // declared before the QFile below so that the file is closed first; Windows would refuse to
    // delete it while open.
    struct TRemove
    {
        QString Path;
        ~TRemove() { QFile::remove(Path); }
    } remove{tmp};
    const bool downloaded = DownloadFile(aSource, tmp);
    // A failed download leaves the service as it was; the caller sees no feature types.
    if (!downloaded || !QFileInfo::exists(tmp))
        return;
    QFile file(tmp);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // The original address is passed on instead of the temporary path, so that error messages name
    // the source the user gave.
    LoadFromStream(&file, aSource);
}

// The tree lives in a local document and is gone when this returns. Whatever ReadDocument keeps
// must therefore be copied out of the nodes, never pointed to. The stream must already be open and
// remains the caller's.
void TWFSService::LoadFromStream(QIODevice *aStream, const QString &aName)
{
    TWfsDocument document;
    document.Name = aName;
    TXmlSaxReader reader(aStream, TStreamOwnership::soReference, aName);
    const TNode *root = ReadWfsTree(reader, document);
    ReadDocument(*root, aName);
}

void TWFSService::ReadDocument(const TNode &aRoot, const QString &aName)
{
    Q_UNUSED(aName);
    if (const TNode *identification = aRoot.Child(QStringLiteral("ows:ServiceIdentification"))) {
        fTitle = identification->ChildValue(QStringLiteral("ows:Title"));
        fServiceTypeVersion = identification->ChildValue(QStringLiteral("ows:ServiceTypeVersion"));
        fDescription = identification->ChildValue(QStringLiteral("ows:Abstract"));
    }
    // Without this element the operations, parameters and feature types of an earlier load stay in
    // place, and only the texts above and the box order change.
    if (const TNode *metadata = aRoot.Child(QStringLiteral("ows:OperationsMetadata"))) {
        // Everything is read first and put in place only when the whole document was understood.
        std::vector<std::unique_ptr<TOperation>> operations;
        std::vector<std::pair<QString, QStringList>> parameters;
        for (const TNode *child : metadata->Children) {
            if (child->Name == QLatin1String("ows:Operation")) {
                auto operation = std::make_unique<TOperation>(*child);
                for (const auto &known : operations)
                    if (known->Name() == operation->Name())
                        child->Fail(QStringLiteral("operacja \"%1\" występuje dwa razy.").arg(operation->Name()));
                operations.push_back(std::move(operation));
            } else if (child->Name == QLatin1String("ows:Parameter")) {
                const TNode *allowed = child->Child(QStringLiteral("ows:AllowedValues"));
                // A parameter without a list of allowed values is not recorded, so Parameter later
                // returns null for it, as for one that was never declared.
                if (!allowed)
                    continue;
                const QString name = child->Attr(QStringLiteral("name"));
                for (const auto &known : parameters)
                    if (known.first == name)
                        child->Fail(QStringLiteral("parametr \"%1\" występuje dwa razy.").arg(name));
                QStringList values;
                for (const TNode *value : allowed->Children)
                    values << value->Text;
                parameters.emplace_back(name, values);
            }
        }
        std::vector<std::unique_ptr<TFeatureType>> types;
        const TNode *list = aRoot.Child(QStringLiteral("FeatureTypeList"));
        if (!list)
            list = aRoot.Child(QStringLiteral("wfs:FeatureTypeList"));
        if (list)
            for (const TNode *child : list->Children)
                if (child->Name == QLatin1String("FeatureType") || child->Name == QLatin1String("wfs:FeatureType"))
                    types.push_back(std::make_unique<TFeatureType>(*child));
        // The builder holds plain pointers into the lists replaced below. They are dropped first,
        // because the old operations and types are destroyed by the moves. Pointers that callers
        // got from Operation or GetCapabilities become invalid here as well.
        fBldRequest = nullptr;
        fBldTypeNames.clear();
        fOperations = std::move(operations);
        fParameters = std::move(parameters);
        if (list)
            fFeatureTypeList = std::move(types);
    }
    // Comes last because the box order follows from the version, which is worked out from the
    // parameters and the service type version just stored.
    fBBoxType = BBoxTypeOriginal();
}

// The name is compared with its case, unlike in GetCapabilities. The service keeps ownership, and
// the pointer is good only until a load replaces the operations.
TWFSService::TOperation *TWFSService::Operation(const QString &aName) const
{
    for (const auto &operation : fOperations)
        if (operation->Name() == aName)
            return operation.get();
    return nullptr;
}

QStringList TWFSService::OperationNames() const
{
    QStringList names;
    for (const auto &operation : fOperations)
        names << operation->Name();
    return names;
}

const QStringList *TWFSService::Parameter(const QString &aName) const
{
    for (const auto &[name, values] : fParameters)
        if (name == aName)
            return &values;
    return nullptr;
}

// Adds the versions to what aList already holds. On false the list is untouched.
bool TWFSService::GetVersions(QStringList &aList) const
{
    const QStringList *versions = Parameter(QStringLiteral("version"));
    if (!versions || versions->isEmpty())
        return false;
    aList << *versions;
    return true;
}

// "1.0.0" must match in full, the others by their first two numbers: "2.0.2" gives ver2. The
// trailing point is part of the test, so a plain "2.0" is verUnknown.
TWFSService::TVersion TWFSService::Version() const
{
    const QString version = DefaultVersion();
    if (version == QLatin1String("1.0.0"))
        return TVersion::ver1;
    if (version.startsWith(QLatin1String("1.1.")))
        return TVersion::ver11;
    if (version.startsWith(QLatin1String("1.3.")))
        return TVersion::ver13;
    if (version.startsWith(QLatin1String("2.0.")))
        return TVersion::ver2;
    return TVersion::verUnknown;
}

// The order is: a version set by SetDefaultVersion, the first one in the "version" parameter, the
// service type version, and finally "1.0.0". With "2.0.0" and "1.1.0" listed and nothing set, the
// answer is "2.0.0". A version that was set stays in force after another load.
QString TWFSService::DefaultVersion() const
{
    if (!fDefaultVersion.isEmpty())
        return fDefaultVersion;
    const QStringList *versions = Parameter(QStringLiteral("version"));
    if (versions && !versions->isEmpty())
        return versions->first();
    if (!fServiceTypeVersion.isEmpty())
        return fServiceTypeVersion;
    return QStringLiteral("1.0.0");
}

// A version the service does not list is ignored without notice, and so is an empty one. When the
// service lists no versions at all, any text is accepted.
void TWFSService::SetDefaultVersion(const QString &aValue)
{
    if (aValue.isEmpty())
        return;
    const QStringList *versions = Parameter(QStringLiteral("version"));
    if (!versions || versions->contains(aValue))
        fDefaultVersion = aValue;
}

TWFSService::TBBoxType TWFSService::BBoxTypeOriginal() const
{
    const TVersion version = Version();
    return version == TVersion::ver13 || version == TVersion::ver2 ? TBBoxType::bbYX : TBBoxType::bbXY;
}

TWFSService::TOperation *TWFSService::GetCapabilities() const
{
    for (const auto &operation : fOperations)
        if (operation->Name().toUpper() == QLatin1String("GETCAPABILITIES"))
            return operation.get();
    return nullptr;
}

// True only when the file is an exception report; the description then holds the text of its first
// exception. False does not prove a good answer: a missing file also gives false, with a
// description, and an unreadable one gives false without. A file that is not well-formed XML
// raises EWFSServiceException from ReadWfsTree.
bool TWFSService::CheckException(const QString &aFileName, QString &aResultDescription)
{
    aResultDescription.clear();
    if (!QFileInfo(aFileName).isFile()) {
        aResultDescription = QStringLiteral("File not Exists.");
        return false;
    }
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    TWfsDocument document;
    document.Name = aFileName;
    TXmlSaxReader reader(&file, TStreamOwnership::soReference, aFileName);
    const TNode *root = ReadWfsTree(reader, document);
    if (root->Name != QLatin1String("ows:ExceptionReport"))
        return false;
    if (const TNode *exception = root->Child(QStringLiteral("ows:Exception")))
        aResultDescription = exception->ChildValue(QStringLiteral("ows:ExceptionText"));
    return true;
}

// ---- request building ---------------------------------------------------------------------------

TWFSService &TWFSService::BeginRequestBuilder(TOperation *aRequest, const QString &aVersion, const QString &aCRS)
{
    // Types and additions left from the previous request are dropped, so this call has to come
    // before the other RequestBuilder methods.
    fBldTypeNames.clear();
    fBldAdditions.clear();
    fBldNameSpaces.clear();
    fBldRequest = aRequest ? aRequest : Operation(QStringLiteral("GetFeature"));
    if (!fBldRequest)
        throw EWFSServiceBuilder(QStringLiteral("GetFeature operation not found."));
    fBldVersion = aVersion.isEmpty() ? DefaultVersion() : aVersion;
    // May stay empty. RequestBuild then picks the system from the first chosen type, and
    // RequestBuilderBBox makes the same choice for its check.
    fBldCRS = aCRS;
    return *this;
}

TWFSService &TWFSService::BeginRequestBuilder(TOperation *aRequest, TFeatureType *aFeatureType)
{
    BeginRequestBuilder(aRequest, QString(), QString());
    return RequestBuilderFuture(aFeatureType);
}

// Adds a type once, compared by pointer; null is ignored. The order matters, as the first type
// decides the coordinate system and the extent that the box is checked against. Add the types
// before calling RequestBuilderBBox.
TWFSService &TWFSService::RequestBuilderFuture(TFeatureType *aFeatureType)
{
    if (aFeatureType && std::find(fBldTypeNames.begin(), fBldTypeNames.end(), aFeatureType) == fBldTypeNames.end())
        fBldTypeNames.push_back(aFeatureType);
    return *this;
}

TWFSService &TWFSService::RequestBuilderNameSpace(const QString &aNameSpace)
{
    if (!fBldNameSpaces.contains(aNameSpace))
        fBldNameSpaces << aNameSpace;
    return *this;
}

TWFSService &TWFSService::RequestBuilderBBox(const TCadRect3D &aBBox, bool aSwitchCorner, const QString &aPrefix)
{
    // The extent is checked against the type the request asks for: the first chosen one, else
    // the first the service offers.
    const TFeatureType *type = !fBldTypeNames.empty() ? fBldTypeNames.front()
                               : !fFeatureTypeList.empty() ? fFeatureTypeList.front().get()
                                                           : nullptr;
    if (!type)
        throw EWFSServiceBuilder(QStringLiteral("FeatureList is empty."));
    const TBoundingBoxPoint &lower = type->BoundingBoxLowerCorner();
    const TBoundingBoxPoint &upper = type->BoundingBoxUpperCorner();
    // A lower corner with longitude 0 is taken as no extent given, and the check is left out.
    if (lower.First != 0) {
        QString crs = fBldCRS;
        if (crs.isEmpty())
            crs = type->CRS2180();
        if (crs.isEmpty())
            crs = type->DefaultCRS();
        // The extent is in longitude and latitude, the rectangle in the request's system: the
        // rectangle is taken into longitude and latitude before the two are compared.
        double minLon = 0, minLat = 0, maxLon = 0, maxLat = 0;
        // When there is no system or the box cannot be transformed, it goes into the request
        // unchecked. The check demands that the box lie wholly inside the extent: with an extent
        // from 14 to 24 degrees, a box from 23.9 to 24.1 is refused although it overlaps.
        if (!crs.isEmpty() && BoxToLonLat(crs, aBBox, minLon, minLat, maxLon, maxLat)) {
            if (minLon < lower.First || minLat < lower.Second || maxLon > upper.First || maxLat > upper.Second)
                throw EWFSServiceBuilder(
                    QStringLiteral("The box lies outside the extent of the feature type %1.").arg(type->Name()));
        }
    }
    return RequestBuilderAdd(aPrefix + QStringLiteral("bbox"), BBoxText(aBBox, aSwitchCorner));
}

// A repeated name, ignoring case, replaces the value but keeps its first spelling and place, so a
// second box takes over from the first. An empty value removes the entry. Leaving right after
// erase matters, since the iterator is no longer valid.
TWFSService &TWFSService::RequestBuilderAdd(const QString &aName, const QString &aValue)
{
    for (auto it = fBldAdditions.begin(); it != fBldAdditions.end(); ++it)
        if (it->first.compare(aName, Qt::CaseInsensitive) == 0) {
            if (aValue.isEmpty())
                fBldAdditions.erase(it);
            else
                it->second = aValue;
            return *this;
        }
    if (!aValue.isEmpty())
        fBldAdditions.emplace_back(aName, aValue);
    return *this;
}

QString TWFSService::RequestBuild()
{
    // The defaults chosen here and below are stored in the builder fields, so a second call
    // without BeginRequestBuilder gives the same request. A type added after that joins the
    // default one instead of replacing it.
    if (fBldTypeNames.empty() && !fFeatureTypeList.empty())
        fBldTypeNames.push_back(fFeatureTypeList.front().get());
    if (fBldTypeNames.empty())
        throw EWFSServiceBuilder(QStringLiteral("FeatureList is empty."));
    if (!fBldRequest)
        fBldRequest = Operation(QStringLiteral("GetFeature"));
    if (!fBldRequest)
        throw EWFSServiceBuilder(QStringLiteral("GetFeature operation not found."));
    // System 2180 is preferred to the type's own default whenever the type offers it. If neither
    // is known, srsName is left out.
    if (fBldCRS.isEmpty())
        fBldCRS = fBldTypeNames.front()->CRS2180();
    if (fBldCRS.isEmpty())
        fBldCRS = fBldTypeNames.front()->DefaultCRS();
    QString base = fBldRequest->URLHttpGET();
    if (base.isEmpty())
        base = fBldRequest->URLHttpPost();
    if (base.isEmpty())
        throw EWFSServiceBuilder(QStringLiteral("%1 URL is empty.").arg(fBldRequest->Name()));
    const IURLBuilderPtr builder = NewURLBuilder(base, QLatin1Char(','));
    builder->AddParam(QStringLiteral("service"), QStringLiteral("WFS"));
    builder->AddParam(QStringLiteral("request"), fBldRequest->Name());
    if (!fBldVersion.isEmpty())
        builder->AddParam(QStringLiteral("version"), fBldVersion);
    if (!fBldCRS.isEmpty())
        builder->AddParam(QStringLiteral("srsName"), fBldCRS);
    QStringList names;
    for (const TFeatureType *type : fBldTypeNames)
        names << type->Name();
    builder->AddParam(fBldVersion == QLatin1String("1.0.0") ? QStringLiteral("typeName") : QStringLiteral("typeNames"),
                      names.join(QLatin1Char(',')));
    for (const auto &[name, value] : fBldAdditions)
        builder->AddParam(name, value);
    QString url = builder->Build();
    // Reduces a doubled separator to one, so "a=1&&b=2" becomes "a=1&b=2".
    url.replace(QLatin1String("&&"), QLatin1String("&"));
    return url;
}

// For Left 500000, Bottom 600000, Right 500100 and Top 600200 the text is
// "500000,600000,500100,600200", and with aSwitchCorner "600000,500000,600200,500100". The choice
// is the caller's: the version's own order from BBoxTypeOriginal is not consulted here.
QString TWFSService::BBoxText(const TCadRect3D &aBBox, bool aSwitchCorner)
{
    const QStringList parts = aSwitchCorner
                                  ? QStringList{GeneralNumber12(aBBox.Bottom), GeneralNumber12(aBBox.Left),
                                                GeneralNumber12(aBBox.Top), GeneralNumber12(aBBox.Right)}
                                  : QStringList{GeneralNumber12(aBBox.Left), GeneralNumber12(aBBox.Bottom),
                                                GeneralNumber12(aBBox.Right), GeneralNumber12(aBBox.Top)};
    return parts.join(QLatin1Char(','));
}

// Only the srsName key changes. A box in the request keeps its old numbers, so the caller has to
// replace it as well when the system differs. An empty aNewCrs removes the key.
QString TWFSService::ChangeRequestCRS(const QString &aRequest, const QString &aNewCrs)
{
    return SetRequestKey(aRequest, QStringLiteral("srsName"), aNewCrs);
}

QString TWFSService::ChangeRequestBBox(const QString &aRequest, const TCadRect3D &aBBox, bool aSwitchCorner,
                                       const QString &aPrefix)
{
    // The prefix is part of the key. It must be the one the request was built with, or the old box
    // stays and a second one is added under the other name.
    return SetRequestKey(aRequest, aPrefix + QStringLiteral("bbox"), BBoxText(aBBox, aSwitchCorner));
}

QString TWFSService::ChangeRequestBBox(const QString &aRequest, const TCadRect3D &aBBox, const QString &aJsonData)
{
    bool switchCorner = false;
    QString prefix;
    // The text "1" alone means switched corners and no prefix. Anything else is read as a JSON
    // object, and text that is not one leaves the plain order and no prefix.
    if (aJsonData == QLatin1String("1")) {
        switchCorner = true;
    } else {
        const QJsonDocument json = QJsonDocument::fromJson(aJsonData.toUtf8());
        if (json.isObject()) {
            const QJsonObject object = json.object();
            // Only a JSON true switches the corners; a number or a string in its place counts as
            // false. With true and a bboxPrefix of "p_" the key written is "p_bbox", with the
            // northing first.
            switchCorner = object.value(QStringLiteral("CheckBoxSwitchBBox")).toBool(false);
            prefix = object.value(QStringLiteral("bboxPrefix")).toString();
        }
    }
    return ChangeRequestBBox(aRequest, aBBox, switchCorner, prefix);
}
