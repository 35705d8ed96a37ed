// What the world needs of subsystems that are not built yet: renderer values. Each
// stand-in answers "nothing there" so the world runs without them; the subsystem that
// owns a service replaces its stand-in here with the real one. The room's drawing is
// `Room_DrawFrame` (world/RoomDraw.h).
#pragma once

#include <string>


// Renderer values: transition steps, the application surface, the view being
// drawn and the multisample levels of the device.
int GR_Transition_Get_Steps();
void GR_Transition_Set_Steps(int steps);
int GR_DisplayAA();
int GR_Mouse_X();
int GR_Mouse_Y();

// The six read-only system rows of the built-in variable table.
void InitOSVariables();
