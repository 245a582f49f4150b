// A progress bar for the batch commands, drawn on standard error only when it is a terminal:
// redirected or piped output never receives carriage returns or partial lines.
#pragma once

#include <QString>

#include <chrono>
#include <cstdio>
#include <functional>

/// \brief One line on standard error, redrawn in place while a long step runs.
///
/// Nothing is drawn until the step has run for ShowAfter, so small files finish without a bar;
/// Finish clears the line again so that the summary starts on a clean line.
class TConsoleProgress
{
public:
    /// \brief A bar that draws on aStream when aEnabled (see IsTerminal) is true.
    TConsoleProgress(std::FILE *aStream, bool aEnabled);
    ~TConsoleProgress();
    TConsoleProgress(const TConsoleProgress &) = delete;
    TConsoleProgress &operator=(const TConsoleProgress &) = delete;

    /// \brief True when aStream is a terminal.
    static bool IsTerminal(std::FILE *aStream);

    bool Enabled() const { return FEnabled; }
    /// \brief Starts a step: aLabel ("reading in.dxf") and its start time.
    void Start(const QString &aLabel);
    /// \brief A step of known length: aFraction from 0 to 1, aDetail after the bar.
    void Update(double aFraction, const QString &aDetail = QString());
    /// \brief A step of unknown length: a moving marker and aDetail ("12345 entities").
    void Pulse(const QString &aDetail = QString());
    /// \brief Clears the line of the step.
    void Finish();

    /// \brief Runs aWork; while it runs and the bar is enabled, calls aPoll every tenth of a
    /// second on the calling thread, aWork then running on a thread of its own. An exception
    /// of aWork is raised again here, after the thread ended.
    void Run(const std::function<void()> &aWork, const std::function<void(TConsoleProgress &)> &aPoll);

    /// \brief How long a step runs before its bar shows.
    static constexpr std::chrono::milliseconds ShowAfter{500};
    /// \brief Width of the bar in characters.
    static constexpr int BarWidth = 30;

    /// \brief The line Update or Pulse would draw, without the leading carriage return.
    static QString FormatLine(const QString &aLabel, double aFraction, int aPulse, const QString &aDetail);

private:
    void Draw(const QString &aLine);
    bool Due() const;

    std::FILE *FStream;
    bool FEnabled;
    QString FLabel;
    std::chrono::steady_clock::time_point FStarted;
    int FPulse = 0;
    qsizetype FDrawnWidth = 0;
};
