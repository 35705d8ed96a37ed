/*
 * Serialises a sprite description into little-endian 32-bit words, and makes descriptions of
 * simple polygons to feed it. Build walks the description once in a fixed order: shared bytes,
 * items, sprite header, frames with their commands, then masks. Words collects the output, and
 * each variable-length list is preceded by its count, so the order of the writes is the format.
 * VectorSprite_Polygon assembles a full description from VectorSprite_ConvexMesh and, when masked,
 * VectorSprite_EncodeMask, whose bytes Build then stores as given.
 */
#include "support/VectorSpriteWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
struct Words
{
    std::vector<uint8_t> out;

    void U32(uint32_t v)
    {
        // Low byte first, whatever the host's order: 0x01020304 goes out as 04 03 02 01.
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void F32(float f)
    {
        uint32_t v;
        // Copies the bit pattern, not the number: 1.0f is written as 0x3F800000.
        std::memcpy(&v, &f, 4);
        U32(v);
    }
    void Colour(uint32_t argb)
    {
        // 0xFF112233 goes out as 11 22 33 FF.
        out.push_back(static_cast<uint8_t>(argb >> 16));
        out.push_back(static_cast<uint8_t>(argb >> 8));
        out.push_back(static_cast<uint8_t>(argb));
        out.push_back(static_cast<uint8_t>(argb >> 24));
    }
    void Padded(const std::vector<uint8_t>& bytes)
    {
        out.insert(out.end(), bytes.begin(), bytes.end());
        // Keeps the whole output a multiple of four, so the next word stays aligned; 5 bytes gain
        // 3 zeros and 8 gain none.
        while (out.size() % 4 != 0)
            out.push_back(0);
    }
    void Mapping(const VectorMapping& m)
    {
        // Row by row: a, c, tx, then b, d, ty. With the three zero words a mapping takes 36 bytes.
        for (float f : {m.a, m.c, m.tx, m.b, m.d, m.ty})
            F32(f);
        U32(0);
        U32(0);
        U32(0);
    }
    void Points(const std::vector<VectorXY>& points)
    {
        for (const VectorXY& p : points)
        {
            F32(p.first);
            F32(p.second);
        }
    }
    void Indices(const std::vector<uint32_t>& indices)
    {
        for (uint32_t i : indices)
            U32(i);
    }
};

// Rounds down, while Indices writes the whole list, so a list must hold whole groups: 7 indices at
// 3 a triangle would count as 2 but write 7.
uint32_t Count(size_t n, size_t per)
{
    return static_cast<uint32_t>(n / per);
}
} // namespace

