#include "input/SdlInput.h"

#include "host/Window.h"
#include "input/Gamepad.h"
#include "input/InputHandlers.h"
#include "input/InputState.h"
#include "input/Joystick.h"

#include <SDL2/SDL.h>

#include <atomic>

namespace
{
// SDL key codes sym_first..sym_last give virtual keys vk, vk + 1, ...
struct SdlKeyRow
{
    SDL_Keycode first, last;
    int vk;
};

// The one table from SDL key codes to virtual-key codes.
constexpr SdlKeyRow SdlKeyTable[] = {
    {SDLK_BACKSPACE, SDLK_BACKSPACE, 8},
    {SDLK_TAB, SDLK_TAB, 9},
    {SDLK_CLEAR, SDLK_CLEAR, 12},
    {SDLK_RETURN, SDLK_RETURN, 13},
    {SDLK_KP_ENTER, SDLK_KP_ENTER, 13},
    {SDLK_PAUSE, SDLK_PAUSE, 19},
    {SDLK_CAPSLOCK, SDLK_CAPSLOCK, 20},
    {SDLK_ESCAPE, SDLK_ESCAPE, 27},
    {SDLK_SPACE, SDLK_SPACE, 32},
    {SDLK_PAGEUP, SDLK_PAGEUP, 33},
    {SDLK_PAGEDOWN, SDLK_PAGEDOWN, 34},
    {SDLK_END, SDLK_END, 35},
    {SDLK_HOME, SDLK_HOME, 36},
    {SDLK_LEFT, SDLK_LEFT, 37},
    {SDLK_UP, SDLK_UP, 38},
    {SDLK_RIGHT, SDLK_RIGHT, 39},
    {SDLK_DOWN, SDLK_DOWN, 40},
    {SDLK_PRINTSCREEN, SDLK_PRINTSCREEN, 44},
    {SDLK_INSERT, SDLK_INSERT, 45},
    {SDLK_DELETE, SDLK_DELETE, 46},
    {SDLK_0, SDLK_9, 48},
    {SDLK_a, SDLK_z, 65},
    {SDLK_LGUI, SDLK_LGUI, 91},
    {SDLK_RGUI, SDLK_RGUI, 92},
    {SDLK_APPLICATION, SDLK_APPLICATION, 93},
    {SDLK_KP_0, SDLK_KP_0, 96},
    {SDLK_KP_1, SDLK_KP_9, 97},
    {SDLK_KP_MULTIPLY, SDLK_KP_MULTIPLY, 106},
    {SDLK_KP_PLUS, SDLK_KP_PLUS, 107},
    {SDLK_KP_MINUS, SDLK_KP_MINUS, 109},
    {SDLK_KP_PERIOD, SDLK_KP_PERIOD, 110},
    {SDLK_KP_DIVIDE, SDLK_KP_DIVIDE, 111},
    {SDLK_F1, SDLK_F12, 112},
    {SDLK_F13, SDLK_F24, 124},
    {SDLK_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR, 144},
    {SDLK_SCROLLLOCK, SDLK_SCROLLLOCK, 145},
    {SDLK_LSHIFT, SDLK_LSHIFT, 160},
    {SDLK_RSHIFT, SDLK_RSHIFT, 161},
    {SDLK_LCTRL, SDLK_LCTRL, 162},
    {SDLK_RCTRL, SDLK_RCTRL, 163},
    {SDLK_LALT, SDLK_LALT, 164},
    {SDLK_RALT, SDLK_RALT, 165},
    {SDLK_SEMICOLON, SDLK_SEMICOLON, 186},
    {SDLK_EQUALS, SDLK_EQUALS, 187},
    {SDLK_COMMA, SDLK_COMMA, 188},
    {SDLK_MINUS, SDLK_MINUS, 189},
    {SDLK_PERIOD, SDLK_PERIOD, 190},
    {SDLK_SLASH, SDLK_SLASH, 191},
    {SDLK_BACKQUOTE, SDLK_BACKQUOTE, 192},
    {SDLK_LEFTBRACKET, SDLK_LEFTBRACKET, 219},
    {SDLK_BACKSLASH, SDLK_BACKSLASH, 220},
    {SDLK_RIGHTBRACKET, SDLK_RIGHTBRACKET, 221},
    {SDLK_QUOTE, SDLK_QUOTE, 222},
};

// With Num Lock off the keypad digits are the cursor block's keys.
int KeypadWithoutNumLock(SDL_Keycode sym)
{
    switch (sym)
    {
    case SDLK_KP_0:
        return 45;
    case SDLK_KP_1:
        return 35;
    case SDLK_KP_2:
        return 40;
    case SDLK_KP_3:
        return 34;
    case SDLK_KP_4:
        return 37;
    case SDLK_KP_5:
        return 12;
    case SDLK_KP_6:
        return 39;
    case SDLK_KP_7:
        return 36;
    case SDLK_KP_8:
        return 38;
    case SDLK_KP_9:
        return 33;
    case SDLK_KP_PERIOD:
        return 46;
    default:
        return 0;
    }
}

// The generic code a sided modifier is also delivered as.
int GenericModifier(int vk)
{
    if (vk == 160 || vk == 161) return 16;
    if (vk == 162 || vk == 163) return 17;
    if (vk == 164 || vk == 165) return 18;
    return 0;
}

// The control characters the system types for keys that SDL's text events leave out.
unsigned ControlCharacter(SDL_Keycode sym)
{
    switch (sym)
    {
    case SDLK_BACKSPACE:
        return 8;
    case SDLK_TAB:
        return 9;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return 13;
    case SDLK_ESCAPE:
        return 27;
    default:
        return 0;
    }
}

int Modifiers(uint16_t mod)
{
    return ((mod & KMOD_SHIFT) ? 1 : 0) | ((mod & KMOD_ALT) ? 2 : 0) | ((mod & KMOD_CTRL) ? 4 : 0);
}

Uint32 SynthesisedKeyEvent = 0;
bool QuitSeen = false;
uint32_t MouseDownCount = 0;

// keyboard_check_direct's "pressed since the last query", per virtual key. Set by SDL's event
// watch, which may run on the thread that queued the event.
std::atomic<uint8_t> PressedSinceQuery[256];
// Keys the game holds down by synthesis: the system would count them as held.
uint8_t SynthesisedDown[256];

void NotePressed(int vk)
{
    if (vk <= 0 || vk > 255) return;
    PressedSinceQuery[vk].store(1, std::memory_order_relaxed);
    if (int generic = GenericModifier(vk)) PressedSinceQuery[generic].store(1, std::memory_order_relaxed);
}

// Sees every event as SDL queues it, before the game's pump takes it.
int WatchPresses(void*, SDL_Event* event)
{
    const SDL_Event& e = *event;
    if (e.type == SDL_KEYDOWN && e.key.repeat == 0)
        NotePressed(SdlInput_VirtualKey(e.key.keysym.sym, e.key.keysym.mod));
    else if (e.type == SDL_MOUSEBUTTONDOWN)
        switch (e.button.button)
        {
        case SDL_BUTTON_LEFT:
            NotePressed(1);
            break;
        case SDL_BUTTON_RIGHT:
            NotePressed(2);
            break;
        case SDL_BUTTON_MIDDLE:
            NotePressed(4);
            break;
        case SDL_BUTTON_X1:
            NotePressed(5);
            break;
        case SDL_BUTTON_X2:
            NotePressed(6);
            break;
        default:
            break;
        }
    return 0;
}

// The character a synthesised key types, as the window would translate the real key: the
// key's own character in the current layout, a capital letter with Shift (real or
// synthesised) against Caps Lock, the keypad's characters, and the control characters of the
// keys that have one. Shifted digits and punctuation are not known to SDL: they type their
// unshifted character.
unsigned SynthesisedCharacter(int vk)
{
    const SDL_Keycode sym = SdlInput_SdlKey(vk);
    if (unsigned c = ControlCharacter(sym)) return c;
    const SDL_Keymod mod = SDL_GetModState();
    if (mod & KMOD_CTRL) return 0;
    if (vk >= 96 && vk <= 105) return '0' + static_cast<unsigned>(vk - 96);
    switch (vk)
    {
    case 106:
        return '*';
    case 107:
        return '+';
    case 109:
        return '-';
    case 110:
        return '.';
    case 111:
        return '/';
    default:
        break;
    }
    if (sym < 32 || sym >= 127) return 0;
    const bool shift =
        (mod & KMOD_SHIFT) || SynthesisedDown[16] || SynthesisedDown[160] || SynthesisedDown[161];
    const bool caps = (mod & KMOD_CAPS) != 0;
    if (sym >= 'a' && sym <= 'z' && shift != caps) return static_cast<unsigned>(sym - 'a' + 'A');
    return static_cast<unsigned>(sym);
}

void KeyEvent(int vk, int modifiers, bool down, bool repeat)
{
    if (vk == 0) return;
    if (int generic = GenericModifier(vk))
    {
        if (down)
            IO_OnKeyDown(generic, modifiers, repeat);
        else
            IO_OnKeyUp(generic, modifiers);
    }
    if (down)
        IO_OnKeyDown(vk, modifiers, repeat);
    else
        IO_OnKeyUp(vk, modifiers);
}

// UTF-8 from SDL (any plane) to UTF-16 units for the handler.
void TextEvent(const char* text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0)
    {
        uint32_t c = *p++;
        if (c >= 0x80 && c < 0xC0) continue; // a stray continuation byte
        int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (more > 0) c &= 0x3Fu >> more;
        for (; more > 0 && (*p & 0xC0) == 0x80; --more)
            c = (c << 6) | (*p++ & 0x3F);
        if (more > 0) continue; // cut short: dropped
        if (c >= 0x10000 && c <= 0x10FFFF)
        {
            c -= 0x10000;
            IO_OnChar(0xD800 + (c >> 10));
            IO_OnChar(0xDC00 + (c & 0x3FF));
        }
        else if (c < 0x10000)
            IO_OnChar(c);
    }
}

