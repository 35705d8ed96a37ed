// The resource module's built-ins for scripts, paths, timelines, objects and rooms, and the
// asset lookups. Arguments are read as they lie (no kind checks); indices are rounded.
// The sprite, background, sound and font rows of the module register from their own
// subsystems' files, before these, in the module's order (see the start-up module table).
#include "assets/Background.h"
#include "assets/Sprite.h"
#include "base/Console.h"
#include "runtime/BuiltinArgs.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/Constants.h"
#include "runtime/Limits.h"
#include "runtime/RuntimeError.h"
#include "runtime/vm/VM.h"
#include "runtime/Value.h"
#include "world/Instance.h"
#include "world/Object.h"
#include "world/Room.h"
#include "world/Script.h"
#include "world/TimeLine.h"
#include "world/motion/Path.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{
// Takes a double so that indexes, counts and flags share one way out. A 32-bit integer is
// represented exactly as a double, so no index is altered.
void Real(VMValue* result, double v)
{
    VMValue_SetReal(result, v);
}

// ---- scripts -------------------------------------------------------------------------------

void F_ScriptExists(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    Real(result, Script_Exists(Arg_ReadRoundInt32(args, 0)) ? 1 : 0);
}

// Serves two rows, script_name and script_get_name, so a change here alters both.
void F_ScriptGetName(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetString(result, Script_GetName(Arg_ReadRoundInt32(args, 0)));
}

void F_ScriptGetText(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const CScript* s = Script_Get(Arg_ReadRoundInt32(args, 0));
    // A missing script reads as an empty text and raises no error.
    VMValue_SetString(result, s ? s->GetText() : "");
}

// A call with no argument at all names no script.
void F_ScriptExecute(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args)
{
    // The tests are ordered so that args[0] is looked at only when it exists, and rounded only
    // when it is a real. A string argument counts as a missing script.
    if (argc < 1 || VMValue_Kind(&args[0]) != VALUE_REAL || !Script_Exists(Arg_ReadRoundInt32(args, 0)))
    {
        ReportRuntimeError("Trying to execute non-existing script.");
        return;
    }
    const int script = Arg_ReadRoundInt32(args, 0);
    // The first argument is the script index, so one less is passed on, and the cap keeps the loop
    // inside values. Example: argc = 4 gives passed = 3, and args[1] to args[3] become values[0]
    // to values[2].
    const int passed = std::min(argc, MAX_CALL_ARGUMENTS) - 1;
    // Zeroed so that the slots beyond passed hold defined values when the array is handed to the
    // script.
    VMValue values[MAX_CALL_ARGUMENTS] = {};
    for (int i = 0; i < passed; ++i)
        VMValue_Copy(&values[i], &args[i + 1]);
    // VM_ArgumentCount is global, and a script may itself call script_execute. The caller's count
    // is kept here and put back after the call, or the caller would go on with the count of the
    // script it ran.
    const int savedCount = VM_ArgumentCount;
    VM_ArgumentCount = passed;
    // The script writes into a local value, so the caller's result stays untouched until the call
    // has ended.
    VMValue out{};
    Script_Execute(script, self, other, passed, &out, values);
    VM_ArgumentCount = savedCount;
    // An error left by the script is reported once the argument count is back. The text is passed
    // as an argument to "%s", so percent signs in it are not read as a format. If the report
    // returns, the copying and cleanup below still take place.
    if (CodeErrorFlag && CodeErrorText) ReportRuntimeError("%s", CodeErrorText);
    // The old result is released before it is overwritten. The copy then gives the result its own
    // value, and the local one is freed separately.
    VMValue_Free(result);
    VMValue_Copy(result, &out);
    VMValue_Free(&out);
    // Frees exactly the slots filled by the copying loop.
    for (int i = 0; i < passed; ++i)
        VMValue_Free(&values[i]);
}

// ---- paths ---------------------------------------------------------------------------------

CPath* PathArg(const VMValue* args)
{
    // Null stands for a missing path, and each user of this helper tests for it. Getters answer -1
    // in that case, while the routines that change a path do nothing and report nothing.
    return Path_Get(Arg_ReadRoundInt32(args, 0));
}

void F_PathExists(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    Real(result, Path_Exists(Arg_ReadRoundInt32(args, 0)) ? 1 : 0);
}

void F_PathGetName(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetString(result, Path_GetName(Arg_ReadRoundInt32(args, 0)));
}

