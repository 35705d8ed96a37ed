/*
 * Checks the list of asynchronous records and the pump that turns finished ones into events. A
 * record links itself into AsyncList when it is constructed; its state is then set by hand, in
 * place of a worker, and Pump runs one pass and reports the events. During an event AsyncLoadMap
 * holds the id of its map, and afterwards the map is released and the id is -1. Ids are reused, so
 * much of the work is to show that the pump frees its own maps and not one the game made under the
 * same id.
 */
#include "DsTestSupport.h"

#include "data/AsyncEvent.h"
#include "data/buffer/BufferTable.h"
#include "data/ds/DsMap.h"
#include "support/AsyncPump.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{

struct Fired
{
    int subtype;
    std::string mapText; // async_load's map in its text form
};

// Runs one pass and returns its events in order. The map is written out as text before the
// optional callback runs, because that callback may destroy it and the pump frees it afterwards.
std::vector<Fired> Pump(const std::function<void(int)>& during = nullptr)
{
    std::vector<Fired> fired;
    AsyncPump_Run(
        [&](int subtype)
        {
            std::string text;
            if (CDS_Map* map = DsMap_Get(AsyncLoadMap)) map->WriteText(&text);
            fired.push_back({subtype, text});
            if (during) during(subtype);
        });
    return fired;
}

// Makes a map with one pair. The null string after the number makes the number the value.
int MapWith(const char* key, double value)
{
    return CreateDsMap(1, key, value, (const char*)nullptr);
}

// A process routine for records: it leaves a new map in the slot and returns the event subtype,
// which travels in the user pointer.
int32_t AnswerWithMap(HTTP_REQ_CONTEXT*, void* subtype, int32_t* slot)
{
    *slot = MapWith("k", 1);
    return int32_t(reinterpret_cast<intptr_t>(subtype));
}

} // namespace

