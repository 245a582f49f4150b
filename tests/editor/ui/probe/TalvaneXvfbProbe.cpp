// A probe that the editor's X tests load into the program they drive, as a Qt generic plugin
// (QT_QPA_GENERIC_PLUGINS=talvanexvfbprobe, with its folder on QT_PLUGIN_PATH). It changes
// nothing in the program: it tells the test where the windows, buttons and named widgets are on
// the screen, which window is active, and which dialogs were shown with their texts, so that the
// test can aim its X events and check what the user was asked. Off unless
// CARTHIS_XVFB_PROBE_DIR names a folder; it writes there "windows.txt" (rewritten whole every
// few milliseconds) and "dialogs.txt" (a line per dialog shown).
#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QGenericPlugin>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

namespace {

QString ProbeDir()
{
    return qEnvironmentVariable("CARTHIS_XVFB_PROBE_DIR");
}

// One line per item: spaces and line breaks inside texts would split it.
QString OneWord(QString aText)
{
    aText.remove(QLatin1Char('&'));
    for (QChar &c : aText)
        if (c.isSpace())
            c = QLatin1Char('_');
    return aText.isEmpty() ? QStringLiteral("-") : aText;
}

QString Rect(const QWidget *aWidget)
{
    const QPoint at = aWidget->mapToGlobal(QPoint(0, 0));
    return QStringLiteral("%1 %2 %3 %4").arg(at.x()).arg(at.y()).arg(aWidget->width()).arg(aWidget->height());
}

// The window's own class (Qt's meta-object names only classes that declare themselves to it).
QString ClassName(const QWidget *aWidget)
{
    const char *mangled = typeid(*aWidget).name();
    int status = 0;
    char *plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    const QString name = QString::fromLatin1(status == 0 && plain ? plain : mangled);
    std::free(plain);
    return OneWord(name);
}

void WriteWhole(const QString &aName, const QByteArray &aText)
{
    const QString path = QDir(ProbeDir()).filePath(aName);
    QFile part(path + QStringLiteral(".part"));
    if (!part.open(QIODevice::WriteOnly))
        return;
    part.write(aText);
    part.close();
    QFile::remove(path);
    QFile::rename(path + QStringLiteral(".part"), path);
}

void WriteWindows()
{
    QString out;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        out += QStringLiteral("window %1 %2 %3 %4 %5\n")
                   .arg(window->winId())
                   .arg(window == QApplication::activeWindow() ? QStringLiteral("active") : QStringLiteral("inactive"))
                   .arg(ClassName(window), Rect(window), OneWord(window->windowTitle()));
        for (QWidget *child : window->findChildren<QWidget *>()) {
            if (!child->isVisible())
                continue;
            if (const auto *tool = qobject_cast<QToolButton *>(child); tool && tool->defaultAction()
                && !tool->defaultAction()->objectName().isEmpty())
                out += QStringLiteral("button %1 %2\n").arg(tool->defaultAction()->objectName(), Rect(child));
            else if (const auto *button = qobject_cast<QAbstractButton *>(child))
                out += QStringLiteral("button %1 %2\n").arg(OneWord(button->text()), Rect(child));
            if (!child->objectName().isEmpty() && !child->objectName().startsWith(QLatin1String("qt_")))
                out += QStringLiteral("widget %1 %2\n").arg(child->objectName(), Rect(child));
            if (const auto *edit = qobject_cast<QLineEdit *>(child); edit && !edit->objectName().isEmpty())
                out += QStringLiteral("edit %1 %2 %3\n")
                           .arg(edit->objectName(), edit->hasFocus() ? QStringLiteral("focus") : QStringLiteral("-"),
                                OneWord(edit->text()));
        }
    }
    WriteWhole(QStringLiteral("windows.txt"), out.toUtf8());
}

void LogDialog(QDialog *aDialog)
{
    QString texts;
    for (const QLabel *label : aDialog->findChildren<QLabel *>())
        if (!label->text().isEmpty())
            texts += QLatin1Char(' ') + OneWord(label->text());
    QFile log(QDir(ProbeDir()).filePath(QStringLiteral("dialogs.txt")));
    if (log.open(QIODevice::Append))
        log.write(QStringLiteral("dialog %1 %2%3\n").arg(ClassName(aDialog), OneWord(aDialog->windowTitle()), texts).toUtf8());
}

class TProbe : public QObject
{
public:
    /// Logs a dialog once, when it shows (or at the probe's start when it shows already).
    void Seen(QDialog *aDialog)
    {
        if (fSeen.contains(aDialog))
            return;
        fSeen << aDialog;
        LogDialog(aDialog);
    }

protected:
    bool eventFilter(QObject *aObject, QEvent *aEvent) override
    {
        if (aEvent->type() == QEvent::Show && aObject->isWidgetType())
            if (auto *dialog = qobject_cast<QDialog *>(aObject))
                Seen(dialog);
        return false;
    }

private:
    QList<QPointer<QDialog>> fSeen;
};

/// Called while the application is being made: the probe starts once its event loop runs.
class TTalvaneXvfbProbePlugin : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "TalvaneXvfbProbe.json")
public:
    QObject *create(const QString &, const QString &) override
    {
        // The application keeps the probe as its plugin object and deletes it at its end.
        auto *probe = new TProbe;
        if (ProbeDir().isEmpty())
            return probe;
        QPointer<TProbe> started(probe);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [started] {
                if (!started || !qobject_cast<QApplication *>(QCoreApplication::instance()))
                    return;
                QCoreApplication::instance()->installEventFilter(started);
                for (QWidget *window : QApplication::topLevelWidgets())
                    if (auto *dialog = qobject_cast<QDialog *>(window); dialog && dialog->isVisible())
                        started->Seen(dialog);
                auto *timer = new QTimer(started);
                QObject::connect(timer, &QTimer::timeout, started, [] { WriteWindows(); });
                timer->start(25);
                WriteWindows();
            },
            Qt::QueuedConnection);
        return probe;
    }
};

} // namespace

#include "TalvaneXvfbProbe.moc"
