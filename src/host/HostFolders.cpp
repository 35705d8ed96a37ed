/*
 * Builds folder paths from environment variables, with fixed defaults behind them, and turns a
 * game's name into one component below the user data base. Nothing is created or checked on disk.
 */
#include "host/HostFolders.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

static std::string AbsoluteEnv(const char* name)
{
    const char* v = getenv(name);
    // Unset, empty and relative values all become "", which callers take as a signal to fall back.
    return (v && v[0] == '/') ? std::string(v) : std::string();
}

static std::string HomeDirectory()
{
    std::string home = AbsoluteEnv("HOME");
    if (!home.empty()) return home;
    // The user database serves when HOME is unusable.
    if (passwd* pw = getpwuid(getuid()))
        if (pw->pw_dir && pw->pw_dir[0] == '/') return pw->pw_dir;
    return std::string();
}

std::string HostFolders_UserDataBase(bool roaming)
{
    std::string base = AbsoluteEnv(roaming ? "XDG_CONFIG_HOME" : "XDG_DATA_HOME");
    if (!base.empty()) return base;
    std::string home = HomeDirectory();
    if (home.empty()) return std::string();
    return home + (roaming ? "/.config" : "/.local/share");
}

std::string HostFolders_SanitiseComponent(const char* name)
{
    std::string out;
    for (const char* p = name ? name : ""; *p && out.size() < 100; p++)
    {
        unsigned char c = (unsigned char)*p;
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
                    c == '-' || c == '_' || c == '.';
        // Leading dots are skipped, so "." and ".." cannot come out and the folder is not hidden.
        // "..Save: 1 " becomes "Save_ 1".
        if (c == '.' && out.empty()) continue;
        out += keep ? (char)c : '_';
    }
    // Trimming comes after the length limit, because the cut may itself leave a blank at the end.
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out.empty() ? std::string("game") : out;
}

std::string HostFolders_SaveDirectory(const char* gameName, bool roaming)
{
    std::string base = HostFolders_UserDataBase(roaming);
    if (base.empty()) return std::string();
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base + "/" + HostFolders_SanitiseComponent(gameName) + "/";
}

std::string HostFolders_TempBase()
{
    std::string t = AbsoluteEnv("TMPDIR");
    // "/" alone is kept.
    while (t.size() > 1 && t.back() == '/')
        t.pop_back();
    return t.empty() ? std::string("/tmp") : t;
}
