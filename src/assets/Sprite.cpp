// The sprite record, the SPRT reader and the sprite table.
#include "assets/Sprite.h"

#include "base/NeverDestroyed.h"
#include "base/ResourceTable.h"
#include "data/package/GameImage.h"
#include "data/package/OffsetList.h"
#include "render/TextureTable.h"

#include <cmath>
#include <cstring>

namespace
{
NeverDestroyed<CResourceTable<CSprite>> Table;

// The record words before the frame list.
constexpr uint32_t RECORD_HEAD = 60;

// Why the last vector record read was refused (empty when it was not a vector record).
std::string VectorDamage;
// Lives outside the reader because Sprite_LoadChunk returns a pointer into it, which must stay
// valid after the callback has ended.
std::string VectorDamageReport;
} // namespace

// The smallest box around all pixels whose alpha is not 0, with right and bottom inclusive: a
// single such pixel at (3, 5) gives 3, 5, 3, 5. The outputs are written only when the result is
// true.
bool SpritePixels::OpaqueBounds(int* left, int* top, int* right, int* bottom) const
{
    int l = width, t = height, r = -1, b = -1;
    for (int y = 0; y < height; ++y)
    {
        const uint32_t* row = pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
        for (int x = 0; x < width; ++x)
            if ((row[x] >> 24) != 0)
            {
                if (x < l) l = x;
                if (x > r) r = x;
                if (y < t) t = y;
                // Rows are visited from top to bottom, so the latest hit is the lowest and needs
                // no comparison.
                b = y;
            }
    }
    if (r < 0) return false;
    *left = l;
    *top = t;
    *right = r;
    *bottom = b;
    return true;
}

CSprite::~CSprite()
{
    Clear();
}

void CSprite::Clear()
{
    FreeVector();
    FreeSkeleton();
    sharesPackageEntries = false;
    ownEntries.clear();
    frames.clear();
    // Has to come before textures is cleared, as the ids to free are read from it.
    FreeTextures();
    textures.clear();
    packageEntries.clear();
    frameCount = 0;
    bboxLeft = bboxTop = bboxRight = bboxBottom = 0;
    width = height = 1;
    transparent = true;
    smooth = false;
    preload = true;
    bboxMode = 0;
    precise = true;
    xOrigin = yOrigin = 0;
    FreeMasks();
    name = nullptr;
    index = 0;
    kind = SPRITE_BITMAP;
}

