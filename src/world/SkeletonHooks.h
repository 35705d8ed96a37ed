// The world's side of skeleton sprites: the room speed animation cycles are counted in, the
// instance's Animation Update event, and the instance whose own drawing is in progress.
#pragma once

class CInstance;
class CSkeletonInstance;
class CSprite;

// Hands the room speed and the Animation Update event to the skeleton sprites (start-up).
void WorldSkeleton_Install();

// Draws a sprite as the instance's own drawing (draw_self, the default drawing): a skeleton
// sprite then poses and draws the instance's own state and raises its Animation Update event.
void WorldSkeleton_DrawOwn(CInstance* instance, const CSprite* sprite, int frame);

// Frees an instance's skeleton state; a state being drawn (whose Animation Update event may
// change the instance's sprite or destroy the instance) is freed once its drawing is over.
void WorldSkeleton_Free(CSkeletonInstance* state);
