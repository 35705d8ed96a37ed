// The online-service built-ins of the service module on a platform with no service, and
// the script-callback queue.

#include "base/Console.h"
#include "data/AsyncEvent.h"
#include "data/ds/DsCommon.h"
#include "base/MemoryManager.h"
#include "runtime/RuntimeError.h"
#include "services/Push.h"
#include "services/Services.h"
#include "services/iap/IAP.h"

#include "support/BuiltinCall.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

// Calls the online-service built-ins by name on a platform without such services and checks their
// answers and console lines, mostly from tables of AnswerCase rows. Later tests replace the script
// runner with RecordScript to watch the callback queue drain, and a second fixture does the same
// kind of check for push notifications and the Windows 8 functions. Both fixtures set aside the
// process-wide built-in table, register their own modules into an empty one and put the saved
// table back afterwards.
class OnlineServicesTest : public ::testing::Test
{
  protected:
    OnlineServicesTest()
    {
        saved = BuiltinTable;
        BuiltinTable = {nullptr, 0, 0};
        InitQuibFunctions();
    }
    ~OnlineServicesTest() override
    {
        IAP_FreeAll();
        // Empty seams remove the script runner a test may have installed, so it does not stay in
        // place for the next test.
        Services_SetHostSeams({});
        AsyncList_FreeAll();
        Ds_FreeAll();
        // Works on the current table, so it has to come before the saved one is put back.
        BuiltinFunction_FreeAll();
        BuiltinTable = saved;
    }
    BuiltinFunctionTable saved{};
};

// Gives the registration position, or -1 for an unknown name. In the order check below a missing
// name fails too, because -1 is not greater than the starting value of last.
int IndexOf(const char* name)
{
    for (int i = 0; i < BuiltinTable.count; ++i)
        if (std::strcmp(BuiltinTable.items[i].name, name) == 0) return i;
    return -1;
}

TEST_F(OnlineServicesTest, RegistersEveryNameInTheModuleOrder)
{
    // The purchase built-ins come first.
    EXPECT_EQ(BuiltinTable.count, 14 + QUIB_FUNCTION_COUNT);
    EXPECT_EQ(IndexOf("iap_files_purchased") + 1, IndexOf("achievement_login"));
    // Achievements and cloud, then the URLs, then the advertising to player stubs, then the
    // device and utility built-ins.
    const char* order[] = {"achievement_login", "Quib_OF_AcceptChallenge", "cloud_synchronise",
                           "url_open",          "url_get_domain",          "ads_enable",
                           "facebook_init",     "analytics_event_ext",     "winphone_tile_cycle_images",
                           "code_is_compiled",  "Quib_GetPictureSprite",   "virtual_key_add",
                           "player_launch_args"};
    // Positions only have to rise, so names may lie between two listed ones. The checks with + 1
    // further down are stricter and pin the places where one group ends and the next begins.
    int last = -1;
    for (const char* name : order)
    {
        const int at = IndexOf(name);
        EXPECT_GT(at, last) << name;
        last = at;
    }
    EXPECT_EQ(IndexOf("iap_activate"), 0);
    EXPECT_EQ(IndexOf("cloud_synchronise") + 1, IndexOf("url_open"));
    EXPECT_EQ(IndexOf("url_get_domain") + 1, IndexOf("ads_enable"));
    EXPECT_EQ(IndexOf("Quib_GetPictureSprite") + 1, IndexOf("virtual_key_add"));
}

// One call with its expected result. When text is set, real is not looked at, so those rows just
// carry 0 there.
struct AnswerCase
{
    const char* name;
    std::vector<CArg> args;
    double real;        // when text is null
    const char* text;   // the expected text answer, or null for a real
    // What null means is up to the test: the general table then demands that no "Illegal" message
    // appears, while the live tile test does not look at the output console.
    const char* report; // a line the output console must show, or null for none
};

