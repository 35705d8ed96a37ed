// Pixel bitmaps passed between the decoders, the savers and the sprite and background
// loaders: `IBitmap` (a BMP-like block of 24- or 32-bit rows, implemented by `TBitmap`) and
// `IBitmapLoader` (a decoded image handing out its frames as `TBitmap` copies, implemented by
// `BitmapLoader`). Main thread only.
//
// Block layout (what Lock makes and Attach adopts): a 52-byte header, then the rows top first,
// unpadded. The header is a BMP file header without its 2-byte signature (32-bit file size,
// two 16-bit reserved words, 32-bit pixel offset, counted from the block's start) followed by
// the 40-byte BMP information header (size 40, width, height, planes, bits per pixel,
// compression, ...). Lock on a bitmap without a block writes only the offset word (52).
//
// Decisions:
// - Format codes 1..7 are 1, 4, 8, 15, 16, 24 and 32 bits per pixel; any other code has a row
//   pitch of 0. Negative widths and heights are taken as 0; a block over 256 MiB is not made
//   (Lock answers null).
// - Lock's row out-parameter is null for a row outside the bitmap.
// - Attach checks the header against the block's size (offset, width, height) and refuses a
//   block that does not hold what the header says; the bitmap is then unchanged.
// - LoadFromStream reads integer width, integer height, integer format (6 or 7) and then
//   pitch x height bytes; a stream that does not hold all of them is refused and its
//   position restored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class CStream;

constexpr int BITMAP_HEADER_SIZE = 52;
constexpr int BITMAP_FORMAT_1 = 1, BITMAP_FORMAT_4 = 2, BITMAP_FORMAT_8 = 3, BITMAP_FORMAT_15 = 4,
              BITMAP_FORMAT_16 = 5, BITMAP_FORMAT_24 = 6, BITMAP_FORMAT_32 = 7;

// The row pitch in bytes of a width in a format (rows are not padded).
int Bitmap_Pitch(int width, int format);

class IBitmap
{
  public:
    virtual ~IBitmap() = default;
    virtual bool LoadFromStream(CStream* stream) = 0;
    virtual void SetWidth(int width) = 0; // each setter recomputes the pitch
    virtual int GetWidth() const = 0;
    virtual void SetHeight(int height) = 0;
    virtual int GetHeight() const = 0;
    virtual void SetPixelFormat(int format) = 0;
    virtual int GetPixelFormat() const = 0;
    // Makes the block on first use (zero-filled); answers the first pixel row, and through the
    // optional outs the given row's address and the pitch. Null when the block cannot be made.
    virtual uint8_t* Lock(int row, uint8_t** rowPointer, int* pitch) = 0;
    virtual void Unlock(uint8_t* pixels) = 0;
    // Frees the own block and takes the other's size, format and a copy of its block.
    virtual void Assign(IBitmap& other) = 0;
    // Frees the block; size and format stay.
    virtual void FreePixels() = 0;
    virtual void* GetExternalData() const = 0;
    // Adopts a block in the layout above as 32-bit pixels, size from its header. False (and
    // the block freed) when the header does not fit the block.
    virtual bool Attach(std::unique_ptr<uint8_t[]> block, size_t byteSize) = 0;
};

class TBitmap final : public IBitmap
{
  public:
    TBitmap() = default;
    ~TBitmap() override = default;
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    bool LoadFromStream(CStream* stream) override;
    void SetWidth(int width) override;
    int GetWidth() const override { return m_Width; }
    void SetHeight(int height) override;
    int GetHeight() const override { return m_Height; }
    void SetPixelFormat(int format) override;
    int GetPixelFormat() const override { return m_Format; }
    uint8_t* Lock(int row, uint8_t** rowPointer, int* pitch) override;
    void Unlock(uint8_t*) override {}
    void Assign(IBitmap& other) override;
    void FreePixels() override;
    void* GetExternalData() const override { return nullptr; }
    bool Attach(std::unique_ptr<uint8_t[]> block, size_t byteSize) override;

    int GetPitch() const { return m_Pitch; }
    // The whole block (header first) and its size; null and 0 before the first Lock.
    const uint8_t* GetBlock() const { return m_Block.get(); }
    size_t GetBlockSize() const { return m_BlockSize; }

  private:
    void UpdatePitch() { m_Pitch = Bitmap_Pitch(m_Width, m_Format); }
    std::unique_ptr<uint8_t[]> m_Block;
    uint8_t* m_Pixels = nullptr;
    size_t m_BlockSize = 0;
    int m_Format = BITMAP_FORMAT_32;
    int m_Width = 0, m_Height = 0, m_Pitch = 0;
};

// A new empty bitmap: 0 x 0, 32 bits per pixel.
std::unique_ptr<TBitmap> TBitmap_New();

class IBitmapLoader
{
  public:
    virtual ~IBitmapLoader() = default;
    virtual bool IsAnimated() const = 0;
    virtual int GetFrameCount() const = 0;
    // A new bitmap holding a copy of the frame; null for an index outside 0 .. count - 1.
    virtual std::unique_ptr<TBitmap> GetFrame(int index) const = 0;
};

// One decoded frame kept as a full block (header filled in: offset 52, information-header
// size 40, width, height, 1 plane, 32 bits, no compression).
class BitmapLoader final : public IBitmapLoader
{
  public:
    bool IsAnimated() const override { return false; }
    int GetFrameCount() const override { return 1; }
    std::unique_ptr<TBitmap> GetFrame(int index) const override;

  private:
    friend std::unique_ptr<BitmapLoader> BitmapLoader_CreateFromRGBA(const uint32_t*, int, int);
    std::unique_ptr<uint8_t[]> m_Block;
    size_t m_BlockSize = 0;
};

// A loader holding a copy of width x height 32-bit pixels as the decoder gave them; null for
// a null source, a size below 1 or a block over 256 MiB.
std::unique_ptr<BitmapLoader> BitmapLoader_CreateFromRGBA(const uint32_t* pixels, int width, int height);
