// A posed skeleton over its setup data: bone locals and world transforms, slots with their
// colour, attachment and deform, the draw order and the skin; the bounding polygons of a
// pose; and the per-track animation player with its table of mix durations.
//
// Room coordinates grow downwards: the root bone's y is turned over, so skeletons made
// with y growing upwards stand upright on the screen.
#pragma once

#include "assets/skeleton/SkeletonData.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct SkBone
{
    const SkBoneData* data;
    int parent;
    float x, y, rotation, scaleX, scaleY;
    // World transform: the matrix (a b / c d) and position.
    float a, b, c, d, worldX, worldY;
    float worldRotation, worldScaleX, worldScaleY;
};

struct SkSlot
{
    const SkSlotData* data;
    int bone;
    float r, g, b, a;
    const SkAttachment* attachment;
    std::vector<float> deform; // empty: the attachment's own vertices
};

class CSkSkeleton
{
  public:
    explicit CSkSkeleton(const CSkeletonData* data);

    const CSkeletonData* data;
    std::vector<SkBone> bones;
    std::vector<SkSlot> slots;
    std::vector<int> drawOrder; // slot indices, back to front
    const SkSkin* skin = nullptr;
    float r = 1, g = 1, b = 1, a = 1;
    bool flipX = false, flipY = false;
    float x = 0, y = 0;

    void UpdateWorldTransform();
    void SetToSetupPose();
    void SetBonesToSetupPose();
    void SetSlotsToSetupPose();
    int FindBone(const std::string& name) const;
    int FindSlot(const std::string& name) const;
    // False, and the skin unchanged, for a name no skin has.
    bool SetSkinByName(const std::string& name);
    // The current skin's attachment for the slot under the name, else the default skin's.
    const SkAttachment* GetAttachment(int slot, const std::string& name) const;
    // GetAttachment for a key of an attachment timeline of this skeleton's data: the key's
    // name is held by the data for the skeleton's life, so its address names (slot, name) and
    // the answer is kept until the skin changes.
    const SkAttachment* GetKeyAttachment(int slot, const std::string& keyName) const;
    void SetSlotAttachment(int slot, const SkAttachment* attachment);

    // World positions of an attachment on a slot, x, y pairs: 4 corners for a region (out
    // holds 8), one pair per vertex for the others. Returns the number of floats written.
    int ComputeWorldVertices(int slot, const SkAttachment* at, float* out) const;
    // The floats ComputeWorldVertices writes for the attachment.
    static int WorldVertexLength(const SkAttachment* at);

  private:
    mutable const SkSkin* m_keyCacheSkin = nullptr;
    mutable std::unordered_map<const std::string*, const SkAttachment*> m_keyCache;
};

// The bounding polygons of the bounding-box attachments of a pose and their box.
class CSkBounds
{
  public:
    std::vector<std::vector<float>> polygons; // x, y pairs
    float minX = 0, minY = 0, maxX = 0, maxY = 0;

    void Update(const CSkSkeleton& skeleton);
    // The first polygon holding the point (even-odd), or -1.
    int ContainsPoint(float px, float py) const;
    // The first polygon one of whose edges the segment crosses or touches, or -1.
    int IntersectsSegment(float x1, float y1, float x2, float y2) const;
};

// Segment against segment, touching included.
bool Sk_SegmentsCross(float ax, float ay, float bx, float by, float cx, float cy, float dx, float dy);
// Even-odd test of a point against a polygon of x, y pairs.
bool Sk_PolygonContains(const std::vector<float>& polygon, float px, float py);

// Applies an animation to a skeleton between lastTime and time (looped over its duration
// when loop), mixed in by alpha (1 replaces); events keyed in between go to events when given.
void SkAnimation_Apply(const SkAnimation& anim, CSkSkeleton& skeleton, float lastTime, float time, bool loop,
                       std::vector<const SkEvent*>* events, float alpha);

class CSkAnimationStateData
{
  public:
    struct Mix
    {
        const SkAnimation* from;
        const SkAnimation* to;
        float duration;
    };
    explicit CSkAnimationStateData(const CSkeletonData* d) : data(d) {}
    const CSkeletonData* data;
    std::vector<Mix> mixes;

    // Nothing when either name matches no animation.
    void SetMix(const std::string& from, const std::string& to, float duration);
    void SetMix(const SkAnimation* from, const SkAnimation* to, float duration);
    float GetMix(const SkAnimation* from, const SkAnimation* to) const;
};

struct SkTrackEntry
{
    const SkAnimation* animation = nullptr;
    bool loop = true;
    float time = 0, lastTime = -1;
    float mixTime = 0, mixDuration = 0;
    std::unique_ptr<SkTrackEntry> previous; // the animation being mixed out
};

// Tracks a state may play on at once; a script naming a higher one is ignored.
constexpr int SK_MAX_TRACKS = 1024;

class CSkAnimationState
{
  public:
    explicit CSkAnimationState(const CSkAnimationStateData* d) : data(d) {}
    const CSkAnimationStateData* data;
    std::vector<std::unique_ptr<SkTrackEntry>> tracks;
    // Called with each event keyed in the time an application covered; may be null.
    void (*listener)(CSkAnimationState* state, int track, const SkEvent* event) = nullptr;
    void* rendererObject = nullptr;

    // Replaces the track's animation, mixing from the one it had for their mix duration.
    void SetAnimation(int track, const SkAnimation* animation, bool loop);
    void Update(float seconds);
    void Apply(CSkSkeleton& skeleton);
    void ClearTrack(int track);
    void ClearTracks();
    int TrackCount() const { return static_cast<int>(tracks.size()); }
    const SkAnimation* TrackAnimation(int track) const;
};
