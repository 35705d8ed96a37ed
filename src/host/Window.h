// The game window on SDL2 with an OpenGL context. With no display the offscreen
// video driver is used, so the runner takes its normal path headless. Until the
// renderer's device layer takes over, a frame clears the window to one colour and
// presents it.
#pragma once

#include <cstdint>

struct SDL_Window;
union SDL_Event;

// Opens the game window with that client size, centred; caption in UTF-8. Of the
// header's information flags, 0x1 (full screen at the desktop size), 0x2 (vertical
// sync) and 0x40 (resizable) shape the window. False when it cannot be made (the
// reason is printed).
bool MainWindow_Create(int width, int height, const char* caption, uint32_t infoFlags);
void MainWindow_Destroy();
bool MainWindow_Exists();
// True while the game window has the input focus; always true on the offscreen and
// dummy drivers, where nothing else can take it.
bool MainWindow_IsActive();
// Raises the game window and gives it the keyboard focus.
void MainWindow_Focus();

// The OpenGL context of the window; false (after a message) when it cannot be made.
bool HostWindow_InitGraphics();
void HostWindow_FinishGraphics();
// Clears the window to colour (0xBBGGRR) and, when present is set, shows it.
void HostWindow_ClearFrame(uint32_t colour);
void HostWindow_Present();

// Drains the window's events; false when the window or the process was asked to
// quit (close button, SIGINT, SIGTERM).
bool HostWindow_PumpEvents();

// ---- input hook -------------------------------------------------------------
// The game window's SDL handle; null before it is made and after it is destroyed.
SDL_Window* MainWindow_Sdl();
// The pump hands every event it takes from SDL's queue to this routine first (null:
// none). The input layer installs it.
using HostWindowEventHandler = void (*)(const SDL_Event* event);
void HostWindow_SetEventHandler(HostWindowEventHandler handler);
// ------------------------------------------------------------------------------

// Queues a quit request, as closing the window would.
void HostWindow_PostQuit();

// Makes message boxes (ShowMessageBox) print to standard error and, when a real
// display is there, show a box; never on the offscreen or dummy drivers.
void HostWindow_InstallMessageBox();
