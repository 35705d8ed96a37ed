// The particle module's built-ins: thin wrappers over the particle and effect engine. Every
// argument is read as a number without a kind test; ids, indices, kinds, shapes, colours,
// counts and lifetimes are rounded (halves to even), the other values narrowed to 32-bit
// reals, flags set from 0.5. The engine ignores ids and indices that name nothing.
#include "assets/particles/Effect.h"
#include "assets/particles/Particle.h"
#include "runtime/BuiltinArgs.h"
#include "runtime/BuiltinFunction.h"

#include <iterator>

namespace
{
// Takes no arguments, so args stays unnamed. The new id goes back to the script as a real, and the
// other part_type wrappers expect it as argument 0.
void F_PartTypeCreate(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    VMValue_SetReal(result, ParticleType_Create());
}

// Writes no result, like the other wrappers whose result parameter is unnamed; a script learns
// nothing here about whether the id named a type and has to ask part_type_exists.
void F_PartTypeDestroy(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    ParticleType_Destroy(Arg_ReadRoundInt32(args, 0));
}

// The engine's bool is written as 1.0 or 0.0 because the result slot is filled with a real here.
void F_PartTypeExists(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, ParticleType_Exists(Arg_ReadRoundInt32(args, 0)) ? 1.0 : 0.0);
}

void F_PartTypeClear(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    ParticleType_Clear(Arg_ReadRoundInt32(args, 0));
}

// The shape number is passed on without a range check. It is the same numbering that the
// EffectShape values in Effect.cpp use, so 6 gives the ring shape here too.
void F_PartTypeShape(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    ParticleType_Shape(Arg_ReadRoundInt32(args, 0), Arg_ReadRoundInt32(args, 1));
}

// Arguments 2 to 4 are three independent flags read by threshold, not by rounding or by a test for
// nonzero: 0.4 is off, 0.5 and 1 are on.
void F_PartTypeSprite(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    ParticleType_Sprite(Arg_ReadRoundInt32(args, 0), Arg_ReadRoundInt32(args, 1), Arg_ReadFlag(args, 2),
                        Arg_ReadFlag(args, 3), Arg_ReadFlag(args, 4));
}

// The order is smallest size, largest size, change per step, wiggle. Effect.cpp calls the same
// function, for instance with 0, 0 and a growth rate for a ring that starts from nothing.
void F_PartTypeSize(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    ParticleType_Size(Arg_ReadRoundInt32(args, 0), Arg_ReadFloat(args, 1), Arg_ReadFloat(args, 2),
                      Arg_ReadFloat(args, 3), Arg_ReadFloat(args, 4));
}

// Horizontal and vertical scale are kept apart from the size, so a type can be stretched without
// touching its size range; 1 and 0.5 give the flat ellipse of Effect.cpp.
void F_PartTypeScale(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    ParticleType_Scale(Arg_ReadRoundInt32(args, 0), Arg_ReadFloat(args, 1), Arg_ReadFloat(args, 2));
}

// Both bounds are whole steps. Halves go to the even number here, so 2.5 becomes 2 and 3.5 becomes
// 4, whereas Life in Effect.cpp rounds 2.5 up to 3.
void F_PartTypeLife(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    ParticleType_Life(Arg_ReadRoundInt32(args, 0), Arg_ReadRoundInt32(args, 1), Arg_ReadRoundInt32(args, 2));
}

// The count comes before the type id, the other way round from part_emitter_burst and
// part_emitter_stream. Both are integers, so swapping them would compile and go unnoticed.
void F_PartTypeStep(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    ParticleType_Step(Arg_ReadRoundInt32(args, 0), Arg_ReadRoundInt32(args, 1), Arg_ReadRoundInt32(args, 2));
}

// Same argument order as F_PartTypeStep, count and then type id, but for particles made when one
// of this type dies.
void F_PartTypeDeath(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    ParticleType_Death(Arg_ReadRoundInt32(args, 0), Arg_ReadRoundInt32(args, 1), Arg_ReadRoundInt32(args, 2));
}

// The values follow the same pattern as for size: minimum, maximum, change per step, wiggle.
// Speeds are in pixels per step and stay fractional, since rounding would lose slow movement such
// as 0.4.
void F_PartTypeSpeed(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    ParticleType_Speed(Arg_ReadRoundInt32(args, 0), Arg_ReadFloat(args, 1), Arg_ReadFloat(args, 2),
                       Arg_ReadFloat(args, 3), Arg_ReadFloat(args, 4));
}

