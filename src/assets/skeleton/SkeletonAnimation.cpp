// Timelines applied to a skeleton, and the per-track player that advances and mixes them.
// Bone keys are relative to the setup pose: rotation and translation add to it, scale
// multiplies it. A mix moves the current value towards the keyed one by alpha.
#include "assets/skeleton/Skeleton.h"

#include <algorithm>
#include <cmath>

namespace
{
// The key at or before time; -1 before the first key.
int KeyBefore(const std::vector<float>& times, float time)
{
    // Needs the times in ascending order. A key exactly at time counts: with keys at 0, 0.5 and 1,
    // time 0.5 finds index 2 as the first later key, so the answer is 1.
    const auto it = std::upper_bound(times.begin(), times.end(), time);
    return static_cast<int>(it - times.begin()) - 1;
}

float WrapAngle(float a)
{
    // fmod leaves less than a full turn either way, so one correction is enough to land within
    // -180 to 180: 350 becomes -10 and -270 becomes 90.
    a = std::fmod(a, 360.0f);
    if (a > 180)
        a -= 360;
    else if (a < -180)
        a += 360;
    return a;
}

// The eased fraction between key k and k + 1 at time.
float Between(const SkTimeline& tl, int k, float time)
{
    // Reads key k + 1, so callers deal with the last key before coming here.
    const float t0 = tl.times[static_cast<size_t>(k)], t1 = tl.times[static_cast<size_t>(k) + 1];
    // Two keys at the same time count as fully passed, which avoids dividing by zero.
    float p = t1 > t0 ? (time - t0) / (t1 - t0) : 1.0f;
    p = std::clamp(p, 0.0f, 1.0f);
    return tl.curves[static_cast<size_t>(k)].Apply(p);
}

// The keyed values (stride floats) at time into out; false before the first key.
bool Sample(const SkTimeline& tl, float time, int stride, float* out, bool angles)
{
    const int k = KeyBefore(tl.times, time);
    // out is left unwritten here, so the caller must not touch the bone or slot.
    if (k < 0) return false;
    const float* a = &tl.values[static_cast<size_t>(k) * static_cast<size_t>(stride)];
    // From the last key on its value is held, as there is no next key to blend with.
    if (static_cast<size_t>(k) + 1 >= tl.times.size())
    {
        for (int i = 0; i < stride; ++i)
            out[i] = a[i];
        return true;
    }
    const float* b = a + stride;
    const float p = Between(tl, k, time);
    // Angles take the short way round. From 350 to 10 the step is 20, not -340, so halfway is 360
    // and not 180. The result may pass 360; the rotate case wraps it.
    for (int i = 0; i < stride; ++i)
        out[i] = angles ? a[i] + WrapAngle(b[i] - a[i]) * p : a[i] + (b[i] - a[i]) * p;
    return true;
}

void FireEvents(const SkTimeline& tl, float lastTime, float time, std::vector<const SkEvent*>* events)
{
    if (events == nullptr) return;
    // The start is left out and the end is included, so an event lying exactly on a frame's time
    // fires in that frame and not again in the next. The pointers go into the timeline, so the
    // animation must outlive the list.
    for (const SkEvent& e : tl.events)
        if (e.time > lastTime && e.time <= time) events->push_back(&e);
}

// Writes over the skeleton's current pose. Bone values, colours and deforms are blended by alpha;
// attachments, draw order and events have no halfway state and take effect whatever alpha is.
void ApplyTimeline(const SkTimeline& tl, CSkSkeleton& sk, float lastTime, float time,
                   std::vector<const SkEvent*>* events, float alpha)
{
    float v[4];
    switch (tl.kind)
    {
    case SK_TL_ROTATE:
    {
        if (!Sample(tl, time, 1, v, true)) return;
        SkBone& bone = sk.bones[static_cast<size_t>(tl.target)];
        // Moves the short way towards setup plus key. With setup 10, key 30 and a current angle of
        // 0, alpha 0.5 gives 20 and alpha 1 gives 40.
        bone.rotation += WrapAngle(bone.data->rotation + v[0] - bone.rotation) * alpha;
        return;
    }
    case SK_TL_TRANSLATE:
    {
        if (!Sample(tl, time, 2, v, false)) return;
        SkBone& bone = sk.bones[static_cast<size_t>(tl.target)];
        bone.x += (bone.data->x + v[0] - bone.x) * alpha;
        bone.y += (bone.data->y + v[1] - bone.y) * alpha;
        return;
    }
    case SK_TL_SCALE:
    {
        if (!Sample(tl, time, 2, v, false)) return;
        SkBone& bone = sk.bones[static_cast<size_t>(tl.target)];
        // A setup scale of 2 with a key of 0.5 aims at 1.
        bone.scaleX += (bone.data->scaleX * v[0] - bone.scaleX) * alpha;
        bone.scaleY += (bone.data->scaleY * v[1] - bone.scaleY) * alpha;
        return;
    }
    case SK_TL_COLOR:
    {
        if (!Sample(tl, time, 4, v, false)) return;
        SkSlot& s = sk.slots[static_cast<size_t>(tl.target)];
        // Colour keys are the colour itself; the slot's setup colour plays no part.
        s.r += (v[0] - s.r) * alpha;
        s.g += (v[1] - s.g) * alpha;
        s.b += (v[2] - s.b) * alpha;
        s.a += (v[3] - s.a) * alpha;
        return;
    }
    case SK_TL_ATTACHMENT:
    {
        const int k = KeyBefore(tl.times, time);
        if (k < 0) return;
        // Must stay a reference: GetKeyAttachment caches by the address of this string, and a copy
        // would have another one.
        const std::string& name = tl.names[static_cast<size_t>(k)];
        sk.SetSlotAttachment(tl.target, name.empty() ? nullptr : sk.GetKeyAttachment(tl.target, name));
        return;
    }
    case SK_TL_EVENT:
        // A loop that wrapped fires the end of the last pass and the start of this one.
        if (lastTime > time)
        {
            // With a duration of 2, going from 1.9 to 2.1 arrives here as 1.9 and 0.1. This call
            // fires what comes after 1.9; then -1 lets the second fire everything from 0 up to
            // 0.1, an event at 0 included.
            FireEvents(tl, lastTime, 1e30f, events);
            lastTime = -1;
        }
        FireEvents(tl, lastTime, time, events);
        return;
    case SK_TL_DRAW_ORDER:
    {
        const int k = KeyBefore(tl.times, time);
        if (k < 0) return;
        const std::vector<int>& order = tl.drawOrders[static_cast<size_t>(k)];
        // An empty list stands for the setup order, slot i drawn at place i.
        if (order.empty())
            for (size_t i = 0; i < sk.drawOrder.size(); ++i)
                sk.drawOrder[i] = static_cast<int>(i);
        else
            sk.drawOrder = order;
        return;
    }
    case SK_TL_DEFORM:
    {
        SkSlot& s = sk.slots[static_cast<size_t>(tl.target)];
        // Goes by what the slot shows at this moment, so an attachment timeline that ran earlier
        // in the same pass decides whether this one applies.
        if (s.attachment != tl.attachment) return;
        const int k = KeyBefore(tl.times, time);
        if (k < 0) return;
        const std::vector<float>& a = tl.deforms[static_cast<size_t>(k)];
        const size_t n = a.size();
        if (s.deform.size() != n)
        {
            // A fresh deform starts from the attachment's own vertices (offsets of 0 for a
            // skinned mesh), so a partial mix blends from the undeformed shape.
            alpha = 1;
            s.deform.assign(n, 0.0f);
            if (tl.attachment->kind == SK_MESH) s.deform = tl.attachment->vertices;
        }
        if (static_cast<size_t>(k) + 1 >= tl.times.size())
        {
            for (size_t i = 0; i < n; ++i)
                s.deform[i] += (a[i] - s.deform[i]) * alpha;
            return;
        }
        // Neighbouring keys must hold equally many floats: the loop below runs to the length of
        // the first and indexes both.
        const std::vector<float>& b = tl.deforms[static_cast<size_t>(k) + 1];
        const float p = Between(tl, k, time);
        for (size_t i = 0; i < n; ++i)
        {
            const float target = a[i] + (b[i] - a[i]) * p;
            s.deform[i] += (target - s.deform[i]) * alpha;
        }
        return;
    }
    }
}
} // namespace

