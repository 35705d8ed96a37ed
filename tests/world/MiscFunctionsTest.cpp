// The built-ins test games report and end with, called through the table.
#include "app/RunGlobals.h"
#include "app/Runner.h"
#include "base/Console.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/Value.h"
#include "world/Function_Date.h"

#include <gtest/gtest.h>

#include <iterator>

void InitMiscFunctions();

namespace
{
struct Builtins : ::testing::Test
{
    void SetUp() override
    {
        CConsoleCapture quiet(DebugConsole);
        InitKWLFunctions();
    }
    void TearDown() override
    {
        BuiltinFunction_FreeAll();
        NewRoomCode = ROOM_CODE_NONE;
    }
    static const BuiltinFunction& Find(const char* name)
    {
        int index = -1;
        EXPECT_TRUE(Code_FindFunction(name, &index)) << name;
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

    CConsoleCapture out(OutputConsole);
    VMValue_SetReal(&args[0], 3);
    f.routine(&result, nullptr, nullptr, 1, args);
    VMValue_SetString(&args[0], "hello");
    f.routine(&result, nullptr, nullptr, 1, args);
    VMValue_Free(&args[0]);
    VMValue_SetReal(&args[0], 2.5);
    f.routine(&result, nullptr, nullptr, 1, args);
    EXPECT_EQ(out.Text(), "3\nhello\n2.50\n");
}

TEST_F(Builtins, GameEndAsksToEndAfterTheFrame)
{
    const BuiltinFunction& f = Find("game_end");
    EXPECT_EQ(f.argc, 0);
    VMValue result{};
    f.routine(&result, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(NewRoomCode, ROOM_CODE_END);
}

TEST(MiscFunctions, RegisterInOrderWithTheirCounts)
{
    // Rows of the external bridge and the platform layer are not built: the
    // module's own rows keep their order around them, and the date module closes it.
    BuiltinFunctionTable saved = BuiltinTable;
    BuiltinTable = {nullptr, 0, 0};
    InitDateFunctions();
    const int dateRows = BuiltinTable.count;
    BuiltinFunction_FreeAll();
    BuiltinTable = {nullptr, 0, 0};
    InitMiscFunctions();
    static const struct
    {
        const char* name;
        int argc;
    } expected[] = {
        {"event_inherited", 0},
        {"event_perform", 2},
        {"event_user", 1},
        {"event_perform_object", 3},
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
    ASSERT_EQ(BuiltinTable.count, int(std::size(expected)) + dateRows);
    for (int i = 0; i < int(std::size(expected)); ++i)
    {
        EXPECT_STREQ(BuiltinTable.items[i].name, expected[i].name) << i;
        EXPECT_EQ(BuiltinTable.items[i].argc, expected[i].argc) << expected[i].name;
    }
    EXPECT_STREQ(BuiltinTable.items[std::size(expected)].name, "date_current_datetime");
    BuiltinFunction_FreeAll();
    BuiltinTable = saved;
}
