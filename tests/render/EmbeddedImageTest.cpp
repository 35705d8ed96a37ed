// The program's stored images: the table, the DXT5 decoder, and textures made from them.
#include "render/EmbeddedImage.h"

#include "assets/FontDebug.h"
#include "base/MemoryManager.h"
#include "host/Window.h"
#include "render/Graphics.h"
#include "render/Texture.h"
#include "render/TextureTable.h"
#include "RenderTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// A DDS header of w x h in DXT5 followed by the blocks.
std::vector<uint8_t> Dds(int w, int h, const std::vector<uint8_t>& blocks)
{
    std::vector<uint8_t> out(128, 0);
    auto put = [&out](size_t at, uint32_t v) { std::memcpy(&out[at], &v, 4); };
    put(0, 0x20534444u);
    put(4, 124);
    put(12, static_cast<uint32_t>(h));
    put(16, static_cast<uint32_t>(w));
    put(76, 32);
    put(80, 4);
    put(84, 0x35545844u);
    out.insert(out.end(), blocks.begin(), blocks.end());
    return out;
}
} // namespace

TEST(EmbeddedImage, DecodesTheRampsOfADxt5Block)
{
    // Alpha 255 and 0 with the eight-value ramp; pixel 0 takes index 0, pixel 1 index 1,
    // pixel 2 index 2 (6/7 of the way to 255). Colours: pure red and pure blue in 5:6:5;
    // pixel 0 index 0, pixel 1 index 1, pixel 2 index 2 (2/3 red, 1/3 blue).
    const uint64_t alphaBits = 0u | 1u << 3 | 2u << 6;
    const uint32_t colourBits = 0u | 1u << 2 | 2u << 4;
    std::vector<uint8_t> block = {255, 0};
    for (int i = 0; i < 6; ++i)
        block.push_back(static_cast<uint8_t>(alphaBits >> (8 * i)));
    block.insert(block.end(), {0x00, 0xF8, 0x1F, 0x00});
    for (int i = 0; i < 4; ++i)
        block.push_back(static_cast<uint8_t>(colourBits >> (8 * i)));
    const std::vector<uint8_t> file = Dds(3, 2, block); // smaller than the block: clipped
    int w = 0, h = 0;
    std::vector<uint32_t> p = DDS_DecodeDXT5(file.data(), file.size(), &w, &h);
    ASSERT_EQ(w, 3);
    ASSERT_EQ(h, 2);
    ASSERT_EQ(p.size(), 6u);
    EXPECT_EQ(p[0], 0xFFFF0000u);
    EXPECT_EQ(p[1], 0x000000FFu);
    EXPECT_EQ(p[2], (218u << 24) | 0xAA0055u);
    EXPECT_EQ(p[3], 0xFFFF0000u) << "the second row starts at index 4 of the block";

    // Short, wrong or damaged files decode to nothing.
    std::vector<uint8_t> shorter(file.begin(), file.end() - 1);
    EXPECT_TRUE(DDS_DecodeDXT5(shorter.data(), shorter.size(), &w, &h).empty());
    std::vector<uint8_t> dxt1 = file;
    dxt1[87] = '1';
    EXPECT_TRUE(DDS_DecodeDXT5(dxt1.data(), dxt1.size(), &w, &h).empty());
    EXPECT_TRUE(DDS_DecodeDXT5(nullptr, 0, &w, &h).empty());
    EXPECT_EQ(w, 0);
}

