// The vector data reader, the textures of gradients and bitmaps, the run-length masks and the
// sprite's side of loading and freeing vector data.
#include "assets/VectorSprite.h"

#include "assets/Sprite.h"
#include "base/MemoryManager.h"
#include "data/buffer/Stream.h"
#include "data/file/LoadSave.h"
#include "render/ImageCodec.h"
#include "render/TextureTable.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Indices keep 16 bits, so a point past the first 65536 could never be named and need not be
// stored.
constexpr uint32_t MAX_POINTS = 65536;

// 0xAARRGGBB from the bytes R, G, B, A of a little-endian word.
uint32_t FromRGBA(uint32_t v)
{
    // The bytes 11 22 33 44 read as 0x44332211 and come out as 0x44112233: red and blue change
    // places while green and alpha stay.
    return ((v >> 24) << 24) | ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
}
// Bitmaps of raw pixels: a side past this is damage, not a picture.
constexpr int MAX_BITMAP_SIDE = 16384;

// A bounded cursor over the words: a read past the end fails the reader and gives 0.
struct WordReader
{
    // Borrowed from the caller, who must keep the bytes alive while the reader and any pointer
    // from Bytes are in use.
    const uint8_t* data;
    uint64_t size;
    uint64_t at = 0;
    // The first reason for failure, or null. It stays set, so a run of reads can go unchecked and
    // be tested once at its end.
    const char* failure = nullptr;

    uint64_t Left() const { return at <= size ? size - at : 0; }
    bool Fail(const char* why)
    {
        // Later failures usually follow from the first one, so the first is the one reported.
        if (failure == nullptr) failure = why;
        return false;
    }
    uint32_t U32()
    {
        if (Left() < 4)
        {
            Fail("ends early");
            // Moving to the end makes every later word read fail too, so reading cannot pick up
            // again at a wrong place.
            at = size;
            return 0;
        }
        uint32_t v;
        // Copied rather than read through a cast pointer, as the data need not be aligned to 4.
        std::memcpy(&v, data + at, 4);
        at += 4;
        return v;
    }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    float F32()
    {
        const uint32_t v = U32();
        float f;
        std::memcpy(&f, &v, 4);
        return f;
    }
    uint32_t Colour() { return FromRGBA(U32()); }
    // count elements of elementBytes each must still be there.
    bool Room(uint64_t count, uint64_t elementBytes, const char* why)
    {
        // Dividing what is left avoids the overflow that count * elementBytes could have. With 40
        // bytes left and 8 an element, 5 passes and 6 fails. Called before a resize, it keeps a
        // damaged count from asking for far more memory than the data justifies.
        if (count > Left() / elementBytes) return Fail(why);
        return true;
    }
    // A run of n bytes padded to a multiple of 4; the pointer to its start, or null.
    const uint8_t* Bytes(uint64_t n, const char* why)
    {
        // 5 bytes take up 8. The sum can wrap for a huge n, which is why n is compared by itself
        // as well as padded.
        const uint64_t padded = (n + 3) & ~uint64_t(3);
        if (n > Left() || padded > Left())
        {
            Fail(why);
            at = size;
            return nullptr;
        }
        const uint8_t* p = data + at;
        at += padded;
        return p;
    }
};

// Six floats in the order a, c, tx, b, d, ty, then three words not used.
Matrix ReadMapping(WordReader& r)
{
    // Each initialiser finishes before the next one begins, so the words are read in this order.
    // As arguments of one call, the reads could happen in any order.
    const float a = r.F32(), c = r.F32(), tx = r.F32(), b = r.F32(), d = r.F32(), ty = r.F32();
    // Skipped to leave the cursor behind the mapping's full 36 bytes.
    r.U32();
    r.U32();
    r.U32();
    return VectorSprite_Affine(a, b, c, d, tx, ty);
}

// Truncation of a float from the data: NaN is 0, the rest saturates to the int range.
int Truncate(float f)
{
    if (!(f == f)) return 0;
    // As a float this limit rounds to 2147483648, so the test catches the first value that would
    // not fit in an int.
    if (f >= 2147483647.0f) return 2147483647;
    if (f <= -2147483648.0f) return -2147483647 - 1;
    return static_cast<int>(f);
}

// Reads all count points so that the cursor ends in the right place, but stores no more than
// MAX_POINTS. Callers take the stored size as the limit for their indices.
bool ReadPoints(WordReader& r, uint32_t count, std::vector<VectorPoint>& out, const char* why)
{
    if (!r.Room(count, 8, why)) return false;
    const uint32_t kept = count < MAX_POINTS ? count : MAX_POINTS;
    out.resize(kept);
    for (uint32_t i = 0; i < count; ++i)
    {
        const float x = r.F32(), y = r.F32();
        if (i < kept) out[i] = {x, y};
    }
    return true;
}

