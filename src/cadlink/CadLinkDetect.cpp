/*
 * Finds out which CAD program is running by trying the preferred platforms one after another, one
 * per timer tick of a window supplied through a hook, or of a windowless clock loop when there is
 * none. The result travels in the global CadPlatform: a successful try leaves its platform there,
 * an aborted run takes the user's choice, and anything else ends with cadNone. Only in that last
 * case is the loader used, which types a LISP expression into a CAD window so that the program
 * registers itself in the outside server. Both server roads compare ServerCadAppCount before and
 * after their program ran, so the count must be taken first.
 */
#include "CadLinkDetect.h"

#include "CadCommandChannel.h"
#include "CadCommandText.h"
#include "CadLinkSettings.h"
#include "CadLinkStartup.h"
#include "Corvane.h"
#include "DebugLog.h"
#include "Lang.h"
#include "RvxUtils.h"
#include "RvxWinUtils.h"
#include "SendKeys.h"
#include "WaitClock.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cmath>
#include <utility>

namespace {

// The detection window's label until the first platform is tried.
QString DetectStartLabel()
{
    return TranslateUserMsg(QStringLiteral("CorvanedetectFrmMsg1"), QStringLiteral("Wykrywanie platformy CAD..."));
}

// Returned by reference so that SetCadDetectWindowHook can exchange it in place; an empty hook
// means detection without a window.
TCadDetectWindowHook &CadDetectHook()
{
    static TCadDetectWindowHook hook;
    return hook;
}

TCadSelectWindowHook &CadSelectHook()
{
    static TCadSelectWindowHook hook;
    return hook;
}

void CadDetectLog(const QString &aText)
{
    DebugLog(QStringLiteral("Wykrywanie CAD: ") + aText);
}

// Detection without a window: the ticks are taken on the clock, one interval after another,
// until the detection closes it.
class TCadDetectNoWindow : public ICadDetectWindow
{
public:
    // The abort callback is ignored, since without a window there is nobody to press a button. The
    // loop ends when a tick calls Close, or when a tick returns with the timer stopped.
    void Execute(int aIntervalMs, std::function<void()> aTick, std::function<void()>) override
    {
        FClosed = false;
        FTimerActive = true;
        while (!FClosed) {
            WaitClock().Sleep(aIntervalMs);
            if (FTimerActive)
                aTick();
            // Nothing but a tick could start a stopped timer again here.
            if (!FTimerActive)
                break;
        }
    }
    void SetLabel(const QString &) override {}
    void SetProgress(int) override {}
    void SetTimerActive(bool aActive) override { FTimerActive = aActive; }
    void SetTopMost(bool) override {}
    void Close() override { FClosed = true; }

private:
    bool FClosed = false;
    bool FTimerActive = false;
};

// The state of one detection: its counters and its window.
class TCadDetection
{
public:
    explicit TCadDetection(ICadDetectWindow &aWindow) : FWindow(aWindow) {}

    // One timer step. A tick that arrives after the end, or while another is still inside a try,
    // is dropped and not queued.
    void Tick()
    {
        // A question asked during a try may run the event loop; a tick never starts inside another.
        if (FDone || FTicking)
            return;
        FTicking = true;
        // Whatever a try throws stops here, so that FTicking is cleared below in every case; left
        // set, it would make each later tick return at once.
        try {
            TryNext();
        } catch (const std::exception &e) {
            CadDetectLog(QString::fromLocal8Bit(e.what()));
        } catch (...) {
            CadDetectLog(QStringLiteral("a try failed"));
        }
        FTicking = false;
    }

    // Called by the window when the user gives up waiting: the automatic search stops and the
    // choice passes to the selection window.
    void Abort()
    {
        if (FDone)
            return;
        FWindow.SetTimerActive(false);
        // Set before the selection window opens, so that a tick or a second abort arriving
        // meanwhile returns at once.
        FDone = true;
        FAborted = true;
        // Drops the platform of the interrupted try first; if the user then chooses nothing,
        // cadNone stays and DetectCadPlatform goes on to the loader.
        CadPlatform = cadNone;
        ShowCadSelectDialog();
        FWindow.Close();
    }

