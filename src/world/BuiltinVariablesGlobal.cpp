// The game-wide rows of the built-in variable table: arguments, fixed values,
// the current room with its background and view slots, game information,
// score, lives and health, input, time, the current event and errors.
#include "base/Console.h"
#include "data/file/FilePaths.h"
#include "data/file/GameFolders.h"
#include "data/package/GameImage.h"
#include "host/Clock.h"
#include "input/InputState.h"
#include "runtime/BuiltinArgs.h"
#include "runtime/BuiltinVariable.h"
#include "runtime/RuntimeError.h"
#include "runtime/vm/VM.h"
#include "world/BuiltinVariables.h"
#include "world/RoomDraw.h"
#include "world/Date.h"
#include "world/Event.h"
#include "world/InstanceCommands.h"
#include "world/Room.h"
#include "world/RoomTransition.h"
#include "assets/Background.h"
#include "render/Transition.h"
#include "services/Services.h"
#include "world/WorkingDirectory.h"

#include <cstdint>
#include <cstring>
#include <ctime>

namespace
{
// Returns true so that a getter can store its number and report success in one statement.
bool Real(VMValue* out, double v)
{
    VMValue_SetReal(out, v);
    return true;
}

// A string value owning a copy of text; null text gives a string with no text.
bool Text(VMValue* out, const char* text)
{
    out->kind = VALUE_STRING;
    out->str = text ? MEM_STRDUP(text) : nullptr;
    return true;
}

// ---- arguments and fixed values ---------------------------------------------

bool GV_ArgumentRelative(CInstance*, int, VMValue* out)
{
    return Real(out, RelativeFlag ? 1 : 0);
}

// Reads argument[i]. The index must be below both the number of arguments passed and the 16 slots:
// with three arguments, argument[3] is an error.
bool GV_Argument(CInstance*, int i, VMValue* out)
{
    if (i < 0 || i >= VM_ArgumentCount || i >= 16)
    {
        ReportRuntimeErrorAbort("illegal access of argument, argument is not provided to script");
        // A value is still written, so out is not left unset after the error has been reported.
        return Real(out, 0);
    }
    *out = VMValue{};
    // out is reset just before, so the copy does not start from whatever the caller left in it.
    VMValue_Copy(out, &VM_ArgumentSlots[i]);
    return true;
}

// Unlike the getter, this does not look at the argument count. An index outside 0 to 15 writes
// slot 0.
bool SV_Argument(CInstance*, int i, VMValue* v)
{
    VMValue* slot = VM_ArgumentSlotForWrite((i >= 0 && i < 16) ? i : 0);
    // Releases what the slot held before it is overwritten; clearing it first would lose the old
    // string or array.
    VMValue_Free(slot);
    *slot = VMValue{};
    VMValue_Copy(slot, v);
    return true;
}

// One instance per named argument. K picks the slot, while i is an element inside that argument's
// value: argument3[2] gives K = 3 and i = 2.
template <int K> bool GV_ArgumentK(CInstance*, int i, VMValue* out)
{
    return VMValue_GetElement(out, &VM_ArgumentSlots[K], i);
}
template <int K> bool SV_ArgumentK(CInstance*, int i, VMValue* v)
{
    // The slot comes from VM_ArgumentSlotForWrite, as in SV_Argument, and not straight from the
    // array the getter reads.
    return VMValue_SetElement(VM_ArgumentSlotForWrite(K), v, i);
}

bool GV_ArgumentCount(CInstance*, int, VMValue* out)
{
    return Real(out, VM_ArgumentCount);
}

bool GV_DebugMode(CInstance*, int, VMValue* out)
{
    // Reads 1 while the lowest bit of DebugGameFlag is clear.
    return Real(out, (DebugGameFlag & 1) == 0 ? 1 : 0);
}

bool GV_PointerInvalid(CInstance*, int, VMValue* out)
{
    out->kind = VALUE_PTR;
    // All 64 bits set, which keeps it distinct from pointer_null.
    out->v64 = -1;
    return true;
}

bool GV_PointerNull(CInstance*, int, VMValue* out)
{
    out->kind = VALUE_PTR;
    out->ptr = nullptr;
    return true;
}

bool GV_Undefined(CInstance*, int, VMValue* out)
{
    out->kind = VALUE_UNDEFINED;
    // The payload is cleared too, so no stale bits stay behind the undefined kind.
    out->v64 = 0;
    return true;
}

// For a row that must exist to keep its index but has a constant value.
bool GV_Zero(CInstance*, int, VMValue* out)
{
    return Real(out, 0);
}

// ---- room and game ------------------------------------------------------------

bool GV_Room(CInstance*, int, VMValue* out)
{
    return Real(out, CurrentRoomIndex);
}

// Asks for a change of room through Command_RoomGoto, while keeping the transition kind that was
// set before.
bool SV_Room(CInstance*, int, VMValue* v)
{
    double d;
    // The setters that need a number share this rule: a value that is not numeric returns false
    // before anything is changed.
    if (!Value_GetNumber(v, &d)) return false;
    // Saved before the call so that it can be put back afterwards.
    int kind = TransitionKind;
    Command_RoomGoto(Real_RoundInt32(d));
    // The saved kind is not put back when NewRoomCode is -400 after the call.
    if (NewRoomCode != -400) TransitionKind = kind;
    return true;
}

bool GV_RoomFirst(CInstance*, int, VMValue* out)
{
    return Real(out, Room_First());
}

bool GV_RoomLast(CInstance*, int, VMValue* out)
{
    return Real(out, Room_Last());
}

bool GV_TransitionKind(CInstance*, int, VMValue* out)
{
    return Real(out, TransitionKind);
}

bool SV_TransitionKind(CInstance*, int, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    TransitionKind = Real_RoundInt32(d);
    DebugConsole->Output(
        "BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn "
        "SV_TransitionKind() .\n");
    TransitionKind = 0;
    return true;
}

bool GV_TransitionSteps(CInstance*, int, VMValue* out)
{
    // The step count lives in the transition code, so nothing is cached here.
    return Real(out, GR_Transition_Get_Steps());
}

bool SV_TransitionSteps(CInstance*, int, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    GR_Transition_Set_Steps(Real_RoundInt32(d));
    return true;
}

bool GV_Score(CInstance*, int, VMValue* out)
{
    return Real(out, Score);
}

bool SV_Score(CInstance*, int, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    // Score is kept as a whole number, so a fraction written by a script does not read back.
    Score = Real_RoundInt32(d);
    return true;
}

bool GV_Lives(CInstance*, int, VMValue* out)
{
    return Real(out, Lives);
}

// Raises the no-more-lives event only when the count goes from above zero to zero or below: 1 to 0
// raises it, 0 to -1 does not.
bool SV_Lives(CInstance*, int, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    int old = Lives;
    // Stored before the event runs, so its handlers read the new count and may set lives again.
    Lives = Real_RoundInt32(d);
    if (old > 0 && Lives <= 0) PerformEventAll(EVENT_OTHER, EV_NO_MORE_LIVES);
    return true;
}

bool GV_Health(CInstance*, int, VMValue* out)
{
    return Real(out, Health);
}

// Follows the same crossing rule as lives, but health keeps its fraction: going from 0.4 to 0
// raises the event, while 0.4 itself still counts as alive.
bool SV_Health(CInstance*, int, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    double old = Health;
    Health = d;
    if (old > 0 && Health <= 0) PerformEventAll(EVENT_OTHER, EV_NO_MORE_HEALTH);
    return true;
}

bool GV_GameId(CInstance*, int, VMValue* out)
{
    return Real(out, GameId);
}

// Gives a string value without text, for a row that has nothing to report.
bool GV_NoText(CInstance*, int, VMValue* out)
{
    return Text(out, nullptr);
}

bool GV_GameDisplayName(CInstance*, int, VMValue* out)
{
    // The script gets its own copy, so a later change to DisplayName does not reach values already
    // read.
    return Text(out, DisplayName.c_str());
}

bool GV_GameProjectName(CInstance*, int, VMValue* out)
{
    return Text(out, ProjectName.c_str());
}

bool GV_GameSaveId(CInstance*, int, VMValue* out)
{
    return Text(out, GetSaveDirectory());
}

bool GV_WorkingDirectory(CInstance*, int, VMValue* out)
{
    // Until the directory has been set, the result is a string without text.
    return Text(out, WorkingDirectorySet ? WorkingDirectory.c_str() : nullptr);
}

bool GV_TempDirectory(CInstance*, int, VMValue* out)
{
    // Kept in a local so that the characters stay valid until Text has copied them.
    std::string t = FileM_GetTempDirectory();
    return Text(out, t.empty() ? nullptr : t.c_str());
}

bool GV_ProgramDirectory(CInstance*, int, VMValue* out)
{
    std::string dir = FileM_GetDirectory(GetExecutablePath().c_str());
    if (!dir.empty() && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
    return Text(out, dir.c_str());
}

bool GV_InstanceCount(CInstance*, int, VMValue* out)
{
    // Gives the bound GV_InstanceId checks against, so a loop up to instance_count stays in range.
    return Real(out, CurrentRoom ? CurrentRoom->active.count : 0);
}
// Scripts walk instance_id[0 .. instance_count - 1] in order: the last position
// found is kept, so such a loop walks the list once.
struct InstanceIdCursor
{
    // Used for comparison only, to notice that another room has become current.
    const CRoom* room = nullptr;
    // The value of RoomInstanceListChanges when the walk started. A difference means that at may
    // point to an instance no longer in the list.
    uint64_t changes = 0;
    // The list position of at; the two must move together.
    int index = 0;
    CInstance* at = nullptr;
} IdCursor;

// Finds the instance at position i of the current room's active list, going on from the last
// position when it can. Outside the list it gives SELECTOR_NOONE.
bool GV_InstanceId(CInstance*, int i, VMValue* out)
{
    if (!CurrentRoom || i < 0 || i >= CurrentRoom->active.count) return Real(out, SELECTOR_NOONE);
    InstanceIdCursor& c = IdCursor;
    // Starts again from the front if the room or its list has changed, if no position is held, or
    // if i lies behind the cursor, since the walk goes forwards only. Reading 0, 1, 2 takes one
    // step each; reading 1 after that starts over.
    if (c.room != CurrentRoom || c.changes != RoomInstanceListChanges || !c.at || c.index > i)
    {
        c.room = CurrentRoom;
        c.changes = RoomInstanceListChanges;
        c.index = 0;
        c.at = CurrentRoom->active.first;
    }
    // The null test ends the walk even if the list is shorter than its count says.
    while (c.at && c.index < i)
    {
        c.at = c.at->i_next;
        ++c.index;
    }
    // The cursor stays on the instance found. A null position makes the next read start from the
    // front.
    return c.at ? Real(out, c.at->i_id) : Real(out, SELECTOR_NOONE);
}

// Room fields read zero and refuse writes while no room is current.
bool GV_RoomWidth(CInstance*, int, VMValue* out)
{
    return Real(out, CurrentRoom ? CurrentRoom->width : 0);
}

bool GV_RoomHeight(CInstance*, int, VMValue* out)
{
    return Real(out, CurrentRoom ? CurrentRoom->height : 0);
}

bool GV_RoomCaption(CInstance*, int, VMValue* out)
{
    // The caption may be null, which gives a string without text.
    return Text(out, CurrentRoom ? CurrentRoom->caption : nullptr);
}

bool SV_RoomCaption(CInstance*, int, VMValue* v)
{
    if (!CurrentRoom) return false;
    CurrentRoom->SetCaption(Value_GetText(v));
    return true;
}

bool GV_RoomSpeed(CInstance*, int, VMValue* out)
{
    return Real(out, CurrentRoom ? CurrentRoom->speed : 0);
}

// Accepts only a positive speed and leaves the old one in place otherwise.
bool SV_RoomSpeed(CInstance*, int, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!CurrentRoom) return false;
    // Rounded before the test, so a small fraction such as 0.2 becomes 0 and is refused.
    int speed = Real_RoundInt32(d);
    if (speed <= 0)
    {
        // An attempt to set a speed of zero or less gets a message, while a value that is not a
        // number or a missing room just returns false.
        ReportRuntimeError("Trying to set the room speed to a value <= 0.");
        return false;
    }
    CurrentRoom->speed = speed;
    return true;
}

bool GV_RoomPersistent(CInstance*, int, VMValue* out)
{
    // The conversion to 1 or 0 covers the whole condition, so a missing room reads as not
    // persistent.
    return Real(out, CurrentRoom && CurrentRoom->persistent ? 1 : 0);
}

bool SV_RoomPersistent(CInstance*, int, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!CurrentRoom) return false;
    CurrentRoom->persistent = Value_Flag(d);
    return true;
}

