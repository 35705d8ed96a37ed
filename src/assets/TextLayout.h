// Text layout and drawing: the text state (font, alignments), the conversion of a script's
// UTF-8 text into 16-bit characters, line splitting with and without word wrapping, block
// alignment, and the measures string_width and string_height are made of.
//
// Decisions:
// - A text operation reuses one process-wide line list, so drawing text each step allocates
//   nothing once the list has grown to the longest text; text operations never nest.
// - The built-in font is made on first need; without a device it has glyphs but no texture,
//   so text measures as usual and draws nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CFontKW;

constexpr int TEXT_UNWRAPPED_WIDTH = 10000000;

// The lines of one text: every line points into the one 16-bit buffer and ends in a 0
// written into it.
struct TStringList
{
    std::vector<uint16_t> buffer;
    std::vector<uint32_t> lines; // index in buffer of each line's first character

    int Count() const { return static_cast<int>(lines.size()); }
    const uint16_t* Line(int i) const { return buffer.data() + lines[static_cast<size_t>(i)]; }
    void Clear()
    {
        buffer.clear();
        lines.clear();
    }
};

// Number of 16-bit units before the terminating 0.
int WideString_Length(const uint16_t* text);

// '#' to line breaks, UTF-8 to 16-bit characters, then the lines for width w (w < 0: no
// wrapping). A null text gives no lines.
void GR_Text_Split_Lines(CFontKW* font, const char* text, int w, TStringList* list);

void GR_Text_Set_Font(int index);
int GR_Text_Get_Font();
void GR_Text_Set_Halign(int value);
void GR_Text_Set_Valign(int value);
int GR_Text_Get_Halign();
int GR_Text_Get_Valign();
// The font text operations use now: the current font, or the built-in one.
CFontKW* GR_Text_Active_Font();
void GR_Text_Create_Default_Font();

int GR_Text_Width(const char* text, int w);
int GR_Text_Height(const char* text, int sep, int w);

// Colours are script colours 0xBBGGRR; angles in degrees.
void GR_Text_Draw(float x, float y, const char* text, int sep, int w);
void GR_Text_Draw_Transformed(float x, float y, const char* text, int sep, int w, float xscale, float yscale,
                              float angle);
void GR_Text_Draw_Colour(float x, float y, const char* text, int sep, int w, uint32_t c1, uint32_t c2,
                         uint32_t c3, uint32_t c4, float alpha);
void GR_Text_Draw_Colour_Transformed(float x, float y, const char* text, int sep, int w, float xscale,
                                     float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                                     uint32_t c4, float alpha);

// At shutdown: the built-in font goes, alignments 0, font -1, the draw colour opaque black.
void GR_Text_Reset();
