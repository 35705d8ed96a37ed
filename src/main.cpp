// Process entry.
#include "base/BuildInfo.h"

#include <cstdio>

int main(int argc, char** argv)
{
    (void)argc;
    (void)argv;
    std::printf("%s %s\n", BuildInfo_ProgramName(), BuildInfo_Version());
    std::printf("usage: %s [-game <file>] [switches]\n", BuildInfo_ProgramName());
    std::printf("  plays the game package <file> (data.win beside the executable by default)\n");
    return 0;
}
