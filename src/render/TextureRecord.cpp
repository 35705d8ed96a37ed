/*
 * Creates, fills, binds and frees device textures, each described by a heap record on one linked
 * list. Most uploads write the record's CPU copy first and then send it to the device; decoded
 * images go straight to the device and keep no copy. Render targets are tracked as a current set
 * plus a stack of saved sets, which hold plain pointers to records. Freeing a texture therefore
 * has to clear those pointers before the record is deleted.
 */
#include "base/Console.h"
#include "base/MemoryManager.h"
#include "render/Graphics.h"
#include "render/ImageCodec.h"
#include "render/Texture.h"

#include <cstring>

int Graphics::TextureSwapCount = 0;

namespace
{
// Head of the list of live records, newest first. NewRecord links a record in and DeleteRecord
// unlinks it; the list owns the memory.
TextureRecord* Records = nullptr;

constexpr int MAX_TARGETS = 4;
constexpr int MAX_TARGET_LEVELS = 8;
constexpr uint32_t RAW_MAGIC = 0x20574152u; // "RAW "

struct TargetLevel
{
    TextureRecord* records[MAX_TARGETS];
};
// Targets as last set, kept here so that a push can save them without asking the device.
TextureRecord* CurrentTargets[MAX_TARGETS] = {};
TargetLevel Levels[MAX_TARGET_LEVELS];
// Number of saved levels in use; the next push writes Levels[LevelDepth].
int LevelDepth = 0;
// Handle last bound by SetTexture on whichever stage, used only to count real changes of texture.
DeviceTextureHandle LastBound = 0;

// Packs width - 1 in bits 0-12, height - 1 in bits 13-25 and levels - 1 in the top six. Storing
// one less lets a side of 8192 fit in 13 bits. A 256 by 128 texture with one level gives 255 |
// (127 << 13) = 0xFE0FF; 0 levels is stored like 1.
uint32_t SizeWord(int w, int h, int levels)
{
    uint32_t l = levels > 0 ? static_cast<uint32_t>(levels - 1) : 0;
    return (static_cast<uint32_t>(w - 1) & 0x1FFF) | ((static_cast<uint32_t>(h - 1) & 0x1FFF) << 13) |
           ((l & 63) << 26);
}

TextureRecord* NewRecord(int w, int h, int levels, int kind, bool cpuCopy)
{
    TextureRecord* r = new TextureRecord();
    r->kind = kind;
    r->sizeWord = SizeWord(w, h, levels);
    if (cpuCopy)
    {
        // Four bytes a pixel whatever the kind, so a 16-bit texture uses only half. The extra 16
        // bytes leave room to move the start up to a 16-byte boundary.
        size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4 + 16;
        r->cpuBlock = static_cast<uint8_t*>(MemoryManager::Alloc(bytes, __FILE__, __LINE__, true));
        // Rounds up to a multiple of 16: a block at 0x1008 gives a copy at 0x1010. cpuBlock keeps
        // the address that must go back to Free.
        uintptr_t at = (reinterpret_cast<uintptr_t>(r->cpuBlock) + 15) & ~static_cast<uintptr_t>(15);
        r->cpuCopy = reinterpret_cast<uint8_t*>(at);
    }
    r->next = Records;
    Records = r;
    return r;
}

void DeleteRecord(TextureRecord* r)
{
    // Walks the links themselves rather than the records, so removing the head needs no special
    // case.
    for (TextureRecord** p = &Records; *p != nullptr; p = &(*p)->next)
        if (*p == r)
        {
            *p = r->next;
            break;
        }
    MemoryManager::Free(r->cpuBlock);
    delete r;
}

// Sends the whole CPU copy to level 0. Rows are packed with no padding, so the pitch is the width
// times 2 or 4 bytes. Answers false when there is no device, no device texture or no CPU copy.
bool Upload(TextureRecord* r)
{
    CDevice* d = Graphics_Device();
    if (d == nullptr || r->texture == 0 || r->cpuCopy == nullptr) return false;
    int pitch = r->Width() * (r->kind == TEXKIND_A4R4G4B4 ? 2 : 4);
    return d->UploadTexture(r->texture, 0, 0, r->Width(), r->Height(), r->cpuCopy, pitch);
}
} // namespace

TextureRecord* Texture_FirstRecord()
{
    return Records;
}

// Smallest power of two not below n, stopping once TEXTURE_MAX_SIDE is reached: 100 gives 128, and
// 0 or a negative number gives 1.
int Texture_PowerOfTwo(int n)
{
    int p = 1;
    while (p < n && p < TEXTURE_MAX_SIDE)
        p <<= 1;
    return p;
}

