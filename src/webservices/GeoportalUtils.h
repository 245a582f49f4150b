// Single questions about a point or a rectangle put to the national geodetic web services: the
// land-register data of the parcel under a point (the land-register integration WMS), the
// terrain height at a point (the terrain-model height service), the topographic description of a
// control point near a point (the geoportal's control-network WFS, else its photo-points WFS),
// and the GetFeature address of one of the geoportal's WFS layers for a rectangle with its
// download into a file.
//
// Coordinates are in the 1992 system (EPSG:2180) with the surveying axes: x is the northing and
// y the easting. Every request is a GET whose reply goes into a fresh file of the user's
// temporary folder, read there and deleted. No call keeps state between calls, so all of them may
// run on worker threads (the point information window asks from one).
#pragma once

#include <QString>
#include <QUrl>

/// \brief The geoportal WFS layers whose GetFeature address TGeoportalUtils builds.
enum class TGeoportalWfsType : int {
    A06_Granice_obrebow_ewidencyjnych,
    A05_Granice_jednostek_ewidencyjnych,
    A04_Granice_miast,
    A03_Granice_gmin,
    A02_Granice_powiatow,
    A01_Granice_wojewodztw,
    gwtOsnowaFotogrametryczna,
    gwtOsnowaPodstawowa,
    gwtNazwyGeograficzne
};

/// \brief The hosts of the services ("name" or "name:port"; a base path may follow, for a mirror
/// that serves them under a folder). The schemes and the paths of the requests are fixed.
struct TGeoportalHosts
{
    QString IntegrationWms; ///< land-register integration WMS
    QString HeightService;  ///< terrain-model height service
    QString Geoportal;      ///< the geoportal's WFS services
};

/// \brief The public hosts of the services.
TGeoportalHosts DefaultGeoportalHosts();
/// \brief Whether a text (or an address) is a valid http or https address with a host: the only
/// kind of address the services fetch or open.
bool IsHttpLink(const QString &aLink);
bool IsHttpUrl(const QUrl &aUrl);

/// \brief Reads the hosts from the settings file, section "Geoportal", keys "IntegracjaEwidencji",
/// "NMT" and "Geoportal"; a missing, empty or malformed value gives the public host.
TGeoportalHosts ReadGeoportalHostsSetting();
/// \brief The hosts in force: those set last, else the settings file's, read once on first use
/// (the program sets them on its main thread at start-up, so that worker threads never read the
/// settings file).
TGeoportalHosts GetGeoportalHosts();
/// \brief Puts the hosts in force for the whole process (start-up, the options, tests). A
/// malformed value falls back to its public host.
void SetGeoportalHosts(const TGeoportalHosts &aHosts);
/// \brief True for "name", "name:port" and either followed by a base path of plain segments.
bool IsValidGeoportalHost(const QString &aHost);

/// \brief Point services of the national geodetic web services (class operations only).
class TGeoportalUtils
{
public:
    TGeoportalUtils() = delete;

    /// The value of a missing height.
    static constexpr double MissingHeight = 1e20;

    /// \brief Land-register data of the parcel under the point x (northing), y (easting).
    /// \return 1 when the reply was read, 0 when the download failed, -1 when the reply could
    /// not be read (no XML even after its repair, or without the expected nodes). idd is cleared
    /// first; the other texts are written only when the reply carries them.
    static int PobierzDzialkaInfo(double x, double y, QString &idd, QString &woj, QString &powiat, QString &gmina,
                                  QString &obreb, QString &numer, QString &kw, QString &powha, QString &info);

    /// \brief The terrain height at the point, or MissingHeight.
    static double PobierzRzednaNMT(double n92, double e92);

    /// \brief The full path of the topographic description of a control point within half a
    /// metre of the point, downloaded into the temporary folder; empty when no service names
    /// one. Only http and https links are followed, and only a PDF or an image is kept.
    static QString PobierzOpisTopograficznyPunktuOsnowy(double x92, double y92);

    /// \brief The GetFeature address of the layer for the rectangle (whole metres, ties to even).
    static QString GetGeoportalWfsGetFeatureQuery(double Nmin92, double Emin92, double Nmax92, double Emax92,
                                                  TGeoportalWfsType aType);

    /// \brief Downloads the layer for the rectangle into aFilePath. An administrative-boundary
    /// answer that fills its page of 1000 features is followed by the next pages, whose features
    /// join the first page's collection. False when a download fails (a later page included) or
    /// when aFilePath is something other than a regular file; aFilePath is then left as it was.
    static bool PobierzWFS(const QString &aFilePath, double Nmin92, double Emin92, double Nmax92, double Emax92,
                           TGeoportalWfsType aType);

    /// \brief The layer's name as written above ("A03_Granice_gmin"); a boundary layer's name is
    /// also its type name at the service.
    static QString WfsTypeName(TGeoportalWfsType aType);
};
