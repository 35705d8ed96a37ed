// Built-ins of the interaction module: the dialogs, the high-score table, the file
// dialogs, keyboard, mouse and joystick queries, the key map, the input-wide io_ routines,
// and the stubs of the old splash, media and message-box styling built-ins.
#include "base/Console.h"
#include "base/StringUtil.h"
#include "data/file/LoadSave.h"
#include "input/Highscore.h"
#include "input/InputState.h"
#include "input/dialog/DialogQueue.h"
#include "input/dialog/FileDialog.h"
#include "input/dialog/ModalDialog.h"
#include "render/GameWindow.h"
#include "data/package/GameImage.h"
#include "input/Joystick.h"
#include "input/SdlInput.h"
#include "runtime/BuiltinArgs.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/BuiltinVariable.h"
#include "runtime/RuntimeError.h"
#include "runtime/Value.h"

#include <SDL2/SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

namespace
{
// The line is passed as an argument to "%s" and not as the format, so a percent sign in it would
// be printed as it stands.
void Print(const char* line)
{
    DebugConsole->Output("%s", line);
}

// ---- splash, media and message styling ---------------------------------------------

void F_NoEffect(VMValue*, CInstance*, CInstance*, int, VMValue*) {}

// The media shown by older games are not played; like the platform's own stand-ins
// they report success and the input that came meanwhile is dropped.
void F_ShowMedia(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    IO_Clear();
}

void F_ShowInfo(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    Print("show_info(str) not supported\n");
    IO_Clear();
}
void F_LoadInfo(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    Print("load_info(str) not supported\n");
}
// Answers 1 whatever the texts were, as no box is shown and no button can be chosen.
void F_ShowMessageExt(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    Print("show_message_ext(str,but1,but2,but3) not impleneted\n");
    IO_Clear();
    VMValue_SetReal(result, 1);
}

// One routine per line of text. The row table needs plain function pointers, which cannot carry a
// text of their own, so the text is a template argument. The result is left as it came.
template <const char* Line> void F_PrintLine(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    Print(Line);
}
// These are named arrays at namespace scope because a string literal cannot be used directly as a
// template argument.
constexpr char MessageBackgroundLine[] = "message_background(back) not impleneted\n";
constexpr char MessageButtonLine[] = "message_button(spr) not impleneted\n";
constexpr char MessageAlphaLine[] = "message_alpha(alpha) not impleneted\n";
constexpr char MessageTextFontLine[] = "message_text_font(name,size,color,style) not impleneted\n";
constexpr char MessageButtonFontLine[] = "message_button_font(name,size,color,style) not impleneted\n";
constexpr char MessageInputFontLine[] = "message_input_font(name,size,color,style) not impleneted\n";
constexpr char MessageMouseColorLine[] = "message_mouse_color(col) not impleneted\n";
constexpr char MessageInputColorLine[] = "message_input_color(col) not impleneted\n";
constexpr char MessagePositionLine[] = "message_position(x,y) not impleneted\n";
constexpr char MessageSizeLine[] = "message_size(w,h)not impleneted\n";
constexpr char MessageCaptionLine[] = "message_caption(show,str) not impleneted\n";

// Does not write result, so the answer is what the caller put there; the input is dropped as after
// a real dialog.
template <const char* Line> void F_PrintClearZero(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    Print(Line);
    IO_Clear();
}
// For built-ins that answer with a text: the empty string is written explicitly, so the script
// gets a string and not a number.
template <const char* Line> void F_PrintClearEmpty(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    Print(Line);
    IO_Clear();
    VMValue_SetString(result, "");
}
constexpr char ShowMenuLine[] = "show_menu(str,default) not implemented.\n";
constexpr char ShowMenuPosLine[] = "show_menu_pos(X,Y,str,default) not implemented.\n";
constexpr char GetColorLine[] = "get_color(def) is not implemented\n";
constexpr char GetDirectoryLine[] = "get_directory(dname) not implemented.\n";
constexpr char GetDirectoryAltLine[] = "get_directory_alt(capt,root) not implemented.\n";

// ---- dialogs ----------------------------------------------------------------------------

// A message text rewritten as messages are ('#' a line break); false for a null text.
bool ConvertedText(const VMValue* args, int i, std::string* out)
{
    // Both tests are needed: a value can be of string kind and still hold a null pointer, which
    // std::string must not be built from. On false, out is left unchanged.
    if (!VMValue_IsString(&args[i]) || args[i].str == nullptr) return false;
    std::string text = args[i].str;
    // The conversion works inside the string's own buffer, and the count it returns becomes the
    // new length, which cuts off what is left of the longer original.
    text.resize(size_t(ConvertMessageText(text.data())));
    *out = text;
    return true;
}
// For prompts, where a null or non-text argument is shown as an empty text and does not stop the
// dialog. Callers that must tell the two apart use ConvertedText.
std::string Converted(const VMValue* args, int i)
{
    std::string text;
    ConvertedText(args, i, &text);
    return text;
}
// The result is at most 63 characters: snprintf cuts what does not fit, so 1e300 with "%.2f" gives
// only its leading digits.
std::string FormatReal(double value, const char* format)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}
// A shown message: a text, or a number ("%d" when whole, else two decimals).
bool MessageText(const VMValue* args, int i, std::string* out)
{
    if (VMValue_IsNumber(&args[i]))
    {
        // The size test comes before the cast to int, which would be undefined for a value out of
        // range. 3.0 gives "3", 2.5 gives "2.50" and 3000000000 gives "3000000000.00". NaN is not
        // equal to its own floor, so it takes the decimal path too.
        const double v = VMValue_Number(&args[i]);
        *out = v == std::floor(v) && std::fabs(v) < 2147483648.0 ? std::to_string(int(v))
                                                                 : FormatReal(v, "%.2f");
        return true;
    }
    return ConvertedText(args, i, out);
}

