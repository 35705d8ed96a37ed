/*
 * Holds pixel images as single memory blocks, header first, and moves them between bitmaps,
 * streams and decoded frames. A bitmap gets its block in one of three ways: Lock allocates it
 * lazily from the current size and format, Attach takes over a finished block after checking its
 * header, and Assign copies another bitmap's. Loading from a stream goes through Lock, while a
 * loader builds one complete block and gives out copies through Attach.
 */
#include "render/Bitmap.h"

#include "data/buffer/Stream.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr size_t MAX_BLOCK = 256u << 20;
constexpr int LOAD_MAX_SIDE = 16384;

// Copying bytes works at any alignment and keeps the machine's own byte order.
void Put32(uint8_t* at, uint32_t v)
{
    std::memcpy(at, &v, 4);
}
void Put16(uint8_t* at, uint16_t v)
{
    std::memcpy(at, &v, 2);
}
uint32_t Get32(const uint8_t* at)
{
    uint32_t v;
    std::memcpy(&v, at, 4);
    return v;
}

// The header offsets of the block layout.
constexpr int FILE_SIZE = 0, PIXEL_OFFSET = 8, INFO_SIZE = 12, INFO_WIDTH = 16, INFO_HEIGHT = 20,
              INFO_PLANES = 24, INFO_BITS = 26, INFO_COMPRESSION = 28;
} // namespace

int Bitmap_Pitch(int width, int format)
{
    width = std::max(width, 0);
    switch (format)
    {
    case BITMAP_FORMAT_1:
        return width / 8;
    case BITMAP_FORMAT_4:
        return width / 2;
    case BITMAP_FORMAT_8:
        return width;
    case BITMAP_FORMAT_15:
    case BITMAP_FORMAT_16:
        return width * 2;
    case BITMAP_FORMAT_24:
        return width * 3;
    case BITMAP_FORMAT_32:
        return width * 4;
    default:
        return 0;
    }
}

std::unique_ptr<TBitmap> TBitmap_New()
{
    return std::make_unique<TBitmap>();
}

// The setters change only the numbers. A block that already exists keeps its size, so settle
// width, height and format before the first Lock, or call FreePixels first.
void TBitmap::SetWidth(int width)
{
    m_Width = std::max(width, 0);
    UpdatePitch();
}

void TBitmap::SetHeight(int height)
{
    m_Height = std::max(height, 0);
    UpdatePitch();
}

void TBitmap::SetPixelFormat(int format)
{
    m_Format = format;
    UpdatePitch();
}

uint8_t* TBitmap::Lock(int row, uint8_t** rowPointer, int* pitch)
{
    if (!m_Block)
    {
        // The sum is done in 64 bits so that a huge size cannot wrap past the limit: 100 x 50 at
        // 32 bits needs 400 * 50 + 52 = 20052 bytes. On refusal the out-parameters are not
        // written.
        const uint64_t bytes =
            static_cast<uint64_t>(m_Pitch) * static_cast<uint64_t>(m_Height) + BITMAP_HEADER_SIZE;
        if (bytes > MAX_BLOCK) return nullptr;
        m_BlockSize = static_cast<size_t>(bytes);
        m_Block = std::make_unique<uint8_t[]>(m_BlockSize); // zero-filled
        Put32(m_Block.get() + PIXEL_OFFSET, BITMAP_HEADER_SIZE);
        m_Pixels = m_Block.get() + BITMAP_HEADER_SIZE;
    }
    if (rowPointer != nullptr)
        *rowPointer = row >= 0 && row < m_Height ? m_Pixels + static_cast<size_t>(row) * m_Pitch : nullptr;
    if (pitch != nullptr) *pitch = m_Pitch;
    return m_Pixels;
}

void TBitmap::FreePixels()
{
    m_Block.reset();
    m_Pixels = nullptr;
    m_BlockSize = 0;
}

void TBitmap::Assign(IBitmap& other)
{
    // Assigning a bitmap to itself would otherwise free the pixels about to be copied.
    if (&other == this) return;
    FreePixels();
    m_Width = other.GetWidth();
    m_Height = other.GetHeight();
    m_Format = other.GetPixelFormat();
    UpdatePitch();
    if (const auto* t = dynamic_cast<const TBitmap*>(&other); t != nullptr && t->m_Block)
    {
        m_BlockSize = t->m_BlockSize;
        m_Block = std::make_unique<uint8_t[]>(m_BlockSize);
        std::memcpy(m_Block.get(), t->m_Block.get(), m_BlockSize);
        // An attached block may have its pixels further in than 52 bytes, so the source's own
        // distance is carried over.
        m_Pixels = m_Block.get() + (t->m_Pixels - t->m_Block.get());
        return;
    }
    // Another kind of bitmap: its rows, through its own lock.
    int otherPitch = 0;
    const uint8_t* source = other.Lock(0, nullptr, &otherPitch);
    uint8_t* own = Lock(0, nullptr, nullptr);
    if (source == nullptr || own == nullptr) return;
    // Pitches can differ, for example when the source pads its rows, so each row copies the
    // shorter length and steps by its own side's pitch.
    const int n = std::min(otherPitch, m_Pitch);
    for (int y = 0; y < m_Height; ++y)
        std::memcpy(own + static_cast<size_t>(y) * m_Pitch, source + static_cast<size_t>(y) * otherPitch, n);
    other.Unlock(const_cast<uint8_t*>(source));
}

