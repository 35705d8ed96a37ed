/*
 * Answers questions about the machine from the environment, the kernel and the network interfaces,
 * and hands web addresses to the desktop. Language and region parse the same locale name, picked
 * by LocaleName, so both describe one setting. The machine identifier is the first usable line of
 * the system's files, else a random one kept in the save area so that it survives a restart.
 * ServicePlatform_Init passes that lookup to the secure map code as a callback.
 */
#include "services/ServicePlatform.h"

#include "base/Console.h"
#include "base/MemoryManager.h"
#include "data/file/LoadSave.h"
#include "data/codec/SecureMap.h"
#include "host/HostProcess.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/random.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace
{
bool AchievementsAvailable = false;

// The known languages: primary language id and code, searched from the first row.
struct LanguageRow
{
    int id;
    const char* code;
};
// ServicePlatform_GetLanguage compares a lower-cased name with the codes, so each code must be
// lower case. An id may stand in several rows (46 is both "dsb" and "hsb"); the lookup goes by
// code alone.
const LanguageRow Languages[] = {
    {54, "af"},   {28, "sq"},   {132, "gsw"}, {94, "am"},   {1, "ar"},    {43, "hy"},  {77, "as"},
    {44, "az"},   {109, "ba"},  {45, "eu"},   {35, "be"},   {69, "bn"},   {126, "br"}, {2, "bg"},
    {146, "ku"},  {92, "chr"},  {3, "ca"},    {4, "zh"},    {131, "co"},  {26, "hr"},  {5, "cs"},
    {6, "da"},    {140, "prs"}, {101, "dv"},  {19, "nl"},   {9, "en"},    {37, "et"},  {56, "fo"},
    {100, "fil"}, {11, "fi"},   {12, "fr"},   {98, "fy"},   {86, "gl"},   {55, "ka"},  {7, "de"},
    {8, "el"},    {111, "kl"},  {71, "gu"},   {104, "ha"},  {117, "haw"}, {13, "he"},  {57, "hi"},
    {14, "hu"},   {15, "is"},   {112, "ig"},  {33, "id"},   {93, "iu"},   {60, "ga"},  {52, "xh"},
    {53, "zu"},   {16, "it"},   {17, "ja"},   {75, "kn"},   {63, "kk"},   {83, "kh"},  {134, "qut"},
    {135, "rw"},  {87, "kok"},  {18, "ko"},   {64, "ky"},   {84, "lo"},   {38, "lv"},  {39, "lt"},
    {46, "dsb"},  {110, "lb"},  {47, "mk"},   {62, "ms"},   {76, "ml"},   {58, "mt"},  {129, "mi"},
    {122, "arn"}, {78, "mr"},   {124, "moh"}, {80, "mn"},   {97, "ne"},   {20, "no"},  {130, "oc"},
    {72, "or"},   {99, "ps"},   {21, "pl"},   {22, "pt"},   {103, "ff"},  {70, "pa"},  {107, "quz"},
    {24, "ro"},   {23, "rm"},   {25, "ru"},   {133, "sah"}, {59, "smn"},  {79, "sa"},  {108, "nso"},
    {50, "tn"},   {91, "si"},   {27, "sk"},   {36, "sl"},   {10, "es"},   {65, "sw"},  {29, "sv"},
    {90, "syr"},  {40, "tg"},   {95, "tzm"},  {73, "ta"},   {68, "tt"},   {74, "te"},  {30, "th"},
    {81, "bo"},   {115, "ti"},  {31, "tr"},   {66, "tk"},   {34, "uk"},   {46, "hsb"}, {32, "ur"},
    {128, "ug"},  {67, "uz"},   {3, "ca"},    {42, "vi"},   {82, "cy"},   {136, "wo"}, {120, "ii"},
    {106, "yo"},
};
static_assert(std::size(Languages) == 120);

// The locale name that decides messages: "ll_CC.codeset@modifier" or "C".
std::string LocaleName()
{
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"})
    {
        // An empty variable counts as unset: with LC_ALL="" and LANG="de_DE.UTF-8" the search goes
        // on and LANG decides.
        const char* value = std::getenv(var);
        if (value && *value) return value;
    }
    return "C";
}

// Accepts 16 or more hexadecimal digits and nothing else. An empty text fails, which is how a
// missing file is passed over.
bool ValidMachineId(const std::string& text)
{
    if (text.size() < 16) return false;
    // The cast matters for bytes above 0x7f: a negative char is outside what isxdigit accepts.
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// A file that cannot be opened reads as an empty line; getline drops the newline that would fail
// the digit check.
std::string FirstLine(const char* path)
{
    std::ifstream in(path);
    std::string line;
    if (in) std::getline(in, line);
    return line;
}

} // namespace

bool ServicePlatform_RandomMachineId(std::string* out)
{
    int size = 0;
    // The saved identifier is tried first, so later runs get the same one.
    uint8_t* bytes = LoadSave_ReadSaveFile(SERVICE_MACHINE_ID_FILE, &size);
    if (bytes)
    {
        // Built from the reported size, so the buffer needs no terminating zero.
        std::string text(reinterpret_cast<const char*>(bytes), size_t(size));
        MEM_FREE(bytes);
        // The file is written with a newline, which ValidMachineId would refuse; a carriage return
        // is dropped too.
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        // Saved text that fails the check is not returned: a new identifier is made below and
        // written over it.
        if (ValidMachineId(text))
        {
            *out = text;
            return true;
        }
    }
    unsigned char random[16];
    // getrandom may return -1 or a short count; either way no partly filled identifier is used.
    if (getrandom(random, sizeof random, 0) != ssize_t(sizeof random)) return false;
    // 16 bytes make 32 digits, plus the terminating zero.
    char text[33];
    // Byte i goes to positions 2i and 2i + 1, so 0x0a becomes "0a". Each call's zero is
    // overwritten by the next; the last one stays at position 32.
    for (int i = 0; i < 16; ++i)
        std::snprintf(text + 2 * i, 3, "%02x", random[i]);
    std::string line = std::string(text) + "\n";
    // An identifier that could not be saved would differ on the next run, so this fails and leaves
    // out untouched.
    if (!LoadSave_WriteSaveFile(SERVICE_MACHINE_ID_FILE, line.data(), int(line.size()))) return false;
    *out = text;
    return true;
}

void ServicePlatform_Init()
{
    AchievementsAvailable = false;
    SecureMap_SetMachineIdSource(ServicePlatform_GetMachineId);
}

void ServicePlatform_RegisterConstants() {}
void ServicePlatform_Step() {}
void ServicePlatform_End() {}

std::string ServicePlatform_GetLanguage()
{
    const std::string name = LocaleName();
    // "en_US.UTF-8" is cut at 2 to give "en". "C" has no separator, so the whole name is taken,
    // matches no row and gives "--".
    const size_t end = name.find_first_of("_.@");
    const std::string code = name.substr(0, end);
    std::string lower;
    for (char c : code)
        lower += char(std::tolower(static_cast<unsigned char>(c)));
    for (const LanguageRow& row : Languages)
        if (lower == row.code) return row.code;
    return "--";
}

std::string ServicePlatform_GetRegion()
{
    const std::string name = LocaleName();
    const size_t underscore = name.find('_');
    if (underscore == std::string::npos) return "";
    // Searching from the underscore leaves the country between the two: in "de_AT@euro" they are
    // at 2 and 5, so the length is 5 - 2 - 1 = 2 and the text "AT".
    const size_t end = name.find_first_of(".@", underscore);
    std::string region =
        name.substr(underscore + 1, end == std::string::npos ? std::string::npos : end - underscore - 1);
    for (char& c : region)
    {
        // Only two letters pass, so a numeric area as in "es_419" gives "".
        if (!std::isalpha(static_cast<unsigned char>(c))) return "";
        c = char(std::toupper(static_cast<unsigned char>(c)));
    }
    return region.size() == 2 ? region : "";
}

int ServicePlatform_GetOSVersion()
{
    utsname info;
    if (uname(&info) != 0) return -1;
    unsigned major = 0, minor = 0;
    // Release "6.8.0" gives 6 * 65536 + 8 = 393224. The limits keep minor out of major's bits and
    // the largest result, 32767 * 65536 + 65535, exactly at the top of a 32-bit int.
    if (std::sscanf(info.release, "%u.%u", &major, &minor) != 2 || major > 32767 || minor > 65535) return -1;
    return int(major * 65536 + minor);
}

bool ServicePlatform_IsNetworkConnected()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool connected = false;
    // The list may hold entries with no address, hence the null check. This reads interface state
    // only and does not test whether a remote host answers.
    for (ifaddrs* a = list; a && !connected; a = a->ifa_next)
        connected = a->ifa_addr && (a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING) &&
                    !(a->ifa_flags & IFF_LOOPBACK);
    freeifaddrs(list);
    return connected;
}

