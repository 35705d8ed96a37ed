// The instance and physics rows of the built-in variable table: the fields of
// the instance the code runs for.
#include "data/AsyncEvent.h"
#include "runtime/BuiltinArgs.h"
#include "runtime/BuiltinVariable.h"
#include "services/iap/IAP.h"
#include "world/BuiltinVariables.h"
#include "world/Instance.h"
#include "world/StepStages.h"
#include "world/WorldRunState.h"
#include "assets/Sprite.h"
#include "render/Graphics.h"
#include "world/motion/InstanceMotion.h"
#include "world/motion/Motion.h"

#include <cstdint>

namespace
{
// Writes v through VMValue_SetReal and then reports success. The constant true lets a getter be
// one expression: `self && Real(out, ...)` stops at a null instance, returns false and leaves out
// untouched; otherwise it stores the value and returns true.
bool Real(VMValue* out, double v)
{
    // Every getter here passes its field through this double parameter, so integers, flags and
    // floats all reach the script as reals.
    VMValue_SetReal(out, v);
    return true;
}

// Setters read a number; a value of any other kind is refused.

float Single(double d)
{
    // Narrowing drops double precision before anything is stored. A script that writes 0.1 gets
    // back about 0.10000000149, so comparing a variable with the literal just assigned to it can
    // fail.
    return static_cast<float>(d);
}
// Turns a script number into an integer for indices, alarm counts, colours and the rounded flags.
// The value becomes a float before it is rounded, so whole numbers above 16777216 may shift:
// 16777217 becomes 16777216 before rounding begins.
int RoundedSingle(double d)
{
    return Real_RoundInt32(static_cast<float>(d));
}

// The unnamed int is the array index that every accessor receives; in this table only the alarm
// pair uses it. The same signature everywhere is what lets all the functions be registered alike.
bool GV_X(CInstance* self, int, VMValue* out)
{
    return self && Real(out, self->i_x);
}

bool SV_X(CInstance* self, int, VMValue* v)
{
    double d;
    // This check has to come first, because d has no value until Value_GetNumber succeeds. A
    // refused value or a null instance returns false before any field changes, and the other
    // setters follow the same pattern.
    if (!Value_GetNumber(v, &d)) return false;
    if (!self) return false;
    float f = Single(d);
    // SetPosition takes both coordinates, so the current y is passed back in unchanged. The move
    // goes through the instance's own method and not through a plain store to i_x.
    self->SetPosition(f, self->i_y);
    return true;
}

bool GV_Y(CInstance* self, int, VMValue* out)
{
    return self && Real(out, self->i_y);
}

bool SV_Y(CInstance* self, int, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!self) return false;
    float f = Single(d);
    // The mirror of the x setter: x is handed back as it stands and only y takes the new value.
    self->SetPosition(self->i_x, f);
    return true;
}

bool GV_XPrevious(CInstance* self, int, VMValue* out)
{
    return self && Real(out, self->i_xprevious);
}

bool SV_XPrevious(CInstance* self, int, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!self) return false;
    // A plain store, unlike the x setter: SetPosition is not called, so changing xprevious leaves
    // the instance where it is. yprevious, xstart and ystart are written the same way.
    self->i_xprevious = Single(d);
    return true;
}

bool GV_YPrevious(CInstance* self, int, VMValue* out)
{
    return self && Real(out, self->i_yprevious);
}

bool SV_YPrevious(CInstance* self, int, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!self) return false;
    self->i_yprevious = Single(d);
    return true;
}

bool GV_XStart(CInstance* self, int, VMValue* out)
{
    return self && Real(out, self->i_xstart);
}

bool SV_XStart(CInstance* self, int, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!self) return false;
    // Changes only the remembered start coordinate; the current position is not touched.
    self->i_xstart = Single(d);
    return true;
}

bool GV_YStart(CInstance* self, int, VMValue* out)
{
    return self && Real(out, self->i_ystart);
}

bool SV_YStart(CInstance* self, int, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!self) return false;
    self->i_ystart = Single(d);
    return true;
}

bool GV_HSpeed(CInstance* self, int, VMValue* out)
{
    return self && Real(out, self->i_hspeed);
}

// hspeed, vspeed, direction and speed are each read from a field of their own but written through
// a method of CInstance. Keep new code on those methods; a direct store would skip whatever else
// they do for the motion state.
bool SV_HSpeed(CInstance* self, int, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!self) return false;
    float f = Single(d);
    self->SetHspeed(f);
    return true;
}

