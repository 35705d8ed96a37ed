/*
 * Splits script text into lines, measures them, and places them by the current alignments before
 * handing each one to the active font. The measuring and drawing calls all start by splitting into
 * the one shared line list, which overwrites the previous result, so a line pointer holds only
 * until the next text operation. The plain and gradient calls share two block loops, one upright
 * and one rotated, and differ in the small function that draws a line. Font and alignments stay
 * set between calls until they are changed or reset.
 */
#include "assets/TextLayout.h"

#include "assets/FontDebug.h"
#include "assets/Font.h"
#include "assets/FontTable.h"
#include "base/StringUtil.h"
#include "data/file/FilePaths.h"
#include "render/DrawState.h"
#include "render/FrameProfiler.h"
#include "render/TextureTable.h"
#include "runtime/UTF8.h"

#include <cmath>
#include <string>

namespace
{
// -1 selects the built-in font. An index is kept even if its font goes away later;
// GR_Text_Active_Font checks it on each use.
int CurrentFont = -1;
// Halign 0 is left, 1 centred, 2 right; Valign 0 is top, 1 middle, 2 bottom.
int Halign = 0, Valign = 0;
// Owned here: made by GR_Text_Create_Default_Font and deleted by GR_Text_Reset.
CFontKW* BuiltInFont = nullptr;

// The scratch of every text operation: the converted text and the lines.
std::string Converted;
TStringList Lines;

constexpr uint16_t CR = 13, LF = 10, SPACE = 32;

void AddLine(TStringList* list, size_t start)
{
    list->lines.push_back(static_cast<uint32_t>(start));
}

// Ends a line at each CR or LF by writing a 0 over it. Each break counts by itself: A, CR, LF, B
// gives three lines, the middle one empty. A break at the very end adds no empty line after it.
void SplitUnwrapped(TStringList* list, size_t n)
{
    uint16_t* b = list->buffer.data();
    size_t i = 0, start = 0;
    while (i < n)
    {
        while (i < n && b[i] != CR && b[i] != LF)
            ++i;
        // At the end of the text i equals n, where the terminator sits, so the write stays inside
        // the buffer.
        b[i] = 0;
        AddLine(list, start);
        ++i;
        start = i;
    }
}

// Trims the spaces before i back to start; adds the line unless nothing is left.
void TrimAndAdd(TStringList* list, size_t& i, size_t start)
{
    // i is the caller's cursor and is moved back to the first trimmed space. The caller goes on
    // one past it, so any further spaces become leading spaces of the next line.
    uint16_t* b = list->buffer.data();
    while (i > start && b[i - 1] == SPACE)
        --i;
    if (i == start) return;
    b[i] = 0;
    AddLine(list, start);
}

// Greedy word wrap: measures characters until the width is used up, then breaks at the last space
// before that point. Only CR forces a break here. Each pass leaves i on the character that ends
// the line, and the step at the bottom skips it.
void SplitWrapped(CFontKW* font, TStringList* list, size_t n, int w)
{
    uint16_t* b = list->buffer.data();
    size_t i = 0, start = 0;
    while (i < n)
    {
        int sum = 0;
        // Leading spaces stay part of the line's text but are not measured.
        while (i < n && b[i] == SPACE)
            ++i;
        while (i < n && sum < w && b[i] != CR)
            sum += font->GetGlyphShift(b[i++]);
        // i has already moved past the character that was just added. With shifts of 8 and w 20,
        // the third one brings sum to 24 and i to 3, so i goes back to 2. A sum equal to w fits.
        if (sum > w) --i; // the character that crossed the width starts the next line
        // When i is n this reads the terminator, which is neither CR nor a space. CR is tested
        // before the other cases so that an empty line between two breaks is kept.
        const uint16_t c = b[i];
        if (c == CR)
        {
            b[i] = 0;
            AddLine(list, start);
        }
        else if (i == start)
            return; // not even the first character fits: the rest gets no lines
        else if (i == n || c == SPACE)
            TrimAndAdd(list, i, start);
        else
        {
            // The break fell inside a word, so k searches back to the word's first character. For
            // AB CD with shifts of 10 and w 40, i is 4 and k becomes 3; the line ends at the space
            // at 2 and the next starts at C.
            size_t k = i;
            while (k > start && b[k - 1] != SPACE)
                --k;
            if (k > start + 1) // a space after the line's start
            {
                i = k - 1; // the space before the word
                TrimAndAdd(list, i, start);
            }
            else
            {
                // No space to break at: the whole word goes on its own line, however wide.
                i = start;
                while (b[i] != SPACE && b[i] != 0)
                    ++i;
                // When the line starts with a space, i has not moved: no line is added, and the
                // step below drops that one space before trying again.
                if (i != start)
                {
                    b[i] = 0;
                    AddLine(list, start);
                }
            }
        }
        ++i;
        start = i;
    }
}
} // namespace

