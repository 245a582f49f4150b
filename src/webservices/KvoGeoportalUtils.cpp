// The geoportal drawing commands; see KvoGeoportalUtils.h.
#include "KvoGeoportalUtils.h"

#include "CadClientApplicationIntf.h"
#include "CadLinkServices.h"
#include "CadModelImpl.h"
#include "CadModelToolsEx.h"
#include "GeoportalGmlReader.h"
#include "ProjectionLookups.h"
#include "RvxUtils.h"
#include "SimpleCoordinateTransformer.h"
#include "TempFiles.h"
#include "UserTempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>

namespace {

// DrawGeoportalGML shows this one title for every kind of data. The titles chosen by kind in
// DownloadAndDrawGeoportalWFS appear only before the drawing starts or when it does not succeed.
const QString kWfsImportTitle = QStringLiteral("Import z GUGiK WFS");

// Hands out a reference to one static object made on first use, so SetDocumentOpener can assign
// through it and OpisTopoOsn sees the new value. It starts empty.
TKvoGeoportal::TDocumentOpener &KvoDocumentOpener()
{
    static TKvoGeoportal::TDocumentOpener opener;
    return opener;
}

// Null when no CAD application could be obtained, so callers must test the result before asking
// for a pick or a zoom.
std::shared_ptr<ICadModelApplication> KvoCadApplication()
{
    std::shared_ptr<ICadModelApplication> app;
    if (!CadLinkServices().GetCadModelApplication(app, capAutomatic))
        return nullptr;
    return app;
}

void KvoPrompt(const QString &aTitle, const QString &aText)
{
    CadLinkServices().ShowCadPrompt(aTitle, aText);
}

// Without a client application the text is dropped and the caller is not told, so no result may
// depend on the user having seen it.
void KvoMessage(const QString &aText)
{
    if (const auto client = GetCadClientApplication())
        client->MessageDlg(aText, TMsgDlgType::mtInformation, mbOK, 0);
}

void KvoToFront()
{
    if (const auto client = GetCadClientApplication())
        client->AppBringToFront(true);
}

void KvoToBack()
{
    if (const auto client = GetCadClientApplication())
        client->AppSendToBack(true);
}

// A random 8.3-style name in the user's temporary folder.
QString KvoTempGmlFile()
{
    const QString folder = PlatformUserTempFolder();
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    // Draws names until one is free. Only the path is returned: the file does not exist until the
    // download writes it.
    for (;;) {
        QString name;
        // The alphabet holds 26 letters and 10 digits, and bounded(36) gives 0 to 35, so the
        // terminating zero of the array is never picked. Changing the alphabet means changing that
        // number too.
        for (int i = 0; i < 8; ++i)
            name += QLatin1Char(letters[QRandomGenerator::global()->bounded(36)]);
        const QString path = QDir(folder).filePath(name + QStringLiteral(".gml"));
        if (!QFileInfo::exists(path))
            return path;
    }
}

// Descriptions come as PDF files or pictures; nothing else is handed to the desktop.
bool KvoIsDescriptionFile(const QString &aFile)
{
    static const QStringList kinds = {QStringLiteral("pdf"), QStringLiteral("png"), QStringLiteral("jpg"),
                                      QStringLiteral("jpeg"), QStringLiteral("gif"), QStringLiteral("tif"),
                                      QStringLiteral("tiff"), QStringLiteral("bmp")};
    // Only the last suffix counts and its case does not: "opis.PDF" passes as "pdf", while a name
    // without a suffix gives an empty text and is refused.
    return kinds.contains(QFileInfo(aFile).suffix().toLower());
}

// The parcels of an area given in plane order (X easting), run by aDriver over the back end that
// keeps them; null when none came. The chain works in geodetic order, so the points are swapped.
std::shared_ptr<ICadModelEntities> KvoDownloadParcelsInArea(TKvoGeoportalCad &aDriver, const TSimplePointList &aObszar,
                                                            bool aDodajEtykiety)
{
    // A plane point X = 500000, Y = 300000 goes in as (300000, 500000). Callers must pass plane
    // order, because a list swapped beforehand would be turned back here.
    TPointList area;
    for (int i = 0; i < aObszar.Count(); ++i)
        area.AddPoint(aObszar.GetY(i), aObszar.GetX(i), aObszar.GetZ(i));
    // This callback stands in for the user and the drawing: it supplies the area when the chain
    // asks for points and keeps the parcels instead of sending them to CAD.
    auto callback = std::make_shared<TPobierzDzialkiZGeoportaluWObszarzeCallback>(area, aDodajEtykiety);
    const auto methods = TStdKvoGeoportalCad::StdMethodsFactory(TStdKvoGeoportalCad::TGetPointBy::gpbPolygon, callback);
    aDriver.Run(methods.get());
    return callback->Model();
}

// The two arguments must describe the same command: aKind selects the chain's methods, aPick what
// the user is asked to point at. Labels are switched on for all these commands.
void KvoRunParcelCommand(TStdKvoGeoportalCad::TGetPointBy aKind, TKvoGeoportalStdCorvane::TPick aPick)
{
    TKvoGeoportalCad driver;
    auto corvane = std::make_shared<TKvoGeoportalStdCorvane>(aPick, true);
    const auto methods = TStdKvoGeoportalCad::StdMethodsFactory(aKind, corvane);
    driver.Run(methods.get());
}

} // namespace

