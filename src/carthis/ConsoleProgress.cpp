/*
 * Shows progress on one terminal line, rewritten in place with carriage returns. Start records a
 * label and a time; Update and Pulse have FormatLine build the text and pass it to Draw once Due
 * allows it, and Finish blanks the line. Run puts the work on a second thread while the calling
 * thread polls and draws; with the bar disabled it simply calls the work.
 */
#include "ConsoleProgress.h"

#include <unistd.h>

#include <algorithm>
#include <exception>
#include <future>
#include <thread>

TConsoleProgress::TConsoleProgress(std::FILE *aStream, bool aEnabled)
    : FStream(aStream), FEnabled(aEnabled && aStream), FStarted(std::chrono::steady_clock::now())
{
}

TConsoleProgress::~TConsoleProgress()
{
    Finish();
}

bool TConsoleProgress::IsTerminal(std::FILE *aStream)
{
    return aStream && isatty(fileno(aStream)) == 1;
}

void TConsoleProgress::Start(const QString &aLabel)
{
    Finish();
    FLabel = aLabel;
    FStarted = std::chrono::steady_clock::now();
    FPulse = 0;
}

bool TConsoleProgress::Due() const
{
    return FEnabled && std::chrono::steady_clock::now() - FStarted >= ShowAfter;
}

QString TConsoleProgress::FormatLine(const QString &aLabel, double aFraction, int aPulse, const QString &aDetail)
{
    QString bar(BarWidth, QLatin1Char(' '));
    QString tail;
    if (aFraction >= 0.0) {
        const double fraction = std::clamp(aFraction, 0.0, 1.0);
        // fill also cuts the string to the filled length, so the resize pads it back: 0.5 gives 15
        // marks and 15 blanks.
        bar.fill(QLatin1Char('#'), qsizetype(fraction * BarWidth));
        bar.resize(BarWidth, QLatin1Char(' '));
        tail = QStringLiteral(" %1%").arg(int(fraction * 100.0), 3);
    } else {
        // A marker of three characters bouncing from end to end.
        const int span = BarWidth - 3;
        // A full bounce takes 2 * 27 = 54 pulses: pulse 30 puts the marker at 54 - 30 = 24, on its
        // way back.
        const int step = span > 0 ? aPulse % (2 * span) : 0;
        const int at = step <= span ? step : 2 * span - step;
        bar.replace(at, 3, QStringLiteral("<=>"));
    }
    QString line = aLabel + QStringLiteral(" [") + bar + QLatin1Char(']') + tail;
    if (!aDetail.isEmpty())
        line += QLatin1Char(' ') + aDetail;
    return line;
}

void TConsoleProgress::Draw(const QString &aLine)
{
    // Pad over the rest of a longer earlier line.
    QString text = aLine;
    if (text.size() < FDrawnWidth)
        text += QString(FDrawnWidth - text.size(), QLatin1Char(' '));
    // Keeps the width without the padding, so the next line covers only what is still visible.
    FDrawnWidth = aLine.size();
    std::fputc('\r', FStream);
    std::fputs(text.toLocal8Bit().constData(), FStream);
    std::fflush(FStream);
}

void TConsoleProgress::Update(double aFraction, const QString &aDetail)
{
    // A negative fraction would select the bouncing marker in FormatLine, hence the lower bound.
    if (Due())
        Draw(FormatLine(FLabel, std::max(aFraction, 0.0), 0, aDetail));
}

void TConsoleProgress::Pulse(const QString &aDetail)
{
    if (Due())
        Draw(FormatLine(FLabel, -1.0, FPulse++, aDetail));
}

void TConsoleProgress::Finish()
{
    if (FEnabled && FDrawnWidth > 0) {
        std::fprintf(FStream, "\r%*s\r", int(FDrawnWidth), "");
        std::fflush(FStream);
    }
    FDrawnWidth = 0;
}

void TConsoleProgress::Run(const std::function<void()> &aWork, const std::function<void(TConsoleProgress &)> &aPoll)
{
    if (!FEnabled) {
        aWork();
        return;
    }
    std::packaged_task<void()> task(aWork);
    std::future<void> done = task.get_future();
    std::thread worker(std::move(task));
    while (done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
        aPoll(*this);
    // The thread is joined before get can throw, because destroying a joinable std::thread
    // terminates the program.
    worker.join();
    Finish();
    done.get(); // raises the work's exception, if any
}