int MouseButton(Uint8 sdlButton)
{
    switch (sdlButton)
    {
    case SDL_BUTTON_LEFT:
        return 1;
    case SDL_BUTTON_RIGHT:
        return 2;
    case SDL_BUTTON_MIDDLE:
        return 3;
    default:
        return 0;
    }
}
} // namespace

void SdlInput_Install()
{
    if (SynthesisedKeyEvent == 0)
    {
        Uint32 type = SDL_RegisterEvents(1);
        if (type != static_cast<Uint32>(-1)) SynthesisedKeyEvent = type;
    }
    HostWindow_SetEventHandler(SdlInput_HandleEvent);
    // A new window starts with no key pressed or held by the game.
    for (int vk = 0; vk < 256; ++vk)
    {
        PressedSinceQuery[vk].store(0, std::memory_order_relaxed);
        SynthesisedDown[vk] = 0;
    }
    // SDL forgets its watches when its event loop stops: put it back each time, once.
    SDL_DelEventWatch(WatchPresses, nullptr);
    SDL_AddEventWatch(WatchPresses, nullptr);
}

int SdlInput_VirtualKey(int32_t sdlKey, uint16_t mod)
{
    if ((mod & KMOD_NUM) == 0)
        if (int vk = KeypadWithoutNumLock(sdlKey)) return vk;
    for (const SdlKeyRow& row : SdlKeyTable)
        if (sdlKey >= row.first && sdlKey <= row.last) return row.vk + (sdlKey - row.first);
    return 0;
}