bool GV_VSpeed(CInstance* self, int, VMValue* out)
{
    return self && Real(out, self->i_vspeed);
}

bool SV_VSpeed(CInstance* self, int, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!self) return false;
    float f = Single(d);
    self->SetVspeed(f);
    return true;
}

bool GV_Direction(CInstance* self, int, VMValue* out)
{
    return self && Real(out, self->i_direction);
}

bool SV_Direction(CInstance* self, int, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!self) return false;
    float f = Single(d);
    // The angle is passed on exactly as narrowed, with no wrapping into a 0 to 360 range at this
    // point.
    self->SetDirection(f);
    return true;
}

bool GV_Speed(CInstance* self, int, VMValue* out)
{
    return self && Real(out, self->i_speed);
}

bool SV_Speed(CInstance* self, int, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!self) return false;
    float f = Single(d);
    self->SetSpeed(f);
    return true;
}

bool GV_Friction(CInstance* self, int, VMValue* out)
{
    return self && Real(out, self->i_friction);
}

bool SV_Friction(CInstance* self, int, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!self) return false;
    self->i_friction = Single(d);
    // Raises a flag shared beyond this instance, because friction is stored directly and no motion
    // method is called to announce it. It is set on every accepted write, even when the value is
    // the same as before.
    MotionStateChanged = true;
    return true;
}

bool GV_Gravity(CInstance* self, int, VMValue* out)
{
    return self && Real(out, self->i_gravity);
}

bool SV_Gravity(CInstance* self, int, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!self) return false;
    self->i_gravity = Single(d);
    // As with friction, the direct store is paired with the shared motion flag, so the two lines
    // belong together.
    MotionStateChanged = true;
    return true;
}

bool GV_GravityDirection(CInstance* self, int, VMValue* out)
{
    return self && Real(out, self->i_gravitydir);
}

bool SV_GravityDirection(CInstance* self, int, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!self) return false;
    self->i_gravitydir = Single(d);
    return true;
}

// object_index and id have getters only; their table rows pass nullptr for the setter.
bool GV_ObjectIndex(CInstance* self, int, VMValue* out)
{
    return self && Real(out, (self->i_objindex));
}

bool GV_Id(CInstance* self, int, VMValue* out)
{
    return self && Real(out, (self->i_id));
}

// Maps a script index onto the twelve alarm slots, 0 to 11. Anything outside that range selects
// slot 0, so alarm[12] and alarm[-1] both act on alarm[0], while alarm[11] is the last slot
// reached by its own number. Reads and writes share this helper and therefore agree on the slot.
int AlarmIndex(int i)
{
    return (i >= 0 && i < 12) ? i : 0;
}

bool GV_Alarm(CInstance* self, int i, VMValue* out)
{
    return self && Real(out, self->GetAlarm(AlarmIndex(i)));
}

bool SV_Alarm(CInstance* self, int i, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!self) return false;
    // Alarms hold whole counts, so a fraction is rounded before it is stored: 29.7 becomes 30.
    // Negative numbers are passed on too.
    self->SetAlarm(AlarmIndex(i), RoundedSingle(d));
    return true;
}

// Solid, visible and persistent: any non-zero rounded value sets the flag.
bool GV_Solid(CInstance* self, int, VMValue* out)
{
    // Flags are reported as exactly 1 or 0, whatever number was used to set them: writing 5 reads
    // back as 1.
    return self && Real(out, self->i_solid ? 1 : 0);
}

bool SV_Solid(CInstance* self, int, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!self) return false;
    // Rounding comes before the test, so a small fraction counts as false: 0.3 rounds to 0 and
    // clears the flag, while -1 stays non-zero and sets it.
    self->i_solid = RoundedSingle(d) != 0;
    return true;
}

bool GV_Visible(CInstance* self, int, VMValue* out)
{
    return self && Real(out, self->i_visible ? 1 : 0);
}

bool SV_Visible(CInstance* self, int, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!self) return false;
    self->i_visible = RoundedSingle(d) != 0;
    return true;
}

bool GV_Persistent(CInstance* self, int, VMValue* out)
{
    return self && Real(out, self->i_persistent ? 1 : 0);
}

bool SV_Persistent(CInstance* self, int, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!self) return false;
    self->i_persistent = RoundedSingle(d) != 0;
    return true;
}

bool GV_Depth(CInstance* self, int, VMValue* out)
{
    return self && Real(out, self->i_depth);
}