// Changes only what the animation has timelines for; everything else keeps its present value.
// Timelines run in stored order, so a later one sees the results of those before it.
void SkAnimation_Apply(const SkAnimation& anim, CSkSkeleton& skeleton, float lastTime, float time, bool loop,
                       std::vector<const SkEvent*>* events, float alpha)
{
    if (loop && anim.duration > 0)
    {
        time = std::fmod(time, anim.duration);
        // Both times are wrapped, so after a loop lastTime is above time, which the event case
        // takes as its sign of a wrap. The starting -1 is left alone: with a duration of 1, fmod
        // would turn it into -0 and an event at 0 would not fire.
        if (lastTime > 0) lastTime = std::fmod(lastTime, anim.duration);
    }
    for (const SkTimeline& tl : anim.timelines)
        ApplyTimeline(tl, skeleton, lastTime, time, events, alpha);
}

// ---- mix table ---------------------------------------------------------------

void CSkAnimationStateData::SetMix(const std::string& from, const std::string& to, float duration)
{
    const SkAnimation* a = data->FindAnimation(from);
    const SkAnimation* b = data->FindAnimation(to);
    if (a == nullptr || b == nullptr) return;
    SetMix(a, b, duration);
}

void CSkAnimationStateData::SetMix(const SkAnimation* from, const SkAnimation* to, float duration)
{
    // A pair has a direction: the mix from walk to run says nothing about run to walk. An existing
    // pair is updated in place, since GetMix stops at the first match.
    for (Mix& m : mixes)
        if (m.from == from && m.to == to)
        {
            m.duration = duration;
            return;
        }
    mixes.push_back({from, to, duration});
}

