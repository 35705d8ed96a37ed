// The names of instance creation code in the debug side file's INST table, read for the
// remote debugger's game-structure packet.
#include "app/Options.h"
#include "base/MemoryManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

TEST(DebugSideFile, InstanceCodeNamesAreReadInsideTheFile)
{
    // FORM, INST {count 4; entries at 40, 48, 44, 0}; entry 40 names "inst_a" at 52, entry 44
    // has no name (0), entry 48 names an offset past the end.
    std::vector<uint32_t> words = {0x4D524F46, 0, 0x54534E49, 36, 4, 40, 48, 44, 0, 0, 52, 0, 9999};
    std::vector<uint8_t> bytes(words.size() * 4);
    std::memcpy(bytes.data(), words.data(), bytes.size());
    const char name[] = "inst_a\0\0";
    bytes.insert(bytes.end(), name, name + 8);
    const uint32_t body = uint32_t(bytes.size() - 8);
    std::memcpy(bytes.data() + 4, &body, 4);
    const uint32_t inst = uint32_t(bytes.size() - 16);
    std::memcpy(bytes.data() + 12, &inst, 4);
    uint8_t* data = static_cast<uint8_t*>(MEM_ALLOC(bytes.size()));
    std::memcpy(data, bytes.data(), bytes.size());
    ASSERT_TRUE(DebugInfo_Load(data, uint32_t(bytes.size())));
    ASSERT_EQ(DebugInfo_InstanceCount(), 4u);
    ASSERT_NE(DebugInfo_InstanceName(0), nullptr);
    EXPECT_STREQ(DebugInfo_InstanceName(0), "inst_a");
    EXPECT_EQ(DebugInfo_InstanceName(1), nullptr); // the name lies outside the file
    EXPECT_EQ(DebugInfo_InstanceName(2), nullptr); // offset 0: no name
    EXPECT_EQ(DebugInfo_InstanceName(3), nullptr); // no entry
    EXPECT_EQ(DebugInfo_InstanceName(4), nullptr); // past the count
    DebugInfo_Free();
    EXPECT_EQ(DebugInfo_InstanceName(0), nullptr);
}
