// Bringing the Steam client up and down, the per-step pump, the overlay holder and the small
// user and overlay workers.

#include "services/steam/Steam.h"
#include "services/steam/SteamInternal.h"

#include "base/Console.h"
#include "data/file/GameFolders.h"
#include "data/package/GameImage.h"
#include "host/HostFiles.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <dlfcn.h>

// Finds and opens the client library, resolves its exports into this one table and runs the start,
// step and stop sequence. Steam_Init loads and initialises the client, then has the holders
// created before it sets Initialised; Steam_Process pumps the callbacks; Steam_Shutdown destroys
// the holders, stops the client and closes the library, in that order. The interface accessors
// read the same table and answer null once FreeLibrary has emptied it, which is what the small
// workers at the end test for.
SteamEntryPoints SteamApi;

namespace
{
bool Initialised = false;
// Set when a start fails; it blocks further attempts until Steam_SetLibraryFolder clears it.
bool Failed = false;
bool On = false;
const char* Reason = nullptr;
void* Library = nullptr;
bool ResolveFailed = false;
std::string LibraryFolder;

class CSteamFriendsCallbacks
{
  public:
    CSteamFriendsCallbacks()
        : m_overlay(this, &CSteamFriendsCallbacks::OnOverlay, STEAM_CB_GAME_OVERLAY_ACTIVATED)
    {
    }
    void OnOverlay(SteamGameOverlayActivated* record)
    {
        m_active = record->active;
        DebugConsole->Output(m_active ? "Steam overlay now active\n" : "Steam overlay now inactive\n");
    }
    uint8_t m_active = 0;

  private:
    CCallback<CSteamFriendsCallbacks, SteamGameOverlayActivated> m_overlay;
};

CSteamFriendsCallbacks* OverlayHolder = nullptr;

std::string Folder()
{
    if (!LibraryFolder.empty()) return LibraryFolder;
    return HostPath_Parent(GetExecutablePath());
}

void WarningHook(int, const char* text)
{
    if (text) DebugConsole->Output("%s", text);
}

// Clears the table along with the handle, because its pointers would lead into unmapped code once
// the library is closed.
void FreeLibrary()
{
    if (Library) dlclose(Library);
    Library = nullptr;
    SteamApi = SteamEntryPoints{};
}

// A failure to open the file is only logged, and start-up goes on. An id of 1234 is written as
// those four characters with no newline.
void WriteAppIdFile(int appId)
{
    char path[1024];
    snprintf(path, sizeof path, "%s/steam_appid.txt", Folder().c_str());
    DebugConsole->Output("steamfile:%s\n", path);
    FILE* f = fopen(path, "wb");
    if (!f)
    {
        DebugConsole->Output("Failed to open %s\n", path);
        return;
    }
    fprintf(f, "%d", appId);
    fclose(f);
}

// Notes a missing export in ResolveFailed and carries on, so one run logs all the missing names
// instead of just the first.
template <class F> void Resolve(F* slot, const char* name)
{
    dlerror();
    void* symbol = dlsym(Library, name);
    if (!symbol)
    {
        DebugConsole->Output("ERROR: Failed to find function %s error %d\n", name, errno);
        ResolveFailed = true;
        return;
    }
    *slot = reinterpret_cast<F>(symbol);
}
} // namespace

// Null is treated like an empty folder. Initialised is left alone, so a running client has to be
// shut down before Steam_Init will start another.
void Steam_SetLibraryFolder(const char* folder)
{
    LibraryFolder = folder ? folder : "";
    Failed = false;
    On = false;
    Reason = nullptr;
}

bool Steam_IsInitialised()
{
    return Initialised;
}

bool Steam_ResolveFunctions()
{
    ResolveFailed = false;
    Resolve(&SteamApi.Init, "SteamAPI_Init");
    Resolve(&SteamApi.RunCallbacks, "SteamAPI_RunCallbacks");
    Resolve(&SteamApi.Shutdown, "SteamAPI_Shutdown");
    Resolve(&SteamApi.Client, "SteamClient");
    Resolve(&SteamApi.Friends, "SteamFriends");
    Resolve(&SteamApi.RemoteStorage, "SteamRemoteStorage");
    Resolve(&SteamApi.Screenshots, "SteamScreenshots");
    Resolve(&SteamApi.User, "SteamUser");
    Resolve(&SteamApi.UserStats, "SteamUserStats");
    Resolve(&SteamApi.Utils, "SteamUtils");
    Resolve(&SteamApi.RegisterCallback, "SteamAPI_RegisterCallback");
    Resolve(&SteamApi.UnregisterCallback, "SteamAPI_UnregisterCallback");
    Resolve(&SteamApi.RegisterCallResult, "SteamAPI_RegisterCallResult");
    Resolve(&SteamApi.UnregisterCallResult, "SteamAPI_UnregisterCallResult");
    return !ResolveFailed;
}

