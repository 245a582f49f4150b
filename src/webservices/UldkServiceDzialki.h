// The blocking parcel service of the older parcel chain: the parcel at a point, the parcels
// along a line and the parcels inside a polygon, each added as an outline to an entity list.
// Points are in geodetic order (X northing, Y easting) and in the 1992 system; outlines are
// plane entities (X easting). Outlines already in the drawing are taken from it as marked
// copies instead of being downloaded, and Clean removes the copies again.
#pragma once

#include "PointListImpl.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class ICadModelEntities;
class ICadModelPolylineEntity;

/// \brief Progress of a step: a description, a flag the handler clears to cancel, the percent.
using TProgressCallbackEvent =
    std::function<void(const QString &OperationDescripton, bool &aContinue, double ProgressPercent)>;

/// \brief The parcel-location service over points, lines and polygons.
class TUldkServiceDzialki
{
public:
    TUldkServiceDzialki();

    /// Result codes.
    static constexpr int ResultOK = 0;
    static constexpr int ResultConnection = -1;
    static constexpr int ResultBadAnswer = -2;
    static constexpr int ResultCanceled = -3;
    /// Attempts after a connection failure at one place before the walk gives up.
    static constexpr int MaxRetries = 20;

    /// \brief The value of "id_localid" on outlines copied from the drawing.
    static QString MarkerId();

    void SetOriginalCoordSys(const QString &aOryginalUklWsp, const QString &aOryginalEpsg);
    void SetOnProgressUpdate(TProgressCallbackEvent aHandler) { FOnProgressUpdate = std::move(aHandler); }

    /// \brief The parcel at the first point.
    int RunInPoint(const std::shared_ptr<ICadModelEntities> &aCadModel, const TPointList &aPointList);
    /// \brief The parcels along the line; identifiers found go to aParcels when given.
    int RunOnLine(const std::shared_ptr<ICadModelEntities> &aCadModel, const TPointList &aPointList,
                  QStringList *aParcels);
    /// \brief The parcels the polygon crosses or encloses.
    int RunInPolygon(const std::shared_ptr<ICadModelEntities> &aCadModel, const TPointList &aPolygon);
    /// \brief Removes the outlines copied from the drawing.
    static void Clean(const std::shared_ptr<ICadModelEntities> &aCadModel);

    /// \brief The parcel outline for the service's answer (nothing for fewer than three distinct
    /// vertices): "KOD=GPDZI", the identifier with its label and the place names.
    static std::shared_ptr<ICadModelPolylineEntity> AddParcelEntity(const std::shared_ptr<ICadModelEntities> &aCadModel,
                                                                    const QStringList &aAttributes,
                                                                    const TPointList &aOutline);

    /// \brief Requests made by this service (cache answers not counted).
    int Requests() const { return fRequests; }

private:
    int RunInPointAt(const std::shared_ptr<ICadModelEntities> &aCadModel, double aNorthing, double aEasting,
                     QString *aId);
    int RunInPointWithRetries(const std::shared_ptr<ICadModelEntities> &aCadModel, double aNorthing, double aEasting,
                              int aStep, QString *aId);
    std::shared_ptr<ICadModelPolylineEntity> FindDrawnParcelAtPoint(double aNorthing, double aEasting);
    bool Progress(const QString &aText, double aPercent);

    TProgressCallbackEvent FOnProgressUpdate;
    std::vector<std::shared_ptr<ICadModelPolylineEntity>> fEntities;
    bool fEntitiesFetched = false;
    QString fOryginalUklWsp = QStringLiteral("1992");
    QString fOryginalEpsg = QStringLiteral("2180");
    std::shared_ptr<ICadModelPolylineEntity> fLastParcel;
    int fRequests = 0;
};