std::vector<uint8_t> VectorSpriteDesc::Build() const
{
    Words w;
    // The top bit of the first word tells the two forms apart: 12 shared bytes give 0x0000000C in
    // version 4, and 0x8000000C followed by the version word otherwise. The length must therefore
    // stay below 0x80000000.
    if (version == 4)
        w.U32(static_cast<uint32_t>(shared.size()));
    else
    {
        w.U32(0x80000000u | static_cast<uint32_t>(shared.size()));
        w.I32(version);
    }
    w.Padded(shared);
    w.U32(static_cast<uint32_t>(items.size()));
    for (const VectorItemDesc& item : items)
    {
        // An item of another kind than 1 or 2 ends after these two words.
        w.I32(item.kind);
        w.I32(item.id);
        if (item.kind == 1)
        {
            for (int i = 0; i < 4; ++i)
                w.F32(0);
            w.U32(static_cast<uint32_t>(item.subShapes.size()));
            for (const VectorSubShapeDesc& s : item.subShapes)
            {
                w.U32(static_cast<uint32_t>(s.fills.size()));
                w.U32(static_cast<uint32_t>(s.lineColours.size()));
                w.U32(static_cast<uint32_t>(s.meshes.size()));
                for (const VectorFillDesc& f : s.fills)
                {
                    w.I32(f.type);
                    if (f.type == 1)
                        w.Colour(f.colour);
                    else if (f.type == 2)
                    {
                        w.I32(f.gradientKind);
                        w.Mapping(f.mapping);
                        w.U32(static_cast<uint32_t>(f.stops.size()));
                        for (const auto& [ratio, colour] : f.stops)
                        {
                            w.I32(ratio);
                            w.Colour(colour);
                        }
                    }
                    else if (f.type == 3)
                    {
                        w.I32(f.bitmapKind);
                        w.I32(f.bitmapId);
                        w.Mapping(f.mapping);
                    }
                }
                for (uint32_t c : s.lineColours)
                    w.Colour(c);
                for (const VectorMeshDesc& m : s.meshes)
                {
                    // The mesh header takes 8 words in version 4, 10 in version 5 and 12 from
                    // version 6, with every count ahead of the data.
                    w.U32(0);
                    w.I32(m.fillStyle);
                    w.I32(m.lineStyle);
                    w.U32(static_cast<uint32_t>(m.fillVertices.size()));
                    w.U32(Count(m.pairs.size(), 2));
                    w.U32(Count(m.fillTriangles.size(), 3));
                    w.U32(static_cast<uint32_t>(m.lineVertices.size()));
                    w.U32(Count(m.lineTriangles.size(), 3));
                    if (version >= 5)
                    {
                        w.U32(Count(m.fillFringeEdges.size(), 2));
                        w.U32(static_cast<uint32_t>(m.fillFringeNormals.size()));
                    }
                    if (version >= 6)
                    {
                        w.U32(Count(m.lineFringeEdges.size(), 2));
                        w.U32(static_cast<uint32_t>(m.lineFringeNormals.size()));
                    }
                    w.Points(m.fillVertices);
                    w.Indices(m.pairs);
                    w.Indices(m.fillTriangles);
                    w.Points(m.lineVertices);
                    w.Indices(m.lineTriangles);
                    // These blocks must be tied to the same versions as their counts above, or the
                    // words that follow shift.
                    if (version >= 5)
                    {
                        w.Indices(m.fillFringeEdges);
                        w.Points(m.fillFringeNormals);
                    }
                    if (version >= 6)
                    {
                        w.Indices(m.lineFringeEdges);
                        w.Points(m.lineFringeNormals);
                    }
                }
            }
        }
        else if (item.kind == 2)
        {
            w.I32(item.bitmapKind);
            w.I32(item.width);
            w.I32(item.height);
            w.U32(static_cast<uint32_t>(item.partA.size()));
            w.U32(static_cast<uint32_t>(item.partB.size()));
            w.U32(static_cast<uint32_t>(item.partC.size()));
            // The parts are joined before padding, so lengths 5, 2 and 1 make 8 bytes with no
            // gaps; each part is found from the three lengths.
            std::vector<uint8_t> parts = item.partA;
            parts.insert(parts.end(), item.partB.begin(), item.partB.end());
            parts.insert(parts.end(), item.partC.begin(), item.partC.end());
            w.Padded(parts);
        }
    }
    w.U32(0);
    w.U32(static_cast<uint32_t>(frames.size()));
    for (float f : {left, right, top, bottom})
        w.F32(f);
    // Mask count and size stand here, ahead of the frames, while the mask bytes come after them.
    w.U32(static_cast<uint32_t>(masks.size()));
    w.I32(maskWidth);
    w.I32(maskHeight);
    for (const VectorFrameDesc& f : frames)
    {
        w.U32(static_cast<uint32_t>(f.commands.size()));
        for (float b : {f.left, f.right, f.top, f.bottom})
            w.F32(b);
        for (const VectorCommandDesc& c : f.commands)
        {
            w.U32(c.present ? 1 : 0);
            w.I32(c.item);
            w.I32(c.depth);
            w.I32(c.clipDepth);
            for (int m : c.multiply)
                w.I32(m);
            for (int a : c.add)
                w.I32(a);
            // Each command repeats its frame's bounds; a command has none of its own.
            for (float b : {f.left, f.right, f.top, f.bottom})
                w.F32(b);
            w.Mapping(c.placement);
        }
    }
    for (const std::vector<uint8_t>& m : masks)
    {
        // The length excludes the padding.
        w.U32(static_cast<uint32_t>(m.size()));
        w.Padded(m);
    }
    return w.out;
}

