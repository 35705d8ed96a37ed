/*
 * Turns setup data into a posed skeleton: local bone values become world matrices, and those place
 * slot attachments, hit polygons and their box in the room. Callers change bone locals or slots
 * first, then call UpdateWorldTransform, then ComputeWorldVertices or CSkBounds::Update, which
 * read the matrices as they stand. Bones, slots and attachments are raw pointers into the
 * CSkeletonData, so it has to outlive the skeleton. The skeleton's own x and y are left out of the
 * bone transforms and added when vertices are computed, so moving it needs no new transform pass.
 */
#include "assets/skeleton/Skeleton.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float SK_DEG_TO_RAD = 3.1415927f / 180.0f;
} // namespace

// Every bone and slot keeps a pointer into d's vectors, so those must not be resized while the
// skeleton lives. The matrices stay zero until the first UpdateWorldTransform.
CSkSkeleton::CSkSkeleton(const CSkeletonData* d) : data(d)
{
    bones.resize(d->bones.size());
    for (size_t i = 0; i < bones.size(); ++i)
    {
        SkBone& b = bones[i];
        b = {};
        b.data = &d->bones[i];
        b.parent = d->bones[i].parent;
    }
    slots.resize(d->slots.size());
    for (size_t i = 0; i < slots.size(); ++i)
    {
        slots[i].data = &d->slots[i];
        slots[i].bone = d->slots[i].bone;
    }
    // No skin is set yet, so the slots get their attachments from the default skin, if there is
    // one.
    SetToSetupPose();
}

void CSkSkeleton::UpdateWorldTransform()
{
    // Parents come first in the data, so one pass in order sees every parent posed.
    for (SkBone& bone : bones)
    {
        if (bone.parent >= 0)
        {
            const SkBone& p = bones[static_cast<size_t>(bone.parent)];
            // The offset goes through the parent's finished matrix, flips included. With an
            // unscaled, unflipped parent turned by 90 degrees, a = 0 and c = -1, so a local (10,
            // 0) lands 10 above the parent on the screen.
            bone.worldX = bone.x * p.a + bone.y * p.b + p.worldX;
            bone.worldY = bone.x * p.c + bone.y * p.d + p.worldY;
            // Angle and scale are passed down as separate numbers and the matrix is built anew
            // from them, so uneven parent scales never shear a child. A bone that inherits neither
            // still has its position carried by the parent.
            bone.worldScaleX = bone.data->inheritScale ? p.worldScaleX * bone.scaleX : bone.scaleX;
            bone.worldScaleY = bone.data->inheritScale ? p.worldScaleY * bone.scaleY : bone.scaleY;
            bone.worldRotation = bone.data->inheritRotation ? p.worldRotation + bone.rotation : bone.rotation;
        }
        else
        {
            // y grows downwards in the room: the root turns the skeleton's y-up space over.
            bone.worldX = flipX ? -bone.x : bone.x;
            bone.worldY = flipY ? bone.y : -bone.y;
            bone.worldScaleX = bone.scaleX;
            bone.worldScaleY = bone.scaleY;
            bone.worldRotation = bone.rotation;
        }
        const float r = bone.worldRotation * SK_DEG_TO_RAD;
        const float c = std::cos(r), s = std::sin(r);
        bone.a = c * bone.worldScaleX;
        bone.c = s * bone.worldScaleX;
        bone.b = -s * bone.worldScaleY;
        bone.d = c * bone.worldScaleY;
        // Each matrix is built from plain angles and scales, which hold no flip, so the sign has
        // to be put on every bone and not just the root.
        if (flipX)
        {
            bone.a = -bone.a;
            bone.b = -bone.b;
        }
        // The test is the reverse of flipX: the bottom row is negated when flipY is off, matching
        // the root's -y above.
        if (!flipY)
        {
            bone.c = -bone.c;
            bone.d = -bone.d;
        }
    }
}

