// One step of a particle system: ageing and spawning, motion under speed, gravity and
// attractors, deflectors, changers, destroyers, size, colour and alpha, then the emitters'
// streams. Every value is a 32-bit real and the random draws keep their order.
#include "assets/particles/Particle.h"

#include "base/Random.h"
#include "render/Colour.h"
#include "runtime/Profiler.h"

#include <cmath>
#include <cstring>

namespace
{
// Advances particle systems by one step, changing each particle array in place. AgeParticles runs
// first and drops the dead, then ApplyMotion records the previous positions that ApplyDeflectors
// needs to throw particles back. Types are read through ParticleType_Settings, so a particle whose
// type was destroyed still has settings to follow. Emitters run last, so what they create is first
// aged and moved in the next step. Angles are in degrees and the y velocity is minus the sine, so
// 90 degrees points towards smaller y.
constexpr float PI = 3.1415927f;

inline float Radians(float degrees)
{
    return degrees * PI / 180.0f;
}

// How many particles a spawn number makes: n > 0 makes n, a negative n one with a chance of
// 1 in -n (the only case that draws).
int SpawnCount(int n)
{
    if (n >= 0) return n;
    // With n = -4 the product runs from 0 to 4 and truncates to 0 for a quarter of the draws.
    // Negating as a double also avoids overflow for the lowest int.
    const double chance = Random_Real(1.0) * -static_cast<double>(n);
    return static_cast<int64_t>(chance) == 0 ? 1 : 0;
}

// Closes the gaps in one pass and keeps the relative order, so the array stays sorted from oldest
// to newest. Capacity is unchanged.
void RemoveDead(ParticleSystem* s)
{
    int kept = 0;
    for (int i = 0; i < s->count; ++i)
        if (s->particles[i].alive)
        {
            if (kept != i) s->particles[kept] = s->particles[i];
            ++kept;
        }
    s->count = kept;
}

void AgeParticles(int system, ParticleSystem* s)
{
    int spawned = 0;
    // Spawns are appended and reached later in this pass: the array may move, so the
    // particle is read afresh by index.
    for (int i = 0; i < s->count; ++i)
    {
        Particle& p = s->particles[i];
        if (!p.alive) continue;
        ++p.age;
        const ParticleType& t = ParticleType_Settings(p.type);
        // Copied because ParticleSystem_CreateParticles below may move the array and leave p
        // dangling; p must not be used after that call.
        const float x = p.x, y = p.y;
        int type, n;
        // A lifetime of 3 means steps at ages 1 and 2 and death at 3.
        if (p.age >= p.lifetime)
        {
            p.alive = false;
            type = t.deathType;
            n = t.deathNumber != 0 ? SpawnCount(t.deathNumber) : 0;
        }
        else
        {
            type = t.stepType;
            n = t.stepNumber != 0 ? SpawnCount(t.stepNumber) : 0;
        }
        // The cap makes the loop end: a type with lifetime 1 whose death spawns its own type would
        // otherwise append new particles for this same pass forever.
        if (n <= 0 || spawned >= PARTICLE_PASS_SPAWN_LIMIT) continue;
        if (n > PARTICLE_PASS_SPAWN_LIMIT - spawned) n = PARTICLE_PASS_SPAWN_LIMIT - spawned;
        spawned += n;
        ParticleSystem_CreateParticles(system, x, y, type, n);
    }
    RemoveDead(s);
}

// Direction and speed from a velocity; a vertical or zero velocity keeps what atan2 cannot
// tell.
void VectorToMotion(Particle& p, float vx, float vy)
{
    p.speed = std::sqrt(vx * vx + vy * vy);
    // With both parts zero the old direction stays, so a particle brought to rest still knows
    // which way it was heading.
    if (vx == 0)
    {
        if (vy > 0)
            p.direction = 270;
        else if (vy < 0)
            p.direction = 90;
        return;
    }
    float d = -std::atan2(vy, vx) * 180.0f / PI;
    // Brings the angle into 0 to 360: velocity (1, 1) gives -45, whose floor term is -1, so it
    // becomes 315.
    d -= 360.0f * std::floor(d / 360.0f);
    p.direction = d;
}

// The triangle wave of a wiggle: w in 0..4 folded to 0..2.
inline float Fold(float w)
{
    return w > 2 ? 4 - w : w;
}

void ApplyMotion(ParticleSystem* s)
{
    const bool attractors = s->attractors.count > 0;
    for (int i = 0; i < s->count; ++i)
    {
        Particle& p = s->particles[i];
        const ParticleType& t = ParticleType_Settings(p.type);
        p.xPrevious = p.x;
        p.yPrevious = p.y;
        p.speed += t.speedIncrement;
        if (p.speed < 0) p.speed = 0;
        p.direction += t.directionIncrement;
        p.angle += t.orientationIncrement;
        // Collects the pull of non-additive attractors, which moves the particle in this step
        // without entering its speed or direction.
        float sx = 0, sy = 0;
        // Without gravity or attractors the trip through a vector is skipped, leaving speed and
        // direction free of its rounding and its wrap to 0..360.
        if (t.gravityAmount != 0 || attractors)
        {
            const float r = Radians(p.direction);
            float vx = std::cos(r) * p.speed, vy = -std::sin(r) * p.speed;
            const float g = t.gravityAmount;
            if (g != 0)
            {
                const float gr = Radians(t.gravityDirection);
                vx += std::cos(gr) * g;
                vy += -std::sin(gr) * g;
            }
            for (int k = 0; k < s->attractors.count; ++k)
            {
                const ParticleAttractor& a = *s->attractors.items[k];
                if (!a.created) continue;
                const float dx = a.x - p.x, dy = a.y - p.y;
                const float d = std::sqrt(dx * dx + dy * dy);
                // The zero tests guard the divisions by d and by a.distance below.
                if (!(d <= a.distance) || d == 0 || a.force == 0 || a.distance == 0) continue;
                // The offset divided by its length gives the direction of the pull: force 2 at
                // offset (3, 4) has d = 5 and yields (1.2, 1.6).
                float fx = a.force * dx / d, fy = a.force * dy / d;
                if (a.kind == 1 || a.kind == 2)
                {
                    // Fades from 1 at the centre to 0 at the edge: with distance 100 and d = 25
                    // this is 0.75, or 0.5625 when squared.
                    float k2 = (a.distance - d) / a.distance;
                    if (a.kind == 2) k2 *= k2;
                    fx *= k2;
                    fy *= k2;
                }
                if (a.additive)
                {
                    vx += fx;
                    vy += fy;
                }
                else
                {
                    sx += fx;
                    sy += fy;
                }
            }
            VectorToMotion(p, vx, vy);
        }
        // The wiggle goes into local copies, so it never builds up in the stored speed and
        // direction.
        float speed = p.speed, direction = p.direction;
        // A wave of 20 steps between -1 and 1 times the wiggle: with seed 0, age 5 gives 0, age 10
        // gives 1 and age 15 gives 0 again. The direction wave below takes 24 steps.
        if (t.speedWiggle != 0)
            speed += (Fold(static_cast<float>((p.age + 4 * p.seed) % 20) / 5.0f) - 1) * t.speedWiggle;
        if (t.directionWiggle != 0)
            direction += (Fold(static_cast<float>((p.age + 3 * p.seed) % 24) / 6.0f) - 1) * t.directionWiggle;
        if (speed != 0)
        {
            const float r = Radians(direction);
            p.x += std::cos(r) * speed + sx;
            p.y += -std::sin(r) * speed + sy;
        }
        else
        {
            p.x += sx;
            p.y += sy;
        }
    }
}

inline bool InRegion(const Particle& p, float xMin, float xMax, float yMin, float yMax)
{
    return p.x >= xMin && p.x <= xMax && p.y >= yMin && p.y <= yMax;
}

// Inside the region and its shape; other shapes count as the whole region when whole is set.
bool InShape(const Particle& p, float xMin, float xMax, float yMin, float yMax, int shape, bool whole)
{
    if (!InRegion(p, xMin, xMax, yMin, yMax)) return false;
    // Rescales the position to -1..1 across the region, so a circle test fits any rectangle: x =
    // 7.5 in 0..10 gives 0.5. Both callers reject regions without width or height first, which
    // keeps the divisor above zero.
    const float nx = (p.x - (xMin + xMax) / 2) * 2 / (xMax - xMin);
    const float ny = (p.y - (yMin + yMax) / 2) * 2 / (yMax - yMin);
    switch (shape)
    {
    case 0:
        return true;
    case 1:
        return nx * nx + ny * ny <= 1;
    case 2:
        return std::fabs(nx) + std::fabs(ny) <= 1;
    default:
        return whole;
    }
}

void ApplyDeflectors(ParticleSystem* s)
{
    for (int k = 0; k < s->deflectors.count; ++k)
    {
        const ParticleDeflector& d = *s->deflectors.items[k];
        // Written as negated comparisons so that empty, reversed and not-a-number limits are all
        // skipped.
        if (!d.created || !(d.xMin < d.xMax) || !(d.yMin < d.yMax)) continue;
        for (int i = 0; i < s->count; ++i)
        {
            Particle& p = s->particles[i];
            if (!InRegion(p, d.xMin, d.xMax, d.yMin, d.yMax)) continue;
            if (d.kind == 1)
            {
                // Mirrors left and right: 30 becomes 150, and 200 becomes -20 and then 340.
                p.direction = 180 - p.direction;
                if (p.direction < 0) p.direction += 360;
                // Puts the particle as far behind its previous position as it had moved ahead:
                // from 8 to 11 ends at 5.
                p.x = p.xPrevious - (p.x - p.xPrevious);
            }
            else
            {
                // Mirrors up and down: 30 becomes 330.
                p.direction = 360 - p.direction;
                p.y = p.yPrevious - (p.y - p.yPrevious);
            }
            p.speed -= d.friction;
            if (p.speed < 0) p.speed = 0;
        }
    }
}

void ApplyChangers(ParticleSystem* s)
{
    for (int k = 0; k < s->changers.count; ++k)
    {
        const ParticleChanger c = *s->changers.items[k];
        if (!c.created || !(c.xMin < c.xMax) || !(c.yMin < c.yMax)) continue;
        for (int i = 0; i < s->count; ++i)
        {
            Particle& p = s->particles[i];
            // The type is tested as it stands now, so changers chain within one step: one turning
            // 1 into 2 and a later one turning 2 into 3 can both act on the same particle.
            if (p.type != c.typeFrom || !InShape(p, c.xMin, c.xMax, c.yMin, c.yMax, c.shape, true)) continue;
            Particle fresh;
            std::memset(&fresh, 0, sizeof fresh);
            Particle_Init(p.x, p.y, c.typeTo, &fresh);
            p.type = fresh.type;
            // A full replacement starts again at age 0 with a new lifetime. The partial kinds keep
            // age and lifetime, so the change does not prolong the particle's life.
            if (c.kind == 0)
                p = fresh;
            else if (c.kind == 1)
            {
                p.colour = fresh.colour;
                p.alpha = fresh.alpha;
                p.size = fresh.size;
                p.startFrame = fresh.startFrame;
                p.angle = fresh.angle;
            }
            else
            {
                p.speed = fresh.speed;
                p.direction = fresh.direction;
            }
        }
    }
}

void ApplyDestroyers(ParticleSystem* s)
{
    for (int k = 0; k < s->destroyers.count; ++k)
    {
        const ParticleDestroyer& d = *s->destroyers.items[k];
        if (!d.created || !(d.xMin < d.xMax) || !(d.yMin < d.yMax)) continue;
        for (int i = 0; i < s->count; ++i)
        {
            Particle& p = s->particles[i];
            // Particles are only marked here and removed after the last destroyer, so the array
            // does not shift under the loops.
            if (InShape(p, d.xMin, d.xMax, d.yMin, d.yMax, d.shape, false)) p.alive = false;
        }
    }
    RemoveDead(s);
}

void ApplyAppearance(ParticleSystem* s)
{
    for (int i = 0; i < s->count; ++i)
    {
        Particle& p = s->particles[i];
        const ParticleType& t = ParticleType_Settings(p.type);
        p.size += t.sizeIncrement;
        if (p.size < 0) p.size = 0;
        const uint32_t* c = reinterpret_cast<const uint32_t*>(t.colourParameters);
        // Ageing has already run, so age 0 here means a changer has just replaced the particle; it
        // gets a starting colour because no share of its life has passed.
        if (p.age >= 1 && p.lifetime >= 1)
        {
            if (t.colourMode == 1)
            {
                const float f = static_cast<float>(p.age) / static_cast<float>(p.lifetime);
                p.colour = Colour_Merge(c[0], c[1], f < 1 ? f : 1);
            }
            else if (t.colourMode == 2)
            {
                // Runs from 0 to 2, with 1 at half-life: age 75 of 100 gives 1.5, halfway between
                // the second and third colours.
                float f = static_cast<float>(p.age) * 2 / static_cast<float>(p.lifetime);
                if (f > 2) f = 2;
                p.colour = f < 1 ? Colour_Merge(c[0], c[1], f) : Colour_Merge(c[1], c[2], f - 1);
            }
        }
        else
            p.colour = Particle_InitialColour(t);
        // Avoids dividing by a zero lifetime.
        if (p.lifetime < 1)
            p.alpha = t.alpha2;
        else
        {
            const float f = static_cast<float>(p.age) * 2 / static_cast<float>(p.lifetime);
            // With alphas 1, 0.5 and 0, age 75 of 100 gives f = 1.5 and an alpha of 0.25.
            p.alpha = f < 1 ? (1 - f) * t.alpha1 + f * t.alpha2 : (2 - f) * t.alpha2 + (f - 1) * t.alpha3;
        }
    }
}
} // namespace

