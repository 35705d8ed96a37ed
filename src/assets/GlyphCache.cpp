/*
 * Renders TrueType glyphs with FreeType into equal cells of an atlas texture and decides which
 * cell is reused next. Init cuts the atlas into cells and links them into a list; Use renders a
 * glyph that has no cell and marks its cell as handed out; Render takes the cell at the tail,
 * moves it to the head and fills it. A glyph's x and y and the glyph pointer of its cell refer to
 * each other and have to change together. Pixels go into the texture's CPU copy first and are then
 * uploaded as a rectangle.
 */
#include "assets/GlyphCache.h"

#include "assets/Font.h"
#include "base/Console.h"
#include "render/Graphics.h"
#include "render/Texture.h"
#include "render/TextureTable.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>

namespace
{
// 26.6 fixed point to whole pixels, rounding up.
int Ceil64(long v)
{
    // 640 gives 703 >> 6 = 10, while 641 gives 704 >> 6 = 11.
    return static_cast<int>((v + 63) >> 6);
}

// Clear pixels are white with alpha 0. Covered pixels differ from them in alpha alone, so mixing
// neighbouring pixels brings in no dark edge.
constexpr uint32_t CLEAR_WHITE = 0x00FFFFFFu;
} // namespace

int CGlyphCache::CellsFor(int atlasWidth, int atlasHeight, int cellWidth, int cellHeight)
{
    // Also keeps the divisors below above zero.
    if (cellWidth < 1 || cellHeight < 1) return 0;
    const int margin = 2 * GLYPH_CELL_GAP;
    // Rows times columns. A 512 x 512 atlas with 20 x 30 cells gives 508 / 32 = 15 rows and 508 /
    // 22 = 23 columns, so 345 cells.
    return ((atlasHeight - margin) / (cellHeight + GLYPH_CELL_GAP)) *
           ((atlasWidth - margin) / (cellWidth + GLYPH_CELL_GAP));
}

CGlyphCache::~CGlyphCache()
{
    // Free writes through the glyph pointers in the cells, so the font's glyphs must still exist
    // when the cache is destroyed.
    Free();
    FreeTexture();
    if (m_Face != nullptr) FT_Done_Face(m_Face);
}

// The face needs its pixel size set before this call, because the cell size is read from its
// metrics. After a failure m_Cells is empty, which makes Use and Render return at once.
bool CGlyphCache::Init(int atlasWidth, int atlasHeight, FT_FaceRec_* face)
{
    Free();
    FreeTexture();
    // When the same face is passed again it must stay open, as its metrics are read just below.
    if (m_Face != nullptr && m_Face != face) FT_Done_Face(m_Face);
    m_Face = face;
    m_AtlasWidth = atlasWidth;
    m_AtlasHeight = atlasHeight;
    m_CellWidth = Ceil64(face->size->metrics.max_advance);
    m_CellHeight = Ceil64(face->size->metrics.height);
    // Kept in 26.6 so that CopyBitmap subtracts at full precision and rounds once.
    m_Ascender = static_cast<int>(face->size->metrics.ascender);
    const int count = CellsFor(atlasWidth, atlasHeight, m_CellWidth, m_CellHeight);
    if (count < 2)
    {
        DebugConsole->Output("FreeType :: glyphs of %d x %d pixels do not fit the glyph cache\n", m_CellWidth,
                             m_CellHeight);
        return false;
    }
    m_TextureId = GR_Texture_Create_Blank(atlasWidth, atlasHeight, false);
    m_Texture = m_TextureId >= 0 ? GR_Texture_Get(m_TextureId) : nullptr;
    // The texture may come out larger than asked, which is why row steps elsewhere use its Width
    // and not m_AtlasWidth.
    if (m_Texture == nullptr || m_Texture->cpuCopy == nullptr || m_Texture->Width() < atlasWidth ||
        m_Texture->Height() < atlasHeight)
    {
        FreeTexture();
        return false;
    }
    uint32_t* pixels = reinterpret_cast<uint32_t*>(m_Texture->cpuCopy);
    std::fill(pixels, pixels + static_cast<size_t>(m_Texture->Width()) * m_Texture->Height(), CLEAR_WHITE);
    Graphics::UploadTextureRect(m_Texture, 0, 0, atlasWidth, atlasHeight);

    m_Cells.resize(static_cast<size_t>(count));
    int x = GLYPH_CELL_GAP, y = GLYPH_CELL_GAP;
    for (int i = 0; i < count; ++i)
    {
        Cell& c = m_Cells[static_cast<size_t>(i)];
        c.x = x;
        c.y = y;
        // The list starts in creation order with cell 0 at the head, so the first glyph rendered
        // goes into the last cell.
        c.previous = i - 1;
        c.next = i + 1 < count ? i + 1 : -1;
        x += m_CellWidth + GLYPH_CELL_GAP;
        if (x > atlasWidth - m_CellWidth)
        {
            // Counted from the walk, as it can place one column more than CellsFor reckons: cells
            // 30 wide in a 512 atlas give 508 / 32 = 15 there, but a sixteenth still starts at x =
            // 482 here. Use needs the real number to find a cell.
            if (m_Columns == 0) m_Columns = i + 1;
            x = GLYPH_CELL_GAP;
            y += m_CellHeight + GLYPH_CELL_GAP;
        }
    }
    // No row was filled, so all cells lie in the first one.
    if (m_Columns == 0) m_Columns = count;
    m_Head = 0;
    m_Tail = count - 1;
    return true;
}

