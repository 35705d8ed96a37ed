#include "world/SkeletonHooks.h"

#include "assets/Sprite.h"
#include "assets/skeleton/SkeletonSprite.h"
#include "world/Event.h"
#include "world/Instance.h"
#include "world/Room.h"
#include "world/RoomTransition.h"

#include <vector>

namespace
{
// States freed while they were being drawn, deleted when the outermost drawing ends.
std::vector<CSkeletonInstance*> Retired;

// The other-event number of Animation Update.
constexpr int EVENT_OTHER_ANIMATION_UPDATE = 58;

double RoomSpeed()
{
    return CurrentRoom != nullptr ? static_cast<double>(CurrentRoom->speed) : 30.0;
}

void AnimationUpdate(void* instance)
{
    CInstance* inst = static_cast<CInstance*>(instance);
    PerformEventInstance(inst, inst, EVENT_OTHER, EVENT_OTHER_ANIMATION_UPDATE);
}
} // namespace

void WorldSkeleton_Install()
{
    Skeleton_RoomSpeed = RoomSpeed;
    Skeleton_AnimationUpdate = AnimationUpdate;
}

void WorldSkeleton_DrawOwn(CInstance* inst, const CSprite* s, int frame)
{
    void* keepInstance = Skeleton_DrawnInstance;
    CSkeletonInstance* keepState = Skeleton_DrawnState;
    Skeleton_DrawnInstance = inst;
    Skeleton_DrawnState = inst->GetSkeleton();
    s->Draw(frame, inst->i_x, inst->i_y, inst->i_imagescalex, inst->i_imagescaley, inst->i_imageangle,
            static_cast<uint32_t>(inst->i_imageblend), inst->i_imagealpha);
    Skeleton_DrawnInstance = keepInstance;
    Skeleton_DrawnState = keepState;
    if (keepInstance != nullptr) return;
    for (CSkeletonInstance* state : Retired)
        delete state;
    Retired.clear();
}

void WorldSkeleton_Free(CSkeletonInstance* state)
{
    if (state == nullptr) return;
    if (Skeleton_DrawnInstance != nullptr)
    {
        // Any state may be the one being posed further up this drawing: keep them all.
        Retired.push_back(state);
        return;
    }
    delete state;
}
