// The built-in font's image (coverage, 256 x 128) and its glyph table, made at build time
// from a monospaced face (tools/MakeDebugFont.cpp): row j holds x, y, width and height of
// the glyph of code 32 + j.
#pragma once

#include <cstdint>

constexpr int DEBUG_FONT_WIDTH = 256, DEBUG_FONT_HEIGHT = 128;
constexpr int DEBUG_FONT_FIRST = 32, DEBUG_FONT_LAST = 136;
constexpr int DEBUG_FONT_GLYPHS = 105;

extern const uint8_t DebugFontGlyphs[DEBUG_FONT_GLYPHS][4];
extern const uint8_t DebugFontAlpha[DEBUG_FONT_WIDTH * DEBUG_FONT_HEIGHT];