void TKvoGeoportal::SetDocumentOpener(TDocumentOpener aOpener)
{
    // Replaces the opener set before. An empty one brings back opening through the desktop in
    // OpisTopoOsn.
    KvoDocumentOpener() = std::move(aOpener);
}

// Reads the file into a document of its own and transfers the result to CAD in one go. Returns the
// reader's object count, or 0 when the transfer failed. A null referenceCrsPoint leaves the reader
// without a reference point.
int TKvoGeoportal::DrawGeoportalGML(const QString &aFileName, const QString &aDesiredCSname,
                                    const TCadPoint3D *referenceCrsPoint, bool aZoomAll)
{
    const std::shared_ptr<ICadModelDocument> document = CmDocument::Create();
    document->Set_ActiveColor(256);
    KvoPrompt(kWfsImportTitle, QStringLiteral("Analizuję otrzymane dane..."));
    TGeoportalGmlReader reader(document);
    // The wanted system and the reference point have to be set before ReadGML, which does the
    // whole reading in one call.
    reader.DesiredCSname = aDesiredCSname;
    if (referenceCrsPoint)
        reader.SetReferenceCSPoint(referenceCrsPoint->X, referenceCrsPoint->Y);
    reader.ReadGML(aFileName);
    const auto entities = document->Get_ModelSpace();
    // With nothing read, both transfer and zoom are skipped, but the closing prompt still reports
    // the count.
    if (entities->Get_Count() > 0) {
        ExplodeComplexEntities(entities);
        // A transfer that failed has told the user so in the CAD program's prompt: that word
        // stays, and nothing is zoomed to what did not arrive.
        if (CadLinkServices().TransferEntitiesToCad(entities, false, true, reader.HasBlocks(), kWfsImportTitle, 0) == ctsFailed)
            return 0;
        // The box is measured on the local entities, not on what CAD holds. If it cannot be
        // computed or no application answers, only the zoom is lost; the drawing stays.
        TCadPoint3D lowerLeft{}, upperRight{};
        if (aZoomAll && entities->GetBoundingBox(lowerLeft, upperRight))
            if (const auto app = KvoCadApplication())
                app->ZoomWindow(lowerLeft, upperRight);
    }
    KvoPrompt(kWfsImportTitle,
              QStringLiteral("Zakończono. Wczytano ") + QString::number(reader.ObjectsCount()) + QStringLiteral(" obiektów."));
    // An answer that broke off (or was no GML at all) is drawn as far as it goes; the fault,
    // with its file and line, must still be seen, or a part would pass for the whole.
    if (!reader.ErrorText.isEmpty())
        KvoPrompt(kWfsImportTitle, QStringLiteral("Błąd w otrzymanych danych: ") + reader.ErrorText);
    // The count comes back even when ErrorText is set, so a value above zero does not prove that
    // the file was read to its end.
    return reader.ObjectsCount();
}

