// The service module: the platform-independent device, display and utility built-ins,
// the encoding and digest built-ins, opening URLs, and the module's constants.

#include "base/Console.h"
#include "data/codec/Base64.h"
#include "data/codec/Digest.h"
#include "data/file/LoadSave.h"
#include "data/package/GameImage.h"
#include "host/Clock.h"
#include "host/ProcessSettings.h"
#include "render/GameWindow.h"
#include "render/Graphics.h"
#include "render/GuiSize.h"
#include "runtime/BuiltinArgs.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/CheckArguments.h"
#include "runtime/Constants.h"
#include "runtime/RuntimeError.h"
#include "services/QuibRows.h"
#include "services/iap/IAP.h"
#include "services/ServicePlatform.h"
#include "services/Services.h"
#include "services/steam/AchievementCache.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <string>

namespace
{
// Nothing on this platform moves the tilt or opens a keypad.
float TiltX = 0, TiltY = 0, TiltZ = 0;
bool KeypadOpen = false;

// ---- Virtual keys ----

void F_VirtualKeyAdd(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    // Five numbers are required before any is read. When the check fails, the result is left as
    // the caller had set it.
    if (!CheckArguments(argc, args, 5, VALUE_REAL, VALUE_REAL, VALUE_REAL, VALUE_REAL, VALUE_REAL)) return;
    // Services_Host() holds optional callbacks. An unset one means the feature is absent, so each
    // use in this file tests the pointer before calling it.
    if (!Services_Host().virtualKeyAdd) return;
    VMValue_SetReal(result, Services_Host().virtualKeyAdd(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1),
                                                          Arg_GetInt32(args, 2), Arg_GetInt32(args, 3),
                                                          Arg_GetInt32(args, 4)));
}

// The handle of a key built-in; false after a report.
bool ReadKeyHandle(int argc, VMValue* args, int* handle)
{
    // The count is tested first because args[0] may be read only when there is an argument.
    if (argc != 1)
    {
        ReportRuntimeError("Illegal argument count");
        return false;
    }
    // The mask strips the extra bits from the kind, so only the value type is compared.
    if ((args[0].kind & VALUE_KIND_MASK) != VALUE_REAL)
    {
        ReportRuntimeError("Illegal argument");
        return false;
    }
    *handle = Arg_GetInt32(args, 0);
    return true;
}

void F_VirtualKeyDelete(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    int handle = 0;
    if (!ReadKeyHandle(argc, args, &handle)) return;
    // A missing callback and a handle the callback refuses end in the same report, since in both
    // cases the handle names no key.
    if (!Services_Host().virtualKeyDelete || !Services_Host().virtualKeyDelete(handle))
        ReportRuntimeError("Illegal virtual key handle");
}

// One body serves show and hide: the rows instantiate it with true and false, and the flag is
// passed on to the host.
template <bool Visible> void F_VirtualKeyShow(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    int handle = 0;
    if (!ReadKeyHandle(argc, args, &handle)) return;
    if (!Services_Host().virtualKeyShow || !Services_Host().virtualKeyShow(handle, Visible))
        ReportRuntimeError("Illegal virtual key handle");
}

// ---- Device mouse ----

template <int Kind> void F_DeviceMouseCheckButton(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const bool down =
        Services_Host().mouseButton &&
        Services_Host().mouseButton(Kind, Arg_GetRoundInt32(args, 1), Arg_GetRoundInt32(args, 0));
    VMValue_SetReal(result, down ? 1 : 0);
}

// Axis 0 is x and 1 is y, here and in the two templates below. The device number goes to the host
// unchecked, and without a callback the answer is 0.
template <int Axis> void F_DeviceMouseRoom(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(
        result, Services_Host().mouseRoom ? Services_Host().mouseRoom(Axis, Arg_GetRoundInt32(args, 0)) : 0);
}

// Bounds the window-position built-ins, so device numbers 0 to 9 are accepted.
constexpr int MOUSE_DEVICES = 10;

