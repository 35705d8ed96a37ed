// Built-ins of the interaction module: keyboard, mouse and joystick queries, the key
// map, the input-wide io_ routines, and the stubs of the old splash, media and
// message-box styling built-ins. The dialog, high-score and file-dialog rows of the
// module come with their subsystems and take their places between these.
#include "base/Console.h"
#include "input/InputState.h"
#include "input/Joystick.h"
#include "input/SdlInput.h"
#include "runtime/BuiltinArgs.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/Value.h"

#include <SDL2/SDL.h>

#include <iterator>

namespace
{
void Print(const char* line)
{
    DebugConsole->Output("%s", line);
}

// ---- splash, media and message styling ---------------------------------------------

void F_NoEffect(VMValue*, CInstance*, CInstance*, int, VMValue*) {}

// The media shown by older games are not played; like the platform's own stand-ins
// they report success and the input that came meanwhile is dropped.
void F_ShowMedia(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    IO_Clear();
}

void F_ShowInfo(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    Print("show_info(str) not supported\n");
    IO_Clear();
}
void F_LoadInfo(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    Print("load_info(str) not supported\n");
}
void F_ShowMessageExt(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    Print("show_message_ext(str,but1,but2,but3) not impleneted\n");
    IO_Clear();
    VMValue_SetReal(result, 1);
}

template <const char* Line> void F_PrintLine(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    Print(Line);
}
constexpr char MessageBackgroundLine[] = "message_background(back) not impleneted\n";
constexpr char MessageButtonLine[] = "message_button(spr) not impleneted\n";
constexpr char MessageAlphaLine[] = "message_alpha(alpha) not impleneted\n";
constexpr char MessageTextFontLine[] = "message_text_font(name,size,color,style) not impleneted\n";
constexpr char MessageButtonFontLine[] = "message_button_font(name,size,color,style) not impleneted\n";
constexpr char MessageInputFontLine[] = "message_input_font(name,size,color,style) not impleneted\n";
constexpr char MessageMouseColorLine[] = "message_mouse_color(col) not impleneted\n";
constexpr char MessageInputColorLine[] = "message_input_color(col) not impleneted\n";
constexpr char MessagePositionLine[] = "message_position(x,y) not impleneted\n";
constexpr char MessageSizeLine[] = "message_size(w,h)not impleneted\n";
constexpr char MessageCaptionLine[] = "message_caption(show,str) not impleneted\n";

template <const char* Line> void F_PrintClearZero(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    Print(Line);
    IO_Clear();
}
template <const char* Line> void F_PrintClearEmpty(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    Print(Line);
    IO_Clear();
    VMValue_SetString(result, "");
}
constexpr char ShowMenuLine[] = "show_menu(str,default) not implemented.\n";
constexpr char ShowMenuPosLine[] = "show_menu_pos(X,Y,str,default) not implemented.\n";
constexpr char GetColorLine[] = "get_color(def) is not implemented\n";
constexpr char GetDirectoryLine[] = "get_directory(dname) not implemented.\n";
constexpr char GetDirectoryAltLine[] = "get_directory_alt(capt,root) not implemented.\n";

// ---- keyboard ----------------------------------------------------------------------

// vk_nokey (0): no key's flag is set; vk_anykey (1): some key's is; 2 to 255 that key.
bool KeyState(bool (*flag)(int), int key)
{
    if (key == 0 || key == 1)
    {
        bool any = false;
        for (int k = 0; k < IO_KEY_COUNT && !any; ++k)
            any = flag(k);
        return key == 1 ? any : !any;
    }
    return key >= 2 && key < IO_KEY_COUNT && flag(key);
}

void F_KeyboardGetNumlock(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    VMValue_SetReal(result, (SDL_GetModState() & KMOD_NUM) != 0 ? 1 : 0);
}

// Num Lock is changed for the game alone: SDL's own state and a key press that comes
// back through the game's queue, never a key event for the desktop.
void F_KeyboardSetNumlock(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    bool wanted = Arg_GetReal(args, 0) >= 0.5;
    SDL_Keymod mod = SDL_GetModState();
    if (((mod & KMOD_NUM) != 0) == wanted) return;
    SDL_SetModState(static_cast<SDL_Keymod>(wanted ? (mod | KMOD_NUM) : (mod & ~KMOD_NUM)));
    SdlInput_SynthesiseKey(144, true);
    SdlInput_SynthesiseKey(144, false);
}

void F_KeyboardKeyPress(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    SdlInput_SynthesiseKey(Arg_GetRoundInt32(args, 0), true);
}
void F_KeyboardKeyRelease(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    SdlInput_SynthesiseKey(Arg_GetRoundInt32(args, 0), false);
}
void F_KeyboardSetMap(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    IO_SetKeyMap(Arg_GetRoundInt32(args, 0), Arg_GetRoundInt32(args, 1));
}
void F_KeyboardGetMap(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, IO_MapKey(Arg_GetRoundInt32(args, 0)));
}
void F_KeyboardUnsetMap(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    IO_ResetKeyMap();
}
void F_KeyboardCheck(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, KeyState(IO_KeyDown, Arg_GetRoundInt32(args, 0)) ? 1 : 0);
}
void F_KeyboardCheckPressed(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, KeyState(IO_KeyPressed, Arg_GetRoundInt32(args, 0)) ? 1 : 0);
}
void F_KeyboardCheckReleased(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, KeyState(IO_KeyReleased, Arg_GetRoundInt32(args, 0)) ? 1 : 0);
}
void F_KeyboardCheckDirect(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, SdlInput_KeyDirect(Arg_GetInt32(args, 0)) ? 1 : 0);
}

