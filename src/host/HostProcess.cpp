/*
 * Splits an argument text into a vector and starts programs from it with posix_spawn, either
 * polling until the program ends or leaving it to run. ExecuteProgram and ExecuteShell resolve a
 * game's path and both end in HostProcess_Start. The pid of a child that is not waited for goes
 * into a list, and each later start goes through that list first and collects the children that
 * have ended.
 */
#include "host/HostProcess.h"

#include "host/Clock.h"
#include "host/HostClock.h"
#include "host/HostFiles.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// Null gives an empty vector. The text -n "a b" "" gives three arguments: -n, then a b, then an
// empty one. Quotes may open in the middle of an argument, and one that is never closed runs to
// the end of the text.
std::vector<std::string> HostProcess_SplitArguments(const char* text)
{
    std::vector<std::string> out;
    if (!text) return out;
    const char* p = text;
    for (;;)
    {
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
            p++;
        if (!*p) break;
        std::string arg;
        bool quoted = false;
        for (; *p; p++)
        {
            if (*p == '\\' && p[1] == '"')
            {
                arg += '"';
                p++;
            }
            else if (*p == '"')
                quoted = !quoted;
            else if (!quoted && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
                break;
            else
                arg += *p;
        }
        out.push_back(arg);
    }
    return out;
}

// Children started without waiting are reaped here later, so none stays a zombie.
static std::vector<pid_t> s_unwaited;

static void ReapFinished()
{
    for (size_t i = 0; i < s_unwaited.size();)
    {
        int status = 0;
        pid_t r = waitpid(s_unwaited[i], &status, WNOHANG);
        // ECHILD means there is no such child left to collect, so the pid is dropped as well.
        // After an erase i stays put, because the next pid has moved into its place.
        if (r == s_unwaited[i] || (r < 0 && errno == ECHILD))
            s_unwaited.erase(s_unwaited.begin() + (long)i);
        else
            i++;
    }
}

bool HostProcess_Start(const std::string& program, const std::vector<std::string>& args,
                       const std::string& workdir, bool wait, void (*pump)())
{
    ReapFinished();
    if (program.empty()) return false;
    std::vector<char*> argv;
    // These pointers borrow from program and args, which both outlive the spawn call.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!workdir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workdir.c_str());
    pid_t pid = 0;
    int rc = program.find('/') == std::string::npos
                 ? posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ)
                 : posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;

    if (!wait)
    {
        s_unwaited.push_back(pid);
        return true;
    }
    int status = 0;
    for (;;)
    {
        pid_t r = waitpid(pid, &status, WNOHANG);
        // The status is fetched only to collect the child: a program that ends with an error still
        // counts as started. An interrupted wait is simply tried again.
        if (r == pid || (r < 0 && errno != EINTR)) break;
        if (pump) pump();
        HostClock_SleepMillis(50);
    }
    return true;
}

bool ExecuteProgram(const char* program, const char* arguments, const char* folder, bool wait)
{
    if (!program || !*program) return false;
    return HostProcess_Start(HostPath_FromGame(program), HostProcess_SplitArguments(arguments),
                             folder ? folder : "", wait, Clock_GetMessagePump());
}

bool ExecuteShell(const char* file, const char* parameters, const char* folder)
{
    if (!file || !*file) return false;
    std::string f = HostPath_FromGame(file);
    if (HostFile_IsRegular(f) && access(f.c_str(), X_OK) == 0)
        return HostProcess_Start(f, HostProcess_SplitArguments(parameters), folder ? folder : "", false,
                                 nullptr);
    // Documents and URLs go to the desktop's opener; the name is one argument, never parsed.
    return HostProcess_Start("xdg-open", {file}, folder ? folder : "", false, nullptr);
}