// Resets local values and slots; the world matrices keep the old pose until UpdateWorldTransform
// runs.
void CSkSkeleton::SetToSetupPose()
{
    SetBonesToSetupPose();
    SetSlotsToSetupPose();
}

void CSkSkeleton::SetBonesToSetupPose()
{
    for (SkBone& b : bones)
    {
        b.x = b.data->x;
        b.y = b.data->y;
        b.rotation = b.data->rotation;
        b.scaleX = b.data->scaleX;
        b.scaleY = b.data->scaleY;
    }
}

// Also undoes draw order changes and drops deforms. Attachments are looked up through the current
// skin, so a skin set beforehand decides what is shown.
void CSkSkeleton::SetSlotsToSetupPose()
{
    drawOrder.resize(slots.size());
    for (size_t i = 0; i < slots.size(); ++i)
    {
        SkSlot& s = slots[i];
        drawOrder[i] = static_cast<int>(i);
        s.r = s.data->r;
        s.g = s.data->g;
        s.b = s.data->b;
        s.a = s.data->a;
        s.deform.clear();
        s.attachment = s.data->attachmentName.empty()
                           ? nullptr
                           : GetAttachment(static_cast<int>(i), s.data->attachmentName);
    }
}

int CSkSkeleton::FindBone(const std::string& name) const
{
    return data->FindBone(name);
}

int CSkSkeleton::FindSlot(const std::string& name) const
{
    return data->FindSlot(name);
}

bool CSkSkeleton::SetSkinByName(const std::string& name)
{
    const SkSkin* s = data->FindSkin(name);
    if (s == nullptr) return false;
    // Slots showing an attachment of the old skin take the new skin's of the same name; with
    // no skin before, slots take the new skin's setup attachments.
    for (size_t i = 0; i < slots.size(); ++i)
    {
        SkSlot& slot = slots[i];
        const int index = static_cast<int>(i);
        if (skin != nullptr)
        {
            // A slot doesn't record the name its attachment was found under, so the old skin's
            // entries are searched by pointer to get it back. An attachment that came from the
            // default skin is not among another skin's entries and stays.
            for (const SkSkinEntry& e : skin->entries)
                if (e.slot == index && e.attachment.get() == slot.attachment)
                {
                    // When the new skin has nothing under that name, the slot keeps showing the
                    // old skin's attachment.
                    if (const SkAttachment* next = s->Find(index, e.name)) SetSlotAttachment(index, next);
                    break;
                }
        }
        else if (!slot.data->attachmentName.empty())
        {
            // This goes by the setup name, so it replaces whatever the slot shows now, even if an
            // animation changed or hid it.
            if (const SkAttachment* next = s->Find(index, slot.data->attachmentName))
                SetSlotAttachment(index, next);
        }
    }
    // Assigned last because the loop still needs the old skin. GetKeyAttachment sees the new
    // pointer and drops its cache by itself.
    skin = s;
    return true;
}

const SkAttachment* CSkSkeleton::GetAttachment(int slot, const std::string& name) const
{
    if (skin != nullptr)
        if (const SkAttachment* at = skin->Find(slot, name)) return at;
    if (data->defaultSkin != nullptr) return data->defaultSkin->Find(slot, name);
    return nullptr;
}

// The cache goes by the address of keyName, not its text. Pass the string held by the timeline,
// never a temporary: a later string at the same address would get this one's answer.
const SkAttachment* CSkSkeleton::GetKeyAttachment(int slot, const std::string& keyName) const
{
    if (m_keyCacheSkin != skin)
    {
        m_keyCache.clear();
        m_keyCacheSkin = skin;
    }
    const auto [at, added] = m_keyCache.try_emplace(&keyName, nullptr);
    // A name that was not found is cached as null too; added tells a new key from a remembered
    // miss.
    if (added) at->second = GetAttachment(slot, keyName);
    return at->second;
}

