// The debug overlay's text: the built-in font's glyphs (assets/FontDebug.h) as one textured
// quad per character, in the overlay texture, drawn in back-buffer pixels between
// DebugOverlay_BeginDraw and DebugOverlay_EndDraw. Colours are 0xAABBGGRR like script
// colours. Main thread only.
#pragma once

#include <cstdint>

struct TextureRecord;

// The texture glyphs are cut from; null draws them untextured.
void DebugText_SetTexture(TextureRecord* texture);
// The glyph table's line height plus 2.
int DebugText_LineHeight();
// At most maxCharacters of text at (x, y); a tab moves to the next multiple of 64 pixels.
// Returns the width drawn.
float DebugText_Draw(float x, float y, float xScale, float yScale, uint32_t colour, const char* text,
                     int maxCharacters);
// The width text would take, unscaled.
float DebugText_Width(const char* text);
float DebugText_Printf(float x, float y, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// Four copies in the outline colour around (x, y), then the text; returns the width + 2.
float DebugText_PrintfOutlined(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
// Centred in [0, width] at y.
float DebugText_PrintfCentred(float y, float width, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// A rectangle of one colour, through an opaque texel of the overlay texture.
void DebugText_Rectangle(float left, float top, float right, float bottom, uint32_t colour);