// On success the box is in 1992, but aSystem still names the system of the drawing, so that the
// caller can have the data drawn where the user pointed. After false the outputs may be partly
// filled and must not be used. Mind the parameter order, which mixes minima and maxima.
bool TKvoGeoportal::AskGeoportalArea(bool InPoint, double &Nmin, QString &aSystem, double &Emax, double &Nmax,
                                     double &Emin)
{
    const auto app = KvoCadApplication();
    if (!app)
        return false;
    if (InPoint) {
        TCadPoint3D p{};
        if (!app->GetPoint(QStringLiteral("Wskaż miejsce do pobrania:"), p))
            return false;
        // The picked point becomes the corner with the highest northing and lowest easting of a 5
        // by 5 square: Y = 1000, X = 2000 gives N 995 to 1000 and E 2000 to 2005.
        const double n = p.Y, e = p.X;
        Nmin = n - 5.0;
        Nmax = n;
        Emin = e;
        Emax = e + 5.0;
    } else {
        TCadPoint3D a{}, b{};
        if (!app->GetRect(QStringLiteral("Wskaż obszar do pobrania:"), a, b))
            return false;
        // The user may drag the rectangle in any direction, so the corners are sorted on each axis
        // separately.
        Nmin = std::min(a.Y, b.Y);
        Nmax = std::max(a.Y, b.Y);
        Emin = std::min(a.X, b.X);
        Emax = std::max(a.X, b.X);
    }
    // The system is recognised from the corner (Nmin, Emin) alone, and that answer is applied to
    // the whole rectangle.
    aSystem = GetProjectionNameByNE(Nmin, Emin);
    if (aSystem.isEmpty()) {
        KvoMessage(QStringLiteral("Nie rozpoznano układu współrzędnych."));
        return false;
    }
    if (aSystem != QLatin1String("1992")) {
        std::shared_ptr<ICoordinate3DTransformer> transformer;
        if (!TSimpleCoordinateTransformer::TryCreate(aSystem, QStringLiteral("1992"), transformer, true) || !transformer)
            return false;
        // The box in 1992 must hold the whole rectangle: its four corners are transformed.
        const double corners[4][2] = {{Nmin, Emin}, {Nmin, Emax}, {Nmax, Emin}, {Nmax, Emax}};
        double nLo = 0, nHi = 0, eLo = 0, eHi = 0;
        for (int i = 0; i < 4; ++i) {
            double e = 0, n = 0;
            // Transform takes and returns easting first, while the corner table holds northing
            // first, hence index 1 before index 0.
            if (!transformer->Transform(corners[i][1], corners[i][0], e, n))
                return false;
            // The first corner sets both bounds. Starting from the zeros would leave the minima at
            // 0 for positive coordinates. Northings 10, 12, 20 and 22 end as nLo = 10 and nHi =
            // 22.
            if (i == 0) {
                nLo = nHi = n;
                eLo = eHi = e;
            } else {
                nLo = std::min(nLo, n);
                nHi = std::max(nHi, n);
                eLo = std::min(eLo, e);
                eHi = std::max(eHi, e);
            }
        }
        Nmin = nLo;
        Nmax = nHi;
        Emin = eLo;
        Emax = eHi;
    }
    return true;
}