void F_ShowMessage(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // Written first so that the early return for a null text also answers 1. That return opens no
    // box and leaves the input alone.
    VMValue_SetReal(result, 1);
    std::string text;
    if (!MessageText(args, 0, &text)) return;
    Message_Modal(Dialog_Caption(), text.c_str());
    // Drops the input gathered around the box, so the key or click that closed it is not also
    // taken by the game. The other modal dialogs end the same way.
    IO_Clear();
}
void F_ShowQuestion(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // A null text still opens the question, with an empty prompt, because Converted hides the
    // failure; show_message gives up in that case.
    VMValue_SetReal(result, Question_Modal(Dialog_Caption(), Converted(args, 0).c_str()));
    IO_Clear();
}
void F_ShowMessageAsync(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // This 1 is the answer only when the text is null. Otherwise the value returned by the
    // asynchronous request replaces it below.
    VMValue_SetReal(result, 1);
    std::string text;
    if (!MessageText(args, 0, &text)) return;
    VMValue_SetReal(result, InputQuery_ShowMessageAsync(Dialog_Caption(), text.c_str()));
    IO_Clear();
}
void F_ShowQuestionAsync(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // As with show_question, a null text becomes an empty prompt and the request is still made, so
    // its return value is the answer on each path.
    VMValue_SetReal(result, InputQuery_ShowQuestionAsync(Dialog_Caption(), Converted(args, 0).c_str()));
    IO_Clear();
}
void F_ShowError(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    const char* text = Arg_ReadText(args, 0);
    // Script truth values count as true from 0.5 up, so 0.4 takes the branch that does not abort.
    // The text is given as an argument to "%s" in both branches, which keeps percent signs in a
    // game's text from being read as a format.
    if (Arg_ReadReal(args, 1) >= 0.5)
        ReportRuntimeErrorAbort("%s", text ? text : "");
    else
        ReportRuntimeError("%s", text ? text : "");
}

