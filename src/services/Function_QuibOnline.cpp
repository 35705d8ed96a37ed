// The online-service built-ins of the service module. No service is reachable on this
// platform, so they check their arguments and give the fixed "not available" answers a
// game written for those services expects.

#include "base/Console.h"
#include "data/AsyncEvent.h"
#include "data/file/LoadSave.h"
#include "runtime/BuiltinArgs.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/CheckArguments.h"
#include "runtime/RuntimeError.h"
#include "services/QuibRows.h"
#include "services/ServicePlatform.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace
{
// Script names reach these functions through two tables at the end, which the service module
// registers in groups. Each row pairs a name with a function and either a fixed argument count or
// ANY, which leaves counting to the function. A function checks its values, reports a mismatch,
// and then either writes a fixed answer or leaves the result as the caller set it. Small templates
// cover the repeated cases, while cloud, advertising and tile calls share helpers that test their
// values. Nothing here keeps state between calls; the cloud answers only read the shared
// asynchronous id counter.
constexpr int ANY = BUILTIN_ARGC_ANY;

// The kind is masked before comparing, so bits outside VALUE_KIND_MASK cannot change the outcome.
// Neither this nor IsString knows argc, so the caller must first make sure that index i exists.
bool IsReal(const VMValue* args, int i)
{
    return (args[i].kind & VALUE_KIND_MASK) == VALUE_REAL;
}
bool IsString(const VMValue* args, int i)
{
    return (args[i].kind & VALUE_KIND_MASK) == VALUE_STRING;
}

// Reports a mismatch itself, so a caller must not report it again. TwoStrings uses the returned
// bool to stop early; the fixed-answer functions ignore it.
bool CountIs(int argc, int count)
{
    if (argc == count) return true;
    ReportRuntimeError("Illegal argument count");
    return false;
}

// A built-in that does nothing here and answers 0 after checking it was given count values.
template <int Count> void F_ZeroChecked(VMValue*, CInstance*, CInstance*, int argc, VMValue*)
{
    // The result is never written, so the 0 a script sees is whatever the caller put there before
    // the call. The same holds for F_Zero.
    CountIs(argc, Count);
}
// Looks at neither argc nor the values, so the only limit on a call is the count in its row:
// achievement_send_challenge is held to 5, while ads_setup, under ANY, has none.
void F_Zero(VMValue*, CInstance*, CInstance*, int, VMValue*) {}
void F_MinusOne(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    VMValue_SetReal(result, -1);
}
template <int Count> void F_MinusOneChecked(VMValue* result, CInstance*, CInstance*, int argc, VMValue*)
{
    // The verdict is dropped on purpose of the fixed answer: once CountIs returns, -1 is written
    // whether or not the count matched.
    CountIs(argc, Count);
    VMValue_SetReal(result, -1);
}
void F_EmptyText(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    // Text has to be written explicitly, since an untouched result would not give the script the
    // empty string these names answer with.
    VMValue_SetString(result, "");
}
template <int Count> void F_EmptyTextChecked(VMValue* result, CInstance*, CInstance*, int argc, VMValue*)
{
    CountIs(argc, Count);
    VMValue_SetString(result, "");
}

// ---- Achievements and leaderboards ----

void F_AchievementAvailable(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    // The result is written only when the arguments pass; after a failed check it stays as the
    // caller left it.
    if (CheckArguments(argc, args, 0))
        VMValue_SetReal(result, ServicePlatform_AchievementsAvailable() ? 1 : 0);
}

// achievement_post, achievement_increment and achievement_post_score: the platform posts only
// while achievements are available, which they never are here.
void F_AchievementPost(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (!CheckArguments(argc, args, 2, VALUE_STRING, VALUE_REAL)) return;
    if (!ServicePlatform_AchievementsAvailable()) return;
}

// Leaves a trace in the console and nothing else. The value a script passes is never read, and its
// row fixes the count at 1.
void F_AchievementEvent(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    OutputConsole->Output("Calling F_Quib_AchievementEvent\n");
}

// Two counts are valid here, which a single number in the row or F_ZeroChecked cannot express. The
// rows therefore use ANY and the range is tested in the body: 2 and 3 pass, 1 and 4 are reported.
void F_AchievementMapLeaderboard(VMValue*, CInstance*, CInstance*, int argc, VMValue*)
{
    if (argc != 2 && argc != 3) ReportRuntimeError("Illegal argument count");
}

void F_OpenfeintSendResult(VMValue*, CInstance*, CInstance*, int argc, VMValue*)
{
    CountIs(argc, 2);
}

// Unlike the other openfeint names this one answers with text, so the result is set even after a
// count mismatch has been reported.
void F_OpenfeintAcceptChallenge(VMValue* result, CInstance*, CInstance*, int argc, VMValue*)
{
    CountIs(argc, 0);
    VMValue_SetString(result, "");
}

// ---- Cloud ----

bool TwoStrings(int argc, const VMValue* args)
{
    // The count comes first because the type tests index args[0] and args[1]; with fewer than two
    // values those reads would run past what was passed.
    if (!CountIs(argc, 2)) return false;
    if (IsString(args, 0) && IsString(args, 1)) return true;
    ReportRuntimeError("Illegal argument type");
    return false;
}

// The cloud back ends do nothing here: the answer is the id the next asynchronous record
// would get, and no cloud result (event 67) follows.
void SetNextRecordId(VMValue* result)
{
    // Reads the counter without advancing it, so two cloud calls in a row answer the same id
    // unless something else takes one in between. A script must not treat the id as unique to its
    // call.
    VMValue_SetReal(result, AsyncIdCounter);
}

void F_CloudFileSave(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    // On this and the other early returns the result is left unwritten; an id is answered only
    // when the file could be opened. The second string is checked for type but otherwise unused.
    if (!TwoStrings(argc, args)) return;
    const char* name = Arg_GetString(args, 0);
    char path[1024];
    // The save area wins over the bundle: a file present in both is taken from the save area. If
    // it exists there but its path cannot be built, the bundle is not tried and the call fails.
    const bool inSave = LoadSave_SaveFileExists(name);
    const bool found =
        inSave ? LoadSave_GetSavePath(path, sizeof(path), name)
               : LoadSave_BundleFileExists(name) && LoadSave_GetBundlePath(path, sizeof(path), name);
    // The path buffer may hold nothing usable here, so the message prints the name the script
    // gave. The later message can print the full path, because by then it has been built.
    if (!found)
    {
        OutputConsole->Output("ERROR!!! :: Failed to open file: %s\n", name);
        return;
    }
    // Opening is only a test that the file can be read. No bytes are taken from it, and the handle
    // is closed again at once.
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
    {
        OutputConsole->Output("ERROR!!! :: Failed to open file: %s\n", path);
        return;
    }
    std::fclose(file);
    SetNextRecordId(result);
}

void F_CloudStringSave(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    // Both strings are only checked, never stored or sent.
    if (TwoStrings(argc, args)) SetNextRecordId(result);
}

void F_CloudSynchronise(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    SetNextRecordId(result);
}

// ---- Advertising and ratings ----

bool SlotOk(const VMValue* args, int i)
{
    // Truncation goes toward zero before the range test, so 4.9 counts as slot 4 and -0.5 as slot
    // 0, while 5 and -1 are reported. The value must already be known to be a real, which is why
    // callers run CheckArguments first.
    const int slot = static_cast<int>(std::trunc(Arg_GetReal(args, i)));
    if (slot >= 0 && slot <= 4) return true;
    ReportRuntimeError("Illegal advertising slot number");
    return false;
}

void F_AdsEnable(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    CheckArguments(argc, args, 3, VALUE_REAL, VALUE_REAL, VALUE_REAL);
}
// Takes five reals where ads_enable takes three, so the two names need separate functions and
// cannot share a row target.
void F_QuibEnableAds(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    CheckArguments(argc, args, 5, VALUE_REAL, VALUE_REAL, VALUE_REAL, VALUE_REAL, VALUE_REAL);
}
// Shared by the disable and display-size names, which all take the slot as their single value. The
// display-size names write no width or height, leaving the result untouched.
void F_AdsSlot(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (CheckArguments(argc, args, 1, VALUE_REAL)) SlotOk(args, 0);
}
void F_AdsMove(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    // The slot is the third value here, index 2, not the first as in F_AdsSlot. The first two are
    // checked as reals and not used further.
    if (CheckArguments(argc, args, 3, VALUE_REAL, VALUE_REAL, VALUE_REAL)) SlotOk(args, 2);
}
void F_ShopLeaveRating(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    CheckArguments(argc, args, 4, VALUE_STRING, VALUE_STRING, VALUE_STRING, VALUE_STRING);
}

// ---- Social network ----

void F_FacebookStatus(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    // A constant, so a script polling the status never sees it change, whatever login calls it
    // made before.
    VMValue_SetString(result, "IDLE");
}

// ---- Analytics ----

void F_AnalyticsEvent(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    VMValue_SetString(result, "");
}

// The pairs would go to the platform's extended event; a malformed pair sends nothing.
void F_AnalyticsEventExt(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    // Set before any check, so each later return, including the one for a malformed pair, still
    // answers with text.
    VMValue_SetString(result, "");
    if (argc < 1 || !IsString(args, 0)) return;
    // Pairs start after the event name at index 0. With argc 4, i = 1 checks values 1 and 2, then
    // i = 3 stops the loop because 4 < 4 is false; a trailing name without a number is ignored
    // without a message.
    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (!IsString(args, i) || !IsReal(args, i + 1))
        {
            ShowError("malformed analytics parameter must be string, number pair", false);
            return;
        }
    }
}