void F_PartTypeDirection(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    ParticleType_Direction(Arg_ReadRoundInt32(args, 0), Arg_ReadFloat(args, 1), Arg_ReadFloat(args, 2),
                           Arg_ReadFloat(args, 3), Arg_ReadFloat(args, 4));
}

// Has one argument more than size, speed and direction: the last is a flag that makes the angle
// relative to the direction of movement, as rain in Effect.cpp uses it to keep its lines along
// their path.
void F_PartTypeOrientation(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    ParticleType_Orientation(Arg_ReadRoundInt32(args, 0), Arg_ReadFloat(args, 1), Arg_ReadFloat(args, 2),
                             Arg_ReadFloat(args, 3), Arg_ReadFloat(args, 4), Arg_ReadFlag(args, 5));
}

// The amount comes first and the direction in degrees second; Effect.cpp passes 270 to pull
// firework particles down.
void F_PartTypeGravity(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    ParticleType_Gravity(Arg_ReadRoundInt32(args, 0), Arg_ReadFloat(args, 1), Arg_ReadFloat(args, 2));
}

// Arguments 1 and 2 are whole colours packed as 0xBBGGRR, not channels, so 255 is pure red and
// 16711680 is pure blue.
void F_PartTypeColourMix(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    ParticleType_ColourMix(Arg_ReadRoundInt32(args, 0), Arg_ReadRoundInt32(args, 1),
                           Arg_ReadRoundInt32(args, 2));
}

// Takes the channels apart from each other, as a minimum and maximum for red, then green, then
// blue, which is why it needs seven arguments where the mix form needs three.
void F_PartTypeColourRgb(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    ParticleType_ColourRGB(Arg_ReadRoundInt32(args, 0), Arg_ReadRoundInt32(args, 1),
                           Arg_ReadRoundInt32(args, 2), Arg_ReadRoundInt32(args, 3),
                           Arg_ReadRoundInt32(args, 4), Arg_ReadRoundInt32(args, 5),
                           Arg_ReadRoundInt32(args, 6));
}

// Laid out like the RGB form, with the three pairs standing for hue, saturation and value.
void F_PartTypeColourHsv(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    ParticleType_ColourHSV(Arg_ReadRoundInt32(args, 0), Arg_ReadRoundInt32(args, 1),
                           Arg_ReadRoundInt32(args, 2), Arg_ReadRoundInt32(args, 3),
                           Arg_ReadRoundInt32(args, 4), Arg_ReadRoundInt32(args, 5),
                           Arg_ReadRoundInt32(args, 6));
}

void F_PartTypeColour1(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    ParticleType_Colour1(Arg_ReadRoundInt32(args, 0), Arg_ReadRoundInt32(args, 1));
}

void F_PartTypeColour2(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    ParticleType_Colour2(Arg_ReadRoundInt32(args, 0), Arg_ReadRoundInt32(args, 1),
                         Arg_ReadRoundInt32(args, 2));
}

// Serves four script names: part_type_color3, part_type_color and their British spellings. A
// change here reaches all of them, and the plain names need all four arguments as well.
void F_PartTypeColour3(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    ParticleType_Colour3(Arg_ReadRoundInt32(args, 0), Arg_ReadRoundInt32(args, 1),
                         Arg_ReadRoundInt32(args, 2), Arg_ReadRoundInt32(args, 3));
}

// Opacity has to be read as a float; rounded like an id, 0.4 would become 0 and the particles
// would disappear.
void F_PartTypeAlpha1(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    ParticleType_Alpha1(Arg_ReadRoundInt32(args, 0), Arg_ReadFloat(args, 1));
}

void F_PartTypeAlpha2(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    ParticleType_Alpha2(Arg_ReadRoundInt32(args, 0), Arg_ReadFloat(args, 1), Arg_ReadFloat(args, 2));
}

// Start, middle and end opacity. It also serves part_type_alpha, just as the three-colour form
// serves part_type_color.
void F_PartTypeAlpha3(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    ParticleType_Alpha3(Arg_ReadRoundInt32(args, 0), Arg_ReadFloat(args, 1), Arg_ReadFloat(args, 2),
                        Arg_ReadFloat(args, 3));
}

