// What the world reads of the renderer and the input layer together (the pointer in room
// coordinates, the device's multisample levels).
// The room's drawing is `Room_DrawFrame` (world/RoomDraw.h); transition settings live in
// render/Transition.h.
#pragma once

#include <string>


// The multisample levels the display device supports (display_aa).
int GR_DisplayAA();
int GR_Mouse_X();
int GR_Mouse_Y();