TEST_F(OnlineServicesTest, BuiltinsGiveTheNoServiceAnswers)
{
    // Some rows come in pairs that mark a border. Advertising slot 5 is refused while 4.9 passes,
    // so the number is cut to 4 and not rounded to 5. Swapping the arguments of achievement_post
    // shows that the type check goes by position.
    const AnswerCase cases[] = {
        {"achievement_available", {}, 0, nullptr, nullptr},
        {"achievement_post", {"first", 50}, 0, nullptr, nullptr},
        {"achievement_post", {50, "first"}, 0, nullptr, "Illegal argument type"},
        {"achievement_post_score", {"board"}, 0, nullptr, "Illegal argument count"},
        {"achievement_login", {1}, 0, nullptr, "Illegal argument count"},
        {"achievement_event", {"x"}, 0, nullptr, "Calling F_Quib_AchievementEvent"},
        {"achievement_map_leaderboard", {1, 2}, 0, nullptr, nullptr},
        {"achievement_map_leaderboard", {1, 2, 3, 4}, 0, nullptr, "Illegal argument count"},
        {"openfeint_accept_challenge", {}, 0, "", nullptr},
        {"ads_move", {0, 0, 5}, 0, nullptr, "Illegal advertising slot number"},
        {"ads_move", {0, 0, 4.9}, 0, nullptr, nullptr},
        {"ads_disable", {-1}, 0, nullptr, "Illegal advertising slot number"},
        {"ads_enable", {0, "y", 1}, 0, nullptr, "Illegal argument type"},
        {"shop_leave_rating", {"a", "b", "c", 4}, 0, nullptr, "Illegal argument type"},
        {"facebook_status", {}, 0, "IDLE", nullptr},
        {"facebook_user_id", {}, 0, "", nullptr},
        {"facebook_request_read_permissions", {"email"}, -1, nullptr, nullptr},
        {"facebook_post_message", {1}, 0, nullptr, "Illegal argument count"},
        {"analytics_event", {"start"}, 0, "", nullptr},
        {"analytics_event_ext", {"start", "level", 3, "loose"}, 0, "", nullptr},
        {"analytics_event_ext",
         {"start", 3, "level"},
         0,
         "",
         "malformed analytics parameter must be string, number pair"},
        {"cairnsmithLoad", {1}, 0, "", nullptr},
        {"immersion_play_effect", {}, 0, nullptr, "Too few arguments to immersion_play()"},
        {"immersion_play_effect", {2.6}, 0, nullptr, nullptr},
        {"ps4_share_video_enable", {1}, -1, nullptr, nullptr},
        {"extension_stubfunc_real", {}, 0, nullptr, nullptr},
        {"extension_stubfunc_string", {}, 0, "", nullptr},
        {"Quib_GetDevice", {}, -1, nullptr, nullptr},
        {"code_is_compiled", {}, 0, nullptr, nullptr},
        {"code_is_compiled", {1}, 0, nullptr, "Illegal argument count"},
        {"device_ios_get_image", {}, -1, nullptr, nullptr},
        {"cloud_string_save", {1, "d"}, 0, nullptr, "Illegal argument type"},
        {"cloud_file_save", {"missing.txt", "d"}, 0, nullptr, "ERROR!!! :: Failed to open file: missing.txt"},
    };
    for (const AnswerCase& c : cases)
    {
        // A new capture for each row, so a message from an earlier call cannot satisfy or spoil
        // this one.
        CConsoleCapture out(OutputConsole);
        const CArg result = CallBuiltin(c.name, c.args);
        if (c.text)
            EXPECT_EQ(result.Text(), c.text) << c.name;
        else
            EXPECT_EQ(result.Real(), c.real) << c.name;
        if (c.report)
            EXPECT_NE(out.Text().find(c.report), std::string::npos) << c.name << ": " << out.Text();
        else
            EXPECT_EQ(out.Text().find("Illegal"), std::string::npos) << c.name << ": " << out.Text();
    }
}

