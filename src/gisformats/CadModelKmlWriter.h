// Export of CAD-model entities to KML for Google Earth and other KML viewers.
//
// A small object model of the KML elements the program writes (placemarks with point,
// line-string and multi-geometry geometries; shared styles of line, icon and label sub-styles),
// each object writing itself through TXMLStringWriter, and the writer that fills it from
// entities: every entity becomes a placemark in WGS 84 longitude and latitude with a shared
// style from its colour and lineweight, and the document holds one folder per CAD layer.
#pragma once

#include "CadModelIntf.h"
#include "XMLStringWriter.h"

#include <QHash>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class ICoordinateTransformer;
class TXMLStringWriter;

namespace kml {

/// \brief A longitude, latitude (degrees) and altitude (metres).
struct TCoordinate {
    double lon = 0.0;
    double lat = 0.0;
    double alt = 0.0;
    void Init(double aLon, double aLat, double aAlt)
    {
        lon = aLon;
        lat = aLat;
        alt = aAlt;
    }
    /// \brief "lon,lat,alt" with ten decimals and a point; an altitude of exactly 0 as "0.0".
    QString AsString() const;
};

/// \brief An RGB colour (red in the lowest byte) with an opacity (255 opaque).
struct TTransparentColor {
    quint32 Color = 0xFFFFFF;
    quint8 Opacity = 255;
    void Init(quint32 aColor)
    {
        Color = aColor & 0xFFFFFF;
        Opacity = 255;
    }
    /// \brief Eight uppercase hexadecimal digits in KML's aabbggrr order.
    QString AsString() const;
    bool Equals(const TTransparentColor &aData) const { return Color == aData.Color && Opacity == aData.Opacity; }
};

enum class TAltitudeModeEnum { amClampToGround, amRelativeToGround, amAbsolute };
enum class TColorModeEnum { cmNormal, cmRandom };
enum class THSpotFractionEnum { hsPixels, hsFraction, hsInsetPixels };

/// \brief The kinds of sub-style; a style box holds at most one of each in practice.
enum class TStyleClass { LineStyle, IconStyle, LabelStyle };

/// \brief Any KML object: an identifier.
class TKMLObject
{
public:
    using TOnLog = std::function<void(const QString &)>;
    virtual ~TKMLObject() = default;
    /// \brief Back to the defaults of the class.
    virtual void Reset();
    const QString &id() const noexcept { return fId; }

    QString fId;
    TOnLog fOnLog;

protected:
    /// \brief Opens aElement with the attribute id when the identifier is set.
    void BeginKmlNode(TXMLStringWriter &aWriter, const QString &aElement) const;
};

class TGeometry;

/// \brief A feature: name, visibility and the other texts a KML feature carries.
class TFeature : public TKMLObject
{
public:
    TFeature() { TFeature::Reset(); }
    /// \brief The defaults; the identifier, name and layer name keep their values.
    void Reset() override;
    /// \brief Adds the style classes this feature needs; the base adds none.
    virtual int StyleFactory(const std::shared_ptr<ICadModelEntity> &aEntity);
    /// \brief Writes the feature's content elements.
    virtual int SaveAsKML(TXMLStringWriter &aWriter);
    void AddStyleClass(TStyleClass aStyleClass);

    const QString &Name() const noexcept { return fName; }
    bool Visibility() const noexcept { return fVisibility; }
    const QString &StyleUrl() const noexcept { return fStyleUrl; }
    const QString &CadModelLayerName() const noexcept { return fCadModelLayerName; }
    const std::vector<TStyleClass> &StyleClasses() const noexcept { return fStyleClasses; }

    QString fName;
    bool fVisibility = true;
    bool fOpen = false;
    QString fAuthor;
    QString fLink;
    QString fPhoneNumber;
    QString fSnippet;
    QString fDescription;
    QString fStyleUrl;
    QString fStyleSelector;
    QString fCadModelLayerName;
    std::vector<TStyleClass> fStyleClasses;
};

/// \brief A geometry of a placemark.
class TGeometry : public TKMLObject
{
public:
    virtual int SaveAsKML(TXMLStringWriter &aWriter) = 0;
};

/// \brief A placemark: a feature with one geometry (which it owns).
class TPlaceMark : public TFeature
{
public:
    TPlaceMark() { TPlaceMark::Reset(); }
    void Reset() override;
    /// \brief Label and icon style for a point, line style for a line string, the union of the
    /// members' classes (first seen first) for a multi-geometry. Requires a geometry.
    int StyleFactory(const std::shared_ptr<ICadModelEntity> &aEntity) override;
    int SaveAsKML(TXMLStringWriter &aWriter) override;
    TGeometry *Geometry() const noexcept { return fGeometry.get(); }

