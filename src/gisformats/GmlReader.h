// The GML reader: turns a GML file of any application schema (a WFS answer, a county cadastral
// export, a base-map file) into CAD-model entities in one forward pass, without a document tree.
//
// Every feature of the collection becomes one entity (or a complex of entities): its handle is
// the feature's gml:id, its layer is named after the feature type and its extended-data string
// carries the feature's properties as an attribute string:
//   GNt=<prefix>;GOn=<type>;<property>=<value>;<property>(<xml attributes>)=<value>;...
// nested elements in "(...)", repeated siblings as "v1|v2", and a geometry property as
// "$geom=(id=<gml:id>;class=<prefix>:<name>)". Values are escaped (KvEscape).
//
// Geometries are elements of the GML namespace (any prefix): points become block references,
// curves polylines, polylines with bulges, arcs or circles, surfaces closed polylines with their
// holes. The reader transforms nothing: it only decides whether the file lists northing or
// easting first, from the srsName, the coordinate-system catalogue and an optional reference
// point, and asks the user when the data cannot tell (unless asking is off).
#pragma once

#include "CadModelIntf.h"
#include "CrsAxisOrder.h"

#include <QString>

#include <atomic>
#include <unordered_map>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QIODevice;
class TXmlSaxReader;
class ICadModelComplexEntity;

/// \brief Receives one description text of the feature collection.
using TDescriptionReadEvent = std::function<void(const QString &Descriptionstring)>;

/// \brief Reads GML files into CAD-model entities.
class TCadModelGmlReader
{
public:
    /// \brief Features go to the document's model space.
    explicit TCadModelGmlReader(const std::shared_ptr<ICadModelDocument> &aDocument);
    /// \brief Features go to aEntities.
    explicit TCadModelGmlReader(const std::shared_ptr<ICadModelEntities> &aEntities);
    ~TCadModelGmlReader();
    TCadModelGmlReader(const TCadModelGmlReader &) = delete;
    TCadModelGmlReader &operator=(const TCadModelGmlReader &) = delete;

    /// \brief The reference point of the axis-order decision, in CAD order (x easting, y northing).
    void SetReferenceCSPoint(double x, double y);

    /// \brief Reads the whole file into the target collection. EXmlReadError when it cannot be
    /// opened (nothing read). A malformed file keeps the features completed before the fault and
    /// leaves the fault's line in errorLineNumber and its description in ErrorText. True when
    /// the file was read to its end without error.
    bool ReadFile(const QString &aPath);
    /// \brief The same from an open stream (not owned); aName names it in messages.
    bool ReadStream(QIODevice *aStream, const QString &aName);

    /// \name Decided or given per file (carried over to the next file unless reset)
    ///@{
    /// The axis order is still to be decided.
    bool gmlCsNotChecked = true;
    /// The first srsName of the file, normalised ("EPSG:2180").
    QString gmlCs;
    /// The file's coordinates are northing first (geodetic order).
    bool GM_GeoCS = false;
    ///@}

    /// \name Options, set between construction and ReadFile
    ///@{
    /// A feature without recognised geometry still yields an entity without geometry (kind 255).
    bool AllowUnknownEntities = false;
    /// GML elements without gml:id are still tried as geometries.
    bool AllowGmlGeometriesWithEmptyGmlID = false;
    /// The user may be asked for the axis order when the data cannot tell.
    bool AllowAskForAxisOrder = true;
    /// Block name of point features.
    QString DefaultSymbolName = QStringLiteral("DOT");
    double DefaultLineTypeScale = 1.0;
    double DefaultSymbolScale = 1.0;
    /// Property names without their namespace prefix.
    bool RemovePrefixFromElementName = true;
    /// XML attribute names without their prefix.
    bool RemovePrefixFromAttributeName = true;
    /// Association properties keep their xlink:href target as value.
    bool ConvertHrefToValue = true;
    /// XML attributes inside an attribute string: 1 as name="value" separated by blanks,
    /// 2 as name=value separated by ";".
    int XDataFormatVersion = 2;
    /// Several point members of one feature are joined into one polyline.
    bool ConvertMultiPointToPolyline = false;
    /// Prefix of every layer name.
    QString LayerPrefix;
    TDescriptionReadEvent OnDescriptionReadEvent;
    /// Called after each feature of the collection is complete (its entities are in the target
    /// collection): a caller that processes features as they come may take them out of it here.
    std::function<void()> OnFeatureRead;
    /// \brief During a read, how far it has got through the input (0 to 1); -1 outside a read
    /// or when the input's size is not known.
    double InputFraction() const;
    ///@}

