// TrueType fonts: the face read with FreeType from the whole file kept by the font, one glyph
// per character of the face's Unicode map with metrics only, pixels rendered on demand into
// the glyph cache.
#include "assets/Font.h"
#include "assets/FontTrueType.h"
#include "assets/GlyphCache.h"
#include "base/Console.h"
#include "base/MemoryManager.h"
#include "data/file/LoadSave.h"
#include "host/HostFontLookup.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <climits>

namespace
{
// Null means not running; the start and end functions below both test this, so repeated calls do
// no harm.
FT_Library Library = nullptr;

int Ceil64(long v)
{
    // Converts FreeType's 26.6 fixed point (64 units to a pixel) to whole pixels, rounding up: 64
    // gives 1, 65 gives 2.
    return static_cast<int>((v + 63) >> 6);
}

int16_t Clamp16(long v)
{
    return static_cast<int16_t>(std::clamp<long>(v, INT16_MIN, INT16_MAX));
}

// The file's bytes: the save area first, then the program folder, then an installed face
// of that family.
uint8_t* ReadFaceFile(const char* name, int* size)
{
    // The first place that has the file decides; if reading it there fails, the later places are
    // not tried.
    if (LoadSave_SaveFileExists(name)) return LoadSave_ReadSaveFile(name, size);
    if (LoadSave_BundleFileExists(name)) return LoadSave_ReadBundleFile(name, size);
    std::string path = HostFont_FindFamily(name);
    if (!path.empty()) return LoadSave_ReadFile(path.c_str(), size);
    return nullptr;
}
} // namespace

bool Font_InitFreeType()
{
    if (Library != nullptr) return true;
    const FT_Error e = FT_Init_FreeType(&Library);
    if (e != 0)
    {
        DebugConsole->Output("Error while initialising FreeType %d\n", e);
        // Reset so that a later call tries to start the library again.
        Library = nullptr;
        return false;
    }
    return true;
}

void Font_DoneFreeType()
{
    if (Library != nullptr) FT_Done_FreeType(Library);
    Library = nullptr;
}

void CFontKW::InitTrueType(const char* fileName, int size, bool bold, bool italic, int first, int last)
{
    Clear();
    m_FaceName = MEM_STRDUP(fileName != nullptr ? fileName : "");
    m_Size = size;
    m_Bold = bold;
    m_Italic = italic;
    // The range is held within 0 to 255, so -5 and 300 become 0 and 255. LoadTrueType does not
    // consult it and takes in the face's whole Unicode map.
    m_First = std::max(first, 0);
    m_Last = std::min(last, 255);
    LoadTrueType();
}

void CFontKW::LoadTrueType()
{
    const char* name = m_FaceName;
    // The bytes stay with the font because FreeType reads from this memory without copying it;
    // they must live as long as the face does.
    m_FaceBytes = ReadFaceFile(name, &m_FaceSize);
    if (m_FaceBytes == nullptr)
    {
        DebugConsole->Output("FreeType :: unable to find font file %s\n", name);
        return;
    }
    if (!Font_InitFreeType()) return;
    FT_Face face = nullptr;
    FT_Error e = FT_New_Memory_Face(Library, m_FaceBytes, m_FaceSize, 0, &face);
    if (e != 0)
    {
        DebugConsole->Output("FreeType :: error = %08x(%d) :: Unable to open font file %s\n", e, e, name);
        return;
    }
    // A size FreeType cannot hold is an error of the size call, as any other it refuses.
    const long height = m_Size > 0 && m_Size <= 0x7FFF ? static_cast<long>(m_Size) * 64 : 0;
    // The size is in 26.6 units, so 12 is passed as 768. With a resolution of 0 FreeType assumes
    // 72 dpi, which makes one point one pixel.
    e = height > 0 ? FT_Set_Char_Size(face, 0, height, 0, 0) : FT_Err_Invalid_Pixel_Size;
    if (e != 0)
    {
        DebugConsole->Output("FreeType :: error = %08x(%d) :: Unable to set font pixel size\n", e, e);
        FT_Done_Face(face);
        return;
    }
    e = FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    if (e != 0)
    {
        DebugConsole->Output("FreeType :: error = %08x(%d) :: Unable to select unicode font character map\n",
                             e, e);
        FT_Done_Face(face);
        return;
    }
    const long ascender = face->size->metrics.ascender;
    // Starts at 1 to leave room for the space placed in front. The table is then sized once, so
    // references into it stay valid while it is filled.
    size_t count = 1;
    FT_UInt index = 0;
    for (FT_ULong c = FT_Get_First_Char(face, &index); index != 0; c = FT_Get_Next_Char(face, c, &index))
        ++count;
    m_Glyphs.assign(count, FontGlyph{});

    FontGlyph& space = m_Glyphs[0];
    space.code = 32;
    // If the space cannot be loaded its shift stays 0; the other fields stay 0 too, as a space has
    // no pixels.
    if (FT_Load_Glyph(face, FT_Get_Char_Index(face, 32), FT_LOAD_DEFAULT) == 0)
        space.shift = Clamp16(Ceil64(face->glyph->metrics.horiAdvance));
    size_t j = 1;
    for (FT_ULong c = FT_Get_First_Char(face, &index); index != 0 && j < count;
         c = FT_Get_Next_Char(face, c, &index))
    {
        FontGlyph& g = m_Glyphs[j++];
        g.code = static_cast<uint16_t>(c & 0xFFFF);
        g.x = g.y = -1;
        // A glyph that fails to load keeps its code but has zero metrics, so the rest of the face
        // remains usable.
        if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0) continue;
        const FT_Glyph_Metrics& m = face->glyph->metrics;
        g.width = Clamp16(Ceil64(m.width));
        // Height runs from the ascender line down to the glyph's bottom, not just over its ink.
        // With ascender 768, height 640 and bearing 512, the bottom lies 128 below the baseline,
        // giving 896 units or 14 pixels.
        g.height = Clamp16(Ceil64(m.height - m.horiBearingY + ascender));
        g.shift = Clamp16(Ceil64(m.horiAdvance));
        g.offset = Clamp16(Ceil64(m.horiBearingX));
    }
    // FindGlyph searches by halves, so the table must be in code order before anyone looks up a
    // glyph.
    SortGlyphs();
    m_Cache = new CGlyphCache();
    // The face is handed to the cache, which needs it to render glyphs later, so it is not closed
    // here as on the error paths. If the cache cannot be set up, the font keeps its metrics but
    // has no texture.
    if (m_Cache->Init(GLYPH_ATLAS_SIZE, GLYPH_ATLAS_SIZE, face)) m_Texture = m_Cache->TextureId();
    m_LineHeight = Ceil64(face->size->metrics.height);
    m_TexelBias = 0;
}
