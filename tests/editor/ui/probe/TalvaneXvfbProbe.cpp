// A probe that the editor's X tests load into the program they drive, as a Qt generic plugin
// (QT_QPA_GENERIC_PLUGINS=talvanexvfbprobe, with its folder on QT_PLUGIN_PATH). It changes
// nothing in the program: it tells the test where the windows, buttons and named widgets are on
// the screen, which window is active, and which dialogs were shown with their texts, so that the
// test can aim its X events and check what the user was asked. A file dialog's line tells its
// folder, the files it would take and the rows selected in its list, for the test's messages. Off unless
// CARTHIS_XVFB_PROBE_DIR names a folder; it writes there "windows.txt" (rewritten whole every
// few milliseconds) and "dialogs.txt" (a line per dialog shown).
#include "XvfbProbeSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QListView>
#include <QEvent>
#include <QFile>
#include <QGenericPlugin>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

namespace {

QString ProbeDir()
{
    return qEnvironmentVariable("CARTHIS_XVFB_PROBE_DIR");
}

// The window's own class, as one item of a line.
QString ClassName(const QWidget *aWidget)
{
    return xvfbprobe::ShownWord(xvfbprobe::CppClassName(aWidget));
}

void WriteWindows()
{
    const QString out = xvfbprobe::ShownWindows(ClassName, xvfbprobe::ShownWord, [](QWidget *aChild) {
        QString lines;
        if (const auto *tool = qobject_cast<QToolButton *>(aChild); tool && tool->defaultAction()
            && !tool->defaultAction()->objectName().isEmpty())
            lines += QStringLiteral("button %1 %2\n").arg(tool->defaultAction()->objectName(), xvfbprobe::ScreenRect(aChild));
        else if (const auto *button = qobject_cast<QAbstractButton *>(aChild))
            lines += QStringLiteral("button %1 %2\n").arg(xvfbprobe::ShownWord(button->text()), xvfbprobe::ScreenRect(aChild));
        if (!aChild->objectName().isEmpty() && !aChild->objectName().startsWith(QLatin1String("qt_")))
            lines += QStringLiteral("widget %1 %2\n").arg(aChild->objectName(), xvfbprobe::ScreenRect(aChild));
        if (const auto *edit = qobject_cast<QLineEdit *>(aChild); edit && !edit->objectName().isEmpty())
            lines += QStringLiteral("edit %1 %2 %3\n")
                         .arg(edit->objectName(), edit->hasFocus() ? QStringLiteral("focus") : QStringLiteral("-"),
                              xvfbprobe::ShownWord(edit->text()));
        if (auto *files = qobject_cast<QFileDialog *>(aChild)) {
            QStringList rows;
            if (auto *list = files->findChild<QListView *>(QStringLiteral("listView")))
                for (const QModelIndex &i : list->selectionModel()->selectedRows())
                    rows << i.data().toString();
            lines += QStringLiteral("filedialog %1 chosen=%2 rows=%3\n")
                         .arg(xvfbprobe::OneWord(files->directory().absolutePath()),
                              xvfbprobe::OneWord(files->selectedFiles().join(u'|')), xvfbprobe::OneWord(rows.join(u'|')));
        }
        return lines;
    });
    xvfbprobe::WriteWhole(ProbeDir(), QStringLiteral("windows.txt"), out.toUtf8());
}

void LogDialog(QDialog *aDialog)
{
    QString texts;
    for (const QLabel *label : aDialog->findChildren<QLabel *>())
        if (!label->text().isEmpty())
            texts += QLatin1Char(' ') + xvfbprobe::ShownWord(label->text());
    QFile log(QDir(ProbeDir()).filePath(QStringLiteral("dialogs.txt")));
    if (log.open(QIODevice::Append))
        log.write(QStringLiteral("dialog %1 %2%3\n").arg(ClassName(aDialog), xvfbprobe::ShownWord(aDialog->windowTitle()), texts).toUtf8());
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
        return xvfbprobe::NewProbe<TProbe>(
            ProbeDir(),
            [](TProbe *aProbe) {
                QCoreApplication::instance()->installEventFilter(aProbe);
                for (QWidget *window : QApplication::topLevelWidgets())
                    if (auto *dialog = qobject_cast<QDialog *>(window); dialog && dialog->isVisible())
                        aProbe->Seen(dialog);
                WriteWindows();
            },
            [] { WriteWindows(); });
    }
};

} // namespace

#include "TalvaneXvfbProbe.moc"
