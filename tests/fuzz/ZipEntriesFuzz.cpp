// Archives a game unpacks come from anywhere: whatever the bytes, zip_unzip reads the
// entries that fit, writes only under the folder it was given, and never fails hard. An
// entry that would land outside it (a parent step, an absolute name) is a finding.
#include "base/Console.h"
#include "data/file/LoadSave.h"
#include "host/HostFiles.h"
#include "world/InstanceCommands.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
// The save area is <root>/save/; the archive sits in it and unpacks into <root>/save/out,
// so anything that turns up in <root> beside save/ left the folder.
std::string Root()
{
    char folder[] = "/tmp/runner-fuzz-zip-XXXXXX";
    if (mkdtemp(folder) == nullptr) std::abort();
    static std::string made = folder;
    std::atexit([] { HostFile_DeleteTree(made); });
    return folder;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string root = []
    {
        const std::string r = Root();
        HostFile_CreateDirectories(r + "/save");
        LoadSave_SetSaveDirectory((r + "/save/").c_str());
        return r;
    }();
    if (size > 1u << 20) return 0;
    CConsoleCapture quiet(DebugConsole);
    const std::string archive = root + "/save/in.zip";
    FILE* f = std::fopen(archive.c_str(), "wb");
    if (f == nullptr) std::abort();
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
    char names[4][256];
    ZipUnzip("in.zip", "out", 4, 256, &names[0][0]);
    int outside = 0;
    HostFile_Find(root, "*", [&](const std::string& name, int) { outside += name != "save"; });
    HostFile_Find(root + "/save", "*",
                  [&](const std::string& name, int) { outside += name != "in.zip" && name != "out"; });
    if (outside != 0) std::abort();
    HostFile_DeleteTree(root + "/save/out");
    return 0;
}
