// The sprite and background rows of the resource module, then its sound rows
// (InitSpriteResourceFunctions). Each routine checks its arguments, calls the sprite or
// background table and turns the outcome into a result or a run-time error.
#include "assets/Background.h"
#include "assets/Sprite.h"
#include "base/Console.h"
#include "base/MemoryManager.h"
#include "render/Graphics.h"
#include "render/ImageCodec.h"
#include "runtime/BuiltinArgs.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/RuntimeError.h"
#include "runtime/Value.h"
#include "world/Instance.h"
#include "world/Room.h"
#include "world/RoomTransition.h"
#include "assets/ImageGrab.h"

#include <iterator>
#include <vector>

namespace
{

// Every instance of the current room with this sprite gets a new box at its next test.
void Sprite_MarkInstancesDirty(int sprite)
{
    // Without a room there are no lists to walk, and the sprite change itself stands.
    if (CurrentRoom == nullptr) return;
    // Deactivated instances are included because they keep their sprite index; if they were left
    // out, they could come back with a box computed from the old sprite data. Only the flag is set
    // here, so the cost is one pass over both lists for each change.
    for (RoomInstanceList* list : {&CurrentRoom->active, &CurrentRoom->deactivated})
        for (CInstance* inst = list->first; inst != nullptr; inst = inst->i_next)
            if (inst->i_spriteindex == sprite) inst->i_bboxdirty = true;
}

// A sprite property as a real, -1 when the index holds none.
template <class Get> void SpriteProperty(VMValue* result, const VMValue* args, Get get)
{
    // The getter runs only when the lookup succeeded, so the small lambdas below need no null
    // test. A -1 can also be a real value, for example an origin set to -1 by sprite_set_offset,
    // so it does not prove that the sprite is missing; sprite_exists does.
    const CSprite* s = Sprite_Get(Arg_ReadRoundInt32(args, 0));
    VMValue_SetReal(result, s != nullptr ? double(get(*s)) : -1.0);
}

// The same scheme for backgrounds: the getter's int or flag is widened to double, and an index
// without a background gives -1 with no run-time error.
template <class Get> void BackgroundProperty(VMValue* result, const VMValue* args, Get get)
{
    const CBackground* b = Background_Get(Arg_ReadRoundInt32(args, 0));
    VMValue_SetReal(result, b != nullptr ? double(get(*b)) : -1.0);
}

void F_SpriteExists(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, Sprite_Exists(Arg_ReadRoundInt32(args, 0)) ? 1 : 0);
}
void F_SpriteGetName(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // The index goes straight to the table function, with no existence test and no error raised
    // here.
    VMValue_SetString(result, Sprite_GetName(Arg_ReadRoundInt32(args, 0)));
}
void F_SpriteGetNumber(VMValue* r, CInstance*, CInstance*, int, VMValue* a)
{
    SpriteProperty(r, a, [](const CSprite& s) { return s.frameCount; });
}
void F_SpriteGetWidth(VMValue* r, CInstance*, CInstance*, int, VMValue* a)
{
    SpriteProperty(r, a, [](const CSprite& s) { return s.width; });
}
void F_SpriteGetHeight(VMValue* r, CInstance*, CInstance*, int, VMValue* a)
{
    SpriteProperty(r, a, [](const CSprite& s) { return s.height; });
}
void F_SpriteGetTransparent(VMValue* r, CInstance*, CInstance*, int, VMValue* a)
{
    // Flags are returned as 1 or 0, so a script can tell a cleared flag from the -1 of a missing
    // sprite.
    SpriteProperty(r, a, [](const CSprite& s) { return s.transparent ? 1 : 0; });
}
void F_SpriteGetSmooth(VMValue* r, CInstance*, CInstance*, int, VMValue* a)
{
    SpriteProperty(r, a, [](const CSprite& s) { return s.smooth ? 1 : 0; });
}
void F_SpriteGetPreload(VMValue* r, CInstance*, CInstance*, int, VMValue* a)
{
    SpriteProperty(r, a, [](const CSprite& s) { return s.preload ? 1 : 0; });
}
void F_SpriteGetXoffset(VMValue* r, CInstance*, CInstance*, int, VMValue* a)
{
    SpriteProperty(r, a, [](const CSprite& s) { return s.xOrigin; });
}
void F_SpriteGetYoffset(VMValue* r, CInstance*, CInstance*, int, VMValue* a)
{
    SpriteProperty(r, a, [](const CSprite& s) { return s.yOrigin; });
}
void F_SpriteGetBboxMode(VMValue* r, CInstance*, CInstance*, int, VMValue* a)
{
    SpriteProperty(r, a, [](const CSprite& s) { return s.bboxMode; });
}
void F_SpriteGetBboxLeft(VMValue* r, CInstance*, CInstance*, int, VMValue* a)
{
    SpriteProperty(r, a, [](const CSprite& s) { return s.bboxLeft; });
}
void F_SpriteGetBboxRight(VMValue* r, CInstance*, CInstance*, int, VMValue* a)
{
    SpriteProperty(r, a, [](const CSprite& s) { return s.bboxRight; });
}
void F_SpriteGetBboxTop(VMValue* r, CInstance*, CInstance*, int, VMValue* a)
{
    SpriteProperty(r, a, [](const CSprite& s) { return s.bboxTop; });
}
void F_SpriteGetBboxBottom(VMValue* r, CInstance*, CInstance*, int, VMValue* a)
{
    SpriteProperty(r, a, [](const CSprite& s) { return s.bboxBottom; });
}
void F_SpriteGetPrecise(VMValue* r, CInstance*, CInstance*, int, VMValue* a)
{
    SpriteProperty(r, a, [](const CSprite& s) { return s.precise ? 1 : 0; });
}

