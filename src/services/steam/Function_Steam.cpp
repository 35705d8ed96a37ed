// The Steam built-ins ("Shaders.." in the module table, after the shader modules): thin shells
// around the Steam engine. Each presets -1 (or ""), checks its arguments, and does nothing
// more while the client is not initialised.

#include "runtime/BuiltinArgs.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/CheckArguments.h"
#include "services/steam/Steam.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

namespace
{
// The preset -1, the argument check and the initialised check every built-in starts with.
template <class... Kinds> bool Ready(VMValue* result, int argc, const VMValue* args, Kinds... kinds)
{
    // The preset comes first so that a caller can simply return when this gives false, leaving -1
    // as the script's answer.
    VMValue_SetReal(result, -1);
    // The number of kinds passed is also the required argument count. Ready(result, argc, args,
    // VALUE_STRING, VALUE_REAL) asks for two arguments, a string and then a real; with no kinds it
    // asks for none.
    if (!CheckArguments(argc, args, static_cast<int>(sizeof...(kinds)), static_cast<int>(kinds)...))
        return false;
    return Steam_IsInitialised();
}
template <class... Kinds> bool ReadyText(VMValue* result, int argc, const VMValue* args, Kinds... kinds)
{
    // The result holds a string from here on, so a built-in with a real answer frees it before
    // setting another.
    VMValue_SetString(result, "");
    if (!CheckArguments(argc, args, static_cast<int>(sizeof...(kinds)), static_cast<int>(kinds)...))
        return false;
    return Steam_IsInitialised();
}

const char* Text(const VMValue* args, int i)
{
    // Null becomes an empty string, so the engine functions called with this text do not receive a
    // null pointer.
    const char* t = Arg_ReadText(args, i);
    return t ? t : "";
}

// Defines a whole built-in that takes no arguments. The worker runs only after Ready succeeds, and
// its return value replaces the -1; otherwise the preset stands.
#define STEAM_NONE(fn, worker)                                                                               \
    void fn(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)                                \
    {                                                                                                        \
        if (Ready(result, argc, args)) VMValue_SetReal(result, worker());                                    \
    }
// The same shape for a built-in with exactly one string argument, which is passed to the worker
// through Text. Built-ins with more arguments, or with a text answer, are written out by hand.
#define STEAM_NAME(fn, worker)                                                                               \
    void fn(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)                                \
    {                                                                                                        \
        if (Ready(result, argc, args, VALUE_STRING)) VMValue_SetReal(result, worker(Text(args, 0)));         \
    }

void F_SteamActivateOverlay(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (!Ready(result, argc, args, VALUE_REAL)) return;
    // The cast to unsigned wraps negative numbers, so -1 reaches the engine as 4294967295.
    VMValue_SetReal(result, Steam_ActivateOverlay(static_cast<uint32_t>(Arg_ReadInt32(args, 0))));
}
// Here -1 means the call was refused or the client is not initialised, which is distinct from any
// 0 the worker returns.
STEAM_NONE(F_SteamIsOverlayEnabled, Steam_IsOverlayEnabled)
STEAM_NONE(F_SteamIsOverlayActivated, Steam_IsOverlayActivated)

void F_SteamGetPersonaName(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (!ReadyText(result, argc, args)) return;
    // Releases the empty string set by ReadyText before the name takes its place.
    VMValue_Free(result);
    VMValue_SetString(result, Steam_GetPersonaName().c_str());
}

void F_SteamInitialised(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    // This one skips Ready on purpose of its answer: it must give 0, not -1, while the client is
    // down, so that scripts can use it to decide whether the other calls are worth making. Its
    // arguments are ignored.
    VMValue_SetReal(result, Steam_IsInitialised() ? 1 : 0);
}

STEAM_NONE(F_SteamIsCloudEnabledForApp, Steam_IsCloudEnabledForApp)
STEAM_NONE(F_SteamIsCloudEnabledForAccount, Steam_IsCloudEnabledForAccount)
STEAM_NAME(F_SteamFilePersisted, Steam_FilePersisted)
STEAM_NONE(F_SteamGetQuotaTotal, Steam_GetQuotaTotal)
STEAM_NONE(F_SteamGetQuotaFree, Steam_GetQuotaFree)

// The byte count is held to the text's own length: nothing past the text is sent.
void F_SteamFileWrite(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (!Ready(result, argc, args, VALUE_STRING, VALUE_STRING, VALUE_REAL)) return;
    const char* data = Text(args, 1);
    // strlen counts bytes, not characters. The cap at INT32_MAX keeps the narrowing cast from
    // going negative, which also keeps the upper bound of the clamp below from falling under its
    // lower bound of 0.
    const int32_t length = static_cast<int32_t>(std::min<size_t>(strlen(data), INT32_MAX));
    // For the text "hello", a requested size of 10 becomes 5, 3 stays 3, and -3 becomes 0.
    const int32_t size = std::clamp(Arg_ReadRoundInt32(args, 2), 0, length);
    VMValue_SetReal(result, Steam_FileWrite(Text(args, 0), data, size));
}

void F_SteamFileWriteFile(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (!Ready(result, argc, args, VALUE_STRING, VALUE_STRING)) return;
    // Unlike F_SteamFileWrite there is no size argument; both texts are handed on in script order.
    VMValue_SetReal(result, Steam_FileWriteFromFile(Text(args, 0), Text(args, 1)));
}

void F_SteamFileRead(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (!ReadyText(result, argc, args, VALUE_STRING)) return;
    std::string text;
    // A failed read leaves the empty preset, so a script sees the same answer for a failure and
    // for an empty file; steam_file_exists is a separate call.
    if (!Steam_FileRead(Text(args, 0), &text)) return;
    VMValue_Free(result);
    // The contents are passed as a C string with no length, so the script receives only what comes
    // before the first zero byte.
    VMValue_SetString(result, text.c_str());
}

STEAM_NAME(F_SteamFileDelete, Steam_FileDelete)
STEAM_NAME(F_SteamFileExists, Steam_FileExists)
STEAM_NAME(F_SteamFileSize, Steam_FileSize)
STEAM_NAME(F_SteamFileShare, Steam_FileShare)

void F_SteamPublishWorkshopFile(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    // All four arguments must be strings; if the check refuses them, nothing is sent to the engine
    // and the answer is -1.
    if (!Ready(result, argc, args, VALUE_STRING, VALUE_STRING, VALUE_STRING, VALUE_STRING)) return;
    VMValue_SetReal(result,
                    Steam_PublishWorkshopFile(Text(args, 0), Text(args, 1), Text(args, 2), Text(args, 3)));
}

STEAM_NONE(F_SteamIsScreenshotRequested, Steam_IsScreenshotRequested)

void F_SteamSendScreenshot(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (!Ready(result, argc, args, VALUE_STRING, VALUE_REAL, VALUE_REAL)) return;
    // The two numbers are read as 32-bit integers and passed in the order the script gave them.
    VMValue_SetReal(result, Steam_SendScreenshot(Text(args, 0), Arg_ReadRoundInt32(args, 1),
                                                 Arg_ReadRoundInt32(args, 2)));
}

STEAM_NONE(F_SteamIsUserLoggedOn, Steam_IsUserLoggedOn)
STEAM_NONE(F_SteamGetUserSteamId, Steam_GetUserSteamId)
STEAM_NAME(F_SteamSetAchievement, Steam_SetAchievement)
STEAM_NAME(F_SteamGetAchievement, Steam_GetAchievement)
STEAM_NAME(F_SteamClearAchievement, Steam_ClearAchievement)

void F_SteamSetStatInt(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (!Ready(result, argc, args, VALUE_STRING, VALUE_REAL)) return;
    // The value becomes a 32-bit integer here, while F_SteamSetStatFloat reads its value with
    // Arg_ReadReal and so can carry a fraction.
    VMValue_SetReal(result, Steam_SetStatInt(Text(args, 0), Arg_ReadRoundInt32(args, 1)));
}

void F_SteamSetStatFloat(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (!Ready(result, argc, args, VALUE_STRING, VALUE_REAL)) return;
    VMValue_SetReal(result, Steam_SetStatFloat(Text(args, 0), Arg_ReadReal(args, 1)));
}

void F_SteamSetStatAvgRate(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (!Ready(result, argc, args, VALUE_STRING, VALUE_REAL, VALUE_REAL)) return;
    // Both numbers stay real, and their order matters because the engine receives them by
    // position.
    VMValue_SetReal(result,
                    Steam_SetStatAvgRate(Text(args, 0), Arg_ReadReal(args, 1), Arg_ReadReal(args, 2)));
}

// A stat whose value is really -1 looks the same as the preset, so a script that needs to tell
// them apart has to check steam_initialised as well.
STEAM_NAME(F_SteamGetStatInt, Steam_GetStatInt)
STEAM_NAME(F_SteamGetStatFloat, Steam_GetStatFloat)
STEAM_NAME(F_SteamGetStatAvgRate, Steam_GetStatAvgRate)
STEAM_NONE(F_SteamResetAllStats, Steam_ResetAllStats)
STEAM_NONE(F_SteamResetAllStatsAchievements, Steam_ResetAllStatsAndAchievements)
STEAM_NONE(F_SteamStatsReady, Steam_StatsReady)

void F_SteamCreateLeaderboard(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (!Ready(result, argc, args, VALUE_STRING, VALUE_REAL, VALUE_REAL)) return;
    // The two settings are passed as plain integers without a range check here, so whatever the
    // script gives goes on to the engine.
    VMValue_SetReal(result, Steam_CreateLeaderboard(Text(args, 0), Arg_ReadRoundInt32(args, 1),
                                                    Arg_ReadRoundInt32(args, 2)));
}

void F_SteamUploadScore(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (!Ready(result, argc, args, VALUE_STRING, VALUE_REAL)) return;
    VMValue_SetReal(result, Steam_UploadScore(Text(args, 0), Arg_ReadRoundInt32(args, 1)));
}

// Shared by the two downloads that take a name and two numbers. The kind is not a script argument;
// each caller fixes it, and it is slotted in between the name and the numbers. For example,
// steam_download_scores("Best", 1, 10) ends up as Steam_DownloadScores("Best", 0, 1, 10).
void Download(VMValue* result, int argc, VMValue* args, int32_t kind)
{
    if (!Ready(result, argc, args, VALUE_STRING, VALUE_REAL, VALUE_REAL)) return;
    VMValue_SetReal(result, Steam_DownloadScores(Text(args, 0), kind, Arg_ReadRoundInt32(args, 1),
                                                 Arg_ReadRoundInt32(args, 2)));
}
void F_SteamDownloadScoresAroundUser(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    // Kind 1 is the only difference from F_SteamDownloadScores, which passes 0.
    Download(result, argc, args, 1);
}
void F_SteamDownloadScores(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    Download(result, argc, args, 0);
}
void F_SteamDownloadFriendsScores(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (!Ready(result, argc, args, VALUE_STRING)) return;
    // Kind 2 takes no range from the script, so zeros fill the two number positions. It checks for
    // one argument and therefore cannot go through Download, which demands three.
    VMValue_SetReal(result, Steam_DownloadScores(Text(args, 0), 2, 0, 0));
}

#undef STEAM_NONE
#undef STEAM_NAME

// Counts are checked at run time with the kinds, so a wrong count is reported, not refused.
constexpr int ANY = BUILTIN_ARGC_ANY;

// Ties each script name to its function. A built-in defined above stays out of reach of scripts
// until it has a row here, and the argument count it accepts is set by its own Ready or ReadyText
// call, not by the row.
const BuiltinRow SteamRows[] = {
    {"steam_activate_overlay", F_SteamActivateOverlay, ANY},
    {"steam_is_overlay_enabled", F_SteamIsOverlayEnabled, ANY},
    {"steam_is_overlay_activated", F_SteamIsOverlayActivated, ANY},
    {"steam_get_persona_name", F_SteamGetPersonaName, ANY},
    {"steam_initialised", F_SteamInitialised, ANY},
    {"steam_is_cloud_enabled_for_app", F_SteamIsCloudEnabledForApp, ANY},
    {"steam_is_cloud_enabled_for_account", F_SteamIsCloudEnabledForAccount, ANY},
    {"steam_file_persisted", F_SteamFilePersisted, ANY},
    {"steam_get_quota_total", F_SteamGetQuotaTotal, ANY},
    {"steam_get_quota_free", F_SteamGetQuotaFree, ANY},
    {"steam_file_write", F_SteamFileWrite, ANY},
    {"steam_file_write_file", F_SteamFileWriteFile, ANY},
    {"steam_file_read", F_SteamFileRead, ANY},
    {"steam_file_delete", F_SteamFileDelete, ANY},
    {"steam_file_exists", F_SteamFileExists, ANY},
    {"steam_file_size", F_SteamFileSize, ANY},
    {"steam_file_share", F_SteamFileShare, ANY},
    {"steam_publish_workshop_file", F_SteamPublishWorkshopFile, ANY},
    {"steam_is_screenshot_requested", F_SteamIsScreenshotRequested, ANY},
    {"steam_send_screenshot", F_SteamSendScreenshot, ANY},
    {"steam_is_user_logged_on", F_SteamIsUserLoggedOn, ANY},
    {"steam_get_user_steam_id", F_SteamGetUserSteamId, ANY},
    {"steam_set_achievement", F_SteamSetAchievement, ANY},
    {"steam_get_achievement", F_SteamGetAchievement, ANY},
    {"steam_clear_achievement", F_SteamClearAchievement, ANY},
    {"steam_set_stat_int", F_SteamSetStatInt, ANY},
    {"steam_set_stat_float", F_SteamSetStatFloat, ANY},
    {"steam_set_stat_avg_rate", F_SteamSetStatAvgRate, ANY},
    {"steam_get_stat_int", F_SteamGetStatInt, ANY},
    {"steam_get_stat_float", F_SteamGetStatFloat, ANY},
    {"steam_get_stat_avg_rate", F_SteamGetStatAvgRate, ANY},
    {"steam_reset_all_stats", F_SteamResetAllStats, ANY},
    {"steam_reset_all_stats_achievements", F_SteamResetAllStatsAchievements, ANY},
    {"steam_stats_ready", F_SteamStatsReady, ANY},
    {"steam_create_leaderboard", F_SteamCreateLeaderboard, ANY},
    {"steam_upload_score", F_SteamUploadScore, ANY},
    {"steam_download_scores_around_user", F_SteamDownloadScoresAroundUser, ANY},
    {"steam_download_scores", F_SteamDownloadScores, ANY},
    {"steam_download_friends_scores", F_SteamDownloadFriendsScores, ANY},
};
// Stops the build when a row is lost or added by accident; a deliberate change to the table must
// change this number too.
static_assert(std::size(SteamRows) == 39);
} // namespace

void InitSteamFunctions()
{
    // The result of starting the client is not consulted, and the rows are registered either way.
    // If the client is not initialised, the built-ins still exist and answer with their presets,
    // apart from steam_initialised, which answers 0.
    Steam_Init();
    BuiltinFunction_RegisterRows(SteamRows);
}
