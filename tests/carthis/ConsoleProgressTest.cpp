/*
 * Checks the progress line of long jobs by drawing it into a temporary file and reading the bytes
 * back. The same steps run once with the display enabled and once without: the work must run
 * either way, but polling and drawing happen only when enabled, and an error from the work reaches
 * the caller in both cases.
 */
#include "ConsoleProgress.h"

#include <QByteArray>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <thread>

TEST(ConsoleProgress, DrawsOnlyWhenEnabledAndClearsItsLine)
{
    // The bar is 30 cells wide: 0.5 fills 15 and leaves 15 blank.
    EXPECT_EQ(TConsoleProgress::FormatLine(QStringLiteral("reading a.dxf"), 0.5, 0, QStringLiteral("x")),
              QStringLiteral("reading a.dxf [") + QString(15, QLatin1Char('#')) + QString(15, QLatin1Char(' '))
                  + QStringLiteral("]  50% x"));
    EXPECT_TRUE(TConsoleProgress::FormatLine(QStringLiteral("w"), -1.0, 5, QString()).contains(QStringLiteral("<=>")));
    // A negative fraction means the total is unknown. The length must not depend on the step, or a
    // redraw would leave remains of a longer line.
    EXPECT_EQ(TConsoleProgress::FormatLine(QStringLiteral("w"), -1.0, 1000, QString()).size(),
              TConsoleProgress::FormatLine(QStringLiteral("w"), -1.0, 0, QString()).size());

    auto readAll = [](std::FILE *f) {
        std::fflush(f);
        std::rewind(f);
        QByteArray data;
        for (int c; (c = std::fgetc(f)) != EOF;)
            data += char(c);
        return data;
    };
    // Outlasts the delay before the bar appears.
    const auto slowWork = [] { std::this_thread::sleep_for(TConsoleProgress::ShowAfter + std::chrono::milliseconds(300)); };
    for (const bool enabled : {true, false}) {
        // Declared before progress, so the stream is closed after progress is destroyed.
        std::unique_ptr<std::FILE, int (*)(std::FILE *)> stream(std::tmpfile(), &std::fclose);
        ASSERT_TRUE(stream);
        TConsoleProgress progress(stream.get(), enabled);
        int polls = 0;
        progress.Start(QStringLiteral("reading big.dxf"));
        progress.Run(slowWork, [&polls](TConsoleProgress &p) {
            ++polls;
            p.Pulse(QStringLiteral("%1 entities").arg(polls));
        });
        const QByteArray drawn = readAll(stream.get());
        if (enabled) {
            EXPECT_GT(polls, 3);
            EXPECT_TRUE(drawn.contains("\rreading big.dxf [")) << drawn.constData();
            // The line ends blanked, the cursor at its start.
            EXPECT_TRUE(drawn.endsWith(" \r")) << drawn.constData();
        } else {
            EXPECT_EQ(polls, 0);
            EXPECT_TRUE(drawn.isEmpty());
        }
        // The work's error reaches the caller, from its thread too.
        EXPECT_THROW(progress.Run([] { throw std::runtime_error("disk gone"); }, [](TConsoleProgress &) {}),
                     std::runtime_error);
    }
}
