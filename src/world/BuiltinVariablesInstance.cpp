// The instance and physics rows of the built-in variable table: the fields of
// the instance the code runs for.
#include "data/AsyncEvent.h"
#include "runtime/BuiltinArgs.h"
#include "runtime/BuiltinVariable.h"
#include "world/BuiltinVariables.h"
#include "world/Instance.h"
#include "world/StepStages.h"
#include "world/WorldRunState.h"
#include "world/WorldStandIns.h"
#include "world/motion/InstanceMotion.h"

#include <cstdint>

namespace
{
bool Real(VMValue* out, double v)
{
    VMValue_SetReal(out, v);
    return true;
}

// Setters read a number; a value of any other kind is refused.
#define NUMBER_OR_REFUSE(v, d)                                                                               \
    double d;                                                                                                \
    if (!Value_GetNumber(v, &d)) return false

float Single(double d)
{
    return static_cast<float>(d);
}
int RoundedSingle(double d)
{
    return Real_RoundInt32(static_cast<float>(d));
}
bool Flag(double d)
{
    return Real_RoundInt32(d) > 0.5;
}

// A float field read widened and written narrowed, with no side effect.
#define FLOAT_FIELD(NAME, FIELD)                                                                             \
    bool GV_##NAME(CInstance* self, int, VMValue* out)                                                       \
    {                                                                                                        \
        return self && Real(out, self->FIELD);                                                               \
    }                                                                                                        \
    bool SV_##NAME(CInstance* self, int, VMValue* v)                                                         \
    {                                                                                                        \
        NUMBER_OR_REFUSE(v, d);                                                                              \
        if (!self) return false;                                                                             \
        self->FIELD = Single(d);                                                                             \
        return true;                                                                                         \
    }

// A float field stored through a setter method.
#define FLOAT_SETTER(NAME, FIELD, CALL)                                                                      \
    bool GV_##NAME(CInstance* self, int, VMValue* out)                                                       \
    {                                                                                                        \
        return self && Real(out, self->FIELD);                                                               \
    }                                                                                                        \
    bool SV_##NAME(CInstance* self, int, VMValue* v)                                                         \
    {                                                                                                        \
        NUMBER_OR_REFUSE(v, d);                                                                              \
        if (!self) return false;                                                                             \
        float f = Single(d);                                                                                 \
        CALL;                                                                                                \
        return true;                                                                                         \
    }

#define READ_ONLY(NAME, EXPR)                                                                                \
    bool GV_##NAME(CInstance* self, int, VMValue* out)                                                       \
    {                                                                                                        \
        return self && Real(out, (EXPR));                                                                    \
    }

FLOAT_SETTER(X, i_x, self->SetPosition(f, self->i_y))
FLOAT_SETTER(Y, i_y, self->SetPosition(self->i_x, f))
FLOAT_FIELD(XPrevious, i_xprevious)
FLOAT_FIELD(YPrevious, i_yprevious)
FLOAT_FIELD(XStart, i_xstart)
FLOAT_FIELD(YStart, i_ystart)
FLOAT_SETTER(HSpeed, i_hspeed, self->SetHspeed(f))
FLOAT_SETTER(VSpeed, i_vspeed, self->SetVspeed(f))
FLOAT_SETTER(Direction, i_direction, self->SetDirection(f))
FLOAT_SETTER(Speed, i_speed, self->SetSpeed(f))
FLOAT_FIELD(Friction, i_friction)
FLOAT_FIELD(Gravity, i_gravity)
FLOAT_FIELD(GravityDirection, i_gravitydir)
READ_ONLY(ObjectIndex, self->i_objindex)
READ_ONLY(Id, self->i_id)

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
    NUMBER_OR_REFUSE(v, d);
    if (!self) return false;
    self->SetAlarm(AlarmIndex(i), RoundedSingle(d));
    return true;
}

// Solid, visible and persistent: any non-zero rounded value sets the flag.
#define BOOL_NONZERO(NAME, FIELD)                                                                            \
    bool GV_##NAME(CInstance* self, int, VMValue* out)                                                       \
    {                                                                                                        \
        return self && Real(out, self->FIELD ? 1 : 0);                                                       \
    }                                                                                                        \
    bool SV_##NAME(CInstance* self, int, VMValue* v)                                                         \
    {                                                                                                        \
        NUMBER_OR_REFUSE(v, d);                                                                              \
        if (!self) return false;                                                                             \
        self->FIELD = RoundedSingle(d) != 0;                                                                 \
        return true;                                                                                         \
    }
BOOL_NONZERO(Solid, i_solid)
BOOL_NONZERO(Visible, i_visible)
BOOL_NONZERO(Persistent, i_persistent)

bool GV_Depth(CInstance* self, int, VMValue* out)
{
    return self && Real(out, self->i_depth);
}
bool SV_Depth(CInstance* self, int, VMValue* v)
{
    NUMBER_OR_REFUSE(v, d);
    if (!self) return false;
    float f = Single(d);
    if (f == self->i_depth) return true;
    self->i_depth = f;
    DepthChangedList.Add(self);
    return true;
}