// count groups of per index words; each index (low 16 bits) must be below limit.
bool ReadIndices(WordReader& r, uint32_t count, uint32_t per, uint32_t limit, std::vector<uint32_t>& out,
                 const char* why, const char* outside)
{
    if (!r.Room(count, 4ull * per, why)) return false;
    out.resize(static_cast<size_t>(count) * per);
    for (uint32_t& index : out)
    {
        // The high half of the word is dropped before the check: 0x00010002 counts as 2, which
        // passes with a limit of 4. With a limit of 0, any index at all fails the read.
        index = r.U32() & 0xFFFF;
        if (index >= limit) return r.Fail(outside);
    }
    return true;
}

// Reads one fill style. Gradients and bitmaps put their extra data in the shape's fillDetails; a
// type other than 1, 2 or 3 takes only its type word and leaves the fill at its defaults.
bool ReadFill(WordReader& r, VectorSubShape& shape, VectorFill& fill)
{
    const uint32_t type = r.U32();
    if (type == 1)
    {
        fill.type = VECTOR_FILL_SOLID;
        fill.colour = r.Colour();
    }
    else if (type == 2 || type == 3)
    {
        // The size before the append is the new entry's index. The fill keeps this index and not a
        // pointer, because a later append may move the vector's elements.
        fill.detail = static_cast<int>(shape.fillDetails.size());
        VectorFillDetail& d = shape.fillDetails.emplace_back();
        if (type == 2)
        {
            fill.type = VECTOR_FILL_GRADIENT;
            d.gradientKind = r.I32();
            d.mapping = ReadMapping(r);
            const uint32_t stops = r.U32();
            if (!r.Room(stops, 8, "has more gradient stops than data")) return false;
            d.stops.resize(stops);
            for (VectorGradientStop& s : d.stops)
            {
                s.ratio = r.I32();
                s.colour = r.Colour();
            }
        }
        else
        {
            fill.type = VECTOR_FILL_BITMAP;
            d.bitmapKind = r.I32();
            d.bitmapId = r.I32();
            d.mapping = ReadMapping(r);
        }
    }
    return r.failure == nullptr;
}

// Reads one mesh: styles and counts, then the arrays in file order. Fills and line colours of the
// owner must be read already, as the style numbers are checked against them.
bool ReadMesh(WordReader& r, int version, const VectorSubShape& owner, VectorMesh& m)
{
    r.U32();
    m.fillStyle = r.I32();
    m.lineStyle = r.I32();
    // A negative style skips the check; any other must exist in the owner. The sign is tested
    // before the cast, which would turn -1 into a huge index.
    if (m.fillStyle >= 0 && static_cast<size_t>(m.fillStyle) >= owner.fills.size())
        return r.Fail("names a fill style its shape does not have");
    if (m.lineStyle >= 0 && static_cast<size_t>(m.lineStyle) >= owner.lineColours.size())
        return r.Fail("names a line style its shape does not have");
    m.fillVertexCount = r.U32();
    m.pairCount = r.U32();
    m.fillTriangleCount = r.U32();
    m.lineVertexCount = r.U32();
    m.lineTriangleCount = r.U32();
    // The edge counts come with later versions: fills from 5, lines from 6. For older data these
    // words are not there, and reading them would shift everything after them.
    if (version >= 5)
    {
        m.fillFringeEdgeCount = r.U32();
        m.fillFringeNormalCount = r.U32();
    }
    if (version >= 6)
    {
        m.lineFringeEdgeCount = r.U32();
        m.lineFringeNormalCount = r.U32();
    }
    const char* past = "has mesh counts past its data";
    const char* outside = "has a triangle index outside its vertices";
    const char* fringeOutside = "has a fringe edge outside its vertices or normals";
    if (!ReadPoints(r, m.fillVertexCount, m.fillVertices, past)) return false;
    if (!r.Room(m.pairCount, 8, past)) return false;
    m.pairs.resize(static_cast<size_t>(m.pairCount) * 2);
    for (uint16_t& p : m.pairs)
        p = static_cast<uint16_t>(r.U32() & 0xFFFF);
    // The limit is the number of points kept, not the count in the data, so an index that passes
    // can be used on the vector directly.
    const uint32_t fillPoints = static_cast<uint32_t>(m.fillVertices.size());
    if (!ReadIndices(r, m.fillTriangleCount, 3, fillPoints, m.fillTriangles, past, outside)) return false;
    if (!ReadPoints(r, m.lineVertexCount, m.lineVertices, past)) return false;
    const uint32_t linePoints = static_cast<uint32_t>(m.lineVertices.size());
    if (!ReadIndices(r, m.lineTriangleCount, 3, linePoints, m.lineTriangles, past, outside)) return false;
    std::vector<uint32_t> fillEdges, lineEdges;
    // The normals follow the edges that name them, so how many will be kept is worked out from the
    // count beforehand.
    const uint32_t fillNormalsKept = std::min(m.fillFringeNormalCount, MAX_POINTS);
    const uint32_t lineNormalsKept = std::min(m.lineFringeNormalCount, MAX_POINTS);
    // An edge index is used for a point and for its normal, so it must be below both counts. With
    // 10 points and 8 normals, index 8 is refused.
    if (!ReadIndices(r, m.fillFringeEdgeCount, 2, std::min(fillPoints, fillNormalsKept), fillEdges, past,
                     fringeOutside) ||
        !ReadPoints(r, m.fillFringeNormalCount, m.fillNormals, past) ||
        !ReadIndices(r, m.lineFringeEdgeCount, 2, std::min(linePoints, lineNormalsKept), lineEdges, past,
                     fringeOutside) ||
        !ReadPoints(r, m.lineFringeNormalCount, m.lineNormals, past))
        return false;
    // Each edge (a, b) becomes (inner a, inner b, outer a) and (outer a, inner b, outer b), the
    // outer point of vertex i being entry n + i of the draw's point table.
    auto fringe = [](const std::vector<uint32_t>& edges, uint32_t n, std::vector<uint32_t>& out)
    {
        // Two indices of an edge become six, hence three times the size. With n 10, the edge (2,
        // 3) gives 2, 3, 12 and 12, 3, 13.
        out.resize(edges.size() * 3);
        for (size_t e = 0, o = 0; e + 1 < edges.size(); e += 2, o += 6)
        {
            const uint32_t a = edges[e], b = edges[e + 1];
            const uint32_t t[6] = {a, b, n + a, n + a, b, n + b};
            std::memcpy(&out[o], t, sizeof t);
        }
    };
    fringe(fillEdges, fillPoints, m.fillFringe);
    fringe(lineEdges, linePoints, m.lineFringe);
    return true;
}

