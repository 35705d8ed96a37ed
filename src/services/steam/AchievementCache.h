// The achievement cache: a queue of achievement and score requests waiting for the platform's
// achievement service, kept in "<player>achievementcache.dat" in the save area as a bare run
// of records (kind: int32 LE, name: bytes and a zero, value: 32 bits LE). The file is replaced
// whole (a fresh file renamed over the old one), never while it is being read back in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The platform operations the queue uses; by default the service platform's (no service
// here: never available, nothing sends).
struct AchievementCachePlatform
{
    const char* (*playerName)() = nullptr;
    bool (*available)() = nullptr;
    void (*sendInt)(int32_t kind, const char* name, int32_t value) = nullptr;
    void (*sendFloat)(int32_t kind, const char* name, float value) = nullptr;
};
void AchievementCache_SetPlatform(const AchievementCachePlatform& platform);
void AchievementCache_UseDefaultPlatform();

enum AchievementCacheState
{
    ACHIEVEMENT_CACHE_IDLE = 0,
    ACHIEVEMENT_CACHE_SENDING = 1,
    ACHIEVEMENT_CACHE_SENT = 2,
    ACHIEVEMENT_CACHE_FAILED = 3,
    ACHIEVEMENT_CACHE_WAITING = 4,
};

// The queue holds at most this many requests.
constexpr int ACHIEVEMENT_CACHE_LIMIT = 2049;
constexpr int ACHIEVEMENT_CACHE_WAIT_STEPS = 600;

struct AchievementCacheEntry
{
    int32_t kind;
    std::string name;
    uint32_t value; // an integer for kind 1, float bits for kinds 2 and 3
};

// Empties the queue and the state machine (start-up).
void AchievementCache_Reset();
void AchievementCache_Load();
void AchievementCache_Add(int32_t kind, const char* name, uint32_t value);
void AchievementCache_Save();
void AchievementCache_Step();
void AchievementCache_SetState(int state);

// The records of a cache file in order; reading stops at the first record that runs past
// the end, keeping those before it.
std::vector<AchievementCacheEntry> AchievementCache_Parse(const uint8_t* bytes, size_t size);
std::vector<uint8_t> AchievementCache_Encode(const std::vector<AchievementCacheEntry>& entries);

// For tests and the online-service step.
const std::vector<AchievementCacheEntry>& AchievementCache_Entries();
int AchievementCache_State();
std::string AchievementCache_FileName();