void CSkSkeleton::SetSlotAttachment(int slot, const SkAttachment* attachment)
{
    SkSlot& s = slots[static_cast<size_t>(slot)];
    // A deform fits the vertices of one attachment, so it goes when the attachment changes.
    // Setting the same one again keeps it, which lets an attachment key be applied every frame
    // without wiping the deform.
    if (s.attachment != attachment) s.deform.clear();
    s.attachment = attachment;
}

int CSkSkeleton::WorldVertexLength(const SkAttachment* at)
{
    if (at->kind == SK_REGION) return 8;
    // A skinned mesh stores one x, y pair per bone influence but writes one per vertex, so the UVs
    // give the count. Four vertices on two bones each hold 16 floats and write 8.
    if (at->kind == SK_SKINNED_MESH) return static_cast<int>(at->meshUVs.size());
    return static_cast<int>(at->vertices.size());
}

int CSkSkeleton::ComputeWorldVertices(int slotIndex, const SkAttachment* at, float* out) const
{
    const SkSlot& slot = slots[static_cast<size_t>(slotIndex)];
    const SkBone& bone = bones[static_cast<size_t>(slot.bone)];
    if (at->kind == SK_REGION)
    {
        const float wx = x + bone.worldX, wy = y + bone.worldY;
        for (int i = 0; i < 8; i += 2)
        {
            out[i] = at->offset[i] * bone.a + at->offset[i + 1] * bone.b + wx;
            out[i + 1] = at->offset[i] * bone.c + at->offset[i + 1] * bone.d + wy;
        }
        return 8;
    }
    // A deform is used only for the attachment it was made for and at the same length; otherwise
    // the stored vertices are used. For a skinned mesh it holds offsets to add, for the other
    // kinds whole positions that replace the vertices.
    const bool deformed = slot.attachment == at && slot.deform.size() == at->vertices.size();
    if (at->kind == SK_SKINNED_MESH)
    {
        size_t v = 0, w = 0;
        int k = 0;
        // The bone list is a flat run: a count, then that many bone indices, for each vertex. The
        // run 2, 5, 7, 1, 5 means one vertex on bones 5 and 7 and one on bone 5 alone. Meanwhile v
        // and w step once per influence, ending at 6 and 3.
        for (size_t b = 0; b < at->bones.size();)
        {
            const int n = at->bones[b++];
            float wx = 0, wy = 0;
            for (int i = 0; i < n; ++i, ++w, v += 2)
            {
                const SkBone& bb = bones[static_cast<size_t>(at->bones[b++])];
                float vx = at->vertices[v], vy = at->vertices[v + 1];
                if (deformed)
                {
                    vx += slot.deform[v];
                    vy += slot.deform[v + 1];
                }
                const float weight = at->weights[w];
                // Each bone places the vertex in the world by itself and the results are averaged
                // by weight: 10 at 0.25 and 20 at 0.75 give 17.5. Bone positions are weighted as
                // well, so weights that don't add up to 1 would shift the vertex.
                wx += (vx * bb.a + vy * bb.b + bb.worldX) * weight;
                wy += (vx * bb.c + vy * bb.d + bb.worldY) * weight;
            }
            out[k++] = wx + x;
            out[k++] = wy + y;
        }
        return k;
    }
    const std::vector<float>& src = deformed ? slot.deform : at->vertices;
    const float wx = x + bone.worldX, wy = y + bone.worldY;
    for (size_t i = 0; i + 1 < src.size(); i += 2)
    {
        out[i] = src[i] * bone.a + src[i + 1] * bone.b + wx;
        out[i + 1] = src[i] * bone.c + src[i + 1] * bone.d + wy;
    }
    return static_cast<int>(src.size());
}

// ---- bounds -------------------------------------------------------------------

