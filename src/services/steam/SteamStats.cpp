// Statistics, achievements and leaderboards of the Steam client. Downloaded entries are
// copied into the download record's own block at once, and their texts are built from that
// copy, so nothing of the client's memory is kept past the callback that handed it over.

#include "services/steam/Steam.h"
#include "services/steam/SteamInternal.h"

#include "base/Console.h"
#include "data/AsyncEvent.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Board names are held in fixed fields of this width. A name that fills all 128 bytes has no
// terminating zero, so code that compares or prints such a field must be bounded by this constant.
constexpr int NAME_BYTES = 128;
// Caps both the writing of downloaded entries into a block and the reading of them back, so the
// two sides agree on where the block ends.
constexpr int MAX_ENTRIES = 100;
// The fields and 100 entries take 140 + 100 * 32 = 3340 bytes, which leaves four bytes over.
constexpr int RECORD_BYTES = 3344;
// Bytes 0 to 7 hold the board handle, so the name starts at 8, the count at 136 and the entries at
// 140.
constexpr int OFFSET_NAME = 8;
constexpr int OFFSET_COUNT = OFFSET_NAME + NAME_BYTES;
constexpr int OFFSET_ENTRIES = OFFSET_COUNT + 4;
// Entries are moved in and out of the block as raw 32-byte pieces, so a change in the structure's
// size has to stop the build.
static_assert(sizeof(SteamLeaderboardEntry) == 32);
static_assert(OFFSET_ENTRIES + MAX_ENTRIES * 32 <= RECORD_BYTES);

// Set when the statistics for this game arrive. Until then ReadyStats returns null, and the
// functions that get their interface from it do nothing and return 0.
bool StatsReceived = false;
// Set by a successful change and cleared once StoreStats accepts it, so several changes between
// two calls of SteamStats_ProcessStore go out in one store.
bool StorePending = false;

// One known board. A row is added with found at 0 when a search starts, gets its handle when the
// search succeeds, and is removed when the board does not exist.
struct LeaderboardEntry
{
    // Holds a usable value only while found is 1.
    uint64_t handle = 0;
    char name[NAME_BYTES] = {};
    uint8_t found = 0;
    // Stops Steam_CreateLeaderboard from starting a second create search for a board whose first
    // one is still running.
    uint8_t createRequested = 0;
};

// An upload or download that waits for its board's handle. It is freed by SendQueued, DropQueued
// or SteamStats_Shutdown.
struct LeaderboardRequest
{
    char name[NAME_BYTES] = {};
    // Chooses which fields count: score for an upload, or kind, start, end and recordId for a
    // download.
    uint8_t upload = 0;
    int32_t kind = 0;
    int32_t score = 0;
    int32_t start = 0;
    int32_t end = 0;
    int32_t recordId = -1; // the download's record, looked up by id when it is needed
    LeaderboardRequest* next = nullptr;
};

// Growth and removal move the rows, so handlers keep a board's name and look the row up again
// instead of holding a pointer across a call.
std::vector<LeaderboardEntry> Boards;
// Head of a singly linked list that owns its nodes, with the newest request first.
LeaderboardRequest* Queue = nullptr;

void CopyName(char* out, const char* name)
{
    // strncpy fills the rest of the field with zeros, but writes no terminator when the name has
    // 128 characters or more. Null is stored as an empty name.
    strncpy(out, name ? name : "", NAME_BYTES);
}
bool SameName(const char* a, const char* b)
{
    return strncmp(a, b, NAME_BYTES) == 0;
}
// A board name as text: its first 128 bytes, without relying on a terminating zero.
std::string NameText(const char* name)
{
    return std::string(name, strnlen(name, NAME_BYTES));
}

// The returned pointer holds only until the next append to or removal from Boards.
LeaderboardEntry* FindBoard(const char* name)
{
    for (LeaderboardEntry& e : Boards)
        if (SameName(e.name, name)) return &e;
    return nullptr;
}

