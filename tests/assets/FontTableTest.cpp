// The font table and the FONT chunk: package fonts with their glyph tables, damaged records,
// the code table, run-time fonts and their indices, and TrueType faces read with FreeType.
#include "FontTestSupport.h"

#include "app/GameData.h"
#include "assets/Font.h"
#include "assets/FontTable.h"
#include "base/Console.h"
#include "data/file/LoadSave.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include "base/MemoryManager.h"

namespace
{
class FontTable : public ::testing::Test
{
  protected:
    void TearDown() override { FontTest_Unload(); }
};

TEST_F(FontTable, PackageFontsKeepTheirSlotsFieldsAndGlyphs)
{
    ASSERT_TRUE(FontTest_Load(FontTestPackage()));
    ASSERT_EQ(Font_Count(), 2);
    CFontKW* f = Font_Get(0);
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(Font_GetName(0), "fnt_test");
    EXPECT_STREQ(f->GetFaceName(), "Test Face");
    EXPECT_EQ(f->GetSize(), 9);
    EXPECT_TRUE(f->GetBold());
    EXPECT_FALSE(f->GetItalic());
    EXPECT_EQ(f->GetFirst(), 32); // only the low 16 bits of the packed word
    EXPECT_EQ(f->GetLast(), 127);
    EXPECT_EQ(f->GlyphCount(), 4);
    EXPECT_EQ(f->TextHeight(), 8);
    const FontGlyph* b = f->FindGlyph('B');
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->x, 8);
    EXPECT_EQ(b->shift, 6);
    // A code without a glyph, below, between and above the table.
    EXPECT_EQ(f->FindGlyph(0), nullptr);
    EXPECT_EQ(f->FindGlyph('C'), nullptr);
    EXPECT_EQ(f->FindGlyph(0xFFFF), nullptr);
    const uint16_t text[] = {'A', 'x', ' ', 'B', 0};
    EXPECT_EQ(f->TextWidth(text), 18);
    TexturePageEntry entry;
    EXPECT_TRUE(f->GetEntry(&entry));
    EXPECT_EQ(entry.sourceWidth, 64);
    // The second font has no glyphs and no entry; the names are found lowest first.
    EXPECT_EQ(Font_Get(1)->GlyphCount(), 0);
    EXPECT_FALSE(Font_Get(1)->GetEntry(&entry));
    EXPECT_EQ(Font_Find("fnt_empty"), 1);
    EXPECT_EQ(Font_Find("fnt_none"), -1);
    EXPECT_STREQ(Font_GetName(7), "<undefined>");
    EXPECT_EQ(Font_Get(-1), nullptr);
}

TEST_F(FontTable, DamagedRecordsStopTheLoadAndNothingIsReadOutsideTheImage)
{
    // FONT chunks built by hand, each with one record at 24.
    auto chunkImage = [](const std::vector<uint32_t>& words)
    {
        std::vector<uint8_t> img(16 + words.size() * 4);
        std::memcpy(img.data(), "FORM", 4);
        const uint32_t body = static_cast<uint32_t>(img.size() - 8),
                       size = static_cast<uint32_t>(words.size() * 4);
        std::memcpy(img.data() + 4, &body, 4);
        std::memcpy(img.data() + 8, "FONT", 4);
        std::memcpy(img.data() + 12, &size, 4);
        std::memcpy(img.data() + 16, words.data(), size);
        return img;
    };
    // Record at 16 + 8 = 24: name 0, face 0, size, bold, italic, packed, last, entry, scales, count.
    const uint32_t one = 0x3F800000u;
    const std::vector<std::vector<uint32_t>> damaged = {
        {1, 24, 0, 0, 12, 0, 0, 32, 127, 0, one, one, 1, 0},           // glyph offset 0
        {1, 24, 0, 0, 12, 0, 0, 32, 127, 0, one, one, 1, 0xFFFFFF00u}, // glyph past the end
        {1, 24, 0, 0, 12, 0, 0, 32, 127, 0, one, one, 0x40000000u},    // glyph list past the end
        {1, 24, 0, 0, 12, 0, 0, 32, 127, 0xFFFFFFF0u, one, one, 0},    // entry past the end
        {1, 24, 0, 0, 12, 0, 0, 32},                                   // record cut short
        {0x40000000u},                                                 // slot list past the chunk
    };
    for (size_t i = 0; i < damaged.size(); ++i)
    {
        std::vector<uint8_t> img = chunkImage(damaged[i]);
        auto* block = static_cast<uint8_t*>(MEM_ALLOC(img.size()));
        std::memcpy(block, img.data(), img.size());
        std::string error;
        ASSERT_TRUE(GameData_SetImage(block, static_cast<uint32_t>(img.size()), error)) << error;
        EXPECT_FALSE(Font_LoadChunk(16, static_cast<uint32_t>(img.size() - 16))) << "case " << i;
        EXPECT_NE(std::string(GameData_DamageText()).find("font"), std::string::npos) << "case " << i;
        FontTest_Unload();
    }
    // A good record with a glyph whose kerning count runs past the image.
    {
        std::vector<uint32_t> words = {1, 24, 0, 0, 12, 0, 0, 32, 127, 0, one, one, 1, 16 + 4 * 14};
        words.insert(words.end(), {0x00000041u, 0, 0, 0xFFFF0000u}); // code 65, kerning 65535
        std::vector<uint8_t> img = chunkImage(words);
        auto* block = static_cast<uint8_t*>(MEM_ALLOC(img.size()));
        std::memcpy(block, img.data(), img.size());
        std::string error;
        ASSERT_TRUE(GameData_SetImage(block, static_cast<uint32_t>(img.size()), error)) << error;
        EXPECT_FALSE(Font_LoadChunk(16, static_cast<uint32_t>(img.size() - 16)));
        FontTest_Unload();
    }
}