// Reads a shape's bounds and sub-shapes, checking each count against the data left before anything
// is resized. Within a sub-shape the order is fills, line colours, meshes, which ReadMesh needs
// for its style checks.
bool ReadShape(WordReader& r, int version, VectorItem& item)
{
    for (float& b : item.bounds)
        b = r.F32();
    const uint32_t subShapes = r.U32();
    // A sub-shape takes at least its three counts.
    if (!r.Room(subShapes, 12, "has more sub-shapes than data")) return false;
    item.subShapes.resize(subShapes);
    for (VectorSubShape& s : item.subShapes)
    {
        const uint32_t fills = r.U32(), lines = r.U32(), meshes = r.U32();
        if (!r.Room(fills, 4, "has more fill styles than data")) return false;
        s.fills.resize(fills);
        for (VectorFill& f : s.fills)
            if (!ReadFill(r, s, f)) return false;
        if (!r.Room(lines, 4, "has more line styles than data")) return false;
        s.lineColours.resize(lines);
        for (uint32_t& c : s.lineColours)
            c = r.Colour();
        // A mesh takes at least its eight words.
        if (!r.Room(meshes, 32, "has more meshes than data")) return false;
        s.meshes.resize(meshes);
        for (VectorMesh& m : s.meshes)
            if (!ReadMesh(r, version, s, m)) return false;
    }
    return r.failure == nullptr;
}

