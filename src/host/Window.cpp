/*
 * Owns the one game window, its OpenGL context, the event pump and the mouse cursors, all on top
 * of SDL. MainWindow_Create brings up the video system and the hidden window,
 * HostWindow_InitGraphics then adds the context, and MainWindow_Destroy takes it all down again.
 * The state sits in file-level variables that the functions test first, so most calls made too
 * early or too late do nothing or give zeros. HostWindow_PumpEvents passes SDL's events to two
 * optional handlers and turns a quit event or a noted signal into its false result.
 */
#include "host/Window.h"

#include "base/Console.h"

#include <SDL2/SDL.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// Null while there is no window. The context belongs to this window and has to go before it.
SDL_Window* Window = nullptr;
SDL_GLContext Context = nullptr;
// True between a successful VideoInit and MainWindow_Destroy; it guards the SDL calls that need
// the video system but no window.
bool VideoUp = false;
// Noted when the window is created and applied in HostWindow_InitGraphics, because a swap interval
// can only be set on a current context.
bool VerticalSync = false;

using ClearColorFn = void (*)(float, float, float, float);
using ClearFn = void (*)(unsigned int);
using ViewportFn = void (*)(int, int, int, int);
// These three are looked up once a context exists and are usable only while Context is set, which
// is the test made before they are called.
ClearColorFn GlClearColor = nullptr;
ClearFn GlClear = nullptr;
ViewportFn GlViewport = nullptr;
constexpr unsigned int GL_COLOR_BUFFER_BIT_VALUE = 0x00004000;

bool HasDisplay()
{
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x != nullptr && *x != '\0') || (w != nullptr && *w != '\0');
}

// A driver named offscreen or dummy is headless whatever the display variables say. With any other
// driver, or none, the absence of a display decides.
bool HeadlessDriver()
{
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0))
        return true;
    return !HasDisplay();
}

// SIGINT and SIGTERM end the runner as the close button does: the handler only notes
// the signal, and the next event pump turns it into the quit the frame loop acts on.
// While a message box holds the main thread nothing pumps, so a signal then ends the
// process at once (and, through the process group, a box that SDL shows from a child).
volatile std::sig_atomic_t QuitSignal = 0;
// Set while a message box may be holding the main thread; OnQuitSignal reads it.
volatile std::sig_atomic_t InMessageBox = 0;

// The first signal is only noted. A second one, or one during a message box, restores the default
// action and raises the signal again, so a runner that no longer pumps can still be ended.
void OnQuitSignal(int sig)
{
    if (InMessageBox || QuitSignal != 0)
    {
        std::signal(sig, SIG_DFL);
        // The signal is blocked while its own handler runs, so the raised one takes effect when
        // the handler returns.
        std::raise(sig);
        return;
    }
    QuitSignal = sig;
}

// Runs its body once per process, so the handlers stay in place when the window is destroyed and
// created again.
void InstallQuitSignals()
{
    static bool installed = false;
    if (installed) return;
    installed = true;
    struct sigaction action = {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// Can be called repeatedly: once the video system is up it returns true at once. The hints have to
// be set before SDL_InitSubSystem, which reads them.
bool VideoInit()
{
    if (VideoUp) return true;
    // Without a display SDL would find no ordinary driver to start, so the offscreen one is
    // chosen. A driver named in the environment is left to stand.
    if (!HasDisplay() && std::getenv("SDL_VIDEODRIVER") == nullptr)
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    // The runner's own handlers take SIGINT and SIGTERM (below), on every driver.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    {
        std::fprintf(stderr, "Unable to start the video system: %s\n", SDL_GetError());
        return false;
    }
    VideoUp = true;
    InstallQuitSignals();
    return true;
}
} // namespace