// ---- Live tiles ----

void TileAnswer(bool right, const char* name, const char* params)
{
    // The flag says only that the arguments were well formed; neither branch changes a tile. Both
    // lines go to the debug console and raise no runtime error, so a caller that wants one must
    // report it itself.
    if (right)
        DebugConsole->Output("Windows Phone functionality not supported on this platform\n");
    else
        DebugConsole->Output("incorrect arguments to %s( %s )\n", name, params);
}

// Describes a tile built-in that takes one value, so a single template can serve them all. The
// name and params texts are used just for the log line about wrong arguments.
struct TileName
{
    const char* name;
    const char* params;
    bool real; // one real, else one string
};

// The position is the key: the rows below select entries by number, as in F_WinphoneTile<2> for
// winphone_tile_count. Inserting or reordering entries here without renumbering those rows would
// check and log under the wrong name.
constexpr TileName Tiles[] = {
    {"winphone_tile_title", "title", false},
    {"winphone_tile_back_title", "title", false},
    {"winphone_tile_count", "count", true},
    {"winphone_tile_back_content", "content", false},
    {"winphone_tile_back_content_wide", "content", false},
    {"winphone_tile_front_image", "filename", false},
    {"winphone_tile_front_image_small", "filename", false},
    {"winphone_tile_front_image_wide", "filename", false},
    {"winphone_tile_back_image", "filename", false},
    {"winphone_tile_back_image_wide", "filename", false},
    {"winphone_tile_icon_image", "filename", false},
    {"winphone_tile_small_icon_image", "filename", false},
    {"winphone_tile_small_background_image", "filename", false},
    {"winphone_tile_background_color", "color", true},
};

