// The geoportal drawing commands: geoportal GML drawn into the CAD program, one WFS layer
// (administrative boundaries, control points, place names) downloaded for a picked place and
// drawn, the topographic description of a control point, and the parcels of an area for the
// polygon analyses. The back ends of the older parcel chain live here too: one picks in the CAD
// program and draws there, the other takes a given area and keeps the parcels.
//
// Everything runs on the main thread and reaches the CAD program through the CAD link.
#pragma once

#include "GeoportalUtils.h"
#include "KvoGeoportalCad.h"
#include "SysErrors.h"

#include <QString>

#include <functional>
#include <memory>

class ICadModelEntities;
class ICadModelEntity;
struct TCadPoint3D;

/// \brief A parcel download for an area that did not succeed. Code: the chain's result (-1 no
/// connection, -2 the service's error, -3 cancelled by the user, -9999 any other fault); the
/// message is the outcome as the chain words it, empty when it has told the user already (an
/// unknown coordinate system).
class EParcelDownloadError : public Exception
{
public:
    EParcelDownloadError(int aCode, const QString &aMessage) : Exception(aMessage), fCode(aCode) {}
    int Code() const noexcept { return fCode; }

private:
    int fCode;
};

/// \brief The commands (class operations only).
class TKvoGeoportal
{
public:
    TKvoGeoportal() = delete;

    /// \brief Reads a geoportal GML file with the geoportal's rules and draws it; the number of
    /// objects read. aDesiredCSname empty keeps the file's system.
    static int DrawGeoportalGML(const QString &aFileName, const QString &aDesiredCSname,
                                const TCadPoint3D *referenceCrsPoint, bool aZoomAll);
    /// \brief Asks for a place (a point: the 5 m square south-east of it; else a rectangle),
    /// downloads the layer for it and draws it.
    static void DownloadAndDrawGeoportalWFS(bool InPoint, TGeoportalWfsType aType, bool aZoomAll);
    static void NazwyGeograficzne();
    static void OsnowyFotogrametryczne();
    static void OsnowaPodstawowa();
    /// \brief Opens the topographic description of a picked control-point symbol.
    static void OpisTopoOsn();
    /// \brief The parcels crossing or inside the area (plane order, X easting), as entities of
    /// the area's system; null when nothing was downloaded.
    static void PobierzDzialkiZGeoportaluWObszarze(const TSimplePointList &aObszar, bool aDodajEtykiety,
                                                   std::shared_ptr<ICadModelEntities> &aEntities);
    /// \brief The parcels of a closed polygon entity of the drawing (the analyses' area), with
    /// their labels; null when the area holds none the drawing lacks. A download that failed
    /// raises EParcelDownloadError, so that no half of the parcels passes for all of them.
    static std::shared_ptr<ICadModelEntities> DownloadParcelsInArea(const std::shared_ptr<ICadModelEntity> &aArea);

    // The older parcel commands over the blocking chain.
    static void DzialkaWpunkcie();
    static void DzialkaNaLinii();
    static void DzialkaProstokat();
    static void DzialkaNaPoligonie();

    /// \brief The place of a WFS download, in 1992 and geodetic order, with the drawing's system
    /// in aSystem; false when nothing was picked or the system is unknown. A rectangle outside
    /// 1992 is taken by its four corners, so the box holds all of it.
    static bool AskGeoportalArea(bool InPoint, double &Nmin, QString &aSystem, double &Emax, double &Nmax,
                                 double &Emin);

    /// \brief Opens a downloaded description file; replaceable for tests. Empty restores the
    /// desktop's opener.
    using TDocumentOpener = std::function<bool(const QString &aFile)>;
    static void SetDocumentOpener(TDocumentOpener aOpener);
};

/// \brief The back end that picks in the CAD program and draws there.
class TKvoGeoportalStdCorvane : public TStdKvoGeoportalCad::ICorvane
{
public:
    enum class TPick { Point, Line, PolyLine, Area };
    TKvoGeoportalStdCorvane(TPick aPick, bool aDrawLabel);

    bool DrawEntities(TKvoGeoportalCad &Sender, const std::shared_ptr<ICadModelEntities> &aEntities) override;
    void ShowPrompt(TKvoGeoportalCad &Sender, const QString &aTitle, const QString &aText) override;
    bool BeginCadWork() override;
    void EndCadWork() override;
    int GetPoints(TKvoGeoportalCad &Sender, TPointList &aPointList) override;
    bool DrawLabel() override { return fDrawLabel; }

private:
    TPick fPick;
    bool fDrawLabel;
};

/// \brief The back end over a given area (geodetic order) that keeps the parcels.
class TPobierzDzialkiZGeoportaluWObszarzeCallback : public TStdKvoGeoportalCad::ICorvane
{
public:
    TPobierzDzialkiZGeoportaluWObszarzeCallback(const TPointList &aObszar, bool aDrawLabel);

    bool DrawEntities(TKvoGeoportalCad &Sender, const std::shared_ptr<ICadModelEntities> &aEntities) override;
    void ShowPrompt(TKvoGeoportalCad &, const QString &, const QString &) override {}
    bool BeginCadWork() override { return false; }
    void EndCadWork() override {}
    int GetPoints(TKvoGeoportalCad &Sender, TPointList &aPointList) override;
    bool DrawLabel() override { return fDrawLabel; }

    /// \brief The parcels kept (null when none came).
    std::shared_ptr<ICadModelEntities> Model() const { return fModel; }

private:
    const TPointList &fObszar;
    bool fDrawLabel;
    bool fGiven = false;
    std::shared_ptr<ICadModelEntities> fModel;
};