std::vector<uint8_t> VectorSprite_EncodeMask(const std::vector<uint8_t>& pixels)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i < pixels.size();)
    {
        const uint8_t value = pixels[i] != 0 ? 1 : 0;
        size_t run = 1;
        // Seven bits hold the run less one, so a run stops at 128: 130 solid pixels become 0xFF
        // (128) and 0x81 (2). Rows are not told apart, and a run may cross from one to the next.
        while (run < 128 && i + run < pixels.size() && (pixels[i + run] != 0 ? 1 : 0) == value)
            ++run;
        out.push_back(static_cast<uint8_t>((value << 7) | (run - 1)));
        i += run;
    }
    return out;
}

VectorMeshDesc VectorSprite_ConvexMesh(const std::vector<VectorXY>& corners)
{
    VectorMeshDesc m;
    const size_t n = corners.size();
    float cx = 0, cy = 0;
    for (const VectorXY& p : corners)
    {
        // Vertices are in twentieths, while the centre stays in pixels, as only directions are
        // taken from it.
        m.fillVertices.push_back({p.first * 20, p.second * 20});
        cx += p.first / static_cast<float>(n);
        cy += p.second / static_cast<float>(n);
    }
    // Every triangle starts at corner 0: four corners give 0,1,2 and 0,2,3. Writing the test as i
    // + 1 < n keeps it from underflowing with no corners.
    for (size_t i = 1; i + 1 < n; ++i)
        m.fillTriangles.insert(m.fillTriangles.end(),
                               {0u, static_cast<uint32_t>(i), static_cast<uint32_t>(i + 1)});
    for (size_t i = 0; i < n; ++i)
    {
        // The modulo closes the outline: with four corners the last edge is 3 to 0.
        m.fillFringeEdges.insert(m.fillFringeEdges.end(),
                                 {static_cast<uint32_t>(i), static_cast<uint32_t>((i + 1) % n)});
        // Outward means away from the centre. For a square from 0 to 10 the centre is 5,5, and
        // corner 0,0 gets about -0.354,-0.354, of length 0.5. A corner on the centre has no
        // direction and gets zero.
        const float dx = corners[i].first - cx, dy = corners[i].second - cy;
        const float length = std::sqrt(dx * dx + dy * dy);
        m.fillFringeNormals.push_back(length > 0 ? VectorXY{0.5f * dx / length, 0.5f * dy / length}
                                                 : VectorXY{0, 0});
    }
    return m;
}

VectorSpriteDesc VectorSprite_Polygon(const std::vector<VectorXY>& corners, uint32_t colour, int width,
                                      int height, bool masked)
{
    VectorSpriteDesc d;
    VectorItemDesc shape;
    shape.id = 1;
    VectorSubShapeDesc sub;
    VectorFillDesc fill;
    fill.colour = colour;
    sub.fills.push_back(fill);
    sub.meshes.push_back(VectorSprite_ConvexMesh(corners));
    shape.subShapes.push_back(sub);
    d.items.push_back(shape);
    float l = 1e9f, t = 1e9f, r = -1e9f, b = -1e9f;
    for (const VectorXY& p : corners)
    {
        l = std::min(l, p.first * 20);
        r = std::max(r, p.first * 20);
        t = std::min(t, p.second * 20);
        b = std::max(b, p.second * 20);
    }
    d.left = l;
    d.right = r;
    d.top = t;
    d.bottom = b;
    VectorFrameDesc frame;
    frame.left = l;
    frame.right = r;
    frame.top = t;
    frame.bottom = b;
    frame.commands.push_back({});
    d.frames.push_back(frame);
    if (masked)
    {
        d.maskWidth = width;
        d.maskHeight = height;
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
        const size_t n = corners.size();
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
                bool positive = false, negative = false;
                for (size_t i = 0; i < n; ++i)
                {
                    const VectorXY& a = corners[i];
                    const VectorXY& e = corners[(i + 1) % n];
                    // The sign tells on which side of the edge the pixel centre lies. The pixel is
                    // solid when no two signs differ, which works for either corner order; a zero,
                    // on the edge's line, counts as neither. In the square 0,0 10,0 10,10 0,10,
                    // pixel 12,3 gets 35 from the first edge and -25 from the second, so it stays
                    // clear.
                    const float cross =
                        (e.first - a.first) * (py - a.second) - (e.second - a.second) * (px - a.first);
                    positive |= cross > 0;
                    negative |= cross < 0;
                }
                pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                    positive && negative ? 0 : 1;
            }
        d.masks.push_back(VectorSprite_EncodeMask(pixels));
    }
    return d;
}