void F_GetString(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // A number as default is shown with two decimals even when whole, so 5 appears as "5.00";
    // show_message would print "5". A null default answers the empty text without opening the
    // dialog.
    std::string shown, answer;
    if (VMValue_IsNumber(&args[1]))
        shown = FormatReal(VMValue_Number(&args[1]), "%.2f");
    else if (!ConvertedText(args, 1, &shown))
    {
        VMValue_SetString(result, "");
        return;
    }
    // The return value is not looked at: the script gets what the call left in answer, which
    // starts empty.
    InputQuery_Modal(Dialog_Caption(), Converted(args, 0).c_str(), shown.c_str(), &answer);
    VMValue_SetString(result, answer.c_str());
    IO_Clear();
}
void F_GetInteger(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    double preset = 0;
    std::string shown;
    if (VMValue_IsNumber(&args[1]))
    {
        // The preset is rounded before it is both shown and kept, so the number in the box and the
        // one answered on cancelling are the same: 2.6 is shown as "3" and answers 3.
        preset = Real_RoundInt32(VMValue_Number(&args[1]));
        shown = std::to_string(int(preset));
    }
    else if (ConvertedText(args, 1, &shown))
        // A cancelled dialog answers the default it showed, here the number the text starts with.
        preset = std::strtod(shown.c_str(), nullptr);
    else
    {
        VMValue_SetReal(result, 0);
        return;
    }
    // Set before the dialog opens and replaced only when it reports an accepted answer.
    VMValue_SetReal(result, preset);
    std::string answer;
    // strtod takes the number the text starts with and ignores the rest: "12abc" answers 12 and
    // "abc" answers 0. A typed fraction is not rounded, so "3.7" answers 3.7.
    if (InputQuery_Modal(Dialog_Caption(), Converted(args, 0).c_str(), shown.c_str(), &answer))
        VMValue_SetReal(result, std::strtod(answer.c_str(), nullptr));
    IO_Clear();
}
// get_string_async and get_integer_async: a text default as written, a number rounded.
void F_GetInputAsync(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // The answer when the default is a null text and no request is made.
    VMValue_SetReal(result, 0);
    std::string shown;
    if (VMValue_IsNumber(&args[1]))
        shown = std::to_string(Real_RoundInt32(VMValue_Number(&args[1])));
    else if (!ConvertedText(args, 1, &shown))
        return;
    // Returns at once with the request's value, and does not drop pending input as the modal
    // versions do.
    VMValue_SetReal(result,
                    InputQuery_ShowInputAsync(Dialog_Caption(), Converted(args, 0).c_str(), shown.c_str()));
}
void F_GetLoginAsync(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // Stays the answer when either text is missing, in which case no request is made. Both texts
    // are passed on unconverted, so a '#' in a user name or password is kept.
    VMValue_SetReal(result, -1);
    const char* user = Arg_ReadText(args, 0);
    const char* password = Arg_ReadText(args, 1);
    if (user && password) VMValue_SetReal(result, InputQuery_ShowLoginAsync(user, password));
}

// ---- file dialogs --------------------------------------------------------------------------

template <bool Save, bool Ext> void F_GetFilename(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // One body for four built-ins: Save picks the dialog and the kind of access granted, Ext says
    // whether the call has a folder and a title. The shorter forms are registered with two
    // arguments, so args[2] and args[3] may be read only when Ext is set.
    const char* filter = Arg_ReadText(args, 0);
    const char* name = Arg_ReadText(args, 1);
    const char* folder = Ext ? Arg_ReadText(args, 2) : nullptr;
    const char* title = Ext ? Arg_ReadText(args, 3) : nullptr;
    std::string path;
    // The dialog opens only when each text the form needs is present. Without Ext the folder and
    // title are null by design, so they are tested only for the longer form. The access below is
    // granted only if the dialog reported success.
    if (filter && name && (!Ext || (folder && title)) &&
        (Save ? FileDialog_Save : FileDialog_Open)(filter, name, folder, title, &path))
    {
        // The person chose this file, so the game may use it where it is.
        if (Save)
            LoadSave_AllowWrite(path.c_str());
        else
            LoadSave_AllowRead(path.c_str());
    }
    // path starts empty, so a call with a missing text answers the empty string.
    VMValue_SetString(result, path.c_str());
    IO_Clear();
}

// ---- the high-score table ------------------------------------------------------------------

