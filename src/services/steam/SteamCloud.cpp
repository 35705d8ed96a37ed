// Cloud files, sharing, workshop publishing and the screenshot library of the Steam client.

#include "services/steam/Steam.h"
#include "services/steam/SteamInternal.h"

#include "base/Console.h"
#include "data/file/LoadSave.h"
#include "host/HostFiles.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// Serves the built-ins from the client's remote storage and screenshot interfaces, and turns
// answers that arrive later into console messages and state changes. Direct calls such as reads
// and writes fetch the interface each time and answer zero, false or -1 when it is null. Sharing
// creates a handler that waits for its result and then deletes itself; publishing starts one such
// handler per file, and the last one to succeed sends the publish request, whose result this class
// receives. Workshop describes the one publish in progress. SteamCloud_Shutdown must run while the
// library is still loaded, so that pending calls can be unregistered.
class RemoteStorageCallbacks
{
  public:
    RemoteStorageCallbacks() : m_result(STEAM_CB_PUBLISH_FILE_RESULT) {}
    void Bind(SteamCallHandle call) { m_result.Set(call, this, &RemoteStorageCallbacks::OnPublished); }
    void OnPublished(SteamPublishFileResult* r, bool ioFailure);

  private:
    CCallResult<RemoteStorageCallbacks, SteamPublishFileResult> m_result;
};

struct WorkshopState
{
    // Refuses a second publish from the moment one is accepted until OnPublished runs or the
    // shares have ended with a failure.
    bool inProgress = false;
    bool shareFailed = false;
    int sharesPending = 0;
    RemoteStorageCallbacks* holder = nullptr;
    // Kept as copies because the publish request is sent from a share's callback, when the
    // arguments of the original call may be gone.
    std::string file, preview, title, description;
};
WorkshopState Workshop;

class CFileShareResultHandler;
std::vector<CFileShareResultHandler*> Shares; // in flight, freed at shutdown

// Must be created with new, because OnResult ends with delete this. It is listed in Shares from
// construction to destruction, which lets shutdown free the handlers whose result never came.
class CFileShareResultHandler
{
  public:
    explicit CFileShareResultHandler(bool workshop)
        : m_result(STEAM_CB_FILE_SHARE_RESULT), m_workshop(workshop)
    {
        Shares.push_back(this);
    }
    ~CFileShareResultHandler() { Shares.erase(std::find(Shares.begin(), Shares.end(), this)); }
    CFileShareResultHandler(const CFileShareResultHandler&) = delete;
    CFileShareResultHandler& operator=(const CFileShareResultHandler&) = delete;
    void Bind(SteamCallHandle call) { m_result.Set(call, this, &CFileShareResultHandler::OnResult); }
    void OnResult(SteamFileShareResult* r, bool ioFailure)
    {
        if (m_workshop)
            OnWorkshopShare(r, ioFailure);
        else if (ioFailure)
            DebugConsole->Output("File share failed : IO Failure\n");
        else if (r->result != 1)
            DebugConsole->Output("File share failed with error: %d\n", r->result);
        else
            DebugConsole->Output("File share success\n");
        // Destroys m_result while its own callback is still on the stack. That works because
        // CCallResult clears its pending call first and touches nothing of itself after the
        // handler.
        delete this;
    }

  private:
    void OnWorkshopShare(SteamFileShareResult* r, bool ioFailure)
    {
        if (ioFailure)
        {
            DebugConsole->Output("File share failed: IO Failure\n");
            Workshop.shareFailed = true;
        }
        else if (r->result != 1)
        {
            DebugConsole->Output("File share failed with error: %d\n", r->result);
            Workshop.shareFailed = true;
        }
        else
            DebugConsole->Output("File share success\n");
        // Every share must report before anything is decided. With a preview the count goes 2, 1,
        // 0: the first result returns here and the second goes on, even if one of them failed.
        if (--Workshop.sharesPending > 0) return;
        // A failure of either share sticks, so a later success cannot start the publish. Releasing
        // inProgress lets the game try again.
        if (Workshop.shareFailed)
        {
            Workshop.inProgress = false;
            return;
        }
        const SteamRemoteStorageInterface* storage = Steam_StorageApi();
        const SteamUtilsInterface* utils = Steam_UtilsApi();
        const SteamCallHandle call = storage->PublishWorkshopFile(
            Workshop.file.c_str(), Workshop.preview.c_str(), utils ? utils->GetAppID() : 0,
            Workshop.title.c_str(), Workshop.description.c_str(), 0, nullptr, 0);
        if (Workshop.holder) Workshop.holder->Bind(call);
    }

