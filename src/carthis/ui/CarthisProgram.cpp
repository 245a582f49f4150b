#include "CarthisProgram.h"

#include "CadLinkForms.h"
#include "CarthisCommandLine.h"
#include "CarthisRibbon.h"
#include "DebugLog.h"
#include "FreeImageRegisterFormat.h"
#include "RasterImageConvert.h"
#include "RibbonMenuItem.h"
#include "RibbonVcl.h"
#include "VelmoraApplication.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace {

TCarthisMainFormFactory &CarthisProgramFormFactory()
{
    static TCarthisMainFormFactory factory;
    return factory;
}

// Ends the event loop once the main window has closed (a refused close keeps it running). The
// close is delivered here so that its outcome is known when it is decided: a close that asked
// the user (a nested event loop) or came while the window was hidden in the tray still ends the
// program.
class TCarthisMainFormWatch : public QObject
{
public:
    TCarthisMainFormWatch(QWidget *aForm, std::function<void()> aQuit)
        : QObject(aForm), fForm(aForm), fQuit(std::move(aQuit))
    {
        aForm->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *aObject, QEvent *aEvent) override
    {
        if (aObject != fForm || aEvent->type() != QEvent::Close || fDelivering)
            return false;
        fDelivering = true;
        QCoreApplication::sendEvent(aObject, aEvent);
        fDelivering = false;
        if (aEvent->isAccepted() && fQuit)
            QTimer::singleShot(0, this, [this] { fQuit(); });
        return true; // delivered; the window hides or stays as the event says
    }

private:
    QPointer<QWidget> fForm;
    std::function<void()> fQuit;
    bool fDelivering = false;
};

} // namespace

void WatchCarthisMainForm(QWidget *aForm, std::function<void()> aQuit)
{
    if (aForm)
        new TCarthisMainFormWatch(aForm, std::move(aQuit));
}

void SetCarthisMainFormFactory(TCarthisMainFormFactory aFactory)
{
    CarthisProgramFormFactory() = std::move(aFactory);
}

TCarthisMainFormFactory CarthisMainFormFactory()
{
    return CarthisProgramFormFactory();
}

bool IsCarthisWindowCommandLine(const QStringList &aArguments)
{
    // The window's own switch and the CAD link's switches; a path is never one of them.
    static const QStringList whole = {QStringLiteral("/R"), QStringLiteral("-R"), QStringLiteral("/cadddde"),
                                      QStringLiteral("/cadnousevba"), QStringLiteral("/cadnoprefervba"),
                                      QStringLiteral("/RecentCvnApp")};
    static const QStringList prefixes = {QStringLiteral("/cad:"), QStringLiteral("/cvnsvr:")};
    for (const QString &argument : aArguments) {
        const bool isSwitch = whole.contains(argument, Qt::CaseInsensitive)
                              || std::any_of(prefixes.begin(), prefixes.end(), [&](const QString &aPrefix) {
                                     return argument.startsWith(aPrefix, Qt::CaseInsensitive);
                                 });
        if (!isSwitch)
            return false;
    }
    return true;
}

void AddCarthisWindowStartupSteps(TCarthisStartup &aStartup)
{
    // The link's own windows (waiting, not running, selection, settings) in place of the
    // answers its core gives without widgets.
    aStartup.Add({soCadLinkForms, QStringLiteral("CadLinkForms"), [] { InstallCadLinkForms(); },
                  [] { UninstallCadLinkForms(); }});
    // The popup stack is made at its first use; what is still open closes at the end.
    aStartup.Add({soRibbonMenuItem, QStringLiteral("Ribbon.MenuItem"), {}, [] { TRbnPopupMenu::CloseAll(); }});
    aStartup.Add({soRibbonVcl, QStringLiteral("Ribbon.Vcl"), [] { TVclFactory::Registry(); }, {}});
    // The editor's rasters read every file type FreeImage reads; the loader's settings are kept.
    aStartup.Add({soFreeImageFormats, QStringLiteral("FreeImageRegisterFormat"),
                  [] {
                      RasterImageConvertStartup();
                      RegisterFreeImageFormats();
                  },
                  [] {
                      UnregisterFreeImageFormats();
                      RasterImageConvertShutdown();
                  }});
    // The main window frees the ribbon when it is destroyed; this finds nothing left then.
    aStartup.Add({soCarthisRibbon, QStringLiteral("CarthisRibbon"), {}, [] { TCarthisRibbon::FinishRibbon(); }});
}

bool ApplyCarthisDarkStyle(QApplication &aApplication)
{
    QStyle *style = QStyleFactory::create(QStringLiteral("Fusion"));
    if (!style) {
        const QString message = QStringLiteral("The style \"Fusion\" is not available; the default look stays");
        DebugLog(message);
        qWarning("%s", qUtf8Printable(message));
        return false;
    }
    aApplication.setStyle(style);
    aApplication.setPalette(CarthisDarkPalette());
    return true;
}

int RunCarthisWindowProgram(QApplication &aApplication, TCarthisStartup &aStartup,
                            const TCarthisMainFormFactory &aCreateMainForm)
{
    aStartup.Initialise();
    ApplyCarthisDarkStyle(aApplication);
    int result = 1;
    {
        QPointer<QWidget> form = aCreateMainForm ? aCreateMainForm() : nullptr;
        // The main window has read the language setting: Qt's own dialogs follow it.
        LoadCarthisQtTranslations(LanguageName() == QLatin1String("Polski") ? TCarthisLanguage::Polish
                                                                            : TCarthisLanguage::English);
        if (form) {
            WatchCarthisMainForm(form, [&aApplication] { aApplication.quit(); });
            const bool quitOnLastWindow = QApplication::quitOnLastWindowClosed();
            QApplication::setQuitOnLastWindowClosed(false);
            form->show();
            result = QApplication::exec();
            QApplication::setQuitOnLastWindowClosed(quitOnLastWindow);
            DeleteCarthisWindows(form.data());
        }
    }
    aStartup.Finalise();
    return result;
}

void DeleteCarthisWindows(QWidget *aMainForm)
{
    delete aMainForm;
    QList<QPointer<QWidget>> windows;
    for (QWidget *window : QApplication::topLevelWidgets())
        if (!window->parent())
            windows << window;
    for (const QPointer<QWidget> &window : windows)
        delete window.data();
}
