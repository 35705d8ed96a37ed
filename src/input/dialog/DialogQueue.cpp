/*
 * Queues user dialogs, keeps one open at a time and reports each answer as an asynchronous dialog
 * event. A request's id goes into Waiting, and the oldest is opened through the host back end;
 * PollShown collects the answer, and the InputQuery_Post functions store it in the record and mark
 * it finished. The record's result routine then builds the event's map and removes the request,
 * which opens the next one. Waiting holds ids, not pointers, so a record that has gone is noticed
 * by a failed lookup in AsyncList.
 */
#include "input/dialog/DialogQueue.h"

#include "base/Console.h"
#include "base/MemoryManager.h"
#include "host/HostUserDialog.h"
#include "input/dialog/ModalDialog.h"
#include "render/Graphics.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// Ids of the waiting requests, oldest first.
std::vector<int32_t> Waiting;

// The cast holds only for records tagged by the DIALOG_REQ_CONTEXT constructor, hence the test of
// m_dialog besides the id.
DIALOG_REQ_CONTEXT* FindRequest(int32_t id)
{
    for (HTTP_REQ_CONTEXT* r = AsyncList; r; r = r->m_pNext)
        if (r->m_id == id && r->m_dialog == 1) return static_cast<DIALOG_REQ_CONTEXT*>(r);
    return nullptr;
}

HTTP_REQ_CONTEXT* FindRecord(int32_t id)
{
    for (HTTP_REQ_CONTEXT* r = AsyncList; r; r = r->m_pNext)
        if (r->m_id == id) return r;
    return nullptr;
}

// The received answer as a text of its first bytesReceived bytes.
std::string ReceivedText(const HTTP_REQ_CONTEXT* record)
{
    // Bounded by the received count and by the block's capacity, and ended by the first zero byte,
    // so a terminator counted in the received bytes does not enter the text.
    int32_t n = std::min(record->m_bytesReceived.load(), record->m_receiveCapacity);
    if (!record->m_pReceive || n <= 0) return {};
    const char* block = reinterpret_cast<const char*>(record->m_pReceive);
    return std::string(block, strnlen(block, size_t(n)));
}

// Serves text input and questions alike. The number is parsed from the front of the text: "12abc"
// gives 12, "abc" or an empty text 0, and a confirmed question's "1" gives 1.
int32_t OnInputResult(HTTP_REQ_CONTEXT* record, void*, int32_t* eventSlot)
{
    std::string result = ReceivedText(record);
    *eventSlot = CreateDsMap(4, "id", double(record->m_id), nullptr, "result", 0.0, result.c_str(), "value",
                             std::strtod(result.c_str(), nullptr), nullptr, "status",
                             double(record->m_status.load()), nullptr);
    // Takes the answered request out of the queue and opens the next waiting dialog.
    DialogQueue_Remove(record);
    return ASYNC_EVENT_DIALOG;
}

int32_t OnMessageResult(HTTP_REQ_CONTEXT* record, void*, int32_t* eventSlot)
{
    *eventSlot = CreateDsMap(2, "id", double(record->m_id), nullptr, "status",
                             double(record->m_status.load()), nullptr);
    DialogQueue_Remove(record);
    return ASYNC_EVENT_DIALOG;
}

int32_t OnLoginResult(HTTP_REQ_CONTEXT* record, void*, int32_t* eventSlot)
{
    std::string user = ReceivedText(record);
    std::string password;
    // The password follows the user name's terminator. For the block "ann", zero, "pw" with
    // capacity 7 the password starts at 4. A cancelled login has capacity 1, so the bound below
    // fails and the password stays empty.
    size_t start = user.size() + 1;
    if (record->m_pReceive && start < size_t(record->m_receiveCapacity))
    {
        const char* block = reinterpret_cast<const char*>(record->m_pReceive) + start;
        password.assign(block, strnlen(block, size_t(record->m_receiveCapacity) - start));
    }
    *eventSlot =
        CreateDsMap(4, "id", double(record->m_id), nullptr, "username", 0.0, user.c_str(), "password", 0.0,
                    password.c_str(), "status", double(record->m_status.load()), nullptr);
    DialogQueue_Remove(record);
    return ASYNC_EVENT_DIALOG;
}

