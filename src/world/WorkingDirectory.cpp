/*
 * Cuts the game file's path down to its folder and keeps that text until the flag is cleared; a
 * folder that was found is also logged between two rules.
 */
#include "world/WorkingDirectory.h"

#include "base/Console.h"

std::string WorkingDirectory;
bool WorkingDirectorySet = false;

void WorkingDirectory_Init(const char* path)
{
    if (WorkingDirectorySet) return;
    WorkingDirectorySet = true;
    std::string p = path ? path : "";
    size_t cut = p.rfind('/');
    // Backslashes are looked for when there is no slash: "a/b\c" is cut to "a/".
    if (cut == std::string::npos) cut = p.rfind('\\');
    if (cut == std::string::npos)
    {
        WorkingDirectory.clear();
        return;
    }
    WorkingDirectory = p.substr(0, cut + 1);
    const std::string rule(73, '#');
    DebugConsole->Output("%s\n", rule.c_str());
    DebugConsole->Output("####!!!!$$$$$$ pwd - %s\n", WorkingDirectory.c_str());
    DebugConsole->Output("%s\n", rule.c_str());
}