int ServicePlatform_GetDpiX()
{
    return 96;
}
int ServicePlatform_GetDpiY()
{
    return 96;
}
const char* ServicePlatform_GetPlayerName()
{
    return "player";
}
int ServicePlatform_GetDevice()
{
    return -1;
}
int ServicePlatform_GetOrientation()
{
    return 0;
}
bool ServicePlatform_AchievementsAvailable()
{
    return AchievementsAvailable;
}

bool ServicePlatform_GetMachineId(std::string* out)
{
    // A file that is missing or whose first line is not a valid identifier moves the search on to
    // the next path.
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"})
    {
        std::string line = FirstLine(path);
        if (ValidMachineId(line))
        {
            *out = line;
            return true;
        }
    }
    return ServicePlatform_RandomMachineId(out);
}

bool ServicePlatform_IsWebAddress(const char* url)
{
    if (!url) return false;
    if (strncasecmp(url, "http://", 7) != 0 && strncasecmp(url, "https://", 8) != 0) return false;
    // Read as unsigned so that UTF-8 bytes from 0x80 up pass; as negative chars they would compare
    // below the blank and be refused.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(url); *p; ++p)
        if (*p <= ' ' || *p == 0x7f) return false;
    return true;
}

int ServicePlatform_OpenURL(const char* url)
{
    // The required prefix also means that the argument cannot begin with a dash and be taken by
    // xdg-open as an option.
    if (!ServicePlatform_IsWebAddress(url))
    {
        DebugConsole->Output("url_open: only http and https addresses are opened\n");
        return 0;
    }
    char cwd[4096];
    const char* folder = getcwd(cwd, sizeof cwd) ? cwd : "";
    // A failed start is only reported; the caller gets the same 0.
    if (!HostProcess_Start("xdg-open", {url}, folder, false, nullptr))
        DebugConsole->Output("url_open: xdg-open could not be started\n");
    return 0;
}