void F_SpriteCollisionMask(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    CSprite* s = Sprite_Get(Arg_ReadRoundInt32(args, 0));
    if (s == nullptr)
    {
        ReportRuntimeError("Trying to save non-existing sprite bitmap.");
        return;
    }
    // Anything but a bitmap sprite is refused here, skeleton sprites included, although the
    // message speaks of vector sprites.
    if (s->kind != SPRITE_BITMAP)
    {
        ReportRuntimeError("sprite_collision_mask: not supported for vector sprites");
        return;
    }
    // The sprite is made precise before the masks are built, and this holds whatever mode the
    // arguments ask for.
    s->precise = true;
    // Argument 1 is a flag, 2 a number, 3 to 6 form the braced group of four, and 7 and 8 come
    // last; together with the sprite they make up the nine of the table.
    s->CreateCollisionMask(Arg_ReadFlagAbove(args, 1), Arg_ReadRoundInt32(args, 2),
                           {Arg_ReadRoundInt32(args, 3), Arg_ReadRoundInt32(args, 4),
                            Arg_ReadRoundInt32(args, 5), Arg_ReadRoundInt32(args, 6)},
                           Arg_ReadRoundInt32(args, 7), Arg_ReadRoundInt32(args, 8));
    // Comes last, so that instances are marked once the new masks are in place.
    Sprite_MarkInstancesDirty(Arg_ReadRoundInt32(args, 0));
}

// Accepts the call and does nothing: arguments are not read and the result is left as the caller
// set it. Four names in the table share it.
void F_CacheStub(VMValue*, CInstance*, CInstance*, int, VMValue*) {}

void F_SpriteSetOffset(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    const int index = Arg_ReadRoundInt32(args, 0);
    CSprite* s = Sprite_Get(index);
    // The sprite_set functions ignore a missing sprite without a message, unlike
    // sprite_collision_mask above.
    if (s == nullptr) return;
    s->xOrigin = Arg_ReadRoundInt32(args, 1);
    s->yOrigin = Arg_ReadRoundInt32(args, 2);
    // The radius has to follow the origin: it is recomputed after both coordinates are stored,
    // otherwise it would still match the old origin. Marking the instances then makes their boxes
    // follow too.
    s->ComputeBoundingRadius();
    Sprite_MarkInstancesDirty(index);
}
void F_SpriteSetBboxMode(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    const int index = Arg_ReadRoundInt32(args, 0);
    CSprite* s = Sprite_Get(index);
    if (s == nullptr) return;
    s->SetBoundingBoxMode(Arg_ReadRoundInt32(args, 1));
    // Changing the mode can change the box every instance derives from the sprite, so those using
    // it are marked as after an origin change.
    Sprite_MarkInstancesDirty(index);
}
void F_SpriteSetBbox(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    const int index = Arg_ReadRoundInt32(args, 0);
    CSprite* s = Sprite_Get(index);
    if (s == nullptr) return;
    // Arguments 1 to 4 are passed in script order, without a check here that they lie inside the
    // sprite or that they are ordered.
    s->SetBoundingBox(Arg_ReadRoundInt32(args, 1), Arg_ReadRoundInt32(args, 2), Arg_ReadRoundInt32(args, 3),
                      Arg_ReadRoundInt32(args, 4));
    Sprite_MarkInstancesDirty(index);
}
void F_SpriteSetPrecise(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    const int index = Arg_ReadRoundInt32(args, 0);
    CSprite* s = Sprite_Get(index);
    if (s == nullptr) return;
    const bool flag = Arg_ReadFlag(args, 1);
    // Turning precision on needs masks, and a vector sprite may have none yet, so that one case is
    // refused before anything changes. Turning it off is allowed for every kind.
    if (flag && s->kind == SPRITE_VECTOR && !s->masksBuilt)
    {
        ReportRuntimeError("sprite_set_precise: can't set precise collision on vector sprite with no "
                           "collision masks generated");
        return;
    }
    s->SetPrecise(flag);
    Sprite_MarkInstancesDirty(index);
}

void F_SpriteSetAlphaFromSprite(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    CSprite* d = Sprite_Get(Arg_ReadRoundInt32(args, 0));
    const CSprite* s = Sprite_Get(Arg_ReadRoundInt32(args, 1));
    // If either sprite is missing the call does nothing and says nothing; the messages below are
    // for existing sprites of the wrong kind. The destination is tested first, so when both are
    // unsuitable only its message appears.
    if (d == nullptr || s == nullptr) return;
    if (d->kind != SPRITE_BITMAP)
    {
        ReportRuntimeError("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to "
                           "change is a vector sprite");
        return;
    }
    if (s->kind != SPRITE_BITMAP)
    {
        ReportRuntimeError(
            "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive "
            "transparency from is a vector sprite");
        return;
    }
    d->SetAlphaFromSprite(*s);
}