void F_PartTypeBlend(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    ParticleType_Blend(Arg_ReadRoundInt32(args, 0), Arg_ReadFlag(args, 1));
}

// The effect systems of Effect.cpp come from the same ParticleSystem_Create, so script systems and
// effect systems share one set of ids.
void F_PartSystemCreate(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    VMValue_SetReal(result, ParticleSystem_Create());
}

// If a script passes the id of an effect system, that system goes too; Effect_EnsureSystems
// notices this at the next effect and makes a new one.
void F_PartSystemDestroy(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    ParticleSystem_Destroy(Arg_ReadRoundInt32(args, 0));
}

void F_PartSystemExists(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, ParticleSystem_Exists(Arg_ReadRoundInt32(args, 0)) ? 1.0 : 0.0);
}

// Clears the system itself and is not the same call as F_PartParticlesClear, which goes to
// ParticleSystem_ClearParticles and is what Effect_Clear uses to empty its two systems.
void F_PartSystemClear(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    ParticleSystem_Clear(Arg_ReadRoundInt32(args, 0));
}

void F_PartSystemDrawOrder(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    ParticleSystem_DrawOrder(Arg_ReadRoundInt32(args, 0), Arg_ReadFlag(args, 1));
}

// Depth is narrowed to a 32-bit real, which holds whole numbers exactly up to 16777216, so values
// such as the 100000 of the effect systems come through unchanged.
void F_PartSystemDepth(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    ParticleSystem_Depth(Arg_ReadRoundInt32(args, 0), Arg_ReadFloat(args, 1));
}

void F_PartSystemPosition(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    ParticleSystem_Position(Arg_ReadRoundInt32(args, 0), Arg_ReadFloat(args, 1), Arg_ReadFloat(args, 2));
}

// Switches the engine's own stepping of this system on or off. With it off, the particles move
// only when the script calls part_system_update.
void F_PartSystemAutomaticUpdate(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    ParticleSystem_AutomaticUpdate(Arg_ReadRoundInt32(args, 0), Arg_ReadFlag(args, 1));
}

void F_PartSystemAutomaticDraw(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    ParticleSystem_AutomaticDraw(Arg_ReadRoundInt32(args, 0), Arg_ReadFlag(args, 1));
}

// Meant for systems whose automatic update is off; with it on, a call here is an additional step
// and the particles age and move faster.
void F_PartSystemUpdate(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    ParticleSystem_Update(Arg_ReadRoundInt32(args, 0));
}

// The drawing counterpart of the manual update, for systems whose automatic drawing is off.
void F_PartSystemDrawit(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    ParticleSystem_Draw(Arg_ReadRoundInt32(args, 0));
}

// Argument 4 is the count here but the colour in F_PartParticlesCreateColour, where the count
// moves to argument 5. Position comes before the type id in both.
void F_PartParticlesCreate(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    ParticleSystem_CreateParticles(Arg_ReadRoundInt32(args, 0), Arg_ReadFloat(args, 1),
                                   Arg_ReadFloat(args, 2), Arg_ReadRoundInt32(args, 3),
                                   Arg_ReadRoundInt32(args, 4));
}

// The colour given here, 0xBBGGRR, sits between type and count. This is the same engine call with
// which the helpers in Effect.cpp create their particles.
void F_PartParticlesCreateColour(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    ParticleSystem_CreateParticlesColour(Arg_ReadRoundInt32(args, 0), Arg_ReadFloat(args, 1),
                                         Arg_ReadFloat(args, 2), Arg_ReadRoundInt32(args, 3),
                                         Arg_ReadRoundInt32(args, 4), Arg_ReadRoundInt32(args, 5));
}

void F_PartParticlesClear(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    ParticleSystem_ClearParticles(Arg_ReadRoundInt32(args, 0));
}

void F_PartParticlesCount(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, ParticleSystem_ParticleCount(Arg_ReadRoundInt32(args, 0)));
}

// An emitter is made inside a system, so the caller must keep both numbers: the other emitter
// wrappers take the system id as argument 0 and, except for destroy all, the emitter index as
// argument 1.
void F_PartEmitterCreate(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, ParticleEmitter_Create(Arg_ReadRoundInt32(args, 0)));
}

void F_PartEmitterDestroy(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    ParticleEmitter_Destroy(Arg_ReadRoundInt32(args, 0), Arg_ReadRoundInt32(args, 1));
}

