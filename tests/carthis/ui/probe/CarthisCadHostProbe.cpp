// A probe that the CAD host's X test loads into the program it drives, as a Qt generic plugin
// (QT_QPA_GENERIC_PLUGINS=carthiscadhostprobe, with its folder on QT_PLUGIN_PATH). It calls the
// program's own units (the program exports its symbols): it searches windows as the CAD link
// does and drives the host through the link's command channel, as a user's command of the main
// window would. Off unless CARTHIS_CADHOST_PROBE_DIR names a folder. There it writes
// "windows.txt" (the shown windows, rewritten every few milliseconds) and answers requests: a
// file "do-NAME" is taken away and answered by "NAME.txt". Each window line of "windows.txt"
// is followed by the window's canvas, buttons and tab pages (screen rectangles) and what its
// named labels and text boxes show (the volume's X test reads them). "host.txt", rewritten
// with it, tells the host's view ("view CX CY W H SCREENW SCREENH"), whether the host's window
// waits for a click ("waiting 1") and how many inputs the host took since the last request
// ("inputs N").
//   do-find (two lines: window class, title): the window the link's search finds by class and
//     title, and what the link's connection to the AutoCAD family finds (its HWND);
//   do-draw: a command typed through the link that the host answers by drawing a diagonal of the
//     square fixture, and the host's trace.
//   do-point, do-rectangle, do-pick: the link's GetCadPoint, GetCadRectangle or PickCadEntity
//     started from the event loop, as a command of the main window starts it; the answer comes
//     when the call returns (the user clicked in the host's window): "result R" with "point Y X
//     Z", "corners Y1 X1 Y2 X2", or "handle H" with the link's last pick "last H Y X"; then the
//     host's trace.
#include "CarthisCadHostWindow.h"
#include "AutomationRuntime.h"
#include "CadModelIntf.h"
#include "Corvane.h"
#include "CadCommandChannel.h"
#include "CadPointInput.h"
#include "CadShapeInput.h"
#include "DocumentCadHost.h"
#include "InvariantNumbers.h"
#include "TalvaneMain.h"
#include "TopLevelWindows.h"
#include "XvfbProbeSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGenericPlugin>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QMetaObject>
#include <QWidget>
#include <QWindow>