// The index is a template parameter because a row holds a plain function with no room for extra
// data; each number yields its own function.
template <int Tile> void F_WinphoneTile(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    const TileName& t = Tiles[Tile];
    // Testing argc first keeps an empty call from reading args[0]. A bad call is only logged here,
    // unlike the two tile functions below, which also report a runtime error.
    TileAnswer(argc == 1 && (t.real ? IsReal(args, 0) : IsString(args, 0)), t.name, t.params);
}

void F_WinphoneTileWideContent(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    const bool right = argc == 2 && (IsString(args, 0) || IsReal(args, 1));
    TileAnswer(right, "winphone_tile_wide_content", "content, index");
    if (right) return;
    // Reached only for a rejected call, after the log line. The message depends on the count:
    // three values give the count error, two give the type error.
    ReportRuntimeError(argc == 2 ? "Illegal argument type" : "Illegal argument count");
}

void F_WinphoneTileCycleImages(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    // The upper bound matches the nine names listed in the logged text, so a change to one needs
    // the other. A call with 0 or 10 values logs that list and then reports the count.
    const bool right = argc >= 1 && argc <= 9 && IsString(args, 0);
    TileAnswer(right, "winphone_tile_cycle_images",
               "filename1, filename2, filename3, filename4, filename5, filename6, filename7, filename8, "
               "filename9");
    if (!right) ReportRuntimeError("Illegal argument count");
}

