// Asynchronous records (`HTTP_REQ_CONTEXT`) belong to the main thread; a worker writes only the
// atomic state, status and counters and its receive block. HTTP reply headers are parsed on the
// worker into a map that is not in the table yet; `PublishHeaderMap` (main thread, before or
// from the process routine) gives it its id. Every map carries a serial (`CDS_Map::Serial`,
// unique for the process): the pump and the records free an event or header map only while its
// id still names that map (`DsMap_DestroySerial`), so a map the game made after destroying
// async_load, and given the same id, is left alone. The per-step pump is the world's
// (`Run_AsyncEvents`); its walk is also `Run_AsyncEventsThrough`, which hands each event to a
// callback in place of the instances, so the data tests run the real pump
// (`tests/support/AsyncPump.h`).
#pragma once

// Asynchronous-event records: work that finishes after the call that started it. Each
// piece of work is one record in AsyncList; once per step the world's event pump turns
// finished records into a ds_map event (async_load) and deletes them.
//
// Threads: only the main thread makes, unlinks and deletes records and touches the ds
// tables. A worker thread writes only its own record's state, status, counters and
// receive block; those fields are atomic because the main thread reads them meanwhile.

#include "runtime/Value.h"

#include <atomic>
#include <cstdint>

class CDS_Map;
struct HTTP_REQ_CONTEXT;

enum AsyncState : int32_t
{
    ASYNC_STATE_NEW = 1,
    ASYNC_STATE_PROGRESS = 3, // the pump reports progress (event 62) on every step
    ASYNC_STATE_FINISHED = 7, // the pump runs the event, then deletes the record
    // Other values belong to producers and mean "not ready" to the pump.
};

// Builds the event ds_map, stores its id through eventSlot and answers the other-event
// subtype to run (below 60: none).
using AsyncProcessRoutine = int32_t (*)(HTTP_REQ_CONTEXT* record, void* userData, int32_t* eventSlot);
using AsyncCleanupRoutine = void (*)(HTTP_REQ_CONTEXT* record);
using AsyncUpdateRoutine = void (*)(HTTP_REQ_CONTEXT* record);

struct HTTP_REQ_CONTEXT
{
    // Takes the next id, copies url and puts the record at the head of AsyncList; from
    // then on the pump owns it. A receive size above 0 makes a block of that many 0xFF.
    HTTP_REQ_CONTEXT(const char* url, int receiveSize, AsyncProcessRoutine process,
                     AsyncCleanupRoutine cleanup, void* userData);
    // Frees the receive block and the url and destroys the header map.
    virtual ~HTTP_REQ_CONTEXT();
    HTTP_REQ_CONTEXT(const HTTP_REQ_CONTEXT&) = delete;
    HTTP_REQ_CONTEXT& operator=(const HTTP_REQ_CONTEXT&) = delete;

    // Cuts the header text in place into one entry per "Name: value" line (the first of
    // two equal names stays; lines without ": " are skipped). Safe on a worker thread:
    // the map is built aside and gets its id only from PublishHeaderMap.
    void ParseResponseHeaders(char* headerText);
    // Main thread: registers the parsed headers in the map table (once) and answers
    // the header map id, -1 when there are none. Producers call it before, or from,
    // their process routine.
    int32_t PublishHeaderMap();

    HTTP_REQ_CONTEXT* m_pNext = nullptr;
    uint8_t m_active = 1;
    std::atomic<int32_t> m_state{ASYNC_STATE_NEW};
    AsyncProcessRoutine m_pProcess = nullptr;
    AsyncCleanupRoutine m_pCleanup = nullptr;
    AsyncUpdateRoutine m_pUpdate = nullptr;
    void* m_pUserData = nullptr; // the producer's; never freed here
    char* m_pURL = nullptr;
    int32_t m_id = 0;
    std::atomic<int32_t> m_status{200};
    int32_t m_headerMap = -1;    // owned ds_map id
    uint64_t m_headerSerial = 0; // of that map, so a later map given its id is never freed here
    int32_t m_dialog = 0;
    uint8_t* m_pReceive = nullptr;
    int32_t m_receiveCapacity = 0;
    std::atomic<int32_t> m_bytesReceived{0};
    std::atomic<int32_t> m_contentLength{-1};

  private:
    std::atomic<CDS_Map*> m_pPendingHeaders{nullptr};
};

// Newest first. The id counter starts at 0; a starting built-in reads it before making
// its record and answers that value.
extern HTTP_REQ_CONTEXT* AsyncList;
extern int32_t AsyncIdCounter;
// The id of the ds_map of the event being run (async_load), -1 at all other times.
extern int32_t AsyncLoadMap;

// The user data of a record made by PostAsyncEvent.
struct AsyncEventPayload
{
    int32_t mapId;
    int32_t subtype;
    int32_t bufferId; // -1 none; freed after the event
};

// A new 4096-bucket ds_map from count triples (const char* key, double real,
// const char* text or null): the text when given, else the real. Of two equal keys the
// first stays. Answers the map id.
int CreateDsMap(int count, ...);

// Queues a finished record whose event hands the map to the game; the map then
// belongs to the record.
void PostAsyncEvent(int32_t mapId, int32_t subtype);
void PostAsyncEventWithBuffer(int32_t mapId, int32_t bufferId, int32_t subtype);
int32_t AsyncEvent_Process(HTTP_REQ_CONTEXT* record, void* payload, int32_t* eventSlot);
void AsyncEvent_Cleanup(HTTP_REQ_CONTEXT* record);

// Deletes every record (shutdown, tests) and resets the id counter and the event slot.
void AsyncList_FreeAll();