LeaderboardEntry* AppendBoard(const char* name, uint8_t createRequested)
{
    // The table grows 64 entries at a time, as it always has.
    if (Boards.size() == Boards.capacity()) Boards.reserve(Boards.capacity() + 64);
    // The new row starts zeroed, so found is 0 and the board counts as still being searched for.
    Boards.emplace_back();
    LeaderboardEntry& e = Boards.back();
    CopyName(e.name, name);
    e.createRequested = createRequested;
    return &e;
}

// Keeps out callbacks meant for another game. The upper 32 bits must be zero and the lower 32 must
// equal the app id. Without the utils interface the app id is taken as 0, so just a game id of 0
// matches.
bool GameIdMatches(uint64_t gameId)
{
    const SteamUtilsInterface* utils = Steam_UtilsApi();
    const uint32_t app = utils ? utils->GetAppID() : 0;
    return (gameId >> 32) == 0 && static_cast<uint32_t>(gameId) == app;
}

// Every call-result handler in flight, so that shutdown frees (and unregisters) them all.
class CPendingHandler;
// Handlers add and remove themselves through the base class. Whatever is still listed at shutdown
// is a call whose result has not arrived.
std::vector<CPendingHandler*> Pending;
class CPendingHandler
{
  public:
    CPendingHandler() { Pending.push_back(this); }
    // Virtual because shutdown deletes handlers through base pointers, which must also destroy the
    // call result held by the derived class.
    virtual ~CPendingHandler() { Pending.erase(std::find(Pending.begin(), Pending.end(), this)); }
    // A copy would not be in Pending, and its destructor would then erase an element that was not
    // found.
    CPendingHandler(const CPendingHandler&) = delete;
    CPendingHandler& operator=(const CPendingHandler&) = delete;
};

// Returns null once the record has left the list, so callers must expect a download to outlive its
// record.
HTTP_REQ_CONTEXT* FindRecord(int32_t id)
{
    for (HTTP_REQ_CONTEXT* r = AsyncList; r; r = r->m_pNext)
        if (r->m_id == id) return r;
    return nullptr;
}

// Ends a download that will get no result. The negative status makes LeaderboardScoresEvent build
// its failure map. A record that is already gone is ignored.
void FinishFailed(int32_t id)
{
    if (HTTP_REQ_CONTEXT* record = FindRecord(id))
    {
        record->m_status = -1;
        record->m_state = ASYNC_STATE_FINISHED;
    }
}

// Registers the three statistics callbacks for as long as the object lives. Deleting it is how
// shutdown stops listening.
class UserStatCallbacks
{
  public:
    UserStatCallbacks()
        : m_stored(this, &UserStatCallbacks::OnStored, STEAM_CB_USER_STATS_STORED),
          m_achievement(this, &UserStatCallbacks::OnAchievement, STEAM_CB_USER_ACHIEVEMENT_STORED),
          m_received(this, &UserStatCallbacks::OnReceived, STEAM_CB_USER_STATS_RECEIVED)
    {
    }
    void OnReceived(SteamUserStatsReceived* r)
    {
        if (!GameIdMatches(r->gameId)) return;
        if (r->result == 1)
        {
            DebugConsole->Output("Received stats and achievements from Steam\n");
            // From here on ReadyStats hands out the interface. A failed request leaves the flag as
            // it was.
            StatsReceived = true;
        }
        else
            DebugConsole->Output("RequestStats - failed: %d\n", r->result);
    }
    // Reports the outcome and changes no state: StorePending is settled earlier, by the return
    // value of StoreStats.
    void OnStored(SteamUserStatsStored* r)
    {
        if (!GameIdMatches(r->gameId)) return;
        if (r->result == 1)
            DebugConsole->Output("StoreStats - success\n");
        else if (r->result == 8)
            DebugConsole->Output("StoreStats - some failed to validate\n");
        else
            DebugConsole->Output("Error storing stats\n");
    }
    void OnAchievement(SteamUserAchievementStored* r)
    {
        if (!GameIdMatches(r->gameId)) return;
        DebugConsole->Output("achievement store SUCCESS\n");
    }

