// Rectangles of the current drawing target or of a surface read into pixels, for the
// sprites and backgrounds made from the screen or a surface. Surfaces are reached through
// a seam that starts at the renderer's surface read-back (tests may point it elsewhere).
#pragma once

#include <cstdint>
#include <vector>

struct SpriteGrabPixels
{
    int width = 0, height = 0;
    std::vector<uint32_t> pixels; // 0xAARRGGBB, rows top first
};

// False when nothing could be read (no device, an empty or outside rectangle).
bool SpriteGrab_Screen(int x, int y, int w, int h, SpriteGrabPixels* out);
bool SpriteGrab_Surface(int surface, int x, int y, int w, int h, SpriteGrabPixels* out);

// The surface reader: a new memory-manager block of width x height pixels, null when the
// surface does not exist or cannot be read; the rectangle may be clipped.
using SurfaceReadRoutine = uint32_t* (*)(int surface, int x, int y, int* width, int* height);
extern SurfaceReadRoutine SpriteGrab_SurfaceReader;
