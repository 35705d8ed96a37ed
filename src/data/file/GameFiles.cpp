/*
 * Resolves each name a game gives into a save-area path and a program-folder path, then runs the
 * file operation on the result. Lookups try the save path first and fall back to the program
 * folder, while changes go to the save path alone. An empty path stands for a name that could not
 * be resolved. The file search gathers all its names at the start into one static list and hands
 * them out by index, so a new search replaces the one before it.
 */
#include "data/file/GameFiles.h"

#include "base/Console.h"
#include "data/file/FilePaths.h"
#include "data/file/LoadSave.h"
#include "host/HostFiles.h"

#include <algorithm>
#include <cstdint>
#include <sys/stat.h>
#include <vector>

namespace
{
// A folder strictly inside the save area, reached without passing through a link.
bool DestroyableFolder(const std::string& path)
{
    // Lying below the save area by name is not enough, since a link on the way could lead out of
    // it. The loop therefore checks each level in turn: for a rest of "a/b" it tests "a" and then
    // "a/b" below the save area.
    std::string save = LoadSave_SaveDirectory();
    if (save.empty() || path.empty() || !HostPath_IsWithin(path, save)) return false;
    std::string rest = HostPath_RestAfter(path, save);
    if (rest.empty()) return false; // the save area itself
    std::string at = save;
    size_t start = 0;
    while (start < rest.size())
    {
        size_t end = rest.find('/', start);
        if (end == std::string::npos) end = rest.size();
        at = HostPath_Join(at, rest.substr(start, end - start));
        struct stat st;
        // lstat looks at the link itself where stat would follow it, so a link is not a directory
        // here and ends the walk, as does a missing part.
        if (lstat(at.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
        start = end + 1;
    }
    return true;
}

struct FileFindState
{
    // Filled by GameFiles_FindFirst without duplicates; next is the index GameFiles_FindNext
    // answers from.
    std::vector<std::string> names;
    size_t next = 0;
    bool active = false;
};
FileFindState s_find;

bool MatchAttributes(int wanted, int attributes)
{
    // A folder is judged by the directory bit alone. A file passes when no other bit is asked for,
    // so wanted equal to HOST_ATTR_DIRECTORY still lets every file through; otherwise it must
    // share a bit with wanted.
    if (attributes & HOST_ATTR_DIRECTORY) return (wanted & HOST_ATTR_DIRECTORY) != 0;
    return (wanted & ~HOST_ATTR_DIRECTORY) == 0 || (wanted & attributes & 0x37) != 0;
}

void FindIn(const std::string& maskPath, int wanted)
{
    if (maskPath.empty()) return;
    // The duplicate test covers names from both areas, so a file present in both is listed once,
    // at its save-area place.
    HostFile_Find(HostPath_Parent(maskPath), HostPath_Name(maskPath),
                  [&](const std::string& n, int attributes)
                  {
                      if (MatchAttributes(wanted, attributes) &&
                          std::find(s_find.names.begin(), s_find.names.end(), n) == s_find.names.end())
                          s_find.names.push_back(n);
                  });
}
} // namespace

std::string GameFiles_FindExisting(const char* name, std::string* savePath)
{
    std::string save = LoadSave_SavePath(name);
    // Stored before any test, so the caller gets the save path even when the answer is "".
    if (savePath) *savePath = save;
    if (HostFile_IsRegular(save)) return save;
    std::string bundle = LoadSave_BundlePath(name);
    if (HostFile_IsRegular(bundle)) return bundle;
    return std::string();
}

bool GameFiles_CopyBundleFileToSave(const char* name, const std::string& save)
{
    if (save.empty()) return false;
    // A file already in the save area may hold the game's own changes and must not be replaced by
    // the original.
    if (HostFile_IsRegular(save)) return true;
    std::string bundle = LoadSave_BundlePath(name);
    std::vector<uint8_t> bytes;
    if (!HostFile_IsRegular(bundle) || !HostFile_ReadAll(bundle, bytes)) return true; // nothing to carry over
    CreateDirectoriesForFile(save.c_str());
    return HostFile_WriteAtomic(save, bytes.data(), bytes.size());
}

bool GameFiles_Exists(const char* name)
{
    return name && (LoadSave_SaveFileExists(name) || LoadSave_BundleFileExists(name));
}

bool GameFiles_Delete(const char* name)
{
    std::string path = name ? LoadSave_SavePath(name) : std::string();
    return HostFile_IsRegular(path) && HostFile_Delete(path);
}

bool GameFiles_Rename(const char* from, const char* to)
{
    if (!from || !to) return false;
    std::string a = LoadSave_SavePath(from), b = LoadSave_SavePath(to);
    // The source has to be a regular file in the save area, so neither a folder nor a
    // program-folder file can be renamed.
    if (!HostFile_IsRegular(a) || b.empty()) return false;
    CreateDirectoriesForFile(b.c_str());
    return HostFile_Rename(a, b);
}

int GameFiles_Copy(const char* from, const char* to)
{
    if (!from || !to) return -1;
    std::string src = GameFiles_FindExisting(from);
    std::vector<uint8_t> bytes;
    // The whole source is in memory before the destination is written, so copying a name onto
    // itself is harmless to the content.
    if (src.empty() || !HostFile_ReadAll(src, bytes))
    {
        DebugConsole->Output("Unable to open source file %s\n", from);
        return -1;
    }
    std::string dst = LoadSave_SavePath(to);
    if (!dst.empty()) CreateDirectoriesForFile(dst.c_str());
    if (dst.empty() || !HostFile_WriteAtomic(dst, bytes.data(), bytes.size()))
    {
        DebugConsole->Output("Unable to open destination file %s\n", to);
        return -1;
    }
    return 0;
}

bool GameFiles_DirectoryExists(const char* name)
{
    return name &&
           (HostFile_IsDirectory(LoadSave_SavePath(name)) || HostFile_IsDirectory(LoadSave_BundlePath(name)));
}

bool GameFiles_DirectoryCreate(const char* name)
{
    std::string path = name ? LoadSave_SavePath(name) : std::string();
    return !path.empty() && HostFile_CreateDirectories(path);
}

bool GameFiles_DirectoryDestroy(const char* name)
{
    std::string path = name ? LoadSave_SavePath(name) : std::string();
    return DestroyableFolder(path) && HostFile_DeleteTree(path);
}

int GameFiles_Attributes(const char* name)
{
    std::string path = name ? GameFiles_FindExisting(name) : std::string();
    // GameFiles_FindExisting answers regular files only, so folders need this second lookup in the
    // same order.
    if (path.empty() && name)
    {
        std::string save = LoadSave_SavePath(name), bundle = LoadSave_BundlePath(name);
        path = HostFile_IsDirectory(save) ? save : (HostFile_IsDirectory(bundle) ? bundle : std::string());
    }
    return path.empty() ? 0 : (HostFile_Attributes(path) & 0x37);
}

std::string GameFiles_FindFirst(const char* mask, int attributes)
{
    // Reset even for a null mask, so the earlier search ends in either case.
    s_find = FileFindState();
    if (mask)
    {
        FindIn(LoadSave_SavePath(mask), attributes);
        FindIn(LoadSave_BundlePath(mask), attributes);
    }
    if (s_find.names.empty()) return std::string();
    s_find.active = true;
    // Name 0 is answered here. With three names, GameFiles_FindNext gives 1 and 2 and then "".
    s_find.next = 1;
    return s_find.names[0];
}

std::string GameFiles_FindNext()
{
    if (!s_find.active || s_find.next >= s_find.names.size()) return std::string();
    return s_find.names[s_find.next++];
}

void GameFiles_FindClose()
{
    if (s_find.active) s_find = FileFindState();
}
