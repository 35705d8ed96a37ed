// The texture-id table: every picture is named by a small id that maps to a device
// texture, the size of the image in it and the factors from pixels to texture
// coordinates. Freed ids are handed out again, lowest first.
//
// Texture pages of the package are decoded (PNG, also JPEG and GIF) into textures of exactly
// their size; a page's bytes end at the next page's data or the chunk's end. A TPAG entry naming
// a missing page gets the texture -1. Script texture handles are texture ids or 0x40000000 plus
// a page-entry index, both checked against their tables.
#pragma once

#include <cstdint>

struct TextureRecord;

struct TextureEntry
{
    TextureRecord* texture = nullptr;
    int16_t width = 0, height = 0;
    float inverseWidth = 0, inverseHeight = 0;
    bool inUse = false;
};

// A rectangle of a texture page (the 22-byte records of the package, little-endian).
struct TexturePageEntry
{
    int16_t sourceX, sourceY, sourceWidth, sourceHeight;
    int16_t targetX, targetY, targetWidth, targetHeight;
    int16_t boundingWidth, boundingHeight;
    int16_t texture;
};
static_assert(sizeof(TexturePageEntry) == 22);

int GR_Texture_Alloc_Id();
int GR_Texture_Create_Blank(int width, int height, bool renderTarget);
int GR_Texture_Register(TextureRecord* record, int width, int height);
int GR_Texture_Create(int width, int height, const void* data, uint32_t byteSize);
int GR_Texture_Create_From_Page(const uint8_t* data, uint32_t byteSize, int unused, int flags);
int GR_Texture_Create_Alpha(int width, int height, const uint8_t* alpha, uint32_t byteSize);
bool GR_Texture_Exists(int id);
TextureRecord* GR_Texture_Get(int id);
// The entry of a valid id, or null; the drawers write the sizes of an empty entry back into it.
TextureEntry* GR_Texture_Entry(int id);
float GR_Texture_Get_Width(int id);
float GR_Texture_Get_Height(int id);
void GR_Texture_Free(int id);
void GR_Texture_Flush();
void GR_Texture_Free_Table();
void GR_Texture_Free_All();
int GR_Texture_Count();
int GR_White_Texture();

// Script texture values. A value that is a valid id is that texture; -1 is none; an
// entry reference is 0x40000000 plus the entry's index in the package's page table,
// checked against the table, so no number from a script is ever taken as an address.
constexpr int64_t TEXTURE_PAGE_HANDLE_BASE = 0x40000000;
enum class TextureHandleKind
{
    None,
    Id,
    Page,
    Invalid
};
struct ResolvedTextureHandle
{
    TextureHandleKind kind = TextureHandleKind::Invalid;
    int id = -1;                            // the texture id (of the page for a page entry)
    const TexturePageEntry* page = nullptr; // the entry, for Page
};
ResolvedTextureHandle TextureHandle_Resolve(int64_t value);
// The table of the package's page entries the handles index: count entries, copied.
void TextureHandle_SetPages(const TexturePageEntry* entries, int count);
int64_t TextureHandle_ForPage(int index);