// The getter is a template argument, so each property becomes a routine of its own whose address
// fits in the table, and the lookup and the -1 for a missing path are written once.
template <double (*Get)(const CPath&)>
void F_PathProperty(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const CPath* p = PathArg(args);
    Real(result, p ? Get(*p) : -1);
}
double PathLength(const CPath& p)
{
    return p.GetLength();
}
double PathKind(const CPath& p)
{
    return p.GetKind();
}
double PathClosed(const CPath& p)
{
    // An open path answers 0, which stays distinct from the -1 of a missing one.
    return p.GetClosed() ? 1 : 0;
}
double PathPrecision(const CPath& p)
{
    return p.GetPrecision();
}
double PathNumber(const CPath& p)
{
    // An empty path answers 0 and a missing one -1.
    return p.GetPointCount();
}

// A point outside the list reads as {0, 0, speed 1}.
template <int Field> void F_PathGetPoint(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const CPath* p = PathArg(args);
    // Field picks the part: 0 is x, 1 is y and 2 is the speed. A missing path gives -1 for all
    // three, unlike a bad point number on an existing path.
    if (!p)
    {
        Real(result, -1);
        return;
    }
    const int n = Arg_ReadRoundInt32(args, 1);
    // Points count from 0. With 3 points, n = 3 is already outside and reads as x 0, y 0 and speed
    // 1.
    if (n < 0 || n >= p->GetPointCount())
    {
        Real(result, Field == 2 ? 1 : 0);
        return;
    }
    const PathPoint point = p->GetPoint(n);
    Real(result, Field == 0 ? point.x : Field == 1 ? point.y : point.speed);
}

// Field has the same meaning as in F_PathGetPoint, but argument 1 is a real position along the
// path, not a point number. It is neither rounded nor range-checked here.
template <int Field> void F_PathGetAt(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const CPath* p = PathArg(args);
    if (!p)
    {
        Real(result, -1);
        return;
    }
    // The whole position is worked out although one field is used, so a script that asks for x, y
    // and speed pays for three evaluations.
    const PathPosition at = p->GetPosition(Arg_ReadReal(args, 1));
    Real(result, Field == 0 ? at.x : Field == 1 ? at.y : at.speed);
}

void F_PathSetKind(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    // A missing path is ignored silently. The setters and point routines below follow the same
    // pattern.
    if (CPath* p = PathArg(args)) p->SetKind(Arg_ReadRoundInt32(args, 1));
}
void F_PathSetClosed(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (CPath* p = PathArg(args)) p->SetClosed(Arg_ReadFlag(args, 1));
}
void F_PathSetPrecision(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (CPath* p = PathArg(args)) p->SetPrecision(Arg_ReadRoundInt32(args, 1));
}

void F_PathAdd(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    Real(result, Path_Add());
}

void F_PathDuplicate(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // Unlike the setters, duplicating and deleting report a missing path. They return before
    // writing the result, which keeps the value it came in with.
    if (!Path_Exists(Arg_ReadRoundInt32(args, 0)))
    {
        ReportRuntimeError("Trying to duplicate non-existing path.");
        return;
    }
    Real(result, Path_Duplicate(Arg_ReadRoundInt32(args, 0)));
}

void F_PathAssign(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    // There is no check beforehand; one message covers each way in which Path_Assign can fail.
    if (!Path_Assign(Arg_ReadRoundInt32(args, 0), Arg_ReadRoundInt32(args, 1)))
        ReportRuntimeError("Error assigning a path.");
}

void F_PathAppend(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    CPath* dest = Path_Get(Arg_ReadRoundInt32(args, 0));
    const CPath* src = Path_Get(Arg_ReadRoundInt32(args, 1));
    // The destination is tested first, so when both paths are missing only its message appears.
    if (!dest)
        ReportRuntimeError("Appending to non-existing path.");
    else if (!src)
        ReportRuntimeError("Appending a non-existing path.");
    else
        dest->Append(src);
}

void F_PathDelete(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    if (!Path_Exists(Arg_ReadRoundInt32(args, 0)))
    {
        ReportRuntimeError("Trying to delete non-existing path.");
        return;
    }
    // A deletion that fails although the path exists answers 0 without an error.
    Real(result, Path_Delete(Arg_ReadRoundInt32(args, 0)) ? 1 : 0);
}