void F_HighscoreShow(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    IO_Clear();
}
void F_HighscoreSetBackground(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    HighscoreSettings.background = Arg_ReadColour(args, 0);
}
void F_HighscoreSetBorder(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    HighscoreSettings.border = Arg_ReadReal(args, 0) >= 0.5;
}
// The positions are parameters because the two callers keep the font at different places:
// arguments 0 and 1 for highscore_set_font, 5 and 6 for highscore_show_ext. A null name keeps the
// former font, while the size is replaced each time.
void SetFont(const VMValue* args, int name, int size)
{
    if (const char* font = Arg_ReadText(args, name)) HighscoreSettings.font = font;
    HighscoreSettings.size = Arg_ReadRoundInt32(args, size);
}
void F_HighscoreSetFont(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    // Name and size are stored even though the line printed next speaks of no implementation. The
    // third registered argument is not read.
    SetFont(args, 0, 1);
    Print("Function F_HighscoreSetFont has no implementation.\n\n");
}
void F_HighscoreSetStrings(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    // Each text is handled on its own: a null one leaves its setting as it was and does not stop
    // the others.
    if (const char* caption = Arg_ReadText(args, 0)) HighscoreSettings.caption = caption;
    if (const char* placeholder = Arg_ReadText(args, 1)) Highscore_SetPlaceholder(placeholder);
    if (const char* hint = Arg_ReadText(args, 2)) HighscoreSettings.closeHint = hint;
}
void F_HighscoreSetColors(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    // Shares the background field with highscore_set_background and highscore_show_ext, so the
    // latest call of the three wins.
    HighscoreSettings.background = Arg_ReadColour(args, 0);
    HighscoreSettings.colour1 = Arg_ReadColour(args, 1);
    HighscoreSettings.colour2 = Arg_ReadColour(args, 2);
}
void F_HighscoreShowExt(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    // Argument 0 is not read, so the settings start at position 1. They go into the same shared
    // HighscoreSettings as the single setters write and stay in force after this call.
    HighscoreSettings.background = Arg_ReadColour(args, 1);
    HighscoreSettings.border = Arg_ReadReal(args, 2) >= 0.5;
    HighscoreSettings.colour1 = Arg_ReadColour(args, 3);
    HighscoreSettings.colour2 = Arg_ReadColour(args, 4);
    SetFont(args, 5, 6);
    IO_Clear();
}
void F_HighscoreClear(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    Highscore_Clear();
}
void F_HighscoreAdd(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    // The name is passed on as read, without a test for null here; the score is rounded to a
    // 32-bit integer.
    Highscore_Add(Arg_ReadText(args, 0), Arg_ReadRoundInt32(args, 1));
}
void F_HighscoreAddCurrent(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    // Zeroed first so that VMValue_Free below has a defined value to work on even when the
    // variable is not found and nothing is read into it.
    VMValue score{};
    const int id = BuiltinVariable_Find("score");
    // The id is tested before it is used for the read. If the lookup or the read fails, a score of
    // 0 is entered.
    const int32_t value =
        id >= 0 && BuiltinVariable_Get(nullptr, id, 0, &score) ? Real_RoundInt32(VMValue_Number(&score)) : 0;
    // Comes after the number has been copied into value, so nothing of the freed value is used
    // later.
    VMValue_Free(&score);
    Highscore_Add("DEFAULT", value);
    IO_Clear();
}
void F_HighscoreValue(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, Highscore_Value(Arg_ReadRoundInt32(args, 0)));
}
void F_HighscoreName(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetString(result, Highscore_Name(Arg_ReadRoundInt32(args, 0)).c_str());
}
void F_DrawHighscore(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    Highscore_Draw(Arg_ReadReal(args, 0), Arg_ReadReal(args, 1), Arg_ReadReal(args, 2),
                   Arg_ReadReal(args, 3));
}

// ---- keyboard ----------------------------------------------------------------------

// vk_nokey (0): no key's flag is set; vk_anykey (1): some key's is; 2 to 255 that key.
bool KeyState(bool (*flag)(int), int key)
{
    if (key == 0 || key == 1)
    {
        // The scan stops at the first key whose flag is set. With no flag set, any stays false, so
        // code 1 answers false and code 0 answers true.
        bool any = false;
        for (int k = 0; k < IO_KEY_COUNT && !any; ++k)
            any = flag(k);
        return key == 1 ? any : !any;
    }
    // The range is tested before flag is called, so a negative or too large code from a script
    // answers false and never reaches the key table.
    return key >= 2 && key < IO_KEY_COUNT && flag(key);
}

void F_KeyboardGetNumlock(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    // Reads the same SDL state that keyboard_set_numlock writes, so a get right after a set agrees
    // with it.
    VMValue_SetReal(result, (SDL_GetModState() & KMOD_NUM) != 0 ? 1 : 0);
}

