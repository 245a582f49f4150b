// A probe that the parcel download's X test loads into the program it drives, as a Qt generic
// plugin (QT_QPA_GENERIC_PLUGINS=carthisparcelprobe, with its folder on QT_PLUGIN_PATH). It only
// looks: the test gives every click and key through the X server. Off unless
// CARTHIS_PARCEL_PROBE_DIR names a folder; there it rewrites every few milliseconds
//   "windows.txt": the shown windows (see XvfbProbeSupport.h), each followed by its canvas and
//     buttons, the main window's menu titles ("menu TEXT X Y W H") and the items of an open menu
//     ("item TEXT X Y W H"), screen rectangles, texts with blanks as "_";
//   "editor.txt": the editor's status prompt ("prompt TEXT"), whether a pick waits ("picking 1"),
//     the modal window ("modal CLASS", "-" for none) and the drawing: "entity KIND LAYER XDATA",
//     each followed by "vertex X Y" lines or its "text TEXT";
// and answers requests: a file "do-NAME" is taken away and answered by "NAME.txt":
//   do-view (one line "X Y UNITS"): the editor shows the drawing point X Y in its middle at
//     UNITS drawing units a pixel, as a pan and zoom of the user would; answers "done";
//   do-where (one line "X Y"): the screen point of the drawing point X Y in the editor's canvas.
#include "InvariantNumbers.h"
#include "TalvaneApplication.h"
#include "TalvaneMain.h"
#include "XvfbProbeSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGenericPlugin>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

