// Up to two plain joysticks for the joystick_* built-ins: id 2 is the second
// joystick, any other id the first. Every query fails quietly when it is absent.
//
// `JoystickMask` belongs to the joystick stage of the step: bit 0 joystick 1 present, bit 1
// joystick 2, bit 16 test presence again. `IO_Init` sets bit 16, and so does the window's event
// routine whenever SDL reports a joystick arriving or leaving.
#pragma once

#include <cstdint>
#include <string>

constexpr uint32_t JOYSTICK_MASK_RETEST = 1u << 16;
extern uint32_t JoystickMask;

// The position and button words the joystick stage reads in one query.
struct JoystickState
{
    int x, y;         // 0..65535, 32767 at rest
    uint32_t buttons; // button n at bit n - 1
};

bool Joystick_Exists(int id);
// Empty when absent.
std::string Joystick_Name(int id);
int Joystick_Axes(int id);
int Joystick_Buttons(int id);
bool Joystick_HasPov(int id);
// Button n from 1 to 32; false for any other n or an absent joystick.
bool Joystick_Button(int id, int n);
// Axis 0..5 (x, y, z, r, u, v) as a position 0..65535 with 32767 at rest; false when absent.
bool Joystick_Position(int id, int axis, int* position);
// x, y and up to 32 buttons together; false when absent.
bool Joystick_ReadState(int id, JoystickState* state);
// Point-of-view reading in hundredths of a degree, 65535 when centred; false when absent.
bool Joystick_PovReading(int id, int* reading);
// Forgets the opened joysticks, so the next query looks again (device changes, shutdown).
void Joystick_CloseAll();
