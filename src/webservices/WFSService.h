// A small client model of an OGC Web Feature Service: the capabilities document of a service
// (read from a file or downloaded), its identification, its operations with their GET and POST
// addresses and allowed parameter values, the feature types it offers with their coordinate
// systems and extents, and the GetFeature request addresses built from them. The county
// cadastral download reads a county's registry service through it.
//
// Capabilities are read with the program's XML pull reader: no DTD, no entity, nothing outside
// the given input. A document that is no XML, or that names an operation or a parameter twice,
// raises EWFSServiceException naming the file and the line.
#pragma once

#include "CadTypes.h"
#include "SysErrors.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <utility>
#include <vector>

class QIODevice;

/// \brief The capabilities of one WFS and the builder of its GetFeature requests.
class TWFSService
{
public:
    enum class TVersion { verUnknown, ver1, ver11, ver13, ver2 };
    enum class TBBoxType { bbXY, bbYX };

    /// \brief The two numbers of a corner text as written (WGS84 extents: longitude, latitude).
    struct TBoundingBoxPoint
    {
        double First = 0;
        double Second = 0;
    };

    /// \brief Loading errors (an unknown source, a document that cannot be read).
    class EWFSServiceException : public Exception
    {
    public:
        using Exception::Exception;
    };
    /// \brief Request-building errors.
    class EWFSServiceBuilder : public Exception
    {
    public:
        using Exception::Exception;
    };

    class TNode;

    /// \brief One operation of "ows:OperationsMetadata".
    class TOperation
    {
    public:
        explicit TOperation(const TNode &aNode);
        const QString &Name() const { return fName; }
        const QString &URLHttpGET() const { return fURLHttpGET; }
        const QString &URLHttpPost() const { return fURLHttpPost; }
        /// \brief The allowed values of a parameter; null when the name is unknown.
        const QStringList *GetParamValues(const QString &aParamName) const;
        /// \brief The parameter names in document order.
        QStringList ParamList() const;

    private:
        QString fName;
        QString fURLHttpGET;
        QString fURLHttpPost;
        std::vector<std::pair<QString, QStringList>> fParams;
    };

    /// \brief One offered feature type.
    class TFeatureType
    {
    public:
        explicit TFeatureType(const TNode &aNode);
        const QString &Name() const { return fName; }
        /// \brief The title; for an empty one the part of the name after its first ":" (not at
        /// the first character).
        QString Title() const;
        /// \brief The default system, else the first other one, else empty.
        QString DefaultCRS() const;
        /// \brief The first of the type's systems that names EPSG 2180, else empty.
        QString CRS2180() const;
        const QStringList &OtherCRS() const { return fOtherCRS; }
        const TBoundingBoxPoint &BoundingBoxLowerCorner() const { return fBoundingBoxLowerCorner; }
        const TBoundingBoxPoint &BoundingBoxUpperCorner() const { return fBoundingBoxUpperCorner; }
        const QStringList &OutputFormats() const { return fOutputFormats; }
        /// \brief The text of "MetadataURL" (a description of the data, never a request address).
        const QString &URL() const { return fURL; }

    private:
        QString fName;
        QString fTitle;
        QStringList fOtherCRS;
        QString fDefaultCRS;
        TBoundingBoxPoint fBoundingBoxLowerCorner;
        TBoundingBoxPoint fBoundingBoxUpperCorner;
        QStringList fOutputFormats;
        QString fURL;
    };

    TWFSService();
    ~TWFSService();
    TWFSService(const TWFSService &) = delete;
    TWFSService &operator=(const TWFSService &) = delete;

    /// \brief Loads the capabilities from an existing file, or downloads them from an http(s)
    /// address (a failed download leaves the service as it was). Anything else raises
    /// EWFSServiceException "Nierozpoznane źródło.".
    void LoadFrom(const QString &aSource);
    /// \brief Loads the capabilities from a stream; aName names the input in errors.
    void LoadFromStream(QIODevice *aStream, const QString &aName);

