/*
 * Runs the runner binary as a child process for the tests and collects its output, exit code and
 * signal. Both output streams go into one pipe, which a poll loop reads until the child closes it
 * or the time is up. The same loop can end the child politely with SIGTERM, a set delay after a
 * given text has appeared. The binary's path comes from RUNNER_BINARY; without it the result comes
 * back untouched.
 */
#include "RunnerProcess.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

RunnerResult RunRunner(const std::vector<std::string>& args, const std::string& stopAfter, int stopDelayMs,
                       int timeoutMs)
{
    RunnerResult r;
    const char* bin = std::getenv("RUNNER_BINARY");
    if (bin == nullptr) return r;
    int pipeFd[2];
    // Close-on-exec leaves the child just the copies made as its descriptors 1 and 2.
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
    pid_t pid;
    int rc = posix_spawn(&pid, bin, &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // The parent's own write end must go, or the read below would never see the end of the output.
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
    Clock::time_point stopAt{};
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
                kill(pid, SIGTERM);
                stopSent = true;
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
        // Searches all output so far, so a text split over two reads is still found.
        if (!stopSeen && !stopAfter.empty() && r.out.find(stopAfter) != std::string::npos)
        {
            stopSeen = true;
            stopAt = Clock::now() + std::chrono::milliseconds(stopDelayMs);
        }
    }
    close(pipeFd[0]);
    int status = 0;
    // Collects the child in every case, also after SIGKILL, so no zombie stays.
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    return r;
}

std::string MakeTempFolder()
{
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base != nullptr ? base : "/tmp") + "/runner-e2e-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable, terminated copy.
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    const char* made = mkdtemp(buf.data());
    return made != nullptr ? std::string(made) : std::string();
}
