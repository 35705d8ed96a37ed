/*
 * Keeps the program's fonts in one shared table and turns requests for a font into an index in it.
 * Package fonts are placed at fixed slots by Font_LoadChunk; run-time fonts are built completely
 * outside the table and then appended or swapped in, with the table taking ownership. Sprite fonts
 * first need a UTF-8 map with one character per frame, drawn either from the package's code table
 * or from consecutive codes. Font_Clear readies the module for a load, and Font_Shutdown must come
 * last because it also ends FreeType.
 */
#include "assets/FontTable.h"

#include "assets/Font.h"
#include "assets/FontTrueType.h"
#include "base/NeverDestroyed.h"
#include "base/ResourceTable.h"
#include "data/package/GameImage.h"
#include "data/package/OffsetList.h"
#include "runtime/UTF8.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace
{
CResourceTable<CFontKW>& Table()
{
    // Built on the first call, so code that runs before the package is loaded can already ask for
    // a font.
    static NeverDestroyed<CResourceTable<CFontKW>> table;
    return *table;
}

// Holds meaningful codes only while HasCodeTable is true; clearing the fonts resets the flag and
// leaves these entries as they were.
uint16_t CodeTable[FONT_CODE_TABLE_ENTRIES];
bool HasCodeTable = false;

int AppendFont(CFontKW* font)
{
    char name[32];
    // Count is read before the add, so the name carries the index the appended font receives: with
    // 7 slots it becomes "__newfont7".
    std::snprintf(name, sizeof name, "__newfont%d", Table().Count());
    return Table().Add(font, name);
}

bool ReplaceFont(int index, std::unique_ptr<CFontKW> font)
{
    CResourceTable<CFontKW>& table = Table();
    if (!table.InRange(index)) return false;
    // A slot that holds a font goes through Replace, which is given no name; an empty slot has to
    // be set afresh, here with a null name. Ownership passes on at release, and the early return
    // above frees the new font.
    if (table.Exists(index)) return table.Replace(index, font.release());
    return table.Set(index, font.release(), nullptr);
}

std::unique_ptr<CFontKW> SpriteFont(int sprite, const char* map, bool proportional, int separation)
{
    auto font = std::make_unique<CFontKW>();
    font->InitFromSprite(sprite, map, proportional, separation);
    return font;
}

// The consecutive codes first, first + 1, ... one per frame of the sprite.
std::string ConsecutiveMap(int sprite, int first)
{
    const FontSpriteHooks& hooks = Font_SpriteHooks();
    const int frames =
        hooks.frameCount != nullptr && Font_SpriteExists(sprite) ? hooks.frameCount(sprite) : 0;
    std::string map;
    for (int i = 0; i < frames; ++i)
    {
        // A 16-bit code needs at most three bytes in UTF-8, so four suffice; the distance the
        // cursor has moved is the encoded length.
        char bytes[4] = {};
        char* cursor = bytes;
        UTF8EncodeChar(cursor, static_cast<uint16_t>(first + i));
        map.append(bytes, static_cast<size_t>(cursor - bytes));
    }
    return map;
}
} // namespace

void Font_Clear()
{
    Font_InitFreeType();
    Table().Clear();
    HasCodeTable = false;
}

bool Font_LoadChunk(const uint8_t* data, uint32_t size, const CImageView& image)
{
    CResourceTable<CFontKW>& table = Table();
    return OffsetList_Walk(
        image, image.OffsetOf(data), size,
        {.listDamage = "The game file is damaged: the font list does not fit its chunk.\n"},
        [&](uint32_t count)
        {
            // The slot list takes 4 bytes for the count and 4 per font; the table counts as
            // present when 512 bytes or more remain. With 10 fonts, a chunk of 600 bytes leaves
            // 556 and has one, while 500 bytes leave 456 and has none. The subtraction is
            // unsigned, so it relies on the list fitting the chunk.
            HasCodeTable = size - 4 - 4ull * count >= 2ull * FONT_CODE_TABLE_ENTRIES;
            if (HasCodeTable)
                std::memcpy(CodeTable, data + size - 2 * FONT_CODE_TABLE_ENTRIES, sizeof CodeTable);
            table.Reset(static_cast<int>(count));
        },
        [&](uint32_t i, uint32_t at) -> const char*
        {
            uint32_t nameOffset;
            const char* name =
                image.U32(at, nameOffset) ? (nameOffset == 0 ? "" : image.Text(nameOffset)) : nullptr;
            auto font = std::make_unique<CFontKW>();
            // The font enters the table after its record has been accepted; a refused one is freed
            // here and its slot is not set.
            if (name == nullptr || !font->LoadFromChunk(image, at))
                return "The game file is damaged: font %u does not fit the file.\n";
            table.Set(static_cast<int>(i), font.release(), name);
            return nullptr;
        });
}