// Connects to CAD, asks for the area, downloads to a temporary file and draws it. A cancelled pick
// skips straight to the closing steps without a download.
void TKvoGeoportal::DownloadAndDrawGeoportalWFS(bool InPoint, TGeoportalWfsType aType, bool aZoomAll)
{
    // DisconnectCad is called only if ConnectCad returned true, on the normal and on the exception
    // path alike.
    const bool opened = CadLinkServices().ConnectCad();
    try {
        double nMin = 0, nMax = 0, eMin = 0, eMax = 0;
        QString system;
        if (AskGeoportalArea(InPoint, nMin, system, eMax, nMax, eMin)) {
            QString title;
            switch (aType) {
            case TGeoportalWfsType::gwtOsnowaFotogrametryczna:
                title = QStringLiteral("Import fotopunktów z GUGiK WFS");
                break;
            case TGeoportalWfsType::gwtOsnowaPodstawowa:
                title = QStringLiteral("Import osnowy podstawowej z GUGiK WFS");
                break;
            case TGeoportalWfsType::gwtNazwyGeograficzne:
                title = QStringLiteral("Import nazw geograficznych z GUGiK WFS");
                break;
            default:
                title = QStringLiteral("Import granic z GUGiK WFS");
                break;
            }
            KvoPrompt(title, QStringLiteral("Pobieram dane..."));
            const QString file = KvoTempGmlFile();
            try {
                // The box goes in as minimum pair, then maximum pair, unlike the order in which
                // AskGeoportalArea returns it. All four values are doubles, so the compiler will
                // not notice a swap.
                if (TGeoportalUtils::PobierzWFS(file, nMin, eMin, nMax, eMax, aType)) {
                    // The download used a 1992 box; passing the drawing's own system here asks the
                    // reader for coordinates that fit the user's drawing.
                    DrawGeoportalGML(file, system, nullptr, aZoomAll);
                    QFile::remove(file);
                } else {
                    KvoPrompt(title, QStringLiteral("Pobieranie nie powiodło się."));
                }
            } catch (const std::exception &) {
                QFile::remove(file);
                KvoPrompt(title, QStringLiteral("Nie wykonano z powodu błędu."));
            }
        }
    } catch (...) {
        // Repeats the closing steps of the normal path before passing the exception on; a step
        // added to one must be added to the other.
        KvoToFront();
        if (opened)
            CadLinkServices().DisconnectCad();
        throw;
    }
    KvoToFront();
    if (opened)
        CadLinkServices().DisconnectCad();
}

// This command and the two after it ask for a rectangle, not a point, and leave the view unzoomed.
void TKvoGeoportal::NazwyGeograficzne()
{
    DownloadAndDrawGeoportalWFS(false, TGeoportalWfsType::gwtNazwyGeograficzne, false);
}

void TKvoGeoportal::OsnowyFotogrametryczne()
{
    DownloadAndDrawGeoportalWFS(false, TGeoportalWfsType::gwtOsnowaFotogrametryczna, false);
}

void TKvoGeoportal::OsnowaPodstawowa()
{
    DownloadAndDrawGeoportalWFS(false, TGeoportalWfsType::gwtOsnowaPodstawowa, false);
}

// Takes the position of a picked control point symbol, brings it to 1992 and fetches the
// description for that position. The symbol's name is only required to be non-empty; it plays no
// part in the query.
void TKvoGeoportal::OpisTopoOsn()
{
    const auto app = KvoCadApplication();
    if (!app)
        return;
    // The client steps back so that the user can pick in CAD. It returns right after the pick,
    // before the result is tested, so that no early exit leaves it behind.
    KvoToBack();
    std::shared_ptr<ICadModelEntity> entity;
    const bool picked = app->GetEntity(QStringLiteral("Wskaż punkt osnowy:"), entity) && entity;
    KvoToFront();
    if (!picked) {
        KvoPrompt(QString(), QStringLiteral("Nie wskazano elementu."));
        return;
    }
    const auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(entity);
    if (entity->Get_EntityType() != cmeSymbol || !symbol || symbol->Get_Name().isEmpty()) {
        KvoPrompt(QString(), QStringLiteral("Niewłaściwy element. Oczekiwano symbolu osnowy."));
        return;
    }
    const TCadPoint3D at = symbol->Get_InsertionPoint();
    double n = at.Y, e = at.X;
    const QString system = GetProjectionNameByNE(n, e);
    if (system.isEmpty()) {
        KvoMessage(QStringLiteral("Nie rozpoznano układu współrzędnych."));
        return;
    }
    // EPSG 2180 is the 1992 system, so a point already in it goes to the query unchanged.
    if (GetEPSGByProjectionName(system) != QLatin1String("2180")) {
        std::shared_ptr<ICoordinate3DTransformer> transformer;
        double e92 = 0, n92 = 0;
        // The order of the tests matters: Transform is reached only when a transformer exists.
        // Separate e92 and n92 keep the inputs untouched until the call has succeeded.
        if (!TSimpleCoordinateTransformer::TryCreate(system, QStringLiteral("1992"), transformer, true) || !transformer
            || !transformer->Transform(e, n, e92, n92)) {
            KvoMessage(QStringLiteral("Nie rozpoznano układu współrzędnych."));
            return;
        }
        n = n92;
        e = e92;
    }
    KvoPrompt(QString(), QStringLiteral("Pobieram dane..."));
    const QString file = TGeoportalUtils::PobierzOpisTopograficznyPunktuOsnowy(n, e);
    KvoPrompt(QString(), QString());
    // An empty path and a file of an unexpected kind get the same message, so the user cannot tell
    // them apart.
    if (file.isEmpty() || !KvoIsDescriptionFile(file)) {
        KvoMessage(QStringLiteral("Brak informacji o opisie topograficznym."));
        return;
    }
    AddTempFile(file, 0);
    if (KvoDocumentOpener())
        KvoDocumentOpener()(file);
    else
        ShellExecuteFile(file, QString(), QString(), 1);
}

