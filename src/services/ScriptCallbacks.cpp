// The script-callback queue: a platform service (possibly on its own thread) queues script
// calls, and the asynchronous-event pump runs them on the main thread.

#include "data/ds/DsQueue.h"
#include "runtime/RuntimeError.h"
#include "runtime/Value.h"
#include "services/Services.h"

#include <mutex>
#include <vector>

namespace
{
// "comskwlcallbacks". Recursive, so a script run from the queue may queue another call on
// the main thread without deadlocking; it still excludes every other thread.
std::recursive_mutex CallbackLock;
int CallbackQueue = -1;

// The queue is a ds_queue like any other; a game that destroyed it gets a fresh one.
CDS_Queue* TheQueue()
{
    CDS_Queue* queue = DsQueueTable.Get(CallbackQueue);
    if (!queue)
    {
        CallbackQueue = DsQueue_Create();
        queue = DsQueueTable.Get(CallbackQueue);
    }
    return queue;
}

void EnqueueReal(CDS_Queue* queue, double real)
{
    VMValue v{};
    VMValue_SetReal(&v, real);
    queue->Enqueue(&v);
}

// Moves the head value out (none when the queue ran dry: the real 0).
void Take(CDS_Queue* queue, VMValue* out)
{
    *out = {};
    VMValue_SetReal(out, 0);
    if (VMValue* head = queue->Dequeue()) VMValue_Copy(out, head);
}
} // namespace

void QueueScriptCallback(int script, int count, const VMValue* values)
{
    // The consumer drops a bad id alone and would read its count and values as the next
    // calls, so such a call is never queued.
    if (script < 0 || count < 0) return;
    std::lock_guard<std::recursive_mutex> hold(CallbackLock);
    CDS_Queue* queue = TheQueue();
    if (!queue) return;
    EnqueueReal(queue, script);
    EnqueueReal(queue, count);
    for (int i = 0; i < count; ++i)
    {
        if (const char* text = VMValue_Text(&values[i]))
        {
            VMValue v{};
            VMValue_SetString(&v, text);
            queue->Enqueue(&v);
            VMValue_Free(&v);
        }
        else
            EnqueueReal(queue, values[i].real);
    }
}

void RunQueuedScriptCallbacks()
{
    std::lock_guard<std::recursive_mutex> hold(CallbackLock);
    std::vector<VMValue> args;
    // Looked up again each round: a callback may have destroyed the queue.
    while (CDS_Queue* queue = DsQueueTable.Get(CallbackQueue))
    {
        if (queue->IsEmpty()) break;
        VMValue id{};
        Take(queue, &id);
        const bool runnable = (id.kind & VALUE_KIND_MASK) == VALUE_REAL && id.real >= 0;
        const int script = runnable ? static_cast<int>(id.real) : -1;
        VMValue_Free(&id);
        if (!runnable) continue; // dropped alone
        VMValue countValue{};
        Take(queue, &countValue);
        const int count = (countValue.kind & VALUE_KIND_MASK) == VALUE_REAL && countValue.real > 0
                              ? static_cast<int>(countValue.real)
                              : 0;
        VMValue_Free(&countValue);
        args.assign(static_cast<size_t>(count), VMValue{});
        for (int i = 0; i < count; ++i)
            Take(queue, &args[static_cast<size_t>(i)]);
        VMValue result{};
        const auto run = Services_Host().runScript;
        const bool ok = run && run(script, count, args.data(), &result);
        if (!ok)
        {
            ReportRuntimeError("%s", CodeErrorText ? CodeErrorText : "");
            CodeErrorFlag = false;
        }
        VMValue_Free(&result);
        for (VMValue& v : args)
            VMValue_Free(&v);
    }
}
