// The platform rows of the miscellaneous module: the window handle and device, the
// program priority and title, and the clipboard. The module registers the three
// groups at their places in its order.
#include "host/HostDesktop.h"
#include "input/PlatformRows.h"
#include "host/Window.h"
#include "runtime/BuiltinArgs.h"
#include "runtime/Value.h"

#include <SDL2/SDL.h>

#include <iterator>

namespace
{
void SetPointer(VMValue* result, void* pointer)
{
    result->kind = VALUE_PTR;
    result->ptr = pointer;
}

void F_WindowHandle(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    SetPointer(result, MainWindow_Sdl());
}
// The renderer's device is the window's GL context.
void F_WindowDevice(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    SetPointer(result, MainWindow_Sdl() != nullptr ? SDL_GL_GetCurrentContext() : nullptr);
}
void F_SetProgramPriority(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    HostDesktop_SetPriority(Real_RoundInt32(Arg_GetReal(args, 0)));
}
void F_SetApplicationTitle(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (VMValue_Kind(&args[0]) == VALUE_STRING) HostDesktop_SetWindowTitle(Arg_GetString(args, 0));
}
void F_ClipboardHasText(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    VMValue_SetReal(result, HostDesktop_ClipboardHasText() ? 1 : 0);
}
void F_ClipboardSetText(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    const char* text = VMValue_Kind(&args[0]) == VALUE_STRING ? Arg_GetString(args, 0) : nullptr;
    HostDesktop_SetClipboardText(text != nullptr ? text : "");
}
void F_ClipboardGetText(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    VMValue_SetString(result, HostDesktop_ClipboardText().c_str());
}
} // namespace

const BuiltinRow PlatformWindowRows[2] = {
    {"window_handle", F_WindowHandle, 0},
    {"window_device", F_WindowDevice, 0},
};
const BuiltinRow PlatformProgramRows[2] = {
    {"set_program_priority", F_SetProgramPriority, 1},
    {"set_application_title", F_SetApplicationTitle, 1},
};
const BuiltinRow PlatformClipboardRows[3] = {
    {"clipboard_has_text", F_ClipboardHasText, 0},
    {"clipboard_set_text", F_ClipboardSetText, 1},
    {"clipboard_get_text", F_ClipboardGetText, 0},
};
