// The game-wide rows of the built-in variable table: arguments, fixed values,
// the current room with its background and view slots, game information,
// score, lives and health, input, time, the current event and errors.
#include "base/Console.h"
#include "data/file/FileM.h"
#include "data/file/GameFolders.h"
#include "data/package/GameImage.h"
#include "host/Clock.h"
#include "input/InputState.h"
#include "runtime/BuiltinVariable.h"
#include "runtime/RuntimeError.h"
#include "runtime/VM.h"
#include "world/BuiltinVariables.h"
#include "world/Date.h"
#include "world/Event.h"
#include "world/InstanceCommands.h"
#include "world/Room.h"
#include "world/RoomTransition.h"
#include "world/WorldArgs.h"
#include "world/WorldStandIns.h"

#include <cstdint>
#include <cstring>
#include <ctime>

std::string WorkingDirectory;
bool WorkingDirectorySet = false;

namespace
{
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

#define NUMBER_OR_REFUSE(v, d)                                                                               \
    double d;                                                                                                \
    if (!WorldValue_Number(v, &d)) return false

bool Flag(double d)
{
    return Real_RoundInt32(d) > 0.5;
}

// The text of a string value, or null for a value with none.
const char* TextOf(const VMValue* v)
{
    return VMValue_Kind(v) == VALUE_STRING ? v->str : nullptr;
}

// ---- arguments and fixed values ---------------------------------------------

bool GV_ArgumentRelative(CInstance*, int, VMValue* out)
{
    return Real(out, RelativeFlag ? 1 : 0);
}

bool GV_Argument(CInstance*, int i, VMValue* out)
{
    if (i < 0 || i >= VM_ArgumentCount || i >= 16)
    {
        ReportRuntimeErrorAbort("illegal access of argument, argument is not provided to script");
        return Real(out, 0);
    }
    *out = VMValue{};
    VMValue_Copy(out, &VM_ArgumentSlots[i]);
    return true;
}

bool SV_Argument(CInstance*, int i, VMValue* v)
{
    VMValue* slot = VM_ArgumentSlotForWrite((i >= 0 && i < 16) ? i : 0);
    VMValue_Free(slot);
    *slot = VMValue{};
    VMValue_Copy(slot, v);
    return true;
}

template <int K> bool GV_ArgumentK(CInstance*, int i, VMValue* out)
{
    return VMValue_GetElement(out, &VM_ArgumentSlots[K], i);
}
template <int K> bool SV_ArgumentK(CInstance*, int i, VMValue* v)
{
    return VMValue_SetElement(VM_ArgumentSlotForWrite(K), v, i);
}

bool GV_ArgumentCount(CInstance*, int, VMValue* out)
{
    return Real(out, VM_ArgumentCount);
}
bool GV_DebugMode(CInstance*, int, VMValue* out)
{
    return Real(out, (DebugGameFlag & 1) == 0 ? 1 : 0);
}
bool GV_PointerInvalid(CInstance*, int, VMValue* out)
{
    out->kind = VALUE_PTR;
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
    out->v64 = 0;
    return true;
}
bool GV_Zero(CInstance*, int, VMValue* out)
{
    return Real(out, 0);
}

// ---- room and game ------------------------------------------------------------

bool GV_Room(CInstance*, int, VMValue* out)
{
    return Real(out, CurrentRoomIndex);
}
bool SV_Room(CInstance*, int, VMValue* v)
{
    NUMBER_OR_REFUSE(v, d);
    int kind = TransitionKind;
    Command_RoomGoto(Real_RoundInt32(d));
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
    NUMBER_OR_REFUSE(v, d);
    TransitionKind = Real_RoundInt32(d);
    DebugConsole->Output(
        "BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn "
        "SV_TransitionKind() .\n");
    TransitionKind = 0;
    return true;
}
bool GV_TransitionSteps(CInstance*, int, VMValue* out)
{
    return Real(out, GR_Transition_Get_Steps());
}
bool SV_TransitionSteps(CInstance*, int, VMValue* v)
{
    NUMBER_OR_REFUSE(v, d);
    GR_Transition_Set_Steps(Real_RoundInt32(d));
    return true;
}

bool GV_Score(CInstance*, int, VMValue* out)
{
    return Real(out, Score);
}
bool SV_Score(CInstance*, int, VMValue* v)
{
    NUMBER_OR_REFUSE(v, d);
    Score = Real_RoundInt32(d);
    return true;
}
bool GV_Lives(CInstance*, int, VMValue* out)
{
    return Real(out, Lives);
}
bool SV_Lives(CInstance*, int, VMValue* v)
{
    NUMBER_OR_REFUSE(v, d);
    int old = Lives;
    Lives = Real_RoundInt32(d);
    if (old > 0 && Lives <= 0) PerformEventAll(EVENT_OTHER, EV_NO_MORE_LIVES);
    return true;
}
bool GV_Health(CInstance*, int, VMValue* out)
{
    return Real(out, Health);
}
bool SV_Health(CInstance*, int, VMValue* v)
{
    NUMBER_OR_REFUSE(v, d);
    double old = Health;
    Health = d;
    if (old > 0 && Health <= 0) PerformEventAll(EVENT_OTHER, EV_NO_MORE_HEALTH);
    return true;
}

bool GV_GameId(CInstance*, int, VMValue* out)
{
    return Real(out, GameId);
}
bool GV_NoText(CInstance*, int, VMValue* out)
{
    return Text(out, nullptr);
}
bool GV_GameDisplayName(CInstance*, int, VMValue* out)
{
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
    return Text(out, WorkingDirectorySet ? WorkingDirectory.c_str() : nullptr);
}
bool GV_TempDirectory(CInstance*, int, VMValue* out)
{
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
    return Real(out, CurrentRoom ? CurrentRoom->active.count : 0);
}
// Scripts walk instance_id[0 .. instance_count - 1] in order: the last position
// found is kept, so such a loop walks the list once.
struct InstanceIdCursor
{
    const CRoom* room = nullptr;
    uint64_t changes = 0;
    int index = 0;
    CInstance* at = nullptr;
} IdCursor;

bool GV_InstanceId(CInstance*, int i, VMValue* out)
{
    if (!CurrentRoom || i < 0 || i >= CurrentRoom->active.count) return Real(out, SELECTOR_NOONE);
    InstanceIdCursor& c = IdCursor;
    if (c.room != CurrentRoom || c.changes != RoomInstanceListChanges || !c.at || c.index > i)
    {
        c.room = CurrentRoom;
        c.changes = RoomInstanceListChanges;
        c.index = 0;
        c.at = CurrentRoom->active.first;
    }
    while (c.at && c.index < i)
    {
        c.at = c.at->i_next;
        ++c.index;
    }
    return c.at ? Real(out, c.at->i_id) : Real(out, SELECTOR_NOONE);
}

// Room fields read zero and refuse writes while no room is current.
#define ROOM_OR(fallback)                                                                                    \
    if (!CurrentRoom) return fallback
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
    return Text(out, CurrentRoom ? CurrentRoom->caption : nullptr);
}
bool SV_RoomCaption(CInstance*, int, VMValue* v)
{
    ROOM_OR(false);
    CurrentRoom->SetCaption(TextOf(v));
    return true;
}
bool GV_RoomSpeed(CInstance*, int, VMValue* out)
{
    return Real(out, CurrentRoom ? CurrentRoom->speed : 0);
}
bool SV_RoomSpeed(CInstance*, int, VMValue* v)
{
    NUMBER_OR_REFUSE(v, d);
    ROOM_OR(false);
    int speed = Real_RoundInt32(d);
    if (speed <= 0)
    {
        ReportRuntimeError("Trying to set the room speed to a value <= 0.");
        return false;
    }
    CurrentRoom->speed = speed;
    return true;
}
bool GV_RoomPersistent(CInstance*, int, VMValue* out)
{
    return Real(out, CurrentRoom && CurrentRoom->persistent ? 1 : 0);
}
bool SV_RoomPersistent(CInstance*, int, VMValue* v)
{
    NUMBER_OR_REFUSE(v, d);
    ROOM_OR(false);
    CurrentRoom->persistent = Flag(d);
    return true;
}
bool GV_BackgroundColor(CInstance*, int, VMValue* out)
{
    return Real(out, CurrentRoom ? CurrentRoom->colour : 0);
}
bool SV_BackgroundColor(CInstance*, int, VMValue* v)
{
    NUMBER_OR_REFUSE(v, d);
    ROOM_OR(false);
    CurrentRoom->colour = static_cast<unsigned>(Real_RoundInt32(d));
    return true;
}
bool GV_BackgroundShowColor(CInstance*, int, VMValue* out)
{
    return Real(out, CurrentRoom && CurrentRoom->showColour ? 1 : 0);
}
bool SV_BackgroundShowColor(CInstance*, int, VMValue* v)
{
    NUMBER_OR_REFUSE(v, d);
    ROOM_OR(false);
    CurrentRoom->showColour = Flag(d);
    return true;
}

