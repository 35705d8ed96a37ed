// The skeleton rows of the graphics module: animations, tracks and mixes, skins, attachments,
// bones through ds_maps, the lists of a skeleton sprite, and drawing a skeleton at a chosen
// animation, frame or time. The instance rows act on the calling instance's own state and do
// nothing without one (its sprite is not a skeleton sprite).
#include "assets/Sprite.h"
#include "assets/skeleton/SkeletonSprite.h"
#include "data/ds/DsList.h"
#include "runtime/BuiltinArgs.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/RuntimeError.h"
#include "runtime/Value.h"
#include "world/Instance.h"

#include <iterator>
#include <string>

namespace
{
// Instance rows reach their skeleton through this lookup. Null covers both a missing calling
// instance and an instance without skeleton state, so a row needs only one test. A non-null answer
// also proves that self is non-null, which the image index reset in F_SkeletonAnimationSet relies
// on.
CSkeletonInstance* StateOf(CInstance* self)
{
    return self != nullptr ? self->GetSkeleton() : nullptr;
}

bool IsString(const VMValue* args, int i)
{
    return Arg_IsKind(args, i, VALUE_STRING);
}

// A name argument the rows take without a kind check: a string's text, else none.
const char* Name(const VMValue* args, int i)
{
    return Arg_ReadText(args, i);
}

// A false answer tells the row to return at once, before it reads arguments that may not be there.
// The text goes through a "%s" format so that a percent sign in a message would be printed and not
// taken as a conversion.
bool CountIs(int argc, int wanted, const char* message)
{
    if (argc == wanted) return true;
    ReportRuntimeError("%s", message);
    return false;
}

// Turns a sprite index argument into the skeleton behind it for the drawing and list rows, which
// work without a calling instance. The tests run left to right and stop at the first failure, so
// the kind is read only from an existing sprite and IsValid is called only on an existing
// skeleton. Callers get one null for all four failures and a borrowed pointer otherwise.
const CSkeletonSprite* SkeletonSprite(const VMValue* args, int i)
{
    const CSprite* s = Sprite_Get(Arg_ReadRoundInt32(args, i));
    if (s == nullptr || s->kind != SPRITE_SKELETON || s->skeleton == nullptr || !s->skeleton->IsValid())
        return nullptr;
    return s->skeleton;
}

void F_SkeletonAnimationSet(VMValue* result, CInstance* self, CInstance*, int argc, VMValue* args)
{
    // The failure value is stored first, so each early return below leaves -1 in place. Only the
    // branch that has a skeleton state replaces it with 1.
    VMValue_SetReal(result, -1);
    if (!CountIs(argc, 1, "skeleton_animation_set: Illegal argument count")) return;
    if (!IsString(args, 0))
    {
        ReportRuntimeError("skeleton_animation_set: Illegal argument type");
        return;
    }
    if (CSkeletonInstance* s = StateOf(self))
    {
        s->SetAnimation(Name(args, 0));
        // The instance's image index goes back to 0 along with the change, so the new animation
        // does not start at the frame the old one had reached. The two-argument variant leaves
        // this index alone.
        self->i_imageindex = 0;
        VMValue_SetReal(result, 1);
    }
}

// Serves both skeleton_animation_get and skeleton_animation_get_ext, with the argument count
// choosing the track. With no arguments it reads track 0; with one argument of 2 it reads track 2.
// An instance without a skeleton answers with an empty string instead of -1.
void F_SkeletonAnimationGet(VMValue* result, CInstance* self, CInstance*, int argc, VMValue* args)
{
    CSkeletonInstance* s = StateOf(self);
    const int track = argc == 1 ? Arg_ReadRoundInt32(args, 0) : 0;
    VMValue_SetString(result, s != nullptr ? s->GetAnimationName(track).c_str() : "");
}

void F_SkeletonAnimationSetExt(VMValue* result, CInstance* self, CInstance*, int argc, VMValue* args)
{
    VMValue_SetReal(result, -1);
    if (!CountIs(argc, 2, "skeleton_animation_set: Illegal argument count")) return;
    // The count check comes first because args[1] is read directly here. Both kinds must match
    // before anything reaches the skeleton state, so a bad second argument cannot leave a
    // half-applied change.
    if (!IsString(args, 0) || !VMValue_IsNumber(&args[1]))
    {
        ReportRuntimeError("skeleton_animation_set_ext: Illegal argument type");
        return;
    }
    if (CSkeletonInstance* s = StateOf(self))
    {
        s->SetAnimationExt(Name(args, 0), Arg_ReadRoundInt32(args, 1));
        VMValue_SetReal(result, 1);
    }
}

// Only the argument count is checked here. The two names go through Name, and the mix value is
// read as a float and stays fractional, unlike track numbers, which are rounded.
void F_SkeletonAnimationMix(VMValue* result, CInstance* self, CInstance*, int argc, VMValue* args)
{
    VMValue_SetReal(result, -1);
    if (!CountIs(argc, 3, "skeleton_animation_mix: Illegal argument count")) return;
    if (CSkeletonInstance* s = StateOf(self))
    {
        s->SetMix(Name(args, 0), Name(args, 1), Arg_ReadFloat(args, 2));
        VMValue_SetReal(result, 1);
    }
}

void F_SkeletonAnimationGetDuration(VMValue* result, CInstance* self, CInstance*, int, VMValue* args)
{
    CSkeletonInstance* s = StateOf(self);
    // Without a skeleton state the duration is 0, so a script sees a plain number in either case.
    // The cast gives both arms of the conditional the same type.
    VMValue_SetReal(result, s != nullptr ? double(s->GetAnimationDuration(Name(args, 0))) : 0.0);
}

void F_SkeletonAnimationClear(VMValue* result, CInstance* self, CInstance*, int, VMValue* args)
{
    // The result is 0 whether or not a track was cleared, so a script cannot use it to tell if the
    // instance had a skeleton.
    VMValue_SetReal(result, 0);
    if (CSkeletonInstance* s = StateOf(self)) s->ClearTrack(Arg_ReadRoundInt32(args, 0));
}

void F_SkeletonSkinSet(VMValue* result, CInstance* self, CInstance*, int argc, VMValue* args)
{
    VMValue_SetReal(result, -1);
    if (!CountIs(argc, 1, "skeleton_skin_set: Illegal argument count")) return;
    if (!IsString(args, 0))
    {
        ReportRuntimeError("skeleton_skin_set: Illegal argument type");
        return;
    }
    if (CSkeletonInstance* s = StateOf(self))
    {
        s->SetSkin(Name(args, 0));
        VMValue_SetReal(result, 1);
    }
}

void F_SkeletonSkinGet(VMValue* result, CInstance* self, CInstance*, int, VMValue*)
{
    CSkeletonInstance* s = StateOf(self);
    VMValue_SetString(result, s != nullptr ? s->GetSkinName().c_str() : "");
}

// The first argument names the slot and must be a string. The second may be an attachment name or
// a sprite index, so its kind is sorted out after the state is found.
void F_SkeletonAttachmentSet(VMValue* result, CInstance* self, CInstance*, int argc, VMValue* args)
{
    VMValue_SetReal(result, -1);
    if (!CountIs(argc, 2, "skeleton_attachment_set: Illegal argument count")) return;
    if (!IsString(args, 0))
    {
        ReportRuntimeError("skeleton_attachment_set: Illegal argument type");
        return;
    }
    CSkeletonInstance* s = StateOf(self);
    if (s == nullptr) return;
    // Success is recorded before the second argument's kind is looked at. A call with a valid slot
    // name and a value that is neither string nor number therefore returns 1 with the slot
    // unchanged.
    VMValue_SetReal(result, 1);
    if (IsString(args, 1))
        s->SetAttachment(Name(args, 0), Name(args, 1));
    else if (VMValue_IsNumber(&args[1]))
    {
        // A sprite index names the attachment after the sprite; no such sprite empties the slot.
        const CSprite* sprite = Sprite_Get(Arg_ReadRoundInt32(args, 1));
        // A sprite that exists but has no name is treated like a missing one: both pass a null
        // attachment name.
        s->SetAttachment(Name(args, 0),
                         sprite != nullptr && sprite->name != nullptr ? sprite->name : nullptr);
    }
    // Any other kind of value leaves the slot as it is.
}

void F_SkeletonAttachmentGet(VMValue* result, CInstance* self, CInstance*, int, VMValue* args)
{
    CSkeletonInstance* s = StateOf(self);
    VMValue_SetString(result, s != nullptr ? s->GetAttachmentName(Name(args, 0)).c_str() : "");
}

// Arguments are the attachment name, a sprite index, a frame and five floats, handed on in their
// given order after the first three. The result reports that the instance has a skeleton, not that
// an attachment was made.
void F_SkeletonAttachmentCreate(VMValue* result, CInstance* self, CInstance*, int argc, VMValue* args)
{
    VMValue_SetReal(result, -1);
    if (!CountIs(argc, 8, "skeleton_attachment_create: Illegal argument count")) return;
    CSkeletonInstance* s = StateOf(self);
    if (s == nullptr) return;
    VMValue_SetReal(result, 1);
    const CSprite* sprite = Sprite_Get(Arg_ReadRoundInt32(args, 1));
    const int frame = Arg_ReadRoundInt32(args, 2);
    const char* name = Name(args, 0);
    // A missing sprite, a negative frame or a null name skips the creation quietly. The result is
    // already 1 by then and stays so.
    if (sprite != nullptr && frame >= 0 && name != nullptr)
        s->CreateAttachmentFromSprite(name, sprite, frame, Arg_ReadFloat(args, 3), Arg_ReadFloat(args, 4),
                                      Arg_ReadFloat(args, 5), Arg_ReadFloat(args, 6), Arg_ReadFloat(args, 7));
}

void F_SkeletonCollisionDrawSet(VMValue* result, CInstance* self, CInstance*, int argc, VMValue* args)
{
    VMValue_SetReal(result, -1);
    if (!CountIs(argc, 1, "skeleton_collision_draw_set: Illegal argument count")) return;
    if (!VMValue_IsNumber(&args[0]))
    {
        ReportRuntimeError("skeleton_collision_draw_set: Illegal argument type");
        return;
    }
    if (CSkeletonInstance* s = StateOf(self))
    {
        // The number becomes a flag by comparison with 0.5, and the bound itself counts as off:
        // 0.5 gives false, 0.51 and 1 give true, and any negative number gives false.
        s->drawCollision = Arg_ReadReal(args, 0) > 0.5;
        VMValue_SetReal(result, 1);
    }
}

// The four bone rows: the state's operation on (bone name, map index), 1 or 0.
template <bool (*Op)(CSkeletonInstance*, const char*, int)>
void BoneRow(VMValue* result, CInstance* self, int argc, VMValue* args, const char* countMessage)
{
    // Three outcomes are kept apart: -1 means a wrong count or no skeleton state, 0 means the
    // operation returned false, and 1 means it returned true.
    VMValue_SetReal(result, -1);
    if (!CountIs(argc, 2, countMessage)) return;
    if (CSkeletonInstance* s = StateOf(self))
        VMValue_SetReal(result, Op(s, Name(args, 0), Arg_ReadRoundInt32(args, 1)) ? 1 : 0);
}

// This and the next three functions give the state's member functions the plain signature that
// BoneRow takes as its template argument. The checks and the result handling then exist once, and
// each row differs only in the operation and its message.
bool GetData(CSkeletonInstance* s, const char* b, int m)
{
    return s->GetBoneData(b, m);
}
bool SetData(CSkeletonInstance* s, const char* b, int m)
{
    return s->SetBoneData(b, m);
}
bool GetState(CSkeletonInstance* s, const char* b, int m)
{
    return s->GetBoneState(b, m);
}
bool SetState(CSkeletonInstance* s, const char* b, int m)
{
    return s->SetBoneState(b, m);
}

void F_SkeletonBoneDataGet(VMValue* result, CInstance* self, CInstance*, int argc, VMValue* args)
{
    BoneRow<GetData>(result, self, argc, args, "skeleton_bone_data_get: Illegal argument count");
}
void F_SkeletonBoneDataSet(VMValue* result, CInstance* self, CInstance*, int argc, VMValue* args)
{
    BoneRow<SetData>(result, self, argc, args, "skeleton_bone_data_set: Illegal argument count");
}
void F_SkeletonBoneStateGet(VMValue* result, CInstance* self, CInstance*, int argc, VMValue* args)
{
    BoneRow<GetState>(result, self, argc, args, "skeleton_bone_data_get: Illegal argument count");
}
void F_SkeletonBoneStateSet(VMValue* result, CInstance* self, CInstance*, int argc, VMValue* args)
{
    BoneRow<SetState>(result, self, argc, args, "skeleton_bone_data_set: Illegal argument count");
}

// The conversion to unsigned keeps the 32 bits and wraps negative values, so -1 becomes
// 0xFFFFFFFF. It uses Arg_ReadInt32, not the rounding read that sprite and map indexes go through.
uint32_t TruncColour(const VMValue* args, int i)
{
    return static_cast<uint32_t>(Arg_ReadInt32(args, i));
}

// Argument 0 selects the sprite, 1 and 2 are names, 3 is a whole frame number, 4 to 8 are floats,
// 9 is the colour and 10 a last float. The result stays -1 even after drawing, and an index that
// is no usable skeleton sprite draws nothing and reports no error.
void F_DrawSkeleton(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    VMValue_SetReal(result, -1);
    if (!CountIs(argc, 11, "draw_skeleton: Illegal argument count")) return;
    if (const CSkeletonSprite* s = SkeletonSprite(args, 0))
        s->DrawFrame(Name(args, 1), Name(args, 2), Arg_ReadInt32(args, 3), Arg_ReadFloat(args, 4),
                     Arg_ReadFloat(args, 5), Arg_ReadFloat(args, 6), Arg_ReadFloat(args, 7),
                     Arg_ReadFloat(args, 8), TruncColour(args, 9), Arg_ReadFloat(args, 10));
}

// The layout matches F_DrawSkeleton except for argument 3, which is read as a float: 1.5 reaches
// DrawTime as 1.5, where DrawFrame takes a whole number.
void F_DrawSkeletonTime(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    VMValue_SetReal(result, -1);
    if (!CountIs(argc, 11, "draw_skeleton: Illegal argument count")) return;
    if (const CSkeletonSprite* s = SkeletonSprite(args, 0))
        s->DrawTime(Name(args, 1), Name(args, 2), Arg_ReadFloat(args, 3), Arg_ReadFloat(args, 4),
                    Arg_ReadFloat(args, 5), Arg_ReadFloat(args, 6), Arg_ReadFloat(args, 7),
                    Arg_ReadFloat(args, 8), TruncColour(args, 9), Arg_ReadFloat(args, 10));
}

// One name fewer moves the later arguments down by one, so the frame is argument 2, the floats are
// 3 to 7 and the colour is 8. With no float after the colour, the count is 9 instead of 11.
void F_DrawSkeletonCollision(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    VMValue_SetReal(result, -1);
    if (!CountIs(argc, 9, "draw_skeleton_collision: Illegal argument count")) return;
    if (const CSkeletonSprite* s = SkeletonSprite(args, 0))
        s->DrawCollision(Name(args, 1), Arg_ReadInt32(args, 2), Arg_ReadFloat(args, 3),
                         Arg_ReadFloat(args, 4), Arg_ReadFloat(args, 5), Arg_ReadFloat(args, 6),
                         Arg_ReadFloat(args, 7), TruncColour(args, 8));
}

// The three list rows: a skeleton sprite and an existing ds_list, then the sprite's list.
template <void (CSkeletonSprite::*List)(int) const>
void ListRow(VMValue* result, int argc, VMValue* args, const char* name)
{
    // The result is -1 on success as well, because the answer is delivered through the list. The
    // checks stop at the first problem, so a call with both a wrong sprite and a missing list
    // reports only the sprite.
    VMValue_SetReal(result, -1);
    if (argc != 2)
    {
        ReportRuntimeError("%s: Illegal argument count", name);
        return;
    }
    const CSkeletonSprite* s = SkeletonSprite(args, 0);
    if (s == nullptr)
    {
        ReportRuntimeError("%s: Sprite is not a Skeleton", name);
        return;
    }
    const int list = Arg_ReadRoundInt32(args, 1);
    // The lookup only proves that the list exists. The sprite's member function is given the
    // index, not the pointer found here.
    if (DsList_Get(list) == nullptr)
    {
        ReportRuntimeError("Data structure with index does not exist.");
        return;
    }
    (s->*List)(list);
}

void F_SkeletonAnimationList(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    ListRow<&CSkeletonSprite::ListAnimations>(result, argc, args, "skeleton_animation_list");
}
void F_SkeletonSkinList(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    ListRow<&CSkeletonSprite::ListSkins>(result, argc, args, "skeleton_skin_list");
}
void F_SkeletonSlotData(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    ListRow<&CSkeletonSprite::ListSlots>(result, argc, args, "skeleton_slot_map");
}

// Each row ties a script name to its handler and an argument count. Where a handler checks its own
// count, the number here agrees with it, so change both together. F_SkeletonAnimationGet appears
// twice, with 0 and 1, since it tells the two names apart by argc.
const BuiltinRow SkeletonRows[] = {
    {"skeleton_animation_set", F_SkeletonAnimationSet, 1},
    {"skeleton_animation_get", F_SkeletonAnimationGet, 0},
    {"skeleton_animation_get_ext", F_SkeletonAnimationGet, 1},
    {"skeleton_animation_set_ext", F_SkeletonAnimationSetExt, 2},
    {"skeleton_animation_mix", F_SkeletonAnimationMix, 3},
    {"skeleton_animation_get_duration", F_SkeletonAnimationGetDuration, 1},
    {"skeleton_animation_clear", F_SkeletonAnimationClear, 1},
    {"skeleton_skin_set", F_SkeletonSkinSet, 1},
    {"skeleton_skin_get", F_SkeletonSkinGet, 0},
    {"skeleton_attachment_set", F_SkeletonAttachmentSet, 2},
    {"skeleton_attachment_get", F_SkeletonAttachmentGet, 1},
    {"skeleton_attachment_create", F_SkeletonAttachmentCreate, 8},
    {"skeleton_collision_draw_set", F_SkeletonCollisionDrawSet, 1},
    {"skeleton_bone_data_get", F_SkeletonBoneDataGet, 2},
    {"skeleton_bone_data_set", F_SkeletonBoneDataSet, 2},
    {"skeleton_bone_state_get", F_SkeletonBoneStateGet, 2},
    {"skeleton_bone_state_set", F_SkeletonBoneStateSet, 2},
    {"draw_skeleton", F_DrawSkeleton, 11},
    {"draw_skeleton_time", F_DrawSkeletonTime, 11},
    {"draw_skeleton_collision", F_DrawSkeletonCollision, 9},
    {"skeleton_animation_list", F_SkeletonAnimationList, 2},
    {"skeleton_skin_list", F_SkeletonSkinList, 2},
    {"skeleton_slot_data", F_SkeletonSlotData, 2},
};
// Adding or removing a row stops the build until this number is changed too, which guards against
// a row lost by accident. It counts rows, not handlers: 22 functions fill 23 rows.
static_assert(std::size(SkeletonRows) == 23);
} // namespace

// The skeleton rows of the graphics module, between text and tiles.
void InitSkeletonFunctions()
{
    // The table has static storage duration, so its rows remain valid for the whole run after this
    // call returns.
    BuiltinFunction_RegisterRows(SkeletonRows);
}