bool GV_BackgroundColor(CInstance*, int, VMValue* out)
{
    return Real(out, CurrentRoom ? CurrentRoom->colour : 0);
}

// Serves both spellings of the variable, which therefore share one colour.
bool SV_BackgroundColor(CInstance*, int, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!CurrentRoom) return false;
    // The cast keeps all 32 bits, so a negative number is stored as its unsigned pattern.
    CurrentRoom->colour = static_cast<unsigned>(Real_RoundInt32(d));
    return true;
}

bool GV_BackgroundShowColor(CInstance*, int, VMValue* out)
{
    // Tells whether the room colour is shown, separately from which colour it is.
    return Real(out, CurrentRoom && CurrentRoom->showColour ? 1 : 0);
}

bool SV_BackgroundShowColor(CInstance*, int, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!CurrentRoom) return false;
    CurrentRoom->showColour = Value_Flag(d);
    return true;
}

// ---- background and view slots --------------------------------------------------

int Slot(int i)
{
    // Room backgrounds and views have eight slots each. An index outside 0 to 7 falls back to slot
    // 0, so background_x[9] reads and writes the same value as background_x[0].
    return (i >= 0 && i < 8) ? i : 0;
}

// The background getters follow this pattern: 0 without a room, otherwise a field of the slot that
// i selects.
bool GV_BackgroundVisible(CInstance*, int i, VMValue* out)
{
    if (!CurrentRoom) return Real(out, 0);
    const RoomBackground& b = CurrentRoom->backgrounds[Slot(i)];
    return Real(out, (b.visible ? 1 : 0));
}

