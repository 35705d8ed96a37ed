/*
 * Answers joystick queries through SDL, opening a device the first time one is asked for and
 * keeping its handle for later queries. Each query goes through Find, which swaps a detached
 * handle for whatever device now sits at that index. The joystick subsystem is started on demand,
 * and Joystick_CloseAll returns everything to the unopened state.
 */
#include "input/Joystick.h"

#include <SDL2/SDL.h>

uint32_t JoystickMask = JOYSTICK_MASK_RETEST;

namespace
{
SDL_Joystick* Opened[2] = {nullptr, nullptr};
bool SubsystemUp = false;

// Returns the open handle for id, or null. The result belongs to Opened, so callers must not close
// it.
SDL_Joystick* Find(int id)
{
    int slot = id == 2 ? 1 : 0;
    SDL_Joystick*& j = Opened[slot];
    if (j != nullptr && SDL_JoystickGetAttached(j)) return j;
    if (j != nullptr) SDL_JoystickClose(j);
    j = nullptr;
    if (!SubsystemUp)
    {
        if (!SDL_WasInit(SDL_INIT_EVENTS)) return nullptr; // no window system: no joysticks
        if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return nullptr;
        SubsystemUp = true;
    }
    // Lets SDL notice arrivals and departures before the devices are counted.
    SDL_JoystickUpdate();
    if (slot < SDL_NumJoysticks()) j = SDL_JoystickOpen(slot);
    return j;
}
} // namespace

bool Joystick_Exists(int id)
{
    return Find(id) != nullptr;
}
std::string Joystick_Name(int id)
{
    SDL_Joystick* j = Find(id);
    const char* name = j != nullptr ? SDL_JoystickName(j) : nullptr;
    return name != nullptr ? name : "";
}
int Joystick_Axes(int id)
{
    SDL_Joystick* j = Find(id);
    int n = j != nullptr ? SDL_JoystickNumAxes(j) : 0;
    return n > 0 ? n : 0;
}
int Joystick_Buttons(int id)
{
    SDL_Joystick* j = Find(id);
    int n = j != nullptr ? SDL_JoystickNumButtons(j) : 0;
    return n > 0 ? n : 0;
}
bool Joystick_HasPov(int id)
{
    SDL_Joystick* j = Find(id);
    return j != nullptr && SDL_JoystickNumHats(j) > 0;
}
bool Joystick_Button(int id, int n)
{
    SDL_Joystick* j = Find(id);
    // Callers count buttons from 1 and SDL from 0, so n = 1 reads SDL button 0.
    if (j == nullptr || n < 1 || n > 32 || n > SDL_JoystickNumButtons(j)) return false;
    return SDL_JoystickGetButton(j, n - 1) != 0;
}
namespace
{
// A missing axis rests in the middle.
int AxisPosition(SDL_Joystick* j, int axis)
{
    int raw = axis >= 0 && axis < SDL_JoystickNumAxes(j) ? SDL_JoystickGetAxis(j, axis) : 0;
    // SDL axes run from -32768 to 32767. Rest gives 32767, full right gives 65534, and -32768
    // gives -1, which is clamped to 0.
    int p = raw + 32767;
    return p < 0 ? 0 : p > 65535 ? 65535 : p;
}
} // namespace

// Succeeds for a present joystick even when it lacks the axis; the position is then 32767. When it
// fails, *position is left untouched.
bool Joystick_Position(int id, int axis, int* position)
{
    SDL_Joystick* j = Find(id);
    if (j == nullptr) return false;
    *position = AxisPosition(j, axis);
    return true;
}

bool Joystick_ReadState(int id, JoystickState* state)
{
    SDL_Joystick* j = Find(id);
    if (j == nullptr) return false;
    state->x = AxisPosition(j, 0);
    state->y = AxisPosition(j, 1);
    state->buttons = 0;
    const int count = SDL_JoystickNumButtons(j);
    // The mask has 32 bits, so further buttons are left out.
    for (int b = 0; b < count && b < 32; ++b)
        if (SDL_JoystickGetButton(j, b) != 0) state->buttons |= 1u << b;
    return true;
}
bool Joystick_PovReading(int id, int* reading)
{
    SDL_Joystick* j = Find(id);
    if (j == nullptr) return false;
    // A joystick without a hat reads as centred, not as a failure.
    Uint8 hat = SDL_JoystickNumHats(j) > 0 ? SDL_JoystickGetHat(j, 0) : SDL_HAT_CENTERED;
    switch (hat)
    {
    case SDL_HAT_UP:
        *reading = 0;
        break;
    case SDL_HAT_RIGHTUP:
        *reading = 4500;
        break;
    case SDL_HAT_RIGHT:
        *reading = 9000;
        break;
    case SDL_HAT_RIGHTDOWN:
        *reading = 13500;
        break;
    case SDL_HAT_DOWN:
        *reading = 18000;
        break;
    case SDL_HAT_LEFTDOWN:
        *reading = 22500;
        break;
    case SDL_HAT_LEFT:
        *reading = 27000;
        break;
    case SDL_HAT_LEFTUP:
        *reading = 31500;
        break;
    default:
        *reading = 65535;
        break;
    }
    return true;
}
void Joystick_CloseAll()
{
    for (SDL_Joystick*& j : Opened)
    {
        // Handles must be closed before the subsystem quits, because quitting invalidates them.
        if (j != nullptr && SubsystemUp) SDL_JoystickClose(j);
        j = nullptr;
    }
    if (SubsystemUp) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    SubsystemUp = false;
}