DeviceFormat Texture_DeviceFormat(int kind)
{
    switch (kind)
    {
    case 1:
        return DeviceFormat::DXT1;
    case 2:
        return DeviceFormat::DXT2;
    case 3:
        return DeviceFormat::DXT3;
    case 4:
        return DeviceFormat::DXT4;
    case 5:
        return DeviceFormat::DXT5;
    case TEXKIND_D32:
        return DeviceFormat::D32;
    case TEXKIND_D24S8:
        return DeviceFormat::D24S8;
    case TEXKIND_R16F:
        return DeviceFormat::R16F;
    case TEXKIND_R32F:
        return DeviceFormat::R32F;
    case TEXKIND_A4R4G4B4:
        return DeviceFormat::A4R4G4B4;
    default:
        return DeviceFormat::A8R8G8B8;
    }
}

// Render targets (flag bit 0) keep the exact size asked for, while other textures have both sides
// rounded up to powers of two. The caller must work out texture coordinates from the record's
// size, not from the size it passed in.
TextureRecord* Graphics::TextureCreate(int width, int height, int levels, uint32_t flags, int kind)
{
    CDevice* d = Graphics_Device();
    if (d == nullptr) return nullptr;
    bool target = (flags & 1) != 0;
    int w = target ? width : Texture_PowerOfTwo(width);
    int h = target ? height : Texture_PowerOfTwo(height);
    // 8192 is also the largest side the record's 13-bit size fields can hold.
    if (w < 1 || h < 1 || w > 8192 || h > 8192)
    {
        DebugConsole->Output("CreateTexture failed - %08x\n", 0x8876086Cu);
        return nullptr;
    }
    DeviceTextureHandle handle = d->CreateTexture(w, h, Texture_DeviceFormat(kind), target);
    if (handle == 0)
    {
        DebugConsole->Output("CreateTexture failed - %08x\n", 0x8876017Cu);
        return nullptr;
    }
    TextureRecord* r = NewRecord(w, h, levels, kind, true);
    r->texture = handle;
    r->flags = target ? (TEXFLAG_DEFAULT | TEXFLAG_TARGET) : TEXFLAG_MANAGED;
    return r;
}

// The picture lands in the top-left corner of a texture that may be larger, so its right edge lies
// at width / texture width, not at 1.
TextureRecord* Graphics::TextureCreateFromPixels(const uint32_t* pixels, int width, int height)
{
    TextureRecord* r =
        TextureCreate(Texture_PowerOfTwo(width), Texture_PowerOfTwo(height), 0, 0, TEXKIND_A8R8G8B8);
    if (r != nullptr) UploadTexture(r, 0, width, height, pixels);
    return r;
}