// The background setters check the number first, then the room, and only then touch the slot, so a
// refused write changes nothing.
bool SV_BackgroundVisible(CInstance*, int i, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!CurrentRoom) return false;
    RoomBackground& b = CurrentRoom->backgrounds[Slot(i)];
    b.visible = Value_Flag(d);
    return true;
}

bool GV_BackgroundForeground(CInstance*, int i, VMValue* out)
{
    if (!CurrentRoom) return Real(out, 0);
    const RoomBackground& b = CurrentRoom->backgrounds[Slot(i)];
    // The flag is turned into the number 1 or 0, since scripts receive it as a real.
    return Real(out, (b.foreground ? 1 : 0));
}

bool SV_BackgroundForeground(CInstance*, int i, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!CurrentRoom) return false;
    RoomBackground& b = CurrentRoom->backgrounds[Slot(i)];
    b.foreground = Value_Flag(d);
    return true;
}

bool GV_BackgroundIndex(CInstance*, int i, VMValue* out)
{
    if (!CurrentRoom) return Real(out, 0);
    const RoomBackground& b = CurrentRoom->backgrounds[Slot(i)];
    return Real(out, (b.index));
}

// The number is stored without asking whether such a background exists. The width and height
// getters make that check when they are read.
bool SV_BackgroundIndex(CInstance*, int i, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!CurrentRoom) return false;
    RoomBackground& b = CurrentRoom->backgrounds[Slot(i)];
    b.index = Real_RoundInt32(d);
    return true;
}

bool GV_BackgroundX(CInstance*, int i, VMValue* out)
{
    if (!CurrentRoom) return Real(out, 0);
    const RoomBackground& b = CurrentRoom->backgrounds[Slot(i)];
    // Comes back at single precision, so a position written as 0.1 reads slightly different from
    // 0.1.
    return Real(out, (b.x));
}

bool SV_BackgroundX(CInstance*, int i, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!CurrentRoom) return false;
    RoomBackground& b = CurrentRoom->backgrounds[Slot(i)];
    // Slot positions are floats. Fractions are kept, but digits beyond single precision are lost.
    b.x = static_cast<float>(d);
    return true;
}

bool GV_BackgroundY(CInstance*, int i, VMValue* out)
{
    if (!CurrentRoom) return Real(out, 0);
    const RoomBackground& b = CurrentRoom->backgrounds[Slot(i)];
    return Real(out, (b.y));
}

bool SV_BackgroundY(CInstance*, int i, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!CurrentRoom) return false;
    RoomBackground& b = CurrentRoom->backgrounds[Slot(i)];
    b.y = static_cast<float>(d);
    return true;
}

// Taken from the image the slot shows, so it follows background_index and has no setter. The scale
// is not applied: a 64-pixel image at xscale 2 still reads 64.
bool GV_BackgroundWidth(CInstance*, int i, VMValue* out)
{
    if (!CurrentRoom) return Real(out, 0);
    const RoomBackground& b = CurrentRoom->backgrounds[Slot(i)];
    // An index without a background gives 0 instead of asking for the size of an image that is not
    // there.
    return Real(out, (Background_Exists(b.index) ? Background_GetWidth(b.index) : 0));
}

bool GV_BackgroundHeight(CInstance*, int i, VMValue* out)
{
    if (!CurrentRoom) return Real(out, 0);
    const RoomBackground& b = CurrentRoom->backgrounds[Slot(i)];
    // Guarded like the width, and likewise without yscale.
    return Real(out, (Background_Exists(b.index) ? Background_GetHeight(b.index) : 0));
}

bool GV_BackgroundHTiled(CInstance*, int i, VMValue* out)
{
    if (!CurrentRoom) return Real(out, 0);
    const RoomBackground& b = CurrentRoom->backgrounds[Slot(i)];
    return Real(out, (b.htiled ? 1 : 0));
}

// Horizontal and vertical tiling are separate flags, so a background can repeat along one axis
// alone.
bool SV_BackgroundHTiled(CInstance*, int i, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!CurrentRoom) return false;
    RoomBackground& b = CurrentRoom->backgrounds[Slot(i)];
    b.htiled = Value_Flag(d);
    return true;
}

bool GV_BackgroundVTiled(CInstance*, int i, VMValue* out)
{
    if (!CurrentRoom) return Real(out, 0);
    const RoomBackground& b = CurrentRoom->backgrounds[Slot(i)];
    return Real(out, (b.vtiled ? 1 : 0));
}

bool SV_BackgroundVTiled(CInstance*, int i, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!CurrentRoom) return false;
    RoomBackground& b = CurrentRoom->backgrounds[Slot(i)];
    b.vtiled = Value_Flag(d);
    return true;
}

bool GV_BackgroundXScale(CInstance*, int i, VMValue* out)
{
    if (!CurrentRoom) return Real(out, 0);
    const RoomBackground& b = CurrentRoom->backgrounds[Slot(i)];
    return Real(out, (b.xscale));
}

// No range is enforced, so zero and negative factors are stored as given.
bool SV_BackgroundXScale(CInstance*, int i, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!CurrentRoom) return false;
    RoomBackground& b = CurrentRoom->backgrounds[Slot(i)];
    b.xscale = static_cast<float>(d);
    return true;
}

