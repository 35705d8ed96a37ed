/*
 * Runs games one after another in a single process. Each pass of the loop in Runner_Main resolves
 * the game path, starts the game, runs frames until GameRunning drops, then shuts down and lets
 * Runner_Relaunch rewrite CommandLineArgs for a further pass. RelaunchPending is cleared at the
 * top of a pass, so the loop ends unless Runner_Relaunch sets it again. The '@' mover works on
 * directory handles instead of joined paths.
 */
#include "app/ProcessEntry.h"

#include "host/HostFolders.h"

#include "app/CommandLine.h"
#include "app/FrameLoop.h"
#include "app/GameData.h"
#include "app/RunGlobals.h"
#include "app/Runner.h"
#include "host/Window.h"
#include "runtime/RuntimeError.h"
#include "world/RoomTransition.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Filled while a game runs and read only after its shutdown, so it holds its own copies of the
// strings.
PlayerRunRequestRecord PlayerRunRequest;

namespace
{
bool IsRegularFile(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string FolderOf(const std::string& path)
{
    // "/data.win" gives "/" and "games/a.win" gives "games"; a bare "a.win" gives "." so that
    // callers can still append "/name".
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

// The game path made absolute; a path that names no file yet is made absolute
// against the working folder so the loader can say which file it missed.
std::string FullPath(const std::string& path)
{
    char buffer[PATH_MAX];
    if (realpath(path.c_str(), buffer) != nullptr) return buffer;
    if (!path.empty() && path[0] != '/' && getcwd(buffer, sizeof buffer) != nullptr)
        return std::string(buffer) + "/" + path;
    return path;
}

} // namespace

bool MoveAtNamedFile(const std::string& folder, const std::string& name)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at; (at = name.find('@', start)) != std::string::npos; start = at + 1)
        parts.push_back(name.substr(start, at - start));
    if (parts.empty()) return false;
    // The text after the last '@' is the file's new name; an '@' at the end makes it empty, which
    // the check below refuses.
    parts.push_back(name.substr(start));
    for (const std::string& p : parts)
        if (p.empty() || p == "." || p == "..") return false;

    // Every folder is opened without following links, so the file cannot be led
    // out of the game's folder by a link planted under a part's name.
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    // The starting folder stays open to the end because the rename names its source relative to
    // it.
    int base = dir;
    bool ok = true;
    for (size_t i = 0; ok && i + 1 < parts.size(); ++i)
    {
        // A folder that already exists is fine; if the existing entry is a plain file or a link,
        // the openat below fails instead.
        if (mkdirat(dir, parts[i].c_str(), 0777) != 0 && errno != EEXIST) ok = false;
        int next = ok ? openat(dir, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
        if (next < 0) ok = false;
        if (dir != base) close(dir);
        // On failure dir falls back to base, so the close after the loop does not close the same
        // handle twice.
        dir = ok ? next : base;
    }
    // RENAME_NOREPLACE makes the kernel refuse an existing target in the same step as the move,
    // leaving no gap between a check and the rename.
    if (ok) ok = renameat2(base, name.c_str(), dir, parts.back().c_str(), RENAME_NOREPLACE) == 0;
    if (dir != base) close(dir);
    close(base);
    return ok;
}

void MoveAtNamedFiles(const std::string& folder)
{
    DIR* d = opendir(folder.c_str());
    if (d == nullptr) return;
    // Names are gathered first and moved after closedir, because moving entries during readdir
    // would change the directory being listed.
    std::vector<std::string> names;
    while (dirent* e = readdir(d))
    {
        std::string name = e->d_name;
        if (name.empty() || name[0] == '.' || name.find('@') == std::string::npos) continue;
        struct stat st;
        std::string path = folder + "/" + name;
        // lstat looks at the entry itself, so a symbolic link is skipped even when it points to a
        // regular file.
        if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if ((st.st_mode & S_IWUSR) == 0) continue; // read-only
        names.push_back(name);
    }
    closedir(d);
    for (const std::string& name : names)
        MoveAtNamedFile(folder, name);
}

void ProcessMessages()
{
    if (!HostWindow_PumpEvents()) GameRunning = false;
}

// A player_run request wins over a stored exit game; with neither, RelaunchPending stays false and
// the process ends. Whichever is used gets cleared, so it cannot start the same game again after
// the next pass.
void Runner_Relaunch()
{
    const std::string& exe = GetExecutablePath();
    if (PlayerRunRequest.pending)
    {
        CommandLineArgs = {exe, "-game", PlayerRunRequest.game};
        if (PlayerRunRequest.hasExit)
        {
            CommandLineArgs.push_back("-exit");
            CommandLineArgs.push_back(PlayerRunRequest.exitGame);
            std::printf("-game \"%s\" -exit \"%s\"\n", PlayerRunRequest.game.c_str(),
                        PlayerRunRequest.exitGame.c_str());
            std::fflush(stdout);
            LaunchedWithExit = true;
        }
        RelaunchPending = true;
        SaveDirectoryCache = PlayerRunRequest.saveFolder;
        SaveDirectoryCached = true;
        PlayerRunRequest = PlayerRunRequestRecord();
    }
    else if (ExitGamePathSet)
    {
        CommandLineArgs = {exe, "-game", ExitGamePath};
        LaunchedWithExit = false;
        RelaunchPending = true;
        ExitGamePath.clear();
        ExitGamePathSet = false;
        // Drops the save folder that the player_run branch may have cached, so the game returned
        // to does not inherit it.
        SaveDirectoryCache.clear();
        SaveDirectoryCached = false;
    }
}

int Runner_Main(int argc, const char* const* argv)
{
    CommandLine_SetArgs(argc, argv);
    int exitCode = 0;
    // Set up front so that the first pass runs without a request.
    RelaunchPending = true;
    while (RelaunchPending)
    {
        RelaunchPending = false;
        Runner_SetExitCode(0);
        // The data.win beside the executable is set before the arguments are parsed, so a path the
        // parser stores in GameFilePath replaces it.
        std::string beside = FolderOf(GetExecutablePath()) + "/data.win";
        if (IsRegularFile(beside))
        {
            GameFilePath = beside;
            GameFilePathSet = true;
        }
        ParseCommandArgs(CommandLineArgs);
        if (GameFilePathSet && !GameFilePath.empty()) GameFilePath = FullPath(GameFilePath);
        // Files named with '@' are sorted into folders once per process, in the
        // game's own folder only.
        if (FirstLaunch && GameFilePathSet && !GameFilePath.empty()) MoveAtNamedFiles(FolderOf(GameFilePath));

        if (!Runner_PreInit()) break;
        Runner_StartUp();
        MainWindow_Focus();
        // RunGlobals_Init leaves GameRunning false and Run_Start raises it, so a start-up that
        // fails before then skips the frames but still goes through EndGame and Runner_Shutdown.
        while (GameRunning)
        {
            Run_Frame();
            ProcessMessages();
        }
        EndGame();
        Runner_Shutdown();
        // A game that an error ended did not end normally, whatever the player chose.
        if (ErrorAborting && Runner_ExitCode() == 0) Runner_SetExitCode(EXIT_CODE_FATAL_ERROR);
        // The last failing pass decides the result: codes 1 then 0 return 1, since a clean pass
        // does not overwrite an earlier failure.
        if (Runner_ExitCode() != 0) exitCode = Runner_ExitCode();
        Runner_Relaunch();
        RunGlobals_Free();
        FirstLaunch = false;
    }
    return exitCode;
}