// The driver's result code is not passed on. A caller that has to tell a failed download from an
// area without parcels needs DownloadParcelsInArea, which raises an error.
void TKvoGeoportal::PobierzDzialkiZGeoportaluWObszarze(const TSimplePointList &aObszar, bool aDodajEtykiety,
                                                       std::shared_ptr<ICadModelEntities> &aEntities)
{
    TKvoGeoportalCad driver;
    aEntities = KvoDownloadParcelsInArea(driver, aObszar, aDodajEtykiety);
}

std::shared_ptr<ICadModelEntities> TKvoGeoportal::DownloadParcelsInArea(const std::shared_ptr<ICadModelEntity> &aArea)
{
    // The cast also gives null for a null aArea, so the test below covers a missing entity, a
    // wrong kind and fewer than three vertices.
    const auto polygon = std::dynamic_pointer_cast<ICadModelVertexListEntity>(aArea);
    if (!polygon || polygon->Get_VertexCount() < 3)
        throw EParcelDownloadError(-9999, QStringLiteral("Wymagana polilinia zamknięta (poligon)."));
    // Vertices are copied in plane order, because KvoDownloadParcelsInArea does the swap to
    // geodetic order itself.
    TPointList area;
    for (int i = 0; i < polygon->Get_VertexCount(); ++i)
        area.AddPoint(polygon->Get_Vertex(i));
    TKvoGeoportalCad driver;
    const auto entities = KvoDownloadParcelsInArea(driver, area, true);
    // The driver keeps nothing of a walk that failed part-way; the caller must hear of it, or
    // the analysis would go on as if the area held no parcels.
    if (driver.LastCode() != 0)
        throw EParcelDownloadError(driver.LastCode(), driver.LastText().trimmed());
    return entities;
}

void TKvoGeoportal::DzialkaWpunkcie()
{
    KvoRunParcelCommand(TStdKvoGeoportalCad::TGetPointBy::gpbPoint, TKvoGeoportalStdCorvane::TPick::Point);
}

// Differs from DzialkaNaPoligonie only in the kind given to the chain: GetPoints treats the Line
// and PolyLine picks identically.
void TKvoGeoportal::DzialkaNaLinii()
{
    KvoRunParcelCommand(TStdKvoGeoportalCad::TGetPointBy::gpbLine, TKvoGeoportalStdCorvane::TPick::Line);
}

void TKvoGeoportal::DzialkaProstokat()
{
    KvoRunParcelCommand(TStdKvoGeoportalCad::TGetPointBy::gpbSelection, TKvoGeoportalStdCorvane::TPick::Area);
}

void TKvoGeoportal::DzialkaNaPoligonie()
{
    KvoRunParcelCommand(TStdKvoGeoportalCad::TGetPointBy::gpbPolygon, TKvoGeoportalStdCorvane::TPick::PolyLine);
}

// ---------------------------------------------------------------------------------------------

TKvoGeoportalStdCorvane::TKvoGeoportalStdCorvane(TPick aPick, bool aDrawLabel) : fPick(aPick), fDrawLabel(aDrawLabel) {}

bool TKvoGeoportalStdCorvane::DrawEntities(TKvoGeoportalCad &, const std::shared_ptr<ICadModelEntities> &aEntities)
{
    // Handles the drawing did not give back leave the parcels drawn all the same.
    return CadLinkServices().TransferEntitiesToCad(aEntities, false, true, false, QStringLiteral("Pobieranie działek z ULDK"),
                                                   0) != ctsFailed;
}