    // Suspensions nest: only the first stops the timer and takes the window off the top. After two
    // calls of Suspend, one Resume lowers the count to 1 and changes nothing; the second restarts
    // the timer.
    void Suspend()
    {
        if (FSuspended++ == 0 && !FDone) {
            FWindow.SetTimerActive(false);
            FWindow.SetTopMost(false);
        }
    }

    void Resume()
    {
        // A Resume without a Suspend is ignored, so the count never goes below zero. After the end
        // the count still falls, but the closed window is not started again.
        if (FSuspended == 0 || --FSuspended > 0 || FDone)
            return;
        FWindow.SetTopMost(true);
        FWindow.SetTimerActive(true);
    }

    bool Found() const { return FFound; }
    bool Finished() const { return FDone; }

private:
    void Finish()
    {
        FDone = true;
        FWindow.SetTimerActive(false);
        FWindow.Close();
    }

    // One step of the search: it moves the bar or tries one platform, then advances FCurrent. A
    // platform that is not choosable uses up its step without a try.
    void TryNext()
    {
        FWindow.SetLabel(FLabel);
        CadInteractive = false;
        if (FCurrent >= 1 && FCurrent <= FLast) {
            // The steps count from 1 and the list from 0, so step 1 tries entry 0.
            CadPlatform = CadPreferredPlatforms.at(size_t(FCurrent - 1));
            if (IsCadPlatformChoosable(CadPlatform)) {
                FLabel = TranslateUserMsg(QStringLiteral("CorvanedetectFrmMsg2"), QStringLiteral("Wykrywanie")) +
                         QLatin1Char(' ') + CadPlatformDisplayName(CadPlatform) + QStringLiteral(" ...");
                FWindow.SetLabel(FLabel);
                CadConnected = false;
                InitCadLink();
                if (CadLinkActive) {
                    CadDetectLog(QStringLiteral("found ") + CadPlatformCode(CadPlatform, CadVersion));
                    // The try only has to prove that the program answers, so the connection is
                    // given up again; CadPlatform keeps the platform found.
                    DisconnectCad();
                    FFound = true;
                    Finish();
                    return;
                }
            }
        }
        // Maps the steps -9 to 8 onto 0 to 99: step -9 gives 0, step 0 gives 9 * 99 / 17, rounded
        // to 52, and step 8 gives 99.
        FWindow.SetProgress(int(std::lround(double(FCurrent - FFirst) * 99.0 / double(FLast - FFirst))));
        // The last platform did not answer either; CadPlatform still holds it from the try and
        // must be cleared.
        if (FCurrent >= FLast) {
            CadPlatform = cadNone;
            Finish();
            return;
        }
        ++FCurrent;
    }