// Arguments 1 to 3 are the new point's values. Inserting and changing take the point number first,
// which moves these values to arguments 2 to 4.
void F_PathAddPoint(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (CPath* p = PathArg(args))
        p->AddPoint(Arg_ReadFloat(args, 1), Arg_ReadFloat(args, 2), Arg_ReadFloat(args, 3));
}
void F_PathInsertPoint(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (CPath* p = PathArg(args))
        p->InsertPoint(Arg_ReadRoundInt32(args, 1), Arg_ReadFloat(args, 2), Arg_ReadFloat(args, 3),
                       Arg_ReadFloat(args, 4));
}
void F_PathChangePoint(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (CPath* p = PathArg(args))
        p->ChangePoint(Arg_ReadRoundInt32(args, 1), Arg_ReadFloat(args, 2), Arg_ReadFloat(args, 3),
                       Arg_ReadFloat(args, 4));
}
void F_PathDeletePoint(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    // The point number is passed on as it came; no range test is made at this level.
    if (CPath* p = PathArg(args)) p->DeletePoint(Arg_ReadRoundInt32(args, 1));
}
void F_PathClearPoints(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (CPath* p = PathArg(args)) p->Clear();
}
void F_PathReverse(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (CPath* p = PathArg(args)) p->Reverse();
}
void F_PathMirror(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (CPath* p = PathArg(args)) p->Mirror();
}
void F_PathFlip(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (CPath* p = PathArg(args)) p->Flip();
}
void F_PathRotate(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (CPath* p = PathArg(args)) p->Rotate(Arg_ReadReal(args, 1));
}
void F_PathRescale(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (CPath* p = PathArg(args)) p->Rescale(Arg_ReadReal(args, 1), Arg_ReadReal(args, 2));
}
void F_PathShift(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (CPath* p = PathArg(args)) p->Shift(Arg_ReadFloat(args, 1), Arg_ReadFloat(args, 2));
}

// ---- timelines -----------------------------------------------------------------------------

CTimeLine* TimeLineArg(const VMValue* args)
{
    // The timeline counterpart of PathArg: null means that the timeline does not exist.
    return TimeLine_Get(Arg_ReadRoundInt32(args, 0));
}

void F_TimelineExists(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    Real(result, TimeLine_Exists(Arg_ReadRoundInt32(args, 0)) ? 1 : 0);
}
void F_TimelineGetName(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetString(result, TimeLine_GetName(Arg_ReadRoundInt32(args, 0)));
}
void F_TimelineAdd(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    Real(result, TimeLine_Add());
}
void F_TimelineDelete(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // Tested first so that a wrong index gives an error, while a deletion that merely fails gives
    // 0.
    if (!TimeLine_Exists(Arg_ReadRoundInt32(args, 0)))
    {
        ReportRuntimeError("Trying to delete non-existing timeline.");
        return;
    }
    Real(result, TimeLine_Delete(Arg_ReadRoundInt32(args, 0)) ? 1 : 0);
}
void F_TimelineMomentClear(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    // Argument 1 is the moment's time step, and a missing timeline is ignored.
    if (CTimeLine* t = TimeLineArg(args)) t->DeleteMoment(Arg_ReadRoundInt32(args, 1));
}
void F_TimelineClear(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (CTimeLine* t = TimeLineArg(args)) t->Clear();
}
void F_TimelineMomentAdd(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    // The three arguments are ignored and no timeline changes; only a line on the debug console
    // shows that the call took place. The name still holds its row in the table.
    DebugConsole->Output("timeline_moment_add :: deprecated function\n");
}
void F_TimelineMomentAddScript(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    // The moment comes before the script index. Whether that script exists is not tested here.
    if (CTimeLine* t = TimeLineArg(args))
        t->AddMomentScript(Arg_ReadRoundInt32(args, 1), Arg_ReadRoundInt32(args, 2));
}
void F_TimelineSize(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const CTimeLine* t = TimeLineArg(args);
    // A missing timeline answers 0, not the -1 used for paths, so it looks the same as an empty
    // one.
    Real(result, t ? t->GetMomentCount() : 0);
}
void F_TimelineMaxMoment(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const CTimeLine* t = TimeLineArg(args);
    // The last entry is taken as the latest moment, which relies on the list being kept in
    // ascending time. With moments at 0, 10 and 25 the count is 3 and entry 2 gives 25. The count
    // test keeps an empty timeline from asking for entry -1.
    Real(result, t && t->GetMomentCount() > 0 ? t->GetMomentTime(t->GetMomentCount() - 1) : 0);
}

// ---- objects -------------------------------------------------------------------------------

CObject* ObjectArg(const VMValue* args)
{
    // Null means that the object does not exist; the getters turn it into -1 and the setters skip
    // their work.
    return Object_Lookup(Arg_ReadRoundInt32(args, 0));
}

void F_ObjectExists(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    Real(result, Object_Exists(Arg_ReadRoundInt32(args, 0)) ? 1 : 0);
}
void F_ObjectGetName(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetString(result, Object_GetName(Arg_ReadRoundInt32(args, 0)));
}