namespace {

QString ProbeDir()
{
    return qEnvironmentVariable("CARTHIS_CADHOST_PROBE_DIR");
}

// The class a window search sees: the window class given to the window, else its C++ class.
QString WindowClass(QWidget *aWindow)
{
    const QWindow *handle = aWindow->windowHandle();
    const QVariant given = handle ? handle->property("carthisWindowClass") : QVariant();
    return xvfbprobe::OneWord(given.isValid() ? given.toString() : xvfbprobe::CppClassName(aWindow));
}

void WriteWindows()
{
    const QString out = xvfbprobe::ShownWindows(WindowClass, xvfbprobe::OneWord, [](QWidget *aChild) {
        if (aChild->objectName() == QLatin1String("Img"))
            return QStringLiteral("canvas %1\n").arg(xvfbprobe::ScreenRect(aChild));
        if (const auto *button = qobject_cast<QAbstractButton *>(aChild); button && !button->text().isEmpty())
            return QStringLiteral("button %1 %2\n").arg(xvfbprobe::ShownWord(button->text()), xvfbprobe::ScreenRect(aChild));
        // The pages of tab bars (the ribbon's among them), where a click chooses each.
        if (const auto *tabs = qobject_cast<QTabBar *>(aChild)) {
            QString out;
            for (int i = 0; i < tabs->count(); ++i) {
                const QRect r = tabs->tabRect(i);
                const QPoint at = tabs->mapToGlobal(r.topLeft());
                out += QStringLiteral("tab %1 %2 %3 %4 %5\n")
                           .arg(xvfbprobe::ShownWord(tabs->tabText(i)))
                           .arg(at.x())
                           .arg(at.y())
                           .arg(r.width())
                           .arg(r.height());
            }
            return out;
        }
        // What named labels and text boxes show (results, reports), blanks as "_".
        if (const auto *label = qobject_cast<QLabel *>(aChild); label && !label->objectName().isEmpty())
            return QStringLiteral("label %1 %2\n").arg(xvfbprobe::OneWord(label->objectName()), xvfbprobe::OneWord(label->text()));
        if (const auto *memo = qobject_cast<QPlainTextEdit *>(aChild); memo && !memo->objectName().isEmpty())
            return QStringLiteral("memo %1 %2\n")
                .arg(xvfbprobe::OneWord(memo->objectName()), xvfbprobe::OneWord(memo->toPlainText()));
        return QString();
    });
    xvfbprobe::WriteWhole(ProbeDir(), QStringLiteral("windows.txt"), out.toUtf8());
}

// The X window of a window handle of the link's list (0 for none, or for a window entry).
WId XWindowOf(TWindowHandle aHandle)
{
    for (QWindow *window : QGuiApplication::topLevelWindows())
        if (reinterpret_cast<TWindowHandle>(window) == aHandle)
            return window->winId();
    return 0;
}

QByteArray Find(const QStringList &aRequest)
{
    QString out;
    const TWindowHandle found = PlatformFindWindow(aRequest.value(0), aRequest.value(1));
    out += QStringLiteral("found %1 %2\n").arg(found ? 1 : 0).arg(XWindowOf(found));
    // Window entries of the process (a headless host's) besides the real windows.
    int entries = 0;
    for (const TTopLevelWindow &window : PlatformTopLevelWindows())
        if (window.Handle % 2 == 1)
            ++entries;
    out += QStringLiteral("entries %1\n").arg(entries);
    // The link's own connection to the AutoCAD family: the running object, and its window.
    CadPlatform = cadAcad;
    CadUseOle = true;
    CadInteractive = false;
    const int connected = ConnectCadOle();
    out += QStringLiteral("connect %1\n").arg(connected);
    if (connected > 0) {
        WId hwnd = 0;
        try {
            hwnd = XWindowOf(static_cast<TWindowHandle>(OleGet(CadApplication, QStringLiteral("HWND")).toULongLong()));
        } catch (...) {
        }
        out += QStringLiteral("hwnd %1\n").arg(hwnd);
        DisconnectCad();
    }
    return out.toUtf8();
}

QByteArray Draw()
{
    TCarthisCadHostWindow *window = RunningCarthisCadHostWindow();
    if (!window)
        return "no host\n";
    TDocumentCadHost &host = window->Host();
    // What the host does with the typed program: a diagonal of the square, as a drawing
    // command of a CAD program would draw it.
    host.RegisterLispCall(QStringLiteral("CARTHIS-PROBE-DIAGONAL"),
                          [](TDocumentCadHost &aHost, const std::vector<TLispValue> &, size_t) {
                              TDocumentCadHost::TLispMatch match;
                              match.Consumed = 1;
                              match.Run = [&aHost] {
                                  aHost.Drawing()->Get_ModelSpace()->Add3DPoly(
                                      TCadPoint3DArray{{0, 0, 0}, {100, 100, 0}});
                                  aHost.TraceEvent(QStringLiteral("probe diagonal drawn"));
                                  return true;
                              };
                              return match;
                          });
    host.ClearTrace();
    CadPlatform = cadAcad;
    CadUseOle = true;
    CadInteractive = false;
    const int sent = SendCadCommand(QStringLiteral("(carthis-probe-diagonal)\r"));
    QString out = QStringLiteral("sent %1\n").arg(sent);
    for (const QString &line : host.Trace())
        out += QStringLiteral("trace %1\n").arg(line);
    return out.toUtf8();
}

void WriteHost()
{
    TCarthisCadHostWindow *window = RunningCarthisCadHostWindow();
    if (!window)
        return;
    const TDocumentCadHost &host = window->Host();
    const TCadHostView &view = host.View();
    QString out = QStringLiteral("view");
    for (const double value : {view.CentreX, view.CentreY, view.Width, view.Height})
        out += QLatin1Char(' ') + InvariantFloatToStr(value);
    out += QStringLiteral(" %1 %2\n").arg(view.ScreenWidth).arg(view.ScreenHeight);
    // The window listens for a press only while its wait for the user runs.
    const TTalvaneFrm *editor = window->Editor();
    out += QStringLiteral("waiting %1\n").arg(editor && editor->OnPickPress ? 1 : 0);
    int inputs = 0;
    for (const QString &line : host.Trace())
        if (line.startsWith(QLatin1String("Host: input ")))
            ++inputs;
    out += QStringLiteral("inputs %1\n").arg(inputs);
    xvfbprobe::WriteWhole(ProbeDir(), QStringLiteral("host.txt"), out.toUtf8());
}

QString Numbers(std::initializer_list<double> aValues)
{
    QStringList texts;
    for (const double value : aValues)
        texts << InvariantFloatToStr(value);
    return texts.join(QLatin1Char(' '));
}

// One of the link's inputs, run as a command of the main window runs it: it waits for the user
// in the host's window, inside the event loop, while the probe goes on answering and listing.
void StartInput(const QString &aName)
{
    TCarthisCadHostWindow *window = RunningCarthisCadHostWindow();
    if (!window) {
        xvfbprobe::WriteWhole(ProbeDir(), aName + QStringLiteral(".txt"), "no host\n");
        return;
    }
    window->Host().ClearTrace();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [aName] {
            CadPlatform = cadAcad;
            CadUseOle = true;
            CadInteractive = false;
            QString out;
            if (aName == QLatin1String("point")) {
                double y = 0, x = 0, z = 0;
                const int result = GetCadPoint(QStringLiteral("Wskaż punkt"), y, x, z);
                out = QStringLiteral("result %1\npoint %2\n").arg(result).arg(Numbers({y, x, z}));
            } else if (aName == QLatin1String("rectangle")) {
                double y1 = 0, x1 = 0, y2 = 0, x2 = 0;
                const int result = GetCadRectangle(QStringLiteral("Wskaż prostokąt"), y1, x1, y2, x2);
                out = QStringLiteral("result %1\ncorners %2\n").arg(result).arg(Numbers({y1, x1, y2, x2}));
            } else {
                QString handle;
                PickCadEntity(QStringLiteral("Wskaż obiekt"), handle);
                out = QStringLiteral("handle %1\nlast %2 %3\n")
                          .arg(xvfbprobe::OneWord(handle), xvfbprobe::OneWord(CadLastPickHandle),
                               Numbers({CadLastPickY, CadLastPickX}));
            }
            if (TCarthisCadHostWindow *host = RunningCarthisCadHostWindow())
                for (const QString &line : host->Host().Trace())
                    out += QStringLiteral("trace %1\n").arg(line);
            xvfbprobe::WriteWhole(ProbeDir(), aName + QStringLiteral(".txt"), out.toUtf8());
        },
        Qt::QueuedConnection);
}

void Answer()
{
    xvfbprobe::AnswerRequests(ProbeDir(), [](const QString &aName, const QStringList &aLines) -> QByteArray {
        if (aName == QLatin1String("point") || aName == QLatin1String("rectangle") || aName == QLatin1String("pick")) {
            StartInput(aName); // answered when the input returns
            return {};
        }
        return aName == QLatin1String("draw") ? Draw() : Find(aLines);
    });
}

class TCarthisCadHostProbePlugin : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "CarthisCadHostProbe.json")
public:
    QObject *create(const QString &, const QString &) override
    {
        return xvfbprobe::NewProbe<QObject>(ProbeDir(), [](QObject *) {}, [] {
            WriteWindows();
            WriteHost();
            Answer();
        });
    }
};

} // namespace

#include "CarthisCadHostProbe.moc"
