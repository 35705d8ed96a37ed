/* A stand-in for the Steam client library: the same exports as the real interface
 * (services/steam/SteamClientApi.h) over a small in-memory client, plus FakeSteam_* controls
 * the tests use to post callbacks, complete call results and read what the runner asked for.
 * Built with FAKE_STEAM_PARTIAL it lacks SteamAPI_UnregisterCallResult. */
#include "services/steam/SteamClientApi.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Default visibility keeps these symbols findable by name even if the library is built with hidden
   visibility. The static functions below are reached through the interface tables instead. */
#define EXPORT __attribute__((visibility("default")))
/* Bounds the callback, call and delivery tables alike. A registration or record that finds its
   table full is dropped without any report. */
#define MAX_ITEMS 256

/* A holder listening for one callback id. Several holders may share an id, and a posted record
   goes to each of them. */
typedef struct
{
    SteamCallbackHolder* holder;
    int32_t id;
} Registration;

/* A holder waiting for one call. Unlike a Registration it is used up by the first delivery. */
typedef struct
{
    SteamCallbackHolder* holder;
    SteamCallHandle call;
} CallRegistration;

/* One queued record of either kind: isCall 0 is matched by id, isCall 1 by call, and only the
   latter uses ioFailure. */
typedef struct
{
    int isCall;
    int32_t id;
    SteamCallHandle call;
    int ioFailure;
    /* Aligned to 8 so that a handler can read the bytes as a struct with 64-bit fields.
       FakeSteam_Post and FakeSteam_Complete check record sizes against the 256. */
    _Alignas(8) unsigned char data[256];
} Delivery;

/* A slot counts as free when data is NULL, whatever name and size still hold. */
typedef struct
{
    char name[64];
    char* data;
    int32_t size;
} CloudFile;

/* One entry serves as integer stat, float stat and achievement at once. The three values are
   independent, so writing one leaves the others alone. */
typedef struct
{
    char name[64];
    int32_t intValue;
    float floatValue;
    int achieved;
} Stat;

/* The whole state of the client. It is all zero at load, so SteamAPI_Init reports failure and no
   user is logged on until FakeSteam_Reset or the setters change that. */
static struct
{
    int initResult, loggedOn, overlayEnabled;
    uint32_t appId;
    char persona[256];
    char friendName[256];
    Registration callbacks[MAX_ITEMS];
    int callbackCount;
    CallRegistration calls[MAX_ITEMS];
    int callCount;
    Delivery deliveries[MAX_ITEMS];
    int deliveryCount;
    /* nextCall holds the handle issued last, not the coming one, because NewCall increments before
       use. */
    SteamCallHandle nextCall, lastCall;
    CloudFile files[16];
    int storeResult;
    Stat stats[32];
    int statCount;
    int entryCount;
    char boardNames[8][128];
    char log[8192];
} S;

/* Declared separately because GCC does not accept an attribute placed after the parameter list of
   a function definition. */
static void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
#include <stdarg.h>
static void Log(const char* format, ...)
{
    /* vsnprintf always terminates the text, so used stays below the buffer size. Once the log
       holds 8191 characters, only one byte remains and further entries vanish. */
    size_t used = strlen(S.log);
    va_list ap;
    va_start(ap, format);
    vsnprintf(S.log + used, sizeof S.log - used, format, ap);
    va_end(ap);
}

/* Handles run 1, 2, 3 after a reset, so 0 can stand for no call yet. A test picks the handle up
   with FakeSteam_LastCall and answers it with FakeSteam_Complete. */
static SteamCallHandle NewCall(void)
{
    S.lastCall = ++S.nextCall;
    return S.lastCall;
}

static CloudFile* FindFile(const char* name)
{
    for (int i = 0; i < 16; ++i)
        if (S.files[i].data && strcmp(S.files[i].name, name) == 0) return &S.files[i];
    return NULL;
}

/* Returns a pointer into S.stats for changing in place. Only FakeSteam_DefineStat passes create;
   the interface functions pass 0, so a name that was not defined makes them return false. */
static Stat* FindStat(const char* name, int create)
{
    for (int i = 0; i < S.statCount; ++i)
        if (strcmp(S.stats[i].name, name) == 0) return &S.stats[i];
    if (!create || S.statCount == 32) return NULL;
    Stat* s = &S.stats[S.statCount++];
    memset(s, 0, sizeof *s);
    snprintf(s->name, sizeof s->name, "%s", name);
    return s;
}

/* ---- controls ---- */

