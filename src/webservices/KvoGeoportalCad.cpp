// The older parcel chain's driver and method sets; see KvoGeoportalCad.h.
#include "KvoGeoportalCad.h"

#include "CadClientApplicationIntf.h"
#include "CadModelImpl.h"
#include "CoordinateTransformer.h"
#include "KeyValueString.h"
#include "KvoGeoportal2Appl.h"
#include "MessageBus.h"
#include "MessageBusCommon.h"
#include "ProjectionLookups.h"
#include "RvxGeometry.h"
#include "SimpleCoordinateTransformer.h"
#include "SysErrors.h"
#include "UldkServiceDzialki.h"

#include <QCoreApplication>

#include <cmath>

namespace {

// Does nothing without a CAD client, as does KvoCadToBack. Run sends the program back while points
// are picked and brings it to the front for the download.
void KvoCadToFront()
{
    if (const auto client = GetCadClientApplication())
        client->AppBringToFront(true);
}

void KvoCadToBack()
{
    if (const auto client = GetCadClientApplication())
        client->AppSendToBack(true);
}

} // namespace

TKvoGeoportalCad::TKvoGeoportalCad() = default;

// Serves both the services, as their progress handler, and DownloadForPoints, for its closing
// text. Pending events are handled first, so input that is already waiting can take effect before
// the message is published and its cancel state read. Code that calls this must therefore expect
// other event handlers to run in between.
void TKvoGeoportalCad::ProgressUpdate(const QString &OperationDescripton, bool &aContinue, double ProgressPercent)
{
    QCoreApplication::processEvents();
    TMSB_ProgressBar message(QString(), 0, 100, int(std::lround(ProgressPercent)), OperationDescripton);
    message.SetCancel(QStringLiteral("Czy na pewno przerwać pobieranie danych o działkach ?"), false);
    GetMessageBus().Publish<TMSB_ProgressBar *>(MSB_PROGRESS_BAR_CHANNEL, &message);
    aContinue = !message.IsCancel();
}

// The points are picked, downloaded and cleared in a loop until GetPoints returns a nonzero code
// or no points. The outcome of each round is left in LastCode and LastText; the modal result of
// the window is not used.
void TKvoGeoportalCad::Run(IMethods *aMethods)
{
    if (!aMethods)
        throw EAssertionFailed(QStringLiteral("TKvoGeoportalCad.Run: no methods"));
    fTitle = QStringLiteral("Pobieranie działek z ULDK");
    TPointList points;
    // Remembered because EndCadWork may only follow a BeginCadWork that returned true. The loop
    // itself runs either way.
    const bool started = aMethods->BeginCadWork(*this);
    KvoCadToBack();
    try {
        while (aMethods->GetPoints(*this, points) == 0 && points.Count() > 0) {
            aMethods->ShowPrompt(*this, fTitle, QStringLiteral("... "));
            KvoCadToFront();
            const auto window = TKvoGeoportal2Callback::ProgressWindow();
            // A single point is downloaded directly; the window is opened for two or more points,
            // and only if one has been set.
            if (points.Count() > 1 && window)
                window(QStringLiteral("Proszę czekać..."), fTitle, [&] { DownloadForPoints(*aMethods, points); });
            else
                DownloadForPoints(*aMethods, points);
            // GetPoints appends to the list, so points left in it would be downloaded again in the
            // next round.
            points.Clear();
            KvoCadToBack();
        }
    } catch (...) {
        // The same closing steps as after a normal end, in the same order, so that the prompt, the
        // window order and the begun CAD work are not left behind when an exception passes
        // through.
        aMethods->ShowPrompt(*this, QString(), QString());
        KvoCadToFront();
        if (started)
            aMethods->EndCadWork(*this);
        throw;
    }
    aMethods->ShowPrompt(*this, QString(), QString());
    KvoCadToFront();
    if (started)
        aMethods->EndCadWork(*this);
}