// Only an absolute path in our own folder is opened, never the system's library search.
bool Steam_LoadAPI()
{
    const std::string folder = Folder();
    for (const char* name : {"steam_api.dll", "steam_api.so"})
    {
        const std::string path = HostPath_Join(folder, name);
        // An absent file is skipped without a message, and one that is present but fails to open
        // also falls through to the next name.
        if (!HostFile_IsRegular(path)) continue;
        // RTLD_NOW makes the open fail at once when a needed function cannot be bound, rather than
        // at a later call; RTLD_LOCAL keeps the library's symbols out of the lookups of libraries
        // loaded afterwards.
        Library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (Library) break;
    }
    if (!Library)
    {
        DebugConsole->Output("ERROR: Failed to load steam_api.dll error %d\n", errno);
        Reason = "Error loading steam_api.dll";
        return false;
    }
    if (!Steam_ResolveFunctions())
    {
        Reason = "Failed to find steam api functions";
        return false;
    }
    return true;
}

void Steam_Init()
{
    if (Initialised || Failed)
    {
        DebugConsole->Output("Steam already initialised\n");
        return;
    }
    const int appId = SteamAppId;
    // A negative id still starts the client but writes no file, while 0 does not switch it on.
    if (appId != 0)
    {
        On = true;
        if (appId > 0) WriteAppIdFile(appId);
    }
    if (!On) return;
    DebugConsole->Output("Steam_Init\n");
    Reason = nullptr;
    if (Steam_LoadAPI())
    {
        if (SteamApi.Init())
        {
            if (const SteamClientInterface* client = SteamApi.Client())
                if (client->SetWarningMessageHook) client->SetWarningMessageHook(WarningHook);
            // Holders register through SteamApi, so they are created only once the table is full
            // and the client is up. Initialised follows last, so the built-ins that check it do
            // not run against a half-finished setup.
            Steam_UserStatsInit();
            Steam_WorkshopInit();
            Steam_ScreenshotsInit();
            OverlayHolder = new CSteamFriendsCallbacks();
            Initialised = true;
            return;
        }
        DebugConsole->Output("SteamAPI_Init() failed\n");
        Reason = "Steam must be running to play this game (SteamAPI_Init() failed)";
    }
    // Both a failed load and a failed client initialisation end here, and FreeLibrary closes
    // whatever was opened.
    Failed = true;
    if (Reason) DebugConsole->Output("SteamInit failed: %s\n", Reason);
    FreeLibrary();
}

void Steam_Process()
{
    if (!Initialised) return;
    SteamApi.RunCallbacks();
    // Runs after the callbacks, so it sees what this step's handlers have changed.
    SteamStats_ProcessStore();
}

void Steam_Shutdown()
{
    if (!Initialised) return;
    DebugConsole->Output("Steam_Shutdown\n");
    // Holder destructors unregister through SteamApi, so the holders go before the client is
    // stopped and the library closed.
    SteamStats_Shutdown();
    SteamCloud_Shutdown();
    delete OverlayHolder;
    OverlayHolder = nullptr;
    SteamApi.Shutdown();
    Initialised = false;
    FreeLibrary();
}

const SteamFriendsInterface* Steam_FriendsApi()
{
    return SteamApi.Friends ? SteamApi.Friends() : nullptr;
}
const SteamRemoteStorageInterface* Steam_StorageApi()
{
    return SteamApi.RemoteStorage ? SteamApi.RemoteStorage() : nullptr;
}
const SteamScreenshotsInterface* Steam_ScreenshotsApi()
{
    return SteamApi.Screenshots ? SteamApi.Screenshots() : nullptr;
}
const SteamUserInterface* Steam_UserApi()
{
    return SteamApi.User ? SteamApi.User() : nullptr;
}
const SteamUserStatsInterface* Steam_StatsApi()
{
    return SteamApi.UserStats ? SteamApi.UserStats() : nullptr;
}
const SteamUtilsInterface* Steam_UtilsApi()
{
    return SteamApi.Utils ? SteamApi.Utils() : nullptr;
}

bool Steam_LoggedOn()
{
    const SteamUserInterface* user = Steam_UserApi();
    return user && user->BLoggedOn();
}

int Steam_ActivateOverlay(uint32_t index)
{
    static const char* const Dialogs[] = {"Friends",  "Community",         "Players",
                                          "Settings", "OfficialGameGroup", "Achievements"};
    const SteamFriendsInterface* friends = Steam_FriendsApi();
    // The index is unsigned, so a negative number converted to it becomes a large value and is
    // refused too; 0 to 5 pick a dialog.
    if (!friends || index > 5) return 0;
    friends->ActivateGameOverlay(Dialogs[index]);
    return 1;
}

int Steam_IsOverlayEnabled()
{
    const SteamUtilsInterface* utils = Steam_UtilsApi();
    return utils && utils->IsOverlayEnabled() ? 1 : 0;
}

// Reports the last state OnOverlay received, so it changes only when the callbacks are pumped.
int Steam_IsOverlayActivated()
{
    return OverlayHolder && OverlayHolder->m_active ? 1 : 0;
}

std::string Steam_GetPersonaName()
{
    const SteamFriendsInterface* friends = Steam_FriendsApi();
    if (!friends) return "Unknown";
    const char* name = friends->GetPersonaName();
    // Building a std::string from a null pointer is undefined, so a null name becomes an empty
    // string.
    return name ? name : "";
}

int Steam_IsUserLoggedOn()
{
    return Steam_LoggedOn() ? 1 : 0;
}

double Steam_GetUserSteamId()
{
    const SteamUserInterface* user = Steam_UserApi();
    if (!user) return 0;
    return static_cast<double>(static_cast<uint64_t>(user->GetSteamID()));
}