READ_ONLY(BBoxLeft, self->GetBBox().left)
READ_ONLY(BBoxRight, self->GetBBox().right)
READ_ONLY(BBoxTop, self->GetBBox().top)
READ_ONLY(BBoxBottom, self->GetBBox().bottom)

bool GV_SpriteIndex(CInstance* self, int, VMValue* out)
{
    return self && Real(out, self->i_spriteindex);
}
bool SV_SpriteIndex(CInstance* self, int, VMValue* v)
{
    NUMBER_OR_REFUSE(v, d);
    if (!self) return false;
    self->SetSpriteIndex(RoundedSingle(d));
    return true;
}

FLOAT_FIELD(ImageIndex, i_imageindex)

bool GV_ImageSingle(CInstance* self, int, VMValue* out)
{
    return self && Real(out, self->i_imagespeed != 0 ? -1.0 : static_cast<double>(self->i_imageindex));
}
bool SV_ImageSingle(CInstance* self, int, VMValue* v)
{
    NUMBER_OR_REFUSE(v, d);
    if (!self) return false;
    if (d < 0)
        self->i_imagespeed = 1;
    else
    {
        self->i_imageindex = Single(d);
        self->i_imagespeed = 0;
    }
    return true;
}

READ_ONLY(ImageNumber, self->GetImageNumber())

double SpriteMeasure(const CInstance* self, int which)
{
    SpriteShape s;
    if (!Sprite_GetShape(self->i_spriteindex, &s)) return 0;
    switch (which)
    {
    case 0:
        return static_cast<double>(static_cast<float>(s.width)) * self->i_imagescalex;
    case 1:
        return static_cast<double>(static_cast<float>(s.height)) * self->i_imagescaley;
    case 2:
        return static_cast<double>(static_cast<float>(s.xorigin)) * self->i_imagescalex;
    default:
        return static_cast<double>(static_cast<float>(s.yorigin)) * self->i_imagescaley;
    }
}
READ_ONLY(SpriteWidth, SpriteMeasure(self, 0))
READ_ONLY(SpriteHeight, SpriteMeasure(self, 1))
READ_ONLY(SpriteXOffset, SpriteMeasure(self, 2))
READ_ONLY(SpriteYOffset, SpriteMeasure(self, 3))

FLOAT_SETTER(ImageXScale, i_imagescalex, self->SetImageXScale(f))
FLOAT_SETTER(ImageYScale, i_imagescaley, self->SetImageYScale(f))
FLOAT_SETTER(ImageAngle, i_imageangle, self->SetImageAngle(f))
FLOAT_FIELD(ImageAlpha, i_imagealpha)

bool GV_ImageBlend(CInstance* self, int, VMValue* out)
{
    return self && Real(out, static_cast<uint32_t>(self->i_imageblend));
}
bool SV_ImageBlend(CInstance* self, int, VMValue* v)
{
    NUMBER_OR_REFUSE(v, d);
    if (!self) return false;
    self->i_imageblend = RoundedSingle(d);
    return true;
}

FLOAT_FIELD(ImageSpeed, i_imagespeed)

bool GV_MaskIndex(CInstance* self, int, VMValue* out)
{
    return self && Real(out, self->i_maskindex);
}
bool SV_MaskIndex(CInstance* self, int, VMValue* v)
{
    NUMBER_OR_REFUSE(v, d);
    if (!self) return false;
    self->SetMaskIndex(RoundedSingle(d));
    return true;
}

READ_ONLY(PathIndex, self->i_pathindex)
FLOAT_SETTER(PathPosition, i_pathposition, self->SetPathPosition(f))
FLOAT_SETTER(PathPositionPrevious, i_pathpositionprevious, self->SetPathPositionPrevious(f))
FLOAT_SETTER(PathSpeed, i_pathspeed, self->SetPathSpeed(f))
FLOAT_FIELD(PathScale, i_pathscale)
FLOAT_FIELD(PathOrientation, i_pathorientation)

bool GV_PathEndAction(CInstance* self, int, VMValue* out)
{
    return self && Real(out, self->i_pathend);
}
bool SV_PathEndAction(CInstance* self, int, VMValue* v)
{
    NUMBER_OR_REFUSE(v, d);
    if (!self) return false;
    self->i_pathend = RoundedSingle(d);
    return true;
}

bool GV_TimelineIndex(CInstance* self, int, VMValue* out)
{
    return self && Real(out, self->i_timelineindex);
}
bool SV_TimelineIndex(CInstance* self, int, VMValue* v)
{
    NUMBER_OR_REFUSE(v, d);
    if (!self) return false;
    self->i_timelineindex = RoundedSingle(d);
    return true;
}

FLOAT_FIELD(TimelinePosition, i_timelineposition)
FLOAT_FIELD(TimelineSpeed, i_timelinespeed)