    /// \brief Line of the XML error that ended the last read; 0 after a complete read.
    quint32 errorLineNumber = 0;
    /// \brief The error that ended the last read, naming the file and the line; empty when none.
    QString ErrorText;
    /// \brief The axis order could not be decided and nobody was asked: the current order
    /// (GM_GeoCS) was kept.
    bool AxisOrderUndecided = false;
    /// \brief Features read so far by the running read (any thread may look).
    std::atomic<qint64> FeatureCount{0};
    /// \brief Features passed over because no geometry was recognised in them.
    qint64 FeaturesWithoutGeometry = 0;

    // Added for the axis order a user states and for files whose root is no collection.
    /// \brief The axis order the user stated (Unknown: none). A stated order stands over the
    /// srsName, the producer's description and the catalogue. Taken at construction from a
    /// TGmlStatedAxisOrderScope when one is open on this thread.
    TCrsAxisOrder StatedAxisOrder = TCrsAxisOrder::Unknown;
    /// \brief The first srsName fixed the axis order (a URN, an opengis.net/def/crs address or
    /// the old epsg.xml# form).
    bool AxisOrderFromSrsName = false;
    /// \brief Feature member elements (featureMember, member, featureMembers) met by the last read.
    qint64 MemberElements = 0;
    /// \brief The root element's qualified name when the last read met content under the root
    /// but no feature member element in it (nothing could be read); empty otherwise.
    QString RootWithoutMembers;

    // Malformed geometry, counted apart from features without geometry.
    /// \brief Geometries refused because they break their rule: a coordinate list of the wrong
    /// length or with text for a number, a line of one point, a ring of two, an arc of points
    /// on a line. A feature left without geometry by them is not one of FeaturesWithoutGeometry.
    qint64 InvalidGeometries = 0;
    /// \brief The lines of the first of them (at most InvalidGeometryLinesKept).
    std::vector<quint32> InvalidGeometryLines;
    static constexpr size_t InvalidGeometryLinesKept = 10;

private:
    bool ReadFromReader(TXmlSaxReader &aReader);
    void ReadFeatureCollection();
    void ReadFeature();
    void ReadMemberList(quint32 aDepth);
    using TMembers = std::vector<std::shared_ptr<ICadModelEntity>>;
    void ReadElement(TMembers &aCollection, bool aNested, std::string &aName, std::string &aAttributes,
                     int aDimension);
    void AddFeatureEntity(const std::shared_ptr<ICadModelEntity> &aEntity, const std::string &aId,
                          std::string_view aLocalName, const std::string &aXData);
    bool ReadGmlGeometry(std::string_view aLocalName, quint32 aDepth, int aDimension,
                         std::shared_ptr<ICadModelEntity> &aEntity);
    bool NextChildElement(quint32 aDepth);
    bool ReadChildElementGeometry(int aDimension, std::shared_ptr<ICadModelEntity> &aEntity);
    std::shared_ptr<ICadModelEntity> ReadGeometryMembers(quint32 aDepth, int aDimension, int aJoin);
    std::shared_ptr<ICadModelEntity> ReadChildGeometry(quint32 aDepth, int aDimension);
    std::shared_ptr<ICadModelEntity> ReadPolygon(quint32 aDepth, int aDimension);
    std::shared_ptr<ICadModelEntity> ReadArcByCenterPoint(quint32 aDepth, int aDimension);
    int ReadCoordinates(TCadPoint3DArray &aPoints, std::string &aName, int aDimension);
    bool ParseNumbers(std::string_view aText, std::vector<double> &aNumbers) const;
    int AddTuples(TCadPoint3DArray &aPoints, const std::vector<double> &aNumbers, int aDimension);
    void CheckListAxisOrder(TCadPoint3DArray &aPoints, size_t aFirstNew);
    void SetGmlCs(const QString &aValue);
    void ApplyStatedAxisOrder();
    bool CheckAxisOrder(TCadPoint3D &aPoint);
    void SkipToEnd(quint32 aDepth);
    std::shared_ptr<ICadModelEntity> MakePointEntity(const TCadPoint3D &aPoint);
    template<typename TEntity>
    std::shared_ptr<TEntity> Created(const std::shared_ptr<TEntity> &aEntity);

