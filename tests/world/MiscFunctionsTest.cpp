// The built-ins test games report and end with, called through the table.
#include "app/RunGlobals.h"
#include "app/Runner.h"
#include "base/Console.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/Value.h"
#include "world/Function_Date.h"
#include "data/package/GameImage.h"
#include "runtime/RuntimeError.h"
#include "support/BuiltinCall.h"
#include "support/FatalErrorCapture.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

// Finds built-ins by name in the global BuiltinTable, calls them and checks what they print,
// return or leave in globals. The fixture registers the whole table before each of its tests and
// frees it afterwards. The two plain tests instead set the table aside, let InitMiscFunctions fill
// an empty one, and put the saved table back at the end. In the external tests, the number a
// define call returns is the handle that later call built-ins take as their first argument, so
// defining has to come first.
void InitMiscFunctions();

namespace
{
struct Builtins : ::testing::Test
{
    void SetUp() override
    {
        // Held until SetUp returns, so it takes in what registration writes to DebugConsole and
        // leaves the console alone during the test body.
        CConsoleCapture quiet(DebugConsole);
        InitKWLFunctions();
    }
    void TearDown() override
    {
        BuiltinFunction_FreeAll();
        // game_end stores its request in this global, which outlives the fixture. Without the
        // reset a later test would start with the end already asked for.
        NewRoomCode = ROOM_CODE_NONE;
    }
    // The returned reference points into BuiltinTable.items, so it is valid until the table is
    // freed in TearDown.
    static const BuiltinFunction& Find(const char* name)
    {
        int index = -1;
        EXPECT_TRUE(Code_FindFunction(name, &index)) << name;
        // EXPECT_TRUE records a missing name and carries on, so index can still be -1 here. Entry
        // 0 then stands in to keep the access inside the table, which needs at least one row.
        return BuiltinTable.items[index >= 0 ? index : 0];
    }
};
} // namespace

TEST_F(Builtins, ShowDebugMessageWritesTheTextFormAsOneLine)
{
    const BuiltinFunction& f = Find("show_debug_message");
    EXPECT_EQ(f.argc, 1);
    VMValue result{};
    VMValue args[1]{};

    // One capture spans the three calls, so the final check also proves that each call ends its
    // own line.
    CConsoleCapture out(OutputConsole);
    VMValue_SetReal(&args[0], 3);
    f.routine(&result, nullptr, nullptr, 1, args);
    VMValue_SetString(&args[0], "hello");
    f.routine(&result, nullptr, nullptr, 1, args);
    // The string is released before the same slot is reused for a real.
    VMValue_Free(&args[0]);
    VMValue_SetReal(&args[0], 2.5);
    f.routine(&result, nullptr, nullptr, 1, args);
    // A whole real prints without decimals (3 gives "3"), while a fractional one prints two (2.5
    // gives "2.50").
    EXPECT_EQ(out.Text(), "3\nhello\n2.50\n");
}

TEST_F(Builtins, GameEndAsksToEndAfterTheFrame)
{
    const BuiltinFunction& f = Find("game_end");
    EXPECT_EQ(f.argc, 0);
    VMValue result{};
    f.routine(&result, nullptr, nullptr, 0, nullptr);
    // The routine returns normally and leaves just a code behind, which is why it can be called
    // here without a running game.
    EXPECT_EQ(NewRoomCode, ROOM_CODE_END);
}

