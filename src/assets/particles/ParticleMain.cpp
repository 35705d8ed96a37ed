// The type and system tables, the sub-records of a system, particle creation and the random
// range every particle value is drawn from.
#include "assets/particles/Effect.h"
#include "assets/particles/Particle.h"

#include "base/Console.h"
#include "base/MemoryManager.h"
#include "base/Random.h"
#include "render/Colour.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace
{
// Keeps particle types and particle systems in two tables of pointers, where an id is a slot
// number. A create call takes the first slot whose created flag is off or appends one, and a
// destroy call turns the flag off but keeps the record for reuse. Setters find their record
// through the Get functions and do nothing for a bad id. Emitters, attractors, destroyers,
// deflectors and changers sit in per-system lists that follow the same slot scheme through the Sub
// templates. Particles are stored by value in one growing array per system, filled by
// ParticleSystem_CreateParticles through Particle_Init.
ParticleType** Types = nullptr;
int TypeSlots = 0;
ParticleSystem** Systems = nullptr;
int SystemSlots = 0;

// No constructor runs on this memory, so T has to be a plain record that is valid with all its
// bytes zero.
template <typename T> T* NewRecord()
{
    return static_cast<T*>(MemoryManager::Alloc(sizeof(T), __FILE__, __LINE__, true));
}

// Slot allocation: the first free slot, else one more slot with a fresh zero-filled record.
template <typename T> int TakeSlot(T**& items, int& count)
{
    // The created flag is left for the caller to set; until then the next call would hand out the
    // same slot. With slots 0 to 2 in use and 1 destroyed, the first call gives 1 and, once that
    // is marked, the next gives 3.
    for (int i = 0; i < count; ++i)
        if (!items[i]->created) return i;
    // Only the table of pointers may move here. The records are separate allocations, so a
    // ParticleSystem or ParticleType pointer held elsewhere survives the growth.
    MemoryManager::Resize(items, sizeof(T*) * static_cast<size_t>(count + 1), __FILE__, __LINE__);
    items[count] = NewRecord<T>();
    return count++;
}

// Releases the records and the table, so every index into it becomes invalid and numbering starts
// again at 0. Anything a record owns must be released beforehand, because only the record itself
// is freed.
template <typename T> void FreeAll(T**& items, int& count)
{
    for (int i = 0; i < count; ++i)
        MemoryManager::Free(items[i]);
    MemoryManager::Free(items);
    items = nullptr;
    count = 0;
}

void TypeDefaults(ParticleType* t)
{
    // The additive flag and the last three colour parameters survive a clear.
    const bool additive = t->additive;
    int32_t kept[3] = {t->colourParameters[3], t->colourParameters[4], t->colourParameters[5]};
    // The memset would wipe the created flag too, and ParticleType_Create sets it before calling
    // here, so it is carried across.
    const bool created = t->created;
    std::memset(t, 0, sizeof *t);
    t->created = created;
    t->additive = additive;
    t->colourParameters[3] = kept[0];
    t->colourParameters[4] = kept[1];
    t->colourParameters[5] = kept[2];
    // Zero could be a real sprite index, so "no sprite" needs -1 and cannot come from the memset.
    t->sprite = -1;
    t->animate = true;
    t->sizeMin = t->sizeMax = 1;
    t->xScale = t->yScale = 1;
    t->lifeMin = t->lifeMax = 100;
    // ApplyMotion takes the y velocity as minus the sine, so 270 degrees pulls towards larger y.
    t->gravityDirection = 270;
    t->colourParameters[0] = t->colourParameters[1] = t->colourParameters[2] = 0xFFFFFF;
    t->alpha1 = t->alpha2 = t->alpha3 = 1;
}

// Empties a system but leaves its slot, created flag and settings alone. It works on the record
// rather than an id, so it can also be run on slots that are not in use.
void FreeSystemContents(ParticleSystem* s)
{
    MemoryManager::Free(s->particles);
    s->particles = nullptr;
    // Capacity has to drop together with the pointer; otherwise ParticleSystem_CreateParticles
    // would skip the reserve and write through null.
    s->capacity = s->count = 0;
    FreeAll(s->emitters.items, s->emitters.count);
    FreeAll(s->attractors.items, s->attractors.count);
    FreeAll(s->destroyers.items, s->destroyers.count);
    FreeAll(s->deflectors.items, s->deflectors.count);
    FreeAll(s->changers.items, s->changers.count);
}

// Sets the plain settings only. The particle array and the lists must already be empty, either
// from the zero-filled record of a new slot or from FreeSystemContents.
void SystemDefaults(ParticleSystem* s)
{
    s->oldToNew = true;
    s->depth = 0;
    s->x = s->y = 0;
    s->automaticUpdate = s->automaticDraw = true;
}

// ---- sub-records ----

template <typename T> void SubDefaults(T* r)
{
    // The general case leaves a record all zero: an empty region, which the update step skips for
    // destroyers and deflectors, or an emitter with number 0, which streams nothing.
    const bool created = r->created;
    std::memset(r, 0, sizeof *r);
    r->created = created;
}
// Chosen over the template for attractors because a plain function wins an equal match. It has to
// stay declared above SubCreate and SubClear, or their calls would settle on the template and lose
// the additive default.
void SubDefaults(ParticleAttractor* r)
{
    const bool created = r->created;
    std::memset(r, 0, sizeof *r);
    r->created = created;
    r->additive = true;
}
void SubDefaults(ParticleChanger* r)
{
    const bool created = r->created;
    std::memset(r, 0, sizeof *r);
    r->created = created;
    // Type ids start at 0, so -1 matches no valid type and a new changer does nothing until
    // ParticleChanger_Types is called.
    r->typeFrom = r->typeTo = -1;
}

// Pointer to one of the list members of ParticleSystem. It lets a single set of helpers serve all
// five kinds, with T deduced from the list passed in.
template <typename T> using ListOf = ParticleRecordList<T> ParticleSystem::*;

// Returns the index of the new record within its system, or -1 when the system does not exist.
template <typename T> int SubCreate(int system, ListOf<T> list)
{
    ParticleSystem* s = ParticleSystem_Get(system);
    if (s == nullptr) return -1;
    ParticleRecordList<T>& l = s->*list;
    const int i = TakeSlot(l.items, l.count);
    // The flag goes on before the defaults, since SubDefaults preserves whatever value it finds.
    l.items[i]->created = true;
    SubDefaults(l.items[i]);
    return i;
}

// The one lookup behind the sub-record setters: null for a missing system, an index out of range
// or a destroyed record.
template <typename T> T* SubGet(int system, int index, ListOf<T> list)
{
    ParticleSystem* s = ParticleSystem_Get(system);
    if (s == nullptr) return nullptr;
    ParticleRecordList<T>& l = s->*list;
    if (index < 0 || index >= l.count || !l.items[index]->created) return nullptr;
    return l.items[index];
}

// Only the flag changes, so the other records keep their indexes and the slot waits for the next
// SubCreate. Loops over a list must therefore test created on each entry.
template <typename T> void SubDestroy(int system, int index, ListOf<T> list)
{
    if (T* r = SubGet(system, index, list)) r->created = false;
}

template <typename T> void SubClear(int system, int index, ListOf<T> list)
{
    if (T* r = SubGet(system, index, list)) SubDefaults(r);
}

// Unlike SubDestroy this frees the storage as well, and the next record created gets index 0.
template <typename T> void SubDestroyAll(int system, ListOf<T> list)
{
    if (ParticleSystem* s = ParticleSystem_Get(system)) FreeAll((s->*list).items, (s->*list).count);
}

constexpr ListOf<ParticleEmitter> EMITTERS = &ParticleSystem::emitters;
constexpr ListOf<ParticleAttractor> ATTRACTORS = &ParticleSystem::attractors;
constexpr ListOf<ParticleDestroyer> DESTROYERS = &ParticleSystem::destroyers;
constexpr ListOf<ParticleDeflector> DEFLECTORS = &ParticleSystem::deflectors;
constexpr ListOf<ParticleChanger> CHANGERS = &ParticleSystem::changers;

inline float Draw01()
{
    return static_cast<float>(Random_Real(1.0));
}

// The low byte of a colour parameter drawn as a range.
uint32_t ByteInRange(int32_t low, int32_t high)
{
    // Negative parameters are read as unsigned: -1 becomes 4294967295, which rounds to 4294967296
    // as a float.
    const float v = Particle_RandomRange(static_cast<float>(static_cast<uint32_t>(low)),
                                         static_cast<float>(static_cast<uint32_t>(high)), 0);
    // That value no longer fits 32 bits, so the cast goes through int64_t before the mask. Results
    // above 255 wrap, for example 300 gives 44.
    return static_cast<uint32_t>(static_cast<int64_t>(v)) & 0xFF;
}
} // namespace

