// The built-ins test games report and end with, called through the table.
#include "base/Console.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/Value.h"
#include "world/RunGlobals.h"
#include "world/Runner.h"

#include <gtest/gtest.h>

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