TEST_F(FontTable, CodeTableIsReadOnlyWhenTheChunkHoldsIt)
{
    CPackageWriter p = FontTestPackage();
    p.fontCodeTable.assign(256, 0);
    for (int i = 0; i < 256; ++i)
        p.fontCodeTable[static_cast<size_t>(i)] = static_cast<uint16_t>(i == 65 ? 0x410 : i);
    ASSERT_TRUE(FontTest_Load(p));
    uint16_t code = 0;
    EXPECT_TRUE(Font_CodeTableEntry(65, &code));
    EXPECT_EQ(code, 0x410);
    EXPECT_FALSE(Font_CodeTableEntry(256, &code));
    EXPECT_FALSE(Font_CodeTableEntry(-1, &code));
    // Entries 254, 255 and then the end of the table: the map stops there.
    EXPECT_EQ(Font_CodeTableMap(254, 5), "\xC3\xBE\xC3\xBF");
    EXPECT_EQ(Font_CodeTableMap(64, 2), "@\xD0\x90");
    FontTest_Unload();

    // A FONT chunk of only a slot list holds no code table: nothing before the chunk is read.
    CPackageWriter bare;
    ASSERT_TRUE(FontTest_Load(bare));
    EXPECT_EQ(Font_Count(), 0);
    EXPECT_FALSE(Font_CodeTableEntry(0, &code));
    EXPECT_EQ(Font_CodeTableMap(0, 4), "");
}

TEST_F(FontTable, RunTimeFontsAppendAndDeletedIndicesStayEmpty)
{
    ASSERT_TRUE(FontTest_Load(FontTestPackage()));
    const int a = Font_Add("no such font file.ttf", 12, false, false, 32, 127);
    const int b = Font_Add("no such font file.ttf", 12, false, false, 32, 127);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 3);
    EXPECT_STREQ(Font_GetName(2), "__newfont2");
    EXPECT_TRUE(Font_Delete(2));
    EXPECT_FALSE(Font_Delete(2));
    EXPECT_FALSE(Font_Exists(2));
    EXPECT_STREQ(Font_GetName(2), "<undefined>");
    EXPECT_EQ(Font_Add("x.ttf", 12, false, false, 32, 127), 4);
    // A replacement keeps the slot's name; out of range it is refused.
    EXPECT_TRUE(Font_Replace(0, "x.ttf", 20, false, true, -5, 300));
    EXPECT_STREQ(Font_GetName(0), "fnt_test");
    EXPECT_EQ(Font_Get(0)->GetSize(), 20);
    EXPECT_EQ(Font_Get(0)->GetFirst(), 0);
    EXPECT_EQ(Font_Get(0)->GetLast(), 255);
    EXPECT_FALSE(Font_Replace(9, "x.ttf", 20, false, true, 32, 127));
    // Sprite fonts: no sprite exists until the sprite module installs its hooks.
    const int s = Font_AddSpriteExt(0, "ABC", true, 1);
    EXPECT_EQ(Font_Get(s)->GlyphCount(), 0);
    EXPECT_EQ(Font_Get(s)->GetSprite(), -1);
}

// A sprite of 5 frames, 10 x 12, whose frames' extents are 2..(4 + frame).
FontSpriteHooks FiveFrames()
{
    FontSpriteHooks h;
    h.exists = [](int s) { return s == 3; };
    h.frameCount = [](int) { return 5; };
    h.width = [](int) { return 10; };
    h.height = [](int) { return 12; };
    h.frameExtent = [](int, int frame, int* left, int* right)
    {
        *left = 2;
        *right = 4 + frame;
    };
    return h;
}

