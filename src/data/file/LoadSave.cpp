/*
 * Maps the names a game gives to full paths in the save area or program folder, and reads and
 * writes whole files there. LoadSave_SavePath and LoadSave_BundlePath make that decision, and the
 * functions that take a name go through them; an empty path means the name was refused or is too
 * long. The folders and allow lists are static state consulted at each call, so they have to be
 * set before names are resolved.
 */
#include "data/file/LoadSave.h"

#include "base/Console.h"
#include "base/MemoryManager.h"
#include "data/file/FilePaths.h"
#include "host/HostFiles.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <unistd.h>
#include <vector>

// The longest resolved name that is supported; longer ones are refused.
static const size_t LOADSAVE_MAX_PATH = 2047;

// Each folder is either empty, meaning not set, or a full path ending in '/'.
static std::string s_saveDir;
static std::string s_programDir;
static std::string s_workingDir;

struct AllowListEntry
{
    // A full path. With prefix set the entry covers what lies below it, otherwise exactly that one
    // file.
    std::string path;
    bool prefix;
};
// Newest first; entries live until the process ends (or a test clears them).
static std::vector<AllowListEntry> s_readAllow;
static std::vector<AllowListEntry> s_writeAllow;

static std::string FolderText(const char* dir)
{
    if (!dir || !*dir) return std::string();
    std::string full = HostPath_Full(HostPath_FromGame(dir));
    // "/a" becomes "/a/", while the root stays "/" instead of turning into "//".
    return full == "/" ? full : full + "/";
}

void LoadSave_SetSaveDirectory(const char* dir)
{
    s_saveDir = FolderText(dir);
}

void LoadSave_SetProgramDirectory(const char* dir)
{
    s_programDir = FolderText(dir);
}

void LoadSave_SetWorkingDirectory(const char* dir)
{
    s_workingDir = FolderText(dir);
}

std::string LoadSave_SaveDirectory()
{
    return s_saveDir;
}

std::string LoadSave_ProgramDirectory()
{
    return s_programDir;
}

std::string LoadSave_WorkingDirectory()
{
    return s_workingDir;
}

static std::string FullPathOf(const char* name)
{
    return HostPath_Full(HostPath_FromGame(name));
}

void LoadSave_AllowRead(const char* path)
{
    // The name is made a full path when it is added, because the checks compare full paths.
    if (path && *path) s_readAllow.insert(s_readAllow.begin(), {FullPathOf(path), false});
}

void LoadSave_AllowWrite(const char* path)
{
    if (path && *path) s_writeAllow.insert(s_writeAllow.begin(), {FullPathOf(path), false});
}

bool LoadSave_AllowWriteBelow(const char* folder)
{
    if (!folder || !*folder) return false;
    std::string full = FullPathOf(folder);
    std::string temp = FileM_GetTempDirectory();
    const std::string saveDir = LoadSave_SaveDirectory();
    // A whole subtree is opened for writing only inside the save area or the temporary folder. For
    // a folder elsewhere the list stays as it is and the answer is false.
    bool inSave = !saveDir.empty() && HostPath_IsWithin(full, saveDir);
    bool inTemp = !temp.empty() && HostPath_IsWithin(full, temp);
    if (!inSave && !inTemp) return false;
    s_writeAllow.insert(s_writeAllow.begin(), {full, true});
    return true;
}

void LoadSave_ClearAllowLists()
{
    s_readAllow.clear();
    s_writeAllow.clear();
}

static bool WriteAllowed(const std::string& full)
{
    for (const AllowListEntry& e : s_writeAllow)
    {
        // Single files are compared over their whole length without regard to case.
        if (e.prefix ? HostPath_IsWithin(full, e.path, true) : strcasecmp(full.c_str(), e.path.c_str()) == 0)
            return true;
    }
    return false;
}

static bool ReadAllowed(const std::string& full)
{
    for (const AllowListEntry& e : s_readAllow)
        if (strcasecmp(full.c_str(), e.path.c_str()) == 0) return true;
    return false;
}

std::string LoadSave_SavePath(const char* name)
{
    if (!name) return std::string();
    std::string full = FullPathOf(name);
    std::string cwd = HostPath_CurrentDirectory();
    bool allowed = WriteAllowed(full);
    const std::string saveDir = LoadSave_SaveDirectory();
    const std::string workingDir = LoadSave_WorkingDirectory();

    std::string result;
    // Set when one of the folder rules decided the path. Such a path wins over the allow list, so
    // an allowed file below the current folder is still redirected into the save area.
    bool known = false;
    if (!saveDir.empty())
    {
        // The save folder is tested first: a name already inside it stays as it is, even
        // when the save folder itself lies below the current folder.
        if (HostPath_IsWithin(full, saveDir))
        {
            result = full;
            known = true;
        }
        else if (HostPath_IsWithin(full, cwd))
        {
            // With save folder "/s/" and current folder "/g", the name "/g/a/b.txt" becomes
            // "/s/a/b.txt". The part below the folder is kept, so files with the same name in
            // different folders stay apart.
            result = HostPath_Join(saveDir, HostPath_RestAfter(full, cwd));
            known = true;
        }
        else if (!workingDir.empty() && HostPath_IsWithin(full, workingDir))
        {
            result = HostPath_Join(saveDir, HostPath_RestAfter(full, workingDir));
            known = true;
        }
    }
    if (known)
    {
        if (allowed) DebugConsole->Output("Warning! Save location - redirected to: '%s'\n", result.c_str());
    }
    else if (allowed)
        result = full;
    else
        DebugConsole->Output("Error! not allowing save with filename '%s'\n", full.c_str());
    // Too long a path gives the same empty answer as a refusal, so callers have one case to test.
    if (result.size() > LOADSAVE_MAX_PATH) return std::string();
    return result;
}

