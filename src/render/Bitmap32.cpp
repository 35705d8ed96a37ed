/*
 * Builds and edits an image held as one packed vector of 32-bit words. The Init methods empty the
 * image through Clear before filling it, so rejected input ends as an invalid 0 x 0 image. Those
 * that read pixels or a bitmap finish in ApplyOptions, which runs RemoveBackground, then
 * FillTransparentColours, then perhaps SmoothEdges; each step relies on the zero alpha left by the
 * one before. The edits work in place except Resize, which builds a second vector and swaps it in.
 * MakeTBitmap carries the result back out to a TBitmap.
 */
#include "render/Bitmap32.h"

#include "render/Bitmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Script colour 0xBBGGRR to an opaque 0xAARRGGBB word.
uint32_t Opaque(uint32_t bgr)
{
    // Swaps the outer two bytes and keeps green in place: script red 0x0000FF becomes 0xFFFF0000.
    return 0xFF000000u | ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
}
} // namespace

void CBitmap32::Clear()
{
    m_Valid = false;
    m_Width = m_Height = 0;
    m_Pixels.clear();
}

void CBitmap32::InitFilled(int width, int height, uint32_t colour)
{
    // The old image goes first, so a caller cannot keep using earlier pixels after a failed
    // construction.
    Clear();
    m_Width = std::max(width, 1);
    m_Height = std::max(height, 1);
    // The product is taken as size_t: 50000 x 50000 is 2500000000, more than a 32-bit int holds.
    m_Pixels.assign(static_cast<size_t>(m_Width) * m_Height, Opaque(colour));
    m_Valid = true;
}

void CBitmap32::InitCopy(const CBitmap32& other)
{
    // Must come before Clear, which would otherwise empty the very pixels about to be copied.
    if (&other == this) return;
    Clear();
    m_Valid = other.m_Valid;
    m_Width = other.m_Width;
    m_Height = other.m_Height;
    m_Pixels = other.m_Pixels;
}

void CBitmap32::InitSubRect(const CBitmap32& source, int x, int y, int width, int height)
{
    // An image cannot be cut from itself, since Clear would destroy the source; such a call leaves
    // it unchanged.
    if (&source == this) return;
    Clear();
    if (!source.m_Valid || x < 0 || y < 0 || width < 1 || height < 1) return;
    // The sums are 64-bit because x + width can pass the int range: x 2147483647 with width 1 must
    // compare as 2147483648 and be refused.
    if (static_cast<int64_t>(x) + width > source.m_Width ||
        static_cast<int64_t>(y) + height > source.m_Height)
        return;
    m_Width = width;
    m_Height = height;
    m_Pixels.resize(static_cast<size_t>(width) * height);
    // Each row is copied on its own because the source rows are source.m_Width apart and the new
    // ones only width apart.
    for (int row = 0; row < height; ++row)
        std::copy_n(&source.m_Pixels[static_cast<size_t>(y + row) * source.m_Width + x], width,
                    &m_Pixels[static_cast<size_t>(row) * width]);
    m_Valid = true;
}

void CBitmap32::InitFromPixels(const uint32_t* pixels, int width, int height, bool keepAlpha,
                               bool removeBackground, bool smooth)
{
    // The pixels argument must not point into this image's own storage, which is emptied here
    // before the copy.
    Clear();
    if (pixels == nullptr || width < 1 || height < 1) return;
    m_Width = width;
    m_Height = height;
    m_Pixels.assign(pixels, pixels + static_cast<size_t>(width) * height);
    if (!keepAlpha)
        for (uint32_t& p : m_Pixels)
            p |= 0xFF000000u;
    m_Valid = true;
    ApplyOptions(removeBackground, smooth);
}

void CBitmap32::ApplyOptions(bool removeBackground, bool smooth)
{
    // Smoothing depends on the colour key: with removeBackground false, smooth has no effect.
    if (!removeBackground) return;
    RemoveBackground();
    if (smooth) SmoothEdges();
}

