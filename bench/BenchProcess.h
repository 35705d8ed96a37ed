// What the benchmarks that play the runner in a child process share: the child's side (this
// program with --play), the peers' folder, and running a command for its output. Include it in
// exactly one source of a benchmark executable (it brings the allocation counter with it).
#pragma once

#include "AllocationCount.h"
#include "app/ProcessEntry.h"
#include "world/WorldRunState.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/resource.h>

inline std::string BenchFolder()
{
    return RUNNER_BENCH_DIR;
}

// When this process is the child ("--play GAME"), plays the game, prints the allocation count
// after the game's own lines and answers true with the runner's exit code in *code. `pacing`
// false lets frames follow each other without waiting.
inline bool BenchPlay_Child(int argc, char** argv, bool pacing, int* code)
{
    if (argc != 3 || std::strcmp(argv[1], "--play") != 0) return false;
    FramePacing = pacing;
    const char* args[] = {argv[0], "-game", argv[2]};
    *code = Runner_Main(3, args);
    std::printf("\nallocations %lld\n", Allocations.load());
    std::fflush(stdout);
    return true;
}

inline double BenchChildrenCpu()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Runs a command to its end; its output, and when asked its exit status and the CPU time it
// took (-1 for the status when it could not start).
inline std::string BenchOutput(const std::string& command, int* status = nullptr, double* cpu = nullptr)
{
    std::string out;
    const double before = BenchChildrenCpu();
    if (status) *status = -1;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p))
        out += buf;
    const int s = pclose(p);
    if (status) *status = s;
    if (cpu) *cpu = BenchChildrenCpu() - before;
    return out;
}