#define FLAG_FIELD(NAME, FIELD)                                                                              \
    bool GV_##NAME(CInstance* self, int, VMValue* out)                                                       \
    {                                                                                                        \
        return self && Real(out, self->FIELD ? 1 : 0);                                                       \
    }                                                                                                        \
    bool SV_##NAME(CInstance* self, int, VMValue* v)                                                         \
    {                                                                                                        \
        NUMBER_OR_REFUSE(v, d);                                                                              \
        if (!self) return false;                                                                             \
        self->FIELD = Flag(d);                                                                               \
        return true;                                                                                         \
    }
FLAG_FIELD(TimelineRunning, i_timelinerunning)
FLAG_FIELD(TimelineLoop, i_timelineloop)

bool GV_AsyncLoad(CInstance*, int, VMValue* out)
{
    return Real(out, AsyncLoadMap);
}
bool GV_IapData(CInstance*, int, VMValue* out)
{
    return Real(out, -1);
}

// Physics bodies arrive with the physics world: until then every physics
// variable is a failed access.
bool GV_Physics(CInstance*, int, VMValue*)
{
    return false;
}
bool SV_Physics(CInstance*, int, VMValue*)
{
    return false;
}

bool GV_DisplayAA(CInstance*, int, VMValue* out)
{
    return Real(out, GR_DisplayAA());
}
bool GV_DeltaTime(CInstance*, int, VMValue* out)
{
    return Real(out, static_cast<double>(DeltaTime));
}
bool GV_WebGLEnabled(CInstance*, int, VMValue* out)
{
    return Real(out, 1);
}
} // namespace

#define RW(name, NAME) BuiltinVariable_Register(name, GV_##NAME, SV_##NAME)
#define RO(name, NAME) BuiltinVariable_Register(name, GV_##NAME, nullptr)

void InitInstanceVariables()
{
    RW("x", X);
    RW("y", Y);
    RW("xprevious", XPrevious);
    RW("yprevious", YPrevious);
    RW("xstart", XStart);
    RW("ystart", YStart);
    RW("hspeed", HSpeed);
    RW("vspeed", VSpeed);
    RW("direction", Direction);
    RW("speed", Speed);
    RW("friction", Friction);
    RW("gravity", Gravity);
    RW("gravity_direction", GravityDirection);
    RO("object_index", ObjectIndex);
    RO("id", Id);
    RW("alarm", Alarm);
    RW("solid", Solid);
    RW("visible", Visible);
    RW("persistent", Persistent);
    RW("depth", Depth);
    RO("bbox_left", BBoxLeft);
    RO("bbox_right", BBoxRight);
    RO("bbox_top", BBoxTop);
    RO("bbox_bottom", BBoxBottom);
    RW("sprite_index", SpriteIndex);
    RW("image_index", ImageIndex);
    RW("image_single", ImageSingle);
    RO("image_number", ImageNumber);
    RO("sprite_width", SpriteWidth);
    RO("sprite_height", SpriteHeight);
    RO("sprite_xoffset", SpriteXOffset);
    RO("sprite_yoffset", SpriteYOffset);
    RW("image_xscale", ImageXScale);
    RW("image_yscale", ImageYScale);
    RW("image_angle", ImageAngle);
    RW("image_alpha", ImageAlpha);
    RW("image_blend", ImageBlend);
    RW("image_speed", ImageSpeed);
    RW("mask_index", MaskIndex);
    RO("path_index", PathIndex);
    RW("path_position", PathPosition);
    RW("path_positionprevious", PathPositionPrevious);
    RW("path_speed", PathSpeed);
    RW("path_scale", PathScale);
    RW("path_orientation", PathOrientation);
    RW("path_endaction", PathEndAction);
    RW("timeline_index", TimelineIndex);
    RW("timeline_position", TimelinePosition);
    RW("timeline_speed", TimelineSpeed);
    RW("timeline_running", TimelineRunning);
    RW("timeline_loop", TimelineLoop);
    RO("async_load", AsyncLoad);
    RO("iap_data", IapData);
    for (const char* name :
         {"phy_rotation", "phy_position_x", "phy_position_y", "phy_angular_velocity", "phy_linear_velocity_x",
          "phy_linear_velocity_y", "phy_speed_x", "phy_speed_y", "phy_angular_damping", "phy_linear_damping",
          "phy_bullet", "phy_fixed_rotation", "phy_active"})
        RW(name, Physics);
    for (const char* name :
         {"phy_mass", "phy_inertia", "phy_com_x", "phy_com_y", "phy_speed", "phy_dynamic", "phy_kinematic",
          "phy_sleeping", "phy_position_xprevious", "phy_position_yprevious", "phy_collision_points",
          "phy_collision_x", "phy_collision_y", "phy_col_normal_x", "phy_col_normal_y"})
        RO(name, Physics);
    RO("display_aa", DisplayAA);
    RO("delta_time", DeltaTime);
    RO("webgl_enabled", WebGLEnabled);
}
