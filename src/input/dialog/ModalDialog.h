// The modal dialogs: a message, a yes/no question and a text query. Each leaves full screen,
// shows its dialog through the dialog back end (host/HostUserDialog.h) and returns once it is
// answered; the game's steps do not advance meanwhile.
#pragma once

#include <string>

// The most bytes an answer or a default text keeps (the dialogs' text buffer, less its
// terminator); longer texts are cut at a character boundary.
constexpr size_t DIALOG_TEXT_LIMIT = 8193;

// True and the answer when the player pressed OK; false (answer untouched) when cancelled
// or the dialog could not be shown.
bool InputQuery_Modal(const char* caption, const char* prompt, const char* defaultText, std::string* answer);
// 1 for Yes, 0 for No.
int Question_Modal(const char* caption, const char* text);
// The message box of show_message, with an OK button.
void Message_Modal(const char* caption, const char* text);

// Called as a modal dialog opens (true) and closes (false), around the back end's call; the
// remote debugger's link installs it to be served while the dialog holds the main thread.
extern void (*ModalDialog_Bracket)(bool open);
void ModalDialog_Open(bool open);

// The caption every dialog of a game carries: the window caption.
const char* Dialog_Caption();
// text cut to at most limit bytes without splitting a UTF-8 character.
std::string Dialog_Clip(const char* text, size_t limit = DIALOG_TEXT_LIMIT);