// Needs only the system id, since it acts on the whole set of emitters in that system.
void F_PartEmitterDestroyAll(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    ParticleEmitter_DestroyAll(Arg_ReadRoundInt32(args, 0));
}

// The answer depends on the pair, so an index that is valid in one system says nothing about
// another.
void F_PartEmitterExists(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(
        result, ParticleEmitter_Exists(Arg_ReadRoundInt32(args, 0), Arg_ReadRoundInt32(args, 1)) ? 1.0 : 0.0);
}

void F_PartEmitterClear(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    ParticleEmitter_Clear(Arg_ReadRoundInt32(args, 0), Arg_ReadRoundInt32(args, 1));
}

// Arguments 2 to 5 are the bounds in the order left, right, top, bottom, not two corner points: a
// box from 10, 20 to 110, 70 is passed as 10, 110, 20, 70. Shape and distribution follow as
// rounded integers.
void F_PartEmitterRegion(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    ParticleEmitter_Region(Arg_ReadRoundInt32(args, 0), Arg_ReadRoundInt32(args, 1), Arg_ReadFloat(args, 2),
                           Arg_ReadFloat(args, 3), Arg_ReadFloat(args, 4), Arg_ReadFloat(args, 5),
                           Arg_ReadRoundInt32(args, 6), Arg_ReadRoundInt32(args, 7));
}

// Type id comes before the count. A burst creates its particles once, at the call.
void F_PartEmitterBurst(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    ParticleEmitter_Burst(Arg_ReadRoundInt32(args, 0), Arg_ReadRoundInt32(args, 1),
                          Arg_ReadRoundInt32(args, 2), Arg_ReadRoundInt32(args, 3));
}

// Same arguments as the burst, but the emitter keeps the setting and creates particles at each
// update of the system until it is changed.
void F_PartEmitterStream(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    ParticleEmitter_Stream(Arg_ReadRoundInt32(args, 0), Arg_ReadRoundInt32(args, 1),
                           Arg_ReadRoundInt32(args, 2), Arg_ReadRoundInt32(args, 3));
}

// Attractors, destroyers, deflectors and changers follow the emitter pattern: create takes the
// system and returns an index, and the remaining calls name the object by system and index.
void F_PartAttractorCreate(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, ParticleAttractor_Create(Arg_ReadRoundInt32(args, 0)));
}

void F_PartAttractorDestroy(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    ParticleAttractor_Destroy(Arg_ReadRoundInt32(args, 0), Arg_ReadRoundInt32(args, 1));
}

void F_PartAttractorDestroyAll(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    ParticleAttractor_DestroyAll(Arg_ReadRoundInt32(args, 0));
}

void F_PartAttractorExists(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, ParticleAttractor_Exists(Arg_ReadRoundInt32(args, 0), Arg_ReadRoundInt32(args, 1))
                                ? 1.0
                                : 0.0);
}

void F_PartAttractorClear(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    ParticleAttractor_Clear(Arg_ReadRoundInt32(args, 0), Arg_ReadRoundInt32(args, 1));
}

// An attractor is a point, so it takes x and y where the other objects take a region.
void F_PartAttractorPosition(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    ParticleAttractor_Position(Arg_ReadRoundInt32(args, 0), Arg_ReadRoundInt32(args, 1),
                               Arg_ReadFloat(args, 2), Arg_ReadFloat(args, 3));
}

// Mixes three readings: strength and reach are floats, the kind in argument 4 is a rounded
// integer, and argument 5 is a flag. Reading the strength as an integer would turn small forces
// such as 0.3 into 0.
void F_PartAttractorForce(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    ParticleAttractor_Force(Arg_ReadRoundInt32(args, 0), Arg_ReadRoundInt32(args, 1), Arg_ReadFloat(args, 2),
                            Arg_ReadFloat(args, 3), Arg_ReadRoundInt32(args, 4), Arg_ReadFlag(args, 5));
}

void F_PartDestroyerCreate(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, ParticleDestroyer_Create(Arg_ReadRoundInt32(args, 0)));
}

void F_PartDestroyerDestroy(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    ParticleDestroyer_Destroy(Arg_ReadRoundInt32(args, 0), Arg_ReadRoundInt32(args, 1));
}