template <int Axis> void F_DeviceMouseRaw(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const int device = Arg_GetInt32(args, 0);
    // The range test comes before the callback is used, so an unknown device answers 0 without
    // reaching the host.
    const bool known = device >= 0 && device < MOUSE_DEVICES && Services_Host().mouseWindow;
    VMValue_SetReal(result, known ? Services_Host().mouseWindow(Axis, device) : 0);
}

// Scales a mouse position from window pixels to GUI units along one axis: position times GUI size
// divided by window size, rounded down.
template <int Axis> void F_DeviceMouseToGui(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    // The row accepts any count, so a missing or non-numeric argument has to be caught here before
    // it is read.
    if (argc != 1 || (args[0].kind & VALUE_KIND_MASK) != VALUE_REAL)
    {
        ShowError(Axis == 0 ? "Too few arguments to device_mouse_x_to_gui()"
                            : "Too few arguments to device_mouse_y_to_gui()",
                  false);
        return;
    }
    const int device = Arg_GetInt32(args, 0);
    // An unknown device leaves the result untouched, unlike F_DeviceMouseRaw, which answers 0.
    if (device < 0 || device >= MOUSE_DEVICES || !Services_Host().mouseWindow) return;
    const int window = Axis == 0 ? Display.clientWidth : Display.clientHeight;
    // A window without client area would make the division below divide by zero.
    if (window <= 0) return;
    const int gui = Axis == 0 ? GuiSize.width : GuiSize.height;
    // A negative GUI size means none is set, and the window's own size takes its place, giving a
    // scale of 1. With a GUI width of 640, a window width of 1280 and the mouse at 301, the result
    // is 0.5 * 301 = 150.5, floored to 150.
    const float g = static_cast<float>(gui < 0 ? window : gui);
    const float at =
        g / static_cast<float>(window) * static_cast<float>(Services_Host().mouseWindow(Axis, device));
    // floor rounds towards minus infinity, so positions left of or above the window stay negative:
    // -0.5 becomes -1, where a plain cast would give 0.
    VMValue_SetReal(result, std::floor(at));
}

// ---- URLs ----

void F_UrlOpen(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (!CheckArguments(argc, args, 1, VALUE_STRING)) return;
    ServicePlatform_OpenURL(Arg_GetString(args, 0));
}

// url_open_ext and url_open_full: only the address is used.
void F_UrlOpenExt(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    // These names are registered for any count, so an empty call must be stopped before args[0] is
    // read.
    if (argc < 1)
    {
        ReportRuntimeError("Illegal argument count");
        return;
    }
    // A first argument that is no text is ignored without a report, while url_open reports it
    // through CheckArguments.
    if (const char* url = Arg_ReadText(args, 0)) ServicePlatform_OpenURL(url);
}

// A fixed answer: no page address is consulted.
void F_UrlGetDomain(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    VMValue_SetString(result, "localhost");
}

// ---- Device and window state ----

void F_DeviceGetTiltX(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    // The zero asks for a call without arguments. If the check fails, no value is set; the other
    // tilt built-ins, os_is_paused, get_timer and os_get_config follow the same pattern.
    if (CheckArguments(argc, args, 0)) VMValue_SetReal(result, TiltX);
}
void F_DeviceGetTiltY(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (CheckArguments(argc, args, 0)) VMValue_SetReal(result, TiltY);
}
void F_DeviceGetTiltZ(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (CheckArguments(argc, args, 0)) VMValue_SetReal(result, TiltZ);
}
void F_DeviceIsKeypadOpen(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    VMValue_SetReal(result, KeypadOpen ? 1 : 0);
}
void F_OsIsPaused(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (CheckArguments(argc, args, 0)) VMValue_SetReal(result, Services_PausedThisStep() ? 1 : 0);
}
// The answer is always 1, without asking the window.
void F_WindowHasFocus(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    VMValue_SetReal(result, 1);
}
void F_GetTimer(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    // A double holds whole numbers exactly up to 2^53, about 285 years in microseconds, so
    // readings below that survive the conversion unchanged and differences between two calls stay
    // exact.
    if (CheckArguments(argc, args, 0)) VMValue_SetReal(result, double(GetTimeMicros()));
}

