// The skeleton text reader on arbitrary bytes, over the tests' figure atlas; a text it takes
// is then played: every animation on two tracks with a mix, every skin, a copy of the state,
// poses at several frames, scales and angles, and the bounding-polygon tests.
#include "assets/skeleton/SkeletonSprite.h"
#include "support/SkeletonTexts.h"

#include <cstdint>
#include <cstring>
#include <string>

// Reads the input into skeleton data over an atlas shared by all runs, then drives one instance
// through its animations and skins, and a second one copied from it through the bounds, collision
// and vertex calls. The skeleton data is declared before both instances made from its raw pointer,
// so it is destroyed after them.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1u << 20) return 0;
    // Built on the first input that passes the size check and kept for the whole process, so later
    // inputs skip parsing it.
    static CSkAtlas* atlas = []()
    {
        auto* a = new CSkAtlas();
        std::string error;
        SkAtlas_Read(SKELETON_ATLAS, std::strlen(SKELETON_ATLAS), a, &error, nullptr, nullptr);
        return a;
    }();
    std::string error;
    std::unique_ptr<CSkeletonData> skeleton =
        SkeletonJson_Read(reinterpret_cast<const char*>(data), size, *atlas, &error);
    if (skeleton == nullptr) return 0;
    CSkeletonInstance state(skeleton.get());
    const SkAnimation* previous = nullptr;
    for (const SkAnimation& a : skeleton->animations)
    {
        // Set before the switch to this animation; animations A, B, C give the mixes A to B and B
        // to C.
        if (previous != nullptr) state.SetMix(previous->name.c_str(), a.name.c_str(), 0.25f);
        state.SetAnimation(a.name.c_str());
        state.SetAnimationExt(a.name.c_str(), 1);
        previous = &a;
        // Time runs backwards from 7 to 3, where the scale is negative, and frame 100 gives an
        // angle of 1000, past a full turn.
        for (int frame : {0, 7, 3, 100})
            state.UpdatePose(frame, 10, 20, frame == 3 ? -1.5f : 1.0f, 1, float(frame * 10), nullptr);
    }
    for (const auto& skin : skeleton->skins)
    {
        state.SetSkin(skin->name.c_str());
        for (const SkSlotData& slot : skeleton->slots)
            state.SetAttachment(slot.name.c_str(), slot.attachmentName.c_str());
        state.UpdatePose(5, 0, 0, 2, 2, 45, nullptr);
    }
    CSkeletonInstance copy(skeleton.get());
    copy.CopyFrom(state);
    int l, t, r, b;
    copy.GetBoundingBox(&l, &t, &r, &b, 9, 30, 30, 1, 1, 0);
    // The first hit ends the chain, so each later shape is tried only after the earlier ones miss.
    volatile bool sink = copy.CollidePoint(9, 30, 30, 1, 1, 0, 31, 29) ||
                         copy.CollideRectangle(9, 30, 30, 1, 1, 0, 20, 20, 40, 40) ||
                         copy.CollideSkeleton(9, 30, 30, 1, 1, 0, &state, 2, 35, 30, 1, 1, 90) ||
                         copy.CollideEllipse(9, 30, 30, 1, 1, 0, 25, 25, 35, 35);
    (void)sink;
    for (size_t i = 0; i < copy.skeleton->slots.size(); ++i)
        if (const SkAttachment* at = copy.skeleton->slots[i].attachment)
        {
            // The 8 spare floats keep the array non-empty even when the length is 0.
            std::vector<float> world(static_cast<size_t>(CSkSkeleton::WorldVertexLength(at)) + 8);
            copy.skeleton->ComputeWorldVertices(static_cast<int>(i), at, world.data());
        }
    return 0;
}