void F_SpriteAdd(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    const char* file = Arg_GetString(args, 0);
    // Two argument lists are told apart by length. With eight arguments all values come from the
    // script; in the shorter list the third and sixth parameters of Sprite_Add are fixed to false
    // and the later indices move down. The last two numbers are therefore arguments 6 and 7 in the
    // long list, but 4 and 5 in the short one.
    if (argc >= 8)
        VMValue_SetReal(result, Sprite_Add(file, Arg_ReadRoundInt32(args, 1), Arg_ReadFlag(args, 2),
                                           Arg_ReadFlag(args, 3), Arg_ReadFlagAbove(args, 4),
                                           Arg_ReadFlagAbove(args, 5), Arg_ReadRoundInt32(args, 6),
                                           Arg_ReadRoundInt32(args, 7)));
    else
        VMValue_SetReal(result, Sprite_Add(file, Arg_ReadRoundInt32(args, 1), false, Arg_ReadFlag(args, 2),
                                           Arg_ReadFlagAbove(args, 3), false, Arg_ReadRoundInt32(args, 4),
                                           Arg_ReadRoundInt32(args, 5)));
}

void F_SpriteReplace(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    const int index = Arg_ReadRoundInt32(args, 0);
    // Existence is tested before the argument list, so a bad index gives this message even when
    // the count is wrong as well. The error exits leave the result untouched.
    if (!Sprite_Exists(index))
    {
        ReportRuntimeError("Trying to replace non-existing sprite.");
        return;
    }
    // The count must match exactly, because the two lists put different meanings on the same
    // positions from argument 3 on. A length of 8 fits neither and is refused.
    if (argc != 7 && argc != 9)
    {
        ReportRuntimeError("sprite_replace: illegal argument count");
        return;
    }
    // The file name at position 1 must be a string and every other argument a number. Checking all
    // of them first means that a bad late argument cannot leave the sprite half handled.
    for (int i = 0; i < argc; ++i)
        if (i == 1 ? !VMValue_IsString(&args[i]) : !VMValue_IsNumber(&args[i]))
        {
            ReportRuntimeError("sprite_replace: illegal argument type");
            return;
        }
    const char* file = Arg_GetString(args, 1);
    bool ok;
    // The long list supplies all four flags. The short one fixes the first and last to true, where
    // the short list of sprite_add fixes them to false, so the same short call can give different
    // settings in the two functions.
    if (argc == 9)
        ok = Sprite_Replace(index, file, Arg_ReadRoundInt32(args, 2), Arg_ReadFlag(args, 3),
                            Arg_ReadFlag(args, 4), Arg_ReadFlagAbove(args, 5), Arg_ReadFlagAbove(args, 6),
                            Arg_ReadRoundInt32(args, 7), Arg_ReadRoundInt32(args, 8));
    else
        ok = Sprite_Replace(index, file, Arg_ReadRoundInt32(args, 2), true, Arg_ReadFlagAbove(args, 3),
                            Arg_ReadFlagAbove(args, 4), true, Arg_ReadRoundInt32(args, 5),
                            Arg_ReadRoundInt32(args, 6));
    VMValue_SetReal(result, ok ? 1 : 0);
    // Runs even when the replacement failed; the only effect then is that boxes are computed
    // again.
    Sprite_MarkInstancesDirty(index);
}

// A rectangle of the screen or a surface as pixels; false when it cannot be read.
bool Grab(bool surface, int surfaceId, int x, int y, int w, int h, SpriteGrabPixels* out)
{
    // surfaceId is used only when surface is true, so the callers pass -1 for the screen.
    return surface ? SpriteGrab_Surface(surfaceId, x, y, w, h, out) : SpriteGrab_Screen(x, y, w, h, out);
}

void CreateFrom(VMValue* result, int argc, VMValue* args, bool surface)
{
    // The sprite is created and its index returned before anything is read. If the grab then
    // fails, the script still holds a valid index to an empty sprite, and no run-time error is
    // raised here.
    const int index = Sprite_AddEmpty();
    VMValue_SetReal(result, index);
    // A surface call has the surface id in front, so its remaining arguments sit one place further
    // on. For the screen x, y, width and height are arguments 0 to 3, for a surface 1 to 4.
    const int o = surface ? 1 : 0;
    SpriteGrabPixels grab;
    if (!Grab(surface, surface ? Arg_ReadRoundInt32(args, 0) : -1, Arg_ReadRoundInt32(args, o),
              Arg_ReadRoundInt32(args, o + 1), Arg_ReadRoundInt32(args, o + 2),
              Arg_ReadRoundInt32(args, o + 3), &grab))
        return;
    // The long list adds two flags, so its length is 10 for the screen and 11 with a surface id.
    // Example for the screen: f is 4, the flags are arguments 4 to 7 and the origin is 8 and 9. In
    // the short list the flags are 4 and 5 and the origin 6 and 7, eight in all.
    const bool longForm = argc >= (surface ? 11 : 10);
    const int f = o + 4;
    bool precise, transparent, smooth, preload, keepAlpha;
    if (longForm)
    {
        precise = Arg_ReadFlagAbove(args, f);
        transparent = Arg_ReadFlagAbove(args, f + 1);
        smooth = Arg_ReadFlagAbove(args, f + 2);
        preload = Arg_ReadFlagAbove(args, f + 3);
        // In the long list the pixels' alpha is kept only for a surface, whatever the transparent
        // flag says; in the short list it depends on that flag instead.
        keepAlpha = surface;
    }
    else
    {
        // The short list has no precise or preload flag: precise is on, and preload is on for the
        // screen but off for a surface.
        precise = true;
        transparent = Arg_ReadFlagAbove(args, f);
        smooth = Arg_ReadFlagAbove(args, f + 1);
        preload = !surface;
        keepAlpha = !transparent;
    }
    // The origin follows directly after the flags, four of them in the long list and two in the
    // short one.
    const int origin = longForm ? f + 4 : f + 2;
    // The sprite is looked up by index at the moment of use, and its image, flags and origin are
    // all set in this one call.
    Sprite_Get(index)->InitFromImage(grab.pixels.data(), grab.width, grab.height, precise, transparent,
                                     smooth, preload, Arg_ReadRoundInt32(args, origin),
                                     Arg_ReadRoundInt32(args, origin + 1), keepAlpha);
}

