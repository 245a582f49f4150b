#include "CarthisCadHostWindow.h"

#include "CadHostServer.h"
#include "CarthisMain.h"
#include "CarthisProgram.h"
#include "DocumentCadHost.h"
#include "ExitStatus.h"
#include "Lang.h"
#include "TalvaneApplication.h"
#include "TalvaneMain.h"
#include "TopLevelWindows.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QMetaObject>
#include <QWindow>

#include <cmath>

namespace {

TCarthisCadHostWindow *&RunningHostWindow()
{
    static TCarthisCadHostWindow *window = nullptr;
    return window;
}

// The editor's file of the drawing: a drawing never saved has none (its name is a bare one).
QString HostDrawingPath(const TDocumentCadHost &aHost)
{
    return aHost.DrawingFolder().isEmpty() ? QString() : aHost.DrawingFileName();
}

QString HostMsg(const char *aKey, const QString &aPolish)
{
    return TranslateUserMsg(QLatin1String(aKey), aPolish);
}

} // namespace

TCarthisCadHostWindow::TCarthisCadHostWindow(TDocumentCadHost &aHost) : fHost(aHost)
{
    fEditor = new TTalvaneFrm();
    fEditor->setAttribute(Qt::WA_DeleteOnClose, false);
    fEditor->setObjectName(QStringLiteral("CadHostWindow"));
    fEditor->SetDocument(fHost.Drawing());
    fEditor->SetFilePath(HostDrawingPath(fHost));
    fShownDrawing = fHost.Drawing();
    fEditor->installEventFilter(this);
    TakeCaption();
    fHost.SetOnCommandRan([this] { ScheduleRefresh(); });
    RunningHostWindow() = this;
}

TCarthisCadHostWindow::~TCarthisCadHostWindow()
{
    if (RunningHostWindow() == this)
        RunningHostWindow() = nullptr;
    // A command still waiting for the window gets its cancel from the window's own wait.
    fHost.SetInputSource({});
    fHost.SetOnViewChanged({});
    fHost.SetOnCommandRan({});
    fHost.Unregister();
    WithdrawCadHostServer();
    fHost.AttachWindow(0);
    // The editor's widgets send events while they are taken apart: this window no longer hears
    // them, so that it never reads the editor it is destroying.
    if (fEditor) {
        fEditor->removeEventFilter(this);
        if (fEditor->Img)
            fEditor->Img->removeEventFilter(this);
    }
    delete fEditor.data();
}

TTalvaneFrm *TCarthisCadHostWindow::Editor() const
{
    return fEditor.data();
}

void TCarthisCadHostWindow::ShowAndRegister()
{
    if (!fEditor)
        return;
    fEditor->show();
    // The native window exists once shown: the host's registration names it.
    fHost.AttachWindow(reinterpret_cast<TWindowHandle>(fEditor->windowHandle()));
    fHost.SetInputSource([this](const TCadHostInputRequest &aRequest) { return AnswerInput(aRequest); });
    fHost.SetOnViewChanged([this] { ShowHostView(); });
    // Every change of the window's view is painted: the host takes it from the paint.
    fEditor->Img->installEventFilter(this);
    fViewSharing = true;
    fViewShared = TCadHostView();
    GiveViewToHost();
    // The outside server is offered only while a host runs: a program started otherwise has
    // none, as on a machine without the server installed.
    OfferCadHostServer();
    fHost.Register();
    TakeCaption();
}

void TCarthisCadHostWindow::Refresh()
{
    fRefreshPending = false;
    if (!fEditor || !fHost.IsRegistered())
        return;
    const std::shared_ptr<ICadModelDocument> drawing = fHost.Drawing();
    if (drawing != fShownDrawing.lock()) {
        // The host holds another drawing now (opened or begun anew): the window shows it whole.
        fEditor->SetDocument(drawing);
        fEditor->SetFilePath(HostDrawingPath(fHost));
        fEditor->ZoomAll();
        fShownDrawing = drawing;
    } else if (fEditor->CadDoc == drawing) {
        // The command may have changed entities in place: the window draws the drawing anew.
        fEditor->ChangeDocument([] {});
    }
    // A drawing the user opened in the window stays there: nothing of it is dropped unasked.
    TakeCaption();
}

void TCarthisCadHostWindow::ScheduleRefresh()
{
    // A command runs inside the link's call: the window follows once the call is back, once for
    // the commands of one go.
    if (fRefreshPending)
        return;
    fRefreshPending = true;
    QMetaObject::invokeMethod(this, [this] { Refresh(); }, Qt::QueuedConnection);
}

void TCarthisCadHostWindow::TakeCaption()
{
    if (fEditor && fEditor->windowTitle() != fHost.Caption())
        fEditor->setWindowTitle(fHost.Caption());
}

