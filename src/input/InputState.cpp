/*
 * Holds the input the game sees and brings it up to date in IO_Update. Window handlers write
 * PendingInputState at any time; IO_Update clears the one-step flags in InputState and then copies
 * or merges the pending data in, unless a recording is being played back. Setters whose value must
 * outlast the next update write both copies, since the hand-over would otherwise put the old value
 * back. IO_Init comes before the first update and IO_Shutdown after the last.
 */
#include "input/InputState.h"

#include "host/Clock.h"
#include "host/Window.h"
#include "input/Gamepad.h"
#include "input/InputRecord.h"
#include "input/Joystick.h"
#include "input/SdlInput.h"
#include "input/VirtualKey.h"
#include "runtime/UTF8.h"
#include "runtime/Value.h"

#include <SDL2/SDL.h>

#include <cstring>

InputStateRecord InputState{};
PendingInputRecord PendingInputState{};
int32_t DeviceMouseX[IO_MOUSE_DEVICES] = {};
int32_t DeviceMouseY[IO_MOUSE_DEVICES] = {};
PointerSlotRecord WindowPointerSlots[IO_POINTER_SLOTS] = {};
PointerSlotRecord GamePointerSlots[IO_POINTER_SLOTS] = {};

namespace
{
// The constexpr constructor makes KeyMap a constant-initialised global, ready before the
// constructors of other globals run.
struct KeyMapTable
{
    int32_t to[IO_KEY_COUNT];
    constexpr KeyMapTable() : to()
    {
        for (int k = 0; k < IO_KEY_COUNT; ++k)
            to[k] = k;
    }
};
// Identity from the start, so the world reads keys before IO_Init too.
KeyMapTable KeyMap;
// Three bytes per unit and a terminator.
char KeyboardStringUtf8[3 * IO_TEXT_UNITS + 1];

void IdentityWindowToRoom(int windowX, int windowY, float* roomX, float* roomY)
{
    *roomX = static_cast<float>(windowX);
    *roomY = static_cast<float>(windowY);
}
// Never null: IO_SetWindowToRoom puts the identity back when given null, so callers need no test.
WindowToRoomFn WindowToRoom = IdentityWindowToRoom;

bool KeyInRange(int key)
{
    return key >= 0 && key < IO_KEY_COUNT;
}
bool ButtonInRange(int button, int device)
{
    return button >= 1 && button <= IO_MOUSE_BUTTONS && device >= 0 && device < IO_MOUSE_DEVICES;
}
bool DeviceInRange(int device)
{
    return device >= 0 && device < IO_MOUSE_DEVICES;
}

void ReadCursor()
{
    int x = 0, y = 0;
    // These are desktop coordinates, unlike the window-relative mouseX and mouseY; without SDL
    // video the position reads 0, 0.
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_GetGlobalMouseState(&x, &y);
    InputState.cursorX = x;
    InputState.cursorY = y;
}

void SyncFromMessages()
{
    InputStateRecord& s = InputState;
    PendingInputRecord& p = PendingInputState;
    if (p.firstHandOver)
    {
        // Whatever a script set before the first step survives into the pending state.
        std::memcpy(p.text, s.text, sizeof p.text);
        p.lastKey = s.lastKey;
        p.lastChar = s.lastChar;
        p.key = s.key;
        std::memcpy(p.keyDown, s.keyDown, sizeof p.keyDown);
        std::memcpy(p.keyPressed, s.keyPressed, sizeof p.keyPressed);
        std::memcpy(p.keyReleased, s.keyReleased, sizeof p.keyReleased);
        p.lastButton = s.mouseLastButton[0];
        p.button = s.mouseButton[0];
        std::memcpy(p.buttonDown, s.buttonDown[0], sizeof p.buttonDown);
        std::memcpy(p.buttonPressed, s.buttonPressed[0], sizeof p.buttonPressed);
        std::memcpy(p.buttonReleased, s.buttonReleased[0], sizeof p.buttonReleased);
        p.wheelUp = s.wheelUp[0];
        p.wheelDown = s.wheelDown[0];
        p.firstHandOver = false;
    }
    ReadCursor();
    // The position goes to three places: InputState, the per-device arrays that
    // IO_MousePositionInRoom reads, and slot 0, where it replaces the click position the handlers
    // stored.
    s.mouseY = p.pointerY;
    DeviceMouseY[0] = p.pointerY;
    WindowPointerSlots[0].y = p.pointerY;
    s.mouseX = p.pointerX;
    DeviceMouseX[0] = p.pointerX;
    WindowPointerSlots[0].x = p.pointerX;
    WindowPointerSlots[0].spare[1] = 0;

    s.lastChar = p.lastChar;
    std::memcpy(s.text, p.text, sizeof s.text);
    s.key = p.key;
    std::memcpy(s.keyDown, p.keyDown, sizeof s.keyDown);
    s.lastKey = p.lastKey;
    // One-step flags are merged, so one already set in InputState is not lost. Held state is
    // copied outright, so a change made to InputState.keyDown alone would be overwritten here.
    for (int k = 0; k < IO_KEY_COUNT; ++k)
    {
        if (p.keyPressed[k]) s.keyPressed[k] = 1;
        if (p.keyReleased[k]) s.keyReleased[k] = 1;
    }
    s.mouseButton[0] = p.button;
    s.mouseLastButton[0] = p.lastButton;
    std::memcpy(s.buttonDown[0], p.buttonDown, sizeof p.buttonDown);
    s.wheelUp[0] = p.wheelUp;
    s.wheelDown[0] = p.wheelDown;
    for (int b = 0; b < IO_MOUSE_BUTTONS; ++b)
    {
        if (p.buttonPressed[b]) s.buttonPressed[0][b] = 1;
        if (p.buttonReleased[b]) s.buttonReleased[0][b] = 1;
    }
    // Each press, release or wheel turn is handed over once. Held keys and buttons stay, as their
    // up events end them.
    std::memset(p.keyPressed, 0, sizeof p.keyPressed);
    std::memset(p.keyReleased, 0, sizeof p.keyReleased);
    p.wheelUp = 0;
    p.wheelDown = 0;
    std::memset(p.buttonPressed, 0, sizeof p.buttonPressed);
    std::memset(p.buttonReleased, 0, sizeof p.buttonReleased);
}
} // namespace

