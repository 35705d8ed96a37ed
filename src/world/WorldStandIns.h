// What the world needs of subsystems that are not built yet: sprites and
// backgrounds, renderer values, collision tests. Each stand-in answers "nothing
// there" so the world runs without them; the subsystem that owns a service
// replaces its stand-in here with the real one.
//
// Services of subsystems not built yet (sprite shapes, backgrounds, input state, renderer
// values) are stand-ins in WorldStandIns.*, each answering "nothing there"; the owning subsystem
// replaces its stand-in. The room's drawing is `Room_DrawFrame` (world/RoomDraw.h).
#pragma once

#include <string>

struct SpriteShape
{
    int left, top, right, bottom; // bounding box, inclusive pixels
    int xorigin, yorigin;
    int width, height;
    int frames;
    bool precise;
};

bool Sprite_Exists(int index);
// False when the index names no sprite.
bool Sprite_GetShape(int index, SpriteShape* out);

bool Background_Exists(int index);
int Background_GetWidth(int index);
int Background_GetHeight(int index);

// Renderer values: transition steps, the application surface, the view being
// drawn and the multisample levels of the device.
int GR_Transition_Get_Steps();
void GR_Transition_Set_Steps(int steps);
int GR_DisplayAA();
int GR_Mouse_X();
int GR_Mouse_Y();

// The six read-only system rows of the built-in variable table.
void InitOSVariables();