bool GV_BackgroundYScale(CInstance*, int i, VMValue* out)
{
    if (!CurrentRoom) return Real(out, 0);
    const RoomBackground& b = CurrentRoom->backgrounds[Slot(i)];
    return Real(out, (b.yscale));
}

bool SV_BackgroundYScale(CInstance*, int i, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!CurrentRoom) return false;
    RoomBackground& b = CurrentRoom->backgrounds[Slot(i)];
    b.yscale = static_cast<float>(d);
    return true;
}

// Background speeds keep fractions, unlike the view speeds further down, which are whole numbers.
bool GV_BackgroundHSpeed(CInstance*, int i, VMValue* out)
{
    if (!CurrentRoom) return Real(out, 0);
    const RoomBackground& b = CurrentRoom->backgrounds[Slot(i)];
    return Real(out, (b.hspeed));
}

bool SV_BackgroundHSpeed(CInstance*, int i, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!CurrentRoom) return false;
    RoomBackground& b = CurrentRoom->backgrounds[Slot(i)];
    // Stores the speed and leaves the background's position alone.
    b.hspeed = static_cast<float>(d);
    return true;
}

bool GV_BackgroundVSpeed(CInstance*, int i, VMValue* out)
{
    if (!CurrentRoom) return Real(out, 0);
    const RoomBackground& b = CurrentRoom->backgrounds[Slot(i)];
    return Real(out, (b.vspeed));
}

bool SV_BackgroundVSpeed(CInstance*, int i, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!CurrentRoom) return false;
    RoomBackground& b = CurrentRoom->backgrounds[Slot(i)];
    b.vspeed = static_cast<float>(d);
    return true;
}

bool GV_BackgroundBlend(CInstance*, int i, VMValue* out)
{
    if (!CurrentRoom) return Real(out, 0);
    const RoomBackground& b = CurrentRoom->backgrounds[Slot(i)];
    // Read as a signed number, so a blend with all 32 bits set comes back as -1.
    return Real(out, (static_cast<int>(b.blend)));
}

bool SV_BackgroundBlend(CInstance*, int i, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!CurrentRoom) return false;
    RoomBackground& b = CurrentRoom->backgrounds[Slot(i)];
    // Goes through a 32-bit integer first and keeps its bit pattern, which the getter's cast turns
    // back.
    b.blend = static_cast<unsigned>(Real_RoundInt32(d));
    return true;
}

bool GV_BackgroundAlpha(CInstance*, int i, VMValue* out)
{
    if (!CurrentRoom) return Real(out, 0);
    const RoomBackground& b = CurrentRoom->backgrounds[Slot(i)];
    return Real(out, (b.alpha));
}

// The value is not limited to 0 to 1; whatever is written is read back.
bool SV_BackgroundAlpha(CInstance*, int i, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!CurrentRoom) return false;
    RoomBackground& b = CurrentRoom->backgrounds[Slot(i)];
    b.alpha = static_cast<float>(d);
    return true;
}

// The switch for the room as a whole. Each slot has its own visible flag besides.
bool GV_ViewEnabled(CInstance*, int, VMValue* out)
{
    return Real(out, CurrentRoom && CurrentRoom->viewsEnabled ? 1 : 0);
}

bool SV_ViewEnabled(CInstance*, int, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!CurrentRoom) return false;
    CurrentRoom->viewsEnabled = Value_Flag(d);
    return true;
}

bool GV_ViewCurrent(CInstance*, int, VMValue* out)
{
    // Comes from the drawing code and not from the room, so it has no setter here and needs no
    // room check.
    return Real(out, GR_CurrentView());
}

// The view accessors treat the index, a missing room and refused numbers as the background ones
// do.
bool GV_ViewVisible(CInstance*, int i, VMValue* out)
{
    if (!CurrentRoom) return Real(out, 0);
    const RoomView& w = CurrentRoom->views[Slot(i)];
    return Real(out, (w.visible ? 1 : 0));
}

bool SV_ViewVisible(CInstance*, int i, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!CurrentRoom) return false;
    RoomView& w = CurrentRoom->views[Slot(i)];
    w.visible = Value_Flag(d);
    return true;
}

// The view's area in the room is held in floats, while its port is held in whole numbers.
bool GV_ViewXView(CInstance*, int i, VMValue* out)
{
    if (!CurrentRoom) return Real(out, 0);
    const RoomView& w = CurrentRoom->views[Slot(i)];
    return Real(out, (w.xview));
}

bool SV_ViewXView(CInstance*, int i, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!CurrentRoom) return false;
    RoomView& w = CurrentRoom->views[Slot(i)];
    // Moves the area only; the port keeps its place until it is written itself.
    w.xview = static_cast<float>(d);
    return true;
}

bool GV_ViewYView(CInstance*, int i, VMValue* out)
{
    if (!CurrentRoom) return Real(out, 0);
    const RoomView& w = CurrentRoom->views[Slot(i)];
    return Real(out, (w.yview));
}

bool SV_ViewYView(CInstance*, int i, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!CurrentRoom) return false;
    RoomView& w = CurrentRoom->views[Slot(i)];
    w.yview = static_cast<float>(d);
    return true;
}

// The width of the area in the room. It is independent of wport, so writing one does not adjust
// the other.
bool GV_ViewWView(CInstance*, int i, VMValue* out)
{
    if (!CurrentRoom) return Real(out, 0);
    const RoomView& w = CurrentRoom->views[Slot(i)];
    return Real(out, (w.wview));
}

bool SV_ViewWView(CInstance*, int i, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!CurrentRoom) return false;
    RoomView& w = CurrentRoom->views[Slot(i)];
    // Stored as given, with no lower limit.
    w.wview = static_cast<float>(d);
    return true;
}

bool GV_ViewHView(CInstance*, int i, VMValue* out)
{
    if (!CurrentRoom) return Real(out, 0);
    const RoomView& w = CurrentRoom->views[Slot(i)];
    return Real(out, (w.hview));
}

bool SV_ViewHView(CInstance*, int i, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!CurrentRoom) return false;
    RoomView& w = CurrentRoom->views[Slot(i)];
    // Height is separate from width, so a script that changes one must set the other to keep the
    // proportions.
    w.hview = static_cast<float>(d);
    return true;
}

bool GV_ViewXPort(CInstance*, int i, VMValue* out)
{
    if (!CurrentRoom) return Real(out, 0);
    const RoomView& w = CurrentRoom->views[Slot(i)];
    return Real(out, (w.xport));
}