// ---- background and view slots --------------------------------------------------

int Slot(int i)
{
    return (i >= 0 && i < 8) ? i : 0;
}

#define BG_GET(NAME, EXPR)                                                                                   \
    bool GV_##NAME(CInstance*, int i, VMValue* out)                                                          \
    {                                                                                                        \
        ROOM_OR(Real(out, 0));                                                                               \
        const RoomBackground& b = CurrentRoom->backgrounds[Slot(i)];                                         \
        return Real(out, (EXPR));                                                                            \
    }
#define BG_SET(NAME, STMT)                                                                                   \
    bool SV_##NAME(CInstance*, int i, VMValue* v)                                                            \
    {                                                                                                        \
        NUMBER_OR_REFUSE(v, d);                                                                              \
        ROOM_OR(false);                                                                                      \
        RoomBackground& b = CurrentRoom->backgrounds[Slot(i)];                                               \
        STMT;                                                                                                \
        return true;                                                                                         \
    }
#define BG_FLAG(NAME, FIELD) BG_GET(NAME, b.FIELD ? 1 : 0) BG_SET(NAME, b.FIELD = Flag(d))
#define BG_FLOAT(NAME, FIELD) BG_GET(NAME, b.FIELD) BG_SET(NAME, b.FIELD = static_cast<float>(d))