EXPORT void FakeSteam_Reset(void)
{
    /* The buffers must go before the memset, which wipes the only pointers to them. Unused slots
       hold NULL, which free ignores. */
    for (int i = 0; i < 16; ++i)
        free(S.files[i].data);
    /* Also forgets registrations and queued deliveries and restarts the call handles at 1. The
       holders themselves are not touched, so their registered flag stays as it was. */
    memset(&S, 0, sizeof S);
    S.initResult = 1;
    S.loggedOn = 1;
    S.overlayEnabled = 1;
    S.appId = 480;
    S.storeResult = 1;
    snprintf(S.persona, sizeof S.persona, "%s", "Tester");
}
EXPORT void FakeSteam_SetInitResult(int ok)
{
    S.initResult = ok;
}
EXPORT void FakeSteam_SetLoggedOn(int on)
{
    S.loggedOn = on;
}
EXPORT void FakeSteam_SetPersonaName(const char* name)
{
    snprintf(S.persona, sizeof S.persona, "%s", name);
}
EXPORT void FakeSteam_SetFriendName(const char* name)
{
    snprintf(S.friendName, sizeof S.friendName, "%s", name);
}
EXPORT void FakeSteam_SetStoreResult(int ok)
{
    S.storeResult = ok;
}
/* Makes indexes 0 to count - 1 readable through GetDownloadedLeaderboardEntry. */
EXPORT void FakeSteam_SetEntryCount(int count)
{
    S.entryCount = count;
}
EXPORT void FakeSteam_NameBoard(SteamLeaderboardHandle board, const char* name)
{
    if (board < 8) snprintf(S.boardNames[board], 128, "%s", name);
}
/* Creates the stat, or overwrites only the integer value of one that exists. Achievements live in
   the same table and need this call too before they can be set. */
EXPORT void FakeSteam_DefineStat(const char* name, int32_t value)
{
    FindStat(name, 1)->intValue = value;
}
EXPORT SteamCallHandle FakeSteam_LastCall(void)
{
    return S.lastCall;
}
/* Returns the live buffer: later calls append to it and FakeSteam_ClearLog empties it, so copy the
   text to keep it. */
EXPORT const char* FakeSteam_Log(void)
{
    return S.log;
}
EXPORT void FakeSteam_ClearLog(void)
{
    /* Ending the text at its first byte is enough, because Log finds its place with strlen. */
    S.log[0] = '\0';
}
/* Counts lasting callbacks and pending call results together, so it also falls by one when a call
   result is delivered. */
EXPORT int FakeSteam_RegisteredCount(void)
{
    return S.callbackCount + S.callCount;
}

/* Queues a callback record for the next SteamAPI_RunCallbacks. */
EXPORT void FakeSteam_Post(int32_t id, const void* record, int size)
{
    if (S.deliveryCount == MAX_ITEMS || size > 256) return;
    Delivery* d = &S.deliveries[S.deliveryCount++];
    /* Clears what an earlier record left in this slot: bytes past size read as zero, and isCall
       becomes 0, which marks a callback. */
    memset(d, 0, sizeof *d);
    d->id = id;
    memcpy(d->data, record, (size_t)size);
}
/* Queues the result of a call for the next SteamAPI_RunCallbacks. */
EXPORT void FakeSteam_Complete(SteamCallHandle call, const void* record, int size, int ioFailure)
{
    if (S.deliveryCount == MAX_ITEMS || size > 256) return;
    Delivery* d = &S.deliveries[S.deliveryCount++];
    memset(d, 0, sizeof *d);
    /* The holder is looked up only during SteamAPI_RunCallbacks, so a result may be queued before
       its holder registers. If none is waiting by then, the result is lost. */
    d->isCall = 1;
    d->call = call;
    d->ioFailure = ioFailure;
    memcpy(d->data, record, (size_t)size);
}

/* ---- the exports ---- */

EXPORT bool SteamAPI_Init(void)
{
    Log("Init;");
    return S.initResult;
}

/* Hands out the queued records in the order they were posted, callbacks and call results mixed. */
EXPORT void SteamAPI_RunCallbacks(void)
{
    /* Works on a copy with the queue already emptied, so a record posted from inside a handler
       waits for the next run and cannot overwrite one still to be delivered. */
    Delivery batch[MAX_ITEMS];
    const int n = S.deliveryCount;
    memcpy(batch, S.deliveries, sizeof(Delivery) * (size_t)n);
    S.deliveryCount = 0;
    for (int i = 0; i < n; ++i)
    {
        Delivery* d = &batch[i];
        if (!d->isCall)
        {
            /* The count is read again on each pass, so a holder that a handler registers for the
               same id still receives this record. */
            for (int k = 0; k < S.callbackCount; ++k)
                if (S.callbacks[k].id == d->id)
                    S.callbacks[k].holder->ops->run(S.callbacks[k].holder, d->data);
            continue;
        }
        for (int k = 0; k < S.callCount; ++k)
        {
            if (S.calls[k].call != d->call) continue;
            /* The registration is removed before the handler runs, so the handler can register
               again without being hit twice. The holder is saved first because the last entry
               overwrites its slot: with A, B, C waiting and A answered, the table becomes C, B. */
            SteamCallbackHolder* holder = S.calls[k].holder;
            S.calls[k] = S.calls[--S.callCount];
            holder->ops->runResult(holder, d->data, d->ioFailure, d->call);
            /* One result goes to one holder, even if another waits for the same handle. */
            break;
        }
    }
}