TCadHostInput TCarthisCadHostWindow::AnswerInput(const TCadHostInputRequest &aRequest)
{
    // A window closed by the user has no one at it to answer.
    if (!fEditor || !fEditor->isVisible())
        return TCadHostInput::EscapeInput();
    const auto application = std::dynamic_pointer_cast<TTalvaneApplication>(fEditor->CadApplication);
    if (!application)
        return TCadHostInput::EscapeInput();
    TCadPoint3DArray taken;
    taken.reserve(aRequest.Taken.size());
    for (const std::array<double, 3> &point : aRequest.Taken)
        taken.push_back({point[0], point[1], point[2]});
    TTalvaneApplication::TBand band = TTalvaneApplication::TBand::None;
    if (aRequest.Use == TCadHostInputRequest::TUse::Corner)
        band = TTalvaneApplication::TBand::Rectangle;
    else if (aRequest.Use == TCadHostInputRequest::TUse::Shape)
        band = TTalvaneApplication::TBand::Polygon;
    // The window may go while the user is asked: nothing of this object is touched then.
    const QPointer<TCarthisCadHostWindow> self(this);
    const TTalvaneApplication::TUserInput input = application->WaitForInput(aRequest.Prompt, band, taken);
    if (self)
        GiveViewToHost(); // the click was given in the view the user sees now
    switch (input.Kind) {
    case TTalvaneApplication::TUserInput::TKind::Left:
        // The editor picks entities of the model space only: a click on a block reference gives
        // the reference itself, never one of its components.
        return TCadHostInput::Click(input.Point.X, input.Point.Y, input.Point.Z,
                                    input.Entity ? input.Entity->Get_Handle() : QString());
    case TTalvaneApplication::TUserInput::TKind::Right:
        return TCadHostInput::ResetInput();
    case TTalvaneApplication::TUserInput::TKind::Cancel:
        break;
    }
    return TCadHostInput::EscapeInput();
}

TCadHostView TCarthisCadHostWindow::WindowView() const
{
    TCadModelView2D &view = fEditor->View();
    TCadHostView shared = fHost.View();
    shared.CentreX = view.Center().X;
    shared.CentreY = view.Center().Y;
    shared.Width = view.Width();
    shared.Height = view.Height();
    shared.ScreenWidth = view.PixelWidth();
    shared.ScreenHeight = view.PixelHeight();
    // The window shows one view; which of MicroStation's it is stays the host's to say.
    return shared;
}

void TCarthisCadHostWindow::GiveViewToHost()
{
    if (!fEditor || !fViewSharing)
        return;
    const TCadHostView view = WindowView();
    if (view == fViewShared)
        return;
    fViewShared = view;
    fHost.TakeWindowView(view);
}

void TCarthisCadHostWindow::ShowHostView()
{
    if (!fEditor || !fViewSharing)
        return;
    const TCadHostView &wanted = fHost.View();
    TCadModelView2D &view = fEditor->View();
    // A view the window cannot show (no size, not a number) leaves the window as it is.
    const double unitsPerPixel = wanted.Height / (view.PixelHeight() * view.ScaleYToX());
    if (std::isfinite(wanted.CentreX) && std::isfinite(wanted.CentreY) && std::isfinite(unitsPerPixel) &&
        unitsPerPixel > 0) {
        fEditor->StopRedraw();
        view.SetCenter({wanted.CentreX, wanted.CentreY, 0});
        view.SetScale(unitsPerPixel);
        fEditor->Redraw();
    }
    // What the window shows now is the host's already: it is not given back, and the host keeps
    // the view as it set it.
    fViewShared = WindowView();
}

bool TCarthisCadHostWindow::eventFilter(QObject *aObject, QEvent *aEvent)
{
    if (fEditor && aObject == fEditor->Img && aEvent->type() == QEvent::Paint)
        GiveViewToHost();
    // The editor names its window after its file; this window is the host's and keeps its caption.
    if (aObject == fEditor.data() && aEvent->type() == QEvent::WindowTitleChange)
        TakeCaption();
    return false;
}

TCarthisCadHostWindow *RunningCarthisCadHostWindow()
{
    return RunningHostWindow();
}

int RunCarthisCadHost(TDocumentCadHost &aHost, TCarthisConsole &aConsole)
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app) {
        aConsole.Err << HostMsg("msgCliCadHostCannotStart",
                                QStringLiteral("Carthis: cad-host: okna programu nie mogą się tu uruchomić"))
                     << "\n";
        aConsole.Err.flush();
        return cxUnavailable;
    }
    ApplyCarthisDarkStyle(*app);
    const bool quitOnLastWindow = QApplication::quitOnLastWindowClosed();
    QApplication::setQuitOnLastWindowClosed(false);
    {
        QEventLoop loop;
        bool mainOpen = true, hostOpen = true;
        const auto quitWhenAllClosed = [&] {
            if (!mainOpen && !hostOpen)
                loop.quit();
        };
        // The host is the main window's CAD program for the run, as a program named by the
        // command line is: the link starts on it when the main window first shows, after the
        // host has registered.
        QPointer<TCarthisFrm> form =
            new TCarthisFrm(QStringList{QStringLiteral("/cad:") + QString::number(aHost.Platform())});
        WatchCarthisMainForm(form, [&] {
            mainOpen = false;
            quitWhenAllClosed();
        });
        {
            TCarthisCadHostWindow window(aHost);
            // A CAD program whose window closed is gone: the link finds it no more.
            WatchCarthisMainForm(window.Editor(), [&] {
                aHost.Unregister();
                hostOpen = false;
                aConsole.Out << HostMsg("msgCliCadHostUnregistered", QStringLiteral("gospodarz CAD wyrejestrowany"))
                             << "\n";
                aConsole.Out.flush();
                quitWhenAllClosed();
            });
            window.ShowAndRegister();
            form->show();
            aConsole.Out << HostMsg("msgCliCadHostRegistered",
                                    QStringLiteral("gospodarz CAD platformy %1 zarejestrowany: okno \"%2\", klasa %3"))
                                .arg(aHost.Platform())
                                .arg(aHost.Caption(), aHost.WindowClassName())
                         << "\n";
            aConsole.Out.flush();
            loop.exec();
        }
        DeleteCarthisWindows(form.data());
    }
    QApplication::setQuitOnLastWindowClosed(quitOnLastWindow);
    return cxOk;
}