// Reads the whole layout front to back: shared bytes, items, sprite bounds and mask size, frames
// with their commands, and masks. False leaves v partly filled, and VectorSprite_Read then empties
// it.
bool ReadAll(WordReader& r, VectorSprite& v)
{
    const int32_t lead = r.I32();
    uint64_t shared = static_cast<uint32_t>(lead);
    v.version = 4;
    // A set top bit means a version word follows, with the length in the other 31 bits: 0x80000010
    // is 16 shared bytes and then the version. Otherwise the whole word is the length and the
    // version is 4.
    if (lead < 0)
    {
        shared = static_cast<uint32_t>(lead) & 0x7FFFFFFFu;
        v.version = r.I32();
    }
    const uint8_t* sharedBytes = r.Bytes(shared, "has more shared data than bytes");
    if (sharedBytes == nullptr) return false;
    // Kept as an offset, not a pointer, so the result does not depend on where the data lies.
    // VectorSprite_CreateTextures is given the bytes again.
    v.sharedAt = static_cast<uint64_t>(sharedBytes - r.data);
    v.sharedLength = static_cast<uint32_t>(shared);

    const uint32_t itemCount = r.U32();
    if (!r.Room(itemCount, 8, "has more items than data")) return false;
    v.items.resize(itemCount);
    for (uint32_t i = 0; i < itemCount; ++i)
    {
        VectorItem& item = v.items[i];
        const int32_t kind = r.I32();
        item.id = r.I32();
        if (kind == VECTOR_ITEM_SHAPE)
        {
            item.kind = VECTOR_ITEM_SHAPE;
            if (!ReadShape(r, v.version, item)) return false;
            // A bitmap fill names an item read before its shape: the first of that id.
            for (VectorSubShape& s : item.subShapes)
                for (const VectorFill& f : s.fills)
                    if (f.type == VECTOR_FILL_BITMAP)
                    {
                        VectorFillDetail& d = s.fillDetails[static_cast<size_t>(f.detail)];
                        // The search stops at the first item with that id, even if it is not a
                        // bitmap, and then bitmapItem is -1. With no match bitmapItem keeps its
                        // default.
                        for (uint32_t j = 0; j < i; ++j)
                            if (v.items[j].id == d.bitmapId)
                            {
                                d.bitmapItem =
                                    v.items[j].kind == VECTOR_ITEM_BITMAP ? static_cast<int>(j) : -1;
                                break;
                            }
                    }
        }
        else if (kind == VECTOR_ITEM_BITMAP)
        {
            item.kind = VECTOR_ITEM_BITMAP;
            item.bitmapKind = r.I32();
            item.width = r.I32();
            item.height = r.I32();
            const uint32_t a = r.U32(), b = r.U32(), c = r.U32();
            // The three parts lie back to back and only their total is padded. The sum is taken in
            // 64 bits, so three large lengths cannot wrap to a small one.
            const uint8_t* p = r.Bytes(uint64_t(a) + b + c, "has bitmap parts past its data");
            if (p == nullptr) return false;
            const uint64_t at = static_cast<uint64_t>(p - r.data);
            item.partAt[0] = at;
            item.partAt[1] = at + a;
            item.partAt[2] = at + a + b;
            item.partLength[0] = a;
            item.partLength[1] = b;
            item.partLength[2] = c;
        }
        if (r.failure != nullptr) return false;
    }

    v.footerWord = r.U32();
    const uint32_t frameCount = r.U32();
    // Lengths are stored in twentieths of a pixel, so 400 becomes 20. The frame and command bounds
    // are scaled in the same way.
    v.left = r.F32() * 0.05f;
    v.right = r.F32() * 0.05f;
    v.top = r.F32() * 0.05f;
    v.bottom = r.F32() * 0.05f;
    const uint32_t maskCount = r.U32();
    v.maskWidth = r.I32();
    v.maskHeight = r.I32();
    if (r.failure != nullptr) return false;
    // The count must fit an int because LoadVector stores it as one. A frame takes at least 20
    // bytes: its command count and four bounds.
    if (frameCount > 0x7FFFFFFF || !r.Room(frameCount, 20, "has more frames than data")) return false;
    v.frames.resize(frameCount);
    for (VectorFrame& f : v.frames)
    {
        const uint32_t commands = r.U32();
        f.left = r.F32() * 0.05f;
        f.right = r.F32() * 0.05f;
        f.top = r.F32() * 0.05f;
        f.bottom = r.F32() * 0.05f;
        // A command is 25 words: 4 for its state, 8 for colours, 4 for bounds and 9 for its
        // mapping.
        if (!r.Room(commands, 100, "has more commands than data")) return false;
        f.commands.resize(commands);
        for (VectorCommand& c : f.commands)
        {
            c.present = r.U32() != 0;
            c.item = r.I32();
            c.depth = r.I32();
            c.clipDepth = r.I32();
            // The first four words multiply the colour and the last four are added to it, each
            // group in the order red, green, blue, alpha.
            int rgba[8];
            for (int& w : rgba)
                w = r.I32();
            // Kept in the order blue, green, red, alpha.
            const int order[4] = {2, 1, 0, 3};
            for (int k = 0; k < 4; ++k)
            {
                c.multiply[k] = rgba[order[k]];
                c.add[k] = c.addOuter[k] = rgba[4 + order[k]];
            }
            c.addOuter[0] = 0;
            for (float& b : c.bounds)
                b = r.F32() * 0.05f;
            c.matrix = ReadMapping(r);
            // Only a present command must name a real item; the others may hold any number. The
            // negative case is tested before the cast to unsigned.
            if (c.present && (c.item < 0 || static_cast<uint32_t>(c.item) >= itemCount))
                return r.Fail("has a frame command naming an item it does not have");
        }
    }
    if (!r.Room(maskCount, 4, "has more masks than data")) return false;
    v.masks.resize(maskCount);
    for (VectorMaskData& m : v.masks)
    {
        const uint32_t length = r.U32();
        // Unlike the bitmap parts, this points into the caller's data, so masks must be used or
        // dropped before that data is freed.
        m.bytes = r.Bytes(length, "has mask data past its end");
        if (m.bytes == nullptr) return false;
        m.length = length;
    }
    return r.failure == nullptr;
}