float CSkAnimationStateData::GetMix(const SkAnimation* from, const SkAnimation* to) const
{
    for (const Mix& m : mixes)
        if (m.from == from && m.to == to) return m.duration;
    // No entry means no mix, and SetAnimation then switches at once.
    return 0;
}

// ---- player --------------------------------------------------------------------

void CSkAnimationState::SetAnimation(int track, const SkAnimation* animation, bool loop)
{
    // The track is a script's number: tracks past the last a game could use are ignored, not
    // grown into.
    if (track < 0 || track >= SK_MAX_TRACKS || animation == nullptr) return;
    // Tracks skipped over by the growth stay null, so code walking the tracks has to check for
    // that.
    if (static_cast<size_t>(track) >= tracks.size()) tracks.resize(static_cast<size_t>(track) + 1);
    auto entry = std::make_unique<SkTrackEntry>();
    entry->animation = animation;
    entry->loop = loop;
    std::unique_ptr<SkTrackEntry>& current = tracks[static_cast<size_t>(track)];
    if (current != nullptr)
    {
        const float mix = data->GetMix(current->animation, animation);
        // If A is still fading into B when C is set, A is dropped and B fades into C, so a jump
        // can show where A still had weight.
        if (mix > 0)
        {
            current->previous.reset(); // only one animation mixes out at a time
            entry->mixDuration = mix;
            entry->previous = std::move(current);
        }
    }
    // After a mix was set up current is already empty; otherwise this frees the old entry.
    current = std::move(entry);
}

// Only moves the clocks; the pose changes in Apply. Time keeps growing past the duration, and
// SkAnimation_Apply wraps it for looping entries.
void CSkAnimationState::Update(float seconds)
{
    for (std::unique_ptr<SkTrackEntry>& e : tracks)
    {
        if (e == nullptr) continue;
        e->time += seconds;
        if (e->previous != nullptr)
        {
            e->previous->time += seconds;
            e->mixTime += seconds;
        }
    }
}

// Runs after Update and before the skeleton's UpdateWorldTransform, as it sets local values only.
// Tracks go in index order, so a higher one overwrites what lower ones set on the same bones and
// slots.
void CSkAnimationState::Apply(CSkSkeleton& skeleton)
{
    std::vector<const SkEvent*> fired;
    for (size_t i = 0; i < tracks.size(); ++i)
    {
        SkTrackEntry* e = tracks[i].get();
        if (e == nullptr) continue;
        fired.clear();
        std::vector<const SkEvent*>* events = listener != nullptr ? &fired : nullptr;
        if (e->previous == nullptr)
            SkAnimation_Apply(*e->animation, skeleton, e->lastTime, e->time, e->loop, events, 1);
        else
        {
            SkTrackEntry* p = e->previous.get();
            // The outgoing animation is applied at full strength first and the new one is blended
            // over it. It gets no event list, so its events stop once it starts fading.
            SkAnimation_Apply(*p->animation, skeleton, p->lastTime, p->time, p->loop, nullptr, 1);
            p->lastTime = p->time;
            // A quarter of the way, 0.1 into a mix of 0.4, the new animation moves the pose by
            // 0.25.
            float alpha = e->mixDuration > 0 ? e->mixTime / e->mixDuration : 1;
            if (alpha >= 1)
            {
                alpha = 1;
                // Frees the entry p points to, so p must not be used below.
                e->previous.reset();
            }
            SkAnimation_Apply(*e->animation, skeleton, e->lastTime, e->time, e->loop, events, alpha);
        }
        // Stored before the listener runs, because a listener that sets or clears this track may
        // free e. It moves on without a listener too, so events passed meanwhile are not delivered
        // later.
        e->lastTime = e->time;
        if (listener != nullptr)
            for (const SkEvent* ev : fired)
                listener(this, static_cast<int>(i), ev);
    }
}

// Frees the entry along with any animation fading out under it. The place stays, null, so other
// tracks keep their numbers, and the skeleton keeps the pose last applied.
void CSkAnimationState::ClearTrack(int track)
{
    if (track >= 0 && static_cast<size_t>(track) < tracks.size()) tracks[static_cast<size_t>(track)].reset();
}

void CSkAnimationState::ClearTracks()
{
    tracks.clear();
}

// During a mix this is the incoming animation, not the one fading out.
const SkAnimation* CSkAnimationState::TrackAnimation(int track) const
{
    if (track < 0 || static_cast<size_t>(track) >= tracks.size() ||
        tracks[static_cast<size_t>(track)] == nullptr)
        return nullptr;
    return tracks[static_cast<size_t>(track)]->animation;
}
