// The KML object model and how each object writes itself. The text writer escapes every text
// and attribute value, so the objects hand their texts over as they are.
#include "CadModelKmlWriter.h"

#include "InvariantNumbers.h"
#include "XMLStringWriter.h"

#include <QAtomicInteger>

#include <algorithm>

namespace kml {

namespace {

// The elements written here use this prefix without declaring it, so an enclosing element has to
// bind it to its namespace. The same goes for the "atom:" names in TFeature::SaveAsKML.
const QString KmlExtPrefix = QStringLiteral("gx:");

// The one number format for widths, scales, headings and hot spots. Coordinates don't pass through
// here: TCoordinate::AsString formats its own.
QString KmlNumber(double aValue)
{
    return InvariantFloatToStr(aValue);
}

// The text of a default-constructed colour, made at the first call and kept. The style writers
// compare against it to decide whether a colour element can be left out.
const QString &OpaqueWhiteText()
{
    static const QString text = TTransparentColor().AsString();
    return text;
}

// Clamp to ground leaves the switch by a break, so a value outside the enumeration also ends as
// "clampToGround", which is KML's own default. Without a default label the compiler can warn when
// a new mode is not handled.
QString AltitudeModeText(TAltitudeModeEnum aMode)
{
    switch (aMode) {
    case TAltitudeModeEnum::amRelativeToGround: return QStringLiteral("relativeToGround");
    case TAltitudeModeEnum::amAbsolute: return QStringLiteral("absolute");
    case TAltitudeModeEnum::amClampToGround: break;
    }
    return QStringLiteral("clampToGround");
}

QString HSpotText(THSpotFractionEnum aUnit)
{
    switch (aUnit) {
    case THSpotFractionEnum::hsPixels: return QStringLiteral("pixels");
    case THSpotFractionEnum::hsInsetPixels: return QStringLiteral("insetPixels");
    case THSpotFractionEnum::hsFraction: break;
    }
    return QStringLiteral("fraction");
}

} // namespace

// KML wants longitude before latitude and no blank inside a tuple, since blanks separate the
// tuples. Zero height is written as a fixed ",0.0"; negative zero compares equal to 0.0 and takes
// the same path, so no "-0" gets out.
QString TCoordinate::AsString() const
{
    if (alt == 0.0)
        return InvariantFloatToStrF(lon, 10) + u',' + InvariantFloatToStrF(lat, 10) + QLatin1String(",0.0");
    return InvariantFloatToStrF(lon, 10) + u',' + InvariantFloatToStrF(lat, 10) + u',' + InvariantFloatToStrF(alt, 10);
}

QString TTransparentColor::AsString() const
{
    // Red in the lowest byte is already KML's bbggrr order.
    const quint32 abgr = (quint32(Opacity) << 24) | (Color & 0xFFFFFF);
    // The padding keeps the eight digits KML expects. Opacity 0x0F with pure red (0x0000FF) makes
    // 0x0F0000FF, which has only seven significant digits and must come out as "0F0000FF".
    return QStringLiteral("%1").arg(abgr, 8, 16, QLatin1Char('0')).toUpper();
}

// ---------------------------------------------------------------------------------------------
// Features and geometries

void TKMLObject::Reset()
{
    // TFeature::Reset does not call this, which is how a feature keeps its identifier through a
    // reset.
    fId.clear();
}

// Opens the element and leaves it open: the caller writes the content and must call EndNode. The
// id attribute appears only when there is an identifier, because an empty id is not valid XML.
void TKMLObject::BeginKmlNode(TXMLStringWriter &aWriter, const QString &aElement) const
{
    if (fId.isEmpty())
        aWriter.BeginNode(aElement);
    else
        aWriter.BeginNode(aElement, QString(), TXmlAttributes{{QStringLiteral("id"), fId}});
}

void TFeature::Reset()
{
    // The identifier, the name and the layer name are the entity's and stay.
    fVisibility = true;
    fOpen = false;
    fAuthor.clear();
    fLink.clear();
    fPhoneNumber.clear();
    fSnippet.clear();
    fDescription.clear();
    fStyleUrl.clear();
    fStyleSelector.clear();
    fStyleClasses.clear();
}

// Keeps the classes unique and in the order they were first added. A multi-geometry of three
// points asks for the label and icon classes three times, yet each is listed once.
void TFeature::AddStyleClass(TStyleClass aStyleClass)
{
    if (std::find(fStyleClasses.begin(), fStyleClasses.end(), aStyleClass) == fStyleClasses.end())
        fStyleClasses.push_back(aStyleClass);
}

// A feature as such has no geometry to derive style classes from, so it adds none; 0 means
// success, as in SaveAsKML.
int TFeature::StyleFactory(const std::shared_ptr<ICadModelEntity> &)
{
    return 0;
}

// Writes child elements only, into a node the caller has already opened. Values equal to KML's
// defaults (visible, not open) and empty texts are left out. KML defines these children as a
// sequence, so a new element must go in at its schema position, not simply at the end.
int TFeature::SaveAsKML(TXMLStringWriter &aWriter)
{
    if (!fName.isEmpty())
        aWriter.BeginEndNode(QStringLiteral("name"), fName);
    if (!fVisibility)
        aWriter.BeginEndNode(QStringLiteral("visibility"), QStringLiteral("0"));
    if (fOpen)
        aWriter.BeginEndNode(QStringLiteral("open"), QStringLiteral("1"));
    if (!fAuthor.isEmpty())
        aWriter.BeginEndNode(QStringLiteral("atom:author"), fAuthor);
    // An Atom link carries its address in the href attribute, so the node's text stays empty.
    if (!fLink.isEmpty())
        aWriter.BeginEndNode(QStringLiteral("atom:link"), QString(), TXmlAttributes{{QStringLiteral("href"), fLink}});
    if (!fPhoneNumber.isEmpty())
        aWriter.BeginEndNode(QStringLiteral("phoneNumber"), fPhoneNumber);
    if (!fSnippet.isEmpty())
        aWriter.BeginEndNode(QStringLiteral("Snippet"), fSnippet, TXmlAttributes{{QStringLiteral("maxLines"), QStringLiteral("2")}});
    if (!fDescription.isEmpty())
        aWriter.BeginEndNode(QStringLiteral("description"), fDescription);
    // The field holds a bare identifier: "0000000A" is written as "#0000000A", a reference to a
    // style in the same document. A value that already had its "#" would get a second one.
    if (!fStyleUrl.isEmpty())
        aWriter.BeginEndNode(QStringLiteral("styleUrl"), u'#' + fStyleUrl);
    if (!fStyleSelector.isEmpty())
        aWriter.BeginEndNode(QStringLiteral("StyleSelector"), fStyleSelector);
    return 0;
}

void TPlaceMark::Reset()
{
    TFeature::Reset();
    fGeometry.reset();
}

// Picks the style classes from the geometry's type, so the geometry must be set first. A
// multi-geometry calls back into this method for each member. A point needs two classes because
// KML draws both its icon and its name. Where the assertion is compiled out, a missing geometry
// fails every cast and adds nothing.
int TPlaceMark::StyleFactory(const std::shared_ptr<ICadModelEntity> &aEntity)
{
    Q_ASSERT(fGeometry);
    if (auto *multi = dynamic_cast<TMultiGeometry *>(fGeometry.get()))
        return multi->StyleFactory(*this, aEntity);
    if (dynamic_cast<TPoint *>(fGeometry.get())) {
        AddStyleClass(TStyleClass::LabelStyle);
        AddStyleClass(TStyleClass::IconStyle);
    } else if (dynamic_cast<TLineString *>(fGeometry.get())) {
        AddStyleClass(TStyleClass::LineStyle);
    }
    return 0;
}

int TPlaceMark::SaveAsKML(TXMLStringWriter &aWriter)
{
    BeginKmlNode(aWriter, QStringLiteral("Placemark"));
    int code = TFeature::SaveAsKML(aWriter);
    // The geometry follows the feature's own elements, as KML orders them. A placemark without one
    // is written with its feature elements alone.
    if (code == 0 && fGeometry)
        code = fGeometry->SaveAsKML(aWriter);
    if (code == 0)
        aWriter.EndNode();
    return code;
}

void TCoordinatesGeometry::Reset()
{
    TGeometry::Reset();
    fCoordinates.clear();
    fExtrude = false;
    // Clamp to ground is the mode SaveAsKML leaves out, since readers assume it when the element
    // is missing.
    fAltitudeMode = TAltitudeModeEnum::amClampToGround;
}

// Writes only the inner elements, in KML's order; TPoint and TLineString open and close the node
// around them. With no vertices the coordinates element is omitted altogether.
int TCoordinatesGeometry::SaveAsKML(TXMLStringWriter &aWriter)
{
    if (fExtrude)
        aWriter.BeginEndNode(QStringLiteral("extrude"), QStringLiteral("1"));
    if (fAltitudeMode != TAltitudeModeEnum::amClampToGround)
        aWriter.BeginEndNode(QStringLiteral("altitudeMode"), AltitudeModeText(fAltitudeMode));
    if (!fCoordinates.empty()) {
        QString text;
        // 32 characters a vertex is only an estimate that saves repeated reallocation on long
        // lines; the string still grows if the tuples are longer.
        text.reserve(qsizetype(fCoordinates.size()) * 32);
        for (const TCoordinate &c : fCoordinates) {
            // A tuple's text is never empty, so an empty string here means the first vertex. The
            // blanks therefore stand between tuples, with none at either end.
            if (!text.isEmpty())
                text += u' ';
            text += c.AsString();
        }
        aWriter.BeginNode(QStringLiteral("coordinates"));
        aWriter.AddXMLText(text);
        aWriter.EndNode();
    }
    return 0;
}

int TPoint::SaveAsKML(TXMLStringWriter &aWriter)
{
    BeginKmlNode(aWriter, QStringLiteral("Point"));
    const int code = TCoordinatesGeometry::SaveAsKML(aWriter);
    aWriter.EndNode();
    return code;
}

void TLineCoordinatesGeometry::Reset()
{
    TCoordinatesGeometry::Reset();
    fAltitudeOffset = 0.0;
    fTessellate = false;
}

void TLineString::Reset()
{
    TLineCoordinatesGeometry::Reset();
    fDrawOrder = 0;
}

int TLineString::SaveAsKML(TXMLStringWriter &aWriter)
{
    BeginKmlNode(aWriter, QStringLiteral("LineString"));
    const int code = TCoordinatesGeometry::SaveAsKML(aWriter);
    aWriter.EndNode();
    return code;
}

void TMultiGeometry::Reset()
{
    TGeometry::Reset();
    fGeometryList.clear();
}

int TMultiGeometry::StyleFactory(TPlaceMark &aPlaceMark, const std::shared_ptr<ICadModelEntity> &aEntity)
{
    // Each member stands in as the placemark's geometry for a moment, so that nested
    // multi-geometries add their members' classes too.
    std::unique_ptr<TGeometry> own = std::move(aPlaceMark.fGeometry);
    // The local pointer now owns this very multi-geometry, which the placemark held when it called
    // in. Without that, the first assignment below would destroy the object whose list is being
    // walked.
    for (auto &member : fGeometryList) {
        aPlaceMark.fGeometry = std::move(member);
        aPlaceMark.StyleFactory(aEntity);
        // The member must go back before the next turn, or the list would keep an empty pointer
        // and SaveAsKML would dereference it.
        member = std::move(aPlaceMark.fGeometry);
    }
    aPlaceMark.fGeometry = std::move(own);
    return 0;
}

int TMultiGeometry::SaveAsKML(TXMLStringWriter &aWriter)
{
    BeginKmlNode(aWriter, QStringLiteral("MultiGeometry"));
    int code = 0;
    for (auto &member : fGeometryList) {
        // Members may be multi-geometries themselves and nest their nodes here. The first failing
        // member stops the loop, but the MultiGeometry node is still ended and the code handed to
        // the caller.
        code = member->SaveAsKML(aWriter);
        if (code != 0)
            break;
    }
    aWriter.EndNode();
    return code;
}

// ---------------------------------------------------------------------------------------------
// Styles

bool TStyle::Equals(const TStyle &aStyle) const
{
    // Compares the class only. The derived versions call this first, because their casts depend on
    // it.
    return StyleClass() == aStyle.StyleClass();
}

void TColorStyle::Reset()
{
    TStyle::Reset();
    fColor.Init(0xFFFFFF);
    fColorMode = TColorModeEnum::cmNormal;
}

bool TColorStyle::Equals(const TStyle &aStyle) const
{
    if (!TStyle::Equals(aStyle))
        return false;
    // The cast rests on the class check just passed: styles with the same StyleClass are taken to
    // be of the same type.
    const auto &o = static_cast<const TColorStyle &>(aStyle);
    return fColor.Equals(o.fColor) && fColorMode == o.fColorMode;
}

int TColorStyle::SaveAsKML(TXMLStringWriter &aWriter)
{
    // The text holds opacity as well as colour, so a white that differs from the default only in
    // its opacity is still written.
    const QString color = fColor.AsString();
    if (color != OpaqueWhiteText())
        aWriter.BeginEndNode(QStringLiteral("color"), color);
    // KML knows two modes and "normal" is its default, so any other value is written as "random".
    if (fColorMode != TColorModeEnum::cmNormal)
        aWriter.BeginEndNode(QStringLiteral("colorMode"), QStringLiteral("random"));
    return 0;
}

void TLineStyle::Reset()
{
    TColorStyle::Reset();
    // SaveAsKML leaves out a width of 1.0, KML's default. Changing the value here alone would not
    // make readers draw a different width; the test there has to match what a reader assumes.
    fWidth = 1.0;
    fOuterColor.Init(0xFFFFFF);
    fOuterWidth = 0.0;
    fPhysicalWidth = 0.0;
    fLabelVisibility = false;
}

bool TLineStyle::Equals(const TStyle &aStyle) const
{
    if (!TColorStyle::Equals(aStyle))
        return false;
    const auto &o = static_cast<const TLineStyle &>(aStyle);
    // Numbers are compared exactly, without a tolerance: widths 1.0 and 1.001 make two different
    // styles.
    return fOuterColor.Equals(o.fOuterColor) && fWidth == o.fWidth && fOuterWidth == o.fOuterWidth &&
           fPhysicalWidth == o.fPhysicalWidth && fLabelVisibility == o.fLabelVisibility;
}

int TLineStyle::SaveAsKML(TXMLStringWriter &aWriter)
{
    aWriter.BeginNode(QStringLiteral("LineStyle"));
    TColorStyle::SaveAsKML(aWriter);
    if (fWidth != 1.0)
        aWriter.BeginEndNode(QStringLiteral("width"), KmlNumber(fWidth));
    if (fOuterColor.AsString() != OpaqueWhiteText())
        aWriter.BeginEndNode(KmlExtPrefix + QStringLiteral("outerColor"), fOuterColor.AsString());
    if (fOuterWidth != 0.0)
        aWriter.BeginEndNode(KmlExtPrefix + QStringLiteral("outerWidth"), KmlNumber(fOuterWidth));
    if (fPhysicalWidth != 0.0)
        aWriter.BeginEndNode(KmlExtPrefix + QStringLiteral("physicalWidth"), KmlNumber(fPhysicalWidth));
    if (fLabelVisibility)
        aWriter.BeginEndNode(KmlExtPrefix + QStringLiteral("labelVisibility"), QStringLiteral("1"));
    aWriter.EndNode();
    return 0;
}

void TIconStyle::Reset()
{
    TColorStyle::Reset();
    fScale = 0.0;
    fHeading = 0.0;
    fIcon.clear();
    // Half and half as fractions is the middle of the icon. SaveAsKML writes no hotSpot for
    // exactly this combination.
    fHSpotX = 0.5;
    fHSpotY = 0.5;
    fHSpotXFraction = THSpotFractionEnum::hsFraction;
    fHSpotYFraction = THSpotFractionEnum::hsFraction;
}

bool TIconStyle::Equals(const TStyle &aStyle) const
{
    if (!TColorStyle::Equals(aStyle))
        return false;
    const auto &o = static_cast<const TIconStyle &>(aStyle);
    return fScale == o.fScale && fHeading == o.fHeading && fHSpotX == o.fHSpotX && fHSpotY == o.fHSpotY &&
           fIcon == o.fIcon && fHSpotXFraction == o.fHSpotXFraction && fHSpotYFraction == o.fHSpotYFraction;
}

int TIconStyle::SaveAsKML(TXMLStringWriter &aWriter)
{
    aWriter.BeginNode(QStringLiteral("IconStyle"));
    TColorStyle::SaveAsKML(aWriter);
    // The default scale 0 hides the icon, so that a text shows only its label.
    if (fScale != 1.0)
        aWriter.BeginEndNode(QStringLiteral("scale"), KmlNumber(fScale));
    if (fHeading != 0.0)
        aWriter.BeginEndNode(QStringLiteral("heading"), KmlNumber(fHeading));
    if (!fIcon.isEmpty()) {
        aWriter.BeginNode(QStringLiteral("Icon"));
        aWriter.BeginEndNode(QStringLiteral("href"), fIcon);
        aWriter.EndNode();
    }
    // One differing part brings out all four attributes, since a number means nothing without its
    // unit: x 0.5 is the middle as a fraction but half a pixel in pixels. Moving only y to 0 still
    // writes x as 0.5 with "fraction".
    if (fHSpotX != 0.5 || fHSpotY != 0.5 || fHSpotXFraction != THSpotFractionEnum::hsFraction ||
        fHSpotYFraction != THSpotFractionEnum::hsFraction)
        aWriter.BeginEndNode(QStringLiteral("hotSpot"), QString(),
                             TXmlAttributes{{QStringLiteral("x"), KmlNumber(fHSpotX)},
                                            {QStringLiteral("y"), KmlNumber(fHSpotY)},
                                            {QStringLiteral("xunits"), HSpotText(fHSpotXFraction)},
                                            {QStringLiteral("yunits"), HSpotText(fHSpotYFraction)}});
    aWriter.EndNode();
    return 0;
}

void TLabelStyle::Reset()
{
    TColorStyle::Reset();
    // This is not the 1.0 that SaveAsKML leaves out, so a label style that was only reset still
    // writes its scale.
    fScale = 0.9;
}

bool TLabelStyle::Equals(const TStyle &aStyle) const
{
    // The base comparison must stay on the left: it checks the class before the cast is evaluated.
    return TColorStyle::Equals(aStyle) && fScale == static_cast<const TLabelStyle &>(aStyle).fScale;
}

int TLabelStyle::SaveAsKML(TXMLStringWriter &aWriter)
{
    aWriter.BeginNode(QStringLiteral("LabelStyle"));
    TColorStyle::SaveAsKML(aWriter);
    if (fScale != 1.0)
        aWriter.BeginEndNode(QStringLiteral("scale"), KmlNumber(fScale));
    aWriter.EndNode();
    return 0;
}

// The caller owns the new style. Label is the fallback, so a class added to the enumeration
// without a case here would silently give a label style.
std::unique_ptr<TStyle> CreateStyle(TStyleClass aStyleClass)
{
    switch (aStyleClass) {
    case TStyleClass::LineStyle: return std::make_unique<TLineStyle>();
    case TStyleClass::IconStyle: return std::make_unique<TIconStyle>();
    case TStyleClass::LabelStyle: break;
    }
    return std::make_unique<TLabelStyle>();
}

TStyleBox::TStyleBox()
{
    // A process-wide serial number keeps identifiers unique even where addresses repeat.
    static QAtomicInteger<quint32> serial(0);
    // The add returns the old count, hence the + 1: the first box is "00000001" and the 26th
    // "0000001A". Relaxed ordering is enough, as only the uniqueness of the number matters and no
    // other data is published with it.
    fName = QStringLiteral("%1").arg(serial.fetchAndAddRelaxed(1) + 1, 8, 16, QLatin1Char('0')).toUpper();
}

TStyleBox::TStyleBox(const std::vector<TStyleClass> &aListStyleClass) : TStyleBox()
{
    // One style per entry in the order given; a class listed twice gives two styles. The delegated
    // constructor has already set the name.
    for (TStyleClass c : aListStyleClass)
        fStyles.push_back(CreateStyle(c));
}

// Takes ownership and returns the box so that calls can be chained. The pointer must not be null,
// since IsEqual and SaveAsKML dereference every entry.
TStyleBox &TStyleBox::Add(std::unique_ptr<TStyle> aStyle)
{
    fStyles.push_back(std::move(aStyle));
    return *this;
}

// Looks up each style of this box by its class in the other one, so the order of the styles does
// not matter. The names are not compared: they differ for every newly made box, and comparing them
// would keep boxes with the same styles from matching.
bool TStyleBox::IsEqual(const TStyleBox &aStyleBox) const
{
    for (const auto &mine : fStyles) {
        const auto other = std::find_if(aStyleBox.fStyles.begin(), aStyleBox.fStyles.end(),
                                        [&](const auto &s) { return s->StyleClass() == mine->StyleClass(); });
        if (other == aStyleBox.fStyles.end() || !mine->Equals(**other))
            return false;
    }
    return true;
}

int TStyleBox::SaveAsKML(TXMLStringWriter &aWriter)
{
    // An empty box writes no Style node, so its name must not be used as a style reference.
    if (fStyles.empty())
        return 0;
    // The name becomes the identifier that a feature's styleUrl has to repeat after its "#".
    aWriter.BeginNode(QStringLiteral("Style"), QString(), TXmlAttributes{{QStringLiteral("id"), fName}});
    int code = 0;
    for (auto &style : fStyles)
        code = style->SaveAsKML(aWriter);
    if (code == 0)
        aWriter.EndNode();
    return code;
}

} // namespace kml
