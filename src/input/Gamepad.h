// Gamepads through SDL's game controllers: four pads read once a step, offered to
// scripts by the gamepad_* built-ins. Without the controller subsystem the built-ins
// still work and report no connected pad. Pads arriving and leaving raise the
// asynchronous System event with a small map.
//
// Gamepads are SDL game controllers (read in the background too); pads are scanned at start-up
// and on device events, polled once a step, only with bit 4 of the header's feature word.
#pragma once

#include <cstdint>

constexpr int GAMEPAD_COUNT = 4;
constexpr int GAMEPAD_BUTTONS = 16;
constexpr int GAMEPAD_AXES = 4;
constexpr int GAMEPAD_DESCRIPTION_SIZE = 512;

// Slots: 0 pad up, 1 down, 2 left, 3 right, 4 start, 5 back, 6 left stick press,
// 7 right stick press, 8 left shoulder, 9 right shoulder, 10 left trigger, 11 right
// trigger, 12 A, 13 B, 14 X, 15 Y. Axes: left x, left y, right x, right y, y up.
class CGamepad
{
  public:
    CGamepad(int buttonCount, int axisCount);
    ~CGamepad();
    CGamepad(const CGamepad&) = delete;
    CGamepad& operator=(const CGamepad&) = delete;

    void ClearValues();
    void SetConnected(bool value);
    bool Connected() const { return m_connected; }
    void SetDescription(const char* text);
    const char* Description() const { return m_description; }
    int ButtonCount() const;
    int AxisCount() const;
    bool ButtonCheck(int index) const;
    bool ButtonPressed(int index) const;
    bool ButtonReleased(int index) const;
    float ButtonValue(int index) const;
    float AxisValue(int index) const;
    // The current values become the previous ones; the counts' worth of new ones is
    // copied in.
    void Update(const float* buttons, const float* axes);
    void SetVibration(float left, float right);
    float VibrationLeft() const { return m_vibrationLeft; }
    float VibrationRight() const { return m_vibrationRight; }
    void SetColour(uint32_t colour);

    float threshold = 0.5f;
    float deadZone = 0.0f;

  private:
    // An axis read as a button (index with 0x1000), over current or previous values.
    float AxisAsButton(int index, const float* axes) const;
    float ButtonAt(int index, bool current) const;

    bool m_connected = false;
    int m_buttonCount, m_axisCount;
    float* m_previousButtons;
    float* m_currentButtons;
    float* m_currentAxes;
    float* m_previousAxes;
    float m_vibrationLeft = 0, m_vibrationRight = 0;
    char m_description[GAMEPAD_DESCRIPTION_SIZE] = {};
};

// Starts the controller subsystem and makes the four pads (then scans them).
void Gamepad_Init();
void Gamepad_Shutdown();
// Pad n of the table; null outside it.
CGamepad* Gamepad_Get(int pad);
int Gamepad_Count();
// True when the controller subsystem started.
bool Gamepad_IsAvailable();
// Prints the missing-support note once.
void Gamepad_WarnMissing();
// Checks which pads are present (start-up and device changes).
void Gamepad_ScanPads();
// Reads every connected pad (once a step, from IO_Update).
void Gamepad_PollAll();

// What a script's button or axis number means.
int Gamepad_MapButton(int index);
int Gamepad_MapAxis(int index);
