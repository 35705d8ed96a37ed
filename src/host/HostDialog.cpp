/*
 * Chooses who answers an error dialog: an installed back end goes first, then SDL message boxes or
 * a log-only stand-by, depending on the environment. The choice is made afresh at each request, so
 * callers should ask for the back end when they need it.
 */
#include "host/HostDialog.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// The offscreen and dummy drivers count as no display even when DISPLAY is set. A variable that is
// set but empty counts as unset.
bool RealDisplay()
{
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) return false;
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

// No display: the text is logged and the dialog answers at once, Ignore where it may.
class CHeadlessDialog : public CHostDialogBackend
{
  public:
    int ErrorDialogButton(const char* text, bool canIgnore) override
    {
        std::fprintf(stderr, "%s\n", text ? text : "");
        return canIgnore ? HOSTDLG_IGNORE : HOSTDLG_ABORT;
    }
    void SetClipboardText(const char*) override {}
};

class CSDLDialog : public CHostDialogBackend
{
  public:
    int ErrorDialogButton(const char* text, bool canIgnore) override
    {
        SDL_MessageBoxButtonData buttons[4];
        int count = 0;
        buttons[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, HOSTDLG_ABORT, "Abort"};
        // count follows the buttons really added, so without Ignore the box has three and no gap
        // in the array.
        if (canIgnore) buttons[count++] = {0, HOSTDLG_IGNORE, "Ignore"};
        buttons[count++] = {0, HOSTDLG_COPY, "Copy"};
        buttons[count++] = {0, HOSTDLG_CLEAR, "Clear"};
        SDL_MessageBoxData data{};
        data.flags = SDL_MESSAGEBOX_ERROR;
        data.title = "Code Error";
        data.message = text ? text : "";
        data.numbuttons = count;
        data.buttons = buttons;
        int pressed = -1;
        if (SDL_ShowMessageBox(&data, &pressed) != 0 || pressed < 0)
        {
            // The box could not be shown (or was closed): behave as without a display.
            std::fprintf(stderr, "%s\n", text ? text : "");
            return canIgnore ? HOSTDLG_IGNORE : HOSTDLG_ABORT;
        }
        return pressed;
    }
    void SetClipboardText(const char* text) override { SDL_SetClipboardText(text ? text : ""); }
    bool Interactive() const override { return true; }
};

// Not owned: whoever installs a back end keeps it alive until another takes its place.
CHostDialogBackend* Installed = nullptr;
} // namespace

CHostDialogBackend* HostDialog_Backend()
{
    if (Installed) return Installed;
    // Both live until the program ends, so the returned pointer stays valid and must not be
    // deleted.
    static CHeadlessDialog headless;
    static CSDLDialog sdl;
    return RealDisplay() ? static_cast<CHostDialogBackend*>(&sdl) : &headless;
}

CHostDialogBackend* HostDialog_Install(CHostDialogBackend* backend)
{
    // Handing back the previous one lets a caller put it back afterwards.
    CHostDialogBackend* previous = Installed;
    Installed = backend;
    return previous;
}
