// The driver of the older parcel chain: it asks its method set for points, finds their
// coordinate system, moves them into the 1992 system, runs the parcel service, reports the
// outcome and hands the parcels (moved back into the drawing's system) on. It runs on the main
// thread and blocks while it downloads; progress goes to the progress window over the bus.
//
// TStdKvoGeoportalCad is the method set of one kind (point, line, polygon, rectangle) working
// through an ICorvane back end: one that picks in the CAD program and draws there, or one that
// takes a given area and keeps the result.
#pragma once

#include "PointListImpl.h"

#include <QString>

#include <memory>

class ICadModelEntities;
class ICadModelEntity;
class TKvoGeoportalCad;

/// \brief The driver.
class TKvoGeoportalCad
{
public:
    /// \brief What the driver runs.
    class IMethods
    {
    public:
        virtual ~IMethods() = default;
        virtual bool BeginCadWork(TKvoGeoportalCad &Sender) = 0;
        virtual void EndCadWork(TKvoGeoportalCad &Sender) = 0;
        /// \brief 0 with points (geodetic order) appended to aPointList.
        virtual int GetPoints(TKvoGeoportalCad &Sender, TPointList &aPointList) = 0;
        virtual void ShowPrompt(TKvoGeoportalCad &Sender, const QString &aTitle, const QString &aText) = 0;
        virtual void SetOriginalCoordSys(const QString &aUklWsp, const QString &aEpsg) = 0;
        /// \brief Runs the service for the points (1992); the outcome code.
        virtual int Run(const std::shared_ptr<ICadModelEntities> &aCadModel, const TPointList &aPoints) = 0;
        virtual void AddEntities(TKvoGeoportalCad &Sender, const std::shared_ptr<ICadModelEntity> &aEntity) = 0;
        /// \brief Draws the parcels; false when they did not reach the drawing (the drawing side
        /// has said why).
        virtual bool DrawEntities(TKvoGeoportalCad &Sender, const std::shared_ptr<ICadModelEntities> &aEntities) = 0;
    };

    TKvoGeoportalCad();

    /// \brief Asks for points and downloads for them until GetPoints gives none.
    void Run(IMethods *aMethods);
    /// \brief Publishes the progress to the progress window; aContinue false when it was cancelled.
    static void ProgressUpdate(const QString &OperationDescripton, bool &aContinue, double ProgressPercent);

    /// \brief The entities of the last download (1992 until handed on).
    std::shared_ptr<ICadModelEntities> CadModel() const { return fCadModel; }
    /// \brief The outcome text of the last download.
    QString LastText() const { return fLastText; }
    int LastCode() const { return fLastCode; }

private:
    void DownloadForPoints(IMethods &aMethods, TPointList &aPoints);

    QString fTitle;
    QString fUklWsp;
    QString fEpsg;
    std::shared_ptr<ICadModelEntities> fCadModel;
    QString fLastText;
    int fLastCode = 0;
};

/// \brief The method sets of the four kinds.
class TStdKvoGeoportalCad : public TKvoGeoportalCad::IMethods
{
public:
    enum class TGetPointBy { gpbPoint, gpbLine, gpbPolygon, gpbSelection };

    /// \brief The back end: where points come from and where parcels go.
    class ICorvane
    {
    public:
        virtual ~ICorvane() = default;
        /// \brief As IMethods::DrawEntities.
        virtual bool DrawEntities(TKvoGeoportalCad &Sender, const std::shared_ptr<ICadModelEntities> &aEntities) = 0;
        virtual void ShowPrompt(TKvoGeoportalCad &Sender, const QString &aTitle, const QString &aText) = 0;
        virtual bool BeginCadWork() = 0;
        virtual void EndCadWork() = 0;
        virtual int GetPoints(TKvoGeoportalCad &Sender, TPointList &aPointList) = 0;
        virtual bool DrawLabel() = 0;
    };

    explicit TStdKvoGeoportalCad(std::shared_ptr<ICorvane> aCorvane);

    bool BeginCadWork(TKvoGeoportalCad &Sender) override;
    void EndCadWork(TKvoGeoportalCad &Sender) override;
    int GetPoints(TKvoGeoportalCad &Sender, TPointList &aPointList) override;
    void ShowPrompt(TKvoGeoportalCad &Sender, const QString &aTitle, const QString &aText) override;
    void SetOriginalCoordSys(const QString &aUklWsp, const QString &aEpsg) override;
    void AddEntities(TKvoGeoportalCad &Sender, const std::shared_ptr<ICadModelEntity> &aEntity) override;
    bool DrawEntities(TKvoGeoportalCad &Sender, const std::shared_ptr<ICadModelEntities> &aEntities) override;

    /// \brief The method set of a kind over the back end.
    static std::unique_ptr<TStdKvoGeoportalCad> StdMethodsFactory(TGetPointBy aType, std::shared_ptr<ICorvane> aCorvane);

protected:
    std::shared_ptr<ICorvane> fCorvane;
    QString fOryginalUklWsp = QStringLiteral("1992");
    QString fOryginalEpsg = QStringLiteral("2180");
};
