// The program's own 32-bit image, with the edits sprites and backgrounds need: cutting,
// nearest-neighbour scaling, the colour key, edge smoothing, gradients and the bounding box.
// Pixels are 0xAARRGGBB words, rows top first, packed without gaps. Main thread only.
//
// The valid flag is the only sign that a construction worked: a rectangle that does not fit,
// a null source or an invalid source leaves the image invalid, and every operation on an
// invalid image does nothing (conversions give null).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class IBitmap;
class TBitmap;

struct BitmapBox
{
    int left = 0, top = 0, right = 0, bottom = 0;
};

class CBitmap32
{
  public:
    CBitmap32() = default;
    virtual ~CBitmap32() = default;

    // Width and height below 1 become 1; every pixel the colour 0xBBGGRR, opaque.
    void InitFilled(int width, int height, uint32_t colour);
    void InitCopy(const CBitmap32& other);
    // Valid only when the rectangle, at least 1 x 1, lies inside a valid source.
    void InitSubRect(const CBitmap32& source, int x, int y, int width, int height);
    // From 0xAARRGGBB words; with keepAlpha false every pixel becomes opaque. Then, with
    // removeBackground, the colour key and, with smooth as well, the edge smoothing.
    void InitFromPixels(const uint32_t* pixels, int width, int height, bool keepAlpha, bool removeBackground,
                        bool smooth);
    // From a 24- or 32-bit bitmap's B, G, R bytes, every pixel opaque; other formats leave the
    // image invalid. Then the options as for InitFromPixels.
    void InitFromIBitmap(IBitmap* source, bool removeBackground, bool smooth);
    // From a 32-bit bitmap's words as they are, alpha kept; any other format: invalid.
    void InitFromIBitmap32(IBitmap* source, bool removeBackground, bool smooth);
    void InitFromTBitmap(TBitmap* source, bool removeBackground, bool smooth);
    void InitFromTBitmapEx(TBitmap* source, bool removeBackground, bool smooth, bool keepAlpha);
    // Kinds: 0 horizontal, 1 vertical, 2 rectangle, 3 ellipse, 4 double horizontal, 5 double
    // vertical; any other kind gives opaque black. Colours are 0xBBGGRR.
    void InitGradient(int width, int height, uint32_t colour1, uint32_t colour2, int kind);

    void CopyFrom(const CBitmap32& other) { InitCopy(other); }
    bool IsValid() const { return m_Valid; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetByteSize() const { return m_Width * m_Height * 4; }
    const uint32_t* GetPixels() const { return m_Pixels.data(); }
    uint32_t* GetPixels() { return m_Pixels.data(); }
    uint32_t Pixel(int x, int y) const { return m_Pixels[static_cast<size_t>(y) * m_Width + x]; }

    void Resize(int width, int height);
    // Over the part both images cover: alpha = min(own alpha, mean of the other's red,
    // green and blue).
    void SetAlphaFrom(const CBitmap32& other);
    // The pixels with alpha above 0; an image without any gives left > right (left
    // width - 1, top height - 1, right 0, bottom 0); all zero when invalid or empty.
    BitmapBox GetBoundingBox() const;
    // The colour key is the bottom-left pixel's colour: every pixel of that colour becomes
    // transparent, then takes a visible neighbour's colour so filtering shows no fringe.
    void RemoveBackground();
    void FillTransparentColours();
    void SmoothEdges();
    // New bitmaps the caller owns, null when invalid: 32-bit with the bytes R, G, B, A of
    // every pixel (what the PNG writer takes), and 24-bit with B, G, R.
    std::unique_ptr<TBitmap> CreateTBitmap() const;
    std::unique_ptr<TBitmap> CreateTBitmapRGB() const;

  private:
    void Clear();
    void ApplyOptions(bool removeBackground, bool smooth);
    bool m_Valid = false;
    int m_Width = 0, m_Height = 0;
    std::vector<uint32_t> m_Pixels;
};