// Ports take whole numbers only, so the value is rounded where the view area would keep its
// fraction.
bool SV_ViewXPort(CInstance*, int i, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!CurrentRoom) return false;
    RoomView& w = CurrentRoom->views[Slot(i)];
    w.xport = Real_RoundInt32(d);
    return true;
}

bool GV_ViewYPort(CInstance*, int i, VMValue* out)
{
    if (!CurrentRoom) return Real(out, 0);
    const RoomView& w = CurrentRoom->views[Slot(i)];
    return Real(out, (w.yport));
}

bool SV_ViewYPort(CInstance*, int i, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!CurrentRoom) return false;
    RoomView& w = CurrentRoom->views[Slot(i)];
    // What is read back is the rounded number, not the one the script wrote.
    w.yport = Real_RoundInt32(d);
    return true;
}

bool GV_ViewWPort(CInstance*, int i, VMValue* out)
{
    if (!CurrentRoom) return Real(out, 0);
    const RoomView& w = CurrentRoom->views[Slot(i)];
    return Real(out, (w.wport));
}

bool SV_ViewWPort(CInstance*, int i, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!CurrentRoom) return false;
    RoomView& w = CurrentRoom->views[Slot(i)];
    // Size and position of the port are written one at a time, so a change of both takes several
    // assignments.
    w.wport = Real_RoundInt32(d);
    return true;
}

bool GV_ViewHPort(CInstance*, int i, VMValue* out)
{
    if (!CurrentRoom) return Real(out, 0);
    const RoomView& w = CurrentRoom->views[Slot(i)];
    return Real(out, (w.hport));
}

bool SV_ViewHPort(CInstance*, int i, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!CurrentRoom) return false;
    RoomView& w = CurrentRoom->views[Slot(i)];
    // Rounded like the other port fields and not compared with any display size.
    w.hport = Real_RoundInt32(d);
    return true;
}

bool GV_ViewAngle(CInstance*, int i, VMValue* out)
{
    if (!CurrentRoom) return Real(out, 0);
    const RoomView& w = CurrentRoom->views[Slot(i)];
    return Real(out, (w.angle));
}

bool SV_ViewAngle(CInstance*, int i, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!CurrentRoom) return false;
    RoomView& w = CurrentRoom->views[Slot(i)];
    // Not brought into a 0 to 360 range, so an angle of 370 reads back as 370.
    w.angle = static_cast<float>(d);
    return true;
}

bool GV_ViewHBorder(CInstance*, int i, VMValue* out)
{
    if (!CurrentRoom) return Real(out, 0);
    const RoomView& w = CurrentRoom->views[Slot(i)];
    return Real(out, (w.hborder));
}

bool SV_ViewHBorder(CInstance*, int i, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!CurrentRoom) return false;
    RoomView& w = CurrentRoom->views[Slot(i)];
    // Stored without comparing it to the width of the view.
    w.hborder = Real_RoundInt32(d);
    return true;
}

bool GV_ViewVBorder(CInstance*, int i, VMValue* out)
{
    if (!CurrentRoom) return Real(out, 0);
    const RoomView& w = CurrentRoom->views[Slot(i)];
    return Real(out, (w.vborder));
}

bool SV_ViewVBorder(CInstance*, int i, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!CurrentRoom) return false;
    RoomView& w = CurrentRoom->views[Slot(i)];
    // Has its own value, so the two directions can use different borders.
    w.vborder = Real_RoundInt32(d);
    return true;
}

bool GV_ViewHSpeed(CInstance*, int i, VMValue* out)
{
    if (!CurrentRoom) return Real(out, 0);
    const RoomView& w = CurrentRoom->views[Slot(i)];
    return Real(out, (w.hspeed));
}

bool SV_ViewHSpeed(CInstance*, int i, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!CurrentRoom) return false;
    RoomView& w = CurrentRoom->views[Slot(i)];
    // A whole number, so a fractional speed is rounded on the way in.
    w.hspeed = Real_RoundInt32(d);
    return true;
}

bool GV_ViewVSpeed(CInstance*, int i, VMValue* out)
{
    if (!CurrentRoom) return Real(out, 0);
    const RoomView& w = CurrentRoom->views[Slot(i)];
    return Real(out, (w.vspeed));
}

bool SV_ViewVSpeed(CInstance*, int i, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!CurrentRoom) return false;
    RoomView& w = CurrentRoom->views[Slot(i)];
    // Negative values are stored as they are.
    w.vspeed = Real_RoundInt32(d);
    return true;
}

bool GV_ViewObject(CInstance*, int i, VMValue* out)
{
    if (!CurrentRoom) return Real(out, 0);
    const RoomView& w = CurrentRoom->views[Slot(i)];
    return Real(out, (w.object));
}

bool SV_ViewObject(CInstance*, int i, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!CurrentRoom) return false;
    RoomView& w = CurrentRoom->views[Slot(i)];
    // Any number is accepted, including one that names no object, because this setter does not
    // look it up.
    w.object = Real_RoundInt32(d);
    return true;
}

bool GV_ViewSurfaceId(CInstance*, int i, VMValue* out)
{
    if (!CurrentRoom) return Real(out, 0);
    const RoomView& w = CurrentRoom->views[Slot(i)];
    return Real(out, (w.surfaceId));
}

bool SV_ViewSurfaceId(CInstance*, int i, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    if (!CurrentRoom) return false;
    RoomView& w = CurrentRoom->views[Slot(i)];
    // Only the id is stored. Nothing is created or released here, so the surface's lifetime is up
    // to others.
    w.surfaceId = Real_RoundInt32(d);
    return true;
}

// ---- input and display ------------------------------------------------------------

bool GV_MouseX(CInstance*, int, VMValue* out)
{
    // Asked for on each read, so two reads can differ if the mouse state is updated in between.
    return Real(out, GR_Mouse_X());
}

bool GV_MouseY(CInstance*, int, VMValue* out)
{
    return Real(out, GR_Mouse_Y());
}

bool GV_MouseButton(CInstance*, int, VMValue* out)
{
    return Real(out, IO_GetMouseButton());
}

bool SV_MouseButton(CInstance*, int, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    // Changes the stored input state, so later reads give the script's value until that state
    // changes again.
    IO_SetMouseButton(Real_RoundInt32(d));
    return true;
}

bool GV_MouseLastButton(CInstance*, int, VMValue* out)
{
    return Real(out, IO_GetMouseLastButton());
}