TEST(MiscFunctions, RegisterInOrderWithTheirCounts)
{
    // The module's own rows keep their order around the platform rows, and the date
    // module closes it.
    BuiltinFunctionTable saved = BuiltinTable;
    // Emptied without freeing, because saved still holds the pointer to the old rows.
    BuiltinTable = {nullptr, 0, 0};
    InitDateFunctions();
    // The date rows are counted by registering them alone, so this test does not change when date
    // functions are added.
    const int dateRows = BuiltinTable.count;
    BuiltinFunction_FreeAll();
    BuiltinTable = {nullptr, 0, 0};
    InitMiscFunctions();
    static const struct
    {
        const char* name;
        // A count of -1 marks a built-in that takes a varying number of arguments. The fixed calls
        // take the handle plus their arguments, so external_call8 has 9. The fixed defines take
        // three values plus one per argument up to 4 (external_define4 has 7), and from 5 on just
        // three.
        int argc;
    } expected[] = {
        {"event_inherited", 0},
        {"event_perform", 2},
        {"event_user", 1},
        {"event_perform_object", 3},
        {"external_define", -1},
        {"external_call", -1},
        {"external_free", 1},
        {"external_define0", 3},
        {"external_call0", 1},
        {"external_define1", 4},
        {"external_call1", 2},
        {"external_define2", 5},
        {"external_call2", 3},
        {"external_define3", 6},
        {"external_call3", 4},
        {"external_define4", 7},
        {"external_call4", 5},
        {"external_define5", 3},
        {"external_call5", 6},
        {"external_define6", 3},
        {"external_call6", 7},
        {"external_define7", 3},
        {"external_call7", 8},
        {"external_define8", 3},
        {"external_call8", 9},
        {"window_handle", 0},
        {"window_device", 0},
        {"show_debug_message", 1},
        {"show_debug_overlay", 1},
        {"set_program_priority", 1},
        {"set_application_title", 1},
        {"variable_global_exists", 1},
        {"variable_global_get", 1},
        {"variable_global_array_get", 2},
        {"variable_global_array2_get", 3},
        {"variable_global_set", 2},
        {"variable_global_array_set", 3},
        {"variable_global_array2_set", 4},
        {"variable_local_exists", 1},
        {"variable_local_get", 1},
        {"variable_local_array_get", 2},
        {"variable_local_array2_get", 3},
        {"variable_local_set", 2},
        {"variable_local_array_set", 3},
        {"variable_local_array2_set", 4},
        {"clipboard_has_text", 0},
        {"clipboard_set_text", 1},
        {"clipboard_get_text", 0},
    };
    // This has to stop the test on a mismatch, since the loop below indexes the table by the
    // length of the expected list.
    ASSERT_EQ(BuiltinTable.count, int(std::size(expected)) + dateRows);
    for (int i = 0; i < int(std::size(expected)); ++i)
    {
        EXPECT_STREQ(BuiltinTable.items[i].name, expected[i].name) << i;
        EXPECT_EQ(BuiltinTable.items[i].argc, expected[i].argc) << expected[i].name;
    }
    EXPECT_STREQ(BuiltinTable.items[std::size(expected)].name, "date_current_datetime");
    BuiltinFunction_FreeAll();
    // Restored after the free, so the free releases the rows made here and not the saved ones.
    BuiltinTable = saved;
}

TEST(MiscFunctions, SteamSupportLeavesTheExternalBuiltInsOut)
{
    BuiltinFunctionTable saved = BuiltinTable;
    BuiltinTable = {nullptr, 0, 0};
    // The flag matters while the rows are being registered. It is cleared straight afterwards so
    // that later tests get the external built-ins again.
    SteamEnabled = true;
    InitMiscFunctions();
    SteamEnabled = false;
    int index = -1;
    EXPECT_FALSE(Code_FindFunction("external_call", &index));
    EXPECT_FALSE(Code_FindFunction("external_define8", &index));
    // The four event rows hold indexes 0 to 3. With the 21 external rows left out, window_handle
    // moves up from index 25 to 4.
    EXPECT_STREQ(BuiltinTable.items[4].name, "window_handle");
    BuiltinFunction_FreeAll();
    BuiltinTable = saved;
}

