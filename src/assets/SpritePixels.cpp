// Editing of the frame images that run-time sprites and backgrounds keep.
#include "assets/Sprite.h"

#include <algorithm>
#include <cmath>

namespace
{
// Gives the pixel with its alpha byte zeroed. Callers use the result both to compare colours
// without regard to alpha and as a transparent pixel that keeps its colour.
uint32_t Bgr(uint32_t argb)
{
    return argb & 0x00FFFFFFu;
}

// Script colour 0xBBGGRR to opaque 0xAARRGGBB.
uint32_t FromScript(uint32_t c)
{
    // Red moves from the low byte to bits 16-23 and blue the other way, while green stays put:
    // 0x0000FF becomes 0xFFFF0000.
    return 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// Blends each colour channel on its own: t = 0 gives c1, t = 1 gives c2. The alpha of both inputs
// is ignored and the result is opaque. Black and white at t = 0.5 give 127.5 per channel, rounded
// to 128, so 0xFF808080.
uint32_t Mix(uint32_t c1, uint32_t c2, double t)
{
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8)
    {
        const double a = (c1 >> shift) & 0xFF, b = (c2 >> shift) & 0xFF;
        const long v = std::lround(a * (1 - t) + b * t);
        // Without the clamp, a t outside 0..1 could spill a channel into its neighbours.
        out |= static_cast<uint32_t>(std::clamp(v, 0L, 255L)) << shift;
    }
    return out;
}
} // namespace

// Whatever part of the rectangle lies outside the source stays 0, transparent black. The source
// must be another object, because this one's size and pixels are overwritten before the copying
// starts.
void SpritePixels::InitSubRect(const SpritePixels& source, int x, int y, int w, int h)
{
    width = std::max(w, 0);
    height = std::max(h, 0);
    pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i)
        {
            // The sums are 64-bit so that a large x or y cannot overflow before the bounds test.
            const int64_t sx = int64_t(x) + i, sy = int64_t(y) + j;
            if (sx < 0 || sy < 0 || sx >= source.width || sy >= source.height) continue;
            pixels[static_cast<size_t>(j) * static_cast<size_t>(width) + static_cast<size_t>(i)] =
                source.pixels[static_cast<size_t>(sy) * static_cast<size_t>(source.width) +
                              static_cast<size_t>(sx)];
        }
}

// Copies w * h words, which the caller must supply; a negative side counts as 0 and gives an empty
// image.
void SpritePixels::InitFromWords(const uint32_t* words, int w, int h, bool keepAlpha, bool removeBackground,
                                 bool smooth)
{
    width = std::max(w, 0);
    height = std::max(h, 0);
    pixels.assign(words, words + static_cast<size_t>(width) * static_cast<size_t>(height));
    // Alpha is forced to 255 before keying, since RemoveBackground and SmoothEdges take any pixel
    // with alpha 0 for background.
    if (!keepAlpha)
        for (uint32_t& p : pixels)
            p |= 0xFF000000u;
    if (removeBackground)
    {
        RemoveBackground();
        if (smooth) SmoothEdges();
    }
}

void SpritePixels::InitFilled(int w, int h, uint32_t colourBGR)
{
    width = std::max(w, 1);
    height = std::max(h, 1);
    pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), FromScript(colourBGR));
}

// Kind 0 runs left to right, 1 top to bottom, 2 from the border inwards, 3 in ellipses, 4 from the
// left and right sides to the middle, 5 from top and bottom to the middle. Any other kind leaves
// opaque black.
void SpritePixels::InitGradient(int w, int h, uint32_t colour1, uint32_t colour2, int kind)
{
    width = std::max(w, 1);
    height = std::max(h, 1);
    const uint32_t c1 = FromScript(colour1), c2 = FromScript(colour2);
    pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0xFF000000u);
    const double f = std::min(width, height) / 2.0;
    auto at = [&](int x, int y) -> uint32_t&
    { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            switch (kind)
            {
            case 0:
                // The divisor is the width, so the last column stops short of c2: a width of 4
                // gives t = 0, 0.25, 0.5, 0.75.
                at(x, y) = Mix(c1, c2, double(x) / width);
                break;
            case 1:
                at(x, y) = Mix(c1, c2, double(y) / height);
                break;
            case 2:
                at(x, y) = Mix(c1, c2, std::min({x, width - 1 - x, y, height - 1 - y}) / f);
                break;
            case 3:
                at(x, y) = c1;
                break;
            case 4:
                at(x, y) = Mix(c1, c2, std::min(x, width - 1 - x) / (width / 2.0));
                break;
            case 5:
                at(x, y) = Mix(c1, c2, std::min(y, height - 1 - y) / (height / 2.0));
                break;
            default:
                break;
            }
        }
    if (kind != 3) return;
    // Ellipses are painted from the largest to the smallest, each covering the middle of the one
    // before, so the order matters. A 10x6 image has f = 3 and gets half-axes 5x3, 4x2 and 3x1
    // with t = 0, 1/3 and 2/3. As i stays below f, neither half-axis reaches 0.
    for (int i = 0; i < f; ++i)
    {
        const double ax = (width - 2.0 * i) / 2, ay = (height - 2.0 * i) / 2;
        const uint32_t c = Mix(c1, c2, i / f);
        for (int y = i; y <= height - 1 - i; ++y)
            for (int x = i; x <= width - 1 - i; ++x)
            {
                const double dx = x - width / 2.0, dy = y - height / 2.0;
                if (dx * dx / (ax * ax) + dy * dy / (ay * ay) <= 1) at(x, y) = c;
            }
    }
}