// The range test must come before the table access; a destroyed slot gives null just like an id
// that was never handed out.
ParticleType* ParticleType_Get(int id)
{
    return id >= 0 && id < TypeSlots && Types[id]->created ? Types[id] : nullptr;
}

ParticleSystem* ParticleSystem_Get(int id)
{
    return id >= 0 && id < SystemSlots && Systems[id]->created ? Systems[id] : nullptr;
}

// Settings for a particle that may have outlived its type. It never fails: a destroyed slot is
// still returned, holding the defaults ParticleType_Destroy left, and an id outside the table gets
// a shared default record built on the first call.
const ParticleType& ParticleType_Settings(int id)
{
    static const ParticleType Defaults = []
    {
        ParticleType t{};
        TypeDefaults(&t);
        return t;
    }();
    return id >= 0 && id < TypeSlots ? *Types[id] : Defaults;
}

// Counts slots, including destroyed ones, so it is an upper bound for looping over ids and not the
// number of live types.
int ParticleType_Count()
{
    return TypeSlots;
}

// Also a slot count; ParticleSystem_UpdateAll loops up to it and checks each id with
// ParticleSystem_Get.
int ParticleSystem_Count()
{
    return SystemSlots;
}

// ---- types ----

int ParticleType_Create()
{
    const int id = TakeSlot(Types, TypeSlots);
    // Must precede TypeDefaults, which carries the flag over unchanged.
    Types[id]->created = true;
    TypeDefaults(Types[id]);
    return id;
}

