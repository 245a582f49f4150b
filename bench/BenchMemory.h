// Peak memory of one read in a benchmark, measured in a forked child so that readers measured
// side by side do not share a peak.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

namespace benchsupport {

// A figure of /proc/self/status in kB ("VmRSS", "VmHWM").
inline long StatusKb(const char *aKey)
{
    std::FILE *f = std::fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    long value = -1;
    const size_t keyLen = std::strlen(aKey);
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, aKey, keyLen) == 0 && line[keyLen] == ':') {
            value = std::atol(line + keyLen + 1);
            break;
        }
    }
    std::fclose(f);
    return value;
}

// Hands the freed heap back to the system and resets the peak resident size to the current one
// (Linux 4.0 and later), so that what follows has to grow the resident size it is measured by.
inline void ResetPeak()
{
    malloc_trim(0);
    if (std::FILE *cr = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", cr);
        std::fclose(cr);
    }
}

// A figure in kB measured in a forked child, in MB (negative when the child gave none). The
// child first hands the heap the parent had freed back to the system and resets the peak; aMeasure
// gets the resident size then and answers the figure.
inline double InForkedChildMB(const std::function<long(long aRssBefore)> &aMeasure)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        ResetPeak();
        const long figure = aMeasure(StatusKb("VmRSS"));
        [[maybe_unused]] auto written = write(fds[1], &figure, sizeof figure);
        _exit(0);
    }
    close(fds[1]);
    long figure = -1;
    if (read(fds[0], &figure, sizeof figure) != sizeof figure)
        figure = -1;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return figure < 0 ? -1 : double(figure) / 1024.0;
}

// Peak memory of one read, in MB: measured in a forked child so that readers do not share a
// peak, and so that the read has to grow the resident size it is measured by.
inline double PeakMemoryMB(const std::function<void()> &aRead)
{
    return InForkedChildMB([&](long aBefore) {
        aRead();
        return StatusKb("VmHWM") - aBefore;
    });
}

// Peak memory of one step in this process, in MB: for work that needs the process's own threads
// and event loop (a window drawing on its thread), which a forked child does not have. Freed
// heap goes back to the system first and the peak is reset to the current resident size.
inline double PeakMemoryInProcessMB(const std::function<void()> &aStep)
{
    ResetPeak();
    const long before = StatusKb("VmRSS");
    aStep();
    return double(StatusKb("VmHWM") - before) / 1024.0;
}

} // namespace benchsupport
