/*
 * Builds fonts from three sources, a package record, the frames of a sprite or a built-in table,
 * and answers glyph and texture questions about them. Each source starts with Clear and fills the
 * same glyph list, which has to be in ascending code order because FindGlyph searches it by
 * halves. Text is measured through FindGlyph, which also tells the glyph cache, if there is one,
 * that a glyph is wanted. Drawing asks DrawTexture, which prefers a page entry and falls back on a
 * plain texture handle. Sprites are reached only through a replaceable set of hooks.
 */
#include "assets/Font.h"

#include "assets/GlyphCache.h"
#include "assets/SpriteFontHooks.h"
#include "base/MemoryManager.h"
#include "data/package/GameImage.h"
#include "data/package/ImageView.h"
#include "render/TextureTable.h"
#include "runtime/UTF8.h"

#include <algorithm>
#include <cstring>

namespace
{
// Shared by all fonts, so replacing the hooks affects each later InitFromSprite.
FontSpriteHooks SpriteHooks = SpriteFont_TableHooks();

// Record layout of FONT (offsets inside a record) and of a glyph.
constexpr uint32_t FONT_RECORD_GLYPHS = 44;
constexpr uint32_t GLYPH_RECORD_SIZE = 16;
constexpr int LOWEST_SHIFT = -999; // the widest shift before any glyph is seen

// No bounds check: the caller must have tested the range with Has. The copy is used because the
// offset may be odd.
int16_t I16At(const CImageView& image, uint64_t offset)
{
    int16_t v;
    std::memcpy(&v, image.base + offset, 2);
    return v;
}
} // namespace

// Returns the hooks that were in force, so a caller can put them back later. Null goes back to the
// sprite table's own.
FontSpriteHooks Font_SetSpriteHooks(const FontSpriteHooks* hooks)
{
    FontSpriteHooks previous = SpriteHooks;
    SpriteHooks = hooks != nullptr ? *hooks : SpriteFont_TableHooks();
    return previous;
}

const FontSpriteHooks& Font_SpriteHooks()
{
    return SpriteHooks;
}

bool Font_SpriteExists(int sprite)
{
    return SpriteHooks.exists != nullptr && SpriteHooks.exists(sprite);
}

CFontKW::CFontKW()
{
    Clear();
}

CFontKW::~CFontKW()
{
    Clear();
}

// The constructor calls this too, so the pointers must already be null from their declarations
// when it runs.
void CFontKW::Clear()
{
    MEM_FREE(m_FaceName);
    m_FaceName = nullptr;
    if (m_Cache != nullptr)
    {
        m_Cache->Free();
        delete m_Cache;
        m_Cache = nullptr;
    }
    MEM_FREE(m_FaceBytes);
    m_FaceBytes = nullptr;
    m_FaceSize = 0;
    FreeTexture();
    m_Glyphs.clear();
    m_EntryBytes = nullptr;
    m_OwnEntry = false;
    m_Size = 12;
    m_Bold = m_Italic = false;
    m_First = 32;
    m_Last = 128;
    m_XScale = m_YScale = 1.0f;
    m_TexelBias = 0.5f;
    m_Sprite = -1;
    m_LineHeight = 0;
}

void CFontKW::FreeTexture()
{
    // The glyph cache owns a TrueType font's texture; anything else the font was given.
    if (m_Cache != nullptr)
    {
        m_Cache->FreeTexture();
        m_Texture = -1;
        return;
    }
    if (m_Texture >= 0) GR_Texture_Free(m_Texture);
    m_Texture = -1;
}