// Handles one set of points from start to outcome: find the system, convert to 1992, run the
// service, convert the parcels back, label and draw them. The points are converted in place, so
// the caller's list holds 1992 coordinates afterwards. A standard exception in these steps ends
// here as code -9999, which lets Run go on to the next points.
void TKvoGeoportalCad::DownloadForPoints(IMethods &aMethods, TPointList &aPoints)
{
    QString text;
    // Stays 255 for service failures and for a run that found nothing; 100 means drawn, and -1
    // means not drawn or stopped by an exception.
    double position = 255;
    try {
        const TCadPoint3D first = aPoints.FirstPoint();
        // The first point decides the system for the whole list, so all points must lie in the
        // same one. X is the northing and Y the easting.
        fUklWsp = GetProjectionNameByNE(first.X, first.Y);
        if (fUklWsp.isEmpty()) {
            if (const auto client = GetCadClientApplication())
                client->MessageDlg(QStringLiteral("Nie rozpoznano układu współrzędnych."), TMsgDlgType::mtError, mbOK, 0);
            fLastCode = -2;
            return;
        }
        // A new model for each download, so parcels of an earlier round are not drawn again.
        // AddEntities reaches it through CadModel().
        fCadModel = std::make_shared<CmEntities>();
        fEpsg = GetEPSGByProjectionName(fUklWsp);
        std::shared_ptr<IInvertableCoordinateTransformer> transformer;
        // Points already in 1992 need no conversion; the transformer then stays null, which also
        // skips the way back below.
        if (fEpsg != QLatin1String("2180")) {
            if (!TSimpleCoordinateTransformer::TryCreate(fUklWsp, QStringLiteral("1992"), transformer, true) || !transformer)
                throw Exception(QStringLiteral("No transformation from %1 to 1992.").arg(fUklWsp));
            for (int i = 0; i < aPoints.Count(); ++i) {
                double e = 0, n = 0;
                // The transformer takes and returns the easting first, while the list keeps the
                // northing in X, hence the crossed arguments.
                transformer->Transform(aPoints.GetY(i), aPoints.GetX(i), e, n);
                aPoints.SetY(i, e);
                aPoints.SetX(i, n);
            }
        }
        // Must come before Run, which passes these two values on to the service.
        aMethods.SetOriginalCoordSys(fUklWsp, fEpsg);
        const int code = aMethods.Run(fCadModel, aPoints);
        fLastCode = code;
        if (code == -3) {
            text = QStringLiteral("Przerwano pobieranie działek. ");
        } else if (code == -2) {
            text = QStringLiteral("Usługa GUGiK zwróciła błąd. ");
        } else if (code == -1) {
            text = QStringLiteral("Problem z połączeniem internetowym. ");
        } else if (code != 0) {
            text = QStringLiteral("Pobieranie nie powiodło się (kod błędu %1). ").arg(code);
        } else if (fCadModel->Get_Count() > 0) {
            // Counted before AddEntities, which appends label texts to this same model. With 3
            // parcels and labels on, the model may grow to 9 entities, but the loop still visits 3
            // and the message still says 3.
            const int n = fCadModel->Get_Count();
            // Comes before the labels are made, so that their position is worked out in the
            // drawing's own coordinates.
            if (transformer)
                if (const auto back = transformer->Get_InvertedTransformer())
                    TransformCadEntities(fCadModel, *back);
            for (int i = 0; i < n; ++i)
                aMethods.AddEntities(*this, fCadModel->Item(i));
            if (aMethods.DrawEntities(*this, fCadModel)) {
                text = QStringLiteral("Zakończono. Wczytano %1 działek. ").arg(n);
                position = 100;
            } else {
                // The parcels were downloaded but did not reach the drawing: no word that they did.
                text = QStringLiteral("Nie narysowano pobranych działek. ");
                position = -1;
            }
        }
    } catch (const std::exception &) {
        text = QStringLiteral("Nie wykonano z powodu nierozpoznanego błędu. ");
        position = -1;
        fLastCode = -9999;
    }
    fLastText = text;
    // Needed only as an argument: the download is over, so a cancel changes nothing here.
    bool goOn = true;
    ProgressUpdate(text, goOn, position);
    aMethods.ShowPrompt(*this, fTitle, text);
}

// ---------------------------------------------------------------------------------------------

TStdKvoGeoportalCad::TStdKvoGeoportalCad(std::shared_ptr<ICorvane> aCorvane) : fCorvane(std::move(aCorvane)) {}

bool TStdKvoGeoportalCad::BeginCadWork(TKvoGeoportalCad &)
{
    return fCorvane->BeginCadWork();
}

void TStdKvoGeoportalCad::EndCadWork(TKvoGeoportalCad &)
{
    fCorvane->EndCadWork();
}

int TStdKvoGeoportalCad::GetPoints(TKvoGeoportalCad &Sender, TPointList &aPointList)
{
    return fCorvane->GetPoints(Sender, aPointList);
}

void TStdKvoGeoportalCad::ShowPrompt(TKvoGeoportalCad &Sender, const QString &aTitle, const QString &aText)
{
    fCorvane->ShowPrompt(Sender, aTitle, aText);
}

// Replaces the defaults 1992 and 2180; the Run of each kind reads the values when it sets up its
// service.
void TStdKvoGeoportalCad::SetOriginalCoordSys(const QString &aUklWsp, const QString &aEpsg)
{
    fOryginalUklWsp = aUklWsp;
    fOryginalEpsg = aEpsg;
}

bool TStdKvoGeoportalCad::DrawEntities(TKvoGeoportalCad &Sender, const std::shared_ptr<ICadModelEntities> &aEntities)
{
    return fCorvane->DrawEntities(Sender, aEntities);
}