bool SV_MouseLastButton(CInstance*, int, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    // Kept apart from mouse_button, so writing one does not change the other.
    IO_SetMouseLastButton(Real_RoundInt32(d));
    return true;
}

bool GV_KeyboardKey(CInstance*, int, VMValue* out)
{
    return Real(out, IO_GetKey());
}

bool SV_KeyboardKey(CInstance*, int, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    // Lets a script replace or clear the key that later reads see.
    IO_SetKey(Real_RoundInt32(d));
    return true;
}

bool GV_KeyboardLastKey(CInstance*, int, VMValue* out)
{
    return Real(out, IO_GetLastKey());
}

bool SV_KeyboardLastKey(CInstance*, int, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    // The last key has its own state and does not follow a write to keyboard_key.
    IO_SetLastKey(Real_RoundInt32(d));
    return true;
}

bool GV_KeyboardLastChar(CInstance*, int, VMValue* out)
{
    // One UTF-16 code unit, encoded as UTF-8.
    unsigned c = static_cast<unsigned>(IO_GetLastChar()) & 0xFFFF;
    // Room for the longest case, three bytes, and a terminator, which the zero fill supplies.
    char buf[4] = {};
    // Below 0x80 the unit is its own single byte. A unit of 0 leaves an empty text.
    if (c < 0x80)
        buf[0] = static_cast<char>(c);
    else if (c < 0x800)
    {
        // Two bytes carry 5 and 6 bits: 0xE9 gives 0xC3 and 0xA9.
        buf[0] = static_cast<char>(0xC0 | (c >> 6));
        buf[1] = static_cast<char>(0x80 | (c & 0x3F));
    }
    else
    {
        // Three bytes carry 4, 6 and 6 bits: 0x20AC gives 0xE2, 0x82 and 0xAC.
        buf[0] = static_cast<char>(0xE0 | (c >> 12));
        buf[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        buf[2] = static_cast<char>(0x80 | (c & 0x3F));
    }
    return Text(out, buf);
}

// Takes the first byte of the text, so writing "abc" stores 97, and an empty text stores 0.
bool SV_KeyboardLastChar(CInstance*, int, VMValue* v)
{
    const char* t = Value_GetText(v);
    // A value without text leaves the last character as it was, yet the write counts as accepted.
    if (!t) return true;
    // Through unsigned char, because a plain char may be signed and would then turn bytes from
    // 0x80 up into negative numbers.
    IO_SetLastChar(static_cast<unsigned char>(t[0]));
    return true;
}

bool GV_KeyboardString(CInstance*, int, VMValue* out)
{
    // Text makes a copy, so typing more does not change a string the script has already read.
    return Text(out, IO_GetKeyboardString());
}

bool SV_KeyboardString(CInstance*, int, VMValue* v)
{
    IO_SetKeyboardString(Value_GetText(v));
    return true;
}

bool GV_CursorSprite(CInstance*, int, VMValue* out)
{
    return Real(out, CursorSprite);
}

bool SV_CursorSprite(CInstance*, int, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    // The sprite index is stored unchecked; this setter does not ask whether the sprite exists.
    CursorSprite = Real_RoundInt32(d);
    return true;
}

bool GV_ShowScore(CInstance*, int, VMValue* out)
{
    return Real(out, ShowScore ? 1 : 0);
}

bool SV_ShowScore(CInstance*, int, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    ShowScore = Value_Flag(d);
    // Records that a script has set show_score, whatever the value was. The setters for lives and
    // health keep no such record.
    ShowScoreAssigned = true;
    return true;
}

bool GV_ShowLives(CInstance*, int, VMValue* out)
{
    return Real(out, ShowLives ? 1 : 0);
}

bool SV_ShowLives(CInstance*, int, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    // Affects only whether lives are shown; the count and its event are left alone.
    ShowLives = Value_Flag(d);
    (void)0;
    return true;
}

bool GV_ShowHealth(CInstance*, int, VMValue* out)
{
    return Real(out, ShowHealth ? 1 : 0);
}

bool SV_ShowHealth(CInstance*, int, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    // Likewise separate from the health value itself.
    ShowHealth = Value_Flag(d);
    (void)0;
    return true;
}

bool GV_CaptionScore(CInstance*, int, VMValue* out)
{
    return Text(out, CaptionScore.c_str());
}

bool SV_CaptionScore(CInstance*, int, VMValue* v)
{
    const char* t = Value_GetText(v);
    // A std::string must not be assigned a null pointer, so a value without text becomes an empty
    // caption.
    CaptionScore = t ? t : "";
    return true;
}

bool GV_CaptionLives(CInstance*, int, VMValue* out)
{
    // Unlike room_caption, this is never a string without text, because a std::string always has
    // at least an empty one.
    return Text(out, CaptionLives.c_str());
}

bool SV_CaptionLives(CInstance*, int, VMValue* v)
{
    const char* t = Value_GetText(v);
    CaptionLives = t ? t : "";
    return true;
}

bool GV_CaptionHealth(CInstance*, int, VMValue* out)
{
    return Text(out, CaptionHealth.c_str());
}

bool SV_CaptionHealth(CInstance*, int, VMValue* v)
{
    const char* t = Value_GetText(v);
    // Replaces the whole caption, and an empty result is allowed.
    CaptionHealth = t ? t : "";
    return true;
}

// ---- time, events, errors ---------------------------------------------------------

bool GV_Fps(CInstance*, int, VMValue* out)
{
    // A separate figure from fps_real, which has its own variable.
    return Real(out, Fps);
}

bool GV_FpsReal(CInstance*, int, VMValue* out)
{
    return Real(out, FpsReal);
}

bool GV_CurrentTime(CInstance*, int, VMValue* out)
{
    // Divided as whole numbers before the conversion, so the result is in full milliseconds:
    // 1234567 microseconds read as 1234.
    return Real(out, static_cast<double>(GetTimeMicros() / 1000));
}

// The clock's fields in the zone date_set_timezone chose.
template <int Field> bool GV_Date(CInstance*, int, VMValue* out)
{
    // Each read takes the time anew, so fields read one after another can fall on two sides of a
    // minute or a midnight.
    const std::tm tm = Date_Now();
    // tm counts years from 1900 and months from 0, so March 2024 is held as 124 and 2 and read as
    // 2024 and 3. Weekdays stay as they are, with Sunday as 0. Field is a position in this list.
    const int values[] = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_wday,
                          tm.tm_hour,        tm.tm_min,     tm.tm_sec};
    return Real(out, values[Field]);
}