void F_SpriteCreateFromScreen(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    CreateFrom(result, argc, args, false);
}
void F_SpriteCreateFromSurface(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    CreateFrom(result, argc, args, true);
}

void AddFrom(int argc, VMValue* args, bool surface)
{
    const int index = Arg_ReadRoundInt32(args, 0);
    CSprite* s = Sprite_Get(index);
    if (s == nullptr)
    {
        ReportRuntimeError("Trying to add to non-existing sprite.");
        return;
    }
    // Frames can only be appended to bitmap sprites. The test comes before the grab, so no pixels
    // are read for a sprite that cannot take them.
    if (s->kind != SPRITE_BITMAP)
    {
        ReportRuntimeError(surface ? "sprite_add_from_surface: not supported with vector sprites"
                                   : "sprite_add_from_screen: not supported with vector sprites");
        return;
    }
    // Here the sprite index comes first, so the rectangle starts at argument 1 for the screen and
    // at 2 for a surface, whose id is argument 1.
    const int o = surface ? 2 : 1;
    SpriteGrabPixels grab;
    // A failed grab ends the call silently and leaves the sprite as it was.
    if (!Grab(surface, surface ? Arg_ReadRoundInt32(args, 1) : -1, Arg_ReadRoundInt32(args, o),
              Arg_ReadRoundInt32(args, o + 1), Arg_ReadRoundInt32(args, o + 2),
              Arg_ReadRoundInt32(args, o + 3), &grab))
        return;
    // The short lists pass no flags: no background removal, no smoothing.
    const bool hasFlags = argc >= o + 6;
    // hasFlags is tested first in each expression, so a short list is never read past its end. For
    // the screen the flags are arguments 5 and 6, so they count only from seven arguments on.
    const bool removeBack = hasFlags && Arg_ReadFlagAbove(args, o + 4),
               smooth = hasFlags && Arg_ReadFlagAbove(args, o + 5);
    // Alpha is kept exactly when no background is removed, hence the !removeBack. A false return
    // becomes a run-time error that tells the script writer to duplicate the sprite first.
    if (!s->AddFrameFromImage(grab.pixels.data(), grab.width, grab.height, removeBack, smooth, !removeBack))
        ReportRuntimeError("%s: the sprite's frames belong to the game file; duplicate it first",
                           surface ? "sprite_add_from_surface" : "sprite_add_from_screen");
    Sprite_MarkInstancesDirty(index);
}

void F_SpriteAddFromScreen(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    AddFrom(argc, args, false);
}
void F_SpriteAddFromSurface(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    AddFrom(argc, args, true);
}

// Unlike F_CacheStub this one writes to the console and returns -1, so a script can notice that
// nothing was done. Sprite and background names share it.
void F_Unsupported(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    DebugConsole->Output("unsupported function\n");
    VMValue_SetReal(result, -1);
}

// Fails for null and for an empty name, testing null first so that name[0] is not read through a
// null pointer. out is set in both cases, but callers use it only after true.
bool FileName(const VMValue* args, int i, const char** out)
{
    const char* name = Arg_ReadText(args, i);
    *out = name;
    return name != nullptr && name[0] != '\0';
}

// 0xAARRGGBB pixels as R, G, B, A bytes for the PNG writer.
std::vector<uint8_t> ToRGBA(const uint32_t* pixels, size_t count)
{
    // Four bytes per pixel, so the result is four times as long as count; a count of 0 gives an
    // empty vector.
    std::vector<uint8_t> out(count * 4);
    for (size_t i = 0; i < count; ++i)
    {
        const uint32_t p = pixels[i];
        // Shifting and narrowing to a byte picks out one channel each time. 0x80FF4020 becomes FF,
        // 40, 20, 80: alpha moves from the top of the word to the last byte. Working with shifts
        // keeps this independent of the machine's byte order.
        out[4 * i] = static_cast<uint8_t>(p >> 16);
        out[4 * i + 1] = static_cast<uint8_t>(p >> 8);
        out[4 * i + 2] = static_cast<uint8_t>(p);
        out[4 * i + 3] = static_cast<uint8_t>(p >> 24);
    }
    return out;
}

