// The push event list a platform's notification service fills (from any thread).

#include "base/Console.h"
#include "services/Push.h"

#include <cstdint>
#include <mutex>
#include <string>

namespace
{
struct PushEvent
{
    PushEvent* next; // newest first
    int32_t flag;
    int32_t type;
    std::string text;
    bool hasText;
};

PushEvent* PushHead = nullptr;
bool PushInitialised = false;
std::mutex PushQMutex; // "PushQMutex"

} // namespace

void Push_QueueEvent(bool flag, int type, const char* text)
{
    PushEvent* event = new PushEvent{nullptr, flag ? 1 : 0, type, text ? text : "", text != nullptr};
    DebugConsole->Output("Queue PushEvent: type=%d\n", type);
    std::lock_guard<std::mutex> hold(PushQMutex);
    PushInitialised = true;
    event->next = PushHead;
    PushHead = event;
}

// No notification service raises anything here, so queued events stay where a platform's
// processing would find them.
void Push_ProcessEvents() {}

int Push_QueuedCount()
{
    std::lock_guard<std::mutex> hold(PushQMutex);
    int n = 0;
    for (const PushEvent* e = PushHead; e; e = e->next)
        ++n;
    return n;
}

void Push_FreeAll()
{
    std::lock_guard<std::mutex> hold(PushQMutex);
    while (PushHead)
    {
        PushEvent* next = PushHead->next;
        delete PushHead;
        PushHead = next;
    }
    PushInitialised = false;
}
