// Shared by the Steam engine's files: the resolved entry points and the holder classes the
// client library calls back into. Not for use outside src/services/steam/.
#pragma once

#include "services/steam/SteamClientApi.h"

#include <cstdint>

// Holds the library's resolved entry points and wraps its plain callback holders in C++ classes
// that pass a record on to a member function. A holder hands itself to the library together with a
// static table of operations; the library calls through that table, and Self recovers the C++
// object from the plain pointer. CCallback listens for an id until it is destroyed, while
// CCallResult waits for the answer to one call at a time. Their destructors unregister through
// SteamApi, so holders must be destroyed before that table is cleared.
struct SteamEntryPoints
{
    SteamAPI_InitFn Init = nullptr;
    SteamAPI_RunCallbacksFn RunCallbacks = nullptr;
    SteamAPI_ShutdownFn Shutdown = nullptr;
    SteamClientFn Client = nullptr;
    SteamFriendsFn Friends = nullptr;
    SteamRemoteStorageFn RemoteStorage = nullptr;
    SteamScreenshotsFn Screenshots = nullptr;
    SteamUserFn User = nullptr;
    SteamUserStatsFn UserStats = nullptr;
    SteamUtilsFn Utils = nullptr;
    SteamAPI_RegisterCallbackFn RegisterCallback = nullptr;
    SteamAPI_UnregisterCallbackFn UnregisterCallback = nullptr;
    SteamAPI_RegisterCallResultFn RegisterCallResult = nullptr;
    SteamAPI_UnregisterCallResultFn UnregisterCallResult = nullptr;
};

extern SteamEntryPoints SteamApi;

// The interfaces, null when the library is not loaded or the client has none.
const SteamFriendsInterface* Steam_FriendsApi();
const SteamRemoteStorageInterface* Steam_StorageApi();
const SteamScreenshotsInterface* Steam_ScreenshotsApi();
const SteamUserInterface* Steam_UserApi();
const SteamUserStatsInterface* Steam_StatsApi();
const SteamUtilsInterface* Steam_UtilsApi();
bool Steam_LoggedOn();

// The per-file start, step and end hooks the loader calls.
void Steam_UserStatsInit();
void SteamStats_ProcessStore();
void SteamStats_Shutdown();
void Steam_WorkshopInit();
void Steam_ScreenshotsInit();
void SteamCloud_Shutdown();

// Fills in the plain holder and forbids copying: the library knows a holder by its address, and a
// copy would carry the registered bit without being registered.
struct CCallbackBase : SteamCallbackHolder
{
    CCallbackBase(const SteamCallbackOps* operations, int32_t id)
    {
        ops = operations;
        flags = 0;
        callbackId = id;
    }
    CCallbackBase(const CCallbackBase&) = delete;
    CCallbackBase& operator=(const CCallbackBase&) = delete;
};

// A callback registered for the life of the holder.
template <class T, class R> class CCallback : public CCallbackBase
{
  public:
    using Handler = void (T::*)(R*);
    CCallback(T* target, Handler handler, int32_t id) : CCallbackBase(&Ops, id) { Register(target, handler); }
    ~CCallback()
    {
        if ((flags & STEAM_HOLDER_REGISTERED) && SteamApi.UnregisterCallback)
            SteamApi.UnregisterCallback(this);
    }
    // Withdraws an existing registration first, so the same holder is not registered twice. A null
    // target or handler leaves it unregistered.
    void Register(T* target, Handler handler)
    {
        if ((flags & STEAM_HOLDER_REGISTERED) && SteamApi.UnregisterCallback)
            SteamApi.UnregisterCallback(this);
        m_target = target;
        m_handler = handler;
        if (target && handler && SteamApi.RegisterCallback) SteamApi.RegisterCallback(this, callbackId);
    }

  private:
    static CCallback* Self(SteamCallbackHolder* h)
    {
        return static_cast<CCallback*>(static_cast<CCallbackBase*>(h));
    }
    // The failure flag and the call handle are dropped, because this kind of holder is not tied to
    // a call.
    static void RunResult(SteamCallbackHolder* h, void* data, bool, SteamCallHandle) { Run(h, data); }
    static void Run(SteamCallbackHolder* h, void* data)
    {
        CCallback* self = Self(h);
        if (self->m_target) (self->m_target->*self->m_handler)(static_cast<R*>(data));
    }
    static int Size(SteamCallbackHolder*) { return static_cast<int>(sizeof(R)); }
    static constexpr SteamCallbackOps Ops = {RunResult, Run, Size};

    T* m_target = nullptr;
    Handler m_handler = nullptr;
};

// One pending call's result. The handler may delete the object that owns the holder, so
// nothing of the holder is touched after it runs.
template <class T, class R> class CCallResult : public CCallbackBase
{
  public:
    using Handler = void (T::*)(R*, bool ioFailure);
    explicit CCallResult(int32_t id) : CCallbackBase(&Ops, id) {}
    ~CCallResult()
    {
        if (m_call != 0 && SteamApi.UnregisterCallResult) SteamApi.UnregisterCallResult(this, m_call);
    }
    // Replaces a pending call: the older one is unregistered and its result no longer arrives
    // here. With a call of 0 nothing is registered and the holder stays idle.
    void Set(SteamCallHandle call, T* target, Handler handler)
    {
        if (m_call != 0 && SteamApi.UnregisterCallResult) SteamApi.UnregisterCallResult(this, m_call);
        m_call = call;
        m_target = target;
        m_handler = handler;
        if (call != 0 && SteamApi.RegisterCallResult) SteamApi.RegisterCallResult(this, call);
    }
    SteamCallHandle Call() const { return m_call; }

  private:
    static CCallResult* Self(SteamCallbackHolder* h)
    {
        return static_cast<CCallResult*>(static_cast<CCallbackBase*>(h));
    }
    static void RunResult(SteamCallbackHolder* h, void* data, bool ioFailure, SteamCallHandle call)
    {
        CCallResult* self = Self(h);
        // Ignores a result this holder no longer waits for, such as that of a call replaced by a
        // later Set.
        if (call != self->m_call) return;
        // Cleared before the handler runs, because the handler may delete this object or bind a
        // new call. Clearing it afterwards would write to freed memory or, if the handler had just
        // bound call 7, wipe out the 7.
        self->m_call = 0;
        if (self->m_target) (self->m_target->*self->m_handler)(static_cast<R*>(data), ioFailure);
    }
    // There is no handle to compare here, so the record is taken as the answer to the pending
    // call.
    static void Run(SteamCallbackHolder* h, void* data)
    {
        CCallResult* self = Self(h);
        self->m_call = 0;
        if (self->m_target) (self->m_target->*self->m_handler)(static_cast<R*>(data), false);
    }
    static int Size(SteamCallbackHolder*) { return static_cast<int>(sizeof(R)); }
    static constexpr SteamCallbackOps Ops = {RunResult, Run, Size};

    // Nonzero only while a result is awaited; the destructor goes by it to decide whether to
    // unregister.
    SteamCallHandle m_call = 0;
    T* m_target = nullptr;
    Handler m_handler = nullptr;
};
