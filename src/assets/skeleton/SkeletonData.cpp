/*
 * Answers the questions posing and drawing ask of loaded skeleton data: how far to ease between
 * two keys, where a region's corners lie, and which item has a given name. A region's corners and
 * texture coordinates are stored in matching order, so entry i of one belongs to entry i of the
 * other. The corners are computed once and kept, so they go stale if placement or size changes
 * without another UpdateOffset. Name lookups scan in order and return the first match, with -1 or
 * null for none, and their pointers refer to storage the data owns.
 */
#include "assets/skeleton/SkeletonData.h"

#include <cmath>

namespace
{
constexpr float SK_DEG_TO_RAD = 3.1415927f / 180.0f;

// The bezier from (0, 0) through (c1, d1), (c2, d2) to (1, 1) at parameter t, one axis.
inline float Bezier(float c1, float c2, float t)
{
    // The start point is 0, so its term drops out, and the end point 1 leaves t cubed. With c1 =
    // 0, c2 = 1 and t = 0.5 this gives 0.375 + 0.125 = 0.5.
    const float u = 1 - t;
    return 3 * u * u * t * c1 + 3 * u * t * t * c2 + t * t * t;
}
} // namespace

// For a bezier, p is an x position, not the curve parameter: the t that reaches p is searched
// first, then y is read at that t. Stepped returns 0, which holds the earlier key's value.
float SkCurve::Apply(float p) const
{
    switch (kind)
    {
    case STEPPED:
        return 0;
    case BEZIER:
    {
        // With both control x in 0..1 the curve's x only grows with t, so halving finds the t
        // whose x is p; 24 halvings reach single precision.
        float lo = 0, hi = 1;
        for (int i = 0; i < 24; ++i)
        {
            const float mid = (lo + hi) * 0.5f;
            if (Bezier(cx1, cx2, mid) < p)
                lo = mid;
            else
                hi = mid;
        }
        return Bezier(cy1, cy2, (lo + hi) * 0.5f);
    }
    default:
        return p;
    }
}

// A skinned mesh stores one position per weighted entry, so its vertices are counted by texture
// pairs; a box is counted by its points.
int SkAttachment::VertexCount() const
{
    if (kind == SK_BOUNDING_BOX) return static_cast<int>(vertices.size() / 2);
    return static_cast<int>(meshUVs.size() / 2);
}

// Counts floats, not vertices. A skinned mesh of 3 vertices with 2 entries each needs 12, while
// VertexCount gives 3.
int SkAttachment::DeformLength() const
{
    return static_cast<int>(vertices.size());
}

void SkAttachment::SetUVs(float u, float v, float u2, float v2, bool rotate)
{
    // Corners: bottom-left, top-left, top-right, bottom-right.
    if (rotate)
    {
        // The same four corners as below, moved on by one place, which turns the image a quarter.
        const float r[8] = {u2, v2, u, v2, u, v, u2, v};
        for (int i = 0; i < 8; ++i)
            uvs[i] = r[i];
    }
    else
    {
        const float r[8] = {u, v2, u, v, u2, v, u2, v2};
        for (int i = 0; i < 8; ++i)
            uvs[i] = r[i];
    }
}

void SkAttachment::UpdateOffset()
{
    // Sizes left at 0 fall back to the attachment's own, so an untrimmed region needs only width
    // and height.
    const float ow = regionOriginalWidth > 0 ? regionOriginalWidth : width;
    const float oh = regionOriginalHeight > 0 ? regionOriginalHeight : height;
    const float rsx = ow != 0 ? width / ow * scaleX : scaleX;
    const float rsy = oh != 0 ? height / oh * scaleY : scaleY;
    const float rw = regionWidth > 0 ? regionWidth : ow;
    const float rh = regionHeight > 0 ? regionHeight : oh;
    // Starts at the centred full rectangle and moves in by the trimmed margin. With width and
    // original width 100, region width 80, offset 10 and scale 1, lx is -40 and lx2 is 40.
    const float lx = -width / 2 * scaleX + regionOffsetX * rsx;
    const float ly = -height / 2 * scaleY + regionOffsetY * rsy;
    const float lx2 = lx + rw * rsx;
    const float ly2 = ly + rh * rsy;
    const float r = rotation * SK_DEG_TO_RAD;
    const float c = std::cos(r), s = std::sin(r);
    const float lxc = lx * c + x, lxs = lx * s;
    const float lyc = ly * c + y, lys = ly * s;
    const float lx2c = lx2 * c + x, lx2s = lx2 * s;
    const float ly2c = ly2 * c + y, ly2s = ly2 * s;
    // Each corner is rotated and then moved by x, y; the products are shared because every edge
    // belongs to two corners.
    offset[0] = lxc - lys;
    offset[1] = lyc + lxs;
    offset[2] = lxc - ly2s;
    offset[3] = ly2c + lxs;
    offset[4] = lx2c - ly2s;
    offset[5] = ly2c + lx2s;
    offset[6] = lx2c - lys;
    offset[7] = lyc + lx2s;
}

const SkAttachment* SkSkin::Find(int slot, const std::string& n) const
{
    for (const SkSkinEntry& e : entries)
        if (e.slot == slot && e.name == n) return e.attachment.get();
    return nullptr;
}

int CSkeletonData::FindBone(const std::string& name) const
{
    for (size_t i = 0; i < bones.size(); ++i)
        if (bones[i].name == name) return static_cast<int>(i);
    return -1;
}

int CSkeletonData::FindSlot(const std::string& name) const
{
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i].name == name) return static_cast<int>(i);
    return -1;
}

const SkSkin* CSkeletonData::FindSkin(const std::string& name) const
{
    for (const auto& s : skins)
        if (s->name == name) return s.get();
    return nullptr;
}

// Animations are stored by value, so this pointer is lost if the vector grows. Skins and events
// are held through unique_ptr and stay put.
const SkAnimation* CSkeletonData::FindAnimation(const std::string& name) const
{
    for (const SkAnimation& a : animations)
        if (a.name == name) return &a;
    return nullptr;
}

const SkEventData* CSkeletonData::FindEvent(const std::string& name) const
{
    for (const auto& e : events)
        if (e->name == name) return e.get();
    return nullptr;
}
