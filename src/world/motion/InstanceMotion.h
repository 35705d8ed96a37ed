// Motion helpers of an instance that are not its members, and the collision
// tests the step stages and instance commands use.
#pragma once

class CInstance;

void Instance_SetComponentsFromDirectionSpeed(CInstance* inst);
void Instance_SetDirectionSpeedFromComponents(CInstance* inst);
void Instance_AddMotion(CInstance* inst, float dir, float len);
void Instance_ApplyFrictionGravity(CInstance* inst);
// Advances along the instance's path; true when the path ended in this step.
bool Instance_StepPath(CInstance* inst);
// True when the instance has a sprite or a mask naming an existing sprite.
bool Instance_HasShape(const CInstance* inst);
// Bounding-box tests; an instance without a shape collides with nothing.
bool Instance_CollisionPoint(CInstance* inst, float x, float y);
bool Instance_Collision(CInstance* a, CInstance* b);