int WideString_Length(const uint16_t* text)
{
    int n = 0;
    if (text == nullptr) return 0;
    while (text[n] != 0)
        ++n;
    return n;
}

void GR_Text_Split_Lines(CFontKW* font, const char* text, int w, TStringList* list)
{
    // Clearing keeps the vectors' capacity, which is what lets repeated drawing avoid allocation.
    list->Clear();
    if (text == nullptr) return;
    // The line break conversion edits its text in place, so it works on a copy and the caller's
    // text stays untouched.
    Converted.assign(text);
    ConvertMessageText(Converted.data());
    const char* cursor = Converted.c_str();
    while (*cursor != 0)
        list->buffer.push_back(UTF8DecodeChar(cursor));
    const size_t n = list->buffer.size();
    // The terminator lies at index n, outside the count passed on. Both splitters rely on it,
    // reading or writing b[n] when the last line ends.
    list->buffer.push_back(0);
    if (w < 0) w = TEXT_UNWRAPPED_WIDTH;
    // Without a font no width can be measured, so the text breaks only at its own line breaks.
    if (w == TEXT_UNWRAPPED_WIDTH || font == nullptr)
        SplitUnwrapped(list, n);
    else
        SplitWrapped(font, list, n, w);
}

void GR_Text_Create_Default_Font()
{
    if (BuiltInFont != nullptr) return;
    // The texture comes first because the font takes its id when it is set up.
    const int texture =
        GR_Texture_Create_Alpha(DEBUG_FONT_WIDTH, DEBUG_FONT_HEIGHT, DebugFontAlpha, sizeof DebugFontAlpha);
    BuiltInFont = new CFontKW();
    BuiltInFont->InitBuiltIn(DebugFontGlyphs, DEBUG_FONT_GLYPHS, DEBUG_FONT_FIRST, DEBUG_FONT_LAST, texture,
                             DEBUG_FONT_WIDTH, DEBUG_FONT_HEIGHT);
}

// Checks the current index on each call, so a font that has gone away falls back to the built-in
// one, which is made here if needed.
CFontKW* GR_Text_Active_Font()
{
    if (Font_Exists(CurrentFont)) return Font_Get(CurrentFont);
    GR_Text_Create_Default_Font();
    return BuiltInFont;
}

void GR_Text_Set_Font(int index)
{
    if (Font_Exists(index))
    {
        CurrentFont = index;
        return;
    }
    GR_Text_Create_Default_Font();
    CurrentFont = -1;
}

int GR_Text_Get_Font()
{
    return CurrentFont;
}

void GR_Text_Set_Halign(int value)
{
    Halign = value >= 0 && value <= 2 ? value : 0;
}

void GR_Text_Set_Valign(int value)
{
    Valign = value >= 0 && value <= 2 ? value : 0;
}

int GR_Text_Get_Halign()
{
    return Halign;
}

int GR_Text_Get_Valign()
{
    return Valign;
}

int GR_Text_Width(const char* text, int w)
{
    CFontKW* font = GR_Text_Active_Font();
    GR_Text_Split_Lines(font, text, w, &Lines);
    int widest = 0;
    for (int i = 0; i < Lines.Count(); ++i)
    {
        const int width = font->TextWidth(Lines.Line(i));
        if (width > widest) widest = width;
    }
    return widest;
}

// One line height for the first line plus sep for each further one: height 16, sep 20 and three
// lines give 56. A negative sep stands for the line height, which gives 48.
int GR_Text_Height(const char* text, int sep, int w)
{
    CFontKW* font = GR_Text_Active_Font();
    GR_Text_Split_Lines(font, text, w, &Lines);
    if (Lines.Count() == 0) return 0;
    const int lineHeight = font->TextHeight();
    return lineHeight + (sep < 0 ? lineHeight : sep) * (Lines.Count() - 1);
}

