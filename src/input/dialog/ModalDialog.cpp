/*
 * Shows the blocking dialogs through the host's back end. Each one leaves full screen, opens the
 * bracket, waits for the back end and closes the bracket, so the two bracket calls must stay
 * paired around the wait.
 */
#include "input/dialog/ModalDialog.h"

#include "base/Console.h"
#include "host/HostUserDialog.h"
#include "render/GameWindow.h"
#include "render/Graphics.h"

#include <cstring>

const char* Dialog_Caption()
{
    return GR_Window_Get_Caption();
}

std::string Dialog_Clip(const char* text, size_t limit)
{
    if (!text) return {};
    size_t n = std::strlen(text);
    if (n <= limit) return std::string(text, n);
    // text[n] is the first byte dropped; if it continues a character, the cut moves back. Bytes 61
    // C3 A9 with limit 2 give just 61.
    n = limit;
    // Step back over continuation bytes so the cut never splits a character.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return std::string(text, n);
}

bool InputQuery_Modal(const char* caption, const char* prompt, const char* defaultText, std::string* answer)
{
    Graphics::ExitFullscreen();
    std::string shown = Dialog_Clip(defaultText);
    std::string typed;
    ModalDialog_Open(true);
    const bool ok = HostUserDialog_Backend()->Input(caption, prompt, shown.c_str(), &typed);
    ModalDialog_Open(false);
    // Returning here, after the bracket is closed, leaves the caller's answer untouched.
    if (!ok) return false;
    *answer = Dialog_Clip(typed.c_str());
    return true;
}

int Question_Modal(const char* caption, const char* text)
{
    Graphics::ExitFullscreen();
    ModalDialog_Open(true);
    bool yes = HostUserDialog_Backend()->Question(caption, text);
    ModalDialog_Open(false);
    DebugConsole->Output(yes ? "Finished dialog - IDOK\n" : "Finished dialog - IDCANCEL\n");
    return yes ? 1 : 0;
}

void Message_Modal(const char* caption, const char* text)
{
    Graphics::ExitFullscreen();
    ModalDialog_Open(true);
    HostUserDialog_Backend()->Message(caption, text);
    ModalDialog_Open(false);
}

// May stay null; ModalDialog_Open then does nothing.
void (*ModalDialog_Bracket)(bool open) = nullptr;

void ModalDialog_Open(bool open)
{
    if (ModalDialog_Bracket) ModalDialog_Bracket(open);
}
