// The Steam client through the tests' fake client library (tests/services/native/FakeSteam.c):
// start-up with and without it, the built-ins, and callbacks and call results delivered by
// the per-step pump.
#include "base/Console.h"
#include "data/AsyncEvent.h"
#include "data/ds/DsCommon.h"
#include "data/ds/DsMap.h"
#include "data/file/LoadSave.h"
#include "data/package/GameImage.h"
#include "services/steam/Steam.h"
#include "services/steam/SteamClientApi.h"

#include "support/AsyncPump.h"
#include "support/BuiltinCall.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>
#include <map>
#include <string>

// Besides registering the built-ins this also attempts the client's start-up. SteamAppId, the
// library folder and the fake's answers therefore have to be in place before the call.
void InitSteamFunctions();

namespace
{
using Snapshot = std::map<std::string, std::string>;

// Gives strings and numbers one text form so that whole maps can be compared. A string value
// without text becomes "", and a whole number prints without a point, so 0 becomes "0".
std::string Text(const VMValue& v)
{
    if (VMValue_IsString(&v)) return VMValue_Text(&v) ? VMValue_Text(&v) : "";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", VMValue_Number(&v));
    return buf;
}

// The format must stay the same as in Text, because the expected ids made here are compared with
// values that went through there.
std::string Num(double x)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", x);
    return buf;
}

// An id without a map gives an empty snapshot. Keys are turned into text, so a number key 1 and a
// string key "1" would share one entry.
Snapshot MapSnapshot(int id)
{
    Snapshot out;
    const CDS_Map* map = DsMap_Get(id);
    for (const DsMapNode* n = map ? map->FirstNode() : nullptr; n; n = map->NextNode(n))
        out[Text(n->entry->key)] = Text(n->entry->value);
    return out;
}

