// `ServicePlatform.*` is the Linux back end: language and region from LC_ALL, LC_MESSAGES or
// LANG (nothing calls setlocale), the kernel release from uname, the network state from
// getifaddrs, the machine identifier from /etc/machine-id or, where there is none, a random
// identifier written once into the save area (`machine_id.txt`). url_open and its twins open
// only http and https addresses, through xdg-open with the address as its one argument.
#pragma once

// The platform back end of the service built-ins: the Linux set. Operating-system queries
// are answered for real; the online services are not available here.

#include <string>

// Start-up hook (the service module's registration): achievements unavailable, and the
// machine identifier installed as the source of the secure map files' header.
void ServicePlatform_Init();
// Constants of the platform; none on this one.
void ServicePlatform_RegisterConstants();
void ServicePlatform_Step();
void ServicePlatform_End();

// The language and country codes of the process's locale (LC_ALL, LC_MESSAGES, LANG in
// that order): the language's two- or three-letter code when it is one of the known
// languages, else "--"; the country code in upper case, or "" when the locale names none.
std::string ServicePlatform_GetLanguage();
std::string ServicePlatform_GetRegion();
// The kernel's release as major * 65536 + minor, -1 when it cannot be read.
int ServicePlatform_GetOSVersion();
// True when an interface other than loopback is up and has an address.
bool ServicePlatform_IsNetworkConnected();
int ServicePlatform_GetDpiX();
int ServicePlatform_GetDpiY();
const char* ServicePlatform_GetPlayerName();
int ServicePlatform_GetDevice();
int ServicePlatform_GetOrientation();
bool ServicePlatform_AchievementsAvailable();

// The machine identifier: /etc/machine-id (or the D-Bus copy of it) when it holds one;
// otherwise a random identifier made once and kept in the save area. False when neither
// can be had.
bool ServicePlatform_GetMachineId(std::string* out);
// The random identifier of the save area, made (and written there) on first use.
bool ServicePlatform_RandomMachineId(std::string* out);
// The file in the save area that keeps the random identifier.
constexpr const char* SERVICE_MACHINE_ID_FILE = "machine_id.txt";

// Only web addresses are opened: "http://" or "https://" (any case) and no control
// characters or blanks.
bool ServicePlatform_IsWebAddress(const char* url);
// Opens a web address with xdg-open (one argument, no shell); anything else is refused with
// a line on the debug console. Always answers 0.
int ServicePlatform_OpenURL(const char* url);