void CSkBounds::Update(const CSkSkeleton& skeleton)
{
    // Polygons are refilled in place so their buffers are reused from frame to frame, and the
    // resize below drops those left over. They follow slot order, so a polygon's index is not its
    // slot's index.
    size_t count = 0;
    for (size_t i = 0; i < skeleton.slots.size(); ++i)
    {
        const SkAttachment* at = skeleton.slots[i].attachment;
        if (at == nullptr || at->kind != SK_BOUNDING_BOX) continue;
        if (polygons.size() <= count) polygons.emplace_back();
        std::vector<float>& p = polygons[count++];
        p.resize(at->vertices.size());
        skeleton.ComputeWorldVertices(static_cast<int>(i), at, p.data());
    }
    polygons.resize(count);
    // Starting inside out lets the first vertex set all four sides.
    minX = minY = 1e30f;
    maxX = maxY = -1e30f;
    for (const std::vector<float>& p : polygons)
        for (size_t i = 0; i + 1 < p.size(); i += 2)
        {
            minX = std::min(minX, p[i]);
            maxX = std::max(maxX, p[i]);
            minY = std::min(minY, p[i + 1]);
            maxY = std::max(maxY, p[i + 1]);
        }
    if (polygons.empty()) minX = minY = maxX = maxY = 0;
}

bool Sk_PolygonContains(const std::vector<float>& p, float px, float py)
{
    const size_t n = p.size() / 2;
    bool inside = false;
    // Walks each edge from j to i, starting with the one that closes the polygon, and flips inside
    // for each edge crossed to the right of the point. For (5, 5) in a square from 0 to 10, only
    // the edge at x = 10 counts: one flip, inside.
    for (size_t i = 0, j = n - 1; i < n; j = i++)
    {
        const float xi = p[2 * i], yi = p[2 * i + 1], xj = p[2 * j], yj = p[2 * j + 1];
        // The first test fails for level edges, so the division never meets a zero. Using > at
        // both ends counts a corner level with the point once where the outline passes through it.
        if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) inside = !inside;
    }
    return inside;
}

bool Sk_SegmentsCross(float ax, float ay, float bx, float by, float cx, float cy, float dx, float dy)
{
    auto orient = [](double px, double py, double qx, double qy, double rx, double ry)
    {
        const double v = (qx - px) * (ry - py) - (qy - py) * (rx - px);
        return v > 0 ? 1 : v < 0 ? -1 : 0;
    };
    auto within = [](double p, double q, double r) { return std::min(p, q) <= r && r <= std::max(p, q); };
    const int o1 = orient(ax, ay, bx, by, cx, cy), o2 = orient(ax, ay, bx, by, dx, dy);
    const int o3 = orient(cx, cy, dx, dy, ax, ay), o4 = orient(cx, cy, dx, dy, bx, by);
    // Each segment has its ends on different sides of the other's line. The tests below catch what
    // is left, such as segments on one line: (0,0)-(10,0) and (5,0)-(15,0) give four zeros, and 5
    // lies within 0 to 10.
    if (o1 != o2 && o3 != o4) return true;
    if (o1 == 0 && within(ax, bx, cx) && within(ay, by, cy)) return true;
    if (o2 == 0 && within(ax, bx, dx) && within(ay, by, dy)) return true;
    if (o3 == 0 && within(cx, dx, ax) && within(cy, dy, ay)) return true;
    if (o4 == 0 && within(cx, dx, bx) && within(cy, dy, by)) return true;
    return false;
}

int CSkBounds::ContainsPoint(float px, float py) const
{
    for (size_t i = 0; i < polygons.size(); ++i)
        if (Sk_PolygonContains(polygons[i], px, py)) return static_cast<int>(i);
    return -1;
}

// Only edges are tested, so a segment lying wholly inside a polygon gives -1. The result is the
// lowest index hit, not the polygon nearest to the segment's start.
int CSkBounds::IntersectsSegment(float x1, float y1, float x2, float y2) const
{
    for (size_t k = 0; k < polygons.size(); ++k)
    {
        const std::vector<float>& p = polygons[k];
        const size_t n = p.size() / 2;
        for (size_t i = 0, j = n - 1; i < n; j = i++)
            if (Sk_SegmentsCross(x1, y1, x2, y2, p[2 * j], p[2 * j + 1], p[2 * i], p[2 * i + 1]))
                return static_cast<int>(k);
    }
    return -1;
}
