// The asynchronous dialogs: each request is an asynchronous-event record; requests wait in
// a queue and are shown one at a time, oldest first. The answer finishes the record, and the
// step's event pump then runs the Dialog event (other-event 63) with its map, just after the
// next request has been shown.
#pragma once

#include "data/AsyncEvent.h"
#include "host/HostUserDialog.h"

#include <string>

constexpr int32_t ASYNC_EVENT_DIALOG = 63;

enum DialogKind : int32_t
{
    DIALOG_INPUT = 0,
    DIALOG_QUESTION = 1,
    DIALOG_MESSAGE = 2,
    DIALOG_LOGIN = 3,
};

static_assert(int(DIALOG_INPUT) == HOSTDLG_INPUT && int(DIALOG_QUESTION) == HOSTDLG_QUESTION &&
              int(DIALOG_MESSAGE) == HOSTDLG_MESSAGE && int(DIALOG_LOGIN) == HOSTDLG_LOGIN);

struct DIALOG_REQ_CONTEXT : HTTP_REQ_CONTEXT
{
    // Texts by kind: input caption, prompt, default; question and message caption, text;
    // login user name, password.
    DIALOG_REQ_CONTEXT(DialogKind kind, const char* text1, const char* text2, const char* text3);
    // Leaves the queue as well, so a record the pump or a shutdown deletes is never shown.
    ~DIALOG_REQ_CONTEXT() override;

    DialogKind kind;
    std::string text1, text2, text3;
    bool shown = false, answered = false;
    CUserDialogBackend* shownBy = nullptr; // the back end that shows it
};

// Make the request, queue it, show it at once when nothing else waits; answer its id.
int32_t DialogQueue_AddInput(const char* caption, const char* prompt, const char* defaultText);
int32_t DialogQueue_AddQuestion(const char* caption, const char* text);
int32_t DialogQueue_AddMessage(const char* caption, const char* text);
int32_t DialogQueue_AddLogin(const char* user, const char* password);
// Shows the oldest waiting request when it has not been shown yet.
void DialogQueue_ShowOldest();
// Takes the request out of the queue and shows the next one.
void DialogQueue_Remove(HTTP_REQ_CONTEXT* request);
// How many requests wait (the shown one included).
int DialogQueue_Count();

// Leave full screen, then the matching add.
int32_t InputQuery_ShowInputAsync(const char* caption, const char* prompt, const char* defaultText);
int32_t InputQuery_ShowQuestionAsync(const char* caption, const char* text);
int32_t InputQuery_ShowMessageAsync(const char* caption, const char* text);
int32_t InputQuery_ShowLoginAsync(const char* user, const char* password);

// Hand an answer to the waiting record with that id (nothing happens without one).
void InputQuery_PostResult(int32_t id, int32_t status, const char* text);
// text is user name, '#', password; userLength the user name's bytes (0 when cancelled).
void InputQuery_PostLoginResult(int32_t id, int32_t userLength, const char* text);