    CCallResult<CFileShareResultHandler, SteamFileShareResult> m_result;
    bool m_workshop;
};

void RemoteStorageCallbacks::OnPublished(SteamPublishFileResult* r, bool ioFailure)
{
    if (r->result == 1 && !ioFailure)
        DebugConsole->Output("workshop publish success\n");
    else
        DebugConsole->Output("Error publishing to workshop - error code %d\n", r->result);
    Workshop.inProgress = false;
}

class ScreenshotCallbacks
{
  public:
    ScreenshotCallbacks() : m_request(this, &ScreenshotCallbacks::OnRequest, STEAM_CB_SCREENSHOT_REQUESTED) {}
    // Only raises a flag during the callback pump; the game collects it later through
    // Steam_IsScreenshotRequested.
    void OnRequest(SteamScreenshotRequested*) { m_requested = 1; }
    uint8_t m_requested = 0;

  private:
    CCallback<ScreenshotCallbacks, SteamScreenshotRequested> m_request;
};
ScreenshotCallbacks* Screenshots = nullptr;

bool Exists(const SteamRemoteStorageInterface* storage, const char* name)
{
    return storage->FileExists(name);
}
} // namespace

void Steam_WorkshopInit()
{
    // Overwrites the holder pointer without freeing it, so SteamCloud_Shutdown must have run after
    // any earlier initialisation.
    Workshop = WorkshopState{};
    Workshop.holder = new RemoteStorageCallbacks();
}

void Steam_ScreenshotsInit()
{
    Screenshots = new ScreenshotCallbacks();
    if (const SteamScreenshotsInterface* shots = Steam_ScreenshotsApi()) shots->HookScreenshots(true);
}

void SteamCloud_Shutdown()
{
    // Each handler's destructor takes it out of Shares, so the list shrinks until the loop ends. A
    // call still pending is unregistered on the way.
    while (!Shares.empty())
        delete Shares.back();
    delete Workshop.holder;
    // Leaves holder null and inProgress false, so nothing refers to the freed object.
    Workshop = WorkshopState{};
    delete Screenshots;
    Screenshots = nullptr;
}

int Steam_IsCloudEnabledForApp()
{
    const SteamRemoteStorageInterface* s = Steam_StorageApi();
    return s && s->IsCloudEnabledForApp() ? 1 : 0;
}

int Steam_IsCloudEnabledForAccount()
{
    const SteamRemoteStorageInterface* s = Steam_StorageApi();
    return s && s->IsCloudEnabledForAccount() ? 1 : 0;
}

int Steam_FilePersisted(const char* name)
{
    const SteamRemoteStorageInterface* s = Steam_StorageApi();
    return s && s->FilePersisted(name) ? 1 : 0;
}

namespace
{
// Zeroes both outputs first, so without the interface the callers answer 0 instead of an
// uninitialised value.
void Quota(int32_t* total, int32_t* available)
{
    *total = *available = 0;
    if (const SteamRemoteStorageInterface* s = Steam_StorageApi()) s->GetQuota(total, available);
}
} // namespace

double Steam_GetQuotaTotal()
{
    int32_t total, available;
    Quota(&total, &available);
    return total;
}

double Steam_GetQuotaFree()
{
    int32_t total, available;
    Quota(&total, &available);
    return available;
}

int Steam_FileWrite(const char* name, const void* data, int32_t size)
{
    const SteamRemoteStorageInterface* s = Steam_StorageApi();
    if (!s) return 0;
    s->FileForget(name);
    if (!s->FileWrite(name, data, size)) return 0;
    s->SetSyncPlatforms(name, 0xFFFFFFFFu);
    return 1;
}

int Steam_FileWriteFromFile(const char* name, const char* localName)
{
    std::string path;
    if (!LoadSave_ReadPath(localName, &path) || path.size() > 1023)
    {
        DebugConsole->Output("Failed to find local file %s\n", localName);
        return 0;
    }
    std::vector<uint8_t> bytes;
    // The client takes at most a 32-bit count.
    if (!HostFile_ReadAll(path, bytes, 0x7FFFFFFE))
    {
        DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", path.c_str());
        return 0;
    }
    // Taken before the extra zero is added, so that byte is not uploaded. A 10-byte file gives an
    // 11-byte buffer and a length of 10; an empty file gives length 0 with a data pointer that is
    // not null.
    const int32_t length = static_cast<int32_t>(bytes.size());
    bytes.push_back(0);
    return Steam_FileWrite(name, bytes.data(), length);
}