// Puts two texts on a parcel, its identifier and its number, at one shared point. Entities that
// are no polylines are left without labels, as is everything when the back end wants none.
void TStdKvoGeoportalCad::AddEntities(TKvoGeoportalCad &Sender, const std::shared_ptr<ICadModelEntity> &aEntity)
{
    const auto polyline = std::dynamic_pointer_cast<ICadModelPolylineEntity>(aEntity);
    if (!fCorvane->DrawLabel() || !polyline || !Sender.CadModel())
        return;
    std::vector<double> xs, ys;
    for (int i = 0; i < polyline->Get_VertexCount(); ++i) {
        xs.push_back(polyline->Get_Vertex(i).X);
        ys.push_back(polyline->Get_Vertex(i).Y);
    }
    double cx = 0, cy = 0;
    // A ring for which no interior point is found gets no label, but the parcel itself stays in
    // the model.
    if (!PolygonInteriorPoint(xs, ys, cx, cy))
        return;
    const QString xdata = aEntity->Get_XDataString();
    const TCadPoint3D at{cx, cy, 0};
    // These values are stored escaped in the attribute string, so they are unescaped before they
    // are shown. The two texts go to separate layers, so each kind can be switched on its own.
    const auto id = Sender.CadModel()->AddText(KvUnescape(KvGetValue(xdata, QStringLiteral("id_localid"))), at, 0.5);
    id->Set_Alignment(7);
    id->Set_LayerName(QStringLiteral("Geoportal_dzialki-ID"));
    const auto number = Sender.CadModel()->AddText(KvUnescape(KvGetValue(xdata, QStringLiteral("label"))), at, 2.5);
    number->Set_Alignment(13);
    number->Set_LayerName(QStringLiteral("Geoportal_dzialki-numery"));
}

namespace {

// One service call for the picked point, with no progress handler, unlike the line and polygon
// kinds. Clean runs whatever the code, and before DownloadForPoints counts the entities.
class TStdGetPointByPoint : public TStdKvoGeoportalCad
{
public:
    using TStdKvoGeoportalCad::TStdKvoGeoportalCad;
    int Run(const std::shared_ptr<ICadModelEntities> &aCadModel, const TPointList &aPoints) override
    {
        TUldkServiceDzialki service;
        service.SetOriginalCoordSys(fOryginalUklWsp, fOryginalEpsg);
        const int code = service.RunInPoint(aCadModel, aPoints);
        TUldkServiceDzialki::Clean(aCadModel);
        return code;
    }
};

class TStdGetPointByLine : public TStdKvoGeoportalCad
{
public:
    using TStdKvoGeoportalCad::TStdKvoGeoportalCad;
    int Run(const std::shared_ptr<ICadModelEntities> &aCadModel, const TPointList &aPoints) override
    {
        TUldkServiceDzialki service;
        service.SetOriginalCoordSys(fOryginalUklWsp, fOryginalEpsg);
        // ProgressUpdate is static, so it can be passed without a driver object; a cancel reaches
        // the service through its aContinue argument.
        service.SetOnProgressUpdate(&TKvoGeoportalCad::ProgressUpdate);
        const int code = service.RunOnLine(aCadModel, aPoints, nullptr);
        TUldkServiceDzialki::Clean(aCadModel);
        return code;
    }
};

// Treats the points as the outline of an area and serves gpbPolygon, despite the name.
class TStdGetPointByPolyline : public TStdKvoGeoportalCad
{
public:
    using TStdKvoGeoportalCad::TStdKvoGeoportalCad;
    int Run(const std::shared_ptr<ICadModelEntities> &aCadModel, const TPointList &aPoints) override
    {
        TUldkServiceDzialki service;
        service.SetOriginalCoordSys(fOryginalUklWsp, fOryginalEpsg);
        service.SetOnProgressUpdate(&TKvoGeoportalCad::ProgressUpdate);
        const int code = service.RunInPolygon(aCadModel, aPoints);
        TUldkServiceDzialki::Clean(aCadModel);
        return code;
    }
};

// Downloads just as the polygon kind does; what differs is the points that the back end supplies.
class TStdGetPointBySelection : public TStdGetPointByPolyline
{
public:
    using TStdGetPointByPolyline::TStdGetPointByPolyline;
};

} // namespace

// The method set takes over the share in the back end. A value outside the enum gives null, which
// TKvoGeoportalCad::Run rejects with an exception.
std::unique_ptr<TStdKvoGeoportalCad> TStdKvoGeoportalCad::StdMethodsFactory(TGetPointBy aType,
                                                                            std::shared_ptr<ICorvane> aCorvane)
{
    switch (aType) {
    case TGetPointBy::gpbPoint:
        return std::make_unique<TStdGetPointByPoint>(std::move(aCorvane));
    case TGetPointBy::gpbLine:
        return std::make_unique<TStdGetPointByLine>(std::move(aCorvane));
    case TGetPointBy::gpbPolygon:
        return std::make_unique<TStdGetPointByPolyline>(std::move(aCorvane));
    case TGetPointBy::gpbSelection:
        return std::make_unique<TStdGetPointBySelection>(std::move(aCorvane));
    }
    return nullptr;
}
