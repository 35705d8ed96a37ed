#include "world/actions/ActionSeams.h"

namespace
{
template <class... A> void Nothing(A...) {}
template <class... A> int NoId(A...)
{
    return -1;
}
} // namespace

void (*ActionDraw_Effect)(bool below, int kind, float x, float y, int size, int colour) = Nothing;
int (*ActionParticles_SystemCreate)() = NoId;
void (*ActionParticles_SystemClear)(int system) = Nothing;
void (*ActionParticles_SystemDepth)(int system, double depth) = Nothing;
void (*ActionParticles_SystemDestroy)(int system) = Nothing;
void (*ActionParticles_SystemClearParticles)(int system) = Nothing;
int (*ActionParticles_TypeCreate)() = NoId;
void (*ActionParticles_TypeShape)(int type, int shape) = Nothing;
void (*ActionParticles_TypeSprite)(int type, int sprite, bool animate, bool stretch, bool random) = Nothing;
void (*ActionParticles_TypeSize)(int type, double sizeMin, double sizeMax, double increment,
                                 double wiggle) = Nothing;
void (*ActionParticles_TypeColour2)(int type, int colour1, int colour2) = Nothing;
void (*ActionParticles_TypeColourMix)(int type, int colour1, int colour2) = Nothing;
void (*ActionParticles_TypeAlpha2)(int type, double alphaStart, double alphaEnd) = Nothing;
void (*ActionParticles_TypeLife)(int type, int lifeMin, int lifeMax) = Nothing;
void (*ActionParticles_TypeSpeed)(int type, double speedMin, double speedMax, double increment,
                                  double wiggle) = Nothing;
void (*ActionParticles_TypeDirection)(int type, double directionMin, double directionMax, double increment,
                                      double wiggle) = Nothing;
void (*ActionParticles_TypeGravity)(int type, double amount, double direction) = Nothing;
void (*ActionParticles_TypeStep)(int type, int number, int stepType) = Nothing;
void (*ActionParticles_TypeDeath)(int type, int number, int deathType) = Nothing;
int (*ActionParticles_EmitterCreate)(int system) = NoId;
void (*ActionParticles_EmitterRegion)(int system, int emitter, double xMin, double xMax, double yMin,
                                      double yMax, int shape, int distribution) = Nothing;
void (*ActionParticles_EmitterDestroy)(int system, int emitter) = Nothing;
void (*ActionParticles_EmitterBurst)(int system, int emitter, int type, int number) = Nothing;
void (*ActionParticles_EmitterStream)(int system, int emitter, int type, int number) = Nothing;

void ActionSeams_Reset()
{
    ActionDraw_Effect = Nothing;
    ActionParticles_SystemCreate = NoId;
    ActionParticles_SystemClear = Nothing;
    ActionParticles_SystemDepth = Nothing;
    ActionParticles_SystemDestroy = Nothing;
    ActionParticles_SystemClearParticles = Nothing;
    ActionParticles_TypeCreate = NoId;
    ActionParticles_TypeShape = Nothing;
    ActionParticles_TypeSprite = Nothing;
    ActionParticles_TypeSize = Nothing;
    ActionParticles_TypeColour2 = Nothing;
    ActionParticles_TypeColourMix = Nothing;
    ActionParticles_TypeAlpha2 = Nothing;
    ActionParticles_TypeLife = Nothing;
    ActionParticles_TypeSpeed = Nothing;
    ActionParticles_TypeDirection = Nothing;
    ActionParticles_TypeGravity = Nothing;
    ActionParticles_TypeStep = Nothing;
    ActionParticles_TypeDeath = Nothing;
    ActionParticles_EmitterCreate = NoId;
    ActionParticles_EmitterRegion = Nothing;
    ActionParticles_EmitterDestroy = Nothing;
    ActionParticles_EmitterBurst = Nothing;
    ActionParticles_EmitterStream = Nothing;
}