BG_FLAG(BackgroundVisible, visible)
BG_FLAG(BackgroundForeground, foreground)
BG_GET(BackgroundIndex, b.index)
BG_SET(BackgroundIndex, b.index = Real_RoundInt32(d))
BG_FLOAT(BackgroundX, x)
BG_FLOAT(BackgroundY, y)
BG_GET(BackgroundWidth, Background_Exists(b.index) ? Background_GetWidth(b.index) : 0)
BG_GET(BackgroundHeight, Background_Exists(b.index) ? Background_GetHeight(b.index) : 0)
BG_FLAG(BackgroundHTiled, htiled)
BG_FLAG(BackgroundVTiled, vtiled)
BG_FLOAT(BackgroundXScale, xscale)
BG_FLOAT(BackgroundYScale, yscale)
BG_FLOAT(BackgroundHSpeed, hspeed)
BG_FLOAT(BackgroundVSpeed, vspeed)
BG_GET(BackgroundBlend, static_cast<int>(b.blend))
BG_SET(BackgroundBlend, b.blend = static_cast<unsigned>(Real_RoundInt32(d)))
BG_FLOAT(BackgroundAlpha, alpha)

bool GV_ViewEnabled(CInstance*, int, VMValue* out)
{
    return Real(out, CurrentRoom && CurrentRoom->viewsEnabled ? 1 : 0);
}
bool SV_ViewEnabled(CInstance*, int, VMValue* v)
{
    NUMBER_OR_REFUSE(v, d);
    ROOM_OR(false);
    CurrentRoom->viewsEnabled = Flag(d);
    return true;
}
bool GV_ViewCurrent(CInstance*, int, VMValue* out)
{
    return Real(out, GR_CurrentView());
}

#define VIEW_GET(NAME, EXPR)                                                                                 \
    bool GV_##NAME(CInstance*, int i, VMValue* out)                                                          \
    {                                                                                                        \
        ROOM_OR(Real(out, 0));                                                                               \
        const RoomView& w = CurrentRoom->views[Slot(i)];                                                     \
        return Real(out, (EXPR));                                                                            \
    }
#define VIEW_SET(NAME, STMT)                                                                                 \
    bool SV_##NAME(CInstance*, int i, VMValue* v)                                                            \
    {                                                                                                        \
        NUMBER_OR_REFUSE(v, d);                                                                              \
        ROOM_OR(false);                                                                                      \
        RoomView& w = CurrentRoom->views[Slot(i)];                                                           \
        STMT;                                                                                                \
        return true;                                                                                         \
    }
