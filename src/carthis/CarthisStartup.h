// Start-up and shut-down of Carthis: the process-wide objects of the units, prepared before any
// window exists and released after the last one is gone. Later code relies on the order (the
// translation engine exists before a form is made, the CAD link has its default platform list
// before the main window narrows it, the help hook is in place before the first help request),
// so the units are one explicit list: each step named, started in the list's order and finished
// in the reverse order. A library joins the list with its own steps when it is built.
#pragma once

#include <QString>

#include <functional>
#include <vector>

/// \brief One unit's part in start-up: what it prepares and what it releases (either may be empty).
struct TCarthisStartupStep {
    int Order = 0;  ///< place in the sequence; steps run by ascending order
    QString Unit;   ///< the unit's name, as the trace shows it
    std::function<void()> Init;
    std::function<void()> Done;
};

/// \brief The ordered list of the units' start-up steps.
class TCarthisStartup
{
public:
    /// \brief Called before each step runs: aPhase "init" or "done", and the unit's name.
    using TTrace = std::function<void(const QString &aPhase, const QString &aUnit)>;

    TCarthisStartup() = default;
    TCarthisStartup(const TCarthisStartup &) = delete;
    TCarthisStartup &operator=(const TCarthisStartup &) = delete;
    /// \brief Finishes what was started and not finished yet.
    ~TCarthisStartup();

    /// \brief Places the step by its order, after steps of the same order. Not while started.
    void Add(TCarthisStartupStep aStep);
    const std::vector<TCarthisStartupStep> &Steps() const { return fSteps; }
    void SetTrace(TTrace aTrace) { fTrace = std::move(aTrace); }

    /// \brief Runs the steps' Init in order. When one raises, the steps started before it are
    /// finished in reverse and the error goes on. A second call does nothing.
    void Initialise();
    /// \brief Runs Done of the started steps in reverse order; a step's error is swallowed so
    /// that the steps before it still finish. A second call does nothing.
    void Finalise();
    bool Initialised() const { return fStarted > 0 || fRunning; }

private:
    void RunDone(size_t aCount);

    std::vector<TCarthisStartupStep> fSteps;
    TTrace fTrace;
    size_t fStarted = 0; // steps whose Init ran
    bool fRunning = false;
};

/// \brief What the program runs as: its batch commands, or its windows.
enum class TCarthisRunMode { rmBatch, rmWindows };

/// \brief Adds the steps of the units below the shell, in their order: the settings file, the
/// debug log, the translation engine, the extended-data link keys, the temporary files, the CAD
/// link (and, with windows, the link's services for the GIS formats), the projection manager
/// with the catalogue shipped with the program, the background-task registry, the main-thread
/// work queue and the help hook. aAppTitle heads a new debug log ("<title>  logfile").
void AddCarthisCoreStartupSteps(TCarthisStartup &aStartup, TCarthisRunMode aMode,
                                const QString &aAppTitle = QStringLiteral("Carthis"));

/// \brief The orders of the steps: the units of the shell's libraries in their sequence.
enum TCarthisStartupOrder : int {
    soAppIniFile = 10,
    soDebugLog = 20,
    soLang = 30,
    soXDataStringTools = 40,
    soTempEx = 50,
    soCorvane = 60,
    soCadLinkServices = 65,
    soCadLinkForms = 66,
    soRibbonMenuItem = 70,
    soProjectionsManager = 80,
    soAsyncMan = 90,
    soAsyncExec = 120,
    soRibbonVcl = 240,
    soFreeImageFormats = 245,
    soHtmlHelpHook = 260,
    soCarthisRibbon = 270,
};