int32_t SdlInput_SdlKey(int vk)
{
    for (const SdlKeyRow& row : SdlKeyTable)
        if (vk >= row.vk && vk <= row.vk + (row.last - row.first)) return row.first + (vk - row.vk);
    return 0;
}

void SdlInput_HandleEvent(const SDL_Event* event)
{
    const SDL_Event& e = *event;
    switch (e.type)
    {
    case SDL_QUIT:
        QuitSeen = true;
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    {
        bool down = e.type == SDL_KEYDOWN;
        KeyEvent(SdlInput_VirtualKey(e.key.keysym.sym, e.key.keysym.mod), Modifiers(e.key.keysym.mod), down,
                 e.key.repeat != 0);
        if (down)
            if (unsigned c = ControlCharacter(e.key.keysym.sym)) IO_OnChar(c);
        break;
    }
    case SDL_TEXTINPUT:
        TextEvent(e.text.text);
        break;
    case SDL_MOUSEMOTION:
        IO_OnMouseMove(e.motion.x, e.motion.y);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    {
        int button = MouseButton(e.button.button);
        if (button == 0) break;
        IO_OnMouseMove(e.button.x, e.button.y);
        if (e.type == SDL_MOUSEBUTTONDOWN)
        {
            ++MouseDownCount;
            IO_OnMouseDown(button, e.button.x, e.button.y);
        }
        else
            IO_OnMouseUp(button, e.button.x, e.button.y);
        break;
    }
    case SDL_MOUSEWHEEL:
    {
        int y = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        int handled = 0;
        if (y > 0)
            IO_OnWheelUp(0, PendingInputState.pointerX, PendingInputState.pointerY, &handled);
        else if (y < 0)
            IO_OnWheelDown(0, PendingInputState.pointerX, PendingInputState.pointerY, &handled);
        break;
    }
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_JOYDEVICEADDED:
    case SDL_JOYDEVICEREMOVED:
        JoystickMask |= JOYSTICK_MASK_RETEST;
        Gamepad_ScanPads();
        break;
    default:
        if (SynthesisedKeyEvent != 0 && e.type == SynthesisedKeyEvent)
        {
            const bool down = e.user.data1 != nullptr;
            KeyEvent(e.user.code, 0, down, false);
            // Like a real key, a synthesised one types its character.
            if (down)
                if (unsigned c = SynthesisedCharacter(e.user.code)) IO_OnChar(c);
        }
        break;
    }
}