// Tells a raw blob from an encoded image by the first four bytes. Raw pixels go through
// TextureCreate and get power-of-two sides and a CPU copy; encoded ones do not.
TextureRecord* Graphics::TextureCreateFromImage(const uint8_t* data, uint32_t size, int kind)
{
    if (Graphics_Device() == nullptr || data == nullptr) return nullptr;
    uint32_t magic = 0;
    if (size >= 4) std::memcpy(&magic, data, 4);
    if (magic == RAW_MAGIC)
    {
        // A raw blob: header of magic, width, height and pixel kind, then the pixels.
        // Every field is checked against the bytes there before anything is read.
        if (size < 16) return nullptr;
        uint32_t w, h, pixelKind;
        std::memcpy(&w, data + 4, 4);
        std::memcpy(&h, data + 8, 4);
        std::memcpy(&pixelKind, data + 12, 4);
        if (pixelKind > 1 || w < 1 || h < 1 || w > TEXTURE_MAX_SIDE || h > TEXTURE_MAX_SIDE) return nullptr;
        // Widened to 64 bits before multiplying, so the size check below compares the true byte
        // count.
        uint64_t bytes = static_cast<uint64_t>(w) * h * (pixelKind == 1 ? 2 : 4);
        if (bytes > size - 16) return nullptr;
        // The blob is converted in a copy: the caller's bytes (the game file) stay as they are.
        uint8_t* pixels = static_cast<uint8_t*>(
            MemoryManager::Alloc(static_cast<size_t>(bytes), __FILE__, __LINE__, false));
        std::memcpy(pixels, data + 16, static_cast<size_t>(bytes));
        int recordKind = TEXKIND_A8R8G8B8;
        // Both kinds need their channels reordered. 16-bit pixels have their four nibbles
        // reversed, 0x1234 becoming 0x4321; 32-bit pixels swap bytes 0 and 2 and keep bytes 1 and
        // 3.
        if (pixelKind == 1)
        {
            recordKind = TEXKIND_A4R4G4B4;
            for (uint64_t i = 0; i < bytes; i += 2)
            {
                uint16_t p;
                std::memcpy(&p, pixels + i, 2);
                p = static_cast<uint16_t>(((p & 0xF) << 12) | ((p & 0xF0) << 4) | ((p >> 4) & 0xF0) |
                                          (p >> 12));
                std::memcpy(pixels + i, &p, 2);
            }
        }
        else
            for (uint64_t i = 0; i < bytes; i += 4)
                std::swap(pixels[i], pixels[i + 2]);
        TextureRecord* r = TextureCreate(static_cast<int>(w), static_cast<int>(h), 0, 0, recordKind);
        if (r != nullptr) UploadTexture(r, 0, static_cast<int>(w), static_cast<int>(h), pixels);
        MemoryManager::Free(pixels);
        return r;
    }
    // An encoded image becomes a texture of exactly its size, so u and v run from 0 to
    // 1 over the image.
    int w = 0, h = 0;
    uint32_t* pixels = Image_Decode(data, size, &w, &h);
    // A failed decode still yields a 1 by 1 record, which is given no device texture. Callers that
    // need to know whether a picture was made test the record's texture for 0, not just the
    // pointer for null.
    if (pixels == nullptr)
    {
        TextureRecord* empty = NewRecord(1, 1, 1, kind, false);
        return empty;
    }
    TextureRecord* r = nullptr;
    DeviceTextureHandle handle = 0;
    if (w <= 8192 && h <= 8192)
        handle = Graphics_Device()->CreateTexture(w, h, DeviceFormat::A8R8G8B8, false);
    if (handle != 0)
    {
        // Made without a CPU copy, so UploadTexture and UploadTextureRect later answer false for
        // this record.
        r = NewRecord(w, h, 1, kind == TEXKIND_DEFAULT ? TEXKIND_A8R8G8B8 : kind, false);
        r->texture = handle;
        r->flags = TEXFLAG_MANAGED;
        Graphics_Device()->UploadTexture(handle, 0, 0, w, h, pixels, w * 4);
    }
    else
        r = NewRecord(1, 1, 1, kind, false);
    MemoryManager::Free(pixels);
    return r;
}

// Updates the CPU copy and then sends the whole texture, not just the part that changed. The
// source rows are w pixels wide with no padding. False can also mean that the copy was updated but
// the device did not take it.
bool Graphics::UploadTexture(TextureRecord* r, int, int w, int h, const void* pixels)
{
    if (r == nullptr || pixels == nullptr || r->cpuCopy == nullptr || w < 1 || h < 1) return false;
    int tw = r->Width(), th = r->Height();
    if (r->kind == TEXKIND_A4R4G4B4)
    {
        size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 2;
        // The CPU copy's full size, which caps how much is copied.
        size_t room = static_cast<size_t>(tw) * static_cast<size_t>(th) * 4;
        std::memcpy(r->cpuCopy, pixels, bytes < room ? bytes : room);
    }
    else
    {
        // Rows and columns past the texture's size are cut off: a picture wider or
        // taller than the largest texture never writes past its CPU copy.
        int cw = w < tw ? w : tw, ch = h < th ? h : th;
        const uint8_t* src = static_cast<const uint8_t*>(pixels);
        for (int y = 0; y < ch; ++y)
            std::memcpy(r->cpuCopy + static_cast<size_t>(y) * tw * 4, src + static_cast<size_t>(y) * w * 4,
                        static_cast<size_t>(cw) * 4);
    }
    return Upload(r);
}

// Sends one rectangle of the CPU copy after clipping it to the texture. A record without a device
// texture, or a rectangle wholly outside, counts as success because there is nothing to send.
bool Graphics::UploadTextureRect(TextureRecord* r, int x, int y, int w, int h)
{
    if (r == nullptr || r->cpuCopy == nullptr) return false;
    CDevice* d = Graphics_Device();
    if (r->texture == 0 || d == nullptr) return true;
    int tw = r->Width(), th = r->Height();
    // Clipping on the left moves the edge and shortens the width together: x = -3 with w = 10
    // becomes x = 0 with w = 7.
    if (x < 0)
    {
        w += x;
        x = 0;
    }
    if (y < 0)
    {
        h += y;
        y = 0;
    }
    if (x + w > tw) w = tw - x;
    if (y + h > th) h = th - y;
    if (w <= 0 || h <= 0) return true;
    // The source starts at the rectangle's first pixel, but the pitch stays that of a full texture
    // row, so each step down lands in the same column.
    return d->UploadTexture(r->texture, x, y, w, h, r->cpuCopy + (static_cast<size_t>(y) * tw + x) * 4,
                            tw * 4);
}

