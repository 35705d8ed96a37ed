#include "world/WorldStandIns.h"

#include "input/InputState.h"
#include "render/Graphics.h"
#include "runtime/Value.h"


int GR_DisplayAA()
{
    return Display.multisampleMask;
}
// The pointer in room coordinates through the input layer's window-to-room mapping.
int GR_Mouse_X()
{
    float x = 0, y = 0;
    IO_MousePositionInRoom(&x, &y, 0);
    return Real_RoundInt32(x);
}
int GR_Mouse_Y()
{
    float x = 0, y = 0;
    IO_MousePositionInRoom(&x, &y, 0);
    return Real_RoundInt32(y);
}