namespace {

QString ProbeDir()
{
    return qEnvironmentVariable("CARTHIS_PARCEL_PROBE_DIR");
}

TTalvaneFrm *Editor()
{
    for (QWidget *window : QApplication::topLevelWidgets())
        if (auto *editor = dynamic_cast<TTalvaneFrm *>(window))
            return editor;
    return nullptr;
}

QString ActionLines(const char *aKind, QWidget *aOwner, const std::function<QRect(QAction *)> &aRect)
{
    QString out;
    for (QAction *action : aOwner->actions())
        if (action->isVisible() && !action->isSeparator()) {
            const QRect r = aRect(action);
            const QPoint at = aOwner->mapToGlobal(r.topLeft());
            out += QStringLiteral("%1 %2 %3 %4 %5 %6\n")
                       .arg(QLatin1String(aKind), xvfbprobe::ShownWord(action->text()))
                       .arg(at.x())
                       .arg(at.y())
                       .arg(r.width())
                       .arg(r.height());
        }
    return out;
}

void WriteWindows()
{
    QString out = xvfbprobe::ShownWindows(
        [](QWidget *aWindow) { return xvfbprobe::OneWord(xvfbprobe::CppClassName(aWindow)); }, xvfbprobe::OneWord,
        [](QWidget *aChild) {
            if (aChild->objectName() == QLatin1String("Img"))
                return QStringLiteral("canvas %1\n").arg(xvfbprobe::ScreenRect(aChild));
            if (const auto *button = qobject_cast<QAbstractButton *>(aChild); button && !button->text().isEmpty())
                return QStringLiteral("button %1 %2\n")
                    .arg(xvfbprobe::ShownWord(button->text()), xvfbprobe::ScreenRect(aChild));
            if (auto *bar = qobject_cast<QMenuBar *>(aChild))
                return ActionLines("menu", bar, [bar](QAction *aAction) { return bar->actionGeometry(aAction); });
            return QString();
        });
    for (QWidget *window : QApplication::topLevelWidgets())
        if (auto *menu = qobject_cast<QMenu *>(window); menu && menu->isVisible())
            out += ActionLines("item", menu, [menu](QAction *aAction) { return menu->actionGeometry(aAction); });
    xvfbprobe::WriteWhole(ProbeDir(), QStringLiteral("windows.txt"), out.toUtf8());
}

void WriteEditor()
{
    TTalvaneFrm *editor = Editor();
    if (!editor)
        return;
    QString out = QStringLiteral("prompt %1\n").arg(xvfbprobe::OneWord(editor->StatusPrompt ? editor->StatusPrompt->text() : QString()));
    const auto application = std::dynamic_pointer_cast<TTalvaneApplication>(editor->CadApplication);
    out += QStringLiteral("picking %1\n").arg(application && application->Picking() ? 1 : 0);
    QWidget *modal = QApplication::activeModalWidget();
    out += QStringLiteral("modal %1\n").arg(modal ? xvfbprobe::OneWord(xvfbprobe::CppClassName(modal)) : QStringLiteral("-"));
    const auto document = editor->CadDoc;
    const auto modelSpace = document ? document->Get_ModelSpace() : nullptr;
    for (int i = 0; modelSpace && i < modelSpace->Get_Count(); ++i) {
        const auto entity = modelSpace->Item(i);
        out += QStringLiteral("entity %1 %2 %3\n")
                   .arg(entity->Get_EntityType())
                   .arg(xvfbprobe::OneWord(entity->Get_LayerName()), xvfbprobe::OneWord(entity->Get_XDataString()));
        if (const auto poly = std::dynamic_pointer_cast<ICadModelPolylineEntity>(entity))
            for (int v = 0; v < poly->Get_VertexCount(); ++v)
                out += QStringLiteral("vertex %1 %2\n")
                           .arg(InvariantFloatToStr(poly->Get_Vertex(v).X), InvariantFloatToStr(poly->Get_Vertex(v).Y));
        if (const auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(entity))
            out += QStringLiteral("text %1\n").arg(xvfbprobe::OneWord(text->Get_TextString()));
    }
    xvfbprobe::WriteWhole(ProbeDir(), QStringLiteral("editor.txt"), out.toUtf8());
}

// QString's own reading of numbers is the C locale's, whatever the program's locale.
bool Number(const QStringList &aNumbers, int aIndex, double &aValue)
{
    bool ok = false;
    aValue = aNumbers.value(aIndex).toDouble(&ok);
    return ok;
}

QByteArray View(const QStringList &aNumbers)
{
    TTalvaneFrm *editor = Editor();
    double x = 0, y = 0, units = 0;
    if (!editor || !Number(aNumbers, 0, x) || !Number(aNumbers, 1, y) || !Number(aNumbers, 2, units) || units <= 0)
        return "bad request\n";
    editor->View().SetScale(units); // drawing units a pixel
    editor->View().SetCenter({x, y, 0});
    editor->Redraw(false);
    return "done\n";
}

QByteArray Where(const QStringList &aNumbers)
{
    TTalvaneFrm *editor = Editor();
    double x = 0, y = 0;
    if (!editor || !Number(aNumbers, 0, x) || !Number(aNumbers, 1, y))
        return "bad request\n";
    int px = 0, py = 0;
    editor->View().WorldToScreen(x, y, px, py);
    const QPoint at = editor->Img->mapToGlobal(QPoint(px, py));
    return QStringLiteral("screen %1 %2\n").arg(at.x()).arg(at.y()).toUtf8();
}

void Answer()
{
    xvfbprobe::AnswerRequests(ProbeDir(), [](const QString &aName, const QStringList &aLines) {
        const QStringList numbers = aLines.join(QLatin1Char(' ')).simplified().split(QLatin1Char(' '));
        return aName == QLatin1String("view") ? View(numbers) : Where(numbers);
    });
}

class TCarthisParcelProbePlugin : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "CarthisParcelProbe.json")
public:
    QObject *create(const QString &, const QString &) override
    {
        return xvfbprobe::NewProbe<QObject>(ProbeDir(), [](QObject *) {}, [] {
            WriteWindows();
            WriteEditor();
            Answer();
        });
    }
};

} // namespace

#include "CarthisParcelProbe.moc"