void F_SpriteSaveStrip(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    const CSprite* s = Sprite_Get(Arg_ReadRoundInt32(args, 0));
    const char* file;
    if (s == nullptr)
    {
        ReportRuntimeError("Trying to save non-existing sprite bitmap.");
        return;
    }
    if (!FileName(args, 1, &file))
    {
        ReportRuntimeError("Trying to save sprite bitmap to empty image file name.");
        return;
    }
    if (s->kind != SPRITE_BITMAP)
    {
        ReportRuntimeError("sprite_save_strip: not supported for vector sprites");
        return;
    }
    // A sprite without frames ends here quietly and no file is written.
    if (s->frameCount <= 0) return;
    // The frames lie side by side in one row: three frames of 32 by 32 make an image of 96 by 32.
    const int w = s->width * s->frameCount, h = s->height;
    // Filled with opaque black first, which stays visible wherever a frame's image is smaller than
    // the sprite.
    std::vector<uint32_t> strip(static_cast<size_t>(w) * static_cast<size_t>(h), 0xFF000000u);
    for (int f = 0; f < s->frameCount; ++f)
    {
        SpritePixels frame;
        // A single missing frame gives up the whole strip. The file is written only after the
        // loop, so no partial strip is left behind.
        if (!s->GetFrameImage(f, &frame))
        {
            DebugConsole->Output("sprite_save_strip() failed - Missing bitmap data\n");
            return;
        }
        // Both limits are needed: the sprite's size keeps a larger frame out of its neighbour's
        // place, and the frame's own size keeps the read inside its pixels. With frames 32 wide
        // and w at 96, pixel (5, 2) of frame 1 goes to 2 * 96 + 32 + 5 = 229.
        for (int y = 0; y < h && y < frame.height; ++y)
            for (int x = 0; x < s->width && x < frame.width; ++x)
                strip[static_cast<size_t>(y) * static_cast<size_t>(w) +
                      static_cast<size_t>(f * s->width + x)] =
                    frame.pixels[static_cast<size_t>(y) * static_cast<size_t>(frame.width) +
                                 static_cast<size_t>(x)];
    }
    const std::vector<uint8_t> rgba = ToRGBA(strip.data(), strip.size());
    write_png_file(file, rgba.data(), w, h);
}

void F_SpriteDelete(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const int index = Arg_ReadRoundInt32(args, 0);
    if (!Sprite_Exists(index))
    {
        ReportRuntimeError("Trying to delete non-existing sprite.");
        return;
    }
    // Gives 1 or 0 from the table's answer; for an index that does not exist the error above
    // leaves the result unset.
    VMValue_SetReal(result, Sprite_Delete(index) ? 1 : 0);
}

void F_SpriteDuplicate(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // Only bitmap sprites reach the duplication. Each refusal reports and leaves the result alone,
    // so an index is returned only from the last branch.
    const CSprite* s = Sprite_Get(Arg_ReadRoundInt32(args, 0));
    if (s == nullptr)
        ReportRuntimeError("Trying to duplicate non-existing sprite.");
    else if (s->kind == SPRITE_VECTOR)
        ReportRuntimeError("sprite_duplicate: not supported for vector sprites");
    else if (s->kind == SPRITE_SKELETON)
        ReportRuntimeError("sprite_duplicate: not supported for skeleton based sprites");
    else
        VMValue_SetReal(result, Sprite_Duplicate(Arg_ReadRoundInt32(args, 0)));
}

// The checks sprite_assign and sprite_merge share; false after the first message.
bool PairUsable(const char* name, const char* missingTo, const char* missingFrom, const CSprite* d,
                const CSprite* s)
{
    // Both null tests must come before the table below, whose checks read the kind through these
    // pointers.
    if (d == nullptr)
    {
        ReportRuntimeError("%s", missingTo);
        return false;
    }
    if (s == nullptr)
    {
        ReportRuntimeError("%s", missingFrom);
        return false;
    }
    // The order of the rows decides which message appears when both sprites are unsuitable: vector
    // before skeleton, and destination before source within each. Two vector sprites therefore
    // report the destination.
    const struct
    {
        const CSprite* sprite;
        int kind;
        const char* text;
    } checks[] = {
        {d, SPRITE_VECTOR, "not supported for vector sprites - destination sprite is a vector sprite"},
        {s, SPRITE_VECTOR, "not supported for vector sprites - source sprite is a vector sprite"},
        {d, SPRITE_SKELETON,
         "not supported for skeleton based sprites - destination sprite is a skeleton sprite"},
        {s, SPRITE_SKELETON, "not supported for skeleton based sprites - source sprite is a skeleton sprite"},
    };
    for (const auto& c : checks)
        if (c.sprite->kind == c.kind)
        {
            // The function name and text are passed as arguments to a fixed format, so a percent
            // sign in them would not be taken as a directive.
            ReportRuntimeError("%s: %s", name, c.text);
            return false;
        }
    return true;
}

void F_SpriteAssign(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    const int d = Arg_ReadRoundInt32(args, 0), s = Arg_ReadRoundInt32(args, 1);
    if (!PairUsable("sprite_assign", "Cannot assign to non-existing sprite",
                    "Cannot assign from non-existing sprite", Sprite_Get(d), Sprite_Get(s)))
        return;
    // The kinds were checked above, so this reports a failure inside the assignment itself.
    // Instances of the destination are marked in either case, as its size and box may have
    // changed.
    if (!Sprite_Assign(d, s)) ReportRuntimeError("Error assigning a sprite.");
    Sprite_MarkInstancesDirty(d);
}

