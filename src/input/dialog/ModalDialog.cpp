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
    if (!HostUserDialog_Backend()->Input(caption, prompt, shown.c_str(), &typed)) return false;
    *answer = Dialog_Clip(typed.c_str());
    return true;
}

int Question_Modal(const char* caption, const char* text)
{
    Graphics::ExitFullscreen();
    bool yes = HostUserDialog_Backend()->Question(caption, text);
    DebugConsole->Output(yes ? "Finished dialog - IDOK\n" : "Finished dialog - IDCANCEL\n");
    return yes ? 1 : 0;
}

void Message_Modal(const char* caption, const char* text)
{
    Graphics::ExitFullscreen();
    HostUserDialog_Backend()->Message(caption, text);
}