    ICadDetectWindow &FWindow;
    // Ticks below 1 only move the bar; 1 to 8 try the preferred platforms 1 to 8.
    const int FFirst = -9;
    const int FLast = 8;
    // A search that finds nothing takes 18 steps: ten from -9 to 0 that only move the bar, then
    // eight for the platforms.
    int FCurrent = -9;
    QString FLabel = DetectStartLabel();
    bool FTicking = false;
    bool FDone = false;
    bool FFound = false;
    bool FAborted = false;
    int FSuspended = 0;
};

// Set only while DetectCadPlatform runs its window, and null otherwise; it lets the free functions
// SuspendDetectWindow and ResumeDetectWindow reach a detection that lives on the stack.
TCadDetection *&CadCurrentDetection()
{
    static TCadDetection *detection = nullptr;
    return detection;
}

// Found over DDE on AutoCAD: the program is registered in the outside server by the connector
// program, run over DDE, and the link takes its automation object from there.
void CadDetectConnectThroughServer()
{
    // A negative count means that there is no server to register in.
    const int count = ServerCadAppCount();
    if (count < 0)
        return;
    CadDetectLog(QStringLiteral("the connector goes over DDE"));
    RunLispProgram(CadConnectorProgram(cadAcad) + QLatin1Char('\r'));
    WaitClock().Sleep(CadDdeConnectorWaitMs);
    const int now = ServerCadAppCount();
    // A higher count shows that the registration arrived, and the new count serves as the number
    // of the new entry: with 2 before and 3 after, application 3 is taken.
    if (now > count) {
        UseServerCadApp(now);
        SendCadCommand(QStringLiteral("_CMDACTIVE\r"));
        DisconnectCad();
    }
}

// A LISP string literal of a value the loader puts into its texts; empty (logged) when the
// value cannot go into one.
QString CadLoaderLispString(const QString &aValue)
{
    const TCadCommandText text = CadLispString(aValue, TCadUnicodeEscapes::Refused);
    if (!text.Ok()) {
        CadDetectLog(QStringLiteral("loader: ") + text.Refusal);
        return QString();
    }
    return text.Text;
}

// The titles are tried in the order given, and the first one with a window wins; 0 when none has.
TWindowHandle CadLoaderWindowByTitle(std::initializer_list<const char *> aPrefixes)
{
    for (const char *prefix : aPrefixes)
        if (const TWindowHandle window = FindWindowByTitle(QString::fromLatin1(prefix), 1))
            return window;
    return 0;
}

// The loader's LISP program for the IntelliCAD family and the window it goes to; an empty
// program when no window of the family is there.
QString CadLoaderIcadProgram(TWindowHandle &aWindow)
{
    // Named versions come first, because they load a VBA project when its loader file is found.
    // Without that file the search goes on below; with a path that LISP cannot hold, the result is
    // empty and the caller types nothing.
    aWindow = CadLoaderWindowByTitle({"progeCAD 2010", "progeCAD 2011", "progeCAD 2012", "progeCAD 2013"});
    if (aWindow) {
        const QString loader = FindCorvaneFile(QStringLiteral("Corvane_Loader_proge_1.vbi"));
        if (!loader.isEmpty()) {
            const QString path = CadLoaderLispString(loader);
            return path.isEmpty() ? QString()
                                  : QStringLiteral("(command \"_-vbaload\" ") + path +
                                        QStringLiteral(") (command \"_-vbarun\" \"AddCadApp\")");
        }
    }
    aWindow = FindWindowByTitle(QStringLiteral("ZWCAD 2012 "), 1);
    if (aWindow) {
        const QString loader = FindCorvaneFile(QStringLiteral("Corvane_Loader_1.zvb"));
        if (!loader.isEmpty()) {
            const QString path = CadLoaderLispString(loader);
            return path.isEmpty() ? QString()
                                  : QStringLiteral("(command \"_-vbaload\" ") + path +
                                        QStringLiteral(" \"_-vbarun\" \"AddCadApp\")");
        }
    }
    // A window found above without its loader file is dropped here. The search starts afresh, by
    // window class and then by title, and whatever it finds gets the general LISP connector
    // program.
    aWindow = 0;
    for (const char *windowClass : {"IntelliCADApplicationWindow", "ICADApplicationWindow", "ZwCADApplicationWindow"}) {
        aWindow = PlatformFindWindow(QString::fromLatin1(windowClass), QString());
        if (aWindow)
            break;
    }
    if (!aWindow)
        aWindow = CadLoaderWindowByTitle({"GstarCAD ", "ZWCAD ", "progeCAD "});
    return aWindow ? CadConnectorProgram(cadIcad) : QString();
}

// Files the loader leaves for the CAD program, removed when it is done.
struct TCadLoaderFiles {
    QStringList Files;
    ~TCadLoaderFiles()
    {
        for (const QString &file : std::as_const(Files))
            QFile::remove(file);
    }
};

// The program written into a LISP file of the link's own folder; the LISP expression that loads
// it, empty (logged) when it cannot be written.
QString CadLoaderLoadExpression(const QString &aProgram, TCadLoaderFiles &aFiles)
{
    const QString folder = CadLispFolder();
    if (folder.isEmpty())
        return QString();
    QString reserved;
    try {
        reserved = UniqueTempName();
    } catch (...) {
        CadDetectLog(QStringLiteral("loader: no unique temporary name"));
        return QString();
    }
    // The reserved temporary file only lends its unique name, but it exists on disk and has to be
    // removed as well.
    aFiles.Files << reserved;
    // The folder is joined without a separator, so CadLispFolder must return it with one at the
    // end.
    const QString name = folder + QFileInfo(reserved).fileName();
    const QString loadName = CadLoaderLispString(name);
    const TCadCommandBytes bytes = CadCommandBytes(aProgram);
    if (loadName.isEmpty() || !bytes.Ok())
        return QString();
    // Listed before it is written, so that it is removed whatever happens afterwards.
    aFiles.Files << name + QStringLiteral(".lsp");
    QSaveFile file(name + QStringLiteral(".lsp"));
    // QSaveFile puts the file under its final name only on commit, so the CAD program cannot load
    // a half-written one.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes.Bytes) != bytes.Bytes.size() || !file.commit()) {
        CadDetectLog(QStringLiteral("loader: %1.lsp not written: %2").arg(name, file.errorString()));
        return QString();
    }
    // The name goes without its extension, as LISP's load adds .lsp by itself.
    return QStringLiteral("(load ") + loadName + QLatin1Char(')');
}

} // namespace

