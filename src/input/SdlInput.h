// SDL's events turned into the window input handlers' calls: the key map from SDL
// key codes to the system's virtual-key codes, text events as UTF-16 units, mouse
// buttons, moves and the wheel, and the key events the game synthesises itself.
//
// SDL events reach the input layer through one hook of the window's pump
// (`HostWindow_SetEventHandler`, installed by `SdlInput_Install` at "IO Init"). SdlInput.cpp
// holds the one table from SDL key codes to virtual-key codes (sided modifiers are delivered as
// the generic code and then the sided one), text events as UTF-16 units, mouse buttons, moves
// and the wheel. keyboard_key_press/release push a registered SDL event onto the game's own
// queue: no key reaches another program. A synthesised key-down types its character as a real
// key would, and counts as held for keyboard_check_direct until its key-up.
#pragma once

#include <cstdint>

union SDL_Event;

// Installs the event routine into the window's pump.
void SdlInput_Install();
// Hands one SDL event to the handlers.
void SdlInput_HandleEvent(const SDL_Event* event);

// The virtual-key code of an SDL key code (keypad keys follow Num Lock as mod says);
// 0 when the key has none.
int SdlInput_VirtualKey(int32_t sdlKey, uint16_t mod);
// The SDL key code of a virtual-key code; 0 when none maps to it.
int32_t SdlInput_SdlKey(int vk);

// Queues a key-down or key-up of vk on the game's own event queue: it reaches the game
// through the pump like a real key and never reaches another program.
void SdlInput_SynthesiseKey(int vk, bool down);
// True while the game's window holds vk down now (the generic modifier codes 16, 17
// and 18 for either side; 1, 2, 4, 5 and 6 are the mouse buttons), or the game holds it down
// by synthesis.
bool SdlInput_KeyHeldNow(int vk);
// keyboard_check_direct: held now, or pressed since the last such query of vk. SDL knows the
// keyboard only while the game's window has the focus (it lets go of every key when the focus
// leaves), so keys held for other programs are not seen.
bool SdlInput_KeyDirect(int vk);

// Set when the pump met a quit request since IO_Init, so waiting built-ins leave.
bool SdlInput_QuitSeen();
void SdlInput_ResetQuit();
// Counts mouse-button-down events taken from the queue (mouse_wait).
uint32_t SdlInput_MouseDownCount();