/* Frees only the cloud files. Registrations, stats and the log survive, so a test can still
   inspect them afterwards. */
EXPORT void SteamAPI_Shutdown(void)
{
    Log("Shutdown;");
    for (int i = 0; i < 16; ++i)
    {
        free(S.files[i].data);
        /* Marks the slot free and keeps a later FakeSteam_Reset from freeing the buffer twice. */
        S.files[i].data = NULL;
    }
}

EXPORT void SteamAPI_RegisterCallback(SteamCallbackHolder* holder, int32_t id)
{
    /* Returns before the flag is set, so a holder that found no room is not marked as registered. */
    if (S.callbackCount == MAX_ITEMS) return;
    holder->flags |= STEAM_HOLDER_REGISTERED;
    S.callbacks[S.callbackCount].holder = holder;
    S.callbacks[S.callbackCount++].id = id;
}

/* Clears the flag even if the holder is not in the table, and removes only its first entry. */
EXPORT void SteamAPI_UnregisterCallback(SteamCallbackHolder* holder)
{
    holder->flags &= (uint8_t)~STEAM_HOLDER_REGISTERED;
    for (int k = 0; k < S.callbackCount; ++k)
        if (S.callbacks[k].holder == holder)
        {
            /* Shifts the tail down instead of swapping, so the remaining holders are still called
               in registration order. Removing entry 1 of 5 moves 3 entries. */
            memmove(&S.callbacks[k], &S.callbacks[k + 1],
                    sizeof(Registration) * (size_t)(S.callbackCount - k - 1));
            --S.callbackCount;
            return;
        }
}

EXPORT void SteamAPI_RegisterCallResult(SteamCallbackHolder* holder, SteamCallHandle call)
{
    if (S.callCount == MAX_ITEMS) return;
    S.calls[S.callCount].holder = holder;
    S.calls[S.callCount++].call = call;
}

#ifndef FAKE_STEAM_PARTIAL
/* Holder and handle must both match. For a result already delivered this does nothing, since
   SteamAPI_RunCallbacks has removed the entry. */
EXPORT void SteamAPI_UnregisterCallResult(SteamCallbackHolder* holder, SteamCallHandle call)
{
    for (int k = 0; k < S.callCount; ++k)
        if (S.calls[k].holder == holder && S.calls[k].call == call)
        {
            S.calls[k] = S.calls[--S.callCount];
            return;
        }
}
#endif

static void SetWarningMessageHook(SteamWarningHook hook)
{
    Log("WarningHook;");
    /* Calls the hook at once, from inside the setter, so the message arrives before this function
       returns. A NULL hook is only logged. */
    if (hook) hook(0, "fake client warning\n");
}
static const SteamClientInterface Client = {SetWarningMessageHook};
EXPORT const SteamClientInterface* SteamClient(void)
{
    return &Client;
}

static const char* GetPersonaName(void)
{
    return S.persona;
}
/* A name set by FakeSteam_SetFriendName applies to every user. Without one, user 7 becomes
   "player7" in a static buffer that the next such call overwrites. */
static const char* GetFriendPersonaName(SteamUserId user)
{
    static char name[64];
    if (S.friendName[0]) return S.friendName;
    snprintf(name, sizeof name, "player%llu", (unsigned long long)user);
    return name;
}
static void ActivateGameOverlay(const char* dialog)
{
    Log("Overlay %s;", dialog);
}
static const SteamFriendsInterface Friends = {GetPersonaName, GetFriendPersonaName, ActivateGameOverlay};
EXPORT const SteamFriendsInterface* SteamFriends(void)
{
    return &Friends;
}