// Removes the system's destroyers, the objects that kill particles; the particles themselves are
// cleared through part_particles_clear.
void F_PartDestroyerDestroyAll(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    ParticleDestroyer_DestroyAll(Arg_ReadRoundInt32(args, 0));
}

void F_PartDestroyerExists(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, ParticleDestroyer_Exists(Arg_ReadRoundInt32(args, 0), Arg_ReadRoundInt32(args, 1))
                                ? 1.0
                                : 0.0);
}

void F_PartDestroyerClear(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    ParticleDestroyer_Clear(Arg_ReadRoundInt32(args, 0), Arg_ReadRoundInt32(args, 1));
}

// Bounds are ordered as for an emitter and followed by a shape, but there is no distribution,
// because nothing is created inside the region. Hence seven arguments, not eight.
void F_PartDestroyerRegion(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    ParticleDestroyer_Region(Arg_ReadRoundInt32(args, 0), Arg_ReadRoundInt32(args, 1), Arg_ReadFloat(args, 2),
                             Arg_ReadFloat(args, 3), Arg_ReadFloat(args, 4), Arg_ReadFloat(args, 5),
                             Arg_ReadRoundInt32(args, 6));
}

void F_PartDeflectorCreate(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, ParticleDeflector_Create(Arg_ReadRoundInt32(args, 0)));
}

void F_PartDeflectorDestroy(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    ParticleDeflector_Destroy(Arg_ReadRoundInt32(args, 0), Arg_ReadRoundInt32(args, 1));
}

void F_PartDeflectorDestroyAll(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    ParticleDeflector_DestroyAll(Arg_ReadRoundInt32(args, 0));
}

void F_PartDeflectorExists(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, ParticleDeflector_Exists(Arg_ReadRoundInt32(args, 0), Arg_ReadRoundInt32(args, 1))
                                ? 1.0
                                : 0.0);
}

void F_PartDeflectorClear(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    ParticleDeflector_Clear(Arg_ReadRoundInt32(args, 0), Arg_ReadRoundInt32(args, 1));
}

// Takes the four bounds only, with no shape argument, unlike the destroyer and changer regions.
void F_PartDeflectorRegion(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    ParticleDeflector_Region(Arg_ReadRoundInt32(args, 0), Arg_ReadRoundInt32(args, 1), Arg_ReadFloat(args, 2),
                             Arg_ReadFloat(args, 3), Arg_ReadFloat(args, 4), Arg_ReadFloat(args, 5));
}

// The kind is a rounded integer handed on without a range check, and it is set apart from the
// region, so either can change alone.
void F_PartDeflectorKind(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    ParticleDeflector_Kind(Arg_ReadRoundInt32(args, 0), Arg_ReadRoundInt32(args, 1),
                           Arg_ReadRoundInt32(args, 2));
}

// Friction stays a float, unlike the kind above, so fractions take effect.
void F_PartDeflectorFriction(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    ParticleDeflector_Friction(Arg_ReadRoundInt32(args, 0), Arg_ReadRoundInt32(args, 1),
                               Arg_ReadFloat(args, 2));
}

void F_PartChangerCreate(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, ParticleChanger_Create(Arg_ReadRoundInt32(args, 0)));
}

void F_PartChangerDestroy(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    ParticleChanger_Destroy(Arg_ReadRoundInt32(args, 0), Arg_ReadRoundInt32(args, 1));
}

void F_PartChangerDestroyAll(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    ParticleChanger_DestroyAll(Arg_ReadRoundInt32(args, 0));
}

void F_PartChangerExists(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(
        result, ParticleChanger_Exists(Arg_ReadRoundInt32(args, 0), Arg_ReadRoundInt32(args, 1)) ? 1.0 : 0.0);
}

void F_PartChangerClear(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    ParticleChanger_Clear(Arg_ReadRoundInt32(args, 0), Arg_ReadRoundInt32(args, 1));
}

// Same seven arguments as the destroyer region: four bounds and then the shape.
void F_PartChangerRegion(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    ParticleChanger_Region(Arg_ReadRoundInt32(args, 0), Arg_ReadRoundInt32(args, 1), Arg_ReadFloat(args, 2),
                           Arg_ReadFloat(args, 3), Arg_ReadFloat(args, 4), Arg_ReadFloat(args, 5),
                           Arg_ReadRoundInt32(args, 6));
}

