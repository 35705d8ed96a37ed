// A byte-code package through the loader's fix-ups and into the virtual machine:
// what runs is only right when VARI and FUNC patched every occurrence back.
#include "app/GameData.h"
#include "app/Runner.h"
#include "base/Console.h"
#include "base/MemoryManager.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/Code.h"
#include "runtime/CodeExecute.h"
#include "runtime/Value.h"
#include "runtime/VariableList.h"
#include "support/PackageWriterCode.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
struct ByteCodePackage : ::testing::Test
{
    void SetUp() override
    {
        CConsoleCapture quiet(DebugConsole);
        InitKWLFunctions(); // the assembler resolves the names of the listings
        Variable_Global_Init();
    }
    void TearDown() override
    {
        GameData_Free();
        GameData_ResetHeader();
        BuiltinFunction_FreeAll();
    }
    bool Load(const CPackageWriter& w)
    {
        CConsoleCapture quiet(DebugConsole);
        std::vector<uint8_t> bytes = w.Build();
        uint8_t* image = static_cast<uint8_t*>(MEM_ALLOC(bytes.size()));
        std::memcpy(image, bytes.data(), bytes.size());
        std::string error;
        BuiltinFunction_FreeAll(); // the header walk registers them again
        return GameData_SetImage(image, static_cast<uint32_t>(bytes.size()), error) &&
               GetHeaderInformation() && LoadGameChunks();
    }
};
} // namespace

TEST_F(ByteCodePackage, PatchedCodeRunsOnTheMachine)
{
    CPackageWriter w;
    w.byteCode = true;
    // Two entries sharing a variable and a function, so each chain crosses entries.
    w.code.push_back(PackageCode_Assemble("first", R"(
        push.i 40
        pop.v.i global.counter
        push.s "first"
        conv.s.v
        call.i show_debug_message 1
        popz.v
        exit.i
    )"));
    w.code.push_back(PackageCode_Assemble("second", R"(
        push.v global.counter
        push.i 2
        add.i.v
        call.i show_debug_message 1
        popz.v
        exit.i
    )"));
    ASSERT_EQ(w.code[0].functions.size(), 1u);
    ASSERT_EQ(w.code[1].variables.size(), 1u);
    ASSERT_TRUE(Load(w));

    CCode first(0, false), second(1, false);
    ASSERT_NE(first.m_byteCode, nullptr);
    EXPECT_STREQ(first.m_name, "first");
    CConsoleCapture out(OutputConsole);
    VMValue result{};
    Code_Execute(nullptr, nullptr, &first, &result);
    VMValue_Free(&result);
    Code_Execute(nullptr, nullptr, &second, &result);
    VMValue_Free(&result);
    EXPECT_EQ(out.Text(), "first\n42\n");
}
