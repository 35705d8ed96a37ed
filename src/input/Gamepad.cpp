/*
 * Keeps a fixed table of pads fed by SDL game controllers and answers button and axis queries from
 * stored samples. A scan ties controllers to free slots, and each poll reads the hardware and
 * hands a pad its new values, which push the current ones into the previous set. Press and release
 * are found by comparing those two sets, so queries never touch SDL. Gamepad_Init must run first,
 * and the poll expects one call per step. The pad objects last from start-up to shutdown whether
 * or not a controller is attached.
 */
#include "input/Gamepad.h"

#include "base/Console.h"
#include "base/MemoryManager.h"
#include "data/AsyncEvent.h"
#include "data/package/GameImage.h"

#include <SDL2/SDL.h>

#include <cmath>
#include <cstring>

namespace
{
constexpr int ASYNC_EVENT_SYSTEM = 75;

// The pad belongs to the table and survives unplugging, so its threshold and dead zone carry over
// to the next controller in the slot. A null controller means the slot is free, and instance is
// then -1.
struct PadSlot
{
    CGamepad* pad = nullptr;
    SDL_GameController* controller = nullptr;
    SDL_JoystickID instance = -1;
};
PadSlot Pads[GAMEPAD_COUNT];
// Stays 0 until Gamepad_Init has filled the table, so loops bounded by it never meet a null pad.
int PadCount = 0;
bool SubsystemUp = false;
bool Warned = false;

// Pads are scanned and polled only when the game asked for gamepads.
bool Enabled()
{
    return SubsystemUp && (FeatureBits & 4) != 0;
}

int PadIndexOf(const CGamepad* pad)
{
    for (int i = 0; i < PadCount; ++i)
        if (Pads[i].pad == pad) return i;
    return -1;
}

// SetConnected(false) posts the loss event and zeroes the samples, so a button held at unplugging
// does not stay down. The handle is closed before it is nulled, which frees the slot for the next
// scan.
void Disconnect(PadSlot& slot)
{
    slot.pad->SetDescription("");
    slot.pad->SetConnected(false);
    if (slot.controller != nullptr) SDL_GameControllerClose(slot.controller);
    slot.controller = nullptr;
    slot.instance = -1;
}

// Compares instance ids because SDL device indexes shift as devices come and go. This keeps one
// controller from filling two slots.
bool InstanceTaken(SDL_JoystickID id)
{
    for (int i = 0; i < PadCount; ++i)
        if (Pads[i].controller != nullptr && Pads[i].instance == id) return true;
    return false;
}

// Travel is cut to whole steps of 0 to 255 and divided by 256, so a full pull reads 255/256, about
// 0.996, and never 1. A raw 16384 gives 127/256, just under the default threshold of 0.5.
float Trigger(SDL_GameController* c, SDL_GameControllerAxis axis)
{
    // A byte's worth of travel, as the pads' own triggers report it.
    int v = SDL_GameControllerGetAxis(c, axis);
    if (v < 0) v = 0;
    return static_cast<float>(v * 255 / 32767) / 256.0f;
}

// SDL's y axes grow downward, so upPositive flips them. A raw -32768 becomes 32767, which keeps a
// flipped result just below 1.
float Stick(SDL_GameController* c, SDL_GameControllerAxis axis, bool upPositive)
{
    int v = SDL_GameControllerGetAxis(c, axis);
    if (upPositive) v = v == -32768 ? 32767 : -v;
    return static_cast<float>(v) / 32768.0f;
}

void PollPad(PadSlot& slot)
{
    // The order here is the pad's own button numbering. The two invalid entries hold places 10 and
    // 11, which the triggers fill after the loop.
    static constexpr SDL_GameControllerButton Slots[GAMEPAD_BUTTONS] = {SDL_CONTROLLER_BUTTON_DPAD_UP,
                                                                        SDL_CONTROLLER_BUTTON_DPAD_DOWN,
                                                                        SDL_CONTROLLER_BUTTON_DPAD_LEFT,
                                                                        SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
                                                                        SDL_CONTROLLER_BUTTON_START,
                                                                        SDL_CONTROLLER_BUTTON_BACK,
                                                                        SDL_CONTROLLER_BUTTON_LEFTSTICK,
                                                                        SDL_CONTROLLER_BUTTON_RIGHTSTICK,
                                                                        SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
                                                                        SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
                                                                        SDL_CONTROLLER_BUTTON_INVALID,
                                                                        SDL_CONTROLLER_BUTTON_INVALID,
                                                                        SDL_CONTROLLER_BUTTON_A,
                                                                        SDL_CONTROLLER_BUTTON_B,
                                                                        SDL_CONTROLLER_BUTTON_X,
                                                                        SDL_CONTROLLER_BUTTON_Y};
    float buttons[GAMEPAD_BUTTONS];
    for (int i = 0; i < GAMEPAD_BUTTONS; ++i)
        buttons[i] = Slots[i] != SDL_CONTROLLER_BUTTON_INVALID &&
                             SDL_GameControllerGetButton(slot.controller, Slots[i])
                         ? 1.0f
                         : 0.0f;
    buttons[10] = Trigger(slot.controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
    buttons[11] = Trigger(slot.controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    float axes[GAMEPAD_AXES] = {Stick(slot.controller, SDL_CONTROLLER_AXIS_LEFTX, false),
                                Stick(slot.controller, SDL_CONTROLLER_AXIS_LEFTY, true),
                                Stick(slot.controller, SDL_CONTROLLER_AXIS_RIGHTX, false),
                                Stick(slot.controller, SDL_CONTROLLER_AXIS_RIGHTY, true)};
    slot.pad->Update(buttons, axes);
    // Renewed every step while connected, so a pad left alone stops by itself.
    auto motor = [](float v) { return static_cast<Uint16>(v * 65535.0f); };
    // The strengths were clamped to 0..1 by SetVibration, so the scaled values fit a Uint16: 0.5
    // becomes 32767. Each call lasts 250 ms unless the next poll renews it.
    SDL_GameControllerRumble(slot.controller, motor(slot.pad->VibrationLeft()),
                             motor(slot.pad->VibrationRight()), 250);
}
} // namespace

// ---- CGamepad ------------------------------------------------------------------

CGamepad::CGamepad(int buttonCount, int axisCount)
    : m_buttonCount(buttonCount > 0 ? buttonCount : 0), m_axisCount(axisCount > 0 ? axisCount : 0)
{
    // At least one float is allocated, so a count of 0 still gets a real block.
    auto floats = [](int n)
    { return static_cast<float*>(MEM_ALLOC(sizeof(float) * static_cast<size_t>(n > 0 ? n : 1))); };
    m_previousButtons = floats(m_buttonCount);
    m_currentButtons = floats(m_buttonCount);
    m_currentAxes = floats(m_axisCount);
    m_previousAxes = floats(m_axisCount);
    DebugConsole->Output("GAMEPAD: %d axis values (last) at 0x%x\n", m_axisCount,
                         static_cast<unsigned>(reinterpret_cast<uintptr_t>(m_previousAxes)));
    ClearValues();
}

CGamepad::~CGamepad()
{
    MEM_FREE(m_previousButtons);
    MEM_FREE(m_currentButtons);
    MEM_FREE(m_currentAxes);
    MEM_FREE(m_previousAxes);
}

void CGamepad::ClearValues()
{
    for (int i = 0; i < m_buttonCount; ++i)
        m_previousButtons[i] = m_currentButtons[i] = 0;
    for (int i = 0; i < m_axisCount; ++i)
        m_previousAxes[i] = m_currentAxes[i] = 0;
}

// Only a change of state posts an event, so repeated calls are quiet. The pad must already be in
// the table for the event to carry its index; otherwise pad_index is -1.
void CGamepad::SetConnected(bool value)
{
    if (value != m_connected)
    {
        m_connected = value;
        int map = CreateDsMap(2, "event_type", 0.0, value ? "gamepad discovered" : "gamepad lost",
                              "pad_index", static_cast<double>(PadIndexOf(this)), nullptr);
        PostAsyncEvent(map, ASYNC_EVENT_SYSTEM);
    }
    if (!m_connected) ClearValues();
}

// Null leaves the old text in place. Longer names are cut to 511 characters, and the last byte is
// set by hand because strncpy does not terminate a cut string.
void CGamepad::SetDescription(const char* text)
{
    if (text == nullptr || std::strncmp(text, m_description, sizeof m_description) == 0) return;
    std::strncpy(m_description, text, sizeof m_description - 1);
    m_description[sizeof m_description - 1] = '\0';
}

int CGamepad::ButtonCount() const
{
    return m_connected ? m_buttonCount : 0;
}
int CGamepad::AxisCount() const
{
    return m_connected ? m_axisCount : 0;
}

// The low bits pick the axis and 0x2000 picks its negative half, returned as a positive amount.
// Index 0x3001 with axis 1 at -0.75 and a dead zone of 0.2 gives 0.75, not rescaled as in
// AxisValue.
float CGamepad::AxisAsButton(int index, const float* axes) const
{
    int axis = index & ~(0x1000 | 0x2000 | 0x4000);
    if (axis < 0 || axis >= m_axisCount) return 0;
    float v = axes[axis];
    if (index & 0x2000) return v < -deadZone ? std::fabs(v) : 0.0f;
    return v > deadZone ? v : 0.0f;
}

float CGamepad::ButtonAt(int index, bool current) const
{
    if (index < 0) return 0;
    // Tested before the range check, since a flagged index is always far above the button count.
    if (index & 0x1000) return AxisAsButton(index, current ? m_currentAxes : m_previousAxes);
    if (index >= m_buttonCount) return 0;
    return current ? m_currentButtons[index] : m_previousButtons[index];
}

bool CGamepad::ButtonCheck(int index) const
{
    // ButtonAt answers 0 for a bad index, which would count as held if the threshold were 0, so
    // bad indexes are refused first.
    if (index < 0 || (!(index & 0x1000) && index >= m_buttonCount)) return false;
    return ButtonAt(index, true) >= threshold;
}
bool CGamepad::ButtonPressed(int index) const
{
    if (index < 0 || (!(index & 0x1000) && index >= m_buttonCount)) return false;
    // True for a single poll: with a threshold of 0.5, a previous 0.3 and a current 0.7 count as
    // pressed, and the next Update moves 0.7 into the previous set.
    return ButtonAt(index, true) >= threshold && ButtonAt(index, false) < threshold;
}
bool CGamepad::ButtonReleased(int index) const
{
    if (index < 0 || (!(index & 0x1000) && index >= m_buttonCount)) return false;
    return ButtonAt(index, true) < threshold && ButtonAt(index, false) >= threshold;
}
float CGamepad::ButtonValue(int index) const
{
    return ButtonAt(index, true);
}

float CGamepad::AxisValue(int index) const
{
    if (index < 0) return 0;
    // A button read as an axis returns its raw value, with no dead zone or sign applied.
    if (index & 0x1000)
    {
        int b = index & ~0x1000;
        return b < m_buttonCount ? m_currentButtons[b] : 0.0f;
    }
    float sign = 1;
    // 0x8000 asks for the negated axis. Gamepad_MapAxis sets it for the y axes, so a stick pushed
    // up, stored as positive, reads negative.
    if (index & 0x8000)
    {
        sign = -1;
        index &= ~0x8000;
    }
    if (index >= m_axisCount) return 0;
    float v = m_currentAxes[index];
    // Travel beyond the dead zone is stretched back to the full range, so there is no jump at its
    // edge. With a dead zone of 0.2, -0.6 becomes (0.6 - 0.2) / 0.8 = 0.5, then -0.5.
    if (deadZone > 0)
    {
        float magnitude = std::fabs(v);
        if (magnitude < deadZone) return 0;
        // A dead zone of 1 leaves no travel: full deflection reads as full.
        float scaled = deadZone < 1 ? (magnitude - deadZone) / (1 - deadZone) : 1.0f;
        v = v >= 0 ? scaled : -scaled;
    }
    return v * sign;
}

void CGamepad::Update(const float* buttons, const float* axes)
{
    // The old values must be saved before the new ones overwrite them, or presses and releases
    // would never show. A second call within a step would lose that step's edges.
    std::memcpy(m_previousButtons, m_currentButtons, sizeof(float) * static_cast<size_t>(m_buttonCount));
    std::memcpy(m_previousAxes, m_currentAxes, sizeof(float) * static_cast<size_t>(m_axisCount));
    std::memcpy(m_currentButtons, buttons, sizeof(float) * static_cast<size_t>(m_buttonCount));
    std::memcpy(m_currentAxes, axes, sizeof(float) * static_cast<size_t>(m_axisCount));
}

void CGamepad::SetVibration(float left, float right)
{
    // NaN needs its own test because it fails both comparisons and would pass through to the motor
    // conversion.
    auto clamp = [](float v) { return std::isnan(v) ? 0.0f : v < 0 ? 0.0f : v > 1 ? 1.0f : v; };
    m_vibrationLeft = clamp(left);
    m_vibrationRight = clamp(right);
}

void CGamepad::SetColour(uint32_t) {}

// ---- the table -------------------------------------------------------------------

void Gamepad_Init()
{
    // Releases the pads and the subsystem of an earlier call; on a first call the table is empty
    // and nothing happens.
    Gamepad_Shutdown();
    // Pads are read whether or not the window has the focus, as the pads' own drivers do.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    SubsystemUp = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    for (int i = 0; i < GAMEPAD_COUNT; ++i)
        Pads[i].pad = new CGamepad(GAMEPAD_BUTTONS, GAMEPAD_AXES);
    // Set before the scan, which loops up to this count and needs it to find the pad index for its
    // events.
    PadCount = GAMEPAD_COUNT;
    Gamepad_ScanPads();
}

void Gamepad_Shutdown()
{
    for (int i = 0; i < PadCount; ++i)
    {
        // Controllers are closed directly rather than through Disconnect, so shutdown posts no
        // loss events, and this happens before the subsystem quits.
        if (Pads[i].controller != nullptr) SDL_GameControllerClose(Pads[i].controller);
        delete Pads[i].pad;
        Pads[i] = PadSlot{};
    }
    PadCount = 0;
    if (SubsystemUp) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    SubsystemUp = false;
}

CGamepad* Gamepad_Get(int pad)
{
    return pad >= 0 && pad < PadCount ? Pads[pad].pad : nullptr;
}
int Gamepad_Count()
{
    return PadCount;
}
bool Gamepad_IsAvailable()
{
    return SubsystemUp;
}

void Gamepad_WarnMissing()
{
    if (SubsystemUp || Warned) return;
    Warned = true;
    DebugConsole->Output("!!!!! Game controllers are not available. Gamepad support disabled\n");
}

void Gamepad_ScanPads()
{
    if (!Enabled()) return;
    // Lost pads are dropped first so their slots can be refilled in this same scan.
    for (int i = 0; i < PadCount; ++i)
        if (Pads[i].controller != nullptr && !SDL_GameControllerGetAttached(Pads[i].controller))
            Disconnect(Pads[i]);
    int devices = SDL_NumJoysticks();
    for (int i = 0; i < PadCount; ++i)
    {
        // Occupied slots are left alone, so a connected pad keeps its index. If pad 0 leaves while
        // pad 1 stays, the next controller becomes pad 0.
        if (Pads[i].controller != nullptr) continue;
        for (int d = 0; d < devices; ++d)
        {
            if (!SDL_IsGameController(d) || InstanceTaken(SDL_JoystickGetDeviceInstanceID(d))) continue;
            SDL_GameController* c = SDL_GameControllerOpen(d);
            if (c == nullptr) continue;
            Pads[i].controller = c;
            // Recorded at once so that InstanceTaken skips this controller when the later slots
            // are filled.
            Pads[i].instance = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
            Pads[i].pad->SetConnected(true);
            const char* name = SDL_GameControllerName(c);
            Pads[i].pad->SetDescription(name != nullptr ? name : "");
            break;
        }
    }
}

void Gamepad_PollAll()
{
    if (!Enabled()) return;
    SDL_GameControllerUpdate();
    for (int i = 0; i < PadCount; ++i)
    {
        if (!Pads[i].pad->Connected() || Pads[i].controller == nullptr) continue;
        // Catches a controller unplugged since the last scan before its state is read.
        if (!SDL_GameControllerGetAttached(Pads[i].controller))
            Disconnect(Pads[i]);
        else
            PollPad(Pads[i]);
    }
}

int Gamepad_MapButton(int index)
{
    // Turns 0x8001 to 0x8010 into the pad's own slots: 0x8001 gives 12 (A) and 0x8007 gives 10
    // (left trigger). Smaller numbers pass unchanged, including the 0x1000 axis flags; other large
    // ones fall back to slot 0.
    static constexpr int Slots[16] = {12, 13, 14, 15, 8, 9, 10, 11, 5, 4, 6, 7, 0, 1, 2, 3};
    if (index < 0x8000) return index;
    if (index >= 0x8001 && index <= 0x8010) return Slots[index - 0x8001];
    return 0;
}

int Gamepad_MapAxis(int index)
{
    if (index < 0x8000) return index;
    switch (index)
    {
    case 0x8011:
        return 0;
    case 0x8012:
        return 1 | 0x8000;
    case 0x8013:
        return 2;
    case 0x8014:
        return 3 | 0x8000;
    default:
        return 0;
    }
}