TEST_F(DsTest, AsyncRecordDefaults)
{
    EXPECT_EQ(AsyncIdCounter, 0);
    HTTP_REQ_CONTEXT* record = new HTTP_REQ_CONTEXT("http://x/", 4, nullptr, nullptr, nullptr);
    // No variable of the test has to keep the record; the constructor has already put it at the
    // head of the list.
    EXPECT_EQ(AsyncList, record);
    EXPECT_EQ(record->m_id, 0);
    EXPECT_EQ(AsyncIdCounter, 1);
    EXPECT_EQ(record->m_active, 1);
    EXPECT_EQ(record->m_state.load(), ASYNC_STATE_NEW);
    EXPECT_EQ(record->m_status.load(), 200);
    EXPECT_EQ(record->m_headerMap, -1);
    EXPECT_EQ(record->m_contentLength.load(), -1);
    EXPECT_STREQ(record->m_pURL, "http://x/");
    ASSERT_EQ(record->m_receiveCapacity, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(record->m_pReceive[i], 0xFF);
    HTTP_REQ_CONTEXT* second = new HTTP_REQ_CONTEXT(nullptr, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(AsyncList, second);
    // New records go in front, so the older one follows.
    EXPECT_EQ(second->m_pNext, record);
    EXPECT_EQ(second->m_id, 1);
    EXPECT_EQ(second->m_pReceive, nullptr);
}

TEST_F(DsTest, AsyncPostedEventsRunNewestFirstAndFreeTheirMaps)
{
    PostAsyncEvent(MapWith("first", 1), 72);
    PostAsyncEvent(MapWith("second", 2), 75);
    std::vector<Fired> fired = Pump([](int) { EXPECT_GE(AsyncLoadMap, 0); });
    ASSERT_EQ(fired.size(), 2u);
    // The list runs from its head, so the event posted last comes first.
    EXPECT_EQ(fired[0].subtype, 75);
    EXPECT_EQ(fired[0].mapText, "1:7365636F6E64:40");
    EXPECT_EQ(fired[1].subtype, 72);
    EXPECT_EQ(AsyncLoadMap, -1);
    EXPECT_EQ(AsyncList, nullptr);
    // A new map takes id 0 only if that id is free.
    EXPECT_EQ(CallId("ds_map_create"), 0); // both ids are free again
}

// A handler that destroys async_load and makes a map of its own may be given the same id;
// the game keeps that map, only the event's own map goes.
TEST_F(DsTest, AsyncEventLeavesAMapTheHandlerMadeInPlaceOfItsOwn)
{
    PostAsyncEvent(MapWith("event", 1), 72);
    int mine = -1;
    Pump(
        [&](int)
        {
            // Copied first, so that it can be compared with the id of the new map below.
            const int event = AsyncLoadMap;
            DsMap_DestroyId(event);
            mine = MapWith("game", 2);
            // Makes sure the id really was reused; otherwise the check after the pass would prove
            // nothing.
            ASSERT_EQ(mine, event);
        });
    EXPECT_TRUE(DsMapTable.IsValid(mine));
    EXPECT_EQ(AsyncLoadMap, -1);
    DsMap_DestroyId(mine);
}

TEST_F(DsTest, AsyncEventPostedDuringAnEventRunsInTheSamePass)
{
    PostAsyncEvent(MapWith("a", 1), 72);
    bool posted = false;
    std::vector<Fired> fired = Pump(
        [&](int)
        {
            // The flag limits this to one post; without it the second event would post a third,
            // and so on.
            if (!posted) PostAsyncEvent(MapWith("b", 2), 74);
            posted = true;
        });
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[1].subtype, 74);
    EXPECT_EQ(fired[1].mapText, "1:62:40");
}

TEST_F(DsTest, AsyncSubtypesThatRunNothingStillFreeTheMap)
{
    for (int subtype : {59, 65, 66, 68, 76})
        new HTTP_REQ_CONTEXT(nullptr, 0, AnswerWithMap, nullptr, reinterpret_cast<void*>(intptr_t(subtype)));
    // Marks the records finished by hand, so the pass processes them.
    for (HTTP_REQ_CONTEXT* r = AsyncList; r; r = r->m_pNext)
        r->m_state = ASYNC_STATE_FINISHED;
    // Empty means the callback never ran, although each record still made a map that has to be
    // freed.
    EXPECT_TRUE(Pump().empty());
    EXPECT_EQ(CallId("ds_map_create"), 0);
    EXPECT_EQ(AsyncList, nullptr);
}

TEST_F(DsTest, AsyncProgressAndPendingStates)
{
    HTTP_REQ_CONTEXT* transfer = new HTTP_REQ_CONTEXT("http://host/file", 0, AnswerWithMap, nullptr,
                                                      reinterpret_cast<void*>(intptr_t(62)));
    HTTP_REQ_CONTEXT* silent = new HTTP_REQ_CONTEXT(nullptr, 0, nullptr, nullptr, nullptr);
    transfer->m_state = ASYNC_STATE_PROGRESS;
    // 40 of 100 bytes have arrived, and the progress event should report that.
    transfer->m_contentLength = 100;
    transfer->m_bytesReceived = 40;
    silent->m_state = ASYNC_STATE_PROGRESS; // no process routine: no progress report

    std::vector<Fired> fired = Pump();
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].subtype, 62);
    // The event's own map is gone after the pass, so its text is read back into a map of the test.
    CDS_Map check;
    ASSERT_TRUE(check.ReadText(fired[0].mapText.c_str()));
    VMValue key = S("sizeDownloaded");
    ASSERT_NE(check.Find(&key), nullptr);
    EXPECT_EQ(check.Find(&key)->value.real, 40);
    // The key owns its string and is freed before the variable is used again.
    VMValue_Free(&key);
    key = S("url");
    EXPECT_STREQ(check.Find(&key)->value.str, "http://host/file");
    VMValue_Free(&key);

    // Progress repeats each pass; other states wait; inactive records are passed over.
    EXPECT_EQ(Pump().size(), 1u);
    transfer->m_active = 0;
    EXPECT_TRUE(Pump().empty());
    transfer->m_active = 1;
    // Neither progress nor finished, so the record is left alone and stays in the list.
    transfer->m_state = 5;
    EXPECT_TRUE(Pump().empty());
    transfer->m_state = ASYNC_STATE_FINISHED;
    EXPECT_EQ(Pump().size(), 1u);
    // The finished record has left the list; the silent one is still in progress and remains.
    EXPECT_EQ(AsyncList, silent);
}

