// The command line and the '@'-named files of the working folder are the first outside input
// the runner meets. The bytes up to the first zero are a command line parsed as one text;
// the same bytes split at every zero are an argument vector, kept and parsed; and each of
// those arguments that can be a file name is the name of a file in a scratch folder that
// the '@' mover sorts into sub-folders. Nothing the mover does may leave that folder.
#include "base/Console.h"
#include "host/HostFiles.h"
#include "app/CommandLine.h"
#include "app/ProcessEntry.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <unistd.h>

namespace
{
// The '@' mover works in <root>/work; anything beside it in <root> left the folder.
std::string Root()
{
    char folder[] = "/tmp/runner-fuzz-args-XXXXXX";
    if (mkdtemp(folder) == nullptr) std::abort();
    static std::string made = folder;
    std::atexit([] { HostFile_DeleteTree(made); });
    return folder;
}

bool IsFileName(const std::string& name)
{
    return !name.empty() && name.size() < 200 && name.find('/') == std::string::npos && name != "." &&
           name != "..";
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string root = Root();
    if (size > 1u << 16) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    ParseCommandLine(bytes.c_str());

    std::vector<std::string> args = {"runner"};
    for (size_t start = 0; start <= bytes.size();)
    {
        size_t end = bytes.find('\0', start);
        if (end == std::string::npos) end = bytes.size();
        args.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    std::vector<const char*> argv;
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    CommandLine_SetArgs(static_cast<int>(argv.size()), argv.data());
    ParseCommandArgs(args);
    // "-output" and "-debugoutput" name log files; the fuzzer writes none.
    Console_SetLogFile(CONSOLE_SELECTOR_OUTPUT, nullptr);
    Console_SetLogFile(CONSOLE_SELECTOR_DEBUG, nullptr);

    const std::string work = root + "/work";
    HostFile_CreateDirectories(work);
    for (size_t i = 1; i < args.size(); ++i)
    {
        if (!IsFileName(args[i])) continue;
        if (FILE* f = std::fopen((work + "/" + args[i]).c_str(), "wb")) std::fclose(f);
    }
    MoveAtNamedFiles(work);
    int outside = 0;
    HostFile_Find(root, "*", [&](const std::string& name, int) { outside += name != "work"; });
    if (outside != 0) std::abort();
    HostFile_DeleteTree(work);
    return 0;
}