  private:
    CCallback<UserStatCallbacks, SteamUserStatsStored> m_stored;
    CCallback<UserStatCallbacks, SteamUserAchievementStored> m_achievement;
    CCallback<UserStatCallbacks, SteamUserStatsReceived> m_received;
};

// Owned here: made by Steam_UserStatsInit and deleted by SteamStats_Shutdown.
UserStatCallbacks* StatHolder = nullptr;

// Searches for one board, creating it if asked. The object stays alive through retries after an
// I/O failure and deletes itself on every other outcome.
class CLeaderboardFindHandler : public CPendingHandler
{
  public:
    CLeaderboardFindHandler(const char* name, bool create, int32_t sort, int32_t display)
        : m_result(STEAM_CB_LEADERBOARD_FIND_RESULT), m_create(create), m_sort(sort), m_display(display)
    {
        CopyName(m_name, name);
    }
    // Uses nothing but members, so OnResult can call it again to repeat the same search.
    void Issue()
    {
        const SteamUserStatsInterface* stats = Steam_StatsApi();
        const SteamCallHandle call = m_create ? stats->FindOrCreateLeaderboard(m_name, m_sort, m_display)
                                              : stats->FindLeaderboard(m_name);
        m_result.Set(call, this, &CLeaderboardFindHandler::OnResult);
    }
    // Defined further down because it needs SendQueued and DropQueued.
    void OnResult(SteamLeaderboardFindResult* r, bool ioFailure);

  private:
    // A copy of its own, since the result arrives after the caller's string may have gone.
    char m_name[NAME_BYTES];
    CCallResult<CLeaderboardFindHandler, SteamLeaderboardFindResult> m_result;
    bool m_create;
    int32_t m_sort;
    int32_t m_display;
};

// Fills the record of one download. It keeps the record's id rather than a pointer, because the
// record may be gone by the time the scores arrive.
class CLeaderboardDownloadHandler : public CPendingHandler
{
  public:
    explicit CLeaderboardDownloadHandler(int32_t id)
        : m_id(id), m_result(STEAM_CB_LEADERBOARD_SCORES_DOWNLOADED)
    {
    }
    void Issue(uint64_t board, int32_t kind, int32_t start, int32_t end)
    {
        m_result.Set(Steam_StatsApi()->DownloadLeaderboardEntries(board, kind, start, end), this,
                     &CLeaderboardDownloadHandler::OnResult);
    }
    void OnResult(SteamLeaderboardScoresDownloaded* r, bool ioFailure)
    {
        HTTP_REQ_CONTEXT* record = FindRecord(m_id);
        if (!record)
            DebugConsole->Output("ERROR: failed to identify context for leaderboard download result\n");
        else if (ioFailure)
        {
            record->m_status = -1;
            DebugConsole->Output("Download leaderboard scores: IO Failure\n");
        }
        else
        {
            const SteamUserStatsInterface* stats = Steam_StatsApi();
            // Any status that is not negative sends LeaderboardScoresEvent down its success path.
            record->m_status = 1;
            // A reported count of 250 is stored as 100 and a negative one as 0, so the loop below
            // stays inside the block.
            const int32_t count = std::clamp(r->count, 0, MAX_ENTRIES);
            uint8_t* block = record->m_pReceive;
            memcpy(block, &r->board, 8);
            memset(block + OFFSET_NAME, 0, NAME_BYTES);
            const char* name = stats->GetLeaderboardName(r->board);
            CopyName(reinterpret_cast<char*>(block + OFFSET_NAME), name);
            memcpy(block + OFFSET_COUNT, &count, 4);
            DebugConsole->Output("got scores for lb:%s %d entries\n",
                                 NameText(reinterpret_cast<char*>(block + OFFSET_NAME)).c_str(), count);
            for (int32_t i = 0; i < count; ++i)
            {
                // Zeroed for each entry, so a fetch that writes nothing stores zeros and not the
                // previous entry's values.
                SteamLeaderboardEntry entry{};
                stats->GetDownloadedLeaderboardEntry(r->entries, i, &entry, nullptr, 0);
                memcpy(block + OFFSET_ENTRIES + i * 32, &entry, 32);
            }
        }
        // Set last, when status and block are complete, because the finished state is what
        // releases the record to its event.
        if (record) record->m_state = ASYNC_STATE_FINISHED;
        delete this;
    }

