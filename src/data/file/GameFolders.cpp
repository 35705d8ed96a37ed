/*
 * Works out the runner's path, the program folder and the save folder on first request and answers
 * later requests from globals. The folders derive from GameFilePath, ProjectName and the header
 * flags, so these must be set before the first call, or the cache keeps a result made without
 * them.
 */
#include "data/file/GameFolders.h"

#include "data/package/GameImage.h"
#include "host/HostFolders.h"
#include "host/ProcessSettings.h"

#include <unistd.h>

std::string ExecutablePathCache;
std::string ProgramDirectoryCache;
bool ProgramDirectoryCached = false;
std::string SaveDirectoryCache;
bool SaveDirectoryCached = false;

const std::string& GetExecutablePath()
{
    if (ExecutablePathCache.empty())
    {
        char buffer[1025];
        // readlink adds no terminator, so one byte is held back for it. On failure the cache stays
        // empty and the next call tries again.
        ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        if (n > 0)
        {
            buffer[n] = '\0';
            ExecutablePathCache = buffer;
        }
    }
    return ExecutablePathCache;
}

const std::string& GetProgramDirectory()
{
    if (!ProgramDirectoryCached)
    {
        // "/games/a/data" gives "/games/a/"; a name without a slash gives "./".
        size_t slash = GameFilePath.find_last_of('/');
        ProgramDirectoryCache =
            slash == std::string::npos ? std::string("./") : GameFilePath.substr(0, slash + 1);
        ProgramDirectoryCached = true;
    }
    return ProgramDirectoryCache;
}

const char* GetSaveDirectory()
{
    if (SaveDirectoryCached) return SaveDirectoryCache.c_str();
    // The roaming folder is the configuration home, the local one the data home.
    bool roaming = HeaderRead && (InfoFlags & 0x2000) != 0;
    std::string folder = HostFolders_SaveDirectory(ProjectName.c_str(), roaming);
    // A failure is not cached, so a later call can still succeed.
    if (folder.empty()) return nullptr;
    SaveDirectoryCache = folder;
    SaveDirectoryCached = true;
    return SaveDirectoryCache.c_str();
}
