#include "world/WorldStandIns.h"

#include "runtime/BuiltinVariable.h"

bool IO_KeyDown(int)
{
    return false;
}
bool IO_KeyPressed(int)
{
    return false;
}
bool IO_KeyReleased(int)
{
    return false;
}
bool IO_MouseDown(int)
{
    return false;
}
bool IO_MousePressed(int)
{
    return false;
}
bool IO_MouseReleased(int)
{
    return false;
}
bool IO_WheelUp()
{
    return false;
}
bool IO_WheelDown()
{
    return false;
}
bool IO_WindowVisible()
{
    return false;
}
void IO_MousePositionInRoom(float* x, float* y)
{
    *x = 0;
    *y = 0;
}
void IO_Clear() {}

namespace
{
int MouseButton = 0, MouseLastButton = 0, Key = 0, LastKey = 0, LastChar = 0;
std::string KeyboardString;
int TransitionSteps = 80;
} // namespace

int IO_GetMouseButton()
{
    return MouseButton;
}
void IO_SetMouseButton(int v)
{
    if (v >= 1 && v <= 3) MouseButton = v;
}
int IO_GetMouseLastButton()
{
    return MouseLastButton;
}
void IO_SetMouseLastButton(int v)
{
    if (v >= 1 && v <= 3) MouseLastButton = v;
}
int IO_GetKey()
{
    return Key;
}
void IO_SetKey(int v)
{
    if (v < 256) Key = v;
}
int IO_GetLastKey()
{
    return LastKey;
}
void IO_SetLastKey(int v)
{
    LastKey = v;
    Key = 0;
}
int IO_GetLastChar()
{
    return LastChar;
}
void IO_SetLastChar(int v)
{
    LastChar = v;
}
const char* IO_GetKeyboardString()
{
    return KeyboardString.c_str();
}
void IO_SetKeyboardString(const char* text)
{
    KeyboardString = text ? text : "";
}

int GR_Transition_Get_Steps()
{
    return TransitionSteps;
}
void GR_Transition_Set_Steps(int steps)
{
    TransitionSteps = steps > 0 ? steps : 1;
}
int GR_ApplicationSurface()
{
    // The unset marker: no application surface exists without the renderer.
    return int32_t(0xFEEEDEADu);
}
int GR_CurrentView()
{
    return 0;
}
int GR_DisplayAA()
{
    return 0;
}
int GR_Mouse_X()
{
    return 0;
}
int GR_Mouse_Y()
{
    return 0;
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
