// Where the subsystems the drag-and-drop actions need, and that this build does not have yet,
// will plug in: effects and the particle layer.
// Each is a pointer that starts at a routine doing nothing (queries answer "no", creations
// -1) and stays there until its subsystem is built: that subsystem then becomes a direct call
// from the actions and its pointers here go. Tests point them at recorders meanwhile.
//
// Everything the actions need that exists already (drawing, the window, the cursor, resource
// replacement, the room frame) they call directly.
//
// Coordinates arrive already made relative by the action; colours are 0xBBGGRR.
#pragma once

// ---- effects ----

// Creates an effect below or above the instances.
extern void (*ActionDraw_Effect)(bool below, int kind, float x, float y, int size, int colour);

// ---- particles ----

extern int (*ActionParticles_SystemCreate)();
extern void (*ActionParticles_SystemClear)(int system);
extern void (*ActionParticles_SystemDepth)(int system, double depth);
extern void (*ActionParticles_SystemDestroy)(int system);
extern void (*ActionParticles_SystemClearParticles)(int system);
extern int (*ActionParticles_TypeCreate)();
extern void (*ActionParticles_TypeShape)(int type, int shape);
extern void (*ActionParticles_TypeSprite)(int type, int sprite, bool animate, bool stretch, bool random);
extern void (*ActionParticles_TypeSize)(int type, double sizeMin, double sizeMax, double increment,
                                        double wiggle);
extern void (*ActionParticles_TypeColour2)(int type, int colour1, int colour2);
extern void (*ActionParticles_TypeColourMix)(int type, int colour1, int colour2);
extern void (*ActionParticles_TypeAlpha2)(int type, double alphaStart, double alphaEnd);
extern void (*ActionParticles_TypeLife)(int type, int lifeMin, int lifeMax);
extern void (*ActionParticles_TypeSpeed)(int type, double speedMin, double speedMax, double increment,
                                         double wiggle);
extern void (*ActionParticles_TypeDirection)(int type, double directionMin, double directionMax,
                                             double increment, double wiggle);
extern void (*ActionParticles_TypeGravity)(int type, double amount, double direction);
extern void (*ActionParticles_TypeStep)(int type, int number, int stepType);
extern void (*ActionParticles_TypeDeath)(int type, int number, int deathType);
extern int (*ActionParticles_EmitterCreate)(int system);
extern void (*ActionParticles_EmitterRegion)(int system, int emitter, double xMin, double xMax, double yMin,
                                             double yMax, int shape, int distribution);
extern void (*ActionParticles_EmitterDestroy)(int system, int emitter);
extern void (*ActionParticles_EmitterBurst)(int system, int emitter, int type, int number);
extern void (*ActionParticles_EmitterStream)(int system, int emitter, int type, int number);

// Points every seam back at its do-nothing routine.
void ActionSeams_Reset();