// ---- Operating system ----

void F_OsGetConfig(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (CheckArguments(argc, args, 0)) VMValue_SetString(result, ConfigName.c_str());
}

// Answers -1 in place of any information, so scripts must test for it before using the result.
void F_OsGetInfo(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    VMValue_SetReal(result, -1);
}
void F_OsGetLanguage(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    // The returned string is a temporary that lives to the end of the statement, so its text has
    // to be consumed within this call.
    VMValue_SetString(result, ServicePlatform_GetLanguage().c_str());
}
void F_OsGetRegion(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    VMValue_SetString(result, ServicePlatform_GetRegion().c_str());
}
void F_OsIsNetworkConnected(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    VMValue_SetReal(result, ServicePlatform_IsNetworkConnected() ? 1 : 0);
}
// Power saving and orientation locks have no effect on this platform.
void F_OsPowersaveEnable(VMValue*, CInstance*, CInstance*, int, VMValue*) {}
void F_OsLockOrientation(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    // The value is dropped; the only possible effect is what Arg_GetInt32 itself does with an
    // unsuitable argument.
    Arg_GetInt32(args, 0);
}

// ---- Display ----

void F_DisplayGetDpiX(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    VMValue_SetReal(result, ServicePlatform_GetDpiX());
}
void F_DisplayGetDpiY(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    VMValue_SetReal(result, ServicePlatform_GetDpiY());
}

// Both GUI setters end here, after writing every field, so the host never rebuilds its matrix from
// a half-changed state. While no GUI transform is active, the new values simply stay in GuiSize.
void UpdateGuiMatrixIfActive()
{
    if (GuiSize.transformActive && Services_Host().guiUpdateMatrix) Services_Host().guiUpdateMatrix();
}

// Sets a fixed GUI size and resets offset, scale and the maximise flag, so nothing of an earlier
// display_set_gui_maximise call mixes with it. A negative size makes the getters below and the
// mouse conversion fall back to the window.
void F_DisplaySetGuiSize(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    GuiSize.width = Arg_GetInt32(args, 0);
    GuiSize.height = Arg_GetInt32(args, 1);
    GuiSize.offsetX = GuiSize.offsetY = GUI_OFFSET_UNSET;
    GuiSize.scaleX = GuiSize.scaleY = 1;
    GuiSize.maximise = false;
    UpdateGuiMatrixIfActive();
}

void F_DisplaySetGuiMaximise(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    // Negative sizes let the GUI follow the window. All defaults are written before the arguments
    // are read, so that any the script leaves out keep them.
    GuiSize.width = GuiSize.height = -1;
    GuiSize.offsetX = GuiSize.offsetY = GUI_OFFSET_UNSET;
    GuiSize.scaleX = GuiSize.scaleY = 1;
    GuiSize.maximise = true;
    // The order of this array is the order of the script's arguments: scale x, scale y, offset x,
    // offset y. A call with the single argument 2 gives scale x 2, leaves scale y at 1 and both
    // offsets unset.
    float* const fields[] = {&GuiSize.scaleX, &GuiSize.scaleY, &GuiSize.offsetX, &GuiSize.offsetY};
    // Stops at the fourth field, so further arguments are ignored rather than written past the
    // array.
    for (int i = 0; i < argc && i < 4; ++i)
        *fields[i] = Arg_GetFloat(args, i);
    UpdateGuiMatrixIfActive();
}

void F_DisplayGetGuiWidth(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    // A negative stored size means it follows the window, so the script is told the actual client
    // width and never sees -1.
    VMValue_SetReal(result, GuiSize.width < 0 ? Display.clientWidth : GuiSize.width);
}
void F_DisplayGetGuiHeight(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    VMValue_SetReal(result, GuiSize.height < 0 ? Display.clientHeight : GuiSize.height);
}

// ---- Encoding and digests ----
// Each takes exactly one text; anything else answers the empty text without a report.