void F_PartChangerKind(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    ParticleChanger_Kind(Arg_ReadRoundInt32(args, 0), Arg_ReadRoundInt32(args, 1),
                         Arg_ReadRoundInt32(args, 2));
}

// Arguments 2 and 3 are both particle type ids, first the type to look for and then the type to
// turn it into, so their order decides the direction of the change.
void F_PartChangerTypes(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    ParticleChanger_Types(Arg_ReadRoundInt32(args, 0), Arg_ReadRoundInt32(args, 1),
                          Arg_ReadRoundInt32(args, 2), Arg_ReadRoundInt32(args, 3));
}

// There is no id in front: argument 0 is the effect kind. The script call effect_create_below(2,
// 100, 50, 2, 255) arrives as Effect_Create(true, 2, 100, 50, 2, 255), a large red ellipse behind
// everything.
void F_EffectCreateBelow(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    Effect_Create(true, Arg_ReadRoundInt32(args, 0), Arg_ReadFloat(args, 1), Arg_ReadFloat(args, 2),
                  Arg_ReadRoundInt32(args, 3), Arg_ReadRoundInt32(args, 4));
}

// Differs from the function above only in the fixed false, which selects the front system. For
// rain and snow the x and y arguments are still read but have no influence.
void F_EffectCreateAbove(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    Effect_Create(false, Arg_ReadRoundInt32(args, 0), Arg_ReadFloat(args, 1), Arg_ReadFloat(args, 2),
                  Arg_ReadRoundInt32(args, 3), Arg_ReadRoundInt32(args, 4));
}

// Empties both effect systems at once and keeps them for later effects. Before the first effect
// their ids are -1, which the engine ignores.
void F_EffectClear(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    Effect_Clear();
}

