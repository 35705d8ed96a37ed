/*
 * Maps small integer ids to texture records, with the image size and the pixel-to-coordinate
 * factors the drawers need. The creating functions take a free slot, mark it used and fill it from
 * the texture they make; freeing resets the slot so that its id can be given out again. A separate
 * copy of the package's page entries lets script handles be resolved by index, with each value
 * checked against the tables.
 */
#include "render/TextureTable.h"

#include "base/MemoryManager.h"
#include "render/Graphics.h"
#include "render/Surface.h"
#include "render/Texture.h"

#include <cstring>
#include <vector>

namespace
{
// An array of pointers to separately allocated entries. Growing it may move the array but not the
// entries, so a TextureEntry reference stays good while ids are added.
TextureEntry** Entries = nullptr;
int Count = 0;
std::vector<TexturePageEntry> Pages;

bool Valid(int id)
{
    return id >= 0 && id < Count && Entries[id] != nullptr && Entries[id]->inUse;
}

// Puts the slot back to its defaults and keeps the object for reuse. The texture is not freed
// here.
void Release(int id)
{
    if (id >= 0 && id < Count && Entries[id] != nullptr) *Entries[id] = TextureEntry();
}
} // namespace

// Returns the first unused slot, or grows the table by one. The slot is not marked, so the caller
// must set inUse before asking again or it will get the same id. With ids 0 to 2 and id 1 freed,
// the answer is 1; with all three in use it is 3.
int GR_Texture_Alloc_Id()
{
    for (int i = 0; i < Count; ++i)
        if (!Entries[i]->inUse) return i;
    MemoryManager::Resize(Entries, static_cast<size_t>(Count + 1) * sizeof(TextureEntry*), __FILE__,
                          __LINE__);
    Entries[Count] = new TextureEntry();
    return Count++;
}

int GR_Texture_Create_Blank(int width, int height, bool renderTarget)
{
    int id = GR_Texture_Alloc_Id();
    TextureEntry& e = *Entries[id];
    e.inUse = true;
    TextureRecord* r = Graphics::TextureCreate(width, height, 1, renderTarget ? 1 : 0, TEXKIND_A8R8G8B8);
    if (r == nullptr)
    {
        Release(id);
        return -1;
    }
    e.texture = r;
    e.width = static_cast<int16_t>(width);
    e.height = static_cast<int16_t>(height);
    // Taken from the record because its sides may have been rounded up: an image 100 wide in a
    // texture 128 wide needs 1/128 per pixel.
    e.inverseWidth = 1.0f / static_cast<float>(r->Width());
    e.inverseHeight = 1.0f / static_cast<float>(r->Height());
    return id;
}

// Gives an id to an existing record, which GR_Texture_Free will then free with it. The factors
// come from the size passed in, so coordinates run from 0 to 1 over that size.
int GR_Texture_Register(TextureRecord* record, int width, int height)
{
    int id = GR_Texture_Alloc_Id();
    TextureEntry& e = *Entries[id];
    e.inUse = true;
    e.texture = record;
    e.width = static_cast<int16_t>(width);
    e.height = static_cast<int16_t>(height);
    e.inverseWidth = width > 0 ? 1.0f / static_cast<float>(width) : 0;
    e.inverseHeight = height > 0 ? 1.0f / static_cast<float>(height) : 0;
    return id;
}

int GR_Texture_Create(int width, int height, const void* data, uint32_t byteSize)
{
    int id = GR_Texture_Alloc_Id();
    TextureEntry& e = *Entries[id];
    e.inUse = true;
    e.width = static_cast<int16_t>(width);
    e.height = static_cast<int16_t>(height);
    // Data of exactly width * height * 4 bytes is taken as plain pixels, anything else as a raw
    // blob or encoded image. For 64 by 64 that is 16384 bytes. The product is made in 64 bits so
    // that large sizes cannot wrap into a match.
    if (width > 0 && height > 0 &&
        static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4 == byteSize)
    {
        e.texture = Graphics::TextureCreateFromPixels(static_cast<const uint32_t*>(data), width, height);
        int pw = Texture_PowerOfTwo(width), ph = Texture_PowerOfTwo(height);
        e.inverseWidth = 1.0f / static_cast<float>(pw);
        e.inverseHeight = 1.0f / static_cast<float>(ph);
    }
    else
    {
        e.texture =
            Graphics::TextureCreateFromImage(static_cast<const uint8_t*>(data), byteSize, TEXKIND_A8R8G8B8);
        // Uses the size of the texture really made, or 1 when there is none, which keeps the
        // division finite. The id is returned either way.
        float w =
            e.texture != nullptr && e.texture->texture != 0 ? static_cast<float>(e.texture->Width()) : 1.0f;
        float h =
            e.texture != nullptr && e.texture->texture != 0 ? static_cast<float>(e.texture->Height()) : 1.0f;
        e.inverseWidth = 1.0f / w;
        e.inverseHeight = 1.0f / h;
    }
    return id;
}

