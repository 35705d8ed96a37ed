// The service module's read-only system variables: the platform, the device, the system's
// version and the window's size (a browser's size where there is no browser).

#include "render/Graphics.h"
#include "runtime/BuiltinVariable.h"
#include "services/ServicePlatform.h"
#include "services/Services.h"

namespace
{
bool Real(VMValue* out, double v)
{
    VMValue_SetReal(out, v);
    return true;
}
bool GetOsType(CInstance*, int, VMValue* out)
{
    return Real(out, GetPlatformType());
}
bool GetOsDevice(CInstance*, int, VMValue* out)
{
    return Real(out, ServicePlatform_GetDevice());
}
bool GetOsVersion(CInstance*, int, VMValue* out)
{
    return Real(out, ServicePlatform_GetOSVersion());
}
bool GetOsBrowser(CInstance*, int, VMValue* out)
{
    return Real(out, -1);
}
bool GetBrowserWidth(CInstance*, int, VMValue* out)
{
    return Real(out, Display.clientWidth);
}
bool GetBrowserHeight(CInstance*, int, VMValue* out)
{
    return Real(out, Display.clientHeight);
}
} // namespace

void InitOSVariables()
{
    BuiltinVariable_Register("os_type", GetOsType, nullptr);
    BuiltinVariable_Register("os_device", GetOsDevice, nullptr);
    BuiltinVariable_Register("os_version", GetOsVersion, nullptr);
    BuiltinVariable_Register("os_browser", GetOsBrowser, nullptr);
    BuiltinVariable_Register("browser_width", GetBrowserWidth, nullptr);
    BuiltinVariable_Register("browser_height", GetBrowserHeight, nullptr);
}