// Reads one record into a sprite that may have been used before, hence the Clear. After false the
// fields can be partly filled, so the sprite should be dropped, as Sprite_LoadChunk does.
bool CSprite::LoadFromChunk(const CImageView& img, uint32_t at)
{
    Clear();
    // Covers the 15 words up to the frame count at +56, so the reads below need no check of their
    // own. The word at +0 is the name offset, which Sprite_LoadChunk reads.
    if (!img.Has(at, RECORD_HEAD)) return false;
    width = img.I32At(at + 4);
    height = img.I32At(at + 8);
    bboxLeft = img.I32At(at + 12);
    // The record stores the box as left, right, bottom, top, not in the order used elsewhere in
    // this class.
    bboxRight = img.I32At(at + 16);
    bboxBottom = img.I32At(at + 20);
    bboxTop = img.I32At(at + 24);
    transparent = img.U32At(at + 28) != 0;
    smooth = img.U32At(at + 32) != 0;
    preload = img.U32At(at + 36) != 0;
    bboxMode = img.I32At(at + 40);
    precise = img.U32At(at + 44) != 0;
    xOrigin = img.I32At(at + 48);
    yOrigin = img.I32At(at + 52);
    const int32_t n = img.I32At(at + 56);
    // A count of -1 marks a record of another layout, with its kind at +64 and vector data from
    // +72.
    if (n == -1)
    {
        int32_t k = 0;
        if (!img.I32(at + 64, k)) return false;
        if (k == SPRITE_SKELETON) return LoadSkeletonRecord(img, at);
        // The data of these kinds is read by their own modules; until then they have no frames.
        kind = (k == SPRITE_VECTOR || k == SPRITE_SKELETON) ? k : SPRITE_BITMAP;
        frameCount = 0;
        if (kind == SPRITE_VECTOR)
        {
            vectorFromGameData = true;
            VectorDamage.clear();
            // Asking for zero bytes checks only that the data start lies inside the image, which
            // keeps the size subtraction below from wrapping round.
            return img.Has(at + 72, 0) &&
                   LoadVector(img.base + at + 72, img.size - (at + 72), xOrigin, yOrigin, &VectorDamage);
        }
        ComputeBoundingRadius();
        return true;
    }
    // The extra 4 bytes are the mask count behind the frame list. The product is formed in 64
    // bits, since 1073741824 frames times 4 would wrap to 0 in 32.
    if (n < 0 || !img.Has(at + RECORD_HEAD, static_cast<uint64_t>(n) * 4 + 4)) return false;
    packageEntries.resize(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
    {
        uint32_t entry = img.U32At(at + RECORD_HEAD + 4 * static_cast<uint32_t>(i));
        // An entry outside the image becomes 0 and does not fail the sprite. The other frames keep
        // their numbers, and FrameEntry returns false for this one.
        packageEntries[static_cast<size_t>(i)] = img.Has(entry, sizeof(TexturePageEntry)) ? entry : 0;
    }
    frameCount = n;
    const uint64_t maskAt = at + RECORD_HEAD + 4 * static_cast<uint64_t>(n);
    const int32_t m = img.I32At(maskAt);
    if (m < 0) return false;
    if (m > 0)
    {
        if (width <= 0 || height <= 0) return false;
        // Masks hold one bit per pixel and each row is padded to whole bytes, so a width of 10
        // takes 2 bytes.
        const uint64_t rowBytes = (static_cast<uint64_t>(width) + 7) / 8;
        const uint64_t maskBytes = rowBytes * static_cast<uint64_t>(height);
        // The division limits m first, so the product in the next test cannot overflow.
        if (maskBytes == 0 || static_cast<uint64_t>(m) > (img.size / maskBytes) ||
            !img.Has(maskAt + 4, maskBytes * static_cast<uint64_t>(m)))
            return false;
        masks.resize(static_cast<size_t>(m));
        const uint8_t* bits = img.base + maskAt + 4;
        for (SpriteMask& mask : masks)
        {
            mask.bytes.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
            // Spreads each bit into a byte of 0 or 1. The leftmost pixel is the highest bit: x =
            // 10 reads byte 1 of the row and shifts it right by 5.
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    mask.bytes[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                        (bits[static_cast<uint64_t>(y) * rowBytes + static_cast<uint64_t>(x) / 8] >>
                         (7 - x % 8)) &
                        1;
            bits += maskBytes;
        }
        masksBuilt = true;
    }
    ComputeBoundingRadius();
    return true;
}

// Wraps any frame number into 0 to frameCount - 1: with 4 frames, 5 becomes 1 and -1 becomes 3.
// C++ gives a negative remainder for a negative frame, hence the correction. frameCount must be
// above 0, which the callers here check first.
int CSprite::WrapFrame(int frame) const
{
    int f = frame % frameCount;
    return f < 0 ? f + frameCount : f;
}

bool CSprite::FrameEntry(int frame, TexturePageEntry* out) const
{
    if (frameCount <= 0) return false;
    const int f = WrapFrame(frame);
    // Package entries win over own ones. Only their offsets are stored, so the game data has to be
    // present whenever a frame is looked up.
    if (!packageEntries.empty())
    {
        if (static_cast<size_t>(f) >= packageEntries.size()) return false;
        const uint32_t at = packageEntries[static_cast<size_t>(f)];
        const CImageView img = GameData_View();
        if (at == 0 || !img.Has(at, sizeof(TexturePageEntry))) return false;
        // Copied byte by byte, so the entry's offset needs no particular alignment.
        std::memcpy(out, img.base + at, sizeof(TexturePageEntry));
        return true;
    }
    if (static_cast<size_t>(f) >= ownEntries.size()) return false;
    *out = ownEntries[static_cast<size_t>(f)];
    return true;
}

// Returns one of two kinds of value: a page handle for a sprite from the package, or the texture
// id for one with its own frames. -1 means there is none.
int64_t CSprite::GetTexture(int frame) const
{
    if (kind == SPRITE_VECTOR || frameCount <= 0) return -1;
    const int f = WrapFrame(frame);
    if (!packageEntries.empty())
    {
        TexturePageEntry e;
        if (!FrameEntry(f, &e)) return -1;
        // The script handle of a package entry is its index in the page table.
        const CImageView img = GameData_View();
        const uint32_t at = packageEntries[static_cast<size_t>(f)];
        // The table is a count followed by entry offsets, and the position of the matching offset
        // is what the handle is made from. This is a linear search on each call.
        for (uint32_t i = 0; TexturePageTableSize != 0 && i < img.U32At(TexturePageTableOffset); ++i)
            if (img.U32At(TexturePageTableOffset + 4 + 4 * i) == at)
                return TextureHandle_ForPage(static_cast<int>(i));
        return -1;
    }
    return static_cast<size_t>(f) < textures.size() ? textures[static_cast<size_t>(f)] : -1;
}

// The distance from the origin to the farthest corner, rounded up: a 32 x 32 sprite with its
// origin at (16, 16) gives the root of 512, about 22.6, and so 23.
void CSprite::ComputeBoundingRadius()
{
    const int cx[4] = {0, width, 0, width}, cy[4] = {0, 0, height, height};
    int radius = 0;
    for (int i = 0; i < 4; ++i)
    {
        // Widened to 64 bits because a size minus a far negative origin can leave the int range.
        const float dx = static_cast<float>(static_cast<int64_t>(cx[i]) - xOrigin);
        const float dy = static_cast<float>(static_cast<int64_t>(cy[i]) - yOrigin);
        const float d = std::ceil(std::sqrt(dx * dx + dy * dy));
        // Converting a float beyond the int range is undefined, so such a distance is set to the
        // largest int.
        const int r = d < 2147483647.0f ? static_cast<int>(d) : 2147483647;
        if (r > radius) radius = r;
    }
    boundingRadius = radius;
}

void CSprite::ComputeBoundingBox()
{
    ComputeBoundingRadius();
    // Mode 2 is a box set by hand: only the radius above is refreshed, and the box stays as
    // SetBoundingBox left it.
    if (bboxMode == 2) return;
    SpriteRect bounds;
    if (kind == SPRITE_VECTOR && VectorBounds(&bounds))
    {
        bboxLeft = bounds.left;
        bboxTop = bounds.top;
        bboxRight = bounds.right;
        bboxBottom = bounds.bottom;
        return;
    }
    // Right and bottom are inclusive, hence the - 1 for a box over the full image.
    if (bboxMode == 1 || !transparent)
    {
        bboxLeft = 0;
        bboxTop = 0;
        bboxRight = width - 1;
        bboxBottom = height - 1;
        return;
    }
    if (frameCount <= 0)
    {
        bboxLeft = bboxTop = bboxRight = bboxBottom = 0;
        return;
    }
    // Without frame images there are no pixels to measure: the box stays.
    if (frames.empty()) return;
    // Starts at the opposite edges so that each frame can only widen the box. For a width of 16,
    // frames spanning 2 to 5 and 4 to 9 give 2 to 9. A frame with no visible pixel is skipped.
    int l = width - 1, t = height - 1, r = 0, b = 0;
    for (const SpritePixels& image : frames)
    {
        int fl, ft, fr, fb;
        if (!image.OpaqueBounds(&fl, &ft, &fr, &fb)) continue;
        if (fl < l) l = fl;
        if (ft < t) t = ft;
        if (fr > r) r = fr;
        if (fb > b) b = fb;
    }
    bboxLeft = l;
    bboxTop = t;
    bboxRight = r;
    bboxBottom = b;
}

void CSprite::SetBoundingBox(int left, int top, int right, int bottom)
{
    // Works in mode 2 only, so SetBoundingBoxMode(2) has to come first.
    if (bboxMode != 2) return;
    bboxLeft = left;
    bboxTop = top;
    bboxRight = right;
    bboxBottom = bottom;
}

void CSprite::SetBoundingBoxMode(int mode)
{
    // The cast turns a negative mode into a large number, so one comparison refuses both ends.
    if (static_cast<unsigned>(mode) > 2 || mode == bboxMode) return;
    bboxMode = mode;
    // Changing to mode 2 keeps the current box as the starting point; the other modes work it out
    // anew.
    ComputeBoundingBox();
}

void CSprite::SetPrecise(bool flag)
{
    if (flag == precise) return;
    precise = flag;
    // The flag affects how the masks are made, so a bitmap sprite needs new ones; other kinds just
    // store it.
    if (kind == SPRITE_BITMAP) CreateMask();
}

void CSprite::FreeTextures()
{
    for (int& id : textures)
        if (id >= 0)
        {
            GR_Texture_Free(id);
            // Marking the slot as empty lets FreeTextures run again without freeing an id twice,
            // and keeps slot and frame numbers equal.
            id = -1;
        }
}

// Makes one texture per frame image. Call it before InitLocalTPE, which copies the ids into the
// entries. Old textures are freed first, also for a sprite that then gets none because it holds
// package entries.
void CSprite::CreateTextures()
{
    FreeTextures();
    if (HoldsPackageEntries()) return;
    textures.assign(frames.size(), -1);
    for (size_t i = 0; i < frames.size(); ++i)
    {
        const SpritePixels& f = frames[i];
        // An empty frame keeps -1, so later frames do not move up.
        if (f.width <= 0 || f.height <= 0) continue;
        textures[i] = GR_Texture_Create(f.width, f.height, f.pixels.data(),
                                        static_cast<uint32_t>(f.pixels.size() * sizeof(uint32_t)));
    }
}

void CSprite::InitLocalTPE()
{
    if (HoldsPackageEntries()) return;
    ownEntries.assign(frames.size(), TexturePageEntry{});
    for (size_t i = 0; i < frames.size(); ++i)
    {
        TexturePageEntry& e = ownEntries[i];
        const int16_t w = static_cast<int16_t>(frames[i].width), h = static_cast<int16_t>(frames[i].height);
        // Each frame is its own page: source and target start at 0, 0 and all sizes are the full
        // frame, with the texture id last, or -1 where no texture was made.
        e = {0, 0, w, h, 0, 0, w, h, w, h, static_cast<int16_t>(i < textures.size() ? textures[i] : -1)};
    }
}

bool Sprite_LoadChunk(const uint8_t* data, uint32_t size, const CImageView& img)
{
    // The table is reset to the list's count before the first record is read. For each record the
    // callback returns null when it was stored, or the text to report, with a place for the sprite
    // number.
    return OffsetList_Walk(
        img, img.OffsetOf(data), size, {.listDamage = "The sprite list of the game file is damaged.\n"},
        [](uint32_t count) { Table->Reset(static_cast<int>(count)); },
        [&](uint32_t i, uint32_t at) -> const char*
        {
            auto* sprite = new CSprite();
            uint32_t nameAt = 0;
            const char* name = img.U32(at, nameAt) ? img.Text(nameAt) : nullptr;
            // Cleared for each record, so a damaged bitmap sprite is not reported with the reason
            // left by an earlier vector one.
            VectorDamage.clear();
            // A name offset of 0 is allowed and gives an empty name; any other offset must lead to
            // a readable text.
            if (!sprite->LoadFromChunk(img, at) || (nameAt != 0 && name == nullptr))
            {
                // The table does not hold the sprite yet, so it has to be deleted here.
                delete sprite;
                if (VectorDamage.empty()) return "Sprite %u of the game file is damaged.\n";
                VectorDamageReport =
                    "Sprite %u of the game file is damaged: its vector data " + VectorDamage + ".\n";
                return VectorDamageReport.c_str();
            }
            const int index = static_cast<int>(i);
            sprite->index = index;
            // Set refuses only a negative index, which a list entry's never is.
            if (Table->Set(index, sprite, name != nullptr ? name : "")) sprite->name = Table->Name(index);
            return nullptr;
        });
}

bool Sprite_LoadChunk(uint32_t offset, uint32_t size)
{
    return GameData_ReadChunk(offset, size, Sprite_LoadChunk);
}

void Sprite_Clear()
{
    Table->Clear();
}

void Sprite_Shutdown()
{
    Table->Clear();
}

int Sprite_Count()
{
    return Table->Count();
}

bool Sprite_Exists(int index)
{
    return Table->Exists(index);
}

CSprite* Sprite_Get(int index)
{
    return Table->Get(index);
}

const char* Sprite_GetName(int index)
{
    // A missing sprite and an entry without a name both give the placeholder, so callers never get
    // null.
    const char* name = Table->Exists(index) ? Table->Name(index) : nullptr;
    return name != nullptr ? name : "<undefined>";
}

int Sprite_Find(const char* name)
{
    return Table->Find(name);
}

// The table's internals for the run-time operations of SpriteRuntime.cpp.
CResourceTable<CSprite>& Sprite_Table()
{
    return *Table;
}
