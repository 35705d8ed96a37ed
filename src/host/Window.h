// The game window on SDL2 with an OpenGL context. With no display the offscreen
// video driver is used, so the runner takes its normal path headless. The window is made
// hidden and shown by the first present. SIGINT and SIGTERM are the runner's own (SDL's
// handlers are off): the handler notes the signal and the next event pump ends the game as
// the close button does (exit 0); while a message box holds the main thread a signal ends
// the process at once.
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

// Focus and size changes of the game window, as the pump takes them from SDL's queue.
enum HostWindowChange
{
    HOST_WINDOW_FOCUS_GAINED,
    HOST_WINDOW_FOCUS_LOST,
    HOST_WINDOW_RESIZED,   // width and height: the new client size
    HOST_WINDOW_ALT_ENTER, // Alt+Enter went down (not a key repeat)
};
using HostWindowChangeHandler = void (*)(int change, int width, int height);
void HostWindow_SetChangeHandler(HostWindowChangeHandler handler);

// Queues a quit request, as closing the window would.
void HostWindow_PostQuit();

// Makes message boxes (ShowMessageBox) print to standard error and, when a real
// display is there, show a box; never on the offscreen or dummy drivers.
void HostWindow_InstallMessageBox();

// The OpenGL entry point of that name in the window's context, or null.
void* HostWindow_GetProcAddress(const char* name);
// The drawable size of the game window in pixels (0 x 0 without a window).
void HostWindow_DrawableSize(int* width, int* height);
// Whether the window's framebuffer keeps its contents, alpha included, over a present (the
// headless window's does; a shown window's may be swapped away).
bool HostWindow_KeepsContents();

// Shows the window (it is made hidden; the first present shows it).
void HostWindow_Show();
// The desktop size of the window's display (0 x 0 without the video system).
void HostWindow_DesktopSize(int* width, int* height);
// Full screen on the desktop's size, or back to a window.
void HostWindow_SetFullscreen(bool on);
// The client size; centred on the desktop when asked.
void HostWindow_SetClientSize(int width, int height, bool centre);
void HostWindow_SetCaption(const char* utf8);
// The pointer's look over the window; HOST_CURSOR_NONE hides it. The reports of
// HostWindow_GetCursor let tests see what was put up (the offscreen driver shows nothing).
enum HostCursor
{
    HOST_CURSOR_NONE,
    HOST_CURSOR_ARROW,
    HOST_CURSOR_CROSS,
    HOST_CURSOR_IBEAM,
    HOST_CURSOR_SIZENESW,
    HOST_CURSOR_SIZENS,
    HOST_CURSOR_SIZENWSE,
    HOST_CURSOR_SIZEWE,
    HOST_CURSOR_UPARROW,
    HOST_CURSOR_WAIT,
    HOST_CURSOR_HAND,
    HOST_CURSOR_NO,
    HOST_CURSOR_APPSTART,
    HOST_CURSOR_HELP,
    HOST_CURSOR_SIZEALL,
    HOST_CURSOR_COUNT
};
void HostWindow_SetCursor(int cursor);
int HostWindow_GetCursor();
// The window's title as SDL holds it ("" without a window).
const char* HostWindow_GetCaption();
// True once SIGINT or SIGTERM asked the runner to end.
bool HostWindow_QuitSignalled();

// ---- position, desktop and system cursor -------------------------------------
// The outer window's top-left corner on the desktop (0, 0 without a window).
void HostWindow_GetPosition(int* x, int* y);
void HostWindow_SetPosition(int x, int y);
// The outer size: the client size grown by the frame the window manager reports.
void HostWindow_GetOuterSize(int* width, int* height);
// The desktop's bits per pixel and refresh rate; false without the video system.
bool HostWindow_DesktopFormat(int* bitsPerPixel, int* refresh);
// Whether the display offers a mode with every value above 0 (width, height, refresh,
// depth); with apply, that mode becomes the one full screen switches to. The desktop
// itself is never changed.
bool HostWindow_FindDisplayMode(int width, int height, int refresh, int depth, bool apply);
// The system cursor in desktop coordinates, and moving it there.
void HostWindow_GlobalMouse(int* x, int* y);
void HostWindow_WarpGlobalMouse(int x, int y);
// Moves the system cursor to a client point of the window.
void HostWindow_WarpMouse(int x, int y);
