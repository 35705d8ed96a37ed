// The code generator's line map: every statement's first instruction maps to the line the
// statement starts on, so single steps and the debugger's lines follow the source.
#include "CompilerTestSupport.h"

#include <gtest/gtest.h>

#include "runtime/Code.h"
#include "runtime/vm/ByteCode.h"

#include <cstring>
#include <vector>

TEST(CodeLineMap, EveryStatementMapsToItsLine)
{
    CompilerTest_Init();
    const char* source = "a = 1;\nb = 2;\n\nif (a) {\n    c = 3;\n}\nd = 4;\n";
    CCode code(source, false);
    ASSERT_TRUE(code.Compile("lines"));
    ASSERT_NE(code.m_byteCode, nullptr);
    ASSERT_NE(code.m_debugInfo, nullptr);
    // The lines met walking the pairs, in code order.
    std::vector<int> lines;
    const uint32_t pairs = code.m_debugInfo->m_size / 8;
    uint32_t lastOffset = 0;
    for (uint32_t i = 0; i < pairs; ++i)
    {
        uint32_t offset;
        std::memcpy(&offset, code.m_debugInfo->m_data + i * 8, 4);
        EXPECT_TRUE(i == 0 || offset > lastOffset) << "pairs out of order at " << i;
        lastOffset = offset;
        EXPECT_LT(offset, code.m_byteCode->m_size);
        lines.push_back(
            DebugLineMap_GetLine(DebugLineMap_Find(code.m_debugInfo, offset), code.m_text, nullptr));
    }
    EXPECT_EQ(lines, (std::vector<int>{1, 2, 4, 5, 7}));
    // A pc inside a statement reads the statement's line.
    uint32_t second;
    std::memcpy(&second, code.m_debugInfo->m_data + 8, 4);
    EXPECT_EQ(DebugLineMap_GetLine(DebugLineMap_Find(code.m_debugInfo, second + 4), code.m_text, nullptr), 2);
}