void ParticleType_Destroy(int id)
{
    if (ParticleType* t = ParticleType_Get(id))
    {
        // Particles of this type may still be alive and go on reading the slot through
        // ParticleType_Settings, so it is put back to defaults and no longer spawns on step or
        // death.
        TypeDefaults(t);
        t->created = false;
    }
}

bool ParticleType_Exists(int id)
{
    return ParticleType_Get(id) != nullptr;
}

void ParticleType_Clear(int id)
{
    if (ParticleType* t = ParticleType_Get(id)) TypeDefaults(t);
}

void ParticleType_Shape(int id, int shape)
{
    if (ParticleType* t = ParticleType_Get(id))
    {
        t->shape = shape;
        // Choosing a shape cancels any sprite set earlier. ParticleType_Sprite does not touch the
        // shape in return.
        t->sprite = -1;
    }
}

void ParticleType_Sprite(int id, int sprite, bool animate, bool stretch, bool random)
{
    if (ParticleType* t = ParticleType_Get(id))
    {
        t->sprite = sprite;
        t->animate = animate;
        t->stretch = stretch;
        t->randomFrame = random;
    }
}

// Each particle draws its starting size once between the two limits; the increment is then added
// on every step, with the size held at 0 or above.
void ParticleType_Size(int id, float sizeMin, float sizeMax, float increment, float wiggle)
{
    if (ParticleType* t = ParticleType_Get(id))
    {
        t->sizeMin = sizeMin;
        t->sizeMax = sizeMax;
        t->sizeIncrement = increment;
        t->sizeWiggle = wiggle;
    }
}

void ParticleType_Scale(int id, float x, float y)
{
    if (ParticleType* t = ParticleType_Get(id))
    {
        t->xScale = x;
        t->yScale = y;
    }
}

void ParticleType_Life(int id, int lifeMin, int lifeMax)
{
    if (ParticleType* t = ParticleType_Get(id))
    {
        t->lifeMin = lifeMin;
        t->lifeMax = lifeMax;
    }
}

// Takes effect on each step a particle survives. A positive number spawns that many, while -4
// spawns one with a chance of 1 in 4.
void ParticleType_Step(int id, int number, int type)
{
    if (ParticleType* t = ParticleType_Get(id))
    {
        t->stepNumber = number;
        t->stepType = type;
    }
}

