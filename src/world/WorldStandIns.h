// What the world needs of subsystems that are not built yet: input state and
// renderer values. Each stand-in answers "nothing there" so the world runs without
// them; the subsystem that owns a service replaces its stand-in here with the real one.
//
// Services of subsystems not built yet (input state, renderer values) are stand-ins in WorldStandIns.*, each answering "nothing there"; the owning subsystem
// replaces its stand-in. Draw events run from `World_DrawEvents` until room drawing exists.
#pragma once

#include <string>

// Input state of the current step (key codes 0..255, mouse buttons 1..3).
bool IO_KeyDown(int key);
bool IO_KeyPressed(int key);
bool IO_KeyReleased(int key);
bool IO_MouseDown(int button);
bool IO_MousePressed(int button);
bool IO_MouseReleased(int button);
bool IO_WheelUp();
bool IO_WheelDown();
bool IO_WindowVisible();
void IO_MousePositionInRoom(float* x, float* y);
void IO_Clear();

// Input values the built-in variables read and write (device 0).
int IO_GetMouseButton();
void IO_SetMouseButton(int v);
int IO_GetMouseLastButton();
void IO_SetMouseLastButton(int v);
int IO_GetKey();
void IO_SetKey(int v);
int IO_GetLastKey();
void IO_SetLastKey(int v);
int IO_GetLastChar();
void IO_SetLastChar(int v);
const char* IO_GetKeyboardString();
void IO_SetKeyboardString(const char* text);

// Renderer values: transition steps, the application surface, the view being
// drawn and the multisample levels of the device.
int GR_Transition_Get_Steps();
void GR_Transition_Set_Steps(int steps);
int GR_ApplicationSurface();
int GR_CurrentView();
int GR_DisplayAA();
int GR_Mouse_X();
int GR_Mouse_Y();

// The six read-only system rows of the built-in variable table.
void InitOSVariables();