  private:
    int32_t m_id;
    CCallResult<CLeaderboardDownloadHandler, SteamLeaderboardScoresDownloaded> m_result;
};

// Sends one score and keeps itself in use until the upload succeeds, when it deletes itself.
class CLeaderboardUploadHandler : public CPendingHandler
{
  public:
    CLeaderboardUploadHandler() : m_result(STEAM_CB_LEADERBOARD_SCORE_UPLOADED) {}
    void Issue(uint64_t board, int32_t score)
    {
        m_result.Set(Steam_StatsApi()->UploadLeaderboardScore(board, 1, score, nullptr, 0), this,
                     &CLeaderboardUploadHandler::OnResult);
    }
    void OnResult(SteamLeaderboardScoreUploaded* r, bool ioFailure)
    {
        const char* name = Steam_StatsApi()->GetLeaderboardName(r->board);
        // The name goes to a %s format, which must not be given null.
        if (!name) name = "";
        if (!ioFailure && r->success)
        {
            DebugConsole->Output("uploaded score %d to lb %s\n", r->score, name);
            delete this;
            return;
        }
        if (ioFailure)
            DebugConsole->Output("IO Error uploading score %d to \"%s\"\n", r->score, name);
        else
            DebugConsole->Output("Failed to upload score %d to \"%s\"\n", r->score, name);
        DebugConsole->Output("Retrying upload...\n");
        Issue(r->board, r->score);
    }

  private:
    CCallResult<CLeaderboardUploadHandler, SteamLeaderboardScoreUploaded> m_result;
};

// Starts each request that waited for this board and unlinks it, leaving the others in order. If
// A1, B1 and A2 were pushed, the queue is A2, B1, A1; for board A it starts A2, then A1, and B1
// stays.
void SendQueued(const LeaderboardEntry& board)
{
    // Points at the pointer that leads to the current node, so removing the head needs no case of
    // its own.
    LeaderboardRequest** link = &Queue;
    while (*link)
    {
        LeaderboardRequest* q = *link;
        if (!SameName(q->name, board.name))
        {
            // Moves on only past a node that is kept. After a removal *link already leads to the
            // next node.
            link = &q->next;
            continue;
        }
        *link = q->next;
        if (q->upload)
        {
            const char* name = Steam_StatsApi()->GetLeaderboardName(board.handle);
            DebugConsole->Output("Sending queued LB post: %s, %d \n", name ? name : "", q->score);
            (new CLeaderboardUploadHandler())->Issue(board.handle, q->score);
        }
        else
        {
            DebugConsole->Output("Sending queued LB get: %s, %d, %d, %d, %d \n", NameText(q->name).c_str(),
                                 q->recordId, q->kind, q->start, q->end);
            (new CLeaderboardDownloadHandler(q->recordId))->Issue(board.handle, q->kind, q->start, q->end);
        }
        // The handler was given the values it needs, so the request can go while the call is still
        // running.
        delete q;
    }
}

// The counterpart of SendQueued for a board that does not exist: the same walk, but the requests
// are discarded.
void DropQueued(const char* name)
{
    LeaderboardRequest** link = &Queue;
    while (*link)
    {
        LeaderboardRequest* q = *link;
        if (!SameName(q->name, name))
        {
            link = &q->next;
            continue;
        }
        *link = q->next;
        // A download has handed its id to the script, so its record must still finish. An upload
        // has no record and just disappears.
        if (!q->upload) FinishFailed(q->recordId);
        delete q;
    }
}