// Used instead of the step spawn on the step in which the particle dies, at the place where it
// died.
void ParticleType_Death(int id, int number, int type)
{
    if (ParticleType* t = ParticleType_Get(id))
    {
        t->deathNumber = number;
        t->deathType = type;
    }
}

// The increment changes the stored speed on each step and stops at 0, whereas the wiggle only
// sways the movement around it.
void ParticleType_Speed(int id, float speedMin, float speedMax, float increment, float wiggle)
{
    if (ParticleType* t = ParticleType_Get(id))
    {
        t->speedMin = speedMin;
        t->speedMax = speedMax;
        t->speedIncrement = increment;
        t->speedWiggle = wiggle;
    }
}

void ParticleType_Direction(int id, float directionMin, float directionMax, float increment, float wiggle)
{
    if (ParticleType* t = ParticleType_Get(id))
    {
        t->directionMin = directionMin;
        t->directionMax = directionMax;
        t->directionIncrement = increment;
        t->directionWiggle = wiggle;
    }
}

void ParticleType_Orientation(int id, float angleMin, float angleMax, float increment, float wiggle,
                              bool relative)
{
    if (ParticleType* t = ParticleType_Get(id))
    {
        t->orientationMin = angleMin;
        t->orientationMax = angleMax;
        t->orientationIncrement = increment;
        t->orientationWiggle = wiggle;
        t->orientationRelative = relative;
    }
}

void ParticleType_Gravity(int id, float amount, float direction)
{
    if (ParticleType* t = ParticleType_Get(id))
    {
        t->gravityAmount = amount;
        t->gravityDirection = direction;
    }
}

namespace
{
// Stores the mode along with its parameters, since the mode decides how they are read: plain
// colours for 0, 1, 2 and 5, pairs of limits for 3 and 4. Parameters past the end of the list keep
// their old values. There is no bounds check, and the longest list passed is six.
void SetColours(int id, int mode, std::initializer_list<int> values)
{
    ParticleType* t = ParticleType_Get(id);
    if (t == nullptr) return;
    t->colourMode = mode;
    int i = 0;
    for (int v : values)
        t->colourParameters[i++] = v;
}
} // namespace

// Mode 0 has no branch of its own in Particle_InitialColour or ApplyAppearance, so particles
// simply keep the first parameter.
void ParticleType_Colour1(int id, int c1)
{
    SetColours(id, 0, {c1});
}

// Mode 1 starts at c1 and is blended towards c2 over the particle's life by ApplyAppearance.
void ParticleType_Colour2(int id, int c1, int c2)
{
    SetColours(id, 1, {c1, c2});
}

// Mode 2 passes through c2 at half of the lifetime and heads for c3 in the second half.
void ParticleType_Colour3(int id, int c1, int c2, int c3)
{
    SetColours(id, 2, {c1, c2, c3});
}

void ParticleType_ColourRGB(int id, int rmin, int rmax, int gmin, int gmax, int bmin, int bmax)
{
    SetColours(id, 3, {rmin, rmax, gmin, gmax, bmin, bmax});
}

void ParticleType_ColourHSV(int id, int hmin, int hmax, int smin, int smax, int vmin, int vmax)
{
    SetColours(id, 4, {hmin, hmax, smin, smax, vmin, vmax});
}

// Mode 5 picks one random blend of the two colours when the particle is made, rather than changing
// it with age.
void ParticleType_ColourMix(int id, int c1, int c2)
{
    SetColours(id, 5, {c1, c2});
}

void ParticleType_Alpha1(int id, float a)
{
    ParticleType_Alpha3(id, a, a, a);
}

// The middle value is the mean, which turns the three-point curve into a straight fade: 1 and 0
// give 1, 0.5, 0.
void ParticleType_Alpha2(int id, float a1, float a2)
{
    ParticleType_Alpha3(id, a1, (a1 + a2) / 2, a2);
}

void ParticleType_Alpha3(int id, float a1, float a2, float a3)
{
    if (ParticleType* t = ParticleType_Get(id))
    {
        t->alpha1 = a1;
        t->alpha2 = a2;
        t->alpha3 = a3;
    }
}

void ParticleType_Blend(int id, bool additive)
{
    if (ParticleType* t = ParticleType_Get(id)) t->additive = additive;
}

