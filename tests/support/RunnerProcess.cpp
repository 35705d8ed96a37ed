#include "support/RunnerProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
// The libraries this process keeps loaded for the GL driver (tests/support/TestMain.cpp), to be
// preloaded into the runner, sanitizer runtime first as it must come first. Mesa keeps
// start-up blocks until the process ends, but stopping the video system unloads the driver
// and with it the only pointers to them: resident, the blocks stay reachable, and what the
// driver leaks for good still has a module name for the suppressions to match. Empty
// without a sanitizer runtime or without Mesa.
std::string DriverPreload()
{
    struct Found
    {
        std::string runtime, driver;
    } found;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data)
        {
            Found* f = static_cast<Found*>(data);
            const std::string path = info->dlpi_name ? info->dlpi_name : "";
            const std::string name = path.substr(path.rfind('/') + 1);
            if (name.rfind("libasan.so", 0) == 0)
                f->runtime = path;
            else if (name.rfind("libEGL_mesa.so", 0) == 0 || name.rfind("libGLX_mesa.so", 0) == 0 ||
                     name == "swrast_dri.so")
                f->driver += ":" + path;
            return 0;
        },
        &found);
    if (found.runtime.empty() || found.driver.empty()) return "";
    return found.runtime + found.driver;
}

// The runner gets the test's environment with leak checking switched on whatever the test
// process runs with, and the driver's start-up blocks suppressed (tests/lsan-runner.supp).
// Later sanitizer options win, so these follow any the caller set.
std::vector<std::string> RunnerEnvironment()
{
    std::string asan = "ASAN_OPTIONS=", lsan = "LSAN_OPTIONS=", preload;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
    {
        const std::string entry = *e;
        if (entry.rfind(asan, 0) == 0)
            asan = entry + ":";
        else if (entry.rfind(lsan, 0) == 0)
            lsan = entry + ":";
        else if (entry.rfind("LD_PRELOAD=", 0) == 0)
            preload = entry.substr(11);
        else
            env.push_back(entry);
    }
    const std::string driver = DriverPreload();
    if (!driver.empty()) preload = preload.empty() ? driver : driver + ":" + preload;
    if (!preload.empty()) env.push_back("LD_PRELOAD=" + preload);
    env.push_back(asan + "detect_leaks=1");
    env.push_back(lsan + "suppressions=" RUNNER_SOURCE_DIR "/tests/lsan-runner.supp:print_suppressions=0");
    return env;
}

// A sanitizer report in the runner's output fails the test that ran it, whatever the test
// itself checks of the output and the exit code.
void ExpectNoSanitizerReport(const std::string& out)
{
    for (const char* mark : {"ERROR: LeakSanitizer", "ERROR: AddressSanitizer", ": runtime error:"})
        if (out.find(mark) != std::string::npos)
        {
            ADD_FAILURE() << "the runner's sanitizers reported:\n" << out;
            return;
        }
}
} // namespace

RunnerResult RunRunner(const std::vector<std::string>& args, const std::string& stopAfter, int stopDelayMs,
                       int timeoutMs, int stopSignal)
{
    RunnerResult r;
    const char* bin = std::getenv("RUNNER_BINARY");
    if (bin == nullptr) return r;
    int pipeFd[2];
    if (pipe2(pipeFd, O_CLOEXEC) != 0) return r;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, pipeFd[1], 1);
    posix_spawn_file_actions_adddup2(&fa, pipeFd[1], 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(bin));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env = RunnerEnvironment();
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid;
    int rc = posix_spawn(&pid, bin, &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    close(pipeFd[1]);
    if (rc != 0)
    {
        close(pipeFd[0]);
        return r;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    using Clock = std::chrono::steady_clock;
    auto msUntil = [](Clock::time_point t) {
        return static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(t - Clock::now()).count());
    };
    bool stopSeen = false, stopSent = false;
    Clock::time_point stopAt{}, sentAt{};
    for (;;)
    {
        int left = msUntil(deadline);
        if (left <= 0)
        {
            r.timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        if (stopSeen && !stopSent)
        {
            int untilStop = msUntil(stopAt);
            if (untilStop <= 0)
            {
                kill(pid, stopSignal);
                stopSent = true;
                sentAt = Clock::now();
            }
            else if (untilStop < left)
                left = untilStop;
        }
        pollfd p{pipeFd[0], POLLIN, 0};
        int n = poll(&p, 1, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) continue;
        char buf[4096];
        ssize_t got = read(pipeFd[0], buf, sizeof buf);
        if (got <= 0) break;
        r.out.append(buf, static_cast<size_t>(got));
        if (!stopSeen && !stopAfter.empty() && r.out.find(stopAfter) != std::string::npos)
        {
            stopSeen = true;
            stopAt = Clock::now() + std::chrono::milliseconds(stopDelayMs);
        }
    }
    close(pipeFd[0]);
    if (stopSent)
        r.msAfterStop = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sentAt).count());
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    ExpectNoSanitizerReport(r.out);
    return r;
}

std::string MakeTempFolder()
{
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base != nullptr ? base : "/tmp") + "/runner-e2e-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    const char* made = mkdtemp(buf.data());
    return made != nullptr ? std::string(made) : std::string();
}
