// A physics world's particles as scripts see them: the particle system, the group table that
// turns group ids into groups, the group definition filled between group begin and group end,
// and the operations that read particles into buffers and draw them with a sprite frame.
// Values are in metres here; the built-ins convert room pixels with the world's scale.
//
// Decisions:
// - A group id indexes the table; a freed id (deleted or joined group) is reused lowest first,
//   and the table grows from c to (c x 3 + 3) / 2 entries when none is free.
// - A group whose particles have all gone keeps its id and reads as an empty group until the
//   script deletes it, so an id never comes to name a group made later.
// - A draw with more particles than one vertex batch holds is split into several batches.
#pragma once

#include "physics/particles/ParticleSystem.h"

#include <cstdint>
#include <vector>

class IBuffer;

// Grid points a group's shape may be tested at, so a vast shape is refused instead of filled.
constexpr int ParticleGroupMaxGridPoints = 1 << 20;

// The smallest particle radius, in metres.
constexpr float ParticleMinRadius = 1e-6f;

// Data-flag bits of the buffer readers.
enum ParticleDataFlag
{
    PARTICLE_DATA_FLAGS = 1,
    PARTICLE_DATA_POSITION = 2,
    PARTICLE_DATA_VELOCITY = 4,
    PARTICLE_DATA_COLOUR = 8,
    PARTICLE_DATA_CATEGORY = 16,
};

enum ParticleGroupEndResult
{
    PARTICLE_GROUP_MADE,
    PARTICLE_GROUP_NO_SHAPE,
    PARTICLE_GROUP_FLAT_POLYGON,
    PARTICLE_GROUP_TOO_LARGE,
};

class CPhysicsParticles
{
  public:
    explicit CPhysicsParticles(b2World* world) : system(world) {}
    CPhysicsParticles(const CPhysicsParticles&) = delete;
    CPhysicsParticles& operator=(const CPhysicsParticles&) = delete;

    CParticleSystem system;
    // The group being described; group end leaves it as it is for the next group.
    ParticleGroupDef pending;

    void Step(float dt, const b2Vec2& gravity) { system.Step(dt, gravity); }

    // Makes the pending group; its id in *id when made.
    ParticleGroupEndResult EndGroup(int* id);
    // The group of an id, null for a free or out-of-range id.
    CParticleGroup* Group(int id) const;
    // b joins a when both ids name groups; b's id is freed.
    void JoinGroups(int a, int b);
    // The group's particles are destroyed and its id freed.
    void DeleteGroup(int id);
    int GroupCapacity() const { return static_cast<int>(m_groups.size()); }

    // Particles first .. last - 1 into the buffer at its position, which is restored after:
    // per particle, by the data-flag bits in order, flags (u32), position (two f32), velocity
    // (two f32), colour (u32 a r g b) and category (s32); positions and velocities times
    // invScale. Nothing when the range is empty or outside the particles.
    void WriteData(IBuffer* buffer, int first, int last, int dataFlags, float invScale) const;

    // The selected particles (flags 0 or sharing a bit with typeMask; every category when it is 0)
    // as quads of a sprite frame in their own colours, or scaled, turned and in one colour.
    void Draw(uint32_t typeMask, int category, int sprite, int subimage, float invScale) const;
    void DrawExt(uint32_t typeMask, int category, int sprite, int subimage, float xScale, float yScale,
                 float angleDegrees, uint32_t colour, double alpha, float invScale) const;

  private:
    int TakeGroupId(CParticleGroup* group);
    struct FrameQuad;
    // The frame's quad when the sprite, the frame and its texture exist.
    static bool Frame(int sprite, int subimage, FrameQuad* out);
    // Four corner offsets (top-left, top-right, bottom-right, bottom-left) placed at every
    // selected particle; colour 0 means each particle's own.
    void DrawQuads(uint32_t typeMask, int category, const FrameQuad& frame, const b2Vec2 corners[4],
                   bool ownColour, uint32_t colour, float invScale) const;

    std::vector<CParticleGroup*> m_groups;
};
