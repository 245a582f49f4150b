// Helpers of the probes that X tests load into the built program as Qt generic plugins: the
// listing of the shown windows that the tests read ("windows.txt"), whole-file writes that a
// test never sees half done, and the probe's start once the program's event loop runs.
//
// A window's line: "window ID NAME STATE CLASS X Y W H TITLE" (STATE "active" or "inactive",
// the rectangle in screen points), followed by lines of its widgets that each probe chooses.
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <cxxabi.h>
#include <functional>
#include <typeinfo>

namespace xvfbprobe {

/// \brief A text as one item of a line: blanks (and line breaks) become "_", an empty text "-".
inline QString OneWord(QString aText)
{
    for (QChar &c : aText)
        if (c.isSpace())
            c = QLatin1Char('_');
    return aText.isEmpty() ? QStringLiteral("-") : aText;
}

/// \brief A shown text as one item of a line, without its mnemonic marks ("&").
inline QString ShownWord(QString aText)
{
    return OneWord(aText.remove(QLatin1Char('&')));
}

/// \brief A widget's rectangle on the screen: "X Y W H".
inline QString ScreenRect(const QWidget *aWidget)
{
    const QPoint at = aWidget->mapToGlobal(QPoint(0, 0));
    return QStringLiteral("%1 %2 %3 %4").arg(at.x()).arg(at.y()).arg(aWidget->width()).arg(aWidget->height());
}

/// \brief The widget's own C++ class (Qt's meta-object names only classes that declare
/// themselves to it).
inline QString CppClassName(const QWidget *aWidget)
{
    const char *mangled = typeid(*aWidget).name();
    int status = 0;
    char *plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    const QString name = QString::fromLatin1(status == 0 && plain ? plain : mangled);
    std::free(plain);
    return name;
}

/// \brief Writes aText as the file aName of aDir, through a file beside it renamed over it, so
/// that a reader never sees it half written.
inline void WriteWhole(const QString &aDir, const QString &aName, const QByteArray &aText)
{
    const QString path = QDir(aDir).filePath(aName);
    QFile part(path + QStringLiteral(".part"));
    if (!part.open(QIODevice::WriteOnly))
        return;
    part.write(aText);
    part.close();
    QFile::remove(path);
    QFile::rename(path + QStringLiteral(".part"), path);
}

/// \brief Answers the requests waiting in aDir: each file "do-NAME" is taken away and aAnswer,
/// given NAME and the request's lines, gives the text written as "NAME.txt"; an empty text writes
/// nothing (the probe answers that request later, by itself).
inline void AnswerRequests(const QString &aDir,
                           const std::function<QByteArray(const QString &aName, const QStringList &aLines)> &aAnswer)
{
    const QDir dir(aDir);
    for (const QString &request : dir.entryList({QStringLiteral("do-*")}, QDir::Files)) {
        QFile file(dir.filePath(request));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        file.close();
        QFile::remove(dir.filePath(request));
        const QString name = request.mid(3);
        const QByteArray answer = aAnswer(name, lines);
        if (!answer.isEmpty())
            WriteWhole(aDir, name + QStringLiteral(".txt"), answer);
    }
}

/// \brief The listing of the shown top-level windows: each window's line (its class and title as
/// aClass and aTitle give them), then aChild's lines for each of its shown widgets.
inline QString ShownWindows(const std::function<QString(QWidget *)> &aClass,
                            const std::function<QString(const QString &)> &aTitle,
                            const std::function<QString(QWidget *)> &aChild)
{
    QString out;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        out += QStringLiteral("window %1 %2 %3 %4 %5 %6\n")
                   .arg(window->winId())
                   .arg(OneWord(window->objectName()),
                        window == QApplication::activeWindow() ? QStringLiteral("active") : QStringLiteral("inactive"),
                        aClass(window), ScreenRect(window), aTitle(window->windowTitle()));
        for (QWidget *child : window->findChildren<QWidget *>())
            if (child->isVisible())
                out += aChild(child);
    }
    return out;
}

/// \brief Runs aStart once the application's event loop runs (a generic plugin is made while
/// the application is being made), if the application has widgets and aProbe still lives; then
/// aTick every 25 ms while aProbe lives.
template <class TProbe>
void StartWhenRunning(TProbe *aProbe, const std::function<void(TProbe *)> &aStart, const std::function<void()> &aTick)
{
    QPointer<TProbe> started(aProbe);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [started, aStart, aTick] {
            if (!started || !qobject_cast<QApplication *>(QCoreApplication::instance()))
                return;
            aStart(started);
            auto *timer = new QTimer(started);
            QObject::connect(timer, &QTimer::timeout, started, aTick);
            timer->start(25);
        },
        Qt::QueuedConnection);
}

/// \brief A new probe for a plugin's create() (the application keeps it as its plugin object and
/// deletes it at its end). It starts as StartWhenRunning says while aDir names a folder, and stays
/// idle otherwise.
template <class TProbe>
TProbe *NewProbe(const QString &aDir, const std::function<void(TProbe *)> &aStart, const std::function<void()> &aTick)
{
    auto *probe = new TProbe;
    if (!aDir.isEmpty())
        StartWhenRunning<TProbe>(probe, aStart, aTick);
    return probe;
}

} // namespace xvfbprobe