void F_Base64Encode(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    // The count is tested first, so args[0] is never read on an empty call. A wrong count and a
    // non-text then share the null path below.
    const char* text = argc == 1 ? Arg_ReadText(args, 0) : nullptr;
    if (!text)
    {
        VMValue_SetString(result, "");
        return;
    }
    const size_t n = std::strlen(text);
    // Each started group of 3 bytes becomes 4 characters, and the extra 4 cover the last group's
    // padding. For 5 bytes this gives 20 / 3 + 4 = 10, where 8 characters are needed; at least one
    // place always remains spare.
    std::string out((4 * n) / 3 + 4, '\0');
    // Cuts the string back to the length the encoder returned, dropping the unused tail.
    out.resize(Base64Encode(text, n, &out[0]));
    VMValue_SetString(result, out.c_str());
}

void F_Base64Decode(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    const char* text = argc == 1 ? Arg_ReadText(args, 0) : nullptr;
    if (!text)
    {
        VMValue_SetString(result, "");
        return;
    }
    // Four characters decode to at most 3 bytes. A text of 8 gives 9 * 3 / 4 + 4 = 10 places for
    // at most 6 bytes, and the same capacity is handed to the decoder as its bound.
    const size_t capacity = (std::strlen(text) + 1) * 3 / 4 + 4;
    std::string out(capacity, '\0');
    // The string was filled with zeros and is not resized afterwards, so the first untouched zero
    // ends the decoded text.
    Base64Decode(text, capacity, &out[0], true);
    VMValue_SetString(result, out.c_str()); // up to the first zero byte
}

// The digest built-ins differ only in the digest and in what it is taken over: the text's
// bytes, its 16-bit units, or a file the text names.
enum class DigestInput
{
    Utf8,
    Unicode,
    File,
};

// N is the room for the digest text, its terminator included. Both digest functions are passed in
// every instance, but if constexpr keeps just the branch chosen by Input, so the choice costs
// nothing at run time.
template <size_t N, void (*TextDigest)(const void*, size_t, char*), bool (*FileDigest)(const char*, char*),
          DigestInput Input>
void F_Digest(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    char digest[N] = "";
    const char* text = argc == 1 ? Arg_ReadText(args, 0) : nullptr;
    // Tells a missing text from an empty one: an empty text is still digested, over zero bytes,
    // while a wrong call answers the empty text.
    bool ok = text != nullptr;
    // The file digest can fail on its own, for instance when the file cannot be read. Its answer
    // is folded into ok, so a partly filled digest is not returned.
    if constexpr (Input == DigestInput::File)
        ok = ok && FileDigest(text, digest);
    else if constexpr (Input == DigestInput::Unicode)
    {
        if (ok)
        {
            const std::string units = Digest_UnicodeUnits(text);
            // The units arrive in a std::string, so the size passed is in bytes: two per 16-bit
            // unit, or 4 for "ab".
            TextDigest(units.data(), units.size(), digest);
        }
    }
    else if (ok)
        TextDigest(text, std::strlen(text), digest);
    VMValue_SetString(result, ok ? digest : "");
}

// The sizes are the hexadecimal digits plus a terminator: 16 bytes of MD5 give 32 + 1 = 33, and 20
// bytes of SHA-1 give 40 + 1 = 41. Naming each instance keeps the rows below readable.
constexpr auto F_Md5StringUtf8 = F_Digest<33, Digest_MD5Text, Digest_MD5File, DigestInput::Utf8>;
constexpr auto F_Md5StringUnicode = F_Digest<33, Digest_MD5Text, Digest_MD5File, DigestInput::Unicode>;
constexpr auto F_Md5File = F_Digest<33, Digest_MD5Text, Digest_MD5File, DigestInput::File>;
constexpr auto F_Sha1StringUtf8 = F_Digest<41, Digest_SHA1Text, Digest_SHA1File, DigestInput::Utf8>;
constexpr auto F_Sha1StringUnicode = F_Digest<41, Digest_SHA1Text, Digest_SHA1File, DigestInput::Unicode>;
constexpr auto F_Sha1File = F_Digest<41, Digest_SHA1Text, Digest_SHA1File, DigestInput::File>;

