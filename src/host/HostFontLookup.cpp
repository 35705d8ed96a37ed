/*
 * Finds the file of a named font family through fontconfig, accepting it only when the family
 * really matches and the file lies in a configured font folder. Each call loads its own
 * configuration and frees it, so repeated lookups are costly.
 */
#include "host/HostFontLookup.h"

#include <fontconfig/fontconfig.h>

#include <climits>
#include <cstdlib>
#include <strings.h>

namespace
{
// The real path of file when it lies below one of the configured font folders; "" otherwise.
std::string InsideFontFolders(FcConfig* config, const char* file)
{
    char real[PATH_MAX];
    // Links are resolved here and for each folder below, so both sides compare as real paths.
    if (realpath(file, real) == nullptr) return "";
    std::string path = real;
    FcStrList* dirs = FcConfigGetFontDirs(config);
    std::string found;
    for (FcChar8* dir = FcStrListNext(dirs); dir != nullptr && found.empty(); dir = FcStrListNext(dirs))
    {
        char realDir[PATH_MAX];
        if (realpath(reinterpret_cast<const char*>(dir), realDir) == nullptr) continue;
        std::string folder = realDir;
        // The closing '/' keeps "/fonts2/a.ttf" from matching the folder "/fonts".
        if (folder.empty() || folder.back() != '/') folder += '/';
        if (path.compare(0, folder.size(), folder) == 0) found = path;
    }
    FcStrListDone(dirs);
    return found;
}
} // namespace

std::string HostFont_FindFamily(const char* family)
{
    if (family == nullptr || *family == 0) return "";
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (config == nullptr) return "";
    std::string result;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    // Both substitutions have to run before FcFontMatch.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult outcome;
    FcPattern* match = FcFontMatch(config, pattern, &outcome);
    if (match != nullptr)
    {
        FcChar8* name = nullptr;
        FcChar8* file = nullptr;
        bool same = false;
        // FcFontMatch returns the nearest font even when the family is not installed, so the name
        // is compared. A font may carry several family names, hence the loop.
        for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch && !same; ++i)
            same = strcasecmp(reinterpret_cast<const char*>(name), family) == 0;
        if (same && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
            result = InsideFontFolders(config, reinterpret_cast<const char*>(file));
        // name and file point into match, so it is destroyed only after the path was copied.
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    return result;
}