void IO_Init()
{
    std::memset(GamePointerSlots, 0, sizeof GamePointerSlots);
    IO_Clear();
    IO_ResetKeyMap();
    InputRecord_Open();
    // The options file may have made the table and put its buttons in already.
    if (VirtualKey_Slot(0) == nullptr) VirtualKey_CreateTable();
    SdlInput_ResetQuit();
    JoystickMask = JOYSTICK_MASK_RETEST;
}

void IO_Shutdown()
{
    Gamepad_Shutdown();
    InputRecord_Close();
    VirtualKey_FreeTable();
    Joystick_CloseAll();
}

void IO_Update()
{
    InputStateRecord& s = InputState;
    // The one-step flags must go before new input comes in: the hand-over only adds to them and
    // would leave a press set for good. When playback has run out they stay cleared, while held
    // keys remain down.
    std::memset(s.keyReleased, 0, sizeof s.keyReleased);
    std::memset(s.keyPressed, 0, sizeof s.keyPressed);
    std::memset(s.wheelDown, 0, sizeof s.wheelDown);
    std::memset(s.wheelUp, 0, sizeof s.wheelUp);
    std::memset(s.buttonPressed, 0, sizeof s.buttonPressed);
    std::memset(s.buttonReleased, 0, sizeof s.buttonReleased);
    if (InputRecord_Playing())
        InputRecord_PlaybackFrame();
    else
    {
        SyncFromMessages();
        Gamepad_PollAll();
        VirtualKey_HitTest();
    }
    // Comes last, so the frame holds the state as this update leaves it.
    if (InputRecord_Recording()) InputRecord_RecordFrame();
}

void IO_Clear()
{
    InputState.text[0] = 0;
    // Zeroing the first unit is enough to empty the text. The pending count must be reset with it,
    // or the next typed character would land behind the terminator.
    std::memcpy(PendingInputState.text, InputState.text, sizeof InputState.text);
    PendingInputState.textCount = 0;
    IO_ClearKeys();
    // Mouse state is reset for device 0, the one the window handlers feed; the pointer position is
    // kept.
    InputState.mouseLastButton[0] = 0;
    InputState.mouseButton[0] = 0;
    PendingInputState.lastButton = 0;
    PendingInputState.button = 0;
    InputState.wheelUp[0] = InputState.wheelDown[0] = 0;
    PendingInputState.wheelUp = PendingInputState.wheelDown = 0;
    std::memset(PendingInputState.buttonDown, 0, sizeof PendingInputState.buttonDown);
    std::memset(PendingInputState.buttonPressed, 0, sizeof PendingInputState.buttonPressed);
    std::memset(PendingInputState.buttonReleased, 0, sizeof PendingInputState.buttonReleased);
    std::memset(InputState.buttonDown[0], 0, sizeof InputState.buttonDown[0]);
    std::memset(InputState.buttonPressed[0], 0, sizeof InputState.buttonPressed[0]);
    std::memset(InputState.buttonReleased[0], 0, sizeof InputState.buttonReleased[0]);
}

