// The font table: every font by index with its name. Fonts of the package take the indices
// of their FONT slots; fonts made at run time are appended, named "__newfont" followed by
// their index, and a deleted font's index is never used again.
//
// Decisions:
// - The code table that sprite fonts take their characters from is the last 512 bytes of
//   FONT only when the chunk holds them after its slot list; otherwise the package has no
//   code table. font_add_sprite reads its entries first .. first + frames - 1 only inside
//   the table: a frame whose entry lies outside 0..255 (or in a table the package lacks)
//   gets no character, and the map ends there.
// - A FONT record that does not fit the image, or names a glyph outside it, is damage of the
//   file: the load stops with the damage reported.
#pragma once

#include <cstdint>
#include <string>

class CFontKW;
struct CImageView;

constexpr int FONT_CODE_TABLE_ENTRIES = 256;

// Starts FreeType (once) and destroys every font.
void Font_Clear();
// The FONT chunk. The loader's form reads the loaded game image.
bool Font_LoadChunk(const uint8_t* data, uint32_t size, const CImageView& image);
bool Font_LoadChunk(uint32_t offset, uint32_t size);

int Font_Count();
bool Font_Exists(int index);
CFontKW* Font_Get(int index);
// "<undefined>" for an index that holds no font.
const char* Font_GetName(int index);
int Font_Find(const char* name);

// The new index.
int Font_Add(const char* fileName, int size, bool bold, bool italic, int first, int last);
int Font_AddSprite(int sprite, int first, bool proportional, int separation);
int Font_AddSpriteExt(int sprite, const char* map, bool proportional, int separation);
// False when the index is out of range; the new font is complete before the old one goes.
bool Font_Replace(int index, const char* fileName, int size, bool bold, bool italic, int first, int last);
bool Font_ReplaceSprite(int index, int sprite, int first, bool proportional, int separation);
bool Font_ReplaceSpriteExt(int index, int sprite, const char* map, bool proportional, int separation);
bool Font_Delete(int index);

// The code table's entry i; false when the package has no such entry.
bool Font_CodeTableEntry(int i, uint16_t* code);
// The UTF-8 map of count characters from code table entry first on.
std::string Font_CodeTableMap(int first, int count);

void Font_InitTextures();
void Font_FreeTextures();
// Frees the textures, then every font and the table, then FreeType.
void Font_Shutdown();
