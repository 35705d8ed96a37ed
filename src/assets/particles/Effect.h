// Effects: twelve ready-made particle bursts in three sizes and any colour, made of ordinary
// particle types and two particle systems of the module's own, one drawn behind everything
// (depth 100000) and one in front (depth -100000), both made on the first effect. Main
// thread only.
//
// Decisions:
// - The room's width, height and speed and the frames of the last second come from the world
//   through Effect_RoomQuery (an empty room at speed 30 until it is installed).
// - Particle_Reset forgets the effect types and systems with everything else, so an effect
//   after a new start makes its types again and never acts on a game's own types.
#pragma once

struct EffectRoom
{
    int width = 0, height = 0;
    int speed = 30;
    int fps = 30; // frames in the previous second
};
extern EffectRoom (*Effect_RoomQuery)();

// Kinds 0 ef_explosion .. 11 ef_snow; sizes 0 small, 2 large, any other medium; colour
// 0xBBGGRR.
void Effect_Create(bool below, int kind, float x, float y, int size, int colour);
void Effect_Clear();
void Effect_EnsureSystems();
void Effect_CreateTypes();
float Effect_SpeedFactor();
// The two systems, -1 until made.
int Effect_SystemBelow();
int Effect_SystemAbove();
void Effect_Reset();