AsyncProcessRoutine ProcessOf(DialogKind kind)
{
    switch (kind)
    {
    case DIALOG_LOGIN:
        return OnLoginResult;
    case DIALOG_MESSAGE:
        return OnMessageResult;
    default:
        return OnInputResult;
    }
}

// Replaces the record's earlier block with a copy the record owns; a null text counts as empty.
// The capacity includes the terminator, while bytes is whatever the caller wants reported as
// received.
void Finish(HTTP_REQ_CONTEXT* record, const char* text, int32_t bytes)
{
    MEM_FREE(record->m_pReceive);
    record->m_pReceive = reinterpret_cast<uint8_t*>(MEM_STRDUP(text ? text : ""));
    record->m_receiveCapacity = int32_t(std::strlen(text ? text : "")) + 1;
    record->m_bytesReceived = bytes;
    // Set last, when the block and its sizes are in place.
    record->m_state = ASYNC_STATE_FINISHED;
}

// Hands the back end's answer to the shown request, once there is one.
void PollShown(HTTP_REQ_CONTEXT* record)
{
    auto* request = static_cast<DIALOG_REQ_CONTEXT*>(record);
    // A request is polled only through the back end that opened it; if another has been installed
    // since, its answers belong to other dialogs.
    if (!request->shown || request->answered || request->shownBy != HostUserDialog_Backend()) return;
    HostDialogAnswer answer;
    if (!request->shownBy->Poll(&answer)) return;
    // Marked before posting, so the answer is delivered once and the destructor no longer abandons
    // the dialog.
    request->answered = true;
    const int32_t id = request->m_id;
    switch (request->kind)
    {
    case DIALOG_INPUT:
        InputQuery_PostResult(id, answer.ok ? 1 : 0,
                              answer.ok ? Dialog_Clip(answer.text.c_str()).c_str() : "");
        break;
    case DIALOG_QUESTION:
        InputQuery_PostResult(id, answer.ok ? 1 : 0, answer.ok ? "1" : "");
        DebugConsole->Output(answer.ok ? "Finished dialog - IDOK\n" : "Finished dialog - IDCANCEL\n");
        break;
    case DIALOG_MESSAGE:
        // A message has no refusal: closing it reports status 1 whatever the answer says.
        InputQuery_PostResult(id, 1, "OK");
        break;
    case DIALOG_LOGIN:
        if (answer.ok)
        {
            const std::string user = Dialog_Clip(answer.text.c_str());
            const std::string password = Dialog_Clip(answer.password.c_str());
            // The length marks where the name ends, so a '#' inside the name does no harm: for
            // "a#b" the separator is still found at index 3.
            InputQuery_PostLoginResult(id, int32_t(user.size()), (user + "#" + password).c_str());
        }
        else
            InputQuery_PostLoginResult(id, 0, "");
        break;
    }
}

// Opens the request's dialog; the step's event pump polls it from then on.
void Show(DIALOG_REQ_CONTEXT* request)
{
    // Both fields must be set before the PollShown call at the end, which returns early without
    // them.
    request->shown = true;
    request->shownBy = HostUserDialog_Backend();
    request->m_pUpdate = PollShown;
    HostDialogRequest asked;
    asked.kind = HostDialogKind(request->kind);
    asked.text1 = request->text1;
    asked.text2 = request->text2;
    asked.text3 = request->text3;
    request->shownBy->Begin(asked);
    // A back end that answered at once finishes the record now, as a dialog answered
    // before the next step would.
    PollShown(request);
}

int32_t Add(DialogKind kind, const char* text1, const char* text2, const char* text3)
{
    auto* request = new DIALOG_REQ_CONTEXT(kind, text1, text2, text3);
    const int32_t id = request->m_id;
    // Taken before the id is added. With others waiting, the new request stays closed until
    // DialogQueue_Remove brings it to the front.
    const bool wasEmpty = Waiting.empty();
    Waiting.push_back(id);
    if (wasEmpty) DialogQueue_ShowOldest();
    return id;
}
} // namespace

// The kind picks the result routine here, once for the record's life. Null texts become empty.
DIALOG_REQ_CONTEXT::DIALOG_REQ_CONTEXT(DialogKind kind, const char* text1, const char* text2,
                                       const char* text3)
    : HTTP_REQ_CONTEXT(nullptr, 0, ProcessOf(kind), nullptr, nullptr), kind(kind), text1(text1 ? text1 : ""),
      text2(text2 ? text2 : ""), text3(text3 ? text3 : "")
{
    m_dialog = 1;
}