void CLeaderboardFindHandler::OnResult(SteamLeaderboardFindResult* r, bool ioFailure)
{
    // Looked up by name because Boards may have grown or shrunk since the search was issued.
    LeaderboardEntry* board = FindBoard(m_name);
    const std::string name = NameText(m_name);
    // A plain lookup and a create can search for one name at the same time. If one of them fails
    // first it removes the row, and the other arrives here.
    if (!board)
    {
        DebugConsole->Output("ERROR: failed to find entry for leaderboard: %s\n", name.c_str());
        delete this;
        return;
    }
    // Tested before found is read. The row and its queued requests stay in place for the repeated
    // search.
    if (ioFailure)
    {
        DebugConsole->Output("IO Error finding leaderboard \"%s\" - retrying\n", name.c_str());
        Issue();
        return;
    }
    if (!r->found)
    {
        DebugConsole->Output("Failed to find leaderboard \"%s\"\n", name.c_str());
        DropQueued(m_name);
        // The last row fills the gap, since row order has no meaning: removing row 0 of three
        // copies row 2 into it and drops the end. Without the row, a later lookup starts a new
        // search.
        const size_t index = static_cast<size_t>(board - Boards.data());
        if (Boards.size() > 1) Boards[index] = Boards.back();
        Boards.pop_back();
        delete this;
        return;
    }
    DebugConsole->Output("found leaderboard: %s\n", name.c_str());
    board->handle = r->board;
    // With this set, later uploads and downloads use the handle directly and no longer join the
    // queue.
    board->found = 1;
    SendQueued(*board);
    delete this;
}

// Takes ownership of the request.
void Push(LeaderboardRequest* q)
{
    q->next = Queue;
    Queue = q;
}

// Escapes every '"' and '\' of a persona name.
void AppendEscaped(std::string* out, const char* name)
{
    for (const char* p = name ? name : ""; *p; ++p)
    {
        // A backslash goes in front, so a"b becomes a\"b and the name cannot end its JSON string
        // early.
        if (*p == '"' || *p == '\\') out->push_back('\\');
        out->push_back(*p);
    }
}

// Turns a finished download into the map the script receives. On failure the status is -1 with no
// entries; otherwise it is 0 and the entries are JSON text.
int32_t LeaderboardScoresEvent(HTTP_REQ_CONTEXT* record, void*, int32_t* eventSlot)
{
    if (record->m_status < 0 || !record->m_pReceive)
    {
        *eventSlot = CreateDsMap(5, "id", double(record->m_id), nullptr, "status", -1.0, nullptr, "lb_name",
                                 0.0, nullptr, "num_entries", 0.0, nullptr, "entries", 0.0, nullptr);
        return STEAM_LEADERBOARD_EVENT;
    }
    const uint8_t* block = record->m_pReceive;
    int32_t count = 0;
    // Copied as bytes because the block is plain memory with no typed object in it.
    memcpy(&count, block + OFFSET_COUNT, 4);
    count = std::clamp(count, 0, MAX_ENTRIES);
    const std::string boardName = NameText(reinterpret_cast<const char*>(block + OFFSET_NAME));
    const SteamFriendsInterface* friends = Steam_FriendsApi();
    std::string text = "{\n\"entries\": [\n";
    // An estimate that saves reallocations, not a limit: ten entries reserve 4096 bytes, and
    // longer names still fit.
    text.reserve(size_t(count) * 384 + 256);
    std::string escaped;
    for (int32_t i = 0; i < count; ++i)
    {
        SteamLeaderboardEntry entry;
        memcpy(&entry, block + OFFSET_ENTRIES + i * 32, 32);
        escaped.clear();
        // Names are asked for now, not at download time. Without the friends interface they come
        // out empty.
        AppendEscaped(&escaped, friends ? friends->GetFriendPersonaName(entry.user) : "");
        text += "{ \"name\":\"";
        text += escaped;
        text += "\" , \"score\":" + std::to_string(entry.score) +
                " , \"rank\":" + std::to_string(entry.globalRank) + " }";
        // JSON allows no comma after the last entry.
        text += i + 1 < count ? ",\n" : "\n";
    }
    text += "]}";
    *eventSlot =
        CreateDsMap(5, "id", double(record->m_id), nullptr, "status", 0.0, nullptr, "lb_name", 0.0,
                    boardName.c_str(), "num_entries", double(count), nullptr, "entries", 0.0, text.c_str());
    return STEAM_LEADERBOARD_EVENT;
}