// ---- Release mode, application surface and player ----

bool OneReal(int argc, const VMValue* args)
{
    // The count must come first: args[0] exists only when a value was passed.
    return argc == 1 && (args[0].kind & VALUE_KIND_MASK) == VALUE_REAL;
}

void F_ReleaseMode(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (!OneReal(argc, args))
    {
        ShowError("Too few arguments to kwl_release_mode()", false);
        return;
    }
    // The test is reversed compared with the other switches: 0 hands true to the host and 1 hands
    // it false.
    if (Services_Host().setReleaseMode) Services_Host().setReleaseMode(Arg_GetReal(args, 0) <= 0.5);
}

void F_ApplicationSurfaceDrawEnable(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (!OneReal(argc, args))
    {
        ShowError("Wrong arguments to application_surface_draw_enable()", false);
        return;
    }
    // A number counts as true above 0.5, so 0.5 itself is still off and 0.6 is on.
    if (Services_Host().applicationSurfaceDrawEnable)
        Services_Host().applicationSurfaceDrawEnable(Arg_GetReal(args, 0) > 0.5);
}

// Has no check of its own and relies on its row, which demands exactly one argument, before
// reading args[0].
void F_ApplicationSurfaceEnable(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (Services_Host().applicationSurfaceEnable)
        Services_Host().applicationSurfaceEnable(Arg_GetReal(args, 0) > 0.5);
}

void F_ApplicationSurfaceIsEnabled(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    // A missing callback and a disabled surface both answer 0, and the pointer is tested before it
    // is called.
    VMValue_SetReal(
        result,
        Services_Host().applicationSurfaceIsEnabled && Services_Host().applicationSurfaceIsEnabled() ? 1 : 0);
}

// Answers a four-element array in the order x, y, width, height, taken from the letterbox
// rectangle.
void F_ApplicationGetPosition(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    const LetterboxRect box = GR_Window_Get_Letterbox();
    const double parts[] = {box.x, box.y, box.width, box.height};
    // The old content is released before the value is overwritten; the other way round its
    // reference would be lost. The kind and the array are then set before the loop, because
    // ValueArray_SetElement works on a result that already is an array.
    VMValue_Free(result);
    *result = {};
    result->kind = VALUE_ARRAY;
    result->arr = ValueArray_Create(result);
    for (int i = 0; i < 4; ++i)
    {
        VMValue part{};
        VMValue_SetReal(&part, parts[i]);
        ValueArray_SetElement(result, &part, i);
    }
}

// Demands four arguments but reads only the first two, the game and its save folder.
void F_PlayerRun(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    const char* game = argc == 4 ? Arg_ReadText(args, 0) : nullptr;
    const char* folder = argc == 4 ? Arg_ReadText(args, 1) : nullptr;
    if (game == nullptr || folder == nullptr)
    {
        ShowError("Incorrect arguments to player_run()", false);
        return;
    }
    // A name that resolves to nothing (refused, or past the path room) relaunches nothing.
    char gamePath[1024], folderPath[1024];
    // A file in the save area wins over one of the same name in the bundle. When neither has it,
    // the save path is used.
    const bool fromBundle = !LoadSave_SaveFileExists(game) && LoadSave_BundleFileExists(game);
    const bool resolved = fromBundle ? LoadSave_GetBundlePath(gamePath, sizeof(gamePath), game)
                                     : LoadSave_GetSavePath(gamePath, sizeof(gamePath), game);
    // The folder always resolves in the save area. Either failure returns before the host is
    // asked, so it never gets an unfilled path.
    if (!resolved || !LoadSave_GetSavePath(folderPath, sizeof(folderPath), folder)) return;
    // The host receives the new game, the path of the game now running and the folder, in that
    // order.
    if (Services_Host().playerRun) Services_Host().playerRun(gamePath, GameFilePath.c_str(), folderPath);
}

void F_PlayerRestarted(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    // The flag is inverted: the first launch answers 0, any later one 1.
    VMValue_SetReal(result, FirstLaunch ? 0 : 1);
}