bool Steam_FileRead(const char* name, std::string* out)
{
    const SteamRemoteStorageInterface* s = Steam_StorageApi();
    if (!s) return false;
    if (!s->FileExists(name))
    {
        DebugConsole->Output("File read failed: file does not exist\n");
        return false;
    }
    const int32_t size = s->GetFileSize(name);
    // An empty file counts as a failed read. The check also keeps a negative size from turning
    // into a huge allocation in the cast below.
    if (size <= 0) return false;
    std::string block(size_t(size), '\0');
    // The caller's string is assigned only after a complete read, so on failure it is left
    // unchanged.
    if (s->FileRead(name, block.data(), size) != size) return false;
    *out = std::move(block);
    return true;
}

int Steam_FileDelete(const char* name)
{
    const SteamRemoteStorageInterface* s = Steam_StorageApi();
    return s && s->FileDelete(name) ? 1 : 0;
}

int Steam_FileExists(const char* name)
{
    const SteamRemoteStorageInterface* s = Steam_StorageApi();
    return s && s->FileExists(name) ? 1 : 0;
}

double Steam_FileSize(const char* name)
{
    const SteamRemoteStorageInterface* s = Steam_StorageApi();
    return s ? s->GetFileSize(name) : 0;
}

int Steam_FileShare(const char* name)
{
    const SteamRemoteStorageInterface* s = Steam_StorageApi();
    if (!s) return 0;
    if (!Steam_LoggedOn())
    {
        DebugConsole->Output("File share failed: must be logged on\n");
        return 0;
    }
    if (!Exists(s, name))
    {
        DebugConsole->Output("File share failed: \"%s\" does not exist, must write first\n", name);
        return 0;
    }
    DebugConsole->Output("Uploading %s to cloud...\n", name);
    (new CFileShareResultHandler(false))->Bind(s->FileShare(name));
    return 1;
}

// The checks come before any state is changed, so a refused publish leaves a running one
// untouched. An answer of 1 means that the shares were requested; how they and the publish end is
// reported only on the console.
int Steam_PublishWorkshopFile(const char* file, const char* preview, const char* title,
                              const char* description)
{
    const SteamRemoteStorageInterface* s = Steam_StorageApi();
    if (!s) return 0;
    if (Workshop.inProgress)
    {
        DebugConsole->Output("Workshop publish already in progress...\n");
        return 0;
    }
    if (!Exists(s, file))
    {
        DebugConsole->Output("Write file \"%s\" to remote storage first\n", file);
        return 0;
    }
    // An empty preview means there is none, so it skips both this check and the second share.
    if (preview[0] != '\0' && !Exists(s, preview))
    {
        DebugConsole->Output("Write file \"%s\" to remote storage first\n", preview);
        return 0;
    }
    if (!Steam_LoggedOn())
    {
        DebugConsole->Output("Workshop publish error - user must be logged on\n");
        return 0;
    }
    DebugConsole->Output("workshop publish - uploading to cloud...\n");
    // The state is set before the shares start, so a result the client delivers at once
    // still finds the publish it belongs to.
    Workshop.inProgress = true;
    Workshop.shareFailed = false;
    Workshop.file = file;
    Workshop.preview = preview;
    Workshop.title = title;
    Workshop.description = description;
    Workshop.sharesPending = preview[0] != '\0' ? 2 : 1;
    (new CFileShareResultHandler(true))->Bind(s->FileShare(file));
    if (preview[0] != '\0') (new CFileShareResultHandler(true))->Bind(s->FileShare(preview));
    return 1;
}

// Reading clears the flag, so several requests between two calls are reported as one.
int Steam_IsScreenshotRequested()
{
    if (!Screenshots || !Screenshots->m_requested) return 0;
    Screenshots->m_requested = 0;
    return 1;
}

// Failure is -1, which cannot collide with an answer from the client: that is an unsigned 32-bit
// value, and a double holds each of those exactly.
double Steam_SendScreenshot(const char* file, int32_t width, int32_t height)
{
    std::string path;
    const SteamScreenshotsInterface* shots = Steam_ScreenshotsApi();
    if (!LoadSave_ReadPath(file, &path) || path.size() > 1023)
    {
        DebugConsole->Output("steam_send_screenshot: failed to find file %s\n", file);
        return -1;
    }
    if (!shots) return -1;
    return static_cast<double>(shots->AddScreenshotToLibrary(path.c_str(), nullptr, width, height));
}