bool GV_EventType(CInstance*, int, VMValue* out)
{
    // The four event variables read global state, so during a nested event they describe whichever
    // event that state names at the time.
    return Real(out, CurrentEventType);
}

bool GV_EventNumber(CInstance*, int, VMValue* out)
{
    return Real(out, CurrentEventNumber);
}

bool GV_EventObject(CInstance*, int, VMValue* out)
{
    return Real(out, CurrentEventObject);
}

bool GV_EventAction(CInstance*, int, VMValue* out)
{
    return Real(out, CurrentEventAction);
}

bool GV_ErrorOccurred(CInstance*, int, VMValue* out)
{
    return Real(out, ErrorOccurred ? 1 : 0);
}

bool SV_ErrorOccurred(CInstance*, int, VMValue* v)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    // Tested as a real number, so 0.5 and above count as true and 0.4 or any negative number as
    // false.
    ErrorOccurred = d >= 0.5;
    return true;
}

bool GV_ErrorLast(CInstance*, int, VMValue* out)
{
    // Null until an error text has been stored, in which case the string has no text.
    return Text(out, ErrorLastText);
}

// Replaces the global error text, which is owned here as a heap copy.
bool SV_ErrorLast(CInstance*, int, VMValue* v)
{
    const char* t = Value_GetText(v);
    // Values read earlier hold copies of their own, made by Text, so releasing the old text does
    // not affect them.
    MEM_FREE(ErrorLastText);
    // The new text is copied because the global must outlive the value v. A value without text
    // clears it.
    ErrorLastText = t ? MEM_STRDUP(t) : nullptr;
    return true;
}

bool GV_ApplicationSurface(CInstance*, int, VMValue* out)
{
    // The id is asked for at each read, so a surface that has been replaced shows up under its new
    // id.
    return Real(out, GR_ApplicationSurface());
}
} // namespace

namespace
{
// Registers argument0 to argument15 by recursion at compile time, because K has to be a constant
// to select the matching getter and setter.
template <int K> void RegisterArguments()
{
    // Must be decided at compile time. With an ordinary if, the compiler would go on instantiating
    // K + 1 without end.
    if constexpr (K < 16)
    {
        static const char* const names[] = {"argument0",  "argument1",  "argument2",  "argument3",
                                            "argument4",  "argument5",  "argument6",  "argument7",
                                            "argument8",  "argument9",  "argument10", "argument11",
                                            "argument12", "argument13", "argument14", "argument15"};
        // K also goes to the registration, so name, number and accessor pair come from one value
        // and cannot drift apart.
        BuiltinVariable_RegisterArgument(names[K], K, GV_ArgumentK<K>, SV_ArgumentK<K>);
        RegisterArguments<K + 1>();
    }
}
} // namespace