// The fixed fields are read into locals first, so a record that is cut short leaves the font
// empty. Later failures call Clear again, so no half-filled font remains.
bool CFontKW::LoadFromChunk(const CImageView& image, uint32_t offset)
{
    Clear();
    uint32_t nameOffset, faceOffset, packed, entryOffset;
    int32_t size, bold, italic, last, count;
    float xscale, yscale;
    if (!image.U32(offset, nameOffset) || !image.U32(offset + 4, faceOffset) ||
        !image.I32(offset + 8, size) || !image.I32(offset + 12, bold) || !image.I32(offset + 16, italic) ||
        !image.U32(offset + 20, packed) || !image.I32(offset + 24, last) ||
        !image.U32(offset + 28, entryOffset) || !image.F32(offset + 32, xscale) ||
        !image.F32(offset + 36, yscale) || !image.I32(offset + 40, count))
        return false;
    // Computed in 64 bits, so an offset near the 32-bit limit cannot wrap past the check. With a
    // record at 1000 and 3 glyphs, the list covers bytes 1044 to 1055.
    const uint64_t list = static_cast<uint64_t>(offset) + FONT_RECORD_GLYPHS;
    if (count < 0 || !image.Has(list, 4ull * static_cast<uint32_t>(count))) return false;
    if (entryOffset != 0)
    {
        if (!image.Has(entryOffset, sizeof(TexturePageEntry))) return false;
        // A pointer into the loaded image, not a copy, so the image must outlive the font.
        m_EntryBytes = image.base + entryOffset;
    }
    m_Size = size;
    m_Bold = bold != 0;
    m_Italic = italic != 0;
    // Only the low 16 bits hold the first code.
    m_First = static_cast<int>(packed & 0xFFFF);
    m_Last = last;
    m_XScale = xscale;
    m_YScale = yscale;
    m_Glyphs.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
    {
        const uint32_t at = image.U32At(list + 4ull * static_cast<uint32_t>(i));
        // The record and its kerning pairs lie in the image; the pairs themselves are not kept.
        if (at == 0 || !image.Has(at, GLYPH_RECORD_SIZE)) return Clear(), false;
        // Read as unsigned, so a count above 32767 does not turn negative. Two pairs need 16 + 8 =
        // 24 bytes from the start of the glyph.
        const uint16_t kerning = static_cast<uint16_t>(I16At(image, at + 14));
        if (!image.Has(at + GLYPH_RECORD_SIZE, 4ull * kerning)) return Clear(), false;
        FontGlyph& g = m_Glyphs[static_cast<size_t>(i)];
        // The glyphs keep the order of the record and are not sorted here, so the record must list
        // them by ascending code.
        g.code = static_cast<uint16_t>(I16At(image, at));
        g.x = I16At(image, at + 2);
        g.y = I16At(image, at + 4);
        g.width = I16At(image, at + 6);
        g.height = I16At(image, at + 8);
        g.shift = I16At(image, at + 10);
        g.offset = I16At(image, at + 12);
    }
    UpdateLineHeight();
    if (faceOffset != 0)
    {
        const char* face = image.Text(faceOffset);
        if (face == nullptr) return Clear(), false;
        m_FaceName = MEM_STRDUP(face);
    }
    return true;
}

// Character j of the map is shown by frame j of the sprite. The font has no texture of its own: it
// keeps the sprite's index and one glyph per character.
void CFontKW::InitFromSprite(int sprite, const char* map, bool proportional, int separation)
{
    Clear();
    if (!Font_SpriteExists(sprite)) return;
    m_Sprite = sprite;
    const int frames = SpriteHooks.frameCount != nullptr ? std::max(SpriteHooks.frameCount(sprite), 0) : 0;
    const int width = SpriteHooks.width != nullptr ? SpriteHooks.width(sprite) : 0;
    const int height = SpriteHooks.height != nullptr ? SpriteHooks.height(sprite) : 0;

    std::vector<uint16_t> codes;
    bool hasSpace = false;
    for (const char* p = map != nullptr ? map : ""; *p != 0;)
    {
        const uint16_t c = UTF8DecodeChar(p);
        hasSpace = hasSpace || c == 32;
        codes.push_back(c);
    }
    // Characters without a frame are dropped: a map of 30 with 26 frames keeps the first 26.
    if (codes.size() > static_cast<size_t>(frames)) codes.resize(static_cast<size_t>(frames));
    const bool addedSpace = !hasSpace;
    if (addedSpace) codes.push_back(32);

    int widest = LOWEST_SHIFT;
    m_Glyphs.resize(codes.size());
    for (size_t j = 0; j < codes.size(); ++j)
    {
        int left = 0, right = width;
        // An added space can stand past the last frame, so the range is tested before the hook is
        // asked. Otherwise the full sprite width is used.
        if (static_cast<int>(j) < frames && proportional && SpriteHooks.frameExtent != nullptr)
            SpriteHooks.frameExtent(sprite, static_cast<int>(j), &left, &right);
        FontGlyph& g = m_Glyphs[j];
        g.code = codes[j];
        g.x = g.y = 0;
        // For sprite fonts the width field holds the frame number, which keeps the link to the
        // frame after the glyphs are sorted.
        g.width = static_cast<int16_t>(j);
        g.height = static_cast<int16_t>(height);
        // With separation 2 and a frame whose extent runs from 3 to 11, the shift is 10 and the
        // offset -3, which takes away the empty left edge.
        g.shift = static_cast<int16_t>(separation + right - left);
        g.offset = static_cast<int16_t>(-left);
        if (g.code != 32) widest = std::max(widest, static_cast<int>(g.shift));
    }
    UpdateLineHeight();
    // An added space is as wide as the widest other glyph. This must come before the sort, while
    // the space is still last.
    if (addedSpace) m_Glyphs.back().shift = static_cast<int16_t>(widest);
    SortGlyphs();
    m_First = m_Glyphs.front().code;
    m_Last = m_First + static_cast<int>(m_Glyphs.size());
}