// Particles may still carry ids of the freed types; with the table empty, ParticleType_Settings
// answers them with its defaults.
void ParticleType_DeleteAll()
{
    FreeAll(Types, TypeSlots);
}

// ---- systems ----

int ParticleSystem_Create()
{
    const int id = TakeSlot(Systems, SystemSlots);
    // SystemDefaults does not touch this flag, and every later call on the id depends on it
    // through ParticleSystem_Get.
    Systems[id]->created = true;
    SystemDefaults(Systems[id]);
    return id;
}

void ParticleSystem_Destroy(int id)
{
    if (ParticleSystem* s = ParticleSystem_Get(id))
    {
        // Has to run while the flag is still on, because ParticleSystem_Clear looks the system up
        // by id and would otherwise skip it, keeping its contents allocated.
        ParticleSystem_Clear(id);
        s->created = false;
    }
}

bool ParticleSystem_Exists(int id)
{
    return ParticleSystem_Get(id) != nullptr;
}

// Resets position, depth, draw order and the automatic flags as well as freeing the particles and
// all five lists. The id stays valid.
void ParticleSystem_Clear(int id)
{
    if (ParticleSystem* s = ParticleSystem_Get(id))
    {
        FreeSystemContents(s);
        SystemDefaults(s);
    }
}

void ParticleSystem_DrawOrder(int id, bool oldToNew)
{
    if (ParticleSystem* s = ParticleSystem_Get(id)) s->oldToNew = oldToNew;
}

void ParticleSystem_Depth(int id, float depth)
{
    if (ParticleSystem* s = ParticleSystem_Get(id)) s->depth = depth;
}

void ParticleSystem_Position(int id, float x, float y)
{
    if (ParticleSystem* s = ParticleSystem_Get(id))
    {
        s->x = x;
        s->y = y;
    }
}

// Off only makes ParticleSystem_UpdateAll pass the system by; ParticleSystem_Update still steps it
// when called directly.
void ParticleSystem_AutomaticUpdate(int id, bool on)
{
    if (ParticleSystem* s = ParticleSystem_Get(id)) s->automaticUpdate = on;
}

void ParticleSystem_AutomaticDraw(int id, bool on)
{
    if (ParticleSystem* s = ParticleSystem_Get(id)) s->automaticDraw = on;
}

void ParticleSystem_DeleteAll()
{
    for (int i = 0; i < SystemSlots; ++i)
        ParticleSystem_Destroy(i);
    // Covers every slot, in use or not, because FreeAll releases the system records without
    // looking at the arrays they own.
    for (int i = 0; i < SystemSlots; ++i)
        FreeSystemContents(Systems[i]);
    FreeAll(Systems, SystemSlots);
}

// ---- particles ----

float Particle_RandomRange(float min, float max, int distribution)
{
    const float r = max - min;
    // An empty or reversed range gives min and uses up no random draw, so changing a range can
    // shift the later random sequence.
    if (r <= 0) return min;
    // Any distribution other than 1 or 2 is uniform: min 10, max 20 and a draw of 0.25 give 12.5.
    if (distribution != 1 && distribution != 2) return min + Draw01() * r;
    float x;
    // Rejection sampling of a bell curve over -3 to 3: x is kept with probability exp(-x*x/2),
    // which is certain at 0 and about 1% at the ends. The number of draws therefore varies from
    // call to call.
    do
        x = (Draw01() - 0.5f) * 6.0f;
    while (!(std::exp(-x * x / 2.0f) > Draw01()));
    // Maps -3..3 onto the range with the peak in the middle; for 10 to 20, x = 1.5 gives 17.5.
    if (distribution == 1) return min + (x + 3.0f) / 6.0f * r;
    // Moving the negative half up by 6 splits the peak between both ends: for 10 to 20, x = 0.6
    // gives 11 and x = -0.6 gives 19.
    if (x < 0) x += 6.0f;
    return min + x / 6.0f * r;
}