uint8_t Channel(uint32_t colour, int shift)
{
    return static_cast<uint8_t>((colour >> shift) & 0xFF);
}
} // namespace

// Parses into out and creates no textures. On failure out is empty again, never half filled, and
// error gets the first reason the reader met.
bool VectorSprite_Read(const uint8_t* data, uint64_t size, VectorSprite* out, std::string* error)
{
    *out = VectorSprite{};
    // A null pointer counts as zero bytes, so the first read fails in the ordinary way.
    WordReader r{data, data != nullptr ? size : 0};
    if (ReadAll(r, *out)) return true;
    if (error != nullptr) *error = r.failure != nullptr ? r.failure : "is damaged";
    *out = VectorSprite{};
    return false;
}

// Must get the same bytes that VectorSprite_Read parsed. Gradient textures come first and need
// none of the bytes, so they are made even when the bytes do not match.
void VectorSprite_CreateTextures(VectorSprite* v, const uint8_t* data, uint64_t size)
{
    for (VectorItem& item : v->items)
        for (VectorSubShape& s : item.subShapes)
            for (const VectorFill& f : s.fills)
                if (f.type == VECTOR_FILL_GRADIENT)
                    VectorFill_CreateGradientTexture(&s.fillDetails[static_cast<size_t>(f.detail)]);
    // The parts were found inside these bytes when they were read; other bytes are refused.
    const auto inside = [&](uint64_t at, uint64_t length)
    { return data != nullptr && at <= size && length <= size - at; };
    if (!inside(v->sharedAt, v->sharedLength)) return;
    for (VectorItem& item : v->items)
    {
        if (item.kind != VECTOR_ITEM_BITMAP) continue;
        bool ok = true;
        for (int k = 0; k < 3; ++k)
            ok = ok && inside(item.partAt[k], item.partLength[k]);
        // Leaves out this bitmap only; the others are still loaded.
        if (!ok) continue;
        VectorBitmap_Load(&item, item.bitmapKind, item.width, item.height, data + item.partAt[0],
                          item.partLength[0], data + item.partAt[1], item.partLength[1],
                          data + item.partAt[2], item.partLength[2], data + v->sharedAt, v->sharedLength);
    }
}

// Frees the textures of bitmaps and gradients and sets their ids to -1, so a second call does
// nothing. The record pointer is cleared too, as it would refer to a freed texture.
void VectorSprite_FreeTextures(VectorSprite* v)
{
    for (VectorItem& item : v->items)
    {
        if (item.textureId >= 0) GR_Texture_Free(item.textureId);
        item.textureId = -1;
        item.texture = nullptr;
        for (VectorSubShape& s : item.subShapes)
            for (VectorFillDetail& d : s.fillDetails)
            {
                if (d.textureId >= 0) GR_Texture_Free(d.textureId);
                d.textureId = -1;
            }
    }
}

// The colour at position p, from 0 to 255, between the two stops around it. Positions before the
// first stop or after the last take that stop's colour, and no stops give 0.
uint32_t VectorFill_GradientColour(const VectorFillDetail& fill, int p)
{
    const std::vector<VectorGradientStop>& s = fill.stops;
    if (s.empty()) return 0;
    p = p < 0 ? 0 : (p > 255 ? 255 : p);
    if (p < s[0].ratio) return s[0].colour;
    size_t i = 1;
    while (i < s.size() && s[i].ratio < p)
        ++i;
    if (i >= s.size()) return s.back().colour;
    // Ratios are unchecked 32-bit values from the data, so their difference times 256 needs 64
    // bits. Equal ratios give f 0, which avoids a division by zero.
    const int64_t r0 = s[i - 1].ratio, r1 = s[i].ratio;
    const int64_t f = r0 == r1 ? 0 : ((p - r0) * 256) / (r1 - r0);
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
    {
        // Every channel, alpha included, is mixed in 256ths. Between 0 at ratio 0 and 255 at ratio
        // 255, p 128 gives f 128 and the value 127.
        int64_t c = (int64_t(Channel(s[i - 1].colour, shift)) * (256 - f)) / 256 +
                    (int64_t(Channel(s[i].colour, shift)) * f) / 256;
        // The stops need not be in order, and then f can leave 0..256; without the clamp a channel
        // would spill into its neighbours.
        c = c < 0 ? 0 : (c > 255 ? 255 : c);
        out |= static_cast<uint32_t>(c) << shift;
    }
    return out;
}