TCadDetectWindowHook SetCadDetectWindowHook(TCadDetectWindowHook aHook)
{
    return std::exchange(CadDetectHook(), std::move(aHook));
}

TCadSelectWindowHook SetCadSelectWindowHook(TCadSelectWindowHook aHook)
{
    return std::exchange(CadSelectHook(), std::move(aHook));
}

// Runs the whole detection and blocks until its window is done. CadInteractive is switched off
// during the tries and gets the caller's value back at the end.
bool DetectCadPlatform()
{
    const bool saveInteractive = CadInteractive;
    std::unique_ptr<ICadDetectWindow> window;
    if (const TCadDetectWindowHook hook = CadDetectHook())
        window = hook(QCoreApplication::applicationName());
    if (!window)
        window = std::make_unique<TCadDetectNoWindow>();
    bool found = false;
    {
        // The detection keeps a reference to the window, so this inner block must end before the
        // window is destroyed.
        TCadDetection detection(*window);
        CadCurrentDetection() = &detection;
        window->SetLabel(DetectStartLabel());
        try {
            window->Execute(
                CadDetectTickMs, [&detection] { detection.Tick(); }, [&detection] { detection.Abort(); });
        } catch (const std::exception &e) {
            CadDetectLog(QString::fromLocal8Bit(e.what()));
        } catch (...) {
            CadDetectLog(QStringLiteral("the detection window failed"));
        }
        CadCurrentDetection() = nullptr;
        found = detection.Found();
        // A detection that ended without finishing (its window went) leaves no tried platform set.
        if (!detection.Finished())
            CadPlatform = cadNone;
    }
    window.reset();

    try {
        // The connector over DDE runs only for an AutoCAD that the search itself found; a platform
        // picked by hand after an abort leaves found false and skips it.
        if (CadPlatform == cadNone)
            ConnectCadByLoader();
        else if (found && CadPlatform == cadAcad && !CadUseOle && CadUseAutoSettings)
            CadDetectConnectThroughServer();
    } catch (...) {
        CadDetectLog(QStringLiteral("the outside server failed"));
    }
    CadInteractive = saveInteractive;
    // Judged by CadPlatform and not by found, so that a platform chosen in the selection window
    // counts too.
    return CadPlatform != cadNone;
}

// Offers each choosable platform once, even if the preferred list repeats it. False, with
// CadPlatform unchanged, when there is no hook or nothing was chosen.
bool ShowCadSelectDialog()
{
    QStringList names;
    QList<int> platforms;
    for (const int platform : CadPreferredPlatforms) {
        if (platforms.contains(platform) || !IsCadPlatformChoosable(platform))
            continue;
        platforms << platform;
        names << CadPlatformDisplayName(platform);
    }
    const TCadSelectWindowHook hook = CadSelectHook();
    if (!hook)
        return false;
    // Both lists are filled in step, so the index of the returned name is also that of its
    // platform; a name not offered gives -1.
    const qsizetype chosen = names.indexOf(hook(names));
    if (chosen < 0)
        return false;
    // The platform and its program name are set before the settings are loaded.
    CadPlatform = platforms.at(chosen);
    CadProgramName = CadProductName(CadPlatform);
    LoadCadLinkSettings();
    return true;
}