void F_PlayerLaunchArgs(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    // The separate flag decides, so text in PlayerLaunchArgs is not shown unless the arguments
    // were really set.
    VMValue_SetString(result, PlayerLaunchArgsSet ? PlayerLaunchArgs.c_str() : "");
}

constexpr int ANY = BUILTIN_ARGC_ANY;

// Built-ins that check their own argument counts are registered for any count, so the
// check reports instead of the compiler refusing the call.
const BuiltinRow QuibUrlRows[] = {
    {"url_open", F_UrlOpen, ANY},          {"Quib_OpenURL", F_UrlOpen, ANY},
    {"url_open_ext", F_UrlOpenExt, ANY},   {"Quib_OpenURL_ext", F_UrlOpenExt, ANY},
    {"url_open_full", F_UrlOpenExt, ANY},  {"Quib_OpenURL_full", F_UrlOpenExt, ANY},
    {"url_get_domain", F_UrlGetDomain, 0},
};

// Many routines appear under two names, a plain one and one beginning with Quib_. Both rows must
// keep the same routine and count, or the two spellings would behave differently.
const BuiltinRow QuibDeviceRows[] = {
    {"virtual_key_add", F_VirtualKeyAdd, ANY},
    {"Quib_AddVirtualKey", F_VirtualKeyAdd, ANY},
    {"virtual_key_delete", F_VirtualKeyDelete, ANY},
    {"Quib_DeleteVirtualKey", F_VirtualKeyDelete, ANY},
    {"virtual_key_show", F_VirtualKeyShow<true>, ANY},
    {"Quib_ShowVirtualKey", F_VirtualKeyShow<true>, ANY},
    {"virtual_key_hide", F_VirtualKeyShow<false>, ANY},
    {"Quib_HideVirtualKey", F_VirtualKeyShow<false>, ANY},

    {"device_mouse_check_button", F_DeviceMouseCheckButton<0>, 2},
    {"Quib_MouseCheckButton", F_DeviceMouseCheckButton<0>, 2},
    {"device_mouse_check_button_pressed", F_DeviceMouseCheckButton<1>, 2},
    {"Quib_MouseCheckButtonPressed", F_DeviceMouseCheckButton<1>, 2},
    {"device_mouse_check_button_released", F_DeviceMouseCheckButton<2>, 2},
    {"Quib_MouseCheckButtonReleased", F_DeviceMouseCheckButton<2>, 2},
    {"device_mouse_x", F_DeviceMouseRoom<0>, 1},
    {"Quib_MouseX", F_DeviceMouseRoom<0>, 1},
    {"device_mouse_y", F_DeviceMouseRoom<1>, 1},
    {"Quib_MouseY", F_DeviceMouseRoom<1>, 1},
    {"device_mouse_raw_x", F_DeviceMouseRaw<0>, 1},
    {"Quib_MouseXRaw", F_DeviceMouseRaw<0>, 1},
    {"device_mouse_raw_y", F_DeviceMouseRaw<1>, 1},
    {"Quib_MouseYRaw", F_DeviceMouseRaw<1>, 1},
    // The first record is the one a lookup finds; it takes any count and checks for itself,
    // so a call with the device is not refused before it runs.
    {"device_mouse_x_to_gui", F_DeviceMouseToGui<0>, ANY},
    {"device_mouse_y_to_gui", F_DeviceMouseToGui<1>, ANY},

    {"device_get_tilt_x", F_DeviceGetTiltX, ANY},
    {"Quib_GetTiltX", F_DeviceGetTiltX, ANY},
    {"device_get_tilt_y", F_DeviceGetTiltY, ANY},
    {"Quib_GetTiltY", F_DeviceGetTiltY, ANY},
    {"device_get_tilt_z", F_DeviceGetTiltZ, ANY},
    {"Quib_GetTiltZ", F_DeviceGetTiltZ, ANY},
    {"device_is_keypad_open", F_DeviceIsKeypadOpen, 0},
    {"Quib_IsKeypadOpen", F_DeviceIsKeypadOpen, 0},
    {"os_is_paused", F_OsIsPaused, ANY},
    {"Quib_OSPauseEvent", F_OsIsPaused, ANY},
    {"window_has_focus", F_WindowHasFocus, 0},
    {"get_timer", F_GetTimer, ANY},
    {"Quib_GetTimer", F_GetTimer, ANY},

    {"os_get_config", F_OsGetConfig, ANY},
    {"Quib_GetConfig", F_OsGetConfig, ANY},
    {"os_get_info", F_OsGetInfo, 0},
    {"os_get_language", F_OsGetLanguage, 0},
    {"os_get_region", F_OsGetRegion, 0},
    {"os_is_network_connected", F_OsIsNetworkConnected, 0},
    {"os_powersave_enable", F_OsPowersaveEnable, 1},
    {"os_lock_orientation", F_OsLockOrientation, 1},

    {"display_get_dpi_x", F_DisplayGetDpiX, 0},
    {"display_get_dpi_y", F_DisplayGetDpiY, 0},
    {"display_set_gui_size", F_DisplaySetGuiSize, 2},
    {"display_set_gui_maximise", F_DisplaySetGuiMaximise, ANY},
    {"display_get_gui_width", F_DisplayGetGuiWidth, 0},
    {"display_get_gui_height", F_DisplayGetGuiHeight, 0},

    {"base64_encode", F_Base64Encode, ANY},
    {"base64_decode", F_Base64Decode, ANY},
    {"md5_string_utf8", F_Md5StringUtf8, ANY},
    {"md5_string_unicode", F_Md5StringUnicode, ANY},
    {"md5_file", F_Md5File, ANY},
    {"sha1_string_utf8", F_Sha1StringUtf8, ANY},
    {"sha1_string_unicode", F_Sha1StringUnicode, ANY},
    {"sha1_file", F_Sha1File, ANY},

    {"kwl_release_mode", F_ReleaseMode, ANY},
    {"application_surface_draw_enable", F_ApplicationSurfaceDrawEnable, ANY},
    {"application_surface_enable", F_ApplicationSurfaceEnable, 1},
    {"application_surface_is_enabled", F_ApplicationSurfaceIsEnabled, 0},
    {"application_get_position", F_ApplicationGetPosition, 0},
    {"player_run", F_PlayerRun, ANY},
    {"player_restarted", F_PlayerRestarted, 0},
    {"player_launch_args", F_PlayerLaunchArgs, 0},
    {"device_mouse_x_to_gui", F_DeviceMouseToGui<0>, 1},
    {"device_mouse_y_to_gui", F_DeviceMouseToGui<1>, 1},
};