// Turns a gradient into a texture to sample: kind 0 into a strip of 256 by 1, kind 1 into a square
// of 64 by 64 with rings around its centre. Other kinds get no texture and keep their id.
void VectorFill_CreateGradientTexture(VectorFillDetail* fill)
{
    if (fill->gradientKind == 0)
    {
        uint32_t pixels[256];
        for (int i = 0; i < 256; ++i)
            pixels[i] = VectorFill_GradientColour(*fill, i);
        fill->textureId = GR_Texture_Create(256, 1, pixels, sizeof pixels);
    }
    else if (fill->gradientKind == 1)
    {
        std::vector<uint32_t> pixels(64 * 64);
        for (int i = 0; i < 64; ++i)
            for (int j = 0; j < 64; ++j)
            {
                // The distance from texel (31, 31) in units of 31 texels, so column 62 of the
                // middle row gives 255. The far corner gives 372, which VectorFill_GradientColour
                // clamps to the last position.
                const double d = std::sqrt(double((j - 31) * (j - 31) + (i - 31) * (i - 31))) / 31.0;
                pixels[static_cast<size_t>(i) * 64 + static_cast<size_t>(j)] =
                    VectorFill_GradientColour(*fill, static_cast<int>(d * 255));
            }
        fill->textureId = GR_Texture_Create(64, 64, pixels.data(), 64 * 64 * 4);
    }
}

// Builds a 4 by 4 matrix for x' = a*x + c*y + tx and y' = b*x + d*y + ty, leaving z as it is. With
// a and d 2, tx 5 and the rest 0, the point (3, 4) goes to (11, 8).
Matrix VectorSprite_Affine(float a, float b, float c, float d, float tx, float ty)
{
    Matrix m{};
    m.m[0] = a;
    m.m[1] = b;
    m.m[4] = c;
    m.m[5] = d;
    m.m[10] = 1;
    m.m[12] = tx;
    m.m[13] = ty;
    m.m[15] = 1;
    return m;
}

// Decodes one bitmap by its kind and makes a texture of it. When decoding fails or the size is out
// of range, the item gets no texture and keeps its stored width and height.
void VectorBitmap_Load(VectorItem* item, int kind, int width, int height, const uint8_t* a, uint32_t lengthA,
                       const uint8_t* b, uint32_t lengthB, const uint8_t* c, uint32_t lengthC,
                       const uint8_t* shared, uint32_t sharedLength)
{
    int w = 0, h = 0;
    // Of these two at most one is set, and they are released differently: pixels with MEM_FREE,
    // the PNG picture with PNG_Release.
    uint32_t* pixels = nullptr;    // a memory-manager block
    const uint32_t* png = nullptr; // the PNG slot's
    // Checks the stored size, which only the raw kinds depend on; the decoders report a size of
    // their own.
    const bool rawSize = width > 0 && height > 0 && width <= MAX_BITMAP_SIDE && height <= MAX_BITMAP_SIDE;
    switch (kind)
    {
    case 0:
        if (sharedLength > 0)
        {
            // The shared bytes are put in front of the item's own to make one JPEG stream. With no
            // shared bytes, kind 0 is decoded like kind 1.
            std::vector<uint8_t> whole(shared, shared + sharedLength);
            whole.insert(whole.end(), a, a + lengthA);
            pixels = JPEG_Decode(whole.data(), static_cast<uint32_t>(whole.size()), &w, &h);
            break;
        }
        [[fallthrough]];
    case 1:
        pixels = JPEG_Decode(a, lengthA, &w, &h);
        break;
    case 2:
        pixels = JPEG_Decode(a, lengthA, &w, &h);
        if (pixels != nullptr && lengthB > 0)
        {
            // Only one alpha byte per pixel is wanted: inflation stops there, however much the
            // stream would give.
            CStream packed(0), alpha(0);
            packed.WriteBytes(b, static_cast<int>(lengthB));
            // The stream was just written, so it goes back to its start for the inflation to read
            // from there.
            packed.SetPosition(0);
            const int64_t pixelCount = static_cast<int64_t>(w) * static_cast<int64_t>(h);
            if (Stream_Inflate(&packed, &alpha, pixelCount) == 0)
            {
                const uint8_t* bytes = alpha.GetData();
                // When the alpha data is shorter than the picture, the remaining pixels keep the
                // alpha the decoder gave them.
                const int64_t n = std::min<int64_t>(alpha.GetPosition(), pixelCount);
                for (int64_t i = 0; i < n; ++i)
                    pixels[i] = (pixels[i] & 0x00FFFFFFu) | (uint32_t(bytes[i]) << 24);
            }
        }
        break;
    case 3:
        png = PNG_Decode(a, lengthA, &w, &h, false);
        break;
    case 4:
        pixels = GIF_Decode(a, lengthA, &w, &h);
        break;
    case 5:
    case 8:
    {
        // Rows of palette indices padded to 4 bytes; an index past the palette is clear.
        const uint64_t row = (static_cast<uint64_t>(width) + 3) & ~uint64_t(3);
        // rawSize is tested first, so a negative side never gets as far as the size comparison. A
        // picture of 5 by 3 has rows of 8 bytes and needs 24.
        if (!rawSize || row * static_cast<uint64_t>(height) > lengthA) break;
        // Only whole palette entries count; one to three bytes left at the end are ignored.
        const uint32_t paletteSize = lengthC / 4;
        w = width;
        h = height;
        pixels = static_cast<uint32_t*>(MEM_ALLOC(static_cast<size_t>(w) * static_cast<size_t>(h) * 4));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const uint8_t index = a[static_cast<uint64_t>(y) * row + static_cast<uint64_t>(x)];
                uint32_t colour = 0;
                if (index < paletteSize)
                {
                    uint32_t v;
                    std::memcpy(&v, c + 4 * index, 4);
                    colour = FromRGBA(v);
                }
                pixels[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = colour;
            }
        break;
    }
    case 6:
    case 7:
    case 9:
    {
        const uint64_t count = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
        // The sides are known to be in range by the time count * 4 is compared, so it stays at or
        // below 2 to the power 30.
        if (!rawSize || count * 4 > lengthA) break;
        w = width;
        h = height;
        pixels = static_cast<uint32_t*>(MEM_ALLOC(static_cast<size_t>(count) * 4));
        for (uint64_t i = 0; i < count; ++i)
        {
            uint32_t v;
            std::memcpy(&v, a + 4 * i, 4);
            pixels[i] = FromRGBA(v);
        }
        break;
    }
    default:
        break;
    }
    const uint32_t* made = pixels != nullptr ? pixels : png;
    // Decoded pictures have to meet the side limit too. It also keeps the byte size passed below
    // within 32 bits.
    if (made != nullptr && w > 0 && h > 0 && w <= MAX_BITMAP_SIDE && h <= MAX_BITMAP_SIDE)
    {
        item->textureId =
            GR_Texture_Create(w, h, made, static_cast<uint32_t>(w) * static_cast<uint32_t>(h) * 4);
        item->texture = GR_Texture_Get(item->textureId);
        // The size of the decoded picture replaces the one stored in the data.
        item->width = w;
        item->height = h;
    }
    if (pixels != nullptr) MEM_FREE(pixels);
    // Runs for every kind 3 item, even if the decoding gave nothing, and only after the texture
    // has been made from the picture.
    if (kind == 3) PNG_Release();
}

