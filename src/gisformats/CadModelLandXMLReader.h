// Reads a LandXML file into a CAD-model document: every terrain surface becomes triangular 3D
// faces on a layer named after the surface; every road alignment becomes a 2D polyline of its
// horizontal geometry (lines, arcs and clothoids) on a layer named after it, plus, for each of
// its vertical profiles, a 3D polyline that follows the horizontal geometry at the profile's
// elevations (circular and parabolic vertical curves included) on a layer named after the
// profile. The file is pulled node by node; coordinates in LandXML come northing first, and the
// reader puts the easting into X.
//
// A broken file, or data that cannot stand (a face naming a point the surface lacks, a point
// defined twice), ends the reading with an error that names the element and the line; what
// was read until then stays in the document. Geometry that is not drawn (an unknown spiral or
// curve kind, a profile beyond its alignment) is reported as a warning with element and line.
#pragma once

#include "CadModelIntf.h"

#include <QIODevice>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TXmlSaxReader;
struct TLandXmlReaderState;

/// \brief The LandXML reader.
class TCadModelLandXMLReader
{
public:
    /// \brief A reader that adds to document's model space.
    explicit TCadModelLandXMLReader(const std::shared_ptr<ICadModelDocument> &document);
    ~TCadModelLandXMLReader();
    TCadModelLandXMLReader(const TCadModelLandXMLReader &) = delete;
    TCadModelLandXMLReader &operator=(const TCadModelLandXMLReader &) = delete;

    /// \brief Reads the file; false with ErrorText() when it cannot be opened, is broken or
    /// holds data that cannot stand. Entities read before a fault stay in the document.
    bool ReadFile(const QString &aPath);
    /// \brief The same from an open stream; aName names it in messages.
    bool ReadStream(QIODevice *aStream, const QString &aName);
    /// \brief Why the last ReadFile failed, with the file, the element and the line.
    const QString &ErrorText() const noexcept { return FErrorText; }
    /// \brief What was not drawn, one line each, starting with the file and the line.
    const QStringList &Warnings() const noexcept { return FWarnings; }
    /// \brief Faces added by the last ReadFile.
    qint64 FaceCount() const noexcept { return FFaceCount; }

    /// \brief Greatest chord deviation (metres) where vertical curves become line segments.
    double VerticalArcPrecision = 0.001;
    /// \brief Greatest chord deviation where horizontal arcs of 3D polylines become segments
    /// (and where clothoids are drawn as polylines).
    double HorizontalArcPrecision = 0.01;
    /// \brief Keep horizontal arcs of 3D alignment polylines as bulges.
    bool PolyArc3dSupported = false;

private:
    friend struct TLandXmlReaderState;
    bool Guarded(const QString &aName, const std::function<bool()> &aRead);
    bool Read(TXmlSaxReader &aReader, const QString &aName);
    std::shared_ptr<ICadModelDocument> FDocument;
    QString FErrorText;
    QStringList FWarnings;
    qint64 FFaceCount = 0;
};