// ---- mouse ---------------------------------------------------------------------------

void F_MouseCheckButton(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, IO_MouseButtonState(Arg_GetRoundInt32(args, 0), 0) ? 1 : 0);
}
void F_MouseCheckButtonPressed(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, IO_MouseButtonPressedState(Arg_GetRoundInt32(args, 0), 0) ? 1 : 0);
}
void F_MouseCheckButtonReleased(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, IO_MouseButtonReleasedState(Arg_GetRoundInt32(args, 0), 0) ? 1 : 0);
}
void F_MouseWheelUp(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    VMValue_SetReal(result, IO_WheelUp(0) ? 1 : 0);
}
void F_MouseWheelDown(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    VMValue_SetReal(result, IO_WheelDown(0) ? 1 : 0);
}

// ---- joysticks ------------------------------------------------------------------------

void F_JoystickExists(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, Joystick_Exists(Arg_GetRoundInt32(args, 0)) ? 1 : 0);
}
void F_JoystickDirection(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    int id = Arg_GetInt32(args, 0);
    int x = 0, y = 0;
    if (!Joystick_Position(id, 0, &x) || !Joystick_Position(id, 1, &y))
    {
        VMValue_SetReal(result, 101);
        return;
    }
    int column = x < 20000 ? 97 : x <= 44000 ? 98 : 99;
    int row = y < 20000 ? 6 : y <= 44000 ? 3 : 0;
    VMValue_SetReal(result, column + row);
}
void F_JoystickName(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetString(result, Joystick_Name(Arg_GetRoundInt32(args, 0)).c_str());
}
void F_JoystickAxes(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, Joystick_Axes(Arg_GetRoundInt32(args, 0)));
}
void F_JoystickButtons(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, Joystick_Buttons(Arg_GetRoundInt32(args, 0)));
}
void F_JoystickHasPov(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, Joystick_HasPov(Arg_GetRoundInt32(args, 0)) ? 1 : 0);
}
void F_JoystickCheckButton(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, Joystick_Button(Arg_GetRoundInt32(args, 0), Arg_GetRoundInt32(args, 1)) ? 1 : 0);
}
template <int Axis> void F_JoystickPos(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    int position = 0;
    if (Joystick_Position(Arg_GetRoundInt32(args, 0), Axis, &position))
        VMValue_SetReal(result, static_cast<float>(position) / 32767.0f - 1.0f);
}
void F_JoystickPov(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    int reading = 0;
    if (!Joystick_PovReading(Arg_GetRoundInt32(args, 0), &reading) || reading > 36000)
        VMValue_SetReal(result, -1);
    else
        VMValue_SetReal(result, reading / 100.0);
}