// Each byte is one run: the top bit is the value and the low seven bits are the length less one.
// 0x83 writes four ones and 0x7F writes 128 zeros. If the data ends early the rest of out is left
// as it was, so callers fill it beforehand.
void VectorMask_Decode(const uint8_t* data, uint32_t length, uint8_t* out, size_t pixels)
{
    size_t at = 0;
    for (uint32_t i = 0; i < length && at < pixels; ++i)
    {
        const uint8_t b = data[i];
        size_t run = static_cast<size_t>(b & 0x7F) + 1;
        // A run past the last pixel is cut short, so damaged data cannot write outside the mask.
        if (run > pixels - at) run = pixels - at;
        std::memset(out + at, b >> 7, run);
        at += run;
    }
}

// Expands the run-length masks to one byte a pixel, at the sprite's current width and height,
// which must therefore be set first. A sprite that is not precise keeps what it has.
void CSprite::CreateVectorMasks(const VectorMaskData* list, int count)
{
    if (!precise) return;
    FreeMasks();
    const int w = width > 0 ? width : 0, h = height > 0 ? height : 0;
    const size_t pixels = static_cast<size_t>(w) * static_cast<size_t>(h);
    masks.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        // Zeros first, so pixels that the data does not reach are empty.
        masks[static_cast<size_t>(i)].bytes.assign(pixels, 0);
        VectorMask_Decode(list[i].bytes, list[i].length, masks[static_cast<size_t>(i)].bytes.data(), pixels);
    }
    masksBuilt = true;
}