    std::unique_ptr<TGeometry> fGeometry;
};

/// \brief A geometry made of coordinates.
class TCoordinatesGeometry : public TGeometry
{
public:
    void Reset() override;
    /// \brief The content: extrude, altitude mode and the coordinates.
    int SaveAsKML(TXMLStringWriter &aWriter) override;
    const std::vector<TCoordinate> &Coordinates() const noexcept { return fCoordinates; }

    std::vector<TCoordinate> fCoordinates;
    bool fExtrude = false;
    TAltitudeModeEnum fAltitudeMode = TAltitudeModeEnum::amClampToGround;
};

class TPoint : public TCoordinatesGeometry
{
public:
    TPoint() { TPoint::Reset(); }
    int SaveAsKML(TXMLStringWriter &aWriter) override;
};

/// \brief A coordinate geometry of lines; offset and tessellation are held, not written.
class TLineCoordinatesGeometry : public TCoordinatesGeometry
{
public:
    void Reset() override;
    double fAltitudeOffset = 0.0;
    bool fTessellate = false;
};

class TLineString : public TLineCoordinatesGeometry
{
public:
    TLineString() { TLineString::Reset(); }
    void Reset() override;
    int SaveAsKML(TXMLStringWriter &aWriter) override;
    int fDrawOrder = 0;
};

/// \brief A geometry of member geometries (a block reference's entities).
class TMultiGeometry : public TGeometry
{
public:
    TMultiGeometry() { TMultiGeometry::Reset(); }
    void Reset() override;
    int StyleFactory(TPlaceMark &aPlaceMark, const std::shared_ptr<ICadModelEntity> &aEntity);
    int SaveAsKML(TXMLStringWriter &aWriter) override;

    std::vector<std::unique_ptr<TGeometry>> fGeometryList;
};

/// \brief A sub-style of a shared style.
class TStyle : public TKMLObject
{
public:
    virtual TStyleClass StyleClass() const = 0;
    /// \brief Same class (and, in the derived classes, the same values).
    virtual bool Equals(const TStyle &aStyle) const;
    virtual int SaveAsKML(TXMLStringWriter &aWriter) = 0;
};

/// \brief A sub-style with a colour.
class TColorStyle : public TStyle
{
public:
    void Reset() override;
    bool Equals(const TStyle &aStyle) const override;
    /// \brief The colour content of every sub-style.
    int SaveAsKML(TXMLStringWriter &aWriter) override;

    TTransparentColor fColor;
    TColorModeEnum fColorMode = TColorModeEnum::cmNormal;
};

class TLineStyle : public TColorStyle
{
public:
    TLineStyle() { TLineStyle::Reset(); }
    TStyleClass StyleClass() const override { return TStyleClass::LineStyle; }
    void Reset() override;
    bool Equals(const TStyle &aStyle) const override;
    int SaveAsKML(TXMLStringWriter &aWriter) override;

    double fWidth = 1.0;
    TTransparentColor fOuterColor;
    double fOuterWidth = 0.0;
    double fPhysicalWidth = 0.0;
    bool fLabelVisibility = false;
};

class TIconStyle : public TColorStyle
{
public:
    TIconStyle() { TIconStyle::Reset(); }
    TStyleClass StyleClass() const override { return TStyleClass::IconStyle; }
    void Reset() override;
    bool Equals(const TStyle &aStyle) const override;
    int SaveAsKML(TXMLStringWriter &aWriter) override;

    double fScale = 0.0;
    double fHeading = 0.0;
    QString fIcon;
    double fHSpotX = 0.5;
    double fHSpotY = 0.5;
    THSpotFractionEnum fHSpotXFraction = THSpotFractionEnum::hsFraction;
    THSpotFractionEnum fHSpotYFraction = THSpotFractionEnum::hsFraction;
};

class TLabelStyle : public TColorStyle
{
public:
    TLabelStyle() { TLabelStyle::Reset(); }
    TStyleClass StyleClass() const override { return TStyleClass::LabelStyle; }
    void Reset() override;
    bool Equals(const TStyle &aStyle) const override;
    int SaveAsKML(TXMLStringWriter &aWriter) override;

    double fScale = 0.9;
};

/// \brief A new sub-style of that class with its defaults.
std::unique_ptr<TStyle> CreateStyle(TStyleClass aStyleClass);

/// \brief One shared KML Style: an ordered set of sub-styles under an identifier of 8
/// uppercase hexadecimal digits, unique among the boxes alive in the process.
class TStyleBox
{
public:
    TStyleBox();
    /// \brief One new sub-style per class, in list order.
    explicit TStyleBox(const std::vector<TStyleClass> &aListStyleClass);
    TStyleBox &Add(std::unique_ptr<TStyle> aStyle);
    /// \brief Every sub-style here finds an equal sub-style of its class in aStyleBox (one-sided).
    bool IsEqual(const TStyleBox &aStyleBox) const;
    int SaveAsKML(TXMLStringWriter &aWriter);
    const QString &Name() const noexcept { return fName; }