// The statistics interface, only once the statistics have arrived.
const SteamUserStatsInterface* ReadyStats()
{
    return StatsReceived ? Steam_StatsApi() : nullptr;
}

int Changed(bool ok)
{
    // A failed change does not clear the flag, since an earlier change may still be waiting.
    if (ok) StorePending = true;
    return ok ? 1 : 0;
}
} // namespace

// The callbacks are registered before the statistics are requested, so the answer finds its
// receiver.
void Steam_UserStatsInit()
{
    StatHolder = new UserStatCallbacks();
    Boards.clear();
    Boards.reserve(64);
    StatsReceived = false;
    StorePending = false;
    if (const SteamUserStatsInterface* stats = Steam_StatsApi()) stats->RequestCurrentStats();
}

// Does nothing until statistics have arrived and something changed. If StoreStats refuses, the
// flag stays set and a later call tries again.
void SteamStats_ProcessStore()
{
    if (!StatsReceived || !StorePending) return;
    DebugConsole->Output("StoreStats called\n");
    const SteamUserStatsInterface* stats = Steam_StatsApi();
    if (stats && stats->StoreStats()) StorePending = false;
}

void SteamStats_Shutdown()
{
    delete StatHolder;
    StatHolder = nullptr;
    // Ends because each destructor takes its handler out of Pending. Deleting from the back keeps
    // that erase cheap.
    while (!Pending.empty())
        delete Pending.back();
    // Swapping with an empty vector frees the memory as well, which clear would not do.
    std::vector<LeaderboardEntry>().swap(Boards);
    while (Queue)
    {
        LeaderboardRequest* q = Queue;
        Queue = q->next;
        delete q;
    }
    StatsReceived = false;
    StorePending = false;
}

int Steam_SetAchievement(const char* name)
{
    const SteamUserStatsInterface* s = ReadyStats();
    return s ? Changed(s->SetAchievement(name)) : 0;
}

int Steam_ClearAchievement(const char* name)
{
    const SteamUserStatsInterface* s = ReadyStats();
    return s ? Changed(s->ClearAchievement(name)) : 0;
}

int Steam_GetAchievement(const char* name)
{
    const SteamUserStatsInterface* s = ReadyStats();
    bool achieved = false;
    // Gives 1 only if the statistics are there, the read succeeds and the achievement is set.
    return s && s->GetAchievement(name, &achieved) && achieved ? 1 : 0;
}

int Steam_SetStatInt(const char* name, int32_t value)
{
    const SteamUserStatsInterface* s = ReadyStats();
    return s ? Changed(s->SetStatInt(name, value)) : 0;
}

int Steam_SetStatFloat(const char* name, double value)
{
    const SteamUserStatsInterface* s = ReadyStats();
    // Steam keeps float statistics in single precision, so a value such as 0.1 is stored rounded.
    return s ? Changed(s->SetStatFloat(name, static_cast<float>(value))) : 0;
}

int Steam_SetStatAvgRate(const char* name, double count, double length)
{
    const SteamUserStatsInterface* s = ReadyStats();
    return s ? Changed(s->UpdateAvgRateStat(name, static_cast<float>(count), length)) : 0;
}

double Steam_GetStatInt(const char* name)
{
    const SteamUserStatsInterface* s = ReadyStats();
    int32_t value = 0;
    // 0 also stands for a failed read or statistics that have not arrived, so it cannot be told
    // from a real 0.
    return s && s->GetStatInt(name, &value) ? value : 0;
}

