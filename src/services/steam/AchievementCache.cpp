/*
 * Queues achievement and score requests, mirrors them to a save file, and sends them one at a
 * time. AchievementCache_Add appends to the queue and saves; AchievementCache_Step takes the head,
 * hands it to a platform hook, and then stays in the sending state until AchievementCache_SetState
 * reports an outcome. Success removes the head, while failure moves it to the back and starts a
 * wait. Saving and loading call each other: the first save merges in the file's older requests,
 * and the Loading flag stops the appends made during that merge from saving again.
 */
#include "services/steam/AchievementCache.h"

#include "base/MemoryManager.h"
#include "data/file/LoadSave.h"
#include "services/ServicePlatform.h"

#include <cstring>
#include <mutex>

namespace
{
// A vector keeps the queue: requests leave only from the front, so the current entry is
// always the head while it is being sent.
std::vector<AchievementCacheEntry> Queue;
bool Changed = false;
// While this is set, AchievementCache_Save returns at once, so Append can be used to refill the
// queue without writing the file for each entry.
bool Loading = false;
// Set once the file has been looked for. The save area may not be known yet when start-up
// first asks (the module table runs before the header is read); until it has been looked
// for, the file is never written, so requests kept in it are not lost to an empty queue.
bool FileLookedFor = false;
int State = ACHIEVEMENT_CACHE_IDLE;
// Marks that the head has been picked for sending; a failure report moves the head only when this
// is set.
bool HasCurrent = false;
int Wait = 0;
std::mutex CacheLock; // "comsachievementcache"
AchievementCachePlatform Platform;

const char* DefaultPlayerName()
{
    return ServicePlatform_GetPlayerName();
}

const char* PlayerName()
{
    // A missing hook gives null, which becomes an empty file name and turns both loading and
    // saving off.
    return Platform.playerName ? Platform.playerName() : nullptr;
}

void Append(int32_t kind, const std::string& name, uint32_t value)
{
    // Once the limit of 2049 is reached, a new request is dropped and the queued ones are kept.
    if (Queue.size() >= size_t(ACHIEVEMENT_CACHE_LIMIT)) return;
    Queue.push_back({kind, name, value});
    Changed = true;
    AchievementCache_Save();
}

void RemoveHead()
{
    if (!Queue.empty()) Queue.erase(Queue.begin());
    HasCurrent = false;
    Changed = true;
    AchievementCache_Save();
}

void Send(const AchievementCacheEntry& e)
{
    if (e.kind == 1)
    {
        if (Platform.sendInt) Platform.sendInt(e.kind, e.name.c_str(), static_cast<int32_t>(e.value));
    }
    else if (Platform.sendFloat)
    {
        float f;
        // The stored bits are copied, not converted: 0x3FC00000 is sent as 1.5.
        memcpy(&f, &e.value, 4);
        Platform.sendFloat(e.kind, e.name.c_str(), f);
    }
}

uint32_t ReadLE(const uint8_t* p)
{
    // Each byte is widened before shifting, so the top one cannot overflow a signed int. Bytes 01
    // 02 00 00 give 513.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void WriteLE(std::vector<uint8_t>* out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out->push_back(uint8_t(v >> (8 * i)));
}
} // namespace

void AchievementCache_SetPlatform(const AchievementCachePlatform& platform)
{
    Platform = platform;
}

void AchievementCache_UseDefaultPlatform()
{
    Platform = AchievementCachePlatform{};
    Platform.playerName = DefaultPlayerName;
    Platform.available = ServicePlatform_AchievementsAvailable;
}

void AchievementCache_Reset()
{
    // Hooks already installed survive a reset; the defaults go in only when there is no playerName
    // hook.
    if (!Platform.playerName) AchievementCache_UseDefaultPlatform();
    Queue.clear();
    Changed = false;
    Loading = false;
    FileLookedFor = false;
    State = ACHIEVEMENT_CACHE_IDLE;
    HasCurrent = false;
    Wait = 0;
}

std::string AchievementCache_FileName()
{
    const char* player = PlayerName();
    return player ? std::string(player) + "achievementcache.dat" : std::string();
}

std::vector<AchievementCacheEntry> AchievementCache_Parse(const uint8_t* bytes, size_t size)
{
    std::vector<AchievementCacheEntry> out;
    size_t at = 0;
    while (at < size && out.size() < size_t(ACHIEVEMENT_CACHE_LIMIT))
    {
        // The loop condition keeps at below size, so this subtraction cannot wrap.
        if (size - at < 4) break;
        const int32_t kind = static_cast<int32_t>(ReadLE(bytes + at));
        const uint8_t* name = bytes + at + 4;
        const void* end = memchr(name, 0, size - at - 4);
        if (!end) break;
        const size_t length = static_cast<const uint8_t*>(end) - name;
        // For kind 1, name "win" and value 5 at offset 0, length is 3, the value starts at 8 and
        // the next record at 12.
        const size_t valueAt = at + 4 + length + 1;
        if (size - valueAt < 4) break;
        out.push_back(
            {kind, std::string(reinterpret_cast<const char*>(name), length), ReadLE(bytes + valueAt)});
        at = valueAt + 4;
    }
    return out;
}