// Built like F_PathProperty. An answer of -1 can also be a real value, such as a depth of -1, so
// only object_exists tells a missing object for certain.
template <double (*Get)(const CObject&)>
void F_ObjectGet(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const CObject* o = ObjectArg(args);
    Real(result, o ? Get(*o) : -1);
}
double ObjectSprite(const CObject& o)
{
    return o.sprite;
}
double ObjectSolid(const CObject& o)
{
    // The masked bit is turned into 1 or 0, since the raw mask would give the script the bit's own
    // value.
    return (o.flags & OBJECT_SOLID) ? 1 : 0;
}
double ObjectVisible(const CObject& o)
{
    return (o.flags & OBJECT_VISIBLE) ? 1 : 0;
}
double ObjectDepth(const CObject& o)
{
    return o.depth;
}
double ObjectPersistent(const CObject& o)
{
    return (o.flags & OBJECT_PERSISTENT) ? 1 : 0;
}
double ObjectMask(const CObject& o)
{
    return o.mask;
}
double ObjectParent(const CObject& o)
{
    return o.parent;
}
double ObjectPhysics(const CObject& o)
{
    // Physics has a field of its own and is not one of the bits in flags.
    return o.physicsEnabled ? 1 : 0;
}

void F_ObjectIsAncestor(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // A missing object has no ancestors, so it starts the walk at null and answers 0.
    const CObject* o = ObjectArg(args);
    const int parent = Arg_ReadRoundInt32(args, 1);
    // A chain is never longer than the table; a longer walk has met a cycle.
    int steps = 0;
    // The walk begins at the parent, so in a chain without a cycle an object is not its own
    // ancestor. Example: object 5 has parent 3, and 3 has parent 1. Asking for 1 visits 3, then 1,
    // and answers 1. The walk ends when a lookup gives null or the step limit is reached.
    for (o = o ? Object_Lookup(o->parent) : nullptr; o && steps <= Object_Count();
         o = Object_Lookup(o->parent), ++steps)
        if (o->index == parent)
        {
            Real(result, 1);
            return;
        }
    Real(result, 0);
}

// Changes one bit and leaves the others in flags as they were, so solid, visible and persistent
// can be set independently.
void SetFlag(CObject* o, uint32_t bit, bool on)
{
    o->flags = on ? (o->flags | bit) : (o->flags & ~bit);
}
void F_ObjectSetSprite(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    // The number is stored without a test that such a sprite exists. This writes to the object
    // itself; no instance is visited here.
    if (CObject* o = ObjectArg(args)) o->sprite = Arg_ReadRoundInt32(args, 1);
}
void F_ObjectSetSolid(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (CObject* o = ObjectArg(args)) SetFlag(o, OBJECT_SOLID, Arg_ReadFlag(args, 1));
}
void F_ObjectSetVisible(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (CObject* o = ObjectArg(args)) SetFlag(o, OBJECT_VISIBLE, Arg_ReadFlag(args, 1));
}
void F_ObjectSetDepth(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    // Depth is read with Arg_ReadInt32 and not with the rounding reader that the sprite and mask
    // setters use.
    if (CObject* o = ObjectArg(args)) o->depth = Arg_ReadInt32(args, 1);
}
void F_ObjectSetPersistent(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (CObject* o = ObjectArg(args)) SetFlag(o, OBJECT_PERSISTENT, Arg_ReadFlag(args, 1));
}
void F_ObjectSetMask(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (CObject* o = ObjectArg(args)) o->mask = Arg_ReadRoundInt32(args, 1);
}

void F_ObjectSetParent(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    // Both indexes are read with Arg_ReadInt32, so they are not rounded as in the other object
    // routines.
    const int index = Arg_ReadInt32(args, 0), parent = Arg_ReadInt32(args, 1);
    CObject* o = Object_Lookup(index);
    if (!o) return;
    // A negative parent detaches the object, and each negative number is stored as -1. From 0 up
    // the parent must exist, or the error returns with the old parent still in place.
    if (parent >= 0)
    {
        const CObject* p = Object_Lookup(parent);
        if (!p)
        {
            ReportRuntimeError("Setting a non-existing parent.");
            return;
        }
        // The tests run from left to right, and Object_SetParent is reached only if the first two
        // find no cycle. Example: object 5 has parent 3. Making 5 the parent of 3 is refused,
        // because 5 is a descendant of 3.
        if (index == parent || p->IsDescendantOf(index) || !Object_SetParent(index, parent))
        {
            ReportRuntimeError("Creating a cycle in the parent relation.");
            return;
        }
    }
    else
        Object_SetParent(index, -1);
    // The lists are rebuilt only after a successful change, whether attaching or detaching; the
    // error paths above return before it.
    Object_BuildEventLists();
}

