// Particles: two global tables, particle types (templates of look, motion and ageing) and
// particle systems (the live particles with the emitters, attractors, destroyers, deflectors
// and changers acting on them). Scripts address types and systems by their slot index and
// the sub-records of a system by their index within it. Main thread only.
//
// Decisions:
// - A slot is taken lowest-first; a freed slot keeps its record, cleared, for the next
//   creation; every operation checks the id (and the index of a sub-record) and ignores one
//   that is out of range or not in use.
// - A system's particles are one contiguous array, oldest first, grown to the count plus 100
//   (or ahead of a burst) and compacted in place: once warm, updating and drawing allocate
//   nothing.
// - Every random draw goes through the process generator (base/Random.h) in a fixed order,
//   so a game seeded alike makes the same particles.
// - A type whose step or death particles come back to itself would keep one ageing pass
//   growing without end: one pass stops creating spawn particles after
//   PARTICLE_PASS_SPAWN_LIMIT of them (the rest still age).
// - A particle that cannot be drawn (lifetime below 1, a shape without texture, a sprite
//   without frames) is skipped; the pass still ends with normal blending.
#pragma once

#include <cstdint>

constexpr int PARTICLE_SHAPE_COUNT = 14;
constexpr int PARTICLE_PASS_SPAWN_LIMIT = 100000;

struct ParticleType
{
    bool created;
    int32_t sprite;
    bool animate, stretch, randomFrame;
    int32_t shape;
    float sizeMin, sizeMax, sizeIncrement, sizeWiggle;
    float xScale, yScale;
    int32_t lifeMin, lifeMax;
    int32_t deathType, deathNumber;
    int32_t stepType, stepNumber;
    float speedMin, speedMax, speedIncrement, speedWiggle;
    float directionMin, directionMax, directionIncrement, directionWiggle;
    float gravityAmount, gravityDirection;
    float orientationMin, orientationMax, orientationIncrement, orientationWiggle;
    bool orientationRelative;
    int32_t colourMode;
    int32_t colourParameters[6];
    float alpha1, alpha2, alpha3;
    bool additive;
};

struct Particle
{
    bool alive;
    int32_t type;
    int32_t age, lifetime;
    float x, y;
    float xPrevious, yPrevious;
    float speed, direction, angle;
    uint32_t colour;
    float alpha, size;
    int32_t startFrame;
    int32_t seed;
};

struct ParticleEmitter
{
    bool created;
    int32_t number;
    float xMin, xMax, yMin, yMax;
    int32_t distribution, shape, type;
};

struct ParticleAttractor
{
    bool created;
    float x, y, force, distance;
    int32_t kind;
    bool additive;
};

struct ParticleDestroyer
{
    bool created;
    float xMin, xMax, yMin, yMax;
    int32_t shape;
};

struct ParticleDeflector
{
    bool created;
    float xMin, xMax, yMin, yMax;
    int32_t kind;
    float friction;
};

struct ParticleChanger
{
    bool created;
    float xMin, xMax, yMin, yMax;
    int32_t shape, typeFrom, typeTo, kind;
};

// A growable array of owned sub-records addressed by index.
template <typename T> struct ParticleRecordList
{
    T** items;
    int32_t count;
};

struct ParticleSystem
{
    bool created;
    int32_t capacity;
    Particle* particles;
    int32_t count;
    ParticleRecordList<ParticleEmitter> emitters;
    ParticleRecordList<ParticleAttractor> attractors;
    ParticleRecordList<ParticleDestroyer> destroyers;
    ParticleRecordList<ParticleDeflector> deflectors;
    ParticleRecordList<ParticleChanger> changers;
    bool oldToNew;
    float depth;
    float x, y;
    bool automaticUpdate, automaticDraw;
};

// The record behind an id in use, or null.
ParticleType* ParticleType_Get(int id);
ParticleSystem* ParticleSystem_Get(int id);
// The settings a particle of type id follows: the slot's record even when it was destroyed
// (cleared), the defaults when there is no such slot.
const ParticleType& ParticleType_Settings(int id);
int ParticleType_Count();
int ParticleSystem_Count();

// ---- types ----
int ParticleType_Create();
void ParticleType_Destroy(int id);
bool ParticleType_Exists(int id);
void ParticleType_Clear(int id);
void ParticleType_Shape(int id, int shape);
void ParticleType_Sprite(int id, int sprite, bool animate, bool stretch, bool random);
void ParticleType_Size(int id, float sizeMin, float sizeMax, float increment, float wiggle);
void ParticleType_Scale(int id, float x, float y);
void ParticleType_Life(int id, int lifeMin, int lifeMax);
void ParticleType_Step(int id, int number, int type);
void ParticleType_Death(int id, int number, int type);
void ParticleType_Speed(int id, float speedMin, float speedMax, float increment, float wiggle);
void ParticleType_Direction(int id, float directionMin, float directionMax, float increment, float wiggle);
void ParticleType_Orientation(int id, float angleMin, float angleMax, float increment, float wiggle,
                              bool relative);