// ---- input as a whole ------------------------------------------------------------------

void F_KeyboardClear(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    int key = Arg_GetRoundInt32(args, 0);
    IO_ProcessMessages();
    IO_ClearKey(key);
}
void F_MouseClear(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    int button = Arg_GetRoundInt32(args, 0);
    IO_ProcessMessages();
    if (button == -1)
        for (int b = 1; b <= IO_MOUSE_BUTTONS; ++b)
            IO_ClearMouseButton(b, 0);
    else
        IO_ClearMouseButton(button, 0);
}
void F_IoClear(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    IO_ProcessMessages();
    IO_Clear();
}
void F_IoHandle(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    IO_ProcessMessages();
}

// Waiting ends with the input waited for, and also when the window is closed or the
// process is asked to quit (or nothing can bring input): nobody is left to press anything.
bool WaitGivesUp(bool pumped)
{
    return !pumped || SdlInput_QuitSeen() || !IO_WindowVisible();
}
void F_KeyboardWait(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    IO_SetLastKey(0);
    for (;;)
    {
        bool pumped = IO_ProcessMessages();
        if (PendingInputState.lastKey != 0 || WaitGivesUp(pumped)) return;
        SDL_Delay(50);
    }
}
void F_MouseWait(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    uint32_t before = SdlInput_MouseDownCount();
    for (;;)
    {
        bool pumped = IO_ProcessMessages();
        if (SdlInput_MouseDownCount() != before || WaitGivesUp(pumped)) return;
        SDL_Delay(50);
    }
}