// Every call reports on the debug console: the not-supported line, or the call's own form.
TEST_F(OnlineServicesTest, LiveTilesLogTheirLines)
{
    // Each row is joined with the line expected on the debug console, while its report field still
    // refers to the output console. The texts are matched as printed, so the colour function's
    // line has "color" although the function is called with "colour".
    const std::pair<AnswerCase, const char*> cases[] = {
        {{"winphone_tile_title", {"t"}, 0, nullptr, nullptr},
         "Windows Phone functionality not supported on this platform\n"},
        {{"winphone_tile_title", {1}, 0, nullptr, nullptr},
         "incorrect arguments to winphone_tile_title( title )\n"},
        {{"winphone_tile_background_colour", {"red"}, 0, nullptr, nullptr},
         "incorrect arguments to winphone_tile_background_color( color )\n"},
        {{"winphone_tile_front_image", {}, 0, nullptr, nullptr},
         "incorrect arguments to winphone_tile_front_image( filename )\n"},
        {{"winphone_tile_wide_content", {1, "x"}, 0, nullptr, "Illegal argument type"},
         "incorrect arguments to winphone_tile_wide_content( content, index )\n"},
        {{"winphone_tile_cycle_images", {"a", "b"}, 0, nullptr, nullptr},
         "Windows Phone functionality not supported on this platform\n"},
    };
    for (const auto& [c, line] : cases)
    {
        // Two captures, because an argument error can show on both consoles: the wide content row
        // expects its usage line here and "Illegal argument type" on the other.
        CConsoleCapture debug(DebugConsole);
        CConsoleCapture out(OutputConsole);
        // Supported form or wrong arguments, the answer is 0 in these rows; the log line alone
        // tells them apart.
        EXPECT_EQ(CallBuiltin(c.name, c.args).Real(), 0) << c.name;
        EXPECT_NE(debug.Text().find(line), std::string::npos) << c.name << ": " << debug.Text();
        if (c.report)
        {
            EXPECT_NE(out.Text().find(c.report), std::string::npos) << c.name;
        }
    }
}

// The cloud saves answer the id the next asynchronous record gets, and no record follows.
TEST_F(OnlineServicesTest, CloudSavesAnswerTheNextRecordIdAndPostNothing)
{
    const double id = CallBuiltin("cloud_string_save", {"data", "desc"}).Real();
    // Compared with the counter after the call, so the save hands out the number without moving
    // the counter on. That is why the synchronise call below gets the same id.
    EXPECT_EQ(id, AsyncIdCounter);
    EXPECT_EQ(CallBuiltin("cloud_synchronise", {}).Real(), id);
    // A null list shows that no record was even started, so a script waiting for this id gets no
    // event.
    EXPECT_EQ(AsyncList, nullptr);
}

// Filled by RecordScript, one text for each script run, in the order they ran.
std::vector<std::string> Calls;

// Stands in for the script runner and writes each call as text: script 3 with the values 1 and
// "two" becomes "3(1,'two')". Values without text are printed as whole numbers, with any fraction
// cut off.
bool RecordScript(int script, int argc, VMValue* args, VMValue*)
{
    std::string call = std::to_string(script) + "(";
    for (int i = 0; i < argc; ++i)
    {
        const char* text = VMValue_Text(&args[i]);
        call += (i ? "," : "") + (text ? "'" + std::string(text) + "'" : std::to_string(int(args[i].real)));
    }
    Calls.push_back(call + ")");
    // Script 7 plays the failing script; the others report success.
    if (script != 7) return true;
    // The global owns its text, so the old one is released before the new one takes its place. The
    // new text comes from the same memory manager, which lets the next owner free it the same way.
    MEM_FREE(CodeErrorText);
    CodeErrorText = MEM_STRDUP("script 7 failed");
    return false;
}

TEST_F(OnlineServicesTest, QueuedScriptCallbacksRunInOrderAndGoOnAfterAnError)
{
    ServiceHostSeams seams;
    // Only this seam is set; the others keep their defaults.
    seams.runScript = RecordScript;
    Services_SetHostSeams(seams);
    Calls.clear();
    RunQueuedScriptCallbacks(); // nothing queued yet: no queue made, nothing run
    EXPECT_TRUE(Calls.empty());

    // The CArg objects are kept in named arrays next to the plain values made from them, so that
    // any text they hold lives until the test ends.
    CArg last[] = {9};
    VMValue lastValues[] = {last[0].Value()};
    CArg first[] = {1, "two"};
    VMValue firstValues[] = {first[0].Value(), first[1].Value()};
    QueueScriptCallback(3, 2, firstValues);
    // A count of zero goes with a null pointer, and the call still runs, as "7()".
    QueueScriptCallback(7, 0, nullptr);
    QueueScriptCallback(-1, 1, lastValues); // never queued: its values would become calls
    QueueScriptCallback(5, 1, lastValues);

    CConsoleCapture out(OutputConsole);
    // One run empties the queue. Script 7 fails in the middle; its error goes to the output
    // console and script 5 still gets its turn.
    RunQueuedScriptCallbacks();
    // Clears the error state that script 7 left behind, so it does not reach later tests.
    RuntimeError_Reset();
    // The exact list proves the order, and also that script -1 left no trace.
    EXPECT_EQ(Calls, (std::vector<std::string>{"3(1,'two')", "7()", "5(9)"}));
    EXPECT_NE(out.Text().find("script 7 failed"), std::string::npos) << out.Text();

    Calls.clear();
    RunQueuedScriptCallbacks(); // drained
    EXPECT_TRUE(Calls.empty());
}

} // namespace