// Writes the depth and queues the instance on DepthChangedList, so that a change of depth can be
// acted on later and not inside this call.
bool SV_Depth(CInstance* self, int, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!self) return false;
    float f = Single(d);
    // The comparison uses the narrowed float, the same form in which the depth is stored. Scripts
    // that assign the same depth every step therefore return success here without queuing the
    // instance again.
    if (f == self->i_depth) return true;
    self->i_depth = f;
    // The new depth is already in the field when the instance joins the list, so code that walks
    // the list reads the new value. Writing i_depth elsewhere without this call would leave the
    // change unannounced.
    DepthChangedList.Add(self);
    return true;
}

// The four bounding box getters ask GetBBox on every read and pick one edge from the result. They
// have no setters, as the box is obtained from the instance and not assigned by scripts.
bool GV_BBoxLeft(CInstance* self, int, VMValue* out)
{
    return self && Real(out, (self->GetBBox().left));
}

bool GV_BBoxRight(CInstance* self, int, VMValue* out)
{
    return self && Real(out, (self->GetBBox().right));
}

bool GV_BBoxTop(CInstance* self, int, VMValue* out)
{
    return self && Real(out, (self->GetBBox().top));
}

bool GV_BBoxBottom(CInstance* self, int, VMValue* out)
{
    return self && Real(out, (self->GetBBox().bottom));
}

bool GV_SpriteIndex(CInstance* self, int, VMValue* out)
{
    return self && Real(out, self->i_spriteindex);
}

bool SV_SpriteIndex(CInstance* self, int, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!self) return false;
    // The rounded index goes through SetSpriteIndex and is not checked against the loaded sprites
    // here. If no sprite is found for it, the sprite size and offset getters report 0.
    self->SetSpriteIndex(RoundedSingle(d));
    return true;
}

bool GV_ImageIndex(CInstance* self, int, VMValue* out)
{
    return self && Real(out, self->i_imageindex);
}

bool SV_ImageIndex(CInstance* self, int, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!self) return false;
    // The fraction is kept, not rounded to a whole frame, and the animation speed stays as it was.
    // Contrast image_single, which also stops the animation.
    self->i_imageindex = Single(d);
    return true;
}

// A combined view of image_speed and image_index. Any non-zero speed reads as -1, meaning the
// image is animating; with speed 0 the result is the current image index.
bool GV_ImageSingle(CInstance* self, int, VMValue* out)
{
    return self && Real(out, self->i_imagespeed != 0 ? -1.0 : static_cast<double>(self->i_imageindex));
}

// A negative number restarts animation at speed 1 and keeps the current image index. Zero or more
// pins that image and stops the animation. Writing 3 sets the index to 3 and the speed to 0, so
// image_single then reads 3; writing -5 sets the speed to 1 and reads back as -1, not -5.
bool SV_ImageSingle(CInstance* self, int, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!self) return false;
    if (d < 0)
        self->i_imagespeed = 1;
    else
    {
        self->i_imageindex = Single(d);
        // Without the zero speed the getter would answer -1 in place of the index just stored.
        self->i_imagespeed = 0;
    }
    return true;
}

bool GV_ImageNumber(CInstance* self, int, VMValue* out)
{
    return self && Real(out, (self->GetImageNumber()));
}

// Computes one scaled sprite measure for the four getters below: 0 is width, 1 is height, 2 is the
// x origin and any other value is the y origin. Self must not be null; the callers ensure this by
// testing it before the call.
double SpriteMeasure(const CInstance* self, int which)
{
    const CSprite* sprite = Sprite_Get(self->i_spriteindex);
    // An instance without a sprite is an ordinary case: its measures are 0 and the getter still
    // succeeds.
    if (sprite == nullptr) return 0;
    switch (which)
    {
    case 0:
        // The sign of the scale is kept, so a mirrored instance has a negative width: a 32 pixel
        // sprite at x scale -2 gives -64. The image angle plays no part in the result.
        return static_cast<double>(static_cast<float>(sprite->width)) * self->i_imagescalex;
    case 1:
        return static_cast<double>(static_cast<float>(sprite->height)) * self->i_imagescaley;
    case 2:
        // Origins scale along their own axis like the sizes do: an x origin of 8 at x scale 1.5
        // gives 12.
        return static_cast<double>(static_cast<float>(sprite->xOrigin)) * self->i_imagescalex;
    default:
        return static_cast<double>(static_cast<float>(sprite->yOrigin)) * self->i_imagescaley;
    }
}

