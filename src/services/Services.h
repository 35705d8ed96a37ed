// `Function_Quib.cpp` registers the module's built-ins ("Quib.." in the module table) and its 82
// constants (`InitQuibConstants`, right after `Code_Constant_Init` in `Runner_PreInit`).
//
// device_mouse_x_to_gui and device_mouse_y_to_gui are registered twice; the first record, the
// one a lookup finds, takes any count and checks it itself, so a call with its device is not
// refused before it runs. virtual_key_show and _hide refuse a free slot as an illegal handle:
// marking it visible would take it out of the free slots. player_run relaunches nothing when a
// name resolves to no path within 1024 bytes.
#pragma once

#include "runtime/Value.h"

// The service module: its built-ins, its constants and its per-step hooks.

// Registers the service module's built-ins (start-up, in the module order).
void InitQuibFunctions();
// Registers the module's constants; called right after the language's constants.
void InitQuibConstants();
// The number of constants InitQuibConstants registers (the platform adds none here).
constexpr int QUIB_CONSTANT_COUNT = 82;
// The number of built-in records InitQuibFunctions registers (two names are registered twice).
constexpr int QUIB_FUNCTION_COUNT = 207;

// The six read-only system variables (os_type, os_device, os_version, os_browser,
// browser_width, browser_height), last in the built-in variable table.
void InitOSVariables();

// Once per step, right after input: the platform's step, then the pause event.
void Services_Step();
// First thing at shutdown.
void Services_End();
// The window lost activation to no window of the process: os_is_paused answers 1 for the
// next step.
void RegisterPauseEvent();
// 0 on this platform.
int GetPlatformType();

// The producer side of the script-callback queue, for platform services (any thread):
// queues a call of the script with count values (reals, or strings for string values).
// Nothing queues on this platform; a negative script id or count queues nothing.
void QueueScriptCallback(int script, int count, const VMValue* values);
// Main thread, from the asynchronous-event pump: runs the queued calls in their order with
// no self and no other; a failed run is reported and the next call goes on. An id that is
// not a real of at least 0 is dropped alone.
void RunQueuedScriptCallbacks();

// What the device, display and player built-ins reach above this layer: the input layer's
// virtual keys and per-device pointer, the room drawing's GUI transform and application
// surface, the release mode and the runner's relaunch request. The runner installs them at
// start-up; an entry left null makes its built-ins answer 0 and change nothing.
struct ServiceHostSeams
{
    // A new hidden key; its handle (slot + 1), or 0 when every slot is taken.
    int (*virtualKeyAdd)(int x, int y, int w, int h, int key) = nullptr;
    // False (nothing changed) for a handle that names no slot below the key count.
    bool (*virtualKeyDelete)(int handle) = nullptr;
    bool (*virtualKeyShow)(int handle, bool visible) = nullptr;
    // kind 0 held, 1 pressed this step, 2 released this step.
    bool (*mouseButton)(int kind, int button, int device) = nullptr;
    // The device's pointer in room coordinates (axis 0 x, 1 y), rounded.
    int (*mouseRoom)(int axis, int device) = nullptr;
    // The device's pointer in window pixels; devices 0 to 9 only.
    int (*mouseWindow)(int axis, int device) = nullptr;
    // Rebuilds the GUI transform from the GUI-size settings.
    void (*guiUpdateMatrix)() = nullptr;
    void (*setReleaseMode)(bool checked) = nullptr;
    void (*applicationSurfaceDrawEnable)(bool on) = nullptr;
    void (*applicationSurfaceEnable)(bool on) = nullptr;
    bool (*applicationSurfaceIsEnabled)() = nullptr;
    // Relaunch with game next, exitGame to return to, folder as the new save area.
    void (*playerRun)(const char* game, const char* exitGame, const char* folder) = nullptr;
    // Runs a script with no self and no other; false when it failed (the error text is in
    // CodeErrorText).
    bool (*runScript)(int script, int argc, VMValue* args, VMValue* result) = nullptr;
};
void Services_SetHostSeams(const ServiceHostSeams& seams);
// What the runner installed, for the built-ins.
const ServiceHostSeams& Services_Host();
// True for the one step after a registered pause event (os_is_paused).
bool Services_PausedThisStep();

// The HTTP built-ins; the file module registers them after the JSON and zip built-ins.
void InitHttpFunctions();
