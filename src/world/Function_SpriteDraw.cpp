// The sprite and background drawing rows of the graphics module: draw_self, the
// draw_sprite family and the draw_background family.
#include "assets/Background.h"
#include "assets/Sprite.h"
#include "render/DrawState.h"
#include "runtime/BuiltinArgs.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/RuntimeError.h"
#include "world/Instance.h"
#include "world/Room.h"
#include "world/RoomTransition.h"
#include "world/SkeletonHooks.h"

#include <cmath>
#include <iterator>

namespace
{
// The stretched, part and tiled forms that take no colour argument pass this, all three 8-bit
// channels at 255, together with DrawAlpha(). draw_sprite_pos does not use it and passes
// 0xFFFFFFFF instead.
constexpr uint32_t WHITE = 0xFFFFFF;

// The drawing alpha is read at the moment of the call, so a change between two draws shows in the
// second. The _ext and general forms take alpha from their last argument and never come here.
float DrawAlpha()
{
    return static_cast<float>(GR_Draw_Get_Alpha());
}

// Rounds the image index down, so 2.9 gives frame 2 and -0.5 gives -1; nothing here wraps the
// result to the sprite's frame count. A null self gives frame 0, which lets the sprite functions
// run without an instance.
int SelfFrame(const CInstance* self)
{
    return self != nullptr ? static_cast<int>(std::floor(self->i_imageindex)) : 0;
}

// The step the family shares: the sprite, and a negative frame replaced by self's image.
const CSprite* CheckArgs(CInstance* self, const VMValue* args, int* frame)
{
    // Rounding down comes before the sign test, so -0.25 becomes -1 and selects self's image,
    // while 3.7 becomes 3. As a float the literal 2147483647.0f is really 2147483648, because
    // float cannot hold the int maximum. Values from there up, and NaN, which fails both
    // comparisons, take the int maximum without reaching the cast, whose result would be undefined
    // for them.
    const float f = std::floor(Arg_ReadFloat(args, 1));
    *frame = f < 0 ? SelfFrame(self) : (f < 2147483647.0f ? static_cast<int>(f) : 2147483647);
    // The frame is already written when the lookup runs, so it is set even for a missing sprite. A
    // null return means the error has been reported, and callers only have to skip the draw.
    const CSprite* s = Sprite_Get(Arg_ReadInt32(args, 0));
    if (s == nullptr) ReportRuntimeError("Trying to draw non-existing sprite.");
    return s;
}

// The vector and skeleton refusals of the part and general forms.
bool Unsupported(const CSprite* s, const char* name)
{
    // Returns true once it has reported, so a caller must then return without drawing; other kinds
    // pass with no message. It reads s->kind straight away, so callers test for null first.
    if (s->kind == SPRITE_VECTOR)
        ReportRuntimeError("%s: not supported for vector sprites", name);
    else if (s->kind == SPRITE_SKELETON)
        ReportRuntimeError("%s: not supported for skeleton based sprites", name);
    else
        return false;
    return true;
}

// Gives the tiled draws their width and height. Without a current room both become 0 instead of
// staying unset, and the tiled draw is still called with them.
void RoomSize(float* w, float* h)
{
    *w = CurrentRoom != nullptr ? static_cast<float>(CurrentRoom->width) : 0;
    *h = CurrentRoom != nullptr ? static_cast<float>(CurrentRoom->height) : 0;
}

void F_DrawSelf(VMValue*, CInstance* self, CInstance*, int, VMValue*)
{
    // A null self ends quietly, while a sprite index that finds nothing is a run-time error. The
    // test must stay first because the next line reads self.
    if (self == nullptr) return;
    const CSprite* s = Sprite_Get(self->i_spriteindex);
    if (s == nullptr)
    {
        ReportRuntimeError("Trying to draw non-existing sprite.");
        return;
    }
    // The hook receives the instance itself, so position and the other drawing values are not
    // passed separately as in the functions below.
    WorldSkeleton_DrawOwn(self, s, SelfFrame(self));
}

void F_DrawSprite(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    int frame;
    // Declaring s in the condition skips the draw for a missing sprite. frame needs no initial
    // value, since CheckArgs writes it on every path.
    if (const CSprite* s = CheckArgs(self, args, &frame))
        s->DrawSimple(frame, Arg_ReadFloat(args, 2), Arg_ReadFloat(args, 3));
}

void F_DrawSpriteExt(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    int frame;
    // There is no Unsupported test here, so vector and skeleton sprites reach Draw too. Alpha is
    // argument 8, not the current drawing alpha.
    if (const CSprite* s = CheckArgs(self, args, &frame))
        s->Draw(frame, Arg_ReadFloat(args, 2), Arg_ReadFloat(args, 3), Arg_ReadFloat(args, 4),
                Arg_ReadFloat(args, 5), Arg_ReadFloat(args, 6), Arg_ReadColour(args, 7),
                Arg_ReadFloat(args, 8));
}

// Does not go through CheckArgs: the frame is read directly as an integer, so a negative one is
// passed on as it is instead of being replaced by self's image.
void F_DrawSpritePos(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    const CSprite* s = Sprite_Get(Arg_ReadInt32(args, 0));
    if (s == nullptr)
    {
        ReportRuntimeError("Trying to draw non-existing sprite.");
        return;
    }
    if (Unsupported(s, "draw_sprite_pos")) return;
    // Arguments 2 to 9 go through in order as eight floats. The script form has no colour, so a
    // constant fills that slot, and alpha is argument 10.
    s->DrawPos(Arg_ReadInt32(args, 1), Arg_ReadFloat(args, 2), Arg_ReadFloat(args, 3), Arg_ReadFloat(args, 4),
               Arg_ReadFloat(args, 5), Arg_ReadFloat(args, 6), Arg_ReadFloat(args, 7), Arg_ReadFloat(args, 8),
               Arg_ReadFloat(args, 9), 0xFFFFFFFFu, Arg_ReadFloat(args, 10));
}

void F_DrawSpritePart(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    int frame;
    const CSprite* s = CheckArgs(self, args, &frame);
    // The order of the two tests matters: a null sprite stops the expression before Unsupported
    // reads its kind. In both cases the error is already out.
    if (s == nullptr || Unsupported(s, "draw_sprite_part")) return;
    // The fixed 1, 1, WHITE and DrawAlpha() fill the same slots that draw_sprite_part_ext takes
    // from arguments 8 to 11.
    s->DrawPart(frame, Arg_ReadFloat(args, 2), Arg_ReadFloat(args, 3), Arg_ReadFloat(args, 4),
                Arg_ReadFloat(args, 5), Arg_ReadFloat(args, 6), Arg_ReadFloat(args, 7), 1, 1, WHITE,
                DrawAlpha());
}

void F_DrawSpritePartExt(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    int frame;
    const CSprite* s = CheckArgs(self, args, &frame);
    if (s == nullptr || Unsupported(s, "draw_sprite_part_ext")) return;
    s->DrawPart(frame, Arg_ReadFloat(args, 2), Arg_ReadFloat(args, 3), Arg_ReadFloat(args, 4),
                Arg_ReadFloat(args, 5), Arg_ReadFloat(args, 6), Arg_ReadFloat(args, 7),
                Arg_ReadFloat(args, 8), Arg_ReadFloat(args, 9), Arg_ReadColour(args, 10),
                Arg_ReadFloat(args, 11));
}

void F_DrawSpriteGeneral(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    int frame;
    const CSprite* s = CheckArgs(self, args, &frame);
    if (s == nullptr || Unsupported(s, "draw_sprite_general")) return;
    // Nine floats come from arguments 2 to 10, four colours from 11 to 14 and alpha from 15. That
    // makes 16 with the sprite and frame, as the table says.
    s->DrawGeneral(frame, Arg_ReadFloat(args, 2), Arg_ReadFloat(args, 3), Arg_ReadFloat(args, 4),
                   Arg_ReadFloat(args, 5), Arg_ReadFloat(args, 6), Arg_ReadFloat(args, 7),
                   Arg_ReadFloat(args, 8), Arg_ReadFloat(args, 9), Arg_ReadFloat(args, 10),
                   Arg_ReadColour(args, 11), Arg_ReadColour(args, 12), Arg_ReadColour(args, 13),
                   Arg_ReadColour(args, 14), Arg_ReadFloat(args, 15));
}

void F_DrawSpriteStretched(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    int frame;
    // Stretching has no Unsupported test either; only the part, general and pos forms refuse
    // vector and skeleton sprites.
    if (const CSprite* s = CheckArgs(self, args, &frame))
        s->DrawStretched(frame, Arg_ReadFloat(args, 2), Arg_ReadFloat(args, 3), Arg_ReadFloat(args, 4),
                         Arg_ReadFloat(args, 5), WHITE, DrawAlpha());
}

void F_DrawSpriteStretchedExt(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    int frame;
    if (const CSprite* s = CheckArgs(self, args, &frame))
        s->DrawStretched(frame, Arg_ReadFloat(args, 2), Arg_ReadFloat(args, 3), Arg_ReadFloat(args, 4),
                         Arg_ReadFloat(args, 5), Arg_ReadColour(args, 6), Arg_ReadFloat(args, 7));
}

void F_DrawSpriteTiled(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    int frame;
    float w, h;
    // The room's size is read anew for each draw, so a room change takes effect at the next call.
    RoomSize(&w, &h);
    if (const CSprite* s = CheckArgs(self, args, &frame))
        s->DrawTiled(frame, Arg_ReadFloat(args, 2), Arg_ReadFloat(args, 3), 1, 1, true, true, 0, 0, w, h,
                     WHITE, DrawAlpha());
}

void F_DrawSpriteTiledExt(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    int frame;
    float w, h;
    RoomSize(&w, &h);
    // Arguments 4 and 5 replace the 1, 1 of the plain form, and colour and alpha follow at 6 and
    // 7. The room's size is used as before.
    if (const CSprite* s = CheckArgs(self, args, &frame))
        s->DrawTiled(frame, Arg_ReadFloat(args, 2), Arg_ReadFloat(args, 3), Arg_ReadFloat(args, 4),
                     Arg_ReadFloat(args, 5), true, true, 0, 0, w, h, Arg_ReadColour(args, 6),
                     Arg_ReadFloat(args, 7));
}

// The functions here ignore the argument count they are given, so the number in a row must cover
// the highest index its function reads: draw_sprite_ext reads up to args[8] and lists 9. Change
// the two together.
const BuiltinRow SpriteDrawRows[] = {
    {"draw_self", F_DrawSelf, 0},
    {"draw_sprite", F_DrawSprite, 4},
    {"draw_sprite_ext", F_DrawSpriteExt, 9},
    {"draw_sprite_pos", F_DrawSpritePos, 11},
    {"draw_sprite_part", F_DrawSpritePart, 8},
    {"draw_sprite_part_ext", F_DrawSpritePartExt, 12},
    {"draw_sprite_general", F_DrawSpriteGeneral, 16},
    {"draw_sprite_stretched", F_DrawSpriteStretched, 6},
    {"draw_sprite_stretched_ext", F_DrawSpriteStretchedExt, 8},
    {"draw_sprite_tiled", F_DrawSpriteTiled, 4},
    {"draw_sprite_tiled_ext", F_DrawSpriteTiledExt, 8},
};
// Stops the build when a row is added or lost without the count being updated.
static_assert(std::size(SpriteDrawRows) == 11);

// The background counterpart of CheckArgs, without a frame, so each later argument sits one place
// earlier than in the matching sprite function. It reports a missing background itself, and null
// tells the caller to skip the draw.
const CBackground* Back(const VMValue* args)
{
    const CBackground* b = Background_Get(Arg_ReadRoundInt32(args, 0));
    if (b == nullptr) ReportRuntimeError("Trying to draw non-existing background.");
    return b;
}

void F_DrawBackground(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (const CBackground* b = Back(args)) b->Draw(Arg_ReadFloat(args, 1), Arg_ReadFloat(args, 2));
}
void F_DrawBackgroundExt(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (const CBackground* b = Back(args))
        b->DrawExt(Arg_ReadFloat(args, 1), Arg_ReadFloat(args, 2), Arg_ReadFloat(args, 3),
                   Arg_ReadFloat(args, 4), Arg_ReadFloat(args, 5), Arg_ReadColour(args, 6),
                   Arg_ReadFloat(args, 7));
}
void F_DrawBackgroundStretched(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    // Colour and alpha are filled in here; the _ext form below reads them from arguments 5 and 6.
    if (const CBackground* b = Back(args))
        b->DrawStretched(Arg_ReadFloat(args, 1), Arg_ReadFloat(args, 2), Arg_ReadFloat(args, 3),
                         Arg_ReadFloat(args, 4), WHITE, DrawAlpha());
}
void F_DrawBackgroundStretchedExt(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (const CBackground* b = Back(args))
        b->DrawStretched(Arg_ReadFloat(args, 1), Arg_ReadFloat(args, 2), Arg_ReadFloat(args, 3),
                         Arg_ReadFloat(args, 4), Arg_ReadColour(args, 5), Arg_ReadFloat(args, 6));
}
void F_DrawBackgroundPart(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (const CBackground* b = Back(args))
        b->DrawPart(Arg_ReadFloat(args, 1), Arg_ReadFloat(args, 2), Arg_ReadFloat(args, 3),
                    Arg_ReadFloat(args, 4), Arg_ReadFloat(args, 5), Arg_ReadFloat(args, 6), 1, 1, WHITE,
                    DrawAlpha());
}
void F_DrawBackgroundPartExt(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    // The last six slots hold the same kind of values as in draw_sprite_part_ext, with every index
    // one lower: colour at 9 instead of 10, alpha at 10 instead of 11.
    if (const CBackground* b = Back(args))
        b->DrawPart(Arg_ReadFloat(args, 1), Arg_ReadFloat(args, 2), Arg_ReadFloat(args, 3),
                    Arg_ReadFloat(args, 4), Arg_ReadFloat(args, 5), Arg_ReadFloat(args, 6),
                    Arg_ReadFloat(args, 7), Arg_ReadFloat(args, 8), Arg_ReadColour(args, 9),
                    Arg_ReadFloat(args, 10));
}
void F_DrawBackgroundGeneral(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    // Nine floats, four colours and the alpha fill arguments 1 to 14, which with the background
    // itself makes the 15 of the table.
    if (const CBackground* b = Back(args))
        b->DrawGeneral(Arg_ReadFloat(args, 1), Arg_ReadFloat(args, 2), Arg_ReadFloat(args, 3),
                       Arg_ReadFloat(args, 4), Arg_ReadFloat(args, 5), Arg_ReadFloat(args, 6),
                       Arg_ReadFloat(args, 7), Arg_ReadFloat(args, 8), Arg_ReadFloat(args, 9),
                       Arg_ReadColour(args, 10), Arg_ReadColour(args, 11), Arg_ReadColour(args, 12),
                       Arg_ReadColour(args, 13), Arg_ReadFloat(args, 14));
}
void F_DrawBackgroundTiled(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    float w, h;
    RoomSize(&w, &h);
    // Uses the same fixed values and room size as draw_sprite_tiled, so both kinds of resource
    // tile over the same extent.
    if (const CBackground* b = Back(args))
        b->DrawTiled(Arg_ReadFloat(args, 1), Arg_ReadFloat(args, 2), 1, 1, true, true, 0, 0, w, h, WHITE,
                     DrawAlpha());
}
void F_DrawBackgroundTiledExt(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    float w, h;
    RoomSize(&w, &h);
    if (const CBackground* b = Back(args))
        b->DrawTiled(Arg_ReadFloat(args, 1), Arg_ReadFloat(args, 2), Arg_ReadFloat(args, 3),
                     Arg_ReadFloat(args, 4), true, true, 0, 0, w, h, Arg_ReadColour(args, 5),
                     Arg_ReadFloat(args, 6));
}

// As in the sprite table, each number is one more than the highest argument index read;
// draw_background_general stops at args[14] and lists 15.
const BuiltinRow BackgroundDrawRows[] = {
    {"draw_background", F_DrawBackground, 3},
    {"draw_background_ext", F_DrawBackgroundExt, 8},
    {"draw_background_stretched", F_DrawBackgroundStretched, 5},
    {"draw_background_stretched_ext", F_DrawBackgroundStretchedExt, 7},
    {"draw_background_part", F_DrawBackgroundPart, 7},
    {"draw_background_part_ext", F_DrawBackgroundPartExt, 11},
    {"draw_background_general", F_DrawBackgroundGeneral, 15},
    {"draw_background_tiled", F_DrawBackgroundTiled, 3},
    {"draw_background_tiled_ext", F_DrawBackgroundTiledExt, 7},
};
static_assert(std::size(BackgroundDrawRows) == 9);
} // namespace

// The graphics module registers these at the sprites' and backgrounds' places of its order.
void InitSpriteDrawFunctions()
{
    BuiltinFunction_RegisterRows(SpriteDrawRows);
}

// Kept apart from InitSpriteDrawFunctions so that the caller can register other rows between the
// two groups.
void InitBackgroundDrawFunctions()
{
    BuiltinFunction_RegisterRows(BackgroundDrawRows);
}
