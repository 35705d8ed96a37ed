// The glyph cache of a TrueType font: one 512 x 512 atlas texture cut into equal cells,
// reused first in, first out. A glyph is rendered into a cell when it is first needed for
// drawing or measuring; its cell is taken back when every other cell has been used since.
//
// Decisions:
// - A glyph bitmap is clipped to its cell (and so never written outside the atlas): a glyph
//   wider than the cell, or reaching above its top or below its bottom, loses what does
//   not fit.
// - 2-bit and 4-bit grey bitmaps scale their levels to the full alpha range (level x 85 and
//   level x 17), like the 1-bit and 8-bit modes, so their strongest level is opaque.
// - A cell whose glyph was handed out since the last forced flush is reused only after the
//   vertex batch has been flushed, so quads still waiting in the batch draw the pixels they
//   were made for (one line may need more uncached glyphs than there are cells).
// - A face whose cells are so large that fewer than two fit the atlas gets no cache: its
//   glyphs measure as usual but draw nothing, and the console says so.
// - Without a device there is no atlas: glyphs keep x = y = -1 and draw nothing.
#pragma once

#include <cstdint>
#include <vector>

struct FontGlyph;
struct FT_FaceRec_;
struct TextureRecord;

constexpr int GLYPH_ATLAS_SIZE = 512;
constexpr int GLYPH_CELL_GAP = 2;

class CGlyphCache
{
  public:
    CGlyphCache() = default;
    ~CGlyphCache();
    CGlyphCache(const CGlyphCache&) = delete;
    CGlyphCache& operator=(const CGlyphCache&) = delete;

    // The cells for the face's size metrics; the cache owns the face from now on, also when
    // it fails. False (and no cells) when fewer than two fit or the atlas cannot be made.
    bool Init(int atlasWidth, int atlasHeight, FT_FaceRec_* face);
    // The glyph is about to be drawn or measured: renders it into a cell first when it is
    // not in the cache.
    void Use(FontGlyph* glyph);
    // Puts the glyph's pixels into the next cell to reuse and uploads that cell.
    void Render(FontGlyph* glyph);
    // Frees the cells; every glyph they held goes back to x = y = -1.
    void Free();
    void FreeTexture();

    int TextureId() const { return m_TextureId; }
    int CellCount() const { return static_cast<int>(m_Cells.size()); }
    int CellWidth() const { return m_CellWidth; }
    int CellHeight() const { return m_CellHeight; }
    // Cells rendered so far (for tests and the benchmark).
    int RenderCount() const { return m_Renders; }

    // The cell count for an atlas and a cell size.
    static int CellsFor(int atlasWidth, int atlasHeight, int cellWidth, int cellHeight);

  private:
    struct Cell
    {
        int next = -1, previous = -1; // towards the tail, towards the head
        FontGlyph* glyph = nullptr;
        int x = 0, y = 0;
        bool handedOut = false; // the glyph was used since the last forced flush
    };
    void MoveToHead(int cell);
    void ClearCell(const Cell& cell);
    void CopyBitmap(const Cell& cell);

    std::vector<Cell> m_Cells;
    int m_Head = -1, m_Tail = -1;
    TextureRecord* m_Texture = nullptr;
    int m_TextureId = -1;
    FT_FaceRec_* m_Face = nullptr;
    int m_CellWidth = 0, m_CellHeight = 0;
    int m_Columns = 0; // cells in a row of the atlas
    int m_AtlasWidth = 0, m_AtlasHeight = 0;
    int m_Ascender = 0; // 26.6
    int m_Renders = 0;
};