// Num Lock is changed for the game alone: SDL's own state and a key press that comes
// back through the game's queue, never a key event for the desktop.
void F_KeyboardSetNumlock(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    bool wanted = Arg_GetReal(args, 0) >= 0.5;
    SDL_Keymod mod = SDL_GetModState();
    // Nothing is sent when the state is already as wanted; otherwise each repeated call would give
    // the game another key press.
    if (((mod & KMOD_NUM) != 0) == wanted) return;
    // Only the Num Lock bit changes and the other modifiers keep their state. The cast is needed
    // because the bit operations give an integer, which C++ does not turn back into the enum by
    // itself.
    SDL_SetModState(static_cast<SDL_Keymod>(wanted ? (mod | KMOD_NUM) : (mod & ~KMOD_NUM)));
    // Press and release are sent as a pair so that the key is not left held down.
    SdlInput_SynthesiseKey(144, true);
    SdlInput_SynthesiseKey(144, false);
}

void F_KeyboardKeyPress(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    // Sends only the down half of a key stroke. The script has to call keyboard_key_release for
    // the other half.
    SdlInput_SynthesiseKey(Arg_GetRoundInt32(args, 0), true);
}
void F_KeyboardKeyRelease(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    SdlInput_SynthesiseKey(Arg_GetRoundInt32(args, 0), false);
}
void F_KeyboardSetMap(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    IO_SetKeyMap(Arg_GetRoundInt32(args, 0), Arg_GetRoundInt32(args, 1));
}
void F_KeyboardGetMap(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, IO_MapKey(Arg_GetRoundInt32(args, 0)));
}
void F_KeyboardUnsetMap(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    // Drops the whole map at once; there is no way here to undo a single pair other than setting
    // it again with keyboard_set_map.
    IO_ResetKeyMap();
}
void F_KeyboardCheck(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // This and the next two differ only in the flag routine they hand to KeyState, so codes 0 and
    // 1 work for all three.
    VMValue_SetReal(result, KeyState(IO_KeyDown, Arg_GetRoundInt32(args, 0)) ? 1 : 0);
}
void F_KeyboardCheckPressed(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, KeyState(IO_KeyPressed, Arg_GetRoundInt32(args, 0)) ? 1 : 0);
}
void F_KeyboardCheckReleased(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, KeyState(IO_KeyReleased, Arg_GetRoundInt32(args, 0)) ? 1 : 0);
}
void F_KeyboardCheckDirect(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // Does not go through KeyState, so codes 0 and 1 are passed on like other codes, without the
    // "no key" and "any key" handling. The argument is also read without the rounding the other
    // checks use.
    VMValue_SetReal(result, SdlInput_KeyDirect(Arg_GetInt32(args, 0)) ? 1 : 0);
}

// ---- mouse ---------------------------------------------------------------------------

void F_MouseCheckButton(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // The second argument is a fixed 0 in this group and in mouse_clear, so the queries and the
    // clearing act on the same state.
    VMValue_SetReal(result, IO_MouseButtonState(Arg_GetRoundInt32(args, 0), 0) ? 1 : 0);
}
void F_MouseCheckButtonPressed(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, IO_MouseButtonPressedState(Arg_GetRoundInt32(args, 0), 0) ? 1 : 0);
}
void F_MouseCheckButtonReleased(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, IO_MouseButtonReleasedState(Arg_GetRoundInt32(args, 0), 0) ? 1 : 0);
}
void F_MouseWheelUp(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    VMValue_SetReal(result, IO_WheelUp(0) ? 1 : 0);
}
void F_MouseWheelDown(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    VMValue_SetReal(result, IO_WheelDown(0) ? 1 : 0);
}

// ---- joysticks ------------------------------------------------------------------------