void ParticleType_Gravity(int id, float amount, float direction);
void ParticleType_Colour1(int id, int c1);
void ParticleType_Colour2(int id, int c1, int c2);
void ParticleType_Colour3(int id, int c1, int c2, int c3);
void ParticleType_ColourRGB(int id, int rmin, int rmax, int gmin, int gmax, int bmin, int bmax);
void ParticleType_ColourHSV(int id, int hmin, int hmax, int smin, int smax, int vmin, int vmax);
void ParticleType_ColourMix(int id, int c1, int c2);
void ParticleType_Alpha1(int id, float a);
void ParticleType_Alpha2(int id, float a1, float a2);
void ParticleType_Alpha3(int id, float a1, float a2, float a3);
void ParticleType_Blend(int id, bool additive);
void ParticleType_DeleteAll();

// ---- systems ----
int ParticleSystem_Create();
void ParticleSystem_Destroy(int id);
bool ParticleSystem_Exists(int id);
void ParticleSystem_Clear(int id);
void ParticleSystem_DrawOrder(int id, bool oldToNew);
void ParticleSystem_Depth(int id, float depth);
void ParticleSystem_Position(int id, float x, float y);
void ParticleSystem_AutomaticUpdate(int id, bool on);
void ParticleSystem_AutomaticDraw(int id, bool on);
void ParticleSystem_DeleteAll();

// ---- particles ----
void ParticleSystem_CreateParticles(int system, float x, float y, int type, int number);
void ParticleSystem_CreateParticlesColour(int system, float x, float y, int type, int colour, int number);
void ParticleSystem_ClearParticles(int system);
int ParticleSystem_ParticleCount(int system);
void Particle_Init(float x, float y, int type, Particle* particle);
// The initial colour of a type's colour mode (draws in modes 3 to 5).
uint32_t Particle_InitialColour(const ParticleType& t);
// A real of min..max by the emitter distribution, in 32-bit reals.
float Particle_RandomRange(float min, float max, int distribution);
// Room for at least n particles.
void ParticleSystem_Reserve(ParticleSystem* s, int n);

// ---- sub-records: index, or -1 when the system does not exist ----
int ParticleEmitter_Create(int system);
void ParticleEmitter_Destroy(int system, int index);
bool ParticleEmitter_Exists(int system, int index);
void ParticleEmitter_Clear(int system, int index);
void ParticleEmitter_DestroyAll(int system);
void ParticleEmitter_Region(int system, int index, float xMin, float xMax, float yMin, float yMax, int shape,
                            int distribution);
void ParticleEmitter_Stream(int system, int index, int type, int number);
void ParticleEmitter_Burst(int system, int index, int type, int number);

int ParticleAttractor_Create(int system);
void ParticleAttractor_Destroy(int system, int index);
bool ParticleAttractor_Exists(int system, int index);
void ParticleAttractor_Clear(int system, int index);
void ParticleAttractor_DestroyAll(int system);
void ParticleAttractor_Position(int system, int index, float x, float y);
void ParticleAttractor_Force(int system, int index, float force, float distance, int kind, bool additive);

int ParticleDestroyer_Create(int system);
void ParticleDestroyer_Destroy(int system, int index);
bool ParticleDestroyer_Exists(int system, int index);
void ParticleDestroyer_Clear(int system, int index);
void ParticleDestroyer_DestroyAll(int system);
void ParticleDestroyer_Region(int system, int index, float xMin, float xMax, float yMin, float yMax,
                              int shape);

int ParticleDeflector_Create(int system);
void ParticleDeflector_Destroy(int system, int index);
bool ParticleDeflector_Exists(int system, int index);
void ParticleDeflector_Clear(int system, int index);
void ParticleDeflector_DestroyAll(int system);
void ParticleDeflector_Region(int system, int index, float xMin, float xMax, float yMin, float yMax);
void ParticleDeflector_Kind(int system, int index, int kind);
void ParticleDeflector_Friction(int system, int index, float friction);

int ParticleChanger_Create(int system);
void ParticleChanger_Destroy(int system, int index);
bool ParticleChanger_Exists(int system, int index);
void ParticleChanger_Clear(int system, int index);
void ParticleChanger_DestroyAll(int system);
void ParticleChanger_Region(int system, int index, float xMin, float xMax, float yMin, float yMax, int shape);
void ParticleChanger_Types(int system, int index, int typeFrom, int typeTo);
void ParticleChanger_Kind(int system, int index, int kind);

// ---- update (ParticleUpdate.cpp) ----
void ParticleSystem_UpdateAll();
void ParticleSystem_Update(int system);

// ---- drawing (ParticleDraw.cpp) ----
void Particle_CreateShapeTextures();
void Particle_FreeShapeTextures();
void ParticleSystem_Draw(int system);
void ParticleSystem_DrawParticles(int system, int first, int end, int step);
double ParticleSystem_TopDepth();
double ParticleSystem_NextDepth(double depth);
void ParticleSystem_DrawAtDepth(double depth);

// ---- module ----
// Every type and system freed (pre-initialisation); the effects forget theirs too.
void Particle_Reset();
// Everything freed, the shape textures too (game end).
void Particle_Shutdown();