// Each table row is x, y, width and height. Codes count up from first, so the list is in order
// without sorting.
void CFontKW::InitBuiltIn(const uint8_t (*table)[4], int count, int first, int last, int texture,
                          int textureWidth, int textureHeight)
{
    Clear();
    m_FaceName = MEM_STRDUP("debug");
    m_Size = 10;
    m_First = first;
    m_Last = last;
    m_Glyphs.resize(static_cast<size_t>(std::max(count, 0)));
    for (int j = 0; j < count; ++j)
    {
        FontGlyph& g = m_Glyphs[static_cast<size_t>(j)];
        g.code = static_cast<uint16_t>(first + j);
        g.x = table[j][0];
        g.y = table[j][1];
        g.width = table[j][2];
        g.height = table[j][3];
        g.shift = g.width;
        g.offset = 0;
    }
    UpdateLineHeight();
    // The entry covers the whole texture, so glyph positions are plain texture positions.
    m_OwnEntry = true;
    m_Entry = TexturePageEntry{0,
                               0,
                               static_cast<int16_t>(textureWidth),
                               static_cast<int16_t>(textureHeight),
                               0,
                               0,
                               static_cast<int16_t>(textureWidth),
                               static_cast<int16_t>(textureHeight),
                               static_cast<int16_t>(textureWidth),
                               static_cast<int16_t>(textureHeight),
                               static_cast<int16_t>(texture)};
    // The font takes the texture over: FreeTexture will release it.
    m_Texture = texture;
}

// The sort is stable, so characters given twice keep their order in the map.
void CFontKW::SortGlyphs()
{
    std::stable_sort(m_Glyphs.begin(), m_Glyphs.end(),
                     [](const FontGlyph& a, const FontGlyph& b) { return a.code < b.code; });
}

void CFontKW::UpdateLineHeight()
{
    m_LineHeight = 0;
    for (const FontGlyph& g : m_Glyphs)
        m_LineHeight = std::max(m_LineHeight, static_cast<int>(g.height));
}

const FontGlyph* CFontKW::FindGlyph(uint16_t code)
{
    // Both ends are inclusive; an empty list starts with hi = -1 and gives null at once.
    int lo = 0, hi = static_cast<int>(m_Glyphs.size()) - 1;
    while (lo <= hi)
    {
        const int mid = lo + (hi - lo) / 2;
        FontGlyph& g = m_Glyphs[static_cast<size_t>(mid)];
        if (g.code == code)
        {
            // The cache is told before the glyph is returned, so callers read the fields after it
            // has had its turn.
            if (m_Cache != nullptr) m_Cache->Use(&g);
            return &g;
        }
        if (code < g.code)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return nullptr;
}

int CFontKW::GetGlyphShift(uint16_t code)
{
    const FontGlyph* g = FindGlyph(code);
    return g != nullptr ? g->shift : 0;
}

// Adds up the shifts to the terminating 0; characters without a glyph add nothing. Shifts of 8 and
// 10 with an unknown character between them give 18.
int CFontKW::TextWidth(const uint16_t* text)
{
    int width = 0;
    if (text == nullptr) return 0;
    for (; *text != 0; ++text)
        width += GetGlyphShift(*text);
    return width;
}

bool CFontKW::GetEntry(TexturePageEntry* entry) const
{
    if (m_OwnEntry)
    {
        *entry = m_Entry;
        return true;
    }
    if (m_EntryBytes == nullptr) return false;
    std::memcpy(entry, m_EntryBytes, sizeof(TexturePageEntry));
    return true;
}

int64_t CFontKW::GetTexture() const
{
    if (m_EntryBytes == nullptr) return m_Texture;
    // The script handle of a package entry is its index in the page table.
    const CImageView img = GameData_View();
    // An entry below the image's base cannot belong to the image now loaded, and the subtraction
    // below would be meaningless.
    if (img.base == nullptr || m_EntryBytes < img.base) return -1;
    const auto at = static_cast<uint64_t>(m_EntryBytes - img.base);
    for (uint32_t i = 0; TexturePageTableSize != 0 && i < img.U32At(TexturePageTableOffset); ++i)
        if (img.U32At(TexturePageTableOffset + 4 + 4 * i) == at)
            return TextureHandle_ForPage(static_cast<int>(i));
    return -1;
}

// When the answer comes from the plain handle, the entry is left unwritten. A sprite font has
// neither, so it gives false.
bool CFontKW::DrawTexture(int* texture, TexturePageEntry* entry) const
{
    if (GetEntry(entry))
    {
        *texture = entry->texture;
        return true;
    }
    *texture = m_Texture;
    return m_Texture >= 0;
}