void F_SpriteMerge(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    const int d = Arg_ReadRoundInt32(args, 0), s = Arg_ReadRoundInt32(args, 1);
    CSprite* dest = Sprite_Get(d);
    const CSprite* source = Sprite_Get(s);
    if (!PairUsable("sprite_merge", "Trying to merge to non-existing sprite.",
                    "Trying to merge from non-existing sprite.", dest, source))
        return;
    // Compares the pointers, so it catches both arguments naming the same sprite. Merge would
    // otherwise read from the very object it is adding to.
    if (dest == source)
    {
        // Merging a sprite into itself appends a copy of its own frames.
        const int copy = Sprite_Duplicate(s);
        // If no copy could be made, the sprite stays unchanged and no error is raised.
        if (copy >= 0)
        {
            // The destination is looked up again after the duplicate was added, so the merge does
            // not depend on the pointer obtained earlier.
            dest = Sprite_Get(d);
            dest->Merge(*Sprite_Get(copy));
            // The copy exists only for the merge; without this each self-merge would leave one
            // more sprite in the table.
            Sprite_Delete(copy);
        }
    }
    else
        dest->Merge(*source);
    // Only the destination's instances need marking, since the source is not changed.
    Sprite_MarkInstancesDirty(d);
}

void F_SpriteSave(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    const CSprite* s = Sprite_Get(Arg_ReadRoundInt32(args, 0));
    const char* file;
    if (s == nullptr)
    {
        ReportRuntimeError("Trying to save non-existing sprite bitmap.");
        return;
    }
    // The file name is argument 2 because the frame number stands between it and the sprite;
    // sprite_save_strip has it at 1.
    if (!FileName(args, 2, &file))
    {
        ReportRuntimeError("Trying to save sprite bitmap to empty image file name.");
        return;
    }
    if (s->kind != SPRITE_BITMAP)
    {
        ReportRuntimeError("sprite_save: not supported for vector sprites");
        return;
    }
    SpritePixels frame;
    // The frame number is passed on as read, with no replacement for negative values as in the
    // draw functions. If there is no image for it, a console line is written instead of a run-time
    // error.
    if (!s->GetFrameImage(Arg_ReadRoundInt32(args, 1), &frame))
    {
        DebugConsole->Output("sprite_save() failed - no bitmap data available\n");
        return;
    }
    const std::vector<uint8_t> rgba = ToRGBA(frame.pixels.data(), frame.pixels.size());
    // Uses the frame's own width and height, which match the pixels just converted, and not the
    // sprite's.
    write_png_file(file, rgba.data(), frame.width, frame.height);
}