void ParticleEmitter_Burst(int system, int index, int type, int number)
{
    ParticleSystem* s = ParticleSystem_Get(system);
    if (s == nullptr || index < 0 || index >= s->emitters.count || !s->emitters.items[index]->created) return;
    const ParticleEmitter e = *s->emitters.items[index];
    const int n = SpawnCount(number);
    if (n <= 0) return;
    // Makes room for the whole burst at once, as the particles are then created one by one.
    if (s->capacity <= s->count + n) ParticleSystem_Reserve(s, s->count + n);
    const bool line = e.shape == 3;
    for (int i = 0; i < n; ++i)
    {
        float ux, uy;
        // Draws points in the unit square until one lies within the shape, so the ellipse and
        // diamond keep their distribution without distortion.
        for (;;)
        {
            ux = Particle_RandomRange(0, 1, e.distribution);
            uy = Particle_RandomRange(0, 1, e.distribution);
            if (e.distribution == 2 && !line)
            {
                // Only one axis is crowded to the edges, so the edges fill and the corners do not.
                if (Random_Real(1.0) < 0.5)
                    ux = static_cast<float>(Random_Real(1.0));
                else
                    uy = static_cast<float>(Random_Real(1.0));
            }
            const float cx = ux - 0.5f, cy = uy - 0.5f;
            // Compares with a radius of 0.5 squared: the point (0.9, 0.9) gives 0.32 and is drawn
            // again.
            if (e.shape == 1 && !(cx * cx + cy * cy <= 0.25f)) continue;
            if (e.shape == 2 && !(std::fabs(cx) + std::fabs(cy) <= 0.5f)) continue;
            break;
        }
        const float x = e.xMin + (e.xMax - e.xMin) * ux;
        // A line uses the same fraction on both axes, which keeps its points on the diagonal. The
        // second value is drawn all the same, so the random sequence does not depend on this
        // choice.
        const float y = e.yMin + (e.yMax - e.yMin) * (line ? ux : uy);
        ParticleSystem_CreateParticles(system, x, y, type, 1);
    }
}

void ParticleSystem_Update(int system)
{
    ParticleSystem* s = ParticleSystem_Get(system);
    if (s == nullptr) return;
    AgeParticles(system, s);
    ApplyMotion(s);
    // Must follow ApplyMotion, since the deflectors undo the movement just made.
    if (s->deflectors.count > 0) ApplyDeflectors(s);
    if (s->changers.count > 0) ApplyChangers(s);
    if (s->destroyers.count > 0) ApplyDestroyers(s);
    ApplyAppearance(s);
    for (int k = 0; k < s->emitters.count; ++k)
    {
        const ParticleEmitter& e = *s->emitters.items[k];
        // Each slot is tested because destroyed emitters remain in the list.
        if (e.created && e.number != 0) ParticleEmitter_Burst(system, k, e.type, e.number);
    }
}

void ParticleSystem_UpdateAll()
{
    ProfileScope scope(PROFILE_ParticleSystem_UpdateAll);
    for (int i = 0; i < ParticleSystem_Count(); ++i)
    {
        // Destroyed systems leave gaps in the ids, for which the lookup returns null.
        const ParticleSystem* s = ParticleSystem_Get(i);
        if (s != nullptr && s->automaticUpdate) ParticleSystem_Update(i);
    }
}
