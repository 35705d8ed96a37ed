// Drawing helpers of the renderer tests.
#pragma once

#include "render/Graphics.h"

#include <cstdint>
#include <cstring>
#include <vector>

// Two triangles of the rectangle (x1, y1)-(x2, y2) in one colour (0xAARRGGBB), untextured.
inline void DrawRect(float x1, float y1, float x2, float y2, uint32_t argb)
{
    struct V
    {
        float x, y, z;
        uint32_t c;
    };
    V* v = static_cast<V*>(Graphics::AllocVerts(4, nullptr, 16, 6));
    const V q[6] = {{x1, y1, 0, argb}, {x2, y1, 0, argb}, {x1, y2, 0, argb},
                    {x2, y1, 0, argb}, {x2, y2, 0, argb}, {x1, y2, 0, argb}};
    std::memcpy(v, q, sizeof q);
}

// The textured rectangle with u, v from 0 to (u2, v2), white.
inline void DrawTexturedRect(TextureRecord* t, float x1, float y1, float x2, float y2, float u2, float v2)
{
    struct V
    {
        float x, y, z;
        uint32_t c;
        float u, v;
    };
    V* v = static_cast<V*>(Graphics::AllocVerts(4, t, 24, 6));
    const uint32_t w = 0xFFFFFFFFu;
    const V q[6] = {{x1, y1, 0, w, 0, 0},  {x2, y1, 0, w, u2, 0},  {x1, y2, 0, w, 0, v2},
                    {x2, y1, 0, w, u2, 0}, {x2, y2, 0, w, u2, v2}, {x1, y2, 0, w, 0, v2}};
    std::memcpy(v, q, sizeof q);
}

// The current target's rectangle, or an empty vector when it cannot be read.
std::vector<uint32_t> ReadBack(int x, int y, int w, int h);