// Counts matches that do not overlap: "aa" occurs twice in "aaaa". The part must not be empty,
// since the search moves on by its length.
int Count(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

class SteamTest : public ::testing::Test
{
  protected:
    SteamTest()
    {
        // Each test gets an empty table, app id 480 and scratch folders of its own. The library
        // folder stays empty until Install is called, which is how a test runs without a client
        // library.
        saved = BuiltinTable;
        BuiltinTable = {nullptr, 0, 0};
        savedAppId = SteamAppId;
        SteamAppId = 480;
        LoadSave_SetSaveDirectory((save.Path() + "/").c_str());
        Steam_SetLibraryFolder(folder.Path().c_str());
    }
    // Steam_Shutdown comes first because it still calls into the library, and the test's own
    // handle is closed last. The table is freed while it is still the test's, then the program's
    // table and app id are put back.
    ~SteamTest() override
    {
        Steam_Shutdown();
        AsyncList_FreeAll();
        Ds_FreeAll();
        BuiltinFunction_FreeAll();
        BuiltinTable = saved;
        SteamAppId = savedAppId;
        Steam_SetLibraryFolder("");
        if (fake) dlclose(fake);
    }

    // Puts a fake library where the loader looks and opens it too, so the test shares its state.
    void Install(const char* built = RUNNER_TEST_STEAM_PATH)
    {
        // The copy lands in this test's own folder. copy_file refuses an existing target, so a
        // second Install in one test has to remove the first copy beforehand.
        std::filesystem::copy_file(built, folder / "steam_api.so");
        // dlopen gives one shared instance for the same file, so what the test sets through this
        // handle is what the loaded client sees. RTLD_LOCAL keeps the fake's symbols out of the
        // global scope, hence the lookups through dlsym.
        fake = dlopen((folder / "steam_api.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(fake, nullptr);
        // Anything that a test wants the fake to answer has to be set after this reset, and before
        // start-up if start-up depends on it.
        Control<void (*)()>("FakeSteam_Reset")();
    }
    // F must match the C signature of the named function exactly, as the cast checks nothing.
    // Install has to come first, because the lookup goes through its handle.
    template <class F> F Control(const char* name) { return reinterpret_cast<F>(dlsym(fake, name)); }
    std::string FakeLog() { return Control<const char* (*)()>("FakeSteam_Log")(); }
    // Queues a callback record under its id. Nothing reaches the runtime until the next
    // Steam_Process, so the tests keep the record alive until then.
    void Post(int32_t id, const void* record, int size)
    {
        Control<void (*)(int32_t, const void*, int)>("FakeSteam_Post")(id, record, size);
    }
    // Finishes one pending call with a result record, also delivered by the next Steam_Process.
    // With io set the call counts as failed in transport, whatever the record says.
    void Complete(SteamCallHandle call, const void* record, int size, bool io = false)
    {
        Control<void (*)(SteamCallHandle, const void*, int, int)>("FakeSteam_Complete")(call, record, size,
                                                                                        io);
    }
    // The handle belongs to the latest asynchronous call, so a test that needs an earlier one must
    // fetch it before the next call goes out.
    SteamCallHandle LastCall() { return Control<SteamCallHandle (*)()>("FakeSteam_LastCall")(); }

    // Start-up with the fake, and the statistics received.
    void StartWithStats()
    {
        Install();
        InitSteamFunctions();
        ASSERT_TRUE(Steam_IsInitialised());
        // The 480 has to equal SteamAppId, as a record for another game is ignored, and the 1
        // reports success. Without this record the statistics would not count as ready.
        SteamUserStatsReceived received{480, 1, 0};
        Post(STEAM_CB_USER_STATS_RECEIVED, &received, sizeof received);
        Steam_Process();
        ASSERT_EQ(Steam_StatsReady(), 1);
    }

    // Runs the async pump and returns the events it delivered. They are used up by that, so a
    // later call returns just what has arrived since.
    std::vector<Snapshot> Events()
    {
        std::vector<Snapshot> out;
        AsyncPump_Run(
            [&](int subtype)
            {
                EXPECT_EQ(subtype, STEAM_LEADERBOARD_EVENT);
                // The map is copied inside the callback because AsyncLoadMap names the map of the
                // event being delivered at that moment.
                out.push_back(MapSnapshot(AsyncLoadMap));
            });
        return out;
    }

    BuiltinFunctionTable saved{};
    int savedAppId = 0;
    ScratchFolder folder, save;
    void* fake = nullptr;
};

TEST_F(SteamTest, WithoutAppIdNothingStartsAndTheBuiltinsAnswerTheirPresets)
{
    // This has to precede InitSteamFunctions. The library is installed all the same, so the app id
    // is the one reason left for not starting.
    SteamAppId = 0;
    Install();
    CConsoleCapture log(DebugConsole);
    InitSteamFunctions();
    EXPECT_EQ(log.Text(), "");
    EXPECT_FALSE(std::filesystem::exists(folder / "steam_appid.txt"));
    // The presets differ by built-in: 0 for the start-up question, empty text for the names and
    // file contents, -1 for the requests.
    EXPECT_EQ(CallBuiltin("steam_initialised", {}).Real(), 0);
    EXPECT_EQ(CallBuiltin("steam_get_persona_name", {}).Text(), "");
    EXPECT_EQ(CallBuiltin("steam_activate_overlay", {1}).Real(), -1);
    EXPECT_EQ(CallBuiltin("steam_file_read", {"a"}).Text(), "");
    EXPECT_EQ(CallBuiltin("steam_download_scores", {"b", 1, 10}).Real(), -1);
    // The fake logs the calls it gets, so an empty log shows that the client was not called at
    // all.
    EXPECT_EQ(FakeLog(), "");
}

TEST_F(SteamTest, MissingLibraryFailsOnceAndTheAppIdFileIsWrittenFirst)
{
    // The old content is longer than the new one on purpose. Writing over it in place would leave
    // "4804567", so reading "480" shows that the file was cut.
    folder.Write("steam_appid.txt", "1234567");
    // Nothing was installed, so loading the library fails here, while the app id file is still
    // written.
    InitSteamFunctions();
    EXPECT_EQ(ScratchFolder::Read(folder / "steam_appid.txt"), "480");
    CConsoleCapture log(DebugConsole);
    // Setting the folder allows another start-up attempt, this time with the log captured. Without
    // it Steam_Init would just report that it had already run.
    Steam_SetLibraryFolder(folder.Path().c_str());
    Steam_Init();
    EXPECT_NE(log.Text().find("ERROR: Failed to load steam_api.dll error"), std::string::npos);
    EXPECT_NE(log.Text().find("SteamInit failed: Error loading steam_api.dll\n"), std::string::npos);
    EXPECT_FALSE(Steam_IsInitialised());
    EXPECT_EQ(CallBuiltin("steam_is_user_logged_on", {}).Real(), -1);
    // A failed attempt counts as done: this call reports "already initialised" although Steam is
    // off, and does not try the library again.
    Steam_Init();
    EXPECT_EQ(Count(log.Text(), "Steam already initialised\n"), 1);
}

TEST_F(SteamTest, MissingExportAndFailedInitialisationLeaveSteamOff)
{
    // This build of the fake lacks an export, so the library loads but the lookup of its functions
    // fails.
    Install(RUNNER_TEST_STEAM_PARTIAL_PATH);
    {
        CConsoleCapture log(DebugConsole);
        InitSteamFunctions();
        EXPECT_EQ(Count(log.Text(), "ERROR: Failed to find function"), 1);
        EXPECT_NE(log.Text().find("ERROR: Failed to find function SteamAPI_UnregisterCallResult error"),
                  std::string::npos);
        EXPECT_NE(log.Text().find("SteamInit failed: Failed to find steam api functions\n"),
                  std::string::npos);
        EXPECT_FALSE(Steam_IsInitialised());
    }
    // The old handle is closed and the file removed before the complete fake takes the same path.
    // Install then overwrites the fake pointer, so a handle left open here would be lost.
    dlclose(fake);
    std::filesystem::remove(folder / "steam_api.so");
    Install();
    // Makes the fake's initialisation fail. It has to follow Install, whose reset comes first, and
    // precede Steam_Init.
    Control<void (*)(int)>("FakeSteam_SetInitResult")(0);
    Steam_SetLibraryFolder(folder.Path().c_str());
    CConsoleCapture log(DebugConsole);
    Steam_Init();
    EXPECT_NE(
        log.Text().find("SteamAPI_Init() failed\nSteamInit failed: Steam must be running to play this game "
                        "(SteamAPI_Init() failed)\n"),
        std::string::npos);
    EXPECT_FALSE(Steam_IsInitialised());
    // A failed start must leave no callbacks registered with the client.
    EXPECT_EQ(Control<int (*)()>("FakeSteam_RegisteredCount")(), 0);
}

TEST_F(SteamTest, StartsWithTheFakeAndAnswersUserAndOverlay)
{
    Install();
    // The quotes show that the persona name is returned as it is. Escaping belongs to the
    // leaderboard text, tested further down.
    Control<void (*)(const char*)>("FakeSteam_SetPersonaName")("Ada \"the\" Tester");
    CConsoleCapture log(DebugConsole);
    InitSteamFunctions();
    ASSERT_TRUE(Steam_IsInitialised());
    EXPECT_NE(log.Text().find("Steam_Init\n"), std::string::npos);
    EXPECT_NE(log.Text().find("fake client warning\n"), std::string::npos);
    // The comparison is on the whole log, so it fixes the order of the start-up calls as well as
    // their number.
    EXPECT_EQ(FakeLog(), "Init;WarningHook;RequestStats;Hook 1;");
    EXPECT_EQ(CallBuiltin("steam_initialised", {}).Real(), 1);
    EXPECT_EQ(CallBuiltin("steam_get_persona_name", {}).Text(), "Ada \"the\" Tester");
    EXPECT_EQ(CallBuiltin("steam_is_user_logged_on", {}).Real(), 1);
    // The id is above 2^53, so a double cannot hold it exactly. At this size doubles lie 16 apart
    // and the value becomes 76561197960287936. The expected side goes through the same conversion,
    // so the two still agree.
    EXPECT_EQ(CallBuiltin("steam_get_user_steam_id", {}).Real(), double(76561197960287930ull));

    // The fraction of 2.9 is dropped and index 2 opens the Players page. Indexes 6 and -1 are out
    // of range and give 0, and text gives -1. None of those three reaches the client, which is why
    // the log holds a single Overlay entry.
    EXPECT_EQ(CallBuiltin("steam_activate_overlay", {2.9}).Real(), 1);
    EXPECT_EQ(CallBuiltin("steam_activate_overlay", {6}).Real(), 0);
    EXPECT_EQ(CallBuiltin("steam_activate_overlay", {-1}).Real(), 0);
    EXPECT_EQ(CallBuiltin("steam_activate_overlay", {"x"}).Real(), -1);
    EXPECT_NE(FakeLog().find("Overlay Players;"), std::string::npos);
    EXPECT_EQ(Count(FakeLog(), "Overlay"), 1);
    EXPECT_EQ(CallBuiltin("steam_is_overlay_enabled", {}).Real(), 1);
    EXPECT_EQ(CallBuiltin("steam_is_overlay_activated", {}).Real(), 0);
    SteamGameOverlayActivated on{1};
    Post(STEAM_CB_GAME_OVERLAY_ACTIVATED, &on, sizeof on);
    EXPECT_EQ(CallBuiltin("steam_is_overlay_activated", {}).Real(), 0); // only inside the pump
    // The overlay state is a flag set by the callback, so it changes here, during the step, and
    // not when the record is posted.
    Steam_Process();
    EXPECT_EQ(CallBuiltin("steam_is_overlay_activated", {}).Real(), 1);
    EXPECT_NE(log.Text().find("Steam overlay now active\n"), std::string::npos);

    // The destructor calls Steam_Shutdown again, so a second call has to be harmless. The fake can
    // still be questioned afterwards because the test holds its own handle to the library.
    Steam_Shutdown();
    EXPECT_FALSE(Steam_IsInitialised());
    EXPECT_EQ(Control<int (*)()>("FakeSteam_RegisteredCount")(), 0);
    EXPECT_NE(log.Text().find("Steam_Shutdown\n"), std::string::npos);
    EXPECT_EQ(CallBuiltin("steam_initialised", {}).Real(), 0);
}

TEST_F(SteamTest, RegistersEveryBuiltinInOrder)
{
    // Registration does not depend on start-up: with no app id the built-ins are still entered in
    // the table.
    SteamAppId = 0;
    InitSteamFunctions();
    static const char* const expected[] = {"steam_activate_overlay",
                                           "steam_is_overlay_enabled",
                                           "steam_is_overlay_activated",
                                           "steam_get_persona_name",
                                           "steam_initialised",
                                           "steam_is_cloud_enabled_for_app",
                                           "steam_is_cloud_enabled_for_account",
                                           "steam_file_persisted",
                                           "steam_get_quota_total",
                                           "steam_get_quota_free",
                                           "steam_file_write",
                                           "steam_file_write_file",
                                           "steam_file_read",
                                           "steam_file_delete",
                                           "steam_file_exists",
                                           "steam_file_size",
                                           "steam_file_share",
                                           "steam_publish_workshop_file",
                                           "steam_is_screenshot_requested",
                                           "steam_send_screenshot",
                                           "steam_is_user_logged_on",
                                           "steam_get_user_steam_id",
                                           "steam_set_achievement",
                                           "steam_get_achievement",
                                           "steam_clear_achievement",
                                           "steam_set_stat_int",
                                           "steam_set_stat_float",
                                           "steam_set_stat_avg_rate",
                                           "steam_get_stat_int",
                                           "steam_get_stat_float",
                                           "steam_get_stat_avg_rate",
                                           "steam_reset_all_stats",
                                           "steam_reset_all_stats_achievements",
                                           "steam_stats_ready",
                                           "steam_create_leaderboard",
                                           "steam_upload_score",
                                           "steam_download_scores_around_user",
                                           "steam_download_scores",
                                           "steam_download_friends_scores"};
    // Has to be an ASSERT, since the loop runs to BuiltinTable.count and would read past expected
    // if the table were longer. Names are compared by position, so a built-in inserted in the
    // middle fails for the rows behind it too.
    ASSERT_EQ(BuiltinTable.count, int(std::size(expected)));
    for (int i = 0; i < BuiltinTable.count; ++i)
        EXPECT_STREQ(BuiltinTable.items[i].name, expected[i]) << i;
}

TEST_F(SteamTest, CloudFilesWriteReadDeleteAndQuotas)
{
    Install();
    InitSteamFunctions();
    // Drops the start-up entries, so that the log can be compared whole after the first write.
    Control<void (*)()>("FakeSteam_ClearLog")();
    // The third argument is the number of bytes to write: 5 of "hello world" stores "hello". The
    // later size of 5 and the free quota of 100000 - 5 = 99995 follow from it.
    EXPECT_EQ(CallBuiltin("steam_file_write", {"save.txt", "hello world", 5}).Real(), 1);
    EXPECT_EQ(FakeLog(), "FileForget save.txt;FileWrite save.txt 5;Sync save.txt ffffffff;");
    EXPECT_EQ(CallBuiltin("steam_file_read", {"save.txt"}).Text(), "hello");
    EXPECT_EQ(CallBuiltin("steam_file_exists", {"save.txt"}).Real(), 1);
    EXPECT_EQ(CallBuiltin("steam_file_persisted", {"save.txt"}).Real(), 1);
    EXPECT_EQ(CallBuiltin("steam_file_size", {"save.txt"}).Real(), 5);
    EXPECT_EQ(CallBuiltin("steam_get_quota_total", {}).Real(), 100000);
    EXPECT_EQ(CallBuiltin("steam_get_quota_free", {}).Real(), 99995);
    EXPECT_EQ(CallBuiltin("steam_is_cloud_enabled_for_app", {}).Real(), 1);
    EXPECT_EQ(CallBuiltin("steam_is_cloud_enabled_for_account", {}).Real(), 1);
    // A count past the text is held to the text.
    EXPECT_EQ(CallBuiltin("steam_file_write", {"short.txt", "abc", 100}).Real(), 1);
    EXPECT_EQ(CallBuiltin("steam_file_size", {"short.txt"}).Real(), 3);
    // A wrong argument type gives -1, which keeps it apart from the 0 of a write that was tried
    // and failed.
    EXPECT_EQ(CallBuiltin("steam_file_write", {"short.txt", 1, 1}).Real(), -1);

    EXPECT_EQ(CallBuiltin("steam_file_delete", {"save.txt"}).Real(), 1);
    EXPECT_EQ(CallBuiltin("steam_file_exists", {"save.txt"}).Real(), 0);
    CConsoleCapture log(DebugConsole);
    EXPECT_EQ(CallBuiltin("steam_file_read", {"save.txt"}).Text(), "");
    EXPECT_NE(log.Text().find("File read failed: file does not exist\n"), std::string::npos);

    // A local file: the save area's copy wins over the program folder's.
    save.Write("local.dat", "from save");
    // The second name is a local file and the first its name in the cloud. Reading the cloud file
    // back shows which local content was taken.
    EXPECT_EQ(CallBuiltin("steam_file_write_file", {"cloud.dat", "local.dat"}).Real(), 1);
    EXPECT_EQ(CallBuiltin("steam_file_read", {"cloud.dat"}).Text(), "from save");
    EXPECT_EQ(CallBuiltin("steam_file_write_file", {"cloud.dat", "none.dat"}).Real(), 0);
    EXPECT_NE(log.Text().find("Failed to find local file none.dat\n"), std::string::npos);
}

TEST_F(SteamTest, ScreenshotRequestsAndLibrary)
{
    Install();
    InitSteamFunctions();
    SteamScreenshotRequested request{};
    // Two requests before one step show that they set a flag and do not add up. Asking clears it,
    // so the answers after the step are 1 and then 0.
    Post(STEAM_CB_SCREENSHOT_REQUESTED, &request, sizeof request);
    Post(STEAM_CB_SCREENSHOT_REQUESTED, &request, sizeof request);
    EXPECT_EQ(CallBuiltin("steam_is_screenshot_requested", {}).Real(), 0);
    Steam_Process();
    EXPECT_EQ(CallBuiltin("steam_is_screenshot_requested", {}).Real(), 1);
    EXPECT_EQ(CallBuiltin("steam_is_screenshot_requested", {}).Real(), 0);

    const std::string shot = save.Write("shot.png", "png");
    // Halves round to the even number: 640.5 becomes 640 and 481.5 becomes 482. The handle
    // 4294967280 is 2^32 - 16, so it must be passed on as an unsigned 32-bit value. As a signed
    // one it would come out as -16.
    EXPECT_EQ(CallBuiltin("steam_send_screenshot", {"shot.png", 640.5, 481.5}).Real(), 4294967280.0);
    EXPECT_NE(FakeLog().find("Screenshot " + shot + " - 640 482;"), std::string::npos);
    CConsoleCapture log(DebugConsole);
    EXPECT_EQ(CallBuiltin("steam_send_screenshot", {"gone.png", 1, 1}).Real(), -1);
    EXPECT_NE(log.Text().find("steam_send_screenshot: failed to find file gone.png\n"), std::string::npos);
}

TEST_F(SteamTest, StatisticsAndAchievementsWaitForTheirArrivalAndAreStored)
{
    Install();
    InitSteamFunctions();
    // The client knows "wins" with the value 3 from here on, yet the built-ins answer 0 until the
    // statistics have been received.
    Control<void (*)(const char*, int32_t)>("FakeSteam_DefineStat")("wins", 3);
    EXPECT_EQ(CallBuiltin("steam_stats_ready", {}).Real(), 0);
    EXPECT_EQ(CallBuiltin("steam_get_stat_int", {"wins"}).Real(), 0);
    EXPECT_EQ(CallBuiltin("steam_reset_all_stats", {}).Real(), 0);
    // A record for another game is ignored.
    SteamUserStatsReceived other{481, 1, 0};
    Post(STEAM_CB_USER_STATS_RECEIVED, &other, sizeof other);
    Steam_Process();
    EXPECT_EQ(CallBuiltin("steam_stats_ready", {}).Real(), 0);
    SteamUserStatsReceived received{480, 1, 0};
    Post(STEAM_CB_USER_STATS_RECEIVED, &received, sizeof received);
    // The capture opens after the post and before the step, which is when the message is written.
    CConsoleCapture log(DebugConsole);
    Steam_Process();
    EXPECT_EQ(CallBuiltin("steam_stats_ready", {}).Real(), 1);
    EXPECT_NE(log.Text().find("Received stats and achievements from Steam\n"), std::string::npos);
    // Receiving statistics changes nothing that needs saving, so it must not trigger a store.
    EXPECT_EQ(Count(log.Text(), "StoreStats called\n"), 0);

    EXPECT_EQ(CallBuiltin("steam_get_stat_int", {"wins"}).Real(), 3);
    EXPECT_EQ(CallBuiltin("steam_get_stat_int", {"unknown"}).Real(), 0);
    // The integer setter rounds where the overlay index above was cut: 7.5 is stored as 8.
    EXPECT_EQ(CallBuiltin("steam_set_stat_int", {"wins", 7.5}).Real(), 1);
    EXPECT_EQ(CallBuiltin("steam_get_stat_int", {"wins"}).Real(), 8);
    EXPECT_EQ(CallBuiltin("steam_set_stat_float", {"wins", 0.1}).Real(), 1);
    // The client holds a float, so 0.1 comes back as double(0.1f), about 0.1000000015, and a
    // comparison with 0.1 would fail.
    EXPECT_EQ(CallBuiltin("steam_get_stat_float", {"wins"}).Real(), double(0.1f));
    // The rate is the count divided by the length of the session, here 10 / 4 = 2.5.
    EXPECT_EQ(CallBuiltin("steam_set_stat_avg_rate", {"wins", 10, 4}).Real(), 1);
    EXPECT_EQ(CallBuiltin("steam_get_stat_avg_rate", {"wins"}).Real(), 2.5);
    EXPECT_EQ(CallBuiltin("steam_get_achievement", {"wins"}).Real(), 0);
    EXPECT_EQ(CallBuiltin("steam_set_achievement", {"wins"}).Real(), 1);
    EXPECT_EQ(CallBuiltin("steam_get_achievement", {"wins"}).Real(), 1);
    // The fake defines "wins" and no "nope", so the client refuses the name and the built-in
    // returns 0.
    EXPECT_EQ(CallBuiltin("steam_set_achievement", {"nope"}).Real(), 0);
    EXPECT_EQ(CallBuiltin("steam_reset_all_stats", {}).Real(), 1);

    // A refused store is retried on the next step; a stored one is not.
    Control<void (*)(int)>("FakeSteam_SetStoreResult")(0);
    // The changes made so far are stored together on a step, not one by one. Both steps are
    // refused, so the count is 2. With stores accepted the third step succeeds and the fourth has
    // nothing left to send, so it stops at 3.
    Steam_Process();
    Steam_Process();
    EXPECT_EQ(Count(log.Text(), "StoreStats called\n"), 2);
    Control<void (*)(int)>("FakeSteam_SetStoreResult")(1);
    Steam_Process();
    Steam_Process();
    EXPECT_EQ(Count(log.Text(), "StoreStats called\n"), 3);
    // Clearing an achievement is a change too and marks the statistics for one more store, the
    // fourth.
    EXPECT_EQ(CallBuiltin("steam_clear_achievement", {"wins"}).Real(), 1);
    Steam_Process();
    EXPECT_EQ(Count(log.Text(), "StoreStats called\n"), 4);

    // Result 8 is reported as values that failed to validate. The log is searched for both
    // messages in a row, so the two records must be handled in the order they were posted.
    SteamUserStatsStored stored{480, 8};
    Post(STEAM_CB_USER_STATS_STORED, &stored, sizeof stored);
    SteamUserAchievementStored achievement{};
    achievement.gameId = 480;
    Post(STEAM_CB_USER_ACHIEVEMENT_STORED, &achievement, sizeof achievement);
    Steam_Process();
    EXPECT_NE(log.Text().find("StoreStats - some failed to validate\nachievement store SUCCESS\n"),
              std::string::npos);
}

TEST_F(SteamTest, QueuedUploadsAreSentOnceTheBoardIsFound)
{
    StartWithStats();
    // Ties handle 3 to the name, so the find result below and the upload entries in the log refer
    // to the same board.
    Control<void (*)(SteamLeaderboardHandle, const char*)>("FakeSteam_NameBoard")(3, "board");
    Control<void (*)()>("FakeSteam_ClearLog")();
    EXPECT_EQ(CallBuiltin("steam_upload_score", {"board", 10.5}).Real(), 1);
    // The handle is taken now for the find result further down. The second upload joins the queue
    // of the same search, so the log shows a single Find.
    const SteamCallHandle find = LastCall();
    EXPECT_EQ(CallBuiltin("steam_upload_score", {"board", 20}).Real(), 1);
    EXPECT_EQ(CallBuiltin("steam_upload_score", {"board", "x"}).Real(), -1);
    EXPECT_EQ(FakeLog(), "Find board;");
    CConsoleCapture log(DebugConsole);
    // A found board is handle 3 with the flag 1. On its arrival the queue is sent newest first, 20
    // before 10, and the 10.5 has become the whole number 10.
    SteamLeaderboardFindResult found{3, 1};
    Complete(find, &found, sizeof found);
    Steam_Process();
    EXPECT_NE(log.Text().find("found leaderboard: board\nSending queued LB post: board, 20 \n"
                              "Sending queued LB post: board, 10 \n"),
              std::string::npos);
    EXPECT_EQ(FakeLog(), "Find board;Upload 3 1 20 0;Upload 3 1 10 0;");

    // A failed upload is sent again; a successful one ends.
    const SteamCallHandle upload = LastCall();
    // The leading 0 marks the upload as failed, and the record repeats board 3 and score 10. The
    // same score is then sent again.
    SteamLeaderboardScoreUploaded failed{0, 3, 10, 0, 0, 0};
    Complete(upload, &failed, sizeof failed);
    Steam_Process();
    EXPECT_NE(log.Text().find("Failed to upload score 10 to \"board\"\nRetrying upload...\n"),
              std::string::npos);
    SteamLeaderboardScoreUploaded ok{1, 3, 10, 0, 0, 0};
    // The retry is a new call with a new handle, so LastCall is asked again instead of using
    // upload.
    Complete(LastCall(), &ok, sizeof ok);
    Steam_Process();
    EXPECT_NE(log.Text().find("uploaded score 10 to lb board\n"), std::string::npos);

    // The board is known now: the next upload goes straight out.
    EXPECT_EQ(CallBuiltin("steam_upload_score", {"board", 5}).Real(), 1);
    EXPECT_EQ(Count(FakeLog(), "Find board;"), 1);
    EXPECT_EQ(Count(FakeLog(), "Upload 3 1 5 0;"), 1);
    // Being logged off blocks requests even for a known board. Uploading and creating answer 0,
    // downloading answers -1, since 0 could be a valid request id.
    Control<void (*)(int)>("FakeSteam_SetLoggedOn")(0);
    EXPECT_EQ(CallBuiltin("steam_upload_score", {"board", 5}).Real(), 0);
    EXPECT_EQ(CallBuiltin("steam_download_scores", {"board", 1, 5}).Real(), -1);
    EXPECT_EQ(CallBuiltin("steam_create_leaderboard", {"b2", 1, 1}).Real(), 0);
}

TEST_F(SteamTest, DownloadedEntriesBecomeOneEventWithEscapedNames)
{
    StartWithStats();
    Control<void (*)(SteamLeaderboardHandle, const char*)>("FakeSteam_NameBoard")(4, "times");
    // The name holds a quote and a backslash, the two characters that would break the JSON text of
    // the entries if left as they are.
    Control<void (*)(const char*)>("FakeSteam_SetFriendName")("a\"b\\c");
    EXPECT_EQ(CallBuiltin("steam_create_leaderboard", {"times", 1, 3}).Real(), 1);
    // Asking again while the first search is still open succeeds, but sends no second request to
    // the client.
    EXPECT_EQ(CallBuiltin("steam_create_leaderboard", {"times", 1, 3}).Real(), 1);
    EXPECT_EQ(Count(FakeLog(), "FindOrCreate times 1 3;"), 1);
    SteamLeaderboardFindResult found{4, 1};
    Complete(LastCall(), &found, sizeof found);
    Steam_Process();

    // The returned id comes back as "id" in the event, which is how a game matches an answer to
    // its request.
    const double id = CallBuiltin("steam_download_scores", {"times", 1, 150}).Real();
    EXPECT_GE(id, 0);
    EXPECT_NE(FakeLog().find("Download 4 0 1 150;"), std::string::npos);
    EXPECT_TRUE(Events().empty()); // waits for its result
    // The fake now offers 150 entries, more than one event takes. The event reports 100, and the
    // text ends at rank 100.
    Control<void (*)(int)>("FakeSteam_SetEntryCount")(150);
    SteamLeaderboardScoresDownloaded many{4, 9, 150};
    Complete(LastCall(), &many, sizeof many);
    Steam_Process();
    std::vector<Snapshot> events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["id"], Num(id));
    EXPECT_EQ(events[0]["status"], "0");
    EXPECT_EQ(events[0]["lb_name"], "times");
    EXPECT_EQ(events[0]["num_entries"], "100");
    const std::string entries = events[0]["entries"];
    EXPECT_EQ(Count(entries, "{ \"name\""), 100);
    // rfind with position 0 tests for a prefix: it returns 0 when the text starts this way. The
    // name a"b\c appears with both special characters escaped.
    EXPECT_EQ(
        entries.rfind("{\n\"entries\": [\n{ \"name\":\"a\\\"b\\\\c\" , \"score\":1000 , \"rank\":1 },\n", 0),
        0u);
    // The scores fall by one for each rank, from 1000 at rank 1 to 1000 - 99 = 901 at rank 100.
    // The last entry has no comma before the closing bracket.
    EXPECT_NE(entries.find("\"score\":901 , \"rank\":100 }\n]}"), std::string::npos);

    // No entries: the opening text and at once the end.
    CallBuiltin("steam_download_friends_scores", {"times"});
    // The friends request takes no range, so it goes out as 0 0. The number after the board tells
    // the kinds apart, 2 here and 0 for the plain download above.
    EXPECT_NE(FakeLog().find("Download 4 2 0 0;"), std::string::npos);
    SteamLeaderboardScoresDownloaded none{4, 9, 0};
    Complete(LastCall(), &none, sizeof none);
    Steam_Process();
    events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["num_entries"], "0");
    EXPECT_EQ(events[0]["entries"], "{\n\"entries\": [\n]}");
}

TEST_F(SteamTest, RequestsForAMissingBoardFailWithoutUploads)
{
    StartWithStats();
    CallBuiltin("steam_download_scores", {"first", 1, 2}); // a board that stays in the table
    // Kept for the I/O failure at the end, because the next request changes what LastCall returns.
    const SteamCallHandle firstFind = LastCall();
    EXPECT_EQ(CallBuiltin("steam_upload_score", {"missing", 1}).Real(), 1);
    const SteamCallHandle find = LastCall();
    // The board is still being looked for, so this request waits behind the upload on the same
    // search.
    const double id = CallBuiltin("steam_download_scores_around_user", {"missing", -2, 2}).Real();
    CConsoleCapture log(DebugConsole);
    // A zero handle and a zero flag mean that the client answered and has no such board.
    SteamLeaderboardFindResult notFound{0, 0};
    Complete(find, &notFound, sizeof notFound);
    Steam_Process();
    EXPECT_NE(log.Text().find("Failed to find leaderboard \"missing\"\n"), std::string::npos);
    std::vector<Snapshot> events = Events();
    // The waiting download ends with one event of status -1, so the game is not left without an
    // answer. The dropped upload gives no event, and the request for "first" is still open.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["id"], Num(id));
    EXPECT_EQ(events[0]["status"], "-1");
    EXPECT_EQ(events[0]["lb_name"], "0");
    EXPECT_EQ(Count(FakeLog(), "Upload"), 0);

    // An I/O failure retries the find with the same request.
    SteamLeaderboardFindResult io{0, 0};
    Complete(firstFind, &io, sizeof io, true);
    Steam_Process();
    EXPECT_NE(log.Text().find("IO Error finding leaderboard \"first\" - retrying\n"), std::string::npos);
    EXPECT_EQ(Count(FakeLog(), "Find first;"), 2);
}

TEST_F(SteamTest, SharingAndWorkshopPublishing)
{
    Install();
    InitSteamFunctions();
    // Sharing and publishing work on files already in the cloud, so both are written there first.
    // The "absent" name below shows the refusal otherwise.
    CallBuiltin("steam_file_write", {"item.dat", "data", 4});
    CallBuiltin("steam_file_write", {"preview.png", "png", 3});
    CConsoleCapture log(DebugConsole);
    EXPECT_EQ(CallBuiltin("steam_file_share", {"absent"}).Real(), 0);
    EXPECT_NE(log.Text().find("File share failed: \"absent\" does not exist, must write first\n"),
              std::string::npos);
    EXPECT_EQ(CallBuiltin("steam_file_share", {"item.dat"}).Real(), 1);
    SteamFileShareResult shared{1, 0};
    Complete(LastCall(), &shared, sizeof shared);
    Steam_Process();
    EXPECT_NE(log.Text().find("Uploading item.dat to cloud...\nFile share success\n"), std::string::npos);

    // One of two shares failing abandons the publish after the second result.
    EXPECT_EQ(CallBuiltin("steam_publish_workshop_file", {"item.dat", "preview.png", "T", "D"}).Real(), 1);
    // Publishing with a preview starts two shares one after the other. LastCall is the second, and
    // the first has the handle just before it, used below as second - 1.
    const SteamCallHandle second = LastCall();
    // One publish runs at a time. Another is refused with 0 until both shares of the first have
    // ended.
    EXPECT_EQ(CallBuiltin("steam_publish_workshop_file", {"item.dat", "", "T", "D"}).Real(), 0);
    EXPECT_NE(log.Text().find("Workshop publish already in progress...\n"), std::string::npos);
    SteamFileShareResult bad{2, 0};
    Complete(second - 1, &shared, sizeof shared);
    Complete(second, &bad, sizeof bad);
    Steam_Process();
    EXPECT_EQ(Count(FakeLog(), "Publish"), 0);
    EXPECT_NE(log.Text().find("File share failed with error: 2\n"), std::string::npos);

    // With an empty preview only the file is shared, then published.
    EXPECT_EQ(CallBuiltin("steam_publish_workshop_file", {"item.dat", "", "Title", "Words"}).Real(), 1);
    Complete(LastCall(), &shared, sizeof shared);
    Steam_Process();
    // The empty brackets are the missing preview, and 480 is the app id set by the fixture.
    EXPECT_NE(FakeLog().find("Publish item.dat [] 480 Title Words 0 0;"), std::string::npos);
    SteamPublishFileResult published{1, 77, 0};
    Complete(LastCall(), &published, sizeof published);
    Steam_Process();
    EXPECT_NE(log.Text().find("workshop publish success\n"), std::string::npos);
    // A completed publish frees the slot as well. This last one is left waiting for its share, so
    // the shutdown in the destructor meets a call that is still open.
    EXPECT_EQ(CallBuiltin("steam_publish_workshop_file", {"item.dat", "", "T", "D"}).Real(), 1);
}
} // namespace