#define VIEW_FLOAT(NAME, FIELD) VIEW_GET(NAME, w.FIELD) VIEW_SET(NAME, w.FIELD = static_cast<float>(d))
#define VIEW_INT(NAME, FIELD) VIEW_GET(NAME, w.FIELD) VIEW_SET(NAME, w.FIELD = Real_RoundInt32(d))

VIEW_GET(ViewVisible, w.visible ? 1 : 0)
VIEW_SET(ViewVisible, w.visible = Flag(d))
VIEW_FLOAT(ViewXView, xview)
VIEW_FLOAT(ViewYView, yview)
VIEW_FLOAT(ViewWView, wview)
VIEW_FLOAT(ViewHView, hview)
VIEW_INT(ViewXPort, xport)
VIEW_INT(ViewYPort, yport)
VIEW_INT(ViewWPort, wport)
VIEW_INT(ViewHPort, hport)
VIEW_FLOAT(ViewAngle, angle)
VIEW_INT(ViewHBorder, hborder)
VIEW_INT(ViewVBorder, vborder)
VIEW_INT(ViewHSpeed, hspeed)
VIEW_INT(ViewVSpeed, vspeed)
VIEW_INT(ViewObject, object)
VIEW_INT(ViewSurfaceId, surfaceId)

// ---- input and display ------------------------------------------------------------

bool GV_MouseX(CInstance*, int, VMValue* out)
{
    return Real(out, GR_Mouse_X());
}
bool GV_MouseY(CInstance*, int, VMValue* out)
{
    return Real(out, GR_Mouse_Y());
}

#define IO_INT(NAME, GET, SET)                                                                               \
    bool GV_##NAME(CInstance*, int, VMValue* out)                                                            \
    {                                                                                                        \
        return Real(out, GET());                                                                             \
    }                                                                                                        \
    bool SV_##NAME(CInstance*, int, VMValue* v)                                                              \
    {                                                                                                        \
        NUMBER_OR_REFUSE(v, d);                                                                              \
        SET(Real_RoundInt32(d));                                                                                 \
        return true;                                                                                         \
    }
IO_INT(MouseButton, IO_GetMouseButton, IO_SetMouseButton)
IO_INT(MouseLastButton, IO_GetMouseLastButton, IO_SetMouseLastButton)
IO_INT(KeyboardKey, IO_GetKey, IO_SetKey)
IO_INT(KeyboardLastKey, IO_GetLastKey, IO_SetLastKey)

bool GV_KeyboardLastChar(CInstance*, int, VMValue* out)
{
    // One UTF-16 code unit, encoded as UTF-8.
    unsigned c = static_cast<unsigned>(IO_GetLastChar()) & 0xFFFF;
    char buf[4] = {};
    if (c < 0x80)
        buf[0] = static_cast<char>(c);
    else if (c < 0x800)
    {
        buf[0] = static_cast<char>(0xC0 | (c >> 6));
        buf[1] = static_cast<char>(0x80 | (c & 0x3F));
    }
    else
    {
        buf[0] = static_cast<char>(0xE0 | (c >> 12));
        buf[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        buf[2] = static_cast<char>(0x80 | (c & 0x3F));
    }
    return Text(out, buf);
}
bool SV_KeyboardLastChar(CInstance*, int, VMValue* v)
{
    const char* t = TextOf(v);
    if (!t) return true;
    IO_SetLastChar(static_cast<unsigned char>(t[0]));
    return true;
}
bool GV_KeyboardString(CInstance*, int, VMValue* out)
{
    return Text(out, IO_GetKeyboardString());
}
bool SV_KeyboardString(CInstance*, int, VMValue* v)
{
    IO_SetKeyboardString(TextOf(v));
    return true;
}

bool GV_CursorSprite(CInstance*, int, VMValue* out)
{
    return Real(out, CursorSprite);
}
bool SV_CursorSprite(CInstance*, int, VMValue* v)
{
    NUMBER_OR_REFUSE(v, d);
    CursorSprite = Real_RoundInt32(d);
    return true;
}

#define SHOW_FLAG(NAME, VAR, EXTRA)                                                                          \
    bool GV_##NAME(CInstance*, int, VMValue* out)                                                            \
    {                                                                                                        \
        return Real(out, VAR ? 1 : 0);                                                                       \
    }                                                                                                        \
    bool SV_##NAME(CInstance*, int, VMValue* v)                                                              \
    {                                                                                                        \
        NUMBER_OR_REFUSE(v, d);                                                                              \
        VAR = Flag(d);                                                                                       \
        EXTRA;                                                                                               \
        return true;                                                                                         \
    }
SHOW_FLAG(ShowScore, ShowScore, ShowScoreAssigned = true)
SHOW_FLAG(ShowLives, ShowLives, (void)0)
SHOW_FLAG(ShowHealth, ShowHealth, (void)0)

#define CAPTION(NAME, VAR)                                                                                   \
    bool GV_##NAME(CInstance*, int, VMValue* out)                                                            \
    {                                                                                                        \
        return Text(out, VAR.c_str());                                                                       \
    }                                                                                                        \
    bool SV_##NAME(CInstance*, int, VMValue* v)                                                              \
    {                                                                                                        \
        const char* t = TextOf(v);                                                                           \
        VAR = t ? t : "";                                                                                    \
        return true;                                                                                         \
    }
CAPTION(CaptionScore, CaptionScore)
CAPTION(CaptionLives, CaptionLives)
CAPTION(CaptionHealth, CaptionHealth)

// ---- time, events, errors ---------------------------------------------------------

bool GV_Fps(CInstance*, int, VMValue* out)
{
    return Real(out, Fps);
}
bool GV_FpsReal(CInstance*, int, VMValue* out)
{
    return Real(out, FpsReal);
}
bool GV_CurrentTime(CInstance*, int, VMValue* out)
{
    return Real(out, static_cast<double>(GetTimeMicros() / 1000));
}

// The clock's fields in the zone date_set_timezone chose.
template <int Field> bool GV_Date(CInstance*, int, VMValue* out)
{
    const std::tm tm = Date_Now();
    const int values[] = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_wday,
                          tm.tm_hour,        tm.tm_min,     tm.tm_sec};
    return Real(out, values[Field]);
}