bool GV_SpriteWidth(CInstance* self, int, VMValue* out)
{
    return self && Real(out, (SpriteMeasure(self, 0)));
}

bool GV_SpriteHeight(CInstance* self, int, VMValue* out)
{
    return self && Real(out, (SpriteMeasure(self, 1)));
}

bool GV_SpriteXOffset(CInstance* self, int, VMValue* out)
{
    return self && Real(out, (SpriteMeasure(self, 2)));
}

bool GV_SpriteYOffset(CInstance* self, int, VMValue* out)
{
    return self && Real(out, (SpriteMeasure(self, 3)));
}

bool GV_ImageXScale(CInstance* self, int, VMValue* out)
{
    return self && Real(out, self->i_imagescalex);
}

bool SV_ImageXScale(CInstance* self, int, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!self) return false;
    float f = Single(d);
    // Scales and the angle are set through instance methods, while alpha, blend and speed further
    // down are plain stores. Keep that split when adding a setter.
    self->SetImageXScale(f);
    return true;
}

bool GV_ImageYScale(CInstance* self, int, VMValue* out)
{
    return self && Real(out, self->i_imagescaley);
}

bool SV_ImageYScale(CInstance* self, int, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!self) return false;
    float f = Single(d);
    self->SetImageYScale(f);
    return true;
}

bool GV_ImageAngle(CInstance* self, int, VMValue* out)
{
    return self && Real(out, self->i_imageangle);
}

bool SV_ImageAngle(CInstance* self, int, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!self) return false;
    float f = Single(d);
    self->SetImageAngle(f);
    return true;
}

bool GV_ImageAlpha(CInstance* self, int, VMValue* out)
{
    return self && Real(out, self->i_imagealpha);
}

bool SV_ImageAlpha(CInstance* self, int, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!self) return false;
    // Alpha is stored as given; it is not clamped to the 0 to 1 range here.
    self->i_imagealpha = Single(d);
    return true;
}

bool GV_ImageBlend(CInstance* self, int, VMValue* out)
{
    // The unsigned cast keeps colours with the top bit set from reading as negative numbers: a
    // stored -1 is reported as 4294967295.
    return self && Real(out, static_cast<uint32_t>(self->i_imageblend));
}

bool SV_ImageBlend(CInstance* self, int, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!self) return false;
    // The float step inside RoundedSingle does not harm 24-bit colours, since a float holds every
    // whole number up to 16777216 exactly and the largest such colour is 16777215.
    self->i_imageblend = RoundedSingle(d);
    return true;
}

bool GV_ImageSpeed(CInstance* self, int, VMValue* out)
{
    return self && Real(out, self->i_imagespeed);
}

bool SV_ImageSpeed(CInstance* self, int, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!self) return false;
    // This also decides what image_single reports: any non-zero speed makes it read -1.
    self->i_imagespeed = Single(d);
    return true;
}

bool GV_MaskIndex(CInstance* self, int, VMValue* out)
{
    return self && Real(out, self->i_maskindex);
}

bool SV_MaskIndex(CInstance* self, int, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!self) return false;
    self->SetMaskIndex(RoundedSingle(d));
    return true;
}

// Read-only to scripts, which can still adjust position, speed, scale, orientation and end action
// through the setters that follow.
bool GV_PathIndex(CInstance* self, int, VMValue* out)
{
    return self && Real(out, (self->i_pathindex));
}

bool GV_PathPosition(CInstance* self, int, VMValue* out)
{
    return self && Real(out, self->i_pathposition);
}

bool SV_PathPosition(CInstance* self, int, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!self) return false;
    float f = Single(d);
    // Position, previous position and speed go through instance methods; scale, orientation and
    // end action are written straight to their fields.
    self->SetPathPosition(f);
    return true;
}

bool GV_PathPositionPrevious(CInstance* self, int, VMValue* out)
{
    return self && Real(out, self->i_pathpositionprevious);
}

bool SV_PathPositionPrevious(CInstance* self, int, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!self) return false;
    float f = Single(d);
    self->SetPathPositionPrevious(f);
    return true;
}

bool GV_PathSpeed(CInstance* self, int, VMValue* out)
{
    return self && Real(out, self->i_pathspeed);
}

bool SV_PathSpeed(CInstance* self, int, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!self) return false;
    float f = Single(d);
    self->SetPathSpeed(f);
    return true;
}

bool GV_PathScale(CInstance* self, int, VMValue* out)
{
    return self && Real(out, self->i_pathscale);
}