void F_ObjectAdd(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    Real(result, Object_Add());
}
void F_ObjectDelete(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // The existence test separates a wrong index, which is an error, from a deletion that fails,
    // which answers 0.
    if (!Object_Exists(Arg_ReadRoundInt32(args, 0)))
    {
        ReportRuntimeError("Trying to delete non-existing object.");
        return;
    }
    Real(result, Object_Delete(Arg_ReadRoundInt32(args, 0)) ? 1 : 0);
}
void F_ObjectEventClear(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    const CObject* o = ObjectArg(args);
    const CEvent* e = o ? o->GetEvent(Arg_ReadRoundInt32(args, 1), Arg_ReadRoundInt32(args, 2)) : nullptr;
    if (e && e->code) Object_BuildEventLists();
}
void F_ObjectEventAdd(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    // Prints a notice and nothing else; the four arguments are not read.
    DebugConsole->Output("object_event_add :: deprecated function\n");
}

// ---- rooms ---------------------------------------------------------------------------------

CRoom* RoomArg(const VMValue* args)
{
    // Existence is tested before the template is fetched, so callers need to handle just the null
    // of a missing room. The room setters below write to this template and ignore a missing room.
    return Room_Exists(Arg_ReadRoundInt32(args, 0)) ? Room_GetTemplate(Arg_ReadRoundInt32(args, 0)) : nullptr;
}

void F_RoomExists(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    Real(result, Room_Exists(Arg_ReadRoundInt32(args, 0)) ? 1 : 0);
}
void F_RoomGetName(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const char* name =
        Room_Exists(Arg_ReadRoundInt32(args, 0)) ? Room_GetName(Arg_ReadRoundInt32(args, 0)) : nullptr;
    // A missing room and a room without a name both read as "<undefined>".
    VMValue_SetString(result, name ? name : "<undefined>");
}
void F_RoomSetWidth(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (CRoom* r = RoomArg(args)) r->width = Arg_ReadRoundInt32(args, 1);
}
void F_RoomSetHeight(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (CRoom* r = RoomArg(args)) r->height = Arg_ReadRoundInt32(args, 1);
}
void F_RoomSetCaption(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (CRoom* r = RoomArg(args)) r->SetCaption(Arg_ReadText(args, 1));
}
void F_RoomSetPersistent(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (CRoom* r = RoomArg(args)) r->persistent = Arg_ReadFlag(args, 1);
}
void F_RoomSetCode(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (CRoom* r = RoomArg(args)) r->SetCreationCodeText(Arg_ReadText(args, 1));
}
void F_RoomSetBackgroundColour(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (CRoom* r = RoomArg(args))
    {
        // The cast keeps the bit pattern, so a negative number wraps: -1 becomes 0xFFFFFFFF.
        // Colour and visibility are set together, and there is no way here to change just one.
        r->colour = static_cast<unsigned>(Arg_ReadRoundInt32(args, 1));
        r->showColour = Arg_ReadFlag(args, 2);
    }
}

void F_RoomSetBackground(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    CRoom* r = RoomArg(args);
    const int slot = Arg_ReadRoundInt32(args, 1);
    // Slots run from 0 to 7, and the test must come before the reference below is formed. A wrong
    // slot or room changes nothing and reports nothing.
    if (!r || slot < 0 || slot > 7) return;
    RoomBackground& b = r->backgrounds[slot];
    // Arguments 2 to 11 fill the slot in order, so a call replaces these settings together and
    // cannot leave one as it was.
    b.visible = Arg_ReadFlag(args, 2);
    b.foreground = Arg_ReadFlag(args, 3);
    b.index = Arg_ReadRoundInt32(args, 4);
    b.x = Arg_ReadFloat(args, 5);
    b.y = Arg_ReadFloat(args, 6);
    b.htiled = Arg_ReadFlag(args, 7);
    b.vtiled = Arg_ReadFlag(args, 8);
    b.hspeed = Arg_ReadFloat(args, 9);
    b.vspeed = Arg_ReadFloat(args, 10);
    b.alpha = Arg_ReadFloat(args, 11);
    // The call has no arguments for the scale, so it is reset to 1 and a scale set earlier in this
    // slot is lost.
    b.xscale = b.yscale = 1;
}