TEST_F(Builtins, ExternalBuiltInsBindCallAndFreeTheTestLibrary)
{
    const char* lib = RUNNER_TEST_NATIVE_PATH;
    CFatalErrorCapture capture;
    // (library, name, call type, result type, n, types...)
    CResult add = CallBuiltin("external_define", {lib, "nt_add", 0, 0, 2, 0, 0});
    // A failed define returns -1, so a handle of 0 is valid.
    ASSERT_GE(add.Real(), 0);
    EXPECT_EQ(CallBuiltin("external_call", {add.Real(), 40, 2}).Real(), 42);
    // A handle from the general define also works with a fixed-count call, so both forms share one
    // set of handles.
    EXPECT_EQ(CallBuiltin("external_call2", {add.Real(), 1.5, 2}).Real(), 3.5);
    // One argument fewer than bound: real 0, the library not entered.
    EXPECT_EQ(CallBuiltin("external_call", {add.Real(), 40}).Real(), 0);

    // The fixed forms pass neither a call type nor a count. The three trailing values are the
    // types of two arguments and the result, all 1 for strings.
    CResult concat = CallBuiltin("external_define2", {lib, "nt_concat", 1, 1, 1});
    CResult text = CallBuiltin("external_call2", {concat.Real(), "ab", "cd"});
    EXPECT_EQ(text.KindWord(), VALUE_STRING);
    EXPECT_EQ(text.Text(), "abcd");

    // The largest count: 16 reals, only through external_define (the fixed forms stop at 8).
    std::vector<CArg> define = {lib, "nt_sum16", 0, 0, 16};
    // The first element is a placeholder for the handle, which is known only after the define
    // below.
    std::vector<CArg> call = {0};
    for (int i = 1; i <= 16; ++i)
    {
        define.emplace_back(0);
        call.emplace_back(1);
    }
    CResult sum = CallBuiltin("external_define", define);
    ASSERT_GE(sum.Real(), 0);
    call[0] = CArg(sum.Real());
    // The arguments are 1 to 16, so the sum is 16 * 17 / 2 = 136, and a dropped or repeated
    // argument would change it.
    EXPECT_EQ(CallBuiltin("external_call", call).Real(), 136);

    CResult none = CallBuiltin("external_define0", {lib, "nt_none", 0});
    EXPECT_EQ(CallBuiltin("external_call0", {none.Real()}).Real(), 42);
    CResult cosine = CallBuiltin("external_define1", {"libm.so.6", "cos", 0, 0});
    EXPECT_EQ(CallBuiltin("external_call1", {cosine.Real(), 0}).Real(), 1);
    // Checked before the library is freed, so it covers the defines and calls above, including the
    // one with too few arguments.
    EXPECT_EQ(capture.Messages(), "");

    CallBuiltin("external_free", {lib});
    // Freeing goes by library name and ends the bindings made from it: this handle gave 42 before
    // and gives 0 now. The cosine comes from another library and still answers 1.
    EXPECT_EQ(CallBuiltin("external_call0", {none.Real()}).Real(), 0);
    EXPECT_EQ(CallBuiltin("external_call1", {cosine.Real(), 0}).Real(), 1);
}

TEST_F(Builtins, ExternalDefineReportsItsErrors)
{
    const char* lib = RUNNER_TEST_NATIVE_PATH;
    const struct
    {
        std::vector<CArg> args;
        const char* message;
        // A refused argument list returns 0, while a library or function that cannot be found
        // returns -1.
        double result;
    } cases[] = {
        {{lib, "nt_add", 0, 0, 2, 0}, "Wrong number of arguments to external_define()", 0},
        {{lib, "nt_add", 0, 0}, "Wrong number of arguments to external_define()", 0},
        {{lib, "nt_sum16", 0, 0, 17, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         "DLL functions can have at most 16 arguments",
         0},
        {{lib, "nt_sum16", 0, 0, 5, 0, 0, 0, 0, 1},
         "DLL functions with more than 4 arguments cannot have string arguments",
         0},
        {{lib, "nt_missing", 0, 0, 0}, "Error defining an external function.", -1},
        {{"missing_library.dll", "nt_add", 0, 0, 2, 0, 0}, "Error defining an external function.", -1},
    };
    for (const auto& c : cases)
    {
        // A new capture for each case keeps the messages apart, so each comparison sees one
        // message.
        CFatalErrorCapture capture;
        CResult r = CallBuiltin("external_define", c.args);
        EXPECT_EQ(r.Real(), c.result) << c.message;
        EXPECT_EQ(capture.Messages(), std::string("ERROR!!! :: ") + c.message + "\n");
        // Clears the error left by this case before the next one runs.
        RuntimeError_Reset();
    }
    // The fixed forms test no types: five reals are bound whatever the types say.
    CFatalErrorCapture capture;
    EXPECT_EQ(CallBuiltin("external_define5", {lib, "nt_missing", 0}).Real(), -1);
    EXPECT_EQ(capture.Messages(), "ERROR!!! :: Error defining an external function.\n");
    RuntimeError_Reset();
}