DIALOG_REQ_CONTEXT::~DIALOG_REQ_CONTEXT()
{
    // Closes a dialog that is still open when its record goes, provided the back end that opened
    // it is still the current one.
    if (shown && !answered && shownBy == HostUserDialog_Backend()) shownBy->Abandon();
    // Does nothing after the normal path, where the result routine has already removed the id.
    Waiting.erase(std::remove(Waiting.begin(), Waiting.end(), m_id), Waiting.end());
}

int32_t DialogQueue_AddInput(const char* caption, const char* prompt, const char* defaultText)
{
    return Add(DIALOG_INPUT, caption, prompt, defaultText);
}
int32_t DialogQueue_AddQuestion(const char* caption, const char* text)
{
    return Add(DIALOG_QUESTION, caption, text, nullptr);
}
int32_t DialogQueue_AddMessage(const char* caption, const char* text)
{
    return Add(DIALOG_MESSAGE, caption, text, nullptr);
}
int32_t DialogQueue_AddLogin(const char* user, const char* password)
{
    // The clipped strings are temporaries that live until Add returns.
    return Add(DIALOG_LOGIN, Dialog_Clip(user).c_str(), Dialog_Clip(password).c_str(), nullptr);
}

// Can be called at any time: a front request already shown is left as it is, so a second dialog
// never opens beside it.
void DialogQueue_ShowOldest()
{
    while (!Waiting.empty())
    {
        DIALOG_REQ_CONTEXT* oldest = FindRequest(Waiting.front());
        if (!oldest)
        {
            // The record behind this id no longer exists; drop it and look at the next.
            Waiting.erase(Waiting.begin());
            continue;
        }
        if (!oldest->shown) Show(oldest);
        return;
    }
}

void DialogQueue_Remove(HTTP_REQ_CONTEXT* request)
{
    // A null request removes nothing, but the oldest is still shown if need be.
    if (request) Waiting.erase(std::remove(Waiting.begin(), Waiting.end(), request->m_id), Waiting.end());
    DialogQueue_ShowOldest();
}

int DialogQueue_Count()
{
    return int(Waiting.size());
}

int32_t InputQuery_ShowInputAsync(const char* caption, const char* prompt, const char* defaultText)
{
    // Leave fullscreen before queueing, because adding to an empty queue opens the dialog at once.
    // The other three do the same.
    Graphics::ExitFullscreen();
    return DialogQueue_AddInput(caption, prompt, defaultText);
}
int32_t InputQuery_ShowQuestionAsync(const char* caption, const char* text)
{
    Graphics::ExitFullscreen();
    return DialogQueue_AddQuestion(caption, text);
}
int32_t InputQuery_ShowMessageAsync(const char* caption, const char* text)
{
    Graphics::ExitFullscreen();
    return DialogQueue_AddMessage(caption, text);
}
int32_t InputQuery_ShowLoginAsync(const char* user, const char* password)
{
    Graphics::ExitFullscreen();
    return DialogQueue_AddLogin(user, password);
}

void InputQuery_PostResult(int32_t id, int32_t status, const char* text)
{
    HTTP_REQ_CONTEXT* record = FindRecord(id);
    // The request may be gone by the time its answer comes; the answer is then dropped.
    if (!record) return;
    record->m_status = status;
    // The terminator is counted as received, so even an empty answer reports one byte.
    Finish(record, text, int32_t(std::strlen(text ? text : "")) + 1);
}

void InputQuery_PostLoginResult(int32_t id, int32_t userLength, const char* text)
{
    HTTP_REQ_CONTEXT* record = FindRecord(id);
    if (!record) return;
    record->m_status = userLength;
    Finish(record, text, userLength);
    // Splits the joined text in place: "ann#pw" with length 3 becomes "ann", zero, "pw", and the
    // status 4. The bound keeps the write inside the block, and a length of 0, as after a cancel,
    // leaves text and status alone.
    if (userLength > 0 && userLength < record->m_receiveCapacity)
    {
        record->m_pReceive[userLength] = 0;
        record->m_status = userLength + 1;
    }
}