// Everything is checked before a member changes. The block belongs to this call from the start, so
// a refusal frees it.
bool TBitmap::Attach(std::unique_ptr<uint8_t[]> block, size_t byteSize)
{
    if (!block || byteSize < BITMAP_HEADER_SIZE) return false;
    const uint32_t offset = Get32(block.get() + PIXEL_OFFSET);
    const int32_t width = static_cast<int32_t>(Get32(block.get() + INFO_WIDTH));
    const int32_t height = static_cast<int32_t>(Get32(block.get() + INFO_HEIGHT));
    if (width < 0 || height < 0 || offset < BITMAP_HEADER_SIZE || offset > byteSize) return false;
    // The offset was tested against the size above, so the subtraction cannot wrap, and the
    // largest product of two 31-bit sides and 4 still fits 64 bits. A 100 x 50 image needs 20000
    // bytes after the offset.
    if (static_cast<uint64_t>(width) * 4 * static_cast<uint64_t>(height) > byteSize - offset) return false;
    m_Block = std::move(block);
    m_BlockSize = byteSize;
    m_Pixels = m_Block.get() + offset;
    m_Width = width;
    m_Height = height;
    m_Format = BITMAP_FORMAT_32;
    m_Pitch = width * 4;
    return true;
}

bool TBitmap::LoadFromStream(CStream* stream)
{
    if (stream == nullptr) return false;
    const int64_t start = stream->GetPosition();
    auto refuse = [stream, start]
    {
        stream->SetPosition(start);
        return false;
    };
    // Three 4-byte integers have to be there before any is read.
    if (stream->GetSize() - start < 12) return refuse();
    const int width = stream->ReadInteger(), height = stream->ReadInteger(), format = stream->ReadInteger();
    if (width < 0 || height < 0 || width > LOAD_MAX_SIDE || height > LOAD_MAX_SIDE ||
        (format != BITMAP_FORMAT_24 && format != BITMAP_FORMAT_32))
        return refuse();
    const int64_t bytes = static_cast<int64_t>(Bitmap_Pitch(width, format)) * height;
    // Testing the length before FreePixels lets a short stream leave the old picture in place.
    if (stream->GetSize() - stream->GetPosition() < bytes) return refuse();
    FreePixels();
    m_Width = width;
    m_Height = height;
    m_Format = format;
    UpdatePitch();
    uint8_t* pixels = Lock(0, nullptr, nullptr);
    // Sides within the limit can still need too much: 16384 x 16384 at 32 bits is 1 GiB. The old
    // pixels are gone by now and the new size is set; only the stream position is restored.
    if (pixels == nullptr) return refuse();
    if (bytes > 0) stream->ReadBytes(pixels, static_cast<int>(bytes));
    return true;
}

std::unique_ptr<BitmapLoader> BitmapLoader_CreateFromRGBA(const uint32_t* pixels, int width, int height)
{
    if (pixels == nullptr || width < 1 || height < 1) return nullptr;
    const uint64_t bytes =
        static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4 + BITMAP_HEADER_SIZE;
    if (bytes > MAX_BLOCK) return nullptr;
    auto loader = std::unique_ptr<BitmapLoader>(new BitmapLoader);
    loader->m_BlockSize = static_cast<size_t>(bytes);
    loader->m_Block = std::make_unique<uint8_t[]>(loader->m_BlockSize);
    uint8_t* b = loader->m_Block.get();
    // The limit of 256 MiB above keeps the size within 32 bits. Attach later reads the offset,
    // width and height from this header, so GetFrame depends on them being filled in.
    Put32(b + FILE_SIZE, static_cast<uint32_t>(bytes));
    Put32(b + PIXEL_OFFSET, BITMAP_HEADER_SIZE);
    Put32(b + INFO_SIZE, 40);
    Put32(b + INFO_WIDTH, static_cast<uint32_t>(width));
    Put32(b + INFO_HEIGHT, static_cast<uint32_t>(height));
    Put16(b + INFO_PLANES, 1);
    Put16(b + INFO_BITS, 32);
    Put32(b + INFO_COMPRESSION, 0);
    std::memcpy(b + BITMAP_HEADER_SIZE, pixels, static_cast<size_t>(bytes) - BITMAP_HEADER_SIZE);
    return loader;
}

std::unique_ptr<TBitmap> BitmapLoader::GetFrame(int index) const
{
    if (index < 0 || index >= GetFrameCount() || !m_Block) return nullptr;
    // Each call copies the whole block, so a frame can be changed or outlive the loader without
    // affecting other frames.
    auto copy = std::make_unique<uint8_t[]>(m_BlockSize);
    std::memcpy(copy.get(), m_Block.get(), m_BlockSize);
    auto frame = TBitmap_New();
    if (!frame->Attach(std::move(copy), m_BlockSize)) return nullptr;
    return frame;
}