void CGlyphCache::Free()
{
    for (Cell& c : m_Cells)
        if (c.glyph != nullptr) c.glyph->x = c.glyph->y = -1;
    m_Cells.clear();
    m_Head = m_Tail = -1;
    m_Columns = 0;
}

void CGlyphCache::FreeTexture()
{
    if (m_TextureId >= 0) GR_Texture_Free(m_TextureId);
    m_TextureId = -1;
    m_Texture = nullptr;
}

void CGlyphCache::Use(FontGlyph* glyph)
{
    if (m_Cells.empty()) return;
    if (glyph->x == -1 && glyph->y == -1) Render(glyph);
    // Cells start at the gap, so a smaller coordinate, such as the -1 left when nothing was
    // rendered, belongs to none.
    if (glyph->x < GLYPH_CELL_GAP || glyph->y < GLYPH_CELL_GAP) return; // not in a cell
    // The cell holding the glyph: cells lie in rows in creation order.
    const size_t cell = static_cast<size_t>((glyph->y - GLYPH_CELL_GAP) / (m_CellHeight + GLYPH_CELL_GAP)) *
                            static_cast<size_t>(m_Columns) +
                        static_cast<size_t>((glyph->x - GLYPH_CELL_GAP) / (m_CellWidth + GLYPH_CELL_GAP));
    // With 20 x 30 cells in 23 columns, x = 46 and y = 34 give row 1, column 2 and so cell 25. The
    // glyph comparison leaves a cell alone that holds another glyph. Marking does not move the
    // cell in the list, so a hit does not delay its reuse.
    if (cell < m_Cells.size() && m_Cells[cell].glyph == glyph) m_Cells[cell].handedOut = true;
}

void CGlyphCache::MoveToHead(int cell)
{
    // Linking the head in front of itself would make the list a loop.
    if (cell == m_Head) return;
    Cell& c = m_Cells[static_cast<size_t>(cell)];
    // Unlink.
    if (c.previous >= 0) m_Cells[static_cast<size_t>(c.previous)].next = c.next;
    if (c.next >= 0) m_Cells[static_cast<size_t>(c.next)].previous = c.previous;
    // Has to read c.previous before it is overwritten below.
    if (m_Tail == cell) m_Tail = c.previous;
    // Link in front.
    c.previous = -1;
    c.next = m_Head;
    m_Cells[static_cast<size_t>(m_Head)].previous = cell;
    m_Head = cell;
}

void CGlyphCache::ClearCell(const Cell& cell)
{
    uint32_t* pixels = reinterpret_cast<uint32_t*>(m_Texture->cpuCopy);
    const int stride = m_Texture->Width();
    // The whole cell is cleared, since a smaller glyph would leave the edges of the previous one
    // showing.
    for (int r = 0; r < m_CellHeight; ++r)
        std::fill_n(pixels + static_cast<size_t>(cell.y + r) * stride + cell.x, m_CellWidth, CLEAR_WHITE);
}

