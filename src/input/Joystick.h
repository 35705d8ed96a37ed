// Up to two plain joysticks for the joystick_* built-ins: id 2 is the second
// joystick, any other id the first. Every query fails quietly when it is absent.
#pragma once

#include <string>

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
// Point-of-view reading in hundredths of a degree, 65535 when centred; false when absent.
bool Joystick_PovReading(int id, int* reading);
// Forgets the opened joysticks, so the next query looks again (device changes, shutdown).
void Joystick_CloseAll();