// Reads vector data into the sprite, then sets its textures, masks, size, box and origin. Nothing
// keeps a pointer into data afterwards, so the caller may free it. vectorFromGameData must be set
// before the call, as it decides which fields are taken from the data.
bool CSprite::LoadVector(const uint8_t* data, uint64_t size, int xorigin, int yorigin, std::string* error)
{
    if (data == nullptr) return false;
    auto* v = new VectorSprite();
    std::string why;
    // The new data is read completely before the old is freed, so data that cannot be parsed
    // leaves the sprite as it was.
    if (!VectorSprite_Read(data, size, v, &why))
    {
        delete v;
        if (error != nullptr) *error = why;
        return false;
    }
    FreeVector();
    vector = v;
    VectorSprite_CreateTextures(v, data, size);
    const int maskCount = static_cast<int>(v->masks.size());
    if (maskCount > 0)
    {
        width = v->maskWidth;
        height = v->maskHeight;
        if (!vectorFromGameData) precise = true;
        // A mask bigger than its data could describe would be mostly made up (an encoder
        // writes every pixel, at most 128 a byte); refusing it keeps the masks' memory
        // within a fixed multiple of the data.
        const uint64_t pixels =
            static_cast<uint64_t>(width > 0 ? width : 0) * static_cast<uint64_t>(height > 0 ? height : 0);
        // A mask of 100 by 100 needs at least 79 bytes, as 78 can describe only 9984 pixels. The
        // check comes before any mask is allocated.
        for (const VectorMaskData& m : v->masks)
            if (pixels > static_cast<uint64_t>(m.length) * 128)
            {
                if (error != nullptr) *error = "has a mask larger than its data";
                FreeVector();
                return false;
            }
        CreateVectorMasks(v->masks.data(), maskCount);
    }
    else
    {
        // Without masks the size is taken from the right and bottom edges alone; left and top are
        // not subtracted.
        width = Truncate(v->right);
        height = Truncate(v->bottom);
        if (!vectorFromGameData) precise = false;
    }
    v->masks.clear(); // they point into data
    if (!vectorFromGameData)
    {
        bboxMode = 0;
        preload = true;
    }
    // A sprite from game data that is not precise keeps the box and origin it already has.
    if (!vectorFromGameData || precise)
    {
        bboxLeft = Truncate(v->left);
        bboxTop = Truncate(v->top);
        bboxRight = Truncate(v->right);
        bboxBottom = Truncate(v->bottom);
        xOrigin = xorigin;
        yOrigin = yorigin;
    }
    frameCount = static_cast<int>(v->frames.size());
    transparent = true;
    const float cx[4] = {float(bboxLeft), float(bboxRight), float(bboxLeft), float(bboxRight)};
    const float cy[4] = {float(bboxTop), float(bboxTop), float(bboxBottom), float(bboxBottom)};
    // The radius is the distance from the origin to the farthest corner of the box. A box of 30 by
    // 40 gives 50 with the origin in a corner and 25 with it in the centre.
    int radius = 0;
    for (int i = 0; i < 4; ++i)
    {
        const float dx = cx[i] - float(xOrigin), dy = cy[i] - float(yOrigin);
        const int r = Truncate(std::sqrt(dx * dx + dy * dy));
        if (r > radius) radius = r;
    }
    boundingRadius = radius;
    return true;
}

bool CSprite::LoadVectorFile(const char* path, int xorigin, int yorigin)
{
    int size = 0;
    std::string found;
    uint8_t* data = LoadSave_ReadPath(path, &found) ? LoadSave_ReadFile(found.c_str(), &size) : nullptr;
    if (data == nullptr) return false;
    // Clear resets the sprite, so its index and name are carried across. This happens only once
    // the file has been read, so a missing file changes nothing.
    const int keepIndex = index;
    const char* keepName = name;
    Clear();
    index = keepIndex;
    name = keepName;
    vectorFromGameData = false;
    const bool ok = size > 0 && LoadVector(data, static_cast<uint64_t>(size), xorigin, yorigin);
    // Set only on success. After a failed load the sprite stays cleared, with its index and name.
    if (ok) kind = SPRITE_VECTOR;
    MEM_FREE(data);
    return ok;
}

// The textures go before the object because their ids are stored in it. Calling this without
// vector data does nothing.
void CSprite::FreeVector()
{
    if (vector == nullptr) return;
    VectorSprite_FreeTextures(vector);
    delete vector;
    vector = nullptr;
}

// Gives false and leaves out alone when there is no vector data or no such frame. Edges are cut
// towards zero, so -3.7 becomes -3.
bool CSprite::VectorFrameBounds(int frame, SpriteRect* out) const
{
    if (vector == nullptr || frame < 0 || static_cast<size_t>(frame) >= vector->frames.size()) return false;
    const VectorFrame& f = vector->frames[static_cast<size_t>(frame)];
    *out = {Truncate(f.left), Truncate(f.top), Truncate(f.right), Truncate(f.bottom)};
    return true;
}

// The bounds of the whole sprite as stored in the data, not a union of its frames' bounds.
bool CSprite::VectorBounds(SpriteRect* out) const
{
    if (vector == nullptr) return false;
    *out = {Truncate(vector->left), Truncate(vector->top), Truncate(vector->right), Truncate(vector->bottom)};
    return true;
}