namespace
{

// Registers two modules into one empty table, push first. The order matters because the test finds
// the first Windows 8 name at index PUSH_FUNCTION_COUNT.
class PushTest : public ::testing::Test
{
  protected:
    PushTest()
    {
        saved = BuiltinTable;
        BuiltinTable = {nullptr, 0, 0};
        InitPushFunctions();
        InitWin8Functions();
    }
    ~PushTest() override
    {
        // Releases events a test left in the queue, so the next test starts with an empty one.
        Push_FreeAll();
        BuiltinFunction_FreeAll();
        BuiltinTable = saved;
    }
    BuiltinFunctionTable saved{};
};

TEST_F(PushTest, NotificationsAnswerAsUnsupported)
{
    EXPECT_EQ(BuiltinTable.count, PUSH_FUNCTION_COUNT + WIN8_FUNCTION_COUNT);
    EXPECT_STREQ(BuiltinTable.items[0].name, "push_local_notification");
    EXPECT_STREQ(BuiltinTable.items[PUSH_FUNCTION_COUNT].name, "win8_livetile_tile_notification");
    EXPECT_STREQ(BuiltinTable.items[BuiltinTable.count - 1].name, "win8_livetile_notification_end");
    // The second round shows that the message is printed on each call and not just the first time.
    // The capture is new each round, so the whole text can be compared.
    for (int call = 0; call < 2; ++call)
    {
        CConsoleCapture debug(DebugConsole);
        EXPECT_EQ(CallBuiltin("push_local_notification", {1, 10, "title", "text"}).Real(), 0);
        EXPECT_EQ(debug.Text(), "Push notification functionality not supported on this platform\n");
    }
    for (const char* name : {"push_get_first_local_notification", "push_get_next_local_notification",
                             "push_cancel_local_notification"})
    {
        // The answer is -1 for a number and for a text alike, so a wrong argument type makes no
        // difference to the caller.
        EXPECT_EQ(CallBuiltin(name, {0}).Real(), -1) << name;
        EXPECT_EQ(CallBuiltin(name, {"x"}).Real(), -1) << name;
    }
    CConsoleCapture debug(DebugConsole);
    EXPECT_EQ(CallBuiltin("win8_appbar_add_element", {1, 2, 3, 4, 5, 6}).Real(), 0);
    EXPECT_EQ(CallBuiltin("win8_search_disable", {}).Real(), 0);
    // One line for each of the two calls and nothing else: six arguments or none lead to the same
    // message.
    EXPECT_EQ(debug.Text(), "Windows8 functionality not supported\nWindows8 functionality not supported\n");
}

// A platform service's events wait in the list; with no service nothing raises them.
TEST_F(PushTest, QueuedEventsWaitInTheList)
{
    CConsoleCapture debug(DebugConsole);
    Push_QueueEvent(true, 3, "hello");
    // A null text is accepted and the event is queued like the other.
    Push_QueueEvent(false, 4, nullptr);
    EXPECT_EQ(debug.Text(), "Queue PushEvent: type=3\nQueue PushEvent: type=4\n");
    Push_ProcessEvents();
    // Processing removes neither event, so the count is still 2; the fixture's destructor clears
    // them.
    EXPECT_EQ(Push_QueuedCount(), 2);
}

} // namespace