std::string LoadSave_BundlePath(const char* name)
{
    if (!name) return std::string();
    std::string full = FullPathOf(name);
    std::string cwd = HostPath_CurrentDirectory();
    const std::string programDir = LoadSave_ProgramDirectory();
    const std::string workingDir = LoadSave_WorkingDirectory();
    std::string result;
    if (!programDir.empty())
    {
        // The order matches LoadSave_SavePath: a name already inside the target folder stays, then
        // the current folder is tried, then the working folder.
        if (HostPath_IsWithin(full, programDir))
            result = full;
        else if (HostPath_IsWithin(full, cwd))
            result = HostPath_Join(programDir, HostPath_RestAfter(full, cwd));
        else if (!workingDir.empty() && HostPath_IsWithin(full, workingDir))
            result = HostPath_Join(programDir, HostPath_RestAfter(full, workingDir));
    }
    // The read list is a fallback for names the folder rules did not place. A name that fails here
    // too gives "" without a message.
    if (result.empty() && ReadAllowed(full)) result = full;
    if (result.size() > LOADSAVE_MAX_PATH) return std::string();
    return result;
}

static bool CopyOut(char* out, int capacity, const std::string& s)
{
    if (!out || capacity <= 0) return false;
    // The terminator needs a byte too: "/a/b" fits a capacity of 5 and "/a/bc" does not. The
    // output is then emptied, not cut short, since a shortened path would name a different file.
    if (s.size() + 1 > (size_t)capacity)
    {
        out[0] = '\0';
        return false;
    }
    memcpy(out, s.c_str(), s.size() + 1);
    return !s.empty();
}

bool LoadSave_GetSavePath(char* out, int capacity, const char* name)
{
    return CopyOut(out, capacity, LoadSave_SavePath(name));
}

bool LoadSave_GetBundlePath(char* out, int capacity, const char* name)
{
    return CopyOut(out, capacity, LoadSave_BundlePath(name));
}

uint8_t* LoadSave_ReadFile(const char* path, int* size)
{
    // Cleared first, so every failure below leaves a size of 0.
    if (size) *size = 0;
    std::vector<uint8_t> bytes;
    // Sizes travel as 32-bit counts everywhere above this layer, so a larger file is refused
    // before it is read.
    if (!path || !HostFile_ReadAll(path, bytes, (size_t)INT_MAX - 1)) return nullptr;
    // The extra byte holds a terminating zero that *size does not count, so text can be used as a
    // C string and an empty file still gives a block. The read limit of INT_MAX - 1 keeps the size
    // within int with this byte added. The caller frees the block with MEM_FREE.
    uint8_t* block = (uint8_t*)MEM_ALLOC(bytes.size() + 1);
    if (!block) return nullptr;
    // The data pointer of an empty vector may be null, which memcpy must not be given.
    if (!bytes.empty()) memcpy(block, bytes.data(), bytes.size());
    block[bytes.size()] = 0;
    if (size) *size = (int)bytes.size();
    return block;
}

uint8_t* LoadSave_ReadSaveFile(const char* name, int* size)
{
    return LoadSave_ReadFile(LoadSave_SavePath(name).c_str(), size);
}

uint8_t* LoadSave_ReadBundleFile(const char* name, int* size)
{
    return LoadSave_ReadFile(LoadSave_BundlePath(name).c_str(), size);
}

bool LoadSave_WriteSaveFile(const char* name, const void* data, int size)
{
    // A negative size would turn into a huge count in the cast to size_t.
    if (size < 0) return false;
    std::string path = LoadSave_SavePath(name);
    if (path.empty()) return false;
    // The folders on the way must exist before the file can be created in them.
    CreateDirectoriesForFile(path.c_str());
    return HostFile_WriteAtomic(path, data, (size_t)size);
}

static bool Readable(const std::string& path)
{
    // A file without read permission counts as missing, so LoadSave_ReadPath goes on to the
    // program folder's file.
    return HostFile_IsRegular(path) && access(path.c_str(), R_OK) == 0;
}

bool LoadSave_SaveFileExists(const char* name)
{
    return Readable(LoadSave_SavePath(name));
}

bool LoadSave_BundleFileExists(const char* name)
{
    return Readable(LoadSave_BundlePath(name));
}

int64_t LoadSave_SaveFileSize(const char* name)
{
    return HostFile_Size(LoadSave_SavePath(name));
}

int64_t LoadSave_BundleFileSize(const char* name)
{
    return HostFile_Size(LoadSave_BundlePath(name));
}

bool _WriteFile(const char* path, const void* data, int size)
{
    if (!path || size < 0) return false;
    // Cleared so that the message cannot show an error left by an earlier call; a failure that
    // sets no errno is reported as EIO.
    errno = 0;
    if (HostFile_WriteAtomic(path, data, (size_t)size)) return true;
    fprintf(stderr, "_WriteFile: %s\n", strerror(errno ? errno : EIO));
    return false;
}

void LoadSave_Init() {}

bool LoadSave_ReadPath(const char* name, std::string* out)
{
    // The save area's file hides one of the same name in the program folder. *out is left alone
    // when neither exists.
    if (LoadSave_SaveFileExists(name))
        *out = LoadSave_SavePath(name);
    else if (LoadSave_BundleFileExists(name))
        *out = LoadSave_BundlePath(name);
    else
        return false;
    return !out->empty();
}