void IO_ClearKeys()
{
    InputState.key = InputState.lastKey = 0;
    // The pending copy has to go too, or the next hand-over would bring held keys back. A key
    // still held shows as down again at its next auto-repeat, without counting as pressed.
    PendingInputState.key = PendingInputState.lastKey = 0;
    InputState.lastChar = PendingInputState.lastChar = 0;
    std::memset(InputState.keyDown, 0, sizeof InputState.keyDown);
    std::memset(InputState.keyPressed, 0, sizeof InputState.keyPressed);
    std::memset(InputState.keyReleased, 0, sizeof InputState.keyReleased);
    std::memset(PendingInputState.keyDown, 0, sizeof PendingInputState.keyDown);
    std::memset(PendingInputState.keyPressed, 0, sizeof PendingInputState.keyPressed);
    std::memset(PendingInputState.keyReleased, 0, sizeof PendingInputState.keyReleased);
}

void IO_ClearKey(int key)
{
    if (!KeyInRange(key)) return;
    InputState.keyDown[key] = InputState.keyPressed[key] = InputState.keyReleased[key] = 0;
    PendingInputState.keyDown[key] = PendingInputState.keyPressed[key] = PendingInputState.keyReleased[key] =
        0;
}

void IO_ClearMouseButton(int button, int device)
{
    if (!ButtonInRange(button, device)) return;
    int b = button - 1;
    InputState.buttonDown[device][b] = InputState.buttonPressed[device][b] =
        InputState.buttonReleased[device][b] = 0;
    // Window events feed device 0 alone, so other devices have no pending copy.
    if (device == 0)
        PendingInputState.buttonDown[b] = PendingInputState.buttonPressed[b] =
            PendingInputState.buttonReleased[b] = 0;
}

void IO_CopyPointerSlots()
{
    std::memcpy(GamePointerSlots, WindowPointerSlots, sizeof GamePointerSlots);
}

int IO_GetLastChar()
{
    return InputState.lastChar;
}
void IO_SetLastChar(int code)
{
    // The cast keeps the low 16 bits: 65601 becomes 65.
    InputState.lastChar = PendingInputState.lastChar = static_cast<uint16_t>(code);
}

const char* IO_GetKeyboardString()
{
    // The result lives in one static buffer that the next call overwrites, so a caller that needs
    // it longer must copy it. At most IO_TEXT_UNITS - 1 units are taken, which at three bytes each
    // leaves room for the terminator.
    char* cursor = KeyboardStringUtf8;
    for (int i = 0; i < IO_TEXT_UNITS - 1 && InputState.text[i] != 0; ++i)
        UTF8EncodeChar(cursor, InputState.text[i]);
    *cursor = '\0';
    return KeyboardStringUtf8;
}

void IO_SetKeyboardString(const char* text)
{
    if (text == nullptr) text = "";
    int n = UTF8Length(text);
    // Leaves one unit for the terminator; a longer text loses its end.
    if (n > IO_TEXT_UNITS - 1) n = IO_TEXT_UNITS - 1;
    const char* cursor = text;
    for (int i = 0; i < n; ++i)
        InputState.text[i] = UTF8DecodeChar(cursor);
    InputState.text[n] = 0;
    std::memcpy(PendingInputState.text, InputState.text, sizeof InputState.text);
    // IO_OnChar appends at textCount, so typing goes on after this text.
    PendingInputState.textCount = n;
}

int IO_GetLastKey()
{
    return InputState.lastKey;
}
void IO_SetLastKey(int key)
{
    InputState.lastKey = PendingInputState.lastKey = key;
    // IO_GetKey keeps its answer until a hand-over passes this 0 on.
    PendingInputState.key = 0;
}
int IO_GetKey()
{
    return InputState.key;
}
void IO_SetKey(int key)
{
    // Written to InputState alone, so the next hand-over replaces it with the pending key; before
    // the first hand-over it is carried over instead.
    if (key < IO_KEY_COUNT) InputState.key = key;
}

bool IO_KeyDown(int key)
{
    return KeyInRange(key) && InputState.keyDown[key] != 0;
}
bool IO_KeyPressed(int key)
{
    return KeyInRange(key) && InputState.keyPressed[key] != 0;
}
bool IO_KeyReleased(int key)
{
    return KeyInRange(key) && InputState.keyReleased[key] != 0;
}