void TKvoGeoportalStdCorvane::ShowPrompt(TKvoGeoportalCad &, const QString &aTitle, const QString &aText)
{
    KvoPrompt(aTitle, aText);
}

// Passes on ConnectCad's answer, the same value by which DownloadAndDrawGeoportalWFS decides
// whether to disconnect.
bool TKvoGeoportalStdCorvane::BeginCadWork()
{
    return CadLinkServices().ConnectCad();
}

void TKvoGeoportalStdCorvane::EndCadWork()
{
    CadLinkServices().DisconnectCad();
}

// Appends the picked points in geodetic order, northing first. Returns 0 on success and -1 when
// there is no application, the pick was cancelled or the entity is no polyline.
int TKvoGeoportalStdCorvane::GetPoints(TKvoGeoportalCad &, TPointList &aPointList)
{
    const auto app = KvoCadApplication();
    if (!app)
        return -1;
    switch (fPick) {
    case TPick::Point: {
        TCadPoint3D p{};
        if (!app->GetPoint(QStringLiteral("Wskaż miejsce do pobrania:"), p))
            return -1;
        aPointList.AddPoint(p.Y, p.X, p.Z);
        return 0;
    }
    case TPick::Line:
    case TPick::PolyLine: {
        std::shared_ptr<ICadModelEntity> entity;
        if (!app->GetEntity(QStringLiteral("Wskaż polilinię:"), entity))
            return -1;
        const auto polyline = std::dynamic_pointer_cast<ICadModelPolylineEntity>(entity);
        if (!polyline)
            return -1;
        const int n = polyline->Get_VertexCount();
        for (int i = 0; i < n; ++i) {
            const TCadPoint3D v = polyline->Get_Vertex(i);
            if (i > 0) {
                const TCadPoint3D f = polyline->Get_Vertex(0);
                // Leaves out a vertex that repeats the first, as a closed outline often does:
                // (0,0), (10,0), (10,10), (0,0) gives three points. The comparison is exact and
                // also drops a repeat in the middle.
                if (v.X == f.X && v.Y == f.Y)
                    continue;
            }
            aPointList.AddPoint(v.Y, v.X, 0);
        }
        return 0;
    }
    case TPick::Area: {
        TCadPoint3D a{}, b{};
        if (!app->GetRect(QStringLiteral("Wskaż obszar:"), a, b))
            return -1;
        // The corners go round the rectangle, so the sides do not cross. With a = (0,0) and b =
        // (10,5) in plane order, the list is (0,0), (5,0), (5,10), (0,10), without repeating the
        // start.
        aPointList.AddPoint(a.Y, a.X, 0);
        aPointList.AddPoint(b.Y, a.X, 0);
        aPointList.AddPoint(b.Y, b.X, 0);
        aPointList.AddPoint(a.Y, b.X, 0);
        return 0;
    }
    }
    return -1;
}

// ---------------------------------------------------------------------------------------------

TPobierzDzialkiZGeoportaluWObszarzeCallback::TPobierzDzialkiZGeoportaluWObszarzeCallback(const TPointList &aObszar,
                                                                                       bool aDrawLabel)
    : fObszar(aObszar), fDrawLabel(aDrawLabel)
{
}

bool TPobierzDzialkiZGeoportaluWObszarzeCallback::DrawEntities(TKvoGeoportalCad &,
                                                               const std::shared_ptr<ICadModelEntities> &aEntities)
{
    // Nothing is drawn: the entities are kept for Model(), and a later call would replace them.
    // Returning true tells the chain that the delivery succeeded.
    fModel = aEntities;
    return true;
}

int TPobierzDzialkiZGeoportaluWObszarzeCallback::GetPoints(TKvoGeoportalCad &, TPointList &aPointList)
{
    // The area is handed over once: asked again, there is nothing more to do.
    if (fGiven)
        return -1;
    fGiven = true;
    // The points are already in geodetic order, swapped when the area was built, so they are
    // copied as they are.
    aPointList.AddPointList(&fObszar);
    return 0;
}
