// The instance's motion members and helpers, on the motion and collision
// routines of Motion.h and Collision.h.
#include "world/motion/InstanceMotion.h"

#include "world/Instance.h"
#include "assets/Sprite.h"
#include "world/motion/Collision.h"
#include "world/motion/Motion.h"
#include "runtime/Profiler.h"

// Binds the motion and collision templates to CInstance, as members and as free functions. Each
// pointer is dereferenced without a test, so callers must pass a real instance. Changing speed or
// direction rewrites hspeed and vspeed, and changing those rewrites speed and direction.
void Instance_SetComponentsFromDirectionSpeed(CInstance* inst)
{
    Motion_SetComponentsFromDirectionSpeed(*inst);
}

void Instance_SetDirectionSpeedFromComponents(CInstance* inst)
{
    Motion_SetDirectionSpeedFromComponents(*inst);
}

void CInstance::SetDirection(float d)
{
    Motion_SetDirection(*this, d);
}

void CInstance::SetSpeed(float v)
{
    Motion_SetSpeed(*this, v);
}

void CInstance::SetHspeed(float v)
{
    Motion_SetHspeed(*this, v);
}

void CInstance::SetVspeed(float v)
{
    Motion_SetVspeed(*this, v);
}

void Instance_AddMotion(CInstance* inst, float dir, float len)
{
    Motion_AddMotion(*inst, dir, len);
}

void Instance_ApplyFrictionGravity(CInstance* inst)
{
    Motion_ApplyFrictionGravity(*inst);
}

void CInstance::ComputeBoundingBox()
{
    ProfileScope scope(PROFILE_Compute_BoundingBox);
    Motion_ComputeBoundingBox(*this);
    // Comes after the sprite box because Motion_ComputeBoundingBox overwrites all four edges and
    // would discard a skeleton's result.
    Collision_SkeletonBox(*this, Collision_MakeSkeleton(*this));
}

bool Instance_HasShape(const CInstance* inst)
{
    // Either one is enough: an instance with no sprite still has a shape through its mask.
    return Sprite_Exists(inst->i_spriteindex) || Sprite_Exists(inst->i_maskindex);
}

bool Instance_StepPath(CInstance* inst)
{
    return Motion_StepPath(*inst);
}

bool Instance_CollisionPoint(CInstance* inst, float x, float y)
{
    return Collision_Point(*inst, x, y, true);
}

bool Instance_Collision(CInstance* a, CInstance* b)
{
    // Lives until the function returns, so the profiler entry covers the whole test.
    ProfileScope scope(PROFILE_Collision_Instance);
    return Collision_Instances(*a, *b, true);
}