void SpritePixels::RemoveBackground()
{
    if (width <= 0 || height <= 0) return;
    // The key is the colour of the bottom-left pixel. It is removed wherever it occurs, also
    // inside the figure, not just where it touches the border.
    const uint32_t key = Bgr(pixels[static_cast<size_t>(height - 1) * static_cast<size_t>(width)]);
    for (uint32_t& p : pixels)
        if (Bgr(p) == key) p = Bgr(p);
    // Transparent pixels take a neighbour's colour so that filtering shows no key fringe.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            uint32_t& p =
                pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
            if ((p >> 24) != 0) continue;
            const int nx[4] = {x - 1, x + 1, x, x}, ny[4] = {y, y, y - 1, y + 1};
            for (int k = 0; k < 4; ++k)
            {
                if (nx[k] < 0 || ny[k] < 0 || nx[k] >= width || ny[k] >= height) continue;
                const uint32_t q = pixels[static_cast<size_t>(ny[k]) * static_cast<size_t>(width) +
                                          static_cast<size_t>(nx[k])];
                if ((q >> 24) != 0)
                {
                    // Alpha stays 0 here, so a recoloured pixel is no colour source for the next
                    // one and the colour spreads by a single pixel.
                    p = Bgr(q);
                    break;
                }
            }
        }
}

// Each transparent pixel takes 32 off the alpha of the pixels around it, and the losses add up:
// beside a straight edge there are three such neighbours, so 255 drops to 159. Starting from 255,
// alpha stops at 31 after seven losses, so an opaque pixel never turns into a transparent one that
// fades others.
void SpritePixels::SmoothEdges()
{
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            if ((pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] >>
                 24) != 0)
                continue;
            for (int j = std::max(y - 1, 0); j <= std::min(y + 1, height - 1); ++j)
                for (int i = std::max(x - 1, 0); i <= std::min(x + 1, width - 1); ++i)
                {
                    uint32_t& q =
                        pixels[static_cast<size_t>(j) * static_cast<size_t>(width) + static_cast<size_t>(i)];
                    const uint32_t a = q >> 24;
                    if (a >= 32) q = ((a - 32) << 24) | Bgr(q);
                }
        }
}

// Picks the nearest lower source pixel without blending: going from 4 columns to 2 takes columns 0
// and 2, from 2 to 4 takes 0, 0, 1, 1. An empty image grows into a transparent one.
void SpritePixels::Resize(int w, int h)
{
    if (w == width && h == height) return;
    w = std::max(w, 0);
    h = std::max(h, 0);
    std::vector<uint32_t> out(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    if (width > 0 && height > 0)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                out[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
                    pixels[static_cast<size_t>(int64_t(y) * height / h) * static_cast<size_t>(width) +
                           static_cast<size_t>(int64_t(x) * width / w)];
    pixels.swap(out);
    width = w;
    height = h;
}

void SpritePixels::SetAlphaFrom(const SpritePixels& other)
{
    const int w = std::min(width, other.width), h = std::min(height, other.height);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            uint32_t& p =
                pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
            const uint32_t q = other.pixels[static_cast<size_t>(y) * static_cast<size_t>(other.width) +
                                            static_cast<size_t>(x)];
            const uint32_t brightness = (((q >> 16) & 0xFF) + ((q >> 8) & 0xFF) + (q & 0xFF)) / 3;
            // The other image's brightness is only an upper limit, so transparent pixels stay
            // transparent: grey 0x808080 lowers alpha 255 to 128 but leaves 40 alone. Pixels
            // outside the common area keep their alpha.
            const uint32_t a = std::min(p >> 24, brightness);
            p = (a << 24) | Bgr(p);
        }
}