void F_JoystickExists(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, Joystick_Exists(Arg_GetRoundInt32(args, 0)) ? 1 : 0);
}
void F_JoystickDirection(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    int id = Arg_GetInt32(args, 0);
    int x = 0, y = 0;
    // Both axes must be readable. The 101 answered otherwise is also the value of a centred stick,
    // 98 + 3, so a missing joystick looks like one at rest.
    if (!Joystick_Position(id, 0, &x) || !Joystick_Position(id, 1, &y))
    {
        VMValue_SetReal(result, 101);
        return;
    }
    // The column (97 to 99) and the row (0, 3 or 6) add up to one of nine codes from 97 to 105.
    // The middle band runs from 20000 to 44000 with both ends included. x = 10000 and y = 10000
    // give 97 + 6 = 103; x = 50000 and y = 50000 give 99 + 0 = 99.
    int column = x < 20000 ? 97 : x <= 44000 ? 98 : 99;
    int row = y < 20000 ? 6 : y <= 44000 ? 3 : 0;
    VMValue_SetReal(result, column + row);
}
void F_JoystickName(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetString(result, Joystick_Name(Arg_GetRoundInt32(args, 0)).c_str());
}
void F_JoystickAxes(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, Joystick_Axes(Arg_GetRoundInt32(args, 0)));
}
void F_JoystickButtons(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, Joystick_Buttons(Arg_GetRoundInt32(args, 0)));
}
void F_JoystickHasPov(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, Joystick_HasPov(Arg_GetRoundInt32(args, 0)) ? 1 : 0);
}
void F_JoystickCheckButton(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, Joystick_Button(Arg_GetRoundInt32(args, 0), Arg_GetRoundInt32(args, 1)) ? 1 : 0);
}
// The axis is a template argument because the table holds plain function pointers; the six
// position built-ins are this routine with axes 0 to 5.
template <int Axis> void F_JoystickPos(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    int position = 0;
    // Maps the unsigned reading to a range around zero: 0 gives -1, 32767 gives 0 and 65534 gives
    // 1. When the axis cannot be read, result is left untouched.
    if (Joystick_Position(Arg_GetRoundInt32(args, 0), Axis, &position))
        VMValue_SetReal(result, static_cast<float>(position) / 32767.0f - 1.0f);
}
void F_JoystickPov(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    int reading = 0;
    // The reading is looked at only if the call succeeded. A value above 36000 counts as no
    // direction and answers -1, the same as a failed read; 36000 itself still passes and answers
    // 360.
    if (!Joystick_PovReading(Arg_GetRoundInt32(args, 0), &reading) || reading > 36000)
        VMValue_SetReal(result, -1);
    else
        VMValue_SetReal(result, reading / 100.0);
}

// ---- input as a whole ------------------------------------------------------------------

void F_KeyboardClear(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    int key = Arg_GetRoundInt32(args, 0);
    // Waiting events are taken in first and cleared afterwards. The other way round, a press still
    // in the queue would arrive after the clearing and be seen by the game. mouse_clear and
    // io_clear keep the same order.
    IO_ProcessMessages();
    IO_ClearKey(key);
}
void F_MouseClear(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    int button = Arg_GetRoundInt32(args, 0);
    IO_ProcessMessages();
    // -1 clears each button in turn, numbered from 1 to IO_MOUSE_BUTTONS inclusive; another number
    // is passed on as a single button.
    if (button == -1)
        for (int b = 1; b <= IO_MOUSE_BUTTONS; ++b)
            IO_ClearMouseButton(b, 0);
    else
        IO_ClearMouseButton(button, 0);
}
void F_IoClear(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    // Pumping comes first here too, so the clearing also covers events that were still queued.
    IO_ProcessMessages();
    IO_Clear();
}
void F_IoHandle(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    // Takes in events without clearing anything. The outcome of the pump is not used, so a quit
    // request does not show in this call.
    IO_ProcessMessages();
}

