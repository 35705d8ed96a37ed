// The SHDR chunk reader: names, the eight texts, attribute names and the extension's
// programs, with records that do not fit the file refused as damage.
#include "app/GameData.h"
#include "base/MemoryManager.h"
#include "data/package/GameImage.h"
#include "render/ShaderTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// A game file of one SHDR chunk: the words from offset 16, then NUL-terminated texts; a word
// of TEXT + k is the absolute offset of text k.
constexpr uint32_t TEXT = 0x70000000u;

bool LoadChunk(std::vector<uint32_t> words, const std::vector<std::string>& texts)
{
    std::vector<uint32_t> textOffsets;
    uint32_t at = 16 + static_cast<uint32_t>(words.size() * 4);
    for (const std::string& t : texts)
    {
        textOffsets.push_back(at);
        at += static_cast<uint32_t>(t.size() + 1);
    }
    for (uint32_t& w : words)
        if (w >= TEXT && w < TEXT + texts.size()) w = textOffsets[w - TEXT];
    std::vector<uint8_t> img(16);
    std::memcpy(img.data(), "FORM", 4);
    std::memcpy(img.data() + 8, "SHDR", 4);
    const uint8_t* wordBytes = reinterpret_cast<const uint8_t*>(words.data());
    img.insert(img.end(), wordBytes, wordBytes + words.size() * 4);
    for (const std::string& t : texts)
        img.insert(img.end(), t.c_str(), t.c_str() + t.size() + 1);
    const uint32_t body = static_cast<uint32_t>(img.size() - 8),
                   size = static_cast<uint32_t>(img.size() - 16);
    std::memcpy(img.data() + 4, &body, 4);
    std::memcpy(img.data() + 12, &size, 4);
    auto* block = static_cast<uint8_t*>(MEM_ALLOC(img.size()));
    std::memcpy(block, img.data(), img.size());
    std::string error;
    EXPECT_TRUE(GameData_SetImage(block, static_cast<uint32_t>(img.size()), error)) << error;
    return Shader_Load(16, size);
}

class ShaderChunk : public ::testing::Test
{
  protected:
    void TearDown() override
    {
        Shader_FreeAll();
        GameData_Free();
    }
};

TEST_F(ShaderChunk, RecordsGiveTheirTextsAttributesAndPrograms)
{
    // List of three (the middle slot empty) at 16; record 0 at 32 (plain, two attributes),
    // record 1 at 32 + 4 * 13 = 84 (extension version 2, one blob over the record itself).
    std::vector<uint32_t> words = {3, 32, 0, 84};
    std::vector<uint32_t> plain = {TEXT + 0, 7, 0, 0, 0, 0, TEXT + 1, TEXT + 2, 0, 0, 2, TEXT + 3, TEXT + 4};
    std::vector<uint32_t> ext = {TEXT + 5, 0x80000003u, 0, 0, 0,        0,      TEXT + 1, TEXT + 2,
                                 0,        0,           0, 2, 84,       8,      0,        0,
                                 0,        0,           0, 0, TEXT + 6, 0xDEAD, TEXT + 7};
    words.insert(words.end(), plain.begin(), plain.end());
    words.insert(words.end(), ext.begin(), ext.end());
    ASSERT_TRUE(LoadChunk(words, {"sh_invert", "float4 main() : POSITION { return 0; }",
                                  "float4 main() : COLOR0 { return 1; }", "in_Position", "in_Colour",
                                  "sh_move", "e", "f"}));
    ASSERT_EQ(Shader_Count(), 2);
    const CShader* a = Shader_Get(0);
    EXPECT_STREQ(a->name, "sh_invert");
    EXPECT_EQ(a->kind, 7u);
    EXPECT_EQ(a->texts[0], nullptr);
    EXPECT_STREQ(a->texts[SHADER_VERTEX_TEXT], "float4 main() : POSITION { return 0; }");
    EXPECT_STREQ(a->texts[SHADER_PIXEL_TEXT], "float4 main() : COLOR0 { return 1; }");
    ASSERT_EQ(a->attributes.size(), 2u);
    EXPECT_STREQ(a->attributes[1], "in_Colour");
    EXPECT_EQ(a->blobs[0].data, nullptr);
    const CShader* b = Shader_Get(1);
    EXPECT_EQ(b->index, 1);
    EXPECT_STREQ(b->name, "sh_move");
    EXPECT_EQ(b->kind, 3u);
    EXPECT_EQ(b->blobs[0].length, 8u);
    ASSERT_NE(b->blobs[0].data, nullptr);
    uint32_t first;
    std::memcpy(&first, b->blobs[0].data, 4);
    EXPECT_STREQ(reinterpret_cast<const char*>(GameData_View().base) + first, "sh_move"); // its own name word
    EXPECT_STREQ(b->extraTexts[0], "e");
    EXPECT_STREQ(b->extraTexts[1], "f");
    EXPECT_EQ(Shader_Get(2), nullptr);
    EXPECT_EQ(Shader_Get(-1), nullptr);
}

TEST_F(ShaderChunk, RecordsThatDoNotFitAreDamage)
{
    const std::vector<std::vector<uint32_t>> damaged = {
        {1, 24, TEXT, 0, 0, 0},                             // record cut short
        {1, 24, 0xFFFF00u, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},   // name past the end
        {1, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40000000u}, // attribute list past the end
        {1, 24, 0, 0x80000000u, 0,    0, 0, 0, 0, 0, 0,
         0, 0,  1, 16,          4096, 0, 0, 0, 0, 0, 0}, // blob past the end
        {0x40000000u},                                   // list past the chunk
    };
    for (size_t i = 0; i < damaged.size(); ++i)
    {
        EXPECT_FALSE(LoadChunk(damaged[i], {"name"})) << "case " << i;
        EXPECT_NE(std::string(GameData_DamageText()).find("shader"), std::string::npos) << "case " << i;
        EXPECT_EQ(Shader_Count(), 0) << "case " << i;
        GameData_Free();
    }
}
} // namespace
