// Built-ins of the gamepad module. Pad numbers outside the table answer 0 (an empty
// text for the description) and change nothing.
#include "base/Console.h"
#include "input/Gamepad.h"
#include "runtime/BuiltinArgs.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/RuntimeError.h"
#include "runtime/Value.h"

#include <iterator>

namespace
{
// Fewer arguments than registered is the game's error, not the end of it.
bool EnoughArguments(int argc, int wanted)
{
    // Only too few arguments fail; extra ones are accepted and ignored.
    if (argc >= wanted) return true;
    ShowError("Wrong number of arguments to function or script.", false);
    return false;
}

// Common start of the built-ins that take a pad number. The count is checked before args[0] is
// read, then the optional warning is given, then the pad is looked up. Null means too few
// arguments or no such pad. Most callers then return without touching result, so the script gets
// whatever result held on entry.
CGamepad* PadArgument(int argc, int wanted, const VMValue* args, bool warn)
{
    if (!EnoughArguments(argc, wanted)) return nullptr;
    // Passed as true by the built-ins that read buttons or axis values or drive the pad, and as
    // false by those that ask about presence, settings or counts. It runs before the lookup, so it
    // does not depend on the pad number.
    if (warn) Gamepad_WarnMissing();
    return Gamepad_Get(Arg_GetRoundInt32(args, 0));
}

void F_GamepadIsSupported(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    VMValue_SetReal(result, Gamepad_IsAvailable() ? 1 : 0);
}
void F_GamepadGetDeviceCount(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    VMValue_SetReal(result, Gamepad_Count());
}
void F_GamepadIsConnected(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (CGamepad* pad = PadArgument(argc, 1, args, false)) VMValue_SetReal(result, pad->Connected() ? 1 : 0);
}
void F_GamepadGetDescription(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    CGamepad* pad = PadArgument(argc, 1, args, false);
    // Unlike the numeric queries this one writes result on each path, since a missing pad has to
    // answer with a text.
    VMValue_SetString(result, pad != nullptr ? pad->Description() : "");
}
void F_GamepadGetButtonThreshold(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (CGamepad* pad = PadArgument(argc, 1, args, false)) VMValue_SetReal(result, pad->threshold);
}
void F_GamepadSetButtonThreshold(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    CGamepad* pad = PadArgument(argc, 2, args, false);
    if (pad == nullptr) return;
    double v = Arg_GetReal(args, 1);
    // Written as a negated range test so that NaN, which fails both comparisons, is refused as
    // well. 0 and 1 themselves are accepted; 1.5 prints the error and the old threshold stays.
    if (!(v >= 0 && v <= 1))
        ShowError("Button threshold is outside the accepted range", false);
    else
        pad->threshold = static_cast<float>(v);
}
void F_GamepadGetAxisDeadzone(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (CGamepad* pad = PadArgument(argc, 1, args, false)) VMValue_SetReal(result, pad->deadZone);
}
void F_GamepadSetAxisDeadzone(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    CGamepad* pad = PadArgument(argc, 2, args, false);
    if (pad == nullptr) return;
    double v = Arg_GetReal(args, 1);
    // Same test as for the button threshold: NaN and -0.1 are refused and leave the old dead zone
    // in place.
    if (!(v >= 0 && v <= 1))
        ShowError("Axis dead zone is outside the accepted range", false);
    else
        pad->deadZone = static_cast<float>(v);
}
void F_GamepadButtonCount(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (CGamepad* pad = PadArgument(argc, 1, args, false)) VMValue_SetReal(result, pad->ButtonCount());
}
void F_GamepadButtonCheck(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    // The script's button number goes through Gamepad_MapButton before the pad sees it. The three
    // other button queries below do the same, so they must keep using the same mapping to agree on
    // which button is meant.
    if (CGamepad* pad = PadArgument(argc, 2, args, true))
        VMValue_SetReal(result, pad->ButtonCheck(Gamepad_MapButton(Arg_GetRoundInt32(args, 1))) ? 1 : 0);
}
void F_GamepadButtonCheckPressed(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (CGamepad* pad = PadArgument(argc, 2, args, true))
        VMValue_SetReal(result, pad->ButtonPressed(Gamepad_MapButton(Arg_GetRoundInt32(args, 1))) ? 1 : 0);
}
void F_GamepadButtonCheckReleased(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (CGamepad* pad = PadArgument(argc, 2, args, true))
        VMValue_SetReal(result, pad->ButtonReleased(Gamepad_MapButton(Arg_GetRoundInt32(args, 1))) ? 1 : 0);
}
void F_GamepadButtonValue(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (CGamepad* pad = PadArgument(argc, 2, args, true))
        VMValue_SetReal(result, pad->ButtonValue(Gamepad_MapButton(Arg_GetRoundInt32(args, 1))));
}
void F_GamepadAxisCount(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (CGamepad* pad = PadArgument(argc, 1, args, false)) VMValue_SetReal(result, pad->AxisCount());
}
void F_GamepadAxisValue(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    // Axes have their own mapping, separate from the one for buttons.
    if (CGamepad* pad = PadArgument(argc, 2, args, true))
        VMValue_SetReal(result, pad->AxisValue(Gamepad_MapAxis(Arg_GetRoundInt32(args, 1))));
}
void F_GamepadSetVibration(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    // Both strengths are passed on as the script gave them, narrowed from double to float.
    if (CGamepad* pad = PadArgument(argc, 3, args, true))
        pad->SetVibration(static_cast<float>(Arg_GetReal(args, 1)), static_cast<float>(Arg_GetReal(args, 2)));
}
void F_GamepadSetColour(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    CGamepad* pad = PadArgument(argc, 2, args, true);
    if (pad == nullptr) return;
    // Read as 64 bits and then cut to the low 32, so a colour with its top bit set does not
    // overflow a signed 32-bit read.
    auto c = static_cast<uint32_t>(Arg_GetInt64(args, 1));
    // Used for the log line alone. It swaps the lowest and third bytes, keeps the middle one and
    // sets bit 24: 0x112233 is printed as 0x1332211. The pad itself is given c unswapped.
    uint32_t shown = (((c & 0xFF) | 0x100) << 16) | ((c >> 16) & 0xFF) | (c & 0xFF00);
    DebugConsole->Output("setting pad color to 0x%x\n", shown);
    pad->SetColour(c);
}

// Script name, routine and argument count. For the routines that call PadArgument the count must
// match the number they pass as wanted, so change both together. The two spellings of the colour
// built-in share one routine.
const BuiltinRow GamepadRows[] = {
    {"gamepad_is_supported", F_GamepadIsSupported, 0},
    {"gamepad_get_device_count", F_GamepadGetDeviceCount, 0},
    {"gamepad_is_connected", F_GamepadIsConnected, 1},
    {"gamepad_get_description", F_GamepadGetDescription, 1},
    {"gamepad_get_button_threshold", F_GamepadGetButtonThreshold, 1},
    {"gamepad_set_button_threshold", F_GamepadSetButtonThreshold, 2},
    {"gamepad_get_axis_deadzone", F_GamepadGetAxisDeadzone, 1},
    {"gamepad_set_axis_deadzone", F_GamepadSetAxisDeadzone, 2},
    {"gamepad_button_count", F_GamepadButtonCount, 1},
    {"gamepad_button_check", F_GamepadButtonCheck, 2},
    {"gamepad_button_check_pressed", F_GamepadButtonCheckPressed, 2},
    {"gamepad_button_check_released", F_GamepadButtonCheckReleased, 2},
    {"gamepad_button_value", F_GamepadButtonValue, 2},
    {"gamepad_axis_count", F_GamepadAxisCount, 1},
    {"gamepad_axis_value", F_GamepadAxisValue, 2},
    {"gamepad_set_vibration", F_GamepadSetVibration, 3},
    {"gamepad_set_color", F_GamepadSetColour, 2},
    {"gamepad_set_colour", F_GamepadSetColour, 2},
};
// Stops the build when a row is added or lost without this number being changed too.
static_assert(std::size(GamepadRows) == 18);
} // namespace

// Registers the built-ins, then makes the pads.
void InitGamepadFunctions()
{
    BuiltinFunction_RegisterRows(GamepadRows);
    Gamepad_Init();
}