TEST(EmbeddedImage, TableHoldsSeventeenDxt5Images)
{
    EmbeddedImage_SetTable(EmbeddedImageData, EmbeddedImageDataSize);
    uint32_t size = 0;
    for (int i = 0; i < EMBEDDED_IMAGE_COUNT; ++i)
    {
        const uint8_t* bytes = EmbeddedImage_GetBytes(i, &size);
        ASSERT_NE(bytes, nullptr) << i;
        int w = 0, h = 0;
        std::vector<uint32_t> p = DDS_DecodeDXT5(bytes, size, &w, &h);
        EXPECT_EQ(w, i == EMBEDDED_IMAGE_FONT ? 256 : 64) << i;
        EXPECT_EQ(h, i == EMBEDDED_IMAGE_FONT ? 128 : 64) << i;
        EXPECT_FALSE(p.empty()) << i;
    }
    EXPECT_EQ(EmbeddedImage_GetBytes(EMBEDDED_IMAGE_COUNT, &size), nullptr);
    EXPECT_EQ(EmbeddedImage_GetBytes(-1, &size), nullptr);

    // The font image carries the built-in font's coverage within the ramp's rounding.
    const uint8_t* font = EmbeddedImage_GetBytes(EMBEDDED_IMAGE_FONT, &size);
    int w = 0, h = 0;
    std::vector<uint32_t> p = DDS_DecodeDXT5(font, size, &w, &h);
    int worst = 0;
    for (size_t i = 0; i < p.size(); ++i)
        worst = std::max(worst, std::abs(static_cast<int>(p[i] >> 24) - DebugFontAlpha[i]));
    EXPECT_LE(worst, 19);

    // A table whose entry reaches past its end gives nothing for that entry.
    std::vector<uint8_t> bad(EmbeddedImageData, EmbeddedImageData + 4 + 8 * EMBEDDED_IMAGE_COUNT);
    EmbeddedImage_SetTable(bad.data(), bad.size());
    EXPECT_EQ(EmbeddedImage_GetBytes(2, &size), nullptr);
    EmbeddedImage_SetTable(EmbeddedImageData, EmbeddedImageDataSize);
}

class EmbeddedImageTextures : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(MainWindow_Create(64, 64, "stored image test", 0));
        ASSERT_TRUE(GR_D3D_Init(64, 64, 0));
        EmbeddedImage_SetTable(EmbeddedImageData, EmbeddedImageDataSize);
    }
    static void TearDownTestSuite()
    {
        GR_Texture_Free_All();
        GR_D3D_Finish();
        MainWindow_Destroy();
    }
};

TEST_F(EmbeddedImageTextures, DiscImageBecomesATextureThatDraws)
{
    TextureRecord* disc = EmbeddedImage_CreateTexture(2);
    ASSERT_NE(disc, nullptr);
    EXPECT_EQ(disc->Width(), 64);
    EXPECT_EQ(disc->Height(), 64);
    uint32_t* p = Graphics::ReadTexturePixels(disc, 0, 0, 64, 64);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[32 * 64 + 32], 0xFFFFFFFFu) << "the centre is opaque white";
    EXPECT_EQ(p[0] >> 24, 0u) << "the corner is clear";
    EXPECT_EQ(p[32 * 64 + 0] >> 24, 0u) << "beyond the rim";
    MemoryManager::Free(p);

    // Drawn over black: white inside the disc, black in the corners.
    GR_D3D_Start_Frame();
    GR_D3D_Set_Viewport(0, 0, 64, 64);
    GR_D3D_Set_View_Area(0, 0, 64, 64, 0);
    GR_Draw_Clear(0x000000);
    DrawTexturedRect(disc, 0, 0, 64, 64, 1, 1);
    Graphics::FlushBatch();
    std::vector<uint32_t> screen = ReadBack(0, 0, 64, 64);
    GR_D3D_Finish_Frame(false);
    ASSERT_EQ(screen.size(), 64u * 64u);
    EXPECT_EQ(screen[32 * 64 + 32], 0xFFFFFFFFu);
    EXPECT_EQ(screen[1 * 64 + 1], 0xFF000000u);
    EXPECT_EQ(screen[62 * 64 + 62], 0xFF000000u);
    Graphics::FreeTexture(disc);

    EXPECT_EQ(EmbeddedImage_CreateTexture(17), nullptr);
    TextureRecord* font = EmbeddedImage_CreateTexture(EMBEDDED_IMAGE_FONT);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->Width(), 256);
    EXPECT_EQ(font->Height(), 128);
    Graphics::FreeTexture(font);
}