void CBitmap32::InitFromIBitmap(IBitmap* source, bool removeBackground, bool smooth)
{
    Clear();
    if (source == nullptr) return;
    const int format = source->GetPixelFormat(), w = source->GetWidth(), h = source->GetHeight();
    // Format and size are settled before Lock, so these early returns leave nothing locked.
    if ((format != BITMAP_FORMAT_24 && format != BITMAP_FORMAT_32) || w < 1 || h < 1) return;
    int pitch = 0;
    const uint8_t* rows = source->Lock(0, nullptr, &pitch);
    if (rows == nullptr) return;
    const int step = format == BITMAP_FORMAT_24 ? 3 : 4;
    m_Width = w;
    m_Height = h;
    m_Pixels.resize(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
    {
        // Rows are found by the pitch Lock reported, in bytes, which may exceed w * step when rows
        // are padded.
        const uint8_t* p = rows + static_cast<size_t>(y) * pitch;
        // In a 32-bit source the fourth byte is stepped over, never read, so its alpha is lost;
        // InitFromIBitmap32 is the path that keeps it.
        for (int x = 0; x < w; ++x, p += step)
            m_Pixels[static_cast<size_t>(y) * w + x] =
                0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    source->Unlock(const_cast<uint8_t*>(rows));
    m_Valid = true;
    ApplyOptions(removeBackground, smooth);
}

void CBitmap32::InitFromIBitmap32(IBitmap* source, bool removeBackground, bool smooth)
{
    Clear();
    if (source == nullptr || source->GetPixelFormat() != BITMAP_FORMAT_32) return;
    const int w = source->GetWidth(), h = source->GetHeight();
    int pitch = 0;
    // Lock is called only for a positive size, so the single null test below covers both an empty
    // source and a failed lock.
    const uint8_t* rows = w > 0 && h > 0 ? source->Lock(0, nullptr, &pitch) : nullptr;
    if (rows == nullptr) return;
    m_Width = w;
    m_Height = h;
    m_Pixels.resize(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        std::memcpy(&m_Pixels[static_cast<size_t>(y) * w], rows + static_cast<size_t>(y) * pitch,
                    static_cast<size_t>(w) * 4);
    source->Unlock(const_cast<uint8_t*>(rows));
    m_Valid = true;
    ApplyOptions(removeBackground, smooth);
}

void CBitmap32::InitFromTBitmap(TBitmap* source, bool removeBackground, bool smooth)
{
    InitFromIBitmap(source, removeBackground, smooth);
}

// Keeping alpha narrows what is accepted: a 24-bit source works with keepAlpha false but leaves
// the image invalid with it true.
void CBitmap32::InitFromTBitmapEx(TBitmap* source, bool removeBackground, bool smooth, bool keepAlpha)
{
    if (keepAlpha)
        InitFromIBitmap32(source, removeBackground, smooth);
    else
        InitFromTBitmap(source, removeBackground, smooth);
}

void CBitmap32::InitGradient(int width, int height, uint32_t colour1, uint32_t colour2, int kind)
{
    Clear();
    m_Width = std::max(width, 1);
    m_Height = std::max(height, 1);
    const int w = m_Width, h = m_Height;
    // This opaque black is what remains when kind matches no case below.
    m_Pixels.assign(static_cast<size_t>(w) * h, 0xFF000000u);
    m_Valid = true;
    const uint32_t a = Opaque(colour1), b = Opaque(colour2);
    // Blends each channel separately, t = 0 giving the first colour and t = 1 the second. With t
    // in 0..1 the rounded channel stays within a byte, so no bits spill into the next one.
    auto mix = [a, b](double t)
    {
        uint32_t out = 0xFF000000u;
        for (int shift : {0, 8, 16})
        {
            double c = ((a >> shift) & 0xFF) * (1 - t) + ((b >> shift) & 0xFF) * t;
            out |= static_cast<uint32_t>(std::lround(c)) << shift;
        }
        return out;
    };
    // Half the shorter side, kept as a double so that a 1-pixel side gives 0.5 and the divisions
    // by it never meet zero.
    const double f = std::min(w, h) / 2.0;
    auto at = [this](int x, int y) -> uint32_t& { return m_Pixels[static_cast<size_t>(y) * m_Width + x]; };
    switch (kind)
    {
    case 0:
        // The divisor is w, not w - 1, so the second colour is approached but not reached: w = 4
        // gives t = 0, 0.25, 0.5 and 0.75.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                at(x, y) = mix(double(x) / w);
        break;
    case 1:
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                at(x, y) = mix(double(y) / h);
        break;
    case 2:
        // t grows with the distance to the nearest edge, which makes nested rectangles with the
        // first colour on the border.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                at(x, y) = mix(std::min({x, w - 1 - x, y, h - 1 - y}) / f);
        break;
    case 3:
        // Painted from the outside in: the corners beyond the largest ellipse keep the first
        // colour, and each smaller ellipse overwrites the middle of the one before. Reversing the
        // order would leave only the largest visible.
        std::fill(m_Pixels.begin(), m_Pixels.end(), a);
        for (int i = 0; i < f; ++i)
        {
            const double rx = (w - 2.0 * i) / 2, ry = (h - 2.0 * i) / 2;
            if (rx <= 0 || ry <= 0) break;
            const uint32_t c = mix(i / f);
            for (int y = i; y <= h - 1 - i; ++y)
                for (int x = i; x <= w - 1 - i; ++x)
                {
                    const double dx = x - w / 2.0, dy = y - h / 2.0;
                    if (dx * dx / (rx * rx) + dy * dy / (ry * ry) <= 1) at(x, y) = c;
                }
        }
        break;
    case 4:
        // Runs from both sides to the middle: w = 4 gives t = 0, 0.5, 0.5, 0.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                at(x, y) = mix(std::min(x, w - 1 - x) / (w / 2.0));
        break;
    case 5:
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                at(x, y) = mix(std::min(y, h - 1 - y) / (h / 2.0));
        break;
    default:
        break;
    }
}

void CBitmap32::Resize(int width, int height)
{
    if (!m_Valid || width < 1 || height < 1 || (width == m_Width && height == m_Height)) return;
    std::vector<uint32_t> out(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
    {
        // Scaling rounds down to a source row, which stays below m_Height because y is below
        // height. Going from 2 rows to 4 reads rows 0, 0, 1, 1; from 4 to 2 reads 0 and 2.
        const int sy = static_cast<int>(static_cast<int64_t>(y) * m_Height / height);
        for (int x = 0; x < width; ++x)
            out[static_cast<size_t>(y) * width + x] =
                m_Pixels[static_cast<size_t>(sy) * m_Width +
                         static_cast<int>(static_cast<int64_t>(x) * m_Width / width)];
    }
    // The size changes only now, since the loop above still needed the old width to index the old
    // pixels.
    m_Pixels.swap(out);
    m_Width = width;
    m_Height = height;
}

void CBitmap32::SetAlphaFrom(const CBitmap32& other)
{
    if (!m_Valid || !other.m_Valid) return;
    const int w = std::min(m_Width, other.m_Width), h = std::min(m_Height, other.m_Height);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            uint32_t& p = m_Pixels[static_cast<size_t>(y) * m_Width + x];
            const uint32_t o = other.Pixel(x, y);
            // The mask is the other image's brightness; its own alpha is ignored. White keeps the
            // alpha, black clears it, and the mean is truncated: 255, 128, 0 gives 127.
            const uint32_t grey = (((o >> 16) & 0xFF) + ((o >> 8) & 0xFF) + (o & 0xFF)) / 3;
            const uint32_t alpha = std::min(p >> 24, grey);
            p = (p & 0x00FFFFFFu) | (alpha << 24);
        }
}

BitmapBox CBitmap32::GetBoundingBox() const
{
    BitmapBox box;
    if (!m_Valid || m_Width < 1 || m_Height < 1) return box;
    // Starts inside out so that the first visible pixel sets all four sides. Right and bottom are
    // inclusive: a lone pixel at (3, 4) gives 3, 4, 3, 4, so the width is right - left + 1.
    box = {m_Width - 1, m_Height - 1, 0, 0};
    for (int y = 0; y < m_Height; ++y)
        for (int x = 0; x < m_Width; ++x)
            if ((Pixel(x, y) >> 24) != 0)
            {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
    return box;
}

void CBitmap32::RemoveBackground()
{
    if (!m_Valid) return;
    // Rows run top first, so the last row is the bottom one. A valid image is at least 1 x 1,
    // which keeps this read in range.
    const uint32_t key = Pixel(0, m_Height - 1) & 0x00FFFFFFu;
    // Alpha is ignored in the comparison, and the match covers the whole image: areas of the key
    // colour enclosed by the sprite vanish too.
    for (uint32_t& p : m_Pixels)
        if ((p & 0x00FFFFFFu) == key) p &= 0x00FFFFFFu;
    FillTransparentColours();
}

void CBitmap32::FillTransparentColours()
{
    if (!m_Valid) return;
    const int dx[4] = {-1, 1, 0, 0}, dy[4] = {0, 0, -1, 1};
    for (int y = 0; y < m_Height; ++y)
        for (int x = 0; x < m_Width; ++x)
        {
            uint32_t& p = m_Pixels[static_cast<size_t>(y) * m_Width + x];
            if ((p >> 24) != 0) continue;
            // Looks left, right, up, then down, and takes the first visible neighbour; diagonals
            // do not count.
            for (int k = 0; k < 4; ++k)
            {
                const int nx = x + dx[k], ny = y + dy[k];
                if (nx < 0 || ny < 0 || nx >= m_Width || ny >= m_Height) continue;
                const uint32_t n = Pixel(nx, ny);
                if ((n >> 24) == 0) continue;
                // Alpha stays 0, so a recoloured pixel is never a source for the next one. That
                // keeps the fill to a border one pixel wide although it runs in place.
                p = n & 0x00FFFFFFu;
                break;
            }
        }
}

// Each transparent pixel takes 32 from the alpha of the visible pixels among its eight neighbours,
// so the loss adds up. An opaque pixel on a straight edge touches three and drops to 255 - 96 =
// 159.
void CBitmap32::SmoothEdges()
{
    if (!m_Valid) return;
    for (int y = 0; y < m_Height; ++y)
        for (int x = 0; x < m_Width; ++x)
        {
            if ((Pixel(x, y) >> 24) != 0) continue;
            for (int ny = std::max(y - 1, 0); ny <= std::min(y + 1, m_Height - 1); ++ny)
                for (int nx = std::max(x - 1, 0); nx <= std::min(x + 1, m_Width - 1); ++nx)
                {
                    uint32_t& n = m_Pixels[static_cast<size_t>(ny) * m_Width + nx];
                    const uint32_t alpha = n >> 24;
                    // The test prevents wrapping below zero. An opaque pixel stops at 31 after
                    // seven steps, so it does not turn transparent and erode its own neighbours
                    // later in the scan.
                    if (alpha >= 32) n = (n & 0x00FFFFFFu) | ((alpha - 32) << 24);
                }
        }
}

namespace
{
// A new bitmap of the image's size in the format, each pixel's bytes written by put.
template <typename Put>
std::unique_ptr<TBitmap> MakeTBitmap(const CBitmap32& image, int format, int step, Put put)
{
    // The step must be the byte size of one pixel in the given format, and put must write no more
    // than that many bytes.
    if (!image.IsValid()) return nullptr;
    auto out = TBitmap_New();
    out->SetPixelFormat(format);
    out->SetWidth(image.GetWidth());
    out->SetHeight(image.GetHeight());
    int pitch = 0;
    uint8_t* rows = out->Lock(0, nullptr, &pitch);
    if (rows == nullptr) return nullptr;
    for (int y = 0; y < image.GetHeight(); ++y)
    {
        uint8_t* p = rows + static_cast<size_t>(y) * pitch;
        for (int x = 0; x < image.GetWidth(); ++x, p += step)
            put(p, image.Pixel(x, y));
    }
    return out;
}
} // namespace

std::unique_ptr<TBitmap> CBitmap32::CreateTBitmap() const
{
    // Red goes first here, the reverse of what InitFromIBitmap and InitFromIBitmap32 read, so
    // loading this bitmap back through them swaps red and blue.
    return MakeTBitmap(*this, BITMAP_FORMAT_32, 4,
                       [](uint8_t* p, uint32_t c) {
                           p[0] = uint8_t(c >> 16), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c),
                           p[3] = uint8_t(c >> 24);
                       });
}

std::unique_ptr<TBitmap> CBitmap32::CreateTBitmapRGB() const
{
    // Blue goes first, matching InitFromIBitmap, so the colours survive a round trip; alpha is
    // dropped.
    return MakeTBitmap(*this, BITMAP_FORMAT_24, 3,
                       [](uint8_t* p, uint32_t c)
                       { p[0] = uint8_t(c), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c >> 16); });
}
