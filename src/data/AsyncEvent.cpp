/*
 * Keeps the list of asynchronous records and moves ds_maps through it to the event pump. A
 * producer builds a map, wraps its id in a payload and posts a record already marked finished; the
 * process routine hands the map over, and the cleanup routine frees whatever the payload still
 * owns. Reply headers take a separate path: parsing leaves a map in an atomic slot, and publishing
 * takes it out and registers it.
 */
#include "data/AsyncEvent.h"

#include "data/buffer/BufferTable.h"
#include "data/ds/DsMap.h"

#include <cstdarg>
#include <cstring>

HTTP_REQ_CONTEXT* AsyncList = nullptr;
int32_t AsyncIdCounter = 0;
int32_t AsyncLoadMap = -1;

HTTP_REQ_CONTEXT::HTTP_REQ_CONTEXT(const char* url, int receiveSize, AsyncProcessRoutine process,
                                   AsyncCleanupRoutine cleanup, void* userData)
    : m_pProcess(process), m_pCleanup(cleanup), m_pUserData(userData)
{
    m_id = AsyncIdCounter++;
    m_pURL = url ? MEM_STRDUP(url) : nullptr;
    if (receiveSize > 0)
    {
        m_pReceive = static_cast<uint8_t*>(MEM_ALLOC(size_t(receiveSize)));
        memset(m_pReceive, 0xFF, size_t(receiveSize));
        m_receiveCapacity = receiveSize;
    }
    // Linking happens inside the constructor, so callers need not keep the pointer: the list
    // already holds the record.
    m_pNext = AsyncList;
    AsyncList = this;
}

HTTP_REQ_CONTEXT::~HTTP_REQ_CONTEXT()
{
    MEM_FREE(m_pReceive);
    MEM_FREE(m_pURL);
    DsMap_DestroySerial(m_headerMap, m_headerSerial);
    // Headers parsed but never published have no table id, so they are destroyed directly and not
    // through the map table.
    CDS_Map* pending = m_pPendingHeaders.exchange(nullptr);
    if (pending)
    {
        pending->Destroy();
        delete pending;
    }
}

void HTTP_REQ_CONTEXT::ParseResponseHeaders(char* headerText)
{
    CDS_Map* map = new CDS_Map();
    char* line = headerText;
    while (line && *line)
    {
        char* end = line + strcspn(line, "\r\n");
        // Measured before the terminator is written over the line end. The whole run of CR and LF
        // is skipped, so blank lines vanish; on the last line next lands on the final zero and the
        // loop stops.
        char* next = end + strspn(end, "\r\n");
        *end = 0;
        // Only the first ": " splits the line, so "A: b: c" gives name "A" and value "b: c".
        char* colon = strstr(line, ": ");
        if (colon)
        {
            *colon = 0;
            map->AddKeyValue(line, 0, colon + 2);
        }
        line = next;
    }
    // The exchange hands over the finished map in one step. A map returned here was never
    // published, so it belongs to nobody else and is destroyed.
    CDS_Map* old = m_pPendingHeaders.exchange(map);
    if (old)
    {
        old->Destroy();
        delete old;
    }
}

int32_t HTTP_REQ_CONTEXT::PublishHeaderMap()
{
    CDS_Map* pending = m_pPendingHeaders.exchange(nullptr);
    if (pending)
    {
        DsMap_DestroySerial(m_headerMap, m_headerSerial);
        // Old headers are destroyed under their own id and serial before both are replaced. Later
        // calls find the slot empty and return the same id.
        m_headerSerial = pending->Serial();
        m_headerMap = DsMapTable.Add(pending);
    }
    return m_headerMap;
}

int CreateDsMap(int count, ...)
{
    CDS_Map* map = new CDS_Map();
    va_list args;
    va_start(args, count);
    for (int i = 0; i < count; ++i)
    {
        const char* key = va_arg(args, const char*);
        // Variadic arguments are not converted to the expected type, so callers must pass a real
        // double such as 0.0; a plain 0 would be read wrongly.
        const double real = va_arg(args, double);
        const char* text = va_arg(args, const char*);
        map->AddKeyValue(key ? key : "", real, text);
    }
    va_end(args);
    // The id is taken only now, so a producer never leaves a half-built map in the table.
    return DsMapTable.Add(map);
}

int32_t AsyncEvent_Process(HTTP_REQ_CONTEXT*, void* payload, int32_t* eventSlot)
{
    AsyncEventPayload* p = static_cast<AsyncEventPayload*>(payload);
    // The map is the pump's from here on: it frees it after the event.
    *eventSlot = p->mapId;
    // Clearing the id marks the map as handed over, so AsyncEvent_Cleanup does not destroy it a
    // second time.
    p->mapId = -1;
    return p->subtype;
}

void AsyncEvent_Cleanup(HTTP_REQ_CONTEXT* record)
{
    AsyncEventPayload* p = static_cast<AsyncEventPayload*>(record->m_pUserData);
    if (!p) return;
    // A record never processed (freed at shutdown) still holds its map.
    if (p->mapId >= 0) DestroyDsMap(p->mapId);
    // The buffer is never handed over, so it is freed here whether or not the event ran.
    if (p->bufferId >= 0) Buffer_Free(p->bufferId);
    delete p;
    record->m_pUserData = nullptr;
}

void PostAsyncEventWithBuffer(int32_t mapId, int32_t bufferId, int32_t subtype)
{
    AsyncEventPayload* payload = new AsyncEventPayload{mapId, subtype, bufferId};
    HTTP_REQ_CONTEXT* record =
        new HTTP_REQ_CONTEXT(nullptr, 0, AsyncEvent_Process, AsyncEvent_Cleanup, payload);
    // The constructor leaves the state as new; the record counts as ready only from this store on.
    record->m_state = ASYNC_STATE_FINISHED;
}

void PostAsyncEvent(int32_t mapId, int32_t subtype)
{
    PostAsyncEventWithBuffer(mapId, -1, subtype);
}

void AsyncList_FreeAll()
{
    while (AsyncList)
    {
        HTTP_REQ_CONTEXT* record = AsyncList;
        // The record is unlinked before its cleanup runs, and cleanup comes before the delete
        // because it reads the record's user data.
        AsyncList = record->m_pNext;
        if (record->m_pCleanup) record->m_pCleanup(record);
        delete record;
    }
    AsyncIdCounter = 0;
    AsyncLoadMap = -1;
}