// The sum covers four tables, two of them declared outside this file, so moving a row from one to
// another passes while adding or dropping one does not. The repeated device_mouse_..._to_gui rows
// count as well; removing them means lowering the constant.
static_assert(std::size(QuibAchievementCloudRows) + std::size(QuibUrlRows) + std::size(QuibServiceStubRows) +
                  std::size(QuibDeviceRows) ==
              QUIB_FUNCTION_COUNT);

// One named number for scripts. Values are doubles because they are registered through
// AddConstantReal.
struct QuibConstant
{
    const char* name;
    double value;
};

// Scripts compare against these numbers, so existing ones must not be renumbered. Some repeat on
// purpose, such as os_win32 and os_windows, both 0. Each os_llvm_ value is 65536 plus its plain
// counterpart: os_linux is 6, so os_llvm_linux is 65542.
const QuibConstant QuibConstants[] = {
    // platforms
    {"os_unknown", -1},
    {"os_win32", 0},
    {"os_windows", 0},
    {"os_macosx", 1},
    {"os_psp", 2},
    {"os_ios", 3},
    {"os_android", 4},
    {"os_symbian", 5},
    {"os_linux", 6},
    {"os_winphone", 7},
    {"os_tizen", 8},
    {"os_win8native", 9},
    {"os_llvm_win32", 65536},
    {"os_llvm_macosx", 65537},
    {"os_llvm_psp", 65538},
    {"os_llvm_ios", 65539},
    {"os_llvm_android", 65540},
    {"os_llvm_symbian", 65541},
    {"os_llvm_linux", 65542},
    {"os_llvm_winphone", 65543},
    // devices
    {"device_ios_unknown", -1},
    {"device_ios_iphone", 0},
    {"device_ios_iphone_retina", 1},
    {"device_ios_ipad", 2},
    {"device_ios_ipad_retina", 3},
    {"device_ios_iphone5", 4},
    {"device_emulator", 256},
    {"device_tablet", 2},
    // browsers
    {"browser_not_a_browser", -1},
    {"browser_unknown", 0},
    {"browser_ie", 1},
    {"browser_firefox", 2},
    {"browser_chrome", 3},
    {"browser_safari", 4},
    {"browser_safari_mobile", 5},
    {"browser_opera", 6},
    {"browser_android_default", 7},
    {"browser_windows_store", 8},
    {"browser_tizen", 9},
    {"browser_ie_mobile", 10},
    // challenges and leaderboard types
    {"of_challenge_win", 0},
    {"of_challenge_lose", 1},
    {"of_challenge_tie", 2},
    {"leaderboard_type_number", 0},
    {"leaderboard_type_time_mins_secs", 1},
    // achievement events
    {"achievement_our_info", 1002},
    {"achievement_friends_info", 1003},
    {"achievement_leaderboard_info", 1004},
    {"achievement_achievement_info", 1005},
    {"achievement_pic_loaded", 1006},
    {"achievement_challenge_completed", 1007},
    {"achievement_challenge_completed_by_remote", 1008},
    {"achievement_challenge_received", 1009},
    {"achievement_challenge_list_received", 1010},
    {"achievement_challenge_launched", 1011},
    // filters and types
    {"achievement_filter_all_players", 0},
    {"achievement_filter_friends_only", 1},
    {"achievement_filter_favorites_only", 2},
    {"achievement_type_achievement_challenge", 0},
    {"achievement_type_achievement_score", 1},
    // assets
    {"asset_unknown", -1},
    {"asset_object", 0},
    {"asset_sprite", 1},
    {"asset_sound", 2},
    {"asset_room", 3},
    {"asset_background", 4},
    {"asset_path", 5},
    {"asset_script", 6},
    {"asset_font", 7},
    {"asset_timeline", 8},
    // data structures
    {"ds_type_map", 1},
    {"ds_type_list", 2},
    {"ds_type_stack", 3},
    {"ds_type_queue", 4},
    {"ds_type_grid", 5},
    {"ds_type_priority", 6},
    // login modes
    {"fb_login_default", 0},
    {"fb_login_fallback_to_webview", 1},
    {"fb_login_no_fallback_to_webview", 2},
    {"fb_login_forcing_webview", 3},
    {"fb_login_use_system_account", 4},
    {"fb_login_forcing_safari", 5},
};
// Keeps the table in step with its declared count, so an entry lost while editing stops the build.
static_assert(std::size(QuibConstants) == QUIB_CONSTANT_COUNT);

} // namespace

void InitQuibFunctions()
{
    // The cache is emptied before it is loaded; in the reverse order, the entries just read would
    // be thrown away.
    AchievementCache_Reset();
    AchievementCache_Load();
    InitIAPFunctions();
    // The purchase functions and the platform layer are set up before this module's names are
    // registered, so no service built-in listed below can be found before its platform layer
    // exists.
    ServicePlatform_Init();
    BuiltinFunction_RegisterRows(QuibAchievementCloudRows);
    BuiltinFunction_RegisterRows(QuibUrlRows);
    BuiltinFunction_RegisterRows(QuibServiceStubRows);
    BuiltinFunction_RegisterRows(QuibDeviceRows);
}

void InitQuibConstants()
{
    // Constants that depend on the platform come first, followed by the fixed table above. Names
    // must not clash between the two groups.
    ServicePlatform_RegisterConstants();
    for (const QuibConstant& c : QuibConstants)
        AddConstantReal(c.name, c.value);
}