namespace
{
// The lines of text for the active font; sep resolved to the line height when below 0.
CFontKW* Layout(const char* text, int& sep, int w)
{
    CFontKW* font = GR_Text_Active_Font();
    GR_Text_Split_Lines(font, text, w, &Lines);
    // sep is changed in the caller's variable, so the block loops must call Layout before they use
    // sep for the block's top or its line step.
    if (sep < 0) sep = font->TextHeight();
    return font;
}

// Where the block starts and each line moves by.
float BlockTop(float y, int n, int sep)
{
    // The block counts as n * sep high. The halving is done in integers, so 3 lines of 15 move up
    // by 22 and y keeps its fraction.
    if (Valign == 1) return y - static_cast<float>(n * sep / 2);
    if (Valign == 2) return y - static_cast<float>(n * sep);
    return y;
}

int LineOffset(CFontKW* font, const uint16_t* line)
{
    // Left alignment needs no measuring; the other two measure each line, so lines are aligned one
    // by one.
    if (Halign == 0) return 0;
    const int width = font->TextWidth(line);
    return Halign == 1 ? -(width / 2) : -width;
}

template <typename DrawLine> void DrawBlock(float x, float y, const char* text, int sep, int w, DrawLine draw)
{
    CFontKW* font = Layout(text, sep, w);
    y = BlockTop(y, Lines.Count(), sep);
    for (int i = 0; i < Lines.Count(); ++i)
    {
        const uint16_t* line = Lines.Line(i);
        // An empty line is not drawn but still takes up its sep below.
        if (*line != 0) draw(font, x + static_cast<float>(LineOffset(font, line)), y, line);
        y += static_cast<float>(sep);
    }
}

template <typename DrawLine>
void DrawBlockTransformed(float x, float y, const char* text, int sep, int w, float xscale, float yscale,
                          float angle, DrawLine draw)
{
    CFontKW* font = Layout(text, sep, w);
    const float r = static_cast<float>(static_cast<double>(angle) * 3.1415927410125732 / 180.0);
    const float s = std::sin(r), k = std::cos(r);
    // The step from one line to the next, at right angles to the baseline. At 90 degrees with
    // yscale 1 and sep 20, it is about (20, 0): the text runs up the screen and its lines stack to
    // the right.
    const float dx = s * yscale * static_cast<float>(sep), dy = k * yscale * static_cast<float>(sep);
    const float n = static_cast<float>(Lines.Count());
    if (Valign == 1)
    {
        // Vertical alignment moves the start back along the line step, so the block turns with the
        // text. The halves are floats here, unlike the integer ones of BlockTop.
        x -= n * dx * 0.5f;
        y -= n * dy * 0.5f;
    }
    else if (Valign == 2)
    {
        x -= n * dx;
        y -= n * dy;
    }
    for (int i = 0; i < Lines.Count(); ++i)
    {
        const uint16_t* line = Lines.Line(i);
        if (*line != 0)
        {
            float a = 0;
            if (Halign != 0)
            {
                const float width = static_cast<float>(font->TextWidth(line));
                a = Halign == 1 ? -(width * xscale * 0.5f) : -(width * xscale);
            }
            // a is a distance along the baseline, whose direction is (k, -s) with y growing
            // downwards.
            draw(font, x + a * k, y - a * s, line);
        }
        x += dx;
        y += dy;
    }
}
} // namespace

void GR_Text_Draw(float x, float y, const char* text, int sep, int w)
{
    ProfileMarkerScope marker(PROFILE_COLOUR_TEXT, "Text");
    // Colour and alpha come from the draw state once for the whole block. The gradient versions
    // take both from their arguments instead.
    const uint32_t colour = GR_Draw_Get_Colour();
    const float alpha = static_cast<float>(GR_Draw_Get_Alpha());
    DrawBlock(x, y, text, sep, w,
              [&](CFontKW* font, float lx, float ly, const uint16_t* line)
              { font->Draw(lx, ly, line, colour, alpha); });
}

void GR_Text_Draw_Transformed(float x, float y, const char* text, int sep, int w, float xscale, float yscale,
                              float angle)
{
    ProfileMarkerScope marker(PROFILE_COLOUR_TEXT, "Text");
    const uint32_t colour = GR_Draw_Get_Colour();
    const float alpha = static_cast<float>(GR_Draw_Get_Alpha());
    DrawBlockTransformed(x, y, text, sep, w, xscale, yscale, angle,
                         [&](CFontKW* font, float lx, float ly, const uint16_t* line)
                         { font->DrawTransformed(lx, ly, line, xscale, yscale, angle, colour, alpha); });
}

void GR_Text_Draw_Colour(float x, float y, const char* text, int sep, int w, uint32_t c1, uint32_t c2,
                         uint32_t c3, uint32_t c4, float alpha)
{
    DrawBlock(x, y, text, sep, w,
              [&](CFontKW* font, float lx, float ly, const uint16_t* line)
              { font->DrawColour(lx, ly, line, c1, c2, c3, c4, alpha); });
}

void GR_Text_Draw_Colour_Transformed(float x, float y, const char* text, int sep, int w, float xscale,
                                     float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                                     uint32_t c4, float alpha)
{
    DrawBlockTransformed(
        x, y, text, sep, w, xscale, yscale, angle,
        [&](CFontKW* font, float lx, float ly, const uint16_t* line)
        { font->DrawColourTransformed(lx, ly, line, xscale, yscale, angle, c1, c2, c3, c4, alpha); });
}

void GR_Text_Reset()
{
    delete BuiltInFont;
    BuiltInFont = nullptr;
    Halign = Valign = 0;
    CurrentFont = -1;
    GR_Draw_Set_Alpha(1.0);
    GR_Draw_Set_Colour(0);
    Lines.Clear();
    std::string().swap(Converted);
    // Swapping with an empty vector releases the memory, which clearing would keep. A later text
    // operation makes the built-in font and the buffers again.
    std::vector<uint16_t>().swap(Lines.buffer);
    std::vector<uint32_t>().swap(Lines.lines);
}
