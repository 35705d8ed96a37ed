/*
 * Packs a small test package with one texture page and two fonts, and loads it through the game
 * data loader. FontTestPackage only fills the writer; FontTest_Load builds the image and hands it
 * over. What it loads is global state, so a test that loads ends with FontTest_Unload.
 */
#include "FontTestSupport.h"

#include "app/GameData.h"
#include "assets/FontTable.h"
#include "base/Console.h"
#include "base/MemoryManager.h"

#include <cstring>
#include <fstream>
#include <iterator>

std::vector<uint8_t> RawPage(int w, int h, const std::vector<uint32_t>& pixels)
{
    // A header of four 32-bit words, then 4 bytes a pixel: a 64 x 16 page takes 16 + 1024 * 4 =
    // 4112 bytes.
    std::vector<uint8_t> out(16 + pixels.size() * 4);
    const uint32_t header[4] = {0x20574152u, static_cast<uint32_t>(w), static_cast<uint32_t>(h), 0};
    std::memcpy(out.data(), header, 16);
    std::memcpy(out.data() + 16, pixels.data(), pixels.size() * 4);
    return out;
}

CPackageWriter FontTestPackage()
{
    CPackageWriter p;
    std::vector<uint32_t> pixels(64 * 16, 0x00000000u);
    auto block = [&](int x0, bool hole)
    {
        for (int y = 0; y < 8; ++y)
            for (int x = x0; x < x0 + 4; ++x)
                pixels[static_cast<size_t>(y) * 64 + x] = hole && y == 4 ? 0x00000000u : 0xFFFFFFFFu;
    };
    block(24, false);
    block(8, true);
    block(16, false);
    p.textures.push_back(RawPage(64, 16, pixels));
    PackageTexturePage page;
    page.x = 0;
    page.y = 0;
    page.width = page.targetWidth = page.untrimmedWidth = 64;
    page.height = page.targetHeight = page.untrimmedHeight = 16;
    page.page = 0;
    p.texturePages.push_back(page);
    PackageFont font;
    font.name = "fnt_test";
    font.face = "Test Face";
    font.size = 9;
    font.bold = true;
    font.packed = 0x01020020; // first code 32, with the other fields set
    font.last = 127;
    font.texturePage = 0;
    font.glyphs = {{32, 40, 0, 0, 8, 6, 0, {}},
                   {35, 16, 0, 4, 8, 6, 0, {}},
                   {65, 24, 0, 4, 8, 6, 0, {{66, -1}}},
                   {66, 8, 0, 4, 8, 6, 0, {}}};
    p.fonts.push_back(font);
    PackageFont empty;
    empty.name = "fnt_empty";
    p.fonts.push_back(empty);
    return p;
}

bool FontTest_Load(const CPackageWriter& package, std::string* error)
{
    std::vector<uint8_t> bytes = package.Build();
    // The image has to outlive this call, so it is copied out of the vector, which is gone at the
    // return.
    auto* image = static_cast<uint8_t*>(MEM_ALLOC(bytes.size()));
    std::memcpy(image, bytes.data(), bytes.size());
    std::string text;
    CConsoleCapture quiet(DebugConsole);
    // The chunks are walked only when the image was accepted.
    bool ok = GameData_SetImage(image, static_cast<uint32_t>(bytes.size()), text) && LoadGameChunks();
    if (error != nullptr) *error = ok ? "" : (text.empty() ? GameData_DamageText() : text);
    return ok;
}

void FontTest_Unload()
{
    // The fonts go first, while the image they came from still exists.
    Font_Clear();
    GameData_Free();
}

std::vector<uint8_t> FontTest_FaceBytes()
{
    std::ifstream in(TEST_FACE_PATH, std::ios::binary);
    // A face that cannot be opened gives an empty vector.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