void SdlInput_SynthesiseKey(int vk, bool down)
{
    if (SynthesisedKeyEvent == 0 || !SDL_WasInit(SDL_INIT_EVENTS)) return;
    if (vk >= 0 && vk <= 255)
    {
        SynthesisedDown[vk] = down ? 1 : 0;
        if (down) NotePressed(vk);
    }
    SDL_Event e{};
    e.type = SynthesisedKeyEvent;
    e.user.code = vk;
    e.user.data1 = down ? &QuitSeen : nullptr; // any non-null pointer means down
    SDL_PushEvent(&e);
}

bool SdlInput_KeyHeldNow(int vk)
{
    if (vk < 0 || vk > 255 || !SDL_WasInit(SDL_INIT_VIDEO)) return false;
    if (SynthesisedDown[vk]) return true;
    if (vk == 1 || vk == 2 || vk == 4 || vk == 5 || vk == 6)
    {
        static constexpr Uint32 Masks[] = {
            0, SDL_BUTTON_LMASK, SDL_BUTTON_RMASK, 0, SDL_BUTTON_MMASK, SDL_BUTTON_X1MASK, SDL_BUTTON_X2MASK};
        return (SDL_GetMouseState(nullptr, nullptr) & Masks[vk]) != 0;
    }
    if (vk == 16) return SdlInput_KeyHeldNow(160) || SdlInput_KeyHeldNow(161);
    if (vk == 17) return SdlInput_KeyHeldNow(162) || SdlInput_KeyHeldNow(163);
    if (vk == 18) return SdlInput_KeyHeldNow(164) || SdlInput_KeyHeldNow(165);
    // Every held key that gives vk counts (both Enter keys, the keypad without Num Lock).
    int count = 0;
    const Uint8* keys = SDL_GetKeyboardState(&count);
    const uint16_t mod = static_cast<uint16_t>(SDL_GetModState());
    for (int sc = 1; keys != nullptr && sc < count; ++sc)
        if (keys[sc] != 0 &&
            SdlInput_VirtualKey(SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(sc)), mod) == vk)
            return true;
    return false;
}

bool SdlInput_KeyDirect(int vk)
{
    if (vk < 0 || vk > 255) return false;
    // SDL's key state moves only when its events are pumped: a script that waits in a loop on
    // this check would otherwise never see the key. The events stay queued for the game's pump.
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_PumpEvents();
    const bool pressed = PressedSinceQuery[vk].exchange(0, std::memory_order_relaxed) != 0;
    return SdlInput_KeyHeldNow(vk) || pressed;
}

bool SdlInput_QuitSeen()
{
    return QuitSeen;
}
void SdlInput_ResetQuit()
{
    QuitSeen = false;
}
uint32_t SdlInput_MouseDownCount()
{
    return MouseDownCount;
}
