// runner_pack <folder> <package>: builds a game package from a folder holding
// manifest.txt and its script files.
#include "PackageManifest.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: runner_pack <folder> <package>\n");
        return 2;
    }
    CPackageWriter writer;
    std::string error;
    if (!PackageManifest_Read(argv[1], writer, error))
    {
        std::fprintf(stderr, "runner_pack: %s\n", error.c_str());
        return 1;
    }
    if (!writer.WriteFile(argv[2]))
    {
        std::fprintf(stderr, "runner_pack: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
