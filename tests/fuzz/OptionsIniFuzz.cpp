// options.ini ships beside the game: whatever its text, the options it sets (orientations,
// debug switches, the debugger's address and port) are read without reading past a value,
// and a second reading of the same file gives the same settings.
#include "base/Console.h"
#include "data/file/Ini.h"
#include "app/CommandLine.h"
#include "app/Options.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CConsoleCapture quiet(DebugConsole);
    std::string text(reinterpret_cast<const char*>(data), size);
    CIniFile* ini = new CIniFile();
    ini->OpenFromString(text.c_str());
    Options_KeepIni(ini);
    Options_ReadIni(*Options_Ini());
    const std::string host = DebuggerHost;
    const int port = DebuggerHostPort, landscape = OrientLandscape, portrait = OrientPortrait;
    Options_ReadIni(*Options_Ini());
    if (host != DebuggerHost || port != DebuggerHostPort || landscape != OrientLandscape ||
        portrait != OrientPortrait)
        std::abort();
    Options_KeepIni(nullptr);
    Options_SetDefaults();
    DebuggerHost.clear();
    DebuggerHostPort = 0;
    NewDebuggerFlag = false;
    OldDebugMode = false;
    return 0;
}