void F_RoomSetView(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    CRoom* r = RoomArg(args);
    const int slot = Arg_ReadRoundInt32(args, 1);
    // The same 0 to 7 rule as for backgrounds, tested before the slot is touched.
    if (!r || slot < 0 || slot > 7) return;
    RoomView& v = r->views[slot];
    v.visible = Arg_ReadFlag(args, 2);
    // The view rectangle is stored as floats but rounded to whole numbers first: 10.6 becomes
    // 11.0. The port, border and speed values below are stored as integers.
    v.xview = static_cast<float>(Arg_ReadRoundInt32(args, 3));
    v.yview = static_cast<float>(Arg_ReadRoundInt32(args, 4));
    v.wview = static_cast<float>(Arg_ReadRoundInt32(args, 5));
    v.hview = static_cast<float>(Arg_ReadRoundInt32(args, 6));
    v.xport = Arg_ReadRoundInt32(args, 7);
    v.yport = Arg_ReadRoundInt32(args, 8);
    v.wport = Arg_ReadRoundInt32(args, 9);
    v.hport = Arg_ReadRoundInt32(args, 10);
    v.hborder = Arg_ReadRoundInt32(args, 11);
    v.vborder = Arg_ReadRoundInt32(args, 12);
    v.hspeed = Arg_ReadRoundInt32(args, 13);
    v.vspeed = Arg_ReadRoundInt32(args, 14);
    // The index is stored as given, with no test that the object exists.
    v.object = Arg_ReadRoundInt32(args, 15);
}

void F_RoomSetViewEnabled(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (CRoom* r = RoomArg(args)) r->viewsEnabled = Arg_ReadFlag(args, 1);
}
void F_RoomAdd(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    Real(result, Room_Add());
}
void F_RoomDuplicate(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // Reported here so that a missing source does not reach Room_Duplicate; the result is left
    // unwritten in that case.
    if (!Room_Exists(Arg_ReadRoundInt32(args, 0)))
    {
        ReportRuntimeError("Trying to duplicate non-existing room.");
        return;
    }
    Real(result, Room_Duplicate(Arg_ReadRoundInt32(args, 0)));
}
void F_RoomAssign(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    // Both room indexes are judged by Room_Assign, and a single message covers its failures.
    if (!Room_Assign(Arg_ReadRoundInt32(args, 0), Arg_ReadRoundInt32(args, 1)))
        ReportRuntimeError("Error assigning a room.");
}
void F_RoomInstanceAdd(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // The index is read once with Arg_ReadInt32 instead of going through RoomArg, which rounds. A
    // missing room answers -1 without an error.
    const int room = Arg_ReadInt32(args, 0);
    CRoom* r = Room_Exists(room) ? Room_GetTemplate(room) : nullptr;
    Real(result,
         r ? r->AddRecordInstance(Arg_ReadFloat(args, 1), Arg_ReadFloat(args, 2), Arg_ReadInt32(args, 3))
           : -1);
}
// The room's instance entries stay.
void F_RoomInstanceClear(VMValue*, CInstance*, CInstance*, int, VMValue*) {}

// Shared by both tile routines: arguments 0 to 8 have the same layout in each, and what differs
// comes in as scale and colour.
int TileAdd(const VMValue* args, float xscale, float yscale, uint32_t colour)
{
    // The background is tested before the room. With both missing the script gets the background
    // error, while a missing room alone gives a silent -1.
    if (!Background_Exists(Arg_ReadRoundInt32(args, 1)))
    {
        ReportRuntimeError("Background does not exist.");
        return -1;
    }
    CRoom* r = RoomArg(args);
    if (!r) return -1;
    // Arguments 6 and 7 are rounded before they become floats, so fractions in them are dropped to
    // the nearest whole number.
    return r->AddRecordTile(Arg_ReadRoundInt32(args, 1), Arg_ReadRoundInt32(args, 2),
                            Arg_ReadRoundInt32(args, 3), Arg_ReadRoundInt32(args, 4),
                            Arg_ReadRoundInt32(args, 5), static_cast<float>(Arg_ReadRoundInt32(args, 6)),
                            static_cast<float>(Arg_ReadRoundInt32(args, 7)), Arg_ReadRoundInt32(args, 8),
                            xscale, yscale, colour);
}
void F_RoomTileAdd(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // The plain form means unscaled, white and fully opaque; the top byte of the colour is the
    // alpha.
    Real(result, TileAdd(args, 1, 1, 0xFFFFFFFFu));
}
void F_RoomTileAddExt(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // Clamped before scaling so that the product stays within 0 to 255 and fits the top byte. An
    // alpha of 0.2 gives 51 and the colour 0x33FFFFFF; 1.5 is cut to 1 and gives 0xFFFFFFFF, the
    // same as the plain form.
    const double alpha = std::clamp(Arg_ReadReal(args, 11), 0.0, 1.0);
    const auto a = static_cast<uint32_t>(Real_RoundInt32(alpha * 255.0));
    Real(result, TileAdd(args, Arg_ReadFloat(args, 9), Arg_ReadFloat(args, 10), (a << 24) | 0xFFFFFFu));
}
void F_RoomTileClear(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (CRoom* r = RoomArg(args)) r->ClearRecordTiles();
}

