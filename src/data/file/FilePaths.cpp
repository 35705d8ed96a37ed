/*
 * Splits and joins path texts, tests and creates folders, and keeps one temporary folder for the
 * run. The splitting functions work on the text as given, while those that touch the disk pass it
 * through HostPath_FromGame first. FileM_StartUp has to run before FileM_GetTempDirectory can
 * return a folder, and FileM_ShutDown deletes that folder and clears the shared name.
 */
#include "data/file/FilePaths.h"

#include "base/Console.h"
#include "host/Clock.h"
#include "host/HostFiles.h"
#include "host/HostFolders.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

static std::string s_tempBase;
static std::string s_tempFolder;

void FileM_InitTempFolder()
{
    s_tempBase = HostFolders_TempBase();
    std::string templ = s_tempBase + "/kw_ttt_XXXXXX";
    // mkdtemp overwrites the X characters in place, so it gets a writable copy ending in a null
    // byte.
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    // mkdtemp picks a name nobody holds and makes the folder with mode 0700.
    if (mkdtemp(buf.data()))
        s_tempFolder = buf.data();
    else
        s_tempFolder.clear();
}

void FileM_StartUp()
{
    FileM_InitTempFolder();
}

void FileM_ShutDown()
{
    // An empty name means no folder was made, so nothing is deleted. Clearing it afterwards makes
    // a second call harmless.
    if (!s_tempFolder.empty()) HostFile_DeleteTree(s_tempFolder);
    s_tempFolder.clear();
}

std::string FileM_GetTempDirectory()
{
    return s_tempFolder;
}

std::string FileM_GetCurrentDirectory()
{
    return HostPath_CurrentDirectory();
}

bool FileM_FileExists(const char* path)
{
    return path && HostFile_IsRegular(HostPath_FromGame(path));
}

bool FileM_DirectoryExists(const char* path)
{
    return path && HostFile_IsDirectory(HostPath_FromGame(path));
}

static const char* LastSeparator(const char* path)
{
    const char* p = strrchr(path, '\\');
    return p ? p : strrchr(path, '/');
}

std::string FileM_GetDirectory(const char* path)
{
    if (!path) return std::string();
    const char* sep = LastSeparator(path);
    // "maps/a.txt" gives "maps", but "/a.txt" gives "", the same result as a path without a
    // separator.
    return sep ? std::string(path, (size_t)(sep - path)) : std::string();
}

std::string FileM_GetName(const char* path)
{
    if (!path) return std::string();
    const char* sep = LastSeparator(path);
    return sep ? std::string(sep + 1) : std::string(path);
}

std::string FileM_GetDrive(const char* path)
{
    if (!path) return std::string();
    char c = path[0];
    // path[1] is read only once path[0] proved to be a letter, so an empty text is not read past
    // its end.
    if (((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) && path[1] == ':') return std::string(path, 2);
    return std::string();
}

std::string FileM_GetExtension(const char* path)
{
    std::string name = FileM_GetName(path);
    // The name part ends at either separator for this split, as the platform splitter does.
    size_t sep = name.find_last_of("/\\");
    // "data\v1.2/readme" has the name "v1.2/readme"; cutting at '/' leaves "readme", so the dot in
    // the folder is not taken for an extension.
    if (sep != std::string::npos) name = name.substr(sep + 1);
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string FileM_GetDirectoryTrimmed(const char* path)
{
    std::string dir = FileM_GetDirectory(path);
    if (!dir.empty() && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
    return dir;
}

std::string FileM_ChangeExtension(const char* name, const char* extension)
{
    if (!name || !extension) return std::string();
    const char* dot = strrchr(name, '.');
    // "a.txt" with ".dat" and "a" with "dat" both give "a.dat".
    return dot ? std::string(name, (size_t)(dot - name)) + extension : std::string(name) + "." + extension;
}

bool FileM_CreateDirectory(const char* path)
{
    if (!path || !*path) return false;
    std::string p = HostPath_FromGame(path);
    // This precedes the root test because "/" becomes empty here.
    if (p.back() == '/') p.pop_back();
    if (p.empty()) return true; // the root
    if (HostFile_IsDirectory(p)) return true;
    if (p.find('/') == std::string::npos) return false;
    return HostFile_CreateDirectories(p);
}

bool FileM_DeleteTree(const char* path)
{
    return path && HostFile_DeleteTree(HostPath_FromGame(path));
}

bool CreateDirectoriesForFile(const char* path)
{
    std::string dir = FileM_GetDirectory(path);
    if (dir.empty()) return false;
    return FileM_CreateDirectory(dir.c_str());
}