    const std::vector<std::unique_ptr<TFeatureType>> &FeatureTypeList() const { return fFeatureTypeList; }
    /// \brief The operation of that name, or null.
    TOperation *Operation(const QString &aName) const;
    /// \brief The operations' names in document order.
    QStringList OperationNames() const;
    /// \brief The allowed values of a service parameter; null when unknown.
    const QStringList *Parameter(const QString &aName) const;

    const QString &Title() const { return fTitle; }
    const QString &Description() const { return fDescription; }
    const QString &ServiceTypeVersion() const { return fServiceTypeVersion; }

    /// \brief Appends the allowed values of the service parameter "version"; true when there was
    /// at least one.
    bool GetVersions(QStringList &aList) const;
    TVersion Version() const;
    QString DefaultVersion() const;
    /// \brief Stored when not empty and the service has no "version" parameter or allows it.
    void SetDefaultVersion(const QString &aValue);
    TBBoxType BBoxTypeOriginal() const;
    TBBoxType BBoxType() const { return fBBoxType; }
    void SetBBoxType(TBBoxType aValue) { fBBoxType = aValue; }
    /// \brief The operation named "GetCapabilities" (any case), or null.
    TOperation *GetCapabilities() const;

    /// \brief True when the file is an "ows:ExceptionReport"; aResultDescription gets its first
    /// exception text. A missing file gives false and "File not Exists.".
    static bool CheckException(const QString &aFileName, QString &aResultDescription);

    /// \name Request building: each call returns the service.
    ///@{
    TWFSService &BeginRequestBuilder(TOperation *aRequest, const QString &aVersion, const QString &aCRS);
    TWFSService &BeginRequestBuilder(TOperation *aRequest, TFeatureType *aFeatureType);
    TWFSService &RequestBuilderFuture(TFeatureType *aFeatureType);
    TWFSService &RequestBuilderNameSpace(const QString &aNameSpace);
    /// \brief Adds aPrefix + "bbox" for the rectangle (X easting, Y northing in the request's
    /// system). When the first chosen feature type has a WGS84 extent, the rectangle is taken into
    /// WGS84 and must lie inside it, else EWFSServiceBuilder says it lies outside.
    TWFSService &RequestBuilderBBox(const TCadRect3D &aBBox, bool aSwitchCorner, const QString &aPrefix);
    TWFSService &RequestBuilderAdd(const QString &aName, const QString &aValue);
    ///@}
    /// \brief The GetFeature address of the request being built.
    QString RequestBuild();
    /// \brief The namespace declarations collected for the request.
    const QStringList &RequestNameSpaces() const { return fBldNameSpaces; }

    /// \name Rewriting a finished request.
    ///@{
    static QString ChangeRequestCRS(const QString &aRequest, const QString &aNewCrs);
    static QString ChangeRequestBBox(const QString &aRequest, const TCadRect3D &aBBox, bool aSwitchCorner,
                                     const QString &aPrefix);
    /// \brief aJsonData "1": switched corners, no prefix; else a JSON object with the Boolean
    /// "CheckBoxSwitchBBox" and the string "bboxPrefix".
    static QString ChangeRequestBBox(const QString &aRequest, const TCadRect3D &aBBox, const QString &aJsonData);
    ///@}

    /// \brief The bounding-box text (12 significant digits, point as separator).
    static QString BBoxText(const TCadRect3D &aBBox, bool aSwitchCorner);
    /// \brief True when the name holds "EPSG:" after its first character and ":2180" after that.
    static bool NamesEpsg2180(const QString &aCrs);

private:
    void ReadDocument(const TNode &aRoot, const QString &aName);

    std::vector<std::unique_ptr<TFeatureType>> fFeatureTypeList;
    std::vector<std::unique_ptr<TOperation>> fOperations;
    std::vector<std::pair<QString, QStringList>> fParameters;
    QString fDefaultVersion;
    QString fTitle;
    QString fDescription;
    QString fServiceTypeVersion;
    TBBoxType fBBoxType = TBBoxType::bbXY;

    TOperation *fBldRequest = nullptr;
    QString fBldVersion;
    QString fBldCRS;
    std::vector<TFeatureType *> fBldTypeNames;
    std::vector<std::pair<QString, QString>> fBldAdditions;
    QStringList fBldNameSpaces;
};