bool SV_PathScale(CInstance* self, int, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!self) return false;
    self->i_pathscale = Single(d);
    return true;
}

bool GV_PathOrientation(CInstance* self, int, VMValue* out)
{
    return self && Real(out, self->i_pathorientation);
}

bool SV_PathOrientation(CInstance* self, int, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!self) return false;
    self->i_pathorientation = Single(d);
    return true;
}

bool GV_PathEndAction(CInstance* self, int, VMValue* out)
{
    return self && Real(out, self->i_pathend);
}

bool SV_PathEndAction(CInstance* self, int, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!self) return false;
    // The end action is kept as a whole number, and no range is enforced at this point.
    self->i_pathend = RoundedSingle(d);
    return true;
}

bool GV_TimelineIndex(CInstance* self, int, VMValue* out)
{
    return self && Real(out, self->i_timelineindex);
}

bool SV_TimelineIndex(CInstance* self, int, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!self) return false;
    // Changes only which timeline is selected. Position, speed, running and loop keep their
    // values, so a script that wants a fresh start must set those as well.
    self->i_timelineindex = RoundedSingle(d);
    return true;
}

bool GV_TimelinePosition(CInstance* self, int, VMValue* out)
{
    return self && Real(out, self->i_timelineposition);
}

bool SV_TimelinePosition(CInstance* self, int, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!self) return false;
    self->i_timelineposition = Single(d);
    return true;
}

bool GV_TimelineSpeed(CInstance* self, int, VMValue* out)
{
    return self && Real(out, self->i_timelinespeed);
}

bool SV_TimelineSpeed(CInstance* self, int, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!self) return false;
    self->i_timelinespeed = Single(d);
    return true;
}

bool GV_TimelineRunning(CInstance* self, int, VMValue* out)
{
    return self && Real(out, self->i_timelinerunning ? 1 : 0);
}

bool SV_TimelineRunning(CInstance* self, int, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!self) return false;
    // Value_Flag decides from the full double, without the narrowing and rounding used for solid,
    // visible and persistent. Do not assume that a fraction such as 0.3 gives the same answer in
    // both groups.
    self->i_timelinerunning = Value_Flag(d);
    return true;
}

bool GV_TimelineLoop(CInstance* self, int, VMValue* out)
{
    return self && Real(out, self->i_timelineloop ? 1 : 0);
}

bool SV_TimelineLoop(CInstance* self, int, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!self) return false;
    self->i_timelineloop = Value_Flag(d);
    return true;
}

// From here on the getters read state that belongs to no instance. They ignore the instance
// argument and so succeed even when it is null.
bool GV_AsyncLoad(CInstance*, int, VMValue* out)
{
    return Real(out, AsyncLoadMap);
}

bool GV_IapData(CInstance*, int, VMValue* out)
{
    return Real(out, IAPDataMap);
}

bool GV_DisplayAA(CInstance*, int, VMValue* out)
{
    return Real(out, GR_DisplayAA());
}

bool GV_DeltaTime(CInstance*, int, VMValue* out)
{
    // Reads the shared DeltaTime at the moment of the call and converts it to a double without
    // scaling it.
    return Real(out, static_cast<double>(DeltaTime));
}

bool GV_WebGLEnabled(CInstance*, int, VMValue* out)
{
    // A fixed answer that does not consult the graphics state.
    return Real(out, 1);
}
} // namespace