// The image decides its own size. If no device texture is made, the id is still valid, with size 0
// and factors of 1.
int GR_Texture_Create_From_Page(const uint8_t* data, uint32_t byteSize, int, int)
{
    int id = GR_Texture_Alloc_Id();
    TextureEntry& e = *Entries[id];
    e.inUse = true;
    e.texture = Graphics::TextureCreateFromImage(data, byteSize, TEXKIND_A8R8G8B8);
    bool made = e.texture != nullptr && e.texture->texture != 0;
    int w = made ? e.texture->Width() : 0, h = made ? e.texture->Height() : 0;
    e.width = static_cast<int16_t>(w);
    e.height = static_cast<int16_t>(h);
    e.inverseWidth = made ? 1.0f / static_cast<float>(w) : 1.0f;
    e.inverseHeight = made ? 1.0f / static_cast<float>(h) : 1.0f;
    return id;
}

// Builds a white texture whose alpha comes from one byte per pixel: 0x80 becomes 0x80FFFFFF. Bytes
// beyond width * height are ignored.
int GR_Texture_Create_Alpha(int width, int height, const uint8_t* alpha, uint32_t byteSize)
{
    if (width < 1 || height < 1 || alpha == nullptr ||
        static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > byteSize)
        return -1;
    int id = GR_Texture_Create_Blank(width, height, false);
    if (id < 0) return -1;
    size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    uint32_t* pixels = static_cast<uint32_t*>(MemoryManager::Alloc(n * 4, __FILE__, __LINE__, false));
    for (size_t i = 0; i < n; ++i)
        pixels[i] = (static_cast<uint32_t>(alpha[i]) << 24) | 0xFFFFFFu;
    bool ok = Graphics::UploadTexture(Entries[id]->texture, 0, width, height, pixels);
    MemoryManager::Free(pixels);
    if (!ok)
    {
        GR_Texture_Free(id);
        return -1;
    }
    return id;
}

bool GR_Texture_Exists(int id)
{
    return Valid(id);
}

TextureRecord* GR_Texture_Get(int id)
{
    return Valid(id) ? Entries[id]->texture : nullptr;
}

TextureEntry* GR_Texture_Entry(int id)
{
    return Valid(id) ? Entries[id] : nullptr;
}

// The texture coordinate of the image's right edge, not a width in pixels: 100 pixels in a texture
// 128 wide give 0.78125. An invalid id gives 1.
float GR_Texture_Get_Width(int id)
{
    return Valid(id) ? Entries[id]->inverseWidth * Entries[id]->width : 1.0f;
}

float GR_Texture_Get_Height(int id)
{
    return Valid(id) ? Entries[id]->inverseHeight * Entries[id]->height : 1.0f;
}

// The texture must go before Release, which wipes the only pointer to it held here. Freeing the
// same id again does nothing, as the slot is no longer valid.
void GR_Texture_Free(int id)
{
    if (!Valid(id)) return;
    Graphics::FreeTexture(Entries[id]->texture);
    Release(id);
}

void GR_Texture_Flush() {}

// Deletes the slots only. Textures still in them are not freed, which is why GR_Texture_Free_All
// frees those first.
void GR_Texture_Free_Table()
{
    for (int i = 0; i < Count; ++i)
        delete Entries[i];
    MemoryManager::Free(Entries);
    Entries = nullptr;
    Count = 0;
}

void GR_Texture_Free_All()
{
    for (int i = 0; i < Count; ++i)
        if (Entries[i]->inUse) Graphics::FreeTexture(Entries[i]->texture);
    GR_Texture_Free_Table();
    Pages.clear();
    // The surfaces' textures went with the table.
    GR_Surface_Free_All();
}

int GR_Texture_Count()
{
    return Count;
}

// Replaces the whole table; a count of 0 or less empties it. Page pointers from earlier
// TextureHandle_Resolve calls must not be used afterwards.
void TextureHandle_SetPages(const TexturePageEntry* entries, int count)
{
    Pages.assign(entries, entries + (count > 0 ? count : 0));
}

// Index 5 gives 0x40000005; an index outside the table gives -1, which resolves to None.
int64_t TextureHandle_ForPage(int index)
{
    return index >= 0 && static_cast<size_t>(index) < Pages.size() ? TEXTURE_PAGE_HANDLE_BASE + index : -1;
}

ResolvedTextureHandle TextureHandle_Resolve(int64_t value)
{
    ResolvedTextureHandle r;
    // The range is checked on the 64-bit value before it is narrowed, so a huge number cannot wrap
    // round into a valid id.
    if (value >= 0 && value < Count && Valid(static_cast<int>(value)))
    {
        r.kind = TextureHandleKind::Id;
        r.id = static_cast<int>(value);
        return r;
    }
    if (value == -1)
    {
        r.kind = TextureHandleKind::None;
        return r;
    }
    int64_t index = value - TEXTURE_PAGE_HANDLE_BASE;
    if (value >= 16385 && index >= 0 && static_cast<uint64_t>(index) < Pages.size())
    {
        r.kind = TextureHandleKind::Page;
        r.page = &Pages[static_cast<size_t>(index)];
        // Copied from the entry without a check, so it can be -1 for an entry whose page is
        // missing.
        r.id = r.page->texture;
    }
    // A freed id or an unknown number ends here with the default kind, Invalid.
    return r;
}