std::vector<uint8_t> AchievementCache_Encode(const std::vector<AchievementCacheEntry>& entries)
{
    size_t total = 0;
    for (const AchievementCacheEntry& e : entries)
        total += e.name.size() + 9;
    std::vector<uint8_t> out;
    out.reserve(total);
    for (const AchievementCacheEntry& e : entries)
    {
        WriteLE(&out, static_cast<uint32_t>(e.kind));
        out.insert(out.end(), e.name.begin(), e.name.end());
        out.push_back(0);
        WriteLE(&out, e.value);
    }
    return out;
}

void AchievementCache_Load()
{
    // Loading into a queue that has entries would add the file's requests a second time.
    if (!Queue.empty()) return;
    const std::string file = AchievementCache_FileName();
    if (file.empty() || LoadSave_SaveDirectory().empty()) return;
    // Set before the read, so a file that does not exist also counts as looked for and later saves
    // may create it.
    FileLookedFor = true;
    int size = 0;
    uint8_t* bytes = LoadSave_ReadSaveFile(file.c_str(), &size);
    if (!bytes) return;
    Loading = true;
    for (const AchievementCacheEntry& e : AchievementCache_Parse(bytes, size_t(size)))
        Append(e.kind, e.name, e.value);
    Loading = false;
    MEM_FREE(bytes);
}

void AchievementCache_Add(int32_t kind, const char* name, uint32_t value)
{
    // Older requests in the file are brought in first, so the new one lands behind them.
    if (Queue.empty()) AchievementCache_Load();
    Append(kind, name ? name : "", value);
}

void AchievementCache_Save()
{
    // A file being read back in is not rewritten part-way through.
    if (Loading) return;
    Changed = false;
    const std::string file = AchievementCache_FileName();
    if (file.empty()) return;
    if (!FileLookedFor)
    {
        // The file's requests are the older ones: they go before those made meanwhile.
        std::vector<AchievementCacheEntry> made;
        // The queue is set aside because AchievementCache_Load does nothing unless it is empty.
        // With A and B in the file and C made meanwhile, the result is A, B, C. If the file still
        // cannot be looked for, the second swap puts C back and nothing is written.
        made.swap(Queue);
        AchievementCache_Load();
        if (!FileLookedFor)
        {
            made.swap(Queue);
            return;
        }
        // Append calls AchievementCache_Save, so without this flag each re-added entry would write
        // the file.
        Loading = true;
        for (const AchievementCacheEntry& e : made)
            Append(e.kind, e.name, e.value);
        Loading = false;
    }
    const std::vector<uint8_t> bytes = AchievementCache_Encode(Queue);
    // A failed write leaves the old file in place.
    LoadSave_WriteSaveFile(file.c_str(), bytes.data(), static_cast<int>(bytes.size()));
}

void AchievementCache_Step()
{
    // An unavailable service or an empty queue freezes the whole machine, including the countdown
    // in the waiting state.
    if (!Platform.available || !Platform.available() || Queue.empty()) return;
    // A std::mutex must not be locked twice by one thread, so RemoveHead and
    // AchievementCache_Save, which run under it, must not take it.
    std::lock_guard<std::mutex> hold(CacheLock);
    switch (State)
    {
    case ACHIEVEMENT_CACHE_IDLE:
    {
        HasCurrent = true;
        // The state changes before the hook runs, so a hook that reports its outcome at once
        // through AchievementCache_SetState is not overwritten.
        State = ACHIEVEMENT_CACHE_SENDING;
        const AchievementCacheEntry head = Queue.front();
        if (head.kind >= 1 && head.kind <= 3)
            Send(head);
        else
        {
            // A kind outside 1 to 3 has no sender, so it is discarded rather than left blocking
            // the head.
            RemoveHead();
            Wait = ACHIEVEMENT_CACHE_WAIT_STEPS;
            State = ACHIEVEMENT_CACHE_WAITING;
        }
        break;
    }
    case ACHIEVEMENT_CACHE_SENDING:
        break;
    case ACHIEVEMENT_CACHE_SENT:
        RemoveHead();
        State = ACHIEVEMENT_CACHE_IDLE;
        break;
    case ACHIEVEMENT_CACHE_FAILED:
    {
        Wait = ACHIEVEMENT_CACHE_WAIT_STEPS;
        State = ACHIEVEMENT_CACHE_WAITING;
        if (HasCurrent && !Queue.empty())
        {
            // With A, B, C queued and A failing, the order becomes B, C, A, so one bad request
            // does not hold up the others.
            AchievementCacheEntry moved = Queue.front();
            Queue.erase(Queue.begin());
            Queue.push_back(std::move(moved));
            Changed = true;
            AchievementCache_Save();
        }
        HasCurrent = false;
        break;
    }
    case ACHIEVEMENT_CACHE_WAITING:
        // A wait of 600 takes 600 steps to reach 0, one more to become idle, and the next step
        // sends.
        if (Wait > 0)
            --Wait;
        else
            State = ACHIEVEMENT_CACHE_IDLE;
        break;
    default:
        break;
    }
}

void AchievementCache_SetState(int state)
{
    // The value is stored unchecked; one outside the enum makes AchievementCache_Step do nothing
    // until another state is set.
    State = state;
}

const std::vector<AchievementCacheEntry>& AchievementCache_Entries()
{
    return Queue;
}

int AchievementCache_State()
{
    return State;
}