static bool FileWrite(const char* name, const void* data, int32_t size)
{
    Log("FileWrite %s %d;", name, size);
    CloudFile* f = FindFile(name);
    /* A known name reuses its slot; otherwise the first free one is taken, and the !f in the loop
       condition stops the search there. */
    if (!f)
        for (int i = 0; i < 16 && !f; ++i)
            if (!S.files[i].data) f = &S.files[i];
    /* Refuses before anything is freed, so a rejected write leaves the old contents intact. */
    if (!f || size < 0) return false;
    free(f->data);
    /* The extra byte keeps an empty file from calling malloc(0), which may return NULL and would
       make the slot look free. */
    f->data = malloc((size_t)size + 1);
    memcpy(f->data, data, (size_t)size);
    f->size = size;
    snprintf(f->name, sizeof f->name, "%s", name);
    return true;
}
static int32_t FileRead(const char* name, void* data, int32_t size)
{
    CloudFile* f = FindFile(name);
    if (!f) return 0;
    /* A small buffer gets the start of the file, and the return value tells how much was copied. A
       missing file and an empty one both give 0. */
    const int32_t n = size < f->size ? size : f->size;
    memcpy(data, f->data, (size_t)n);
    return n;
}
/* Only logs the request and reports whether the file exists; the contents stay. */
static bool FileForget(const char* name)
{
    Log("FileForget %s;", name);
    return FindFile(name) != NULL;
}
static bool FileDelete(const char* name)
{
    CloudFile* f = FindFile(name);
    if (!f) return false;
    free(f->data);
    f->data = NULL;
    return true;
}
static bool FileExists(const char* name)
{
    return FindFile(name) != NULL;
}
static bool FilePersisted(const char* name)
{
    return FindFile(name) != NULL;
}
static int32_t GetFileSize(const char* name)
{
    CloudFile* f = FindFile(name);
    return f ? f->size : 0;
}
/* Files of 300 and 700 bytes leave 99000 available. */
static bool GetQuota(int32_t* total, int32_t* available)
{
    int32_t used = 0;
    for (int i = 0; i < 16; ++i)
        if (S.files[i].data) used += S.files[i].size;
    *total = 100000;
    *available = 100000 - used;
    return true;
}
static bool CloudOn(void)
{
    return true;
}
static bool SetSyncPlatforms(const char* name, uint32_t platforms)
{
    Log("Sync %s %x;", name, platforms);
    return true;
}
/* Issues a handle without looking for the file. The outcome is whatever the test later passes to
   FakeSteam_Complete. */
static SteamCallHandle FileShare(const char* name)
{
    Log("FileShare %s;", name);
    return NewCall();
}
static SteamCallHandle PublishWorkshopFile(const char* file, const char* preview, uint32_t app,
                                           const char* title, const char* description, int32_t visibility,
                                           const void* tags, int32_t fileType)
{
    (void)tags;
    Log("Publish %s [%s] %u %s %s %d %d;", file, preview, app, title, description, visibility, fileType);
    return NewCall();
}
/* Filled by position, so the order must follow the struct's declaration. CloudOn takes two
   neighbouring slots. */
static const SteamRemoteStorageInterface Storage = {
    FileWrite, FileRead, FileForget, FileDelete,       FileExists, FilePersisted,      GetFileSize,
    GetQuota,  CloudOn,  CloudOn,    SetSyncPlatforms, FileShare,  PublishWorkshopFile};
EXPORT const SteamRemoteStorageInterface* SteamRemoteStorage(void)
{
    return &Storage;
}

static uint32_t AddScreenshotToLibrary(const char* file, const char* thumbnail, int32_t width, int32_t height)
{
    Log("Screenshot %s %s %d %d;", file, thumbnail ? thumbnail : "-", width, height);
    /* Above INT32_MAX: a caller that squeezes the handle through a signed 32-bit integer gets -16
       instead. */
    return 0xFFFFFFF0u;
}
static void HookScreenshots(bool hook)
{
    Log("Hook %d;", hook ? 1 : 0);
}
static const SteamScreenshotsInterface Screenshots = {AddScreenshotToLibrary, HookScreenshots};
EXPORT const SteamScreenshotsInterface* SteamScreenshots(void)
{
    return &Screenshots;
}

static bool BLoggedOn(void)
{
    return S.loggedOn;
}
static SteamUserId GetSteamID(void)
{
    /* Larger than 2^53 and not exactly representable as a double, so an id that passed through one
       no longer compares equal. */
    return 76561197960287930ull;
}
static const SteamUserInterface User = {BLoggedOn, GetSteamID};
EXPORT const SteamUserInterface* SteamUser(void)
{
    return &User;
}