// Backgrounds.
void F_BackgroundExists(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, Background_Exists(Arg_ReadRoundInt32(args, 0)) ? 1 : 0);
}
void F_BackgroundGetName(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetString(result, Background_GetName(Arg_ReadRoundInt32(args, 0)));
}
void F_BackgroundGetWidth(VMValue* r, CInstance*, CInstance*, int, VMValue* a)
{
    BackgroundProperty(r, a, [](const CBackground& b) { return b.width; });
}
void F_BackgroundGetHeight(VMValue* r, CInstance*, CInstance*, int, VMValue* a)
{
    BackgroundProperty(r, a, [](const CBackground& b) { return b.height; });
}
void F_BackgroundGetTransparent(VMValue* r, CInstance*, CInstance*, int, VMValue* a)
{
    BackgroundProperty(r, a, [](const CBackground& b) { return b.transparent ? 1 : 0; });
}
void F_BackgroundGetSmooth(VMValue* r, CInstance*, CInstance*, int, VMValue* a)
{
    BackgroundProperty(r, a, [](const CBackground& b) { return b.smooth ? 1 : 0; });
}
void F_BackgroundGetPreload(VMValue* r, CInstance*, CInstance*, int, VMValue* a)
{
    BackgroundProperty(r, a, [](const CBackground& b) { return b.preload ? 1 : 0; });
}
void F_BackgroundSetAlphaFromBackground(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    CBackground* d = Background_Get(Arg_ReadRoundInt32(args, 0));
    const CBackground* s = Background_Get(Arg_ReadRoundInt32(args, 1));
    // Needs both backgrounds; if either is missing the call does nothing and reports nothing.
    if (d != nullptr && s != nullptr) d->SetAlphaFromBackground(*s);
}
void F_BackgroundCreateColour(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    const int index = Background_AddEmpty();
    VMValue_SetReal(result, index);
    // The colour is read as a signed integer and reinterpreted as unsigned, which keeps its bits.
    // The fourth argument is optional and counts as true when absent, and argc is tested before it
    // is read.
    Background_Get(index)->CreateColour(Arg_ReadRoundInt32(args, 0), Arg_ReadRoundInt32(args, 1),
                                        static_cast<uint32_t>(Arg_ReadRoundInt32(args, 2)),
                                        argc >= 4 ? Arg_ReadFlagAbove(args, 3) : true);
}
void F_BackgroundReplace(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    const int index = Arg_ReadRoundInt32(args, 0);
    if (!Background_Exists(index))
    {
        ReportRuntimeError("Trying to replace non-existing background.");
        return;
    }
    // The result is 1 or 0 from the replacement. The optional fifth argument counts as true when
    // absent, while the optional last flag of background_add counts as false.
    VMValue_SetReal(result,
                    Background_Replace(index, Arg_GetString(args, 1), Arg_ReadFlag(args, 2),
                                       Arg_ReadFlag(args, 3), argc >= 5 ? Arg_ReadFlagAbove(args, 4) : true)
                        ? 1
                        : 0);
}
// Works like CreateFrom for sprites: the empty background is added and its index returned first,
// so a failed grab still leaves the script with a valid but empty background.
void BackgroundFrom(VMValue* result, int argc, VMValue* args, bool surface)
{
    const int index = Background_AddEmpty();
    VMValue_SetReal(result, index);
    const int o = surface ? 1 : 0;
    SpriteGrabPixels grab;
    if (!Grab(surface, surface ? Arg_ReadRoundInt32(args, 0) : -1, Arg_ReadRoundInt32(args, o),
              Arg_ReadRoundInt32(args, o + 1), Arg_ReadRoundInt32(args, o + 2),
              Arg_ReadRoundInt32(args, o + 3), &grab))
        return;
    // These two flags belong to both list lengths, so they are read without looking at argc. The
    // optional flag after them is argument 6 for the screen and 7 for a surface, which is why the
    // long form starts at o + 7.
    const bool removeBack = Arg_ReadFlagAbove(args, o + 4), smooth = Arg_ReadFlagAbove(args, o + 5);
    const bool longForm = argc >= o + 7;
    // The branches differ in the last two values. A surface keeps alpha unless the background is
    // removed, with or without the extra flag. The screen does so only in the short form; its long
    // form passes false for alpha even when nothing is removed.
    if (surface)
        Background_Get(index)->CreateFromPixels(grab.pixels.data(), grab.width, grab.height, removeBack,
                                                smooth, longForm && Arg_ReadFlagAbove(args, o + 6),
                                                !removeBack);
    else if (longForm)
        Background_Get(index)->CreateFromPixels(grab.pixels.data(), grab.width, grab.height, removeBack,
                                                smooth, Arg_ReadFlagAbove(args, o + 6), false);
    else
        Background_Get(index)->CreateFromPixels(grab.pixels.data(), grab.width, grab.height, removeBack,
                                                smooth, false, !removeBack);
}
void F_BackgroundCreateFromScreen(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    BackgroundFrom(result, argc, args, false);
}
void F_BackgroundCreateFromSurface(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    BackgroundFrom(result, argc, args, true);
}
void F_BackgroundCreateGradient(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    const int index = Background_AddEmpty();
    VMValue_SetReal(result, index);
    // Arguments 2 and 3 are colours kept bit for bit by the cast, and 4 is passed as a plain
    // number. The optional sixth argument defaults to false here, unlike the optional flag of
    // background_create_color.
    Background_Get(index)->CreateGradient(Arg_ReadRoundInt32(args, 0), Arg_ReadRoundInt32(args, 1),
                                          static_cast<uint32_t>(Arg_ReadRoundInt32(args, 2)),
                                          static_cast<uint32_t>(Arg_ReadRoundInt32(args, 3)),
                                          Arg_ReadRoundInt32(args, 4),
                                          argc >= 6 && Arg_ReadFlagAbove(args, 5));
}
void F_BackgroundAdd(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    // Nothing is checked beforehand; whatever number the table function returns goes to the
    // script.
    VMValue_SetReal(result, Background_Add(Arg_GetString(args, 0), Arg_ReadFlag(args, 1),
                                           Arg_ReadFlag(args, 2), argc >= 4 && Arg_ReadFlagAbove(args, 3)));
}
void F_BackgroundDelete(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const int index = Arg_ReadRoundInt32(args, 0);
    if (!Background_Exists(index))
    {
        ReportRuntimeError("Trying to delete non-existing background.");
        return;
    }
    VMValue_SetReal(result, Background_Delete(index) ? 1 : 0);
}
void F_BackgroundDuplicate(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const int index = Arg_ReadRoundInt32(args, 0);
    // The background must exist before it is copied; otherwise the script gets an error and no
    // result is written.
    if (!Background_Exists(index))
    {
        ReportRuntimeError("Trying to duplicate non-existing background.");
        return;
    }
    VMValue_SetReal(result, Background_Duplicate(index));
}
void F_BackgroundAssign(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    // Neither index is checked first, so every failure ends in the same message, whichever
    // background caused it.
    if (!Background_Assign(Arg_ReadRoundInt32(args, 0), Arg_ReadRoundInt32(args, 1)))
        ReportRuntimeError("Error assigning a background.");
}
void F_BackgroundSave(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    const CBackground* b = Background_Get(Arg_ReadRoundInt32(args, 0));
    const char* file;
    if (b == nullptr)
    {
        ReportRuntimeError("Trying to save non-existing background bitmap.");
        return;
    }
    if (!FileName(args, 1, &file))
    {
        ReportRuntimeError("Trying to save background bitmap to empty image file name.");
        return;
    }
    // A background can exist without pixels in memory, for instance when its creation stopped at a
    // failed grab. That case gives a console line and no file, not a run-time error.
    if (!b->hasBitmap)
    {
        DebugConsole->Output("background_save() failed - no bitmap data available\n");
        return;
    }
    const std::vector<uint8_t> rgba = ToRGBA(b->bitmap.pixels.data(), b->bitmap.pixels.size());
    write_png_file(file, rgba.data(), b->bitmap.width, b->bitmap.height);
}