TEST_F(FontTable, SpriteFontsMapFramesToCodesAndMakeTheirSpace)
{
    FontSpriteHooks hooks = FiveFrames();
    FontSpriteHooks previous = Font_SetSpriteHooks(&hooks);
    CPackageWriter p = FontTestPackage();
    ASSERT_TRUE(FontTest_Load(p));
    // Entries 10 to 14 of the code table (the writer's table is the identity).
    CFontKW* f = Font_Get(Font_AddSprite(3, 10, true, 1));
    ASSERT_EQ(f->GlyphCount(), 6);
    EXPECT_EQ(f->Glyph(0).code, 10);
    EXPECT_EQ(f->FindGlyph(14)->width, 4); // the frame index
    EXPECT_EQ(f->FindGlyph(14)->shift, 1 + 8 - 2);
    EXPECT_EQ(f->FindGlyph(14)->offset, -2);
    EXPECT_EQ(f->FindGlyph(32)->shift, 7); // the widest shift
    EXPECT_EQ(f->TextHeight(), 12);
    EXPECT_EQ(f->GetFirst(), 10);
    EXPECT_EQ(f->GetLast(), 16);
    // Consecutive codes from first for the replacement; not proportional: the sprite width.
    ASSERT_TRUE(Font_ReplaceSprite(Font_Count() - 1, 3, 65, false, 0));
    f = Font_Get(Font_Count() - 1);
    EXPECT_NE(f->FindGlyph('E'), nullptr);
    EXPECT_EQ(f->FindGlyph('F'), nullptr);
    EXPECT_EQ(f->FindGlyph('A')->shift, 10);
    // A map longer than the frames is cut; its space was cut with it, so there is none.
    f = Font_Get(Font_AddSpriteExt(3, "abcde ", true, 0));
    EXPECT_EQ(f->GlyphCount(), 5);
    EXPECT_EQ(f->FindGlyph(' '), nullptr);
    // An empty map: only the added space, advancing by the lowest shift.
    f = Font_Get(Font_AddSpriteExt(3, "", true, 0));
    ASSERT_EQ(f->GlyphCount(), 1);
    EXPECT_EQ(f->FindGlyph(' ')->shift, -999);
    Font_SetSpriteHooks(&previous);
}

class TrueTypeFonts : public FontTable
{
  protected:
    ScratchFolder folder;
    void SetUp() override
    {
        std::vector<uint8_t> face = FontTest_FaceBytes();
        ASSERT_FALSE(face.empty()) << "fonts-dejavu-core is not installed";
        folder.Write("face.ttf", std::string(face.begin(), face.end()));
        folder.Write("broken.ttf", std::string("not a font at all, just some bytes"));
        LoadSave_SetProgramDirectory(folder.Path().c_str());
        LoadSave_SetWorkingDirectory(folder.Path().c_str());
        Font_Clear();
    }
    void TearDown() override
    {
        FontTable::TearDown();
        LoadSave_SetProgramDirectory("");
    }
};

TEST_F(TrueTypeFonts, FaceGivesOneGlyphPerMappedCharacterAndASpaceFirst)
{
    CConsoleCapture console(DebugConsole);
    const int index = Font_Add("face.ttf", 12, true, false, 64, 90);
    CFontKW* f = Font_Get(index);
    ASSERT_GT(f->GlyphCount(), 300);
    EXPECT_EQ(f->GetFirst(), 64);
    EXPECT_EQ(f->GetLast(), 90);
    EXPECT_STREQ(f->GetFaceName(), "face.ttf");
    EXPECT_EQ(f->GetTexelBias(), 0);
    // The face maps the space too: two glyphs of code 32, with the same advance.
    EXPECT_EQ(f->Glyph(0).code, 32);
    EXPECT_EQ(f->Glyph(1).code, 32);
    EXPECT_EQ(f->Glyph(0).shift, f->Glyph(1).shift);
    const FontGlyph* a = f->FindGlyph('A');
    ASSERT_NE(a, nullptr);
    EXPECT_GT(a->shift, 5);
    EXPECT_GT(f->TextHeight(), 12);
    EXPECT_EQ(console.Text().find("FreeType ::"), std::string::npos) << console.Text();
}

TEST_F(TrueTypeFonts, MissingAndDamagedFilesGiveFontsWithoutGlyphs)
{
    struct Case
    {
        const char* file;
        const char* message;
    };
    const Case cases[] = {
        {"missing.ttf", "FreeType :: unable to find font file missing.ttf\n"},
        {"broken.ttf", "Unable to open font file broken.ttf\n"},
        {"../../etc/passwd", "unable to find font file ../../etc/passwd\n"},
        {"No Such Family Anywhere", "unable to find font file No Such Family Anywhere\n"},
    };
    for (const Case& c : cases)
    {
        CConsoleCapture console(DebugConsole);
        CFontKW* f = Font_Get(Font_Add(c.file, 12, false, false, 32, 127));
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->GlyphCount(), 0) << c.file;
        EXPECT_EQ(f->GetTextureId(), -1);
        EXPECT_NE(console.Text().find(c.message), std::string::npos) << console.Text();
    }
    // A size FreeType refuses is the size message.
    CConsoleCapture console(DebugConsole);
    EXPECT_EQ(Font_Get(Font_Add("face.ttf", 0, false, false, 32, 127))->GlyphCount(), 0);
    EXPECT_NE(console.Text().find("Unable to set font pixel size"), std::string::npos) << console.Text();
}

TEST_F(TrueTypeFonts, AFamilyNameFindsTheInstalledFace)
{
    CConsoleCapture console(DebugConsole);
    CFontKW* f = Font_Get(Font_Add("DejaVu Sans", 12, false, false, 32, 127));
    EXPECT_GT(f->GlyphCount(), 300) << console.Text();
}
} // namespace