bool GV_EventType(CInstance*, int, VMValue* out)
{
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
    NUMBER_OR_REFUSE(v, d);
    ErrorOccurred = d >= 0.5;
    return true;
}
bool GV_ErrorLast(CInstance*, int, VMValue* out)
{
    return Text(out, ErrorLastText);
}
bool SV_ErrorLast(CInstance*, int, VMValue* v)
{
    const char* t = TextOf(v);
    MEM_FREE(ErrorLastText);
    ErrorLastText = t ? MEM_STRDUP(t) : nullptr;
    return true;
}
bool GV_ApplicationSurface(CInstance*, int, VMValue* out)
{
    return Real(out, GR_ApplicationSurface());
}
} // namespace

void WorkingDirectory_Init(const char* path)
{
    if (WorkingDirectorySet) return;
    WorkingDirectorySet = true;
    std::string p = path ? path : "";
    size_t cut = p.rfind('/');
    if (cut == std::string::npos) cut = p.rfind('\\');
    if (cut == std::string::npos)
    {
        WorkingDirectory.clear();
        return;
    }
    WorkingDirectory = p.substr(0, cut + 1);
    const std::string rule(73, '#');
    DebugConsole->Output("%s\n", rule.c_str());
    DebugConsole->Output("####!!!!$$$$$$ pwd - %s\n", WorkingDirectory.c_str());
    DebugConsole->Output("%s\n", rule.c_str());
}

#define RW(name, NAME) BuiltinVariable_Register(name, GV_##NAME, SV_##NAME)
#define RO(name, NAME) BuiltinVariable_Register(name, GV_##NAME, nullptr)

namespace
{
template <int K> void RegisterArguments()
{
    if constexpr (K < 16)
    {
        static const char* const names[] = {"argument0",  "argument1",  "argument2",  "argument3",
                                            "argument4",  "argument5",  "argument6",  "argument7",
                                            "argument8",  "argument9",  "argument10", "argument11",
                                            "argument12", "argument13", "argument14", "argument15"};
        BuiltinVariable_RegisterArgument(names[K], K, GV_ArgumentK<K>, SV_ArgumentK<K>);
        RegisterArguments<K + 1>();
    }
}
} // namespace