bool Font_LoadChunk(uint32_t offset, uint32_t size)
{
    return GameData_ReadChunk(offset, size, Font_LoadChunk);
}

int Font_Count()
{
    return Table().Count();
}

bool Font_Exists(int index)
{
    return Table().Exists(index);
}

CFontKW* Font_Get(int index)
{
    return Table().Get(index);
}

const char* Font_GetName(int index)
{
    const char* name = Table().Name(index);
    return Font_Exists(index) && name != nullptr ? name : "<undefined>";
}

int Font_Find(const char* name)
{
    return Table().Find(name);
}

int Font_Add(const char* fileName, int size, bool bold, bool italic, int first, int last)
{
    auto font = std::make_unique<CFontKW>();
    font->InitTrueType(fileName, size, bold, italic, first, last);
    // A font is appended even when its file could not be opened, so an index by itself does not
    // prove that there are glyphs.
    return AppendFont(font.release());
}

int Font_AddSprite(int sprite, int first, bool proportional, int separation)
{
    const FontSpriteHooks& hooks = Font_SpriteHooks();
    const int frames =
        hooks.frameCount != nullptr && Font_SpriteExists(sprite) ? hooks.frameCount(sprite) : 0;
    // Here first is a position in the code table, not a character code. Font_ReplaceSprite
    // differs: it uses first as the code of frame 0.
    std::string map = Font_CodeTableMap(first, frames);
    return AppendFont(SpriteFont(sprite, map.c_str(), proportional, separation).release());
}

int Font_AddSpriteExt(int sprite, const char* map, bool proportional, int separation)
{
    return AppendFont(SpriteFont(sprite, map, proportional, separation).release());
}

bool Font_Replace(int index, const char* fileName, int size, bool bold, bool italic, int first, int last)
{
    // Tested before the font is built, so a bad index costs no file read.
    if (!Table().InRange(index)) return false;
    auto font = std::make_unique<CFontKW>();
    font->InitTrueType(fileName, size, bold, italic, first, last);
    return ReplaceFont(index, std::move(font));
}

bool Font_ReplaceSprite(int index, int sprite, int first, bool proportional, int separation)
{
    if (!Table().InRange(index)) return false;
    std::string map = ConsecutiveMap(sprite, first);
    return ReplaceFont(index, SpriteFont(sprite, map.c_str(), proportional, separation));
}

bool Font_ReplaceSpriteExt(int index, int sprite, const char* map, bool proportional, int separation)
{
    if (!Table().InRange(index)) return false;
    return ReplaceFont(index, SpriteFont(sprite, map, proportional, separation));
}

bool Font_Delete(int index)
{
    return Table().Delete(index);
}

bool Font_CodeTableEntry(int i, uint16_t* code)
{
    if (!HasCodeTable || i < 0 || i >= FONT_CODE_TABLE_ENTRIES) return false;
    *code = CodeTable[i];
    return true;
}

std::string Font_CodeTableMap(int first, int count)
{
    std::string map;
    for (int i = 0; i < count; ++i)
    {
        uint16_t code;
        // Stops at the first entry out of reach: first 250 with count 10 yields the six characters
        // of entries 250 to 255, and a negative first yields an empty map.
        if (!Font_CodeTableEntry(first + i, &code)) break;
        char bytes[4] = {};
        char* cursor = bytes;
        UTF8EncodeChar(cursor, code);
        map.append(bytes, static_cast<size_t>(cursor - bytes));
    }
    return map;
}

void Font_InitTextures() {}

void Font_FreeTextures()
{
    CResourceTable<CFontKW>& table = Table();
    for (int i = 0; i < table.Count(); ++i)
        if (CFontKW* font = table.Get(i)) font->FreeTexture();
}

void Font_Shutdown()
{
    // FreeType goes last because TrueType faces belong to its library and must not outlive it.
    Font_FreeTextures();
    Table().Clear();
    HasCodeTable = false;
    Font_DoneFreeType();
}