const BuiltinRow InteractionRows[] = {
    {"splash_set_caption", F_NoEffect, 1},
    {"splash_set_fullscreen", F_NoEffect, 1},
    {"splash_set_border", F_NoEffect, 1},
    {"splash_set_size", F_NoEffect, 2},
    {"splash_set_adapt", F_NoEffect, 1},
    {"splash_set_top", F_NoEffect, 1},
    {"splash_set_color", F_NoEffect, 1},
    {"splash_set_main", F_NoEffect, 1},
    {"splash_set_scale", F_NoEffect, 1},
    {"splash_set_cursor", F_NoEffect, 1},
    {"splash_set_interrupt", F_NoEffect, 1},
    {"splash_set_stop_key", F_NoEffect, 1},
    {"splash_set_stop_mouse", F_NoEffect, 1},
    {"splash_show_video", F_ShowMedia, 2},
    {"splash_show_image", F_ShowMedia, 2},
    {"splash_show_text", F_ShowMedia, 2},
    {"show_image", F_ShowMedia, 3},
    {"show_video", F_ShowMedia, 3},
    {"show_text", F_ShowMedia, 4},
    // show_message .. show_error: the dialogs' rows.
    {"show_info", F_ShowInfo, 0},
    {"load_info", F_LoadInfo, 1},
    // highscore_show .. draw_highscore: the high-score table's rows.
    {"show_message_ext", F_ShowMessageExt, 4},
    {"message_background", F_PrintLine<MessageBackgroundLine>, 1},
    {"message_button", F_PrintLine<MessageButtonLine>, 1},
    {"message_alpha", F_PrintLine<MessageAlphaLine>, 1},
    {"message_text_font", F_PrintLine<MessageTextFontLine>, 4},
    {"message_button_font", F_PrintLine<MessageButtonFontLine>, 4},
    {"message_input_font", F_PrintLine<MessageInputFontLine>, 4},
    {"message_mouse_color", F_PrintLine<MessageMouseColorLine>, 1},
    {"message_input_color", F_PrintLine<MessageInputColorLine>, 1},
    {"message_position", F_PrintLine<MessagePositionLine>, 2},
    {"message_size", F_PrintLine<MessageSizeLine>, 2},
    {"message_caption", F_PrintLine<MessageCaptionLine>, 2},
    {"show_menu", F_PrintClearZero<ShowMenuLine>, 2},
    {"show_menu_pos", F_PrintClearZero<ShowMenuPosLine>, 4},
    // get_integer .. get_login_async: the dialogs' rows.
    {"get_color", F_PrintClearZero<GetColorLine>, 1},
    // get_open_filename .. get_save_filename_ext: the file dialogs' rows.
    {"get_directory", F_PrintClearEmpty<GetDirectoryLine>, 1},
    {"get_directory_alt", F_PrintClearEmpty<GetDirectoryAltLine>, 2},
    {"keyboard_get_numlock", F_KeyboardGetNumlock, 0},
    {"keyboard_set_numlock", F_KeyboardSetNumlock, 1},
    {"keyboard_key_press", F_KeyboardKeyPress, 1},
    {"keyboard_key_release", F_KeyboardKeyRelease, 1},
    {"keyboard_set_map", F_KeyboardSetMap, 2},
    {"keyboard_get_map", F_KeyboardGetMap, 1},
    {"keyboard_unset_map", F_KeyboardUnsetMap, 0},
    {"keyboard_check", F_KeyboardCheck, 1},
    {"keyboard_check_pressed", F_KeyboardCheckPressed, 1},
    {"keyboard_check_released", F_KeyboardCheckReleased, 1},
    {"keyboard_check_direct", F_KeyboardCheckDirect, 1},
    {"mouse_check_button", F_MouseCheckButton, 1},
    {"mouse_check_button_pressed", F_MouseCheckButtonPressed, 1},
    {"mouse_check_button_released", F_MouseCheckButtonReleased, 1},
    {"mouse_wheel_up", F_MouseWheelUp, 0},
    {"mouse_wheel_down", F_MouseWheelDown, 0},
    {"joystick_exists", F_JoystickExists, 1},
    {"joystick_direction", F_JoystickDirection, 1},
    {"joystick_name", F_JoystickName, 1},
    {"joystick_axes", F_JoystickAxes, 1},
    {"joystick_buttons", F_JoystickButtons, 1},
    {"joystick_has_pov", F_JoystickHasPov, 1},
    {"joystick_check_button", F_JoystickCheckButton, 2},
    {"joystick_xpos", F_JoystickPos<0>, 1},
    {"joystick_ypos", F_JoystickPos<1>, 1},
    {"joystick_zpos", F_JoystickPos<2>, 1},
    {"joystick_rpos", F_JoystickPos<3>, 1},
    {"joystick_upos", F_JoystickPos<4>, 1},
    {"joystick_vpos", F_JoystickPos<5>, 1},
    {"joystick_pov", F_JoystickPov, 1},
    {"keyboard_clear", F_KeyboardClear, 1},
    {"mouse_clear", F_MouseClear, 1},
    {"io_clear", F_IoClear, 0},
    {"io_handle", F_IoHandle, 0},
    {"device_mouse_dbclick_enable", F_NoEffect, 0},
    {"keyboard_wait", F_KeyboardWait, 0},
    {"mouse_wait", F_MouseWait, 0},
};
// 102 rows in all once the 27 dialog, high-score and file-dialog rows are there.
static_assert(std::size(InteractionRows) == 75);
} // namespace

void InitInteractionFunctions()
{
    BuiltinFunction_RegisterRows(InteractionRows);
}
