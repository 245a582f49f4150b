// A program run as a user runs it, for benchmarks that measure the built programs from outside:
// wall time, the child's processor time and its peak resident size (what "time -v" calls the
// maximum resident set size).
#pragma once

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace benchsupport {

struct TProgramRun
{
    bool Ok = false;
    double WallSeconds = 0, CpuSeconds = 0, PeakMB = 0;
};

/// The peak resident size of a process in MB, read from /proc while it still has its memory.
inline double ProcessPeakMB(pid_t aPid)
{
    const std::string path = "/proc/" + std::to_string(aPid) + "/status";
    std::FILE *f = std::fopen(path.c_str(), "r");
    if (!f)
        return 0;
    char line[256];
    double peak = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmHWM:", 6) == 0)
            peak = double(std::atol(line + 6)) / 1024.0;
    std::fclose(f);
    return peak;
}

/// Runs a program (found on PATH when not a path) with standard input from aIn and standard
/// output into aOut (/dev/null when empty); standard error is thrown away. Ok when it ended with
/// status 0.
///
/// The peak is the program's own: the child is traced and stopped at its exit, where its peak
/// resident size is read. (The rusage peak of a child carries its parent's size over the exec,
/// so that a benchmark holding a few hundred MB would see them in every program it runs.)
inline TProgramRun RunProgram(const std::vector<std::string> &aArgs, const std::string &aIn = "/dev/null",
                              const std::string &aOut = {})
{
    TProgramRun run;
    std::vector<char *> argv;
    for (const std::string &arg : aArgs)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    const std::string out = aOut.empty() ? std::string("/dev/null") : aOut;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        return run;
    if (pid == 0) {
        const int in = open(aIn.c_str(), O_RDONLY);
        const int output = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open("/dev/null", O_WRONLY);
        if (in < 0 || output < 0 || err < 0 || dup2(in, 0) < 0 || dup2(output, 1) < 0 || dup2(err, 2) < 0)
            _exit(127);
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage{};
    // The first stop is at the exec; from there the child runs until it exits.
    if (wait4(pid, &status, 0, &usage) != pid)
        return run;
    if (WIFSTOPPED(status)) {
        ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void *>(long(PTRACE_O_TRACEEXIT)));
        ptrace(PTRACE_CONT, pid, nullptr, nullptr);
        while (wait4(pid, &status, 0, &usage) == pid && WIFSTOPPED(status)) {
            int signal = 0;
            if ((status >> 8) == (SIGTRAP | (PTRACE_EVENT_EXIT << 8)))
                run.PeakMB = ProcessPeakMB(pid);
            else
                signal = WSTOPSIG(status);
            ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void *>(long(signal)));
        }
    }
    run.WallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.CpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
                     + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    // Without tracing (a system that forbids it) the rusage peak stands in: never less than the
    // program's own.
    if (run.PeakMB <= 0)
        run.PeakMB = double(usage.ru_maxrss) / 1024.0;
    run.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

} // namespace benchsupport