// Each call adds the next row, so the order of the statements is the order of the indices. The 100
// single registrations and the 16 arguments make up the 116 rows. A nullptr in place of a setter
// means that the variable has none.
void InitGlobalVariables()
{
    BuiltinVariable_Register("argument_relative", GV_ArgumentRelative, nullptr);
    BuiltinVariable_Register("argument", GV_Argument, SV_Argument);
    // Takes 16 rows in this place, positions 2 to 17 of the run when counted from 0.
    RegisterArguments<0>();
    BuiltinVariable_Register("argument_count", GV_ArgumentCount, nullptr);
    BuiltinVariable_Register("debug_mode", GV_DebugMode, nullptr);
    BuiltinVariable_Register("pointer_invalid", GV_PointerInvalid, nullptr);
    BuiltinVariable_Register("pointer_null", GV_PointerNull, nullptr);
    BuiltinVariable_Register("undefined", GV_Undefined, nullptr);
    BuiltinVariable_Register("room", GV_Room, SV_Room);
    BuiltinVariable_Register("room_first", GV_RoomFirst, nullptr);
    BuiltinVariable_Register("room_last", GV_RoomLast, nullptr);
    BuiltinVariable_Register("transition_kind", GV_TransitionKind, SV_TransitionKind);
    BuiltinVariable_Register("transition_steps", GV_TransitionSteps, SV_TransitionSteps);
    BuiltinVariable_Register("score", GV_Score, SV_Score);
    BuiltinVariable_Register("lives", GV_Lives, SV_Lives);
    BuiltinVariable_Register("health", GV_Health, SV_Health);
    BuiltinVariable_Register("game_id", GV_GameId, nullptr);
    // Has no text to offer, but the row must stay so that those after it keep their indices.
    BuiltinVariable_Register("game_guid", GV_NoText, nullptr);
    BuiltinVariable_Register("game_display_name", GV_GameDisplayName, nullptr);
    BuiltinVariable_Register("game_project_name", GV_GameProjectName, nullptr);
    BuiltinVariable_Register("game_save_id", GV_GameSaveId, nullptr);
    BuiltinVariable_Register("working_directory", GV_WorkingDirectory, nullptr);
    BuiltinVariable_Register("temp_directory", GV_TempDirectory, nullptr);
    BuiltinVariable_Register("program_directory", GV_ProgramDirectory, nullptr);
    // Registered without setters, as both are worked out from the room's instance list.
    BuiltinVariable_Register("instance_count", GV_InstanceCount, nullptr);
    BuiltinVariable_Register("instance_id", GV_InstanceId, nullptr);
    BuiltinVariable_Register("room_width", GV_RoomWidth, nullptr);
    BuiltinVariable_Register("room_height", GV_RoomHeight, nullptr);
    BuiltinVariable_Register("room_caption", GV_RoomCaption, SV_RoomCaption);
    BuiltinVariable_Register("room_speed", GV_RoomSpeed, SV_RoomSpeed);
    BuiltinVariable_Register("room_persistent", GV_RoomPersistent, SV_RoomPersistent);
    BuiltinVariable_Register("background_color", GV_BackgroundColor, SV_BackgroundColor);
    BuiltinVariable_Register("background_showcolor", GV_BackgroundShowColor, SV_BackgroundShowColor);
    // The second spelling has rows of its own but the same accessors, so a write through one name
    // is seen through the other.
    BuiltinVariable_Register("background_colour", GV_BackgroundColor, SV_BackgroundColor);
    BuiltinVariable_Register("background_showcolour", GV_BackgroundShowColor, SV_BackgroundShowColor);
    BuiltinVariable_Register("background_visible", GV_BackgroundVisible, SV_BackgroundVisible);
    BuiltinVariable_Register("background_foreground", GV_BackgroundForeground, SV_BackgroundForeground);
    BuiltinVariable_Register("background_index", GV_BackgroundIndex, SV_BackgroundIndex);
    BuiltinVariable_Register("background_x", GV_BackgroundX, SV_BackgroundX);
    BuiltinVariable_Register("background_y", GV_BackgroundY, SV_BackgroundY);
    // Width and height come from the image and are therefore without setters, unlike the fields
    // around them.
    BuiltinVariable_Register("background_width", GV_BackgroundWidth, nullptr);
    BuiltinVariable_Register("background_height", GV_BackgroundHeight, nullptr);
    BuiltinVariable_Register("background_htiled", GV_BackgroundHTiled, SV_BackgroundHTiled);
    BuiltinVariable_Register("background_vtiled", GV_BackgroundVTiled, SV_BackgroundVTiled);
    BuiltinVariable_Register("background_xscale", GV_BackgroundXScale, SV_BackgroundXScale);
    BuiltinVariable_Register("background_yscale", GV_BackgroundYScale, SV_BackgroundYScale);
    BuiltinVariable_Register("background_hspeed", GV_BackgroundHSpeed, SV_BackgroundHSpeed);
    BuiltinVariable_Register("background_vspeed", GV_BackgroundVSpeed, SV_BackgroundVSpeed);
    BuiltinVariable_Register("background_blend", GV_BackgroundBlend, SV_BackgroundBlend);
    BuiltinVariable_Register("background_alpha", GV_BackgroundAlpha, SV_BackgroundAlpha);
    BuiltinVariable_Register("view_enabled", GV_ViewEnabled, SV_ViewEnabled);
    // The one view variable in this group without a setter.
    BuiltinVariable_Register("view_current", GV_ViewCurrent, nullptr);
    BuiltinVariable_Register("view_visible", GV_ViewVisible, SV_ViewVisible);
    BuiltinVariable_Register("view_xview", GV_ViewXView, SV_ViewXView);
    BuiltinVariable_Register("view_yview", GV_ViewYView, SV_ViewYView);
    BuiltinVariable_Register("view_wview", GV_ViewWView, SV_ViewWView);
    BuiltinVariable_Register("view_hview", GV_ViewHView, SV_ViewHView);
    BuiltinVariable_Register("view_xport", GV_ViewXPort, SV_ViewXPort);
    BuiltinVariable_Register("view_yport", GV_ViewYPort, SV_ViewYPort);
    BuiltinVariable_Register("view_wport", GV_ViewWPort, SV_ViewWPort);
    BuiltinVariable_Register("view_hport", GV_ViewHPort, SV_ViewHPort);
    BuiltinVariable_Register("view_angle", GV_ViewAngle, SV_ViewAngle);
    BuiltinVariable_Register("view_hborder", GV_ViewHBorder, SV_ViewHBorder);
    BuiltinVariable_Register("view_vborder", GV_ViewVBorder, SV_ViewVBorder);
    BuiltinVariable_Register("view_hspeed", GV_ViewHSpeed, SV_ViewHSpeed);
    BuiltinVariable_Register("view_vspeed", GV_ViewVSpeed, SV_ViewVSpeed);
    BuiltinVariable_Register("view_object", GV_ViewObject, SV_ViewObject);
    BuiltinVariable_Register("view_surface_id", GV_ViewSurfaceId, SV_ViewSurfaceId);
    // The mouse position can be read but not written, whereas the button rows below accept writes.
    BuiltinVariable_Register("mouse_x", GV_MouseX, nullptr);
    BuiltinVariable_Register("mouse_y", GV_MouseY, nullptr);
    BuiltinVariable_Register("mouse_button", GV_MouseButton, SV_MouseButton);
    BuiltinVariable_Register("mouse_lastbutton", GV_MouseLastButton, SV_MouseLastButton);
    BuiltinVariable_Register("keyboard_key", GV_KeyboardKey, SV_KeyboardKey);
    BuiltinVariable_Register("keyboard_lastkey", GV_KeyboardLastKey, SV_KeyboardLastKey);
    BuiltinVariable_Register("keyboard_lastchar", GV_KeyboardLastChar, SV_KeyboardLastChar);
    BuiltinVariable_Register("keyboard_string", GV_KeyboardString, SV_KeyboardString);
    BuiltinVariable_Register("cursor_sprite", GV_CursorSprite, SV_CursorSprite);
    BuiltinVariable_Register("show_score", GV_ShowScore, SV_ShowScore);
    BuiltinVariable_Register("show_lives", GV_ShowLives, SV_ShowLives);
    BuiltinVariable_Register("show_health", GV_ShowHealth, SV_ShowHealth);
    BuiltinVariable_Register("caption_score", GV_CaptionScore, SV_CaptionScore);
    BuiltinVariable_Register("caption_lives", GV_CaptionLives, SV_CaptionLives);
    BuiltinVariable_Register("caption_health", GV_CaptionHealth, SV_CaptionHealth);
    BuiltinVariable_Register("fps", GV_Fps, nullptr);
    BuiltinVariable_Register("fps_real", GV_FpsReal, nullptr);
    BuiltinVariable_Register("current_time", GV_CurrentTime, nullptr);
    // The template argument is the position in GV_Date's list: 0 is the year, 3 the weekday and 6
    // the second. A reordering there has to be repeated here.
    BuiltinVariable_Register("current_year", GV_Date<0>, nullptr);
    BuiltinVariable_Register("current_month", GV_Date<1>, nullptr);
    BuiltinVariable_Register("current_day", GV_Date<2>, nullptr);
    BuiltinVariable_Register("current_weekday", GV_Date<3>, nullptr);
    BuiltinVariable_Register("current_hour", GV_Date<4>, nullptr);
    BuiltinVariable_Register("current_minute", GV_Date<5>, nullptr);
    BuiltinVariable_Register("current_second", GV_Date<6>, nullptr);
    BuiltinVariable_Register("event_type", GV_EventType, nullptr);
    BuiltinVariable_Register("event_number", GV_EventNumber, nullptr);
    BuiltinVariable_Register("event_object", GV_EventObject, nullptr);
    BuiltinVariable_Register("event_action", GV_EventAction, nullptr);
    // Reads 0 at all times and cannot be written.
    BuiltinVariable_Register("secure_mode", GV_Zero, nullptr);
    BuiltinVariable_Register("error_occurred", GV_ErrorOccurred, SV_ErrorOccurred);
    BuiltinVariable_Register("error_last", GV_ErrorLast, SV_ErrorLast);
    BuiltinVariable_Register("application_surface", GV_ApplicationSurface, nullptr);
    // Comes last, because its rows must follow those of this run.
    InitOSVariables();
}