// Some names share a function: sprite_name and sprite_get_name return the same thing. Where a
// function accepts two argument lists, the number is the length of the shorter one, as with 6 for
// sprite_add, and the function tells them apart by argc.
const BuiltinRow SpriteResourceRows[] = {
    {"sprite_name", F_SpriteGetName, 1},
    {"sprite_exists", F_SpriteExists, 1},
    {"sprite_get_name", F_SpriteGetName, 1},
    {"sprite_get_number", F_SpriteGetNumber, 1},
    {"sprite_get_width", F_SpriteGetWidth, 1},
    {"sprite_get_height", F_SpriteGetHeight, 1},
    {"sprite_get_transparent", F_SpriteGetTransparent, 1},
    {"sprite_get_smooth", F_SpriteGetSmooth, 1},
    {"sprite_get_preload", F_SpriteGetPreload, 1},
    {"sprite_get_xoffset", F_SpriteGetXoffset, 1},
    {"sprite_get_yoffset", F_SpriteGetYoffset, 1},
    {"sprite_get_bbox_mode", F_SpriteGetBboxMode, 1},
    {"sprite_get_bbox_left", F_SpriteGetBboxLeft, 1},
    {"sprite_get_bbox_right", F_SpriteGetBboxRight, 1},
    {"sprite_get_bbox_top", F_SpriteGetBboxTop, 1},
    {"sprite_get_bbox_bottom", F_SpriteGetBboxBottom, 1},
    {"sprite_get_precise", F_SpriteGetPrecise, 1},
    {"sprite_collision_mask", F_SpriteCollisionMask, 9},
    {"sprite_set_cache_size", F_CacheStub, 2},
    {"sprite_set_cache_size_ext", F_CacheStub, 3},
    {"font_set_cache_size", F_CacheStub, 2},
    {"sprite_get_tpe", F_CacheStub, 2},
    {"sprite_set_offset", F_SpriteSetOffset, 3},
    {"sprite_set_bbox_mode", F_SpriteSetBboxMode, 2},
    {"sprite_set_bbox", F_SpriteSetBbox, 5},
    {"sprite_set_precise", F_SpriteSetPrecise, 2},
    {"sprite_set_alpha_from_sprite", F_SpriteSetAlphaFromSprite, 2},
    {"sprite_add", F_SpriteAdd, 6},
    {"sprite_create_from_screen", F_SpriteCreateFromScreen, 8},
    {"sprite_add_from_screen", F_SpriteAddFromScreen, 7},
    {"sprite_create_from_surface", F_SpriteCreateFromSurface, 9},
    {"sprite_add_from_surface", F_SpriteAddFromSurface, 8},
    {"sprite_replace", F_SpriteReplace, 7},
    {"sprite_add_sprite", F_Unsupported, 1},
    {"sprite_replace_sprite", F_Unsupported, 2},
    {"sprite_save_strip", F_SpriteSaveStrip, 2},
    {"sprite_delete", F_SpriteDelete, 1},
    {"sprite_duplicate", F_SpriteDuplicate, 1},
    {"sprite_assign", F_SpriteAssign, 2},
    {"sprite_merge", F_SpriteMerge, 2},
    {"sprite_save", F_SpriteSave, 3},
};
// Catches a row added or dropped by accident when the table is edited.
static_assert(std::size(SpriteResourceRows) == 41);

// Both spellings of background_create_color lead to one function. The numbers leave out optional
// arguments: background_replace lists 4 but also reads a fifth when it is given.
const BuiltinRow BackgroundResourceRows[] = {
    {"background_name", F_BackgroundGetName, 1},
    {"background_exists", F_BackgroundExists, 1},
    {"background_get_name", F_BackgroundGetName, 1},
    {"background_get_width", F_BackgroundGetWidth, 1},
    {"background_get_height", F_BackgroundGetHeight, 1},
    {"background_get_transparent", F_BackgroundGetTransparent, 1},
    {"background_get_smooth", F_BackgroundGetSmooth, 1},
    {"background_get_preload", F_BackgroundGetPreload, 1},
    {"background_set_alpha_from_background", F_BackgroundSetAlphaFromBackground, 2},
    {"background_create_color", F_BackgroundCreateColour, 3},
    {"background_create_colour", F_BackgroundCreateColour, 3},
    {"background_replace", F_BackgroundReplace, 4},
    {"background_create_from_screen", F_BackgroundCreateFromScreen, 6},
    {"background_create_from_surface", F_BackgroundCreateFromSurface, 7},
    {"background_create_gradient", F_BackgroundCreateGradient, 5},
    {"background_add", F_BackgroundAdd, 3},
    {"background_add_background", F_Unsupported, 1},
    {"background_replace_background", F_Unsupported, 2},
    {"background_delete", F_BackgroundDelete, 1},
    {"background_duplicate", F_BackgroundDuplicate, 1},
    {"background_assign", F_BackgroundAssign, 2},
    {"background_save", F_BackgroundSave, 2},
};
static_assert(std::size(BackgroundResourceRows) == 22);
} // namespace

void InitSpriteResourceFunctions()
{
    // Sprite rows are registered before background rows; keep this sequence if the position of a
    // function matters to its users.
    BuiltinFunction_RegisterRows(SpriteResourceRows);
    BuiltinFunction_RegisterRows(BackgroundResourceRows);
}