// Waiting ends with the input waited for, and also when the window is closed or the
// process is asked to quit (or nothing can bring input): nobody is left to press anything.
bool WaitGivesUp(bool pumped)
{
    // pumped is what IO_ProcessMessages just returned, so this must be asked after a pump. A
    // hidden window also ends the wait, which keeps a game without a visible window from hanging
    // in keyboard_wait or mouse_wait.
    return !pumped || SdlInput_QuitSeen() || !IO_WindowVisible();
}
void F_KeyboardWait(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    // Forgets the last key before the first pump; otherwise a key from before the call would end
    // the wait at once.
    IO_SetLastKey(0);
    for (;;)
    {
        bool pumped = IO_ProcessMessages();
        // Tested after the pump and before the sleep, so a key already queued ends the wait
        // without delay. The pending state is read because the game's step does not move on while
        // this loop runs.
        if (PendingInputState.lastKey != 0 || WaitGivesUp(pumped)) return;
        // Sleeps between pumps so that the loop does not keep a processor busy; a key is noticed
        // up to about 50 ms late.
        SDL_Delay(50);
    }
}
void F_MouseWait(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    // Compares a count and not the button state. A click pressed and released within one 50 ms
    // sleep still changes the count, and a button held since before the call does not end the
    // wait.
    uint32_t before = SdlInput_MouseDownCount();
    for (;;)
    {
        bool pumped = IO_ProcessMessages();
        // The same order as in keyboard_wait: pump, test, then sleep. Testing for inequality also
        // holds if the unsigned count wraps round to 0.
        if (SdlInput_MouseDownCount() != before || WaitGivesUp(pumped)) return;
        SDL_Delay(50);
    }
}