// ---- Other stubs ----

void F_QuibGetDevice(VMValue* result, CInstance*, CInstance*, int argc, VMValue*)
{
    CountIs(argc, 0);
    // The answer comes from the platform layer rather than a constant, and is written even when
    // the count check has reported an error.
    VMValue_SetReal(result, ServicePlatform_GetDevice());
}

void F_ImmersionPlayEffect(VMValue*, CInstance*, CInstance*, int argc, VMValue*)
{
    // Only an empty call draws a message. One or more values of any type pass silently, and the
    // result is not written.
    if (argc < 1) ShowError("Too few arguments to immersion_play()", false);
}

} // namespace

// The extern declaration in QuibRows.h gives this const array external linkage, and its size must
// match the 47 there. Too many rows fail to compile, but too few leave zeroed entries at the end
// without an error. Paired names, such as achievement_login and Quib_LoginAchievements, share one
// function and so behave alike.
const BuiltinRow QuibAchievementCloudRows[47] = {
    {"achievement_login", F_ZeroChecked<0>, ANY},
    {"Quib_LoginAchievements", F_ZeroChecked<0>, ANY},
    {"achievement_logout", F_ZeroChecked<0>, ANY},
    {"Quib_LogoutAchievements", F_ZeroChecked<0>, ANY},
    {"achievement_available", F_AchievementAvailable, ANY},
    {"Quib_AchievementsAvailable", F_AchievementAvailable, ANY},
    {"achievement_post", F_AchievementPost, ANY},
    {"Quib_PostAchievement", F_AchievementPost, ANY},
    {"achievement_increment", F_AchievementPost, ANY},
    {"achievement_post_score", F_AchievementPost, ANY},
    {"Quib_PostScore", F_AchievementPost, ANY},
    {"achievement_event", F_AchievementEvent, 1},
    {"achievement_show", F_Zero, 2},
    {"achievement_load_leaderboard", F_Zero, 4},
    {"achievement_get_pic", F_Zero, 1},
    {"achievement_get_info", F_Zero, 1},
    {"achievement_show_challenge_notifications", F_Zero, 3},
    {"achievement_show_achievements", F_Zero, 0},
    {"achievement_show_leaderboards", F_Zero, 0},
    {"achievement_load_friends", F_Zero, 0},
    {"achievement_load_progress", F_Zero, 0},
    {"achievement_get_challenges", F_Zero, 0},
    {"achievement_reset", F_Zero, 0},
    {"achievement_send_challenge", F_Zero, 5},
    {"achievement_login_status", F_ZeroChecked<0>, ANY},
    {"Quib_OF_IsOnline", F_ZeroChecked<0>, ANY},
    {"achievement_map_achievement", F_ZeroChecked<2>, ANY},
    {"Quib_OF_AddAchievement", F_ZeroChecked<2>, ANY},
    {"achievement_map_leaderboard", F_AchievementMapLeaderboard, ANY},
    {"Quib_OF_AddLeaderboard", F_AchievementMapLeaderboard, ANY},
    {"openfeint_start", F_ZeroChecked<0>, ANY},
    {"Quib_OF_StartDashboard", F_ZeroChecked<0>, ANY},
    {"openfeint_send_challenge", F_ZeroChecked<3>, ANY},
    {"Quib_OF_SendChallenge", F_ZeroChecked<3>, ANY},
    {"openfeint_send_social", F_ZeroChecked<3>, ANY},
    {"Quib_OF_SendSocial", F_ZeroChecked<3>, ANY},
    {"openfeint_send_invite", F_ZeroChecked<1>, ANY},
    {"Quib_OF_SendInvite", F_ZeroChecked<1>, ANY},
    {"openfeint_set_url", F_ZeroChecked<1>, ANY},
    {"Quib_OF_SetURL", F_ZeroChecked<1>, ANY},
    {"openfeint_send_result", F_OpenfeintSendResult, ANY},
    {"Quib_OF_SendChallengeResult", F_OpenfeintSendResult, ANY},
    {"openfeint_accept_challenge", F_OpenfeintAcceptChallenge, ANY},
    {"Quib_OF_AcceptChallenge", F_OpenfeintAcceptChallenge, ANY},
    {"cloud_file_save", F_CloudFileSave, ANY},
    {"cloud_string_save", F_CloudStringSave, ANY},
    {"cloud_synchronise", F_CloudSynchronise, 0},
};