// ---- assets --------------------------------------------------------------------------------

void F_AssetGetIndex(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    VMValue found{};
    // The name is read only when there is exactly one argument and it is a string. Other calls
    // fall through to -1, just like an unknown name.
    if (argc == 1 && VMValue_Kind(&args[0]) == VALUE_STRING &&
        ResolveIdentifier(Arg_ReadText(args, 0), &found))
    {
        // The old result is released first, and then the found value is moved in by assignment. It
        // now belongs to the result, so this path must not free it.
        VMValue_Free(result);
        *result = found;
        return;
    }
    // On this path the value was not handed over, so whatever the failed lookup left in it is
    // released.
    VMValue_Free(&found);
    Real(result, -1);
}

// The tables in the order they are asked, with the type number each answers.
struct AssetKind
{
    ConstantResourceKind kind;
    int type;
};
// The first table that knows the name wins, so the order matters when two kinds share a name: one
// used by both a sprite and a room answers 1. The type numbers do not follow the order, as scripts
// (6) are asked before rooms (3), and sound and audio both answer 2.
const AssetKind AssetKinds[] = {
    {CONSTANT_RESOURCE_OBJECT, 0}, {CONSTANT_RESOURCE_SPRITE, 1},     {CONSTANT_RESOURCE_SOUND, 2},
    {CONSTANT_RESOURCE_AUDIO, 2},  {CONSTANT_RESOURCE_BACKGROUND, 4}, {CONSTANT_RESOURCE_PATH, 5},
    {CONSTANT_RESOURCE_FONT, 7},   {CONSTANT_RESOURCE_TIMELINE, 8},   {CONSTANT_RESOURCE_SCRIPT, 6},
    {CONSTANT_RESOURCE_ROOM, 3},
};

void F_AssetGetType(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    // Set first, so that a wrong argument and a name found in no table both leave -1 behind.
    Real(result, -1);
    if (argc != 1 || VMValue_Kind(&args[0]) != VALUE_STRING) return;
    const char* name = Arg_ReadText(args, 0);
    // A kind without a finder is skipped. A finder's answer from 0 up is a hit; the index itself
    // is dropped, as only the type number is returned.
    for (const AssetKind& k : AssetKinds)
        if (ConstantResourceFinder find = Constants_GetResourceFinder(k.kind); find && find(name) >= 0)
        {
            Real(result, k.type);
            return;
        }
}