void InitGlobalVariables()
{
    RO("argument_relative", ArgumentRelative);
    RW("argument", Argument);
    RegisterArguments<0>();
    RO("argument_count", ArgumentCount);
    RO("debug_mode", DebugMode);
    RO("pointer_invalid", PointerInvalid);
    RO("pointer_null", PointerNull);
    RO("undefined", Undefined);
    RW("room", Room);
    RO("room_first", RoomFirst);
    RO("room_last", RoomLast);
    RW("transition_kind", TransitionKind);
    RW("transition_steps", TransitionSteps);
    RW("score", Score);
    RW("lives", Lives);
    RW("health", Health);
    RO("game_id", GameId);
    RO("game_guid", NoText);
    RO("game_display_name", GameDisplayName);
    RO("game_project_name", GameProjectName);
    RO("game_save_id", GameSaveId);
    RO("working_directory", WorkingDirectory);
    RO("temp_directory", TempDirectory);
    RO("program_directory", ProgramDirectory);
    RO("instance_count", InstanceCount);
    RO("instance_id", InstanceId);
    RO("room_width", RoomWidth);
    RO("room_height", RoomHeight);
    RW("room_caption", RoomCaption);
    RW("room_speed", RoomSpeed);
    RW("room_persistent", RoomPersistent);
    RW("background_color", BackgroundColor);
    RW("background_showcolor", BackgroundShowColor);
    RW("background_colour", BackgroundColor);
    RW("background_showcolour", BackgroundShowColor);
    RW("background_visible", BackgroundVisible);
    RW("background_foreground", BackgroundForeground);
    RW("background_index", BackgroundIndex);
    RW("background_x", BackgroundX);
    RW("background_y", BackgroundY);
    RO("background_width", BackgroundWidth);
    RO("background_height", BackgroundHeight);
    RW("background_htiled", BackgroundHTiled);
    RW("background_vtiled", BackgroundVTiled);
    RW("background_xscale", BackgroundXScale);
    RW("background_yscale", BackgroundYScale);
    RW("background_hspeed", BackgroundHSpeed);
    RW("background_vspeed", BackgroundVSpeed);
    RW("background_blend", BackgroundBlend);
    RW("background_alpha", BackgroundAlpha);
    RW("view_enabled", ViewEnabled);
    RO("view_current", ViewCurrent);
    RW("view_visible", ViewVisible);
    RW("view_xview", ViewXView);
    RW("view_yview", ViewYView);
    RW("view_wview", ViewWView);
    RW("view_hview", ViewHView);
    RW("view_xport", ViewXPort);
    RW("view_yport", ViewYPort);
    RW("view_wport", ViewWPort);
    RW("view_hport", ViewHPort);
    RW("view_angle", ViewAngle);
    RW("view_hborder", ViewHBorder);
    RW("view_vborder", ViewVBorder);
    RW("view_hspeed", ViewHSpeed);
    RW("view_vspeed", ViewVSpeed);
    RW("view_object", ViewObject);
    RW("view_surface_id", ViewSurfaceId);
    RO("mouse_x", MouseX);
    RO("mouse_y", MouseY);
    RW("mouse_button", MouseButton);
    RW("mouse_lastbutton", MouseLastButton);
    RW("keyboard_key", KeyboardKey);
    RW("keyboard_lastkey", KeyboardLastKey);
    RW("keyboard_lastchar", KeyboardLastChar);
    RW("keyboard_string", KeyboardString);
    RW("cursor_sprite", CursorSprite);
    RW("show_score", ShowScore);
    RW("show_lives", ShowLives);
    RW("show_health", ShowHealth);
    RW("caption_score", CaptionScore);
    RW("caption_lives", CaptionLives);
    RW("caption_health", CaptionHealth);
    RO("fps", Fps);
    RO("fps_real", FpsReal);
    RO("current_time", CurrentTime);
    BuiltinVariable_Register("current_year", GV_Date<0>, nullptr);
    BuiltinVariable_Register("current_month", GV_Date<1>, nullptr);
    BuiltinVariable_Register("current_day", GV_Date<2>, nullptr);
    BuiltinVariable_Register("current_weekday", GV_Date<3>, nullptr);
    BuiltinVariable_Register("current_hour", GV_Date<4>, nullptr);
    BuiltinVariable_Register("current_minute", GV_Date<5>, nullptr);
    BuiltinVariable_Register("current_second", GV_Date<6>, nullptr);
    RO("event_type", EventType);
    RO("event_number", EventNumber);
    RO("event_object", EventObject);
    RO("event_action", EventAction);
    RO("secure_mode", Zero);
    RW("error_occurred", ErrorOccurred);
    RW("error_last", ErrorLast);
    RO("application_surface", ApplicationSurface);
    InitOSVariables();
}
