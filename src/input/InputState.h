// Keyboard and mouse input in two copies of one state. The window's handlers write
// the pending state as events arrive; once a step IO_Update hands it to the
// game-visible state, which is all the game reads, so input is stable for a whole
// step and a press is seen for exactly one step.
//
// `InputState` (game-visible, also the record-file frame) and `PendingInputState` (written by
// the window handlers of InputHandlers.cpp); `IO_Update` at the start of `Run_Step` hands the
// pending state over, polls the gamepads, tests the virtual keys, then records or replays the
// frame.
#pragma once

#include <cstdint>

constexpr int IO_KEY_COUNT = 256;
constexpr int IO_MOUSE_DEVICES = 10;
constexpr int IO_MOUSE_BUTTONS = 3;
constexpr int IO_TEXT_UNITS = 1025; // 1024 UTF-16 units and the terminator
constexpr int IO_POINTER_SLOTS = 128;

// The game-visible state; its fields in this order are also one frame of an input
// record file.
struct InputStateRecord
{
    uint16_t lastChar;
    uint16_t text[IO_TEXT_UNITS];
    int32_t lastKey;
    int32_t key;
    uint8_t keyDown[IO_KEY_COUNT];
    uint8_t keyReleased[IO_KEY_COUNT];
    uint8_t keyPressed[IO_KEY_COUNT];
    int32_t mouseLastButton[IO_MOUSE_DEVICES];
    int32_t mouseButton[IO_MOUSE_DEVICES];
    uint8_t buttonDown[IO_MOUSE_DEVICES][IO_MOUSE_BUTTONS];
    uint8_t buttonReleased[IO_MOUSE_DEVICES][IO_MOUSE_BUTTONS];
    uint8_t buttonPressed[IO_MOUSE_DEVICES][IO_MOUSE_BUTTONS];
    uint8_t wheelUp[IO_MOUSE_DEVICES];
    uint8_t wheelDown[IO_MOUSE_DEVICES];
    int32_t cursorX, cursorY; // system cursor, screen coordinates
    int32_t mouseX, mouseY;   // pointer, window client coordinates
};

// What the window handlers write between steps (device 0 only for the mouse).
struct PendingInputRecord
{
    uint16_t lastChar;
    uint16_t text[IO_TEXT_UNITS];
    int32_t textCount; // where the next unit goes
    int32_t lastKey;
    int32_t key;
    uint8_t keyDown[IO_KEY_COUNT];
    uint8_t keyPressed[IO_KEY_COUNT];
    uint8_t keyReleased[IO_KEY_COUNT];
    int32_t lastButton;
    int32_t button;
    uint8_t buttonDown[IO_MOUSE_BUTTONS];
    uint8_t buttonPressed[IO_MOUSE_BUTTONS];
    uint8_t buttonReleased[IO_MOUSE_BUTTONS];
    uint8_t wheelUp, wheelDown;
    int32_t pointerX, pointerY;
    bool firstHandOver = true;
};

// A pressed pointer as the virtual keys see it: state with bit 31 set while down,
// position in window client coordinates.
struct PointerSlotRecord
{
    uint32_t state;
    int32_t x, y;
    int32_t spare[2];
};

extern InputStateRecord InputState;
extern PendingInputRecord PendingInputState;
extern int32_t DeviceMouseX[IO_MOUSE_DEVICES];
extern int32_t DeviceMouseY[IO_MOUSE_DEVICES];
// The window side is written by the handlers; the main loop copies it over the game
// side before each frame.
extern PointerSlotRecord WindowPointerSlots[IO_POINTER_SLOTS];
extern PointerSlotRecord GamePointerSlots[IO_POINTER_SLOTS];

void IO_Init();
void IO_Shutdown();
void IO_Update();
void IO_Clear();
void IO_ClearKeys();
void IO_ClearKey(int key);
void IO_ClearMouseButton(int button, int device);
// Copies the window-side pointer slots over the game side (once a frame).
void IO_CopyPointerSlots();

int IO_GetLastChar();
void IO_SetLastChar(int code);
// keyboard_string as UTF-8, valid until the next call.
const char* IO_GetKeyboardString();
void IO_SetKeyboardString(const char* text);
int IO_GetLastKey();
void IO_SetLastKey(int key);
int IO_GetKey();
void IO_SetKey(int key);

bool IO_KeyDown(int key);
bool IO_KeyPressed(int key);
bool IO_KeyReleased(int key);
int IO_GetMouseLastButton(int device = 0);
int IO_GetMouseButton(int device = 0);
void IO_SetMouseLastButton(int button, int device = 0);
void IO_SetMouseButton(int button, int device = 0);
bool IO_MouseDown(int button, int device = 0);
bool IO_MousePressed(int button, int device = 0);
bool IO_MouseReleased(int button, int device = 0);
bool IO_WheelUp(int device = 0);
bool IO_WheelDown(int device = 0);

// mouse_check_button and its twins: -1 any of 1..3, 0 none, 1..3 that button.
bool IO_MouseButtonState(int button, int device = 0);
bool IO_MouseButtonPressedState(int button, int device = 0);
bool IO_MouseButtonReleasedState(int button, int device = 0);

int IO_MapKey(int code);
void IO_SetKeyMap(int from, int to);
void IO_ResetKeyMap();

// Window to room coordinates. Views and the window's letterbox are not this layer's:
// their owner installs the mapping; the default is the identity (room pixels are
// window pixels).
using WindowToRoomFn = void (*)(int windowX, int windowY, float* roomX, float* roomY);
void IO_SetWindowToRoom(WindowToRoomFn mapping);
void IO_WindowToRoom(int windowX, int windowY, float* roomX, float* roomY);
// The device's pointer in room coordinates.
void IO_MousePositionInRoom(float* x, float* y, int device = 0);
// Device 0's pointer in room coordinates, rounded to whole pixels (mouse_x, mouse_y).
int GR_Mouse_X();
int GR_Mouse_Y();

// True while the game window exists and is shown: mouse events need one.
bool IO_WindowVisible();

// The routine that drains the window's events (the runner's message pump), for the
// built-ins that wait for input or pump before they read. False when none is installed.
bool IO_ProcessMessages();