// The colour at birth. Modes 1 and 2 fall to the default branch and start from their first colour.
uint32_t Particle_InitialColour(const ParticleType& t)
{
    const int32_t* p = t.colourParameters;
    switch (t.colourMode)
    {
    case 3:
    {
        // Separate variables fix the order of the draws as red, green, blue; inside one expression
        // the compiler could choose the order.
        const uint32_t r = ByteInRange(p[0], p[1]);
        const uint32_t g = ByteInRange(p[2], p[3]);
        const uint32_t b = ByteInRange(p[4], p[5]);
        // Red is the low byte: 255, 128, 0 gives 255 + 32768 = 33023.
        return r + g * 256 + b * 65536;
    }
    case 4:
    {
        const uint32_t h = ByteInRange(p[0], p[1]);
        const uint32_t s = ByteInRange(p[2], p[3]);
        const uint32_t v = ByteInRange(p[4], p[5]);
        ColourTriple hsv;
        HSVTriple_Set(&hsv, static_cast<int>(h), static_cast<int>(s), static_cast<int>(v));
        return Colour_FromHSVTriple(hsv);
    }
    case 5:
    {
        const float amount = Draw01();
        return Colour_Merge(static_cast<uint32_t>(p[0]), static_cast<uint32_t>(p[1]), amount);
    }
    default:
        return static_cast<uint32_t>(p[0]);
    }
}

void Particle_Init(float x, float y, int type, Particle* p)
{
    const ParticleType* t = ParticleType_Get(type);
    // A missing type leaves the record untouched, so callers zero it first to avoid reading
    // leftover bytes.
    if (t == nullptr) return;
    p->alive = true;
    p->type = type;
    p->x = p->xPrevious = x;
    p->y = p->yPrevious = y;
    p->speed = Particle_RandomRange(t->speedMin, t->speedMax, 0);
    p->direction = Particle_RandomRange(t->directionMin, t->directionMax, 0);
    p->angle = Particle_RandomRange(t->orientationMin, t->orientationMax, 0);
    const float life =
        Particle_RandomRange(static_cast<float>(t->lifeMin), static_cast<float>(t->lifeMax), 0);
    p->lifetime = static_cast<int32_t>(life);
    p->age = 0;
    p->colour = Particle_InitialColour(*t);
    p->alpha = t->alpha1;
    p->size = Particle_RandomRange(t->sizeMin, t->sizeMax, 0);
    p->startFrame = t->randomFrame ? Random_Int(10000) : 0;
    // ApplyMotion uses the seed to shift the wiggle phase, so particles born together do not sway
    // in step.
    p->seed = Random_Int(100000);
}

// Here n is the total capacity wanted, not an amount to add, and the array never shrinks. It may
// move, which invalidates any Particle pointer or reference held by the caller.
void ParticleSystem_Reserve(ParticleSystem* s, int n)
{
    if (n <= s->capacity) return;
    MemoryManager::Resize(s->particles, sizeof(Particle) * static_cast<size_t>(n), __FILE__, __LINE__);
    s->capacity = n;
}

void ParticleSystem_CreateParticles(int system, float x, float y, int type, int number)
{
    ParticleSystem* s = ParticleSystem_Get(system);
    if (s == nullptr)
    {
        DebugConsole->Output("part_particles_create :: particle system does not exist!\n");
        return;
    }
    if (!ParticleType_Exists(type))
    {
        DebugConsole->Output("part_particles_create :: particle type does not exist!\n");
        return;
    }
    for (int i = 0; i < number; ++i)
    {
        // Growing by 100 at a time keeps resizes rare: 250 particles in an empty system take
        // three. ParticleEmitter_Burst reserves its own total beforehand.
        if (s->count >= s->capacity) ParticleSystem_Reserve(s, s->count + 100);
        Particle* p = &s->particles[s->count++];
        // The slot may hold the bytes of an earlier particle, since RemoveDead lowers the count
        // without clearing what lies beyond it.
        std::memset(p, 0, sizeof *p);
        Particle_Init(x, y, type, p);
    }
}

void ParticleSystem_CreateParticlesColour(int system, float x, float y, int type, int colour, int number)
{
    const ParticleSystem* s = ParticleSystem_Get(system);
    // New particles are appended, so those from the old count onwards are exactly the ones to
    // recolour. If the type is missing the count does not change and the loop does nothing.
    const int first = s != nullptr ? s->count : 0;
    // Called even when the system is missing, so that its console message still appears.
    ParticleSystem_CreateParticles(system, x, y, type, number);
    if (s == nullptr) return;
    // For types with colour mode 1 or 2 this colour lasts only until ApplyAppearance next
    // recomputes it.
    for (int i = first; i < s->count; ++i)
        s->particles[i].colour = static_cast<uint32_t>(colour);
}