static bool RequestCurrentStats(void)
{
    Log("RequestStats;");
    return true;
}
static bool GetStatInt(const char* name, int32_t* value)
{
    Stat* s = FindStat(name, 0);
    if (!s) return false;
    *value = s->intValue;
    return true;
}
static bool GetStatFloat(const char* name, float* value)
{
    Stat* s = FindStat(name, 0);
    if (!s) return false;
    *value = s->floatValue;
    return true;
}
static bool SetStatInt(const char* name, int32_t value)
{
    Stat* s = FindStat(name, 0);
    if (!s) return false;
    s->intValue = value;
    return true;
}
static bool SetStatFloat(const char* name, float value)
{
    Stat* s = FindStat(name, 0);
    if (!s) return false;
    s->floatValue = value;
    return true;
}
static bool UpdateAvgRateStat(const char* name, float count, double length)
{
    Stat* s = FindStat(name, 0);
    if (!s || length <= 0) return false;
    /* Replaces the value with the latest rate and does not average over earlier calls: a count of
       30 over a length of 60 stores 0.5. */
    s->floatValue = (float)(count / length);
    return true;
}
static bool GetAchievement(const char* name, bool* achieved)
{
    Stat* s = FindStat(name, 0);
    if (!s) return false;
    *achieved = s->achieved;
    return true;
}
static bool SetAchievement(const char* name)
{
    Stat* s = FindStat(name, 0);
    if (!s) return false;
    s->achieved = 1;
    return true;
}
static bool ClearAchievement(const char* name)
{
    Stat* s = FindStat(name, 0);
    if (!s) return false;
    s->achieved = 0;
    return true;
}
static bool StoreStats(void)
{
    Log("StoreStats;");
    return S.storeResult;
}
/* Records the request only; stats and achievements keep their values. */
static bool ResetAllStats(bool achievementsToo)
{
    Log("Reset %d;", achievementsToo ? 1 : 0);
    return true;
}
static SteamCallHandle FindLeaderboard(const char* name)
{
    Log("Find %s;", name);
    return NewCall();
}
static SteamCallHandle FindOrCreateLeaderboard(const char* name, int32_t sort, int32_t display)
{
    Log("FindOrCreate %s %d %d;", name, sort, display);
    return NewCall();
}
static SteamCallHandle DownloadLeaderboardEntries(SteamLeaderboardHandle board, int32_t kind, int32_t start,
                                                  int32_t end)
{
    Log("Download %llu %d %d %d;", (unsigned long long)board, kind, start, end);
    return NewCall();
}
static SteamCallHandle UploadLeaderboardScore(SteamLeaderboardHandle board, int32_t method, int32_t score,
                                              const int32_t* details, int32_t detailCount)
{
    (void)details;
    Log("Upload %llu %d %d %d;", (unsigned long long)board, method, score, detailCount);
    return NewCall();
}
static const char* GetLeaderboardName(SteamLeaderboardHandle board)
{
    return board < 8 ? S.boardNames[board] : "";
}
static bool GetDownloadedLeaderboardEntry(SteamEntriesHandle entries, int32_t index,
                                          SteamLeaderboardEntry* entry, int32_t* details, int32_t detailCount)
{
    (void)entries;
    (void)details;
    (void)detailCount;
    /* The rows are made up from the index, whichever entries handle is given: index 2 yields user
       3, rank 3 and score 998. */
    if (index < 0 || index >= S.entryCount) return false;
    memset(entry, 0, sizeof *entry);
    entry->user = (SteamUserId)index + 1;
    entry->globalRank = index + 1;
    entry->score = 1000 - index;
    return true;
}
/* Also filled by position; functions of the same signature, such as SetAchievement and
   ClearAchievement, could be swapped without a compile error. */
static const SteamUserStatsInterface UserStats = {RequestCurrentStats,
                                                  GetStatInt,
                                                  GetStatFloat,
                                                  SetStatInt,
                                                  SetStatFloat,
                                                  UpdateAvgRateStat,
                                                  GetAchievement,
                                                  SetAchievement,
                                                  ClearAchievement,
                                                  StoreStats,
                                                  ResetAllStats,
                                                  FindLeaderboard,
                                                  FindOrCreateLeaderboard,
                                                  DownloadLeaderboardEntries,
                                                  UploadLeaderboardScore,
                                                  GetLeaderboardName,
                                                  GetDownloadedLeaderboardEntry};
EXPORT const SteamUserStatsInterface* SteamUserStats(void)
{
    return &UserStats;
}

static uint32_t GetAppID(void)
{
    return S.appId;
}
static bool IsOverlayEnabled(void)
{
    return S.overlayEnabled;
}
static const SteamUtilsInterface Utils = {GetAppID, IsOverlayEnabled};
EXPORT const SteamUtilsInterface* SteamUtils(void)
{
    return &Utils;
}