TEST_F(DsTest, AsyncHeaderMapIsOwnedByTheRecord)
{
    HTTP_REQ_CONTEXT* record = new HTTP_REQ_CONTEXT(nullptr, 0, nullptr, nullptr, nullptr);
    char headers[] =
        "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\nX-A: 1\nX-A: 2\r\nNoColon\r\nK:v\r\n";
    record->ParseResponseHeaders(headers);
    EXPECT_EQ(DsMapTable.count, 0); // nothing in the table until the main thread publishes
    const int id = record->PublishHeaderMap();
    ASSERT_GE(id, 0);
    // A second call returns the same id and does not make another map.
    EXPECT_EQ(record->PublishHeaderMap(), id);
    CDS_Map* map = DsMap_Get(id);
    ASSERT_NE(map, nullptr);
    // Content-Type and X-A. Lines without a colon are skipped, and so is "K:v", which has no space
    // after its colon.
    EXPECT_EQ(map->Size(), 2);
    VMValue key = S("X-A");
    // X-A appears twice, and the first value is kept.
    EXPECT_STREQ(map->Find(&key)->value.str, "1");
    VMValue_Free(&key);
    key = S("Content-Type");
    EXPECT_STREQ(map->Find(&key)->value.str, "text/plain");
    VMValue_Free(&key);

    record->m_state = ASYNC_STATE_FINISHED;
    Pump();
    // The header map went together with its finished record.
    EXPECT_FALSE(DsMapTable.IsValid(id));

    // The game freed the header map and its own map took the id: the record leaves it.
    record = new HTTP_REQ_CONTEXT(nullptr, 0, nullptr, nullptr, nullptr);
    char more[] = "K: v\r\n";
    record->ParseResponseHeaders(more);
    const int again = record->PublishHeaderMap();
    // The id is now free while the record still remembers it.
    DsMap_DestroyId(again);
    const int mine = DsMap_Create();
    ASSERT_EQ(mine, again);
    record->m_state = ASYNC_STATE_FINISHED;
    Pump();
    // The record may free only the map it published, so comparing ids alone would not be enough.
    EXPECT_TRUE(DsMapTable.IsValid(mine));
    DsMap_DestroyId(mine);
}

TEST_F(DsTest, CreateDsMapKeepsTheFirstOfEqualKeys)
{
    // Each entry is a key, a number and a string; the string is the value unless it is null.
    // "status" comes twice, so three entries give two keys.
    const int id = CreateDsMap(3, "status", 200.0, (const char*)nullptr, "url", 0.0, "http://a", "status",
                               404.0, (const char*)nullptr);
    CDS_Map* map = DsMap_Get(id);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->Size(), 2);
    EXPECT_EQ(map->BucketCount(), 4096);
    VMValue key = S("status");
    EXPECT_EQ(map->Find(&key)->value.real, 200);
    VMValue_Free(&key);
}

TEST_F(DsTest, AsyncBufferIsFreedAfterItsEvent)
{
    const int buffer = Buffer_Create(16, 1, 1);
    ASSERT_NE(Buffer_Get(buffer), nullptr);
    // The buffer goes along with the event, which takes over freeing it.
    PostAsyncEventWithBuffer(MapWith("buffer_id", buffer), buffer, 73);
    bool seenDuringEvent = false;
    // The handler must still be able to read the buffer; it is freed only after the callback
    // returns.
    Pump([&](int) { seenDuringEvent = Buffer_Get(buffer) != nullptr; });
    EXPECT_TRUE(seenDuringEvent);
    EXPECT_EQ(Buffer_Get(buffer), nullptr);
}