// Drops the particles but keeps the emitters, other records and settings, unlike
// ParticleSystem_Clear.
void ParticleSystem_ClearParticles(int system)
{
    if (ParticleSystem* s = ParticleSystem_Get(system))
    {
        MemoryManager::Free(s->particles);
        s->particles = nullptr;
        s->capacity = s->count = 0;
    }
}

int ParticleSystem_ParticleCount(int system)
{
    const ParticleSystem* s = ParticleSystem_Get(system);
    return s != nullptr ? s->count : 0;
}

// ---- emitters ----

int ParticleEmitter_Create(int system)
{
    return SubCreate(system, EMITTERS);
}
void ParticleEmitter_Destroy(int system, int index)
{
    SubDestroy(system, index, EMITTERS);
}
bool ParticleEmitter_Exists(int system, int index)
{
    return SubGet(system, index, EMITTERS) != nullptr;
}
void ParticleEmitter_Clear(int system, int index)
{
    SubClear(system, index, EMITTERS);
}
void ParticleEmitter_DestroyAll(int system)
{
    SubDestroyAll(system, EMITTERS);
}
void ParticleEmitter_Region(int system, int index, float xMin, float xMax, float yMin, float yMax, int shape,
                            int distribution)
{
    if (ParticleEmitter* e = SubGet(system, index, EMITTERS))
    {
        // Positions are interpolated between the limits, so for an emitter xMin may exceed xMax.
        // Shape 3 is a line from (xMin, yMin) to (xMax, yMax).
        e->xMin = xMin;
        e->xMax = xMax;
        e->yMin = yMin;
        e->yMax = yMax;
        e->shape = shape;
        e->distribution = distribution;
    }
}
void ParticleEmitter_Stream(int system, int index, int type, int number)
{
    if (ParticleEmitter* e = SubGet(system, index, EMITTERS))
    {
        // The type is not checked here; a missing one is reported when the stream next tries to
        // spawn. Number 0 switches the stream off, and negative numbers are a chance, as in
        // SpawnCount.
        e->type = type;
        e->number = number;
    }
}

// ---- attractors ----

int ParticleAttractor_Create(int system)
{
    return SubCreate(system, ATTRACTORS);
}
void ParticleAttractor_Destroy(int system, int index)
{
    SubDestroy(system, index, ATTRACTORS);
}
bool ParticleAttractor_Exists(int system, int index)
{
    return SubGet(system, index, ATTRACTORS) != nullptr;
}
void ParticleAttractor_Clear(int system, int index)
{
    SubClear(system, index, ATTRACTORS);
}
void ParticleAttractor_DestroyAll(int system)
{
    SubDestroyAll(system, ATTRACTORS);
}
void ParticleAttractor_Position(int system, int index, float x, float y)
{
    if (ParticleAttractor* a = SubGet(system, index, ATTRACTORS))
    {
        a->x = x;
        a->y = y;
    }
}
// Kind 1 fades the force linearly to zero at the given distance, kind 2 by the square, and other
// kinds keep it constant. Force 2 with distance 100, felt 50 away, gives 1, 0.5 and 2. An additive
// force changes the velocity for good, while a non-additive one only shifts the position in that
// step.
void ParticleAttractor_Force(int system, int index, float force, float distance, int kind, bool additive)
{
    if (ParticleAttractor* a = SubGet(system, index, ATTRACTORS))
    {
        a->force = force;
        a->distance = distance;
        a->kind = kind;
        a->additive = additive;
    }
}

// ---- destroyers ----

int ParticleDestroyer_Create(int system)
{
    return SubCreate(system, DESTROYERS);
}
void ParticleDestroyer_Destroy(int system, int index)
{
    SubDestroy(system, index, DESTROYERS);
}
bool ParticleDestroyer_Exists(int system, int index)
{
    return SubGet(system, index, DESTROYERS) != nullptr;
}
void ParticleDestroyer_Clear(int system, int index)
{
    SubClear(system, index, DESTROYERS);
}
void ParticleDestroyer_DestroyAll(int system)
{
    SubDestroyAll(system, DESTROYERS);
}
void ParticleDestroyer_Region(int system, int index, float xMin, float xMax, float yMin, float yMax,
                              int shape)
{
    if (ParticleDestroyer* d = SubGet(system, index, DESTROYERS))
    {
        // ApplyDestroyers skips the region unless both minimums are strictly below their maximums,
        // and a shape outside 0 to 2 destroys nothing.
        d->xMin = xMin;
        d->xMax = xMax;
        d->yMin = yMin;
        d->yMax = yMax;
        d->shape = shape;
    }
}