// The module's rows after the sprite, background, sound and font rows, in the module's order.
const BuiltinRow ResourceRows[] = {
    {"script_name", F_ScriptGetName, 1},
    {"script_exists", F_ScriptExists, 1},
    {"script_get_name", F_ScriptGetName, 1},
    {"script_get_text", F_ScriptGetText, 1},
    {"script_execute", F_ScriptExecute, BUILTIN_ARGC_ANY},
    {"path_name", F_PathGetName, 1},
    {"path_exists", F_PathExists, 1},
    {"path_get_name", F_PathGetName, 1},
    {"path_get_length", F_PathProperty<PathLength>, 1},
    {"path_get_kind", F_PathProperty<PathKind>, 1},
    {"path_get_closed", F_PathProperty<PathClosed>, 1},
    {"path_get_precision", F_PathProperty<PathPrecision>, 1},
    {"path_get_number", F_PathProperty<PathNumber>, 1},
    {"path_get_point_x", F_PathGetPoint<0>, 2},
    {"path_get_point_y", F_PathGetPoint<1>, 2},
    {"path_get_point_speed", F_PathGetPoint<2>, 2},
    {"path_get_x", F_PathGetAt<0>, 2},
    {"path_get_y", F_PathGetAt<1>, 2},
    {"path_get_speed", F_PathGetAt<2>, 2},
    {"path_set_kind", F_PathSetKind, 2},
    {"path_set_closed", F_PathSetClosed, 2},
    {"path_set_precision", F_PathSetPrecision, 2},
    {"path_add", F_PathAdd, 0},
    {"path_duplicate", F_PathDuplicate, 1},
    {"path_assign", F_PathAssign, 2},
    {"path_append", F_PathAppend, 2},
    {"path_delete", F_PathDelete, 1},
    {"path_add_point", F_PathAddPoint, 4},
    {"path_insert_point", F_PathInsertPoint, 5},
    {"path_change_point", F_PathChangePoint, 5},
    {"path_delete_point", F_PathDeletePoint, 2},
    {"path_clear_points", F_PathClearPoints, 1},
    {"path_reverse", F_PathReverse, 1},
    {"path_mirror", F_PathMirror, 1},
    {"path_flip", F_PathFlip, 1},
    {"path_rotate", F_PathRotate, 2},
    {"path_rescale", F_PathRescale, 3},
    {"path_shift", F_PathShift, 3},
    {"timeline_name", F_TimelineGetName, 1},
    {"timeline_exists", F_TimelineExists, 1},
    {"timeline_get_name", F_TimelineGetName, 1},
    {"timeline_add", F_TimelineAdd, 0},
    {"timeline_delete", F_TimelineDelete, 1},
    {"timeline_moment_clear", F_TimelineMomentClear, 2},
    {"timeline_clear", F_TimelineClear, 1},
    {"timeline_moment_add", F_TimelineMomentAdd, 3},
    {"timeline_moment_add_script", F_TimelineMomentAddScript, 3},
    {"timeline_size", F_TimelineSize, 1},
    {"timeline_max_moment", F_TimelineMaxMoment, 1},
    {"object_name", F_ObjectGetName, 1},
    {"object_exists", F_ObjectExists, 1},
    {"object_get_name", F_ObjectGetName, 1},
    {"object_get_sprite", F_ObjectGet<ObjectSprite>, 1},
    {"object_get_solid", F_ObjectGet<ObjectSolid>, 1},
    {"object_get_visible", F_ObjectGet<ObjectVisible>, 1},
    {"object_get_depth", F_ObjectGet<ObjectDepth>, 1},
    {"object_get_persistent", F_ObjectGet<ObjectPersistent>, 1},
    {"object_get_mask", F_ObjectGet<ObjectMask>, 1},
    {"object_get_parent", F_ObjectGet<ObjectParent>, 1},
    {"object_get_physics", F_ObjectGet<ObjectPhysics>, 1},
    {"object_is_ancestor", F_ObjectIsAncestor, 2},
    {"object_set_sprite", F_ObjectSetSprite, 2},
    {"object_set_solid", F_ObjectSetSolid, 2},
    {"object_set_visible", F_ObjectSetVisible, 2},
    {"object_set_depth", F_ObjectSetDepth, 2},
    {"object_set_persistent", F_ObjectSetPersistent, 2},
    {"object_set_mask", F_ObjectSetMask, 2},
    {"object_set_parent", F_ObjectSetParent, 2},
    {"object_add", F_ObjectAdd, 0},
    {"object_delete", F_ObjectDelete, 1},
    {"object_event_clear", F_ObjectEventClear, 3},
    {"object_event_add", F_ObjectEventAdd, 4},
    {"room_name", F_RoomGetName, 1},
    {"room_exists", F_RoomExists, 1},
    {"room_get_name", F_RoomGetName, 1},
    {"room_set_width", F_RoomSetWidth, 2},
    {"room_set_height", F_RoomSetHeight, 2},
    {"room_set_caption", F_RoomSetCaption, 2},
    {"room_set_persistent", F_RoomSetPersistent, 2},
    {"room_set_code", F_RoomSetCode, 2},
    {"room_set_background_color", F_RoomSetBackgroundColour, 3},
    {"room_set_background_colour", F_RoomSetBackgroundColour, 3},
    {"room_set_background", F_RoomSetBackground, 12},
    {"room_set_view", F_RoomSetView, 16},
    {"room_set_view_enabled", F_RoomSetViewEnabled, 2},
    {"room_add", F_RoomAdd, 0},
    {"room_duplicate", F_RoomDuplicate, 1},
    {"room_assign", F_RoomAssign, 2},
    {"room_instance_add", F_RoomInstanceAdd, 4},
    {"room_instance_clear", F_RoomInstanceClear, 1},
    {"room_tile_add", F_RoomTileAdd, 9},
    {"room_tile_add_ext", F_RoomTileAddExt, 12},
    {"room_tile_clear", F_RoomTileClear, 1},
    {"asset_get_index", F_AssetGetIndex, 1},
    {"asset_get_type", F_AssetGetType, 1},
};
// Guards the number of rows, not their order or their argument counts. Aliases such as path_name
// and path_get_name count as separate rows.
static_assert(std::size(ResourceRows) == 95);
} // namespace

void InitResourceFunctions()
{
    // The whole table goes in with a single call, so a row's place in the array is its place in
    // the registration order.
    BuiltinFunction_RegisterRows(ResourceRows);
}