    std::shared_ptr<ICadModelEntities> fEntities;
    // A list without document whose creators make the entities: they come from the model's
    // entity memory, which costs far fewer page faults than one heap block each.
    std::shared_ptr<ICadModelEntities> fFactory;
    QString RecentPointDescription;
    double fReferenceCsPointX = 1e20;
    double fReferenceCsPointY = 0;
    TXmlSaxReader *Reader = nullptr;
    // Scratch buffers reused for every coordinate list.
    std::vector<double> fNumbers;
    TCadPoint3DArray fPoints;
    // Layer names by feature type: one shared text for all features of a type.
    struct TNameHash {
        using is_transparent = void;
        size_t operator()(std::string_view aName) const noexcept { return std::hash<std::string_view>()(aName); }
    };
    std::unordered_map<std::string, QString, TNameHash, std::equal_to<>> fLayerNames;

    // Malformed geometry (GmlReaderGeometry.cpp).
    void NoteMalformed(quint32 aLine);
    void NoteInvalidGeometry(quint32 aLine);
    void ResetInvalidGeometries();
    int AddPosition(TCadPoint3DArray &aPoints, const std::vector<double> &aNumbers, quint32 aLine);
    int ReadCoord(TCadPoint3DArray &aPoints);
    // Line of the first malformed coordinate element of the geometry being read; 0 when none.
    quint32 fMalformedLine = 0;
};

/// \brief True when aUri is a namespace of GML (2, 3.1, 3.2 and later).
bool IsGmlNamespaceUri(std::string_view aUri);

/// \brief An srsName as the reader understands it.
struct TGmlSrsName {
    /// The system, normalised: "EPSG:2180" for every EPSG form, "AUTHORITY:code" for other URNs
    /// and addresses, else the value as written.
    QString System;
    /// The value names its axis order: a URN (urn:ogc:def:crs:..., urn:x-ogc:def:crs:...) or an
    /// opengis.net/def/crs address means the order of the system's definition; the old
    /// .../gml/srs/epsg.xml#code form means easting first. A short "EPSG:2180" names none:
    /// files are written in both orders under it.
    bool NamesAxisOrder = false;
    /// The old epsg.xml# form (always easting first).
    bool EastingFirstForm = false;
};

/// \brief Parses an srsName value.
TGmlSrsName ParseGmlSrsName(const QString &aValue);

/// \brief The system named by the first srsName of a GML file, normalised as ParseGmlSrsName
/// does; looks at no more than aMaxElements elements. Empty when none is found or the file
/// cannot be read.
QString FindGmlSrsName(const QString &aPath, int aMaxElements = 20000);

/// \brief While it lives, GML readers created on this thread take aOrder as the stated axis
/// order (for readers created deep inside an import that takes no such option).
class TGmlStatedAxisOrderScope
{
public:
    explicit TGmlStatedAxisOrderScope(TCrsAxisOrder aOrder);
    ~TGmlStatedAxisOrderScope();
    TGmlStatedAxisOrderScope(const TGmlStatedAxisOrderScope &) = delete;
    TGmlStatedAxisOrderScope &operator=(const TGmlStatedAxisOrderScope &) = delete;
    /// \brief The order of the innermost open scope on this thread; Unknown when none.
    static TCrsAxisOrder Current();

private:
    TCrsAxisOrder FPrevious;
};