// Without effect when no detection is running. Each call needs its own ResumeDetectWindow, or the
// timer stays stopped.
void SuspendDetectWindow()
{
    if (TCadDetection *detection = CadCurrentDetection())
        detection->Suspend();
}

void ResumeDetectWindow()
{
    if (TCadDetection *detection = CadCurrentDetection())
        detection->Resume();
}

// Builds one line of LISP that hands the CAD program's own application object to the connector,
// together with the platform number. It has no closing return; callers that send it directly add
// one.
QString CadConnectorProgram(int aPlatform)
{
    const QString progId = CadLoaderLispString(QStringLiteral("CorvaneSvrConnector.CvnConApplication"));
    return QStringLiteral("(vl-load-com) (setq cvnapp (vlax-get-or-create-object ") + progId +
           QStringLiteral(")) (vlax-invoke-method cvnapp 'AddCadApp (vlax-get-Acad-Object) 0 ") +
           QString::number(aPlatform) + QStringLiteral(") (vlax-release-object cvnapp)");
}

// The last resort when no platform was found. It needs the outside server, a CAD window and a
// program for it, and gives up silently when one of them is absent.
void ConnectCadByLoader()
{
    const int count = ServerCadAppCount();
    if (count < 0)
        return; // without the outside server nobody would take the registration
    TWindowHandle window = 0;
    QString program;
    bool viaFile = false;
    // The IntelliCAD family is looked for only where AutoCAD is not supported. Its program goes
    // through a file, so that only a short load expression has to be typed.
    if (IsCadPlatformSupported(cadAcad)) {
        window = CadLoaderWindowByTitle({"AutoCAD ", "Bricscad ", "BricsCAD "});
        if (window)
            program = CadConnectorProgram(cadAcad);
    } else if (IsCadPlatformSupported(cadIcad)) {
        program = CadLoaderIcadProgram(window);
        viaFile = true;
    }
    if (!window || program.isEmpty())
        return;
    // Keys go only to a CAD program: never into another program whose title happens to match.
    const QString exeName = KeyReceiverProgramName(window);
    if (!IsKeyReceiver(window) || !exeName.toUpper().contains(QLatin1String("CAD"))) {
        CadDetectLog(QStringLiteral("loader: the window \"%1\" is not a CAD program's (\"%2\"): nothing typed")
                         .arg(PlatformWindowTitle(window), exeName));
        return;
    }
    // Lives to the end of the function, so the LISP file is still there while the CAD program
    // works through the typed line during the wait below.
    TCadLoaderFiles files;
    QString text = program;
    if (viaFile) {
        text = CadLoaderLoadExpression(program, files);
        if (text.isEmpty())
            return;
    }
    CadDetectLog(QStringLiteral("loader typed into \"%1\"").arg(PlatformWindowTitle(window)));
    PlatformSetForegroundWindow(window);
    TypeKeysIntoWindow(window, text + QLatin1Char('\r'));
    // The wait grows with the text: 40 characters wait 40 times CadLoaderMsPerKey. It must come
    // before the count, or a registration still under way would be missed.
    WaitClock().Sleep(CadLoaderMsPerKey * int(text.size()));
    const int now = ServerCadAppCount();
    if (now > count) {
        UseServerCadApp(now);
        DisconnectCad();
    }
    // Done whether or not the registration arrived, because the CAD window was brought to the
    // front for typing.
    if (const TWindowHandle main = PlatformMainWindow())
        PlatformSetForegroundWindow(main);
}

// The test that the window belongs to a CAD program is made by ConnectCadByLoader beforehand;
// another caller has to make it too.
bool TypeKeysIntoWindow(TWindowHandle aWindow, const QString &aText)
{
    TSendKeys keys;
    keys.WindowHandle = aWindow;
    return keys.SendKeys(aText);
}
