// The desktop services of the platform built-ins: program priority, the window's
// title and SDL's clipboard.
//
// keyboard_wait and mouse_wait also leave when the window is closed or the process asked to
// quit; set_program_priority sets the main thread's nice value (never real-time scheduling).
#pragma once

#include <string>

// Priority levels -3 (idle) to 3 (highest); any other level is normal. Priority is the
// process's nice value: never real-time scheduling, which could starve the desktop.
// Raising it needs the right to; without it the priority stays as it was (false).
bool HostDesktop_SetPriority(int level);
// The nice value a level asks for.
int HostDesktop_NiceOfLevel(int level);
void HostDesktop_SetWindowTitle(const char* text);
bool HostDesktop_ClipboardHasText();
void HostDesktop_SetClipboardText(const char* text);
std::string HostDesktop_ClipboardText();
