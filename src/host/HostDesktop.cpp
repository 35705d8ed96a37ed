/*
 * Thin wrappers over setpriority and SDL that do nothing, or answer empty or false, when the
 * window or SDL's video part is not there yet.
 */
#include "host/HostDesktop.h"

#include "host/Window.h"

#include <SDL2/SDL.h>

#include <sys/resource.h>
#include <unistd.h>

int HostDesktop_NiceOfLevel(int level)
{
    switch (level)
    {
    case -3:
        return 19;
    case -2:
        return 10;
    case -1:
        return 5;
    case 1:
        return -5;
    case 2:
        return -10;
    case 3:
        return -15;
    // Level 0 lands here too, so an unknown level resets the priority to normal.
    default:
        return 0;
    }
}

bool HostDesktop_SetPriority(int level)
{
    // The main thread's nice value: on this system each thread has its own.
    return setpriority(PRIO_PROCESS, static_cast<id_t>(getpid()), HostDesktop_NiceOfLevel(level)) == 0;
}

void HostDesktop_SetWindowTitle(const char* text)
{
    if (SDL_Window* w = MainWindow_Sdl()) SDL_SetWindowTitle(w, text != nullptr ? text : "");
}

bool HostDesktop_ClipboardHasText()
{
    return SDL_WasInit(SDL_INIT_VIDEO) && SDL_HasClipboardText();
}

void HostDesktop_SetClipboardText(const char* text)
{
    // SDL's clipboard belongs to its video part, hence this check before each use.
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_SetClipboardText(text != nullptr ? text : "");
}

std::string HostDesktop_ClipboardText()
{
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return "";
    char* text = SDL_GetClipboardText();
    // Copied first, because SDL allocated the text and it must go back through SDL_free.
    std::string copy = text != nullptr ? text : "";
    SDL_free(text);
    return copy;
}
