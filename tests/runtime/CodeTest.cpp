// Code units from text and from the CODE chunk, the code array, and the execution entry.
#include "support/FatalErrorCapture.h"
#include "support/VMTestCode.h"

#include "runtime/Code.h"
#include "runtime/CodeExecute.h"
#include "runtime/RuntimeError.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// A game image with a CODE-style table: entries {name offset, length, byte code}.
struct CodeChunkImage
{
    std::vector<uint8_t> bytes = std::vector<uint8_t>(8, 0); // offset 0 means "none"
    std::vector<uint32_t> offsets;

    uint32_t Text(const char* text)
    {
        uint32_t at = uint32_t(bytes.size());
        bytes.insert(bytes.end(), text, text + std::strlen(text) + 1);
        return at;
    }
    void Word(uint32_t w)
    {
        uint8_t b[4];
        std::memcpy(b, &w, 4);
        bytes.insert(bytes.end(), b, b + 4);
    }
    void Entry(const char* name, const std::vector<uint32_t>& code)
    {
        uint32_t nameAt = Text(name);
        offsets.push_back(uint32_t(bytes.size()));
        Word(nameAt);
        Word(uint32_t(code.size() * 4));
        for (uint32_t w : code)
            Word(w);
    }
};

bool FailingTree(CInstance*, CInstance*, CCode* code, VMValue*)
{
    ReportCompileError(code, 0, "tree run failed");
    CodeErrorFlag = true;
    return false;
}

bool CompileToConstant(CCode* code)
{
    code->m_kind = CODE_CONSTANT;
    VMValue_SetReal(&code->m_constant, 5);
    code->m_compiled = true;
    return true;
}
} // namespace

TEST(CodeUnit, FromTextAndCompileNames)
{
    CCode code("x = 1", false);
    EXPECT_EQ(code.m_kind, CODE_PROGRAM);
    EXPECT_FALSE(code.m_compiled);
    EXPECT_EQ(code.m_index, -1);
    EXPECT_EQ(code.m_byteCode, nullptr);
    Code_SetCompiler(CompileToConstant);
    EXPECT_TRUE(code.Compile("my script\tone"));
    EXPECT_STREQ(code.m_name, "my_script_one");
    CodeErrorFlag = false;
    EXPECT_FALSE(code.Compile("again"));
    ASSERT_NE(CodeErrorText, nullptr);
    EXPECT_NE(std::strstr(CodeErrorText, "Internal Error: Recompiling compiled code."), nullptr);
    CodeErrorFlag = false;
    Code_SetCompiler(nullptr);
    // A constant unit's value is copied out.
    VMValue result{};
    EXPECT_TRUE(Code_Execute(nullptr, nullptr, &code, &result));
    EXPECT_EQ(TestCode_Describe(result), "5");
}

TEST(CodeUnit, FromTheCodeChunkWithChecks)
{
    CodeChunkImage image;
    image.Entry("script_a", {0xc00f0007u, 0x03520000u}); // push.e 7, conv.i.v
    image.Entry("script_b", {});
    // An entry whose length runs past the image gets no byte code.
    image.offsets.push_back(uint32_t(image.bytes.size()));
    image.Word(image.Text("x"));
    image.Word(4000);
    // An empty slot of the table (offset 0) is no entry, whatever the file starts with.
    image.offsets.push_back(0);
    std::memcpy(image.bytes.data(), "FORM", 4);
    uint32_t body = uint32_t(image.bytes.size() - 8);
    std::memcpy(image.bytes.data() + 4, &body, 4);
    std::vector<uint8_t> offsets(image.offsets.size() * 4);
    std::memcpy(offsets.data(), image.offsets.data(), offsets.size());
    Code_SetChunk(image.bytes.data(), image.bytes.size(), offsets.data(), int(image.offsets.size()));
    int before = Code_ChunkUnitCount();
    {
        CCode a(0, true);
        CCode missing(7, false);
        CCode broken(2, false);
        CCode empty(3, false);
        EXPECT_STREQ(a.m_name, "script_a");
        ASSERT_NE(a.m_byteCode, nullptr);
        EXPECT_EQ(a.m_byteCode->m_size, 8u);
        EXPECT_EQ(missing.m_byteCode, nullptr);
        EXPECT_EQ(broken.m_byteCode, nullptr);
        EXPECT_EQ(empty.m_byteCode, nullptr);
        EXPECT_EQ(empty.m_name, nullptr);
        EXPECT_EQ(Code_ChunkUnitCount(), before + 4);
        EXPECT_EQ(Code_ChunkUnits(), &empty);
        VMValue result = TestCode_Run(&a);
        EXPECT_EQ(TestCode_Describe(result), "7");
        EXPECT_EQ(TestCode_Run(&missing).real, UNTOUCHED_RESULT);
        EXPECT_EQ(TestCode_Run(&empty).real, UNTOUCHED_RESULT);
    }
    EXPECT_EQ(Code_ChunkUnitCount(), before);
    Code_ClearChunk();
}

TEST(CodeUnit, CodeArrayGrowsByHalf)
{
    std::vector<uint8_t> image(16, 0);
    std::vector<uint8_t> offsets(40 * 4, 0);
    Code_FreeAll();
    Code_SetChunk(image.data(), image.size(), offsets.data(), 40);
    EXPECT_EQ(Code_Add(-1, false), 0);
    EXPECT_EQ(Code_Capacity(), 40);
    for (int i = 1; i < 40; ++i)
        Code_Add(-1, false);
    Code_Add(-1, false);
    EXPECT_EQ(Code_Capacity(), 60);
    EXPECT_EQ(Code_Get(0), nullptr);
    EXPECT_EQ(Code_Get(Code_Count()), nullptr);
    Code_FreeAll();
    Code_ClearChunk();
}

TEST(CodeExecute, ModesAndResults)
{
    // Byte-code mode answers true even when the VM reported an error.
    {
        CFatalErrorCapture fatal;
        auto bad = TestCode_Make("popz.v\n");
        VMValue result{};
        EXPECT_TRUE(Code_Execute(nullptr, nullptr, bad.get(), &result));
        EXPECT_TRUE(fatal.ExitCode().has_value());
    }
    // Tree mode: a failing run gives false, and the string "ERROR" for a result.
    Code_ByteCodeMode = false;
    Code_SetTreeRunner(FailingTree);
    CCode code("1 +", true);
    VMValue result{};
    VMValue_SetReal(&result, 3);
    EXPECT_FALSE(Code_ExecuteForResult(nullptr, nullptr, &code, &result));
    EXPECT_EQ(TestCode_Describe(result), "\"ERROR\"");
    VMValue_Free(&result);
    // Events report a failure with the recorded text and clear the flag.
    {
        CFatalErrorCapture capture;
        EXPECT_FALSE(Code_ExecuteAndReport(nullptr, nullptr, &code, &result));
        EXPECT_FALSE(CodeErrorFlag);
        EXPECT_NE(capture.Output().find("tree run failed"), std::string::npos) << capture.Output();
    }
    Code_SetTreeRunner(nullptr);
    Code_ByteCodeMode = true;
    CodeErrorFlag = false;
}
