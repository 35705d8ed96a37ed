#include "world/WorldStandIns.h"

#include "input/InputState.h"
#include "render/Graphics.h"
#include "runtime/BuiltinVariable.h"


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

namespace
{
bool Real(VMValue* out, double v)
{
    VMValue_SetReal(out, v);
    return true;
}
bool GetOsType(CInstance*, int, VMValue* out)
{
    return Real(out, 0);
}
bool GetMinusOne(CInstance*, int, VMValue* out)
{
    return Real(out, -1);
}
bool GetZero(CInstance*, int, VMValue* out)
{
    return Real(out, 0);
}
} // namespace

// The services layer gives the device, the system version and the window size;
// until it lands they read as no device, version 0 and size 0.
void InitOSVariables()
{
    BuiltinVariable_Register("os_type", GetOsType, nullptr);
    BuiltinVariable_Register("os_device", GetMinusOne, nullptr);
    BuiltinVariable_Register("os_version", GetZero, nullptr);
    BuiltinVariable_Register("os_browser", GetMinusOne, nullptr);
    BuiltinVariable_Register("browser_width", GetZero, nullptr);
    BuiltinVariable_Register("browser_height", GetZero, nullptr);
}