// When a window already exists this returns true and leaves its size, caption and flags as they
// are. In infoFlags 0x1 asks for fullscreen, 0x2 for vertical sync and 0x40 for a resizable
// window, so 0x42 gives a resizable window with vertical sync.
bool MainWindow_Create(int width, int height, const char* caption, uint32_t infoFlags)
{
    if (!VideoInit()) return false;
    if (Window != nullptr) return true;
    if (width <= 0) width = 1;
    if (height <= 0) height = 1;
    // The attributes come before SDL_CreateWindow because the window's pixel format is chosen from
    // them.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // Headless, the window's framebuffer is a buffer nobody else sees, which keeps its
    // contents over a present: the renderer may draw straight into it and wants alpha there.
    if (HeadlessDriver()) SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    // Created hidden: the first present shows it, with its first picture.
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (infoFlags & 0x1) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (infoFlags & 0x40) flags |= SDL_WINDOW_RESIZABLE;
    VerticalSync = (infoFlags & 0x2) != 0;
    Window = SDL_CreateWindow(caption != nullptr ? caption : "", SDL_WINDOWPOS_CENTERED,
                              SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (Window == nullptr)
    {
        std::fprintf(stderr, "Unable to create the game window: %s\n", SDL_GetError());
        return false;
    }
    return true;
}

namespace
{
// Declared early for MainWindow_Destroy; the cursor table it clears is defined further down.
void FreeCursors();
}

// The order matters: the context goes before its window, and cursors and window go before the
// video system they belong to. Each pointer is cleared, so a second call does no harm and a new
// window can be created afterwards.
void MainWindow_Destroy()
{
    HostWindow_FinishGraphics();
    FreeCursors();
    if (Window != nullptr) SDL_DestroyWindow(Window);
    Window = nullptr;
    if (VideoUp) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    VideoUp = false;
}

bool MainWindow_Exists()
{
    return Window != nullptr;
}

// False without a window; with a real display the answer is whether the window has the keyboard
// focus.
bool MainWindow_IsActive()
{
    if (Window == nullptr) return false;
    // Without a display no other window can hold the focus, and the drivers never
    // report it: the game window counts as the active one.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0))
        return true;
    return (SDL_GetWindowFlags(Window) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

void MainWindow_Focus()
{
    if (Window != nullptr) SDL_RaiseWindow(Window);
}

// Needs the window from MainWindow_Create. Returns true at once when a context exists, and after a
// failure Context is null, so the call can be made again.
bool HostWindow_InitGraphics()
{
    if (Window == nullptr)
    {
        ShowMessageBox("Unable to start the graphics: there is no game window.");
        return false;
    }
    if (Context != nullptr) return true;
    Context = SDL_GL_CreateContext(Window);
    if (Context == nullptr)
    {
        // An older driver may offer no core profile: take whatever context it has.
        SDL_GL_ResetAttributes();
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        Context = SDL_GL_CreateContext(Window);
    }
    if (Context == nullptr)
    {
        char text[512];
        std::snprintf(text, sizeof text, "Unable to start the graphics: %s", SDL_GetError());
        ShowMessageBox(text);
        return false;
    }
    // The lookups come after the context is made, since SDL finds the driver's functions through
    // the current context.
    GlClearColor = reinterpret_cast<ClearColorFn>(SDL_GL_GetProcAddress("glClearColor"));
    GlClear = reinterpret_cast<ClearFn>(SDL_GL_GetProcAddress("glClear"));
    GlViewport = reinterpret_cast<ViewportFn>(SDL_GL_GetProcAddress("glViewport"));
    if (GlClearColor == nullptr || GlClear == nullptr || GlViewport == nullptr)
    {
        ShowMessageBox("Unable to start the graphics: the OpenGL driver lacks its basic functions.");
        SDL_GL_DeleteContext(Context);
        Context = nullptr;
        return false;
    }
    // The frame loop paces itself; vertical sync only when the game asks for it.
    SDL_GL_SetSwapInterval(VerticalSync ? 1 : 0);
    return true;
}

// Also works when no context was ever made. The function pointers go with the context they were
// looked up for.
void HostWindow_FinishGraphics()
{
    if (Context != nullptr) SDL_GL_DeleteContext(Context);
    Context = nullptr;
    GlClearColor = nullptr;
    GlClear = nullptr;
    GlViewport = nullptr;
}

// The lowest byte of colour is red, then green, then blue: 0xFF8000 gives red 0, green 128/255 or
// about 0.5, and blue 1. Alpha is always written as 1. The viewport is first set to the whole
// drawable and stays that way afterwards.
void HostWindow_ClearFrame(uint32_t colour)
{
    if (Context == nullptr) return;
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(Window, &w, &h);
    GlViewport(0, 0, w, h);
    GlClearColor(static_cast<float>(colour & 0xff) / 255.0f,
                 static_cast<float>((colour >> 8) & 0xff) / 255.0f,
                 static_cast<float>((colour >> 16) & 0xff) / 255.0f, 1.0f);
    GlClear(GL_COLOR_BUFFER_BIT_VALUE);
}

// True only for the offscreen driver, not for dummy, and only when the context really got 8 bits
// of alpha: MainWindow_Create merely asks for them, and the fallback context in
// HostWindow_InitGraphics drops the request.
bool HostWindow_KeepsContents()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    int alpha = 0;
    return Context != nullptr && driver != nullptr && std::strcmp(driver, "offscreen") == 0 &&
           SDL_GL_GetAttribute(SDL_GL_ALPHA_SIZE, &alpha) == 0 && alpha >= 8;
}

void HostWindow_Present()
{
    if (Context != nullptr) SDL_GL_SwapWindow(Window);
}

// ---- input hook -------------------------------------------------------------
namespace
{
HostWindowEventHandler EventHandler = nullptr;
HostWindowChangeHandler ChangeHandler = nullptr;

// Reduces SDL's events to the few window changes the handler knows, and only those of the game
// window. Key repeats are ignored, so holding Alt+Enter reports it once.
void ReportWindowChange(const SDL_Event& e)
{
    if (ChangeHandler == nullptr || Window == nullptr) return;
    if (e.type == SDL_KEYDOWN && e.key.repeat == 0 && (e.key.keysym.mod & KMOD_ALT) != 0 &&
        (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER) &&
        e.key.windowID == SDL_GetWindowID(Window))
    {
        ChangeHandler(HOST_WINDOW_ALT_ENTER, 0, 0);
        return;
    }
    if (e.type != SDL_WINDOWEVENT || e.window.windowID != SDL_GetWindowID(Window)) return;
    switch (e.window.event)
    {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        ChangeHandler(HOST_WINDOW_FOCUS_GAINED, 0, 0);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        ChangeHandler(HOST_WINDOW_FOCUS_LOST, 0, 0);
        break;
    case SDL_WINDOWEVENT_RESIZED:
        // The two data values are the new width and height; the other changes pass zeros.
        ChangeHandler(HOST_WINDOW_RESIZED, e.window.data1, e.window.data2);
        break;
    default:
        break;
    }
}
} // namespace
// One handler at a time: a new one replaces the old, and null turns the reports off.
void HostWindow_SetChangeHandler(HostWindowChangeHandler handler)
{
    ChangeHandler = handler;
}
SDL_Window* MainWindow_Sdl()
{
    return Window;
}
void HostWindow_SetEventHandler(HostWindowEventHandler handler)
{
    EventHandler = handler;
}
// ------------------------------------------------------------------------------

bool HostWindow_PumpEvents()
{
    // QuitSignal is never cleared, so after a noted signal every later call returns false without
    // reading events.
    if (QuitSignal != 0) return false;
    if (!VideoUp) return true;
    bool running = true;
    SDL_Event e;
    while (SDL_PollEvent(&e))
    {
        // The event handler sees each event first, the quit event included, and the change
        // handler's report follows.
        if (EventHandler != nullptr) EventHandler(&e);
        ReportWindowChange(e);
        if (e.type == SDL_QUIT)
        {
            // Later events stay queued for the next pass.
            running = false;
            break;
        }
    }
    return running;
}

namespace
{
// The text goes to stderr in any case, so it is not lost without a display, where no box is shown
// because nobody could close it. The result is 1 whatever happens, and a null text shows nothing.
int MessageBoxOnWindow(const char* utf8Text, const char* utf8Caption)
{
    if (utf8Text == nullptr) return 1;
    std::fprintf(stderr, "%s\n", utf8Text);
    std::fflush(stderr);
    if (!HeadlessDriver())
    {
        // Set before QuitSignal is tested. A signal that came earlier is seen by the test and the
        // box is skipped; one that comes later finds the flag set and ends the process. The other
        // way round, a signal between the two steps would only be noted while the box blocks.
        InMessageBox = 1;
        if (QuitSignal == 0)
            SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, utf8Caption != nullptr ? utf8Caption : "",
                                     utf8Text, Window);
        InMessageBox = 0;
    }
    return 1;
}
} // namespace

// Queues the same event as a closed window, so the pump returns false when it reaches it, after
// the events queued before. Unlike a signal, it ends one pump only.
void HostWindow_PostQuit()
{
    if (!VideoUp) return;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
}

void HostWindow_InstallMessageBox()
{
    MessageBox_SetHandler(MessageBoxOnWindow);
}

// Null without a context, so callers have to wait for HostWindow_InitGraphics.
void* HostWindow_GetProcAddress(const char* name)
{
    if (Context == nullptr) return nullptr;
    return SDL_GL_GetProcAddress(name);
}

// The outputs are zeroed first, so without a window the size reads as 0 by 0. Both pointers must
// be valid.
void HostWindow_DrawableSize(int* width, int* height)
{
    *width = 0;
    *height = 0;
    if (Window != nullptr) SDL_GL_GetDrawableSize(Window, width, height);
}

void HostWindow_Show()
{
    if (Window != nullptr) SDL_ShowWindow(Window);
}

void HostWindow_DesktopSize(int* width, int* height)
{
    *width = 0;
    *height = 0;
    if (!VideoUp) return;
    SDL_DisplayMode mode;
    // The display that holds the window, or the first one when there is no window or SDL cannot
    // tell.
    int display = Window != nullptr ? SDL_GetWindowDisplayIndex(Window) : 0;
    if (SDL_GetDesktopDisplayMode(display < 0 ? 0 : display, &mode) == 0)
    {
        *width = mode.w;
        *height = mode.h;
    }
}

void HostWindow_SetFullscreen(bool on)
{
    if (Window == nullptr) return;
    // The window is asked for its present state, so a repeated request does not switch the mode
    // again.
    bool now = (SDL_GetWindowFlags(Window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    if (now != on) SDL_SetWindowFullscreen(Window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

// Sizes below 1 are ignored here, while MainWindow_Create raises them to 1. The size is set before
// the position, so centring works with the new size.
void HostWindow_SetClientSize(int width, int height, bool centre)
{
    if (Window == nullptr || width < 1 || height < 1) return;
    SDL_SetWindowSize(Window, width, height);
    if (centre) SDL_SetWindowPosition(Window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
}

void HostWindow_SetCaption(const char* utf8)
{
    if (Window != nullptr) SDL_SetWindowTitle(Window, utf8 != nullptr ? utf8 : "");
}

// Tells of a noted signal without pumping events, which suits loops that must not handle input.
bool HostWindow_QuitSignalled()
{
    return QuitSignal != 0;
}

namespace
{
// Made on first use and kept until the window goes.
SDL_Cursor* Cursors[HOST_CURSOR_COUNT] = {};
// The last cursor asked for, which is not always the one shown: it is recorded even when the video
// system is down or the shape could not be made.
int CurrentCursor = HOST_CURSOR_ARROW;

void FreeCursors()
{
    for (SDL_Cursor*& c : Cursors)
    {
        // The entry is cleared as well, so HostWindow_SetCursor makes the cursor afresh for the
        // next window.
        if (c != nullptr) SDL_FreeCursor(c);
        c = nullptr;
    }
}

SDL_SystemCursor SystemCursorOf(int cursor)
{
    switch (cursor)
    {
    case HOST_CURSOR_CROSS:
        return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case HOST_CURSOR_IBEAM:
        return SDL_SYSTEM_CURSOR_IBEAM;
    case HOST_CURSOR_SIZENESW:
        return SDL_SYSTEM_CURSOR_SIZENESW;
    case HOST_CURSOR_SIZENS:
        return SDL_SYSTEM_CURSOR_SIZENS;
    case HOST_CURSOR_SIZENWSE:
        return SDL_SYSTEM_CURSOR_SIZENWSE;
    case HOST_CURSOR_SIZEWE:
        return SDL_SYSTEM_CURSOR_SIZEWE;
    case HOST_CURSOR_WAIT:
        return SDL_SYSTEM_CURSOR_WAIT;
    case HOST_CURSOR_HAND:
        return SDL_SYSTEM_CURSOR_HAND;
    case HOST_CURSOR_NO:
        return SDL_SYSTEM_CURSOR_NO;
    case HOST_CURSOR_APPSTART:
        return SDL_SYSTEM_CURSOR_WAITARROW;
    case HOST_CURSOR_SIZEALL:
        return SDL_SYSTEM_CURSOR_SIZEALL;
    default:
        return SDL_SYSTEM_CURSOR_ARROW; // arrow, up arrow and help have no own shape
    }
}
} // namespace

// Numbers outside the table are ignored, which also keeps the array index in range. The hidden
// cursor is handled before the table is used, so no SDL cursor is made for it.
void HostWindow_SetCursor(int cursor)
{
    if (cursor < 0 || cursor >= HOST_CURSOR_COUNT) return;
    CurrentCursor = cursor;
    if (!VideoUp) return;
    if (cursor == HOST_CURSOR_NONE)
    {
        SDL_ShowCursor(SDL_DISABLE);
        return;
    }
    if (Cursors[cursor] == nullptr) Cursors[cursor] = SDL_CreateSystemCursor(SystemCursorOf(cursor));
    // If the shape could not be made, the earlier one stays in use.
    if (Cursors[cursor] != nullptr) SDL_SetCursor(Cursors[cursor]);
    // Needed after HOST_CURSOR_NONE, which had hidden the cursor.
    SDL_ShowCursor(SDL_ENABLE);
}

int HostWindow_GetCursor()
{
    return CurrentCursor;
}

// The text belongs to SDL, so copy it if it has to outlast the window or a change of caption.
const char* HostWindow_GetCaption()
{
    return Window != nullptr ? SDL_GetWindowTitle(Window) : "";
}

// SDL gives the position of the client area, and the borders are taken off to get the outer
// corner. A client area at 100, 130 with a left border of 4 and a top of 30 gives 96, 100. When
// the borders are unknown the client position is returned.
void HostWindow_GetPosition(int* x, int* y)
{
    *x = *y = 0;
    if (Window == nullptr) return;
    int top = 0, left = 0;
    SDL_GetWindowPosition(Window, x, y);
    if (SDL_GetWindowBordersSize(Window, &top, &left, nullptr, nullptr) == 0)
    {
        *x -= left;
        *y -= top;
    }
}

// The reverse of HostWindow_GetPosition: the outer corner 96, 100 with the same borders puts the
// client area at 100, 130, so a position that was read can be set again without the window
// drifting.
void HostWindow_SetPosition(int x, int y)
{
    if (Window == nullptr) return;
    int top = 0, left = 0;
    if (SDL_GetWindowBordersSize(Window, &top, &left, nullptr, nullptr) != 0) top = left = 0;
    SDL_SetWindowPosition(Window, x + left, y + top);
}

// Client size plus borders: 640 by 480 with 4 at the left, right and bottom and 30 at the top
// gives 648 by 514.
void HostWindow_GetOuterSize(int* width, int* height)
{
    *width = *height = 0;
    if (Window == nullptr) return;
    SDL_GetWindowSize(Window, width, height);
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(Window, &top, &left, &bottom, &right) == 0)
    {
        *width += left + right;
        *height += top + bottom;
    }
}

// On false neither output has been written.
bool HostWindow_DesktopFormat(int* bitsPerPixel, int* refresh)
{
    if (!VideoUp) return false;
    SDL_DisplayMode mode;
    int display = Window != nullptr ? SDL_GetWindowDisplayIndex(Window) : 0;
    if (SDL_GetDesktopDisplayMode(display < 0 ? 0 : display, &mode) != 0) return false;
    *bitsPerPixel = static_cast<int>(SDL_BITSPERPIXEL(mode.format));
    // 24-bit colour in a 32-bit pixel is what the 32-bit desktops report.
    if (*bitsPerPixel == 24) *bitsPerPixel = 32;
    *refresh = mode.refresh_rate;
    return true;
}

// A value of zero or less matches anything: 800, 600, 0, 32 takes the first 800 by 600 mode of 32
// bits at any refresh rate. With apply the mode is also set on the window, and a refusal there
// gives false; without a window apply changes nothing and the match still counts.
bool HostWindow_FindDisplayMode(int width, int height, int refresh, int depth, bool apply)
{
    if (!VideoUp) return false;
    int display = Window != nullptr ? SDL_GetWindowDisplayIndex(Window) : 0;
    if (display < 0) display = 0;
    int count = SDL_GetNumDisplayModes(display);
    for (int i = 0; i < count; i++)
    {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(display, i, &mode) != 0) continue;
        int bpp = static_cast<int>(SDL_BITSPERPIXEL(mode.format));
        // The same rounding as in HostWindow_DesktopFormat, so a depth read there can be asked for
        // here.
        if (bpp == 24) bpp = 32;
        if ((width > 0 && mode.w != width) || (height > 0 && mode.h != height) ||
            (refresh > 0 && mode.refresh_rate != refresh) || (depth > 0 && bpp != depth))
            continue;
        if (apply && Window != nullptr && SDL_SetWindowDisplayMode(Window, &mode) != 0) return false;
        return true;
    }
    return false;
}

// In desktop coordinates, whether or not the pointer is over the window; 0, 0 while the video
// system is down.
void HostWindow_GlobalMouse(int* x, int* y)
{
    *x = *y = 0;
    if (VideoUp) SDL_GetGlobalMouseState(x, y);
}

void HostWindow_WarpGlobalMouse(int x, int y)
{
    if (VideoUp) SDL_WarpMouseGlobal(x, y);
}

// Relative to the window's client area, unlike HostWindow_WarpGlobalMouse, and so it needs the
// window and not just the video system.
void HostWindow_WarpMouse(int x, int y)
{
    if (Window != nullptr) SDL_WarpMouseInWindow(Window, x, y);
}
