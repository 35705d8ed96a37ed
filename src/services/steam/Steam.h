// The Steam client: brought up at start-up when the game carries a Steam app id, pumped once
// per step, shut down at exit. The client library is our own C interface (SteamClientApi.h),
// loaded from the runner's own folder as "steam_api.dll" or, failing that, "steam_api.so";
// without it (or when it fails to initialise) every worker below is simply never reached:
// the built-ins check Steam_IsInitialised first.
#pragma once

#include <cstdint>
#include <string>

void Steam_Init();
bool Steam_IsInitialised();
bool Steam_LoadAPI();
bool Steam_ResolveFunctions();
void Steam_Process();
void Steam_Shutdown();

// Where the library is looked for and steam_appid.txt is written: the executable's folder,
// or the folder given here (tests; empty restores the default). Also clears the failed flag,
// so a test may initialise again.
void Steam_SetLibraryFolder(const char* folder);

// User and overlay.
int Steam_ActivateOverlay(uint32_t index);
int Steam_IsOverlayEnabled();
int Steam_IsOverlayActivated();
std::string Steam_GetPersonaName();
int Steam_IsUserLoggedOn();
double Steam_GetUserSteamId();

// Cloud, workshop and screenshots.
int Steam_IsCloudEnabledForApp();
int Steam_IsCloudEnabledForAccount();
int Steam_FilePersisted(const char* name);
double Steam_GetQuotaTotal();
double Steam_GetQuotaFree();
int Steam_FileWrite(const char* name, const void* data, int32_t size);
int Steam_FileWriteFromFile(const char* name, const char* localName);
bool Steam_FileRead(const char* name, std::string* out);
int Steam_FileDelete(const char* name);
int Steam_FileExists(const char* name);
double Steam_FileSize(const char* name);
int Steam_FileShare(const char* name);
int Steam_PublishWorkshopFile(const char* file, const char* preview, const char* title,
                              const char* description);
int Steam_IsScreenshotRequested();
double Steam_SendScreenshot(const char* file, int32_t width, int32_t height);

// Statistics, achievements and leaderboards.
int Steam_SetAchievement(const char* name);
int Steam_GetAchievement(const char* name);
int Steam_ClearAchievement(const char* name);
int Steam_SetStatInt(const char* name, int32_t value);
int Steam_SetStatFloat(const char* name, double value);
int Steam_SetStatAvgRate(const char* name, double count, double length);
double Steam_GetStatInt(const char* name);
double Steam_GetStatFloat(const char* name);
double Steam_GetStatAvgRate(const char* name);
int Steam_ResetAllStats();
int Steam_ResetAllStatsAndAchievements();
int Steam_StatsReady();
int Steam_CreateLeaderboard(const char* name, int32_t sort, int32_t display);
int Steam_UploadScore(const char* name, int32_t score);
int Steam_DownloadScores(const char* name, int32_t kind, int32_t start, int32_t end);
bool Steam_LeaderboardLookup(const char* name, uint64_t* handle);

// The other-event number of a leaderboard download.
constexpr int STEAM_LEADERBOARD_EVENT = 69;
