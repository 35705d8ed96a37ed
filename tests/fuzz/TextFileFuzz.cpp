// Text files a game reads: whatever their bytes, the text readers (strings, reals, lines,
// the end-of-line and end-of-file tests) stay inside the file and always reach its end.
// The first byte picks the source (a file of the save area, or a text the game holds, which
// ends at its first zero) and the next eight the order of the reads; the rest is the text.
#include "base/Console.h"
#include "data/file/FileSlots.h"
#include "host/HostFiles.h"
#include "data/file/LoadSave.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/RuntimeError.h"
#include "support/BuiltinCall.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
void KeepRunning(int) {}

std::string Scratch()
{
    char folder[] = "/tmp/runner-fuzz-text-XXXXXX";
    if (mkdtemp(folder) == nullptr) std::abort();
    static std::string made = folder;
    std::atexit([] { HostFile_DeleteTree(made); });
    return std::string(folder) + "/";
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string folder = []
    {
        RuntimeError_SetExitHandler(KeepRunning);
        ErrorDialogsEnabled = false;
        InitFileFunctions();
        const std::string f = Scratch();
        LoadSave_SetSaveDirectory(f.c_str());
        LoadSave_SetProgramDirectory(f.c_str());
        return f;
    }();
    if (size < 9 || size > 1u << 20) return 0;
    CConsoleCapture quiet(DebugConsole);
    const bool fromFile = (data[0] & 1) != 0;
    const std::string text(reinterpret_cast<const char*>(data) + 9, size - 9);
    CResult file = CArg(-1);
    if (fromFile)
    {
        FILE* f = std::fopen((folder + "in.txt").c_str(), "wb");
        if (f == nullptr) std::abort();
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        file = CallBuiltin("file_text_open_read", {"in.txt"});
    }
    else
        file = CallBuiltin("file_text_open_from_string", {text.c_str()});
    if (file.Real() < 0) return 0;
    static const char* const kReads[] = {"file_text_read_string", "file_text_read_real", "file_text_readln",
                                         "file_text_eoln", "file_text_eof"};
    // A string read stops before the end of its line, so reads may stall: a bound ends them.
    for (size_t step = 0; step < text.size() + 64; ++step)
    {
        if (CallBuiltin("file_text_eof", {file}).Real() != 0) break;
        CallBuiltin(kReads[data[1 + step % 8] % 5], {file});
    }
    CallBuiltin("file_text_close", {file});
    RuntimeError_Reset();
    return 0;
}