// Fills the table by pairing each script name with its getter and setter. The strings are the
// names scripts use, so renaming one breaks the scripts that refer to it. A nullptr setter marks a
// variable that has no write path.
void InitInstanceVariables()
{
    BuiltinVariable_Register("x", GV_X, SV_X);
    BuiltinVariable_Register("y", GV_Y, SV_Y);
    BuiltinVariable_Register("xprevious", GV_XPrevious, SV_XPrevious);
    BuiltinVariable_Register("yprevious", GV_YPrevious, SV_YPrevious);
    BuiltinVariable_Register("xstart", GV_XStart, SV_XStart);
    BuiltinVariable_Register("ystart", GV_YStart, SV_YStart);
    BuiltinVariable_Register("hspeed", GV_HSpeed, SV_HSpeed);
    BuiltinVariable_Register("vspeed", GV_VSpeed, SV_VSpeed);
    BuiltinVariable_Register("direction", GV_Direction, SV_Direction);
    BuiltinVariable_Register("speed", GV_Speed, SV_Speed);
    BuiltinVariable_Register("friction", GV_Friction, SV_Friction);
    BuiltinVariable_Register("gravity", GV_Gravity, SV_Gravity);
    BuiltinVariable_Register("gravity_direction", GV_GravityDirection, SV_GravityDirection);
    BuiltinVariable_Register("object_index", GV_ObjectIndex, nullptr);
    BuiltinVariable_Register("id", GV_Id, nullptr);
    // The one row here whose accessors use the index argument; the other getters and setters in
    // this table leave it unnamed.
    BuiltinVariable_Register("alarm", GV_Alarm, SV_Alarm);
    BuiltinVariable_Register("solid", GV_Solid, SV_Solid);
    BuiltinVariable_Register("visible", GV_Visible, SV_Visible);
    BuiltinVariable_Register("persistent", GV_Persistent, SV_Persistent);
    BuiltinVariable_Register("depth", GV_Depth, SV_Depth);
    BuiltinVariable_Register("bbox_left", GV_BBoxLeft, nullptr);
    BuiltinVariable_Register("bbox_right", GV_BBoxRight, nullptr);
    BuiltinVariable_Register("bbox_top", GV_BBoxTop, nullptr);
    BuiltinVariable_Register("bbox_bottom", GV_BBoxBottom, nullptr);
    BuiltinVariable_Register("sprite_index", GV_SpriteIndex, SV_SpriteIndex);
    BuiltinVariable_Register("image_index", GV_ImageIndex, SV_ImageIndex);
    BuiltinVariable_Register("image_single", GV_ImageSingle, SV_ImageSingle);
    BuiltinVariable_Register("image_number", GV_ImageNumber, nullptr);
    BuiltinVariable_Register("sprite_width", GV_SpriteWidth, nullptr);
    BuiltinVariable_Register("sprite_height", GV_SpriteHeight, nullptr);
    BuiltinVariable_Register("sprite_xoffset", GV_SpriteXOffset, nullptr);
    BuiltinVariable_Register("sprite_yoffset", GV_SpriteYOffset, nullptr);
    BuiltinVariable_Register("image_xscale", GV_ImageXScale, SV_ImageXScale);
    BuiltinVariable_Register("image_yscale", GV_ImageYScale, SV_ImageYScale);
    BuiltinVariable_Register("image_angle", GV_ImageAngle, SV_ImageAngle);
    BuiltinVariable_Register("image_alpha", GV_ImageAlpha, SV_ImageAlpha);
    BuiltinVariable_Register("image_blend", GV_ImageBlend, SV_ImageBlend);
    BuiltinVariable_Register("image_speed", GV_ImageSpeed, SV_ImageSpeed);
    BuiltinVariable_Register("mask_index", GV_MaskIndex, SV_MaskIndex);
    BuiltinVariable_Register("path_index", GV_PathIndex, nullptr);
    BuiltinVariable_Register("path_position", GV_PathPosition, SV_PathPosition);
    BuiltinVariable_Register("path_positionprevious", GV_PathPositionPrevious, SV_PathPositionPrevious);
    BuiltinVariable_Register("path_speed", GV_PathSpeed, SV_PathSpeed);
    BuiltinVariable_Register("path_scale", GV_PathScale, SV_PathScale);
    BuiltinVariable_Register("path_orientation", GV_PathOrientation, SV_PathOrientation);
    BuiltinVariable_Register("path_endaction", GV_PathEndAction, SV_PathEndAction);
    BuiltinVariable_Register("timeline_index", GV_TimelineIndex, SV_TimelineIndex);
    BuiltinVariable_Register("timeline_position", GV_TimelinePosition, SV_TimelinePosition);
    BuiltinVariable_Register("timeline_speed", GV_TimelineSpeed, SV_TimelineSpeed);
    BuiltinVariable_Register("timeline_running", GV_TimelineRunning, SV_TimelineRunning);
    BuiltinVariable_Register("timeline_loop", GV_TimelineLoop, SV_TimelineLoop);
    BuiltinVariable_Register("async_load", GV_AsyncLoad, nullptr);
    BuiltinVariable_Register("iap_data", GV_IapData, nullptr);
    // The physics rows are added by their own function at this point, so they come after iap_data
    // and before display_aa. Moving the call changes the order of registration.
    InitPhysicsVariables();
    BuiltinVariable_Register("display_aa", GV_DisplayAA, nullptr);
    BuiltinVariable_Register("delta_time", GV_DeltaTime, nullptr);
    BuiltinVariable_Register("webgl_enabled", GV_WebGLEnabled, nullptr);
}
