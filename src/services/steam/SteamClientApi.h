// The C interface between the runner and the Steam client library. The library is loaded at
// run time (SteamLoader.cpp) and must export the fourteen functions named in SteamExportNames
// with the types below; the interface accessors answer tables of function pointers, or null
// when the client has no such interface. Callback holders are laid out as SteamCallbackHolder:
// the library keeps bit 0 of flags set while a holder is registered and delivers records
// only from inside SteamAPI_RunCallbacks. The tests build a fake library against this header,
// so it stays plain C.
#ifndef RUNNER_STEAM_CLIENT_API_H
#define RUNNER_STEAM_CLIENT_API_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
// Defines what the runner and the client library agree on: handles, the callback holder, the
// records delivered through it and the function table of each interface. The runner asks an
// accessor such as SteamUserStatsFn for a table and calls its slots directly. Requests such as
// FileShare only return a SteamCallHandle, and their answer comes later as a record passed to a
// holder registered for that handle. The two sides are built separately, so changing a field's
// type, the order of slots or a signature breaks a library built before the change.
extern "C"
{
#endif

    typedef uint64_t SteamCallHandle; /* 0: no call */
    typedef uint64_t SteamLeaderboardHandle;
    typedef uint64_t SteamEntriesHandle;
    typedef uint64_t SteamUserId;

    typedef struct SteamCallbackHolder SteamCallbackHolder;

    /* The holder's three operations, in slot order. */
    typedef struct SteamCallbackOps
    {
        // Used for the answer to one call: ioFailure reports that the request itself failed, and
        // call lets the holder tell its own answer from one meant for an earlier request.
        void (*runResult)(SteamCallbackHolder* holder, void* data, bool ioFailure, SteamCallHandle call);
        // Carries neither a call handle nor a failure flag, so a call result that arrives this way
        // is taken as having no I/O failure.
        void (*run)(SteamCallbackHolder* holder, void* data);
        int (*dataSize)(SteamCallbackHolder* holder);
    } SteamCallbackOps;

    // The library works with the holder's address from registration until it is unregistered, so a
    // holder must neither move nor be freed in between. The C++ classes derive from this struct
    // and recover themselves from the pointer they are handed.
    struct SteamCallbackHolder
    {
        const SteamCallbackOps* ops;
        uint8_t flags; /* bit 0: registered (set and cleared by the library) */
        int32_t callbackId;
    };

#define STEAM_HOLDER_REGISTERED 0x01

    /* Callback and call-result ids. */
    enum
    {
        // Each id goes with one record type below, while the data arrives as an untyped pointer
        // that the holder casts. Pairing an id with the wrong record still compiles but reads the
        // wrong bytes.
        STEAM_CB_GAME_OVERLAY_ACTIVATED = 331,
        STEAM_CB_USER_STATS_RECEIVED = 1101,
        STEAM_CB_USER_STATS_STORED = 1102,
        STEAM_CB_USER_ACHIEVEMENT_STORED = 1103,
        STEAM_CB_LEADERBOARD_FIND_RESULT = 1104,
        STEAM_CB_LEADERBOARD_SCORES_DOWNLOADED = 1105,
        STEAM_CB_LEADERBOARD_SCORE_UPLOADED = 1106,
        STEAM_CB_FILE_SHARE_RESULT = 1307,
        STEAM_CB_PUBLISH_FILE_RESULT = 1309,
        STEAM_CB_SCREENSHOT_REQUESTED = 2302,
    };

    /* The records handed to the holders. */
    typedef struct SteamGameOverlayActivated
    {
        uint8_t active;
    } SteamGameOverlayActivated;

    // The request carries no data; the single byte is there because standard C does not allow a
    // struct without members.
    typedef struct SteamScreenshotRequested
    {
        uint8_t unused;
    } SteamScreenshotRequested;

    // With the usual 8-byte alignment of 64-bit fields, gameId sits at 0, result at 8 and user at
    // 16 after four bytes of padding, 24 bytes in all. Both sides must use the same packing for
    // these offsets to agree.
    typedef struct SteamUserStatsReceived
    {
        uint64_t gameId;
        int32_t result;
        SteamUserId user;
    } SteamUserStatsReceived;

    typedef struct SteamUserStatsStored
    {
        uint64_t gameId;
        int32_t result;
    } SteamUserStatsStored;

    typedef struct SteamUserAchievementStored
    {
        uint64_t gameId;
        uint8_t groupAchievement;
        char name[128];
        uint32_t progress;
        uint32_t maxProgress;
    } SteamUserAchievementStored;

    typedef struct SteamLeaderboardFindResult
    {
        SteamLeaderboardHandle board;
        uint8_t found;
    } SteamLeaderboardFindResult;

    typedef struct SteamLeaderboardScoresDownloaded
    {
        SteamLeaderboardHandle board;
        SteamEntriesHandle entries;
        int32_t count;
    } SteamLeaderboardScoresDownloaded;

    typedef struct SteamLeaderboardScoreUploaded
    {
        uint8_t success;
        SteamLeaderboardHandle board;
        int32_t score;
        uint8_t changed;
        int32_t newRank;
        int32_t previousRank;
    } SteamLeaderboardScoreUploaded;

    typedef struct SteamFileShareResult
    {
        int32_t result; /* 1: success */
        uint64_t file;
    } SteamFileShareResult;

    typedef struct SteamPublishFileResult
    {
        int32_t result; /* 1: success */
        uint64_t publishedFile;
        uint8_t needsAgreement;
    } SteamPublishFileResult;

    typedef struct SteamLeaderboardEntry
    {
        SteamUserId user;
        int32_t globalRank;
        int32_t score;
        int32_t detailCount;
        uint64_t content;
    } SteamLeaderboardEntry;

    /* The interfaces. */
    typedef void (*SteamWarningHook)(int severity, const char* text);

    typedef struct SteamClientInterface
    {
        // The loader checks this slot for null before calling it, so a client may leave it empty.
        void (*SetWarningMessageHook)(SteamWarningHook hook);
    } SteamClientInterface;

    typedef struct SteamFriendsInterface
    {
        // May answer null; Steam_GetPersonaName turns that into an empty string.
        const char* (*GetPersonaName)(void);
        const char* (*GetFriendPersonaName)(SteamUserId user);
        void (*ActivateGameOverlay)(const char* dialog);
    } SteamFriendsInterface;

    typedef struct SteamRemoteStorageInterface
    {
        bool (*FileWrite)(const char* name, const void* data, int32_t size);
        // Answers the number of bytes read. Steam_FileRead accepts the result only when it equals
        // the size it asked for.
        int32_t (*FileRead)(const char* name, void* data, int32_t size);
        bool (*FileForget)(const char* name);
        bool (*FileDelete)(const char* name);
        bool (*FileExists)(const char* name);
        bool (*FilePersisted)(const char* name);
        int32_t (*GetFileSize)(const char* name);
        bool (*GetQuota)(int32_t* total, int32_t* available);
        bool (*IsCloudEnabledForAccount)(void);
        bool (*IsCloudEnabledForApp)(void);
        bool (*SetSyncPlatforms)(const char* name, uint32_t platforms);
        // Only starts the share. The outcome arrives later as a SteamFileShareResult on the holder
        // registered for the returned handle.
        SteamCallHandle (*FileShare)(const char* name);
        // The later record is a SteamPublishFileResult. The runner passes 0 for visibility and
        // fileType and null for tags.
        SteamCallHandle (*PublishWorkshopFile)(const char* file, const char* preview, uint32_t app,
                                               const char* title, const char* description, int32_t visibility,
                                               const void* tags, int32_t fileType);
    } SteamRemoteStorageInterface;

    typedef struct SteamScreenshotsInterface
    {
        uint32_t (*AddScreenshotToLibrary)(const char* file, const char* thumbnail, int32_t width,
                                           int32_t height);
        void (*HookScreenshots)(bool hook);
    } SteamScreenshotsInterface;

    typedef struct SteamUserInterface
    {
        bool (*BLoggedOn)(void);
        SteamUserId (*GetSteamID)(void);
    } SteamUserInterface;

    typedef struct SteamUserStatsInterface
    {
        bool (*RequestCurrentStats)(void);
        bool (*GetStatInt)(const char* name, int32_t* value);
        bool (*GetStatFloat)(const char* name, float* value);
        bool (*SetStatInt)(const char* name, int32_t value);
        bool (*SetStatFloat)(const char* name, float value);
        bool (*UpdateAvgRateStat)(const char* name, float count, double length);
        bool (*GetAchievement)(const char* name, bool* achieved);
        bool (*SetAchievement)(const char* name);
        bool (*ClearAchievement)(const char* name);
        bool (*StoreStats)(void);
        bool (*ResetAllStats)(bool achievementsToo);
        SteamCallHandle (*FindLeaderboard)(const char* name);
        SteamCallHandle (*FindOrCreateLeaderboard)(const char* name, int32_t sort, int32_t display);
        // Needs a board handle, which a SteamLeaderboardFindResult delivers, so the board has to
        // be found or created first.
        SteamCallHandle (*DownloadLeaderboardEntries)(SteamLeaderboardHandle board, int32_t kind,
                                                      int32_t start, int32_t end);
        SteamCallHandle (*UploadLeaderboardScore)(SteamLeaderboardHandle board, int32_t method, int32_t score,
                                                  const int32_t* details, int32_t detailCount);
        const char* (*GetLeaderboardName)(SteamLeaderboardHandle board);
        bool (*GetDownloadedLeaderboardEntry)(SteamEntriesHandle entries, int32_t index,
                                              SteamLeaderboardEntry* entry, int32_t* details,
                                              int32_t detailCount);
    } SteamUserStatsInterface;

    typedef struct SteamUtilsInterface
    {
        uint32_t (*GetAppID)(void);
        bool (*IsOverlayEnabled)(void);
    } SteamUtilsInterface;

    /* The exports. */
    typedef bool (*SteamAPI_InitFn)(void);
    typedef void (*SteamAPI_RunCallbacksFn)(void);
    typedef void (*SteamAPI_ShutdownFn)(void);
    typedef const SteamClientInterface* (*SteamClientFn)(void);
    typedef const SteamFriendsInterface* (*SteamFriendsFn)(void);
    typedef const SteamRemoteStorageInterface* (*SteamRemoteStorageFn)(void);
    typedef const SteamScreenshotsInterface* (*SteamScreenshotsFn)(void);
    typedef const SteamUserInterface* (*SteamUserFn)(void);
    typedef const SteamUserStatsInterface* (*SteamUserStatsFn)(void);
    typedef const SteamUtilsInterface* (*SteamUtilsFn)(void);
    // Ties the holder to an id for repeated delivery, whereas a call result is tied to a single
    // call handle.
    typedef void (*SteamAPI_RegisterCallbackFn)(SteamCallbackHolder* holder, int32_t callbackId);
    typedef void (*SteamAPI_UnregisterCallbackFn)(SteamCallbackHolder* holder);
    typedef void (*SteamAPI_RegisterCallResultFn)(SteamCallbackHolder* holder, SteamCallHandle call);
    // Needs the handle given at registration as well as the holder, which is why CCallResult
    // remembers its pending call.
    typedef void (*SteamAPI_UnregisterCallResultFn)(SteamCallbackHolder* holder, SteamCallHandle call);

#ifdef __cplusplus
}
#endif

#endif
