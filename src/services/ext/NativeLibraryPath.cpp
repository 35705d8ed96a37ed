/*
 * Turns a library name given by a game into an ordered list of paths worth trying with dlopen.
 * NativeLibrary_Candidates converts the name and passes each spelling to AddCandidates, which
 * keeps a file path only if Loadable accepts it. No library is opened here, and the list reflects
 * the files present at the time of the call.
 */
#include "services/ext/NativeLibraryPath.h"

#include "data/file/FilePaths.h"
#include "data/file/GameFolders.h"
#include "data/file/LoadSave.h"
#include "host/HostFiles.h"

#include <climits>
#include <cstdlib>
#include <strings.h>
#include <unistd.h>

namespace
{
bool EndsWithDll(const std::string& name)
{
    // The size must exceed 4, so a bare ".dll" does not count and the ".so" form never has an
    // empty stem.
    return name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".dll") == 0;
}

// A folder the game can write: its save area and its temporary folder.
bool InWritableFolder(const std::string& path)
{
    const std::string save = LoadSave_SaveDirectory();
    const std::string temp = FileM_GetTempDirectory();
    return (!save.empty() && HostPath_IsWithin(path, save)) ||
           (!temp.empty() && HostPath_IsWithin(path, temp));
}

// A file that may be loaded: it exists, can be read, and neither it nor the file a link
// leads to lies where the game can write.
bool Loadable(const std::string& path)
{
    if (path.empty() || path.size() > NATIVE_LIBRARY_MAX_PATH) return false;
    if (!HostFile_IsRegular(path) || access(path.c_str(), R_OK) != 0) return false;
    if (InWritableFolder(path)) return false;
    // Checked again after links are resolved, because a link in an allowed folder can lead into a
    // writable one.
    char real[PATH_MAX];
    if (realpath(path.c_str(), real) == nullptr) return false;
    return !InWritableFolder(real);
}

void AddCandidates(const std::string& name, std::vector<std::string>& out)
{
    auto add = [&](const std::string& path)
    {
        // The program folder and the executable's folder can be the same; the earlier position is
        // kept.
        for (const std::string& known : out)
            if (known == path) return;
        out.push_back(path);
    };
    const bool absolute = !name.empty() && name[0] == '/';
    const std::string bundle = LoadSave_BundlePath(name.c_str());
    if (Loadable(bundle)) add(bundle);
    if (!absolute)
    {
        const std::string beside = HostPath_Full(name, HostPath_Parent(GetExecutablePath()));
        if (Loadable(beside)) add(beside);
    }
    if (absolute)
    {
        const std::string full = HostPath_Full(name);
        if (Loadable(full)) add(full);
    }
    else if (name.find('/') == std::string::npos && name.size() <= NATIVE_LIBRARY_MAX_PATH)
        add(name);
}
} // namespace

std::vector<std::string> NativeLibrary_Candidates(const char* name)
{
    std::vector<std::string> out;
    if (name == nullptr || name[0] == '\0') return out;
    const std::string given = HostPath_FromGame(name);
    AddCandidates(given, out);
    // "foo.dll" has 7 characters, of which 3 are kept, giving "foo.so". Its candidates follow
    // those of the name as given.
    if (EndsWithDll(given)) AddCandidates(given.substr(0, given.size() - 4) + ".so", out);
    return out;
}
