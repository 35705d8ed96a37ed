// Font resources: the glyph tables text is drawn from. One class serves the fonts of the
// package (glyph rectangles on a texture page), TrueType fonts added at run time (glyphs
// rendered on demand into the font's glyph cache), sprite fonts (one frame per glyph) and
// the built-in font used whenever no valid font is selected.
//
// Decisions:
// - Package glyph records are copied out of the image when the FONT chunk is read, each
//   checked against the image first; their kerning pairs are walked over (nothing draws or
//   measures with them). A glyph offset of 0, or a record outside the image, is damage.
// - Glyph tables are searched by binary search over the codes; a code without a glyph
//   gives null and is never looked for outside the table.
// - A sprite font reaches sprites only through `FontSpriteHooks`, which start at the sprite
//   table.
// - The texture-page entry of a package font is read from the image when a line is drawn,
//   because texture ids are patched into the entries after FONT has been read.
#pragma once

#include "render/TextureTable.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct FontGlyph
{
    uint16_t code = 0; // UTF-16 code unit
    int16_t x = 0;     // in the font's entry (package, built-in) or the atlas (TrueType)
    int16_t y = 0;     // x = y = -1: a TrueType glyph not in the cache
    int16_t width = 0; // a sprite font: the frame index
    int16_t height = 0;
    int16_t shift = 0;  // pen advance after the glyph
    int16_t offset = 0; // the glyph's left edge relative to the pen
};

// What a sprite font asks of sprites. The default is the sprite table (SpriteFontHooks.h);
// tests may install their own.
struct FontSpriteHooks
{
    bool (*exists)(int sprite) = nullptr;
    int (*frameCount)(int sprite) = nullptr;
    int (*width)(int sprite) = nullptr;
    int (*height)(int sprite) = nullptr;
    // The frame's horizontal extent, for proportional fonts.
    void (*frameExtent)(int sprite, int frame, int* left, int* right) = nullptr;
    // The frame drawn with its origin at (x, y); angle in degrees.
    void (*draw)(int sprite, int frame, float x, float y, float xscale, float yscale, float angle,
                 uint32_t colour, float alpha) = nullptr;
    // A part of the frame with four corner colours; angle in degrees.
    void (*drawGeneral)(int sprite, int frame, float left, float top, float width, float height, float x,
                        float y, float xscale, float yscale, float angle, uint32_t c1, uint32_t c2,
                        uint32_t c3, uint32_t c4, float alpha) = nullptr;
};
// Installs hooks (null: the default); returns the previous ones.
FontSpriteHooks Font_SetSpriteHooks(const FontSpriteHooks* hooks);
const FontSpriteHooks& Font_SpriteHooks();
bool Font_SpriteExists(int sprite);

class CGlyphCache;
struct CImageView;

class CFontKW
{
  public:
    CFontKW();
    virtual ~CFontKW();
    CFontKW(const CFontKW&) = delete;
    CFontKW& operator=(const CFontKW&) = delete;

    // Frees the face, the file bytes, the cache and the texture; back to the defaults.
    void Clear();
    // A FONT record at offset of image. False when the record or a glyph of it does not
    // fit the image (the font is then cleared).
    bool LoadFromChunk(const CImageView& image, uint32_t offset);
    // A TrueType font (glyphs rendered on demand); a file that cannot be read or set up
    // leaves the font without glyphs.
    void InitTrueType(const char* fileName, int size, bool bold, bool italic, int first, int last);
    // A sprite font over the frames of sprite, one code of map (UTF-8) per frame.
    void InitFromSprite(int sprite, const char* map, bool proportional, int separation);
    // The built-in font: codes 32 + j take row j of table (x, y, width, height bytes).
    void InitBuiltIn(const uint8_t (*table)[4], int count, int first, int last, int texture, int textureWidth,
                     int textureHeight);

    // The glyph of code (rendered into the cache first when it is not there), or null.
    const FontGlyph* FindGlyph(uint16_t code);
    int GetGlyphShift(uint16_t code);
    // Sum of the shifts of the characters that have a glyph; unscaled.
    int TextWidth(const uint16_t* text);
    int TextHeight() const { return m_LineHeight; }

    const char* GetFaceName() const { return m_FaceName; }
    int GetSize() const { return m_Size; }
    bool GetBold() const { return m_Bold; }
    bool GetItalic() const { return m_Italic; }
    int GetFirst() const { return m_First; }
    int GetLast() const { return m_Last; }
    int GetSprite() const { return m_Sprite; }
    int GetTextureId() const { return m_Texture; }
    // font_get_texture: the page handle of a package font's entry, else the texture id or -1.
    int64_t GetTexture() const;
    float GetXScale() const { return m_XScale; }
    float GetYScale() const { return m_YScale; }
    float GetTexelBias() const { return m_TexelBias; }
    // The font's page entry (package and built-in fonts), copied; false when it has none.
    bool GetEntry(TexturePageEntry* entry) const;
    bool HasEntry() const { return m_EntryBytes != nullptr || m_OwnEntry; }
    int GlyphCount() const { return static_cast<int>(m_Glyphs.size()); }
    const FontGlyph& Glyph(int i) const { return m_Glyphs[static_cast<size_t>(i)]; }
    CGlyphCache* Cache() const { return m_Cache; }
    // Frees the texture id and forgets it.
    void FreeTexture();

    // Line drawers (Text*.cpp): 16-bit text of one line, pen from (x, y); colours 0xBBGGRR.
    void Draw(float x, float y, const uint16_t* text, uint32_t colour, float alpha);
    void DrawTransformed(float x, float y, const uint16_t* text, float xscale, float yscale, float angle,
                         uint32_t colour, float alpha);
    void DrawColour(float x, float y, const uint16_t* text, uint32_t c1, uint32_t c2, uint32_t c3,
                    uint32_t c4, float alpha);
    void DrawColourTransformed(float x, float y, const uint16_t* text, float xscale, float yscale,
                               float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);

  private:
    void LoadTrueType();
    void SortGlyphs();
    void UpdateLineHeight();
    // The texture the line drawers use and its entry (if any); false when the font has none.
    bool DrawTexture(int* texture, TexturePageEntry* entry) const;

    char* m_FaceName = nullptr;
    int m_Size = 12;
    bool m_Bold = false, m_Italic = false;
    int m_First = 32, m_Last = 128;
    int m_Sprite = -1;
    int m_LineHeight = 0;
    int m_Texture = -1;
    const uint8_t* m_EntryBytes = nullptr; // a package font's entry inside the image
    bool m_OwnEntry = false;               // the built-in font's entry
    TexturePageEntry m_Entry{};
    std::vector<FontGlyph> m_Glyphs;
    float m_XScale = 1.0f, m_YScale = 1.0f;
    float m_TexelBias = 0.5f;
    uint8_t* m_FaceBytes = nullptr;
    int m_FaceSize = 0;
    CGlyphCache* m_Cache = nullptr;
};