    std::vector<std::unique_ptr<TStyle>> fStyles;

private:
    QString fName;
};

} // namespace kml

/// \brief Exports CAD-model entities to a KML file (Google Earth).
class TCadModelGoogleKMLWriter
{
public:
    enum class TDefaultVisibility { dvDoNotChange, dvShow, dvHide };

    /// \brief aLocalToWGS84 turns drawing coordinates (easting, northing) into longitude and
    /// latitude; empty passes them unchanged (a drawing already in degrees).
    TCadModelGoogleKMLWriter(const std::shared_ptr<ICadModelDocument> &CadDoc,
                             const std::shared_ptr<ICoordinateTransformer> &LocalToWGS84);
    ~TCadModelGoogleKMLWriter();
    TCadModelGoogleKMLWriter(const TCadModelGoogleKMLWriter &) = delete;
    TCadModelGoogleKMLWriter &operator=(const TCadModelGoogleKMLWriter &) = delete;

    /// \brief One placemark per entity that can be converted; 0 when the writer then holds at
    /// least one placemark, -1 otherwise. Entities left out are counted in Skipped().
    int LoadFrom(const std::shared_ptr<ICadModelEntitiesEnumerable> &aEntities);
    /// \brief Writes the document into aStream (loading the model space first when nothing was
    /// loaded); -1 and nothing written without placemarks. EXmlWriteError when the stream fails.
    int WriteTo(QIODevice *aStream);
    /// \brief Writes the file through a temporary file that replaces it only when complete; -1
    /// (and the file untouched) without placemarks. EXmlWriteError when it cannot be written.
    int WriteTo(const QString &aFileName);
    /// \brief Writes the document's model space to KmlPath; the code of WriteTo.
    static int WriteDocument(const std::shared_ptr<ICadModelDocument> &CadDoc,
                             const std::shared_ptr<ICoordinateTransformer> &LocalToWGS84, const QString &KmlPath);

    TDefaultVisibility DefaultVisibility() const noexcept { return fDefaultVisibility; }
    void SetDefaultVisibility(TDefaultVisibility aValue) { fDefaultVisibility = aValue; }
    /// \brief Entities left out, by reason ("degenerate ellipse", "coordinates not transformed",
    /// "colour by missing layer" ...), each with its count.
    const QHash<QString, int> &Skipped() const noexcept { return fSkipped; }
    /// \brief Parts of written entities (members of a block reference or a multi-part feature,
    /// holes) that were left out, counted by reason.
    const QHash<QString, int> &PartsLeftOut() const noexcept { return fPartsLeftOut; }
    /// \brief The handles of the first entities left out (at most 20).
    const QStringList &SkippedHandles() const noexcept { return fSkippedHandles; }
    /// \brief Entities exported in a changed form (an ellipse with a sweep of 0 or less drawn as
    /// the model draws it), by reason, each with its count.
    const QHash<QString, int> &Converted() const noexcept { return fConverted; }
    int PlacemarkCount() const noexcept { return int(fEntities.size()); }

private:
    /// The document into aWriter: loads the model space when nothing was loaded; -1 without
    /// placemarks, else the first failing feature's code or 0.
    int BuildDocument(TXMLStringWriter &aWriter);
    /// \brief The geometry of one entity; aBudget bounds the members block references unfold into.
    std::unique_ptr<kml::TGeometry> CreateGeometry(const std::shared_ptr<ICadModelEntity> &aEntity, int aDepth,
                                                   int &aBudget, QString &aSkipReason);
    bool AddCoordinate(kml::TCoordinatesGeometry &aGeometry, const TCadPoint3D &aPoint);
    bool GetEntityColor(const std::shared_ptr<ICadModelEntity> &aEntity, quint32 &aColor);
    bool FillLineWidth(const std::shared_ptr<ICadModelEntity> &aEntity, double &aWidth);
    std::shared_ptr<ICadModelLayer> FindLayer(const QString &aName);
    QString FindEqualStyleBox(const kml::TStyleBox &aBox) const;
    void Skip(const QString &aReason, const QString &aHandle = QString())
    {
        ++fSkipped[aReason];
        if (!aHandle.isEmpty() && fSkippedHandles.size() < 20)
            fSkippedHandles << aHandle;
    }

    std::shared_ptr<ICadModelDocument> fCadDocument;
    std::shared_ptr<ICoordinateTransformer> fLocalToWGS84Transform;
    /// The kept style boxes in the order they were made (few: one per colour and width).
    std::vector<std::unique_ptr<kml::TStyleBox>> fStyles;
    std::vector<std::unique_ptr<kml::TFeature>> fEntities;
    bool fLoaded = false;
    TDefaultVisibility fDefaultVisibility = TDefaultVisibility::dvDoNotChange;
    QHash<QString, int> fSkipped;
    QHash<QString, int> fPartsLeftOut;
    QStringList fSkippedHandles;
    QHash<QString, int> fConverted;
};