double Steam_GetStatFloat(const char* name)
{
    const SteamUserStatsInterface* s = ReadyStats();
    float value = 0;
    return s && s->GetStatFloat(name, &value) ? value : 0;
}

double Steam_GetStatAvgRate(const char* name)
{
    return Steam_GetStatFloat(name);
}

// Resets statistics but leaves achievements. The return value 1 means the call was made; a store
// is scheduled only if it succeeded.
int Steam_ResetAllStats()
{
    const SteamUserStatsInterface* s = ReadyStats();
    if (!s) return 0;
    Changed(s->ResetAllStats(false));
    return 1;
}

int Steam_ResetAllStatsAndAchievements()
{
    const SteamUserStatsInterface* s = ReadyStats();
    if (!s) return 0;
    Changed(s->ResetAllStats(true));
    return 1;
}

int Steam_StatsReady()
{
    return StatsReceived ? 1 : 0;
}

// Gives the handle if the board is known. On false the handle is left untouched and a search is
// running, so callers queue their request under the same name.
bool Steam_LeaderboardLookup(const char* name, uint64_t* handle)
{
    if (LeaderboardEntry* board = FindBoard(name))
    {
        // A search is already under way, so no second one is started.
        if (!board->found) return false;
        *handle = board->handle;
        return true;
    }
    // The row has to exist before the result arrives, because the find handler looks it up by
    // name.
    AppendBoard(name, 0);
    (new CLeaderboardFindHandler(name, false, 0, 0))->Issue();
    return false;
}

int Steam_CreateLeaderboard(const char* name, int32_t sort, int32_t display)
{
    if (!Steam_LoggedOn())
    {
        DebugConsole->Output("Create leaderboard failed: must be logged on\n");
        return 0;
    }
    LeaderboardEntry* board = FindBoard(name);
    // Nothing to do if the board is known or being created. A row left by a plain lookup does not
    // count, since that search would not create the board.
    if (board && (board->found || board->createRequested)) return 1;
    if (board)
        board->createRequested = 1;
    else
        AppendBoard(name, 1);
    (new CLeaderboardFindHandler(name, true, sort, display))->Issue();
    return 1;
}

// 1 means the score was sent or queued, not that it has been stored.
int Steam_UploadScore(const char* name, int32_t score)
{
    if (!Steam_LoggedOn())
    {
        DebugConsole->Output("Upload score failed: must be logged on\n");
        return 0;
    }
    uint64_t handle = 0;
    if (Steam_LeaderboardLookup(name, &handle))
    {
        (new CLeaderboardUploadHandler())->Issue(handle, score);
        return 1;
    }
    LeaderboardRequest* q = new LeaderboardRequest();
    CopyName(q->name, name);
    q->upload = 1;
    q->score = score;
    Push(q);
    return 1;
}

// Returns the id that the later event carries, or -1 when not logged on.
int Steam_DownloadScores(const char* name, int32_t kind, int32_t start, int32_t end)
{
    if (!Steam_LoggedOn())
    {
        DebugConsole->Output("Download scores failed: must be logged on\n");
        return -1;
    }
    HTTP_REQ_CONTEXT* record =
        new HTTP_REQ_CONTEXT(nullptr, RECORD_BYTES, LeaderboardScoresEvent, nullptr, nullptr);
    // Kept apart from the pointer, because handlers and queued requests find the record by this
    // id.
    const int32_t id = record->m_id;
    uint64_t handle = 0;
    if (Steam_LeaderboardLookup(name, &handle))
    {
        (new CLeaderboardDownloadHandler(id))->Issue(handle, kind, start, end);
        return id;
    }
    // The upload field stays 0, which marks the request as a download.
    LeaderboardRequest* q = new LeaderboardRequest();
    CopyName(q->name, name);
    q->kind = kind;
    q->start = start;
    q->end = end;
    q->recordId = id;
    Push(q);
    return id;
}