void CGlyphCache::CopyBitmap(const Cell& cell)
{
    const FT_Bitmap& bitmap = m_Face->glyph->bitmap;
    // A glyph without pixels, such as a space, leaves its cell clear.
    if (bitmap.buffer == nullptr) return;
    // Lines the baselines up: an ascender of 960 and a bearing of 640 leave 320, so the bitmap
    // starts 5 rows below the top of the cell.
    const int top = cell.y + Ceil64(m_Ascender - m_Face->glyph->metrics.horiBearingY);
    const int rows = static_cast<int>(bitmap.rows), columns = static_cast<int>(bitmap.width);
    const int pitch = bitmap.pitch;
    uint32_t* pixels = reinterpret_cast<uint32_t*>(m_Texture->cpuCopy);
    const int stride = m_Texture->Width();
    // Only the part inside the cell is written.
    const int firstRow = std::max(0, cell.y - top), lastRow = std::min(rows, cell.y + m_CellHeight - top);
    const int lastColumn = std::min(columns, m_CellWidth);
    for (int r = firstRow; r < lastRow; ++r)
    {
        // With a negative pitch the rows are taken from the end of the buffer backwards, so r = 0
        // is still the top row.
        const uint8_t* src = bitmap.buffer + (pitch >= 0 ? static_cast<ptrdiff_t>(r) * pitch
                                                         : static_cast<ptrdiff_t>(rows - 1 - r) * -pitch);
        uint32_t* dst = pixels + static_cast<size_t>(top + r) * stride + cell.x;
        for (int k = 0; k < lastColumn; ++k)
        {
            uint32_t alpha;
            switch (bitmap.pixel_mode)
            {
            case FT_PIXEL_MODE_MONO:
                // The leftmost pixel is the highest bit: k = 10 tests 0x20 in byte 1.
                alpha = (src[k >> 3] & (0x80 >> (k & 7))) != 0 ? 255 : 0;
                break;
            case FT_PIXEL_MODE_GRAY:
            case FT_PIXEL_MODE_LCD:
            case FT_PIXEL_MODE_LCD_V:
                alpha = src[k];
                break;
            case FT_PIXEL_MODE_GRAY2:
                // Four pixels to a byte, the leftmost highest: k = 1 shifts by 4, and level 2
                // becomes alpha 170.
                alpha = ((src[k >> 2] >> (6 - 2 * (k & 3))) & 3) * 85u;
                break;
            case FT_PIXEL_MODE_GRAY4:
                alpha = ((src[k >> 1] >> (4 - 4 * (k & 1))) & 15) * 17u;
                break;
            default:
                return;
            }
            dst[k] = (alpha << 24) | CLEAR_WHITE;
        }
    }
}

void CGlyphCache::Render(FontGlyph* glyph)
{
    if (m_Cells.empty() || m_Texture == nullptr) return;
    const int index = m_Tail;
    Cell& cell = m_Cells[static_cast<size_t>(index)];
    if (cell.handedOut)
    {
        // Quads of glyphs handed out may still wait in the batch: draw them first.
        Graphics::FlushBatch();
        // The flush drew every waiting quad, so no cell is held back any longer, not just this
        // one.
        for (Cell& c : m_Cells)
            c.handedOut = false;
    }
    MoveToHead(index);
    // Done before the new coordinates are stored, so a glyph rendered again into its own cell does
    // not end up at -1.
    if (cell.glyph != nullptr) cell.glyph->x = cell.glyph->y = -1;
    glyph->x = static_cast<int16_t>(cell.x);
    glyph->y = static_cast<int16_t>(cell.y);
    cell.glyph = glyph;
    ++m_Renders;
    ClearCell(cell);
    const FT_UInt index32 = FT_Get_Char_Index(m_Face, glyph->code);
    // If loading or rendering fails, the glyph still keeps its cell, now blank, and Use does not
    // try it again until that cell is reused.
    if (FT_Load_Glyph(m_Face, index32, FT_LOAD_DEFAULT) == 0 &&
        FT_Render_Glyph(m_Face->glyph, FT_RENDER_MODE_NORMAL) == 0)
        CopyBitmap(cell);
    Graphics::UploadTextureRect(m_Texture, cell.x, cell.y, m_CellWidth, m_CellHeight);
}