// The size must follow the declaration in QuibRows.h, as with the table above. Where a row pairs
// ANY with F_Zero, F_MinusOne or F_EmptyText, the function itself checks no count; use a Checked
// template when a new name needs that.
const BuiltinRow QuibServiceStubRows[84] = {
    {"ads_enable", F_AdsEnable, ANY},
    {"Quib_EnableAds", F_QuibEnableAds, ANY},
    {"ads_disable", F_AdsSlot, ANY},
    // Registered with no arguments: every call of it reports the count.
    {"Quib_DisableAds", F_AdsSlot, 0},
    {"ads_move", F_AdsMove, ANY},
    {"ads_get_display_width", F_AdsSlot, ANY},
    {"ads_get_display_height", F_AdsSlot, ANY},
    {"ads_event", F_ZeroChecked<1>, ANY},
    {"ads_event_preload", F_ZeroChecked<1>, ANY},
    {"ads_interstitial_available", F_Zero, ANY},
    {"ads_interstitial_display", F_Zero, ANY},
    {"ads_engagement_available", F_Zero, ANY},
    {"ads_engagement_active", F_Zero, ANY},
    {"ads_engagement_launch", F_Zero, ANY},
    {"ads_setup", F_Zero, ANY},
    {"ads_set_reward_callback", F_Zero, ANY},
    {"playhaven_add_notification_badge", F_Zero, ANY},
    {"playhaven_position_notification_badge", F_Zero, ANY},
    {"playhaven_hide_notification_badge", F_Zero, ANY},
    {"playhaven_update_notification_badge", F_Zero, ANY},
    {"pocketchange_display_shop", F_Zero, ANY},
    {"pocketchange_display_reward", F_Zero, ANY},
    {"clickable_add", F_Zero, ANY},
    {"clickable_add_ext", F_Zero, ANY},
    {"clickable_change", F_Zero, ANY},
    {"clickable_change_ext", F_Zero, ANY},
    {"clickable_delete", F_Zero, ANY},
    {"clickable_exists", F_Zero, ANY},
    {"clickable_set_style", F_Zero, ANY},
    {"shop_leave_rating", F_ShopLeaveRating, ANY},
    {"Quib_LeaveRating", F_ShopLeaveRating, ANY},

    {"facebook_init", F_Zero, 0},
    {"facebook_login", F_ZeroChecked<2>, ANY},
    {"facebook_status", F_FacebookStatus, 0},
    {"facebook_graph_request", F_ZeroChecked<4>, ANY},
    {"facebook_dialog", F_ZeroChecked<3>, ANY},
    {"facebook_post_message", F_ZeroChecked<7>, ANY},
    {"facebook_send_invite", F_ZeroChecked<5>, ANY},
    {"facebook_launch_offerwall", F_Zero, 1},
    {"facebook_user_id", F_EmptyTextChecked<0>, ANY},
    {"facebook_accesstoken", F_EmptyTextChecked<0>, ANY},
    {"facebook_logout", F_ZeroChecked<0>, ANY},
    {"facebook_check_permission", F_ZeroChecked<1>, ANY},
    {"facebook_request_read_permissions", F_MinusOneChecked<1>, ANY},
    {"facebook_request_publish_permissions", F_MinusOneChecked<1>, ANY},

    {"analytics_event", F_AnalyticsEvent, ANY},
    {"analytics_event_ext", F_AnalyticsEventExt, ANY},

    {"winphone_tile_title", F_WinphoneTile<0>, ANY},
    {"winphone_tile_back_title", F_WinphoneTile<1>, ANY},
    {"winphone_tile_count", F_WinphoneTile<2>, ANY},
    {"winphone_tile_back_content", F_WinphoneTile<3>, ANY},
    {"winphone_tile_back_content_wide", F_WinphoneTile<4>, ANY},
    {"winphone_tile_front_image", F_WinphoneTile<5>, ANY},
    {"winphone_tile_front_image_small", F_WinphoneTile<6>, ANY},
    {"winphone_tile_front_image_wide", F_WinphoneTile<7>, ANY},
    {"winphone_tile_back_image", F_WinphoneTile<8>, ANY},
    {"winphone_tile_back_image_wide", F_WinphoneTile<9>, ANY},
    {"winphone_tile_icon_image", F_WinphoneTile<10>, ANY},
    {"winphone_tile_small_icon_image", F_WinphoneTile<11>, ANY},
    {"winphone_tile_small_background_image", F_WinphoneTile<12>, ANY},
    // Both spellings log the first.
    {"winphone_tile_background_color", F_WinphoneTile<13>, ANY},
    {"winphone_tile_background_colour", F_WinphoneTile<13>, ANY},
    {"winphone_tile_wide_content", F_WinphoneTileWideContent, ANY},
    {"winphone_tile_cycle_images", F_WinphoneTileCycleImages, ANY},

    {"cairnsmithLogin", F_EmptyText, ANY},
    {"cairnsmithSave", F_EmptyText, ANY},
    {"cairnsmithLoad", F_EmptyText, ANY},
    {"cairnsmithIsLoggedIn", F_EmptyText, ANY},
    {"cairnsmithIsLoaded", F_EmptyText, ANY},
    {"immersion_play_effect", F_ImmersionPlayEffect, ANY},
    {"immersion_stop", F_Zero, 0},
    {"ps4_share_screenshot_enable", F_MinusOne, 1},
    {"ps4_share_video_enable", F_MinusOne, 1},
    {"extension_stubfunc_real", F_Zero, 0},
    {"extension_stubfunc_string", F_EmptyText, 0},
    {"Quib_GetPlatform", F_ZeroChecked<0>, ANY},
    {"Quib_GetDevice", F_QuibGetDevice, ANY},
    {"Quib_GetCPUDetails", F_ZeroChecked<0>, ANY},
    {"Quib_GetSessionKey", F_Zero, 0},
    {"code_is_compiled", F_ZeroChecked<0>, ANY},
    {"device_ios_get_imagename", F_MinusOneChecked<0>, ANY},
    {"Quib_SelectPicture", F_MinusOneChecked<0>, ANY},
    {"device_ios_get_image", F_MinusOneChecked<0>, ANY},
    {"Quib_GetPictureSprite", F_MinusOneChecked<0>, ANY},
};