void Graphics::ResolveRenderTarget(TextureRecord* r)
{
    // Targets are drawn straight into their textures: nothing to copy.
    if (r != nullptr) r->flags &= ~TEXFLAG_RESOLVE;
}

// Binds to stages 0 to 8 and ignores other numbers. A null record clears the stage without
// touching the swap count or LastBound.
void Graphics::SetTexture(int stage, TextureRecord* r)
{
    CDevice* d = Graphics_Device();
    if (stage > 8 || stage < 0 || d == nullptr) return;
    if (r == nullptr)
    {
        d->SetTexture(stage, 0);
        return;
    }
    if (r->flags & TEXFLAG_RESOLVE) ResolveRenderTarget(r);
    d->SetTexture(stage, r->texture);
    if (r->texture != LastBound)
    {
        ++TextureSwapCount;
        LastBound = r->texture;
    }
}

// Removes every reference held here before the record goes. The batch comes first, while the
// record still exists; then the saved and current targets, where a cleared slot makes a later pop
// bind no target.
void Graphics::FreeTexture(TextureRecord* r)
{
    if (r == nullptr) return;
    ForgetBatchTexture(r);
    for (int l = 0; l < MAX_TARGET_LEVELS; ++l)
        for (TextureRecord*& slot : Levels[l].records)
            if (slot == r) slot = nullptr;
    for (TextureRecord*& slot : CurrentTargets)
        if (slot == r) slot = nullptr;
    CDevice* d = Graphics_Device();
    if (d != nullptr && r->texture != 0) d->FreeTexture(r->texture);
    // A later texture could be given the same handle value, and its first bind would then not be
    // counted as a swap.
    if (r->texture == LastBound) LastBound = 0;
    DeleteRecord(r);
}

// The batch is flushed first because its queued vertices belong to the target that is still bound.
// A null record unbinds the slot; a record not made as a target is refused.
bool Graphics::SetRenderTarget(int index, TextureRecord* r)
{
    CDevice* d = Graphics_Device();
    if (d == nullptr) return false;
    FlushBatch();
    if (index < 0 || index >= Display.maxRenderTargets) return false;
    if (r != nullptr && (r->flags & TEXFLAG_TARGET) == 0) return false;
    CurrentTargets[index] = r;
    if (r != nullptr) r->flags |= TEXFLAG_RESOLVE;
    return d->SetRenderTarget(index, r != nullptr ? r->texture : 0);
}

// Saves the current set without changing what is bound. Slots beyond the device's target count are
// saved as null, and a ninth nested push is refused.
bool Graphics::PushRenderTargets()
{
    if (LevelDepth >= MAX_TARGET_LEVELS) return false;
    for (int i = 0; i < MAX_TARGETS; ++i)
        Levels[LevelDepth].records[i] = i < Display.maxRenderTargets ? CurrentTargets[i] : nullptr;
    ++LevelDepth;
    return true;
}

// Flushes into the outgoing targets, then binds the saved set again. The level is used up even
// when binding fails. Only a failure of target 0 stops the restore; failures of the others are
// passed over.
bool Graphics::PopRenderTargets()
{
    CDevice* d = Graphics_Device();
    if (d == nullptr || LevelDepth == 0) return false;
    FlushBatch();
    --LevelDepth;
    for (int i = 0; i < Display.maxRenderTargets && i < MAX_TARGETS; ++i)
    {
        TextureRecord* r = Levels[LevelDepth].records[i];
        if (!d->SetRenderTarget(i, r != nullptr ? r->texture : 0) && i == 0) return false;
        CurrentTargets[i] = r;
        if (r != nullptr) r->flags |= TEXFLAG_RESOLVE;
    }
    return true;
}

// Unwinds from the newest level to the oldest, so the set left bound is the one saved by the first
// push.
void Graphics::PopAllRenderTargets()
{
    while (LevelDepth > 0)
        if (!PopRenderTargets()) break;
    // Without a device nothing can be restored; the levels are gone all the same.
    LevelDepth = 0;
}

// Forgets the saved levels without binding anything; the current targets stay as they are.
void Graphics::DropRenderTargets()
{
    LevelDepth = 0;
}

int Graphics::RenderTargetDepth()
{
    return LevelDepth;
}

TextureRecord* Graphics::CurrentRenderTarget(int index)
{
    return index >= 0 && index < MAX_TARGETS ? CurrentTargets[index] : nullptr;
}