// Each row gives the script name, the wrapper and its argument count. The wrappers do not check
// how many arguments arrived, so the count must be one more than the highest index they read:
// F_PartEmitterRegion reads up to index 7 and has 8. American and British spellings point to the
// same wrapper and need equal counts.
const BuiltinRow ParticleRows[] = {
    {"part_type_create", F_PartTypeCreate, 0},
    {"part_type_destroy", F_PartTypeDestroy, 1},
    {"part_type_exists", F_PartTypeExists, 1},
    {"part_type_clear", F_PartTypeClear, 1},
    {"part_type_shape", F_PartTypeShape, 2},
    {"part_type_sprite", F_PartTypeSprite, 5},
    {"part_type_size", F_PartTypeSize, 5},
    {"part_type_scale", F_PartTypeScale, 3},
    {"part_type_life", F_PartTypeLife, 3},
    {"part_type_step", F_PartTypeStep, 3},
    {"part_type_death", F_PartTypeDeath, 3},
    {"part_type_speed", F_PartTypeSpeed, 5},
    {"part_type_direction", F_PartTypeDirection, 5},
    {"part_type_orientation", F_PartTypeOrientation, 6},
    {"part_type_gravity", F_PartTypeGravity, 3},
    {"part_type_color_mix", F_PartTypeColourMix, 3},
    {"part_type_color_rgb", F_PartTypeColourRgb, 7},
    {"part_type_color_hsv", F_PartTypeColourHsv, 7},
    {"part_type_color1", F_PartTypeColour1, 2},
    {"part_type_color2", F_PartTypeColour2, 3},
    {"part_type_color3", F_PartTypeColour3, 4},
    {"part_type_color", F_PartTypeColour3, 4},
    {"part_type_colour_mix", F_PartTypeColourMix, 3},
    {"part_type_colour_rgb", F_PartTypeColourRgb, 7},
    {"part_type_colour_hsv", F_PartTypeColourHsv, 7},
    {"part_type_colour1", F_PartTypeColour1, 2},
    {"part_type_colour2", F_PartTypeColour2, 3},
    {"part_type_colour3", F_PartTypeColour3, 4},
    {"part_type_colour", F_PartTypeColour3, 4},
    {"part_type_alpha1", F_PartTypeAlpha1, 2},
    {"part_type_alpha2", F_PartTypeAlpha2, 3},
    {"part_type_alpha3", F_PartTypeAlpha3, 4},
    {"part_type_alpha", F_PartTypeAlpha3, 4},
    {"part_type_blend", F_PartTypeBlend, 2},
    {"part_system_create", F_PartSystemCreate, 0},
    {"part_system_destroy", F_PartSystemDestroy, 1},
    {"part_system_exists", F_PartSystemExists, 1},
    {"part_system_clear", F_PartSystemClear, 1},
    {"part_system_draw_order", F_PartSystemDrawOrder, 2},
    {"part_system_depth", F_PartSystemDepth, 2},
    {"part_system_position", F_PartSystemPosition, 3},
    {"part_system_automatic_update", F_PartSystemAutomaticUpdate, 2},
    {"part_system_automatic_draw", F_PartSystemAutomaticDraw, 2},
    {"part_system_update", F_PartSystemUpdate, 1},
    {"part_system_drawit", F_PartSystemDrawit, 1},
    {"part_particles_create", F_PartParticlesCreate, 5},
    {"part_particles_create_color", F_PartParticlesCreateColour, 6},
    {"part_particles_create_colour", F_PartParticlesCreateColour, 6},
    {"part_particles_clear", F_PartParticlesClear, 1},
    {"part_particles_count", F_PartParticlesCount, 1},
    {"part_emitter_create", F_PartEmitterCreate, 1},
    {"part_emitter_destroy", F_PartEmitterDestroy, 2},
    {"part_emitter_destroy_all", F_PartEmitterDestroyAll, 1},
    {"part_emitter_exists", F_PartEmitterExists, 2},
    {"part_emitter_clear", F_PartEmitterClear, 2},
    {"part_emitter_region", F_PartEmitterRegion, 8},
    {"part_emitter_burst", F_PartEmitterBurst, 4},
    {"part_emitter_stream", F_PartEmitterStream, 4},
    {"part_attractor_create", F_PartAttractorCreate, 1},
    {"part_attractor_destroy", F_PartAttractorDestroy, 2},
    {"part_attractor_destroy_all", F_PartAttractorDestroyAll, 1},
    {"part_attractor_exists", F_PartAttractorExists, 2},
    {"part_attractor_clear", F_PartAttractorClear, 2},
    {"part_attractor_position", F_PartAttractorPosition, 4},
    {"part_attractor_force", F_PartAttractorForce, 6},
    {"part_destroyer_create", F_PartDestroyerCreate, 1},
    {"part_destroyer_destroy", F_PartDestroyerDestroy, 2},
    {"part_destroyer_destroy_all", F_PartDestroyerDestroyAll, 1},
    {"part_destroyer_exists", F_PartDestroyerExists, 2},
    {"part_destroyer_clear", F_PartDestroyerClear, 2},
    {"part_destroyer_region", F_PartDestroyerRegion, 7},
    {"part_deflector_create", F_PartDeflectorCreate, 1},
    {"part_deflector_destroy", F_PartDeflectorDestroy, 2},
    {"part_deflector_destroy_all", F_PartDeflectorDestroyAll, 1},
    {"part_deflector_exists", F_PartDeflectorExists, 2},
    {"part_deflector_clear", F_PartDeflectorClear, 2},
    {"part_deflector_region", F_PartDeflectorRegion, 6},
    {"part_deflector_kind", F_PartDeflectorKind, 3},
    {"part_deflector_friction", F_PartDeflectorFriction, 3},
    {"part_changer_create", F_PartChangerCreate, 1},
    {"part_changer_destroy", F_PartChangerDestroy, 2},
    {"part_changer_destroy_all", F_PartChangerDestroyAll, 1},
    {"part_changer_exists", F_PartChangerExists, 2},
    {"part_changer_clear", F_PartChangerClear, 2},
    {"part_changer_region", F_PartChangerRegion, 7},
    {"part_changer_kind", F_PartChangerKind, 3},
    {"part_changer_types", F_PartChangerTypes, 4},
    {"effect_create_below", F_EffectCreateBelow, 5},
    {"effect_create_above", F_EffectCreateAbove, 5},
    {"effect_clear", F_EffectClear, 0},
};
// Stops the build when a row is lost or added by accident; whoever changes the table on purpose
// has to change this number too.
static_assert(std::size(ParticleRows) == 90);
} // namespace

// Hands over the whole table in one call, so a new built-in needs just a wrapper and a row. The
// table has static storage, and its names and function pointers stay valid after the call.
void InitParticleFunctions()
{
    BuiltinFunction_RegisterRows(ParticleRows);
}
