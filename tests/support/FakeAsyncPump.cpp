/*
 * Walks AsyncList once per call and turns the state of each active request into an event for the
 * callback. A request in progress fires and stays listed, while a finished one is unlinked, fires,
 * is cleaned up and deleted. AsyncLoadMap holds the event's map for the callback and is destroyed
 * and set back to -1 right after it.
 */
#include "support/FakeAsyncPump.h"

#include "data/ds/DsMap.h"

namespace
{

bool IsDispatched(int subtype)
{
    return (subtype >= 60 && subtype <= 64) || subtype == 67 || (subtype >= 69 && subtype <= 75);
}

void RunEvent(int subtype, const FakeAsyncFire& fire)
{
    if (subtype >= 60 && IsDispatched(subtype)) fire(subtype);
    // The map goes even when the subtype was not dispatched, so a filtered event leaves none
    // behind.
    if (AsyncLoadMap >= 0) DsMap_DestroyId(AsyncLoadMap);
    AsyncLoadMap = -1;
}

int32_t ProgressEvent(HTTP_REQ_CONTEXT* record, int32_t* eventSlot)
{
    *eventSlot = CreateDsMap(5, "id", double(record->m_id), nullptr, "status", 1.0, nullptr, "url", 0.0,
                             record->m_pURL, "contentLength", double(record->m_contentLength.load()), nullptr,
                             "sizeDownloaded", double(record->m_bytesReceived.load()), nullptr);
    return 62;
}

} // namespace

void FakeAsync_ProcessEvents(const FakeAsyncFire& fire)
{
    HTTP_REQ_CONTEXT* previous = nullptr;
    HTTP_REQ_CONTEXT* record = AsyncList;
    while (record)
    {
        HTTP_REQ_CONTEXT* next = record->m_pNext;
        if (!record->m_active)
        {
            previous = record;
            record = next;
            continue;
        }
        if (record->m_pUpdate) record->m_pUpdate(record);
        const int32_t state = record->m_state.load();
        if (state == ASYNC_STATE_PROGRESS && record->m_pProcess)
        {
            AsyncLoadMap = -1;
            RunEvent(ProgressEvent(record, &AsyncLoadMap), fire);
        }
        else if (state == ASYNC_STATE_FINISHED)
        {
            // Unlinking comes before the event, so the callback sees a list without this record.
            if (previous)
                previous->m_pNext = record->m_pNext;
            else
                AsyncList = record->m_pNext;
            AsyncLoadMap = -1;
            if (record->m_pProcess)
                RunEvent(record->m_pProcess(record, record->m_pUserData, &AsyncLoadMap), fire);
            if (record->m_pCleanup) record->m_pCleanup(record);
            delete record;
            // The callback may have changed the list, so the walk restarts at the head. Records
            // still listed are updated again within this call.
            previous = nullptr;
            record = AsyncList;
            continue;
        }
        previous = record;
        record = next;
    }
}