// Script name, routine and argument count. The routines here do not look at argc and index args
// directly, so the count has to cover the highest index read: highscore_show_ext reads up to
// args[6] and is registered with 7. Keep the two in step when changing either.
const BuiltinRow InteractionRows[] = {
    {"splash_set_caption", F_NoEffect, 1},
    {"splash_set_fullscreen", F_NoEffect, 1},
    {"splash_set_border", F_NoEffect, 1},
    {"splash_set_size", F_NoEffect, 2},
    {"splash_set_adapt", F_NoEffect, 1},
    {"splash_set_top", F_NoEffect, 1},
    {"splash_set_color", F_NoEffect, 1},
    {"splash_set_main", F_NoEffect, 1},
    {"splash_set_scale", F_NoEffect, 1},
    {"splash_set_cursor", F_NoEffect, 1},
    {"splash_set_interrupt", F_NoEffect, 1},
    {"splash_set_stop_key", F_NoEffect, 1},
    {"splash_set_stop_mouse", F_NoEffect, 1},
    {"splash_show_video", F_ShowMedia, 2},
    {"splash_show_image", F_ShowMedia, 2},
    {"splash_show_text", F_ShowMedia, 2},
    {"show_image", F_ShowMedia, 3},
    {"show_video", F_ShowMedia, 3},
    {"show_text", F_ShowMedia, 4},
    {"show_message", F_ShowMessage, 1},
    {"show_question", F_ShowQuestion, 1},
    {"show_message_async", F_ShowMessageAsync, 1},
    {"show_question_async", F_ShowQuestionAsync, 1},
    {"show_error", F_ShowError, 2},
    {"show_info", F_ShowInfo, 0},
    {"load_info", F_LoadInfo, 1},
    {"highscore_show", F_HighscoreShow, 1},
    {"highscore_set_background", F_HighscoreSetBackground, 1},
    {"highscore_set_border", F_HighscoreSetBorder, 1},
    {"highscore_set_font", F_HighscoreSetFont, 3},
    {"highscore_set_strings", F_HighscoreSetStrings, 3},
    {"highscore_set_colors", F_HighscoreSetColors, 3},
    {"highscore_show_ext", F_HighscoreShowExt, 7},
    {"highscore_clear", F_HighscoreClear, 0},
    {"highscore_add", F_HighscoreAdd, 2},
    {"highscore_add_current", F_HighscoreAddCurrent, 0},
    {"highscore_value", F_HighscoreValue, 1},
    {"highscore_name", F_HighscoreName, 1},
    {"draw_highscore", F_DrawHighscore, 4},
    {"show_message_ext", F_ShowMessageExt, 4},
    {"message_background", F_PrintLine<MessageBackgroundLine>, 1},
    {"message_button", F_PrintLine<MessageButtonLine>, 1},
    {"message_alpha", F_PrintLine<MessageAlphaLine>, 1},
    {"message_text_font", F_PrintLine<MessageTextFontLine>, 4},
    {"message_button_font", F_PrintLine<MessageButtonFontLine>, 4},
    {"message_input_font", F_PrintLine<MessageInputFontLine>, 4},
    {"message_mouse_color", F_PrintLine<MessageMouseColorLine>, 1},
    {"message_input_color", F_PrintLine<MessageInputColorLine>, 1},
    {"message_position", F_PrintLine<MessagePositionLine>, 2},
    {"message_size", F_PrintLine<MessageSizeLine>, 2},
    {"message_caption", F_PrintLine<MessageCaptionLine>, 2},
    {"show_menu", F_PrintClearZero<ShowMenuLine>, 2},
    {"show_menu_pos", F_PrintClearZero<ShowMenuPosLine>, 4},
    {"get_integer", F_GetInteger, 2},
    {"get_integer_async", F_GetInputAsync, 2},
    {"get_string", F_GetString, 2},
    {"get_string_async", F_GetInputAsync, 2},
    {"get_login_async", F_GetLoginAsync, 2},
    {"get_color", F_PrintClearZero<GetColorLine>, 1},
    {"get_open_filename", F_GetFilename<false, false>, 2},
    {"get_save_filename", F_GetFilename<true, false>, 2},
    {"get_open_filename_ext", F_GetFilename<false, true>, 4},
    {"get_save_filename_ext", F_GetFilename<true, true>, 4},
    {"get_directory", F_PrintClearEmpty<GetDirectoryLine>, 1},
    {"get_directory_alt", F_PrintClearEmpty<GetDirectoryAltLine>, 2},
    {"keyboard_get_numlock", F_KeyboardGetNumlock, 0},
    {"keyboard_set_numlock", F_KeyboardSetNumlock, 1},
    {"keyboard_key_press", F_KeyboardKeyPress, 1},
    {"keyboard_key_release", F_KeyboardKeyRelease, 1},
    {"keyboard_set_map", F_KeyboardSetMap, 2},
    {"keyboard_get_map", F_KeyboardGetMap, 1},
    {"keyboard_unset_map", F_KeyboardUnsetMap, 0},
    {"keyboard_check", F_KeyboardCheck, 1},
    {"keyboard_check_pressed", F_KeyboardCheckPressed, 1},
    {"keyboard_check_released", F_KeyboardCheckReleased, 1},
    {"keyboard_check_direct", F_KeyboardCheckDirect, 1},
    {"mouse_check_button", F_MouseCheckButton, 1},
    {"mouse_check_button_pressed", F_MouseCheckButtonPressed, 1},
    {"mouse_check_button_released", F_MouseCheckButtonReleased, 1},
    {"mouse_wheel_up", F_MouseWheelUp, 0},
    {"mouse_wheel_down", F_MouseWheelDown, 0},
    {"joystick_exists", F_JoystickExists, 1},
    {"joystick_direction", F_JoystickDirection, 1},
    {"joystick_name", F_JoystickName, 1},
    {"joystick_axes", F_JoystickAxes, 1},
    {"joystick_buttons", F_JoystickButtons, 1},
    {"joystick_has_pov", F_JoystickHasPov, 1},
    {"joystick_check_button", F_JoystickCheckButton, 2},
    {"joystick_xpos", F_JoystickPos<0>, 1},
    {"joystick_ypos", F_JoystickPos<1>, 1},
    {"joystick_zpos", F_JoystickPos<2>, 1},
    {"joystick_rpos", F_JoystickPos<3>, 1},
    {"joystick_upos", F_JoystickPos<4>, 1},
    {"joystick_vpos", F_JoystickPos<5>, 1},
    {"joystick_pov", F_JoystickPov, 1},
    {"keyboard_clear", F_KeyboardClear, 1},
    {"mouse_clear", F_MouseClear, 1},
    {"io_clear", F_IoClear, 0},
    {"io_handle", F_IoHandle, 0},
    {"device_mouse_dbclick_enable", F_NoEffect, 0},
    {"keyboard_wait", F_KeyboardWait, 0},
    {"mouse_wait", F_MouseWait, 0},
};
// A row added or removed must be matched here, or the build stops; it catches rows lost in an edit
// of the long table.
static_assert(std::size(InteractionRows) == 102);
} // namespace

// DisplayName has to be filled before this is called, because it is read once here; if it is still
// empty the fixed fallback becomes the caption.
void InitInteractionFunctions()
{
    // Every dialog is captioned with the window caption, which starts as the game's name.
    GR_Window_Set_Caption(DisplayName.empty() ? "Made with Kilnworks: Vantro" : DisplayName.c_str());
    BuiltinFunction_RegisterRows(InteractionRows);
}