// ---- deflectors ----

int ParticleDeflector_Create(int system)
{
    return SubCreate(system, DEFLECTORS);
}
void ParticleDeflector_Destroy(int system, int index)
{
    SubDestroy(system, index, DEFLECTORS);
}
bool ParticleDeflector_Exists(int system, int index)
{
    return SubGet(system, index, DEFLECTORS) != nullptr;
}
void ParticleDeflector_Clear(int system, int index)
{
    SubClear(system, index, DEFLECTORS);
}
void ParticleDeflector_DestroyAll(int system)
{
    SubDestroyAll(system, DEFLECTORS);
}
void ParticleDeflector_Region(int system, int index, float xMin, float xMax, float yMin, float yMax)
{
    if (ParticleDeflector* d = SubGet(system, index, DEFLECTORS))
    {
        d->xMin = xMin;
        d->xMax = xMax;
        d->yMin = yMin;
        d->yMax = yMax;
    }
}
// Kind 1 reverses horizontal movement; every other value reverses vertical movement.
void ParticleDeflector_Kind(int system, int index, int kind)
{
    if (ParticleDeflector* d = SubGet(system, index, DEFLECTORS)) d->kind = kind;
}
// Subtracted from the speed on each step a particle is found inside the region, down to 0 at the
// lowest.
void ParticleDeflector_Friction(int system, int index, float friction)
{
    if (ParticleDeflector* d = SubGet(system, index, DEFLECTORS)) d->friction = friction;
}

// ---- changers ----

int ParticleChanger_Create(int system)
{
    return SubCreate(system, CHANGERS);
}
void ParticleChanger_Destroy(int system, int index)
{
    SubDestroy(system, index, CHANGERS);
}
bool ParticleChanger_Exists(int system, int index)
{
    return SubGet(system, index, CHANGERS) != nullptr;
}
void ParticleChanger_Clear(int system, int index)
{
    SubClear(system, index, CHANGERS);
}
void ParticleChanger_DestroyAll(int system)
{
    SubDestroyAll(system, CHANGERS);
}
void ParticleChanger_Region(int system, int index, float xMin, float xMax, float yMin, float yMax, int shape)
{
    if (ParticleChanger* c = SubGet(system, index, CHANGERS))
    {
        c->xMin = xMin;
        c->xMax = xMax;
        c->yMin = yMin;
        c->yMax = yMax;
        // Shapes outside 0 to 2 count as the full rectangle here, unlike in a destroyer.
        c->shape = shape;
    }
}
void ParticleChanger_Types(int system, int index, int typeFrom, int typeTo)
{
    if (ParticleChanger* c = SubGet(system, index, CHANGERS))
    {
        c->typeFrom = typeFrom;
        c->typeTo = typeTo;
    }
}
// Kind 0 replaces the whole particle, kind 1 only its looks, and other kinds only its speed and
// direction. The type changes in each case.
void ParticleChanger_Kind(int system, int index, int kind)
{
    if (ParticleChanger* c = SubGet(system, index, CHANGERS)) c->kind = kind;
}

// ---- module ----

void Particle_Reset()
{
    // From here until the systems are gone their particles have no type records, which is fine as
    // deleting a system never reads a type.
    ParticleType_DeleteAll();
    ParticleSystem_DeleteAll();
    Effect_Reset();
}

void Particle_Shutdown()
{
    // This nulls the pointers and zeroes the counts, so ParticleSystem_DeleteAll going over the
    // same slots releases nothing twice.
    for (int i = 0; i < SystemSlots; ++i)
        FreeSystemContents(Systems[i]);
    ParticleType_DeleteAll();
    ParticleSystem_DeleteAll();
    Effect_Reset();
    Particle_FreeShapeTextures();
}