int IO_GetMouseLastButton(int device)
{
    return DeviceInRange(device) ? InputState.mouseLastButton[device] : 0;
}
int IO_GetMouseButton(int device)
{
    return DeviceInRange(device) ? InputState.mouseButton[device] : 0;
}
void IO_SetMouseLastButton(int button, int device)
{
    if (ButtonInRange(button, device)) InputState.mouseLastButton[device] = button;
}
void IO_SetMouseButton(int button, int device)
{
    if (ButtonInRange(button, device)) InputState.mouseButton[device] = button;
}
bool IO_MouseDown(int button, int device)
{
    return ButtonInRange(button, device) && InputState.buttonDown[device][button - 1] != 0;
}
bool IO_MousePressed(int button, int device)
{
    return ButtonInRange(button, device) && InputState.buttonPressed[device][button - 1] != 0;
}
bool IO_MouseReleased(int button, int device)
{
    return ButtonInRange(button, device) && InputState.buttonReleased[device][button - 1] != 0;
}
bool IO_WheelUp(int device)
{
    return DeviceInRange(device) && InputState.wheelUp[device] != 0;
}
bool IO_WheelDown(int device)
{
    return DeviceInRange(device) && InputState.wheelDown[device] != 0;
}

namespace
{
bool ButtonStateOver(bool (*flag)(int, int), int button, int device)
{
    // -1 asks for any button and 0 for none. With the right button alone held, -1 gives true, 0
    // false, 1 false and 2 true. A device out of range has no button set, so 0 gives true there.
    if (button == -1 || button == 0)
    {
        bool any = flag(1, device) || flag(2, device) || flag(3, device);
        return button == -1 ? any : !any;
    }
    return flag(button, device);
}
} // namespace

bool IO_MouseButtonState(int button, int device)
{
    return ButtonStateOver(IO_MouseDown, button, device);
}
bool IO_MouseButtonPressedState(int button, int device)
{
    return ButtonStateOver(IO_MousePressed, button, device);
}
bool IO_MouseButtonReleasedState(int button, int device)
{
    return ButtonStateOver(IO_MouseReleased, button, device);
}

int IO_MapKey(int code)
{
    // One lookup, not a chain, so mapping 37 to 39 and 39 to 37 swaps the two keys. A code outside
    // the table comes back as it is, which is why the key handlers test the range after mapping.
    return KeyInRange(code) ? KeyMap.to[code] : code;
}
void IO_SetKeyMap(int from, int to)
{
    // A target outside the key range, such as -1, switches the key off, as the handlers drop the
    // mapped result.
    if (KeyInRange(from)) KeyMap.to[from] = to;
}
void IO_ResetKeyMap()
{
    for (int k = 0; k < IO_KEY_COUNT; ++k)
        KeyMap.to[k] = k;
}

void IO_SetWindowToRoom(WindowToRoomFn mapping)
{
    WindowToRoom = mapping != nullptr ? mapping : IdentityWindowToRoom;
}
void IO_WindowToRoom(int windowX, int windowY, float* roomX, float* roomY)
{
    WindowToRoom(windowX, windowY, roomX, roomY);
}
void IO_MousePositionInRoom(float* x, float* y, int device)
{
    // A device out of range falls back to device 0 here, whereas IO_GetMouseButton answers 0 for
    // it.
    if (!DeviceInRange(device)) device = 0;
    WindowToRoom(DeviceMouseX[device], DeviceMouseY[device], x, y);
}
int GR_Mouse_X()
{
    float x = 0, y = 0;
    IO_MousePositionInRoom(&x, &y, 0);
    return Real_RoundInt32(x);
}
int GR_Mouse_Y()
{
    float x = 0, y = 0;
    IO_MousePositionInRoom(&x, &y, 0);
    return Real_RoundInt32(y);
}

bool IO_WindowVisible()
{
    SDL_Window* w = MainWindow_Sdl();
    // A minimised window counts as not visible even while SDL flags it as shown.
    return w != nullptr && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN) != 0 &&
           (SDL_GetWindowFlags(w) & SDL_WINDOW_MINIMIZED) == 0;
}

bool IO_ProcessMessages()
{
    void (*pump)() = Clock_GetMessagePump();
    if (pump != nullptr) pump();
    // False means that no pump is set, not that no messages were waiting. Input the pump passes to
    // the handlers still waits for the next IO_Update.
    return pump != nullptr;
}
